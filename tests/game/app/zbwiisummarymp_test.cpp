// The multiplayer summary: each ranking kind with and without a winner,
// equal scores sharing a place, empty seats last and still placed, seats
// outside the four left out, the Mii ids, the win streak over a run of
// games with one and with two players, the level named by the slot info or
// the editor's slot, and SyncScore of a score of 0.
#include "game/app/zbwiisummarymp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/playworld.h"
#include "support/game/userdouble.h"

namespace zbwiisummarymptest {

// Builds multiplayer result records in a live test world and compares their ranking, level name
// and win streak with values worked out by hand. Seat gives the players their scores, the level
// info gives the flags, and Made runs Init, which reads both; so whatever a record is to see must
// be in place before Made. The streak and the stored scores live in the profile of slot 0, and one
// record's streak therefore carries over to the next. Records stay alive in made until TearDown
// releases them, ahead of the world.
class SummaryMPTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PlayWorld();
        game = world->game;
        game->InitProfiles();
        game->SetActiveProfile(0);
        profile = game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        ZBWiiProfile::Data& data = profile->EditData();
        // GetLevelProgress is asked for pack 1, chapter 1, level 6 below, so the progress must be
        // at least that large; an empty profile would have no such entry.
        data.Packs.assign(3, ZBWiiProfile::PackProgress());
        for (ZBWiiProfile::PackProgress& pack : data.Packs) {
            pack.Chapters.assign(3, ZBWiiProfile::ChapterProgress());
            for (ZBWiiProfile::ChapterProgress& chapter : pack.Chapters) chapter.Levels.assign(10, {});
        }
        ZBWiiLevelSlotInfo* slot = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
        slot->chapterIndex = 1;
        slot->levelIndex = 6;
        game->SetCurrentLevelSlotInfo(slot);
        // The game's own reference keeps the slot info from here on, so the local pointer is not
        // used again.
        slot->Release();
        FEntity* entity = world->level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                                    FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        info = static_cast<VURorAvuveDezi*>(entity);
        info->SetLevelSlot(-1);
        world->mode->SetLevelInfo(info);
    }
    void TearDown() override {
        for (ZBWiiSummaryMP* summary : made) summary->Release();
        // mode is reached through world, so the level info has to be taken off it before world is
        // deleted.
        world->mode->SetLevelInfo(nullptr);
        game->SetCurrentLevelSlotInfo(nullptr);
        delete world;
    }
    // Seats 0 to 3 with these scores; a score below -100 leaves the seat empty.
    void Seat(const std::vector<int32_t>& scores) {
        for (int i = 0; i < 4; i++) {
            // A skipped seat is left as it is, not emptied: a player seated there earlier stays.
            // The vector needs four entries, as the loop reads all four without checking its size.
            if (scores[size_t(i)] < -100) continue;
            ZBWiiUserData* player = world->Player(i);
            player->SetScore(scores[size_t(i)]);
        }
    }
    ZBWiiSummaryMP* Made(uint32_t mask, int editor = 0, int result = 1) {
        ZBWiiSummaryMP* summary = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiSummaryMP();
        summary->Init(game, result, mask, 12.5f, editor);
        made.push_back(summary);
        return summary;
    }
    // Reads one field of the entries in rank order, first place first. The member pointer lets the
    // same loop serve Score, Place and Player.
    static std::vector<int32_t> Column(const ZBWiiSummaryMP* summary, int32_t ZBWiiSummaryMP::PlayerData::*field) {
        std::vector<int32_t> column;
        for (int i = 0; i < summary->GetPlayers().GetCount(); i++) column.push_back(summary->GetPlayers()[i].*field);
        return column;
    }

    PlayWorld* world = nullptr;
    ZBWiiGame* game = nullptr;
    ZBWiiProfile* profile = nullptr;
    VURorAvuveDezi* info = nullptr;
    std::vector<ZBWiiSummaryMP*> made;
};

constexpr int32_t kEmpty = -1000;

TEST_F(SummaryMPTest, EachRankingKindOrdersAndPlacesTheSeats) {
    struct Case {
        const char* what;
        // The mask holds one bit per seat, and the lowest set bit names the winner: with 0x6 and
        // scores 1, 9, 3, 2 seat 1 leads with its 9, while seat 2 is ranked by its score. In
        // flags, 0x20 turns the order to descending and 0x10 ignores the winner, giving kinds 1 to
        // 4 for 0, 0x20, 0x10 and 0x30.
        uint32_t flags, mask;
        std::vector<int32_t> seats;  // the score of seats 0 to 3
        uint8_t kind;
        // Equal scores share a place and the next score takes the following number, with no gap:
        // 5, 5, 7 give 1, 1, 2. Empty seats show a score of 0 but do not tie with one another;
        // after 2 and 6 the two empty ones get 3 and 4.
        std::vector<int32_t> scores, places;
        int32_t first;  // the seat that must come first, -2 for any
    } cases[] = {
        {"everyone ascending", 0x10, 0, {5, 7, 5, kEmpty}, 3, {5, 5, 7, 0}, {1, 1, 2, 3}, -2},
        {"everyone descending", 0x30, 0, {5, 7, 5, kEmpty}, 4, {7, 5, 5, 0}, {1, 2, 2, 3}, 1},
        {"everyone, the mask does not count", 0x10, 0x2, {5, 7, 4, 9}, 3, {4, 5, 7, 9}, {1, 2, 3, 4}, 2},
        {"winner first, then ascending", 0, 0x6, {1, 9, 3, 2}, 1, {9, 1, 2, 3}, {1, 2, 3, 4}, 1},
        {"winner first, then descending", 0x20, 0x8, {4, 8, 8, 1}, 2, {1, 8, 8, 4}, {1, 2, 2, 3}, 3},
        {"winner first, ties and an empty seat", 0, 0x4, {3, 3, 5, kEmpty}, 1, {5, 3, 3, 0}, {1, 2, 2, 3}, 2},
        {"no winner ranks as everyone descending", 0x20, 0, {5, 7, 5, kEmpty}, 2, {7, 5, 5, 0}, {1, 2, 2, 3}, 1},
        {"no winner among the four seats", 0, 0x30, {6, 2, kEmpty, kEmpty}, 1, {2, 6, 0, 0}, {1, 2, 3, 4}, 1},
        {"no one seated", 0x10, 0, {kEmpty, kEmpty, kEmpty, kEmpty}, 3, {0, 0, 0, 0}, {1, 2, 3, 4}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Seat does not clear a kEmpty seat, so without this the players of the case before would
        // still be ranked.
        DetachUserData();
        Seat(c.seats);
        info->SetLevelFlags(c.flags);
        ZBWiiSummaryMP* summary = Made(c.mask);
        EXPECT_EQ(summary->GetRankingKind(), c.kind);
        EXPECT_EQ(summary->GetPlayersMask(), c.mask);
        EXPECT_EQ(Column(summary, &ZBWiiSummaryMP::PlayerData::Score), c.scores);
        EXPECT_EQ(Column(summary, &ZBWiiSummaryMP::PlayerData::Place), c.places);
        if (c.first != -2) {
            EXPECT_EQ(summary->GetPlayers()[0].Player, c.first);
        }
        // Empty seats come last.
        bool seenEmpty = false;
        // Player is -1 for an empty seat. The score cannot tell, since a seated player may have 0
        // too.
        for (int32_t player : Column(summary, &ZBWiiSummaryMP::PlayerData::Player)) {
            if (player == -1) seenEmpty = true;
            EXPECT_FALSE(seenEmpty && player != -1) << "a seated player after an empty seat";
        }
    }
}

TEST_F(SummaryMPTest, TheComparatorsPutEmptySeatsLast) {
    // The first value is the seat, the second the score. empty has a score of 0, below low's 3, so
    // ascending order by score alone would put it first.
    ZBWiiSummaryMP::PlayerData low{0, 3, -1, {}}, high{1, 9, -1, {}}, empty{-1, 0, -1, {}};
    struct Case {
        const ZBWiiSummaryMP::PlayerData *a, *b;
        int ascending, descending;  // signs
    } cases[] = {
        {&low, &high, -1, 1}, {&high, &low, 1, -1}, {&low, &low, 0, 0},
        {&empty, &low, 1, 1}, {&low, &empty, -1, -1}, {&empty, &empty, 0, 0},
    };
    // A comparator may return any magnitude, so the signs alone are compared.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(ZBWiiSummaryMP::StaticSortScoreA(c.a, c.b, nullptr)), c.ascending);
        EXPECT_EQ(sign(ZBWiiSummaryMP::StaticSortScoreD(c.a, c.b, nullptr)), c.descending);
    }
    // Scores far apart are ordered, not wrapped round.
    ZBWiiSummaryMP::PlayerData most{0, INT32_MAX, -1, {}}, least{1, INT32_MIN, -1, {}};
    // INT32_MAX minus INT32_MIN is 2^32 - 1, which cut to 32 bits is -1: a comparator returning
    // the plain difference would take most for the smaller one.
    EXPECT_GT(ZBWiiSummaryMP::StaticSortScoreA(&most, &least, nullptr), 0);
    EXPECT_LT(ZBWiiSummaryMP::StaticSortScoreD(&most, &least, nullptr), 0);
}

TEST_F(SummaryMPTest, EntriesCarryTheMiiIdsAndASeatOutsideTheFourIsLeftOut) {
    Seat({4, 2, kEmpty, kEmpty});
    const uint8_t mii[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    world->Player(1)->SetMiiID(mii);
    ZBWiiUserData* stray = world->Player(2);
    // Number 7 matches none of the seats 0 to 3, so the 100 points must not show up, and seat 2
    // counts as empty.
    stray->SetPlayerNumber(7);
    stray->SetScore(100);
    info->SetLevelFlags(0x10);
    ZBWiiSummaryMP* summary = Made(0);
    EXPECT_EQ(Column(summary, &ZBWiiSummaryMP::PlayerData::Player), (std::vector<int32_t>{1, 0, -1, -1}));
    EXPECT_EQ(std::vector<uint8_t>(summary->GetPlayers()[0].MiiID, summary->GetPlayers()[0].MiiID + 8),
              std::vector<uint8_t>(mii, mii + 8));
    EXPECT_EQ(summary->GetPlayers()[1].MiiID[0], 0);
    ZBWiiSummaryMP::InfoValue value{0, 0};
    // The index is a rank, not a seat: ascending order puts seat 1 with 2 points first, so index 1
    // is seat 0 with its 4.
    summary->GetInfoValue1(1, &value);
    EXPECT_EQ(value.Kind, 2);
    EXPECT_EQ(value.Value, 4);
    // An index past the four entries overwrites the 4 left in value with 0.
    summary->GetInfoValue1(9, &value);
    EXPECT_EQ(value.Value, 0);
    EXPECT_EQ(summary->GetLevelTime(), 12.5f);
}

TEST_F(SummaryMPTest, TheWinStreakCountsFirstPlacesOfOneSeatWithTwoOrMorePlayers) {
    const int32_t none = -1;
    profile->SetVariousProgressValue(ZBWiiProfile::VP_WINNING_STREAK, none);
    auto streak = [&] { return profile->GetVariousProgressValue(ZBWiiProfile::VP_WINNING_STREAK); };
    // One player taking part: untouched.
    Seat({5, kEmpty, kEmpty, kEmpty});
    Made(0x1);
    EXPECT_EQ(streak(), none);
    // A watching second player does not count either.
    ZBWiiUserData* second = world->Player(1);
    second->GetUser()->SetUserState(2);
    Made(0x1);
    EXPECT_EQ(streak(), none);
    // In state 3 the second player takes part, so two are playing from here on.
    second->GetUser()->SetUserState(3);
    struct Game {
        uint32_t mask;
        int editor;
        // The seat is in the low bits and the number of wins starts at bit 16, so 1 | (2 << 16) is
        // seat 1 with two wins. The rows build on one another through the profile and must keep
        // their order.
        int32_t word;
    } games[] = {
        {0x2, 0, 1 | (1 << 16)},  // seat 1 wins
        {0x2, 0, 1 | (2 << 16)},  // and again
        {0x2, 1, 1 | (2 << 16)},  // an editor level keeps no streak
        {0x1, 0, 0 | (1 << 16)},  // seat 0 wins: a new streak
        {0x1, 0, 0 | (2 << 16)},
    };
    for (const Game& g : games) {
        Made(g.mask, g.editor);
        EXPECT_EQ(streak(), g.word);
    }
    // A streak at the top of its byte stays there.
    profile->SetVariousProgressValue(ZBWiiProfile::VP_WINNING_STREAK, 0 | (127 << 16));
    Made(0x1);
    EXPECT_EQ(streak(), 0 | (127 << 16));
    // Without an active profile nothing is kept.
    game->SetActiveProfile(-1);
    // A win of seat 1 would replace the word by 1 | (1 << 16) if it were stored.
    Made(0x2);
    game->SetActiveProfile(0);
    EXPECT_EQ(streak(), 0 | (127 << 16));
}

TEST_F(SummaryMPTest, TheLevelIsNamedByTheSlotInfoOrTheEditorsSlotAndAScoreOfZeroIsNotStored) {
    Seat({5, 6, kEmpty, kEmpty});
    profile->GetLevelProgress(1, 1, 6)->Score = 0;
    ZBWiiSummaryMP* disc = Made(0);
    EXPECT_EQ((std::vector<int32_t>{disc->GetPack(), disc->GetChapter(), disc->GetLevel()}),
              (std::vector<int32_t>{1, 1, 6}));
    // For an editor level the slot becomes the level number, in chapter 0 of pack 1, whatever the
    // slot info says.
    info->SetLevelSlot(3);
    // Init reads the previous score, so it has to be in the profile before Made.
    profile->GetLevelProgress(1, 0, 3)->Score = 7;
    ZBWiiSummaryMP* editor = Made(0, 1);
    EXPECT_EQ((std::vector<int32_t>{editor->GetPack(), editor->GetChapter(), editor->GetLevel()}),
              (std::vector<int32_t>{1, 0, 3}));
    EXPECT_EQ(editor->GetPreviousScore(), 7);
    // The score is never set, so nothing is ever stored.
    EXPECT_EQ(disc->GetScore(), 0);
    disc->SyncScore(profile);
    EXPECT_EQ(profile->GetLevelProgress(1, 1, 6)->Score, 0);
    EXPECT_FALSE(profile->GetStateFlags() & ZBWiiProfile::STATE_PROGRESS_CHANGED);
    // No slot info, or no profile: no level named.
    game->SetCurrentLevelSlotInfo(nullptr);
    ZBWiiSummaryMP* unnamed = Made(0);
    EXPECT_EQ(unnamed->GetLevel(), -1);
    EXPECT_EQ(unnamed->GetPack(), -1);
    game->SetActiveProfile(-1);
    EXPECT_EQ(Made(0, 1)->GetLevel(), -1);
    game->SetActiveProfile(0);
    // A level without settings ranks as kind 1.
    world->mode->SetLevelInfo(nullptr);
    EXPECT_EQ(Made(0)->GetRankingKind(), 1);
}

}  // namespace zbwiisummarymptest
