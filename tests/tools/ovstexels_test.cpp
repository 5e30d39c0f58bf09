// The "texels" statement: PNG pictures stored as bare RGB5A3 texels in 4 x 4
// tiles, the texel encoding at both sides of the opaque limit, and pictures
// whose sides no tile fits refused with the file named.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/core/blob.h"
#include "engine/core/storage.h"
#include "tools/ovsfilesystem.h"
#include "tools/ovstexels.h"
#include "tools/ovstoolfixture.h"

namespace ovstexelstest {

// The length field counts the data alone, while the CRC covers type and data but not the length;
// hence the two are joined in one body first. The type must have four characters, since exactly
// four are read.
void Chunk(std::string& out, const char* type, const std::string& data) {
    const uint32_t length = uint32_t(data.size());
    for (int i = 3; i >= 0; i--) out += char(length >> (8 * i));
    const std::string body = std::string(type, 4) + data;
    out += body;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    for (int i = 3; i >= 0; i--) out += char(crc >> (8 * i));
}

// An RGBA PNG of the pixels (4 bytes each, rows top first).
std::string Png(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    for (uint32_t v : {width, height}) {
        for (int i = 3; i >= 0; i--) header += char(v >> (8 * i));
    }
    // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace 0. The length 5
    // is given because the string would otherwise end at its first zero byte.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    Chunk(out, "IHDR", header);
    std::string raw;
    for (uint32_t y = 0; y < height; y++) {
        // Each row starts with its filter byte, 0 for unfiltered, so an 8 x 4 picture packs 4 * (1
        // + 32) = 132 bytes.
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(rgba.data()) + size_t(y) * width * 4, size_t(width) * 4);
    }
    // compressBound is the worst case, so compress cannot run out of room; size goes in as the
    // capacity and comes back as the bytes used.
    std::vector<Bytef> packed(compressBound(uLong(raw.size())));
    uLongf size = uLongf(packed.size());
    compress(packed.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    Chunk(out, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), size));
    Chunk(out, "IEND", "");
    return out;
}

TEST(OvsTexelsTest, TexelsAreOpaqueFromAlpha224On) {
    // From alpha 224 on, the top bit is set and each colour keeps five bits. Below it, alpha keeps
    // three bits and each colour four: 0x7F gives 3, and 0x12, 0x34, 0x56 give 1, 3, 5, hence
    // 0x3135.
    const struct {
        uint8_t r, g, b, a;
        uint16_t texel;
    } kCases[] = {
        {255, 255, 255, 255, 0xFFFF}, {0, 0, 0, 255, 0x8000},   {255, 0, 0, 224, 0xFC00},
        {0, 255, 0, 224, 0x83E0},     {0, 0, 255, 255, 0x801F}, {255, 255, 255, 223, 0x6FFF},
        {0x80, 0x40, 0x20, 0, 0x0842}, {0x12, 0x34, 0x56, 0x7F, 0x3135},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(FOvsTexels::StaticRGB5A3(c.r, c.g, c.b, c.a), c.texel) << int(c.r) << " " << int(c.a);
    }
}

class OvsTexelsStatementTest : public ovstooltest::OvsToolTest {};

TEST_F(OvsTexelsStatementTest, APictureIsStoredTileByTileAsABlob) {
    // 8 x 4: two tiles side by side; the pixel's red is its x, green its y.
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < 4; y++) {
        for (uint32_t x = 0; x < 8; x++) {
            // Only the last pixel is transparent, so one picture holds both forms of texel.
            rgba.insert(rgba.end(), {uint8_t(x * 32), uint8_t(y * 64), 0, uint8_t(x == 7 && y == 3 ? 0 : 255)});
        }
    }
    WriteFile("p.png", Png(8, 4, rgba));
    ASSERT_EQ(Build("storage S\ntexels P p.png\n"), 0) << std::string(Errors().begin(), Errors().end());
    ASSERT_NE(FStorage::StaticLoadStorage(FOvsFileSystem::ToWidePath(PathOf("out.ovs")), 0, 0), nullptr);
    FObject* object = FStorage::StaticLoadObject("S", "P", -1, 0);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->IsKindOf(FBlob::StaticGetClass()));
    FBlob* blob = static_cast<FBlob*>(object);
    ASSERT_EQ(blob->GetSize(), 8u * 4u * 2u);
    // A texel is stored high byte first, whatever the host's order.
    auto texel = [&](size_t index) { return uint16_t((blob->GetData()[2 * index] << 8) | blob->GetData()[2 * index + 1]); };
    for (uint32_t tile = 0; tile < 2; tile++) {
        for (uint32_t y = 0; y < 4; y++) {
            for (uint32_t x = 0; x < 4; x++) {
                const uint32_t px = tile * 4 + x;
                // A whole tile of 16 texels precedes the next: pixel (5, 2) is at 16 + 2 * 4 + 1 =
                // 25, where plain rows would put it at 21.
                const size_t at = tile * 16 + y * 4 + x;
                const uint8_t alpha = px == 7 && y == 3 ? 0 : 255;
                EXPECT_EQ(texel(at), FOvsTexels::StaticRGB5A3(uint8_t(px * 32), uint8_t(y * 64), 0, alpha))
                    << px << "," << y;
            }
        }
    }
    object->Release();
}

TEST_F(OvsTexelsStatementTest, SidesThatAreNoMultipleOfFourAreRefused) {
    for (uint32_t width : {3u, 6u}) {
        // Four rows of width * 4 bytes; the height fits a tile, so the width alone causes the
        // refusal.
        WriteFile("odd.png", Png(width, 4, std::vector<uint8_t>(size_t(width) * 16, 0xFF)));
        m_Session.GetLog().Clear();
        EXPECT_NE(Build("storage S\ntexels P odd.png\n"), 0) << width;
        EXPECT_TRUE(Logged(L"odd.png: the picture is " + std::to_wstring(width) + L" x 4; texels need sides"))
            << std::string(Errors().begin(), Errors().end());
    }
    WriteFile("bad.png", "\x89PNG");
    m_Session.GetLog().Clear();
    EXPECT_NE(Build("storage S\ntexels P bad.png\n"), 0);
    EXPECT_TRUE(Logged(L"bad.png: not a PNG picture libpng reads"));
}

}  // namespace ovstexelstest
