// The score part from the disc's storage on the part scene: fed by a source
// double through a logic wire, it scores each rising edge of its input for
// the players of the signal's mask, within 0 to 999, with the user manager
// locked for the walk; its settings and its record in both byte orders.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/modelinstance.h"
#include "engine/core/name.h"
#include "engine/system/core.h"
#include "engine/system/usermanager.h"
#include "game/parts/zbwiilogicincdec.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "sinkscene.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiilogicincdectest {

// The four users' records with their player indices and scores (an index
// of -2 leaves the user without a record).
struct Players {
    Players(ZBWiiGame* game, const std::array<int32_t, 4>& indices, const std::array<int32_t, 4>& scores) {
        for (int i = 0; i < 4; i++) {
            if (indices[size_t(i)] == -2) continue;
            data[i] = AttachUserData(game, i);
            EXPECT_NE(data[i], nullptr);
            data[i]->SetPlayerNumber(indices[size_t(i)]);
            data[i]->SetScore(scores[size_t(i)]);
        }
    }
    ~Players() { DetachUserData(); }
    std::array<int32_t, 4> Scores() const {
        std::array<int32_t, 4> scores{-1, -1, -1, -1};
        for (int i = 0; i < 4; i++) scores[size_t(i)] = data[i] ? data[i]->GetScore() : -1;
        return scores;
    }
    ZBWiiUserData* data[4] = {};
};

TEST(LogicIncDecTest, EachRisingEdgeScoresThePlayersOfItsMaskWithinZeroTo999) {
    const std::array<int32_t, 4> kSeats = {0, 1, 2, 3};
    const struct {
        const char* name;
        int32_t type;
        std::vector<SignalSeen> program;
        std::array<int32_t, 4> indices, before, after;
    } cases[] = {
        {"players 1 and 3 of three present", 0, Pulse(30, 3, 5, 0x5), {0, 1, 2, -2}, {4, 4, 4, 0}, {5, 4, 5, -1}},
        {"a point taken from each", 1, Pulse(30, 3, 5, 0xF), kSeats, {3, 0, 7, 1}, {2, 0, 6, 0}},
        {"999 stays 999", 0, Pulse(30, 3, 5, 0x1), kSeats, {999, 998, 0, 0}, {999, 998, 0, 0}},
        {"high for the whole run: one point", 0, Pulse(30, 0, 30, 0x2), kSeats, {0, 0, 0, 0}, {0, 1, 0, 0}},
        {"high, low, high: two points", 0,
         [] {
             std::vector<SignalSeen> p = Pulse(30, 2, 3, 0x8);
             for (int i = 10; i < 20; i++) p[size_t(i)] = SignalSeen{true, 0x8};
             return p;
         }(),
         kSeats, {0, 0, 0, 10}, {0, 0, 0, 12}},
        {"a mask of no one", 0, Pulse(30, 3, 5, 0x0), kSeats, {1, 1, 1, 1}, {1, 1, 1, 1}},
        // Seats whose index is unassigned or out of any mask's reach.
        {"players without an index", 0, Pulse(30, 3, 5, 0xFFFFFFFF), {-1, 32, 3, 40}, {5, 5, 5, 5}, {5, 5, 6, 5}},
        {"the mask a player bit beyond four", 0, Pulse(30, 3, 5, 0x10), {4, 0, 1, 2}, {5, 5, 5, 5}, {6, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SinkScene scene;
        ZBWiiTestSignalSource* source = scene.Source(10, 10);
        auto* score = static_cast<ZBWiiLogicIncDec*>(scene.Spawn("ZBWiiLogicIncDec", 20, 10));
        ASSERT_TRUE(source && score);
        score->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.type});
        ASSERT_NE(scene.Wire(source, score), nullptr);
        scene.FixInPlace();
        source->SetProgram(c.program);
        Players players(scene.game, c.indices, c.before);
        scene.Run(30);
        EXPECT_EQ(players.Scores(), c.after);
        EXPECT_EQ(score->GetStep(), c.type == 0 ? 1 : -1);
    }
}

// A run ends with the signal high and the next starts with it high: the
// input counts as fresh in each run.
TEST(LogicIncDecTest, ASignalHighFromTheFirstStepCountsOnceInEachRun) {
    SinkScene scene;
    ZBWiiTestSignalSource* source = scene.Source(10, 10);
    auto* score = static_cast<ZBWiiLogicIncDec*>(scene.Spawn("ZBWiiLogicIncDec", 20, 10));
    ASSERT_TRUE(source && score);
    ASSERT_NE(scene.Wire(source, score), nullptr);
    scene.FixInPlace();
    source->SetProgram(Pulse(10, 0, 10, 0x1));
    Players players(scene.game, {0, 1, 2, 3}, {0, 0, 0, 0});
    for (int run = 1; run <= 3; run++) {
        scene.Run(10);
        EXPECT_EQ(players.data[0]->GetScore(), run);
    }
    // Without a wire the input never rises.
    for (int s = 0; s < score->GetConnectSlotCount(); s++) {
        if (ZBWiiPart* wire = score->GetConnectSlotPart(s)) wire->Destroy(1);
    }
    scene.Run(10);
    EXPECT_EQ(players.data[0]->GetScore(), 3);
}

// The walk holds the user manager's lock: while another thread holds it the
// scoring waits, and then adds to what that thread left.
TEST(LogicIncDecTest, TheWalkOverThePlayersHoldsTheUserManagersLock) {
    SinkScene scene;
    Players players(scene.game, {0, 1, 2, 3}, {0, 0, 0, 0});
    FUserManager* users = FtGetUserManager();
    ASSERT_NE(users, nullptr);
    users->Lock();
    std::atomic<bool> done{false};
    std::thread scorer([&] {
        ZBWiiLogicIncDec::AddToScores(0x1, 1);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done.load()) << "the walk did not wait for the lock";
    EXPECT_EQ(players.data[0]->GetScore(), 0);
    players.data[0]->SetScore(10);
    users->Unlock();
    scorer.join();
    EXPECT_EQ(players.data[0]->GetScore(), 11);
}

TEST(LogicIncDecTest, SettingsShadersAndRecordsInBothByteOrders) {
    SinkScene scene;
    auto* score = static_cast<ZBWiiLogicIncDec*>(scene.Spawn("ZBWiiLogicIncDec", 10, 12));
    ASSERT_NE(score, nullptr);
    ASSERT_EQ(score->GetConnectSlotCount(), 1);
    EXPECT_EQ(score->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_GE(score->GetConnectSlotTagID(0), 0);
    EXPECT_EQ(score->GetLogicOutCount(), 0);
    EXPECT_NE(score->GetDescription(), nullptr);
    const int32_t body = ZBWiiSignalSteps::FindModelPart(score, "Body");
    ASSERT_GE(body, 0);
    const struct {
        const char* key;
        int32_t value, readBack, type;
    } keys[] = {
        {"Type", 1, 1, 1}, {"Type", 2, 0, 0}, {"Type", -3, 1, 1}, {"InteractiveID", 5, 5, 1}, {"Color", 3, 0, 1},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(std::string(k.key) + " " + std::to_string(k.value));
        score->Customize(FName(k.key), ZBWiiPart::CustomizeValue{k.value});
        EXPECT_EQ(score->GetCustomizeValue(FName(k.key)), k.readBack);
        EXPECT_EQ(score->GetModelInstance()->GetPart(0, body)->GetShader(), score->GetColorShader(k.type));
    }
    EXPECT_NE(score->GetColorShader(0), score->GetColorShader(1));
    // The record holds the type, not the players.
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big" : "little");
        const std::vector<uint8_t> bytes = RecordBytes(score, bigEndian);
        ASSERT_EQ(bytes.size(), 7u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), (std::vector<uint8_t>{1, 0, 0}));
        auto* copy = static_cast<ZBWiiLogicIncDec*>(scene.Spawn("ZBWiiLogicIncDec", 2, 2));
        EXPECT_EQ(ReadRecordBytes(copy, bytes, bigEndian), 1);
        EXPECT_EQ(copy->GetType(), 1);
        EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 0);
        EXPECT_EQ(RecordBytes(copy, bigEndian), bytes);
        copy->Destroy(1);
    }
    // Cut short: the archive fails and the type stays; a type byte of 9 is
    // kept as read and chooses no shader.
    const struct {
        std::vector<uint8_t> tail;
        int answer;
        int32_t type;
    } damaged[] = {{{}, 0, 1}, {{0, 1}, 0, 1}, {{9, 0, 0}, 1, 9}};
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.tail.size());
        auto* part = static_cast<ZBWiiLogicIncDec*>(scene.Spawn("ZBWiiLogicIncDec", 2, 2));
        part->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
        std::vector<uint8_t> bytes = {4, 5, 0, 0};
        bytes.insert(bytes.end(), d.tail.begin(), d.tail.end());
        EXPECT_EQ(ReadRecordBytes(part, bytes, false), d.answer);
        EXPECT_EQ(part->GetType(), d.type);
        EXPECT_EQ(part->GetModelInstance()->GetPart(0, body)->GetShader(), part->GetColorShader(1));
        part->Destroy(1);
    }
}

}  // namespace zbwiilogicincdectest
