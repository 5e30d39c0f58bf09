// A texture's whole block through the texture filter: format changes of
// every level and face, and mip levels resampled from a base level.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/texture.h"
#include "engine/render/texturefilter.h"
#include "graphicsfixture.h"

namespace textureconverttest {

class TextureConvertTest : public GraphicsTest {
protected:
    // Writes value into every pixel (bytes per pixel of the format) of a level of a face.
    static void Fill(FTexture* texture, uint32_t face, uint32_t level, uint32_t value) {
        uint32_t bytes = FTexture::StaticGetFormatSize(texture->GetFormat());
        uint64_t size =
            FTexture::StaticGetSize(texture->GetFormat(), FTexture::StaticGetLevelSide(texture->GetWidth(), level),
                                    FTexture::StaticGetLevelSide(texture->GetHeight(), level));
        uint8_t* pixels = texture->GetPixels(face, level);
        for (uint64_t i = 0; i < size; i += bytes) FtWritePixel(pixels + i, bytes, value);
    }
    // The pixels of a level of a face as integers.
    static std::vector<uint32_t> Pixels(FTexture* texture, uint32_t face, uint32_t level) {
        uint32_t bytes = FTexture::StaticGetFormatSize(texture->GetFormat());
        uint64_t size =
            FTexture::StaticGetSize(texture->GetFormat(), FTexture::StaticGetLevelSide(texture->GetWidth(), level),
                                    FTexture::StaticGetLevelSide(texture->GetHeight(), level));
        std::vector<uint32_t> values;
        const uint8_t* pixels = texture->GetPixels(face, level);
        for (uint64_t i = 0; i < size; i += bytes) values.push_back(FtReadPixel(pixels + i, bytes));
        return values;
    }
    static Bytes Block(FTexture* texture) {
        return Bytes(texture->GetPixelData(), texture->GetPixelData() + texture->GetBlockSize());
    }
};

TEST_F(TextureConvertTest, SetFormatConvertsEveryLevelOfEveryFace) {
    FTexture* cube = Make<FTexture>();
    ASSERT_TRUE(cube->Init(FTexture::TYPE_CUBE, FTexture::FORMAT_A8R8G8B8, 4, 4, 0, 2, 0));
    // Face f, level l: red 8 x (f + 1), green 4 x (l + 1), opaque.
    for (uint32_t face = 0; face < 6; face++) {
        for (uint32_t level = 0; level < 2; level++)
            Fill(cube, face, level, 0xFF000000 | ((8 * (face + 1)) << 16) | ((4 * (level + 1)) << 8));
    }
    uint64_t id = cube->GetResID();
    cube->SetFormat(FTexture::FORMAT_R5G6B5);
    EXPECT_EQ(TakeErrors(), 0);
    EXPECT_EQ(cube->GetFormat(), uint32_t(FTexture::FORMAT_R5G6B5));
    EXPECT_EQ(cube->GetFaceSize(), (16u + 4u) * 2u);
    EXPECT_EQ(cube->GetBlockSize(), 6u * 40u);
    EXPECT_NE(cube->GetResID(), id);
    for (uint32_t face = 0; face < 6; face++) {
        for (uint32_t level = 0; level < 2; level++) {
            uint32_t expected = ((face + 1) << 11) | ((level + 1) << 5);
            EXPECT_EQ(Pixels(cube, face, level), std::vector<uint32_t>(level ? 4 : 16, expected))
                << "face " << face << " level " << level;
        }
    }
    // To a format without pixels the block goes.
    cube->SetFormat(FTexture::FORMAT_UNKNOWN);
    EXPECT_EQ(cube->GetPixelData(), nullptr);
    EXPECT_EQ(cube->GetFaceSize(), 0u);
    EXPECT_EQ(TakeErrors(), 0);
    cube->Release();
}

TEST_F(TextureConvertTest, AFailedConversionKeepsTheOldBlockAndFormat) {
    struct Case {
        const char* What;
        uint32_t From, To, Side;
    };
    const Case cases[] = {
        // The new block would pass the largest block a texture may have.
        {"block above the limit", FTexture::FORMAT_A8, FTexture::FORMAT_A32B32G32R32F, 4096},
        // The filter's intermediate image does not fit the first memory area.
        {"intermediate image refused", FTexture::FORMAT_A8, FTexture::FORMAT_L8, 8192},
        // Formats the filter cannot decode or encode.
        {"from DXT2", FTexture::FORMAT_DXT2, FTexture::FORMAT_A8R8G8B8, 8},
        {"from DXT4 to DXT1", FTexture::FORMAT_DXT4, FTexture::FORMAT_DXT1, 8},
        {"from a float format", FTexture::FORMAT_G16R16F, FTexture::FORMAT_A8R8G8B8, 8},
        {"to a depth format", FTexture::FORMAT_A8R8G8B8, FTexture::FORMAT_D24, 8},
    };
    for (const Case& c : cases) {
        FTexture* texture = Make<FTexture>();
        ASSERT_TRUE(texture->Init(FTexture::TYPE_2D, c.From, c.Side, c.Side, 0, 1, 0));
        FtMemFill(texture->GetPixelData(), 0x5A, static_cast<unsigned long>(texture->GetBlockSize()));
        uint8_t* block = texture->GetPixelData();
        uint32_t faceSize = texture->GetFaceSize();
        texture->SetFormat(c.To);
        EXPECT_EQ(TakeErrors(), 1) << c.What;
        EXPECT_EQ(texture->GetFormat(), c.From) << c.What;
        EXPECT_EQ(texture->GetPixelData(), block) << c.What;
        EXPECT_EQ(texture->GetFaceSize(), faceSize) << c.What;
        EXPECT_EQ(block[0], 0x5A) << c.What;
        texture->Release();
    }
}

TEST_F(TextureConvertTest, NewBlocksReadAsZerosUntilFilled) {
    // The heap hands out blocks that held other data (the sanitizers' heap
    // fills them): a new texture shows none of it, whatever its shape.
    const struct {
        uint32_t Type, Format, Side, Levels;
    } shapes[] = {
        {FTexture::TYPE_CUBE, FTexture::FORMAT_A8R8G8B8, 8, 0},
        {FTexture::TYPE_2D, FTexture::FORMAT_DXT1, 16, 0},
        {FTexture::TYPE_2D, FTexture::FORMAT_R5G6B5, 32, 1},
    };
    for (const auto& shape : shapes) {
        for (int round = 0; round < 2; round++) {
            FTexture* texture = Make<FTexture>();
            ASSERT_TRUE(texture->Init(shape.Type, shape.Format, shape.Side, shape.Side, 0, shape.Levels, 0));
            EXPECT_EQ(Block(texture), Bytes(texture->GetBlockSize(), 0)) << shape.Format;
            FtMemFill(texture->GetPixelData(), 0xA5, static_cast<unsigned long>(texture->GetBlockSize()));
            texture->Release();
        }
    }
}

TEST_F(TextureConvertTest, BuildMipLevelsResamplesTheBaseOfEachFace) {
    FTexture* texture = Make<FTexture>();
    ASSERT_TRUE(texture->Init(FTexture::TYPE_CUBE, FTexture::FORMAT_A8, 4, 4, 0, 0, 0));
    ASSERT_EQ(texture->GetMipLevelCount(), 3u);
    // Level 0 of each face: columns 0, 40, 80, 120 plus 2 x face; the levels
    // below hold 0xEE until built.
    for (uint32_t face = 0; face < 6; face++) {
        uint8_t* base = texture->GetPixels(face, 0);
        for (int k = 0; k < 16; k++) base[k] = static_cast<uint8_t>(40 * (k % 4) + 2 * face);
        Fill(texture, face, 1, 0xEE);
        Fill(texture, face, 2, 0xEE);
    }
    texture->BuildMipLevels(FTextureFilter::FILTER_BOX, 0);
    EXPECT_EQ(TakeErrors(), 0);
    for (uint32_t face = 0; face < 6; face++) {
        // Box halving: (reflected p1 + p0) / 2 and (p1 + p2) / 2 per row.
        uint32_t a = 20 + 2 * face, b = 60 + 2 * face;
        EXPECT_EQ(Pixels(texture, face, 1), (std::vector<uint32_t>{a, b, a, b})) << face;
        EXPECT_EQ(Pixels(texture, face, 2).size(), 1u);
        EXPECT_NE(Pixels(texture, face, 2)[0], 0xEEu) << face;
    }
    // From level 1 on: only level 2 is built, from level 1.
    Fill(texture, 0, 1, 100);
    texture->BuildMipLevels(FTextureFilter::FILTER_POINT, 1);
    EXPECT_EQ(Pixels(texture, 0, 2), std::vector<uint32_t>{100});
    EXPECT_EQ(Pixels(texture, 0, 0)[1], 40u);
    // Base levels with nothing below them, or beyond the chain, build nothing.
    Bytes block = Block(texture);
    texture->BuildMipLevels(FTextureFilter::FILTER_TRIANGLE, 2);
    texture->BuildMipLevels(FTextureFilter::FILTER_TRIANGLE, 0xFFFFFFFFu);
    EXPECT_EQ(Block(texture), block);
    EXPECT_EQ(TakeErrors(), 0);
    texture->Release();
}

}  // namespace textureconverttest
