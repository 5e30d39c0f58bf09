// What a caller tells the level importer: the help-mode flag, a profile
// slot's memory archive to read instead of the path, and the slot the level
// came from. The slot info importer takes them too (for the archive only).
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FMemArchive;

class ZBWiiImportLevelBINOptions : public FObject {
    FDECLARE_CLASS(ZBWiiImportLevelBINOptions, FObject)

public:
    enum FLAGS : uint32_t {
        FLAG_HELP_MODE = 0x400,  // show the level in the help-mode box (theme 8)
    };

    // Flags 0, no archive, slot -1.
    ZBWiiImportLevelBINOptions();

    void SetFlags(unsigned int value) { flags = value; }
    void SetMemArchive(FMemArchive* archive) { memArchive = archive; }
    void SetSlot(int value) { slot = value; }

    static void StaticInitClass() {}

    uint32_t flags;
    FMemArchive* memArchive;  // not owned
    int32_t slot;
};
