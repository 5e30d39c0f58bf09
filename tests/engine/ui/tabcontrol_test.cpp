/*
 * Checks a tab control that pairs header elements with pages and shows one page at a time. Items
 * are inserted as header and page, both of which become children of the control; a press preview
 * on a header, or a direct SelectItem, then changes the visibility of the pages. Arrange has to
 * run before positions are read, since it places the row of headers and the selected page. Further
 * tests cover refused insertions, emptying the control and what it stores.
 */
#include "engine/ui/tabcontrol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/class.h"
#include "support/modules/bytearchive.h"
#include "support/modules/uikit.h"

namespace tabcontroltest {

using Log = std::vector<std::string>;

// Owns a kit and one control made in the kit's context. The kit is a member, so it is complete
// before the constructor body uses it.
class TabControlTest : public ::testing::Test {
protected:
    TabControlTest() {
        tabs = new (nullptr, FName("Tabs"), FName::NONE, 0) FTabControl(kit.context);
        kit.owned.push_back(tabs);
        // Four different paddings, so that a mix-up of two edges would change the numbers expected
        // from Arrange.
        tabs->Padding = FRect(4, 6, 8, 10);
    }
    // Three items H0..H2 with pages P0..P2, each page's visibility changes journaled.
    void ThreeItems() {
        for (int i = 0; i < 3; i++) {
            headers[i] = kit.Leaf(("H" + std::to_string(i)).c_str(), 10, 10, nullptr);
            pages[i] = kit.Leaf(("P" + std::to_string(i)).c_str(), 10, 10, nullptr);
            EXPECT_EQ(tabs->InsertItem(headers[i], pages[i]), 1);
            // Watching starts after the insertion, so visibility changes made while this item is
            // inserted are not in the journal, though inserting later items may still add entries.
            kit.recorder.Watch(pages[i], {"SetVisibility"});
        }
    }
    // In the result 0 stands for the page that is shown and 1 for one that is hidden, in the order
    // of insertion.
    std::vector<int32_t> Visibility() {
        std::vector<int32_t> result;
        for (FUIElement* page : pages) result.push_back(page->Visibility);
        return result;
    }
    // A press preview on element, as the window raises it.
    void Press(FUIElement* element) {
        FUIElement::MouseButtonEventArgs args;
        args.User = kit.users[0];
        element->OnMouseButtonDownPreview(&args);
    }

    UIKit kit;
    FTabControl* tabs = nullptr;
    FUIElement* headers[3] = {};
    FUIElement* pages[3] = {};
};

TEST_F(TabControlTest, InsertedItemsShowTheFirstPageAndLayTheTabsInARow) {
    ThreeItems();
    EXPECT_EQ(Visibility(), (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(tabs->GetChildCount(), 6);
    EXPECT_EQ(tabs->SelectedIndex, 0);
    tabs->TabOffset = 0;
    // Headers are 128 x 32 and start at the control's corner, untouched by the padding. The page
    // starts at 4 across and 32 + 6 = 38 down, and is left with 500 - 4 - 8 = 488 by 300 - 32 - 6
    // - 10 = 252.
    tabs->Arrange(FRect(0, 0, 500, 300));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(headers[i]->LayoutTransform.m[0][3], 128.0f * float(i)) << i;
        EXPECT_EQ(headers[i]->LayoutTransform.m[1][3], 0.0f) << i;
        EXPECT_EQ(headers[i]->ArrangedSize.w, 128.0f) << i;
        EXPECT_EQ(headers[i]->ArrangedSize.h, 32.0f) << i;
    }
    // The selected page fills the padded area below the tabs.
    EXPECT_EQ(pages[0]->LayoutTransform.m[0][3], 4.0f);
    EXPECT_EQ(pages[0]->LayoutTransform.m[1][3], 38.0f);
    EXPECT_EQ(pages[0]->ArrangedSize.w, 488.0f);
    EXPECT_EQ(pages[0]->ArrangedSize.h, 252.0f);
    EXPECT_EQ(pages[1]->ArrangedSize.w, 0.0f);  // not the selected one
    // An offset moves the row.
    tabs->TabOffset = 20;
    tabs->Arrange(FRect(0, 0, 500, 300));
    // Two tab widths and the offset: 2 * 128 + 20 = 276.
    EXPECT_EQ(headers[2]->LayoutTransform.m[0][3], 276.0f);
}

TEST_F(TabControlTest, PressOnAHeaderSelectsItsItem) {
    ThreeItems();
    kit.recorder.Subscribe(tabs, "MouseButtonDownPreview", "Tabs");
    tabs->Arrange(FRect(0, 0, 500, 300));
    // Empties the journal of what insertion and layout left there, so the comparison below covers
    // the press alone.
    kit.recorder.log.clear();
    Press(headers[1]);
    EXPECT_EQ(Visibility(), (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(tabs->SelectedIndex, 1);
    EXPECT_TRUE(tabs->HasState(FUIElement::STATE_ARRANGE_INVALID));
    // The press tunnels through the control first; then every page hears of
    // its visibility, changed or not, and the control raises its own preview.
    EXPECT_EQ(kit.recorder.log, (Log{"Tabs:Tabs", "P0:SetVisibility:P0", "P1:SetVisibility:P1", "P2:SetVisibility:P2",
                                     "Tabs:Tabs"}));
    // Selection changes visibility at once, but the page gets its place only from the next
    // Arrange. The second page then lands where the first one was.
    tabs->Arrange(FRect(0, 0, 500, 300));
    EXPECT_EQ(pages[1]->LayoutTransform.m[0][3], 4.0f);
    EXPECT_EQ(pages[1]->LayoutTransform.m[1][3], 38.0f);
}

// A page is shown only when the selected element is itself the header of an item with a page.
// Otherwise all pages are hidden and SelectedIndex keeps its earlier value.
TEST_F(TabControlTest, SelectionsThatMatchNoPagedHeaderHideEveryPage) {
    struct Case {
        const char* Name;
        int Which;  // 0: an element inside a header, 1: no header, 2: a header without page
    };
    for (const Case& c : {Case{"inside a header", 0}, Case{"no header", 1}, Case{"header without page", 2}}) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own control, because a selection leaves page visibility and
        // SelectedIndex changed for whatever follows.
        FTabControl* control = new (nullptr, FName("T"), FName::NONE, 0) FTabControl(kit.context);
        kit.owned.push_back(control);
        FTestUIPanel* header = kit.Panel("Header", nullptr);
        FTestUILeaf* inner = kit.Leaf("Inner", 5, 5, nullptr);
        header->AddChild(inner);
        FTestUILeaf* page = kit.Leaf("Page", 5, 5, nullptr);
        FTestUILeaf* bare = kit.Leaf("Bare", 5, 5, nullptr);
        FTestUILeaf* page2 = kit.Leaf("Page2", 5, 5, nullptr);
        FTestUILeaf* header2 = kit.Leaf("Header2", 5, 5, nullptr);
        control->InsertItem(header, page);
        control->InsertItem(bare, nullptr);
        control->InsertItem(header2, page2);
        // Selecting the last item first makes its page visible and the index 2, so the checks
        // below can tell a hidden page from one that was never shown.
        control->SelectItem(header2);
        EXPECT_EQ(control->SelectedIndex, 2);
        if (c.Which == 0) {
            // The press lands on a child of the header. It is not taken as a press on the header
            // around it, so no item matches.
            Press(inner);
        } else if (c.Which == 1) {
            // This leaf was never inserted, so the search through the items finds nothing.
            control->SelectItem(kit.Leaf("Stranger", 5, 5, nullptr));
        } else {
            Press(bare);
        }
        EXPECT_EQ(page->Visibility, 1);
        EXPECT_EQ(page2->Visibility, 1);
        EXPECT_EQ(control->SelectedIndex, 2);
    }
}

TEST_F(TabControlTest, DeleteItemFindsWithoutRemovingAndDeleteAllEmpties) {
    ThreeItems();
    tabs->SelectItem(headers[2]);
    EXPECT_EQ(tabs->DeleteItem(headers[1]), 1);
    EXPECT_EQ(tabs->DeleteItem(pages[1]), 0);
    EXPECT_EQ(tabs->Items.GetCount(), 3);
    EXPECT_EQ(tabs->GetChildCount(), 6);
    EXPECT_EQ(pages[1]->Visibility, 1);
    tabs->DeleteAllItems();
    // Headers and pages both leave the child list, so the count drops from 6 to 0 and not just to
    // 3.
    EXPECT_EQ(tabs->GetChildCount(), 0);
    EXPECT_EQ(tabs->Items.GetCount(), 0);
    EXPECT_EQ(tabs->SelectedIndex, 2);
    // New items start again with a visible first page.
    FTestUILeaf* header = kit.Leaf("New", 5, 5, nullptr);
    FTestUILeaf* page = kit.Leaf("NewPage", 5, 5, nullptr);
    EXPECT_EQ(tabs->InsertItem(header, page), 1);
    EXPECT_EQ(page->Visibility, 0);
    EXPECT_EQ(tabs->SelectedIndex, 2);
}

TEST_F(TabControlTest, RefusedHeaderAddsNothingAndKeepsNoSubscription) {
    ThreeItems();
    // The control itself cannot be its own child.
    FTestUILeaf* page = kit.Leaf("Page", 5, 5, nullptr);
    EXPECT_EQ(tabs->InsertItem(tabs, page), 0);
    EXPECT_EQ(tabs->InsertItem(nullptr, page), 0);
    EXPECT_EQ(tabs->Items.GetCount(), 3);
    // The page was acceptable by itself. It still has no parent, because a refused header stops
    // the insertion before the page is added.
    EXPECT_EQ(page->GetParent(), nullptr);
    // A result of 0 means there was no such handler to remove, so the refused insertion left none
    // on the control. The cast is needed because a pointer to a member of a derived class does not
    // convert to one of its base implicitly.
    EXPECT_EQ(tabs->RemoveEventHandler(FUIElement::EventIDMouseButtonDownPreview, tabs,
                                       static_cast<FObject::HANDLER>(&FTabControl::TabDownPreview)),
              0);
}

TEST_F(TabControlTest, StoresTheControlRecordOnly) {
    ThreeItems();
    tabs->TabWidth = 50;
    FTestUIControl* control = new (nullptr, FName("C"), FName::NONE, 0) FTestUIControl(nullptr);
    kit.owned.push_back(control);
    // Padding is made the same on both controls, while TabWidth and the items are left different,
    // as those are not expected in the record.
    control->Padding = tabs->Padding;
    for (bool little : {true, false}) {
        ByteArchive a(little), b(little);
        a.OpenForSaving();
        b.OpenForSaving();
        tabs->Serialize(a);
        control->Serialize(b);
        // Only the sizes are compared: three items or a tab width written to the record would make
        // the first archive longer.
        EXPECT_EQ(a.bytes.size(), b.bytes.size());  // the element and control fields alone
    }
    EXPECT_TRUE(FTabControl::StaticGetClass()->IsConstructible());
}

}  // namespace tabcontroltest
