// Reads a whole file into a blob. It offers no extension, so the import by
// extension never picks it; code that wants a file as a blob calls it directly.
#pragma once

#include "engine/core/import.h"

class FImportBlob : public FImport {
    FDECLARE_CLASS(FImportBlob, FImport)

public:
    FClass* GetImportClass() override;
    const wchar_t* GetExtension(unsigned int index) override;
    unsigned int GetExtensionCount() override { return 0; }
    FObject* ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                          FObject* existing, FObject* options) override;
};
