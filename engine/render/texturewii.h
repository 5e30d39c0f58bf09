// The graphics device's copy of a texture: level 0 converted to one of eight
// hardware formats and reordered into the hardware's tiles, or the texture's
// own block used in place when it is already in the hardware's layout, with
// the texture object that binds it. A render or depth target's copy is memory
// the embedded frame buffer is copied into when drawing leaves the target.
//
// Tiles run left to right, then top to bottom; sizes are padded to whole
// tiles, texels beyond the image read 0:
//   R5G6B5, A8L8, R5G5B5A3: 4 x 4 texels of 2 bytes, the four rows of 8 bytes;
//   L8, A4L4: 8 x 4 texels of 1 byte, the four rows of 8 bytes;
//   A8R8G8B8 (in memory alpha, red, green, blue): 4 x 4 texels, 64 bytes, the
//     16 alpha-red pairs in row order, then the 16 green-blue pairs;
//   DXT1: 8 x 8 texels, the four 8-byte blocks top left, top right, bottom
//     left, bottom right.
#pragma once

#include <cstdint>

#include "engine/graphics/texture.h"
#include "engine/render/resourcewii.h"
#include "platform/gx/gx.h"

class FTextureWii : public FResourceWii {
public:
    // Builds the copy. A texture that is not 2D, has no pixels (and is no
    // target) or a format outside the table gets an empty copy whose texture
    // object has no data. IsValid tells whether its memory could be had.
    FTextureWii(FTexture* texture, FGraphicsDeviceWii* device);
    // Frees the data.
    ~FTextureWii() override;

    bool IsValid() const { return m_Valid; }
    // Binds the copy on map 0 to 7; nothing for another stage.
    void Set(uint32_t stage);

    // The format a copy holds for a texture format.
    static uint32_t GetTargetFormat(uint32_t format);
    // The hardware format a copy of that target format is sampled as.
    static GXTexFmt GetHardwareFormat(uint32_t targetFormat);
    // Reorders an image of the target format (rows as FTexture lays them out)
    // into tiles, in place. pixels must hold the tiled size
    // (GXGetTexBufferSize of the hardware format, one level). False without
    // scratch memory or for a format without tiles.
    static bool BuildTileData(uint32_t width, uint32_t height, uint32_t format, uint8_t* pixels);

    const GXTexObj& GetTexObj() const { return m_TexObj; }
    int IsDepth() const { return m_Depth; }
    GXTexFmt GetFormat() const { return m_Format; }
    GXTexFmt GetCopyFormat() const { return m_CopyFormat; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    // The pixels the texture object reads (the copy's data, or the texture's
    // block in place), or null for an empty copy.
    uint8_t* GetImage() const { return m_pImage; }
    uint32_t GetImageSize() const { return m_ImageSize; }

private:
    GXTexObj m_TexObj;
    int m_Depth;
    GXTexFmt m_Format;
    GXTexFmt m_CopyFormat;
    uint32_t m_Width;
    uint32_t m_Height;
    uint8_t* m_pData;  // owned; null when the texture's block is used in place
    // Host additions: what the texture object reads, its size, and whether
    // the copy's memory could be had.
    uint8_t* m_pImage;
    uint32_t m_ImageSize;
    bool m_Valid;
};
