// Where the frame lies in the window and where the mouse points: checked
// through the input device's own conversion of the pointer back to frame
// pixels (half the viewport's size times the pointer plus that half,
// truncated), so a click on a pixel of the frame reaches the game as that pixel.
#include "platform/window/windowpicture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace windowpicturetest {

// The render modes the game sets: the frame buffer's width and lines, its top
// line and its lines on the television.
constexpr WindowFrameLayout kNtsc = {640, 456, 12, 456};
constexpr WindowFrameLayout kPal = {640, 542, 16, 542};

void ExpectRect(const WindowRect& rect, int32_t x, int32_t y, int32_t width, int32_t height) {
    EXPECT_EQ(rect.X, x);
    EXPECT_EQ(rect.Y, y);
    EXPECT_EQ(rect.Width, width);
    EXPECT_EQ(rect.Height, height);
}

// The frame pixel the game sees for a pointer (its viewport is the frame
// buffer: 640 wide, the embedded frame's 456 lines).
int32_t GamePixel(float pointer, int32_t size) {
    const int32_t half = size / 2;
    return int32_t(float(half) * pointer + float(half));
}

TEST(WindowPicture, PictureAndFrameRectanglesForClientSizes) {
    struct Case {
        const char* name;
        bool wide;
        WindowFrameLayout frame;
        int32_t clientWidth, clientHeight;
        WindowRect picture, placed;
    };
    const Case cases[] = {
        {"4:3 at its size", false, kNtsc, 640, 480, {0, 0, 640, 480}, {0, 12, 640, 456}},
        {"16:9 at its size", true, kNtsc, 854, 480, {0, 0, 854, 480}, {0, 12, 854, 456}},
        {"PAL at its size", false, kPal, 640, 574, {0, 0, 640, 574}, {0, 16, 640, 542}},
        {"4:3 twice as large", false, kNtsc, 1280, 960, {0, 0, 640, 480}, {0, 24, 1280, 912}},
        {"4:3 in a wide client: bars left and right", false, kNtsc, 1000, 480, {0, 0, 640, 480}, {180, 12, 640, 456}},
        {"4:3 in a tall client: bars above and below", false, kNtsc, 640, 800, {0, 0, 640, 480}, {0, 172, 640, 456}},
        {"16:9 halved", true, kNtsc, 427, 240, {0, 0, 854, 480}, {0, 6, 427, 228}},
        {"one pixel", false, kNtsc, 1, 1, {0, 0, 640, 480}, {0, 0, 1, 1}},
        {"a huge client", false, kNtsc, 2000000000, 1500000000, {0, 0, 640, 480}, {0, 37500000, 2000000000, 1425000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowRect picture = WindowPictureSize(c.wide, c.frame);
        ExpectRect(picture, c.picture.X, c.picture.Y, c.picture.Width, c.picture.Height);
        ExpectRect(WindowPlaceFrame(picture, c.frame, c.clientWidth, c.clientHeight), c.placed.X, c.placed.Y,
                   c.placed.Width, c.placed.Height);
    }
}

TEST(WindowPicture, NothingIsPlacedWithoutArea) {
    const WindowRect picture = WindowPictureSize(false, kNtsc);
    const int32_t clients[][2] = {{0, 480}, {640, 0}, {0, 0}, {-5, 480}, {640, -1}};
    for (const auto& client : clients) {
        ExpectRect(WindowPlacePicture(picture, client[0], client[1]), 0, 0, 0, 0);
        ExpectRect(WindowPlaceFrame(picture, kNtsc, client[0], client[1]), 0, 0, 0, 0);
    }
    // No video mode yet: no picture, nothing placed, no division by zero.
    const WindowFrameLayout none = {0, 0, 0, 0};
    const WindowRect empty = WindowPictureSize(false, none);
    ExpectRect(empty, 0, 0, 0, 0);
    ExpectRect(WindowPlaceFrame(empty, none, 640, 480), 0, 0, 0, 0);
    // A pointer over nothing stays where it was.
    float pointer[2] = {0.25f, -0.5f};
    EXPECT_FALSE(WindowPointerFromMouse(WindowPlaceFrame(empty, none, 640, 480), 10, 10, pointer));
    EXPECT_EQ(pointer[0], 0.25f);
    EXPECT_EQ(pointer[1], -0.5f);
}

TEST(WindowPicture, MouseOnAFramePixelReachesTheGameAsThatPixel) {
    struct Case {
        const char* name;
        bool wide;
        WindowFrameLayout frame;
        int32_t clientWidth, clientHeight;
        int32_t mouseX, mouseY;  // in the client
        int32_t pixelX, pixelY;  // the game's pixel
    };
    const Case cases[] = {
        {"4:3 top left", false, kNtsc, 640, 480, 0, 12, 0, 0},
        {"4:3 inside", false, kNtsc, 640, 480, 100, 112, 100, 100},
        {"4:3 bottom right", false, kNtsc, 640, 480, 639, 467, 639, 455},
        {"16:9 centre", true, kNtsc, 854, 480, 427, 240, 320, 228},
        {"16:9 right edge", true, kNtsc, 854, 480, 853, 300, 639, 288},
        // 542 lines of the frame buffer, copied from the 456 the game draws.
        {"PAL", false, kPal, 640, 574, 320, 16 + 300, 320, 252},
        {"4:3 scaled twice", false, kNtsc, 1280, 960, 200, 24 + 200, 100, 100},
        {"4:3 scaled twice, odd pixel", false, kNtsc, 1280, 960, 201, 24 + 201, 100, 100},
        {"letterboxed", false, kNtsc, 1000, 480, 180 + 50, 12 + 60, 50, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowRect picture = WindowPictureSize(c.wide, c.frame);
        const WindowRect frame = WindowPlaceFrame(picture, c.frame, c.clientWidth, c.clientHeight);
        float pointer[2] = {0, 0};
        ASSERT_TRUE(WindowPointerFromMouse(frame, c.mouseX, c.mouseY, pointer));
        EXPECT_GT(pointer[0], -1.0f);
        EXPECT_LT(pointer[0], 1.0f);
        EXPECT_EQ(GamePixel(pointer[0], 640), c.pixelX);
        EXPECT_EQ(GamePixel(pointer[1], 456), c.pixelY);
    }
}

TEST(WindowPicture, MouseOutsideTheFrameClampsToItsEdge) {
    const WindowRect picture = WindowPictureSize(false, kNtsc);
    const WindowRect frame = WindowPlaceFrame(picture, kNtsc, 1000, 480);  // bars of 180 on each side
    const struct {
        int32_t x, y;
        float expected[2];
    } cases[] = {
        {0, 0, {-1, -1}},               // in the left bar, above the frame
        {999, 479, {1, 1}},             // in the right bar, below it
        {-300, 200, {-1, 0}},           // left of the window (a drag held outside)
        {5000, -5000, {1, -1}},
        {INT32_MIN, INT32_MAX, {-1, 1}},
    };
    for (const auto& c : cases) {
        float pointer[2] = {0, 0};
        ASSERT_TRUE(WindowPointerFromMouse(frame, c.x, c.y, pointer));
        EXPECT_EQ(pointer[0], c.expected[0]) << c.x << ", " << c.y;
        if (c.expected[1] != 0) {
            EXPECT_EQ(pointer[1], c.expected[1]) << c.x << ", " << c.y;
        }
    }
}

}  // namespace windowpicturetest
