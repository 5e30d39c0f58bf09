// The texture environment: stage arithmetic (bias, scale, clamp,
// subtraction), konst selections, swap tables, a two-stage modulate, the
// emboss stages on bump coordinates, and the shadow compare of a depth-ramp
// texel against a Z16 copy of drawn depth.
#include <gtest/gtest.h>

#include <vector>

#include "gxscene.h"
#include "support/reportcapture.h"

namespace gxtevtest {

using namespace gxscene;

// One RGBA8 texel (a whole 4 x 4 tile of it).
std::vector<uint8_t> Rgba8Texel(GXColor c) {
    // An RGBA8 tile takes 64 bytes: 32 bytes of alpha, red pairs for its 16 texels, then 32 bytes
    // of green, blue pairs. Texel i therefore has its halves at 2 * i and 32 + 2 * i.
    std::vector<uint8_t> b(64);
    for (int i = 0; i < 16; ++i) {
        b[size_t(2 * i)] = c.a, b[size_t(2 * i + 1)] = c.r;
        b[size_t(32 + 2 * i)] = c.g, b[size_t(32 + 2 * i + 1)] = c.b;
    }
    return b;
}

// Gives the stage neither coordinate nor map, yet keeps colour channel 0 routed to it, so RASC
// stays usable as an input, as TwoStageModulate needs.
void NoTexture(GXTevStageID stage) { GXSetTevOrder(stage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0); }

TEST(GXTev, StageArithmeticBiasScaleClampAndSubtract) {
    // d = C1 (50, 60, 70), lerp = C0 (100, 200, 30) x HALF: (50, 100, 15).
    struct Case {
        GXTevOp op;
        GXTevBias bias;
        GXTevScale scale;
        GXColor expected;
    };
    // Each row works out (d +/- lerp + bias) x scale, then clamps to 0..255. Green with SUBHALF
    // and SCALE_2 is (60 + 100 - 128) x 2 = 64, while red is (50 + 50 - 128) x 2 = -56 and ends at
    // 0. Blue with ADDHALF and DIVIDE_2 is (70 + 15 + 128) / 2 = 106.5, cut to 106.
    const Case cases[] = {
        {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, {100, 160, 85, 255}},
        {GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, {0, 0, 55, 255}},
        {GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_SCALE_2, {0, 64, 0, 255}},
        {GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_DIVIDE_2, {114, 144, 106, 255}},
        {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_4, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        Start();
        GXSetTevColor(GX_TEVREG0, GXColor{100, 200, 30, 40});
        GXSetTevColor(GX_TEVREG1, GXColor{50, 60, 70, 80});
        NoTexture(GX_TEVSTAGE0);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_C0, GX_CC_HALF, GX_CC_C1);
        GXSetTevColorOp(GX_TEVSTAGE0, c.op, c.bias, c.scale, GX_TRUE, GX_TEVPREV);
        Quad(0, 0, 1, 1, GXColor{0, 0, 0, 255});
        EXPECT_EQ(At(0, 0), c.expected) << c.op << " " << c.bias << " " << c.scale << " " << Str(At(0, 0));
    }
}

// Two untextured stages with C0 = (100, 200, 30, 40), C1 = (50, 60, 70, 80).
void StartTwoStages() {
    Start();
    GXSetTevColor(GX_TEVREG0, GXColor{100, 200, 30, 40});
    GXSetTevColor(GX_TEVREG1, GXColor{50, 60, 70, 80});
    GXSetNumTevStages(2);
    NoTexture(GX_TEVSTAGE0);
    NoTexture(GX_TEVSTAGE1);
}

TEST(GXTev, UnclampedResultsCarryToTheNextStage) {
    // Stage 0: C1 - C0 / 2 unclamped into REG2 (-> (0, -40, 55)); stage 1
    // adds half to it: (128, 88, 183). Alpha: A1 - A0 / 2 = 60, doubled by
    // stage 1 and shown as colour by stage 2.
    StartTwoStages();
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_C0, GX_CC_HALF, GX_CC_C1);
    // The clamp flag is GX_FALSE so that green keeps its -40 in REG2. Clamped here, it would be 0
    // and stage 1 would give 128 instead of 88.
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVREG2);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C2);
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    Quad(0, 0, 1, 1, GXColor{0, 0, 0, 255});
    EXPECT_EQ(At(0, 0), (GXColor{128, 88, 183, 255})) << Str(At(0, 0));

    StartTwoStages();
    // The alpha inputs have no HALF constant as the colour inputs do, so the one half comes
    // through KONST and the selector set on the next line.
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_A0, GX_CA_KONST, GX_CA_A1);
    GXSetTevKAlphaSel(GX_TEVSTAGE0, GXTevKAlphaSel(4));  // 4/8
    // The subtraction and the doubling both happen in this stage: (80 - 20) x 2 = 120 goes to the
    // previous alpha.
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
    // APREV as a colour input spreads stage 0's alpha over red, green and blue, which lets the
    // check read it from the red channel.
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_APREV);
    Quad(0, 0, 1, 1, GXColor{0, 0, 0, 255});
    EXPECT_EQ(At(0, 0).r, 120);  // (80 - 40 x 128/256) x 2
}

TEST(GXTev, KonstSelections) {
    struct Case {
        GXTevKColorSel sel;
        GXColor expected;
    };
    // Selectors 0 to 7 stand for the fractions 8/8 down to 1/8, so 5 is 3/8 of 255, rounded to 96.
    // The later ones come in groups of four, one entry per konst register: whole colours from K0,
    // greens from 0x14, alphas from 0x1C.
    const Case cases[] = {
        {GX_TEV_KCSEL_1, {255, 255, 255, 255}},
        {GXTevKColorSel(5), {96, 96, 96, 255}},  // 3/8
        {GXTevKColorSel(GX_TEV_KCSEL_K0 + 2), {10, 20, 30, 255}},
        {GXTevKColorSel(0x1C + 3), {44, 44, 44, 255}},  // K3's alpha
        {GXTevKColorSel(0x14 + 2), {20, 20, 20, 255}},  // K2's green
    };
    for (const Case& c : cases) {
        Start();
        // K2 and K3 differ from each other in every channel, and their own channels differ too, so
        // picking the wrong register or the wrong channel changes the result.
        GXSetTevKColor(GX_KCOLOR2, GXColor{10, 20, 30, 40});
        GXSetTevKColor(GX_KCOLOR3, GXColor{11, 22, 33, 44});
        NoTexture(GX_TEVSTAGE0);
        GXSetTevKColorSel(GX_TEVSTAGE0, c.sel);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
        Quad(0, 0, 1, 1, GXColor{0, 0, 0, 255});
        EXPECT_EQ(At(0, 0), c.expected) << c.sel << " " << Str(At(0, 0));
    }
}

TEST(GXTev, SwapTablesReorderRasterisedAndTextureColours) {
    Start();
    // Table 1 exchanges red and blue. On the next line the first selection applies to the
    // rasterised colour and the second to the texel, so only the former is reordered here.
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_BLUE, GX_CH_GREEN, GX_CH_RED, GX_CH_ALPHA);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP1, GX_TEV_SWAP0);
    Quad(0, 0, 1, 1, GXColor{10, 20, 30, 255});
    EXPECT_EQ(At(0, 0), (GXColor{30, 20, 10, 255}));

    // An IA8 texel (I 30, A 200) through (red, alpha, blue, alpha) and (alpha, green, blue, alpha).
    struct Case {
        GXTevColorChan r, g, b;
        GXColor expected;
    };
    // IA8 expands to (I, I, I, A) = (30, 30, 30, 200) before the swap, so 200 can reach a colour
    // channel only where the table names alpha.
    const Case cases[] = {
        {GX_CH_RED, GX_CH_ALPHA, GX_CH_BLUE, {30, 200, 30, 255}},
        {GX_CH_ALPHA, GX_CH_GREEN, GX_CH_BLUE, {200, 30, 30, 255}},
    };
    std::vector<uint8_t> ia8(32);
    // The alpha byte comes first in each IA8 pair, the intensity second.
    for (int i = 0; i < 16; ++i) ia8[size_t(2 * i)] = 200, ia8[size_t(2 * i + 1)] = 30;
    for (const Case& c : cases) {
        Start();
        GXTexObj obj;
        GXInitTexObj(&obj, ia8.data(), 4, 4, GX_TF_IA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXLoadTexObj(&obj, GX_TEXMAP0);
        TextureStage();
        GXSetTevSwapModeTable(GX_TEV_SWAP2, c.r, c.g, c.b, GX_CH_ALPHA);
        GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP2);
        TexQuad(0, 0, 1, 1, 0, 0, 1, 1);
        EXPECT_EQ(At(0, 0), c.expected) << Str(At(0, 0));
    }
}

TEST(GXTev, TwoStageModulate) {
    // Texel (200, 100, 50) x rasterised (128, 255, 0): 200 x 129 >> 8 = 100.
    Start();
    std::vector<uint8_t> texel = Rgba8Texel(GXColor{200, 100, 50, 255});
    GXTexObj obj;
    GXInitTexObj(&obj, texel.data(), 4, 4, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    TextureStage();
    GXSetNumTevStages(2);
    NoTexture(GX_TEVSTAGE1);
    // With a and d zero the stage yields CPREV x RASC. The factor is widened by its own top bit so
    // that 255 acts as 256: 128 becomes 129, and green stays at 100 x 256 >> 8 = 100.
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO);
    TexQuad(0, 0, 2, 2, 0, 0, 1, 1, GXColor{128, 255, 0, 255});
    EXPECT_EQ(At(1, 1), (GXColor{100, 100, 0, 255})) << Str(At(1, 1));
}

TEST(GXTev, EmbossSubtractsTheTexelAtTheBumpShiftedCoordinate) {
    // An I8 row (100, 200): coordinate 0 samples texel 0, its bump shift by
    // the light direction (1, 0, 0) on the tangent (50, 0, 0) x 0.01 moves s
    // by 0.5 to texel 1. Rasterised 60 + 100 / 2 (clamp off), then - 200 / 2.
    Start();
    std::vector<uint8_t> row(32);
    row[0] = 100, row[1] = 200;
    GXTexObj obj;
    GXInitTexObj(&obj, row.data(), 2, 1, GX_TF_I8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    // Nearest filtering keeps the two texels apart; a blend of 100 and 200 would spoil the exact
    // sums below.
    GXInitTexObjFilter(&obj, GX_NEAR, GX_NEAR);
    GXLoadTexObj(&obj, GX_TEXMAP0);

    GXLightObj light;
    // The light is so far along x that its direction from each of the nearby vertices is (1, 0, 0)
    // to within rounding.
    GXInitLightPos(&light, 1e9f, 0, 0);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    // The bump shift uses the tangent and binormal after this matrix. The tangent (50, 0, 0)
    // becomes (0.5, 0, 0), whose dot product with the light moves s from 0.25 to 0.75; the
    // binormal (0, 50, 0) is at right angles to the light, so t stays 0.5.
    Mtx nrm = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}};
    GXLoadNrmMtxImm(nrm, GX_PNMTX0);
    // Only the alpha matters: both stages use A0 = 128 as the weight that halves the texel.
    GXSetTevColor(GX_TEVREG0, GXColor{0, 0, 0, 128});
    GXSetNumTexGens(2);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    // The bump coordinate takes coordinate 0 as its source, so that one has to be generated before
    // it.
    GXSetTexCoordGen2(GX_TEXCOORD1, GX_TG_BUMP0, GXTexGenSrc(GX_TG_TEXCOORD0), GX_IDENTITY, GX_FALSE,
                      GX_PTIDENTITY);
    GXSetNumTevStages(2);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_A0, GX_CC_RASC);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_A0, GX_CC_CPREV);
    // Stage 1 takes 200 / 2 = 100 from the 110 left by stage 0, which gives the expected 10.
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);

    // Normal, binormal and tangent each sent as three floats.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NBT, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NBT, GX_NRM_NBT3, GX_F32, 0);
    const float corners[3][2] = {{0, 0}, {4, 0}, {0, 4}};
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    // The calls follow the attribute order of the vertex: position, normal, binormal, tangent,
    // colour, coordinate. All three corners share one coordinate, so every pixel of the triangle
    // samples the same texels.
    for (const auto& c : corners) {
        GXPosition3f32(c[0], c[1], -0.5f);
        GXNormal3f32(0, 0, 1);
        GXNormal3f32(0, 50, 0);
        GXNormal3f32(50, 0, 0);
        GXColor4u8(60, 60, 60, 255);
        GXTexCoord2f32(0.25f, 0.5f);
    }
    GXEnd();
    EXPECT_EQ(At(1, 1), (GXColor{10, 10, 10, 255})) << Str(At(1, 1));
}

TEST(GXTev, ShadowCompareOfARampTexelAgainstAZ16CopyOfDrawnDepth) {
    // Depth 0.5 drawn into an 8 x 8 corner and copied as Z16: D = 0x8000.
    Start();
    // With colour writes off the quad leaves only its depth behind.
    GXSetColorUpdate(GX_FALSE);
    Quad(0, 0, 8, 8, GXColor{0, 0, 0, 255}, 0.5f);
    GXSetColorUpdate(GX_TRUE);
    ASSERT_EQ(GXHostReadEFBDepth(3, 3), 0x800000u);
    std::vector<uint8_t> shadow(GXGetTexBufferSize(8, 8, GX_TF_Z16, GX_FALSE, 1));
    GXSetTexCopySrc(0, 0, 8, 8);
    GXSetTexCopyDst(8, 8, GX_TF_Z16, GX_FALSE);
    GXCopyTex(shadow.data(), GX_TRUE);
    // The copy stores the low byte of D first, the reverse of the ramp's order. The two swap
    // tables below make up for this difference.
    ASSERT_EQ(shadow[0], 0x00);
    ASSERT_EQ(shadow[1], 0x80);

    // The depth ramp: a 256 x 256 IA8 texture whose texel (x, y) holds the
    // big-endian value x x 256 + y in the hardware's 4 x 4 tiles.
    std::vector<uint8_t> ramp(256 * 256 * 2);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Counts texels, then doubles for bytes: place within the tile, 16 texels per tile
            // across, 64 tiles x 16 = 1024 per row of tiles. Texel (5, 6) is 8 + 1 + 16 + 1024 =
            // 1049, at byte 2098.
            size_t i = size_t((y % 4) * 4 + (x % 4) + (x / 4) * 16 + (y / 4) * 1024) * 2;
            ramp[i] = uint8_t(x);
            ramp[i + 1] = uint8_t(y);
        }
    }
    GXTexObj rampObj, shadowObj;
    GXInitTexObj(&rampObj, ramp.data(), 256, 256, GX_TF_IA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjFilter(&rampObj, GX_NEAR, GX_NEAR);
    GXInitTexObj(&shadowObj, shadow.data(), 8, 8, GX_TF_IA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjFilter(&shadowObj, GX_NEAR, GX_NEAR);

    // Ramp values just above, at and below D: in shadow only when greater.
    struct Case {
        int rampX, rampY;
        GXColor expected;
    };
    // The first two rows differ in the low byte alone. The third has the larger low byte but the
    // smaller high byte, so it passes only if green outweighs red in the 16-bit compare.
    const Case cases[] = {
        {0x80, 0x01, {0, 0, 255, 255}},
        {0x80, 0x00, {255, 0, 0, 255}},
        {0x7F, 0xFF, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        GXLoadTexObj(&rampObj, GX_TEXMAP0);
        GXLoadTexObj(&shadowObj, GX_TEXMAP1);
        // GR16 compares green as the high byte and red as the low one. A ramp texel read as IA8
        // has its high byte in alpha and its low byte in intensity, so table 1 sends alpha to
        // green. In the shadow copy the high byte is the intensity, so table 2 sends alpha to red
        // instead.
        GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_ALPHA, GX_CH_BLUE, GX_CH_ALPHA);
        GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_ALPHA, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
        GXSetTevColor(GX_TEVREG1, GXColor{0, 0, 255, 255});  // the ambient colour
        GXSetTevColor(GX_TEVREG2, GXColor{1, 1, 1, 1});
        // Coordinate 0 at the ramp texel (constant), coordinate 1 over the shadow map.
        Mtx rampMtx = {{0, 0, 0, (c.rampX + 0.5f) / 256}, {0, 0, 0, (c.rampY + 0.5f) / 256}, {0, 0, 0, 1}};
        // Only the fourth column is filled, so the incoming coordinate has no effect. For rampX
        // 0x80, s is 128.5 / 256, the centre of column 128, and the last row makes q 1.
        GXLoadTexMtxImm(rampMtx, GX_TEXMTX0, GX_MTX3x4);
        GXSetNumTexGens(2);
        GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX0, GX_FALSE, GX_PTIDENTITY);
        GXSetTexCoordGen2(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
        GXSetNumTevStages(3);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
        GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP1);
        GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR_NULL);
        // The compare gives c where a is greater than b and zero otherwise, plus d: ONE where the
        // ramp value exceeds the stored depth, else 0. An equal value counts as lit.
        GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ONE, GX_CC_ZERO);
        // The outcome goes to REG2 as a mask, which stage 2 reads as C2.
        GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_COMP_GR16_GT, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVREG2);
        GXSetTevSwapMode(GX_TEVSTAGE1, GX_TEV_SWAP0, GX_TEV_SWAP2);
        GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        // The mask chooses between the two colours: 0 keeps the rasterised red, full weight gives
        // the ambient blue in C1.
        GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_RASC, GX_CC_C1, GX_CC_C2, GX_CC_ZERO);
        // The cases draw over the same pixels without a new Start, so depth must neither reject a
        // later quad nor be written by an earlier one.
        GXSetZMode(GX_TRUE, GX_ALWAYS, GX_FALSE);
        TexQuad(0, 0, 8, 8, 0, 0, 1, 1, GXColor{255, 0, 0, 255});
        EXPECT_EQ(At(4, 4), c.expected) << c.rampX << "," << c.rampY << " " << Str(At(4, 4));
    }
}

TEST(GXTev, OutOfRangeIdsAreIgnoredWithOneReport) {
    // The capture opens before Start, so the count of six covers the setup as well: one line for
    // each of the six refused calls.
    ReportCapture report;
    Start();
    GXSetTevColorIn(GXTevStageID(16), GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ONE);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GXTexMapID(8), GX_COLOR0A0);
    GXSetNumTevStages(17);
    GXSetTevColorOp(GX_TEVSTAGE0, GXTevOp(8), GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevColor(GXTevRegID(4), GXColor{1, 2, 3, 4});
    // Selector 9 lies in the gap between the fractions, which end at 7, and the konst registers.
    GXSetTevKColorSel(GX_TEVSTAGE0, GXTevKColorSel(9));
    EXPECT_EQ(GxLines(report.Text()), 6);
    // Stage 0 still passes the rasterised colour.
    Quad(0, 0, 1, 1, GXColor{7, 8, 9, 255});
    EXPECT_EQ(At(0, 0), (GXColor{7, 8, 9, 255}));
}

}  // namespace gxtevtest
