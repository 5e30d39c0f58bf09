/*
 * Runs an ice scene in which short scripted scenes start by themselves after a spell with nothing
 * going on. LoadRes queues the resources, largely from two tables, and EventJobDone makes the
 * instances, binds the clips, sets the particle windows and finally allows ticking. From then on
 * the props' Playing marks link everything: Tick sets them to start a scene, PreDraw runs the
 * marked props and clears the mark when a clip ends, and only then does Tick's idle time grow
 * again. PickThemePart reads the same marks to decide whether the igloo or the freezer may answer
 * a press.
 */
#include "game/themes/zbwiiice.h"

#include <algorithm>

#include "engine/app/level.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/ray.h"
#include "engine/math/vector2.h"
#include "engine/particles/particlesystem.h"
#include "game/app/zbwiigame.h"
#include "game/themes/zbwiithemeprops.h"
#include "game/themes/zbwiithemerandom.h"

FIMPLEMENT_CLASS(ZBWiiIce, ZBWiiTheme)

namespace zbwiiice {

using namespace zbwiithemeprops;

const ZBWiiTheme::Environment kEnvironment = {ZBWiiIce::THEME,
                                              5.0f,
                                              300.0f,
                                              {0.8f, 0.8f, 1.0f, 1.0f},
                                              {0.4f, 0.4f, 0.5f, 1.0f},
                                              {0.9f, 1.0f, 1.0f, 1.0f}};

// Names what LoadRes fetches for one prop.
struct PropResources {
    const char* Model;
    const char* Animation;  // null: the prop's clip is set elsewhere or it has none
};
// Row i is loaded into m_aPackages[i], so the rows must stay in the order of the PROP enum.
const PropResources kProps[ZBWiiIce::PROP_COUNT] = {
    {"IceFloe1Model", "IceFloe1Animation"},
    {"IceFloe2Model", "IceFloe2Animation"},
    {"IceFloe3Model", "IceFloe3Animation"},
    {"IceFloeBigModel", "IceFloeBigAnimation"},
    {"IceSignFloeModel", "IceSignFloeAnimation"},
    {"IceIgluModel", nullptr},
    {"IceFreezerModel", "IceFreezerAnimation"},
    {"IceFreezerDoorUpModel", nullptr},
    {"IceFreezerDoorDownModel", nullptr},
    {"IceFloeMoveModel", "IceFloeMoveAnimation"},
    {"IceSnowmanModel", "IceSnowmanAnimation"},
    {"IcePinguinRollModel", "IcePinguinRollAnimation"},
    {"IcePinguinRollSnowballModel", "IcePinguinRollSnowballAnimation"},
};

// The props whose clips end a scene; the idle time grows only while none plays.
constexpr int kScripted[] = {ZBWiiIce::PROP_FREEZER, ZBWiiIce::PROP_FLOEMOVE, ZBWiiIce::PROP_SNOWMAN,
                             ZBWiiIce::PROP_PINGUIN, ZBWiiIce::PROP_SNOWBALL};
// The props that play from the start (the floes loop, the igloo puffs once).
constexpr int kFirstScripted = ZBWiiIce::PROP_IGLU;

// One particle system tied to a prop's clip: PreDraw turns its emitters on while the clip time
// lies between Start and End.
struct WindowResources {
    int Prop;
    const char* System;
    float Start;
    float End;
};
// A prop may have several rows; they fill its windows in table order. LoadRes and EventJobDone
// both walk this table, so each system meets its own times.
const WindowResources kWindows[] = {
    {ZBWiiIce::PROP_IGLU, "IceIgluFunnelSmokePSys", 0.33f, 2.33f},
    {ZBWiiIce::PROP_PINGUIN, "IcePinguinRollSnowbalWaterSplashPSys", 8.0f, 10.0f},
    {ZBWiiIce::PROP_PINGUIN, "IcePinguinRollSnowballImpactPSys", 7.46f, 10.0f},
    {ZBWiiIce::PROP_PINGUIN, "IcePinguinRollSnowballSnowfallPSys", 5.8f, 9.0f},
};
// The smoke's window once the igloo's winner clip was picked.
constexpr float kWinnerSmokeStart = 2.88f;
constexpr float kWinnerSmokeEnd = 3.38f;
// The igloo's winner clip: a draw mod 10 above this.
constexpr int kIgluDraw = 10;
constexpr int kIgluWinnerAbove = 7;
// The water scrolls by this much of its texture a second.
constexpr float kWaterSpeed = 0.06f;
// The doors' swing at full opening time: 150 degrees over two seconds.
constexpr float kDoorSwing = -2.617994f;
// The freezer's bones that carry the doors.
constexpr int kDoorUpBone = 2;
constexpr int kDoorDownBone = 1;

// The loader takes FObject slots, so these overloads pass the address of a typed member for the
// job to fill.
FObject** Slot(FSkeletalAnimation** clip) { return reinterpret_cast<FObject**>(clip); }
FObject** Slot(FSkeletalModel** model) { return reinterpret_cast<FObject**>(model); }
FObject** Slot(FParticleSystem** system) { return reinterpret_cast<FObject**>(system); }

// The model-space transform of the skeleton's bone, identity without it.
FMatrix4 BoneOf(const FSkeleton* skeleton, int bone) {
    // Only the upper bound is tested, so the index must not be negative. Identity as the fallback
    // leaves a posed part at its tag's own place.
    return skeleton && bone < skeleton->GetBoneCount() ? skeleton->GetBoneTransform(bone) : FMatrix4::IDENTITY;
}

// The tag of the model's skeleton into out, left as it is when missing.
void ReadTag(const FSkeletalModel* model, const char* name, FMatrix4* out) {
    // Leaving out alone matters: the tag members start as identity, which remains a usable
    // transform if the tag is missing.
    if (model && model->GetSkeleton()) model->GetSkeleton()->GetBoneTag(FName(name), out);
}

}  // namespace zbwiiice

ZBWiiIce::ZBWiiIce() : ZBWiiIce(ZBWiiGame::StaticGetThemeJob()) {}

ZBWiiIce::ZBWiiIce(FObjectLoader::Job* job)
    : ZBWiiTheme(job), m_pFirePlacePSys(nullptr), m_iSceneStep(10), m_fIdleTime(0.0f), m_pIgluAnimation(nullptr),
      m_pIgluWinnerAnimation(nullptr), m_mSignTag(FMatrix4::IDENTITY), m_iWaterPart(-1),
      m_mDoorUpTag(FMatrix4::IDENTITY), m_mDoorDownTag(FMatrix4::IDENTITY), m_bFreezerGimmick(0), m_fDoorTime(0.0f) {
    // The flags stay down until the end of EventJobDone, so the theme does not tick on half-loaded
    // props.
    ClearEntityFlags(FLAG_CONSTRUCTED | FLAG_TICKABLE);
    if (!job) return;
    LoadRes(job);
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiIce::EventJobDone));
}

void ZBWiiIce::LoadRes(FObjectLoader::Job* job) {
    using namespace zbwiiice;
    if (!job) return;
    const char* const package = "Ice";
    job->LoadResource(package, "IceModel", reinterpret_cast<FObject**>(GetModelHandle()));
    job->LoadResource(package, "IceSignModel", GetSignModelSlot());
    // All models are queued here, whereas the clip loop further down skips rows without one. The
    // igloo is such a row, as its two clips go into members of their own.
    for (int i = 0; i < PROP_COUNT; i++) job->LoadResource(package, kProps[i].Model, Slot(&m_aPackages[i].Model));
    job->LoadResource(package, "IceIgluAnimation", Slot(&m_pIgluAnimation));
    job->LoadResource(package, "IceIgluWinnerAnimation", Slot(&m_pIgluWinnerAnimation));
    for (int i = 0; i < PROP_COUNT; i++) {
        if (kProps[i].Animation) job->LoadResource(package, kProps[i].Animation, Slot(&m_aPackages[i].Animation));
    }
    job->LoadResource(package, "IceFirePlacePSys", Slot(&m_pFirePlacePSys));
    // Every window first: the job keeps the addresses of their slots.
    for (const WindowResources& window : kWindows) m_aPackages[window.Prop].PSysWindows.Add(1);
    // Counts the windows already used for each prop. The igloo's row takes its window 0, and the
    // penguin's three rows take 0, 1 and 2.
    int next[PROP_COUNT] = {};
    for (const WindowResources& window : kWindows) {
        PSysPackage& slot = m_aPackages[window.Prop].PSysWindows[next[window.Prop]++];
        job->LoadResource(package, window.System, slot.GetPSysPtr());
    }
}

ZBWiiIce::~ZBWiiIce() {
    // The handlers are removed before the references go: a clip that someone else still holds
    // would otherwise call a theme that no longer exists. The props covered are those hooked in
    // EventJobDone.
    const HANDLER dead = static_cast<HANDLER>(&ZBWiiIce::EventDead);
    zbwiithemeprops::UnhookDead(m_pIgluAnimation, this, dead);
    for (int prop : zbwiiice::kScripted) zbwiithemeprops::UnhookDead(m_aPackages[prop].Animation, this, dead);
    FtSafeRelease(m_pIgluAnimation);
    FtSafeRelease(m_pIgluWinnerAnimation);
    FtSafeRelease(m_pFirePlacePSys);
    zbwiithemeprops::Release(m_aPackages, PROP_COUNT);
}

ZBWII_IMPLEMENT_CHAINED_PROP_THEME_SLOTS(ZBWiiIce)

// ---- building --------------------------------------------------------------------------

void ZBWiiIce::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiice;
    ApplyEnvironment(kEnvironment);
    m_iWaterPart = FindPart(GetModel(), "IceWaterMesh");
    ReadTag(m_aPackages[PROP_SIGNFLOE].Model, "Sign", &m_mSignTag);
    const HANDLER dead = static_cast<HANDLER>(&ZBWiiIce::EventDead);
    for (int i = 0; i < PROP_COUNT; i++) {
        ModelPackage& prop = m_aPackages[i];
        MakeInstance(this, prop, true);
        if (i == PROP_IGLU) {
            // The igloo begins with its ordinary clip; PickThemePart may exchange it for the
            // winner clip later.
            SetClip(prop, m_pIgluAnimation);
            HookDead(m_pIgluAnimation, this, dead);
        } else if (i == PROP_FREEZER) {
            ReadTag(prop.Model, "DoorUp", &m_mDoorUpTag);
            ReadTag(prop.Model, "DoorDown", &m_mDoorDownTag);
            HookDead(prop.Animation, this, dead);
        } else if (i >= PROP_FLOEMOVE) {
            // The range test relies on the floe move, the snowman, the penguin and the snowball
            // being the last props of the enum.
            HookDead(prop.Animation, this, dead);
        } else if (prop.Animation) {
            // What is left with a clip here is the five floes. Their clips cycle, so they do not
            // run out and the floes keep moving; the freezer's doors have no clip and fall
            // through.
            prop.Animation->RaiseClipFlags(FAnimation::CLIP_CYCLE);
        }
    }
    // Both igloo clips are bound to the same instance, so exchanging them on a press needs no
    // further binding.
    Bind(m_pIgluAnimation, m_aPackages[PROP_IGLU]);
    Bind(m_pIgluWinnerAnimation, m_aPackages[PROP_IGLU]);
    for (int i = 0; i < PROP_COUNT; i++) {
        // The igloo's package holds the ordinary clip that was bound just above, so it is passed
        // over here.
        if (i != PROP_IGLU) Bind(m_aPackages[i].Animation, m_aPackages[i]);
    }
    FLevel* level = GetLevel();
    AddSystem(level, m_pFirePlacePSys, true);
    // The same count as in LoadRes, so the times land in the window whose system came from the
    // same row.
    int next[PROP_COUNT] = {};
    for (const WindowResources& window : kWindows) {
        PSysPackage& slot = m_aPackages[window.Prop].PSysWindows[next[window.Prop]++];
        slot.Start = window.Start;
        slot.End = window.End;
        AddSystem(level, slot.PSys, false);
    }
    ZBWiiTheme::EventJobDone(sender, arguments);
    // Raised last, after the base has had its turn, so that the first Tick finds instances, clips
    // and windows complete.
    RaiseEntityFlags(FLAG_CONSTRUCTED | FLAG_TICKABLE);
}

void ZBWiiIce::Spawned() {
    ZBWiiTheme::Spawned();
    for (ModelPackage& prop : m_aPackages) {
        if (!prop.Entity) prop.Entity = SpawnCarrier(prop.Model, prop.Instance);
    }
    // The bound is included: props 0 to 5, the five floes and the igloo, play at once, while the
    // scripted ones wait for StartScene.
    for (int i = 0; i <= zbwiiice::kFirstScripted; i++) m_aPackages[i].Playing = 1;
}

void ZBWiiIce::Destroyed() {
    CleanUp();
    zbwiithemeprops::DestroyEntities(m_aPackages, PROP_COUNT);
    ZBWiiTheme::Destroyed();
}

void ZBWiiIce::CleanUp() {
    using namespace zbwiithemeprops;
    FLevel* level = GetLevel();
    RemoveSystem(level, m_pFirePlacePSys);
    for (ModelPackage& prop : m_aPackages) {
        for (int w = 0; w < prop.PSysWindows.GetCount(); w++) RemoveSystem(level, prop.PSysWindows[w].PSys);
    }
    for (ModelPackage& prop : m_aPackages) {
        // Besides stopping, each clip is rewound, so a prop that plays again begins at its start
        // and not where it was cut off.
        prop.Playing = 0;
        if (prop.Animation) prop.Animation->Reset();
    }
    ZBWiiTheme::CleanUp();
}

// Nothing is left to do here, because PreDraw sees the dead state of a clip itself and clears
// Playing.
void ZBWiiIce::EventDead(FObject*, void*) {}

// ---- ticking ---------------------------------------------------------------------------

void ZBWiiIce::StartScene(int step) {
    auto play = [this](int prop) {
        // Without the rewind a scene's second showing would find its clip still dead, and PreDraw
        // would end it at once.
        if (m_aPackages[prop].Animation) m_aPackages[prop].Animation->Reset();
        m_aPackages[prop].Playing = 1;
    };
    switch (step) {
        case 0:
            play(PROP_FREEZER);
            // The doors have no clip to rewind; PoseDoor places them each frame from the freezer's
            // bones.
            m_aPackages[PROP_DOORUP].Playing = 1;
            m_aPackages[PROP_DOORDOWN].Playing = 1;
            break;
        case 1:
            play(PROP_FLOEMOVE);
            break;
        case 2:
            play(PROP_SNOWMAN);
            break;
        default:
            play(PROP_PINGUIN);
            // The snowball is a prop of its own with its own clip, so both are rewound and started
            // together to stay in step.
            play(PROP_SNOWBALL);
            break;
    }
}

void ZBWiiIce::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiice;
    ZBWiiTheme::Tick(dt, input, renderStep);
    if (m_fIdleTime > IDLE_LIMIT) {
        // The step goes up before it is used and wraps round, so the scenes repeat in a fixed
        // order. It starts at 10, which makes the first scene 11 % SCENE_COUNT.
        m_iSceneStep = (m_iSceneStep + 1) % SCENE_COUNT;
        StartScene(m_iSceneStep);
        m_fIdleTime = 0.0f;
    }
    bool busy = false;
    // The doors are not in this list. They have no clip, so PreDraw does not clear their Playing,
    // and counting them would stop the idle time after the first freezer scene.
    for (int prop : kScripted) busy = busy || m_aPackages[prop].Playing;
    if (!busy) m_fIdleTime += dt;
    // The offset is worked out from the theme clock and not added up: at 10 seconds it is 0.6,
    // whatever the frame rate was.
    ScrollPart(GetModel(), m_iWaterPart, FVector2(0.0f, kWaterSpeed * m_fClock));
    if (m_bFreezerGimmick && m_aPackages[PROP_FREEZER].Playing) {
        // The doors open only while the freezer is on show. The clamp holds them at full swing,
        // and StartScene resets neither the flag nor the time, so they are still open in the
        // freezer's later rounds.
        m_fDoorTime = std::min(std::max(m_fDoorTime + dt, 0.0f), DOOR_TIME);
    }
}

// ---- drawing ---------------------------------------------------------------------------

void ZBWiiIce::PoseSignOnFloe() {
    using namespace zbwiiice;
    FSkeletalAnimation* floe = m_aPackages[PROP_SIGNFLOE].Animation;
    FSkeleton* sign = m_pSignInstance ? m_pSignInstance->GetSkeleton() : nullptr;
    if (!floe || !floe->GetSkeleton() || !sign || sign->GetBoneCount() < 1) return;
    // The sign rides on bone 1 of the floe: its tag gives the place relative to that bone, and the
    // bone carries it along.
    const FMatrix4 bone = BoneOf(floe->GetSkeleton(), 1);
    FMatrix4 placed;
    FtMatrixMultiply(&placed, &m_mSignTag, &bone);
    sign->GetBone(0)->SetTransform(placed);
}

void ZBWiiIce::PoseDoor(int prop) {
    using namespace zbwiiice;
    FSkeleton* door = m_aPackages[prop].Instance ? m_aPackages[prop].Instance->GetSkeleton() : nullptr;
    if (!door || door->GetBoneCount() < 1) return;
    FMatrix4 swing = FMatrix4::IDENTITY;
    // Half of the opening time scales the full swing: 1 second gives -1.309 radians or 75 degrees,
    // 2 seconds the whole 150. Before the gimmick the swing is identity and the door stays shut.
    if (m_bFreezerGimmick) FtMatrixRotationY(&swing, m_fDoorTime * 0.5f * kDoorSwing);
    FSkeletalAnimation* freezer = m_aPackages[PROP_FREEZER].Animation;
    // The skeleton the freezer's clip drives is preferred, then the instance's own. With neither,
    // BoneOf answers identity.
    const FSkeleton* carrier = freezer && freezer->GetSkeleton() ? freezer->GetSkeleton()
                               : m_aPackages[PROP_FREEZER].Instance ? m_aPackages[PROP_FREEZER].Instance->GetSkeleton()
                                                                    : nullptr;
    const FMatrix4 bone = BoneOf(carrier, prop == PROP_DOORUP ? kDoorUpBone : kDoorDownBone);
    const FMatrix4& tag = prop == PROP_DOORUP ? m_mDoorUpTag : m_mDoorDownTag;
    FMatrix4 tagged, posed;
    // The order matters: the swing comes first, about the door's own origin, then the tag sets the
    // door on the freezer and the bone moves it along. Swinging after the tag would throw the door
    // round a distant point.
    FtMatrixMultiply(&tagged, &swing, &tag);
    FtMatrixMultiply(&posed, &tagged, &bone);
    door->GetBone(0)->SetTransform(posed);
}

void ZBWiiIce::PreDraw(const unsigned long long& frame) {
    using namespace zbwiithemeprops;
    PoseSignOnFloe();
    ZBWiiTheme::PreDraw(frame);
    for (int i = 0; i < PROP_COUNT; i++) {
        ModelPackage& prop = m_aPackages[i];
        if (!prop.Playing) {
            // The igloo is scenery and remains visible when its clip has ended; the other props
            // vanish while they do not play.
            if (i != PROP_IGLU) Show(prop, false);
            continue;
        }
        Show(prop, true);
        if (prop.Animation) prop.Animation->Update(m_fClock);
        // The freezer comes before its doors in the enum, so its clip has already been updated for
        // this frame when the doors read its bones.
        if (i == PROP_DOORUP || i == PROP_DOORDOWN) PoseDoor(i);
        Pose(prop);
        const float t = ClipTime(prop);
        for (int w = 0; w < prop.PSysWindows.GetCount(); w++) {
            // Windows are tested before Playing can be cleared, so a clip's last frame still sets
            // them. Later frames skip the prop, and the emitters keep that state.
            EnableEmitters(prop.PSysWindows[w].PSys, Inside(prop.PSysWindows[w], t));
        }
        // The winner clip is left out on purpose: the igloo stays marked as playing after it, so
        // it holds its last pose and no further press starts it again.
        if (prop.Animation && prop.Animation->ClipState == FAnimation::CLIPSTATE_DEAD &&
            prop.Animation != m_pIgluWinnerAnimation) {
            prop.Playing = 0;
        }
    }
}

// ---- picking ---------------------------------------------------------------------------

bool ZBWiiIce::FreezerHit(const FRay& ray) {
    using namespace zbwiithemeprops;
    const ModelPackage& freezer = m_aPackages[PROP_FREEZER];
    int part = -1;
    if (freezer.Entity && freezer.Entity->Intersect(ray, 0.0f, nullptr, &part)) {
        // A hit on the snow or the upper tin mesh does not count, and the answer is final: the
        // door behind it is not tried.
        return part != FindPart(freezer.Model, "IceFreezerSnowMesh") &&
               part != FindPart(freezer.Model, "IceFrezerTinUpMesh");
    }
    // Reached only when the ray misses the freezer itself. The door is an entity of its own, so it
    // needs its own test.
    ZBWiiEntity* door = m_aPackages[PROP_DOORUP].Entity;
    return door && door->Intersect(ray, 0.0f, nullptr, nullptr);
}

int ZBWiiIce::PickThemePart(const FRay& ray, uint32_t playState) {
    using namespace zbwiiice;
    const int result = ZBWiiTheme::PickThemePart(ray, playState);
    ModelPackage& iglu = m_aPackages[PROP_IGLU];
    // The igloo plays once from the start, so it takes presses only after that first clip has
    // ended.
    if (!iglu.Playing && iglu.Entity && iglu.Entity->Intersect(ray, 0.0f, nullptr, nullptr)) {
        // The draw runs from 0 to 9, so 8 and 9 pick the winner clip, two presses in ten. If that
        // clip is missing, the ordinary one plays again.
        if (ZBWiiThemeRandom(kIgluDraw) > kIgluWinnerAbove && m_pIgluWinnerAnimation) {
            zbwiithemeprops::SetClip(iglu, m_pIgluWinnerAnimation);
            if (iglu.PSysWindows.GetCount() > 0) {
                // The smoke has to move with the clip, as the winner clip puffs at another time:
                // from 2.88 to 3.38 seconds in place of 0.33 to 2.33.
                iglu.PSysWindows[0].Start = kWinnerSmokeStart;
                iglu.PSysWindows[0].End = kWinnerSmokeEnd;
            }
        }
        if (iglu.Animation) iglu.Animation->Reset();
        iglu.Playing = 1;
    }
    // Counts once: the flag blocks later hits, and from now on Tick opens the doors. The freezer
    // must be playing, since an entity that is not on show should not answer.
    if (!m_bFreezerGimmick && m_aPackages[PROP_FREEZER].Playing && FreezerHit(ray)) {
        GimmickFound();
        m_bFreezerGimmick = 1;
    }
    return result;
}
