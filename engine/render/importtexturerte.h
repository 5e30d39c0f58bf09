// Names the "rte" and "rtex" extensions for textures. Such textures have no
// reader on this console: the importer is found for them and yields no
// texture, as a failed import does, without opening the file.
#pragma once

#include "engine/core/import.h"

class FImportTextureRTE : public FImport {
    FDECLARE_CLASS(FImportTextureRTE, FImport)

public:
    FClass* GetImportClass() override;
    // "rte" (0) and "rtex" (1); null for any other index.
    const wchar_t* GetExtension(unsigned int index) override;
    unsigned int GetExtensionCount() override { return 2; }
    // Always null.
    FObject* ImportObject(const wchar_t*, FObject*, const FName&, const FName&, FObject*, FObject*) override {
        return nullptr;
    }
};
