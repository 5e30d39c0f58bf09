// What a caller tells the level exporter: the memory archive that receives
// the level (a profile slot's) and the level's name and description.
#pragma once

#include "engine/core/object.h"

class FMemArchive;

class ZBWiiExportLevelBINOptions : public FObject {
    FDECLARE_CLASS(ZBWiiExportLevelBINOptions, FObject)

public:
    // No archive, no texts.
    ZBWiiExportLevelBINOptions();

    static void StaticInitClass() {}

    FMemArchive* targetArchive;  // not owned
    const wchar_t* levelName;    // not owned
    const wchar_t* levelDesc;    // not owned
};
