// Vertex data: indexed arrays, the normal frame's three indices, primitives
// sent out of order or cut short, display lists (their encoding, playback
// equal to the immediate calls, damaged or too small lists) and the call log.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gxscene.h"
#include "support/reportcapture.h"

namespace gxvertextest {

using namespace gxscene;

std::vector<uint32_t> Efb() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            GXColor c = At(x, y);
            pixels.push_back(uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16);
            pixels.push_back(GXHostReadEFBDepth(uint32_t(x), uint32_t(y)));
        }
    }
    return pixels;
}

// Positions and colours in arrays with a stride, drawn through 16-bit
// indices: a green and a yellow triangle and a red line along their diagonal.
struct IndexedScene {
    float positions[4][4] = {{2, 2, -0.5f, 0}, {40, 2, -0.5f, 0}, {40, 30, -0.5f, 0}, {2, 30, -0.5f, 0}};
    uint8_t colors[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    void Describe() {
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
        GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
        GXSetArray(GX_VA_POS, positions, 16);
        GXSetArray(GX_VA_CLR0, colors, 4);
    }
    void Send() {
        const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
        const uint16_t paints[6] = {1, 1, 1, 3, 3, 3};
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
        for (int i = 0; i < 6; ++i) {
            GXPosition1x16(corners[i]);
            GXColor1x16(paints[i]);
        }
        GXEnd();
        GXBegin(GX_LINES, GX_VTXFMT0, 2);
        GXPosition1x16(0);
        GXColor1x16(0);
        GXPosition1x16(2);
        GXColor1x16(0);
        GXEnd();
    }
};

TEST(GXVertex, IndexedArraysWithStrides) {
    Start();
    IndexedScene scene;
    scene.Describe();
    scene.Send();
    EXPECT_EQ(At(38, 3), (GXColor{0, 255, 0, 255}));
    EXPECT_EQ(At(3, 28), (GXColor{255, 255, 0, 255}));
    EXPECT_EQ(At(21, 16), (GXColor{255, 0, 0, 255}));
    EXPECT_EQ(GXHostReadEFBDepth(38, 3), 0x800000u);
    EXPECT_EQ(At(41, 3), (GXColor{0, 0, 0, 255}));
}

TEST(GXVertex, DisplayListDrawsWhatTheImmediateCallsDraw) {
    Start();
    IndexedScene scene;
    scene.Describe();
    scene.Send();
    std::vector<uint32_t> immediate = Efb();

    Start();
    scene.Describe();
    std::vector<uint8_t> list(256);
    GXBeginDisplayList(list.data(), uint32_t(list.size()));
    scene.Send();
    uint32_t size = GXEndDisplayList();
    // Two primitives: 3 + 6 x 4 and 3 + 2 x 4 bytes, padded to 32.
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(At(38, 3), (GXColor{0, 0, 0, 255})) << "recording draws nothing";
    GXCallDisplayList(list.data(), size);
    EXPECT_EQ(Efb(), immediate);
}

TEST(GXVertex, DisplayListEncoding) {
    Start();
    IndexedScene scene;
    scene.Describe();
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    uint8_t list[64];
    memset(list, 0xEE, sizeof list);
    GXBeginDisplayList(list, 32);
    GXBegin(GX_TRIANGLES, GX_VTXFMT1, 3);
    GXPosition1x16(0x0102);
    GXPosition1x16(0x0304);
    GXPosition1x16(0x0506);
    GXEnd();
    ASSERT_EQ(GXEndDisplayList(), 32u);
    const uint8_t expected[32] = {0x91, 0x00, 0x03, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(memcmp(list, expected, 32), 0);
    EXPECT_EQ(list[32], 0xEE);
}

TEST(GXVertex, NormalFrameIndicesReadTheirOwnPartOfTheRecord) {
    // Records of normal, binormal and tangent; index k of a corner reads the
    // three floats at byte 12 k of its record. The normal (from record 0)
    // lights the pixel; record 1's normal would not.
    Start();
    float records[2][9] = {{0, 0, 1, 9, 9, 9, 9, 9, 9}, {0, 0, -1, 7, 7, 7, 5, 5, 5}};
    GXLightObj light;
    GXInitLightColor(&light, GXColor{255, 255, 255, 255});
    GXInitLightPos(&light, 0, 0, 1e9f);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanMatColor(GX_COLOR0A0, GXColor{200, 100, 50, 255});
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NBT, GX_INDEX16);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NBT, GX_NRM_NBT3, GX_F32, 0);
    GXSetArray(GX_VA_NBT, records, 36);
    const float corners[3][2] = {{0, 0}, {4, 0}, {0, 4}};
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    for (const auto& c : corners) {
        GXPosition3f32(c[0], c[1], -0.5f);
        GXNormal1x16(0);
        GXNormal1x16(1);
        GXNormal1x16(1);
    }
    GXEnd();
    EXPECT_EQ(At(1, 1), (GXColor{200, 100, 50, 255}));
}

TEST(GXVertex, PrimitiveFaultsAreIgnoredFromThereWithOneReport) {
    const GXColor red{255, 0, 0, 255};
    ReportCapture report;

    // Data past the count draws the complete triangle; GXEnd before the
    // count, or a colour where the position is due, draws nothing.
    struct Case {
        const char* what;
        uint16_t count;
        bool colourFirst;
        int vertices;
        uint8_t red;
    };
    const Case cases[] = {
        {"data past the count", 3, false, 5, 255},
        {"GXEnd early", 6, false, 4, 0},
        {"colour where the position is due", 3, true, 3, 0},
    };
    const float corners[5][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}, {9, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        report.Clear();
        Start();
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, c.count);
        if (c.colourFirst) {
            GXColor4u8(1, 2, 3, 4);
        }
        for (int i = 0; i < c.vertices; ++i) {
            Vertex(corners[i][0], corners[i][1], 0.5f, red);
        }
        GXEnd();
        EXPECT_EQ(GxLines(report.Text()), 1);
        EXPECT_EQ(At(1, 1).r, c.red);
    }

    // Unknown primitive, vertex format out of range, an index where a value
    // is described, data outside GXBegin, GXEnd alone.
    report.Clear();
    Start();
    GXBegin(GXPrimitive(0x80), GX_VTXFMT0, 3);
    Vertex(0, 0, 0.5f, red);
    GXEnd();
    GXBegin(GX_TRIANGLES, GXVtxFmt(8), 1);
    GXEnd();
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 1);
    GXPosition1x16(0);
    GXEnd();
    GXPosition3f32(0, 0, 0);
    GXEnd();
    EXPECT_EQ(GxLines(report.Text()), 5);
    EXPECT_EQ(At(1, 1).r, 0);
}

TEST(GXVertex, DescriptionFaults) {
    ReportCapture report;
    Start();
    GXSetVtxDesc(GXAttr(0), GX_DIRECT);                                     // matrix index: not here
    GXSetVtxDesc(GX_VA_POS, GXAttrType(2));                                 // 8-bit index
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_F32, 0);        // float colour
    GXSetVtxAttrFmt(GXVtxFmt(9), GX_VA_POS, GX_POS_XYZ, GX_F32, 0);         // format out of range
    EXPECT_EQ(GxLines(report.Text()), 4);

    // An indexed attribute without its array, and a format never given.
    report.Clear();
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetArray(GX_VA_POS, nullptr, 12);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    GXEnd();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXBegin(GX_TRIANGLES, GX_VTXFMT3, 3);
    GXEnd();
    EXPECT_EQ(GxLines(report.Text()), 2);

    // The description lists read back what was set.
    Start();
    GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
    GXVtxDescList desc[GX_MAX_VTXDESCLIST_SZ];
    GXGetVtxDescv(desc);
    GXClearVtxDesc();
    GXSetVtxDescv(desc);
    GXVtxDescList again[GX_MAX_VTXDESCLIST_SZ];
    GXGetVtxDescv(again);
    EXPECT_EQ(memcmp(desc, again, sizeof desc), 0);
    int set = 0;
    for (const GXVtxDescList& d : again) set += d.attr != GX_VA_NULL && d.type != GX_NONE;
    EXPECT_EQ(set, 3);
    GXVtxAttrFmtList fmt[GX_MAX_VTXATTRFMTLIST_SZ];
    GXGetVtxAttrFmtv(GX_VTXFMT0, fmt);
    EXPECT_EQ(fmt[0].attr, GX_VA_POS);
    EXPECT_EQ(fmt[1].attr, GX_VA_CLR0);
    EXPECT_EQ(fmt[2].attr, GX_VA_TEX0);
    EXPECT_EQ(fmt[3].attr, GX_VA_NULL);
}

TEST(GXVertex, DamagedDisplayListsStopWithOneReport) {
    // Two triangles of 3 vertices of 16 bytes: 2 x 51 bytes, padded to 128.
    const GXColor red{255, 0, 0, 255};
    Start();
    std::vector<uint8_t> list(128);
    GXBeginDisplayList(list.data(), uint32_t(list.size()));
    Tri(0, 0, 8, 0, 0, 8, red);
    Tri(20, 0, 28, 0, 20, 8, red);
    ASSERT_EQ(GXEndDisplayList(), 128u);

    struct Case {
        const char* name;
        size_t at;  // byte changed, or none
        uint8_t value;
        uint32_t size;  // bytes handed to GXCallDisplayList
        bool first, second;
        int reports;
    };
    const Case cases[] = {
        {"whole", 0, 0x90, 128, true, true, 0},
        {"padding only", 0, 0x90, 102, true, true, 0},
        {"second cut short", 0, 0x90, 51 + 20, true, false, 1},
        {"second header cut", 0, 0x90, 52, true, false, 1},
        {"unknown command", 51, 0x55, 128, true, false, 1},
        {"count past the end", 1, 0xFF, 128, false, false, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> copy = list;
        copy[c.at] = c.value;
        Start();
        ReportCapture report;
        GXCallDisplayList(copy.data(), c.size);
        EXPECT_EQ(At(1, 1).r == 255, c.first) << c.name;
        EXPECT_EQ(At(21, 1).r == 255, c.second) << c.name;
        EXPECT_EQ(GxLines(report.Text()), c.reports) << c.name;
    }
}

TEST(GXVertex, ListThatDoesNotFitEndsAsZeroAndWritesNothingPastItsSize) {
    const GXColor red{255, 0, 0, 255};
    Start();
    ReportCapture report;
    std::vector<uint8_t> list(64 + 16, 0xEE);
    GXBeginDisplayList(list.data(), 64);
    Tri(0, 0, 8, 0, 0, 8, red);
    Tri(20, 0, 28, 0, 20, 8, red);
    EXPECT_EQ(GXEndDisplayList(), 0u);
    EXPECT_EQ(GxLines(report.Text()), 1);
    for (size_t i = 64; i < list.size(); ++i) EXPECT_EQ(list[i], 0xEE) << i;
    // Nothing was drawn while recording, and the next list works.
    EXPECT_EQ(At(1, 1).r, 0);
    std::vector<uint8_t> room(64);
    GXBeginDisplayList(room.data(), 64);
    Tri(0, 0, 8, 0, 0, 8, red);
    EXPECT_EQ(GXEndDisplayList(), 64u);
    GXCallDisplayList(room.data(), 64);
    EXPECT_EQ(At(1, 1).r, 255);
}

TEST(GXVertex, CallLogLinesWhenASinkIsSet) {
    CallLog log;
    Start();
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);  // not logged: no sink yet
    GXHostSetCallLog(CallLog::Sink, &log);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXBegin(GX_LINES, GX_VTXFMT0, 2);
    Vertex(0, 0, 0.5f, GXColor{1, 2, 3, 4});
    Vertex(4, 0, 0.5f, GXColor{1, 2, 3, 4});
    GXEnd();
    GXHostSetCallLog(nullptr, nullptr);
    GXSetCullMode(GX_CULL_BACK);
    const std::vector<std::string> expected = {
        "GXSetZMode(1, 3, 1)",       "GXBegin(0xa8, 0, 2)",      "GXPosition3f32(0, 0, -0.5)",
        "GXColor4u8(1, 2, 3, 4)",    "GXPosition3f32(4, 0, -0.5)", "GXColor4u8(1, 2, 3, 4)",
        "GXEnd()",
    };
    EXPECT_EQ(log.lines, expected);
}

}  // namespace gxvertextest
