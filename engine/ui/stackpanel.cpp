/*
 * Stacks child elements along one axis, keeping its own ordered, counted list of them beside the
 * base panel's child list. AddChild, RemoveChild and RemoveAllChildren change both lists together,
 * and an entry is expected to be one of the panel's children. MeasureCore adds up the visible
 * entries' sizes; ArrangeCore then walks the same entries with a running position and relies on
 * the DesiredSize each got from measuring. Clone and Serialize take care that the entries name the
 * panel's own children, not those of another panel.
 */
#include "engine/ui/stackpanel.h"

#include <vector>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FStackPanel, FPanel)

FStackPanel::FStackPanel()
    : FPanel(nullptr), Direction(DIRECTION_TOPTOBOTTOM), Alignment(ALIGN_START), StackElements(FMEM_HEAP_DEFAULT) {
    StackElements.SetGrow(8);
}

FStackPanel::~FStackPanel() { ReleaseEntries(); }

void FStackPanel::ReleaseEntries() {
    // Each entry carries one reference of its own, apart from the child list's, so each is
    // released once here before the list is emptied.
    for (int i = 0; i < StackElements.GetCount(); i++) StackElements[i]->Release();
    StackElements.Empty(-1);
}

void FStackPanel::SetDirection(DIRECTION direction) {
    Direction = direction;
    InvalidateMeasure();
}

void FStackPanel::SetAlignment(ALIGN alignment) {
    Alignment = alignment;
    InvalidateMeasure();
}

int FStackPanel::AddChild(FUIElement* child) {
    // The base decides first: a child it refuses gets no entry and no extra reference.
    if (!FPanel::AddChild(child)) return 0;
    child->AddRef();
    StackElements.PushBack(child);
    InvalidateMeasure();
    return 1;
}

int FStackPanel::RemoveChild(FUIElement* child) {
    // Running from the end keeps the indices still to be visited valid when Remove closes the gap.
    for (int i = StackElements.GetCount() - 1; i >= 0; i--) {
        if (StackElements[i] == child) {
            StackElements.Remove(i);
            child->Release();  // the child list still holds it
        }
    }
    return FPanel::RemoveChild(child);
}

void FStackPanel::RemoveAllChildren() {
    // The entries go first, while the child list still holds the elements.
    ReleaseEntries();
    FPanel::RemoveAllChildren();
}

FSize FStackPanel::MeasureCore(const FSize& available) {
    bool row = Direction == DIRECTION_RIGHTTOLEFT || Direction == DIRECTION_LEFTTORIGHT;
    float width = 0.0f, height = 0.0f;
    for (int i = 0; i < StackElements.GetCount(); i++) {
        FUIElement* child = StackElements[i];
        if (!child->IsVisible()) continue;
        // Each child is offered the whole available size, not what the ones before it left over.
        // Two children of 30 by 10 and 50 by 20 give 80 by 20 in a row and 50 by 30 in a column.
        FSize size = child->Measure(available);
        if (row) {
            width += size.w;
            if (size.h > height) height = size.h;
        } else {
            if (size.w > width) width = size.w;
            height += size.h;
        }
    }
    if (Parent) Parent->InvalidateMeasure();
    return FSize(width, height);
}

void FStackPanel::ArrangeCore(const FRect& rect) {
    const float w = rect.r - rect.l, h = rect.b - rect.t;
    // Positions are local to the panel: only the size of rect is used. The two reversed directions
    // start at the far edge and count down.
    float x = Direction == DIRECTION_RIGHTTOLEFT ? w : 0.0f;
    float y = Direction == DIRECTION_BOTTOMTOTOP ? h : 0.0f;
    float ox = 0.0f, oy = 0.0f;
    bool row = Direction == DIRECTION_RIGHTTOLEFT || Direction == DIRECTION_LEFTTORIGHT;
    if (Alignment == ALIGN_CENTER) {
        float total = 0.0f;
        for (int i = 0; i < StackElements.GetCount(); i++) {
            if (StackElements[i]->IsVisible()) total += row ? StackElements[i]->DesiredSize.w : StackElements[i]->DesiredSize.h;
        }
        // The offset moves the whole group and is negative for the reversed directions, which
        // start at the far edge. With w 200 and widths 30 and 50 the total is 80: left to right ox
        // is 60 and the children start at 60 and 90; right to left ox is -60 and they start at 110
        // and 60. Both ways the group fills 60 to 140.
        switch (Direction) {
            case DIRECTION_LEFTTORIGHT: ox = 0.5f * (w - total); break;
            case DIRECTION_RIGHTTOLEFT: ox = 0.5f * (total - w); break;
            case DIRECTION_TOPTOBOTTOM: oy = 0.5f * (h - total); break;
            case DIRECTION_BOTTOMTOTOP: oy = 0.5f * (total - h); break;
        }
    }
    for (int i = 0; i < StackElements.GetCount(); i++) {
        FUIElement* child = StackElements[i];
        if (!child->IsVisible()) continue;
        const float dw = child->DesiredSize.w, dh = child->DesiredSize.h;
        // A reversed direction must step back by the child's size before placing it, since x and y
        // name its left and top edge. The forward directions step on after Arrange, by the size
        // the child really took.
        if (Direction == DIRECTION_RIGHTTOLEFT) x -= dw;
        if (Direction == DIRECTION_BOTTOMTOTOP) y -= dh;
        FtMatrixTranslation(&child->LayoutTransform, x + ox, y + oy, 0.0f);
        // Along the axis a child gets its desired size. Across it, a column hands out the full
        // width w, while a row gives the child its desired height.
        if (row) child->Arrange(FRect(x + ox, y, x + ox + dw, y + dh));
        else child->Arrange(FRect(x, y + oy, x + w, y + oy + dh));
        if (Direction == DIRECTION_LEFTTORIGHT) x += child->ArrangedSize.w;
        if (Direction == DIRECTION_TOPTOBOTTOM) y += child->ArrangedSize.h;
    }
}

FObject* FStackPanel::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) {
    FObject* object = FPanel::Clone(name, storage, outer, flags, deep);
    // A shallow copy, or an object that is no stack panel, is returned as the base made it.
    if (!object || !deep || !object->IsKindOf(StaticGetClass())) return object;
    FStackPanel* copy = static_cast<FStackPanel*>(object);
    auto it = copy->Children.Begin();
    // Entries and children are paired by position, the first entry with the first child and so on,
    // ending with the shorter list. This relies on both lists having the same order.
    for (int i = 0; i < copy->StackElements.GetCount() && it.IsValid(); i++, ++it) {
        FtReplaceCounted(copy->StackElements[i], *it);
    }
    return copy;
}

void FStackPanel::Serialize(FArchive& archive) {
    FPanel::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t direction = 0, count = 0, alignment = 0;
        archive >> direction >> count;
        if (archive.IsFailed() || !archive.CheckCount(count, 4, L"stack panel entries")) return;
        // Entries stay plain objects until each is known to be one of the
        // panel's children: a damaged record may name an object of any class.
        std::vector<FObject*> entries;
        for (int32_t i = 0; i < count && !archive.IsFailed(); i++) {
            FObject* object = archive.ReadObject();
            // Null references are dropped, so the list never gets a null from here; the other
            // methods use entries without testing them.
            if (!object) continue;
            entries.push_back(object);
            bool child = false;
            // The entry is compared by address with the children, so these must already be in
            // place when the entries are read.
            for (auto it = Children.Begin(); it.IsValid() && !child; ++it) child = static_cast<FObject*>(*it) == object;
            if (!child) {
                wchar_t reason[256];
                FtStrPrintFW(reason, 256, L"the stack panel %s: an entry is no child of the panel",
                             static_cast<wchar_t*>(GetName().GetString()));
                archive.Fail(reason);
            }
        }
        archive >> alignment;
        if (archive.IsFailed()) {
            // ReadObject handed over a reference with each object; on failure they are given back
            // here.
            for (FObject* entry : entries) entry->Release();
            FPanel::RemoveAllChildren();
            return;
        }
        // The old entries are replaced only once the whole record has been read. The references in
        // the local list pass to StackElements, hence no AddRef.
        ReleaseEntries();
        for (FObject* entry : entries) StackElements.PushBack(static_cast<FUIElement*>(entry));
        Direction = static_cast<DIRECTION>(direction);
        Alignment = static_cast<ALIGN>(alignment);
    } else if (archive.IsStoring()) {
        archive << static_cast<int32_t>(Direction) << static_cast<int32_t>(StackElements.GetCount());
        for (int i = 0; i < StackElements.GetCount(); i++) archive << static_cast<const FObject*>(StackElements[i]);
        archive << static_cast<int32_t>(Alignment);
    }
}
