// Where the video frame lies in the window, and where the mouse points in it.
// The window shows a picture of the television's lines: the aspect's width
// (640 pixels at 4:3, 854 at 16:9) by the video mode's lines plus twice its
// top line, the external frame buffer placed at its top line and stretched
// to the picture's width, black around it. A client area of any size shows
// that picture as large as fits, keeping its aspect, centred with black bars
// (letterboxed); a client with no area shows nothing.
#pragma once

#include <cstdint>

// The picture's width at each aspect.
constexpr int32_t WINDOW_WIDTH_4x3 = 640;
constexpr int32_t WINDOW_WIDTH_16x9 = 854;

// What the video layer shows and where: the frame buffer's pixels and lines,
// its top line on the television and the lines it is scaled to there.
struct WindowFrameLayout {
    int32_t FbWidth;
    int32_t XfbHeight;
    int32_t YOrigin;
    int32_t ViHeight;
};

struct WindowRect {
    int32_t X;
    int32_t Y;
    int32_t Width;
    int32_t Height;
};

// The picture's size: the aspect's width by the video lines plus twice the
// top line.
WindowRect WindowPictureSize(bool wide, const WindowFrameLayout& frame);

// The whole picture in a client area of clientWidth x clientHeight: the
// largest rectangle of the picture's aspect that fits, centred. Empty (0 x 0)
// for a client or picture without area.
WindowRect WindowPlacePicture(const WindowRect& picture, int32_t clientWidth, int32_t clientHeight);

// The frame buffer's rectangle in the client: its lines of the placed
// picture, across the picture's whole width. Empty when nothing is placed.
WindowRect WindowPlaceFrame(const WindowRect& picture, const WindowFrameLayout& frame, int32_t clientWidth,
                            int32_t clientHeight);

// The remote's pointer for the mouse at client pixel (x, y): the centre of
// that pixel in the frame's rectangle as -1 (left, top edge) to 1 (right,
// bottom edge), clamped to the edges outside it. False, *pointer untouched,
// when the frame's rectangle is empty.
bool WindowPointerFromMouse(const WindowRect& frame, int32_t x, int32_t y, float pointer[2]);
