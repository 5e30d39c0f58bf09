// Per-vertex lighting of the two colour channels and texture-coordinate
// generation, as the colours of small scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gxscene.h"
#include "support/reportcapture.h"

namespace gxlighttest {

using namespace gxscene;

// A triangle over pixel (1, 1) with one normal for all corners.
void LitTriangle(float nx, float ny, float nz, GXColor vertex = GXColor{255, 255, 255, 255}) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    const float corners[3][2] = {{0, 0}, {4, 0}, {0, 4}};
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    for (const auto& c : corners) {
        GXPosition3f32(c[0], c[1], -0.5f);
        GXNormal3f32(nx, ny, nz);
        GXColor4u8(vertex.r, vertex.g, vertex.b, vertex.a);
    }
    GXEnd();
}

// Light 0 far along +z, so the direction to it is (0, 0, 1) everywhere.
void LightFromFront(GXColor color) {
    GXLightObj light;
    GXInitLightColor(&light, color);
    GXInitLightPos(&light, 0, 0, 1e9f);
    GXInitLightAttn(&light, 1, 0, 0, 1, 0, 0);
    GXLoadLightObjImm(&light, GX_LIGHT0);
}

TEST(GXLight, DiffuseClampedLighting) {
    // Material (200, 100, 50) x clamp (ambient (20, 40, 60) + light 100 x max (0, N.L)).
    struct Case {
        float nx, ny, nz;
        GXColor expected;
    };
    const float half = std::sqrt(0.75f);
    const Case cases[] = {
        {0, 0, 1, {94, 55, 31, 255}},      // N.L = 1
        {half, 0, 0.5f, {55, 35, 22, 255}},  // N.L = 0.5
        {0, 0, 0.5f, {55, 35, 22, 255}},     // normals are not renormalised
        {0, 0, -1, {16, 16, 12, 255}},     // facing away: ambient only
    };
    for (const Case& c : cases) {
        Start();
        LightFromFront(GXColor{100, 100, 100, 255});
        GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
        GXSetChanMatColor(GX_COLOR0A0, GXColor{200, 100, 50, 255});
        GXSetChanAmbColor(GX_COLOR0A0, GXColor{20, 40, 60, 255});
        LitTriangle(c.nx, c.ny, c.nz);
        EXPECT_EQ(At(1, 1), c.expected) << c.nx << "," << c.ny << "," << c.nz << " " << Str(At(1, 1));
    }
}

TEST(GXLight, SourcesAndTheUnlitChannel) {
    // Material and ambient from the vertex colour (100, 200, 50): lit by
    // light 255 at N.L = 1 the sum clamps to 1 and the material shows.
    Start();
    LightFromFront(GXColor{255, 255, 255, 255});
    GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_VTX, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    LitTriangle(0, 0, 1, GXColor{100, 200, 50, 255});
    EXPECT_EQ(At(1, 1), (GXColor{100, 200, 50, 255}));

    // Lighting off shows the register material; a light not in the mask adds nothing.
    Start();
    LightFromFront(GXColor{255, 255, 255, 255});
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanMatColor(GX_COLOR0A0, GXColor{1, 2, 3, 255});
    LitTriangle(0, 0, 1);
    EXPECT_EQ(At(1, 1), (GXColor{1, 2, 3, 255}));
    GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT1, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanMatColor(GX_COLOR0A0, GXColor{200, 200, 200, 255});
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{51, 51, 51, 255});
    LitTriangle(0, 0, 1);
    EXPECT_EQ(At(1, 1), (GXColor{40, 40, 40, 255}));  // 200 x 51 / 255
}

TEST(GXLight, SpecularAttenuationOnTheSecondChannel) {
    // Channel 1: no diffuse term, attenuation c^2 / (2 - c^2) with c = N.H
    // (specular power 4), H from the light travelling along -z: (0, 0, 1).
    struct Case {
        float nx, nz;
        uint8_t expected;
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {0, 1, 100},  // c = 1: 1
        {r, r, 33},   // c^2 = 0.5: 1 / 3
        {1, 0, 0},    // N.L = 0: no highlight
    };
    for (const Case& c : cases) {
        Start();
        GXLightObj light;
        GXInitLightColor(&light, GXColor{100, 100, 100, 255});
        GXInitLightPos(&light, 0, 0, 1e9f);
        GXInitLightAttn(&light, 0, 0, 1, 2, 0, -1);
        GXInitSpecularDir(&light, 0, 0, -1);
        GXLoadLightObjImm(&light, GX_LIGHT0);
        GXSetNumChans(2);
        GXSetChanCtrl(GX_COLOR1A1, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_NONE, GX_AF_SPEC);
        GXSetChanAmbColor(GX_COLOR1A1, GXColor{0, 0, 0, 0});
        GXSetChanMatColor(GX_COLOR1A1, GXColor{255, 255, 255, 255});
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR1A1);
        LitTriangle(c.nx, 0, c.nz);
        EXPECT_EQ(At(1, 1).r, c.expected) << c.nx << "," << c.nz;
    }
}

TEST(GXLight, TheHalfAngleOfASpecularDirection) {
    // Light travelling along (-1, 0, -1): H = normalise ((1, 0, 1) / sqrt 2 + (0, 0, 1)).
    GXLightObj light;
    GXInitSpecularDir(&light, -1, 0, -1);
    float hx = std::sqrt(0.5f), hz = std::sqrt(0.5f) + 1, len = std::sqrt(hx * hx + hz * hz);
    EXPECT_NEAR(light.halfAngle[0], hx / len, 1e-6);
    EXPECT_NEAR(light.halfAngle[1], 0, 1e-6);
    EXPECT_NEAR(light.halfAngle[2], hz / len, 1e-6);
}

// A 4 x 1 RGB565 strip (red, green, blue, white) sampled nearest.
struct Strip {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(32);
    GXTexObj obj;
    Strip() {
        const uint16_t texels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
        for (int i = 0; i < 4; ++i) bytes[size_t(2 * i)] = uint8_t(texels[i] >> 8), bytes[size_t(2 * i + 1)] = uint8_t(texels[i]);
        GXInitTexObj(&obj, bytes.data(), 4, 1, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXInitTexObjFilter(&obj, GX_NEAR, GX_NEAR);
        GXLoadTexObj(&obj, GX_TEXMAP0);
    }
};

const GXColor kStrip[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

TEST(GXLight, TexGenFromTexCoordsThroughATextureMatrix) {
    for (GXTexGenType type : {GX_TG_MTX2x4, GX_TG_MTX3x4}) {
        Start();
        Strip strip;
        TextureStage();
        // s' = s / 2 + 0.5: the quad's s from 0 to 1 reads texels 2 and 3.
        Mtx m = {{0.5f, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        GXLoadTexMtxImm(m, GX_TEXMTX0 + 3, type == GX_TG_MTX2x4 ? GX_MTX2x4 : GX_MTX3x4);
        GXSetTexCoordGen2(GX_TEXCOORD0, type, GX_TG_TEX0, GX_TEXMTX0 + 3, GX_FALSE, GX_PTIDENTITY);
        TexQuad(0, 0, 4, 1, 0, 0, 1, 1);
        EXPECT_EQ(At(0, 0), kStrip[2]) << type;
        EXPECT_EQ(At(3, 0), kStrip[3]) << type;
    }
}

TEST(GXLight, TexGenFromPositionIsProjective) {
    // (s, t, q) = (x, 0, 8): s / q runs over the strip across 8 pixels.
    Start();
    Strip strip;
    TextureStage();
    Mtx m = {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 8}};
    GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX3x4);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0, GX_FALSE, GX_PTIDENTITY);
    TexQuad(0, 0, 8, 1, 0, 0, 0, 0);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, 0), kStrip[x / 2]) << x;
}

TEST(GXLight, TexGenFromNormalsNormalisesThenPostTransforms) {
    // Normal (0, 0.3, 0.4): normalised t = 0.5 - 0.5 x 0.6 = 0.2 (texel 0 of
    // a strip along t); without normalising 0.5 - 0.15 = 0.35 (texel 1).
    for (GXBool normalize : {GX_TRUE, GX_FALSE}) {
        Start();
        std::vector<uint8_t> column(32);
        const uint16_t texels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
        for (int i = 0; i < 4; ++i) column[size_t(8 * i)] = uint8_t(texels[i] >> 8), column[size_t(8 * i + 1)] = uint8_t(texels[i]);
        GXTexObj obj;
        GXInitTexObj(&obj, column.data(), 1, 4, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXInitTexObjFilter(&obj, GX_NEAR, GX_NEAR);
        GXLoadTexObj(&obj, GX_TEXMAP0);
        TextureStage();
        Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        Mtx post = {{0.5f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}, {0, 0, 0, 1}};
        GXLoadTexMtxImm(identity, GX_TEXMTX0, GX_MTX3x4);
        GXLoadTexMtxImm(post, GX_PTTEXMTX0, GX_MTX3x4);
        GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0, normalize, GX_PTTEXMTX0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        LitTriangle(0, 0.3f, 0.4f);
        EXPECT_EQ(At(1, 1), kStrip[normalize ? 0 : 1]) << int(normalize) << " " << Str(At(1, 1));
    }
}

TEST(GXLight, RefusedSettingsReport) {
    ReportCapture report;
    GXSetChanCtrl(GXChannelID(7), GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GXDiffuseFn(1), GX_AF_NONE);
    GXSetNumChans(3);
    GXLoadLightObjImm(nullptr, GX_LIGHT0);
    GXLightObj light{};
    GXLoadLightObjImm(&light, GXLightID(3));  // two lights at once
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_BUMP0, GX_TG_POS, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    GXSetTexCoordGen2(GX_TEXCOORD1, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX0 + 1, GX_FALSE, GX_PTIDENTITY);
    Mtx m = {};
    GXLoadTexMtxImm(m, GX_PTTEXMTX0, GX_MTX2x4);  // post-transform matrices are 3 x 4
    EXPECT_EQ(GxLines(report.Text()), 8);
}

}  // namespace gxlighttest
