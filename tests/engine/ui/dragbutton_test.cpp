/*
 * Checks how drag buttons and repeat buttons turn pointer, controller, focus and tick input into
 * ordered events, and how a repeat button's times survive saving and loading. The drag tests send
 * input through the window with Step, while DragScreen writes the button's events to the kit's
 * log. That log is compared as a whole, so a missing, extra or reordered event fails the test. The
 * repeat timing tests call the button's handlers directly instead, move a controlled clock or step
 * count, and note when each Click arrives. Every test builds its own ButtonKit, and logs are
 * cleared between phases so that each comparison covers one phase only.
 */
#include "engine/ui/dragbutton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "buttonfixture.h"
#include "engine/core/class.h"
#include "engine/ui/button.h"
#include "engine/ui/repeatbutton.h"
#include "support/modules/bytearchive.h"
#include "support/modules/steppedrun.h"

namespace dragbuttontest {

using Log = std::vector<std::string>;
using In = FInputDevice;

// A drag button D at (0, 0) of user 0, its events journaled with the
// drag values.
struct DragScreen {
    // The second button at x = 200 gives the tests something else to point at: x = 250 lies over
    // it and off D. Layout comes after both buttons are added and before any pointer input.
    explicit DragScreen(ButtonKit& kit) {
        kit.Screen();
        d = kit.Add<FDragButton>("D", 0, 0);
        kit.Add<FDragButton>("Other", 200, 0);
        kit.Layout();
        kit.Watch(d, {"DragStarted", "DragFinished", "Click"}, "D");
        // Each Drag leaves two log entries: the kit's own "D:Drag:D", then this callback's values,
        // such as "60,0 user 0". Without a user the index is written as -1, so the callback never
        // dereferences null.
        kit.Subscribe(d, "Drag", "D:Drag", [&kit](FObject*, FUIElement::EventArgs* args) {
            auto* drag = static_cast<FDragButton::DragEventArgs*>(args);
            kit.Log().push_back(std::to_string(int(drag->X)) + "," + std::to_string(int(drag->Y)) + " user " +
                                std::to_string(drag->User ? drag->User->GetUserIndex() : -1));
        });
    }
    FDragButton* d;
};

// The pointer is placed before the event is pushed, and the tick comes last, so one call covers
// one whole input. The value is a button index for button events and a coordinate for moves. The x
// argument places the pointer separately, so a move has to pass its position twice.
void Step(ButtonKit& kit, float x, int32_t type, int32_t value, int32_t device = 4) {
    kit.Point(x, 50);
    kit.Push(type, value, device);
    kit.Tick();
}

// Follows one drag from press to release and checks the full order: DragFinished comes before
// Click.
TEST(DragButton, PressMovesAndReleaseRaiseStartedDragsFinishedThenClick) {
    ButtonKit kit;
    DragScreen screen(kit);
    Step(kit, 50, In::EVENT_MOUSE_BUTTON_DOWN, 0);
    EXPECT_EQ(screen.d->Dragging, 1);
    // A move event carries one axis, and the other reads as 0 in the drag arguments. Moving to x
    // 60 therefore logs "60,0", and moving to y 70 logs "0,70", not "60,70".
    Step(kit, 60, In::EVENT_MOUSE_X, 60);
    Step(kit, 60, In::EVENT_MOUSE_Y, 70);
    Step(kit, 250, In::EVENT_MOUSE_X, 250);  // captured: still the drag button's
    Step(kit, 80, In::EVENT_MOUSE_BUTTON_UP, 0);
    EXPECT_EQ(kit.Log(), (Log{"D:DragStarted:D", "D:Drag:D", "60,0 user 0", "D:Drag:D", "0,70 user 0", "D:Drag:D",
                              "250,0 user 0", "D:DragFinished:D", "D:Click:D"}));
    EXPECT_EQ(screen.d->Dragging, 0);
    // Moves without a drag raise nothing.
    kit.Log().clear();
    Step(kit, 70, In::EVENT_MOUSE_X, 70);
    EXPECT_TRUE(kit.Log().empty());
}

// Button 1 still presses and clicks, but only button 0 starts a drag, so the move in between
// leaves no entry in the log.
TEST(DragButton, OtherPointerButtonsPressWithoutDragging) {
    ButtonKit kit;
    DragScreen screen(kit);
    Step(kit, 50, In::EVENT_MOUSE_BUTTON_DOWN, 1);
    EXPECT_EQ(screen.d->Dragging, 0);
    EXPECT_EQ(screen.d->Pressed, 1);
    Step(kit, 60, In::EVENT_MOUSE_X, 60);
    Step(kit, 60, In::EVENT_MOUSE_BUTTON_UP, 1);
    EXPECT_EQ(kit.Log(), (Log{"D:Click:D"}));
}

TEST(DragButton, ControllerButtonZeroDragsAndEveryLossOfFocusFinishes) {
    ButtonKit kit;
    DragScreen screen(kit);
    FUser* user = kit.window->users[0];
    // A loss of focus without any press still finishes.
    screen.d->Focus(user);
    // Taking the focus away is enough to raise DragFinished, so a handler can receive it without a
    // DragStarted before it.
    kit.window->window->SetFocusElement(user, nullptr);
    EXPECT_EQ(kit.Log(), (Log{"D:DragFinished:D"}));
    kit.Log().clear();
    // The press comes from device 0, but the move below uses Step's default device 4 and still
    // drags for the same user.
    Step(kit, 50, In::EVENT_CONTROLLER_BUTTON_DOWN, 0, 0);
    EXPECT_EQ(screen.d->Dragging, 1);
    Step(kit, 55, In::EVENT_MOUSE_X, 55);
    Step(kit, 55, In::EVENT_CONTROLLER_BUTTON_UP, 0, 0);
    // The release focuses the button again first: its loss of focus finishes too.
    EXPECT_EQ(kit.Log(), (Log{"D:DragStarted:D", "D:Drag:D", "55,0 user 0", "D:DragFinished:D", "D:DragFinished:D",
                              "D:Click:D"}));
    // Released over the other button: the focused drag button still gets
    // the release and clicks, then the focus moving away finishes it again.
    kit.Log().clear();
    Step(kit, 50, In::EVENT_MOUSE_BUTTON_DOWN, 0);
    // D still has the focus from the release before, which is why this log ends with a second
    // DragFinished, unlike the test below where D never had it.
    Step(kit, 250, In::EVENT_MOUSE_BUTTON_UP, 0);
    EXPECT_EQ(kit.Log(), (Log{"D:DragStarted:D", "D:DragFinished:D", "D:Click:D", "D:DragFinished:D"}));
    EXPECT_EQ(screen.d->Dragging, 0);
    EXPECT_FALSE(screen.d->HasState(FUIElement::STATE_MOUSE_CAPTURED));
}

// Here D is never focused, so the capture alone brings it the release made over the other button,
// and DragFinished is raised once.
TEST(DragButton, ReleasedAwayFromItWithoutFocusStillFinishesAndClicks) {
    ButtonKit kit;
    DragScreen screen(kit);
    Step(kit, 50, In::EVENT_MOUSE_BUTTON_DOWN, 0);
    Step(kit, 250, In::EVENT_MOUSE_X, 250);
    Step(kit, 250, In::EVENT_MOUSE_BUTTON_UP, 0);
    EXPECT_EQ(kit.Log(), (Log{"D:DragStarted:D", "D:Drag:D", "250,0 user 0", "D:DragFinished:D", "D:Click:D"}));
    EXPECT_EQ(screen.d->Dragging, 0);
    EXPECT_EQ(screen.d->Pressed, 0);
    EXPECT_FALSE(screen.d->HasState(FUIElement::STATE_MOUSE_CAPTURED));
    // A release away from the button must not give it the focus.
    EXPECT_NE(kit.window->users[0]->GetFocusElement(), screen.d);
}

TEST(RepeatButton, PointerReleaseThroughTheWindowClicksBeforeTheFocusIsTakenAgain) {
    ButtonKit kit;
    kit.Screen();
    FRepeatButton* r = kit.Add<FRepeatButton>("R", 0, 0);
    kit.Layout();
    kit.Watch(r, {"Click", "LostFocus", "GotFocus"}, "R");
    r->Focus(kit.window->users[0]);
    // Drops the GotFocus that the focus call above has just logged, since the button was already
    // being watched.
    kit.Log().clear();
    Step(kit, 50, In::EVENT_MOUSE_BUTTON_DOWN, 0);
    Step(kit, 50, In::EVENT_MOUSE_BUTTON_UP, 0);
    // The release clicks; the focus it then takes again ends the press.
    EXPECT_EQ(kit.Log(), (Log{"R:Click:R", "R:LostFocus:R", "R:GotFocus:R"}));
    EXPECT_EQ(r->Pressed, 0);
    EXPECT_FALSE(r->HasState(FUIElement::STATE_MOUSE_CAPTURED));
}

// Repeat button actions at times in milliseconds after the focus.
enum Action { FOCUS, PRESS, RELEASE, TICK, DISABLE, ENABLE, BLUR };
// One script entry. Ms is absolute, not a gap, and entries must be in rising order because the
// clock is advanced by the difference to the one before.
struct At {
    int Ms;
    Action What;
};

TEST(RepeatButton, RepeatsAfterTheDelayThenAtTheIntervalWhileHeld) {
    struct Case {
        const char* Name;
        std::vector<At> Script;
        std::vector<int> Clicks;  // ms of each click
    };
    // With a delay of 500 ms and an interval of 100 ms, the delay counts from the focus, not from
    // the press. In the first case the focus at 0 and press at 200 give the first repeat at 500,
    // the tick at 710 is only 10 ms after the click at 700 and is skipped, and the release at 850
    // adds its own click. In the second, the click at 900 makes 950 too early and 1001 due. In the
    // disabled case the press at 700 repeats nothing, and the focus at 900 starts a new delay that
    // ends at 1400.
    const Case cases[] = {
        {"focused at 0, pressed at 200, released at 850",
         {{0, FOCUS}, {100, TICK}, {200, PRESS}, {300, TICK}, {450, TICK}, {500, TICK}, {550, TICK}, {600, TICK},
          {650, TICK}, {700, TICK}, {710, TICK}, {800, TICK}, {850, RELEASE}, {900, TICK}, {1200, TICK}},
         {500, 600, 700, 800, 850}},
        {"late ticks repeat once each, counted from the last click",
         {{0, FOCUS}, {0, PRESS}, {900, TICK}, {950, TICK}, {1001, TICK}, {1001, TICK}},
         {900, 1001}},
        {"focused 3 s before the press: clicks on the first tick after it",
         {{0, FOCUS}, {3000, PRESS}, {3016, TICK}, {3032, TICK}, {3116, TICK}},
         {3016, 3116}},
        {"later presses in one focus repeat at the interval",
         {{0, FOCUS}, {0, PRESS}, {500, TICK}, {520, RELEASE}, {700, PRESS}, {700, TICK}, {750, TICK}},
         {500, 520, 700}},
        {"disabled while held: released, no more repeats until focused again",
         {{0, FOCUS}, {0, PRESS}, {500, TICK}, {550, DISABLE}, {600, TICK}, {650, ENABLE}, {700, PRESS}, {800, TICK},
          {900, FOCUS}, {1000, PRESS}, {1400, TICK}, {1500, TICK}},
         {500, 1400, 1500}},
        {"losing focus stops it", {{0, FOCUS}, {0, PRESS}, {100, BLUR}, {600, TICK}}, {}},
        {"not pressed: no repeats", {{0, FOCUS}, {600, TICK}, {700, TICK}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new kit for each case keeps clock, focus and press state from leaking into the next.
        ButtonKit kit;
        kit.Screen();
        FRepeatButton* r = kit.Add<FRepeatButton>("R", 0, 0);
        FUser* user = kit.window->users[0];
        int now = 0;
        std::vector<int> clicks;
        kit.Subscribe(r, "Click", "R", [&](FObject*, FUIElement::EventArgs* args) {
            EXPECT_EQ(args->User, user);
            clicks.push_back(now);
        });
        for (const At& at : c.Script) {
            // The clock counts in microseconds, so going from 200 to 300 ms advances it by 100000.
            // The difference needs the old value of now, which is updated afterwards but before
            // the action, so that a click is noted at its own time.
            kit.window->clock.Advance(int64_t(at.Ms - now) * 1000);
            now = at.Ms;
            FUIElement::MouseButtonEventArgs button;
            button.User = user;
            switch (at.What) {
                case FOCUS:
                    r->Focus(user);
                    break;
                case PRESS:
                    r->OnMouseButtonDown(&button);
                    break;
                case RELEASE:
                    r->OnMouseButtonUp(&button);
                    break;
                case TICK:
                    kit.Tick();
                    break;
                case DISABLE:
                    r->Enable(0);
                    break;
                case ENABLE:
                    r->Enable(1);
                    break;
                case BLUR:
                    kit.window->window->SetFocusElement(user, nullptr);
                    break;
            }
        }
        EXPECT_EQ(clicks, c.Clicks);
    }
}

// Shows that in a stepped run the repeat follows the steps even when the clock disagrees.
TEST(RepeatButton, InARunByStepsRepeatsByTheStepsNotTheClock) {
    ButtonKit kit;
    kit.Screen();
    FRepeatButton* r = kit.Add<FRepeatButton>("R", 0, 0);
    // Neither time is a whole number of steps: no click falls on a bound.
    r->Delay = 0.21f;
    r->Interval = 0.11f;
    FUser* user = kit.window->users[0];
    // A click raised before the first step would be noted as -1 and fail the comparison.
    int64_t at = -1;
    std::vector<int64_t> clicks;
    kit.Subscribe(r, "Click", "R", [&](FObject*, FUIElement::EventArgs*) { clicks.push_back(at); });
    // The clock runs a second a step, where every tick after the first
    // would click.
    RunBySteps(60, [&](int64_t step) {
        at = step;
        kit.window->clock.Advance(1000000);
        if (step == 10) {
            r->Focus(user);
            FUIElement::MouseButtonEventArgs button;
            button.User = user;
            r->OnMouseButtonDown(&button);
        }
        // The tick of step 10 comes right after the focus and press and must not click, as the
        // delay has only begun. At 60 steps a second 0.21 s is 12.6 steps, so the first click
        // falls on the 13th, step 23; 0.11 s is 6.6, so the others follow every 7.
        kit.Tick();
    });
    // Focused and pressed at step 10: the delay is 13 steps, the interval 7.
    EXPECT_EQ(clicks, (std::vector<int64_t>{23, 30, 37, 44, 51, 58}));
}

TEST(RepeatButton, DisablingReleasesTheCaptureAndStopsTheTicks) {
    ButtonKit kit;
    kit.Screen();
    FRepeatButton* r = kit.Add<FRepeatButton>("R", 0, 0);
    FUser* user = kit.window->users[0];
    r->Focus(user);
    // The focus alone asks for ticks and sets the repeat user, before anything is pressed.
    EXPECT_TRUE(r->GetUIElementFlags() & FUIElement::FLAG_WANTS_TICK);
    EXPECT_EQ(r->RepeatUser, user);
    FUIElement::MouseButtonEventArgs button;
    button.User = user;
    r->OnMouseButtonDown(&button);
    EXPECT_TRUE(r->HasState(FUIElement::STATE_MOUSE_CAPTURED));
    r->Enable(0);
    kit.Tick();
    EXPECT_EQ(r->Pressed, 0);
    EXPECT_FALSE(r->HasState(FUIElement::STATE_MOUSE_CAPTURED));
    EXPECT_FALSE(r->GetUIElementFlags() & FUIElement::FLAG_WANTS_TICK);
    EXPECT_EQ(r->RepeatUser, user);  // kept until focus goes
    kit.window->window->SetFocusElement(user, nullptr);
    EXPECT_EQ(r->RepeatUser, nullptr);
}

TEST(RepeatButton, RecordKeepsDelayAndIntervalAndRefusesTimesThatAreNone) {
    ButtonKit kit;
    kit.Screen();
    // Both byte orders are tried, so a field read without swapping would show.
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        FRepeatButton* source = kit.Add<FRepeatButton>("R", 0, 0);
        source->Delay = 0.25f;
        source->Interval = 0.05f;
        std::vector<uint8_t> bytes = SaveRecord(source, little);
        FRepeatButton* copy = kit.Add<FRepeatButton>("C", 0, 0);
        ByteArchive in(little);
        in.bytes = bytes;
        in.OpenForLoading();
        copy->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->Delay, 0.25f);
        EXPECT_EQ(copy->Interval, 0.05f);

        const float bad[] = {NAN, INFINITY, -0.5f};
        // Field 0 damages the Delay and field 1 the Interval. The other one keeps a valid value,
        // so the error can only come from the damaged field.
        for (int field = 0; field < 2; field++) {
            for (float value : bad) {
                SCOPED_TRACE(testing::Message() << field << " " << value);
                FRepeatButton* damaged = kit.Add<FRepeatButton>("Damaged", 0, 0);
                damaged->Delay = field == 0 ? value : 0.25f;
                damaged->Interval = field == 1 ? value : 0.05f;
                ByteArchive wrong(little);
                wrong.bytes = SaveRecord(damaged, little);
                wrong.OpenForLoading();
                FRepeatButton* target = kit.Add<FRepeatButton>("T", 0, 0);
                const wchar_t* named = field == 0 ? L"the Delay of the repeat button T" : L"the Interval of the repeat button T";
                // The log is shared by all rounds of the loop, so the counts are taken before
                // loading and compared as differences: exactly one new error, and it names the
                // field and the button.
                const int errors = kit.window->log.CountUpTo(FTextDevice::FORMAT_ERROR, L"");
                const int naming = kit.window->log.CountUpTo(FTextDevice::FORMAT_ERROR, named);
                target->Serialize(wrong);
                EXPECT_TRUE(wrong.IsFailed());
                // Both times are expected at 0.5 and 0.1 whichever field was bad: a valid Delay of
                // 0.25 beside a bad Interval is not kept either.
                EXPECT_EQ(target->Delay, 0.5f);
                EXPECT_EQ(target->Interval, 0.1f);
                EXPECT_EQ(kit.window->log.CountUpTo(FTextDevice::FORMAT_ERROR, L""), errors + 1);
                EXPECT_EQ(kit.window->log.CountUpTo(FTextDevice::FORMAT_ERROR, named), naming + 1);
            }
        }
    }
    // A drag button's record is the content control's alone.
    FDragButton* drag = kit.Add<FDragButton>("D", 0, 0);
    FButton* plain = kit.Add<FButton>("B", 0, 0);
    // The bytes must match although the two buttons differ in class and name, so a field added to
    // the drag button's record would fail here.
    EXPECT_EQ(SaveRecord(drag, true), SaveRecord(plain, true));
}

}  // namespace dragbuttontest
