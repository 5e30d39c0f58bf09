// The part's level record head, its snapshot and the customise conventions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/graphics/shader.h"
#include "game/parts/zbwiipart.h"
#include "support/game/partdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiipartrecordtest {

// Writes parts into in-memory archives, reads them back into fresh parts and checks the resulting
// fields, for the short level head, the full snapshot and the 16-bit connection words. The last
// test covers the customise calls that change colours, looseness, flip and belts. Archives are
// filled first and then reopened for loading, often after their bytes have been patched or cut, to
// show that a failed read leaves the target as it was. Slots hold counted references to their
// partners, so the tests clear joined slots by hand before the level or the world goes away.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override { world = new PartWorld(); }
    void TearDown() override { delete world; }
    int Errors() const { return world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L""); }
    PartWorld* world = nullptr;
};

// The head is one byte of grid x, one byte of grid y and a 16-bit flag word in the archive's byte
// order. Position 7.5 gives 7.5 * 4 + 32 = 62 (0x3E) and 11.5 gives 11.5 * 4 = 46 (0x2E). The
// flags 0x80007 lose their high bits on writing and become 0x0007.
TEST_F(RecordTest, TheHeadInBothByteOrdersAndTheImportFlagRule) {
    struct Case {
        bool little;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {true, {0x3E, 0x2E, 0x07, 0x00}},
        {false, {0x3E, 0x2E, 0x00, 0x07}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.little ? "little-endian" : "big-endian");
        ZBWiiTestPart* part = world->Spawn("Part", FVector2(0, 0));
        part->MoveTo(FVector2(7.5f, 11.5f));
        part->ClearPartFlags(0xFFFFFFFF);
        part->RaisePartFlags(0x80007);
        ByteArchive archive(c.little);
        archive.OpenForSaving();
        EXPECT_EQ(part->Export(&archive), 0);
        EXPECT_EQ(archive.bytes, c.bytes);

        // Read into a part whose word is 0x80000: its high bits stay, 0x4 joins.
        archive.bytes[c.little ? 2 : 3] = 0x03;
        ZBWiiTestPart* copy = world->Spawn("Copy", FVector2(0, 0));
        copy->ClearPartFlags(0xFFFFFFFF);
        // The 0x8 shows that the low half is replaced, not merged: 0x80000 stays, 0x3 comes from
        // the record, 0x4 is added and 0x8 is gone, which makes 0x80007.
        copy->RaisePartFlags(0x80000 | 0x8);
        archive.OpenForLoading();
        EXPECT_EQ(copy->Import(&archive), 0);
        EXPECT_FALSE(archive.IsFailed());
        EXPECT_EQ(copy->GetPartFlags(), 0x80007u);
        EXPECT_EQ(copy->GetGridX(), 62u);
        EXPECT_EQ(copy->GetGridY(), 46u);
        EXPECT_FLOAT_EQ(copy->GetPosition().x, 7.5f);
        EXPECT_FLOAT_EQ(copy->GetPosition().y, 11.5f);

        // A record cut short changes nothing.
        archive.bytes.resize(3);
        // Three bytes leave both grid bytes intact and cut the flag word in half. The grid must
        // still read 0, so nothing may be applied before the whole head has been read.
        ZBWiiTestPart* cut = world->Spawn("Cut", FVector2(0, 0));
        archive.OpenForLoading();
        cut->Import(&archive);
        EXPECT_TRUE(archive.IsFailed());
        EXPECT_EQ(cut->GetPartFlags(), 0x80004u);
        EXPECT_EQ(cut->GetGridX(), 0u);
        // Clears the level's parts so that the next byte order starts from an empty level.
        world->level->Empty();
    }
}

// A part with two slots (one joined), unusual flags and a model offset.
struct Snapshot {
    ZBWiiTestPart* part;
    ZBWiiTestPart* partner;
};
// Slot 0 is joined to the partner's slot 0, while slot 1 has no partner but still carries a
// partner slot number, 2. The parts belong to the world, but whoever calls this must clear slot 0
// of the returned part before the level is emptied or the test ends.
Snapshot MakeSnapshotPart(PartWorld* world) {
    Snapshot s;
    s.part = world->Spawn("Part", FVector2(1, 2));
    s.partner = world->Spawn("Partner", FVector2(3, 2));
    s.part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 1, FName("Rope"), 5);
    s.part->AddConnectSlot(ZBWiiPart::SLOT_JOINT, -1, FName("PipeSystem"), -1);
    s.partner->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, FName("Rope"), -1);
    s.part->Connect(0, 0, s.partner, ZBWiiPart::SLOT_CONNECTED);
    s.part->SetConnectSlotPartSlot(1, 2);
    s.part->RaisePartFlags(0x1040001);
    FMatrix4 offset;
    FtMatrixTranslation(&offset, 0.25f, -0.5f, 2.0f);
    s.part->SetModelOffset(offset);
    return s;
}

// The copy starts with a Belt slot of its own, and exactly two slots are expected after loading,
// so reading replaces the list instead of adding to it.
TEST_F(RecordTest, TheSnapshotCarriesSlotsPartnersFlagsAndOffsetBothWays) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        Snapshot s = MakeSnapshotPart(world);
        ByteArchive archive(little);
        archive.OpenForSaving();
        s.part->Serialize(archive);
        ASSERT_FALSE(archive.IsFailed());

        ZBWiiTestPart* copy = world->Spawn("Copy", FVector2(0, 0));
        copy->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 3, FName("Belt"), -1);
        // Taken before loading, so that the rise of exactly one can be put down to the copy's slot
        // taking its own reference to the partner.
        const int partnerRefs = s.partner->GetRefCount();
        archive.OpenForLoading();
        copy->Serialize(archive);
        ASSERT_FALSE(archive.IsFailed());
        ASSERT_EQ(copy->GetConnectSlotCount(), 2);
        EXPECT_EQ(copy->GetConnectSlotType(0), ZBWiiPart::SLOT_PLUG);
        EXPECT_EQ(copy->GetConnectSlotTagID(0), 1);
        EXPECT_EQ(copy->GetConnectSlotSystem(0), FName("Rope"));
        EXPECT_EQ(copy->GetConnectSlotExtra(0), 5);
        EXPECT_EQ(copy->GetConnectSlotPart(0), s.partner);
        EXPECT_EQ(copy->GetConnectSlotPartSlot(0), 0);
        EXPECT_EQ(copy->GetConnectSlotPartTag(0), 0);
        EXPECT_EQ(copy->GetConnectSlotState(0), ZBWiiPart::SLOT_CONNECTED);
        EXPECT_EQ(s.partner->GetRefCount(), partnerRefs + 1);
        EXPECT_EQ(copy->GetConnectSlotType(1), ZBWiiPart::SLOT_JOINT);
        EXPECT_EQ(copy->GetConnectSlotPart(1), nullptr);
        EXPECT_EQ(copy->GetConnectSlotPartSlot(1), 2);
        EXPECT_EQ(copy->GetPartFlags(), s.part->GetPartFlags());
        EXPECT_EQ(copy->GetModelOffset().m[0][3], 0.25f);
        EXPECT_EQ(copy->GetModelOffset().m[2][3], 2.0f);
        EXPECT_FLOAT_EQ(copy->GetPosition().x, 1.0f);
        // The original and the copy both point at the partner now. Both slots are cleared so that
        // neither keeps a reference when the level is emptied.
        s.part->ConnectSlot(0, nullptr, -1, 1);
        copy->ConnectSlot(0, nullptr, -1, 1);
        world->level->Empty();
    }
}

// Each row damages a fresh copy of one good snapshot, by cutting it short or overwriting one
// 32-bit value. Loading must then fail the archive and leave the target's slots, flags and offset
// as they were, even when the damage comes only after the slots have been read.
TEST_F(RecordTest, ACorruptSnapshotChangesNothingAndFailsTheArchive) {
    Snapshot s = MakeSnapshotPart(world);
    ByteArchive archive(true);
    archive.OpenForSaving();
    s.part->Serialize(archive);
    const std::vector<uint8_t> whole = archive.bytes;
    // Where the slot count sits: after the entity's own form.
    ByteArchive entityOnly(true);
    entityOnly.OpenForSaving();
    // The qualified call skips the part's own override and writes only the base form, so its
    // length is the offset at which the part's data begins.
    s.part->ZBWiiEntity::Serialize(entityOnly);
    const size_t countAt = entityOnly.bytes.size();

    // The target keeps its single Belt slot, its spawn flags 0x80004 and a zero offset, where the
    // snapshot would bring two slots and 0.25. A failed ASSERT_EQ in here leaves only the lambda,
    // not the test.
    auto expectUnchanged = [&](ZBWiiTestPart* copy) {
        ASSERT_EQ(copy->GetConnectSlotCount(), 1);
        EXPECT_EQ(copy->GetConnectSlotSystem(0), FName("Belt"));
        EXPECT_EQ(copy->GetPartFlags(), 0x80004u);
        EXPECT_EQ(copy->GetModelOffset().m[0][3], 0.0f);
    };
    struct Case {
        const char* what;
        size_t cut;        // bytes kept, 0 for all
        int patchAt;       // -1 none; relative to the slot count
        uint32_t patch;    // a 32-bit little-endian value written there
    };
    // The model offset closes the snapshot with 16 floats, 64 bytes, so dropping 66 bytes also
    // takes 2 of the 4 flag bytes, and dropping 3 breaks the last float. The partner index sits
    // six 32-bit words, 24 bytes, from the start of the count, so a cut at 20 ends before it. The
    // count 0xFFFFFFFF reads as -1.
    const Case cases[] = {
        {"cut in the slots", countAt + 20, -1, 0},
        {"cut in the flags", whole.size() - 66, -1, 0},
        {"cut in the offset", whole.size() - 3, -1, 0},
        {"a huge slot count", 0, 0, 0x7FFFFFFF},
        {"a negative slot count", 0, 0, 0xFFFFFFFF},
        {"a partner outside the table", 0, 4 + 4 + 4 + 4 + 4 + 4, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiTestPart* copy = world->Spawn("Copy", FVector2(0, 0));
        copy->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 3, FName("Belt"), -1);
        ByteArchive broken(true);
        broken.objects = archive.objects;
        // Copying the table copies bare pointers, so each object gets another reference for the
        // second archive to own.
        for (FObject* object : broken.objects) object->AddRef();
        broken.bytes = whole;
        if (c.cut) broken.bytes.resize(c.cut);
        if (c.patchAt >= 0) {
            // Writes the lowest byte first to match the little-endian archive: 0x7FFFFFFF is
            // stored as FF FF FF 7F.
            for (int k = 0; k < 4; k++) broken.bytes[countAt + c.patchAt + k] = uint8_t(c.patch >> (8 * k));
        }
        broken.OpenForLoading();
        copy->Serialize(broken);
        EXPECT_TRUE(broken.IsFailed());
        expectUnchanged(copy);
    }
    // A partner that is not a part.
    ZBWiiTestPart* copy = world->Spawn("Copy", FVector2(0, 0));
    copy->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 3, FName("Belt"), -1);
    ByteArchive foreign(true);
    foreign.bytes = whole;
    // Rebuilds the object table in the same order, with the level in the partner's place. The
    // index in the bytes is therefore still valid, but it leads to an object of the wrong class.
    for (FObject* object : archive.objects) foreign.Add(object == s.partner ? world->level : object);
    foreign.OpenForLoading();
    copy->Serialize(foreign);
    EXPECT_TRUE(foreign.IsFailed());
    expectUnchanged(copy);
    // Only the original needs clearing, as the failed loads left no copy joined to the partner.
    s.part->ConnectSlot(0, nullptr, -1, 1);
}

// A word holds the partner's slot in the high byte and its index in the written list in the low
// byte, so 0x0103 is part 3, slot 1. An index of 0xFF means no partner: 0xFFFF was never joined,
// while 0x02FF still remembers slot 2 after Disconnect. A socket has no word, so a connection is
// recorded from the plug's side.
TEST_F(RecordTest, ConnectionWordsNameThePartnersPlaceInTheWrittenList) {
    std::vector<ZBWiiTestPart*> parts;
    for (int i = 0; i < 4; i++) parts.push_back(world->Spawn(("P" + std::to_string(i)).c_str(), FVector2(i, 0)));
    ZBWiiTestPart* part = parts[0];
    part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);    // joined to part 3, slot 1
    part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);    // never joined
    part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Rope"), -1);    // joined to slot 2 once
    part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);  // no word
    for (int s = 0; s < 3; s++) parts[3]->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
    ASSERT_EQ(part->Connect(0, 1, parts[3], ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(part->Connect(2, 2, parts[3], ZBWiiPart::SLOT_CONNECTED), 1);
    part->Disconnect(2);
    ZBWiiPart* written[4] = {parts[0], parts[1], parts[2], parts[3]};
    EXPECT_TRUE(part->IsSlotWritten(0));
    EXPECT_FALSE(part->IsSlotWritten(3));
    EXPECT_EQ(part->GetConnectionWord(0, written, 4), 0x0103);
    EXPECT_EQ(part->GetConnectionWord(1, written, 4), 0xFFFF);
    EXPECT_EQ(part->GetConnectionWord(2, written, 4), 0x02FF);
    // A partner that is not among the written parts.
    EXPECT_EQ(part->GetConnectionWord(0, written, 3), 0x01FF);
    part->ConnectSlot(0, nullptr, -1, ZBWiiPart::SLOT_FREE);

    // Reading: both sides joined through the check, or nothing.
    struct Case {
        const char* what;
        uint16_t word;
        int version;
        int joined;
        int errors;
    };
    // Version 1 splits the word differently, with the slot in the top two bits and the index in
    // the lower 14: 0x4003 is slot 1, part 3, and 0x3FFF is none. The last three rows name index 7
    // in a list of 4, slot 9 on a partner that has 3 slots, and part 0, which is the reader
    // itself.
    const Case cases[] = {
        {"part 3, slot 1", 0x0103, 2, 1, 0},
        {"none", 0xFFFF, 2, 0, 0},
        {"none, slot kept", 0x02FF, 2, 0, 0},
        {"version 1: part 3, slot 1", 0x4003, 1, 1, 0},
        {"version 1: none", 0x3FFF, 1, 0, 0},
        {"beyond the list", 0x0107, 2, 0, 1},
        {"a slot the partner lacks", 0x0903, 2, 0, 1},
        {"the part itself", 0x0000, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Errors counts over the kept log lines, so they are cleared to make the count belong to
        // this row alone.
        world->harness->log.lines.clear();
        EXPECT_EQ(part->ConnectByWord(0, c.word, c.version, written, 4), c.joined);
        EXPECT_EQ(part->GetConnectSlotPart(0), c.joined ? parts[3] : nullptr);
        EXPECT_EQ(parts[3]->GetConnectSlotPart(1), c.joined ? part : nullptr);
        if (c.joined) {
            EXPECT_EQ(parts[3]->GetConnectSlotPartSlot(1), 0);
        }
        // A word that means no partner is normal and logs nothing; a word that cannot be honoured
        // logs exactly one error.
        EXPECT_EQ(Errors(), c.errors);
        part->ConnectSlot(0, nullptr, -1, ZBWiiPart::SLOT_FREE);
        // The two sides are cleared separately, so that the next row finds both slots free.
        parts[3]->ConnectSlot(1, nullptr, -1, ZBWiiPart::SLOT_FREE);
    }
}

TEST_F(RecordTest, CustomiseConventions) {
    ZBWiiTestPart* part = world->Spawn("Part", FVector2(0, 0));
    // A simple instance of the crate and five colour shaders.
    FSimpleModelInstance* instance = static_cast<FSimpleModelInstance*>(FObject::StaticConstructObject(
        FSimpleModelInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    instance->Init(world->Crate());
    part->SetModelInstance(instance);
    // The part holds the instance from here on; the raw pointer stays usable below only while the
    // part keeps it.
    instance->Release();
    FShader* shaders[5];
    for (int i = 0; i < 5; i++) {
        shaders[i] = static_cast<FShader*>(
            FObject::StaticConstructObject(FShader::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        part->SetColorShader(i, shaders[i]);
    }
    // Index 7 is not a part of the crate, so every call also shows that a missing part is passed
    // over while part 0 still gets its shader.
    const int32_t parts[] = {0, 7};
    struct Case {
        int32_t value;
        int32_t color;
    };
    // Values wrap into 0 to 4, negative ones too: 7 gives 2, -1 gives 4 and -5 gives 0. The
    // smallest int gives 2 and is written as a subtraction because 2147483648 does not fit in an
    // int. This row comes last, which is why shader 2 is expected further down.
    for (const Case& c : {Case{7, 2}, Case{0, 0}, Case{4, 4}, Case{-1, 4}, Case{-5, 0}, Case{-2147483647 - 1, 2}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(part->CustomizeColor(c.value, parts, 2), c.color);
        EXPECT_EQ(instance->GetPart(0, 0)->GetShader(), shaders[c.color]);
    }
    // Colours and parts outside what exists change nothing.
    part->UpdateColorShader(5, 0);
    part->UpdateColorShader(-1, 0);
    part->UpdateColorShader(1, 3);
    EXPECT_EQ(instance->GetPart(0, 0)->GetShader(), shaders[2]);
    // Released only now because the checks above compare the instance's shader with these
    // pointers.
    for (FShader* shader : shaders) shader->Release();

    // Loose: any nonzero value, unless a logic connector is joined.
    part->CustomizeLoose(5);
    EXPECT_TRUE(part->IsLoose());
    part->CustomizeLoose(0);
    EXPECT_FALSE(part->IsLoose());
    ZBWiiTestLogicPart* gate = world->SpawnLogic("Gate", FVector2(2, 0));
    part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Logic"), -1);
    part->Connect(0, 1, gate, ZBWiiPart::SLOT_CONNECTED);
    // The gate is joined at the Logic slot, so the request is refused and the part stays as the
    // call with 0 left it.
    part->CustomizeLoose(1);
    EXPECT_FALSE(part->IsLoose());
    part->ConnectSlot(0, nullptr, -1, 1);

    // Players and flip.
    // Kept whole, beyond the four players' bits.
    part->CustomizeInteractiveID(0x1F);
    EXPECT_EQ(part->GetPartInteractiveFlags(), 0x1Fu);
    // The flip is stored as 0 or 1, so 3 reads back as 1.
    part->CustomizeFlip(3);
    EXPECT_EQ(part->GetFlipped(), 1);

    // Belt wheel: cleared, the belt at its slot goes and the slot is free.
    ZBWiiTestPart* belt = world->Spawn("Belt", FVector2(3, 0));
    // The Logic socket added earlier is still slot 0, so this one gets index 1; the returned index
    // is used instead of a fixed number.
    const int slot = part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Belt"), -1);
    belt->AddConnectSlot(ZBWiiPart::SLOT_PLUG, -1, FName("Belt"), -1);
    part->Connect(slot, 0, belt, ZBWiiPart::SLOT_CONNECTED);
    part->CustomizeBeltwheel(1, slot);
    EXPECT_NE(part->GetPartFlags() & ZBWiiPart::PART_BELT_WHEEL, 0u);
    EXPECT_FALSE(belt->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    // Clearing the wheel marks the belt as destroyed and resets the slot's partner, state and tag.
    // The belt object can still be read afterwards, which the flag check relies on.
    part->CustomizeBeltwheel(0, slot);
    EXPECT_EQ(part->GetPartFlags() & ZBWiiPart::PART_BELT_WHEEL, 0u);
    EXPECT_TRUE(belt->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_EQ(part->GetConnectSlotPart(slot), nullptr);
    EXPECT_EQ(part->GetConnectSlotState(slot), ZBWiiPart::SLOT_FREE);
    EXPECT_EQ(part->GetConnectSlotPartTag(slot), -1);
    // Without a belt it only clears the flag; any slot index is safe.
    part->CustomizeBeltwheel(1, 99);
    part->CustomizeBeltwheel(0, 99);
    EXPECT_EQ(part->GetPartFlags() & ZBWiiPart::PART_BELT_WHEEL, 0u);

    // The base handles no name.
    part->ZBWiiPart::Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    EXPECT_EQ(part->ZBWiiPart::GetCustomizeValue(FName("Color")), 0);
    EXPECT_EQ(part->ZBWiiPart::GetCustomizeValue(FName("Anything")), 0);
    // The double keeps what it is given, through the virtual slots.
    ZBWiiPart* base = part;
    // Called through a base pointer, the same methods now reach the double: -9 comes back for the
    // name it was stored under, and 0 for a name that was never set.
    base->Customize(FName("Value1"), ZBWiiPart::CustomizeValue{-9});
    EXPECT_EQ(base->GetCustomizeValue(FName("Value1")), -9);
    EXPECT_EQ(base->GetCustomizeValue(FName("Value2")), 0);
}

}  // namespace zbwiipartrecordtest
