// Reads a text file into a localised text: UTF-16 after a byte-order mark
// (FF FE little-endian, FE FF big-endian), otherwise 8-bit text, one
// character per byte.
#pragma once

#include "engine/core/import.h"

class FImportText : public FImport {
    FDECLARE_CLASS(FImportText, FImport)

public:
    FClass* GetImportClass() override;
    // "txt".
    const wchar_t* GetExtension(unsigned int index) override;
    unsigned int GetExtensionCount() override { return 1; }
    FObject* ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                          FObject* existing, FObject* options) override;
};
