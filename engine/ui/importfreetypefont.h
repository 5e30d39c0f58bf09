// Names the "ttf", "ttc" and "otf" extensions for outline fonts. This console
// reads fonts only from storages: the importer is found for such files and
// yields nothing, as a failed import does, without opening the file.
#pragma once

#include "engine/core/import.h"

class FImportFreetypeFont : public FImport {
    FDECLARE_CLASS(FImportFreetypeFont, FImport)

public:
    FClass* GetImportClass() override;
    // "ttf", "ttc", "otf" for 0, 1, 2; "ttf" for any other index.
    const wchar_t* GetExtension(unsigned int index) override {
        return index == 1 ? L"ttc" : index == 2 ? L"otf" : L"ttf";
    }
    unsigned int GetExtensionCount() override { return 3; }
    // Always null.
    FObject* ImportObject(const wchar_t*, FObject*, const FName&, const FName&, FObject*, FObject*) override {
        return nullptr;
    }
};
