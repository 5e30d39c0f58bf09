// Names the "jpg" extension for textures. This console decodes no JPEG
// images: the importer is found for such files and yields no texture, as a
// failed import does, without opening the file.
#pragma once

#include "engine/core/import.h"

class FImportTextureJPG : public FImport {
    FDECLARE_CLASS(FImportTextureJPG, FImport)

public:
    FClass* GetImportClass() override;
    // "jpg" whatever the index.
    const wchar_t* GetExtension(unsigned int) override { return L"jpg"; }
    unsigned int GetExtensionCount() override { return 1; }
    // Always null.
    FObject* ImportObject(const wchar_t*, FObject*, const FName&, const FName&, FObject*, FObject*) override {
        return nullptr;
    }
};
