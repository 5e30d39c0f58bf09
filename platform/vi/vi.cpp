#include "platform/vi/vi.h"

#include <atomic>
#include <cstring>

#include "platform/vi/viframe.h"

namespace {
std::atomic<uint32_t> s_TvFormat{VI_NTSC};
std::atomic<uint32_t> s_DTVStatus{0};
std::atomic<int> s_Initialized{0};

// The host's filters: interlaced modes soften each line with its neighbours
// against flicker; progressive modes take each line as it is.
constexpr uint8_t kInterlacedFilter[7] = {8, 8, 8, 16, 8, 8, 8};
constexpr uint8_t kProgressiveFilter[7] = {0, 0, 0, 64, 0, 0, 0};

// A mode of 640 pixels centred on the 720 pixels of a television line.
constexpr GXRenderModeObj MakeMode(uint32_t format, uint32_t scan, uint16_t lines, uint16_t yOrigin) {
    GXRenderModeObj mode{};
    mode.TvMode = VI_TVMODE(format, scan);
    mode.FbWidth = 640;
    mode.EfbHeight = lines;
    mode.XfbHeight = lines;
    mode.ViXOrigin = (720 - 640) / 2;
    mode.ViYOrigin = yOrigin;
    mode.ViWidth = 640;
    mode.ViHeight = lines;
    mode.XfbMode = scan == VI_PROGRESSIVE ? VI_XFBMODE_SF : VI_XFBMODE_DF;
    mode.FieldRendering = 0;
    mode.AntiAliasing = 0;
    for (auto& sample : mode.SamplePattern) sample[0] = sample[1] = 6;  // the pixel's centre
    const uint8_t* filter = scan == VI_PROGRESSIVE ? kProgressiveFilter : kInterlacedFilter;
    for (int i = 0; i < 7; i++) mode.VerticalFilter[i] = filter[i];
    return mode;
}
}  // namespace

// 480 of the 480 visible lines of a 60 Hz set; 528 of the 576 of a 50 Hz set.
const GXRenderModeObj GXNtsc480IntDf = MakeMode(VI_NTSC, VI_INTERLACE, 480, 0);
const GXRenderModeObj GXNtsc480Prog = MakeMode(VI_NTSC, VI_PROGRESSIVE, 480, 0);
const GXRenderModeObj GXMpal480IntDf = MakeMode(VI_MPAL, VI_INTERLACE, 480, 0);
const GXRenderModeObj GXMpal480Prog = MakeMode(VI_MPAL, VI_PROGRESSIVE, 480, 0);
const GXRenderModeObj GXPal528IntDf = MakeMode(VI_PAL, VI_INTERLACE, 528, (576 - 528) / 2);
const GXRenderModeObj GXEurgb60Hz480IntDf = MakeMode(VI_EURGB60, VI_INTERLACE, 480, 0);
const GXRenderModeObj GXEurgb60Hz480Prog = MakeMode(VI_EURGB60, VI_PROGRESSIVE, 480, 0);

// A second start (a second engine run in one process) begins from a black
// screen with no video mode, nothing shown and no retraces.
void VIInit() {
    VIHostResetFrame();
    s_Initialized = 1;
}

int VIIsStarted() { return s_Initialized.load(); }

VITVFormat VIGetTvFormat() { return VITVFormat(s_TvFormat.load()); }

uint32_t VIGetDTVStatus() { return s_DTVStatus.load(); }

void VISetTvFormat(VITVFormat format) { s_TvFormat = format; }

void VISetDTVStatus(uint32_t component) { s_DTVStatus = component; }

bool VIHostParseTvFormat(const char* text, VITVFormat* format, uint8_t* euRgb60) {
    const struct {
        const char* name;
        VITVFormat format;
        uint8_t euRgb60;
    } kFormats[] = {{"ntsc", VI_NTSC, 0}, {"pal", VI_PAL, 0}, {"mpal", VI_MPAL, 0}, {"eurgb60", VI_EURGB60, 1}};
    for (const auto& entry : kFormats) {
        if (!strcmp(text, entry.name)) {
            *format = entry.format;
            *euRgb60 = entry.euRgb60;
            return true;
        }
    }
    return false;
}
