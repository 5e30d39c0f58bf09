// Set-up of the graphics layer, its fault reports and call log, the
// synchronisation calls (all immediate here) and the EFB hooks.
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "platform/gx/gxstate.h"
#include "platform/os/os.h"

namespace gxint {

// Holds the one State that the graphics layer works on, sets its starting values and gives tests a
// way in. St() builds the state on first use, GXInit puts it back to its defaults, and the GXHost
// functions reach the EFB, the call log and the drawing switch. EFB fills are lazy: a uniform
// colour and depth with a pending flag stand for the words, so the hooks settle or touch the EFB
// before they index its arrays.
GXHostCallSink g_CallSink = nullptr;
bool g_Drawing = true;
void* g_CallContext = nullptr;

// The lambda runs on the first call alone, so a call made before GXInit still finds its buffers
// allocated.
State& St() {
    // Allocated once and never freed: the EFB is too large for the stack and
    // every call of the layer reaches it.
    static State* state = [] {
        State* s = new State();
        s->immediate.reserve(4096);
        // Not zeroed here: the EFB starts as zeros still to be written, so
        // its pages are touched only once something reads or draws.
        s->efbColor = new uint32_t[size_t(kEfbWidth) * kEfbHeight];
        s->efbDepth = new uint32_t[size_t(kEfbWidth) * kEfbHeight];
        SetEfbUniform(*s, 0, 0, kEfbWidth, kEfbHeight);
        s->efbUniformColor = 0;
        s->efbUniformDepth = 0;
        // Needed because new[] leaves the words indeterminate: the flag says that the uniform
        // values above still have to be written.
        s->efbFillPending = true;
        return s;
    }();
    return *state;
}

// Text past 255 characters is cut off. Fault only reports and then returns, so a caller that
// rejects its arguments must return by itself.
void Fault(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OSReport("GX: %s\n", text);
}

void LogCall(const char* format, ...) {
    GXHostCallSink sink = g_CallSink;
    if (!sink) return;
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The line lives on this stack frame, so a sink that keeps it must copy it.
    sink(text, g_CallContext);
}

namespace {

void ResetPixelState(State& s) {
    s.pixelFmt = GX_PF_RGB8_Z24;
    s.colorUpdate = true;
    s.alphaUpdate = true;
    s.zEnable = true;
    s.zFunc = GX_LEQUAL;
    s.zUpdate = true;
    s.blendMode = GX_BM_NONE;
    s.blendSrc = GX_BL_ONE;
    s.blendDst = GX_BL_ZERO;
    // Both comparisons pass and are joined by AND, so alpha rejects no pixel whatever the
    // references hold.
    s.alphaComp[0] = GX_ALWAYS;
    s.alphaComp[1] = GX_ALWAYS;
    s.alphaRef[0] = 0;
    s.alphaRef[1] = 0;
    s.alphaOp = GX_AOP_AND;
    s.fogType = GX_FOG_NONE;
    s.fogStart = 0;
    s.fogEnd = 0;
    s.fogNear = 0;
    s.fogFar = 0;
    s.fogColor = GXColor{0, 0, 0, 0};
}

void ResetCopyState(State& s) {
    s.clearColor = GXColor{0, 0, 0, 0};
    s.clearZ = kMaxDepth;
    s.dispSrc = Rect{0, 0, 640, 480};
    s.dispDstWidth = 640;
    s.dispDstHeight = 480;
    s.dispYScale = 1.0f;
    s.vfEnable = false;
    for (uint8_t& c : s.vfilter) c = 0;
    s.texSrc = Rect{0, 0, 640, 480};
    s.texDstWidth = 640;
    s.texDstHeight = 480;
    s.texDstFmt = GX_TF_RGB565;
    s.texDstMipmap = false;
}

}  // namespace

}  // namespace gxint

using namespace gxint;

// May be called again to reset everything. The same static object is returned each time; base and
// size are recorded in it and the memory is not touched here.
GXFifoObj* GXInit(void* base, uint32_t size) {
    GX_LOG_CALL("GXInit(%p, 0x%x)", base, size);
    static GXFifoObj fifo;
    fifo.base = base;
    fifo.size = size;
    State& s = St();
    ResetVertexState(s);
    ResetTransformState(s);
    ResetLightState(s);
    ResetTevState(s);
    ResetPixelState(s);
    ResetCopyState(s);
    for (bool& loaded : s.mapLoaded) loaded = false;
    s.textures.clear();
    s.assembly = Assembly();
    s.list = ListSink();
    s.immediate.clear();
    // Black at the farthest depth, written once something needs the words.
    SetEfbUniform(s, 0, 0, kEfbWidth, kEfbHeight);
    s.efbUniformColor = PackColor(0, 0, 0, 255);
    s.efbUniformDepth = kMaxDepth;
    s.efbFillPending = true;
    s.efbDepthPending = false;
    // Counted up, not zeroed, so a count remembered from before the reset no longer matches.
    ++s.efbColorChanges;
    ++s.efbDepthChanges;
    s.lastTexCopy = LastTexCopy();
    return &fifo;
}

void GXDrawDone() { GX_LOG_CALL("GXDrawDone()"); }

void GXPixModeSync() { GX_LOG_CALL("GXPixModeSync()"); }

void GXInvalidateVtxCache() { GX_LOG_CALL("GXInvalidateVtxCache()"); }

void GXInvalidateTexAll() {
    GX_LOG_CALL("GXInvalidateTexAll()");
    MarkTexturesStale();
}

GXColor GXHostReadEFBColor(uint32_t x, uint32_t y) {
    if (x >= kEfbWidth || y >= kEfbHeight) return GXColor{0, 0, 0, 255};
    State& s = St();
    SettleEfb(s);
    // Red sits in the low byte: the word 0x00332211 reads back as red 0x11, green 0x22, blue 0x33.
    uint32_t c = s.efbColor[y * kEfbWidth + x];
    return GXColor{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255};
}

uint32_t GXHostReadEFBDepth(uint32_t x, uint32_t y) {
    if (x >= kEfbWidth || y >= kEfbHeight) return 0;
    State& s = St();
    SettleEfb(s);
    return s.efbDepth[y * kEfbWidth + x];
}

void GXHostWriteEFB(uint32_t x, uint32_t y, GXColor color, uint32_t z) {
    if (x >= kEfbWidth || y >= kEfbHeight) return;
    State& s = St();
    // Must come before the stores, as a fill still pending could otherwise replace the pixel.
    TouchEfb(s);
    s.efbColor[y * kEfbWidth + x] = QuantiseColor(s.pixelFmt, color.r, color.g, color.b);
    s.efbDepth[y * kEfbWidth + x] = QuantiseDepth(s.pixelFmt, z);
}

// A null sink turns the log off. The context is handed back with each line, so it has to stay
// valid while the sink is set.
void GXHostSetCallLog(GXHostCallSink sink, void* context) {
    g_CallSink = nullptr;
    g_CallContext = context;
    g_CallSink = sink;
}

void GXHostSetDrawing(bool on) { g_Drawing = on; }

bool GXHostDrawing() { return g_Drawing; }
