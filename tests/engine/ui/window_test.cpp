/*
 * Feeds scripted input to a window, ticks it and checks which element gets which event, who holds
 * hover and focus, and what is drawn. A typical test lays out a screen, places the pointer, queues
 * events and calls kit.Tick, which handles everything queued so far. The results are then read
 * from the recorder's log, from the user or from the graphics device's calls. The layout has to be
 * updated before the first tick, because hover depends on the places of the elements. The last two
 * tests build their own kits, one with remotes as input and one to start the engine twice.
 */
#include "engine/ui/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/registration.h"
#include "engine/app/staticlight.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/system/core.h"
#include "engine/ui/uicontext.h"
#include "engine/ui/uielement.h"
#include "engine/ui/uitemplate.h"
#include "platform/kpad/kpad.h"
#include "platform/wpad/wpad.h"
#include "support/modules/steppedrun.h"
#include "support/modules/uikit.h"

namespace windowtest {

using Log = std::vector<std::string>;
const int32_t kPointer = 4;  // user 0's pointer

// The test framework builds a new fixture for each test, so every test gets its own kit, and a and
// b stay null until Screen has run.
class WindowTest : public ::testing::Test {
protected:
    // A context of user 0 with a root placing two 100 x 100 leaves A (0, 0) and B (200, 0).
    FUIContext* Screen(uint32_t flags = 0) {
        FUIContext* context = kit.Context(flags, {0});
        FTestUIPanel* root = kit.Root(context);
        // Without this flag the root could be hit itself, and the gap between the leaves would no
        // longer count as empty.
        root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        a = kit.Leaf(root, "A", 0, 0, 100, 100);
        b = kit.Leaf(root, "B", 200, 0, 100, 100);
        context->Lock();
        context->UpdateLayout();
        context->Unlock();
        return context;
    }
    void Point(float x, float y) { kit.scripted->SetPointer(kPointer, x, y); }
    // The script takes the device before the value; here it comes last so that the pointer can be
    // the default. Axis events call the script directly, since they carry the axis as a fourth
    // argument.
    void Push(int32_t type, int32_t value, int32_t device = kPointer) { kit.scripted->Push(type, device, value); }

    UIWindowKit kit;
    FTestUILeaf* a = nullptr;
    FTestUILeaf* b = nullptr;
};

TEST_F(WindowTest, HoverEntersAndLeavesAsThePointerMoves) {
    Screen();
    // A watched event is logged as label, event and element name, the label being the element's
    // name unless one is given. A subscribed handler is logged as its own label and the element
    // name, such as "mods:A".
    for (FTestUILeaf* leaf : {a, b}) kit.recorder.Watch(leaf, {"MouseEnter", "MouseLeave"});
    Point(50, 50);
    kit.Tick();
    Point(250, 50);
    kit.Tick();
    // x 150 lies between A's right edge at 100 and B's left edge at 200, so B is left and nothing
    // is entered.
    Point(150, 50);
    kit.Tick();
    EXPECT_EQ(kit.recorder.log, (Log{"A:MouseEnter:A", "A:MouseLeave:A", "B:MouseEnter:B", "B:MouseLeave:B"}));
    EXPECT_EQ(kit.users[0]->GetHoverElement(), nullptr);
    EXPECT_FALSE(b->HasState(FUIElement::STATE_MOUSE_HOVER));
    // Users at or below state 2 take no part.
    kit.users[0]->SetUserState(2);
    // The same point gave a hover on A at the start, so a null hover now comes from the user's
    // state alone.
    Point(50, 50);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->GetHoverElement(), nullptr);
}

TEST_F(WindowTest, ReleaseFocusesTheHoveredElementOrClearsTheFocus) {
    Screen();
    // B can still be hovered but cannot take the focus, so a release over it has to clear the
    // focus instead of moving it.
    b->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    Point(50, 50);
    Push(FInputDevice::EVENT_MOUSE_BUTTON_DOWN, 0);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->GetFocusElement(), nullptr);  // a press moves no focus
    Push(FInputDevice::EVENT_MOUSE_BUTTON_UP, 0);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->GetFocusElement(), a);
    Point(250, 50);
    Push(FInputDevice::EVENT_MOUSE_BUTTON_DOWN, 0);
    Push(FInputDevice::EVENT_MOUSE_BUTTON_UP, 0);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->GetFocusElement(), nullptr);
    EXPECT_FALSE(a->HasState(FUIElement::STATE_FOCUSED));
    // Another user's events are not this user's.
    Point(50, 50);
    // Device 5 is not this user's pointer, which is 4. The focus is null at this point, so a
    // release wrongly taken as the user's own would show up as a focus on A.
    Push(FInputDevice::EVENT_MOUSE_BUTTON_UP, 0, 5);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->GetFocusElement(), nullptr);
}

TEST_F(WindowTest, KeysAndControllerGoToTheFocusWithModifiers) {
    Screen();
    a->Focus(kit.users[0]);
    Log modifiers;
    // The preview is logged before the event itself. ControllerButtonDown is watched too, but
    // nothing in the first tick raises it.
    kit.recorder.Watch(a, {"KeyDownPreview", "KeyDown", "ControllerButtonDown", "ControllerMove"});
    kit.recorder.Subscribe(a, "KeyDown", "mods", [&](FObject*, FUIElement::EventArgs* args) {
        auto* key = static_cast<FUIElement::KeyEventArgs*>(args);
        modifiers.push_back(std::to_string(key->Modifiers) + " " + std::to_string(key->Key));
    });
    // Both keys are held while key 15 goes down, and the handler then sees Modifiers 3 together
    // with Key 15.
    kit.scripted->m_KeysDown = {42, 29};
    Point(250, 50);  // the pointer elsewhere: keys still go to the focus
    Push(FInputDevice::EVENT_KEY_DOWN, 15, -2);
    kit.scripted->Push(FInputDevice::EVENT_CONTROLLER_AXIS, 0, 0, 11);  // axis 11: not passed on
    kit.scripted->Push(FInputDevice::EVENT_CONTROLLER_AXIS, 0, 0, 1);
    kit.Tick();
    // Only one ControllerMove appears for the two axis events: axis 1 gets through and axis 11
    // does not.
    EXPECT_EQ(kit.recorder.log, (Log{"A:KeyDownPreview:A", "A:KeyDown:A", "mods:A", "A:ControllerMove:A"}));
    EXPECT_EQ(modifiers, (Log{"3 15"}));
    // A controller press moves the focus to the hovered element first.
    kit.recorder.log.clear();
    // The pointer still rests at (250, 50) over B while A has the focus, so the press has to carry
    // the focus from A to B.
    Push(FInputDevice::EVENT_CONTROLLER_BUTTON_DOWN, 0, 0);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->GetFocusElement(), b);
    // A disabled focus gets nothing.
    kit.recorder.Watch(b, {"KeyDown"});
    b->Enable(0);
    // The log is emptied after Enable, so whatever disabling B may have recorded is not mistaken
    // for the key.
    kit.recorder.log.clear();
    Push(FInputDevice::EVENT_KEY_DOWN, 15, -2);
    kit.Tick();
    EXPECT_TRUE(kit.recorder.log.empty());
}

// Capture redirects the pointer's events but not the hover: A receives the moves and the press
// although the pointer is over B, which logs nothing and is still reported as the hovered element.
TEST_F(WindowTest, CapturedElementGetsThePointerAnywhere) {
    Screen();
    kit.recorder.Watch(a, {"MouseMovePreview", "MouseMove", "MouseButtonDown"});
    kit.recorder.Watch(b, {"MouseMove", "MouseButtonDown"});
    std::vector<float> moves;
    kit.recorder.Subscribe(a, "MouseMove", "value", [&](FObject*, FUIElement::EventArgs* args) {
        auto* mouse = static_cast<FUIElement::MouseEventArgs*>(args);
        moves.insert(moves.end(), {mouse->MoveValue.x, mouse->MoveValue.y, mouse->MoveValue.z});
    });
    a->CaptureMouse(kit.users[0]);
    Point(250, 40);
    Push(FInputDevice::EVENT_MOUSE_X, 250);
    Push(FInputDevice::EVENT_MOUSE_Y, 40);
    Push(FInputDevice::EVENT_MOUSE_BUTTON_DOWN, 0);
    kit.Tick();
    EXPECT_EQ(kit.recorder.log, (Log{"A:MouseMovePreview:A", "A:MouseMove:A", "value:A", "A:MouseMovePreview:A",
                                     "A:MouseMove:A", "value:A", "A:MouseButtonDown:A"}));
    // Each axis event makes a move of its own with only its own component filled: 250 on x gives
    // (250, 0, 0), then 40 on y gives (0, 40, 0).
    EXPECT_EQ(moves, (std::vector<float>{250, 0, 0, 0, 40, 0}));
    EXPECT_EQ(kit.users[0]->GetHoverElement(), b);
}

// Previews still reach a disabled element, but the events that would follow them do not. DragBegin
// is watched as well, and its absence from the log shows that the press did not even offer a drag.
TEST_F(WindowTest, DisabledTargetGetsOnlyPreviewsAndStartsNoDrag) {
    Screen();
    a->Enable(0);
    kit.recorder.Watch(a, {"MouseButtonDownPreview", "MouseButtonDown", "MouseButtonUpPreview", "MouseButtonUp",
                           "MouseMovePreview", "MouseMove", "DragBegin"});
    Point(50, 50);
    Push(FInputDevice::EVENT_MOUSE_BUTTON_DOWN, 0);
    Push(FInputDevice::EVENT_MOUSE_X, 50);
    Push(FInputDevice::EVENT_MOUSE_BUTTON_UP, 0);
    kit.Tick();
    EXPECT_EQ(kit.recorder.log, (Log{"A:MouseButtonDownPreview:A", "A:MouseMovePreview:A",
                                     "A:MouseButtonUpPreview:A"}));
    // A disabled element never takes the focus from the pointer.
    EXPECT_EQ(kit.users[0]->GetFocusElement(), nullptr);
}

TEST_F(WindowTest, AcceptedDragIsDroppedWithItsData) {
    Screen();
    // The press offers a drag, and the handler decides: setting Accepted starts it, and the Data
    // written here is kept with the user until the drop.
    kit.recorder.Subscribe(a, "DragBegin", "begin", [](FObject*, FUIElement::EventArgs* args) {
        auto* drag = static_cast<FUIElement::DragEventArgs*>(args);
        drag->Accepted = 1;
        drag->Data = 0xBEEF;
    });
    uint32_t dropped = 0;
    kit.recorder.Subscribe(b, "Drop", "drop", [&](FObject*, FUIElement::EventArgs* args) {
        dropped = static_cast<FUIElement::DragEventArgs*>(args)->Data;
    });
    Point(50, 50);
    Push(FInputDevice::EVENT_MOUSE_BUTTON_DOWN, 0);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->IsDragging(), 1);
    EXPECT_EQ(kit.users[0]->GetDragData(), 0xBEEFu);
    // Another button's release drops nothing; a second press starts no drag.
    Point(250, 50);
    // Button 0 began the drag and has not been released. Button 1 goes down and up over B, and the
    // log still holds only "begin:A", so neither a second offer nor a drop took place.
    Push(FInputDevice::EVENT_MOUSE_BUTTON_DOWN, 1);
    Push(FInputDevice::EVENT_MOUSE_BUTTON_UP, 1);
    kit.Tick();
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(kit.recorder.log, (Log{"begin:A"}));
    Push(FInputDevice::EVENT_MOUSE_BUTTON_UP, 0);
    kit.Tick();
    EXPECT_EQ(dropped, 0xBEEFu);
    EXPECT_EQ(kit.users[0]->IsDragging(), 0);
}

// Guards the order of the steps taken on a release. If the focus moved first, the LostFocus
// handler would set pressed to 0 before MouseButtonUp ran, and the click would be lost.
TEST_F(WindowTest, ReleaseOverAnotherElementReachesTheCapturingOneBeforeTheFocusMoves) {
    Screen();
    FUser* user = kit.users[0];
    // A acts as a button: a press captures and arms it, the release clicks
    // it when armed and lets the pointer go, a loss of focus disarms it.
    int pressed = 0, clicks = 0;
    FUIElement* capturedAtRelease = nullptr;
    kit.recorder.Subscribe(a, "MouseButtonDown", "down", [&](FObject*, FUIElement::EventArgs*) {
        pressed = 1;
        a->CaptureMouse(user);
    });
    kit.recorder.Subscribe(a, "MouseButtonUp", "up", [&](FObject*, FUIElement::EventArgs*) {
        // Read before ReleaseMouse, since the capture is gone afterwards and the check could no
        // longer tell that A had it when the release arrived.
        capturedAtRelease = FUIContext::GetCapturedElement(user);
        a->ReleaseMouse(user);
        if (pressed) clicks++;
        pressed = 0;
    });
    kit.recorder.Subscribe(a, "LostFocus", "blur", [&](FObject*, FUIElement::EventArgs*) { pressed = 0; });
    kit.recorder.Subscribe(a, "DragBegin", "begin", [](FObject*, FUIElement::EventArgs* args) {
        static_cast<FUIElement::DragEventArgs*>(args)->Accepted = 1;
    });
    // Watched after the handlers were subscribed, so for the same event the handler's entry comes
    // first: "blur:A" precedes "A:LostFocus:A".
    kit.recorder.Watch(a, {"LostFocus", "Drop"});
    kit.recorder.Watch(b, {"MouseButtonUpPreview", "MouseButtonUp", "GotFocus", "Drop"});
    // A needs the focus beforehand; otherwise the release over B would take nothing from it and
    // LostFocus would not be raised.
    a->Focus(user);
    Point(50, 50);
    Push(FInputDevice::EVENT_MOUSE_BUTTON_DOWN, 0);
    kit.Tick();
    // The one press did two things: its handler captured the mouse for A, and the accepted
    // DragBegin started a drag.
    EXPECT_EQ(FUIContext::GetCapturedElement(user), a);
    EXPECT_EQ(user->IsDragging(), 1);
    kit.recorder.log.clear();
    Point(250, 50);
    Push(FInputDevice::EVENT_MOUSE_BUTTON_UP, 0);
    kit.Tick();
    // A gets the release with its capture, clicks and takes the drop; only
    // then does the focus follow the pointer to B.
    EXPECT_EQ(capturedAtRelease, a);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(pressed, 0);
    // B logs neither the release nor the drop although the pointer is over it. The drop still goes
    // to A even though A's own handler has just given up the capture.
    EXPECT_EQ(kit.recorder.log, (Log{"up:A", "A:Drop:A", "blur:A", "A:LostFocus:A", "B:GotFocus:B"}));
    EXPECT_EQ(user->IsDragging(), 0);
    EXPECT_EQ(FUIContext::GetCapturedElement(user), nullptr);
    EXPECT_FALSE(a->HasState(FUIElement::STATE_MOUSE_CAPTURED));
    EXPECT_EQ(user->GetFocusElement(), b);
    EXPECT_EQ(user->GetHoverElement(), b);
}

TEST_F(WindowTest, ClickCountGrowsWithinTheDoubleClickTime) {
    Screen();
    std::vector<int> counts;
    kit.recorder.Subscribe(a, "MouseButtonDown", "count", [&](FObject*, FUIElement::EventArgs* args) {
        counts.push_back(static_cast<FUIElement::MouseButtonEventArgs*>(args)->ClickCount);
    });
    Point(50, 50);
    // The fake clock's ticks are coarser than a microsecond.
    const int64_t pauses[] = {1000, 330000, 100000, 330010, 5};
    for (int64_t pause : pauses) {
        kit.clock.Advance(pause);
        Push(FInputDevice::EVENT_MOUSE_BUTTON_DOWN, 2);
        Push(FInputDevice::EVENT_MOUSE_BUTTON_UP, 2);
        kit.Tick();
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 1, 2}));
    // Button numbers a pointer cannot have are passed over, growing nothing.
    Push(FInputDevice::EVENT_MOUSE_BUTTON_DOWN, 1 << 30);
    Push(FInputDevice::EVENT_MOUSE_BUTTON_DOWN, -1);
    kit.Tick();
    EXPECT_EQ(counts.size(), 5u);
    // The records reach up to the highest button pressed so far, button 2, which makes three.
    // Accepting 1 << 30 would have asked for a record for every number below it.
    EXPECT_EQ(kit.users[0]->GetClickRecords().GetCount(), 3);
}

TEST_F(WindowTest, InARunByStepsClicksAreCountedByTheSteps) {
    Screen();
    std::vector<int> counts;
    kit.recorder.Subscribe(a, "MouseButtonDown", "count", [&](FObject*, FUIElement::EventArgs* args) {
        counts.push_back(static_cast<FUIElement::MouseButtonEventArgs*>(args)->ClickCount);
    });
    Point(50, 50);
    // Presses 19 steps (0.317 s) apart are one series, 20 steps (0.333 s)
    // are not; the first at step 0, the run's time 0. The clock runs a
    // second a step, where every press would start a series.
    const std::vector<int64_t> pressed = {0, 19, 38, 58, 59};
    RunBySteps(60, [&](int64_t step) {
        // Advanced on every step, before the early return, so that clock and step time disagree
        // throughout. Counting by the clock would give five ones.
        kit.clock.Advance(1000000);
        if (std::find(pressed.begin(), pressed.end(), step) == pressed.end()) return;
        Push(FInputDevice::EVENT_MOUSE_BUTTON_DOWN, 2);
        Push(FInputDevice::EVENT_MOUSE_BUTTON_UP, 2);
        kit.Tick();
    });
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 1, 2}));
}

// An exclusive context shuts out the others even when it has no elements of its own: the plain
// screen gets no tick, and the pointer over A finds no hover.
TEST_F(WindowTest, ExclusiveContextTakesTicksAndPointer) {
    FUIContext* plain = Screen();
    FTestUILeaf* plainA = a;
    plainA->RaiseUIElementFlags(FUIElement::FLAG_WANTS_TICK);
    kit.recorder.Watch(plainA, {"Tick"});
    FUIContext* exclusive = kit.Context(FUIContext::FLAG_EXCLUSIVE);
    // It was added last and still stands at the head of the list.
    EXPECT_EQ(*kit.window->GetContexts().Begin(), exclusive);
    Point(50, 50);
    kit.Tick();
    EXPECT_TRUE(kit.recorder.log.empty());
    EXPECT_EQ(kit.users[0]->GetHoverElement(), nullptr);
    kit.window->RemoveUIContext(exclusive);
    // Removal takes the context's active and visible flags away, and from the next tick the plain
    // screen is ticked and hovered again.
    EXPECT_EQ(exclusive->UIContextFlags & (FUIContext::FLAG_ACTIVE | FUIContext::FLAG_VISIBLE), 0u);
    kit.Tick();
    EXPECT_EQ(kit.recorder.log, (Log{"A:Tick:A"}));
    EXPECT_EQ(kit.users[0]->GetHoverElement(), plainA);
    (void)plain;
}

// A context added later lies nearer the tail and is asked first. A miss there passes the question
// on to the next one, so a screen blocks those below it only where it is hit.
TEST_F(WindowTest, TheContextNearestTheTailSuppliesTheHover) {
    Screen();
    FTestUILeaf* lower = a;
    FUIContext* upper = kit.Context(0, {0});
    FTestUIPanel* root = kit.Root(upper);
    // If this root could be hit, the pointer at (250, 50) might stop at the upper screen instead
    // of reaching B.
    root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    FTestUILeaf* top = kit.Leaf(root, "Top", 0, 0, 100, 100);
    upper->Lock();
    upper->UpdateLayout();
    upper->Unlock();
    Point(50, 50);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->GetHoverElement(), top);
    // Where the upper screen reports no hit, the lower one decides.
    Point(250, 50);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->GetHoverElement(), b);
    // Moved to the tail, the lower screen decides.
    kit.window->ToTop(*kit.window->GetContexts().Begin());
    EXPECT_EQ(*kit.window->GetContexts().Last(), lower->GetContext());
    Point(50, 50);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->GetHoverElement(), lower);
}

// A context whose state is 0 still gets its last tick, then loses its elements and leaves the
// window, all within one kit.Tick. The cases differ in whether its flags make the window drop one
// more reference.
TEST_F(WindowTest, FinishedContextIsTickedResetAndRemovedInOneTick) {
    struct Case {
        const char* name;
        uint32_t flags;  // the whole word
        int releasedOnceMore;
    } cases[] = {
        {"auto release with active and visible", FUIContext::FLAG_AUTO_RELEASE | 0x6, 1},
        {"auto release alone", FUIContext::FLAG_AUTO_RELEASE, 1},
        {"auto release with another flag", FUIContext::FLAG_AUTO_RELEASE | FUIContext::FLAG_ACTIVATED, 0},
        {"no auto release", 0x7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FUIContext* before = kit.Context();
        FTestUIPanel* beforeRoot = kit.Root(before);
        beforeRoot->RaiseUIElementFlags(FUIElement::FLAG_WANTS_TICK);
        kit.recorder.Watch(beforeRoot, {"Tick"}, "before");
        FUIContext* finished = kit.Context();
        FTestUIPanel* root = kit.Root(finished);
        root->RaiseUIElementFlags(FUIElement::FLAG_WANTS_TICK);
        kit.recorder.Watch(root, {"Tick"}, "finished");
        // Active is added in every case so that the context is ticked at all. The extra release
        // happens only when auto release stands alone or beside active and visible; the ACTIVATED
        // flag in the third case prevents it.
        finished->UIContextFlags = c.flags | FUIContext::FLAG_ACTIVE;
        finished->SetState(0);
        finished->AddRef();  // the reference an auto-released context hands over
        // Taken after AddRef, so it includes the handed-over reference. From a count of n, the
        // first two cases end at n - 2 and the others at n - 1.
        int count = finished->GetRefCount();
        kit.Tick();
        // The context before it is ticked again in the restarted walk.
        EXPECT_EQ(kit.recorder.log, (Log{"before:Tick:Root", "finished:Tick:Root", "before:Tick:Root"}));
        EXPECT_EQ(finished->Elements.GetCount(), 0);
        EXPECT_EQ(root->GetContext(), nullptr);
        EXPECT_EQ(finished->GetRefCount(), count - 1 - c.releasedOnceMore);
        // Where the window did not take the handed-over reference, the test gives it back itself.
        if (!c.releasedOnceMore) finished->Release();
        EXPECT_EQ(kit.window->GetContexts().GetCount(), 1);
        kit.recorder.Clear();
        // Both the log and the window must be empty for the next case, which compares the whole
        // log and expects exactly one context to remain.
        kit.window->ResetUIContext();
    }
}

TEST_F(WindowTest, PendingContextsAreNeitherTickedNorDrawn) {
    FUIContext* loading = kit.Context(0, {0}, false);
    // The flag must be set before AddUIContext, which looks at it to choose between the window's
    // own list and the pending one.
    loading->SetFlags(loading->GetFlags() | FObject::FLAG_JOB_PENDING);
    FTestUIPanel* root = kit.Root(loading);
    // The parameter is kept with the pending entry, which is why 42 can be read back from it
    // below.
    kit.window->AddUIContext(loading, nullptr, 0, 42);
    EXPECT_EQ(kit.window->GetContexts().GetCount(), 0);
    ASSERT_EQ(kit.window->GetPendingContexts().GetCount(), 1);
    EXPECT_EQ(kit.window->GetPendingContexts()[0].Parameter, 42);
    FTestUIGraphicsDevice* device = new (nullptr, FName("Device"), FName::NONE, 0) FTestUIGraphicsDevice();
    FMatrix4 identity;
    identity.Identity();
    {
        // Both passes run on this scene, and its block ends before the device's calls are read and
        // the device is released.
        FScene scene(device, identity, identity, 640.0f, 480.0f);
        kit.window->Render(&scene);
        kit.window->PostRender(&scene);
    }
    EXPECT_TRUE(device->m_Calls.empty());
    device->Release();
    (void)root;
}

// Each kind of context has its own place and direction in the drawing order. One that carries two
// kinds of flag is drawn once for each.
TEST_F(WindowTest, TwoPassesDrawTheContextsInTheirOrder) {
    struct Entry {
        const char* name;
        uint32_t flags;
    } entries[] = {
        {"Plain1", 0},
        {"Over1", FUIContext::FLAG_OVERLAY},
        {"Back1", FUIContext::FLAG_BACK_OVERLAY},
        {"Top1", FUIContext::FLAG_TOP_OVERLAY},
        {"Plain2", 0},
        {"Back2", FUIContext::FLAG_BACK_OVERLAY},
        {"Top2", FUIContext::FLAG_TOP_OVERLAY | FUIContext::FLAG_OVERLAY},
        {"Hidden", 0},
        {"Excl", FUIContext::FLAG_EXCLUSIVE},
    };
    for (const Entry& entry : entries) {
        FUIContext* context = kit.Context(entry.flags);
        // Every context holds a single leaf named after its entry, so the device's calls tell
        // which context was drawn.
        FTestUILeaf* leaf = new (nullptr, FName(entry.name), FName::NONE, 0) FTestUILeaf(context);
        kit.owned.push_back(leaf);
        context->Lock();
        context->UpdateLayout();
        context->Unlock();
        if (std::string(entry.name) == "Hidden") context->UIContextFlags &= ~FUIContext::FLAG_VISIBLE;
    }
    FTestUIGraphicsDevice* device = new (nullptr, FName("Device"), FName::NONE, 0) FTestUIGraphicsDevice();
    FMatrix4 identity;
    identity.Identity();
    std::vector<std::string> drawn;
    {
        FScene scene(device, identity, identity, 640.0f, 480.0f);
        kit.window->Render(&scene);
        kit.window->PostRender(&scene);
    }
    for (const std::string& call : device->m_Calls) {
        // A match at position 0 means the call starts with "Render ", and the seven characters of
        // that prefix are cut off to leave the name.
        if (call.rfind("Render ", 0) == 0) drawn.push_back(call.substr(7));
    }
    device->Release();
    // Plain contexts come in the order they were added, with the exclusive one after them, then
    // the overlays, also in order. Back and top overlays run from the last added to the first:
    // Back2 before Back1, Top2 before Top1. Top2 appears twice because it is also an overlay, and
    // Hidden is missing because its visible flag was cleared.
    EXPECT_EQ(drawn, (Log{"Plain1", "Plain2", "Excl", "Over1", "Top2", "Back2", "Back1", "Top2", "Top1"}));
}

TEST(WindowRemotes, PointerAndButtonsOfScriptedRemotesMoveHoverAndFocus) {
    // With true the kit takes its input from the scripted remotes in kit.feed.
    UIWindowKit kit(true);
    FUIContext* context = kit.Context();
    FTestUIPanel* root = kit.Root(context);
    root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    FTestUILeaf* left = kit.Leaf(root, "Left", 0, 0, 320, 480);
    FTestUILeaf* right = kit.Leaf(root, "Right", 320, 0, 320, 480);
    context->Lock();
    context->UpdateLayout();
    context->Unlock();
    kit.feed->Connect(0, 0, WPAD_DEV_CORE);
    // Positions run from -1 to 1 across the 640 wide screen: (-0.5 + 1) / 2 * 640 = 160 falls in
    // Left, and 0.5 gives 480 in Right. Each Hold scripts one step, and each Tick below plays the
    // next.
    kit.feed->Hold(0, 0, 0).pos = {-0.5f, 0.0f};  // x 160
    kit.feed->Hold(1, 0, KPAD_BUTTON_A);
    kit.feed->Hold(2, 0, KPAD_BUTTON_A).pos = {0.5f, 0.0f};  // x 480, A still held
    kit.feed->Hold(3, 0, 0);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->GetHoverElement(), left);
    kit.Tick();
    // Pressing A already focuses the hovered leaf, unlike a mouse press, which leaves the focus
    // alone.
    EXPECT_EQ(kit.users[0]->GetFocusElement(), left);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->GetHoverElement(), right);
    // Hover follows the remote while A is held, but the focus waits for the release in the last
    // step.
    EXPECT_EQ(kit.users[0]->GetFocusElement(), left);
    kit.Tick();
    EXPECT_EQ(kit.users[0]->GetFocusElement(), right);
    EXPECT_TRUE(right->HasState(FUIElement::STATE_FOCUSED));
}

// Event ids and class pointers are static, so they outlive a kit unless shutting down resets them.
// The second run shows that a start-up after such a reset registers everything again.
TEST(WindowEngine, TwoStartUpsRegisterTheEventsAndClassesAfresh) {
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        {
            UIWindowKit kit;
            FUIContext* context = kit.Context();
            FTestUIPanel* root = kit.Root(context);
            kit.Leaf(root, "Leaf", 0, 0, 10, 10);
            EXPECT_NE(FUIElement::EventIDTick, -1);
            // The stored id has to agree with a lookup by name, in the second run as well as in
            // the first.
            EXPECT_EQ(FUIElement::EventIDTick, FtUIEventID("Tick"));
            kit.Tick();
            // The classes in the engine family's order (the element and template
            // classes come earlier, with the controls that need them).
            FClass* order[] = {FStaticLight::ms_pClass, FUIContext::ms_pClass};
            ASSERT_NE(FUITemplate::ms_pClass, nullptr);
            for (int i = 1; i < 2; i++) {
                ASSERT_NE(order[i], nullptr) << i;
                EXPECT_GT(order[i]->GetIndex(), order[i - 1]->GetIndex()) << i;
            }
            ASSERT_NE(FWindow::ms_pClass, nullptr);
            // Class indices grow in the order of registration, so a larger index means the class
            // was registered later.
            EXPECT_GT(FWindow::ms_pClass->GetIndex(), FWiiShaderInstance::ms_pClass->GetIndex());
            EXPECT_EQ(FUIElement::ms_pClass->GetSuperClass(), FMutable::ms_pClass);
            EXPECT_EQ(FUIContext::ms_pClass->GetSuperClass(), FObject::ms_pClass);
            // Only the concrete classes are made by class.
            EXPECT_FALSE(FUIElement::ms_pClass->IsConstructible());
            EXPECT_TRUE(FUIContext::ms_pClass->IsConstructible());
            EXPECT_TRUE(FUITemplate::ms_pClass->IsConstructible());
            EXPECT_TRUE(FWindow::ms_pClass->IsConstructible());
            for (const char* name : {"ArrangeInvalid", "Designing", "Enabled", "EnabledMouseHover"}) {
                EXPECT_NE(FUIElement::ms_pClass->FindField(FName(name)), nullptr) << name;
            }
        }
        // Checked only after the block has closed, because the kit's destruction is what shuts the
        // engine down and puts the ids back to -1 and the class pointers back to null.
        EXPECT_EQ(FUIElement::EventIDTick, -1);
        EXPECT_EQ(FUIElement::EventIDSetVisibility, -1);
        EXPECT_EQ(FUIElement::ms_pClass, nullptr);
        EXPECT_EQ(FWindow::ms_pClass, nullptr);
    }
}

}  // namespace windowtest
