// The ice theme on the built disc's "Ice": its building and level values,
// the scene cycle and its idle time, the props hidden while idle, the
// particle windows, the igloo's picks and the freezer gimmick with its
// doors; and the theme on a package without any object.
#include "game/themes/zbwiiice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/skeleton.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/themes/zbwiiconstructionroom.h"
#include "game/themes/zbwiithemerandom.h"
#include "support/game/playworld.h"
#include "support/game/themeworld.h"

namespace zbwiiicetest {

constexpr uint32_t kDrawn = 0x100000;
// A step the clip times add up exactly with.
constexpr float kExact = 0.25f;

bool Drawn(const ZBWiiTheme::ModelPackage& prop) {
    return prop.Entity && (prop.Entity->GetEntityFlags() & kDrawn) != 0;
}

bool EmittersOn(const ZBWiiTheme::PSysPackage& window) {
    FParticleSystem* system = window.PSys;
    if (!system || system->GetEmitterCount() == 0) return false;
    for (int i = 0; i < system->GetEmitterCount(); i++) {
        if (!system->GetEmitter(i)->IsEnabled()) return false;
    }
    return true;
}

class IceTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new ThemeWorld("Themes/ice.ovs", "Ice");
        ASSERT_TRUE(scene->Loaded());
    }
    void TearDown() override {
        ZBWiiThemeRandomScript({});
        delete scene;
    }
    ZBWiiIce* LoadIce() {
        ZBWiiTheme* theme = scene->Load(ZBWiiIce::THEME);
        EXPECT_NE(theme, nullptr);
        EXPECT_TRUE(theme && theme->GetClass() == ZBWiiIce::StaticGetClass());
        return static_cast<ZBWiiIce*>(theme);
    }
    // Frames of the exact step until the scene of that step has started.
    void RunToScene(ZBWiiIce* ice, int step) {
        for (int i = 0; i < 2000 && !(ice->GetSceneStep() == step && ice->GetIdleTime() == 0.0f &&
                                      ice->GetProp(step == 0 ? ZBWiiIce::PROP_FREEZER : 8 + step).Playing);
             i++) {
            scene->Frame(ice, kExact);
        }
    }
    ThemeWorld* scene = nullptr;
};

TEST_F(IceTest, BuildsItsPropsWindowsAndLevelValuesAndTakesItsSystemsAlongWhenReplaced) {
    const int systemsBefore = scene->world->level->GetParticleSystems().GetCount();
    ZBWiiIce* ice = LoadIce();
    ASSERT_NE(ice, nullptr);
    EXPECT_EQ(scene->info->GetTheme(), ZBWiiIce::THEME);
    FEnvironment* environment = scene->info->GetEnvironment();
    ASSERT_NE(environment, nullptr);
    EXPECT_FLOAT_EQ(environment->GetFogStart(), 5.0f);
    EXPECT_FLOAT_EQ(environment->GetFogEnd(), 300.0f);
    EXPECT_FLOAT_EQ(environment->GetFogColor().z, 1.0f);
    EXPECT_GE(ice->GetWaterPart(), 0);
    EXPECT_NE(ice->GetSignInstance(), nullptr);
    for (int i = 0; i < ZBWiiIce::PROP_COUNT; i++) {
        const ZBWiiTheme::ModelPackage& prop = ice->GetProp(i);
        ASSERT_NE(prop.Instance, nullptr) << i;
        ASSERT_NE(prop.Entity, nullptr) << i;
        EXPECT_EQ(prop.Playing, i <= ZBWiiIce::PROP_IGLU ? 1 : 0) << i;
        const bool doors = i == ZBWiiIce::PROP_DOORUP || i == ZBWiiIce::PROP_DOORDOWN;
        EXPECT_EQ(prop.Animation == nullptr, doors) << i;
        if (i < ZBWiiIce::PROP_IGLU) {
            EXPECT_TRUE(prop.Animation->ClipFlags & FAnimation::CLIP_CYCLE) << i;
        }
        // Every part the processor skins has a sub-channel of its own.
        for (int p = 0; p < prop.Model->GetPartCount(0); p++) {
            if (prop.Model->GetPart(0, p)->GetPartFlags() & FModel::PART_RIGID_BONE) continue;
            auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(prop.Instance->GetPart(0, p));
            EXPECT_NE(part->GetSubChannelID(), 0) << i << " part " << p;
        }
    }
    EXPECT_EQ(ice->GetProp(ZBWiiIce::PROP_IGLU).Animation, ice->GetIgluAnimation());
    struct Window {
        int Prop, Index;
        float Start, End;
    };
    const Window windows[] = {{ZBWiiIce::PROP_IGLU, 0, 0.33f, 2.33f},
                              {ZBWiiIce::PROP_PINGUIN, 0, 8.0f, 10.0f},
                              {ZBWiiIce::PROP_PINGUIN, 1, 7.46f, 10.0f},
                              {ZBWiiIce::PROP_PINGUIN, 2, 5.8f, 9.0f}};
    for (const Window& w : windows) {
        const ZBWiiTheme::PSysPackage& window = ice->GetProp(w.Prop).PSysWindows[w.Index];
        EXPECT_NE(window.PSys, nullptr) << w.Prop << "/" << w.Index;
        EXPECT_FLOAT_EQ(window.Start, w.Start);
        EXPECT_FLOAT_EQ(window.End, w.End);
    }
    // The fireplace and the four window systems are in the level, the fireplace playing.
    EXPECT_EQ(scene->world->level->GetParticleSystems().GetCount(), systemsBefore + 5);
    ASSERT_NE(ice->GetFirePlacePSys(), nullptr);
    EXPECT_TRUE(ice->GetFirePlacePSys()->IsPlaying());

    // Another theme takes the ice's systems off the level.
    ASSERT_NE(scene->Load(ZBWiiConstructionRoom::THEME), nullptr);
    EXPECT_EQ(scene->world->level->GetParticleSystems().GetCount(), systemsBefore);
}

TEST_F(IceTest, ThePenguinStartsInTheHundredAndEightySecondTickAndTheScenesFollowInTurn) {
    ZBWiiIce* ice = LoadIce();
    ASSERT_NE(ice, nullptr);
    // 180 steps of a sixtieth add up to just under 3.0; the 181st passes it
    // and the 182nd starts the penguin.
    scene->Frames(ice, 181);
    EXPECT_EQ(ice->GetSceneStep(), 10);
    EXPECT_FALSE(ice->GetProp(ZBWiiIce::PROP_PINGUIN).Playing);
    EXPECT_FALSE(Drawn(ice->GetProp(ZBWiiIce::PROP_PINGUIN)));
    scene->Frame(ice);
    EXPECT_EQ(ice->GetSceneStep(), 3);
    EXPECT_TRUE(ice->GetProp(ZBWiiIce::PROP_PINGUIN).Playing);
    EXPECT_TRUE(ice->GetProp(ZBWiiIce::PROP_SNOWBALL).Playing);
    EXPECT_TRUE(Drawn(ice->GetProp(ZBWiiIce::PROP_PINGUIN)));

    // The idle time rests while a scene plays; the order then runs freezer,
    // moving floe, snowman, penguin. Each scene shows its props only while it
    // plays; the igloo is drawn all the time, the idle props never.
    std::vector<int> order;
    int last = ice->GetSceneStep();
    bool idleWhilePlaying = false, hiddenShown = false, igluHidden = false;
    for (int i = 0; i < 400 && order.size() < 4; i++) {
        // A prop whose clip ends is hidden by the next drawing.
        std::vector<bool> idleBefore;
        for (int p = 0; p < ZBWiiIce::PROP_COUNT; p++) idleBefore.push_back(!ice->GetProp(p).Playing);
        scene->Frame(ice, kExact);
        bool busy = false;
        for (int p = ZBWiiIce::PROP_FREEZER; p < ZBWiiIce::PROP_COUNT; p++) {
            const ZBWiiTheme::ModelPackage& prop = ice->GetProp(p);
            busy = busy || (p != ZBWiiIce::PROP_DOORUP && p != ZBWiiIce::PROP_DOORDOWN && prop.Playing);
            if (idleBefore[p] && !prop.Playing && Drawn(prop)) hiddenShown = true;
        }
        if (busy && ice->GetIdleTime() > 0.0f) idleWhilePlaying = true;
        if (!Drawn(ice->GetProp(ZBWiiIce::PROP_IGLU))) igluHidden = true;
        if (ice->GetSceneStep() != last) order.push_back(last = ice->GetSceneStep());
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(idleWhilePlaying);
    EXPECT_FALSE(hiddenShown);
    EXPECT_FALSE(igluHidden);
    // The doors stay with the freezer's last pose once their scene has begun.
    EXPECT_TRUE(ice->GetProp(ZBWiiIce::PROP_DOORUP).Playing);
    EXPECT_TRUE(Drawn(ice->GetProp(ZBWiiIce::PROP_DOORDOWN)));
}

TEST_F(IceTest, TheSplashRunsFromEightToTenSecondsOfThePenguinsClipBothIncluded) {
    ZBWiiIce* ice = LoadIce();
    ASSERT_NE(ice, nullptr);
    // An idle time of exactly 3.0 starts nothing; the step that passes it does.
    scene->Frames(ice, 13, kExact);
    EXPECT_EQ(ice->GetSceneStep(), 10);
    scene->Frame(ice, kExact);
    ASSERT_EQ(ice->GetSceneStep(), 3);
    const ZBWiiTheme::ModelPackage& penguin = ice->GetProp(ZBWiiIce::PROP_PINGUIN);
    struct Case {
        float ClipTime;
        bool Splash, Impact, Snowfall;
    };
    const Case cases[] = {{5.75f, false, false, false}, {5.75f + kExact, false, false, true},
                          {7.25f, false, false, true},   {7.5f, false, true, true},
                          {7.75f, false, true, true},    {8.0f, true, true, true},
                          {9.0f, true, true, true},      {9.25f, true, true, false},
                          {10.0f, true, true, false},    {10.25f, false, false, false}};
    for (const Case& c : cases) {
        while (penguin.Animation->ClipTime < c.ClipTime) scene->Frame(ice, kExact);
        ASSERT_FLOAT_EQ(penguin.Animation->ClipTime, c.ClipTime);
        EXPECT_EQ(EmittersOn(penguin.PSysWindows[0]), c.Splash) << c.ClipTime;
        EXPECT_EQ(EmittersOn(penguin.PSysWindows[1]), c.Impact) << c.ClipTime;
        EXPECT_EQ(EmittersOn(penguin.PSysWindows[2]), c.Snowfall) << c.ClipTime;
    }
}

TEST_F(IceTest, TheIglooReplaysOnlyWhenIdleAndItsWinnerClipKeepsItPlayingWithTheLateSmoke) {
    ZBWiiIce* ice = LoadIce();
    ASSERT_NE(ice, nullptr);
    const FRay iglu = ThemeWorld::RayAt(-10.0f, -2.4f);
    const ZBWiiTheme::ModelPackage& prop = ice->GetProp(ZBWiiIce::PROP_IGLU);
    // During its start-up puff a press does nothing and draws nothing.
    scene->Frame(ice);
    ZBWiiThemeRandomScript({9});
    ice->PickThemePart(iglu, 0);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 1u);
    scene->Frames(ice, 16, kExact);
    ASSERT_FALSE(prop.Playing);

    // r = 7: the plain clip again, smoke from 0.33 to 2.33.
    ZBWiiThemeRandomScript({7});
    ice->PickThemePart(iglu, 0);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 0u);
    EXPECT_TRUE(prop.Playing);
    EXPECT_EQ(prop.Animation, ice->GetIgluAnimation());
    EXPECT_FLOAT_EQ(prop.PSysWindows[0].Start, 0.33f);
    scene->Frames(ice, 16, kExact);
    ASSERT_FALSE(prop.Playing);

    // r = 8: the winner clip, smoke from 2.88 to 3.38, and no gimmick; it
    // never counts as finished, so later presses are ignored.
    scene->UseProfile();
    ZBWiiThemeRandomScript({8});
    ice->PickThemePart(iglu, 0);
    EXPECT_EQ(prop.Animation, ice->GetIgluWinnerAnimation());
    EXPECT_FLOAT_EQ(prop.PSysWindows[0].Start, 2.88f);
    EXPECT_FLOAT_EQ(prop.PSysWindows[0].End, 3.38f);
    scene->Frames(ice, 40, kExact);
    EXPECT_TRUE(prop.Playing);
    EXPECT_EQ(scene->GimmickBits(), 0);
    ZBWiiThemeRandomScript({8});
    ice->PickThemePart(iglu, 0);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 1u);
}

TEST_F(IceTest, TheFreezerGimmickIsItsBodyOrUpperDoorWhileItPlaysAndOpensTheDoorsOnce) {
    struct Case {
        const char* What;
        float X, Y;
        bool Found;
    };
    const Case cases[] = {{"snow", 10.0f, -0.25f, false},
                          {"tin", 10.4f, 0.1f, false},
                          {"body", 10.0f, -1.2f, true},
                          {"upper door", 10.85f, -1.0f, true}};
    scene->UseProfile();
    for (const Case& c : cases) {
        ZBWiiIce* ice = LoadIce();
        ASSERT_NE(ice, nullptr);
        const FRay ray = ThemeWorld::RayAt(c.X, c.Y);
        // Before its scene the freezer is no gimmick.
        ice->PickThemePart(ray, 0);
        EXPECT_FALSE(ice->IsFreezerGimmick()) << c.What;
        RunToScene(ice, 3);
        RunToScene(ice, 0);
        ASSERT_TRUE(ice->GetProp(ZBWiiIce::PROP_FREEZER).Playing) << c.What;
        scene->Frames(ice, 6, kExact);
        ice->PickThemePart(ray, 0);
        EXPECT_EQ(ice->IsFreezerGimmick() != 0, c.Found) << c.What;
        EXPECT_EQ((scene->GimmickBits() >> ZBWiiIce::THEME) & 1, c.Found ? 1 : 0) << c.What;
        if (!c.Found) continue;
        // The doors swing open over two seconds, to 150 degrees, and stay.
        scene->Frames(ice, 12, kExact);
        EXPECT_FLOAT_EQ(ice->GetDoorTime(), ZBWiiIce::DOOR_TIME) << c.What;
        const FMatrix4 door =
            ice->GetProp(ZBWiiIce::PROP_DOORUP).Instance->GetSkeleton()->GetBone(0)->GetTransform();
        EXPECT_NEAR(door.m[0][0], std::cos(2.617994f), 1e-4f) << c.What;
        ice->PickThemePart(ray, 0);
        EXPECT_EQ(ice->IsFreezerGimmick(), 1);
    }
}

TEST(IceWithoutObjectsTest, APackageWithoutAnyObjectLoadsTicksDrawsAndIsPicked) {
    ThemeWorld scene("Themes/ice.ovs", "Ice", true);
    ZBWiiTheme* theme = scene.Load(ZBWiiIce::THEME);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(scene.info->GetTheme(), ZBWiiIce::THEME);
    ZBWiiThemeRandomScript({9, 9, 9});
    for (int i = 0; i < 60; i++) {
        scene.Frame(theme, kExact);
        theme->PickThemePart(ThemeWorld::RayAt(-10.0f, -2.4f), 0);
        theme->PickThemePart(ThemeWorld::RayAt(10.0f, -1.2f), 0);
    }
    EXPECT_EQ(static_cast<ZBWiiIce*>(theme)->GetWaterPart(), -1);
    ZBWiiThemeRandomScript({});
}

}  // namespace zbwiiicetest
