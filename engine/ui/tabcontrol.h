// A list of items, each a header element and an optional page: the headers
// are laid out as a row of equal tabs from (TabOffset, 0), and only the
// selected item's page is shown and arranged below them. A press on a header
// selects its item. The control makes the headers and pages its children.
//
// Stored record: the control's; the items and tab sizes are not stored.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/ui/control.h"

class FTabControl : public FControl {
    FDECLARE_CLASS(FTabControl, FControl)

public:
    struct Item {
        FUIElement* Header;  // counted
        FUIElement* Page;    // counted, may be null
    };

    FTabControl() : FTabControl(nullptr) {}
    explicit FTabControl(FUIContext* context);
    // Releases every item and removes every child.
    ~FTabControl() override;

    void Serialize(FArchive& archive) override { FControl::Serialize(archive); }
    void Render(FScene* scene) override { FControl::Render(scene); }
    // Places the tabs in one row and the selected page below them.
    void ArrangeCore(const FRect& rect) override;
    // Appends an item; a page after the first item's starts hidden. 0 when
    // the header cannot be made a child (nothing is kept then).
    virtual int InsertItem(FUIElement* header, FUIElement* page);
    // 1 when header is an item's header; removes nothing.
    virtual int DeleteItem(FUIElement* header);
    // Releases every item and removes every child; the selection stays.
    virtual void DeleteAllItems();
    // Shows the page of header's item and selects it, hides every other page.
    virtual void SelectItem(FUIElement* header);

    // A header's "MouseButtonDownPreview": selects the pressed header's item,
    // then raises the control's own "MouseButtonDownPreview".
    void TabDownPreview(FObject* sender, void* arguments);

    // No properties of its own.
    static void StaticInitClass() {}

    FTArray<Item> Items;
    float TabWidth;
    float TabHeight;
    float TabOffset;
    int32_t SelectedIndex;
};
