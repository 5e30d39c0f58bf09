/*
 * Keeps pairs of header and page, all made children of the control, and shows one page at a time.
 * InsertItem subscribes the control to the header's press; the press reaches TabDownPreview, which
 * calls SelectItem with the pressed element. SelectItem switches the pages' visibility and sets
 * SelectedIndex, which ArrangeCore reads to decide which page gets a place below the tabs.
 */
#include "engine/ui/tabcontrol.h"

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/matrix4.h"

FIMPLEMENT_CLASS(FTabControl, FControl)

FTabControl::FTabControl(FUIContext* context)
    : FControl(context), TabWidth(128.0f), TabHeight(32.0f), TabOffset(0.0f), SelectedIndex(0) {
    Items.SetGrow(8);
}

FTabControl::~FTabControl() {
    for (int i = 0; i < Items.GetCount(); i++) {
        FtSafeRelease(Items[i].Header);
        FtSafeRelease(Items[i].Page);
    }
    RemoveAllChildren();
    Items.Empty(0);
}

int FTabControl::InsertItem(FUIElement* header, FUIElement* page) {
    if (!header) return 0;
    const HANDLER handler = static_cast<HANDLER>(&FTabControl::TabDownPreview);
    header->AddEventHandler(EventIDMouseButtonDownPreview, this, handler);
    if (!AddChild(header)) {
        // Nothing of the refused item stays, its subscription included.
        header->RemoveEventHandler(EventIDMouseButtonDownPreview, this, handler);
        return 0;
    }
    if (page) AddChild(page);
    // The item holds references of its own, beside those of the child list; DeleteAllItems and the
    // destructor give them back.
    header->AddRef();
    if (page) page->AddRef();
    Items.PushBack(Item{header, page});
    // The count already includes the new item. The first page therefore keeps its visibility,
    // matching the initial SelectedIndex of 0, and the second and later ones are hidden.
    if (page && Items.GetCount() >= 2) page->SetVisibility(VISIBILITY_HIDDEN);
    return 1;
}

int FTabControl::DeleteItem(FUIElement* header) {
    for (int i = 0; i < Items.GetCount(); i++) {
        if (Items[i].Header == header) return 1;
    }
    return 0;
}

void FTabControl::DeleteAllItems() {
    for (int i = 0; i < Items.GetCount(); i++) {
        FtSafeRelease(Items[i].Header);
        FtSafeRelease(Items[i].Page);
    }
    Items.Empty(0);
    RemoveAllChildren();
}

void FTabControl::SelectItem(FUIElement* header) {
    // Visibility handlers may drop the last outside reference to the control or change Items, so
    // the control is held and the loops run over a copy of the list.
    FHold self(this);
    // The pages are held while their visibility handlers run.
    FTArray<Item> items(Items);
    for (int i = 0; i < items.GetCount(); i++) {
        if (items[i].Header) items[i].Header->AddRef();
        if (items[i].Page) items[i].Page->AddRef();
    }
    for (int i = 0; i < items.GetCount(); i++) {
        FUIElement* page = items[i].Page;
        if (!page) continue;
        if (items[i].Header == header) {
            page->SetVisibility(VISIBILITY_VISIBLE);
            SelectedIndex = i;
        } else {
            page->SetVisibility(VISIBILITY_HIDDEN);
        }
    }
    for (int i = 0; i < items.GetCount(); i++) {
        FtSafeRelease(items[i].Header);
        FtSafeRelease(items[i].Page);
    }
    InvalidateArrange();
}

void FTabControl::TabDownPreview(FObject*, void* arguments) {
    MouseButtonEventArgs* args = static_cast<MouseButtonEventArgs*>(arguments);
    if (!args) return;
    // The control is used again after SelectItem, whose handlers could otherwise have destroyed
    // it.
    FHold self(this);
    SelectItem(args->Source);
    FUIElement::OnMouseButtonDownPreview(args);
}

void FTabControl::ArrangeCore(const FRect& rect) {
    const float w = rect.r - rect.l, h = rect.b - rect.t;
    FRect tab(TabOffset, 0.0f, TabOffset + TabWidth, TabHeight);
    for (int i = 0; i < Items.GetCount(); i++) {
        FUIElement* header = Items[i].Header;
        FtMatrixTranslation(&header->LayoutTransform, tab.l, tab.t, 0.0f);
        header->Arrange(tab);
        tab.l += TabWidth;
        tab.r += TabWidth;
        FUIElement* page = Items[i].Page;
        if (i == SelectedIndex && page) {
            // Padding narrows the page only, never the tabs. With a control of 400 by 300, tabs 32
            // high and a padding of 4 on each side, the page gets 4, 36, 396, 296.
            const FRect area(Padding.l, Padding.t + TabHeight, w - Padding.r, h - Padding.b);
            FtMatrixTranslation(&page->LayoutTransform, area.l, area.t, 0.0f);
            page->Arrange(area);
        }
    }
}
