// The engine's pixel container: one image, a mip chain, or the six faces of a
// cube map, in one of 31 pixel formats. The pixels are one block: the faces
// one after the other, each face its levels from level 0 down.
//
// In memory a 16- or 32-bit pixel is a big-endian integer (the console's
// layout) on every host, and a DXT1 block holds big-endian colours and its
// index bytes in row order with the leftmost pixel in the top two bits. In a
// stored texture every pixel is little-endian whatever the archive's byte
// order; FtEndianSwapData turns one form into the other.
//
// Stored form, after the object's own part, each value 32 bits in the
// archive's byte order: flags, type, mip level count, format, width, height;
// then, unless the texture is a render or depth target, the whole block raw.
#pragma once

#include <cstdint>

#include "engine/core/resource.h"

class FArchive;

class FTexture : public FResource {
    FDECLARE_CLASS(FTexture, FResource)

public:
    enum FORMAT : uint32_t {
        FORMAT_UNKNOWN = 0,
        FORMAT_A8 = 1,
        FORMAT_R5G6B5 = 2,
        FORMAT_A1R5G5B5 = 3,
        FORMAT_A4R4G4B4 = 4,
        FORMAT_R8G8B8 = 5,
        FORMAT_A8R8G8B8 = 6,
        FORMAT_X8R8G8B8 = 7,
        FORMAT_A2R10G10B10 = 8,
        FORMAT_A16B16G16R16 = 9,
        FORMAT_R16F = 10,
        FORMAT_G16R16F = 11,
        FORMAT_A16B16G16R16F = 12,
        FORMAT_R32F = 13,
        FORMAT_G32R32F = 14,
        FORMAT_A32B32G32R32F = 15,
        FORMAT_DXT1 = 16,
        FORMAT_DXT2 = 17,
        FORMAT_DXT3 = 18,
        FORMAT_DXT4 = 19,
        FORMAT_DXT5 = 20,
        FORMAT_D16 = 21,
        FORMAT_D24 = 22,
        FORMAT_D24S8 = 23,
        FORMAT_X1R5G5B5 = 24,
        FORMAT_L8 = 25,
        FORMAT_A8L8 = 26,
        FORMAT_R5G5B5A3 = 27,
        FORMAT_A4L4 = 28,
        FORMAT_RESERVED29 = 29,
        FORMAT_RESERVED30 = 30,
        FORMAT_COUNT = 31,
    };

    enum TYPE : uint32_t {
        TYPE_SURFACE = 0,  // one face of one level (depth-stencil surfaces)
        TYPE_2D = 1,       // one face with its mip chain
        TYPE_CUBE = 2,     // six faces (+X, -X, +Y, -Y, +Z, -Z), each with its mip chain
        TYPE_COUNT = 3,
    };

    enum FLAG : uint32_t {
        FLAG_RENDERTARGET = 0x4,          // colour target: no block is allocated, stored or read
        FLAG_DEPTHTARGET = 0x8,           // depth (and stencil) target: no block either
        FLAG_POINTFILTER = 0x10,          // sampled without filtering
        FLAG_NATIVELAYOUT = 0x80000000u,  // the block is in the hardware's own layout and used in place
    };

    enum CHANNEL : uint32_t {
        CHANNEL_RED = 1,  // red, or luminance
        CHANNEL_GREEN = 2,
        CHANNEL_BLUE = 4,
        CHANNEL_ALPHA = 8,
    };

    // One row of the format table: bytes per pixel and the number of levels of
    // the red (or luminance), green, blue and alpha channels (1.0 for floating
    // point channels, 0 for a channel the format lacks).
    struct FormatInfo {
        uint32_t BytesPerPixel;
        float ChannelLevels[4];
    };

    // The largest side and the largest block Init and loading accept.
    static constexpr uint32_t MAX_SIDE = 8192;
    static constexpr uint64_t MAX_BLOCK_BYTES = uint64_t(256) << 20;

    // An empty 2D texture: no sizes, no format, no block.
    FTexture();
    // Frees the block.
    ~FTexture() override;

    // Gives the texture its shape and a fresh block of zeros (none for render
    // and depth targets), and renews the resource identifier. A requested mip
    // level count of 0, or one above the full chain, gives the full chain; a
    // surface has one level. A type or format outside its table, a side above
    // MAX_SIDE, a block above MAX_BLOCK_BYTES or a failed allocation leaves the
    // texture empty, logs an error and returns false.
    bool Init(uint32_t type, uint32_t format, uint32_t width, uint32_t height, uint32_t flags,
              uint32_t mipLevelCount, uint32_t extra);

    // The address of a level of a face inside the block; null without a block
    // or for a face or level the texture does not have.
    uint8_t* GetPixels(uint32_t face, uint32_t level) const;

    // Changes the pixel format. Without a block only the format changes;
    // otherwise every level of every face is converted by the texture filter
    // into a new block. A conversion that fails (a block above
    // MAX_BLOCK_BYTES, a pair of formats the filter cannot convert, memory it
    // cannot have) is logged once and leaves the old block and format. A change renews the resource identifier.
    void SetFormat(uint32_t format);
    // Resamples the base level of every face into each level below it with
    // the texture filter's FILTER; nothing without a block or levels below the
    // base. A failed resampling is logged and leaves the remaining levels.
    void BuildMipLevels(uint32_t filter, uint32_t baseLevel);

    // The stored form above. Loading checks the type, format and sides and that
    // the stream holds the pixel bytes before it allocates; a failure fails the
    // archive with one logged error and leaves the texture empty.
    void Serialize(FArchive& archive) override;

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetFormat() const { return m_Format; }
    uint32_t GetTextureFlags() const { return m_TextureFlags; }
    uint32_t GetType() const { return m_Type; }
    uint32_t GetMipLevelCount() const { return m_MipLevelCount; }
    uint32_t GetExtra() const { return m_Extra; }
    // Bytes of one face's whole mip chain.
    uint32_t GetFaceSize() const { return m_FaceSize; }
    // 6 for a cube map, else 1.
    uint32_t GetFaceCount() const { return m_Type == TYPE_CUBE ? 6u : 1u; }
    // The whole block, or null.
    uint8_t* GetPixelData() const { return m_pPixels; }
    // Bytes of the whole block (0 without one).
    uint64_t GetBlockSize() const { return m_pPixels ? uint64_t(GetFaceCount()) * m_FaceSize : 0; }

    // Bytes of one image of the format; DXT formats count whole 4x4 blocks.
    // The sides are taken as given (callers clamp them to at least 1).
    static uint64_t StaticGetSize(uint32_t format, uint32_t width, uint32_t height);
    // Bytes of one row of pixels, or of one row of 4x4 blocks for DXT formats.
    static uint64_t StaticGetPitch(uint32_t format, uint32_t width);
    // Bytes per pixel from the format table; 0 for a format outside it.
    static uint32_t StaticGetFormatSize(uint32_t format);
    // The channel's number of levels; 0.0 for a value that is not one channel
    // or a format outside the table.
    static float StaticGetChannelMaxValue(uint32_t format, uint32_t channel);
    // The format's name as the "Format" property lists it, or null for 24, 29,
    // 30 and values outside the table.
    static const char* StaticGetFormatName(uint32_t format);
    // The side of level `level` of an image side: halved per level, never below 1.
    static uint32_t StaticGetLevelSide(uint32_t side, uint32_t level);

    // Registers the properties of the category "Texture".
    static void StaticInitClass();

private:
    // The shape Init gives: level count (the request checked) and face size.
    struct Layout {
        uint32_t MipLevelCount;
        uint64_t FaceSize;
        uint64_t BlockSize;  // face count x face size
    };
    // Checks type, format and sides and works out the layout; on failure writes
    // a reason naming the field and returns false.
    static bool StaticComputeLayout(uint32_t type, uint32_t format, uint32_t width, uint32_t height,
                                    uint32_t mipLevelCount, Layout& layout, wchar_t* reason, unsigned long size);
    // Frees the block and returns to the state of a new texture.
    void Empty();
    // Init's work once the layout is known; false only when allocation fails.
    // The new block reads as zeros, unless the caller fills it whole at once
    // (zeroed false: a stream read, which empties the texture when it falls
    // short).
    bool Apply(uint32_t type, uint32_t format, uint32_t width, uint32_t height, uint32_t flags, uint32_t extra,
               const Layout& layout, bool zeroed = true);
    bool IsTarget() const { return (m_TextureFlags & (FLAG_RENDERTARGET | FLAG_DEPTHTARGET)) != 0; }

    uint32_t m_Width;
    uint32_t m_Height;
    uint32_t m_Format;
    uint32_t m_TextureFlags;
    uint32_t m_Type;
    uint32_t m_MipLevelCount;
    uint32_t m_Extra;
    uint32_t m_FaceSize;
    uint8_t* m_pPixels;
};

// The format table, one row per format value 0 to 30.
extern const FTexture::FormatInfo g_rggrFormatInfo[FTexture::FORMAT_COUNT];

// Converts the whole block between the stored order (every pixel
// little-endian) and the order in memory, in place; applying it twice gives
// the block back. DXT1 index bytes keep their order with their four indices
// reversed, or with FLAG_NATIVELAYOUT the index word is reversed instead.
void FtEndianSwapData(FTexture* texture);

// A pixel of 1 to 4 bytes in the in-memory layout (big-endian), as an integer
// and back; the texture filter and the codecs read and write pixels with them.
inline uint32_t FtReadPixel(const uint8_t* pixel, uint32_t bytes) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; i++) value = (value << 8) | pixel[i];
    return value;
}
inline void FtWritePixel(uint8_t* pixel, uint32_t bytes, uint32_t value) {
    for (uint32_t i = bytes; i > 0; i--) {
        pixel[i - 1] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}
