// The space theme on the built disc's "Space": its building and black fog,
// the station, planets, signpost and lamp on the theme clock, the ship's
// engine window, the alien's lift and the station's launch; and the theme
// on a package without any object.
#include "game/themes/zbwiispace.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/skeleton.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/themes/zbwiithemerandom.h"
#include "support/game/playworld.h"
#include "support/game/themeworld.h"

namespace zbwiispacetest {

constexpr float kTwoPi = 6.2831855f;

// The rotation about Y a transform carries beyond its rest, in radians.
float TurnBeyond(const FMatrix4& m, const FMatrix4& rest) {
    return std::atan2(m.m[0][2], m.m[0][0]) - std::atan2(rest.m[0][2], rest.m[0][0]);
}

float Wrapped(float a) {
    while (a > 3.1415927f) a -= kTwoPi;
    while (a < -3.1415927f) a += kTwoPi;
    return a;
}

const FRay kLift = ThemeWorld::RayAt(-6.0f, -2.8f);
const FRay kAlienBody = ThemeWorld::RayAt(-6.0f, -1.2f);
const FRay kStation = ThemeWorld::RayAt(18.0f, 10.0f);
const FRay kShip = ThemeWorld::RayAt(10.0f, 8.0f);

class SpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new ThemeWorld("Themes/space.ovs", "Space");
        ASSERT_TRUE(scene->Loaded());
        ZBWiiTheme* theme = scene->Load(ZBWiiSpace::THEME);
        ASSERT_NE(theme, nullptr);
        ASSERT_EQ(theme->GetClass(), ZBWiiSpace::StaticGetClass());
        space = static_cast<ZBWiiSpace*>(theme);
    }
    void TearDown() override {
        ZBWiiThemeRandomScript({});
        delete scene;
    }
    ThemeWorld* scene = nullptr;
    ZBWiiSpace* space = nullptr;
};

TEST_F(SpaceTest, TheStationPlanetsSignpostAndLampFollowTheThemeClock) {
    EXPECT_EQ(scene->info->GetTheme(), ZBWiiSpace::THEME);
    FEnvironment* environment = scene->info->GetEnvironment();
    EXPECT_FLOAT_EQ(environment->GetFogEnd(), 3000.0f);
    EXPECT_FLOAT_EQ(environment->GetFogColor().x + environment->GetFogColor().y + environment->GetFogColor().z, 0.0f);
    ASSERT_GE(space->GetPlanetPart(0), 0);
    ASSERT_GE(space->GetPlanetPart(1), 0);
    ASSERT_NE(space->GetLampShader(), nullptr);
    EXPECT_TRUE(space->GetProp(ZBWiiSpace::PROP_STATION).Playing);
    EXPECT_FALSE(space->GetProp(ZBWiiSpace::PROP_ALIEN).Playing);
    EXPECT_EQ(space->GetProp(ZBWiiSpace::PROP_ALIEN).PSysWindows[0].Start, FLT_MAX);

    // The lamp over its first pulse, an eighth of a second a step: its
    // brightness as the emissive green over its full value.
    const float full = 0.98f;
    const float bright[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f - 0.125f / 1.2f, 1.0f - 0.25f / 1.2f};
    for (float b : bright) {
        scene->Frame(space, 0.125f);
        EXPECT_NEAR(space->GetLampShader()->GetEmissiveColor().y, full * b, 1e-5f) << b;
        EXPECT_NEAR(space->GetLampShader()->GetAmbientColor().y, 0.871f * b, 1e-5f) << b;
    }
    // The signpost bobs by a tenth of a unit.
    const float clock = space->GetClock();
    EXPECT_NEAR(space->GetSignEntity()->GetModelOffset().m[1][3], 0.1f * std::sin(2.0f * clock), 1e-5f);

    // 50 seconds: the station a quarter turn; 100 seconds: a half.
    FSkeleton* station = space->GetProp(ZBWiiSpace::PROP_STATION).Instance->GetSkeleton();
    scene->Frames(space, int((50.0f - clock) / 0.125f), 0.125f);
    ASSERT_FLOAT_EQ(space->GetClock(), 50.0f);
    EXPECT_NEAR(Wrapped(TurnBeyond(station->GetBone(1)->GetTransform(), space->GetStationRest())), 3.1415927f / 2.0f,
                1e-3f);
    scene->Frames(space, 100, 0.5f);
    ASSERT_FLOAT_EQ(space->GetClock(), 100.0f);
    EXPECT_NEAR(std::fabs(Wrapped(TurnBeyond(station->GetBone(1)->GetTransform(), space->GetStationRest()))),
                3.1415927f, 1e-3f);
    // The planets turn the other way, the first once in 3333 s, the second
    // (tilted by 15 degrees about z) on its own clock, advanced last.
    const FModel* backdrop = space->GetModel();
    const FMatrix4 first = backdrop->GetPart(0, space->GetPlanetPart(0))->GetLocalMatrix();
    EXPECT_NEAR(Wrapped(TurnBeyond(first, space->GetPlanetRest(0))), kTwoPi * -0.0003f * 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(space->GetPlanet2Time(), 100.0f);
    const FMatrix4 second = backdrop->GetPart(0, space->GetPlanetPart(1))->GetLocalMatrix();
    EXPECT_NEAR(second.m[0][3], space->GetPlanetRest(1).m[0][3], 1e-3f);
    EXPECT_GT(std::fabs(second.m[0][1]), 0.1f);
}

TEST_F(SpaceTest, TheLiftPlaysTheAlienAndTwoInTenTheGoldGimmickWhileTheStationLaunchesTheShip) {
    scene->UseProfile();
    const ZBWiiTheme::ModelPackage& alien = space->GetProp(ZBWiiSpace::PROP_ALIEN);
    // The alien's body is no lift.
    ZBWiiThemeRandomScript({9});
    space->PickThemePart(kAlienBody, 0);
    EXPECT_FALSE(alien.Playing);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 1u);
    // r = 7: its plain clip, then idle again.
    ZBWiiThemeRandomScript({7});
    space->PickThemePart(kLift, 0);
    EXPECT_TRUE(alien.Playing);
    EXPECT_EQ(alien.Animation, space->GetAlienAnimation());
    ZBWiiThemeRandomScript({8});
    space->PickThemePart(kLift, 0);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 1u);
    scene->Frames(space, 14, 0.25f);
    EXPECT_FALSE(alien.Playing);
    EXPECT_EQ(scene->GimmickBits(), 0);
    // r = 8: the gold clip, the gimmick, and gold from 3.233 s on for good.
    space->PickThemePart(kLift, 0);
    EXPECT_EQ(alien.Animation, space->GetGoldWinnerAnimation());
    EXPECT_EQ(scene->GimmickBits(), 1 << ZBWiiSpace::THEME);
    EXPECT_FLOAT_EQ(alien.PSysWindows[0].Start, 3.233f);
    scene->Frames(space, 12, 0.25f);
    EXPECT_FALSE(alien.PSysWindows[0].PSys->GetEmitter(0)->IsEnabled());
    scene->Frames(space, 40, 0.25f);
    EXPECT_TRUE(alien.Playing);
    EXPECT_TRUE(alien.PSysWindows[0].PSys->GetEmitter(0)->IsEnabled());

    // The ship itself launches nothing; the station does, and not again in flight.
    const ZBWiiTheme::ModelPackage& ship = space->GetProp(ZBWiiSpace::PROP_SHIP);
    space->PickThemePart(kShip, 0);
    EXPECT_FALSE(ship.Playing);
    space->PickThemePart(kStation, 0);
    ASSERT_TRUE(ship.Playing);
    FParticleSystem* engine = ship.PSysWindows[0].PSys;
    EXPECT_TRUE(engine->IsPlaying());
    // The engine burns but between 9.2 and 10.43 s of the flight.
    struct Case {
        float T;
        bool On;
    };
    const Case cases[] = {{9.0f, true}, {9.25f, false}, {10.25f, false}, {10.5f, true}};
    // The flight's first drawing starts its clip.
    scene->Frame(space, 0.25f);
    for (const Case& c : cases) {
        scene->Frame(space, c.T - ship.Animation->ClipTime);
        EXPECT_FLOAT_EQ(ship.Animation->ClipTime, c.T);
        EXPECT_EQ(engine->GetEmitter(0)->IsEnabled(), c.On) << c.T;
        space->PickThemePart(kStation, 0);
        EXPECT_GT(ship.Animation->ClipTime, 0.0f);
    }
    scene->Frames(space, 4, 0.25f);
    EXPECT_FALSE(ship.Playing);
}

TEST(SpaceWithoutObjectsTest, APackageWithoutAnyObjectLoadsTicksDrawsAndIsPicked) {
    ThemeWorld scene("Themes/space.ovs", "Space", true);
    ZBWiiTheme* theme = scene.Load(ZBWiiSpace::THEME);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(scene.info->GetTheme(), ZBWiiSpace::THEME);
    ZBWiiThemeRandomScript({9, 9, 9, 9});
    for (int i = 0; i < 40; i++) {
        scene.Frame(theme, 0.5f);
        for (const FRay& ray : {kLift, kStation, kShip}) theme->PickThemePart(ray, 0);
    }
    ZBWiiThemeRandomScript({});
}

}  // namespace zbwiispacetest
