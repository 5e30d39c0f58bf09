// Level slot infos: the header and texts of a level without the level, the
// data offset checks, an empty slot, text options by key.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/class.h"
#include "engine/core/import.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/system/memmanager.h"
#include "engine/system/text.h"
#include "game/levels/levelbytes.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/levels/zbwiiimportlevelslotinfo.h"
#include "game/levels/zbwiiimportlevelslotinfooptions.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "support/game/gameharness.h"

namespace zbwiiimportlevelslotinfotest {
using levelbytes::LevelBytes;

// Each test runs in a fresh LevelWorld. Import turns an image into a slot info by one of two
// routes: straight from memory, or through a file on the harness's disc when text keys are given.
class SlotInfoTest : public ::testing::Test {
protected:
    // A game's world: its disc folder is the harness's.
    void SetUp() override {
        world = new levelbytes::LevelWorld();
        harness = world->harness;
    }
    // The harness pointer is taken from the world, so only the world is deleted here.
    void TearDown() override { delete world; }
    bool Logged(const wchar_t* text) const { return harness->log.CountUpTo(FTextDevice::FORMAT_ERROR, text) > 0; }

    // The slot info of a slot image, or null; with text options when keys are given.
    ZBWiiLevelSlotInfo* Import(const std::vector<uint8_t>& bytes, FObject* existing = nullptr,
                               const wchar_t* nameKey = nullptr, const wchar_t* descKey = nullptr) {
        FMemArchive archive;
        levelbytes::Fill(archive, bytes);
        FObject* options = nullptr;
        FString path = L"level.zbl";
        if (nameKey) {
            // Text options read the path as a file (little-endian).
            ZBWiiImportLevelSlotInfoOptions* text = static_cast<ZBWiiImportLevelSlotInfoOptions*>(
                FObject::StaticConstructObject(ZBWiiImportLevelSlotInfoOptions::StaticGetClass(), nullptr,
                                               FName::NONE, FName::NONE, 0));
            text->nameTextId = nameKey;
            text->descTextId = descKey;
            options = text;
            // The bytes land in the harness's disc folder, which the path game:/ reaches. The file
            // has to be closed before the import so that the buffered bytes are on disc when it is
            // read.
            FILE* f = fopen((harness->roots.Disc() / "slot.zbl").c_str(), "wb");
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
            path = L"game:/slot.zbl";
        } else {
            ZBWiiImportLevelBINOptions* level = static_cast<ZBWiiImportLevelBINOptions*>(FObject::StaticConstructObject(
                ZBWiiImportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
            // The options get the address of a local archive, so the import has to finish before
            // this function returns. No file is written for level.zbl on this route; the bytes
            // come from the archive.
            level->SetMemArchive(&archive);
            options = level;
        }
        // With an existing object the import fills that one and returns it; a refused image gives
        // null. The caller releases the object once, however often it was refilled.
        FObject* result = FImport::StaticImportObject(path, ZBWiiLevelSlotInfo::StaticGetClass(), nullptr,
                                                      FName::NONE, FName::NONE, existing, options);
        options->Release();
        return static_cast<ZBWiiLevelSlotInfo*>(result);
    }
    levelbytes::LevelWorld* world = nullptr;
    GameHarness* harness = nullptr;
};

// A level image with its texts packed by the codec.
std::vector<uint8_t> WithTexts(const wchar_t* name, const wchar_t* desc, uint32_t settings, bool little = false) {
    uint8_t* block = nullptr;
    uint32_t size = 0;
    // The block holds both texts as big-endian UTF-16, each with its closing zero, whatever the
    // header's byte order. "Room" and "A level" take 10 + 16 = 26 bytes.
    ZBWiiLevelBIN::BuildTextBlock(name, desc, &block, &size);
    ZBWiiLevelBIN::ZipData zip;
    // Setting data and leaving packedData alone selects packing; the reverse would unpack.
    zip.data = block;
    zip.dataSize = size;
    ZBWiiLevelBIN::ZipByteData(&zip);
    LevelBytes b;
    b.little = little;
    b.Header(2, settings, 0, zip.packedSize, size);
    b.bytes.insert(b.bytes.end(), zip.packedData, zip.packedData + zip.packedSize);
    // The packed bytes are already copied into b, so both blocks, which belong to the caller, can
    // go back to the memory manager.
    FtFree(zip.packedData);
    FtFree(block);
    return b.bytes;
}

TEST_F(SlotInfoTest, TheHeaderAndTheTexts) {
    // The theme sits in the lowest four bits of the settings word and the level flags start at bit
    // 26, so flag 0x20 becomes bit 31 and must read back as 0x20.
    ZBWiiLevelSlotInfo* info = Import(WithTexts(L"Room", L"A level", 7 | (0x20u << 26)));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->header.version, 2u);
    EXPECT_EQ(info->header.theme, 7u);
    EXPECT_EQ(info->header.levelFlags, 0x20u);
    // Nothing in the image sets these three, so a fresh slot info reads -1.
    EXPECT_EQ(info->category, -1);
    EXPECT_EQ(info->levelIndex, -1);
    EXPECT_EQ(info->chapterIndex, -1);
    ASSERT_NE(info->GetLevelName(), nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(*info->GetLevelName()), L"Room");
    EXPECT_STREQ(static_cast<const wchar_t*>(*info->GetLevelDesc()), L"A level");

    // Filled again from a level without texts: the header copied, no texts.
    LevelBytes plain;
    plain.little = false;
    plain.Header(1, 3, 0);
    EXPECT_EQ(Import(plain.bytes, info), info);
    EXPECT_EQ(info->header.version, 1u);
    EXPECT_EQ(info->header.theme, 3u);
    EXPECT_EQ(info->GetLevelName(), nullptr);
    EXPECT_EQ(info->GetLevelDesc(), nullptr);
    info->Release();
}

TEST_F(SlotInfoTest, SourcesThatAreNoLevelGiveNoneAndLeaveTheObject) {
    ZBWiiLevelSlotInfo* kept = Import(WithTexts(L"Kept", L"", 4));
    ASSERT_NE(kept, nullptr);
    struct Case {
        const char* what;
        uint32_t version;
        uint32_t dataOffset;
        size_t size;
        uint32_t textSize;
        bool some;  // a slot info is made
    };
    // Texts start after 24 bytes: a 20-byte header and the 4-byte unpacked size. Offsets 21 and 19
    // fall short of that, and 40 passes a size of 30, while 30 of 30 is still accepted. Offset 28
    // leaves 4 packed bytes; deflate expands at most about 1032 to 1, so they could never give
    // 5000. The accepted case stays last because it refills the kept object, and the checks for
    // theme 4 would fail after it.
    const Case cases[] = {
        {"an empty slot", 0, 0, 0, 0, false},
        {"version 3", 3, 24, 24, 0, false},
        {"a data offset of 21", 2, 21, 30, 0, false},
        {"a data offset of 19", 2, 19, 30, 0, false},
        {"a data offset beyond the source", 2, 40, 30, 0, false},
        {"an unpacked size above 1 MiB", 2, 28, 28, 0x100001, false},
        {"an unpacked size no block of 4 bytes gives", 2, 28, 28, 5000, false},
        {"a data offset at the end of the source", 2, 30, 30, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelBytes b;
        b.little = false;
        // These fields make exactly 24 bytes, and the resize below pads with zeros up to the
        // case's size. The empty slot writes none. Settings of 9 differ from the kept theme 4, so
        // a header copied too early would show.
        if (c.size) b.U32(c.version), b.U32(0), b.U32(9), b.U32(0), b.U16(0), b.U16(c.dataOffset), b.U32(c.textSize);
        b.bytes.resize(c.size, 0);
        ZBWiiLevelSlotInfo* info = Import(b.bytes, kept);
        EXPECT_EQ(info != nullptr, c.some);
        if (!c.some) {
            EXPECT_EQ(kept->header.theme, 4u);
            EXPECT_STREQ(static_cast<const wchar_t*>(*kept->GetLevelName()), L"Kept");
        }
    }
    EXPECT_TRUE(Logged(L"the data offset 21 lies before the name and description"));
    EXPECT_TRUE(Logged(L"the data offset 40 lies beyond the size 30"));
    kept->Release();
}

TEST_F(SlotInfoTest, TextOptionsTakeTheTextsByKey) {
    // The image is little-endian here, unlike in the other tests, because it is read as a file.
    // Neither key exists, so "<MISSING>" shows that the texts come from the lookup and not from
    // the image, while theme 1 still comes from its header.
    ZBWiiLevelSlotInfo* info = Import(WithTexts(L"File name", L"File text", 1, true), nullptr, L"NoSuchNameText",
                                      L"NoSuchDescText");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->header.theme, 1u);
    ASSERT_NE(info->GetLevelName(), nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(*info->GetLevelName()), L"<MISSING>");
    EXPECT_STREQ(static_cast<const wchar_t*>(*info->GetLevelDesc()), L"<MISSING>");
    info->Release();
}

}  // namespace zbwiiimportlevelslotinfotest
