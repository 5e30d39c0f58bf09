#include "engine/app/wiishaderinstance.h"

#include "engine/core/class.h"
#include "engine/graphics/texture.h"

FIMPLEMENT_CLASS(FWiiShaderInstance, FShaderInstance)

FWiiShaderInstance::FWiiShaderInstance()
    : AmbientColor(1, 1, 1, 1),
      DiffuseColor(1, 1, 1, 1),
      SpecularColor(1, 1, 1, 1),
      EmissiveColor(0, 0, 0, 0),
      SpecularPower(16.0f) {
    for (Stage& stage : Stages) {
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
