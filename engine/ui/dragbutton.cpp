/*
 * Turns presses, moves and releases into three bubbling events on top of the ordinary button
 * behaviour. A press of button 0 goes through StartDrag, which captures the pointer and sets the
 * Dragging flag that OnMouseMove tests; a release or a lost focus goes through FinishDrag, which
 * undoes both. Mouse and controller share these two helpers, and each input handler passes its
 * event on to the base button last.
 */
#include "engine/ui/dragbutton.h"

#include "engine/core/class.h"
#include "engine/core/refcount.h"

FIMPLEMENT_CLASS(FDragButton, FButtonBase)

int32_t FDragButton::EventIDDrag = -1;
int32_t FDragButton::EventIDDragStarted = -1;
int32_t FDragButton::EventIDDragFinished = -1;

FDragButton::FDragButton(FUIContext* context) : FButtonBase(context), Dragging(0) {
    DragHandlers.SetGrow(8);
    DragStartedHandlers.SetGrow(8);
    DragFinishedHandlers.SetGrow(8);
    FClass* objectClass = StaticGetClass();
    // The ids are static and shared by all drag buttons, while the handler lists belong to this
    // object.
    RegisterEventOnce(EventIDDrag, objectClass, "Drag", DragHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(EventIDDragStarted, objectClass, "DragStarted", DragStartedHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(EventIDDragFinished, objectClass, "DragFinished", DragFinishedHandlers, ROUTING_BUBBLE);
}

FDragButton::~FDragButton() {
    DragHandlers.Empty(0);
    DragStartedHandlers.Empty(0);
    DragFinishedHandlers.Empty(0);
}

void FDragButton::StartDrag(FUser* user) {
    CaptureMouse(user);
    // Set before the event is raised, so a DragStarted handler already finds the flag set.
    Dragging = 1;
    OnDragStarted(user);
}

void FDragButton::FinishDrag(FUser* user) {
    ReleaseMouse(user);
    Dragging = 0;
    OnDragFinished(user);
}

void FDragButton::OnMouseButtonDown(MouseButtonEventArgs* args) {
    // Event handlers run below may release this button; the hold keeps it alive until the base
    // call is done.
    FHold self(this);
    if (args->Button == 0) StartDrag(args->User);
    FButtonBase::OnMouseButtonDown(args);
}

void FDragButton::OnMouseButtonUp(MouseButtonEventArgs* args) {
    FHold self(this);
    // DragFinished is raised before the base button handles the release.
    if (args->Button == 0) FinishDrag(args->User);
    FButtonBase::OnMouseButtonUp(args);
}

void FDragButton::OnMouseMove(MouseEventArgs* args) {
    FHold self(this);
    if (Dragging) {
        DragEventArgs drag;
        drag.User = args->User;
        drag.X = args->MoveValue.x;
        drag.Y = args->MoveValue.y;
        OnDrag(&drag);
    }
    FButtonBase::OnMouseMove(args);
}

void FDragButton::OnControllerButtonDown(ControllerButtonEventArgs* args) {
    FHold self(this);
    if (args->Button == 0) StartDrag(args->User);
    FButtonBase::OnControllerButtonDown(args);
}

void FDragButton::OnControllerButtonUp(ControllerButtonEventArgs* args) {
    FHold self(this);
    if (args->Button == 0) FinishDrag(args->User);
    FButtonBase::OnControllerButtonUp(args);
}

void FDragButton::OnLostFocus(FocusEventArgs* args) {
    FHold self(this);
    FinishDrag(args->User);
    FButtonBase::OnLostFocus(args);
}

void FDragButton::OnDrag(DragEventArgs* args) { RaiseEvent(EventIDDrag, args); }

void FDragButton::OnDragStarted(FUser* user) {
    EventArgs args;
    args.User = user;
    RaiseEvent(EventIDDragStarted, &args);
}

void FDragButton::OnDragFinished(FUser* user) {
    EventArgs args;
    args.User = user;
    RaiseEvent(EventIDDragFinished, &args);
}
