#include "platform/vi/viframe.h"

#include <png.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hostio/hostio.h"
#include "platform/os/os.h"
#include "platform/vi/vixfb.h"

namespace viframe {

// Largest frame a video mode may describe.
constexpr uint32_t kMaxWidth = 720;
constexpr uint32_t kMaxLines = 1024;

struct Frame {
    uint32_t width = 0;
    uint32_t lines = 0;
    uint32_t tvMode = 0;
    uint32_t yOrigin = 0;
    uint32_t viHeight = 0;
    void* next = nullptr;
    const void* shown = nullptr;
    bool black = true;
    uint32_t retraces = 0;
    int32_t gamma = 10;  // 1.0
};

Frame g_Frame;
VIHostCallSink g_Sink = nullptr;
void* g_SinkContext = nullptr;
VIHostFlushSink g_FlushSink = nullptr;
void* g_FlushContext = nullptr;

void LogCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogCall(const char* format, ...) {
    if (!g_Sink) return;
    char text[160];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_Sink(text, g_SinkContext);
}

// The shown frame, row by row, as pixels red << 16 | green << 8 | blue:
// out(y) gives row y's writer, which takes the row's pixels in pairs (the
// second left out of a last odd one). Black while the screen is black or
// nothing is shown. The one conversion of the picture and the window.
template <class Row>
void ConvertShown(Row out) {
    const Frame& f = g_Frame;
    const uint8_t* xfb = static_cast<const uint8_t*>(f.shown);
    const uint32_t stride = VIHostXfbStride(f.width);
    const uint32_t none[2] = {0, 0};
    for (uint32_t y = 0; y < f.lines; ++y) {
        auto put = out(y);
        const uint8_t* in = f.black || !xfb ? nullptr : xfb + size_t(y) * stride;
        for (uint32_t x = 0; x < f.width; x += 2) {
            uint32_t pixels[2];
            if (in) VIHostYuyvToXrgb(in + 2 * x, pixels);
            put(x, in ? pixels : none, x + 1 < f.width);
        }
    }
}

// The shown frame as rows of RGB bytes, into rgb.
void ShownRgb(std::vector<uint8_t>& rgb) {
    const Frame& f = g_Frame;
    rgb.resize(size_t(f.width) * f.lines * 3);
    ConvertShown([&rgb, &f](uint32_t y) {
        uint8_t* row = rgb.data() + size_t(y) * f.width * 3;
        return [row](uint32_t x, const uint32_t pixels[2], bool both) {
            for (uint32_t i = 0; i < (both ? 2u : 1u); ++i) {
                uint8_t* p = row + 3 * (x + i);
                p[0] = uint8_t(pixels[i] >> 16);
                p[1] = uint8_t(pixels[i] >> 8);
                p[2] = uint8_t(pixels[i]);
            }
        };
    });
}

void Configure(uint16_t fbWidth, uint16_t xfbHeight, uint32_t tvMode, uint16_t yOrigin, uint16_t viHeight) {
    LogCall("VIConfigure(%u, %u, %u)", fbWidth, xfbHeight, tvMode);
    if (fbWidth == 0 || fbWidth > kMaxWidth || xfbHeight == 0 || xfbHeight > kMaxLines) {
        OSReport("VI: a video mode of %u x %u lines is not supported, ignored\n", fbWidth, xfbHeight);
        return;
    }
    g_Frame.width = fbWidth;
    g_Frame.lines = xfbHeight;
    g_Frame.tvMode = tvMode;
    // A placement that leaves the television's lines takes the frame's own.
    const bool placed = viHeight > 0 && viHeight <= kMaxLines && yOrigin <= kMaxLines;
    g_Frame.yOrigin = placed ? yOrigin : 0;
    g_Frame.viHeight = placed ? viHeight : xfbHeight;
}

}  // namespace viframe

using namespace viframe;

void VIHostConfigureFrame(uint16_t fbWidth, uint16_t xfbHeight, uint32_t tvMode) {
    Configure(fbWidth, xfbHeight, tvMode, 0, xfbHeight);
}

void VIConfigure(const GXRenderModeObj* mode) {
    if (!mode) {
        OSReport("VI: VIConfigure without a render mode, ignored\n");
        return;
    }
    Configure(mode->FbWidth, mode->XfbHeight, mode->TvMode, mode->ViYOrigin, mode->ViHeight);
}

void VISetNextFrameBuffer(void* frameBuffer) {
    LogCall("VISetNextFrameBuffer(%p)", frameBuffer);
    if (!frameBuffer) {
        OSReport("VI: VISetNextFrameBuffer without a frame buffer, ignored\n");
        return;
    }
    g_Frame.next = frameBuffer;
}

void VIFlush() {
    LogCall("VIFlush()");
    if (g_Frame.next) g_Frame.shown = g_Frame.next;
    if (g_FlushSink) g_FlushSink(g_FlushContext);
}

void VIWaitForRetrace() {
    LogCall("VIWaitForRetrace()");
    ++g_Frame.retraces;
}

uint32_t VIGetRetraceCount() { return g_Frame.retraces; }

uint32_t VIGetNextField() { return g_Frame.retraces & 1; }

void VISetBlack(int black) {
    LogCall("VISetBlack(%d)", black);
    g_Frame.black = black != 0;
}

void VISetGamma(int32_t gamma) {
    LogCall("VISetGamma(%d)", int(gamma));
    g_Frame.gamma = gamma;
}

int32_t VIHostGetGamma() { return g_Frame.gamma; }

int VIHostIsBlack() { return g_Frame.black ? 1 : 0; }

const void* VIHostShownFrame() { return g_Frame.shown; }

bool VIHostWritePNG(const char* path, std::string* error) {
    std::string fault;
    if (!path || !*path) {
        fault = "VIHostWritePNG without a path";
    } else if (g_Frame.width == 0) {
        fault = std::string(path) + ": no video mode is set";
    } else {
        std::vector<uint8_t> rgb;
        ShownRgb(rgb);
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = g_Frame.width;
        image.height = g_Frame.lines;
        image.format = PNG_FORMAT_RGB;
        // Written through a temporary of its own, put in place only when whole.
        HostOutput output;
        if (!output.Open(path)) {
            fault = output.Error();
        } else if (!png_image_write_to_stdio(&image, output.File(), 0, rgb.data(), int32_t(g_Frame.width * 3), nullptr)) {
            fault = output.Failed() ? output.Error() : std::string(path) + ": " + image.message;
            png_image_free(&image);
        } else if (!output.Commit()) {
            fault = output.Error();
        }
    }
    if (fault.empty()) return true;
    OSReport("VI: the picture cannot be written: %s\n", fault.c_str());
    if (error) *error = fault;
    return false;
}

bool VIHostGetFrameLayout(uint32_t* width, uint32_t* lines, uint32_t* yOrigin, uint32_t* viHeight) {
    if (g_Frame.width == 0) return false;
    if (width) *width = g_Frame.width;
    if (lines) *lines = g_Frame.lines;
    if (yOrigin) *yOrigin = g_Frame.yOrigin;
    if (viHeight) *viHeight = g_Frame.viHeight;
    return true;
}

bool VIHostShownRgb(std::vector<uint8_t>* rgb) {
    if (!rgb) return false;
    if (g_Frame.width == 0) {
        rgb->clear();
        return false;
    }
    ShownRgb(*rgb);
    return true;
}

bool VIHostShownXrgb(uint32_t* pixels, size_t pitch) {
    if (!pixels || g_Frame.width == 0 || pitch < g_Frame.width) return false;
    const Frame& f = g_Frame;
    const uint8_t* xfb = static_cast<const uint8_t*>(f.shown);
    if (f.black || !xfb) {
        ConvertShown([pixels, pitch](uint32_t y) {
            uint32_t* row = pixels + size_t(y) * pitch;
            return [row](uint32_t x, const uint32_t p[2], bool both) {
                row[x] = p[0];
                if (both) row[x + 1] = p[1];
            };
        });
        return true;
    }
    // The pairs of a row straight into it (the window's every frame): the
    // same conversion as ConvertShown's, without its writer.
    const uint32_t stride = VIHostXfbStride(f.width);
    for (uint32_t y = 0; y < f.lines; ++y) {
        const uint8_t* in = xfb + size_t(y) * stride;
        uint32_t* row = pixels + size_t(y) * pitch;
        uint32_t x = 0;
        for (; x + 1 < f.width; x += 2) VIHostYuyvToXrgb(in + 2 * x, row + x);
        if (x < f.width) {
            uint32_t last[2];
            VIHostYuyvToXrgb(in + 2 * x, last);
            row[x] = last[0];
        }
    }
    return true;
}

void VIHostSetFlushSink(VIHostFlushSink sink, void* context) {
    g_FlushSink = nullptr;
    g_FlushContext = context;
    g_FlushSink = sink;
}

void VIHostSetCallLog(VIHostCallSink sink, void* context) {
    g_Sink = nullptr;
    g_SinkContext = context;
    g_Sink = sink;
}

void VIHostResetFrame() { g_Frame = Frame(); }
