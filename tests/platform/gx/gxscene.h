// Small scenes for the graphics layer's tests: a 64 x 64 viewport in the
// EFB's top-left corner whose projection maps a position (x, y, -d) to the
// pixel position (x, y) at window depth d, and immediate-mode primitives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gxhost.h"
#include "platform/mtx/mtx.h"

// Colours compare in the tests' assertions (found by argument lookup).
inline bool operator==(const GXColor& a, const GXColor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

namespace gxscene {

constexpr int kSize = 64;

inline std::string Str(const GXColor& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

// Fresh state: EFB black with far depth, the scene's viewport and
// projection, no culling, vertex colours passed through.
inline void Start() {
    static uint8_t fifo[256];
    GXInit(fifo, sizeof fifo);
    GXSetViewport(0, 0, kSize, kSize, 0, 1);
    GXSetScissor(0, 0, kSize, kSize);
    Mtx44 ortho;
    C_MTXOrtho(ortho, 0, kSize, 0, kSize, 0, 1);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXSetCullMode(GX_CULL_NONE);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

inline void Vertex(float x, float y, float depth, GXColor c) {
    GXPosition3f32(x, y, -depth);
    GXColor4u8(c.r, c.g, c.b, c.a);
}

inline void Tri(float x0, float y0, float x1, float y1, float x2, float y2, GXColor c, float depth = 0.5f) {
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    Vertex(x0, y0, depth, c);
    Vertex(x1, y1, depth, c);
    Vertex(x2, y2, depth, c);
    GXEnd();
}

// Two triangles, clockwise on screen (front facing).
inline void Quad(float x0, float y0, float x1, float y1, GXColor c, float depth = 0.5f) {
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
    Vertex(x0, y0, depth, c);
    Vertex(x1, y0, depth, c);
    Vertex(x1, y1, depth, c);
    Vertex(x0, y0, depth, c);
    Vertex(x1, y1, depth, c);
    Vertex(x0, y1, depth, c);
    GXEnd();
}

// A quad with texture coordinates (s0, t0) at its top left and (s1, t1) at
// its bottom right, and the vertex colour c.
inline void TexQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                    GXColor c = GXColor{255, 255, 255, 255}) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    const float corners[6][4] = {{x0, y0, s0, t0}, {x1, y0, s1, t0}, {x1, y1, s1, t1},
                                 {x0, y0, s0, t0}, {x1, y1, s1, t1}, {x0, y1, s0, t1}};
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
    for (const auto& v : corners) {
        GXPosition3f32(v[0], v[1], -0.5f);
        GXColor4u8(c.r, c.g, c.b, c.a);
        GXTexCoord2f32(v[2], v[3]);
    }
    GXEnd();
}

// One texture coordinate from TEX0 and one stage: colour = colorIn on map 0
// (the texture's colour, or its alpha), alpha = texture alpha.
inline void TextureStage(GXTevColorArg colorIn = GX_CC_TEXC) {
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, colorIn);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
}

inline GXColor At(int x, int y) { return GXHostReadEFBColor(uint32_t(x), uint32_t(y)); }

// Counts the report lines that start with "GX:".
inline int GxLines(const std::string& report) {
    int n = 0;
    for (size_t at = report.find("GX: "); at != std::string::npos; at = report.find("GX: ", at + 1)) ++n;
    return n;
}

// Collects the call log.
struct CallLog {
    std::vector<std::string> lines;
    static void Sink(const char* line, void* context) {
        static_cast<CallLog*>(context)->lines.push_back(line);
    }
};

}  // namespace gxscene
