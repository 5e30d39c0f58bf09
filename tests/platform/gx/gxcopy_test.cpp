// Copies out of the EFB: texture copies per format as tile bytes, whole
// edge tiles, clipping, the clear after a copy, and display copies (YUYV,
// y scale to 542 lines, vertical filter).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gxscene.h"
#include "platform/vi/vixfb.h"
#include "support/reportcapture.h"

namespace gxcopytest {

using namespace gxscene;

// An 8 x 4 EFB corner: row 0 red, green, blue, white, then black; rows
// 1 to 3 grey 128 on the left half, black on the right; depth
// 0x123456 + x x 0x10000.
void FillCorner() {
    const GXColor row0[8] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255},
                             {0, 0, 0, 255},   {0, 0, 0, 255},   {0, 0, 0, 255},   {0, 0, 0, 255}};
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            GXColor c = y == 0 ? row0[x] : (x < 4 ? GXColor{128, 128, 128, 255} : GXColor{0, 0, 0, 255});
            GXHostWriteEFB(x, y, c, 0x123456 + x * 0x10000);
        }
    }
}

std::vector<uint8_t> CopyCorner(GXTexFmt fmt, uint16_t w, uint16_t h) {
    std::vector<uint8_t> out(GXGetTexBufferSize(w, h, fmt, GX_FALSE, 1), 0xAA);
    GXSetTexCopySrc(0, 0, w, h);
    GXSetTexCopyDst(w, h, fmt, GX_FALSE);
    GXCopyTex(out.data(), GX_FALSE);
    return out;
}

std::vector<uint8_t> Repeat(std::vector<uint8_t> head, const std::vector<uint8_t>& unit, int times) {
    for (int i = 0; i < times; ++i) head.insert(head.end(), unit.begin(), unit.end());
    return head;
}

TEST(GXCopy, TextureCopiesPerFormatAsTileBytes) {
    // Intensity (77 R + 150 G + 29 B + 128) >> 8: red 77, green 149, blue 29, grey 128.
    struct Case {
        GXTexFmt fmt;
        uint16_t w;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {GX_TF_RGB565, 4, Repeat({0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0xFF, 0xFF}, {0x84, 0x10}, 12)},
        {GX_TF_RGB5A3, 4, Repeat({0xFC, 0x00, 0x83, 0xE0, 0x80, 0x1F, 0xFF, 0xFF}, {0xC2, 0x10}, 12)},
        {GX_TF_RGBA8, 4, Repeat({0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF}, {0xFF, 0x80}, 12)},
        {GX_TF_IA8, 4, Repeat({0xFF, 0x4D, 0xFF, 0x95, 0xFF, 0x1D, 0xFF, 0xFF}, {0xFF, 0x80}, 12)},
        {GX_TF_I8, 8,
         {0x4D, 0x95, 0x1D, 0xFF, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0, 0, 0, 0,
          0x80, 0x80, 0x80, 0x80, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0, 0, 0, 0}},
        {GX_TF_IA4, 8,
         {0xF4, 0xF9, 0xF1, 0xFF, 0xF0, 0xF0, 0xF0, 0xF0, 0xF8, 0xF8, 0xF8, 0xF8, 0xF0, 0xF0, 0xF0, 0xF0,
          0xF8, 0xF8, 0xF8, 0xF8, 0xF0, 0xF0, 0xF0, 0xF0, 0xF8, 0xF8, 0xF8, 0xF8, 0xF0, 0xF0, 0xF0, 0xF0}},
        // Z16: D = z >> 8 = 0x1234 + x x 0x100 as (D & 0xFF, D >> 8).
        {GX_TF_Z16, 4, Repeat({}, {0x34, 0x12, 0x34, 0x13, 0x34, 0x14, 0x34, 0x15}, 4)},
    };
    for (const Case& c : cases) {
        Start();
        FillCorner();
        std::vector<uint8_t> expected = c.bytes;
        if (c.fmt == GX_TF_RGBA8) {
            // Then the 16 green-blue pairs.
            std::vector<uint8_t> gb = Repeat({0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, {0x80, 0x80}, 12);
            expected.insert(expected.end(), gb.begin(), gb.end());
        }
        EXPECT_EQ(CopyCorner(c.fmt, c.w, 4), expected) << c.fmt;
    }
}

TEST(GXCopy, WholeTilesHoldTheTexelsOfOneTexelCopies) {
    // A 21 x 10 source at (13, 7) over varied colours and depths: its whole
    // tiles are written a row at a time, each texel of them must equal the
    // same texel copied alone (an edge tile, written texel by texel).
    Start();
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (uint32_t y = 7; y < 17; ++y) {
        for (uint32_t x = 13; x < 34; ++x) {
            const uint32_t c = next();
            GXHostWriteEFB(x, y, GXColor{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255}, next() & 0xFFFFFF);
        }
    }
    for (GXTexFmt fmt : {GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_RGBA8, GX_TF_IA8, GX_TF_I8, GX_TF_IA4, GX_TF_Z16}) {
        const bool bytes = fmt == GX_TF_I8 || fmt == GX_TF_IA4;
        const uint32_t tw = bytes ? 8 : 4, tileBytes = fmt == GX_TF_RGBA8 ? 64 : 32;
        std::vector<uint8_t> whole(GXGetTexBufferSize(21, 10, fmt, GX_FALSE, 1), 0xAA);
        GXSetTexCopySrc(13, 7, 21, 10);
        GXSetTexCopyDst(21, 10, fmt, GX_FALSE);
        GXCopyTex(whole.data(), GX_FALSE);
        const uint32_t across = (21 + tw - 1) / tw;
        for (uint32_t v = 0; v < 10; ++v) {
            for (uint32_t u = 0; u < 21; ++u) {
                std::vector<uint8_t> one(tileBytes, 0xAA);
                GXSetTexCopySrc(uint16_t(13 + u), uint16_t(7 + v), 1, 1);
                GXSetTexCopyDst(1, 1, fmt, GX_FALSE);
                GXCopyTex(one.data(), GX_FALSE);
                const uint8_t* tile = whole.data() + ((v / 4) * across + u / tw) * tileBytes;
                const uint32_t i = (v % 4) * tw + u % tw;
                if (bytes) {
                    ASSERT_EQ(tile[i], one[0]) << fmt << " at " << u << ", " << v;
                    continue;
                }
                ASSERT_EQ(tile[2 * i], one[0]) << fmt << " at " << u << ", " << v;
                ASSERT_EQ(tile[2 * i + 1], one[1]) << fmt << " at " << u << ", " << v;
                if (fmt == GX_TF_RGBA8) {
                    ASSERT_EQ(tile[32 + 2 * i], one[32]) << fmt << " at " << u << ", " << v;
                    ASSERT_EQ(tile[32 + 2 * i + 1], one[33]) << fmt << " at " << u << ", " << v;
                }
            }
        }
    }
}

TEST(GXCopy, PartialTilesAreWrittenWholeWithinTheTexture) {
    // 5 x 3 texels in RGB565: two whole 4 x 4 tiles, texels outside the
    // source 0, nothing after them.
    Start();
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) GXHostWriteEFB(x, y, GXColor{255, 255, 255, 255}, 0);
    }
    std::vector<uint8_t> out(64 + 16, 0xAA);
    GXSetTexCopySrc(0, 0, 5, 3);
    GXSetTexCopyDst(5, 3, GX_TF_RGB565, GX_FALSE);
    GXCopyTex(out.data(), GX_FALSE);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            size_t at = size_t((x / 4) * 32 + ((y * 4) + x % 4) * 2);
            uint8_t expected = x < 5 && y < 3 ? 0xFF : 0x00;
            EXPECT_EQ(out[at], expected) << x << ", " << y;
            EXPECT_EQ(out[at + 1], expected) << x << ", " << y;
        }
    }
    for (size_t i = 64; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAA);
}

TEST(GXCopy, CopiesAreClippedToTheEfbAndTheDestination) {
    Start();
    GXHostWriteEFB(639, 0, GXColor{255, 255, 255, 255}, 0);
    // Four texels from the EFB's last column: one inside, three beyond.
    std::vector<uint8_t> out(GXGetTexBufferSize(4, 4, GX_TF_I8, GX_FALSE, 1), 0xAA);
    ASSERT_EQ(out.size(), 32u);
    GXSetTexCopySrc(639, 0, 4, 4);
    GXSetTexCopyDst(4, 4, GX_TF_I8, GX_FALSE);
    GXCopyTex(out.data(), GX_FALSE);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(out[8], 0x00);  // row 1

    // A source larger than the destination writes the destination's tiles only.
    std::vector<uint8_t> small(GXGetTexBufferSize(4, 4, GX_TF_RGB565, GX_FALSE, 1));
    GXSetTexCopySrc(0, 0, 640, 528);
    GXSetTexCopyDst(4, 4, GX_TF_RGB565, GX_FALSE);
    GXCopyTex(small.data(), GX_FALSE);  // the sanitizer sees any write past the 32 bytes

    ReportCapture report;
    GXSetTexCopyDst(4, 4, GXTexFmt(0x0E), GX_FALSE);  // block-compressed: not a copy format
    GXSetTexCopyDst(4, 4, GX_TF_RGB565, GX_TRUE);     // box filter
    GXCopyTex(nullptr, GX_FALSE);
    EXPECT_EQ(GxLines(report.Text()), 3);
}

TEST(GXCopy, TheClearAfterACopyFollowsTheUpdateMasks) {
    for (GXBool colorUpdate : {GX_TRUE, GX_FALSE}) {
        Start();
        for (uint32_t x = 0; x < 8; ++x) GXHostWriteEFB(x, 0, GXColor{200, 100, 50, 255}, 0x1000);
        GXSetCopyClear(GXColor{10, 20, 30, 40}, 0x345678);
        GXSetColorUpdate(colorUpdate);
        std::vector<uint8_t> out(32);
        GXSetTexCopySrc(0, 0, 4, 1);
        GXSetTexCopyDst(4, 1, GX_TF_I8, GX_FALSE);
        GXCopyTex(out.data(), GX_TRUE);
        GXColor expected = colorUpdate ? GXColor{10, 20, 30, 255} : GXColor{200, 100, 50, 255};
        EXPECT_EQ(At(0, 0), expected) << int(colorUpdate);
        EXPECT_EQ(At(3, 0), expected);
        EXPECT_EQ(GXHostReadEFBDepth(0, 0), 0x345678u);  // depth always
        EXPECT_EQ(At(4, 0), (GXColor{200, 100, 50, 255}));  // outside the source
        EXPECT_EQ(GXHostReadEFBDepth(4, 0), 0x1000u);
    }
}

TEST(GXCopy, ACopyMadeAgainShowsTheEfbWhateverBecameOfItsDestination) {
    // Copies made again into one destination, each compared with a copy
    // into a fresh buffer, after: nothing; the destination written over
    // (all of it, one byte); a pixel written; a clear by the copy itself
    // (depth alone, colour and depth); a copy elsewhere; another source;
    // GXInit.
    Start();
    FillCorner();
    std::vector<uint8_t> dest;
    auto set = [](GXTexFmt fmt, uint16_t left) {
        GXSetTexCopySrc(left, 0, 8, 4);
        GXSetTexCopyDst(8, 4, fmt, GX_FALSE);
    };
    auto reference = [&]() {
        std::vector<uint8_t> fresh(dest.size());
        GXCopyTex(fresh.data(), GX_FALSE);
        return fresh;
    };
    auto into = [&](GXBool clear = GX_FALSE) { GXCopyTex(dest.data(), clear); };
    for (GXTexFmt fmt : {GX_TF_RGB565, GX_TF_RGBA8, GX_TF_Z16}) {
        SCOPED_TRACE(fmt);
        dest.assign(GXGetTexBufferSize(8, 4, fmt, GX_FALSE, 1), 0);
        set(fmt, 0);
        const std::vector<uint8_t> first = reference();
        into();
        EXPECT_EQ(dest, first);
        into();
        EXPECT_EQ(dest, first) << "again";
        std::fill(dest.begin(), dest.end(), uint8_t(0x55));
        into();
        EXPECT_EQ(dest, first) << "over a destination written over";
        dest[5] ^= 1;
        into();
        EXPECT_EQ(dest, first) << "over one byte written";

        GXHostWriteEFB(2, 1, GXColor{9, 99, 199, 255}, 0x777777);
        into();
        const std::vector<uint8_t> written = reference();
        EXPECT_EQ(dest, written) << "after a pixel written";
        EXPECT_NE(dest, first);

        // A clear follows its copy: the next copy shows it.
        into();
        GXSetCopyClear(GXColor{30, 60, 90, 255}, 0x222222);
        GXSetColorUpdate(GX_FALSE);
        into(GX_TRUE);
        GXSetColorUpdate(GX_TRUE);
        EXPECT_EQ(dest, written) << "with a clear of depth";
        into();
        EXPECT_EQ(dest, reference()) << "after a clear of depth";
        EXPECT_EQ(dest != written, fmt == GX_TF_Z16);
        GXSetCopyClear(GXColor{30, 60, 90, 255}, 0x333333);
        into();
        into(GX_TRUE);
        into();
        EXPECT_EQ(dest, reference()) << "after a clear of colour and depth";
        EXPECT_NE(dest, written);

        FillCorner();
        const std::vector<uint8_t> filled = reference();
        into();
        std::vector<uint8_t> elsewhere(dest.size());
        GXCopyTex(elsewhere.data(), GX_FALSE);
        dest[0] ^= 1;
        into();
        EXPECT_EQ(dest, filled) << "after a copy elsewhere";
        set(fmt, 16);
        into();
        EXPECT_EQ(dest, reference()) << "of another source";
        EXPECT_NE(dest, filled);

        set(fmt, 0);
        into();
        Start();
        set(fmt, 0);
        into();
        EXPECT_EQ(dest, reference()) << "after GXInit";
        EXPECT_NE(dest, filled);
        FillCorner();
    }
}

TEST(GXCopy, DisplayCopyToFiveHundredFortyTwoLines) {
    // 456 EFB lines of greys to 542 lines: line r shows EFB line
    // floor (r x 456 / 542); greys convert exactly (Y = grey, U = V = 128).
    Start();
    for (uint32_t y = 0; y < 456; ++y) {
        for (uint32_t x = 0; x < 640; x += 37) GXHostWriteEFB(x, y, GXColor{uint8_t(y), uint8_t(y), uint8_t(y), 255}, 0);
    }
    GXSetDispCopySrc(0, 0, 640, 456);
    GXSetDispCopyDst(640, 542);
    EXPECT_EQ(GXSetDispCopyYScale(GXGetYScaleFactor(456, 542)), 542u);
    std::vector<uint8_t> xfb(VIHostXfbStride(640) * 542);
    GXCopyDisp(xfb.data(), GX_FALSE);
    for (uint32_t r = 0; r < 542; ++r) {
        const uint8_t* pair = xfb.data() + r * VIHostXfbStride(640) + 2 * 74;  // pixels 74 and 75
        uint8_t grey = uint8_t(r * 456 / 542);
        ASSERT_EQ(pair[0], grey) << r;  // pixel 74 is drawn
        ASSERT_EQ(pair[1], 128);
        ASSERT_EQ(pair[2], 0) << r;  // pixel 75 is black
        ASSERT_EQ(pair[3], 128);
    }
}

TEST(GXCopy, DisplayCopyColoursFilterAndClipping) {
    Start();
    GXHostWriteEFB(0, 0, GXColor{255, 0, 0, 255}, 0);
    GXHostWriteEFB(1, 0, GXColor{255, 0, 0, 255}, 0);
    for (uint32_t y = 1; y < 4; ++y) GXHostWriteEFB(0, y, GXColor{uint8_t(40 * y), 0, 0, 255}, 0);
    GXSetDispCopySrc(0, 0, 64, 4);
    GXSetDispCopyDst(16, 4);  // narrower than the source: 16 pixels a line
    GXSetDispCopyYScale(1.0f);
    std::vector<uint8_t> xfb(VIHostXfbStride(16) * 4);
    GXCopyDisp(xfb.data(), GX_TRUE);
    // Red: Y 77, U (-43 x 255 + 128) >> 8 = -43 -> 85, V 128 x 255 -> 128 -> 255.
    const uint8_t red[4] = {77, 85, 77, 255};
    EXPECT_EQ(memcmp(xfb.data(), red, 4), 0);
    EXPECT_EQ(At(0, 0), (GXColor{0, 0, 0, 255}));  // cleared

    // With the vertical filter line 2 takes 14 x line 1 + 36 x line 2 + 14 x line 3, / 64.
    for (uint32_t y = 1; y < 4; ++y) GXHostWriteEFB(0, y, GXColor{uint8_t(40 * y), uint8_t(40 * y), uint8_t(40 * y), 255}, 0);
    const uint8_t filter[7] = {7, 7, 12, 12, 12, 7, 7};
    GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, filter);
    GXCopyDisp(xfb.data(), GX_FALSE);
    EXPECT_EQ(xfb[2 * VIHostXfbStride(16)], (14 * 40 + 36 * 80 + 14 * 120 + 32) >> 6);
    EXPECT_EQ(xfb[3 * VIHostXfbStride(16)], (14 * 80 + 36 * 120 + 14 * 120 + 32) >> 6);  // the last line repeats
}

TEST(GXCopy, DisplayCopyLinesEqualOrDifferingAtEitherEnd) {
    // 7 pixels a line (the last pair repeats its pixel): lines equal to the
    // one before, differing from it only in the first or the last pixel, and
    // a source line shown twice by a y scale; every pair as packed alone.
    Start();
    const GXColor base[7] = {{10, 20, 30, 255}, {200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255},
                             {90, 90, 90, 255}, {255, 255, 0, 255}, {5, 250, 128, 255}};
    // Per line: which pixel differs from the base line (-1 none) and its colour.
    const int changed[8] = {-1, -1, 6, 0, 0, -1, 6, 6};
    const GXColor other[8] = {{}, {}, {1, 2, 3, 255}, {1, 2, 3, 255}, {1, 2, 3, 255}, {}, {7, 8, 9, 255}, {7, 8, 9, 255}};
    std::vector<std::vector<uint32_t>> words(8);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 7; ++x) {
            const GXColor c = int(x) == changed[y] ? other[y] : base[x];
            GXHostWriteEFB(3 + x, 2 + y, c, 0);
            words[y].push_back(uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16);
        }
    }
    for (uint32_t lines : {8u, 13u}) {
        GXSetDispCopySrc(3, 2, 7, 8);
        GXSetDispCopyDst(8, uint16_t(lines));
        EXPECT_EQ(GXSetDispCopyYScale(float(lines) / 8.0f), lines);
        const uint32_t stride = VIHostXfbStride(8);
        std::vector<uint8_t> xfb(stride * lines, 0xEE);
        GXCopyDisp(xfb.data(), GX_FALSE);
        for (uint32_t r = 0; r < lines; ++r) {
            const std::vector<uint32_t>& line = words[r * 8 / lines];
            for (uint32_t x = 0; x < 7; x += 2) {
                const uint32_t pair = VIHostPackYuyv(line[x], line[x + 1 < 7 ? x + 1 : x]);
                const uint8_t* got = xfb.data() + r * stride + 2 * x;
                for (int k = 0; k < 4; ++k) ASSERT_EQ(got[k], uint8_t(pair >> (8 * k))) << lines << " lines: " << r << ", " << x;
            }
        }
    }
}

// The EFB as the test expects it, beside the copies that must show it: a
// clear to the values a region already holds may write nothing, a copy of a
// cleared region may not read it and a clear's fill may be put off until a
// pixel is read or written, so each step is checked through texture copies
// (RGB565 and Z16, whole tiles and a partial one), a display copy with and
// without the vertical filter of windows inside, outside and across the
// regions cleared, and last the read-back.
struct EfbModel {
    std::vector<GXColor> color = std::vector<GXColor>(640 * 480, GXColor{0, 0, 0, 255});
    std::vector<uint32_t> depth = std::vector<uint32_t>(640 * 480, 0xFFFFFF);

    void Clear(uint32_t l, uint32_t t, uint32_t w, uint32_t h, GXColor c, uint32_t z, bool colorUpdate) {
        for (uint32_t y = t; y < std::min(t + h, 480u); ++y) {
            for (uint32_t x = l; x < std::min(l + w, 640u); ++x) {
                if (colorUpdate) color[y * 640 + x] = GXColor{c.r, c.g, c.b, 255};
                depth[y * 640 + x] = z;
            }
        }
    }
    void ReadBack() {
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                color[y * 640 + x] = GXHostReadEFBColor(x, y);
                depth[y * 640 + x] = GXHostReadEFBDepth(x, y);
            }
        }
    }
};

void ClearRect(uint32_t l, uint32_t t, uint32_t w, uint32_t h, GXColor c, uint32_t z, bool colorUpdate) {
    GXSetCopyClear(c, z);
    GXSetColorUpdate(colorUpdate ? GX_TRUE : GX_FALSE);
    uint8_t scratch[32];
    GXSetTexCopySrc(uint16_t(l), uint16_t(t), uint16_t(w), uint16_t(h));
    GXSetTexCopyDst(4, 4, GX_TF_RGB565, GX_FALSE);
    GXCopyTex(scratch, GX_TRUE);
    GXSetColorUpdate(GX_TRUE);
}

// The colour of the model at x, y as a word (red lowest).
uint32_t Word(const EfbModel& m, uint32_t x, uint32_t y) {
    const GXColor& c = m.color[y * 640 + x];
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
}

void ExpectCopiesShow(const EfbModel& m, const std::string& step) {
    struct Window {
        uint16_t l, t;
    };
    // Weights 12, 40 and 14: a sum above 64 brightens even a uniform picture.
    const uint8_t filter[7] = {4, 8, 12, 16, 12, 8, 6};
    // 16 x 8 windows: the corner, inside the partial region, across its
    // top left corner, across the corner where two partial regions cross,
    // the bottom right corner.
    for (const Window& w :
         {Window{0, 0}, Window{120, 60}, Window{96, 48}, Window{144, 76}, Window{624, 472}}) {
        std::vector<uint8_t> rgb(256), z(256), part(128, 0xAA), xfb(VIHostXfbStride(16) * 8),
            filtered(VIHostXfbStride(16) * 8);
        GXSetTexCopySrc(w.l, w.t, 16, 8);
        GXSetTexCopyDst(16, 8, GX_TF_RGB565, GX_FALSE);
        GXCopyTex(rgb.data(), GX_FALSE);
        GXSetTexCopyDst(16, 8, GX_TF_Z16, GX_FALSE);
        GXCopyTex(z.data(), GX_FALSE);
        // 6 x 5 texels: two rows of two tiles, the edge tiles partly outside.
        GXSetTexCopySrc(w.l, w.t, 6, 5);
        GXSetTexCopyDst(6, 5, GX_TF_RGB565, GX_FALSE);
        GXCopyTex(part.data(), GX_FALSE);
        GXSetDispCopySrc(w.l, w.t, 16, 8);
        GXSetDispCopyDst(16, 8);
        GXSetDispCopyYScale(1.0f);
        GXCopyDisp(xfb.data(), GX_FALSE);
        GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, filter);
        GXCopyDisp(filtered.data(), GX_FALSE);
        GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
        for (uint32_t v = 0; v < 8; ++v) {
            for (uint32_t u = 0; u < 16; ++u) {
                const size_t at = size_t(w.t + v) * 640 + w.l + u;
                const GXColor c = m.color[at];
                const size_t texel = ((v / 4) * 4 + u / 4) * 16 + (v % 4) * 4 + u % 4;
                const uint32_t v565 = (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3);
                const uint32_t d = m.depth[at] >> 8;
                ASSERT_EQ(rgb[2 * texel] << 8 | rgb[2 * texel + 1], v565) << step << " " << w.l << ": " << u << ", " << v;
                ASSERT_EQ(z[2 * texel] | z[2 * texel + 1] << 8, d) << step << " " << w.l << ": " << u << ", " << v;
                if (u < 8) {
                    // Texels outside the 6 x 5 source are 0.
                    const size_t small = ((v / 4) * 2 + u / 4) * 16 + (v % 4) * 4 + u % 4;
                    const uint32_t want = u < 6 && v < 5 ? v565 : 0;
                    ASSERT_EQ(part[2 * small] << 8 | part[2 * small + 1], want) << step << " 6 x 5 at " << w.l << ": " << u << ", " << v;
                }
                if (u % 2 == 0) {
                    const uint32_t pair = VIHostPackYuyv(Word(m, w.l + u, w.t + v), Word(m, w.l + u + 1, w.t + v));
                    const uint8_t* got = xfb.data() + v * VIHostXfbStride(16) + 2 * u;
                    for (int k = 0; k < 4; ++k) ASSERT_EQ(got[k], uint8_t(pair >> (8 * k))) << step << " " << w.l;
                    // Filtered: 12 x the line above, 40 x the line, 14 x the line below, / 64 (the
                    // window's first and last lines repeat).
                    uint8_t p[2][3];
                    for (uint32_t n = 0; n < 2; ++n) {
                        const uint32_t x = w.l + u + n, above = w.t + (v ? v - 1 : 0), below = w.t + (v < 7 ? v + 1 : 7);
                        for (int k = 0; k < 3; ++k) {
                            const int sum = 12 * int((Word(m, x, above) >> (8 * k)) & 0xFF) +
                                            40 * int((Word(m, x, w.t + v) >> (8 * k)) & 0xFF) +
                                            14 * int((Word(m, x, below) >> (8 * k)) & 0xFF);
                            p[n][k] = uint8_t(std::min((sum + 32) >> 6, 255));
                        }
                    }
                    uint8_t want[4];
                    VIHostRgbToYuyv(p[0], p[1], want);
                    const uint8_t* seen = filtered.data() + v * VIHostXfbStride(16) + 2 * u;
                    for (int k = 0; k < 4; ++k) ASSERT_EQ(seen[k], want[k]) << step << " filtered " << w.l;
                }
            }
        }
    }
    for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            const GXColor& c = m.color[y * 640 + x];
            ASSERT_EQ(GXHostReadEFBColor(x, y), c) << step << " at " << x << ", " << y;
            ASSERT_EQ(GXHostReadEFBDepth(x, y), m.depth[y * 640 + x]) << step << " at " << x << ", " << y;
        }
    }
}

TEST(GXCopy, ClearsAndCopiesFollowEveryWriteIntoTheEfb) {
    const GXColor black{0, 0, 0, 255}, sky{40, 90, 200, 255}, sand{230, 200, 120, 255};
    Start();
    EfbModel m;
    ExpectCopiesShow(m, "after GXInit");
    struct Step {
        const char* name;
        int kind;  // 0 clear, 1 one pixel written, 2 a quad drawn, 3 a quad drawn without colour updates
        uint32_t l, t, w, h;
        GXColor color;
        uint32_t z;
        bool colorUpdate;
        // Checked after the step; unchecked, the next step meets the EFB
        // as the step left it (a clear's fill perhaps still put off).
        bool check = true;
    };
    const Step steps[] = {
        {"whole clear", 0, 0, 0, 640, 480, sky, 0x400000, true},
        {"pixel written", 1, 5, 3, 1, 1, sand, 0x10, true},
        {"the same whole clear", 0, 0, 0, 640, 480, sky, 0x400000, true},
        {"quad drawn", 2, 2, 2, 10, 6, sand, 0, true},
        {"the same clear again", 0, 0, 0, 640, 480, sky, 0x400000, true},
        {"partial clear", 0, 100, 50, 100, 50, sand, 0x200000, true},
        {"the same partial clear inside it", 0, 110, 55, 30, 20, sand, 0x200000, true},
        {"depth-only clear across it", 0, 90, 40, 100, 50, black, 0x300000, false},
        {"depth-only clear inside both", 0, 120, 60, 16, 8, black, 0x300000, false},
        {"colour clear keeping the depth", 0, 100, 50, 100, 50, black, 0x300000, true},
        {"pixel written inside", 1, 130, 62, 1, 1, sky, 0x300000, true},
        {"the same clear over the pixel", 0, 100, 50, 100, 50, black, 0x300000, true},
        {"whole clear to another depth", 0, 0, 0, 640, 480, black, 0x300001, true},
        {"pixel written at the last corner", 1, 639, 479, 1, 1, sand, 0x300001, true},
        {"depth-only whole clear", 0, 0, 0, 640, 480, sky, 0x300001, false},
        // Onto clears whose fill may be put off, unchecked in between.
        {"whole clear before a quad", 0, 0, 0, 640, 480, sky, 0x400000, true, false},
        {"quad onto it", 2, 30, 20, 10, 6, sand, 0, true},
        {"whole clear before a pixel", 0, 0, 0, 640, 480, sand, 0x400000, true, false},
        {"pixel onto it", 1, 7, 9, 1, 1, sky, 0x10, true},
        {"whole clear before a partial one", 0, 0, 0, 640, 480, sky, 0x400000, true, false},
        {"partial clear onto it", 0, 100, 50, 100, 50, sand, 0x200000, true, false},
        {"partial clear again", 0, 104, 52, 40, 20, black, 0x200000, true},
        {"whole clear before a depth-only one", 0, 0, 0, 640, 480, sand, 0x400000, true, false},
        {"depth-only clear across it", 0, 90, 40, 100, 50, black, 0x300000, false},
        {"partial clear before one across its corner", 0, 100, 50, 100, 50, sand, 0x200000, true, false},
        {"partial clear across its corner", 0, 150, 80, 100, 50, sky, 0x280000, true},
        {"partial clear before a whole one", 0, 100, 50, 100, 50, black, 0x200000, true, false},
        {"whole clear over it", 0, 0, 0, 640, 480, sky, 0x100000, true},
        // Onto depth-only clears, whose fill may be put off too (copies of
        // colours alone leave it so; the check copies colours first). The
        // quad passes the depth test only against the clear's depth.
        {"depth-only whole clear before a quad", 0, 0, 0, 640, 480, black, 0x400000, false, false},
        {"quad onto the depth alone", 2, 30, 20, 10, 6, sand, 0, true},
        {"depth-only whole clear before others", 0, 0, 0, 640, 480, black, 0x500000, false, false},
        {"depth-only clear to its depth inside it", 0, 100, 50, 100, 50, black, 0x500000, false, false},
        {"depth-only clear to another depth inside it", 0, 110, 55, 30, 20, black, 0x180000, false},
        {"depth-only clear before a colour clear across it", 0, 90, 40, 100, 50, black, 0x300000, false, false},
        {"colour clear across it", 0, 150, 80, 100, 50, sky, 0x280000, true},
        {"depth-only clear before a colour clear over it", 0, 120, 60, 16, 8, black, 0x300000, false, false},
        {"colour clear over it", 0, 100, 50, 100, 50, sand, 0x200000, true},
        {"depth-only clear before a pixel", 0, 0, 0, 640, 480, black, 0x600000, false, false},
        {"pixel onto it", 1, 7, 9, 1, 1, sky, 0x10, true},
        // Quads that write depths alone leave the colours as they were, a
        // clear's uniform colour too, and the next quad changes them (the
        // quads lie inside the 64 x 64 scissor rectangle).
        {"whole clear before a depth-only quad", 0, 0, 0, 640, 480, sand, 0x400000, true, false},
        {"depth-only quad onto it", 3, 3, 2, 8, 4, sky, 0, true},
        {"quad over the depth-only one", 2, 1, 1, 6, 3, sky, 0, true},
        {"partial clear before a depth-only quad across it", 0, 4, 2, 30, 30, black, 0x200000, true, false},
        {"depth-only quad across it", 3, 30, 28, 8, 8, sky, 0, true},
        {"depth-only whole clear before a depth-only quad", 0, 0, 0, 640, 480, black, 0x500000, false, false},
        {"depth-only quad onto the depth alone", 3, 10, 3, 8, 4, sky, 0, true},
        {"depth-only clear before GXInit", 0, 0, 0, 640, 480, black, 0x600000, false, false},
    };
    for (const Step& st : steps) {
        if (st.kind == 0) {
            ClearRect(st.l, st.t, st.w, st.h, st.color, st.z, st.colorUpdate);
            m.Clear(st.l, st.t, st.w, st.h, st.color, st.z, st.colorUpdate);
        } else if (st.kind == 1) {
            GXHostWriteEFB(st.l, st.t, st.color, st.z);
            m.Clear(st.l, st.t, 1, 1, st.color, st.z, true);
        } else {
            const EfbModel prior = m;
            const bool colors = st.kind == 2;
            GXSetColorUpdate(colors ? GX_TRUE : GX_FALSE);
            Quad(float(st.l), float(st.t), float(st.l + st.w), float(st.t + st.h), st.color, 0.1f);
            GXSetColorUpdate(GX_TRUE);
            const size_t inside = size_t(st.t + 1) * 640 + st.l + 1;
            EXPECT_EQ(At(int(st.l) + 1, int(st.t) + 1), colors ? st.color : prior.color[inside]) << st.name;
            EXPECT_NE(GXHostReadEFBDepth(st.l + 1, st.t + 1), prior.depth[inside]) << st.name << ": the quad is drawn";
            m.ReadBack();
            // Around the quad the EFB is as it was; without colour updates
            // its colours are, inside it too.
            for (uint32_t y = 0; y < 480; ++y) {
                for (uint32_t x = 0; x < 640; ++x) {
                    const bool around = !(x + 1 >= st.l && x <= st.l + st.w && y + 1 >= st.t && y <= st.t + st.h);
                    if (around || !colors) {
                        ASSERT_EQ(m.color[y * 640 + x], prior.color[y * 640 + x]) << st.name << " at " << x << ", " << y;
                    }
                    if (!around) continue;
                    ASSERT_EQ(m.depth[y * 640 + x], prior.depth[y * 640 + x]) << st.name << " at " << x << ", " << y;
                }
            }
        }
        if (st.check) ExpectCopiesShow(m, st.name);
    }
    // GXInit starts from black at the farthest depth, whatever was put off.
    Start();
    ExpectCopiesShow(EfbModel(), "GXInit after a depth-only clear");
}

}  // namespace gxcopytest
