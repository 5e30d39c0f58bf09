// The texture environment: stage settings, registers, konst colours and
// swap tables, and their compilation for the pixel loop.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/gx/gxpipe.h"

namespace gxint {

// Each stage goes back to TevStage's own defaults, including stages beyond the one left active, so
// raising the count later exposes no old settings.
void ResetTevState(State& s) {
    s.numStages = 1;
    for (TevStage& st : s.stages) st = TevStage();
    memset(s.tevReg, 0, sizeof s.tevReg);
    for (GXColor& k : s.kColor) k = GXColor{255, 255, 255, 255};
    // Entry c names channel c, so whichever table a stage selects passes its channels through in
    // order until GXSetTevSwapModeTable changes it.
    for (auto& table : s.swapTable) {
        for (int c = 0; c < 4; ++c) table[c] = uint8_t(c);
    }
}

}  // namespace gxint

using namespace gxint;

namespace gxtev {

// The stage number indexes State's stage array, so the setters call this before writing and return
// on false, which leaves the state as it was.
bool ValidStage(uint32_t stage, const char* caller) {
    if (stage < GX_MAX_TEVSTAGE) return true;
    Fault("%s: stage %u out of range", caller, stage);
    return false;
}

// Selections from 8 up to GX_TEV_KCSEL_K0 name nothing. KonstValue subtracts GX_TEV_KCSEL_K0
// without a check, so letting one through would index outside kColor.
bool ValidKColorSel(uint32_t sel) { return sel < 8 || (sel >= GX_TEV_KCSEL_K0 && sel < 0x20); }

bool ValidKAlphaSel(uint32_t sel) { return sel < 8 || (sel >= GX_TEV_KASEL_K0_R && sel < 0x20); }

// A konst selection's value in one lane (0 red .. 3 alpha).
int32_t KonstValue(const State& s, uint32_t sel, int lane) {
    // Selections 1 to 7 are eighths, counting down: 1 gives 7 * 32 = 224, 4 gives 128 and 7 gives
    // 32. Selection 0 would come to 256, which a byte can't hold, so it is 255.
    if (sel < 8) return sel == 0 ? 255 : int32_t(8 - sel) * 32;
    if (sel < 0x10) {
        const GXColor& k = s.kColor[sel - GX_TEV_KCSEL_K0];
        const uint8_t c[4] = {k.r, k.g, k.b, k.a};
        return c[lane];
    }
    // From 0x10 the low two bits pick the colour and the bits above them the component, whatever
    // the lane. For example 0x16 has colour 2 and (0x16 - 0x10) >> 2 = 1, so it puts green of
    // kColor[2] in the lane.
    const GXColor& k = s.kColor[sel & 3];
    const uint8_t c[4] = {k.r, k.g, k.b, k.a};
    return c[(sel - 0x10) >> 2];
}

// Flat source index of a colour input in a colour lane (0..2).
uint8_t ColorSource(uint32_t arg, int lane) {
    // An index is 4 * source + component. Colour inputs follow the lane, while alpha inputs give
    // component 3 in all three lanes. The constants' components 0, 1 and 2 are the 0, 255 and 128
    // that CompileTev stores.
    switch (arg) {
        case GX_CC_CPREV:
            return uint8_t(4 * SRC_PREV + lane);
        case GX_CC_APREV:
            return 4 * SRC_PREV + 3;
        case GX_CC_C0:
            return uint8_t(4 * SRC_REG0 + lane);
        case GX_CC_A0:
            return 4 * SRC_REG0 + 3;
        case GX_CC_C1:
            return uint8_t(4 * SRC_REG1 + lane);
        case GX_CC_A1:
            return 4 * SRC_REG1 + 3;
        case GX_CC_C2:
            return uint8_t(4 * SRC_REG2 + lane);
        case GX_CC_A2:
            return 4 * SRC_REG2 + 3;
        case GX_CC_TEXC:
            return uint8_t(4 * SRC_TEX + lane);
        case GX_CC_TEXA:
            return 4 * SRC_TEX + 3;
        case GX_CC_RASC:
            return uint8_t(4 * SRC_RAS + lane);
        case GX_CC_RASA:
            return 4 * SRC_RAS + 3;
        case GX_CC_ONE:
            return 4 * SRC_CONST + 1;
        case GX_CC_HALF:
            return 4 * SRC_CONST + 2;
        case GX_CC_KONST:
            return uint8_t(4 * SRC_KONST + lane);
        default:
            return 4 * SRC_CONST;
    }
}

// The table is in the order of the alpha arguments. Its zero entry is component 0 of the
// constants, not 3, because CompileTev recognises a zero input by that exact index.
uint8_t AlphaSource(uint32_t arg) {
    static const uint8_t kSources[8] = {4 * SRC_PREV + 3, 4 * SRC_REG0 + 3, 4 * SRC_REG1 + 3, 4 * SRC_REG2 + 3,
                                        4 * SRC_TEX + 3,  4 * SRC_RAS + 3,  4 * SRC_KONST + 3, 4 * SRC_CONST};
    return kSources[arg & 7];
}

void SetOp(const char* caller, uint32_t stage, int which, GXTevOp op, GXTevBias bias, GXTevScale scale,
           GXBool clamp, GXTevRegID out) {
    if (!ValidStage(stage, caller)) return;
    // These limits also protect later lookups: bias and scale index small tables in CompileTev,
    // and the register number becomes a position in its ranges and live bits. The whole set is
    // checked before the first write, so a refused call changes nothing.
    if ((op != GX_TEV_ADD && op != GX_TEV_SUB && op != GX_TEV_COMP_GR16_GT) || bias > GX_TB_SUBHALF ||
        scale > GX_CS_DIVIDE_2 || out > GX_TEVREG2) {
        Fault("%s: operation %u, bias %u, scale %u, register %u is not supported", caller, op, bias, scale, out);
        return;
    }
    TevStage& st = St().stages[stage];
    st.op[which] = uint8_t(op);
    st.bias[which] = uint8_t(bias);
    st.scale[which] = uint8_t(scale);
    st.clamp[which] = clamp != 0;
    st.out[which] = uint8_t(out);
}

}  // namespace gxtev

using namespace gxtev;

namespace gxint {

// Every specialisation of a stage part, by lerp (bits 0-1), subtraction (2),
// low clamp (3), high clamp (4) and alpha (5).
template <int Index>
constexpr StageComps StageCompsAt() {
    // This unpacks the bits that PickStageComps packs; the two layouts have to change together.
    constexpr int kLerp = Index & 3;
    constexpr bool kSub = Index & 4, kLo = Index & 8, kHi = Index & 16;
    if constexpr ((Index & 32) != 0) {
        return &StageCompsOf<kLerp, kSub, kLo, kHi, 3, 1>;
    } else {
        return &StageCompsOf<kLerp, kSub, kLo, kHi, 0, 3>;
    }
}

template <int... I>
constexpr std::array<StageComps, sizeof...(I)> StageCompsTable(std::integer_sequence<int, I...>) {
    // The expansion puts StageCompsAt<I> at position I, so a table index is itself the bit pattern
    // of the specialisation.
    return {StageCompsAt<I>()...};
}

constexpr std::array<StageComps, 64> kStageComps = StageCompsTable(std::make_integer_sequence<int, 64>());

// A range of values a source or result can hold.
struct Range {
    // Both ends are inclusive.
    int32_t lo, hi;
};

Range Clamped(Range r, int32_t lo, int32_t hi) { return Range{std::max(r.lo, lo), std::min(r.hi, hi)}; }

StageComps PickStageComps(int lerp, bool sub, bool lo, bool hi, bool alpha) {
    // For example a full lerp (3) with subtraction and a high clamp, for colour, is 3 | 4 | 16 =
    // 23. The lerp kind must stay within 0 to 3 or it would spill into the subtraction bit.
    return kStageComps[size_t(lerp | (sub ? 4 : 0) | (lo ? 8 : 0) | (hi ? 16 : 0) | (alpha ? 32 : 0))];
}

// Works in two passes. The first goes forward, resolving each stage's settings and following value
// ranges to choose the clamps to run. The second goes backward to find which parts are read, and
// needs the inputs, lerp kinds and compare flags of the first. The stage count and selections must
// already have passed the setters' checks, since they are used here as indices.
void CompileTev(const State& s, Pipe& p, bool alphaNeeded) {
    p.numStages = s.numStages;
    // What each source component can hold: registers start as bytes and
    // take what the stages write; the rest are bytes.
    Range ranges[SRC_COUNT * 4];
    for (Range& r : ranges) r = Range{0, 255};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) p.regInit[4 * r + c] = Splat(s.tevReg[r][c]);
    }
    p.constants[0] = p.constants[3] = Splat(0);
    p.constants[1] = Splat(255);
    p.constants[2] = Splat(128);
    // The backward pass only adds to these masks and flags, so they must start empty or a previous
    // compilation would leak in.
    p.useColor[0] = p.useColor[1] = false;
    p.colorComps[0] = p.colorComps[1] = 0;
    p.texCoordMask = 0;
    for (uint32_t i = 0; i < s.numStages; ++i) {
        const TevStage& st = s.stages[i];
        PStage& ps = p.stages[i];
        for (int in = 0; in < 4; ++in) {
            for (int k = 0; k < 3; ++k) ps.in[in][k] = ColorSource(st.colorIn[in], k);
            ps.in[in][3] = AlphaSource(st.alphaIn[in]);
        }
        static const int32_t kBias[3] = {0, 128, -128};
        // The scale setting indexes both shift tables: 0, 1 and 2 multiply by 1, 2 and 4, and 3
        // halves through the right shift.
        static const uint8_t kShl[4] = {0, 1, 2, 0};
        static const uint8_t kShr[4] = {0, 0, 0, 1};
        // Inputs the lerp reduces to: zero, a (c = 0) or b (c = 255, so c' = 256).
        constexpr uint8_t kZero = 4 * SRC_CONST, kOne = 4 * SRC_CONST + 1;
        // Results wait here until the four components are done, so the inputs are judged by what
        // the registers held before this stage.
        Range out[4];
        for (int k = 0; k < 4; ++k) {
            int which = k == 3 ? 1 : 0;
            ps.sub[k] = st.op[which] == GX_TEV_SUB;
            ps.bias[k] = kBias[st.bias[which]];
            ps.shl[k] = kShl[st.scale[which]];
            ps.shr[k] = kShr[st.scale[which]];
            ps.scaled[k] = ps.bias[k] != 0 || ps.shl[k] != 0 || ps.shr[k] != 0;
            // Without clamping a result is still held to -1024..1023, the signed 11-bit range of a
            // register.
            ps.lo[k] = st.clamp[which] ? 0 : -1024;
            ps.hi[k] = st.clamp[which] ? 255 : 1023;
            ps.loV[k] = Splat(ps.lo[k]);
            ps.hiV[k] = Splat(ps.hi[k]);
            ps.konst[k] = Splat(KonstValue(s, k == 3 ? st.kasel : st.kcsel, k));
            uint8_t a = ps.in[0][k], b = ps.in[1][k], c = ps.in[2][k];
            // The kinds are 0 nothing, 1 a alone, 2 b alone and 3 the full blend. The test looks
            // at source indices, not values, so a register or konst that happens to hold 0 still
            // counts as a real input.
            ps.lerp[k] = (a == kZero && b == kZero) || (a == kZero && c == kZero) || (b == kZero && c == kOne)
                             ? 0
                             : (c == kZero ? 1 : (c == kOne ? 2 : 3));
            Range ra = ranges[a], rb = ranges[b], rc = ranges[c], rd = ranges[ps.in[3][k]];
            // The inputs a, b and c are used as bytes, so one whose register may hold more has to
            // be clamped first. The input d keeps its full signed range.
            ps.clampIn[k] = ra.lo < 0 || ra.hi > 255 || rb.lo < 0 || rb.hi > 255 || rc.lo < 0 || rc.hi > 255;
            ra = Clamped(ra, 0, 255), rb = Clamped(rb, 0, 255), rc = Clamped(rc, 0, 255);
            bool compare = st.op[which] == GX_TEV_COMP_GR16_GT;
            Range lerp = ps.lerp[k] == 0 ? Range{0, 0} : (ps.lerp[k] == 1 ? ra : (ps.lerp[k] == 2 ? rb : Range{0, 255}));
            Range v;
            if (compare) {
                // A compare adds either c or nothing to d, so the range is stretched by c instead
                // of shifted: d and c both 0..255 give 0..510. Bias and scale play no part.
                v = Range{rd.lo + std::min(0, rc.lo), rd.hi + std::max(0, rc.hi)};
            } else {
                // Subtracting swaps the ends of the lerp's range. With d and lerp both 0..255 the
                // result is -255..255; a bias of 128 makes it -127..383 and doubling -254..766.
                v = ps.sub[k] ? Range{rd.lo - lerp.hi, rd.hi - lerp.lo} : Range{rd.lo + lerp.lo, rd.hi + lerp.hi};
                // The multiplication stands in for a left shift because the value may be negative.
                v.lo = ((v.lo + ps.bias[k]) * (1 << ps.shl[k])) >> ps.shr[k];
                v.hi = ((v.hi + ps.bias[k]) * (1 << ps.shl[k])) >> ps.shr[k];
            }
            // A clamp is flagged just for a side the range passes. A byte texel added to zero,
            // unscaled, stays 0..255 and needs neither.
            ps.clampLo[k] = v.lo < ps.lo[k];
            ps.clampHi[k] = v.hi > ps.hi[k];
            out[k] = Clamped(v, ps.lo[k], ps.hi[k]);
        }
        ps.compareColor = st.op[0] == GX_TEV_COMP_GR16_GT;
        ps.compareAlpha = st.op[1] == GX_TEV_COMP_GR16_GT;
        // Red, green and blue share their settings; a clamp any of them needs runs on all.
        bool lo = ps.clampLo[0] || ps.clampLo[1] || ps.clampLo[2], hi = ps.clampHi[0] || ps.clampHi[1] || ps.clampHi[2];
        // Component 0 can speak for the three colour lanes because ColorSource gives zero and one
        // the same index in each lane, so their lerp kinds agree.
        ps.colorComps = PickStageComps(ps.lerp[0], ps.sub[0], lo, hi, false);
        ps.alphaComps = PickStageComps(ps.lerp[3], ps.sub[3], ps.clampLo[3], ps.clampHi[3], true);
        ps.outColor = st.out[0];
        ps.outAlpha = st.out[1];
        // Colour and alpha may go to different registers, so their ranges are stored separately
        // for the following stages.
        for (int k = 0; k < 3; ++k) ranges[4 * ps.outColor + k] = out[k];
        ranges[4 * ps.outAlpha + 3] = out[3];
        // A texture needs both a map and a coordinate; the null values lie above the limits, so
        // either one null leaves the stage without a sampler.
        bool mapped = st.texMap < GX_MAX_TEXMAP && st.texCoord < GX_MAX_TEXCOORD;
        ps.sampler = mapped ? st.texMap : kNoSampler;
        ps.texCoord = mapped ? st.texCoord : 0;
        ps.chan = st.channel == GX_COLOR0A0 ? 0 : (st.channel == GX_COLOR1A1 ? 1 : -1);
        for (int c = 0; c < 4; ++c) {
            ps.rasSwap[c] = s.swapTable[st.rasSwap][c];
            ps.texSwap[c] = s.swapTable[st.texSwap][c];
        }
    }

    // From the last stage back: which parts (colour, alpha) of each stage
    // make a value the output reads (PREV's colour, and its alpha when the
    // alpha compare or blending reads it), and so which register components,
    // texels and rasterised components they read. Dead parts do not run.
    uint16_t live = uint16_t(0x7 | (alphaNeeded ? 0x8 : 0));
    for (uint32_t i = s.numStages; i-- > 0;) {
        PStage& ps = p.stages[i];
        // One live component is enough to run the whole colour part. For register 1 the mask is
        // 0x70.
        ps.runColor = live & (0x7u << (4 * ps.outColor));
        ps.runAlpha = live & (0x1u << (4 * ps.outAlpha + 3));
        // Written components are cleared before the inputs are added below. A stage that reads
        // PREV and writes PREV needs the earlier value, and the reverse order would lose it.
        if (ps.runColor) live &= uint16_t(~(0x7u << (4 * ps.outColor)));
        if (ps.runAlpha) live &= uint16_t(~(0x1u << (4 * ps.outAlpha + 3)));
        ps.useTex = false;
        ps.useRas = false;
        for (int k = 0; k < 4; ++k) {
            bool part = k < 3 ? ps.runColor : ps.runAlpha;
            bool compare = k < 3 ? ps.compareColor : ps.compareAlpha;
            if (!part) continue;
            // The inputs the component reads (compares read all, and a and
            // b's red and green).
            bool reads[4] = {compare || ps.lerp[k] == 1 || ps.lerp[k] == 3, compare || ps.lerp[k] >= 2,
                             compare || ps.lerp[k] == 3, true};
            for (int in = 0; in < 4; ++in) {
                if (!reads[in]) continue;
                // The first pass takes the component's own source. For a and b of a compare two
                // more passes take the sources of red and green.
                for (int j = 0; j < (compare && in < 2 ? 2 : 0) + 1; ++j) {
                    uint8_t source = j == 0 ? ps.in[in][k] : ps.in[in][j - 1];
                    // Indices 0 to 15 are the four registers. Konst and constant sources match no
                    // branch, as they depend on no earlier stage.
                    if (source < 16) {
                        live |= uint16_t(1u << source);
                    } else if (source >> 2 == SRC_TEX) {
                        ps.useTex = true;
                    } else if (source >> 2 == SRC_RAS) {
                        ps.useRas = true;
                        // The channel's component behind the swap.
                        if (ps.chan >= 0) p.colorComps[ps.chan] |= uint8_t(1u << ps.rasSwap[source & 3]);
                    }
                }
            }
        }
        if (ps.useTex && ps.sampler != kNoSampler) p.texCoordMask |= 1u << ps.texCoord;
        if (ps.useRas && ps.chan >= 0) p.useColor[ps.chan] = true;
    }
    // Register components the stages read before writing them start from the registers.
    p.regInitCount = 0;
    // What is still live was read before any stage wrote it. If the one stage writes just register
    // 1, PREV's colour stays live and components 0, 1 and 2 are listed.
    for (uint8_t k = 0; k < 16; ++k) {
        if (live & (1u << k)) p.regInitList[p.regInitCount++] = k;
    }
    p.clampOut = false;
    // The first four ranges are PREV's after the last stage. An unclamped sum that may reach 510
    // sets the flag.
    for (int k = 0; k < 4; ++k) p.clampOut = p.clampOut || ranges[k].lo < 0 || ranges[k].hi > 255;
}

}  // namespace gxint

void GXSetNumTevStages(uint8_t count) {
    GX_LOG_CALL("GXSetNumTevStages(%u)", count);
    if (count < 1 || count > GX_MAX_TEVSTAGE) {
        Fault("GXSetNumTevStages: %u stages, from 1 to %u", count, GX_MAX_TEVSTAGE);
        return;
    }
    // Settings of stages beyond the count are kept and take effect again when the count is raised.
    St().numStages = count;
}

void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d) {
    GX_LOG_CALL("GXSetTevColorIn(%u, %u, %u, %u, %u)", stage, a, b, c, d);
    if (!ValidStage(stage, "GXSetTevColorIn")) return;
    // GX_CC_ZERO is the highest colour argument, so one comparison bounds each input, and nothing
    // is stored unless all four pass.
    if (a > GX_CC_ZERO || b > GX_CC_ZERO || c > GX_CC_ZERO || d > GX_CC_ZERO) {
        Fault("GXSetTevColorIn: input out of range");
        return;
    }
    uint8_t* in = St().stages[stage].colorIn;
    in[0] = uint8_t(a), in[1] = uint8_t(b), in[2] = uint8_t(c), in[3] = uint8_t(d);
}

void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d) {
    GX_LOG_CALL("GXSetTevAlphaIn(%u, %u, %u, %u, %u)", stage, a, b, c, d);
    if (!ValidStage(stage, "GXSetTevAlphaIn")) return;
    if (a > GX_CA_ZERO || b > GX_CA_ZERO || c > GX_CA_ZERO || d > GX_CA_ZERO) {
        Fault("GXSetTevAlphaIn: input out of range");
        return;
    }
    // Alpha arguments have their own numbering, which AlphaSource decodes, so they must not be
    // mixed with the colour ones.
    uint8_t* in = St().stages[stage].alphaIn;
    in[0] = uint8_t(a), in[1] = uint8_t(b), in[2] = uint8_t(c), in[3] = uint8_t(d);
}

void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out) {
    GX_LOG_CALL("GXSetTevColorOp(%u, %u, %u, %u, %u, %u)", stage, op, bias, scale, clamp, out);
    // Index 0 holds the colour settings and 1 the alpha settings, the same split CompileTev uses.
    SetOp("GXSetTevColorOp", stage, 0, op, bias, scale, clamp, out);
}

void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out) {
    GX_LOG_CALL("GXSetTevAlphaOp(%u, %u, %u, %u, %u, %u)", stage, op, bias, scale, clamp, out);
    SetOp("GXSetTevAlphaOp", stage, 1, op, bias, scale, clamp, out);
}

void GXSetTevColor(GXTevRegID reg, GXColor color) {
    GX_LOG_CALL("GXSetTevColor(%u, (%u, %u, %u, %u))", reg, color.r, color.g, color.b, color.a);
    if (reg > GX_TEVREG2) {
        Fault("GXSetTevColor: register %u out of range", reg);
        return;
    }
    int32_t* r = St().tevReg[reg];
    // Registers are wider than bytes, but this stores 0 to 255, which CompileTev relies on for its
    // starting ranges. Accepting signed values here would mean widening those.
    r[0] = color.r, r[1] = color.g, r[2] = color.b, r[3] = color.a;
}

void GXSetTevKColor(GXTevKColorID id, GXColor color) {
    GX_LOG_CALL("GXSetTevKColor(%u, (%u, %u, %u, %u))", id, color.r, color.g, color.b, color.a);
    if (id > GX_KCOLOR3) {
        Fault("GXSetTevKColor: konst colour %u out of range", id);
        return;
    }
    St().kColor[id] = color;
}

void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel) {
    GX_LOG_CALL("GXSetTevKColorSel(%u, %u)", stage, sel);
    if (!ValidStage(stage, "GXSetTevKColorSel")) return;
    // KonstValue trusts the stored selection, so this check is what keeps its index within the
    // konst colours.
    if (!ValidKColorSel(sel)) {
        Fault("GXSetTevKColorSel: selection 0x%x out of range", sel);
        return;
    }
    St().stages[stage].kcsel = uint8_t(sel);
}

void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel) {
    GX_LOG_CALL("GXSetTevKAlphaSel(%u, %u)", stage, sel);
    if (!ValidStage(stage, "GXSetTevKAlphaSel")) return;
    if (!ValidKAlphaSel(sel)) {
        Fault("GXSetTevKAlphaSel: selection 0x%x out of range", sel);
        return;
    }
    St().stages[stage].kasel = uint8_t(sel);
}

void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, GXTexMapID map, GXChannelID color) {
    GX_LOG_CALL("GXSetTevOrder(%u, %u, %u, %u)", stage, coord, map, color);
    if (!ValidStage(stage, "GXSetTevOrder")) return;
    // A null is accepted for each part on its own, and the three are stored together or not at
    // all.
    bool ok = (coord < GX_MAX_TEXCOORD || coord == GX_TEXCOORD_NULL) &&
              (map < GX_MAX_TEXMAP || map == GX_TEXMAP_NULL) &&
              (color == GX_COLOR0A0 || color == GX_COLOR1A1 || color == GX_COLOR_NULL);
    if (!ok) {
        Fault("GXSetTevOrder: coordinate %u, map %u or channel %u out of range", coord, map, color);
        return;
    }
    TevStage& st = St().stages[stage];
    st.texCoord = uint8_t(coord);
    st.texMap = uint8_t(map);
    st.channel = uint8_t(color);
}

void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel) {
    GX_LOG_CALL("GXSetTevSwapMode(%u, %u, %u)", stage, rasSel, texSel);
    if (!ValidStage(stage, "GXSetTevSwapMode")) return;
    if (rasSel > GX_TEV_SWAP3 || texSel > GX_TEV_SWAP3) {
        Fault("GXSetTevSwapMode: swap table %u or %u out of range", rasSel, texSel);
        return;
    }
    TevStage& st = St().stages[stage];
    // Just the table numbers are stored. CompileTev looks up the contents, so a table may be
    // filled before or after a stage selects it.
    st.rasSwap = uint8_t(rasSel);
    st.texSwap = uint8_t(texSel);
}

void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha) {
    GX_LOG_CALL("GXSetTevSwapModeTable(%u, %u, %u, %u, %u)", table, red, green, blue, alpha);
    if (table > GX_TEV_SWAP3 || red > GX_CH_ALPHA || green > GX_CH_ALPHA || blue > GX_CH_ALPHA ||
        alpha > GX_CH_ALPHA) {
        Fault("GXSetTevSwapModeTable: table %u or channel out of range", table);
        return;
    }
    uint8_t* t = St().swapTable[table];
    // Each entry names the channel its output component reads: GX_CH_ALPHA as red makes red take
    // the alpha. The same table can serve both rasterised colours and texels.
    t[0] = uint8_t(red), t[1] = uint8_t(green), t[2] = uint8_t(blue), t[3] = uint8_t(alpha);
}
