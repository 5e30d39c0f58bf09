// Rasterisation and the pixel engine, as exact EFB bytes of small scenes:
// coverage and the fill rule, culling, scissor, depth, the two pixel
// formats, blending, fog, lines, clipping and the viewport.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gxscene.h"
#include "support/reportcapture.h"

namespace gxrastertest {

using namespace gxscene;

const GXColor kRed{255, 0, 0, 255};
const GXColor kBlack{0, 0, 0, 255};

// Additive blending: every pixel drawn twice shows 2 x the colour.
void Additive() { GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR); }

int CountRed(uint8_t value) {
    int n = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) n += At(x, y).r == value;
    }
    return n;
}

TEST(GXRaster, QuadCoversItsPixelCentresOnce) {
    Start();
    Additive();
    Quad(10, 10, 30, 20, GXColor{100, 0, 0, 255});
    EXPECT_EQ(CountRed(100), 20 * 10);
    EXPECT_EQ(CountRed(200), 0);
    EXPECT_EQ(At(10, 10).r, 100);
    EXPECT_EQ(At(29, 19).r, 100);
    EXPECT_EQ(At(30, 19).r, 0);  // right and bottom edges own no centres
    EXPECT_EQ(At(29, 20).r, 0);
}

TEST(GXRaster, FanSharesEdgesWithoutGapsOrOverlap) {
    // Triangles around an off-grid centre; every centre inside the polygon
    // away from its outline is drawn exactly once.
    Start();
    Additive();
    const float cx = 31.3f, cy = 29.7f;
    const int n = 9;
    float px[n], py[n];
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n + 0.1;
        px[i] = float(cx + 25 * std::cos(a));
        py[i] = float(cy + 25 * std::sin(a));
    }
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        Tri(cx, cy, px[i], py[i], px[j], py[j], GXColor{50, 0, 0, 255});
    }
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            uint8_t r = At(x, y).r;
            ASSERT_TRUE(r == 0 || r == 50) << x << ", " << y << ": " << int(r);
            // Distance of the centre from the outline, negative outside.
            double inside = 1e9;
            for (int i = 0; i < n; ++i) {
                int j = (i + 1) % n;
                double ex = px[j] - px[i], ey = py[j] - py[i];
                double d = (ex * (y + 0.5 - py[i]) - ey * (x + 0.5 - px[i])) / std::hypot(ex, ey);
                inside = std::min(inside, d);
            }
            // Vertices snap to 1/16 pixel: outlines may move by 1/32 in x and y.
            if (inside > 0.05) {
                EXPECT_EQ(r, 50) << x << ", " << y << " " << inside;
            } else if (inside < -0.05) {
                EXPECT_EQ(r, 0) << x << ", " << y << " " << inside;
            }
        }
    }
}

TEST(GXRaster, CullModesDropFacesByWinding) {
    // Front faces run clockwise on screen (y down).
    struct Case {
        GXCullMode mode;
        bool clockwise, counterClockwise;
    };
    const Case cases[] = {
        {GX_CULL_NONE, true, true},
        {GX_CULL_BACK, true, false},
        {GX_CULL_FRONT, false, true},
        {GX_CULL_ALL, false, false},
    };
    for (const Case& c : cases) {
        Start();
        GXSetCullMode(c.mode);
        Tri(2, 2, 20, 2, 2, 20, kRed);     // clockwise
        Tri(40, 2, 40, 20, 58, 2, kRed);   // counter-clockwise
        EXPECT_EQ(At(5, 5).r == 255, c.clockwise) << c.mode;
        EXPECT_EQ(At(43, 5).r == 255, c.counterClockwise) << c.mode;
    }
}

TEST(GXRaster, ScissorLimitsPixelsAndIsClampedToTheEfb) {
    Start();
    GXSetScissor(5, 6, 10, 7);
    Quad(0, 0, 64, 64, kRed);
    EXPECT_EQ(CountRed(255), 70);
    EXPECT_EQ(At(5, 6).r, 255);
    EXPECT_EQ(At(14, 12).r, 255);
    EXPECT_EQ(At(15, 12).r, 0);
    EXPECT_EQ(At(14, 13).r, 0);

    // A scissor reaching past the EFB ends at its edge.
    Start();
    GXSetViewport(0, 0, 640, 528, 0, 1);
    Mtx44 ortho;
    C_MTXOrtho(ortho, 0, 528, 0, 640, 0, 1);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXSetScissor(600, 500, 100000, 100000);
    Quad(-1000, -1000, 2000, 2000, kRed);
    int n = 0;
    for (uint32_t y = 0; y < GX_HOST_EFB_HEIGHT; ++y) {
        for (uint32_t x = 0; x < GX_HOST_EFB_WIDTH; ++x) n += GXHostReadEFBColor(x, y).r == 255;
    }
    EXPECT_EQ(n, 40 * 28);
    EXPECT_EQ(GXHostReadEFBColor(639, 527).r, 255);
}

TEST(GXRaster, DepthFunctionsCompareWithTheStoredDepth) {
    // Stored depth 0.5; fragments at 0.25, 0.5 and 0.75.
    struct Case {
        GXCompare func;
        bool nearer, equal, farther;
    };
    const Case cases[] = {
        {GX_NEVER, false, false, false},  {GX_LESS, true, false, false},   {GX_EQUAL, false, true, false},
        {GX_LEQUAL, true, true, false},   {GX_GREATER, false, false, true}, {GX_NEQUAL, true, false, true},
        {GX_GEQUAL, false, true, true},   {GX_ALWAYS, true, true, true},
    };
    const uint32_t stored = uint32_t(0.5 * 0xFFFFFF + 0.5);
    for (const Case& c : cases) {
        Start();
        for (int x = 0; x < 30; ++x) GXHostWriteEFB(uint32_t(x), 0, kBlack, stored);
        GXSetZMode(GX_TRUE, c.func, GX_TRUE);
        Quad(0, 0, 10, 1, kRed, 0.25f);
        Quad(10, 0, 20, 1, kRed, 0.5f);
        Quad(20, 0, 30, 1, kRed, 0.75f);
        EXPECT_EQ(At(5, 0).r == 255, c.nearer) << c.func;
        EXPECT_EQ(At(15, 0).r == 255, c.equal) << c.func;
        EXPECT_EQ(At(25, 0).r == 255, c.farther) << c.func;
        EXPECT_EQ(GXHostReadEFBDepth(5, 0), c.nearer ? uint32_t(0.25 * 0xFFFFFF + 0.5) : stored) << c.func;
        EXPECT_EQ(GXHostReadEFBDepth(25, 0), c.farther ? uint32_t(0.75 * 0xFFFFFF + 0.5) : stored) << c.func;
    }
}

TEST(GXRaster, DepthUpdateOffAndCompareOff) {
    Start();
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
    Quad(0, 0, 4, 4, kRed, 0.25f);
    EXPECT_EQ(At(1, 1).r, 255);
    EXPECT_EQ(GXHostReadEFBDepth(1, 1), 0xFFFFFFu);
    // Without the compare nothing is tested and nothing written.
    GXSetZMode(GX_FALSE, GX_NEVER, GX_TRUE);
    Quad(0, 0, 4, 4, GXColor{0, 255, 0, 255}, 0.75f);
    EXPECT_EQ(At(1, 1).g, 255);
    EXPECT_EQ(GXHostReadEFBDepth(1, 1), 0xFFFFFFu);
}

TEST(GXRaster, ZScaleOffsetActsOnWindowDepth) {
    Start();
    GXSetZScaleOffset(0.5f, 0.25f);
    Quad(0, 0, 2, 2, kRed, 0.5f);
    EXPECT_EQ(GXHostReadEFBDepth(0, 0), uint32_t(0.5 * 0xFFFFFF + 0.5));
    // The viewport's depth range maps first.
    Start();
    GXSetViewport(0, 0, kSize, kSize, 0.5f, 1.0f);
    Quad(0, 0, 2, 2, kRed, 0.5f);
    EXPECT_EQ(GXHostReadEFBDepth(0, 0), uint32_t(0.75 * 0xFFFFFF + 0.5));
}

TEST(GXRaster, PixelFormatsStoreWhatTheirBitsHold) {
    struct Case {
        GXPixelFmt format;
        GXColor drawn, stored;
        uint32_t depth;
    };
    // 0.3 of the depth range is 5033164.5 -> 5033165 = 0x4CCCCD.
    const Case cases[] = {
        {GX_PF_RGB8_Z24, {100, 45, 67, 77}, {100, 45, 67, 255}, 0x4CCCCD},
        {GX_PF_RGB565_Z16, {100, 45, 67, 77}, {99, 44, 66, 255}, 0x4CCC00},
        {GX_PF_RGB565_Z16, {255, 255, 255, 0}, {255, 255, 255, 255}, 0x4CCC00},
    };
    for (const Case& c : cases) {
        Start();
        GXSetPixelFmt(c.format, GX_ZC_LINEAR);
        Quad(0, 0, 2, 2, c.drawn, 0.3f);
        EXPECT_EQ(At(0, 0), c.stored) << Str(At(0, 0));
        EXPECT_EQ(GXHostReadEFBDepth(0, 0), c.depth);
    }
    // Z16 compares at its own precision: a nearer depth within the same
    // 16-bit step is equal.
    Start();
    GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
    Quad(0, 0, 2, 2, kRed, 0.3f);
    GXSetZMode(GX_TRUE, GX_LESS, GX_TRUE);
    Quad(0, 0, 2, 2, GXColor{0, 255, 0, 255}, 0.29999f);
    EXPECT_EQ(At(0, 0).r, 255);
}

TEST(GXRaster, BlendFactorsOfTheDevicesPairs) {
    // Source (200, 100, 50) with alpha 128 over (40, 80, 120):
    // out = min (255, (s x f + d x g) >> 8) with each factor f + (f >> 7).
    struct Case {
        GXBlendFactor src, dst;
        GXColor expected;
    };
    const Case cases[] = {
        {GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, {120, 90, 84, 255}},
        {GX_BL_ONE, GX_BL_ONE, {240, 180, 170, 255}},
        {GX_BL_SRCALPHA, GX_BL_ONE, {140, 130, 145, 255}},
        {GX_BL_DSTCLR, GX_BL_ZERO, {31, 31, 23, 255}},  // factor 2 as source: the destination colour
        {GX_BL_ZERO, GX_BL_SRCCLR, {31, 31, 23, 255}},  // factor 2 as destination: the source colour
        {GX_BL_ONE, GX_BL_INVSRCCLR, {208, 148, 146, 255}},
        {GX_BL_ONE, GX_BL_ZERO, {200, 100, 50, 255}},
    };
    for (const Case& c : cases) {
        Start();
        GXHostWriteEFB(0, 0, GXColor{40, 80, 120, 255}, 0xFFFFFF);
        GXSetBlendMode(GX_BM_BLEND, c.src, c.dst, GX_LO_CLEAR);
        Quad(0, 0, 1, 1, GXColor{200, 100, 50, 128});
        EXPECT_EQ(At(0, 0), c.expected) << c.src << ", " << c.dst << ": " << Str(At(0, 0));
    }
    // GX_BM_NONE writes the source.
    Start();
    GXHostWriteEFB(0, 0, GXColor{40, 80, 120, 255}, 0xFFFFFF);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ZERO, GX_BL_ONE, GX_LO_CLEAR);
    Quad(0, 0, 1, 1, GXColor{200, 100, 50, 128});
    EXPECT_EQ(At(0, 0), (GXColor{200, 100, 50, 255}));
}

TEST(GXRaster, ColorUpdateOffKeepsColourButWritesDepth) {
    Start();
    GXSetColorUpdate(GX_FALSE);
    Quad(0, 0, 2, 2, kRed, 0.25f);
    EXPECT_EQ(At(0, 0), kBlack);
    EXPECT_EQ(GXHostReadEFBDepth(0, 0), uint32_t(0.25 * 0xFFFFFF + 0.5));
}

TEST(GXRaster, AlphaCompareDropsPixelsBeforeDepth) {
    struct Case {
        GXCompare comp0;
        uint8_t ref0;
        GXAlphaOp op;
        GXCompare comp1;
        uint8_t ref1;
        bool drawn;  // alpha 100
    };
    const Case cases[] = {
        {GX_GREATER, 99, GX_AOP_AND, GX_LESS, 101, true}, {GX_GREATER, 100, GX_AOP_AND, GX_ALWAYS, 0, false},
        {GX_GREATER, 100, GX_AOP_OR, GX_EQUAL, 100, true}, {GX_EQUAL, 100, GX_AOP_XOR, GX_ALWAYS, 0, false},
        {GX_NEVER, 0, GX_AOP_XNOR, GX_LEQUAL, 99, true},
    };
    for (const Case& c : cases) {
        Start();
        GXSetAlphaCompare(c.comp0, c.ref0, c.op, c.comp1, c.ref1);
        Quad(0, 0, 2, 2, GXColor{255, 0, 0, 100}, 0.25f);
        EXPECT_EQ(At(0, 0).r == 255, c.drawn) << c.comp0 << " " << c.op << " " << c.comp1;
        EXPECT_EQ(GXHostReadEFBDepth(0, 0), c.drawn ? uint32_t(0.25 * 0xFFFFFF + 0.5) : 0xFFFFFFu);
    }
}

TEST(GXRaster, PerspectiveLinearFogOnEyeDepth) {
    // Fog rises from ze 10 to 50 with near 1 and far 100; red towards blue.
    struct Case {
        float ze;
        GXColor expected;
    };
    const Case cases[] = {
        {5, {255, 0, 0, 255}},  {10, {255, 0, 0, 255}}, {20, {191, 0, 64, 255}},
        {30, {128, 0, 128, 255}}, {50, {0, 0, 255, 255}}, {80, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        Start();
        GXSetFog(GX_FOG_PERSP_LIN, 10, 50, 1, 100, GXColor{0, 0, 255, 0});
        // Window depth of eye depth ze: zw = (f - n f / ze) / (f - n).
        float zw = (100.0f - 100.0f / c.ze) / 99.0f;
        Quad(0, 0, 2, 2, kRed, zw);
        EXPECT_EQ(At(0, 0), c.expected) << c.ze << ": " << Str(At(0, 0));
    }
    // Start equal to end: a step there, without a division.
    for (float ze : {20.0f, 40.0f}) {
        Start();
        GXSetFog(GX_FOG_PERSP_LIN, 30, 30, 1, 100, GXColor{0, 0, 255, 0});
        Quad(0, 0, 2, 2, kRed, (100.0f - 100.0f / ze) / 99.0f);
        EXPECT_EQ(At(0, 0).b, ze < 30 ? 0 : 255) << ze;
    }
}

TEST(GXRaster, LinesAreQuadsOfTheirWidthAlongTheMajorAxis) {
    Start();
    GXSetLineWidth(6, GX_TO_ZERO);  // one pixel
    GXBegin(GX_LINES, GX_VTXFMT0, 4);
    Vertex(10, 20.5f, 0.5f, kRed);  // horizontal through row 20
    Vertex(30, 20.5f, 0.5f, kRed);
    Vertex(40.5f, 2, 0.5f, GXColor{0, 0, 255, 255});  // vertical through column 40
    Vertex(40.5f, 12, 0.5f, GXColor{0, 0, 255, 255});
    GXEnd();
    for (int x = 0; x < kSize; ++x) {
        EXPECT_EQ(At(x, 20).r, x >= 10 && x < 30 ? 255 : 0) << x;
        EXPECT_EQ(At(x, 19).r, 0);
        EXPECT_EQ(At(x, 21).r, 0);
    }
    for (int y = 0; y < kSize; ++y) EXPECT_EQ(At(40, y).b, y >= 2 && y < 12 ? 255 : 0) << y;
    EXPECT_EQ(At(39, 5).b, 0);

    // Width 12 is two pixels; colours run along the line.
    Start();
    GXSetLineWidth(12, GX_TO_ZERO);
    GXBegin(GX_LINES, GX_VTXFMT0, 2);
    Vertex(0, 10, 0.5f, GXColor{0, 0, 0, 255});
    Vertex(64, 10, 0.5f, GXColor{255, 0, 0, 255});
    GXEnd();
    for (int y = 8; y < 12; ++y) EXPECT_EQ(At(31, y).r != 0, y == 9 || y == 10) << y;
    EXPECT_EQ(At(32, 9).r, 129);  // 255 x 32.5 / 64 = 129.49
}

TEST(GXRaster, ViewportMapsFromTheTopLeftAndJittersFieldZero) {
    Start();
    GXSetViewport(16, 8, 32, 32, 0, 1);  // the scene's square, halved and moved
    Quad(0, 0, 64, 64, kRed);
    EXPECT_EQ(At(16, 8).r, 255);
    EXPECT_EQ(At(47, 39).r, 255);
    EXPECT_EQ(At(15, 8).r, 0);
    EXPECT_EQ(At(16, 7).r, 0);
    EXPECT_EQ(At(48, 39).r, 0);

    // Field 0 moves the picture half a line up: an edge at 10.75 reaches row 10.
    for (uint32_t field : {0u, 1u}) {
        Start();
        GXSetViewportJitter(0, 0, kSize, kSize, 0, 1, field);
        Quad(0, 10.75f, 4, 20.75f, kRed);
        EXPECT_EQ(At(0, 10).r, field == 0 ? 255 : 0);
        EXPECT_EQ(At(0, 20).r, field == 0 ? 0 : 255);
    }
}

TEST(GXRaster, ColoursAreInterpolatedWithPerspective) {
    // A floor strip from eye depth 1 (bottom, black) to 3 (top, red) seen
    // in perspective: on screen the far half is compressed.
    Start();
    Mtx44 persp;
    C_MTXPerspective(persp, 90, 1, 0.5f, 10);
    GXSetProjection(persp, GX_PERSPECTIVE);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
    const float y = -1;  // below the eye
    Vertex(-1, y, 3, kRed);
    GXPosition3f32(1, y, -3), GXColor4u8(255, 0, 0, 255);
    GXPosition3f32(1, y, -1), GXColor4u8(0, 0, 0, 255);
    GXPosition3f32(-1, y, -3), GXColor4u8(255, 0, 0, 255);
    GXPosition3f32(1, y, -1), GXColor4u8(0, 0, 0, 255);
    GXPosition3f32(-1, y, -1), GXColor4u8(0, 0, 0, 255);
    GXEnd();
    // Screen row of eye depth z: y = 32 + 32 / z (cot 45 = 1). Row 47's centre
    // lies at 1 / z = (47.5 - 32) / 32, and red grows with (z - 1) / 2.
    for (int row : {44, 47, 52, 60}) {
        double z = 32.0 / (row + 0.5 - 32.0);
        int expected = int(std::lround(255.0 * (z - 1.0) / 2.0));
        EXPECT_NEAR(At(32, row).r, expected, 1) << row;
    }
}

TEST(GXRaster, ClipsAtNearFarAndTheGuardBand) {
    // A huge triangle is clipped to the guard band and still fills the view.
    Start();
    Tri(-1e6f, -1e6f, 1e7f, -1e6f, -1e6f, 1e7f, kRed);
    EXPECT_EQ(CountRed(255), kSize * kSize);

    // Beyond the far plane (depth > 1) nothing is drawn; across it, the near part.
    Start();
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    Vertex(0, 0, 0.5f, kRed);
    Vertex(64, 0, 1.5f, kRed);  // depth grows to the right, past 1 at x = 32
    Vertex(0, 64, 0.5f, kRed);
    GXEnd();
    EXPECT_EQ(At(2, 2).r, 255);
    EXPECT_EQ(At(30, 1).r, 255);
    EXPECT_EQ(At(34, 1).r, 0);

    // Behind the eye in perspective: only the part in front is drawn.
    Start();
    Mtx44 persp;
    C_MTXPerspective(persp, 90, 1, 1, 100);
    GXSetProjection(persp, GX_PERSPECTIVE);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    GXPosition3f32(-4, -4, -4), GXColor4u8(255, 0, 0, 255);
    GXPosition3f32(0, 8, 5), GXColor4u8(255, 0, 0, 255);  // behind the eye
    GXPosition3f32(4, -4, -4), GXColor4u8(255, 0, 0, 255);
    GXEnd();
    // The near plane cuts the triangle where it reaches row 32.
    EXPECT_EQ(At(32, 60).r, 255);
    EXPECT_EQ(At(32, 34).r, 255);
    EXPECT_EQ(At(32, 20).r, 0);
}

TEST(GXRaster, NonFiniteCoordinatesDropThePrimitive) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float v : bad) {
        Start();
        Tri(0, 0, v, 0, 0, 64, kRed);
        Tri(0, 0, 64, 0, 0, 64, kRed, v);
        GXBegin(GX_LINES, GX_VTXFMT0, 2);
        Vertex(0, 5, 0.5f, kRed);
        Vertex(v, 5, 0.5f, kRed);
        GXEnd();
        EXPECT_EQ(CountRed(255), 0);
    }
}

TEST(GXRaster, SliversWithLongEdgesKeepTheirDepthsBetweenTheirCorners) {
    // A sliver whose long edges run far out of the view, its two near
    // corners a fraction of a pixel apart at different depths, has a depth
    // plane so steep that its rows' depths leave the fixed-point range where
    // a row begins: each pixel's depth must still come out between the
    // corners', and the fill must not overflow on the way.
    const uint32_t low = uint32_t(0.25 * 0xFFFFFF), high = uint32_t(0.75 * 0xFFFFFF + 1);
    const float spans[] = {4000.0f, 20000.0f, 200000.0f};
    const float leans[] = {1.0f / 8, 1.0f / 4, 1.0f / 2};
    for (float span : spans) {
        for (float lean : leans) {
            Start();
            GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
            GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
            Vertex(-span, -span, 0.25f, kRed);
            Vertex(60.5f + 2 * lean, 60.55f + lean, 0.25f, kRed);
            Vertex(60.5f, 60.55f, 0.75f, kRed);
            GXEnd();
            int drawn = 0;
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    if (At(x, y).r != 255) continue;
                    drawn++;
                    const uint32_t depth = GXHostReadEFBDepth(uint32_t(x), uint32_t(y));
                    EXPECT_GE(depth, low) << span << " " << lean << " at " << x << "," << y;
                    EXPECT_LE(depth, high) << span << " " << lean << " at " << x << "," << y;
                }
            }
            EXPECT_GT(drawn, 0) << span << " " << lean;
            EXPECT_LT(drawn, kSize * kSize) << span << " " << lean;
        }
    }
}

}  // namespace gxrastertest
