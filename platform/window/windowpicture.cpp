/*
 * Pure geometry from the video layout to client pixels and back to pointer coordinates.
 * WindowPictureSize gives the picture, WindowPlaceFrame fits it into the client through
 * WindowPlacePicture and cuts out the frame's lines, and WindowPointerFromMouse reads the mouse
 * against that rectangle. An empty rectangle passes through as the sign that there is nothing to
 * show.
 */
#include "platform/window/windowpicture.h"

#include <algorithm>

namespace windowpicture {
// a * b / c rounded to the nearest, for non-negative values.
int32_t Scale(int64_t a, int64_t b, int64_t c) { return c > 0 ? int32_t((a * b + c / 2) / c) : 0; }
}  // namespace windowpicture

using windowpicture::Scale;

WindowRect WindowPictureSize(bool wide, const WindowFrameLayout& frame) {
    // FbWidth is only tested here: the frame is stretched, so its width does not affect the
    // picture's size.
    if (frame.FbWidth <= 0 || frame.ViHeight <= 0 || frame.YOrigin < 0) return WindowRect{0, 0, 0, 0};
    return WindowRect{0, 0, wide ? WINDOW_WIDTH_16x9 : WINDOW_WIDTH_4x3, frame.ViHeight + 2 * frame.YOrigin};
}

WindowRect WindowPlacePicture(const WindowRect& picture, int32_t clientWidth, int32_t clientHeight) {
    if (clientWidth <= 0 || clientHeight <= 0 || picture.Width <= 0 || picture.Height <= 0) return WindowRect{0, 0, 0, 0};
    int32_t width = clientWidth, height = clientHeight;
    // Compared as cross products: whichever side runs out first sets the scale.
    if (int64_t(clientWidth) * picture.Height <= int64_t(clientHeight) * picture.Width) {
        height = Scale(clientWidth, picture.Height, picture.Width);
    } else {
        // A 640 x 480 picture in a 1280 x 720 client comes here: the width becomes 960, leaving
        // bars of 160 pixels on either side.
        width = Scale(clientHeight, picture.Width, picture.Height);
    }
    if (width <= 0 || height <= 0) return WindowRect{0, 0, 0, 0};
    return WindowRect{(clientWidth - width) / 2, (clientHeight - height) / 2, width, height};
}

WindowRect WindowPlaceFrame(const WindowRect& picture, const WindowFrameLayout& frame, int32_t clientWidth,
                            int32_t clientHeight) {
    const WindowRect placed = WindowPlacePicture(picture, clientWidth, clientHeight);
    if (placed.Width <= 0) return placed;
    const int32_t top = Scale(frame.YOrigin, placed.Height, picture.Height);
    // Both edges are scaled from the picture's top and then subtracted, so rounding cannot push
    // the frame past the picture. With origin 12, 456 lines, a picture of 480 and a placed height
    // of 720, they are 18 and 702.
    const int32_t bottom = Scale(int64_t(frame.YOrigin) + frame.ViHeight, placed.Height, picture.Height);
    if (bottom <= top) return WindowRect{0, 0, 0, 0};
    return WindowRect{placed.X, placed.Y + top, placed.Width, bottom - top};
}

bool WindowPointerFromMouse(const WindowRect& frame, int32_t x, int32_t y, float pointer[2]) {
    if (frame.Width <= 0 || frame.Height <= 0) return false;
    const double at[2] = {double(x) - frame.X + 0.5, double(y) - frame.Y + 0.5};
    const double size[2] = {double(frame.Width), double(frame.Height)};
    for (int i = 0; i < 2; i++) pointer[i] = float(std::clamp(2.0 * at[i] / size[i] - 1.0, -1.0, 1.0));
    return true;
}
