/*
 * Gives a shader its defaults: empty passes, one flag word that is reflected and stored, and two
 * helpers that fill a mesh record's palettes. A subclass overrides only the passes it draws in;
 * the others stay harmless to call. The helpers are static and touch nothing but the record, so a
 * caller fills a record first and hands it to a pass afterwards.
 */
#include "engine/graphics/shader.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"

// The class has its own in-place constructor: an object of class "FShader"
// named by a storage is then a shader that draws nothing, never a bare object
// that renderers would call as a shader.
FIMPLEMENT_CLASS(FShader, FMutable)

FShader::FShader() : m_ShaderFlags(Flag::Opaque) {}

void FShader::StaticInitClass() {
    FName category("Flags");
    const struct {
        const char* Name;
        uint32_t Mask;
    } flags[] = {
        {"Opaque", Flag::Opaque},
        {"NoDepthWrite", Flag::NoDepthWrite},
        {"DontUseShadowMap", Flag::DontUseShadowMap},
        {"Tick", Flag::Tick},
    };
    // All four properties share the offset of m_ShaderFlags and differ only in their mask, so each
    // stands for one bit of the same word.
    for (const auto& flag : flags) {
        new (ms_pClass, FName(flag.Name), FName::NONE, 0)
            FBoolProperty(FPROPERTY_OFFSET(FShader, m_ShaderFlags), category, 0, flag.Mask);
    }
}

void FShader::Serialize(FArchive& archive) {
    FMutable::Serialize(archive);
    if (archive.IsLoading()) {
        // Loading replaces the whole word, including bits that have no property.
        archive >> m_ShaderFlags;
    } else if (archive.IsStoring()) {
        archive << m_ShaderFlags;
    }
}

void FShader::Tick(float) {}

int32_t FShader::TestGraphicsDevice(FGraphicsDevice*) { return 1; }

void FShader::DrawZPass(const FScene*, const Mesh*, int32_t, uint32_t) {}

void FShader::DrawAmbientPass(const FScene*, const Mesh*, int32_t, uint32_t) {}

void FShader::DrawShadowPass(const FScene*, const Mesh*, int32_t, uint32_t) {}

void FShader::DrawLightPass(const FScene*, const Light*, const Mesh*, int32_t, uint32_t) {}

void FShader::PreCache(FGraphicsDevice*) {}

bool FShader::StaticCopyBoneMatrices(Mesh* record, const FMatrix4* matrices, uint32_t count) {
    // Taken before count is clamped, as the comparison is lost afterwards: 60 matrices copy 48 and
    // return true, exactly 48 return false.
    const bool cut = count > uint32_t(MAX_BONE_MATRICES);
    if (cut) count = MAX_BONE_MATRICES;
    // Entries beyond count keep what an earlier copy left there, so readers must go by
    // BoneMatrixCount.
    std::memcpy(static_cast<void*>(record->BoneMatrices), matrices, count * sizeof(FMatrix4));
    record->BoneMatrixCount = int32_t(count);
    return cut;
}

bool FShader::StaticCopyMorphWeights(Mesh* record, const float* weights, uint32_t count) {
    // The same scheme as for the bones: 30 weights copy 24 and return true.
    const bool cut = count > uint32_t(MAX_MORPH_WEIGHTS);
    if (cut) count = MAX_MORPH_WEIGHTS;
    std::memcpy(record->MorphWeights, weights, count * sizeof(float));
    record->MorphWeightCount = int32_t(count);
    return cut;
}
