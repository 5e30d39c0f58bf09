// The base of every material. A renderer collects a mesh record for each
// visible model part and a light record for each visible light, and asks the
// part's shader to draw those records in passes; the shader decides what the
// graphics device does in each pass. The base keeps the material flags that
// renderers sort by, draws nothing in any pass and stores its flags after the
// mutable object's part (one 32-bit value in the archive's byte order).
//
// A pass gets its first record, a record count and the byte stride between
// records, so a caller may keep its own fields behind each record.
#pragma once

#include <cstdint>

#include "engine/core/mutable.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector4.h"

class FArchive;
class FGraphicsDevice;
class FLight;
class FMesh;
class FScene;
class FShaderInstance;
class FTexture;

class FShader : public FMutable {
    FDECLARE_CLASS(FShader, FMutable)

public:
    // Bits of the material flag word.
    struct Flag {
        enum : uint32_t {
            Opaque = 0x1,            // drawn first and without blending; else blended over the frame
            NoDepthWrite = 0x2,      // writes no depth: drawn after the opaque meshes
            DontUseShadowMap = 0x4,  // stored only
            Tick = 0x100,            // stored only
        };
    };

    static constexpr int MAX_BONE_MATRICES = 48;
    static constexpr int MAX_MORPH_WEIGHTS = 24;

    // One mesh draw, filled by the caller; shaders only read it.
    struct Mesh {
        // The palettes lead: most draws use neither, and the fields every draw
        // reads then lie together at the end (with a renderer's own fields
        // after them), a few cache lines instead of both ends of 3 KB.
        FMatrix4 BoneMatrices[MAX_BONE_MATRICES];
        float MorphWeights[MAX_MORPH_WEIGHTS];
        FMesh* MeshResource;
        // The mesh's sub-channel holding this draw's skinned or morphed
        // vertices; read only while a bone or morph count is non-zero.
        int32_t SubChannelID;
        int32_t BoneMatrixCount;   // 0: not skinned
        int32_t MorphWeightCount;  // 0: not morphed
        uint32_t FirstFace;
        uint32_t FaceCount;  // 0xFFFFFFFF: every face
        FMatrix4 WorldMatrix;
        FVector4 TintColor;  // red, green, blue, alpha
        FShaderInstance* ShaderInstance;  // the entity's own settings, or null
    };

    // One light, filled by the renderer.
    struct Light {
        FLight* LightObject;
        // The carrying entity's world matrix: its translation is the light's
        // position; its -Z axis points to where a directional light shines
        // from, so the light travels along +Z.
        FMatrix4 LightTransform;
        // The light's shadow map of this frame, or null; the other three
        // fields count only while it is set.
        FTexture* ShadowMap;
        FTexture* ShadowDepthRamp;
        FMatrix4 ShadowMapMatrix;    // world position to shadow-map coordinates
        FMatrix4 ShadowDepthMatrix;  // world position to normalised depth from the light
    };

    // Opaque only.
    FShader();

    // The mutable object's part, then the flag word.
    void Serialize(FArchive& archive) override;

    // The operations the base leaves empty.
    virtual void Tick(float timeStep);
    // Whether the shader can draw on the device: always here.
    virtual int32_t TestGraphicsDevice(FGraphicsDevice* device);
    virtual void DrawZPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride);
    virtual void DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride);
    virtual void DrawShadowPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride);
    virtual void DrawLightPass(const FScene* scene, const Light* light, const Mesh* meshes, int32_t count,
                               uint32_t stride);
    virtual void PreCache(FGraphicsDevice* device);

    uint32_t GetShaderFlags() const { return m_ShaderFlags; }
    void SetShaderFlags(uint32_t flags) { m_ShaderFlags = flags; }

    // Record i of a pass's records.
    static const Mesh* StaticGetMesh(const Mesh* first, int32_t i, uint32_t stride) {
        return reinterpret_cast<const Mesh*>(reinterpret_cast<const uint8_t*>(first) + size_t(i) * stride);
    }

    // Copy a palette into a record, no more than it has room for; the record's
    // count becomes the number copied. True when entries were left out, for
    // the caller to report.
    static bool StaticCopyBoneMatrices(Mesh* record, const FMatrix4* matrices, uint32_t count);
    static bool StaticCopyMorphWeights(Mesh* record, const float* weights, uint32_t count);

    // Registers the four flags in the category "Flags".
    static void StaticInitClass();

private:
    uint32_t m_ShaderFlags;
};
