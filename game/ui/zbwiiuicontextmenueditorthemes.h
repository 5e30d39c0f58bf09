// A player's theme menu in the level editor (screens 41 to 44, 41 +
// player): eight radio buttons, one per level theme. A theme the active
// profile still holds locked shows the lock face and cannot be chosen.
// Choosing a theme stores it in the level info and has the game load it;
// the clicking menu stays disabled, and every theme menu refuses choices
// and back, until the load has finished. The other players' theme menus
// show the choice at once.
#pragma once

#include <cstdint>

#include "game/app/zbwiieditormodescreens.h"
#include "game/ui/zbwiiuicontextmenueditorbase.h"

class FClass;
class FRadioButton;
struct ZBWiiScreenNames;

class ZBWiiUIContextMenuEditorThemes : public ZBWiiUIContextMenuEditorBase, public ZBWiiEditorMenu {
    FDECLARE_CLASS(ZBWiiUIContextMenuEditorThemes, ZBWiiUIContextMenuEditorBase)

public:
    static constexpr int kThemes = 8;
    static constexpr uint32_t kScreenSimState = 61;
    static constexpr const char* kPanelFormat = "MenuEditorThemesPlayer%dCanvasPanel";
    static constexpr const char* kButtonFormat = "MenuEditorThemes%dRadioButton";
    static constexpr const char* kFaceFormat = "MenuEditorThemesRadioButton%d";
    static constexpr const char* kLockFace = "MenuEditorThemesRadioButton16";
    static constexpr const char* kBackgroundCell = "EditorPropertiesMenu0";
    // The text of the buttons: centred (Center | VCenter) in "LargeFont".
    static constexpr uint32_t kTextFormat = 0x102;

    ZBWiiUIContextMenuEditorThemes() : ZBWiiUIContextMenuEditorThemes(nullptr) {}
    explicit ZBWiiUIContextMenuEditorThemes(FInputDevice* device);

    // In state 4 the main menu opens when asked for; then state 0.
    void Tick(float dt) override;
    void PreDraw() override;
    void InitParameter(int parameter) override { m_Player = parameter; }
    // No next menu, the lock faces renewed from the active profile, placed
    // and the level's theme checked, state 1.
    void PlayIntro() override;
    void PlayOutro() override;
    // Nothing on select.
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    // Ignored while a theme loads; else back to the main menu.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    // The hover effect only over an enabled button of an active menu that
    // loads no theme.
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    // The corner, then the button of the level's theme checked.
    void UpdateUI() override;
    // ---- the editor mode's interface ----
    int32_t GetMenuPosition() const override { return m_MenuPosition; }
    void SetMenuPosition(int32_t position) override { m_MenuPosition = position; }
    void Dirty() override {}
    void UserStateChanged(FObject* sender, void* arguments) override {
        ZBWiiUIContextMenuEditorBase::UserStateChanged(sender, arguments);
    }
    void InitPlayerMenu(int player) override { InitThemesMenu(player); }

    // Loads "MenuEditorThemesPlayer<player + 1>CanvasPanel" and the sprite set.
    void InitThemesMenu(int player);
    void EventJobDone(FObject* sender, void* arguments);
    void ButtonClick(FObject* sender, void* arguments);
    // The button of the theme class shows the lock face and is disabled;
    // a class that is none of the eight themes changes nothing.
    void LockTheme(FClass* theme);
    // The button shows its own face again and is enabled.
    void UnlockTheme(FClass* theme);
    void UnlockThemes();
    // The game's theme load has finished.
    void EventLoadThemeDone(FObject* sender, void* arguments);

    int32_t GetClickedButton() const { return m_ClickedButton; }
    uint32_t GetThemeLoading() const { return m_ThemeLoading; }
    // Button i of the panel (the radio button named for theme i), or null.
    FRadioButton* ThemeButton(int theme) const;
    // The position 0 to 7 of the theme class name in the theme list, else -1.
    static int StaticThemeIndex(const char* className);

    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetCellNames();

private:
    // Theme i locked (lock face, disabled) or unlocked (own face, enabled).
    void SetLocked(int theme, bool locked);
    // Every theme unlocked, then the active profile's locked themes locked.
    void ApplyLocks();

    int32_t m_ClickedButton;
    uint32_t m_ThemeLoading;
};
