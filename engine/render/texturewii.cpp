/*
 * Turns an engine texture into an image the Wii's GX hardware can sample, and binds it to a
 * texture stage. The constructor does the work: it maps the format to one the hardware has, then
 * either allocates a render or depth target, uses a native-layout block as it stands, or converts
 * the pixels and reorders them into tiles. It then flushes the image from the CPU cache and fills
 * in the GX texture object that Set loads. Failures on the way are reported through m_Valid, not
 * by the constructor itself.
 */
#include "engine/render/texturewii.h"

#include <cstring>

#include "engine/render/texturefilter.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"

namespace {
constexpr uint32_t kTextureRecordBytes = 96;

// The tile of a target format: texels across and down, bytes per texel
// (for DXT1: bytes per 4 x 4 block).
struct TileShape {
    uint32_t Width, Height, TexelBytes;
};

// Gives false for a format without a tile shape here, D16 among them, and BuildTileData then
// fails. Tiles come to 32 bytes, except A8R8G8B8 with 4 * 4 * 4 = 64.
bool TileOfFormat(uint32_t format, TileShape& tile) {
    switch (format) {
        case FTexture::FORMAT_R5G6B5:
        case FTexture::FORMAT_A8L8:
        case FTexture::FORMAT_R5G5B5A3:
            tile = {4, 4, 2};
            return true;
        case FTexture::FORMAT_L8:
        case FTexture::FORMAT_A4L4:
            tile = {8, 4, 1};
            return true;
        case FTexture::FORMAT_A8R8G8B8:
            tile = {4, 4, 4};
            return true;
        case FTexture::FORMAT_DXT1:
            tile = {8, 8, 8};
            return true;
        default:
            return false;
    }
}
}  // namespace

uint32_t FTextureWii::GetTargetFormat(uint32_t format) {
    switch (format) {
        case FTexture::FORMAT_A8:
        case FTexture::FORMAT_A1R5G5B5:
        case FTexture::FORMAT_A4R4G4B4:
        case FTexture::FORMAT_R5G5B5A3:
            return FTexture::FORMAT_R5G5B5A3;
        case FTexture::FORMAT_R5G6B5:
        case FTexture::FORMAT_X1R5G5B5:
            return FTexture::FORMAT_R5G6B5;
        case FTexture::FORMAT_DXT1:
        case FTexture::FORMAT_DXT2:
        case FTexture::FORMAT_DXT3:
        case FTexture::FORMAT_DXT4:
        case FTexture::FORMAT_DXT5:
            return FTexture::FORMAT_DXT1;
        case FTexture::FORMAT_D16:
        case FTexture::FORMAT_D24:
        case FTexture::FORMAT_D24S8:
        case FTexture::FORMAT_RESERVED29:
            return FTexture::FORMAT_D16;
        case FTexture::FORMAT_L8:
        case FTexture::FORMAT_A8L8:
        case FTexture::FORMAT_A4L4:
            return format;
        default:
            // Relies on the order of the format enumeration: a format between these two bounds
            // without a case of its own above becomes A8R8G8B8.
            if (format >= FTexture::FORMAT_R8G8B8 && format <= FTexture::FORMAT_A32B32G32R32F) {
                return FTexture::FORMAT_A8R8G8B8;
            }
            return FTexture::FORMAT_UNKNOWN;
    }
}

// Expects a result of GetTargetFormat. R5G6B5 has no case and takes the default, as would
// FORMAT_UNKNOWN, so the constructor rules that one out before calling. D16 and A8L8 share one
// hardware format; m_Depth tells them apart.
GXTexFmt FTextureWii::GetHardwareFormat(uint32_t targetFormat) {
    switch (targetFormat) {
        case FTexture::FORMAT_R5G5B5A3:
            return GX_TF_RGB5A3;
        case FTexture::FORMAT_A8R8G8B8:
            return GX_TF_RGBA8;
        case FTexture::FORMAT_DXT1:
            return GX_TF_CMPR;
        case FTexture::FORMAT_D16:
        case FTexture::FORMAT_A8L8:
            return GX_TF_IA8;
        case FTexture::FORMAT_L8:
            return GX_TF_I8;
        case FTexture::FORMAT_A4L4:
            return GX_TF_IA4;
        default:
            return GX_TF_RGB565;
    }
}

// Reorders a row-by-row image into hardware tiles, in place. The format is the target format, so
// conversion must come first, and the buffer must have room for whole tiles, not just the image's
// own rows. False, with the pixels untouched, when there is no tile shape or no memory.
bool FTextureWii::BuildTileData(uint32_t width, uint32_t height, uint32_t format, uint8_t* pixels) {
    TileShape tile;
    if (!pixels || !TileOfFormat(format, tile)) return false;
    // Rounds up to whole tiles. A 10 x 5 R5G6B5 image takes 3 x 2 tiles of 32 bytes, 192 bytes in
    // all, although its texels fill only 100.
    const uint32_t tilesX = (width + tile.Width - 1) / tile.Width;
    const uint32_t tilesY = (height + tile.Height - 1) / tile.Height;
    const bool dxt = format == FTexture::FORMAT_DXT1;
    // TexelBytes counts a whole block for DXT1, so the general product would be wrong there; a
    // tile is four blocks of 8 bytes.
    const uint32_t tileBytes = dxt ? 32 : tile.Width * tile.Height * tile.TexelBytes;
    const size_t size = size_t(tilesX) * tilesY * tileBytes;
    uint8_t* tiles = static_cast<uint8_t*>(FtMalloc(static_cast<unsigned long>(size), L"", FMEM_HEAP_MEM1, 32));
    if (!tiles) return false;
    // Texels or blocks of an edge tile that lie beyond the image are skipped below and keep this
    // 0.
    memset(tiles, 0, size);
    const size_t pitch = FTexture::StaticGetPitch(format, width);
    uint8_t* out = tiles;
    for (uint32_t ty = 0; ty < tilesY; ty++) {
        for (uint32_t tx = 0; tx < tilesX; tx++, out += tileBytes) {
            if (dxt) {
                // Four 4 x 4 blocks; a block row of the image is one pitch.
                const uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
                for (uint32_t b = 0; b < 4; b++) {
                    // Blocks go left to right, then down: for tx = 1, ty = 0, block b = 3 is image
                    // block (3, 1).
                    uint32_t bx = tx * 2 + (b & 1), by = ty * 2 + (b >> 1);
                    if (bx < blocksX && by < blocksY) memcpy(out + 8 * b, pixels + by * pitch + bx * 8, 8);
                }
                continue;
            }
            for (uint32_t y = 0; y < tile.Height; y++) {
                uint32_t py = ty * tile.Height + y;
                if (py >= height) break;
                for (uint32_t x = 0; x < tile.Width; x++) {
                    uint32_t px = tx * tile.Width + x;
                    if (px >= width) break;
                    const uint8_t* in = pixels + py * pitch + size_t(px) * tile.TexelBytes;
                    uint32_t t = y * tile.Width + x;
                    if (tile.TexelBytes == 4) {
                        // Alpha-red pairs first, then green-blue pairs.
                        out[2 * t] = in[0];
                        out[2 * t + 1] = in[1];
                        out[32 + 2 * t] = in[2];
                        out[32 + 2 * t + 1] = in[3];
                    } else {
                        memcpy(out + t * tile.TexelBytes, in, tile.TexelBytes);
                    }
                }
            }
        }
    }
    memcpy(pixels, tiles, size);
    FtFree(tiles);
    return true;
}

// m_pImage is the image the hardware reads; m_pData is the memory this object owns, and stays null
// when the image is borrowed from the texture. An early return with m_Valid false leaves the
// texture object zeroed, and anything already in m_pData is freed by the destructor.
FTextureWii::FTextureWii(FTexture* texture, FGraphicsDeviceWii* device)
    : FResourceWii(kTextureRecordBytes, device),
      m_Depth(0),
      m_Format(GX_TF_RGB565),
      m_CopyFormat(GX_TF_Z16),
      m_Width(0),
      m_Height(0),
      m_pData(nullptr),
      m_pImage(nullptr),
      m_ImageSize(0),
      m_Valid(true) {
    memset(&m_TexObj, 0, sizeof m_TexObj);
    const uint32_t flags = texture->GetTextureFlags();
    const bool target = (flags & (FTexture::FLAG_RENDERTARGET | FTexture::FLAG_DEPTHTARGET)) != 0;
    const bool native = (flags & FTexture::FLAG_NATIVELAYOUT) != 0;
    const uint32_t targetFormat = GetTargetFormat(texture->GetFormat());
    const uint32_t width = texture->GetWidth(), height = texture->GetHeight();
    // A target needs no pixel data, since its image is allocated here.
    bool empty = texture->GetType() != FTexture::TYPE_2D || targetFormat == FTexture::FORMAT_UNKNOWN || width == 0 ||
                 height == 0 || (!target && !texture->GetPixelData());
    if (!empty) {
        m_Format = GetHardwareFormat(targetFormat);
        if (targetFormat == FTexture::FORMAT_D16) m_Depth = 1;
    }
    // From here a native texture counts only a padded copy, so its size stays 0 when its own block
    // is read directly.
    if (native) m_ByteSize = 0;
    if (!empty && target) {
        m_ImageSize = GXGetTexBufferSize(static_cast<uint16_t>(width), static_cast<uint16_t>(height), m_Format,
                                         GX_FALSE, 1);
        m_pData = static_cast<uint8_t*>(FtMalloc(m_ImageSize, L"", FMEM_HEAP_MEM1, 32));
        if (!m_pData) {
            m_Valid = false;
            return;
        }
        memset(m_pData, 0, m_ImageSize);
        m_pImage = m_pData;
    } else if (!empty) {
        const uint32_t levels = texture->GetMipLevelCount() ? texture->GetMipLevelCount() : 1;
        m_ImageSize = GXGetTexBufferSize(static_cast<uint16_t>(width), static_cast<uint16_t>(height), m_Format,
                                         GX_TRUE, static_cast<uint8_t>(levels));
        // Native pixels are taken as already tiled and are not converted. No copy is made, so the
        // texture's block must outlive this object's use of it.
        if (native && texture->GetBlockSize() >= m_ImageSize) {
            m_pImage = texture->GetPixels(0, 0);
        } else if (native) {
            // The block is shorter than the whole tiles the hardware reads
            // (small levels round up to a tile): read a padded copy instead.
            m_pData = static_cast<uint8_t*>(FtMalloc(m_ImageSize, L"", FMEM_HEAP_DEFAULT, 32));
            if (!m_pData) {
                m_Valid = false;
                return;
            }
            m_ByteSize += m_ImageSize;
            const size_t block = static_cast<size_t>(texture->GetBlockSize());
            // For example, a 2 x 2 R5G6B5 image has 8 bytes of texels but the hardware reads a
            // 32-byte tile; the rest is zeroed.
            memcpy(m_pData, texture->GetPixels(0, 0), block);
            memset(m_pData + block, 0, m_ImageSize - block);
            m_pImage = m_pData;
        } else {
            m_pData = static_cast<uint8_t*>(FtMalloc(m_ImageSize, L"", FMEM_HEAP_DEFAULT, 32));
            if (!m_pData) {
                m_Valid = false;
                return;
            }
            m_ByteSize += m_ImageSize;
            memset(m_pData, 0, m_ImageSize);
            // Pitch 0 means the format's own pitch, which is also what BuildTileData steps by.
            // Both sizes are equal, so the filter has no effect. Only level 0 is converted.
            if (!FTextureFilter::StaticConvert(m_pData, 0, targetFormat, width, height, texture->GetPixels(0, 0), 0,
                                               texture->GetFormat(), width, height,
                                               FTextureFilter::FILTER_TRIANGLE) ||
                !BuildTileData(width, height, targetFormat, m_pData)) {
                m_Valid = false;
                return;
            }
            m_pImage = m_pData;
        }
    }
    // An empty texture still counts as valid: it gets a 0 x 0 object with no image.
    if (empty) {
        m_Format = GX_TF_RGB565;
        m_Depth = 0;
        m_ImageSize = 0;
        GXInitTexObj(&m_TexObj, nullptr, 0, 0, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
        return;
    }
    // The hardware reads main memory, not the CPU cache. For a target this also writes out the
    // zeroes now, so that they cannot land later on top of a rendered image.
    DCFlushRange(m_pImage, m_ImageSize);
    m_Width = width;
    m_Height = height;
    const uint32_t levels = native ? texture->GetMipLevelCount() : 1;
    const bool point = (flags & FTexture::FLAG_POINTFILTER) != 0;
    const uint16_t w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);
    if (target) {
        GXInitTexObj(&m_TexObj, m_pImage, w, h, m_Format, GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXInitTexObjFilter(&m_TexObj, GX_LIN_MIP_LIN, GX_LINEAR);
    } else if (levels > 1) {
        GXInitTexObj(&m_TexObj, m_pImage, w, h, m_Format, GX_REPEAT, GX_REPEAT, GX_FALSE);
        GXInitTexObjFilter(&m_TexObj, GX_LIN_MIP_LIN, GX_LINEAR);
        GXInitTexObjLOD(&m_TexObj, GX_LINEAR, GX_LINEAR, 0.0f, static_cast<float>(levels), 0.0f, GX_FALSE, GX_FALSE,
                        GX_ANISO_1);
    } else {
        GXInitTexObj(&m_TexObj, m_pImage, w, h, m_Format, native ? GX_CLAMP : GX_REPEAT, GX_REPEAT, GX_FALSE);
        // The point filter flag counts only here; targets and textures with several levels are
        // filtered linearly whatever it says.
        if (point) {
            GXInitTexObjFilter(&m_TexObj, GX_NEAR_MIP_NEAR, GX_NEAR);
        } else {
            GXInitTexObjFilter(&m_TexObj, GX_LIN_MIP_LIN, GX_LINEAR);
        }
    }
}

// A borrowed native image is never in m_pData, so it stays with its texture.
FTextureWii::~FTextureWii() { FtFree(m_pData); }

// GX has eight texture maps, so a stage of 8 or more is ignored.
void FTextureWii::Set(uint32_t stage) {
    if (stage < 8) GXLoadTexObj(&m_TexObj, static_cast<GXTexMapID>(GX_TEXMAP0 + stage));
}
