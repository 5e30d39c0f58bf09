// The transform unit: matrix memory, projection, viewport, scissor, culling
// and line width settings, texture-coordinate generation, and the transform
// of one vertex.
#include <cmath>
#include <cstring>

#include "platform/gx/gxstate.h"

namespace gxint {

void LightVertex(const RawVertex& in, const float eye[3], const float normal[3], const bool need[2], float* colors);

// Only slot 0 of the position and normal matrices becomes identity, the slot currentMtx selects
// here. The other slots, and all the texture and post matrices, stay zero, so a vertex sent
// through one before it is loaded collapses to the origin.
void ResetTransformState(State& s) {
    memset(s.posMtx, 0, sizeof s.posMtx);
    memset(s.nrmMtx, 0, sizeof s.nrmMtx);
    memset(s.texMtx, 0, sizeof s.texMtx);
    memset(s.ptMtx, 0, sizeof s.ptMtx);
    for (int r = 0; r < 3; ++r) {
        s.posMtx[0][r][r] = 1;
        s.nrmMtx[0][r][r] = 1;
    }
    memset(s.proj, 0, sizeof s.proj);
    // Orthographic identity: clip = position, w = 1.
    s.proj[0][0] = s.proj[1][1] = s.proj[2][2] = s.proj[3][3] = 1;
    s.projType = GX_ORTHOGRAPHIC;
    s.currentMtx = GX_PNMTX0;
    s.vpLeft = 0;
    s.vpTop = 0;
    s.vpWidth = 640;
    s.vpHeight = 480;
    s.vpNear = 0;
    s.vpFar = 1;
    s.vpJitter = 0;
    s.zScale = 1;
    s.zOffset = 0;
    s.scLeft = 0;
    s.scTop = 0;
    s.scRight = 640;
    s.scBottom = 480;
    s.cullMode = GX_CULL_BACK;
    s.lineWidth = 6;
    s.numTexGens = 0;
    // Value-initialising each entry also clears settings beyond numTexGens, so raising the count
    // later picks up no stale generation.
    for (TexGen& g : s.texGen) g = TexGen();
}

}  // namespace gxint

using namespace gxint;

namespace gxxform {

// Matrix ids count rows, three to a matrix, so only every third id names one: GX_TEXMTX0 + 3 is
// the second matrix, GX_TEXMTX0 + 4 is refused. The lower bound comes first so that the
// subtraction is never taken below zero.
bool IsTexMtx(uint32_t id) { return id >= GX_TEXMTX0 && id < GX_TEXMTX0 + 3 * GX_MAX_TEXMTX && (id - GX_TEXMTX0) % 3 == 0; }

bool IsPostMtx(uint32_t id) {
    return id >= GX_PTTEXMTX0 && id < GX_PTTEXMTX0 + 3 * GX_MAX_PTTEXMTX && (id - GX_PTTEXMTX0) % 3 == 0;
}

// Position and normal ids start at 0, so there is no base to subtract. The same ids serve both
// matrix sets.
bool IsPosMtx(uint32_t id) { return id < 3 * GX_MAX_PNMTX && id % 3 == 0; }

bool Finite(float a, float b, float c, float d, float e, float f) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
           std::isfinite(f);
}

// Multiplies a 3x4 matrix by a four-component vector. Each row is written before the next is
// computed, so out must not overlap in.
void Apply34(const float m[3][4], const float in[4], float out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2] + m[r][3] * in[3];
}

// No translation column, as suits directions. The length is whatever the matrix gives, since
// nothing is normalised here.
void Apply33(const float m[3][3], const float in[3], float out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2];
}

// Shared by both viewport calls; caller only names the entry point in the message. A non-finite
// value or an empty size is refused before the first store, so the old viewport stays whole. The
// order of nearz and farz is not checked.
void SetViewport(const char* caller, float left, float top, float wd, float ht, float nearz, float farz,
                 float jitter) {
    if (!Finite(left, top, wd, ht, nearz, farz) || !(wd > 0) || !(ht > 0)) {
        Fault("%s: viewport (%g, %g, %g, %g, %g, %g) refused", caller, left, top, wd, ht, nearz, farz);
        return;
    }
    State& s = St();
    s.vpLeft = left;
    s.vpTop = top;
    s.vpWidth = wd;
    s.vpHeight = ht;
    s.vpNear = nearz;
    s.vpFar = farz;
    s.vpJitter = jitter;
}

}  // namespace gxxform

using namespace gxxform;

namespace gxint {

// Takes a vertex from model space to eye space, then to clip space, then fills colours and texture
// coordinates as far as needs asks. It indexes the matrix, light and source arrays without checks,
// relying on the setters below to store only valid ids. If texture coordinates are not needed,
// their part of out.var is left untouched.
void TransformVertex(const RawVertex& in, bool hasNormal, const VertexNeeds& needs, XVertex& out) {
    State& s = St();
    // currentMtx holds a row id, so dividing by three gives the slot: id 6 is slot 2. The slot
    // serves positions and normals alike.
    uint32_t m = s.currentMtx / 3;
    const float pos[4] = {in.pos[0], in.pos[1], in.pos[2], 1.0f};
    float eye[3];
    Apply34(s.posMtx[m], pos, eye);
    // Starts at zero so that a vertex without a normal still hands defined values to the lighting
    // and gives bump coordinates no shift.
    float nbt[3][3] = {};
    if (hasNormal) {
        // Binormal and tangent only serve bump coordinates.
        for (int k = 0; k < (needs.texCoords ? 3 : 1); ++k) Apply33(s.nrmMtx[m], in.nbt[k], nbt[k]);
    }

    const float(*p)[4] = s.proj;
    // Only the entries a perspective matrix uses are read; whatever else was loaded has no effect.
    // The eye looks along negative z, so w is the distance ahead: eye z = -10 gives w = 10.
    if (s.projType == GX_PERSPECTIVE) {
        out.clip[0] = p[0][0] * eye[0] + p[0][2] * eye[2];
        out.clip[1] = p[1][1] * eye[1] + p[1][2] * eye[2];
        out.clip[2] = p[2][2] * eye[2] + p[2][3];
        out.clip[3] = -eye[2];
    } else {
        // The x and y offsets come from the fourth column here, where perspective takes them from
        // the third and scales them by eye z.
        out.clip[0] = p[0][0] * eye[0] + p[0][3];
        out.clip[1] = p[1][1] * eye[1] + p[1][3];
        out.clip[2] = p[2][2] * eye[2] + p[2][3];
        out.clip[3] = 1.0f;
    }

    // Lighting works in eye space, so it gets the eye position and the transformed normal, which
    // has not been rescaled to unit length.
    if (needs.color[0] || needs.color[1]) LightVertex(in, eye, nbt[0], needs.color, out.var + kVarColor);
    if (!needs.texCoords) return;

    // Every coordinate first becomes (0, 0, 1), so those at or above numTexGens hold defined
    // values and not those of an earlier vertex.
    for (uint32_t i = 0; i < GX_MAX_TEXCOORD; ++i) {
        float* t = out.var + kVarTex + 3 * i;
        t[0] = 0;
        t[1] = 0;
        t[2] = 1;
    }
    // The ascending order matters: a bump coordinate reads the finished result of a lower-numbered
    // one from out.var.
    for (uint32_t i = 0; i < s.numTexGens; ++i) {
        const TexGen& g = s.texGen[i];
        float* t = out.var + kVarTex + 3 * i;
        if (g.type >= GX_TG_BUMP0) {
            // The source coordinate shifted by the direction to the light on
            // the transformed tangent (s) and binormal (t).
            const float* src = out.var + kVarTex + 3 * (g.src - GX_TG_TEXCOORD0);
            // GXSetTexCoordGen2 admits only eight bump types, so the difference is a light index
            // from 0 to 7.
            const Light& light = s.lights[g.type - GX_TG_BUMP0];
            float l[3] = {light.pos[0] - eye[0], light.pos[1] - eye[1], light.pos[2] - eye[2]};
            float len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
            // A light exactly at the vertex has no direction. The vector then stays zero and the
            // source passes through unshifted, with no division by zero.
            if (len > 0) {
                for (float& c : l) c /= len;
            }
            // Dot products with the tangent for s and the binormal for t. A light direction of
            // (0.6, 0, 0.8) and a tangent of (1, 0, 0) move s by 0.6.
            t[0] = src[0] + l[0] * nbt[2][0] + l[1] * nbt[2][1] + l[2] * nbt[2][2];
            t[1] = src[1] + l[0] * nbt[1][0] + l[1] * nbt[1][1] + l[2] * nbt[1][2];
            t[2] = src[2];
            // Bump coordinates skip the texture matrix, the normalising and the post matrix, so
            // those settings have no effect on them.
            continue;
        }
        float v[4];
        // Position and normal sources are the model-space inputs, not the eye-space results
        // computed above.
        if (g.src == GX_TG_POS) {
            v[0] = in.pos[0], v[1] = in.pos[1], v[2] = in.pos[2], v[3] = 1;
        } else if (g.src == GX_TG_NRM) {
            v[0] = in.nbt[0][0], v[1] = in.nbt[0][1], v[2] = in.nbt[0][2], v[3] = 1;
        } else {
            const float* st = in.tex[g.src - GX_TG_TEX0];
            // Both trailing components are 1, so a matrix adds its third and fourth columns
            // together: a row (1, 0, 0.25, 0.5) gives s + 0.75.
            v[0] = st[0], v[1] = st[1], v[2] = 1, v[3] = 1;
        }
        if (g.mtx == GX_IDENTITY) {
            t[0] = v[0], t[1] = v[1], t[2] = v[2];
        } else {
            Apply34(s.texMtx[(g.mtx - GX_TEXMTX0) / 3], v, t);
        }
        // A 2x4 generation forces the third component to 1, even if the matrix slot was loaded
        // with three rows. The else also means that normalize acts on 3x4 generations only.
        if (g.type == GX_TG_MTX2x4) {
            t[2] = 1;
        } else if (g.normalize) {
            float len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            if (len > 0) {
                for (int c = 0; c < 3; ++c) t[c] /= len;
            }
        }
        // Runs after the normalising, so the post matrix sees the unit vector. The copy into w is
        // needed because Apply34 cannot read and write the same array, and it supplies the 1 that
        // brings in the translation column.
        if (g.postMtx != GX_PTIDENTITY) {
            const float w[4] = {t[0], t[1], t[2], 1};
            Apply34(s.ptMtx[(g.postMtx - GX_PTTEXMTX0) / 3], w, t);
        }
    }
}

}  // namespace gxint

void GXSetProjection(const Mtx44 m, GXProjectionType type) {
    GX_LOG_CALL("GXSetProjection(%g %g %g %g / %g %g %g %g / %g %g %g %g, %u)", m[0][0], m[0][1], m[0][2], m[0][3],
                m[1][0], m[1][1], m[1][2], m[1][3], m[2][0], m[2][1], m[2][2], m[2][3], type);
    if (type != GX_PERSPECTIVE && type != GX_ORTHOGRAPHIC) {
        Fault("GXSetProjection: projection type %u out of range", type);
        return;
    }
    State& s = St();
    // The whole matrix is copied, so the caller may reuse its own. TransformVertex later reads
    // just the entries that belong to the stored type.
    memcpy(s.proj, m, sizeof s.proj);
    s.projType = type;
}

void GXLoadPosMtxImm(const Mtx m, uint32_t id) {
    GX_LOG_CALL("GXLoadPosMtxImm(%g %g %g %g / %g %g %g %g / %g %g %g %g, %u)", m[0][0], m[0][1], m[0][2], m[0][3],
                m[1][0], m[1][1], m[1][2], m[1][3], m[2][0], m[2][1], m[2][2], m[2][3], id);
    if (!IsPosMtx(id)) {
        Fault("GXLoadPosMtxImm: matrix id %u out of range", id);
        return;
    }
    memcpy(St().posMtx[id / 3], m, sizeof(Mtx));
}

// Takes a 3x4 matrix but keeps its left 3x3 part, as a translation means nothing to a normal. The
// values are stored as given: a caller with non-uniform scaling must pass the inverse transpose
// itself.
void GXLoadNrmMtxImm(const Mtx m, uint32_t id) {
    GX_LOG_CALL("GXLoadNrmMtxImm(%g %g %g / %g %g %g / %g %g %g, %u)", m[0][0], m[0][1], m[0][2], m[1][0], m[1][1],
                m[1][2], m[2][0], m[2][1], m[2][2], id);
    if (!IsPosMtx(id)) {
        Fault("GXLoadNrmMtxImm: matrix id %u out of range", id);
        return;
    }
    float(*n)[3] = St().nrmMtx[id / 3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) n[r][c] = m[r][c];
    }
}

void GXLoadTexMtxImm(const float m[][4], uint32_t id, GXTexMtxType type) {
    int rows = type == GX_MTX2x4 ? 2 : 3;
    // A 2x4 matrix has just two rows in the caller's array, so the third must not be read, not
    // even for the log.
    if (type == GX_MTX2x4) {
        GX_LOG_CALL("GXLoadTexMtxImm(%g %g %g %g / %g %g %g %g, %u, %u)", m[0][0], m[0][1], m[0][2], m[0][3],
                    m[1][0], m[1][1], m[1][2], m[1][3], id, type);
    } else {
        GX_LOG_CALL("GXLoadTexMtxImm(%g %g %g %g / %g %g %g %g / %g %g %g %g, %u, %u)", m[0][0], m[0][1], m[0][2],
                    m[0][3], m[1][0], m[1][1], m[1][2], m[1][3], m[2][0], m[2][1], m[2][2], m[2][3], id, type);
    }
    State& s = St();
    float(*dst)[4] = nullptr;
    // dst stays null for every refused combination. Texture slots accept both shapes, post slots
    // 3x4 only.
    if (type == GX_MTX3x4 || type == GX_MTX2x4) {
        if (IsTexMtx(id)) {
            dst = s.texMtx[(id - GX_TEXMTX0) / 3];
        } else if (IsPostMtx(id) && type == GX_MTX3x4) {
            dst = s.ptMtx[(id - GX_PTTEXMTX0) / 3];
        }
    }
    if (!dst) {
        Fault("GXLoadTexMtxImm: matrix id %u with type %u out of range", id, type);
        return;
    }
    for (int r = 0; r < rows; ++r) memcpy(dst[r], m[r], sizeof(float) * 4);
    // Completes a two-row matrix with (0, 0, 0, 1), so that with a fourth input of 1 the third
    // output is 1 and no row of an earlier matrix survives in the slot.
    if (rows == 2) {
        dst[2][0] = dst[2][1] = dst[2][2] = 0;
        dst[2][3] = 1;
    }
}

// One id switches the position and the normal matrix together, so both slots should be loaded
// before drawing with it.
void GXSetCurrentMtx(uint32_t id) {
    GX_LOG_CALL("GXSetCurrentMtx(%u)", id);
    if (!IsPosMtx(id)) {
        Fault("GXSetCurrentMtx: matrix id %u out of range", id);
        return;
    }
    St().currentMtx = id;
}

void GXSetViewport(float left, float top, float wd, float ht, float nearz, float farz) {
    GX_LOG_CALL("GXSetViewport(%g, %g, %g, %g, %g, %g)", left, top, wd, ht, nearz, farz);
    SetViewport("GXSetViewport", left, top, wd, ht, nearz, farz, 0.0f);
}

void GXSetViewportJitter(float left, float top, float wd, float ht, float nearz, float farz, uint32_t field) {
    GX_LOG_CALL("GXSetViewportJitter(%g, %g, %g, %g, %g, %g, %u)", left, top, wd, ht, nearz, farz, field);
    if (field > 1) {
        Fault("GXSetViewportJitter: field %u out of range", field);
        return;
    }
    // Field 0 stores a jitter of -0.5 and field 1 none. It is kept apart from vpTop, so the
    // viewport itself stays as the caller gave it.
    SetViewport("GXSetViewportJitter", left, top, wd, ht, nearz, farz, field == 0 ? -0.5f : 0.0f);
}

void GXSetZScaleOffset(float scale, float offset) {
    GX_LOG_CALL("GXSetZScaleOffset(%g, %g)", scale, offset);
    if (!std::isfinite(scale) || !std::isfinite(offset)) {
        Fault("GXSetZScaleOffset: scale %g and offset %g must be finite", scale, offset);
        return;
    }
    State& s = St();
    s.zScale = scale;
    s.zOffset = offset;
}

void GXSetScissor(uint32_t left, uint32_t top, uint32_t wd, uint32_t ht) {
    GX_LOG_CALL("GXSetScissor(%u, %u, %u, %u)", left, top, wd, ht);
    State& s = St();
    // The sums are taken in 64 bits because a huge width would wrap: left 10 with width 4294967295
    // gives 9 in 32 bits, ahead of left, but here stays large and is clamped to the frame edge.
    // Right and bottom are one past the last pixel, so a box wholly outside the frame becomes
    // empty.
    uint64_t right = uint64_t(left) + wd, bottom = uint64_t(top) + ht;
    s.scLeft = left < kEfbWidth ? left : kEfbWidth;
    s.scTop = top < kEfbHeight ? top : kEfbHeight;
    s.scRight = uint32_t(right < kEfbWidth ? right : kEfbWidth);
    s.scBottom = uint32_t(bottom < kEfbHeight ? bottom : kEfbHeight);
}

void GXSetCullMode(GXCullMode mode) {
    GX_LOG_CALL("GXSetCullMode(%u)", mode);
    if (mode > GX_CULL_ALL) {
        Fault("GXSetCullMode: mode %u out of range", mode);
        return;
    }
    St().cullMode = mode;
}

void GXSetLineWidth(uint8_t width, GXTexOffset texOffsets) {
    GX_LOG_CALL("GXSetLineWidth(%u, %u)", width, texOffsets);
    if (texOffsets > GX_TO_ONE) {
        Fault("GXSetLineWidth: texture offset %u out of range", texOffsets);
        return;
    }
    St().lineWidth = width;
}

void GXSetNumTexGens(uint8_t count) {
    GX_LOG_CALL("GXSetNumTexGens(%u)", count);
    if (count > GX_MAX_TEXCOORD) {
        Fault("GXSetNumTexGens: %u generations, at most %u", count, GX_MAX_TEXCOORD);
        return;
    }
    // Only the count changes. The settings of the coordinates above it stay stored and return when
    // the count is raised.
    St().numTexGens = count;
}

// Checks a generation completely before storing it, since TransformVertex uses its ids as array
// indices for each vertex. A refused call leaves the old setting of dst in place.
void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, uint32_t mtx, GXBool normalize,
                       uint32_t postMtx) {
    GX_LOG_CALL("GXSetTexCoordGen2(%u, %u, %u, %u, %u, %u)", dst, type, src, mtx, normalize, postMtx);
    bool ok = dst < GX_MAX_TEXCOORD;
    if (type == GX_TG_MTX3x4 || type == GX_TG_MTX2x4) {
        ok = ok && (src == GX_TG_POS || src == GX_TG_NRM || (src >= GX_TG_TEX0 && src <= GX_TG_TEX0 + 7)) &&
             (mtx == GX_IDENTITY || IsTexMtx(mtx)) && (postMtx == GX_PTIDENTITY || IsPostMtx(postMtx));
    } else if (type >= GX_TG_BUMP0 && type <= GX_TG_BUMP0 + 7) {
        // A bump coordinate shifts an earlier one.
        ok = ok && src >= GX_TG_TEXCOORD0 && src < uint32_t(GX_TG_TEXCOORD0) + dst;
    } else {
        ok = false;
    }
    if (!ok) {
        Fault("GXSetTexCoordGen2: coordinate %u of type %u from source %u with matrices %u, %u is not supported", dst,
              type, src, mtx, postMtx);
        return;
    }
    TexGen& g = St().texGen[dst];
    g.type = type;
    g.src = src;
    g.mtx = mtx;
    g.normalize = normalize != 0;
    g.postMtx = postMtx;
}
