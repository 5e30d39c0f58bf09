// Textures: the tiled formats (sizes and texel reads), texture objects and
// the maps they are loaded on, and the samplers built from them.
#include <cmath>
#include <cstring>

#include "platform/gx/gxpipe.h"

using namespace gxint;

namespace gxtexture {

constexpr uint32_t kMagic = 0x47585458;  // "GXTX"
constexpr uint32_t kMaxSide = 1024;

inline uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// The lanes' texel channels from their packed red | green << 8 |
// blue << 16 | alpha << 24.
inline void Unpack(vuint p, vint out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = vint((p >> (8 * k)) & 0xFF);
}

// Bit replication of a field of n bits to 8 bits, in every lane.
inline vint Expand(vint v, int bits) {
    switch (bits) {
        case 3:
            return (v << 5) | (v << 2) | (v >> 1);
        case 4:
            return (v << 4) | v;
        case 5:
            return (v << 3) | (v >> 2);
        default:
            return (v << 2) | (v >> 4);
    }
}

// Each format's texel layout: the byte offset of a texel splits into a part
// of its row and a part of its column (so a bilinear footprint's four
// texels share them); Raw reads the texel's bits there and Decode turns the
// lanes' texel bits into their red, green, blue and alpha.

// Row of tiles times the bytes of one (at most 256 x 16384: exact in float,
// which multiplies lanes cheaply).
inline vint TileRows(vint rows, int32_t rowBytes) {
    return __builtin_convertvector(__builtin_convertvector(rows, vfloat) * float(rowBytes), vint);
}

// The formats whose tiles hold rows of 8 bytes, a row's texels in order
// (all but CMPR) also say so for decoding a row at a time: kRowTexels
// texels to a tile's row, the tiles kTileBytes apart, and RowRaw reads the
// bits of kLanes texels from texel first of a tile's row at p.

// 8 x 4 tiles of one byte a texel.
struct Bytes8x4 {
    static vint Row(vint y, int32_t rowBytes) { return TileRows(y >> 2, rowBytes) + ((y & 3) << 3); }
    static vint Col(vint x) { return ((x >> 3) << 5) + (x & 7); }
    static uint32_t Raw(const uint8_t* d, uint32_t at, uint32_t, uint32_t) { return d[at]; }
    static constexpr int32_t kRowTexels = 8, kTileBytes = 32;
    static vuint RowRaw(const uint8_t* p, int32_t first) {
        return vuint{p[first], p[first + 1], p[first + 2], p[first + 3]};
    }
};

// 4 x 4 tiles of two bytes a texel, big-endian.
struct Pairs4x4 {
    static vint Row(vint y, int32_t rowBytes) { return TileRows(y >> 2, rowBytes) + ((y & 3) << 3); }
    static vint Col(vint x) { return ((x >> 2) << 5) + ((x & 3) << 1); }
    static uint32_t Raw(const uint8_t* d, uint32_t at, uint32_t, uint32_t) { return Be16(d + at); }
    static constexpr int32_t kRowTexels = 4, kTileBytes = 32;
    static vuint RowRaw(const uint8_t* p, int32_t) { return vuint{Be16(p), Be16(p + 2), Be16(p + 4), Be16(p + 6)}; }
};

struct TexelsI8 : Bytes8x4 {
    static void Decode(vuint raw, vint out[4]) { out[0] = out[1] = out[2] = out[3] = vint(raw); }
};

// Alpha in the high nibble.
struct TexelsIA4 : Bytes8x4 {
    static void Decode(vuint raw, vint out[4]) {
        out[0] = out[1] = out[2] = Expand(vint(raw & 15), 4);
        out[3] = Expand(vint(raw >> 4), 4);
    }
};

// Alpha byte first, then intensity.
struct TexelsIA8 : Pairs4x4 {
    static void Decode(vuint raw, vint out[4]) {
        out[0] = out[1] = out[2] = vint(raw & 0xFF);
        out[3] = vint(raw >> 8);
    }
};

struct TexelsRGB565 : Pairs4x4 {
    static void Decode(vuint raw, vint out[4]) {
        out[0] = Expand(vint(raw >> 11), 5);
        out[1] = Expand(vint((raw >> 5) & 63), 6);
        out[2] = Expand(vint(raw & 31), 5);
        out[3] = Splat(255);
    }
};

// Top bit set: opaque RGB555; clear: alpha 3 bits and RGB444.
struct TexelsRGB5A3 : Pairs4x4 {
    static void Decode(vuint raw, vint out[4]) {
        vint opaque = vint(raw & 0x8000) != 0;
        out[0] = Select(opaque, Expand(vint((raw >> 10) & 31), 5), Expand(vint((raw >> 8) & 15), 4));
        out[1] = Select(opaque, Expand(vint((raw >> 5) & 31), 5), Expand(vint((raw >> 4) & 15), 4));
        out[2] = Select(opaque, Expand(vint(raw & 31), 5), Expand(vint(raw & 15), 4));
        out[3] = Select(opaque, Splat(255), Expand(vint((raw >> 12) & 7), 3));
    }
};

// 64-byte tiles: the 16 alpha-red pairs, then the 16 green-blue pairs.
struct TexelsRGBA8 {
    static vint Row(vint y, int32_t rowBytes) { return TileRows(y >> 2, rowBytes) + ((y & 3) << 3); }
    static vint Col(vint x) { return ((x >> 2) << 6) + ((x & 3) << 1); }
    static uint32_t Raw(const uint8_t* d, uint32_t at, uint32_t, uint32_t) {
        return PackColor(d[at + 1], d[at + 32], d[at + 33], d[at]);
    }
    static void Decode(vuint raw, vint out[4]) { Unpack(raw, out); }
    static constexpr int32_t kRowTexels = 4, kTileBytes = 64;
    static vuint RowRaw(const uint8_t* p, int32_t) {
        return vuint{Raw(p, 0, 0, 0), Raw(p, 2, 0, 0), Raw(p, 4, 0, 0), Raw(p, 6, 0, 0)};
    }
};

// 8 x 8 tiles of four 4 x 4 blocks (top left, top right, bottom left,
// bottom right); a block holds two big-endian RGB565 colours and a byte of
// 2-bit indices per row, the leftmost texel's in the top bits. The offset
// is the block's; the texel's place in it comes from x and y.
struct TexelsCMPR {
    static vint Row(vint y, int32_t rowBytes) { return TileRows(y >> 3, rowBytes) + (((y >> 2) & 1) << 4); }
    static vint Col(vint x) { return ((x >> 3) << 5) + (((x >> 2) & 1) << 3); }
    static uint32_t Raw(const uint8_t* d, uint32_t at, uint32_t x, uint32_t y) {
        const uint8_t* b = d + at;
        uint32_t c0 = Be16(b), c1 = Be16(b + 2);
        uint32_t index = (b[4 + (y & 3)] >> (6 - 2 * (x & 3))) & 3;
        uint32_t e0[3] = {Expand5(c0 >> 11), Expand6((c0 >> 5) & 63), Expand5(c0 & 31)};
        uint32_t e1[3] = {Expand5(c1 >> 11), Expand6((c1 >> 5) & 63), Expand5(c1 & 31)};
        switch (index) {
            case 0:
                return PackColor(e0[0], e0[1], e0[2], 255);
            case 1:
                return PackColor(e1[0], e1[1], e1[2], 255);
            case 2:
                if (c0 > c1) {
                    return PackColor((2 * e0[0] + e1[0]) / 3, (2 * e0[1] + e1[1]) / 3, (2 * e0[2] + e1[2]) / 3, 255);
                }
                return PackColor((e0[0] + e1[0]) / 2, (e0[1] + e1[1]) / 2, (e0[2] + e1[2]) / 2, 255);
            default:
                if (c0 > c1) {
                    return PackColor((e0[0] + 2 * e1[0]) / 3, (e0[1] + 2 * e1[1]) / 3, (e0[2] + 2 * e1[2]) / 3, 255);
                }
                return 0;  // transparent black
        }
    }
    static void Decode(vuint raw, vint out[4]) { Unpack(raw, out); }
};

struct FormatInfo {
    uint32_t format;
    uint32_t tileWidth, tileHeight, tileBytes;
    bool sampled;  // false: a copy format only
};

const FormatInfo kFormats[] = {
    {GX_TF_I8, 8, 4, 32, true},     {GX_TF_IA4, 8, 4, 32, true},   {GX_TF_IA8, 4, 4, 32, true},
    {GX_TF_RGB565, 4, 4, 32, true}, {GX_TF_RGB5A3, 4, 4, 32, true}, {GX_TF_RGBA8, 4, 4, 64, true},
    {GX_TF_CMPR, 8, 8, 32, true},   {GX_TF_Z16, 4, 4, 32, false},
};

const FormatInfo* Find(uint32_t format) {
    for (const FormatInfo& f : kFormats) {
        if (f.format == format) return &f;
    }
    return nullptr;
}

uint32_t LevelSize(const FormatInfo& f, uint32_t width, uint32_t height) {
    uint32_t across = (width + f.tileWidth - 1) / f.tileWidth, down = (height + f.tileHeight - 1) / f.tileHeight;
    return across * down * f.tileBytes;
}

// Levels of the whole chain down to 1 x 1.
uint32_t ChainLength(uint32_t width, uint32_t height) {
    uint32_t n = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++n;
    }
    return n;
}

bool ValidFilter(uint32_t f) {
    return f == GX_NEAR || f == GX_LINEAR || f == GX_NEAR_MIP_NEAR || f == GX_LIN_MIP_LIN;
}

inline int32_t Wrap(int32_t i, int32_t size, uint8_t mode) {
    if (mode == GX_CLAMP) return i < 0 ? 0 : (i >= size ? size - 1 : i);
    if ((size & (size - 1)) == 0) return i & (size - 1);
    int32_t r = i % size;
    return r < 0 ? r + size : r;
}

// Texel positions in 1/256 steps: floor (f x 256 + 0.5) in every lane,
// bounded so that nothing overflows (NaN reads the lower bound).
inline vint FixedQuad(vfloat f) {
    f *= 256.0f;
    f = vfloat(Select(f > -268435456.0f, vint(f), vint(SplatF(-268435456.0f))));  // NaN too
    f = vfloat(Select(f < 268435456.0f, vint(f), vint(SplatF(268435456.0f))));
    vint r = __builtin_convertvector(f, vint);  // towards zero
    vfloat frac = f - __builtin_convertvector(r, vfloat);  // exact
    return r - (frac >= 0.5f) + (frac < -0.5f);  // masks are -1
}

// Texel numbers wrapped into 0 .. size - 1 by repetition, for sizes that
// are not powers of two.
__attribute__((noinline)) vint RepeatLanes(vint i, int32_t size) {
    vint out;
    for (int l = 0; l < kLanes; ++l) out[l] = Wrap(i[l], size, GX_REPEAT);
    return out;
}

// Texel numbers wrapped into 0 .. size - 1.
inline vint WrapQuad(vint i, int32_t size, uint8_t mode) {
    if (mode == GX_CLAMP) return Clamp(i, Splat(0), Splat(size - 1));
    if ((size & (size - 1)) == 0) return i & (size - 1);
    return RepeatLanes(i, size);
}

// A level of a texture in texture memory, in its format's tiles.
struct RawLevel {
    const uint8_t* data;
    int32_t width, height;
    int32_t rowBytes;  // bytes of a row of tiles
};

// The raw bits of the lanes' texels at columns x and rows y.
template <class T>
inline vuint RawLanes(const RawLevel& lv, vint x, vint y) {
    vint at = T::Row(y, lv.rowBytes) + T::Col(x);
    vuint raw;
    for (int l = 0; l < kLanes; ++l) raw[l] = T::Raw(lv.data, uint32_t(at[l]), uint32_t(x[l]), uint32_t(y[l]));
    return raw;
}

// A level decoded into rows of words red | green << 8 | blue << 16 | alpha << 24.
template <class T>
void DecodeLevel(const RawLevel& lv, uint32_t* out) {
    for (int32_t y = 0; y < lv.height; ++y) {
        for (int32_t x = 0; x < lv.width; x += kLanes) {
            vint xs;
            for (int l = 0; l < kLanes; ++l) xs[l] = x + l < lv.width ? x + l : lv.width - 1;
            vint c[4];
            T::Decode(RawLanes<T>(lv, xs, Splat(y)), c);
            vuint packed = vuint(c[0] | (c[1] << 8) | (c[2] << 16) | (c[3] << 24));
            for (int l = 0; l < kLanes && x + l < lv.width; ++l) out[size_t(y) * lv.width + x + l] = packed[l];
        }
    }
}

// As DecodeLevel, for the formats with rows of 8 bytes in their tiles: a
// line of texels is read along its tiles' rows. Texels right of the width
// in the last tile are read (tiles are whole in memory) but not kept.
template <class T>
void DecodeLevelRows(const RawLevel& lv, uint32_t* out) {
    static_assert(T::kRowTexels % kLanes == 0);
    for (int32_t y = 0; y < lv.height; ++y) {
        const uint8_t* row = lv.data + size_t(y >> 2) * size_t(lv.rowBytes) + size_t(y & 3) * 8;
        uint32_t* line = out + size_t(y) * size_t(lv.width);
        for (int32_t x = 0; x < lv.width; x += kLanes) {
            vint c[4];
            T::Decode(T::RowRaw(row + size_t(x / T::kRowTexels) * T::kTileBytes, x % T::kRowTexels), c);
            const vuint packed = vuint(c[0] | (c[1] << 8) | (c[2] << 16) | (c[3] << 24));
            if (lv.width - x >= kLanes) {
                memcpy(line + x, &packed, sizeof packed);
            } else {
                for (int32_t l = 0; x + l < lv.width; ++l) line[x + l] = packed[l];
            }
        }
    }
}

void DecodeLevelOf(uint32_t format, const RawLevel& lv, uint32_t* out) {
    switch (format) {
        case GX_TF_I8:
            return DecodeLevelRows<TexelsI8>(lv, out);
        case GX_TF_IA4:
            return DecodeLevelRows<TexelsIA4>(lv, out);
        case GX_TF_IA8:
            return DecodeLevelRows<TexelsIA8>(lv, out);
        case GX_TF_RGB565:
            return DecodeLevelRows<TexelsRGB565>(lv, out);
        case GX_TF_RGB5A3:
            return DecodeLevelRows<TexelsRGB5A3>(lv, out);
        case GX_TF_RGBA8:
            return DecodeLevelRows<TexelsRGBA8>(lv, out);
        default:
            return DecodeLevel<TexelsCMPR>(lv, out);
    }
}

// The lanes' decoded texels at indices at.
inline vuint Gather(const uint32_t* texels, vint at) {
    vuint out;
    for (int l = 0; l < kLanes; ++l) out[l] = texels[at[l]];
    return out;
}

// As Gather; lanes at consecutive indices (a span of a row drawn a texel a
// pixel) are read at once.
inline vuint GatherRow(const uint32_t* texels, vint at) {
    static_assert(kLanes == 4);
    if (at[1] == at[0] + 1 && at[2] == at[0] + 2 && at[3] == at[0] + 3) {
        vuint out;
        memcpy(&out, texels + at[0], sizeof out);
        return out;
    }
    return Gather(texels, at);
}

// Row starts of texel rows y in a level w texels wide (products below 2^20:
// exact in float, which multiplies lanes cheaply).
inline vint RowStarts(vint y, int32_t w) {
    if ((w & (w - 1)) == 0) return y << __builtin_ctz(uint32_t(w));
    return __builtin_convertvector(__builtin_convertvector(y, vfloat) * float(w), vint);
}

// Level lv's texels at the lanes' coordinates, nearest or through a
// bilinear footprint: (c00 w00 + c10 w10 + c01 w01 + c11 w11 + 32768) >> 16
// with weights in 1/256 steps.
void SampleLevel(const Sampler& sm, const SamplerLevel& lv, bool linear, vfloat s, vfloat t, vint out[4]) {
    vint u = FixedQuad(s * float(lv.width));
    vint v = FixedQuad(t * float(lv.height));
    if (!linear) {
        vint x = WrapQuad(u >> 8, lv.width, sm.wrapS), y = WrapQuad(v >> 8, lv.height, sm.wrapT);
        Unpack(Gather(lv.texels, RowStarts(y, lv.width) + x), out);
        return;
    }
    u -= 128;
    v -= 128;
    // Every lane on a texel's centre: the footprint's other three weights
    // are 0 and the sum is the texel x 65536 + 32768, so the texel itself.
    const vint fraction = (u | v) & 255;
    if (!(fraction[0] | fraction[1] | fraction[2] | fraction[3])) {
        static_assert(kLanes == 4);
        vint x = WrapQuad(u >> 8, lv.width, sm.wrapS), y = WrapQuad(v >> 8, lv.height, sm.wrapT);
        Unpack(GatherRow(lv.texels, RowStarts(y, lv.width) + x), out);
        if (sm.opaque) out[3] = Splat(255);
        return;
    }
    vint xa = WrapQuad(u >> 8, lv.width, sm.wrapS), xb = WrapQuad((u >> 8) + 1, lv.width, sm.wrapS);
    vint ya = WrapQuad(v >> 8, lv.height, sm.wrapT), yb = WrapQuad((v >> 8) + 1, lv.height, sm.wrapT);
    vint ra = RowStarts(ya, lv.width), rb = RowStarts(yb, lv.width);
    const vuint corner[4] = {Gather(lv.texels, ra + xa), Gather(lv.texels, ra + xb), Gather(lv.texels, rb + xa),
                             Gather(lv.texels, rb + xb)};
    // Every partial sum is an integer below 2^24, so float arithmetic is exact.
    vfloat wx = __builtin_convertvector(u & 255, vfloat), wy = __builtin_convertvector(v & 255, vfloat);
    vfloat ix = 256.0f - wx, iy = 256.0f - wy;
    const vfloat w[4] = {ix * iy, wx * iy, ix * wy, wx * wy};
    // Formats without alpha keep 255.
    const int channels = sm.opaque ? 3 : 4;
    for (int ch = 0; ch < channels; ++ch) {
        vfloat sum = SplatF(32768.0f);
        for (int k = 0; k < 4; ++k) {
            sum += __builtin_convertvector(vint((corner[k] >> (8 * ch)) & 0xFF), vfloat) * w[k];
        }
        out[ch] = __builtin_convertvector(sum, vint) >> 16;
    }
    if (sm.opaque) out[3] = Splat(255);
}

// One lane of one level (the other lanes repeat it).
void LaneLevel(const Sampler& sm, const SamplerLevel& lv, bool linear, float s, float t, int32_t out[4]) {
    vint c[4];
    SampleLevel(sm, lv, linear, SplatF(s), SplatF(t), c);
    for (int k = 0; k < 4; ++k) out[k] = c[k][0];
}

// One lane with its level of detail: magnification below level 0's texel
// size, else the level (or the two levels) the clamped value selects.
void SampleLane(const Sampler& sm, float s, float t, float lod, int32_t out[4]) {
    lod += sm.lodBias;
    if (!(lod > 0)) {
        LaneLevel(sm, sm.level[0], sm.magLinear, s, t, out);
        return;
    }
    if (lod < sm.minLod) lod = sm.minLod;
    if (lod > sm.maxLod) lod = sm.maxLod;
    if (sm.mip == 0) {
        LaneLevel(sm, sm.level[0], sm.minLinear, s, t, out);
    } else if (sm.mip == 1) {
        int l = int(lod + 0.5f);
        LaneLevel(sm, sm.level[l < sm.levels ? l : sm.levels - 1], sm.minLinear, s, t, out);
    } else {
        int l = int(lod);
        if (l >= sm.levels - 1) {
            LaneLevel(sm, sm.level[sm.levels - 1], sm.minLinear, s, t, out);
            return;
        }
        int32_t f = int32_t((lod - float(l)) * 256.0f);
        int32_t a[4], b[4];
        LaneLevel(sm, sm.level[l], sm.minLinear, s, t, a);
        LaneLevel(sm, sm.level[l + 1], sm.minLinear, s, t, b);
        for (int k = 0; k < 4; ++k) out[k] = (a[k] * (256 - f) + b[k] * f + 128) >> 8;
    }
}

// Decoded texels the cache may hold before it drops textures no primitive
// used lately.
constexpr size_t kTextureBudget = size_t(16) << 20;

uint64_t HashBytes(const uint8_t* p, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// Bytes of the levels of a texture in texture memory.
size_t RawBytes(const FormatInfo& f, uint32_t width, uint32_t height, uint32_t levels) {
    size_t bytes = 0;
    for (uint32_t l = 0; l < levels; ++l) {
        bytes += LevelSize(f, width, height);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return bytes;
}

// Decodes the texture's levels; hash is its bytes' (HashBytes).
void Decode(const FormatInfo& f, DecodedTexture& t, uint64_t hash) {
    size_t texels = 0;
    uint32_t w = t.width, h = t.height;
    for (uint32_t l = 0; l < t.levels; ++l) {
        texels += size_t(w) * h;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    t.texels.resize(texels);
    const uint8_t* data = t.image;
    uint32_t* out = t.texels.data();
    w = t.width, h = t.height;
    for (uint32_t l = 0; l < t.levels; ++l) {
        uint32_t tilesPerRow = (w + f.tileWidth - 1) / f.tileWidth;
        RawLevel lv{data, int32_t(w), int32_t(h), int32_t(tilesPerRow * f.tileBytes)};
        DecodeLevelOf(f.format, lv, out);
        data += LevelSize(f, w, h);
        out += size_t(w) * h;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    t.hash = hash;
    t.stale = false;
}

// The texture's decoded levels: found in the cache (checked against its
// memory when stale) or decoded now.
DecodedTexture& TextureFor(State& s, const FormatInfo& f, const GXTexObj& obj, uint32_t levels) {
    const uint8_t* image = static_cast<const uint8_t*>(obj.image);
    for (DecodedTexture& t : s.textures) {
        if (t.image != image || t.format != f.format || t.width != obj.width || t.height != obj.height ||
            t.levels != levels) {
            continue;
        }
        if (t.stale) {
            const uint64_t hash = HashBytes(t.image, t.rawBytes);
            if (hash == t.hash) {
                t.stale = false;
            } else {
                Decode(f, t, hash);
            }
        }
        t.lastUse = s.primitiveCount;
        return t;
    }
    // Room for it: textures this primitive does not use go, oldest first.
    size_t held = 0;
    for (const DecodedTexture& t : s.textures) held += t.texels.size();
    size_t wanted = size_t(obj.width) * obj.height * 2;  // the levels take at most 4/3 of level 0
    while (held + wanted > kTextureBudget) {
        auto oldest = s.textures.end();
        for (auto it = s.textures.begin(); it != s.textures.end(); ++it) {
            if (it->lastUse != s.primitiveCount && (oldest == s.textures.end() || it->lastUse < oldest->lastUse)) {
                oldest = it;
            }
        }
        if (oldest == s.textures.end()) break;
        held -= oldest->texels.size();
        s.textures.erase(oldest);
    }
    // Samplers built before for this primitive hold pointers into the texels,
    // not into the list, so the list may grow.
    DecodedTexture& t = s.textures.emplace_back();
    t.image = image;
    t.format = f.format;
    t.width = obj.width;
    t.height = obj.height;
    t.levels = levels;
    t.rawBytes = RawBytes(f, obj.width, obj.height, levels);
    t.lastUse = s.primitiveCount;
    Decode(f, t, HashBytes(image, t.rawBytes));
    return t;
}

}  // namespace gxtexture

using namespace gxtexture;

namespace gxint {

// Rows of tiles of a level (what texture copies write).
uint32_t TileLayout(uint32_t format, uint32_t width, uint32_t* tileWidth, uint32_t* tileHeight, uint32_t* tileBytes) {
    const FormatInfo* f = Find(format);
    if (!f) return 0;
    *tileWidth = f->tileWidth;
    *tileHeight = f->tileHeight;
    *tileBytes = f->tileBytes;
    return (width + f->tileWidth - 1) / f->tileWidth;
}

void MarkTexturesStale(const void* begin, const void* end) {
    for (DecodedTexture& t : St().textures) {
        if (!begin || (t.image < static_cast<const uint8_t*>(end) && static_cast<const uint8_t*>(begin) < t.image + t.rawBytes)) {
            t.stale = true;
        }
    }
}

void BuildSampler(State& s, const GXTexObj& obj, bool loaded, Sampler& out) {
    out.valid = false;
    const FormatInfo* f = loaded ? Find(obj.format) : nullptr;
    if (!f || !f->sampled || obj.magic != kMagic || !obj.image || obj.width == 0 || obj.height == 0) return;
    out.opaque = f->format == GX_TF_RGB565;
    out.wrapS = uint8_t(obj.wrapS);
    out.wrapT = uint8_t(obj.wrapT);
    out.magLinear = obj.magFilter == GX_LINEAR;
    out.minLinear = obj.minFilter == GX_LINEAR || obj.minFilter == GX_LIN_MIP_LIN;
    uint32_t levels = 1;
    if (obj.mipmap) {
        levels = ChainLength(obj.width, obj.height);
        float top = std::floor(obj.maxLod) + 1;
        if (top < float(levels)) levels = top < 1 ? 1 : uint32_t(top);
        if (levels > uint32_t(kMaxLevels)) levels = kMaxLevels;
    }
    out.levels = int(levels);
    out.mip = 0;
    if (levels > 1) {
        if (obj.minFilter == GX_NEAR_MIP_NEAR) out.mip = 1;
        if (obj.minFilter == GX_LIN_MIP_LIN) out.mip = 2;
    }
    out.needLod = out.mip != 0 || out.magLinear != out.minLinear;
    out.lodBias = obj.lodBias;
    out.maxLod = obj.maxLod < float(levels - 1) ? obj.maxLod : float(levels - 1);
    out.minLod = obj.minLod > 0 ? obj.minLod : 0;
    if (out.minLod > out.maxLod) out.minLod = out.maxLod;
    const uint32_t* texels = TextureFor(s, *f, obj, levels).texels.data();
    uint32_t w = obj.width, h = obj.height;
    for (uint32_t l = 0; l < levels; ++l) {
        out.level[l].texels = texels;
        out.level[l].width = int32_t(w);
        out.level[l].height = int32_t(h);
        texels += size_t(w) * h;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    out.valid = true;
}

void SampleLanes(const Sampler& sm, vfloat s, vfloat t, const float lod[kLanes], vint out[4]) {
    if (!sm.valid) {
        out[0] = out[1] = out[2] = Splat(0);
        out[3] = Splat(255);
        return;
    }
    if (sm.needLod) {
        for (int l = 0; l < kLanes; ++l) {
            int32_t texel[4];
            SampleLane(sm, s[l], t[l], lod[l], texel);
            for (int k = 0; k < 4; ++k) out[k][l] = texel[k];
        }
        return;
    }
    SampleLevel(sm, sm.level[0], sm.magLinear, s, t, out);
}

}  // namespace gxint

uint32_t GXGetTexBufferSize(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap, uint8_t maxLod) {
    GX_LOG_CALL("GXGetTexBufferSize(%u, %u, %u, %u, %u)", width, height, format, mipmap, maxLod);
    const FormatInfo* f = Find(format);
    if (!f) {
        Fault("GXGetTexBufferSize: format %u is not supported", format);
        return 0;
    }
    uint32_t levels = 1;
    if (mipmap) {
        uint32_t chain = ChainLength(width, height);
        levels = maxLod < 1 ? 1 : (maxLod < chain ? maxLod : chain);
    }
    uint32_t size = 0, w = width, h = height;
    for (uint32_t l = 0; l < levels; ++l) {
        size += LevelSize(*f, w, h);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return size;
}

void GXInitTexObj(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap) {
    GX_LOG_CALL("GXInitTexObj(%p, %p, %u, %u, %u, %u, %u, %u)", static_cast<void*>(obj), image, width, height, format,
                wrapS, wrapT, mipmap);
    if (!obj) {
        Fault("GXInitTexObj: no texture object");
        return;
    }
    obj->magic = 0;
    const FormatInfo* f = Find(format);
    if (!f || !f->sampled || wrapS > GX_REPEAT || wrapT > GX_REPEAT || width > kMaxSide || height > kMaxSide) {
        Fault("GXInitTexObj: %u x %u texture of format %u with wrap modes %u, %u is not supported; it reads black",
              width, height, format, wrapS, wrapT);
        return;
    }
    // The memory may hold new texels.
    if (image) {
        const uint8_t* begin = static_cast<const uint8_t*>(image);
        MarkTexturesStale(begin, begin + RawBytes(*f, width, height, mipmap ? ChainLength(width, height) : 1));
    }
    obj->magic = kMagic;
    obj->image = image;
    obj->width = width;
    obj->height = height;
    obj->format = format;
    obj->wrapS = wrapS;
    obj->wrapT = wrapT;
    obj->mipmap = mipmap ? GX_TRUE : GX_FALSE;
    obj->minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
    obj->magFilter = GX_LINEAR;
    obj->minLod = 0;
    obj->maxLod = mipmap ? float(ChainLength(width, height) - 1) : 0;
    obj->lodBias = 0;
}

void GXInitTexObjFilter(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter) {
    GX_LOG_CALL("GXInitTexObjFilter(%p, %u, %u)", static_cast<void*>(obj), minFilter, magFilter);
    if (!obj || !ValidFilter(minFilter) || (magFilter != GX_NEAR && magFilter != GX_LINEAR)) {
        Fault("GXInitTexObjFilter: filters %u, %u are not supported", minFilter, magFilter);
        return;
    }
    obj->minFilter = minFilter;
    obj->magFilter = magFilter;
}

void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, float minLod, float maxLod,
                     float lodBias, GXBool biasClamp, GXBool edgeLod, GXAnisotropy maxAniso) {
    GX_LOG_CALL("GXInitTexObjLOD(%p, %u, %u, %g, %g, %g, %u, %u, %u)", static_cast<void*>(obj), minFilter, magFilter,
                minLod, maxLod, lodBias, biasClamp, edgeLod, maxAniso);
    if (!obj || !ValidFilter(minFilter) || (magFilter != GX_NEAR && magFilter != GX_LINEAR) ||
        maxAniso != GX_ANISO_1 || !std::isfinite(minLod) || !std::isfinite(maxLod) || !std::isfinite(lodBias)) {
        Fault("GXInitTexObjLOD: filters %u, %u, levels %g to %g, bias %g, anisotropy %u are not supported", minFilter,
              magFilter, minLod, maxLod, lodBias, maxAniso);
        return;
    }
    obj->minFilter = minFilter;
    obj->magFilter = magFilter;
    obj->minLod = minLod;
    obj->maxLod = maxLod;
    obj->lodBias = lodBias;
}

void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map) {
    GX_LOG_CALL("GXLoadTexObj(%p, %u)", static_cast<const void*>(obj), map);
    if (map >= GX_MAX_TEXMAP || !obj) {
        Fault("GXLoadTexObj: map %u out of range or no texture object", map);
        return;
    }
    State& s = St();
    if (obj->magic != kMagic) {
        Fault("GXLoadTexObj: the object on map %u was not set up by GXInitTexObj; the map reads black", map);
        s.mapLoaded[map] = false;
        return;
    }
    s.maps[map] = *obj;
    s.mapLoaded[map] = true;
}
