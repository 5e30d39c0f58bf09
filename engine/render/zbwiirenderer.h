// The game's renderer. Each frame it collects the entities, lights and
// particle clusters the level walk hands it as mesh records on five lists
// (shadow casters, opaque lit, opaque unlit, highlighters, no depth write)
// and draws them in Finish: a shadow map from the first light when it is
// directional, the lit and unlit opaque meshes, the no-depth-write meshes
// back to front, then the connection highlighters. It also draws the
// players' Mii heads, the highlight shells of parts players may operate,
// and the freeze frame: the frame captured into a texture and shown as a
// still picture that dims while a menu is open over the level.
// Everything about the game's own classes comes from ZBWiiRendererQuery.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/graphics/scene.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/texture.h"
#include "engine/render/renderer.h"
#include "engine/render/zbwiirendererquery.h"

class FMesh;
class FModel;
class FWiiShader;

class ZBWiiRenderer : public FRenderer {
    FDECLARE_CLASS(ZBWiiRenderer, FRenderer)

public:
    // The renderer flag word.
    enum : uint32_t {
        RenderShadows = 0x10000,
        CaptureFrame = 0x20000,     // render the next frame into the screen picture, then freeze
        FrozenDimmed = 0x40000,
        FrozenDimming = 0x80000,
        FrozenRestoring = 0x100000,
        FrozenBits = FrozenDimmed | FrozenDimming | FrozenRestoring,
    };

    static constexpr uint32_t LIST_GROWTH = 25;
    static constexpr int32_t LIGHT_GROWTH = 8;

    // One draw: the shader's record followed by the renderer's own fields.
    // The frame holds a counted reference to its mesh and its shader (and to
    // each light record's light) until the end of Finish, Reset or Exit.
    struct Mesh : FShader::Mesh {
        FWiiShader* Shader;
        float SortDistance;       // squared distance from the eye in view space
        uint32_t ModelPartFlags;  // 0 for particles and highlights
        int32_t MiiSource;        // non-zero only for a Mii head
        int32_t MiiIndex;
    };

    // A list of records that grows LIST_GROWTH at a time and keeps its memory.
    struct Array {
        Mesh* Data = nullptr;
        uint32_t Count = 0;
        uint32_t Capacity = 0;
        // The new last record (uninitialised), or null when memory ran out.
        Mesh* Append();
        void Free();
    };

    typedef FShader::Light Light;

    // The frame's scene with its five lists.
    struct Scene : FScene {
        Array ShadowCasters;
        Array OpaqueLit;
        Array OpaqueUnlit;
        Array Highlighters;
        Array NoDepthWrite;
    };

    ZBWiiRenderer();
    // Frees the lists and the map; the scene releases its environment.
    ~ZBWiiRenderer() override;

    void Init(FGame* game) override;
    void Exit() override;
    void Reset() override;
    FScene* CreateScene(FGraphicsDevice* device, FCamera* camera) override;
    FScene* CreateScene(FScene*, const FFrustum&) override { return nullptr; }
    void FinishScene(FScene*) override {}
    int IsRenderable() override { return 1; }
    void Finish() override;
    void DrawEntity(FScene* scene, FEntity* entity) override;
    void DrawLight(FScene* scene, FEntity* entity) override;
    void DrawParticles(FScene* scene, FParticleSystem* system, int32_t bufferIndex) override;

    // A record's place in the back-to-front order: what the comparison
    // reads, kept together so that sorting does not touch the records.
    struct BackKey {
        int32_t Priority;
        float SortDistance;
        uint32_t Index;  // of the record in its list (which may grow while it is drawn)
    };

    void DrawShadowMeshes(Scene* scene, Light* light, Array* list);
    void DrawLitRecord(Scene* scene, Light* light, Mesh* record);
    void DrawLitMeshes(Scene* scene, Light* light, Array* list);
    // The list's records, in the order of the keys when they are given.
    void DrawNoDepthWriteMeshes(Scene* scene, Light* light, Array* list, const BackKey* order = nullptr,
                                uint32_t orderCount = 0);
    void DrawEntityHighlighter(FScene* scene, FEntity* entity);
    void DrawHighlighter(Scene* scene, FEntity* levelInfo);

    // Higher priority first, then the farther record; never 0.
    static int StaticCompareBackMeshes(const void* a, const void* b, void* context);

    uint32_t GetFlags() const { return m_Flags; }
    void RaiseFlags(uint32_t bits) { m_Flags |= bits; }
    void ClearFlags(uint32_t bits) { m_Flags &= ~bits; }
    Scene& GetScene() { return m_Scene; }
    int32_t GetLightCount() const { return m_LightCount; }
    FTexture* GetDepthRamp() const { return m_pDepthRamp; }
    FTexture* GetShadowMap() const { return m_pShadowMap; }
    FWiiShader* GetDefaultShader() const { return m_pDefaultShader; }
    ZBWiiRendererQuery::Picture* GetScreenPicture() const { return m_pScreenBrush; }
    int32_t GetShadowMapSize() const { return m_ShadowMapSize; }
    void SetShadowMapSize(int32_t size) { m_ShadowMapSize = size; }
    size_t GetMiiModelCount() const { return m_MiiModels.size(); }
    // The resources Init loads from the storage "Intro", for games and tools
    // that bring their own (counted; the previous one is released).
    void SetGrayOutShader(FObject* shader) { FtReplaceCounted(m_pGrayOutShader, shader); }
    void SetHighlighterModel(FObject* model) { FtReplaceCounted(m_pHighlighterModel, model); }
    FObject* GetGrayOutShader() const { return m_pGrayOutShader; }
    FObject* GetHighlightShader() const { return m_pHighlightShader; }
    FObject* GetHighlighterModel() const { return m_pHighlighterModel; }

    // The colour of a player (0 to 3), blue for any other index.
    static const FVector4& StaticPlayerColor(int32_t player);

private:
    // A point transformed by a matrix (divided by w only when the matrix is not affine).
    static FVector3 StaticPoint(const FVector3& point, const FMatrix4& matrix);
    // The squared length of a point in view space; a distance that is not a
    // number counts as 0 so that the sort stays well ordered.
    static float StaticViewDistance(const FScene* scene, const FVector3& point);
    // The transform that applies first, then second.
    static FMatrix4 StaticThen(const FMatrix4& first, const FMatrix4& second);
    // Appends a copy of the record to the list; a list that cannot grow is
    // logged once per frame and the record dropped.
    void AppendRecord(Array* list, const Mesh& record);
    // Holds a record's mesh and shader until the end of Finish: one counted
    // reference to each object the frame's records point to.
    void HoldRecord(const Mesh& record);
    void Hold(FRefCount* object);
    // Enters an object in the held table; false when it is there already.
    bool Place(FRefCount* object);
    // Releases what the frame collected (its lights, and the meshes and
    // shaders its records point to) and empties the lists, keeping their memory.
    void ReleaseFrame();
    // Every field but the bone and morph blocks cleared (the counts say
    // what of those blocks is read).
    static void StaticBlankRecord(Mesh* record);
    static void StaticCopyRecord(Mesh* to, const Mesh& from);
    // Orders the no-depth-write list by StaticCompareBackMeshes. The records
    // are large, so their sort keys (with the records' addresses) are sorted
    // and returned, the list drawn through them; without memory for the keys
    // the records themselves are sorted and the answer is null.
    const BackKey* SortBackMeshes();
    // StaticCompareBackMeshes on two keys.
    static int StaticCompareBackKeys(const void* a, const void* b, void* context);
    // The list a shader's records go on.
    Array* ListFor(FWiiShader* shader);

    FGame* m_pGame;
    uint32_t m_Flags;
    int32_t m_ShadowMapSize;
    uint32_t m_ShadowMapFormat;
    uint32_t m_ShadowMapFlags;
    FTexture* m_pDepthRamp;
    FTexture* m_pShadowMap;
    ZBWiiRendererQuery::Picture* m_pScreenBrush;
    FMesh* m_pSphere;
    FWiiShader* m_pDefaultShader;
    FWiiShader* m_pDefaultShader2;
    FObject* m_pGrayOutShader;
    FObject* m_pHighlightShader;
    FObject* m_pHighlighterModel;
    Scene m_Scene;
    Light* m_pLights;
    int32_t m_LightCount;
    int32_t m_LightCapacity;
    std::unordered_map<uint32_t, int32_t> m_MiiModels;
    BackKey* m_pBackOrder;
    uint32_t m_BackOrderCapacity;
    // Problems already logged this frame (one line per kind and frame).
    uint32_t m_LoggedThisFrame;
    // The meshes and shaders the frame's records point to, each held once:
    // an open-addressed table of pointers (null where free) and its count,
    // and the last mesh and shader entered.
    std::vector<FRefCount*> m_Held;
    size_t m_HeldCount;
    FRefCount* m_pLastHeldMesh;
    FRefCount* m_pLastHeldShader;
};

// Registration of the renderer's class, called by the game at start-up and shut-down.
void _FtRegisterZBWiiRenderer();
void _FtUnregisterZBWiiRenderer();
