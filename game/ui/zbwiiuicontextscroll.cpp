/*
 * Plays one skeletal clip to open a model and another to close it. Init queues the model and both
 * clips, and EventJobDone builds an instance around a cloned skeleton which the clips share.
 * PlayIntro and PlayOutro rewind clip and clock, Tick advances the clock while the neighbouring
 * screens allow it, PreDraw poses the clip at that time and rebuilds the skins, and Render draws
 * the result. Clips are moved in PreDraw but their end is read in Tick, so both have to run for a
 * state to finish. Until IsJobDone the slots belong to the loader.
 */
#include "game/ui/zbwiiuicontextscroll.h"

#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"

FIMPLEMENT_CLASS(ZBWiiUIContextScroll, ZBWiiUIContext)

namespace zbwiiuicontextscroll {
constexpr const char* kStorage = "UI";
constexpr uint32_t kScreenWall = 2;
constexpr uint32_t kScreenAwards = 62;
// These index kNames, so both have to keep the same order; the loop over missing clips also counts
// on the intro and the outro being neighbours.
enum NAME { NAME_MODEL, NAME_INTRO, NAME_OUTRO };

// Whatever the loader's slot holds that is not of the class is let go.
template <typename T>
void Keep(T*& slot, FClass* expected) {
    // The loader stored a plain FObject pointer here, so the slot is read as one until IsKindOf
    // has confirmed the class.
    FObject* object = reinterpret_cast<FObject*>(slot);
    if (object && !object->IsKindOf(expected)) {
        object->Release();
        slot = nullptr;
    }
}

}  // namespace zbwiiuicontextscroll

const char* const ZBWiiUIContextScroll::kNames[3] = {"MenuScrollModel", "MenuScrollIntroAnimation",
                                                     "MenuScrollOutroAnimation"};

ZBWiiUIContextScroll::~ZBWiiUIContextScroll() { ReleaseLoaded(); }

// Called by Exit and the destructor. m_pLoadedModel is normally empty by then, since EventJobDone
// passes the model on; it is filled only if the callback has not run.
void ZBWiiUIContextScroll::ReleaseLoaded() {
    FtSafeRelease(m_pIntroAnimation);
    FtSafeRelease(m_pOutroAnimation);
    FtSafeRelease(m_pLoadedModel);
}

// Returns 0 without a loader or a job. IsJobDone then guards the clips and the model in Tick,
// PreDraw and Render.
int ZBWiiUIContextScroll::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextscroll;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return 0;
    job->SetOuter(this);
    job->LoadResource(kStorage, kNames[NAME_MODEL], reinterpret_cast<FObject**>(&m_pLoadedModel));
    job->LoadResource(kStorage, kNames[NAME_INTRO], reinterpret_cast<FObject**>(&m_pIntroAnimation));
    job->LoadResource(kStorage, kNames[NAME_OUTRO], reinterpret_cast<FObject**>(&m_pOutroAnimation));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextScroll::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextScroll::Exit() {
    ReleaseLoaded();
    m_SkinUpdates = 0;
    ZBWiiUIContext::Exit();
}

void ZBWiiUIContextScroll::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextscroll;
    Keep(m_pLoadedModel, FSkeletalModel::StaticGetClass());
    Keep(m_pIntroAnimation, FSkeletalAnimation::StaticGetClass());
    Keep(m_pOutroAnimation, FSkeletalAnimation::StaticGetClass());
    // The model moves from the loader's slot to m_pMenuModel through SetMenuModel, and then the
    // slot's own reference is dropped. The check below therefore looks at m_pMenuModel.
    if (m_pLoadedModel) {
        SetMenuModel(m_pLoadedModel);
        FtSafeRelease(m_pLoadedModel);
    }
    const char* const required[1] = {kNames[NAME_MODEL]};
    // Only the model is required. A missing clip is logged in the loop below and the scroll still
    // works, opening or closing without movement.
    if (!EndLoading(kStorage, required, 1, [&](int) { return m_pMenuModel != nullptr; })) return;
    for (int i = NAME_INTRO; i <= NAME_OUTRO; i++) {
        if (i == NAME_INTRO ? m_pIntroAnimation : m_pOutroAnimation) continue;
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextScroll: the storage \"%hs\" lacks \"%hs\"; the scroll %hs at once\n",
               kStorage, kNames[i], i == NAME_INTRO ? "opens" : "closes");
    }

    FSkeletalModelInstance* instance = static_cast<FSkeletalModelInstance*>(FObject::StaticConstructObject(
        FSkeletalModelInstance::StaticGetClass(), this, FName::NONE, FName::NONE, FLAG_ANONYMOUS));
    if (!instance) return;
    instance->Init(m_pMenuModel);
    SetModelInstance(instance);
    instance->Release();
    // The clips pose a skeleton of the scroll's own, a copy of the model's.
    FSkeleton* skeleton = static_cast<FSkeletalModel*>(m_pMenuModel)->GetSkeleton();
    // Posing the model's own skeleton would change it for whatever else uses that model.
    FObject* copy = skeleton ? skeleton->Clone(FName::NONE, FName::NONE, this, 1, 1) : nullptr;
    if (copy && copy->IsKindOf(FSkeleton::StaticGetClass())) {
        instance->SetSkeleton(static_cast<FSkeleton*>(copy));
        // Both clips write into the same copy, so the outro carries on with the skeleton that the
        // instance already shows.
        for (FSkeletalAnimation* clip : {m_pIntroAnimation, m_pOutroAnimation}) {
            if (clip) clip->SetSkeleton(static_cast<FSkeleton*>(copy));
        }
    }
    // This also disposes of a clone that turned out not to be an FSkeleton.
    if (copy) copy->Release();
    // A PlayIntro or PlayOutro before now set only the state and the clock:
    // the clip of that state starts now.
    StartClip(State == DISPLAY_OUTRO);
    if (skeleton) {
        // Each part needs one matrix per bone. A palette that had to be resized is filled with
        // identity matrices, so it holds usable values before the first pose; one that already has
        // the right size keeps its contents.
        const uint32_t bones = uint32_t(skeleton->GetBoneCount());
        for (int i = 0; i < instance->GetPartCount(0); i++) {
            auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, i));
            const FModel::ModelPart* modelPart = m_pMenuModel->GetPart(0, i);
            if (!part || !modelPart) continue;
            if (part->GetSkinPaletteCount() != bones && part->SetSkinPaletteCount(bones)) {
                for (uint32_t b = 0; b < bones; b++) part->GetSkinPalettePtr()[b] = FMatrix4::IDENTITY;
            }
            // Each part skinned here poses its mesh into a sub-channel of its own.
            FMesh* mesh = part->GetMesh() ? part->GetMesh() : modelPart->GetMesh();
            // Parts marked PART_RIGID_BONE are left out and get no sub-channel.
            if (mesh && !(modelPart->GetPartFlags() & FModel::PART_RIGID_BONE)) {
                part->SetSubChannelID(mesh->GenerateSubChannelID());
            }
        }
    }
}

void ZBWiiUIContextScroll::StartClip(bool outro) {
    // Until the job is done the slots are the loader's.
    if (!IsJobDone()) return;
    FSkeletalAnimation* clip = outro ? m_pOutroAnimation : m_pIntroAnimation;
    if (!clip) return;
    // Puts a clip that ran out earlier back to its start; otherwise Tick could take the old
    // CLIPSTATE_DEAD for the end of the new run.
    clip->Reset();
    if (m_pModelInstance && clip->GetSkeleton()) {
        static_cast<FSkeletalModelInstance*>(m_pModelInstance)->SetSkeleton(clip->GetSkeleton());
    }
}

bool ZBWiiUIContextScroll::StaticClipEnded(const FSkeletalAnimation* clip) {
    // A clip that is not there has nothing left to play.
    return !clip || clip->ClipState == FAnimation::CLIPSTATE_DEAD;
}

// Clip and clock go back together: PreDraw hands m_AnimationClock to the clip as its time, so a
// leftover value would start the movement part of the way through.
void ZBWiiUIContextScroll::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    m_AnimationClock = 0.0f;
    StartClip(false);
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextScroll::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    m_AnimationClock = 0.0f;
    StartClip(true);
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextScroll::Tick(float dt) {
    using namespace zbwiiuicontextscroll;
    ZBWiiUIContext::Tick(dt);
    switch (State) {
        case DISPLAY_INTRO: {
            // An absent wall, like one the window does not draw, does not hold the scroll.
            ZBWiiUIContext* wall = m_pGame ? m_pGame->GetUIContext(kScreenWall) : nullptr;
            // While the wall is still on its way, break leaves clock and state alone and PreDraw
            // keeps posing the clip at the time reached so far, 0 for a fresh intro.
            if (!IsJobDone() || (wall && wall->IsInWindow() && wall->GetState() != DISPLAY_SHOWN)) break;
            // The clip follows in the next PreDraw, so its end is noticed one tick late. With
            // ticks of 0.25 and a clip that dies at 1.0, the fourth tick brings the clock to 1.0,
            // PreDraw ends the clip, and the fifth tick sets DISPLAY_SHOWN.
            m_AnimationClock += dt;
            if (StaticClipEnded(m_pIntroAnimation)) SetState(DISPLAY_SHOWN);
            break;
        }
        case DISPLAY_OUTRO: {
            ZBWiiUIContext* awards = m_pGame ? m_pGame->GetUIContext(kScreenAwards) : nullptr;
            // The roll-up waits in the same way until the awards screen is hidden; an absent
            // awards screen does not hold it.
            if (!IsJobDone() || (awards && awards->GetState() != DISPLAY_HIDDEN)) break;
            m_AnimationClock += dt;
            if (StaticClipEnded(m_pOutroAnimation)) SetState(DISPLAY_OUTRO_DONE);
            break;
        }
        case DISPLAY_OUTRO_DONE:
            // Both flags are lowered along with the move to DISPLAY_HIDDEN, so the closed scroll
            // no longer counts as active or visible.
            UIContextFlags &= ~uint32_t(FLAG_ACTIVE | FLAG_VISIBLE);
            SetState(DISPLAY_HIDDEN);
            break;
        default: break;
    }
}

void ZBWiiUIContextScroll::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsJobDone()) return;
    // In the other states no clip is moved; those that get past the test below rebuild the skins
    // from the pose the skeleton already has.
    FSkeletalAnimation* clip = State == DISPLAY_INTRO ? m_pIntroAnimation : State == DISPLAY_OUTRO ? m_pOutroAnimation : nullptr;
    if (clip) clip->Update(m_AnimationClock);
    // Standing still, the scroll keeps the skins it has.
    if (State == DISPLAY_SHOWN || !m_pMenuModel || !m_pModelInstance ||
        !m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
        return;
    }
    auto* instance = static_cast<FSkeletalModelInstance*>(m_pModelInstance);
    FSkeleton* skeleton = instance->GetSkeleton();
    if (!skeleton) return;
    m_SkinUpdates++;
    FtPoseSkeletalParts(m_pMenuModel, instance);
}

void ZBWiiUIContextScroll::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    if (device && camera && IsJobDone() && m_pMenuModel && m_pModelInstance) {
        // The model is drawn through a local scene with the UI camera; the scene passed in goes to
        // the base alone, after the model.
        FScene scroll(device, camera);
        m_pGame->DrawModelInstance(&scroll, m_pMenuModel, m_pModelInstance, FMatrix4::IDENTITY, m_pGame->GetUILight());
    }
    ZBWiiUIContext::Render(scene);
}
