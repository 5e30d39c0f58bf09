// The base of the game's screens: a UI context that knows the game, plays
// an intro and an outro through its display state word (0 hidden, 1 intro
// requested, 5 shown, 2 outro requested, 4 outro finished, back to 0 on the
// next tick), takes a parameter when it is shown and reports whether its
// loading job has finished. The screens derive from it and give the intro,
// the outro and the event handlers their own behaviour; here the intro and
// the outro end on the next tick.
#pragma once

#include <cstdint>

#include "engine/ui/uicontext.h"

class FInputDevice;
class ZBWiiGame;

class ZBWiiUIContext : public FUIContext {
    FDECLARE_CLASS(ZBWiiUIContext, FUIContext)

public:
    enum DISPLAY : uint32_t {
        DISPLAY_HIDDEN = 0,
        DISPLAY_INTRO = 1,
        DISPLAY_OUTRO = 2,
        DISPLAY_OUTRO_DONE = 4,
        DISPLAY_SHOWN = 5,
    };

    // For the registry: no input device.
    ZBWiiUIContext() : ZBWiiUIContext(nullptr) {}
    // A screen of 640 x 480 on the input device (not counted), hidden.
    explicit ZBWiiUIContext(FInputDevice* device);
    ~ZBWiiUIContext() override;

    // Keeps the game (not counted: the game owns its screens); 1.
    virtual int Init(ZBWiiGame* game);
    // Drops the game.
    virtual void Exit();
    // Non-zero once the screen's loading job has finished (no job pending).
    virtual int IsJobDone();
    virtual void ActivateEventHandler() {}
    virtual void DeactivateEventHandler() {}
    // The parameter the screen was requested with.
    virtual void InitParameter(int parameter) { m_Parameter = parameter; }
    // A player's remote went or came back (the user manager's
    // FUserManager::StateChange), passed on by the current mode to every
    // screen in the window. Still missing here: the menu buttons' and the
    // returning player's cursor reactions of the screens' common base.
    virtual void UserStateChanged(FObject* /*sender*/, void* /*arguments*/) {}
    // Display state 1; the intro ends (state 5) on the next tick.
    virtual void PlayIntro();
    // From any state but hidden: state 2; the outro ends (state 4) on the
    // next tick and the screen is hidden (0) on the one after.
    virtual void PlayOutro();
    // Moves the display state on, then the context's own tick.
    void Tick(float dt) override;

    // Display state bit 0x4: the screen is on display (states 4 to 7).
    bool IsOnDisplay() const { return (State & 0x4) != 0; }
    // Context flag 0x4: the screen is in the window.
    bool IsInWindow() const { return (UIContextFlags & FLAG_VISIBLE) != 0; }
    ZBWiiGame* GetGame() const { return m_pGame; }
    int32_t GetParameter() const { return m_Parameter; }

protected:
    ZBWiiGame* m_pGame;  // not counted
    int32_t m_Parameter;
};
