// The base of every game mode: the game's current mode gets its tick,
// render, screen changes and user-state changes through it. A mode may
// carry a controller (the scripted tutorials) to which it forwards its
// tick and render while a level runs, and its screen changes; it raises
// "LevelEnd" when a level is solved or failed. The menu mode is the front
// end's mode.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "game/parts/zbwiimodelogic.h"

class FCanvas;
class ZBWiiGame;
class ZBWiiModeController;

class ZBWiiMode : public FObject, public ZBWiiModeLogic {
    FDECLARE_CLASS(ZBWiiMode, FObject)

public:
    ZBWiiMode();
    ~ZBWiiMode() override;

    // The screen ids that never become the last active screen: the message
    // box and the system error box.
    static constexpr uint32_t SCREEN_MESSAGE = 54;
    static constexpr uint32_t SCREEN_MESSAGE_ERROR = 55;

    // Takes the game (counted) and sets the sound listener's distance and
    // Doppler factors when the main viewport has a sound device; 1.
    virtual int Init(ZBWiiGame* game, int parameter);
    // Releases the game, then the mode logic's own end.
    virtual void Exit();
    // Follows the active profile's total score.
    virtual void Activate();
    // Stops following the total score and detaches the controller: its
    // level-end handler goes, its Exit runs and it is released.
    virtual void Deactivate();
    // The controller's tick and render, while a level is current and not paused.
    virtual void Tick(float dt, uint32_t step);
    virtual void Render(FCanvas* canvas);
    virtual void PostRender(FCanvas* /*canvas*/) {}
    // A player's screen changed: the last active screen follows (except
    // for the two message boxes) and the controller is told.
    virtual void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter);
    virtual void UserStateChanged(FObject* /*sender*/, void* /*arguments*/) {}
    virtual void Reset() {}
    virtual void LevelEnd(FObject* /*sender*/, void* /*arguments*/) {}
    // The play modes' handlers of the default and help levels' entity
    // events ("PreDestroyEntity", "EntityDestroyed"); the base does nothing.
    virtual void EventPreDestroyEntity(FObject* /*sender*/, void* /*arguments*/) {}
    virtual void EventEntityDestroyed(FObject* /*sender*/, void* /*arguments*/) {}
    // The score display (screen 66) writes the total score anew, when it is shown.
    virtual void EventProfileTotalScoreChanged(FObject* sender, void* arguments);

    // Follow (or stop following) the active profile's total score; nothing
    // without an active profile.
    void AddProfileTotalScoreChangedEvent();
    void RemoveProfileTotalScoreChangedEvent();
    void SetLastActiveContext(uint32_t id) { m_LastActiveContext = id; }
    uint32_t GetLastActiveContext() const { return m_LastActiveContext; }
    ZBWiiModeController* GetModeController() const { return m_pModeController; }
    // Takes a reference on the new controller, then releases the old one.
    void SetModeController(ZBWiiModeController* controller);

    static int32_t EventIDLevelEnd;

protected:
    // True when the controller may run: there is one, and the game has a
    // current level that is not paused.
    bool ControllerMayRun() const;
    // Hands a user-state change to every game screen in the game window,
    // in the window's order.
    void PassUserStateToScreens(FObject* sender, void* arguments);

private:
    HandlerList m_LevelEndHandlers;
    ZBWiiModeController* m_pModeController;  // counted
    uint32_t m_LastActiveContext;
};

class ZBWiiMenuMode : public ZBWiiMode {
    FDECLARE_CLASS(ZBWiiMenuMode, ZBWiiMode)

public:
    ZBWiiMenuMode() {}

    int Init(ZBWiiGame* game, int parameter) override;
    void Exit() override;
    // The base's; then menu music 1 unless this is the first entry after
    // start-up (the last active screen still 1).
    void Activate() override;
    // Drops every event-manager handler of this mode, then the base's.
    void Deactivate() override;
    void Tick(float dt, uint32_t step) override;
    void Render(FCanvas* canvas) override;
    void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) override;
    // The base's, then every game screen in the window is told.
    void UserStateChanged(FObject* sender, void* arguments) override;
    // The base's, then the main menu and the two level selections on show
    // write their texts anew.
    void EventProfileTotalScoreChanged(FObject* sender, void* arguments) override;
};
