/*
 * Places children at fixed rectangles and, in design mode, lets the pointer move and resize them.
 * Each record pairs a rectangle with an element and holds its own reference, besides the one in
 * the child list, so adding, removing, cloning and loading must keep both lists in step and in the
 * same order. A drag starts in MouseButtonDown, changes the record's rectangle in MouseMove and
 * ends in MouseButtonUp; ArrangeCore later carries the rectangle over to the element.
 */
#include "engine/ui/canvaspanel.h"

#include <vector>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/ui/brush.h"

FIMPLEMENT_CLASS(FCanvasPanel, FPanel)

namespace canvaspanel {
// Half the width of the band around a child's edge that grabs the edge.
const float kBand = 3.0f;
// The narrowest and lowest a dragged rectangle becomes.
const float kMinimumSize = 2.0f;

// The lower bound first, then the upper one.
float Clamp(float value, float low, float high) {
    // When low is above high, high wins: Clamp(5, 0, -20) gives -20.
    if (value < low) value = low;
    if (value > high) value = high;
    return value;
}

// This only marks the archive as failed; the loading code goes on until its next IsFailed test and
// cleans up there.
void Refuse(FArchive& archive, FObject* panel, const wchar_t* what) {
    wchar_t reason[256];
    FtStrPrintFW(reason, 256, L"the canvas panel %s: %s", static_cast<wchar_t*>(panel->GetName().GetString()), what);
    archive.Fail(reason);
}
}  // namespace canvaspanel

// The panel handles its own mouse events. An index of -1 means that no drag is under way.
FCanvasPanel::FCanvasPanel(FUIContext* context) : FPanel(context), PanelElements(FMEM_HEAP_DEFAULT), DragIndex(-1) {
    PanelElements.SetGrow(8);
    AddEventHandler(EventIDMouseButtonDown, this, static_cast<HANDLER>(&FCanvasPanel::MouseButtonDown));
    AddEventHandler(EventIDMouseButtonUp, this, static_cast<HANDLER>(&FCanvasPanel::MouseButtonUp));
    AddEventHandler(EventIDMouseMove, this, static_cast<HANDLER>(&FCanvasPanel::MouseMove));
}

FCanvasPanel::~FCanvasPanel() { ReleaseRecords(); }

void FCanvasPanel::ReleaseRecords() {
    for (int i = 0; i < PanelElements.GetCount(); i++) {
        if (PanelElements[i].Element) PanelElements[i].Element->Release();
    }
    PanelElements.Empty(-1);
}

int FCanvasPanel::AddPanelElement(const FRect& rect, FUIElement* element) {
    // The base method is named explicitly, since this class's AddChild calls back into this
    // method. The record is made only after the child list has accepted the element.
    if (!FUIElement::AddChild(element)) return 0;
    element->AddRef();
    PanelElements.PushBack(PanelElement{rect, element});
    return 1;
}

int FCanvasPanel::AddChild(FUIElement* child) {
    // A null child goes straight to the base for its answer, because its size cannot be read
    // below.
    if (!child) return FUIElement::AddChild(child);
    FSize size = child->ArrangedSize;
    return AddPanelElement(FRect(0.0f, 0.0f, size.w, size.h), child);
}

int FCanvasPanel::SetRect(FUIElement* element, const FRect& rect) {
    for (int i = 0; i < PanelElements.GetCount(); i++) {
        if (PanelElements[i].Element == element) {
            // Only the record changes here; the element itself moves at the next arrange.
            PanelElements[i].PanelRect = rect;
            return 1;
        }
    }
    return 0;
}

FRect FCanvasPanel::GetRect(FUIElement* element) const {
    for (int i = 0; i < PanelElements.GetCount(); i++) {
        if (PanelElements[i].Element == element) return PanelElements[i].PanelRect;
    }
    // An unlisted element gives the same answer as one whose rectangle is all zeros.
    return FRect(0.0f, 0.0f, 0.0f, 0.0f);
}

int FCanvasPanel::RemoveChild(FUIElement* child) {
    for (int i = 0; i < PanelElements.GetCount(); i++) {
        if (PanelElements[i].Element == child) {
            PanelElements.Remove(i);
            // The child list still holds it until the element's removal below.
            child->Release();
            break;
        }
    }
    return FPanel::RemoveChild(child);
}

void FCanvasPanel::RemoveAllChildren() {
    ReleaseRecords();
    FPanel::RemoveAllChildren();
}

// The rectangle handed in is ignored: each child gets the one in its record, so children may
// overlap or reach outside the panel.
void FCanvasPanel::ArrangeCore(const FRect&) {
    for (int i = 0; i < PanelElements.GetCount(); i++) {
        FUIElement* element = PanelElements[i].Element;
        if (!element) continue;
        const FRect& r = PanelElements[i].PanelRect;
        FtMatrixTranslation(&element->LayoutTransform, r.l, r.t, 0.0f);
        element->Arrange(r);
    }
}

void FCanvasPanel::Render(FScene* scene) {
    FPanel::Render(scene);
    // Without a guide brush there is nothing to outline with.
    if (!(State & STATE_DESIGNING) || !GuideBrush) return;
    FMatrix4 visual = GetVisualTransform();
    for (int i = 0; i < PanelElements.GetCount(); i++) {
        const FRect& r = PanelElements[i].PanelRect;
        // Four bars, each 2 units thick and centred on an edge. For a rectangle from (10, 20) to
        // (110, 60) the top bar starts at (10, 19) and is 100 by 2, and the left bar starts at (9,
        // 20) and is 2 by 40.
        struct Bar {
            float x, y, w, h;
        } bars[] = {
            {r.l, r.t - 1.0f, r.r - r.l, 2.0f},
            {r.l, r.b - 1.0f, r.r - r.l, 2.0f},
            {r.l - 1.0f, r.t, 2.0f, r.b - r.t},
            {r.r - 1.0f, r.t, 2.0f, r.b - r.t},
        };
        for (const Bar& bar : bars) {
            FMatrix4 place;
            FtMatrixTranslation(&place, bar.x, bar.y, 0.0f);
            // The bar's offset is applied first and the panel's visual transform second, so the
            // outlines follow the panel.
            FtMatrixMultiply(&place, &place, &visual);
            GuideBrush->DrawRect(scene, bar.w, bar.h, place);
        }
    }
}

FObject* FCanvasPanel::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) {
    FObject* object = FPanel::Clone(name, storage, outer, flags, deep);
    // A deep copy has children of its own, and its records must name those, or arranging the copy
    // would move the original's elements. Other copies are returned as the base made them.
    if (!object || !deep || !object->IsKindOf(StaticGetClass())) return object;
    FCanvasPanel* copy = static_cast<FCanvasPanel*>(object);
    // Records and children pair one to one in order; a record past the
    // copy's children keeps what it holds.
    auto it = copy->Children.Begin();
    for (int i = 0; i < copy->PanelElements.GetCount() && it.IsValid(); i++, ++it) {
        FtReplaceCounted(copy->PanelElements[i].Element, *it);
    }
    return copy;
}

void FCanvasPanel::Serialize(FArchive& archive) {
    FPanel::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t count = 0;
        archive >> count;
        // A record takes 20 bytes.
        if (archive.IsFailed() || !archive.CheckCount(count, 20, L"canvas panel records")) return;
        // Records are gathered here first and reach PanelElements only once the whole block has
        // been read and checked.
        std::vector<PanelElement> records;
        for (int32_t i = 0; i < count && !archive.IsFailed(); i++) {
            PanelElement record{FRect(0, 0, 0, 0), nullptr};
            archive >> record.PanelRect.l >> record.PanelRect.t >> record.PanelRect.r >> record.PanelRect.b;
            FObject* object = archive.ReadObject();
            record.Element = static_cast<FUIElement*>(object);
            // Pushed before the class check, so that the failure path below also releases an
            // element of the wrong class. Null is never pushed, so that path needs no null test.
            if (object) records.push_back(record);
            if (object && !object->IsKindOf(FUIElement::StaticGetClass())) {
                canvaspanel::Refuse(archive, this, L"a record's element is no UI element");
            }
            if (!object && !archive.IsFailed()) canvaspanel::Refuse(archive, this, L"a record names no element");
        }
        int32_t dragIndex = -1;
        float offset[2] = {0.0f, 0.0f};
        uint32_t edges = 0;
        archive >> dragIndex >> offset[0] >> offset[1] >> edges;
        // The records must name the children one to one, in order.
        if (!archive.IsFailed()) {
            // Both the number and the order must agree: children A, B with records B, A are
            // refused. Clone relies on this order when it pairs records with children.
            bool paired = int(records.size()) == Children.GetCount();
            auto it = Children.Begin();
            for (size_t i = 0; paired && i < records.size(); i++, ++it) paired = *it == records[i].Element;
            if (!paired) canvaspanel::Refuse(archive, this, L"the records do not name the children in order");
        }
        if (archive.IsFailed()) {
            for (PanelElement& record : records) record.Element->Release();
            // The children the panel's record added go with the refused record.
            FPanel::RemoveAllChildren();
            return;
        }
        ReleaseRecords();
        // The references taken while reading pass to PanelElements with the records, so nothing is
        // counted again.
        for (const PanelElement& record : records) PanelElements.PushBack(record);
        DragIndex = dragIndex;
        DragOffset[0] = offset[0];
        DragOffset[1] = offset[1];
        DragEdges = edges;
    } else if (archive.IsStoring()) {
        // The order must match the loading branch: the count, then four edges and the element for
        // each record, then the drag index, the offsets and the edge bits.
        archive << static_cast<int32_t>(PanelElements.GetCount());
        for (int i = 0; i < PanelElements.GetCount(); i++) {
            const PanelElement& record = PanelElements[i];
            archive << record.PanelRect.l << record.PanelRect.t << record.PanelRect.r << record.PanelRect.b;
            archive << static_cast<const FObject*>(record.Element);
        }
        archive << DragIndex << DragOffset[0] << DragOffset[1] << DragEdges;
    }
}

// ---- design mode ------------------------------------------------------------

FVector2 FCanvasPanel::Origin() const {
    // Carries the point (0, 0) through the layout transform. The mouse handlers use the result to
    // convert between pointer positions and the panel's own coordinates, in which the records are
    // kept.
    FVector2 origin{0.0f, 0.0f};
    FtVec2TransformCoord(&origin, &origin, &LayoutTransform);
    return origin;
}

void FCanvasPanel::MouseButtonDown(FObject*, void* arguments) {
    MouseButtonEventArgs* args = static_cast<MouseButtonEventArgs*>(arguments);
    if (!args || !(State & STATE_DESIGNING)) return;
    using canvaspanel::kBand;
    FVector2 origin = Origin();
    const float x = args->Position.x, y = args->Position.y;
    // Runs from the last record to the first, so where children overlap the one added later is
    // grabbed.
    for (int i = PanelElements.GetCount() - 1; i >= 0; i--) {
        const FRect& rect = PanelElements[i].PanelRect;
        float l = rect.l + origin.x, t = rect.t + origin.y, r = rect.r + origin.x, b = rect.b + origin.y;
        // The tests below only add bits, so each record starts from none.
        DragEdges = 0;
        // For a rectangle from (10, 20) to (110, 60), the point (11, 21) lies in both the top band
        // (17 to 23) and the left band (7 to 13), so the corner is dragged. The point (9, 19) lies
        // beyond both edges' ends and grabs nothing.
        if (l <= x && x < r && t - kBand <= y && y < t + kBand) DragEdges |= EDGE_TOP;
        if (l <= x && x < r && b - kBand <= y && y < b + kBand) DragEdges |= EDGE_BOTTOM;
        if (l - kBand <= x && x < l + kBand && t <= y && y < b) DragEdges |= EDGE_LEFT;
        if (r - kBand <= x && x < r + kBand && t <= y && y < b) DragEdges |= EDGE_RIGHT;
        if (DragEdges) {
            CaptureMouse(args->User);
            DragIndex = i;
            return;
        }
        // Reached only when no edge was hit, so the bands take precedence over the child's
        // interior.
        if (l <= x && x < r && t <= y && y < b) {
            CaptureMouse(args->User);
            DragIndex = i;
            // The grabbed point within the child is remembered, so the child does not jump to the
            // pointer on the first move.
            DragOffset[0] = x - l;
            DragOffset[1] = y - t;
            DragEdges = 0;
            return;
        }
    }
}

void FCanvasPanel::MouseButtonUp(FObject*, void* arguments) {
    MouseButtonEventArgs* args = static_cast<MouseButtonEventArgs*>(arguments);
    // Design mode is not tested here, so a drag still ends and gives back the capture if the mode
    // was left meanwhile.
    if (!args || DragIndex < 0) return;
    ReleaseMouse(args->User);
    DragIndex = -1;
}

void FCanvasPanel::MouseMove(FObject*, void* arguments) {
    MouseEventArgs* args = static_cast<MouseEventArgs*>(arguments);
    // A stored drag index may name no record.
    if (!args || DragIndex < 0 || DragIndex >= PanelElements.GetCount()) return;
    using canvaspanel::Clamp;
    using canvaspanel::kMinimumSize;
    FVector2 origin = Origin();
    float px = args->Position.x - origin.x, py = args->Position.y - origin.y;
    FRect& rect = PanelElements[DragIndex].PanelRect;
    const float w = ArrangedSize.w, h = ArrangedSize.h;
    if (DragEdges) {
        // The opposite edge limits the dragged one. With the bottom at 60, a pointer at 70 leaves
        // the top at 58, so the rectangle keeps a height of 2.
        if (DragEdges & EDGE_TOP) rect.t = Clamp(py, 0.0f, rect.b - kMinimumSize);
        if (DragEdges & EDGE_BOTTOM) rect.b = Clamp(py, rect.t + kMinimumSize, h);
        if (DragEdges & EDGE_LEFT) rect.l = Clamp(px, 0.0f, rect.r - kMinimumSize);
        if (DragEdges & EDGE_RIGHT) rect.r = Clamp(px, rect.l + kMinimumSize, w);
    } else {
        float width = rect.r - rect.l, height = rect.b - rect.t;
        // Moving keeps the size and holds the child inside the panel. Grabbed 5 units from its
        // left edge, a child goes to 45 when the pointer is at 50. One 120 wide in a panel 100
        // wide has an upper bound of -20, so it ends flush with the right edge.
        rect.l = Clamp(px - DragOffset[0], 0.0f, w - width);
        rect.t = Clamp(py - DragOffset[1], 0.0f, h - height);
        rect.r = rect.l + width;
        rect.b = rect.t + height;
    }
    // The element follows its changed record only when ArrangeCore runs, so an arrange is
    // requested.
    InvalidateArrange();
}
