// The base of every UI element: a node of a screen's tree with its children,
// its state word, its behaviour flags, its layout (measure, then arrange) and
// the routed events through which input, focus and ticks reach it. Elements
// live in one UI context; the context draws them one by one from its flat
// list, so an element draws only itself.
//
// Stored record after the mutable's: flags, tag, width and height (kind,
// value), the four extra lengths in the order 0, 2, 1, 3, the rectangle,
// the visibility, one word kept as read, the layout transform (16 floats
// row by row), the style and the state word. Children are stored by panels.
#pragma once

#include <cstdint>

#include "engine/core/list.h"
#include "engine/core/mutable.h"
#include "engine/math/matrix4.h"
#include "engine/math/rect.h"
#include "engine/math/size.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

class FArchive;
class FEvent;
class FScene;
class FStyle;
class FUIContext;
class FUser;

// A length with a unit kind; the layout reads only the value.
class FLength {
public:
    enum TYPE : int32_t {
        TYPE_UNITS = 1,    // context units (what stored screens carry)
        TYPE_PERCENT = 2,  // a share of the room given (new elements: 100)
    };

    // Leaves both unset.
    FLength() = default;
    FLength(TYPE type, float value) : Type(type), Value(value) {}

    TYPE Type;
    float Value;
};

class FUIElement : public FMutable {
    FDECLARE_CLASS(FUIElement, FMutable)

public:
    // The state word; each bit is also a reflected boolean of the class.
    enum STATE : uint32_t {
        STATE_ARRANGE_INVALID = 0x1,
        STATE_DESIGNING = 0x2,  // none of the element's descendants can be hit
        STATE_ENABLED = 0x4,
        STATE_FOCUSED = 0x8,
        STATE_MEASURE_INVALID = 0x10,
        STATE_MOUSE_CAPTURED = 0x40,
        STATE_MOUSE_HOVER = 0x80,
        STATE_MOUSE_OVER = 0x100,  // reflected only
    };

    // Behaviour flags (UIElementFlags).
    enum FLAGS : uint32_t {
        FLAG_CLIP_TO_PARENT = 0x1,   // clip to the parent's clip rectangle
        FLAG_FOCUSABLE = 0x2,        // may take a user's focus
        FLAG_IGNORE_HIT_TEST = 0x4,  // hit tests pass over it
        FLAG_WANTS_TICK = 0x8,       // the context calls Tick each frame
    };

    enum VISIBILITY : int32_t {
        VISIBILITY_VISIBLE = 0,
        VISIBILITY_HIDDEN = 1,
    };

    // For the range controls and the stack panel.
    enum ORIENTATION : int32_t {
        ORIENTATION_HORIZONTAL = 1,
        ORIENTATION_VERTICAL = 2,
    };

    // Modifier bits of the event records.
    enum MODIFIER : uint32_t {
        MODIFIER_SHIFT = 0x1,
        MODIFIER_CONTROL = 0x2,
        MODIFIER_ALT = 0x4,
    };

    // Argument records of the routed events; whoever raises an event fills
    // its record, fields it does not name stay zero.
    struct EventArgs {
        FUIElement* Source = nullptr;  // the element the event was raised on
        int32_t Handled = 0;
        uint32_t Modifiers = 0;
        FUser* User = nullptr;
    };
    struct TickEventArgs : EventArgs {
        float DeltaTime = 0.0f;
    };
    struct KeyEventArgs : EventArgs {
        int32_t Key = 0;
        int32_t Value = 0;
    };
    struct MouseEventArgs : EventArgs {
        FVector2 Position = FVector2(0.0f, 0.0f);
        // For a move: the new coordinate (x, y) or the value (z) on the axis
        // that moved, the other components zero.
        FVector3 MoveValue = FVector3(0.0f, 0.0f, 0.0f);
    };
    struct MouseButtonEventArgs : MouseEventArgs {
        int32_t Button = 0;
        int32_t ClickCount = 0;
    };
    struct ControllerButtonEventArgs : EventArgs {
        int32_t Device = 0;
        int32_t Button = 0;
        int32_t Value = 0;
    };
    struct ControllerMoveEventArgs : EventArgs {
        int32_t Device = 0;
        int32_t Axis = 0;
    };
    struct FocusEventArgs : EventArgs {
        FUIElement* OldFocus = nullptr;
        FUIElement* NewFocus = nullptr;
    };
    struct DragEventArgs : EventArgs {
        FVector2 Position = FVector2(0.0f, 0.0f);
        int32_t Accepted = 0;
        uint32_t Data = 0;
    };
    struct VisibilityEventArgs : EventArgs {
        int32_t OldVisibility = 0;
        int32_t NewVisibility = 0;
    };

    // A detached element for the registry's subclasses.
    FUIElement() : FUIElement(nullptr) {}
    // Registers the class's events on first use, attaches the element to the
    // context (null: detached) and queues it for layout.
    explicit FUIElement(FUIContext* context);
    // Releases the user data, style and tag. Children still listed lose
    // their parent and the list's reference.
    ~FUIElement() override;

    // Deep: each child of the copy is replaced by a deep copy of itself,
    // named like the child it copies, with the copy as parent.
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    // A Style that is not a style fails the archive and leaves the element as it was.
    void Serialize(FArchive& archive) override;

    // Tree.
    virtual FTList<FUIElement*>::Iterator BeginChildren() { return Children.Begin(); }
    virtual FRect GetClipRect();
    // Raises "Tick".
    virtual void Tick(float dt);
    // Applies the style; subclasses draw themselves.
    virtual void Render(FScene* scene);
    // Appends the child (counted), in this element's context. 0, logged, for
    // null, the element itself or one of its ancestors.
    virtual int AddChild(FUIElement* child);
    // The first occurrence: detached and released; 0 when it is no child.
    virtual int RemoveChild(FUIElement* child);
    // Dismantles the subtree bottom-up, last child first.
    virtual void RemoveAllChildren();
    virtual FSize MeasureCore(const FSize& available);
    virtual void ArrangeCore(const FRect& rect) { (void)rect; }

    // Routed event methods: each sets Source and clears Handled, then raises.
    virtual void OnKeyDownPreview(KeyEventArgs* args);
    virtual void OnKeyDown(KeyEventArgs* args);
    virtual void OnKeyUpPreview(KeyEventArgs* args);
    virtual void OnKeyUp(KeyEventArgs* args);
    virtual void OnMouseButtonDownPreview(MouseButtonEventArgs* args);
    virtual void OnMouseButtonDown(MouseButtonEventArgs* args);
    virtual void OnMouseButtonUpPreview(MouseButtonEventArgs* args);
    virtual void OnMouseButtonUp(MouseButtonEventArgs* args);
    virtual void OnMouseEnter(MouseEventArgs* args);
    virtual void OnMouseLeave(MouseEventArgs* args);
    virtual void OnMouseMovePreview(MouseEventArgs* args);
    virtual void OnMouseMove(MouseEventArgs* args);
    virtual void OnControllerButtonDownPreview(ControllerButtonEventArgs* args);
    virtual void OnControllerButtonDown(ControllerButtonEventArgs* args);
    virtual void OnControllerButtonUpPreview(ControllerButtonEventArgs* args);
    virtual void OnControllerButtonUp(ControllerButtonEventArgs* args);
    virtual void OnControllerMove(ControllerMoveEventArgs* args);
    virtual void OnLostFocusPreview(FocusEventArgs* args);
    virtual void OnLostFocus(FocusEventArgs* args);
    virtual void OnGotFocusPreview(FocusEventArgs* args);
    virtual void OnGotFocus(FocusEventArgs* args);
    virtual void OnDragBegin(DragEventArgs* args);
    virtual void OnDragEnter(DragEventArgs* args);
    virtual void OnDragLeave(DragEventArgs* args);
    virtual void OnDragOver(DragEventArgs* args);
    virtual void OnDrop(DragEventArgs* args);
    virtual void OnSetVisibility(VisibilityEventArgs* args);

    // The child at index (0 or less: the first); null past the end.
    FUIElement* GetChild(int index);
    int GetChildCount() const { return Children.GetCount(); }
    // The first direct child of that name, or null.
    FUIElement* FindChild(const FName& name);
    // 1 when element lies anywhere below this element.
    int HasChild(FUIElement* element);
    FUIElement* GetParent() const { return Parent; }
    void SetParent(FUIElement* parent) { Parent = parent; }

    // Moves the element and its subtree to another context (null: detached).
    void SetContext(FUIContext* context);
    FUIContext* GetContext() const { return Context; }

    // 0 when it or an ancestor is hidden.
    int IsVisible();
    // Stores the visibility and raises "SetVisibility" with the old and new values.
    void SetVisibility(int32_t visibility);
    // Sets or clears "Enabled" on the element and every descendant.
    void Enable(int enable);
    void RaiseUIElementFlags(uint32_t flags) { UIElementFlags |= flags; }
    void ClearUIElementFlags(uint32_t flags) { UIElementFlags &= ~flags; }
    uint32_t GetUIElementFlags() const { return UIElementFlags; }
    bool HasState(uint32_t bits) const { return (State & bits) == bits; }
    void RaiseState(uint32_t bits) { State |= bits; }
    void ClearState(uint32_t bits) { State &= ~bits; }

    void SetUserData(FObject* data);
    void SetStyle(FStyle* style);
    void SetTag(FObject* tag);

    // Focus and capture through the context's users (see uicontext.cpp).
    int Focus(FUser* user);
    int CaptureMouse(FUser* user);
    void ReleaseMouse(FUser* user);

    // Layout.
    void InvalidateMeasure();
    void InvalidateArrange();
    FSize Measure(const FSize& available);
    void Arrange(const FRect& rect);
    // From the element's own space to context coordinates.
    FMatrix4 GetVisualTransform();
    // The box around the transformed corners (0, 0) and the arranged size.
    FRect GetRect();

    // Raising: Source := this, Handled := 0, then the routing.
    void RaiseEvent(int32_t id, EventArgs* args);
    void RaiseEventInternal(FEvent* event, EventArgs* args);

    // Event ids (-1 until the first element registers them).
    static int32_t EventIDTick, EventIDCapturedMouse, EventIDReleasedMouse, EventIDKeyDownPreview, EventIDKeyDown,
        EventIDKeyUpPreview, EventIDKeyUp, EventIDMouseButtonDownPreview, EventIDMouseButtonDown,
        EventIDMouseButtonUpPreview, EventIDMouseButtonUp, EventIDMouseEnter, EventIDMouseLeave,
        EventIDMouseMovePreview, EventIDMouseMove, EventIDMouseWheel, EventIDControllerButtonDownPreview,
        EventIDControllerButtonDown, EventIDControllerButtonUpPreview, EventIDControllerButtonUp,
        EventIDControllerMove, EventIDLayoutChanged, EventIDLostFocusPreview, EventIDLostFocus,
        EventIDGotFocusPreview, EventIDGotFocus, EventIDDragBegin, EventIDDragEnter, EventIDDragLeave,
        EventIDDragOver, EventIDDrop, EventIDSetVisibility;

    // The volume of UI sounds, set by the application.
    static float ms_fSoundVolume;

    // Registers the nine state properties.
    static void StaticInitClass();

    // Fields, in the record's terms.
    FUIContext* Context;  // not counted
    FUIElement* Parent;   // not counted
    HandlerList TickHandlers, CapturedMouseHandlers, ReleasedMouseHandlers, KeyDownPreviewHandlers, KeyDownHandlers,
        KeyUpPreviewHandlers, KeyUpHandlers, MouseButtonDownPreviewHandlers, MouseButtonDownHandlers,
        MouseButtonUpPreviewHandlers, MouseButtonUpHandlers, MouseEnterHandlers, MouseLeaveHandlers,
        MouseMovePreviewHandlers, MouseMoveHandlers, MouseWheelHandlers, ControllerButtonDownPreviewHandlers,
        ControllerButtonDownHandlers, ControllerButtonUpPreviewHandlers, ControllerButtonUpHandlers,
        ControllerMoveHandlers, LayoutChangedHandlers, LostFocusPreviewHandlers, LostFocusHandlers,
        GotFocusPreviewHandlers, GotFocusHandlers, DragBeginHandlers, DragEnterHandlers, DragLeaveHandlers,
        DragOverHandlers, DropHandlers, SetVisibilityHandlers;
    FTList<FUIElement*> Children;  // each counted
    uint32_t UIElementFlags;
    FObject* Tag;  // counted
    FLength Width;
    FLength Height;
    FLength Lengths[4];  // stored and loaded only
    FSize ArrangedSize;
    FSize DesiredSize;
    FRect Rect;  // stored and loaded only
    int32_t Visibility;
    uint32_t m_StoredWord;  // the record's word without meaning, kept as read
    FMatrix4 LayoutTransform;
    FStyle* Style;  // counted
    FMatrix4 RenderTransform;
    FObject* UserData;  // counted
    uint32_t State;

private:
    // Invokes one level: Handled := 1, then the receiver's handlers (sender
    // given); a receiver of another class only clears Handled.
    static void InvokeLevel(FObject* receiver, FObject* sender, FEvent* event, EventArgs* args);
    // Sets Source, clears Handled and raises the event of id.
    void Raise(int32_t id, EventArgs* args);
    // The invalidations' work with the context held already (locked once
    // for a whole subtree; a child of another context takes its own).
    void InvalidateMeasureHeld(FUIContext* held);
    void InvalidateArrangeHeld(FUIContext* held);
};
