/*
 * Checks how a canvas panel places children from rectangle records, lets design mode drag those
 * records, outlines them and saves them. Panel() builds a laid-out 200 x 100 panel whose origin is
 * (50, 20); Press, Move and Release then call its mouse handlers directly, without hit testing.
 * Event positions are in context coordinates while records are relative to the panel, so (70, 40)
 * means (20, 20) inside it. Several tests also check that the records stay in the same order as
 * the children.
 */
#include "engine/ui/canvaspanel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "support/modules/bytearchive.h"
#include "support/modules/uikit.h"

namespace canvaspaneltest {

// Googletest makes a new fixture, and so a new kit, for each test. Tests that call Panel()
// repeatedly in a loop reset the context first, because every call makes another root.
class CanvasPanelTest : public ::testing::Test {
protected:
    // A 200 x 100 panel at (50, 20) of a root grid cell, with children at their rectangles.
    FCanvasPanel* Panel(const std::vector<FRect>& rects) {
        FTestUIPanel* root = kit.Panel("Root");
        root->Columns = 0;
        root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        FCanvasPanel* panel = new (nullptr, FName("Canvas"), FName::NONE, 0) FCanvasPanel(nullptr);
        kit.owned.push_back(panel);
        panel->Width = FLength(FLength::TYPE_UNITS, 200);
        panel->Height = FLength(FLength::TYPE_UNITS, 100);
        panel->Rect = FRect(50, 20, 250, 120);
        root->AddChild(panel);
        int i = 0;
        // Children are added in list order, so the position of a rectangle in the argument is also
        // its record index and its child index.
        for (const FRect& rect : rects) {
            std::string name = "C" + std::to_string(i++);
            panel->AddPanelElement(rect, kit.Leaf(name.c_str(), 1, 1, nullptr));
        }
        // Without this pass the children would have no arranged rectangles when a test reads them.
        kit.Layout();
        return panel;
    }
    // Starts a drag if the panel is in design mode and a record is hit; the position is in context
    // coordinates.
    void Press(FCanvasPanel* panel, float x, float y) {
        FUIElement::MouseButtonEventArgs args;
        args.User = kit.users[0];
        args.Position = FVector2(x, y);
        panel->MouseButtonDown(panel, &args);
    }
    void Move(FCanvasPanel* panel, float x, float y) {
        FUIElement::MouseEventArgs args;
        args.User = kit.users[0];
        args.Position = FVector2(x, y);
        panel->MouseMove(panel, &args);
    }
    // Carries no position, so a drag ends at the rectangle that the last Move left.
    void Release(FCanvasPanel* panel) {
        FUIElement::MouseButtonEventArgs args;
        args.User = kit.users[0];
        panel->MouseButtonUp(panel, &args);
    }
    // Whole floats print without decimals, so 60.0f reads "60" and a failed comparison shows all
    // four edges at once.
    static std::string Text(const FRect& r) {
        char text[64];
        std::snprintf(text, sizeof text, "%g %g %g %g", r.l, r.t, r.r, r.b);
        return text;
    }

    UIKit kit;
};

TEST_F(CanvasPanelTest, ChildrenSitAtTheirRectanglesOnceArranged) {
    FCanvasPanel* panel = Panel({FRect(10, 10, 40, 30), FRect(30, 20, 20, 10)});
    FUIElement* first = panel->GetChild(0);
    // The record 10 10 40 30 is shifted by the panel's origin (50, 20), giving 60 30 90 50.
    EXPECT_EQ(Text(first->GetRect()), "60 30 90 50");
    // Inverted rectangles are kept as given.
    EXPECT_EQ(Text(panel->GetRect(panel->GetChild(1))), "30 20 20 10");
    // AddChild takes the current arranged size.
    FTestUILeaf* late = kit.Leaf("Late", 1, 1, nullptr);
    // Set by hand because this leaf has not been laid out; AddChild turns 12 x 7 into the record 0
    // 0 12 7.
    late->ArrangedSize = FSize(12, 7);
    panel->AddChild(late);
    EXPECT_EQ(Text(panel->GetRect(late)), "0 0 12 7");
    // Unknown elements.
    FTestUILeaf* stranger = kit.Leaf("Stranger", 1, 1, nullptr);
    EXPECT_EQ(panel->SetRect(stranger, FRect(1, 1, 2, 2)), 0);
    // An element without a record yields an all-zero rectangle, the same as a real empty one;
    // SetRect's result of 0 is what tells them apart.
    EXPECT_EQ(Text(panel->GetRect(stranger)), "0 0 0 0");
    // SetRect moves nothing until the panel is invalidated.
    kit.Layout();
    EXPECT_EQ(panel->SetRect(first, FRect(0, 0, 5, 5)), 1);
    kit.Layout();
    EXPECT_EQ(Text(first->GetRect()), "60 30 90 50");
    panel->InvalidateArrange();
    kit.Layout();
    // Now the new record is applied: 0 0 5 5 plus the origin (50, 20).
    EXPECT_EQ(Text(first->GetRect()), "50 20 55 25");
    // Removing keeps the records in step with the children.
    panel->RemoveChild(first);
    // Two children from Panel() and the late one make three, less the removed one. The assertion
    // stops the test before element 0 is read from a list of the wrong length.
    ASSERT_EQ(panel->PanelElements.GetCount(), 2);
    EXPECT_EQ(panel->PanelElements[0].Element, panel->GetChild(0));
    panel->RemoveAllChildren();
    EXPECT_EQ(panel->PanelElements.GetCount(), 0);
    EXPECT_EQ(panel->GetChildCount(), 0);
}

// One row of the drag table. The dragged record starts as 10 10 50 40, which is 60 30 100 60 in
// context coordinates.
struct DragCase {
    const char* name;
    FVector2 press, move;  // context coordinates; the panel's origin is (50, 20)
    const char* rect;      // the dragged record's rectangle afterwards
};

// A press inside a record moves it, keeping the grip: (70, 40) is 10, 10 from its corner, so a
// move to (100, 60), or (50, 40) in the panel, puts the corner at 40, 30. A press near an edge
// moves that edge to the pointer itself, even from one unit outside, as with y 29 against a top at
// 30. The limits are the panel and a size of two units: a top dragged past the bottom at 40 stops
// at 38.
TEST_F(CanvasPanelTest, DesignModeDragsMoveAndResizeWithinThePanel) {
    const DragCase cases[] = {
        {"a move keeps the size", FVector2(70, 40), FVector2(100, 60), "40 30 80 60"},
        {"a move stops at the left and top", FVector2(70, 40), FVector2(0, 0), "0 0 40 30"},
        {"a move stops at the right and bottom", FVector2(70, 40), FVector2(400, 400), "160 70 200 100"},
        {"the top edge", FVector2(70, 31), FVector2(70, 25), "10 5 50 40"},
        {"the top edge keeps two units", FVector2(70, 29), FVector2(70, 90), "10 38 50 40"},
        {"the bottom edge stops at the panel", FVector2(70, 60), FVector2(70, 500), "10 10 50 100"},
        {"the left edge", FVector2(60, 35), FVector2(55, 35), "5 10 50 40"},
        {"the right edge keeps two units", FVector2(100, 35), FVector2(0, 35), "10 10 12 40"},
        {"a corner drags two edges", FVector2(61, 31), FVector2(52, 22), "2 2 50 40"},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        kit.context->Reset();
        FCanvasPanel* panel = Panel({FRect(10, 10, 50, 40)});
        panel->RaiseState(FUIElement::STATE_DESIGNING);
        Press(panel, c.press.x, c.press.y);
        EXPECT_EQ(panel->DragIndex, 0);
        // The press captures the pointer for the panel, and the release below must return it.
        EXPECT_EQ(kit.users[0]->GetCapturedElement(), panel);
        Move(panel, c.move.x, c.move.y);
        EXPECT_EQ(Text(panel->PanelElements[0].PanelRect), c.rect);
        // A drag rewrites the record and marks the arrangement invalid; the child itself follows
        // at the next layout.
        EXPECT_TRUE(panel->HasState(FUIElement::STATE_ARRANGE_INVALID));
        Release(panel);
        EXPECT_EQ(panel->DragIndex, -1);
        EXPECT_EQ(kit.users[0]->GetCapturedElement(), nullptr);
    }
}

TEST_F(CanvasPanelTest, PressesPickTheLastRecordAndNeedDesignMode) {
    FCanvasPanel* panel = Panel({FRect(10, 10, 50, 40), FRect(30, 20, 80, 60)});
    Press(panel, 90, 50);  // inside both: outside design mode nothing starts
    EXPECT_EQ(panel->DragIndex, -1);
    panel->RaiseState(FUIElement::STATE_DESIGNING);
    Press(panel, 90, 50);
    // The point is (40, 30) in the panel and lies in both rectangles; the later record wins.
    EXPECT_EQ(panel->DragIndex, 1);
    EXPECT_EQ(panel->DragEdges, 0u);
    // Pointer x 40 less the record's left edge 30 gives 10; DragEdges 0 above means a move without
    // resizing.
    EXPECT_EQ(panel->DragOffset[0], 10.0f);
    // A drag in progress goes on outside design mode and ends on release.
    panel->ClearState(FUIElement::STATE_DESIGNING);
    Move(panel, 91, 50);
    // Pointer x is now 41 in the panel, less the grip of 10 gives 31, and the width of 50 carries
    // the right edge to 81.
    EXPECT_EQ(Text(panel->PanelElements[1].PanelRect), "31 20 81 60");
    Release(panel);
    Press(panel, 300, 300);
    EXPECT_EQ(panel->DragIndex, -1);
}

TEST_F(CanvasPanelTest, DesignModeOutlinesEveryRecordWithTheGuideBrush) {
    FCanvasPanel* panel = Panel({FRect(10, 10, 50, 40)});
    FTestUIBrush* guide = new (nullptr, FName("Guide"), FName::NONE, 0) FTestUIBrush();
    kit.owned.push_back(guide);
    FtReplaceCounted(panel->GuideBrush, static_cast<FBrush*>(guide));
    // Empties the drawing journal, so lines from the set-up cannot be mistaken for outlines.
    kit.Take();
    panel->Render(kit.scene);
    EXPECT_TRUE(kit.Take().empty());
    panel->RaiseState(FUIElement::STATE_DESIGNING);
    panel->Render(kit.scene);
    // The numbers are width, height, x and y. The record lies at 60 30 100 60 in context
    // coordinates and the bars are two units thick, centred on its edges: the top bar starts at y
    // 29, the bottom at 59, the left at x 59 and the right at 99.
    EXPECT_EQ(kit.Take(), (std::vector<std::string>{"Brush Guide 40 2 60 29", "Brush Guide 40 2 60 59",
                                                    "Brush Guide 2 30 59 30", "Brush Guide 2 30 99 30"}));
    // Without a guide brush the outlines are skipped.
    FtSafeRelease(panel->GuideBrush);
    panel->Render(kit.scene);
    EXPECT_TRUE(kit.Take().empty());
}

TEST_F(CanvasPanelTest, RecordKeepsTheDragWordsAndRefusesRecordsOutOfStep) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        kit.context->Reset();
        FCanvasPanel* panel = Panel({FRect(10, 10, 50, 40), FRect(1, 2, 3, 4)});
        panel->RaiseState(FUIElement::STATE_DESIGNING);
        // Leaves a drag open on record 0 with a grip of 10, so the saved drag words hold values
        // that can be recognised after loading.
        Press(panel, 70, 40);
        ByteArchive out(little);
        out.OpenForSaving();
        panel->Serialize(out);
        FCanvasPanel* copy = new (nullptr, FName("Copy"), FName::NONE, 0) FCanvasPanel(nullptr);
        kit.owned.push_back(copy);
        ByteArchive in(little);
        in.objects = out.objects;
        // Both archives list the same objects, so the second list takes a reference of its own for
        // each entry.
        for (FObject* object : in.objects) object->AddRef();
        in.bytes = out.bytes;
        in.OpenForLoading();
        copy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->DragIndex, 0);
        EXPECT_EQ(copy->DragOffset[0], 10.0f);
        EXPECT_EQ(copy->DragEdges, 0u);
        ASSERT_EQ(copy->PanelElements.GetCount(), 2);
        EXPECT_EQ(Text(copy->PanelElements[1].PanelRect), "1 2 3 4");
        EXPECT_EQ(copy->PanelElements[1].Element, copy->GetChild(1));

        // Records naming the children in another order are refused; nothing stays added.
        FCanvasPanel* victim = new (nullptr, FName("Victim"), FName::NONE, 0) FCanvasPanel(nullptr);
        kit.owned.push_back(victim);
        std::vector<uint8_t> bytes = out.bytes;
        // The two record references (the last words before the drag words) swap.
        size_t second = bytes.size() - 16 - 4, first = second - 20;
        // The record ends in 16 bytes of drag words, and each panel record before them is 20
        // bytes: four floats and then a 4-byte reference. Swapping just the references leaves the
        // rectangles intact but names child 1 before child 0.
        for (int i = 0; i < 4; i++) std::swap(bytes[first + i], bytes[second + i]);
        ByteArchive bad(little);
        bad.objects = out.objects;
        for (FObject* object : bad.objects) object->AddRef();
        bad.bytes = bytes;
        bad.OpenForLoading();
        victim->Serialize(bad);
        EXPECT_TRUE(bad.IsFailed());
        // The children were readable, but a failed load must not leave them attached without
        // matching records.
        EXPECT_EQ(victim->GetChildCount(), 0);
        EXPECT_EQ(victim->PanelElements.GetCount(), 0);
        // The press above was never released, so the capture is dropped by hand before the next
        // pass resets the context.
        kit.users[0]->SetCapturedElement(nullptr);
    }
}

}  // namespace canvaspaneltest
