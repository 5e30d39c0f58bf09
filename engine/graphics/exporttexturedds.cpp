/*
 * Describes a texture with a DDS header and writes the two out as one file. ExportObject vets the
 * object, lets BuildHeaderFromImage fill the header, turns that into bytes with ToBytes and then
 * writes the pixel block in a single call. The texture's own pixels are swapped to the file's byte
 * order for that write and swapped back afterwards, so both swaps have to run as a pair. FromBytes
 * is the reverse of ToBytes and serves the DDS importer.
 */
#include "engine/graphics/exporttexturedds.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/texture.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FExportTextureDDS, FExport)

namespace {
typedef FExportTextureDDS::DDSFILEHEADER DdsHeader;

// The header's numbers after the magic, in file order.
template <typename HEADER, typename VISIT>
void ForEachHeaderWord(HEADER& h, VISIT visit) {
    // ToBytes and FromBytes both walk this list, so its order is the file layout. It visits 7
    // words, 11 reserved ones, 8 of the pixel format and 5 at the end: 31 words or 124 bytes,
    // which with the 4 magic bytes make DDSFILEHEADER::SIZE.
    visit(h.Size);
    visit(h.Flags);
    visit(h.Height);
    visit(h.Width);
    visit(h.PitchOrLinearSize);
    visit(h.Depth);
    visit(h.MipMapCount);
    for (auto& word : h.Reserved1) visit(word);
    visit(h.PixelFormat.Size);
    visit(h.PixelFormat.Flags);
    visit(h.PixelFormat.FourCC);
    visit(h.PixelFormat.RGBBitCount);
    visit(h.PixelFormat.RBitMask);
    visit(h.PixelFormat.GBitMask);
    visit(h.PixelFormat.BBitMask);
    visit(h.PixelFormat.ABitMask);
    visit(h.Caps);
    visit(h.Caps2);
    visit(h.Caps3);
    visit(h.Caps4);
    visit(h.Reserved2);
}

// A power of two has a single bit set, which subtracting 1 clears: 8 & 7 is 0, but 12 & 11 is 8.
// Zero would pass that test as well, so it is excluded first.
bool IsPowerOfTwoSide(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// The range test relies on DXT1 to DXT5 being numbered in one run with no other format between
// them.
bool IsDdsBlockFormat(uint32_t format) { return format >= FTexture::FORMAT_DXT1 && format <= FTexture::FORMAT_DXT5; }

// The pixel-format block of the formats DDS describes by bit masks.
struct MaskedFormat {
    uint32_t Format;
    uint32_t Flags;
    uint32_t Bits;
    uint32_t R, G, B, A;
};
// Flags 0x40 is PF_RGB and 0x41 adds PF_ALPHAPIXELS, so a row has 0x41 exactly when its last mask
// is not 0. A format missing from this table is described by its code instead.
const MaskedFormat kMaskedFormats[] = {
    {FTexture::FORMAT_R5G6B5, 0x40, 16, 0xF800, 0x7E0, 0x1F, 0},
    {FTexture::FORMAT_A1R5G5B5, 0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {FTexture::FORMAT_A4R4G4B4, 0x41, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {FTexture::FORMAT_R8G8B8, 0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {FTexture::FORMAT_A8R8G8B8, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {FTexture::FORMAT_X8R8G8B8, 0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {FTexture::FORMAT_A2R10G10B10, 0x41, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {FTexture::FORMAT_X1R5G5B5, 0x40, 16, 0x7C00, 0x3E0, 0x1F, 0},
};
}  // namespace

// The caller provides room for SIZE bytes. Each word is shifted out lowest byte first, which gives
// the same file on a host of either byte order: a Size of 124 becomes 7C 00 00 00.
void FExportTextureDDS::DDSFILEHEADER::ToBytes(uint8_t* bytes) const {
    memcpy(bytes, Magic, 4);
    uint8_t* p = bytes + 4;
    ForEachHeaderWord(*this, [&p](const uint32_t& word) {
        for (int i = 0; i < 4; i++) *p++ = static_cast<uint8_t>(word >> (8 * i));
    });
}

// Nothing is validated here, not even the magic; that is left to the caller. The bytes are widened
// to 32 bits before the shift, because a high byte moved up by 24 would not fit a signed int.
void FExportTextureDDS::DDSFILEHEADER::FromBytes(const uint8_t* bytes) {
    memcpy(Magic, bytes, 4);
    const uint8_t* p = bytes + 4;
    ForEachHeaderWord(*this, [&p](uint32_t& word) {
        word = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        p += 4;
    });
}

FClass* FExportTextureDDS::GetExportClass() { return FTexture::StaticGetClass(); }

// BuildHeaderFromImage stores this result first and clears it again for a format in
// kMaskedFormats, so the 21 given for A8R8G8B8 does not end up in its header. The importer's code
// table has to agree with the codes that do.
uint32_t FExportTextureDDS::GetDDSFormatFromImage(uint32_t format) {
    switch (format) {
        case FTexture::FORMAT_A8: return 28;
        case FTexture::FORMAT_R5G6B5: return 23;
        case FTexture::FORMAT_A1R5G5B5: return 25;
        case FTexture::FORMAT_A4R4G4B4: return 26;
        case FTexture::FORMAT_R8G8B8: return 20;
        case FTexture::FORMAT_A8R8G8B8: return 21;
        case FTexture::FORMAT_X8R8G8B8: return 22;
        case FTexture::FORMAT_A2R10G10B10: return 35;
        case FTexture::FORMAT_A16B16G16R16: return 36;
        case FTexture::FORMAT_R16F: return 111;
        case FTexture::FORMAT_G16R16F: return 112;
        case FTexture::FORMAT_A16B16G16R16F: return 113;
        case FTexture::FORMAT_R32F: return 114;
        case FTexture::FORMAT_G32R32F: return 115;
        case FTexture::FORMAT_A32B32G32R32F: return 116;
        // MakeFourCC gives 0x31545844 here, which ToBytes writes lowest byte first, so the file
        // shows the letters D, X, T, 1 in reading order.
        case FTexture::FORMAT_DXT1: return MakeFourCC('D', 'X', 'T', '1');
        case FTexture::FORMAT_DXT2: return MakeFourCC('D', 'X', 'T', '2');
        case FTexture::FORMAT_DXT3: return MakeFourCC('D', 'X', 'T', '3');
        case FTexture::FORMAT_DXT4: return MakeFourCC('D', 'X', 'T', '4');
        case FTexture::FORMAT_DXT5: return MakeFourCC('D', 'X', 'T', '5');
        case FTexture::FORMAT_D16: return 80;
        case FTexture::FORMAT_D24: return 77;
        case FTexture::FORMAT_D24S8: return 75;
        case FTexture::FORMAT_X1R5G5B5: return 24;
        default: return 0;
    }
}

bool FExportTextureDDS::BuildHeaderFromImage(const FTexture* texture, DDSFILEHEADER& header) {
    // Clearing the whole header covers the fields that are not set below, such as Depth and the
    // reserved words. The caller's header is overwritten even when the function then returns
    // false.
    memset(&header, 0, sizeof header);
    memcpy(header.Magic, "DDS ", 4);
    header.Size = 124;
    header.Flags = DDSFILEHEADER::FLAG_HEIGHT | DDSFILEHEADER::FLAG_WIDTH;
    header.PixelFormat.Size = 32;
    uint32_t format = texture->GetFormat();
    // The format code is the default description; a matching row in the table below replaces it
    // with bit masks and sets FourCC back to 0, since the importer looks at the masks only when
    // FourCC is 0.
    header.PixelFormat.Flags = DDSFILEHEADER::PF_FOURCC;
    header.PixelFormat.FourCC = GetDDSFormatFromImage(format);
    for (const MaskedFormat& masked : kMaskedFormats) {
        if (masked.Format != format) continue;
        header.PixelFormat.Flags = masked.Flags;
        header.PixelFormat.FourCC = 0;
        header.PixelFormat.RGBBitCount = masked.Bits;
        header.PixelFormat.RBitMask = masked.R;
        header.PixelFormat.GBitMask = masked.G;
        header.PixelFormat.BBitMask = masked.B;
        header.PixelFormat.ABitMask = masked.A;
    }

    uint32_t width = texture->GetWidth(), height = texture->GetHeight();
    uint32_t levels = texture->GetMipLevelCount();
    switch (texture->GetType()) {
        case FTexture::TYPE_2D:
        case FTexture::TYPE_SURFACE:
            if (width == 0 || height == 0) return false;
            // A level count of 0 would pass unchecked, but ExportObject has already turned such a
            // texture away.
            for (uint32_t level = 0; level < levels; level++) {
                if (!IsPowerOfTwoSide(FTexture::StaticGetLevelSide(width, level)) ||
                    !IsPowerOfTwoSide(FTexture::StaticGetLevelSide(height, level))) {
                    return false;
                }
            }
            break;
        case FTexture::TYPE_CUBE:
            // The six faces share one size and one chain.
            if (width != height || !IsPowerOfTwoSide(width)) return false;
            // The value 0xFE00 contains the CAPS2_CUBEMAP bit 0x200, which is the one the importer
            // tests to recognise a cube map.
            header.Caps2 = DDSFILEHEADER::CAPS2_CUBEMAP_ALLFACES;
            break;
        default: return false;
    }
    header.Width = width;
    header.Height = height;
    header.Caps = DDSFILEHEADER::CAPS_TEXTURE;
    // The same field has two meanings, told apart by the flag set with it: the byte size of the
    // whole top level for block formats, the bytes of one row for the others.
    if (IsDdsBlockFormat(format)) {
        header.Flags |= DDSFILEHEADER::FLAG_LINEARSIZE;
        header.PitchOrLinearSize = static_cast<uint32_t>(FTexture::StaticGetSize(format, width, height));
    } else {
        header.Flags |= DDSFILEHEADER::FLAG_PITCH;
        header.PitchOrLinearSize = static_cast<uint32_t>(FTexture::StaticGetPitch(format, width));
    }
    // A single level leaves MipMapCount at 0, which the importer reads back as one level.
    if (levels > 1) {
        header.Caps |= DDSFILEHEADER::CAPS_MIPMAP | DDSFILEHEADER::CAPS_COMPLEX;
        header.MipMapCount = levels;
    }
    return true;
}

int FExportTextureDDS::ExportObject(FObject* object, const wchar_t* path, FObject*) {
    // Refused without a log line, as the messages below all print the path.
    if (!path) return 0;
    if (!object || !object->IsKindOf(FTexture::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FExportTextureDDS: \"%s\": only textures are written as DDS\n", path);
        return 0;
    }
    FTexture* texture = static_cast<FTexture*>(object);
    if (texture->GetMipLevelCount() == 0) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FExportTextureDDS: \"%s\": the texture has no levels\n", path);
        return 0;
    }
    // A target's pixels live on the device; a block the texture describes
    // but does not hold cannot be written either.
    uint64_t block = uint64_t(texture->GetFaceCount()) * texture->GetFaceSize();
    // The equality also guarantees that the write further down finds block bytes behind
    // GetPixelData.
    if ((texture->GetTextureFlags() & (FTexture::FLAG_RENDERTARGET | FTexture::FLAG_DEPTHTARGET)) ||
        texture->GetBlockSize() != block) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FExportTextureDDS: \"%s\": the texture holds no pixels\n", path);
        return 0;
    }
    DDSFILEHEADER header;
    if (!BuildHeaderFromImage(texture, header)) {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"FExportTextureDDS: \"%s\": a texture of %u x %u pixels (type %u) has a side that is no power of "
               L"two or is not square\n",
               path, texture->GetWidth(), texture->GetHeight(), texture->GetType());
        return 0;
    }
    FFileSystem* fileSystem = FtGetFileSystem();
    FArchive* file =
        fileSystem ? fileSystem->CreateFileArchive(path, FFileSystem::MODE_WRITE, FtGetTextDevice()) : nullptr;
    if (!file) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FExportTextureDDS: \"%s\" cannot be opened for writing\n", path);
        return 0;
    }
    // The header goes through a byte array rather than being written as a struct, whose words
    // would be in the host's byte order.
    uint8_t bytes[DDSFILEHEADER::SIZE];
    header.ToBytes(bytes);
    bool written = file->Write(bytes, DDSFILEHEADER::SIZE) == DDSFILEHEADER::SIZE;
    // With an empty block the swaps and the write are skipped, and the file consists of the header
    // alone.
    if (written && block) {
        // The stored order for the file, and back.
        FtEndianSwapData(texture);
        written = file->Write(texture->GetPixelData(), static_cast<unsigned int>(block)) == block;
        // Runs whether or not the write succeeded, which is why the result is kept in a variable:
        // returning between the two swaps would leave the texture in memory with its bytes
        // reversed.
        FtEndianSwapData(texture);
    }
    // Closing comes before deleting even after a failed write, and its own result counts too, so
    // an error that shows only at this point still fails the export.
    bool closed = file->Close() != 0;
    FtDelete(file);
    if (!written || !closed) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FExportTextureDDS: \"%s\" could not be written whole\n", path);
        return 0;
    }
    return 1;
}
