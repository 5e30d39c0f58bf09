// Set-up, shut-down, the frame and the render states of the console's
// graphics device.
#include "engine/render/graphicsdevicewii.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/render/resourcewii.h"
#include "engine/render/viewportwii.h"
#include "engine/system/config.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"
#include "platform/vi/viframe.h"

// Brings up the GX and VI libraries for a Wii viewport, moves each finished frame from the
// embedded frame buffer to one of two external ones, and turns engine render states into GX calls.
// Init must succeed before a frame can be shown, and Exit undoes it; Init calls Exit both at its
// start and when it fails. Present and Clear test the buffer pointers that FreeBuffers nulls, so
// they do nothing on a device without buffers. States are stored in members as well as sent,
// because a later call often has to combine a new value with the old ones.
FIMPLEMENT_CLASS(FGraphicsDeviceWii, FGraphicsDevice)

void _FtRegisterGraphicsDeviceWii() { FGraphicsDeviceWii::StaticGetClass(); }
void _FtUnregisterGraphicsDeviceWii() { FGraphicsDeviceWii::StaticUnregisterClass(); }

// BLEND_SRCCOLOR and BLEND_DESTCOLOR (and their inverses) share a GX factor:
// it weighs by the other operand's colour.
const GXBlendFactor FGraphicsDeviceWii::ms_aBlendFactor[11] = {
    GX_BL_ZERO,        GX_BL_ZERO,     GX_BL_ONE,         GX_BL_SRCCLR,      GX_BL_INVSRCCLR,   GX_BL_SRCALPHA,
    GX_BL_INVSRCALPHA, GX_BL_DSTALPHA, GX_BL_INVDSTALPHA, GX_BL_SRCCLR, GX_BL_INVSRCCLR,
};

namespace {

// Value 5 gives GX_BL_SRCALPHA. Values of 11 and above, including a negative one turned unsigned,
// give GX_BL_ZERO instead of reading past the table.
GXBlendFactor BlendFactor(uint32_t blend) {
    return blend < 11 ? FGraphicsDeviceWii::ms_aBlendFactor[blend] : GX_BL_ZERO;
}
}  // namespace

// The product is truncated, not rounded: 0.5 becomes 127.5 and then 127, and only a component of 1
// or more reaches 255.
GXColor FGraphicsDeviceWii::StaticToGXColor(const FVector4& color) {
    const float c[4] = {color.x, color.y, color.z, color.w};
    uint8_t bytes[4];
    for (int i = 0; i < 4; i++) {
        float v = c[i];
        // The negated test is what catches NaN, since every comparison with NaN is false; v <=
        // 0.0f would let it through to the integer cast.
        if (!(v > 0.0f)) v = 0.0f;  // NaN reads 0
        if (v > 1.0f) v = 1.0f;
        bytes[i] = static_cast<uint8_t>(v * 255.0f);
    }
    return GXColor{bytes[0], bytes[1], bytes[2], bytes[3]};
}

// The null pointers matter beyond tidiness: Init begins with Exit, which walks the cache and
// releases every buffer and target, so it must find defined values on a new object.
FGraphicsDeviceWii::FGraphicsDeviceWii()
    : m_pViewport(nullptr),
      m_BlackScreen(1),
      m_VerticalSync(0),
      m_pColorTarget(nullptr),
      m_pDefaultColorTarget(nullptr),
      m_pDepthTarget(nullptr),
      m_pDefaultDepthTarget(nullptr),
      m_pFifoBuffer(nullptr),
      m_pDrawFrameBuffer(nullptr),
      m_pFrameBuffers{nullptr, nullptr},
      m_pScratchBuffer(nullptr),
      m_pRenderMode(nullptr),
      m_pFifo(nullptr),
      m_AntiAliasing(0),
      m_CacheBudget(CACHE_BUDGET),
      m_CacheUsed(0),
      m_pFreeCacheItems(nullptr),
      m_FrameCounter(0),
      m_DirtyFlags(0),
      m_CurrentLight(0),
      m_MaterialAmbient(0.2f, 0.2f, 0.2f, 1.0f),
      m_MaterialDiffuse(1.0f, 1.0f, 1.0f, 1.0f),
      m_MaterialEmissive(0.0f, 0.0f, 0.0f, 1.0f),
      m_WriteMask(0),
      m_ScissorRect{0, 0, 0, 0},
      m_BlendSource(BLEND(0)),
      m_BlendDestination(BLEND(0)),
      m_DepthFunc(FUNC(0)),
      m_FogNear(0),
      m_FogFar(0),
      m_FogStart(0),
      m_FogEnd(0),
      m_FogColor(0, 0, 0, 0),
      m_TevStageCount(0),
      m_TexGenCount(0),
      m_DynamicBuffers(FMEM_HEAP_DEFAULT),
      m_DynamicBufferInUse(0),
      m_FrameBufferSize(0) {
    memset(&m_DisplayMode, 0, sizeof m_DisplayMode);
    memset(&m_Viewport, 0, sizeof m_Viewport);
    memset(m_apCacheBuckets, 0, sizeof m_apCacheBuckets);
    memset(&m_World, 0, sizeof m_World);
    memset(&m_View, 0, sizeof m_View);
    memset(&m_LightView, 0, sizeof m_LightView);
    memset(&m_Projection, 0, sizeof m_Projection);
    memset(&m_ProjectorA, 0, sizeof m_ProjectorA);
    memset(&m_ProjectorB, 0, sizeof m_ProjectorB);
    // Zero would be a key like any other, so an unbound stage holds the all-ones NO_KEY instead.
    for (uint64_t& key : m_BoundKeys) key = NO_KEY;
    memset(m_Lights, 0, sizeof m_Lights);
    memset(m_States, 0, sizeof m_States);
    memset(m_ColorOps, 0, sizeof m_ColorOps);
    memset(m_AlphaOps, 0, sizeof m_AlphaOps);
    memset(m_TextureMatrices, 0, sizeof m_TextureMatrices);
    memset(m_TevStages, 0, sizeof m_TevStages);
    memset(m_TexGens, 0, sizeof m_TexGens);
    m_DynamicBuffers.SetGrow(8);
}

// Empties only the array of records. The vertex memory the records point to is freed by
// FreeDynamicBuffers, which runs through Exit.
FGraphicsDeviceWii::~FGraphicsDeviceWii() { m_DynamicBuffers.Empty(0); }

// Builds the device in a fixed order: memory, GX, copy settings, video output, default states,
// default targets. Every failure after the viewport check goes through Exit, which frees whatever
// part was already made.
int FGraphicsDeviceWii::Init(FViewport* viewport, uint32_t, uint32_t, uint32_t, int) {
    Exit();
    m_pViewport = viewport;
    if (!viewport || !viewport->IsKindOf(FViewportWii::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FGraphicsDeviceWii::Init: the viewport is not an FViewportWii\n");
        return 0;
    }
    const GXRenderModeObj* mode = static_cast<FViewportWii*>(viewport)->GetRenderModeObj();
    // Stored before the SetViewport call below, which reads FieldRendering from it to choose the
    // jittered form.
    m_pRenderMode = mode;
    const uint32_t fbWidth = mode->FbWidth;
    // An external frame buffer takes two bytes a pixel, with the width rounded up to a multiple of
    // 16. A width of 650 becomes 656, so with 480 lines the size is 656 * 480 * 2 = 629760 bytes.
    m_FrameBufferSize = ((fbWidth + 15) & ~15u) * mode->XfbHeight * 2;

    // The FIFO and the copy destinations must start on a 32-byte boundary, hence the last argument
    // of these allocations.
    m_pFifoBuffer = FtMalloc(FIFO_SIZE, L"FGraphicsDeviceWii::Init: FIFO Buffer", FMEM_HEAP_MEM1, 32);
    m_pFrameBuffers[0] =
        FtMalloc(m_FrameBufferSize, L"FGraphicsDeviceWii::Init: FrameBuffer0 Buffer", FMEM_HEAP_MEM1, 32);
    m_pFrameBuffers[1] =
        FtMalloc(m_FrameBufferSize, L"FGraphicsDeviceWii::Init: FrameBuffer1 Buffer", FMEM_HEAP_MEM1, 32);
    m_pScratchBuffer =
        FtMalloc(m_FrameBufferSize, L"FGraphicsDeviceWii::Init: TempBuffer  Buffer", FMEM_HEAP_DEFAULT, 32);
    if (!m_pFifoBuffer || !m_pFrameBuffers[0] || !m_pFrameBuffers[1] || !m_pScratchBuffer) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FGraphicsDeviceWii::Init: no memory for the FIFO and frame buffers\n");
        Exit();
        return 0;
    }

    // GXInit has to come before every other GX call, including those made inside SetScissorRect
    // and SetViewport.
    m_pFifo = GXInit(m_pFifoBuffer, FIFO_SIZE);

    Viewport record = {0, 0, fbWidth, mode->EfbHeight, 0.0f, 1.0f};
    PixelRect scissor = {0, 0, int32_t(fbWidth), int32_t(mode->EfbHeight)};
    SetScissorRect(scissor);
    SetViewport(record);

    // The embedded buffer may have fewer lines than the external one; the copy stretches it
    // vertically by this factor.
    GXSetDispCopyYScale(GXGetYScaleFactor(mode->EfbHeight, mode->XfbHeight));
    GXSetDispCopySrc(0, 0, mode->FbWidth, mode->EfbHeight);
    GXSetDispCopyDst(mode->FbWidth, mode->XfbHeight);
    GXSetCopyFilter(mode->AntiAliasing, mode->SamplePattern, GX_TRUE, mode->VerticalFilter);
    GXSetDispCopyGamma(GX_GM_1_0);

    m_AntiAliasing = mode->AntiAliasing;
    // GX antialiasing works only with the 16-bit colour and 16-bit depth format. The default depth
    // target below follows the same choice, D16 or D24.
    GXSetPixelFmt(m_AntiAliasing ? GX_PF_RGB565_Z16 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXSetDither(GX_TRUE);

    // Frame buffer 1 starts as a cleared copy of the empty frame.
    GXCopyDisp(m_pFrameBuffers[1], GX_TRUE);

    // VI settings are only queued until VIFlush and take effect at the next retrace, so the wait
    // ends with the new mode in force.
    VIConfigure(mode);
    VISetNextFrameBuffer(m_pFrameBuffers[0]);
    m_pDrawFrameBuffer = m_pFrameBuffers[1];
    VIFlush();
    VIWaitForRetrace();
    if (mode->TvMode & 1) VIWaitForRetrace();

    SetWriteMask(15);
    SetDepthFunc(FUNC_LESSEQUAL);
    Enable(STATE_DEPTHTEST, 1);
    Enable(STATE_DEPTHWRITE, 1);
    // Not redundant after SetWriteMask(15): on a second Init the stored mask may already be 15,
    // and SetWriteMask then returns without a GX call.
    GXSetColorUpdate(GX_TRUE);
    GXSetAlphaUpdate(GX_TRUE);
    GXSetNumTevStages(1);

    for (uint32_t i = 0; i < TEXTURE_STAGES; i++) {
        m_TextureMatrices[i] = FMatrix4::IDENTITY;
        // A 3x4 matrix fills three rows of matrix memory, so stage 2 loads at GX_TEXMTX0 + 6.
        GXLoadTexMtxImm(m_TextureMatrices[i].m, GX_TEXMTX0 + 3 * i, GX_MTX3x4);
    }

    m_DirtyFlags |= DIRTY_TEV_STAGES;
    // Makes the next Present lift the video blanking, once its frame has been handed to VI.
    m_BlackScreen = 1;
    m_CacheBudget = CACHE_BUDGET;
    m_CacheUsed = 0;

    const uint32_t width = viewport->GetWidth(), height = viewport->GetHeight();
    m_pDefaultColorTarget = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
    m_pDefaultDepthTarget = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
    if (!m_pDefaultColorTarget || !m_pDefaultDepthTarget ||
        !m_pDefaultColorTarget->Init(FTexture::TYPE_2D, FTexture::FORMAT_R5G6B5, width, height,
                                     FTexture::FLAG_RENDERTARGET, 1, 0) ||
        !m_pDefaultDepthTarget->Init(FTexture::TYPE_2D,
                                     m_AntiAliasing ? FTexture::FORMAT_D16 : FTexture::FORMAT_D24, width, height,
                                     FTexture::FLAG_DEPTHTARGET, 1, 0)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FGraphicsDeviceWii::Init: the default targets cannot be made\n");
        Exit();
        return 0;
    }
    MakeDefaultTargetsCurrent();

    // The setting is optional: without a configuration m_VerticalSync keeps its value, which is 0
    // after construction.
    if (FConfig* config = FtGetConfig()) {
        config->GetBool(L"FGraphicsDeviceWii", L"VerticalSync", &m_VerticalSync, nullptr);
    }
    return 1;
}

// Nulling the pointers is part of the job: Present tests the draw buffer, Clear the scratch buffer
// and Reset the FIFO buffer to tell whether the device is set up.
void FGraphicsDeviceWii::FreeBuffers() {
    FtFree(m_pScratchBuffer);
    m_pScratchBuffer = nullptr;
    FtFree(m_pFifoBuffer);
    m_pFifoBuffer = nullptr;
    FtFree(m_pFrameBuffers[0]);
    FtFree(m_pFrameBuffers[1]);
    m_pFrameBuffers[0] = m_pFrameBuffers[1] = nullptr;
    m_pDrawFrameBuffer = nullptr;
    m_pFifo = nullptr;
}

// ResetCaches must run first, because it moves every live cache item to the free list that the
// loop then deletes. m_pViewport is kept, so that SetResolution can pass it to Init again.
void FGraphicsDeviceWii::Exit() {
    ResetCaches();
    while (CacheItem* item = m_pFreeCacheItems) {
        m_pFreeCacheItems = item->Next;
        FtFree(item);
    }
    FreeBuffers();
    FTexture** targets[4] = {&m_pColorTarget, &m_pDefaultColorTarget, &m_pDepthTarget, &m_pDefaultDepthTarget};
    for (FTexture** target : targets) FtSafeRelease(*target);
}

// The current and default pointers each hold their own reference even when they name the same
// texture, which is why Exit releases all four.
void FGraphicsDeviceWii::MakeDefaultTargetsCurrent() {
    FtReplaceCounted(m_pColorTarget, m_pDefaultColorTarget);
    FtReplaceCounted(m_pDepthTarget, m_pDefaultDepthTarget);
}

void FGraphicsDeviceWii::Reset() {
    if (m_pFifoBuffer) MakeDefaultTargetsCurrent();
}

// Unlike Present, which only rewinds the fill counters, this gives the vertex memory back, so the
// next dynamic draw has to allocate again.
void FGraphicsDeviceWii::FreeDynamicBuffers() {
    for (int i = 0; i < m_DynamicBuffers.GetCount(); i++) {
        DynamicBuffer& buffer = m_DynamicBuffers[i];
        FtFree(buffer.Positions);
        FtFree(buffer.Colors);
        FtFree(buffer.Normals);
        FtFree(buffer.TexCoords);
    }
    m_DynamicBuffers.Resize(0, 0);
    m_DynamicBufferInUse = 0;
}

void FGraphicsDeviceWii::ResetCaches() {
    // Targets first: the copy of a texture target current now is released
    // below, and leaving the target must not copy the frame into it.
    MakeDefaultTargetsCurrent();
    // The reference to the bucket lets each step unlink the head in place, so every bucket ends
    // null. Items go to the free list for reuse; only their resources are released here.
    for (CacheItem*& head : m_apCacheBuckets) {
        while (CacheItem* item = head) {
            head = item->Next;
            FtSafeRelease(item->Resource);
            item->Next = m_pFreeCacheItems;
            item->Prev = nullptr;
            m_pFreeCacheItems = item;
        }
    }
    for (uint64_t& key : m_BoundKeys) key = NO_KEY;
    m_CacheUsed = 0;
    FreeDynamicBuffers();
}

// Init's result is dropped, so a failure shows only in the log and in a device without buffers.
// The sizes have no effect, since Init takes them from the viewport's render mode.
void FGraphicsDeviceWii::SetResolution(uint32_t width, uint32_t height, uint32_t depth, int fullscreen) {
    Exit();
    Init(m_pViewport, width, height, depth, fullscreen);
}

// The flags are assigned, not added, as all four are set anyway. States other than culling are not
// sent again here.
void FGraphicsDeviceWii::LeaveSystemMenu() {
    m_DirtyFlags = DIRTY_TEV_STAGES | DIRTY_TEX_GENS | DIRTY_LIGHT_DIRECTION | DIRTY_LIGHT_POSITION;
    for (uint32_t i = 0; i < TEXTURE_STAGES; i++) SetTexture(i, nullptr, 0);
    SetCullMode(CULL_BACK);
}

FGraphicsDevice::DisplayMode FGraphicsDeviceWii::GetDisplayMode(int) { return m_DisplayMode; }

// ---- The frame ----

int FGraphicsDeviceWii::BeginScene() {
    if (m_pRenderMode) {
        // Sent again each frame because with field rendering the jitter depends on which field
        // comes next. It also replaces any smaller viewport left by the previous frame.
        Viewport record = {0, 0, m_pRenderMode->FbWidth, m_pRenderMode->EfbHeight, 0.0f, 1.0f};
        SetViewport(record);
    }
    // The processor may have rewritten vertex or texture memory since the last frame, as when
    // dynamic buffers are refilled from their start; stale cache lines would draw the old data.
    GXInvalidateVtxCache();
    GXInvalidateTexAll();
    // The constant the emboss stages scale by.
    GXSetTevColor(GX_TEVREG0, GXColor{128, 128, 128, 128});
    m_DirtyFlags |= DIRTY_LIGHT_DIRECTION | DIRTY_LIGHT_POSITION;
    return 1;
}

// Blocks until the graphics processor has finished every command sent so far.
int FGraphicsDeviceWii::EndScene() {
    GXDrawDone();
    return 1;
}

// The order is the point: copy, wait for the copy to finish, then hand the buffer to VI. Without
// the wait, a half-written picture could be displayed.
void FGraphicsDeviceWii::Present() {
    // Nothing to show before Init or after Exit.
    if (!m_pDrawFrameBuffer || !m_pRenderMode) return;
    const GXRenderModeObj* mode = m_pRenderMode;
    GXSetCopyFilter(mode->AntiAliasing, mode->SamplePattern, GX_FALSE, nullptr);
    GXSetDispCopySrc(0, 0, mode->FbWidth, mode->EfbHeight);
    GXSetDispCopyDst(mode->FbWidth, mode->XfbHeight);
    // GX_TRUE also clears the embedded buffer for the next frame, using the colour and depth last
    // given to GXSetCopyClear, normally by Clear.
    GXCopyDisp(m_pDrawFrameBuffer, GX_TRUE);
    GXDrawDone();
    VISetNextFrameBuffer(m_pDrawFrameBuffer);
    if (m_BlackScreen) {
        VISetBlack(0);
        m_BlackScreen = 0;
    }
    VIFlush();
    // Without this wait the new buffer still appears only at a retrace, but the caller goes on at
    // once.
    if (m_VerticalSync) VIWaitForRetrace();
    m_pDrawFrameBuffer = m_pDrawFrameBuffer == m_pFrameBuffers[0] ? m_pFrameBuffers[1] : m_pFrameBuffers[0];
    // Rewinding is possible here because GXDrawDone has returned, so the graphics processor no
    // longer reads this frame's vertices.
    m_DynamicBufferInUse = 0;
    for (int i = 0; i < m_DynamicBuffers.GetCount(); i++) {
        DynamicBuffer& buffer = m_DynamicBuffers[i];
        buffer.PositionFill = buffer.ColorFill = buffer.NormalFill = buffer.TexCoordFill = 0;
    }
    m_FrameCounter++;
}

// GX clears the embedded buffer as a side effect of copying out of it, so this makes a copy whose
// pixels nobody needs. RGB565 takes two bytes a pixel, as the external format does, so the scratch
// buffer has the same size as a frame buffer.
void FGraphicsDeviceWii::Clear(uint32_t flags, const FVector4& color) {
    if (!m_pScratchBuffer || !m_pRenderMode) return;
    const GXRenderModeObj* mode = m_pRenderMode;
    // 0x00FFFFFF is the largest 24-bit depth, the far end of the range.
    GXSetCopyClear(StaticToGXColor(color), 0x00FFFFFF);
    // Colour updates are on only to clear colour; depth is always cleared.
    const GXBool colour = (flags & CLEAR_COLOR) ? GX_TRUE : GX_FALSE;
    GXSetColorUpdate(colour);
    GXSetAlphaUpdate(colour);
    GXSetTexCopySrc(0, 0, mode->FbWidth, mode->EfbHeight);
    GXSetTexCopyDst(mode->FbWidth, mode->XfbHeight, GX_TF_RGB565, GX_FALSE);
    GXCopyTex(m_pScratchBuffer, GX_TRUE);
    // Back to the stored write mask, so a later SetWriteMask sees the truth.
    GXSetColorUpdate(m_WriteMask ? GX_TRUE : GX_FALSE);
    GXSetAlphaUpdate(GX_TRUE);
}

// ---- Render states ----

int FGraphicsDeviceWii::SetViewport(const Viewport& viewport) {
    m_Viewport = viewport;
    const float x = float(viewport.X), y = float(viewport.Y), w = float(viewport.Width), h = float(viewport.Height);
    // Field rendering shows odd and even lines in turn, so the viewport is shifted slightly
    // according to the field to be drawn next.
    if (m_pRenderMode && m_pRenderMode->FieldRendering) {
        GXSetViewportJitter(x, y, w, h, viewport.MinZ, viewport.MaxZ, VIGetNextField());
    } else {
        GXSetViewport(x, y, w, h, viewport.MinZ, viewport.MaxZ);
    }
    return 1;
}

int FGraphicsDeviceWii::GetViewport(Viewport* viewport) {
    if (!viewport) return 0;
    *viewport = m_Viewport;
    return 1;
}

// Right and Bottom are exclusive: 0 to 640 is 640 pixels wide. Left and Top must not be negative,
// nor Right and Bottom smaller than them, because the results are converted to unsigned.
void FGraphicsDeviceWii::SetScissorRect(const PixelRect& rect) {
    m_ScissorRect = rect;
    GXSetScissor(uint32_t(rect.Left), uint32_t(rect.Top), uint32_t(rect.Right - rect.Left),
                 uint32_t(rect.Bottom - rect.Top));
}

void FGraphicsDeviceWii::GetScissorRect(PixelRect* rect) {
    if (rect) *rect = m_ScissorRect;
}

// Sends the whole fog state in one call, so it has to run again after a change to any stored fog
// value as well as to STATE_FOG.
void FGraphicsDeviceWii::SetFog() {
    GXSetFog(m_States[STATE_FOG] ? GX_FOG_PERSP_LIN : GX_FOG_NONE, m_FogStart, m_FogEnd, m_FogNear, m_FogFar,
             StaticToGXColor(m_FogColor));
}

// The value is stored before the switch because SetDepthFunc and SetFog read it back from
// m_States. States without a case are only recorded.
void FGraphicsDeviceWii::Enable(STATE state, int on) {
    if (uint32_t(state) >= STATE_COUNT) return;
    m_States[state] = on;
    switch (state) {
        case STATE_DEPTHTEST:
        case STATE_DEPTHWRITE:
            SetDepthFunc(m_DepthFunc);
            break;
        // Uses the factors that SetBlendFunc stored, perhaps while blending was off.
        case STATE_ALPHABLEND:
            GXSetBlendMode(on ? GX_BM_BLEND : GX_BM_NONE, BlendFactor(m_BlendSource), BlendFactor(m_BlendDestination),
                           GX_LO_CLEAR);
            break;
        case STATE_LIGHTING:
            m_DirtyFlags |= DIRTY_TEV_STAGES;
            break;
        case STATE_FOG:
            SetFog();
            break;
        default:
            break;
    }
}

int FGraphicsDeviceWii::IsEnabled(STATE state) { return uint32_t(state) < STATE_COUNT ? m_States[state] : 0; }

// GX takes test, function and write in one call, so changing any of them resends all three. The
// function is stored even when out of range, but then nothing is sent and the hardware keeps its
// last mode.
void FGraphicsDeviceWii::SetDepthFunc(FUNC func) {
    m_DepthFunc = func;
    if (func < FUNC_NEVER || func > FUNC_ALWAYS) return;
    // GXCompare starts at 0 for never, one below the engine's numbering, hence the subtraction.
    GXSetZMode(GXBool(m_States[STATE_DEPTHTEST] & 0xFF), GXCompare(func - 1),
               GXBool(m_States[STATE_DEPTHWRITE] & 0xFF));
}

void FGraphicsDeviceWii::SetDepthBias(float scale, float offset) { GXSetZScaleOffset(scale, offset); }

void FGraphicsDeviceWii::SetBlendFunc(BLEND source, BLEND destination) {
    m_BlendSource = source;
    m_BlendDestination = destination;
    // While blending is off the factors are only stored; sending them here would switch blending
    // on.
    if (m_States[STATE_ALPHABLEND]) {
        GXSetBlendMode(GX_BM_BLEND, BlendFactor(source), BlendFactor(destination), GX_LO_CLEAR);
    }
}

// A value outside the three modes leaves the current culling in place.
void FGraphicsDeviceWii::SetCullMode(CULLMODE mode) {
    switch (mode) {
        case CULL_NONE:
            GXSetCullMode(GX_CULL_NONE);
            break;
        case CULL_FRONT:
            GXSetCullMode(GX_CULL_FRONT);
            break;
        case CULL_BACK:
            GXSetCullMode(GX_CULL_BACK);
            break;
        default:
            break;
    }
}

// GX has one switch for all colour channels, so any non-zero mask, 1 as much as 15, turns colour
// writes on. Alpha writes are not affected.
void FGraphicsDeviceWii::SetWriteMask(uint32_t mask) {
    if (mask == m_WriteMask) return;
    m_WriteMask = mask;
    GXSetColorUpdate(mask ? GX_TRUE : GX_FALSE);
}
