/*
 * Gathers what a level wants drawn into lists during the frame, then turns the lists into a
 * picture in one go. CreateScene sets the device and camera view on the single scene member, so it
 * comes first; the Draw calls then append records, and Finish sorts, draws and empties them.
 * References taken when a record is appended are given back in ReleaseFrame, which Finish and the
 * destructor both call, so a change to one side needs the matching change on the other. Device
 * state such as depth testing and depth writing is shared by the passes inside Finish, which makes
 * their order matter.
 */
#include "engine/render/defaultrenderer.h"

#include <cmath>
#include <cstring>

#include "engine/app/application.h"
#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/model.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/light.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/texture.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FDefaultRenderer, FRenderer)

namespace {
const int kListGrow = 8;
// Translucent records closer than this compare equal.
const float kSortTolerance = 0.001f;
// Kinds of level-data problems, each logged once per renderer.
const uint32_t kLoggedBoneCut = 0x1;
const uint32_t kLoggedMorphCut = 0x2;

// The run time: the sky's turn and the frame time the eye adapts by follow
// it, so a replay draws them alike every run.
uint64_t NowMicroseconds() { return FApplication::StaticGetRunTime(); }

// Adapts the typed comparison to the untyped callback that Sort takes; the third argument is the
// sort's context pointer, which is passed as null and not used.
int CompareMeshRecords(const void* a, const void* b, void*) {
    return FDefaultRenderer::StaticCompareMeshes(static_cast<const FDefaultRenderer::Mesh*>(a),
                                                 static_cast<const FDefaultRenderer::Mesh*>(b));
}

// A missing shader counts as opaque, so the comparison can be called on records that have none.
bool IsOpaque(const FShader* shader) { return !shader || (shader->GetShaderFlags() & FShader::Flag::Opaque); }

// The first record of a list as the shaders take it.
const FShader::Mesh* AsShaderMesh(const FDefaultRenderer::Mesh& record) { return &record; }
}  // namespace

// The lists live on the default heap and grow in steps of kListGrow, set in the body because the
// constructors take only the heap.
FDefaultRenderer::Scene::Scene()
    : Meshes(FMEM_HEAP_DEFAULT),
      NoDepthWriteMeshes(FMEM_HEAP_DEFAULT),
      Clusters(FMEM_HEAP_DEFAULT),
      NoDepthWriteClusters(FMEM_HEAP_DEFAULT) {
    Meshes.SetGrow(kListGrow);
    NoDepthWriteMeshes.SetGrow(kListGrow);
    Clusters.SetGrow(kListGrow);
    NoDepthWriteClusters.SetGrow(kListGrow);
}

// Both pending flags start at 1 and the target size at 0 by 0. That makes the first Finish with a
// device build the programs, and the first real viewport count as a change of resolution. The
// effect flags start at 0, which means drawing straight to the caller's target.
FDefaultRenderer::FDefaultRenderer()
    : m_pGame(nullptr),
      m_DebugFlags(0),
      m_pDefaultShader(nullptr),
      m_aLights(FMEM_HEAP_DEFAULT),
      m_aLines(FMEM_HEAP_DEFAULT),
      m_aTexts(FMEM_HEAP_DEFAULT),
      m_pSkyQuad(nullptr),
      m_apSkyPrograms{nullptr, nullptr},
      m_apLinePrograms{nullptr, nullptr},
      m_LastFrameTime(0),
      m_ProgramsPending(1),
      m_AdaptationPending(1),
      m_EffectFlags(0),
      m_TargetWidth(0),
      m_TargetHeight(0),
      m_apQuads(FMEM_HEAP_DEFAULT),
      m_apTargets(FMEM_HEAP_DEFAULT),
      m_pDepthTexture(nullptr),
      m_apPrograms{},
      m_FogColor(0.25f, 0.25f, 0.25f, 1.0f),
      m_FogPlane(0.0f, 0.0f, 0.0f, 0.0f),
      m_DOFPlane(0.0f, 0.0f, 0.0f, 0.0f),
      m_LoggedProblems(0) {
    m_aLights.SetGrow(kListGrow);
    m_aLines.SetGrow(kListGrow);
    m_aTexts.SetGrow(kListGrow);
    m_apQuads.SetGrow(kListGrow);
    m_apTargets.SetGrow(kListGrow);
}

// ReleaseFrame comes first to give back the references of a frame that was collected but not
// finished. Exit then drops what outlives a frame.
FDefaultRenderer::~FDefaultRenderer() {
    ReleaseFrame();
    Exit();
}

// Publishes the fog colour and the flag bits as editable properties of the class. The struct type
// of the colour is looked up first because the colour's property is built from it.
void FDefaultRenderer::StaticInitClass() {
    FName category("Renderer");
    FStruct* color = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FColorVec4"), FName::NONE, 1, -1));
    new (ms_pClass, FName("FogColor"), FName::NONE, 0)
        FStructProperty(FPROPERTY_OFFSET(FDefaultRenderer, m_FogColor), category, color, 0);
    struct Bit {
        const char* name;
        uint32_t offset;
        uint32_t mask;
    };
    // Several entries share one offset, since the bits sit in the same word and the mask picks the
    // one to change. A new entry must take its offset and its mask from the same flag word, or it
    // would switch an unrelated bit.
    const Bit bits[] = {
        {"Bloom", FPROPERTY_OFFSET(FDefaultRenderer, m_EffectFlags), EffectFlag::Bloom},
        {"Fog", FPROPERTY_OFFSET(FDefaultRenderer, m_EffectFlags), EffectFlag::Fog},
        {"DOF", FPROPERTY_OFFSET(FDefaultRenderer, m_EffectFlags), EffectFlag::DOF},
        {"Tonemapping", FPROPERTY_OFFSET(FDefaultRenderer, m_EffectFlags), EffectFlag::Tonemapping},
        {"HDR", FPROPERTY_OFFSET(FDefaultRenderer, m_EffectFlags), EffectFlag::HDR},
        {"FastEffects", FPROPERTY_OFFSET(FDefaultRenderer, m_EffectFlags), EffectFlag::FastEffects},
        {"DrawSystems", FPROPERTY_OFFSET(FDefaultRenderer, m_DebugFlags), DebugFlag::DrawSystems},
        {"DrawCollisionGeometry", FPROPERTY_OFFSET(FDefaultRenderer, m_DebugFlags), DebugFlag::DrawCollisionGeometry},
        {"DrawTags", FPROPERTY_OFFSET(FDefaultRenderer, m_DebugFlags), DebugFlag::DrawTags},
    };
    for (const Bit& bit : bits) {
        new (ms_pClass, FName(bit.name), FName::NONE, 0) FBoolProperty(bit.offset, category, 0, bit.mask);
    }
}

// The new reference is taken before the old one is dropped, so passing the game already held
// cannot bring its count to zero in between. Null is accepted and leaves the renderer without a
// game. The clock restarts here, so the first frame's time is measured from this call.
void FDefaultRenderer::Init(FGame* game) {
    if (game) game->AddRef();
    FtSafeRelease(m_pGame);
    m_pGame = game;
    m_LastFrameTime = NowMicroseconds();
}

void FDefaultRenderer::Exit() {
    ReleasePostResources();
    FtSafeRelease(m_pSkyQuad);
    for (FGraphicsProgram*& program : m_apSkyPrograms) FtSafeRelease(program);
    for (FGraphicsProgram*& program : m_apLinePrograms) FtSafeRelease(program);
    FtSafeRelease(m_pDefaultShader);
    FtSafeRelease(m_pGame);
}

// The renderer keeps nothing across levels.
void FDefaultRenderer::Reset() {}

FScene* FDefaultRenderer::CreateScene(FGraphicsDevice* device, FCamera* camera) {
    // A level without a camera gives no view to draw.
    if (!camera) return nullptr;
    // The same scene object is set up again for every frame, so the returned pointer belongs to
    // the renderer and must not be deleted by the caller.
    m_Scene.Init(device, camera);
    return &m_Scene;
}

FScene* FDefaultRenderer::CreateScene(FScene*, const FFrustum&) { return nullptr; }

void FDefaultRenderer::FinishScene(FScene*) {}

int FDefaultRenderer::IsRenderable() { return 1; }

// Entities without a light are skipped. The record's reference keeps the light alive until
// ReleaseFrame, even if the entity goes away before Finish.
void FDefaultRenderer::DrawLight(FScene*, FEntity* entity) {
    if (!entity || !entity->GetLight()) return;
    Light record;
    // Clears the whole record first, so fields not set below hold zero rather than stack contents
    // when the shader passes read them.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.LightObject = entity->GetLight();
    record.LightObject->AddRef();
    record.LightTransform = entity->GetTransform();
    record.ShadowMap = nullptr;
    m_aLights.PushBack(record);
}

// Appends one record per drawable part of the model's level 0. The instance, when there is one,
// can override a part's mesh and shader and can hide it. The debug collectors at the end run only
// for entities that got past the visibility and model checks.
void FDefaultRenderer::DrawEntity(FScene* scene, FEntity* entity) {
    if (!entity || !entity->IsVisible()) return;
    FModel* model = entity->GetModel();
    if (!model || model->GetLevelCount() < 1) return;
    bool skeletalModel = model->IsKindOf(FSkeletalModel::StaticGetClass());
    FModelInstance* instance = entity->GetModelInstance();
    FSimpleModelInstance* simple = nullptr;
    FSkeletalModelInstance* skeletal = nullptr;
    if (instance && instance->IsKindOf(FSimpleModelInstance::StaticGetClass())) {
        simple = static_cast<FSimpleModelInstance*>(instance);
    } else if (instance && instance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
        skeletal = static_cast<FSkeletalModelInstance*>(instance);
    }
    // An instance of neither known kind gives null here, and the entity is then drawn from the
    // model's parts alone.
    FModelInstance* partSource = simple ? static_cast<FModelInstance*>(simple) : skeletal;
    // Skinning needs both a skeletal model and a skeletal instance. If either is missing, the
    // parts are placed by their local matrices like those of a rigid model.
    bool skinned = skeletalModel && skeletal;

    int partCount = model->GetPartCount(0);
    for (int i = 0; i < partCount; i++) {
        const FModel::ModelPart* part = model->GetPart(0, i);
        if (!part) continue;
        // The shader is chosen in the order instance part, model part, default shader; the mesh in
        // the order instance part, model part.
        FShader* shader = part->GetShader() ? part->GetShader() : m_pDefaultShader;
        FMesh* mesh = part->GetMesh();
        FShaderInstance* shaderInstance = nullptr;
        FModelInstance::Part* instancePart = nullptr;
        if (partSource) {
            instancePart = partSource->GetPart(0, i);
            // An instance with fewer parts than its model draws only the parts it has.
            if (!instancePart) break;
            if (!(instancePart->GetPartFlags() & FModel::PART_VISIBLE)) continue;
            if (instancePart->GetMesh()) mesh = instancePart->GetMesh();
            if (instancePart->GetShader()) shader = instancePart->GetShader();
            shaderInstance = instancePart->GetShaderInstance();
            // With a simple instance a part must be visible in both the instance and the model.
            // With a skeletal instance only the instance's flag counts, so it can show a part that
            // the model hides.
            if (simple && !(part->GetPartFlags() & FModel::PART_VISIBLE)) continue;
        } else if (!(part->GetPartFlags() & FModel::PART_VISIBLE)) {
            continue;
        }
        // Nothing fills the default shader: a part without any shader has
        // nothing to draw it.
        if (!shader || !mesh) continue;

        // The cast holds because skinned implies that the parts came from the skeletal instance,
        // and a null instance part has already ended the loop.
        FSkeletalModelInstance::SkeletalPart* bonePart =
            skinned ? static_cast<FSkeletalModelInstance::SkeletalPart*>(instancePart) : nullptr;
        FMatrix4 world;
        if (!skinned) {
            // The part's own matrix comes first in the product, so it is applied before the
            // entity's transform. Swapping the two would move the part about the wrong origin.
            world = part->GetLocalMatrix() * entity->GetTransform();
        } else if (part->GetPartFlags() & FModel::PART_RIGID_BONE) {
            // A rigid part follows a single bone, whose matrix goes into the world matrix. The
            // sign is tested before the cast to unsigned: with 20 matrices, bones 0 to 19 are
            // accepted, while -1 and 20 fall back to the local matrix.
            int32_t bone = bonePart->GetBoneIndex();
            if (bonePart->GetSkinPalettePtr() && bone >= 0 && uint32_t(bone) < bonePart->GetSkinPaletteCount()) {
                world = bonePart->GetSkinPalettePtr()[bone] * entity->GetTransform();
            } else {
                // Without bone matrices the part stays where the model puts it.
                world = part->GetLocalMatrix() * entity->GetTransform();
            }
        } else {
            // A part deformed by several bones gets only the entity's transform here, because its
            // bone matrices are copied into the record further down.
            world = entity->GetTransform();
        }

        // The shader's flag decides the list, and with it the drawing order: Finish draws the
        // no-depth-write meshes after the others.
        FTArray<Mesh>& list = (shader->GetShaderFlags() & FShader::Flag::NoDepthWrite) ? m_Scene.NoDepthWriteMeshes
                                                                                          : m_Scene.Meshes;
        // The reference points into the list's storage, so nothing may be added to that list while
        // the record is being filled.
        int index = list.Add(1);
        Mesh& record = list[index];
        record.MeshResource = mesh;
        record.FirstFace = 0;
        record.FaceCount = 0xFFFFFFFFu;
        record.WorldMatrix = world;
        const FColorVec4& tint = entity->GetColor();
        record.TintColor = FVector4(tint.r, tint.g, tint.b, tint.a);
        record.ShaderInstance = shaderInstance;
        record.BoneMatrixCount = 0;
        record.MorphWeightCount = 0;
        record.Shader = shader;
        // The sort key is measured from the centre of the mesh's bounding box, moved into world
        // space and then into view space, where the camera is the origin. A centre at (3, 0, 4) in
        // view space gives 9 + 0 + 16 = 25. No square root is taken, as only the order matters.
        // Without a scene the view is the identity and the distance is from the world's origin.
        FVector3 centre = mesh->GetBoundingBox().centre;
        FVector3 inWorld, inView;
        FtVec3TransformCoord(&inWorld, &centre, &world);
        FtVec3TransformCoord(&inView, &inWorld, scene ? scene->GetViewMatrixPtr() : &FMatrix4::IDENTITY);
        float distance = inView.x * inView.x + inView.y * inView.y + inView.z * inView.z;
        // A distance that is not a number would break the sort's order.
        record.SortDistance = std::isfinite(distance) ? distance : 0.0f;
        if (skinned) {
            record.SubChannelID = bonePart->GetSubChannelID();
            // Rigid parts are left out because their bone is already in the world matrix; copying
            // the palette as well would apply it twice.
            if (!(part->GetPartFlags() & FModel::PART_RIGID_BONE) && bonePart->GetSkinPalettePtr() &&
                bonePart->GetSkinPaletteCount()) {
                const uint32_t count = bonePart->GetSkinPaletteCount();
                // A nonzero result means that the palette was longer than the record can hold. The
                // part is still drawn with the matrices that fit, and the logged bit keeps the
                // warning from repeating every frame.
                if (FShader::StaticCopyBoneMatrices(&record, bonePart->GetSkinPalettePtr(), count)) {
                    if (!(m_LoggedProblems & kLoggedBoneCut))
                        FtGetTextDevice()->Logf(FTextDevice::FORMAT_WARNING,
                                                L"DefaultRenderer: %u bone matrices cut to %d\n", count,
                                                FShader::MAX_BONE_MATRICES);
                    m_LoggedProblems |= kLoggedBoneCut;
                }
            }
            if (bonePart->GetMorphPalettePtr() && bonePart->GetMorphPaletteCount()) {
                const uint32_t count = bonePart->GetMorphPaletteCount();
                if (FShader::StaticCopyMorphWeights(&record, bonePart->GetMorphPalettePtr(), count)) {
                    if (!(m_LoggedProblems & kLoggedMorphCut))
                        FtGetTextDevice()->Logf(FTextDevice::FORMAT_WARNING,
                                                L"DefaultRenderer: %u morph weights cut to %d\n", count,
                                                FShader::MAX_MORPH_WEIGHTS);
                    m_LoggedProblems |= kLoggedMorphCut;
                }
            }
        }
        // The references are taken at the end, after the last point where a part can be skipped,
        // so every reference belongs to a record that ReleaseFrame will visit.
        mesh->AddRef();
        shader->AddRef();
    }

    if (m_DebugFlags & DebugFlag::DrawCollisionGeometry) DrawCollisionGeometry(scene, entity);
    if (m_DebugFlags & DebugFlag::DrawTags) DrawTags(scene, entity);
}

// Queues the system's clusters that are not hidden, have particles in the given buffer and have a
// shader. The lock is held while the cluster's shader and count are read and is dropped on both
// outcomes.
void FDefaultRenderer::DrawParticles(FScene*, FParticleSystem* system, int32_t bufferIndex) {
    if (!system) return;
    for (int i = 0; i < system->GetClusterCount(); i++) {
        FParticleCluster* cluster = system->GetCluster(i);
        if (!cluster || (cluster->GetClusterFlags() & FParticleCluster::Flag::Hidden)) continue;
        cluster->Lock();
        FShader* shader = cluster->GetShader() ? cluster->GetShader() : m_pDefaultShader;
        // A cluster without any shader has nothing to draw it.
        if (cluster->GetParticleCount(bufferIndex) != 0 && shader) {
            // The world matrix is the identity, so clusters are drawn without any further
            // placement of their own.
            Cluster record = {cluster, shader, FMatrix4::IDENTITY};
            FTArray<Cluster>& list = (shader->GetShaderFlags() & FShader::Flag::NoDepthWrite)
                                         ? m_Scene.NoDepthWriteClusters
                                         : m_Scene.Clusters;
            list.PushBack(record);
            // Only the cluster is referenced. ReleaseFrame relies on this and leaves the shader
            // alone; a reference added here for the shader would need a matching release there.
            cluster->AddRef();
        }
        cluster->Unlock();
    }
}

int FDefaultRenderer::StaticCompareMeshes(const Mesh* a, const Mesh* b) {
    bool opaqueA = IsOpaque(a->Shader);
    bool opaqueB = IsOpaque(b->Shader);
    // Opaque records go before translucent ones whatever their distance, so that translucent
    // surfaces blend over what is already drawn.
    if (opaqueA != opaqueB) return opaqueA ? -1 : 1;
    float d = a->SortDistance - b->SortDistance;
    if (!opaqueA) {
        // Translucent records sort farthest first. Keys 25 and 16 give d = 9 and a result of -1,
        // which puts the one at 25 first. Keys less than 0.001 apart count as equal.
        if (std::fabs(d) < kSortTolerance) return 0;
        return d >= 0.0f ? -1 : 1;
    }
    // Ordering opaque records by shader address and then mesh address puts records that share them
    // side by side. The addresses mean nothing beyond grouping, so the order of the groups can
    // differ between runs. Distance decides only within a group.
    if (a->Shader != b->Shader) return a->Shader < b->Shader ? -1 : 1;
    if (a->MeshResource != b->MeshResource) return a->MeshResource < b->MeshResource ? -1 : 1;
    return d < 0.0f ? -1 : 1;
}

// Draws the list in its sorted order. Shader and mesh stay locked across the ambient pass and all
// light passes of a record, then are unlocked in reverse order. Without a light list only the
// ambient pass runs.
void FDefaultRenderer::DrawMeshes(Scene* scene, FTArray<Light>* lights, FTArray<Mesh>* list) {
    if (!list) return;
    for (int i = 0; i < list->GetCount(); i++) {
        Mesh& record = (*list)[i];
        record.Shader->Lock();
        record.MeshResource->Lock();
        record.Shader->DrawAmbientPass(scene, AsShaderMesh(record), 1, sizeof(Mesh));
        if (lights) {
            for (int l = 0; l < lights->GetCount(); l++) {
                record.Shader->DrawLightPass(scene, &(*lights)[l], AsShaderMesh(record), 1, sizeof(Mesh));
            }
        }
        record.MeshResource->Unlock();
        record.Shader->Unlock();
    }
}

// Rebuilds each cluster's mesh for the current view and draws it at once. Clusters are drawn in
// the order they were collected; only the particles inside one can be sorted.
void FDefaultRenderer::DrawClusters(Scene* scene, FTArray<Light>* lights, int noDepthWrite) {
    FTArray<Cluster>& list = noDepthWrite == 1 ? scene->NoDepthWriteClusters : scene->Clusters;
    FGraphicsDevice* device = scene->GetGraphicsDevice();
    if (noDepthWrite == 1 && device) device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
    for (int i = 0; i < list.GetCount(); i++) {
        Cluster& record = list[i];
        FParticleCluster* cluster = record.pCluster;
        cluster->Lock();
        int sort = (cluster->GetClusterFlags() & FParticleCluster::Flag::SortParticles) ? 1 : 0;
        // This renderer always rebuilds and draws the first buffer.
        cluster->UpdateMesh(record.WorldMatrix, scene->m_InverseViewMatrix, sort, 0);
        // Clusters have no ready-made shader record, so one is built here and lives just for this
        // draw. The face count is read after UpdateMesh, because the rebuild can change it; a
        // negative count becomes 0 instead of wrapping to a huge unsigned number.
        FShader::Mesh mesh;
        std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
        mesh.MeshResource = cluster->GetMesh();
        mesh.FirstFace = 0;
        int32_t faces = cluster->GetFaceCount(0);
        mesh.FaceCount = faces > 0 ? uint32_t(faces) : 0;
        mesh.WorldMatrix = record.WorldMatrix;
        mesh.TintColor = FVector4(1.0f, 1.0f, 1.0f, 1.0f);
        mesh.ShaderInstance = nullptr;
        if (mesh.MeshResource) {
            record.pShader->Lock();
            if (faces > 0) {
                mesh.MeshResource->Lock();
                record.pShader->DrawAmbientPass(scene, &mesh, 1, sizeof mesh);
                mesh.MeshResource->Unlock();
            }
            // Light passes run only for clusters flagged as lit; the others get the ambient pass
            // alone.
            if ((cluster->GetClusterFlags() & FParticleCluster::Flag::LitParticles) && lights) {
                for (int l = 0; l < lights->GetCount(); l++) {
                    record.pShader->DrawLightPass(scene, &(*lights)[l], &mesh, 1, sizeof mesh);
                }
            }
            record.pShader->Unlock();
        }
        cluster->Unlock();
    }
    // Leaves depth writing on, whatever it was before the call. Finish allows for that by turning
    // it off again afterwards.
    if (noDepthWrite == 1 && device) device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 1);
}

// Draws the collected frame and leaves the lists empty. The caller's render target is saved first
// and put back before post-processing.
void FDefaultRenderer::Finish() {
    FGraphicsDevice* device = m_Scene.GetGraphicsDevice();
    if (!device) {
        // Nothing can be drawn; what was collected must not pile up frame after frame.
        ReleaseFrame();
        // ReleaseFrame does not touch the debug lines and labels, so they are emptied here. This
        // exit also leaves m_LastFrameTime as it was, so the next drawn frame's time covers the
        // skipped ones too.
        m_aLines.Empty(-1);
        m_aTexts.Empty(-1);
        return;
    }
    // The time is read once and used for the frame time, the sky's turn and the stored last time,
    // so the three agree. A step from 1,000,000 to 1,016,000 microseconds gives a frame time of
    // 0.016 seconds.
    uint64_t now = NowMicroseconds();
    // A frame time from before a run by steps began may lie ahead of its
    // run time: that frame adapts by nothing rather than by a wrapped time.
    float dt = now >= m_LastFrameTime ? float(double(now - m_LastFrameTime) * 0.000001) : 0.0f;

    FEnvironment* environment = m_Scene.GetEnvironment();
    // Fog start and end go into x and y of the fog plane, and the fog end into x of the
    // depth-of-field plane. Without an environment they come from the camera's far distance: 1000
    // gives fog from 250 to 1000 and a depth-of-field distance of 2000. The fog colour then keeps
    // the value it had.
    if (m_pGame && environment) {
        m_FogColor = environment->GetFogColor();
        m_FogPlane = FVector4(environment->GetFogStart(), environment->GetFogEnd(), 0.0f, 0.0f);
        m_DOFPlane = FVector4(environment->GetFogEnd(), 0.0f, 0.0f, 0.0f);
    } else {
        float farDistance = m_Scene.m_Far;
        m_FogPlane = FVector4(0.25f * farDistance, farDistance, 0.0f, 0.0f);
        m_DOFPlane = FVector4(2.0f * farDistance, 0.0f, 0.0f, 0.0f);
    }

    // Sorting has to wait until here, when all records are in. Both the pre-pass and the colour
    // passes below use this order.
    m_Scene.Meshes.Sort(CompareMeshRecords, nullptr);
    m_Scene.NoDepthWriteMeshes.Sort(CompareMeshRecords, nullptr);

    FTexture* savedTarget = device->GetRenderTarget();
    FTexture* savedDepth = device->GetDepthTarget();
    FGraphicsDevice::Viewport viewport;
    std::memset(&viewport, 0, sizeof viewport);
    device->GetViewport(&viewport);
    device->Enable(FGraphicsDevice::STATE_SCISSORTEST, 0);

    if (m_ProgramsPending) {
        BuildPrograms();
        m_ProgramsPending = 0;
        m_AdaptationPending = 1;
    }
    // Compares with the viewport just read, so the targets are brought up to date before the
    // pre-pass and the scene use them.
    if (viewport.Width != m_TargetWidth || viewport.Height != m_TargetHeight) {
        ResolutionChanged(int(viewport.Width), int(viewport.Height));
    }

    // Depth pre-pass.
    device->SetDepthTarget(savedDepth);
    // The pre-pass keeps the caller's depth target and renders into the depth texture. The
    // viewport is set after the target, so that it applies to the new one.
    device->SetRenderTarget(m_pDepthTexture, 0);
    device->SetViewport(viewport);
    device->Clear(7, FVector4(0.0f, 0.0f, 0.0f, 0.0f));
    for (FTArray<Mesh>* list : {&m_Scene.Meshes, &m_Scene.NoDepthWriteMeshes}) {
        for (int i = 0; i < list->GetCount(); i++) {
            Mesh& record = (*list)[i];
            record.Shader->Lock();
            record.MeshResource->Lock();
            record.Shader->DrawZPass(&m_Scene, AsShaderMesh(record), 1, sizeof(Mesh));
            record.MeshResource->Unlock();
            record.Shader->Unlock();
        }
    }

    FTexture* sceneTarget = m_apTargets.GetCount() > 0 ? m_apTargets[0] : nullptr;
    // Without effects the scene goes straight to the caller's target. With any flag set it goes to
    // the first off-screen target, which the post-processing then reads.
    device->SetRenderTarget(m_EffectFlags == 0 ? savedTarget : sceneTarget, 0);
    // Depth is already laid down by the pre-pass, so the following passes start with depth writing
    // off. Depth testing is off for the background alone, which has to cover the target whatever
    // depth is stored, and comes back on before the meshes.
    device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);

    if (!environment || !environment->GetEnvironmentMap()) {
        device->Clear(FGraphicsDevice::CLEAR_COLOR, m_FogColor);
    } else {
        device->SetProgram(m_apSkyPrograms[0], 0);
        device->SetProgram(m_apSkyPrograms[1], 0);
        FMatrix4 spin;
        // The angle is 0.01 times the run time in seconds, so it reaches 1 after 100 seconds.
        FtMatrixRotationY(&spin, 0.01f * float(double(now) * 0.000001));
        // The product takes sky space through the spin into view space. Inverting it in place
        // gives the way back, from the view to the turned sky, which is what the sky program is
        // handed as four rows.
        FMatrix4 sky = spin * m_Scene.m_ViewMatrix;
        sky.Inverse();
        device->SetProgramConstantF(FGraphicsProgram::TYPE(1), 0, &sky.m[0][0], 4);
        device->SetTexture(0, environment->GetEnvironmentMap(), 0);
        device->DrawMesh(m_pSkyQuad, 0, uint32_t(-1), -1, 0);
        // Unbinds the sky map so that it does not stay in slot 0 for the draws that follow.
        device->SetTexture(0, nullptr, 0);
    }
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);

    // Meshes come before clusters, and within both kinds the no-depth-write list comes second, so
    // blended surfaces are laid over the rest.
    DrawMeshes(&m_Scene, &m_aLights, &m_Scene.Meshes);
    DrawMeshes(&m_Scene, &m_aLights, &m_Scene.NoDepthWriteMeshes);
    DrawClusters(&m_Scene, &m_aLights, 0);
    DrawClusters(&m_Scene, &m_aLights, 1);

    device->SetRenderTarget(savedTarget, 0);
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
    // Needed again because the last DrawClusters call turned depth writing on.
    device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
    if (m_EffectFlags != 0) RunPostProcessing(device, savedTarget, dt);
    device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 1);
    device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 1);
    m_LastFrameTime = now;

    // Runs after post-processing, when no pass needs the records any more. The debug lines and
    // labels are in lists of their own, so they are still there for DrawDebug.
    ReleaseFrame();
    DrawDebug(device);
}

// Gives back one light reference per light record, a mesh and a shader reference per mesh record,
// and a cluster reference per cluster record, then empties the lists. The environment is cleared
// too, so the scene does not carry it into the next frame.
void FDefaultRenderer::ReleaseFrame() {
    for (int i = 0; i < m_aLights.GetCount(); i++) FtSafeRelease(m_aLights[i].LightObject);
    m_aLights.Empty(-1);
    for (FTArray<Mesh>* list : {&m_Scene.Meshes, &m_Scene.NoDepthWriteMeshes}) {
        for (int i = 0; i < list->GetCount(); i++) {
            FtSafeRelease((*list)[i].MeshResource);
            FtSafeRelease((*list)[i].Shader);
        }
        list->Empty(-1);
    }
    for (FTArray<Cluster>* list : {&m_Scene.Clusters, &m_Scene.NoDepthWriteClusters}) {
        for (int i = 0; i < list->GetCount(); i++) FtSafeRelease((*list)[i].pCluster);
        list->Empty(-1);
    }
    m_Scene.SetEnvironment(nullptr);
}
