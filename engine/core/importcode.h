// Reads a shader source file into a code resource; the language name is
// "hlsl" whatever the extension, and the source keeps a closing zero byte.
#pragma once

#include "engine/core/import.h"

class FImportCode : public FImport {
    FDECLARE_CLASS(FImportCode, FImport)

public:
    FClass* GetImportClass() override;
    // "hlsl", "psh", "vsh".
    const wchar_t* GetExtension(unsigned int index) override;
    unsigned int GetExtensionCount() override;
    FObject* ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                          FObject* existing, FObject* options) override;
};
