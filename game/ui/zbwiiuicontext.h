// The base of every game screen: a UI context that belongs to the game and
// adds what all screens share. One root canvas panel (the 4:3 or the 16:9
// layout of the screen), the two input events every screen answers
// ("GrabStart" selects, "SpecialDown" goes back), three countdown timers
// lowered while the screen is active, an animation clock and a job-done
// flag for the screens' loading, an optional 3D menu model with the
// menu-button records that tie buttons to its bones, and the pointer's hover
// effect with the tool tips of buttons.
//
// The screen state is the context's state word: 0 closed, 1 intro running,
// 2 outro running, 3 intro finished, 4 outro finished, 5 active (input
// accepted), 6 a screen's own waiting state. Only state 5 has a meaning
// here; the screens move the state themselves. Screens are made once by the
// game and shown again and again: Init loads, the window calls
// ActivateEventHandler, InitParameter and PlayIntro on each showing, and
// Reset when it removes a closed screen.
//
// Rules every screen keeps: the names a screen looks up stand in one table
// in its source, and a screen whose loading found less than its table ends
// it with EndLoading (it then closes at its first tick when shown); a
// screen opens others with OpenScreen, which ignores absent ones; times
// come from the run clock, random numbers from FtRand.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "engine/core/array.h"
#include "engine/core/name.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/ui/uicontext.h"
#include "engine/ui/uielement.h"

class FCanvasPanel;
class FInputDevice;
class FModel;
class FModelInstance;
class FSkeletalAnimation;
class FSkeletalModel;
class FSkeleton;
class FUser;
class ZBWiiGame;

class ZBWiiUIContext : public FUIContext {
    FDECLARE_CLASS(ZBWiiUIContext, FUIContext)

public:
    // The screen states.
    enum DISPLAY : uint32_t {
        DISPLAY_HIDDEN = 0,
        DISPLAY_INTRO = 1,
        DISPLAY_OUTRO = 2,
        DISPLAY_INTRO_DONE = 3,
        DISPLAY_OUTRO_DONE = 4,
        DISPLAY_SHOWN = 5,
        DISPLAY_WAITING = 6,
    };

    // A menu button: a button of the screen's panel standing for a part of
    // the menu model, moved with the bone of the same name.
    struct MenuButton {
        // 0 at rest; 1 a pointer has entered; 2 and 3 the screen's own hover
        // steps; 4 leaving; 5 the screen's rest state after leaving.
        int32_t State = 0;
        int32_t Enabled = 1;  // 0: the screen ignores clicks on it
        int32_t Index = 0;    // the menu entry
        FName ButtonName;     // the element's name: the given name and "Button"
        FName BoneName;       // the given name and "Bone"
        uint64_t FirstEntryTime = 0;  // run clock, microseconds; set only while 0
        float AnimationValue = 0.0f;
        uint64_t LastEntryTime = 0;
        FMatrix4 BoneMatrix = FMatrix4::IDENTITY;  // the bone's matrix, copied by the screen each tick
        FMatrix4 Matrices[2] = {FMatrix4::IDENTITY, FMatrix4::IDENTITY};  // the screen's own
    };

    // Hover effect: instant growth, wobble frequency (radians per second of
    // effect time), end of the wobble, effect time per second while hovering,
    // full size, shrink per second.
    static constexpr float kHoverStartScale = 1.2f;
    static constexpr float kHoverWobble = 30.0f;
    static constexpr float kHoverWobbleEnd = 0.5f;
    static constexpr float kHoverTimeRate = 1.5f;
    static constexpr float kHoverFullScale = 1.5f;
    static constexpr float kHoverShrinkRate = 3.0f;
    // The longest name AddMenuButton and RemoveMenuButton take: with
    // "Button" added it still fits the engine's name limit of 63.
    static constexpr int kMenuNameMax = 57;
    // Seconds a paging click blocks the next one.
    static constexpr float kRepeatInterval = 0.2f;

    // For the registry: no input device.
    ZBWiiUIContext() : ZBWiiUIContext(nullptr) {}
    // A screen of 640 x 480 on the input device (not counted), closed.
    explicit ZBWiiUIContext(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {}
    ZBWiiUIContext(FInputDevice* device, int width, int height);
    // What Exit undoes, then the menu-button records.
    ~ZBWiiUIContext() override;

    // ---- engine context ----
    // The context's tick, then, while active, the three timers lowered by dt
    // (not clamped: at or below zero a timer has run out). A screen that
    // ended its loading without all it needs is closed (state 0) here.
    void Tick(float dt) override;
    void Render(FScene* scene) override;
    // Called by the window when it removes a closed screen: each user's
    // hover element cleared and its focus, hover, captured and modal
    // elements dropped; every element data's hover ended; state 0.
    void Reset() override;
    // The screen has become active: each user's hover element is cleared,
    // so the element under each pointer hears "MouseEnter" afresh.
    void OnDisplay() override;

    // ---- the sixteen operations of every screen, in slot order ----
    // Stores the game, takes the main viewport's size as view size and its
    // output size as the context's size. A screen initialised before runs
    // its Exit first. Screens call it first and then load. 1.
    virtual int Init(ZBWiiGame* game);
    // The argument of the showing (a per-player screen's player). Kept.
    virtual void InitParameter(int parameter) { m_Parameter = parameter; }
    // Clears the job-done flag, empties, detaches and releases the root
    // panel, releases the menu model and its instance.
    virtual void Exit();
    virtual void PlayIntro() {}
    // Moves the menu-button records in states 1 to 3 to 4 and hides the
    // tool-tip screen's button hints. A screen's version then sets state 2.
    virtual void PlayOutro();
    virtual void PreCacheUIContext() {}
    // Binds "SpecialDown" to EventBack and "GrabStart" to EventSelect at the
    // game's event manager (a screen's overrides receive them).
    virtual void ActivateEventHandler();
    // Removes every handler of the screen from the game's event manager.
    virtual void DeactivateEventHandler();
    // With a menu model: every menu-button record to state 4.
    virtual void EventSelect(FObject* sender, FInputMap::EventArgs* arguments);
    // From one of the screen's users while active: PlayOutro.
    virtual void EventBack(FObject* sender, FInputMap::EventArgs* arguments);
    // The user manager's user-state record (FUserManager::StateChange),
    // passed on by the current mode. A lost remote sends every menu-button
    // record to 4 (with a menu model); a returning one gets user state 3 and
    // its pointer's cursor flags 0x1, 0x2 and 0x8.
    virtual void UserStateChanged(FObject* sender, void* arguments);
    // The hover effect (and, while active, a control's tool tip) of the
    // screens' own buttons, sliders and icons; BindButtonEvents binds them.
    virtual void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments);
    virtual void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments);
    virtual void ButtonTick(FObject* sender, FUIElement::TickEventArgs* arguments);
    // The menu buttons' pointer entry and leave (bound by AddMenuButton).
    virtual void MenuButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments);
    virtual void MenuButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments);

    // ---- layout ----
    // Makes the panel the root panel (null: none): the old one is hidden and
    // detached, the new one shown and attached; the screen holds one reference.
    void ShowCanvasPanel(FCanvasPanel* panel);
    FCanvasPanel* GetCanvasPanel() const { return m_pRootPanel; }
    // True exactly when the game's UI camera's aspect is the float 16/9.
    bool IsWideLayout() const;
    static bool StaticIsWideAspect(float aspect);
    // The name of the screen's layout panel: layout + "169CanvasPanel" for
    // the wide layout, else layout + "CanvasPanel".
    FName GetLayoutPanelName(const char* layout) const;

    // ---- menu buttons ----
    // Binds the element name + "Button" found under the panel (null: the
    // root panel) to the bone name + "Bone": pointer entry and leave, the
    // click handler (when given), an element data with the index, and a
    // record. Nothing when no such element is found or the name is longer
    // than kMenuNameMax (logged).
    void AddMenuButton(const char* name, unsigned int index, HANDLER handler, FCanvasPanel* panel);
    // Unbinds what AddMenuButton bound and removes the first record of the
    // button; the element keeps its element data.
    void RemoveMenuButton(const char* name, unsigned int index, HANDLER handler, FCanvasPanel* panel);
    // Unbinds pointer entry and leave from the root panel's direct children
    // that are buttons, then drops every record (the storage stays).
    void RemoveAllMenuButtons();
    // The position of the first record with the index, or -1.
    int FindMenuButton(int index) const;
    int GetMenuButtonCount() const { return m_MenuButtons.GetCount(); }
    MenuButton& GetMenuButton(int position) { return m_MenuButtons[position]; }

    // ---- the 3D menu model ----
    // Makes the model the menu model with a new skeletal instance (outer:
    // the screen); each clip poses a copy of the instance's skeleton, and
    // the skin palettes are sized to the model's bones. Null: nothing.
    void BuildMenuModel(FSkeletalModel* model, std::initializer_list<FSkeletalAnimation*> clips);
    // The skeleton that poses the instance now (null without a skeletal one).
    FSkeleton* GetMenuSkeleton() const;
    // The instance posed by the clip's skeleton (nothing without one).
    void BindMenuInstance(FSkeletalAnimation* clip);
    // The skin palettes from the bones, once the screen is built.
    void PoseMenuModel();
    // The instance drawn with the game's UI camera and light, once built.
    void DrawMenuModel();
    // The loaded panel as a menu's root panel: not focusable, no hits on its
    // own area, the game's render transform.
    void ShowMenuPanel(FCanvasPanel* panel);
    // The user with that index among the screen's users, else null.
    FUser* ScreenUser(const FUser* user);
    // A hovered menu button's tool tip for the user shown (its button's
    // heading and text) or hidden; nothing when the hover is not a button.
    void ShowMenuButtonTip(FUser* user, bool on);

    // ---- hover effect ----
    // Binds (or unbinds) ButtonMouseEnter, ButtonMouseLeave and ButtonTick
    // to the element's "MouseEnter", "MouseLeave" and "Tick".
    void BindButtonEvents(FUIElement* element);
    void UnbindButtonEvents(FUIElement* element);
    void StartUIHoverFX(FUIElement* element);
    void UpdateUIHoverFX(FUIElement* element, float dt);
    void StopUIHoverFX(FUIElement* element);
    // The element's render transform for the scale s about the centre of its
    // box; the identity when its layout transform cannot be inverted.
    static void StaticSetHoverScale(FUIElement* element, float s);

    // ---- loading and other screens ----
    // Ends the loading against the screen's name table: find(i) looks
    // names[i] up (the screen keeps what it finds). All found: 1. Else one
    // error naming the storage and the first missing name, and the screen
    // stays unbuilt: shown, it closes at its first tick. The loading counts
    // as finished either way.
    int EndLoading(const char* storage, const char* const* names, int count, const std::function<bool(int)>& find);
    // 1 when the screen's loading found all it needs (or it has no table).
    int IsBuilt() const { return m_Built; }
    // The screen's own id in the game's table, 0 when it is not there.
    uint32_t GetScreenId() const;
    // 1 when the game has the screen; an absent one is logged (one line at
    // the development level) and 0.
    int CanOpenScreen(uint32_t id) const;
    // Shows the screen with the argument, naming this screen as the one
    // left; ignored (CanOpenScreen) when the game has no such screen.
    int OpenScreen(uint32_t id, int argument);

    // ---- what the game, the modes and the screens read ----
    // Display state bit 0x4: states 4 to 7.
    bool IsOnDisplay() const { return (State & 0x4) != 0; }
    // Context flag 0x4: the screen stands in the window.
    bool IsInWindow() const { return (UIContextFlags & FLAG_VISIBLE) != 0; }
    ZBWiiGame* GetGame() const { return m_pGame; }
    int32_t GetParameter() const { return m_Parameter; }
    // The job-done flag: the screen's resources are loaded and its tree built.
    virtual int IsJobDone() const { return m_JobDone ? 1 : 0; }
    void SetJobDone(int done) { m_JobDone = done ? 1 : 0; }
    float GetTimer(int index) const { return index >= 0 && index < 3 ? m_Timers[index] : 0.0f; }
    void SetTimer(int index, float seconds) {
        if (index >= 0 && index < 3) m_Timers[index] = seconds;
    }
    float GetViewWidth() const { return m_ViewWidth; }
    float GetViewHeight() const { return m_ViewHeight; }
    FModel* GetMenuModel() const { return m_pMenuModel; }
    FModelInstance* GetModelInstance() const { return m_pModelInstance; }
    // Counted references; null drops them.
    void SetMenuModel(FModel* model);
    void SetModelInstance(FModelInstance* instance);

protected:
    // Fields in order.
    float m_RepeatInterval;
    ZBWiiGame* m_pGame;  // not counted: the game owns its screens
    FCanvasPanel* m_pRootPanel;  // counted
    float m_ViewWidth;
    float m_ViewHeight;
    float m_Timers[3];  // the second guards paging clicks
    float m_AnimationClock;
    uint32_t m_JobDone;
    FTArray<MenuButton> m_MenuButtons;
    FModel* m_pMenuModel;  // counted
    FModelInstance* m_pModelInstance;  // counted
    int32_t m_Parameter;
    // Set by Init, cleared by Exit: a second Init exits first.
    uint32_t m_Initialised;
    // 0 once EndLoading found less than the table.
    int32_t m_Built;

private:
    // The handlers as the event manager and the elements call them; each
    // passes the record on to its virtual operation.
    void OnSelectInput(FObject* sender, void* arguments);
    void OnBackInput(FObject* sender, void* arguments);
    void OnButtonMouseEnter(FObject* sender, void* arguments);
    void OnButtonMouseLeave(FObject* sender, void* arguments);
    void OnButtonTick(FObject* sender, void* arguments);
    void OnMenuButtonMouseEnter(FObject* sender, void* arguments);
    void OnMenuButtonMouseLeave(FObject* sender, void* arguments);
    // What Exit and the destructor share.
    void ReleaseTree();
};
