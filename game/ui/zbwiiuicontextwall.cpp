/*
 * Draws a menu background made of a model and a particle system, in a scene of its own seen
 * through the game's UI camera. Init loads both directly from storage, and the wall can do without
 * the particles but not without the model. PlayIntro sets the intro state, the first PreDraw after
 * it turns that into the shown state and starts the particles, and Tick advances them from then
 * on. On the way out, Tick asks the scroll screen to close too and hides the wall once that is
 * done.
 */
#include "game/ui/zbwiiuicontextwall.h"

#include <cstring>

#include "engine/app/model.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/graphics/scene.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/wiishader.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"

FIMPLEMENT_CLASS(ZBWiiUIContextWall, ZBWiiUIContext)

namespace zbwiiuicontextwall {
constexpr uint32_t kScreenScroll = 5;
// Indices into kNames, so the two have to stay in the same order.
enum NAME { NAME_MODEL, NAME_PARTICLES };

// The object of that name in "Intro" when it is of the class (one
// reference), else null.
template <typename T>
T* LoadIntro(const char* name) {
    // An object of the wrong class is released before null is returned; otherwise the reference
    // from the load would be lost.
    FObject* object = FStorage::StaticLoadObject("Intro", name, uint32_t(-1), 0);
    if (object && object->IsKindOf(T::StaticGetClass())) return static_cast<T*>(object);
    if (object) object->Release();
    return nullptr;
}
}  // namespace zbwiiuicontextwall

const char* const ZBWiiUIContextWall::kNames[2] = {"MenuWallModel", "UIPSys"};

ZBWiiUIContextWall::~ZBWiiUIContextWall() { FtSafeRelease(m_pParticleSystem); }

// Loads without a job, so EndLoading can be called before returning. The result is 1 even when
// something is missing.
int ZBWiiUIContextWall::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextwall;
    ZBWiiUIContext::Init(game);
    FModel* model = LoadIntro<FModel>(kNames[NAME_MODEL]);
    m_pParticleSystem = LoadIntro<FParticleSystem>(kNames[NAME_PARTICLES]);
    if (model) {
        SetMenuModel(model);
        // SetMenuModel has the model by now, so the load's reference is given up; the instance
        // below is handled in the same way. The particle system differs: its reference stays in
        // the member until Exit or the destructor.
        model->Release();
        FSimpleModelInstance* instance = static_cast<FSimpleModelInstance*>(FObject::StaticConstructObject(
            FSimpleModelInstance::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 4));
        if (instance) {
            instance->Init(model);
            SetModelInstance(instance);
            instance->Release();
        }
    }
    if (!m_pParticleSystem) {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"ZBWiiUIContextWall: the storage \"Intro\" lacks \"%hs\"; the wall draws its model alone\n",
               kNames[NAME_PARTICLES]);
    } else if (FParticleEmitter* emitter = m_pParticleSystem->GetEmitter(0)) {
        // Emitter 0 is enabled here, but the system does not play until PreDraw starts it.
        emitter->Enable(1);
    }
    // The model is what the wall is: without it the wall closes when shown.
    const char* const required[1] = {kNames[NAME_MODEL]};
    // The one listed name stands for both the model and its instance, so a failed instance is
    // reported as a missing model. The index is ignored because the list has a single entry.
    EndLoading("Intro", required, 1, [&](int) { return m_pMenuModel != nullptr && m_pModelInstance != nullptr; });
    return 1;
}

void ZBWiiUIContextWall::Exit() {
    FtSafeRelease(m_pParticleSystem);
    ZBWiiUIContext::Exit();
}

void ZBWiiUIContextWall::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    m_AnimationClock = 0.0f;
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextWall::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    m_AnimationClock = 0.0f;
    SetState(DISPLAY_OUTRO);
}

// The intro lasts until the first PreDraw. The state changes before Play, so later calls return
// early and do not start the particles again.
void ZBWiiUIContextWall::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (State != DISPLAY_INTRO) return;
    SetState(DISPLAY_SHOWN);
    if (m_pParticleSystem) m_pParticleSystem->Play();
}

void ZBWiiUIContextWall::Tick(float dt) {
    ZBWiiUIContext::Tick(dt);
    ZBWiiUIContext* scroll = m_pGame ? m_pGame->GetUIContext(zbwiiuicontextwall::kScreenScroll) : nullptr;
    switch (State) {
        case DISPLAY_SHOWN:
            if (IsJobDone() && m_pParticleSystem) m_pParticleSystem->Tick(dt, 0);
            break;
        case DISPLAY_OUTRO:
            // The scroll is asked to close when it is fully shown or stands in no window. In
            // another state inside a window it is left to itself, and the next case waits until it
            // is hidden.
            if (scroll && (scroll->GetState() == DISPLAY_SHOWN || !scroll->IsInWindow())) scroll->PlayOutro();
            SetState(DISPLAY_OUTRO_DONE);
            break;
        case DISPLAY_OUTRO_DONE:
            // A scroll that stands in no window is ticked by nobody and never
            // closes: the wall does not wait for it.
            if (scroll && scroll->IsInWindow() && scroll->GetState() != DISPLAY_HIDDEN) break;
            // Reached in the tick after the outro at the earliest, since the step before it ends
            // its own tick.
            UIContextFlags &= ~uint32_t(FLAG_ACTIVE | FLAG_VISIBLE);
            SetState(DISPLAY_HIDDEN);
            break;
        default: break;
    }
}

// Accepts clusters that are not hidden, hold particles and have an unlit Wii shader. DrawClusters
// casts the shader without checking it again and depends on this test.
bool ZBWiiUIContextWall::StaticDrawsCluster(const FParticleCluster* cluster) {
    if (!cluster || (cluster->GetClusterFlags() & FParticleCluster::Flag::Hidden)) return false;
    if (cluster->GetParticleCount(0) <= 0) return false;
    FShader* shader = cluster->GetShader();
    if (!shader || !shader->IsKindOf(FWiiShader::StaticGetClass())) return false;
    return (static_cast<FWiiShader*>(shader)->GetWiiShaderFlags() & FWiiShader::FLAG_UNLIT) != 0;
}

// Returns how many clusters were drawn, and 0 without a scene, a device or a particle system.
int ZBWiiUIContextWall::DrawClusters(FScene* scene) {
    FGraphicsDevice* device = scene ? scene->GetGraphicsDevice() : nullptr;
    if (!device || !m_pParticleSystem) return 0;
    int drawn = 0;
    for (int32_t i = 0; i < m_pParticleSystem->GetClusterCount(); i++) {
        FParticleCluster* cluster = m_pParticleSystem->GetCluster(i);
        if (!StaticDrawsCluster(cluster)) continue;
        const int sort = (cluster->GetClusterFlags() & FParticleCluster::Flag::SortParticles) ? 1 : 0;
        // The mesh faces the camera: UpdateMesh takes the camera's place in the world.
        cluster->UpdateMesh(FMatrix4::IDENTITY, scene->m_InverseViewMatrix, sort, 0);
        // Read after UpdateMesh, so the count belongs to the mesh just built; a cluster with no
        // faces or no mesh is skipped.
        const int32_t faces = cluster->GetFaceCount(0);
        if (faces <= 0 || !cluster->GetMesh()) continue;
        FShader::Mesh record;
        // Clears the whole record, so the fields not set below reach the shader as zero.
        std::memset(static_cast<void*>(&record), 0, sizeof record);
        record.MeshResource = cluster->GetMesh();
        record.FirstFace = 0;
        record.FaceCount = uint32_t(faces);
        record.WorldMatrix = FMatrix4::IDENTITY;
        record.TintColor = FVector4(1.0f, 1.0f, 1.0f, 1.0f);
        // Both depth states are saved, switched off for the draw and put back as they were, so
        // later drawing is not affected. With the depth test off, the particles cover whatever was
        // drawn before them.
        const int depthTest = device->IsEnabled(FGraphicsDevice::STATE_DEPTHTEST);
        const int depthWrite = device->IsEnabled(FGraphicsDevice::STATE_DEPTHWRITE);
        device->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
        device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, 0);
        static_cast<FWiiShader*>(cluster->GetShader())->DrawAmbientPass(scene, &record, 1, sizeof record);
        device->Enable(FGraphicsDevice::STATE_DEPTHTEST, depthTest);
        device->Enable(FGraphicsDevice::STATE_DEPTHWRITE, depthWrite);
        drawn++;
    }
    return drawn;
}

void ZBWiiUIContextWall::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    if (device && camera && IsJobDone() && m_pMenuModel) {
        FScene wall(device, camera);
        // The model goes first: the particles ignore depth and write none, so a model drawn after
        // them would paint over them.
        m_pGame->DrawModelInstance(&wall, m_pMenuModel, m_pModelInstance, FMatrix4::IDENTITY, m_pGame->GetUILight());
        DrawClusters(&wall);
    }
    // The base draws into the scene it was given, whether or not the wall itself could be drawn.
    ZBWiiUIContext::Render(scene);
}
