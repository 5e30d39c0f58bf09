// The crystal cave on the play world with its storage built in code: its
// building and level values, the crystals' notes on the level's sound
// device and their glow, the touch history and its reward, the planet's
// turn and particles, and a storage lacking any one of its objects.
#include "game/themes/zbwiicrystal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/environment.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "support/game/gameharness.h"
#include "support/game/playworld.h"
#include "support/game/themesuite.h"
#include "support/game/themefixtures.h"
#include "support/modules/testdevices.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

namespace zbwiicrystaltest {

const char* const kResources[] = {"CrystalStaticModel",   "CrystalCrystal1Model", "CrystalCrystal2Model",
                                  "CrystalCrystal3Model", "CrystalPlanetModel",   "Crystal01Sample",
                                  "Crystal02Sample",      "Crystal03Sample",      "CrystalSignModel",
                                  "CrystalGlowWormPSys",  "CrystalPlanetPSys"};

// The crystals at x 0, 5 and 10, the planet at 15, the signpost at -10.
std::vector<uint8_t> BuildCrystal(const std::string& without) {
    StorageBuilder builder("Crystal");
    TestObjectMaker maker(&builder);
    auto wanted = [&](const char* name) { return without != name; };
    if (wanted("CrystalStaticModel")) BuildThemeScenery(maker, "CrystalStaticModel", {"CrystalWallMesh"})->Release();
    for (int i = 0; i < 4; i++) {
        if (wanted(kResources[1 + i])) BuildThemeBoard(maker, kResources[1 + i], 5.0f * float(i))->Release();
    }
    for (int i = 0; i < 3; i++) {
        if (wanted(kResources[5 + i])) builder.Add<FSample>(kResources[5 + i]);
    }
    if (wanted("CrystalSignModel")) BuildThemeProp(maker, "CrystalSignModel", -10.0f, {"Bird"})->Release();
    if (wanted("CrystalGlowWormPSys")) BuildThemeSystem(builder, "CrystalGlowWormPSys");
    if (wanted("CrystalPlanetPSys")) {
        BuildThemeSystem(builder, "CrystalPlanetPSys")->GetEmitter(0)->Disable();
    }
    return builder.Build();
}

class CrystalTest : public ThemeSuite<ZBWiiCrystal> {
protected:
    void SetUp() override { MakeWorld(""); }
    std::vector<uint8_t> BuildStorage(const std::string& without) override { return BuildCrystal(without); }
    const wchar_t* StoragePath() const override { return L"Themes/crystal.ovs"; }
    // Touches crystal n (1 to 3; 0 touches nothing) and lets its glow run out.
    void Touch(ZBWiiCrystal* theme, int n) {
        theme->PickThemePart(ThemeRayAt(n == 0 ? 2.5f : 5.0f * float(n - 1)), 0);
        Frame(theme, 125);
    }
    static std::vector<int> History(const ZBWiiCrystal* theme) {
        std::vector<int> history;
        for (int i = 0; i < theme->GetTouchCount(); i++) history.push_back(theme->GetTouch(i) + 1);
        return history;
    }
    static float Glow(const ZBWiiCrystal* theme, int crystal) {
        const FModelInstance::Part* part = theme->GetPackage(crystal).Instance->GetPart(0, 0);
        return static_cast<const FWiiShaderInstance*>(part->GetShaderInstance())->EmissiveColor.r -
               theme->GetBaseEmissive().x;
    }
};

TEST_F(CrystalTest, ATouchedCrystalSoundsOnTheLevelsDeviceAndGlowsForTwoSeconds) {
    ZBWiiCrystal* theme = Load();
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(info->GetTheme(), 1u);
    EXPECT_EQ(info->GetEnvironment()->GetFogEnd(), 250.0f);
    EXPECT_FLOAT_EQ(info->GetEnvironment()->GetFogColor().y, 0.1f);
    EXPECT_FLOAT_EQ(theme->GetBaseEmissive().x, 0.1f);
    EXPECT_TRUE(theme->GetGlowWormParticleSystem()->IsPlaying());
    EXPECT_EQ(theme->GetPackage(ZBWiiCrystal::PLANET).Instance, nullptr);
    ASSERT_NE(theme->GetPackage(ZBWiiCrystal::PLANET).Entity, nullptr);
    FTestSoundDevice* sound = world->Sound();
    ASSERT_NE(sound, nullptr);
    world->game->ApplySoundVolume(0.25f);  // effects at half volume
    EXPECT_EQ(theme->PickThemePart(ThemeRayAt(5.0f), 0), 0);
    const int channel = theme->GetPackage(1).Channel;
    ASSERT_GE(channel, 0);
    EXPECT_EQ(sound->m_Channels[size_t(channel)].sample, theme->GetPackage(1).Sample);
    EXPECT_EQ(sound->m_Channels[size_t(channel)].flags, 20u);
    EXPECT_FLOAT_EQ(sound->m_Channels[size_t(channel)].volume, 0.5f);
    // The glow rises to 1 at half its two seconds and falls back.
    struct Sample {
        int frames;
        float level;
    };
    const Sample samples[] = {{30, 0.5f}, {30, 1.0f}, {30, 0.5f}, {29, 1.0f / 60.0f}};
    for (const Sample& s : samples) {
        Frame(theme, s.frames);
        EXPECT_NEAR(Glow(theme, 1), s.level, 0.02f) << s.frames;
        EXPECT_NEAR(Glow(theme, 0), 0.0f, 1e-6f);
    }
    // While it glows a touch is ignored: no note, no history.
    theme->PickThemePart(ThemeRayAt(5.0f), 0);
    EXPECT_EQ(History(theme), (std::vector<int>{2}));
    // No free channel: no note (channel -1), the crystal still glows.
    Frame(theme, 5);
    for (FTestSoundDevice::Channel& c : sound->m_Channels) c.playing = true;
    theme->PickThemePart(ThemeRayAt(10.0f), 0);
    EXPECT_EQ(theme->GetPackage(2).Channel, -1);
    EXPECT_FLOAT_EQ(theme->GetPackage(2).GlowTimeLeft, 2.0f);
}

TEST_F(CrystalTest, TouchingOneTwoThreeIsRewardedAndTheRewardRepeatsUntilACrystalIsTouched) {
    world->game->InitProfiles();
    world->game->SetActiveProfile(0);
    ZBWiiProfile* profile = world->game->GetActiveProfile();
    ASSERT_NE(profile, nullptr);
    ZBWiiCrystal* theme = Load();
    ASSERT_NE(theme, nullptr);
    // 1, 2, 2, 3 does not count; 3, 1, 2, 3 does.
    for (int n : {1, 2, 2, 3}) Touch(theme, n);
    EXPECT_EQ(History(theme), (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiTheme::GIMMICK_PROGRESS), 0);
    for (int n : {1, 2}) Touch(theme, n);
    theme->PickThemePart(ThemeRayAt(10.0f), 0);
    EXPECT_EQ(History(theme), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiTheme::GIMMICK_PROGRESS), 1 << 1);
    EXPECT_EQ(theme->IsAllGlowRequested(), 1);
    // The common glow once crystal 3 is dark again.
    Frame(theme, 60);
    EXPECT_LE(theme->GetPackage(0).GlowTimeLeft, 0.0f);
    EXPECT_EQ(theme->IsAllGlowRequested(), 1);
    Frame(theme, 65);
    EXPECT_EQ(theme->IsAllGlowRequested(), 0);
    for (int i = 0; i < 3; i++) EXPECT_GT(theme->GetPackage(i).GlowTimeLeft, 1.9f) << i;
    // A pick beside the crystals repeats the reward, even while they glow;
    // a touch of a crystal ends it.
    theme->PickThemePart(ThemeRayAt(2.5f), 0);
    EXPECT_EQ(theme->IsAllGlowRequested(), 1);
    Frame(theme, 250);
    Touch(theme, 1);
    EXPECT_EQ(History(theme), (std::vector<int>{2, 3, 1}));
    Touch(theme, 0);
    EXPECT_EQ(theme->IsAllGlowRequested(), 0);
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiTheme::GIMMICK_PROGRESS), 1 << 1);
}

TEST_F(CrystalTest, ThePlanetTurnsOnceIn250SecondsAndLightsUpOnce) {
    ZBWiiCrystal* theme = Load();
    ASSERT_NE(theme, nullptr);
    FModel* planet = theme->GetPackage(ZBWiiCrystal::PLANET).Model;
    auto placed = [&] { return static_cast<FModel::SimpleModelPart*>(planet->GetPart(0, 0))->GetTransform(); };
    EXPECT_FLOAT_EQ(theme->GetPlanetRest().m[0][3], 15.0f);
    // A quarter turn after 62.5 s (paused or not), a whole one after 250 s.
    Frame(theme, 62, 1.0f);
    world->level->EnableEditor(0);
    Frame(theme, 1, 0.5f);
    EXPECT_NEAR(std::fabs(placed().m[0][0]), 0.0f, 1e-3f);
    Frame(theme, 187, 1.0f);
    Frame(theme, 1, 0.5f);
    EXPECT_NEAR(placed().m[0][0], 1.0f, 1e-3f);
    EXPECT_NEAR(placed().m[0][3], 15.0f, 1e-3f);
    // The planet's first emitter goes on at a touch, and stays.
    FParticleSystem* system = theme->GetPlanetParticleSystem();
    EXPECT_FALSE(system->GetEmitter(0)->IsEnabled());
    theme->PickThemePart(ThemeRayAt(15.0f), 0);
    EXPECT_TRUE(system->GetEmitter(0)->IsEnabled());
    EXPECT_TRUE(theme->GetGlowWormParticleSystem()->IsPlaying());
}

class CrystalWithoutTest : public CrystalTest {
protected:
    void SetUp() override {}
};

TEST_F(CrystalWithoutTest, AStorageLackingAnyOneObjectLoadsTicksDrawsAndIsPicked) {
    EachLacking({std::begin(kResources), std::end(kResources)}, [&](ZBWiiCrystal* theme, const char* missing) {
        EXPECT_EQ(info->GetTheme(), 1u) << missing;
        for (int n : {1, 2, 3, 0}) Touch(theme, n);
        theme->PickThemePart(ThemeRayAt(15.0f), 0);
        Frame(theme, 150);
    });
}

}  // namespace zbwiicrystaltest
