/*
 * Holds one player's progress, locks, awards, thumbnails and level slots, and moves them to and
 * from a save file of fixed size protected by a CRC-32. StaticGetProfile builds a profile, gives a
 * numbered one its defaults and lets Load replace them when the file passes its checks. Saving has
 * two steps: Save only records the request, and a later Tick writes the file, inside a notice
 * window when a message screen can be shown. A progress change is likewise a flag, which Tick
 * turns into unlocks, award tests and an event. Writer and reader must keep the same field order.
 */
#include "game/data/zbwiiprofile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"
#include "engine/system/util.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/data/zbwiiawards.h"
#include "game/parts/zbwiipartsinfo.h"
#include "game/ui/zbwiierrorbox.h"
#include "game/ui/zbwiiuicontext.h"
#include "platform/nand/nand.h"

FIMPLEMENT_CLASS(ZBWiiProfile, FObject)

int32_t ZBWiiProfile::EventIDTotalScoreChanged = -1;

namespace zbwiiprofile {
// The default packs: single player and multiplayer with five chapters of
// ten levels, and a third pack of one chapter.
constexpr int kPackChapters[3] = {5, 5, 1};
constexpr int kLevelsPerChapter = 10;
// The single-player pack whose best scores make the total.
constexpr int kSinglePack = 0;
// Must agree with kPackChapters[0]: locks are made for this many chapters, and GetTotalScore
// counts no chapter beyond them.
constexpr int kSingleChapters = 5;
// The multiplayer categories in the order their locks are made.
constexpr int kCategories[5] = {41, 42, 21, 22, 3};
// The theme classes, in the order their locks are made.
const char* const kThemes[8] = {"ZBWiiCaribbean", "ZBWiiConstructionRoom", "ZBWiiCrystal", "ZBWiiDesert",
                                "ZBWiiGreenLand", "ZBWiiIce",   "ZBWiiLava",  "ZBWiiSpace"};
// The position in this array is the feature number that goes into the save file, so reordering the
// names would change the meaning of locks already saved.
const wchar_t* const kFeatures[3] = {L"Editor", L"Gravity", L"GlobalWind"};
// The class prefix the configuration's keys leave out.
constexpr size_t kPrefix = 5;
// The message of the save notice in the system error box ("NAND_01Text").
constexpr uint32_t kMessageSaving = 5;
constexpr uint32_t kScreenMessage = 55;
// The slots' archives grow by this much.
constexpr uint32_t kSlotGrow = 4096;

// The unlock points of a key, -1 when the key is missing.
int32_t Points(FConfigINI* config, const wchar_t* section, const wchar_t* key) {
    // Preset to -1 so that a missing configuration gives the same answer as a missing key. The
    // callers make a lock only for more than 0 points, so such an item starts out unlocked.
    int value = -1;
    if (config) config->GetInt(section, key, &value, nullptr);
    return value;
}

// A class entry from a class name: the class when it is registered.
ZBWiiProfile::LockedClass LockOf(const char* className, int32_t points) {
    ZBWiiProfile::LockedClass lock;
    lock.Name = FName(className);
    // The class may be null when the program does not register that name. The entry stays useful
    // because Name is kept beside it and WriteClassName falls back on it.
    lock.Class = FClass::StaticFindClass(className);
    lock.Points = points;
    return lock;
}

// Key of a class name without its prefix, as the configuration has it.
void KeyOf(const char* className, wchar_t* key, unsigned long size) {
    const size_t length = std::strlen(className);
    // Drops the five characters of the prefix: "ZBWiiIce" gives the key "Ice". A name of five
    // characters or fewer gives an empty key instead of a pointer past its end.
    FtStrAnsiToGeneric(key, length > kPrefix ? className + kPrefix : "", size);
}

// ---- writing ----

void WriteClassName(FArchive& archive, const FName& name, FClass* objectClass) {
    // The registered class's own name; the name read from a file for a class
    // this program does not have, so the entry survives the next save.
    if (objectClass) {
        archive.WriteName(objectClass->GetName());
    } else {
        archive.WriteName(name);
    }
}

// ---- reading: a bounded cursor over the checked image ----

class Reader {
public:
    // Keeps only the pointer, so the image must outlive the reader. Position never exceeds size,
    // which keeps the unsigned subtraction in Left and Bytes from wrapping round.
    Reader(const uint8_t* data, uint32_t size) : m_pData(data), m_Size(size) {}
    bool Failed() const { return m_bFailed; }
    uint32_t Left() const { return m_bFailed ? 0 : m_Size - m_Position; }
    uint32_t Position() const { return m_Position; }
    void Fail(const wchar_t* what) {
        if (!m_bFailed) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiProfile: the profile image is damaged at byte %u: %s.\n",
                   m_Position, what);
        }
        // A failure is final: later reads hand back zeros, the position stands still and no second
        // message is logged. Load can therefore read long runs of fields and ask Failed once at
        // the end of them.
        m_bFailed = true;
    }
    bool Bytes(void* out, uint32_t count, const wchar_t* what) {
        if (m_bFailed) return false;
        // Compares with the bytes that are left instead of adding count to the position, since
        // that sum could overflow for a huge count from a damaged image.
        if (count > m_Size - m_Position) {
            Fail(what);
            return false;
        }
        std::memcpy(out, m_pData + m_Position, count);
        m_Position += count;
        return true;
    }
    uint8_t U8(const wchar_t* what) {
        uint8_t value = 0;
        Bytes(&value, 1, what);
        return value;
    }
    uint16_t U16(const wchar_t* what) {
        uint8_t b[2] = {0, 0};
        if (!Bytes(b, 2, what)) return 0;
        // The first byte is the high one, whatever the order of the machine: the bytes 01 2C give
        // 300.
        return uint16_t((b[0] << 8) | b[1]);
    }
    uint32_t U32(const wchar_t* what) {
        uint8_t b[4] = {0, 0, 0, 0};
        if (!Bytes(b, 4, what)) return 0;
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    }
    int32_t I32(const wchar_t* what) { return int32_t(U32(what)); }
    float F32(const wchar_t* what) {
        uint32_t bits = U32(what);
        float value;
        // Copies the bit pattern instead of converting the number. After a failure the bits are
        // zero, so the result is 0.0.
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // A count of entries of at least minimum bytes each, at most limit.
    uint32_t Count(uint32_t minimum, uint32_t limit, const wchar_t* what) {
        uint32_t count = U32(what);
        if (m_bFailed) return 0;
        // Checked before the caller sizes a list by this number, so a damaged count cannot ask for
        // a huge allocation. With 100 bytes left and a minimum of 10 bytes per entry, a count of
        // 10 passes and 11 fails. Dividing the bytes left, not multiplying the count, keeps the
        // test free of overflow.
        if (count > limit || (minimum && count > Left() / minimum)) {
            Fail(what);
            return 0;
        }
        return count;
    }
    // A name in the engine's form: i32 length (-1 or 0 none), the characters.
    FName Name(const wchar_t* what) {
        int32_t length = I32(what);
        if (m_bFailed || length == -1 || length == 0) return FName::NONE;
        // The upper limit keeps the characters and the closing zero inside the text buffer below.
        // The comparison with Left means that the read of the characters cannot fail afterwards.
        if (length < -1 || length > int32_t(FName::MAX_LENGTH) || uint32_t(length) > Left()) {
            Fail(what);
            return FName::NONE;
        }
        char text[FName::MAX_LENGTH + 1];
        Bytes(text, uint32_t(length), what);
        // A zero inside the counted characters would end the C string early and yield another,
        // shorter name than the file states, so it counts as damage.
        if (std::memchr(text, 0, size_t(length))) {
            Fail(what);
            return FName::NONE;
        }
        text[length] = 0;
        return FName(text);
    }

private:
    const uint8_t* m_pData;
    uint32_t m_Size;
    uint32_t m_Position = 0;
    bool m_bFailed = false;
};

ZBWiiProfile::LockedClass ReadLockedClass(Reader& in, const wchar_t* what) {
    ZBWiiProfile::LockedClass lock;
    lock.Name = in.Name(what);
    // A name unknown to this program gives a null class but no failure: the lock is kept and is
    // written back under the name that was read.
    lock.Class = lock.Name == FName::NONE ? nullptr : FClass::StaticFindClass(lock.Name);
    lock.Points = in.I32(what);
    return lock;
}

void ReadLockedLevels(Reader& in, std::vector<ZBWiiProfile::LockedLevel>& list, const wchar_t* what) {
    // Six bytes is the full size of an entry: one for the chapter, one for the level and four for
    // the points. The list can be sized at once because Count has compared the number with the
    // bytes left.
    const uint32_t count = in.Count(6, UINT32_MAX, what);
    list.resize(count);
    for (ZBWiiProfile::LockedLevel& lock : list) {
        lock.Chapter = in.U8(what);
        lock.Level = in.U8(what);
        lock.Points = in.I32(what);
    }
}

uint32_t Crc(const uint8_t* data, uint32_t length) {
    return FtChecksumCRC32(const_cast<uint8_t*>(data), length);
}

// The host file of the profile's save file, as the messages name it.
std::wstring HostPath(int index) {
    char name[16];
    // Must give the same file name as StaticGetPath; index 3 is "prfl03.zbp" in both. This one
    // serves the log messages only, while files are opened by the other path.
    std::snprintf(name, sizeof name, "prfl%02d.zbp", index);
    const std::string path = NANDHostPath(name);
    return std::wstring(path.begin(), path.end());
}
}  // namespace zbwiiprofile

// ---- construction -------------------------------------------------------------------

ZBWiiProfile::ZBWiiProfile()
    : m_TotalScoreChangedHandlers(FMEM_HEAP_DEFAULT),
      m_StateFlags(0),
      m_pGame(nullptr),
      m_Index(-1),
      m_NoticeOpen(0),
      m_NoticeTimer(0.0f),
      m_pReceiver(nullptr),
      m_pHandler(nullptr),
      m_Saved(0) {
    // The event ID is static and shared by all profiles, while the handler list passed with it
    // belongs to this object.
    RegisterEventOnce(EventIDTotalScoreChanged, StaticGetClass(), "TotalScoreChanged", m_TotalScoreChangedHandlers,
                      ROUTING_BUBBLE);
    OSInitMutex(&m_Mutex);
    // Each slot holds an archive from here on, if only an empty one. The image writer relies on
    // this, as it asks every slot for its size without testing for null.
    for (FMemArchive*& slot : m_apSlots) slot = new FMemArchive();
}

ZBWiiProfile::~ZBWiiProfile() {
    // A receiver still waiting for a save is let go without its handler being called.
    FtSafeRelease(m_pReceiver);
    m_pGame = nullptr;
    for (FMemArchive*& slot : m_apSlots) {
        delete slot;
        slot = nullptr;
    }
    OSDestroyMutex(&m_Mutex);
    m_TotalScoreChangedHandlers.Empty(0);
}

void ZBWiiProfile::Attach(ZBWiiGame* game, int index) {
    m_pGame = game;
    m_Index = index;
}

void ZBWiiProfile::StaticGetPath(int index, wchar_t* path, unsigned long size) {
    FtStrPrintFW(path, size, L"save:/prfl%0.2d.zbp", index);
}

ZBWiiProfile* ZBWiiProfile::StaticGetProfile(int index, ZBWiiGame* game) {
    wchar_t path[32];
    StaticGetPath(index, path, 32);
    FFileSystem* files = FtGetFileSystem();
    // A negative index never opens a file. Such a profile gets neither an index nor defaults
    // below, and _Save refuses to write it.
    FArchive* file = index >= 0 && files ? files->CreateFileArchive(path, FFileSystem::MODE_READ, nullptr) : nullptr;

    ZBWiiProfile* profile = static_cast<ZBWiiProfile*>(
        FObject::StaticConstructObject(StaticGetClass(), game, FName::NONE, FName::NONE, 0));
    // The file was opened before the object was made, so it has to be closed and deleted on this
    // way out too.
    if (!profile) {
        if (file) {
            file->Close();
            FtDelete(file);
        }
        return nullptr;
    }
    if (index >= 0) {
        // Attach comes first because ResetDefaults takes the unlock points from the game's
        // configuration; without the game no locks would be made.
        profile->Attach(game, index);
        profile->ResetDefaults();
    }
    // With no file the defaults stand and the profile is not marked damaged, which is how a new
    // player differs from one whose file is broken.
    if (!file) return profile;

    const int size = file->Size();
    const std::wstring hostPath = zbwiiprofile::HostPath(index);
    // A length the save memory cannot give is that of a file far too large
    // to be a profile (an empty file reads nothing).
    uint8_t first = 0;
    // The size alone cannot tell an empty file from one whose length does not come out as a
    // positive number. Reading one byte decides: it succeeds only when there is content.
    if (size <= 0 && file->Read(&first, 1) == 1) {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"ZBWiiProfile: the profile file \"%s\" is too large to be a profile (over 2 GiB; a profile holds "
               L"%u bytes).\n", hostPath.c_str(), FILE_SIZE);
        profile->m_StateFlags |= STATE_DAMAGED;
        if (game) game->SetSaveMemoryFlags(game->GetSaveMemoryFlags() | ZBWiiGame::NAND_PROFILE_DAMAGED);
    }
    // An empty file is a first save that never got its content: no file.
    if (size > 0) {
        // More than an image is never needed: the checksum decides on the first bytes.
        const uint32_t wanted = uint32_t(size) < FILE_SIZE ? uint32_t(size) : FILE_SIZE;
        // Rounds up to whole 32-byte blocks, to go with the 32-byte alignment asked for below: 100
        // becomes 128, and 128 stays 128. The read still asks for the unrounded number.
        const uint32_t rounded = (wanted + 31u) & ~31u;
        uint8_t* block = static_cast<uint8_t*>(FtMalloc(rounded, L"ZBWiiProfile", FMEM_HEAP_DEFAULT, 32));
        unsigned int got = 0;
        if (block) {
            std::memset(block, 0, rounded);
            got = file->Read(block, wanted);
            // A negative result turns into a very large unsigned number, which this comparison
            // catches. The archive then stays empty and Load reports damage, just as it does when
            // the block could not be allocated.
            if (got > wanted) got = 0;  // a failure code
        }
        FMemArchive memory;
        memory.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
        memory.Seek(0);
        if (got) memory.Write(block, got);
        if (game) game->SetSaveMemoryFlags(game->GetSaveMemoryFlags() | ZBWiiGame::NAND_CHECK_SPACE);
        // The archive is filled in saving mode and must be closed and opened again in loading mode
        // before Load reads from it.
        memory.Close();
        memory.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
        memory.Seek(0);
        const uint8_t result = profile->Load(memory);
        // Anything but LOAD_OK marks the profile damaged, but what it holds differs: after
        // LOAD_DAMAGED it still has the defaults set above, after LOAD_VERSION it has the file's
        // content.
        if (result != LOAD_OK) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiProfile: the profile file \"%s\" is damaged (%d).\n",
                   hostPath.c_str(), int(result));
            profile->m_StateFlags |= STATE_DAMAGED;
            if (game) game->SetSaveMemoryFlags(game->GetSaveMemoryFlags() | ZBWiiGame::NAND_PROFILE_DAMAGED);
        }
        memory.Close();
        FtFree(block);
    }
    file->Close();
    FtDelete(file);
    return profile;
}

// ---- defaults ---------------------------------------------------------------------------

void ZBWiiProfile::ResetDefaults() {
    using namespace zbwiiprofile;
    // Without a game or a configuration the defaults are still complete, but every lock list stays
    // empty.
    FConfigINI* config = m_pGame ? m_pGame->GetUnlocksConfig() : nullptr;
    Data& d = m_Data;
    d.LockedParts.clear();
    d.LockedThemes.clear();
    d.LockedMultiLevels.clear();
    d.LockedSingleLevels.clear();
    d.LockedFeatures.clear();
    d.BonusClasses.clear();
    d.Various.clear();
    d.Packs.clear();
    d.Awards.clear();
    // Replaces the archives themselves, so pointers got from GetLevelArchive before this call are
    // no longer valid.
    for (int slot = 0; slot < SLOT_COUNT; slot++) EmptyLevelArchive(slot);
    d.Volumes = Sound{};

    for (int chapters : kPackChapters) {
        PackProgress pack;
        pack.Chapters.resize(size_t(chapters));
        // New levels have no flags, score or bonus ids. The sizes made here are the bounds that
        // GetLevelProgress checks against later.
        for (ChapterProgress& chapter : pack.Chapters) chapter.Levels.resize(kLevelsPerChapter);
        d.Packs.push_back(std::move(pack));
    }
    std::memset(d.MiiID, 0, sizeof d.MiiID);
    d.Various.assign(VARIOUS_COUNT, 0);
    // The streak is the one counter that does not start at 0; Load repeats this default when it
    // fills up a short list.
    d.Various[VP_WINNING_STREAK] = -1;

    wchar_t key[64];
    // Parts in the catalogue's order; the classes the program has not got
    // are locked by name all the same.
    for (int i = 0; i < ZBWiiPartsInfo::CLASS_COUNT; i++) {
        const char* name = ZBWiiPartsInfo::StaticClassName(i);
        if (!name) continue;
        KeyOf(name, key, 64);
        int32_t points = Points(config, L"parts", key);
        if (points > 0) d.LockedParts.push_back(LockOf(name, points));
    }
    for (const char* name : kThemes) {
        KeyOf(name, key, 64);
        int32_t points = Points(config, L"themes", key);
        if (points > 0) d.LockedThemes.push_back(LockOf(name, points));
    }
    wchar_t section[16];
    for (int c = 0; c < kSingleChapters; c++) {
        // Sections count chapters from 1, but keys count levels from 0, and the lock stores both
        // from 0. Section "c3" with key "07" thus becomes chapter 2, level 7.
        FtStrPrintFW(section, 16, L"c%d", c + 1);
        for (int l = 0; l < kLevelsPerChapter; l++) {
            FtStrPrintFW(key, 64, L"%02i", l);
            int32_t points = Points(config, section, key);
            if (points > 0) d.LockedSingleLevels.push_back(LockedLevel{uint8_t(c), uint8_t(l), points});
        }
    }
    for (int category : kCategories) {
        FtStrPrintFW(section, 16, L"%d", category);
        for (int l = 0; l < kLevelsPerChapter; l++) {
            FtStrPrintFW(key, 64, L"%02i", l);
            int32_t points = Points(config, section, key);
            // Here Chapter holds the category number itself, not its place in the list: section
            // "21" with key "03" is stored as chapter 21, level 3. StaticSetChapter turns such a
            // number into a chapter index.
            if (points > 0) d.LockedMultiLevels.push_back(LockedLevel{uint8_t(category), uint8_t(l), points});
        }
    }
    for (int feature = 0; feature < 3; feature++) {
        int32_t points = Points(config, L"editor", kFeatures[feature]);
        if (points > 0) d.LockedFeatures.push_back(LockGeneral{feature, points});
    }
}

// ---- the image --------------------------------------------------------------------------

bool ZBWiiProfile::_Save(FArchive& archive) {
    using namespace zbwiiprofile;
    const Data& d = m_Data;
    uint32_t sizes[SECTION_COUNT] = {};
    uint32_t slotSizes[SLOT_COUNT] = {};
    // Runs twice over the same captured arrays: first with zeros, to reserve the room, and at the
    // end with the real sizes. Both runs write the same number of bytes, so the second does not
    // touch the content after the header.
    auto writeHeader = [&]() {
        archive.Seek(0);
        archive << VERSION;
        for (uint32_t size : sizes) archive << size;
        archive << uint32_t(SLOT_COUNT);
        for (uint32_t size : slotSizes) archive << size;
    };
    writeHeader();
    // Measures a section by the archive's position before and after it is written. This works only
    // while the write moves forward without seeking.
    auto section = [&](int index, auto&& write) {
        const int start = archive.Tell();
        write();
        sizes[index] = uint32_t(archive.Tell() - start);
    };

    // From here on the order of the writes is the file format. Load skips the sizes in the header
    // and parses the sections one after another, so a field added or moved here must be added or
    // moved there as well.
    section(SECTION_PACKS, [&]() {
        archive << uint32_t(d.Packs.size());
        for (const PackProgress& pack : d.Packs) {
            archive << uint32_t(pack.Chapters.size());
            for (const ChapterProgress& chapter : pack.Chapters) {
                archive << uint32_t(chapter.Levels.size());
                for (const LevelProgress& level : chapter.Levels) {
                    // A level takes at least ten bytes: four of flags, two of score and four for
                    // the bonus count. A default pack of five chapters with ten levels each
                    // therefore takes 4 + 5 * (4 + 10 * 10) = 524 bytes.
                    archive << level.Flags << level.Score << uint32_t(level.Bonus.size());
                    if (!level.Bonus.empty()) archive.Write(level.Bonus.data(), unsigned(level.Bonus.size()));
                }
            }
        }
    });
    section(SECTION_AWARDS, [&]() {
        archive << uint32_t(d.Awards.size());
        for (int32_t award : d.Awards) archive << uint32_t(award);
    });
    section(SECTION_MISC, [&]() {
        for (uint8_t byte : d.MiiID) archive << byte;
        for (const std::vector<uint8_t>& thumb : d.Thumbnails) {
            archive << uint32_t(thumb.size());
            if (!thumb.empty()) archive.Write(thumb.data(), unsigned(thumb.size()));
        }
    });
    section(SECTION_SOUND, [&]() { archive << d.Volumes.Music << d.Volumes.Effects; });
    section(SECTION_VARIOUS, [&]() {
        archive << uint32_t(d.Various.size());
        for (int32_t value : d.Various) archive << value;
    });
    auto classes = [&](const std::vector<LockedClass>& list) {
        archive << uint32_t(list.size());
        for (const LockedClass& lock : list) {
            // An entry needs at least eight bytes, four for the length of the name and four for
            // the points; Load uses that figure as its lower bound.
            WriteClassName(archive, lock.Name, lock.Class);
            archive << lock.Points;
        }
    };
    auto levels = [&](const std::vector<LockedLevel>& list) {
        archive << uint32_t(list.size());
        for (const LockedLevel& lock : list) archive << lock.Chapter << lock.Level << lock.Points;
    };
    section(SECTION_PARTS, [&]() { classes(d.LockedParts); });
    section(SECTION_THEMES, [&]() { classes(d.LockedThemes); });
    section(SECTION_FEATURES, [&]() {
        archive << uint32_t(d.LockedFeatures.size());
        for (const LockGeneral& lock : d.LockedFeatures) archive << lock.Feature << lock.Points;
    });
    section(SECTION_SINGLE_LEVELS, [&]() { levels(d.LockedSingleLevels); });
    section(SECTION_MULTI_LEVELS, [&]() { levels(d.LockedMultiLevels); });
    section(SECTION_BONUS_CLASSES, [&]() {
        archive << uint32_t(d.BonusClasses.size());
        for (const BonusClass& bonus : d.BonusClasses) WriteClassName(archive, bonus.Name, bonus.Class);
    });

    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        // The slot's bytes as they are, whether or not someone has the archive open.
        const FMemArchive* level = m_apSlots[slot];
        const uint32_t n = uint32_t(const_cast<FMemArchive*>(level)->Size());
        archive << n;
        if (n) archive.Write(level->GetData(), n);
        // The recorded size includes the four bytes of the length in front of the slot, so an
        // empty slot counts as 4.
        slotSizes[slot] = 4 + n;
    }

    // Must be taken before the header is written again, because that seeks back to the start and
    // the position would no longer mark the end of the content.
    const int content = archive.Tell();
    if (content < 0 || uint32_t(content) > CRC_OFFSET) {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"ZBWiiProfile: the profile's content of %d bytes does not fit into the %u bytes of a profile file.\n",
               content, CRC_OFFSET);
        return false;
    }
    // Zero padding: equal profiles make equal files.
    static const uint8_t kZeros[4096] = {};
    uint32_t at = uint32_t(content);
    while (at < FILE_SIZE) {
        // Writes full blocks of zeros and then the rest: 10000 bytes to fill go out as 4096, 4096
        // and 1808. The padding also covers the place of the checksum, which is overwritten
        // afterwards.
        const uint32_t n = FILE_SIZE - at < sizeof kZeros ? FILE_SIZE - at : uint32_t(sizeof kZeros);
        archive.Write(kZeros, n);
        at += n;
    }
    writeHeader();

    std::vector<uint8_t> image(CRC_OFFSET);
    // The checksum is taken from the bytes read back out of the archive, after the padding and the
    // final header, since both lie in the range it covers.
    archive.Seek(0);
    const unsigned got = archive.Read(image.data(), CRC_OFFSET);
    // Stored as FtChecksumCRC32 gives it: the standard CRC-32, final
    // inversion included, which is the bitwise inverse of what the console's
    // OSCalcCRC32 gives for the same bytes. Profiles already written keep
    // that form, so it stays.
    const uint32_t crc = Crc(image.data(), got);
    archive.Seek(int(CRC_OFFSET));
    archive << crc;
    archive.Flush();
    // A short read would have given a checksum over fewer bytes than Load checks, so it makes the
    // whole save fail.
    return got == CRC_OFFSET && !archive.IsFailed();
}

uint8_t ZBWiiProfile::Load(FArchive& archive) {
    using namespace zbwiiprofile;
    std::vector<uint8_t> image(FILE_SIZE);
    archive.Seek(0);
    // Works on a copy of the image. The archive serves only for this one read, and on the damaged
    // ways out it is set back to its start.
    const unsigned got = archive.Read(image.data(), FILE_SIZE);
    // A short file counts as a checksum mismatch.
    if (got != FILE_SIZE) {
        archive.Seek(0);
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiProfile: the profile image holds %u of %u bytes.\n", got, FILE_SIZE);
        return LOAD_DAMAGED;
    }
    const uint32_t stored = (uint32_t(image[CRC_OFFSET]) << 24) | (uint32_t(image[CRC_OFFSET + 1]) << 16) |
                            (uint32_t(image[CRC_OFFSET + 2]) << 8) | uint32_t(image[CRC_OFFSET + 3]);
    // Comes before any parsing, so accidental damage is normally found here. The bounds in Reader
    // still matter for an image whose checksum matches but whose content does not fit the format.
    if (Crc(image.data(), CRC_OFFSET) != stored) {
        archive.Seek(0);
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiProfile: the profile image's checksum does not match.\n");
        return LOAD_DAMAGED;
    }

    // Everything is read into a scratch record and applied only when the
    // whole image has been read: a damaged image changes nothing.
    Reader in(image.data(), CRC_OFFSET);
    // Only remembered here. An image of another version is parsed by the same rules and taken over
    // if it fits them; the result then reports the difference.
    const uint8_t version = in.U8(L"header");
    // The sizes are read just to get past them, as each list carries its own count.
    for (int i = 0; i < SECTION_COUNT; i++) in.U32(L"header");
    const uint32_t slotCount = in.U32(L"header");
    for (uint32_t i = 0; i < SLOT_COUNT; i++) in.U32(L"header");
    if (slotCount != SLOT_COUNT) in.Fail(L"slot count");

    Data d;
    const uint32_t packs = in.Count(4, UINT32_MAX, L"pack count");
    d.Packs.resize(packs);
    for (PackProgress& pack : d.Packs) {
        const uint32_t chapters = in.Count(4, UINT32_MAX, L"chapter count");
        pack.Chapters.resize(chapters);
        for (ChapterProgress& chapter : pack.Chapters) {
            // This loop needs no test for failure inside: the count is bounded by the bytes left,
            // and reads after a failure give zeros. The tests further out stop the remaining
            // chapters and packs.
            const uint32_t levels = in.Count(10, UINT32_MAX, L"level count");
            chapter.Levels.resize(levels);
            for (LevelProgress& level : chapter.Levels) {
                level.Flags = in.U32(L"level flags");
                level.Score = in.U16(L"level score");
                const uint32_t bonus = in.Count(1, MAX_BONUS_IDS, L"bonus id count");
                level.Bonus.resize(bonus);
                if (bonus) in.Bytes(level.Bonus.data(), bonus, L"bonus ids");
            }
            if (in.Failed()) break;
        }
        if (in.Failed()) break;
    }
    const uint32_t awards = in.Count(4, UINT32_MAX, L"award count");
    for (uint32_t i = 0; i < awards && !in.Failed(); i++) {
        const uint32_t award = in.U32(L"award");
        // The value is unsigned here, so an index saved as a negative number is also too large and
        // is refused. The push that follows does no harm, since the scratch record is dropped on
        // failure.
        if (award >= uint32_t(AWARD_COUNT)) in.Fail(L"award index");
        d.Awards.push_back(int32_t(award));
    }
    in.Bytes(d.MiiID, 8, L"Mii id");
    for (std::vector<uint8_t>& thumb : d.Thumbnails) {
        const uint32_t length = in.Count(1, UINT32_MAX, L"thumbnail length");
        thumb.resize(length);
        if (length) in.Bytes(thumb.data(), length, L"thumbnail");
    }
    d.Volumes.Music = in.F32(L"sound");
    d.Volumes.Effects = in.F32(L"sound");
    const uint32_t various = in.Count(4, UINT32_MAX, L"various progress count");
    // A list longer than the program knows is kept in full, so the extra counters are written back
    // by the next save.
    for (uint32_t i = 0; i < various && !in.Failed(); i++) d.Various.push_back(in.I32(L"various progress"));
    // The code reads every counter it knows: a shorter list gets the defaults.
    while (d.Various.size() < size_t(VARIOUS_COUNT)) {
        d.Various.push_back(d.Various.size() == size_t(VP_WINNING_STREAK) ? -1 : 0);
    }
    uint32_t count = in.Count(8, UINT32_MAX, L"locked part count");
    for (uint32_t i = 0; i < count && !in.Failed(); i++) d.LockedParts.push_back(ReadLockedClass(in, L"locked part"));
    count = in.Count(8, UINT32_MAX, L"locked theme count");
    for (uint32_t i = 0; i < count && !in.Failed(); i++) d.LockedThemes.push_back(ReadLockedClass(in, L"locked theme"));
    count = in.Count(8, UINT32_MAX, L"locked feature count");
    for (uint32_t i = 0; i < count && !in.Failed(); i++) {
        LockGeneral lock;
        lock.Feature = in.I32(L"locked feature");
        lock.Points = in.I32(L"locked feature");
        d.LockedFeatures.push_back(lock);
    }
    ReadLockedLevels(in, d.LockedSingleLevels, L"locked single-player level");
    ReadLockedLevels(in, d.LockedMultiLevels, L"locked multiplayer level");
    count = in.Count(4, UINT32_MAX, L"bonus class count");
    for (uint32_t i = 0; i < count && !in.Failed(); i++) {
        BonusClass bonus;
        bonus.Name = in.Name(L"bonus class");
        bonus.Class = bonus.Name == FName::NONE ? nullptr : FClass::StaticFindClass(bonus.Name);
        d.BonusClasses.push_back(bonus);
    }
    // The slots go into plain vectors first, for the same reason as the scratch record: the
    // archives in use are replaced only after the last byte has been read.
    std::vector<uint8_t> slots[SLOT_COUNT];
    for (std::vector<uint8_t>& slot : slots) {
        const uint32_t length = in.Count(1, UINT32_MAX, L"slot length");
        slot.resize(length);
        if (length) in.Bytes(slot.data(), length, L"slot image");
    }
    if (in.Failed()) {
        archive.Seek(0);
        return LOAD_DAMAGED;
    }

    // Nothing below this point can report damage. Pointers into the old record, such as those from
    // GetLevelProgress or FindAward, end here.
    m_Data = std::move(d);
    for (int i = 0; i < SLOT_COUNT; i++) {
        FMemArchive* slot = new FMemArchive();
        slot->Open(FArchive::FLAG_SAVING, kSlotGrow, FName::NONE);
        slot->Seek(0);
        if (!slots[i].empty()) slot->Write(slots[i].data(), unsigned(slots[i].size()));
        slot->Close();
        // The new archive is complete and closed before the old one goes. Whoever still holds the
        // old pointer must fetch it again through GetLevelArchive.
        delete m_apSlots[i];
        m_apSlots[i] = slot;
    }
    if (version != VERSION) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"ZBWiiProfile: the profile image has version %d, not %d.\n", int(version),
               int(VERSION));
        return LOAD_VERSION;
    }
    return LOAD_OK;
}

// ---- saving -----------------------------------------------------------------------------

void ZBWiiProfile::StartAfresh() {
    // ResetDefaults takes the same mutex again through EmptyLevelArchive. That works because a
    // mutex of the console's system may be locked repeatedly by the thread that owns it.
    FLocked locked(&m_Mutex);
    ResetDefaults();
    m_StateFlags &= ~uint32_t(STATE_DAMAGED);
    Save(nullptr, nullptr);
}

void ZBWiiProfile::Save(FObject* receiver, HANDLER handler) {
    m_StateFlags |= STATE_SAVE_REQUESTED;
    // Cleared so that a request made while a notice is already open, even after its write, is
    // still carried out in that window.
    m_Saved = 0;
    // There is room for one receiver. A second request before the notice ends takes the place of
    // the first, whose receiver is released and never called.
    FtReplaceCounted(m_pReceiver, receiver);
    m_pHandler = receiver ? handler : nullptr;
}

bool ZBWiiProfile::_Save() {
    // A profile without a number has no file name, so nothing is written and the saved mark stays
    // as Save left it.
    if (m_Index < 0) return false;
    FLocked locked(&m_Mutex);
    wchar_t path[32];
    StaticGetPath(m_Index, path, 32);

    FMemArchive memory;
    memory.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    // The whole image is built in memory before the file is touched. If the content does not fit,
    // the file on the console stays as it was.
    const bool fits = _Save(static_cast<FArchive&>(memory));
    bool written = false;
    if (fits) {
        const std::wstring hostPath = zbwiiprofile::HostPath(m_Index);
        FFileSystem* files = FtGetFileSystem();
        // An empty file is no profile: a first save that failed leaves none behind to keep.
        const bool previous = files && files->GetFileSize(path) > 0;
        FArchive* file = files ? files->CreateFileArchive(path, FFileSystem::MODE_WRITE, nullptr) : nullptr;
        if (!file) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiProfile: the profile file \"%s\" cannot be created.\n",
                   hostPath.c_str());
        } else {
            const uint32_t size = uint32_t(memory.Size());
            uint8_t* block = static_cast<uint8_t*>(FtMalloc(size, L"ZBWiiProfile", FMEM_HEAP_DEFAULT, 32));
            unsigned int put = 0;
            if (block) {
                memory.Seek(0);
                const unsigned int got = memory.Read(block, size);
                // Pushes the bytes from the processor's cache to main memory, where a device that
                // reads memory directly will find them.
                DCFlushRange(block, got);
                if (got == size) put = file->Write(block, size);
            }
            const int closed = file->Close();
            FtDelete(file);
            FtFree(block);
            // The result of Close counts as well: a write that took every byte is still a failure
            // if the file could not be closed properly.
            written = block && put == size && closed;
            if (!written) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiProfile: the profile file \"%s\" could not be written; %s.\n",
                       hostPath.c_str(), previous ? L"the previous one stays" : L"the profile is not saved");
            }
        }
    }
    if (m_pGame) m_pGame->SetSaveMemoryFlags(m_pGame->GetSaveMemoryFlags() | ZBWiiGame::NAND_CHECK_SPACE);
    memory.Close();
    m_Saved = written ? 1 : 0;
    return written;
}

void ZBWiiProfile::EndNotice() {
    if (m_pGame) {
        ZBWiiUIContext* screen = m_pGame->GetUIContext(zbwiiprofile::kScreenMessage);
        // A screen that is already hidden gets no outro. Tick also comes here when no message
        // screen exists, just to tell the receiver.
        if (screen && screen->GetState() != ZBWiiUIContext::DISPLAY_HIDDEN) screen->PlayOutro();
    }
    m_NoticeOpen = 0;
    if (m_pReceiver) {
        FObject* receiver = m_pReceiver;
        HANDLER handler = m_pHandler;
        // Both members are cleared before the call, so the handler may itself call Save and its
        // new receiver is not wiped out. The local pointer keeps the counted reference until the
        // call is over.
        m_pReceiver = nullptr;
        m_pHandler = nullptr;
        // The handler is called whether or not the file was written, and its null arguments do not
        // tell it which.
        if (handler) (receiver->*handler)(nullptr, nullptr);
        receiver->Release();
    }
}

void ZBWiiProfile::Tick(float dt, unsigned int) {
    using namespace zbwiiprofile;
    if (m_StateFlags & STATE_PROGRESS_CHANGED) {
        // Cleared first: an award won below marks the progress changed
        // again, so the next tick unlocks and tests once more.
        m_StateFlags &= ~uint32_t(STATE_PROGRESS_CHANGED);
        CheckUnlock();
        if (ZBWiiAwards* awards = m_pGame ? m_pGame->GetAwards() : nullptr) {
            // The awards test the active profile; winning one marks the
            // progress changed again, so the next tick repeats this.
            for (int award : {1, 6, 12, 11, 10}) awards->CheckCondition(award);
        }
        // The lookup and the type test cover an event that does not exist. The event goes out
        // after the unlocks, so its handlers find the lock lists up to date.
        if (FObject* event = FObject::StaticGetObject(EventIDTotalScoreChanged)) {
            if (event->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(event), this, nullptr);
        }
    }
    if (m_NoticeOpen) {
        // The write waits until part of the window has passed, so the message is on the screen
        // first. It stands before the test for the end of the window: even if one long step takes
        // the timer below zero, the file is written before the receiver hears of it.
        if (!m_Saved && m_NoticeTimer < WRITE_TIME && (m_StateFlags & STATE_SAVE_REQUESTED)) {
            FtLogf(FTextDevice::FORMAT_DEFAULT, L"ZBWiiProfile::Tick: write the profile.\n");
            _Save();
            // Cleared after a failed write too, so the file is not tried again on each tick;
            // another attempt needs a new call of Save.
            m_StateFlags &= ~uint32_t(STATE_SAVE_REQUESTED);
        }
        if (m_NoticeTimer <= 0.0f) EndNotice();
        // Counted down after both tests, so the tick that finds the time used up is the one after
        // the tick that used it.
        m_NoticeTimer -= dt;
        return;
    }
    if (!(m_StateFlags & STATE_SAVE_REQUESTED)) return;
    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(kScreenMessage) : nullptr;
    if (m_pGame && m_pGame->GetProfileSelectionShown() && screen) {
        // A message screen that is already up is neither set up nor opened again, but the notice
        // time starts in full either way.
        if (!screen->IsInWindow()) {
            if (ZBWiiErrorBox* box = dynamic_cast<ZBWiiErrorBox*>(static_cast<FUIContext*>(screen))) {
                box->SetErrorMsg(kMessageSaving);
                box->SetButtonMask(0);
                box->RaiseRebuildFlags(ZBWiiErrorBox::REBUILD_BUTTONS);
            }
            m_pGame->NextUIContext(0, kScreenMessage, 0);
        }
        m_NoticeTimer = NOTICE_TIME;
        m_NoticeOpen = 1;
        return;
    }
    // Before the profile selection has been shown the file is written at
    // once and without notice; so it is without a message screen, where
    // there is nothing to wait for (the receiver hears of it then).
    _Save();
    // Cleared before EndNotice runs, so that a new request made by the receiver's handler is not
    // lost.
    m_StateFlags &= ~uint32_t(STATE_SAVE_REQUESTED);
    if (m_pGame && m_pGame->GetProfileSelectionShown()) EndNotice();
}

// ---- slots ------------------------------------------------------------------------------

FMemArchive* ZBWiiProfile::GetLevelArchive(int slot) const {
    // The profile still owns the archive, so the caller must not delete it. The pointer holds
    // until the slot is emptied, the defaults are restored, an image is loaded or the profile is
    // destroyed.
    return slot >= 0 && slot < SLOT_COUNT ? m_apSlots[slot] : nullptr;
}

void ZBWiiProfile::EmptyLevelArchive(int slot) {
    if (slot < 0 || slot >= SLOT_COUNT) return;
    FLocked locked(&m_Mutex);
    delete m_apSlots[slot];
    m_apSlots[slot] = new FMemArchive();
}

const std::vector<uint8_t>* ZBWiiProfile::GetThumbnail(int slot) const {
    return slot >= 0 && slot < SLOT_COUNT ? &m_Data.Thumbnails[slot] : nullptr;
}

void ZBWiiProfile::SetThumbnail(int slot, const uint8_t* bytes, uint32_t length) {
    if (slot < 0 || slot >= SLOT_COUNT) return;
    if (!bytes) length = 0;
    // A null pointer has been given length 0 by now, so it clears the thumbnail. The bytes must
    // not come from this slot's own thumbnail, because a vector cannot be assigned from a range of
    // itself.
    m_Data.Thumbnails[slot].assign(bytes, bytes + length);
}

// ---- progress ---------------------------------------------------------------------------

ZBWiiProfile::PackProgress* ZBWiiProfile::GetPackProgress(int pack) {
    // Null for an index out of range. The pointer leads into the vector of packs, so
    // AddPackProgress may make it invalid when the vector grows.
    return pack >= 0 && size_t(pack) < m_Data.Packs.size() ? &m_Data.Packs[size_t(pack)] : nullptr;
}

int ZBWiiProfile::AddPackProgress() {
    FLocked locked(&m_Mutex);
    // The new pack has no chapters, so GetLevelProgress finds nothing in it until its lists are
    // sized.
    m_Data.Packs.emplace_back();
    return int(m_Data.Packs.size()) - 1;
}

ZBWiiProfile::LevelProgress* ZBWiiProfile::GetLevelProgress(int pack, int chapter, int level) {
    PackProgress* p = GetPackProgress(pack);
    if (!p || chapter < 0 || size_t(chapter) >= p->Chapters.size()) return nullptr;
    ChapterProgress& c = p->Chapters[size_t(chapter)];
    if (level < 0 || size_t(level) >= c.Levels.size()) return nullptr;
    return &c.Levels[size_t(level)];
}

bool ZBWiiProfile::IsLevelSolved(int pack, int chapter, int level) const {
    // The cast only lets the const methods share the lookup with its range checks; nothing is
    // changed through it. A level that does not exist counts as not solved.
    const LevelProgress* l = const_cast<ZBWiiProfile*>(this)->GetLevelProgress(pack, chapter, level);
    return l && (l->Flags & LEVEL_SOLVED);
}

int ZBWiiProfile::GetBonusCollectCount(int pack, int chapter, int level) const {
    const LevelProgress* l = const_cast<ZBWiiProfile*>(this)->GetLevelProgress(pack, chapter, level);
    return l ? int(l->Bonus.size()) : 0;
}

int ZBWiiProfile::StaticSetChapter(int set) {
    for (int chapter = 0; chapter < int(sizeof(zbwiiprofile::kCategories) / sizeof(zbwiiprofile::kCategories[0]));
         chapter++) {
        // Gives the place of a category in the list: 41 is chapter 0, 21 is chapter 2 and 3 is
        // chapter 4. An unknown category gives -1.
        if (zbwiiprofile::kCategories[chapter] == set) return chapter;
    }
    return -1;
}

int ZBWiiProfile::GetCurrentPackIdx(ZBWiiMode* mode) {
    if (!mode) return -1;
    FClass* single = FClass::StaticFindClass("ZBWiiSinglePlayerMode");
    FClass* multi = FClass::StaticFindClass("ZBWiiMultiPlayerMode");
    // The results 0 and 1 are the places of the first two default packs. A mode class that is not
    // registered is passed over, and any other mode gives -1.
    if (single && mode->IsKindOf(single)) return 0;
    if (multi && mode->IsKindOf(multi)) return 1;
    return -1;
}

int ZBWiiProfile::GetTotalScore() const {
    using namespace zbwiiprofile;
    int total = 0;
    if (!m_Data.Packs.empty()) {
        const PackProgress& pack = m_Data.Packs[kSinglePack];
        // The limits keep extra chapters or levels of a loaded image out of the total, and the
        // list sizes protect against an image with fewer. Fifty scores of 16 bits add up to at
        // most 3276750, well inside an int.
        for (size_t c = 0; c < pack.Chapters.size() && c < size_t(kSingleChapters); c++) {
            const ChapterProgress& chapter = pack.Chapters[c];
            for (size_t l = 0; l < chapter.Levels.size() && l < size_t(kLevelsPerChapter); l++) {
                total += chapter.Levels[l].Score;
            }
        }
    }
    if (const ZBWiiAwards* awards = m_pGame ? m_pGame->GetAwards() : nullptr) {
        for (int i = 0; i < awards->GetAwardCount(); i++) {
            const ZBWiiAwards::Award* award = awards->GetAward(i);
            // Points of achieved awards count too, so winning one can open further locks: level
            // scores of 100 and 250 and an award of 50 points make 400.
            if (award && award->IsAchieved()) total += award->Points;
        }
    }
    return total;
}

void ZBWiiProfile::CheckUnlock() {
    const int total = GetTotalScore();
    auto unlock = [total](auto& list) {
        // Goes from the back so that an erase does not shift entries still to be looked at; the
        // form of the condition also copes with an empty list. With a total of 120, locks of 50,
        // 100 and 200 points leave only the one of 200, and a lock of exactly 120 would open. An
        // erased lock does not return if the total falls later.
        for (size_t i = list.size(); i-- > 0;) {
            if (list[i].Points <= total) list.erase(list.begin() + std::ptrdiff_t(i));
        }
    };
    unlock(m_Data.LockedSingleLevels);
    unlock(m_Data.LockedMultiLevels);
    unlock(m_Data.LockedParts);
    unlock(m_Data.LockedThemes);
    unlock(m_Data.LockedFeatures);
}

void ZBWiiProfile::AddAward(int index) {
    {
        FLocked locked(&m_Mutex);
        // Neither range nor repetition is checked here. The index has to be from 0 to AWARD_COUNT
        // - 1, because Load refuses an image with any other, and callers can ask FindAward first.
        m_Data.Awards.push_back(index);
    }
    m_StateFlags |= STATE_PROGRESS_CHANGED;
}

const int32_t* ZBWiiProfile::FindAward(int index) const {
    // Runs by reference so that the address returned is that of the stored entry, not of a loop
    // copy. It is valid only until the list changes, as in AddAward.
    for (const int32_t& award : m_Data.Awards) {
        if (award == index) return &award;
    }
    return nullptr;
}

int32_t ZBWiiProfile::GetVariousProgressValue(unsigned int index) const {
    // A counter outside the list reads as 0, which the caller cannot tell from a stored 0. A
    // negative index becomes a large unsigned one and ends up here too.
    return index < m_Data.Various.size() ? m_Data.Various[index] : 0;
}

void ZBWiiProfile::SetVariousProgressValue(unsigned int index, int32_t value) {
    FLocked locked(&m_Mutex);
    // An index past the end is ignored; the list is never extended here. Nor is a save requested,
    // so the new value reaches the file only with the next Save.
    if (index < m_Data.Various.size()) m_Data.Various[index] = value;
}

void ZBWiiProfile::SetMiiID(const uint8_t id[8]) {
    if (id) std::memcpy(m_Data.MiiID, id, 8);
}

bool ZBWiiProfile::HasMii() const {
    // Eight zero bytes, as ResetDefaults leaves them, stand for no Mii; a single byte other than
    // zero is enough for yes.
    for (uint8_t byte : m_Data.MiiID) {
        if (byte) return true;
    }
    return false;
}
