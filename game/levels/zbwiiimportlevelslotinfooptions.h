// The keys of the localized texts ("Intro") that a slot info takes as its
// name and description instead of the level's own packed texts.
#pragma once

#include "engine/core/object.h"
#include "engine/system/str.h"

class ZBWiiImportLevelSlotInfoOptions : public FObject {
    FDECLARE_CLASS(ZBWiiImportLevelSlotInfoOptions, FObject)

public:
    ZBWiiImportLevelSlotInfoOptions() {}

    static void StaticInitClass() {}

    FString nameTextId;
    FString descTextId;
};
