// The frame the graphics benchmarks draw on the host graphics layer: a
// 280 x 280 depth-only shadow pass with its Z16 copy; 64 lit meshes of 96
// triangles from display lists (bilinear RGB565 texture, three TEV stages,
// LEQUAL depth, back faces culled) covering the 640 x 456 picture about 1.5
// times; 8 blended quads on a quarter of it; the display copy into an
// external frame buffer.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/mtx/mtx.h"
#include "platform/vi/vixfb.h"

namespace gxframe {

constexpr int kWidth = 640, kHeight = 456;
// MeshMatrix lays the meshes out eight to a row around the centre of eight rows, so this count
// cannot change without its constants.
constexpr int kMeshes = 64;
constexpr int kQuadsX = 8, kQuadsY = 6;  // 96 triangles a mesh
constexpr int kShadow = 280;
constexpr float kEyeDepth = 10.0f;
// Pixels a unit spans at the meshes' depth (60 degrees vertical field of view).
inline const float kPixelsPerUnit = float(kHeight / (2.0 * kEyeDepth * std::tan(M_PI / 6)));

// The display list holds indices only, so the three arrays must stay alive and in place while it
// is drawn. listSize is the length in bytes that was recorded, not the size of the buffer.
struct Mesh {
    std::vector<float> positions, normals, texCoords;
    std::vector<uint8_t> list;
    uint32_t listSize = 0;
};

// A gently curved patch of 98 x 74 pixels at the meshes' depth, as arrays
// indexed per corner and a display list of its triangles.
inline void BuildMesh(Mesh& m, int seed) {
    // The patches are larger than the 80 x 57 pixel spacing MeshMatrix gives them, so neighbours
    // overlap: 64 x 98 x 74 pixels is about 1.6 times 640 x 456.
    const float w = 98.0f / kPixelsPerUnit, h = 74.0f / kPixelsPerUnit;
    for (int j = 0; j <= kQuadsY; ++j) {
        for (int i = 0; i <= kQuadsX; ++i) {
            float u = float(i) / kQuadsX, v = float(j) / kQuadsY;
            float bulge = 0.15f * std::sin(3.0f * u + seed) * std::cos(2.0f * v);
            m.positions.insert(m.positions.end(), {(u - 0.5f) * w, (0.5f - v) * h, bulge});
            // An approximate normal: the x part follows the bulge's slope along u (0.15 x 3 =
            // 0.45) and the y part is a tilt of at most 0.3 along v. Dividing by the length makes
            // it a unit vector for lighting.
            float nx = -0.45f * std::cos(3.0f * u + seed), ny = 0.3f * std::sin(2.0f * v);
            float len = std::sqrt(nx * nx + ny * ny + 1.0f);
            m.normals.insert(m.normals.end(), {nx / len, ny / len, 1.0f / len});
            // Coordinates run past 1, up to 2 and 1.5, so the texture must be set to repeat.
            m.texCoords.insert(m.texCoords.end(), {2.0f * u, 1.5f * v});
        }
    }
    // Each of the 288 vertices takes three 16-bit indices, 6 bytes, or 1,728 bytes in all; the
    // extra 64 leave room for the draw command and the padding of the list.
    m.list.resize(kQuadsX * kQuadsY * 6 * 6 + 64);
    GXBeginDisplayList(m.list.data(), uint32_t(m.list.size()));
    // The count must equal the vertices sent before GXEnd: 48 quads of 6. The calls are recorded
    // into the list here and draw nothing yet.
    GXBegin(GX_TRIANGLES, GX_VTXFMT1, kQuadsX * kQuadsY * 6);
    for (int j = 0; j < kQuadsY; ++j) {
        for (int i = 0; i < kQuadsX; ++i) {
            // A row has kQuadsX + 1 = 9 corners. For the first quad a = 0, b = 1, c = 10 and d =
            // 9, giving the triangles 0, 1, 10 and 0, 10, 9.
            uint16_t a = uint16_t(j * (kQuadsX + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + kQuadsX + 2),
                     d = uint16_t(a + kQuadsX + 1);
            // Clockwise on screen (front facing).
            for (uint16_t k : {a, b, c, a, c, d}) {
                // One index serves all three attributes because the arrays were filled corner by
                // corner in step. The order sent has to be position, normal, texture coordinate.
                GXPosition1x16(k);
                GXNormal1x16(k);
                GXTexCoord1x16(k);
            }
        }
    }
    GXEnd();
    m.listSize = GXEndDisplayList();
}

// The passes call this again because BlendedQuads replaces the vertex description with direct
// positions and colours. The meshes keep to GX_VTXFMT1, so the quads' use of GX_VTXFMT0 leaves
// their formats alone.
inline void DescribeMeshes() {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
    GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

inline void BindMesh(const Mesh& m) {
    // The strides are bytes per entry: three floats for positions and normals, two for texture
    // coordinates.
    GXSetArray(GX_VA_POS, m.positions.data(), 12);
    GXSetArray(GX_VA_NRM, m.normals.data(), 12);
    GXSetArray(GX_VA_TEX0, m.texCoords.data(), 8);
}

// Where mesh k lies: an 8 x 8 grid over the picture, alternately nearer and farther.
inline void MeshMatrix(int k, Mtx m) {
    // Columns are 80 pixels apart around the centre: column 0 lies at -280 pixels, about -7.1
    // units. Since y points up in view space, row 0 is the lowest.
    float x = (float(k % 8) - 3.5f) * 80.0f / kPixelsPerUnit;
    float y = (float(k / 8) - 3.5f) * 57.0f / kPixelsPerUnit;
    // Along a row the steps go 0, 5, 2, 7, 4, 1, 6, 3, so overlapping neighbours in a row differ
    // in depth. Mesh 1 lies at -10.25.
    float z = -kEyeDepth - 0.05f * float((k * 5) % 8);
    const Mtx t = {{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}};
    std::copy(&t[0][0], &t[0][0] + 12, &m[0][0]);
}

// A 64 x 64 RGB565 texture of soft stripes, in tiles.
inline std::vector<uint8_t> MakeTexture() {
    std::vector<uint8_t> tex(GXGetTexBufferSize(64, 64, GX_TF_RGB565, GX_FALSE, 1));
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The offsets keep each value inside its field: red 1 to 31, green 1 to 63, blue 0 to
            // 31.
            uint32_t r = uint32_t(16 + 15 * std::sin(x * 0.3)), g = uint32_t(32 + 31 * std::cos(y * 0.2)),
                     b = uint32_t((x ^ y) & 31);
            uint16_t v = uint16_t(r << 11 | g << 5 | b);
            // A tile is 4 x 4 texels of two bytes, 32 bytes, with 16 tiles to a row. Texel (5, 2)
            // is in tile 1 at place 9, so it starts at byte 32 + 18 = 50. The high byte goes
            // first.
            size_t at = size_t(((y / 4) * 16 + x / 4) * 32 + ((y % 4) * 4 + x % 4) * 2);
            tex[at] = uint8_t(v >> 8);
            tex[at + 1] = uint8_t(v);
        }
    }
    return tex;
}

// texObj refers to the texels in texture, so that vector must not be resized or freed while the
// scene is drawn.
struct Scene {
    Mesh meshes[kMeshes];
    std::vector<uint8_t> texture = MakeTexture();
    std::vector<uint8_t> shadow = std::vector<uint8_t>(GXGetTexBufferSize(kShadow, kShadow, GX_TF_Z16, GX_FALSE, 1));
    std::vector<uint8_t> xfb = std::vector<uint8_t>(size_t(VIHostXfbStride(kWidth)) * kHeight);
    GXTexObj texObj;
};

inline void SetUp(Scene& s) {
    // Static because GX goes on using the buffer after SetUp returns.
    static uint8_t fifo[0x40000];
    GXInit(fifo, sizeof fifo);
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    // The vertex description must stand before BuildMesh records vertices.
    DescribeMeshes();
    for (int k = 0; k < kMeshes; ++k) BuildMesh(s.meshes[k], k);
    GXInitTexObj(&s.texObj, s.texture.data(), 64, 64, GX_TF_RGB565, GX_REPEAT, GX_REPEAT, GX_FALSE);
    GXInitTexObjFilter(&s.texObj, GX_LIN_MIP_LIN, GX_LINEAR);
    // 0xFFFFFF is the farthest 24-bit depth, so after a clearing copy the first surface at a pixel
    // passes the LEQUAL test.
    GXSetCopyClear(GXColor{30, 40, 60, 255}, 0xFFFFFF);
    GXSetDispCopySrc(0, 0, kWidth, kHeight);
    GXSetDispCopyDst(kWidth, kHeight);
    GXSetDispCopyYScale(1.0f);
    GXCopyDisp(s.xfb.data(), GX_TRUE);  // a cleared EFB to start from
}

// One stage passing channel 0 unlit: the material register's colour or the vertices'.
inline void PassUnlitColour(GXColorSrc source) {
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, source, source, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    // A TEV stage yields d + (1 - c) * a + c * b; with a, b and c zero, the rasterized colour in d
    // comes through unchanged.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
}

inline void ShadowPass(Scene& s) {
    GXSetViewport(0, 0, kShadow, kShadow, 0, 1);
    GXSetScissor(0, 0, kShadow, kShadow);
    Mtx44 ortho;
    // The outermost patches reach 280 + 49 = 329 pixels from the centre, so half a width of 336
    // takes them all in. The range 5 to 15 encloses the mesh depths around 10.
    float half = 4.2f * 80.0f / kPixelsPerUnit;
    C_MTXOrtho(ortho, half, -half, -half, half, 5, 15);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXSetColorUpdate(GX_FALSE);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXSetCullMode(GX_CULL_BACK);
    PassUnlitColour(GX_SRC_REG);
    DescribeMeshes();
    for (int k = 0; k < kMeshes; ++k) {
        Mtx m;
        MeshMatrix(k, m);
        GXLoadPosMtxImm(m, GX_PNMTX0);
        BindMesh(s.meshes[k]);
        GXCallDisplayList(s.meshes[k].list.data(), s.meshes[k].listSize);
    }
    GXSetTexCopySrc(0, 0, kShadow, kShadow);
    GXSetTexCopyDst(kShadow, kShadow, GX_TF_Z16, GX_FALSE);
    // Clearing along with the copy resets the depth of this square; otherwise the shadow depths
    // would stay behind and be tested against the lit meshes.
    GXCopyTex(s.shadow.data(), GX_TRUE);
    // Colour writes must be back on before LitPass, which does not set them itself.
    GXSetColorUpdate(GX_TRUE);
}

inline void LitPass(Scene& s) {
    GXSetViewport(0, 0, kWidth, kHeight, 0, 1);
    GXSetScissor(0, 0, kWidth, kHeight);
    Mtx44 persp;
    // The 60 degree angle is the one kPixelsPerUnit is derived from; changing only one of them
    // would alter the patches' size on screen.
    C_MTXPerspective(persp, 60, float(kWidth) / kHeight, 1, 100);
    GXSetProjection(persp, GX_PERSPECTIVE);
    GXSetCullMode(GX_CULL_BACK);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);

    GXLightObj light;
    GXInitLightColor(&light, GXColor{230, 220, 200, 255});
    GXInitLightPos(&light, -60000, 60000, 100000);
    // The last three values follow from the power p as p / 2, 0 and 1 - p / 2.
    GXInitLightAttn(&light, 0, 0, 1, 8, 0, -7);  // specular power 16
    // Close to unit length, pointing right, down and away from the viewer, so the light falls from
    // the upper left.
    float dir[3] = {0.45f, -0.45f, -0.77f};
    GXInitSpecularDir(&light, dir[0], dir[1], dir[2]);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    // Channel 0 carries ambient and diffuse light, channel 1 the highlight alone. They stay apart
    // so that the texture scales the first and not the second.
    GXSetNumChans(2);
    GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{50, 50, 60, 255});
    GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
    GXSetChanCtrl(GX_COLOR1A1, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_NONE, GX_AF_SPEC);
    GXSetChanAmbColor(GX_COLOR1A1, GXColor{0, 0, 0, 0});
    GXSetChanMatColor(GX_COLOR1A1, GXColor{200, 200, 200, 255});

    GXLoadTexObj(&s.texObj, GX_TEXMAP0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    GXSetTevColor(GX_TEVREG1, GXColor{20, 24, 30, 255});
    GXSetNumTevStages(3);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    // Texture times diffuse light: b * c, with a and d zero.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    // Adds half of register 1 to the previous stage: (20, 24, 30) contributes (10, 12, 15).
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_C1, GX_CC_HALF, GX_CC_CPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR1A1);
    // Adds the highlight at full strength; alpha is handed on from the stage before.
    GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_ZERO, GX_CC_RASC, GX_CC_ONE, GX_CC_CPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);

    DescribeMeshes();
    for (int k = 0; k < kMeshes; ++k) {
        Mtx m;
        MeshMatrix(k, m);
        GXLoadPosMtxImm(m, GX_PNMTX0);
        // The matrix is a pure translation, so the normals keep their direction.
        GXLoadNrmMtxImm(m, GX_PNMTX0);
        BindMesh(s.meshes[k]);
        GXCallDisplayList(s.meshes[k].list.data(), s.meshes[k].listSize);
    }
}

// 8 quads of 160 x 57 pixels: a quarter of the picture, half transparent.
inline void BlendedQuads() {
    Mtx44 ortho;
    // Top is 0 and bottom kHeight, so positions are in pixels with y running down.
    C_MTXOrtho(ortho, 0, kHeight, 0, kWidth, 0, 1);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    // Replaces the matrix of the last mesh, which would otherwise shift the quads.
    const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCullMode(GX_CULL_NONE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    // Depth is tested but not written, as the quads are see-through.
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
    PassUnlitColour(GX_SRC_VTX);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 8 * 6);
    for (int q = 0; q < 8; ++q) {
        // Two rows of four: quad 5 starts at x = 160, y = 177. The quads do not overlap and cover
        // 8 x 160 x 57 = 72,960 pixels.
        float x0 = float((q % 4) * 160), y0 = float(120 + (q / 4) * 57), x1 = x0 + 160, y1 = y0 + 57;
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
        for (const auto& c : corners) {
            // With a depth range of 0 to 1 this lands near the front, ahead of the meshes, so the
            // quads pass the depth test.
            GXPosition3f32(c[0], c[1], -0.05f);
            GXColor4u8(uint8_t(40 * q), 200, uint8_t(255 - 30 * q), 128);
        }
    }
    GXEnd();
    // Blending goes off again because LitPass sets no blend mode of its own.
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
}

inline void Frame(Scene& s) {
    ShadowPass(s);
    LitPass(s);
    BlendedQuads();
    // The copy also clears the EFB, so the next frame's shadow pass starts from the farthest
    // depth. GXDrawDone then waits for the drawing to finish, which puts all of it inside a
    // caller's timing.
    GXCopyDisp(s.xfb.data(), GX_TRUE);
    GXDrawDone();
}

}  // namespace gxframe
