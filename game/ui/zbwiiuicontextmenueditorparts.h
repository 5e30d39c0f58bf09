// A player's part picker in the level editor (screens 33 to 36, 33 +
// player): the editor catalogue one category at a time, up to nine part
// icons with a "current/count" label and two arrows, in the player's corner.
// Picking an icon asks the game for a new part of that class for the player
// and closes the picker. Parts the profile keeps locked show a placeholder
// and cannot be picked; parts whose limit the level has reached are grey and
// cannot be picked. The arrows and the player's own pad (right and left)
// page through the categories, wrapping at both ends; back returns to the
// player's main menu.
#pragma once

#include <cstdint>

#include "game/app/zbwiieditormodescreens.h"
#include "game/ui/zbwiiuicontextmenueditorbase.h"

class FButton;
class FClass;
class FLabel;
class ZBWiiInventoryEditor;

class ZBWiiUIContextMenuEditorParts : public ZBWiiUIContextMenuEditorBase, public ZBWiiEditorPartsMenu {
    FDECLARE_CLASS(ZBWiiUIContextMenuEditorParts, ZBWiiUIContextMenuEditorBase)

public:
    static constexpr int kIcons = 9;
    // The element data's indices of the arrows.
    static constexpr int32_t kLeftArrow = 10;
    static constexpr int32_t kRightArrow = 11;
    // The pad's directions that page (hundredths of a degree).
    static constexpr int32_t kPadRight = 9000;
    static constexpr int32_t kPadLeft = 27000;
    // The tint of an icon whose part the level holds to its limit.
    static constexpr float kLimitGrey = 0.4f;

    ZBWiiUIContextMenuEditorParts() : ZBWiiUIContextMenuEditorParts(nullptr) {}
    explicit ZBWiiUIContextMenuEditorParts(FInputDevice* device);
    ~ZBWiiUIContextMenuEditorParts() override;

    // The editor base's tick, a pending rebuild, then 3 becomes 5 and 4
    // hands over (back to the main menu) and closes.
    void Tick(float dt) override;
    // 1 becomes 3, 2 becomes 4.
    void PreDraw() override;
    void Exit() override;
    // The acting player; the shown icons refreshed.
    void InitParameter(int parameter) override;
    // No next menu, placed, the pad bound, state 1.
    void PlayIntro() override;
    // The tool tips hidden, the pad unbound, state 2.
    void PlayOutro() override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    // Back to the player's main menu.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    // Placed only once built.
    void UpdateUI() override;

    // ---- the editor mode's interface ----
    int32_t GetMenuPosition() const override { return m_MenuPosition; }
    void SetMenuPosition(int32_t position) override { m_MenuPosition = position; }
    void InitPlayerMenu(int player) override { InitPartMenu(player); }
    // The shown category is rebuilt at the next tick.
    void Dirty() override { m_DirtyFlags |= DIRTY_CONTENT; }
    void UserStateChanged(FObject* sender, void* arguments) override {
        ZBWiiUIContextMenuEditorBase::UserStateChanged(sender, arguments);
    }
    void SetInventoryEditor(ZBWiiInventoryEditor* catalogue) override;
    // Shows the category k; nothing before the build, without a catalogue
    // or outside its categories.
    void SetCategory(int k) override;
    // The shown icons' pickability and tint from the level's live parts
    // (the tint of those with an icon).
    void UpdateCategory() override;

    // Loads "MenuEditorPartsPlayer<player + 1>CanvasPanel" and the sprite set.
    void InitPartMenu(int player);
    void EventJobIPMDone(FObject* sender, void* arguments);
    void ButtonClick(FObject* sender, void* arguments);
    // "Steer" of the picker's own player: right the next category, left the previous.
    virtual void EventHandleDPad(FObject* sender, void* arguments);

    int32_t GetCurrentCategory() const { return m_CurrentCategory; }
    int32_t GetHoveredIcon() const { return m_HoveredIcon; }
    // The class icon i spawns; null when it cannot be picked.
    FClass* GetIconClass(int i) const { return i >= 0 && i < kIcons ? m_apIconClass[i] : nullptr; }
    FButton* GetIconButton(int i) const { return i >= 0 && i < kIcons ? m_apIcons[i] : nullptr; }
    FLabel* GetCategoryLabel() const { return m_pCategoryLabel; }
    FButton* GetLeftButton() const { return m_pLeftButton; }
    FButton* GetRightButton() const { return m_pRightButton; }
    ZBWiiInventoryEditor* GetInventoryEditor() const { return m_pCatalogue; }
    // Live parts of the class (or derived from it) in the game's level.
    int CountLive(FClass* partClass) const;

private:
    bool IsReady() const;
    void Page(int step);
    void BindIcon(FUIElement* button, bool bind);
    // Every user's tool tip hidden, or shown with the text.
    void ShowToolTips(FText* text, int on);
    void ReleaseElements();

    ZBWiiInventoryEditor* m_pCatalogue;  // counted
    FLabel* m_pCategoryLabel;            // counted
    FButton* m_pLeftButton;              // counted
    FButton* m_pRightButton;             // counted
    FButton* m_apIcons[kIcons];          // counted
    FClass* m_apIconClass[kIcons];
    int32_t m_HoveredIcon;
    int32_t m_CurrentCategory;
};
