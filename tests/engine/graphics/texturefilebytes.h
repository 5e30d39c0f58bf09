// Byte builders for DDS and TGA files, field by field, so a test shows the
// files it reads. Shared by the texture file suites and the storage tool's.
#pragma once

#include <cstdint>
#include <vector>

namespace texturefilebytes {

inline void PushLE16(std::vector<uint8_t>& bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}
inline void PushLE32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline uint32_t FourCC(const char* code) {
    return uint32_t(uint8_t(code[0])) | (uint32_t(uint8_t(code[1])) << 8) | (uint32_t(uint8_t(code[2])) << 16) |
           (uint32_t(uint8_t(code[3])) << 24);
}

// One DDS file's header values; everything else is as common writers set it.
// The defaults describe a 4 x 4 A8R8G8B8 image of one level.
struct Dds {
    uint32_t Width = 4;
    uint32_t Height = 4;
    uint32_t MipMapCount = 0;
    uint32_t PixelFlags = 0x41;
    uint32_t FourCC = 0;
    uint32_t Bits = 32;
    uint32_t R = 0xFF0000, G = 0xFF00, B = 0xFF, A = 0xFF000000;
    uint32_t Flags = 0x100F;
    uint32_t Caps2 = 0;
    const char* Magic = "DDS ";
};

// The file: the 128 header bytes, then the pixels.
inline std::vector<uint8_t> DdsFile(const Dds& d, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> bytes(d.Magic, d.Magic + 4);
    for (uint32_t v : {124u, d.Flags, d.Height, d.Width, 0u, 0u, d.MipMapCount}) PushLE32(bytes, v);
    for (int i = 0; i < 11; i++) PushLE32(bytes, 0);
    for (uint32_t v : {32u, d.PixelFlags, d.FourCC, d.Bits, d.R, d.G, d.B, d.A}) PushLE32(bytes, v);
    for (uint32_t v : {d.MipMapCount > 1 ? 0x401008u : 0x1000u, d.Caps2, 0u, 0u, 0u}) PushLE32(bytes, v);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

// One TGA file: its header fields and the bytes after the header.
struct Tga {
    uint8_t Type = 2;
    uint16_t Width = 1, Height = 1;
    uint8_t Depth = 32;
    uint8_t Descriptor = 0x20;
    uint8_t MapType = 0;
    uint16_t First = 0, MapLength = 0;
    uint8_t EntryBits = 0;
    std::vector<uint8_t> Id, Map, Data;
    uint8_t IdLength = 0xFF;  // 0xFF: the length of Id
};

inline std::vector<uint8_t> TgaFile(const Tga& t) {
    std::vector<uint8_t> bytes = {t.IdLength == 0xFF ? static_cast<uint8_t>(t.Id.size()) : t.IdLength, t.MapType,
                                  t.Type};
    PushLE16(bytes, t.First);
    PushLE16(bytes, t.MapLength);
    bytes.push_back(t.EntryBits);
    PushLE16(bytes, 0);
    PushLE16(bytes, 0);
    PushLE16(bytes, t.Width);
    PushLE16(bytes, t.Height);
    bytes.push_back(t.Depth);
    bytes.push_back(t.Descriptor);
    for (const std::vector<uint8_t>* part : {&t.Id, &t.Map, &t.Data})
        bytes.insert(bytes.end(), part->begin(), part->end());
    return bytes;
}

}  // namespace texturefilebytes
