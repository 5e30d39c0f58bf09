// Copies out of the EFB: texture copies per format as tile bytes, whole
// edge tiles, clipping, the clear after a copy, and display copies (YUYV,
// y scale to 542 lines, vertical filter).
#include <gtest/gtest.h>

#include <cstring>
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

}  // namespace gxcopytest
