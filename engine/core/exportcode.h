// Writes a code resource's source bytes to a file, without the closing zero.
#pragma once

#include "engine/core/export.h"

class FExportCode : public FExport {
    FDECLARE_CLASS(FExportCode, FExport)

public:
    FClass* GetExportClass() override;
    // "txt", "vsh", "psh", "cg", "glsl", "hlsl".
    const wchar_t* GetExtension(unsigned int index) override;
    unsigned int GetExtensionCount() override;
    // Opens the file for writing and writes the source up to its first zero
    // byte; 0 when the object is no code or the file cannot be opened.
    int ExportObject(FObject* object, const wchar_t* path, FObject* options) override;
};
