// The Caribbean on the play world with its storage built in code: its
// building and level values, the sea's flow and wrap with its shader's
// stages, the sky's stages on the run's clock, the chest's states and
// gimmick, the sparkle kept off at the start, and a storage lacking any one
// of its objects.
#include "game/themes/zbwiicaribbean.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/application.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/skeletalanimation.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/environment.h"
#include "engine/math/quaternion.h"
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

namespace zbwiicaribbeantest {

const char* const kResources[] = {"CaribbeanStaticModel",
                                  "CaribbeanSignModel",
                                  "CaribbeanTreasureChestModel",
                                  "CaribbeanPSys",
                                  "CaribbeanTreasureChestOpenAnimation",
                                  "CaribbeanTreasureChestCloseAnimation",
                                  "CaribbeanTreasureChestGoldWinnerAnimation"};
const char* const kSceneryParts[] = {"CaribbeanWater1Mesh",        "CaribbeanWater2Mesh",
                                     "CaribbeanCloudsMesh",        "CaribbeanClouds2Mesh_PIVOT",
                                     "CaribbeanWaterfall_PIVOT",   "CaribbeanWaterfallTranslateMesh_PIVOT"};

// The chest at x 0 (open and close 0.5 s, gold 1 s), the signpost at -10;
// the sea's first slab rests at x 0, its second at -400.
std::vector<uint8_t> BuildCaribbean(const std::string& without) {
    StorageBuilder builder("Caribbean");
    TestObjectMaker maker(&builder);
    auto wanted = [&](const char* name) { return without != name; };
    if (wanted("CaribbeanStaticModel")) {
        FSimpleModel* scenery = BuildThemeScenery(maker, "CaribbeanStaticModel",
                                                  std::vector<std::string>(std::begin(kSceneryParts), std::end(kSceneryParts)));
        static_cast<FModel::SimpleModelPart*>(scenery->GetPart(0, 1))->SetTransform(ThemeTranslation(-400, 0, 0));
        scenery->Release();
    }
    if (wanted("CaribbeanSignModel")) BuildThemeProp(maker, "CaribbeanSignModel", -10.0f, {"Bird"})->Release();
    if (wanted("CaribbeanTreasureChestModel")) BuildThemeProp(maker, "CaribbeanTreasureChestModel", 0.0f)->Release();
    if (wanted("CaribbeanPSys")) {
        FParticleSystem* system = builder.Add<FParticleSystem>("CaribbeanPSys");
        system->AddEmitter(builder.Add<FParticleEmitter>("CaribbeanPSys.SprayEmitter"));
        system->AddEmitter(builder.Add<FParticleEmitter>("CaribbeanPSys.TreasureChestEmitter"));
    }
    const float durations[3] = {0.5f, 0.5f, 1.0f};
    for (int i = 0; i < 3; i++) {
        if (wanted(kResources[4 + i])) BuildThemeClip(maker, kResources[4 + i], durations[i], 0.0f, 0.5f)->Release();
    }
    return builder.Build();
}

class CaribbeanTest : public ThemeSuite<ZBWiiCaribbean> {
protected:
    void SetUp() override { MakeWorld(""); }
    std::vector<uint8_t> BuildStorage(const std::string& without) override { return BuildCaribbean(without); }
    const wchar_t* StoragePath() const override { return L"Themes/caribbean.ovs"; }
    static float WaterX(const ZBWiiCaribbean* theme, int water) {
        auto* part = static_cast<FModel::SimpleModelPart*>(theme->GetModel()->GetPart(0, theme->GetWaterPart(water)));
        return part->GetTransform().m[0][3];
    }
    static FWiiShader* Shader(const ZBWiiCaribbean* theme, int part) {
        return static_cast<FWiiShader*>(theme->GetModel()->GetPart(0, part)->GetShader());
    }
    static bool Sparkling(const ZBWiiCaribbean* theme) {
        return theme->GetParticleSystem()->FindEmitter(FName("TreasureChestEmitter"))->IsEnabled();
    }
};

TEST_F(CaribbeanTest, TheSeaFlowsWrapsAndDrivesItsStagesAndTheSkyFollowsTheRunClock) {
    ZBWiiCaribbean* theme = Load();
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->GetEntityFlags() & 0x300380u, 0x300380u);
    EXPECT_EQ(info->GetTheme(), 0u);
    EXPECT_EQ(info->GetEnvironment()->GetFogEnd(), 350.0f);
    EXPECT_FLOAT_EQ(info->GetEnvironment()->GetFogColor().z, 0.8f);
    EXPECT_EQ(theme->GetWaterPart(0), 0);
    EXPECT_EQ(theme->GetWaterPart(1), 1);
    EXPECT_FLOAT_EQ(theme->GetWaterRest(1).m[0][3], -400.0f);
    // In every level state: 6 units a second; the first stage drifts with
    // it, the second follows the slab lying within 200 of the middle.
    Frame(theme, 30);
    world->level->EnableEditor(0);
    Frame(theme, 30);
    EXPECT_NEAR(WaterX(theme, 0), 6.0f, 1e-3f);
    EXPECT_NEAR(WaterX(theme, 1), -394.0f, 1e-3f);
    FWiiShader* water = Shader(theme, 0);
    EXPECT_NEAR(water->GetStage(0).Translation.x, 0.035f * 6.0f, 1e-4f);
    EXPECT_NEAR(water->GetStage(1).Translation.x, 0.0025f * 6.0f, 1e-5f);
    // The sky's stages on the run's clock, absolute (the suite's clock may
    // stand still; two stepped runs of the program draw alike).
    const float s = float(double(FApplication::StaticGetRunTime()) * 1e-6);
    EXPECT_NEAR(Shader(theme, 2)->GetStage(0).Translation.x, -0.002f * s, 1e-3f);
    EXPECT_NEAR(Shader(theme, 3)->GetStage(0).Translation.x, -0.004f * s, 2e-3f);
    EXPECT_NEAR(Shader(theme, 4)->GetStage(0).Translation.y, -0.3f * s, 0.05f);
    EXPECT_NEAR(Shader(theme, 5)->GetStage(0).Translation.y, -0.35f * s, 0.06f);
    EXPECT_EQ(Shader(theme, 4)->GetStage(0).Translation.x, 0.0f);
    // Whole seconds: the first slab passes 400 and jumps, in that tick, to
    // its rest moved by -400; the second then leads the second stage; it
    // passes 400 later and jumps to its own rest.
    Frame(theme, 65, 1.0f);
    EXPECT_NEAR(WaterX(theme, 0), 396.0f, 1e-2f);
    Frame(theme, 1, 1.0f);
    EXPECT_NEAR(WaterX(theme, 0), -400.0f, 1e-2f);
    EXPECT_NEAR(WaterX(theme, 1), 2.0f, 1e-2f);
    EXPECT_NEAR(water->GetStage(1).Translation.x, 0.0025f * 2.0f, 1e-4f);
    Frame(theme, 66, 1.0f);
    EXPECT_NEAR(WaterX(theme, 1), 398.0f, 1e-2f);
    Frame(theme, 1, 1.0f);
    EXPECT_NEAR(WaterX(theme, 1), -400.0f, 1e-2f);
    EXPECT_NEAR(WaterX(theme, 0), 2.0f, 1e-2f);
}

TEST_F(CaribbeanTest, TheChestOpensStandsClosesOrTwoInTenTurnsToGoldForGood) {
    world->game->InitProfiles();
    world->game->SetActiveProfile(0);
    ZBWiiProfile* profile = world->game->GetActiveProfile();
    ASSERT_NE(profile, nullptr);
    ZBWiiCaribbean* theme = Load();
    ASSERT_NE(theme, nullptr);
    ASSERT_NE(theme->GetChestEntity(), nullptr);
    EXPECT_FALSE(Sparkling(theme));
    EXPECT_EQ(theme->GetChestState(), ZBWiiCaribbean::CHEST_CLOSED);
    // r = 7: it opens; picks while it moves draw nothing; the chest never
    // counts as picked, the signpost does.
    ZBWiiThemeRandomScript({17, 3});
    EXPECT_EQ(theme->PickThemePart(ThemeRayAt(0.0f), 0), 0);
    EXPECT_EQ(theme->GetChestState(), ZBWiiCaribbean::CHEST_OPENING);
    EXPECT_EQ(theme->GetChestAnimation(), theme->GetOpenAnimation());
    EXPECT_EQ(theme->PickThemePart(ThemeRayAt(-10.0f), 0), 1);
    // Each state lasts its clip or its two seconds; picks meanwhile draw nothing.
    auto framesIn = [&](int32_t state) {
        int frames = 0;
        while (theme->GetChestState() == state && frames < 1000) {
            theme->PickThemePart(ThemeRayAt(0.0f), 0);
            Frame(theme);
            frames++;
        }
        return frames;
    };
    EXPECT_NEAR(framesIn(ZBWiiCaribbean::CHEST_OPENING), 30, 2);
    EXPECT_EQ(theme->GetChestState(), ZBWiiCaribbean::CHEST_OPEN);
    EXPECT_NEAR(framesIn(ZBWiiCaribbean::CHEST_OPEN), 121, 2);
    EXPECT_EQ(theme->GetChestState(), ZBWiiCaribbean::CHEST_CLOSING);
    EXPECT_EQ(theme->GetChestAnimation(), theme->GetCloseAnimation());
    EXPECT_NEAR(framesIn(ZBWiiCaribbean::CHEST_CLOSING), 30, 2);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 1u);
    EXPECT_EQ(theme->GetChestState(), ZBWiiCaribbean::CHEST_CLOSED);
    theme->PickThemePart(ThemeRayAt(0.0f), 0);
    // Closed again: no clip, no open time; the last pick drew 3 and opened it.
    EXPECT_EQ(theme->GetChestState(), ZBWiiCaribbean::CHEST_OPENING);
    Frame(theme, 200);
    EXPECT_EQ(theme->GetChestState(), ZBWiiCaribbean::CHEST_CLOSED);
    EXPECT_EQ(theme->GetChestAnimation(), nullptr);
    EXPECT_EQ(theme->GetOpenTime(), 0.0f);
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiTheme::GIMMICK_PROGRESS), 0);
    // r = 8: the gold clip; at its end the gimmick and the sparkle, for good.
    ZBWiiThemeRandomScript({8, 9});
    theme->PickThemePart(ThemeRayAt(0.0f), 0);
    EXPECT_EQ(theme->GetChestState(), ZBWiiCaribbean::CHEST_GOLD);
    EXPECT_EQ(theme->GetChestAnimation(), theme->GetGoldAnimation());
    Frame(theme, 62);
    EXPECT_EQ(theme->GetChestState(), ZBWiiCaribbean::CHEST_GOLD_FOUND);
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiTheme::GIMMICK_PROGRESS), 1);
    EXPECT_TRUE(Sparkling(theme));
    theme->PickThemePart(ThemeRayAt(0.0f), 0);
    Frame(theme, 120);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 1u);
    EXPECT_EQ(theme->GetChestState(), ZBWiiCaribbean::CHEST_GOLD_FOUND);
    // A new Caribbean finds the system still in the level's list (the old
    // theme leaves after the new one is built) and turns the sparkle off.
    FParticleSystem* system = theme->GetParticleSystem();
    ZBWiiCaribbean* next = Load();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, theme);
    EXPECT_EQ(next->GetParticleSystem(), system);
    EXPECT_FALSE(Sparkling(next));
    EXPECT_TRUE(system->IsPlaying());
}

class CaribbeanWithoutTest : public CaribbeanTest {
protected:
    void SetUp() override {}
};

TEST_F(CaribbeanWithoutTest, AStorageLackingAnyOneObjectLoadsTicksDrawsAndIsPicked) {
    EachLacking({std::begin(kResources), std::end(kResources)}, [&](ZBWiiCaribbean* theme, const char* missing) {
        EXPECT_EQ(info->GetTheme(), 0u) << missing;
        ZBWiiThemeRandomScript({3, 8});
        for (int i = 0; i < 2; i++) {
            theme->PickThemePart(ThemeRayAt(0.0f), 0);
            theme->PickThemePart(ThemeRayAt(-10.0f), 0);
            Frame(theme, 300);
        }
    });
}

}  // namespace zbwiicaribbeantest
