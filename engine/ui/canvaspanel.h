// The panel that places each child at an explicit rectangle of its own
// coordinates; every screen lays its elements out in canvas panels. In
// design mode (the Designing state bit) it outlines every child rectangle
// with its guide brush and lets a pointer move a child or drag its edges.
//
// Stored record after the panel's: the record count (i32), each record's
// rectangle (4 x f32) and element (object reference), then the drag index
// (i32), the drag offset (2 x f32) and the dragged edges (u32).
#pragma once

#include "engine/core/array.h"
#include "engine/ui/panel.h"

class FCanvasPanel : public FPanel {
    FDECLARE_CLASS(FCanvasPanel, FPanel)

public:
    // One child's place.
    struct PanelElement {
        FRect PanelRect;
        FUIElement* Element;  // counted
    };

    // Edges being dragged.
    enum EDGE : uint32_t {
        EDGE_TOP = 0x1,
        EDGE_BOTTOM = 0x2,
        EDGE_LEFT = 0x4,
        EDGE_RIGHT = 0x8,
    };

    FCanvasPanel() : FCanvasPanel(nullptr) {}
    explicit FCanvasPanel(FUIContext* context);
    // Releases every record's element.
    ~FCanvasPanel() override;

    // Deep: the records point at the copy's cloned children.
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    // Records that do not name the children one to one in order fail the archive.
    void Serialize(FArchive& archive) override;
    // Background, then in design mode the outlines of every record.
    void Render(FScene* scene) override;
    // At the rectangle of its current arranged size.
    int AddChild(FUIElement* child) override;
    int RemoveChild(FUIElement* child) override;
    void RemoveAllChildren() override;
    // Places every child at its rectangle.
    void ArrangeCore(const FRect& rect) override;

    // Adds the child at the rectangle, as given.
    int AddPanelElement(const FRect& rect, FUIElement* element);
    // The rectangle of the element's first record; 0 when it has none.
    int SetRect(FUIElement* element, const FRect& rect);
    FRect GetRect(FUIElement* element) const;
    using FUIElement::GetRect;

    // Design-mode editing.
    void MouseButtonDown(FObject* sender, void* arguments);
    void MouseButtonUp(FObject* sender, void* arguments);
    void MouseMove(FObject* sender, void* arguments);

    FTArray<PanelElement> PanelElements;
    int32_t DragIndex;
    float DragOffset[2];
    uint32_t DragEdges;

    // The base's properties are the base class's own: none to add.
    static void StaticInitClass() {}

private:
    // The panel's top-left corner in its parent's coordinates.
    FVector2 Origin() const;
    void ReleaseRecords();
};
