// The material of the game's models on the Wii graphics device: up to four
// texture stages, each with a colour and an alpha operation and a texture
// transform (scale, then rotation, then translation), four material colours,
// a specular power, an unlit switch and a drawing priority. Its passes run no
// programs: they write the device's parameter registers (matrices, light,
// colours, stage operations and texture matrices) and draw with DrawMesh.
// Unlit shaders draw in the ambient pass, lit ones in the light pass of a
// directional light (which also carries that light's shadow map into two
// stages that compare depths); every Wii shader draws in the shadow pass.
// A mesh record with an FWiiShaderInstance draws with the instance's colours
// and stages; records without one share the shader's, sent once per run.
//
// Stored form, after the shader's part, each value 32 bits in the archive's
// byte order: per stage the texture as an object reference, then the 16
// floats of its texture matrix, colour operation, alpha operation,
// translation x and y, scale x and y, rotation; then the ambient, diffuse,
// specular and emissive colours (four floats each), the specular power, the
// shader flags and the priority.
#pragma once

#include <cstdint>

#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"

class FArchive;
class FMesh;
class FTexture;
class FWiiShaderInstance;

class FWiiShader : public FShader {
    FDECLARE_CLASS(FWiiShader, FShader)

public:
    static constexpr int STAGE_COUNT = 4;

    // Stage operations ("ColorOp": all; "AlphaOp": None to Subtract).
    enum OPERATION : uint32_t {
        OP_NONE = 0,
        OP_PASSTHROUGH = 1,
        OP_MODULATE = 2,
        OP_MODULATE2X = 3,
        OP_MODULATE4X = 4,
        OP_ADD = 5,
        OP_SUBTRACT = 6,
        OP_EMBOSS = 7,
        OP_ENVIRONMENT = 9,
        // Set by the light pass only: the shadow-map comparison and the
        // depth-ramp look-up before it.
        OP_SHADOW_COMPARE = 100,
        OP_DEPTH_RAMP = 101,
    };

    // Bits of the Wii shader's own flag word.
    enum : uint32_t {
        FLAG_UNLIT = 0x1,
        FLAG_ADDITIVE = 0x2,  // blended by adding (stored, no property)
    };

    // One texture stage, reflected as the struct "Stage".
    struct Stage {
        FTexture* Texture;  // counted
        FMatrix4 TextureMatrix;  // what the passes last sent, from the three values below
        uint32_t ColorOp;
        uint32_t AlphaOp;
        FVector2 Translation;
        FVector2 Scale;
        float Rotation;  // radians
    };

    FWiiShader();
    // Releases the stage textures.
    ~FWiiShader() override;

    void Serialize(FArchive& archive) override;
    // The base's reaction, then Update.
    void PropertyChanged(FProperty* property) override;
    int32_t TestGraphicsDevice(FGraphicsDevice* device) override;
    void DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) override;
    void DrawShadowPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) override;
    void DrawLightPass(const FScene* scene, const Light* light, const Mesh* meshes, int32_t count,
                       uint32_t stride) override;
    void PreCache(FGraphicsDevice* device) override;
    // Called by the constructor, PropertyChanged and loading; nothing to derive.
    virtual void Update();

    // Morphs and skins a mesh's corners on the processor into per-instance
    // channels of sub-channel id, which the device then draws directly.
    // Bone indices at or above the bone count are skipped like 255. Returns 1.
    int UpdateSkinningEx(FMesh* mesh, const FMatrix4* bones, const float* morphWeights, int32_t boneCount,
                         int32_t morphCount, int32_t subChannelID);

    // The transform of stage s: scale, then rotation about z, then translation.
    static FMatrix4 StaticTextureTransform(const Stage& stage);

    const Stage& GetStage(int s) const { return m_Stages[s]; }
    Stage& GetStage(int s) { return m_Stages[s]; }
    void SetStageTexture(int s, FTexture* texture);
    const FVector4& GetAmbientColor() const { return m_AmbientColor; }
    const FVector4& GetDiffuseColor() const { return m_DiffuseColor; }
    const FVector4& GetSpecularColor() const { return m_SpecularColor; }
    const FVector4& GetEmissiveColor() const { return m_EmissiveColor; }
    void SetColors(const FVector4& ambient, const FVector4& diffuse, const FVector4& specular,
                   const FVector4& emissive) {
        m_AmbientColor = ambient;
        m_DiffuseColor = diffuse;
        m_SpecularColor = specular;
        m_EmissiveColor = emissive;
    }
    float GetSpecularPower() const { return m_SpecularPower; }
    void SetSpecularPower(float power) { m_SpecularPower = power; }
    uint32_t GetWiiShaderFlags() const { return m_WiiShaderFlags; }
    void SetWiiShaderFlags(uint32_t flags) { m_WiiShaderFlags = flags; }
    int32_t GetPriority() const { return m_Priority; }
    void SetPriority(int32_t priority) { m_Priority = priority; }

    // Registers the struct "Stage" and the shader's properties.
    static void StaticInitClass();

private:
    // The stage registers of a colour pass from device stage first on:
    // operations, texture matrices and textures, from the instance's copy of
    // the stages when there is one. A stage binds a texture when the
    // shader's or the instance's has one.
    void SendMaterialStages(FGraphicsDevice* device, uint32_t first, const FWiiShaderInstance* instance);
    // The record's instance when it is an FWiiShaderInstance, else null.
    static const FWiiShaderInstance* StaticInstanceOf(const Mesh* record);

    Stage m_Stages[STAGE_COUNT];
    FVector4 m_AmbientColor;
    FVector4 m_DiffuseColor;
    FVector4 m_SpecularColor;
    FVector4 m_EmissiveColor;
    float m_SpecularPower;
    uint32_t m_WiiShaderFlags;
    int32_t m_Priority;
};

// The object as T when it is one (its class or a derived one), else null.
template <typename T>
T* cast(FObject* object);

template <>
inline FWiiShader* cast<FWiiShader>(FObject* object) {
    return object && object->IsKindOf(FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(object) : nullptr;
}
