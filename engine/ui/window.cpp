#include "engine/ui/window.h"

#include <vector>

#include "engine/app/application.h"
#include "engine/app/game.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/input/inputdevice.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/uicontext.h"
#include "engine/ui/uielement.h"

FIMPLEMENT_CLASS(FWindow, FObject)

namespace window {
// The overlay kinds the first pass leaves to the second.
const uint32_t kSecondPass = FUIContext::FLAG_EXCLUSIVE | FUIContext::FLAG_OVERLAY |
                             FUIContext::FLAG_BACK_OVERLAY | FUIContext::FLAG_TOP_OVERLAY;

bool IsLoading(FUIContext* context) { return (context->GetFlags() & FObject::FLAG_JOB_PENDING) != 0; }

bool HasDevice(FUser* user, int32_t id) {
    const FTArray<int32_t>& ids = user->GetDeviceIds();
    for (int i = 0; i < ids.GetCount(); i++) {
        if (ids[i] == id) return true;
    }
    return false;
}

bool IsEnabled(FUIElement* element) { return element->HasState(FUIElement::STATE_ENABLED); }

void ReleaseAll(FTArray<FUIContext*>& contexts) {
    for (int i = 0; i < contexts.GetCount(); i++) contexts[i]->Release();
    contexts.Empty(-1);
}

// A window's reused array, lent to one walk: the walk fills and empties it,
// the block goes back to the window. While it is lent the window's member is
// empty, so a nested walk grows a block of its own, which ends up freed.
template <typename T>
class Borrowed {
public:
    explicit Borrowed(FTArray<T>& buffer) : Buffer(buffer), Array(buffer.GetHeapFlags()) { Array.Swap(Buffer); }
    ~Borrowed() {
        Array.Empty(-1);
        Array.Swap(Buffer);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;

    FTArray<T>& Get() { return Array; }

private:
    FTArray<T>& Buffer;
    FTArray<T> Array;
};

// Passes one pointer event of the user to the target: button presses and
// releases with their click counts and the user's drag, moves along an axis.
void PassPointerEvent(FUIElement* target, FUser* user, const FInputDevice::Event& event, const FVector2& position,
                      uint32_t modifiers) {
    const int32_t type = event.Type;
    const int32_t value = event.Value;

    switch (type) {
        case FInputDevice::EVENT_MOUSE_BUTTON_DOWN:
        case FInputDevice::EVENT_MOUSE_BUTTON_UP: {
            const int32_t button = value;
            // A button number from the device sizes the click records:
            // only the buttons a pointer can have are counted.
            if (button < 0 || button >= FWindow::kMaxPointerButtons) break;
            FTArray<FUser::ClickRecord>& records = user->GetClickRecords();
            if (records.GetCount() <= button) records.AddZeroed(button + 1 - records.GetCount());
            FUser::ClickRecord& record = records[button];
            if (type == FInputDevice::EVENT_MOUSE_BUTTON_DOWN) {
                // By the run time, which a run by steps starts at 0: a
                // record with no count has seen no press yet.
                const uint64_t now = FApplication::StaticGetRunTime();
                if (record.Count > 0 && now <= record.LastTime + FWindow::kDoubleClickTime) record.Count++;
                else record.Count = 1;
                record.LastTime = now;
            }
            FUIElement::MouseButtonEventArgs args;
            args.Modifiers = modifiers;
            args.User = user;
            args.Position = position;
            args.Button = button;
            args.ClickCount = record.Count;
            FUIElement::DragEventArgs drag;
            drag.Modifiers = modifiers;
            drag.User = user;
            drag.Position = position;
            if (type == FInputDevice::EVENT_MOUSE_BUTTON_DOWN) {
                target->OnMouseButtonDownPreview(&args);
                if (!IsEnabled(target)) break;
                target->OnMouseButtonDown(&args);
                if (user->IsDragging()) break;
                target->OnDragBegin(&drag);
                if (drag.Accepted) user->BeginDrag(button, drag.Data);
            } else {
                target->OnMouseButtonUpPreview(&args);
                if (!IsEnabled(target)) break;
                target->OnMouseButtonUp(&args);
                if (!user->IsDragging() || user->GetDragButton() != button) break;
                drag.Data = user->GetDragData();
                target->OnDrop(&drag);
                user->EndDrag();
            }
            break;
        }
        case FInputDevice::EVENT_MOUSE_X:
        case FInputDevice::EVENT_MOUSE_Y:
        case FInputDevice::EVENT_MOUSE_Z: {
            FUIElement::MouseEventArgs args;
            args.Modifiers = modifiers;
            args.User = user;
            args.Position = position;
            float v = static_cast<float>(value);
            args.MoveValue = FVector3(type == FInputDevice::EVENT_MOUSE_X ? v : 0.0f,
                                      type == FInputDevice::EVENT_MOUSE_Y ? v : 0.0f,
                                      type == FInputDevice::EVENT_MOUSE_Z ? v : 0.0f);
            target->OnMouseMovePreview(&args);
            if (IsEnabled(target)) target->OnMouseMove(&args);
            break;
        }
        default:
            break;
    }
}
}  // namespace window

FWindow::FWindow()
    : Game(nullptr),
      Contexts(FMEM_HEAP_DEFAULT),
      PendingContexts(FMEM_HEAP_DEFAULT),
      ContextBuffer(FMEM_HEAP_DEFAULT),
      UserBuffer(FMEM_HEAP_DEFAULT),
      EventBuffer(FMEM_HEAP_DEFAULT) {
    PendingContexts.SetGrow(8);
}

FWindow::~FWindow() {
    FWindow::ResetUIContext();
    FtSafeRelease(Game);
}

int FWindow::Init(FGame* game) {
    FtReplaceCounted(Game, game);
    return 1;
}

void FWindow::Exit() { FtSafeRelease(Game); }

FInputDevice* FWindow::GetInputDevice() const {
    FViewport* viewport = Game ? Game->GetMainViewport() : nullptr;
    return viewport ? viewport->GetInputDevice() : nullptr;
}

void FWindow::TakeContexts(FTArray<FUIContext*>& contexts) {
    Lock();
    for (auto it = Contexts.Begin(); it.IsValid(); ++it) {
        (*it)->AddRef();
        contexts.PushBack(*it);
    }
    Unlock();
}

bool FWindow::IsListed(FUIContext* context) {
    for (auto it = Contexts.Begin(); it.IsValid(); ++it) {
        if (*it == context) return true;
    }
    return false;
}

// ---- the list ---------------------------------------------------------------

void FWindow::AddUIContext(FUIContext* context, FUser** users, int count, int parameter) {
    if (!context) return;
    for (int i = 0; users && i < count; i++) {
        if (users[i]) context->AddUser(users[i]);
    }
    if (window::IsLoading(context)) {
        PendingContexts.PushBack(PendingContext{context, parameter});
        return;
    }
    context->AddRef();
    if (context->UIContextFlags & FUIContext::FLAG_EXCLUSIVE) {
        Contexts.Insert(context, Contexts.Begin(), 0);
    } else {
        Contexts.Insert(context, Contexts.End(), 1);
    }
}

void FWindow::RemoveUIContext(FUIContext* context) {
    Lock();
    auto it = Contexts.Begin();
    while (it.IsValid() && *it != context) ++it;
    if (it.IsValid()) {
        context->UIContextFlags &= ~(FUIContext::FLAG_ACTIVE | FUIContext::FLAG_VISIBLE);
        Contexts.Remove(it);
        context->Release();
    }
    Unlock();
}

void FWindow::ResetUIContext() {
    Lock();
    FTArray<FUIContext*> contexts(FMEM_HEAP_DEFAULT);
    for (auto it = Contexts.Begin(); it.IsValid(); ++it) contexts.PushBack(*it);
    Contexts.Empty(0);
    Unlock();
    // Released outside the list: a context's destructor may reach the window.
    window::ReleaseAll(contexts);
}

void FWindow::ToTop(FUIContext* context) {
    Lock();
    auto it = Contexts.Begin();
    while (it.IsValid() && *it != context) ++it;
    if (it.IsValid()) {
        Contexts.Remove(it);
        Contexts.Insert(context, Contexts.End(), 1);
    }
    Unlock();
}

// ---- frame ------------------------------------------------------------------

void FWindow::Tick(float dt, uint32_t) {
    HandleUIInputs();
    // The list changes on this thread only: an empty one has nothing to tick.
    if (Contexts.GetCount() == 0) return;
    // Each finished context restarts the walk; every restart has one context
    // fewer, so a list of n contexts restarts at most n times.
    int restarts = 0;
    for (bool restart = true; restart && restarts <= Contexts.GetCount(); restarts++) {
        restart = false;
        FLocked locked(this);
        window::Borrowed<FUIContext*> borrowed(ContextBuffer);
        FTArray<FUIContext*>& contexts = borrowed.Get();
        TakeContexts(contexts);
        for (int i = 0; i < contexts.GetCount(); i++) {
            FUIContext* context = contexts[i];
            // A tick before this one may have removed it.
            if (!IsListed(context) || window::IsLoading(context)) continue;
            if (context->State == FUIContext::STATE_FINISHED) {
                context->Tick(dt);
                context->Reset();
                RemoveUIContext(context);
                if (!IsListed(context) && context->UIContextFlags == FUIContext::FLAG_AUTO_RELEASE) {
                    context->Release();
                }
                restart = true;
                break;
            }
            context->Tick(dt);
            if (context->UIContextFlags & FUIContext::FLAG_EXCLUSIVE) break;
        }
        window::ReleaseAll(contexts);
    }
}

void FWindow::Render(FScene* scene) {
    FLocked locked(this);
    FTArray<FUIContext*> contexts(FMEM_HEAP_DEFAULT);
    TakeContexts(contexts);
    for (int i = 0; i < contexts.GetCount(); i++) {
        FUIContext* context = contexts[i];
        uint32_t flags = context->UIContextFlags;
        if ((flags & window::kSecondPass) || !(flags & FUIContext::FLAG_VISIBLE)) continue;
        context->PreDraw();
        context->Render(scene);
    }
    window::ReleaseAll(contexts);
}

void FWindow::PostRender(FScene* scene) {
    FLocked locked(this);
    FTArray<FUIContext*> contexts(FMEM_HEAP_DEFAULT);
    TakeContexts(contexts);
    std::vector<FUIContext*> draw;
    for (int i = contexts.GetCount() - 1; i >= 0; i--) {
        uint32_t flags = contexts[i]->UIContextFlags;
        if (flags & (FUIContext::FLAG_EXCLUSIVE | FUIContext::FLAG_OVERLAY)) {
            draw.insert(draw.begin(), contexts[i]);
        } else if (flags & FUIContext::FLAG_BACK_OVERLAY) {
            draw.push_back(contexts[i]);
        }
    }
    for (int i = contexts.GetCount() - 1; i >= 0; i--) {
        if (contexts[i]->UIContextFlags & FUIContext::FLAG_TOP_OVERLAY) draw.push_back(contexts[i]);
    }
    for (FUIContext* context : draw) {
        if (!(context->UIContextFlags & FUIContext::FLAG_VISIBLE)) continue;
        context->PreDraw();
        context->Render(scene);
    }
    window::ReleaseAll(contexts);
}

// ---- input ------------------------------------------------------------------

void FWindow::SetFocusElement(FUser* user, FUIElement* element) {
    if (element) {
        if (element->GetUIElementFlags() & FUIElement::FLAG_FOCUSABLE) element->Focus(user);
        return;
    }
    if (!user) return;
    FUIElement* old = FUIContext::GetFocusElement(user);
    FHold hold(old);
    if (old) old->ClearState(FUIElement::STATE_FOCUSED);
    user->SetFocusElement(nullptr);
    user->SetCapturedElement(nullptr);
    if (old) {
        FUIElement::FocusEventArgs args;
        args.User = user;
        args.OldFocus = old;
        old->OnLostFocusPreview(&args);
        old->OnLostFocus(&args);
    }
}

void FWindow::HandleUIInputs() {
    FUserManager* manager = FtGetUserManager();
    if (!manager) return;
    // The users as they are now, each held: the update thread may change the list.
    window::Borrowed<FUser*> borrowed(UserBuffer);
    FTArray<FUser*>& users = borrowed.Get();
    manager->Lock();
    for (int i = 0; i < manager->GetUserCount(); i++) {
        // Users not signed in take no part: they are not held at all.
        FUser* user = manager->GetUser(i);
        if (user && user->GetUserState() > FUser::STATE_REMOTE) {
            user->AddRef();
            users.PushBack(user);
        }
    }
    manager->Unlock();
    if (users.GetCount() == 0) return;

    FInputDevice* device = GetInputDevice();
    FHold holdDevice(device);
    for (int u = 0; u < users.GetCount(); u++) {
        FUser* user = users[u];
        // A handler for an earlier user may have signed this one out.
        if (user->GetUserState() <= FUser::STATE_REMOTE) continue;
        FVector2 position = device ? device->GetMousePosition(user->GetPointerDeviceId()) : FVector2(0.0f, 0.0f);
        uint32_t modifiers = 0;
        if (device) {
            int32_t keyboard = user->GetKeyboardDeviceId();
            auto pressed = [&](uint32_t key) { return device->IsKeyPressed(keyboard, FInputDevice::KEY(key)); };
            if (pressed(54) || pressed(42)) modifiers |= FUIElement::MODIFIER_SHIFT;
            if (pressed(157) || pressed(29)) modifiers |= FUIElement::MODIFIER_CONTROL;
            if (pressed(184) || pressed(56)) modifiers |= FUIElement::MODIFIER_ALT;
        }

        FUIElement* hovered = nullptr;
        if (Contexts.GetCount() > 0) {
            FLocked locked(this);
            window::Borrowed<FUIContext*> borrowed(ContextBuffer);
            FTArray<FUIContext*>& contexts = borrowed.Get();
            TakeContexts(contexts);
            for (int i = 0; i < contexts.GetCount(); i++) {
                FUIContext* context = contexts[i];
                if (context->HasUser(user)) {
                    FVector2 point = context->GetCursorPosition(user->GetPointerDeviceId());
                    int hit = 0;
                    FUIElement* element = context->HitElement(user, point, &hit);
                    if (hit) hovered = element;
                }
                if (context->UIContextFlags & FUIContext::FLAG_EXCLUSIVE) break;
            }
            // The contexts' lists hold the element; the pass takes its own reference.
            if (hovered) hovered->AddRef();
            window::ReleaseAll(contexts);
        }
        // hovered now carries one reference of this pass.
        FUIElement* previous = FUIContext::GetHoverElement(user);
        if (hovered != previous) {
            FLocked lockHovered(hovered);
            FUIElement::MouseEventArgs args;
            args.Modifiers = modifiers;
            args.User = user;
            args.Position = position;
            if (previous) {
                FHold hold(previous);
                previous->OnMouseLeave(&args);
                previous->ClearState(FUIElement::STATE_MOUSE_HOVER);
            }
            user->SetHoverElement(hovered);
            if (hovered) {
                hovered->RaiseState(FUIElement::STATE_MOUSE_HOVER);
                hovered->OnMouseEnter(&args);
            }
        }
        UpdateUserInfo(hovered, user, modifiers);
        if (hovered) hovered->Release();
    }
    for (int u = 0; u < users.GetCount(); u++) users[u]->Release();
}

void FWindow::UpdateUserInfo(FUIElement* hovered, FUser* user, uint32_t modifiers) {
    FInputDevice* device = GetInputDevice();
    if (!device || !user || device->m_Events.GetCount() == 0) return;
    FHold holdDevice(device);
    FHold holdHovered(hovered);
    FVector2 position = device->GetMousePosition(user->GetPointerDeviceId());
    // A copy of the events: handlers may empty or refill the device's list.
    window::Borrowed<FInputDevice::Event> borrowed(EventBuffer);
    FTArray<FInputDevice::Event>& events = borrowed.Get();
    for (auto it = device->m_Events.Begin(); it.IsValid(); ++it) events.PushBack(*it);

    // The focus moves to the hovered element when it can take it, else it is cleared.
    auto followPointer = [this, user]() {
        FUIElement* hover = FUIContext::GetHoverElement(user);
        if (hover && window::IsEnabled(hover) && (hover->GetUIElementFlags() & FUIElement::FLAG_FOCUSABLE)) {
            SetFocusElement(user, hover);
        } else {
            SetFocusElement(user, nullptr);
        }
    };

    for (int e = 0; e < events.GetCount(); e++) {
        const FInputDevice::Event& event = events[e];
        if (!window::HasDevice(user, event.DeviceID)) continue;
        // The event's first value rides in its first spare word, its second
        // value in the index (the axis), the button, key or coordinate in the value.
        const int32_t type = event.Type;
        const int32_t first = event.Reserved[0];
        const int32_t second = event.Index;
        const int32_t value = event.Value;

        // Focus follows the pointer on key releases and controller buttons
        // before they go to the focus element.
        if (type == FInputDevice::EVENT_KEY_UP || type == FInputDevice::EVENT_CONTROLLER_BUTTON_DOWN ||
            type == FInputDevice::EVENT_CONTROLLER_BUTTON_UP) {
            followPointer();
        }

        // Keys and the controller go to the focus element.
        if (FUIElement* focus = FUIContext::GetFocusElement(user); focus && window::IsEnabled(focus)) {
            FHold hold(focus);
            FLocked locked(focus);
            switch (type) {
                case FInputDevice::EVENT_KEY_DOWN:
                case FInputDevice::EVENT_KEY_UP: {
                    FUIElement::KeyEventArgs args;
                    args.Modifiers = modifiers;
                    args.User = user;
                    args.Key = value;
                    args.Value = first;
                    if (type == FInputDevice::EVENT_KEY_DOWN) {
                        focus->OnKeyDownPreview(&args);
                        focus->OnKeyDown(&args);
                    } else {
                        focus->OnKeyUpPreview(&args);
                        focus->OnKeyUp(&args);
                    }
                    break;
                }
                case FInputDevice::EVENT_CONTROLLER_BUTTON_DOWN:
                case FInputDevice::EVENT_CONTROLLER_BUTTON_UP: {
                    FUIElement::ControllerButtonEventArgs args;
                    args.Modifiers = modifiers;
                    args.User = user;
                    args.Device = event.DeviceID;
                    args.Button = value;
                    args.Value = first;
                    if (type == FInputDevice::EVENT_CONTROLLER_BUTTON_DOWN) {
                        focus->OnControllerButtonDownPreview(&args);
                        focus->OnControllerButtonDown(&args);
                    } else {
                        focus->OnControllerButtonUpPreview(&args);
                        focus->OnControllerButtonUp(&args);
                    }
                    break;
                }
                case FInputDevice::EVENT_CONTROLLER_AXIS:
                    if (second <= 10) {
                        FUIElement::ControllerMoveEventArgs args;
                        args.Modifiers = modifiers;
                        args.User = user;
                        args.Device = event.DeviceID;
                        args.Axis = second;
                        focus->OnControllerMove(&args);
                    }
                    break;
                default:
                    break;
            }
        }

        // Pointer events go to the captured element, else the hovered one.
        FUIElement* target = FUIContext::GetCapturedElement(user);
        if (!target) target = hovered;
        if (target) {
            FHold hold(target);
            FLocked locked(target);
            window::PassPointerEvent(target, user, event, position, modifiers);
        }
        // A pointer release moves the focus only once it has been passed on:
        // a focus change ends the capture, and the element that captured the
        // pointer at the press is owed its release wherever the pointer is.
        if (type == FInputDevice::EVENT_MOUSE_BUTTON_UP) followPointer();
    }
}
