// The inbox (screen 8): the levels friends sent, one message a page: the
// level's thumbnail, the sender's name over the level's name, and the page
// number over the page count. The arrows turn the pages, the store button
// puts the shown level into the first empty slot of the active profile,
// the delete button removes the message after a question, and the cancel
// button (or back) leaves to the shelf beneath. Every piece of work with
// the message service is a job of the manager: the receive box is listed
// (ids only), and each page reads its message and then its sender's roster
// entry afresh; the manager's handlers run on the main thread.
//
// Inbox state: 0 a page shown, 1 listing, 2 reading the message, 3 reading
// the sender, 4 page update pending, 5 page to be built, 6 empty inbox
// shown, 7 deleting, 8 storing or the slots-full box open.
//
// A record that the receive job rejected (no sender, no message id) or that
// carries its own error leaves the list and the page is read again; a
// level's header that does not fit its data shows the sender alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/services/zbwiic24manager.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FButton;
class FLabel;
class FSpriteSet;
class FText;
class FTexture;

class ZBWiiUIContextInbox : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextInbox, ZBWiiUIContext)

public:
    enum INBOX : int32_t {
        INBOX_IDLE = 0,
        INBOX_LISTING = 1,
        INBOX_READING = 2,
        INBOX_SENDER = 3,
        INBOX_UPDATE = 4,
        INBOX_BUILD = 5,
        INBOX_EMPTY = 6,
        INBOX_DELETING = 7,
        INBOX_STORING = 8,
    };
    enum INDEX : int32_t { INDEX_CANCEL = 0, INDEX_SAVE = 1, INDEX_DELETE = 2, INDEX_LEFT = 3, INDEX_RIGHT = 4 };
    enum TEXT { TEXT_DELETE, TEXT_DELETING, TEXT_FULL, TEXT_LOADING, TEXT_EMPTY, TEXT_COUNT };
    static constexpr int kSlotCount = 10;
    static constexpr uint32_t kThumbnailSide = 256;
    static constexpr uint32_t kThumbnailBytes = 32768;
    static constexpr uint32_t kHeaderBytes = 24;
    // Levels of this many parts or more count towards the collection award.
    static constexpr int32_t kManyParts = 10;
    static constexpr int kNameUnits = 12;

    // What the page shows of a level's data: the part count and the name
    // (empty, with 0 parts, when the header does not fit the data).
    struct LevelHeader {
        int32_t PartCount = 0;
        std::wstring Name;
    };
    static LevelHeader StaticReadHeader(const uint8_t* data, uint32_t size);
    // A 256 x 256 A8R8G8B8 texture (one reference) of a thumbnail of
    // kThumbnailBytes DXT1 bytes; null for any other size.
    static FTexture* StaticMakeThumbnail(const uint8_t* data, uint32_t size);

    ZBWiiUIContextInbox() : ZBWiiUIContextInbox(nullptr) {}
    explicit ZBWiiUIContextInbox(FInputDevice* device);
    ~ZBWiiUIContextInbox() override;

    void Tick(float dt) override;
    void PreDraw() override;
    int Init(ZBWiiGame* game) override;
    // Opening (-1) and every re-initialisation with the message count.
    void InitParameter(int count) override;
    void Exit() override;
    void PlayIntro() override;
    void PlayOutro() override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    void EventJobDone(FObject* sender, void* arguments);
    void ButtonClick(FObject* sender, void* arguments);
    // The manager's outcomes.
    void ReceiveMessageIDs(FObject* sender, void* arguments);
    void ReceiveMessages(FObject* sender, void* arguments);
    void ReceiveFriendInfo(FObject* sender, void* arguments);
    void DeleteMessage(FObject* sender, void* arguments);
    // The message box's answers.
    void DeleteMessageYes(FObject* sender, void* arguments);
    void DeleteMessageCancel(FObject* sender, void* arguments);
    void ConfirmSlotFull(FObject* sender, void* arguments);
    void ConfirmLevelDeleteError(FObject* sender, void* arguments);
    void ConfirmError(FObject* sender, void* arguments);
    // Reads the current page's message, or shows the empty inbox.
    void UpdatePageIcons();
    // The page of the current message and its sender.
    void BuildPage();

    // What the screen looks up in "UIEditor" (the 4:3 layout standing for
    // both), in "UI" (the sprite set's cells) and in "Intro".
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetCellNames();
    static const ZBWiiScreenNames& StaticGetTextNames();

    // ---- what tests and the bench read ----
    int32_t GetInboxState() const { return m_InboxState; }
    int32_t GetCurrentIndex() const { return m_CurrentIndex; }
    int32_t GetMessageCount() const { return m_MessageCount; }
    int32_t GetPartCount() const { return m_PartCount; }
    const std::vector<uint32_t>& GetMessageIds() const { return m_MessageIds; }
    const ZBWiiC24Manager::MessageData& GetCurrentMessage() const { return m_Current; }
    std::wstring GetSenderName() const;
    FLabel* GetPageNumberLabel() const { return m_pPageNumberLabel; }
    FLabel* GetMessageLabel() const { return m_pMessageLabel; }
    FLabel* GetThumbnailLabel() const { return m_pThumbnailLabel; }
    FLabel* GetBoxIconLabel() const { return m_pBoxIconLabel; }
    FButton* GetArrowButton(int right) const { return right ? m_pArrowRightButton : m_pArrowLeftButton; }
    FButton* GetSaveButton() const { return m_pSaveButton; }
    FButton* GetDeleteButton() const { return m_pDeleteButton; }
    FButton* GetCancelButton() const { return m_pCancelButton; }

private:
    void OnButtonClick(FObject* sender, void* arguments);
    void Store();
    // Queues a job of the part for the handler (nothing without a manager).
    bool Queue(ZBWiiC24Manager::JobPart* part, HANDLER handler);
    // An error box for the outcome whose OK leaves the inbox.
    void ShowError(const ZBWiiC24Manager::EventArgs* outcome);
    // The current id leaves the list and the page is read again.
    void DropCurrent();
    void ReleaseAll();

    int32_t m_InboxState;
    FSpriteSet* m_pSpriteSet;        // counted
    FLabel* m_pPageNumberLabel;      // counted
    FLabel* m_pMessageLabel;         // counted
    FLabel* m_pThumbnailLabel;       // counted
    FLabel* m_pBoxIconLabel;         // counted
    FButton* m_pArrowLeftButton;     // counted
    FButton* m_pArrowRightButton;    // counted
    FButton* m_pSaveButton;          // counted
    FButton* m_pDeleteButton;        // counted
    FButton* m_pCancelButton;        // counted
    FText* m_pTexts[TEXT_COUNT];     // counted
    std::vector<uint32_t> m_MessageIds;
    ZBWiiC24Manager::MessageData m_Current;
    uint16_t m_SenderName[kNameUnits];
    int32_t m_CurrentIndex;
    int32_t m_MessageCount;
    int32_t m_PartCount;
    int32_t m_BuildFlag;
    FCanvasPanel* m_pLoadedPanel;  // counted: the loader's slot

    // The run clock when the last listing or reading was queued.
    static uint64_t ms_Time;
};
