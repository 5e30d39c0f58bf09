// The texture-stage programme of the console's graphics device: the eight
// input stages' colour and alpha operations (registers 40 to 47) turned into
// TEV stages and texture-coordinate generations, and their sending.
//
// Operations: 0 none, 1 pass the texture, 2 modulate, 3 modulate 2x, 4
// modulate 4x, 5 add, 6 subtract, 7 emboss (two stages), 9 environment map;
// 100 compares the shadow map's depth with the ramp's (two stages), 101 looks
// the depth ramp up. Colour operation 8 and other numbers set up no colour.
#include <cstring>

#include "engine/render/graphicsdevicewii.h"
#include "engine/render/wiishader.h"

namespace {
// Coordinate kinds of a stage.
enum : uint32_t {
    // UpdateTexGens passes over stages of this kind, so their coordinate stays null.
    KIND_NONE = 0,
    KIND_TEXCOORD = 1,
    // Derived from the coordinate of the TEV stage directly before, so the two records must stay
    // next to each other.
    KIND_EMBOSS = 2,
    KIND_ENVIRONMENT = 3,
    // Both projector kinds generate from the vertex position and differ only in the kind recorded;
    // the shadow compare uses A and the depth ramp B.
    KIND_PROJECTOR_A = 4,
    KIND_PROJECTOR_B = 5,
};

using TevStage = FGraphicsDeviceWii::TevStage;

// The arguments feed the TEV formula d + (1 - c) * a + c * b, with the plus turned to a minus by
// GX_TEV_SUB. So ZERO, ZERO, ZERO, x passes x, and ZERO, x, y, ZERO multiplies x by y.
void SetStageColorIn(TevStage& t, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d) {
    t.ColorIn[0] = a;
    t.ColorIn[1] = b;
    t.ColorIn[2] = c;
    t.ColorIn[3] = d;
}

void SetStageAlphaIn(TevStage& t, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d) {
    t.AlphaIn[0] = a;
    t.AlphaIn[1] = b;
    t.AlphaIn[2] = c;
    t.AlphaIn[3] = d;
}

// A record as every stage starts: add, no bias, scale 1, clamped, out to the
// previous-colour register, the input stage's map on channel 0 with plain
// texture coordinates.
TevStage StartStage(uint32_t s) {
    TevStage t;
    // The colour and alpha inputs are not set below; each user of the record fills them in before
    // pushing it.
    memset(&t, 0, sizeof t);
    t.ColorOp = t.AlphaOp = GX_TEV_ADD;
    t.ColorBias = t.AlphaBias = GX_TB_ZERO;
    t.ColorScale = t.AlphaScale = GX_CS_SCALE_1;
    t.ColorClamp = t.AlphaClamp = GX_TRUE;
    t.ColorOut = t.AlphaOut = GX_TEVPREV;
    t.TexCoord = GX_TEXCOORD_NULL;
    // The map follows the input stage, not the TEV stage: input stage 2 samples map 2 even when it
    // becomes the first TEV stage.
    t.TexMap = static_cast<GXTexMapID>(GX_TEXMAP0 + s);
    t.Channel = GX_COLOR0A0;
    t.RasSwap = t.TexSwap = GX_TEV_SWAP0;
    t.Kind = KIND_TEXCOORD;
    t.InputStage = s;
    return t;
}
}  // namespace

// Walks the input stages in order and appends zero, one or two TEV records for each, so TEV stage
// numbers and input stage numbers can drift apart. Each input stage settles its alpha first,
// because a stage without a colour operation is pushed only if its alpha needs one. The records
// leave here without coordinates; UpdateTexGens hands those out.
void FGraphicsDeviceWii::UpdateTevStages() {
    uint32_t k = 0;
    auto push = [&](const TevStage& t) {
        // Records past the limit are dropped without notice, which keeps k a valid count for the
        // loops that follow.
        if (k < MAX_TEV_STAGES) m_TevStages[k++] = t;
    };
    for (uint32_t s = 0; s < TEXTURE_STAGES; s++) {
        const uint32_t C = m_ColorOps[s], A = m_AlphaOps[s];
        TevStage t = StartStage(s);
        // The first TEV stage has no previous result and starts from the rasterised colour. The
        // test is on k, not s: if input stage 0 pushes nothing, input stage 1 still starts from
        // the rasterised colour.
        const GXTevColorArg pc = k == 0 ? GX_CC_RASC : GX_CC_CPREV;
        const GXTevAlphaArg pa = k == 0 ? GX_CA_RASA : GX_CA_APREV;

        bool alphaStage = true;
        switch (A) {
            case FWiiShader::OP_NONE:
                SetStageAlphaIn(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, pa);
                alphaStage = false;
                break;
            case FWiiShader::OP_PASSTHROUGH:
                SetStageAlphaIn(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
                break;
            case FWiiShader::OP_MODULATE:
            case FWiiShader::OP_MODULATE2X:
            case FWiiShader::OP_MODULATE4X:
                // Texture alpha times previous alpha. With both at 0.5 the product is 0.25, which
                // the 2x scale brings to 0.5 and the 4x scale to 1.
                SetStageAlphaIn(t, GX_CA_ZERO, GX_CA_TEXA, pa, GX_CA_ZERO);
                if (A == FWiiShader::OP_MODULATE2X) t.AlphaScale = GX_CS_SCALE_2;
                if (A == FWiiShader::OP_MODULATE4X) t.AlphaScale = GX_CS_SCALE_4;
                break;
            case FWiiShader::OP_ADD:
            case FWiiShader::OP_SUBTRACT:
                SetStageAlphaIn(t, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, pa);
                if (A == FWiiShader::OP_SUBTRACT) t.AlphaOp = GX_TEV_SUB;
                break;
            default:
                // No alpha set-up: the previous alpha passes.
                SetStageAlphaIn(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, pa);
                alphaStage = false;
                break;
        }

        switch (C) {
            case FWiiShader::OP_NONE:
                SetStageColorIn(t, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, pc);
                // With neither operation set, the input stage costs no TEV stage, and k == 0 still
                // holds for the next one.
                if (alphaStage) push(t);
                break;
            case FWiiShader::OP_PASSTHROUGH:
                SetStageColorIn(t, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
                push(t);
                break;
            case FWiiShader::OP_MODULATE:
            case FWiiShader::OP_MODULATE2X:
            case FWiiShader::OP_MODULATE4X:
                SetStageColorIn(t, GX_CC_ZERO, GX_CC_TEXC, pc, GX_CC_ZERO);
                if (C == FWiiShader::OP_MODULATE2X) t.ColorScale = GX_CS_SCALE_2;
                if (C == FWiiShader::OP_MODULATE4X) t.ColorScale = GX_CS_SCALE_4;
                push(t);
                break;
            case FWiiShader::OP_ADD:
            case FWiiShader::OP_SUBTRACT:
                // With c at one, the whole texture colour is added to or taken from the previous
                // colour. The result is clamped: 0.25 minus 0.75 gives 0.
                SetStageColorIn(t, GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, pc);
                if (C == FWiiShader::OP_SUBTRACT) t.ColorOp = GX_TEV_SUB;
                push(t);
                break;
            case FWiiShader::OP_EMBOSS: {
                // The texture added at half strength, then subtracted through
                // coordinates shifted towards the light.
                SetStageColorIn(t, GX_CC_ZERO, GX_CC_TEXC, GX_CC_A0, pc);
                // The sum may pass 1 and must keep its excess for the subtraction. With a previous
                // colour of 0.8 and 0.4 added and taken away again, 1.2 returns to 0.8; clamped to
                // 1 in between, it would end at 0.6.
                t.ColorClamp = GX_FALSE;
                push(t);
                TevStage second = StartStage(s);
                // Reads the previous registers outright rather than pc, because the first half has
                // just written them.
                SetStageColorIn(second, GX_CC_ZERO, GX_CC_TEXC, GX_CC_A0, GX_CC_CPREV);
                second.ColorOp = GX_TEV_SUB;
                SetStageAlphaIn(second, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
                second.Channel = GX_COLOR_NULL;
                second.Kind = KIND_EMBOSS;
                push(second);
                break;
            }
            case FWiiShader::OP_ENVIRONMENT:
                SetStageColorIn(t, GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, pc);
                SetStageAlphaIn(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, pa);
                t.Kind = KIND_ENVIRONMENT;
                push(t);
                break;
            case FWiiShader::OP_SHADOW_COMPARE: {
                // Register 2 becomes 1 where the ramp's depth exceeds the
                // shadow map's; the second stage blends the rasterised colour
                // towards the ambient colour there.
                SetStageColorIn(t, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ONE, GX_CC_ZERO);
                t.ColorOp = GX_TEV_COMP_GR16_GT;
                t.ColorClamp = GX_FALSE;
                // Kept out of the previous-colour register because the specular stage at the end
                // reads the result again; no other stage here writes register 2.
                t.ColorOut = GX_TEVREG2;
                SetStageAlphaIn(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
                t.Channel = GX_COLOR_NULL;
                t.TexSwap = GX_TEV_SWAP2;
                t.Kind = KIND_PROJECTOR_A;
                push(t);
                TevStage second = StartStage(s);
                // Register 2 at 0 keeps the rasterised colour, and at 1 gives register 1, where
                // SetProgramConstantF puts ambient plus emissive. The result also replaces the
                // depth left in the previous-colour register.
                SetStageColorIn(second, GX_CC_RASC, GX_CC_C1, GX_CC_C2, GX_CC_ZERO);
                SetStageAlphaIn(second, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
                second.TexMap = GX_TEXMAP_NULL;
                second.Channel = GX_COLOR0A0;
                second.Kind = KIND_NONE;
                push(second);
                break;
            }
            case FWiiShader::OP_DEPTH_RAMP:
                // The ramp's texel replaces the previous colour, so that a following shadow
                // compare finds the depth there.
                SetStageColorIn(t, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
                SetStageAlphaIn(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, pa);
                t.Channel = GX_COLOR_NULL;
                t.TexSwap = GX_TEV_SWAP1;
                t.Kind = KIND_PROJECTOR_B;
                push(t);
                break;
            default:
                // No colour set-up: the previous colour passes, in a stage
                // only when the alpha operation made one.
                SetStageColorIn(t, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, pc);
                if (alphaStage) push(t);
                break;
        }
    }
    // The hardware runs at least one TEV stage, so an empty programme becomes one that passes the
    // rasterised colour and alpha.
    if (k == 0) {
        TevStage t = StartStage(0);
        SetStageColorIn(t, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
        SetStageAlphaIn(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
        t.TexMap = GX_TEXMAP_NULL;
        t.Kind = KIND_NONE;
        push(t);
    }
    if (m_States[STATE_LIGHTING]) {
        // The specular light, suppressed where the shadow compare set register 2.
        TevStage t = StartStage(0);
        // Adds (1 - register 2) times the channel 1 colour to the previous colour: all of the
        // highlight where register 2 is 0, none where it is 1.
        SetStageColorIn(t, GX_CC_RASC, GX_CC_ZERO, GX_CC_C2, GX_CC_CPREV);
        SetStageAlphaIn(t, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        t.TexMap = GX_TEXMAP_NULL;
        t.Channel = GX_COLOR1A1;
        t.Kind = KIND_NONE;
        push(t);
    }
    m_TevStageCount = k;
    // The rebuilt records all hold null coordinates, so the generations must be worked out again
    // before the programme is sent.
    m_DirtyFlags |= DIRTY_TEX_GENS;
}

// Gives each stage that samples a texture its own coordinate, numbered from 0 in the order of the
// passes below, and records in m_TexGens how it is generated. It works on the records and count
// left by UpdateTevStages and so must run after it.
void FGraphicsDeviceWii::UpdateTexGens() {
    uint32_t n = 0;
    // Clears what an earlier run assigned, so that a stage refused for want of coordinates does
    // not keep an old number.
    for (uint32_t k = 0; k < m_TevStageCount; k++) m_TevStages[k].TexCoord = GX_TEXCOORD_NULL;
    auto add = [&](uint32_t k) {
        TevStage& stage = m_TevStages[k];
        if (n >= GX_MAX_TEXCOORD) return;  // more than the hardware has: the stage samples without coordinates
        TexGen& gen = m_TexGens[n];
        gen.Kind = stage.Kind;
        gen.DeviceStage = k;
        gen.Normalize = GX_FALSE;
        gen.PostMatrix = GX_PTIDENTITY;
        switch (stage.Kind) {
            case KIND_TEXCOORD:
                gen.Type = GX_TG_MTX3x4;
                gen.Source = GX_TG_TEX0;
                // A texture matrix takes three rows of matrix memory, hence the step of 3:
                // coordinate 2 uses GX_TEXMTX0 + 6, which is GX_TEXMTX2.
                gen.Matrix = GX_TEXMTX0 + 3 * n;
                break;
            case KIND_EMBOSS: {
                // Shifts the coordinate of the stage before (the kind-1 record
                // of the same input stage).
                uint32_t source = k > 0 ? uint32_t(m_TevStages[k - 1].TexCoord) : 0u;
                // A null coordinate on the stage before lies above the limit and falls back to
                // coordinate 0.
                if (source >= GX_MAX_TEXCOORD) source = 0;
                gen.Type = GX_TG_BUMP0;
                gen.Source = GXTexGenSrc(GX_TG_TEXCOORD0 + source);
                gen.Matrix = GX_IDENTITY;
                break;
            }
            case KIND_ENVIRONMENT:
                gen.Type = GX_TG_MTX3x4;
                gen.Source = GX_TG_NRM;
                gen.Matrix = GX_TEXMTX0 + 3 * n;
                // The normal goes through the texture matrix, is brought to unit length and then
                // goes through the post matrix, which is also chosen by coordinate number.
                gen.Normalize = GX_TRUE;
                gen.PostMatrix = GX_PTTEXMTX0 + 3 * n;
                break;
            default:  // the projectors
                gen.Type = GX_TG_MTX3x4;
                gen.Source = GX_TG_POS;
                gen.Matrix = GX_TEXMTX0 + 3 * n;
                break;
        }
        stage.TexCoord = static_cast<GXTexCoordID>(n);
        n++;
    };
    // Emboss comes last because it reads the number already given to the stage before it, and the
    // hardware wants bump coordinates after the ordinary ones. Stages of kinds plain, emboss,
    // plain therefore get coordinates 0, 2 and 1.
    const uint32_t order[][2] = {{KIND_TEXCOORD, KIND_TEXCOORD},
                                 {KIND_ENVIRONMENT, KIND_ENVIRONMENT},
                                 {KIND_PROJECTOR_A, KIND_PROJECTOR_B},
                                 {KIND_EMBOSS, KIND_EMBOSS}};
    for (const auto& kinds : order) {
        for (uint32_t k = 0; k < m_TevStageCount; k++) {
            uint32_t kind = m_TevStages[k].Kind;
            if (kind == kinds[0] || kind == kinds[1]) add(k);
        }
    }
    m_TexGenCount = n;
}

// Sends the records as they stand and changes no member, so both updates must have run since the
// operations last changed.
void FGraphicsDeviceWii::SendTevProgramme() {
    GXSetNumTevStages(static_cast<uint8_t>(m_TevStageCount));
    GXSetNumTexGens(static_cast<uint8_t>(m_TexGenCount));
    for (uint32_t k = 0; k < m_TevStageCount; k++) {
        const TevStage& t = m_TevStages[k];
        const GXTevStageID id = static_cast<GXTevStageID>(k);
        GXSetTevKColorSel(id, GX_TEV_KCSEL_K0);
        GXSetTevColorIn(id, t.ColorIn[0], t.ColorIn[1], t.ColorIn[2], t.ColorIn[3]);
        GXSetTevAlphaIn(id, t.AlphaIn[0], t.AlphaIn[1], t.AlphaIn[2], t.AlphaIn[3]);
        GXSetTevColorOp(id, t.ColorOp, t.ColorBias, t.ColorScale, t.ColorClamp, t.ColorOut);
        GXSetTevAlphaOp(id, t.AlphaOp, t.AlphaBias, t.AlphaScale, t.AlphaClamp, t.AlphaOut);
        GXSetTevOrder(id, t.TexCoord, t.TexMap, t.Channel);
        GXSetTevSwapMode(id, t.RasSwap, t.TexSwap);
    }
    for (uint32_t n = 0; n < m_TexGenCount; n++) {
        const TexGen& g = m_TexGens[n];
        GXSetTexCoordGen2(static_cast<GXTexCoordID>(GX_TEXCOORD0 + n), g.Type, g.Source, g.Matrix, g.Normalize,
                          g.PostMatrix);
    }
}
