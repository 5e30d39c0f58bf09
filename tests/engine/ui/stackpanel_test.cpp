/*
 * Checks how a stack panel places its children, how it measures itself and what its stored record
 * holds. Layout tests build a panel with leaves of fixed size, run the kit's layout and compare
 * the resulting boxes as text. The storage test writes a panel to a byte archive, reads it into a
 * second panel, then alters the bytes to name an object that is not a child and expects the load
 * to fail. That test runs in both byte orders.
 */
#include "engine/ui/stackpanel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/ui/colorbrush.h"
#include "support/modules/bytearchive.h"
#include "support/modules/uikit.h"

namespace stackpaneltest {

class StackPanelTest : public ::testing::Test {
protected:
    // Constructs the panel through its class object, which makes the cast valid. The pointer goes
    // into kit.owned, so the tests do not release the panel themselves.
    FStackPanel* Stack() {
        FStackPanel* stack = static_cast<FStackPanel*>(
            FObject::StaticConstructObject(FStackPanel::StaticGetClass(), nullptr, FName("Stack"), FName::NONE, 0));
        kit.owned.push_back(stack);
        return stack;
    }
    // Where the element's box lies in the context, as "l t r b".
    static std::string Box(FUIElement* element) {
        // %g prints whole numbers without decimals, so a box reads "30 0 80 20" and can be
        // compared as a string. Four values of at most 12 characters or so, three spaces and the
        // terminator fit well within 64 bytes.
        FRect r = element->GetRect();
        char text[64];
        std::snprintf(text, sizeof text, "%g %g %g %g", r.l, r.t, r.r, r.b);
        return text;
    }

    UIKit kit;
};

struct StackCase {
    const char* name;
    FStackPanel::DIRECTION direction;
    FStackPanel::ALIGN alignment;
    const char* first;
    const char* second;
};

// The children take 80 along a row, so centring starts at (200 - 80) / 2 = 60; in a column they
// take 30 and start at (100 - 30) / 2 = 35. Across the stack the two differ: a row leaves each
// child its own height, while a column widens it to the full 200.
TEST_F(StackPanelTest, DirectionsAndAlignmentsPlaceTheChildren) {
    // Children 30 x 10 and 50 x 20 in a 200 x 100 panel (a root, arranged to the context).
    const StackCase cases[] = {
        {"left to right", FStackPanel::DIRECTION_LEFTTORIGHT, FStackPanel::ALIGN_START, "0 0 30 10", "30 0 80 20"},
        {"left to right centred", FStackPanel::DIRECTION_LEFTTORIGHT, FStackPanel::ALIGN_CENTER, "60 0 90 10",
         "90 0 140 20"},
        {"right to left", FStackPanel::DIRECTION_RIGHTTOLEFT, FStackPanel::ALIGN_START, "170 0 200 10",
         "120 0 170 20"},
        {"right to left centred", FStackPanel::DIRECTION_RIGHTTOLEFT, FStackPanel::ALIGN_CENTER, "110 0 140 10",
         "60 0 110 20"},
        {"top to bottom: full width", FStackPanel::DIRECTION_TOPTOBOTTOM, FStackPanel::ALIGN_START, "0 0 200 10",
         "0 10 200 30"},
        {"top to bottom centred", FStackPanel::DIRECTION_TOPTOBOTTOM, FStackPanel::ALIGN_CENTER, "0 35 200 45",
         "0 45 200 65"},
        {"bottom to top", FStackPanel::DIRECTION_BOTTOMTOTOP, FStackPanel::ALIGN_START, "0 90 200 100",
         "0 70 200 90"},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case lays out a new panel in the same context, so the context is reset and given
        // its size again before the panel is attached.
        kit.context->Reset();
        kit.context->Width = 200;
        kit.context->Height = 100;
        FStackPanel* stack = Stack();
        stack->SetContext(kit.context);
        FTestUILeaf* first = kit.Leaf("First", 30, 10, nullptr);
        FTestUILeaf* second = kit.Leaf("Second", 50, 20, nullptr);
        stack->AddChild(first);
        stack->AddChild(second);
        // Direction and alignment are set after the children were added, so they must take effect
        // at the next layout and not only when a child is inserted.
        stack->SetDirection(c.direction);
        stack->SetAlignment(c.alignment);
        kit.Layout();
        EXPECT_EQ(Box(first), c.first);
        EXPECT_EQ(Box(second), c.second);
    }
}

TEST_F(StackPanelTest, MeasureAddsVisibleChildrenAndInvalidatesTheParent) {
    FTestUIPanel* parent = kit.Panel("Parent");
    FStackPanel* stack = Stack();
    parent->AddChild(stack);
    stack->SetDirection(FStackPanel::DIRECTION_LEFTTORIGHT);
    FTestUILeaf* a = kit.Leaf("A", 30, 10, nullptr);
    FTestUILeaf* hidden = kit.Leaf("Hidden", 40, 40, nullptr);
    FTestUILeaf* b = kit.Leaf("B", 50, 20, nullptr);
    for (FUIElement* child : std::vector<FUIElement*>{a, hidden, b}) stack->AddChild(child);
    hidden->Visibility = FUIElement::VISIBILITY_HIDDEN;
    kit.Layout();
    // The width is the sum 30 + 50 and the height the larger of 10 and 20. Counting the hidden 40
    // x 40 child would give 120 x 40.
    EXPECT_EQ(stack->DesiredSize.w, 80.0f);
    EXPECT_EQ(stack->DesiredSize.h, 20.0f);
    EXPECT_EQ(Box(b), "30 0 80 20");  // the hidden child leaves no gap
    // The pass measured the parent again; measuring the stack marks it anew.
    EXPECT_FALSE(parent->HasState(FUIElement::STATE_MEASURE_INVALID));
    stack->Measure(FSize(640, 480));
    EXPECT_TRUE(parent->HasState(FUIElement::STATE_MEASURE_INVALID));
    // An element added twice has two entries; one removal takes both.
    stack->AddChild(a);
    // Three entries and the repeated one make 4. Removing a takes out two of them, leaving hidden
    // and b.
    EXPECT_EQ(stack->StackElements.GetCount(), 4);
    stack->RemoveChild(a);
    EXPECT_EQ(stack->StackElements.GetCount(), 2);
    stack->RemoveAllChildren();
    EXPECT_EQ(stack->StackElements.GetCount(), 0);
}

TEST_F(StackPanelTest, RecordKeepsDirectionEntriesAndAlignment) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        FStackPanel* source = Stack();
        FTestUILeaf* a = kit.Leaf("A", 1, 1, nullptr);
        FTestUILeaf* b = kit.Leaf("B", 1, 1, nullptr);
        source->AddChild(a);
        source->AddChild(b);
        source->SetDirection(FStackPanel::DIRECTION_RIGHTTOLEFT);
        source->SetAlignment(FStackPanel::ALIGN_CENTER);
        ByteArchive out(little);
        out.OpenForSaving();
        source->Serialize(out);
        FStackPanel* copy = Stack();
        ByteArchive in(little);
        // The bytes refer to objects by index, so the reading archive needs the same list in the
        // same order. The copied list gets a reference of its own on each object.
        in.objects = out.objects;
        for (FObject* object : in.objects) object->AddRef();
        in.bytes = out.bytes;
        in.OpenForLoading();
        copy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->Direction, FStackPanel::DIRECTION_RIGHTTOLEFT);
        EXPECT_EQ(copy->Alignment, FStackPanel::ALIGN_CENTER);
        // An ASSERT, because the next line indexes entry 1 and must not run on a shorter list.
        ASSERT_EQ(copy->StackElements.GetCount(), 2);
        EXPECT_EQ(copy->StackElements[1], b);
        // An entry that is no child of the panel is refused, whether it is an
        // element or an object of another class.
        FColorBrush* brush = new (nullptr, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(1, 0, 0, 1));
        for (FObject* stranger : {static_cast<FObject*>(kit.Leaf("Stranger", 1, 1, nullptr)),
                                  static_cast<FObject*>(brush)}) {
            FStackPanel* victim = Stack();
            ByteArchive bad(little);
            bad.objects = out.objects;
            bad.objects.push_back(stranger);
            for (FObject* object : bad.objects) object->AddRef();
            bad.bytes = out.bytes;
            // The last entry (before the alignment) names the stranger.
            size_t at = bad.bytes.size() - 8;
            // The stranger was appended last, and its index is the list's size rather than size -
            // 1, because stored indices count from one.
            uint32_t index = uint32_t(bad.objects.size());
            // Writes the index in the archive's own byte order. An index of 3 becomes 03 00 00 00
            // when little and 00 00 00 03 when big.
            for (int i = 0; i < 4; i++) bad.bytes[at + i] = uint8_t(index >> (little ? 8 * i : 24 - 8 * i));
            bad.OpenForLoading();
            victim->Serialize(bad);
            EXPECT_TRUE(bad.IsFailed());
            // The entry before the bad one is still valid, so an empty result shows that a failed
            // load keeps no part of the lists.
            EXPECT_EQ(victim->StackElements.GetCount(), 0);
            EXPECT_EQ(victim->GetChildCount(), 0);
        }
        // The brush was made with new and never put in kit.owned, so the test gives up its
        // reference here, once per byte order.
        brush->Release();
    }
}

}  // namespace stackpaneltest
