// Clipping, rasterisation and the pixel loop: triangles and lines are
// clipped at the near and far planes and a guard band around the EFB,
// snapped to 1/16 pixel, and filled with pixel centres at +0.5 under the
// top-left rule (64-bit edge functions), so an edge two triangles share is
// drawn once. Colours and texture coordinates are perspective-correct; each
// covered pixel then runs the TEV, alpha compare, fog, depth test and
// blending.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/gx/gxpipe.h"

using namespace gxint;

namespace gxraster {

// Pixels beyond the EFB a primitive may reach before it is clipped.
constexpr double kGuard = 2048.0;
// Smallest w kept: points at or behind the eye are clipped away.
constexpr double kMinW = 1e-6;
constexpr int kPlanes = 7;
constexpr int kMaxPoly = 3 + kPlanes;

Pipe g_Pipe;

// Where the pixel loop keeps a vector of pixels' registers, rasterised
// colours (channels 0, 1 and none) and texel, and where each stage reads its
// inputs, set up with the pipe.
struct Workspace {
    vint regs[16], ras[3][4], texel[4];
    StageInputs inputs[GX_MAX_TEVSTAGE];
};
Workspace g_Work;

void PointInputs(const Pipe& p, Workspace& w) {
    for (vint& c : w.ras[2]) c = Splat(0);
    for (uint32_t i = 0; i < p.numStages; ++i) {
        const PStage& st = p.stages[i];
        for (int in = 0; in < 4; ++in) {
            for (int k = 0; k < 4; ++k) {
                int source = st.in[in][k] >> 2, c = st.in[in][k] & 3;
                const vint* at;
                switch (source) {
                    case SRC_TEX:
                        at = &w.texel[st.texSwap[c]];
                        break;
                    case SRC_RAS:
                        at = &w.ras[st.chan < 0 ? 2 : st.chan][st.rasSwap[c]];
                        break;
                    case SRC_KONST:
                        at = &st.konst[c];
                        break;
                    case SRC_CONST:
                        at = &p.constants[c];
                        break;
                    default:
                        at = &w.regs[st.in[in][k]];
                        break;
                }
                w.inputs[i][in][k] = at;
            }
        }
    }
}

// Guard band in normalised device coordinates, from the viewport, and a
// pixel's width and height there.
struct Band {
    double xlo, xhi, ylo, yhi;
    double pixelX, pixelY;
};
Band g_Band;

// A vertex on screen: position in pixels, window depth, 1/w, and the used
// varyings multiplied by 1/w.
struct SVert {
    double x, y, z, iw;
    double var[kVarCount];
};

bool FiniteClip(const XVertex& v) {
    return std::isfinite(v.clip[0]) && std::isfinite(v.clip[1]) && std::isfinite(v.clip[2]) &&
           std::isfinite(v.clip[3]);
}

// Signed distances to the clip planes; inside where all are >= 0.
void PlaneDistances(const XVertex& v, double d[kPlanes]) {
    double x = v.clip[0], y = v.clip[1], z = v.clip[2], w = v.clip[3];
    d[0] = z + w;  // near: z / w >= -1
    d[1] = -z;     // far: z / w <= 0
    d[2] = w - kMinW;
    d[3] = x - g_Band.xlo * w;
    d[4] = g_Band.xhi * w - x;
    d[5] = y - g_Band.ylo * w;
    d[6] = g_Band.yhi * w - y;
}

void Lerp(const XVertex& a, const XVertex& b, double t, XVertex& out) {
    float ft = float(t);
    for (int i = 0; i < 4; ++i) out.clip[i] = a.clip[i] + (b.clip[i] - a.clip[i]) * ft;
    for (uint32_t k = 0; k < g_Pipe.varCount; ++k) {
        int i = g_Pipe.varIndex[k];
        out.var[i] = a.var[i] + (b.var[i] - a.var[i]) * ft;
    }
}

// Puts a vertex that clipping made on plane k back onto the plane where
// Lerp left it more than a pixel away: when both ends lie far out on either
// side of the band in the plane's coordinate, float cannot subtract them
// closely, and the cut lands anywhere (even beyond the opposite side, or
// far enough out that its pixel position overflows). A cut rounded as
// usual stays well within the pixel and keeps its value.
void SettleOnPlane(XVertex& v, int k) {
    const double w = v.clip[3];
    switch (k) {
        case 2:
            if (std::fabs(w - kMinW) > 0.5 * kMinW) v.clip[3] = float(kMinW);
            break;
        case 3:
            if (std::fabs(v.clip[0] - g_Band.xlo * w) > g_Band.pixelX * w) v.clip[0] = float(g_Band.xlo * w);
            break;
        case 4:
            if (std::fabs(v.clip[0] - g_Band.xhi * w) > g_Band.pixelX * w) v.clip[0] = float(g_Band.xhi * w);
            break;
        case 5:
            if (std::fabs(v.clip[1] - g_Band.ylo * w) > g_Band.pixelY * w) v.clip[1] = float(g_Band.ylo * w);
            break;
        case 6:
            if (std::fabs(v.clip[1] - g_Band.yhi * w) > g_Band.pixelY * w) v.clip[1] = float(g_Band.yhi * w);
            break;
        default:
            break;  // depths far off are clamped when the triangle fills
    }
}

// A vertex inside every clip plane on screen, from its prepared position.
void ScreenOf(const XVertex& v, SVert& out) {
    out.x = v.sx;
    out.y = v.sy;
    out.z = v.sz;
    out.iw = v.siw;
    for (uint32_t k = 0; k < g_Pipe.varCount; ++k) {
        int i = g_Pipe.varIndex[k];
        out.var[i] = v.var[i] * v.siw;
    }
}

// Screen position, window depth and 1/w of a clip position; false when not finite.
bool ProjectPosition(const XVertex& v, double* x, double* y, double* z, double* iw) {
    const State& s = St();
    *iw = 1.0 / double(v.clip[3]);
    double nx = v.clip[0] * *iw, ny = v.clip[1] * *iw, nz = v.clip[2] * *iw;
    *x = s.vpLeft + (nx + 1.0) * 0.5 * s.vpWidth;
    *y = s.vpTop + (1.0 - ny) * 0.5 * s.vpHeight + s.vpJitter;
    *z = (s.vpNear + (nz + 1.0) * (double(s.vpFar) - s.vpNear)) * s.zScale + s.zOffset;
    if (!(std::isfinite(*x) && std::isfinite(*y) && std::isfinite(*z) && std::isfinite(*iw))) return false;
    // A position inside the guard band lands on it but for rounding, which
    // grows with the viewport's own coordinates: where a viewport lies far
    // from the EFB or is huge, it is held within a pixel of the band, so its
    // pixel position cannot overflow when snapped.
    *x = std::clamp(*x, -kGuard - 1.0, double(kEfbWidth) + kGuard + 1.0);
    *y = std::clamp(*y, -kGuard - 1.0, double(kEfbHeight) + kGuard + 1.0);
    return true;
}

bool Project(const XVertex& v, SVert& out) {
    if (!ProjectPosition(v, &out.x, &out.y, &out.z, &out.iw)) return false;
    for (uint32_t k = 0; k < g_Pipe.varCount; ++k) {
        int i = g_Pipe.varIndex[k];
        out.var[i] = v.var[i] * out.iw;
    }
    return true;
}

// A screen coordinate (inside the guard band) in 1/16 pixel, rounded.
inline int64_t Snap(double v) { return int64_t(std::floor(v * 16.0 + 0.5)); }

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }  // b > 0

// Per-primitive plane of a varying: value at the bounding box's first pixel
// and its steps per pixel.
struct Plane {
    double base, dx, dy;
};

// Mixes lane i's colour towards the fog colour by its eye depth
// ze = n f / (f - zw (f - n)) of window depth z: by (ze - start) / (end -
// start), clamped to 0..1 (a step at start when end equals start).
inline void Fog(const Pipe& p, double z, vint out[4], int i) {
    double ze = p.fogFar - z * (p.fogFar - p.fogNear);
    ze = ze != 0 ? p.fogNear * p.fogFar / ze : HUGE_VAL;
    double f;
    if (p.fogEnd == p.fogStart) {
        f = ze >= p.fogEnd ? 1.0 : 0.0;
    } else {
        f = (ze - p.fogStart) / (p.fogEnd - p.fogStart);
    }
    f = f > 0 ? (f < 1 ? f : 1.0) : 0.0;  // NaN reads 0
    int32_t f8 = int32_t(f * 256.0 + 0.5);
    for (int c = 0; c < 3; ++c) out[c][i] = (out[c][i] * (256 - f8) + p.fogColor[c] * f8 + 128) >> 8;
}

// Settles the EFB before a primitive's pixels are written: without colour
// updates they write depths alone.
inline void TouchPrimitive(State& s, const Pipe& p) {
    if (p.colorUpdate) {
        TouchEfb(s);
    } else {
        TouchEfbDepth(s);
    }
}

// Pixels of a primitive that passed the early depth test, waiting to be
// shaded a vector at a time (from any rows, so the lanes stay full).
struct Batch {
    static constexpr int kSize = 64;
    alignas(16) int32_t x[kSize + kLanes];
    alignas(16) int32_t y[kSize + kLanes];
    uint32_t z24[kSize];
    double z[kSize];  // for fog only
    int count = 0;
};

// A blend factor for the lanes: of the source when source, else of the
// destination; factor 2 (3) is the other operand's colour (its inverse).
inline vint BlendFactorLanes(uint32_t f, bool source, const vint* src, const vint* dst, int c) {
    switch (f) {
        case GX_BL_ZERO:
            return Splat(0);
        case GX_BL_ONE:
            return Splat(255);
        case GX_BL_SRCCLR:
            return source ? dst[c] : src[c];
        case GX_BL_INVSRCCLR:
            return 255 - (source ? dst[c] : src[c]);
        case GX_BL_SRCALPHA:
            return src[3];
        case GX_BL_INVSRCALPHA:
            return 255 - src[3];
        case GX_BL_DSTALPHA:
            return dst[3];
        default:
            return 255 - dst[3];
    }
}

// Blends the lanes' colours (replacing them) with the EFB pixels at at:
// min (255, (s f + d g) >> 8) with factors f + (f >> 7); the products are
// exact in float.
inline void BlendLanes(const Pipe& p, const uint32_t* efb, const uint32_t* at, int n, vint out[4]) {
    vuint packed;
    for (int i = 0; i < kLanes; ++i) packed[i] = efb[at[i < n ? i : n - 1]];
    vint dst[4] = {vint(packed & 0xFF), vint((packed >> 8) & 0xFF), vint((packed >> 16) & 0xFF), Splat(255)};
    for (int c = 0; c < 3; ++c) {
        vint sf = BlendFactorLanes(p.blendSrc, true, out, dst, c);
        vint df = BlendFactorLanes(p.blendDst, false, out, dst, c);
        vfloat sum = __builtin_convertvector(out[c], vfloat) * __builtin_convertvector(sf + (sf >> 7), vfloat) +
                     __builtin_convertvector(dst[c], vfloat) * __builtin_convertvector(df + (df >> 7), vfloat);
        vint v = __builtin_convertvector(sum, vint) >> 8;
        out[c] = Select(v > 255, Splat(255), v);
    }
}

// A rasterised colour component from its varying (divided by w by
// multiplying with inv): inside a primitive the value lies within
// 0.5 .. 255.5 but for rounding, which can grow without bound where the
// planes are steep (a corner next to the eye's plane, so 1/w is huge):
// the value is kept within 0..255, as the stages take their inputs; a NaN
// reads 0.
inline vint RasColor(vfloat value, vfloat inv) {
    vfloat cv = value * inv + 0.5f;
    return Select(cv >= 256.0f, Splat(255), __builtin_convertvector(cv, vint) & (cv > 0.0f));
}

// Shades a batch: x0, y0 is the pixel the planes start at.
void ShadeBatch(State& s, const Pipe& p, Batch& b, int32_t x0, int32_t y0, const Plane& iwp, const Plane* vp) {
    TouchPrimitive(s, p);
    // Lanes past the batch repeat its last pixel and write nothing.
    for (int i = b.count; i % kLanes != 0; ++i) {
        b.x[i] = b.x[b.count - 1];
        b.y[i] = b.y[b.count - 1];
    }
    // A varying whose plane has no steps holds one value over the
    // primitive: base + 0 fx + 0 fy is the same in every lane (fx and fy are
    // never negative, so even the zeros' signs agree), and so are what the
    // pixels work out of such values alone (1/w, rasterised colours, 1/q).
    // They are worked out once, the rest per vector of pixels.
    vfloat base[kVarCount], stepX[kVarCount], stepY[kVarCount];
    vfloat v[kVarCount];
    bool flat[kVarCount];
    uint8_t varying[kVarCount];
    uint32_t varyingCount = 0;
    const vfloat zero = SplatF(0.0f);
    for (uint32_t k = 0; k < p.varCount; ++k) {
        const Plane& pl = vp[p.varIndex[k]];
        base[k] = SplatF(float(pl.base));
        stepX[k] = SplatF(float(pl.dx));
        stepY[k] = SplatF(float(pl.dy));
        flat[k] = stepX[k][0] == 0.0f && stepY[k][0] == 0.0f;
        if (flat[k]) {
            v[k] = base[k] + stepX[k] * zero + stepY[k] * zero;
        } else {
            varying[varyingCount++] = uint8_t(k);
        }
    }
    const vfloat iwBase = SplatF(float(iwp.base)), iwX = SplatF(float(iwp.dx)), iwY = SplatF(float(iwp.dy));
    const bool invFlat = !p.needInvW || (iwX[0] == 0.0f && iwY[0] == 0.0f);
    vfloat inv = SplatF(1.0f);
    if (p.needInvW && invFlat) inv = 1.0f / (iwBase + iwX * zero + iwY * zero);
    vint* regs = g_Work.regs;
    vint(*ras)[4] = g_Work.ras;
    vint* texel = g_Work.texel;
    // Rasterised colour components (4 channel + component) worked out per
    // vector; the others once, here.
    uint8_t rasVarying[8];
    uint32_t rasVaryingCount = 0;
    for (int ch = 0; ch < 2; ++ch) {
        if (!p.useColor[ch]) continue;
        for (int c = 0; c < 4; ++c) {
            if (!(p.colorComps[ch] & (1u << c))) continue;
            if (invFlat && flat[p.colorVar[ch][c]]) {
                ras[ch][c] = RasColor(v[p.colorVar[ch][c]], inv);
            } else {
                rasVarying[rasVaryingCount++] = uint8_t(4 * ch + c);
            }
        }
    }
    // 1/q of the coordinates with q, where q's plane is flat (and 1/w's where q is 1).
    vfloat iqFlat[GX_MAX_TEXCOORD];
    bool iqIsFlat[GX_MAX_TEXCOORD];
    for (uint32_t n = 0; n < GX_MAX_TEXCOORD; ++n) {
        iqIsFlat[n] = false;
        if (!(p.texCoordMask & (1u << n))) continue;
        if (p.texAffine[n]) {
            iqIsFlat[n] = invFlat;
            iqFlat[n] = inv;
        } else if (flat[p.texVar[n] + 2]) {
            iqIsFlat[n] = true;
            iqFlat[n] = 1.0f / v[p.texVar[n] + 2];
        }
    }
    for (int g = 0; g < b.count; g += kLanes) {
        const int n = b.count - g < kLanes ? b.count - g : kLanes;
        vint ix, iy;
        memcpy(&ix, b.x + g, sizeof ix);
        memcpy(&iy, b.y + g, sizeof iy);
        vfloat fx = __builtin_convertvector(ix - x0, vfloat), fy = __builtin_convertvector(iy - y0, vfloat);
        uint32_t at[kLanes];
        for (int i = 0; i < kLanes; ++i) at[i] = uint32_t(iy[i]) * kEfbWidth + uint32_t(ix[i]);
        for (uint32_t j = 0; j < varyingCount; ++j) {
            const uint32_t k = varying[j];
            v[k] = base[k] + stepX[k] * fx + stepY[k] * fy;
        }
        if (!invFlat) inv = 1.0f / (iwBase + iwX * fx + iwY * fy);
        for (uint32_t j = 0; j < rasVaryingCount; ++j) {
            const int ch = rasVarying[j] >> 2, c = rasVarying[j] & 3;
            ras[ch][c] = RasColor(v[p.colorVar[ch][c]], inv);
        }
        for (uint32_t k = 0; k < p.regInitCount; ++k) regs[p.regInitList[k]] = p.regInit[p.regInitList[k]];
        for (uint32_t i = 0; i < p.numStages; ++i) {
            const PStage& st = p.stages[i];
            if (!st.runColor && !st.runAlpha) continue;
            if (st.useTex) {
                const Sampler& sm = p.samplers[st.sampler];
                int tv = p.texVar[st.texCoord];
                vfloat iq = iqIsFlat[st.texCoord] ? iqFlat[st.texCoord]
                                                  : (p.texAffine[st.texCoord] ? inv : 1.0f / v[tv + 2]);
                vfloat sv = v[tv] * iq, tvv = v[tv + 1] * iq;
                float lod[kLanes] = {};
                if (sm.valid && sm.needLod) {
                    // Texels of level 0 a pixel step spans, from the planes of s', t', q'.
                    const Plane& ps = vp[kVarTex + 3 * st.texCoord];
                    const Plane& pt = vp[kVarTex + 3 * st.texCoord + 1];
                    const Plane& pq = p.texAffine[st.texCoord] ? iwp : vp[kVarTex + 3 * st.texCoord + 2];
                    double w0 = sm.level[0].width, h0 = sm.level[0].height;
                    for (int l = 0; l < kLanes; ++l) {
                        double q = double(iq[l]), ts = double(sv[l]), tt = double(tvv[l]);
                        double dsx = (ps.dx - ts * pq.dx) * q * w0, dtx = (pt.dx - tt * pq.dx) * q * h0;
                        double dsy = (ps.dy - ts * pq.dy) * q * w0, dty = (pt.dy - tt * pq.dy) * q * h0;
                        double rho2 = std::max(dsx * dsx + dtx * dtx, dsy * dsy + dty * dty);
                        lod[l] = rho2 > 0 ? float(0.5 * std::log2(rho2)) : -64.0f;
                    }
                }
                SampleLanes(sm, sv, tvv, lod, texel);
            }
            RunStage(st, g_Work.inputs[i], regs);
        }
        vint out[4] = {regs[0], regs[1], regs[2], regs[3]};
        if (p.clampOut) {
            for (vint& c : out) c = Clamp8(c);
        }
        // The lanes that write: the batch's, less what the alpha compare and
        // the late depth test drop; fog first mixes in its colour.
        unsigned keep = (1u << n) - 1;
        if (!p.plainWrite) {
            for (int i = 0; i < n; ++i) {
                if (p.alphaTest && !p.alphaPass[std::clamp(out[3][i], 0, 255)]) {
                    keep &= ~(1u << i);
                    continue;
                }
                if (p.fog) Fog(p, b.z[g + i], out, i);
                if (p.zEnable && !p.earlyZ && !Compare(p.zFunc, b.z24[g + i], s.efbDepth[at[i]])) keep &= ~(1u << i);
            }
            if (!p.colorUpdate) {
                for (int i = 0; i < n; ++i) {
                    if ((keep & (1u << i)) && p.zEnable && p.zUpdate) s.efbDepth[at[i]] = b.z24[g + i];
                }
                continue;
            }
        }
        if (p.blend) BlendLanes(p, s.efbColor, at, n, out);
        vint r = out[0], gr = out[1], bl = out[2];
        if (p.pixelFmt == GX_PF_RGB565_Z16) {
            r = ((r >> 3) << 3) | (r >> 5);
            gr = ((gr >> 2) << 2) | (gr >> 6);
            bl = ((bl >> 3) << 3) | (bl >> 5);
        }
        vuint packed = vuint(r | (gr << 8) | (bl << 16)) | 0xFF000000u;
        if (keep == (1u << kLanes) - 1 && at[kLanes - 1] == at[0] + kLanes - 1) {
            // Every lane writes, side by side on one line.
            memcpy(s.efbColor + at[0], &packed, sizeof packed);
            if (p.zEnable && p.zUpdate) memcpy(s.efbDepth + at[0], b.z24 + g, sizeof packed);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            if (!(keep & (1u << i))) continue;
            s.efbColor[at[i]] = packed[i];
            if (p.zEnable && p.zUpdate) s.efbDepth[at[i]] = b.z24[g + i];
        }
    }
}

// Each edge of a triangle bounds the covered pixels of a row from the left
// (i at least ceil (-e / stepX)), from the right (i at most
// floor (e / -stepX)), or, level in x, takes all or none; the bound moves
// by a fixed quotient and remainder from row to row.
struct EdgeWalk {
    int kind;  // 1 left, -1 right, 0 level
    int64_t q, r, d, dq, dr;
    int64_t ev, stepY;
};

// A triangle ready to fill: its rows, edges, depth plane (with whether
// depths can leave 0..1) and the planes its pixels are shaded with.
struct Spans {
    int64_t px0, py0, py1, width;
    EdgeWalk walk[3];
    Plane zp;
    double zLow, zHigh;  // the corners' least and greatest depth, scaled and rounded as a pixel's
    bool clampZ;
    const Plane* iwp;
    const Plane* vp;
};

// The reach of a row's depths (in depth units) that 32.32 fixed point walks
// without overflow: 2^30.
constexpr double kFixedReach = 1073741824.0;

// Fills the rows of a triangle: per covered pixel its depth, the early
// depth test (Func is the compare function, or GX_ALWAYS without the
// test), then the depth write of a depth-only primitive or the batch (with
// the unrounded depth when Fog).
template <uint32_t Func, bool Fog>
void FillRows(State& s, const Pipe& p, Spans& t) {
    TouchPrimitive(s, p);
    // z x 0xFFFFFF + 0.5 in 32.32 fixed point (scaling by 2^32 is exact), so
    // its integer part is the rounded depth; clamped to 0..0xFFFFFF.
    const double scale = double(kMaxDepth), unit = 4294967296.0;
    const uint32_t mask = p.pixelFmt == GX_PF_RGB565_Z16 ? 0xFFFF00 : 0xFFFFFF;
    const bool write = p.zEnable && p.zUpdate;
    // Without the depth test, fog or a depth-only primitive, no pixel's depth is read.
    const bool depth = p.zEnable || Fog || p.depthOnly;
    const int32_t x0 = int32_t(t.px0), y0 = int32_t(t.py0);
    Batch batch;
    for (int64_t yy = t.py0; yy <= t.py1; ++yy) {
        int64_t first = 0, last = t.width;
        for (EdgeWalk& w : t.walk) {
            if (w.kind == 0) {
                if (w.ev < 0) first = last + 1;
                w.ev += w.stepY;
                continue;
            }
            if (w.kind > 0) {
                first = std::max(first, w.q);
            } else {
                last = std::min(last, w.q);
            }
            w.q += w.dq;
            w.r += w.dr;
            if (w.r >= w.d) {
                ++w.q;
                w.r -= w.d;
            }
        }
        const int32_t y = int32_t(yy);
        uint32_t* depthRow = s.efbDepth + size_t(y) * kEfbWidth;
        if (!depth) {
            // Nothing reads the depths: every pixel of the span is shaded.
            for (int64_t i = first; i <= last; ++i) {
                batch.x[batch.count] = x0 + int32_t(i);
                batch.y[batch.count] = y;
                if (++batch.count == Batch::kSize) {
                    ShadeBatch(s, p, batch, x0, y0, *t.iwp, t.vp);
                    batch.count = 0;
                }
            }
            continue;
        }
        const double startZ = (t.zp.base + t.zp.dy * double(y - y0)) * scale + 0.5;
        const double stepZ = t.zp.dx * scale;
        // 32.32 fixed point holds the row's depths while they stay well
        // inside 2^31; a plane steeper than that (a sliver whose long edges
        // run far out, seen nearly edge-on) is walked in doubles and kept
        // between its corners' depths, as its pixels' true depths are.
        const bool fixed = std::fabs(startZ) + std::fabs(stepZ) * double(t.width + 1) < kFixedReach;
        const int64_t start = fixed ? int64_t(startZ * unit) : 0, step = fixed ? int64_t(stepZ * unit) : 0;
        for (int64_t i = first; i <= last; ++i) {
            int32_t x = x0 + int32_t(i);
            int64_t zz;
            if (fixed) {
                zz = start + step * i;
            } else {
                const double z = startZ + stepZ * double(i);
                zz = int64_t((z >= t.zHigh ? t.zHigh : (z > t.zLow ? z : t.zLow)) * unit);
            }
            int64_t whole = zz >> 32;
            if (t.clampZ) whole = whole < 0 ? 0 : (whole > int64_t(kMaxDepth) ? int64_t(kMaxDepth) : whole);
            uint32_t z24 = uint32_t(whole) & mask;
            if (Func != GX_ALWAYS && !Compare(Func, z24, depthRow[x])) continue;
            if (p.depthOnly) {
                if (write) depthRow[x] = z24;
                continue;
            }
            batch.x[batch.count] = x;
            batch.y[batch.count] = y;
            batch.z24[batch.count] = z24;
            if (Fog) batch.z[batch.count] = std::clamp((double(zz) / unit - 0.5) / scale, 0.0, 1.0);
            if (++batch.count == Batch::kSize) {
                ShadeBatch(s, p, batch, x0, y0, *t.iwp, t.vp);
                batch.count = 0;
            }
        }
    }
    if (batch.count) ShadeBatch(s, p, batch, x0, y0, *t.iwp, t.vp);
}

typedef void (*FillRowsFn)(State&, const Pipe&, Spans&);
const FillRowsFn kFillRows[2][8] = {
    {FillRows<GX_NEVER, false>, FillRows<GX_LESS, false>, FillRows<GX_EQUAL, false>, FillRows<GX_LEQUAL, false>,
     FillRows<GX_GREATER, false>, FillRows<GX_NEQUAL, false>, FillRows<GX_GEQUAL, false>, FillRows<GX_ALWAYS, false>},
    {FillRows<GX_NEVER, true>, FillRows<GX_LESS, true>, FillRows<GX_EQUAL, true>, FillRows<GX_LEQUAL, true>,
     FillRows<GX_GREATER, true>, FillRows<GX_NEQUAL, true>, FillRows<GX_GEQUAL, true>, FillRows<GX_ALWAYS, true>},
};

// Fills a triangle (lines pass their quads here unculled).
void RasterTriangle(const SVert* v0, const SVert* v1, const SVert* v2, bool line) {
    State& s = St();
    const Pipe& p = g_Pipe;
    int64_t X[3] = {Snap(v0->x), Snap(v1->x), Snap(v2->x)};
    int64_t Y[3] = {Snap(v0->y), Snap(v1->y), Snap(v2->y)};
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return;
    if (!line) {
        bool front = area > 0;  // clockwise on screen, y down
        if ((s.cullMode == GX_CULL_BACK && !front) || (s.cullMode == GX_CULL_FRONT && front)) return;
    }
    if (area < 0) {
        std::swap(v1, v2);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }
    int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    int64_t px0 = std::max<int64_t>(CeilDiv(minX - 8, 16), s.scLeft);
    int64_t px1 = std::min<int64_t>(FloorDiv(maxX - 8, 16), int64_t(s.scRight) - 1);
    int64_t py0 = std::max<int64_t>(CeilDiv(minY - 8, 16), s.scTop);
    int64_t py1 = std::min<int64_t>(FloorDiv(maxY - 8, 16), int64_t(s.scBottom) - 1);
    if (px0 > px1 || py0 > py1) return;

    // Edge i runs from vertex i + 1 to vertex i + 2 and is 0 at both: its
    // value at a pixel centre, divided by the area, is vertex i's weight.
    int64_t e[3], stepX[3], stepY[3], bias[3];
    int64_t cx = px0 * 16 + 8, cy = py0 * 16 + 8;
    for (int i = 0; i < 3; ++i) {
        int a = (i + 1) % 3, b = (i + 2) % 3;
        int64_t dx = X[b] - X[a], dy = Y[b] - Y[a];
        e[i] = dx * (cy - Y[a]) - dy * (cx - X[a]);
        stepX[i] = -dy * 16;
        stepY[i] = dx * 16;
        // Top and left edges own the pixel centres on them.
        bias[i] = (dy < 0 || (dy == 0 && dx > 0)) ? 0 : -1;
    }
    double inv = 1.0 / double(area);
    double l1 = double(e[1]) * inv, l2 = double(e[2]) * inv;
    double l1x = double(stepX[1]) * inv, l1y = double(stepY[1]) * inv;
    double l2x = double(stepX[2]) * inv, l2y = double(stepY[2]) * inv;
    auto plane = [&](double a0, double a1, double a2) {
        double d1 = a1 - a0, d2 = a2 - a0;
        return Plane{a0 + l1 * d1 + l2 * d2, l1x * d1 + l2x * d2, l1y * d1 + l2y * d2};
    };
    Plane zp = plane(v0->z, v1->z, v2->z);
    Plane iwp = plane(v0->iw, v1->iw, v2->iw);
    Plane vp[kVarCount];
    for (uint32_t k = 0; k < p.varCount; ++k) {
        int i = p.varIndex[k];
        vp[i] = plane(v0->var[i], v1->var[i], v2->var[i]);
    }

    Spans t;
    for (int i = 0; i < 3; ++i) {
        EdgeWalk& w = t.walk[i];
        int64_t ev = e[i] + bias[i];
        w.ev = ev;
        w.stepY = stepY[i];
        int64_t n, delta;
        if (stepX[i] > 0) {
            w.kind = 1;
            w.d = stepX[i];
            n = -ev + w.d - 1;
            delta = -stepY[i];
        } else if (stepX[i] < 0) {
            w.kind = -1;
            w.d = -stepX[i];
            n = ev;
            delta = stepY[i];
        } else {
            w.kind = 0;
            continue;
        }
        w.q = FloorDiv(n, w.d);
        w.r = n - w.q * w.d;
        w.dq = FloorDiv(delta, w.d);
        w.dr = delta - w.dq * w.d;
    }
    t.px0 = px0;
    t.py0 = py0;
    t.py1 = py1;
    t.width = px1 - px0;
    t.zp = zp;
    t.zLow = std::clamp(std::min({v0->z, v1->z, v2->z}) * double(kMaxDepth) + 0.5, -kFixedReach, kFixedReach);
    t.zHigh = std::clamp(std::max({v0->z, v1->z, v2->z}) * double(kMaxDepth) + 0.5, -kFixedReach, kFixedReach);
    // Depths between the corners' stay inside 0..1 when the corners' do (but
    // for rounding, which the truncation absorbs).
    t.clampZ = std::min({v0->z, v1->z, v2->z}) < 0 || std::max({v0->z, v1->z, v2->z}) > 1;
    t.iwp = &iwp;
    t.vp = vp;
    kFillRows[p.fog][p.zEnable && p.earlyZ ? p.zFunc : GX_ALWAYS](s, p, t);
}

}  // namespace gxraster

using namespace gxraster;

namespace gxint {

VertexNeeds BeginPrimitive() {
    State& s = St();
    ++s.primitiveCount;
    Pipe& p = g_Pipe;
    p.pixelFmt = s.pixelFmt;
    p.zEnable = s.zEnable;
    p.zUpdate = s.zUpdate;
    p.zFunc = s.zFunc;
    p.colorUpdate = s.colorUpdate;
    p.blend = s.blendMode == GX_BM_BLEND;
    p.blendSrc = s.blendSrc;
    p.blendDst = s.blendDst;
    p.alphaTest = false;
    for (uint32_t a = 0; a < 256; ++a) {
        bool r0 = Compare(s.alphaComp[0], a, s.alphaRef[0]), r1 = Compare(s.alphaComp[1], a, s.alphaRef[1]);
        bool pass;
        switch (s.alphaOp) {
            case GX_AOP_AND:
                pass = r0 && r1;
                break;
            case GX_AOP_OR:
                pass = r0 || r1;
                break;
            case GX_AOP_XOR:
                pass = r0 != r1;
                break;
            default:
                pass = r0 == r1;
                break;
        }
        p.alphaPass[a] = pass;
        if (!pass) p.alphaTest = true;
    }
    p.earlyZ = !p.alphaTest;
    p.plainWrite = !p.alphaTest && s.fogType == GX_FOG_NONE && p.colorUpdate;
    p.depthOnly = !p.colorUpdate && !p.alphaTest;
    p.fog = s.fogType == GX_FOG_PERSP_LIN;
    p.fogNear = s.fogNear;
    p.fogFar = s.fogFar;
    p.fogStart = s.fogStart;
    p.fogEnd = s.fogEnd;
    p.fogColor[0] = s.fogColor.r;
    p.fogColor[1] = s.fogColor.g;
    p.fogColor[2] = s.fogColor.b;

    // The stages' alpha matters to the alpha compare and to blending by it.
    const bool srcAlpha = p.blendSrc == GX_BL_SRCALPHA || p.blendSrc == GX_BL_INVSRCALPHA ||
                          p.blendDst == GX_BL_SRCALPHA || p.blendDst == GX_BL_INVSRCALPHA;
    CompileTev(s, p, p.alphaTest || (p.blend && srcAlpha));
    PointInputs(p, g_Work);
    bool built[GX_MAX_TEXMAP] = {};
    p.samplers[kNoSampler].valid = false;
    for (uint32_t i = 0; i < p.numStages; ++i) {
        const PStage& st = p.stages[i];
        if (!st.useTex || st.sampler == kNoSampler || built[st.sampler]) continue;
        built[st.sampler] = true;
        BuildSampler(s, s.maps[st.sampler], s.mapLoaded[st.sampler], p.samplers[st.sampler]);
    }
    // The varyings to interpolate: used colour channels, and used texture
    // coordinates (without q where q is 1: there 1/w divides).
    p.varCount = 0;
    p.needInvW = false;
    for (int ch = 0; ch < 2; ++ch) {
        if (!p.useColor[ch]) continue;
        p.needInvW = true;
        for (int c = 0; c < 4; ++c) {
            if (!(p.colorComps[ch] & (1u << c))) continue;
            p.colorVar[ch][c] = uint8_t(p.varCount);
            p.varIndex[p.varCount++] = uint8_t(kVarColor + 4 * ch + c);
        }
    }
    for (uint32_t n = 0; n < GX_MAX_TEXCOORD; ++n) {
        bool affine = true;
        for (uint32_t g = n; g < s.numTexGens;) {
            const TexGen& gen = s.texGen[g];
            if (gen.type < GX_TG_BUMP0) {
                affine = gen.type == GX_TG_MTX2x4 && gen.postMtx == GX_PTIDENTITY;
                break;
            }
            g = gen.src - GX_TG_TEXCOORD0;  // a bump keeps its source's q
        }
        p.texAffine[n] = affine;
        if (!(p.texCoordMask & (1u << n))) continue;
        p.texVar[n] = uint8_t(p.varCount);
        p.needInvW = p.needInvW || affine;
        for (int c = 0; c < (affine ? 2 : 3); ++c) p.varIndex[p.varCount++] = uint8_t(kVarTex + 3 * n + c);
    }

    double hw = 0.5 * s.vpWidth, hh = 0.5 * s.vpHeight;
    g_Band.xlo = (-kGuard - s.vpLeft) / hw - 1.0;
    g_Band.xhi = (double(kEfbWidth) + kGuard - s.vpLeft) / hw - 1.0;
    g_Band.ylo = 1.0 - (double(kEfbHeight) + kGuard - s.vpTop) / hh;
    g_Band.yhi = 1.0 + (kGuard + s.vpTop) / hh;
    g_Band.pixelX = 1.0 / hw;
    g_Band.pixelY = 1.0 / hh;
    VertexNeeds needs;
    needs.color[0] = !p.depthOnly && p.useColor[0];
    needs.color[1] = !p.depthOnly && p.useColor[1];
    needs.texCoords = !p.depthOnly && p.texCoordMask != 0;
    return needs;
}

void PrepareVertex(XVertex& v) {
    if (!FiniteClip(v)) {
        v.clipOut = kClipInvalid;
        return;
    }
    double d[kPlanes];
    PlaneDistances(v, d);
    v.clipOut = 0;
    for (int k = 0; k < kPlanes; ++k) v.clipOut |= uint32_t(d[k] < 0) << k;
    if (v.clipOut == 0 && !ProjectPosition(v, &v.sx, &v.sy, &v.sz, &v.siw)) v.clipOut = kClipInvalid;
}

void DrawTriangle(const XVertex& a, const XVertex& b, const XVertex& c) {
    const State& s = St();
    if (s.cullMode == GX_CULL_ALL) return;
    if ((a.clipOut | b.clipOut | c.clipOut) & kClipInvalid) return;
    if (a.clipOut & b.clipOut & c.clipOut) return;  // all outside one plane
    SVert sv[kMaxPoly];
    int n = 0;
    if (!(a.clipOut | b.clipOut | c.clipOut)) {
        ScreenOf(a, sv[0]);
        ScreenOf(b, sv[1]);
        ScreenOf(c, sv[2]);
        n = 3;
    } else {
        XVertex bufA[kMaxPoly], bufB[kMaxPoly];
        XVertex* poly = bufA;
        XVertex* next = bufB;
        poly[0] = a;
        poly[1] = b;
        poly[2] = c;
        n = 3;
        for (int k = 0; k < kPlanes && n > 0; ++k) {
            double dist[kMaxPoly];
            bool any = false;
            for (int v = 0; v < n; ++v) {
                double all[kPlanes];
                PlaneDistances(poly[v], all);
                dist[v] = all[k];
                any = any || dist[v] < 0;
            }
            if (!any) continue;
            int m = 0;
            for (int v = 0; v < n; ++v) {
                int w = (v + 1) % n;
                // Noise near a plane cannot make the polygon outgrow its room.
                if (dist[v] >= 0 && m < kMaxPoly) next[m++] = poly[v];
                if ((dist[v] >= 0) != (dist[w] >= 0) && m < kMaxPoly) {
                    Lerp(poly[v], poly[w], dist[v] / (dist[v] - dist[w]), next[m]);
                    SettleOnPlane(next[m++], k);
                }
            }
            std::swap(poly, next);
            n = m;
        }
        if (n < 3) return;
        for (int v = 0; v < n; ++v) {
            if (!Project(poly[v], sv[v])) return;
        }
    }
    for (int i = 1; i + 1 < n; ++i) RasterTriangle(&sv[0], &sv[i], &sv[i + 1], false);
}

void DrawLine(const XVertex& a, const XVertex& b) {
    const State& s = St();
    if (!FiniteClip(a) || !FiniteClip(b)) return;
    double da[kPlanes], db[kPlanes];
    PlaneDistances(a, da);
    PlaneDistances(b, db);
    double t0 = 0, t1 = 1;
    int k0 = -1, k1 = -1;  // the planes the ends were cut at
    for (int k = 0; k < kPlanes; ++k) {
        if (da[k] < 0 && db[k] < 0) return;
        if (da[k] < 0) {
            const double t = da[k] / (da[k] - db[k]);
            if (t > t0) t0 = t, k0 = k;
        }
        if (db[k] < 0) {
            const double t = da[k] / (da[k] - db[k]);
            if (t < t1) t1 = t, k1 = k;
        }
    }
    if (t0 > t1) return;
    XVertex ca, cb;
    Lerp(a, b, t0, ca);
    Lerp(a, b, t1, cb);
    if (k0 >= 0) SettleOnPlane(ca, k0);
    if (k1 >= 0) SettleOnPlane(cb, k1);
    SVert sa, sb;
    if (!Project(ca, sa) || !Project(cb, sb)) return;
    double half = s.lineWidth / 12.0;
    if (half <= 0) return;
    double ox = 0, oy = 0;
    if (std::fabs(sb.x - sa.x) >= std::fabs(sb.y - sa.y)) {
        oy = half;
    } else {
        ox = half;
    }
    SVert q[4] = {sa, sb, sb, sa};
    q[0].x -= ox, q[0].y -= oy;
    q[1].x -= ox, q[1].y -= oy;
    q[2].x += ox, q[2].y += oy;
    q[3].x += ox, q[3].y += oy;
    RasterTriangle(&q[0], &q[1], &q[2], true);
    RasterTriangle(&q[0], &q[2], &q[3], true);
}

}  // namespace gxint
