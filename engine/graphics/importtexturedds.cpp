/*
 * Reads a DDS file into a new or an existing texture. ImportObject opens and closes the file, and
 * ReadDdsTexture does the work between: it checks the header, has ChooseDdsFormat and DdsFaceSize
 * work out how many pixel bytes must follow, reads them into a scratch buffer and only then
 * initialises the texture. The header layout and the character codes come from FExportTextureDDS.
 * A failure inside ReadDdsTexture is logged and gives null.
 */
#include "engine/graphics/importtexturedds.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/exporttexturedds.h"
#include "engine/graphics/texture.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FImportTextureDDS, FImport)

namespace {
typedef FExportTextureDDS::DDSFILEHEADER DdsHeader;

// The texture format the header describes, tried in a fixed order; "Unknown"
// when none fits.
uint32_t ChooseDdsFormat(const DdsHeader& header) {
    if (!(header.Flags & DdsHeader::FLAG_WIDTH)) return FTexture::FORMAT_UNKNOWN;
    const DdsHeader::PIXELFORMAT& pf = header.PixelFormat;
    // A nonzero code decides alone: the PF_FOURCC flag is not consulted, and an unlisted code
    // gives "Unknown" without a look at the masks.
    if (pf.FourCC != 0) {
        struct Code {
            uint32_t FourCC, Format;
        };
        // The numeric codes are those GetDDSFormatFromImage writes for the same formats, so a
        // change to one side has to be made on the other.
        const Code codes[] = {
            {FExportTextureDDS::MakeFourCC('D', 'X', 'T', '1'), FTexture::FORMAT_DXT1},
            {FExportTextureDDS::MakeFourCC('D', 'X', 'T', '2'), FTexture::FORMAT_DXT2},
            {FExportTextureDDS::MakeFourCC('D', 'X', 'T', '3'), FTexture::FORMAT_DXT3},
            {FExportTextureDDS::MakeFourCC('D', 'X', 'T', '4'), FTexture::FORMAT_DXT4},
            {FExportTextureDDS::MakeFourCC('D', 'X', 'T', '5'), FTexture::FORMAT_DXT5},
            {36, FTexture::FORMAT_A16B16G16R16},
            {111, FTexture::FORMAT_R16F},
            {112, FTexture::FORMAT_G16R16F},
            {113, FTexture::FORMAT_A16B16G16R16F},
            {114, FTexture::FORMAT_R32F},
            {115, FTexture::FORMAT_G32R32F},
            {116, FTexture::FORMAT_A32B32G32R32F},
        };
        for (const Code& code : codes) {
            if (code.FourCC == pf.FourCC) return code.Format;
        }
        return FTexture::FORMAT_UNKNOWN;
    }
    bool alpha = (pf.Flags & DdsHeader::PF_ALPHAPIXELS) != 0;
    auto rgb = [&pf](uint32_t r, uint32_t g, uint32_t b) {
        return pf.RBitMask == r && pf.GBitMask == g && pf.BBitMask == b;
    };
    switch (pf.RGBBitCount) {
        case 32:
            if (alpha && rgb(0xFF0000, 0xFF00, 0xFF) && pf.ABitMask == 0xFF000000) return FTexture::FORMAT_A8R8G8B8;
            if (alpha && rgb(0x3FF, 0xFFC00, 0x3FF00000) && pf.ABitMask == 0xC0000000) {
                return FTexture::FORMAT_A2R10G10B10;
            }
            // Differs from A8R8G8B8 by the missing alpha flag; the alpha mask itself is not
            // examined.
            if (!alpha && rgb(0xFF0000, 0xFF00, 0xFF)) return FTexture::FORMAT_X8R8G8B8;
            break;
        case 24:
            // The alpha flag is ignored here, as 24 bits are already filled by the three colours.
            if (rgb(0xFF0000, 0xFF00, 0xFF)) return FTexture::FORMAT_R8G8B8;
            break;
        case 16:
            // The red masks of the three alpha cases differ (0x7C00, 0xFF and 0xF00), so no header
            // can match two of them. A8L8 has one brightness channel, described by the red mask,
            // so green and blue are not compared.
            if (alpha && rgb(0x7C00, 0x3E0, 0x1F) && pf.ABitMask == 0x8000) return FTexture::FORMAT_A1R5G5B5;
            if (alpha && pf.RBitMask == 0xFF && pf.ABitMask == 0xFF00) return FTexture::FORMAT_A8L8;
            if (alpha && rgb(0xF00, 0xF0, 0xF) && pf.ABitMask == 0xF000) return FTexture::FORMAT_A4R4G4B4;
            if (!alpha && rgb(0xF800, 0x7E0, 0x1F)) return FTexture::FORMAT_R5G6B5;
            if (!alpha && rgb(0x7C00, 0x3E0, 0x1F)) return FTexture::FORMAT_X1R5G5B5;
            break;
        case 8:
            // The flags are compared as a whole, not bit by bit, so PF_ALPHA together with another
            // flag goes to the L8 test instead.
            if (pf.Flags == DdsHeader::PF_ALPHA && pf.ABitMask == 0xFF) return FTexture::FORMAT_A8;
            if (pf.Flags != DdsHeader::PF_ALPHA && pf.RBitMask == 0xFF) return FTexture::FORMAT_L8;
            break;
        default: break;
    }
    return FTexture::FORMAT_UNKNOWN;
}

// Bytes of one face: the levels Init gives for the requested count (0 or a
// count beyond the full chain gives the full chain), each at its own size.
uint64_t DdsFaceSize(uint32_t format, uint32_t width, uint32_t height, uint32_t requested) {
    // Counts the halvings until both sides are 1, with the shorter side staying at 1 meanwhile: 8
    // x 2, 4 x 1, 2 x 1, 1 x 1 makes a chain of 4.
    uint32_t chain = 1;
    for (uint32_t w = width, h = height; w > 1 || h > 1; chain++) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // For that chain of 4, a request of 3 gives 3 levels, while 0 or 9 gives 4. The result has to
    // agree with what Init allocates, or ReadDdsTexture rejects the texture.
    uint32_t levels = requested != 0 && requested <= chain ? requested : chain;
    uint64_t size = 0;
    for (uint32_t level = 0; level < levels; level++) {
        size += FTexture::StaticGetSize(format, FTexture::StaticGetLevelSide(width, level),
                                        FTexture::StaticGetLevelSide(height, level));
    }
    return size;
}

// The texture the file describes, or null after logging why not. The file's
// pixels are read into a buffer first, so that the target (existing, or made
// here with the outer, name and storage) only changes once all was read.
FTexture* ReadDdsTexture(FArchive& file, const wchar_t* path, FTexture* existing, FObject* outer, const FName& name,
                         const FName& storage) {
    int fileSize = file.Size();
    // SIZE is cast to int so that the comparison is signed; a negative size would otherwise turn
    // into a huge unsigned number and pass. The check also keeps the later subtraction of SIZE
    // from wrapping.
    if (fileSize < static_cast<int>(DdsHeader::SIZE)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureDDS: \"%s\": %d bytes, shorter than the %u-byte header\n",
               path, fileSize, DdsHeader::SIZE);
        return nullptr;
    }
    uint8_t bytes[DdsHeader::SIZE];
    if (file.Read(bytes, DdsHeader::SIZE) != DdsHeader::SIZE) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureDDS: \"%s\": the header cannot be read\n", path);
        return nullptr;
    }
    DdsHeader header;
    header.FromBytes(bytes);
    const char magic[4] = {'d', 'd', 's', ' '};
    for (int i = 0; i < 4; i++) {
        uint8_t c = header.Magic[i];
        // Capitals are lowered before comparing, so the magic is accepted in either case.
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
        if (c != static_cast<uint8_t>(magic[i])) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureDDS: \"%s\": the file does not begin with \"DDS \"\n",
                   path);
            return nullptr;
        }
    }
    uint32_t format = ChooseDdsFormat(header);
    uint32_t type = FTexture::TYPE_2D;
    // The cube bit is tested first, so a header with both bits set is taken as a cube map. The
    // bits for single faces are not looked at; six faces are expected.
    if (header.Caps2 & DdsHeader::CAPS2_CUBEMAP) {
        type = FTexture::TYPE_CUBE;
    } else if (header.Caps2 & DdsHeader::CAPS2_VOLUME) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureDDS: \"%s\": volume textures are not read\n", path);
        return nullptr;
    }
    uint32_t width = header.Width, height = header.Height;
    // Zero and oversized sides are turned away before they enter the size calculation.
    if (width == 0 || height == 0 || width > FTexture::MAX_SIDE || height > FTexture::MAX_SIDE) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureDDS: \"%s\": a size of %u x %u is not 1 to %u a side\n", path,
               width, height, FTexture::MAX_SIDE);
        return nullptr;
    }
    // A count of 0 in the file means one level, whereas DdsFaceSize would take 0 as a request for
    // the full chain, so it is replaced here.
    uint32_t levels = header.MipMapCount ? header.MipMapCount : 1;
    // Six faces follow each other in a cube map. At 4 bytes a pixel, a 4 x 4 face with 3 levels
    // takes 64 + 16 + 4 = 84 bytes, and the cube 504.
    uint64_t block = DdsFaceSize(format, width, height, levels) * (type == FTexture::TYPE_CUBE ? 6 : 1);
    if (block > FTexture::MAX_BLOCK_BYTES) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureDDS: \"%s\": %llu bytes of pixels, more than %llu\n", path,
               static_cast<unsigned long long>(block), static_cast<unsigned long long>(FTexture::MAX_BLOCK_BYTES));
        return nullptr;
    }
    // Only a shortage is refused; bytes beyond the block are left unread.
    if (uint64_t(fileSize) - DdsHeader::SIZE < block) {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"FImportTextureDDS: \"%s\": %d bytes of pixels follow the header, not %llu\n", path,
               fileSize - static_cast<int>(DdsHeader::SIZE), static_cast<unsigned long long>(block));
        return nullptr;
    }
    uint8_t* pixels = nullptr;
    // With an empty block no buffer is made and pixels stays null, which is why the copy at the
    // end tests block again.
    if (block) {
        // The heap's allocator stops the program on a block it cannot give.
        if (FtMemCanAllocate(block, FMEM_HEAP_DEFAULT)) {
            pixels = static_cast<uint8_t*>(
                FtMalloc(static_cast<unsigned long>(block), L"FImportTextureDDS: pixels", FMEM_HEAP_DEFAULT, 32));
        }
        if (!pixels) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureDDS: \"%s\": no memory for %llu bytes of pixels\n", path,
                   static_cast<unsigned long long>(block));
            return nullptr;
        }
        // A short read ends here with the buffer freed and the existing texture not yet touched.
        if (file.Read(pixels, static_cast<unsigned int>(block)) != block) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureDDS: \"%s\": the pixels cannot be read\n", path);
            FtFree(pixels);
            return nullptr;
        }
    }
    FTexture* texture = existing;
    if (!texture) {
        texture =
            static_cast<FTexture*>(FObject::StaticConstructObject(FTexture::StaticGetClass(), outer, name, storage, 0));
    }
    // The texture's block comes beside the pixels read.
    bool ready = texture && (block == 0 || FtMemCanAllocate(block, FMEM_HEAP_DEFAULT)) &&
                 texture->Init(type, format, width, height, 0, levels, 0) && texture->GetBlockSize() == block;
    // The block size is part of the test because the copy below writes block bytes into the
    // texture: should Init arrive at another size, the copy would not match its memory.
    if (!ready) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureDDS: \"%s\": no texture of %u x %u pixels can be made\n",
               path, width, height);
        // Only a texture constructed here is released; an existing one belongs to the caller.
        if (texture && texture != existing) texture->Release();
        FtFree(pixels);
        return nullptr;
    }
    if (block) {
        FtMemCopy(texture->GetPixelData(), pixels, static_cast<unsigned long>(block));
        // The pixels were copied in the file's little-endian order and are turned in place to the
        // order used in memory, by the same routine the exporter calls around its write.
        FtEndianSwapData(texture);
    }
    FtFree(pixels);
    return texture;
}
}  // namespace

FClass* FImportTextureDDS::GetImportClass() { return FTexture::StaticGetClass(); }

FObject* FImportTextureDDS::ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                                         FObject* existing, FObject*) {
    if (!path) return nullptr;
    // An existing object of another class is passed over rather than refused, and a new texture is
    // made in its place.
    FTexture* target =
        existing && existing->IsKindOf(FTexture::StaticGetClass()) ? static_cast<FTexture*>(existing) : nullptr;
    FArchive* file = OpenFile(path);
    if (!file) return nullptr;
    FTexture* texture = ReadDdsTexture(*file, path, target, outer, name, storage);
    // ReadDdsTexture leaves the file open on all its return paths, so success and failure are both
    // closed here.
    file->Close();
    FtDelete(file);
    return texture;
}
