// The icon and Mii choice (screen 10): faces eight to a page over the
// other screens, two arrows turning the pages, a label with the page number
// and the page count, a label with the name of the face under the pointer
// and a cancel button. A click on a face asks for confirmation in the
// message box.
//
// Two modes, the argument of InitParameter: 0 chooses the active profile's
// face among the game's own icons and then the console's Miis, writes it
// into the profile and saves it; 1 chooses a multiplayer player's Mii among
// the console's Miis (the six default Miis when the console has none) and
// hands it to the login board (screen 12) through ZBWiiIconReceiver.
//
// GetRandomMiiIcon turns a stored create id into a 64 x 64 Mii brush,
// falling back to a default Mii. Without a Mii manager every source counts
// 0 and it makes no brush.
#pragma once

#include <cstdint>

#include "game/services/zbwiimiimanager.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FButton;
class FLabel;
class FSpriteSet;
class FText;
class ZBWiiMiiBrush;
class ZBWiiUIContextMessage;

class ZBWiiUIContextSelectIconMii : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextSelectIconMii, ZBWiiUIContext)

public:
    enum MODE : int32_t {
        MODE_PROFILE = 0,
        MODE_MULTIPLAYER = 1,
    };
    // Element data indices besides the icon slots 0 to 7.
    enum INDEX : int32_t {
        INDEX_CANCEL = 8,
        INDEX_LEFT = 9,
        INDEX_RIGHT = 10,
    };
    static constexpr int kSlotCount = 8;
    static constexpr uint32_t kIconSize = 64;

    ZBWiiUIContextSelectIconMii() : ZBWiiUIContextSelectIconMii(nullptr) {}
    // 640 x 480, drawn in the window's late pass (context flag 0x40).
    explicit ZBWiiUIContextSelectIconMii(FInputDevice* device);
    ~ZBWiiUIContextSelectIconMii() override;

    void Tick(float dt) override;
    void PreDraw() override;
    // A root panel of its own and one loader job for the layout, the sprite
    // set and the four texts.
    int Init(ZBWiiGame* game) override;
    // The mode; the first page.
    void InitParameter(int mode) override;
    void Exit() override;
    void PlayIntro() override;
    // Every user's tool tip hidden (in mode 1 the button hints too); state 2.
    void PlayOutro() override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    // While active, built, and the message box is not standing: PlayOutro.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // The build once the job is in: the panel centred in the output, the
    // eleven buttons' brushes, indices and handlers, the three labels.
    void EventJobDone(FObject* sender, void* arguments);
    // The eleven buttons' "Click", while active.
    void ButtonClick(FObject* sender, void* arguments);
    // Fills the eight icon buttons, the page label and the arrows for the page.
    void UpdatePageIcons();
    // The chosen face into the active profile, the profile selection
    // refreshed, the save data written; then the outro.
    void WriteMiiData();
    // A new 64 x 64 brush (not yet rendered; the caller owns it) of the Mii
    // with the create id (null: none) in the console's database or among
    // the default Miis; else of default Mii defaultIndex, whose create id
    // then goes to outId (when given). Null without a Mii manager.
    ZBWiiMiiBrush* GetRandomMiiIcon(int32_t defaultIndex, uint8_t* outId, const uint8_t* id);

    // The message box's answers.
    void SelectMiiYes(FObject* sender, void* arguments);
    void SelectMiiCancel(FObject* sender, void* arguments);
    void SelectTrueMiiWarningOK(FObject* sender, void* arguments);
    void UseDefaultDataOK(FObject* sender, void* arguments);

    // The faces a mode offers: own icons and console Miis (0), console Miis
    // or else the default Miis (1); 0 for another mode.
    int32_t GetTotal() const;
    // At least 1.
    int32_t GetPageCount() const;
    int32_t GetMode() const { return m_SelectMode; }
    int32_t GetPage() const { return m_Page; }
    int32_t GetSelectedSlot() const { return m_SelectedSlot; }
    const ZBWiiMiiManager::AdditionalInfo& GetSlotInfo(int slot) const { return m_SlotInfo[slot & 7]; }
    FButton* GetIconButton(int slot) const;
    FButton* GetArrowButton(int right) const { return right ? m_pArrowRightButton : m_pArrowLeftButton; }
    FButton* GetCancelButton() const;
    FLabel* GetPageNumberLabel() const { return m_pPageNumberLabel; }
    FLabel* GetNameLabel() const { return m_pNameLabel; }

    // What the screen looks up in "UI" and in "Intro".
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetTextNames();

private:
    ZBWiiMiiManager* Manager() const;
    ZBWiiUIContextMessage* MessageBox() const;
    // The box with the buttons and the text, the handlers subscribed (null:
    // none), this screen no longer drawn, the box opened.
    void Ask(uint32_t buttons, FText* text, HANDLER ok, HANDLER cancel);
    // Unsubscribes the handlers and closes the box when it is active.
    void CloseBox(HANDLER ok, HANDLER cancel);
    void OnButtonClick(FObject* sender, void* arguments);
    static FText* StaticMakeText(const uint16_t* units, int count);

    int32_t m_SelectMode;
    FSpriteSet* m_pSpriteSet;      // counted
    FCanvasPanel* m_pCanvasPanel;  // counted
    FText* m_pTitleText;           // counted
    FText* m_pSelectText;          // counted
    FText* m_pWarningText;         // counted
    FText* m_pUseDefaultText;      // counted
    FLabel* m_pNameLabel;          // counted
    FLabel* m_pPageNumberLabel;    // counted
    FButton* m_pArrowLeftButton;   // counted
    FButton* m_pArrowRightButton;  // counted
    int32_t m_Page;
    int32_t m_SelectedSlot;
    ZBWiiMiiManager::AdditionalInfo m_SlotInfo[kSlotCount];
};
