// The graphics layer's state, kept in one place, and the steps the sources
// of the layer hand each other: vertex decoding, transform and lighting,
// primitive drawing and the copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gxhost.h"

namespace gxint {

constexpr uint32_t kEfbWidth = GX_HOST_EFB_WIDTH;
constexpr uint32_t kEfbHeight = GX_HOST_EFB_HEIGHT;
constexpr uint32_t kMaxDepth = 0xFFFFFF;

// Attribute slots of a vertex, in the order their data arrives.
enum Slot : uint8_t {
    SLOT_POS = 0,
    SLOT_NRM,
    SLOT_CLR0,
    SLOT_CLR1,
    SLOT_TEX0,
    SLOT_COUNT = SLOT_TEX0 + 8,
};

struct AttrFmt {
    uint32_t cnt = 0;
    uint32_t type = 0;
    uint8_t frac = 0;
    bool set = false;  // given by GXSetVtxAttrFmt
};

// Halves of the two colour channels: COLOR0, COLOR1, ALPHA0, ALPHA1.
struct ChanCtrl {
    bool enable = false;
    uint8_t ambSrc = GX_SRC_REG;
    uint8_t matSrc = GX_SRC_VTX;
    uint8_t lightMask = 0;
    uint8_t diffFn = GX_DF_NONE;
    uint8_t attnFn = GX_AF_NONE;
};

struct Light {
    float color[4] = {0, 0, 0, 0};  // 0..255
    float pos[3] = {0, 0, 0};
    float halfAngle[3] = {0, 0, 1};
    float a[3] = {1, 0, 0};
    float k[3] = {1, 0, 0};
};

struct TexGen {
    uint32_t type = GX_TG_MTX2x4;
    uint32_t src = GX_TG_TEX0;
    uint32_t mtx = GX_IDENTITY;
    bool normalize = false;
    uint32_t postMtx = GX_PTIDENTITY;
};

struct TevStage {
    uint8_t colorIn[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC};
    uint8_t alphaIn[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA};
    // op, bias, scale, clamp, output register; [0] colour, [1] alpha
    uint8_t op[2] = {GX_TEV_ADD, GX_TEV_ADD};
    uint8_t bias[2] = {GX_TB_ZERO, GX_TB_ZERO};
    uint8_t scale[2] = {GX_CS_SCALE_1, GX_CS_SCALE_1};
    bool clamp[2] = {true, true};
    uint8_t out[2] = {GX_TEVPREV, GX_TEVPREV};
    uint8_t texCoord = GX_TEXCOORD_NULL;
    uint8_t texMap = GX_TEXMAP_NULL;
    uint8_t channel = GX_COLOR0A0;
    uint8_t rasSwap = 0;
    uint8_t texSwap = 0;
    uint8_t kcsel = GX_TEV_KCSEL_1;
    uint8_t kasel = GX_TEV_KASEL_1;
};

struct Rect {
    uint32_t left = 0, top = 0, width = 0, height = 0;
};

// A primitive being sent between GXBegin and GXEnd, checked call by call
// against the vertex description.
struct Assembly {
    bool open = false;
    bool broken = false;  // dropped from a fault on; the fault was reported
    bool full = false;    // data past the count came and was ignored
    bool undrawn = false;  // begun while the layer draws nothing: its data is not kept
    uint8_t prim = 0;
    uint8_t fmt = 0;
    uint16_t count = 0;
    uint16_t done = 0;  // vertices complete
    // The calls one vertex takes: the slot and its form (direct or index),
    // and for a normal the part (0 normal, 1 binormal, 2 tangent).
    struct Step {
        uint8_t slot;
        uint8_t type;
        uint8_t part;
    };
    Step steps[SLOT_COUNT + 2];
    uint8_t stepCount = 0;
    uint8_t step = 0;
    size_t headerAt = 0;  // where the primitive starts in its sink
};

// A display list being recorded.
struct ListSink {
    bool open = false;
    bool overflow = false;
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
};

// A vertex as decoded from its data: attributes absent from the description
// are zero (colours white).
struct RawVertex {
    float pos[3];
    float nbt[3][3];  // normal, binormal, tangent
    uint8_t color[2][4];
    float tex[8][2];
};

// A vertex after transform, lighting and coordinate generation: its clip
// position and the values interpolated across primitives (varyings): the
// two colour channels (0..255) and eight texture coordinates (s, t, q).
constexpr int kVarColor = 0;  // channel c at kVarColor + 4 c
constexpr int kVarTex = 8;    // coordinate n at kVarTex + 3 n
constexpr int kVarCount = kVarTex + 3 * GX_MAX_TEXCOORD;
struct XVertex {
    float clip[4];
    float var[kVarCount];
    // Set by PrepareVertex: a bit per clip plane the vertex lies outside of
    // (kClipInvalid for coordinates that are not finite) and, inside all of
    // them, its screen position, window depth and 1/w.
    uint32_t clipOut;
    double sx, sy, sz, siw;
};
constexpr uint32_t kClipInvalid = 0x100;

// Texture memory decoded for sampling, like the hardware's texture cache:
// every level of a texture as words red | green << 8 | blue << 16 |
// alpha << 24 in rows. Whatever may change texture memory (GXInvalidateTexAll,
// GXInitTexObj on it, a texture copy into it) marks the textures there
// stale; a stale texture is compared with its memory (by a hash of the
// bytes) before its next use and decoded again if they differ.
// The last texture copy, as it left its destination: the bytes of its
// rows of tiles, and what they were made of (the copy's settings and the
// count of changes to the EFB's colours, or to its depths for Z16).
struct LastTexCopy {
    const uint8_t* dest = nullptr;
    uint32_t format = 0, dstWidth = 0, dstHeight = 0;
    Rect src{};
    uint64_t changes = 0;
    std::vector<uint8_t> bytes;  // empty: no copy to compare with
};

struct DecodedTexture {
    const uint8_t* image = nullptr;
    uint32_t format = 0, width = 0, height = 0, levels = 0;
    size_t rawBytes = 0;
    uint64_t hash = 0;
    bool stale = false;
    uint64_t lastUse = 0;
    std::vector<uint32_t> texels;
};

// A vertex transformed in the current primitive, kept under its index
// bytes: a mesh's corners share vertices, so each is transformed once.
struct CachedVertex {
    uint32_t generation;
    uint8_t key[16];
    XVertex vertex;
};
constexpr uint32_t kVertexCacheSlots = 256;

struct State {
    // Vertices
    uint8_t desc[SLOT_COUNT];
    AttrFmt fmt[GX_MAX_VTXFMT][SLOT_COUNT];
    const uint8_t* arrayBase[SLOT_COUNT];
    uint32_t arrayStride[SLOT_COUNT];

    // Transform
    float posMtx[GX_MAX_PNMTX][3][4];
    float nrmMtx[GX_MAX_PNMTX][3][3];
    float texMtx[GX_MAX_TEXMTX][3][4];
    float ptMtx[GX_MAX_PTTEXMTX][3][4];
    float proj[4][4];
    uint32_t projType;
    uint32_t currentMtx;
    float vpLeft, vpTop, vpWidth, vpHeight, vpNear, vpFar;
    float vpJitter;  // added to screen y
    float zScale, zOffset;
    uint32_t scLeft, scTop, scRight, scBottom;  // clamped to the EFB, right and bottom exclusive
    uint32_t cullMode;
    uint32_t lineWidth;  // sixths of a pixel
    uint32_t numTexGens;
    TexGen texGen[GX_MAX_TEXCOORD];

    // Lighting
    uint32_t numChans;
    ChanCtrl chan[4];
    GXColor ambColor[2];
    GXColor matColor[2];
    Light lights[8];

    // Textures
    GXTexObj maps[GX_MAX_TEXMAP];
    bool mapLoaded[GX_MAX_TEXMAP];

    // Texture environment
    uint32_t numStages;
    TevStage stages[GX_MAX_TEVSTAGE];
    int32_t tevReg[4][4];  // PREV, REG0, REG1, REG2: red, green, blue, alpha
    GXColor kColor[4];
    uint8_t swapTable[4][4];

    // Pixel engine
    uint32_t pixelFmt;
    bool colorUpdate, alphaUpdate;
    bool zEnable, zUpdate;
    uint32_t zFunc;
    uint32_t blendMode, blendSrc, blendDst;
    uint32_t alphaComp[2];
    uint8_t alphaRef[2];
    uint32_t alphaOp;
    uint32_t fogType;
    float fogStart, fogEnd, fogNear, fogFar;
    GXColor fogColor;

    // Copies
    GXColor clearColor;
    uint32_t clearZ;
    Rect dispSrc;
    uint32_t dispDstWidth, dispDstHeight;
    float dispYScale;
    bool vfEnable;
    uint8_t vfilter[7];
    Rect texSrc;
    uint32_t texDstWidth, texDstHeight;
    uint32_t texDstFmt;
    bool texDstMipmap;

    // Primitive assembly and display lists
    Assembly assembly;
    ListSink list;
    std::vector<uint8_t> immediate;  // the vertex data of an immediate primitive
    CachedVertex vertexCache[kVertexCacheSlots];
    uint32_t cacheGeneration;

    std::vector<DecodedTexture> textures;
    uint64_t primitiveCount;  // marks the textures a primitive uses

    // Whether every EFB pixel in the rectangle efbUniformLeft..Right (right
    // exclusive) x efbUniformTop..Bottom is known to hold efbUniformColor and
    // efbUniformDepth: from a clear until anything else writes into the EFB.
    // Copies from inside it then need not read the EFB, and a clear inside it
    // to the values it holds need not write it.
    bool efbUniform = false;
    uint32_t efbUniformLeft = 0, efbUniformTop = 0, efbUniformRight = 0, efbUniformBottom = 0;
    uint32_t efbUniformColor = 0, efbUniformDepth = 0;
    // Whether every EFB pixel in efbColorLeft..Right x efbColorTop..Bottom
    // is known to hold efbUniformColor: the colours of the uniform
    // rectangle as the clear (or GXInit) that made it left them, kept while
    // only depths change (a clear of depth alone, a primitive that writes
    // no colour). It holds wherever the uniform rectangle does; copies of
    // colours from inside it need not read the EFB.
    bool efbColorUniform = false;
    uint32_t efbColorLeft = 0, efbColorTop = 0, efbColorRight = 0, efbColorBottom = 0;
    // Whether the words of efbColor and efbDepth inside the uniform
    // rectangle are still to be written with its values: a clear of colour
    // and depth puts its fill off until a pixel is read or written one by
    // one (SettleEfb), so a frame nothing draws into fills nothing, and a
    // rectangle cleared again before that is filled once. Only while
    // efbUniform holds.
    bool efbFillPending = false;
    // A clear of depth alone puts its fill off as well: the depth words in
    // efbDepthLeft..Right x efbDepthTop..Bottom are still to be written
    // with efbDepthValue (never while efbFillPending holds, which is older
    // and written first). Readers of colour alone leave it put off, and a
    // clear of depth inside it to its value writes nothing.
    bool efbDepthPending = false;
    uint32_t efbDepthLeft = 0, efbDepthTop = 0, efbDepthRight = 0, efbDepthBottom = 0;
    uint32_t efbDepthValue = 0;

    // The embedded frame buffer, kEfbWidth x kEfbHeight words each: colour
    // as bytes red, green, blue, alpha in a word (red lowest), depth on the
    // 24-bit scale. Allocated with the state and never freed; its pages are
    // touched only once something settles them.
    uint32_t* efbColor = nullptr;
    uint32_t* efbDepth = nullptr;
    // Counts of what may have changed the EFB's colours and its depths
    // (draws, pixels written, clears, GXInit), and the last texture copy: a
    // copy made again of the same EFB into a destination that still holds
    // its bytes writes nothing.
    uint64_t efbColorChanges = 0, efbDepthChanges = 0;
    LastTexCopy lastTexCopy;
};

State& St();

// Write a put-off clear fill into the EFB's words (gxcopy.cpp): of colour
// and depth, and of depth alone.
void FillPendingEfb(State& s);
void FillPendingDepth(State& s);
// Makes the EFB's colour words hold what the EFB holds: called before
// colours alone are read.
inline void SettleEfbColor(State& s) {
    if (s.efbFillPending) FillPendingEfb(s);
}
// Makes the EFB's words hold what the EFB holds: called before a pixel is
// read or written one by one.
inline void SettleEfb(State& s) {
    if (s.efbFillPending) FillPendingEfb(s);
    if (s.efbDepthPending) FillPendingDepth(s);
}
// Settles the EFB before pixels are written one by one, which ends its
// uniform rectangle (and its uniform colours).
inline void TouchEfb(State& s) {
    SettleEfb(s);
    s.efbUniform = false;
    s.efbColorUniform = false;
    ++s.efbColorChanges;
    ++s.efbDepthChanges;
}
// As TouchEfb, before depths alone are written: the colours stay as they were.
inline void TouchEfbDepth(State& s) {
    SettleEfb(s);
    s.efbUniform = false;
    ++s.efbDepthChanges;
}
// The EFB is uniform in left..right x top..bottom from here on, its colours too.
inline void SetEfbUniform(State& s, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    s.efbUniform = s.efbColorUniform = true;
    s.efbUniformLeft = s.efbColorLeft = left;
    s.efbUniformTop = s.efbColorTop = top;
    s.efbUniformRight = s.efbColorRight = right;
    s.efbUniformBottom = s.efbColorBottom = bottom;
}

// Reports a fault of the caller on the report channel, as "GX: ...".
void Fault(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The call log (gxhost.h).
extern GXHostCallSink g_CallSink;
// Whether primitives are drawn and copies write (GXHostSetDrawing).
extern bool g_Drawing;
void LogCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
#define GX_LOG_CALL(...)                                   \
    do {                                                   \
        if (::gxint::g_CallSink) ::gxint::LogCall(__VA_ARGS__); \
    } while (0)

// Defaults of the parts of the state (GXInit).
void ResetVertexState(State& s);
void ResetTransformState(State& s);
void ResetLightState(State& s);
void ResetTevState(State& s);

// Runs one primitive of the host encoding: count vertices of data, whose
// size the caller has checked against the current description.
void ExecutePrimitive(uint8_t prim, uint8_t fmt, uint16_t count, const uint8_t* data);
// Bytes one vertex takes under the current description; 0 when the
// description or the format cannot be drawn (the reason is reported), or
// when needArrays is set and an indexed attribute has no array.
uint32_t VertexSize(uint8_t fmt, const char* caller, bool needArrays);

// What a primitive's pixels read of its vertices: colour channels and
// texture coordinates (a depth-only primitive reads neither).
struct VertexNeeds {
    bool color[2];
    bool texCoords;
};

// Transform, lighting and coordinate generation of one vertex (lighting
// and coordinates only as far as needed).
void TransformVertex(const RawVertex& in, bool hasNormal, const VertexNeeds& needs, XVertex& out);

// Primitive drawing: called once per primitive before its vertices, and
// once for each vertex after its transform.
VertexNeeds BeginPrimitive();
void PrepareVertex(XVertex& v);
void DrawTriangle(const XVertex& a, const XVertex& b, const XVertex& c);
void DrawLine(const XVertex& a, const XVertex& b);

// Marks the decoded textures whose memory overlaps [begin, end) stale; all
// of them without a range.
void MarkTexturesStale(const void* begin = nullptr, const void* end = nullptr);

// The tile geometry of a texture format (GX_TF_*): returns the tiles in a
// row of a level width wide, 0 for an unknown format.
uint32_t TileLayout(uint32_t format, uint32_t width, uint32_t* tileWidth, uint32_t* tileHeight, uint32_t* tileBytes);

// Bit replication of a field of n bits to 8 bits.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Expand4(uint32_t v) { return (v << 4) | v; }
inline uint32_t Expand3(uint32_t v) { return (v << 5) | (v << 2) | (v >> 1); }

inline uint32_t PackColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// A colour as the EFB's pixel format stores it.
inline uint32_t QuantiseColor(uint32_t pixelFmt, uint32_t r, uint32_t g, uint32_t b) {
    if (pixelFmt == GX_PF_RGB565_Z16) {
        r = Expand5(r >> 3);
        g = Expand6(g >> 2);
        b = Expand5(b >> 3);
    }
    return PackColor(r, g, b, 255);
}

inline uint32_t QuantiseDepth(uint32_t pixelFmt, uint32_t z) {
    z &= kMaxDepth;
    return pixelFmt == GX_PF_RGB565_Z16 ? (z & 0xFFFF00) : z;
}

}  // namespace gxint
