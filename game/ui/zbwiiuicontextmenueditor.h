// A player's main menu in the level editor (screens 29 to 32, 29 + player):
// a small panel in the player's corner with five image buttons that open
// the player's part picker, theme, gravity, wind and clear menus. The
// editor mode opens it on the player's back button over no part; back
// closes it, a click beside it closes it and leaves the player idle. The
// gravity and wind buttons stay locked (their locked face, disabled) while
// the active profile still holds the matching general lock.
#pragma once

#include <cstdint>

#include "game/app/zbwiieditormodescreens.h"
#include "game/ui/zbwiiuicontextmenueditorbase.h"

class FButton;

class ZBWiiUIContextMenuEditor : public ZBWiiUIContextMenuEditorBase, public ZBWiiEditorMenu {
    FDECLARE_CLASS(ZBWiiUIContextMenuEditor, ZBWiiUIContextMenuEditorBase)

public:
    // The profile's general lock kinds of the gravity and wind buttons.
    static constexpr int32_t kGravityLock = 1;
    static constexpr int32_t kWindLock = 2;
    static constexpr int kButtons = 5;
    // Button i opens the menu of base id kOpens[i].
    static const uint32_t kOpens[kButtons];
    // The buttons' cells, and the locked faces of the gravity and wind buttons.
    static const char* const kCells[kButtons];

    ZBWiiUIContextMenuEditor() : ZBWiiUIContextMenuEditor(nullptr) {}
    explicit ZBWiiUIContextMenuEditor(FInputDevice* device);

    // In state 4 the chosen menu opens for the same player; then state 0.
    void Tick(float dt) override;
    void PreDraw() override;
    // Placed and the locks refreshed, state 1.
    void PlayIntro() override;
    void PlayOutro() override;
    // The tool tip only over an enabled button of an active menu.
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    // The corner, then the gravity and wind locks.
    void UpdateUI() override;
    // ---- the editor mode's interface ----
    int32_t GetMenuPosition() const override { return m_MenuPosition; }
    void SetMenuPosition(int32_t position) override { m_MenuPosition = position; }
    void Dirty() override {}
    void UserStateChanged(FObject* sender, void* arguments) override {
        ZBWiiUIContextMenuEditorBase::UserStateChanged(sender, arguments);
    }
    void InitPlayerMenu(int player) override { InitEditorMenu(player); }

    // Loads "MenuEditorPlayer<player + 1>CanvasPanel" and the sprite set.
    void InitEditorMenu(int player);
    void EventJobDone(FObject* sender, void* arguments);
    void ButtonClick(FObject* sender, void* arguments);
    void CheckGravityLock();
    void CheckWindLock();

private:
    // The named button locked (its locked cell, disabled) while the active
    // profile holds the lock, else its own cell and enabled.
    void CheckLock(const char* buttonName, int32_t lock, const char* cell, const char* lockedCell);
};
