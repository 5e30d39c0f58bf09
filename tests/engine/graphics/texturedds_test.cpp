// DDS files: the header field by field, the format chosen from FourCC codes
// and masks, levels and cube faces, damaged files, and textures written back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "texturefilebytes.h"
#include "texturefiles.h"

namespace textureddstest {

using texturefilebytes::Dds;
using texturefilebytes::FourCC;

// With empty pixels the result is the bare header, which the damaged-file test then cuts short.
Bytes File(const Dds& d, const Bytes& pixels) { return texturefilebytes::DdsFile(d, pixels); }

// Bytes count up from start and wrap after 255, so Sequence(3, 7) is 7, 8, 9 and a long run passes
// through 0. Neighbouring bytes always differ, so a swapped or shifted byte shows in a comparison.
// A count of 0 gives an empty block.
Bytes Sequence(uint64_t count, uint8_t start = 1) {
    Bytes bytes(count);
    for (uint64_t i = 0; i < count; i++) bytes[i] = static_cast<uint8_t>(start + i);
    return bytes;
}

// Reads four bytes with the lowest first and no bounds check, so callers must first know that
// offset + 3 lies inside the file. Each byte is widened before its shift, because a byte of 0x80
// or more shifted by 24 as a plain int would run into the sign bit.
uint32_t LE32(const Bytes& bytes, size_t offset) {
    return uint32_t(bytes[offset]) | (uint32_t(bytes[offset + 1]) << 8) | (uint32_t(bytes[offset + 2]) << 16) |
           (uint32_t(bytes[offset + 3]) << 24);
}

// Adds nothing to the shared fixture; it only gives these tests a suite of their own.
class TextureDdsTest : public TextureFileTest {};

// Each header goes through a real import, and the texture's format is compared with the expected
// one. A header whose format is not recognised still gives a texture, of FORMAT_UNKNOWN, and logs
// no error.
TEST_F(TextureDdsTest, FormatComesFromFourCCOrMasksInTheirOrder) {
    struct Case {
        const char* What;
        Dds Header;
        uint32_t Format;
    };
    // Sets only the pixel format's flags, bit count and masks; size and the other header fields
    // keep the defaults of Dds.
    auto masks = [](uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        Dds d;
        d.PixelFlags = flags;
        d.Bits = bits;
        d.R = r, d.G = g, d.B = b, d.A = a;
        return d;
    };
    // Clears the bit count and masks, so that only the code can lead to a format and the default
    // masks cannot stand in for it.
    auto fourcc = [](uint32_t code) {
        Dds d;
        d.PixelFlags = 0x4;
        d.FourCC = code;
        d.Bits = 0, d.R = 0, d.G = 0, d.B = 0, d.A = 0;
        return d;
    };
    // 0x100B leaves out bit 0x4, the header's width flag. The default pixel format stays in place,
    // so the unknown result comes from the missing flag alone.
    Dds noWidth;
    noWidth.Flags = 0x100B;
    // Several rows differ in one detail only. The X8R8G8B8 masks with flags 0x41 instead of 0x40
    // promise alpha without giving a mask for it, and match nothing. The A8 row with flags 3
    // instead of 2 is also unknown, so those flags are compared as a whole and not bit by bit.
    const Case cases[] = {
        {"A8R8G8B8", masks(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), FTexture::FORMAT_A8R8G8B8},
        {"A2R10G10B10 as the reader's masks", masks(0x41, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000),
         FTexture::FORMAT_A2R10G10B10},
        {"X8R8G8B8", masks(0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0), FTexture::FORMAT_X8R8G8B8},
        {"32 bits with alpha but no alpha mask", masks(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0), FTexture::FORMAT_UNKNOWN},
        {"R8G8B8", masks(0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0), FTexture::FORMAT_R8G8B8},
        {"A1R5G5B5", masks(0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000), FTexture::FORMAT_A1R5G5B5},
        {"A8L8", masks(0x20001, 16, 0xFF, 0, 0, 0xFF00), FTexture::FORMAT_A8L8},
        {"A4R4G4B4", masks(0x41, 16, 0xF00, 0xF0, 0xF, 0xF000), FTexture::FORMAT_A4R4G4B4},
        {"R5G6B5", masks(0x40, 16, 0xF800, 0x7E0, 0x1F, 0), FTexture::FORMAT_R5G6B5},
        {"X1R5G5B5", masks(0x40, 16, 0x7C00, 0x3E0, 0x1F, 0), FTexture::FORMAT_X1R5G5B5},
        {"A8: flags exactly 2", masks(0x2, 8, 0, 0, 0, 0xFF), FTexture::FORMAT_A8},
        {"L8", masks(0x20000, 8, 0xFF, 0, 0, 0), FTexture::FORMAT_L8},
        {"8 bits, flags 3", masks(0x3, 8, 0, 0, 0, 0xFF), FTexture::FORMAT_UNKNOWN},
        {"DXT1", fourcc(FourCC("DXT1")), FTexture::FORMAT_DXT1},
        {"DXT2", fourcc(FourCC("DXT2")), FTexture::FORMAT_DXT2},
        {"DXT3", fourcc(FourCC("DXT3")), FTexture::FORMAT_DXT3},
        {"DXT4", fourcc(FourCC("DXT4")), FTexture::FORMAT_DXT4},
        {"DXT5", fourcc(FourCC("DXT5")), FTexture::FORMAT_DXT5},
        {"36", fourcc(36), FTexture::FORMAT_A16B16G16R16},
        {"111", fourcc(111), FTexture::FORMAT_R16F},
        {"112", fourcc(112), FTexture::FORMAT_G16R16F},
        {"113", fourcc(113), FTexture::FORMAT_A16B16G16R16F},
        {"114", fourcc(114), FTexture::FORMAT_R32F},
        {"115", fourcc(115), FTexture::FORMAT_G32R32F},
        {"116", fourcc(116), FTexture::FORMAT_A32B32G32R32F},
        {"a FourCC it does not know", fourcc(FourCC("ATI2")), FTexture::FORMAT_UNKNOWN},
        {"written codes it does not read", fourcc(28), FTexture::FORMAT_UNKNOWN},
        {"no width flag", noWidth, FTexture::FORMAT_UNKNOWN},
    };
    for (const Case& c : cases) {
        // The expected format sets the amount of pixel data: 4 x 4 pixels take 64 bytes as
        // A8R8G8B8, but 8 bytes as DXT1, which is a single block.
        Bytes pixels = Sequence(FTexture::StaticGetSize(c.Format, 4, 4));
        WriteDisc("format.dds", File(c.Header, pixels));
        FTexture* texture = Import("format.dds");
        // Stops the test on null, since the checks below read through the pointer.
        ASSERT_NE(texture, nullptr) << c.What;
        EXPECT_EQ(texture->GetFormat(), c.Format) << c.What;
        EXPECT_EQ(texture->GetType(), uint32_t(FTexture::TYPE_2D)) << c.What;
        // An unknown format keeps the header's size and reads no pixels.
        EXPECT_EQ(texture->GetWidth(), 4u) << c.What;
        EXPECT_EQ(texture->GetHeight(), 4u) << c.What;
        EXPECT_EQ(texture->GetBlockSize(), pixels.size()) << c.What;
        texture->Release();
    }
    EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(TextureDdsTest, PixelsArriveInTheTexturesOwnOrder) {
    // A8R8G8B8 pixels are stored blue, green, red, alpha; R5G6B5 low byte first.
    Dds argb;
    argb.Width = 2, argb.Height = 1;
    // As a little-endian number the first pixel is 0x40302010: alpha 0x40, red 0x30, green 0x20,
    // blue 0x10. The block holds the same number with its highest byte first, so the four bytes
    // arrive reversed.
    WriteDisc("argb.dds", File(argb, {0x10, 0x20, 0x30, 0x40, 0x11, 0x21, 0x31, 0x41}));
    FTexture* texture = Import("argb.dds");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Block(texture), (Bytes{0x40, 0x30, 0x20, 0x10, 0x41, 0x31, 0x21, 0x11}));
    texture->Release();

    Dds rgb565;
    rgb565.Width = 1, rgb565.Height = 1, rgb565.PixelFlags = 0x40, rgb565.Bits = 16;
    rgb565.R = 0xF800, rgb565.G = 0x7E0, rgb565.B = 0x1F, rgb565.A = 0;
    // The file's bytes 0x1F, 0xF8 make the value 0xF81F, full red and blue without green. The swap
    // goes by pixel size: two bytes here, four in the case above.
    WriteDisc("565.dds", File(rgb565, {0x1F, 0xF8}));
    texture = Import("565.dds");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Block(texture), (Bytes{0xF8, 0x1F}));
    texture->Release();
}

// Folding case by setting bit 0x20 in each byte would also turn a null byte into a space, so the
// rows with a wrong fourth character matter as much as those with wrong letters.
TEST_F(TextureDdsTest, MagicIgnoresLetterCaseOnly) {
    const struct {
        const char* Magic;
        bool Accepted;
    } cases[] = {{"DDS ", true},   {"dds ", true},  {"dDs ", true}, {"DDS_", false},
                 {"DDS\0", false}, {"EDS ", false}, {" DDS", false}};
    for (const auto& c : cases) {
        Dds d;
        d.Magic = c.Magic;
        WriteDisc("magic.dds", File(d, Sequence(64)));
        FTexture* texture = Import("magic.dds");
        EXPECT_EQ(texture != nullptr, c.Accepted) << c.Magic;
        // TakeErrors also resets the count, so each round sees only its own errors: none for an
        // accepted file, exactly one for a refused file.
        EXPECT_EQ(TakeErrors(), c.Accepted ? 0 : 1) << c.Magic;
        if (texture) texture->Release();
    }
}

TEST_F(TextureDdsTest, LevelsAndCubeFacesFollowTheHeader) {
    struct Case {
        const char* What;
        uint32_t Side, MipMapCount, Levels;
        bool Cube;
    };
    // Levels is the count the texture should end up with. A chain halves the side down to 1, so
    // side 64 gives 64, 32, 16, 8, 4, 2, 1: seven levels, even when the header asks for 12.
    const Case cases[] = {
        {"count 0 is one level", 8, 0, 1, false},
        {"count 1", 8, 1, 1, false},
        {"count 3", 8, 3, 3, false},
        {"a count beyond the chain is the chain", 64, 12, 7, false},
        {"a count of 2^32 - 1 is the chain", 4, 0xFFFFFFFF, 3, false},
        {"cube map with levels", 4, 3, 3, true},
        {"cube map of one level", 2, 0, 1, true},
    };
    for (const Case& c : cases) {
        Dds d;
        d.Width = c.Side, d.Height = c.Side, d.MipMapCount = c.MipMapCount;
        // 0xFE00 is the cube map bit 0x200 together with the six face bits 0x400 to 0x8000.
        d.Caps2 = c.Cube ? 0xFE00 : 0;
        uint64_t face = 0;
        // Adds up the bytes of one face at four bytes per pixel. Side 8 with three levels gives 4
        // x (64 + 16 + 4) = 336; the cube of side 4 gives 84 per face and 504 for the file.
        for (uint32_t level = 0; level < c.Levels; level++) face += 4 * (c.Side >> level) * (c.Side >> level);
        uint32_t faces = c.Cube ? 6 : 1;
        Bytes pixels = Sequence(face * faces);
        WriteDisc("levels.dds", File(d, pixels));
        FTexture* texture = Import("levels.dds");
        ASSERT_NE(texture, nullptr) << c.What;
        EXPECT_EQ(texture->GetMipLevelCount(), c.Levels) << c.What;
        EXPECT_EQ(texture->GetType(), uint32_t(c.Cube ? FTexture::TYPE_CUBE : FTexture::TYPE_2D)) << c.What;
        EXPECT_EQ(texture->GetFaceSize(), face) << c.What;
        ASSERT_EQ(texture->GetBlockSize(), pixels.size()) << c.What;
        // Faces and levels in file order, each pixel turned around; the last
        // face's last level ends the block.
        Bytes expected = pixels;
        // Turns each four-byte pixel from the file's blue, green, red, alpha into the block's
        // alpha, red, green, blue.
        for (size_t i = 0; i < expected.size(); i += 4) std::reverse(expected.begin() + i, expected.begin() + i + 4);
        EXPECT_EQ(Block(texture), expected) << c.What;
        // Side of the smallest level: 64 >> 6 is 1 for the full chain, and 8 >> 0 is 8 where there
        // is one level. The end of that level must meet the end of the block, so no padding may
        // follow it.
        uint32_t lastSide = c.Side >> (c.Levels - 1);
        EXPECT_EQ(texture->GetPixels(faces - 1, c.Levels - 1) + 4 * lastSide * lastSide,
                  texture->GetPixelData() + pixels.size())
            << c.What;
        texture->Release();
    }
    EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(TextureDdsTest, DamagedFilesAreRefusedWithOneLineAndTheTargetStaysAsItWas) {
    Dds plain;
    Dds volume;
    // 0x200000 is the volume bit of the header's second caps field.
    volume.Caps2 = 0x200000;
    Dds zeroWidth;
    zeroWidth.Width = 0;
    Dds wide;
    wide.Width = 8193;
    Dds huge;
    // Both sides are exactly at the limit of 8192, so the side check lets them pass. Code 116 is
    // A32B32G32R32F with 16 bytes per pixel, which makes 8192 x 8192 x 16 = 1 GiB, well above the
    // block limit.
    huge.Width = 8192, huge.Height = 8192, huge.PixelFlags = 0x4, huge.FourCC = 116;
    Dds chain;
    chain.MipMapCount = 3;  // 64 + 16 + 4 bytes of pixels
    Bytes header = File(plain, {});
    // The short files stop just before what they need: 127 of the 128 header bytes, 63 of 64 pixel
    // bytes, and 80 of the chain's 84, where only the 1 x 1 level is missing.
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"header cut short", Bytes(header.begin(), header.begin() + 127)},
        {"pixels cut short", File(plain, Sequence(63))},
        {"the last level missing", File(chain, Sequence(80))},
        {"volume texture", File(volume, Sequence(64))},
        {"zero width", File(zeroWidth, Sequence(64))},
        {"side above 8192", File(wide, Sequence(64))},
        {"block above 256 MiB", File(huge, Sequence(64))},
    };
    ExpectEachRefused("damaged.dds", cases);
    // Starts as a 2 x 2 L8 texture, unlike the file imported into it later, so a target left
    // unchanged would show in its format.
    FTexture* existing = Make<FTexture>("Kept");
    ASSERT_TRUE(existing->Init(FTexture::TYPE_2D, FTexture::FORMAT_L8, 2, 2, 0, 1, 0));
    uint64_t id = existing->GetResID();
    // A missing file.
    EXPECT_EQ(Import("missing.dds"), nullptr);
    EXPECT_EQ(TakeErrors(), 1);
    // A good file fills the existing texture and renews its identifier.
    WriteDisc("good.dds", File(plain, Sequence(64)));
    // Import returns the target itself and not a second object, so the one Release at the end is
    // enough.
    EXPECT_EQ(Import("good.dds", existing), existing);
    EXPECT_EQ(existing->GetFormat(), uint32_t(FTexture::FORMAT_A8R8G8B8));
    EXPECT_NE(existing->GetResID(), id);
    EXPECT_EQ(existing->GetName(), FName("Kept"));
    existing->Release();
}

TEST_F(TextureDdsTest, HeadersWrittenForTextures) {
    struct Case {
        const char* What;
        uint32_t Type, Format, Width, Height, Levels;
        uint32_t Flags, PitchOrLinearSize, MipMapCount, Caps, Caps2;
        uint32_t PixelFlags, FourCCOrBits;
    };
    // Flags 0x80006 mark the size field as the bytes of the top level, as for DXT1 at 8 x 8: four
    // blocks of 8 bytes, 32. Flags 0xE mark it as the bytes of one row, as for R8G8B8: 16 x 3 =
    // 48. A texture of one level writes a mip count of 0 and caps 0x1000; with more levels the
    // caps become 0x401008. Levels 0 asks Init for the full chain, which is four levels at 8 x 8.
    const Case cases[] = {
        {"DXT1 8 x 8", FTexture::TYPE_2D, FTexture::FORMAT_DXT1, 8, 8, 0, 0x80006, 32, 4, 0x401008, 0, 0x4,
         FourCC("DXT1")},
        {"1 x 1: no mip caps", FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 1, 1, 0, 0xE, 4, 0, 0x1000, 0, 0x41, 32},
        {"cube of DXT5", FTexture::TYPE_CUBE, FTexture::FORMAT_DXT5, 8, 8, 1, 0x80006, 64, 0, 0x1000, 0xFE00, 0x4,
         FourCC("DXT5")},
        {"R8G8B8 pitch", FTexture::TYPE_2D, FTexture::FORMAT_R8G8B8, 16, 4, 2, 0xE, 48, 2, 0x401008, 0, 0x40, 24},
        {"A8 by its code", FTexture::TYPE_2D, FTexture::FORMAT_A8, 4, 4, 1, 0xE, 4, 0, 0x1000, 0, 0x4, 28},
        {"L8 without a code", FTexture::TYPE_2D, FTexture::FORMAT_L8, 4, 4, 1, 0xE, 4, 0, 0x1000, 0, 0x4, 0},
    };
    for (const Case& c : cases) {
        FTexture* texture = Make<FTexture>();
        ASSERT_TRUE(texture->Init(c.Type, c.Format, c.Width, c.Height, 0, c.Levels, 0));
        FtMemFill(texture->GetPixelData(), 0x33, static_cast<unsigned long>(texture->GetBlockSize()));
        ASSERT_EQ(Export(texture, "header.dds"), 1) << c.What;
        Bytes file;
        ASSERT_TRUE(ReadSave("header.dds", file));
        // The file is the 4-byte magic, a 124-byte header and the whole block. This must hold
        // before the reads at fixed offsets below, hence the assertion.
        ASSERT_EQ(file.size(), 128 + texture->GetBlockSize()) << c.What;
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'D', 'D', 'S', ' '}));
        EXPECT_EQ(LE32(file, 4), 124u);
        EXPECT_EQ(LE32(file, 8), c.Flags) << c.What;
        EXPECT_EQ(LE32(file, 12), c.Height) << c.What;
        EXPECT_EQ(LE32(file, 16), c.Width) << c.What;
        EXPECT_EQ(LE32(file, 20), c.PitchOrLinearSize) << c.What;
        EXPECT_EQ(LE32(file, 28), c.MipMapCount) << c.What;
        // Size of the pixel format structure that starts here, at offset 76 counted from the
        // magic.
        EXPECT_EQ(LE32(file, 76), 32u);
        EXPECT_EQ(LE32(file, 80), c.PixelFlags) << c.What;
        // With flag 0x4 the format is named by the code at offset 84; otherwise the bit count at
        // 88 is the one to compare.
        EXPECT_EQ(LE32(file, c.PixelFlags == 0x4 ? 84 : 88), c.FourCCOrBits) << c.What;
        EXPECT_EQ(LE32(file, 108), c.Caps) << c.What;
        EXPECT_EQ(LE32(file, 112), c.Caps2) << c.What;
        texture->Release();
    }
    EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(TextureDdsTest, TexturesTheHeaderCannotDescribeOrWithoutPixelsAreRefused) {
    struct Case {
        const char* What;
        uint32_t Type, Width, Height, Flags, Levels;
    };
    const Case cases[] = {
        {"100 is no power of two", FTexture::TYPE_2D, 100, 64, 0, 1},
        {"no width", FTexture::TYPE_2D, 0, 4, 0, 1},
        {"cube not square", FTexture::TYPE_CUBE, 8, 4, 0, 1},
        {"render target", FTexture::TYPE_2D, 8, 8, FTexture::FLAG_RENDERTARGET, 1},
        {"depth target", FTexture::TYPE_SURFACE, 8, 8, FTexture::FLAG_DEPTHTARGET, 1},
    };
    for (const Case& c : cases) {
        FTexture* texture = Make<FTexture>();
        // Init accepts all of these shapes, so the refusal checked below comes from the exporter.
        ASSERT_TRUE(texture->Init(c.Type, FTexture::FORMAT_A8R8G8B8, c.Width, c.Height, c.Flags, c.Levels, 0));
        EXPECT_EQ(Export(texture, "refused.dds"), 0) << c.What;
        EXPECT_EQ(TakeErrors(), 1) << c.What;
        // A refused export must not leave even an empty or partial file behind.
        EXPECT_FALSE(SaveExists("refused.dds")) << c.What;
        texture->Release();
    }
    // A texture never shaped has no levels; a movie is no texture.
    FTexture* empty = Make<FTexture>();
    // ExportObject takes any object, so passing a movie compiles and the exporter has to check the
    // class when it runs.
    FObject* exporter = FObject::StaticConstructObject(FExportTextureDDS::StaticGetClass(), nullptr, FName::NONE,
                                                       FName::NONE, FObject::FLAG_TRANSIENT);
    FMovie* movie = Make<FMovie>();
    EXPECT_EQ(static_cast<FExport*>(exporter)->ExportObject(empty, L"save:refused.dds", nullptr), 0);
    EXPECT_EQ(static_cast<FExport*>(exporter)->ExportObject(movie, L"save:refused.dds", nullptr), 0);
    // Both calls are counted together, one error each.
    EXPECT_EQ(TakeErrors(), 2);
    EXPECT_FALSE(SaveExists("refused.dds"));
    movie->Release();
    exporter->Release();
    empty->Release();
}

TEST_F(TextureDdsTest, ExportedFilesReadBackToTheSameBlockAndTheTextureStaysAsItWas) {
    struct Case {
        const char* What;
        uint32_t Type, Format, Width, Height, Levels;
    };
    const Case cases[] = {
        {"A8R8G8B8 chain", FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 8, 4, 0},
        {"R5G6B5", FTexture::TYPE_2D, FTexture::FORMAT_R5G6B5, 4, 4, 1},
        {"X1R5G5B5", FTexture::TYPE_2D, FTexture::FORMAT_X1R5G5B5, 4, 4, 2},
        {"R8G8B8", FTexture::TYPE_2D, FTexture::FORMAT_R8G8B8, 2, 8, 0},
        {"DXT1 chain", FTexture::TYPE_2D, FTexture::FORMAT_DXT1, 16, 16, 0},
        {"DXT3 cube", FTexture::TYPE_CUBE, FTexture::FORMAT_DXT3, 8, 8, 0},
        {"A16B16G16R16F", FTexture::TYPE_2D, FTexture::FORMAT_A16B16G16R16F, 2, 2, 1},
    };
    for (const Case& c : cases) {
        FTexture* texture = Make<FTexture>();
        ASSERT_TRUE(texture->Init(c.Type, c.Format, c.Width, c.Height, 0, c.Levels, 0));
        // Starts at 7 and fills the whole block, so every level and face holds data that a wrong
        // offset or byte order would disturb.
        Bytes block = Sequence(texture->GetBlockSize(), 7);
        memcpy(texture->GetPixelData(), block.data(), block.size());
        ASSERT_EQ(Export(texture, "back.dds"), 1) << c.What;
        // Pixels change byte order on the way to the file. Comparing the block after the export
        // shows that the swap was not left behind in the texture's own memory.
        EXPECT_EQ(Block(texture), block) << c.What;
        Bytes file;
        ASSERT_TRUE(ReadSave("back.dds", file));
        // Export writes to the save area while Import reads from the disc, so the file is carried
        // across by hand.
        WriteDisc("back.dds", file);
        FTexture* read = Import("back.dds");
        ASSERT_NE(read, nullptr) << c.What;
        EXPECT_EQ(read->GetFormat(), c.Format) << c.What;
        EXPECT_EQ(read->GetType(), c.Type) << c.What;
        // Compared with the texture and not with c.Levels, where 0 means the full chain. A single
        // level is written as count 0 and read back as one level.
        EXPECT_EQ(read->GetMipLevelCount(), texture->GetMipLevelCount()) << c.What;
        EXPECT_EQ(Block(read), block) << c.What;
        read->Release();
        texture->Release();
    }
    // Export and import are not symmetric: these come back "Unknown".
    for (uint32_t format : {FTexture::FORMAT_A2R10G10B10, FTexture::FORMAT_A8, FTexture::FORMAT_A8L8}) {
        FTexture* texture = Make<FTexture>();
        ASSERT_TRUE(texture->Init(FTexture::TYPE_2D, format, 4, 4, 0, 1, 0));
        ASSERT_EQ(Export(texture, "odd.dds"), 1);
        Bytes file;
        ASSERT_TRUE(ReadSave("odd.dds", file));
        WriteDisc("odd.dds", file);
        FTexture* read = Import("odd.dds");
        ASSERT_NE(read, nullptr);
        // The import succeeds and only the format is lost. A8, for example, is written as code 28,
        // which the reader does not recognise.
        EXPECT_EQ(read->GetFormat(), uint32_t(FTexture::FORMAT_UNKNOWN)) << format;
        read->Release();
        texture->Release();
    }
    EXPECT_EQ(TakeErrors(), 0);
}

}  // namespace textureddstest
