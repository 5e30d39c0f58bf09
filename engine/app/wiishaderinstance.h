// An entity's copy of the texture stages and colours of a fixed-function
// console shader, which game code animates (scrolling, scaling, recolouring)
// without touching the shared shader. The stages stay zeroed until the copy
// is taken from a shader.
#pragma once

#include <cstdint>

#include "engine/app/shaderinstance.h"
#include "engine/math/colorvec4.h"
#include "engine/math/vector2.h"

class FTexture;

class FWiiShader;

class FWiiShaderInstance : public FShaderInstance {
    FDECLARE_CLASS(FWiiShaderInstance, FShaderInstance)

public:
    enum { STAGE_COUNT = 4 };

    struct Stage {
        FTexture* Texture;  // counted
        int32_t ColorOp;
        int32_t AlphaOp;
        FVector2 Translation;
        FVector2 Scale;
        float Rotation;
    };

    // Stages zeroed; ambient, diffuse and specular white, emissive clear,
    // specular power 16.
    FWiiShaderInstance();
    // Releases the four stage textures.
    ~FWiiShaderInstance() override;

    // Copies the shader's four stages (operations, texture, translation,
    // scale, rotation), colours and specular power; a null shader changes
    // nothing.
    void Init(FWiiShader* shader);

    // The stage index is 0 to 3 and not checked.
    const FVector2& GetTranslation(int stage) const { return Stages[stage].Translation; }
    void SetTranslation(int stage, const FVector2& translation) { Stages[stage].Translation = translation; }
    const FVector2& GetScale(int stage) const { return Stages[stage].Scale; }
    void SetScale(int stage, const FVector2& scale) { Stages[stage].Scale = scale; }
    const Stage& GetStage(int stage) const { return Stages[stage]; }

    Stage Stages[STAGE_COUNT];
    FColorVec4 AmbientColor;
    FColorVec4 DiffuseColor;
    FColorVec4 SpecularColor;
    FColorVec4 EmissiveColor;
    float SpecularPower;
};
