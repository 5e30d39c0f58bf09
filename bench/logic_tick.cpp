// The logic system's step: 200 logic wires (ten chains of 15 and a gate
// fanning out to 50) ticked by ZBWiiLogic, against a plain loop over the
// same connections in the order the system evaluates them, precomputed
// once: the same TestLogic calls, signal copies and wire bits, without the
// walk. The walk is what the system adds to every step of a run. 10,000
// steps of each in one run; rounds alternate between the two so a busy
// machine slows both alike, and the best round of each (in the thread's
// processor time) counts. Goal: at most 2 times the plain loop.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/benchengine.h"
#include "bench/benchlogic.h"
#include "bench/threadtime.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiilogic.h"
#include "game/systems/zbwiilogicvalue.h"

// A gate whose output is the OR of its inputs, with their masks joined.
class BenchGate : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(BenchGate, ZBWiiPart)

public:
    void Build() {
        ZBWiiLogicValue* value = new (this, FName::NONE, FName::NONE, 0) ZBWiiLogicValue();
        AddSystemValue(FName("LogicSystem"), value);
        SetLogicValue(value);
        value->Release();
        AddLogicInShape(this, -1);
        AddLogicOutShape(this, -1);
    }
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override {
        if (!ConnectUsual(slot, partnerSlot, partner, state)) return 0;
        AddFreshConnectors(this, -1, -1, -1);
        return 1;
    }
    int Disconnect(int slot) override { return DisconnectUsual(slot); }
    void TestLogic() override { BenchOrInputs(this); }
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(BenchGate, ZBWiiPart)

namespace {

constexpr int kChains = 10;
constexpr int kChainWires = 15;
constexpr int kFanOut = 50;

struct World {
    FLevel* level = nullptr;
    ZBWiiLogic* logic = nullptr;
    std::vector<BenchGate*> gates;

    BenchGate* Gate() {
        char name[32];
        std::snprintf(name, sizeof name, "Gate%zu", gates.size());
        FEntity* entity = level->SpawnEntity(BenchGate::StaticGetClass(), FName(name), nullptr, FVector3(0, 0, 0),
                                             FQuaternion(0, 0, 0, 1), -1);
        BenchGate* gate = static_cast<BenchGate*>(entity);
        if (!gate) std::abort();
        gate->Build();
        gates.push_back(gate);
        return gate;
    }
    // A wire from the first free output of a to b's first input slot that is free.
    void Wire(BenchGate* a, BenchGate* b) {
        if (!BenchWire(level, a, a, b, b)) std::abort();
    }

    World() {
        BenchGate::StaticGetClass();
        level = new (nullptr, FName("Level"), FName("Bench"), 0) FLevel();
        level->EnableEditor(1);
        for (int c = 0; c < kChains; c++) {
            BenchGate* previous = Gate();
            for (int w = 0; w < kChainWires; w++) {
                BenchGate* next = Gate();
                Wire(previous, next);
                previous = next;
            }
        }
        BenchGate* hub = Gate();
        for (int w = 0; w < kFanOut; w++) Wire(hub, Gate());
        logic = static_cast<ZBWiiLogic*>(
            FObject::StaticConstructObject(ZBWiiLogic::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
        logic->Start(level);
        // Every chain's head and the hub high, so signals move.
        for (BenchGate* gate : gates) gate->GetLogicIn(0)->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
    }
    ~World() {
        logic->Stop(level);
        logic->Release();
        BenchDropLevel(level);
    }
};

// The order one step evaluates the connections in, found once by a
// recursion over the same graph (the depth here is small).
void Order(ZBWiiLogic::Connection* c, std::vector<ZBWiiLogic::Connection*>& seen,
           std::vector<ZBWiiLogic::Connection*>& order) {
    for (int i = 0; i < c->PrevConnections.GetCount(); i++) {
        ZBWiiLogic::Connection* p = c->PrevConnections[i];
        bool known = false;
        for (ZBWiiLogic::Connection* s : seen) known = known || s == p;
        if (known) continue;
        seen.push_back(p);
        Order(p, seen, order);
    }
    order.push_back(c);
}

constexpr int kSteps = 10000;
constexpr int kRounds = 9;

// One step as the plain loop makes it.
void PlainStep(const std::vector<ZBWiiLogic::Connection*>& order) {
    for (ZBWiiLogic::Connection* c : order) {
        c->SourcePart->TestLogic();
        c->Switch();
        const bool high = (c->SourceConnector->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) &&
                          (c->DestinationConnector->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
        c->WireShape->SetShapeFlags(high ? c->WireShape->GetShapeFlags() | ZBWiiLogicValue::SIGNAL_HIGH
                                         : c->WireShape->GetShapeFlags() & ~uint32_t(ZBWiiLogicValue::SIGNAL_HIGH));
    }
}

}  // namespace

int main() {
    StartBenchEngine();
    _ZBRegisterGameClasses();
    double systemBest = 1e9, plainBest = 1e9;
    int connections = 0;
    {
        World world;
        connections = world.logic->GetConnectionCount();
        std::vector<ZBWiiLogic::Connection*> seen, order;
        for (int i = 0; i < world.logic->GetEndConnectionCount(); i++) {
            const int end = world.logic->GetEndConnectionIndex(i);
            Order(const_cast<ZBWiiLogic::Connection*>(&world.logic->GetConnection(end)), seen, order);
        }
        if (connections != kChains * kChainWires + kFanOut || int(order.size()) != connections) {
            std::fprintf(stderr, "logic_tick: the graph has %d connections, %zu in order\n", connections,
                         order.size());
            return 1;
        }
        BestOfRounds(
            kRounds,
            [&] {
                for (int i = 0; i < kSteps; i++) world.logic->Tick(1.0f / 60.0f, 0);
            },
            [&] {
                for (int i = 0; i < kSteps; i++) PlainStep(order);
            },
            &systemBest, &plainBest);
    }
    BenchGate::StaticUnregisterClass();
    _ZBUnregisterGameClasses();
    FtExit();
    std::printf("logic step (%d wires):  %.3f us\n", connections, systemBest / kSteps * 1e6);
    std::printf("plain loop, same order: %.3f us\n", plainBest / kSteps * 1e6);
    std::printf("ratio: %.2f (goal: at most 2)\n", systemBest / plainBest);
    return 0;
}
