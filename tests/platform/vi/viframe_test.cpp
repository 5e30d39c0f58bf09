// Frame output of the video layer: the black screen, the frame shown after
// VIFlush, retraces and fields, and the shown frame as a PNG picture read
// back with libpng.
#include "platform/vi/viframe.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vi/vixfb.h"
#include "support/reportcapture.h"

namespace viframetest {

namespace fs = std::filesystem;

constexpr uint16_t kWidth = 40;  // rows of 48 pixels in memory
constexpr uint16_t kLines = 30;

// A frame buffer whose line y is grey 8 y on the left half and the colour
// on the right half.
std::vector<uint8_t> Frame(const uint8_t color[3]) {
    uint32_t stride = VIHostXfbStride(kWidth);
    std::vector<uint8_t> xfb(size_t(stride) * kLines, 0x5A);
    for (uint32_t y = 0; y < kLines; ++y) {
        for (uint32_t x = 0; x < kWidth; x += 2) {
            uint8_t grey[3] = {uint8_t(8 * y), uint8_t(8 * y), uint8_t(8 * y)};
            const uint8_t* p = x < kWidth / 2 ? grey : color;
            VIHostRgbToYuyv(p, p, xfb.data() + y * stride + 2 * x);
        }
    }
    return xfb;
}

struct Picture {
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Picture ReadPng(const std::string& path) {
    Picture pic;
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    image.format = PNG_FORMAT_RGB;
    pic.width = image.width;
    pic.height = image.height;
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    pic.ok = png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) != 0;
    return pic;
}

class VIFrame : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "viframe_test_XXXXXX").native();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Dir = pattern;
        VIHostResetFrame();
    }
    void TearDown() override {
        VIHostResetFrame();
        fs::remove_all(m_Dir);
    }
    std::string Path(const char* name) const { return (m_Dir / name).native(); }
    fs::path m_Dir;
};

TEST_F(VIFrame, BlackUntilSetBlackFalseThenTheShownFrame) {
    const uint8_t color[3] = {200, 40, 90};
    std::vector<uint8_t> xfb = Frame(color);
    VIHostConfigureFrame(kWidth, kLines, 0);
    VISetNextFrameBuffer(xfb.data());
    EXPECT_EQ(VIHostShownFrame(), nullptr);  // shown from the next flush
    VIFlush();
    EXPECT_EQ(VIHostShownFrame(), xfb.data());
    EXPECT_TRUE(VIHostIsBlack());

    ASSERT_TRUE(VIHostWritePNG(Path("black.png").c_str()));
    Picture black = ReadPng(Path("black.png"));
    ASSERT_TRUE(black.ok);
    EXPECT_EQ(black.width, kWidth);
    EXPECT_EQ(black.height, kLines);
    EXPECT_EQ(black.rgb, std::vector<uint8_t>(size_t(kWidth) * kLines * 3, 0));

    VISetBlack(0);
    EXPECT_FALSE(VIHostIsBlack());
    ASSERT_TRUE(VIHostWritePNG(Path("frame.png").c_str()));
    EXPECT_FALSE(fs::exists(Path("frame.png.tmp")));
    Picture frame = ReadPng(Path("frame.png"));
    ASSERT_TRUE(frame.ok);
    for (uint32_t y = 0; y < kLines; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t* p = frame.rgb.data() + (size_t(y) * kWidth + x) * 3;
            if (x < kWidth / 2) {
                // Greys are exact.
                ASSERT_EQ(p[0], 8 * y) << x << ", " << y;
                ASSERT_EQ(p[1], 8 * y);
                ASSERT_EQ(p[2], 8 * y);
            } else {
                for (int c = 0; c < 3; ++c) ASSERT_NEAR(p[c], color[c], 2) << x << ", " << y << " " << c;
            }
        }
    }

    VISetBlack(1);
    ASSERT_TRUE(VIHostWritePNG(Path("again.png").c_str()));
    EXPECT_EQ(ReadPng(Path("again.png")).rgb, black.rgb);
}

TEST_F(VIFrame, NothingShownReadsBlack) {
    VIHostConfigureFrame(kWidth, kLines, 0);
    VISetBlack(0);
    ASSERT_TRUE(VIHostWritePNG(Path("none.png").c_str()));
    Picture pic = ReadPng(Path("none.png"));
    EXPECT_EQ(pic.rgb, std::vector<uint8_t>(size_t(kWidth) * kLines * 3, 0));
}

TEST_F(VIFrame, RetracesCountAndFieldsAlternate) {
    EXPECT_EQ(VIGetRetraceCount(), 0u);
    uint32_t first = VIGetNextField();
    VIWaitForRetrace();
    EXPECT_EQ(VIGetRetraceCount(), 1u);
    EXPECT_EQ(VIGetNextField(), 1 - first);
    VIWaitForRetrace();
    EXPECT_EQ(VIGetNextField(), first);
}

TEST_F(VIFrame, RefusedPicturesLeaveNoFile) {
    ReportCapture report;
    // No video mode yet.
    EXPECT_FALSE(VIHostWritePNG(Path("early.png").c_str()));
    EXPECT_FALSE(fs::exists(Path("early.png")));
    VIHostConfigureFrame(kWidth, kLines, 0);
    // A folder that does not exist.
    std::string bad = Path("missing/frame.png");
    EXPECT_FALSE(VIHostWritePNG(bad.c_str()));
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_FALSE(fs::exists(bad + ".tmp"));
    EXPECT_FALSE(VIHostWritePNG(nullptr));
    // A mode of no lines is refused and the old one stays.
    VIHostConfigureFrame(kWidth, 0, 0);
    EXPECT_EQ(std::count(report.Text().begin(), report.Text().end(), '\n'), 4);
    EXPECT_EQ(report.Text().rfind("VI: ", 0), 0u);
    ASSERT_TRUE(VIHostWritePNG(Path("kept.png").c_str()));
    EXPECT_EQ(ReadPng(Path("kept.png")).height, kLines);
}

TEST_F(VIFrame, ConfigureTakesARenderMode) {
    GXRenderModeObj mode = GXPal528IntDf;
    mode.EfbHeight = 456;
    mode.XfbHeight = 542;
    VIConfigure(&mode);
    ASSERT_TRUE(VIHostWritePNG(Path("pal.png").c_str()));
    Picture pic = ReadPng(Path("pal.png"));
    EXPECT_EQ(pic.width, 640u);
    EXPECT_EQ(pic.height, 542u);
}

TEST_F(VIFrame, InitStartsAFreshFrame) {
    // What a first engine run leaves behind: a mode, a frame on show, no
    // black screen, retraces counted.
    const uint8_t red[3] = {255, 0, 0};
    std::vector<uint8_t> xfb = Frame(red);
    VIConfigure(&GXNtsc480Prog);
    VISetNextFrameBuffer(xfb.data());
    VIFlush();
    VISetBlack(0);
    VIWaitForRetrace();
    VIInit();
    EXPECT_EQ(VIHostIsBlack(), 1);
    EXPECT_EQ(VIHostShownFrame(), nullptr);
    EXPECT_EQ(VIGetRetraceCount(), 0u);
    ReportCapture report;
    EXPECT_FALSE(VIHostWritePNG(Path("second.png").c_str()));
    EXPECT_NE(report.Text().find("no video mode"), std::string::npos);
    // Without a render mode nothing changes.
    VIConfigure(nullptr);
    EXPECT_FALSE(VIHostWritePNG(Path("second.png").c_str()));
}

TEST_F(VIFrame, CallLogInOrder) {
    std::vector<std::string> lines;
    VIHostSetCallLog([](const char* line, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(line); },
                     &lines);
    VIHostConfigureFrame(kWidth, kLines, 0);
    VISetBlack(0);
    VISetGamma(10);
    VIFlush();
    VIWaitForRetrace();
    VIHostSetCallLog(nullptr, nullptr);
    VIFlush();
    const std::vector<std::string> expected = {"VIConfigure(40, 30, 0)", "VISetBlack(0)", "VISetGamma(10)",
                                               "VIFlush()", "VIWaitForRetrace()"};
    EXPECT_EQ(lines, expected);
}

TEST_F(VIFrame, GammaIsRecordedUntilTheFrameStartsAfresh) {
    EXPECT_EQ(VIHostGetGamma(), 10);
    VISetGamma(7);
    EXPECT_EQ(VIHostGetGamma(), 7);
    VIHostResetFrame();
    EXPECT_EQ(VIHostGetGamma(), 10);
}

}  // namespace viframetest

namespace viframetest {

// The window shows the same pixels the picture holds: the shared conversion
// gives what VIHostWritePNG writes, black screen included, and each flush
// tells the window's sink.
TEST_F(VIFrame, ShownRgbIsThePicturesPixelsAndFlushesAreTold) {
    const uint8_t color[3] = {30, 160, 220};
    std::vector<uint8_t> xfb = Frame(color);
    int flushes = 0;
    VIHostSetFlushSink([](void* context) { ++*static_cast<int*>(context); }, &flushes);
    std::vector<uint8_t> rgb(7, 1);
    EXPECT_FALSE(VIHostShownRgb(&rgb));  // no video mode
    EXPECT_TRUE(rgb.empty());
    VIHostConfigureFrame(kWidth, kLines, 0);
    VISetNextFrameBuffer(xfb.data());
    VIFlush();
    VISetBlack(0);
    EXPECT_EQ(flushes, 1);
    ASSERT_TRUE(VIHostShownRgb(&rgb));
    ASSERT_TRUE(VIHostWritePNG(Path("shown.png").c_str()));
    EXPECT_EQ(rgb, ReadPng(Path("shown.png")).rgb);
    VISetBlack(1);
    VIFlush();
    EXPECT_EQ(flushes, 2);
    ASSERT_TRUE(VIHostShownRgb(&rgb));
    EXPECT_EQ(rgb, std::vector<uint8_t>(size_t(kWidth) * kLines * 3, 0));
    VIHostSetFlushSink(nullptr, nullptr);
    VIFlush();
    EXPECT_EQ(flushes, 2);
}

// The window's words are the picture's bytes, shown or black, within rows
// of any pitch; a pitch below the width writes nothing.
TEST_F(VIFrame, ShownXrgbHoldsThePicturesPixels) {
    const uint8_t color[3] = {250, 12, 77};
    std::vector<uint8_t> xfb = Frame(color);
    VIHostConfigureFrame(kWidth - 1, kLines, 0);  // an odd width: the last pair's second pixel is left out
    VISetNextFrameBuffer(xfb.data());
    VIFlush();
    const uint32_t width = kWidth - 1, pitch = kWidth + 3;
    for (int black : {0, 1}) {
        VISetBlack(black);
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(VIHostShownRgb(&rgb));
        std::vector<uint32_t> words(size_t(pitch) * kLines, 0xDEADBEEF);
        ASSERT_TRUE(VIHostShownXrgb(words.data(), pitch));
        for (uint32_t y = 0; y < kLines; ++y) {
            for (uint32_t x = 0; x < pitch; ++x) {
                const uint32_t word = words[size_t(y) * pitch + x];
                if (x >= width) {
                    ASSERT_EQ(word, 0xDEADBEEFu) << x << ", " << y;
                    continue;
                }
                const uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
                ASSERT_EQ(word, uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) << x << ", " << y << " black " << black;
            }
        }
    }
    std::vector<uint32_t> narrow(size_t(kWidth) * kLines, 7);
    EXPECT_FALSE(VIHostShownXrgb(narrow.data(), width - 1));
    EXPECT_EQ(narrow[0], 7u);
}

// The picture and the window convert every YUYV pair as the formulas of
// vixfb.h do: each U and V with each luma, both pixels of a pair, and the
// last pixel of a row of odd width.
TEST_F(VIFrame, EveryPairConvertsAsTheFormulasSay) {
    constexpr uint32_t width = 513;  // 256 pairs and a last odd pixel
    constexpr uint32_t lines = 512;  // one U and V a line
    const uint32_t stride = VIHostXfbStride(width);
    std::vector<uint8_t> xfb(size_t(stride) * lines);
    std::vector<uint32_t> words(size_t(width) * lines);
    std::vector<uint8_t> rgb;
    VIHostConfigureFrame(width, lines, 0);
    VISetBlack(0);
    size_t wrong = 0;
    std::string first;
    for (uint32_t start = 0; start < 65536; start += lines) {
        for (uint32_t y = 0; y < lines; ++y) {
            uint8_t* row = xfb.data() + size_t(y) * stride;
            for (uint32_t pair = 0; pair <= width / 2; ++pair) {
                const uint8_t bytes[4] = {uint8_t(pair), uint8_t(start + y), uint8_t(255 - pair), uint8_t((start + y) >> 8)};
                memcpy(row + 4 * pair, bytes, 4);
            }
        }
        VISetNextFrameBuffer(xfb.data());
        VIFlush();
        ASSERT_TRUE(VIHostShownXrgb(words.data(), width));
        ASSERT_TRUE(VIHostShownRgb(&rgb));
        for (uint32_t y = 0; y < lines; ++y) {
            for (uint32_t x = 0; x < width; x += 2) {
                uint32_t expected[2];
                VIHostYuyvToXrgb(xfb.data() + size_t(y) * stride + 2 * x, expected);
                for (uint32_t i = 0; i < 2 && x + i < width; ++i) {
                    const size_t at = size_t(y) * width + x + i;
                    const uint8_t* p = rgb.data() + 3 * at;
                    const uint32_t picture = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                    if (words[at] == expected[i] && picture == expected[i]) continue;
                    if (wrong++ == 0) {
                        char text[160];
                        snprintf(text, sizeof text, "U %u V %u luma %u: %06x expected, window %06x, picture %06x",
                                 unsigned((start + y) & 0xFF), unsigned((start + y) >> 8), unsigned(i ? 255 - x / 2 : x / 2),
                                 unsigned(expected[i]), unsigned(words[at]), unsigned(picture));
                        first = text;
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "first: " << first;
}

// Where the frame lies on the television comes from the render mode; a mode
// set without one, or with lines outside the television's, places the
// frame's own lines from the top.
TEST_F(VIFrame, LayoutKeepsTheRenderModesPlacement) {
    uint32_t width = 0, lines = 0, origin = 0, height = 0;
    EXPECT_FALSE(VIHostGetFrameLayout(&width, &lines, &origin, &height));
    GXRenderModeObj mode = GXPal528IntDf;
    mode.XfbHeight = 542;
    mode.ViYOrigin = 16;
    mode.ViHeight = 542;
    VIConfigure(&mode);
    ASSERT_TRUE(VIHostGetFrameLayout(&width, &lines, &origin, &height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(lines, 542u);
    EXPECT_EQ(origin, 16u);
    EXPECT_EQ(height, 542u);
    mode.ViHeight = 0;
    VIConfigure(&mode);
    ASSERT_TRUE(VIHostGetFrameLayout(&width, &lines, &origin, &height));
    EXPECT_EQ(origin, 0u);
    EXPECT_EQ(height, 542u);
    VIHostConfigureFrame(kWidth, kLines, 0);
    ASSERT_TRUE(VIHostGetFrameLayout(&width, &lines, &origin, &height));
    EXPECT_EQ(origin, 0u);
    EXPECT_EQ(height, kLines);
}

}  // namespace viframetest
