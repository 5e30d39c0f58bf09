// Reads a Truevision TGA image ("tga") into a texture with a full mip chain,
// the smaller levels resampled from the image with the triangle filter.
// Image types: 1 and 9 (colour-mapped, raw and run-length encoded), 2 and 10
// (true colour: 16-bit A1R5G5B5, 24-bit R8G8B8, 32-bit A8R8G8B8), 3 and 11
// (8-bit grey, which becomes an A8 texture). The image's origin (bits 4 and 5
// of the descriptor) is turned into a top-left one.
//
// Colour-mapped images have 8-bit indices; the index minus the header's
// first-entry field selects the entry, and an index outside the map fails.
// The entries (16, 24 or 32 bits) become A1R5G5B5, R8G8B8 or A8R8G8B8
// pixels. A colour map in a true-colour or grey file is skipped.
#pragma once

#include <cstdint>

#include "engine/core/import.h"

class FArchive;

class FImportTextureTGA : public FImport {
    FDECLARE_CLASS(FImportTextureTGA, FImport)

public:
    // The 18-byte file header, multi-byte fields little-endian.
    struct Header {
        static constexpr uint32_t SIZE = 18;

        uint8_t IdLength;
        uint8_t ColorMapType;
        uint8_t ImageType;
        uint16_t FirstEntry;
        uint16_t ColorMapLength;
        uint8_t ColorMapEntrySize;  // bits
        uint16_t XOrigin;
        uint16_t YOrigin;
        uint16_t Width;
        uint16_t Height;
        uint8_t PixelDepth;  // bits
        uint8_t Descriptor;  // bits 4 and 5: the origin

        void FromBytes(const uint8_t* bytes);
        void ToBytes(uint8_t* bytes) const;
    };

    // The colour map of a colour-mapped image: its entries as the file holds them.
    struct ColMap {
        uint32_t First;  // the map index of the first entry
        uint32_t Count;
        uint32_t EntryBytes;  // 2, 3 or 4
        uint8_t* Entries;     // Count x EntryBytes, or null
    };

    // Level 0 while it is read: width x height pixels of PixelBytes each, rows
    // from the top once flipped, each pixel in the file's byte order.
    struct Image {
        uint32_t Width;
        uint32_t Height;
        uint32_t PixelBytes;
        uint8_t* Pixels;
    };

    FClass* GetImportClass() override;
    const wchar_t* GetExtension(unsigned int) override { return L"tga"; }
    unsigned int GetExtensionCount() override { return 1; }
    // The texture read from the file at path: the existing texture when one
    // is given (changed only once the whole image was read and checked),
    // otherwise a new one. Null, with one logged line naming the file and
    // the reason, for a file that cannot be opened, a short header, an image
    // ID, colour map or pixels cut short, a side of 0 or above
    // FTexture::MAX_SIDE, an unknown image type, depth or entry size, or a
    // colour index outside the map.
    FObject* ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                          FObject* existing, FObject* options) override;

    // The steps of the import, each false after logging why. ReadColMap reads
    // the map's entries (the caller frees them); the two data readers fill
    // the image's pixels (indices turned into entries when a map is given)
    // and flip it; FlipImage puts the origin at the top left.
    static bool ReadColMap(FArchive& file, const Header& header, ColMap& map, const wchar_t* path);
    static bool ReadUncompressedData(FArchive& file, const Header& header, Image& image, const ColMap* map,
                                     const wchar_t* path);
    static bool ReadCompressedData(FArchive& file, const Header& header, Image& image, const ColMap* map,
                                   const wchar_t* path);
    static bool FlipImage(const Header& header, Image& image);
};
