// A player's gravity menu in the level editor (screens 37 to 40, 37 +
// player): three radio buttons in the player's corner that choose the
// level's gravity, normal, low or none (the level info's settings 0, 1
// and 2). A choice is shown at once in the other players' gravity menus
// and marks the level as changed; back returns to the player's main menu.
#pragma once

#include <cstdint>

#include "game/app/zbwiieditormodescreens.h"
#include "game/ui/zbwiiuicontextmenueditorbase.h"

class FCanvasPanel;
class FRadioButton;
class FSpriteSet;
class FSpriteBrush;
class VURorAvuveDezi;
struct ZBWiiScreenNames;

class ZBWiiUIContextMenuEditorGravity : public ZBWiiUIContextMenuEditorBase, public ZBWiiEditorMenu {
    FDECLARE_CLASS(ZBWiiUIContextMenuEditorGravity, ZBWiiUIContextMenuEditorBase)

public:
    static constexpr int kButtons = 3;
    // Button i stands for the gravity setting i.
    static const char* const kButtonNames[kButtons];
    // Button i's faces: not checked, checked.
    static const char* const kFaces[kButtons][2];
    static constexpr const char* kGroup = "EditorGravitation";
    static constexpr const char* kPanelFormat = "MenuEditorGravityPlayer%dCanvasPanel";
    static constexpr const char* kBackgroundCell = "EditorPropertiesMenu0";

    ZBWiiUIContextMenuEditorGravity() : ZBWiiUIContextMenuEditorGravity(nullptr) {}
    explicit ZBWiiUIContextMenuEditorGravity(FInputDevice* device);

    // In state 4 the main menu opens when asked for; then state 0.
    void Tick(float dt) override;
    void PreDraw() override;
    // Keeps the acting player.
    void InitParameter(int parameter) override { m_Player = parameter; }
    // No next menu, placed and the level's gravity checked, state 1.
    void PlayIntro() override;
    void PlayOutro() override;
    // Back from the menu's own user while active: the main menu next.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override { BackToMainMenu(sender, arguments); }
    // The corner, then the button of the level's gravity checked.
    void UpdateUI() override;
    // ---- the editor mode's interface ----
    int32_t GetMenuPosition() const override { return m_MenuPosition; }
    void SetMenuPosition(int32_t position) override { m_MenuPosition = position; }
    void Dirty() override {}
    void UserStateChanged(FObject* sender, void* arguments) override {
        ZBWiiUIContextMenuEditorBase::UserStateChanged(sender, arguments);
    }
    void InitPlayerMenu(int player) override { InitGravityMenu(player); }

    // Loads "MenuEditorGravityPlayer<player + 1>CanvasPanel" and the sprite set.
    void InitGravityMenu(int player);
    void EventJobDone(FObject* sender, void* arguments);
    void ButtonClick(FObject* sender, void* arguments);

    // The first live level info of the game's current level, else null.
    static VURorAvuveDezi* StaticLevelInfoOf(ZBWiiGame* game);
    // The button's style: the unchecked face, and the checked face while
    // "CheckState" is 1. Null brushes leave the button without a style.
    static void StaticSetFaces(FRadioButton* button, FSpriteBrush* unchecked, FSpriteBrush* checked);
    // A radio button of a settings menu: its faces (the two brushes, whose
    // references it takes over), the element data of its index, the hover
    // effect and the click handler (bound once however often it is built).
    static void StaticSetUpRadio(ZBWiiUIContext* screen, FRadioButton* button, int index, FSpriteBrush* unchecked,
                                 FSpriteBrush* checked, HANDLER click);
    // What a settings menu's loading looks for, in order: the panel, the
    // sprite set, then its first children as radio buttons.
    static const char* const kRadioNames[10];
    static bool StaticRadioFound(FCanvasPanel* panel, FSpriteSet* set, int i);
    // The button's own style gets another face for "CheckState" 0.
    static void StaticSetUncheckedFace(FRadioButton* button, FSpriteBrush* face);
    // The player's gravity, themes and wind panels and their cells, by name.
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetCellNames();
};
