/*
 * Runs one screen of elements: Tick mutates them, lays them out and ticks them, Render draws them,
 * and HitElement finds the one under a pointer. Elements enter the list and the queues themselves,
 * through FUIElement::SetContext and the Invalidate methods, and UpdateLayout works the queues
 * off, measuring before arranging. Focus, hover and capture are kept in the FUser records, so the
 * methods that change them check HasUser first. The list and the user map count references while
 * the queues hold bare pointers, which is why an element must take itself out of the queues when
 * it leaves.
 */
#include "engine/ui/uicontext.h"

#include <cmath>

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/scene.h"
#include "engine/input/inputdevice.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/user.h"
#include "engine/ui/panel.h"
#include "engine/ui/uielement.h"

FIMPLEMENT_CLASS(FUIContext, FObject)

namespace uicontext {
// The context size the previous layout pass saw, shared by every context:
// a context of another size laid out after it re-measures all its roots.
bool s_bSizeSet = false;
uint32_t s_nWidthOld = 0;
uint32_t s_nHeightOld = 0;

// The pixel edge of a scissor rectangle: rounded half up, then one less
// when the rounded value is negative.
int32_t ScissorEdge(float v) {
    // The cast cuts toward zero: 2.5 becomes 3.0 and gives 3, while -1.2 becomes -0.7, is cut to 0
    // and then lowered to -1.
    float shifted = v + 0.5f;
    int32_t edge = static_cast<int32_t>(shifted);
    if (shifted < 0.0f) edge -= 1;
    return edge;
}

// The user's pointer position as the context's input device gives it.
FVector2 DevicePosition(FUIContext* context, FUser* user) {
    if (!context->InputDevice) return FVector2(0.0f, 0.0f);
    return context->InputDevice->GetMousePosition(user->GetPointerDeviceId());
}

// The hover element of the user after its capture ended: the element under
// the pointer in the context.
void RehoverAfterCapture(FUIContext* context, FUser* user) {
    // The hover bit is cleared before the hit test, so an element still under the pointer simply
    // gets it back. No enter or leave event is raised here.
    user->SetCapturedElement(nullptr);
    if (FUIElement* hover = FUIContext::GetHoverElement(user)) hover->ClearState(FUIElement::STATE_MOUSE_HOVER);
    FUIElement* hit = context->HitElement(user, DevicePosition(context, user), nullptr);
    user->SetHoverElement(hit);
    if (hit) hit->RaiseState(FUIElement::STATE_MOUSE_HOVER);
}
}  // namespace uicontext

// With FLAG_DEFAULT alone a new context neither ticks nor draws; the owner has to raise
// FLAG_ACTIVE and FLAG_VISIBLE.
FUIContext::FUIContext(uint32_t width, uint32_t height, FInputDevice* device)
    : State(0),
      UIContextFlags(FLAG_DEFAULT),
      UserMask(0x7FFFFFFFu),
      Width(width),
      Height(height),
      InputDevice(device),
      Elements(FMEM_HEAP_DEFAULT),
      MeasureQueue(FMEM_HEAP_DEFAULT),
      ArrangeQueue(FMEM_HEAP_DEFAULT),
      GlobalEventHandler(nullptr),
      StateChanged(1) {
    Elements.SetGrow(8);
    MeasureQueue.SetGrow(8);
    ArrangeQueue.SetGrow(8);
}

FUIContext::~FUIContext() {
    // Reset clears the element records inside the users and detaching walks the user map, so both
    // must happen before the users are released.
    FUIContext::Reset();
    RemoveAllUsers();
}

FUIElement* FUIContext::GetFocusElement(const FUser* user) {
    return static_cast<FUIElement*>(user->GetFocusElement());
}
FUIElement* FUIContext::GetHoverElement(const FUser* user) {
    return static_cast<FUIElement*>(user->GetHoverElement());
}
FUIElement* FUIContext::GetCapturedElement(const FUser* user) {
    return static_cast<FUIElement*>(user->GetCapturedElement());
}
FUIElement* FUIContext::GetModalElement(const FUser* user) {
    return static_cast<FUIElement*>(user->GetModalElement());
}

// ---- users ------------------------------------------------------------------

bool FUIContext::HasUser(const FUser* user) {
    // The index alone is not enough: another user object held under the same index gives false.
    if (!user) return false;
    auto it = Users.Find(user->GetUserIndex());
    return it.IsValid() && it->Value == user;
}

FVector2 FUIContext::GetCursorPosition(int device) {
    if (!InputDevice) return FVector2(0.0f, 0.0f);
    return InputDevice->GetMousePosition(device);
}

FVector2 FUIContext::GetCursorPosition(FUser* user) {
    if (!HasUser(user)) return FVector2(0.0f, 0.0f);
    return GetCursorPosition(user->GetPointerDeviceId());
}

void FUIContext::AddUser(FUser* user) {
    // The index is the key, so a second user with an index already taken is left out and gets no
    // reference.
    if (!user || Users.Find(user->GetUserIndex()).IsValid()) return;
    user->AddRef();
    Users.Insert(user->GetUserIndex(), user);
    // Without an input device the user's devices cannot be told apart.
    if (!InputDevice) return;
    const FTArray<int32_t>& ids = user->GetDeviceIds();
    for (int i = 0; i < ids.GetCount(); i++) {
        int32_t id = ids[i];
        switch (InputDevice->GetDeviceType(id)) {
            // Pointer and keyboard ids are single values, so a later id of the same kind replaces
            // the earlier one, while controller ids add up in a list.
            case FInputDevice::TYPE_POINTER: user->SetPointerDeviceId(id); break;
            case FInputDevice::TYPE_KEYBOARD: user->SetKeyboardDeviceId(id); break;
            case FInputDevice::TYPE_CONTROLLER: user->GetControllerDeviceIds().PushBack(id); break;
            default: break;
        }
    }
}

void FUIContext::RemoveUser(FUser* user) {
    if (!HasUser(user)) return;
    // The index is read for the removal before Release, which may delete the user.
    Users.Remove(user->GetUserIndex());
    user->Release();
}

void FUIContext::RemoveAllUsers() {
    // The users are copied out and the map is emptied before the first release, so whatever a
    // release sets off does not meet a map that still lists released users.
    FTArray<FUser*> users(FMEM_HEAP_DEFAULT);
    for (auto it = Users.Begin(); it.IsValid(); ++it) users.PushBack(it->Value);
    Users.Empty();
    for (int i = 0; i < users.GetCount(); i++) {
        if (users[i]) users[i]->Release();
    }
}

void FUIContext::SetGlobalEventHandler(FObject* handler) { FtReplaceCounted(GlobalEventHandler, handler); }

void FUIContext::RaiseUIContextFlags(uint32_t flags) {
    UIContextFlags |= flags;
    if (flags & FLAG_ACTIVE) UIContextFlags |= FLAG_ACTIVATED;
}

void FUIContext::SetState(uint32_t state) {
    if (state == State) return;
    State = state;
    StateChanged = 1;
}

// ---- frame ------------------------------------------------------------------

void FUIContext::Tick(float dt) {
    // An inactive context returns before StateChanged is cleared, so a change made meanwhile is
    // answered on its first active tick.
    if (!(UIContextFlags & FLAG_ACTIVE)) return;
    // Only the state found now counts: a change to displayed and back to finished between two
    // ticks calls no OnDisplay.
    if (StateChanged && State == STATE_DISPLAYED) OnDisplay();
    StateChanged = 0;
    // The count is read again for each element: mutators and ticks may attach
    // and detach elements.
    for (int i = 0; i < Elements.GetCount(); i++) {
        FUIElement* element = Elements[i];
        // The hold is declared before the lock and so ends after it: the element is unlocked
        // before a reference that may be its last one goes.
        FHold hold(element);
        FLocked locked(element);
        element->Mutate(0.0f);
    }
    {
        // Layout follows the mutators, so what they invalidated is measured and arranged in this
        // frame, before the ticks run.
        FLocked locked(this);
        UpdateLayout();
    }
    for (int i = 0; i < Elements.GetCount(); i++) {
        FUIElement* element = Elements[i];
        if (!(element->GetUIElementFlags() & FUIElement::FLAG_WANTS_TICK)) continue;
        FHold hold(element);
        FLocked locked(element);
        element->Tick(dt);
    }
}

void FUIContext::UpdateLayout() {
    using namespace uicontext;
    if (!s_bSizeSet) {
        s_bSizeSet = true;
        s_nWidthOld = Width;
        s_nHeightOld = Height;
    }
    // Invalidating the roots is enough, because InvalidateMeasure passes the mark down to their
    // children.
    if (Width != s_nWidthOld || Height != s_nHeightOld) {
        for (int i = 0; i < Elements.GetCount(); i++) {
            if (!Elements[i]->GetParent()) Elements[i]->InvalidateMeasure();
        }
        s_nWidthOld = Width;
        s_nHeightOld = Height;
    }
    // Elements queued while the pass runs are handled in the same pass.
    for (int i = 0; i < MeasureQueue.GetCount(); i++) {
        FUIElement* element = MeasureQueue[i];
        // Elements their parents measured already are passed over before
        // the hold and the lock (the state is asked again under the lock).
        if (!element->HasState(FUIElement::STATE_MEASURE_INVALID)) continue;
        FHold hold(element);
        FLocked locked(element);
        if (!element->HasState(FUIElement::STATE_MEASURE_INVALID)) continue;
        FUIElement* parent = element->GetParent();
        // A root is offered the whole context, a child its parent's arranged size. As the arrange
        // queue is worked off later, that is normally the size the parent had before this pass.
        element->Measure(parent ? parent->ArrangedSize : FSize(float(Width), float(Height)));
    }
    MeasureQueue.Empty(-1);
    for (int i = 0; i < ArrangeQueue.GetCount(); i++) {
        FUIElement* element = ArrangeQueue[i];
        // Most of the queue was arranged with its parent already: passed
        // over before the hold and the lock (the state is asked again under
        // the lock).
        if (!element->HasState(FUIElement::STATE_ARRANGE_INVALID)) continue;
        FHold hold(element);
        FLocked locked(element);
        if (!element->HasState(FUIElement::STATE_ARRANGE_INVALID)) continue;
        if (!element->GetParent()) {
            // The root must cover the context after its own render transform, so the context's
            // corner is taken back through the inverse. In a 1280 x 720 context a root scaled by 2
            // is arranged to 640 x 360, which the scale brings back to full size.
            FMatrix4 inverse;
            FtMatrixInverse(&inverse, &element->RenderTransform);
            FVector2 corner{float(Width), float(Height)};
            FtVec2TransformCoord(&corner, &corner, &inverse);
            element->Arrange(FRect(0.0f, 0.0f, corner.x, corner.y));
        } else {
            // An element queued without its parent keeps its place and size: with a layout
            // transform that moves by (10, 20) and a size of 100 x 50 it is arranged to (10, 20,
            // 110, 70).
            FVector2 origin(0.0f, 0.0f);
            FtVec2TransformCoord(&origin, &origin, &element->LayoutTransform);
            element->Arrange(FRect(origin.x, origin.y, origin.x + element->ArrangedSize.w,
                                   origin.y + element->ArrangedSize.h));
        }
    }
    ArrangeQueue.Empty(-1);
}

void FUIContext::Render(FScene* scene) {
    using namespace uicontext;
    if (!(UIContextFlags & FLAG_VISIBLE) || !scene) return;
    FGraphicsDevice* device = scene->GetGraphicsDevice();
    if (!device) return;
    FGraphicsDevice::PixelRect saved;
    // Read before any device state changes; the returns above leave the device untouched.
    device->GetScissorRect(&saved);
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
    device->Enable(FGraphicsDevice::STATE_SCISSORTEST, 1);
    device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
    device->SetBlendFunc(FGraphicsDevice::BLEND_SRCALPHA, FGraphicsDevice::BLEND_INVSRCALPHA);
    for (int i = 0; i < Elements.GetCount(); i++) {
        FUIElement* element = Elements[i];
        FHold hold(element);
        if (!element->IsVisible()) continue;
        FRect r = element->GetRect();
        FRect c = element->GetClipRect();
        // Rectangles that only touch are not drawn.
        bool overlapX = std::abs((c.l + c.r) - (r.l + r.r)) < (c.r - c.l) + (r.r - r.l);
        bool overlapY = std::abs((c.t + c.b) - (r.t + r.b)) < (c.b - c.t) + (r.b - r.t);
        // Each test compares twice the distance between the centres with the sum of the two
        // extents. A clip from 0 to 100 and an element from 100 to 150 give 150 < 150 and the
        // element is skipped; from 90 to 150 they give 140 < 160 and it is drawn.
        if (!overlapX || !overlapY) continue;
        FGraphicsDevice::PixelRect scissor;
        scissor.Left = ScissorEdge(c.l * 0.5625f);
        scissor.Top = ScissorEdge(c.t);
        scissor.Right = ScissorEdge(c.r);
        scissor.Bottom = ScissorEdge(c.b);
        device->SetScissorRect(scissor);
        element->Render(scene);
    }
    // The three switches get fixed values and the blend function stays as set above; just the
    // scissor rectangle goes back to what the caller had.
    device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
    device->Enable(FGraphicsDevice::STATE_SCISSORTEST, 0);
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
    device->SetScissorRect(saved);
}

// ---- hit testing, focus and capture -----------------------------------------

FUIElement* FUIContext::HitElement(FUser* user, const FVector2& position, int* hit) {
    if (!HasUser(user)) return nullptr;
    // A hit on a panel alone reports the hit without naming an element.
    FClass* panelClass = FPanel::StaticGetClass();
    FUIElement* modal = GetModalElement(user);
    FUIElement* result = nullptr;
    // Siblings share their parent's transform: the last one made is kept
    // for the walk (nothing the walk calls moves an element).
    FUIElement* madeFor = nullptr;
    FMatrix4 parentTransform;
    // The walk runs from the last element to the first and overwrites the result on each hit, so
    // it cannot stop early: of hits at 7, 5 and 2 the one at 2 is returned.
    for (int i = Elements.GetCount() - 1; i >= 0; i--) {
        FUIElement* element = Elements[i];
        if (!element->IsVisible() || (element->GetUIElementFlags() & FUIElement::FLAG_IGNORE_HIT_TEST)) continue;
        // While the user has a modal element, only that element and its descendants can be hit.
        if (modal && modal != element && !modal->HasChild(element)) continue;
        if (!element->HasState(FUIElement::STATE_DESIGNING)) {
            // An element in the designing state can be hit itself but covers for its whole
            // subtree: anything with such an ancestor is passed over.
            bool designed = false;
            for (FUIElement* a = element->GetParent(); a && !designed; a = a->GetParent()) {
                designed = a->HasState(FUIElement::STATE_DESIGNING);
            }
            if (designed) continue;
        }
        // GetVisualTransform, with the parent's part from the walk's memory.
        FMatrix4 transform;
        FtMatrixMultiply(&transform, &element->LayoutTransform, &element->RenderTransform);
        if (FUIElement* parent = element->GetParent()) {
            if (parent != madeFor) {
                parentTransform = parent->GetVisualTransform();
                madeFor = parent;
            }
            FtMatrixMultiply(&transform, &transform, &parentTransform);
        }
        FVector2 p0(0.0f, 0.0f);
        FVector2 p1(element->ArrangedSize.w, element->ArrangedSize.h);
        FtVec2TransformCoord(&p0, &p0, &transform);
        FtVec2TransformCoord(&p1, &p1, &transform);
        FRect c = element->GetClipRect();
        FRect box(p0.x > c.l ? p0.x : c.l, p0.y > c.t ? p0.y : c.t, p1.x < c.r ? p1.x : c.r, p1.y < c.b ? p1.y : c.b);
        if (box.r < box.l) box.l = box.r;
        if (box.b < box.t) box.t = box.b;
        // Left and top edges belong to the box, right and bottom do not, so a point on the border
        // between two neighbours hits just one of them. A collapsed box contains no point.
        if (position.x >= box.l && position.x < box.r && position.y >= box.t && position.y < box.b) {
            // The flag is not cleared when nothing is hit, so the caller sets it to 0 beforehand.
            if (hit) *hit = 1;
            if (!element->IsKindOf(panelClass)) result = element;
        }
    }
    return result;
}

int FUIElement::Focus(FUser* user) {
    if (!Context || !Context->HasUser(user)) return 0;
    if (!(UIElementFlags & FLAG_FOCUSABLE)) return 0;
    FHold self(this);
    FUIElement* old = FUIContext::GetFocusElement(user);
    // The old focus may lose its last reference to the user record below.
    FHold holdOld(old);
    // Bits and records are settled before the first event, so handlers already find the new focus
    // in the user. An element that has the focus already goes through the same steps and receives
    // both the lost and the got events.
    if (old) old->ClearState(STATE_FOCUSED);
    user->SetFocusElement(this);
    user->SetCapturedElement(nullptr);
    State |= STATE_FOCUSED;
    FocusEventArgs args;
    args.User = user;
    args.OldFocus = old;
    args.NewFocus = this;
    if (old) {
        old->OnLostFocusPreview(&args);
        old->OnLostFocus(&args);
    }
    OnGotFocusPreview(&args);
    OnGotFocus(&args);
    return 1;
}

void FUIContext::SetFocusElement(FUser* user, FUIElement* element) {
    // An element that cannot take the focus changes nothing; the old focus is not cleared for it.
    if (element) {
        if (element->GetUIElementFlags() & FUIElement::FLAG_FOCUSABLE) element->Focus(user);
        return;
    }
    if (!HasUser(user)) return;
    FUIElement* old = GetFocusElement(user);
    // Keeps the old element alive for the two events, which come after the user's record has let
    // go of it.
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

void FUIContext::ClearHoverElement(FUser* user) {
    if (!HasUser(user)) return;
    FUIElement::MouseEventArgs args;
    args.User = user;
    args.Position = GetCursorPosition(0);
    FUIElement* hover = GetHoverElement(user);
    FHold hold(hover);
    // Here the event goes out first, while the bit and the user's record still name the element.
    if (hover) {
        hover->OnMouseLeave(&args);
        hover->ClearState(FUIElement::STATE_MOUSE_HOVER);
    }
    user->SetHoverElement(nullptr);
}

int FUIElement::CaptureMouse(FUser* user) {
    if (!Context || !Context->HasUser(user)) return 0;
    FHold self(this);
    FUIElement* previous = FUIContext::GetCapturedElement(user);
    // The old capture is wound up in the context of the element that held it, which may be another
    // one than this element's. Rehovering clears the user's capture, so the new one has to be set
    // afterwards.
    if (previous) {
        FHold hold(previous);
        previous->ClearState(STATE_MOUSE_CAPTURED);
        FUIContext* context = previous->GetContext();
        if (context && context->HasUser(user)) uicontext::RehoverAfterCapture(context, user);
    }
    user->SetCapturedElement(this);
    State |= STATE_MOUSE_CAPTURED;
    return 1;
}

void FUIElement::ReleaseMouse(FUser* user) {
    State &= ~STATE_MOUSE_CAPTURED;
    // The user's capture is dropped without asking which element holds it, so this is to be called
    // on the element that captured.
    if (Context && Context->HasUser(user)) uicontext::RehoverAfterCapture(Context, user);
}

// ---- reset ------------------------------------------------------------------

void FUIContext::Reset() {
    for (auto it = Users.Begin(); it.IsValid(); ++it) {
        FUser* user = it->Value;
        if (!user) continue;
        user->SetFocusElement(nullptr);
        user->SetHoverElement(nullptr);
        user->SetCapturedElement(nullptr);
        user->SetModalElement(nullptr);
    }
    // The elements keep their invalid bits though they are no longer queued. That matters to none
    // of them once detached, as SetContext clears the bits on the next attach.
    Lock();
    MeasureQueue.Empty(-1);
    ArrangeQueue.Empty(-1);
    Unlock();
    while (Elements.GetCount() > 0) {
        int index = -1;
        for (int i = 0; i < Elements.GetCount() && index < 0; i++) {
            if (!Elements[i]->GetParent()) index = i;
        }
        // When only elements whose parents lie outside the context remain,
        // each leaves directly, or the loop would never end.
        bool root = index >= 0;
        if (!root) index = Elements.GetCount() - 1;
        FUIElement* element = Elements[index];
        // Leaving the list can drop the last reference, and the element is still used afterwards.
        // Each round takes at least this element off the list, which is what ends the loop.
        FHold hold(element);
        if (element->GetContext() != this) {
            // Listed here but attached elsewhere: only the list's reference goes.
            Elements.Remove(index);
            element->Release();
            continue;
        }
        // The subtree is taken apart first, so its elements leave the context and their parents
        // too, instead of staying linked below a detached root.
        if (root) element->RemoveAllChildren();
        element->SetContext(nullptr);
    }
    FtSafeRelease(GlobalEventHandler);
}
