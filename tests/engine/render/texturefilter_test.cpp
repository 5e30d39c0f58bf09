// The texture filter: format conversion of single pixels, copies, resizing
// with each filter, and the DXT codec against blocks written in file order.
#include "engine/render/texturefilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/graphicsfixture.h"
#include "engine/graphics/texture.h"

namespace texturefiltertest {

using Pixel = FTextureFilter::Pixel;

class TextureFilterTest : public GraphicsTest {
protected:
    // Converts one source image into a destination prefilled with 0xEE.
    static Bytes Convert(uint32_t srcFormat, const Bytes& src, uint32_t dstFormat, uint32_t width = 1,
                         uint32_t height = 1, uint32_t dstWidth = 0, uint32_t dstHeight = 0,
                         uint32_t filter = FTextureFilter::FILTER_TRIANGLE) {
        uint32_t w = dstWidth ? dstWidth : width, h = dstHeight ? dstHeight : height;
        Bytes dst(FTexture::StaticGetSize(dstFormat, w, h), 0xEE);
        EXPECT_TRUE(FTextureFilter::StaticConvert(dst.data(), 0, dstFormat, dstWidth, dstHeight, src.data(), 0,
                                                  srcFormat, width, height, filter));
        return dst;
    }

    // An A8R8G8B8 image from pixels given as 0xAARRGGBB, in memory order.
    static Bytes Argb(const std::vector<uint32_t>& pixels) {
        Bytes bytes;
        for (uint32_t p : pixels) PushU32(bytes, p);
        return bytes;
    }
    static std::vector<uint32_t> Words(const Bytes& bytes) {
        std::vector<uint32_t> words;
        for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
            words.push_back((uint32_t(bytes[i]) << 24) | (uint32_t(bytes[i + 1]) << 16) |
                            (uint32_t(bytes[i + 2]) << 8) | bytes[i + 3]);
        }
        return words;
    }

    // Blocks of one 4 x 4 texture moved between file order and memory order
    // the way a stored texture is.
    static Bytes SwapBlocks(uint32_t format, uint32_t width, uint32_t height, const Bytes& blocks) {
        FTexture* texture = Make<FTexture>();
        EXPECT_TRUE(texture->Init(FTexture::TYPE_2D, format, width, height, 0, 1, 0));
        EXPECT_EQ(texture->GetBlockSize(), blocks.size());
        memcpy(texture->GetPixelData(), blocks.data(), blocks.size());
        FtEndianSwapData(texture);
        Bytes swapped(texture->GetPixelData(), texture->GetPixelData() + blocks.size());
        texture->Release();
        return swapped;
    }
};

TEST_F(TextureFilterTest, PixelsConvertBetweenLayouts) {
    struct Case {
        const char* What;
        uint32_t From;
        Bytes Source;
        uint32_t To;
        Bytes Expected;
    };
    const Case cases[] = {
        // Channels scale without bit replication: 255 becomes 31 and then 248.
        {"white to R5G6B5", FTexture::FORMAT_A8R8G8B8, {0xFF, 0xFF, 0xFF, 0xFF}, FTexture::FORMAT_R5G6B5, {0xFF, 0xFF}},
        {"R5G6B5 white back, alpha 0",
         FTexture::FORMAT_R5G6B5,
         {0xFF, 0xFF},
         FTexture::FORMAT_A8R8G8B8,
         {0x00, 0xF8, 0xFC, 0xF8}},
        {"L8 is grey and opaque", FTexture::FORMAT_L8, {0x80}, FTexture::FORMAT_A8R8G8B8, {0xFF, 0x80, 0x80, 0x80}},
        {"A8 fills all four", FTexture::FORMAT_A8, {0x40}, FTexture::FORMAT_A8R8G8B8, {0x40, 0x40, 0x40, 0x40}},
        {"R5G5B5A3 opaque has alpha 7",
         FTexture::FORMAT_R5G5B5A3,
         {0xFF, 0xFF},
         FTexture::FORMAT_A8R8G8B8,
         {0x07, 0xF8, 0xF8, 0xF8}},
        {"R5G5B5A3 translucent",
         FTexture::FORMAT_R5G5B5A3,
         {0x7A, 0xBC},
         FTexture::FORMAT_A8R8G8B8,
         {0xE0, 0xA0, 0xB0, 0xC0}},
        {"A1R5G5B5 alpha bit is 128",
         FTexture::FORMAT_A1R5G5B5,
         {0x80, 0x00},
         FTexture::FORMAT_A8R8G8B8,
         {0x80, 0x00, 0x00, 0x00}},
        {"alpha 128 keeps the bit",
         FTexture::FORMAT_A8R8G8B8,
         {0x80, 0x00, 0x00, 0x00},
         FTexture::FORMAT_A1R5G5B5,
         {0x80, 0x00}},
        {"X1R5G5B5 always sets bit 15",
         FTexture::FORMAT_A8R8G8B8,
         {0x00, 0x00, 0x00, 0x00},
         FTexture::FORMAT_X1R5G5B5,
         {0x80, 0x00}},
        {"X1R5G5B5 reads its bit",
         FTexture::FORMAT_X1R5G5B5,
         {0xFC, 0x00},
         FTexture::FORMAT_A8R8G8B8,
         {0x80, 0xF8, 0x00, 0x00}},
        {"R5G5B5A3 is always written translucent",
         FTexture::FORMAT_A8R8G8B8,
         {0xFF, 0xFF, 0xFF, 0xFF},
         FTexture::FORMAT_R5G5B5A3,
         {0x7F, 0xFF}},
        {"R8G8B8 is opaque",
         FTexture::FORMAT_R8G8B8,
         {0x10, 0x20, 0x30},
         FTexture::FORMAT_A8R8G8B8,
         {0xFF, 0x10, 0x20, 0x30}},
        {"to R8G8B8", FTexture::FORMAT_A8R8G8B8, {0x40, 0x10, 0x20, 0x30}, FTexture::FORMAT_R8G8B8, {0x10, 0x20, 0x30}},
        {"X8R8G8B8 top byte reads 255",
         FTexture::FORMAT_X8R8G8B8,
         {0x00, 0x10, 0x20, 0x30},
         FTexture::FORMAT_A8R8G8B8,
         {0xFF, 0x10, 0x20, 0x30}},
        {"A4R4G4B4", FTexture::FORMAT_A4R4G4B4, {0xF1, 0x23}, FTexture::FORMAT_A8R8G8B8, {0xF0, 0x10, 0x20, 0x30}},
        {"to A4R4G4B4", FTexture::FORMAT_A8R8G8B8, {0xF0, 0x10, 0x20, 0x3F}, FTexture::FORMAT_A4R4G4B4, {0xF1, 0x23}},
        {"A2R10G10B10",
         FTexture::FORMAT_A2R10G10B10,
         {0xFF, 0xF8, 0x00, 0x04},
         FTexture::FORMAT_A8R8G8B8,
         {0xC0, 0xFF, 0x80, 0x01}},
        {"A16B16G16R16 in the order A, R, G, B",
         FTexture::FORMAT_A16B16G16R16,
         {0xFF, 0xFF, 0x80, 0x00, 0x01, 0x00, 0x00, 0xFF},
         FTexture::FORMAT_A8R8G8B8,
         {0xFF, 0x80, 0x01, 0x00}},
        {"A8L8", FTexture::FORMAT_A8L8, {0x40, 0x90}, FTexture::FORMAT_A8R8G8B8, {0x40, 0x90, 0x90, 0x90}},
        {"A4L4", FTexture::FORMAT_A4L4, {0x5A}, FTexture::FORMAT_A8R8G8B8, {0x50, 0xA0, 0xA0, 0xA0}},
        {"to A8L8", FTexture::FORMAT_A8R8G8B8, {0xFF, 0x80, 0x40, 0x20}, FTexture::FORMAT_A8L8, {0xFF, 0x80}},
        {"to L8", FTexture::FORMAT_A8R8G8B8, {0xFF, 0x80, 0x40, 0x20}, FTexture::FORMAT_L8, {0x80}},
        {"to A4L4", FTexture::FORMAT_A8R8G8B8, {0xFF, 0x80, 0x40, 0x20}, FTexture::FORMAT_A4L4, {0xF8}},
        {"to A8", FTexture::FORMAT_A8R8G8B8, {0x7F, 0x80, 0x40, 0x20}, FTexture::FORMAT_A8, {0x7F}},
        // A destination range beyond a byte holds at 255 instead of wrapping.
        {"to A16B16G16R16 holds at 255",
         FTexture::FORMAT_A8R8G8B8,
         {0x00, 0x34, 0x00, 0x01},
         FTexture::FORMAT_A16B16G16R16,
         {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF}},
        // Half floats in the order A, B, G, R; the constant alpha 255 as it stands.
        {"to A16B16G16R16F",
         FTexture::FORMAT_R8G8B8,
         {0x10, 0x20, 0x30},
         FTexture::FORMAT_A16B16G16R16F,
         {0x5B, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Convert(c.From, c.Source, c.To), c.Expected) << c.What;
    }
    EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(TextureFilterTest, SameFormatAndSizeCopiesRowByRowWhenPitchesDiffer) {
    // Two block rows of DXT1 (8 x 8): each row of 16 bytes lands one pitch
    // of 20 apart, the padding untouched.
    Bytes src(32);
    for (size_t i = 0; i < src.size(); i++) src[i] = static_cast<uint8_t>(i + 1);
    Bytes dst(40, 0xEE);
    ASSERT_TRUE(FTextureFilter::StaticConvert(dst.data(), 20, FTexture::FORMAT_DXT1, 8, 8, src.data(), 16,
                                              FTexture::FORMAT_DXT1, 8, 8, FTextureFilter::FILTER_POINT));
    for (int row = 0; row < 2; row++) {
        EXPECT_EQ(Bytes(dst.begin() + 20 * row, dst.begin() + 20 * row + 16),
                  Bytes(src.begin() + 16 * row, src.begin() + 16 * row + 16));
        EXPECT_EQ(Bytes(dst.begin() + 20 * row + 16, dst.begin() + 20 * row + 20), Bytes(4, 0xEE));
    }
    // A8, 3 x 2, source rows 4 apart into rows 3 apart.
    Bytes a8 = {1, 2, 3, 9, 4, 5, 6, 9};
    Bytes out(6, 0xEE);
    ASSERT_TRUE(FTextureFilter::StaticConvert(out.data(), 0, FTexture::FORMAT_A8, 3, 2, a8.data(), 4,
                                              FTexture::FORMAT_A8, 3, 2, FTextureFilter::FILTER_POINT));
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(TextureFilterTest, RefusesWhatItCannotConvertAndLeavesTheDestination) {
    Bytes src = {1, 2, 3, 4};
    Bytes dst(4, 0xEE);
    struct Case {
        const char* What;
        const void* Source;
        void* Destination;
        uint32_t From, To, Width, Height;
    };
    const Case cases[] = {
        {"no source", nullptr, dst.data(), FTexture::FORMAT_A8R8G8B8, FTexture::FORMAT_A8R8G8B8, 1, 1},
        {"no destination", src.data(), nullptr, FTexture::FORMAT_A8R8G8B8, FTexture::FORMAT_A8R8G8B8, 1, 1},
        {"zero width", src.data(), dst.data(), FTexture::FORMAT_A8R8G8B8, FTexture::FORMAT_R5G6B5, 0, 1},
        {"zero height", src.data(), dst.data(), FTexture::FORMAT_A8R8G8B8, FTexture::FORMAT_R5G6B5, 1, 0},
        {"source format outside the table", src.data(), dst.data(), 31, FTexture::FORMAT_A8R8G8B8, 1, 1},
        {"destination format outside the table", src.data(), dst.data(), FTexture::FORMAT_A8R8G8B8, 99, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(FTextureFilter::StaticConvert(c.Destination, 0, c.To, 0, 0, c.Source, 0, c.From, c.Width, c.Height,
                                                   FTextureFilter::FILTER_TRIANGLE))
            << c.What;
        EXPECT_EQ(TakeErrors(), 1) << c.What;
        EXPECT_EQ(dst, Bytes(4, 0xEE)) << c.What;
    }

    // Formats the codecs leave as they are: no conversion is reported as
    // done with nothing (or zeros) written, at any size, and the one error
    // names both formats. The same format at the same size is still copied.
    Bytes blocks(64, 0x5A);
    Bytes target(64, 0xEE);
    const struct {
        uint32_t From, To;
        const wchar_t* Error;
    } refused[] = {
        {FTexture::FORMAT_DXT2, FTexture::FORMAT_A8R8G8B8, L"format DXT2 cannot be converted to format A8R8G8B8"},
        {FTexture::FORMAT_DXT4, FTexture::FORMAT_DXT5, L"format DXT4 cannot be converted to format DXT5"},
        {FTexture::FORMAT_R32F, FTexture::FORMAT_A8R8G8B8, L"format R32F cannot be converted to format A8R8G8B8"},
        {FTexture::FORMAT_A16B16G16R16F, FTexture::FORMAT_L8, L"format A16B16G16R16F cannot be converted"},
        {FTexture::FORMAT_D24S8, FTexture::FORMAT_A8R8G8B8, L"format D24S8 cannot be converted"},
        {FTexture::FORMAT_A8R8G8B8, FTexture::FORMAT_D16, L"format A8R8G8B8 cannot be converted to format D16"},
        {FTexture::FORMAT_A8R8G8B8, FTexture::FORMAT_DXT2, L"cannot be converted to format DXT2"},
        {FTexture::FORMAT_L8, FTexture::FORMAT_UNKNOWN, L"format L8 cannot be converted to format Unknown"},
    };
    for (const auto& c : refused) {
        for (uint32_t side : {2u, 4u}) {
            EXPECT_FALSE(FTextureFilter::StaticConvert(target.data(), 0, c.To, 4, 4, blocks.data(), 0, c.From, side, side,
                                                       FTextureFilter::FILTER_TRIANGLE))
                << c.From << " to " << c.To;
            EXPECT_EQ(m_Log.Count(FTextDevice::FORMAT_ERROR, c.Error), 1) << c.From << " to " << c.To;
            EXPECT_EQ(TakeErrors(), 1);
            EXPECT_EQ(target, Bytes(64, 0xEE)) << c.From << " to " << c.To;
        }
    }
    EXPECT_TRUE(FTextureFilter::StaticConvert(target.data(), 0, FTexture::FORMAT_DXT2, 4, 4, blocks.data(), 0,
                                              FTexture::FORMAT_DXT2, 4, 4, FTextureFilter::FILTER_TRIANGLE));
    EXPECT_EQ(Bytes(target.begin(), target.begin() + 16), Bytes(16, 0x5A));
    EXPECT_EQ(TakeErrors(), 0);
    // An intermediate image larger than the first memory area's largest block
    // is refused before it is asked for.
    const uint32_t side = 8192;
    Bytes big(FTexture::StaticGetSize(FTexture::FORMAT_A8, side, side), 0x11);
    Bytes out(FTexture::StaticGetSize(FTexture::FORMAT_L8, side, side), 0xEE);
    EXPECT_FALSE(FTextureFilter::StaticConvert(target.data(), 0, FTexture::FORMAT_L8, 0, 0, big.data(), 0,
                                               FTexture::FORMAT_A8, side, side, FTextureFilter::FILTER_POINT));
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(out.back(), 0xEE);
}

TEST_F(TextureFilterTest, HalvingARowWithBoxAndPoint) {
    // p0 to p3: the box averages with the reflected p1 at the left edge.
    Bytes row = {10, 30, 70, 200};
    EXPECT_EQ(Convert(FTexture::FORMAT_A8, row, FTexture::FORMAT_A8, 4, 1, 2, 1, FTextureFilter::FILTER_BOX),
              (Bytes{20, 50}));
    EXPECT_EQ(Convert(FTexture::FORMAT_A8, row, FTexture::FORMAT_A8, 4, 1, 2, 1, FTextureFilter::FILTER_POINT),
              (Bytes{10, 70}));
    // The same along a column.
    EXPECT_EQ(Convert(FTexture::FORMAT_A8, row, FTexture::FORMAT_A8, 1, 4, 1, 2, FTextureFilter::FILTER_BOX),
              (Bytes{20, 50}));
    // A value outside the list resamples as the triangle.
    Bytes wide = {0, 40, 80, 120, 160, 200, 240, 255};
    Bytes triangle =
        Convert(FTexture::FORMAT_A8, wide, FTexture::FORMAT_A8, 8, 1, 3, 1, FTextureFilter::FILTER_TRIANGLE);
    EXPECT_EQ(Convert(FTexture::FORMAT_A8, wide, FTexture::FORMAT_A8, 8, 1, 3, 1, 99), triangle);
    EXPECT_EQ(Convert(FTexture::FORMAT_A8, wide, FTexture::FORMAT_A8, 8, 1, 3, 1, FTextureFilter::FILTER_DEFAULT),
              triangle);
    EXPECT_NE(Convert(FTexture::FORMAT_A8, wide, FTexture::FORMAT_A8, 8, 1, 3, 1, FTextureFilter::FILTER_BOX),
              triangle);
}

TEST_F(TextureFilterTest, EnlargingOnePixelCopiesItWithEveryFilter) {
    const uint32_t filters[] = {FTextureFilter::FILTER_POINT,    FTextureFilter::FILTER_BOX,
                                FTextureFilter::FILTER_TRIANGLE, FTextureFilter::FILTER_BELL,
                                FTextureFilter::FILTER_BSPLINE,  FTextureFilter::FILTER_LANCZOS3,
                                FTextureFilter::FILTER_MITCHELL};
    Bytes pixel = Argb({0xFF804020});
    // The triangle puts every contribution on the single pixel.
    EXPECT_EQ(Convert(FTexture::FORMAT_A8R8G8B8, pixel, FTexture::FORMAT_A8R8G8B8, 1, 1, 4, 4,
                      FTextureFilter::FILTER_TRIANGLE),
              Argb(std::vector<uint32_t>(16, 0xFF804020)));
    // The other filters' weights come close to one: near copies.
    for (uint32_t filter : filters) {
        Bytes out = Convert(FTexture::FORMAT_A8R8G8B8, pixel, FTexture::FORMAT_A8R8G8B8, 1, 1, 3, 2, filter);
        ASSERT_EQ(out.size(), 24u);
        for (size_t i = 0; i < out.size(); i++) EXPECT_NEAR(out[i], pixel[i % 4], 4) << filter << " byte " << i;
    }
}

TEST_F(TextureFilterTest, WideFiltersClampInsteadOfWrappingAndKeepRowsApart) {
    // A black-to-white edge: undershoot gives 0 and overshoot 255, never a
    // wrapped value on the wrong side.
    Bytes edge = {0, 0, 0, 0, 255, 255, 255, 255};
    for (uint32_t filter : {FTextureFilter::FILTER_LANCZOS3, FTextureFilter::FILTER_MITCHELL}) {
        Bytes out = Convert(FTexture::FORMAT_A8, edge, FTexture::FORMAT_A8, 8, 1, 19, 1, filter);
        for (int i = 0; i < 8; i++) EXPECT_LT(out[i], 40) << filter << " at " << i;
        for (int i = 11; i < 19; i++) EXPECT_GT(out[i], 215) << filter << " at " << i;
    }
    // Two rows of a narrow image shrunk under the widest filter: each row's
    // pixels come from that row only, even where the filter reaches far
    // beyond the image's edge.
    // (Lanczos3 is 0 at whole distances, so the unchanged height mixes no rows.)
    Bytes rows = {10, 10, 200, 200};
    Bytes out = Convert(FTexture::FORMAT_A8, rows, FTexture::FORMAT_A8, 2, 2, 1, 2, FTextureFilter::FILTER_LANCZOS3);
    EXPECT_LE(out[0], 11);
    EXPECT_GE(out[0], 9);
    EXPECT_GE(out[1], 190);
}

TEST_F(TextureFilterTest, FilterFunctions) {
    EXPECT_FLOAT_EQ(FTextureFilter::Lanczos3ResizeFilter(0.0f), 1.0f);
    EXPECT_NEAR(FTextureFilter::Lanczos3ResizeFilter(1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(FTextureFilter::Lanczos3ResizeFilter(-2.0f), 0.0f, 1e-6f);
    EXPECT_EQ(FTextureFilter::Lanczos3ResizeFilter(3.0f), 0.0f);
    EXPECT_EQ(FTextureFilter::Lanczos3ResizeFilter(4.5f), 0.0f);
    // sinc(0.5) x sinc(1/6) from the exact sine.
    double x = 0.5 * M_PI, y = M_PI / 6.0;
    EXPECT_NEAR(FTextureFilter::Lanczos3ResizeFilter(0.5f), std::sin(x) / x * std::sin(y) / y, 1e-5);
    // The box's edges: open at -0.5, closed at 0.5.
    EXPECT_EQ(FTextureFilter::BoxResizeFilter(-0.5f), 0.0f);
    EXPECT_EQ(FTextureFilter::BoxResizeFilter(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(FTextureFilter::TriangleResizeFilter(-0.25f), 0.75f);
    EXPECT_FLOAT_EQ(FTextureFilter::BellResizeFilter(0.0f), 0.75f);
    EXPECT_FLOAT_EQ(FTextureFilter::BellResizeFilter(1.0f), 0.125f);
    EXPECT_FLOAT_EQ(FTextureFilter::BSplineResizeFilter(0.0f), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(FTextureFilter::BSplineResizeFilter(-1.0f), 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(FTextureFilter::MitchellResizeFilter(0.0f), 8.0f / 9.0f);
    EXPECT_NEAR(FTextureFilter::MitchellResizeFilter(1.0f), 1.0f / 18.0f, 1e-6f);
    EXPECT_EQ(FTextureFilter::MitchellResizeFilter(2.0f), 0.0f);
}

// One block of each coded format in file order (colours and index words
// little-endian), with the pixels it stands for.
struct DxtFixture {
    const char* What;
    uint32_t Format;
    Bytes File;
};

// Colour block: colour0 red (0xF800), colour1 blue (0x001F); the rows'
// indices 0 1 2 3, 3 2 1 0, 1 1 0 0, 2 3 3 2.
const Bytes kColorBlock = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x05, 0xBE};
const uint32_t kRowIndices[4][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 1, 0, 0}, {2, 3, 3, 2}};
// The four colours as decoded: red, blue, 2/3 red, 2/3 blue.
const uint32_t kColors[4] = {0xF80000, 0x0000F8, 0xA50052, 0x5200A5};

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

std::vector<DxtFixture> Fixtures() {
    return {
        {"DXT1", FTexture::FORMAT_DXT1, kColorBlock},
        // Alphas: pixel k has 4-bit value k.
        {"DXT3", FTexture::FORMAT_DXT3, Concat({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}, kColorBlock)},
        // alpha0 255, alpha1 0, pixel k takes index k mod 8.
        {"DXT5", FTexture::FORMAT_DXT5, Concat({0xFF, 0x00, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA}, kColorBlock)},
    };
}

uint32_t FixtureAlpha(uint32_t format, int k) {
    if (format == FTexture::FORMAT_DXT3) return 17u * k;
    if (format == FTexture::FORMAT_DXT5) {
        const uint32_t palette[8] = {255, 0, 219, 182, 146, 109, 73, 36};
        return palette[k % 8];
    }
    return 255;
}

TEST_F(TextureFilterTest, BlocksInFileOrderDecodeToTheirPixels) {
    for (const DxtFixture& f : Fixtures()) {
        Bytes memory = SwapBlocks(f.Format, 4, 4, f.File);
        Bytes out = Convert(f.Format, memory, FTexture::FORMAT_A8R8G8B8, 4, 4);
        std::vector<uint32_t> pixels = Words(out);
        ASSERT_EQ(pixels.size(), 16u);
        for (int k = 0; k < 16; k++) {
            uint32_t expected = (FixtureAlpha(f.Format, k) << 24) | kColors[kRowIndices[k / 4][k % 4]];
            EXPECT_EQ(pixels[k], expected) << f.What << " pixel " << k;
        }
    }
}

TEST_F(TextureFilterTest, TheTransparentEntryOfAThreeColourDxt1BlockIsTransparentBlack) {
    // colour0 blue (0x001F) below colour1 red (0xF800): three colours and a
    // transparent entry. Row 0 takes the indices 0 1 2 3, the rest 3.
    const Bytes file = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xFF, 0xFF, 0xFF};
    Bytes memory = SwapBlocks(FTexture::FORMAT_DXT1, 4, 4, file);
    std::vector<uint32_t> expected(16, 0x00000000);
    expected[0] = 0xFF0000F8;
    expected[1] = 0xFFF80000;
    expected[2] = 0xFF7C007C;
    EXPECT_EQ(Words(Convert(FTexture::FORMAT_DXT1, memory, FTexture::FORMAT_A8R8G8B8, 4, 4)), expected);
    // Into a format with one alpha bit, and resized: the transparency stays.
    const Bytes a1 = Convert(FTexture::FORMAT_DXT1, memory, FTexture::FORMAT_A1R5G5B5, 4, 4);
    EXPECT_EQ(a1[0] & 0x80, 0x80);
    EXPECT_EQ(Bytes(a1.begin() + 8, a1.end()), Bytes(24, 0));
    const Bytes half = Convert(FTexture::FORMAT_DXT1, memory, FTexture::FORMAT_A8R8G8B8, 4, 4, 2, 2,
                               FTextureFilter::FILTER_POINT);
    EXPECT_EQ(Words(half), (std::vector<uint32_t>{0xFF0000F8, 0xFF7C007C, 0, 0}));
    // The block decoded on its own.
    Pixel pixels[16];
    FTextureFilter::DecompressDXTColorBlock(memory.data(), FTexture::FORMAT_DXT1, pixels);
    EXPECT_EQ(pixels[3].r + pixels[3].g + pixels[3].b + pixels[3].a, 0);
    EXPECT_EQ(pixels[2].a, 255);
    EXPECT_EQ(TakeErrors(), 0);
}

TEST_F(TextureFilterTest, PixelsEncodeToTheBlocksFilesHold) {
    for (const DxtFixture& f : Fixtures()) {
        std::vector<uint32_t> pixels;
        for (int k = 0; k < 16; k++) {
            pixels.push_back((FixtureAlpha(f.Format, k) << 24) | kColors[kRowIndices[k / 4][k % 4]]);
        }
        Bytes memory = Convert(FTexture::FORMAT_A8R8G8B8, Argb(pixels), f.Format, 4, 4);
        EXPECT_EQ(SwapBlocks(f.Format, 4, 4, memory), f.File) << f.What;
    }
}

TEST_F(TextureFilterTest, CodecEdgeCases) {
    // One flat colour: colour0 equal to colour1, three colours, index 0
    // everywhere; it decodes with its low bits cleared.
    Bytes flat =
        Convert(FTexture::FORMAT_A8R8G8B8, Argb(std::vector<uint32_t>(16, 0xFFFFFFFF)), FTexture::FORMAT_DXT1, 4, 4);
    EXPECT_EQ(flat, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(Words(Convert(FTexture::FORMAT_DXT1, flat, FTexture::FORMAT_A8R8G8B8, 4, 4)),
              std::vector<uint32_t>(16, 0xFFF8FCF8));

    // Black and white: white is colour0 (index 0), black colour1 (index 1),
    // and they decode exactly to 248/252/248 and 0.
    std::vector<uint32_t> checker;
    for (int k = 0; k < 16; k++) checker.push_back(((k + k / 4) % 2) ? 0xFF000000 : 0xFFF8FCF8);
    Bytes bw = Convert(FTexture::FORMAT_A8R8G8B8, Argb(checker), FTexture::FORMAT_DXT1, 4, 4);
    EXPECT_EQ(Bytes(bw.begin(), bw.begin() + 4), (Bytes{0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(Words(Convert(FTexture::FORMAT_DXT1, bw, FTexture::FORMAT_A8R8G8B8, 4, 4)), checker);

    // DXT3: alpha 200 is stored as 12 and reads back as 204.
    Bytes dxt3 =
        Convert(FTexture::FORMAT_A8R8G8B8, Argb(std::vector<uint32_t>(16, 0xC8000000)), FTexture::FORMAT_DXT3, 4, 4);
    EXPECT_EQ(Bytes(dxt3.begin(), dxt3.begin() + 8), Bytes(8, 0xCC));
    EXPECT_EQ(Words(Convert(FTexture::FORMAT_DXT3, dxt3, FTexture::FORMAT_A8R8G8B8, 4, 4))[5], 0xCC000000u);

    // DXT5 with every alpha 128: alpha0 = alpha1 = 128, decoded with the
    // six-entry palette to 128 everywhere.
    Bytes dxt5 =
        Convert(FTexture::FORMAT_A8R8G8B8, Argb(std::vector<uint32_t>(16, 0x80102030)), FTexture::FORMAT_DXT5, 4, 4);
    EXPECT_EQ(dxt5[0], 128);
    EXPECT_EQ(dxt5[1], 128);
    for (uint32_t pixel : Words(Convert(FTexture::FORMAT_DXT5, dxt5, FTexture::FORMAT_A8R8G8B8, 4, 4))) {
        EXPECT_EQ(pixel >> 24, 128u);
    }
}

// The encoder's rules written out plainly: the first pair at the greatest
// distance, endpoints ordered by their RGB565 value, a palette of thirds (or
// halves in three-colour mode) and each pixel's nearest entry, the first on
// a tie.
Bytes PlainDxt1Block(const std::vector<Pixel>& px) {
    auto distance = [](const Pixel& a, const Pixel& b) {
        int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
        return dr * dr + dg * dg + db * db;
    };
    int best = -1, first = 0, second = 1;
    for (int i = 0; i < 16; i++) {
        for (int j = i + 1; j < 16; j++) {
            if (distance(px[i], px[j]) > best) best = distance(px[i], px[j]), first = i, second = j;
        }
    }
    auto quantize = [](const Pixel& p) { return ((p.r & 0xF8) << 8) + ((p.g & 0xFC) << 3) + (p.b >> 3); };
    Pixel e0 = px[first], e1 = px[second];
    if (quantize(e0) < quantize(e1)) std::swap(e0, e1);
    bool three = quantize(e0) == quantize(e1);
    Pixel palette[4] = {e0, e1};
    for (int e = 2; e < 4; e++) {
        auto mix = [&](int a, int b) {
            if (three) return static_cast<uint8_t>(static_cast<int>(static_cast<float>(a + b) * 0.5f));
            return static_cast<uint8_t>(
                static_cast<int>(static_cast<float>(e == 2 ? 2 * a + b : a + 2 * b) * 0.33333334f));
        };
        palette[e] = Pixel{mix(e0.r, e1.r), mix(e0.g, e1.g), mix(e0.b, e1.b), 255};
    }
    Bytes block = {uint8_t(quantize(e0) >> 8),
                   uint8_t(quantize(e0)),
                   uint8_t(quantize(e1) >> 8),
                   uint8_t(quantize(e1)),
                   0,
                   0,
                   0,
                   0};
    for (int k = 0; k < 16; k++) {
        int index = 0;
        for (int e = 1; e < (three ? 3 : 4); e++) {
            if (distance(px[k], palette[e]) < distance(px[k], palette[index])) index = e;
        }
        block[4 + k / 4] |= static_cast<uint8_t>(index << (6 - 2 * (k % 4)));
    }
    return block;
}

TEST_F(TextureFilterTest, EncoderFollowsItsRulesOnRandomBlocks) {
    uint32_t seed = 7;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (int round = 0; round < 2000; round++) {
        // Few distinct values make ties in distance common.
        int spread = round % 4 == 0 ? 4 : 256;
        std::vector<Pixel> px(16);
        std::vector<uint32_t> argb;
        for (Pixel& p : px) {
            p = Pixel{uint8_t(next() % spread * (256 / spread)), uint8_t(next() % spread * (256 / spread)),
                      uint8_t(next() % spread * (256 / spread)), 255};
            argb.push_back(0xFF000000u | (uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b);
        }
        ASSERT_EQ(Convert(FTexture::FORMAT_A8R8G8B8, Argb(argb), FTexture::FORMAT_DXT1, 4, 4), PlainDxt1Block(px))
            << "round " << round;
    }
}

TEST_F(TextureFilterTest, PixelsBeyondTheImageCountAsOpaqueBlackAndAlphaOne) {
    // 6 x 5 white pixels with alpha 255: 2 x 2 blocks. The last block column
    // and row hold pixels beyond the edge: black pulls the colour endpoints
    // apart and alpha 1 is the DXT5 alpha1.
    std::vector<uint32_t> white(30, 0xFFF8FCF8);
    Bytes dxt5 = Convert(FTexture::FORMAT_A8R8G8B8, Argb(white), FTexture::FORMAT_DXT5, 6, 5);
    ASSERT_EQ(dxt5.size(), 64u);
    const struct {
        int Block;
        uint8_t Alpha1;
        uint32_t Color1;
    } blocks[] = {{0, 255, 0xFFFF}, {1, 1, 0x0000}, {2, 1, 0x0000}, {3, 1, 0x0000}};
    for (const auto& b : blocks) {
        const uint8_t* block = dxt5.data() + 16 * b.Block;
        EXPECT_EQ(block[1], 255) << b.Block;  // alpha0
        EXPECT_EQ(block[0], b.Alpha1) << b.Block;
        EXPECT_EQ((block[8] << 8) | block[9], 0xFFFF) << b.Block;
        EXPECT_EQ(uint32_t((block[10] << 8) | block[11]), b.Color1) << b.Block;
    }
    // Every pixel inside the image comes back white and opaque, in its place.
    EXPECT_EQ(Words(Convert(FTexture::FORMAT_DXT5, dxt5, FTexture::FORMAT_A8R8G8B8, 6, 5)),
              std::vector<uint32_t>(30, 0xFFF8FCF8));
}

TEST_F(TextureFilterTest, EncodingAndDecodingKeepEveryPixelInItsPlace) {
    // 8 x 8 pixels of four exact colours in an uneven pattern, through each format.
    std::vector<uint32_t> image;
    const uint32_t colors[4] = {0xFFF8FCF8, 0xFF000000, 0xFFF80000, 0xFF0000F8};
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) image.push_back(colors[(x * 3 + y * y + (x > y ? 1 : 0)) % 2 + (y >= 4 ? 2 : 0)]);
    }
    for (uint32_t format : {FTexture::FORMAT_DXT1, FTexture::FORMAT_DXT3, FTexture::FORMAT_DXT5}) {
        Bytes blocks = Convert(FTexture::FORMAT_A8R8G8B8, Argb(image), format, 8, 8);
        EXPECT_EQ(Words(Convert(format, blocks, FTexture::FORMAT_A8R8G8B8, 8, 8)), image) << format;
        // Decoding straight into a smaller format scales each channel.
        Bytes r5g6b5 = Convert(format, blocks, FTexture::FORMAT_R5G6B5, 8, 8);
        EXPECT_EQ(r5g6b5[0], 0xFF);
        EXPECT_EQ(r5g6b5[1], 0xFF);
    }
}

}  // namespace texturefiltertest
