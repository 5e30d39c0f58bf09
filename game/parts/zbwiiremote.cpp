/*
 * Loads a skeletal model with its gesture clips and plays a list of them in a loop. Init queues
 * one job that fills m_pModel and m_apAnimations; EventJobDone checks what arrived and hands it to
 * InstallLoaded, which builds the instance and raises m_Loaded, without which Tick, PreDraw and
 * Render do nothing. In a frame Tick moves the time and the list position, PreDraw poses the
 * skeleton at that time and Render draws it. The play list holds slot indices, so names matter
 * only when a gesture is added.
 */
#include "game/parts/zbwiiremote.h"

#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"

FIMPLEMENT_CLASS(ZBWiiRemote, FObject)

namespace zbwiiremote {

// The order must match the GESTURE values: the same index picks the name here, the slot in
// m_apAnimations and the entry in the play list.
const char* const kAnimations[ZBWiiRemote::GESTURE_COUNT] = {
    "WiiRemoteSwingAnimation",   "WiiRemotePointAnimation",    "WiiRemotePumpAnimation",
    "WiiRemoteSpecialAnimation", "WiiRemoteSawAnimation",      "WiiRemotePullUpAnimation",
    "WiiRemotePushDownAnimation", "WiiRemoteCrankAnimation",   "WiiRemoteTiltXAnimation",
    "WiiRemoteTiltZAnimation",   "WiiRemoteBeatAnimation",     "WiiRemoteHammerAnimation",
    "WiiRemoteScrewAnimation",
};

constexpr char kStorage[] = "UI";
constexpr char kModel[] = "WiiRemoteModel";

}  // namespace zbwiiremote

ZBWiiRemote::ZBWiiRemote()
    : m_pGame(nullptr),
      m_pModel(nullptr),
      m_pInstance(nullptr),
      m_pCurrentAnimation(nullptr),
      m_Position(0),
      m_Elapsed(0.0f),
      m_Visible(0),
      m_Loaded(0),
      m_Loading(0) {
    m_apAnimations.SetGrow(8);
    m_aPlayList.SetGrow(8);
}

ZBWiiRemote::~ZBWiiRemote() {
    FtSafeRelease(m_pGame);
    FtSafeRelease(m_pCurrentAnimation);
    ReleaseLoaded();
    m_apAnimations.Empty(0);
    m_aPlayList.Empty(0);
}

void ZBWiiRemote::Serialize(FArchive& archive) { FObject::Serialize(archive); }

void ZBWiiRemote::PostLoad() { FObject::PostLoad(); }

const char* ZBWiiRemote::StaticAnimationName(int index) {
    return index >= 0 && index < GESTURE_COUNT ? zbwiiremote::kAnimations[index] : nullptr;
}

// The slots stay in the array, emptied. The current clip holds a reference of its own that is not
// dropped here, so callers release it beforehand.
void ZBWiiRemote::ReleaseLoaded() {
    FtSafeRelease(m_pInstance);
    FtSafeRelease(m_pModel);
    for (int i = 0; i < m_apAnimations.GetCount(); i++) FtSafeRelease(m_apAnimations[i]);
    m_Loaded = 0;
}

void ZBWiiRemote::Init(ZBWiiGame* game) {
    if (m_Loading) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiRemote: Init while the remote model is still loading.\n");
        return;
    }
    FtReplaceCounted(m_pGame, game);
    // A second Init loads everything again.
    Reset();
    ReleaseLoaded();
    m_apAnimations.Empty(-1);
    // The slots must exist before the job is built, because it is given their addresses; growing
    // the array later could move them.
    m_apAnimations.AddZeroed(GESTURE_COUNT);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiRemote: no loader job for the remote model.\n");
        return;
    }
    job->SetOuter(this);
    // The loader writes through a plain object pointer, so a resource of another class could land
    // here. EventJobDone checks the classes before use.
    job->LoadResource(zbwiiremote::kStorage, zbwiiremote::kModel, reinterpret_cast<FObject**>(&m_pModel));
    for (int i = 0; i < GESTURE_COUNT; i++) {
        job->LoadResource(zbwiiremote::kStorage, zbwiiremote::kAnimations[i],
                          reinterpret_cast<FObject**>(&m_apAnimations[i]));
    }
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiRemote::EventJobDone));
    // Raised before the job is processed: if the callback ran inside ProcessJob, setting the flag
    // afterwards would leave it raised and block later calls of Init.
    m_Loading = 1;
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiRemote::EventJobDone(FObject*, void*) {
    m_Loading = 0;
    // A clip that did not load, or is no skeletal clip, leaves its slot empty.
    FClass* clipClass = FSkeletalAnimation::StaticGetClass();
    for (int i = 0; i < m_apAnimations.GetCount(); i++) {
        FObject* loaded = reinterpret_cast<FObject*>(m_apAnimations[i]);
        if (!loaded || loaded->IsKindOf(clipClass)) continue;
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiRemote: \"%hs\" of \"UI\" is not a skeletal animation.\n",
               zbwiiremote::kAnimations[i]);
        // The slot is emptied, not removed, so the clips behind it keep their gesture index.
        m_apAnimations[i] = nullptr;
        loaded->Release();
    }
    FModel* model = m_pModel;
    if (!model || !model->IsKindOf(FSkeletalModel::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, model ? L"ZBWiiRemote: \"WiiRemoteModel\" of \"UI\" is not a skeletal model.\n"
                                                : L"ZBWiiRemote: \"WiiRemoteModel\" of \"UI\" did not load.\n");
        // The clips stay in their slots, but m_Loaded remains 0 and nothing is played or drawn.
        FtSafeRelease(m_pModel);
        return;
    }
    // Model and clips move into locals first, since InstallLoaded begins by releasing whatever the
    // members hold. It takes references of its own, and the ones from the loader are dropped after
    // it returns.
    m_pModel = nullptr;
    FSkeletalAnimation* clips[GESTURE_COUNT] = {};
    for (int i = 0; i < GESTURE_COUNT && i < m_apAnimations.GetCount(); i++) {
        clips[i] = m_apAnimations[i];
        m_apAnimations[i] = nullptr;
    }
    InstallLoaded(model, clips, GESTURE_COUNT);
    model->Release();
    for (FSkeletalAnimation* clip : clips) FtSafeRelease(clip);
}

void ZBWiiRemote::InstallLoaded(FModel* model, FSkeletalAnimation* const* animations, int count) {
    FtSafeRelease(m_pCurrentAnimation);
    ReleaseLoaded();
    m_apAnimations.Empty(-1);
    m_apAnimations.AddZeroed(GESTURE_COUNT);
    for (int i = 0; i < GESTURE_COUNT && i < count; i++) FtReplaceCounted(m_apAnimations[i], animations[i]);
    // A return from here on leaves the clips stored but m_Loaded at 0.
    if (!model || !model->IsKindOf(FSkeletalModel::StaticGetClass())) return;
    FtReplaceCounted(m_pModel, model);

    m_pInstance = new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FSkeletalModelInstance();
    if (!m_pInstance) return;
    m_pInstance->Init(model);
    // Every gesture poses a skeleton of its own, with bones of its own.
    if (FSkeleton* skeleton = m_pInstance->GetSkeleton()) {
        for (int i = 0; i < m_apAnimations.GetCount(); i++) {
            if (!m_apAnimations[i]) continue;
            FObject* copy = skeleton->Clone(FName::NONE, FName::NONE, this, 1, 1);
            if (!copy) continue;
            // The clip keeps the copy, so the reference from Clone can be dropped right after. A
            // clip whose copy failed is passed over and keeps the skeleton it had.
            m_apAnimations[i]->SetSkeleton(static_cast<FSkeleton*>(copy));
            copy->Release();
        }
    }
    // One palette entry per bone, the identity until the first pose.
    if (FSkeleton* skeleton = static_cast<FSkeletalModel*>(model)->GetSkeleton()) {
        FtSizeSkinPalettes(m_pInstance, uint32_t(skeleton->GetBoneCount()));
    }
    m_Loaded = 1;
}

// The loaded model and clips stay. m_Elapsed is left too, since StartCurrent zeroes it for the
// next gesture.
void ZBWiiRemote::Reset() {
    m_aPlayList.Empty(-1);
    m_Position = 0;
    m_Visible = 0;
    FtSafeRelease(m_pCurrentAnimation);
}

// Names are compared with clips already in their slots, so a gesture added before its clip has
// arrived is dropped without a message. Adding a name twice makes two entries, and it plays twice
// per round.
void ZBWiiRemote::AddAnimation(const FName& name) {
    for (int i = 0; i < m_apAnimations.GetCount(); i++) {
        if (m_apAnimations[i] && m_apAnimations[i]->GetName() == name) {
            m_aPlayList.PushBack(i);
            return;
        }
    }
}

// The caller must make sure m_Position lies inside the play list; Tick does so by wrapping or
// resetting it. The slot may still be empty if other clips were installed since the entry was
// added.
void ZBWiiRemote::StartCurrent() {
    const int32_t index = m_aPlayList[m_Position];
    FSkeletalAnimation* clip = index >= 0 && index < m_apAnimations.GetCount() ? m_apAnimations[index] : nullptr;
    FtReplaceCounted(m_pCurrentAnimation, clip);
    m_Elapsed = 0.0f;
    if (!clip) return;
    // Rewinds the clip, which may still be marked dead from its previous turn; Tick would then
    // move on at once.
    clip->Reset();
    // The instance has to show the skeleton this clip poses, or it would stand in the pose of the
    // gesture before.
    if (m_pInstance) m_pInstance->SetSkeleton(clip->GetSkeleton());
}

void ZBWiiRemote::Tick(float dt) {
    if (!m_Loaded) return;
    const int count = m_aPlayList.GetCount();
    if (m_pCurrentAnimation) {
        m_Elapsed += dt;
        // A play list emptied under a playing gesture keeps it (nothing to switch to).
        if (m_pCurrentAnimation->ClipState == FAnimation::CLIPSTATE_DEAD && count > 0) {
            // With three entries, position 2 goes to (2 + 1) % 3 = 0; with a single entry the
            // result is 0 again and the same gesture restarts.
            m_Position = (m_Position + 1) % count;
            StartCurrent();
        }
    }
    if (!m_pCurrentAnimation && count > 0) {
        if (m_Position < 0 || m_Position >= count) m_Position = 0;
        StartCurrent();
    }
}

void ZBWiiRemote::PreDraw() {
    if (!m_Loaded) return;
    // Takes the total time since the gesture began, not the frame's step. It has to come before
    // the palettes, which are computed from the bones it moves.
    if (m_pCurrentAnimation) m_pCurrentAnimation->Update(m_Elapsed);
    if (!m_pInstance || !m_pModel) return;
    FtPoseSkeletalParts(m_pModel, m_pInstance);
}

void ZBWiiRemote::Render(FScene*) {
    // Visibility is tested here but not in Tick or PreDraw, so a hidden remote goes on playing its
    // gestures.
    if (!m_Loaded || !m_Visible || !m_pGame) return;
    FViewport* viewport = m_pGame->GetMainViewport();
    FGraphicsDevice* graphics = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame->GetUICamera();
    if (!graphics || !camera) return;
    FScene scene(graphics, camera);
    m_pGame->DrawModelInstance(&scene, m_pModel, m_pInstance, FMatrix4::IDENTITY, m_pGame->GetUILight());
}

// Render stops at its test for the game from now on, while model and clips live until the
// destructor.
void ZBWiiRemote::Exit() { FtSafeRelease(m_pGame); }

FSkeletalAnimation* ZBWiiRemote::GetAnimation(int index) const {
    return index >= 0 && index < m_apAnimations.GetCount() ? m_apAnimations[index] : nullptr;
}

int32_t ZBWiiRemote::GetPlayListEntry(int index) const {
    return index >= 0 && index < m_aPlayList.GetCount() ? m_aPlayList[index] : -1;
}
