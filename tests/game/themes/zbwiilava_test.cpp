// The lava theme on the built disc's "Lava": its building and level
// values, the scenes and their pauses, the U-boat's window flash, the
// dragon's fire on its bones, the hieroglyph puzzle; and the theme on a
// package without any object.
#include "game/themes/zbwiilava.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/vector3.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/themes/zbwiithemerandom.h"
#include "support/game/playworld.h"
#include "support/game/themeworld.h"

namespace zbwiilavatest {

constexpr uint32_t kDrawn = 0x100000;

// Centre of panel n (1 to 6), as the package places them.
FVector3 Panel(int n) { return FVector3(-12.5f + 5.0f * float(n - 1), 14.0f, 12.0f + 0.5f * float(n - 1)); }
FRay PanelRay(int n) { return ThemeWorld::RayAt(Panel(n).x, Panel(n).y); }
// A ray through the centres of two panels (each stands further back than the one before).
FRay Through(int a, int b) {
    const FVector3 from = Panel(a), to = Panel(b);
    FVector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    d = FVector3(d.x / length, d.y / length, d.z / length);
    return FRay(FVector3(from.x - d.x, from.y - d.y, from.z - d.z), d);
}

class LavaTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new ThemeWorld("Themes/lava.ovs", "Lava");
        ASSERT_TRUE(scene->Loaded());
        ZBWiiTheme* theme = scene->Load(ZBWiiLava::THEME);
        ASSERT_NE(theme, nullptr);
        ASSERT_EQ(theme->GetClass(), ZBWiiLava::StaticGetClass());
        lava = static_cast<ZBWiiLava*>(theme);
    }
    void TearDown() override {
        ZBWiiThemeRandomScript({});
        delete scene;
    }
    // Frames until the clip time of the prop's clip has reached t.
    void RunClipTo(int prop, float t) {
        const FAnimation* clip = lava->GetProp(prop).Animation;
        scene->Frame(lava, std::max(t - clip->ClipTime, 0.0f));
    }
    // Which of its four shaders each panel's part 0 shows (-1: another).
    std::vector<int> PanelShaders() const {
        std::vector<int> shown;
        for (int n = 0; n < ZBWiiLava::HYROGLYPH_COUNT; n++) {
            FShader* shader = lava->GetProp(ZBWiiLava::PROP_HYROGLYPH1 + n).Instance->GetPart(0, 0)->GetShader();
            int kind = -1;
            for (int k = 0; k < 4; k++) {
                if (shader == lava->GetPanelShader(n, k)) kind = k;
            }
            shown.push_back(kind);
        }
        return shown;
    }
    ThemeWorld* scene = nullptr;
    ZBWiiLava* lava = nullptr;
};

TEST_F(LavaTest, BuildsItsPropsWindowsDragonFireAndLevelValues) {
    EXPECT_EQ(scene->info->GetTheme(), ZBWiiLava::THEME);
    EXPECT_FLOAT_EQ(scene->info->GetEnvironment()->GetFogEnd(), 480.0f);
    for (int i = 0; i < 3; i++) EXPECT_GE(lava->GetRiverPart(i), 0) << i;
    for (int i = 0; i < ZBWiiLava::PROP_COUNT; i++) {
        const bool scene = i == ZBWiiLava::PROP_UBOAT || i == ZBWiiLava::PROP_DRAGON;
        EXPECT_EQ(lava->GetProp(i).Playing, scene ? 0 : 1) << i;
        EXPECT_NE(lava->GetProp(i).Entity, nullptr) << i;
        for (int k = 0; i >= ZBWiiLava::PROP_HYROGLYPH1 && k < 4; k++) {
            EXPECT_NE(lava->GetPanelShader(i - ZBWiiLava::PROP_HYROGLYPH1, k), nullptr) << i << "/" << k;
        }
    }
    EXPECT_TRUE(lava->GetProp(ZBWiiLava::PROP_TWIRL2).Animation->ClipFlags & FAnimation::CLIP_CYCLE);
    const ZBWiiTheme::ModelPackage& uboat = lava->GetProp(ZBWiiLava::PROP_UBOAT);
    ASSERT_EQ(uboat.PSysWindows.GetCount(), 3);
    EXPECT_FLOAT_EQ(uboat.PSysWindows[1].Start, 24.3f);
    EXPECT_FLOAT_EQ(uboat.PSysWindows[2].End, 29.9f);
    const ZBWiiTheme::PSysPackage& fire = lava->GetProp(ZBWiiLava::PROP_DRAGON).PSysWindows[0];
    ASSERT_NE(fire.PSys, nullptr);
    EXPECT_EQ(fire.PSys->GetEmitterCount(), 3);
    EXPECT_EQ(fire.End, FLT_MAX);
    scene->Frame(lava);
    EXPECT_FALSE(lava->GetProp(ZBWiiLava::PROP_UBOAT).Entity->GetEntityFlags() & kDrawn);
    EXPECT_TRUE(lava->GetProp(ZBWiiLava::PROP_TWIRL1).Entity->GetEntityFlags() & kDrawn);
    // A second lava theme shares the package's dragon fire: it keeps three emitters.
    FParticleSystem* shared = fire.PSys;
    ZBWiiTheme* again = scene->Load(ZBWiiLava::THEME);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(static_cast<ZBWiiLava*>(again)->GetProp(ZBWiiLava::PROP_DRAGON).PSysWindows[0].PSys, shared);
    EXPECT_EQ(shared->GetEmitterCount(), 3);
}

TEST_F(LavaTest, TheFirstSceneIsTheThirdUBoatClipInTick301AndEachEndDrawsTheNextPause) {
    scene->Frames(lava, 300);
    EXPECT_FALSE(lava->GetProp(ZBWiiLava::PROP_UBOAT).Playing);
    scene->Frame(lava);
    EXPECT_EQ(lava->GetSceneStep(), 1);
    EXPECT_TRUE(lava->GetProp(ZBWiiLava::PROP_UBOAT).Playing);
    EXPECT_EQ(lava->GetProp(ZBWiiLava::PROP_UBOAT).Animation, lava->GetUBoatAnimation(1));
    // The pause after a scene is 5 + (r mod 10) seconds.
    struct Case {
        int32_t R;
        float Wait;
    };
    const Case cases[] = {{0, 5.0f}, {7, 12.0f}, {9, 14.0f}, {13, 8.0f}};
    for (const Case& c : cases) {
        ZBWiiThemeRandomScript({c.R});
        lava->EventDead(lava->GetUBoatAnimation(1), nullptr);
        EXPECT_FLOAT_EQ(lava->GetSceneWait(), c.Wait) << c.R;
        EXPECT_FALSE(lava->GetProp(ZBWiiLava::PROP_UBOAT).Playing);
    }
    // The dragon with its first clip follows, once the pause is over; its
    // three emitters sit on its bones 1 to 3, switched on for the flight.
    ZBWiiThemeRandomScript({0});
    lava->EventDead(lava->GetUBoatAnimation(1), nullptr);
    scene->Frames(lava, 6, 1.0f);
    const ZBWiiTheme::ModelPackage& dragon = lava->GetProp(ZBWiiLava::PROP_DRAGON);
    ASSERT_TRUE(dragon.Playing);
    EXPECT_EQ(lava->GetSceneStep(), 2);
    EXPECT_EQ(dragon.Animation, lava->GetDragonAnimation(0));
    scene->Frames(lava, 3, 1.0f);
    // A frame that does not move the clip: the emitters sit on its pose.
    scene->Frame(lava, 0.0f);
    FParticleSystem* fire = dragon.PSysWindows[0].PSys;
    const FSkeleton* skeleton = dragon.Animation->GetSkeleton();
    for (int k = 0; k < 3; k++) {
        const FMatrix4 bone = skeleton->GetBoneTransform(k + 1);
        const FVector3 at = fire->GetEmitter(k)->GetPosition();
        EXPECT_NEAR(at.x, bone.m[0][3], 1e-3f) << k;
        EXPECT_NEAR(at.y, bone.m[1][3], 1e-3f) << k;
        EXPECT_NEAR(at.z, bone.m[2][3], 1e-3f) << k;
        EXPECT_TRUE(fire->GetEmitter(k)->IsEnabled()) << k;
    }
    // The dragon's end clears its flag and hides it.
    lava->EventDead(dragon.Animation, nullptr);
    scene->Frame(lava);
    EXPECT_FALSE(dragon.Entity->GetEntityFlags() & kDrawn);
}

TEST_F(LavaTest, TheUBoatsWindowRunsThroughItsQuartersForwardsAndBackThenRestsOnTheFirst) {
    scene->Frames(lava, 301);
    ASSERT_TRUE(lava->GetProp(ZBWiiLava::PROP_UBOAT).Playing);
    FShader* shader = lava->GetProp(ZBWiiLava::PROP_UBOAT).Instance->GetPart(0, 1)->GetShader();
    ASSERT_TRUE(shader && shader->IsKindOf(FWiiShader::StaticGetClass()));
    FVector2& shown = static_cast<FWiiShader*>(shader)->GetStage(0).Translation;
    shown = FVector2(0.25f, 0.25f);
    // Before the window nothing changes; inside it a frame each 0.05 s.
    struct Case {
        float T;
        float U, V;
    };
    const Case cases[] = {{5.3f, 0.25f, 0.25f}, {5.425f, 0.0f, 0.0f},  {5.475f, 0.5f, 0.0f},
                          {5.525f, 0.0f, 0.5f}, {5.575f, 0.5f, 0.5f},  {5.625f, 0.5f, 0.5f},
                          {5.67f, 0.0f, 0.5f},  {5.725f, 0.5f, 0.0f},  {5.775f, 0.0f, 0.0f},
                          {5.85f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        RunClipTo(ZBWiiLava::PROP_UBOAT, c.T);
        EXPECT_FLOAT_EQ(shown.x, c.U) << c.T;
        EXPECT_FLOAT_EQ(shown.y, c.V) << c.T;
    }
    // After the window the last quarter stays.
    shown = FVector2(0.5f, 0.5f);
    RunClipTo(ZBWiiLava::PROP_UBOAT, 6.2f);
    EXPECT_FLOAT_EQ(shown.x, 0.5f);
}

TEST_F(LavaTest, ThePuzzleRecordsOnlyTheAnswersPanelsAndJudgesThreeOrMore) {
    scene->UseProfile();
    const std::vector<int> plain(6, 0), fail(6, 2), winner(6, 3);
    scene->Frame(lava);
    // A panel outside the answer lights and is not recorded.
    lava->PickThemePart(PanelRay(1), 0);
    EXPECT_EQ(PanelShaders(), (std::vector<int>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(lava->GetPickSequence().GetCount(), 0);

    // Three of the answer's panels in a wrong order flash every panel; presses
    // during the flash do nothing; about two seconds later all are plain again.
    for (int n : {5, 2, 3}) lava->PickThemePart(PanelRay(n), 0);
    EXPECT_EQ(lava->GetPuzzleState(), ZBWiiLava::PUZZLE_FAILED);
    EXPECT_EQ(PanelShaders(), fail);
    EXPECT_EQ(lava->GetPickSequence().GetCount(), 0);
    lava->PickThemePart(PanelRay(2), 0);
    EXPECT_EQ(lava->GetPickSequence().GetCount(), 0);
    scene->Frames(lava, 115);
    EXPECT_EQ(lava->GetPuzzleState(), ZBWiiLava::PUZZLE_FAILED);
    scene->Frames(lava, 10);
    EXPECT_EQ(lava->GetPuzzleState(), ZBWiiLava::PUZZLE_OPEN);
    EXPECT_EQ(PanelShaders(), plain);

    // One pick through the panels 3 to 6 (they stand on one slanted line)
    // lights all four and records the answer's two; on two recorded entries
    // it leaves four, which is no answer either.
    lava->PickThemePart(Through(3, 5), 0);
    EXPECT_EQ(lava->GetPickSequence().GetCount(), 2);
    EXPECT_EQ(PanelShaders(), (std::vector<int>{0, 0, 1, 1, 1, 1}));
    lava->PickThemePart(Through(3, 5), 0);
    EXPECT_EQ(lava->GetPuzzleState(), ZBWiiLava::PUZZLE_FAILED);
    EXPECT_EQ(lava->GetPickSequence().GetCount(), 0);
    scene->Frames(lava, 125);
    ASSERT_EQ(lava->GetPuzzleState(), ZBWiiLava::PUZZLE_OPEN);
    EXPECT_EQ(scene->GimmickBits(), 0);

    // The answer, with a panel outside it between: solved for good.
    for (int n : {2, 6, 5, 3}) lava->PickThemePart(PanelRay(n), 0);
    EXPECT_EQ(lava->GetPuzzleState(), ZBWiiLava::PUZZLE_SOLVED);
    EXPECT_EQ(PanelShaders(), winner);
    EXPECT_EQ(scene->GimmickBits(), 1 << ZBWiiLava::THEME);
    lava->PickThemePart(PanelRay(1), 0);
    scene->Frames(lava, 200);
    EXPECT_EQ(PanelShaders(), winner);
    EXPECT_EQ(lava->GetPuzzleState(), ZBWiiLava::PUZZLE_SOLVED);
}

TEST(LavaWithoutObjectsTest, APackageWithoutAnyObjectLoadsTicksDrawsAndIsPicked) {
    ThemeWorld scene("Themes/lava.ovs", "Lava", true);
    ZBWiiTheme* theme = scene.Load(ZBWiiLava::THEME);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(scene.info->GetTheme(), ZBWiiLava::THEME);
    for (int i = 0; i < 40; i++) {
        scene.Frame(theme, 0.5f);
        for (int n = 1; n <= 6; n++) theme->PickThemePart(PanelRay(n), 0);
    }
    ZBWiiThemeRandomScript({});
}

}  // namespace zbwiilavatest
