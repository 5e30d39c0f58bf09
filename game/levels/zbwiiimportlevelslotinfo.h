// The second importer of levels ("zbl"), chosen when a slot info is asked
// for: it reads only the header and the name and description (or takes the
// texts from "Intro" by the keys of text options). A source that is no
// level (an empty profile slot, another version, a data offset outside the
// source, a block that cannot be the texts') gives none, logged for damage.
#pragma once

#include "engine/core/import.h"
#include "game/levels/zbwiilevelbin.h"

class ZBWiiImportLevelSlotInfo : public FImport, public ZBWiiLevelBIN {
    FDECLARE_CLASS(ZBWiiImportLevelSlotInfo, FImport)

public:
    ZBWiiImportLevelSlotInfo() {}

    FClass* GetImportClass() override;
    // "zbl".
    const wchar_t* GetExtension(unsigned int index) override;
    unsigned int GetExtensionCount() override { return 1; }
    // The slot info filled or made, or null; an object given to be filled is
    // left as it was when null is returned.
    FObject* ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                          FObject* existing, FObject* options) override;

    static void StaticInitClass() {}
};
