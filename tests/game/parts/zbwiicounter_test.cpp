// The counter from the disc's storage on the part scene: the sum of the
// watched players' scores on its cylinders, the output raised the step
// after the sum reaches the target and kept, the display brought into 0 to
// 999 while the comparison uses the whole sum, the digit keys, the
// visibility rule and its record in both byte orders, damaged ones included.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/modelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/name.h"
#include "game/parts/zbwiicounter.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "sinkscene.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiicountertest {

// The number the cylinders show, read from the cells their shader
// instances' first stages are moved to (-1 when a cell holds no digit).
int Shown(ZBWiiCounter* counter) {
    // Cylinder 0 holds the units, so the scale grows by ten with each cylinder: cells 3, 2 and 1
    // give 3 + 20 + 100 = 123.
    int number = 0, scale = 1;
    for (int i = 0; i < ZBWiiCounter::CYLINDER_COUNT; i++, scale *= 10) {
        FWiiShaderInstance* cylinder = counter->GetCylinderShader(i);
        if (!cylinder) return -1;
        const float cell = cylinder->GetTranslation(0).y / ZBWiiCounter::CELL_HEIGHT;
        // The cell must be an exact whole number from 0 to 9. A cylinder resting between two
        // digits fails the comparison with its truncated value and makes the whole number -1.
        if (cell != float(int(cell)) || cell < 0.0f || cell > 9.0f) return -1;
        number += int(cell) * scale;
    }
    return number;
}

// Spawns a counter and sets it up through the same keys a player's settings use. The target goes
// in as hundreds, tens and units, so 250 becomes 2, 5 and 0; this works for 0 to 999 only, and
// larger targets have to come from a record. In watched, bit 0 stands for player 1 and bit 3 for
// player 4, so 0x5 watches players 1 and 3. Returns null after a failed spawn, which callers
// check.
ZBWiiCounter* SpawnCounter(SinkScene& scene, int32_t target, uint32_t watched, uint32_t x = 20) {
    auto* counter = static_cast<ZBWiiCounter*>(scene.Spawn("ZBWiiCounter", x, 10));
    EXPECT_NE(counter, nullptr);
    if (!counter) return nullptr;
    counter->Customize(FName("Value1"), ZBWiiPart::CustomizeValue{target / 100});
    counter->Customize(FName("Value2"), ZBWiiPart::CustomizeValue{target / 10 % 10});
    counter->Customize(FName("Value3"), ZBWiiPart::CustomizeValue{target % 10});
    counter->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{int32_t(watched)});
    return counter;
}

// Players 1 to 4 on the four users, scores 0.
struct Players {
    explicit Players(ZBWiiGame* game) {
        for (int i = 0; i < 4; i++) {
            data[i] = AttachUserData(game, i);
            EXPECT_NE(data[i], nullptr);
            // Player numbers count from 0 here, so data[0] is player 1 and matches bit 0 of the
            // watched mask.
            data[i]->SetPlayerNumber(i);
            data[i]->SetScore(0);
        }
    }
    // Tests declare this after their SinkScene, so it is destroyed first and the users are
    // detached while the scene still exists.
    ~Players() { DetachUserData(); }
    ZBWiiUserData* data[4] = {};
};

TEST(CounterTest, IsBuiltWithOneOutputItsCylindersAndSettings) {
    SinkScene scene;
    // Three different digits, so that cylinders in the wrong order would show another number.
    ZBWiiCounter* counter = SpawnCounter(scene, 123, 0x3);
    ASSERT_NE(counter, nullptr);
    ASSERT_EQ(counter->GetConnectSlotCount(), 1);
    EXPECT_EQ(counter->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(counter->GetConnectSlotTagID(0), counter->GetModel()->FindTag(FName("LogicOut")));
    EXPECT_EQ(counter->GetLogicInCount(), 0);
    EXPECT_FALSE(counter->IsLogicPart());
    EXPECT_NE(counter->GetDescription(), nullptr);
    EXPECT_TRUE(counter->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(counter->GetRotationGridSize(), 0.0f);
    EXPECT_EQ(counter->GetHighlight().Scale.x, 1.2f);
    EXPECT_EQ(counter->GetHighlight().Scale.y, 0.9f);
    // Before the scene starts the cylinders show the target, not a sum.
    EXPECT_EQ(Shown(counter), 123);
    for (int i = 0; i < ZBWiiCounter::CYLINDER_COUNT; i++) {
        SCOPED_TRACE(i);
        ASSERT_GE(counter->GetCylinderMesh(i), 0);
        FModelInstance::Part* part = counter->GetModelInstance()->GetPart(0, counter->GetCylinderMesh(i));
        // The part must use the very instance the counter hands out; otherwise moving that
        // instance's stage would not move the digits on the mesh.
        EXPECT_EQ(part->GetShaderInstance(), counter->GetCylinderShader(i));
        EXPECT_NE(counter->GetCylinderShader(i)->GetStage(0).Texture, nullptr);
    }
    // Units, tens, hundreds from right to left.
    FModel* model = counter->GetModel();
    EXPECT_EQ(counter->GetCylinderMesh(0), model->FindPart(0, FName("CounterCylinder3Mesh")));
    EXPECT_EQ(counter->GetCylinderMesh(2), model->FindPart(0, FName("CounterCylinder1Mesh")));
}

// The scores are set by the test before the step given; the counter's tick
// in that step reads them.
TEST(CounterTest, FiresTheStepAfterTheWatchedSumReachesTheTargetAndKeepsItsOutput) {
    using Scores = std::array<int32_t, 4>;
    // Scores to set just before the given step. They stay until a later change replaces them.
    struct Change {
        int step;
        Scores scores;
    };
    // In the first case the watched sum is 1 at step 2 and 1 + 2 = 3 at step 5, where player 3's 5
    // is left out. The tick of step 5 notices the target and that of step 6 raises the output. The
    // scores of step 9 bring the sum back to 0, but the output stays up and the display stays at
    // 3.
    const struct {
        const char* name;
        // 0 means no target: such a counter never fires, even though a sum of 0 or more would
        // satisfy a plain comparison.
        int32_t target;
        uint32_t watched;
        std::vector<Change> changes;
        int fireStep;        // the step whose tick raises the output; -1: never
        // The number after the last step, brought into 0 to 999: 600 + 500 = 1100 shows as 999,
        // and -20 shows as 0.
        int shownAtEnd;
    } cases[] = {
        {"target 3 reached by players 1 and 2", 3, 0x3,
         {{2, {1, 0, 5, 0}}, {5, {1, 2, 5, 0}}, {9, {0, 0, 9, 9}}}, 6, 3},
        {"no target: the display follows the sum", 0, 0x3, {{2, {1, 0, 5, 0}}, {5, {1, 2, 5, 0}}, {9, {0, 4, 9, 9}}},
         -1, 4},
        {"nobody watched", 3, 0x0, {{2, {9, 9, 9, 9}}}, -1, 0},
        {"a sum above 999 shows 999", 999, 0x5, {{3, {600, 0, 500, 0}}}, 4, 999},
        {"a negative sum shows 0", 1, 0x1, {{3, {-20, 0, 0, 0}}}, -1, 0},
        {"the other players' scores do not count", 2, 0x8, {{3, {5, 5, 5, 1}}}, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SinkScene scene;
        ZBWiiCounter* counter = SpawnCounter(scene, c.target, c.watched);
        ZBWiiTestSignalProbe* probe = scene.Probe(30, 10);
        ASSERT_TRUE(counter && probe);
        ASSERT_NE(scene.Wire(counter, probe), nullptr);
        scene.FixInPlace();
        Players players(scene.game);
        int fired = -1;
        scene.Start();
        // Starting replaces the target on the display with the current sum, which is 0 as no score
        // has been set yet.
        EXPECT_EQ(Shown(counter), 0);
        for (int step = 0; step < 14; step++) {
            for (const Change& change : c.changes) {
                if (change.step != step) continue;
                for (int i = 0; i < 4; i++) players.data[i]->SetScore(change.scores[size_t(i)]);
            }
            scene.Step();
            const bool high = ZBWiiSignalSteps::IsHigh(counter->GetLogicOut(0));
            // Only the first high step is kept; from then on the checks below demand that the
            // output stays high in each later step.
            if (fired < 0 && high) fired = step;
            if (fired >= 0) {
                EXPECT_TRUE(high) << "lowered at step " << step;
                // The signal carries the watched players as its mask, not just those who scored.
                EXPECT_EQ(ZBWiiSignalSteps::MaskOf(counter->GetLogicOut(0)), c.watched);
            }
        }
        EXPECT_EQ(fired, c.fireStep);
        EXPECT_EQ(Shown(counter), c.shownAtEnd);
        // The probe saw it a step later.
        EXPECT_EQ(probe->History().back().high, c.fireStep >= 0);
        scene.Stop();
        // Stopping undoes the run: the output and its mask are cleared and the display returns to
        // the target.
        EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(counter->GetLogicOut(0)));
        EXPECT_EQ(ZBWiiSignalSteps::MaskOf(counter->GetLogicOut(0)), 0u);
        EXPECT_EQ(Shown(counter), c.target);
    }
}

// A target read from a record is kept whole: a sum of 999 does not reach
// 1000, though both show as 999.
TEST(CounterTest, TheComparisonUsesTheWholeSumAndTheWholeStoredTarget) {
    SinkScene scene;
    ZBWiiCounter* counter = SpawnCounter(scene, 0, 0x1);
    ASSERT_NE(counter, nullptr);
    // Watching player 1, type 1, colour 4, target 1000.
    ASSERT_EQ(ReadRecordBytes(counter, {20, 10, 0, 0, 0x01, 0x00, 0x41, 0xE8, 0x03, 0, 0}, false), 1);
    EXPECT_EQ(counter->GetTarget(), 1000);
    EXPECT_EQ(Shown(counter), 999);
    Players players(scene.game);
    scene.Start();
    players.data[0]->SetScore(999);
    // Reaching the target takes one step and firing one more, so three steps are enough to expose
    // a counter that compared the shown values, 999 against 999.
    for (int i = 0; i < 3; i++) scene.Step();
    EXPECT_EQ(counter->GetState(), int32_t(ZBWiiCounter::STATE_TOWARDS_TARGET));
    players.data[0]->SetScore(1000);
    scene.Step();
    // This state lasts a single step; the next tick moves on to the final one.
    EXPECT_EQ(counter->GetState(), int32_t(ZBWiiCounter::STATE_REACHED));
    scene.Step();
    EXPECT_EQ(counter->GetState(), int32_t(ZBWiiCounter::STATE_DONE));
    scene.Stop();
}

TEST(CounterTest, DigitKeysMakeTheTargetFromTheOtherDigitsAsTheyRead) {
    SinkScene scene;
    ZBWiiCounter* counter = SpawnCounter(scene, 123, 0x1);
    ASSERT_NE(counter, nullptr);
    const int32_t body = ZBWiiSignalSteps::FindModelPart(counter, "CounterBodyMesh");
    ASSERT_GE(body, 0);
    // Each row works on the target the row before left: 123, 143, 43, then 49 because a units
    // digit of 12 becomes 9. A hundreds digit of -3 leaves it at 49, and the colour and type keys
    // do not touch it.
    const struct {
        const char* key;
        int32_t value;
        int32_t target;
    } digits[] = {
        {"Value2", 4, 143}, {"Value1", 0, 43}, {"Value3", 12, 49}, {"Value1", -3, 49},
        {"Value1", 9, 949}, {"Color", 2, 949}, {"Type", 0, 949},
    };
    for (const auto& d : digits) {
        SCOPED_TRACE(std::string(d.key) + " " + std::to_string(d.value));
        counter->Customize(FName(d.key), ZBWiiPart::CustomizeValue{d.value});
        EXPECT_EQ(counter->GetTarget(), d.target);
        EXPECT_EQ(Shown(counter), d.target);
        EXPECT_EQ(counter->GetCustomizeValue(FName("Value1")), d.target / 100);
        EXPECT_EQ(counter->GetCustomizeValue(FName("Value2")), d.target / 10 % 10);
        EXPECT_EQ(counter->GetCustomizeValue(FName("Value3")), d.target % 10);
    }
    // The digit rows left the type at 0, so reading back 1 after setting 4 shows that a value too
    // large ends at the highest type. Colour 8 likewise ends at 3, and -2 then still reads 3. An
    // unknown key reads as 0.
    const struct {
        const char* key;
        int32_t value, readBack;
    } keys[] = {{"Color", 8, 3}, {"Color", -2, 3}, {"Type", 4, 1}, {"Type", 0, 0}, {"InteractiveID", 6, 6},
                {"Unknown", 1, 0}};
    for (const auto& k : keys) {
        SCOPED_TRACE(std::string(k.key) + " " + std::to_string(k.value));
        counter->Customize(FName(k.key), ZBWiiPart::CustomizeValue{k.value});
        EXPECT_EQ(counter->GetCustomizeValue(FName(k.key)), k.readBack);
    }
    // The colour must also reach the body mesh, and the keys set after it must not disturb it.
    EXPECT_EQ(counter->GetModelInstance()->GetPart(0, body)->GetShader(), counter->GetColorShader(3));
}

// A hidden counter (type 0 outside the editor mode) still fires.
TEST(CounterTest, AHiddenCounterStillFires) {
    SinkScene scene;
    ZBWiiCounter* counter = SpawnCounter(scene, 1, 0x2);
    ASSERT_NE(counter, nullptr);
    counter->Customize(FName("Type"), ZBWiiPart::CustomizeValue{0});
    Players players(scene.game);
    scene.Start();
    EXPECT_FALSE(counter->IsVisible());
    const int32_t symbol = ZBWiiSignalSteps::FindModelPart(counter, "CounterLogicMesh");
    ASSERT_GE(symbol, 0);
    // Hiding works on the counter as a whole: the symbol's own drawn flag stays set while the
    // counter is invisible.
    EXPECT_TRUE(counter->GetModelInstance()->GetPart(0, symbol)->GetPartFlags() & ZBWiiSignalSteps::MODEL_PART_DRAWN);
    players.data[1]->SetScore(1);
    // The first step sees the sum reach 1, the second raises the output.
    scene.Step();
    scene.Step();
    EXPECT_TRUE(ZBWiiSignalSteps::IsHigh(counter->GetLogicOut(0)));
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(counter->GetLogicOut(0)), 0x2u);
    scene.Stop();
}

TEST(CounterTest, RecordsComeBackInBothByteOrdersAndDamagedOnesChangeNothing) {
    SinkScene scene;
    ZBWiiCounter* counter = SpawnCounter(scene, 250, 0x5, 10);
    ASSERT_NE(counter, nullptr);
    counter->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    // The two-byte fields swap their bytes between the orders, while the byte 0x21 for colour 2
    // and type 1 is the same in both.
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big" : "little");
        const std::vector<uint8_t> bytes = RecordBytes(counter, bigEndian);
        // Players 1 and 3, type 1 and colour 2, target 250, no extra connectors.
        const std::vector<uint8_t> tail = bigEndian ? std::vector<uint8_t>{0, 5, 0x21, 0, 250, 0, 0}
                                                    : std::vector<uint8_t>{5, 0, 0x21, 250, 0, 0, 0};
        ASSERT_EQ(bytes.size(), 4 + tail.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), tail);
        auto* copy = static_cast<ZBWiiCounter*>(scene.Spawn("ZBWiiCounter", 2, 2));
        EXPECT_EQ(ReadRecordBytes(copy, bytes, bigEndian), 1);
        EXPECT_EQ(copy->GetTarget(), 250);
        EXPECT_EQ(copy->GetState(), int32_t(ZBWiiCounter::STATE_TOWARDS_TARGET));
        EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 5);
        EXPECT_EQ(copy->GetType(), 1);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(Shown(copy), 250);
        EXPECT_EQ(copy->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS, 0u);
        // Writing the copy again must give the same bytes, the first four included, although the
        // copy was spawned at another place than the original.
        EXPECT_EQ(RecordBytes(copy, bigEndian), bytes);
        copy->Destroy(1);
    }
    // Nibbles out of range do not fail a read: type 7 becomes 1 and colour 15 becomes 0, and
    // 0x2710 = 10000 is taken as it stands. A record that ends too early, or that announces 0xFFFF
    // connectors with no bytes behind them, answers 0.
    const struct {
        std::vector<uint8_t> tail;
        int answer;
        int32_t target, type, color;
    } damaged[] = {
        {{0x05, 0x00, 0xF7, 0x10, 0x27, 0, 0}, 1, 10000, 1, 0},  // nibbles 7 and 15, a target of 10000 kept
        {{0x05, 0x00, 0x21}, 0, 250, 1, 2},                      // cut in the target
        {{0x05, 0x00, 0x21, 250, 0, 0xFF, 0xFF}, 0, 250, 1, 2},  // more connectors than bytes
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.tail.size());
        ZBWiiCounter* part = SpawnCounter(scene, 250, 0x5, 2);
        // Colour 2 differs from the 0 an invalid colour falls back to, so a failed read that had
        // reset the colour would be noticed.
        part->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
        std::vector<uint8_t> bytes = {4, 5, 0, 0};
        bytes.insert(bytes.end(), d.tail.begin(), d.tail.end());
        EXPECT_EQ(ReadRecordBytes(part, bytes, false), d.answer);
        EXPECT_EQ(part->GetTarget(), d.target);
        EXPECT_EQ(part->GetType(), d.type);
        EXPECT_EQ(part->GetColor(), d.color);
        // The stored target may exceed what three cylinders can show, so 10000 appears as 999.
        EXPECT_EQ(Shown(part), d.target > 999 ? 999 : d.target);
        part->Destroy(1);
    }
}

}  // namespace zbwiicountertest
