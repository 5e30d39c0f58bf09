// The single-player mode: seats and colours by user order, the parts menu's
// position, a level's end (the solved flag, the theme bit, the two-player
// counter; nothing without a profile), the next level of the campaign over
// the tutorials, locked and solved levels and the wrap, the parts a loaded
// level keeps in its bin, and the end countdown.
#include "game/app/zbwiisingleplayermode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/playworld.h"
#include "support/game/userdouble.h"

namespace zbwiisingleplayermodetest {

std::vector<float> Rgba(const FVector4& colour) { return {colour.x, colour.y, colour.z, colour.w}; }

class SinglePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PlayWorld();
        game = world->game;
        mode = static_cast<ZBWiiSinglePlayerMode*>(FObject::StaticConstructObject(
            ZBWiiSinglePlayerMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        ASSERT_NE(mode, nullptr);
        ASSERT_EQ(mode->Init(game, 0), 1);
        ASSERT_NE(mode->GetInventory(), nullptr);
        game->InstallCurrentMode(mode);
        game->InitProfiles();
        game->SetActiveProfile(0);
        profile = game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        ZBWiiProfile::Data& data = profile->EditData();
        data.Packs.assign(3, ZBWiiProfile::PackProgress());
        data.Packs[0].Chapters.assign(5, ZBWiiProfile::ChapterProgress());
        for (ZBWiiProfile::ChapterProgress& chapter : data.Packs[0].Chapters) chapter.Levels.assign(10, {});
        data.LockedSingleLevels.clear();
        FEntity* entity = world->level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                                    FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        info = static_cast<VURorAvuveDezi*>(entity);
        info->SetLevelSlot(-1);
        mode->SetLevelInfo(info);
        Slot(1, 4);
    }
    void TearDown() override {
        game->SetCurrentLevelSlotInfo(nullptr);
        mode->SetLevelInfo(nullptr);
        game->InstallCurrentMode(nullptr);
        mode->Exit();
        mode->Release();
        delete world;
    }
    void Slot(int chapter, int level) {
        ZBWiiLevelSlotInfo* slot = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
        slot->chapterIndex = chapter;
        slot->levelIndex = level;
        game->SetCurrentLevelSlotInfo(slot);
        slot->Release();
    }
    void Solve(int chapter, int level) {
        profile->GetLevelProgress(0, chapter, level)->Flags |= ZBWiiProfile::LEVEL_SOLVED;
    }
    std::pair<int, int> Next(int chapter, int level) {
        ZBWiiModeLogic::NextLevelDesc desc{chapter, level, -9, -9};
        EXPECT_EQ(mode->GetNextLevel(&desc), 1);
        return {desc.NextChapter, desc.NextLevel};
    }
    void End(int result) {
        ZBWiiPlayMode::LevelEndArgs args{result, 0x1};
        mode->LevelEnd(nullptr, &args);
    }

    PlayWorld* world = nullptr;
    ZBWiiGame* game = nullptr;
    ZBWiiSinglePlayerMode* mode = nullptr;
    ZBWiiProfile* profile = nullptr;
    VURorAvuveDezi* info = nullptr;
};

TEST_F(SinglePlayerTest, PlayersAreSeatedAndColouredInUserOrderAndFreedOnLeaving) {
    ZBWiiUserData* third = world->Player(2);
    ZBWiiUserData* first = world->Player(0);
    third->SetPlayerNumber(-1);
    first->SetPlayerNumber(-1);
    mode->Activate();
    EXPECT_EQ(first->GetPlayerNumber(), 0);
    EXPECT_EQ(third->GetPlayerNumber(), 2) << "the seat follows the user's place, not the joining order";
    EXPECT_EQ(Rgba(first->GetColor()), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(Rgba(third->GetColor()), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(Rgba(third->GetMotionCursor()->GetColor()), (std::vector<float>{0, 1, 0, 1}));
    mode->Deactivate();
    EXPECT_EQ(first->GetPlayerNumber(), -1);
    EXPECT_EQ(Rgba(third->GetColor()), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(Rgba(third->GetMotionCursor()->GetColor()), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(Rgba(ZBWiiSinglePlayerMode::StaticSeatColor(1)), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(Rgba(ZBWiiSinglePlayerMode::StaticSeatColor(3)), (std::vector<float>{1, 1, 0, 1}));
    EXPECT_EQ(Rgba(ZBWiiSinglePlayerMode::StaticSeatColor(4)), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(SinglePlayerTest, APartsMenuTakesTheFirstFreePositionOfThePointersSide) {
    struct Case {
        std::vector<int32_t> held;
        bool right;
        int position;
    } cases[] = {
        {{-1, -1, -1, -1}, false, 0}, {{-1, -1, -1, -1}, true, 1}, {{0, -1, -1, -1}, false, 1},
        {{1, -1, -1, -1}, true, 0},   {{0, 1, -1, -1}, false, 3},  {{0, 1, -1, -1}, true, 2},
        {{0, 1, 3, -1}, false, 2},    {{0, 1, 2, 3}, false, -1},   {{3, 2, 1, 0}, true, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZBWiiSinglePlayerMode::StaticMenuPosition(c.held.data(), c.right), c.position)
            << c.held[0] << c.held[1] << c.held[2] << c.held[3] << (c.right ? " right" : " left");
    }
    // The pointer's side of the screen chooses the order.
    ZBWiiUserData* player = world->Player(0);
    player->GetMotionCursor()->SetPosition(FVector2(600, 100));
    EXPECT_EQ(mode->GetMenuPosition(player->GetUser()), 1);
    player->GetMotionCursor()->SetPosition(FVector2(10, 100));
    EXPECT_EQ(mode->GetMenuPosition(player->GetUser()), 0);
}

TEST_F(SinglePlayerTest, ASolvedDiscLevelIsRecordedWithItsThemeAndPlayersOnce) {
    world->Player(0);
    ZBWiiUserData* second = world->Player(1);
    info->SetTheme(3);
    profile->SetVariousProgressValue(ZBWiiSinglePlayerMode::VP_THEMES_SOLVED, 0x1);
    profile->SetVariousProgressValue(ZBWiiSinglePlayerMode::VP_SOLVED_TOGETHER, 4);
    End(1);
    EXPECT_TRUE(profile->IsLevelSolved(0, 1, 4));
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiSinglePlayerMode::VP_THEMES_SOLVED), 0x9);
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiSinglePlayerMode::VP_SOLVED_TOGETHER), 5);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED));
    EXPECT_EQ(second->GetUserState(), 11);
    // The guard: a second end of the same level changes nothing.
    End(1);
    EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiSinglePlayerMode::VP_SOLVED_TOGETHER), 5);

    // Alone, the two-player counter stays; a failed level records nothing.
    struct Case {
        const char* what;
        int result;
        bool alone;
        bool solved;
        int32_t together;
    } cases[] = {{"solved alone", 1, true, true, 5}, {"failed together", 0, false, false, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode->SetLevelEnded(0);
        Slot(2, 7);
        profile->GetLevelProgress(0, 2, 7)->Flags = 0;
        second->GetUser()->SetUserState(c.alone ? 2 : 3);
        End(c.result);
        EXPECT_EQ(profile->IsLevelSolved(0, 2, 7), c.solved);
        EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiSinglePlayerMode::VP_SOLVED_TOGETHER), c.together);
    }
}

TEST_F(SinglePlayerTest, ALevelEndWithoutAProfileOrASlotInfoRecordsNothing) {
    world->Player(0);
    world->Player(1);
    struct Case {
        const char* what;
        bool profile, slot;
    } cases[] = {{"no profile", false, true}, {"no slot info", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode->SetLevelEnded(0);
        game->SetActiveProfile(c.profile ? 0 : -1);
        if (c.slot) {
            Slot(1, 4);
        } else {
            game->SetCurrentLevelSlotInfo(nullptr);
        }
        End(1);
        EXPECT_FALSE(profile->IsLevelSolved(0, 1, 4));
        EXPECT_EQ(profile->GetVariousProgressValue(ZBWiiSinglePlayerMode::VP_SOLVED_TOGETHER), 0);
        EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED)) << "the end countdown starts all the same";
    }
    // A level from a profile slot records no campaign progress either.
    game->SetActiveProfile(0);
    Slot(1, 4);
    info->SetLevelSlot(2);
    mode->SetLevelEnded(0);
    End(1);
    EXPECT_FALSE(profile->IsLevelSolved(0, 1, 4));
}

TEST_F(SinglePlayerTest, TheNextLevelSkipsTutorialsLockedAndSolvedLevelsAndWraps) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> solved, locked;
        int chapter, level;
        std::pair<int, int> next;
    } cases[] = {
        {"first tutorial to the second", {}, {}, 0, 0, {0, 1}},
        {"second solved: the third", {{0, 1}}, {}, 0, 0, {0, 2}},
        {"both solved: past the tutorials", {{0, 1}, {0, 2}}, {}, 0, 0, {0, 3}},
        {"from the second, the third solved", {{0, 2}}, {}, 0, 1, {0, 3}},
        {"the third tutorial leads on", {}, {}, 0, 2, {0, 3}},
        {"a locked level is skipped", {}, {{1, 5}}, 1, 4, {1, 6}},
        {"a solved level is skipped", {{1, 5}, {1, 6}}, {}, 1, 4, {1, 7}},
        {"the end of a chapter", {}, {}, 1, 9, {2, 0}},
        {"the last level wraps past the tutorials", {}, {}, 4, 9, {0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& chapter : profile->EditData().Packs[0].Chapters) {
            for (auto& level : chapter.Levels) level.Flags = 0;
        }
        profile->EditData().LockedSingleLevels.clear();
        for (auto [chapter, level] : c.solved) Solve(chapter, level);
        for (auto [chapter, level] : c.locked) {
            profile->EditData().LockedSingleLevels.push_back({uint8_t(chapter), uint8_t(level), 100});
        }
        EXPECT_EQ(Next(c.chapter, c.level), c.next);
    }
    // Everything solved: the current level itself.
    for (int chapter = 0; chapter < 5; chapter++) {
        for (int level = 0; level < 10; level++) Solve(chapter, level);
    }
    EXPECT_EQ(Next(2, 6), std::make_pair(2, 6));
    EXPECT_EQ(Next(7, 20), std::make_pair(7, 20)) << "a level outside the campaign ends the walk too";
    // Without a profile nothing is solved or locked.
    game->SetActiveProfile(-1);
    EXPECT_EQ(Next(2, 6), std::make_pair(2, 7));
}

TEST_F(SinglePlayerTest, TheEndCountdownDimsTheSceneThenStopsTheLevelForTheSummary) {
    mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, 2);
    mode->SetPlayMode(ZBWiiPlayMode::PLAY_ENDED);
    EXPECT_FLOAT_EQ(mode->GetEndCountdown(), 3.0f);
    mode->HandlePlayMode(nullptr, 2.0f);
    EXPECT_FLOAT_EQ(mode->GetEndCountdown(), 1.0f);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED));
    mode->HandlePlayMode(nullptr, 1.0f);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED));
    mode->HandlePlayMode(nullptr, 0.1f);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_SUMMARY));
    EXPECT_EQ(world->level->IsStopped(), 1);
    // A pause request opens the in-game menu's state.
    mode->WritePlayState(ZBWiiPlayMode::PLAY_PAUSE, 2);
    mode->HandlePlayMode(nullptr, 0.1f);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_INGAME_MENU));
}

}  // namespace zbwiisingleplayermodetest
