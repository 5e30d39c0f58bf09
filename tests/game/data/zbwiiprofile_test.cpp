// The player profile: its file image (layout, checksum, damaged and
// hand-made images), its defaults from the shipped unlock configuration, the
// round trip of every field, its saves and their notice window, and the
// unlocks by total score.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/util.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiibanner.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiipartsinfo.h"
#include "platform/nand/nand.h"
#include "support/game/gameharness.h"

namespace zbwiiprofiletest {

using Bytes = std::vector<uint8_t>;

// Reads four bytes with the highest first, the order the file uses. There is no bounds check: the
// caller must keep at + 3 inside the image.
uint32_t Big32(const Bytes& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
// The counterpart of Big32, with the same rule for the offset. The image's checksum no longer
// matches afterwards, so a test that wants to get past it calls FixCrc.
void PutBig32(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}
// Writes a new checksum over the image's first 393212 bytes.
void FixCrc(Bytes& image) {
    // The checksum covers the bytes before CRC_OFFSET and is stored right behind them, so it must
    // be the last change made to an image.
    PutBig32(image, ZBWiiProfile::CRC_OFFSET, FtChecksumCRC32(image.data(), ZBWiiProfile::CRC_OFFSET));
}

// The profile's image through a memory archive.
Bytes ImageOf(ZBWiiProfile* profile, bool* fits = nullptr) {
    // Nothing touches the save memory here. The bytes are copied out even when the save reports
    // failure, and that result is handed back only to a caller that passes fits.
    FMemArchive memory;
    memory.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    bool ok = profile->_Save(static_cast<FArchive&>(memory));
    if (fits) *fits = ok;
    Bytes bytes(memory.GetData(), memory.GetData() + memory.Size());
    return bytes;
}

// Fills an archive with the image and opens it again for loading, so the profile reads from the
// start. The result is one of the LOAD_ values, and the profile keeps whatever the load left in
// it.
uint8_t LoadImage(ZBWiiProfile* profile, const Bytes& image) {
    FMemArchive memory;
    memory.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    // An empty vector may have a null data pointer, so the write is left out for it.
    if (!image.empty()) memory.Write(image.data(), unsigned(image.size()));
    memory.Close();
    memory.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
    return profile->Load(memory);
}

class ProfileTest : public ::testing::Test {
protected:
    // With shipped the harness brings the program's unlock configuration, so a default profile has
    // locks; without it the lock lists are empty, which the tests with fixed offsets depend on.
    // The error box has to be registered before Init for context 55 to exist.
    void Start(bool shipped = true, bool errorBox = true) {
        harness = shipped ? new GameHarness(GameHarness::BuiltInIntro()) : new GameHarness();
        if (errorBox) RegisterScreenDouble<RecordingErrorBox>("ZBWiiUIContextMessageError");
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
        box = dynamic_cast<RecordingErrorBox*>(game->GetUIContext(55));
    }
    void TearDown() override {
        // The profiles were made for this game, so they are released before it exits.
        for (ZBWiiProfile* profile : made) profile->Release();
        NANDSetFault(nullptr, 0);
        if (game) game->Exit();
        delete harness;
    }
    // Reads the profile from its file if there is one, and otherwise gives defaults. A second call
    // for the same index reads the file afresh, which the tests use to see what was really
    // written. The fixture holds the reference until TearDown, so tests do not release the result.
    ZBWiiProfile* Make(int index) {
        ZBWiiProfile* profile = ZBWiiProfile::StaticGetProfile(index, game);
        made.push_back(profile);
        return profile;
    }
    std::filesystem::path FileOf(int index) const {
        char name[16];
        // The index is padded to two digits: 2 gives "prfl02.zbp".
        std::snprintf(name, sizeof name, "prfl%02d.zbp", index);
        return harness->roots.Save() / "title/zbwii/data" / name;
    }
    Bytes ReadFile(int index) const {
        std::ifstream in(FileOf(index), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteFile(int index, const Bytes& bytes) const {
        // A test may place a file before any profile was saved, when the folder need not exist
        // yet.
        std::filesystem::create_directories(FileOf(index).parent_path());
        std::ofstream out(FileOf(index), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    RecordingErrorBox* box = nullptr;
    std::vector<ZBWiiProfile*> made;
};

TEST_F(ProfileTest, ADefaultProfileWithTheShippedUnlocksHasItsLocksAndItsImageLayout) {
    Start();
    ZBWiiProfile* profile = Make(0);
    ASSERT_NE(profile, nullptr);
    EXPECT_FALSE(profile->IsDamaged());
    const ZBWiiProfile::Data& d = profile->GetData();
    // Locks from "zb_wii_unlocks": a value above 0 locks.
    // Parts in the catalogue's order, every one with points above 0.
    ASSERT_FALSE(d.LockedParts.empty());
    int last = -1;
    bool springBoard = false;
    for (const auto& part : d.LockedParts) {
        int index = -1;
        // Looks up the part's position in the catalogue. A name that is not there leaves -1, which
        // can never be greater than last, so an unknown part fails as well as one out of order.
        for (int i = 0; i < ZBWiiPartsInfo::CLASS_COUNT; i++) {
            if (std::strcmp(ZBWiiPartsInfo::StaticClassName(i), static_cast<const char*>(part.Name)) == 0) index = i;
        }
        EXPECT_GT(index, last) << static_cast<const char*>(part.Name);
        EXPECT_GT(part.Points, 0);
        last = index;
        // The unlock test builds on these 40 points; a change of the configuration shows here
        // first.
        if (part.Name == FName("ZBWiiSpringBoard")) springBoard = part.Points == 40;
    }
    EXPECT_TRUE(springBoard);
    ASSERT_EQ(d.LockedThemes.size(), 7u);
    for (const auto& theme : d.LockedThemes) EXPECT_STRNE(static_cast<const char*>(theme.Name), "ZBWiiConstructionRoom");
    ASSERT_EQ(d.LockedFeatures.size(), 3u);
    EXPECT_EQ(d.LockedFeatures[2].Feature, 2);
    EXPECT_EQ(d.LockedFeatures[2].Points, 1000);
    EXPECT_EQ(d.LockedSingleLevels.size(), 49u);  // chapter 1's level 00 is open
    EXPECT_EQ(d.LockedSingleLevels.front().Chapter, 0);
    EXPECT_EQ(d.LockedSingleLevels.front().Level, 1);
    EXPECT_EQ(d.LockedMultiLevels.size(), 47u);  // level 00 of 21, 3 and 41 are open
    ASSERT_EQ(d.Various.size(), 17u);
    // This value starts at -1, "no game yet", which the check of award 7 has to tell from a real
    // count.
    EXPECT_EQ(d.Various[4], -1);
    EXPECT_FLOAT_EQ(profile->GetMusicVolume(), 1.0f);

    const Bytes image = ImageOf(profile);
    ASSERT_EQ(image.size(), ZBWiiProfile::FILE_SIZE);
    // The first byte is the format's version. The section sizes follow from offset 1, four bytes
    // each, indexed by the SECTION_ values.
    EXPECT_EQ(image[0], 19);
    EXPECT_EQ(Big32(image, 1 + 4 * ZBWiiProfile::SECTION_PACKS), 1160u);
    // An empty list still takes four bytes for its count.
    EXPECT_EQ(Big32(image, 1 + 4 * ZBWiiProfile::SECTION_AWARDS), 4u);
    EXPECT_EQ(Big32(image, 1 + 4 * ZBWiiProfile::SECTION_UNUSED), 0u);
    EXPECT_EQ(Big32(image, 1 + 4 * ZBWiiProfile::SECTION_MISC), 48u);
    EXPECT_EQ(Big32(image, 1 + 4 * ZBWiiProfile::SECTION_SOUND), 8u);
    // A count and 17 values of four bytes: 4 + 17 * 4 = 72.
    EXPECT_EQ(Big32(image, 1 + 4 * ZBWiiProfile::SECTION_VARIOUS), 72u);
    EXPECT_EQ(Big32(image, 1 + 4 * ZBWiiProfile::SECTION_BONUS_CLASSES), 4u);
    // Locked levels take 6 bytes each in the file.
    EXPECT_EQ(Big32(image, 1 + 4 * ZBWiiProfile::SECTION_SINGLE_LEVELS), 4u + 49u * 6u);
    // The slot count comes after the version byte and twelve section sizes: 1 + 12 * 4 = 49. Ten
    // slot sizes start at 53, so the header ends at 53 + 40 = 93.
    EXPECT_EQ(Big32(image, 49), 10u);
    // An empty slot takes four bytes, its length field alone.
    for (int slot = 0; slot < 10; slot++) EXPECT_EQ(Big32(image, 53 + 4 * size_t(slot)), 4u) << slot;
    // The pack section follows the header: three packs, pack 0 with five chapters of ten.
    EXPECT_EQ(Big32(image, 93), 3u);
    EXPECT_EQ(Big32(image, 97), 5u);
    EXPECT_EQ(Big32(image, 101), 10u);
    EXPECT_EQ(Big32(image, ZBWiiProfile::CRC_OFFSET), FtChecksumCRC32(const_cast<uint8_t*>(image.data()), ZBWiiProfile::CRC_OFFSET));
    // Zero padding: equal profiles give equal files.
    EXPECT_EQ(image[ZBWiiProfile::CRC_OFFSET - 1], 0);
    // A profile with another index gives the same bytes, so the index belongs to the file's name
    // and not to its content.
    EXPECT_EQ(ImageOf(Make(1)), image);
}

TEST_F(ProfileTest, AChangedByteAnywhereIsRefusedAndTheDefaultsStay) {
    Start(false);
    ZBWiiProfile* source = Make(0);
    // Two values that differ from the defaults, so a load that took anything from a damaged image
    // would show below.
    source->SetVariousProgressValue(10, 33);
    source->EditData().Awards.push_back(5);
    Bytes image = ImageOf(source);
    // These offsets reach the version, a section size, a slot size, the pack data, the zero
    // padding and both ends of the stored checksum, so no region escapes the check.
    const size_t kOffsets[] = {0, 1, 60, 93, 200, 1500, 200000, ZBWiiProfile::CRC_OFFSET - 1, ZBWiiProfile::CRC_OFFSET,
                               ZBWiiProfile::FILE_SIZE - 1};
    for (size_t at : kOffsets) {
        Bytes changed = image;
        // Flipping a bit changes the byte whatever it holds, and the checksum is left as it was on
        // purpose.
        changed[at] ^= 0x40;
        ZBWiiProfile* profile = Make(1);
        EXPECT_EQ(LoadImage(profile, changed), ZBWiiProfile::LOAD_DAMAGED) << at;
        EXPECT_EQ(profile->GetVariousProgressValue(10), 0) << at;
        EXPECT_TRUE(profile->GetAwards().empty()) << at;
    }
    // A short image is refused the same way.
    Bytes shorter(image.begin(), image.end() - 1);
    EXPECT_EQ(LoadImage(Make(1), shorter), ZBWiiProfile::LOAD_DAMAGED);
    EXPECT_EQ(LoadImage(Make(1), Bytes()), ZBWiiProfile::LOAD_DAMAGED);
    // The unchanged image reads.
    ZBWiiProfile* good = Make(1);
    EXPECT_EQ(LoadImage(good, image), ZBWiiProfile::LOAD_OK);
    EXPECT_EQ(good->GetVariousProgressValue(10), 33);
}

TEST_F(ProfileTest, AnotherVersionIsReadAllTheSameAndReported) {
    Start(false);
    ZBWiiProfile* source = Make(0);
    source->SetVariousProgressValue(8, 7);
    Bytes image = ImageOf(source);
    image[0] = 18;
    // Without a new checksum the image would be refused as damaged before its version could
    // matter.
    FixCrc(image);
    ZBWiiProfile* profile = Make(1);
    // LOAD_VERSION is a report and not a refusal: the content is taken over, as the value 7 shows.
    EXPECT_EQ(LoadImage(profile, image), ZBWiiProfile::LOAD_VERSION);
    EXPECT_EQ(profile->GetVariousProgressValue(8), 7);
}

TEST_F(ProfileTest, HandMadeImagesWithAValidChecksumAreBoundedByTheirBytes) {
    Start(false);
    ZBWiiProfile* source = Make(0);
    const Bytes image = ImageOf(source);
    // Offsets in a default image without locks: header 93, packs from 93.
    const size_t kPacks = 93, kFirstLevel = 93 + 12;
    const size_t kAwards = 93 + 1160;
    // The checksum is made valid again for each case, so only the reader's own bounds can refuse
    // it. A count like 0xFFFFFFF0 also tests the arithmetic: taken as signed it is -16, and added
    // to an offset in 32 bits it wraps around.
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
    } kCases[] = {
        {"pack count beyond the bytes", kPacks, 0x7FFFFFFF},
        {"chapter count beyond the bytes", kPacks + 4, 0x01000000},
        {"level count beyond the bytes", kPacks + 8, 0x00100000},
        {"256 bonus ids in a level", kFirstLevel + 6, 256},
        {"bonus ids beyond the bytes", kFirstLevel + 6, 0xFFFFFFF0},
        {"award count beyond the bytes", kAwards, 0x00200000},
        {"slot count other than ten", 49, 11},
    };
    for (const auto& c : kCases) {
        Bytes changed = image;
        PutBig32(changed, c.at, c.value);
        FixCrc(changed);
        ZBWiiProfile* profile = Make(1);
        // A mark that is not a default value. It must still be there after the refused load, which
        // shows that the profile was left untouched and not merely reset.
        profile->SetVariousProgressValue(2, 5);
        EXPECT_EQ(LoadImage(profile, changed), ZBWiiProfile::LOAD_DAMAGED) << c.what;
        EXPECT_EQ(profile->GetVariousProgressValue(2), 5) << c.what;
        EXPECT_EQ(profile->GetPackCount(), 3) << c.what;
    }
    // An award index outside 0 to 23, a broken name and a slot longer than the image.
    {
        ZBWiiProfile* p = Make(0);
        p->EditData().Awards.push_back(3);
        Bytes changed = ImageOf(p);
        // Replaces the stored award 3, which follows the four-byte count, with 24, the first index
        // past the end.
        PutBig32(changed, kAwards + 4, 24);
        FixCrc(changed);
        EXPECT_EQ(LoadImage(Make(1), changed), ZBWiiProfile::LOAD_DAMAGED);
    }
    {
        ZBWiiProfile* p = Make(0);
        p->EditData().BonusClasses.push_back({nullptr, FName("ZBWiiCrate")});
        Bytes changed = ImageOf(p);
        // Adds the sizes of the sections that lie before the bonus classes, then the list's
        // four-byte count. The sections do not lie in the order of their sizes in the header,
        // which is why the offsets jump; the two sizes left out are the unused section's and that
        // of the bonus classes themselves.
        const size_t name = 93 + Big32(changed, 1) + Big32(changed, 5) + Big32(changed, 41) + Big32(changed, 45) +
                            Big32(changed, 9) + Big32(changed, 13) + Big32(changed, 21) + Big32(changed, 25) +
                            Big32(changed, 29) + Big32(changed, 33) + 4;
        // The length of "ZBWiiCrate". It confirms the computed offset before the test starts to
        // damage bytes there.
        ASSERT_EQ(Big32(changed, name), 10u);
        PutBig32(changed, name, 0x7FFFFFFF);
        FixCrc(changed);
        EXPECT_EQ(LoadImage(Make(1), changed), ZBWiiProfile::LOAD_DAMAGED);
        changed[name + 4 + 3] = 0;  // a zero inside the name
        // Puts the right length back, so the zero in the fourth character is the only thing wrong
        // with the name.
        PutBig32(changed, name, 10);
        FixCrc(changed);
        EXPECT_EQ(LoadImage(Make(1), changed), ZBWiiProfile::LOAD_DAMAGED);
    }
    {
        Bytes changed = image;
        // The header, the packs, the awards, the 48, 8 and 72 byte sections and six empty lists of
        // four bytes come to 1409, where the first slot's length stands.
        const size_t slot0 = 93 + 1160 + 4 + 48 + 8 + 72 + 4 + 4 + 4 + 4 + 4 + 4;
        ASSERT_EQ(Big32(changed, slot0), 0u);
        // A length equal to the whole file is more than can follow at this offset.
        PutBig32(changed, slot0, ZBWiiProfile::FILE_SIZE);
        FixCrc(changed);
        EXPECT_EQ(LoadImage(Make(1), changed), ZBWiiProfile::LOAD_DAMAGED);
    }
}

TEST_F(ProfileTest, AFullProfileRoundTripsFieldByField) {
    Start(false);
    ZBWiiProfile* source = Make(2);
    ZBWiiProfile::Data& d = source->EditData();
    d.LockedParts = {{nullptr, FName("ZBWiiArm"), 680}, {nullptr, FName("ZBWiiSeesaw"), 520}};
    d.LockedThemes = {{nullptr, FName("ZBWiiLava"), 700}};
    d.LockedFeatures = {{0, 50}, {1, 500}, {2, 1000}};
    d.LockedSingleLevels = {{0, 1, 12}, {4, 9, 1848}, {2, 2, 706}};
    d.LockedMultiLevels = {{41, 1, 168}, {3, 9, 1104}};
    ZBWiiProfile::LevelProgress* level = source->GetLevelProgress(0, 3, 7);
    ASSERT_NE(level, nullptr);
    level->Flags = ZBWiiProfile::LEVEL_PLAYED | ZBWiiProfile::LEVEL_SOLVED;
    level->Score = 65000;
    level->Bonus = {1, 5, 200};
    // Returns the new pack's index, 3 after the three default ones. The level pointer is not used
    // past this point, as adding a pack may move the progress it points into.
    ASSERT_EQ(source->AddPackProgress(), 3);
    // Deliberately unsorted, so the round trip also proves that the order of winning is kept.
    d.Awards = {7, 0, 23};
    // Gives each of the 17 values its own number. For i = 0 the unsigned result turns into -3, so
    // a negative value is covered too.
    for (unsigned i = 0; i < 17; i++) source->SetVariousProgressValue(i, int32_t(i * 1000 - 3));
    d.LockedParts.erase(d.LockedParts.begin());
    // A part name this program does not know has to survive loading and saving instead of being
    // dropped.
    d.LockedParts.push_back({nullptr, FName("ZBWiiNotInThisProgram"), 77});
    // Cuts the last entry, so the file must follow the list's present length and hold two levels.
    d.LockedSingleLevels.resize(2);
    d.BonusClasses.push_back({nullptr, FName("ZBWiiSeesaw")});
    const uint8_t mii[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    source->SetMiiID(mii);
    const uint8_t thumb[5] = {9, 8, 7, 6, 5};
    source->SetThumbnail(4, thumb, 5);
    source->SetVolumes(0.25f, 0.75f);
    // A slot is itself a memory archive: it is opened for saving, filled and closed before the
    // profile can store its bytes.
    FMemArchive* slot = source->GetLevelArchive(9);
    slot->Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    slot->Write("level image", 11);
    slot->Close();

    const Bytes image = ImageOf(source);
    // The slot's size in the header includes its length field: 4 + 11 = 15.
    EXPECT_EQ(Big32(image, 53 + 4 * 9), 15u);
    ZBWiiProfile* copy = Make(3);
    ASSERT_EQ(LoadImage(copy, image), ZBWiiProfile::LOAD_OK);
    const ZBWiiProfile::Data& c = copy->GetData();
    ASSERT_EQ(c.Packs.size(), 4u);
    const ZBWiiProfile::LevelProgress* read = copy->GetLevelProgress(0, 3, 7);
    // Played and solved together; both bits have to come back.
    EXPECT_EQ(read->Flags, 3u);
    EXPECT_EQ(read->Score, 65000);
    EXPECT_EQ(read->Bonus, (std::vector<uint8_t>{1, 5, 200}));
    EXPECT_TRUE(copy->IsLevelSolved(0, 3, 7));
    EXPECT_EQ(copy->GetBonusCollectCount(0, 3, 7), 3);
    EXPECT_EQ(c.Awards, d.Awards);
    EXPECT_EQ(c.Various, d.Various);
    ASSERT_EQ(c.LockedParts.size(), d.LockedParts.size());
    for (size_t i = 0; i < c.LockedParts.size(); i++) {
        EXPECT_EQ(c.LockedParts[i].Name, d.LockedParts[i].Name) << i;
        EXPECT_EQ(c.LockedParts[i].Points, d.LockedParts[i].Points) << i;
    }
    EXPECT_STREQ(static_cast<const char*>(c.LockedParts.back().Name), "ZBWiiNotInThisProgram");
    EXPECT_EQ(c.LockedThemes.size(), d.LockedThemes.size());
    EXPECT_EQ(c.LockedFeatures.size(), 3u);
    ASSERT_EQ(c.LockedSingleLevels.size(), 2u);
    EXPECT_EQ(c.LockedSingleLevels[1].Level, d.LockedSingleLevels[1].Level);
    EXPECT_EQ(c.LockedSingleLevels[1].Points, d.LockedSingleLevels[1].Points);
    EXPECT_EQ(c.LockedMultiLevels.size(), d.LockedMultiLevels.size());
    EXPECT_EQ(c.LockedMultiLevels.back().Chapter, 3);
    ASSERT_EQ(c.BonusClasses.size(), 1u);
    EXPECT_STREQ(static_cast<const char*>(c.BonusClasses[0].Name), "ZBWiiSeesaw");
    EXPECT_EQ(std::memcmp(copy->GetMiiID(), mii, 8), 0);
    EXPECT_TRUE(copy->HasMii());
    EXPECT_EQ(*copy->GetThumbnail(4), (std::vector<uint8_t>{9, 8, 7, 6, 5}));
    // Only thumbnail 4 was set, so its neighbour must stay empty.
    EXPECT_TRUE(copy->GetThumbnail(3)->empty());
    EXPECT_FLOAT_EQ(copy->GetMusicVolume(), 0.25f);
    EXPECT_FLOAT_EQ(copy->GetEffectsVolume(), 0.75f);
    FMemArchive* copied = copy->GetLevelArchive(9);
    ASSERT_EQ(copied->Size(), 11);
    EXPECT_EQ(std::memcmp(copied->GetData(), "level image", 11), 0);
    EXPECT_EQ(copy->GetLevelArchive(0)->Size(), 0);
    // The copy writes the same image.
    EXPECT_EQ(ImageOf(copy), image);
}

TEST_F(ProfileTest, ContentBeyondTheFileIsNotWrittenAndThePreviousFileStays) {
    Start(false);
    ZBWiiProfile* profile = Make(0);
    ASSERT_TRUE(profile->_Save());
    const Bytes before = ReadFile(0);
    ASSERT_EQ(before.size(), ZBWiiProfile::FILE_SIZE);
    // The thumbnail alone is as large as the file, so the content cannot fit whatever else is in
    // it.
    std::vector<uint8_t> big(ZBWiiProfile::FILE_SIZE, 0xAB);
    profile->SetThumbnail(0, big.data(), uint32_t(big.size()));
    bool fits = true;
    ImageOf(profile, &fits);
    EXPECT_FALSE(fits);
    EXPECT_FALSE(profile->_Save());
    // The earlier save had succeeded, so the failed one must have taken the saved state back.
    EXPECT_FALSE(profile->IsSaved());
    EXPECT_EQ(ReadFile(0), before);
    // An empty profile without locks takes 1449 bytes, and the thumbnail's 393216 bring it to
    // 394665. The message appears twice, once for the memory archive and once for the file.
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"content of 394665 bytes does not fit into the 393212 bytes"), 2);
}

TEST_F(ProfileTest, LoadingFromTheSaveMemory) {
    Start(false);
    // No file: defaults, no notice.
    ZBWiiProfile* fresh = Make(0);
    EXPECT_FALSE(fresh->IsDamaged());
    EXPECT_EQ(game->GetSaveMemoryFlags() & ZBWiiGame::NAND_PROFILE_DAMAGED, 0u);
    // Looking for a profile must not create its file.
    EXPECT_FALSE(std::filesystem::exists(FileOf(0)));
    // An empty file (a first save cut short) reads as no file.
    WriteFile(1, Bytes());
    ZBWiiProfile* empty = Make(1);
    EXPECT_FALSE(empty->IsDamaged());
    EXPECT_EQ(game->GetSaveMemoryFlags() & ZBWiiGame::NAND_PROFILE_DAMAGED, 0u);
    // A saved file loads; the read raises the save-memory check.
    fresh->SetVariousProgressValue(13, 4);
    ASSERT_TRUE(fresh->_Save());
    EXPECT_TRUE(fresh->IsSaved());
    // Cleared, so the exact comparison below sees only what this one load raises.
    game->SetSaveMemoryFlags(0);
    ZBWiiProfile* loaded = Make(0);
    EXPECT_EQ(loaded->GetVariousProgressValue(13), 4);
    EXPECT_FALSE(loaded->IsDamaged());
    EXPECT_EQ(game->GetSaveMemoryFlags(), uint32_t(ZBWiiGame::NAND_CHECK_SPACE));
    // A damaged file: defaults, damaged, and the game's notice.
    Bytes bytes = ReadFile(0);
    // The checksum is not corrected here, so the file counts as damaged.
    bytes[1000] ^= 1;
    WriteFile(2, bytes);
    ZBWiiProfile* damaged = Make(2);
    EXPECT_TRUE(damaged->IsDamaged());
    EXPECT_EQ(damaged->GetVariousProgressValue(13), 0);
    EXPECT_TRUE(game->GetSaveMemoryFlags() & ZBWiiGame::NAND_PROFILE_DAMAGED);
    // A profile without an index is never saved.
    ZBWiiProfile* none = Make(-1);
    // Index -1 names no file, so the save is refused before anything could be written.
    EXPECT_FALSE(none->_Save());
}

TEST_F(ProfileTest, AFailingSaveCallLeavesThePreviousFileAndTheSavedFlagClear) {
    Start(false);
    ZBWiiProfile* profile = Make(0);
    profile->SetVariousProgressValue(12, 1);
    ASSERT_TRUE(profile->_Save());
    const Bytes before = ReadFile(0);
    // From here on memory holds 2 and the file holds 1, so a reload tells which of them is on the
    // disc.
    profile->SetVariousProgressValue(12, 2);
    for (const char* call : {"NANDCreate", "NANDOpen", "NANDWrite", "NANDClose"}) {
        NANDSetFault(call, NAND_RESULT_UNKNOWN);
        // This only files a request; the write that meets the fault is the direct _Save call after
        // it.
        profile->Save(nullptr, nullptr);
        EXPECT_FALSE(profile->_Save()) << call;
        // Lifted before the checks, because Make reads through the same save memory.
        NANDSetFault(nullptr, 0);
        EXPECT_FALSE(profile->IsSaved()) << call;
        EXPECT_EQ(ReadFile(0), before) << call;
        EXPECT_EQ(Make(0)->GetVariousProgressValue(12), 1) << call;
    }
    // The same object saves once the fault is gone, so the failures have left nothing behind that
    // blocks it.
    EXPECT_TRUE(profile->_Save());
    EXPECT_EQ(Make(0)->GetVariousProgressValue(12), 2);
}

TEST_F(ProfileTest, AnUnreadableFileIsNamedByItsHostFileAndStartingAfreshSavesItWhole) {
    Start(false);
    // The log takes wide text. Widening character by character is enough for the plain paths used
    // here, and the normal form removes differences in how a path was put together.
    auto wide = [](const std::filesystem::path& path) {
        const std::string text = path.lexically_normal().string();
        return std::wstring(text.begin(), text.end());
    };
    // One changed byte; and a sparse file beyond the lengths the save memory measures.
    Bytes bytes = ImageOf(Make(-1));
    bytes[1000] ^= 1;
    WriteFile(1, bytes);
    WriteFile(2, Bytes());
    // The size becomes 2147483664 bytes, more than a signed 32-bit length can hold. Resizing sets
    // the length without writing that much data.
    std::filesystem::resize_file(FileOf(2), (uintmax_t(1) << 31) + 16);
    const struct {
        int index;
        const wchar_t* finding;
    } cases[] = {{1, L"\" is damaged (2)"}, {2, L"\" is too large to be a profile"}};
    for (const auto& c : cases) {
        game->SetSaveMemoryFlags(0);
        ZBWiiProfile* profile = Make(c.index);
        EXPECT_TRUE(profile->IsDamaged()) << c.index;
        EXPECT_TRUE(game->GetSaveMemoryFlags() & ZBWiiGame::NAND_PROFILE_DAMAGED) << c.index;
        const std::wstring line = L"the profile file \"" + wide(FileOf(c.index)) + c.finding;
        EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, line.c_str()), 1) << c.index;
        // Loading alone rewrites nothing.
        EXPECT_TRUE(c.index != 1 || ReadFile(1) == bytes);
        EXPECT_TRUE(c.index != 2 || std::filesystem::file_size(FileOf(2)) > ZBWiiProfile::FILE_SIZE);

        // A value that is not a default, to show that StartAfresh also discards what was changed
        // since the failed load.
        profile->SetVariousProgressValue(13, 7);
        // Clears the damaged state, resets the content and asks for a save. The file itself is
        // replaced by the Tick below.
        profile->StartAfresh();
        EXPECT_FALSE(profile->IsDamaged()) << c.index;
        EXPECT_EQ(profile->GetVariousProgressValue(13), 0) << c.index;
        profile->Tick(0.1f, 0);  // before the selection the save is written at once
        EXPECT_EQ(std::filesystem::file_size(FileOf(c.index)), ZBWiiProfile::FILE_SIZE) << c.index;
        game->SetSaveMemoryFlags(0);
        EXPECT_FALSE(Make(c.index)->IsDamaged()) << c.index;
        EXPECT_EQ(game->GetSaveMemoryFlags() & ZBWiiGame::NAND_PROFILE_DAMAGED, 0u) << c.index;
        // Still one message, so the reload of the new file has not complained again.
        EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, line.c_str()), 1) << c.index;
    }
}

TEST_F(ProfileTest, AFailedSaveSaysWhetherAPreviousFileStays) {
    Start(false);
    ZBWiiProfile* profile = Make(0);
    // No save has succeeded yet, so the message must not promise a previous file. The second
    // round, with a file in place, must say that one stays.
    NANDSetFault("NANDWrite", NAND_RESULT_MAXBLOCKS);
    EXPECT_FALSE(profile->_Save());
    NANDSetFault(nullptr, 0);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"could not be written; the profile is not saved"), 1);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the previous one stays"), 0);
    ASSERT_TRUE(profile->_Save());
    NANDSetFault("NANDWrite", NAND_RESULT_MAXBLOCKS);
    EXPECT_FALSE(profile->_Save());
    NANDSetFault(nullptr, 0);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"could not be written; the previous one stays"), 1);
    // Still the single message of the first round: the two wordings exclude each other.
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the profile is not saved"), 1);
}

// Suites that use the program's own storage (its shipped unlock
// configuration) keep to one game of it per suite.
class ProfileUnlockTest : public ProfileTest {};

// The receiver of a save: counts its calls.
class FProfileSaveReceiver : public FObject {
    FDECLARE_CLASS(FProfileSaveReceiver, FObject)

public:
    FProfileSaveReceiver() {}
    // Has the signature of an FObject handler, so it can be passed to Save through a cast to
    // HANDLER.
    void Done(FObject*, void*) { calls++; }
    int calls = 0;
};
FIMPLEMENT_CLASS(FProfileSaveReceiver, FObject)

TEST_F(ProfileTest, SavesBeforeTheSelectionAreWrittenAtOnceAndLaterOnesInsideTheNotice) {
    Start(false);
    ASSERT_NE(box, nullptr);
    ZBWiiProfile* profile = Make(0);
    // Registers the receiver's class before the first object of it is made. It is unregistered at
    // the end, after both objects are released.
    FProfileSaveReceiver::StaticGetClass();
    FProfileSaveReceiver* receiver = new (nullptr, FName::NONE, FName::NONE, 0) FProfileSaveReceiver();
    // The cast to a handler of the base class holds only as long as the object passed with it
    // really is an FProfileSaveReceiver.
    const FObject::HANDLER done = static_cast<FObject::HANDLER>(&FProfileSaveReceiver::Done);
    // Before the selection was shown: written in the same tick, no notice, no call.
    profile->Save(receiver, done);
    EXPECT_TRUE(profile->IsSavePending());
    profile->Tick(1.0f / 60.0f, 0);
    EXPECT_TRUE(profile->IsSaved());
    EXPECT_FALSE(profile->IsSavePending());
    EXPECT_EQ(receiver->calls, 0);
    EXPECT_FALSE(box->IsInWindow());
    EXPECT_TRUE(std::filesystem::exists(FileOf(0)));

    // Once the selection has been shown, a save opens the notice window.
    RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextProfileSelection");
    // The same steps as for any screen: create it, put it into its slot, release the creator's
    // reference. NextUIContext then shows it, and that switches later saves to the notice window.
    ZBWiiUIContext* selection = static_cast<ZBWiiUIContext*>(game->CreateUIContext(4));
    ASSERT_NE(selection, nullptr);
    game->SetUIContext(4, selection);
    selection->Release();
    game->NextUIContext(0, 4, 0);
    ASSERT_TRUE(game->GetProfileSelectionShown());
    // The first save left a file. With it removed, the file's return marks the moment of the
    // second write.
    std::filesystem::remove(FileOf(0));
    profile->Save(receiver, done);
    profile->Tick(0.25f, 0);
    EXPECT_TRUE(profile->IsNoticeOpen());
    EXPECT_EQ(box->message, 5u);
    EXPECT_TRUE(box->IsInWindow());
    // Written in the first tick with less than 2.0 seconds left.
    int ticks = 0;
    // The limit keeps a save that never finishes from hanging the test. Inside the loop an unsaved
    // profile must have no file.
    while (!profile->IsSaved() && ticks < 100) {
        EXPECT_FALSE(std::filesystem::exists(FileOf(0)));
        profile->Tick(0.25f, 0);
        ticks++;
    }
    // 3.0, 2.75, 2.5, 2.25, 2.0 left: written in the tick that finds 1.75.
    EXPECT_EQ(ticks, 6);
    EXPECT_TRUE(std::filesystem::exists(FileOf(0)));
    EXPECT_LT(profile->GetNoticeTimer(), 2.0f);
    // A second request inside the window writes again; the receiver of the last one is called at the end.
    FProfileSaveReceiver* second = new (nullptr, FName::NONE, FName::NONE, 0) FProfileSaveReceiver();
    // Removed again, so the next check can only see the write made for the second request.
    std::filesystem::remove(FileOf(0));
    profile->Save(second, done);
    // The timer is already below 2.0 seconds, so one short tick writes without waiting again.
    profile->Tick(0.1f, 0);
    EXPECT_TRUE(std::filesystem::exists(FileOf(0)));
    while (profile->IsNoticeOpen() && ticks < 100) {
        profile->Tick(0.1f, 0);
        ticks++;
    }
    // The second request replaced the first one's receiver while the window was open, so the first
    // is never told.
    EXPECT_EQ(receiver->calls, 0);
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(box->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));

    receiver->Release();
    second->Release();
    FProfileSaveReceiver::StaticUnregisterClass();
}

TEST_F(ProfileTest, WithoutAMessageScreenASaveIsWrittenAtOnceAndTheReceiverTold) {
    // No error box is registered, so there is no screen that could show the notice.
    Start(false, false);
    ASSERT_EQ(game->GetUIContext(55), nullptr);
    RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextProfileSelection");
    ZBWiiUIContext* selection = static_cast<ZBWiiUIContext*>(game->CreateUIContext(4));
    ASSERT_NE(selection, nullptr);
    game->SetUIContext(4, selection);
    selection->Release();
    // The selection has to be shown, because an earlier save would not call its receiver and the
    // test could not tell the cases apart.
    game->NextUIContext(0, 4, 0);
    ASSERT_TRUE(game->GetProfileSelectionShown());
    FProfileSaveReceiver::StaticGetClass();
    FProfileSaveReceiver* receiver = new (nullptr, FName::NONE, FName::NONE, 0) FProfileSaveReceiver();
    ZBWiiProfile* profile = Make(0);
    profile->Save(receiver, static_cast<FObject::HANDLER>(&FProfileSaveReceiver::Done));
    profile->Tick(0.1f, 0);
    EXPECT_TRUE(profile->IsSaved());
    EXPECT_FALSE(profile->IsSavePending());
    // Written and reported in a single tick: without a window there is no closing to wait for.
    EXPECT_EQ(receiver->calls, 1);
    receiver->Release();
    FProfileSaveReceiver::StaticUnregisterClass();
}

TEST_F(ProfileUnlockTest, TheTotalScoreUnlocksAtEqualPointsAndTheNextTickRetestsTheAwards) {
    Start();
    game->InitFromQueue(0x400);
    ZBWiiAwards* awards = game->GetAwards();
    ASSERT_NE(awards, nullptr);
    game->InitProfiles();
    game->SetActiveProfile(0);
    ZBWiiProfile* profile = game->GetActiveProfile();
    ASSERT_NE(profile, nullptr);
    // The SpringBoard unlocks at exactly 40 points.
    auto springBoardLocked = [&]() {
        for (const auto& part : profile->GetData().LockedParts) {
            if (part.Name == FName("ZBWiiSpringBoard")) return true;
        }
        return false;
    };
    const int lockedParts = profile->GetLockedPartCount();
    profile->GetLevelProgress(0, 0, 0)->Score = 39;
    profile->CheckUnlock();
    EXPECT_TRUE(springBoardLocked());
    EXPECT_EQ(profile->GetLockedPartCount(), lockedParts);
    // The missing point is put into a level of another chapter, so the total must add up across
    // the pack: 39 + 1 = 40.
    profile->GetLevelProgress(0, 4, 9)->Score = 1;
    EXPECT_EQ(profile->GetTotalScore(), 40);
    // Reaching the points exactly is enough; at 39 nothing was unlocked.
    profile->CheckUnlock();
    EXPECT_FALSE(springBoardLocked());
    EXPECT_EQ(profile->GetLockedPartCount(), lockedParts - 1);
    // Winning award 1 (500 points) lifts the total over further thresholds:
    // the next tick unlocks them and re-tests awards 1, 6, 12, 11 and 10.
    for (int c = 0; c < 5; c++) {
        // Only the flags change. The scores stay, so the level part of the total is still 40.
        for (int l = 0; l < 10; l++) profile->GetLevelProgress(0, c, l)->Flags = ZBWiiProfile::LEVEL_SOLVED;
    }
    const int lockedThemes = profile->GetLockedThemeCount();
    awards->CheckCondition(1);
    EXPECT_TRUE(awards->IsAwardAchieved(1));
    // The prize points of won awards count towards the total: 40 + 500.
    EXPECT_EQ(profile->GetTotalScore(), 540);
    EXPECT_TRUE(profile->GetStateFlags() & ZBWiiProfile::STATE_PROGRESS_CHANGED);
    profile->Tick(1.0f / 60.0f, 0);
    EXPECT_LT(profile->GetLockedThemeCount(), lockedThemes);  // Caribbean 300, Desert 400, Ice 500, GreenLand 200
    // Four of the seven themes need no more than 540 points, which leaves three locked.
    EXPECT_EQ(profile->GetLockedThemeCount(), 3);
    EXPECT_FALSE(profile->GetStateFlags() & ZBWiiProfile::STATE_PROGRESS_CHANGED);
    // Unlocking every theme and winning award 12 in that tick sets the flag again.
    profile->EditData().LockedThemes.clear();
    profile->RaiseStateFlags(ZBWiiProfile::STATE_PROGRESS_CHANGED);
    profile->Tick(1.0f / 60.0f, 0);
    EXPECT_TRUE(awards->IsAwardAchieved(12));
    // The award won inside the tick raises the flag anew. The tick must not clear it afterwards,
    // or the points of that award would not be tested for further unlocks.
    EXPECT_TRUE(profile->GetStateFlags() & ZBWiiProfile::STATE_PROGRESS_CHANGED);
    EXPECT_EQ(profile->GetAwards(), (std::vector<int32_t>{1, 12}));
}

TEST_F(ProfileTest, QueriesOutsideTheListsAnswerNothing) {
    Start(false);
    ZBWiiProfile* profile = Make(0);
    // One step outside in each dimension. Three packs make 3 the first invalid pack, and {2, 1, 0}
    // shows that a later pack can have fewer chapters than pack 0.
    const int kCases[][3] = {{-1, 0, 0}, {3, 0, 0}, {0, 5, 0}, {2, 1, 0}, {0, 0, 10}, {0, -1, 0}, {0, 0, -1}};
    for (const auto& c : kCases) {
        EXPECT_FALSE(profile->IsLevelSolved(c[0], c[1], c[2]));
        EXPECT_EQ(profile->GetBonusCollectCount(c[0], c[1], c[2]), 0);
        EXPECT_EQ(profile->GetLevelProgress(c[0], c[1], c[2]), nullptr);
    }
    EXPECT_EQ(profile->GetVariousProgressValue(17), 0);
    // Writing past the end must be ignored and must not make the list longer, because its count
    // goes into the file.
    profile->SetVariousProgressValue(17, 5);
    EXPECT_EQ(profile->GetData().Various.size(), 17u);
    EXPECT_EQ(profile->GetLevelArchive(10), nullptr);
    EXPECT_EQ(ZBWiiProfile::GetCurrentPackIdx(nullptr), -1);
}

}  // namespace zbwiiprofiletest

namespace zbwiiprofiletest {

// A process killed at any moment of a save leaves the old file or the new
// one, never a cut one. The writer is this test program run again as a
// child (a clean process, not a fork of one with threads), which saves over
// and over into the parent's save folder until it is killed.
const char* const kChildFolder = "ZBWII_SAVE_CRASH_FOLDER";
// The two variables pass the folder and the kind of writer to the child, since the test runner
// leaves no room for arguments of its own.
const char* const kChildKind = "ZBWII_SAVE_CRASH_KIND";

TEST(SaveCrashChild, SavesUntilKilled) {
    const char* folder = getenv(kChildFolder);
    const char* kind = getenv(kChildKind);
    // In an ordinary run the variables are not set, and the endless loop below must not start.
    if (!folder || !kind) GTEST_SKIP() << "run by SaveCrashTest only";
    GameHarness harness;
    // Points the save memory at the parent's folder before the game is made, so that the child's
    // saves land where the parent looks.
    NANDSetRootDir(folder);
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    ZBWiiProfile* profile = ZBWiiProfile::StaticGetProfile(0, game);
    ZBWiiBanner* banner = game->GetBanner();
    const std::string started = std::string(folder) + "/started";
    // Starts at 2 because the parent has saved 1. A loaded value of 2 or more therefore proves
    // that a write of the child arrived.
    for (int value = 2;; value++) {
        if (std::string(kind) == "profile") {
            profile->SetVariousProgressValue(13, value);
            profile->_Save();
        } else {
            banner->CreateBannerFile();
            // Twenty ticks of a quarter second are five seconds, more than the three the window
            // lasts, so each round brings its write to an end.
            for (int i = 0; i < 20; i++) banner->Tick(0.25f, 0);
        }
        // The marker is written only after the first round, so the parent does not kill a child
        // that has not saved anything. The temporary stream closes at the end of the statement.
        if (value == 2) std::ofstream(started).put('1');
    }
}

class SaveCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness();
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
    }
    void TearDown() override {
        game->Exit();
        delete harness;
    }
    // Starts the writer of that kind, waits for its first save, lets it run
    // for the delay and kills it; false when it could not be run.
    bool KillWriter(const char* kind, int delayMicroseconds) {
        const std::string folder = harness->roots.Save().string();
        const std::string started = folder + "/started";
        // The killed child never removes its own scratch folders: it makes
        // them inside the parent's, which the parent removes.
        const std::string scratch = harness->roots.Disc().parent_path().string();
        // The marker of an earlier round would make the wait below end before the new child has
        // saved.
        std::filesystem::remove(started);
        // Output still in the buffers would be copied by the fork and could then appear twice.
        fflush(nullptr);
        pid_t child = fork();
        if (child < 0) return false;
        if (child == 0) {
            // Set after the fork, so the parent's own environment stays unchanged.
            setenv(kChildFolder, folder.c_str(), 1);
            setenv(kChildKind, kind, 1);
            setenv("TMPDIR", scratch.c_str(), 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            // Starts the running program again from its own file with a filter that selects only
            // the writer. The call returns only if it fails.
            execl("/proc/self/exe", "test_game", "--gtest_filter=SaveCrashChild.*", static_cast<char*>(nullptr));
            // Leaves at once, without running the exit handlers that belong to the parent's copy
            // of the process.
            _exit(127);
        }
        bool running = false;
        // Waits at most 600 * 50 milliseconds, or 30 seconds.
        for (int i = 0; i < 600 && !running; i++) {
            running = std::filesystem::exists(started);
            if (!running) usleep(50000);
        }
        if (running) usleep(useconds_t(delayMicroseconds));
        // SIGKILL cannot be caught, so the writer gets no chance to finish or clean up, wherever
        // it happens to be.
        kill(child, SIGKILL);
        int status = 0;
        // Reaps the child and makes sure it is gone before the files are looked at.
        waitpid(child, &status, 0);
        return running;
    }
    // Counts files named with the suffix of an unfinished write, in any subfolder. A name that is
    // nothing but the suffix does not count.
    int TemporaryFiles() const {
        int count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(harness->roots.Save())) {
            const std::string name = entry.path().filename().string();
            const std::string suffix = ".zbwii-new";
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                count++;
        }
        return count;
    }

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
};

TEST_F(SaveCrashTest, AKillInsideAProfileWriteLeavesAWholeProfile) {
    ZBWiiProfile* profile = ZBWiiProfile::StaticGetProfile(0, game);
    profile->SetVariousProgressValue(13, 1);
    ASSERT_TRUE(profile->_Save());
    profile->Release();
    int seen = 0;
    for (int round = 0; round < 4; round++) {
        // The delays are 1, 41, 81 and 121 milliseconds, so the kills fall at different points of
        // the child's saves.
        ASSERT_TRUE(KillWriter("profile", 1000 + round * 40000)) << round;
        // Starting the save memory again stands for the next start of the program. The files of an
        // interrupted write must be gone after it, so the count follows this call.
        EXPECT_EQ(NANDInit(), NAND_RESULT_OK);
        EXPECT_EQ(TemporaryFiles(), 0) << round;
        game->SetSaveMemoryFlags(0);
        ZBWiiProfile* loaded = ZBWiiProfile::StaticGetProfile(0, game);
        EXPECT_FALSE(loaded->IsDamaged()) << round;
        EXPECT_EQ(game->GetSaveMemoryFlags() & ZBWiiGame::NAND_PROFILE_DAMAGED, 0u) << round;
        // The parent's 1 may not come back, because the child had completed a save before it was
        // killed.
        EXPECT_GE(loaded->GetVariousProgressValue(13), 2) << round;
        seen = std::max(seen, int(loaded->GetVariousProgressValue(13)));
        loaded->Release();
    }
    EXPECT_GE(seen, 2);
}

TEST_F(SaveCrashTest, AKillInsideTheBannersCopyLeavesAWholeBannerAndTheProfiles) {
    ZBWiiBanner* banner = game->GetBanner();
    ASSERT_NE(banner, nullptr);
    ZBWiiProfile* profile = ZBWiiProfile::StaticGetProfile(0, game);
    profile->SetVariousProgressValue(8, 3);
    ASSERT_TRUE(profile->_Save());
    profile->Release();
    for (int round = 0; round < 4; round++) {
        // The delays are 1, 6, 11 and 16 milliseconds, closer together than for the profile.
        ASSERT_TRUE(KillWriter("banner", 1000 + round * 5000)) << round;
        EXPECT_EQ(NANDInit(), NAND_RESULT_OK);
        EXPECT_EQ(TemporaryFiles(), 0) << round;
        // Never cut: the old banner or the new one (a checksum written
        // before the copy asks for the banner anew).
        const int check = banner->CheckBannerFile();
        EXPECT_TRUE(check == 0 || check == 3) << round << " " << check;
        ZBWiiProfile* loaded = ZBWiiProfile::StaticGetProfile(0, game);
        EXPECT_FALSE(loaded->IsDamaged());
        // The profile was saved before the writers ran. Killing a banner write must leave its
        // value of 3 as it was.
        EXPECT_EQ(loaded->GetVariousProgressValue(8), 3);
        loaded->Release();
    }
}

}  // namespace zbwiiprofiletest
