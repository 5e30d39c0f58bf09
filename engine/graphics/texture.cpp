/*
 * Keeps a texture's pixels in one block, with the faces one after another and each face's mip
 * levels from large to small. StaticComputeLayout checks a description and works out its sizes
 * before Init, SetFormat or Serialize commit to it, and Apply installs fields and block together.
 * GetPixels finds a level by adding up the sizes before it, so format, sides, level count and face
 * size must describe the block truly. Serialize uses FtEndianSwapData to turn pixels between
 * memory and stream order, which works both ways because running it twice restores the data.
 */
#include "engine/graphics/texture.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/intproperty.h"
#include "engine/render/texturefilter.h"
#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FTexture, FResource)

const FTexture::FormatInfo g_rggrFormatInfo[FTexture::FORMAT_COUNT] = {
    {0, {0, 0, 0, 0}},                          // Unknown
    {1, {0, 0, 0, 256}},                        // A8
    {2, {32, 64, 32, 0}},                       // R5G6B5
    {2, {32, 32, 32, 2}},                       // A1R5G5B5
    {2, {16, 16, 16, 16}},                      // A4R4G4B4
    {3, {256, 256, 256, 0}},                    // R8G8B8
    {4, {256, 256, 256, 256}},                  // A8R8G8B8
    {4, {256, 256, 256, 0}},                    // X8R8G8B8
    {4, {1024, 1024, 1024, 4}},                 // A2R10G10B10
    {8, {65536, 65536, 65536, 65536}},          // A16B16G16R16
    {2, {1, 0, 0, 0}},                          // R16F
    {4, {1, 1, 0, 0}},                          // G16R16F
    {8, {1, 1, 1, 1}},                          // A16B16G16R16F
    {4, {1, 0, 0, 0}},                          // R32F
    {8, {1, 1, 0, 0}},                          // G32R32F
    {16, {1, 1, 1, 1}},                         // A32B32G32R32F
    {4, {256, 256, 256, 256}},                  // DXT1
    {4, {256, 256, 256, 256}},                  // DXT2
    {4, {256, 256, 256, 256}},                  // DXT3
    {4, {256, 256, 256, 256}},                  // DXT4
    {4, {256, 256, 256, 256}},                  // DXT5
    {2, {0, 0, 0, 0}},                          // D16
    {3, {0, 0, 0, 0}},                          // D24
    {4, {0, 0, 0, 0}},                          // D24S8
    {2, {32, 32, 32, 2}},                       // X1R5G5B5
    {1, {256, 0, 0, 0}},                        // L8
    {2, {256, 0, 0, 256}},                      // A8L8
    {2, {16, 16, 16, 8}},                       // R5G5B5A3
    {1, {16, 0, 0, 16}},                        // A4L4
    {4, {0, 0, 0, 0}},                          // reserved 29
    {4, {0, 0, 0, 0}},                          // reserved 30
};

namespace {
// The names of the "Format" property, by value; 24, 29 and 30 have none.
const char* const kFormatNames[FTexture::FORMAT_COUNT] = {
    "Unknown", "A8",    "R5G6B5", "A1R5G5B5", "A4R4G4B4",      "R8G8B8", "A8R8G8B8", "X8R8G8B8",
    "A2R10G10B10", "A16B16G16R16", "R16F", "G16R16F", "A16B16G16R16F", "R32F", "G32R32F", "A32B32G32R32F",
    "DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "D16", "D24", "D24S8",
    nullptr, "L8", "A8L8", "R5G5B5A3", "A4L4", nullptr, nullptr,
};

// The order in which the property lists its names.
const uint32_t kFormatPropertyOrder[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                         14, 15, 16, 17, 18, 19, 20, 25, 26, 27, 28, 21, 22, 23};

// Relies on the DXT formats having consecutive values, so no other format may be placed between
// DXT1 and DXT5.
bool IsDxt(uint32_t format) { return format >= FTexture::FORMAT_DXT1 && format <= FTexture::FORMAT_DXT5; }

// The block's byte count goes through the swaps in whole units of these sizes.
void Swap16(uint8_t* data, uint64_t count) {
    // The count is in 16-bit units, not bytes, and bytes beyond the last whole unit stay
    // untouched. Copying through memcpy avoids any demand on the alignment of data.
    for (uint64_t i = 0; i < count; i++) {
        uint16_t v;
        memcpy(&v, data + 2 * i, 2);
        v = __builtin_bswap16(v);
        memcpy(data + 2 * i, &v, 2);
    }
}

void Swap32(uint8_t* data, uint64_t count) {
    for (uint64_t i = 0; i < count; i++) {
        uint32_t v;
        memcpy(&v, data + 4 * i, 4);
        // Turns the whole unit around: 0x11223344 becomes 0x44332211. Two 16-bit values inside one
        // unit therefore also change places.
        v = __builtin_bswap32(v);
        memcpy(data + 4 * i, &v, 4);
    }
}

// Reverses the order of the four 2-bit fields of a byte.
constexpr uint8_t ReverseIndices(uint8_t b) {
    // The byte 0x1B holds the fields 0, 1, 2, 3 from the top and becomes 0xE4, which holds 3, 2,
    // 1, 0. Applying it again gives 0x1B back.
    return static_cast<uint8_t>(((b & 0x03) << 6) | ((b & 0x0C) << 2) | ((b & 0x30) >> 2) | ((b & 0xC0) >> 6));
}

// Zero bytes that stand in for pixels a texture no longer holds.
const uint8_t kZeros[4096] = {};
}  // namespace

// Starts in the same state that Empty leaves behind: no pixels, no levels and an unknown format.
FTexture::FTexture()
    : m_Width(0),
      m_Height(0),
      m_Format(FORMAT_UNKNOWN),
      m_TextureFlags(0),
      m_Type(TYPE_2D),
      m_MipLevelCount(0),
      m_Extra(0),
      m_FaceSize(0),
      m_pPixels(nullptr) {}

FTexture::~FTexture() {
    FtFree(m_pPixels);
    m_pPixels = nullptr;
    m_MipLevelCount = 0;
    m_Width = 0;
    m_Height = 0;
    m_Format = FORMAT_UNKNOWN;
}

void FTexture::StaticInitClass() {
    FName category("Texture");
    FTArray<FEnumProperty::Enumerator> enumerators(FMEM_HEAP_DEFAULT);
    enumerators.SetGrow(8);
    // Goes through the order list and not through all format values, because the list leaves out
    // the three values whose name is null.
    for (uint32_t value : kFormatPropertyOrder) {
        FEnumProperty::Enumerator enumerator;
        enumerator.Name = FName(kFormatNames[value]);
        enumerator.Value = static_cast<int32_t>(value);
        enumerators.PushBack(enumerator);
    }
    // These properties refer straight to the fields, so a change made through them does not lay
    // out the pixel block anew. Serialize compares the sizes for this reason before it stores
    // pixels.
    new (ms_pClass, FName("Format"), FName::NONE, 0)
        FEnumProperty(FPROPERTY_OFFSET(FTexture, m_Format), category, enumerators, 2);
    new (ms_pClass, FName("Width"), FName::NONE, 0) FIntProperty(FPROPERTY_OFFSET(FTexture, m_Width), category, 2u);
    new (ms_pClass, FName("Height"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FTexture, m_Height), category, 2u);
    new (ms_pClass, FName("MipLevelCount"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FTexture, m_MipLevelCount), category, 2u);
    // This property covers the single FLAG_POINTFILTER bit of the flags word, not the whole word.
    new (ms_pClass, FName("Point Filter"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FTexture, m_TextureFlags), category, 0, FLAG_POINTFILTER);
}

// Gives the bytes of one level of one face. An unknown format value yields 0, and the arithmetic
// is in 64 bits so that large sides do not wrap.
uint64_t FTexture::StaticGetSize(uint32_t format, uint32_t width, uint32_t height) {
    if (format >= FORMAT_COUNT) return 0;
    if (IsDxt(format)) {
        // DXT stores blocks of 4 x 4 pixels, and a partly covered block takes its full space. A 5
        // x 5 image needs 2 x 2 blocks, which is 32 bytes in DXT1 and 64 in the other DXT formats.
        uint64_t blocks = ((uint64_t(width) + 3) / 4) * ((uint64_t(height) + 3) / 4);
        return blocks * (format == FORMAT_DXT1 ? 8 : 16);
    }
    return uint64_t(g_rggrFormatInfo[format].BytesPerPixel) * width * height;
}

uint64_t FTexture::StaticGetPitch(uint32_t format, uint32_t width) {
    if (format >= FORMAT_COUNT) return 0;
    // For DXT this is one row of blocks, which covers four pixel rows. A DXT5 width of 10 needs 3
    // blocks, so the pitch is 48 bytes.
    if (IsDxt(format)) return ((uint64_t(width) + 3) / 4) * (format == FORMAT_DXT1 ? 8 : 16);
    return uint64_t(g_rggrFormatInfo[format].BytesPerPixel) * width;
}

// The DXT formats report 4 here, which is not their stored size. StaticGetSize and StaticGetPitch
// are the ones to use for memory.
uint32_t FTexture::StaticGetFormatSize(uint32_t format) {
    return format < FORMAT_COUNT ? g_rggrFormatInfo[format].BytesPerPixel : 0;
}

// The result is the number of levels, not the highest value: an 8-bit channel gives 256 and the
// green of R5G6B5 gives 64. The floating-point formats give 1 for the channels they have, and an
// absent channel gives 0.
float FTexture::StaticGetChannelMaxValue(uint32_t format, uint32_t channel) {
    if (format >= FORMAT_COUNT) return 0.0f;
    switch (channel) {
        case CHANNEL_RED: return g_rggrFormatInfo[format].ChannelLevels[0];
        case CHANNEL_GREEN: return g_rggrFormatInfo[format].ChannelLevels[1];
        case CHANNEL_BLUE: return g_rggrFormatInfo[format].ChannelLevels[2];
        case CHANNEL_ALPHA: return g_rggrFormatInfo[format].ChannelLevels[3];
        default: return 0.0f;
    }
}

// Null has two causes: a value out of range, or one of the format values that have no name.
const char* FTexture::StaticGetFormatName(uint32_t format) {
    return format < FORMAT_COUNT ? kFormatNames[format] : nullptr;
}

uint32_t FTexture::StaticGetLevelSide(uint32_t side, uint32_t level) {
    // A zero side counts as 1, so even a texture with no width or height has a level of one pixel
    // in the size calculations.
    if (side == 0) side = 1;
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels are answered
    // before the shift. For a side of 20, level 3 gives 2, and level 5 shifts down to 0 and is
    // raised to 1.
    if (level >= 32) return 1;
    side >>= level;
    return side ? side : 1;
}

// Changes nothing in a texture, so callers can test a description first and keep or drop what they
// hold. On failure it writes the reason, and layout must not be relied on.
bool FTexture::StaticComputeLayout(uint32_t type, uint32_t format, uint32_t width, uint32_t height,
                                   uint32_t mipLevelCount, Layout& layout, wchar_t* reason, unsigned long size) {
    if (type >= TYPE_COUNT) {
        FtStrPrintFW(reason, size, L"FTexture: type %u is not a texture type", type);
        return false;
    }
    if (format >= FORMAT_COUNT) {
        FtStrPrintFW(reason, size, L"FTexture: format %u is not a pixel format", format);
        return false;
    }
    // The sides are limited before any size is computed, which keeps the sums below bounded.
    if (width > MAX_SIDE || height > MAX_SIDE) {
        FtStrPrintFW(reason, size, L"FTexture: size %u x %u is above %u", width, height, MAX_SIDE);
        return false;
    }
    uint32_t chain = 1;
    // Counts levels until both sides reach 1, with the shorter side waiting at 1. An 8 x 2 texture
    // goes 8 x 2, 4 x 1, 2 x 1, 1 x 1 and has a chain of 4.
    for (uint32_t w = width, h = height; w > 1 || h > 1; chain++) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // A request for 0 levels, or for more than the sides allow, gets the full chain and is not an
    // error.
    layout.MipLevelCount = (mipLevelCount != 0 && mipLevelCount <= chain) ? mipLevelCount : chain;
    if (type == TYPE_SURFACE) layout.MipLevelCount = 1;
    layout.FaceSize = 0;
    for (uint32_t level = 0; level < layout.MipLevelCount; level++) {
        // A 4 x 4 texture in A8R8G8B8 with its full chain takes 64 + 16 + 4 = 84 bytes per face,
        // and a cube of it takes 504.
        layout.FaceSize +=
            StaticGetSize(format, StaticGetLevelSide(width, level), StaticGetLevelSide(height, level));
    }
    layout.BlockSize = layout.FaceSize * (type == TYPE_CUBE ? 6 : 1);
    if (layout.BlockSize > MAX_BLOCK_BYTES) {
        FtStrPrintFW(reason, size, L"FTexture: a block of %llu bytes is above %llu",
                     static_cast<unsigned long long>(layout.BlockSize),
                     static_cast<unsigned long long>(MAX_BLOCK_BYTES));
        return false;
    }
    return true;
}

void FTexture::Empty() {
    FtFree(m_pPixels);
    m_pPixels = nullptr;
    m_Width = 0;
    m_Height = 0;
    m_Format = FORMAT_UNKNOWN;
    m_TextureFlags = 0;
    m_Type = TYPE_2D;
    m_MipLevelCount = 0;
    m_Extra = 0;
    m_FaceSize = 0;
}

// Takes a layout that StaticComputeLayout has accepted and does not check it again. On failure the
// texture ends up empty, not in its former state.
bool FTexture::Apply(uint32_t type, uint32_t format, uint32_t width, uint32_t height, uint32_t flags,
                     uint32_t extra, const Layout& layout, bool zeroed) {
    // The old block goes before the new one is requested, so both never have to fit in memory
    // together. The price is that the old pixels are lost even if the allocation fails.
    FtFree(m_pPixels);
    m_pPixels = nullptr;
    m_TextureFlags = flags;
    m_Type = type;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_Extra = extra;
    m_MipLevelCount = layout.MipLevelCount;
    // The cast keeps the value only while MAX_BLOCK_BYTES fits in 32 bits. The byte counts that
    // Serialize gives to the archive depend on the same limit.
    m_FaceSize = static_cast<uint32_t>(layout.FaceSize);
    // IsTarget is asked after the new flags are stored, so it judges the new texture. Targets and
    // zero-byte layouts succeed without a pixel block.
    if (!IsTarget() && layout.BlockSize > 0) {
        m_pPixels = static_cast<uint8_t*>(FtMalloc(static_cast<unsigned long>(layout.BlockSize), nullptr,
                                                   FMEM_HEAP_DEFAULT, 32));
        if (!m_pPixels) {
            Empty();
            return false;
        }
        // A new block reads as zeros until it is filled, never as old heap bytes.
        if (zeroed) FtMemZero(m_pPixels, static_cast<unsigned long>(layout.BlockSize));
    }
    // The identifier changes with the contents, so that a device does not go on using a copy made
    // from the old ones.
    RenewResID();
    return true;
}

bool FTexture::Init(uint32_t type, uint32_t format, uint32_t width, uint32_t height, uint32_t flags,
                    uint32_t mipLevelCount, uint32_t extra) {
    Layout layout;
    wchar_t reason[128];
    if (!StaticComputeLayout(type, format, width, height, mipLevelCount, layout, reason, 128)) {
        // A refused description empties the texture too, so after any failed Init there are no old
        // pixels left to mistake for the new ones.
        Empty();
        FtLogf(FTextDevice::FORMAT_ERROR, L"%s\n", reason);
        return false;
    }
    if (!Apply(type, format, width, height, flags, extra, layout)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FTexture: no memory for a block of %llu bytes\n",
               static_cast<unsigned long long>(layout.BlockSize));
        return false;
    }
    return true;
}

// Returns null for a texture without pixels and for a face or level out of range, so callers can
// probe without checking first.
uint8_t* FTexture::GetPixels(uint32_t face, uint32_t level) const {
    if (!m_pPixels || face >= GetFaceCount() || level >= m_MipLevelCount) return nullptr;
    uint64_t offset = uint64_t(face) * m_FaceSize;
    for (uint32_t i = 0; i < level; i++) {
        // Adds the levels that lie before the wanted one. With 84-byte faces of 4 x 4 A8R8G8B8,
        // face 1 at level 2 starts at 84 + 64 + 16 = 164.
        offset += StaticGetSize(m_Format, StaticGetLevelSide(m_Width, i), StaticGetLevelSide(m_Height, i));
    }
    return m_pPixels + offset;
}

// Converts the pixels into a second block and swaps it in at the end, so each failure on the way
// leaves the texture unchanged. A texture without pixels just takes the new format value.
void FTexture::SetFormat(uint32_t format) {
    if (format == m_Format) return;
    if (format >= FORMAT_COUNT) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FTexture: format %u is not a pixel format\n", format);
        return;
    }
    if (m_pPixels) {
        Layout layout;
        wchar_t reason[128];
        // The same sides can be too large in a wider format, so the block limit is tested again
        // for the new one.
        if (!StaticComputeLayout(m_Type, format, m_Width, m_Height, m_MipLevelCount, layout, reason, 128)) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"%s\n", reason);
            return;
        }
        uint8_t* pixels = nullptr;
        // A format of zero bytes per pixel, such as FORMAT_UNKNOWN, needs no block. The conversion
        // loop is then skipped and the old pixels are dropped.
        if (layout.BlockSize > 0) {
            // The old block stays until the new one is filled: both must fit.
            if (FtMemCanAllocate(layout.BlockSize, FMEM_HEAP_DEFAULT)) {
                pixels = static_cast<uint8_t*>(
                    FtMalloc(static_cast<unsigned long>(layout.BlockSize), nullptr, FMEM_HEAP_DEFAULT, 32));
            }
            if (!pixels) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"FTexture: no memory for a block of %llu bytes\n",
                       static_cast<unsigned long long>(layout.BlockSize));
                return;
            }
            // Whatever a conversion leaves unwritten reads as zeros.
            FtMemZero(pixels, static_cast<unsigned long>(layout.BlockSize));
        }
        // Every level of every face, converted at its own size; the old block
        // and format stay until all of them are done.
        for (uint32_t face = 0; pixels && face < GetFaceCount(); face++) {
            // The target address is tracked by hand, because GetPixels works with the old format
            // and face size until the end. It can therefore supply the source alone.
            uint64_t offset = face * layout.FaceSize;
            for (uint32_t level = 0; level < m_MipLevelCount; level++) {
                uint32_t width = StaticGetLevelSide(m_Width, level), height = StaticGetLevelSide(m_Height, level);
                if (!FTextureFilter::StaticConvert(pixels + offset, 0, format, width, height, GetPixels(face, level), 0,
                                                   m_Format, width, height, FTextureFilter::FILTER_TRIANGLE)) {
                    // The filter has said why; the texture stays as it was.
                    FtFree(pixels);
                    return;
                }
                offset += StaticGetSize(format, width, height);
            }
        }
        // From here on nothing can fail. The block, the face size and the format must change
        // together, or GetPixels would compute offsets for the wrong layout.
        FtFree(m_pPixels);
        m_pPixels = pixels;
        m_FaceSize = static_cast<uint32_t>(layout.FaceSize);
    }
    m_Format = format;
    // A device keeps its copy by the identifier; a new format needs a new copy.
    RenewResID();
}

void FTexture::BuildMipLevels(uint32_t filter, uint32_t baseLevel) {
    // The test for 0 levels has to come before the subtraction, which would wrap to a huge
    // unsigned number. When baseLevel is the last level there is nothing below it to build.
    if (!m_pPixels || m_MipLevelCount == 0 || baseLevel >= m_MipLevelCount - 1) return;
    uint32_t baseWidth = StaticGetLevelSide(m_Width, baseLevel), baseHeight = StaticGetLevelSide(m_Height, baseLevel);
    for (uint32_t face = 0; face < GetFaceCount(); face++) {
        // Every smaller level is filtered from the base level and not from the one just above it,
        // so rounding losses do not pile up along the chain.
        const uint8_t* base = GetPixels(face, baseLevel);
        for (uint32_t level = baseLevel + 1; level < m_MipLevelCount; level++) {
            if (!FTextureFilter::StaticConvert(GetPixels(face, level), 0, m_Format, StaticGetLevelSide(m_Width, level),
                                               StaticGetLevelSide(m_Height, level), base, 0, m_Format, baseWidth,
                                               baseHeight, filter)) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"FTexture: level %u of face %u is not built\n", level, face);
                // Levels built before the failure keep their new contents, while the rest keep
                // what they held.
                return;
            }
        }
    }
}

void FTexture::Serialize(FArchive& archive) {
    FResource::Serialize(archive);
    if (archive.IsLoading()) {
        uint32_t flags = 0, type = 0, mipLevelCount = 0, format = 0, width = 0, height = 0;
        // The header goes into locals first, because none of it may reach the fields before it has
        // been checked.
        archive >> flags >> type >> mipLevelCount >> format >> width >> height;
        if (archive.IsFailed()) {
            Empty();
            return;
        }
        Layout layout;
        wchar_t reason[160];
        // The level count from the stream is normalised here like any other, so a stored 0 means
        // the full chain and the pixel block must have that size.
        if (!StaticComputeLayout(type, format, width, height, mipLevelCount, layout, reason, 160)) {
            Empty();
            archive.Fail(reason);
            return;
        }
        // Tested on the flags just read, since the texture's own flags still describe its previous
        // contents. A target has no pixels in the stream, so the length test does not apply to it.
        bool target = (flags & (FLAG_RENDERTARGET | FLAG_DEPTHTARGET)) != 0;
        if (!target) {
            int64_t remaining = archive.GetRemaining();
            // Comparing before allocating keeps a short stream with a large header from claiming
            // memory for nothing. A negative remainder skips the test, and the read below then
            // finds out whether the data suffices.
            if (remaining >= 0 && static_cast<uint64_t>(remaining) < layout.BlockSize) {
                Empty();
                FtStrPrintFW(reason, 160, L"FTexture: pixel block of %llu bytes, the stream holds %lld",
                             static_cast<unsigned long long>(layout.BlockSize), static_cast<long long>(remaining));
                archive.Fail(reason);
                return;
            }
        }
        // The stream fills the whole block below, or the texture is emptied.
        if (!Apply(type, format, width, height, flags, 0, layout, false)) {
            archive.Fail(L"FTexture: no memory for the pixel block");
            return;
        }
        if (m_pPixels) {
            unsigned int bytes = static_cast<unsigned int>(layout.BlockSize);
            // A partial read empties the texture, because the block was not zeroed and its tail
            // would hold leftover heap bytes.
            if (archive.Read(m_pPixels, bytes) != bytes) {
                Empty();
                archive.Fail(L"FTexture: the stream ends inside the pixel block");
                return;
            }
            // Needs the format and flags that Apply has set, as they decide how the bytes are
            // turned.
            FtEndianSwapData(this);
        }
    } else if (archive.IsStoring()) {
        // The order must match the reads above. The extra value is not part of the stream, and
        // loading sets it to 0.
        archive << m_TextureFlags << m_Type << m_MipLevelCount << m_Format << m_Width << m_Height;
        if (IsTarget()) return;
        // The reader expects the block its header describes.
        Layout layout;
        wchar_t reason[160];
        if (!StaticComputeLayout(m_Type, m_Format, m_Width, m_Height, m_MipLevelCount, layout, reason, 160)) {
            archive.Fail(reason);
            return;
        }
        // The pixels are written just when the block has the size that a reader will work out from
        // the header.
        if (m_pPixels && GetBlockSize() == layout.BlockSize) {
            // The block is turned in place, written and turned back, which avoids a copy. During
            // the write the pixels are in stream order, so nothing else may read them then.
            FtEndianSwapData(this);
            archive.Write(m_pPixels, static_cast<unsigned int>(layout.BlockSize));
            FtEndianSwapData(this);
            return;
        }
        // A format set without pixels (or sizes changed through the properties)
        // describes a block the texture does not hold: zeros keep the stored
        // texture readable.
        for (uint64_t left = layout.BlockSize; left > 0;) {
            // A block of 10000 bytes goes out as 4096, 4096 and 1808 zeros.
            unsigned int chunk = left < sizeof kZeros ? static_cast<unsigned int>(left) : sizeof kZeros;
            archive.Write(kZeros, chunk);
            left -= chunk;
        }
    }
}

// Works on the whole block at once, all faces and levels together, and picks the unit size by
// format. It does not look at the byte order of the machine, so callers decide when a swap is due.
void FtEndianSwapData(FTexture* texture) {
    if (!texture || !texture->GetPixelData()) return;
    uint8_t* data = texture->GetPixelData();
    uint64_t bytes = texture->GetBlockSize();
    switch (texture->GetFormat()) {
        case FTexture::FORMAT_R5G6B5:
        case FTexture::FORMAT_A1R5G5B5:
        case FTexture::FORMAT_A4R4G4B4:
        case FTexture::FORMAT_R16F:
        case FTexture::FORMAT_X1R5G5B5:
        case FTexture::FORMAT_A8L8:
        case FTexture::FORMAT_R5G5B5A3: Swap16(data, bytes / 2); break;
        case FTexture::FORMAT_R8G8B8:
            // Three bytes form no machine word, so the outer two change places and the middle one
            // stays. The bytes 1, 2, 3 become 3, 2, 1.
            for (uint64_t i = 0, n = bytes / 3; i < n; i++) {
                uint8_t first = data[3 * i];
                data[3 * i] = data[3 * i + 2];
                data[3 * i + 2] = first;
            }
            break;
        case FTexture::FORMAT_A8R8G8B8:
        case FTexture::FORMAT_X8R8G8B8:
        case FTexture::FORMAT_A2R10G10B10:
        case FTexture::FORMAT_R32F:
        // G16R16F is turned as one 32-bit unit, so its two halves also trade places, unlike the
        // four-channel 16-bit formats below.
        case FTexture::FORMAT_G16R16F: Swap32(data, bytes / 4); break;
        // Four 16-bit values per pixel, each turned around, their order kept.
        case FTexture::FORMAT_A16B16G16R16:
        case FTexture::FORMAT_A16B16G16R16F: Swap16(data, bytes / 8 * 4); break;
        // Floats, each turned around, their order kept.
        case FTexture::FORMAT_G32R32F: Swap32(data, bytes / 8 * 2); break;
        // Dividing by the pixel size first leaves out an incomplete pixel at the end. A block of
        // 32 bytes holds 2 pixels, hence 8 floats to turn.
        case FTexture::FORMAT_A32B32G32R32F: Swap32(data, bytes / 16 * 4); break;
        case FTexture::FORMAT_DXT1: {
            bool native = (texture->GetTextureFlags() & FTexture::FLAG_NATIVELAYOUT) != 0;
            for (uint64_t i = 0, n = bytes / 8; i < n; i++) {
                uint8_t* block = data + 8 * i;
                // A DXT1 block starts with two 16-bit colours, followed by four bytes of 2-bit
                // pixel indices, one byte per row. The colours are swapped in both layouts, and
                // the flag decides just about the indices.
                Swap16(block, 2);
                if (native) {
                    // Turning the index bytes as one 32-bit word reverses the order of the four
                    // rows and keeps the pixels within each row.
                    Swap32(block + 4, 1);
                } else {
                    // Here the rows stay in place and the four pixels inside each row are
                    // reversed.
                    for (int k = 4; k < 8; k++) block[k] = ReverseIndices(block[k]);
                }
            }
            break;
        }
        case FTexture::FORMAT_DXT2:
        case FTexture::FORMAT_DXT3:
        case FTexture::FORMAT_DXT4:
        // The whole 16-byte block, alpha part, colours and indices alike, is turned as eight
        // 16-bit units, and the layout flag plays no part.
        case FTexture::FORMAT_DXT5: Swap16(data, bytes / 16 * 8); break;
        // Formats not listed keep their bytes as they are. Among them are the one-byte formats,
        // which have no byte order, and the depth formats.
        default: break;
    }
}
