/*
 * Exercises a panel through its canvas subclass: Tab movement between child controls, hit testing,
 * storing, and cloning. The fixture builds panels and controls, hands them to the kit that owns
 * them, and raises key presses as a window would; the focus is then read back by name. Focus
 * belongs to a user of the context, so the Tab tests share that one piece of state and set it
 * before each walk. The storing and cloning tests look at two lists that must agree, the children
 * and the panel's own records of where each child lies.
 */
#include "engine/ui/panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/control.h"
#include "support/modules/bytearchive.h"
#include "support/modules/uikit.h"

namespace paneltest {

class PanelTest : public ::testing::Test {
protected:
    // A null context is for a panel that is used alone or added to another panel afterwards. The
    // kit's owned list takes charge of the object, so a test must not release it again.
    FCanvasPanel* Panel(const char* name, FUIContext* context) {
        FCanvasPanel* panel = new (nullptr, FName(name), FName::NONE, 0) FCanvasPanel(context);
        kit.owned.push_back(panel);
        return panel;
    }
    // The control starts without a context and is attached by AddChild. The order of calls to this
    // helper is therefore the child order, which decides ties between equal tab indices.
    FTestUIControl* Control(FUIElement* parent, const char* name, int32_t tabIndex) {
        FTestUIControl* control = new (nullptr, FName(name), FName::NONE, 0) FTestUIControl(nullptr);
        control->TabIndex = tabIndex;
        parent->AddChild(control);
        kit.owned.push_back(control);
        return control;
    }
    // A Tab (or shift+Tab) press raised on the element as the window raises it.
    void Tab(FUIElement* at, bool shift = false) {
        FUIElement::KeyEventArgs args;
        args.User = kit.users[0];
        args.Key = FPanel::KEY_TAB;
        args.Modifiers = shift ? uint32_t(FUIElement::MODIFIER_SHIFT) : 0u;
        at->OnKeyDownPreview(&args);
    }
    // Gives a name even when nothing has the focus, so a failed comparison prints something
    // readable and no null element is followed.
    FName Focus() {
        FUIElement* focus = FUIContext::GetFocusElement(kit.users[0]);
        return focus ? focus->GetName() : FName("none");
    }

    UIKit kit;
};

TEST_F(PanelTest, NewPanelHasAGreyGuideBrushAndNoBackground) {
    FCanvasPanel* panel = Panel("P", kit.context);
    ASSERT_NE(panel->GuideBrush, nullptr);
    ASSERT_TRUE(panel->GuideBrush->IsKindOf(FColorBrush::StaticGetClass()));
    EXPECT_EQ(static_cast<FColorBrush*>(panel->GuideBrush)->Color.r, 0.75f);
    EXPECT_EQ(static_cast<FColorBrush*>(panel->GuideBrush)->Color.a, 1.0f);
    EXPECT_EQ(panel->BackgroundBrush, nullptr);
    EXPECT_FALSE(FPanel::StaticGetClass()->IsConstructible());
}

TEST_F(PanelTest, TabWalksTheTabIndicesAndWraps) {
    FCanvasPanel* panel = Panel("P", kit.context);
    FTestUIControl* two = Control(panel, "Two", 2);
    FTestUIControl* one = Control(panel, "One", 1);
    Control(panel, "Three", 3);
    // The children were added in the order 2, 1, 3, so a walk in child order would fail here. From
    // One (1) the next greater index is Two, then Three; past 3 nothing is greater and the walk
    // wraps to One.
    one->Focus(kit.users[0]);
    const char* forward[] = {"Two", "Three", "One", "Two"};
    for (const char* expected : forward) {
        Tab(FUIContext::GetFocusElement(kit.users[0]));
        EXPECT_EQ(Focus(), FName(expected));
    }
    one->Focus(kit.users[0]);
    // The same wrap backwards: nothing lies below index 1, so the highest, Three, is taken. The
    // next press starts from Three and goes down to Two.
    Tab(one, true);
    EXPECT_EQ(Focus(), FName("Three"));
    Tab(two, true);  // raised elsewhere in the panel: the focus decides
    EXPECT_EQ(Focus(), FName("Two"));
}

TEST_F(PanelTest, TabCandidatesTiesAndFallbacks) {
    FCanvasPanel* panel = Panel("P", kit.context);
    FTestUIControl* first = Control(panel, "First", 4);
    Control(panel, "Twin", 4);
    // This control and the next few children must be passed over: index 0, a hidden control, a
    // control inside a hidden box, and a leaf that is no control. Zero, Hidden and Inside all have
    // an index below 4, so accepting one of them would take the focus away from First.
    FTestUIControl* zero = Control(panel, "Zero", 0);
    FTestUIControl* hidden = Control(panel, "Hidden", 1);
    hidden->Visibility = FUIElement::VISIBILITY_HIDDEN;
    FCanvasPanel* hiddenBox = Panel("Box", nullptr);
    panel->AddChild(hiddenBox);
    hiddenBox->Visibility = FUIElement::VISIBILITY_HIDDEN;
    Control(hiddenBox, "Inside", 1);
    FTestUILeaf* leaf = kit.Leaf("Leaf", 1, 1, nullptr);
    panel->AddChild(leaf);
    // No focus at all: Tab takes the lowest index (the earlier twin), shift+Tab the highest.
    panel->TabNext(kit.users[0]);
    EXPECT_EQ(Focus(), FName("First"));
    // The focus is cleared again so that the backward search also starts from nothing. First and
    // Twin share index 4, and the earlier child wins in this direction too.
    kit.context->SetFocusElement(kit.users[0], nullptr);
    panel->TabPrev(kit.users[0]);
    EXPECT_EQ(Focus(), FName("First"));
    // From the only index, Tab finds no greater one and falls back to the first of the lowest.
    first->Focus(kit.users[0]);
    Tab(first);
    EXPECT_EQ(Focus(), FName("First"));
    // A focus outside the panel counts as none.
    FTestUIControl* outside = new (nullptr, FName("Outside"), FName::NONE, 0) FTestUIControl(kit.context);
    kit.owned.push_back(outside);
    // Outside has the focus in the same context but is no descendant of the panel, so its index
    // must not serve as the starting point.
    outside->Focus(kit.users[0]);
    panel->TabNext(kit.users[0]);
    EXPECT_EQ(Focus(), FName("First"));
    // No candidate: the focus stays.
    FCanvasPanel* empty = Panel("Empty", kit.context);
    // Index 0 takes the control out of the Tab order, which leaves this panel without a candidate
    // although it has a focused child.
    FTestUIControl* lone = Control(empty, "Lone", 0);
    lone->Focus(kit.users[0]);
    empty->TabNext(kit.users[0]);
    EXPECT_EQ(Focus(), FName("Lone"));
    (void)zero;
}

TEST_F(PanelTest, NestedPanelsEachTabAndTheInnermostChoiceRemains) {
    FCanvasPanel* outer = Panel("Outer", kit.context);
    FTestUIControl* a = Control(outer, "A", 1);
    Control(outer, "B", 2);
    FCanvasPanel* inner = Panel("Inner", nullptr);
    outer->AddChild(inner);
    FTestUIControl* x = Control(inner, "X", 1);
    Control(inner, "Y", 2);
    x->Focus(kit.users[0]);
    // The outer panel runs first and moves the focus to B (after X's index 1);
    // the inner one then finds no focus of its own and takes its lowest, X.
    Tab(x);
    EXPECT_EQ(Focus(), FName("X"));
    // A lies in the outer panel alone, so one panel handles the key and the step from 1 to 2
    // stands.
    a->Focus(kit.users[0]);
    Tab(a);
    EXPECT_EQ(Focus(), FName("B"));
}

TEST_F(PanelTest, HitOnAPanelAloneReportsTheHitWithoutAnElement) {
    FCanvasPanel* panel = Panel("P", kit.context);
    FTestUIControl* button = new (nullptr, FName("Button"), FName::NONE, 0) FTestUIControl(nullptr);
    kit.owned.push_back(button);
    panel->AddPanelElement(FRect(10, 10, 50, 30), button);
    kit.Layout();
    int hit = 0;
    EXPECT_EQ(kit.context->HitElement(kit.users[0], FVector2(20, 20), &hit), button);
    EXPECT_EQ(hit, 1);
    hit = 0;
    EXPECT_EQ(kit.context->HitElement(kit.users[0], FVector2(300, 300), &hit), nullptr);
    // The point (300, 300) is off the button but on the panel. The caller gets no element, yet the
    // hit flag tells it that the point was not empty space.
    EXPECT_EQ(hit, 1);
}

TEST_F(PanelTest, RecordStoresChildrenAndBackgroundAndRefusesCycles) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        FTestUIBrush* brush = new (nullptr, FName("Bg"), FName::NONE, 0) FTestUIBrush();
        kit.owned.push_back(brush);
        FTestUILeaf* a = kit.Leaf("A", 1, 1, nullptr);
        FTestUILeaf* b = kit.Leaf("B", 1, 1, nullptr);
        FCanvasPanel* source = Panel("Source", nullptr);
        source->AddPanelElement(FRect(0, 0, 1, 1), a);
        source->AddPanelElement(FRect(0, 0, 1, 1), b);
        source->SetBackgroundBrush(brush);
        ByteArchive out(little);
        out.OpenForSaving();
        source->Serialize(out);
        ASSERT_FALSE(out.IsFailed());
        FCanvasPanel* copy = Panel("Copy", nullptr);
        ByteArchive in(little);
        in.objects = out.objects;
        // The table is a plain copy of pointers, so each object gets one more reference for the
        // archive that will read it.
        for (FObject* object : in.objects) object->AddRef();
        in.bytes = out.bytes;
        in.OpenForLoading();
        copy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        ASSERT_EQ(copy->GetChildCount(), 2);
        EXPECT_EQ(copy->GetChild(0), a);
        EXPECT_EQ(copy->BackgroundBrush, brush);
        // Loading has to rebuild the panel's records along with the child list; a child without
        // its record would have no rectangle to be arranged in.
        EXPECT_EQ(copy->PanelElements.GetCount(), 2);

        // A panel reading itself, or an object that is no element, among its
        // children is refused and adds nothing.
        FCanvasPanel* victim = Panel("Victim", nullptr);
        // The first pass puts the panel itself in the place of A, which would make it its own
        // child; the second puts a brush there. One victim serves both passes, so a child left
        // behind by the first would show in the second.
        for (FObject* intruder : {static_cast<FObject*>(victim), static_cast<FObject*>(brush)}) {
            ByteArchive bad(little);
            bad.objects = out.objects;
            // Taken by reference so that the swap changes the table itself. AddRef comes after the
            // swap and so counts the object that really stands in the table.
            for (FObject*& object : bad.objects) {
                if (object == a) object = intruder;
                object->AddRef();
            }
            bad.bytes = out.bytes;
            bad.OpenForLoading();
            // Emptied for each pass, so the single error counted below belongs to this load.
            kit.log.lines.clear();
            victim->Serialize(bad);
            EXPECT_TRUE(bad.IsFailed());
            EXPECT_EQ(kit.log.CountUpTo(FTextDevice::FORMAT_ERROR, L"Victim"), 1);
            // B is a valid child in the same record, and it is not added either: a refused record
            // leaves no partial child list.
            EXPECT_EQ(victim->GetChildCount(), 0);
            EXPECT_EQ(victim->BackgroundBrush, nullptr);
        }
    }
}

TEST_F(PanelTest, DeepCloneClonesTheBackgroundAndPairsRecordsWithTheNewChildren) {
    FCanvasPanel* source = Panel("Source", kit.context);
    FTestUIBrush* brush = new (nullptr, FName("Bg"), FName::NONE, 0) FTestUIBrush();
    kit.owned.push_back(brush);
    source->SetBackgroundBrush(brush);
    FTestUILeaf* a = kit.Leaf("A", 1, 1, nullptr);
    FTestUILeaf* b = kit.Leaf("B", 1, 1, nullptr);
    source->AddPanelElement(FRect(1, 2, 3, 4), a);
    source->AddPanelElement(FRect(5, 6, 7, 8), b);
    // The last argument chooses the kind of copy: 1 clones children and brush, 0 further down
    // shares them with the source.
    FCanvasPanel* deep = static_cast<FCanvasPanel*>(source->Clone(FName("Deep"), FName::NONE, nullptr, 0, 1));
    ASSERT_NE(deep, nullptr);
    EXPECT_NE(deep->BackgroundBrush, brush);
    ASSERT_NE(deep->BackgroundBrush, nullptr);
    ASSERT_EQ(deep->PanelElements.GetCount(), 2);
    for (int i = 0; i < 2; i++) {
        // The record must point at the clone's own child at the same index. If it still named A or
        // B, the clone would keep rectangles for elements that belong to the source.
        EXPECT_EQ(deep->PanelElements[i].Element, deep->GetChild(i)) << i;
        EXPECT_NE(deep->PanelElements[i].Element, i ? b : a) << i;
    }
    EXPECT_EQ(deep->GetChild(1)->GetName(), FName("B"));
    EXPECT_EQ(deep->PanelElements[1].PanelRect.l, 5.0f);
    // Cloning must not move the original children out of their panel.
    EXPECT_EQ(a->GetParent(), source);
    FCanvasPanel* shallow = static_cast<FCanvasPanel*>(source->Clone(FName("Flat"), FName::NONE, nullptr, 0, 0));
    EXPECT_EQ(shallow->BackgroundBrush, brush);
    EXPECT_EQ(shallow->PanelElements[0].Element, a);
    // The clones were not put in the kit's owned list, so the test gives up their references
    // itself.
    deep->Release();
    shallow->Release();
}

}  // namespace paneltest
