// A button that reports a drag: "DragStarted" when pointer button 0 or
// controller button 0 goes down on it, one "Drag" per pointer move that
// reaches it while Dragging is set (whichever user it comes from), and
// "DragFinished" at the release of that button or at any loss of focus. It
// is pressed and clicked like any button, so a drag ends with "Click".
//
// Stored record: the content control's.
#pragma once

#include <cstdint>

#include "engine/ui/buttonbase.h"

class FDragButton : public FButtonBase {
    FDECLARE_CLASS(FDragButton, FButtonBase)

public:
    // "Drag": the pointer move's MoveValue x and y.
    struct DragEventArgs : EventArgs {
        float X = 0.0f;
        float Y = 0.0f;
    };

    FDragButton() : FDragButton(nullptr) {}
    // Registers the three events on first use.
    explicit FDragButton(FUIContext* context);
    ~FDragButton() override;

    void Serialize(FArchive& archive) override { FButtonBase::Serialize(archive); }
    void Render(FScene* scene) override { FButtonBase::Render(scene); }
    void OnMouseButtonDown(MouseButtonEventArgs* args) override;
    void OnMouseButtonUp(MouseButtonEventArgs* args) override;
    void OnMouseMove(MouseEventArgs* args) override;
    void OnControllerButtonDown(ControllerButtonEventArgs* args) override;
    void OnControllerButtonUp(ControllerButtonEventArgs* args) override;
    // Ends the drag and raises "DragFinished", dragging or not.
    void OnLostFocus(FocusEventArgs* args) override;
    virtual void OnDrag(DragEventArgs* args);
    virtual void OnDragStarted(FUser* user);
    virtual void OnDragFinished(FUser* user);

    // No properties of its own.
    static void StaticInitClass() {}

    static int32_t EventIDDrag;
    static int32_t EventIDDragStarted;
    static int32_t EventIDDragFinished;

    HandlerList DragHandlers;
    HandlerList DragStartedHandlers;
    HandlerList DragFinishedHandlers;
    int32_t Dragging;  // one flag for all users

private:
    void StartDrag(FUser* user);
    void FinishDrag(FUser* user);
};
