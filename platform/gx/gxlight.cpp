// Colour channels and lights: their settings and the per-vertex lighting
// material x clamp (ambient + sum of light colour x diffuse x attenuation).
#include <cmath>

#include "platform/gx/gxstate.h"

namespace gxint {

// Keeps the settings of two colour channels and eight lights and computes lit vertex colours from
// them. The GXInitLight functions and GXInitSpecularDir fill a light object of the caller's, which
// has no effect until GXLoadLightObjImm copies it into State; the channel setters write State
// directly. LightVertex reads that state for a vertex and asks LightFactor how strongly a light
// counts. Each channel has a colour half and an alpha half with settings of their own: channel ch
// uses entries ch and ch + 2 of State's chan array. Rejected arguments are reported through Fault
// and leave the old settings in place.
void ResetLightState(State& s) {
    s.numChans = 1;
    for (ChanCtrl& c : s.chan) c = ChanCtrl();
    for (int i = 0; i < 2; ++i) {
        s.ambColor[i] = GXColor{0, 0, 0, 0};
        s.matColor[i] = GXColor{255, 255, 255, 255};
    }
    for (Light& l : s.lights) l = Light();
}

}  // namespace gxint

using namespace gxint;

namespace gxlight {

// The halves of the channels a channel id names (COLOR0, COLOR1, ALPHA0, ALPHA1).
int Halves(uint32_t chan, int out[2]) {
    switch (chan) {
        case GX_COLOR0:
        case GX_COLOR1:
        case GX_ALPHA0:
        case GX_ALPHA1:
            out[0] = int(chan);
            return 1;
        case GX_COLOR0A0:
        case GX_COLOR1A1:
            // GX_COLOR0A0 gives halves 0 and 2, GX_COLOR1A1 gives 1 and 3.
            out[0] = int(chan - GX_COLOR0A0);
            out[1] = out[0] + 2;
            return 2;
        default:
            // Zero tells the caller to reject the id; out is left unset and must not be read.
            return 0;
    }
}

// Serves both the ambient and the material registers. An id that names one half changes only red,
// green and blue or only alpha, and keeps the rest of the register.
void SetChanColor(const char* caller, GXColor* colors, uint32_t chan, GXColor color) {
    int halves[2];
    int n = Halves(chan, halves);
    if (n == 0) {
        Fault("%s: channel %u out of range", caller, chan);
        return;
    }
    for (int i = 0; i < n; ++i) {
        // The low bit is the channel number, so half 3 (GX_ALPHA1) lands in colors[1], the same
        // register as half 1.
        GXColor& c = colors[halves[i] & 1];
        if (halves[i] < 2) {
            c.r = color.r;
            c.g = color.g;
            c.b = color.b;
        } else {
            c.a = color.a;
        }
    }
}

// Diffuse x attenuation of one light on one half of a channel, from the
// unit direction to the light's position and the normal's dot product with it.
float LightFactor(const ChanCtrl& ctrl, const Light& light, float nl, const float normal[3]) {
    // Without GX_DF_CLAMP the angle does not weaken the light, and the factor stays 1.
    float diffuse = ctrl.diffFn == GX_DF_CLAMP ? (nl > 0 ? nl : 0) : 1.0f;
    float attn = 1.0f;
    if (ctrl.attnFn == GX_AF_SPEC) {
        // A surface turned away from the light gets no highlight, even when the diffuse function
        // is GX_DF_NONE.
        if (nl <= 0) return 0;
        const float* h = light.halfAngle;
        float c = normal[0] * h[0] + normal[1] * h[1] + normal[2] * h[2];
        if (c < 0) c = 0;
        // A ratio of two quadratics in c, the cosine between normal and half angle. With a = (0,
        // 0, 1), k = (1, 0, 0) and c = 0.5 it gives 0.25 / 1 = 0.25.
        float num = light.a[0] + light.a[1] * c + light.a[2] * c * c;
        float den = light.k[0] + light.k[1] * c + light.k[2] * c * c;
        attn = den > 0 ? num / den : 0;
        // Written as a negated test so that NaN becomes 0 along with negative values.
        if (!(attn > 0)) attn = 0;
    }
    float f = diffuse * attn;
    // One infinite or NaN factor would spoil the whole sum, so such a light adds nothing.
    return std::isfinite(f) ? f : 0;
}

}  // namespace gxlight

using namespace gxlight;

namespace gxint {

// Writes four floats per channel, on a 0 to 255 scale, into colors. A channel not needed keeps
// what its floats held; one needed but beyond numChans becomes zero. The normal is used at the
// length given.
void LightVertex(const RawVertex& in, const float eye[3], const float normal[3], const bool need[2], float* colors) {
    State& s = St();
    // N.L of each light the needed channels use, worked out once.
    uint32_t mask = 0;
    // The conditions here must cover those of the shading loop below: nl is filled only for lights
    // in the mask, and reading another entry would use an indeterminate value.
    for (int ch = 0; ch < 2; ++ch) {
        if (!need[ch] || uint32_t(ch) >= s.numChans) continue;
        for (int half = 0; half < 2; ++half) {
            const ChanCtrl& ctrl = s.chan[ch + 2 * half];
            if (ctrl.enable) mask |= ctrl.lightMask;
        }
    }
    float nl[8];
    for (int l = 0; l < 8; ++l) {
        if (!(mask & (1u << l))) continue;
        const Light& light = s.lights[l];
        float d[3] = {light.pos[0] - eye[0], light.pos[1] - eye[1], light.pos[2] - eye[2]};
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A light exactly at the vertex has no direction; avoiding the division gives N.L = 0 in
        // place of NaN.
        float inv = len > 0 ? 1.0f / len : 0.0f;
        nl[l] = (normal[0] * d[0] + normal[1] * d[1] + normal[2] * d[2]) * (len > 0 ? inv : 1.0f);
    }
    for (int ch = 0; ch < 2; ++ch) {
        float* out = colors + 4 * ch;
        if (!need[ch]) continue;
        if (uint32_t(ch) >= s.numChans) {
            for (int c = 0; c < 4; ++c) out[c] = 0;
            continue;
        }
        for (int half = 0; half < 2; ++half) {
            const ChanCtrl& ctrl = s.chan[ch + 2 * half];
            const GXColor& regMat = s.matColor[ch];
            const GXColor& regAmb = s.ambColor[ch];
            const uint8_t* vtx = in.color[ch];
            // The colour half covers components 0 to 2, the alpha half component 3 alone.
            int first = half == 0 ? 0 : 3, last = half == 0 ? 3 : 4;
            const uint8_t regMatC[4] = {regMat.r, regMat.g, regMat.b, regMat.a};
            const uint8_t regAmbC[4] = {regAmb.r, regAmb.g, regAmb.b, regAmb.a};
            const uint8_t* mat = ctrl.matSrc == GX_SRC_VTX ? vtx : regMatC;
            // With lighting off the material passes through as it is, and neither ambient nor
            // lights count.
            if (!ctrl.enable) {
                for (int c = first; c < last; ++c) out[c] = mat[c];
                continue;
            }
            const uint8_t* amb = ctrl.ambSrc == GX_SRC_VTX ? vtx : regAmbC;
            float sum[4] = {float(amb[0]), float(amb[1]), float(amb[2]), float(amb[3])};
            for (int l = 0; l < 8; ++l) {
                if (!(ctrl.lightMask & (1u << l))) continue;
                const Light& light = s.lights[l];
                float f = LightFactor(ctrl, light, nl[l], normal);
                for (int c = first; c < last; ++c) sum[c] += light.color[c] * f;
            }
            for (int c = first; c < last; ++c) {
                // Clamped once, after all lights are added: ambient 100 plus a light of 200 at
                // factor 1 makes 300, held to 255, which yields the plain material. Ambient 50
                // plus 200 at 0.5 makes 150, and a material of 128 then comes out near 75.3.
                float v = sum[c] < 0 ? 0 : (sum[c] > 255 ? 255 : sum[c]);
                out[c] = mat[c] * v / 255.0f;
            }
        }
    }
}

}  // namespace gxint

void GXSetNumChans(uint8_t count) {
    GX_LOG_CALL("GXSetNumChans(%u)", count);
    // Zero is accepted, and LightVertex then gives zeros for any channel needed.
    if (count > 2) {
        Fault("GXSetNumChans: %u channels, at most 2", count);
        return;
    }
    St().numChans = count;
}

void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, uint32_t lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn) {
    GX_LOG_CALL("GXSetChanCtrl(%u, %u, %u, %u, 0x%x, %u, %u)", chan, enable, ambSrc, matSrc, lightMask, diffFn,
                attnFn);
    int halves[2];
    int n = Halves(chan, halves);
    // All checks come before the first store, so a rejected call changes neither half. The mask
    // limit also keeps the narrowing to uint8_t below from dropping bits.
    if (n == 0 || ambSrc > GX_SRC_VTX || matSrc > GX_SRC_VTX || lightMask > 0xFF ||
        (diffFn != GX_DF_NONE && diffFn != GX_DF_CLAMP) || (attnFn != GX_AF_SPEC && attnFn != GX_AF_NONE)) {
        Fault("GXSetChanCtrl: channel %u with sources %u, %u, lights 0x%x, functions %u, %u is not supported", chan,
              ambSrc, matSrc, lightMask, diffFn, attnFn);
        return;
    }
    State& s = St();
    for (int i = 0; i < n; ++i) {
        ChanCtrl& c = s.chan[halves[i]];
        c.enable = enable != 0;
        c.ambSrc = uint8_t(ambSrc);
        c.matSrc = uint8_t(matSrc);
        c.lightMask = uint8_t(lightMask);
        c.diffFn = uint8_t(diffFn);
        c.attnFn = uint8_t(attnFn);
    }
}

void GXSetChanAmbColor(GXChannelID chan, GXColor color) {
    GX_LOG_CALL("GXSetChanAmbColor(%u, (%u, %u, %u, %u))", chan, color.r, color.g, color.b, color.a);
    SetChanColor("GXSetChanAmbColor", St().ambColor, chan, color);
}

void GXSetChanMatColor(GXChannelID chan, GXColor color) {
    GX_LOG_CALL("GXSetChanMatColor(%u, (%u, %u, %u, %u))", chan, color.r, color.g, color.b, color.a);
    SetChanColor("GXSetChanMatColor", St().matColor, chan, color);
}

void GXInitLightColor(GXLightObj* light, GXColor color) {
    GX_LOG_CALL("GXInitLightColor(%p, (%u, %u, %u, %u))", static_cast<void*>(light), color.r, color.g, color.b,
                color.a);
    if (!light) {
        Fault("GXInitLightColor: no light object");
        return;
    }
    light->color = color;
}

void GXInitLightPos(GXLightObj* light, float x, float y, float z) {
    GX_LOG_CALL("GXInitLightPos(%p, %g, %g, %g)", static_cast<void*>(light), x, y, z);
    if (!light) {
        Fault("GXInitLightPos: no light object");
        return;
    }
    light->pos[0] = x;
    light->pos[1] = y;
    light->pos[2] = z;
}

// The a values form the numerator and the k values the denominator of the ratio in LightFactor,
// which uses them only under GX_AF_SPEC. If all k are 0, the light adds nothing there.
void GXInitLightAttn(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2) {
    GX_LOG_CALL("GXInitLightAttn(%p, %g, %g, %g, %g, %g, %g)", static_cast<void*>(light), a0, a1, a2, k0, k1, k2);
    if (!light) {
        Fault("GXInitLightAttn: no light object");
        return;
    }
    light->a[0] = a0;
    light->a[1] = a1;
    light->a[2] = a2;
    light->k[0] = k0;
    light->k[1] = k1;
    light->k[2] = k2;
}

// Sets only the half angle; the N.L test in LightFactor still goes by the position from
// GXInitLightPos.
void GXInitSpecularDir(GXLightObj* light, float nx, float ny, float nz) {
    GX_LOG_CALL("GXInitSpecularDir(%p, %g, %g, %g)", static_cast<void*>(light), nx, ny, nz);
    if (!light) {
        Fault("GXInitSpecularDir: no light object");
        return;
    }
    float h[3] = {0, 0, 0};
    float n = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (n > 0 && std::isfinite(n)) {
        // The reversed direction plus the view axis (0, 0, 1), then scaled to unit length:
        // direction (-1, 0, 0) gives (1, 0, 1), hence about (0.707, 0, 0.707).
        h[0] = -nx / n;
        h[1] = -ny / n;
        h[2] = -nz / n + 1.0f;
        float len = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        // Direction (0, 0, 1) cancels the axis exactly, and the half angle then stays zero, as it
        // does for a zero or non-finite direction.
        if (len > 0) {
            for (float& c : h) c /= len;
        }
    }
    for (int i = 0; i < 3; ++i) light->halfAngle[i] = h[i];
}

void GXLoadLightObjImm(const GXLightObj* light, GXLightID id) {
    GX_LOG_CALL("GXLoadLightObjImm(%p, 0x%x)", static_cast<const void*>(light), id);
    // The id must have exactly one bit set: 0x6 & 0x5 leaves 0x4 and is refused. Zero is refused
    // first, as __builtin_ctz is undefined for it.
    if (!light || id == 0 || id > GX_LIGHT7 || (id & (id - 1)) != 0) {
        Fault("GXLoadLightObjImm: light id 0x%x out of range or no light object", id);
        return;
    }
    // Id 0x4 gives index 2, the light that bit 2 of a channel's lightMask selects.
    int index = __builtin_ctz(id);
    Light& l = St().lights[index];
    // The values are copied, so later changes to the object need another load to take effect.
    const GXColor c = light->color;
    l.color[0] = c.r;
    l.color[1] = c.g;
    l.color[2] = c.b;
    l.color[3] = c.a;
    for (int i = 0; i < 3; ++i) {
        // An infinite or NaN coordinate would carry into the distance and N.L in LightVertex, so
        // it is replaced by 0.
        l.pos[i] = std::isfinite(light->pos[i]) ? light->pos[i] : 0;
        l.halfAngle[i] = light->halfAngle[i];
        l.a[i] = light->a[i];
        l.k[i] = light->k[i];
    }
}
