// The electricity system on levels built in code with the electric part
// doubles and real cables: what is delivered where in one step over a table
// of levels, levels that grow until the consumer resets them, the power
// strip's delay, who takes part and when, and the outlines.
#include "game/systems/zbwiielectricity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/system/textdevice.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicable.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "fieldsystems.h"
#include "support/game/electricdouble.h"

namespace zbwiielectricitytest {

using namespace fieldsystems;
using Data = ZBWiiElectricityValue::Data;

// A world with the system and the electric kit; the system stops before the
// kit undoes the connections.
struct Grid {
    // The world f must be declared ahead of kit, because the kit takes its address. Destruction
    // runs the other way: the Stop in the destructor, then the kit, then f, whose own destructor
    // stops the system a second time.
    Grid() : kit(&f.world) {}
    ~Grid() { f.system->Stop(f.world.level); }
    void Start() { f.system->Start(f.world.level); }
    // The step length does not scale what is delivered: a supply of 100 arrives as a whole 100 per
    // tick, not as 100/60.
    void Tick() { f.system->Tick(1.0f / 60.0f, 0); }
    // A frame of the game: the level info ticks the systems ahead of the parts.
    void Frame() {
        // The order matters. Parts use in this frame what the tick has just delivered, while
        // output levels that a part writes in its step wait for the next frame's tick.
        Tick();
        kit.StepAll();
    }
    FieldWorld<ZBWiiElectricity> f;
    ElectricKit kit;
};

// True once a supplier's delivery has marked the shape. The mark is separate from the level: a
// delivery of 0 sets it too.
bool Reached(const V::Shape* shape) { return (shape->GetShapeFlags() & V::SHAPE_REACHED) != 0; }

// Runs one tick without stepping the parts, so the levels read are exactly what the system added,
// before a consumer can use and reset them.
TEST(ElectricityTest, OneStepDeliversAlongCablesAndJoinsOverATableOfLevels) {
    struct Expect {
        const char* consumer;
        // Compared exactly, which works because the levels are small whole numbers that a float
        // holds without rounding.
        float level;
        bool reached;
    };
    struct Case {
        const char* what;
        // Builds the level into the kit and pushes the parts to be checked into the vector, where
        // they are later found by part name.
        std::function<void(ElectricKit&, std::vector<ElectricPart*>&)> build;
        std::vector<Expect> expect;
    };
    const Case cases[] = {
        {"a socket through a cable to a bulb",
         [](ElectricKit& kit, std::vector<ElectricPart*>& c) {
             ElectricPart* socket = kit.Supplier("Socket", FVector2(0, 0));
             c.push_back(kit.Consumer("Bulb", FVector2(3, 0)));
             kit.Wire(socket, 0, c[0]);
         },
         {{"Bulb", 100.0f, true}}},
        {"a socket joined straight to a bulb",
         [](ElectricKit& kit, std::vector<ElectricPart*>& c) {
             ElectricPart* socket = kit.Supplier("Socket", FVector2(0, 0));
             c.push_back(kit.Consumer("Bulb", FVector2(3, 0)));
             kit.Join(socket, 0, c[0]);
         },
         {{"Bulb", 100.0f, true}}},
        {"two sockets on one bulb",
         [](ElectricKit& kit, std::vector<ElectricPart*>& c) {
             ElectricPart* a = kit.Supplier("SocketA", FVector2(0, 0));
             ElectricPart* b = kit.Supplier("SocketB", FVector2(0, 2));
             c.push_back(kit.Consumer("Bulb", FVector2(3, 0)));
             kit.Wire(a, 0, c[0]);
             // The bulb's one input keeps the first cable; the second reaches it from its own end.
             ZBWiiCable* second = kit.LooseCable(b, 0);
             // Connecting from the cable's end slot leaves the bulb's own slot on the first cable.
             // Both supplies still add up: 100 + 100 = 200.
             second->Connect(second->GetEndSlot(), c[0]->InputSlot(), c[0]->part, ZBWiiPart::SLOT_CONNECTED);
         },
         {{"Bulb", 200.0f, true}}},
        {"a cable whose end is free",
         [](ElectricKit& kit, std::vector<ElectricPart*>& c) {
             ElectricPart* socket = kit.Supplier("Socket", FVector2(0, 0));
             c.push_back(kit.Consumer("Bulb", FVector2(3, 0)));
             kit.LooseCable(socket, 0);
         },
         {{"Bulb", 0.0f, false}}},
        {"more source shapes than outputs",
         [](ElectricKit& kit, std::vector<ElectricPart*>& c) {
             ElectricPart* socket = kit.Supplier("Socket", FVector2(0, 0));
             c.push_back(kit.Consumer("Bulb", FVector2(3, 0)));
             kit.Wire(socket, 0, c[0]);
             // Now one output slot faces two source shapes. Without a one-to-one pairing the
             // supplier delivers nothing, not even through the output that is wired.
             AsSource(socket->value, Point(0, 0, new Data()), V::SHAPE_ACTIVE);
         },
         {{"Bulb", 0.0f, false}}},
        {"more outputs than source shapes",
         [](ElectricKit& kit, std::vector<ElectricPart*>& c) {
             ElectricPart* socket = kit.Supplier("Socket", FVector2(0, 0));
             c.push_back(kit.Consumer("Bulb", FVector2(3, 0)));
             kit.Wire(socket, 0, c[0]);
             // The mismatch the other way round: two plug slots for cables and one source shape,
             // so again nothing is delivered.
             socket->part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 0, FName("Cable"), -1);
         },
         {{"Bulb", 0.0f, false}}},
        {"a generator's outputs pair with its shapes in slot order",
         [](ElectricKit& kit, std::vector<ElectricPart*>& c) {
             ElectricPart* generator = kit.Supplier("Generator", FVector2(0, 0), 2);
             // Other slots between the outputs do not count.
             generator->part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, FName("Cable"), -1);
             // A plug for something other than a cable is no output. If this slot or the socket
             // slot above counted, slots and shapes would no longer match in number and both bulbs
             // would stay at 0.
             generator->part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 0, FName("Logic"), -1);
             generator->OutputData(0)->Level = 30.0f;
             generator->OutputData(1)->Level = 70.0f;
             c.push_back(kit.Consumer("First", FVector2(3, 0)));
             c.push_back(kit.Consumer("Second", FVector2(3, 2)));
             // The second output is wired before the first, so a pairing that followed the order
             // of wiring would swap the 30 and the 70.
             kit.Wire(generator, 1, c[1], "CableB");
             kit.Wire(generator, 0, c[0], "CableA");
         },
         {{"First", 30.0f, true}, {"Second", 70.0f, true}}},
        {"the power strip's outputs, one of them off",
         [](ElectricKit& kit, std::vector<ElectricPart*>& c) {
             ElectricPart* socket = kit.Supplier("Socket", FVector2(0, 0));
             // The strip is checked as a consumer as well: its input takes the socket's 100 while
             // its outputs supply the bulbs.
             c.push_back(kit.Strip("Strip", FVector2(2, 0)));
             kit.Wire(socket, 0, c[0], "Feed");
             for (int k = 0; k < 3; k++) {
                 c.push_back(kit.Consumer((std::string("Bulb") + char('0' + k)).c_str(), FVector2(4, float(k))));
                 kit.Wire(c[0], k, c.back(), (std::string("Out") + char('0' + k)).c_str());
                 // Set by hand, because the strip passes its input on to its outputs in its own
                 // step and this test never steps the parts.
                 c[0]->OutputData(k)->Level = 50.0f;
             }
             // An inactive shape still counts in the pairing: three slots face three shapes, so
             // outputs 0 and 2 keep their bulbs and the middle bulb gets neither level nor mark.
             c[0]->Output(1)->ClearShapeFlags(V::SHAPE_ACTIVE);
         },
         {{"Strip", 100.0f, true}, {"Bulb0", 50.0f, true}, {"Bulb1", 0.0f, false}, {"Bulb2", 50.0f, true}}},
        {"a bulb whose input is inactive",
         [](ElectricKit& kit, std::vector<ElectricPart*>& c) {
             ElectricPart* socket = kit.Supplier("Socket", FVector2(0, 0));
             c.push_back(kit.Consumer("Bulb", FVector2(3, 0)));
             kit.Wire(socket, 0, c[0]);
             // Zero flags take away SHAPE_ACTIVE. The level of 5 set next would show up as 105 if
             // the delivery still went through.
             c[0]->Input()->SetShapeFlags(0);
             c[0]->InputData()->Level = 5.0f;
         },
         {{"Bulb", 5.0f, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid grid;
        std::vector<ElectricPart*> consumers;
        // The level has to be complete before Start, since the system gathers its suppliers there.
        c.build(grid.kit, consumers);
        grid.Start();
        grid.Tick();
        for (const Expect& e : c.expect) {
            const ElectricPart* consumer = nullptr;
            for (const ElectricPart* p : consumers) {
                if (std::string(p->part->GetName()) == e.consumer) consumer = p;
            }
            // A name in the table that matches no part ends the test here instead of reading
            // through a null pointer below.
            ASSERT_NE(consumer, nullptr) << e.consumer;
            EXPECT_EQ(consumer->InputLevel(), e.level) << e.consumer;
            EXPECT_EQ(Reached(consumer->Input()), e.reached) << e.consumer;
        }
    }
}

// Covers the division of work: the system adds to the input's level and sets the mark, and the
// consumer's step reads the level and puts it back to 0.
TEST(ElectricityTest, LevelsGrowUntilTheConsumerResetsThemAndTheSystemResetsNone) {
    Grid grid;
    ElectricPart* socket = grid.kit.Supplier("Socket", FVector2(0, 0));
    ElectricPart* bulb = grid.kit.Consumer("Bulb", FVector2(3, 0));
    grid.kit.Wire(socket, 0, bulb);
    grid.Start();
    for (int i = 1; i <= 3; i++) {
        grid.Tick();
        EXPECT_EQ(bulb->InputLevel(), 100.0f * float(i));
    }
    // Delivering does not drain the supplier: after three ticks its output still reads 100.
    EXPECT_EQ(socket->OutputData(0)->Level, 100.0f);
    bulb->Step();
    EXPECT_TRUE(bulb->on);
    EXPECT_EQ(bulb->InputLevel(), 0.0f);
    // Switched off, the socket supplies 0: the bulb is still reached and goes off.
    socket->on = false;
    // The step carries the switch over to the output's level; the system reads that level, not the
    // switch.
    socket->Step();
    // The mark from the earlier ticks is still set, so it is cleared by hand to prove that a
    // delivery of 0 sets it anew.
    bulb->Input()->ClearShapeFlags(V::SHAPE_REACHED);
    grid.Tick();
    EXPECT_EQ(bulb->InputLevel(), 0.0f);
    EXPECT_TRUE(Reached(bulb->Input()));
    bulb->Step();
    EXPECT_FALSE(bulb->on);
    // The mark stays until the part clears it.
    grid.Tick();
    EXPECT_TRUE(Reached(bulb->Input()));
}

// The strip copies its input to its outputs in its step, not during the tick. That makes the delay
// one frame for either order of the sources.
TEST(ElectricityTest, PowerThroughTheStripArrivesOneStepLaterWhateverTheEntityOrder) {
    for (bool stripFirst : {false, true}) {
        SCOPED_TRACE(stripFirst ? "strip before socket" : "socket before strip");
        Grid grid;
        // Entity order follows creation, so the strip is made either before or after the socket.
        ElectricPart* strip = stripFirst ? grid.kit.Strip("Strip", FVector2(2, 0)) : nullptr;
        ElectricPart* socket = grid.kit.Supplier("Socket", FVector2(0, 0), 2);
        if (!stripFirst) strip = grid.kit.Strip("Strip", FVector2(2, 0));
        ElectricPart* direct = grid.kit.Consumer("Direct", FVector2(0, 3));
        ElectricPart* behind = grid.kit.Consumer("Behind", FVector2(4, 0));
        grid.kit.Wire(socket, 0, direct, "ToDirect");
        grid.kit.Wire(socket, 1, strip, "ToStrip");
        grid.kit.Wire(strip, 2, behind, "ToBehind");
        grid.Start();
        // The socket and the strip: a part with both an input and outputs is listed as a source
        // too.
        ASSERT_EQ(grid.f.system->GetSourceCount(), 2);
        EXPECT_EQ(grid.f.system->GetSource(0).GetPart(), stripFirst ? strip->part : socket->part);
        // First frame: the tick brings 100 to the direct bulb and to the strip, whose outputs are
        // still 0. The strip's step then moves the 100 to its outputs and empties its input.
        grid.Frame();
        EXPECT_TRUE(direct->on);
        EXPECT_FALSE(behind->on);
        EXPECT_EQ(strip->OutputData(2)->Level, 100.0f);
        EXPECT_EQ(strip->InputLevel(), 0.0f);
        // Second frame: the tick delivers the 100 that the strip's outputs have held since the
        // last step.
        grid.Frame();
        EXPECT_TRUE(behind->on);
        // Off at the socket: the direct bulb goes off a step ahead of the one behind the strip.
        socket->on = false;
        socket->Step();
        // The strip's outputs still hold the 100 of the frame before, so the bulb behind it gets
        // one more delivery while the direct one gets 0.
        grid.Frame();
        EXPECT_FALSE(direct->on);
        EXPECT_TRUE(behind->on);
        grid.Frame();
        EXPECT_FALSE(behind->on);
    }
}

TEST(ElectricityTest, SuppliersTakePartFromTheStartOnlyAndInEntityOrder) {
    Grid grid;
    ElectricPart* late = nullptr;
    ElectricPart* bulb = grid.kit.Consumer("Bulb", FVector2(3, 0));
    // B is made before A so that the order of the sources can be told from an order by name.
    ElectricPart* b = grid.kit.Supplier("B", FVector2(0, 1));
    ElectricPart* a = grid.kit.Supplier("A", FVector2(0, 0));
    ElectricPart* hidden = grid.kit.Supplier("Hidden", FVector2(0, 2));
    hidden->part->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    ElectricPart* producer = grid.kit.Supplier("Template", FVector2(0, 3));
    producer->part->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    // With zero outputs it has no source shape, and it does not appear among the sources.
    grid.kit.Supplier("NoOutputs", FVector2(0, 4), 0);
    // A value of another class under the system's name supplies nothing.
    ZBWiiTestPart* plain = grid.kit.cables.Socket("Plain", FVector2(0, 5));
    AsSource(GiveValue<ZBWiiSystemValue>(plain, "ElectricitySystem"), Point(0, 5, new Data()), V::SHAPE_ACTIVE);
    grid.kit.Join(b, 0, bulb);
    grid.Start();
    EXPECT_EQ(grid.f.system->GetSystemName(), FName("ElectricitySystem"));
    ASSERT_EQ(grid.f.system->GetSourceCount(), 2);
    EXPECT_EQ(grid.f.system->GetSource(0).GetPart(), b->part);
    EXPECT_EQ(grid.f.system->GetSource(1).GetPart(), a->part);
    // Consumers are not gathered as receivers; the bulb is reached through its connection to B.
    EXPECT_EQ(grid.f.system->GetReceiverCount(), 0);

    // A supplier placed during the run, or hooked up then, waits for the next start.
    late = grid.kit.Supplier("Late", FVector2(0, 6));
    ElectricPart* lateBulb = grid.kit.Consumer("LateBulb", FVector2(3, 6));
    grid.kit.Wire(late, 0, lateBulb);
    // Even an explicit AddEntity during the run leaves the list of sources as Start made it.
    grid.f.system->AddEntity(late->part);
    EXPECT_EQ(grid.f.system->GetSourceCount(), 2);
    grid.Tick();
    EXPECT_EQ(lateBulb->InputLevel(), 0.0f);
    EXPECT_FALSE(Reached(lateBulb->Input()));
    EXPECT_EQ(bulb->InputLevel(), 100.0f);
    // Stop drops the sources and the level, so the next Start gathers afresh and finds the late
    // supplier as well.
    grid.f.system->Stop(grid.f.world.level);
    EXPECT_EQ(grid.f.system->GetSourceCount(), 0);
    EXPECT_EQ(grid.f.system->GetLevel(), nullptr);
    grid.Start();
    grid.Tick();
    EXPECT_EQ(lateBulb->InputLevel(), 100.0f);
    // A supplier removed during the run delivers no more.
    grid.f.system->RemoveEntity(b->part);
    // The restart found three sources, B, A and Late; without B two remain.
    EXPECT_EQ(grid.f.system->GetSourceCount(), 2);
    grid.Tick();
    // B delivered 100 in each of the two earlier ticks and nothing in this one. The bulb is never
    // stepped here, so the 200 stays.
    EXPECT_EQ(bulb->InputLevel(), 200.0f);
}

TEST(ElectricityTest, ShapesWithoutRecordsAreMarkedOnlyAndLevelsThatAreNoNumbersStayOut) {
    Grid grid;
    ElectricPart* socket = grid.kit.Supplier("Socket", FVector2(0, 0));
    ElectricPart* bulb = grid.kit.Consumer("Bulb", FVector2(3, 0));
    grid.kit.Wire(socket, 0, bulb);
    ElectricPart* bare = grid.kit.Supplier("Bare", FVector2(0, 2));
    // Without a record there is no level to supply, yet the delivery still marks the bulb as
    // reached.
    bare->Output(0)->SetShapeData(nullptr);
    ElectricPart* bareBulb = grid.kit.Consumer("BareBulb", FVector2(3, 2));
    grid.kit.Wire(bare, 0, bareBulb, "BareCable");
    ElectricPart* other = grid.kit.Supplier("Other", FVector2(0, 4));
    ElectricPart* noRecord = grid.kit.Consumer("NoRecord", FVector2(3, 4));
    // The opposite case: the supplier has a level, but the input has no record to add it to, so
    // the mark is the sole trace.
    noRecord->Input()->SetShapeData(nullptr);
    grid.kit.Wire(other, 0, noRecord, "OtherCable");
    // A consumer whose value is of another class is reached by nothing.
    ElectricPart* third = grid.kit.Supplier("Third", FVector2(0, 6));
    ZBWiiTestPart* plain = grid.kit.cables.Consumer("Plain", FVector2(3, 6));
    // The shape is active and has a record, so the class of the value alone keeps the delivery
    // out.
    V::Shape* plainInput = AsReceiver(GiveValue<ZBWiiSystemValue>(plain, "ElectricitySystem"), Point(3, 6, new Data()));
    ZBWiiCable* cable = grid.kit.LooseCable(third, 0, "ThirdCable");
    cable->Connect(cable->GetEndSlot(), CableKit::SlotOf(plain), plain, ZBWiiPart::SLOT_CONNECTED);
    grid.Start();
    grid.Tick();
    EXPECT_EQ(bareBulb->InputLevel(), 0.0f);
    EXPECT_TRUE(Reached(bareBulb->Input()));
    EXPECT_TRUE(Reached(noRecord->Input()));
    EXPECT_FALSE(Reached(plainInput));
    EXPECT_EQ(static_cast<Data*>(plainInput->GetShapeData())->Level, 0.0f);

    LogCapture& log = grid.f.world.harness->log;
    const wchar_t* line = L"ElectricitySystem: a level that is not finite is left out.";
    for (float level : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        socket->OutputData(0)->Level = level;
        // A known level to start from: NaN or infinity added to 1 could not leave 1 behind.
        bulb->InputData()->Level = 1.0f;
        grid.Tick();
        EXPECT_EQ(bulb->InputLevel(), 1.0f);
    }
    // A sum that overflows is no number either.
    socket->OutputData(0)->Level = 3e38f;
    // Both numbers are finite, but their sum of 6e38 lies beyond the largest float, about 3.4e38,
    // and becomes infinity. The sum must be checked, not just the supply.
    bulb->InputData()->Level = 3e38f;
    grid.Tick();
    EXPECT_EQ(bulb->InputLevel(), 3e38f);
    // Three deliveries were left out by now, for NaN, infinity and the overflow, but they share
    // one warning.
    EXPECT_EQ(log.Count(FTextDevice::FORMAT_WARNING, line), 1);
    // Once a run.
    grid.f.system->Stop(grid.f.world.level);
    // A new start allows the warning again. The refused sum left both levels at 3e38, so the next
    // tick overflows without further setup.
    grid.Start();
    grid.Tick();
    EXPECT_EQ(log.Count(FTextDevice::FORMAT_WARNING, line), 2);
}

TEST(ElectricityTest, OutlinesAreCrossesAtTheActiveSourcePoints) {
    Grid grid;
    ElectricPart* generator = grid.kit.Supplier("Generator", FVector2(1, 2), 2);
    generator->Output(1)->ClearShapeFlags(V::SHAPE_ACTIVE);
    ElectricPart* strip = grid.kit.Strip("Strip", FVector2(5, 0));
    // A source shape of another kind is not drawn.
    AsSource(strip->value, Circle(5, 0, 1, new Data()), V::SHAPE_ACTIVE);
    grid.kit.Consumer("Bulb", FVector2(3, 0));
    grid.Start();
    grid.f.system->UpdateVisualizationData();
    // The second call shows that the lines are rebuilt and not appended; otherwise the count below
    // would double.
    grid.f.system->UpdateVisualizationData();
    // Two lines to a cross: one active output of the generator and three of the strip give 4 * 2 =
    // 8. The inactive output, the circle and the bulb's input add none.
    ASSERT_EQ(grid.f.system->GetLineCount(), (1 + 3) * 2);
    const FVector3* p = grid.f.system->GetLinePtr();
    // Points come in pairs, one pair to a line. The cross at (1, 2) reaches 0.1 each way: first
    // the horizontal line from x 0.9 to 1.1, then the vertical one from y 1.9 to 2.1.
    EXPECT_NEAR(p[0].x, 0.9f, 1e-6);
    EXPECT_NEAR(p[1].x, 1.1f, 1e-6);
    EXPECT_NEAR(p[2].y, 1.9f, 1e-6);
    EXPECT_NEAR(p[3].y, 2.1f, 1e-6);
    EXPECT_NEAR(p[2].x, 1.0f, 1e-6);
    EXPECT_EQ(grid.f.system->GetTextCount(), 0);
    EXPECT_EQ(grid.f.system->GetTextPtr(), nullptr);
    const FColorVec4 colour = grid.f.system->GetColor();
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.5f);
    EXPECT_EQ(colour.b, 0.5f);
    EXPECT_EQ(colour.a, 1.0f);
    grid.f.system->Stop(grid.f.world.level);
    EXPECT_EQ(grid.f.system->GetLineCount(), 0);
    EXPECT_EQ(grid.f.system->GetLinePtr(), nullptr);
}

// Here the level's own Start, Tick and Stop drive the system that belongs to the level info. The
// test does not start the Grid's system.
TEST(ElectricityTest, InARunTheLevelInfosSystemCarriesPowerFromTheSocketToTheBulb) {
    Grid grid;
    FLevel* level = grid.f.world.level;
    VURorAvuveDezi* info = static_cast<VURorAvuveDezi*>(level->SpawnEntity(
        VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1));
    ASSERT_NE(info, nullptr);
    ZBWiiSystem* electricity = nullptr;
    for (int i = 0; i < info->GetSystemCount(); i++) {
        // Found by class, so the test does not depend on the system's place in the list.
        if (info->GetSystem(i)->IsKindOf(ZBWiiElectricity::StaticGetClass())) electricity = info->GetSystem(i);
    }
    ASSERT_NE(electricity, nullptr);
    ElectricPart* socket = grid.kit.Supplier("Socket", FVector2(0, 0));
    ElectricPart* bulb = grid.kit.Consumer("Bulb", FVector2(3, 0));
    grid.kit.Wire(socket, 0, bulb);
    level->EnableEditor(0);
    level->Start();
    EXPECT_EQ(electricity->GetSourceCount(), 1);
    for (uint32_t step = 1; step <= 3; step++) level->Tick(1.0f / 60.0f, nullptr, step);
    // Three ticks of 100 with no step of the bulb between them. A second system delivering as well
    // would make it 600.
    EXPECT_EQ(bulb->InputLevel(), 300.0f);
    EXPECT_TRUE(Reached(bulb->Input()));
    level->Stop();
    level->EnableEditor(1);
    EXPECT_EQ(electricity->GetSourceCount(), 0);
}

}  // namespace zbwiielectricitytest
