/*
 * Keeps a tree of screen elements and gives each one its context, its layout marks and its events.
 * SetContext moves a whole subtree between contexts, taking each element out of the old one's
 * list, queues and user records. The Invalidate methods mark and queue elements, and the context's
 * layout pass later calls Measure and Arrange, which clear the marks. Events run from the On
 * methods through Raise to RaiseEventInternal, which climbs the parents in the order the routing
 * asks for. A parent's list and the context each count a reference to the element, while Parent
 * and Context are bare pointers back.
 */
#include "engine/ui/uielement.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/core/style.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/uicontext.h"

// Registered with the plain object constructor: only subclasses are made by class.
FIMPLEMENT_CLASS_CONSTRUCTOR(FUIElement, FMutable, FObject)

float FUIElement::ms_fSoundVolume = 1.0f;

// The ids belong to the class and not to an element: constructors pass them by reference to
// RegisterEventOnce, and Raise finds the event object through them.
int32_t FUIElement::EventIDTick = -1, FUIElement::EventIDCapturedMouse = -1, FUIElement::EventIDReleasedMouse = -1,
        FUIElement::EventIDKeyDownPreview = -1, FUIElement::EventIDKeyDown = -1, FUIElement::EventIDKeyUpPreview = -1,
        FUIElement::EventIDKeyUp = -1, FUIElement::EventIDMouseButtonDownPreview = -1,
        FUIElement::EventIDMouseButtonDown = -1, FUIElement::EventIDMouseButtonUpPreview = -1,
        FUIElement::EventIDMouseButtonUp = -1, FUIElement::EventIDMouseEnter = -1, FUIElement::EventIDMouseLeave = -1,
        FUIElement::EventIDMouseMovePreview = -1, FUIElement::EventIDMouseMove = -1, FUIElement::EventIDMouseWheel = -1,
        FUIElement::EventIDControllerButtonDownPreview = -1, FUIElement::EventIDControllerButtonDown = -1,
        FUIElement::EventIDControllerButtonUpPreview = -1, FUIElement::EventIDControllerButtonUp = -1,
        FUIElement::EventIDControllerMove = -1, FUIElement::EventIDLayoutChanged = -1,
        FUIElement::EventIDLostFocusPreview = -1, FUIElement::EventIDLostFocus = -1,
        FUIElement::EventIDGotFocusPreview = -1, FUIElement::EventIDGotFocus = -1, FUIElement::EventIDDragBegin = -1,
        FUIElement::EventIDDragEnter = -1, FUIElement::EventIDDragLeave = -1, FUIElement::EventIDDragOver = -1,
        FUIElement::EventIDDrop = -1, FUIElement::EventIDSetVisibility = -1;

namespace uielement {
// The word newly allocated objects are filled with, which stored screens
// carry for the lengths nothing reads.
const uint32_t kUnsetWord = 0xFFFFFFFFu;

// The bits are copied, not converted: the result is the NaN whose four bytes are all 0xFF, not the
// number 4294967295.
float UnsetFloat() {
    float value;
    static_assert(sizeof value == sizeof kUnsetWord);
    __builtin_memcpy(&value, &kUnsetWord, sizeof value);
    return value;
}

}  // namespace uielement

FUIElement::FUIElement(FUIContext* context)
    : Context(nullptr),
      Parent(nullptr),
      Children(FMEM_HEAP_DEFAULT),
      UIElementFlags(FLAG_FOCUSABLE),
      Tag(nullptr),
      Width(FLength::TYPE_PERCENT, 100.0f),
      Height(FLength::TYPE_PERCENT, 100.0f),
      ArrangedSize(0.0f, 0.0f),
      DesiredSize(0.0f, 0.0f),
      Rect(0.0f, 0.0f, 0.0f, 0.0f),
      Visibility(VISIBILITY_VISIBLE),
      m_StoredWord(uielement::kUnsetWord),
      Style(nullptr),
      UserData(nullptr),
      State(STATE_ENABLED) {
    // The type -1 and the filler value mark these lengths as unset, and Serialize writes them out
    // as they are.
    for (FLength& length : Lengths) {
        length.Type = static_cast<FLength::TYPE>(-1);
        length.Value = uielement::UnsetFloat();
    }
    // The id and the list are references, so the table works on the class's ids and on this
    // element's own handler lists.
    struct Event {
        int32_t& ID;
        const char* Name;
        HandlerList& List;
        ROUTING Routing;
    };
    // Events with Preview in their name tunnel from the root down to the element and the others
    // bubble up from it; LayoutChanged is the one exception, tunnelling without the name.
    const Event events[] = {
        {EventIDTick, "Tick", TickHandlers, ROUTING_BUBBLE},
        {EventIDCapturedMouse, "CapturedMouse", CapturedMouseHandlers, ROUTING_BUBBLE},
        {EventIDReleasedMouse, "ReleasedMouse", ReleasedMouseHandlers, ROUTING_BUBBLE},
        {EventIDKeyDownPreview, "KeyDownPreview", KeyDownPreviewHandlers, ROUTING_TUNNEL},
        {EventIDKeyDown, "KeyDown", KeyDownHandlers, ROUTING_BUBBLE},
        {EventIDKeyUpPreview, "KeyUpPreview", KeyUpPreviewHandlers, ROUTING_TUNNEL},
        {EventIDKeyUp, "KeyUp", KeyUpHandlers, ROUTING_BUBBLE},
        {EventIDMouseButtonDownPreview, "MouseButtonDownPreview", MouseButtonDownPreviewHandlers, ROUTING_TUNNEL},
        {EventIDMouseButtonDown, "MouseButtonDown", MouseButtonDownHandlers, ROUTING_BUBBLE},
        {EventIDMouseButtonUpPreview, "MouseButtonUpPreview", MouseButtonUpPreviewHandlers, ROUTING_TUNNEL},
        {EventIDMouseButtonUp, "MouseButtonUp", MouseButtonUpHandlers, ROUTING_BUBBLE},
        {EventIDMouseEnter, "MouseEnter", MouseEnterHandlers, ROUTING_BUBBLE},
        {EventIDMouseLeave, "MouseLeave", MouseLeaveHandlers, ROUTING_BUBBLE},
        {EventIDMouseMovePreview, "MouseMovePreview", MouseMovePreviewHandlers, ROUTING_TUNNEL},
        {EventIDMouseMove, "MouseMove", MouseMoveHandlers, ROUTING_BUBBLE},
        {EventIDMouseWheel, "MouseWheel", MouseWheelHandlers, ROUTING_BUBBLE},
        {EventIDControllerButtonDownPreview, "ControllerButtonDownPreview", ControllerButtonDownPreviewHandlers,
         ROUTING_TUNNEL},
        {EventIDControllerButtonDown, "ControllerButtonDown", ControllerButtonDownHandlers, ROUTING_BUBBLE},
        {EventIDControllerButtonUpPreview, "ControllerButtonUpPreview", ControllerButtonUpPreviewHandlers,
         ROUTING_TUNNEL},
        {EventIDControllerButtonUp, "ControllerButtonUp", ControllerButtonUpHandlers, ROUTING_BUBBLE},
        {EventIDControllerMove, "ControllerMove", ControllerMoveHandlers, ROUTING_BUBBLE},
        {EventIDLayoutChanged, "LayoutChanged", LayoutChangedHandlers, ROUTING_TUNNEL},
        {EventIDLostFocusPreview, "LostFocusPreview", LostFocusPreviewHandlers, ROUTING_TUNNEL},
        {EventIDLostFocus, "LostFocus", LostFocusHandlers, ROUTING_BUBBLE},
        {EventIDGotFocusPreview, "GotFocusPreview", GotFocusPreviewHandlers, ROUTING_TUNNEL},
        {EventIDGotFocus, "GotFocus", GotFocusHandlers, ROUTING_BUBBLE},
        {EventIDDragBegin, "DragBegin", DragBeginHandlers, ROUTING_BUBBLE},
        {EventIDDragEnter, "DragEnter", DragEnterHandlers, ROUTING_BUBBLE},
        {EventIDDragLeave, "DragLeave", DragLeaveHandlers, ROUTING_BUBBLE},
        {EventIDDragOver, "DragOver", DragOverHandlers, ROUTING_BUBBLE},
        {EventIDDrop, "Drop", DropHandlers, ROUTING_BUBBLE},
        {EventIDSetVisibility, "SetVisibility", SetVisibilityHandlers, ROUTING_BUBBLE},
    };
    FClass* objectClass = StaticGetClass();
    for (const Event& event : events) {
        event.List.SetGrow(8);
        RegisterEventOnce(event.ID, objectClass, event.Name, event.List, event.Routing);
    }
    // Comes after the members are set up, because attaching already puts the element into the
    // context's list and queues. With a null context it does nothing, and the element is queued
    // when it is attached later.
    SetContext(context);
    LayoutTransform.Identity();
    RenderTransform.Identity();
    Rect = FRect(0.0f, 0.0f, 0.0f, 0.0f);
    InvalidateMeasure();
}

FUIElement::~FUIElement() {
    FtSafeRelease(UserData);
    FtSafeRelease(Style);
    FtSafeRelease(Tag);
    // Children are dismantled before the last reference goes; any still
    // listed must not keep a parent that no longer exists, nor leak.
    while (Children.GetCount() > 0) {
        // The first entry is fetched anew in each round and leaves the list before its release, so
        // no iterator is kept across whatever the release sets off.
        auto first = Children.Begin();
        FUIElement* child = *first;
        Children.Remove(first);
        // A child that has been given to another parent in the meantime keeps that parent.
        if (child->Parent == this) child->Parent = nullptr;
        child->Release();
    }
    Children.Empty(1);
}

void FUIElement::StaticInitClass() {
    struct Bit {
        const char* Name;
        uint32_t Mask;
    };
    const Bit bits[] = {
        {"ArrangeInvalid", STATE_ARRANGE_INVALID}, {"Designing", STATE_DESIGNING},
        {"Enabled", STATE_ENABLED},                {"Focused", STATE_FOCUSED},
        {"MeasureInvalid", STATE_MEASURE_INVALID}, {"MouseCaptured", STATE_MOUSE_CAPTURED},
        {"MouseHover", STATE_MOUSE_HOVER},         {"MouseOver", STATE_MOUSE_OVER},
        {"EnabledMouseHover", STATE_ENABLED | STATE_MOUSE_HOVER},
    };
    // The properties are all views of the one State word, each through its own mask. The last mask
    // covers two bits, enabled and hover together.
    for (const Bit& bit : bits) {
        new (ms_pClass, FName(bit.Name), FName::NONE, 0)
            FBoolProperty(FPROPERTY_OFFSET(FUIElement, State), FName("State"), 2, bit.Mask);
    }
}

// ---- tree -------------------------------------------------------------------

int FUIElement::AddChild(FUIElement* child) {
    // A cycle would recurse without end in every walk of the tree.
    if (!child || child == this || child->HasChild(this)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FUIElement %s: refused to add %s as its own descendant\n",
               static_cast<wchar_t*>(GetName().GetString()),
               child ? static_cast<wchar_t*>(child->GetName().GetString()) : L"null");
        return 0;
    }
    // This reference belongs to the child list. The context takes another one in SetContext, so an
    // attached child is counted by both.
    child->AddRef();
    child->SetContext(Context);
    child->Parent = this;
    Children.Insert(child, Children.End(), 1);
    InvalidateMeasure();
    return 1;
}

int FUIElement::RemoveChild(FUIElement* child) {
    // Looks for the child by address among the direct children; one that is not listed leaves
    // everything unchanged and gives 0.
    auto it = Children.Begin();
    while (it.IsValid() && *it != child) ++it;
    if (!it.IsValid()) return 0;
    // The child leaves the context while the list still counts it, so it outlives the context's
    // release. The Release further down may be its last, and the child must not be touched after
    // it.
    child->Parent = nullptr;
    child->SetContext(nullptr);
    Children.Remove(it);
    child->Release();
    InvalidateMeasure();
    return 1;
}

void FUIElement::RemoveAllChildren() {
    // A snapshot: the virtual removals may change the list in any way.
    FTArray<FUIElement*> children(FMEM_HEAP_DEFAULT);
    for (auto it = Children.Begin(); it.IsValid(); ++it) {
        (*it)->AddRef();
        children.PushBack(*it);
    }
    // Each child's own subtree goes before the child, so the tree comes apart from the leaves up.
    // RemoveChild returns 0 for a child that a removal has already taken out, and the snapshot's
    // reference keeps even that one alive until the last loop.
    for (int i = children.GetCount() - 1; i >= 0; i--) {
        children[i]->RemoveAllChildren();
        RemoveChild(children[i]);
    }
    for (int i = 0; i < children.GetCount(); i++) children[i]->Release();
}

// An index past the end gives null; a negative one gives the first child, as the loop does not
// run.
FUIElement* FUIElement::GetChild(int index) {
    auto it = Children.Begin();
    for (int i = 0; i < index && it.IsValid(); i++) ++it;
    return it.IsValid() ? *it : nullptr;
}

// Looks at direct children only; of several with the same name the first in the list is returned.
FUIElement* FUIElement::FindChild(const FName& name) {
    for (auto it = Children.Begin(); it.IsValid(); ++it) {
        if ((*it)->GetName() == name) return *it;
    }
    return nullptr;
}

// Searches the whole subtree but does not count the element itself, so callers such as AddChild
// and the modal test in HitElement compare for equality separately.
int FUIElement::HasChild(FUIElement* element) {
    for (auto it = Children.Begin(); it.IsValid(); ++it) {
        if (*it == element || (*it)->HasChild(element)) return 1;
    }
    return 0;
}

void FUIElement::SetContext(FUIContext* context) {
    // With an unchanged context the children are not visited either, so a child in a different
    // context stays there.
    if (context == Context) return;
    FUIContext* old = Context;
    if (old) {
        old->Lock();
        FTArray<FUIElement*>& elements = old->Elements;
        for (int i = 0; i < elements.GetCount(); i++) {
            if (elements[i] == this) {
                elements.Remove(i);
                break;
            }
        }
        // The queues hold bare pointers, so each entry of this element has to go or the next
        // layout pass would follow a dangling one. Running backwards keeps a removal from shifting
        // entries not yet looked at.
        for (FTArray<FUIElement*>* queue : {&old->MeasureQueue, &old->ArrangeQueue}) {
            for (int i = queue->GetCount() - 1; i >= 0; i--) {
                if ((*queue)[i] == this) queue->Remove(i);
            }
        }
        // A user must not go on reporting focus or hover for an element that is no longer on this
        // screen.
        for (auto it = old->Users.Begin(); it.IsValid(); ++it) {
            FUser* user = it->Value;
            if (!user) continue;
            if (user->GetFocusElement() == this) user->SetFocusElement(nullptr);
            if (user->GetHoverElement() == this) user->SetHoverElement(nullptr);
        }
        old->Unlock();
    }
    Context = context;
    if (context) {
        context->Lock();
        context->Elements.PushBack(this);
        AddRef();
        // The bits speak of the old context's queues. Left set, they would make InvalidateMeasure
        // return at once and the element would not be queued here.
        State &= ~(STATE_MEASURE_INVALID | STATE_ARRANGE_INVALID);
        // This locks the context a second time on the same thread, so the context's lock has to
        // allow nesting.
        InvalidateMeasure();
        context->Unlock();
    }
    // A snapshot of the children: the list is not changed here, but a child
    // leaving its old context may drop that context's last hold on it.
    for (auto it = Children.Begin(); it.IsValid(); ++it) (*it)->SetContext(context);
    // The old context's reference goes last: it may be the element's last one.
    if (old) Release();
}

// ---- visibility and state ---------------------------------------------------

int FUIElement::IsVisible() {
    // One hidden ancestor hides the whole subtree; any visibility value other than hidden counts
    // as visible here.
    for (FUIElement* element = this; element; element = element->Parent) {
        if (element->Visibility == VISIBILITY_HIDDEN) return 0;
    }
    return 1;
}

void FUIElement::SetVisibility(int32_t visibility) {
    // The new value is stored before the event, so handlers that ask the element already see it.
    // The event is raised even when old and new are equal, and no layout is queued here.
    VisibilityEventArgs args;
    args.OldVisibility = Visibility;
    args.NewVisibility = visibility;
    Visibility = visibility;
    OnSetVisibility(&args);
}

// The children's own settings are overwritten: enabling a parent also enables a child that had
// been disabled by itself.
void FUIElement::Enable(int enable) {
    if (enable) State |= STATE_ENABLED;
    else State &= ~STATE_ENABLED;
    for (auto it = Children.Begin(); it.IsValid(); ++it) (*it)->Enable(enable);
}

void FUIElement::SetUserData(FObject* data) { FtReplaceCounted(UserData, data); }
void FUIElement::SetStyle(FStyle* style) { FtReplaceCounted(Style, style); }
void FUIElement::SetTag(FObject* tag) { FtReplaceCounted(Tag, tag); }

void FUIElement::Tick(float dt) {
    TickEventArgs args;
    args.DeltaTime = dt;
    Raise(EventIDTick, &args);
}

void FUIElement::Render(FScene*) {
    if (Style) Style->Apply(this);
}

// ---- layout -----------------------------------------------------------------

void FUIElement::InvalidateMeasure() {
    // A set bit means the element is queued already, which keeps it from being queued twice.
    // Without a context there is no queue, so the bit stays clear and SetContext does the queueing
    // on attach.
    if ((State & STATE_MEASURE_INVALID) || !Context) return;
    FUIContext* context = Context;
    context->Lock();
    InvalidateMeasureHeld(context);
    context->Unlock();
}

// Does the marking under a lock taken once for the whole walk. The caller holds the lock of the
// given context, has checked that the bit is clear, and the element belongs to that context.
void FUIElement::InvalidateMeasureHeld(FUIContext* held) {
    // The element is queued ahead of the children marked below. If its Measure measures them too,
    // their bits are clear by the time their turn comes and UpdateLayout passes over them.
    held->MeasureQueue.PushBack(this);
    State |= STATE_MEASURE_INVALID;
    for (auto it = Children.Begin(); it.IsValid(); ++it) {
        FUIElement* child = *it;
        if ((child->State & STATE_MEASURE_INVALID) || !child->Context) continue;
        // A child in the same context goes on under the lock already held. One in another context
        // takes the public way, which locks and fills its own context's queues.
        if (child->Context == held) {
            child->InvalidateMeasureHeld(held);
        } else {
            child->InvalidateMeasure();
        }
    }
    // A new measure also calls for a new arrange. When the arrange bit is set already,
    // InvalidateArrange returns at once; otherwise the held lock is used directly.
    if ((State & STATE_ARRANGE_INVALID) || Context != held) {
        InvalidateArrange();
    } else {
        InvalidateArrangeHeld(held);
    }
}

void FUIElement::InvalidateArrange() {
    if ((State & STATE_ARRANGE_INVALID) || !Context) return;
    FUIContext* context = Context;
    context->Lock();
    InvalidateArrangeHeld(context);
    context->Unlock();
}

// Follows the same rules as InvalidateMeasureHeld, with its own bit and queue: a child can need
// arranging without needing to be measured, so the two marks spread separately.
void FUIElement::InvalidateArrangeHeld(FUIContext* held) {
    held->ArrangeQueue.PushBack(this);
    State |= STATE_ARRANGE_INVALID;
    for (auto it = Children.Begin(); it.IsValid(); ++it) {
        FUIElement* child = *it;
        if ((child->State & STATE_ARRANGE_INVALID) || !child->Context) continue;
        if (child->Context == held) {
            child->InvalidateArrangeHeld(held);
        } else {
            child->InvalidateArrange();
        }
    }
}

// Clears the bit but leaves the queue entry, because UpdateLayout skips entries whose bit is
// clear. This is what lets a parent measure its children ahead of their turn.
FSize FUIElement::Measure(const FSize& available) {
    DesiredSize = MeasureCore(available);
    State &= ~STATE_MEASURE_INVALID;
    return DesiredSize;
}

void FUIElement::Arrange(const FRect& rect) {
    // The size is stored before ArrangeCore, so an override can already place children by it. A
    // rectangle of (10, 20, 110, 70) gives 100 x 50; its position is left for ArrangeCore to use.
    ArrangedSize = FSize(rect.r - rect.l, rect.b - rect.t);
    ArrangeCore(rect);
    State &= ~STATE_ARRANGE_INVALID;
}

FSize FUIElement::MeasureCore(const FSize&) { return FSize(Width.Value, Height.Value); }

// The product starts with the element's layout transform, then its render transform, then the same
// pair for each ancestor up to the root. HitElement builds the same product itself to reuse the
// parent's part, so a change of the order has to be made in both places.
FMatrix4 FUIElement::GetVisualTransform() {
    FMatrix4 transform;
    FtMatrixMultiply(&transform, &LayoutTransform, &RenderTransform);
    if (Parent) {
        FMatrix4 parent = Parent->GetVisualTransform();
        FtMatrixMultiply(&transform, &transform, &parent);
    }
    return transform;
}

FRect FUIElement::GetRect() {
    FMatrix4 transform = GetVisualTransform();
    // Two opposite corners are transformed and then sorted, so a mirrored element still gives an
    // ordered rectangle: with a width of 100 and a scale of -1 in x, the corners 0 and -100 become
    // l = -100 and r = 0.
    FVector2 corners[2] = {FVector2(0.0f, 0.0f), FVector2(ArrangedSize.w, ArrangedSize.h)};
    FtVec2TransformCoord(&corners[0], &corners[0], &transform);
    FtVec2TransformCoord(&corners[1], &corners[1], &transform);
    return FRect(corners[0].x < corners[1].x ? corners[0].x : corners[1].x,
                 corners[0].y < corners[1].y ? corners[0].y : corners[1].y,
                 corners[0].x < corners[1].x ? corners[1].x : corners[0].x,
                 corners[0].y < corners[1].y ? corners[1].y : corners[0].y);
}

FRect FUIElement::GetClipRect() {
    // Without a context there is no space to clip to: the element's own
    // rectangle stands in for it.
    FRect r = Context ? FRect(0.0f, 0.0f, float(Context->Width), float(Context->Height)) : GetRect();
    // The parent's clip may be cut by its own parent in turn, so the result narrows with each
    // ancestor that is flagged. The walk ends at the first element without the flag.
    if (Parent && (UIElementFlags & FLAG_CLIP_TO_PARENT)) {
        FRect p = Parent->GetClipRect();
        r = FRect(p.l > r.l ? p.l : r.l, p.t > r.t ? p.t : r.t, p.r < r.r ? p.r : r.r, p.b < r.b ? p.b : r.b);
        // A parent clip from 1300 to 1400 in a context 1280 wide gives l = 1300 and r = 1280; l is
        // pulled back to 1280, so the width is 0 and not -20.
        if (r.l > r.r) r.l = r.r;
        if (r.t > r.b) r.t = r.b;
    }
    return r;
}

// ---- events -----------------------------------------------------------------

void FUIElement::InvokeLevel(FObject* receiver, FObject* sender, FEvent* event, EventArgs* args) {
    // Handled is raised before the call, so a handler can lower it again and let the event travel
    // on although HandleEvent reports success. When HandleEvent gives 0, the level counts as not
    // handled.
    args->Handled = 1;
    if (!receiver->HandleEvent(event, sender, args)) args->Handled = 0;
}

void FUIElement::RaiseEventInternal(FEvent* event, EventArgs* args) {
    // This check also ends a bubbling route: once a level has handled the event, the call on its
    // parent returns here.
    if (!event || !args || args->Handled) return;
    // Handlers may detach or release this element or its parent: both stay
    // alive until the route is done.
    FHold self(this);
    switch (event->GetRouting()) {
        case ROUTING_DIRECT:
            InvokeLevel(this, this, event, args);
            break;
        case ROUTING_BUBBLE:
            // For a button in a panel in a root, the order is button, panel, root, then the
            // context's global handler. The sender is the element of the current level, or the
            // root for the global handler, while Source in the arguments stays the button.
            InvokeLevel(this, this, event, args);
            if (Parent) {
                // Read after this level's handlers have run, so an element they moved goes on to
                // its new parent. The local copy and its hold keep that parent alive during the
                // climb.
                FUIElement* parent = Parent;
                FHold hold(parent);
                parent->RaiseEventInternal(event, args);
            } else if (Context && Context->GlobalEventHandler && !args->Handled) {
                FObject* handler = Context->GlobalEventHandler;
                FHold hold(handler);
                InvokeLevel(handler, this, event, args);
            }
            break;
        case ROUTING_TUNNEL:
            // The parent's whole chain runs before this level: the global handler comes first,
            // then the root, and the element that raised the event last.
            if (Parent) {
                FUIElement* parent = Parent;
                FHold hold(parent);
                parent->RaiseEventInternal(event, args);
            } else if (Context && Context->GlobalEventHandler) {
                FObject* handler = Context->GlobalEventHandler;
                FHold hold(handler);
                InvokeLevel(handler, this, event, args);
            }
            InvokeLevel(this, this, event, args);
            break;
    }
}

void FUIElement::RaiseEvent(int32_t id, EventArgs* args) { Raise(id, args); }

void FUIElement::Raise(int32_t id, EventArgs* args) {
    if (!args) return;
    // Source and Handled are set anew for each event, so one argument object can serve several in
    // a row. Focus does this with its four events, and a handled preview does not hold back the
    // event after it.
    args->Source = this;
    args->Handled = 0;
    FObject* object = StaticGetObject(id);
    // An id that leads to no event object raises nothing; the arguments then come back with
    // Handled at 0.
    if (!object || !object->IsKindOf(FEvent::StaticGetClass())) return;
    RaiseEventInternal(static_cast<FEvent*>(object), args);
}

// The On methods down to OnSetVisibility differ just in the id they pass to Raise, so routing and
// handling are the same for all of them.
void FUIElement::OnKeyDownPreview(KeyEventArgs* args) { Raise(EventIDKeyDownPreview, args); }
void FUIElement::OnKeyDown(KeyEventArgs* args) { Raise(EventIDKeyDown, args); }
void FUIElement::OnKeyUpPreview(KeyEventArgs* args) { Raise(EventIDKeyUpPreview, args); }
void FUIElement::OnKeyUp(KeyEventArgs* args) { Raise(EventIDKeyUp, args); }
void FUIElement::OnMouseButtonDownPreview(MouseButtonEventArgs* args) { Raise(EventIDMouseButtonDownPreview, args); }
void FUIElement::OnMouseButtonDown(MouseButtonEventArgs* args) { Raise(EventIDMouseButtonDown, args); }
void FUIElement::OnMouseButtonUpPreview(MouseButtonEventArgs* args) { Raise(EventIDMouseButtonUpPreview, args); }
void FUIElement::OnMouseButtonUp(MouseButtonEventArgs* args) { Raise(EventIDMouseButtonUp, args); }
void FUIElement::OnMouseEnter(MouseEventArgs* args) { Raise(EventIDMouseEnter, args); }
void FUIElement::OnMouseLeave(MouseEventArgs* args) { Raise(EventIDMouseLeave, args); }
void FUIElement::OnMouseMovePreview(MouseEventArgs* args) { Raise(EventIDMouseMovePreview, args); }
void FUIElement::OnMouseMove(MouseEventArgs* args) { Raise(EventIDMouseMove, args); }
void FUIElement::OnControllerButtonDownPreview(ControllerButtonEventArgs* args) {
    Raise(EventIDControllerButtonDownPreview, args);
}
void FUIElement::OnControllerButtonDown(ControllerButtonEventArgs* args) { Raise(EventIDControllerButtonDown, args); }
void FUIElement::OnControllerButtonUpPreview(ControllerButtonEventArgs* args) {
    Raise(EventIDControllerButtonUpPreview, args);
}
void FUIElement::OnControllerButtonUp(ControllerButtonEventArgs* args) { Raise(EventIDControllerButtonUp, args); }
void FUIElement::OnControllerMove(ControllerMoveEventArgs* args) { Raise(EventIDControllerMove, args); }
void FUIElement::OnLostFocusPreview(FocusEventArgs* args) { Raise(EventIDLostFocusPreview, args); }
void FUIElement::OnLostFocus(FocusEventArgs* args) { Raise(EventIDLostFocus, args); }
void FUIElement::OnGotFocusPreview(FocusEventArgs* args) { Raise(EventIDGotFocusPreview, args); }
void FUIElement::OnGotFocus(FocusEventArgs* args) { Raise(EventIDGotFocus, args); }
void FUIElement::OnDragBegin(DragEventArgs* args) { Raise(EventIDDragBegin, args); }
void FUIElement::OnDragEnter(DragEventArgs* args) { Raise(EventIDDragEnter, args); }
void FUIElement::OnDragLeave(DragEventArgs* args) { Raise(EventIDDragLeave, args); }
void FUIElement::OnDragOver(DragEventArgs* args) { Raise(EventIDDragOver, args); }
void FUIElement::OnDrop(DragEventArgs* args) { Raise(EventIDDrop, args); }
void FUIElement::OnSetVisibility(VisibilityEventArgs* args) { Raise(EventIDSetVisibility, args); }

// ---- copies and records -----------------------------------------------------

FObject* FUIElement::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) {
    // A record that stores children adds them to the copy as it is read,
    // which makes the copy their parent and takes them out of their context:
    // the source's children are put back where they were afterwards.
    struct Placement {
        FUIElement* Child;
        FUIContext* Context;
    };
    // The context is kept along with each child because taking it over into the copy changes both
    // its parent and its context. The extra reference carries the child through that.
    FTArray<Placement> placements(FMEM_HEAP_DEFAULT);
    for (auto it = Children.Begin(); it.IsValid(); ++it) {
        (*it)->AddRef();
        placements.PushBack(Placement{*it, (*it)->Context});
    }
    FObject* object = FMutable::Clone(name, storage, outer, flags, deep);
    for (int i = 0; i < placements.GetCount(); i++) {
        FUIElement* child = placements[i].Child;
        child->Parent = this;
        // The parent is simply set back, but the context goes through SetContext, which puts the
        // child into the context's list again and queues it for layout.
        if (child->Context != placements[i].Context) child->SetContext(placements[i].Context);
        child->Release();
    }
    // A shallow copy ends here: children that its record brought along are shared with the source,
    // and their Parent names the source again.
    if (!object || !deep || !object->IsKindOf(StaticGetClass())) return object;
    FUIElement* copy = static_cast<FUIElement*>(object);
    for (auto it = copy->Children.Begin(); it.IsValid(); ++it) {
        // Each shared child is replaced in its own list slot, so the copy keeps the order of the
        // children. The same flags and depth are handed down, which copies the whole subtree.
        FUIElement* source = *it;
        // Named like the child it copies from the start, so no rename is needed.
        FObject* cloned = source->Clone(source->GetName(), storage, copy, flags, deep);
        if (!cloned || !cloned->IsKindOf(StaticGetClass())) {
            // The copy keeps sharing this child rather than holding nothing.
            FtLogf(FTextDevice::FORMAT_ERROR, L"FUIElement %s: the child %s could not be copied\n",
                   static_cast<wchar_t*>(GetName().GetString()), static_cast<wchar_t*>(source->GetName().GetString()));
            if (cloned) cloned->Release();
            continue;
        }
        FUIElement* child = static_cast<FUIElement*>(cloned);
        child->Parent = copy;
        *it = child;  // the clone's own reference moves into the list
        // Gives back the reference the copy's list had on the shared child; the source element's
        // list still has its own.
        source->Release();
    }
    return copy;
}

// Both branches go through the fields in the same order: flags, tag, six lengths, rectangle,
// visibility, stored word, sixteen matrix values, style and state. A field added to one must be
// added at the same place in the other, or all later values shift. This method stores neither the
// children nor the render transform.
void FUIElement::Serialize(FArchive& archive) {
    FMutable::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        // Read into locals first: a damaged record changes nothing.
        uint32_t flags = 0, storedWord = 0, state = 0;
        int32_t visibility = 0;
        int32_t kinds[6] = {};
        float values[6] = {};
        float rect[4] = {};
        FMatrix4 layout;
        archive >> flags;
        FObject* tag = archive.ReadObject();
        // Width, height, then the extra lengths 0, 2, 1, 3.
        for (int i = 0; i < 6; i++) archive >> kinds[i] >> values[i];
        for (float& edge : rect) archive >> edge;
        archive >> visibility >> storedWord;
        for (int i = 0; i < 16; i++) archive >> (&layout.m[0][0])[i];
        FObject* style = archive.ReadObject();
        archive >> state;
        // A record without a style is accepted; an object of another class fails the archive,
        // since the pointer is cast to FStyle further down.
        if (!archive.IsFailed() && style && !style->IsKindOf(FStyle::StaticGetClass())) {
            wchar_t reason[256];
            FtStrPrintFW(reason, 256, L"the Style of the UI element %s is not a style",
                         static_cast<wchar_t*>(GetName().GetString()));
            archive.Fail(reason);
        }
        // Nothing of the element has been changed yet. The two objects read are references owned
        // by this call and would leak if they were not released here.
        if (archive.IsFailed()) {
            if (tag) tag->Release();
            if (style) style->Release();
            return;
        }
        UIElementFlags = flags;
        // The new tag is in place before the old one is released, so whatever that release sets
        // off does not find a dead pointer in Tag. The style is exchanged in the same way.
        FObject* oldTag = Tag;
        Tag = tag;
        if (oldTag) oldTag->Release();
        Width = FLength(static_cast<FLength::TYPE>(kinds[0]), values[0]);
        Height = FLength(static_cast<FLength::TYPE>(kinds[1]), values[1]);
        // The record's order differs from the array's: the pair read at position 3 is the second
        // extra length and goes to Lengths[2], the one at position 4 to Lengths[1].
        const int order[4] = {0, 2, 1, 3};
        for (int i = 0; i < 4; i++) Lengths[order[i]] = FLength(static_cast<FLength::TYPE>(kinds[2 + i]), values[2 + i]);
        Rect = FRect(rect[0], rect[1], rect[2], rect[3]);
        Visibility = visibility;
        m_StoredWord = storedWord;
        LayoutTransform = layout;
        FStyle* oldStyle = Style;
        Style = static_cast<FStyle*>(style);
        if (oldStyle) oldStyle->Release();
        State = state;
    } else if (archive.IsStoring()) {
        archive << UIElementFlags;
        archive << static_cast<const FObject*>(Tag);
        archive << static_cast<int32_t>(Width.Type) << Width.Value;
        archive << static_cast<int32_t>(Height.Type) << Height.Value;
        // The same order 0, 2, 1, 3 as on loading; written in plain index order, the two middle
        // lengths would come back swapped.
        for (int index : {0, 2, 1, 3}) archive << static_cast<int32_t>(Lengths[index].Type) << Lengths[index].Value;
        archive << Rect.l << Rect.t << Rect.r << Rect.b;
        archive << Visibility << m_StoredWord;
        for (int i = 0; i < 16; i++) archive << (&LayoutTransform.m[0][0])[i];
        archive << static_cast<const FObject*>(Style);
        archive << State;
    }
}
