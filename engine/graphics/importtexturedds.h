// Reads a DirectDraw Surface file ("dds") into a texture: the 128-byte header
// (FExportTextureDDS::DDSFILEHEADER), then the pixel block in its stored
// order, each face's levels from the largest down. The pixel format comes
// from the header's FourCC or, without one, from its bit count and masks; a
// format it does not know gives an "Unknown" texture of the header's size
// without pixels. Cube maps are read with their six faces; volume textures
// are refused.
#pragma once

#include "engine/core/import.h"

class FImportTextureDDS : public FImport {
    FDECLARE_CLASS(FImportTextureDDS, FImport)

public:
    FClass* GetImportClass() override;
    const wchar_t* GetExtension(unsigned int) override { return L"dds"; }
    unsigned int GetExtensionCount() override { return 1; }
    // The texture read from the file at path: the existing texture when one
    // is given (changed only once the whole file was read and checked),
    // otherwise a new one. Null, with one logged line, when the file cannot
    // be opened, is shorter than its header and pixels, has the wrong magic,
    // a side of 0 or above FTexture::MAX_SIDE, a block above
    // FTexture::MAX_BLOCK_BYTES, or is a volume texture.
    FObject* ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                          FObject* existing, FObject* options) override;
};
