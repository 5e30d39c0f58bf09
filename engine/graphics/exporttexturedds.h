// Writes a texture as a DirectDraw Surface file ("dds"): a 128-byte header,
// every number little-endian, then the whole pixel block in its stored order
// (each pixel little-endian, the faces one after the other, each face its
// levels from the largest down).
//
// Export and import are not symmetric: A2R10G10B10 is written with masks the
// importer does not accept, A8 and the depth formats with codes (28, 80, 77,
// 75) it does not know, and L8, A8L8, R5G5B5A3 and A4L4 with none; all of
// these read back as "Unknown".
#pragma once

#include <cstdint>

#include "engine/core/export.h"

class FTexture;

class FExportTextureDDS : public FExport {
    FDECLARE_CLASS(FExportTextureDDS, FExport)

public:
    // The 128 bytes that open a DDS file, field by field.
    struct DDSFILEHEADER {
        static constexpr uint32_t SIZE = 128;

        // Header flags: the width, height, pitch or linear size that are valid.
        enum : uint32_t {
            FLAG_HEIGHT = 0x2,
            FLAG_WIDTH = 0x4,
            FLAG_PITCH = 0x8,
            FLAG_LINEARSIZE = 0x80000,
        };
        // Pixel format flags.
        enum : uint32_t {
            PF_ALPHAPIXELS = 0x1,
            PF_ALPHA = 0x2,  // exactly this value: an alpha-only 8-bit image
            PF_FOURCC = 0x4,
            PF_RGB = 0x40,
            PF_LUMINANCE = 0x20000,
        };
        // Caps and caps2 bits.
        enum : uint32_t {
            CAPS_COMPLEX = 0x8,
            CAPS_TEXTURE = 0x1000,
            CAPS_MIPMAP = 0x400000,
            CAPS2_CUBEMAP = 0x200,
            CAPS2_CUBEMAP_ALLFACES = 0xFE00,  // the cube map and its six faces
            CAPS2_VOLUME = 0x200000,
        };

        struct PIXELFORMAT {
            uint32_t Size;
            uint32_t Flags;
            uint32_t FourCC;
            uint32_t RGBBitCount;
            uint32_t RBitMask;
            uint32_t GBitMask;
            uint32_t BBitMask;
            uint32_t ABitMask;
        };

        uint8_t Magic[4];
        uint32_t Size;
        uint32_t Flags;
        uint32_t Height;
        uint32_t Width;
        uint32_t PitchOrLinearSize;
        uint32_t Depth;
        uint32_t MipMapCount;
        uint32_t Reserved1[11];
        PIXELFORMAT PixelFormat;
        uint32_t Caps;
        uint32_t Caps2;
        uint32_t Caps3;
        uint32_t Caps4;
        uint32_t Reserved2;

        // The file's bytes from the fields, and the fields from the file's bytes.
        void ToBytes(uint8_t* bytes) const;
        void FromBytes(const uint8_t* bytes);
    };

    // A four-character code as the file holds it (first character lowest).
    static constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
        return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
               (uint32_t(uint8_t(d)) << 24);
    }

    FClass* GetExportClass() override;
    const wchar_t* GetExtension(unsigned int) override { return L"dds"; }
    unsigned int GetExtensionCount() override { return 1; }
    // Writes the texture at path. Refused, logged, before the file is opened:
    // anything but a texture, a texture without levels or without its pixels
    // (render and depth targets), and one BuildHeaderFromImage cannot describe.
    int ExportObject(FObject* object, const wchar_t* path, FObject* options) override;

    // The DDS format code of a texture format (a FourCC for the DXT formats,
    // 0 for the formats DDS has no code for).
    static uint32_t GetDDSFormatFromImage(uint32_t format);
    // The header of the texture; false when a level's side is not a power of
    // two, a cube map is not square, or the type is none of the three.
    static bool BuildHeaderFromImage(const FTexture* texture, DDSFILEHEADER& header);
};
