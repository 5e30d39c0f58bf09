/*
 * Keeps a level's decoded header and its two counted texts together; the setters swap a text with
 * its reference, and the destructor gives back what is still held.
 */
#include "game/levels/zbwiilevelslotinfo.h"

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/text.h"

FIMPLEMENT_CLASS(ZBWiiLevelSlotInfo, FObject)

ZBWiiLevelSlotInfo::ZBWiiLevelSlotInfo()
    : levelName(nullptr), levelDesc(nullptr), header(), category(-1), levelIndex(-1), chapterIndex(-1) {}

ZBWiiLevelSlotInfo::~ZBWiiLevelSlotInfo() {
    FtSafeRelease(levelName);
    FtSafeRelease(levelDesc);
}

void ZBWiiLevelSlotInfo::SetLevelName(FText* text) { FtReplaceCounted(levelName, text); }

void ZBWiiLevelSlotInfo::SetLevelDesc(FText* text) { FtReplaceCounted(levelDesc, text); }
