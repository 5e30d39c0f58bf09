/*
 * Checks the base UI element: its tree, visibility and enabling, event routes, layout queues,
 * geometry, stored record and cloning. Elements sit in a context that lists them and queues them
 * for measuring and arranging; a child joins the context of the parent it is added to and leaves
 * it on removal. The layout tests read a journal kept by the kit's leaves, which is shared between
 * tests and has to be cleared before the part being checked. The record tests build the expected
 * words by hand and compare bytes in both byte orders, so they depend on the exact order of the
 * stored fields.
 */
#include "engine/ui/uielement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/style.h"
#include "engine/ui/uicontext.h"
#include "support/modules/bytearchive.h"
#include "support/modules/uikit.h"

namespace uielementtest {

// A panel of the kit that journals its removals as "parent-child".
class FRemovalPanel : public FTestUIPanel {
    FDECLARE_CLASS(FRemovalPanel, FTestUIPanel)

public:
    FRemovalPanel() : FTestUIPanel(nullptr) {}
    explicit FRemovalPanel(FUIContext* context) : FTestUIPanel(context) {}
    // The entry is written before the base class acts, so the journal gives the order of the calls
    // and would also show a refused removal.
    int RemoveChild(FUIElement* child) override {
        removals.push_back(Name(this) + "-" + Name(child));
        return FTestUIPanel::RemoveChild(child);
    }
    static std::string Name(FObject* object) {
        char text[64];
        // At most 63 characters are copied, which leaves the last place for the terminator set
        // below; longer names are cut.
        FtStrGenericToAnsi(text, static_cast<wchar_t*>(object->GetName().GetString()), 63);
        text[63] = 0;
        return text;
    }
    // Shared by all panels of the class so that one list shows the order across the whole tree. It
    // must be cleared before use.
    static std::vector<std::string> removals;
};
FIMPLEMENT_CLASS(FRemovalPanel, FTestUIPanel)
std::vector<std::string> FRemovalPanel::removals;

class UIElementTest : public ::testing::Test {
protected:
    UIKit kit;
};

TEST_F(UIElementTest, NewElementIsEnabledFocusableVisibleAndQueued) {
    // Built directly instead of through kit.Leaf, which takes a size, so that the default lengths
    // stay visible.
    FTestUILeaf* leaf = new (nullptr, FName("Fresh"), FName::NONE, 0) FTestUILeaf(kit.context);
    kit.owned.push_back(leaf);
    EXPECT_TRUE(leaf->HasState(FUIElement::STATE_ENABLED));
    EXPECT_TRUE(leaf->GetUIElementFlags() & FUIElement::FLAG_FOCUSABLE);
    EXPECT_EQ(leaf->IsVisible(), 1);
    EXPECT_EQ(leaf->Width.Type, FLength::TYPE_PERCENT);
    EXPECT_EQ(leaf->Width.Value, 100.0f);
    EXPECT_EQ(leaf->Height.Value, 100.0f);
    // The new element stands last in the measure queue; for the arrange queue the next check asks
    // for its presence alone.
    EXPECT_EQ(kit.context->MeasureQueue.Find(leaf).GetIndex(), kit.context->MeasureQueue.GetCount() - 1);
    EXPECT_GE(kit.context->ArrangeQueue.Find(leaf).GetIndex(), 0);
    EXPECT_EQ(kit.context->Elements[kit.context->Elements.GetCount() - 1], leaf);
    // The context's list, the kit's and the creator's (the kit keeps that one).
    EXPECT_EQ(leaf->GetRefCount(), 2);
}

TEST_F(UIElementTest, TreeOperationsFollowTheirRules) {
    FTestUIPanel* a = kit.Panel("A");
    FTestUIPanel* b = kit.Panel("B");
    FTestUILeaf* x = kit.Leaf("X");
    FTestUILeaf* y = kit.Leaf("Y");
    EXPECT_EQ(a->AddChild(x), 1);
    EXPECT_EQ(a->AddChild(y), 1);
    // A second parent: the child stays in the first list as well; the last wins Parent.
    EXPECT_EQ(b->AddChild(x), 1);
    EXPECT_EQ(x->GetParent(), b);
    EXPECT_EQ(a->GetChildCount(), 2);
    EXPECT_EQ(b->GetChildCount(), 1);
    // Index rules.
    EXPECT_EQ(a->GetChild(-5), x);
    EXPECT_EQ(a->GetChild(1), y);
    EXPECT_EQ(a->GetChild(2), nullptr);
    EXPECT_EQ(kit.Panel("Empty")->GetChild(0), nullptr);
    // Direct children only.
    EXPECT_EQ(a->FindChild(FName("Y")), y);
    EXPECT_EQ(b->AddChild(a), 1);
    EXPECT_EQ(b->FindChild(FName("Y")), nullptr);
    // HasChild searches the whole subtree, unlike FindChild and RemoveChild: Y lies two levels
    // below B.
    EXPECT_EQ(b->HasChild(y), 1);
    EXPECT_EQ(y->HasChild(b), 0);
    // Not a direct child: nothing changes.
    EXPECT_EQ(b->RemoveChild(y), 0);
    EXPECT_EQ(y->GetParent(), a);
    // Cycles are refused.
    kit.log.lines.clear();
    EXPECT_EQ(a->AddChild(a), 0);
    // B holds A, and A and B both list X, so adding B under A or under X would close a loop.
    EXPECT_EQ(a->AddChild(b), 0);
    EXPECT_EQ(x->AddChild(b), 0);
    EXPECT_EQ(a->AddChild(nullptr), 0);
    // All four refusals write the same message, the one for null included.
    EXPECT_EQ(kit.log.CountUpTo(FTextDevice::FORMAT_ERROR, L"descendant"), 4);
    EXPECT_EQ(a->GetChildCount(), 2);
    // The refused calls left no trace: A still has its two children and B is still a root.
    EXPECT_EQ(b->GetParent(), nullptr);
    // Removing detaches the child from the context and clears its parent.
    EXPECT_EQ(a->RemoveChild(y), 1);
    EXPECT_EQ(y->GetParent(), nullptr);
    EXPECT_EQ(y->GetContext(), nullptr);
    EXPECT_EQ(kit.context->Elements.Find(y).GetIndex(), -1);
}

TEST_F(UIElementTest, RemoveAllChildrenDismantlesBottomUpLastChildFirst) {
    FRemovalPanel::removals.clear();
    {
        FRemovalPanel* root = new (nullptr, FName("R"), FName::NONE, 0) FRemovalPanel(kit.context);
        FRemovalPanel* p = new (nullptr, FName("P"), FName::NONE, 0) FRemovalPanel(nullptr);
        FRemovalPanel* q = new (nullptr, FName("Q"), FName::NONE, 0) FRemovalPanel(nullptr);
        root->AddChild(p);
        root->AddChild(q);
        for (const char* name : {"P1", "P2"}) {
            FTestUILeaf* leaf = new (nullptr, FName(name), FName::NONE, 0) FTestUILeaf(nullptr);
            p->AddChild(leaf);
            // The parent holds its own reference now, so giving up the creator's leaves the parent
            // as the owner, and removal can destroy the leaf.
            leaf->Release();
        }
        FTestUILeaf* leaf = new (nullptr, FName("Q1"), FName::NONE, 0) FTestUILeaf(nullptr);
        q->AddChild(leaf);
        leaf->Release();
        p->Release();
        q->Release();
        // The root, P, Q, P1, P2 and Q1: children made without a context have joined that of the
        // root.
        EXPECT_EQ(kit.context->Elements.GetCount(), 6);
        root->RemoveAllChildren();
        // Each child is emptied before it is taken out itself. Q goes first as the last child, so
        // Q1 leaves Q and then Q leaves the root; after that P loses P2, then P1, and goes last.
        EXPECT_EQ(FRemovalPanel::removals, (std::vector<std::string>{"Q-Q1", "R-Q", "P-P2", "P-P1", "R-P"}));
        EXPECT_EQ(kit.context->Elements.GetCount(), 1);
        root->SetContext(nullptr);
        root->Release();
    }
    EXPECT_EQ(kit.context->Elements.GetCount(), 0);
    // Done after the last panel of this class is released. Later tests use just its static Name,
    // which needs no registered class.
    FRemovalPanel::StaticUnregisterClass();
}

TEST_F(UIElementTest, HidingAndDisablingReachTheSubtree) {
    FTestUIPanel* parent = kit.Panel("Parent");
    FTestUIPanel* middle = kit.Panel("Middle", nullptr);
    FTestUILeaf* leaf = kit.Leaf("Leaf", 10, 10, nullptr);
    parent->AddChild(middle);
    middle->AddChild(leaf);
    kit.recorder.Watch(leaf, {"SetVisibility"});
    // Visibility is worked out through the ancestors when asked: the leaf reports hidden while its
    // own field stays as it was.
    parent->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
    EXPECT_EQ(leaf->IsVisible(), 0);
    EXPECT_EQ(leaf->Visibility, FUIElement::VISIBILITY_VISIBLE);
    parent->Visibility = 7;  // any value but 1 counts as visible
    EXPECT_EQ(leaf->IsVisible(), 1);
    leaf->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
    // One entry, from the leaf's own call. Hiding the parent raised nothing on the leaf.
    EXPECT_EQ(kit.recorder.log, (std::vector<std::string>{"Leaf:SetVisibility:Leaf"}));
    // Enabling works the other way round from visibility: the state is written into each
    // descendant.
    parent->Enable(0);
    EXPECT_FALSE(leaf->HasState(FUIElement::STATE_ENABLED));
    EXPECT_FALSE(middle->HasState(FUIElement::STATE_ENABLED));
    // The write goes down only. Middle and the leaf are enabled again under a parent that stays
    // disabled, so an element's bit tells nothing about its ancestors.
    middle->Enable(1);
    EXPECT_TRUE(leaf->HasState(FUIElement::STATE_ENABLED));
    EXPECT_FALSE(parent->HasState(FUIElement::STATE_ENABLED));
}

TEST_F(UIElementTest, DestroyedParentReleasesItsChildrenAndClearsTheirParent) {
    FTestUIPanel* parent = new (nullptr, FName("Gone"), FName::NONE, 0) FTestUIPanel(nullptr);
    FTestUILeaf* child = kit.Leaf("Child", 10, 10, nullptr);
    parent->AddChild(child);
    // The kit's reference and the parent's.
    EXPECT_EQ(child->GetRefCount(), 2);
    // This was the parent's last reference, so it is destroyed here. The child outlives it and
    // must not keep a pointer to it.
    parent->Release();
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetRefCount(), 1);
}

// ---- routing ----------------------------------------------------------------

struct RouteCase {
    const char* name;
    const char* event;
    bool clearAtChild;   // the child's handler clears Handled
    // When false, an object that is no element is set as the global handler.
    bool globalIsElement;  // the global handler derives from the element class
    // Entries read as handler name, then the element at whose level it was called. "Global:Root"
    // is thus the global handler called at the root.
    std::vector<std::string> expected;
};

TEST_F(UIElementTest, EventsTravelTheirRoutes) {
    const RouteCase cases[] = {
        {"bubbling stops at the first level", "KeyDown", false, true, {"Child:Child"}},
        {"a cleared flag lets it reach the parent and the global handler", "KeyDown", true, true,
         {"Child:Child", "Parent:Parent", "Root:Root", "Global:Root"}},
        {"a global handler of another class is not called", "KeyDown", true, false,
         {"Child:Child", "Parent:Parent", "Root:Root"}},
        {"tunnelling reaches every level from the top", "KeyDownPreview", false, true,
         {"Global:Root", "Root:Root", "Parent:Parent", "Child:Child"}},
        {"direct-like events with a bubbling route", "MouseEnter", false, true, {"Child:Child"}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        FTestUIPanel* root = kit.Panel("Root");
        FTestUIPanel* parent = kit.Panel("Parent", nullptr);
        FTestUILeaf* child = kit.Leaf("Child", 10, 10, nullptr);
        root->AddChild(parent);
        parent->AddChild(child);
        FTestUILeaf* global = kit.Leaf("Global", 1, 1, nullptr);
        if (c.globalIsElement) {
            kit.context->SetGlobalEventHandler(global);
        } else {
            // Subscribe returns its handler object, which serves as a global handler that is no
            // element. The subscription to Tick is a means to get it, and its label never shows up
            // in the log.
            kit.context->SetGlobalEventHandler(kit.recorder.Subscribe(global, "Tick", "unused"));
        }
        kit.recorder.log.clear();
        for (FUIElement* element : std::vector<FUIElement*>{root, parent, child, global}) {
            // The flag is cleared at the root, the parent and the child alike, because a level
            // that leaves it set ends the bubbling there. The global handler has no need to clear
            // it, since it comes last.
            bool clear = c.clearAtChild && element != global;
            kit.recorder.Subscribe(element, c.event, FRemovalPanel::Name(element),
                                   [clear](FObject*, FUIElement::EventArgs* args) {
                                       if (clear) args->Handled = 0;
                                   });
        }
        FUIElement::KeyEventArgs args;
        // Without that clearing the event would count as handled before its first handler, and the
        // log would stay empty.
        args.Handled = 1;  // RaiseEvent clears it
        child->RaiseEvent(FtUIEventID(c.event), &args);
        EXPECT_EQ(kit.recorder.log, c.expected);
        // The source remains the element that raised the event, whatever level was reached.
        EXPECT_EQ(args.Source, child);
        kit.recorder.Clear();
        // The next case builds elements with the same names, so this tree has to leave the context
        // first.
        kit.context->Reset();
    }
}

TEST_F(UIElementTest, HandledRecordIsNotRaisedAndTwinSubscriptionsAreCalledOnce) {
    FTestUILeaf* leaf = kit.Leaf("Leaf");
    FTestUIHandler* handler = kit.recorder.Subscribe(leaf, "KeyUp", "h");
    // The same handler and method a second time: the call is accepted, but a raise still reaches
    // the handler once.
    EXPECT_EQ(leaf->AddEventHandler(FtUIEventID("KeyUp"), handler,
                                    static_cast<FObject::HANDLER>(&FTestUIHandler::Handle)),
              1);
    FUIElement::KeyEventArgs args;
    args.Handled = 1;
    // The event id is also the number under which the event object is found.
    FEvent* event = static_cast<FEvent*>(FObject::StaticGetObject(FtUIEventID("KeyUp")));
    // Takes the record as it is, unlike RaiseEvent, so the flag set above keeps the handler from
    // being called.
    leaf->RaiseEventInternal(event, &args);
    EXPECT_TRUE(kit.recorder.log.empty());
    // The flag is still set from above, yet the handler runs: this way in clears it first. Being
    // called sets it again, as the last check shows.
    leaf->OnKeyUp(&args);
    EXPECT_EQ(kit.recorder.log, (std::vector<std::string>{"h:Leaf"}));
    EXPECT_EQ(args.Handled, 1);
}

TEST_F(UIElementTest, TheThirtyTwoEventsAreRegisteredInOrderWithTheirRoutings) {
    kit.Leaf("Any");
    const char* names[] = {"Tick", "CapturedMouse", "ReleasedMouse", "KeyDownPreview", "KeyDown", "KeyUpPreview",
                           "KeyUp", "MouseButtonDownPreview", "MouseButtonDown", "MouseButtonUpPreview",
                           "MouseButtonUp", "MouseEnter", "MouseLeave", "MouseMovePreview", "MouseMove",
                           "MouseWheel", "ControllerButtonDownPreview", "ControllerButtonDown",
                           "ControllerButtonUpPreview", "ControllerButtonUp", "ControllerMove", "LayoutChanged",
                           "LostFocusPreview", "LostFocus", "GotFocusPreview", "GotFocus", "DragBegin", "DragEnter",
                           "DragLeave", "DragOver", "Drop", "SetVisibility"};
    int previous = -1;
    for (const char* name : names) {
        int32_t id = FtUIEventID(name);
        // Ids have to rise from name to name but may have gaps. The check also stops the test
        // before an unknown event would be used below.
        ASSERT_GT(id, previous) << name;
        previous = id;
        FEvent* event = static_cast<FEvent*>(FObject::StaticGetObject(id));
        // The previews tunnel from the root down; LayoutChanged is the one event that does so
        // without the word in its name.
        bool tunnels = std::strstr(name, "Preview") || std::strcmp(name, "LayoutChanged") == 0;
        EXPECT_EQ(event->GetRouting(), tunnels ? FObject::ROUTING_TUNNEL : FObject::ROUTING_BUBBLE) << name;
    }
    // The static ids kept by the class are compared with a lookup by name, for the first and the
    // last event of the list.
    EXPECT_EQ(FUIElement::EventIDTick, FtUIEventID("Tick"));
    EXPECT_EQ(FUIElement::EventIDSetVisibility, FtUIEventID("SetVisibility"));
}

// ---- layout -----------------------------------------------------------------

TEST_F(UIElementTest, InvalidationQueuesTheSubtreeInItsOrder) {
    FTestUIPanel* a = kit.Panel("A");
    FTestUIPanel* b = kit.Panel("B", nullptr);
    FTestUILeaf* c = kit.Leaf("C", 10, 10, nullptr);
    a->AddChild(b);
    b->AddChild(c);
    // New elements are queued from the start, so a pass has to empty the queues before the order
    // can be seen.
    kit.Layout();
    EXPECT_EQ(kit.context->MeasureQueue.GetCount(), 0);
    // Invalidating the measure also queues the arrangement: measuring is queued from the parent
    // down, arranging from the leaf up.
    a->InvalidateMeasure();
    ASSERT_EQ(kit.context->MeasureQueue.GetCount(), 3);
    ASSERT_EQ(kit.context->ArrangeQueue.GetCount(), 3);
    FUIElement* measure[] = {a, b, c};
    FUIElement* arrange[] = {c, b, a};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(kit.context->MeasureQueue[i], measure[i]) << i;
        EXPECT_EQ(kit.context->ArrangeQueue[i], arrange[i]) << i;
    }
    kit.Layout();
    // Arranging alone leaves the measure queue empty and queues in the opposite order, with the
    // parent first.
    a->InvalidateArrange();
    ASSERT_EQ(kit.context->ArrangeQueue.GetCount(), 3);
    EXPECT_EQ(kit.context->ArrangeQueue[0], a);
    EXPECT_EQ(kit.context->ArrangeQueue[2], c);
    EXPECT_EQ(kit.context->MeasureQueue.GetCount(), 0);
}

TEST_F(UIElementTest, LayoutPassMeasuresAndArrangesEachQueuedElementOnce) {
    FTestUIPanel* root = kit.Panel("Root");
    FTestUILeaf* leaf = kit.Leaf("Leaf", 30, 20, nullptr);
    root->AddChild(leaf);
    // Queued twice: measured once.
    kit.context->MeasureQueue.PushBack(leaf);
    FTestUILeaf::Layout().clear();
    kit.Layout();
    EXPECT_EQ(FTestUILeaf::Layout(), (std::vector<std::string>{"Measure Leaf", "Arrange Leaf"}));
    // A root is arranged to the size of the context.
    EXPECT_EQ(root->ArrangedSize.w, 640.0f);
    EXPECT_EQ(root->ArrangedSize.h, 480.0f);
    EXPECT_EQ(leaf->DesiredSize.w, 30.0f);
    EXPECT_EQ(leaf->ArrangedSize.h, 20.0f);
    // A panel's desired size is its own width and height, whatever it is given.
    EXPECT_EQ(root->DesiredSize.w, 100.0f);
    EXPECT_FALSE(leaf->HasState(FUIElement::STATE_MEASURE_INVALID | FUIElement::STATE_ARRANGE_INVALID));
    FTestUILeaf::Layout().clear();
    kit.Layout();
    // The first pass left nothing queued and the size is the same, so a second pass does no work.
    EXPECT_TRUE(FTestUILeaf::Layout().empty());
}

TEST_F(UIElementTest, ContextSizeChangesRemeasureEveryRootAndTheSizeIsShared) {
    FTestUILeaf* first = kit.Leaf("First", 10, 10);
    FUIContext* other = new (nullptr, FName("Other"), FName::NONE, 0) FUIContext(320, 240, nullptr);
    kit.owned.push_back(other);
    FTestUILeaf* second = kit.Leaf("Second", 10, 10, other);
    // The size of the last pass is remembered once for all contexts. These three passes bring it
    // back to that of the kit's context and leave nothing queued.
    kit.Layout();
    kit.Layout(other);
    kit.Layout();
    FTestUILeaf::Layout().clear();
    // Same size as the last pass: nothing to do.
    kit.Layout();
    EXPECT_TRUE(FTestUILeaf::Layout().empty());
    // The other context's size differs from the remembered one each time.
    kit.Layout(other);
    kit.Layout();
    // Neither element was invalidated. The remembered size went from 640 x 480 to 320 x 240 and
    // back, and each change measures the roots of the context being laid out.
    EXPECT_EQ(FTestUILeaf::Layout(), (std::vector<std::string>{"Measure Second", "Arrange Second", "Measure First",
                                                                "Arrange First"}));
    EXPECT_EQ(second->ArrangedSize.w, 320.0f);
    FTestUILeaf::Layout().clear();
    // Writing the field is enough, because the next pass compares it with the remembered size.
    kit.context->Width = 800;
    kit.Layout();
    EXPECT_EQ(first->ArrangedSize.w, 800.0f);
    // Takes Second out of this context, so that neither refers to the other when the kit lets go
    // of both.
    other->Reset();
}

TEST_F(UIElementTest, RootArrangementFollowsTheInverseRenderTransform) {
    FTestUILeaf* root = kit.Leaf("Root", 10, 10);
    FtMatrixScaling(&root->RenderTransform, 2.0f, 2.0f, 1.0f);
    kit.Layout();
    // Drawn at twice its size, the root needs half of the context to fill it: 640 / 2 and 480 / 2.
    // GetRect applies the scale again and arrives at the full size.
    EXPECT_EQ(root->ArrangedSize.w, 320.0f);
    EXPECT_EQ(root->ArrangedSize.h, 240.0f);
    FRect rect = root->GetRect();
    EXPECT_EQ(rect.r, 640.0f);
    EXPECT_EQ(rect.b, 480.0f);
}

TEST_F(UIElementTest, GeometryOfPlacedRotatedAndClippedElements) {
    FTestUIPanel* root = kit.Panel("Root");
    root->Columns = 0;
    FTestUILeaf* leaf = kit.Leaf("Leaf", 100, 50, nullptr);
    // Used for placing because Columns is 0. The root's render transform then adds (10, 20), so
    // the left edge is 200 + 10 and the top 100 + 20.
    leaf->Rect = FRect(200, 100, 300, 150);
    root->AddChild(leaf);
    FtMatrixTranslation(&root->RenderTransform, 10.0f, 20.0f, 0.0f);
    kit.Layout();
    FRect rect = leaf->GetRect();
    EXPECT_EQ(rect.l, 210.0f);
    EXPECT_EQ(rect.t, 120.0f);
    EXPECT_EQ(rect.r, 310.0f);
    EXPECT_EQ(rect.b, 170.0f);
    // A quarter turn: the box around (0, 0) and (100, 50) only.
    FtMatrixRotationZ(&leaf->RenderTransform, 1.5707963f);
    rect = leaf->GetRect();
    // The angle is a rounded quarter turn, so the sides 100 and 50 swap with a small error and
    // cannot be compared exactly.
    EXPECT_NEAR(rect.r - rect.l, 50.0f, 1e-3);
    EXPECT_NEAR(rect.b - rect.t, 100.0f, 1e-3);
    // Clipping to a root clips to the whole context.
    leaf->RaiseUIElementFlags(FUIElement::FLAG_CLIP_TO_PARENT);
    FRect clip = leaf->GetClipRect();
    EXPECT_EQ(clip.l, 0.0f);
    EXPECT_EQ(clip.r, 640.0f);
    EXPECT_EQ(clip.b, 480.0f);
}

// ---- records ----------------------------------------------------------------

// The words of a new element's record after the object part and an empty mutator list.
std::vector<uint32_t> ElementWords(float width) {
    uint32_t widthBits;
    // Copies the bits of the float, since the record stores them as a plain word.
    std::memcpy(&widthBits, &width, 4);
    std::vector<uint32_t> words = {
        0, 0, 0,                     // language, flags, no mutators
        0x2,                         // flags: focusable
        0,                           // no tag
        1, widthBits, 2, 0x42C80000,  // width (units), height (percent, 100)
    };
    for (int i = 0; i < 8; i++) words.push_back(0xFFFFFFFFu);  // the four unset lengths
    for (int i = 0; i < 4; i++) words.push_back(0);             // rectangle
    words.push_back(0);                                          // visible
    words.push_back(0xFFFFFFFFu);                                // the word without meaning
    for (int r = 0; r < 4; r++) {
        // An identity matrix, with 0x3F800000 being the bits of 1.0f.
        for (int c = 0; c < 4; c++) words.push_back(r == c ? 0x3F800000u : 0u);
    }
    words.push_back(0);     // no style
    words.push_back(0x4);   // enabled (the layout marks are clear after a pass)
    return words;
}

std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words, bool little) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
        // The lowest byte comes first for little endian, the highest for big: 0x12345678 gives 78
        // 56 34 12 or 12 34 56 78.
        for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(w >> (little ? 8 * i : 24 - 8 * i)));
    }
    return bytes;
}

TEST_F(UIElementTest, RecordRoundTripsInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        FTestUILeaf* leaf = kit.Leaf("Stored", 64.0f, 100.0f, nullptr);
        // Brings the height to the percentage that ElementWords writes, as the kit's leaf is made
        // with sizes of its own.
        leaf->Height = FLength(FLength::TYPE_PERCENT, 100.0f);
        // The leaf has no context and so gets no layout pass; its layout marks are cleared by hand
        // to match the expected last word.
        leaf->State = FUIElement::STATE_ENABLED;
        ByteArchive out(little);
        out.OpenForSaving();
        leaf->Serialize(out);
        EXPECT_EQ(out.bytes, Bytes(ElementWords(64.0f), little));

        // Reading changes every stored field and leaves the children alone.
        std::vector<uint32_t> words = ElementWords(64.0f);
        words[3] = 0x9;                  // clip to parent, wants tick
        // The rectangle starts at 17: nine words up to the height, then eight for the unset
        // lengths.
        words[9 + 8] = 0x41200000;       // rect left 10
        words[9 + 8 + 4] = 1;            // hidden
        words[9 + 8 + 5] = 0x12345678;   // kept as read
        // Row 0, column 3 of the matrix, which starts at word 23. The bits are those of 20.0f.
        words[9 + 8 + 6 + 3] = 0x41A00000;  // translation x 20
        // The enabled bit together with one more, so that the state differs from that of a new
        // element.
        words.back() = 0x6;
        FTestUIPanel* panel = kit.Panel("Reader", nullptr);
        FTestUILeaf* child = kit.Leaf("Kept", 1, 1, nullptr);
        panel->AddChild(child);
        ByteArchive in(little);
        in.bytes = Bytes(words, little);
        // The panel's own record follows: no children.
        std::vector<uint8_t> tail = Bytes({0}, little);
        in.bytes.insert(in.bytes.end(), tail.begin(), tail.end());
        in.OpenForLoading();
        // The element's part is read first and the panel's count of children after it, which is
        // why the tail was appended.
        panel->Serialize(in);
        ASSERT_FALSE(in.IsFailed());
        EXPECT_EQ(panel->UIElementFlags, 0x9u);
        EXPECT_EQ(panel->Rect.l, 10.0f);
        EXPECT_EQ(panel->Visibility, 1);
        EXPECT_EQ(panel->m_StoredWord, 0x12345678u);
        EXPECT_EQ(panel->LayoutTransform.m[0][3], 20.0f);
        EXPECT_EQ(panel->State, 0x6u);
        EXPECT_EQ(panel->Width.Value, 64.0f);
        // The record names no children, yet the one present stays: reading does not empty the
        // panel.
        EXPECT_EQ(panel->GetChildCount(), 1);
        // Written again, the element's part is the bytes read (the panel adds its child).
        ByteArchive again(little);
        again.OpenForSaving();
        panel->Serialize(again);
        ASSERT_GE(again.bytes.size(), words.size() * 4);
        // Just the first 164 bytes are compared, because the panel's own part differs from what
        // was read now that it has a child to write.
        EXPECT_EQ(std::vector<uint8_t>(again.bytes.begin(), again.bytes.begin() + words.size() * 4),
                  Bytes(words, little));
    }
}

TEST_F(UIElementTest, AStyleThatIsNoStyleFailsTheRecordAndChangesNothing) {
    FTestUILeaf* leaf = kit.Leaf("Victim", 5, 5, nullptr);
    FTestUILeaf* notStyle = kit.Leaf("NotAStyle", 5, 5, nullptr);
    // Width 7 and the flags below differ from what the leaf has, so a field taken over before the
    // failure would show up.
    std::vector<uint32_t> words = ElementWords(7.0f);
    words[3] = 0x8;
    // The style is the second word from the end. Its 1 points to the leaf added to the table
    // below, which exists but is of the wrong class.
    words[words.size() - 2] = 1;  // the style: table entry 1
    ByteArchive in(true);
    in.Add(notStyle);
    in.bytes = Bytes(words, true);
    in.OpenForLoading();
    kit.log.lines.clear();
    leaf->Serialize(in);
    EXPECT_TRUE(in.IsFailed());
    // The error has to name the element whose record failed.
    EXPECT_EQ(kit.log.CountUpTo(FTextDevice::FORMAT_ERROR, L"Victim"), 1);
    EXPECT_EQ(leaf->UIElementFlags, uint32_t(FUIElement::FLAG_FOCUSABLE));
    EXPECT_EQ(leaf->Width.Value, 5.0f);
    EXPECT_EQ(leaf->Style, nullptr);
    // The rejected object was not kept, so no reference to it is left over from the reading.
    EXPECT_EQ(notStyle->GetRefCount(), 2);  // the kit and the table
}

TEST_F(UIElementTest, DeepCloneCopiesChildrenUnderTheirNamesShallowSharesThem) {
    FTestUIPanel* panel = kit.Panel("Source");
    FTestUILeaf* a = kit.Leaf("A", 10, 10, nullptr);
    FTestUILeaf* b = kit.Leaf("B", 10, 10, nullptr);
    panel->AddChild(a);
    panel->AddChild(b);
    // Counted before cloning, to show that neither the clone nor its copied children join the
    // context.
    int elements = kit.context->Elements.GetCount();

    // The last argument asks for a deep clone.
    FTestUIPanel* deep = static_cast<FTestUIPanel*>(panel->Clone(FName("Deep"), FName::NONE, nullptr, 0, 1));
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(deep->GetChildCount(), 2);
    EXPECT_NE(deep->GetChild(0), a);
    EXPECT_EQ(deep->GetChild(0)->GetName(), FName("A"));
    EXPECT_EQ(deep->GetChild(1)->GetName(), FName("B"));
    EXPECT_EQ(deep->GetChild(0)->GetParent(), deep);
    // The copied children belong to the clone in both senses, as parent and as outer object.
    EXPECT_EQ(deep->GetChild(0)->GetOuter(), deep);
    // The source's children stay where they were.
    EXPECT_EQ(a->GetParent(), panel);
    EXPECT_EQ(a->GetContext(), kit.context);
    EXPECT_EQ(kit.context->Elements.GetCount(), elements);

    FTestUIPanel* shallow = static_cast<FTestUIPanel*>(panel->Clone(FName("Shallow"), FName::NONE, nullptr, 0, 0));
    ASSERT_EQ(shallow->GetChildCount(), 2);
    // The shallow clone lists the very same children. Unlike AddChild, this does not make it their
    // parent.
    EXPECT_EQ(shallow->GetChild(0), a);
    EXPECT_EQ(a->GetParent(), panel);
    EXPECT_EQ(a->GetContext(), kit.context);
    // The kit does not hold the clones, so the test releases them itself.
    deep->Release();
    shallow->Release();
    // Destroying the shallow clone must not clear the parent of a child it merely shared.
    EXPECT_EQ(a->GetParent(), panel);
}

}  // namespace uielementtest
