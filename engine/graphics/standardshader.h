// The engine's general programmable material: ambient, diffuse, specular and
// emissive colours with a texture for each, a normal map, an animated
// texture-coordinate transform, per-pixel point and directional lighting and
// fog. It draws only through the device's programs and program constants:
// an ambient pass lays down the base colour, a light pass adds one light.
//
// Stored after the shader's part, in archive order: ambient colour, diffuse
// map, diffuse colour, specular colour, specular map, specular power,
// emissive colour, emissive map, normal map, then translation u and v,
// rotation, scale u and v. Colours are 4 floats, maps object references. The
// texture-coordinate mutators are not stored: they are found again in the
// mutable object's mutator list.
#pragma once

#include <cstdint>

#include "engine/graphics/shader.h"
#include "engine/math/vector4.h"

class FArchive;
class FGraphicsProgram;
class FMutator;
class FProperty;
class FTexture;

class FStandardShader : public FShader {
    FDECLARE_CLASS(FStandardShader, FShader)

public:
    // The program pairs (vertex, fragment) of the program slots.
    enum PROGRAMPAIR : int {
        PROGRAMS_AMBIENT = 0,
        PROGRAMS_UNUSED = 1,
        PROGRAMS_DIRECTIONAL_1X = 2,  // fragment-program versions 1.1 to 1.4
        PROGRAMS_DIRECTIONAL = 3,     // later versions
        PROGRAMS_POINT_1X = 4,
        PROGRAMS_POINT = 5,
        PROGRAMPAIR_COUNT = 6,
    };
    // The texture-coordinate values a mutator can drive.
    enum TEXCOORD : int {
        TEXCOORD_TRANSLATIONU = 0,
        TEXCOORD_TRANSLATIONV,
        TEXCOORD_ROTATION,
        TEXCOORD_SCALEU,
        TEXCOORD_SCALEV,
        TEXCOORD_COUNT,
    };

    // Opaque, black ambient, white diffuse, power 16, no maps but the built-in
    // flat normal map, identity texture transform; the built-in textures come
    // from the engine's storage "orvix" (missing ones stay null).
    FStandardShader();
    ~FStandardShader() override;

    // A changed mutator property installs its mutator for its float (a null
    // mutator removes it).
    void PropertyChanged(FProperty* property) override;
    void Serialize(FArchive& archive) override;

    int32_t TestGraphicsDevice(FGraphicsDevice* device) override;
    void DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) override;
    void DrawLightPass(const FScene* scene, const Light* light, const Mesh* meshes, int32_t count,
                       uint32_t stride) override;
    // Loads every texture the shader holds into the device, unbound.
    void PreCache(FGraphicsDevice* device) override;

    const FVector4& GetAmbientColor() const { return m_AmbientColor; }
    const FVector4& GetDiffuseColor() const { return m_DiffuseColor; }
    const FVector4& GetSpecularColor() const { return m_SpecularColor; }
    const FVector4& GetEmissiveColor() const { return m_EmissiveColor; }
    float GetSpecularPower() const { return m_SpecularPower; }
    FTexture* GetDiffuseMap() const { return m_pDiffuseMap; }
    FTexture* GetSpecularMap() const { return m_pSpecularMap; }
    FTexture* GetEmissiveMap() const { return m_pEmissiveMap; }
    FTexture* GetNormalMap() const { return m_pNormalMap; }
    FTexture* GetCubeTexture() const { return m_pCubeTexture; }
    FTexture* GetAttenuationTexture(int index) const { return m_apAttenuationTextures[index]; }
    // The five values in TEXCOORD order.
    float GetTexCoord(int index) const { return this->*TexCoordMember(index); }
    FMutator* GetTexCoordMutator(int index) const { return m_apMutators[index]; }
    FGraphicsProgram* GetProgram(int slot) const { return m_apPrograms[slot]; }

    void SetAmbientColor(const FVector4& color) { m_AmbientColor = color; }
    void SetDiffuseColor(const FVector4& color) { m_DiffuseColor = color; }
    void SetSpecularColor(const FVector4& color) { m_SpecularColor = color; }
    void SetEmissiveColor(const FVector4& color) { m_EmissiveColor = color; }
    void SetSpecularPower(float power) { m_SpecularPower = power; }
    void SetTexCoord(int index, float value) { this->*TexCoordMember(index) = value; }
    // Counted: the new texture gets a reference, the old one is released.
    void SetDiffuseMap(FTexture* texture);
    void SetSpecularMap(FTexture* texture);
    void SetEmissiveMap(FTexture* texture);
    void SetNormalMap(FTexture* texture);
    // Fills a program slot (2 x pair for the vertex, + 1 for the fragment program).
    void SetProgram(int slot, FGraphicsProgram* program);

    // The reflected properties in the categories "Ambient", "Diffuse",
    // "Specular", "Emissive", "Normal", "TextureCoords" and "Mutators".
    static void StaticInitClass();

private:
    // The member of a texture-coordinate value, in TEXCOORD order.
    static float FStandardShader::*TexCoordMember(int index);
    // The texture transform: scaling, then rotation, then translation.
    void TextureTransform(FMatrix4* out) const;
    // Sets each mutator field from the mutator list.
    void FindTexCoordMutators();

    FVector4 m_AmbientColor;
    FVector4 m_DiffuseColor;
    FTexture* m_pDiffuseMap;
    FVector4 m_SpecularColor;
    FTexture* m_pSpecularMap;
    float m_SpecularPower;
    FVector4 m_EmissiveColor;
    FTexture* m_pEmissiveMap;
    FTexture* m_pNormalMap;
    float m_TextureTranslationU;
    float m_TextureTranslationV;
    float m_TextureRotation;
    float m_TextureScaleU;
    float m_TextureScaleV;
    FMutator* m_apMutators[TEXCOORD_COUNT];
    FTexture* m_pCubeTexture;
    FTexture* m_apAttenuationTextures[2];
    FGraphicsProgram* m_apPrograms[2 * PROGRAMPAIR_COUNT];
};
