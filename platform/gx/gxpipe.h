// The pixel pipeline of one primitive, compiled from the state when the
// primitive starts: texture samplers and TEV stages in a form the pixel loop
// runs without looking anything up. The loop shades several pixels at once,
// one in each lane of a vector, so the stage arithmetic and the filtering
// run as vector operations.
#pragma once

#include <cstdint>

#include "platform/gx/gxstate.h"

namespace gxint {

// Pixels shaded side by side, one a lane (GCC and Clang vector extensions).
constexpr int kLanes = 4;
typedef int32_t vint __attribute__((vector_size(4 * kLanes)));
typedef uint32_t vuint __attribute__((vector_size(4 * kLanes)));
typedef float vfloat __attribute__((vector_size(4 * kLanes)));

inline vint Splat(int32_t v) { return vint{} + v; }
inline vfloat SplatF(float v) { return vfloat{} + v; }
inline vint Select(vint mask, vint a, vint b) { return (a & mask) | (b & ~mask); }
inline vint Clamp(vint v, vint lo, vint hi) {
    v = Select(v < lo, lo, v);
    return Select(v > hi, hi, v);
}

constexpr int kMaxLevels = 11;  // 1024 x 1024 down to 1 x 1

struct SamplerLevel {
    const uint32_t* texels;  // decoded, in rows
    int32_t width, height;
};

struct Sampler {
    bool valid = false;  // a map without object, data or size reads (0, 0, 0, 255)
    bool opaque = false;  // the format has no alpha (it reads 255)
    uint8_t wrapS = GX_CLAMP, wrapT = GX_CLAMP;
    bool magLinear = false, minLinear = false;
    uint8_t mip = 0;       // 0 level 0 only, 1 nearest level, 2 between levels
    bool needLod = false;  // minification and magnification differ, or levels are used
    float lodBias = 0, minLod = 0, maxLod = 0;
    int levels = 0;
    SamplerLevel level[kMaxLevels];
};

// A sampler for a texture object (loaded on a map, or not), its texels
// decoded (or found decoded) in the state's texture cache.
void BuildSampler(State& s, const GXTexObj& obj, bool loaded, Sampler& out);

// Samples the lanes' coordinates into red, green, blue and alpha vectors;
// lod (log2 of the texels of level 0 a pixel spans, before the bias) is
// read only when the sampler needs it.
void SampleLanes(const Sampler& sm, vfloat s, vfloat t, const float lod[kLanes], vint out[4]);

// The TEV's source vectors, four components each: the four registers, the
// stage's texel and rasterised colour after their swaps, its konst value,
// and the constants (0, 255, 128, 0).
enum TevSource : uint8_t {
    SRC_PREV = 0,
    SRC_REG0,
    SRC_REG1,
    SRC_REG2,
    SRC_TEX,
    SRC_RAS,
    SRC_KONST,
    SRC_CONST,
    SRC_COUNT,
};

// The sampler of a stage without a map or texture coordinate: it reads
// (0, 0, 0, 255) like a map without a texture.
constexpr uint8_t kNoSampler = GX_MAX_TEXMAP;

struct PStage;
// Where a stage reads its inputs a, b, c, d, per component: the registers,
// its texel and rasterised colour (through their swaps), its konst value or
// the constants.
typedef const vint* StageInputs[4][4];
// Runs the colour components (or the alpha component) of a stage without a
// compare operation into res, specialised for its lerp, operation and clamps.
typedef void (*StageComps)(const PStage& st, const StageInputs& in, vint* res);

struct PStage {
    vint konst[4];
    vint loV[4], hiV[4];  // lo and hi in every lane
    StageComps colorComps, alphaComps;
    // Inputs a, b, c, d per component (red, green, blue from the colour
    // inputs, alpha from the alpha input) as source x 4 + component.
    uint8_t in[4][4];
    // The lerp per component: 0 when a and b are zero, 1 a (c is zero),
    // 2 b (c is one), 3 worked out.
    uint8_t lerp[4];
    bool sub[4];
    bool scaled[4];  // a bias or a scale applies
    int32_t bias[4];
    uint8_t shl[4], shr[4];
    int32_t lo[4], hi[4];
    // Which clamps can change a value, from the ranges the sources can
    // hold: of the inputs a, b, c to 0..255, and of the result to lo..hi.
    bool clampIn[4], clampLo[4], clampHi[4];
    uint8_t outColor, outAlpha;
    bool compareColor, compareAlpha;  // then both parts run the general way
    bool runColor, runAlpha;          // the part makes a value the output reads
    bool useTex, useRas;
    uint8_t texCoord;  // 0..7
    uint8_t sampler;   // kNoSampler without a map or coordinate
    int8_t chan;  // 0, 1, or -1 for no colour
    uint8_t rasSwap[4], texSwap[4];
};

struct Pipe {
    uint32_t numStages;
    PStage stages[GX_MAX_TEVSTAGE];
    vint regInit[4 * 4];
    vint constants[4];  // 0, 255, 128, 0
    // Register components (4 r + c) whose start value a stage or the output reads.
    uint8_t regInitList[16];
    uint32_t regInitCount;
    bool clampOut;     // the stages may leave PREV outside 0..255
    Sampler samplers[GX_MAX_TEXMAP + 1];  // the last one is never valid
    // Which varyings the stages read, and where each sits among the
    // interpolated ones (compact order varIndex).
    bool useColor[2];
    uint8_t colorComps[2];  // components of each channel read (bits 1 << c)
    uint32_t texCoordMask;
    bool texAffine[GX_MAX_TEXCOORD];  // q is 1: s' and t' divide by 1/w
    uint8_t colorVar[2][4];  // of the components read
    uint8_t texVar[GX_MAX_TEXCOORD];
    uint8_t varIndex[kVarCount];
    uint32_t varCount;
    bool needInvW;

    // Pixel engine
    uint32_t pixelFmt;
    bool zEnable, zUpdate;
    uint32_t zFunc;
    bool earlyZ;     // nothing after the TEV can drop the pixel
    bool depthOnly;  // colour is neither written nor able to drop the pixel
    bool colorUpdate;
    bool blend;
    uint32_t blendSrc, blendDst;
    bool plainWrite;  // no alpha compare, fog or late depth: the lanes write together
    bool alphaTest;
    bool alphaPass[256];
    bool fog;
    double fogNear, fogFar, fogStart, fogEnd;
    int32_t fogColor[3];
};

// alphaNeeded: the alpha compare or blending reads the stages' alpha.
void CompileTev(const State& s, Pipe& p, bool alphaNeeded);

inline vint Clamp8(vint v) { return Clamp(v, Splat(0), Splat(255)); }

// One component of a stage: d +/- lerp (a, b, c), lerp = (a (256 - c') +
// b c') >> 8 with c' = c + (c >> 7), plus the bias, scaled, clamped.
template <int Lerp, bool Sub, bool Lo, bool Hi>
inline vint StageComp(const PStage& st, const StageInputs& in, int k) {
    vint a = *in[0][k], b = *in[1][k], c = *in[2][k], d = *in[3][k];
    if (st.clampIn[k]) {
        a = Clamp8(a);
        b = Clamp8(b);
        c = Clamp8(c);
    }
    vint lerp;
    if (Lerp == 0) {
        lerp = Splat(0);
    } else if (Lerp == 1) {
        lerp = a;
    } else if (Lerp == 2) {
        lerp = b;
    } else {
        // a (256 - c') + b c' = 256 a + (b - a) c'; the product (at most
        // 255 x 256 in size) is exact in float, which multiplies lanes cheaply.
        vint cc = c + (c >> 7);
        vfloat product = __builtin_convertvector(b - a, vfloat) * __builtin_convertvector(cc, vfloat);
        lerp = ((a << 8) + __builtin_convertvector(product, vint)) >> 8;
    }
    vint v = Sub ? d - lerp : d + lerp;
    if (st.scaled[k]) v = ((v + st.bias[k]) << st.shl[k]) >> st.shr[k];
    if (Lo) v = Select(v < st.loV[k], st.loV[k], v);
    if (Hi) v = Select(v > st.hiV[k], st.hiV[k], v);
    return v;
}

template <int Lerp, bool Sub, bool Lo, bool Hi, int First, int Count>
void StageCompsOf(const PStage& st, const StageInputs& in, vint* res) {
    for (int k = First; k < First + Count; ++k) res[k] = StageComp<Lerp, Sub, Lo, Hi>(st, in, k);
}

// The specialisation for a part (colour or alpha) of a stage.
StageComps PickStageComps(int lerp, bool sub, bool lo, bool hi, bool alpha);

// One TEV stage: reads its inputs, writes its result into the registers
// (PREV, REG0, REG1, REG2, four components each).
inline void RunStage(const PStage& st, const StageInputs& in, vint* regs) {
    vint res[4];
    if (!st.compareColor && !st.compareAlpha) {
        if (st.runColor) st.colorComps(st, in, res);
        if (st.runAlpha) st.alphaComps(st, in, res);
    } else {
        // Compare stages add c where a's green x 256 + red exceeds b's (their
        // colour components); the other part runs as usual.
        vint a[4], b[4], c[4], d[4];
        for (int k = 0; k < 4; ++k) {
            a[k] = Clamp8(*in[0][k]);
            b[k] = Clamp8(*in[1][k]);
            c[k] = Clamp8(*in[2][k]);
            d[k] = *in[3][k];
        }
        vint greater = (a[1] << 8) + a[0] > (b[1] << 8) + b[0];
        if (!st.compareColor && st.runColor) st.colorComps(st, in, res);
        if (!st.compareAlpha && st.runAlpha) st.alphaComps(st, in, res);
        for (int k = st.compareColor ? 0 : 3; k < (st.compareAlpha ? 4 : 3); ++k) {
            res[k] = Clamp(d[k] + (c[k] & greater), Splat(st.lo[k]), Splat(st.hi[k]));
        }
    }
    if (st.runColor) {
        vint* oc = regs + 4 * st.outColor;
        oc[0] = res[0];
        oc[1] = res[1];
        oc[2] = res[2];
    }
    if (st.runAlpha) regs[4 * st.outAlpha + 3] = res[3];
}

inline bool Compare(uint32_t func, uint32_t a, uint32_t b) {
    switch (func) {
        case GX_NEVER:
            return false;
        case GX_LESS:
            return a < b;
        case GX_EQUAL:
            return a == b;
        case GX_LEQUAL:
            return a <= b;
        case GX_GREATER:
            return a > b;
        case GX_NEQUAL:
            return a != b;
        case GX_GEQUAL:
            return a >= b;
        default:
            return true;
    }
}

}  // namespace gxint
