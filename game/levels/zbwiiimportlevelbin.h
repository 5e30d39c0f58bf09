// The importer of levels ("zbl", zbwiilevelbin.h shows the form): a level in
// its editing state with a fresh level info holding the file's settings, then
// one part per record in record order, each fully loaded before it reads its
// record, joined as the connection words say. A file path is read through
// the file system (little-endian); options may name a profile slot's memory
// archive instead (big-endian).
//
// Damaged data never crashes the import and never gives a half-read part:
// the header's counts and offsets are checked against the source, reading
// stops at the first record whose length does not match its markers (that
// part stays; later ones are dropped and disconnected from the ones before),
// and one error naming the source is logged. The level is still returned.
//
// A level beyond what a level may hold is refused whole: more parts than
// MAX_PARTS (checked with the header, before anything is made), parts whose
// costs add up to more than the level's part budget, or more gravity
// machines than the editor lets one level hold. Such a level keeps its level
// info and no part, and one error names the source and the limit.
#pragma once

#include <cstdint>

#include "engine/core/import.h"
#include "game/levels/zbwiilevelbin.h"

class FArchive;
class FLevel;
class ZBWiiPart;

class ZBWiiImportLevelBIN : public FImport, public ZBWiiLevelBIN {
    FDECLARE_CLASS(ZBWiiImportLevelBIN, FImport)

public:
    // How long the import waits for its parts' loading without any of them
    // finishing before it gives up reading records.
    static constexpr uint32_t LOAD_WAIT_SECONDS = 30;
    // The most parts a level may hold: twice the benchmark levels and seven
    // times the largest level on the disc. A step of that many balls heaped
    // in one cell still ends within a second; twice as many take minutes.
    static constexpr uint32_t MAX_PARTS = 500;
    // The part budgets: of a level from the disc, and of a level from a
    // profile slot (made in the editor, under its budget).
    static constexpr int64_t DISC_LEVEL_BUDGET = 3000;
    static constexpr int64_t SLOT_LEVEL_BUDGET = 1000;
    // The most gravity machines one level may hold.
    static constexpr int MAX_GRAVITY_MACHINES = 1;

    ZBWiiImportLevelBIN() {}

    FClass* GetImportClass() override;
    // "zbl".
    const wchar_t* GetExtension(unsigned int index) override;
    unsigned int GetExtensionCount() override { return 1; }
    // The level filled or made, or null when the source cannot be opened.
    // A version other than 0, 1 and 2 returns the given level unchanged.
    FObject* ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                          FObject* existing, FObject* options) override;

    // The owning game's theme loader: every import asks it for the level's
    // theme (0 to 8) once the parts are made. Without one nothing is asked.
    typedef void (*THEMEREQUEST)(FLevel* level, uint32_t theme);
    static void StaticSetThemeRequest(THEMEREQUEST request);

    static void StaticInitClass() {}

private:
    // The level to fill: the given one emptied, or a new one.
    FLevel* PrepareLevel(FLevel* given, bool empty, FObject* outer, const FName& name, const FName& storage);
    // A new level info with the header's settings, spawned first; its theme.
    uint32_t SpawnLevelInfo(FLevel* level, bool emptyLevel, int32_t slot, bool helpMode);
    // Checks the header's offsets and counts against the source; false (logged).
    bool CheckHeader(FArchive* archive, uint32_t textSize, const wchar_t* source);
    // Waits until no part has a loader job pending; false (logged) when 30 s
    // pass without any finishing.
    bool WaitForParts(const FTArray<ZBWiiPart*>& parts, const wchar_t* source);
    // Checks the made parts against the level's part budget (by the slot
    // the level comes from) and the gravity machines' limit; false (logged).
    bool CheckParts(const FTArray<ZBWiiPart*>& parts, int32_t slot, const wchar_t* source);
    // Reads the records into the made parts, spawning each; returns how many
    // were read whole (the parts after them are not spawned).
    int ReadRecords(FArchive* archive, FLevel* level, FTArray<ZBWiiPart*>& parts,
                    const FTArray<PartDebugPos>& positions, const wchar_t* source);
};
