// One UI screen: every element attached to it (in attach order, each
// counted), its layout queues, the users who may use it and, kept in those
// users, their focus, hover, capture and modal elements. Each frame it runs
// its elements' mutators, its layout pass and the ticks of the elements that
// want one; it draws its visible elements one by one and answers the
// window's hit tests. Game screens derive from it.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/object.h"
#include "engine/math/vector2.h"

class FInputDevice;
class FScene;
class FUIElement;
class FUser;

class FUIContext : public FObject {
    FDECLARE_CLASS(FUIContext, FObject)

public:
    // The context flag word (UIContextFlags).
    enum FLAGS : uint32_t {
        FLAG_DEFAULT = 0x1,
        FLAG_ACTIVE = 0x2,        // ticks
        FLAG_VISIBLE = 0x4,       // draws
        FLAG_EXCLUSIVE = 0x20,    // window: at the head, hides the contexts after it from ticks and pointers
        FLAG_OVERLAY = 0x40,      // window: drawn in the second pass with the exclusive ones
        FLAG_BACK_OVERLAY = 0x80,  // window: second pass, after them, back to front
        FLAG_TOP_OVERLAY = 0x100,  // window: drawn last
        FLAG_ACTIVATED = 0x400,    // raised with Active; no behaviour of its own
        FLAG_AUTO_RELEASE = 0x800,  // window: a finished context loses one more reference
    };

    // The screen state that means displayed; 0 means finished.
    enum : uint32_t { STATE_DISPLAYED = 5, STATE_FINISHED = 0 };

    // For the registry: a context of size 0 x 0 without input device.
    FUIContext() : FUIContext(0, 0, nullptr) {}
    FUIContext(uint32_t width, uint32_t height, FInputDevice* device);
    // Resets, then releases every user.
    ~FUIContext() override;

    // The pointer position of a device (0, 0 without an input device).
    virtual FVector2 GetCursorPosition(int device);
    // The position of the user's pointer device; (0, 0) for a user not held.
    virtual FVector2 GetCursorPosition(FUser* user);
    // Mutators, layout, then the ticks of the elements that want one.
    virtual void Tick(float dt);
    // Draws the visible elements in attach order, each under its scissor rectangle.
    virtual void Render(FScene* scene);
    // Clears the users' element records and the queues, detaches every element
    // and drops the global handler; the users stay.
    virtual void Reset();
    virtual void PreDraw() {}
    // Holds the user under its index and sorts its device ids by kind.
    virtual void AddUser(FUser* user);
    virtual void RemoveUser(FUser* user);
    virtual void OnDisplay() {}

    void RemoveAllUsers();
    // The layout pass; the caller holds the context's lock.
    void UpdateLayout();
    // The earliest attached element that is no panel and lies under the
    // position for the user; hit (when given) is set to 1 on any hit.
    FUIElement* HitElement(FUser* user, const FVector2& position, int* hit);
    // With an element: its Focus when it is focusable. Without: clears the
    // user's focus and capture, raising the lost-focus events.
    void SetFocusElement(FUser* user, FUIElement* element);
    // The hover element gets "MouseLeave" and loses its hover bit.
    void ClearHoverElement(FUser* user);
    void SetGlobalEventHandler(FObject* handler);
    // Ors the flags in; Active brings FLAG_ACTIVATED with it.
    void RaiseUIContextFlags(uint32_t flags);
    // Stores a new state and marks the change.
    void SetState(uint32_t state);
    uint32_t GetState() const { return State; }
    // True when the user is held under its index.
    bool HasUser(const FUser* user);

    // The users' UI records, typed.
    static FUIElement* GetFocusElement(const FUser* user);
    static FUIElement* GetHoverElement(const FUser* user);
    static FUIElement* GetCapturedElement(const FUser* user);
    static FUIElement* GetModalElement(const FUser* user);

    uint32_t State;
    uint32_t UIContextFlags;
    uint32_t UserMask;
    uint32_t Width;
    uint32_t Height;
    FInputDevice* InputDevice;  // not counted
    FTArray<FUIElement*> Elements;  // counted, in attach order
    FTArray<FUIElement*> MeasureQueue;  // not counted
    FTArray<FUIElement*> ArrangeQueue;  // not counted
    FTMap<int, FUser*> Users;  // counted, by user index
    FObject* GlobalEventHandler;  // counted
    int32_t StateChanged;
};
