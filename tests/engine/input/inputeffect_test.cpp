/*
 * Checks that input effects survive being written to a memory archive and read back, that a failed
 * read changes nothing, and that the importer and class registration behave. Most tests build an
 * effect, turn it into bytes with Write, alter or cut those bytes, then load them with Read into
 * an effect and compare fields. Both helpers go through the same Serialize call, whose direction
 * comes from the archive's saving or loading flag. The byte order flag given to Read must match
 * the one given to Write.
 */
#include "engine/input/inputeffect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/app/classbyname.h"
#include "engine/app/registration.h"
#include "engine/core/property.h"
#include "engine/input/inputdevicewii.h"
#include "engine/input/importinputeffectffe.h"
#include "engine/input/periodicinputeffect.h"
#include "engine/input/rumbleinputeffect.h"
#include "support/modules/testdevices.h"

namespace inputeffect_test {

class InputEffectTest : public ::testing::Test {
protected:
    // The class system must run before a test creates an object and until the last one is gone, so
    // the tests release their objects before they return.
    void SetUp() override { StartTestClassSystem(); }
    void TearDown() override { StopTestClassSystem(); }

    // Writes the object with the archive flags and returns the bytes.
    static std::vector<uint8_t> Write(FObject* object, uint32_t flags) {
        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING | flags, 0, FName::NONE);
        object->Serialize(archive);
        // The bytes are copied out while the archive is still open, so the result doesn't depend
        // on its buffer after Close.
        std::vector<uint8_t> bytes(archive.GetData(), archive.GetData() + archive.Size());
        archive.Close();
        return bytes;
    }
    // Reads the object from bytes; false when the archive failed.
    static bool Read(FObject* object, const std::vector<uint8_t>& bytes, uint32_t flags) {
        FMemArchive archive;
        // The bytes go in raw, without the caller's flags, so swapped input stays swapped. Only
        // the second Open applies the flags, and it reads what this first pass left in the
        // archive.
        archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
        archive.Write(bytes.data(), static_cast<unsigned int>(bytes.size()));
        archive.Close();
        archive.Open(FArchive::FLAG_LOADING | flags, 0, FName::NONE);
        object->Serialize(archive);
        // Failure shows only in the archive's state, so it has to be asked after Serialize has
        // run.
        return !archive.IsFailed();
    }
};

TEST_F(InputEffectTest, RumbleWritesDurationMotorsThenFlags) {
    FRumbleInputEffect* rumble = new (nullptr, FName("Vase"), FName::NONE, 0) FRumbleInputEffect();
    EXPECT_EQ(rumble->m_Flags, 0u);
    EXPECT_EQ(rumble->m_Duration, 1.0f);
    std::vector<uint8_t> bytes = Write(rumble, 0);
    // The object's words, the two values, the count, then Duration 1.0, the motors 1.0, flags 0.
    const uint8_t tail[] = {0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0, 0, 0, 0, 0};
    // Guards the subtraction below: with fewer than 36 bytes the comparison would start before the
    // buffer.
    ASSERT_GE(bytes.size(), sizeof(tail));
    EXPECT_EQ(0, std::memcmp(bytes.data() + bytes.size() - sizeof(tail), tail, sizeof(tail)));

    // Flags 3 read back: Looping, the other bit kept.
    bytes[bytes.size() - 1] = 3;
    // The last 16 bytes are four big-endian words, so Duration starts 16 from the end. Changing
    // its first two bytes turns 3F 80 00 00 (1.0) into 40 00 00 00 (2.0).
    bytes[bytes.size() - 16] = 0x40;  // Duration 2.0
    bytes[bytes.size() - 15] = 0x00;
    FRumbleInputEffect* loaded = new (nullptr, FName("Loaded"), FName::NONE, 0) FRumbleInputEffect();
    ASSERT_TRUE(Read(loaded, bytes, 0));
    EXPECT_TRUE(loaded->IsLooping());
    EXPECT_EQ(loaded->m_Flags, 3u);
    EXPECT_EQ(loaded->m_Duration, 2.0f);
    // The two effects have different names, so equal bytes also show that the name is no part of
    // the record.
    EXPECT_EQ(Write(loaded, 0), bytes);

    // Little-endian: each word turned, the order kept.
    std::vector<uint8_t> swapped = Write(loaded, FArchive::FLAG_SWAP);
    const uint8_t swappedTail[] = {0, 0, 0, 0x40, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 3, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(swapped.data() + swapped.size() - 16, swappedTail, 16));
    FRumbleInputEffect* again = new (nullptr, FName("Again"), FName::NONE, 0) FRumbleInputEffect();
    ASSERT_TRUE(Read(again, swapped, FArchive::FLAG_SWAP));
    EXPECT_EQ(again->m_Flags, 3u);
    EXPECT_EQ(again->m_Duration, 2.0f);
    again->Release();

    // The lookup goes through the loaded object itself, so it has to come before its Release.
    FProperty* looping = loaded->FindProperty(FName("Looping"));
    EXPECT_NE(looping, nullptr);
    EXPECT_NE(loaded->FindProperty(FName("RightMotor")), nullptr);
    rumble->Release();
    loaded->Release();
}

TEST_F(InputEffectTest, PeriodicRoundTripsInBothByteOrders) {
    for (uint32_t flags : {0u, uint32_t(FArchive::FLAG_SWAP)}) {
        FPeriodicInputEffect* effect = new (nullptr, FName("P"), FName::NONE, 0) FPeriodicInputEffect();
        EXPECT_EQ(effect->m_TimeValue, 1000000u);
        // Every byte differs, so a wrong order can't pass unnoticed. Swapping the two 32-bit
        // halves separately would give 4 3 2 1 8 7 6 5 instead of 8 7 6 5 4 3 2 1.
        effect->m_TimeValue = 0x0102030405060708ull;
        effect->m_FirstValue = 0x1112131415161718ull;
        // The largest 32-bit value checks that the second word of an entry comes back whole.
        const FInputEffect::Entry entries[] = {{1, 2}, {3, 0xFFFFFFFFu}};
        effect->SetEntries(entries, 2);
        std::vector<uint8_t> bytes = Write(effect, flags);
        // The 64-bit value is turned as one unit.
        const uint8_t big[] = {1, 2, 3, 4, 5, 6, 7, 8}, little[] = {8, 7, 6, 5, 4, 3, 2, 1};
        EXPECT_EQ(0, std::memcmp(bytes.data() + bytes.size() - 8, flags ? little : big, 8)) << flags;

        FPeriodicInputEffect* loaded = new (nullptr, FName("Q"), FName::NONE, 0) FPeriodicInputEffect();
        ASSERT_TRUE(Read(loaded, bytes, flags));
        EXPECT_EQ(loaded->m_TimeValue, 0x0102030405060708ull);
        EXPECT_EQ(loaded->m_FirstValue, 0x1112131415161718ull);
        // The count is asserted, not just expected, because the next line indexes the second
        // entry.
        ASSERT_EQ(loaded->GetEntryCount(), 2u);
        EXPECT_EQ(loaded->GetEntries()[1].Second, 0xFFFFFFFFu);
        effect->Release();
        loaded->Release();
    }
}

// Reading is all or nothing: base values, entries, object words and the effect's own words must
// all keep their old values when any part of the record fails.
TEST_F(InputEffectTest, AFailedReadLeavesTheEffectAsItWas) {
    FRumbleInputEffect* effect = new (nullptr, FName("E"), FName::NONE, 0) FRumbleInputEffect();
    const FInputEffect::Entry entries[] = {{7, 8}};
    effect->SetEntries(entries, 1);
    // Taken while Duration is still 1.0, so a later partial load would overwrite the 0.5 set in
    // the loop and be seen.
    std::vector<uint8_t> good = Write(effect, 0);
    // A record of another effect whose base part reads well (other values,
    // entries and object words) and whose own words end early.
    FRumbleInputEffect* other = new (nullptr, FName("O"), FName::NONE, 0) FRumbleInputEffect();
    const FInputEffect::Entry others[] = {{1, 2}, {3, 4}};
    other->SetEntries(others, 2);
    // These values differ from those of the effect under test, so a base part applied before the
    // failure would show in the checks below.
    other->m_FirstValue = 99;
    other->SetFlags(0x40);
    other->SetLanguage(3);
    std::vector<uint8_t> otherCut = Write(other, 0);
    // Drops half of the closing four-byte flags word; everything before it can still be read.
    otherCut.resize(otherCut.size() - 2);
    other->Release();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        // object words, two values, a count of a billion entries
        {"huge count", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0x3B, 0x9A, 0xCA, 0x00}},
        {"negative count", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0xFF, 0xFF, 0xFF, 0xFF}},
        {"rumble words cut short", std::vector<uint8_t>(good.begin(), good.end() - 2)},
        {"another effect's rumble words cut short", otherCut},
    };
    // Taken before any read, as the reference for the object's own flags. These are separate from
    // m_Flags, the last word of the rumble record.
    const uint32_t flags = effect->GetFlags();
    for (const Case& c : cases) {
        // Set again for each case, so one case can't hide or cause a failure in the next.
        effect->SetDuration(0.5f);
        EXPECT_FALSE(Read(effect, c.bytes, 0)) << c.what;
        EXPECT_EQ(effect->m_Duration, 0.5f) << c.what;
        ASSERT_EQ(effect->GetEntryCount(), 1u) << c.what;
        EXPECT_EQ(effect->GetEntries()[0].First, 7u) << c.what;
        EXPECT_EQ(effect->m_FirstValue, 0u) << c.what;
        EXPECT_EQ(effect->GetFlags(), flags) << c.what;
        EXPECT_EQ(effect->GetLanguage(), 0) << c.what;
    }
    // The same for a periodic effect.
    FPeriodicInputEffect* periodic = new (nullptr, FName("P"), FName::NONE, 0) FPeriodicInputEffect();
    periodic->SetEntries(entries, 1);
    FPeriodicInputEffect* source = new (nullptr, FName("S"), FName::NONE, 0) FPeriodicInputEffect();
    source->SetEntries(others, 2);
    source->m_TimeValue = 5;
    std::vector<uint8_t> cut = Write(source, 0);
    // The record ends with the 64-bit time value, so one missing byte makes that last read fail
    // after two entries have been read.
    cut.resize(cut.size() - 1);
    source->Release();
    EXPECT_FALSE(Read(periodic, cut, 0));
    ASSERT_EQ(periodic->GetEntryCount(), 1u);
    EXPECT_EQ(periodic->GetEntries()[0].First, 7u);
    // Still the default, neither the source's 5 nor a partly read number.
    EXPECT_EQ(periodic->m_TimeValue, 1000000u);
    periodic->Release();
    effect->Release();
}

TEST_F(InputEffectTest, TheFfeImporterImportsNothing) {
    FImportInputEffectFFE* importer = new (nullptr, FName("I"), FName::NONE, 0) FImportInputEffectFFE();
    EXPECT_EQ(importer->GetImportClass(), FInputEffect::StaticGetClass());
    EXPECT_EQ(importer->GetExtensionCount(), 1u);
    // Index 5 lies past the single extension, and the answer is still ffe: the index doesn't
    // select anything here.
    EXPECT_STREQ(importer->GetExtension(5), L"ffe");
    EXPECT_EQ(importer->ImportObject(L"any.ffe", nullptr, FName("X"), FName::NONE, nullptr, nullptr), nullptr);
    importer->Release();
    // Asks again through the static entry point, with the derived rumble class instead of the
    // importer's own FInputEffect; the result is null there too.
    EXPECT_EQ(FImport::StaticImportObject(L"rumble.ffe", FRumbleInputEffect::StaticGetClass(), nullptr, FName("R"),
                                          FName::NONE, nullptr, nullptr),
              nullptr);
}

TEST_F(InputEffectTest, RegisteringTwiceKeepsEachClassOnce) {
    // The class pointers are taken before registration is repeated. A second class object under
    // the same name would give a different address afterwards.
    FClass* rumble = FRumbleInputEffect::StaticGetClass();
    FClass* device = FInputDevice::StaticGetClass();
    _FtRegisterInputClasses();
    EXPECT_EQ(FRumbleInputEffect::StaticGetClass(), rumble);
    EXPECT_EQ(FInputDevice::StaticGetClass(), device);
    EXPECT_EQ(FtFindClassByName("FInputDeviceWii"), FInputDeviceWii::StaticGetClass());
    // The link to the base class must also lead to the one registered FInputEffect, not to a
    // duplicate.
    EXPECT_EQ(FRumbleInputEffect::StaticGetClass()->GetSuperClass(), FInputEffect::StaticGetClass());
}

}  // namespace inputeffect_test
