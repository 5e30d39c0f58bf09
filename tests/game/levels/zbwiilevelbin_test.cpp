// The level codec: the header and its settings word in both byte orders, the
// type-id table, the marker scan, packing and unpacking of the name and
// description, and the texts taken out of a packed block.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/memmanager.h"
#include "engine/system/text.h"
#include "game/levels/zbwiilevelbin.h"
#include "game/parts/zbwiipart.h"
#include "support/game/gameharness.h"
#include "support/modules/bytearchive.h"

namespace zbwiilevelbintest {

class LevelBINTest : public ::testing::Test {
protected:
    void SetUp() override { harness = new GameHarness(); }
    void TearDown() override {
        ZBWiiLevelBIN::StaticClearBindings();
        delete harness;
    }
    int Errors() const { return harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L""); }
    GameHarness* harness = nullptr;
};

// The bytes of a block packed by the codec.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& data) {
    ZBWiiLevelBIN::ZipData zip;
    std::vector<uint8_t> copy = data;
    zip.data = copy.data();
    zip.dataSize = uint32_t(copy.size());
    EXPECT_TRUE(ZBWiiLevelBIN::ZipByteData(&zip));
    std::vector<uint8_t> packed(zip.packedData, zip.packedData + zip.packedSize);
    FtFree(zip.packedData);
    return packed;
}

// A copy of bytes in a block of the memory manager (ExtractDataTo frees it).
uint8_t* Block(const std::vector<uint8_t>& bytes) {
    uint8_t* block = static_cast<uint8_t*>(FtMalloc(bytes.size() ? bytes.size() : 1, L"test", FMEM_HEAP_DEFAULT, 4));
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

TEST_F(LevelBINTest, SettingsWordsPackEachFieldToItsWidth) {
    struct Case {
        uint32_t theme, gravity, windRotation, windForce, levelSetting, levelFlags;
        uint32_t word;
        uint32_t flagsBack;  // the level flags read back
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0x00000000u, 0},
        {7, 0, 0, 0, 0, 0, 0x00000007u, 0},
        {8, 2, 0, 0, 0, 0, 0x00000028u, 0},
        {0, 0, 71, 4, 0, 0, (71u << 6) | (4u << 14), 0},
        {0, 0, 0, 0, 5, 0, 0x01400000u, 0},    // bits 22 and 24
        {0, 0, 0, 0, 0, 0x30, 0xC0000000u, 0x30},  // bits 30 and 31
        {0, 0, 0, 0, 0, 0x70, 0xC0000000u, 0x30},  // flag bits above bit 5 are lost
        {0x1F, 7, 0x1FF, 0x1FF, 0x1F, 0x3F, 0xFFFFFFFFu, 0x3F},  // every field masked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ZBWiiLevelBIN::LevelHeader h;
        h.theme = c.theme;
        h.gravity = c.gravity;
        h.windRotation = c.windRotation;
        h.windForce = c.windForce;
        h.levelSetting = c.levelSetting;
        h.levelFlags = c.levelFlags;
        EXPECT_EQ(ZBWiiLevelBIN::PackSettings(h), c.word);
        ZBWiiLevelBIN::LevelHeader back;
        ZBWiiLevelBIN::UnpackSettings(c.word, back);
        EXPECT_EQ(back.theme, c.theme & 0xF);
        EXPECT_EQ(back.gravity, c.gravity & 0x3);
        EXPECT_EQ(back.windRotation, c.windRotation & 0xFF);
        EXPECT_EQ(back.windForce, c.windForce & 0xFF);
        EXPECT_EQ(back.levelSetting, c.levelSetting & 0xF);
        EXPECT_EQ(back.levelFlags, c.flagsBack);
    }
}

TEST_F(LevelBINTest, TheHeaderInBothByteOrders) {
    // An empty level of the construction room without texts: 24 bytes.
    const std::vector<uint8_t> little = {2, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> big = {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0};
    for (bool isLittle : {true, false}) {
        SCOPED_TRACE(isLittle ? "little-endian" : "big-endian");
        ZBWiiLevelBIN codec;
        codec.header.version = 2;
        codec.header.theme = 7;
        codec.header.dataOffset = 24;
        ByteArchive archive(isLittle);
        archive.OpenForSaving();
        codec.WriteHeader(&archive, 0);
        EXPECT_EQ(archive.bytes, isLittle ? little : big);

        ZBWiiLevelBIN reader;
        archive.OpenForLoading();
        EXPECT_TRUE(reader.ReadHeader(&archive));
        EXPECT_EQ(reader.header.version, 2u);
        EXPECT_EQ(reader.header.theme, 7u);
        EXPECT_EQ(reader.header.partCount, 0u);
        EXPECT_EQ(reader.header.dataOffset, 24u);
        EXPECT_EQ(archive.Tell(), 20);
    }
}

TEST_F(LevelBINTest, AShortHeaderLeavesTheUnreadFieldsZeroWithoutFailingTheStream) {
    for (size_t size : {size_t(0), size_t(3), size_t(9), size_t(19)}) {
        SCOPED_TRACE(size);
        ByteArchive archive(true);
        archive.bytes = {2, 0, 0, 0, 9, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 1, 0, 24, 0};
        archive.bytes.resize(size);
        archive.OpenForLoading();
        ZBWiiLevelBIN reader;
        EXPECT_FALSE(reader.ReadHeader(&archive));
        EXPECT_FALSE(archive.IsFailed());
        EXPECT_EQ(reader.header.version, size >= 4 ? 2u : 0u);
        EXPECT_EQ(reader.header.reserved1, size >= 8 ? 9u : 0u);
        EXPECT_EQ(reader.header.theme, size >= 12 ? 7u : 0u);
        EXPECT_EQ(reader.header.dataOffset, 0u);
    }
    EXPECT_EQ(Errors(), 0);
}

TEST_F(LevelBINTest, TheIdTableNamesItsClassesAndWritesArmsAndAxlesAsTwoAndThree) {
    int named = 0;
    for (uint32_t id = 0; id < 256; id++) named += ZBWiiLevelBIN::GetIdName(id) ? 1 : 0;
    EXPECT_EQ(named, 121);
    EXPECT_EQ(ZBWiiLevelBIN::GetIdName(0), nullptr);
    EXPECT_EQ(ZBWiiLevelBIN::GetIdName(1), nullptr);
    EXPECT_EQ(ZBWiiLevelBIN::GetIdName(123), nullptr);
    EXPECT_STREQ(ZBWiiLevelBIN::GetIdName(59), "ZBWiiLogicWire");
    EXPECT_STREQ(ZBWiiLevelBIN::GetIdName(122), "ZBWiiHint");
    EXPECT_EQ(ZBWiiLevelBIN::GetIdOfName("ZBWiiArm"), 2);
    EXPECT_EQ(ZBWiiLevelBIN::GetIdOfName("ZBWiiAxle"), 3);
    EXPECT_EQ(ZBWiiLevelBIN::GetIdOfName("ZBWiiToast"), -1);

    // Every part type id has its class now (the last, the backgrounds', too);
    // the arm's registered class is read from both its ids.
    FClass* part = ZBWiiPart::StaticGetClass();
    FClass* arm = FClass::StaticFindClass("ZBWiiArm");
    ASSERT_NE(arm, nullptr);
    {
        ZBWiiLevelBIN codec;
        EXPECT_EQ(codec.classIds.GetCount(), 121);
        EXPECT_EQ(codec.GetClassOfId(105), FClass::StaticFindClass("ZBWiiCaribbeanPillar"));
        EXPECT_NE(codec.GetClassOfId(105), nullptr);
        EXPECT_EQ(codec.GetClassOfId(2), arm);
        EXPECT_EQ(codec.GetClassOfId(4), arm);
        EXPECT_EQ(codec.GetIdOfClass(part), -1);
    }
    // Bound, ids 2 and 4 both read the bound class in place of the
    // registered one; it is written as 2. A codec made before a binding
    // keeps its table.
    ZBWiiLevelBIN before;
    ZBWiiLevelBIN::StaticBindClass("ZBWiiArm", part);
    ZBWiiLevelBIN codec;
    EXPECT_EQ(codec.GetClassOfId(2), part);
    EXPECT_EQ(codec.GetClassOfId(4), part);
    // Id 3 (the axle) keeps its own class.
    EXPECT_EQ(codec.GetClassOfId(3), before.GetClassOfId(3));
    EXPECT_NE(codec.GetClassOfId(3), part);
    EXPECT_EQ(codec.GetClassOfId(0), nullptr);
    EXPECT_EQ(codec.GetClassOfId(200), nullptr);
    EXPECT_EQ(codec.GetIdOfClass(part), 2);
    EXPECT_EQ(before.GetClassOfId(2), arm);
    ZBWiiLevelBIN::StaticBindClass("ZBWiiArm", nullptr);
    ZBWiiLevelBIN after;
    EXPECT_EQ(after.GetClassOfId(2), arm);
}

TEST_F(LevelBINTest, TheMarkerScanPairsMarkersAndSeeksBack) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<int, int>> entries;  // positions counted from the scan's start
    };
    const Case cases[] = {
        {"two records", std::string("\x02\x03<p>abcd</p><p>ef</p>", 22), {{2, 9}, {13, 18}}},
        {"no records", "xyz", {}},
        {"an opening without a close", "<p>abc", {}},
        // An early close pairs with the next opening and shifts the entries.
        {"an early close", "</p><p>ab</p>", {{4, 0}}},
        {"a later opening replaces an earlier one", "<p>a<p>b</p>", {{4, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteArchive archive(true);
        archive.bytes = std::vector<uint8_t>(5, 0xEE);
        archive.bytes.insert(archive.bytes.end(), c.bytes.begin(), c.bytes.end());
        archive.OpenForLoading();
        archive.Seek(5);
        FTArray<ZBWiiLevelBIN::PartDebugPos> positions;
        ZBWiiLevelBIN::GetPartDebugPositions(&archive, positions);
        EXPECT_EQ(archive.Tell(), 5);
        ASSERT_EQ(positions.GetCount(), int(c.entries.size()));
        for (int i = 0; i < positions.GetCount(); i++) {
            EXPECT_EQ(positions[i].start, 5 + c.entries[size_t(i)].first);
            EXPECT_EQ(positions[i].end, 5 + c.entries[size_t(i)].second);
        }
    }
}

TEST_F(LevelBINTest, PackingGivesAZlibStreamThatPlainInflateReads) {
    // Bytes that hardly compress: the codec's 256-byte buffer fills many
    // times while its input is still being taken.
    std::vector<uint8_t> data;
    uint32_t seed = 1;
    for (int i = 0; i < 200000; i++) {
        seed = seed * 1103515245u + 12345u;
        data.push_back(uint8_t(seed >> 16));
    }
    const std::vector<uint8_t> packed = Pack(data);
    ASSERT_GT(packed.size(), 2u);
    EXPECT_EQ(packed[0], 0x78);  // zlib header, level 9
    EXPECT_EQ(packed[1], 0xDA);
    std::vector<uint8_t> inflated(data.size() + 16);
    uLongf size = uLongf(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &size, packed.data(), uLong(packed.size())), Z_OK);
    inflated.resize(size);
    EXPECT_EQ(inflated, data);

    // And back through the codec.
    ZBWiiLevelBIN::ZipData zip;
    std::vector<uint8_t> source = packed;
    zip.packedData = source.data();
    zip.packedSize = uint32_t(source.size());
    zip.dataSize = uint32_t(data.size());
    EXPECT_TRUE(ZBWiiLevelBIN::ZipByteData(&zip));
    ASSERT_NE(zip.data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(zip.data, zip.data + zip.dataSize), data);
    FtFree(zip.data);
}

TEST_F(LevelBINTest, UnpackingNeverPassesTheDeclaredSize) {
    std::vector<uint8_t> data(600, 0x41);
    const std::vector<uint8_t> packed = Pack(data);
    struct Case {
        const char* what;
        uint32_t declared;
        size_t packedBytes;  // of the stream
        uint32_t expectA;    // bytes that read 0x41, the rest 0
    };
    const Case cases[] = {
        {"smaller than the stream", 100, packed.size(), 100},
        {"larger than the stream", 900, packed.size(), 600},
        {"a cut stream", 600, packed.size() / 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> source(packed.begin(), packed.begin() + std::ptrdiff_t(c.packedBytes));
        ZBWiiLevelBIN::ZipData zip;
        zip.packedData = source.data();
        zip.packedSize = uint32_t(source.size());
        zip.dataSize = c.declared;
        EXPECT_TRUE(ZBWiiLevelBIN::ZipByteData(&zip));
        ASSERT_NE(zip.data, nullptr);
        uint32_t a = 0;
        bool zeroAfter = true;
        for (uint32_t i = 0; i < c.declared; i++) {
            if (zip.data[i] == 0x41 && a == i) a++;
            else if (zip.data[i] != 0) zeroAfter = false;
        }
        if (c.expectA) {
            EXPECT_EQ(a, c.expectA);
        }
        EXPECT_TRUE(zeroAfter);
        FtFree(zip.data);
    }
    // A declared size above 1 MiB allocates nothing.
    ZBWiiLevelBIN::ZipData huge;
    std::vector<uint8_t> source = packed;
    huge.packedData = source.data();
    huge.packedSize = uint32_t(source.size());
    huge.dataSize = ZBWiiLevelBIN::MAX_TEXT_SIZE + 1;
    EXPECT_TRUE(ZBWiiLevelBIN::ZipByteData(&huge));
    EXPECT_EQ(huge.data, nullptr);
    // Neither input nor packed bytes: nothing, and true.
    ZBWiiLevelBIN::ZipData none;
    EXPECT_TRUE(ZBWiiLevelBIN::ZipByteData(&none));
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.packedData, nullptr);
}

TEST_F(LevelBINTest, TextBlocksAreUtf16BigEndianWithTheirZeros) {
    uint8_t* block = nullptr;
    uint32_t size = 0;
    ZBWiiLevelBIN::BuildTextBlock(L"Ab", L"\x00FC\x1F600", &block, &size);
    const std::vector<uint8_t> expected = {0, 'A', 0, 'b', 0, 0, 0x00, 0xFC, 0xD8, 0x3D, 0xDE, 0x00, 0, 0};
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(std::vector<uint8_t>(block, block + size), expected);
    FString name, desc;
    EXPECT_TRUE(ZBWiiLevelBIN::SplitTextBlock(block, size, &name, &desc));
    EXPECT_STREQ(static_cast<const wchar_t*>(name), L"Ab");
    EXPECT_STREQ(static_cast<const wchar_t*>(desc), L"\x00FC\x1F600");
    FtFree(block);

    // Empty texts still make a block of two zeros and a stream.
    ZBWiiLevelBIN::BuildTextBlock(nullptr, L"", &block, &size);
    EXPECT_EQ(size, 4u);
    const std::vector<uint8_t> zeros(block, block + size);
    EXPECT_EQ(zeros, std::vector<uint8_t>(4, 0));
    EXPECT_FALSE(Pack(zeros).empty());
    FtFree(block);
}

TEST_F(LevelBINTest, ExtractDataToMakesTwoTextsOrLeavesThePlacesAsTheyWere) {
    uint8_t* block = nullptr;
    uint32_t size = 0;
    ZBWiiLevelBIN::BuildTextBlock(L"Room", L"A level", &block, &size);
    const std::vector<uint8_t> unpacked(block, block + size);
    FtFree(block);
    const std::vector<uint8_t> packed = Pack(unpacked);

    FText* name = nullptr;
    FText* desc = nullptr;
    ASSERT_TRUE(ZBWiiLevelBIN::ExtractDataTo(&name, &desc, Block(packed), int(packed.size()), int(size)));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(*name), L"Room");
    EXPECT_STREQ(static_cast<const wchar_t*>(*desc), L"A level");

    // A block with room for the name only, or sizes out of range: false,
    // the texts held stay; the packed bytes are freed either way (the
    // sanitizer would report them).
    const std::vector<uint8_t> nameOnly = Pack({0, 'R', 0, 0});
    struct Case {
        const char* what;
        std::vector<uint8_t> packed;
        int unpackedSize;
    };
    const Case cases[] = {
        {"the name fills the block", nameOnly, 4},
        {"no unpacked size", packed, 0},
        {"a negative unpacked size", packed, -4},
        {"an unpacked size above 1 MiB", packed, int(ZBWiiLevelBIN::MAX_TEXT_SIZE) + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FText* keptName = name;
        EXPECT_FALSE(ZBWiiLevelBIN::ExtractDataTo(&name, &desc, Block(c.packed), int(c.packed.size()), c.unpackedSize));
        EXPECT_EQ(name, keptName);
    }
    // A damaged stream is read no further than its buffer: whatever it
    // gives, nothing is read or written outside the blocks.
    std::vector<uint8_t> damaged = packed;
    damaged[2] ^= 0xFF;
    damaged[3] ^= 0xFF;
    ZBWiiLevelBIN::ExtractDataTo(&name, &desc, Block(damaged), int(damaged.size()), int(size));
    FtSafeRelease(name);
    FtSafeRelease(desc);
}

}  // namespace zbwiilevelbintest
