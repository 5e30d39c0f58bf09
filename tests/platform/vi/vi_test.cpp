/*
 * Checks the video layer's television settings and its table of predefined render modes; no frame
 * is drawn. One test writes the format and cable state through the setters and reads them back,
 * one holds each listed mode against its expected scan and line count, and one feeds words to the
 * host's format parser. The format and cable state outlive the calls that set them, so the test
 * that changes them ends by putting its starting values back.
 */
#include "platform/vi/vi.h"

#include <gtest/gtest.h>

namespace {

TEST(VI, TelevisionFormatAndCableAreTheHostsSettings) {
    VISetTvFormat(VI_NTSC);
    VISetDTVStatus(0);
    VIInit();
    EXPECT_EQ(VIIsStarted(), 1);
    EXPECT_EQ(VIGetTvFormat(), VI_NTSC);
    EXPECT_EQ(VIGetDTVStatus(), 0u);
    // Set after VIInit this time: the getters must follow without a second start.
    VISetTvFormat(VI_EURGB60);
    VISetDTVStatus(1);
    EXPECT_EQ(VIGetTvFormat(), VI_EURGB60);
    EXPECT_EQ(VIGetDTVStatus(), 1u);
    VISetTvFormat(VI_NTSC);
    VISetDTVStatus(0);
}

TEST(VI, PredefinedModesCarryTheirFormatScanAndSizes) {
    struct Case {
        const char* name;
        const GXRenderModeObj& mode;
        uint32_t format, scan;
        uint16_t lines;
    } cases[] = {
        {"NTSC interlaced", GXNtsc480IntDf, VI_NTSC, VI_INTERLACE, 480},
        {"NTSC progressive", GXNtsc480Prog, VI_NTSC, VI_PROGRESSIVE, 480},
        {"MPAL interlaced", GXMpal480IntDf, VI_MPAL, VI_INTERLACE, 480},
        {"MPAL progressive", GXMpal480Prog, VI_MPAL, VI_PROGRESSIVE, 480},
        {"PAL interlaced", GXPal528IntDf, VI_PAL, VI_INTERLACE, 528},
        {"EuRGB60 interlaced", GXEurgb60Hz480IntDf, VI_EURGB60, VI_INTERLACE, 480},
        {"EuRGB60 progressive", GXEurgb60Hz480Prog, VI_EURGB60, VI_PROGRESSIVE, 480},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mode.TvMode, VI_TVMODE(c.format, c.scan)) << c.name;
        EXPECT_EQ(c.mode.FbWidth, 640) << c.name;
        EXPECT_EQ(c.mode.EfbHeight, c.lines) << c.name;
        EXPECT_EQ(c.mode.XfbHeight, c.lines) << c.name;
        EXPECT_EQ(c.mode.ViHeight, c.lines) << c.name;
        EXPECT_EQ(c.mode.XfbMode, c.scan == VI_PROGRESSIVE ? VI_XFBMODE_SF : VI_XFBMODE_DF) << c.name;
        // The picture sits inside the television's 720 pixels, and the copy
        // filter keeps the brightness (its weights sum to 64).
        EXPECT_LE(c.mode.ViXOrigin + c.mode.ViWidth, 720) << c.name;
        // An int, because a uint8_t sum would wrap and let a total of 320 pass as 64.
        int sum = 0;
        for (uint8_t weight : c.mode.VerticalFilter) sum += weight;
        EXPECT_EQ(sum, 64) << c.name;
    }
    // Progressive modes take each line as it is; interlaced ones soften it.
    EXPECT_EQ(GXNtsc480Prog.VerticalFilter[3], 64);
    // With a total of 64, a centre weight below 64 means other lines are blended in.
    EXPECT_LT(GXNtsc480IntDf.VerticalFilter[3], 64);
}

}  // namespace

TEST(VI, HostTvSwitchNamesTheFourFormatsAndEuRgb60IsPalAt60Hz) {
    // Words match whole and in lower case, so a trailing space is refused.
    const struct {
        const char* text;
        bool ok;
        VITVFormat format;
        uint8_t euRgb60;
    } kCases[] = {{"ntsc", true, VI_NTSC, 0},          {"pal", true, VI_PAL, 0},
                  {"mpal", true, VI_MPAL, 0},          {"eurgb60", true, VI_EURGB60, 1},
                  {"NTSC", false, VI_DEBUG, 9},        {"", false, VI_DEBUG, 9},
                  {"pal60", false, VI_DEBUG, 9},       {"ntsc ", false, VI_DEBUG, 9}};
    for (const auto& c : kCases) {
        // No accepted word yields VI_DEBUG or 9, so finding them afterwards proves a refused word
        // left both outputs untouched.
        VITVFormat format = VI_DEBUG;
        uint8_t euRgb60 = 9;
        EXPECT_EQ(VIHostParseTvFormat(c.text, &format, &euRgb60), c.ok) << c.text;
        EXPECT_EQ(format, c.format) << c.text;
        EXPECT_EQ(euRgb60, c.euRgb60) << c.text;
    }
}
