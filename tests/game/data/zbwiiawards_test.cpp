// The awards: every condition on both sides of its threshold against the
// active profile, won awards left alone, the pop-ups one at a time, the
// shaking time, the prize points from the configuration and the loader job.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/input/inputmap.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "support/game/gameharness.h"
#include "engine/system/configini.h"

namespace zbwiiawardstest {

using Prepare = std::function<void(ZBWiiProfile*)>;

// Overwrites Flags on the fifty levels of pack 0, so a caller that wants exceptions must set them
// afterwards, as both award 1 cases do.
void SolveAll(ZBWiiProfile* p) {
    for (int c = 0; c < 5; c++) {
        for (int l = 0; l < 10; l++) p->GetLevelProgress(0, c, l)->Flags = ZBWiiProfile::LEVEL_SOLVED;
    }
}
// The lambda copies index and value, because it runs from the case table long after this call has
// returned.
Prepare Various(unsigned index, int32_t value) {
    return [=](ZBWiiProfile* p) { p->SetVariousProgressValue(index, value); };
}
// Spreads the ids one at a time over pack 0, so the award has to sum over levels. With 60, ids 0
// to 49 give each level one id and ids 50 to 59 give levels 0 and 1 of each chapter a second one;
// with 59 the id for chapter 4, level 1 is absent.
Prepare Bonus(int total) {
    return [=](ZBWiiProfile* p) {
        for (int i = 0; i < total; i++) p->GetLevelProgress(0, i % 5, (i / 5) % 10)->Bonus.push_back(uint8_t(i));
    };
}

class AwardsTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness();
        // Registered before context 63 is created below, so that the pop-up is a recording double
        // whose calls can be read from the ScreenJournal.
        RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextAwardPopUp");
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        ZBWiiUIContext* popup = static_cast<ZBWiiUIContext*>(game->CreateUIContext(63));
        ASSERT_NE(popup, nullptr);
        game->SetUIContext(63, popup);
        // Gives up the reference that came with the creation. The calls that follow rely on the
        // one held by the game's slot.
        popup->Release();
        popup->Init(game);
        game->InitFromQueue(0x400);
        awards = game->GetAwards();
        ASSERT_NE(awards, nullptr);
        game->InitProfiles();
        game->SetActiveProfile(0);
        profile = game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        // Drops what the set-up itself recorded, so the pop-up test counts only its own calls.
        ScreenJournal::Get().calls.clear();
    }
    void TearDown() override {
        game->Exit();
        delete harness;
    }
    // A fresh profile and no award won.
    void Fresh() {
        // The reset has to come first, because ReadFromProfile rebuilds the award states from the
        // profile's list. The pending queue is not part of this promise, so a test that needs its
        // length measures it.
        profile->ResetDefaults();
        awards->ReadFromProfile(profile);
        profile->EditData().Awards.clear();
    }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    ZBWiiAwards* awards = nullptr;
    ZBWiiProfile* profile = nullptr;
};

TEST_F(AwardsTest, EachConditionHoldsFromItsThresholdOn) {
    const ZBWiiProfile::LockedLevel level{0, 5, 100};
    // A fresh profile in this harness has no locks, so one pushed entry is enough to hold back
    // awards 6, 10, 11 and 12, and their passing case does nothing. Awards 4, 8 and 9 want a full
    // set of bits: 0x1FF has nine of ten. Award 7 reads its count from bit 16 up, 9 against 10.
    // Award 1 fails with chapter 4's last level unsolved but holds with the first three levels of
    // chapter 0 unsolved.
    const struct {
        int index;
        Prepare below;  // null: the award has nothing to test
        Prepare at;
    } kCases[] = {
        {0, [](ZBWiiProfile* p) { p->GetLevelProgress(0, 0, 0)->Flags = 2; p->GetLevelProgress(0, 0, 1)->Flags = 2; },
         [](ZBWiiProfile* p) { for (int l = 0; l < 3; l++) p->GetLevelProgress(0, 0, l)->Flags = 2; }},
        {1, [](ZBWiiProfile* p) { SolveAll(p); p->GetLevelProgress(0, 4, 9)->Flags = 1; },
         [](ZBWiiProfile* p) { SolveAll(p); for (int l = 0; l < 3; l++) p->GetLevelProgress(0, 0, l)->Flags = 0; }},
        {2, Bonus(59), Bonus(60)},
        {3, nullptr, [](ZBWiiProfile*) {}},
        {4, Various(3, 0x1FF), Various(3, 0x3FF)},
        {5, nullptr, [](ZBWiiProfile*) {}},
        {6, [=](ZBWiiProfile* p) { p->EditData().LockedMultiLevels.push_back(level); }, [](ZBWiiProfile*) {}},
        {7, Various(4, (9 << 16) | 2), Various(4, (10 << 16) | 2)},
        {8, Various(5, 0x3F), Various(5, 0x7F)},
        {9, Various(6, 0x7F), Various(6, 0xFF)},
        {10, [](ZBWiiProfile* p) { p->EditData().LockedParts.push_back({nullptr, FName("ZBWiiArm"), 680}); },
         [](ZBWiiProfile*) {}},
        {11, [=](ZBWiiProfile* p) { p->EditData().LockedSingleLevels.push_back(level); }, [](ZBWiiProfile*) {}},
        {12, [](ZBWiiProfile* p) { p->EditData().LockedThemes.push_back({nullptr, FName("ZBWiiIce"), 500}); },
         [](ZBWiiProfile*) {}},
        {13, Various(7, 9), Various(7, 10)},
        {14, Various(8, 19), Various(8, 20)},
        {15, Various(9, 124999), Various(9, 125000)},
        {16, Various(10, 49), Various(10, 50)},
        {17, Various(11, 62499), Various(11, 62500)},
        {18, Various(12, 199), Various(12, 200)},
        {19, Various(13, 0), Various(13, 1)},
        {20, Various(14, 61), Various(14, 62)},
        {21, nullptr, [](ZBWiiProfile*) {}},
        {22, Various(15, 2499), Various(15, 2500)},
        {23, Various(16, 119999), Various(16, 120000)},
    };
    for (const auto& c : kCases) {
        if (c.below) {
            Fresh();
            c.below(profile);
            awards->CheckCondition(c.index);
            EXPECT_FALSE(awards->IsAwardAchieved(c.index)) << c.index;
            EXPECT_TRUE(profile->GetAwards().empty()) << c.index;
        }
        // Starts over, so nothing the failing case prepared can help the passing one.
        Fresh();
        c.at(profile);
        // Taken just before the check, since earlier cases have queued awards that no tick has
        // shown.
        const int pending = int(awards->GetPending().size());
        awards->CheckCondition(c.index);
        EXPECT_TRUE(awards->IsAwardAchieved(c.index)) << c.index;
        EXPECT_TRUE(awards->GetAward(c.index)->IsBrandNew()) << c.index;
        // The braces make a list of one element holding the index, not a list of that length.
        EXPECT_EQ(profile->GetAwards(), (std::vector<int32_t>{c.index})) << c.index;
        EXPECT_EQ(int(awards->GetPending().size()), pending + 1) << c.index;
        // A won award marks the progress as changed; the profile's own Tick uses that mark to test
        // unlocks and awards again.
        EXPECT_TRUE(profile->GetStateFlags() & ZBWiiProfile::STATE_PROGRESS_CHANGED) << c.index;
    }
}

TEST_F(AwardsTest, TheStreaksDefaultIsNoStreakAndAWonAwardIsNotTestedAgain) {
    Fresh();
    // -1 (no game yet) would read 255 games in bits 16 to 23.
    ASSERT_EQ(profile->GetVariousProgressValue(4), -1);
    awards->CheckCondition(7);
    EXPECT_FALSE(awards->IsAwardAchieved(7));
    // Won, or won and still brand new: the profile is not touched.
    const uint32_t kWon = ZBWiiAwards::Award::FLAG_ACHIEVED, kNew = ZBWiiAwards::Award::FLAG_BRAND_NEW;
    for (uint32_t flags : {kWon, kWon | kNew}) {
        Fresh();
        // Award 3 holds on a fresh profile, as the threshold table shows, so only these flags can
        // keep it from being won again.
        awards->GetAward(3)->Flags = flags;
        profile->EditData().Various[0] = 0;
        // The progress bit is masked out on both sides, so the comparison covers the remaining
        // state bits.
        const uint32_t state = profile->GetStateFlags() & ~uint32_t(ZBWiiProfile::STATE_PROGRESS_CHANGED);
        profile->EditData().Awards.clear();
        awards->CheckCondition(3);
        EXPECT_TRUE(profile->GetAwards().empty());
        EXPECT_EQ(awards->GetAward(3)->Flags, flags);
        EXPECT_EQ(profile->GetStateFlags() & ~uint32_t(ZBWiiProfile::STATE_PROGRESS_CHANGED), state);
    }
    // Without an active profile nothing is tested.
    Fresh();
    game->SetActiveProfile(-1);
    // Award 3 would be won here if a profile were active.
    awards->CheckCondition(3);
    EXPECT_FALSE(awards->IsAwardAchieved(3));
    // Indices outside the list do nothing.
    game->SetActiveProfile(0);
    // The valid indices are 0 to 23, so these are the nearest ones outside at either end.
    awards->CheckCondition(24);
    awards->CheckCondition(-1);
    EXPECT_TRUE(profile->GetAwards().empty());
}

TEST_F(AwardsTest, ThreeAwardsWonInOneFrameAreShownOnePerClosedPopUp) {
    Fresh();
    awards->RaiseAward(2);
    awards->RaiseAward(5);
    awards->RaiseAward(9);
    ZBWiiUIContext* popup = game->GetUIContext(63);
    std::vector<int> shown;
    // The limit of 60 frames ends the loop if an award is never shown; the comparison after it
    // then fails.
    for (int frame = 0; frame < 60 && shown.size() < 3; frame++) {
        game->Tick(1.0f / 60.0f, 0);
        // The number after the bracket is the award's index: "#63.InitParameter(2" gives 2. The
        // journal is emptied after each frame, so a call is counted once.
        for (const std::string& call : ScreenJournal::Get().With("#63.InitParameter(")) {
            shown.push_back(std::stoi(call.substr(call.find('(') + 1)));
        }
        ScreenJournal::Get().calls.clear();
        // The pop-up stays until it is closed: the next award waits.
        if (popup->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) {
            EXPECT_TRUE(popup->IsInWindow());
            // Closes the pop-up only in frames 4, 9, 14 and so on. It therefore stays open for
            // some frames in which the next award must wait.
            if (frame % 5 == 4) popup->PlayOutro();
        }
        // An award must have left the pending list by the time it is shown. One found in both
        // places would push the sum above three.
        EXPECT_LE(awards->GetPending().size() + shown.size(), 3u);
    }
    EXPECT_EQ(shown, (std::vector<int>{2, 5, 9}));
    EXPECT_TRUE(awards->GetPending().empty());
    // Switching profiles forgets the brand-new marks.
    profile->EditData().Awards = {5};
    awards->ReadFromProfile(profile);
    EXPECT_FALSE(awards->IsAwardAchieved(2));
    EXPECT_TRUE(awards->IsAwardAchieved(5));
    EXPECT_FALSE(awards->GetAward(5)->IsBrandNew());
}

TEST_F(AwardsTest, ShakingCountsWholeMillisecondsIntoTheActiveProfile) {
    Fresh();
    FInputMap::EventArgs args = {};
    const struct {
        float x, y, z;
        bool shaking;
    } kCases[] = {{0.0f, 0.0f, 0.0f, false}, {2.0f, -2.0f, 2.0f, false}, {2.01f, 0.0f, 0.0f, true},
                  {0.0f, -2.5f, 0.0f, true}, {0.0f, 0.0f, 9.0f, true}, {NAN, 0.0f, 0.0f, false}};
    // Each axis is judged alone by its absolute value and must exceed 2.0: three axes at exactly
    // 2.0 do not count, although together they are longer. NAN compares false and so counts as
    // still.
    for (const auto& c : kCases) {
        args.Vector[0] = c.x;
        args.Vector[1] = c.y;
        args.Vector[2] = c.z;
        profile->SetVariousProgressValue(16, 0);
        awards->Acceleration(nullptr, &args);
        EXPECT_EQ(awards->IsShaking(), c.shaking) << c.x << " " << c.y << " " << c.z;
        // A sixtieth of a second is 16.67 milliseconds, of which 16 are added. The tick also uses
        // up the shaking mark, so another acceleration event is needed for the next frame to
        // count.
        awards->Tick(1.0f / 60.0f);
        EXPECT_FALSE(awards->IsShaking());
        EXPECT_EQ(profile->GetVariousProgressValue(16), c.shaking ? 16 : 0);
    }
    // Award 23 comes with the shaking that reaches its threshold.
    profile->SetVariousProgressValue(16, 119990);
    // The arguments still hold the NAN of the last case, so this event is a still one; the next,
    // with 3.0, sets the mark. The tick then adds 10 to 119990 and lands exactly on award 23's
    // threshold.
    awards->Acceleration(nullptr, &args);
    args.Vector[0] = 3.0f;
    awards->Acceleration(nullptr, &args);
    awards->Tick(0.01f);
    EXPECT_TRUE(awards->IsAwardAchieved(23));
    EXPECT_EQ(profile->GetVariousProgressValue(16), 120000);
}

TEST(AwardsInitTest, PrizePointsComeFromTheConfigurationAndTheResourcesFromOneJob) {
    GameHarness harness;
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    // Installed after Init and before InitFromQueue, so that the loader notes the jobs which that
    // call starts.
    FRecordingObjectLoader* loader = harness.InstallRecordingLoader();
    game->InitFromQueue(0x400);
    ZBWiiAwards* awards = game->GetAwards();
    ASSERT_NE(awards, nullptr);
    // The Mii manager's job comes first.
    ASSERT_GE(loader->jobs.size(), 2u);
    const FRecordingObjectLoader::Noted& job = loader->jobs[1];
    // Four resources for each of the 24 awards and one closing call make 97 parts. The model is
    // the fourth of its group, hence index 3 for award 0 and 23 * 4 + 3 = 95 for award 23.
    ASSERT_EQ(job.parts.size(), 24u * 4u + 1u);
    EXPECT_EQ(job.parts[3], "resource Awards/Award00Model");
    EXPECT_EQ(job.parts[95], "resource Awards/Award23Model");
    EXPECT_EQ(job.parts.back(), "call");
    EXPECT_TRUE(awards->IsReady());
    // Missing keys leave the prize at 0; the texts read "<MISSING>" then.
    ASSERT_EQ(awards->GetAwardCount(), 24);
    EXPECT_EQ(awards->GetAward(0)->Points, 0);
    ASSERT_NE(awards->GetAward(0)->Name, nullptr);
    // The keys are award indices as text. The points are read during Init, so the second Init
    // below is what brings these values in.
    game->GetAwardsConfig()->SetInt(L"score", L"3", 20, nullptr);
    game->GetAwardsConfig()->SetInt(L"score", L"23", 55, nullptr);
    ASSERT_EQ(awards->Init(game), 1);
    for (int i = 0; i < 24; i++) EXPECT_EQ(awards->GetAward(i)->Points, i == 3 ? 20 : i == 23 ? 55 : 0) << i;
    game->Exit();
}

}  // namespace zbwiiawardstest
