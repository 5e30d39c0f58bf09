/*
 * Checks how a UI context ticks, renders and hit-tests its elements, and how it keeps focus,
 * capture, hover and modality for each user. The kit supplies a context of 640 x 480, four users,
 * an input device with settable pointers and a device that journals its calls, while a recorder
 * logs events as they arrive. Hit testing and drawing work on arranged boxes, so a layout pass has
 * to come before them. Focus, hover and capture live in the user and are mirrored in state bits of
 * the element, and several tests compare both sides because they can change separately.
 */
#include "engine/ui/uicontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/system/user.h"
#include "engine/ui/uielement.h"
#include "support/modules/uikit.h"

namespace uicontexttest {

class UIContextTest : public ::testing::Test {
protected:
    // A root grid panel of two 100 x 50 cells per row holding leaves of 100 x 50.
    FTestUIPanel* Grid(std::vector<FTestUILeaf*>& leaves, int count) {
        FTestUIPanel* root = kit.Panel("Root");
        // The kit's panel is no engine panel: it would be hit everywhere.
        root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        for (int i = 0; i < count; i++) {
            std::string name = "L" + std::to_string(i);
            // Made without a context: the leaf enters it through AddChild and so is not a root of
            // its own.
            FTestUILeaf* leaf = kit.Leaf(name.c_str(), 100, 50, nullptr);
            root->AddChild(leaf);
            leaves.push_back(leaf);
        }
        // Arranges the boxes that the tests rely on: L0 at (0, 0), L1 at (100, 0) and L2 at (0,
        // 50).
        kit.Layout();
        return root;
    }

    UIKit kit;
};

TEST_F(UIContextTest, InactiveContextNeitherLaysOutNorTicksInvisibleDrawsNothing) {
    FTestUILeaf* leaf = kit.Leaf("Ticker", 10, 10);
    leaf->RaiseUIElementFlags(FUIElement::FLAG_WANTS_TICK);
    kit.recorder.Watch(leaf, {"Tick"});
    // The context is not active yet, so the tick must neither raise the event nor take the leaf
    // out of its unmeasured state.
    kit.context->Tick(0.5f);
    EXPECT_TRUE(kit.recorder.log.empty());
    EXPECT_TRUE(leaf->HasState(FUIElement::STATE_MEASURE_INVALID));
    kit.context->Render(kit.scene);
    EXPECT_TRUE(kit.Take().empty());

    kit.context->RaiseUIContextFlags(FUIContext::FLAG_ACTIVE);
    EXPECT_EQ(kit.context->UIContextFlags, 0x403u);
    // The same call on an active context both raises the event and runs the layout pass that
    // clears the mark.
    kit.context->Tick(0.5f);
    EXPECT_EQ(kit.recorder.log, (std::vector<std::string>{"Ticker:Tick:Ticker"}));
    EXPECT_FALSE(leaf->HasState(FUIElement::STATE_MEASURE_INVALID));
    leaf->ClearUIElementFlags(FUIElement::FLAG_WANTS_TICK);
    kit.context->Tick(0.5f);
    // Still the one entry from before: the flag is looked at on each tick, so clearing it stops
    // the events at once.
    EXPECT_EQ(kit.recorder.log.size(), 1u);
}

TEST_F(UIContextTest, StateChangesAreMarkedOnce) {
    kit.context->StateChanged = 0;
    // Setting the value already held does not count as a change.
    kit.context->SetState(0);
    EXPECT_EQ(kit.context->StateChanged, 0);
    kit.context->SetState(5);
    EXPECT_EQ(kit.context->StateChanged, 1);
    kit.context->RaiseUIContextFlags(FUIContext::FLAG_ACTIVE);
    // An active tick uses up the mark, even when no time passes.
    kit.context->Tick(0.0f);
    EXPECT_EQ(kit.context->StateChanged, 0);
}

struct HitCase {
    const char* name;
    FVector2 point;
    const char* expected;  // "" for none
    // The value expected in the out flag, 1 when an element was found.
    int hit;
};

TEST_F(UIContextTest, HitTestFindsTheEarliestAttachedElementWithHalfOpenEdges) {
    FTestUIPanel* root = kit.Panel("Root");
    root->Columns = 0;
    root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    struct Place {
        const char* name;
        FRect rect;
    } places[] = {{"L0", FRect(0, 0, 100, 50)},
                  {"L1", FRect(100, 0, 200, 50)},
                  {"L2", FRect(0, 50, 100, 100)},
                  {"Over", FRect(50, 0, 150, 50)}};  // later, drawn over L0 and L1
    for (const Place& place : places) {
        FTestUILeaf* leaf = kit.Leaf(place.name, 100, 50, nullptr);
        // With Columns set to 0 the panel places a child by its Rect, which lets the boxes
        // overlap.
        leaf->Rect = place.rect;
        root->AddChild(leaf);
    }
    kit.Layout();
    const HitCase cases[] = {
        {"inside the first cell", FVector2(10, 10), "L0", 1},
        {"under the later element the earlier one wins", FVector2(60, 10), "L0", 1},
        {"the left and top edges are inside", FVector2(100, 0), "L1", 1},
        {"the right edge is outside", FVector2(200, 10), "", 0},
        {"on the bottom edge of L0 lies L2", FVector2(0, 50), "L2", 1},
        {"only the ignored root is there", FVector2(300, 300), "", 0},
        {"outside the context", FVector2(700, 10), "", 0},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        int hit = 0;
        FUIElement* element = kit.context->HitElement(kit.users[0], c.point, &hit);
        // The cases use the empty name for no element, so a null result is mapped to that name
        // before comparing.
        EXPECT_EQ(FName(c.expected), element ? element->GetName() : FName(""));
        EXPECT_EQ(hit, c.hit);
    }
    int hit = 0;
    // A user the context does not hold: null, the flag untouched.
    FUser* stranger = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
    stranger->Init(7);
    // An odd starting value, so that an untouched flag can be told from one set to 0 or 1.
    hit = 5;
    EXPECT_EQ(kit.context->HitElement(stranger, FVector2(10, 10), &hit), nullptr);
    EXPECT_EQ(hit, 5);
    // Not handed to the kit, so the test gives up its own reference.
    stranger->Release();
}

TEST_F(UIContextTest, HitTestPassesOverHiddenIgnoredModalAndDesignedElements) {
    std::vector<FTestUILeaf*> leaves;
    FTestUIPanel* root = Grid(leaves, 2);
    FTestUILeaf* inner = kit.Leaf("Inner", 20, 20, nullptr);
    leaves[1]->AddChild(inner);  // a leaf holding a child below its own box
    // Inner lies at (100, 60) to (120, 80) in the context, while L1 ends at y 50. The point (105,
    // 65) thus misses L1 and hits Inner, which shows that the search goes on into children even
    // where the parent's own box is missed.
    FtMatrixTranslation(&inner->LayoutTransform, 0, 60, 0);
    inner->Arrange(FRect(0, 60, 20, 80));
    // The second user, so that the modal element set further down can be shown to leave the first
    // user alone.
    FUser* user = kit.users[1];
    auto hitName = [&](float x, float y) {
        FUIElement* element = kit.context->HitElement(user, FVector2(x, y), nullptr);
        return element ? element->GetName() : FName("none");
    };
    EXPECT_EQ(hitName(105, 65), FName("Inner"));
    inner->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    EXPECT_EQ(hitName(105, 65), FName("none"));
    inner->ClearUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    // A designing element is hit, its descendants are not.
    leaves[1]->RaiseState(FUIElement::STATE_DESIGNING);
    EXPECT_EQ(hitName(105, 65), FName("none"));
    EXPECT_EQ(hitName(105, 5), FName("L1"));
    leaves[1]->ClearState(FUIElement::STATE_DESIGNING);
    // Modal: only the modal element and its descendants.
    user->SetModalElement(leaves[1]);
    EXPECT_EQ(hitName(5, 5), FName("none"));
    EXPECT_EQ(hitName(105, 65), FName("Inner"));
    // Modality belongs to one user: another user still hits L0 at the point that gave nothing
    // above.
    EXPECT_EQ(kit.context->HitElement(kit.users[0], FVector2(5, 5), nullptr), leaves[0]);
    user->SetModalElement(nullptr);
    // Hidden.
    root->Visibility = FUIElement::VISIBILITY_HIDDEN;
    int hit = 0;
    EXPECT_EQ(kit.context->HitElement(user, FVector2(5, 5), &hit), nullptr);
    // For a user the context holds, a miss writes 0 to the flag, unlike the stranger case, where
    // it is left as it was.
    EXPECT_EQ(hit, 0);
}

TEST_F(UIContextTest, RenderDrawsVisibleOverlappingElementsUnderTheirScissor) {
    std::vector<FTestUILeaf*> leaves;
    Grid(leaves, 3);
    leaves[1]->Visibility = FUIElement::VISIBILITY_HIDDEN;
    // Touching the context's right edge only: not drawn.
    FtMatrixTranslation(&leaves[2]->RenderTransform, 640, 0, 0);
    kit.context->RaiseUIContextFlags(FUIContext::FLAG_VISIBLE);
    FGraphicsDevice::PixelRect saved = {1, 2, 3, 4};
    // Rendering sets scissors of its own; this one has to be back on the device afterwards, as the
    // last journal entry expects.
    kit.device->SetScissorRect(saved);
    kit.Take();
    kit.context->Render(kit.scene);
    // The device states come first, then a scissor and a draw for each visible element with the
    // parent before its child, and at the end the three switches are turned back in reverse order.
    // L1 and L2 leave no entry at all.
    EXPECT_EQ(kit.Take(), (std::vector<std::string>{
                              "Enable 2 0", "Enable 1 1", "Enable 5 1", "Blend 5 6",
                              "Scissor 0 0 640 480", "Render Root",
                              "Scissor 0 0 640 480", "Render L0",
                              "Enable 5 0", "Enable 1 0", "Enable 2 1", "Scissor 1 2 3 4"}));
}

TEST_F(UIContextTest, FocusRaisesLostThenGotInOrder) {
    FTestUILeaf* a = kit.Leaf("A");
    FTestUILeaf* b = kit.Leaf("B");
    FTestUILeaf* c = kit.Leaf("C");
    c->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    for (FTestUILeaf* leaf : {a, b, c}) {
        kit.recorder.Watch(leaf, {"LostFocusPreview", "LostFocus", "GotFocusPreview", "GotFocus"});
    }
    FUser* user = kit.users[2];
    EXPECT_EQ(a->Focus(user), 1);
    // Capture is set on the element about to lose the focus, because moving the focus must drop it
    // too.
    user->SetCapturedElement(a);
    EXPECT_EQ(b->Focus(user), 1);
    // The old element hears of its loss before the new one hears of its gain, and on each side the
    // preview comes first.
    EXPECT_EQ(kit.recorder.log, (std::vector<std::string>{"A:GotFocusPreview:A", "A:GotFocus:A",
                                                          "A:LostFocusPreview:A", "A:LostFocus:A",
                                                          "B:GotFocusPreview:B", "B:GotFocus:B"}));
    EXPECT_FALSE(a->HasState(FUIElement::STATE_FOCUSED));
    EXPECT_TRUE(b->HasState(FUIElement::STATE_FOCUSED));
    EXPECT_EQ(user->GetCapturedElement(), nullptr);
    EXPECT_EQ(FUIContext::GetFocusElement(user), b);
    kit.recorder.log.clear();
    // Not focusable: nothing changes.
    EXPECT_EQ(c->Focus(user), 0);
    // The context refuses an element that is not focusable as well, so going round Focus makes no
    // difference.
    kit.context->SetFocusElement(user, c);
    EXPECT_TRUE(kit.recorder.log.empty());
    // Focusing the focus again raises both again.
    EXPECT_EQ(b->Focus(user), 1);
    // Two events for the loss and two for the gain, although the focus stays on B.
    EXPECT_EQ(kit.recorder.log.size(), 4u);
    kit.recorder.log.clear();
    // Null takes the focus away: the loss is raised and no gain follows.
    kit.context->SetFocusElement(user, nullptr);
    EXPECT_EQ(kit.recorder.log, (std::vector<std::string>{"B:LostFocusPreview:B", "B:LostFocus:B"}));
    EXPECT_FALSE(b->HasState(FUIElement::STATE_FOCUSED));
    // A user the context does not hold.
    FUser* stranger = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
    stranger->Init(9);
    EXPECT_EQ(a->Focus(stranger), 0);
    stranger->Release();
}

TEST_F(UIContextTest, CaptureAndReleaseMoveTheHoverToThePointer) {
    std::vector<FTestUILeaf*> leaves;
    Grid(leaves, 2);
    FUser* user = kit.users[0];
    // Device 4 is the one this user's pointer is read from.
    kit.input->SetPointer(4, 150, 10);  // over L1
    // Capture does not ask where the pointer is: L0 gets it while the pointer is over L1.
    EXPECT_EQ(leaves[0]->CaptureMouse(user), 1);
    EXPECT_TRUE(leaves[0]->HasState(FUIElement::STATE_MOUSE_CAPTURED));
    EXPECT_EQ(user->GetCapturedElement(), leaves[0]);
    // A second capture takes the hover to what the pointer is over.
    EXPECT_EQ(leaves[1]->CaptureMouse(user), 1);
    EXPECT_FALSE(leaves[0]->HasState(FUIElement::STATE_MOUSE_CAPTURED));
    EXPECT_EQ(user->GetHoverElement(), leaves[1]);
    EXPECT_TRUE(leaves[1]->HasState(FUIElement::STATE_MOUSE_HOVER));
    // Moved before the release, so the hover has to be worked out afresh and land on L0 instead of
    // staying with L1.
    kit.input->SetPointer(4, 10, 10);
    leaves[1]->ReleaseMouse(user);
    EXPECT_EQ(user->GetCapturedElement(), nullptr);
    EXPECT_FALSE(leaves[1]->HasState(FUIElement::STATE_MOUSE_CAPTURED | FUIElement::STATE_MOUSE_HOVER));
    EXPECT_EQ(user->GetHoverElement(), leaves[0]);
    // Without an input device the pointer reads (0, 0).
    kit.context->InputDevice = nullptr;
    // Were the device still read, this would give L1; the expected L0 comes from the fallback to
    // (0, 0).
    kit.input->SetPointer(4, 150, 10);
    EXPECT_EQ(leaves[1]->CaptureMouse(user), 1);
    leaves[1]->ReleaseMouse(user);
    EXPECT_EQ(user->GetHoverElement(), leaves[0]);
    // Put back so that the context ends the test with the device it started with.
    kit.context->InputDevice = kit.input;
}

TEST_F(UIContextTest, AddUserSortsDevicesByKind) {
    FUser* user = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
    user->Init(6);
    // The order does not decide the kind: 6 ends up as the pointer, -2 as the keyboard, 2 as a
    // controller, and 99 in none of the three.
    for (int id : {2, 6, -2, 99}) user->GetDeviceIds().PushBack(id);
    kit.context->AddUser(user);
    EXPECT_EQ(user->GetPointerDeviceId(), 6);
    EXPECT_EQ(user->GetKeyboardDeviceId(), -2);
    ASSERT_EQ(user->GetControllerDeviceIds().GetCount(), 1);
    EXPECT_EQ(user->GetControllerDeviceIds()[0], 2);
    // One reference is the creator's, the other the context's.
    EXPECT_EQ(user->GetRefCount(), 2);
    kit.context->AddUser(user);  // already held
    EXPECT_EQ(user->GetRefCount(), 2);
    kit.input->SetPointer(6, 33, 44);
    EXPECT_EQ(kit.context->GetCursorPosition(user).x, 33.0f);
    kit.context->RemoveAllUsers();
    EXPECT_EQ(user->GetRefCount(), 1);
    // The device still reports 33, but the context no longer holds this user and answers 0.
    EXPECT_EQ(kit.context->GetCursorPosition(user).x, 0.0f);
    // Removal gives up the context's references alone; the kit's own users live on.
    EXPECT_EQ(kit.users[0]->GetRefCount(), 1);
    user->Release();
}

TEST_F(UIContextTest, ResetDetachesEverythingAndKeepsTheUsers) {
    std::vector<FTestUILeaf*> leaves;
    Grid(leaves, 2);
    // A child whose parent lives outside the context.
    FTestUIPanel* outside = kit.Panel("Outside", nullptr);
    FTestUILeaf* orphan = kit.Leaf("Orphan", 1, 1, nullptr);
    outside->AddChild(orphan);
    // The orphan joins the context by itself while its parent stays out, a state that AddChild
    // alone would not produce.
    orphan->SetContext(kit.context);
    // Focus, modal element, global handler and a queued arrangement are set up first, so that the
    // checks after the reset have something to find cleared.
    kit.users[0]->SetFocusElement(leaves[0]);
    kit.users[0]->SetModalElement(leaves[1]);
    kit.context->SetGlobalEventHandler(leaves[0]);
    leaves[0]->InvalidateArrange();
    kit.context->Reset();
    EXPECT_EQ(kit.context->Elements.GetCount(), 0);
    EXPECT_EQ(kit.context->MeasureQueue.GetCount(), 0);
    EXPECT_EQ(kit.context->ArrangeQueue.GetCount(), 0);
    EXPECT_EQ(kit.context->GlobalEventHandler, nullptr);
    EXPECT_EQ(kit.context->Users.GetCount(), 4);
    EXPECT_EQ(kit.users[0]->GetFocusElement(), nullptr);
    EXPECT_EQ(kit.users[0]->GetModalElement(), nullptr);
    EXPECT_EQ(leaves[0]->GetContext(), nullptr);
    EXPECT_EQ(leaves[0]->GetParent(), nullptr);
    EXPECT_EQ(orphan->GetContext(), nullptr);
    // The parent was not in the context, so this link is kept, while the one between L0 and the
    // root is cut.
    EXPECT_EQ(orphan->GetParent(), outside);
    // Just the kit's reference is left.
    EXPECT_EQ(leaves[0]->GetRefCount(), 1);
}

TEST_F(UIContextTest, LeavingTheContextDropsFocusAndHoverWithoutEvents) {
    FTestUILeaf* leaf = kit.Leaf("Leaving");
    leaf->Focus(kit.users[0]);
    kit.users[0]->SetHoverElement(leaf);
    kit.users[0]->SetCapturedElement(leaf);
    kit.recorder.Watch(leaf, {"LostFocus", "MouseLeave"});
    leaf->SetContext(nullptr);
    EXPECT_TRUE(kit.recorder.log.empty());
    EXPECT_EQ(kit.users[0]->GetFocusElement(), nullptr);
    EXPECT_EQ(kit.users[0]->GetHoverElement(), nullptr);
    // Leaving clears focus and hover in the user but not the capture.
    EXPECT_EQ(kit.users[0]->GetCapturedElement(), leaf);
    // The state bit stays on the element although the user no longer points to it, so the two can
    // disagree after this.
    EXPECT_TRUE(leaf->HasState(FUIElement::STATE_FOCUSED));
    // Dropped by hand, since leaving the context does not do it.
    kit.users[0]->SetCapturedElement(nullptr);
}

TEST_F(UIContextTest, ClearHoverRaisesMouseLeave) {
    FTestUILeaf* leaf = kit.Leaf("Hovered");
    kit.users[3]->SetHoverElement(leaf);
    // Set by hand next to the user's hover, so that the clearing of both sides can be checked.
    leaf->RaiseState(FUIElement::STATE_MOUSE_HOVER);
    kit.recorder.Watch(leaf, {"MouseLeave"});
    kit.context->ClearHoverElement(kit.users[3]);
    EXPECT_EQ(kit.recorder.log, (std::vector<std::string>{"Hovered:MouseLeave:Hovered"}));
    EXPECT_FALSE(leaf->HasState(FUIElement::STATE_MOUSE_HOVER));
    EXPECT_EQ(kit.users[3]->GetHoverElement(), nullptr);
}

}  // namespace uicontexttest
