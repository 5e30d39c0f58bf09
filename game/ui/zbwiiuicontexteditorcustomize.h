// A player's customise menu in the level editor (screens 25 to 28, 25 +
// player): the values of the player's current part, changed at once by
// every click and slider step. The part's description decides what the menu
// offers: colour variants, the players who may operate the part, the loose,
// belt-wheel, mirror, activate and mount options, type variants, and one
// value panel for the axle's speed, the robot's strength, the tilting tube's
// angle, the logic producer's two values or the three digits of a clock or
// counter. A change that makes the part overlap another is taken back with
// the part-error sound; making a part loose is refused with a message when
// the level would then hold more than eight loose parts. Back closes the
// menu without opening another.
#pragma once

#include <cstdint>

#include "engine/ui/slider.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/ui/zbwiiuicontextmenueditorbase.h"

class FCheckBox;
class FPanel;
class FStackPanel;
class FText;
class ZBWiiPart;
class ZBWiiPartDescription;

class ZBWiiUIContextEditorCustomize : public ZBWiiUIContextMenuEditorBase, public ZBWiiEditorMenu {
    FDECLARE_CLASS(ZBWiiUIContextEditorCustomize, ZBWiiUIContextMenuEditorBase)

public:
    // The ten panels of the main stack, by their order in the menu.
    enum PANEL : int {
        PANEL_COLOR,
        PANEL_ID,
        PANEL_TYPES,
        PANEL_OPTIONS,
        PANEL_AXLE,
        PANEL_ROBOT,
        PANEL_TUBE,
        PANEL_PRODUCER,
        PANEL_CLOCK,
        PANEL_COUNTER,
        PANEL_COUNT,
    };
    static const char* const kPanelNames[PANEL_COUNT];
    static constexpr int kColors = 5;
    static constexpr int kPlayers = 4;
    static constexpr int kOptions = 5;
    static constexpr int kTypes = 5;
    static constexpr int kDigits = 3;
    // The option check boxes and their customise keys, in order.
    static const char* const kOptionBoxes[kOptions];
    static const char* const kOptionKeys[kOptions];
    // The most loose parts a level may hold.
    static constexpr int kLooseLimit = 8;
    static constexpr uint32_t kScreenMessage = 54;
    static constexpr const char* kTypesStorage = "PartsTypesSpriteSet";
    static constexpr const char* kLooseTextName = "UICustomizeMessageLooseText";

    ZBWiiUIContextEditorCustomize() : ZBWiiUIContextEditorCustomize(nullptr) {}
    explicit ZBWiiUIContextEditorCustomize(FInputDevice* device);
    ~ZBWiiUIContextEditorCustomize() override;

    // The editor menu base's tick; then state 4 becomes 0.
    void Tick(float dt) override;
    void PreDraw() override;
    void Exit() override;
    // Shows the player's current part (nothing without one).
    void InitParameter(int player) override;
    void PlayIntro() override;
    // Forgets the corner.
    void PlayOutro() override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    // A drag button shows its slider's tool tip, without the hover effect.
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // ---- the editor mode's interface ----
    int32_t GetMenuPosition() const override { return m_MenuPosition; }
    void SetMenuPosition(int32_t position) override { m_MenuPosition = position; }
    void Dirty() override {}
    void UpdateUI() override { ZBWiiUIContextMenuEditorBase::UpdateUI(); }
    void UserStateChanged(FObject* sender, void* arguments) override {
        ZBWiiUIContextMenuEditorBase::UserStateChanged(sender, arguments);
    }
    void InitPlayerMenu(int player) override { InitCustomizeMenu(player); }

    // Loads "MenuEditorCustomizePlayer<player + 1>CanvasPanel", the sprite
    // sets and the loose-limit text.
    void InitCustomizeMenu(int player);
    // Builds the element tree once the job is done.
    void EventJobDone(FObject* sender, void* arguments);
    void ButtonClick(FObject* sender, void* arguments);
    void EventDragSlider(FObject* sender, FSlider::DragEventArgs* arguments);
    // The message box's OK after the loose limit was reached.
    void MessageLooseReached(FObject* sender, FUIElement::EventArgs* arguments);

    FUIElement* GetPanel(int panel) const { return panel >= 0 && panel < PANEL_COUNT ? m_apPanels[panel] : nullptr; }
    ZBWiiPart* GetCustomizedPart() const { return m_pCustomizedPart; }
    ZBWiiPartDescription* GetPartDescription() const { return m_pPartDescription; }
    FSpriteSet* GetTypesSpriteSet() const { return m_pTypesSpriteSet; }
    FText* GetLooseText() const { return m_pLooseText; }
    // The last value dragged on a tilting tube's slider, shared by every menu.
    static float StaticGetLastTubeAngle() { return ms_fLast; }
    static void StaticSetLastTubeAngle(float angle) { ms_fLast = angle; }
    // The digit after one step up (+1) or down (-1) within 0 to max, wrapping
    // both ways; a value outside the range wraps into it. Max below 0: the
    // value unchanged.
    static int32_t StaticStepDigit(int32_t value, int32_t direction, int32_t step, int32_t max);

private:
    void ReleaseObjects();
    // The player's current part, null without one.
    static ZBWiiPart* CurrentPart(int player);
    // The kept part and description in the controls.
    void ShowPart();
    // The element of the name below the panel, of the class (null: any).
    static FUIElement* Find(FUIElement* panel, const char* name, FClass* cls = nullptr);
    static void Show(FUIElement* element, bool shown);
    static void SetCheck(FUIElement* box, bool checked);
    // Whether the clicking or dragging user may act in the menu now.
    FUser* GuardedUser(void* arguments) const;
    // Customize with the overlap check: the old value back and the error
    // sound for the user when the part then overlaps another.
    void ApplyChecked(const FName& key, int32_t value, int32_t old, const FUser* user);
    bool Overlaps();
    void PlayErrorSample(const FUser* user);
    // The loose-limit click; false when refused.
    bool ApplyLoose(int32_t value, FUser* user);
    void RefuseLoose(FUser* user);
    void ApplyDigit(int index);
    // The slider of the panel from the description's first entry of the key.
    void ShowSlider(FUIElement* panel, const char* slider, const char* key);
    // The three digit labels of a clock or counter; false when an entry is missing.
    bool ShowDigits(int panel);
    // The handlers as the elements call them, passing the record on.
    void OnDragButtonEnter(FObject* sender, void* arguments);
    void OnDragButtonLeave(FObject* sender, void* arguments);
    void OnDragSlider(FObject* sender, void* arguments);
    void OnMessageLooseReached(FObject* sender, void* arguments);

    FUIElement* m_apPanels[PANEL_COUNT];  // counted
    FSpriteSet* m_pTypesSpriteSet;        // counted
    FText* m_pLooseText;                  // counted
    ZBWiiPartDescription* m_pPartDescription;  // counted
    ZBWiiPart* m_pCustomizedPart;              // counted

    static float ms_fLast;
};
