// The pixel pipeline of one primitive, compiled from the state when the
// primitive starts: texture samplers and TEV stages in a form the pixel loop
// runs without looking anything up, and the sampling and stage arithmetic
// it runs per pixel.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/gx/gxstate.h"

namespace gxint {

// Reads one texel of a level (x and y inside it) as red | green << 8 |
// blue << 16 | alpha << 24.
typedef uint32_t (*TexelFetch)(const uint8_t* level, uint32_t tilesPerRow, uint32_t x, uint32_t y);

constexpr int kMaxLevels = 11;  // 1024 x 1024 down to 1 x 1

struct SamplerLevel {
    const uint8_t* data;
    int32_t width, height;
    uint32_t tilesPerRow;
};

struct Sampler {
    bool valid = false;  // a map without object, data or size reads (0, 0, 0, 255)
    TexelFetch fetch = nullptr;
    uint8_t wrapS = GX_CLAMP, wrapT = GX_CLAMP;
    bool magLinear = false, minLinear = false;
    uint8_t mip = 0;       // 0 level 0 only, 1 nearest level, 2 between levels
    bool needLod = false;  // minification and magnification differ, or levels are used
    float lodBias = 0, minLod = 0, maxLod = 0;
    int levels = 0;
    SamplerLevel level[kMaxLevels];
};

void BuildSampler(const GXTexObj& obj, bool loaded, Sampler& out);

// The per-pixel source vectors of the TEV: the four registers, the stage's
// texel and rasterised colour after their swaps, its konst value, and the
// constants (0, 255, 128).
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

struct PStage {
    // Inputs a, b, c, d per lane (red, green, blue from the colour inputs,
    // alpha from the alpha input) as indices into the flat source vectors.
    uint8_t in[4][4];
    int32_t sign[4];
    int32_t bias[4];
    int32_t mul[4];
    int32_t shift[4];
    int32_t lo[4], hi[4];
    uint8_t outColor, outAlpha;
    bool compareColor, compareAlpha;
    bool useTex, useRas;
    uint8_t texCoord;  // varying of s' (then t', q')
    uint8_t sampler;
    int8_t chan;  // 0, 1, or -1 for no colour
    uint8_t rasSwap[4], texSwap[4];
    int32_t konst[4];
};

struct Pipe {
    uint32_t numStages;
    PStage stages[GX_MAX_TEVSTAGE];
    int32_t regInit[4][4];
    Sampler samplers[GX_MAX_TEXMAP];
    // Which varyings the stages read: colour channels, texture coordinates.
    bool useColor[2];
    uint32_t texCoordMask;
    uint8_t varIndex[32];
    uint32_t varCount;

    // Pixel engine
    uint32_t pixelFmt;
    bool zEnable, zUpdate;
    uint32_t zFunc;
    bool earlyZ;     // nothing after the TEV can drop the pixel
    bool depthOnly;  // colour is neither written nor able to drop the pixel
    bool colorUpdate;
    bool blend;
    uint32_t blendSrc, blendDst;
    bool alphaTest;
    bool alphaPass[256];
    bool fog;
    double fogNear, fogFar, fogStart, fogEnd;
    int32_t fogColor[3];
};

void CompileTev(const State& s, Pipe& p);

// A texel position in 1/256 steps, rounded, bounded so that nothing
// overflows (NaN reads 0).
inline int32_t TexelFixed(float f) {
    double d = double(f) * 256.0;
    if (!(d > -268435456.0)) return d != d ? 0 : -268435456;
    if (d > 268435456.0) return 268435456;
    return int32_t(int64_t(d + 0.5 + 4294967296.0) - 4294967296LL);
}

inline int32_t WrapTexel(int32_t i, int32_t size, uint8_t mode) {
    if (mode == GX_CLAMP) return i < 0 ? 0 : (i >= size ? size - 1 : i);
    int32_t r = i % size;
    return r < 0 ? r + size : r;
}

inline void SampleLevel(const Sampler& sm, const SamplerLevel& lv, bool linear, float s, float t, int32_t out[4]) {
    int32_t u = TexelFixed(s * float(lv.width));
    int32_t v = TexelFixed(t * float(lv.height));
    if (!linear) {
        uint32_t x = uint32_t(WrapTexel(u >> 8, lv.width, sm.wrapS));
        uint32_t y = uint32_t(WrapTexel(v >> 8, lv.height, sm.wrapT));
        uint32_t c = sm.fetch(lv.data, lv.tilesPerRow, x, y);
        out[0] = int32_t(c & 0xFF);
        out[1] = int32_t((c >> 8) & 0xFF);
        out[2] = int32_t((c >> 16) & 0xFF);
        out[3] = int32_t(c >> 24);
        return;
    }
    u -= 128;
    v -= 128;
    int32_t fx = u & 255, fy = v & 255;
    int32_t x0 = u >> 8, y0 = v >> 8;
    uint32_t xa = uint32_t(WrapTexel(x0, lv.width, sm.wrapS)), xb = uint32_t(WrapTexel(x0 + 1, lv.width, sm.wrapS));
    uint32_t ya = uint32_t(WrapTexel(y0, lv.height, sm.wrapT)), yb = uint32_t(WrapTexel(y0 + 1, lv.height, sm.wrapT));
    uint32_t c00 = sm.fetch(lv.data, lv.tilesPerRow, xa, ya);
    uint32_t c10 = sm.fetch(lv.data, lv.tilesPerRow, xb, ya);
    uint32_t c01 = sm.fetch(lv.data, lv.tilesPerRow, xa, yb);
    uint32_t c11 = sm.fetch(lv.data, lv.tilesPerRow, xb, yb);
    int32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    for (int k = 0; k < 4; ++k) {
        int sh = 8 * k;
        int32_t sum = int32_t((c00 >> sh) & 0xFF) * w00 + int32_t((c10 >> sh) & 0xFF) * w10 +
                      int32_t((c01 >> sh) & 0xFF) * w01 + int32_t((c11 >> sh) & 0xFF) * w11;
        out[k] = (sum + 32768) >> 16;
    }
}

// lod is log2 of the texels of level 0 a pixel spans (before the bias);
// read only when the sampler needs it.
inline void SampleTexture(const Sampler& sm, float s, float t, float lod, int32_t out[4]) {
    if (!sm.valid) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 255;
        return;
    }
    if (!sm.needLod) {
        SampleLevel(sm, sm.level[0], sm.magLinear, s, t, out);
        return;
    }
    lod += sm.lodBias;
    if (!(lod > 0)) {
        SampleLevel(sm, sm.level[0], sm.magLinear, s, t, out);
        return;
    }
    if (lod < sm.minLod) lod = sm.minLod;
    if (lod > sm.maxLod) lod = sm.maxLod;
    if (sm.mip == 0) {
        SampleLevel(sm, sm.level[0], sm.minLinear, s, t, out);
    } else if (sm.mip == 1) {
        int l = int(lod + 0.5f);
        if (l >= sm.levels) l = sm.levels - 1;
        SampleLevel(sm, sm.level[l], sm.minLinear, s, t, out);
    } else {
        int l = int(lod);
        if (l >= sm.levels - 1) {
            SampleLevel(sm, sm.level[sm.levels - 1], sm.minLinear, s, t, out);
            return;
        }
        int32_t f = int32_t((lod - float(l)) * 256.0f);
        int32_t a[4], b[4];
        SampleLevel(sm, sm.level[l], sm.minLinear, s, t, a);
        SampleLevel(sm, sm.level[l + 1], sm.minLinear, s, t, b);
        for (int k = 0; k < 4; ++k) out[k] = (a[k] * (256 - f) + b[k] * f + 128) >> 8;
    }
}

inline int32_t Clamp8(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// One TEV stage on the source vectors src (SRC_COUNT x 4, flat).
inline void RunStage(const PStage& st, int32_t* src) {
    int32_t a[4], b[4], c[4], d[4], r[4];
    for (int l = 0; l < 4; ++l) {
        a[l] = Clamp8(src[st.in[0][l]]);
        b[l] = Clamp8(src[st.in[1][l]]);
        c[l] = Clamp8(src[st.in[2][l]]);
        d[l] = src[st.in[3][l]];
    }
    for (int l = 0; l < 4; ++l) {
        int32_t cc = c[l] + (c[l] >> 7);
        int32_t lerp = (a[l] * (256 - cc) + b[l] * cc) >> 8;
        int32_t v = ((d[l] + st.sign[l] * lerp + st.bias[l]) * st.mul[l]) >> st.shift[l];
        r[l] = v < st.lo[l] ? st.lo[l] : (v > st.hi[l] ? st.hi[l] : v);
    }
    if (st.compareColor || st.compareAlpha) {
        // Green x 256 + red of inputs a and b (their colour lanes).
        bool greater = a[1] * 256 + a[0] > b[1] * 256 + b[0];
        int first = st.compareColor ? 0 : 3, last = st.compareAlpha ? 4 : 3;
        for (int l = first; l < last; ++l) {
            int32_t v = d[l] + (greater ? c[l] : 0);
            r[l] = v < st.lo[l] ? st.lo[l] : (v > st.hi[l] ? st.hi[l] : v);
        }
    }
    int32_t* oc = src + 4 * st.outColor;
    oc[0] = r[0];
    oc[1] = r[1];
    oc[2] = r[2];
    src[4 * st.outAlpha + 3] = r[3];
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
