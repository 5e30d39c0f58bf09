// The default renderer's post-processing: targets and quads per viewport
// size, the programs, and the chain of full-target passes.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/class.h"
#include "engine/core/code.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/texture.h"
#include "engine/render/defaultrenderer.h"
#include "engine/render/graphicsdevice.h"

namespace {
// Texture coordinates: usage and kind (two floats) of the quad's channel.
const uint32_t kUsageTexCoord = 6;
const uint32_t kKindFloat2 = 3;
const uint32_t kObjectFlags = 1;

// Normal density with sigma 2 at |k| = 0 to 6.
const float kBlurWeights[7] = {0.199471f, 0.176033f, 0.120985f, 0.064759f, 0.026995f, 0.008764f, 0.002216f};

// A side of at least one pixel: tiny or empty viewports still get targets.
uint32_t AtLeastOne(int side) { return side < 1 ? 1u : uint32_t(side); }

// Passes positions through untouched, because InitQuad already stores them in clip space. The
// entry names Vertex here and Fragment in the sources below must match the ones MakeProgram hands
// to Init.
const char* const kQuadVertex =
    "struct VS_IN { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
    "struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
    "VS_OUT Vertex(VS_IN i) { VS_OUT o; o.pos = i.pos; o.uv = i.uv; return o; }\n";
// Averages the colour of sixteen taps. c0 to c15 must hold the offsets from
// GetSampleOffsetsDownScale4x4 before the pass is drawn.
const char* const kDownScale4x4 =
    "float4 g_vTexelOffset[16] : register(c0);\nsampler g_samScene : register(s0);\n"
    "float4 Fragment(float2 uv : TEXCOORD0) : COLOR {\n"
    "  float4 sum = float4(0, 0, 0, 1);\n"
    "  for (int i = 0; i < 16; i++) sum += tex2D(g_samScene, uv + g_vTexelOffset[i].xy);\n"
    "  return sum / 16;\n}\n";
// Keeps bright pixels and fades out dark ones by a smooth step over their grey value. With the
// limits 0.3 and 1.0 that RunPostProcessing sets, a grey of 0.65 lies halfway and keeps half its
// colour, and anything below 0.3 turns black.
const char* const kBrightPass =
    "float4 g_vBright : register(c0);\nsampler g_samScene : register(s0);\n"
    "float4 Fragment(float2 uv : TEXCOORD0) : COLOR {\n"
    "  float4 c = tex2D(g_samScene, uv);\n"
    "  return c * smoothstep(g_vBright.x, g_vBright.y, 0.3 * c.r + 0.59 * c.g + 0.11 * c.b);\n}\n";
// One program serves both directions, since only the offsets differ. Each constant carries its
// offset in xy and its weight in z, and the strength sits in c13, right behind the thirteen taps
// in c0 to c12.
const char* const kBlur =
    "float4 g_vOffsets[13] : register(c0);\nfloat4 g_vScale : register(c13);\nsampler g_samScene : register(s0);\n"
    "float4 Fragment(float2 uv : TEXCOORD0) : COLOR {\n"
    "  float4 sum = 0;\n"
    "  for (int i = 0; i < 13; i++) sum += tex2D(g_samScene, uv + g_vOffsets[i].xy) * g_vOffsets[i].z;\n"
    "  return g_vScale.x * sum;\n}\n";
// First luminance level: red receives the exponential of the mean logarithm, so a few very bright
// pixels pull it up less than a plain mean would, and green receives the largest grey. The added
// 0.00001 keeps the logarithm finite for black.
const char* const kLogLuminance2x2 =
    "float4 g_vOffsets[4] : register(c0);\nsampler g_samScene : register(s0);\n"
    "float4 Fragment(float2 uv : TEXCOORD0) : COLOR {\n"
    "  float a = 0; float m = -1e20;\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    float3 c = tex2D(g_samScene, uv + g_vOffsets[i].xy).rgb;\n"
    "    float grey = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;\n"
    "    m = max(m, grey); a += 0.25 * log(0.00001 + grey);\n  }\n"
    "  return float4(exp(a), m, 0, 1);\n}\n";
// Reduces one luminance level to the next: red is averaged and green keeps the maximum. The
// logarithm is already undone in the first level, so plain values are averaged here.
const char* const kLuminance3x3 =
    "float4 g_vOffsets[9] : register(c0);\nsampler g_samScene : register(s0);\n"
    "float4 Fragment(float2 uv : TEXCOORD0) : COLOR {\n"
    "  float a = 0; float m = -1e20;\n"
    "  for (int i = 0; i < 9; i++) {\n"
    "    float2 l = tex2D(g_samScene, uv + g_vOffsets[i].xy).rg;\n"
    "    a += l.r / 9; m = max(m, l.g);\n  }\n"
    "  return float4(a, m, 0, 1);\n}\n";
// Moves the stored luminance towards the current one by a share that depends on elapsed time, not
// on frame count. With g_vTime.x = 1/30 it covers 2% of the gap; with 1 it covers 1 - 0.98^30,
// about 45%. Two half steps leave the same remainder as one whole step.
const char* const kAdaptation =
    "float4 g_vTime : register(c0);\nsampler g_Tex0 : register(s0);\nsampler g_Tex1 : register(s1);\n"
    "float4 Fragment(float2 uv : TEXCOORD0) : COLOR {\n"
    "  float2 previous = tex2D(g_Tex0, float2(0.5, 0.5)).xy;\n"
    "  float2 current = tex2D(g_Tex1, float2(0.5, 0.5)).xy;\n"
    "  float2 next = previous + (current - previous) * (1 - pow(0.98, 30 * g_vTime.x));\n"
    "  return float4(next.x, next.y, 0, 1);\n}\n";
const char* const kCopy =
    "sampler g_samScene : register(s0);\n"
    "float4 Fragment(float2 uv : TEXCOORD0) : COLOR { return tex2D(g_samScene, uv); }\n";
}  // namespace

// The caller receives the new mesh with its first reference. Null means the object itself could
// not be made; if its vertices or faces cannot be set, the mesh is still returned, without its
// quad data.
FMesh* FDefaultRenderer::InitQuad(int width, int height) {
    float w = float(AtLeastOne(width));
    float h = float(AtLeastOne(height));
    FMesh* quad = new (this, FName::NONE, FName::NONE, kObjectFlags) FMesh();
    if (!quad) return nullptr;
    if (!quad->SetVertexCount(4) || !quad->SetFaceCount(2)) return quad;
    // Pixel corners in the order top left, bottom left, bottom right, top right. The loop moves
    // them half a pixel left and up, the shift Direct3D 9 needs to line texels up with pixels: for
    // w = 4, x runs from -1.25 to 0.75 instead of -1 to 1.
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, h}, {w, h}, {w, 0.0f}};
    for (int i = 0; i < 4; i++) {
        *quad->GetVertexPtr(i) = FVector3((corners[i][0] - 0.5f) * 2.0f / w - 1.0f,
                                          1.0f - (corners[i][1] - 0.5f) * 2.0f / h, 0.0f);
    }
    // Two triangles sharing the diagonal from corner 1 to corner 3, both wound clockwise on
    // screen. Keep the winding equal, or culling could drop one half.
    const uint32_t faces[6] = {0, 3, 1, 1, 3, 2};
    std::memcpy(quad->GetFaceIndices()->GetIndexPtr(), faces, sizeof faces);
    FMesh::Attribute* uv = new FMesh::Attribute(kUsageTexCoord, kKindFloat2, 0);
    if (uv->SetAttributeCount(4)) {
        // The same corner order as the vertices, which is why the channel can reuse the mesh's own
        // face indices.
        const float coordinates[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
        std::memcpy(uv->GetAttributePtr(), coordinates, sizeof coordinates);
        quad->AddChannel(uv, quad->GetFaceIndices(), -1, 0);
    }
    // Runs whether or not the channel was added, so this method's reference is dropped on both
    // paths.
    uv->Release();
    return quad;
}

// Rebuilds the size-dependent resources in a fixed layout that RunPostProcessing addresses by
// index: 0 full size, 1 and 2 a quarter of each side, 3 and 4 a sixteenth, then the luminance
// levels, and last a pair of 1x1 targets. Quads and targets must be pushed in step, because that
// method draws nothing when their counts differ.
void FDefaultRenderer::ResolutionChanged(int width, int height) {
    m_TargetWidth = uint32_t(width < 0 ? 0 : width);
    m_TargetHeight = uint32_t(height < 0 ? 0 : height);
    FtSafeRelease(m_pDepthTexture);
    for (int i = 0; i < m_apQuads.GetCount(); i++) FtSafeRelease(m_apQuads[i]);
    for (int i = 0; i < m_apTargets.GetCount(); i++) FtSafeRelease(m_apTargets[i]);
    m_apQuads.Empty(-1);
    m_apTargets.Empty(-1);
    FtSafeRelease(m_pSkyQuad);

    uint32_t w = AtLeastOne(width), h = AtLeastOne(height);
    uint32_t w4 = AtLeastOne(int(w / 4)), h4 = AtLeastOne(int(h / 4));
    uint32_t w16 = AtLeastOne(int(w / 16)), h16 = AtLeastOne(int(h / 16));
    m_pSkyQuad = InitQuad(int(w), int(h));
    FMesh* quarter = InitQuad(int(w4), int(h4));
    FMesh* sixteenth = InitQuad(int(w16), int(h16));
    m_apQuads.PushBack(InitQuad(int(w), int(h)));
    // Two entries share one mesh, so each takes its own reference. The creating references are
    // dropped after the loop, leaving the array as the only holder on this side and letting the
    // release loops treat every entry alike.
    for (FMesh* quad : {quarter, quarter, sixteenth, sixteenth}) {
        if (quad) quad->AddRef();
        m_apQuads.PushBack(quad);
    }
    FtSafeRelease(quarter);
    FtSafeRelease(sixteenth);

    // The result may be null and is pushed even then, so that the later indices keep their
    // meaning.
    auto makeTarget = [this](bool owned, uint32_t format, uint32_t tw, uint32_t th) {
        FTexture* target = owned ? new (this, FName::NONE, FName::NONE, kObjectFlags) FTexture()
                                 : new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
        if (target) target->Init(FTexture::TYPE_2D, format, tw, th, FTexture::FLAG_RENDERTARGET, 1, 0);
        return target;
    };
    m_pDepthTexture = makeTarget(true, FTexture::FORMAT_R32F, w, h);
    // The format is fixed when the targets are made, so a change of the HDR flag takes effect only
    // after this method runs again.
    uint32_t format = (m_EffectFlags & EffectFlag::HDR) ? FTexture::FORMAT_A16B16G16R16F : FTexture::FORMAT_A8R8G8B8;
    m_apTargets.PushBack(makeTarget(true, format, w, h));
    m_apTargets.PushBack(makeTarget(false, format, w4, h4));
    m_apTargets.PushBack(makeTarget(false, format, w4, h4));
    m_apTargets.PushBack(makeTarget(false, format, w16, h16));
    m_apTargets.PushBack(makeTarget(false, format, w16, h16));

    // The factor 1.5 makes the first level half the shorter side, and each further level a third
    // of the one before. For 1024x768, s starts at 1152 and the levels are 384, 128, 42, 14, 4 and
    // 1, which gives 5 + 6 + 2 = 13 targets.
    int s = int(1.5f * float(w < h ? w : h));
    FMesh* last = nullptr;
    for (;;) {
        s /= 3;
        // The size must not reach 0: for a 1x1 viewport s goes from 1 to 0, and the single level
        // is still 1x1. The loop therefore always ends on a 1x1 level, and 8 is the smallest
        // possible target count.
        uint32_t size = s < 2 ? 1u : uint32_t(s);
        m_apTargets.PushBack(makeTarget(false, FTexture::FORMAT_G16R16F, size, size));
        last = InitQuad(int(size), int(size));
        m_apQuads.PushBack(last);
        if (s < 2) break;
    }
    // The pair holds the adapted luminance of this frame and the previous one. Both reuse the last
    // 1x1 quad, whose creating reference belongs to the level above, so each takes one more.
    for (int i = 0; i < 2; i++) {
        m_apTargets.PushBack(makeTarget(false, FTexture::FORMAT_G16R16F, 1, 1));
        if (last) last->AddRef();
        m_apQuads.PushBack(last);
    }
}

// Writes 4 offsets, half a texel to each side of the centre, so the taps fall on the centres of a
// 2x2 block. A size of 0 counts as 1 to avoid dividing by zero.
void FDefaultRenderer::GetSampleOffsetsDownScale2x2(uint32_t width, uint32_t height, FVector4* offsets) {
    float w = float(width ? width : 1), h = float(height ? height : 1);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) *offsets++ = FVector4((x - 0.5f) / w, (y - 0.5f) / h, 0.0f, 0.0f);
}

// Writes 9 offsets, row by row, at -1, 0 and 1 steps of the given size, with the middle tap on the
// centre itself.
void FDefaultRenderer::GetSampleOffsetsDownScale3x3(uint32_t width, uint32_t height, FVector4* offsets) {
    float w = float(width ? width : 1), h = float(height ? height : 1);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) *offsets++ = FVector4((x - 1.0f) / w, (y - 1.0f) / h, 0.0f, 0.0f);
}

// Writes 16 offsets, so the caller's array must hold that many. The steps are -1.5, -0.5, 0.5 and
// 1.5 texels: for a width of 100 they are -0.015, -0.005, 0.005 and 0.015.
void FDefaultRenderer::GetSampleOffsetsDownScale4x4(uint32_t width, uint32_t height, FVector4* offsets) {
    float w = float(width ? width : 1), h = float(height ? height : 1);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) *offsets++ = FVector4((x - 1.5f) / w, (y - 1.5f) / h, 0.0f, 0.0f);
}

// Fills thirteen entries in each array for k = -6 to 6, stored at k + 6. The weights are
// symmetrical, so seven values serve all the taps; together they come to about 0.999, which leaves
// the brightness to the strength in c13.
void FDefaultRenderer::GetBlurOffsets(uint32_t width, uint32_t height, FVector4* horizontal, FVector4* vertical) {
    float w = float(width ? width : 1), h = float(height ? height : 1);
    for (int k = -6; k <= 6; k++) {
        float g = kBlurWeights[k < 0 ? -k : k];
        horizontal[k + 6] = FVector4(float(k) / w, 0.0f, g, 0.0f);
        vertical[k + 6] = FVector4(0.0f, float(k) / h, g, 0.0f);
    }
}

namespace {
// If only one of the two objects can be made, it is released and null is returned, which callers
// store as it is.
FGraphicsProgram* MakeProgram(FObject* outer, const std::string& source, bool vertex) {
    FGraphicsProgram* program = new (outer, FName::NONE, FName::NONE, kObjectFlags) FGraphicsProgram();
    FCode* code = new (outer, FName::NONE, FName::NONE, kObjectFlags) FCode();
    if (!program || !code) {
        FtSafeRelease(program);
        FtSafeRelease(code);
        return nullptr;
    }
    // The length counts the terminating zero as well.
    code->Init(L"hlsl", source.c_str(), uint32_t(source.size() + 1));
    program->Init(vertex ? FGraphicsProgram::TYPE_VERTEX : FGraphicsProgram::TYPE_FRAGMENT,
                  FGraphicsProgram::LANGUAGE_HLSL, code, vertex ? "Vertex" : "Fragment");
    code->Release();
    return program;
}
}  // namespace

// Builds the source from the effect flags set at this moment, so the program holds only the
// enabled steps. After a change of flags BuildPrograms must run again, or the final pass keeps the
// old set of effects.
FGraphicsProgram* FDefaultRenderer::InitCombineFragmentProgram() {
    std::string source =
        "sampler g_samScene : register(s0);\nsampler g_samBloom : register(s1);\nsampler g_samDOF : register(s2);\n"
        "sampler g_samDepth : register(s3);\nsampler g_samTone : register(s4);\n"
        "float4 g_vFogColor : register(c0);\nfloat4 g_vFogPlane : register(c1);\nfloat4 g_vDOFPlane : register(c2);\n"
        "float4 g_vExposure : register(c3);\nfloat4 g_vGaussianScalar : register(c4);\n"
        "float4 Fragment(float2 uv : TEXCOORD0) : COLOR {\n"
        "  float depth = tex2D(g_samDepth, uv).r;\n"
        "  float fog = saturate((depth - g_vFogPlane.x) / (g_vFogPlane.y - g_vFogPlane.x));\n"
        "  float dof = saturate(depth / g_vDOFPlane.x);\n"
        "  float3 colour = tex2D(g_samScene, uv).rgb;\n";
    // The order of these steps shapes the picture: depth of field swaps in the blurred scene
    // first, bloom is added on top and so stays unblurred by it, fog then covers both, and tone
    // mapping works on the finished sum.
    if (m_EffectFlags & EffectFlag::DOF) source += "  colour = lerp(colour, tex2D(g_samDOF, uv).rgb, dof);\n";
    if (m_EffectFlags & EffectFlag::Bloom) source += "  colour = colour + 0.75 * tex2D(g_samBloom, uv).rgb;\n";
    if (m_EffectFlags & EffectFlag::Fog) source += "  colour = lerp(colour, g_vFogColor.rgb, fog);\n";
    // Stage 4 supplies the adapted luminance, average in red and maximum in green. With exposure
    // 0.4, an average of 0.2 and a brightest channel of 0.5, lp is 0.4 / 0.2 * 0.5 = 1; a maximum
    // of 1 sets white to 1.4.
    if (m_EffectFlags & EffectFlag::Tonemapping) {
        source +=
            "  float4 l = tex2D(g_samTone, float2(0.5, 0.5));\n"
            "  float lp = (g_vExposure.x / l.r) * max(colour.r, max(colour.g, colour.b));\n"
            "  float white = l.g + g_vGaussianScalar.x * l.g;\n"
            "  colour = colour * lp * (1 + lp / (white * white)) / (1 + lp);\n";
    }
    source += "  return float4(colour, 1);\n}\n";
    return MakeProgram(this, source, false);
}

void FDefaultRenderer::BuildPrograms() {
    // The old programs are released first, so this can be called again whenever the effect flags
    // change.
    for (FGraphicsProgram*& program : m_apPrograms) FtSafeRelease(program);
    m_apPrograms[PROGRAM_QUAD_VERTEX] = MakeProgram(this, kQuadVertex, true);
    m_apPrograms[PROGRAM_DOWNSCALE4X4] = MakeProgram(this, kDownScale4x4, false);
    m_apPrograms[PROGRAM_BRIGHT_PASS] = MakeProgram(this, kBrightPass, false);
    m_apPrograms[PROGRAM_BLUR] = MakeProgram(this, kBlur, false);
    m_apPrograms[PROGRAM_LOG_LUMINANCE2X2] = MakeProgram(this, kLogLuminance2x2, false);
    m_apPrograms[PROGRAM_LUMINANCE3X3] = MakeProgram(this, kLuminance3x3, false);
    m_apPrograms[PROGRAM_ADAPTATION] = MakeProgram(this, kAdaptation, false);
    m_apPrograms[PROGRAM_COMBINE] = InitCombineFragmentProgram();
    m_apPrograms[PROGRAM_COPY] = MakeProgram(this, kCopy, false);
}

// Leaves both arrays empty, so RunPostProcessing returns at its count check until
// ResolutionChanged has filled them again. The programs go too and need BuildPrograms.
void FDefaultRenderer::ReleasePostResources() {
    FtSafeRelease(m_pDepthTexture);
    for (int i = 0; i < m_apQuads.GetCount(); i++) FtSafeRelease(m_apQuads[i]);
    for (int i = 0; i < m_apTargets.GetCount(); i++) FtSafeRelease(m_apTargets[i]);
    m_apQuads.Empty(-1);
    m_apTargets.Empty(-1);
    for (FGraphicsProgram*& program : m_apPrograms) FtSafeRelease(program);
}

void FDefaultRenderer::RunPostProcessing(FGraphicsDevice* device, FTexture* savedTarget, float dt) {
    int n = m_apTargets.GetCount();
    // The chain needs the five scene-sized targets, one luminance level and the pair.
    if (n < 8 || m_apQuads.GetCount() != n) return;
    const FGraphicsProgram::TYPE fragment = FGraphicsProgram::TYPE_FRAGMENT;
    auto constants = [&](uint32_t first, const FVector4* values, uint32_t count) {
        device->SetProgramConstantF(fragment, first, &values[0].x, count);
    };
    // Sets only the fragment program and stage 0. It relies on the vertex program bound once
    // before the first pass, and on the caller having loaded the constants.
    auto pass = [&](PROGRAM program, FTexture* source, int target, int quad) {
        device->SetRenderTarget(m_apTargets[target], 0);
        device->SetProgram(m_apPrograms[program], 0);
        device->SetTexture(0, source, 0);
        device->DrawMesh(m_apQuads[quad], 0, uint32_t(-1), -1, 0);
    };
    // Points straight into m_apTargets, so the swap of the adaptation pair further down lasts into
    // the next frame. The array must not grow while t is in use.
    FTexture** t = &m_apTargets[0];
    uint32_t w = m_TargetWidth ? m_TargetWidth : 1, h = m_TargetHeight ? m_TargetHeight : 1;
    FVector4 offsets[16];
    FVector4 horizontal[BLUR_TAPS], vertical[BLUR_TAPS];

    device->SetProgram(m_apPrograms[PROGRAM_QUAD_VERTEX], 0);
    // Device state persists, so this addressing holds for every pass up to the loop at the end
    // that sets another mode.
    for (uint32_t stage = 0; stage < 5; stage++) {
        device->SetTextureAddress(stage, FGraphicsDevice::ADDRESS(3), FGraphicsDevice::ADDRESS(3),
                                  FGraphicsDevice::ADDRESS(3));
    }
    if (m_EffectFlags & (EffectFlag::Bloom | EffectFlag::DOF)) {
        GetSampleOffsetsDownScale4x4(w, h, offsets);
        constants(0, offsets, 16);
        pass(PROGRAM_DOWNSCALE4X4, t[0], 1, 1);
    }
    // Has to come before the depth of field blur, which overwrites target 1 with its blurred
    // result; bloom needs the sharp quarter-size picture.
    if (m_EffectFlags & EffectFlag::Bloom) {
        GetSampleOffsetsDownScale4x4(w / 4, h / 4, offsets);
        constants(0, offsets, 16);
        pass(PROGRAM_DOWNSCALE4X4, t[1], 3, 3);
    }
    const int blurRounds = (m_EffectFlags & EffectFlag::FastEffects) ? 1 : 2;
    // Blurs target from through target to and back (horizontally, then
    // vertically) at the size given, once or twice.
    auto blur = [&](uint32_t width, uint32_t height, float strength, int from, int to) {
        // A quarter or sixteenth of a tiny side may be 0 here; GetBlurOffsets counts it as 1,
        // which matches the smallest target.
        GetBlurOffsets(width, height, horizontal, vertical);
        FVector4 scale(strength, 0.0f, 0.0f, 0.0f);
        // Loaded once, because the offset uploads reach only c0 to c12 and leave c13 alone.
        constants(13, &scale, 1);
        // A round ends with the vertical pass back into from, so the result is always there. The
        // strength applies in every pass: 1.15 gives 1.15 * 1.15 = 1.3225 per round and about 1.75
        // after two.
        for (int round = 0; round < blurRounds; round++) {
            constants(0, horizontal, BLUR_TAPS);
            pass(PROGRAM_BLUR, t[from], to, to);
            constants(0, vertical, BLUR_TAPS);
            pass(PROGRAM_BLUR, t[to], from, from);
        }
    };
    if (m_EffectFlags & EffectFlag::DOF) blur(w / 4, h / 4, 1.0f, 1, 2);
    if (m_EffectFlags & EffectFlag::Bloom) {
        FVector4 bright(0.3f, 1.0f, 0.0f, 0.0f);
        constants(0, &bright, 1);
        // Reads target 3 and writes 4, after which target 3 is free to be the blur's intermediate.
        // The finished bloom ends in target 4, where the combine pass picks it up.
        pass(PROGRAM_BRIGHT_PASS, t[3], 4, 4);
        blur(w / 16, h / 16, 1.15f, 4, 3);
    }
    if (m_EffectFlags & EffectFlag::Tonemapping) {
        GetSampleOffsetsDownScale2x2(t[0] ? t[0]->GetWidth() : 1, t[0] ? t[0]->GetHeight() : 1, offsets);
        constants(0, offsets, 4);
        pass(PROGRAM_LOG_LUMINANCE2X2, t[0], 5, 5);
        // Indices 6 to n - 3 are the remaining luminance levels, each drawn from the one before.
        // With n = 8 the loop does not run, as level 5 is then already 1x1.
        for (int i = 6; i <= n - 3; i++) {
            GetSampleOffsetsDownScale3x3(t[i] ? t[i]->GetWidth() : 1, t[i] ? t[i]->GetHeight() : 1, offsets);
            constants(0, offsets, 9);
            pass(PROGRAM_LUMINANCE3X3, t[i - 1], i, i);
        }
        FVector4 time(dt, 0.0f, 0.0f, 0.0f);
        constants(0, &time, 1);
        // With no earlier value to adapt from, the measured luminance is copied as it stands and
        // the flag cleared; later frames take the other branch.
        if (m_AdaptationPending) {
            pass(PROGRAM_COPY, t[n - 3], n - 1, n - 1);
            m_AdaptationPending = 0;
        } else {
            // Swapping the pair makes the last result the input and the older target the output,
            // so the pass never reads the texture it writes. The newest value is in n - 1 on both
            // branches, which is where the combine pass expects it.
            FTexture* previous = t[n - 1];
            t[n - 1] = t[n - 2];
            t[n - 2] = previous;
            device->SetRenderTarget(t[n - 1], 0);
            device->SetProgram(m_apPrograms[PROGRAM_ADAPTATION], 0);
            device->SetTexture(0, t[n - 2], 0);
            device->SetTexture(1, t[n - 3], 0);
            device->DrawMesh(m_apQuads[n - 1], 0, uint32_t(-1), -1, 0);
        }
    }
    // The order follows registers c0 to c4 of the combine program: fog colour, fog plane, depth of
    // field plane, exposure and the scalar that raises the white level.
    const FVector4 combine[5] = {m_FogColor, m_FogPlane, m_DOFPlane, FVector4(0.4f, 0.0f, 0.0f, 0.0f),
                                 FVector4(0.4f, 0.0f, 0.0f, 0.0f)};
    constants(0, combine, 5);
    device->SetRenderTarget(savedTarget, 0);
    device->SetProgram(m_apPrograms[PROGRAM_COMBINE], 0);
    // The order must match samplers s0 to s4 of the combine program: scene, bloom, depth of field,
    // depth and tone. Targets of disabled effects are bound too, but the program built for those
    // flags does not sample them.
    FTexture* stages[5] = {t[0], t[4], t[1], m_pDepthTexture, t[n - 1]};
    for (uint32_t stage = 0; stage < 5; stage++) device->SetTexture(stage, stages[stage], 0);
    device->DrawMesh(m_apQuads[0], 0, uint32_t(-1), -1, 0);
    // Unbinds the targets, since the next run renders into them again, and gives the stages a
    // fixed address mode, not the one found on entry.
    for (uint32_t stage = 0; stage < 5; stage++) {
        device->SetTexture(stage, nullptr, 0);
        device->SetTextureAddress(stage, FGraphicsDevice::ADDRESS(1), FGraphicsDevice::ADDRESS(1),
                                  FGraphicsDevice::ADDRESS(1));
    }
}
