// The logic base: connectors in pairs, fresh connectors one connection at a
// time up to the limit, and the record tail that brings them back.
#include "game/parts/zbwiilogicbase.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/app/level.h"
#include "support/game/partdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiilogicbasetest {

// Drives a small logic part through spawning, wiring, saving and loading, and compares its slot
// list with a short text along the way. The fixture builds a fresh world for each test; gates and
// the parts they join are spawned into it, and refusals are counted from its log, which a test
// clears just before the call it wants to measure. Connecting makes the slot list grow, so the
// slot numbers used later in a test depend on the earlier connections having succeeded. Records
// pass through an in-memory byte archive, or are written into it by hand to hold a damaged tail.
class LogicBaseTest : public ::testing::Test {
protected:
    void SetUp() override { world = new PartWorld(); }
    void TearDown() override { delete world; }
    int Errors() const { return world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L""); }
    // The codes of the part's slots: "L1" a logic output, "I2" an info input...
    static std::string Slots(const ZBWiiPart* part) {
        std::string text;
        for (int i = 0; i < part->GetConnectSlotCount(); i++) {
            text += part->GetConnectSlotSystem(i) == FName("Logic") ? "L" : "I";
            text += std::to_string(part->GetConnectSlotType(i));
            // A star marks a slot that holds a part, so "L1* L1 " reads as one joined output
            // followed by a free one. The order of the text is the order of the slot indices,
            // which the tests use as arguments to Connect.
            text += part->GetConnectSlotPart(i) ? "*" : "";
            text += " ";
        }
        return text;
    }
    PartWorld* world = nullptr;
};

TEST_F(LogicBaseTest, ConnectorsComeInPairsOfSlotAndInactiveShape) {
    ZBWiiTestLogicPart* gate = world->SpawnLogic("Gate", FVector2(0, 0), true);
    // Slot 0 is the logic input and slot 1 the logic output. The info input at slot 2 comes from
    // the third argument of SpawnLogic; gates spawned without it start as "L2 L1 ".
    EXPECT_EQ(Slots(gate), "L2 L1 I2 ");
    ZBWiiLogicValue* value = gate->GetLogicValue();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(gate->GetSystemValue(FName("LogicSystem")), value);
    EXPECT_EQ(value->GetSourceShapeCount(), 1);
    // The logic input and the info input both count as receivers, while the single output is the
    // only source.
    EXPECT_EQ(value->GetReceiverShapeCount(), 2);
    ZBWiiLogicValue::Logic* out = gate->GetLogicOut(0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(value->GetSourceShape(0), out);
    EXPECT_EQ(out->GetConnectionSlot(), 1);
    EXPECT_EQ(out->GetShapeFlags(), 0u);
    EXPECT_EQ(out->GetType(), ZBWiiSystemValue::KIND_RECT);
    EXPECT_EQ(out->GetPlayerMask(), 0u);
    EXPECT_EQ(out->GetRefCount(), 2);
    EXPECT_EQ(gate->GetConnectSlotTagID(1), ZBWiiTestLogicPart::OUT_TAG);

    // Without a value nothing is added.
    ZBWiiLogicBase bare;
    // Clearing the log here makes the count below belong to the refused call alone. The refusal
    // has three parts: the result -1, one error line, and a gate that still has its three slots.
    world->harness->log.lines.clear();
    EXPECT_EQ(bare.AddLogicOutShape(gate, 0), -1);
    EXPECT_EQ(Errors(), 1);
    EXPECT_EQ(gate->GetConnectSlotCount(), 3);
}

TEST_F(LogicBaseTest, FreshConnectorsAppearOneConnectionAtATime) {
    ZBWiiTestLogicPart* gate = world->SpawnLogic("Gate", FVector2(0, 0), true);
    std::vector<ZBWiiTestLogicPart*> others;
    for (int i = 0; i < 3; i++) others.push_back(world->SpawnLogic("Other", FVector2(2, 0), true));
    // A wire on the output: a second, free output at the same tag.
    ASSERT_EQ(gate->Connect(1, 0, others[0], ZBWiiPart::SLOT_CONNECTED), 1);
    // The new output is appended at index 3, behind the info input, instead of being placed beside
    // the first output. Existing slot indices therefore stay valid while the list grows.
    EXPECT_EQ(Slots(gate), "L2 L1* I2 L1 ");
    EXPECT_EQ(gate->GetConnectSlotTagID(3), ZBWiiTestLogicPart::OUT_TAG);
    ASSERT_EQ(gate->Connect(3, 0, others[1], ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(Slots(gate), "L2 L1* I2 L1* L1 ");
    // A logic input takes one wire: none added. An info input gets a fresh one.
    ASSERT_EQ(gate->Connect(0, 1, others[2], ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(Slots(gate), "L2* L1* I2 L1* L1 ");
    ASSERT_EQ(gate->Connect(2, 1, others[2], ZBWiiPart::SLOT_CONNECTED), 0);  // logic output to info input: refused
    EXPECT_EQ(Slots(gate), "L2* L1* I2 L1* L1 ");
    // The outputs are slots 1, 3 and 4: the gate's own and one more for each of the two wires.
    // Slot 4 is the free one.
    EXPECT_EQ(gate->GetLogicOutCount(), 3);
    EXPECT_EQ(gate->GetLogicInCount(), 1);
    // Disconnecting removes no slot.
    EXPECT_EQ(gate->Disconnect(1), 1);
    EXPECT_EQ(gate->GetConnectSlotCount(), 5);
    // Slots 1 and 4 are both free after the disconnect, so no further output is wanted. A spare is
    // asked for only when none is left.
    EXPECT_FALSE(ZBWiiLogicBase::NeedNewLogicOut(gate));
}

TEST_F(LogicBaseTest, NoFreshConnectorPastTheLimits) {
    ZBWiiTestLogicPart* gate = world->SpawnLogic("Gate", FVector2(0, 0));
    ZBWiiTestLogicPart* other = world->SpawnLogic("Other", FVector2(2, 0));
    // Each new output is joined to the other part's input, so the group stays full.
    int connected = 0;
    // The bound is read again on each turn because the body lengthens the list it walks. The cap
    // of 300 lies above the group limit, so the loop still ends if growth does not stop by itself.
    for (int slot = 1; slot < gate->GetConnectSlotCount() && connected < 300; slot++) {
        if (gate->GetConnectSlotSystem(slot) != FName("Logic") || gate->GetConnectSlotType(slot) != 1) continue;
        gate->ConnectSlot(slot, other, 0, ZBWiiPart::SLOT_CONNECTED);
        // ConnectSlot fills just the gate's side, which lets many outputs name the same input 0 of
        // the other part. Fresh connectors are then requested by hand, whereas Connect alone was
        // enough to make them appear in the test before.
        gate->AddFreshConnectors(gate, 0, 0, 1);
        connected++;
    }
    EXPECT_EQ(gate->GetLogicOutCount(), ZBWiiLogicBase::MAX_GROUP);
    EXPECT_EQ(gate->GetConnectSlotCount(), 1 + ZBWiiLogicBase::MAX_GROUP);
    // Each output is joined by now, yet none is wanted: a full group overrides the wish for a free
    // connector.
    EXPECT_FALSE(ZBWiiLogicBase::NeedNewLogicOut(gate));
    // The slot list never passes 256 either.
    world->harness->log.lines.clear();
    // One input and 255 outputs already fill the 256 slots. The info group is still empty, so it
    // is the length of the slot list, not the group limit, that refuses this shape.
    EXPECT_EQ(gate->AddInfoInShape(gate, 1), -1);
    EXPECT_EQ(gate->GetConnectSlotCount(), ZBWiiLogicBase::MAX_SLOTS);
    EXPECT_EQ(Errors(), 1);
    for (int slot = 0; slot < gate->GetConnectSlotCount(); slot++) gate->ConnectSlot(slot, nullptr, -1, 1);
}

TEST_F(LogicBaseTest, AGateWrittenAndReadGetsItsExtraConnectorsBackAtItsTags) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        ZBWiiTestLogicPart* gate = world->SpawnLogic("Gate", FVector2(0, 0), true);
        std::vector<ZBWiiTestLogicPart*> others;
        for (int i = 0; i < 3; i++) others.push_back(world->SpawnLogic("Other", FVector2(2, 0), true));
        gate->Connect(1, 0, others[0], ZBWiiPart::SLOT_CONNECTED);
        gate->Connect(3, 0, others[1], ZBWiiPart::SLOT_CONNECTED);
        EXPECT_EQ(Slots(gate), "L2 L1* I2 L1* L1 ");
        ByteArchive archive(little);
        archive.OpenForSaving();
        gate->Export(&archive);
        // Head, then the count 2 and the codes 1 1 (the first of each group is the part's own).
        ASSERT_EQ(archive.bytes.size(), 4u + 2u + 2u);
        // The count takes two bytes in the archive's order, so its low byte is at offset 4 in a
        // little-endian record and at offset 5 in a big-endian one. The codes are single bytes and
        // stay at 6 and 7 in both.
        EXPECT_EQ(archive.bytes[little ? 4 : 5], 2);
        EXPECT_EQ(archive.bytes[6], 0x01);
        EXPECT_EQ(archive.bytes[7], 0x01);

        ZBWiiTestLogicPart* copy = world->SpawnLogic("Copy", FVector2(0, 0), true);
        archive.OpenForLoading();
        copy->Import(&archive);
        EXPECT_FALSE(archive.IsFailed());
        // The copy starts as "L2 L1 I2 " and the two codes append one output each. No slot has a
        // star, because the tail brings back connectors and not the wires that were on them.
        EXPECT_EQ(Slots(copy), "L2 L1 I2 L1 L1 ");
        EXPECT_EQ(copy->GetConnectSlotTagID(4), ZBWiiTestLogicPart::OUT_TAG);
        EXPECT_EQ(copy->GetLogicOutCount(), 3);
        for (int slot = 0; slot < gate->GetConnectSlotCount(); slot++) gate->ConnectSlot(slot, nullptr, -1, 1);
        for (ZBWiiTestLogicPart* other : others) {
            for (int slot = 0; slot < other->GetConnectSlotCount(); slot++) other->ConnectSlot(slot, nullptr, -1, 1);
        }
        world->level->Empty();
    }
}

TEST_F(LogicBaseTest, CorruptTailsAreReadNoFurtherThanTheyGo) {
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;  // little-endian count, then codes
        const char* slots;
        bool failed;
        int errors;
    };
    // The low digit of a code is the slot type and the high digit the system: 0x01 gives L1, 0x12
    // gives I2. In the third row the count claims 200 codes and one is present, and even that
    // valid code adds nothing.
    const Case cases[] = {
        {"all four kinds", {4, 0, 0x01, 0x02, 0x11, 0x12}, "L2 L1 L1 L2 I1 I2 ", false, 0},
        {"unknown codes skipped, one line", {3, 0, 0x07, 0x01, 0x33}, "L2 L1 L1 ", false, 1},
        {"count beyond the record", {200, 0, 0x01}, "L2 L1 ", true, 1},
        {"no count", {}, "L2 L1 ", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiTestLogicPart* gate = world->SpawnLogic("Gate", FVector2(0, 0));
        ByteArchive archive(true);
        archive.bytes = c.tail;
        archive.OpenForLoading();
        world->harness->log.lines.clear();
        gate->ImportLogicShapeInfo(gate, &archive, 0, 0, 1, 1);
        EXPECT_EQ(Slots(gate), c.slots);
        EXPECT_EQ(archive.IsFailed(), c.failed);
        // The row gives the least number of error lines; one more is accepted.
        EXPECT_EQ(Errors() >= c.errors && Errors() <= c.errors + 1, true) << Errors();
        world->level->Empty();
    }
    // A group never passes its limit, however many codes a record holds.
    ZBWiiTestLogicPart* gate = world->SpawnLogic("Gate", FVector2(0, 0));
    ByteArchive archive(true);
    archive.bytes = {0x2C, 0x01};  // 300 codes
    archive.bytes.resize(2 + 300, 0x01);
    archive.OpenForLoading();
    world->harness->log.lines.clear();
    // The gate's own output plus 254 codes reach the limit of 255. The other 46 codes are still
    // read, so the archive does not fail, and together they log one line instead of 46.
    gate->ImportLogicShapeInfo(gate, &archive, 0, 0, 1, 1);
    EXPECT_FALSE(archive.IsFailed());
    EXPECT_EQ(gate->GetLogicOutCount(), ZBWiiLogicBase::MAX_GROUP);
    EXPECT_EQ(Errors(), 1);
}

}  // namespace zbwiilogicbasetest
