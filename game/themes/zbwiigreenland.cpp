/*
 * Builds and animates a farm scene whose four props live in one table of packages, and answers
 * presses on it. The constructor only queues loads with the theme job; EventJobDone then makes the
 * instances, binds the clips and adds the particle systems, and Spawned gives the props their
 * entities. Tick poses the wind-driven props and decides when the tractor drives, while PreDraw
 * advances the props on the theme clock. PickThemePart and EventDead feed back into this by
 * changing the fork's package and the tractor's wait, which the next Tick and PreDraw read.
 */
#include "game/themes/zbwiigreenland.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/render/wiishader.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/themes/zbwiithemepropkit.h"
#include "game/themes/zbwiithemerandom.h"

FIMPLEMENT_CLASS(ZBWiiGreenLand, ZBWiiTheme)

namespace zbwiigreenland {

const ZBWiiTheme::Environment kEnvironment = {ZBWiiGreenLand::THEME,
                                              5.0f,
                                              400.0f,
                                              {1.0f, 0.9f, 0.7f, 1.0f},
                                              {0.4f, 0.35f, 0.3f, 1.0f},
                                              {1.0f, 1.05f, 0.95f, 1.0f}};
const char* const kStorage = "Greenland";
// Indexed by PROP: entry i is loaded into m_aPackages[i].Model, so the order here must follow the
// enum.
const char* const kPropModels[ZBWiiGreenLand::PROP_COUNT] = {
    "GreenlandBarnDoorForkModel", "GreenlandWindmillRotorModel", "GreenlandTractorModel",
    "GreenlandWeatherCockModel"};
const char* const kTractorDrives[ZBWiiGreenLand::TRACTOR_DRIVES] = {
    "GreenlandTractorAnimation", "GreenlandTractor2Animation", "GreenlandTractor3Animation"};
constexpr float kTwoPi = 6.2831854820251465f;
constexpr float kPi = 3.1415927f;
// The rotor's turn a step in calm air, and its share of the wind.
constexpr float kRotorCalm = 0.0005f;
constexpr float kRotorWind = -0.01f;
// The weathercock's swing: 4 degrees at most over two phase units.
constexpr float kSwingAngle = 0.0698131695f;
constexpr float kSwingUnits = 2.0f;
// The sky's texture drift a second.
constexpr float kSkyDrift = 0.002f;

// The job stores an FObject pointer through this address, so the cast holds only while the FObject
// part sits at the start of the clip object.
FObject** Slot(FSkeletalAnimation*& animation) { return reinterpret_cast<FObject**>(&animation); }

// The rotation of the bone's own transform: rotation, then heading (may be
// null), then rest.
void PoseRoot(FSkeletalModelInstance* instance, const FMatrix4& turn, const FMatrix4* heading, const FMatrix4& rest) {
    FSkeleton* skeleton = instance ? instance->GetSkeleton() : nullptr;
    // A missing instance or a skeleton without bones is left alone, so callers need not check for
    // resources that did not load.
    if (!skeleton || skeleton->GetBoneCount() < 1) return;
    FMatrix4 turned = turn, posed;
    if (heading) FtMatrixMultiply(&turned, &turn, heading);
    FtMatrixMultiply(&posed, &turned, &rest);
    skeleton->GetBone(0)->SetTransform(posed);
}

// The own transform of bone 0 of the model's skeleton, identity without one.
FMatrix4 RootRest(FSkeletalModel* model) {
    FSkeleton* skeleton = model ? model->GetSkeleton() : nullptr;
    // The caller keeps this value as the base of later poses. PoseRoot overwrites bone 0, so
    // starting from the bone's current transform instead would pile one turn on another.
    return skeleton && skeleton->GetBoneCount() > 0 ? skeleton->GetBone(0)->GetTransform() : FMatrix4::IDENTITY;
}

}  // namespace zbwiigreenland

ZBWiiGreenLand::ZBWiiGreenLand() : ZBWiiGreenLand(ZBWiiGame::StaticGetThemeJob()) {}

ZBWiiGreenLand::ZBWiiGreenLand(FObjectLoader::Job* job)
    : ZBWiiTheme(job), m_mRotorRest(FMatrix4::IDENTITY), m_fRotorAngle(0.0f), m_mWeatherCockRest(FMatrix4::IDENTITY),
      m_fSwingPhase(0.0f), m_apTractorAnimation{nullptr, nullptr, nullptr}, m_iTractorIndex(0), m_fTractorWait(0.0f),
      m_iSmokeTag(-1), m_pForkAnimation(nullptr), m_pGoldWinnerAnimation(nullptr), m_iSkyPart(-1), m_pPSys(nullptr) {
    using namespace zbwiigreenland;
    // Both flags stay down until EventJobDone raises them, which keeps the theme from ticking
    // before its resources are in. Without a job nothing is queued and they stay down.
    ClearEntityFlags(FLAG_TICKABLE | FLAG_CONSTRUCTED);
    if (!job) return;
    job->LoadResource(kStorage, "GreenlandStaticModel", reinterpret_cast<FObject**>(GetModelHandle()));
    job->LoadResource(kStorage, "GreenlandSignModel", GetSignModelSlot());
    for (int i = 0; i < PROP_COUNT; i++) {
        job->LoadResource(kStorage, kPropModels[i], reinterpret_cast<FObject**>(&m_aPackages[i].Model));
    }
    job->LoadResource(kStorage, "GreenlandBarnDoorForkAnimation", Slot(m_pForkAnimation));
    job->LoadResource(kStorage, "GreenlandBarnDoorForkGoldWinnerAnimation", Slot(m_pGoldWinnerAnimation));
    for (int i = 0; i < TRACTOR_DRIVES; i++) job->LoadResource(kStorage, kTractorDrives[i], Slot(m_apTractorAnimation[i]));
    job->LoadResource(kStorage, "GreenlandPSys", reinterpret_cast<FObject**>(&m_pPSys));
    // The returned slot belongs to the window just added; the tractor and the fork get one each,
    // which the rest of the code reads as PSysWindows[0].
    job->LoadResource(kStorage, "GreenlandTractorSmokePSys", ZBWiiAddPropWindow(m_aPackages[PROP_TRACTOR]));
    job->LoadResource(kStorage, "GreenlandGoldPSys", ZBWiiAddPropWindow(m_aPackages[PROP_FORK]));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiGreenLand::EventJobDone));
}

ZBWiiGreenLand::~ZBWiiGreenLand() {
    FtSafeRelease(m_pPSys);
    // These members hold references of their own beside the one in the prop's package, since
    // FtReplaceCounted counts the package's separately. Both have to be released.
    FtSafeRelease(m_pForkAnimation);
    FtSafeRelease(m_pGoldWinnerAnimation);
    for (FSkeletalAnimation*& drive : m_apTractorAnimation) FtSafeRelease(drive);
    for (ModelPackage& prop : m_aPackages) ZBWiiReleaseProp(prop);
}

void ZBWiiGreenLand::Serialize(FArchive& archive) { ZBWiiTheme::Serialize(archive); }
void ZBWiiGreenLand::PostLoad() { ZBWiiTheme::PostLoad(); }
void ZBWiiGreenLand::Start() { ZBWiiTheme::Start(); }
void ZBWiiGreenLand::Stop() { ZBWiiTheme::Stop(); }

// ---- building ---------------------------------------------------------------------------

void ZBWiiGreenLand::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiigreenland;
    RaiseEntityFlags(FLAG_TICKABLE | FLAG_CONSTRUCTED);
    // The rests are read here because the models exist only once the job is done; until then the
    // members hold the constructor's identity.
    m_mRotorRest = RootRest(m_aPackages[PROP_ROTOR].Model);
    m_mWeatherCockRest = RootRest(m_aPackages[PROP_WEATHERCOCK].Model);
    if (FSkeletalModel* tractor = m_aPackages[PROP_TRACTOR].Model) m_iSmokeTag = tractor->FindTag(FName("Smoke"));
    if (FModel* scenery = GetModel()) m_iSkyPart = scenery->FindPart(0, FName("GreenlandSkyMesh"));
    const HANDLER dead = static_cast<HANDLER>(&ZBWiiGreenLand::EventDead);
    for (int i = 0; i < PROP_COUNT; i++) {
        ModelPackage& prop = m_aPackages[i];
        if (!prop.Instance) prop.Instance = MakeOwnInstance(this, prop.Model);
        if (i == PROP_FORK) {
            FtReplaceCounted(prop.Animation, m_pForkAnimation);
            if (m_pForkAnimation) m_pForkAnimation->AddEventHandler(FAnimation::EventIDDeadEvent, this, dead);
        } else if (i == PROP_TRACTOR) {
            FtReplaceCounted(prop.Animation, m_apTractorAnimation[m_iTractorIndex]);
        }
    }
    FSkeleton* tractorSkeleton =
        m_aPackages[PROP_TRACTOR].Instance ? m_aPackages[PROP_TRACTOR].Instance->GetSkeleton() : nullptr;
    // All three drives are bound to the one tractor skeleton now, so ScheduleTractor can swap
    // clips later without binding them again. Each also reports its end to EventDead.
    for (FSkeletalAnimation* drive : m_apTractorAnimation) {
        if (!drive) continue;
        drive->AddEventHandler(FAnimation::EventIDDeadEvent, this, dead);
        if (tractorSkeleton) drive->SetSkeleton(tractorSkeleton);
    }
    FSkeleton* forkSkeleton = m_aPackages[PROP_FORK].Instance ? m_aPackages[PROP_FORK].Instance->GetSkeleton() : nullptr;
    if (m_pForkAnimation) {
        // A pair is kept once: the second subscription adds no second call.
        m_pForkAnimation->AddEventHandler(FAnimation::EventIDDeadEvent, this, dead);
        if (forkSkeleton) m_pForkAnimation->SetSkeleton(forkSkeleton);
    }
    // It shares the fork's skeleton, so a press can exchange the two clips in the package. It gets
    // no dead handler, as nothing waits for its end.
    if (m_pGoldWinnerAnimation && forkSkeleton) m_pGoldWinnerAnimation->SetSkeleton(forkSkeleton);
    FLevel* level = GetLevel();
    // The flag keeps a second call from adding the systems to the level twice; CleanUp lowers it
    // again. Without a level it stays down and CleanUp has nothing to give back.
    if (level && !m_bSystemsAdded) {
        // The systems are the storage's: a theme before this one may have
        // stopped them on its way out.
        if (m_pPSys) {
            level->AddParticleSystem(m_pPSys);
            ZBWiiEnableEmitters(m_pPSys, true);
            m_pPSys->Play();
        }
        PSysPackage& smoke = m_aPackages[PROP_TRACTOR].PSysWindows[0];
        smoke.Start = 0.0f;
        // The window lasts as long as the clip the package holds at this point, and shrinks to
        // nothing at 0 when there is no clip.
        smoke.End = m_aPackages[PROP_TRACTOR].Animation ? m_aPackages[PROP_TRACTOR].Animation->GetDuration() : 0.0f;
        if (smoke.PSys) {
            level->AddParticleSystem(smoke.PSys);
            smoke.PSys->Play();
        }
        PSysPackage& gold = m_aPackages[PROP_FORK].PSysWindows[0];
        // Gold is held back: the system plays with its emitters off, and only a winning press
        // moves Start to GOLD_START.
        gold.Start = kZBWiiWindowForever;
        gold.End = kZBWiiWindowForever;
        if (gold.PSys) {
            level->AddParticleSystem(gold.PSys);
            ZBWiiEnableEmitters(gold.PSys, false);
            gold.PSys->Play();
        }
        m_bSystemsAdded = true;
    }
    ApplyEnvironment(kEnvironment);
    ZBWiiTheme::EventJobDone(sender, arguments);
}

void ZBWiiGreenLand::Spawned() {
    ZBWiiTheme::Spawned();
    for (ModelPackage& prop : m_aPackages) {
        // An entity that is already there is kept, so spawning again does not make a second
        // carrier for the same prop.
        if (!prop.Entity) prop.Entity = SpawnCarrier(prop.Model, prop.Instance);
    }
    m_aPackages[PROP_ROTOR].Playing = 1;
    m_aPackages[PROP_WEATHERCOCK].Playing = 1;
}

void ZBWiiGreenLand::Destroyed() {
    // CleanUp may have run before; m_bSystemsAdded then makes this call skip the particle systems.
    // It comes first, while the props and their windows are still whole.
    CleanUp();
    ZBWiiDestroyPropEntities(m_aPackages, PROP_COUNT);
    ZBWiiTheme::Destroyed();
}

void ZBWiiGreenLand::CleanUp() {
    if (m_bSystemsAdded) {
        FLevel* level = GetLevel();
        ZBWiiRetireParticleSystem(level, m_pPSys);
        ZBWiiRetirePropWindows(level, m_aPackages, PROP_COUNT);
        m_bSystemsAdded = false;
    }
    ZBWiiTheme::CleanUp();
}

// ---- ticking ----------------------------------------------------------------------------

void ZBWiiGreenLand::TurnRotor(float force, float angle) {
    using namespace zbwiigreenland;
    FMatrix4 direction;
    FtMatrixRotationZ(&direction, angle);
    // The first element of a rotation about Z is the cosine of the angle, so c is the share of the
    // wind along one axis: 1 at 0 degrees, 0 at 90 and -1 at 180.
    const float c = direction.m[0][0];
    // The step is per call and does not use dt. With force 1 it is -0.01 + 0.0005 = -0.0095 at 0
    // degrees and 0.01 + 0.0005 = 0.0105 at 180, so the wind can reverse the rotor. fmod keeps the
    // sign, so the angle stays between minus and plus one full turn.
    m_fRotorAngle = float(std::fmod(double(m_fRotorAngle + (kRotorWind * force * c + kRotorCalm)), 6.2831854820251465));
    FMatrix4 turn;
    FtMatrixRotationZ(&turn, m_fRotorAngle);
    PoseRoot(m_aPackages[PROP_ROTOR].Instance, turn, nullptr, m_mRotorRest);
}

void ZBWiiGreenLand::SwingWeatherCock(float dt, float force, float angle) {
    using namespace zbwiigreenland;
    // Brings an angle into 0 to two pi. fmod keeps the sign of its input, so a negative remainder
    // needs one more turn: -0.5 becomes about 5.78.
    auto reduced = [](float x) {
        const float r = std::fmod(x, kTwoPi);
        return r < 0.0f ? r + kTwoPi : r;
    };
    FMatrix4 heading;
    FtMatrixRotationY(&heading, -angle);
    float s = 0.0f;
    // The phase counts down. Above two units the cock only follows the wind; the last two units
    // run one full sine. At phase 1.5 the argument is a quarter turn, so s is 1.
    if (m_fSwingPhase > 0.0f && m_fSwingPhase <= kSwingUnits) {
        s = std::sin(reduced(kTwoPi * ((kSwingUnits - m_fSwingPhase) * 0.5f)));
    } else if (m_fSwingPhase <= 0.0f) {
        // A new round adds a pause of 0, 1 or 2 units before the two swinging ones. The phase
        // starts at 0, so the first call lands here and swings by nothing.
        m_fSwingPhase = kSwingUnits + float(ZBWiiThemeRandom(3));
    }
    FMatrix4 swing;
    // The sine is taken a second time, of s itself, which lies between -1 and 1. The largest swing
    // is therefore 0.0698 * sin(1), about 0.0587 radians or 3.4 degrees.
    FtMatrixRotationY(&swing, kSwingAngle * std::sin(reduced(s)));
    PoseRoot(m_aPackages[PROP_WEATHERCOCK].Instance, swing, &heading, m_mWeatherCockRest);
    // Wind speeds up the countdown: in calm air two units take 4 seconds, with force 1 only 2.
    m_fSwingPhase -= 0.5f * dt * (1.0f + force);
}

void ZBWiiGreenLand::PlaceSmoke() {
    ModelPackage& tractor = m_aPackages[PROP_TRACTOR];
    FParticleSystem* smoke = tractor.PSysWindows.GetCount() > 0 ? tractor.PSysWindows[0].PSys : nullptr;
    FSkeleton* skeleton = tractor.Instance ? tractor.Instance->GetSkeleton() : nullptr;
    FSkeleton* driven = tractor.Animation ? tractor.Animation->GetSkeleton() : nullptr;
    // The tag index is -1 when the model has no such tag, and the range test covers that as well
    // as an instance with fewer tags.
    if (!smoke || !skeleton || !driven || m_iSmokeTag < 0 || m_iSmokeTag >= skeleton->GetBoneTagCount() ||
        driven->GetBoneCount() < 1 || smoke->GetEmitterCount() < 1) {
        return;
    }
    FParticleEmitter* emitter = smoke->GetEmitter(0);
    if (!emitter) return;
    const FMatrix4 tag = skeleton->GetBoneTagTransform(m_iSmokeTag);
    const FMatrix4 root = driven->GetBoneTransform(0);
    FMatrix4 placed;
    // The tag comes from the instance's skeleton and the root from the skeleton the current clip
    // drives. Tag first, then root, carries the tag along with the moving tractor; transforming
    // the origin then leaves just its position.
    FtMatrixMultiply(&placed, &tag, &root);
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 at;
    FtVec3TransformCoord(&at, &origin, &placed);
    emitter->SetPosition(at);
}

void ZBWiiGreenLand::ScheduleTractor(float dt) {
    ModelPackage& tractor = m_aPackages[PROP_TRACTOR];
    // EventDead sets this wait when a drive ends. The call that uses up the rest still returns, so
    // the next drive starts one call later.
    if (m_fTractorWait > 0.0f) {
        m_fTractorWait -= dt;
        return;
    }
    if (!tractor.Playing) {
        // The index moves on before the clip is taken. It starts at 0, so the first round plays
        // drive 1, followed by 2, 0 and 1 again.
        m_iTractorIndex = (m_iTractorIndex + 1) % TRACTOR_DRIVES;
        FtReplaceCounted(tractor.Animation, m_apTractorAnimation[m_iTractorIndex]);
        // The clip may have run in an earlier round and has to be rewound, or it would still be at
        // its end.
        if (tractor.Animation) tractor.Animation->Reset();
    }
    tractor.Playing = 1;
}

void ZBWiiGreenLand::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiigreenland;
    ZBWiiTheme::Tick(dt, input, renderStep);
    // Without a level info there is no wind: rotor and weathercock keep their pose.
    if (VURorAvuveDezi* info = FindLevelInfo()) {
        const float force = info->GetGlobalWindForce();
        // The direction is a step count times the degrees in a step: step 3 at 30 degrees gives 90
        // degrees, or about 1.571 radians.
        const int degrees = int(info->GetWindRotationStep()) * int(info->GetWindDegreesPerStep());
        const float angle = float(degrees) * kPi / 180.0f;
        TurnRotor(force, angle);
        SwingWeatherCock(dt, force, angle);
    }
    if (m_aPackages[PROP_TRACTOR].Playing) PlaceSmoke();
    ScheduleTractor(dt);
    FModel* scenery = GetModel();
    FModel::ModelPart* sky = scenery ? scenery->GetPart(0, m_iSkyPart) : nullptr;
    FShader* shader = sky ? sky->GetShader() : nullptr;
    // The cast below is valid only for this shader class, so a part with any other shader does not
    // drift.
    if (shader && shader->IsKindOf(FWiiShader::StaticGetClass())) {
        // The offset is added up in the shader's own stage. At 0.002 a second it takes 500 seconds
        // to move by 1.
        static_cast<FWiiShader*>(shader)->GetStage(0).Translation.x += kSkyDrift * dt;
    }
}

// ---- drawing and picking ----------------------------------------------------------------

void ZBWiiGreenLand::PreDraw(const unsigned long long& frame) {
    ZBWiiTheme::PreDraw(frame);
    // The gold clip is never taken for finished.
    ZBWiiAdvanceProps(m_aPackages, PROP_COUNT, m_fClock, m_pGoldWinnerAnimation);
}

int ZBWiiGreenLand::PickThemePart(const FRay& ray, uint32_t playState) {
    // The base's answer is returned whatever happens to the fork below; playing it is a side
    // effect of the press.
    const int picked = ZBWiiTheme::PickThemePart(ray, playState);
    ModelPackage& fork = m_aPackages[PROP_FORK];
    // A playing fork ignores presses, so its clip is not restarted halfway. After the gold clip
    // this lasts, because PreDraw never takes that clip for finished and Playing stays set.
    if (fork.Playing || !fork.Animation || !ZBWiiPropHit(fork, ray)) return picked;
    // The draw runs from 0 to 9, so 8 and 9 win. If the gold clip did not load, a winning draw
    // plays the ordinary one.
    if (ZBWiiThemeRandom(10) > 7 && m_pGoldWinnerAnimation) {
        GimmickFound();
        FtReplaceCounted(fork.Animation, m_pGoldWinnerAnimation);
        fork.PSysWindows[0].Start = GOLD_START;
        fork.PSysWindows[0].End = kZBWiiWindowForever;
    }
    // Rewinding comes after the possible exchange, so it acts on the clip that is about to play.
    fork.Animation->Reset();
    fork.Playing = 1;
    return picked;
}

void ZBWiiGreenLand::EventDead(FObject* sender, void*) {
    ModelPackage& tractor = m_aPackages[PROP_TRACTOR];
    // The fork's clip reports here too, so the sender is compared with the tractor's current
    // drive. The null test keeps a null sender from matching a tractor without a clip.
    if (sender && sender == tractor.Animation) m_fTractorWait = 10.0f + float(ZBWiiThemeRandom(10));
}
