// Writes level 0 of a texture's first face as an uncompressed 32-bit TGA
// ("tga") with its origin at the top left: the 18-byte header, then every
// pixel as a little-endian A8R8G8B8 value (bytes blue, green, red, alpha),
// rows from the top. Pixels of other formats are converted by the texture
// filter first.
#pragma once

#include "engine/core/export.h"

class FExportTextureTGA : public FExport {
    FDECLARE_CLASS(FExportTextureTGA, FExport)

public:
    FClass* GetExportClass() override;
    const wchar_t* GetExtension(unsigned int) override { return L"tga"; }
    unsigned int GetExtensionCount() override { return 1; }
    // Writes 18 + 4 x width x height bytes at path. Refused, logged, before
    // the file is opened: anything but a texture, a texture without levels
    // or without pixels (render and depth targets), a side of 0 or above
    // 65535 (the header's fields are 16 bits), and pixels the filter cannot
    // convert.
    int ExportObject(FObject* object, const wchar_t* path, FObject* options) override;
};
