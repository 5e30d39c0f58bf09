// The importer for "ffe" effect files. This console reads no such files: it
// answers for the extension and imports nothing.
#pragma once

#include "engine/core/import.h"

class FImportInputEffectFFE : public FImport {
    FDECLARE_CLASS(FImportInputEffectFFE, FImport)

public:
    FClass* GetImportClass() override;
    const wchar_t* GetExtension(unsigned int) override { return L"ffe"; }
    unsigned int GetExtensionCount() override { return 1; }
    // Null whatever it is given; the file is not read.
    FObject* ImportObject(const wchar_t*, FObject*, const FName&, const FName&, FObject*, FObject*) override {
        return nullptr;
    }
};
