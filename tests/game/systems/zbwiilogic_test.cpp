// The logic system on levels built in code: which wires become connections,
// the order in which a step evaluates them (chains, fan-outs, loops and a
// wire from a part to itself), the signal and mask each connection copies,
// and what Stop clears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/systems/zbwiilogic.h"
#include "support/game/logicdouble.h"
#include "support/game/partdouble.h"

namespace zbwiilogictest {

using Calls = std::vector<std::string>;

class LogicSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        kit = new LogicKit(world);
        logic = static_cast<ZBWiiLogic*>(
            FObject::StaticConstructObject(ZBWiiLogic::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
    }
    void TearDown() override {
        logic->Stop(world->level);
        logic->Release();
        delete kit;
        delete world;
    }
    // A wire from a's first free logic output to b's input i.
    ZBWiiLogicWire* Join(ZBWiiTestGate* a, ZBWiiTestGate* b, int input = 0) {
        int out = -1;
        for (int i = 0; i < a->GetLogicOutCount() && out < 0; i++) {
            if (!a->GetConnectSlotPart(a->LogicOutSlot(i))) out = a->LogicOutSlot(i);
        }
        return kit->Wire(a, out, b, b->LogicInSlot(input));
    }
    // One step from a fresh run: the gates' TestLogic calls in order.
    Calls Step() {
        ZBWiiTestGate::Calls().clear();
        logic->Tick(1.0f / 60, 0);
        return ZBWiiTestGate::Calls();
    }
    static bool High(const ZBWiiLogicValue::Logic* connector) {
        return (connector->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) != 0;
    }
    static bool Active(const ZBWiiSystemValue::Shape* shape) {
        return (shape->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_ACTIVE) != 0;
    }
    PartWorld* world = nullptr;
    LogicKit* kit = nullptr;
    ZBWiiLogic* logic = nullptr;
};

TEST_F(LogicSystemTest, IsTheLogicSystemWithItsDebugAnswers) {
    EXPECT_EQ(logic->GetSystemName(), FName("LogicSystem"));
    EXPECT_EQ(logic->Init(world->game), 1);
    const FColorVec4 color = logic->GetColor();
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.g, 0.5f);
    EXPECT_EQ(color.b, 0.5f);
    EXPECT_EQ(color.a, 1.0f);
    logic->UpdateVisualizationData();
    EXPECT_EQ(logic->GetLineCount(), 0);
    EXPECT_EQ(logic->GetLinePtr(), nullptr);
    EXPECT_EQ(logic->GetTextCount(), 0);
    // A level without wires: a step evaluates nothing.
    kit->Gate("Alone", FVector2(1, 1));
    logic->Start(world->level);
    EXPECT_EQ(logic->GetConnectionCount(), 0);
    EXPECT_EQ(logic->GetEndConnectionCount(), 0);
    EXPECT_EQ(logic->GetLogicPartCount(), 1);
    EXPECT_EQ(Step(), Calls{});
    EXPECT_EQ(logic->GetSourceCount(), 0);
    EXPECT_EQ(logic->GetReceiverCount(), 0);
}

TEST_F(LogicSystemTest, OnlyLogicWiresWithBothEndsOnConnectorsBecomeConnections) {
    ZBWiiTestGate* a = kit->Gate("A", FVector2(1, 1), 1, true);
    ZBWiiTestGate* b = kit->Gate("B", FVector2(5, 1), 2, true);
    ZBWiiLogicWire* logicWire = Join(a, b);
    ZBWiiLogicWire* infoWire = kit->Wire(a, a->InfoOutSlot(0), b, b->InfoInSlot(0), "Info");
    ZBWiiLogicWire* loose = kit->NewWire("Loose");
    kit->AttachOutput(loose, a, a->LogicOutSlot(1));
    // A wire whose last slot of the input kind has no partner.
    ZBWiiLogicWire* odd = Join(a, b, 1);
    odd->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("LogicWire"), -1);
    ASSERT_EQ(infoWire->GetLogicWireType(), ZBWiiLogicWire::WIRE_INFO);

    logic->Start(world->level);
    ASSERT_EQ(logic->GetConnectionCount(), 1);
    const ZBWiiLogic::Connection& c = logic->GetConnection(0);
    EXPECT_EQ(c.SourcePart, a);
    EXPECT_EQ(c.DestinationPart, b);
    EXPECT_EQ(c.SourceConnector, a->GetLogicOut(0));
    EXPECT_EQ(c.DestinationConnector, b->GetLogicIn(0));
    EXPECT_EQ(c.WireShape, logicWire->GetWireShape());
    EXPECT_TRUE(Active(c.SourceConnector));
    EXPECT_TRUE(Active(c.DestinationConnector));
    EXPECT_TRUE(Active(c.WireShape));
    // Info wires carry nothing; unwired connectors stay inactive.
    EXPECT_FALSE(Active(infoWire->GetWireShape()));
    EXPECT_FALSE(Active(loose->GetWireShape()));
    EXPECT_FALSE(Active(a->GetInfoOut(0)));
    EXPECT_FALSE(Active(b->GetInfoIn(0)));
    EXPECT_FALSE(Active(a->GetLogicIn(0)));
    // Gates and wires carry logic values.
    EXPECT_EQ(logic->GetLogicPartCount(), 6);
    EXPECT_EQ(logic->GetEndConnectionCount(), 1);
    // Connections made during the run count from the next run.
    Join(b, a);
    EXPECT_EQ(logic->GetConnectionCount(), 1);
    const int refs = a->GetRefCount();
    logic->Stop(world->level);
    EXPECT_LT(a->GetRefCount(), refs);
    logic->Start(world->level);
    EXPECT_EQ(logic->GetConnectionCount(), 2);
}

TEST_F(LogicSystemTest, EachStepEvaluatesFeedersFirstAndEveryConnectionOnce) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> wires;  // gate indices, from and to
        Calls calls;                             // TestLogic order of one step
    };
    const Case cases[] = {
        {"a chain", {{0, 1}, {1, 2}}, {"G0", "G1"}},
        {"a chain wired backwards", {{1, 2}, {0, 1}}, {"G0", "G1"}},
        {"a fan-out computes once per wire", {{0, 1}, {0, 2}, {0, 3}}, {"G0", "G0", "G0"}},
        {"a diamond", {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {"G0", "G1", "G0", "G2"}},
        // B to A first (B from last step's inputs), then A to B, then B to C.
        {"a loop feeding out", {{0, 1}, {1, 0}, {1, 2}}, {"G1", "G0", "G1"}},
        {"a closed loop is never evaluated", {{0, 1}, {1, 0}}, {}},
        {"a wire from a part to itself", {{0, 0}}, {"G0"}},
        {"a self-wire feeding on", {{0, 0}, {0, 1}}, {"G0", "G0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ZBWiiTestGate*> gates;
        for (int i = 0; i < 4; i++) {
            const std::string name = "G" + std::to_string(i);
            gates.push_back(kit->Gate(name.c_str(), FVector2(float(1 + 3 * i), 1.0f), 2));
        }
        std::vector<int> inputsUsed(4, 0);
        for (const auto& w : c.wires) Join(gates[w.first], gates[w.second], inputsUsed[w.second]++);
        logic->Start(world->level);
        EXPECT_EQ(logic->GetConnectionCount(), int(c.wires.size()));
        EXPECT_EQ(Step(), c.calls);
        // The same order every step.
        EXPECT_EQ(Step(), c.calls);
        logic->Stop(world->level);
        world->level->Empty();
    }
}

TEST_F(LogicSystemTest, ASignalAndItsMaskTravelAlongAChainInOneStep) {
    ZBWiiTestGate* a = kit->Gate("A", FVector2(1, 1));
    ZBWiiTestGate* b = kit->Gate("B", FVector2(4, 1));
    ZBWiiTestGate* c = kit->Gate("C", FVector2(7, 1));
    b->script().rule = ZBWiiTestGate::RULE_NOT;
    ZBWiiLogicWire* ab = Join(a, b);
    ZBWiiLogicWire* bc = Join(b, c);
    logic->Start(world->level);
    a->SetOutputs(true, 0x3);
    Step();
    EXPECT_TRUE(High(b->GetLogicIn(0)));
    EXPECT_EQ(b->GetLogicIn(0)->GetPlayerMask(), 0x3u);
    EXPECT_FALSE(High(c->GetLogicIn(0)));
    EXPECT_EQ(c->GetLogicIn(0)->GetPlayerMask(), 0x3u);
    // The wire is high only while both its ends are.
    EXPECT_NE(ab->GetWireShape()->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH, 0u);
    EXPECT_EQ(bc->GetWireShape()->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH, 0u);
    ab->Tick(1.0f / 60, nullptr, 0);
    EXPECT_EQ(ab->GetDisplayState(), ZBWiiLogicWire::DISPLAY_ON);

    // A low signal still copies its mask.
    a->SetOutputs(false, 0);
    Step();
    EXPECT_FALSE(High(b->GetLogicIn(0)));
    EXPECT_EQ(b->GetLogicIn(0)->GetPlayerMask(), 0u);
    EXPECT_TRUE(High(c->GetLogicIn(0)));
    EXPECT_NE(bc->GetWireShape()->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH, 0u);

    // An inactive end neither sends nor receives.
    b->GetLogicIn(0)->ClearShapeFlags(ZBWiiLogicValue::SIGNAL_ACTIVE);
    a->SetOutputs(true, 0x4);
    Step();
    EXPECT_FALSE(High(b->GetLogicIn(0)));
    EXPECT_EQ(b->GetLogicIn(0)->GetPlayerMask(), 0u);
}

TEST_F(LogicSystemTest, StopClearsTheBitsAndTheMasksAndLetsTheGraphGo) {
    ZBWiiTestGate* a = kit->Gate("A", FVector2(1, 1));
    ZBWiiTestGate* b = kit->Gate("B", FVector2(4, 1));
    ZBWiiLogicWire* wire = Join(a, b);
    const int refsA = a->GetRefCount();
    const int refsShape = b->GetLogicIn(0)->GetRefCount();
    logic->Start(world->level);
    EXPECT_GT(a->GetRefCount(), refsA);
    a->SetOutputs(true, 0x5);
    // A connector nobody wired, switched on by its part.
    b->GetLogicOut(0)->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
    Step();
    ASSERT_TRUE(High(b->GetLogicIn(0)));
    logic->Stop(world->level);
    for (const ZBWiiLogicValue::Logic* shape : {a->GetLogicOut(0), b->GetLogicIn(0), b->GetLogicOut(0)}) {
        EXPECT_EQ(shape->GetShapeFlags() & 0x3u, 0u);
    }
    EXPECT_EQ(wire->GetWireShape()->GetShapeFlags() & 0x3u, 0u);
    // A second run starts from no players at all.
    for (const ZBWiiLogicValue::Logic* shape : {a->GetLogicOut(0), b->GetLogicIn(0)}) {
        EXPECT_EQ(shape->GetPlayerMask(), 0u);
    }
    EXPECT_EQ(a->GetRefCount(), refsA);
    EXPECT_EQ(b->GetLogicIn(0)->GetRefCount(), refsShape);
    EXPECT_EQ(logic->GetConnectionCount(), 0);
    EXPECT_EQ(logic->GetEndConnectionCount(), 0);
    EXPECT_EQ(logic->GetLogicPartCount(), 0);
    EXPECT_EQ(logic->GetLevel(), nullptr);
    wire->Stop();
    EXPECT_EQ(wire->GetDisplayState(), ZBWiiLogicWire::DISPLAY_OFF);
}

TEST_F(LogicSystemTest, ALongChainStepsOnItsOwnStackWithoutAllocating) {
    // Deeper than a recursion on the thread stack would go with sanitizers.
    const int kLength = 3000;
    std::vector<ZBWiiTestGate*> gates;
    for (int i = 0; i <= kLength; i++) {
        gates.push_back(kit->Gate(("C" + std::to_string(i)).c_str(), FVector2(float(i % 40), float(i / 40))));
        gates.back()->script().rule = ZBWiiTestGate::RULE_OR;
    }
    for (int i = 0; i < kLength; i++) Join(gates[i], gates[i + 1]);
    logic->Start(world->level);
    ASSERT_EQ(logic->GetEndConnectionCount(), 1);
    gates[0]->script().rule = ZBWiiTestGate::RULE_KEEP;
    gates[0]->SetOutputs(true, 0x1);
    Step();
    const long before = world->harness->memory.allocations.load();
    ZBWiiTestGate::Calls().reserve(2 * kLength);
    ZBWiiTestGate::Calls().clear();
    logic->Tick(1.0f / 60, 0);
    logic->Tick(1.0f / 60, 0);
    EXPECT_EQ(world->harness->memory.allocations.load(), before);
    EXPECT_EQ(int(ZBWiiTestGate::Calls().size()), 2 * kLength);
    EXPECT_EQ(ZBWiiTestGate::Calls().front(), "C0");
    EXPECT_TRUE(High(gates[kLength]->GetLogicIn(0)));
}

}  // namespace zbwiilogictest
