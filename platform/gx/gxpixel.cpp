// Settings of the pixel engine: EFB format, update masks, depth, blending,
// alpha compare and fog.
#include <cmath>

#include "platform/gx/gxstate.h"

using namespace gxint;

// Stores the format for primitives begun later: BeginPrimitive copies it into the pipe, and pixels
// already in the EFB are not converted here. Under GX_PF_RGB565_Z16 the pixel loop cuts colours to
// 5, 6 and 5 bits and repeats the top bits below, so red 0x87 is written as 0x84, and depths lose
// their low 8 bits.
void GXSetPixelFmt(GXPixelFmt pixFmt, GXZFmt16 zFmt) {
    GX_LOG_CALL("GXSetPixelFmt(%u, %u)", pixFmt, zFmt);
    if ((pixFmt != GX_PF_RGB8_Z24 && pixFmt != GX_PF_RGB565_Z16) || zFmt != GX_ZC_LINEAR) {
        Fault("GXSetPixelFmt: pixel format %u with depth format %u is not supported", pixFmt, zFmt);
        return;
    }
    St().pixelFmt = pixFmt;
}

void GXSetDither(GXBool dither) { GX_LOG_CALL("GXSetDither(%u)", dither); }

// With updates off and an alpha compare that passes every value, BeginPrimitive makes the
// primitive depth-only and its pixels skip the TEV.
void GXSetColorUpdate(GXBool update) {
    GX_LOG_CALL("GXSetColorUpdate(%u)", update);
    St().colorUpdate = update != 0;
}

void GXSetAlphaUpdate(GXBool update) {
    GX_LOG_CALL("GXSetAlphaUpdate(%u)", update);
    St().alphaUpdate = update != 0;
}

void GXSetZMode(GXBool compare, GXCompare func, GXBool update) {
    GX_LOG_CALL("GXSetZMode(%u, %u, %u)", compare, func, update);
    // The function later picks a column of the eight in kFillRows, so a larger value must not
    // reach the state.
    if (func > GX_ALWAYS) {
        Fault("GXSetZMode: compare function %u out of range", func);
        return;
    }
    State& s = St();
    s.zEnable = compare != 0;
    s.zFunc = func;
    // Depths are written only when zEnable is set too; update without compare writes none.
    s.zUpdate = update != 0;
}

void GXSetBlendMode(GXBlendMode type, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op) {
    GX_LOG_CALL("GXSetBlendMode(%u, %u, %u, %u)", type, src, dst, op);
    if (type > GX_BM_BLEND || src > GX_BL_INVDSTALPHA || dst > GX_BL_INVDSTALPHA || op > 15) {
        Fault("GXSetBlendMode: mode %u with factors %u, %u and logic operation %u is not supported", type, src,
              dst, op);
        return;
    }
    State& s = St();
    // The factors are kept whatever the mode, but pixels blend only under GX_BM_BLEND.
    s.blendMode = type;
    s.blendSrc = src;
    s.blendDst = dst;
}

// BeginPrimitive works both comparisons out for alphas 0 to 255. If all pass, the test is dropped
// and depth is tested before shading; GX_GREATER 0 AND GX_ALWAYS fails alpha 0 alone, which
// already moves the depth test after the TEV.
void GXSetAlphaCompare(GXCompare comp0, uint8_t ref0, GXAlphaOp op, GXCompare comp1, uint8_t ref1) {
    GX_LOG_CALL("GXSetAlphaCompare(%u, %u, %u, %u, %u)", comp0, ref0, op, comp1, ref1);
    if (comp0 > GX_ALWAYS || comp1 > GX_ALWAYS || op > GX_AOP_XNOR) {
        Fault("GXSetAlphaCompare: compare functions %u, %u or operation %u out of range", comp0, comp1, op);
        return;
    }
    State& s = St();
    s.alphaComp[0] = comp0;
    s.alphaComp[1] = comp1;
    s.alphaRef[0] = ref0;
    s.alphaRef[1] = ref1;
    s.alphaOp = op;
}

void GXSetDstAlpha(GXBool enable, uint8_t alpha) { GX_LOG_CALL("GXSetDstAlpha(%u, %u)", enable, alpha); }

void GXSetFog(GXFogType type, float startz, float endz, float nearz, float farz, GXColor color) {
    GX_LOG_CALL("GXSetFog(%u, %g, %g, %g, %g, (%u, %u, %u, %u))", type, startz, endz, nearz, farz, color.r,
                color.g, color.b, color.a);
    if (type != GX_FOG_NONE && type != GX_FOG_PERSP_LIN) {
        Fault("GXSetFog: fog type %u is not supported", type);
        return;
    }
    // Both checks come before any store, so a rejected call leaves the previous fog whole. Equal
    // start and end pass: Fog then steps at that distance.
    if (!std::isfinite(startz) || !std::isfinite(endz) || !std::isfinite(nearz) || !std::isfinite(farz)) {
        Fault("GXSetFog: distances must be finite");
        return;
    }
    State& s = St();
    s.fogType = type;
    s.fogStart = startz;
    s.fogEnd = endz;
    // Near and far turn window depth back into eye depth, 0 giving near and 1 giving far. With
    // start 10 and end 20, eye depth 15 mixes in half the fog colour.
    s.fogNear = nearz;
    s.fogFar = farz;
    s.fogColor = color;
}
