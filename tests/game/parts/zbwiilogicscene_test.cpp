// The gates in the part scene: the signal doubles joined as a player joins
// slots, the per-step trace with every logic connector's flags and mask, a
// chain of all five gates read from a level file run again after the
// level's restore and in a second process, and the chain's records through
// the levels tool's JSON form in both byte orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "game/parts/zbwiilogicandor.h"
#include "game/parts/zbwiilogicnot.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/signaldouble.h"
#include "tools/zblevelfile.h"

namespace zbwiilogicscenetest {

// A signal that comes and goes, with changing players.
const std::vector<SignalSeen> kWave = {{false, 0x0}, {true, 0x1}, {true, 0x6}, {false, 0x2}};

TEST(LogicSceneTest, DoublesJoinedAsAPlayerJoinsSlotsCarryTheProgramAndAGateWithoutAnOutputWireIsNeverAsked) {
    SignalScene scene;
    ZBWiiTestSignalSource* source = scene.Source(8, 20);
    ZBWiiTestSignalSource* idle = scene.Source(8, 28);
    ZBWiiTestSignalProbe* probe = scene.Probe(24, 20);
    ZBWiiLogicNot* gate = static_cast<ZBWiiLogicNot*>(scene.Spawn("ZBWiiLogicNot", 24, 28));
    ASSERT_TRUE(source && idle && probe && gate);
    ZBWiiLogicWire* toProbe = scene.Wire(source, probe);
    ZBWiiLogicWire* toGate = scene.Wire(source, gate);
    ASSERT_TRUE(toProbe && toGate);
    // Each end joined on both sides; the source grew a fresh output per wire.
    EXPECT_EQ(toProbe->GetConnectSlotPart(toProbe->GetOutputSlot()), source);
    EXPECT_EQ(toProbe->GetConnectSlotPart(toProbe->GetInputSlot()), probe);
    EXPECT_EQ(source->GetConnectSlotPart(0), toProbe);
    EXPECT_EQ(source->GetConnectSlotPart(1), toGate);
    EXPECT_EQ(source->GetLogicOutCount(), 3);
    EXPECT_EQ(probe->GetConnectSlotPart(0), toProbe);
    EXPECT_EQ(gate->GetConnectSlotPart(1), toGate);
    // No mark is left behind.
    for (ZBWiiPart* part : scene.Parts()) EXPECT_EQ(part->GetPartFlags() & 0x00F00000u, 0u) << part->GetName();
    source->SetProgram(kWave);
    idle->SetProgram(kWave);
    scene.FixInPlace();

    // Where the source's first output stands in a row: after the words of
    // the parts before it in the level's order during the run.
    size_t word = 0;
    scene.after = [&](PartTraceRow&) {
        if (word) return;
        for (ZBWiiPart* part : scene.Parts()) {
            word += 3;
            if (part == source) break;
            if (const ZBWiiLogicBase* logic = dynamic_cast<const ZBWiiLogicBase*>(part)) {
                word += 2 * size_t(logic->GetLogicOutCount() + logic->GetLogicInCount());
            }
        }
    };
    const PartTrace trace = scene.Run(8);
    // A running level ticks its parts before its level info steps the
    // systems: the probe's tick sees what the previous step sent.
    ASSERT_EQ(probe->History().size(), 8u);
    EXPECT_EQ(probe->History()[0], (SignalSeen{false, 0}));
    for (size_t i = 1; i < 8; i++) EXPECT_EQ(probe->History()[i], kWave[(i - 1) % 4]) << i;
    // Asked once per wired output and step; the idle source and the gate
    // without an output wire never: the gate's output stays low although
    // its input was low in half the steps.
    EXPECT_EQ(source->GetAsked(), 16);
    EXPECT_EQ(idle->GetAsked(), 0);
    EXPECT_EQ(gate->GetLogicOut(0)->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH, 0u);

    // The trace holds each logic connector's flags and mask after the
    // part's position: the source's first output follows its three words.
    ASSERT_EQ(trace.rows.size(), 8u);
    ASSERT_NE(word, 0u);
    for (size_t i = 0; i < 8; i++) {
        ASSERT_GT(trace.rows[i].size(), word + 1);
        EXPECT_EQ(trace.rows[i][word],
                  ZBWiiLogicValue::SIGNAL_ACTIVE | (kWave[i % 4].high ? ZBWiiLogicValue::SIGNAL_HIGH : 0u))
            << i;
        EXPECT_EQ(trace.rows[i][word + 1], kWave[i % 4].mask) << i;
    }
    EXPECT_EQ(trace.rows[0].size(), trace.rows[7].size());

}

// The chain as a level file holds it (the levels tool's JSON form, as the
// exporter writes it): a source, then the if-player (type 0, player 1), the
// AND, the NOT, the switch (type 0) and the order detector (type 0), a probe
// at the end; the source also feeds the AND's first input and the if-player
// the order detector's second plug. Parts 7 to 14 are the wires, read once
// already (their flags carry the highlight bit a read record gets).
const char* const kChain = R"({"order": "little", "version": 2, "reserved1": 0, "reserved2": 0, "theme": 5,
 "gravity": 0, "windRotation": 0, "windForce": 0, "levelSetting": 0, "levelFlags": 0, "parts": [
  {"class": "ZBWiiLogicTrigger", "cell": [4, 20], "flags": 0, "rest": "0200010107000800ffff"},
  {"class": "ZBWiiLogicIfPlayer", "cell": [12, 24], "flags": 0, "rest": "01000200010109000d00ffff"},
  {"class": "ZBWiiLogicAndOr", "cell": [20, 20], "flags": 0, "rest": "00020002010a00ffff"},
  {"class": "ZBWiiLogicNot", "cell": [28, 20], "flags": 0, "rest": "0100010b00ffff"},
  {"class": "ZBWiiLogicSwitch", "cell": [36, 20], "flags": 0, "rest": "000100010c00ffff"},
  {"class": "ZBWiiLogicOrder", "cell": [44, 20], "flags": 0, "rest": "00050002020202010e00ffff"},
  {"class": "ZBWiiLogicLevelEnd", "cell": [52, 20], "flags": 0, "rest": "0000"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 4, "rest": "0101"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 4, "rest": "0201"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 4, "rest": "0202"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 4, "rest": "0301"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 4, "rest": "0401"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 4, "rest": "0501"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 4, "rest": "0502"},
  {"class": "ZBWiiLogicWire", "cell": [0, 0], "flags": 4, "rest": "0600"}]})";

// Ten steps each: nobody, player 2, player 2 falling, player 1, players 1
// and 2, player 1 falling; then again.
std::vector<SignalSeen> ChainProgram() {
    const SignalSeen phases[] = {{false, 0x0}, {true, 0x2}, {false, 0x2}, {true, 0x1}, {true, 0x3}, {false, 0x1}};
    std::vector<SignalSeen> program;
    for (const SignalSeen& phase : phases) program.insert(program.end(), 10, phase);
    return program;
}

// The JSON form as the tool writes it.
std::string Normalised(const std::string& json) {
    ZBLevelFile file;
    std::string error;
    EXPECT_TRUE(file.FromJson(json, error)) << error;
    return file.ToJson();
}

TEST(LogicSceneTest, AChainOfTheFiveGatesFromALevelFileRunsAlikeAfterTheRestoreAndInASecondProcess) {
    SignalScene scene;
    ASSERT_TRUE(scene.LoadLevelJson(kChain));
    ASSERT_EQ(scene.Parts().size(), 15u);
    ZBWiiTestSignalSource* source = scene.FindSource();
    ZBWiiTestSignalProbe* probe = scene.FindProbe();
    ASSERT_TRUE(source && probe);
    source->SetProgram(ChainProgram());
    scene.FixInPlace();
    // The stored connection words joined every wire at both ends.
    for (ZBWiiPart* part : scene.Parts()) {
        if (part->GetClass() != ZBWiiLogicWire::StaticGetClass()) continue;
        EXPECT_EQ(static_cast<ZBWiiLogicWire*>(part)->GetAttachedEnds(), 2) << part->GetName();
    }
    const PartTrace first = scene.Run(300);
    if (PartScene::HandedToParent(first)) return;
    // The NOT is high from the first step and the switch latches on; the
    // detector sees its first plug rise then. Nothing more happens until
    // player 1 raises the source (step 30): the if-player passes, its rise
    // at the second plug completes the order the detector wants, and its
    // decision holds to the end of the run. The probe's tick sees each step
    // one tick later.
    ASSERT_EQ(probe->History().size(), 300u);
    for (size_t i = 0; i < 300; i++) {
        EXPECT_EQ(probe->History()[i], (i > 30 ? SignalSeen{true, 0x1} : SignalSeen{false, 0})) << i;
    }
    const PartTrace second = scene.Run(300);

    EXPECT_TRUE(first == second) << first.Difference(second);
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_TRUE(first == other) << first.Difference(other);
}

TEST(LogicSceneTest, TheChainsRecordsComeBackThroughTheJsonFormInBothByteOrders) {
    std::string big;
    {
        SignalScene scene;
        ASSERT_TRUE(scene.LoadLevelJson(kChain));
        // The AND/OR came back with exactly its four slots: an output, two
        // inputs and the output its wire made fresh.
        ZBWiiPart* andOr = scene.Find("ZBWiiLogicAndOr");
        ASSERT_NE(andOr, nullptr);
        ASSERT_EQ(andOr->GetConnectSlotCount(), 4);
        const uint32_t kinds[] = {ZBWiiPart::SLOT_PLUG, ZBWiiPart::SLOT_SOCKET, ZBWiiPart::SLOT_SOCKET,
                                  ZBWiiPart::SLOT_PLUG};
        for (int s = 0; s < 4; s++) EXPECT_EQ(andOr->GetConnectSlotType(s), kinds[s]) << s;
        EXPECT_EQ(scene.LevelJson(true), Normalised(kChain));
        big = scene.LevelJson(false);
        ASSERT_NE(big.find("\"order\": \"big\""), std::string::npos) << big;
    }
    SignalScene scene;
    ASSERT_TRUE(scene.LoadLevelJson(big));
    EXPECT_EQ(scene.LevelJson(false), big);
    EXPECT_EQ(scene.LevelJson(true), Normalised(kChain));
}

}  // namespace zbwiilogicscenetest
