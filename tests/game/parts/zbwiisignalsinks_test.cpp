// The four signal sinks and timers together on the part scene: a source
// pulsing three times scores a player's points through the score part, the
// counter waiting for three fires and the level end tells the mode once,
// the same in two runs; the level of the four (a clock and a score part
// too) written by the game's writer in both byte orders, taken apart by the
// levels tool and read back into a fresh scene record for record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/name.h"
#include "game/parts/zbwiiclock.h"
#include "game/parts/zbwiicounter.h"
#include "game/parts/zbwiilogicincdec.h"
#include "game/parts/zbwiilogiclevelend.h"
#include "game/parts/zbwiiuserdata.h"
#include "sinkscene.h"
#include "support/game/userdouble.h"
#include "tools/zblevelfile.h"

namespace zbwiisignalsinkstest {

struct ScoreRig {
    ZBWiiTestSignalSource* source;
    ZBWiiLogicIncDec* score;
    ZBWiiCounter* counter;
    ZBWiiLogicLevelEnd* end;
};
ScoreRig BuildScoreRig(SinkScene& scene) {
    ScoreRig rig{scene.Source(4, 10), static_cast<ZBWiiLogicIncDec*>(scene.Spawn("ZBWiiLogicIncDec", 12, 10)),
                 static_cast<ZBWiiCounter*>(scene.Spawn("ZBWiiCounter", 20, 10)),
                 static_cast<ZBWiiLogicLevelEnd*>(scene.Spawn("ZBWiiLogicLevelEnd", 28, 10))};
    EXPECT_TRUE(rig.source && rig.score && rig.counter && rig.end);
    rig.counter->Customize(FName("Value3"), ZBWiiPart::CustomizeValue{3});
    rig.counter->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x1});
    EXPECT_NE(scene.Wire(rig.source, rig.score), nullptr);
    EXPECT_NE(scene.Wire(rig.counter, rig.end), nullptr);
    scene.FixInPlace();
    return rig;
}

TEST(SignalSinksTest, ThreePulsesScoreThreePointsAndTheCounterEndsTheLevelOnceInEachRun) {
    SinkScene scene;
    ScoreRig rig = BuildScoreRig(scene);
    std::vector<SignalSeen> program = Pulse(40, 2, 2, 0x1);
    for (int from : {8, 14}) {
        for (int i = from; i < from + 2; i++) program[size_t(i)] = SignalSeen{true, 0x1};
    }
    rig.source->SetProgram(program);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    player->SetPlayerNumber(0);
    // The game's modes start every run with the scores at 0.
    scene.before = [&](int step) {
        if (step == 0) player->SetScore(0);
    };
    scene.after = [&](PartTraceRow& row) {
        row.Add(player->GetScore());
        row.Add(rig.counter->GetCount());
        row.Add(rig.counter->GetState());
    };
    const PartTrace first = scene.Run(40);
    ASSERT_EQ(scene.Ends().size(), 1u);
    EXPECT_EQ(scene.Ends()[0].sender, rig.end);
    EXPECT_EQ(scene.Ends()[0].result, 1);
    EXPECT_EQ(scene.Ends()[0].mask, 0x1u);
    EXPECT_EQ(player->GetScore(), 3);
    // The third rise reaches the score part a step after the source sends
    // it, the counter in the step after that, its output in the next and
    // the level end a step later.
    EXPECT_EQ(scene.Ends()[0].step, 14 + 1 + 1 + 1 + 1);
    const PartTrace second = scene.Run(40);
    EXPECT_EQ(scene.Ends().size(), 2u);
    EXPECT_TRUE(first == second) << first.Difference(second);
    DetachUserData();
}

// The level's records as the levels tool shows them: the base record's
// four bytes are the cell and the flags, then each class's tail.
std::string RestOf(const ZBLevelFile& file, const char* className) {
    for (const ZBLevelFile::Record& record : file.records) {
        const char* name = ZBWiiLevelBIN::GetIdName(record.id);
        if (name && std::string(name) == className) return ZBLevelFile::Hex(record.rest);
    }
    return "none";
}

TEST(SignalSinksTest, TheLevelOfTheFourComesBackThroughTheLevelToolInBothByteOrders) {
    std::string little, big;
    {
        SinkScene scene;
        ScoreRig rig = BuildScoreRig(scene);
        rig.score->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
        rig.end->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
        rig.counter->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
        auto* clock = static_cast<ZBWiiClock*>(scene.Spawn("ZBWiiClock", 36, 10));
        ASSERT_NE(clock, nullptr);
        clock->Customize(FName("Value1"), ZBWiiPart::CustomizeValue{1});
        clock->Customize(FName("Value3"), ZBWiiPart::CustomizeValue{5});
        clock->Customize(FName("Color"), ZBWiiPart::CustomizeValue{1});
        little = scene.LevelJson(true);
        big = scene.LevelJson(false);
        ASSERT_FALSE(little.empty() || big.empty());
    }
    ZBLevelFile file;
    std::string error;
    ASSERT_TRUE(file.FromJson(little, error)) << error;
    // Each tail starts with the class's fields: the score part's and the
    // level end's type, the counter's players, type and colour, target;
    // the clock's set time (65 s), type and colour.
    EXPECT_EQ(RestOf(file, "ZBWiiLogicIncDec").substr(0, 2), "01");
    EXPECT_EQ(RestOf(file, "ZBWiiLogicLevelEnd").substr(0, 2), "01");
    EXPECT_EQ(RestOf(file, "ZBWiiCounter").substr(0, 10), "0100210300");
    EXPECT_EQ(RestOf(file, "ZBWiiClock").substr(0, 14), "41000000110000");
    // Read once, the parts write the same records (a clock and the wires
    // then carry the highlighter bit a read record gets in their flags);
    // read again, in either byte order, the same level.
    std::string littleRead, bigRead;
    {
        SinkScene scene;
        ASSERT_TRUE(scene.LoadLevelJson(little));
        littleRead = scene.LevelJson(true);
        bigRead = scene.LevelJson(false);
    }
    ZBLevelFile read;
    ASSERT_TRUE(read.FromJson(littleRead, error)) << error;
    ASSERT_EQ(read.records.size(), file.records.size());
    for (size_t i = 0; i < file.records.size(); i++) {
        EXPECT_EQ(read.records[i].id, file.records[i].id) << i;
        EXPECT_EQ(read.records[i].rest, file.records[i].rest) << i;
    }
    for (const std::string* json : {&littleRead, &bigRead, &big}) {
        SCOPED_TRACE(json == &big ? "big, as first written" : (json == &bigRead ? "big" : "little"));
        SinkScene scene;
        ASSERT_TRUE(scene.LoadLevelJson(*json));
        if (json != &big) {
            EXPECT_EQ(scene.LevelJson(true), littleRead);
            EXPECT_EQ(scene.LevelJson(false), bigRead);
        }
        auto* clock = static_cast<ZBWiiClock*>(scene.Find("ZBWiiClock"));
        auto* counter = static_cast<ZBWiiCounter*>(scene.Find("ZBWiiCounter"));
        auto* end = static_cast<ZBWiiLogicLevelEnd*>(scene.Find("ZBWiiLogicLevelEnd"));
        auto* score = static_cast<ZBWiiLogicIncDec*>(scene.Find("ZBWiiLogicIncDec"));
        ASSERT_TRUE(clock && counter && end && score);
        EXPECT_EQ(clock->GetSeconds(), 65);
        EXPECT_EQ(clock->GetColor(), 1);
        EXPECT_EQ(counter->GetTarget(), 3);
        EXPECT_EQ(counter->GetColor(), 2);
        EXPECT_EQ(end->GetType(), 1);
        EXPECT_EQ(score->GetType(), 1);
        // The wires joined again: the counter's output reaches the level end.
        ASSERT_NE(counter->GetConnectSlotPart(0), nullptr);
        EXPECT_NE(end->GetConnectSlotPart(0), nullptr);
    }
}

}  // namespace zbwiisignalsinkstest
