// A player's parts menu in a single-player level (screens 21 to 24, the
// screen 21 + p serving player p alone): a column of up to eight part
// buttons between a top and a bottom cap, in the player's colour, at one
// of four places along the top of the title-safe area. Each button shows
// the icon of one part of the level's bin; pointing at it shows the part's
// name in the player's tool tip, and clicking a part not yet placed hands
// it to the player and closes the menu.
//
// The mode gives the menu its bin and starts its loading when it activates
// (SetInventory, InitPartMenu); a menu opened before its tree arrived waits
// in the window, showing nothing and taking no input, until EventJobDone.
// The slots are rebuilt at the first tick after each opening.
#pragma once

#include <cstdint>

#include "engine/math/vector4.h"
#include "game/ui/zbwiipartsmenu.h"
#include "game/ui/zbwiiuicontext.h"

class FCanvasPanel;
class FSpriteBrush;
class FSpriteSet;
class FStackPanel;
class FUser;
class ZBWiiInventory;
class ZBWiiPart;

class ZBWiiUIContextInventory : public ZBWiiUIContext, public ZBWiiPartsMenu {
    FDECLARE_CLASS(ZBWiiUIContextInventory, ZBWiiUIContext)

public:
    enum FLAGS : uint32_t {
        FLAG_REBUILD = 0x1,  // the slots are rebuilt at the next tick
    };
    static constexpr uint32_t kFirstScreen = 21;
    static constexpr int kSlots = 8;
    // What the loading is held to, in the order it is looked up: the sprite
    // set, the layout's column (its first child), the caps and the eight
    // slots in the column, and the three cells of the set.
    static const char* const kNames[15];
    // A placed part's icon: dark and translucent.
    static constexpr float kPlacedShade = 0.2f;
    static constexpr float kPlacedAlpha = 0.3f;
    // The sprite brushes' operation of the menu's cells and of placed parts.
    static constexpr int32_t kBrushMode = 5;

    ZBWiiUIContextInventory() : ZBWiiUIContextInventory(nullptr) {}
    explicit ZBWiiUIContextInventory(FInputDevice* device);
    ~ZBWiiUIContextInventory() override;

    // The base's tick; the outro's end (4) closes the screen (0); a pending
    // rebuild runs. A menu whose loading ended incomplete closes at its
    // first tick and returns its player to interaction state 0.
    void Tick(float dt) override;
    // Intro and outro take no time: 1 becomes 5 and 2 becomes 4 here.
    void PreDraw() override;
    // The first user only, who tints the caps and the slots with his colour.
    void AddUser(FUser* user) override;
    // The base's, then the empty root panel; nothing is loaded yet.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Placed (UpdateUI), rebuilt at the next tick, state 1.
    void PlayIntro() override;
    // No place, state 2.
    void PlayOutro() override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    // Ignored at the first tutorial's parts-menu step, else the base's.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    // The part's name in the tool tip and the hover effect.
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // ---- the parts menu ----
    void ExitPartMenu(int32_t player) override;
    void SetInventory(ZBWiiInventory* inventory) override;
    ZBWiiInventory* GetInventory() const override { return m_pInventory; }
    // One loader job: the player's menu panel and "UISpriteSet" from "UI".
    void InitPartMenu(int32_t player) override;
    int32_t GetMenuPosition() const override { return m_MenuPosition; }
    void SetMenuPosition(int32_t position) override { m_MenuPosition = position; }

    // The slots from the bin: a part a slot, its icon (or "MISS" without a
    // description), placed parts dark; parts past the eighth have no slot.
    void UpdatePartMenu();
    // The menu panel at its place in the title-safe area.
    void UpdateUI();
    // The icon's cell name of the part ("<first icon's name><k>"); empty
    // without a description.
    static void StaticIconCellName(ZBWiiPart* part, char (&name)[128]);

    // The loader's callback and the slot buttons' click.
    void EventJobDone(FObject* sender, void* arguments);
    void ButtonClick(FObject* sender, void* arguments);

    FCanvasPanel* GetMenuPanel() const { return m_pMenuPanel; }
    FStackPanel* GetColumn() const { return m_pColumn; }
    float GetMenuWidth() const { return m_MenuWidth; }
    float GetMenuHeight() const { return m_MenuHeight; }
    uint32_t GetMenuFlags() const { return m_MenuFlags; }

private:
    // The slot's panel ("Part<n>CanvasPanel", n from 1) and its button.
    FCanvasPanel* FindSlot(int slot) const;
    static FUIElement* SlotButton(FCanvasPanel* slot);
    void ClearSlot(FUIElement* button);
    void Tint(const FVector4& colour);
    void ReleaseMenu();
    // Every user of the screen back to interaction state 0.
    void ReleaseUsers();

    uint32_t m_MenuFlags;
    ZBWiiInventory* m_pInventory;   // counted
    FSpriteSet* m_pSpriteSet;       // counted: "UISpriteSet"
    FCanvasPanel* m_pMenuPanel;     // counted
    int32_t m_MenuPosition;
    float m_MenuWidth;
    float m_MenuHeight;
    FStackPanel* m_pColumn;  // the menu panel's first child (held by it)
    int32_t m_Player;        // the player of the last InitPartMenu
};
