// The logic wire: completed from its storage, its geometry with no, one and
// two ends, logic or info by the tags it joins, producer templates, the
// display state during a run, the free end under the pointer, detaching on
// destruction and its snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/app/level.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/graphics/shader.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/logicdouble.h"
#include "support/game/partdouble.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiilogicwiretest {

// Sent as a pointer coordinate below. If it ever reached the free end, the later equality check
// would fail, because not-a-number equals nothing.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class LogicWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The kit is built on the world, so the world has to exist first.
        world = new PartWorld();
        kit = new LogicKit(world);
    }
    void TearDown() override {
        // Reverse order of SetUp: the kit was given the world's pointer, so it goes while the
        // world still exists.
        delete kit;
        delete world;
    }
    // The count runs on from the start of the log, so a test takes it before a step and compares
    // after, instead of expecting a fixed number.
    int Errors() const { return world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L""); }
    // Where the model instance part takes the point.
    static FVector3 PartImage(ZBWiiLogicWire* wire, int32_t index, const FVector3& point) {
        // The cast is unchecked: the wire needs a model instance and the index must be one of its
        // parts. The result is relative to the wire's position, so a caller adds GetPosition() to
        // get a world point.
        auto* part = static_cast<FSimpleModelInstance::SimplePart*>(wire->GetModelInstance()->GetPart(0, index));
        FVector3 out;
        FtVec3TransformCoord(&out, &point, &part->GetTransform());
        return out;
    }
    static bool Drawn(ZBWiiLogicWire* wire, int32_t index) {
        return (wire->GetModelInstance()->GetPart(0, index)->GetPartFlags() & 0x20) != 0;
    }
    // Part 0 is the strip, the index the first test expects from GetWirePart(). The result is
    // compared by pointer with the wire's colour shaders.
    static FShader* StripShader(ZBWiiLogicWire* wire) { return wire->GetModelInstance()->GetPart(0, 0)->GetShader(); }
    // A null object gives an empty name, so a missing shader shows up as a failed comparison and
    // not as a crash.
    static std::string NameOf(const FObject* object) {
        return object ? static_cast<const char*>(object->GetName()) : "";
    }
    PartWorld* world = nullptr;
    LogicKit* kit = nullptr;
};

TEST_F(LogicWireTest, CompletesFromItsStorageHiddenUntilTheModesShowIt) {
    ZBWiiLogicWire* wire = kit->NewWire();
    ASSERT_EQ(wire->GetConnectSlotCount(), 2);
    EXPECT_EQ(wire->GetOutputSlot(), 0);
    EXPECT_EQ(wire->GetInputSlot(), 1);
    EXPECT_EQ(wire->GetConnectSlotType(0), ZBWiiPart::SLOT_SOCKET);
    EXPECT_EQ(wire->GetConnectSlotType(1), ZBWiiPart::SLOT_PLUG);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(wire->GetConnectSlotSystem(i), FName("LogicWire"));
        EXPECT_EQ(wire->GetConnectSlotTagID(i), -1);
    }
    ASSERT_NE(wire->GetModelInstance(), nullptr);
    EXPECT_EQ(wire->GetWirePart(), 0);
    EXPECT_EQ(wire->GetArrowPart(), 1);
    // Parts 2, 3 and 4 carry the hundreds, tens and ones digits in that order, and billboard
    // shaders 0 to 2 match them.
    for (int i = 0; i < 3; i++) EXPECT_EQ(wire->GetBillboardPart(i), 2 + i);
    // Each billboard has a shader instance of its own on its part.
    for (int i = 0; i < 3; i++) {
        // A digit is picked by shifting the texture in its own instance; one shared by the three
        // parts would show the same digit on all of them.
        EXPECT_EQ(wire->GetModelInstance()->GetPart(0, 2 + i)->GetShaderInstance(), wire->GetBillboardShader(i));
    }
    // These indices are not wire types: an info wire is stored as type 2 but drawn with shader 3,
    // while a logic wire switches between 0 and 1 with its signal.
    EXPECT_EQ(NameOf(wire->GetColorShader(0)), "LogicWireOnShader");
    EXPECT_EQ(NameOf(wire->GetColorShader(1)), "LogicWireOffShader");
    EXPECT_EQ(NameOf(wire->GetColorShader(3)), "LogicWireInfoShader");
    // Off, as a logic wire: the off shader.
    EXPECT_EQ(StripShader(wire), wire->GetColorShader(1));
    ZBWiiSystemValue* value = wire->GetSystemValue(FName("LogicSystem"));
    ASSERT_EQ(value, wire->GetLogicValue());
    ASSERT_EQ(value->GetSourceShapeCount(), 1);
    // It must be the same shape object, not an equal one: the display test raises the signal on
    // GetWireShape() and expects the wire to show it.
    EXPECT_EQ(value->GetSourceShape(0), wire->GetWireShape());
    EXPECT_EQ(wire->GetWireShape()->GetType(), 5);
    EXPECT_EQ(wire->GetWireShape()->GetShapeFlags() & 0x3u, 0u);
    EXPECT_EQ(wire->GetEntityFlags() & 0x300000u, 0u);
    EXPECT_NE(wire->GetEntityFlags() & 0x400u, 0u);
    EXPECT_EQ(wire->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS, 0u);
    EXPECT_EQ(wire->GetHighlight().Offset.z, 10.0f);
    EXPECT_EQ(wire->GetHighlight().Scale.x, 0.0f);
    EXPECT_TRUE(wire->IsLogicPart());
}

// One wire goes through all the cases. Each case joins the input end and lets it go again, so the
// next starts with only the output end joined.
TEST_F(LogicWireTest, GeometryWithNoOneAndTwoEnds) {
    ZBWiiTestGate* a = kit->Gate("A", FVector2(2, 3));
    ZBWiiLogicWire* wire = kit->NewWire();
    // Nothing has been attached yet, so the layout is asked for directly; with no ends the wire
    // shrinks to scale 0.
    wire->ComputeWire();
    EXPECT_EQ(wire->GetScale().x, 0.0f);
    EXPECT_EQ(wire->GetScale().y, 0.0f);

    // One end: from A's logic output (half a unit right of A) to the free end.
    kit->AttachOutput(wire, a, a->LogicOutSlot(0));
    EXPECT_EQ(wire->GetAttachedEnds(), 1);
    EXPECT_EQ(wire->GetScale().x, 1.0f);
    EXPECT_FLOAT_EQ(wire->GetPosition().x, 2.5f);
    EXPECT_FLOAT_EQ(wire->GetPosition().y, 3.0f);
    // The strip is one unit long in its own space, so the image of (1, 0, 0) is the vector from
    // the output end to the far end. The free end is still at the world origin, which gives 0 -
    // 2.5 = -2.5 and 0 - 3 = -3.
    FVector3 tip = PartImage(wire, wire->GetWirePart(), FVector3(1, 0, 0));
    EXPECT_NEAR(tip.x, -2.5f, 1e-5f);
    EXPECT_NEAR(tip.y, -3.0f, 1e-5f);

    struct Case {
        const char* what;
        FVector2 b;        // where the input part stands; its input is half a unit left
        float dx, dy;      // the strip's far end from the output end
    };
    // The first row worked through: B at (6, 6) has its input at (5.5, 6), and taking away the
    // output end (2.5, 3) leaves (3, 3). In the last row the input lands on (2.5, 3) itself, a
    // strip of no length.
    const Case cases[] = {
        {"up and right", FVector2(6, 6), 3.0f, 3.0f},
        {"down and right", FVector2(6, 0), 3.0f, -3.0f},
        {"left and down", FVector2(0, 1), -3.0f, -2.0f},
        {"the ends meet", FVector2(3, 3), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiTestGate* b = kit->Gate("B", c.b);
        kit->AttachInput(wire, b, b->LogicInSlot(0));
        ASSERT_EQ(wire->GetAttachedEnds(), 2);
        wire->PreDraw(0);
        tip = PartImage(wire, wire->GetWirePart(), FVector3(1, 0, 0));
        EXPECT_NEAR(tip.x, c.dx, 1e-4f);
        EXPECT_NEAR(tip.y, c.dy, 1e-4f);
        // This matters for the row where the ends meet: a direction divided by a length of 0 would
        // put values that are not numbers into the transform, across the strip as well as along
        // it.
        EXPECT_TRUE(std::isfinite(PartImage(wire, wire->GetWirePart(), FVector3(0, 1, 0)).x));
        // The strip's texture repeats once a unit.
        auto* strip = static_cast<FWiiShaderInstance*>(wire->GetModelInstance()->GetPart(0, 0)->GetShaderInstance());
        // The scale equals the strip's length: (3, 3) gives about 4.243, and ends that meet give
        // 0.
        EXPECT_NEAR(strip->GetScale(0).x, std::sqrt(c.dx * c.dx + c.dy * c.dy), 1e-4f);
        kit->Detach(wire, wire->GetInputSlot());
        EXPECT_EQ(wire->GetAttachedEnds(), 1);
    }
    kit->Detach(wire, wire->GetOutputSlot());
    EXPECT_EQ(wire->GetAttachedEnds(), 0);
    EXPECT_EQ(wire->GetScale().x, 0.0f);
}

TEST_F(LogicWireTest, LogicOrInfoByTheTagsItJoinsAndTheCountOfJoinedEnds) {
    ZBWiiTestGate* a = kit->Gate("A", FVector2(2, 3), 1, true);
    ZBWiiTestGate* b = kit->Gate("B", FVector2(6, 3), 1, true);
    struct Case {
        const char* what;
        bool infoOut, infoIn;
        int32_t type;
    };
    // One info tag at either end is enough to make an info wire; only logic at both ends leaves a
    // logic wire.
    const Case cases[] = {
        {"logic to logic", false, false, ZBWiiLogicWire::WIRE_LOGIC},
        {"logic to info", false, true, ZBWiiLogicWire::WIRE_INFO},
        {"info to logic", true, false, ZBWiiLogicWire::WIRE_INFO},
        {"info to info", true, true, ZBWiiLogicWire::WIRE_INFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int out = c.infoOut ? a->InfoOutSlot(0) : a->LogicOutSlot(0);
        const int in = c.infoIn ? b->InfoInSlot(0) : b->LogicInSlot(0);
        ZBWiiLogicWire* wire = kit->NewWire();
        kit->AttachOutput(wire, a, out);
        // With one end joined the wire still counts as logic, even when that end is an info
        // output. The type is settled when the second end joins.
        EXPECT_EQ(wire->GetLogicWireType(), ZBWiiLogicWire::WIRE_LOGIC);
        EXPECT_TRUE(wire->IsConnecting(nullptr));
        kit->AttachInput(wire, b, in);
        EXPECT_FALSE(wire->IsConnecting(nullptr));
        EXPECT_EQ(wire->GetLogicWireType(), c.type);
        const bool info = c.type == ZBWiiLogicWire::WIRE_INFO;
        // No signal is raised in this test, so a logic wire shows its off shader.
        EXPECT_EQ(StripShader(wire), wire->GetColorShader(info ? 3 : 1));
        EXPECT_EQ(Drawn(wire, wire->GetArrowPart()), info);
        // The hundreds digit stays hidden on info wires too, here at the first input. The tens
        // digit is drawn even though it is 0.
        EXPECT_FALSE(Drawn(wire, wire->GetBillboardPart(0)));
        EXPECT_EQ(Drawn(wire, wire->GetBillboardPart(1)), info);
        EXPECT_EQ(Drawn(wire, wire->GetBillboardPart(2)), info);
        // Joining a joined end again (duplicated connection words do) keeps the count.
        wire->Connect(wire->GetInputSlot(), in, b, ZBWiiPart::SLOT_CONNECTED);
        // If the second join were counted, the total would be 3, and the two detaches below would
        // leave 1 instead of 0.
        EXPECT_EQ(wire->GetAttachedEnds(), 2);
        // A slot that is not one of the wire's ends.
        EXPECT_EQ(wire->Connect(2, in, b, ZBWiiPart::SLOT_CONNECTED), 0);
        // The result says whether the slot is one of the wire's two ends: 2 and -1 give 0, while
        // an end that is merely free gives 1 further down.
        EXPECT_EQ(wire->Disconnect(-1), 0);
        kit->Detach(wire, wire->GetInputSlot());
        // Losing one end keeps the type; the wire falls back to logic only when the last end goes.
        EXPECT_EQ(wire->GetLogicWireType(), c.type);
        kit->Detach(wire, wire->GetOutputSlot());
        // Detaching a free end changes no count.
        EXPECT_EQ(wire->Disconnect(wire->GetOutputSlot()), 1);
        EXPECT_EQ(wire->GetAttachedEnds(), 0);
        EXPECT_EQ(wire->GetLogicWireType(), ZBWiiLogicWire::WIRE_LOGIC);
        EXPECT_FALSE(Drawn(wire, wire->GetArrowPart()));
        EXPECT_EQ(StripShader(wire), wire->GetColorShader(1));
        wire->Destroy(1);
    }
}

TEST_F(LogicWireTest, TheInfoNumberShowsTensAndOnesOfTheInputItArrivesAt) {
    ZBWiiTestGate* a = kit->Gate("A", FVector2(2, 3), 1, true);
    ZBWiiTestGate* b = kit->Gate("B", FVector2(6, 7), 1, true);
    // Every joined info input gets a fresh one after it; wire up to the 103rd.
    std::vector<ZBWiiLogicWire*> wires;
    // The order matters: input n - 1 must be joined before input n exists, and the same goes for
    // A's outputs. The number shown is the input's place counted from 1, so slot n - 1 shows n.
    for (int n = 1; n <= 103; n++) {
        ASSERT_GE(b->InfoInSlot(n - 1), 0);
        wires.push_back(kit->Wire(a, a->InfoOutSlot(n - 1), b, b->InfoInSlot(n - 1)));
    }
    struct Case {
        int n;
        float hundreds, tens, ones;  // in digit cells
    };
    // The tens cell is n / 10 in whole numbers: 12 gives 1 and 103 gives 10.
    for (const Case& c : {Case{1, 0, 0, 1}, Case{12, 0, 1, 2}, Case{103, 1, 10, 3}}) {
        SCOPED_TRACE(c.n);
        ZBWiiLogicWire* wire = wires[c.n - 1];
        wire->ComputeWire();
        // A digit cell is 1/16 of the texture's height, 0.0625. For 12 the tens shift is 0.0625
        // and the ones shift 0.125; for 103 the three shifts are 0.0625, 0.625 and 0.1875.
        EXPECT_FLOAT_EQ(wire->GetBillboardShader(0)->GetTranslation(0).y, c.hundreds * 0.0625f);
        EXPECT_FLOAT_EQ(wire->GetBillboardShader(1)->GetTranslation(0).y, c.tens * 0.0625f);
        EXPECT_FLOAT_EQ(wire->GetBillboardShader(2)->GetTranslation(0).y, c.ones * 0.0625f);
        // The arrow stands at the input end, the digits at the middle.
        const FVector3 arrow = PartImage(wire, wire->GetArrowPart(), FVector3(0, 0, 0));
        const FVector3 outEnd = wire->GetPosition();
        // Part images are relative to the wire, so its position is added back. B stands at (6, 7)
        // and its info input half a unit left and a quarter up, at (5.5, 7.25), the same for the
        // 1st and the 103rd input.
        EXPECT_NEAR(outEnd.x + arrow.x, 5.5f, 1e-4f);
        EXPECT_NEAR(outEnd.y + arrow.y, 7.25f, 1e-4f);
        const FVector3 ones = PartImage(wire, wire->GetBillboardPart(2), FVector3(0, 0, 0));
        // The ones digit sits 0.125 to the right of the strip's middle, whatever the number.
        EXPECT_NEAR(ones.x, 0.5f * (5.5f - outEnd.x) + 0.125f, 1e-4f);
    }
}

TEST_F(LogicWireTest, AnInfoWireToAProducerMakesATemplateUntilTheLastSuchWireGoes) {
    ZBWiiTestGate* producer = kit->Producer("Producer", FVector2(8, 3));
    ZBWiiTestGate* other = kit->Producer("Other", FVector2(8, 8));
    ZBWiiTestGate* crate = kit->Gate("Crate", FVector2(2, 3), 1, true);
    ZBWiiTestGate* wall = kit->Gate("Wall", FVector2(2, 8), 1, true);
    // Raised before any wire is joined, so the part is already static when the join decides about
    // the template flag.
    wall->RaiseEntityFlags(FEntity::FLAG_STATIC);
    const uint32_t kTemplate = ZBWiiPart::PART_PRODUCER_TEMPLATE;

    // The template's info output to two producers' info inputs.
    ZBWiiLogicWire* first = kit->Wire(crate, crate->InfoOutSlot(0), producer, producer->InfoInSlot(0));
    EXPECT_NE(crate->GetPartFlags() & kTemplate, 0u);
    // Joining output 0 brought a fresh one, so the second wire leaves from output 1.
    ZBWiiLogicWire* second = kit->Wire(crate, crate->InfoOutSlot(1), other, other->InfoInSlot(0));
    // The first wire is let go at the producer's end and the second at the template's end, so both
    // ways of breaking the tie are covered.
    kit->Detach(first, first->GetInputSlot());
    EXPECT_NE(crate->GetPartFlags() & kTemplate, 0u) << "another wire still joins it to a producer";
    kit->Detach(second, second->GetOutputSlot());
    // The first wire still hangs on the crate's output, but with its input end free it ties the
    // crate to no producer, so the flag falls.
    EXPECT_EQ(crate->GetPartFlags() & kTemplate, 0u);

    // A static part never becomes a template.
    kit->Wire(wall, wall->InfoOutSlot(0), producer, producer->InfoInSlot(1));
    EXPECT_EQ(wall->GetPartFlags() & kTemplate, 0u);

    // The producer at the output end: the part at the input end.
    ZBWiiLogicWire* back = kit->Wire(producer, producer->InfoOutSlot(0), crate, crate->InfoInSlot(0));
    EXPECT_NE(crate->GetPartFlags() & kTemplate, 0u);
    kit->Detach(back, back->GetOutputSlot());
    EXPECT_EQ(crate->GetPartFlags() & kTemplate, 0u);

    // A logic wire to a producer ties nothing.
    kit->Wire(crate, crate->LogicOutSlot(0), producer, producer->LogicInSlot(0));
    // The tags decide, not the parts: the same crate and producer joined by logic slots leave the
    // flag down.
    EXPECT_EQ(crate->GetPartFlags() & kTemplate, 0u);
}

TEST_F(LogicWireTest, TheDisplayFollowsTheWireShapeWhileRunningAndIsOffAfterStop) {
    ZBWiiTestGate* a = kit->Gate("A", FVector2(2, 3));
    ZBWiiTestGate* b = kit->Gate("B", FVector2(6, 3));
    ZBWiiLogicWire* wire = kit->Wire(a, a->LogicOutSlot(0), b, b->LogicInSlot(0));
    EXPECT_EQ(wire->GetDisplayState(), ZBWiiLogicWire::DISPLAY_OFF);
    // The signal is raised on the shape by hand, with no run going; the display state catches up
    // at the next Tick.
    wire->GetWireShape()->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
    wire->Tick(1.0f / 60, nullptr, 0);
    EXPECT_EQ(wire->GetDisplayState(), ZBWiiLogicWire::DISPLAY_ON);
    EXPECT_EQ(StripShader(wire), wire->GetColorShader(0));
    wire->GetWireShape()->ClearShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
    wire->Tick(1.0f / 60, nullptr, 0);
    EXPECT_EQ(wire->GetDisplayState(), ZBWiiLogicWire::DISPLAY_OFF);
    EXPECT_EQ(StripShader(wire), wire->GetColorShader(1));
    // Raised and ticked again so that Stop has a lit wire to reset. Without this the checks after
    // Stop would pass on the state left by the previous tick.
    wire->GetWireShape()->RaiseShapeFlags(ZBWiiLogicValue::SIGNAL_HIGH);
    wire->Tick(1.0f / 60, nullptr, 0);
    wire->Stop();
    EXPECT_EQ(wire->GetDisplayState(), ZBWiiLogicWire::DISPLAY_OFF);
    EXPECT_EQ(StripShader(wire), wire->GetColorShader(1));
    // Moving, turning and loosening a wire do nothing; it limits nothing.
    const FVector3 before = wire->GetPosition();
    wire->MoveTo(FVector2(10, 10));
    wire->RotateTo(1.0f);
    wire->Loose(1);
    EXPECT_EQ(wire->GetPosition().x, before.x);
    EXPECT_EQ(wire->GetPartFlags() & ZBWiiPart::PART_LOOSE, 0u);
    FVector2 limited(1, 1);
    // The 5 equals the distance from the (1, 1) passed in to (4, 5), with sides 3 and 4. The asked
    // position comes back unchanged, and without an output the result is 0.
    EXPECT_FLOAT_EQ(wire->GetLimitedPosition(FVector2(4, 5), &limited, 0), 5.0f);
    EXPECT_EQ(limited.x, 4.0f);
    EXPECT_EQ(wire->GetLimitedPosition(FVector2(4, 5), nullptr, 0), 0.0f);
}

TEST_F(LogicWireTest, TheFreeEndFollowsThePointerOfThePlayerLayingIt) {
    ZBWiiUserData* record = AttachUserData(world->game, 0);
    ASSERT_NE(record, nullptr);
    ZBWiiTestGate* a = kit->Gate("A", FVector2(2, 3));
    ZBWiiLogicWire* wire = kit->NewWire();
    kit->AttachOutput(wire, a, a->LogicOutSlot(0));
    // The wire listens only to the player whose current part it is, so this has to be set before
    // the event.
    record->SetPartCurrent(wire, -1);
    FInputMap::EventArgs args{};
    args.Name = FName("IMMPointerPosition");
    args.User = record->GetUser();
    args.Vector[0] = 120.0f;
    args.Vector[1] = 80.0f;
    wire->EventCursorChange(nullptr, &args);
    // The expected point comes from the game's own conversion of the same cursor position, so the
    // test holds whatever the camera shows.
    const FVector2 expected = world->game->GetWorldFromCursorPos(FVector2(120, 80), FVector3(0, 0, 0), 1, nullptr);
    EXPECT_EQ(wire->GetFreeEnd().x, expected.x);
    EXPECT_EQ(wire->GetFreeEnd().y, expected.y);
    EXPECT_EQ(wire->GetFreeEnd().z, 0.0f);
    wire->PreDraw(0);
    const FVector3 tip = PartImage(wire, wire->GetWirePart(), FVector3(1, 0, 0));
    // The free end is kept in world space but the strip starts at the output end, so the output's
    // x of 2.5 is taken off.
    EXPECT_NEAR(tip.x, expected.x - 2.5f, 1e-4f);

    // Not a number, another event, or a wire its player does not hold: nothing.
    args.Vector[0] = kNaN;
    wire->EventCursorChange(nullptr, &args);
    // From here the coordinate is a valid one that would move the end, so each event below can be
    // refused only for its own reason.
    args.Vector[0] = 300.0f;
    args.Name = FName("IMMPointerRotation");
    wire->EventCursorChange(nullptr, &args);
    args.Name = FName("IMMPointerPosition");
    // The right name is back and only the holding differs: the player now holds the gate instead
    // of the wire.
    record->SetPartCurrent(a, -1);
    wire->EventCursorChange(nullptr, &args);
    wire->EventCursorChange(nullptr, nullptr);
    EXPECT_EQ(wire->GetFreeEnd().x, expected.x);
    record->SetPartCurrent(nullptr, -1);
    DetachUserData();
}

TEST_F(LogicWireTest, ADestroyedWireLetsGoOfBothEndsOnBothSides) {
    ZBWiiTestGate* a = kit->Gate("A", FVector2(2, 3));
    ZBWiiTestGate* b = kit->Gate("B", FVector2(6, 3));
    const int out = a->LogicOutSlot(0);
    const int in = b->LogicInSlot(0);
    ZBWiiLogicWire* wire = kit->Wire(a, out, b, in);
    // Shows that the link was there, so the null checks below prove it was undone.
    ASSERT_EQ(a->GetConnectSlotPart(out), wire);
    // The hook is called directly, and the wire itself is still read afterwards.
    wire->Destroyed();
    EXPECT_EQ(a->GetConnectSlotPart(out), nullptr);
    EXPECT_EQ(b->GetConnectSlotPart(in), nullptr);
    EXPECT_EQ(wire->GetAttachedEnds(), 0);
    EXPECT_EQ(wire->GetConnectSlotPart(0), nullptr);
    EXPECT_EQ(wire->GetConnectSlotPart(1), nullptr);
}

TEST_F(LogicWireTest, TheSnapshotCarriesEndsAndTypeInBothByteOrders) {
    ZBWiiTestGate* a = kit->Gate("A", FVector2(2, 3), 1, true);
    ZBWiiTestGate* b = kit->Gate("B", FVector2(6, 3), 1, true);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        // A logic output to an info input gives the info type, so a loaded wire that merely kept
        // its starting type would fail the checks.
        ZBWiiLogicWire* wire = kit->Wire(a, a->LogicOutSlot(0), b, b->InfoInSlot(0));
        ASSERT_EQ(wire->GetLogicWireType(), ZBWiiLogicWire::WIRE_INFO);
        ByteArchive archive(little);
        archive.OpenForSaving();
        wire->Serialize(archive);
        ASSERT_FALSE(archive.IsFailed());
        // The tail: attached ends, then type, in the archive's order.
        const std::vector<uint8_t> tail(archive.bytes.end() - 8, archive.bytes.end());
        // Two 32-bit values: 2 joined ends, then the type, where info is stored as 2. Only the
        // byte order differs.
        const std::vector<uint8_t> expected =
            little ? std::vector<uint8_t>{2, 0, 0, 0, 2, 0, 0, 0} : std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 0, 2};
        EXPECT_EQ(tail, expected);

        ZBWiiLogicWire* copy = kit->NewWire("Copy");
        archive.OpenForLoading();
        copy->Serialize(archive);
        ASSERT_FALSE(archive.IsFailed());
        EXPECT_EQ(copy->GetLogicWireType(), ZBWiiLogicWire::WIRE_INFO);
        EXPECT_EQ(copy->GetAttachedEnds(), 2);
        EXPECT_EQ(copy->GetConnectSlotPart(copy->GetInputSlot()), b);
        EXPECT_EQ(StripShader(copy), copy->GetColorShader(3));

        // A stored type that is neither reads as a logic wire, with an error.
        archive.bytes[archive.bytes.size() - (little ? 4 : 1)] = 7;
        // The 7 went into the type's lowest byte, which is fourth from the end in little-endian
        // and last in big-endian, so both orders read a type of 7.
        ZBWiiLogicWire* odd = kit->NewWire("Odd");
        const int errors = Errors();
        archive.OpenForLoading();
        odd->Serialize(archive);
        // An unknown type is repaired, not refused: the load goes through and logs exactly one
        // error.
        EXPECT_FALSE(archive.IsFailed());
        EXPECT_EQ(odd->GetLogicWireType(), ZBWiiLogicWire::WIRE_LOGIC);
        EXPECT_EQ(Errors(), errors + 1);
        // A tail cut short fails the archive and keeps the wire's type.
        archive.bytes.resize(archive.bytes.size() - 2);
        // Two bytes fewer leave the count of joined ends whole but only half of the type.
        ZBWiiLogicWire* cut = kit->NewWire("Cut");
        archive.OpenForLoading();
        cut->Serialize(archive);
        EXPECT_TRUE(archive.IsFailed());
        EXPECT_EQ(cut->GetLogicWireType(), ZBWiiLogicWire::WIRE_LOGIC);
        for (ZBWiiLogicWire* w : {wire, copy, odd, cut}) {
            // The loaded wires carry slots naming the same two gates as the original. All are
            // cleared one by one before the next byte order joins A and B again.
            for (int s = 0; s < 2; s++) w->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
        }
    }
}

}  // namespace zbwiilogicwiretest
