/*
 * Gathers what a frame draws into lists of mesh records and holds the resources behind them until
 * the frame is released. Init creates the default shader, shadow map and depth ramp. Then
 * DrawEntity and DrawParticles settle a mesh, shader, placement and sort distance for what they
 * are given, and append a record to the list that ListFor picks from the shader's flags; DrawLight
 * gathers lights beside them. A mesh or shader is counted once per frame through a hash table,
 * however many records use it. ReleaseFrame empties the lists and gives those references back, and
 * both Exit and Reset call it before they free anything else.
 */
#include "engine/render/zbwiirenderer.h"

#include <cmath>
#include <cstring>

#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/model.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/light.h"
#include "engine/graphics/mesh.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(ZBWiiRenderer, FRenderer)

void _FtRegisterZBWiiRenderer() { ZBWiiRenderer::StaticGetClass(); }

void _FtUnregisterZBWiiRenderer() { ZBWiiRenderer::StaticUnregisterClass(); }

namespace {

// One texel for each pair of depth bytes: 256 x 256 covers the 65536 values of a 16-bit depth.
const uint32_t kDepthRampSide = 256;

// Kinds of problem logged at most once per frame.
enum : uint32_t {
    LOGGED_LIST_FULL = 0x1,
    LOGGED_BONES_CUT = 0x2,
    LOGGED_MORPHS_CUT = 0x4,
};

// The kind's bit is set before the text device is looked up, so a message that finds no device
// still counts as logged.
void LogOnce(uint32_t* logged, uint32_t kind, const wchar_t* text) {
    if (*logged & kind) return;
    *logged |= kind;
    if (FTextDevice* log = FtGetTextDevice()) log->Log(FTextDevice::FORMAT_WARNING, text);
}

// IsKindOf with its exact-class answer inline: the entity walk asks for
// every entity and part, and nearly always of the object's own class.
inline bool KindOf(const FObject* object, const FClass* objectClass) {
    return object->GetClass() == objectClass || object->IsKindOf(objectClass);
}

// Null for a null object and for one of another class, so callers can pass what a part holds and
// test the result once before falling back to the default shader.
FWiiShader* AsWiiShader(FObject* object) {
    return object && KindOf(object, FWiiShader::StaticGetClass()) ? static_cast<FWiiShader*>(object) : nullptr;
}

// The bodies of StaticPoint and StaticViewDistance, inlined into the
// entity walk, which calls them for every part.
inline FVector3 TransformPoint(const FVector3& p, const FMatrix4& m) {
    // Points are columns here: the translation sits in the fourth column, and the last row of a
    // plain placement is 0, 0, 0, 1. Just such matrices take the short sums below; another last
    // row, as a projection has, goes to the library call.
    const float(*a)[4] = m.m;
    if (a[3][0] != 0.0f || a[3][1] != 0.0f || a[3][2] != 0.0f || a[3][3] != 1.0f) {
        FVector3 out;
        FtVec3TransformCoord(&out, &p, &m);
        return out;
    }
    return FVector3(a[0][0] * p.x + a[0][1] * p.y + a[0][2] * p.z + a[0][3],
                    a[1][0] * p.x + a[1][1] * p.y + a[1][2] * p.z + a[1][3],
                    a[2][0] * p.x + a[2][1] * p.y + a[2][2] * p.z + a[2][3]);
}

// The squared distance from the view's origin, which orders points as the distance would without a
// square root: a view position of (3, 0, 4) gives 25. Infinite and NaN results become 0, because a
// NaN compares false with everything and would upset an ordering.
inline float ViewDistance(const FScene* scene, const FVector3& point) {
    const FVector3 view = TransformPoint(point, scene->m_ViewMatrix);
    const float d = view | view;
    return std::isfinite(d) ? d : 0.0f;
}

// True when the matrix is bit for bit the identity (as a byte comparison
// would say), without a library call.
inline bool IsIdentityBits(const FMatrix4& m) {
    // The two memcpy calls below copy exactly 64 bytes, eight words of eight, so another matrix
    // size would leave part unread or overrun it.
    static_assert(sizeof(FMatrix4) == 64, "a matrix is sixteen floats");
    uint64_t a[8], b[8];
    std::memcpy(a, &m, sizeof(a));
    std::memcpy(b, &FMatrix4::IDENTITY, sizeof(b));
    uint64_t differ = 0;
    // Differences are gathered without an early exit. A -0.0 in place of 0.0 counts as different,
    // which costs the caller a matrix product but does not change the placement.
    for (int i = 0; i < 8; i++) differ |= a[i] ^ b[i];
    return differ == 0;
}

}  // namespace

FVector3 ZBWiiRenderer::StaticPoint(const FVector3& p, const FMatrix4& m) { return TransformPoint(p, m); }

float ZBWiiRenderer::StaticViewDistance(const FScene* scene, const FVector3& point) {
    return ViewDistance(scene, point);
}

// The arguments stand in the order in which they apply, so nested calls read from the inside out:
// StaticThen(StaticThen(local, model), world) places a part in its model and then in the world.
FMatrix4 ZBWiiRenderer::StaticThen(const FMatrix4& first, const FMatrix4& second) {
    FMatrix4 out;
    FtMatrixMultiply(&out, &first, &second);
    return out;
}

// The slot is already counted when it is returned and may hold an older frame's values, so the
// caller must write every field the passes read. Growing can move the block, so a slot pointer is
// good just until the next Append on the same list. On failure null comes back and the list stays
// as it was.
ZBWiiRenderer::Mesh* ZBWiiRenderer::Array::Append() {
    if (Count == Capacity) {
        const uint32_t capacity = Capacity + LIST_GROWTH;
        void* block = FtRealloc(Data, static_cast<unsigned long>(capacity) * sizeof(Mesh), L"ZBWiiRenderer", 0, 16);
        if (!block) return nullptr;
        Data = static_cast<Mesh*>(block);
        Capacity = capacity;
    }
    return &Data[Count++];
}

// Frees the block alone. References to the records' objects live in the renderer's held table, not
// in the list, and are given back by ReleaseFrame.
void ZBWiiRenderer::Array::Free() {
    if (Data) FtFree(Data);
    Data = nullptr;
    Count = 0;
    Capacity = 0;
}

// Every pointer starts null and every count at 0, so that the destructor can run Exit and Reset on
// a renderer that never saw Init.
ZBWiiRenderer::ZBWiiRenderer()
    : m_pGame(nullptr),
      m_Flags(RenderShadows),
      m_ShadowMapSize(280),
      m_ShadowMapFormat(FTexture::FORMAT_D16),
      m_ShadowMapFlags(FTexture::FLAG_DEPTHTARGET),
      m_pDepthRamp(nullptr),
      m_pShadowMap(nullptr),
      m_pScreenBrush(nullptr),
      m_pSphere(nullptr),
      m_pDefaultShader(nullptr),
      m_pDefaultShader2(nullptr),
      m_pGrayOutShader(nullptr),
      m_pHighlightShader(nullptr),
      m_pHighlighterModel(nullptr),
      m_pLights(nullptr),
      m_LightCount(0),
      m_LightCapacity(0),
      m_pBackOrder(nullptr),
      m_BackOrderCapacity(0),
      m_LoggedThisFrame(0),
      m_HeldCount(0),
      m_pLastHeldMesh(nullptr),
      m_pLastHeldShader(nullptr) {}

ZBWiiRenderer::~ZBWiiRenderer() {
    // Exit is the normal way out; a renderer released without it still
    // gives back what it holds.
    Exit();
    Reset();
    // Exit and Reset keep the light array's block for further use, so it is freed here, after
    // ReleaseFrame has read its entries for the last time.
    if (m_pLights) FtFree(m_pLights);
    m_pLights = nullptr;
}

void ZBWiiRenderer::Init(FGame* game) {
    FtReplaceCounted(m_pGame, game);

    m_pDefaultShader = new (this, FName::NONE, FName::NONE, 1) FWiiShader();
    // The default shader is kept under two pointers and Exit releases both, so it needs a second
    // reference besides the one it is created with.
    m_pDefaultShader->AddRef();
    m_pDefaultShader2 = m_pDefaultShader;

    m_pShadowMap = new (this, FName::NONE, FName::NONE, 1) FTexture();
    m_pSphere = FtCreateSphereMesh(0.5f, 15, 15, this, FName::NONE, FName::NONE, 4);

    // These loads may come back empty. The grey-out shader is tested through AsWiiShader where it
    // is used, and a part keeps its own shader when there is none.
    m_pGrayOutShader = FStorage::StaticLoadObject("Intro", "GrayOutShader", 0xFFFFFFFFu, 0);
    m_pHighlightShader = FStorage::StaticLoadObject("Intro", "HighlightShader", 0xFFFFFFFFu, 0);
    m_pHighlighterModel = FStorage::StaticLoadObject("Intro", "HighlighterModel", 0xFFFFFFFFu, 0);

    FViewport* viewport = game ? game->GetMainViewport() : nullptr;
    // A viewport without a width or height cannot give the capture texture a size, so the screen
    // picture then stays null.
    if (viewport && viewport->GetWidth() && viewport->GetHeight()) {
        FTexture* capture = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
        if (capture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, viewport->GetWidth(), viewport->GetHeight(),
                          FTexture::FLAG_RENDERTARGET, 0, 0)) {
            const ZBWiiRendererQuery* query = ZBWiiRendererQuery::StaticGet();
            m_pScreenBrush = query ? query->CreateScreenPicture(capture) : nullptr;
            if (m_pScreenBrush) m_pScreenBrush->SetColor(FVector4(1, 1, 1, 1));
        }
        // The picture holds the texture when it keeps it.
        capture->Release();
    }

    // The size is signed, and the test also keeps a negative one from turning into a huge unsigned
    // one: -1 would ask for 4294967295 texels a side. With 0 the texture object exists but gets no
    // storage.
    if (m_ShadowMapSize > 0) {
        m_pShadowMap->Init(FTexture::TYPE_2D, m_ShadowMapFormat, uint32_t(m_ShadowMapSize), uint32_t(m_ShadowMapSize),
                           m_ShadowMapFlags, 1, 0);
    }

    // A 16-bit texel per (depth high byte x, low byte y) in the hardware's
    // 4 x 4 tiles, so that the shaders can split a depth into two channels.
    m_pDepthRamp = new (this, FName::NONE, FName::NONE, 4) FTexture();
    if (m_pDepthRamp->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8L8, kDepthRampSide, kDepthRampSide,
                           FTexture::FLAG_NATIVELAYOUT, 1, 0)) {
        uint8_t* texels = m_pDepthRamp->GetPixels(0, 0);
        // A null pixel pointer ends the loop before its first row, so the ramp then stays
        // unfilled.
        for (uint32_t y = 0; texels && y < kDepthRampSide; y++) {
            for (uint32_t x = 0; x < kDepthRampSide; x++) {
                // A tile holds 16 texels and a row of tiles 64 x 16 = 1024. Texel x = 5, y = 2
                // lies in the second tile of the first row: 2 * 4 + 1 + 16 + 0 = 25, so its bytes
                // are 50 and 51. The last texel gets 65535, which just fills the 131072 bytes.
                const uint32_t index = (y % 4) * 4 + (x % 4) + (x / 4) * 16 + (y / 4) * 1024;
                texels[index * 2] = static_cast<uint8_t>(x);
                texels[index * 2 + 1] = static_cast<uint8_t>(y);
            }
        }
    }
}

// The destructor calls this again after a normal exit, so each pointer has to be null once its
// object is given back.
void ZBWiiRenderer::Exit() {
    // What the frame collected goes first: its records may hold the objects below.
    ReleaseFrame();
    m_MiiModels.clear();
    FtSafeRelease(m_pHighlighterModel);
    FtSafeRelease(m_pDefaultShader2);
    FtSafeRelease(m_pSphere);
    delete m_pScreenBrush;
    m_pScreenBrush = nullptr;
    FtSafeRelease(m_pShadowMap);
    FtSafeRelease(m_pDepthRamp);
    FtSafeRelease(m_pHighlightShader);
    FtSafeRelease(m_pGrayOutShader);
    FtSafeRelease(m_pDefaultShader);
    FtSafeRelease(m_pGame);
}

// Gives back the blocks that grow with the frame's content but keeps what Init made. Capacities go
// to 0 together with the data, so the next Append allocates afresh.
void ZBWiiRenderer::Reset() {
    ReleaseFrame();
    if (m_pBackOrder) FtFree(m_pBackOrder);
    m_pBackOrder = nullptr;
    m_BackOrderCapacity = 0;
    m_Scene.ShadowCasters.Free();
    m_Scene.OpaqueLit.Free();
    m_Scene.OpaqueUnlit.Free();
    m_Scene.Highlighters.Free();
    m_Scene.NoDepthWrite.Free();
}

FScene* ZBWiiRenderer::CreateScene(FGraphicsDevice* device, FCamera* camera) {
    // A level without a camera has no view to draw.
    if (!camera) return nullptr;
    // There is one scene, a member of the renderer: a second call sets the same object up again,
    // and the caller must not delete what it gets.
    m_Scene.Init(device, camera);
    return &m_Scene;
}

const FVector4& ZBWiiRenderer::StaticPlayerColor(int32_t player) {
    static const FVector4 colors[4] = {FVector4(0, 0, 1, 1), FVector4(1, 0, 0, 1), FVector4(0, 1, 0, 1),
                                       FVector4(1, 1, 0, 1)};
    // A player number outside 0 to 3, such as -1 or 4, gets the first colour.
    return player >= 0 && player < 4 ? colors[player] : colors[0];
}

// The record is copied, so the caller may change and reuse its own for the next mesh, as
// DrawParticles does. A list that cannot grow drops the record and takes no reference for it.
void ZBWiiRenderer::AppendRecord(Array* list, const Mesh& record) {
    Mesh* slot = list->Append();
    if (!slot) {
        LogOnce(&m_LoggedThisFrame, LOGGED_LIST_FULL, L"ZBWiiRenderer: a mesh list cannot grow; meshes dropped.\n");
        return;
    }
    StaticCopyRecord(slot, record);
    HoldRecord(*slot);
}

// The two remembered pointers are a shortcut past the hash table and hold true just while the
// table still has those objects. ReleaseFrame therefore clears them together with it.
void ZBWiiRenderer::HoldRecord(const Mesh& record) {
    // Records in a row mostly share their mesh and shader: those need no look-up.
    if (record.MeshResource != m_pLastHeldMesh) {
        Hold(record.MeshResource);
        m_pLastHeldMesh = record.MeshResource;
    }
    if (record.Shader != m_pLastHeldShader) {
        Hold(record.Shader);
        m_pLastHeldShader = record.Shader;
    }
}

void ZBWiiRenderer::Hold(FRefCount* object) {
    if (!object) return;
    // The table is kept at most half full, so Place finds an empty slot to stop at. With 64 slots,
    // 32 objects fit; the next call sees 33 * 2 = 66 and doubles the table to 128. An empty table
    // starts at 64.
    if ((m_HeldCount + 1) * 2 > m_Held.size()) {
        // Twice as large, and every held object placed again.
        std::vector<FRefCount*> old(m_Held.empty() ? 64 : m_Held.size() * 2, nullptr);
        old.swap(m_Held);
        m_HeldCount = 0;
        for (FRefCount* held : old) {
            // The references move over with the pointers, so placing them again must not count
            // them a second time.
            if (held) Place(held);
        }
    }
    // The first sight of an object in a frame takes the one reference that ReleaseFrame later
    // gives back; repeats take none.
    if (Place(object)) object->AddRef();
}

bool ZBWiiRenderer::Place(FRefCount* object) {
    // The mask works only for a power of two, which starting at 64 and doubling keeps true. An
    // empty table must never reach this point: Hold grows it first.
    const size_t mask = m_Held.size() - 1;
    const uintptr_t address = reinterpret_cast<uintptr_t>(object);
    // The lowest four address bits differ little between aligned blocks and are dropped, with
    // higher bits mixed in. Address 0x12340 gives 0x1234 ^ 0x9 = 0x123D, which is slot 61 of 64. A
    // taken slot sends the search on to the next, wrapping at the end.
    size_t i = size_t((address >> 4) ^ (address >> 13)) & mask;
    while (m_Held[i]) {
        if (m_Held[i] == object) return false;
        i = (i + 1) & mask;
    }
    m_Held[i] = object;
    m_HeldCount++;
    return true;
}

void ZBWiiRenderer::ReleaseFrame() {
    // The counts go to 0 before anything is released: a release that reaches
    // game code finds the lists already empty.
    m_pLastHeldMesh = nullptr;
    m_pLastHeldShader = nullptr;
    // The count is kept in a local because the member is already 0 when the lights are released
    // below.
    const int32_t lights = m_LightCount;
    m_LightCount = 0;
    m_Scene.ShadowCasters.Count = 0;
    m_Scene.OpaqueLit.Count = 0;
    m_Scene.OpaqueUnlit.Count = 0;
    m_Scene.Highlighters.Count = 0;
    m_Scene.NoDepthWrite.Count = 0;
    for (int32_t i = 0; i < lights; i++) FtSafeRelease(m_pLights[i].LightObject);
    m_HeldCount = 0;
    for (size_t i = 0; i < m_Held.size(); i++) {
        FRefCount* held = m_Held[i];
        // The slot is emptied before its object is released, so the table holds no pointer to an
        // object that may be gone. Its size stays for the next frame.
        m_Held[i] = nullptr;
        if (held) held->Release();
    }
}

// Matrices and weights past the counts keep whatever the slot held before, so readers must go by
// the counts. A part with 10 bones copies 640 bytes of matrices instead of the full 48 * 64 =
// 3072.
void ZBWiiRenderer::StaticCopyRecord(Mesh* slot, const Mesh& record) {
    // Only the matrices and weights in use are copied: a record is mostly
    // its bone block.
    slot->MeshResource = record.MeshResource;
    slot->SubChannelID = record.SubChannelID;
    slot->BoneMatrixCount = record.BoneMatrixCount;
    slot->MorphWeightCount = record.MorphWeightCount;
    if (record.BoneMatrixCount > 0) {
        std::memcpy(slot->BoneMatrices, record.BoneMatrices, size_t(record.BoneMatrixCount) * sizeof(FMatrix4));
    }
    if (record.MorphWeightCount > 0) {
        std::memcpy(slot->MorphWeights, record.MorphWeights, size_t(record.MorphWeightCount) * sizeof(float));
    }
    slot->FirstFace = record.FirstFace;
    slot->FaceCount = record.FaceCount;
    slot->WorldMatrix = record.WorldMatrix;
    slot->TintColor = record.TintColor;
    slot->ShaderInstance = record.ShaderInstance;
    slot->Shader = record.Shader;
    slot->SortDistance = record.SortDistance;
    slot->ModelPartFlags = record.ModelPartFlags;
    slot->MiiSource = record.MiiSource;
    slot->MiiIndex = record.MiiIndex;
}

// The bone and morph arrays are left unset; the zero counts are what marks them as unused.
void ZBWiiRenderer::StaticBlankRecord(Mesh* record) {
    record->MeshResource = nullptr;
    record->SubChannelID = -2;
    record->BoneMatrixCount = 0;
    record->MorphWeightCount = 0;
    record->FirstFace = 0;
    record->FaceCount = 0xFFFFFFFFu;
    record->WorldMatrix = FMatrix4::IDENTITY;
    record->TintColor = FVector4(0, 0, 0, 0);
    record->ShaderInstance = nullptr;
    record->Shader = nullptr;
    record->SortDistance = 0.0f;
    record->ModelPartFlags = 0;
    record->MiiSource = 0;
    record->MiiIndex = -1;
}

ZBWiiRenderer::Array* ZBWiiRenderer::ListFor(FWiiShader* shader) {
    const uint32_t flags = shader->GetShaderFlags();
    // A shader goes to an opaque list only when it is opaque and also writes depth. The unlit flag
    // decides between those two lists and has no effect on the rest, so an unlit shader that is
    // not opaque still lands in NoDepthWrite.
    if ((flags & FShader::Flag::Opaque) && !(flags & FShader::Flag::NoDepthWrite)) {
        return (shader->GetWiiShaderFlags() & FWiiShader::FLAG_UNLIT) ? &m_Scene.OpaqueUnlit : &m_Scene.OpaqueLit;
    }
    return &m_Scene.NoDepthWrite;
}

void ZBWiiRenderer::DrawLight(FScene* scene, FEntity* entity) {
    (void)scene;
    if (!entity || !entity->GetLight()) return;
    // When the array cannot grow, the light is left out and the count stays unchanged.
    if (m_LightCount == m_LightCapacity) {
        const int32_t capacity = m_LightCapacity + LIGHT_GROWTH;
        void* block = FtRealloc(m_pLights, static_cast<unsigned long>(capacity) * sizeof(Light), L"ZBWiiRenderer", 0, 16);
        if (!block) return;
        m_pLights = static_cast<Light*>(block);
        m_LightCapacity = capacity;
    }
    Light& light = m_pLights[m_LightCount++];
    // The slot may be fresh memory or an earlier frame's light, so it is cleared before any field
    // is set.
    std::memset(static_cast<void*>(&light), 0, sizeof(Light));
    light.LightObject = entity->GetLight();
    // Held until the end of Finish, like everything the frame collects.
    light.LightObject->AddRef();
    light.LightTransform = entity->GetTransform();
    light.ShadowMap = nullptr;
}

// Highlights come first, then the tests that end the call, then one record for each visible part
// of the model's level 0. For a part the order matters: mesh and shader are settled first, since
// the shader picks the list and the mesh gives the sorting centre, and the slot is taken only when
// nothing can skip the part any more.
void ZBWiiRenderer::DrawEntity(FScene* scene, FEntity* entity) {
    if (!scene || !entity || !(entity->GetEntityFlags() & FEntity::FLAG_CONSTRUCTED)) return;
    const ZBWiiRendererQuery* query = ZBWiiRendererQuery::StaticGet();

    if (query) {
        if (query->GetHighlighterCount(entity) > 0 && query->IsEditing(entity)) DrawHighlighter(&m_Scene, entity);
        // Highlights need the game's answers: without them there is none to draw.
        DrawEntityHighlighter(scene, entity);
    }

    // This test stands after the highlights, so a hidden entity can still show them.
    if (!entity->IsVisible()) return;
    FModel* model = entity->GetModel();
    if (!model || model->GetLevelCount() == 0) return;
    const bool isPart = ZBWiiRendererQuery::StaticIsPart(entity);
    const uint32_t partFlags = isPart ? ZBWiiRendererQuery::StaticGetPartFlags(entity) : 0;
    // Without the game's answers the editor counts as off and such parts stay undrawn.
    if ((partFlags & ZBWiiRendererQuery::PART_EDITOR_ONLY) && !(query && query->IsEditorMode())) return;
    if (entity->GetEntityFlags() & FEntity::FLAG_LOCK_TICK) {
        const unsigned long long frame = 0;
        entity->PreDraw(frame);
    }

    FModelInstance* instance = entity->GetModelInstance();
    // Simple and skeletal classes are siblings: a model or instance of the
    // one is never of the other, and the common simple case is an exact
    // class match without a walk up the class chain.
    const bool skeletal =
        !KindOf(model, FSimpleModel::StaticGetClass()) && KindOf(model, FSkeletalModel::StaticGetClass());
    const bool simpleInstance = instance && KindOf(instance, FSimpleModelInstance::StaticGetClass());
    FSkeletalModelInstance* skeletalInstance =
        instance && !simpleInstance && KindOf(instance, FSkeletalModelInstance::StaticGetClass())
            ? static_cast<FSkeletalModelInstance*>(instance)
            : nullptr;
    ZBWiiRendererQuery::Mii mii;
    const bool isMii = query && query->GetMii(entity, &mii);
    // Stays the identity when there is no query, so the Mii and skeletal products below can use it
    // without asking whether the entity has a matrix of its own.
    FMatrix4 modelMatrix = FMatrix4::IDENTITY;
    const bool gameEntity = query && query->GetModelMatrix(entity, &modelMatrix);
    const FMatrix4& world = entity->GetTransform();

    const int parts = model->GetPartCount(0);
    for (int i = 0; i < parts; i++) {
        const FModel::ModelPart* part = model->GetPart(0, i);
        if (!part) continue;
        FWiiShader* shader = AsWiiShader(part->GetShader());
        FMesh* mesh = part->GetMesh();
        FShaderInstance* shaderInstance = nullptr;
        FModelInstance::Part* instancePart = nullptr;
        if (instance) {
            // An instance with fewer parts than its model has nothing for the rest.
            if (i >= instance->GetPartCount(0)) break;
            instancePart = instance->GetPart(0, i);
            if (!instancePart || !(instancePart->GetPartFlags() & FModel::PART_VISIBLE)) continue;
            // The instance's mesh and shader replace the model's where it has them. An instance
            // shader that is not a Wii shader leaves null here, so the part gets the default
            // shader and not the model's own.
            if (instancePart->GetMesh()) mesh = instancePart->GetMesh();
            if (instancePart->GetShader()) shader = AsWiiShader(instancePart->GetShader());
            shaderInstance = instancePart->GetShaderInstance();
        } else if (!(part->GetPartFlags() & FModel::PART_VISIBLE)) {
            continue;
        }
        // A part of a Mii without a mesh stands for its head. Its record carries a null mesh, with
        // the Mii's source and index in its place; a part without a mesh on other entities is
        // skipped.
        const bool head = !mesh && isMii;
        if (!mesh && !head) continue;

        if (shader && isPart && (partFlags & ZBWiiRendererQuery::PART_GREYED_OUT)) {
            // Without the grey-out shader the part keeps its own.
            if (FWiiShader* grey = AsWiiShader(m_pGrayOutShader)) {
                shader = grey;
                // The instance goes too, since its colours and stages would otherwise be drawn in
                // place of the grey shader's.
                shaderInstance = nullptr;
            }
        }
        if (!shader) shader = m_pDefaultShader;
        if (!shader) continue;
        // Must follow the last change of shader, because a replacement can belong in another list
        // than the part's own shader.
        Array* list = ListFor(shader);

        FSkeletalModelInstance::SkeletalPart* skeletalPart =
            skeletalInstance && instancePart ? static_cast<FSkeletalModelInstance::SkeletalPart*>(instancePart)
                                             : nullptr;
        // Shadow casting and the rigid-bone case go by the model part's flags even when an
        // instance part decided on visibility.
        const uint32_t modelPartFlags = part->GetPartFlags();
        // Such a part follows a single bone as a whole: the bone's matrix goes into its world
        // matrix here, and the palette is not copied into the record further down, which would
        // apply the bone twice.
        const bool rigidBone = skeletal && (modelPartFlags & FModel::PART_RIGID_BONE) && skeletalPart && !isMii;
        // The placement and sort distance are worked out in locals (the
        // common part at its model's origin takes the entity's matrix as it
        // is) before the record's slot is written.
        FMatrix4 product;
        const FMatrix4* matrix = &product;
        if (rigidBone) {
            const FMatrix4* palette = skeletalPart->GetSkinPalettePtr();
            const int32_t bone = skeletalPart->GetBoneIndex();
            // Without bone matrices the part is placed by what follows the bone.
            product = palette && bone >= 0 && uint32_t(bone) < skeletalPart->GetSkinPaletteCount()
                          ? StaticThen(StaticThen(palette[bone], modelMatrix), world)
                          : StaticThen(modelMatrix, world);
        } else if (head) {
            FMatrix4 turn, place;
            // A quarter turn about y, then the Mii's own turn and position. The model and entity
            // matrices take no part in a head's placement.
            FtMatrixRotationY(&turn, -1.5707964f);
            place.Translation(mii.HeadPosition);
            product = StaticThen(StaticThen(turn, mii.HeadTurn), place);
        } else if (isMii || skeletal) {
            product = StaticThen(modelMatrix, world);
        } else {
            const FMatrix4& local = simpleInstance && gameEntity
                                        ? static_cast<FSimpleModelInstance::SimplePart*>(instancePart)->GetTransform()
                                        : part->GetLocalMatrix();
            // Most parts sit at their model's origin: no product to form.
            const bool placed = !IsIdentityBits(local);
            if (gameEntity) {
                // Four cases with as few products as possible: local and model matrix, model
                // matrix alone, local alone, or neither, where the pointer goes straight to the
                // entity's matrix.
                product = StaticThen(placed ? StaticThen(local, modelMatrix) : modelMatrix, world);
            } else if (placed) {
                product = StaticThen(local, world);
            } else {
                matrix = &world;
            }
        }
        // A head has no mesh whose bounds could be read, so it is sorted by the origin.
        const FVector3 centre = head ? FVector3(0, 0, 0) : TransformPoint(mesh->GetBoundingBox().centre, *matrix);
        const float sortDistance = ViewDistance(scene, centre);

        // The record is built in its list's slot (records are large) and
        // copied to the shadow casters when the part casts one.
        const bool casts = (modelPartFlags & FModel::PART_CAST_SHADOWS) != 0;
        Mesh* slot = list->Append();
        // ListFor does not return the shadow list, so this append cannot move the block that slot
        // points into.
        Mesh* caster = casts ? m_Scene.ShadowCasters.Append() : nullptr;
        if (!slot || (casts && !caster)) {
            LogOnce(&m_LoggedThisFrame, LOGGED_LIST_FULL, L"ZBWiiRenderer: a mesh list cannot grow; meshes dropped.\n");
        }
        // When just one of the two lists could grow, the part is still recorded there.
        Mesh* record = slot ? slot : caster;
        if (record) {
            record->MeshResource = mesh;
            record->SubChannelID = -2;
            record->BoneMatrixCount = 0;
            record->MorphWeightCount = 0;
            record->FirstFace = 0;
            record->FaceCount = 0xFFFFFFFFu;
            record->WorldMatrix = *matrix;
            record->TintColor = FVector4(0, 0, 0, 0);
            record->ShaderInstance = shaderInstance;
            record->Shader = shader;
            record->SortDistance = sortDistance;
            record->ModelPartFlags = modelPartFlags;
            record->MiiSource = head ? mii.Source : 0;
            record->MiiIndex = head ? mii.Index : -1;

            if (skeletal && skeletalPart) {
                // A copy that had to be cut short reports it, and the part is drawn with the
                // matrices that fitted.
                if (!rigidBone && skeletalPart->GetSkinPalettePtr() && skeletalPart->GetSkinPaletteCount() > 0) {
                    if (FShader::StaticCopyBoneMatrices(record, skeletalPart->GetSkinPalettePtr(),
                                                       skeletalPart->GetSkinPaletteCount())) {
                        LogOnce(&m_LoggedThisFrame, LOGGED_BONES_CUT,
                                L"ZBWiiRenderer: more than 48 bone matrices; the rest are not drawn.\n");
                    }
                    record->SubChannelID = skeletalPart->GetSubChannelID();
                }
                // Morph weights are independent of the bones: a rigid-bone part can carry them
                // too, and takes its sub-channel from here.
                if (skeletalPart->GetMorphPalettePtr() && skeletalPart->GetMorphPaletteCount() > 0) {
                    if (FShader::StaticCopyMorphWeights(record, skeletalPart->GetMorphPalettePtr(),
                                                       skeletalPart->GetMorphPaletteCount())) {
                        LogOnce(&m_LoggedThisFrame, LOGGED_MORPHS_CUT,
                                L"ZBWiiRenderer: more than 24 morph weights; the rest are not drawn.\n");
                    }
                    record->SubChannelID = skeletalPart->GetSubChannelID();
                }
            }

            // Has to wait until the bones and weights are in, as the copy goes by their counts.
            // Both records name the same mesh and shader, so the single hold below covers the two.
            if (slot && caster) StaticCopyRecord(caster, *slot);
            // The frame holds the record's mesh and shader until the end of Finish.
            HoldRecord(*record);
        }

        if (head && query) {
            // The source fills the low 16 bits and the index the high ones: source 1 with index 3
            // gives 0x30001.
            const uint32_t key = uint32_t(mii.Source) | (uint32_t(mii.Index) << 16);
            if (m_MiiModels.find(key) == m_MiiModels.end()) {
                const int32_t id = query->CreateMiiModel(mii.Index & 0xFFFF, mii.Source);
                // A negative id is not stored, so creation is tried again the next time this head
                // is drawn.
                if (id >= 0) m_MiiModels[key] = id;
            }
        }
    }
}

// One local record serves all clusters, since AppendRecord copies it. Its blank bone and morph
// counts and tint are set once and stay; the fields that differ between clusters are written anew
// in each round.
void ZBWiiRenderer::DrawParticles(FScene* scene, FParticleSystem* system, int32_t bufferIndex) {
    if (!scene || !system) return;
    Mesh record;
    StaticBlankRecord(&record);
    for (int32_t i = 0; i < system->GetClusterCount(); i++) {
        FParticleCluster* cluster = system->GetCluster(i);
        // The particle count belongs to the buffer being drawn, so a cluster may be skipped for
        // one buffer and drawn for the other.
        if (!cluster || (cluster->GetClusterFlags() & FParticleCluster::Flag::Hidden) ||
            cluster->GetParticleCount(bufferIndex) == 0) {
            continue;
        }
        FWiiShader* shader = AsWiiShader(cluster->GetShader());
        if (!shader) shader = m_pDefaultShader;
        if (!shader) continue;
        Array* list = ListFor(shader);
        const int sort = (cluster->GetClusterFlags() & FParticleCluster::Flag::SortParticles) ? 1 : 0;
        // Builds the cluster's geometry for this view and has to come before the face count and
        // mesh are read. The identity passed here matches the record's world matrix, so no further
        // placement is applied when it is drawn.
        cluster->UpdateMesh(FMatrix4::IDENTITY, scene->m_InverseViewMatrix, sort, bufferIndex);
        const int32_t faces = cluster->GetFaceCount(bufferIndex);
        // A cluster in a bad state may claim fewer than no faces: nothing to draw.
        if (faces <= 0 || !cluster->GetMesh()) continue;
        // The clusters sort by the middle of their emitters (the origin without any).
        FVector3 centre(0, 0, 0);
        int32_t emitters = 0;
        const FTArray<FParticleEmitter*>& emitterList = cluster->GetEmitters();
        for (int32_t e = 0; e < emitterList.GetCount(); e++) {
            if (!emitterList[e]) continue;
            centre += emitterList[e]->GetPosition();
            emitters++;
        }
        // Null entries do not count towards the mean: emitters at x = 0 and x = 4 with a null
        // between them give 2. The test also avoids dividing by 0 when there is no emitter.
        if (emitters > 0) centre /= float(emitters);
        record.MeshResource = cluster->GetMesh();
        record.SubChannelID = -2;
        record.FirstFace = 0;
        record.FaceCount = uint32_t(faces);
        record.WorldMatrix = FMatrix4::IDENTITY;
        record.ShaderInstance = nullptr;
        record.Shader = shader;
        record.SortDistance = StaticViewDistance(scene, centre);
        record.ModelPartFlags = 0;
        record.MiiSource = 0;
        record.MiiIndex = 0;
        AppendRecord(list, record);
    }
}
