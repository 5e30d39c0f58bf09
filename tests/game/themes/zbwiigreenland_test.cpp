// The green land on the play world with its storage built in code: its
// building and level values, the wind's rotor and weathercock, the tractor's
// drives and rests, the barn door's picks and gimmick, the sky's drift, and
// a storage lacking any one of its objects.
#include "game/themes/zbwiigreenland.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/directionallight.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/themes/zbwiithemerandom.h"
#include "support/game/gameharness.h"
#include "support/game/playworld.h"
#include "support/game/themesuite.h"
#include "support/game/themefixtures.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

namespace zbwiigreenlandtest {

// The storage's objects, each of which a case may leave out.
const char* const kResources[] = {"GreenlandStaticModel",
                                  "GreenlandSignModel",
                                  "GreenlandBarnDoorForkModel",
                                  "GreenlandWindmillRotorModel",
                                  "GreenlandTractorModel",
                                  "GreenlandWeatherCockModel",
                                  "GreenlandBarnDoorForkAnimation",
                                  "GreenlandBarnDoorForkGoldWinnerAnimation",
                                  "GreenlandTractorAnimation",
                                  "GreenlandTractor2Animation",
                                  "GreenlandTractor3Animation",
                                  "GreenlandPSys",
                                  "GreenlandTractorSmokePSys",
                                  "GreenlandGoldPSys"};

// Where each prop's one bone rests: the fork at x 0, rotor 5, tractor 10,
// weathercock 15; the signpost's board stands at x -10.
const float kPropX[4] = {0.0f, 5.0f, 10.0f, 15.0f};

FMatrix4 Translation(float x, float y, float z) { return ThemeTranslation(x, y, z); }

// The storage "Greenland" without the object named (none: all of them).
std::vector<uint8_t> BuildGreenland(const std::string& without) {
    StorageBuilder builder("Greenland");
    TestObjectMaker maker(&builder);
    auto wanted = [&](const char* name) { return without != name; };
    if (wanted("GreenlandStaticModel")) {
        BuildThemeScenery(maker, "GreenlandStaticModel", {"GreenlandGroundMesh", "GreenlandSkyMesh"})->Release();
    }
    if (wanted("GreenlandSignModel")) BuildThemeProp(maker, "GreenlandSignModel", -10.0f, {"Bird"})->Release();
    const char* const props[4] = {"GreenlandBarnDoorForkModel", "GreenlandWindmillRotorModel", "GreenlandTractorModel",
                                  "GreenlandWeatherCockModel"};
    for (int i = 0; i < 4; i++) {
        if (!wanted(props[i])) continue;
        BuildThemeProp(maker, props[i], kPropX[i], i == 2 ? std::vector<std::string>{"Smoke"} : std::vector<std::string>{})
            ->Release();
    }
    struct Clip {
        const char* name;
        float duration, x, dx;
    };
    const Clip clips[] = {{"GreenlandBarnDoorForkAnimation", 1.0f, 0.0f, 0.5f},
                          {"GreenlandBarnDoorForkGoldWinnerAnimation", 4.0f, 0.0f, 0.5f},
                          {"GreenlandTractorAnimation", 2.0f, 10.0f, 1.0f},
                          {"GreenlandTractor2Animation", 1.0f, 10.0f, 2.0f},
                          {"GreenlandTractor3Animation", 1.5f, 10.0f, 3.0f}};
    for (const Clip& clip : clips) {
        if (wanted(clip.name)) BuildThemeClip(maker, clip.name, clip.duration, clip.x, clip.dx)->Release();
    }
    for (const char* system : {"GreenlandPSys", "GreenlandTractorSmokePSys", "GreenlandGoldPSys"}) {
        if (wanted(system)) BuildThemeSystem(builder, system);
    }
    return builder.Build();
}

class GreenLandTest : public ThemeSuite<ZBWiiGreenLand> {
protected:
    void SetUp() override { MakeWorld("", true); }
    std::vector<uint8_t> BuildStorage(const std::string& without) override { return BuildGreenland(without); }
    const wchar_t* StoragePath() const override { return L"Themes/greenland.ovs"; }
    static FRay At(float x) { return ThemeRayAt(x); }
    // Bone 0 of a prop's own skeleton.
    static FMatrix4 Root(const ZBWiiGreenLand* theme, int prop) {
        return theme->GetProp(prop).Instance->GetSkeleton()->GetBone(0)->GetTransform();
    }
};

void ExpectMatrix(const FMatrix4& got, const FMatrix4& want, float tolerance = 1e-4f) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(got.m[r][c], want.m[r][c], tolerance) << r << "," << c;
    }
}

TEST_F(GreenLandTest, BuildsItsPropsWindowsAndLevelValues) {
    ZBWiiGreenLand* theme = Load();
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->GetEntityFlags() & 0x300380u, 0x300380u);
    EXPECT_EQ(theme->GetSkyPart(), 1);
    EXPECT_EQ(theme->GetSmokeTag(), 0);
    ExpectMatrix(theme->GetRotorRest(), Translation(5, 1, 0));
    ExpectMatrix(theme->GetWeatherCockRest(), Translation(15, 1, 0));
    for (int i = 0; i < ZBWiiGreenLand::PROP_COUNT; i++) {
        const ZBWiiTheme::ModelPackage& prop = theme->GetProp(i);
        ASSERT_NE(prop.Instance, nullptr) << i;
        ASSERT_NE(prop.Entity, nullptr) << i;
        EXPECT_EQ(prop.Entity->GetModelInstance(), prop.Instance) << i;
        // Posing the prop leaves the model's own skeleton alone.
        EXPECT_NE(prop.Instance->GetSkeleton(), prop.Model->GetSkeleton()) << i;
    }
    // The fork and the first drive are the props' clips, bound to their instances.
    EXPECT_EQ(theme->GetProp(0).Animation, theme->GetForkAnimation());
    EXPECT_EQ(theme->GetForkAnimation()->GetSkeleton(), theme->GetProp(0).Instance->GetSkeleton());
    EXPECT_EQ(theme->GetGoldWinnerAnimation()->GetSkeleton(), theme->GetProp(0).Instance->GetSkeleton());
    EXPECT_EQ(theme->GetProp(2).Animation, theme->GetTractorAnimation(0));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(theme->GetTractorAnimation(i)->GetSkeleton(), theme->GetProp(2).Instance->GetSkeleton()) << i;
    }
    // Rotor and weathercock play from the spawn; the fork and tractor wait.
    EXPECT_EQ(theme->GetProp(0).Playing, 0);
    EXPECT_EQ(theme->GetProp(1).Playing, 1);
    EXPECT_EQ(theme->GetProp(2).Playing, 0);
    EXPECT_EQ(theme->GetProp(3).Playing, 1);
    // The windows: smoke for the first drive's length, gold shut.
    const ZBWiiTheme::PSysPackage& smoke = theme->GetProp(2).PSysWindows[0];
    const ZBWiiTheme::PSysPackage& gold = theme->GetProp(0).PSysWindows[0];
    EXPECT_EQ(smoke.Start, 0.0f);
    EXPECT_EQ(smoke.End, 2.0f);
    EXPECT_EQ(gold.Start, 3.4028235e38f);
    EXPECT_EQ(gold.End, 3.4028235e38f);
    for (FParticleSystem* system : {theme->GetParticleSystem(), smoke.PSys, gold.PSys}) {
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(UseCount(system), 1);
    }
    EXPECT_TRUE(AllEmitters(theme->GetParticleSystem(), true));

    EXPECT_EQ(info->GetTheme(), 4u);
    const FEnvironment* environment = info->GetEnvironment();
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->GetFogStart(), 5.0f);
    EXPECT_EQ(environment->GetFogEnd(), 400.0f);
    EXPECT_FLOAT_EQ(environment->GetFogColor().y, 0.9f);
    EXPECT_FLOAT_EQ(environment->GetFogColor().z, 0.7f);
    EXPECT_FLOAT_EQ(environment->GetAmbientLight().x, 0.4f);
    EXPECT_FLOAT_EQ(environment->GetAmbientLight().y, 0.35f);
    ASSERT_NE(info->GetDirectionalLight(), nullptr);
    EXPECT_FLOAT_EQ(info->GetDirectionalLight()->GetColor().y, 1.05f);

    // A new theme takes the old one's props and particle systems away.
    FParticleSystem* pollen = theme->GetParticleSystem();
    pollen->AddRef();
    ZBWiiEntity* tractor = theme->GetProp(2).Entity;
    tractor->AddRef();
    ZBWiiGreenLand* next = Load();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, theme);
    EXPECT_NE(tractor->GetEntityFlags() & FEntity::FLAG_DESTROYED, 0u);
    EXPECT_EQ(UseCount(pollen), 1);  // the new theme's use alone
    tractor->Release();
    pollen->Release();
}

TEST_F(GreenLandTest, TheWindTurnsTheRotorEachStepAndTheWeathercockFacesIt) {
    ZBWiiGreenLand* theme = Load();
    ASSERT_NE(theme, nullptr);
    struct Case {
        uint8_t force;     // level: 0 calm, 4 the strongest (14.0)
        uint8_t rotation;  // steps of the level's degrees per step
        float step;        // the rotor's turn a step
    };
    const int degrees = info->GetWindDegreesPerStep();
    ASSERT_GT(degrees, 0);
    const uint8_t half = uint8_t(180 / degrees);
    const Case cases[] = {{0, 0, 0.0005f}, {4, 0, -0.1395f}, {4, half, 0.1405f}, {2, 0, -0.0295f}};
    for (const Case& c : cases) {
        info->SetWindForceLevel(c.force);
        info->SetWindRotationStep(c.rotation);
        const float before = theme->GetRotorAngle();
        Frame(theme);
        float turned = theme->GetRotorAngle() - before;
        if (turned > 3.2f) turned -= 6.2831855f;
        if (turned < -3.2f) turned += 6.2831855f;
        EXPECT_NEAR(turned, c.step, 1e-4f) << int(c.force) << " " << int(c.rotation);
        // Bone 0 of the rotor: the turn about z, then its rest.
        FMatrix4 turn, want;
        FtMatrixRotationZ(&turn, theme->GetRotorAngle());
        FtMatrixMultiply(&want, &turn, &theme->GetRotorRest());
        ExpectMatrix(Root(theme, 1), want);
    }
    // The phase restarts at 2 + (value mod 3) and runs down at 0.5 a second
    // in calm air; while it is above 2 the vane only faces the wind.
    info->SetWindForceLevel(0);
    info->SetWindRotationStep(half);
    while (theme->GetSwingPhase() > 0.0f) Frame(theme);
    ZBWiiThemeRandomScript({5});  // 2 + 5 mod 3 = 4
    Frame(theme);
    EXPECT_NEAR(theme->GetSwingPhase(), 4.0f - 0.5f * kStep, 1e-5f);
    Frame(theme, 60);
    EXPECT_NEAR(theme->GetSwingPhase(), 4.0f - 0.5f * 61 * kStep, 1e-4f);
    FMatrix4 heading, want;
    FtMatrixRotationY(&heading, -3.1415927f);
    FtMatrixMultiply(&want, &heading, &theme->GetWeatherCockRest());
    ExpectMatrix(Root(theme, 3), want);
    // A quarter into the swing (phase 1.5) the vane leans by 4 degrees x sin(1).
    while (theme->GetSwingPhase() > 1.5f + 0.25f * kStep) Frame(theme);
    theme->Tick(kStep, nullptr, 0);
    const float lean = std::atan2(-Root(theme, 3).m[0][2], Root(theme, 3).m[0][0]);
    EXPECT_NEAR(std::fabs(lean - 3.1415927f * (lean > 0 ? 1.0f : -1.0f)), 0.0698131695f * std::sin(1.0f), 2e-3f);
}

TEST_F(GreenLandTest, TheTractorDrivesInTurnAndRestsTenToNineteenSeconds) {
    ZBWiiGreenLand* theme = Load();
    ASSERT_NE(theme, nullptr);
    Frame(theme);
    // The first drive is the second clip.
    EXPECT_EQ(theme->GetTractorIndex(), 1);
    EXPECT_EQ(theme->GetProp(2).Animation, theme->GetTractorAnimation(1));
    EXPECT_EQ(theme->GetProp(2).Playing, 1);
    // Its smoke follows the tag: half a unit right of the bone, two up.
    Frame(theme, 30);
    const FParticleSystem* smoke = theme->GetProp(2).PSysWindows[0].PSys;
    const float bone = theme->GetProp(2).Instance->GetSkeleton()->GetBone(0)->GetTransform().m[0][3];
    EXPECT_GT(bone, 10.5f);
    EXPECT_NEAR(smoke->GetEmitter(0)->GetPosition().x, bone + 0.5f, 0.05f);
    EXPECT_NEAR(smoke->GetEmitter(0)->GetPosition().y, 3.0f, 1e-4f);
    // The smoke's window is the first drive's two seconds: open.
    EXPECT_TRUE(AllEmitters(smoke, true));
    // The drive ends (one second): the rest is 10 + (value mod 10).
    ZBWiiThemeRandomScript({23});
    for (int i = 0; i < 60 && theme->GetProp(2).Playing; i++) Frame(theme);
    EXPECT_EQ(theme->GetProp(2).Playing, 0);
    EXPECT_FLOAT_EQ(theme->GetTractorWait(), 13.0f);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 0u);
    // The fork's end changes no rest.
    ZBWiiThemeRandomScript({1});
    theme->PickThemePart(At(0.0f), 0);
    EXPECT_EQ(theme->GetProp(0).Playing, 1);
    Frame(theme, 70);
    EXPECT_EQ(theme->GetProp(0).Playing, 0);
    EXPECT_NEAR(theme->GetTractorWait(), 13.0f - 70 * kStep, 1e-3f);
    // After the rest the third clip drives, then the first.
    while (theme->GetTractorWait() > 0.0f) Frame(theme);
    Frame(theme);
    EXPECT_EQ(theme->GetTractorIndex(), 2);
    EXPECT_EQ(theme->GetProp(2).Animation, theme->GetTractorAnimation(2));
    EXPECT_EQ(theme->GetProp(2).Playing, 1);
    while (theme->GetProp(2).Playing) Frame(theme);
    EXPECT_GE(theme->GetTractorWait(), 9.9f);
    EXPECT_LT(theme->GetTractorWait(), 19.0f);
    while (theme->GetTractorWait() > 0.0f) Frame(theme);
    Frame(theme);
    EXPECT_EQ(theme->GetTractorIndex(), 0);
    EXPECT_EQ(theme->GetProp(2).Animation, theme->GetTractorAnimation(0));
}

TEST_F(GreenLandTest, TheBarnDoorPlaysItsForkOrTwoInTenItsGoldForGood) {
    world->game->InitProfiles();
    world->game->SetActiveProfile(0);
    ZBWiiProfile* profile = world->game->GetActiveProfile();
    ASSERT_NE(profile, nullptr);
    ZBWiiGreenLand* theme = Load();
    ASSERT_NE(theme, nullptr);
    Frame(theme);
    // The signpost answers, the door does not count as picked.
    EXPECT_EQ(theme->PickThemePart(At(-10.0f), 0), 1);
    // r = 7: the fork; a pick while it plays draws nothing.
    ZBWiiThemeRandomScript({17});
    EXPECT_EQ(theme->PickThemePart(At(0.0f), 0), 0);
    EXPECT_EQ(theme->GetProp(0).Animation, theme->GetForkAnimation());
    EXPECT_EQ(theme->GetProp(0).Playing, 1);
    ZBWiiThemeRandomScript({8});
    theme->PickThemePart(At(0.0f), 0);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 1u);
    EXPECT_EQ(theme->GetProp(0).Animation, theme->GetForkAnimation());
    // (The tractor's rest draws too once its drive ends.)
    ZBWiiThemeRandomScript({});
    Frame(theme, 70);
    ZBWiiThemeRandomScript({8});
    EXPECT_EQ(theme->GetProp(0).Playing, 0);
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiTheme::GIMMICK_PROGRESS), 0);
    // A pick beside the door draws nothing either.
    theme->PickThemePart(At(3.0f), 0);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 1u);
    // r = 8: the gold clip, the gimmick, the window from 3.233 s for good.
    theme->PickThemePart(At(0.0f), 0);
    EXPECT_EQ(theme->GetProp(0).Animation, theme->GetGoldWinnerAnimation());
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiTheme::GIMMICK_PROGRESS), 1 << 4);
    EXPECT_FLOAT_EQ(theme->GetProp(0).PSysWindows[0].Start, 3.233f);
    const FParticleSystem* gold = theme->GetProp(0).PSysWindows[0].PSys;
    Frame(theme, 60);
    EXPECT_TRUE(AllEmitters(gold, false));
    Frame(theme, 180);
    EXPECT_TRUE(AllEmitters(gold, true));
    EXPECT_EQ(theme->GetProp(0).Playing, 1);
    // The gold clip is never done: later picks draw nothing.
    ZBWiiThemeRandomScript({9});
    theme->PickThemePart(At(0.0f), 0);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 1u);
    EXPECT_TRUE(AllEmitters(gold, true));
}

TEST_F(GreenLandTest, TheSkyDriftsWithTheStepsInEveryLevelState) {
    ZBWiiGreenLand* theme = Load();
    ASSERT_NE(theme, nullptr);
    auto* sky = static_cast<FWiiShader*>(theme->GetModel()->GetPart(0, theme->GetSkyPart())->GetShader());
    const float start = sky->GetStage(0).Translation.x;
    Frame(theme, 30);
    world->level->EnableEditor(0);
    Frame(theme, 30);
    EXPECT_NEAR(sky->GetStage(0).Translation.x - start, 0.002f * 60 * kStep, 1e-6f);
    EXPECT_EQ(sky->GetStage(0).Translation.y, 0.0f);
}

class GreenLandWithoutTest : public GreenLandTest {
protected:
    void SetUp() override {}
};

TEST_F(GreenLandWithoutTest, WithoutLevelInfoTheWindPropsStandStill) {
    MakeWorld("", false);
    ZBWiiGreenLand* theme = Load();
    ASSERT_NE(theme, nullptr);
    Frame(theme, 30);
    EXPECT_EQ(theme->GetRotorAngle(), 0.0f);
    ExpectMatrix(Root(theme, 1), Translation(5, 1, 0));
    ExpectMatrix(Root(theme, 3), Translation(15, 1, 0));
    EXPECT_EQ(theme->GetProp(2).Playing, 1);
}

TEST_F(GreenLandWithoutTest, AStorageLackingAnyOneObjectLoadsTicksDrawsAndIsPicked) {
    EachLacking({std::begin(kResources), std::end(kResources)}, [&](ZBWiiGreenLand* theme, const char* missing) {
        EXPECT_EQ(info->GetTheme(), 4u) << missing;
        info->SetWindForceLevel(3);
        ZBWiiThemeRandomScript({8});
        for (float x : {0.0f, 5.0f, 10.0f, 15.0f, -10.0f}) theme->PickThemePart(At(x), 0);
        Frame(theme, 200);
        world->level->EnableEditor(0);
        Frame(theme, 20);
        theme->PickThemePart(At(0.0f), 0);
    });
}

}  // namespace zbwiigreenlandtest
