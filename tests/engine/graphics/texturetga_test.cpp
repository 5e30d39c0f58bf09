// TGA files: each image type and origin, run-length packets, colour maps,
// the mip chain built after import, damaged files, and textures written as
// 32-bit top-left images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/texturefilter.h"
#include "texturefilebytes.h"
#include "texturefiles.h"

namespace texturetgatest {

using texturefilebytes::Tga;

// Shortens the call for the tests below, which also have a fixture field and a case field with
// this name.
Bytes File(const Tga& t) { return texturefilebytes::TgaFile(t); }

// 24-bit pixel n as the file holds it (blue, green, red) and as an R8G8B8
// texture holds it.
Bytes FilePixel(uint8_t n) { return {n, static_cast<uint8_t>(n + 100), static_cast<uint8_t>(n + 200)}; }
// The reverse of FilePixel: pixel 1 is 1, 101, 201 in the file and 201, 101, 1 in the texture. The
// two must change together, because the tests build files from one and expectations from the
// other. A number above 55 would wrap the channel that adds 200.
Bytes TexturePixel(uint8_t n) { return {static_cast<uint8_t>(n + 200), static_cast<uint8_t>(n + 100), n}; }

// Lays the parts end to end, so single packet header bytes can be mixed with whole pixels in one
// list.
Bytes Join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Level 0 of a texture.
Bytes Level0(FTexture* texture) {
    // The size comes from the format and the sides of the top level, so the smaller levels built
    // by an import stay out of the comparison. A null texture is not handled here, which is why
    // callers assert on the import first.
    const uint8_t* pixels = texture->GetPixels(0, 0);
    uint64_t size = FTexture::StaticGetSize(texture->GetFormat(), texture->GetWidth(), texture->GetHeight());
    return Bytes(pixels, pixels + size);
}

class TextureTgaTest : public TextureFileTest {};

TEST_F(TextureTgaTest, BottomLeft32BitImageIsTurnedAndItsPixelsPlaced) {
    Tga t;
    // Bits 4 and 5 of the descriptor are clear, which in TGA puts the first pixel at the bottom
    // left. The low four bits announce 8 bits of alpha.
    t.Width = 2, t.Height = 2, t.Descriptor = 0x08;
    // File rows bottom first: (1 2 3 4) (5 6 7 8), then (9 10 11 12) (13 14 15 16).
    t.Data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    WriteDisc("bl.tga", File(t));
    FTexture* texture = Import("bl.tga");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetFormat(), uint32_t(FTexture::FORMAT_A8R8G8B8));
    // The file holds one image; the import adds the 1 x 1 level below the 2 x 2 one.
    EXPECT_EQ(texture->GetMipLevelCount(), 2u);
    // Row 0 is the file's last row; each pixel A, R, G, B from blue, green, red, alpha.
    EXPECT_EQ(Level0(texture), (Bytes{12, 11, 10, 9, 16, 15, 14, 13, 4, 3, 2, 1, 8, 7, 6, 5}));
    texture->Release();
    EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(TextureTgaTest, EveryOriginOfEveryKindOfDataEndsAtTheTopLeft) {
    // A 3 x 2 image of pixels 1 to 6 in file order, as raw true colour, run-
    // length true colour, raw and run-length colour-mapped (first entry 10).
    Bytes raw = Join({FilePixel(1), FilePixel(2), FilePixel(3), FilePixel(4), FilePixel(5), FilePixel(6)});
    // A packet header below 0x80 announces its value plus one raw pixels: 0x02 brings three, 0x00
    // one and 0x01 two, which makes the six pixels of the image.
    Bytes rle = Join(
        {{0x02}, FilePixel(1), FilePixel(2), FilePixel(3), {0x00}, FilePixel(4), {0x01}, FilePixel(5), FilePixel(6)});
    Bytes map = Join({FilePixel(1), FilePixel(2), FilePixel(3), FilePixel(4), FilePixel(5), FilePixel(6)});
    // With the first entry at 10, index 10 picks entry 0 of the map, which is pixel 1, and index
    // 15 picks pixel 6.
    Bytes indices = {10, 11, 12, 13, 14, 15};
    // Mixes both packet kinds: 0x01 copies indices 10 and 11, 0x80 is a run of just one (12), and
    // 0x02 copies the last three.
    Bytes rleIndices = {0x01, 10, 11, 0x80, 12, 0x02, 13, 14, 15};
    struct Kind {
        const char* What;
        uint8_t Type;
        Bytes Data;
        bool Mapped;
    };
    const Kind kinds[] = {
        {"raw", 2, raw, false},
        {"run-length", 10, rle, false},
        {"mapped", 1, indices, true},
        {"mapped run-length", 9, rleIndices, true},
    };
    // Bit 4 of the descriptor means columns run from the right, bit 5 means rows run from the top.
    // For 0x10 the file's first row 1 2 3 is the bottom row written from the right, so it reads 3
    // 2 1 there, and 6 5 4 stands above it.
    const struct {
        uint8_t Descriptor;
        uint8_t Order[6];  // the file's pixel numbers, rows from the top
    } origins[] = {
        {0x00, {4, 5, 6, 1, 2, 3}},  // bottom left: vertical flip
        {0x10, {6, 5, 4, 3, 2, 1}},  // bottom right: both
        {0x20, {1, 2, 3, 4, 5, 6}},  // top left: as read
        {0x30, {3, 2, 1, 6, 5, 4}},  // top right: each row mirrored
    };
    // All sixteen pairs of kind and origin must give the same picture for the same origin, so a
    // flip that works on raw data but not on unpacked or mapped data shows up.
    for (const Kind& kind : kinds) {
        for (const auto& origin : origins) {
            Tga t;
            t.Type = kind.Type, t.Width = 3, t.Height = 2, t.Descriptor = origin.Descriptor;
            // In a mapped file the depth is the width of an index; the colour depth then comes
            // from the map's entry bits.
            t.Depth = kind.Mapped ? 8 : 24;
            // The commas make this one statement, so the condition covers all five assignments. A
            // true-colour file keeps the defaults and has no map.
            if (kind.Mapped) t.MapType = 1, t.First = 10, t.MapLength = 6, t.EntryBits = 24, t.Map = map;
            t.Data = kind.Data;
            WriteDisc("origin.tga", File(t));
            FTexture* texture = Import("origin.tga");
            // This has to be an assertion that ends the test, because the lines after it use the
            // pointer.
            ASSERT_NE(texture, nullptr) << kind.What << " " << int(origin.Descriptor);
            EXPECT_EQ(texture->GetFormat(), uint32_t(FTexture::FORMAT_R8G8B8));
            Bytes expected;
            for (uint8_t n : origin.Order) {
                Bytes p = TexturePixel(n);
                expected.insert(expected.end(), p.begin(), p.end());
            }
            EXPECT_EQ(Level0(texture), expected) << kind.What << " " << int(origin.Descriptor);
            texture->Release();
        }
    }
    EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(TextureTgaTest, PixelDepthsAndMapEntriesGiveTheirFormats) {
    struct Case {
        const char* What;
        Tga File;
        uint32_t Format;
        Bytes Level0;
    };
    std::vector<Case> cases;
    {
        Tga t;  // 16-bit A1R5G5B5 (alpha, red 31)
        // The file's little-endian pair 00 FC is the value 0xFC00: alpha 1, red 31, green and blue
        // 0. The texture keeps the high byte first, hence FC 00 in the expectation.
        t.Depth = 16, t.Data = {0x00, 0xFC};
        cases.push_back({"16-bit", t, FTexture::FORMAT_A1R5G5B5, {0xFC, 0x00}});
    }
    {
        Tga t;  // grey becomes alpha
        t.Type = 3, t.Depth = 8, t.Data = {0x42};
        cases.push_back({"grey", t, FTexture::FORMAT_A8, {0x42}});
    }
    {
        Tga t;  // grey, run-length: a run of two
        // 0x81 has the run bit set and a count of 1 + 1, so the single grey byte after it fills
        // both pixels.
        t.Type = 11, t.Depth = 8, t.Width = 2, t.Data = {0x81, 0x42};
        cases.push_back({"grey run-length", t, FTexture::FORMAT_A8, {0x42, 0x42}});
    }
    {
        Tga t;  // 32-bit map entries
        t.Type = 1, t.Depth = 8, t.MapType = 1, t.MapLength = 2, t.EntryBits = 32;
        // Index 1 picks the second entry, 5 6 7 8 in file order, which the texture holds as 8 7 6
        // 5.
        t.Map = {1, 2, 3, 4, 5, 6, 7, 8}, t.Data = {1};
        cases.push_back({"32-bit entries", t, FTexture::FORMAT_A8R8G8B8, {8, 7, 6, 5}});
    }
    {
        Tga t;  // 16-bit map entries, first entry 200, run-length
        t.Type = 9, t.Depth = 8, t.Width = 3, t.MapType = 1, t.First = 200, t.MapLength = 2, t.EntryBits = 16;
        // 0x82 is a run of three of index 201. Less the first entry 200 that is entry 1, bytes 00
        // 80, so each pixel is 80 00 in the texture.
        t.Map = {0x1F, 0x00, 0x00, 0x80}, t.Data = {0x82, 201};
        cases.push_back({"16-bit entries", t, FTexture::FORMAT_A1R5G5B5, {0x80, 0x00, 0x80, 0x00, 0x80, 0x00}});
    }
    {
        Tga t;  // a colour map in a true-colour file is skipped, and so is the image ID
        // Entries of 15 bits take two whole bytes each, so three entries are six bytes to skip. A
        // wrong skip would start the pixel inside the ID or among the nines.
        t.Depth = 24, t.MapType = 1, t.MapLength = 3, t.EntryBits = 15;
        t.Id = {'i', 'd'}, t.Map = {9, 9, 9, 9, 9, 9}, t.Data = FilePixel(7);
        cases.push_back({"map in a true-colour file", t, FTexture::FORMAT_R8G8B8, TexturePixel(7)});
    }
    {
        Tga t;  // packets never write past the image: a run of 128 and a raw packet of 4 on 2 pixels
        t.Type = 10, t.Depth = 24, t.Width = 2, t.Height = 2;
        // The 2 x 2 image is full after four of the run's 128 pixels, so the raw packet behind it
        // adds nothing, and its having one pixel instead of four does not make the import fail.
        t.Data = Join({{0xFF}, FilePixel(3), {0x03}, FilePixel(4)});
        cases.push_back({"run past the end", t, FTexture::FORMAT_R8G8B8,
                         Join({TexturePixel(3), TexturePixel(3), TexturePixel(3), TexturePixel(3)})});
    }
    {
        Tga t;  // 0x83 writes one pixel four times; 0x02 copies three pixels
        // The two packets bring 4 + 3 pixels, exactly the width of 7, so the read must step from
        // one packet to the next at the right byte.
        t.Type = 10, t.Depth = 32, t.Width = 7;
        t.Data = {0x83, 1, 2, 3, 4, 0x02, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        cases.push_back(
            {"run and raw packets", t, FTexture::FORMAT_A8R8G8B8, {4, 3, 2, 1, 4, 3, 2,  1,  4,  3, 2,  1,  4,  3,
                                                                   2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}});
    }
    for (const Case& c : cases) {
        // Each case writes over the same disc file, so a case is described by its label in the
        // failure message and not by the file name.
        WriteDisc("depth.tga", File(c.File));
        FTexture* texture = Import("depth.tga");
        ASSERT_NE(texture, nullptr) << c.What;
        EXPECT_EQ(texture->GetFormat(), c.Format) << c.What;
        EXPECT_EQ(Level0(texture), c.Level0) << c.What;
        texture->Release();
    }
    EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(TextureTgaTest, SmallerLevelsAreResampledWithTheTriangle) {
    Tga t;
    t.Type = 3, t.Depth = 8, t.Width = 24, t.Height = 16;
    // 37 shares no factor with 256, so the values run through all 256 greys before they repeat.
    // Neighbours differ strongly and a different filter would give other results.
    for (int i = 0; i < 24 * 16; i++) t.Data.push_back(static_cast<uint8_t>((i * 37) % 256));
    WriteDisc("grey.tga", File(t));
    FTexture* texture = Import("grey.tga");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetFormat(), uint32_t(FTexture::FORMAT_A8));
    ASSERT_EQ(texture->GetMipLevelCount(), 5u);
    // Each side is halved and rounded down but stays at least 1: 24 x 16 goes to 12 x 8, 6 x 4, 3
    // x 2 and then 1 x 1.
    const uint32_t sides[5][2] = {{24, 16}, {12, 8}, {6, 4}, {3, 2}, {1, 1}};
    for (uint32_t level = 1; level < 5; level++) {
        // The fill value makes bytes that the conversion does not write stand out.
        Bytes expected(sides[level][0] * sides[level][1], 0xEE);
        // Each expected level is made straight from level 0 and not from the level above it.
        // Filtering step by step would round at each level and could differ.
        ASSERT_TRUE(FTextureFilter::StaticConvert(expected.data(), 0, FTexture::FORMAT_A8, sides[level][0],
                                                  sides[level][1], texture->GetPixels(0, 0), 0, FTexture::FORMAT_A8, 24,
                                                  16, FTextureFilter::FILTER_TRIANGLE));
        const uint8_t* pixels = texture->GetPixels(0, level);
        EXPECT_EQ(Bytes(pixels, pixels + expected.size()), expected) << level;
    }
    texture->Release();
}

TEST_F(TextureTgaTest, DamagedFilesAreRefusedWithOneLineAndTheTargetStaysAsItWas) {
    std::vector<std::pair<std::string, Bytes>> cases;
    // The file bytes are built at once, so t can be changed afterwards without touching the cases
    // already added. Several cases below rely on this and alter just a few fields of the one
    // before.
    auto add = [&cases](const char* what, const Tga& t) { cases.push_back({what, File(t)}); };
    Tga t;
    cases.push_back({"empty", {}});
    Bytes whole = File(t);
    // A TGA header is 18 bytes, so this one lacks its last byte.
    cases.push_back({"header cut short", Bytes(whole.begin(), whole.begin() + 17)});
    t.Data = {1, 2, 3, 4};
    // The set length replaces the real one: ten ID bytes are announced, but only 2 + 4 bytes
    // follow the header.
    t.IdLength = 10, t.Id = {1, 2};
    add("image ID past the end", t);
    t = Tga();
    // 2 x 2 pixels of 32 bits need 16 bytes; one is missing.
    t.Width = 2, t.Height = 2, t.Data = Bytes(15, 1);
    add("raw pixels cut short", t);
    t = Tga();
    // The map is not used for true colour, but it still has to be skipped: 300 bytes are announced
    // and 30 are there.
    t.MapType = 1, t.MapLength = 100, t.EntryBits = 24, t.Map = Bytes(30, 0);
    add("colour map of a true-colour file past the end", t);
    t = Tga();
    // Four entries of three bytes need 12 bytes, and the file ends after 6.
    t.Type = 1, t.Depth = 8, t.MapType = 1, t.MapLength = 4, t.EntryBits = 24, t.Map = Bytes(6, 0);
    add("colour map past the end", t);
    // The map is whole now, with entries 0 to 3, so index 4 is the first one past it.
    t.Map = Bytes(12, 0), t.Data = {4};
    add("index past the map", t);
    // With the first entry at 5 the valid indices are 5 to 8, so 4 would give a negative position
    // in the map.
    t.First = 5, t.Data = {4};
    add("index before the first entry", t);
    t.First = 0, t.MapType = 0, t.Data = {0};
    add("mapped without a map", t);
    t.MapType = 1, t.Depth = 16, t.Data = {0, 0};
    add("16-bit indices", t);
    // The map has its full 4 x 2 bytes, so the entry depth alone is the reason to refuse. The same
    // depth passes above in a true-colour file, where the map is just skipped.
    t.Depth = 8, t.EntryBits = 15, t.Map = Bytes(8, 0), t.Data = {0};
    add("15-bit entries", t);
    t = Tga();
    // 0x03 announces four raw pixels, 16 bytes, and 8 follow.
    t.Type = 10, t.Width = 2, t.Height = 2, t.Data = {0x03, 1, 2, 3, 4, 5, 6, 7, 8};
    add("run-length data end inside a raw packet", t);
    // The first run is whole and gives two pixels. The second has two of the four bytes of its
    // pixel.
    t.Data = {0x81, 1, 2, 3, 4, 0x81, 5, 6};
    add("run-length data end inside a run's pixel", t);
    t = Tga();
    // The ten bytes form five runs of two pixels, so ten pixels stand against more than 67 million
    // announced.
    t.Type = 11, t.Depth = 8, t.Width = 8192, t.Height = 8192, t.Data = Bytes(10, 0x81);
    add("run-length data too short for the image", t);
    t = Tga();
    t.Width = 0, t.Data = {};
    add("zero width", t);
    // All pixel bytes are supplied, so the width is the one thing wrong with this file.
    t.Width = 8193, t.Data = Bytes(4 * 8193, 0);
    add("side above 8192", t);
    for (uint8_t type : {0, 4, 32}) {
        t = Tga();
        t.Type = type, t.Data = Bytes(4, 0);
        add("unknown image type", t);
    }
    t = Tga();
    t.Depth = 15, t.Data = Bytes(2, 0);
    add("15-bit true colour", t);
    // Keeps the two data bytes of the case before, which are enough for one 16-bit pixel.
    t.Type = 3, t.Depth = 16;
    add("16-bit grey", t);

    ExpectEachRefused("damaged.tga", cases);
    FTexture* existing = Make<FTexture>("Kept");
    ASSERT_TRUE(existing->Init(FTexture::TYPE_2D, FTexture::FORMAT_L8, 2, 2, 0, 1, 0));
    uint64_t id = existing->GetResID();
    // A good file fills the given texture.
    Tga good;
    good.Type = 3, good.Depth = 8, good.Data = {0x42};
    WriteDisc("good.tga", File(good));
    // The same pointer comes back, which shows that the target was filled and no second texture
    // made. It also shows that the refusals above did not come from passing a target at all.
    EXPECT_EQ(Import("good.tga", existing), existing);
    EXPECT_EQ(existing->GetFormat(), uint32_t(FTexture::FORMAT_A8));
    EXPECT_EQ(Block(existing), Bytes{0x42});
    // The resource ID changes with the new contents, while a refused import must leave it alone.
    EXPECT_NE(existing->GetResID(), id);
    existing->Release();
}

TEST_F(TextureTgaTest, ExportWrites32BitTopLeftImages) {
    // A8R8G8B8 2 x 2: the pixels as little-endian values, rows from the top.
    FTexture* argb = Make<FTexture>();
    ASSERT_TRUE(argb->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 2, 2, 0, 0, 0));
    Bytes pixels = {0x40, 0x30, 0x20, 0x10, 0x41, 0x31, 0x21, 0x11, 0x42, 0x32, 0x22, 0x12, 0x43, 0x33, 0x23, 0x13};
    memcpy(argb->GetPixelData(), pixels.data(), pixels.size());
    ASSERT_EQ(Export(argb, "argb.tga"), 1);
    Bytes file;
    ASSERT_TRUE(ReadSave("argb.tga", file));
    // Eighteen bytes: type 2 for raw true colour, width and height 2 as 16-bit values, 32 bits a
    // pixel, and 0x20 for a top-left origin.
    Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x20};
    // Compares the complete file, so nothing may follow the 16 pixel bytes. Each pixel turns
    // round: 40 30 20 10 in memory becomes 10 20 30 40.
    EXPECT_EQ(file,
              Join({header,
                    {0x10, 0x20, 0x30, 0x40, 0x11, 0x21, 0x31, 0x41, 0x12, 0x22, 0x32, 0x42, 0x13, 0x23, 0x33, 0x43}}));
    argb->Release();

    // Every format is written at 18 + 4 x width x height bytes; an R5G6B5
    // source with its channels scaled to 8 bits and alpha 0.
    struct Case {
        uint32_t Format, Width, Height;
    };
    // The odd sides leave no room for row padding to go unnoticed, and 6 x 6 is no multiple of the
    // 4 x 4 blocks of DXT1. That file must be 18 + 144 = 162 bytes.
    for (const Case& c : {Case{FTexture::FORMAT_R5G6B5, 3, 5}, Case{FTexture::FORMAT_DXT1, 6, 6},
                          Case{FTexture::FORMAT_L8, 1, 7}, Case{FTexture::FORMAT_A4L4, 9, 1}}) {
        FTexture* texture = Make<FTexture>();
        ASSERT_TRUE(texture->Init(FTexture::TYPE_2D, c.Format, c.Width, c.Height, 0, 1, 0));
        FtMemFill(texture->GetPixelData(), 0xFF, static_cast<unsigned long>(texture->GetBlockSize()));
        ASSERT_EQ(Export(texture, "any.tga"), 1) << c.Format;
        ASSERT_TRUE(ReadSave("any.tga", file));
        EXPECT_EQ(file.size(), 18 + 4 * c.Width * c.Height) << c.Format;
        if (c.Format == FTexture::FORMAT_R5G6B5) {
            // With all bits set, red and blue are 31 and green is 63. Shifted up to 8 bits they
            // give 31 x 8 = 0xF8 and 63 x 4 = 0xFC, so the low bits stay 0.
            EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 22), (Bytes{0xF8, 0xFC, 0xF8, 0}));
        }
        texture->Release();
    }
    EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(TextureTgaTest, ExportRefusesTexturesWithoutPixels) {
    FTexture* target = Make<FTexture>();
    ASSERT_TRUE(target->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 8, 8, FTexture::FLAG_RENDERTARGET, 1, 0));
    // Left without Init, so it has no format, sides or pixels set by the test.
    FTexture* empty = Make<FTexture>();
    FTexture* unknown = Make<FTexture>();
    ASSERT_TRUE(unknown->Init(FTexture::TYPE_2D, FTexture::FORMAT_UNKNOWN, 8, 8, 0, 1, 0));
    FTexture* noWidth = Make<FTexture>();
    ASSERT_TRUE(noWidth->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8, 0, 8, 0, 1, 0));
    FMovie* movie = Make<FMovie>();
    // The exporter is made by hand and called directly, so each object, the movie included,
    // reaches the TGA code itself without a choice of exporter in between.
    FObject* exporter = FObject::StaticConstructObject(FExportTextureTGA::StaticGetClass(), nullptr, FName::NONE,
                                                       FName::NONE, FObject::FLAG_TRANSIENT);
    for (FObject* object : std::vector<FObject*>{target, empty, unknown, noWidth, movie}) {
        EXPECT_EQ(static_cast<FExport*>(exporter)->ExportObject(object, L"save:refused.tga", nullptr), 0);
        EXPECT_EQ(TakeErrors(), 1);
        // All objects share one file name, and a refusal must come before the file is created, or
        // at least leave none behind.
        EXPECT_FALSE(SaveExists("refused.tga"));
    }
    exporter->Release();
    for (FObject* object : std::vector<FObject*>{target, empty, unknown, noWidth, movie}) object->Release();
}

TEST_F(TextureTgaTest, ImportedImagesExportAsTheSamePixelsFromTheTop) {
    // A bottom-left 24-bit image comes back top-left, 32-bit, opaque.
    Tga t;
    t.Depth = 24, t.Width = 2, t.Height = 2, t.Descriptor = 0;
    t.Data = Join({FilePixel(1), FilePixel(2), FilePixel(3), FilePixel(4)});
    WriteDisc("in.tga", File(t));
    FTexture* texture = Import("in.tga");
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(Export(texture, "out.tga"), 1);
    Bytes file;
    ASSERT_TRUE(ReadSave("out.tga", file));
    // The header and four pixels of 4 bytes: the smaller level that the import built is not
    // written.
    ASSERT_EQ(file.size(), 18u + 16u);
    // The file's second row, pixels 3 and 4, is the top one and comes first. The channels are
    // reversed on import and again on export, so they end in file order, with 255 added as alpha.
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()),
              Join({FilePixel(3), {255}, FilePixel(4), {255}, FilePixel(1), {255}, FilePixel(2), {255}}));
    texture->Release();
}

}  // namespace texturetgatest
