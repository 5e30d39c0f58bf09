/*
 * Checks the sample resource from construction through Init, saving and loading to the class
 * registration that makes it available. Stored builds an expected stream by hand from ObjectPart
 * and Word, and the tests compare it with what the sample writes, or feed it back through Read to
 * see it accepted or refused. The fixture supplies Make, Written, Read and DataOf, and its log
 * counts the errors. The last test takes the sound classes down and up again and leaves them
 * registered, since it makes a sample afterwards.
 */
#include "engine/sound/sample.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/app/registration.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/sound/importsampleogg.h"
#include "engine/sound/importsamplewav.h"
#include "engine/sound/sounddevice.h"
#include "engine/sound/sounddevicewii.h"
#include "soundfixture.h"

namespace sample_test {

// The object part as the engine's own writer makes it, in a stream order.
Bytes ObjectPart(uint32_t order) {
    FSample* empty = new (nullptr, FName("Part"), FName::NONE, 0) FSample();
    Bytes all;
    {
        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING | order, 0, FName("Sound"));
        // The qualified call bypasses FSample's own Serialize, so the archive receives the FObject
        // part alone and Stored can append the sample's fields by hand.
        empty->FObject::Serialize(archive);
        all.assign(archive.GetData(), archive.GetData() + archive.Size());
    }
    empty->Release();
    return all;
}

// Gives the four bytes of one field as the archive stores them. 22050 is 0x5622: with FLAG_SWAP it
// becomes 22 56 00 00, without it 00 00 56 22.
Bytes Word(uint32_t v, uint32_t order) {
    if (order & FArchive::FLAG_SWAP) return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// A stored sample: the object part, the six fields, the data as stored.
Bytes Stored(uint32_t order, std::vector<uint32_t> fields, const Bytes& data) {
    // The fields come in the order Channels, Frequency, BitsPerSample, Format, DataSize, PCMSize.
    // The data is appended untouched, so a caller with 16-bit PCM must pass its words already low
    // byte first. A shorter field list makes a truncated stream.
    Bytes out = ObjectPart(order);
    for (uint32_t f : fields) {
        Bytes w = Word(f, order);
        out.insert(out.end(), w.begin(), w.end());
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

using SampleTest = SoundTest;

TEST_F(SampleTest, ConstructsEmptyAndRegistersItsProperties) {
    FSample* s = Make<FSample>("S");
    EXPECT_EQ(s->Channels, 0u);
    EXPECT_EQ(s->Format, FSample::FORMAT_UNKNOWN);
    EXPECT_EQ(s->Data, nullptr);
    for (const char* name : {"Channels", "Frequency", "BitsPerSample", "Format", "DataSize", "PCMSize"}) {
        FProperty* p = s->FindProperty(FName(name));
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->GetCategory(), FName("Sample")) << name;
        EXPECT_EQ(p->GetFlags(), 2u) << name;
    }
    auto* format = static_cast<FEnumProperty*>(s->FindProperty(FName("Format")));
    const auto& enumerators = format->GetEnumerators();
    ASSERT_EQ(enumerators.GetCount(), 3);
    EXPECT_EQ(enumerators[0].Name, FName("FORMAT_UNKNOWN"));
    EXPECT_EQ(enumerators[1].Name, FName("FORMAT_OGG"));
    EXPECT_EQ(enumerators[2].Value, 2);
    EXPECT_EQ(FSample::StaticGetClass()->GetSuperClass(), FResource::StaticGetClass());
    s->Release();
}

TEST_F(SampleTest, InitCopiesTheDataAndLimitsPcmToIt) {
    FSample* s = Make<FSample>("S");
    const uint8_t bytes[] = {1, 2, 3, 4};
    uint64_t id = s->GetResID();
    // The arguments after the rate are the PCM size and then the data size. Here 100 PCM bytes are
    // claimed for 4 stored ones, which raw PCM cannot have but compressed data can.
    ASSERT_TRUE(s->Init(FSample::FORMAT_PCM, 1, 16, 22050, 100, 4, bytes));
    EXPECT_NE(s->GetResID(), id);
    EXPECT_EQ(DataOf(s), Bytes(bytes, bytes + 4));
    EXPECT_NE(s->Data, bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->Data) % 32, 0u);
    EXPECT_EQ(s->PCMSize, 4u);  // not past the data
    ASSERT_TRUE(s->Init(FSample::FORMAT_OGG, 2, 16, 44100, 100, 4, bytes));
    EXPECT_EQ(s->PCMSize, 100u);  // the decoded length
    s->Release();
}

TEST_F(SampleTest, SixteenBitPcmIsStoredLittleEndianInEitherOrderAndDataStays) {
    const uint8_t big[] = {0x12, 0x34, 0xAB, 0xCD};  // two samples, as held in memory
    for (uint32_t order : {kBig, kLittle}) {
        SCOPED_TRACE(order);
        FSample* s = Make<FSample>("S");
        // The order flag governs the six fields but not the PCM words: 0x1234 must be stored as 34
        // 12 in both rounds, so the same data bytes are expected for kBig and kLittle.
        ASSERT_TRUE(s->Init(FSample::FORMAT_PCM, 1, 16, 22050, 4, 4, big));
        Bytes written = Written(s, order);
        EXPECT_EQ(written, Stored(order, {1, 22050, 16, 2, 4, 4}, {0x34, 0x12, 0xCD, 0xAB}));
        EXPECT_EQ(DataOf(s), Bytes(big, big + 4));  // the save turned the words back
        FSample* loaded = Make<FSample>("L");
        ASSERT_TRUE(Read(loaded, written, order));
        EXPECT_EQ(DataOf(loaded), Bytes(big, big + 4));
        EXPECT_EQ(loaded->Frequency, 22050u);
        EXPECT_EQ(loaded->Format, FSample::FORMAT_PCM);
        s->Release();
        loaded->Release();
    }
}

TEST_F(SampleTest, EightBitAndOggDataAreStoredByteForByte) {
    const Bytes eight = {0, 128, 255};
    const Bytes ogg = soundfiles::Ogg(1, 22050, 2000);
    struct Case {
        FSample::FORMAT format;
        uint32_t bits;
        const Bytes* data;
    } cases[] = {{FSample::FORMAT_PCM, 8, &eight}, {FSample::FORMAT_OGG, 16, &ogg}};
    for (const Case& c : cases) {
        FSample* s = Make<FSample>("S");
        ASSERT_TRUE(s->Init(c.format, 1, c.bits, 22050, 77, uint32_t(c.data->size()), c.data->data()));
        Bytes written = Written(s, kLittle);
        // All samples are made with a PCM size of 77. For 8-bit PCM it is cut to the 3 bytes
        // present; for OGG it stays 77, because the decoded length says nothing about the stored
        // one.
        uint32_t pcm = c.format == FSample::FORMAT_PCM ? 3 : 77;
        EXPECT_EQ(written, Stored(kLittle, {1, 22050, c.bits, c.format, uint32_t(c.data->size()), pcm}, *c.data));
        FSample* loaded = Make<FSample>("L");
        ASSERT_TRUE(Read(loaded, written, kLittle));
        EXPECT_EQ(DataOf(loaded), *c.data);
        s->Release();
        loaded->Release();
    }
}

// Each case spoils one thing in an otherwise plausible stream. A refused read must log exactly one
// error and leave the data, the bit depth and the resource ID as they were, so fields may not be
// assigned to the sample before the whole stream has been accepted.
TEST_F(SampleTest, DamagedStoredSamplesFailTheArchiveAndLeaveTheSample) {
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"format 7", Stored(kBig, {1, 22050, 16, 7, 2, 2}, {0, 0})},
        {"three channels", Stored(kBig, {3, 22050, 16, 2, 2, 2}, {0, 0})},
        {"24 bits", Stored(kBig, {1, 22050, 24, 2, 3, 3}, {0, 0, 0})},
        {"rate too high", Stored(kBig, {1, 400000, 16, 2, 2, 2}, {0, 0})},
        {"odd 16-bit data", Stored(kBig, {1, 22050, 16, 2, 3, 3}, {0, 0, 0})},
        {"data past the stream", Stored(kBig, {1, 22050, 16, 2, 0x7FFFFFF0, 2}, {0, 0})},
        {"fields cut short", Stored(kBig, {1, 22050, 16}, {})},
    };
    FSample* s = Make<FSample>("Kept");
    const uint8_t kept[] = {9, 8};
    ASSERT_TRUE(s->Init(FSample::FORMAT_PCM, 1, 8, 8000, 2, 2, kept));
    uint64_t id = s->GetResID();
    for (const Case& c : cases) {
        m_Log.lines.clear();
        EXPECT_FALSE(Read(s, c.bytes, kBig)) << c.what;
        EXPECT_EQ(TakeErrors(), 1) << c.what;
        EXPECT_EQ(DataOf(s), Bytes(kept, kept + 2)) << c.what;
        EXPECT_EQ(s->BitsPerSample, 8u) << c.what;
        EXPECT_EQ(s->GetResID(), id) << c.what;
    }
    // A PCM size beyond the data is limited to it.
    ASSERT_TRUE(Read(s, Stored(kBig, {1, 22050, 8, 2, 2, 1000}, {1, 2}), kBig));
    EXPECT_EQ(s->PCMSize, 2u);
    s->Release();
}

TEST_F(SampleTest, FamilyRegistersInOrderAndUnregistersCleanlyOverTwoStartUps) {
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        FClass* classes[] = {FImportSampleWAV::ms_pClass, FImportSampleOGG::ms_pClass, FSoundDevice::ms_pClass,
                             FSample::ms_pClass, FSoundDeviceWii::ms_pClass};
        for (int i = 0; i < 5; i++) ASSERT_NE(classes[i], nullptr) << i;
        if (run == 0) {
            // Object indices show the order of the first start-up; a second
            // one reuses freed indices in any order.
            EXPECT_LT(classes[0]->GetIndex(), classes[1]->GetIndex());
            EXPECT_LT(classes[1]->GetIndex(), classes[3]->GetIndex());
            EXPECT_LT(classes[3]->GetIndex(), classes[4]->GetIndex());
        }
        EXPECT_EQ(FClass::StaticFindClass("FSample"), classes[3]);
        EXPECT_EQ(classes[4]->GetSuperClass(), classes[2]);
        // Unregistering clears the static class pointers as well as the name lookup. The later
        // registration fills them again for the next round and for the Make after the loop.
        _FtUnregisterSoundClasses();
        EXPECT_EQ(FSample::ms_pClass, nullptr);
        EXPECT_EQ(FSoundDeviceWii::ms_pClass, nullptr);
        EXPECT_EQ(FImportSampleWAV::ms_pClass, nullptr);
        EXPECT_EQ(FClass::StaticFindClass("FSample"), nullptr);
        _FtUnregisterSoundClasses();  // a second time skips what is gone
        _FtRegisterSoundClasses();
    }
    FSample* s = Make<FSample>();
    EXPECT_EQ(s->GetClass(), FSample::ms_pClass);
    s->Release();
}

}  // namespace sample_test
