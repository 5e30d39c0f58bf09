/*
 * Draws particle meshes with a texture, a texture transform and optional blending, in the way the
 * scene's m_Type asks. DrawAmbientPass sets device state, draws the records, then switches that
 * state back, so its two switch statements must stay in step. The factors, texture and transform
 * it reads come from the setters, the registered properties or Serialize. The shader releases its
 * references to Texture and both programs in the destructor; Serialize does not store the
 * programs.
 */
#include "engine/particles/particleshader.h"

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/enumproperty.h"
#include "engine/core/floatproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/texture.h"
#include "engine/render/graphicsdevice.h"

FIMPLEMENT_CLASS(FParticleShader, FShader)

namespace particleshader {

// The range matches the ten enumerators registered in StaticInitClass, which count from 1. A
// stored 0 is therefore refused, although a factor is named "Zero".
const int32_t kBlendFirst = 1;
const int32_t kBlendLast = 10;

bool ValidFactor(int32_t factor) { return factor >= kBlendFirst && factor <= kBlendLast; }

}  // namespace particleshader

// Blending starts off, so the two factors have no effect until the Blend flag is set. Zero
// translation and rotation with scale 1 make the texture matrix the identity.
FParticleShader::FParticleShader()
    : ParticleFlags(0),
      SrcBlendFactor(FGraphicsDevice::BLEND_ONE),
      DstBlendFactor(FGraphicsDevice::BLEND_ONE),
      Texture(nullptr),
      TextureTranslationU(0.0f),
      TextureTranslationV(0.0f),
      TextureRotation(0.0f),
      TextureScaleU(1.0f),
      TextureScaleV(1.0f),
      VertexProgram(nullptr),
      PixelProgram(nullptr) {}

FParticleShader::~FParticleShader() {
    FtSafeRelease(Texture);
    FtSafeRelease(VertexProgram);
    FtSafeRelease(PixelProgram);
}

void FParticleShader::StaticInitClass() {
    new (ms_pClass, FName("Blend"), FName::NONE, 0)
        FBoolProperty(FPROPERTY_OFFSET(FParticleShader, ParticleFlags), FName("Flags"), 0, ParticleFlag::Blend);
    // The order matters: a name's value is its index plus 1, and DrawAmbientPass casts that number
    // straight to FGraphicsDevice::BLEND. "SrcAlpha" at index 4 gets 5.
    const char* factors[] = {"Zero",        "One",      "SrcColor",    "InvSrcColor", "SrcAlpha",
                             "InvSrcAlpha", "DstAlpha", "InvDstAlpha", "DstColor",    "InvDstColor"};
    FTArray<FEnumProperty::Enumerator> enumerators(FMEM_HEAP_DEFAULT);
    enumerators.SetGrow(16);
    for (int32_t i = 0; i < 10; i++) {
        FEnumProperty::Enumerator enumerator;
        enumerator.Name = FName(factors[i]);
        enumerator.Value = i + 1;
        enumerators.PushBack(enumerator);
    }
    const FName blending("Blending");
    new (ms_pClass, FName("SrcBlendFactor"), FName::NONE, 0)
        FEnumProperty(FPROPERTY_OFFSET(FParticleShader, SrcBlendFactor), blending, enumerators, 0);
    new (ms_pClass, FName("DstBlendFactor"), FName::NONE, 0)
        FEnumProperty(FPROPERTY_OFFSET(FParticleShader, DstBlendFactor), blending, enumerators, 0);
    new (ms_pClass, FName("Texture"), FName::NONE, 0) FObjectProperty(
        FPROPERTY_OFFSET(FParticleShader, Texture), FName("ParticleShader"), FTexture::StaticGetClass(), 0);
    const FName coords("TextureCoords");
    const struct {
        const char* Name;
        uint32_t Offset;
    } floats[] = {{"TextureTranslationU", FPROPERTY_OFFSET(FParticleShader, TextureTranslationU)},
                  {"TextureTranslationV", FPROPERTY_OFFSET(FParticleShader, TextureTranslationV)},
                  {"TextureRotation", FPROPERTY_OFFSET(FParticleShader, TextureRotation)},
                  {"TextureScaleU", FPROPERTY_OFFSET(FParticleShader, TextureScaleU)},
                  {"TextureScaleV", FPROPERTY_OFFSET(FParticleShader, TextureScaleV)}};
    for (const auto& member : floats) {
        new (ms_pClass, FName(member.Name), FName::NONE, 0) FFloatProperty(member.Offset, coords, 0u);
    }
}

// Both factors should lie in 1..10; they are taken as given here, while a load refuses other
// values.
void FParticleShader::SetBlendFactors(int32_t source, int32_t destination) {
    SrcBlendFactor = source;
    DstBlendFactor = destination;
}

void FParticleShader::SetTexture(FTexture* texture) { FtReplaceCounted(Texture, texture); }

void FParticleShader::SetTextureTransform(float translationU, float translationV, float rotation, float scaleU,
                                          float scaleV) {
    TextureTranslationU = translationU;
    TextureTranslationV = translationV;
    TextureRotation = rotation;
    TextureScaleU = scaleU;
    TextureScaleV = scaleV;
}

// Scales, then turns about the coordinate origin (0, 0) rather than the texture's middle, then
// shifts. With scale 2, no rotation and translation 0.25, u = 0.5 becomes 1 and then 1.25. The
// shift is not scaled, because it is multiplied in last.
FMatrix4 FParticleShader::GetTextureMatrix() const {
    FMatrix4 scaling, rotation, translation, scaledRotated, matrix;
    FtMatrixScaling(&scaling, TextureScaleU, TextureScaleV, 1.0f);
    FtMatrixRotationZ(&rotation, TextureRotation);
    FtMatrixTranslation(&translation, TextureTranslationU, TextureTranslationV, 0.0f);
    FtMatrixMultiply(&scaledRotated, &scaling, &rotation);
    FtMatrixMultiply(&matrix, &scaledRotated, &translation);
    return matrix;
}

// Accepts whatever device is passed, null included, without looking at it.
int32_t FParticleShader::TestGraphicsDevice(FGraphicsDevice*) { return 1; }

void FParticleShader::DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) {
    if (!scene || !scene->GetGraphicsDevice()) return;
    FGraphicsDevice* device = scene->GetGraphicsDevice();
    const uint32_t mode = scene->m_Type;
    // Both flags are read once, so the clean-up after the loop undoes exactly what the setup
    // switched.
    const bool noDepthWrite = (GetShaderFlags() & Flag::NoDepthWrite) != 0;
    const bool blend = (ParticleFlags & ParticleFlag::Blend) != 0;
    switch (mode) {
        case 1:
            device->SetFillMode(FGraphicsDevice::FILLMODE(2));
            device->SetProgram(VertexProgram, 0);
            device->SetProgram(PixelProgram, 0);
            break;
        case 2:
        case 4: {
            device->SetProgram(VertexProgram, 0);
            const FMatrix4 texture = GetTextureMatrix();
            // The texture matrix goes to constants 4 to 7, right after the four that the draw loop
            // fills with the world-view-projection matrix for each record. It is the same for the
            // whole batch, so it is set once.
            device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 4, &texture.m[0][0], 4);
            device->SetProgram(PixelProgram, 0);
            device->SetTexture(0, Texture, 0);
            if (noDepthWrite) device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
            // Without the Blend flag the stored factors are ignored and the device's blend state
            // is left alone.
            if (blend) {
                device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 1);
                device->SetBlendFunc(FGraphicsDevice::BLEND(SrcBlendFactor), FGraphicsDevice::BLEND(DstBlendFactor));
            }
            break;
        }
        case 6:
            device->Enable(FGraphicsDevice::STATE_STENCILTEST, 1);
            device->SetStencilFunc(FGraphicsDevice::FUNC_ALWAYS, 0, 0);
            device->SetStencilOp(FGraphicsDevice::STENCILOP(1), FGraphicsDevice::STENCILOP(1),
                                 FGraphicsDevice::STENCILOP(7));
            device->SetProgram(VertexProgram, 0);
            device->SetProgram(PixelProgram, 0);
            break;
        // Returning before any state has changed means there is nothing to undo. It also leaves
        // mode 6 as the sole case for the default branch of the second switch.
        default: return;  // nothing is drawn in other modes
    }
    // With null meshes or a count of zero nothing is drawn, yet the state is still set and
    // restored.
    for (int32_t i = 0; i < count && meshes; i++) {
        // Records are found through the caller's stride; plain indexing would step by sizeof(Mesh)
        // and miss records of another size.
        const Mesh* record = StaticGetMesh(meshes, i, stride);
        FMatrix4 worldView, worldViewProjection;
        // The world matrix stands on the left, so it applies first, then view, then projection.
        FtMatrixMultiply(&worldView, &record->WorldMatrix, scene->GetViewMatrixPtr());
        FtMatrixMultiply(&worldViewProjection, &worldView, scene->GetProjectionMatrixPtr());
        device->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, 0, &worldViewProjection.m[0][0], 4);
        device->DrawMesh(record->MeshResource, record->FirstFace, record->FaceCount, -1, 0);
    }
    // Leaves the device ready for the next shader. A state switched in the first switch needs its
    // counterpart here, or it would leak into later draws.
    switch (mode) {
        case 1: device->SetFillMode(FGraphicsDevice::FILLMODE(3)); break;
        case 2:
        case 4:
            if (blend) device->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
            if (noDepthWrite) device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 1);
            device->SetTexture(0, nullptr, 0);
            break;
        default: device->Enable(FGraphicsDevice::STATE_STENCILTEST, 0); break;
    }
}

void FParticleShader::Serialize(FArchive& archive) {
    FShader::Serialize(archive);
    if (archive.IsFailed()) return;
    // Loading and storing share this list, so its order is part of the stored form. The five
    // floats follow the texture reference.
    float* values[] = {&TextureTranslationU, &TextureTranslationV, &TextureRotation, &TextureScaleU, &TextureScaleV};
    if (archive.IsLoading()) {
        uint32_t flags = 0;
        int32_t source = 0, destination = 0;
        float read[5] = {};
        archive >> flags >> source >> destination;
        // Must come before the range test: after a cut read the factors may still be 0, and the
        // test would then report a bad factor instead of the real failure.
        if (archive.IsFailed()) return;
        // Checked before the texture is read, so this exit holds no reference that would need
        // releasing.
        if (!particleshader::ValidFactor(source) || !particleshader::ValidFactor(destination)) {
            archive.Fail(L"FParticleShader: a blend factor outside 1..10");
            return;
        }
        FObject* texture = archive.ReadObject();
        if (texture && !texture->IsKindOf(FTexture::StaticGetClass())) {
            texture->Release();
            archive.Fail(L"FParticleShader: the texture reference is not a texture");
            return;
        }
        for (float& value : read) archive >> value;
        // The floats come after the texture, so a stream cut here has already handed over a
        // reference, which must be given back. The members are still untouched.
        if (archive.IsFailed()) {
            if (texture) texture->Release();
            return;
        }
        ParticleFlags = flags;
        SrcBlendFactor = source;
        DstBlendFactor = destination;
        // Texture takes over the reference from ReadObject. The previous texture is released only
        // once the member has moved on, and a null result simply clears it.
        FTexture* previous = Texture;
        Texture = static_cast<FTexture*>(texture);
        if (previous) previous->Release();
        for (int i = 0; i < 5; i++) *values[i] = read[i];
    } else if (archive.IsStoring()) {
        archive << ParticleFlags << SrcBlendFactor << DstBlendFactor;
        archive << static_cast<const FObject*>(Texture);
        for (float* value : values) archive << *value;
    }
}
