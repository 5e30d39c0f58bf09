/*
 * Keeps the video output's state in one global frame and turns the frame buffer on show into RGB
 * pixels for a PNG file or a window. A mode has to be configured before pixels can be read out; a
 * buffer is then named as next, and a flush makes it the shown one. Readers convert from the shown
 * buffer's memory at the moment they ask, through lookup tables built on first use. Two optional
 * sinks let the host follow the calls and react to flushes.
 */
#include "platform/vi/viframe.h"

#include <png.h>

#include <algorithm>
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

// A width of 0 means no mode is set, which the readers test before they touch the picture. The
// buffers belong to the caller: only their addresses are kept, so the shown one must stay
// readable, and large enough for the configured size, while pictures are taken.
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
// Text beyond 159 characters is cut. The sink gets a buffer on this function's stack, so it must
// copy whatever it wants to keep.
void LogCall(const char* format, ...) {
    if (!g_Sink) return;
    char text[160];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_Sink(text, g_SinkContext);
}

// The conversion's tables: the offsets of each U and V byte (green's of
// each pair of them, U | V << 8) and each channel's luma plus offset,
// clamped to 0..255, in its place in the word. Made once, from the
// conversion's own formulas, so a table lookup gives what they give.
constexpr int32_t kClampOffset = 256;  // luma plus offset runs from -227 to 480
// Luma plus offset, shifted by 256, runs from 29 to 736, so 768 entries cover it without a range
// test per pixel.
constexpr int32_t kClampSize = 768;
struct YuyvTables {
    int16_t red[256];
    int16_t blue[256];
    int16_t green[65536];
    uint32_t r[kClampSize];
    uint32_t g[kClampSize];
    uint32_t b[kClampSize];
};

YuyvTables* MakeYuyvTables() {
    static YuyvTables t;
    for (int32_t c = 0; c < 256; ++c) {
        t.red[c] = int16_t(VIHostRedOffset(uint8_t(c)));
        t.blue[c] = int16_t(VIHostBlueOffset(uint8_t(c)));
        // The shift binds before the or: U 16 with V 2 lands at 16 + 512 = 528, the index
        // ConvertRow forms from its bytes.
        for (int32_t v = 0; v < 256; ++v) t.green[c | v << 8] = int16_t(VIHostGreenOffset(uint8_t(c), uint8_t(v)));
    }
    for (int32_t i = 0; i < kClampSize; ++i) {
        const uint32_t c = VIHostClampByte(i - kClampOffset);
        t.r[i] = c << 16;
        t.g[i] = c << 8;
        t.b[i] = c;
    }
    return &t;
}

const YuyvTables& Tables() {
    static const YuyvTables* tables = MakeYuyvTables();
    return *tables;
}

// The lookups have no bounds check, so these assertions stand in for one at the extreme offsets.
// Green's ends are swapped because its offset falls as U and V rise.
static_assert(VIHostBlueOffset(0) + kClampOffset >= 0 && 255 + VIHostBlueOffset(255) + kClampOffset < kClampSize);
static_assert(VIHostRedOffset(0) + kClampOffset >= 0 && 255 + VIHostRedOffset(255) + kClampOffset < kClampSize);
static_assert(VIHostGreenOffset(255, 255) + kClampOffset >= 0 && 255 + VIHostGreenOffset(0, 0) + kClampOffset < kClampSize);

// One row of YUYV pairs as width pixels, red << 16 | green << 8 | blue (of
// a last odd pixel, the first of its pair): VIHostYuyvToXrgb through the
// tables, twice as fast. The one conversion of the picture and the window.
void ConvertRow(const uint8_t* in, uint32_t* out, uint32_t width) {
    const YuyvTables& t = Tables();
    // Four bytes hold two lumas around a shared U and V. With width 5 the third pass still reads
    // its pair's V byte but writes only out[4], so the input row must hold whole pairs.
    for (uint32_t x = 0; x < width; x += 2, in += 4) {
        const int32_t dr = t.red[in[3]], dg = t.green[in[1] | in[3] << 8], db = t.blue[in[1]];
        const int32_t y0 = in[0] + kClampOffset;
        // The offset is already in y0: luma 16 with a blue offset of -227 reads entry 16 + 256 -
        // 227 = 45, which stands for -211 and gives 0.
        out[x] = t.r[y0 + dr] | t.g[y0 + dg] | t.b[y0 + db];
        if (x + 1 < width) {
            const int32_t y1 = in[2] + kClampOffset;
            out[x + 1] = t.r[y1 + dr] | t.g[y1 + dg] | t.b[y1 + db];
        }
    }
}

// The shown frame's row y into out (width pixels): black while the screen
// is black or nothing is shown.
void ShownRow(uint32_t y, uint32_t* out) {
    const Frame& f = g_Frame;
    const uint8_t* xfb = static_cast<const uint8_t*>(f.shown);
    if (f.black || !xfb) {
        std::fill(out, out + f.width, 0u);
    } else {
        ConvertRow(xfb + size_t(y) * VIHostXfbStride(f.width), out, f.width);
    }
}

// The shown frame as rows of RGB bytes, into rgb.
void ShownRgb(std::vector<uint8_t>& rgb) {
    const Frame& f = g_Frame;
    rgb.resize(size_t(f.width) * f.lines * 3);
    std::vector<uint32_t> words(f.width);
    for (uint32_t y = 0; y < f.lines; ++y) {
        ShownRow(y, words.data());
        uint8_t* p = rgb.data() + size_t(y) * f.width * 3;
        for (uint32_t x = 0; x < f.width; ++x, p += 3) {
            p[0] = uint8_t(words[x] >> 16);
            p[1] = uint8_t(words[x] >> 8);
            p[2] = uint8_t(words[x]);
        }
    }
}

void Configure(uint16_t fbWidth, uint16_t xfbHeight, uint32_t tvMode, uint16_t yOrigin, uint16_t viHeight) {
    LogCall("VIConfigure(%u, %u, %u)", fbWidth, xfbHeight, tvMode);
    // A refused mode leaves the previous one fully in force, since nothing has been stored yet.
    if (fbWidth == 0 || fbWidth > kMaxWidth || xfbHeight == 0 || xfbHeight > kMaxLines) {
        OSReport("VI: a video mode of %u x %u lines is not supported, ignored\n", fbWidth, xfbHeight);
        return;
    }
    g_Frame.width = fbWidth;
    g_Frame.lines = xfbHeight;
    g_Frame.tvMode = tvMode;
    // A placement that leaves the television's lines takes the frame's own.
    const bool placed = viHeight > 0 && viHeight <= kMaxLines && yOrigin <= kMaxLines;
    // Origin and height are replaced together: a height of 0 with origin 24 and 480 buffer lines
    // gives origin 0 and height 480.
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

// Only notes the buffer; the picture changes at the next VIFlush. A null leaves the earlier choice
// standing.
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
    // The swap comes before the sink runs, so a sink that reads the picture gets the new frame.
    // The next buffer stays set, and a further flush shows it again.
    if (g_Frame.next) g_Frame.shown = g_Frame.next;
    if (g_FlushSink) g_FlushSink(g_FlushContext);
}

// Returns at once and only counts; the count's lowest bit is what VIGetNextField reports.
void VIWaitForRetrace() {
    LogCall("VIWaitForRetrace()");
    ++g_Frame.retraces;
}

uint32_t VIGetRetraceCount() { return g_Frame.retraces; }

uint32_t VIGetNextField() { return g_Frame.retraces & 1; }

// The shown buffer is kept while black, so switching black off brings its picture back.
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
        // libpng's simplified API needs the structure cleared before use, its opaque pointer above
        // all.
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
            // A failure of the output itself is reported in preference to libpng's message.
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

// The pitch counts pixels, not bytes: with width 640 and pitch 704, row 2 starts at pixels + 1408,
// and the 64 words after each row are left untouched.
bool VIHostShownXrgb(uint32_t* pixels, size_t pitch) {
    if (!pixels || g_Frame.width == 0 || pitch < g_Frame.width) return false;
    for (uint32_t y = 0; y < g_Frame.lines; ++y) ShownRow(y, pixels + size_t(y) * pitch);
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

// Forgets the mode, buffers and retrace count and returns to black; the sinks live outside the
// frame and stay attached.
void VIHostResetFrame() { g_Frame = Frame(); }
