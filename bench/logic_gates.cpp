// The logic gates' cost in a run: 200 gates (40 each of the NOT, AND/OR,
// switch, if-player and order detector) in one chain of logic wires, ticked
// by the logic system, against the same wiring between gate doubles that
// copy their inputs to their outputs (each double with as many inputs as
// the gate it stands for). The gates' chain runs NOT, OR, switch, if-player
// (setting the players) and order detector, again and again, so every
// second group of five passes a signal on. Both chains settle in the first
// steps; from then on every step still asks each gate once and copies each
// signal, which is what the gates add to a running level. 1,000 steps of each in one run;
// rounds alternate between the two so a busy machine slows both alike, and
// the best round of each (in the thread's processor time) counts. Goal: at
// most 1.5 times the doubles (0.94 to 1.05 measured).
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

// A gate double: every output carries the OR of its inputs, their masks joined.
class BenchCopyGate : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(BenchCopyGate, ZBWiiPart)

public:
    void Build(int inputs) {
        ZBWiiLogicValue* value = new (this, FName::NONE, FName::NONE, 0) ZBWiiLogicValue();
        AddSystemValue(FName("LogicSystem"), value);
        SetLogicValue(value);
        value->Release();
        AddLogicOutShape(this, -1);
        for (int i = 0; i < inputs; i++) AddLogicInShape(this, -1);
    }
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override {
        if (!ConnectUsual(slot, partnerSlot, partner, state)) return 0;
        AddFreshConnectors(this, -1, -1, -1);
        return 1;
    }
    int Disconnect(int slot) override { return DisconnectUsual(slot); }
    bool IsLogicPart() const override { return true; }
    void TestLogic() override { BenchOrInputs(this); }
    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(BenchCopyGate, ZBWiiPart)

namespace {

constexpr int kEach = 40;
constexpr int kSteps = 1000;
constexpr int kRounds = 9;

// The five gate classes in chain order, the inputs each has, and the type
// and players that let a rising signal through.
struct Kind {
    const char* className;
    int inputs;
    int32_t type;
    int32_t players;
};
const Kind kKinds[] = {
    {"ZBWiiLogicNot", 1, 0, 0},    {"ZBWiiLogicAndOr", 2, 1, 0},   {"ZBWiiLogicSwitch", 1, 0, 0},
    {"ZBWiiLogicIfPlayer", 1, 1, 0xF}, {"ZBWiiLogicOrder", 5, 0, 0},
};

struct World {
    FLevel* level = nullptr;
    ZBWiiLogic* logic = nullptr;
    std::vector<ZBWiiPart*> gates;

    ZBWiiPart* Gate(const Kind& kind, bool real) {
        FEntity* entity = level->SpawnEntity(real ? FClass::StaticFindClass(kind.className)
                                                  : BenchCopyGate::StaticGetClass(),
                                             FName::NONE, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        if (!entity) std::abort();
        ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
        if (real) {
            // No loader here: the gate completes as its job's end would
            // make it (no model, so its connectors have no tags).
            part->EventJobDone(nullptr, nullptr);
            part->Customize(FName("Type"), ZBWiiPart::CustomizeValue{kind.type});
            if (kind.players) part->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{kind.players});
        } else {
            static_cast<BenchCopyGate*>(part)->Build(kind.inputs);
        }
        gates.push_back(part);
        return part;
    }
    static ZBWiiLogicBase* Logic(ZBWiiPart* part) { return dynamic_cast<ZBWiiLogicBase*>(part); }
    // A wire from a's first free output to b's first input.
    void Wire(ZBWiiPart* a, ZBWiiPart* b) {
        if (!BenchWire(level, a, Logic(a), b, Logic(b))) std::abort();
    }

    explicit World(bool real) {
        level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        level->EnableEditor(1);
        ZBWiiPart* previous = nullptr;
        for (int n = 0; n < kEach; n++) {
            for (const Kind& kind : kKinds) {
                ZBWiiPart* gate = Gate(kind, real);
                if (previous) Wire(previous, gate);
                previous = gate;
            }
        }
        // The doubles' head input high, so a signal runs down their chain
        // too (the gates' chain starts at a NOT whose unwired input is low).
        if (!real) Logic(gates.front())->GetLogicIn(0)->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
        logic = static_cast<ZBWiiLogic*>(
            FObject::StaticConstructObject(ZBWiiLogic::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
        logic->Start(level);
        for (ZBWiiPart* gate : gates) gate->Start();
    }
    ~World() {
        for (ZBWiiPart* gate : gates) gate->Stop();
        logic->Stop(level);
        logic->Release();
        BenchDropLevel(level);
    }
    // The gate's first input is high.
    bool InHigh(int gate) const {
        const ZBWiiLogicValue::Logic* in = Logic(gates[size_t(gate)])->GetLogicIn(0);
        return in && (in->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
    }
    // The gate's first output is high.
    bool High(int gate) const {
        const ZBWiiLogicValue::Logic* out = Logic(gates[size_t(gate)])->GetLogicOut(0);
        return out && (out->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
    }
};

}  // namespace

int main() {
    StartBenchEngine();
    _ZBRegisterGameClasses();
    BenchCopyGate::StaticGetClass();
    double gatesBest = 1e9, doublesBest = 1e9;
    int connections = 0;
    int result = 0;
    {
        World gates(true);
        World doubles(false);
        connections = gates.logic->GetConnectionCount();
        const int wanted = 5 * kEach - 1;
        if (connections != wanted || doubles.logic->GetConnectionCount() != wanted) {
            std::fprintf(stderr, "logic_gates: %d and %d connections, not %d\n", connections,
                         doubles.logic->GetConnectionCount(), wanted);
            result = 1;
        }
        BestOfRounds(
            result == 0 ? kRounds : 0,
            [&] {
                for (int i = 0; i < kSteps; i++) gates.logic->Tick(1.0f / 60.0f, 0);
            },
            [&] {
                for (int i = 0; i < kSteps; i++) doubles.logic->Tick(1.0f / 60.0f, 0);
            },
            &gatesBest, &doublesBest);
        // The doubles carried the signal to their chain's end (the last one
        // has no output wire, so nothing asks it); the gates' first five
        // passed it on, so the next NOT turned it off.
        if (result == 0 && (!gates.High(4) || gates.High(5) || !doubles.InHigh(5 * kEach - 1))) {
            std::fprintf(stderr, "logic_gates: the signal did not reach the end of both chains\n");
            result = 1;
        }
    }
    BenchCopyGate::StaticUnregisterClass();
    _ZBUnregisterGameClasses();
    FtExit();
    if (result) return result;
    std::printf("gates, one step (%d wires): %.3f us\n", connections, gatesBest / kSteps * 1e6);
    std::printf("copying doubles, one step:  %.3f us\n", doublesBest / kSteps * 1e6);
    std::printf("ratio: %.2f (goal: at most 1.5)\n", gatesBest / doublesBest);
    return 0;
}
