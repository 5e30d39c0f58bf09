/*
 * Clicks check boxes and radio buttons, by calling OnClick or by pushing pointer events through
 * the window, and checks the resulting states and the exact order of the events raised. Watched
 * elements write lines such as "A:CheckStateChanged:A" to the kit's log, the last part being the
 * element that raised the event. States and groups are assigned straight to the fields before the
 * listeners are attached, so the setup leaves no lines behind. The later tests change the tree in
 * the middle of a click, clone a button, send both classes through a saved record and look at
 * their class data.
 */
#include "engine/ui/checkbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buttonfixture.h"
#include "engine/core/class.h"
#include "engine/ui/label.h"
#include "engine/ui/radiobutton.h"
#include "support/modules/bytearchive.h"

namespace checkboxtest {

using Log = std::vector<std::string>;

// Each click must add the same three lines in the same order, even for the value 7, where the
// state does not move. The whole log is compared, so an extra, missing or swapped event fails the
// case.
TEST(CheckBox, ClicksAdvanceTheStateWithPreviewChangedAndClickEach) {
    struct Case {
        const char* Name;
        int32_t ThreeState;
        int32_t Start;
        std::vector<int32_t> States;  // after each click
    };
    // With ThreeState 0 a click swaps 0 and 1, and a start of 2 falls back to 0 before going on to
    // 1. With ThreeState 1 the cycle is 0, 1, 2, 0. The value 7 is outside both cycles and is left
    // as it is.
    const Case cases[] = {
        {"two states", 0, 0, {1, 0, 1}},
        {"three states", 1, 0, {1, 2, 0, 1}},
        {"three states from checked", 1, 1, {2, 0}},
        {"two states from the third state", 0, 2, {0, 1}},
        {"a value of no state stays", 1, 7, {7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new kit for each case starts the log empty, so the expected lines need to cover the
        // clicks of this case only.
        ButtonKit kit;
        kit.Screen();
        FCheckBox* box = kit.Add<FCheckBox>("X", 0, 0);
        box->ThreeState = c.ThreeState;
        box->CheckState = c.Start;
        kit.Watch(box, {"CheckStateChangedPreview", "CheckStateChanged", "Click"}, "X");
        Log expected;
        for (int32_t state : c.States) {
            box->OnClick(kit.window->users[1]);
            EXPECT_EQ(box->CheckState, state);
            expected.insert(expected.end(),
                            {"X:CheckStateChangedPreview:X", "X:CheckStateChanged:X", "X:Click:X"});
        }
        EXPECT_EQ(kit.Log(), expected);
    }
}

TEST(CheckBox, PreviewSeesTheOldStateChangedTheNewBothTheClickingUser) {
    ButtonKit kit;
    kit.Screen();
    FCheckBox* box = kit.Add<FCheckBox>("X", 0, 0);
    // The click below is aimed at window coordinates, so the box needs its arranged rectangle
    // before the pointer moves.
    kit.Layout();
    Log seen;
    for (const char* event : {"CheckStateChangedPreview", "CheckStateChanged"}) {
        // The event name is captured by value because the loop variable changes before the handler
        // runs. The handler reads the box's state at the moment of the event, which is what tells
        // the two events apart.
        kit.Subscribe(box, event, event, [&, event](FObject*, FUIElement::EventArgs* args) {
            seen.push_back(std::string(event) + " " + std::to_string(box->CheckState) + " user " +
                           std::to_string(args->User ? args->User->GetUserIndex() : -1));
        });
    }
    // Clicked through the window by user 0: a pointer press and release.
    kit.Point(50, 50);
    kit.Push(FInputDevice::EVENT_MOUSE_BUTTON_DOWN, 0);
    // The press is processed in a tick of its own before the release is pushed, and the two
    // together must give a single pair of events.
    kit.Tick();
    kit.Push(FInputDevice::EVENT_MOUSE_BUTTON_UP, 0);
    kit.Tick();
    EXPECT_EQ(seen, (Log{"CheckStateChangedPreview 0 user 0", "CheckStateChanged 1 user 0"}));
}

// Radio buttons A, B, C of group "G" and D of NONE under the root, E of "G"
// under another panel; A is checked.
struct Radios {
    // The watches come last, after the groups and the checked states are set. E is watched
    // although no test expects a line from it: an unwanted change of E would show up as an extra
    // line in the log.
    explicit Radios(ButtonKit& kit) {
        kit.Screen();
        a = kit.Add<FRadioButton>("A", 0, 0);
        b = kit.Add<FRadioButton>("B", 100, 0);
        c = kit.Add<FRadioButton>("C", 200, 0);
        d = kit.Add<FRadioButton>("D", 300, 0);
        // D is left out and keeps the group NONE that a new button starts with.
        for (FRadioButton* r : {a, b, c}) r->Group = FName("G");
        a->CheckState = 1;
        FTestUIPanel* other = kit.window->Root(kit.context);
        kit.root->AddChild(other);
        // E is built by hand because kit.Add would put it under the kit's root, next to the
        // others, and the tests need it under a different parent.
        e = new (nullptr, FName("E"), FName::NONE, 0) FRadioButton(nullptr);
        e->Group = FName("G");
        e->CheckState = 1;
        other->AddChild(e);
        kit.window->owned.push_back(e);
        for (FRadioButton* r : {a, b, c, d, e}) {
            std::string name(static_cast<const char*>(r->GetName()));
            kit.Watch(r, {"CheckStateChanged", "Click"}, name);
        }
    }
    FRadioButton *a, *b, *c, *d, *e;
};

TEST(RadioButton, ClickChecksItAndUnchecksItsGroupAmongItsSiblings) {
    ButtonKit kit;
    Radios r(kit);
    r.b->OnClick(kit.window->users[0]);
    // The siblings are unchecked first, in child order, and the clicked button changes after them.
    // C raises its event although its state was 0 already, so the event follows the visit and not
    // a difference in value.
    EXPECT_EQ(kit.Log(), (Log{"A:CheckStateChanged:A", "C:CheckStateChanged:C", "B:CheckStateChanged:B", "B:Click:B"}));
    EXPECT_EQ(r.a->CheckState, 0);
    EXPECT_EQ(r.b->CheckState, 1);
    EXPECT_EQ(r.c->CheckState, 0);
    EXPECT_EQ(r.e->CheckState, 1);  // same group, other parent
    // A checked button clicked again raises only its click.
    kit.Log().clear();
    r.b->OnClick(kit.window->users[0]);
    EXPECT_EQ(kit.Log(), (Log{"B:Click:B"}));
    // NONE matches NONE only.
    FRadioButton* d2 = kit.Add<FRadioButton>("D2", 400, 0);
    kit.Watch(d2, {"CheckStateChanged"}, "D2");
    kit.Log().clear();
    // D and D2 both have the group NONE and so form a group of their own. B belongs to "G" and
    // stays checked, and the log has no line from A, B or C.
    r.d->OnClick(kit.window->users[0]);
    EXPECT_EQ(kit.Log(), (Log{"D2:CheckStateChanged:D2", "D:CheckStateChanged:D", "D:Click:D"}));
    EXPECT_EQ(r.b->CheckState, 1);
}

TEST(RadioButton, WithoutParentOrSiblingWalkOnlyItselfIsChecked) {
    ButtonKit kit;
    kit.Screen();
    FRadioButton* sibling = kit.Add<FRadioButton>("S", 0, 0);
    sibling->CheckState = 1;
    // A parent whose walk is empty (a content control) and no parent, context or not.
    FLabel* label = kit.Add<FLabel>("L", 100, 0);
    FRadioButton* inLabel = new (nullptr, FName("InLabel"), FName::NONE, 0) FRadioButton(nullptr);
    // The label takes the button as a child but does not show it in its sibling walk, so the click
    // finds nobody to uncheck, not even the button itself.
    label->AddChild(inLabel);
    kit.window->owned.push_back(inLabel);
    FRadioButton* alone = new (nullptr, FName("Alone"), FName::NONE, 0) FRadioButton(kit.context);
    FRadioButton* nowhere = new (nullptr, FName("Nowhere"), FName::NONE, 0) FRadioButton(nullptr);
    kit.window->owned.insert(kit.window->owned.end(), {alone, nowhere});
    for (FRadioButton* radio : {inLabel, alone, nowhere}) {
        radio->OnClick(kit.window->users[0]);
        EXPECT_EQ(radio->CheckState, 1);
    }
    // The sibling has the same group, NONE, as the three clicked buttons. It stays checked because
    // a shared group counts only among the children of one parent.
    EXPECT_EQ(sibling->CheckState, 1);
    // A check box of no context and no parent clicks as well.
    FCheckBox* box = new (nullptr, FName("Box"), FName::NONE, 0) FCheckBox(nullptr);
    kit.window->owned.push_back(box);
    box->OnClick(kit.window->users[0]);
    EXPECT_EQ(box->CheckState, 1);
}

TEST(RadioButton, HandlerThatRemovesSiblingsDoesNotBreakTheWalk) {
    ButtonKit kit;
    Radios r(kit);
    FTestUIPanel* root = kit.root;
    FRadioButton* c = r.c;
    // The handler sits on A, the first sibling visited, so the removal happens while C is still
    // waiting for its turn. It empties the root as well, which detaches the clicked button B in
    // the middle of its own click.
    kit.Subscribe(r.a, "CheckStateChanged", "remover", [root, c](FObject*, FUIElement::EventArgs*) {
        root->RemoveChild(c);
        root->RemoveAllChildren();
    });
    r.b->OnClick(kit.window->users[0]);
    // C was taken out by the handler and still heard of the change.
    EXPECT_EQ(kit.Log(), (Log{"A:CheckStateChanged:A", "remover:A", "C:CheckStateChanged:C", "B:CheckStateChanged:B",
                              "B:Click:B"}));
    // B has no parent any more at this point, yet it still became checked and raised both of its
    // events.
    EXPECT_EQ(r.b->CheckState, 1);
    EXPECT_EQ(root->GetChildCount(), 0);
}

TEST(RadioButton, DeepCloneCarriesTheSourceNameShallowTheGivenOne) {
    ButtonKit kit;
    kit.Screen();
    FRadioButton* source = kit.Add<FRadioButton>("Source", 0, 0);
    source->Group = FName("G");
    source->CheckState = 1;
    for (int32_t deep : {0, 1}) {
        SCOPED_TRACE(deep);
        // The requested name is the same in both passes. Only the shallow copy takes it, while the
        // deep one answers to "Source"; the group and the checked state are carried over either
        // way.
        FObject* clone = source->Clone(FName("Asked"), FName::NONE, nullptr, 0, deep);
        ASSERT_NE(clone, nullptr);
        ASSERT_TRUE(clone->IsInstanceOf(FRadioButton::StaticGetClass()));
        EXPECT_EQ(clone->GetName(), FName(deep ? "Source" : "Asked"));
        EXPECT_EQ(static_cast<FRadioButton*>(clone)->Group, FName("G"));
        EXPECT_EQ(static_cast<FRadioButton*>(clone)->CheckState, 1);
        // The clone is in no owned list, so the test gives up its reference here.
        clone->Release();
    }
}

TEST(CheckStateRecords, RoundTripInBothByteOrdersWithoutEvents) {
    ButtonKit kit;
    kit.Screen();
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        FCheckBox* box = kit.Add<FCheckBox>("X", 0, 0);
        box->CheckState = 2;
        box->ThreeState = 1;
        std::vector<uint8_t> bytes = SaveRecord(box, little);
        // The record ends with CheckState and then ThreeState, which gives the words 2 and 1.
        EXPECT_EQ(TailWords(bytes, little, 2), (std::vector<uint32_t>{2, 1}));
        FCheckBox* boxCopy = kit.Add<FCheckBox>("Y", 0, 0);
        // The copy is watched before it loads, so an event raised by the loading itself would
        // reach the log that is checked for emptiness below.
        kit.Watch(boxCopy, {"CheckStateChangedPreview", "CheckStateChanged", "Click"}, "Y");
        ByteArchive in(little);
        in.bytes = bytes;
        in.OpenForLoading();
        boxCopy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        EXPECT_EQ(boxCopy->CheckState, 2);
        EXPECT_EQ(boxCopy->ThreeState, 1);

        FRadioButton* radio = kit.Add<FRadioButton>("R", 0, 0);
        radio->CheckState = 1;
        radio->Group = FName("Colours");
        bytes = SaveRecord(radio, little);
        FRadioButton* radioCopy = kit.Add<FRadioButton>("S", 0, 0);
        kit.Watch(radioCopy, {"CheckStateChanged", "Click"}, "S");
        ByteArchive again(little);
        again.bytes = bytes;
        again.OpenForLoading();
        radioCopy->Serialize(again);
        ASSERT_FALSE(again.IsFailed());
        EXPECT_EQ(radioCopy->CheckState, 1);
        EXPECT_EQ(radioCopy->Group, FName("Colours"));
        EXPECT_TRUE(kit.Log().empty());

        // A record cut short fails and changes nothing.
        ByteArchive cut(little);
        // The full record holds 1 and "Colours". After the failed load both fields still have
        // their starting values, 0 and NONE, so a broken record never leaves a button half loaded.
        cut.bytes.assign(bytes.begin(), bytes.end() - 2);
        cut.OpenForLoading();
        FRadioButton* unchanged = kit.Add<FRadioButton>("U", 0, 0);
        unchanged->Serialize(cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(unchanged->CheckState, 0);
        EXPECT_EQ(unchanged->Group, FName::NONE);
    }
}

TEST(CheckStateRecords, ClassesAndProperties) {
    ButtonKit kit;
    for (FClass* objectClass : {FCheckBox::StaticGetClass(), FRadioButton::StaticGetClass()}) {
        EXPECT_TRUE(objectClass->IsConstructible());
        EXPECT_EQ(objectClass->GetSuperClass(), FButtonBase::StaticGetClass());
    }
    kit.Screen();
    FCheckBox* box = kit.Add<FCheckBox>("X", 0, 0);
    FRadioButton* radio = kit.Add<FRadioButton>("R", 0, 0);
    // The outer of a property is the class that declares it. Both classes declare a CheckState of
    // their own and do not inherit one from FButtonBase, so a lookup by name has to start from the
    // right class.
    EXPECT_EQ(box->FindProperty(FName("CheckState"))->GetOuter(), FCheckBox::StaticGetClass());
    EXPECT_EQ(radio->FindProperty(FName("CheckState"))->GetOuter(), FRadioButton::StaticGetClass());
    EXPECT_EQ(radio->FindProperty(FName("Group"))->GetOuter(), FRadioButton::StaticGetClass());
    EXPECT_EQ(box->FindProperty(FName("Group")), nullptr);
    // The two "CheckStateChanged" events are separate.
    EXPECT_NE(FCheckBox::EventIDCheckStateChanged, FRadioButton::EventIDCheckStateChanged);
}

}  // namespace checkboxtest
