// One player's persistent record and its file in the save memory.
//
// A profile keeps the progress by pack, chapter and level (flags, best score,
// the bonus objects collected), the awards won, the still-locked parts,
// themes, levels and editor features, seventeen counters for the award
// conditions, the Mii chosen as its icon, the two sound volumes and ten level
// slots for self-made levels with a thumbnail each. The game keeps five,
// "save:/prfl00.zbp" to "save:/prfl04.zbp".
//
// The file is a fixed image of 393216 bytes, big-endian:
//   0       header: u8 version 19, 12 x u32 section sizes, u32 slot count 10,
//           10 x u32 slot record sizes (93 bytes)
//   93      the sections: pack progress, awards, Mii id and thumbnails, sound,
//           various progress, locked parts, themes, features, single-player
//           levels, multiplayer levels, demonstration bonus classes
//   ...     ten slot records (u32 length, the level image), then zero padding
//   393212  u32 CRC-32 of everything before it
//
// Callers change the data (most under the profile's mutex) and ask for a
// save with Save; the write happens in Tick, inside a three-second window in
// which the system error box tells the player that data is being saved.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/name.h"
#include "engine/core/object.h"
#include "platform/os/os.h"

class FArchive;
class FClass;
class FMemArchive;
class ZBWiiGame;
class ZBWiiMode;

class ZBWiiProfile : public FObject {
    FDECLARE_CLASS(ZBWiiProfile, FObject)

public:
    static constexpr uint32_t FILE_SIZE = 393216;
    static constexpr uint32_t CRC_OFFSET = FILE_SIZE - 4;
    static constexpr uint8_t VERSION = 19;
    static constexpr uint32_t HEADER_SIZE = 93;
    static constexpr int SECTION_COUNT = 12;
    static constexpr int SLOT_COUNT = 10;
    static constexpr int VARIOUS_COUNT = 17;
    static constexpr int AWARD_COUNT = 24;
    // A level stores each bonus id once, and ids are bytes.
    static constexpr uint32_t MAX_BONUS_IDS = 255;
    // Seconds of the notice window, and the time left when the file is written.
    static constexpr float NOTICE_TIME = 3.0f;
    static constexpr float WRITE_TIME = 2.0f;

    // Results of Load.
    enum LOAD_RESULT : uint8_t {
        LOAD_OK = 0,
        LOAD_VERSION = 1,  // another version: read all the same
        LOAD_DAMAGED = 2,  // checksum mismatch or a damaged image: nothing applied
    };
    // State flags.
    enum STATE : uint32_t {
        STATE_SAVE_REQUESTED = 0x1,
        STATE_PROGRESS_CHANGED = 0x2,
        STATE_DAMAGED = 0x4,
    };
    // Section sizes by their index in the header.
    enum SECTION : int {
        SECTION_PACKS = 0,
        SECTION_AWARDS = 1,
        SECTION_VARIOUS = 2,
        SECTION_PARTS = 3,
        SECTION_UNUSED = 4,
        SECTION_THEMES = 5,
        SECTION_FEATURES = 6,
        SECTION_SINGLE_LEVELS = 7,
        SECTION_MULTI_LEVELS = 8,
        SECTION_BONUS_CLASSES = 9,
        SECTION_MISC = 10,
        SECTION_SOUND = 11,
    };
    // Level flags.
    enum LEVEL_FLAG : uint32_t {
        LEVEL_PLAYED = 0x1,
        LEVEL_SOLVED = 0x2,
    };
    // Various-progress entries that the code names.
    enum VARIOUS : uint32_t {
        VP_SLOTS_FILLED = 3,
        VP_WINNING_STREAK = 4,
        VP_SHAKING = 16,
    };
    // Feature indices of the locked features.
    enum FEATURE : int32_t {
        FEATURE_EDITOR = 0,
        FEATURE_GRAVITY = 1,
        FEATURE_GLOBAL_WIND = 2,
    };

    struct LevelProgress {
        uint32_t Flags = 0;
        uint16_t Score = 0;
        std::vector<uint8_t> Bonus;  // ids of the bonus objects collected, each once
    };
    struct ChapterProgress {
        std::vector<LevelProgress> Levels;
    };
    struct PackProgress {
        std::vector<ChapterProgress> Chapters;
    };
    // A locked class: the class when it is registered, and its name, which
    // the file keeps even for a class this program does not have.
    struct LockedClass {
        FClass* Class = nullptr;
        FName Name;
        int32_t Points = 0;
    };
    typedef LockedClass LockedPart;
    typedef LockedClass LockedTheme;
    struct LockedLevel {
        uint8_t Chapter = 0;  // single player: chapter 0 to 4; multiplayer: the category
        uint8_t Level = 0;
        int32_t Points = 0;
    };
    struct LockGeneral {
        int32_t Feature = 0;
        int32_t Points = 0;
    };
    struct BonusClass {
        FClass* Class = nullptr;
        FName Name;
    };
    struct Sound {
        float Music = 1.0f;
        float Effects = 1.0f;
    };

    // Everything the file holds but the slot images.
    struct Data {
        std::vector<PackProgress> Packs;
        std::vector<int32_t> Awards;
        std::vector<int32_t> Various;
        std::vector<LockedPart> LockedParts;
        std::vector<LockedTheme> LockedThemes;
        std::vector<LockedLevel> LockedSingleLevels;
        std::vector<LockedLevel> LockedMultiLevels;
        std::vector<LockGeneral> LockedFeatures;
        std::vector<BonusClass> BonusClasses;
        uint8_t MiiID[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        std::vector<uint8_t> Thumbnails[SLOT_COUNT];
        Sound Volumes;
    };

    // For the registry: no game, index -1 (never saved).
    ZBWiiProfile();
    ~ZBWiiProfile() override;

    // A profile of the game (outer), reset to the defaults and loaded from
    // its file when there is one. A damaged file marks the profile damaged
    // and raises the game's notice; a missing or empty file leaves the
    // defaults without notice. Index -1 makes a profile that is never saved.
    static ZBWiiProfile* StaticGetProfile(int index, ZBWiiGame* game);
    // "save:/prfl%0.2d.zbp" of the index.
    static void StaticGetPath(int index, wchar_t* path, unsigned long size);

    // Empties everything and builds the defaults from the unlock configuration.
    void ResetDefaults();
    void Reset() { ResetDefaults(); }

    // What choosing a damaged profile does: the defaults, no longer marked
    // damaged, and a save of the whole fresh file requested.
    void StartAfresh();
    // Requests a save (the write comes in a later Tick); the receiver's
    // handler is called with no sender and no arguments when the notice
    // window ends. Both may be null.
    void Save(FObject* receiver, HANDLER handler);
    // The per-frame step: unlocks and award tests after a change, the notice
    // window and the write.
    virtual void Tick(float dt, unsigned int flags);
    // Writes the file now under the mutex. False (logged) when nothing was
    // written: no index, content too large, or the file could not be made,
    // written or closed; the saved flag stays clear then.
    bool _Save();

    // The image of the profile: exactly FILE_SIZE bytes with the checksum at
    // the end, written into an empty memory archive open for saving. False,
    // with an error naming both sizes, when the content does not fit (the
    // archive then holds no valid image).
    bool _Save(FArchive& archive);
    // Reads an image from a memory archive open for loading. Checksum
    // mismatch, a short file or a damaged image: LOAD_DAMAGED and nothing
    // changes. Otherwise the whole image replaces the data, and another
    // version gives LOAD_VERSION.
    uint8_t Load(FArchive& archive);

    // ---- level slots ----
    // The slot's archive (null outside 0 to 9); callers hold the mutex while
    // they write into it.
    FMemArchive* GetLevelArchive(int slot) const;
    // Under the mutex, a new empty archive in the slot's place.
    void EmptyLevelArchive(int slot);
    const std::vector<uint8_t>* GetThumbnail(int slot) const;
    // Replaces the slot's thumbnail (a copy of the bytes; null or 0 clears it).
    void SetThumbnail(int slot, const uint8_t* bytes, uint32_t length);

    // ---- progress and awards ----
    // Null outside the list.
    PackProgress* GetPackProgress(int pack);
    int GetPackCount() const { return int(m_Data.Packs.size()); }
    // Under the mutex, an empty pack at the end; its index.
    int AddPackProgress();
    // The level's record, null when an index lies outside the lists.
    LevelProgress* GetLevelProgress(int pack, int chapter, int level);
    bool IsLevelSolved(int pack, int chapter, int level) const;
    int GetBonusCollectCount(int pack, int chapter, int level) const;
    // 0 in the single-player mode, 1 in the multiplayer mode, else -1.
    static int GetCurrentPackIdx(ZBWiiMode* mode);
    // The chapter of the multiplayer pack that keeps a set's progress: its
    // place in the order the sets' locks are made (41, 42, 21, 22, 3); -1
    // for no set.
    static int StaticSetChapter(int set);
    // The best scores of the 50 single-player levels and the prize points
    // of the awards won.
    int GetTotalScore() const;
    // Removes every lock whose points the total score reaches.
    void CheckUnlock();
    // Under the mutex, appends the award; marks the progress changed.
    void AddAward(int index);
    // The entry holding the index, or null.
    const int32_t* FindAward(int index) const;
    const std::vector<int32_t>& GetAwards() const { return m_Data.Awards; }
    // 0 for an entry outside the list.
    int32_t GetVariousProgressValue(unsigned int index) const;
    // Under the mutex; an index outside the list changes nothing.
    void SetVariousProgressValue(unsigned int index, int32_t value);
    int GetLockedPartCount() const { return int(m_Data.LockedParts.size()); }
    int GetLockedThemeCount() const { return int(m_Data.LockedThemes.size()); }
    int GetLockedSinglePlayerLevelCount() const { return int(m_Data.LockedSingleLevels.size()); }
    int GetLockedMultiPlayerLevelCount() const { return int(m_Data.LockedMultiLevels.size()); }
    int GetLockedFeatureCount() const { return int(m_Data.LockedFeatures.size()); }
    const Data& GetData() const { return m_Data; }
    // For the code that changes the data in place (under the mutex where the
    // lists say so) and for tests.
    Data& EditData() { return m_Data; }

    const uint8_t* GetMiiID() const { return m_Data.MiiID; }
    void SetMiiID(const uint8_t id[8]);
    // True when any byte of the Mii id is set: the profile has been created.
    bool HasMii() const;
    float GetMusicVolume() const { return m_Data.Volumes.Music; }
    float GetEffectsVolume() const { return m_Data.Volumes.Effects; }
    void SetVolumes(float music, float effects) { m_Data.Volumes = Sound{music, effects}; }

    // ---- state ----
    uint32_t GetStateFlags() const { return m_StateFlags; }
    void RaiseStateFlags(uint32_t flags) { m_StateFlags |= flags; }
    bool IsDamaged() const { return (m_StateFlags & STATE_DAMAGED) != 0; }
    // A save is requested or its notice window runs.
    bool IsSavePending() const { return (m_StateFlags & STATE_SAVE_REQUESTED) || m_NoticeOpen; }
    bool IsNoticeOpen() const { return m_NoticeOpen != 0; }
    float GetNoticeTimer() const { return m_NoticeTimer; }
    bool IsSaved() const { return m_Saved != 0; }
    int GetIndex() const { return m_Index; }
    ZBWiiGame* GetGame() const { return m_pGame; }
    // Forgets the game (it is going away); the profile is never saved after.
    void DropGame() { m_pGame = nullptr; }

    // The profile's mutex (recursive).
    void LockProfile() { OSLockMutex(&m_Mutex); }
    void UnlockProfile() { OSUnlockMutex(&m_Mutex); }
    OSMutex* GetMutex() { return &m_Mutex; }

    static int32_t EventIDTotalScoreChanged;

private:
    // The game reference and the index; a new profile starts from defaults.
    void Attach(ZBWiiGame* game, int index);
    // Closes the window: the message screen's outro, the receiver's call.
    void EndNotice();

    HandlerList m_TotalScoreChangedHandlers;
    uint32_t m_StateFlags;
    ZBWiiGame* m_pGame;  // not counted: the game owns its profiles and drops them first
    int32_t m_Index;
    Data m_Data;
    FMemArchive* m_apSlots[SLOT_COUNT];  // owned
    OSMutex m_Mutex;
    int32_t m_NoticeOpen;
    float m_NoticeTimer;
    FObject* m_pReceiver;  // not counted: the receiver outlives its request
    HANDLER m_pHandler;
    int32_t m_Saved;
};
