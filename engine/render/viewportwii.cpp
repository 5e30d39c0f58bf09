/*
 * Builds one render mode in two steps: Init copies a library preset chosen by television format
 * and scan type, then overwrites its sizes and screen placement from a small table. The copy lives
 * in the viewport and is read from there afterwards, so Init has to come first; until then the
 * size is 0 and the mode is the interlaced NTSC preset. The aspect setting picks the safe area and
 * the table row once, in Init, while GetOutputWidth asks for it again.
 */
#include "engine/render/viewportwii.h"

#include "engine/core/class.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"

FIMPLEMENT_CLASS(FViewportWii, FViewport)

void _FtRegisterViewportWii() { FViewportWii::StaticGetClass(); }
void _FtUnregisterViewportWii() { FViewportWii::StaticUnregisterClass(); }

namespace {
// Interlaced modes soften each line against flicker with these weights.
constexpr uint8_t kInterlacedFilter[7] = {7, 7, 12, 12, 12, 7, 7};

// Where the 640 x 456 frame lies on the television, per mode family and aspect.
struct Placement {
    uint16_t XfbHeight, ViXOrigin, ViYOrigin, ViWidth, ViHeight;
    const char* Log;
};
// Each entry is centred on column 360: 17 + 686 / 2 and 25 + 670 / 2 give it, as do 19 + 682 / 2
// and 27 + 666 / 2. A changed width needs its origin moved by half the change to stay centred.
const Placement k480Lines16x9 = {456, 17, 12, 686, 456, "16:9)\n"};
const Placement k480Lines4x3 = {456, 25, 12, 670, 456, "4:3)\n"};
const Placement kPal528Lines16x9 = {542, 19, 16, 682, 542, " 16:9)\n"};
const Placement kPal528Lines4x3 = {542, 27, 16, 666, 542, " 4:3)\n"};
}  // namespace

FViewportWii::FViewportWii() : m_Reserved(0), m_Width(0), m_Height(0), m_RenderMode(GXNtsc480IntDf) {}

FViewportWii::~FViewportWii() { Exit(); }

uint32_t FViewportWii::GetOutputWidth() const {
    return SCGetAspectRatio() != SC_ASPECT_RATIO_4x3 ? uint32_t(OUTPUT_WIDTH_16x9) : uint32_t(FRAME_WIDTH);
}

// The log pieces form one line ("+++ SetupRenderMode - NTSC (Int 4:3)");
// the MPAL texts end their line, so MPAL logs the aspect on a line of its own.
int FViewportWii::Init(const wchar_t*, uint32_t, int, int, uint32_t, uint32_t, void*) {
    if (SCGetAspectRatio() == SC_ASPECT_RATIO_4x3) {
        SetSafeAreaFactors(0.844f, 0.84f);
    } else {
        SetSafeAreaFactors(0.87f, 0.87f);
    }

    uint32_t component = VIGetDTVStatus();
    VITVFormat format = VIGetTvFormat();
    uint8_t progressiveSetting = SCGetProgressiveMode();
    OSReport("+++ SetupRenderMode - ");
    bool wide = SCGetAspectRatio() != SC_ASPECT_RATIO_4x3;
    bool progressive = component != 0 && progressiveSetting != 0;

    bool pal528 = false;
    switch (format) {
        case VI_NTSC:
            OSReport("NTSC ");
            m_RenderMode = progressive ? GXNtsc480Prog : GXNtsc480IntDf;
            OSReport(progressive ? "(Prog " : "(Int ");
            break;
        case VI_MPAL:
            OSReport("MPAL ");
            m_RenderMode = progressive ? GXMpal480Prog : GXMpal480IntDf;
            OSReport(progressive ? "(Prog)\n" : "(Int)\n");
            break;
        case VI_PAL:
        case VI_EURGB60:
            if (SCGetEuRgb60Mode()) {
                OSReport("EURGB60 ");
                m_RenderMode = progressive ? GXEurgb60Hz480Prog : GXEurgb60Hz480IntDf;
                OSReport(progressive ? "(Prog " : "(Int ");
            } else {
                if (progressiveSetting) {
                    OSReport("!!! WARNING: Invalid PAL Video Mode Setting\n");
                    OSReport("\tProgressive Scan is enabled, but EURGB60 is not.\n\tFalling back to PAL mode\n");
                }
                m_RenderMode = GXPal528IntDf;
                OSReport("PAL (Int ");
                pal528 = true;
            }
            break;
        default:
            OSPanic("viewportwii", 289, "invalid TV format!\n");
    }

    // On the PAL fallback progressive may still be true although the mode is interlaced, so pal528
    // is tested as well; otherwise that mode would keep the preset's filter.
    if (!progressive || pal528) {
        for (int i = 0; i < 7; i++) m_RenderMode.VerticalFilter[i] = kInterlacedFilter[i];
    }

    const Placement& place =
        pal528 ? (wide ? kPal528Lines16x9 : kPal528Lines4x3) : (wide ? k480Lines16x9 : k480Lines4x3);
    m_RenderMode.FbWidth = FRAME_WIDTH;
    m_RenderMode.EfbHeight = FRAME_HEIGHT;
    // The 480-line entries keep the frame's 456 lines as they are; the PAL ones stretch them to
    // 542, about 1.19 times.
    m_RenderMode.XfbHeight = place.XfbHeight;
    m_RenderMode.ViXOrigin = place.ViXOrigin;
    m_RenderMode.ViYOrigin = place.ViYOrigin;
    m_RenderMode.ViWidth = place.ViWidth;
    m_RenderMode.ViHeight = place.ViHeight;
    OSReport("%s", place.Log);

    m_Width = m_RenderMode.FbWidth;
    m_Height = m_RenderMode.EfbHeight;
    return 1;
}
