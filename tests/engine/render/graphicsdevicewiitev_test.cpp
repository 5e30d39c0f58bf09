// The Wii graphics device's texture-stage programme: stage operations
// (registers 40 to 47) turned into TEV stage records and coordinate
// generations, and what a mesh draw sends of them.
#include <gtest/gtest.h>

#include "engine/graphics/meshbuilders.h"
#include "wiidevicefixture.h"

namespace graphicsdevicewiitevtest {

using Device = FGraphicsDeviceWii;
using Stage = FGraphicsDeviceWii::TevStage;

// A stage record in short: colour inputs, alpha inputs, map, channel, kind.
struct Expected {
    // The four inputs stand in the hardware's order a, b, c, d, which a plain adding stage
    // combines as d + (1 - c) * a + c * b. So {Z, TEXC, RASC, Z} is texture times rasterised
    // colour, and {Z, Z, Z, RASC} passes the rasterised colour through.
    GXTevColorArg c[4];
    GXTevAlphaArg a[4];
    GXTexMapID map;
    GXChannelID channel;
    // Decides which coordinate generation the stage gets: 0 none, 1 plain, 2 bump, 3 environment,
    // 4 and 5 projected from the position.
    uint32_t kind;
};

// Drives the derivation through the constant registers and the lighting state, then reads the
// device's stage and generation records back. The device lives through a whole test, so a second
// Programme call replaces the first one's records.
class TevTest : public WiiDeviceTest {
protected:
    void SetUp() override {
        WiiDeviceTest::SetUp();
        InitDevice();
    }
    // Sets the eight operation pairs (unlisted stages "None") and derives.
    void Programme(std::vector<std::pair<uint32_t, uint32_t>> ops, bool lighting = false) {
        // Pads with {0, 0} up to eight pairs, so registers 40 to 47 are all rewritten and no
        // operation of an earlier programme stays behind.
        ops.resize(8, {0, 0});
        // The first component is the colour operation and the second the alpha operation: a pair
        // {3, 4} at index 1 writes (3, 4) to register 41.
        for (uint32_t s = 0; s < 8; s++) Constant(40 + s, {float(ops[s].first), float(ops[s].second)});
        // Must be set before deriving, because lighting appends the specular stage to the
        // programme.
        m_pDevice->Enable(FGraphicsDevice::STATE_LIGHTING, lighting ? 1 : 0);
        // Stages come first: a generation names the TEV stage it feeds and is chosen by that
        // stage's kind.
        m_pDevice->UpdateTevStages();
        m_pDevice->UpdateTexGens();
    }
    // Compares inputs, map, channel and kind. Operators, scales, clamps and output registers are
    // not looked at here; they have a test of their own.
    void ExpectStages(const std::vector<Expected>& expected, const char* name) {
        // A wrong count leaves this helper before it indexes missing records, but the calling test
        // goes on to its next case.
        ASSERT_EQ(m_pDevice->GetTevStageCount(), expected.size()) << name;
        for (size_t k = 0; k < expected.size(); k++) {
            const Stage& s = m_pDevice->GetTevStage(uint32_t(k));
            const Expected& e = expected[k];
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(s.ColorIn[i], e.c[i]) << name << " stage " << k << " colour " << i;
                EXPECT_EQ(s.AlphaIn[i], e.a[i]) << name << " stage " << k << " alpha " << i;
            }
            EXPECT_EQ(s.TexMap, e.map) << name << " stage " << k;
            EXPECT_EQ(s.Channel, e.channel) << name << " stage " << k;
            EXPECT_EQ(s.Kind, e.kind) << name << " stage " << k;
        }
    }
};

constexpr GXTevColorArg Z = GX_CC_ZERO;
constexpr GXTevAlphaArg AZ = GX_CA_ZERO;

// The first stage made takes the rasterised colour as its input and later ones take the previous
// result, which is why {2, 2} multiplies by RASC alone but by CPREV after the shadow stages. The
// map keeps the number of the operation's own stage: {2, 2} at index 1 reads GX_TEXMAP1 even when
// it becomes TEV stage 0.
TEST_F(TevTest, OperationsBecomeStages) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> ops;
        bool lighting;
        std::vector<Expected> stages;
    } cases[] = {
        {"all none pass the rasterised colour",
         {},
         false,
         {{{Z, Z, Z, GX_CC_RASC}, {AZ, AZ, AZ, GX_CA_RASA}, GX_TEXMAP_NULL, GX_COLOR0A0, 0}}},
        {"a none stage makes no stage",
         {{0, 0}, {2, 2}},
         false,
         {{{Z, GX_CC_TEXC, GX_CC_RASC, Z}, {AZ, GX_CA_TEXA, GX_CA_RASA, AZ}, GX_TEXMAP1, GX_COLOR0A0, 1}}},
        {"passthrough then add and subtract",
         {{1, 1}, {5, 5}, {6, 6}},
         false,
         {{{Z, Z, Z, GX_CC_TEXC}, {AZ, AZ, AZ, GX_CA_TEXA}, GX_TEXMAP0, GX_COLOR0A0, 1},
          {{Z, GX_CC_TEXC, GX_CC_ONE, GX_CC_CPREV}, {AZ, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV}, GX_TEXMAP1,
           GX_COLOR0A0, 1},
          {{Z, GX_CC_TEXC, GX_CC_ONE, GX_CC_CPREV}, {AZ, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV}, GX_TEXMAP2,
           GX_COLOR0A0, 1}}},
        {"alpha alone makes a stage",
         {{0, 1}},
         false,
         {{{Z, Z, Z, GX_CC_RASC}, {AZ, AZ, AZ, GX_CA_TEXA}, GX_TEXMAP0, GX_COLOR0A0, 1}}},
        {"colour 8 sets up no colour",
         {{8, 0}, {8, 2}},
         false,
         {{{Z, Z, Z, GX_CC_RASC}, {AZ, GX_CA_TEXA, GX_CA_RASA, AZ}, GX_TEXMAP1, GX_COLOR0A0, 1}}},
        {"emboss makes two stages",
         {{7, 0}},
         false,
         {{{Z, GX_CC_TEXC, GX_CC_A0, GX_CC_RASC}, {AZ, AZ, AZ, GX_CA_RASA}, GX_TEXMAP0, GX_COLOR0A0, 1},
          {{Z, GX_CC_TEXC, GX_CC_A0, GX_CC_CPREV}, {AZ, AZ, AZ, GX_CA_APREV}, GX_TEXMAP0, GX_COLOR_NULL, 2}}},
        {"environment",
         {{9, 2}},
         false,
         {{{Z, GX_CC_TEXC, GX_CC_ONE, GX_CC_RASC}, {AZ, AZ, AZ, GX_CA_RASA}, GX_TEXMAP0, GX_COLOR0A0, 3}}},
        {"lighting adds the specular stage",
         {{2, 0}},
         true,
         {{{Z, GX_CC_TEXC, GX_CC_RASC, Z}, {AZ, AZ, AZ, GX_CA_RASA}, GX_TEXMAP0, GX_COLOR0A0, 1},
          {{GX_CC_RASC, Z, GX_CC_C2, GX_CC_CPREV}, {AZ, AZ, AZ, GX_CA_APREV}, GX_TEXMAP_NULL, GX_COLOR1A1, 0}}},
        {"the shadow stages before a material stage",
         {{101, 0}, {100, 0}, {2, 2}},
         true,
         {{{Z, Z, Z, GX_CC_TEXC}, {AZ, AZ, AZ, GX_CA_RASA}, GX_TEXMAP0, GX_COLOR_NULL, 5},
          {{GX_CC_CPREV, GX_CC_TEXC, GX_CC_ONE, Z}, {AZ, AZ, AZ, GX_CA_APREV}, GX_TEXMAP1, GX_COLOR_NULL, 4},
          {{GX_CC_RASC, GX_CC_C1, GX_CC_C2, Z}, {AZ, AZ, AZ, GX_CA_APREV}, GX_TEXMAP_NULL, GX_COLOR0A0, 0},
          {{Z, GX_CC_TEXC, GX_CC_CPREV, Z}, {AZ, GX_CA_TEXA, GX_CA_APREV, AZ}, GX_TEXMAP2, GX_COLOR0A0, 1},
          {{GX_CC_RASC, Z, GX_CC_C2, GX_CC_CPREV}, {AZ, AZ, AZ, GX_CA_APREV}, GX_TEXMAP_NULL, GX_COLOR1A1, 0}}},
    };
    // The cases share one device, so each also shows that nothing of the previous programme
    // remains.
    for (const Case& c : cases) {
        Programme(c.ops, c.lighting);
        ExpectStages(c.stages, c.name);
    }
}

// Five operations become seven TEV stages, since 7 and 100 make two each: 0 to 2 for the first
// three pairs, 3 and 4 for emboss, 5 and 6 for the shadow compare and its blend. The indices below
// follow from that.
TEST_F(TevTest, OperationsSetScaleSubtractionClampAndOutput) {
    Programme({{3, 4}, {4, 3}, {6, 6}, {7, 0}, {100, 0}});
    const Stage& x2 = m_pDevice->GetTevStage(0);
    EXPECT_EQ(x2.ColorScale, GX_CS_SCALE_2);
    EXPECT_EQ(x2.AlphaScale, GX_CS_SCALE_4);
    // The second pair is the first one swapped, so mixing up colour and alpha would show in one of
    // them.
    const Stage& x4 = m_pDevice->GetTevStage(1);
    EXPECT_EQ(x4.ColorScale, GX_CS_SCALE_4);
    EXPECT_EQ(x4.AlphaScale, GX_CS_SCALE_2);
    const Stage& sub = m_pDevice->GetTevStage(2);
    EXPECT_EQ(sub.ColorOp, GX_TEV_SUB);
    EXPECT_EQ(sub.AlphaOp, GX_TEV_SUB);
    // The first emboss half adds and the second subtracts. Without the clamp a sum over 255
    // survives in between: 200 + 100 - 100 gives 200 again, while clamping at 255 would leave 155.
    const Stage& emboss1 = m_pDevice->GetTevStage(3);
    EXPECT_EQ(emboss1.ColorClamp, GX_FALSE);
    EXPECT_EQ(emboss1.ColorOp, GX_TEV_ADD);
    EXPECT_EQ(m_pDevice->GetTevStage(4).ColorOp, GX_TEV_SUB);
    // The compare takes green as the high byte and red as the low byte of a 16-bit value. Its
    // result goes to GX_TEVREG2, which the blend and the specular stage read as GX_CC_C2, while
    // alpha goes on through GX_TEVPREV.
    const Stage& compare = m_pDevice->GetTevStage(5);
    EXPECT_EQ(compare.ColorOp, GX_TEV_COMP_GR16_GT);
    EXPECT_EQ(compare.ColorClamp, GX_FALSE);
    EXPECT_EQ(compare.ColorOut, GX_TEVREG2);
    EXPECT_EQ(compare.AlphaOut, GX_TEVPREV);
    EXPECT_EQ(compare.TexSwap, GX_TEV_SWAP2);
    EXPECT_EQ(m_pDevice->GetTevStage(6).TexSwap, GX_TEV_SWAP0);
    // With 101 as the only operation its stage is now number 0.
    Programme({{101, 0}});
    EXPECT_EQ(m_pDevice->GetTevStage(0).TexSwap, GX_TEV_SWAP1);
    EXPECT_EQ(m_pDevice->GetTevStage(0).ColorClamp, GX_TRUE);
}

TEST_F(TevTest, GenerationsGoByKindInOrder) {
    // Emboss on stage 0: a plain coordinate and a bump one from it.
    Programme({{7, 0}});
    ASSERT_EQ(m_pDevice->GetTexGenCount(), 2u);
    const FGraphicsDeviceWii::TexGen& plain = m_pDevice->GetTexGen(0);
    EXPECT_EQ(plain.Type, GX_TG_MTX3x4);
    EXPECT_EQ(plain.Source, GX_TG_TEX0);
    EXPECT_EQ(plain.Matrix, uint32_t(GX_TEXMTX0));
    const FGraphicsDeviceWii::TexGen& bump = m_pDevice->GetTexGen(1);
    // A bump coordinate is computed from one generated before it, here coordinate 0, so the plain
    // one has to come earlier in the list.
    EXPECT_EQ(bump.Type, GX_TG_BUMP0);
    EXPECT_EQ(bump.Source, GX_TG_TEXCOORD0);
    EXPECT_EQ(bump.Matrix, uint32_t(GX_IDENTITY));
    EXPECT_EQ(m_pDevice->GetTevStage(0).TexCoord, GX_TEXCOORD0);
    EXPECT_EQ(m_pDevice->GetTevStage(1).TexCoord, GX_TEXCOORD1);

    // Plain coordinates first, then environment, then projectors, then bumps;
    // a stage without a map gets no coordinate.
    Programme({{101, 0}, {100, 0}, {7, 0}, {9, 0}}, true);
    // One row per generation in the order expected. The programme makes seven TEV stages: 0 from
    // 101, 1 and 2 from 100, 3 and 4 from emboss, 5 from environment and 6 for specular; the stage
    // column uses these numbers.
    struct Gen {
        uint32_t stage;
        GXTexGenType type;
        GXTexGenSrc source;
        // A texture matrix takes three rows, so generation n uses GX_TEXMTX0 + 3 * n: generation 2
        // has GX_TEXMTX0 + 6. The bump row has the identity instead.
        uint32_t matrix;
        // Set just for the environment row, which comes from the normal and also has a post matrix
        // of its own.
        GXBool normalize;
        uint32_t post;
    } gens[] = {
        {3, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX0, GX_FALSE, GX_PTIDENTITY},
        {5, GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0 + 3, GX_TRUE, GX_PTTEXMTX0 + 3},
        {0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0 + 6, GX_FALSE, GX_PTIDENTITY},
        {1, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0 + 9, GX_FALSE, GX_PTIDENTITY},
        {4, GX_TG_BUMP0, GXTexGenSrc(GX_TG_TEXCOORD0), GX_IDENTITY, GX_FALSE, GX_PTIDENTITY},
    };
    ASSERT_EQ(m_pDevice->GetTexGenCount(), 5u);
    for (uint32_t n = 0; n < 5; n++) {
        const FGraphicsDeviceWii::TexGen& g = m_pDevice->GetTexGen(n);
        EXPECT_EQ(g.DeviceStage, gens[n].stage) << n;
        EXPECT_EQ(g.Type, gens[n].type) << n;
        EXPECT_EQ(g.Source, gens[n].source) << n;
        EXPECT_EQ(g.Matrix, gens[n].matrix) << n;
        EXPECT_EQ(g.Normalize, gens[n].normalize) << n;
        EXPECT_EQ(g.PostMatrix, gens[n].post) << n;
        // The link holds both ways: the generation names its stage, and that stage names the
        // generation's coordinate.
        EXPECT_EQ(m_pDevice->GetTevStage(gens[n].stage).TexCoord, GXTexCoordID(n)) << n;
    }
    EXPECT_EQ(m_pDevice->GetTevStage(2).TexCoord, GX_TEXCOORD_NULL);  // the shadow blend
    EXPECT_EQ(m_pDevice->GetTevStage(6).TexCoord, GX_TEXCOORD_NULL);  // specular
}

// Eight emboss operations want 16 stages and lighting a 17th, which is dropped. They also want 8
// plain and 8 bump coordinates; the plain ones go first and use up all eight, so stage 15, the
// second half of the last emboss, has none.
TEST_F(TevTest, TooManyStagesStopAtSixteenAndEightCoordinates) {
    Programme({{7, 0}, {7, 0}, {7, 0}, {7, 0}, {7, 0}, {7, 0}, {7, 0}, {7, 0}}, true);
    EXPECT_EQ(m_pDevice->GetTevStageCount(), 16u);
    EXPECT_EQ(m_pDevice->GetTexGenCount(), 8u);
    EXPECT_EQ(m_pDevice->GetTevStage(15).TexCoord, GX_TEXCOORD_NULL);
}

TEST_F(TevTest, AMeshDrawSendsTheProgrammeOnlyWhenMarked) {
    PixelCamera();
    FMesh* mesh = BuildMesh({FVector3(10, 10, 1), FVector3(30, 10, 1), FVector3(10, 30, 1)}, {0, 1, 2});
    Constant(40, {2, 2});
    ASSERT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 1);
    std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(Starting(calls, "GXSetNumTevStages"), std::vector<std::string>{"GXSetNumTevStages(1)"});
    EXPECT_EQ(Starting(calls, "GXSetNumTexGens"), std::vector<std::string>{"GXSetNumTexGens(1)"});
    // The same stage as the {2, 2} case above, as the library's numbers: colour inputs 15, 8, 10,
    // 15 are zero, texture, rasterised, zero, and alpha inputs 7, 4, 5, 7 likewise. The generation
    // reads texture coordinate 0 through matrix 30, GX_TEXMTX0.
    const std::vector<std::string> stage = {
        "GXSetTevKColorSel(0, 12)",         "GXSetTevColorIn(0, 15, 8, 10, 15)",
        "GXSetTevAlphaIn(0, 7, 4, 5, 7)",   "GXSetTevColorOp(0, 0, 0, 0, 1, 0)",
        "GXSetTevAlphaOp(0, 0, 0, 0, 1, 0)", "GXSetTevOrder(0, 0, 0, 4)",
        "GXSetTevSwapMode(0, 0, 0)",        "GXSetTexCoordGen2(0, 0, 4, 30, 0, 125)",
    };
    std::vector<std::string> sent;
    for (const std::string& c : calls) {
        // Keeps calls that start with GXSetTev, except the colour registers and the swap tables.
        // The bracket in "GXSetTevColor(" matters: without it GXSetTevColorIn and GXSetTevColorOp
        // would be dropped too.
        const bool tev = c.rfind("GXSetTev", 0) == 0 && c.rfind("GXSetTevColor(", 0) != 0 &&
                         c.rfind("GXSetTevSwapModeTable", 0) != 0;
        if (tev) sent.push_back(c);
        if (c.rfind("GXSetTexCoordGen2", 0) == 0) sent.push_back(c);
    }
    EXPECT_EQ(sent, stage);
    // The stage's texture matrix is loaded for its coordinate; the fixed
    // states follow.
    EXPECT_EQ(Starting(calls, "GXLoadTexMtxImm").size(), 1u);
    // Comparison 7 is GX_ALWAYS on both sides, so no pixel is rejected by its alpha.
    EXPECT_EQ(Starting(calls, "GXSetAlphaCompare"), std::vector<std::string>{"GXSetAlphaCompare(7, 0, 0, 7, 0)"});
    // Table 1 puts alpha in green's place and table 2 puts it in red's; these are the tables that
    // operations 101 and 100 select for their textures.
    EXPECT_EQ(Starting(calls, "GXSetTevSwapModeTable"),
              std::vector<std::string>({"GXSetTevSwapModeTable(0, 0, 1, 2, 3)", "GXSetTevSwapModeTable(1, 0, 3, 2, 3)",
                                        "GXSetTevSwapModeTable(2, 3, 1, 2, 3)"}));
    // Nothing changed: the next draw sends no stages.
    ASSERT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 1);
    EXPECT_EQ(Starting(TakeCalls(), "GXSetNumTevStages"), std::vector<std::string>{});
    mesh->Release();
}

TEST_F(TevTest, ADrawSendsTheLightAndChannelsByTheLightingState) {
    PixelCamera();
    FMesh* mesh = BuildMesh({FVector3(10, 10, 1), FVector3(30, 10, 1), FVector3(10, 30, 1)}, {0, 1, 2});
    Constant(23, {0, 0, 1});  // shining from +z, beyond the scene: stored as (0, 0, -1)
    MatrixConstant(12, FMatrix4::IDENTITY);
    m_pDevice->Enable(FGraphicsDevice::STATE_LIGHTING, 1);
    // Drops what setting up logged, so the lists below hold the calls of the draw alone.
    TakeCalls();
    ASSERT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 1);
    std::vector<std::string> calls = TakeCalls();
    std::vector<std::string> light = Starting(calls, "GXInitLightPos");
    ASSERT_EQ(light.size(), 1u);
    // Far away against the direction it shines along: in view space, where
    // the world's +z lies at -z, beyond the scene.
    EXPECT_NE(light[0].find(", -100000)"), std::string::npos) << light[0];
    EXPECT_EQ(Starting(calls, "GXSetNumChans"), std::vector<std::string>{"GXSetNumChans(2)"});
    // Channel 4 (GX_COLOR0A0) has clamped diffuse light without attenuation, and channel 5
    // (GX_COLOR1A1) the specular attenuation without a diffuse term. The specular TEV stage reads
    // the second one.
    EXPECT_EQ(Starting(calls, "GXSetChanCtrl"),
              std::vector<std::string>({"GXSetChanCtrl(4, 1, 0, 0, 0x1, 2, 2)", "GXSetChanCtrl(5, 1, 0, 0, 0x1, 0, 0)"}));
    // The light is sent once; unlit draws show the flat ambient plus emissive.
    m_pDevice->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
    ASSERT_EQ(m_pDevice->DrawMesh(mesh, 0, 0xFFFFFFFFu, -1, 0), 1);
    calls = TakeCalls();
    EXPECT_EQ(Starting(calls, "GXInitLightPos"), std::vector<std::string>{});
    // Turning lighting off clears the enable argument; the light mask and functions are sent as
    // before, and the second channel is not set.
    EXPECT_EQ(Starting(calls, "GXSetChanCtrl"), std::vector<std::string>{"GXSetChanCtrl(4, 0, 0, 0, 0x1, 2, 2)"});
    EXPECT_EQ(Starting(calls, "GXSetChanAmbColor"),
              std::vector<std::string>{"GXSetChanAmbColor(4, (51, 51, 51, 255))"});
    mesh->Release();
}

}  // namespace graphicsdevicewiitevtest
