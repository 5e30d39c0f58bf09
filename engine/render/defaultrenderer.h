// The engine's general-purpose renderer, used when the configuration names no
// renderer class of its own. While a level is drawn it collects mesh records
// for the visible model parts, light records, particle-cluster records and
// debug lines and labels; Finish draws them: a depth pre-pass, the background
// (the fog colour or the environment's sky), an ambient pass and one pass per
// light for every mesh, the clusters, the post-processing chain the effect
// flags switch on, and last the debug lines and labels. It makes no shadow
// maps. Records hold counted references on what they draw until Finish ends,
// so objects a level drops during the frame live until the frame is drawn.
//
// Post-processing: with any effect flag set the scene goes to an off-screen
// target and full-target passes (depth of field, bloom, distance fog, tone
// mapping with an adapted luminance) make the final picture. The programs are
// built once, at the first Finish with a device, from the flags of that moment.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/render/renderer.h"
#include "engine/system/str.h"

class FGraphicsProgram;
class FMesh;
class FParticleCluster;
class FTexture;

class FDefaultRenderer : public FRenderer {
    FDECLARE_CLASS(FDefaultRenderer, FRenderer)

public:
    // Bits of the debug flags.
    struct DebugFlag {
        enum : uint32_t {
            DrawCollisionGeometry = 0x1,
            DrawSystems = 0x8,  // stored and editable only
            DrawTags = 0x20,
        };
    };
    // Bits of the effect flags.
    struct EffectFlag {
        enum : uint32_t {
            HDR = 0x1,
            Fog = 0x2,
            Bloom = 0x4,
            DOF = 0x8,
            Tonemapping = 0x10,
            FastEffects = 0x10000,  // each blur runs once instead of twice
        };
    };

    // A model part to draw; holds counted references on its mesh and shader.
    struct Mesh : FShader::Mesh {
        FShader* Shader;
        // Squared distance of the record's centre from the camera: the sort key.
        float SortDistance;
    };
    // A light to draw with; holds a counted reference on its light. Never has
    // a shadow map.
    struct Light : FShader::Light {};
    // A particle cluster to draw; holds a counted reference on the cluster.
    struct Cluster {
        FParticleCluster* pCluster;
        FShader* pShader;  // no reference of its own
        FMatrix4 WorldMatrix;
    };
    // The frame's scene and its four record lists.
    struct Scene : FScene {
        Scene();
        FTArray<Mesh> Meshes;
        FTArray<Mesh> NoDepthWriteMeshes;
        FTArray<Cluster> Clusters;
        FTArray<Cluster> NoDepthWriteClusters;
    };
    // Debug lines: consecutive point pairs, one colour, placed by the matrix.
    struct LineArray {
        FTArray<FVector3> Points;
        FVector4 Color;
        FMatrix4 Matrix;
    };
    // A debug label anchored at its matrix's origin.
    struct Text {
        FString String;
        FVector4 Color;
        FMatrix4 Matrix;
    };

    // The post-processing programs, in the order they are built.
    enum PROGRAM {
        PROGRAM_QUAD_VERTEX,
        PROGRAM_DOWNSCALE4X4,
        PROGRAM_BRIGHT_PASS,
        PROGRAM_BLUR,
        PROGRAM_LOG_LUMINANCE2X2,
        PROGRAM_LUMINANCE3X3,
        PROGRAM_ADAPTATION,
        PROGRAM_COMBINE,
        PROGRAM_COPY,
        PROGRAM_COUNT
    };

    // Taps of the blur and their weights (k = -6 to 6).
    static constexpr int BLUR_TAPS = 13;

    FDefaultRenderer();
    ~FDefaultRenderer() override;

    void Init(FGame* game) override;
    void Exit() override;
    void Reset() override;
    FScene* CreateScene(FGraphicsDevice* device, FCamera* camera) override;
    FScene* CreateScene(FScene* scene, const FFrustum& frustum) override;
    void FinishScene(FScene* scene) override;
    int IsRenderable() override;
    void Finish() override;
    void DrawEntity(FScene* scene, FEntity* entity) override;
    void DrawLight(FScene* scene, FEntity* entity) override;
    void DrawParticles(FScene* scene, FParticleSystem* system, int32_t bufferIndex) override;

    // Ambient pass and one light pass per light for every record of the list.
    void DrawMeshes(Scene* scene, FTArray<Light>* lights, FTArray<Mesh>* list);
    // The cluster list, or with noDepthWrite 1 the no-depth-write cluster list.
    void DrawClusters(Scene* scene, FTArray<Light>* lights, int noDepthWrite);
    // Opaque records first, grouped by shader and mesh, nearest first;
    // translucent ones back to front. For FtQuickSort.
    static int StaticCompareMeshes(const Mesh* a, const Mesh* b);

    // Post-processing.
    void ResolutionChanged(int width, int height);
    FMesh* InitQuad(int width, int height);
    FGraphicsProgram* InitCombineFragmentProgram();
    static void GetSampleOffsetsDownScale2x2(uint32_t width, uint32_t height, FVector4* offsets);
    static void GetSampleOffsetsDownScale3x3(uint32_t width, uint32_t height, FVector4* offsets);
    static void GetSampleOffsetsDownScale4x4(uint32_t width, uint32_t height, FVector4* offsets);
    // The 13 blur taps: (k/W, 0, g(k), 0) horizontally, (0, k/H, g(k), 0) vertically.
    static void GetBlurOffsets(uint32_t width, uint32_t height, FVector4* horizontal, FVector4* vertical);

    // Debug collectors.
    void DrawCollisionGeometry(FScene* scene, FEntity* entity);
    void DrawTags(FScene* scene, FEntity* entity);

    // Accessors for the owner and for tests.
    Scene& GetScene() { return m_Scene; }
    FTArray<Light>& GetLights() { return m_aLights; }
    FTArray<LineArray>& GetLineList() { return m_aLines; }
    FTArray<Text>& GetTextList() { return m_aTexts; }
    uint32_t GetDebugFlags() const { return m_DebugFlags; }
    void SetDebugFlags(uint32_t flags) { m_DebugFlags = flags; }
    uint32_t GetEffectFlags() const { return m_EffectFlags; }
    void SetEffectFlags(uint32_t flags) { m_EffectFlags = flags; }
    const FVector4& GetFogColor() const { return m_FogColor; }
    const FVector4& GetFogPlane() const { return m_FogPlane; }
    const FVector4& GetDOFPlane() const { return m_DOFPlane; }
    uint32_t GetTargetWidth() const { return m_TargetWidth; }
    uint32_t GetTargetHeight() const { return m_TargetHeight; }
    const FTArray<FMesh*>& GetQuads() const { return m_apQuads; }
    const FTArray<FTexture*>& GetTargets() const { return m_apTargets; }
    FTexture* GetDepthTexture() const { return m_pDepthTexture; }
    FGraphicsProgram* GetProgram(int which) const { return m_apPrograms[which]; }
    int GetAdaptationPending() const { return m_AdaptationPending; }

    static void StaticInitClass();

private:
    void ReleaseFrame();
    void ReleasePostResources();
    void BuildPrograms();
    void RunPostProcessing(FGraphicsDevice* device, FTexture* savedTarget, float dt);
    void DrawDebug(FGraphicsDevice* device);

    FGame* m_pGame;
    uint32_t m_DebugFlags;
    FShader* m_pDefaultShader;
    Scene m_Scene;
    FTArray<Light> m_aLights;
    FTArray<LineArray> m_aLines;
    FTArray<Text> m_aTexts;
    FMesh* m_pSkyQuad;
    FGraphicsProgram* m_apSkyPrograms[2];
    FGraphicsProgram* m_apLinePrograms[2];
    uint64_t m_LastFrameTime;
    int32_t m_ProgramsPending;
    int32_t m_AdaptationPending;
    uint32_t m_EffectFlags;
    uint32_t m_TargetWidth;
    uint32_t m_TargetHeight;
    FTArray<FMesh*> m_apQuads;
    FTArray<FTexture*> m_apTargets;
    FTexture* m_pDepthTexture;
    FGraphicsProgram* m_apPrograms[PROGRAM_COUNT];
    FVector4 m_FogColor;
    FVector4 m_FogPlane;
    FVector4 m_DOFPlane;
    // Problems of level data already logged (one line per kind).
    uint32_t m_LoggedProblems;
};
