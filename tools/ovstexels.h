// Pictures as bare texel blocks for the storage tool's "texels" statement:
// a PNG picture converted into the console's RGB5A3 texels in 4 x 4 tiles,
// stored as a blob with no header (the save banner's pictures take them so).
//
// Each texel is a big-endian u16: with bit 15 set, an opaque texel of 5 bits
// each of red, green and blue; with bit 15 clear, 3 bits of alpha and 4 bits
// each of red, green and blue. The tiles run left to right, then top to
// bottom, and the texels of a tile row by row, so a W x H picture takes
// W x H x 2 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FTexture;

class FOvsTexels {
public:
    // The largest side the statement takes.
    static constexpr uint32_t kMaxSide = 1024;

    // One RGB5A3 texel from 8-bit red, green, blue and alpha: alpha from 224
    // on is opaque.
    static uint16_t StaticRGB5A3(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // The tiled texels of a picture the tool read (L8, A8L8, R8G8B8 or
    // A8R8G8B8, one level). False with a reason when its sides are not
    // multiples of 4 up to kMaxSide, or its format is none of these.
    static bool StaticFromTexture(const FTexture* texture, std::vector<uint8_t>& out, std::string& error);
    // The tiled texels of a PNG file; false with a reason naming the file.
    static bool StaticFromPng(const std::string& path, std::vector<uint8_t>& out, std::string& error);
};
