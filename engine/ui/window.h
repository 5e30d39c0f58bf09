// The application's window over its UI screens: the contexts in one ordered
// list (exclusive ones at the head, the rest at the tail), ticked each frame
// after the input dispatch, drawn in two passes. The dispatch turns each
// user's pointer, keys and controller buttons into hover and focus changes
// and routed events on the elements of the contexts; the context nearest
// the tail that reports a hit supplies the hover element, and an exclusive
// context takes all input. The game derives its own window.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/list.h"
#include "engine/core/object.h"
#include "engine/input/inputdevice.h"

class FGame;
class FScene;
class FUIContext;
class FUIElement;
class FUser;

class FWindow : public FObject {
    FDECLARE_CLASS(FWindow, FObject)

public:
    // A context added while it was still loading, with its parameter.
    struct PendingContext {
        FUIContext* Context;  // not counted
        int32_t Parameter;
    };

    FWindow();
    // Releases the game and every listed context.
    ~FWindow() override;

    // Keeps the game (counted); returns 1.
    virtual int Init(FGame* game);
    virtual void Exit();
    // The input dispatch, then the contexts' ticks; finished contexts are
    // ticked once more, reset and removed.
    virtual void Tick(float dt, uint32_t step);
    // First pass: the plain visible contexts, head to tail.
    virtual void Render(FScene* scene);
    // Second pass: exclusive and overlay contexts, then back overlays, then top overlays.
    virtual void PostRender(FScene* scene);
    // Gives the context its users; a loading context waits in the pending list.
    virtual void AddUIContext(FUIContext* context, FUser** users, int count, int parameter);
    virtual void RemoveUIContext(FUIContext* context);
    virtual void ResetUIContext();
    // Moves a listed context to the tail.
    virtual void ToTop(FUIContext* context);

    void HandleUIInputs();
    void UpdateUserInfo(FUIElement* hovered, FUser* user, uint32_t modifiers);
    // With an element: its focus when it is focusable. Without: clears the
    // user's focus and capture, raising the lost-focus events.
    void SetFocusElement(FUser* user, FUIElement* element);

    FGame* GetGame() const { return Game; }
    FTList<FUIContext*>& GetContexts() { return Contexts; }
    FTArray<PendingContext>& GetPendingContexts() { return PendingContexts; }

    // The longest run of button presses counted as one click series.
    static constexpr uint64_t kDoubleClickTime = 330000;
    // Pointer buttons the click records cover; higher numbers are passed over.
    static constexpr int32_t kMaxPointerButtons = 32;

protected:
    // The main viewport's input device, or null.
    FInputDevice* GetInputDevice() const;
    // The listed contexts, each with a reference the caller releases.
    void TakeContexts(FTArray<FUIContext*>& contexts);
    bool IsListed(FUIContext* context);

    FGame* Game;  // counted
    FTList<FUIContext*> Contexts;  // counted
    FTArray<PendingContext> PendingContexts;

private:
    // Storage the input dispatch and the tick walk reuse from frame to frame,
    // so a frame allocates nothing once they have grown. Each is lent out for
    // one walk and empty while lent, so a call from inside a handler starts
    // its own.
    FTArray<FUIContext*> ContextBuffer;
    FTArray<FUser*> UserBuffer;
    FTArray<FInputDevice::Event> EventBuffer;
};
