// The desert on the play world with its storage built in code: its
// building and level values, the wagon's picks and gimmick, the towers
// started together and only once, the particle windows' limits, the clean
// up, and a storage lacking any one of its objects.
#include "game/themes/zbwiidesert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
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

namespace zbwiideserttest {

const char* const kResources[] = {
    "DesertStaticModel",         "DesertSignModel",           "DesertMineWagonModel",     "DesertRockTower1Model",
    "DesertRockTower2Model",     "DesertRockTower3Model",     "DesertMineWagonAnimation", "DesertMineWagonWinnerAnimation",
    "DesertRockTower1Animation", "DesertRockTower2Animation", "DesertRockTower3Animation", "DesertPSys",
    "DesertMineGoldPSys",        "DesertMineWagonPSys",       "DesertRockTowerPSys"};

// The wagon at x 0, the towers at 5, 10 and 15, the signpost at -10; the
// wagon's clips last 9 s, the towers' 2 s.
std::vector<uint8_t> BuildDesert(const std::string& without) {
    StorageBuilder builder("Desert");
    TestObjectMaker maker(&builder);
    auto wanted = [&](const char* name) { return without != name; };
    if (wanted("DesertStaticModel")) BuildThemeScenery(maker, "DesertStaticModel", {"DesertGroundMesh"})->Release();
    if (wanted("DesertSignModel")) BuildThemeProp(maker, "DesertSignModel", -10.0f, {"Bird"})->Release();
    for (int i = 0; i < 4; i++) {
        const char* name = kResources[2 + i];
        if (wanted(name)) BuildThemeProp(maker, name, 5.0f * float(i))->Release();
    }
    for (int i = 0; i < 5; i++) {
        const char* name = kResources[6 + i];
        const float x = i < 2 ? 0.0f : 5.0f * float(i - 1);
        if (wanted(name)) BuildThemeClip(maker, name, i < 2 ? 9.0f : 2.0f, x, 1.0f)->Release();
    }
    for (int i = 0; i < 4; i++) {
        if (wanted(kResources[11 + i])) BuildThemeSystem(builder, kResources[11 + i]);
    }
    return builder.Build();
}

class DesertTest : public ThemeSuite<ZBWiiDesert> {
protected:
    void SetUp() override { MakeWorld(""); }
    std::vector<uint8_t> BuildStorage(const std::string& without) override { return BuildDesert(without); }
    const wchar_t* StoragePath() const override { return L"Themes/desert.ovs"; }
    static std::vector<int> Playing(const ZBWiiDesert* theme) {
        std::vector<int> playing;
        for (int i = 0; i < ZBWiiDesert::PROP_COUNT; i++) playing.push_back(theme->GetProp(i).Playing);
        return playing;
    }
};

TEST_F(DesertTest, BuildsItsPropsWindowsAndLevelValues) {
    ZBWiiDesert* theme = Load();
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->GetEntityFlags() & 0x300380u, 0x300380u);
    for (int i = 0; i < ZBWiiDesert::PROP_COUNT; i++) {
        const ZBWiiTheme::ModelPackage& prop = theme->GetProp(i);
        ASSERT_NE(prop.Instance, nullptr) << i;
        ASSERT_NE(prop.Entity, nullptr) << i;
        ASSERT_NE(prop.Animation, nullptr) << i;
        EXPECT_EQ(prop.Animation->GetSkeleton(), prop.Instance->GetSkeleton()) << i;
    }
    EXPECT_EQ(theme->GetProp(0).Animation, theme->GetMineWagonAnimation());
    EXPECT_EQ(theme->GetWinnerAnimation()->GetSkeleton(), theme->GetProp(0).Instance->GetSkeleton());
    EXPECT_EQ(Playing(theme), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(theme->GetProp(0).PSysWindows[0].Start, 7.63f);
    EXPECT_FLOAT_EQ(theme->GetProp(0).PSysWindows[0].End, 9.0f);
    EXPECT_FLOAT_EQ(theme->GetProp(1).PSysWindows[0].Start, 1.17f);
    EXPECT_FLOAT_EQ(theme->GetProp(1).PSysWindows[0].End, 2.0f);
    EXPECT_EQ(theme->GetProp(2).PSysWindows.GetCount(), 0);
    for (FParticleSystem* system : {theme->GetParticleSystem(), theme->GetGoldParticleSystem(),
                                    theme->GetProp(0).PSysWindows[0].PSys, theme->GetProp(1).PSysWindows[0].PSys}) {
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(UseCount(system), 1);
    }
    EXPECT_TRUE(AllEmitters(theme->GetGoldParticleSystem(), false));
    EXPECT_EQ(info->GetTheme(), 2u);
    EXPECT_EQ(info->GetEnvironment()->GetFogStart(), 6.0f);
    EXPECT_EQ(info->GetEnvironment()->GetFogEnd(), 1500.0f);
    EXPECT_FLOAT_EQ(info->GetEnvironment()->GetFogColor().z, 0.5f);
}

TEST_F(DesertTest, TheWagonPlaysItsRunOrThreeInElevenItsWinnerForGood) {
    world->game->InitProfiles();
    world->game->SetActiveProfile(0);
    ZBWiiProfile* profile = world->game->GetActiveProfile();
    ASSERT_NE(profile, nullptr);
    ZBWiiDesert* theme = Load();
    ASSERT_NE(theme, nullptr);
    const FParticleSystem* dust = theme->GetProp(0).PSysWindows[0].PSys;
    // r = 7 (18 mod 11): the run; the wagon is no picked theme part.
    ZBWiiThemeRandomScript({18});
    EXPECT_EQ(theme->PickThemePart(ThemeRayAt(0.0f), 0), 0);
    EXPECT_EQ(theme->GetProp(0).Animation, theme->GetMineWagonAnimation());
    EXPECT_EQ(Playing(theme), (std::vector<int>{1, 0, 0, 0}));
    // The dust's window: shut before 7.63 s, open from it to the clip's end.
    Frame(theme, 60 * 7);
    EXPECT_TRUE(AllEmitters(dust, false));
    Frame(theme, 60);
    EXPECT_TRUE(AllEmitters(dust, true));
    Frame(theme, 80);
    EXPECT_EQ(Playing(theme)[0], 0);
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiTheme::GIMMICK_PROGRESS), 0);
    // r = 8: the winner, the gimmick; the gold falls at its end and stays.
    ZBWiiThemeRandomScript({8});
    theme->PickThemePart(ThemeRayAt(0.0f), 0);
    EXPECT_EQ(theme->GetProp(0).Animation, theme->GetWinnerAnimation());
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiTheme::GIMMICK_PROGRESS), 1 << 2);
    Frame(theme, 60 * 9 + 10);
    EXPECT_TRUE(theme->GetGoldParticleSystem()->GetEmitter(0)->IsEnabled());
    EXPECT_EQ(Playing(theme)[0], 1);
    ZBWiiThemeRandomScript({9});
    theme->PickThemePart(ThemeRayAt(0.0f), 0);
    EXPECT_EQ(ZBWiiThemeRandomScriptLeft(), 1u);
    // The clean up rewinds and stops every prop and hands the systems back.
    FParticleSystem* gold = theme->GetGoldParticleSystem();
    theme->CleanUp();
    EXPECT_EQ(Playing(theme), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(UseCount(gold), 0);
    theme->CleanUp();
    EXPECT_EQ(UseCount(gold), 0);
}

TEST_F(DesertTest, ATowerPickStartsAllThreeOnceTheirClipsPlayOnlyOnce) {
    ZBWiiDesert* theme = Load();
    ASSERT_NE(theme, nullptr);
    // Besides any prop: nothing, no draw.
    ZBWiiThemeRandomScript({1});
    theme->PickThemePart(ThemeRayAt(2.5f), 0);
    EXPECT_EQ(Playing(theme), (std::vector<int>{0, 0, 0, 0}));
    // The wagon plays; a pick on the third tower still starts all three.
    theme->PickThemePart(ThemeRayAt(0.0f), 0);
    theme->PickThemePart(ThemeRayAt(15.0f), 0);
    EXPECT_EQ(Playing(theme), (std::vector<int>{1, 1, 1, 1}));
    const FParticleSystem* rubble = theme->GetProp(1).PSysWindows[0].PSys;
    Frame(theme, 60);
    EXPECT_TRUE(AllEmitters(rubble, false));
    Frame(theme, 20);
    EXPECT_TRUE(AllEmitters(rubble, true));
    // A pick while they play does nothing; they stop when their clips die.
    Frame(theme, 50);
    EXPECT_EQ(Playing(theme)[1], 0);
    // Picked again, they find their clips dead and rest in the next frame.
    theme->PickThemePart(ThemeRayAt(5.0f), 0);
    EXPECT_EQ(Playing(theme)[2], 1);
    const float at = theme->GetProp(2).Instance->GetSkeleton()->GetBone(0)->GetTransform().m[0][3];
    Frame(theme);
    EXPECT_EQ(Playing(theme)[2], 0);
    EXPECT_FLOAT_EQ(theme->GetProp(2).Instance->GetSkeleton()->GetBone(0)->GetTransform().m[0][3], at);
}

class DesertWithoutTest : public DesertTest {
protected:
    void SetUp() override {}
};

TEST_F(DesertWithoutTest, AStorageLackingAnyOneObjectLoadsTicksDrawsAndIsPicked) {
    EachLacking({std::begin(kResources), std::end(kResources)}, [&](ZBWiiDesert* theme, const char* missing) {
        EXPECT_EQ(info->GetTheme(), 2u) << missing;
        ZBWiiThemeRandomScript({8});
        for (float x : {0.0f, 5.0f, 10.0f, 15.0f, -10.0f}) theme->PickThemePart(ThemeRayAt(x), 0);
        Frame(theme, 600);
        world->level->EnableEditor(0);
        Frame(theme, 20);
    });
}

}  // namespace zbwiideserttest
