/*
 * Converts a texture's top level to 32-bit colour and writes it as a TGA file. The complete file,
 * header and pixels, is put together in one heap buffer before the target is opened, so a failed
 * conversion leaves the path untouched. The header type is the importer's, which keeps both
 * directions on one layout.
 */
#include "engine/graphics/exporttexturetga.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/importtexturetga.h"
#include "engine/graphics/texture.h"
#include "engine/render/texturefilter.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FExportTextureTGA, FExport)

FClass* FExportTextureTGA::GetExportClass() { return FTexture::StaticGetClass(); }

int FExportTextureTGA::ExportObject(FObject* object, const wchar_t* path, FObject*) {
    if (!path) return 0;
    if (!object || !object->IsKindOf(FTexture::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FExportTextureTGA: \"%s\": only textures are written as TGA\n", path);
        return 0;
    }
    FTexture* texture = static_cast<FTexture*>(object);
    uint32_t width = texture->GetWidth(), height = texture->GetHeight();
    const uint8_t* pixels = texture->GetPixels(0, 0);
    if (texture->GetMipLevelCount() == 0 || !pixels) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FExportTextureTGA: \"%s\": the texture holds no pixels\n", path);
        return 0;
    }
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FExportTextureTGA: \"%s\": a size of %u x %u does not fit a TGA header\n",
               path, width, height);
        return 0;
    }
    // The file whole: header, then the pixels converted in place after it.
    uint64_t size = FImportTextureTGA::Header::SIZE + uint64_t(width) * height * 4;
    // The size is held in 64 bits because the largest accepted image, 65535 pixels a side, takes
    // 17179344918 bytes. The heap is asked before the allocation, and a refusal ends in the same
    // error as a failed conversion.
    uint8_t* bytes = FtMemCanAllocate(size, FMEM_HEAP_DEFAULT)
                         ? static_cast<uint8_t*>(
                               FtMalloc(static_cast<unsigned long>(size), L"FExportTextureTGA", FMEM_HEAP_DEFAULT, 1))
                         : nullptr;
    uint8_t* image = bytes ? bytes + FImportTextureTGA::Header::SIZE : nullptr;
    // Source and destination have the same width and height, so only the pixel format changes. The
    // test of bytes comes first and keeps a null image away from the filter.
    if (!bytes || !FTextureFilter::StaticConvert(image, width * 4, FTexture::FORMAT_A8R8G8B8, width, height, pixels, 0,
                                                 texture->GetFormat(), width, height, FTextureFilter::FILTER_POINT)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FExportTextureTGA: \"%s\": the pixels cannot be converted\n", path);
        FtFree(bytes);
        return 0;
    }
    FImportTextureTGA::Header header = {};
    // Type 2 is TGA's uncompressed true-colour image; the fields not set here stay 0 from the
    // initialiser.
    header.ImageType = 2;
    header.Width = static_cast<uint16_t>(width);
    header.Height = static_cast<uint16_t>(height);
    header.PixelDepth = 32;
    header.Descriptor = 0x20;  // top-left origin
    header.ToBytes(bytes);
    // A8R8G8B8 in memory is big-endian; the file's values are little-endian.
    for (uint8_t* p = image; p < bytes + size; p += 4) {
        uint8_t t = p[0];
        p[0] = p[3];
        p[3] = t;
        t = p[1];
        p[1] = p[2];
        p[2] = t;
    }
    FFileSystem* fileSystem = FtGetFileSystem();
    FArchive* file =
        fileSystem ? fileSystem->CreateFileArchive(path, FFileSystem::MODE_WRITE, FtGetTextDevice()) : nullptr;
    bool written = false;
    if (file) {
        written = file->Write(bytes, static_cast<unsigned int>(size)) == size;
        // Close stands on the left so that it runs even when the write failed; with the operands
        // exchanged, the && would skip it.
        written = file->Close() != 0 && written;
        FtDelete(file);
    }
    FtFree(bytes);
    if (!written) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FExportTextureTGA: \"%s\" could not be written\n", path);
        return 0;
    }
    return 1;
}
