// The logic gates (NOT, AND/OR, switch, if-player, order detector): each
// made complete with its connectors in order, outputs growing as wires
// join, the wires going with a destroyed gate; their truth tables through
// the real logic system over several steps, from source doubles to probes;
// the type shaders and lamps; and their level records in both byte orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/shader.h"
#include "game/parts/zbwiilogicandor.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiilogicifplayer.h"
#include "game/parts/zbwiilogicnot.h"
#include "game/parts/zbwiilogicorder.h"
#include "game/parts/zbwiilogicswitch.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilogic.h"
#include "support/game/logicdouble.h"
#include "support/game/partdouble.h"
#include "support/game/signaldouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiilogicgatestest {

// Spawns gates by class name, wires source doubles to their inputs and probes to their outputs,
// and lets the real logic system carry the signals between them. A truth-table test sets its
// sources, steps once and reads the probes, after Run has started the logic system on the finished
// wiring. Gates that remember something, the switch and the order detector, are also started and
// stopped themselves inside each run. Tests that work through a table in one world take the wires
// off and then destroy the parts or empty the level before the next row. Customize and the archive
// are the two ways a type gets into a gate, and they treat unusual values differently.
class GateTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        // The logic kit is built on the world and the signal kit on both, which fixes the order of
        // construction; TearDown deletes them in reverse.
        kit = new LogicKit(world);
        signals = new SignalKit(world, kit);
        logic = static_cast<ZBWiiLogic*>(
            FObject::StaticConstructObject(ZBWiiLogic::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 1));
    }
    void TearDown() override {
        // The logic system is stopped while the level and its parts still exist, and released
        // before the world goes. This also runs after tests that never called Run or that have
        // already stopped it, so Stop has to accept both.
        logic->Stop(world->level);
        logic->Release();
        delete signals;
        delete kit;
        delete world;
    }
    template <typename T>
    T* Make(const char* name, float x = 4, float y = 4) {
        // The part is created from the class's registered name, just as the table-driven tests do
        // with a string. The cast back to T is unchecked and relies on that name producing a T.
        return static_cast<T*>(
            signals->Spawn(static_cast<const char*>(T::StaticGetClass()->GetName()), name, FVector2(x, y)));
    }
    // A gate is reached as a part and as a logic base through two different types, so a dynamic
    // cast is needed to get from one to the other. It gives null for a part that has no logic
    // base.
    static ZBWiiLogicBase* Logic(ZBWiiPart* part) { return dynamic_cast<ZBWiiLogicBase*>(part); }
    // "Logic:1:tag" for each slot: name, kind, model tag index.
    static std::vector<std::string> Slots(const ZBWiiPart* part) {
        // Whether a slot is taken is left out on purpose of the text, so a wired gate and an
        // unwired copy with the same connectors compare equal.
        std::vector<std::string> slots;
        for (int i = 0; i < part->GetConnectSlotCount(); i++) {
            slots.push_back(std::string(static_cast<const char*>(part->GetConnectSlotSystem(i))) + ":" +
                            std::to_string(part->GetConnectSlotType(i)) + ":" +
                            std::to_string(part->GetConnectSlotTagID(i)));
        }
        return slots;
    }
    void Run() { logic->Start(world->level); }
    void Step() { logic->Tick(1.0f / 60, 0); }
    static FShader* PartShader(ZBWiiPart* part, const char* modelPart) {
        const int index = ZBWiiSignalSteps::FindModelPart(part, modelPart);
        // A part without a model instance gives null here, as does a name for which no model part
        // is found. NameOf turns that null into "none", so a string comparison fails with a
        // readable name.
        FModelInstance::Part* found = part->GetModelInstance() ? part->GetModelInstance()->GetPart(0, index) : nullptr;
        return found ? found->GetShader() : nullptr;
    }
    static const char* NameOf(const FObject* object) {
        return object ? static_cast<const char*>(object->GetName()) : "none";
    }
    static bool Drawn(ZBWiiPart* part, const char* modelPart) {
        const int index = ZBWiiSignalSteps::FindModelPart(part, modelPart);
        FModelInstance::Part* found = part->GetModelInstance() ? part->GetModelInstance()->GetPart(0, index) : nullptr;
        // A model part that cannot be found counts as not drawn.
        return found && (found->GetPartFlags() & ZBWiiSignalSteps::MODEL_PART_DRAWN);
    }

    PartWorld* world = nullptr;
    LogicKit* kit = nullptr;
    SignalKit* signals = nullptr;
    ZBWiiLogic* logic = nullptr;
};

// ---- life cycle ---------------------------------------------------------------------------

TEST_F(GateTest, EachGateIsCompleteOnSpawnWithItsStandardConnectorsInOrder) {
    struct Case {
        const char* className;
        std::vector<std::string> slots;  // tags: the storage's order, output first
        FVector3 highlightScale;
    };
    // In each row slot 0 is the output and input n sits at slot n + 1, which is the other way
    // round from the test double, whose slot 0 is an input. The order detector's last input is
    // thus slot 5.
    const Case cases[] = {
        {"ZBWiiLogicNot", {"Logic:1:0", "Logic:2:1"}, FVector3(1, 1, 1)},
        {"ZBWiiLogicAndOr", {"Logic:1:0", "Logic:2:1", "Logic:2:2"}, FVector3(1, 1, 1)},
        {"ZBWiiLogicSwitch", {"Logic:1:0", "Logic:2:1"}, FVector3(1, 1, 1)},
        {"ZBWiiLogicIfPlayer", {"Logic:1:0", "Logic:2:1"}, FVector3(1, 1, 1)},
        {"ZBWiiLogicOrder",
         {"Logic:1:0", "Logic:2:1", "Logic:2:2", "Logic:2:3", "Logic:2:4", "Logic:2:5"},
         FVector3(0.9f, 1.7f, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ZBWiiPart* part = signals->Spawn(c.className, "Gate", FVector2(2, 2));
        ASSERT_NE(part, nullptr);
        EXPECT_NE(part->GetModelInstance(), nullptr);
        EXPECT_EQ(Slots(part), c.slots);
        ZBWiiLogicBase* logicBase = Logic(part);
        ASSERT_NE(logicBase, nullptr);
        EXPECT_EQ(part->GetSystemValue(FName("LogicSystem")), logicBase->GetLogicValue());
        EXPECT_TRUE(part->IsLogicPart());
        // Neither drawn nor ticked until a mode takes it in; no highlighter while running.
        EXPECT_EQ(part->GetEntityFlags() & (FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE), 0u);
        EXPECT_EQ(part->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS, 0u);
        EXPECT_EQ(part->GetHighlight().Offset.z, 1.0f);
        EXPECT_EQ(part->GetHighlight().Scale.x, c.highlightScale.x);
        EXPECT_EQ(part->GetHighlight().Scale.y, c.highlightScale.y);
        // Fixed parts: never loose, never turned.
        const FQuaternion before = part->GetRotation();
        part->RotateTo(1.0f);
        EXPECT_EQ(part->GetRotation().z, before.z);
        // The job completes once: a second completion adds nothing.
        part->EventJobDone(nullptr, nullptr);
        EXPECT_EQ(Slots(part), c.slots);
        // The connections are released before the part is destroyed, and the next class is then
        // spawned at the same place.
        world->FreeConnections();
        part->Destroy(1);
    }
}

TEST_F(GateTest, AWireOnTheLastFreeOutputAddsOneAndAFreedOutputIsTakenAgain) {
    ZBWiiLogicNot* gate = Make<ZBWiiLogicNot>("Not");
    ZBWiiTestGate* a = signals->Probe("A", FVector2(8, 1));
    ZBWiiTestGate* b = signals->Probe("B", FVector2(8, 3));
    ZBWiiLogicWire* first = signals->Wire(gate, a);
    // The gate starts with its output at slot 0 and its input at slot 1, so the added output lands
    // at slot 2 and shares model tag 0 with the first.
    EXPECT_EQ(Slots(gate), (std::vector<std::string>{"Logic:1:0", "Logic:2:1", "Logic:1:0"}));
    EXPECT_EQ(gate->GetLogicOutCount(), 2);
    // Letting the wire go adds nothing; the next wire takes the freed slot.
    kit->Detach(first, 0);
    EXPECT_EQ(gate->GetConnectSlotCount(), 3);
    // Slots 0 and 2 are both free now, and the lowest index is reported. That is why the next wire
    // goes to slot 0 and leaves slot 2 as the spare.
    EXPECT_EQ(SignalKit::FreeLogicOut(gate), 0);
    signals->Wire(gate, b);
    EXPECT_NE(gate->GetConnectSlotPart(0), nullptr);
    EXPECT_EQ(gate->GetConnectSlotCount(), 3);
    EXPECT_EQ(SignalKit::FreeLogicOut(gate), 2);
}

TEST_F(GateTest, DestroyingAGateDestroysItsWiresAndFreesEverySlot) {
    ZBWiiLogicAndOr* gate = Make<ZBWiiLogicAndOr>("AndOr");
    ZBWiiTestGate* source = signals->Source("Source", FVector2(1, 1));
    ZBWiiTestGate* probe = signals->Probe("Probe", FVector2(8, 1));
    ZBWiiTestGate* other = signals->Probe("Other", FVector2(8, 3));
    // The list is evaluated from left to right. The third wire needs the output that the second
    // one causes to appear: the gate has slots 0 to 2, the wire to the probe takes 0 and adds 3,
    // and the wire to the other probe takes 3 and adds 4.
    std::vector<ZBWiiLogicWire*> wires = {signals->Wire(source, gate, 0), signals->Wire(gate, probe),
                                          signals->Wire(gate, other)};
    // The extra references keep the wires and the gate readable after Destroy; without them the
    // flag and slot checks could touch freed objects. Each one is given back as soon as its object
    // has been checked.
    for (ZBWiiLogicWire* wire : wires) wire->AddRef();
    gate->AddRef();
    gate->Destroy(0);
    for (ZBWiiLogicWire* wire : wires) {
        EXPECT_NE(wire->GetEntityFlags() & FEntity::FLAG_DESTROYED, 0u);
        wire->Release();
    }
    for (int i = 0; i < gate->GetConnectSlotCount(); i++) {
        EXPECT_EQ(gate->GetConnectSlotPart(i), nullptr) << i;
        EXPECT_EQ(gate->GetConnectSlotState(i), uint32_t(ZBWiiPart::SLOT_FREE)) << i;
    }
    gate->Release();
}

TEST_F(GateTest, OutputsGrowOneWireAtATimeUntilTheGroupOrTheSlotTableIsFull) {
    // A gate's slots all fit the record's one-byte slot index: 255 outputs
    // at most, fewer where the inputs leave less room in 256 slots.
    struct Case {
        const char* className;
        int inputs;
        int outputs;
    };
    const Case cases[] = {
        {"ZBWiiLogicNot", 1, 255},   {"ZBWiiLogicAndOr", 2, 254},    {"ZBWiiLogicSwitch", 1, 255},
        {"ZBWiiLogicIfPlayer", 1, 255}, {"ZBWiiLogicOrder", 5, 251},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ZBWiiPart* gate = signals->Spawn(c.className, "Gate", FVector2(4, 4));
        ASSERT_NE(gate, nullptr);
        ZBWiiTestPart* ends = world->Spawn("Ends", FVector2(8, 4), nullptr);
        // 256 sockets are more than any gate's outputs, so the far side never runs out first and
        // the gate alone decides when the loop ends.
        for (int i = 0; i < 256; i++) ends->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Logic"), -1);
        int wired = 0;
        // A negative index means that no output is free, which happens only once the gate has
        // stopped growing. The count of wires doubles as the socket index on the far part, giving
        // each wire its own socket. The cap of 300 ends the loop if growth has no limit.
        for (int out = SignalKit::FreeLogicOut(gate); out >= 0 && wired < 300; out = SignalKit::FreeLogicOut(gate)) {
            ASSERT_EQ(gate->Connect(out, wired, ends, ZBWiiPart::SLOT_CONNECTED), 1) << wired;
            wired++;
            // Never more than one free output.
            int free = 0;
            for (int i = 0; i < gate->GetConnectSlotCount(); i++) {
                // Each free plug adds one. The count is one while the gate can still grow and zero
                // after the last wire, so the check is for at most one.
                free += gate->GetConnectSlotType(i) == ZBWiiPart::SLOT_PLUG && !gate->GetConnectSlotPart(i);
            }
            ASSERT_LE(free, 1) << wired;
        }
        // Where the inputs set the limit, it is the slot table less the inputs: 256 - 5 leaves the
        // order detector 251 outputs.
        EXPECT_EQ(wired, c.outputs);
        EXPECT_EQ(Logic(gate)->GetLogicOutCount(), c.outputs);
        EXPECT_EQ(Logic(gate)->GetLogicInCount(), c.inputs);
        EXPECT_LE(gate->GetConnectSlotCount(), ZBWiiLogicBase::MAX_SLOTS);
        // Letting one go frees it for the next wire; nothing grows.
        EXPECT_EQ(gate->Disconnect(0), 1);
        EXPECT_EQ(SignalKit::FreeLogicOut(gate), 0);
        // This joins the same pair that the first turn of the loop joined. Success shows that the
        // disconnect left the slot usable, and the unchanged output count that a full gate grows
        // no more.
        EXPECT_EQ(gate->Connect(0, 0, ends, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(Logic(gate)->GetLogicOutCount(), c.outputs);
        world->FreeConnections();
        gate->Destroy(1);
        ends->Destroy(1);
    }
}

// ---- truth tables ---------------------------------------------------------------------------

struct Input {
    bool high;
    // One bit per player, the first player at bit 0, so 0x5 stands for players 1 and 3.
    uint32_t mask;
};

TEST_F(GateTest, NotAndAndOrGivePerStepOutputsWithTheInputsMasks) {
    struct Case {
        const char* what;
        const char* className;
        int32_t type;
        std::vector<Input> inputs;  // one per input, a wire each unless wired is false
        bool wired;
        SignalSeen out;
    };
    // A high output carries the masks of the inputs combined, as in 0x1 and 0x4 giving 0x5 even
    // though the second input is low. A low output carries no mask at all. An input without a wire
    // reads as low, which makes an unwired NOT high.
    const Case cases[] = {
        {"not, high", "ZBWiiLogicNot", 0, {{true, 0x3}}, true, {false, 0}},
        {"not, low keeping its mask", "ZBWiiLogicNot", 0, {{false, 0x4}}, true, {true, 0x4}},
        {"not, no wire in", "ZBWiiLogicNot", 0, {{false, 0}}, false, {true, 0}},
        {"and, both high", "ZBWiiLogicAndOr", 0, {{true, 0x1}, {true, 0x2}}, true, {true, 0x3}},
        {"and, one low", "ZBWiiLogicAndOr", 0, {{true, 0x1}, {false, 0x2}}, true, {false, 0}},
        {"or, one high, the low one's mask joins", "ZBWiiLogicAndOr", 1, {{true, 0x1}, {false, 0x4}}, true,
         {true, 0x5}},
        {"or, both low", "ZBWiiLogicAndOr", 1, {{false, 0x1}, {false, 0x2}}, true, {false, 0}},
        {"or, no wires in", "ZBWiiLogicAndOr", 1, {{false, 0}, {false, 0}}, false, {false, 0}},
        {"customised 3 is or", "ZBWiiLogicAndOr", 3, {{false, 0}, {true, 0x8}}, true, {true, 0x8}},
        {"customised -1 is or", "ZBWiiLogicAndOr", -1, {{false, 0}, {true, 0x8}}, true, {true, 0x8}},
        {"customised 2 is and", "ZBWiiLogicAndOr", 2, {{false, 0}, {true, 0x8}}, true, {false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiPart* gate = signals->Spawn(c.className, "Gate", FVector2(4, 4));
        // The and/or gate reduces a customised type to 0 or 1: the even value 2 acts as 0, the odd
        // values 3 and -1 as 1.
        gate->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.type});
        ZBWiiTestGate* probe = signals->Probe("Probe", FVector2(8, 4));
        ZBWiiTestGate* second = signals->Probe("Second", FVector2(8, 6));
        signals->Wire(gate, probe);
        signals->Wire(gate, second);
        std::vector<ZBWiiTestGate*> sources;
        for (size_t i = 0; i < c.inputs.size(); i++) {
            sources.push_back(signals->Source("Source", FVector2(1, float(i))));
            if (c.wired) signals->Wire(sources.back(), gate, int(i));
        }
        Run();
        // The same inputs are applied three times because these gates have no memory; the result
        // of one step must not leak into the next.
        for (int step = 0; step < 3; step++) {
            for (size_t i = 0; i < c.inputs.size(); i++) SignalKit::Set(sources[i], c.inputs[i].high, c.inputs[i].mask);
            Step();
            EXPECT_EQ(SignalKit::Seen(probe), c.out) << step;
            // Every output carries the same signal.
            EXPECT_EQ(SignalKit::Seen(second), c.out) << step;
        }
        // The logic system stops first, then the wires come off, then the parts go. The next row
        // finds an empty level and can spawn at the same positions.
        logic->Stop(world->level);
        world->FreeConnections();
        world->level->Empty();
    }
}

TEST_F(GateTest, TheSwitchLatchesByTypeAndEveryRunStartsAgain) {
    struct Case {
        const char* what;
        int32_t type;
        std::vector<Input> steps;
        // Both runs: the second starts from the type's state with no
        // players, as the first did.
        std::vector<SignalSeen> out;
    };
    // Type 0 starts low and a high input turns it on; type 1 starts high and a high input turns it
    // off. The mask is taken only while the input is high: after 0x1 and 0x3, a low input with 0x4
    // leaves 0x3 in place. A switch that has turned off still carries the mask that did it, here
    // 0x4.
    const Case cases[] = {
        {"type 0 latches on", 0, {{false, 0}, {true, 0x2}, {false, 0}, {false, 0}},
         {{false, 0}, {true, 0x2}, {true, 0x2}, {true, 0x2}}},
        {"type 0 follows the mask while high", 0, {{true, 0x1}, {true, 0x3}, {false, 0x4}},
         {{true, 0x1}, {true, 0x3}, {true, 0x3}}},
        {"type 1 stays on", 1, {{false, 0}, {false, 0}}, {{true, 0}, {true, 0}}},
        {"type 1 latches off", 1, {{false, 0}, {true, 0x4}, {false, 0}}, {{true, 0}, {false, 0x4}, {false, 0x4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiLogicSwitch* gate = Make<ZBWiiLogicSwitch>("Switch");
        gate->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.type});
        ZBWiiTestGate* source = signals->Source("Source", FVector2(1, 1));
        ZBWiiTestGate* probe = signals->Probe("Probe", FVector2(8, 1));
        signals->Wire(source, gate);
        signals->Wire(gate, probe);
        for (int run = 0; run < 2; run++) {
            Run();
            // The switch takes its starting state from its own Start, separately from the logic
            // system's. The second run would otherwise begin with whatever the first had latched.
            gate->Start();
            for (size_t s = 0; s < c.steps.size(); s++) {
                SignalKit::Set(source, c.steps[s].high, c.steps[s].mask);
                // One step carries the signal from the source through the gate to the probe, so
                // row s of the outputs belongs to row s of the inputs with no delay.
                Step();
                EXPECT_EQ(SignalKit::Seen(probe), c.out[s]) << "run " << run << ", step " << s;
            }
            gate->Stop();
            logic->Stop(world->level);
            // Stopping clears the output shape, even where the type's starting state is high.
            EXPECT_EQ(gate->GetLogicOut(0)->GetShapeFlags(), 0u);
        }
        world->FreeConnections();
        world->level->Empty();
    }
}

TEST_F(GateTest, TheIfPlayerFiltersOrRetagsAndItsLampsShowTheChosenPlayers) {
    struct Case {
        const char* what;
        int32_t type;
        uint32_t chosen;
        Input in;
        SignalSeen out;
    };
    // Type 0 compares the masks but passes the input's own on unchanged: 0x6 shares 0x4 with the
    // chosen 0x5, so 0x6 comes out whole, while 0x2 shares nothing and gives low. Type 1 ignores
    // who sent the signal and puts the chosen mask in its place, even an empty one, which leaves
    // the output high with no players.
    const Case cases[] = {
        {"if, a chosen player", 0, 0x5, {true, 0x4}, {true, 0x4}},
        {"if, another player travels along", 0, 0x5, {true, 0x6}, {true, 0x6}},
        {"if, no chosen player", 0, 0x5, {true, 0x2}, {false, 0}},
        {"if, low with a chosen player", 0, 0x5, {false, 0x4}, {false, 0}},
        {"set, high", 1, 0x8, {true, 0x1}, {true, 0x8}},
        {"set, low", 1, 0x8, {false, 0x1}, {false, 0}},
        {"set, nobody chosen", 1, 0x0, {true, 0x1}, {true, 0}},
        {"set, a mask beyond the four players goes whole", 1, 0x135, {true, 0x1}, {true, 0x135}},
        {"type 2 passes nothing", 2, 0xF, {true, 0x1}, {false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiLogicIfPlayer* gate = Make<ZBWiiLogicIfPlayer>("IfPlayer");
        gate->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.type});
        gate->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{int32_t(c.chosen)});
        // This gate keeps the type as given, so 2 reads back as 2, unlike the and/or gate, which
        // reduces it to 0.
        EXPECT_EQ(gate->GetCustomizeValue(FName("Type")), c.type);
        EXPECT_EQ(uint32_t(gate->GetCustomizeValue(FName("InteractiveID"))), c.chosen);
        for (int n = 0; n < 4; n++) {
            const std::string lamp = "Player" + std::to_string(n + 1);
            // There are four lamps, one for each of the lowest four bits. For 0x135 those bits are
            // 0101, so lamps 1 and 3 are drawn and the higher bits show nowhere, although the
            // output still carries them.
            EXPECT_EQ(Drawn(gate, lamp.c_str()), ((c.chosen >> n) & 1u) != 0) << lamp;
        }
        // Only the two types choose a shader.
        if (c.type == 0 || c.type == 1) {
            EXPECT_STREQ(NameOf(PartShader(gate, "Body")),
                         c.type ? "LogicSetPlayerBodyShader" : "LogicIfPlayerBodyShader");
        }
        ZBWiiTestGate* source = signals->Source("Source", FVector2(1, 1));
        ZBWiiTestGate* probe = signals->Probe("Probe", FVector2(8, 1));
        signals->Wire(source, gate);
        signals->Wire(gate, probe);
        Run();
        for (int step = 0; step < 2; step++) {
            SignalKit::Set(source, c.in.high, c.in.mask);
            Step();
            EXPECT_EQ(SignalKit::Seen(probe), c.out) << step;
        }
        logic->Stop(world->level);
        world->FreeConnections();
        world->level->Empty();
    }
}

TEST_F(GateTest, TheOrderDetectorDecidesOncePerRunOnItsWiredPlugs) {
    struct Case {
        const char* what;
        int32_t type;
        std::vector<int> wired;                  // plugs 1 to 5
        std::vector<std::vector<int>> rises;     // per step, the plugs high (with mask 1 << (plug - 1))
        std::vector<SignalSeen> out;
    };
    const std::vector<std::vector<int>> inOrder = {{1}, {1, 2}, {1, 2, 3}, {}, {}};
    const std::vector<std::vector<int>> twoFirst = {{2}, {1, 2}, {1, 2, 3}, {}};
    // The result falls when a plug rises before an earlier wired one, or when the last wired plug
    // has risen in order. Type 0 is high for the right order, type 1 for a wrong one. With plug 2
    // first the matter is settled at step 0, so the later rises of 1 and 3 change nothing. Plugs
    // rising in the same step count as in order, which is why "all at once" stays low for type 1.
    const Case cases[] = {
        {"in order, type 0", 0, {1, 2, 3}, inOrder, {{false, 0}, {false, 0}, {true, 0x7}, {true, 0x7}, {true, 0x7}}},
        {"plug 2 first, type 0", 0, {1, 2, 3}, twoFirst, {{false, 0}, {false, 0}, {false, 0}, {false, 0}}},
        {"in order, type 1", 1, {1, 2, 3}, inOrder, {{false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}}},
        {"plug 2 first, type 1", 1, {1, 2, 3}, twoFirst, {{true, 0x2}, {true, 0x2}, {true, 0x2}, {true, 0x2}}},
        // Plugs 2 and 4 take wired indices 0 and 1; unwired plugs are never waited for.
        {"plugs 2 then 4", 0, {2, 4}, {{2}, {4}}, {{false, 0}, {true, 0xA}}},
        {"together, then the third", 0, {1, 2, 3}, {{1, 2}, {}, {3}}, {{false, 0}, {false, 0}, {true, 0x7}}},
        // A plug that rose and fell stays seen.
        {"1 rises and falls, then 2", 0, {1, 2}, {{1}, {}, {2}}, {{false, 0}, {false, 0}, {true, 0x3}}},
        {"all at once", 1, {1, 2, 3, 4, 5}, {{1, 2, 3, 4, 5}}, {{false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiLogicOrder* gate = Make<ZBWiiLogicOrder>("Order");
        gate->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.type});
        ZBWiiTestGate* probe = signals->Probe("Probe", FVector2(8, 1));
        signals->Wire(gate, probe);
        // The array is indexed by plug and stays null where no wire is made; the reset loop below
        // depends on that.
        ZBWiiTestGate* sources[5] = {};
        for (int plug : c.wired) {
            sources[plug - 1] = signals->Source("Source", FVector2(1, float(plug)));
            signals->Wire(sources[plug - 1], gate, plug - 1);
        }
        for (int run = 0; run < 2; run++) {
            Run();
            gate->Start();
            for (size_t s = 0; s < c.rises.size(); s++) {
                for (int plug : c.wired) {
                    bool high = false;
                    for (int r : c.rises[s]) high = high || r == plug;
                    // The mask is set even while the plug is low. With plug 2 first, type 1 gives
                    // 0x2 and not 0x7, which shows that only plugs that have risen contribute
                    // their players.
                    SignalKit::Set(sources[plug - 1], high, 1u << (plug - 1));
                }
                Step();
                EXPECT_EQ(SignalKit::Seen(probe), c.out[s]) << "run " << run << ", step " << s;
            }
            gate->Stop();
            logic->Stop(world->level);
            // Stopping the gate takes back the decision, so the second run can reach the same
            // outputs from the start.
            EXPECT_EQ(gate->GetResult(), ZBWiiLogicOrder::RESULT_OPEN);
            for (ZBWiiTestGate* source : sources) {
                // A row may end with plugs still high, as "all at once" does. Setting them low
                // here lets both runs begin from the same inputs.
                if (source) SignalKit::Set(source, false, 0);
            }
        }
        world->FreeConnections();
        world->level->Empty();
    }
}

TEST_F(GateTest, TheOrderDetectorsLampsShowTheTypeAndItsPlugsTheWires) {
    ZBWiiLogicOrder* gate = Make<ZBWiiLogicOrder>("Order");
    ZBWiiTestGate* source = signals->Source("Source", FVector2(1, 1));
    gate->Customize(FName("Type"), ZBWiiPart::CustomizeValue{0});
    EXPECT_STREQ(NameOf(PartShader(gate, "LightRed")), "LogicOrderLightRedOffShader");
    EXPECT_STREQ(NameOf(PartShader(gate, "LightGreen")), "LogicOrderLightGreenOnShader");
    // An odd negative value also becomes type 1, and the two lamps swap. Exactly one of red and
    // green is on for each type.
    gate->Customize(FName("Type"), ZBWiiPart::CustomizeValue{-3});
    EXPECT_EQ(gate->GetType(), 1);
    EXPECT_STREQ(NameOf(PartShader(gate, "LightRed")), "LogicOrderLightRedOnShader");
    EXPECT_STREQ(NameOf(PartShader(gate, "LightGreen")), "LogicOrderLightGreenOffShader");

    // Input index 2 is the third plug, so the model part with 03 in its name must light while the
    // first one stays off.
    ZBWiiLogicWire* wire = signals->Wire(source, gate, 2);
    EXPECT_STREQ(NameOf(PartShader(gate, "Plug03")), "LogicOrderPlugOnShader");
    EXPECT_STREQ(NameOf(PartShader(gate, "Plug01")), "LogicOrderPlugOffShader");
    // End 1 is the receiving end. Letting go there is enough to turn the plug's lamp off.
    kit->Detach(wire, 1);
    EXPECT_STREQ(NameOf(PartShader(gate, "Plug03")), "LogicOrderPlugOffShader");
}

TEST_F(GateTest, TypedGatesShowTheTypesShaderOnTheBody) {
    struct Case {
        const char* className;
        int32_t value;
        int32_t type;
        const char* shader;
    };
    // The value is what Customize is given and the type is what the gate keeps: -4 ends as 0 and
    // -1 as 1. The shader follows the reduced type, not the value.
    const Case cases[] = {
        {"ZBWiiLogicAndOr", 3, 1, "LogicOrShader"},      {"ZBWiiLogicAndOr", 2, 0, "LogicAndShader"},
        {"ZBWiiLogicAndOr", -1, 1, "LogicOrShader"},     {"ZBWiiLogicSwitch", 1, 1, "LogicSwitchOnBodyShader"},
        {"ZBWiiLogicSwitch", -4, 0, "LogicSwitchOffBodyShader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.value));
        ZBWiiPart* gate = signals->Spawn(c.className, "Gate", FVector2(4, 4));
        gate->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.value});
        EXPECT_EQ(gate->GetCustomizeValue(FName("Type")), c.type);
        // Asking for a different name gives 0 even in the rows where the type is 1, so the query
        // answers by name and does not return the type for everything.
        EXPECT_EQ(gate->GetCustomizeValue(FName("Color")), 0);
        EXPECT_STREQ(NameOf(PartShader(gate, "Body")), c.shader);
        gate->Destroy(1);
    }
}

// ---- level records --------------------------------------------------------------------------

TEST_F(GateTest, RecordsWriteTheClassFieldsAndTheShapeTailAndReadBackToTheSameSlots) {
    struct Case {
        const char* className;
        std::vector<uint8_t> fields;  // the class's own bytes
        std::vector<uint8_t> tail;    // count (u16, the archive's order) then codes
    };
    // One extra output each: the tail counts the further inputs too.
    const Case cases[] = {
        {"ZBWiiLogicNot", {}, {1, 1}},
        {"ZBWiiLogicAndOr", {1}, {2, 2, 1}},
        {"ZBWiiLogicSwitch", {1}, {1, 1}},
        {"ZBWiiLogicIfPlayer", {0x6, 1}, {1, 1}},
        {"ZBWiiLogicOrder", {1}, {5, 2, 2, 2, 2, 1}},
    };
    for (const Case& c : cases) {
        for (bool little : {true, false}) {
            SCOPED_TRACE(std::string(c.className) + (little ? " little" : " big"));
            ZBWiiPart* gate = signals->Spawn(c.className, "Gate", FVector2(3, 5));
            gate->SetGridCell(3, 5);
            gate->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
            // Both properties are set on each class, but only those with a field for them write
            // one: the NOT gate's record has none, and the if-player gate's has the mask before
            // the type.
            gate->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x6});
            ZBWiiTestGate* probe = signals->Probe("Probe", FVector2(8, 1));
            signals->Wire(gate, probe);
            // The slots are noted after wiring, so the list already includes the output that the
            // wire added.
            const std::vector<std::string> slots = Slots(gate);

            ByteArchive out(little);
            out.OpenForSaving();
            EXPECT_EQ(gate->Export(&out), 1);
            // The record opens with the grid cell, 3 and 5, and two zero bytes. The class's own
            // fields come next, and the shape tail is last.
            std::vector<uint8_t> expected = {3, 5, 0, 0};
            expected.insert(expected.end(), c.fields.begin(), c.fields.end());
            const uint8_t count = c.tail[0];
            // The table holds the count as one byte. It is widened to two here with the zero on
            // the side that the byte order asks for; the codes need no such care.
            if (little) {
                expected.push_back(count), expected.push_back(0);
            } else {
                expected.push_back(0), expected.push_back(count);
            }
            expected.insert(expected.end(), c.tail.begin() + 1, c.tail.end());
            EXPECT_EQ(out.bytes, expected);

            // Read into a fresh gate of the class: the same slots, the same fields.
            ZBWiiPart* copy = signals->Spawn(c.className, "Copy", FVector2(0, 0));
            ByteArchive in(little);
            in.bytes = out.bytes;
            in.OpenForLoading();
            EXPECT_EQ(copy->Import(&in), 1);
            EXPECT_FALSE(in.IsFailed());
            // The copy was spawned complete, so it already had its further inputs. Equal lists
            // show that an input code in the tail does not add a second connector where the gate
            // has one.
            EXPECT_EQ(Slots(copy), slots);
            ByteArchive again(little);
            again.OpenForSaving();
            copy->Export(&again);
            // Writing the copy again must give identical bytes, which also covers what the slot
            // list cannot show: the cell, the mask and the type.
            EXPECT_EQ(again.bytes, out.bytes);
            EXPECT_EQ(copy->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS, 0u);
            world->FreeConnections();
            world->level->Empty();
        }
    }
}

TEST_F(GateTest, AStoredTypeBeyondOneIsKeptAndAShortTailChangesNothing) {
    struct Case {
        const char* what;
        const char* className;
        std::vector<uint8_t> bytes;  // little-endian
        int result;
        int32_t type;
        int slots;
    };
    // A record with no extra output still counts an and/or gate's second input and the order
    // detector's four further ones. In the cut switch row the stored type is 1 but the gate
    // reports 0: the type takes effect only when the whole record could be read.
    const Case cases[] = {
        {"and/or, type 2", "ZBWiiLogicAndOr", {1, 1, 0, 0, 2, 1, 0, 2}, 1, 2, 3},
        {"switch, type 7", "ZBWiiLogicSwitch", {1, 1, 0, 0, 7, 0, 0}, 1, 7, 2},
        {"if-player, type 2", "ZBWiiLogicIfPlayer", {1, 1, 0, 0, 1, 2, 0, 0}, 1, 2, 2},
        {"and/or without its type", "ZBWiiLogicAndOr", {1, 1, 0, 0}, 0, 0, 3},
        {"switch with the tail cut", "ZBWiiLogicSwitch", {1, 1, 0, 0, 1, 3, 0, 1}, 0, 0, 2},
        {"order, type 9", "ZBWiiLogicOrder", {1, 1, 0, 0, 9, 4, 0, 2, 2, 2, 2}, 1, 9, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiPart* gate = signals->Spawn(c.className, "Gate", FVector2(4, 4));
        // The shader is noted before the import, so that a type with no shader of its own can be
        // shown to leave the body as it was.
        FShader* body = PartShader(gate, "Body");
        ByteArchive in(true);
        in.bytes = c.bytes;
        in.OpenForLoading();
        EXPECT_EQ(gate->Import(&in), c.result);
        // Import keeps the type exactly as stored, so 7 stays 7, whereas Customize would make it
        // 1. This is what allows the record to be written back unchanged.
        EXPECT_EQ(gate->GetCustomizeValue(FName("Type")), c.type);
        EXPECT_EQ(gate->GetConnectSlotCount(), c.slots);
        // A type beyond 1 chooses no shader.
        if (c.type > 1) {
            EXPECT_EQ(PartShader(gate, "Body"), body);
        }
        // It is written back as read.
        if (c.result) {
            ByteArchive out(true);
            out.OpenForSaving();
            gate->Export(&out);
            EXPECT_EQ(out.bytes, c.bytes);
        }
        // Such a type gives low outputs.
        gate->TestLogic();
        // The rows whose import failed pass this check too, since a type 0 and/or gate or switch
        // with nothing on its inputs is low as well.
        EXPECT_EQ(Logic(gate)->GetLogicOut(0)->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH, 0u);
        gate->Destroy(1);
    }
}

TEST_F(GateTest, ASinksRisingEdgeNeedsAHighInputAfterALowOne) {
    const struct {
        uint32_t input, previous;
        bool edge;
    } cases[] = {{0x2, 0x0, true}, {0x3, 0x1, true}, {0x2, 0x2, false}, {0x0, 0x2, false}, {0x1, 0x0, false}};
    // Only bit 0x2 decides: 0x3 after 0x1 is an edge because that bit is new, while 0x1 after 0x0
    // is none although the value changed. A bit that was already set, as in 0x2 after 0x2, gives
    // no second edge.
    for (const auto& c : cases) EXPECT_EQ(ZBWiiSignalSteps::RisingEdge(c.input, c.previous), c.edge);
}

}  // namespace zbwiilogicgatestest
