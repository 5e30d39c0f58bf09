// Copies out of the EFB: the display copy into an external frame buffer
// (YUYV, scaled in y, optionally filtered), texture copies into tiles, and
// the clear that may follow either.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/gx/gxstate.h"
#include "platform/vi/vixfb.h"

using namespace gxint;

namespace gxcopy {

// Lines an external frame buffer may have.
constexpr uint32_t kMaxXfbLines = 1024;

struct Clipped {
    uint32_t left, top, right, bottom;  // right and bottom exclusive
};

Clipped ClipToEfb(const Rect& r) {
    Clipped c;
    c.left = r.left < kEfbWidth ? r.left : kEfbWidth;
    c.top = r.top < kEfbHeight ? r.top : kEfbHeight;
    uint64_t right = uint64_t(r.left) + r.width, bottom = uint64_t(r.top) + r.height;
    c.right = uint32_t(right < kEfbWidth ? right : kEfbWidth);
    c.bottom = uint32_t(bottom < kEfbHeight ? bottom : kEfbHeight);
    return c;
}

// Lines a display copy of the source writes.
uint32_t DisplayLines(const State& s) {
    double lines = std::floor(double(s.dispSrc.height) * s.dispYScale + 0.5);
    return lines > kMaxXfbLines ? kMaxXfbLines : uint32_t(lines);
}

// Whether every pixel of c holds the uniform values.
bool Uniform(const State& s, const Clipped& c) {
    return s.efbUniform && c.left >= s.efbUniformLeft && c.top >= s.efbUniformTop && c.right <= s.efbUniformRight &&
           c.bottom <= s.efbUniformBottom;
}

// Whether every pixel of c holds the uniform colour.
bool ColorUniform(const State& s, const Clipped& c) {
    return s.efbColorUniform && c.left >= s.efbColorLeft && c.top >= s.efbColorTop && c.right <= s.efbColorRight &&
           c.bottom <= s.efbColorBottom;
}

// Writes value into the words of plane (an EFB plane) in left..right x
// top..bottom (right and bottom exclusive). The first row is filled word by
// word and copied to the others whole: the sanitizer build checks a loop's
// words one by one, a copy's range once.
void FillRect(uint32_t* plane, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, uint32_t value) {
    if (left >= right || top >= bottom) return;
    const size_t width = right - left;
    uint32_t* first = plane + size_t(top) * kEfbWidth + left;
    std::fill_n(first, width, value);
    for (uint32_t y = top + 1; y < bottom; ++y) {
        memcpy(plane + size_t(y) * kEfbWidth + left, first, width * sizeof *first);
    }
}

// Writes the put-off fill of the uniform rectangle where it lies outside c,
// the rectangle of a clear that puts off its own fill.
void FillPendingOutside(State& s, const Clipped& c) {
    s.efbFillPending = false;
    const uint32_t left = s.efbUniformLeft, top = s.efbUniformTop, right = s.efbUniformRight,
                   bottom = s.efbUniformBottom;
    // The rows above c, the rows below it, and the parts left and right of
    // c on the rows between.
    const uint32_t midTop = std::clamp(c.top, top, bottom), midBottom = std::clamp(c.bottom, midTop, bottom);
    const uint32_t rects[4][4] = {{left, top, right, midTop},
                                  {left, midBottom, right, bottom},
                                  {left, midTop, std::min(right, c.left), midBottom},
                                  {std::max(left, c.right), midTop, right, midBottom}};
    for (const auto& r : rects) {
        FillRect(s.efbColor, r[0], r[1], r[2], r[3], s.efbUniformColor);
        FillRect(s.efbDepth, r[0], r[1], r[2], r[3], s.efbUniformDepth);
    }
}

// Whether the rectangle left..right x top..bottom lies inside c.
bool Inside(const Clipped& c, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    return left >= c.left && top >= c.top && right <= c.right && bottom <= c.bottom;
}

// Whether c lies inside the rectangle left..right x top..bottom.
bool Inside(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, const Clipped& c) {
    return c.left >= left && c.top >= top && c.right <= right && c.bottom <= bottom;
}

void Clear(State& s, const Clipped& c) {
    uint32_t color = QuantiseColor(s.pixelFmt, s.clearColor.r, s.clearColor.g, s.clearColor.b);
    uint32_t z = QuantiseDepth(s.pixelFmt, s.clearZ);
    if (c.left >= c.right || c.top >= c.bottom) return;
    // What the EFB holds already is not written again.
    const bool depthHeld = Uniform(s, c) && s.efbUniformDepth == z;
    const bool fillColor = s.colorUpdate && !(depthHeld && s.efbUniformColor == color);
    if (depthHeld && !fillColor) return;
    if (s.colorUpdate) {
        ++s.efbColorChanges;
        ++s.efbDepthChanges;
        // The rectangle holds the clear's values from now on; its words are
        // written when something needs them. Where a fill still put off
        // lies outside the rectangle, it is written first.
        if (s.efbDepthPending) {
            if (Inside(c, s.efbDepthLeft, s.efbDepthTop, s.efbDepthRight, s.efbDepthBottom)) {
                s.efbDepthPending = false;
            } else {
                FillPendingDepth(s);
            }
        }
        if (s.efbFillPending) FillPendingOutside(s, c);
        SetEfbUniform(s, c.left, c.top, c.right, c.bottom);
        s.efbUniformColor = color;
        s.efbUniformDepth = z;
        s.efbFillPending = true;
        return;
    }
    // Depth alone: the colours stay as they are. The fill is put off too;
    // inside a depth fill put off with the same value there is nothing to do.
    if (s.efbDepthPending) {
        if (s.efbDepthValue == z && Inside(s.efbDepthLeft, s.efbDepthTop, s.efbDepthRight, s.efbDepthBottom, c)) return;
        if (!Inside(c, s.efbDepthLeft, s.efbDepthTop, s.efbDepthRight, s.efbDepthBottom)) FillPendingDepth(s);
    }
    ++s.efbDepthChanges;
    SettleEfbColor(s);
    s.efbDepthPending = true;
    s.efbDepthLeft = c.left, s.efbDepthTop = c.top, s.efbDepthRight = c.right, s.efbDepthBottom = c.bottom;
    s.efbDepthValue = z;
    if (s.efbUniform) {
        // The colours stay as they were: uniform where the two rectangles meet.
        s.efbUniformLeft = std::max(s.efbUniformLeft, c.left);
        s.efbUniformTop = std::max(s.efbUniformTop, c.top);
        s.efbUniformRight = std::min(s.efbUniformRight, c.right);
        s.efbUniformBottom = std::min(s.efbUniformBottom, c.bottom);
        s.efbUniform = s.efbUniformLeft < s.efbUniformRight && s.efbUniformTop < s.efbUniformBottom;
        s.efbUniformDepth = z;
    }
}

// A source pixel of the display copy, through the vertical filter when on.
void DisplayPixel(const State& s, const Clipped& c, uint32_t x, uint32_t y, uint8_t out[3]) {
    uint32_t mid = s.efbColor[size_t(y) * kEfbWidth + x];
    if (!s.vfEnable) {
        out[0] = uint8_t(mid), out[1] = uint8_t(mid >> 8), out[2] = uint8_t(mid >> 16);
        return;
    }
    uint32_t above = s.efbColor[size_t(y > c.top ? y - 1 : y) * kEfbWidth + x];
    uint32_t below = s.efbColor[size_t(y + 1 < c.bottom ? y + 1 : y) * kEfbWidth + x];
    const uint8_t* f = s.vfilter;
    int32_t wa = f[0] + f[1], wm = f[2] + f[3] + f[4], wb = f[5] + f[6];
    for (int k = 0; k < 3; ++k) {
        int sh = 8 * k;
        int32_t v = (int32_t((above >> sh) & 0xFF) * wa + int32_t((mid >> sh) & 0xFF) * wm +
                     int32_t((below >> sh) & 0xFF) * wb + 32) >>
                    6;
        out[k] = uint8_t(v > 255 ? 255 : v);
    }
}

// The display copy's pixel of a uniform source through the vertical filter,
// as DisplayPixel makes it of three equal lines.
uint32_t FilteredUniform(const State& s) {
    const uint8_t* f = s.vfilter;
    const int32_t weight = f[0] + f[1] + f[2] + f[3] + f[4] + f[5] + f[6];
    uint32_t word = 0;
    for (int k = 0; k < 3; ++k) {
        const int sh = 8 * k;
        const int32_t v = (int32_t((s.efbUniformColor >> sh) & 0xFF) * weight + 32) >> 6;
        word |= uint32_t(v > 255 ? 255 : v) << sh;
    }
    return word;
}

bool IsCopyFormat(uint32_t f) {
    return f == GX_TF_RGB565 || f == GX_TF_RGB5A3 || f == GX_TF_RGBA8 || f == GX_TF_I8 || f == GX_TF_IA8 ||
           f == GX_TF_IA4 || f == GX_TF_Z16;
}

// Writes texel i of a tile in the copy format Fmt (the EFB stores no
// alpha: it reads 255).
template <uint32_t Fmt>
inline void PutTexel(uint8_t* tile, uint32_t i, uint32_t color, uint32_t z) {
    const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF, a = 255;
    if constexpr (Fmt == GX_TF_RGB565) {
        uint32_t v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
        tile[2 * i] = uint8_t(v >> 8), tile[2 * i + 1] = uint8_t(v);
    } else if constexpr (Fmt == GX_TF_RGB5A3) {
        uint32_t v = a >= 0xE0 ? 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)
                               : (a >> 5) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
        tile[2 * i] = uint8_t(v >> 8), tile[2 * i + 1] = uint8_t(v);
    } else if constexpr (Fmt == GX_TF_RGBA8) {
        tile[2 * i] = uint8_t(a), tile[2 * i + 1] = uint8_t(r);
        tile[32 + 2 * i] = uint8_t(g), tile[32 + 2 * i + 1] = uint8_t(b);
    } else if constexpr (Fmt == GX_TF_I8) {
        tile[i] = uint8_t(VIHostLuma(int32_t(r), int32_t(g), int32_t(b)));
    } else if constexpr (Fmt == GX_TF_IA4) {
        tile[i] = uint8_t((a >> 4) << 4 | uint32_t(VIHostLuma(int32_t(r), int32_t(g), int32_t(b))) >> 4);
    } else if constexpr (Fmt == GX_TF_IA8) {
        tile[2 * i] = uint8_t(a), tile[2 * i + 1] = uint8_t(VIHostLuma(int32_t(r), int32_t(g), int32_t(b)));
    } else {  // Z16: D = z >> 8 as (D & 0xFF, D >> 8)
        uint32_t d = (z >> 8) & 0xFFFF;
        tile[2 * i] = uint8_t(d), tile[2 * i + 1] = uint8_t(d >> 8);
    }
}

// The tiles of each copy format: tw x th texels in tileBytes bytes.
template <uint32_t Fmt>
constexpr uint32_t kTileWidth = Fmt == GX_TF_I8 || Fmt == GX_TF_IA4 ? 8 : 4;
constexpr uint32_t kTileHeight = 4;
template <uint32_t Fmt>
constexpr uint32_t kTileBytes = Fmt == GX_TF_RGBA8 ? 64 : 32;

// Writes a row of a whole tile inside the source in format Fmt at at (the
// tile's start + 8 x the row): the tile width's texels from color and
// depth, as PutTexel writes them. A row is 8 bytes (and, for RGBA8, its
// green-blue pairs 8 bytes 32 on): it is put together apart and written at
// once. RGB565 rows are made four texels side by side.
template <uint32_t Fmt>
inline void PutRow(uint8_t* at, const uint32_t* color, const uint32_t* depth) {
    constexpr uint32_t tw = kTileWidth<Fmt>;
    if constexpr (Fmt == GX_TF_RGB565 && std::endian::native == std::endian::little) {
        typedef uint32_t Words __attribute__((vector_size(16)));
        typedef uint16_t Halves __attribute__((vector_size(8)));
        Words c;
        memcpy(&c, color, sizeof c);
        // (r >> 3) << 11 | (g >> 2) << 5 | b >> 3, its high byte first.
        Words v = (c & 0xF8) << 8 | ((c >> 5) & 0x7E0) | ((c >> 19) & 0x1F);
        const Halves texels = __builtin_convertvector(v >> 8 | (v & 0xFF) << 8, Halves);
        memcpy(at, &texels, sizeof texels);
    } else {
        uint32_t c[tw], z[tw] = {};
        memcpy(c, color, sizeof c);
        if constexpr (Fmt == GX_TF_Z16) memcpy(z, depth, sizeof z);
        uint8_t row[kTileBytes<Fmt>];
        for (uint32_t x = 0; x < tw; ++x) PutTexel<Fmt>(row, x, c[x], z[x]);
        memcpy(at, row, 8);
        if constexpr (Fmt == GX_TF_RGBA8) memcpy(at + 32, row + 32, 8);
    }
}

// The texture copy in format Fmt: whole tiles (texels outside the copied
// source are 0), rows of tilesPerRow tiles. The tiles wholly inside the
// source are written a row of texels at a time, along the EFB's lines;
// the tiles at the source's right and bottom edges are zeroed first and
// written texel by texel.
template <uint32_t Fmt>
void CopyTiles(const State& s, const Clipped& c, uint8_t* out, uint32_t width, uint32_t height,
               uint32_t tilesPerRow) {
    constexpr uint32_t tw = kTileWidth<Fmt>, th = kTileHeight, tileBytes = kTileBytes<Fmt>;
    // Texels inside both the source and the EFB.
    uint64_t right = std::min<uint64_t>(width, c.right > s.texSrc.left ? c.right - s.texSrc.left : 0);
    uint64_t bottom = std::min<uint64_t>(height, c.bottom > s.texSrc.top ? c.bottom - s.texSrc.top : 0);
    uint32_t across = (width + tw - 1) / tw, down = (height + th - 1) / th;
    // The tiles wholly inside the source: the first wholeAcross of each of
    // the first wholeDown rows.
    const uint32_t wholeAcross = uint32_t(right / tw), wholeDown = uint32_t(bottom / th);
    // A uniform EFB makes every whole tile the same (for colours, uniform
    // colours do).
    uint8_t same[tileBytes];
    const bool uniform = Fmt == GX_TF_Z16 ? Uniform(s, c) : ColorUniform(s, c);
    if (uniform) {
        for (uint32_t i = 0; i < tw * th; ++i) PutTexel<Fmt>(same, i, s.efbUniformColor, s.efbUniformDepth);
        // The first row of whole tiles tile by tile, the others as copies of it.
        if (wholeDown > 0) {
            for (uint32_t tx = 0; tx < wholeAcross; ++tx) memcpy(out + size_t(tx) * tileBytes, same, tileBytes);
        }
        for (uint32_t ty = 1; ty < wholeDown; ++ty) {
            memcpy(out + size_t(ty) * tilesPerRow * tileBytes, out, size_t(wholeAcross) * tileBytes);
        }
    } else {
        for (uint32_t ty = 0; ty < wholeDown; ++ty) {
            for (uint32_t y = 0; y < th; ++y) {
                uint8_t* at = out + size_t(ty) * tilesPerRow * tileBytes + 8 * y;
                const size_t row = size_t(s.texSrc.top + ty * th + y) * kEfbWidth + s.texSrc.left;
                const uint32_t* color = s.efbColor + row;
                const uint32_t* depth = s.efbDepth + row;
                for (uint32_t tx = 0; tx < wholeAcross; ++tx) {
                    PutRow<Fmt>(at + size_t(tx) * tileBytes, color + size_t(tx) * tw, depth + size_t(tx) * tw);
                }
            }
        }
    }
    // The tiles at the edges.
    for (uint32_t ty = 0; ty < down; ++ty) {
        const uint32_t y0 = ty * th;
        for (uint32_t tx = ty < wholeDown ? wholeAcross : 0; tx < across; ++tx) {
            uint8_t* tile = out + (size_t(ty) * tilesPerRow + tx) * tileBytes;
            const uint32_t x0 = tx * tw;
            memset(tile, 0, tileBytes);
            for (uint32_t y = 0; y < th; ++y) {
                uint32_t v = y0 + y;
                if (v >= bottom) break;
                const size_t row = size_t(s.texSrc.top + v) * kEfbWidth + s.texSrc.left;
                for (uint32_t x = 0; x < tw; ++x) {
                    uint32_t u = x0 + x;
                    if (u >= right) break;
                    // The source lies inside a uniform rectangle, whose words may still be unwritten.
                    if (uniform) {
                        PutTexel<Fmt>(tile, y * tw + x, s.efbUniformColor, s.efbUniformDepth);
                    } else {
                        PutTexel<Fmt>(tile, y * tw + x, s.efbColor[row + u], s.efbDepth[row + u]);
                    }
                }
            }
        }
    }
}

}  // namespace gxcopy

using namespace gxcopy;

void gxint::FillPendingEfb(State& s) {
    if (!s.efbFillPending) return;
    s.efbFillPending = false;
    FillRect(s.efbColor, s.efbUniformLeft, s.efbUniformTop, s.efbUniformRight, s.efbUniformBottom, s.efbUniformColor);
    FillRect(s.efbDepth, s.efbUniformLeft, s.efbUniformTop, s.efbUniformRight, s.efbUniformBottom, s.efbUniformDepth);
}

void gxint::FillPendingDepth(State& s) {
    if (!s.efbDepthPending) return;
    s.efbDepthPending = false;
    FillRect(s.efbDepth, s.efbDepthLeft, s.efbDepthTop, s.efbDepthRight, s.efbDepthBottom, s.efbDepthValue);
}

void GXSetCopyClear(GXColor color, uint32_t z) {
    GX_LOG_CALL("GXSetCopyClear((%u, %u, %u, %u), 0x%06x)", color.r, color.g, color.b, color.a, z);
    State& s = St();
    s.clearColor = color;
    s.clearZ = z & kMaxDepth;
}

void GXSetDispCopySrc(uint16_t left, uint16_t top, uint16_t wd, uint16_t ht) {
    GX_LOG_CALL("GXSetDispCopySrc(%u, %u, %u, %u)", left, top, wd, ht);
    St().dispSrc = Rect{left, top, wd, ht};
}

void GXSetDispCopyDst(uint16_t wd, uint16_t ht) {
    GX_LOG_CALL("GXSetDispCopyDst(%u, %u)", wd, ht);
    State& s = St();
    s.dispDstWidth = wd;
    s.dispDstHeight = ht;
}

float GXGetYScaleFactor(uint16_t efbHeight, uint16_t xfbHeight) {
    GX_LOG_CALL("GXGetYScaleFactor(%u, %u)", efbHeight, xfbHeight);
    if (efbHeight == 0) {
        Fault("GXGetYScaleFactor: no EFB lines");
        return 1.0f;
    }
    return float(xfbHeight) / float(efbHeight);
}

uint32_t GXSetDispCopyYScale(float scale) {
    GX_LOG_CALL("GXSetDispCopyYScale(%g)", scale);
    State& s = St();
    if (!(scale > 0 && scale <= 16)) {
        Fault("GXSetDispCopyYScale: scale %g out of range", scale);
    } else {
        s.dispYScale = scale;
    }
    return DisplayLines(s);
}

void GXSetCopyFilter(GXBool aa, const uint8_t samplePattern[12][2], GXBool vf, const uint8_t vfilter[7]) {
    GX_LOG_CALL("GXSetCopyFilter(%u, %p, %u, %p)", aa, static_cast<const void*>(samplePattern), vf,
                static_cast<const void*>(vfilter));
    State& s = St();
    if (vf && !vfilter) {
        Fault("GXSetCopyFilter: vertical filter on without coefficients, ignored");
        return;
    }
    s.vfEnable = vf != 0;
    if (vf) {
        for (int i = 0; i < 7; ++i) s.vfilter[i] = vfilter[i];
    }
}

void GXSetDispCopyGamma(GXGamma gamma) {
    GX_LOG_CALL("GXSetDispCopyGamma(%u)", gamma);
    if (gamma != GX_GM_1_0) Fault("GXSetDispCopyGamma: gamma %u is not supported", gamma);
}

void GXCopyDisp(void* dest, GXBool clear) {
    GX_LOG_CALL("GXCopyDisp(%p, %u)", dest, clear);
    State& s = St();
    if (!dest) {
        Fault("GXCopyDisp: no destination");
        return;
    }
    Clipped c = ClipToEfb(s.dispSrc);
    if (!g_Drawing) {
        if (clear) Clear(s, c);
        return;
    }
    uint32_t lines = DisplayLines(s);
    if (lines > s.dispDstHeight) lines = s.dispDstHeight;
    uint32_t stride = VIHostXfbStride(s.dispDstWidth);
    uint32_t width = c.right - c.left;
    if (width > stride / 2) width = stride / 2;
    uint8_t* out = static_cast<uint8_t*>(dest);
    const bool uniform = ColorUniform(s, c);
    // Only a copy that reads the EFB's words needs them written (their colours).
    if (!uniform) SettleEfbColor(s);
    // From a uniform rectangle every line is the same (the vertical filter
    // too only weighs the uniform colour): its pairs are packed once.
    uint32_t packed[kEfbWidth / 2];
    if (uniform) {
        const uint32_t color = s.vfEnable ? FilteredUniform(s) : s.efbUniformColor;
        std::fill_n(packed, width / 2 + (width & 1), VIHostPackYuyv(color, color));
    }
    // The last line packed from the EFB's words and the row it went to: a
    // line holding the same colours packs the same.
    const uint32_t* lastIn = nullptr;
    const uint8_t* lastRow = nullptr;
    for (uint32_t r = 0; r < lines && c.left < c.right; ++r) {
        // Line r of the copy takes source line floor (r x source height / lines).
        uint64_t src = uint64_t(s.dispSrc.top) + uint64_t(r) * s.dispSrc.height / lines;
        if (src >= c.bottom || src < c.top) continue;
        uint8_t* row = out + size_t(r) * stride;
        if (uniform || !s.vfEnable) {
            const uint32_t* in = s.efbColor + size_t(src) * kEfbWidth + c.left;
            uint32_t pairs = width / 2;
            if (uniform) {
                pairs += width & 1;
            } else if (lastIn && (in == lastIn || memcmp(in, lastIn, size_t(width) * sizeof *in) == 0)) {
                memcpy(row, lastRow, size_t(pairs + (width & 1)) * 4);
                continue;
            } else {
                lastIn = in;
                lastRow = row;
                // Runs of equal pairs pack once.
                uint32_t last0 = 0, last1 = 0, lastPacked = VIHostPackYuyv(0, 0);
                for (uint32_t i = 0; i < pairs; ++i) {
                    const uint32_t p0 = in[2 * i], p1 = in[2 * i + 1];
                    if (p0 != last0 || p1 != last1) last0 = p0, last1 = p1, lastPacked = VIHostPackYuyv(p0, p1);
                    packed[i] = lastPacked;
                }
                if (width & 1) packed[pairs++] = VIHostPackYuyv(in[width - 1], in[width - 1]);
            }
            // The pairs' bytes in memory order Y0, U, Y1, V: the words' own
            // order on a little-endian host.
            if constexpr (std::endian::native == std::endian::little) {
                memcpy(row, packed, size_t(pairs) * 4);
            } else {
                for (uint32_t i = 0; i < pairs; ++i) {
                    for (int k = 0; k < 4; ++k) row[4 * i + k] = uint8_t(packed[i] >> (8 * k));
                }
            }
            continue;
        }
        for (uint32_t x = 0; x < width; x += 2) {
            uint8_t p0[3], p1[3];
            DisplayPixel(s, c, c.left + x, uint32_t(src), p0);
            if (x + 1 < width) {
                DisplayPixel(s, c, c.left + x + 1, uint32_t(src), p1);
            } else {
                p1[0] = p0[0], p1[1] = p0[1], p1[2] = p0[2];
            }
            VIHostRgbToYuyv(p0, p1, row + 2 * x);
        }
    }
    if (clear) Clear(s, c);
}

void GXSetTexCopySrc(uint16_t left, uint16_t top, uint16_t wd, uint16_t ht) {
    GX_LOG_CALL("GXSetTexCopySrc(%u, %u, %u, %u)", left, top, wd, ht);
    St().texSrc = Rect{left, top, wd, ht};
}

void GXSetTexCopyDst(uint16_t wd, uint16_t ht, GXTexFmt format, GXBool mipmap) {
    GX_LOG_CALL("GXSetTexCopyDst(%u, %u, %u, %u)", wd, ht, format, mipmap);
    if (!IsCopyFormat(format) || mipmap) {
        Fault("GXSetTexCopyDst: copies to format %u%s are not supported", format, mipmap ? " with box filter" : "");
        return;
    }
    State& s = St();
    s.texDstWidth = wd;
    s.texDstHeight = ht;
    s.texDstFmt = format;
    s.texDstMipmap = false;
}

void GXCopyTex(void* dest, GXBool clear) {
    GX_LOG_CALL("GXCopyTex(%p, %u)", dest, clear);
    State& s = St();
    if (!dest) {
        Fault("GXCopyTex: no destination");
        return;
    }
    Clipped c = ClipToEfb(s.texSrc);
    if (!g_Drawing) {
        if (clear) Clear(s, c);
        return;
    }
    uint32_t tw = 0, th = 0, tileBytes = 0;
    uint32_t tilesPerRow = TileLayout(s.texDstFmt, s.texDstWidth, &tw, &th, &tileBytes);
    uint32_t width = s.texSrc.width < s.texDstWidth ? s.texSrc.width : s.texDstWidth;
    uint32_t height = s.texSrc.height < s.texDstHeight ? s.texSrc.height : s.texDstHeight;
    uint8_t* out = static_cast<uint8_t*>(dest);
    // A copy from inside a uniform rectangle writes its values without
    // reading the EFB's words; a copy of colours reads no depth.
    if (s.texDstFmt == GX_TF_Z16) {
        if (!Uniform(s, c)) SettleEfb(s);
    } else if (!ColorUniform(s, c)) {
        SettleEfbColor(s);
    }
    // The rows of tiles the copy writes (and the textures there see anew).
    const uint32_t rows = (std::min(s.texSrc.height, s.texDstHeight) + th - 1) / th;
    const size_t span = size_t(rows) * tilesPerRow * tileBytes;
    // The same copy again of an EFB nothing changed since, into a
    // destination that still holds its bytes, would write them again.
    LastTexCopy& last = s.lastTexCopy;
    const uint64_t changes = s.texDstFmt == GX_TF_Z16 ? s.efbDepthChanges : s.efbColorChanges;
    const bool again = !last.bytes.empty() && last.dest == out && last.format == s.texDstFmt &&
                       last.dstWidth == s.texDstWidth && last.dstHeight == s.texDstHeight &&
                       last.src.left == s.texSrc.left && last.src.top == s.texSrc.top &&
                       last.src.width == s.texSrc.width && last.src.height == s.texSrc.height &&
                       last.changes == changes && last.bytes.size() == span && memcmp(out, last.bytes.data(), span) == 0;
    const auto copy = [&](auto fmt) {
        constexpr uint32_t f = decltype(fmt)::value;
        if (tw != kTileWidth<f> || th != kTileHeight || tileBytes != kTileBytes<f>) {
            Fault("GXCopyTex: format %u has no copy tiles", f);
            last.bytes.clear();
            return;
        }
        if (again) return;
        CopyTiles<f>(s, c, out, width, height, tilesPerRow);
        last.dest = out;
        last.format = f;
        last.dstWidth = s.texDstWidth;
        last.dstHeight = s.texDstHeight;
        last.src = s.texSrc;
        last.changes = changes;
        last.bytes.assign(out, out + span);
    };
    switch (s.texDstFmt) {
        case GX_TF_RGB565:
            copy(std::integral_constant<uint32_t, GX_TF_RGB565>());
            break;
        case GX_TF_RGB5A3:
            copy(std::integral_constant<uint32_t, GX_TF_RGB5A3>());
            break;
        case GX_TF_RGBA8:
            copy(std::integral_constant<uint32_t, GX_TF_RGBA8>());
            break;
        case GX_TF_I8:
            copy(std::integral_constant<uint32_t, GX_TF_I8>());
            break;
        case GX_TF_IA4:
            copy(std::integral_constant<uint32_t, GX_TF_IA4>());
            break;
        case GX_TF_IA8:
            copy(std::integral_constant<uint32_t, GX_TF_IA8>());
            break;
        default:
            copy(std::integral_constant<uint32_t, GX_TF_Z16>());
            break;
    }
    // The texels there are new.
    MarkTexturesStale(out, out + span);
    if (clear) Clear(s, c);
}
