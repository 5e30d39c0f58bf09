// The console's graphics device, on the GX graphics and VI video libraries.
// Init takes the Wii viewport's render mode, allocates the command FIFO, two
// external frame buffers (the one shown and the one the next Present fills)
// and a scratch buffer for the copies that clear the embedded frame buffer.
//
// Render states map onto GX calls at once. The texture-stage programme,
// texture-coordinate generation and the light are marked dirty instead and
// derived once at the next mesh draw. Material parameters arrive as program
// constants in numbered registers of four floats (SetProgramConstantF), which
// this device reads as the parameters of its fixed-function pipeline.
//
// Device copies of meshes and textures (FMeshWii, FTextureWii) live in one
// cache of 4096 buckets keyed by the resource id; the copies are charged
// against a budget of 1 MiB and, when a new one would exceed it, every copy
// idle for more than ten frames is released. Render targets are textures
// whose copy is filled from the embedded frame buffer when drawing switches
// away from them.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector4.h"
#include "engine/render/graphicsdevice.h"
#include "platform/gx/gx.h"
#include "platform/vi/vi.h"

class FResourceWii;
class FTextureWii;

class FGraphicsDeviceWii : public FGraphicsDevice {
    FDECLARE_CLASS(FGraphicsDeviceWii, FGraphicsDevice)

public:
    // Sizes of the device's own memory.
    static constexpr uint32_t FIFO_SIZE = 0x40000;
    static constexpr uint32_t CACHE_BUDGET = 0x100000;
    static constexpr uint32_t CACHE_BUCKETS = 4096;
    static constexpr uint32_t TEXTURE_STAGES = 8;
    static constexpr uint32_t MAX_TEV_STAGES = 16;
    // Frames an unused copy is kept before a release may take it.
    static constexpr uint64_t CACHE_IDLE_FRAMES = 10;
    // The embedded frame buffer a target must fit.
    static constexpr uint32_t EFB_WIDTH = 640;
    static constexpr uint32_t EFB_HEIGHT = 528;
    // The bound key of a stage without a texture.
    static constexpr uint64_t NO_KEY = ~uint64_t(0);

    // Dirty flags: what DrawMesh derives again before the next draw.
    enum : uint32_t {
        DIRTY_TEV_STAGES = 0x1,
        DIRTY_TEX_GENS = 0x2,
        DIRTY_LIGHT_DIRECTION = 0x4,
        DIRTY_LIGHT_POSITION = 0x8,
    };

    // Priority of a render or depth target's cache item: never released by
    // ProvideVideoMemory.
    static constexpr int32_t PRIORITY_TARGET = -1;

    // One cached device copy, in its bucket's doubly linked list.
    struct CacheItem {
        uint64_t Key;      // the resource id of the texture or mesh
        uint64_t LastUse;  // frame counter at the last use
        uint64_t UseCount;
        int32_t Priority;  // 0, or PRIORITY_TARGET
        FResourceWii* Resource;  // counted
        CacheItem* Next;
        CacheItem** Prev;  // the pointer that points to this item
    };

    // A light as the light registers build it.
    struct LightRecord {
        uint32_t Reserved[2];
        int32_t Type;  // 0 directional, 1 point
        float Position[3];
        float Direction[3];  // register 23 (where the light shines from) negated: where it shines to, in the world
        uint32_t Unused[3];
        FVector4 Color;
        FVector4 SpecularColor;
        float SpecularPower;
        GXLightObj LightObj;
    };

    // One device texture stage: the arguments of the stage's GX calls.
    struct TevStage {
        GXTevColorArg ColorIn[4];
        GXTevAlphaArg AlphaIn[4];
        GXTevOp ColorOp, AlphaOp;
        GXTevBias ColorBias, AlphaBias;
        GXTevScale ColorScale, AlphaScale;
        GXBool ColorClamp, AlphaClamp;
        GXTevRegID ColorOut, AlphaOut;
        GXTexCoordID TexCoord;
        GXTexMapID TexMap;
        GXChannelID Channel;
        GXTevSwapSel RasSwap, TexSwap;
        // How the stage's coordinates are generated: 0 none, 1 texture
        // coordinates through the stage's matrix, 2 emboss, 3 environment
        // (normals), 4 and 5 positions through projector A or B.
        uint32_t Kind;
        uint32_t InputStage;  // the input stage (register 40 + s) it came from
    };

    // One texture-coordinate generation.
    struct TexGen {
        uint32_t Kind;
        uint32_t DeviceStage;  // the stage whose coordinate it makes
        GXTexGenType Type;
        GXTexGenSrc Source;
        uint32_t Matrix;
        GXBool Normalize;
        uint32_t PostMatrix;
    };

    // A buffer that the dynamic draws of a frame fill one after the other.
    struct DynamicBuffer {
        uint32_t VertexCapacity;
        uint32_t PositionCapacity;  // bytes
        uint32_t PositionFill, ColorFill, NormalFill, TexCoordFill;  // bytes used this frame
        uint8_t* Positions;  // 12 bytes a vertex
        uint8_t* Colors;     // 12 bytes a vertex, 4 used
        uint8_t* Normals;    // 36 bytes a vertex: normal, binormal, tangent
        uint8_t* TexCoords;  // 8 bytes a vertex
    };
    static constexpr uint32_t DYNAMIC_VERTICES = 25000;

    // The GX blend factor of each BLEND value.
    static const GXBlendFactor ms_aBlendFactor[11];

    FGraphicsDeviceWii();
    // Frees only the dynamic-buffer array; the owner calls Exit first.
    ~FGraphicsDeviceWii() override;

    // Set-up on the viewport's render mode. 0, with a logged error and the
    // device as after Exit, when the viewport is not an FViewportWii or
    // memory cannot be had. The four sizes are not used.
    int Init(FViewport* viewport, uint32_t width, uint32_t height, uint32_t depth, int fullscreen) override;
    // Releases every copy, buffer and target; the object stays usable.
    void Exit() override;
    // The default colour and depth targets become current again.
    void Reset() override;
    // Releases every cached copy and dynamic buffer and unbinds every stage.
    void ResetCaches() override;
    void EnterSystemMenu() override {}
    // Marks stages, generations and the light dirty, unbinds every stage and
    // culls back faces: the menu drew with the graphics library directly.
    void LeaveSystemMenu() override;
    void SetResolution(uint32_t width, uint32_t height, uint32_t depth, int fullscreen) override;
    // Operations the fixed-function hardware has no use for answer constants.
    int SetGamma(float) override { return 1; }
    const Caps* GetCaps() override { return nullptr; }
    void ForceShaderModel(uint32_t, uint32_t) override {}
    int CheckTextureFormat(FTexture::FORMAT, uint32_t, FTexture::TYPE) override { return 1; }
    int GetDisplayModeCount() override { return 1; }
    DisplayMode GetDisplayMode(int index) override;
    int GetCurrentDisplayMode() override { return 0; }
    int BeginScene() override;
    int EndScene() override;
    // Copies the frame to the draw frame buffer, shows it, flips the buffers
    // and rewinds the dynamic buffers.
    void Present() override;
    void AcquireThreadOwnership() override {}
    void ReleaseThreadOwnership() override {}
    void Clear(uint32_t flags, const FVector4& color) override;
    int SetProgram(FGraphicsProgram*, int) override { return 1; }
    int SetProgramConstantB(FGraphicsProgram::TYPE, uint32_t, const int*, uint32_t) override { return 1; }
    // Reads vertex-program registers as the fixed-function parameters; other
    // types and registers are ignored. Returns 1.
    int SetProgramConstantF(FGraphicsProgram::TYPE type, uint32_t first, const float* values,
                            uint32_t count) override;
    int SetProgramConstantI(FGraphicsProgram::TYPE, uint32_t, const int*, uint32_t) override { return 1; }
    // Null is the default target. 0, logged, for a target larger than the
    // embedded frame buffer or one whose copy cannot be made.
    int SetRenderTarget(FTexture* target, uint32_t index) override;
    FTexture* GetRenderTarget() override { return m_pColorTarget; }
    int SetDepthTarget(FTexture* target) override;
    FTexture* GetDepthTarget() override { return m_pDepthTarget; }
    // 0 for a stage above 7 or a copy that cannot be made.
    int SetTexture(uint32_t stage, FTexture* texture, int prepareOnly) override;
    int SetTextureAddress(uint32_t, ADDRESS, ADDRESS, ADDRESS) override { return 1; }
    int SetTextureFilter(uint32_t, FILTER, uint32_t) override { return 0; }
    using FGraphicsDevice::SetTextureFilter;
    int SetViewport(const Viewport& viewport) override;
    int GetViewport(Viewport* viewport) override;
    // 0 when the mesh has no positions or faces, or a copy or buffer cannot be made.
    int DrawMesh(FMesh* mesh, uint32_t firstFace, uint32_t faceCount, int subChannel, int prepareOnly) override;
    int DrawMeshSilhouette(FMesh*, int, int, int, int) override { return 1; }
    int DrawShadowVolume(FMesh*, const FVector3&, int) override { return 1; }
    int DrawLines(const FVector3* points, uint32_t lineCount, const FColor* colors) override;
    int DrawPolyline(FVector3*, uint32_t, FColor, int) override { return 1; }
    int DrawText(const wchar_t*, int, const FRect&, uint32_t, FColor) override { return 1; }
    void Enable(STATE state, int on) override;
    void EnableClipPlanes(uint32_t) override {}
    int SetClipPlane(uint32_t, const FPlane&) override { return 1; }
    void SetScissorRect(const PixelRect& rect) override;
    void SetDepthFunc(FUNC func) override;
    void SetDepthBias(float scale, float offset) override;
    void SetStencilFunc(FUNC, uint32_t, uint32_t) override {}
    void SetStencilMask(uint32_t) override {}
    void SetStencilOp(STENCILOP, STENCILOP, STENCILOP) override {}
    void SetBlendFunc(BLEND source, BLEND destination) override;
    void SetFillMode(FILLMODE) override {}
    void SetCullMode(CULLMODE mode) override;
    void SetWriteMask(uint32_t mask) override;
    int IsEnabled(STATE state) override;
    void GetScissorRect(PixelRect* rect) override;
    void* GetFrameBufferPtr() override { return m_pDrawFrameBuffer; }

    // Reads a texture target back into an ordinary A8R8G8B8 texture: the
    // centred destination-sized part of the source. 0, logged, when the source
    // has no RGBA8 copy, or the destination has no A8R8G8B8 block or is larger.
    int CopyEFB(FTexture* source, FTexture* destination);

    // The cache: the item of a key or null; a new item that takes over the
    // caller's reference on the resource (null, nothing taken, without memory);
    // the release of every idle copy, returning the bytes released.
    CacheItem* FindCacheItem(uint64_t key) const;
    CacheItem* InsertCacheItem(uint64_t key, FResourceWii* resource, uint32_t bucket, int32_t priority);
    uint32_t ProvideVideoMemory(uint32_t bytes);
    static int SortCacheItemsCB(const void* a, const void* b, void* context);

    // Makes a dynamic buffer with room for the corners current; false
    // without memory.
    bool UpdateDynamicVB(uint32_t corners);

    // The texture-stage programme and the coordinate generations derived from
    // the eight stage operation pairs (registers 40 to 47).
    void UpdateTevStages();
    void UpdateTexGens();

    // State for the copies and for tests.
    uint64_t GetFrameCounter() const { return m_FrameCounter; }
    uint32_t GetCacheUsed() const { return m_CacheUsed; }
    uint32_t GetCacheBudget() const { return m_CacheBudget; }
    uint32_t GetDirtyFlags() const { return m_DirtyFlags; }
    uint64_t GetBoundKey(uint32_t stage) const { return m_BoundKeys[stage]; }
    uint32_t GetTevStageCount() const { return m_TevStageCount; }
    uint32_t GetTexGenCount() const { return m_TexGenCount; }
    const TevStage& GetTevStage(uint32_t i) const { return m_TevStages[i]; }
    const TexGen& GetTexGen(uint32_t i) const { return m_TexGens[i]; }
    const LightRecord& GetLight(uint32_t i) const { return m_Lights[i]; }
    int32_t GetCurrentLight() const { return m_CurrentLight; }
    const FMatrix4& GetTextureMatrix(uint32_t stage) const { return m_TextureMatrices[stage]; }
    uint32_t GetColorOperation(uint32_t stage) const { return m_ColorOps[stage]; }
    uint32_t GetAlphaOperation(uint32_t stage) const { return m_AlphaOps[stage]; }
    const FMatrix4& GetWorldMatrix() const { return m_World; }
    const GXRenderModeObj* GetRenderMode() const { return m_pRenderMode; }
    int GetDynamicBufferCount() const { return m_DynamicBuffers.GetCount(); }
    int GetDynamicBufferInUse() const { return m_DynamicBufferInUse; }
    const DynamicBuffer& GetDynamicBuffer(int i) const { return m_DynamicBuffers[i]; }
    uint32_t GetFrameBufferSize() const { return m_FrameBufferSize; }
    void* GetFrameBuffer(int i) const { return m_pFrameBuffers[i]; }
    FTexture* GetDefaultColorTarget() const { return m_pDefaultColorTarget; }
    FTexture* GetDefaultDepthTarget() const { return m_pDefaultDepthTarget; }

    // The byte conversion of colours: each component clamped to 0..1 (a
    // non-finite one reads 0), times 255, truncated.
    static GXColor StaticToGXColor(const FVector4& color);

private:
    // Points the current target at the default, without copying the frame
    // into the target it leaves.
    void MakeDefaultTargetsCurrent();
    // The target switch of SetRenderTarget and SetDepthTarget.
    int SwitchTarget(FTexture*& current, FTexture* defaultTarget, FTexture* target);
    // Copies the frame buffer into a texture target's copy, without clearing.
    void CopyOutTarget(FTexture* target);
    // The cached copy of a texture, built and inserted when missing; null
    // without memory.
    CacheItem* ProvideTextureCopy(FTexture* texture, int32_t priority);
    // Frees the scratch, FIFO and frame buffers.
    void FreeBuffers();
    void FreeDynamicBuffers();
    // Draws faces of a mesh through the dynamic buffers.
    bool DrawDynamic(FMesh* mesh, uint32_t firstFace, uint32_t faceCount, int subChannel);
    // Lighting, stage programme, matrices and fixed states before a draw.
    void PrepareDraw(bool hasColors);
    void ApplyLighting(bool hasColors);
    void SendTevProgramme();
    void LoadTexGenMatrices(const FMatrix4& position, const FMatrix4& normal);
    void SetFog();
    void LoadCurrentLight();

    FViewport* m_pViewport;
    DisplayMode m_DisplayMode;
    int m_BlackScreen;
    int m_VerticalSync;
    FTexture* m_pColorTarget;
    FTexture* m_pDefaultColorTarget;
    FTexture* m_pDepthTarget;
    FTexture* m_pDefaultDepthTarget;
    Viewport m_Viewport;
    void* m_pFifoBuffer;
    void* m_pDrawFrameBuffer;
    void* m_pFrameBuffers[2];
    void* m_pScratchBuffer;
    const GXRenderModeObj* m_pRenderMode;
    GXFifoObj* m_pFifo;
    int m_AntiAliasing;
    uint32_t m_CacheBudget;
    uint32_t m_CacheUsed;
    CacheItem* m_apCacheBuckets[CACHE_BUCKETS];
    CacheItem* m_pFreeCacheItems;
    uint64_t m_FrameCounter;
    uint32_t m_DirtyFlags;
    FMatrix4 m_World;
    FMatrix4 m_View;
    FMatrix4 m_LightView;
    FMatrix4 m_Projection;
    FMatrix4 m_ProjectorA;
    FMatrix4 m_ProjectorB;
    uint64_t m_BoundKeys[TEXTURE_STAGES];
    int32_t m_CurrentLight;
    LightRecord m_Lights[8];
    FVector4 m_MaterialAmbient;
    FVector4 m_MaterialDiffuse;
    FVector4 m_MaterialEmissive;
    uint32_t m_WriteMask;
    PixelRect m_ScissorRect;
    int m_States[STATE_COUNT];
    BLEND m_BlendSource;
    BLEND m_BlendDestination;
    FUNC m_DepthFunc;
    float m_FogNear, m_FogFar, m_FogStart, m_FogEnd;
    FVector4 m_FogColor;
    uint32_t m_ColorOps[TEXTURE_STAGES];
    uint32_t m_AlphaOps[TEXTURE_STAGES];
    FMatrix4 m_TextureMatrices[TEXTURE_STAGES];
    uint32_t m_TevStageCount;
    uint32_t m_TexGenCount;
    TevStage m_TevStages[MAX_TEV_STAGES];
    TexGen m_TexGens[GX_MAX_TEXCOORD];
    FTArray<DynamicBuffer> m_DynamicBuffers;
    int m_DynamicBufferInUse;
    // Host additions: the frame buffers' size, kept for the copies.
    uint32_t m_FrameBufferSize;
};

void _FtRegisterGraphicsDeviceWii();
void _FtUnregisterGraphicsDeviceWii();
