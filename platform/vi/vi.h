// Host stand-in for the console's video interface: start-up, the television
// format and the cable, which the host takes from its settings, and the
// predefined render modes (the picture's frame-buffer sizes, its position on
// the television, its scan mode and filters) that viewports copy and adjust.
#pragma once

#include <cstdint>

enum VITVFormat : uint32_t {
    VI_NTSC = 0,
    VI_PAL = 1,
    VI_MPAL = 2,
    VI_DEBUG = 3,
    VI_DEBUG_PAL = 4,
    VI_EURGB60 = 5,
};

// How the lines of a frame reach the television.
enum VIScanMode : uint32_t {
    VI_INTERLACE = 0,
    VI_NON_INTERLACE = 1,
    VI_PROGRESSIVE = 2,
};

// A television mode packs the format and the scan mode.
constexpr uint32_t VI_TVMODE(uint32_t format, uint32_t scan) { return format * 4 + scan; }

// The external frame buffer holds one field (single) or both fields (double).
enum VIXFBMode : uint32_t {
    VI_XFBMODE_SF = 0,
    VI_XFBMODE_DF = 1,
};

void VIInit();
// 1 once VIInit has run.
int VIIsStarted();
VITVFormat VIGetTvFormat();
// Non-zero when a component cable that carries progressive scan is plugged in.
uint32_t VIGetDTVStatus();

// Host settings: the television format the console would report (NTSC unless
// set) and the cable (0, a composite cable, unless set).
void VISetTvFormat(VITVFormat format);
void VISetDTVStatus(uint32_t component);
// The host programs' "--tv" value: "ntsc", "pal", "mpal" or "eurgb60" (a PAL
// set at 60 Hz: PAL with the EuRGB60 setting on, 1 in *euRgb60, else 0);
// false (both left as they were) for anything else.
bool VIHostParseTvFormat(const char* text, VITVFormat* format, uint8_t* euRgb60);

// A render mode: the embedded frame buffer drawn into, the external frame
// buffer it is copied to, and where that buffer lies on the television.
struct GXRenderModeObj {
    uint32_t TvMode;            // VI_TVMODE(format, scan)
    uint16_t FbWidth;           // frame-buffer width in pixels
    uint16_t EfbHeight;         // lines of the embedded frame buffer
    uint16_t XfbHeight;         // lines of the external frame buffer
    uint16_t ViXOrigin;         // left edge of the picture on the television
    uint16_t ViYOrigin;         // top line of the picture on the television
    uint16_t ViWidth;           // width the picture is scaled to
    uint16_t ViHeight;          // lines the picture is scaled to
    uint32_t XfbMode;           // VIXFBMode
    uint8_t FieldRendering;     // 1: each copy renders one field
    uint8_t AntiAliasing;       // 1: multi-sampled drawing
    uint8_t SamplePattern[12][2];
    uint8_t VerticalFilter[7];  // copy filter over neighbouring lines; sums to 64
};

// The predefined modes: 480 lines interlaced (both fields in one buffer) or
// progressive for NTSC, MPAL and EuRGB60, and 528 interlaced lines for PAL.
extern const GXRenderModeObj GXNtsc480IntDf;
extern const GXRenderModeObj GXNtsc480Prog;
extern const GXRenderModeObj GXMpal480IntDf;
extern const GXRenderModeObj GXMpal480Prog;
extern const GXRenderModeObj GXPal528IntDf;
extern const GXRenderModeObj GXEurgb60Hz480IntDf;
extern const GXRenderModeObj GXEurgb60Hz480Prog;
