// A run without drawing (GXHostSetDrawing(false)): every call taken, checked
// and logged as in a drawn run, display lists recorded byte for byte, and
// no pixel drawn or copied; drawing again afterwards works from the same
// state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gxscene.h"
#include "platform/vi/vixfb.h"
#include "support/reportcapture.h"

namespace gxdrawingtest {

using namespace gxscene;

// Drawing is back on when a case ends, whatever it checked.
struct DrawingGuard {
    ~DrawingGuard() { GXHostSetDrawing(true); }
};

void Collect(const char* line, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(line); }

// What a frame left behind.
struct Frame {
    std::vector<std::string> calls;
    std::string reports;
    std::vector<uint8_t> list;  // the display list recorded in it
    uint32_t listSize = 0;
    std::vector<uint8_t> texture;  // a texture copy's destination
    std::vector<uint8_t> display;  // a display copy's destination
    GXColor corner{}, inside{};    // EFB pixels after the frame
};

// The list and the destinations every frame uses (the call log names
// their addresses, so both frames use the same ones).
struct Buffers {
    std::vector<uint8_t> list = std::vector<uint8_t>(128);
    std::vector<uint8_t> texture = std::vector<uint8_t>(GXGetTexBufferSize(16, 16, GX_TF_RGBA8, GX_FALSE, 1));
    std::vector<uint8_t> display = std::vector<uint8_t>(size_t(VIHostXfbStride(64)) * 64);
};

// A frame as the game draws one: primitives, a display list recorded and
// played, a faulty primitive, a texture copy, and a display copy that clears.
// The destinations start as 0xAA bytes.
Frame DrawFrame(Buffers& buffers, bool drawing) {
    GXHostSetDrawing(drawing);
    Frame f;
    std::fill(buffers.list.begin(), buffers.list.end(), uint8_t(0));
    std::fill(buffers.texture.begin(), buffers.texture.end(), uint8_t(0xAA));
    std::fill(buffers.display.begin(), buffers.display.end(), uint8_t(0xAA));
    Start();
    GXHostSetCallLog(Collect, &f.calls);
    ReportCapture report;
    GXSetCopyClear(GXColor{10, 20, 30, 255}, 0xFFFFFF);
    Quad(2, 2, 30, 30, GXColor{255, 0, 0, 255});
    GXBeginDisplayList(buffers.list.data(), uint32_t(buffers.list.size()));
    Tri(40, 2, 60, 2, 40, 20, GXColor{0, 255, 0, 255});
    f.listSize = GXEndDisplayList();
    GXCallDisplayList(buffers.list.data(), f.listSize);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);  // one vertex short: dropped with a report
    Vertex(0, 0, 0.5f, GXColor{0, 0, 255, 255});
    Vertex(9, 0, 0.5f, GXColor{0, 0, 255, 255});
    GXEnd();
    GXSetTexCopySrc(0, 0, 16, 16);
    GXSetTexCopyDst(16, 16, GX_TF_RGBA8, GX_FALSE);
    GXCopyTex(buffers.texture.data(), GX_FALSE);
    GXSetDispCopySrc(0, 0, 64, 64);
    GXSetDispCopyDst(64, 64);
    GXCopyDisp(buffers.display.data(), GX_TRUE);
    GXHostSetCallLog(nullptr, nullptr);
    f.list = buffers.list;
    f.texture = buffers.texture;
    f.display = buffers.display;
    f.reports = report.Text();
    f.corner = At(0, 0);
    f.inside = At(10, 10);
    return f;
}

bool AllAa(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
        if (b != 0xAA) return false;
    }
    return true;
}

TEST(GXDrawing, AnUndrawnFrameTakesEveryCallOfADrawnOneAndWritesNoPixel) {
    DrawingGuard guard;
    Buffers buffers;
    const Frame drawn = DrawFrame(buffers, true);
    const Frame undrawn = DrawFrame(buffers, false);
    EXPECT_FALSE(GXHostDrawing());

    // The drawn frame drew (so the comparison below says something).
    ASSERT_FALSE(AllAa(drawn.texture));
    ASSERT_FALSE(AllAa(drawn.display));

    EXPECT_EQ(undrawn.calls, drawn.calls);
    EXPECT_GT(drawn.calls.size(), 20u);
    EXPECT_EQ(undrawn.reports, drawn.reports);
    EXPECT_EQ(GxLines(undrawn.reports), 1);
    EXPECT_EQ(undrawn.listSize, drawn.listSize);
    EXPECT_EQ(undrawn.list, drawn.list);
    EXPECT_TRUE(AllAa(undrawn.texture)) << "a texture copy writes nothing";
    EXPECT_TRUE(AllAa(undrawn.display)) << "a display copy writes nothing";
    // The display copy's clear cleared the EFB in both frames.
    EXPECT_EQ(drawn.inside, (GXColor{10, 20, 30, 255}));
    EXPECT_EQ(undrawn.inside, drawn.inside);
    EXPECT_EQ(undrawn.corner, drawn.corner);
}

TEST(GXDrawing, DrawingAgainDrawsWhatWasSetUpAndRecordedWhileOff) {
    DrawingGuard guard;
    Buffers buffers;
    const Frame undrawn = DrawFrame(buffers, false);
    // Nothing drawn, so the EFB is still the clear's colour.
    Quad(2, 2, 30, 30, GXColor{255, 0, 0, 255});
    EXPECT_EQ(At(10, 10), (GXColor{10, 20, 30, 255}));

    GXHostSetDrawing(true);
    EXPECT_TRUE(GXHostDrawing());
    // The state set while off draws now: the quad, and the list recorded then.
    Quad(2, 2, 30, 30, GXColor{255, 0, 0, 255});
    EXPECT_EQ(At(10, 10), (GXColor{255, 0, 0, 255}));
    EXPECT_EQ(At(45, 5), (GXColor{10, 20, 30, 255}));
    GXCallDisplayList(undrawn.list.data(), undrawn.listSize);
    EXPECT_EQ(At(45, 5), (GXColor{0, 255, 0, 255}));
    // And copies write again.
    std::vector<uint8_t> texture(GXGetTexBufferSize(16, 16, GX_TF_RGBA8, GX_FALSE, 1), 0xAA);
    GXSetTexCopySrc(0, 0, 16, 16);
    GXSetTexCopyDst(16, 16, GX_TF_RGBA8, GX_FALSE);
    GXCopyTex(texture.data(), GX_FALSE);
    EXPECT_FALSE(AllAa(texture));
}

TEST(GXDrawing, APrimitiveDrawsOnlyWhenDrawingWasOnAtBothItsEnds) {
    DrawingGuard guard;
    struct Case {
        bool atBegin, atEnd, draws;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        GXHostSetDrawing(true);
        Start();
        ReportCapture report;
        GXHostSetDrawing(c.atBegin);
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
        const float corners[6][2] = {{2, 2}, {30, 2}, {30, 30}, {2, 2}, {30, 30}, {2, 30}};
        for (const auto& v : corners) Vertex(v[0], v[1], 0.5f, GXColor{255, 0, 0, 255});
        GXHostSetDrawing(c.atEnd);
        GXEnd();
        EXPECT_EQ(At(10, 10).r == 255, c.draws) << c.atBegin << c.atEnd;
        EXPECT_EQ(GxLines(report.Text()), 0) << c.atBegin << c.atEnd;
    }
}

}  // namespace gxdrawingtest
