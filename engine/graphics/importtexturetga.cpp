/*
 * Turns a TGA file into a texture in two stages: the file is decoded into a plain pixel buffer,
 * and only then is a texture created or refilled from it. Decoding runs strictly forward through
 * the file, from header to image ID, colour map and pixels, so each step relies on the one before
 * having left the position right. Indices become colours first, then the image is turned to a
 * top-left origin, and last the bytes of each pixel are reordered. The pixel buffer hangs on the
 * Image struct and is released by ImportObject, on failure as well as on success.
 */
#include "engine/graphics/importtexturetga.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/texture.h"
#include "engine/render/texturefilter.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FImportTextureTGA, FImport)

namespace {
typedef FImportTextureTGA::Header TgaHeader;
typedef FImportTextureTGA::ColMap TgaColMap;
typedef FImportTextureTGA::Image TgaImage;

const wchar_t kTgaTag[] = L"FImportTextureTGA";

// Bytes left in the file after the position.
uint64_t RemainingBytes(FArchive& file) {
    // The archive's count is signed; a negative one must not turn into a huge unsigned number,
    // which would pass the length checks built on this.
    int64_t remaining = file.GetRemaining();
    return remaining > 0 ? uint64_t(remaining) : 0;
}

// Moves past count bytes; false when the file ends first.
bool SkipBytes(FArchive& file, uint64_t count) {
    // Checked before the seek, so the position does not move on failure. The cast below cannot
    // overflow: the largest skip asked for here is an unused map of 65535 entries of 255 bits,
    // 65535 x 32 = 2097120 bytes.
    if (count > RemainingBytes(file)) return false;
    file.Seek(file.Tell() + static_cast<int>(count));
    return true;
}

// The texture format of 16-, 24- and 32-bit pixels, or "Unknown".
uint32_t TgaFormatOfDepth(uint32_t bits) {
    switch (bits) {
        case 16: return FTexture::FORMAT_A1R5G5B5;
        case 24: return FTexture::FORMAT_R8G8B8;
        case 32: return FTexture::FORMAT_A8R8G8B8;
        default: return FTexture::FORMAT_UNKNOWN;
    }
}

// The elements of the pixel data: map indices (one byte) with a colour map,
// else the image's pixels. A buffer for them, or null when the image's
// pixels serve.
uint32_t TgaElementBytes(const TgaImage& image, const TgaColMap* map) { return map ? 1 : image.PixelBytes; }

// Allocates the image's pixels and, with a map, the index buffer; false after logging.
bool AllocateTgaImage(TgaImage& image, const TgaColMap* map, uint8_t*& elements, const wchar_t* path) {
    // The heap's allocator stops the program on a block it cannot give.
    auto allocate = [](uint64_t bytes) {
        // Asking first turns a shortage into a null result, which the code below reports as a
        // failed import.
        return FtMemCanAllocate(bytes, FMEM_HEAP_DEFAULT)
                   ? static_cast<uint8_t*>(FtMalloc(static_cast<unsigned long>(bytes), kTgaTag, FMEM_HEAP_DEFAULT, 1))
                   : nullptr;
    };
    // Widened before multiplying, so the product is not computed in 32 bits.
    uint64_t count = uint64_t(image.Width) * image.Height;
    image.Pixels = allocate(count * image.PixelBytes);
    // Without a map both pointers name the same buffer. That is why later code compares elements
    // with image.Pixels before freeing elements.
    elements = image.Pixels;
    if (image.Pixels && map) elements = allocate(count);
    if (!image.Pixels || !elements) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": no memory for %u x %u pixels\n", path,
               image.Width, image.Height);
        // Only a separate index buffer is dropped here. The pixels stay with the image, and
        // ImportObject frees them after the failed read.
        if (elements != image.Pixels) FtFree(elements);
        elements = nullptr;
        return false;
    }
    return true;
}

// Turns map indices into the map's entries, then frees the indices; false
// (logged) for an index outside the map.
bool ApplyTgaColMap(TgaImage& image, const TgaColMap& map, uint8_t* indices, const wchar_t* path) {
    uint64_t count = uint64_t(image.Width) * image.Height;
    bool ok = true;
    for (uint64_t i = 0; i < count; i++) {
        uint32_t index = indices[i];
        // The lower bound is tested first because the unsigned subtraction would wrap for a
        // smaller index. With First 16 and Count 4, index 18 selects entry 2 and index 20 fails.
        // An empty map refuses the first index, so its null Entries is not read.
        if (index < map.First || index - map.First >= map.Count) {
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"FImportTextureTGA: \"%s\": colour index %u lies outside the map (entries %u to %u)\n", path, index,
                   map.First, map.First + map.Count - 1);
            ok = false;
            break;
        }
        // PixelBytes and EntryBytes both derive from the header's entry size, so a whole entry
        // fills a whole pixel. With 3-byte entries, entry 2 starts at byte 6.
        memcpy(image.Pixels + i * image.PixelBytes, map.Entries + (index - map.First) * map.EntryBytes,
               image.PixelBytes);
    }
    // Reached on success and failure alike: the caller must not use or free the indices
    // afterwards.
    FtFree(indices);
    return ok;
}

// The last steps of both data readers: indices through the map, then the flip.
bool FinishTgaImage(const TgaHeader& header, TgaImage& image, const TgaColMap* map, uint8_t* elements,
                    const wchar_t* path) {
    // The map comes before the flip because FlipImage moves pixels of PixelBytes each, not
    // one-byte indices.
    if (map && !ApplyTgaColMap(image, *map, elements, path)) return false;
    // FlipImage returns false without logging, so the message is written here.
    if (!FImportTextureTGA::FlipImage(header, image)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": no memory to turn the image\n", path);
        return false;
    }
    return true;
}

// Puts each pixel from the file's byte order into the texture's (16-bit
// swapped, 24-bit first and third bytes exchanged, 32-bit reversed).
void TgaToMemoryOrder(TgaImage& image) {
    // Swapping is its own inverse, so this must run exactly once per image. A 24-bit pixel stored
    // as blue, green, red becomes red, green, blue; the 16-bit value 0x7C00, stored as 00 7C,
    // becomes 7C 00. One-byte pixels stay as they are.
    uint64_t count = uint64_t(image.Width) * image.Height;
    uint8_t* p = image.Pixels;
    for (uint64_t i = 0; i < count; i++, p += image.PixelBytes) {
        uint8_t t;
        switch (image.PixelBytes) {
            case 2: t = p[0], p[0] = p[1], p[1] = t; break;
            case 3: t = p[0], p[0] = p[2], p[2] = t; break;
            case 4:
                t = p[0], p[0] = p[3], p[3] = t;
                t = p[1], p[1] = p[2], p[2] = t;
                break;
            default: break;
        }
    }
}

// Reads the header, the colour map and the pixels into image; the texture
// format is stored in format. False after logging why.
bool ReadTgaImage(FArchive& file, const wchar_t* path, TgaImage& image, uint32_t& format) {
    if (file.Size() < static_cast<int>(TgaHeader::SIZE)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": %d bytes, shorter than the %u-byte header\n",
               path, file.Size(), TgaHeader::SIZE);
        return false;
    }
    // The header is read as raw bytes and decoded field by field, since the struct's layout
    // differs from the file's: FirstEntry sits at the odd offset 3 there, where a compiler
    // normally inserts padding.
    uint8_t bytes[TgaHeader::SIZE];
    if (file.Read(bytes, TgaHeader::SIZE) != TgaHeader::SIZE) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": the header cannot be read\n", path);
        return false;
    }
    TgaHeader header;
    header.FromBytes(bytes);
    if (!SkipBytes(file, header.IdLength)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": the image ID runs past the end\n", path);
        return false;
    }
    // The comparison with 9 is enough for compression because the switch below lets only types 9,
    // 10 and 11 through above that.
    bool mapped = header.ImageType == 1 || header.ImageType == 9;
    bool compressed = header.ImageType >= 9;
    TgaColMap map = {header.FirstEntry, header.ColorMapLength, 0, nullptr};
    switch (header.ImageType) {
        case 1:
        case 9:
            // The format follows the map's entries, not the pixel depth, because the indices are
            // replaced by entries. The depth must be 8 since one byte is read per index.
            format = TgaFormatOfDepth(header.ColorMapEntrySize);
            if (header.ColorMapType == 0 || format == FTexture::FORMAT_UNKNOWN || header.PixelDepth != 8) {
                FtLogf(FTextDevice::FORMAT_ERROR,
                       L"FImportTextureTGA: \"%s\": a colour-mapped image needs a map of 16-, 24- or 32-bit entries "
                       L"and 8-bit indices (map type %u, entries of %u bits, indices of %u)\n",
                       path, header.ColorMapType, header.ColorMapEntrySize, header.PixelDepth);
                return false;
            }
            break;
        case 2:
        case 10:
        case 3:
        case 11:
            format =
                header.ImageType == 2 || header.ImageType == 10
                    ? TgaFormatOfDepth(header.PixelDepth)
                    : (header.PixelDepth == 8 ? uint32_t(FTexture::FORMAT_A8) : uint32_t(FTexture::FORMAT_UNKNOWN));
            if (format == FTexture::FORMAT_UNKNOWN) {
                FtLogf(FTextDevice::FORMAT_ERROR,
                       L"FImportTextureTGA: \"%s\": image type %u with %u-bit pixels is not read\n", path,
                       header.ImageType, header.PixelDepth);
                return false;
            }
            // A colour map the pixels do not use.
            if (header.ColorMapType != 0 &&
                !SkipBytes(file, uint64_t(header.ColorMapLength) * ((header.ColorMapEntrySize + 7u) / 8u))) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": the colour map runs past the end\n",
                       path);
                return false;
            }
            break;
        default:
            FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": image type %u is not read\n", path,
                   header.ImageType);
            return false;
    }
    // Rejecting bad sides here, before the pixel buffers are sized, keeps the later products
    // bounded by MAX_SIDE.
    if (header.Width == 0 || header.Height == 0 || header.Width > FTexture::MAX_SIDE ||
        header.Height > FTexture::MAX_SIDE) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": a size of %u x %u is not 1 to %u a side\n", path,
               header.Width, header.Height, FTexture::MAX_SIDE);
        return false;
    }
    image.Width = header.Width;
    image.Height = header.Height;
    // For a mapped image this is the size of an entry; the one-byte index size comes from
    // TgaElementBytes instead.
    image.PixelBytes = FTexture::StaticGetFormatSize(format);
    // ReadColMap frees its own buffer when it fails, so leaving here loses nothing. No pixels have
    // been allocated yet.
    if (mapped && !FImportTextureTGA::ReadColMap(file, header, map, path)) return false;
    bool read = compressed
                    ? FImportTextureTGA::ReadCompressedData(file, header, image, mapped ? &map : nullptr, path)
                    : FImportTextureTGA::ReadUncompressedData(file, header, image, mapped ? &map : nullptr, path);
    // The entries are needed only while the data reader runs, and are released whether or not it
    // succeeded. Entries is still null for an unmapped image.
    FtFree(map.Entries);
    // Skipped after a failure, when Pixels may be null or only partly filled.
    if (read) TgaToMemoryOrder(image);
    return read;
}
}  // namespace

void FImportTextureTGA::Header::FromBytes(const uint8_t* b) {
    // Low byte first: the bytes 2C 01 at offset 12 give a width of 0x012C, which is 300.
    auto word = [b](int offset) { return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)); };
    IdLength = b[0];
    ColorMapType = b[1];
    ImageType = b[2];
    FirstEntry = word(3);
    ColorMapLength = word(5);
    ColorMapEntrySize = b[7];
    XOrigin = word(8);
    YOrigin = word(10);
    Width = word(12);
    Height = word(14);
    PixelDepth = b[16];
    Descriptor = b[17];
}

void FImportTextureTGA::Header::ToBytes(uint8_t* b) const {
    // The inverse of the lambda in FromBytes: 300 is written as 2C 01. The buffer must have room
    // for SIZE bytes.
    auto word = [b](int offset, uint16_t value) {
        b[offset] = static_cast<uint8_t>(value);
        b[offset + 1] = static_cast<uint8_t>(value >> 8);
    };
    b[0] = IdLength;
    b[1] = ColorMapType;
    b[2] = ImageType;
    word(3, FirstEntry);
    word(5, ColorMapLength);
    b[7] = ColorMapEntrySize;
    word(8, XOrigin);
    word(10, YOrigin);
    word(12, Width);
    word(14, Height);
    b[16] = PixelDepth;
    b[17] = Descriptor;
}

FClass* FImportTextureTGA::GetImportClass() { return FTexture::StaticGetClass(); }

bool FImportTextureTGA::ReadColMap(FArchive& file, const Header& header, ColMap& map, const wchar_t* path) {
    map.First = header.FirstEntry;
    map.Count = header.ColorMapLength;
    // The division is exact because ReadTgaImage lets only 16, 24 and 32 bits get here. Another
    // caller must make the same check first: 15 bits would give 1 byte.
    map.EntryBytes = header.ColorMapEntrySize / 8u;
    map.Entries = nullptr;
    uint64_t bytes = uint64_t(map.Count) * map.EntryBytes;
    // Compared before allocating, so a map cut short costs no memory. A map of 256 entries of 3
    // bytes needs 768 bytes.
    if (bytes > RemainingBytes(file)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": the colour map runs past the end\n", path);
        return false;
    }
    // An empty map counts as read, with Entries left null; ApplyTgaColMap then refuses the image
    // at its first index.
    if (bytes == 0) return true;
    map.Entries = static_cast<uint8_t*>(FtMalloc(static_cast<unsigned long>(bytes), kTgaTag, FMEM_HEAP_DEFAULT, 1));
    if (!map.Entries || file.Read(map.Entries, static_cast<unsigned int>(bytes)) != bytes) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": the colour map cannot be read\n", path);
        FtFree(map.Entries);
        map.Entries = nullptr;
        return false;
    }
    return true;
}

bool FImportTextureTGA::ReadUncompressedData(FArchive& file, const Header& header, Image& image, const ColMap* map,
                                             const wchar_t* path) {
    // The size in the file, not in memory: a mapped 64 x 64 image with 24-bit entries stores 4096
    // index bytes but takes 12288 bytes once its colours are filled in.
    uint64_t bytes = uint64_t(image.Width) * image.Height * TgaElementBytes(image, map);
    if (bytes > RemainingBytes(file)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": %llu bytes of pixels, the file holds %llu\n",
               path, static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(RemainingBytes(file)));
        return false;
    }
    uint8_t* elements = nullptr;
    if (!AllocateTgaImage(image, map, elements, path)) return false;
    // With a map this fills the index buffer, and image.Pixels stays unset until FinishTgaImage.
    if (file.Read(elements, static_cast<unsigned int>(bytes)) != bytes) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": the pixels cannot be read\n", path);
        if (elements != image.Pixels) FtFree(elements);
        return false;
    }
    // FinishTgaImage takes over the index buffer, so nothing is freed after this call.
    return FinishTgaImage(header, image, map, elements, path);
}

bool FImportTextureTGA::ReadCompressedData(FArchive& file, const Header& header, Image& image, const ColMap* map,
                                           const wchar_t* path) {
    uint32_t size = TgaElementBytes(image, map);
    uint64_t total = uint64_t(image.Width) * image.Height * size;
    // A packet holds at most 128 pixels: the file must hold at least this
    // much before the image is allocated.
    uint64_t least = (uint64_t(image.Width) * image.Height + 127) / 128 * (1 + size);
    // For 100 x 100 pixels of 3 bytes, 10000 pixels need at least 79 packets of 1 + 3 bytes, so a
    // file with fewer than 316 bytes left is refused.
    if (least > RemainingBytes(file)) {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"FImportTextureTGA: \"%s\": %llu bytes cannot encode %u x %u pixels in run-length packets\n", path,
               static_cast<unsigned long long>(RemainingBytes(file)), image.Width, image.Height);
        return false;
    }
    uint8_t* elements = nullptr;
    if (!AllocateTgaImage(image, map, elements, path)) return false;
    uint64_t written = 0;
    // Both counters are in bytes, and written grows by whole elements. Each pass either adds at
    // least one element or returns, so the loop ends.
    while (written < total) {
        uint8_t head = 0;
        bool ok = file.Read(&head, 1) == 1;
        // The low seven bits hold the count less one, and the top bit marks a run: 0x83 repeats
        // one element four times, while 0x03 is followed by four separate elements.
        uint64_t count = (head & 0x7Fu) + 1u;
        // No packet writes beyond the image's end.
        if (count > (total - written) / size) count = (total - written) / size;
        if (ok && (head & 0x80)) {
            // Four bytes hold the widest element, a 32-bit pixel.
            uint8_t pixel[4];
            ok = file.Read(pixel, size) == size;
            // Output is one continuous sequence, so a packet may cross from one row into the next.
            for (uint64_t i = 0; ok && i < count; i++, written += size) memcpy(elements + written, pixel, size);
        } else if (ok) {
            unsigned int bytes = static_cast<unsigned int>(count * size);
            ok = file.Read(elements + written, bytes) == bytes;
            written += bytes;
        }
        // Catches a missing packet head as well as missing packet data.
        if (!ok) {
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"FImportTextureTGA: \"%s\": the run-length data end after %llu of %llu bytes\n", path,
                   static_cast<unsigned long long>(written), static_cast<unsigned long long>(total));
            if (elements != image.Pixels) FtFree(elements);
            return false;
        }
    }
    return FinishTgaImage(header, image, map, elements, path);
}

bool FImportTextureTGA::FlipImage(const Header& header, Image& image) {
    // The two bits give the corner of the first stored pixel: 0x00 bottom left, 0x10 bottom right,
    // 0x20 top left, 0x30 top right. Only 0x20 needs no change, and 0x10 needs both flips.
    uint32_t origin = header.Descriptor & 0x30;
    bool vertical = origin == 0x00 || origin == 0x10;
    bool horizontal = origin == 0x10 || origin == 0x30;
    uint32_t size = image.PixelBytes;
    uint64_t row = uint64_t(image.Width) * size;
    if (vertical) {
        uint8_t* temp = static_cast<uint8_t*>(FtMalloc(static_cast<unsigned long>(row), kTgaTag, FMEM_HEAP_DEFAULT, 1));
        // Fails before a row has moved, so the image is not left half turned.
        if (!temp) return false;
        // Rows are swapped in pairs from the outside in. With a height of 5, rows 0 and 4 then 1
        // and 3 change places, and row 2 stays.
        for (uint32_t i = 0; i < image.Height / 2; i++) {
            uint8_t* top = image.Pixels + i * row;
            uint8_t* bottom = image.Pixels + (image.Height - 1 - i) * row;
            memcpy(temp, top, row);
            memcpy(top, bottom, row);
            memcpy(bottom, temp, row);
        }
        FtFree(temp);
    }
    if (horizontal) {
        uint8_t temp[4];
        for (uint32_t y = 0; y < image.Height; y++) {
            uint8_t* line = image.Pixels + y * row;
            // Whole pixels are exchanged, which keeps their inner byte order for TgaToMemoryOrder.
            // With a width of 4, pixel 0 swaps with 3 and 1 with 2.
            for (uint32_t j = 0; j < image.Width / 2; j++) {
                uint8_t* left = line + j * size;
                uint8_t* right = line + (image.Width - 1 - j) * size;
                memcpy(temp, left, size);
                memcpy(left, right, size);
                memcpy(right, temp, size);
            }
        }
    }
    return true;
}

FObject* FImportTextureTGA::ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                                         FObject* existing, FObject*) {
    if (!path) return nullptr;
    // An existing object of another class is ignored, and a new texture is made instead.
    FTexture* target =
        existing && existing->IsKindOf(FTexture::StaticGetClass()) ? static_cast<FTexture*>(existing) : nullptr;
    FArchive* file = OpenFile(path);
    if (!file) return nullptr;
    TgaImage image = {0, 0, 0, nullptr};
    uint32_t format = FTexture::FORMAT_UNKNOWN;
    // Everything is decoded into a separate buffer first, so a bad file leaves the existing
    // texture untouched.
    bool read = ReadTgaImage(*file, path, image, format);
    file->Close();
    FtDelete(file);
    if (!read) {
        // A read can fail after the pixels were allocated, for instance on a colour index outside
        // the map.
        FtFree(image.Pixels);
        return nullptr;
    }

    FTexture* texture = target;
    if (!texture) {
        texture =
            static_cast<FTexture*>(FObject::StaticConstructObject(FTexture::StaticGetClass(), outer, name, storage, 0));
    }
    // The whole chain takes less than twice level 0.
    uint64_t level0 = FTexture::StaticGetSize(format, image.Width, image.Height);
    // The order matters: Init runs only once the memory check has passed. Twice level 0 covers
    // even a one-pixel-high chain: 256 x 1 at 4 bytes gives 1024 + 512 + ... + 4 = 2044, below
    // 2048. The block size test protects the copy below and the subtraction that sizes the zero
    // fill.
    if (!texture || !FtMemCanAllocate(2 * level0, FMEM_HEAP_DEFAULT) ||
        !texture->Init(FTexture::TYPE_2D, format, image.Width, image.Height, 0, 0, 0) ||
        texture->GetBlockSize() < level0) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportTextureTGA: \"%s\": no texture of %u x %u pixels can be made\n",
               path, image.Width, image.Height);
        // Only a texture constructed here is released; an existing one remains the caller's.
        if (texture && texture != target) texture->Release();
        FtFree(image.Pixels);
        return nullptr;
    }
    uint8_t* block = texture->GetPixelData();
    // Level 0 lies at the start of the block, with the smaller levels behind it.
    FtMemCopy(block, image.Pixels, static_cast<unsigned long>(level0));
    FtFree(image.Pixels);
    // The smaller levels start black, so a resampling that fails leaves no
    // stale memory in them.
    FtMemZero(block + level0, static_cast<unsigned long>(texture->GetBlockSize() - level0));
    // Must come after the copy, which supplies the source level, and after the zero fill, which
    // would otherwise erase the levels built here.
    texture->BuildMipLevels(FTextureFilter::FILTER_TRIANGLE, 0);
    return texture;
}
