// The engine's shader for particle meshes on devices that run graphics
// programs: one texture with a texture-coordinate transform (scale, rotation
// about the view axis, translation), optional blending with chosen factors,
// and a vertex and a pixel program. It draws the ambient pass only.
//
// Stored form, after the shader part (32-bit values in the archive's byte
// order): flags, SrcBlendFactor, DstBlendFactor, the Texture reference,
// TextureTranslationU, TextureTranslationV, TextureRotation, TextureScaleU,
// TextureScaleV. The programs are not stored.
#pragma once

#include <cstdint>

#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"

class FGraphicsProgram;

class FParticleShader : public FShader {
    FDECLARE_CLASS(FParticleShader, FShader)

public:
    struct ParticleFlag {
        enum : uint32_t {
            Blend = 0x1,
        };
    };

    // No blending, factors One and One, no texture, the identity texture transform.
    FParticleShader();
    // Releases the texture and both programs.
    ~FParticleShader() override;

    void Serialize(FArchive& archive) override;
    // Every device is accepted.
    int32_t TestGraphicsDevice(FGraphicsDevice* device) override;
    // Draws each record with world x view x projection in vertex-program
    // block 0, around it the states of the scene's draw mode (1, 2, 4, 6;
    // other modes draw nothing).
    void DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) override;

    // Scale, then rotation about z, then translation.
    FMatrix4 GetTextureMatrix() const;
    uint32_t GetParticleFlags() const { return ParticleFlags; }
    void SetParticleFlags(uint32_t flags) { ParticleFlags = flags; }
    int32_t GetSrcBlendFactor() const { return SrcBlendFactor; }
    int32_t GetDstBlendFactor() const { return DstBlendFactor; }
    void SetBlendFactors(int32_t source, int32_t destination);
    FTexture* GetTexture() const { return Texture; }
    // Replaces the texture (counted).
    void SetTexture(FTexture* texture);
    void SetTextureTransform(float translationU, float translationV, float rotation, float scaleU, float scaleV);

    static void StaticInitClass();

protected:
    uint32_t ParticleFlags;
    int32_t SrcBlendFactor;
    int32_t DstBlendFactor;
    FTexture* Texture;
    float TextureTranslationU;
    float TextureTranslationV;
    float TextureRotation;
    float TextureScaleU;
    float TextureScaleV;
    FGraphicsProgram* VertexProgram;
    FGraphicsProgram* PixelProgram;
};
