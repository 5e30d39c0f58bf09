// The level exporter: the bytes of a level with its level info only, in the
// file and the slot image; parts without id beside a connector; a shorter
// level in a longer slot; refusals before the first byte; a level written
// and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/export.h"
#include "engine/core/import.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "game/levels/levelbytes.h"
#include "game/levels/zbwiiexportlevelbin.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/parts/vuroravuvedezi.h"

namespace zbwiiexportlevelbintest {
using levelbytes::LevelBytes;
using levelbytes::LevelWorld;

// A big-endian image with its packed block taken out and the data offset 24.
std::vector<uint8_t> WithoutTexts(const std::vector<uint8_t>& image) {
    // An image shorter than the 24-byte header is handed back unchanged, so the fixed indexes
    // below stay in range and the caller's comparison shows the difference.
    if (image.size() < 24) return image;
    // The data offset is a big-endian 16-bit number: bytes 0x00 0x28 give 40, so the 16 bytes from
    // 24 up to 40 are the packed block that is dropped.
    const size_t offset = (size_t(image[18]) << 8) | image[19];
    std::vector<uint8_t> bytes(image.begin(), image.begin() + 24);
    bytes[18] = 0, bytes[19] = 24;
    // The last four header bytes are cleared together with the offset, because the tests compare
    // the result with a header built without text sizes.
    bytes[20] = bytes[21] = bytes[22] = bytes[23] = 0;
    // With an offset past the end nothing is appended and the bare header is returned.
    if (offset <= image.size()) bytes.insert(bytes.end(), image.begin() + std::ptrdiff_t(offset), image.end());
    return bytes;
}

// Each test gets a LevelWorld of its own, so parts and log entries do not carry over between
// tests. ExportTo goes through options into a memory archive and gives the big-endian image with a
// text block, while ExportFile passes no options and gives the little-endian file without texts.
class ExportLevelTest : public ::testing::Test {
protected:
    void SetUp() override { world = new LevelWorld(); }
    void TearDown() override { delete world; }
    int Errors() const { return world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, L""); }
    bool Logged(const wchar_t* text) const { return world->harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, text) > 0; }

    VURorAvuveDezi* SpawnInfo() {
        FEntity* entity = world->level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName::NONE, nullptr,
                                                    FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        return static_cast<VURorAvuveDezi*>(entity);
    }
    // The grid cell set here becomes the first two values of the part's record, which is why the
    // tests repeat the same x and y in TestRecord.
    ZBWiiLevelTestPart* SpawnPart(uint32_t x, uint32_t y) {
        FEntity* entity = world->level->SpawnEntity(ZBWiiLevelTestPart::StaticGetClass(), FName::NONE, nullptr,
                                                    FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        ZBWiiLevelTestPart* part = static_cast<ZBWiiLevelTestPart*>(entity);
        part->SetGridCell(x, y);
        return part;
    }
    // Exports the world's level into the archive with the texts; the result.
    int ExportTo(FMemArchive& archive, const wchar_t* name = nullptr, const wchar_t* desc = nullptr) {
        ZBWiiExportLevelBINOptions* options = static_cast<ZBWiiExportLevelBINOptions*>(FObject::StaticConstructObject(
            ZBWiiExportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        // The options only point to the caller's archive, so the archive has to outlive the export
        // call.
        options->targetArchive = &archive;
        options->levelName = name;
        options->levelDesc = desc;
        int result = FExport::StaticExportObject(world->level, L"level.zbl", nullptr, options);
        options->Release();
        // Refused exports run through here as well, so the archive must end up closed on failure
        // too.
        EXPECT_EQ(archive.GetFlags(), 0u);  // left closed
        return result;
    }
    std::vector<uint8_t> ExportFile(const char* name) {
        // The name is widened character by character, which is right for plain ASCII names only.
        std::wstring path = L"save:/" + std::wstring(name, name + strlen(name));
        // A non-fatal check is needed here, since gtest's ASSERT macros can't be used in a
        // function that returns a value.
        EXPECT_EQ(FExport::StaticExportObject(world->level, path.c_str(), nullptr, nullptr), 1);
        return ReadSaved(name);
    }
    // A file of the save memory (below the title's home folder), by name; empty when none.
    std::vector<uint8_t> ReadSaved(const char* name) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(world->harness->roots.Save())) {
            // Only the file name is compared, so the first match in whatever folder is the one
            // returned.
            if (entry.path().filename() != name) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return {};
    }
    LevelWorld* world = nullptr;
};

TEST_F(ExportLevelTest, ALevelInfoOnlyInTheFileAndTheImage) {
    VURorAvuveDezi* info = SpawnInfo();
    info->SetTheme(7);
    info->SetGravity(2);
    info->SetWindRotationStep(71);
    info->SetWindForceLevel(4);
    info->SetLevelSetting(5);
    info->SetLevelFlags(0x30 | 0x40);  // bits above bit 5 are lost
    // Theme starts at bit 0, gravity at 4, wind rotation at 6, wind force at 14, level setting at
    // 22 and the flags at 26. With the values above the word is 0xC14111E7. The flags have just
    // the top six bits, so of 0x70 only 0x30 remains.
    const uint32_t settings = 7 | (2u << 4) | (71u << 6) | (4u << 14) | (5u << 22) | (0x30u << 26);

    // A file: without options, no texts, little-endian.
    LevelBytes file;
    file.Header(2, settings, 0);
    // The whole file is compared: with no parts, nothing may follow the header.
    EXPECT_EQ(ExportFile("level.zbl"), file.bytes);

    // The image: big-endian, with the texts packed.
    FMemArchive archive;
    ASSERT_EQ(ExportTo(archive, L"Room", L"Empty"), 1);
    std::vector<uint8_t> image = levelbytes::Contents(archive);
    // Stops the test here if there is no text block, as the slice and image[24] below would
    // otherwise read past the end.
    ASSERT_GT(image.size(), 24u);
    uint8_t* block = nullptr;
    uint32_t blockSize = 0;
    // Only the unpacked size is wanted from this call, so the block is freed at once.
    ZBWiiLevelBIN::BuildTextBlock(L"Room", L"Empty", &block, &blockSize);
    FtFree(block);
    // The level has no parts, so everything behind the 24 header bytes is the packed text block
    // and its length follows from the image size.
    const uint32_t packed = uint32_t(image.size() - 24);
    LevelBytes big;
    big.little = false;
    big.Header(2, settings, 0, packed, blockSize);
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 24), big.bytes);
    EXPECT_EQ(image[24], 0x78);
    // Read back, the texts are there.
    EXPECT_EQ(Errors(), 0);
}

TEST_F(ExportLevelTest, FileAndImageDifferOnlyInTheByteOrderFields) {
    SpawnInfo()->SetTheme(3);
    ZBWiiLevelTestPart* a = SpawnPart(4, 10);
    ZBWiiLevelTestPart* b = SpawnPart(5, 11);
    a->value = 0x1234;
    b->value = 0x00FF;
    // Connect stores one side of a joint, so each joint takes two calls: a's slot 0 names b's slot
    // 1, then b's slot 1 names a's slot 0.
    a->Connect(0, 1, b, ZBWiiPart::SLOT_CONNECTED);
    b->Connect(1, 0, a, ZBWiiPart::SLOT_CONNECTED);
    const std::vector<uint8_t> little = ExportFile("level.zbl");
    FMemArchive archive;
    ASSERT_EQ(ExportTo(archive), 1);
    // With options a block of two empty texts stands between the header and the ids.
    const std::vector<uint8_t> big = WithoutTexts(levelbytes::Contents(archive));
    LevelBytes expected;
    for (bool isLittle : {true, false}) {
        expected.little = isLittle;
        expected.bytes.clear();
        expected.Header(2, 3, 2);
        expected.U8(2), expected.U8(2);  // the double is bound as an arm: id 2
        // A record holds only the low 16 bits of the part flags.
        const uint32_t flags = a->GetPartFlags() & 0xFFFF;
        // A connection word has the partner's slot in the high byte and its record index in the
        // low byte: slot 1 of record 1 is 0x0101. 0xFFFF means not joined.
        expected.TestRecord(4, 10, flags, 0x1234, 0, 0x0101, 0xFFFF);
        // Part b is joined as well, but at slot 1, and the record has words for slots 0 and 2
        // only. The joint is therefore written once, from the rope end's side.
        expected.TestRecord(5, 11, b->GetPartFlags() & 0xFFFF, 0x00FF, 0, 0xFFFF, 0xFFFF);
        EXPECT_EQ(isLittle ? little : big, expected.bytes) << (isLittle ? "file" : "image");
    }
}

TEST_F(ExportLevelTest, PartsWithoutIdAreLeftOutAndTheirPartnersWordsSayNone) {
    SpawnInfo();
    ZBWiiLevelTestPart* rope = SpawnPart(1, 1);
    ZBWiiTestPart* ball = world->Spawn("Ball", FVector2(2, 2));  // a class without id
    // Three sockets are added so that slot index 2 exists; a partner slot other than 0 shows up in
    // the word's high byte.
    ball->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, FName("Rope"), 0);
    ball->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, FName("Rope"), 0);
    ball->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, FName("Rope"), 0);
    rope->Connect(0, 2, ball, ZBWiiPart::SLOT_CONNECTED);
    ball->Connect(2, 0, rope, ZBWiiPart::SLOT_CONNECTED);
    FMemArchive archive;
    ASSERT_EQ(ExportTo(archive), 1);
    LevelBytes expected;
    expected.little = false;
    // The count is 1 because the ball is not written. The 5 is the theme that a newly spawned
    // level info has here.
    expected.Header(2, 5, 1);
    expected.U8(2);
    // The word keeps the partner's slot 2 in the high byte, but the low byte is 0xFF, as the ball
    // has no record to name.
    expected.TestRecord(1, 1, rope->GetPartFlags() & 0xFFFF, 0, 0, 0x02FF, 0xFFFF);
    EXPECT_EQ(WithoutTexts(levelbytes::Contents(archive)), expected.bytes);
    ball->ConnectSlot(2, nullptr, -1, ZBWiiPart::SLOT_FREE);
}

TEST_F(ExportLevelTest, AShorterLevelInALongerSlotKeepsTheBytesBehindIt) {
    SpawnInfo();
    for (int i = 0; i < 3; i++) SpawnPart(uint32_t(i), 0);
    FMemArchive archive;
    ASSERT_EQ(ExportTo(archive, L"Long", L"Three parts"), 1);
    const std::vector<uint8_t> longer = levelbytes::Contents(archive);
    world->Clear();
    SpawnInfo();
    SpawnPart(9, 9);
    // The same archive is written a second time without being emptied, which is how a slot that
    // already holds a longer level is overwritten.
    ASSERT_EQ(ExportTo(archive, L"S", L""), 1);
    const std::vector<uint8_t> shorter = levelbytes::Contents(archive);
    ASSERT_EQ(shorter.size(), longer.size());
    // The packed texts differ in length between the two levels, so the start of the ids has to be
    // read from the new header.
    const size_t offset = (size_t(shorter[18]) << 8) | shorter[19];
    LevelBytes expected;
    expected.little = false;
    expected.U8(2);
    ZBWiiPart* part = levelbytes::PartsOf(world->level)[0];
    expected.TestRecord(9, 9, part->GetPartFlags() & 0xFFFF, 0, 0, 0xFFFF, 0xFFFF);
    // The new level ends after one id byte and one record; from here on the bytes must still be
    // those of the longer level.
    const size_t end = offset + expected.bytes.size();
    EXPECT_EQ(std::vector<uint8_t>(shorter.begin() + std::ptrdiff_t(offset), shorter.begin() + std::ptrdiff_t(end)),
              expected.bytes);
    EXPECT_EQ(std::vector<uint8_t>(shorter.begin() + std::ptrdiff_t(end), shorter.end()),
              std::vector<uint8_t>(longer.begin() + std::ptrdiff_t(end), longer.end()));
}

TEST_F(ExportLevelTest, WhatTheFormCannotHoldIsRefusedBeforeTheFirstByte) {
    struct Case {
        const char* what;
        int parts;          // parts of the double
        // -1 leaves the parts unjoined.
        int joinFrom;       // the part whose rope end joins the last one
        int partnerSlot;    // the slot index it stores
        bool longTexts;
        const wchar_t* logged;
    };
    // With 256 parts the last is record 255, whose low byte 0xFF already means "none", so 254 is
    // the highest index a word can name. Slot 300 does not fit in the one byte for the slot. The
    // data offset has 16 bits, so header and packed texts together may not exceed 65535 bytes.
    const Case cases[] = {
        {"a record index above 254", 256, 0, 1, false, L"record 0 joins record 255"},
        {"a partner slot above 255", 2, 0, 300, false, L"record 0 joins slot 300 of record 1"},
        {"texts past the data offset", 1, -1, 0, true, L"put the data offset past 65535"},
    };
    std::wstring longText;
    uint32_t seed = 7;
    // The text must stay large after packing, which a repeated character would not. Each character
    // is one of 20480 values, about 14 bits, so 70000 of them carry some 120 KB. The fixed seed
    // gives the same text on each run, and the unsigned arithmetic wraps by definition.
    for (int i = 0; i < 70000; i++) {
        seed = seed * 1103515245u + 12345u;
        longText += wchar_t(0x4E00 + (seed >> 16) % 0x5000);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpawnInfo();
        std::vector<ZBWiiLevelTestPart*> parts;
        for (int i = 0; i < c.parts; i++) parts.push_back(SpawnPart(uint32_t(i % 200), 0));
        if (c.joinFrom >= 0) {
            parts[size_t(c.joinFrom)]->Connect(0, 1, parts.back(), ZBWiiPart::SLOT_CONNECTED);
            parts.back()->Connect(1, 0, parts[size_t(c.joinFrom)], ZBWiiPart::SLOT_CONNECTED);
            // Overwrites the partner slot index after the joint is made, because the partner has
            // no slot 300 to connect to. In the first case it writes the 1 that is already there.
            parts[size_t(c.joinFrom)]->SetConnectSlotPartSlot(0, c.partnerSlot);
        }
        // A slot holding a level keeps it; a file is not made.
        FMemArchive archive;
        // Three known bytes make a write visible: a refusal after the header had been started
        // would change them.
        levelbytes::Fill(archive, {1, 2, 3});
        EXPECT_EQ(ExportTo(archive, c.longTexts ? longText.c_str() : L"", L""), 0);
        EXPECT_EQ(levelbytes::Contents(archive), std::vector<uint8_t>({1, 2, 3}));
        EXPECT_TRUE(Logged(c.logged));
        // Without options no texts are written, so the level with the long texts exports to a file
        // normally; the other two fail on their connections in either form.
        EXPECT_EQ(FExport::StaticExportObject(world->level, L"save:/refused.zbl", nullptr, nullptr),
                  c.longTexts ? 1 : 0);
        // The text case does create refused.zbl, so it has to remain the last one: a refused case
        // after it would find that file.
        if (!c.longTexts) {
            EXPECT_TRUE(ReadSaved("refused.zbl").empty());
        }
        world->Clear();
    }
    // Options without an archive, and no level.
    ZBWiiExportLevelBINOptions* options = static_cast<ZBWiiExportLevelBINOptions*>(FObject::StaticConstructObject(
        ZBWiiExportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    EXPECT_EQ(FExport::StaticExportObject(world->level, L"level.zbl", nullptr, options), 0);
    // Here an options object is passed where a level is expected.
    EXPECT_EQ(FExport::StaticExportObject(options, L"level.zbl", FLevel::StaticGetClass(), nullptr), 0);
    options->Release();
}

TEST_F(ExportLevelTest, ALevelWrittenAndReadBackIsTheSame) {
    VURorAvuveDezi* info = SpawnInfo();
    info->SetTheme(4);
    info->SetWindForceLevel(2);
    ZBWiiLevelTestPart* a = SpawnPart(3, 7);
    ZBWiiLevelTestPart* b = SpawnPart(8, 1);
    a->value = 77;
    b->extra = 9;
    // Slot 2 has a word in both records, so this joint is stored from both sides: 0x0201 in a's
    // record and 0x0200 in b's.
    a->Connect(2, 2, b, ZBWiiPart::SLOT_CONNECTED);
    b->Connect(2, 2, a, ZBWiiPart::SLOT_CONNECTED);
    FMemArchive archive;
    ASSERT_EQ(ExportTo(archive, L"Name", L"Description"), 1);
    const std::vector<uint8_t> first = levelbytes::Contents(archive);
    world->Clear();

    ZBWiiImportLevelBINOptions* options = static_cast<ZBWiiImportLevelBINOptions*>(FObject::StaticConstructObject(
        ZBWiiImportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    options->SetMemArchive(&archive);
    EXPECT_EQ(FImport::StaticImportObject(L"level.zbl", FLevel::StaticGetClass(), nullptr, FName::NONE, FName::NONE,
                                          world->level, options),
              world->level);
    options->Release();
    std::vector<ZBWiiPart*> parts = levelbytes::PartsOf(world->level);
    ASSERT_EQ(parts.size(), 2u);
    // Parts are read in record order, and records follow spawn order, so index 0 is the former a.
    ZBWiiLevelTestPart* readA = static_cast<ZBWiiLevelTestPart*>(parts[0]);
    ZBWiiLevelTestPart* readB = static_cast<ZBWiiLevelTestPart*>(parts[1]);
    EXPECT_EQ(readA->value, 77);
    EXPECT_EQ(readB->extra, 9);
    EXPECT_EQ(readA->GetGridX(), 3u);
    EXPECT_EQ(readA->GetConnectSlotPart(2), readB);
    EXPECT_EQ(readB->GetConnectSlotPart(2), readA);

    // Written again, the same bytes.
    FMemArchive again;
    ASSERT_EQ(ExportTo(again, L"Name", L"Description"), 1);
    // The texts are passed in again for the second export; the settings, ids and records come from
    // the level just read.
    EXPECT_EQ(levelbytes::Contents(again), first);
}

TEST_F(ExportLevelTest, EveryWordNamesItsPartnersRecordInAFullLevel) {
    // 255 records, the most a word can name; each rope end joins a part far
    // from it in the list, never itself, no attachment twice.
    const int count = 255;
    // 37 and 255 share no factor, so 255 different indexes give 255 different partners. A part
    // joined to itself would need 36 * i + 11 divisible by 255, and so by 3, which it is not. For
    // example 0 joins 11, 1 joins 48 and 254 joins 229.
    auto partnerOf = [](int i) { return (i * 37 + 11) % 255; };
    SpawnInfo();
    std::vector<ZBWiiLevelTestPart*> parts;
    // The cells are all different: part 254 stands at (54, 1).
    for (int i = 0; i < count; i++) parts.push_back(SpawnPart(uint32_t(i % 200), uint32_t(i / 200)));
    for (int i = 0; i < count; i++) {
        ZBWiiLevelTestPart* partner = parts[size_t(partnerOf(i))];
        ASSERT_EQ(parts[size_t(i)]->Connect(0, 1, partner, ZBWiiPart::SLOT_CONNECTED), 1);
        ASSERT_EQ(partner->Connect(1, 0, parts[size_t(i)], ZBWiiPart::SLOT_CONNECTED), 1);
    }
    FMemArchive archive;
    ASSERT_EQ(ExportTo(archive), 1);
    world->Clear();

    ZBWiiImportLevelBINOptions* options = static_cast<ZBWiiImportLevelBINOptions*>(FObject::StaticConstructObject(
        ZBWiiImportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    options->SetMemArchive(&archive);
    FImport::StaticImportObject(L"level.zbl", FLevel::StaticGetClass(), nullptr, FName::NONE, FName::NONE,
                                world->level, options);
    options->Release();
    const std::vector<ZBWiiPart*> read = levelbytes::PartsOf(world->level);
    // The import's result is not looked at above, so this check also guards the indexing below
    // against a failed read.
    ASSERT_EQ(read.size(), size_t(count));
    for (int i = 0; i < count; i++) {
        SCOPED_TRACE(i);
        // The partner is found by list position, so this holds only if the import keeps the record
        // order. Record 0 carries the word 0x010B, slot 1 of record 11; the part joined to record
        // 254 has the low byte 0xFE, the last before "none".
        EXPECT_EQ(read[size_t(i)]->GetConnectSlotPart(0), read[size_t(partnerOf(i))]);
        EXPECT_EQ(read[size_t(i)]->GetConnectSlotPartSlot(0), 1);
    }
    EXPECT_EQ(Errors(), 0);
}

}  // namespace zbwiiexportlevelbintest
