// Textures: the tiled formats (sizes and texel reads), texture objects and
// the maps they are loaded on, and the samplers built from them.
#include <cmath>

#include "platform/gx/gxpipe.h"

using namespace gxint;

namespace gxtexture {

constexpr uint32_t kMagic = 0x47585458;  // "GXTX"
constexpr uint32_t kMaxSide = 1024;

inline uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

uint32_t FetchI8(const uint8_t* d, uint32_t tilesPerRow, uint32_t x, uint32_t y) {
    const uint8_t* tile = d + ((y >> 2) * tilesPerRow + (x >> 3)) * 32;
    return tile[(y & 3) * 8 + (x & 7)] * 0x01010101u;
}

uint32_t FetchIA4(const uint8_t* d, uint32_t tilesPerRow, uint32_t x, uint32_t y) {
    const uint8_t* tile = d + ((y >> 2) * tilesPerRow + (x >> 3)) * 32;
    uint32_t b = tile[(y & 3) * 8 + (x & 7)];
    uint32_t i = Expand4(b & 15), a = Expand4(b >> 4);
    return PackColor(i, i, i, a);
}

// Alpha byte first, then intensity.
uint32_t FetchIA8(const uint8_t* d, uint32_t tilesPerRow, uint32_t x, uint32_t y) {
    const uint8_t* p = d + ((y >> 2) * tilesPerRow + (x >> 2)) * 32 + ((y & 3) * 4 + (x & 3)) * 2;
    return PackColor(p[1], p[1], p[1], p[0]);
}

uint32_t FetchRGB565(const uint8_t* d, uint32_t tilesPerRow, uint32_t x, uint32_t y) {
    uint32_t v = Be16(d + ((y >> 2) * tilesPerRow + (x >> 2)) * 32 + ((y & 3) * 4 + (x & 3)) * 2);
    return PackColor(Expand5(v >> 11), Expand6((v >> 5) & 63), Expand5(v & 31), 255);
}

uint32_t FetchRGB5A3(const uint8_t* d, uint32_t tilesPerRow, uint32_t x, uint32_t y) {
    uint32_t v = Be16(d + ((y >> 2) * tilesPerRow + (x >> 2)) * 32 + ((y & 3) * 4 + (x & 3)) * 2);
    if (v & 0x8000) return PackColor(Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31), 255);
    return PackColor(Expand4((v >> 8) & 15), Expand4((v >> 4) & 15), Expand4(v & 15), Expand3((v >> 12) & 7));
}

// 64-byte tiles: the 16 alpha-red pairs, then the 16 green-blue pairs.
uint32_t FetchRGBA8(const uint8_t* d, uint32_t tilesPerRow, uint32_t x, uint32_t y) {
    const uint8_t* tile = d + ((y >> 2) * tilesPerRow + (x >> 2)) * 64;
    uint32_t i = ((y & 3) * 4 + (x & 3)) * 2;
    return PackColor(tile[i + 1], tile[32 + i], tile[32 + i + 1], tile[i]);
}

// 8 x 8 tiles of four 4 x 4 blocks (top left, top right, bottom left,
// bottom right); a block holds two big-endian RGB565 colours and a byte of
// 2-bit indices per row, the leftmost texel's in the top bits.
uint32_t FetchCMPR(const uint8_t* d, uint32_t tilesPerRow, uint32_t x, uint32_t y) {
    const uint8_t* b = d + ((y >> 3) * tilesPerRow + (x >> 3)) * 32 + (((y >> 2) & 1) * 2 + ((x >> 2) & 1)) * 8;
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

struct FormatInfo {
    uint32_t format;
    uint32_t tileWidth, tileHeight, tileBytes;
    TexelFetch fetch;  // null: a copy format only
};

const FormatInfo kFormats[] = {
    {GX_TF_I8, 8, 4, 32, FetchI8},         {GX_TF_IA4, 8, 4, 32, FetchIA4},     {GX_TF_IA8, 4, 4, 32, FetchIA8},
    {GX_TF_RGB565, 4, 4, 32, FetchRGB565}, {GX_TF_RGB5A3, 4, 4, 32, FetchRGB5A3}, {GX_TF_RGBA8, 4, 4, 64, FetchRGBA8},
    {GX_TF_CMPR, 8, 8, 32, FetchCMPR},     {GX_TF_Z16, 4, 4, 32, nullptr},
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

void BuildSampler(const GXTexObj& obj, bool loaded, Sampler& out) {
    out.valid = false;
    const FormatInfo* f = loaded ? Find(obj.format) : nullptr;
    if (!f || !f->fetch || obj.magic != kMagic || !obj.image || obj.width == 0 || obj.height == 0) return;
    out.fetch = f->fetch;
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
    const uint8_t* data = static_cast<const uint8_t*>(obj.image);
    uint32_t w = obj.width, h = obj.height;
    for (uint32_t l = 0; l < levels; ++l) {
        out.level[l].data = data;
        out.level[l].width = int32_t(w);
        out.level[l].height = int32_t(h);
        out.level[l].tilesPerRow = (w + f->tileWidth - 1) / f->tileWidth;
        data += LevelSize(*f, w, h);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    out.valid = true;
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
    if (!f || !f->fetch || wrapS > GX_REPEAT || wrapT > GX_REPEAT || width > kMaxSide || height > kMaxSide) {
        Fault("GXInitTexObj: %u x %u texture of format %u with wrap modes %u, %u is not supported; it reads black",
              width, height, format, wrapS, wrapT);
        return;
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
