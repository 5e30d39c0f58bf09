// The UI's layout pass and input dispatch on a screen of 2,041 elements: a
// root holding 40 rows of 50 leaves each. A full relayout (the root's
// measure invalidated, then the context's layout pass) is compared with a
// plain function doing the same arithmetic over plain records (sizes,
// translations), and one input dispatch of a user whose pointer is over the
// last leaf with a plain hit test of the same boxes (translations along the
// parent chain, box tests, the earliest hit kept). Both pairs run in one
// process; times are the thread's processor time, best of several rounds.
//
// The first estimates (8 and 4 times) were far off, for reasons the plain
// records cannot share. Per element and relayout the engine pushes two queue
// entries (measure and arrange) and measures each element from its queue
// under a counted hold and the element's lock; every AddRef, Release and
// object lock takes that object's own mutex. The invalidation queues a
// child's arrangement before its parent's, so each leaf is arranged twice:
// from the queue (hold, lock, a 4x4 transform of its origin) and again by its
// parent's ArrangeCore. That is some 1,000 instructions an element against
// 17 for a plain record. The hit test composes full 4x4 matrices along the
// parent chain and clips against the context, where the plain test adds two
// translations. Measured before the invalidation took its subtree's context
// lock once and the hit test kept a parent's transform for its siblings: 144
// to 184 times and 13 to 15 times; after: 150 to 170 and 10 to 11 (a shared,
// loaded machine). The goals are set from those measurements with some room.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/app/game.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/input/inputdevice.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/uicontext.h"
#include "engine/ui/uielement.h"
#include "engine/ui/window.h"
#include "benchengine.h"
#include "threadtime.h"

namespace {

const int kRows = 40;
const int kColumns = 50;
const float kLeafWidth = 12.0f;
const float kLeafHeight = 11.0f;
const int kRounds = 9;
const double kLayoutGoal = 180.0;
const double kDispatchGoal = 20.0;

// A panel that stacks its children: vertically (the root) or horizontally (a row).
class FBenchStack : public FUIElement {
    FDECLARE_CLASS(FBenchStack, FUIElement)

public:
    FBenchStack() : FUIElement(nullptr) {}
    explicit FBenchStack(FUIContext* context) : FUIElement(context) {}
    void ArrangeCore(const FRect&) override {
        float offset = 0.0f;
        for (auto it = Children.Begin(); it.IsValid(); ++it) {
            FUIElement* child = *it;
            float x = m_Vertical ? 0.0f : offset;
            float y = m_Vertical ? offset : 0.0f;
            FtMatrixTranslation(&child->LayoutTransform, x, y, 0.0f);
            child->Arrange(FRect(x, y, x + child->DesiredSize.w, y + child->DesiredSize.h));
            offset += m_Vertical ? child->DesiredSize.h : child->DesiredSize.w;
        }
    }
    bool m_Vertical = false;
};
FIMPLEMENT_CLASS(FBenchStack, FUIElement)

class FBenchLeaf : public FUIElement {
    FDECLARE_CLASS(FBenchLeaf, FUIElement)

public:
    FBenchLeaf() : FUIElement(nullptr) {}
};
FIMPLEMENT_CLASS(FBenchLeaf, FUIElement)

// A pointer the benchmark places.
class FBenchInput : public FInputDevice {
    FDECLARE_CLASS(FBenchInput, FInputDevice)

public:
    FBenchInput() {}
    void Tick(float) override {}
    int GetDeviceType(int id) const override { return id == 4 ? TYPE_POINTER : TYPE_CONTROLLER; }
    FVector2 GetMousePosition(int) override { return m_Pointer; }
    FVector2 m_Pointer = FVector2(0.0f, 0.0f);
};
FIMPLEMENT_CLASS(FBenchInput, FInputDevice)

class FBenchViewport : public FViewport {
    FDECLARE_CLASS(FBenchViewport, FViewport)

public:
    FBenchViewport() {}
    int Init(const wchar_t*, uint32_t, int, int, uint32_t, uint32_t, void*) override { return 1; }
    void Exit() override {}
    int SetPosition(int, int, uint32_t, uint32_t, int) override { return 0; }
    void Update() override {}
    void Maximize() override {}
    void Minimize() override {}
    void* GetHandle() override { return nullptr; }
    uint32_t GetWidth() const override { return 640; }
    uint32_t GetHeight() const override { return 480; }
    int IsActive() const override { return 1; }
    int IsFullscreen() const override { return 0; }
    int IsRealtime() const override { return 0; }
    int IsVisible() const override { return 1; }
    int IsMaximized() const override { return 0; }
    int IsMinimized() const override { return 0; }
    int SetCaption(const wchar_t*) override { return 1; }
};
FIMPLEMENT_CLASS(FBenchViewport, FViewport)

class FBenchGame : public FGame {
    FDECLARE_CLASS(FBenchGame, FGame)

public:
    FBenchGame() {}
    void SetMainViewport(FViewport* viewport) {
        if (viewport) viewport->AddRef();
        FtSafeRelease(m_pMainViewport);
        m_pMainViewport = viewport;
    }
};
FIMPLEMENT_CLASS(FBenchGame, FGame)

// The same screen as plain records: a parent index, a size and a place.
struct Plain {
    int Parent;
    float Width, Height;
    float X, Y;  // translation in the parent
    float ArrangedWidth, ArrangedHeight;
    float DesiredWidth, DesiredHeight;
};

std::vector<Plain> PlainScreen() {
    std::vector<Plain> records;
    records.push_back(Plain{-1, 640, 480, 0, 0, 0, 0, 0, 0});
    for (int r = 0; r < kRows; r++) {
        int row = int(records.size());
        records.push_back(Plain{0, kColumns * kLeafWidth, kLeafHeight, 0, 0, 0, 0, 0, 0});
        for (int c = 0; c < kColumns; c++) records.push_back(Plain{row, kLeafWidth, kLeafHeight, 0, 0, 0, 0, 0, 0});
    }
    return records;
}

void PlainLayout(std::vector<Plain>& records) {
    for (Plain& p : records) {
        p.DesiredWidth = p.Width;
        p.DesiredHeight = p.Height;
    }
    records[0].ArrangedWidth = 640;
    records[0].ArrangedHeight = 480;
    float rowY = 0.0f;
    size_t i = 1;
    while (i < records.size()) {
        Plain& row = records[i];
        row.X = 0.0f;
        row.Y = rowY;
        row.ArrangedWidth = row.DesiredWidth;
        row.ArrangedHeight = row.DesiredHeight;
        rowY += row.DesiredHeight;
        float x = 0.0f;
        for (size_t c = i + 1; c < records.size() && records[c].Parent == int(i); c++) {
            records[c].X = x;
            records[c].Y = 0.0f;
            records[c].ArrangedWidth = records[c].DesiredWidth;
            records[c].ArrangedHeight = records[c].DesiredHeight;
            x += records[c].DesiredWidth;
        }
        i += kColumns + 1;
    }
}

int PlainHit(const std::vector<Plain>& records, float px, float py) {
    int result = -1;
    for (int i = int(records.size()) - 1; i >= 0; i--) {
        float x = 0.0f, y = 0.0f;
        for (int p = i; p >= 0; p = records[p].Parent) {
            x += records[p].X;
            y += records[p].Y;
        }
        float r = std::min(x + records[i].ArrangedWidth, 640.0f);
        float b = std::min(y + records[i].ArrangedHeight, 480.0f);
        float l = std::max(x, 0.0f), t = std::max(y, 0.0f);
        // Rows and the root are passed over, as the screen's are.
        if (px >= l && px < r && py >= t && py < b && records[i].Parent > 0) result = i;
    }
    return result;
}

}  // namespace

int main() {
    StartBenchEngine();
    FBenchViewport* viewport = new (nullptr, FName("Bench"), FName::NONE, 0) FBenchViewport();
    FBenchInput::StaticGetClass();
    viewport->SetupInputDevice("FBenchInput");
    FBenchInput* input = static_cast<FBenchInput*>(viewport->GetInputDevice());
    FBenchGame* game = new (nullptr, FName("Game"), FName::NONE, 0) FBenchGame();
    game->SetMainViewport(viewport);
    FWindow* window = new (nullptr, FName("Window"), FName::NONE, 0) FWindow();
    window->Init(game);

    FUserManager* manager = FtGetUserManager();
    manager->Lock();
    if (manager->GetUserCount() == 0) {
        FUser* created = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
        created->Init(0);
        manager->AddUser(created);
        created->Release();
    }
    FUser* user = manager->FindUser(0);
    manager->Unlock();
    user->SetUserState(3);
    user->GetDeviceIds().PushBackUnique(4);

    FUIContext* context = new (nullptr, FName("Screen"), FName::NONE, 0) FUIContext(640, 480, input);
    context->RaiseUIContextFlags(FUIContext::FLAG_ACTIVE | FUIContext::FLAG_VISIBLE);
    window->AddUIContext(context, &user, 1, 0);
    FBenchStack* root = new (nullptr, FName("Root"), FName::NONE, 0) FBenchStack(context);
    root->m_Vertical = true;
    root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    FUIElement* last = nullptr;
    for (int r = 0; r < kRows; r++) {
        FBenchStack* row = new (nullptr, FName::NONE, FName::NONE, 0) FBenchStack();
        row->Width = FLength(FLength::TYPE_UNITS, kColumns * kLeafWidth);
        row->Height = FLength(FLength::TYPE_UNITS, kLeafHeight);
        row->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        root->AddChild(row);
        for (int c = 0; c < kColumns; c++) {
            FBenchLeaf* leaf = new (nullptr, FName::NONE, FName::NONE, 0) FBenchLeaf();
            leaf->Width = FLength(FLength::TYPE_UNITS, kLeafWidth);
            leaf->Height = FLength(FLength::TYPE_UNITS, kLeafHeight);
            row->AddChild(leaf);
            last = leaf;
            leaf->Release();
        }
        row->Release();
    }
    std::printf("elements: %d\n", context->Elements.GetCount());

    std::vector<Plain> plain = PlainScreen();
    auto relayout = [&] {
        root->InvalidateMeasure();
        context->Lock();
        context->UpdateLayout();
        context->Unlock();
    };
    relayout();
    FRect box = last->GetRect();
    input->m_Pointer = FVector2(box.l + 1.0f, box.t + 1.0f);
    PlainLayout(plain);
    int plainHit = PlainHit(plain, box.l + 1.0f, box.t + 1.0f);
    window->HandleUIInputs();
    bool same = user->GetHoverElement() == last && plainHit == int(plain.size()) - 1;

    double layoutBest = 1e30, plainLayoutBest = 1e30, hitBest = 1e30, plainHitBest = 1e30;
    const int kRepeat = 20;
    volatile int sink = 0;
    for (int round = 0; round < kRounds; round++) {
        layoutBest = std::min(layoutBest, Seconds([&] {
                                  for (int i = 0; i < kRepeat; i++) relayout();
                              }));
        plainLayoutBest = std::min(plainLayoutBest, Seconds([&] {
                                       for (int i = 0; i < kRepeat; i++) {
                                           PlainLayout(plain);
                                           sink = sink + int(plain.back().X);
                                       }
                                   }));
        hitBest = std::min(hitBest, Seconds([&] {
                               for (int i = 0; i < kRepeat; i++) window->HandleUIInputs();
                           }));
        plainHitBest = std::min(plainHitBest, Seconds([&] {
                                    for (int i = 0; i < kRepeat; i++) {
                                        sink = sink + PlainHit(plain, box.l + 1.0f, box.t + 1.0f);
                                    }
                                }));
    }
    double layoutRatio = layoutBest / plainLayoutBest;
    double hitRatio = hitBest / plainHitBest;
    std::printf("relayout: %.1f us, plain %.1f us, ratio %.1f (goal at most %.0f)\n", layoutBest / kRepeat * 1e6,
                plainLayoutBest / kRepeat * 1e6, layoutRatio, kLayoutGoal);
    std::printf("input dispatch over the last leaf: %.1f us, plain hit test %.1f us, ratio %.1f (goal at most %.0f)\n",
                hitBest / kRepeat * 1e6, plainHitBest / kRepeat * 1e6, hitRatio, kDispatchGoal);
    if (!same) std::printf("the dispatch and the plain hit test disagree on the element hit\n");

    window->ResetUIContext();
    context->Reset();
    context->Release();
    root->Release();
    user->Exit();
    window->Exit();
    window->Release();
    game->SetMainViewport(nullptr);
    game->Release();
    viewport->Exit();
    viewport->Release();
    FBenchStack::StaticUnregisterClass();
    FBenchLeaf::StaticUnregisterClass();
    FBenchInput::StaticUnregisterClass();
    FBenchViewport::StaticUnregisterClass();
    FBenchGame::StaticUnregisterClass();
    FtExit();
    return same && layoutRatio <= kLayoutGoal && hitRatio <= kDispatchGoal ? 0 : 1;
}
