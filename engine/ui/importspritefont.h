// Names the "xml" extension for sprite fonts. This console reads fonts only
// from storages: the importer is found for such files and yields nothing, as
// a failed import does, without opening the file.
#pragma once

#include "engine/core/import.h"

class FImportSpriteFont : public FImport {
    FDECLARE_CLASS(FImportSpriteFont, FImport)

public:
    FClass* GetImportClass() override;
    // "xml" for index 0, else null.
    const wchar_t* GetExtension(unsigned int index) override { return index == 0 ? L"xml" : nullptr; }
    unsigned int GetExtensionCount() override { return 1; }
    // Always null.
    FObject* ImportObject(const wchar_t*, FObject*, const FName&, const FName&, FObject*, FObject*) override {
        return nullptr;
    }
};
