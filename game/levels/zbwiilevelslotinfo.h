// A level's summary for level lists, summaries and the editor's slot shelf:
// its decoded header with its name and description, without the level.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "game/levels/zbwiilevelbin.h"

class FText;

class ZBWiiLevelSlotInfo : public FObject {
    FDECLARE_CLASS(ZBWiiLevelSlotInfo, FObject)

public:
    // No texts, a zeroed header, the three identifiers -1.
    ZBWiiLevelSlotInfo();
    // Releases the texts.
    ~ZBWiiLevelSlotInfo() override;

    // Counted: the new text gains a reference, the one held before loses one.
    void SetLevelName(FText* text);
    void SetLevelDesc(FText* text);
    FText* GetLevelName() const { return levelName; }
    FText* GetLevelDesc() const { return levelDesc; }

    static void StaticInitClass() {}

    FText* levelName;  // counted
    FText* levelDesc;  // counted
    ZBWiiLevelBIN::LevelHeader header;
    // Set and read by the level lists: the chapter or multiplayer category,
    // the index within it, the chapter in the profile's progress.
    int32_t category;
    int32_t levelIndex;
    int32_t chapterIndex;
};
