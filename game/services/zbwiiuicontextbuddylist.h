// The friend roster (screen 9): the player sends the level of one of the
// profile's slots to a friend. The shelf opens it with the slot. The
// roster is read through the message-service manager; the established
// friends show six to a page with their Mii faces (a default face for one
// the console does not hold), a friend's name shows while the pointer rests
// on the friend, and a click asks in the message box whether to send. OK
// sends the slot's level and its thumbnail as a level message; the box then
// shows the progress and the outcome, and its OK closes the screen.
//
// List state: 0 idle, 1 sending, 2 waiting for the roster, 3 the page to be
// refreshed. The friend, cancel and arrow buttons act only while it is 0.
// The manager's handlers run on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/services/zbwiic24manager.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FButton;
class FLabel;
class FSpriteBrush;
class FSpriteSet;
class FText;

class ZBWiiUIContextBuddyList : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextBuddyList, ZBWiiUIContext)

public:
    enum LIST : int32_t { LIST_IDLE = 0, LIST_SENDING = 1, LIST_READING = 2, LIST_REFRESH = 3 };
    // Element data of the buttons besides the friends 0 to 5.
    enum INDEX : int32_t { INDEX_CANCEL = 7, INDEX_LEFT = 8, INDEX_RIGHT = 9 };
    enum TEXT { TEXT_SELECT, TEXT_TITLE, TEXT_SENT, TEXT_SENDING, TEXT_EMPTY, TEXT_COUNT };
    static constexpr int kPageSize = 6;
    static constexpr uint32_t kFaceSize = 64;
    // The room of the question, in units.
    static constexpr size_t kQuestionRoom = 256;
    static constexpr const char* kSubject = "Zorbix Wii - Level";

    ZBWiiUIContextBuddyList() : ZBWiiUIContextBuddyList(nullptr) {}
    explicit ZBWiiUIContextBuddyList(FInputDevice* device);
    ~ZBWiiUIContextBuddyList() override;

    void Tick(float dt) override;
    void PreDraw() override;
    // The layout of the camera's aspect from "UIEditor", the sprite set and
    // the five texts in one loader job.
    int Init(ZBWiiGame* game) override;
    // Keeps the slot and asks for the roster.
    void InitParameter(int slot) override;
    void Exit() override;
    void PlayIntro() override;
    // The base's outro, then both button hints shown; state 2.
    void PlayOutro() override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    // Built and active: the outro.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    void EventJobDone(FObject* sender, void* arguments);
    void ButtonClick(FObject* sender, void* arguments);
    // The message box's answers.
    void SendLevelYes(FObject* sender, void* arguments);
    void SendLevelNo(FObject* sender, void* arguments);
    void ConfirmLevelSend(FObject* sender, void* arguments);
    void ConfirmError(FObject* sender, void* arguments);
    // The manager's outcomes.
    void EventReceiveFriendListDone(FObject* sender, void* arguments);
    void EventSendLevelDone(FObject* sender, void* arguments);
    // Fills the six friend buttons, the page label and the arrows for the page.
    void UpdatePageIcons();

    // What the screen looks up in "UIEditor" (the 4:3 layout standing for
    // both), in "UI" (the sprite set's cells) and in "Intro".
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetCellNames();
    static const ZBWiiScreenNames& StaticGetTextNames();

    // ---- what tests and the bench read ----
    int32_t GetListState() const { return m_ListState; }
    int32_t GetSlot() const { return m_Slot; }
    int32_t GetPage() const { return m_Page; }
    int32_t GetSelectedFriend() const { return m_SelectedFriend; }
    int32_t GetRosterCount() const { return int32_t(m_Roster.size()); }
    FButton* GetFriendButton(int i) const { return i >= 0 && i < kPageSize ? m_pFriendButtons[i] : nullptr; }
    FButton* GetArrowButton(int right) const { return right ? m_pArrowRightButton : m_pArrowLeftButton; }
    FButton* GetCancelButton() const { return m_pCancelButton; }
    FLabel* GetPageNumberLabel() const { return m_pPageNumberLabel; }
    FLabel* GetNameLabel() const { return m_pNameLabel; }
    FSpriteBrush* GetDefaultFace() const { return m_pDefaultFace; }

private:
    void OnButtonClick(FObject* sender, void* arguments);
    // The roster screen closes once its box is answered.
    void CloseAfterBox(HANDLER answer);
    void ReleaseAll();

    int32_t m_ListState;
    FSpriteSet* m_pSpriteSet;  // counted
    int32_t m_Slot;
    FLabel* m_pPageNumberLabel;                // counted
    FLabel* m_pNameLabel;                      // counted
    FButton* m_pArrowLeftButton;               // counted
    FButton* m_pArrowRightButton;              // counted
    FButton* m_pFriendButtons[kPageSize];      // counted
    FButton* m_pCancelButton;                  // counted
    FText* m_pTexts[TEXT_COUNT];               // counted
    FSpriteBrush* m_pDefaultFace;              // counted
    std::vector<ZBWiiC24Manager::FriendData> m_Roster;
    int32_t m_Page;
    int32_t m_SelectedFriend;
    FCanvasPanel* m_pLoadedPanel;  // counted: the loader's slot
};
