// The base of every per-player menu of the level editor (main menu, part
// picker, gravity, themes, wind, clear and customise menus). Each player
// has one screen of each kind; a menu belongs to exactly one player, whose
// colour tints its panel, and stands in one of the four corners of the
// picture's title-safe area, chosen by the editor mode when it opens the
// menu. A menu closes when its player's controller goes and when the pause
// menu opens, and hands over to another menu of the same player after its
// outro through the next menu's base id.
//
// The menus share one build and state pattern, written here once: a root
// canvas panel named after the class, one loader job per player (the
// player's panel from "UIEditor", "UISpriteSet" from "UI", the menu's own
// resources, then the menu's callback), one frame of intro and of outro,
// and the hand-over in the tick after the outro. Sub-menus go back to the
// player's main menu on back; the main menu closes.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "engine/math/rect.h"
#include "game/ui/zbwiiuicontext.h"

class FButton;
class FCanvasPanel;
class FObjectLoader;
class FSpriteBrush;
class FSpriteSet;
class FUser;
class ZBWiiToolTips;

// The concrete menus also implement the editor mode's menu interface
// (ZBWiiEditorMenu, or ZBWiiEditorPartsMenu for the picker) by passing on to
// these operations, so that each menu holds that interface exactly once.
class ZBWiiUIContextMenuEditorBase : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextMenuEditorBase, ZBWiiUIContext)

public:
    enum DIRTY : uint32_t {
        DIRTY_CONTENT = 0x1,  // the content is rebuilt at the next tick (menus that override Dirty)
    };
    // The base ids of the editor menus; a menu's screen is its base id + player.
    enum MENU : uint32_t {
        MENU_NONE = 0,
        MENU_CUSTOMIZE = 25,
        MENU_MAIN = 29,
        MENU_PARTS = 33,
        MENU_GRAVITY = 37,
        MENU_THEMES = 41,
        MENU_WIND = 45,
        MENU_CLEAR = 49,
    };
    static constexpr uint32_t kScreenPauseMenu = 11;
    static constexpr uint32_t kScreenToolTip = 59;
    static constexpr float kPanelWidth = 160.0f;
    static constexpr float kPanelHeight = 190.0f;
    // Where the panels and the sprite set come from.
    static constexpr const char* kPanelStorage = "UIEditor";
    static constexpr const char* kSpriteStorage = "UI";
    static constexpr const char* kSpriteSetName = "UISpriteSet";
    // The sprite brushes' operation of the panels' backgrounds.
    static constexpr int32_t kBrushMode = 5;
    // The keys' and labels' text: centred (Center | VCenter) in "LargeFont".
    static constexpr uint32_t kCentredText = 0x2 | 0x100;
    static constexpr int kLargeFont = 2;

    ZBWiiUIContextMenuEditorBase() : ZBWiiUIContextMenuEditorBase(nullptr) {}
    // A closed menu of 640 x 480 with no player, panel or corner.
    explicit ZBWiiUIContextMenuEditorBase(FInputDevice* device);
    ~ZBWiiUIContextMenuEditorBase() override;

    // ---- screen ----
    // The screen base's tick; then an active menu closes while the pause
    // menu stands in the window.
    void Tick(float dt) override;
    // The first user only: the panel's sprite brush takes the player's colour.
    void AddUser(FUser* user) override;
    // The screen base's Init, then the root canvas panel named after the
    // menu's class (not focusable) and the job-done flag.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Keeps the argument as the acting player.
    void InitParameter(int parameter) override;
    // A lost controller closes the menu without a successor; a returning
    // one is the screen base's.
    void UserStateChanged(FObject* sender, void* arguments) override;

    // ---- what the editor mode calls ----
    // The corner 0 to 3 (0 top left, clockwise); -1 none.
    virtual int32_t GetMenuPosition() const { return m_MenuPosition; }
    virtual void SetMenuPosition(int32_t position) { m_MenuPosition = position; }
    // The panel in its corner of the title-safe area; nothing without the
    // root panel, the player's panel or a corner.
    virtual void UpdateUI();
    // Asks the menu to rebuild its content: nothing here.
    virtual void Dirty() {}

    // The panel's rectangle (left, top, right, bottom) in a corner 0 to 3 of
    // an output of width x height with the safe-area factors.
    static FRect StaticCornerRect(int32_t corner, float width, float height, float safeX, float safeY,
                                  float panelWidth, float panelHeight);

    FCanvasPanel* GetPlayerPanel() const { return m_pPlayerPanel; }
    FSpriteSet* GetSpriteSet() const { return m_pSpriteSet; }
    uint32_t GetNextUIContext() const { return m_NextUIContext; }
    int32_t GetPlayer() const { return m_Player; }
    int32_t GetMenuPlayer() const { return m_MenuPlayer; }
    uint32_t GetDirtyFlags() const { return m_DirtyFlags; }
    float GetPanelWidth() const { return m_PanelWidth; }
    float GetPanelHeight() const { return m_PanelHeight; }

protected:
    // ---- the common pattern ----
    // Starts the player's loader job: the panel named by the format with
    // player + 1 from "UIEditor", "UISpriteSet" from "UI", whatever extra
    // adds, then the callback. Clears the job-done flag and keeps the player.
    void StartBuild(const char* panelFormat, int player, const std::function<void(void*)>& extra, HANDLER done);
    // The player's panel in the root at (0, 0, width, height), attached and
    // not focusable; the root takes no pointer hits. The panel's background
    // becomes the white cell with operation 5, tinted with the user's colour.
    void AttachPanel(float width, float height, const char* backgroundCell);
    // The panel's brush tinted with the colour of the user's game record.
    void TintPanel(FUser* user);
    // Intro: the screen base's, the panel placed (UpdateUI), state 1.
    void BeginIntro();
    // Outro: the screen base's, state 2.
    void BeginOutro();
    // One frame each: 1 becomes 5 and 2 becomes 4.
    void StepIntroOutro();
    // In state 4: opens the next menu of the acting player when allowed,
    // then no next menu and state 0.
    void HandOver(std::initializer_list<uint32_t> allowed);
    // The user of the event when it is one of the menu's, else null.
    FUser* OwnUser(const FUser* user) const;
    // The user of a click's arguments when it is one of the menu's.
    FUser* ClickUser(void* arguments) const;
    // The tool tips of the tool-tip screen; null when absent.
    ZBWiiToolTips* ToolTips() const;
    // A new white sprite brush of the set's cell (null set: none).
    FSpriteBrush* NewBrush(FSpriteSet* set, const char* cell, int32_t mode = -1);
    void SetElementBrush(FUIElement* element, FSpriteSet* set, const char* cell, int32_t mode = -1);
    // A key of the panel: centred white text in "LargeFont", the element
    // data with its index, the cell, the hover effect and the click handler.
    void SetUpButton(FButton* button, int index, const char* cell, HANDLER click);
    // What the loader put in the panel's and the sprite set's slots goes
    // when it is of another class.
    void DropWrongClasses();
    // A click with the user's focus on nothing (beside the panel) leaves
    // the player idle and closes the menu.
    void CloseIdle(FUser* user);
    // Back from the menu's own user while active: the player's main menu
    // next, then the screen base's back (the outro).
    void BackToMainMenu(FObject* sender, FInputMap::EventArgs* arguments);
    // The player's name of the panel ("...Player<p + 1>CanvasPanel").
    void PanelName(const char* format, char (&name)[64]) const;
    void ReleasePanel();

    uint32_t m_DirtyFlags;
    uint32_t m_NextUIContext;
    int32_t m_Player;             // the acting player
    FCanvasPanel* m_pPlayerPanel;  // counted
    int32_t m_MenuPosition;
    float m_PanelWidth;
    float m_PanelHeight;
    int32_t m_MenuPlayer;          // the player the menu was built for
    FSpriteSet* m_pSpriteSet;      // counted: "UISpriteSet"
};
