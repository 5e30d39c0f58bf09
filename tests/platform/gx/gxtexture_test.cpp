// Textures: each tiled format read texel for texel from byte fixtures,
// nearest and bilinear sampling, clamp and repeat, sizes with partial tiles,
// level selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gxscene.h"
#include "support/reportcapture.h"

namespace gxtexturetest {

using namespace gxscene;

struct Texture {
    std::vector<uint8_t> bytes;
    GXTexObj obj;
};

void Load(Texture& t, uint16_t w, uint16_t h, GXTexFmt fmt, GXTexFilter filter = GX_NEAR,
          GXTexWrapMode wrap = GX_CLAMP) {
    GXInitTexObj(&t.obj, t.bytes.data(), w, h, fmt, wrap, wrap, GX_FALSE);
    GXInitTexObjFilter(&t.obj, filter == GX_NEAR ? GX_NEAR : GX_LINEAR, filter);
    GXLoadTexObj(&t.obj, GX_TEXMAP0);
}

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

// Draws the texture 1:1 over w x h pixels and returns each texel as read:
// colour from one pass, alpha from a second pass of the texture's alpha.
std::vector<GXColor> ReadTexels(Texture& t, uint16_t w, uint16_t h, GXTexFmt fmt) {
    std::vector<GXColor> out(size_t(w) * h);
    Start();
    Load(t, w, h, fmt);
    TextureStage(GX_CC_TEXC);
    TexQuad(0, 0, w, h, 0, 0, 1, 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) out[size_t(y) * w + x] = At(x, y);
    }
    TextureStage(GX_CC_TEXA);
    TexQuad(0, 0, w, h, 0, 0, 1, 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) out[size_t(y) * w + x].a = At(x, y).r;
    }
    return out;
}

TEST(GXTexture, I8ReadsIntensityEverywhere) {
    // One 8 x 4 tile, rows of 8 bytes.
    Texture t{std::vector<uint8_t>(32), {}};
    for (int i = 0; i < 32; ++i) t.bytes[size_t(i)] = uint8_t(i * 8);
    std::vector<GXColor> texels = ReadTexels(t, 8, 4, GX_TF_I8);
    for (int i = 0; i < 32; ++i) {
        uint8_t v = uint8_t(i * 8);
        EXPECT_EQ(texels[size_t(i)], (GXColor{v, v, v, v})) << i;
    }
}

TEST(GXTexture, IA4HoldsAlphaInTheHighNibble) {
    Texture t{std::vector<uint8_t>(32), {}};
    for (int i = 0; i < 32; ++i) t.bytes[size_t(i)] = uint8_t((i & 15) << 4 | (15 - (i & 15)));
    std::vector<GXColor> texels = ReadTexels(t, 8, 4, GX_TF_IA4);
    for (int i = 0; i < 32; ++i) {
        uint8_t intensity = uint8_t((15 - (i & 15)) * 17), alpha = uint8_t((i & 15) * 17);
        EXPECT_EQ(texels[size_t(i)], (GXColor{intensity, intensity, intensity, alpha})) << i;
    }
}

TEST(GXTexture, IA8HoldsTheAlphaByteFirst) {
    Texture t{std::vector<uint8_t>(32), {}};
    for (int i = 0; i < 16; ++i) {
        t.bytes[size_t(2 * i)] = uint8_t(16 * i);            // alpha
        t.bytes[size_t(2 * i + 1)] = uint8_t(255 - 16 * i);  // intensity
    }
    std::vector<GXColor> texels = ReadTexels(t, 4, 4, GX_TF_IA8);
    for (int i = 0; i < 16; ++i) {
        uint8_t v = uint8_t(255 - 16 * i);
        EXPECT_EQ(texels[size_t(i)], (GXColor{v, v, v, uint8_t(16 * i)})) << i;
    }
}

TEST(GXTexture, RGB565IsBigEndianWithBitReplication) {
    Texture t{std::vector<uint8_t>(32), {}};
    const uint16_t values[4] = {0xF800, 0x07E0, 0x001F, 0x8410};
    for (int i = 0; i < 16; ++i) Put16(t.bytes, size_t(2 * i), values[i % 4]);
    std::vector<GXColor> texels = ReadTexels(t, 4, 4, GX_TF_RGB565);
    const GXColor expected[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {132, 130, 132, 255}};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(texels[size_t(i)], expected[i % 4]) << i << Str(texels[size_t(i)]);
}

TEST(GXTexture, RGB5A3FiveByThreeUsesItsOwnSizeAcrossTwoTiles) {
    // 5 x 3 texels take two 4 x 4 tiles: column 4 lies in the second.
    EXPECT_EQ(GXGetTexBufferSize(5, 3, GX_TF_RGB5A3, GX_FALSE, 1), 64u);
    Texture t{std::vector<uint8_t>(64), {}};
    auto at = [](int x, int y) { return size_t((x / 4) * 32 + ((y % 4) * 4 + x % 4) * 2); };
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) Put16(t.bytes, at(x, y), uint16_t(0x8000 | (x * 6) << 10 | (y * 10) << 5 | 31));
    }
    Put16(t.bytes, at(4, 2), 0x3F84);  // alpha 3 of 7, red 15, green 8, blue 4 (of 15)
    std::vector<GXColor> texels = ReadTexels(t, 5, 3, GX_TF_RGB5A3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            GXColor expected{uint8_t((x * 6) << 3 | (x * 6) >> 2), uint8_t((y * 10) << 3 | (y * 10) >> 2), 255, 255};
            if (x == 4 && y == 2) expected = GXColor{255, 136, 68, 109};
            EXPECT_EQ(texels[size_t(y * 5 + x)], expected) << x << ", " << y << Str(texels[size_t(y * 5 + x)]);
        }
    }
}

TEST(GXTexture, RGBA8SplitsAlphaRedFromGreenBlue) {
    Texture t{std::vector<uint8_t>(64), {}};
    for (int i = 0; i < 16; ++i) {
        t.bytes[size_t(2 * i)] = uint8_t(255 - i);
        t.bytes[size_t(2 * i + 1)] = uint8_t(i * 10);
        t.bytes[size_t(32 + 2 * i)] = uint8_t(i * 5);
        t.bytes[size_t(32 + 2 * i + 1)] = uint8_t(200 - i);
    }
    std::vector<GXColor> texels = ReadTexels(t, 4, 4, GX_TF_RGBA8);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(texels[size_t(i)], (GXColor{uint8_t(i * 10), uint8_t(i * 5), uint8_t(200 - i), uint8_t(255 - i)}))
            << i;
    }
}

TEST(GXTexture, CMPRBlocksTilesAndIndexOrder) {
    // An 8 x 8 tile of four blocks: top left, top right, bottom left, bottom
    // right; in each row byte the leftmost texel's index is in the top bits.
    Texture t{std::vector<uint8_t>(32), {}};
    const uint8_t blocks[4][8] = {
        {0xF8, 0x00, 0x00, 0x1F, 0x1B, 0xFF, 0xFF, 0xFF},  // red > blue: four colours; row 0 indices 0 1 2 3
        {0x00, 0x1F, 0xF8, 0x00, 0xB1, 0x00, 0x00, 0x00},  // blue < red: three colours; row 0 indices 2 3 0 1
        {0x07, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // green
        {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA},  // equal colours: three colours, index 2
    };
    for (int b = 0; b < 4; ++b) {
        for (int i = 0; i < 8; ++i) t.bytes[size_t(8 * b + i)] = blocks[b][i];
    }
    std::vector<GXColor> texels = ReadTexels(t, 8, 8, GX_TF_CMPR);
    auto at = [&](int x, int y) { return texels[size_t(y * 8 + x)]; };
    EXPECT_EQ(at(0, 0), (GXColor{255, 0, 0, 255}));
    EXPECT_EQ(at(1, 0), (GXColor{0, 0, 255, 255}));
    EXPECT_EQ(at(2, 0), (GXColor{170, 0, 85, 255}));
    EXPECT_EQ(at(3, 0), (GXColor{85, 0, 170, 255}));
    EXPECT_EQ(at(0, 1), (GXColor{85, 0, 170, 255}));
    EXPECT_EQ(at(4, 0), (GXColor{127, 0, 127, 255}));
    EXPECT_EQ(at(5, 0), (GXColor{0, 0, 0, 0}));  // entry 3: transparent black
    EXPECT_EQ(at(6, 0), (GXColor{0, 0, 255, 255}));
    EXPECT_EQ(at(7, 0), (GXColor{255, 0, 0, 255}));
    EXPECT_EQ(at(3, 5), (GXColor{0, 255, 0, 255}));
    EXPECT_EQ(at(7, 7), (GXColor{255, 255, 255, 255}));

    // A 1 x 1 texture is one whole tile.
    EXPECT_EQ(GXGetTexBufferSize(1, 1, GX_TF_CMPR, GX_FALSE, 1), 32u);
    Texture one{std::vector<uint8_t>(32), {}};
    for (int i = 0; i < 8; ++i) one.bytes[size_t(i)] = blocks[0][i];
    EXPECT_EQ(ReadTexels(one, 1, 1, GX_TF_CMPR)[0], (GXColor{255, 0, 0, 255}));
}

TEST(GXTexture, BufferSizesRoundEachLevelToWholeTiles) {
    struct Case {
        uint16_t w, h;
        GXTexFmt fmt;
        GXBool mipmap;
        uint8_t levels;
        uint32_t size;
    };
    const Case cases[] = {
        {5, 3, GX_TF_RGB565, GX_FALSE, 1, 64},  {9, 1, GX_TF_I8, GX_FALSE, 1, 64},
        {4, 4, GX_TF_RGBA8, GX_FALSE, 1, 64},   {9, 9, GX_TF_CMPR, GX_FALSE, 1, 128},
        {4, 4, GX_TF_RGB565, GX_TRUE, 3, 96},   {8, 8, GX_TF_IA4, GX_TRUE, 10, 64 + 32 + 32 + 32},
        {640, 456, GX_TF_Z16, GX_FALSE, 1, 640 * 456 * 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GXGetTexBufferSize(c.w, c.h, c.fmt, c.mipmap, c.levels), c.size) << c.w << "x" << c.h << " " << c.fmt;
    }
    ReportCapture report;
    EXPECT_EQ(GXGetTexBufferSize(4, 4, 0x7, GX_FALSE, 1), 0u);
    EXPECT_EQ(GxLines(report.Text()), 1);
}

// A texel of a texture in one of the formats whose tiles hold rows of 8
// bytes, read from its bytes the long way: its tile, its place in the tile,
// its bits.
GXColor TexelOf(const std::vector<uint8_t>& bytes, uint16_t w, GXTexFmt fmt, int x, int y) {
    const bool narrow = fmt == GX_TF_I8 || fmt == GX_TF_IA4;
    const int tw = narrow ? 8 : 4, tileBytes = fmt == GX_TF_RGBA8 ? 64 : 32;
    const size_t tile = size_t((y / 4) * ((w + tw - 1) / tw) + x / tw) * size_t(tileBytes);
    const int i = (y % 4) * tw + x % tw;
    const auto b = [&](size_t at) { return bytes[tile + at]; };
    const auto bits = [](uint32_t v, int n) { return uint8_t(n == 3 ? (v << 5 | v << 2 | v >> 1) : (v << (8 - n) | v >> (2 * n - 8))); };
    const uint32_t v16 = fmt == GX_TF_I8 || fmt == GX_TF_IA4 ? 0 : uint32_t(b(size_t(2 * i))) << 8 | b(size_t(2 * i + 1));
    switch (fmt) {
        case GX_TF_I8:
            return GXColor{b(size_t(i)), b(size_t(i)), b(size_t(i)), b(size_t(i))};
        case GX_TF_IA4: {
            const uint8_t in = uint8_t((b(size_t(i)) & 15) * 17), a = uint8_t((b(size_t(i)) >> 4) * 17);
            return GXColor{in, in, in, a};
        }
        case GX_TF_IA8:
            return GXColor{uint8_t(v16), uint8_t(v16), uint8_t(v16), uint8_t(v16 >> 8)};
        case GX_TF_RGB565:
            return GXColor{bits(v16 >> 11, 5), bits((v16 >> 5) & 63, 6), bits(v16 & 31, 5), 255};
        case GX_TF_RGB5A3:
            if (v16 & 0x8000) return GXColor{bits((v16 >> 10) & 31, 5), bits((v16 >> 5) & 31, 5), bits(v16 & 31, 5), 255};
            return GXColor{bits((v16 >> 8) & 15, 4), bits((v16 >> 4) & 15, 4), bits(v16 & 15, 4), bits((v16 >> 12) & 7, 3)};
        default:  // RGBA8
            return GXColor{b(size_t(2 * i + 1)), b(size_t(32 + 2 * i)), b(size_t(32 + 2 * i + 1)), b(size_t(2 * i))};
    }
}

TEST(GXTexture, TexturesOfManyTilesReadEveryTexelFromItsTile) {
    // Several tiles across and down, the last ones partial (texels past
    // the size in the tiles' memory are not drawn), in each format with
    // rows of 8 bytes in its tiles: every texel as its bytes hold it.
    struct Case {
        uint16_t w, h;
        GXTexFmt fmt;
    };
    const Case cases[] = {
        {13, 9, GX_TF_I8},     {21, 6, GX_TF_IA4},    {13, 9, GX_TF_IA8}, {10, 7, GX_TF_RGB565},
        {13, 9, GX_TF_RGB5A3}, {9, 13, GX_TF_RGBA8},  {2, 5, GX_TF_RGB565}, {3, 2, GX_TF_I8},
    };
    for (const Case& c : cases) {
        Texture t{std::vector<uint8_t>(GXGetTexBufferSize(c.w, c.h, c.fmt, GX_FALSE, 0)), {}};
        uint32_t seed = 12345;
        for (uint8_t& byte : t.bytes) {
            seed = seed * 1103515245u + 12345u;
            byte = uint8_t(seed >> 16);
        }
        const std::vector<GXColor> texels = ReadTexels(t, c.w, c.h, c.fmt);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const GXColor expected = TexelOf(t.bytes, c.w, c.fmt, x, y);
                const GXColor& read = texels[size_t(y) * c.w + x];
                if (!(read == expected) && wrong++ < 3) {
                    ADD_FAILURE() << "format " << c.fmt << " " << c.w << " x " << c.h << " texel " << x << ", " << y
                                  << ": " << Str(read) << " instead of " << Str(expected);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "format " << c.fmt << " " << c.w << " x " << c.h;
    }
}

TEST(GXTexture, CoordinatesDivideByQAndWPerPixel) {
    // The texture's column i holds 32 i + 16. Drawn in perspective (a floor
    // strip from eye depth 1 to 3, s from 0 to 1 along it), s follows the
    // eye depth: with q = 1 as two rows (1/w interpolated) or three (q / w
    // interpolated). Drawn flat with q = 1 + s (three rows), s' = 2 s / q
    // along the quad. Then s'/q', 1/w and the lane's texel vary along and
    // across the rows of every batch.
    Texture t{std::vector<uint8_t>(32), {}};
    for (int i = 0; i < 32; ++i) t.bytes[size_t(i)] = uint8_t(32 * (i % 8) + 16);
    struct Case {
        bool perspective;
        GXTexGenType gen;
    };
    const Case cases[] = {{true, GX_TG_MTX2x4}, {true, GX_TG_MTX3x4}, {false, GX_TG_MTX3x4}};
    for (const Case& c : cases) {
        Start();
        Load(t, 8, 4, GX_TF_I8);
        TextureStage();
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        // s' = 2 s, t' = 0, q = 1 + s.
        Mtx projective = {{2, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 1}};
        GXLoadTexMtxImm(projective, GX_TEXMTX0, GX_MTX3x4);
        GXSetTexCoordGen2(GX_TEXCOORD0, c.gen, GX_TG_TEX0, c.perspective ? GX_IDENTITY : GX_TEXMTX0, GX_FALSE,
                          GX_PTIDENTITY);
        // Corners as x, y, z, s.
        float corners[4][4] = {{0, 0, -0.5f, 0}, {64, 0, -0.5f, 1}, {64, 64, -0.5f, 1}, {0, 64, -0.5f, 0}};
        if (c.perspective) {
            Mtx44 persp;
            C_MTXPerspective(persp, 90, 1, 0.5f, 10);
            GXSetProjection(persp, GX_PERSPECTIVE);
            const float strip[4][4] = {{-1, -1, -3, 1}, {1, -1, -3, 1}, {1, -1, -1, 0}, {-1, -1, -1, 0}};
            memcpy(corners, strip, sizeof corners);
        }
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
        for (int k : {0, 1, 2, 0, 2, 3}) {
            GXPosition3f32(corners[k][0], corners[k][1], corners[k][2]);
            GXColor4u8(255, 255, 255, 255);
            GXTexCoord2f32(corners[k][3], 0);
        }
        GXEnd();
        int checked = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                double s;
                if (c.perspective) {
                    // Screen row of eye depth z: y = 32 + 32 / z; s = (z - 1) / 2.
                    const double z = 32.0 / (y + 0.5 - 32.0);
                    if (y < 44 || std::fabs(x + 0.5 - 32.0) > 32.0 / z - 1.0) continue;
                    s = (z - 1.0) / 2.0;
                } else {
                    const double u = (x + 0.5) / 64.0;
                    s = 2.0 * u / (1.0 + u);
                }
                const double texel = 8.0 * s;
                if (texel - std::floor(texel) < 0.02 || texel - std::floor(texel) > 0.98) continue;
                const int column = std::min(7, int(texel));
                EXPECT_EQ(At(x, y).r, 32 * column + 16) << c.perspective << " " << c.gen << " at " << x << ", " << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 300);
    }
}

// A 2 x 2 RGB565 texture: black, white / red, blue.
Texture Checker() {
    Texture t{std::vector<uint8_t>(32), {}};
    Put16(t.bytes, 0, 0x0000);
    Put16(t.bytes, 2, 0xFFFF);
    Put16(t.bytes, 8, 0xF800);
    Put16(t.bytes, 10, 0x001F);
    return t;
}

TEST(GXTexture, NearestAndBilinearSampling) {
    // The 2 x 2 texture over 8 x 8 pixels: pixel 3's centre lies 96/256 of a
    // texel past texel 0's centre towards texel 1.
    struct Case {
        GXTexFilter filter;
        GXTexWrapMode wrap;
        int x, y;
        GXColor expected;
    };
    const Case cases[] = {
        {GX_NEAR, GX_CLAMP, 3, 3, {0, 0, 0, 255}},         {GX_NEAR, GX_CLAMP, 4, 4, {0, 0, 255, 255}},
        {GX_NEAR, GX_CLAMP, 4, 3, {255, 255, 255, 255}},   {GX_LINEAR, GX_CLAMP, 3, 3, {120, 60, 96, 255}},
        {GX_LINEAR, GX_CLAMP, 0, 0, {0, 0, 0, 255}},       {GX_LINEAR, GX_REPEAT, 0, 0, {120, 60, 96, 255}},
        {GX_LINEAR, GX_CLAMP, 7, 0, {255, 255, 255, 255}}, {GX_LINEAR, GX_REPEAT, 7, 7, {120, 60, 159, 255}},
    };
    for (const Case& c : cases) {
        Start();
        Texture t = Checker();
        Load(t, 2, 2, GX_TF_RGB565, c.filter, c.wrap);
        TextureStage();
        TexQuad(0, 0, 8, 8, 0, 0, 1, 1);
        EXPECT_EQ(At(c.x, c.y), c.expected) << c.filter << " " << c.wrap << " " << c.x << "," << c.y << " "
                                            << Str(At(c.x, c.y));
    }
}

TEST(GXTexture, BilinearOnTexelCentresReadsTheNearestTexels) {
    // Drawn a texel a pixel, every pixel centre is a texel's centre: the
    // bilinear footprint's weight lies wholly on that texel, so both
    // filters read the same, in each format, at sizes that are powers of
    // two and not, past the edges (clamped or repeated; a batch's lanes
    // then leave a row or wrap), colour and alpha.
    struct Case {
        uint16_t w, h;
        GXTexFmt fmt;
        GXTexWrapMode wrap;
        float s0, s1, t0, t1;
    };
    const Case cases[] = {
        {4, 4, GX_TF_RGB565, GX_CLAMP, -1, 2, -1, 2},   {5, 3, GX_TF_RGBA8, GX_REPEAT, -1, 2, -1, 2},
        {6, 6, GX_TF_IA8, GX_REPEAT, 0, 1, 0, 1},       {3, 5, GX_TF_I8, GX_CLAMP, -1, 2, -1, 2},
        {16, 2, GX_TF_RGB5A3, GX_REPEAT, -0.5f, 1.5f, 0, 2}, {8, 8, GX_TF_CMPR, GX_REPEAT, -1, 2, -1, 2},
        {1, 1, GX_TF_RGBA8, GX_REPEAT, -2, 3, -2, 3},   {7, 2, GX_TF_IA4, GX_CLAMP, 0, 1, -3, 4},
    };
    for (const Case& c : cases) {
        Texture t{std::vector<uint8_t>(GXGetTexBufferSize(c.w, c.h, c.fmt, GX_FALSE, 0)), {}};
        for (size_t i = 0; i < t.bytes.size(); ++i) t.bytes[i] = uint8_t(i * 37 + 11);
        const int w = int(float(c.w) * (c.s1 - c.s0)), h = int(float(c.h) * (c.t1 - c.t0));
        ASSERT_LE(w, kSize);
        ASSERT_LE(h, kSize);
        std::vector<GXColor> read[2];
        for (int filter = 0; filter < 2; ++filter) {
            Start();
            Load(t, c.w, c.h, c.fmt, filter ? GX_LINEAR : GX_NEAR, c.wrap);
            for (GXTevColorArg in : {GX_CC_TEXC, GX_CC_TEXA}) {
                TextureStage(in);
                TexQuad(0, 0, float(w), float(h), c.s0, c.t0, c.s1, c.t1);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) read[filter].push_back(At(x, y));
                }
            }
        }
        ASSERT_EQ(read[0].size(), read[1].size());
        int differ = 0;
        for (size_t i = 0; i < read[0].size(); ++i) differ += !(read[0][i] == read[1][i]);
        EXPECT_EQ(differ, 0) << c.w << " x " << c.h << " format " << c.fmt << " wrap " << c.wrap;
    }
}

TEST(GXTexture, ClampExtendsEdgesRepeatTiles) {
    // Four texels of an I8 row (the tile is 8 wide) drawn from s = -1 to 2, a texel a pixel.
    for (GXTexWrapMode wrap : {GX_CLAMP, GX_REPEAT}) {
        Start();
        Texture t{std::vector<uint8_t>(32), {}};
        for (int i = 0; i < 4; ++i) t.bytes[size_t(i)] = uint8_t(10 * (i + 1));
        Load(t, 4, 1, GX_TF_I8, GX_NEAR, wrap);
        TextureStage();
        TexQuad(0, 0, 12, 1, -1, 0, 2, 1);
        for (int x = 0; x < 12; ++x) {
            int texel = wrap == GX_REPEAT ? x % 4 : (x < 4 ? 0 : (x < 8 ? x - 4 : 3));
            EXPECT_EQ(At(x, 0).r, 10 * (texel + 1)) << wrap << " " << x;
        }
    }
}

TEST(GXTexture, LevelsFollowTheFootprintWithinTheLodRange) {
    // Levels 4 x 4 red, 2 x 2 green, 1 x 1 blue, one after the other.
    Texture t{std::vector<uint8_t>(GXGetTexBufferSize(4, 4, GX_TF_RGB565, GX_TRUE, 3)), {}};
    ASSERT_EQ(t.bytes.size(), 96u);
    for (int i = 0; i < 16; ++i) Put16(t.bytes, size_t(2 * i), 0xF800);
    for (int i = 0; i < 4; ++i) Put16(t.bytes, size_t(32 + 2 * i), 0x07E0);
    Put16(t.bytes, 64, 0x001F);
    struct Case {
        GXTexFilter min;
        float minLod, maxLod, bias;
        float pixels;  // the texture's size on screen
        GXColor expected;
    };
    const Case cases[] = {
        {GX_NEAR_MIP_NEAR, 0, 2, 0, 4, {255, 0, 0, 255}},   {GX_NEAR_MIP_NEAR, 0, 2, 0, 2, {0, 255, 0, 255}},
        {GX_NEAR_MIP_NEAR, 0, 2, 0, 1, {0, 0, 255, 255}},   {GX_NEAR_MIP_NEAR, 0, 0, 0, 1, {255, 0, 0, 255}},
        {GX_NEAR_MIP_NEAR, 0, 2, 1, 4, {0, 255, 0, 255}},   {GX_NEAR_MIP_NEAR, 2, 2, 0, 2, {0, 0, 255, 255}},
        {GX_LIN_MIP_LIN, 0, 2, 0, 3, {149, 106, 0, 255}},  // log2 (4 / 3): 106/256 of the way to level 1
    };
    for (const Case& c : cases) {
        Start();
        GXInitTexObj(&t.obj, t.bytes.data(), 4, 4, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_TRUE);
        GXInitTexObjLOD(&t.obj, c.min, GX_NEAR, c.minLod, c.maxLod, c.bias, GX_FALSE, GX_FALSE, GX_ANISO_1);
        GXLoadTexObj(&t.obj, GX_TEXMAP0);
        TextureStage();
        TexQuad(0, 0, c.pixels, c.pixels, 0, 0, 1, 1);
        EXPECT_EQ(At(0, 0), c.expected) << c.min << " " << c.pixels << " " << Str(At(0, 0));
    }
}

TEST(GXTexture, MapWithoutTextureReadsOpaqueBlack) {
    Start();
    TextureStage(GX_CC_TEXC);
    TexQuad(0, 0, 2, 2, 0, 0, 1, 1, GXColor{255, 255, 255, 255});
    EXPECT_EQ(At(0, 0), (GXColor{0, 0, 0, 255}));
    TextureStage(GX_CC_TEXA);
    TexQuad(0, 0, 2, 2, 0, 0, 1, 1);
    EXPECT_EQ(At(0, 0).r, 255);

    // No data, or a texture of no size, reads the same.
    Texture t{std::vector<uint8_t>(32, 0xFF), {}};
    for (int i = 0; i < 2; ++i) {
        Start();
        GXInitTexObj(&t.obj, i == 0 ? nullptr : t.bytes.data(), i == 0 ? 4 : 0, 4, GX_TF_RGB565, GX_CLAMP, GX_CLAMP,
                     GX_FALSE);
        GXLoadTexObj(&t.obj, GX_TEXMAP0);
        TextureStage();
        TexQuad(0, 0, 2, 2, 0, 0, 1, 1);
        EXPECT_EQ(At(0, 0), (GXColor{0, 0, 0, 255}));
    }
}

TEST(GXTexture, RefusedObjectsAndMapsReadBlackWithOneReport) {
    ReportCapture report;
    Start();
    Texture t{std::vector<uint8_t>(32, 0xFF), {}};
    GXInitTexObj(&t.obj, t.bytes.data(), 4, 4, GXTexFmt(0x9), GX_CLAMP, GX_CLAMP, GX_FALSE);
    EXPECT_EQ(GxLines(report.Text()), 1);
    GXLoadTexObj(&t.obj, GX_TEXMAP0);
    EXPECT_EQ(GxLines(report.Text()), 2);
    TextureStage();
    TexQuad(0, 0, 2, 2, 0, 0, 1, 1);
    EXPECT_EQ(At(0, 0), (GXColor{0, 0, 0, 255}));
    GXInitTexObj(&t.obj, t.bytes.data(), 4, 4, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXLoadTexObj(&t.obj, GXTexMapID(8));
    EXPECT_EQ(GxLines(report.Text()), 3);
    GXInitTexObjFilter(&t.obj, GX_LINEAR, GX_LIN_MIP_LIN);  // not a magnification filter
    EXPECT_EQ(GxLines(report.Text()), 4);
}

TEST(GXTexture, NewTexelsAreSeenAfterWhatMayChangeTextureMemory) {
    // Texture memory is read through a cache: writing it, then invalidating
    // the textures, setting the object up again, or copying into it shows
    // the new texels.
    Start();
    Texture t{std::vector<uint8_t>(32), {}};
    auto fill = [&](uint16_t v) {
        for (int i = 0; i < 16; ++i) Put16(t.bytes, size_t(2 * i), v);
    };
    auto draw = [&]() {
        TexQuad(0, 0, 4, 4, 0, 0, 1, 1);
        return At(1, 1);
    };
    fill(0xF800);
    Load(t, 4, 4, GX_TF_RGB565);
    TextureStage();
    EXPECT_EQ(draw(), (GXColor{255, 0, 0, 255}));
    fill(0x07E0);
    GXInvalidateTexAll();
    EXPECT_EQ(draw(), (GXColor{0, 255, 0, 255}));
    fill(0x001F);
    Load(t, 4, 4, GX_TF_RGB565);
    EXPECT_EQ(draw(), (GXColor{0, 0, 255, 255}));
    // A copy of white EFB pixels into the texture's memory.
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) GXHostWriteEFB(40 + x, y, GXColor{255, 255, 255, 255}, 0);
    }
    GXSetTexCopySrc(40, 0, 4, 4);
    GXSetTexCopyDst(4, 4, GX_TF_RGB565, GX_FALSE);
    GXCopyTex(t.bytes.data(), GX_FALSE);
    EXPECT_EQ(draw(), (GXColor{255, 255, 255, 255}));
}

}  // namespace gxtexturetest
