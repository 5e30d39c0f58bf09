// The menu scroll through the screens' kit on the built storages: its
// intro waits for the menu wall to be active (an absent wall or one the
// window does not draw holds nothing), its outro for the awards screen to
// close, the wall's outro closes it first and waits for it, skins are
// rebuilt only while it moves, and a showing before its loader job is done
// sets only the state and the clock; its picture over the wall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/mesh.h"
#include "engine/system/textdevice.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextscroll.h"
#include "game/ui/zbwiiuicontextwall.h"
#include "support/game/gameharness.h"
#include "support/game/screenkit.h"

namespace zbwiiuicontextscrolltest {

constexpr uint32_t kWall = 2;
constexpr uint32_t kScroll = 5;
constexpr uint32_t kAwards = 62;
constexpr uint32_t kShown = ZBWiiUIContext::DISPLAY_SHOWN;
constexpr uint32_t kHidden = ZBWiiUIContext::DISPLAY_HIDDEN;

// A wall the window shows that never becomes active: it stays in its intro.
class StillWall : public RecordingScreen {
public:
    void Tick(float dt) override { ZBWiiUIContext::Tick(dt); }
};

class MenuScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        kit.Follow(kScroll);
    }
    ZBWiiUIContextScroll* MakeScroll() {
        auto* scroll = dynamic_cast<ZBWiiUIContextScroll*>(kit.Make(kScroll));
        EXPECT_NE(scroll, nullptr);
        return scroll;
    }

    ScreenKit kit;
};

TEST_F(MenuScrollTest, ItLoadsItsModelAndClipsFromTheDisc) {
    ZBWiiUIContextScroll* scroll = MakeScroll();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(kit.StepUntil([&]() { return scroll->IsJobDone() != 0; }, 60));
    EXPECT_TRUE(scroll->IsBuilt());
    ASSERT_NE(scroll->GetModelInstance(), nullptr);
    EXPECT_TRUE(scroll->GetModelInstance()->IsKindOf(FSkeletalModelInstance::StaticGetClass()));
    ASSERT_NE(scroll->GetIntroAnimation(), nullptr);
    ASSERT_NE(scroll->GetOutroAnimation(), nullptr);
    // Both clips pose the instance's own skeleton.
    auto* instance = static_cast<FSkeletalModelInstance*>(scroll->GetModelInstance());
    EXPECT_EQ(scroll->GetIntroAnimation()->GetSkeleton(), instance->GetSkeleton());
    EXPECT_EQ(scroll->GetOutroAnimation()->GetSkeleton(), instance->GetSkeleton());
    // The sheet, skinned here, took its mesh's first sub-channel (the next
    // one a mesh gives is one lower); the rods, drawn by their bones, none.
    FModel* model = scroll->GetMenuModel();
    std::vector<int32_t> next;
    for (int i = 0; i < instance->GetPartCount(0); i++) {
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
        EXPECT_EQ(part->GetSkinPaletteCount(), 2u);
        FMesh* mesh = part->GetMesh() ? part->GetMesh() : model->GetPart(0, i)->GetMesh();
        ASSERT_NE(mesh, nullptr);
        next.push_back(mesh->GenerateSubChannelID());
    }
    EXPECT_EQ(next, (std::vector<int32_t>{-3, -2, -2}));
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
}

// The intro's clock runs only while the wall is active, not in the window
// or absent; the scroll is active in the tick its clip ends.
TEST(MenuScrollOrderTest, ItsIntroWaitsForAnActiveWall) {
    struct Case {
        const char* What;
        int Wall;       // 0 absent, 1 made but not shown, 2 shown and still, 3 the real wall shown
        bool Runs;
    };
    const std::vector<Case> cases = {
        {"no wall", 0, true},
        {"a wall in no window", 1, true},
        {"a wall shown but not active", 2, false},
        {"the wall shown", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ScreenKit kit;
        ASSERT_TRUE(kit.SignIn(1));
        ZBWiiUIContext* wall = nullptr;
        if (c.Wall == 1 || c.Wall == 2) wall = kit.MakeDouble<StillWall>(kWall);
        if (c.Wall == 3) wall = kit.Make(kWall);
        auto* scroll = dynamic_cast<ZBWiiUIContextScroll*>(kit.Make(kScroll));
        ASSERT_NE(scroll, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return scroll->IsJobDone() != 0; }, 60));
        if (c.Wall >= 2) kit.Show(kWall);
        kit.Show(kScroll);
        kit.Follow(kScroll);
        kit.Follow(kWall);
        kit.Step(30);
        if (!c.Runs) {
            EXPECT_EQ(scroll->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_INTRO));
            EXPECT_EQ(scroll->GetAnimationTime(), 0.0f);
            continue;
        }
        EXPECT_GT(scroll->GetAnimationTime(), 0.0f);
        ASSERT_TRUE(kit.StepUntil([&]() { return scroll->GetState() == kShown; }, 120));
        EXPECT_EQ(scroll->GetIntroAnimation()->ClipState, FAnimation::CLIPSTATE_DEAD);
        // The clip lasts 0.8 s: the scroll is not active before it has played.
        EXPECT_GE(scroll->GetAnimationTime(), 0.8f - 1e-4f);
        // The clip's end is seen at the drawing after it (every second step here).
        EXPECT_LT(scroll->GetAnimationTime(), 0.8f + 6.0f / 60.0f);
        if (c.Wall == 3) {
            // The wall was active before the scroll's clock moved.
            EXPECT_EQ(kit.States(kWall).back(), kShown);
            EXPECT_EQ(wall->GetState(), kShown);
        }
    }
}

TEST(MenuScrollOrderTest, ItsOutroWaitsWhileTheAwardsScreenIsOpen) {
    struct Case {
        const char* What;
        bool Awards;  // an awards screen shown when the outro starts
    };
    for (const Case& c : std::vector<Case>{{"no awards screen", false}, {"the awards screen open", true}}) {
        SCOPED_TRACE(c.What);
        ScreenKit kit;
        ASSERT_TRUE(kit.SignIn(1));
        auto* scroll = dynamic_cast<ZBWiiUIContextScroll*>(kit.Make(kScroll));
        ASSERT_NE(scroll, nullptr);
        RecordingScreen* awards = c.Awards ? kit.MakeDouble<RecordingScreen>(kAwards) : nullptr;
        kit.Show(kScroll);
        ASSERT_TRUE(kit.StepUntil([&]() { return scroll->GetState() == kShown; }, 200));
        if (awards) {
            kit.Show(kAwards);
            ASSERT_TRUE(kit.StepUntil([&]() { return awards->GetState() == kShown; }, 5));
        }
        scroll->PlayOutro();
        if (awards) {
            kit.Step(60);
            EXPECT_EQ(scroll->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
            EXPECT_EQ(scroll->GetAnimationTime(), 0.0f);
            EXPECT_TRUE(scroll->IsInWindow());
            awards->PlayOutro();
            ASSERT_TRUE(kit.StepUntil([&]() { return awards->GetState() == kHidden; }, 5));
        }
        // 0.6 s of clip, then 4 and 0 in two ticks.
        int steps = 0;
        while (scroll->GetState() != kHidden && steps < 120) {
            kit.Step();
            steps++;
        }
        EXPECT_GE(steps, 36);
        EXPECT_LE(steps, 40);
        EXPECT_FALSE(scroll->IsInWindow());
    }
}

// The wall's outro with the real scroll standing: the scroll rolls up first
// (and waits for the awards screen), the wall goes in the tick after the
// scroll has closed.
TEST_F(MenuScrollTest, TheWallsOutroClosesTheScrollAndWaitsForIt) {
    ZBWiiUIContext* wall = kit.Make(kWall);
    ZBWiiUIContextScroll* scroll = MakeScroll();
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(scroll, nullptr);
    RecordingScreen* awards = kit.MakeDouble<RecordingScreen>(kAwards);
    kit.Follow(kWall);
    kit.Show(kWall);
    kit.Show(kScroll);
    ASSERT_TRUE(kit.StepUntil([&]() { return scroll->GetState() == kShown; }, 200));
    kit.Show(kAwards);
    kit.Step(2);
    wall->PlayOutro();
    kit.Step(30);
    EXPECT_EQ(scroll->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
    EXPECT_EQ(wall->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO_DONE));
    awards->PlayOutro();
    int closedAt = -1;
    int wallClosedAt = -1;
    for (int step = 1; step <= 120 && wallClosedAt < 0; step++) {
        kit.Step();
        if (closedAt < 0 && scroll->GetState() == kHidden) closedAt = step;
        if (wall->GetState() == kHidden) wallClosedAt = step;
    }
    ASSERT_GT(closedAt, 0);
    // The game ticks the wall before the scroll: it sees the closed scroll
    // one tick later.
    EXPECT_EQ(wallClosedAt, closedAt + 1);
    EXPECT_FALSE(wall->IsInWindow());
    EXPECT_FALSE(scroll->IsInWindow());
}

// Skins are rebuilt in the drawings of the intro and the outro only.
TEST_F(MenuScrollTest, AStandingScrollRebuildsNoSkins) {
    ZBWiiUIContextScroll* scroll = MakeScroll();
    ASSERT_NE(scroll, nullptr);
    kit.Show(kScroll);
    ASSERT_TRUE(kit.StepUntil([&]() { return scroll->GetState() == kShown; }, 200));
    const uint32_t unrolling = scroll->GetSkinUpdates();
    EXPECT_GT(unrolling, 10u);
    kit.Step(60);
    EXPECT_EQ(scroll->GetSkinUpdates(), unrolling);
    scroll->PlayOutro();
    kit.Step(10);
    EXPECT_GT(scroll->GetSkinUpdates(), unrolling);
}

// Shown before its job is done, the scroll only takes the state and the
// clock; the clip plays once the job is done, whole.
TEST(MenuScrollLoadingTest, AShowingBeforeTheJobIsDoneWaitsForIt) {
    for (bool outro : {false, true}) {
        SCOPED_TRACE(outro ? "outro" : "intro");
        ScreenKit kit;
        ASSERT_TRUE(kit.SignIn(1));
        // The game's start-up made the scroll: it is initialised again
        // with its job held back.
        auto* scroll = dynamic_cast<ZBWiiUIContextScroll*>(kit.Make(kScroll));
        ASSERT_NE(scroll, nullptr);
        FRecordingObjectLoader* loader = kit.harness.InstallRecordingLoader();
        loader->defer = true;
        scroll->Init(kit.game);
        ASSERT_EQ(loader->deferred.size(), 1u);
        EXPECT_FALSE(scroll->IsJobDone());
        kit.Show(kScroll);
        kit.Step(2);
        if (outro) scroll->PlayOutro();
        kit.Step(20);
        EXPECT_EQ(scroll->GetState(), uint32_t(outro ? ZBWiiUIContext::DISPLAY_OUTRO : ZBWiiUIContext::DISPLAY_INTRO));
        EXPECT_EQ(scroll->GetModelInstance(), nullptr);
        EXPECT_EQ(scroll->GetAnimationTime(), 0.0f);
        EXPECT_GE(loader->RunDeferred(), 1);
        ASSERT_TRUE(scroll->IsJobDone());
        ASSERT_NE(scroll->GetModelInstance(), nullptr);
        const uint32_t end = outro ? kHidden : kShown;
        int steps = 0;
        while (scroll->GetState() != end && steps < 120) {
            kit.Step();
            steps++;
        }
        // The whole clip: 0.8 s in, 0.6 s out.
        EXPECT_GE(steps, outro ? 36 : 48);
        EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
    }
}


// Unrolled over the wall, the sheet fills the middle of the picture between
// its rods; rolled up, the wall shows there again.
TEST_F(MenuScrollTest, ThePictureShowsTheSheetUnrolledOverTheWall) {
    ZBWiiUIContextScroll* scroll = MakeScroll();
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(kit.Make(kWall), nullptr);
    kit.Show(kWall);
    kit.Show(kScroll);
    ASSERT_TRUE(kit.StepUntil([&]() { return scroll->GetState() == kShown; }, 200));
    kit.Step(2);
    const ScreenKit::Picture open = kit.Draw();
    ASSERT_EQ(open.Height, 456u);
    const uint32_t sheet = open.At(320, 228);
    // Parchment, not the wall's brick: light and yellowish.
    EXPECT_GT(sheet >> 16, 0xC0u);
    EXPECT_GT(sheet >> 16, sheet & 0xFF);
    // The sheet fills the middle; the wall shows at the sides.
    EXPECT_GT(open.Count(100, 80, 540, 380, sheet, 8), 440 * 300 * 9 / 10);
    EXPECT_GT(open.Count(0, 100, 30, 360, 0x6A3A24, 40), 30 * 260 / 2);
    scroll->PlayOutro();
    ASSERT_TRUE(kit.StepUntil([&]() { return scroll->GetState() == kHidden; }, 120));
    kit.Step(2);
    const ScreenKit::Picture closed = kit.Draw();
    EXPECT_EQ(closed.Count(100, 80, 540, 380, sheet, 8), 0);
    EXPECT_GT(closed.Count(100, 80, 540, 380, 0x6A3A24, 40), 440 * 300 / 2);
}

}  // namespace zbwiiuicontextscrolltest
