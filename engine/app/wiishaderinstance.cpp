/*
 * Holds an entity's own copy of a shader's texture stages, colours and specular power.
 * Construction sets defaults, Init overwrites them from a shader, and destruction drops the
 * textures. Only the texture is counted; the other values are plain copies that can change without
 * reaching the shader.
 */
#include "engine/app/wiishaderinstance.h"

#include "engine/core/class.h"
#include "engine/app/model.h"
#include "engine/graphics/texture.h"
#include "engine/render/wiishader.h"

FIMPLEMENT_CLASS(FWiiShaderInstance, FShaderInstance)

FWiiShaderInstance::FWiiShaderInstance()
    : AmbientColor(1, 1, 1, 1),
      DiffuseColor(1, 1, 1, 1),
      SpecularColor(1, 1, 1, 1),
      EmissiveColor(0, 0, 0, 0),
      SpecularPower(16.0f) {
    for (Stage& stage : Stages) {
        // Init and the destructor both act on the pointer already stored here, so it has to be
        // null before either runs.
        stage.Texture = nullptr;
        stage.ColorOp = 0;
        stage.AlphaOp = 0;
        stage.Translation = FVector2(0, 0);
        stage.Scale = FVector2(0, 0);
        stage.Rotation = 0.0f;
    }
}

FWiiShaderInstance::~FWiiShaderInstance() {
    for (Stage& stage : Stages) FtSafeRelease(stage.Texture);
}

namespace {
FColorVec4 ColorOf(const FVector4& value) { return FColorVec4(value.x, value.y, value.z, value.w); }
}  // namespace

void FWiiShaderInstance::Init(FWiiShader* shader) {
    if (!shader) return;
    for (int s = 0; s < STAGE_COUNT; s++) {
        const FWiiShader::Stage& from = shader->GetStage(s);
        Stage& to = Stages[s];
        to.ColorOp = int32_t(from.ColorOp);
        to.AlphaOp = int32_t(from.AlphaOp);
        // The stage needs a counted reference of its own to match the release in the destructor; a
        // plain assignment would unbalance the count.
        FtReplaceCounted(to.Texture, from.Texture);
        to.Translation = from.Translation;
        to.Scale = from.Scale;
        to.Rotation = from.Rotation;
    }
    AmbientColor = ColorOf(shader->GetAmbientColor());
    DiffuseColor = ColorOf(shader->GetDiffuseColor());
    SpecularColor = ColorOf(shader->GetSpecularColor());
    EmissiveColor = ColorOf(shader->GetEmissiveColor());
    SpecularPower = shader->GetSpecularPower();
}
