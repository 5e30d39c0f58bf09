// Primitives at the edges of what the pipeline takes: corners far beyond
// the guard band, slivers, corners next to the eye's plane, huge texture
// coordinates and matrices, fog ranges of no width, normals of length 0.
// Each must draw without overflowing anywhere on the way, and every pixel
// it draws must hold what its corners allow: a depth between theirs and a
// colour between theirs (or the one colour a texture or light can give).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gxscene.h"

namespace gxextremestest {

using namespace gxscene;

const GXColor kBlack{0, 0, 0, 255};

// What the pixels a case draws may hold: colours between lo and hi (per
// component), depths between the corners' least and greatest.
struct Bounds {
    GXColor lo, hi;
    float zLo, zHi;
};

struct Case {
    std::string name;
    std::function<void()> draw;  // sets up and draws on Start()'s state
    Bounds bounds;
    bool mustDraw;  // the view holds some of the primitive
};

// Checks every pixel that changed from the cleared EFB against the
// bounds; returns how many changed.
int CheckPixels(const Case& c) {
    const uint32_t zLo = uint32_t(c.bounds.zLo * 0xFFFFFF), zHi = uint32_t(c.bounds.zHi * 0xFFFFFF + 1);
    int drawn = 0, bad = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const GXColor col = At(x, y);
            const uint32_t z = GXHostReadEFBDepth(uint32_t(x), uint32_t(y));
            if (col == kBlack && z == 0xFFFFFF) continue;
            ++drawn;
            const bool colourOk = col.r >= c.bounds.lo.r && col.r <= c.bounds.hi.r && col.g >= c.bounds.lo.g &&
                                  col.g <= c.bounds.hi.g && col.b >= c.bounds.lo.b && col.b <= c.bounds.hi.b;
            const bool depthOk = z >= zLo && z <= zHi;
            if ((!colourOk || !depthOk) && bad++ < 4) {
                ADD_FAILURE() << c.name << " at " << x << "," << y << ": colour " << Str(col) << " depth " << z;
            }
        }
    }
    return drawn;
}

// Position and colour per corner, with the depth written as usual.
void Corner(float x, float y, float depth, GXColor c) {
    GXPosition3f32(x, y, -depth);
    GXColor4u8(c.r, c.g, c.b, c.a);
}

void Triangle(const float (&p)[3][3], const GXColor (&c)[3]) {
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    for (int i = 0; i < 3; ++i) Corner(p[i][0], p[i][1], p[i][2], c[i]);
    GXEnd();
}

void Line(float x0, float y0, float z0, float x1, float y1, float z1, GXColor c) {
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    GXSetLineWidth(12, GX_TO_ZERO);
    GXBegin(GX_LINES, GX_VTXFMT0, 2);
    Corner(x0, y0, z0, c);
    Corner(x1, y1, z1, c);
    GXEnd();
}

void Perspective(float nearz = 0.5f) {
    Mtx44 persp;
    C_MTXPerspective(persp, 90, 1, nearz, 1000);
    GXSetProjection(persp, GX_PERSPECTIVE);
}

const GXColor kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};
// Red and blue corners: anything between, nothing green.
const Bounds kRedToBlue{{0, 0, 0, 0}, {255, 0, 255, 255}, 0, 1};

std::vector<Case> GeometryCases() {
    std::vector<Case> cases;
    // One corner far out (in x, in y, in both, on either side), two near
    // corners in the view at other depths.
    for (float far : {1e7f, 1e12f, 1e20f, 1e30f, 3e38f}) {
        const float outs[4][2] = {{far, 30}, {30, far}, {-far, -far}, {far, -far}};
        for (const auto& o : outs) {
            const std::string at = "(" + std::to_string(o[0]) + ", " + std::to_string(o[1]) + ")";
            cases.push_back({"far corner " + at,
                             [o] { Triangle({{o[0], o[1], 0.5f}, {20, 20, 0.25f}, {40, 44, 0.75f}}, {kRed, kBlue, kRed}); },
                             {{0, 0, 0, 0}, {255, 0, 255, 255}, 0.25f, 0.75f}, true});
            // A sliver: the near corners a fraction of a pixel apart.
            cases.push_back({"sliver to " + at,
                             [o] {
                                 Triangle({{o[0], o[1], 0.5f}, {30.5f, 30.5f, 0.2f}, {30.6f, 30.55f, 0.8f}},
                                          {kRed, kBlue, kRed});
                             },
                             {{0, 0, 0, 0}, {255, 0, 255, 255}, 0.2f, 0.8f}, false});
            cases.push_back({"line to " + at, [o] { Line(32, 32, 0.5f, o[0], o[1], 0.5f, kRed); },
                             {kRed, kRed, 0.5f, 0.5f}, true});
        }
        // Corners far out on opposite sides, in y and in x: a cut through the
        // band subtracts coordinates of about the same size.
        cases.push_back({"opposite in y " + std::to_string(far),
                         [far] { Triangle({{20, far, 0.2f}, {44, far, 0.8f}, {32, -far, 0.5f}}, {kRed, kBlue, kRed}); },
                         {{0, 0, 0, 0}, {255, 0, 255, 255}, 0.2f, 0.8f}, true});
        cases.push_back({"opposite in x " + std::to_string(far),
                         [far] { Triangle({{far, 20, 0.2f}, {-far, 32, 0.5f}, {far, 44, 0.8f}}, {kRed, kBlue, kRed}); },
                         {{0, 0, 0, 0}, {255, 0, 255, 255}, 0.2f, 0.8f}, true});
        // The same, the far corners a sliver.
        cases.push_back({"opposite sliver in y " + std::to_string(far),
                         [far] {
                             Triangle({{47.2f, -0.05f * far, 0.95f}, {0.2f, far, 0.75f}, {0.2f, 1.000001f * far, 0.2f}},
                                      {kRed, kBlue, kRed});
                         },
                         {{0, 0, 0, 0}, {255, 0, 255, 255}, 0.2f, 0.95f}, false});
        cases.push_back({"opposite sliver in x " + std::to_string(far),
                         [far] {
                             Triangle({{-0.05f * far, 47.2f, 0.95f}, {far, 0.2f, 0.75f}, {1.000001f * far, 0.2f, 0.2f}},
                                      {kRed, kBlue, kRed});
                         },
                         {{0, 0, 0, 0}, {255, 0, 255, 255}, 0.2f, 0.95f}, false});
        cases.push_back({"line across " + std::to_string(far),
                         [far] { Line(32, far, 0.5f, 33, -far, 0.5f, kRed); }, {kRed, kRed, 0.5f, 0.5f}, true});
    }
    // Corners in perspective next to the eye's plane (w near 0, with the
    // near plane nearer still), or far to the side, one triangle with its
    // third corner behind the eye.
    for (float nearz : {0.5f, 1e-3f, 1e-7f, 1e-20f}) {
        for (float side : {0.0f, 1e3f, 1e20f}) {
            const std::string name = "near " + std::to_string(nearz) + " side " + std::to_string(side);
            cases.push_back({"perspective " + name,
                             [nearz, side] {
                                 Perspective(nearz);
                                 const float w = nearz * 1.5f;
                                 Triangle({{side, 0.5f, w}, {-1, -1, 2}, {1, -1, 2}}, {kRed, kBlue, kRed});
                                 Triangle({{-1, 1, 2}, {side, -0.5f, -w}, {1, 1, 2}}, {kBlue, kRed, kBlue});
                                 Triangle({{side * w, side * w, w}, {-w, w, w}, {w, -1, 2}}, {kRed, kBlue, kBlue});
                             },
                             kRedToBlue, side == 0});
        }
    }
    // In perspective: two corners just in front of the eye far above it,
    // the third far below.
    for (float nearz : {0.5f, 1e-5f, 1e-8f}) {
        for (float far : {1e12f, 1e20f, 3e32f}) {
            cases.push_back({"perspective opposite near " + std::to_string(nearz) + " far " + std::to_string(far),
                             [nearz, far] {
                                 Perspective(nearz);
                                 Triangle({{-2.7e-6f, far, 3e-5f}, {-2.8e-6f, far, 3.00003e-5f}, {0.4f, -0.2f * far, 10}},
                                          {kRed, kBlue, kRed});
                             },
                             kRedToBlue, false});
        }
    }
    // In perspective: two corners nearly on the eye's plane, one of them far
    // to the side, their colours interpolated with w next to 0.
    for (float nearz : {1e-3f, 1e-5f, 1e-8f}) {
        for (int colours = 0; colours < 8; ++colours) {
            const GXColor c[3] = {colours & 1 ? kRed : kBlue, colours & 2 ? kRed : kBlue, colours & 4 ? kRed : kBlue};
            cases.push_back({"perspective at the eye near " + std::to_string(nearz) + " colours " + std::to_string(colours),
                             [nearz, c] {
                                 Perspective(nearz);
                                 Triangle({{2.88e-11f, 1.29e-5f, 4e-11f}, {5.6e19f, 4.4e22f, 4.0000038e-11f},
                                           {-0.28f, -1.48f, 2}},
                                          {c[0], c[1], c[2]});
                             },
                             kRedToBlue, false});
        }
    }
    return cases;
}

TEST(GXExtremes, GeometryFarOutOrNearTheEyeDrawsSanely) {
    for (const Case& c : GeometryCases()) {
        Start();
        c.draw();
        const int drawn = CheckPixels(c);
        if (c.mustDraw) {
            EXPECT_GT(drawn, 0) << c.name;
        }
    }
}

// An 8 x 8 green texture with its mipmaps: whatever coordinate or level a
// pixel samples, it reads green.
struct GreenTexture {
    std::vector<uint8_t> bytes;
    GXTexObj obj;
    GreenTexture(GXTexWrapMode wrap, GXTexFilter minFilter, uint16_t side) {
        bytes.resize(GXGetTexBufferSize(side, side, GX_TF_RGB565, GX_TRUE, 8));
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) bytes[i] = 0x07, bytes[i + 1] = 0xE0;
        GXInitTexObj(&obj, bytes.data(), side, side, GX_TF_RGB565, wrap, wrap, GX_TRUE);
        GXInitTexObjLOD(&obj, minFilter, GX_LINEAR, 0, 8, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        GXLoadTexObj(&obj, GX_TEXMAP0);
    }
};

// A triangle with texture coordinates s, t per corner through the
// texture matrix m (and position texture coordinates when fromPosition).
void TexturedTriangle(const float (&p)[3][3], const float (&st)[3][2], const Mtx& m) {
    TextureStage();
    GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX3x4);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX0, GX_FALSE, GX_PTIDENTITY);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    for (int i = 0; i < 3; ++i) {
        GXPosition3f32(p[i][0], p[i][1], -p[i][2]);
        GXColor4u8(255, 255, 255, 255);
        GXTexCoord2f32(st[i][0], st[i][1]);
    }
    GXEnd();
}

TEST(GXExtremes, ViewportsFarOutOrHugeDrawSanely) {
    // Viewports far from the EFB, huge or tiny: what of a primitive lands in
    // the view is drawn with its corners' depths.
    const float viewports[][4] = {{-1e20f, -1e20f, 2e20f, 2e20f}, {-5e9f, 3, 1e10f, 64}, {1e30f, 0, 1, 1},
                                  {0, -1e30f, 64, 3e38f},           {0, 0, 1e-30f, 1e-30f}, {-3e38f, -3e38f, 3e38f, 3e38f}};
    for (const auto& vp : viewports) {
        Start();
        GXSetViewport(vp[0], vp[1], vp[2], vp[3], 0, 1);
        const std::string name = "viewport " + std::to_string(vp[0]) + " " + std::to_string(vp[1]) + " " +
                                 std::to_string(vp[2]) + " " + std::to_string(vp[3]);
        Triangle({{0, 0, 0.25f}, {64, 0, 0.5f}, {0, 64, 0.75f}}, {kRed, kBlue, kRed});
        Triangle({{-1e6f, -1e6f, 0.25f}, {32.5f, 32.5f, 0.5f}, {32.6f, 32.55f, 0.75f}}, {kRed, kBlue, kRed});
        Line(0, 0, 0.5f, 64, 64, 0.5f, kRed);
        CheckPixels(Case{name, {}, {{0, 0, 0, 0}, {255, 0, 255, 255}, 0.25f, 0.75f}, false});
    }
}

TEST(GXExtremes, HugeTextureCoordinatesAndLevelsReadTheTexture) {
    const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const Bounds green{kGreen, kGreen, 0, 1};
    std::vector<Case> cases;
    for (GXTexWrapMode wrap : {GX_CLAMP, GX_REPEAT}) {
        for (GXTexFilter filter : {GX_LIN_MIP_LIN, GX_NEAR_MIP_NEAR}) {
            for (uint16_t side : {8, 6}) {
                const std::string name =
                    "wrap " + std::to_string(wrap) + " filter " + std::to_string(filter) + " side " + std::to_string(side);
                auto texture = [wrap, filter, side] { return std::make_shared<GreenTexture>(wrap, filter, side); };
                for (float big : {1e4f, 1e9f, 1e20f, 3e38f}) {
                    // A part's texture scrolled for a long run: coordinates far
                    // from 0 but close to each other.
                    cases.push_back({name + " scrolled " + std::to_string(big),
                                     [texture, big, identity] {
                                         auto t = texture();
                                         TexturedTriangle({{0, 0, 0.5f}, {64, 0, 0.5f}, {0, 64, 0.5f}},
                                                          {{big, -big}, {big + 1, -big}, {big, -big + 1}}, identity);
                                     },
                                     green, true});
                    // Coordinates that change by a huge step a pixel (huge level).
                    cases.push_back({name + " stretched " + std::to_string(big),
                                     [texture, big, identity] {
                                         auto t = texture();
                                         TexturedTriangle({{0, 0, 0.5f}, {64, 0, 0.5f}, {0, 64, 0.5f}},
                                                          {{0, 0}, {big, 0}, {0, -big}}, identity);
                                     },
                                     green, true});
                    // A huge texture matrix, in perspective.
                    cases.push_back({name + " matrix " + std::to_string(big),
                                     [texture, big] {
                                         auto t = texture();
                                         Perspective();
                                         const Mtx m = {{big, 0, 0, big}, {0, -big, 0, 1}, {0, 0, 1, 0}};
                                         TexturedTriangle({{0, 0.5f, 1e-6f}, {-1, -1, 2}, {1, -1, 2}},
                                                          {{0, 0}, {1, 0}, {0, 1}}, m);
                                     },
                                     green, true});
                }
            }
        }
    }
    for (const Case& c : cases) {
        Start();
        c.draw();
        EXPECT_GT(CheckPixels(c), 0) << c.name;
    }
}

TEST(GXExtremes, FogWithoutWidthOrDepthRangeStaysBetweenItsColours) {
    // Fog blue over red corners: every pixel lies between the two.
    struct FogCase {
        float start, end, nearz, farz;
    };
    const FogCase fogs[] = {
        {30, 30, 1, 100},  {0, 0, 0, 0},      {1, 1, 1, 1},         {0, 1e-30f, 1e-30f, 1e-30f},
        {1, 2, 1e30f, 1},  {-1e30f, 1e30f, 1, 1e30f}, {1e-30f, 0, 1, 3e38f}, {5, 5, 3e38f, 3e38f},
    };
    for (const FogCase& f : fogs) {
        Start();
        GXSetFog(GX_FOG_PERSP_LIN, f.start, f.end, f.nearz, f.farz, kBlue);
        Triangle({{-1e20f, 0, 0.0f}, {64, 0, 0.5f}, {0, 64, 1.0f}}, {kRed, kRed, kRed});
        const Case c{"fog " + std::to_string(f.start) + " " + std::to_string(f.end) + " " + std::to_string(f.nearz) +
                         " " + std::to_string(f.farz),
                     {}, kRedToBlue, true};
        EXPECT_GT(CheckPixels(c), 0) << c.name;
    }
}

TEST(GXExtremes, LightingWithDegenerateNormalsStaysInRange) {
    // Material (200, 100, 50) x clamp (ambient 20 + light 100 x N.L) with
    // normals of length 0, tiny or huge, and a light at a corner's position.
    const float normals[][3] = {{0, 0, 0}, {1e-30f, 0, 0}, {0, 0, 1e30f}, {3e38f, 3e38f, 3e38f}, {0, 0, -1e-40f}};
    const float lights[][3] = {{0, 0, 1e9f}, {0, 0, -0.5f}, {3e38f, -3e38f, 3e38f}};
    for (const auto& n : normals) {
        for (const auto& lp : lights) {
            for (GXAttnFn attn : {GX_AF_NONE, GX_AF_SPEC}) {
                Start();
                GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, attn);
                GXSetChanAmbColor(GX_COLOR0A0, GXColor{20, 20, 20, 20});
                GXSetChanMatColor(GX_COLOR0A0, GXColor{200, 100, 50, 255});
                GXLightObj light;
                GXInitLightColor(&light, GXColor{100, 100, 100, 255});
                GXInitLightPos(&light, lp[0], lp[1], lp[2]);
                GXInitLightAttn(&light, 1, 1, 1, 1, 1, 1);
                GXInitSpecularDir(&light, n[0], n[1], n[2]);
                GXLoadLightObjImm(&light, GX_LIGHT0);
                GXClearVtxDesc();
                GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
                GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
                GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
                GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
                const float corners[3][2] = {{0, 0}, {64, 0}, {0, 64}};
                GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
                for (const auto& c : corners) {
                    GXPosition3f32(c[0], c[1], -0.5f);
                    GXNormal3f32(n[0], n[1], n[2]);
                }
                GXEnd();
                const Case c{"normal " + std::to_string(n[0]) + "," + std::to_string(n[1]) + "," +
                                 std::to_string(n[2]) + " light " + std::to_string(lp[2]) + " attn " +
                                 std::to_string(attn),
                             {},
                             {{200 * 20 / 255, 100 * 20 / 255, 50 * 20 / 255, 0}, {200 * 120 / 255 + 1, 100 * 120 / 255 + 1, 50 * 120 / 255 + 1, 255}, 0.5f, 0.5f},
                             true};
                EXPECT_GT(CheckPixels(c), 0) << c.name;
            }
        }
    }
}

}  // namespace gxextremestest
