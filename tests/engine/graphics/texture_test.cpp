/*
 * Tests textures from their shape to their stored bytes. Init checks a shape, works out the level
 * chain and allocates one block that holds the faces one after another, each with its levels from
 * large to small. Saving writes six header words and then the pixels in little-endian order, while
 * memory keeps the console's big-endian order. A shape or stream that is refused logs an error and
 * leaves the texture empty. The last test brings up the engine itself, because it needs a memory
 * manager that can refuse a request.
 */
#include "engine/graphics/texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/intproperty.h"
#include "graphicsfixture.h"
#include "support/hostmemmanager.h"

namespace texturetest {

class TextureTest : public GraphicsTest {
protected:
    // A texture with its block filled with 1, 2, 3, ... (wrapping at 256).
    static FTexture* Filled(uint32_t type, uint32_t format, uint32_t width, uint32_t height, uint32_t flags,
                            uint32_t mips) {
        // The check on Init does not stop the helper. A format without pixels has a block size of
        // 0, so the loop then leaves the null data alone. Targets are not for this helper, since
        // they hold no pixel data to fill. The caller releases the texture.
        FTexture* texture = Make<FTexture>();
        EXPECT_TRUE(texture->Init(type, format, width, height, flags, mips, 0));
        for (uint64_t i = 0; i < texture->GetBlockSize(); i++) {
            texture->GetPixelData()[i] = static_cast<uint8_t>(i + 1);
        }
        return texture;
    }
    // Returns a copy, so a test can compare the block from before an operation with the one after
    // it. A texture without pixels gives an empty list.
    static Bytes Block(FTexture* texture) {
        const uint8_t* data = texture->GetPixelData();
        return data ? Bytes(data, data + texture->GetBlockSize()) : Bytes();
    }
};

TEST_F(TextureTest, MipChainCountsFollowTheRequest) {
    struct Case {
        uint32_t type, width, height, requested, levels;
    };
    // A request of 0 means the full chain and a larger one is cut to it: 256 halves down to 1 in 9
    // levels, so asking for 20 still gives 9. The longer side decides, which gives 1 x 1024 its 11
    // levels. A surface has one level whatever is asked, and so does a 0 x 0 texture.
    const Case cases[] = {
        {FTexture::TYPE_2D, 256, 256, 0, 9},   {FTexture::TYPE_2D, 256, 256, 3, 3},
        {FTexture::TYPE_2D, 256, 256, 20, 9},  {FTexture::TYPE_SURFACE, 256, 256, 0, 1},
        {FTexture::TYPE_SURFACE, 256, 256, 5, 1}, {FTexture::TYPE_2D, 5, 3, 0, 3},
        {FTexture::TYPE_CUBE, 64, 64, 0, 7},   {FTexture::TYPE_2D, 1, 1, 0, 1},
        {FTexture::TYPE_2D, 1, 1024, 0, 11},   {FTexture::TYPE_2D, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        FTexture* texture = Make<FTexture>();
        ASSERT_TRUE(texture->Init(c.type, FTexture::FORMAT_A8, c.width, c.height, 0, c.requested, 0));
        EXPECT_EQ(texture->GetMipLevelCount(), c.levels) << c.width << "x" << c.height << " asking " << c.requested;
        texture->Release();
    }
    // A 5 x 3 chain: 5x3, 2x1, 1x1.
    EXPECT_EQ(FTexture::StaticGetLevelSide(5, 1), 2u);
    // A side is halved once per level, rounding down, and does not fall below 1: 3 becomes 1, and
    // 5 becomes 2 and then 1. A side of 0 counts as 1.
    EXPECT_EQ(FTexture::StaticGetLevelSide(3, 1), 1u);
    EXPECT_EQ(FTexture::StaticGetLevelSide(5, 2), 1u);
    EXPECT_EQ(FTexture::StaticGetLevelSide(0, 0), 1u);
    FTexture* texture = Make<FTexture>();
    ASSERT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 5, 3, 0, 0, 0));
    // The levels hold 15, 2 and 1 pixels of four bytes each. Level 1 therefore starts at 15 * 4 =
    // 60 and level 2 at 60 + 2 * 4 = 68, with no padding between them.
    EXPECT_EQ(texture->GetFaceSize(), (15u + 2u + 1u) * 4u);
    EXPECT_EQ(texture->GetPixels(0, 1) - texture->GetPixels(0, 0), 60);
    EXPECT_EQ(texture->GetPixels(0, 2) - texture->GetPixels(0, 0), 68);
    // The chain has levels 0 to 2 and a 2D texture has the one face 0, so the next level and the
    // next face both give null instead of an address past the block.
    EXPECT_EQ(texture->GetPixels(0, 3), nullptr);
    EXPECT_EQ(texture->GetPixels(1, 0), nullptr);
    texture->Release();
}

TEST_F(TextureTest, ImageAndRowSizes) {
    struct Case {
        uint32_t format, width, height;
        uint64_t size, pitch;
    };
    // DXT formats count in blocks of 4 x 4 pixels, rounded up: 5 x 5 takes 2 x 2 blocks, so DXT1
    // at 8 bytes a block gives 32 in all and 16 a row. The other formats have tightly packed rows,
    // 7 pixels of R8G8B8 being 21 bytes. A format outside the table has size 0.
    const Case cases[] = {
        {FTexture::FORMAT_DXT1, 1, 1, 8, 8},      {FTexture::FORMAT_DXT1, 2, 2, 8, 8},
        {FTexture::FORMAT_DXT1, 5, 5, 32, 16},    {FTexture::FORMAT_DXT5, 1, 1, 16, 16},
        {FTexture::FORMAT_DXT5, 2, 2, 16, 16},    {FTexture::FORMAT_DXT3, 8, 4, 32, 32},
        {FTexture::FORMAT_A8R8G8B8, 5, 3, 60, 20}, {FTexture::FORMAT_R8G8B8, 7, 2, 42, 21},
        {FTexture::FORMAT_L8, 7, 3, 21, 7},       {FTexture::FORMAT_A32B32G32R32F, 2, 2, 64, 32},
        {FTexture::FORMAT_D24, 4, 4, 48, 12},     {FTexture::FORMAT_UNKNOWN, 64, 64, 0, 0},
        {31, 4, 4, 0, 0},
        // Sides as given: 0 is 0, and a size beyond 32 bits is kept.
        {FTexture::FORMAT_DXT1, 0, 0, 0, 0},      {FTexture::FORMAT_A32B32G32R32F, 65536, 65536, 68719476736ull, 1048576},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FTexture::StaticGetSize(c.format, c.width, c.height), c.size) << c.format << " " << c.width;
        EXPECT_EQ(FTexture::StaticGetPitch(c.format, c.width), c.pitch) << c.format << " " << c.width;
    }
    // For DXT1 this is not the size of a block: a 1 x 1 image takes 8 bytes in the table above.
    // Image sizes should come from StaticGetSize.
    EXPECT_EQ(FTexture::StaticGetFormatSize(FTexture::FORMAT_DXT1), 4u);
    EXPECT_EQ(FTexture::StaticGetFormatSize(FTexture::FORMAT_X1R5G5B5), 2u);
    EXPECT_EQ(FTexture::StaticGetFormatSize(FTexture::FORMAT_RESERVED30), 4u);
    EXPECT_EQ(FTexture::StaticGetFormatSize(31), 0u);
}

TEST_F(TextureTest, CubeMapFacesFollowOneAnother) {
    FTexture* texture = Make<FTexture>();
    ASSERT_TRUE(texture->Init(FTexture::TYPE_CUBE, FTexture::FORMAT_A8R8G8B8, 64, 64, 0, 7, 0));
    // The seven levels from 64 x 64 down to 1 x 1 hold 5461 pixels, at four bytes each 21844. Six
    // such faces make the block of 131064.
    EXPECT_EQ(texture->GetFaceSize(), 21844u);
    EXPECT_EQ(texture->GetBlockSize(), 131064u);
    // A face's whole chain is stored before the next face begins, so face 3 starts at 3 * 21844 =
    // 65532. The 1 x 1 level takes the last four bytes of its face, at 21840.
    EXPECT_EQ(texture->GetPixels(3, 0) - texture->GetPixelData(), 65532);
    EXPECT_EQ(texture->GetPixels(0, 2) - texture->GetPixelData(), 16384 + 4096);
    EXPECT_EQ(texture->GetPixels(5, 6) - texture->GetPixelData(), 5 * 21844 + 21840);
    EXPECT_EQ(texture->GetPixels(6, 0), nullptr);
    // The block starts on a 32-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(texture->GetPixelData()) % 32, 0u);
    texture->Release();
}

TEST_F(TextureTest, ChannelMaxima) {
    struct Case {
        uint32_t format, channel;
        float levels;
    };
    // The result is the number of steps a channel can hold, not its highest value: six bits of
    // green give 64, not 63. A channel the format lacks gives 0, as do a channel number or format
    // out of range and the depth format here. The 16-bit float format gives 1, and L8 answers for
    // its luminance through red.
    const Case cases[] = {
        {FTexture::FORMAT_R5G6B5, FTexture::CHANNEL_GREEN, 64.0f},
        {FTexture::FORMAT_R5G6B5, FTexture::CHANNEL_RED, 32.0f},
        {FTexture::FORMAT_R5G6B5, FTexture::CHANNEL_ALPHA, 0.0f},
        {FTexture::FORMAT_R5G6B5, 3, 0.0f},
        {FTexture::FORMAT_A1R5G5B5, FTexture::CHANNEL_ALPHA, 2.0f},
        {FTexture::FORMAT_A2R10G10B10, FTexture::CHANNEL_BLUE, 1024.0f},
        {FTexture::FORMAT_A16B16G16R16, FTexture::CHANNEL_ALPHA, 65536.0f},
        {FTexture::FORMAT_R5G5B5A3, FTexture::CHANNEL_ALPHA, 8.0f},
        {FTexture::FORMAT_L8, FTexture::CHANNEL_RED, 256.0f},
        {FTexture::FORMAT_A4L4, FTexture::CHANNEL_ALPHA, 16.0f},
        {FTexture::FORMAT_G16R16F, FTexture::CHANNEL_GREEN, 1.0f},
        {FTexture::FORMAT_D24S8, FTexture::CHANNEL_RED, 0.0f},
        {31, FTexture::CHANNEL_RED, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FTexture::StaticGetChannelMaxValue(c.format, c.channel), c.levels) << c.format << " " << c.channel;
    }
}

TEST_F(TextureTest, EndianSwapReordersEachPixelAndTwiceRestoresEveryFormat) {
    // One swap: the stored pixel bytes of the first pixel (or block).
    struct Case {
        uint32_t format, flags;
        Bytes before, after;
    };
    // The unit of the swap depends on the format. A16B16G16R16 swaps within each 16-bit channel
    // and G32R32F within each 32-bit one, but G16R16F turns all four bytes round, so its two
    // channels also change places. For the DXT1 indices, 0x1B is 00 01 10 11 in bits and becomes
    // 11 10 01 00, which is 0xE4. A8 and D24S8 stay as they are.
    const Case cases[] = {
        {FTexture::FORMAT_R5G6B5, 0, {0x12, 0x34}, {0x34, 0x12}},
        {FTexture::FORMAT_A8L8, 0, {0x12, 0x34}, {0x34, 0x12}},
        {FTexture::FORMAT_R8G8B8, 0, {1, 2, 3}, {3, 2, 1}},
        {FTexture::FORMAT_A8R8G8B8, 0, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {FTexture::FORMAT_G16R16F, 0, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {FTexture::FORMAT_A16B16G16R16, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 4, 3, 6, 5, 8, 7}},
        {FTexture::FORMAT_G32R32F, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
        {FTexture::FORMAT_A32B32G32R32F, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}},
        // DXT1: colours swapped; each index byte's four 2-bit indices reversed.
        {FTexture::FORMAT_DXT1, 0, {1, 2, 3, 4, 0x1B, 0x00, 0xFF, 0x40}, {2, 1, 4, 3, 0xE4, 0x00, 0xFF, 0x01}},
        // In the hardware's layout the index word is reversed instead.
        {FTexture::FORMAT_DXT1, FTexture::FLAG_NATIVELAYOUT, {1, 2, 3, 4, 0x1B, 0x00, 0xFF, 0x40},
         {2, 1, 4, 3, 0x40, 0xFF, 0x00, 0x1B}},
        {FTexture::FORMAT_DXT5, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15}},
        {FTexture::FORMAT_A8, 0, {1}, {1}},
        {FTexture::FORMAT_D24S8, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        FTexture* texture = Make<FTexture>();
        // One level of 4 x 4 is exactly one DXT block, and it is large enough for the bytes of
        // each case. The rest of the image is left unset and not compared.
        ASSERT_TRUE(texture->Init(FTexture::TYPE_2D, c.format, 4, 4, c.flags, 1, 0));
        memcpy(texture->GetPixelData(), c.before.data(), c.before.size());
        FtEndianSwapData(texture);
        EXPECT_EQ(Bytes(texture->GetPixelData(), texture->GetPixelData() + c.after.size()), c.after) << c.format;
        texture->Release();
    }

    // Twice: every format, a cube map with its chain, DXT1 in both layouts.
    for (uint32_t format = 0; format < FTexture::FORMAT_COUNT; format++) {
        for (uint32_t flags : {0u, uint32_t(FTexture::FLAG_NATIVELAYOUT)}) {
            // The sides are uneven on purpose: 13 x 7 goes on to 6 x 3, 3 x 1 and 1 x 1, so the
            // DXT formats meet levels that do not fill their blocks, and six faces have to be
            // walked in full.
            FTexture* texture = Filled(FTexture::TYPE_CUBE, format, 13, 7, flags, 0);
            Bytes before = Block(texture);
            FtEndianSwapData(texture);
            FtEndianSwapData(texture);
            EXPECT_EQ(Block(texture), before) << format << " flags " << flags;
            texture->Release();
        }
    }
}

TEST_F(TextureTest, StoredPixelsAreLittleEndianInBothArchiveOrders) {
    FTexture* texture = Make<FTexture>();
    ASSERT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_R5G6B5, 2, 1, FTexture::FLAG_POINTFILTER, 0, 0));
    // In memory the console's order: 0xF800 is pure red.
    uint8_t* pixels = texture->GetPixelData();
    // Writes the value with its high byte first, whatever the host's own byte order, so the first
    // byte in memory is 0xF8.
    FtWritePixel(pixels, 2, 0xF800);
    FtWritePixel(pixels + 2, 2, 0x001F);
    EXPECT_EQ(pixels[0], 0xF8);
    EXPECT_EQ(FtReadPixel(pixels + 2, 2), 0x001Fu);
    EXPECT_EQ(texture->GetMipLevelCount(), 2u);

    for (bool big : {true, false}) {
        Bytes expected = ObjectHead();
        // The header words are flags, type, level count, format, width and height. They follow the
        // archive's byte order, unlike the pixels after them: 0xF800 is stored as 00 F8 and 0x001F
        // as 1F 00 in both runs.
        for (uint32_t value : {uint32_t(FTexture::FLAG_POINTFILTER), 1u, 2u, 2u, 2u, 1u}) PushU32(expected, value, big);
        // Level 0: two pixels; level 1: one, uncleared (not compared).
        for (uint8_t byte : {0x00, 0xF8, 0x1F, 0x00}) expected.push_back(byte);
        Bytes written = Written(texture, big ? kBig : kLittle);
        // The two extra bytes are the single pixel of level 1.
        ASSERT_EQ(written.size(), expected.size() + 2);
        EXPECT_EQ(Bytes(written.begin(), written.begin() + expected.size()), expected) << big;
    }
    // Saving left the texture as it was.
    EXPECT_EQ(FtReadPixel(pixels, 2), 0xF800u);
    texture->Release();
}

TEST_F(TextureTest, SaveThenLoadKeepsShapeAndBlock) {
    struct Case {
        uint32_t type, format, width, height, flags, mips;
    };
    // The cases mix what changes the stored block: cube faces, a chain cut short, both DXT1
    // layouts, odd sides, wide float pixels, and a format that has no pixels at all.
    const Case cases[] = {
        {FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 16, 8, 0, 0},
        {FTexture::TYPE_CUBE, FTexture::FORMAT_DXT1, 16, 16, 0, 3},
        {FTexture::TYPE_2D, FTexture::FORMAT_DXT1, 8, 8, FTexture::FLAG_NATIVELAYOUT, 0},
        {FTexture::TYPE_2D, FTexture::FORMAT_R8G8B8, 3, 5, FTexture::FLAG_POINTFILTER, 2},
        {FTexture::TYPE_SURFACE, FTexture::FORMAT_A32B32G32R32F, 3, 3, 0, 0},
        {FTexture::TYPE_2D, FTexture::FORMAT_UNKNOWN, 32, 32, 0, 0},
    };
    for (const Case& c : cases) {
        for (uint32_t order : {kBig, kLittle, kStorageBig}) {
            FTexture* texture = Filled(c.type, c.format, c.width, c.height, c.flags, c.mips);
            Bytes block = Block(texture);
            FTexture* copy = Make<FTexture>();
            uint64_t id = copy->GetResID();
            ASSERT_TRUE(RoundTrip(texture, copy, order)) << c.format;
            // Memory and storage differ in byte order, so this checks that saving has not left the
            // source in the stored order.
            EXPECT_EQ(Block(texture), block);
            EXPECT_EQ(Block(copy), block) << c.format << " order " << order;
            EXPECT_EQ(copy->GetType(), c.type);
            EXPECT_EQ(copy->GetFormat(), c.format);
            EXPECT_EQ(copy->GetWidth(), c.width);
            EXPECT_EQ(copy->GetHeight(), c.height);
            EXPECT_EQ(copy->GetTextureFlags(), c.flags);
            EXPECT_EQ(copy->GetMipLevelCount(), texture->GetMipLevelCount());
            // Loading gives the texture a new resource id, as Init does, so that a device does not
            // go on using a copy made from the old contents.
            EXPECT_NE(copy->GetResID(), id);
            texture->Release();
            copy->Release();
        }
    }
    EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(TextureTest, TargetsStoreNoPixels) {
    for (uint32_t flag : {uint32_t(FTexture::FLAG_RENDERTARGET), uint32_t(FTexture::FLAG_DEPTHTARGET)}) {
        FTexture* texture = Make<FTexture>();
        ASSERT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 64, 64, flag, 1, 0));
        EXPECT_EQ(texture->GetPixelData(), nullptr);
        // The face size comes from the shape alone, so it is known although a target has no block.
        EXPECT_EQ(texture->GetFaceSize(), 64u * 64u * 4u);
        Bytes written = Written(texture, kBig);
        // Eight bytes of object head and six header words of four bytes; no pixels follow.
        EXPECT_EQ(written.size(), 8u + 6 * 4);
        // A stored target is header only, and loads without a block.
        FTexture* copy = Filled(FTexture::TYPE_2D, FTexture::FORMAT_A8, 4, 4, 0, 0);
        EXPECT_TRUE(Read(copy, written, kBig));
        // The copy had a 4 x 4 block before the load, so null here shows that loading a target
        // drops the old pixels.
        EXPECT_EQ(copy->GetPixelData(), nullptr);
        EXPECT_EQ(copy->GetWidth(), 64u);
        EXPECT_EQ(copy->GetTextureFlags(), flag);
        texture->Release();
        copy->Release();
    }
}

TEST_F(TextureTest, InitRefusesShapesOutOfRange) {
    struct Case {
        const char* what;
        uint32_t type, format, width, height;
    };
    // The longest side is 8192, so 8193 fails in either direction. The last two cases have
    // permitted sides but too large a block: 8192 * 8192 * 16 bytes is 1 GiB, and six 4096 x 4096
    // faces take 384 MiB before their smaller levels are counted.
    const Case cases[] = {
        {"wide", FTexture::TYPE_2D, FTexture::FORMAT_A8, 8193, 1},
        {"tall", FTexture::TYPE_2D, FTexture::FORMAT_A8, 1, 8193},
        {"format", FTexture::TYPE_2D, 31, 4, 4},
        {"type", 3, FTexture::FORMAT_A8, 4, 4},
        // 1 GiB of pixels.
        {"block", FTexture::TYPE_2D, FTexture::FORMAT_A32B32G32R32F, 8192, 8192},
        // Six faces of more than 64 MiB each.
        {"cube", FTexture::TYPE_CUBE, FTexture::FORMAT_A8R8G8B8, 4096, 4096},
    };
    for (const Case& c : cases) {
        // Each case begins with a valid texture, so the checks below show that a refused Init
        // empties it instead of keeping the old shape.
        FTexture* texture = Filled(FTexture::TYPE_2D, FTexture::FORMAT_A8, 4, 4, 0, 0);
        uint64_t id = texture->GetResID();
        EXPECT_FALSE(texture->Init(c.type, c.format, c.width, c.height, 0, 0, 0)) << c.what;
        EXPECT_EQ(TakeErrors(), 1) << c.what;
        EXPECT_EQ(texture->GetPixelData(), nullptr) << c.what;
        EXPECT_EQ(texture->GetWidth(), 0u);
        EXPECT_EQ(texture->GetFormat(), uint32_t(FTexture::FORMAT_UNKNOWN));
        EXPECT_EQ(texture->GetMipLevelCount(), 0u);
        // The id is renewed when Init succeeds; a refused one leaves it alone even though the
        // pixels are gone.
        EXPECT_EQ(texture->GetResID(), id);
        texture->Release();
    }
    // The largest accepted block.
    FTexture* texture = Make<FTexture>();
    EXPECT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 8192, 8192, 0, 1, 0));
    // 8192 * 8192 * 4 bytes is exactly 256 MiB. Init was asked for a single level, as a chain
    // below it would take the block past that size.
    EXPECT_EQ(texture->GetBlockSize(), uint64_t(256) << 20);
    texture->Release();
}

TEST_F(TextureTest, SetFormatWithoutPixelsRenewsTheIdAndAFormatOutsideTheTableIsRefused) {
    FTexture* texture = Filled(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 4, 4, 0, 0);
    Bytes block = Block(texture);
    uint64_t id = texture->GetResID();
    // Setting the format the texture already has changes nothing, so the id stays and a device
    // copy remains valid.
    texture->SetFormat(FTexture::FORMAT_A8R8G8B8);
    EXPECT_EQ(texture->GetResID(), id);
    EXPECT_EQ(TakeErrors(), 0);
    texture->SetFormat(40);
    EXPECT_EQ(TakeErrors(), 1);
    // Unlike a refused Init, a refused SetFormat keeps the texture whole: format, pixels and id
    // are as before, and one error is logged.
    EXPECT_EQ(texture->GetFormat(), uint32_t(FTexture::FORMAT_A8R8G8B8));
    EXPECT_EQ(Block(texture), block);
    EXPECT_EQ(texture->GetResID(), id);
    // Nothing to build below the last level, and no error.
    texture->BuildMipLevels(3, texture->GetMipLevelCount() - 1);
    EXPECT_EQ(TakeErrors(), 0);
    EXPECT_EQ(Block(texture), block);
    texture->Release();

    // A render target has no block: the format changes and the device must
    // make a new copy.
    FTexture* target = Make<FTexture>();
    ASSERT_TRUE(target->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 8, 8, FTexture::FLAG_RENDERTARGET, 1, 0));
    id = target->GetResID();
    target->SetFormat(FTexture::FORMAT_R5G6B5);
    EXPECT_EQ(target->GetFormat(), uint32_t(FTexture::FORMAT_R5G6B5));
    EXPECT_NE(target->GetResID(), id);
    EXPECT_EQ(TakeErrors(), 0);
    target->Release();

    // A new texture given a format stores a block the reader accepts.
    FTexture* fresh = Make<FTexture>();
    fresh->SetFormat(FTexture::FORMAT_A8);
    FTexture* copy = Make<FTexture>();
    EXPECT_TRUE(RoundTrip(fresh, copy, kBig));
    EXPECT_EQ(copy->GetFormat(), uint32_t(FTexture::FORMAT_A8));
    // The new texture was never given a size. Sides of 0 count as 1, so in A8 the block is a
    // single byte.
    EXPECT_EQ(copy->GetBlockSize(), 1u);
    fresh->Release();
    copy->Release();
}

TEST_F(TextureTest, InitRenewsTheResourceId) {
    FTexture* texture = Make<FTexture>();
    uint64_t id = texture->GetResID();
    ASSERT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8, 2, 2, 0, 0, 7));
    EXPECT_NE(texture->GetResID(), id);
    // The replaced id is kept as the previous one, so the old resource can still be named after
    // the change.
    EXPECT_EQ(texture->GetPrevResID(), id);
    EXPECT_EQ(texture->GetExtra(), 7u);
    texture->Release();
}

TEST_F(TextureTest, CorruptStoredTexturesAreRefused) {
    // Builds the stored form up to where the pixels begin, in the order Serialize uses, so each
    // case can spoil one word and leave the others valid.
    auto header = [](uint32_t flags, uint32_t type, uint32_t mips, uint32_t format, uint32_t width,
                     uint32_t height) {
        Bytes bytes = ObjectHead();
        for (uint32_t value : {flags, type, mips, format, width, height}) PushU32(bytes, value);
        return bytes;
    };
    Bytes short4x4 = header(0, FTexture::TYPE_2D, 1, FTexture::FORMAT_A8R8G8B8, 4, 4);
    // A 4 x 4 image of four-byte pixels needs 64 bytes; one is held back.
    short4x4.resize(short4x4.size() + 63, 0);
    Bytes cutHeader = header(0, FTexture::TYPE_2D, 1, FTexture::FORMAT_A8, 4, 4);
    // Five bytes less removes the whole height and the last byte of the width.
    cutHeader.erase(cutHeader.end() - 5, cutHeader.end());
    // Six faces of 2048 x 2048 claim at least 96 MiB. That is within the limit on block size, so
    // the refusal has to come from comparing the claim with the 100 bytes that follow.
    Bytes hugeClaim = header(0, FTexture::TYPE_CUBE, 0, FTexture::FORMAT_A8R8G8B8, 2048, 2048);
    hugeClaim.resize(hugeClaim.size() + 100, 0);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Values such as 0xFFFFFFFF and 0x80000000 would be negative as signed numbers and pass a test
    // against an upper limit, so they check that the comparison is unsigned.
    const Case cases[] = {
        {"format", header(0, FTexture::TYPE_2D, 1, 31, 4, 4)},
        {"format far out", header(0, FTexture::TYPE_2D, 1, 0xFFFFFFFFu, 4, 4)},
        {"type", header(0, 3, 1, FTexture::FORMAT_A8, 4, 4)},
        {"width", header(0, FTexture::TYPE_2D, 1, FTexture::FORMAT_A8, 8193, 4)},
        {"height", header(0, FTexture::TYPE_2D, 1, FTexture::FORMAT_A8, 4, 0x80000000u)},
        {"pixels one byte short", short4x4},
        {"pixels missing", header(0, FTexture::TYPE_2D, 1, FTexture::FORMAT_A8, 4, 4)},
        {"claim beyond the stream", hugeClaim},
        {"header cut", cutHeader},
    };
    for (const Case& c : cases) {
        // The texture has pixels before the read. A failed load is expected to drop them and leave
        // size 0 and the unknown format, with one error logged.
        FTexture* texture = Filled(FTexture::TYPE_2D, FTexture::FORMAT_A8, 4, 4, 0, 0);
        EXPECT_FALSE(Read(texture, c.bytes, kBig)) << c.what;
        EXPECT_EQ(TakeErrors(), 1) << c.what;
        EXPECT_EQ(texture->GetPixelData(), nullptr) << c.what;
        EXPECT_EQ(texture->GetWidth(), 0u) << c.what;
        EXPECT_EQ(texture->GetFormat(), uint32_t(FTexture::FORMAT_UNKNOWN)) << c.what;
        texture->Release();
    }
}

TEST_F(TextureTest, ReflectsFormatSizesAndPointFilter) {
    std::vector<FProperty*> properties;
    for (FProperty* p = FTexture::StaticGetClass()->GetProperties(); p; p = p->GetNextProperty()) {
        // The class lists its properties last first; inserting at the front restores the order in
        // which the names below are given.
        properties.insert(properties.begin(), p);
    }
    const char* names[] = {"Format", "Width", "Height", "MipLevelCount", "Point Filter"};
    const uint32_t flags[] = {2, 2, 2, 2, 0};
    ASSERT_EQ(properties.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(std::string(properties[i]->GetName()), names[i]);
        EXPECT_EQ(properties[i]->GetCategory(), FName("Texture"));
        EXPECT_EQ(properties[i]->GetFlags(), flags[i]) << names[i];
    }
    ASSERT_TRUE(properties[0]->IsKindOf(FEnumProperty::StaticGetClass()));
    const FTArray<FEnumProperty::Enumerator>& enumerators =
        static_cast<FEnumProperty*>(properties[0])->GetEnumerators();
    // The position in the list is not the format's value: 25 to 28 stand before 21 to 23, and 24
    // is absent. Position 21 thus holds value 25, L8, and position 25 holds value 21, D16. Code
    // that picks from the list has to use the Value field.
    const int32_t order[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                             14, 15, 16, 17, 18, 19, 20, 25, 26, 27, 28, 21, 22, 23};
    ASSERT_EQ(enumerators.GetCount(), 28);
    for (int i = 0; i < 28; i++) {
        EXPECT_EQ(enumerators[i].Value, order[i]);
        EXPECT_EQ(std::string(enumerators[i].Name), FTexture::StaticGetFormatName(uint32_t(order[i])));
    }
    EXPECT_EQ(std::string(enumerators[21].Name), "L8");
    EXPECT_EQ(std::string(enumerators[25].Name), "D16");
    ASSERT_TRUE(properties[4]->IsKindOf(FBoolProperty::StaticGetClass()));
    EXPECT_EQ(static_cast<FBoolProperty*>(properties[4])->GetMask(), uint32_t(FTexture::FLAG_POINTFILTER));

    // Reading the format through its property, and the point filter bit.
    FTexture* texture = Filled(FTexture::TYPE_2D, FTexture::FORMAT_DXT5, 4, 4, FTexture::FLAG_POINTFILTER, 0);
    // The property gives the address of the field inside the texture, read here as a 32-bit
    // integer; 20 is the value of FORMAT_DXT5.
    EXPECT_EQ(*static_cast<int32_t*>(properties[0]->GetValueAddress(texture)), 20);
    EXPECT_TRUE(properties[4]->SetValue(properties[4]->GetValueAddress(texture), L"false"));
    // Clearing the property removes its mask bit from the flags word. It was the only flag set, so
    // 0 is left.
    EXPECT_EQ(texture->GetTextureFlags(), 0u);
    texture->Release();
}

// A memory manager that refuses blocks from a size on.
class RefusingMemManager : public HostMemManager {
public:
    void* Alloc(unsigned long size, const wchar_t* tag, unsigned int flags, unsigned int alignment) override {
        // The size alone decides, so small requests still succeed while large ones give null, as
        // they would from a full heap.
        if (size >= m_RefuseFrom) return nullptr;
        return HostMemManager::Alloc(size, tag, flags, alignment);
    }
    // The default is the largest unsigned long, so ordinary requests pass until a test lowers the
    // limit.
    unsigned long m_RefuseFrom = ~0ul;
};

TEST(TextureMemoryTest, AFailedAllocationLeavesTheTextureEmpty) {
    // The manager and the log are declared first and so outlive everything below, including FtExit
    // at the end.
    RefusingMemManager memory;
    LogCapture log;
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    FtInit(L"", &memory, &log, nullptr, nullptr, families, familyCount);
    // Start-up may log lines of its own; they are dropped so that the counts below cover the
    // texture's errors alone.
    log.lines.clear();
    // The stored form of a 1024 x 1024 A8R8G8B8 texture.
    FMemArchive archive;
    // The archive is opened with 5 MiB, room for 4 MiB of pixels and the header, and is filled
    // before the limit is lowered. Later on, a request of that size would be refused.
    archive.Open(FArchive::FLAG_SAVING, 5u << 20, FName::NONE);
    archive << int32_t(0) << uint32_t(0);
    // Flags 0, type 2D, one level, format 6 (A8R8G8B8), 1024 x 1024. The loop below adds 1024
    // blocks of 4096 bytes, exactly the 4 MiB these words claim.
    for (uint32_t value : {0u, 1u, 1u, 6u, 1024u, 1024u}) archive << value;
    Bytes zeros(4096, 0);
    for (int i = 0; i < 1024; i++) archive.Write(zeros.data(), 4096);
    archive.Close();

    // From here on, requests of 1 MiB or more fail. The 4 x 4 texture below still fits, while the
    // 4 MiB one does not.
    memory.m_RefuseFrom = 1u << 20;
    FTexture* texture = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
    ASSERT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8, 4, 4, 0, 0, 0));
    // The shape itself is valid, so the failure comes from the allocation. The small block from
    // before is not kept, and the texture ends as empty as after a refused shape.
    EXPECT_FALSE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 1024, 1024, 0, 1, 0));
    EXPECT_EQ(log.Count(FTextDevice::FORMAT_ERROR, L"no memory"), 1);
    EXPECT_EQ(texture->GetPixelData(), nullptr);
    EXPECT_EQ(texture->GetWidth(), 0u);

    // Loading such a texture fails the archive the same way.
    archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
    texture->Serialize(archive);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(texture->GetPixelData(), nullptr);
    // The log was not cleared in between, so 2 means one error from Init and one from the load.
    EXPECT_EQ(log.Count(FTextDevice::FORMAT_ERROR, L"no memory"), 2);
    // The archive is reset and the texture released before FtExit, while the engine and its memory
    // manager are still up to take their blocks back.
    archive.Reset();
    texture->Release();
    FtExit();
}

}  // namespace texturetest
