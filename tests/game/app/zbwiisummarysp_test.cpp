// The single-player summary: the score of a run (result, saved parts,
// bonus up to 8, the time class at its edges), the levels configuration's
// sections, the editor's maximum score and slot, the previous score, and
// SyncScore writing only a better score; a run without a profile or a
// level to name stores nothing.
#include "game/app/zbwiisummarysp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/system/configini.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "support/game/playworld.h"

namespace zbwiisummarysptest {

// Scores single-player runs with known inputs and checks the record and what it writes back to the
// profile. Slot chooses the current level, Made runs Init, which works out the score and reads the
// previous one, and SyncScore later moves a better score into the profile. Each point counted
// (result, saved parts, bonus, time class) is worth 12. Level, configuration and profile have to
// be set before Made. TearDown does not release the records, so a test calls TearDownSummaries
// itself, while the world still exists.
class SummarySPTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PlayWorld();
        game = world->game;
        game->InitProfiles();
        game->SetActiveProfile(0);
        profile = game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        // Three packs of three chapters of five levels, every score 0.
        ZBWiiProfile::Data& data = profile->EditData();
        data.Packs.assign(3, ZBWiiProfile::PackProgress());
        for (ZBWiiProfile::PackProgress& pack : data.Packs) {
            pack.Chapters.assign(3, ZBWiiProfile::ChapterProgress());
            for (ZBWiiProfile::ChapterProgress& chapter : pack.Chapters) chapter.Levels.assign(5, {});
        }
        FConfigINI* levels = game->GetLevelsConfig();
        ASSERT_NE(levels, nullptr);
        // The section name is the chapter digit followed by the level digit, so this is the level
        // Slot(2, 3) selects at the end of SetUp.
        levels->SetString(L"23", L"maxscore", L"96", nullptr);
        levels->SetString(L"23", L"perfecttime", L"20", nullptr);
        levels->SetString(L"23", L"bonustime", L"40", nullptr);
        // This section has a maximum score but no times, which lets a test see what missing times
        // do.
        levels->SetString(L"04", L"maxscore", L"60", nullptr);
        Slot(2, 3);
    }
    void TearDown() override {
        game->SetCurrentLevelSlotInfo(nullptr);
        delete world;
        // The class doubles go after the world, since entities made from them may live in it until
        // then.
        for (FClass* made : classes) FreeClassDouble(made);
    }
    // The current level is level of chapter in the profile's progress.
    void Slot(int chapter, int level) {
        ZBWiiLevelSlotInfo* info = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
        info->chapterIndex = chapter;
        info->levelIndex = level;
        game->SetCurrentLevelSlotInfo(info);
        info->Release();
    }
    ZBWiiSummarySP* Made(int result, int bonus, int saved, float time, int editor) {
        ZBWiiSummarySP* summary = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiSummarySP();
        summary->Init(game, result, bonus, saved, time, editor);
        made.push_back(summary);
        return summary;
    }
    uint16_t ScoreOf(int pack, int chapter, int level) {
        return profile->GetLevelProgress(pack, chapter, level)->Score;
    }
    // The list is emptied as well, so a test can call this twice without releasing a record a
    // second time.
    void TearDownSummaries() {
        for (ZBWiiSummarySP* summary : made) summary->Release();
        made.clear();
    }

    PlayWorld* world = nullptr;
    ZBWiiGame* game = nullptr;
    ZBWiiProfile* profile = nullptr;
    std::vector<FClass*> classes;
    std::vector<ZBWiiSummarySP*> made;
};

TEST_F(SummarySPTest, TheScoreCountsResultSavedPartsBonusAndTimeTwelveEach) {
    // Ordered comparisons with this value are false, so it shows that a time class is earned by
    // lying within a limit and not merely by failing to exceed one.
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        int result, bonus, saved;
        float time;
        // total is 12 * (result + saved + bonusKept + timeClass): the first row gives 12 * (1 + 3
        // + 2 + 2) = 96. Ten bonus objects give 12 * (1 + 8) = 108, above the configured 96, so
        // the maximum does not cap the total.
        int32_t bonusKept, timeClass, total;
    } cases[] = {
        {"solved quickly", 1, 2, 3, 10.0f, 2, 2, 96},
        {"failed slowly", 0, 0, 0, 50.0f, 0, 0, 0},
        {"ten bonus objects count as eight", 1, 10, 0, 50.0f, 8, 0, 108},
        {"a negative bonus counts none", 1, -3, 0, 50.0f, 0, 0, 12},
        {"exactly the perfect time", 1, 0, 0, 20.0f, 0, 2, 36},
        {"just over the perfect time", 1, 0, 0, 20.5f, 0, 1, 24},
        {"exactly the bonus time", 1, 0, 0, 40.0f, 0, 1, 24},
        {"just over the bonus time", 1, 0, 0, 40.5f, 0, 0, 12},
        {"a time that is no number", 1, 0, 0, nan, 0, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiSummarySP* summary = Made(c.result, c.bonus, c.saved, c.time, 0);
        EXPECT_EQ(summary->GetResult(), c.result);
        EXPECT_EQ(summary->GetSavedParts(), c.saved);
        EXPECT_EQ(summary->GetBonus(), c.bonusKept);
        // Both limits are inclusive: 20.0 s still gives 2 and 40.0 s still gives 1, half a second
        // more loses a class.
        EXPECT_EQ(summary->GetTimeClass(), c.timeClass);
        EXPECT_EQ(summary->GetTotalScore(), c.total);
        EXPECT_EQ(summary->GetMaxScore(), 96);
        EXPECT_EQ(summary->GetPack(), 0);
        EXPECT_EQ(summary->GetChapter(), 2);
        EXPECT_EQ(summary->GetLevel(), 3);
    }
    TearDownSummaries();
}

TEST_F(SummarySPTest, TheLevelsSectionIsChapterTimesTenPlusLevelInTwoDigits) {
    struct Case {
        int chapter, level;
        // The time of 30 s lies between the limits 20 and 40 of section 23, hence class 1. Chapter
        // 0, level 4 needs the leading zero to find section 04.
        int32_t maxScore, timeClassAt30;
    } cases[] = {
        {2, 3, 96, 1},
        {0, 4, 60, 0},   // no times in its section: 30 s is slower than both
        {1, 4, 0, 0},    // no section at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chapter) + "/" + std::to_string(c.level));
        Slot(c.chapter, c.level);
        ZBWiiSummarySP* summary = Made(1, 0, 0, 30.0f, 0);
        EXPECT_EQ(summary->GetMaxScore(), c.maxScore);
        EXPECT_EQ(summary->GetTimeClass(), c.timeClassAt30);
    }
    TearDownSummaries();
}

TEST_F(SummarySPTest, SyncScoreWritesOnlyAScoreAboveThePreviousOne) {
    // The cases that write nothing come first: the flag stays raised once set.
    ASSERT_FALSE(profile->GetStateFlags() & ZBWiiProfile::STATE_PROGRESS_CHANGED);
    struct Case {
        const char* what;
        int result, saved;
        // Neither bonus nor time adds here, as 50 s is over both limits: (0 + 1) * 12 = 12, (1 +
        // 2) * 12 = 36 and (1 + 3) * 12 = 48 stand against a stored 36.
        int32_t total;
        uint16_t stored;
        bool flagged;
    } cases[] = {
        {"below", 0, 1, 12, 36, false},
        {"equal", 1, 2, 36, 36, false},
        {"above", 1, 3, 48, 48, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the stored score back for each row, and before Made, because Init is what takes the
        // previous score.
        profile->GetLevelProgress(0, 2, 3)->Score = 36;
        ZBWiiSummarySP* summary = Made(c.result, 0, c.saved, 50.0f, 0);
        EXPECT_EQ(summary->GetPreviousScore(), 36);
        EXPECT_EQ(summary->GetTotalScore(), c.total);
        summary->SyncScore(profile);
        EXPECT_EQ(ScoreOf(0, 2, 3), c.stored);
        EXPECT_EQ((profile->GetStateFlags() & ZBWiiProfile::STATE_PROGRESS_CHANGED) != 0, c.flagged);
        // A second call stores the same again; the record keeps its previous score.
        summary->SyncScore(profile);
        EXPECT_EQ(ScoreOf(0, 2, 3), c.stored);
        EXPECT_EQ(summary->GetPreviousScore(), 36);
    }
    TearDownSummaries();
}

TEST_F(SummarySPTest, AnEditorLevelCountsItsBonusObjectsAndStoresInItsSlot) {
    // The record finds bonus objects by this class name, so the double has to be registered under
    // it before anything is spawned.
    FClass* bonusClass = MakeClassDouble<ZBWiiTestPart>("ZBWiiBonusObject");
    classes.push_back(bonusClass);
    FLevel* level = world->level;
    FEntity* infoEntity = level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                             FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    VURorAvuveDezi* info = static_cast<VURorAvuveDezi*>(infoEntity);
    info->SetLevelSlot(4);
    world->mode->SetLevelInfo(info);
    profile->GetLevelProgress(2, 0, 4)->Score = 12;
    struct Case {
        int objects;
        // An editor level has no configured maximum; it is one more than its bonus objects, of
        // which at most eight count: 3 give 4, and 12 give 8 + 1 = 9.
        int32_t maxScore;
    } cases[] = {{0, 1}, {3, 4}, {12, 9}};
    std::vector<FEntity*> spawned;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        // Objects of earlier rows stay in the level and only the difference is spawned, so the
        // rows must not go down in number.
        while (int(spawned.size()) < c.objects) {
            spawned.push_back(level->SpawnEntity(bonusClass, FName::NONE, nullptr, FVector3(0, 0, 0),
                                                 FQuaternion(0, 0, 0, 1), -1));
        }
        ZBWiiSummarySP* summary = Made(1, 2, 5, 1.0f, 1);
        EXPECT_EQ(summary->GetMaxScore(), c.maxScore);
        EXPECT_EQ(summary->GetTimeClass(), 0) << "an editor level's time earns nothing";
        EXPECT_EQ(summary->GetTotalScore(), (2 + 1 + 5) * 12);
        EXPECT_EQ(summary->GetPack(), 2);
        EXPECT_EQ(summary->GetChapter(), 0);
        EXPECT_EQ(summary->GetLevel(), 4);
        EXPECT_EQ(summary->GetPreviousScore(), 12);
    }
    // Destroyed ones do not count.
    for (int i = 0; i < 10; i++) level->DestroyEntity(spawned[size_t(i)], 0);
    // Ten of the twelve are gone, which leaves 2 + 1 = 3.
    EXPECT_EQ(Made(1, 0, 0, 1.0f, 1)->GetMaxScore(), 3);
    Made(1, 2, 5, 1.0f, 1)->SyncScore(profile);
    // The total (1 + 2 + 5) * 12 = 96 beats the 12 stored above.
    EXPECT_EQ(ScoreOf(2, 0, 4), 96);
    TearDownSummaries();
    world->mode->SetLevelInfo(nullptr);
    // The first ten are already destroyed, so this starts with the eleventh.
    for (size_t i = 10; i < spawned.size(); i++) level->DestroyEntity(spawned[i], 0);
}

TEST_F(SummarySPTest, WithoutAProfileOrALevelToNameNothingIsStored) {
    struct Case {
        const char* what;
        bool profile, slotInfo;
    } cases[] = {{"no profile", false, true}, {"no slot info", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A score of 5 is below both totals, so a write by mistake would show.
        profile->GetLevelProgress(0, 2, 3)->Score = 5;
        game->SetActiveProfile(c.profile ? 0 : -1);
        if (c.slotInfo) {
            Slot(2, 3);
        } else {
            game->SetCurrentLevelSlotInfo(nullptr);
        }
        ZBWiiSummarySP* summary = Made(1, 2, 3, 10.0f, 0);
        // With the slot info the limits of section 23 apply and 10 s adds class 2: 12 * (1 + 3 + 2
        // + 2) = 96. Without it no limits are found and the sum stops at 72.
        EXPECT_EQ(summary->GetTotalScore(), c.slotInfo ? 96 : 72) << "the run is scored all the same";
        EXPECT_EQ(summary->GetPreviousScore(), 0);
        // Either one missing is enough to leave the level unnamed: a slot info does not help
        // without an active profile.
        EXPECT_EQ(summary->GetPack(), -1);
        EXPECT_EQ(summary->GetChapter(), -1);
        EXPECT_EQ(summary->GetLevel(), -1);
        // A real profile is passed on purpose: it is the unnamed level that must stop the write.
        summary->SyncScore(profile);
        EXPECT_EQ(ScoreOf(0, 2, 3), 5);
        // The editor without a level info names no slot either.
        ZBWiiSummarySP* editor = Made(1, 0, 0, 0.0f, 1);
        EXPECT_EQ(editor->GetLevel(), -1);
        editor->SyncScore(profile);
        // Pack 2, chapter 0 is where editor levels are stored, so a slot wrongly taken as 0 would
        // land here.
        EXPECT_EQ(ScoreOf(2, 0, 0), 0);
    }
    game->SetActiveProfile(0);
    TearDownSummaries();
    EXPECT_NO_FATAL_FAILURE(Made(1, 0, 0, 0.0f, 0)->SyncScore(nullptr));
    TearDownSummaries();
}

}  // namespace zbwiisummarysptest
