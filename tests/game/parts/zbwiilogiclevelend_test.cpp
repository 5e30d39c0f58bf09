// The level-end part from the disc's storage on the part scene: fed by a
// source double through a logic wire, it tells the current mode once a run
// that the level has ended (solved or failed, with the signal's players);
// without a mode it raises nothing and says so; its settings, its shaders
// and its record in both byte orders, damaged records included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/modelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "game/parts/zbwiilogiclevelend.h"
#include "game/parts/zbwiisignalsteps.h"
#include "sinkscene.h"
#include "support/game/gameharness.h"
#include "support/game/recordbytes.h"
#include "support/logcapture.h"
#include "support/modules/bytearchive.h"

FIMPLEMENT_CLASS(FLevelEndListener, FObject)

namespace zbwiilogiclevelendtest {

struct EndRig {
    ZBWiiTestSignalSource* source;
    ZBWiiLogicLevelEnd* end;
};
EndRig BuildEnd(SinkScene& scene, int32_t type) {
    EndRig rig{scene.Source(10, 10), static_cast<ZBWiiLogicLevelEnd*>(scene.Spawn("ZBWiiLogicLevelEnd", 20, 10))};
    EXPECT_TRUE(rig.source && rig.end);
    rig.end->Customize(FName("Type"), ZBWiiPart::CustomizeValue{type});
    scene.Wire(rig.source, rig.end);
    scene.FixInPlace();
    return rig;
}

TEST(LogicLevelEndTest, IsBuiltWithOneLogicInputAndTheBodyShowsItsType) {
    SinkScene scene;
    auto* end = static_cast<ZBWiiLogicLevelEnd*>(scene.Spawn("ZBWiiLogicLevelEnd", 10, 10));
    ASSERT_NE(end, nullptr);
    ASSERT_EQ(end->GetConnectSlotCount(), 1);
    EXPECT_EQ(std::string(end->GetConnectSlotSystem(0)), "Logic");
    EXPECT_EQ(end->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_GE(end->GetConnectSlotTagID(0), 0);
    EXPECT_EQ(end->GetLogicInCount(), 1);
    EXPECT_EQ(end->GetLogicOutCount(), 0);
    EXPECT_TRUE(end->IsLogicPart());
    EXPECT_NE(end->GetDescription(), nullptr);
    EXPECT_EQ(end->GetHighlight().Offset.z, 1.0f);
    const int32_t body = ZBWiiSignalSteps::FindModelPart(end, "Body");
    ASSERT_GE(body, 0);
    const struct {
        int32_t value;
        int32_t type;
    } cases[] = {{1, 1}, {0, 0}, {3, 1}, {4, 0}, {-1, 1}, {7, 1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        end->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.value});
        EXPECT_EQ(end->GetCustomizeValue(FName("Type")), c.type);
        EXPECT_EQ(end->GetModelInstance()->GetPart(0, body)->GetShader(), end->GetColorShader(c.type));
        EXPECT_NE(end->GetColorShader(c.type), nullptr);
    }
    EXPECT_NE(end->GetColorShader(0), end->GetColorShader(1));
    // Other keys are ignored and read 0.
    end->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    EXPECT_EQ(end->GetCustomizeValue(FName("Color")), 0);
    EXPECT_EQ(end->GetCustomizeValue(FName("Type")), 0);
    // A wire joins the input without adding a slot.
    ZBWiiTestSignalSource* source = scene.Source(2, 10);
    ASSERT_NE(scene.Wire(source, end), nullptr);
    EXPECT_EQ(end->GetConnectSlotCount(), 1);
}

TEST(LogicLevelEndTest, RaisesLevelEndOnceARunOnTheFirstRisingEdgeWithItsTypeAndTheSignalsPlayers) {
    const struct {
        const char* name;
        int32_t type;
        std::vector<SignalSeen> program;
        int runs;
        // Per run: the step the event comes in (-1: none).
        int step;
        int32_t result;
        uint32_t mask;
    } cases[] = {
        // The sink's tick sees what the system sent in the step before.
        {"type 0, high from step 3 with players 1 and 2", 0, Pulse(20, 3, 17, 0x3), 1, 4, 1, 0x3},
        {"type 1, the same signal", 1, Pulse(20, 3, 17, 0x3), 1, 4, 0, 0x3},
        {"high, low and high again in one run", 0,
         [] {
             std::vector<SignalSeen> p = Pulse(20, 2, 3, 0x4);
             for (int i = 10; i < 14; i++) p[size_t(i)] = SignalSeen{true, 0x8};
             return p;
         }(),
         1, 3, 1, 0x4},
        {"high from the first step", 0, Pulse(20, 0, 20, 0x1), 1, 1, 1, 0x1},
        {"a new run after Stop fires again", 1, Pulse(20, 5, 2, 0x2), 2, 6, 0, 0x2},
        {"never high", 0, Pulse(20, 0, 0, 0x1), 1, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SinkScene scene;
        EndRig rig = BuildEnd(scene, c.type);
        rig.source->SetProgram(c.program);
        for (int run = 0; run < c.runs; run++) {
            SCOPED_TRACE(run);
            scene.Run(20);
            EXPECT_FALSE(rig.end->HasFired()) << "Stop arms it again";
            const size_t expected = c.step < 0 ? 0u : size_t(run + 1);
            ASSERT_EQ(scene.Ends().size(), expected);
            if (!expected) continue;
            const LevelEndSeen& seen = scene.Ends().back();
            EXPECT_EQ(seen.step, c.step);
            EXPECT_EQ(seen.sender, rig.end);
            EXPECT_EQ(seen.result, c.result);
            EXPECT_EQ(seen.mask, c.mask);
        }
    }
}

TEST(LogicLevelEndTest, WithoutACurrentModeRaisesNothingLogsOnceAndStaysFired) {
    SinkScene scene;
    EndRig rig = BuildEnd(scene, 0);
    rig.source->SetProgram(Pulse(20, 1, 3, 0x1));
    scene.game->InstallCurrentMode(nullptr);
    LogCapture& log = scene.harness->log;
    const int before = log.CountUpTo(FTextDevice::FORMAT_ERROR, L"Level end");
    scene.Start();
    for (int i = 0; i < 10; i++) scene.Step();
    EXPECT_TRUE(rig.end->HasFired());
    scene.Stop();
    EXPECT_TRUE(scene.Ends().empty());
    EXPECT_EQ(log.CountUpTo(FTextDevice::FORMAT_ERROR, L"Level end") - before, 1);
    // With the mode back the next run tells it.
    scene.game->InstallCurrentMode(scene.endMode);
    scene.Run(10);
    EXPECT_EQ(scene.Ends().size(), 1u);
}

TEST(LogicLevelEndTest, RecordsComeBackInBothByteOrdersAndDamagedOnesChangeNothing) {
    SinkScene scene;
    auto* end = static_cast<ZBWiiLogicLevelEnd*>(scene.Spawn("ZBWiiLogicLevelEnd", 10, 12));
    ASSERT_NE(end, nullptr);
    for (bool bigEndian : {false, true}) {
        for (int32_t type : {0, 1}) {
            SCOPED_TRACE(std::to_string(type) + (bigEndian ? " big" : " little"));
            end->Customize(FName("Type"), ZBWiiPart::CustomizeValue{type});
            const std::vector<uint8_t> bytes = RecordBytes(end, bigEndian);
            // The base record (cell 10, 12, the flags' low half), the type, no extra connectors.
            ASSERT_EQ(bytes.size(), 7u);
            EXPECT_EQ(bytes[0], 10);
            EXPECT_EQ(bytes[1], 12);
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), (std::vector<uint8_t>{uint8_t(type), 0, 0}));
            auto* copy = static_cast<ZBWiiLogicLevelEnd*>(scene.Spawn("ZBWiiLogicLevelEnd", 2, 2));
            EXPECT_EQ(ReadRecordBytes(copy, bytes, bigEndian), 1);
            EXPECT_EQ(copy->GetType(), type);
            EXPECT_EQ(copy->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS, 0u);
            EXPECT_EQ(RecordBytes(copy, bigEndian), bytes);
            copy->Destroy(1);
        }
    }
    const struct {
        std::vector<uint8_t> tail;
        int answer;
        int32_t type;
    } damaged[] = {
        {{}, 0, 1},                  // cut before the type: kept
        {{0}, 0, 1},                 // cut in the count
        {{7, 0, 0}, 1, 1},           // any other type reports failure
        {{0, 0xFF, 0xFF}, 0, 1},     // more connectors than bytes
        {{0, 1, 0, 2}, 1, 0},        // one more input
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.tail.size());
        auto* part = static_cast<ZBWiiLogicLevelEnd*>(scene.Spawn("ZBWiiLogicLevelEnd", 2, 2));
        part->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
        std::vector<uint8_t> bytes = {4, 5, 0, 0};
        bytes.insert(bytes.end(), d.tail.begin(), d.tail.end());
        EXPECT_EQ(ReadRecordBytes(part, bytes, false), d.answer);
        EXPECT_EQ(part->GetType(), d.type);
        if (d.answer) {
            const std::vector<uint8_t> again = RecordBytes(part, false);
            EXPECT_EQ(again[4], uint8_t(d.type));
        }
        part->Destroy(1);
    }
}

}  // namespace zbwiilogiclevelendtest
