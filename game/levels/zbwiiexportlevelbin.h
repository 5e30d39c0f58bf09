// The exporter of levels ("zbl", zbwiilevelbin.h shows the form): version 2
// with the settings of the level info, the name and description when
// options carry them, and one record per part that has a type id, with its
// connection words. Without options the level is assembled little-endian in
// memory and written to the file in one write; with options it goes into
// the options' memory archive (big-endian), which is never shortened.
//
// A level the form cannot hold (a connection to a record index above 254,
// a partner slot above 255, more than 65535 parts, texts that push the data
// offset past 65535) is refused before the first byte: false, logged, and
// the target keeps what it held.
#pragma once

#include "engine/core/export.h"
#include "game/levels/zbwiilevelbin.h"

class ZBWiiExportLevelBIN : public FExport, public ZBWiiLevelBIN {
    FDECLARE_CLASS(ZBWiiExportLevelBIN, FExport)

public:
    ZBWiiExportLevelBIN() {}

    FClass* GetExportClass() override;
    // "zbl".
    const wchar_t* GetExtension(unsigned int index) override;
    unsigned int GetExtensionCount() override { return 1; }
    // 1 when the level was written, 0 (logged) when not.
    int ExportObject(FObject* object, const wchar_t* path, FObject* options) override;

    static void StaticInitClass() {}
};
