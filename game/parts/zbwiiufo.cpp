/*
 * Flies a saucer that hovers over a figure, holds a beam on it and takes it away. The finished
 * load job builds the skeleton copy, emitters and outputs; after that each Tick clears last step's
 * output, looks for a figure, tests the lock, then steers, sounds, moves and rights the body and
 * turns the rings. m_Goal links the deciding and the flying: it is set from the figure when the
 * saucer flies by itself and from the pointer when a player steers. m_BeamState and the beam
 * emitter's on/off state carry the beam between the button events, the lock test, the beam sound
 * and the hover wobble.
 */
#include "game/parts/zbwiiufo.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/particles/gravityoperator.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiimii.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"

// Everything in the namespace below is stateless: constants and small helpers, so several ufos can
// share them.
FIMPLEMENT_CLASS(ZBWiiUfo, ZBWiiPart)

namespace zbwiiufo {
using B = ZBWiiPartBehaviours;
using S = ZBWiiSkeletalDevice;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// The drive level's divisor while a player steers, and while it flies by itself.
constexpr float kOperatedDrive = 16.0f;
constexpr float kOwnDrive = 6.0f;
constexpr float kDriveVolume = 0.4f;
constexpr float kBeamVolume = 0.2f;
// The bank: beyond this sideways distance it leans into a speed-up and
// against a slow-down.
constexpr float kBankDeadZone = 0.1f;
constexpr float kBankSpeedUp = 0.01f;
constexpr float kBankSlowDown = 0.05f;
constexpr float kRightingDeadZone = 0.01f;
constexpr float kWobbleX = 0.1f;
constexpr float kWobbleY = 0.05f;
// The pointer's events and the special button while operated, the motion
// cursor; no drag of its own; outputs "Logic" and "Info", the info side
// let go first.
const B::ClassConstants kConstants = {"ZBWiiUfo",
                                      false,
                                      B::EVENT_CURSOR_CHANGE | B::EVENT_SPECIAL_DOWN | B::EVENT_SPECIAL_UP,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_MOVE,
                                      0.0f,
                                      0.0f,
                                      false,
                                      0.0f,
                                      0.0f,
                                      0,
                                      nullptr,
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_COLOR_U8,
                                      ZBWiiUfo::DEFAULT_COLOR,
                                      B::TEARDOWN_INFO_FIRST};
// The order matters only in that m_aColorParts keeps the found indices in the same three places. A
// name the model lacks is skipped when the colour is applied.
const char* const kColorParts[3] = {"UfoAlienMesh", "UfoArmRotateUpMesh", "UfoArmRotateDownMesh"};

// InteractionStart and InteractionStop both pass this set, so what is hooked up when a player
// takes hold matches what is unhooked on release. A handler added here must go with an event bit
// in kConstants.
B::Handlers Handlers() {
    B::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiUfo::CursorChange);
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiUfo::EventSpecialDown);
    handlers.SpecialUp = static_cast<FObject::HANDLER>(&ZBWiiUfo::EventSpecialUp);
    return handlers;
}
// Applies a first and b second. The order is not interchangeable: PoseRings turns a bone about its
// own x axis before placing it by its rest matrix, and LockAndTake takes the figure to the world
// before going into the saucer's space.
FMatrix4 Then(const FMatrix4& a, const FMatrix4& b) {
    FMatrix4 out;
    FtMatrixMultiply(&out, &a, &b);
    return out;
}
FMatrix4 RotationX(float angle) {
    FMatrix4 out;
    FtMatrixRotationX(&out, angle);
    return out;
}
// A NaN fails both comparisons and comes back unchanged, so callers that may see one have to test
// for it themselves.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float LengthSq(const FVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
FVector3 Sub(const FVector3& a, const FVector3& b) { return FVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// (0, 1) turned by the transform's rotation.
FVector3 UpOf(const FMatrix4& m) {
    const FVector3 up(0.0f, 1.0f, 0.0f);
    FVector3 out;
    FtVec3TransformNormal(&out, &up, &m);
    return out;
}
// The angle brought into 0 to 2 pi.
float Wrap(float angle) {
    // fmod keeps the sign of its input, so -1 stays -1 and the next line lifts it to about 5.28.
    // An infinite or NaN angle ends as 0, which keeps the ring pose and the wobble finite.
    float a = std::fmod(angle, kTwoPi);
    if (a < 0.0f) a += kTwoPi;
    return std::isfinite(a) ? a : 0.0f;
}
// One step of v towards t by at most step.
float Towards(float v, float t, float step) {
    // The last step lands exactly on t instead of passing it: with a step of 0.5, going from 1 to
    // 3 gives 1.5, while from 2.8 it gives 3. Equal values fall through to the second line and
    // return t.
    if (t > v) return v + step < t ? v + step : t;
    return v - step > t ? v - step : t;
}
FParticleEmitter* CloneOff(FParticleSystem* system, const char* name, int32_t cluster) {
    // The system stays locked while its emitter list is being changed. The extra reference belongs
    // to the caller, who must both destroy the emitter in its system and release it, as the
    // destructor does.
    FLocked lock(system);
    FParticleEmitter* emitter = system->CloneEmitter(FName(name), FName::NONE, cluster);
    if (emitter) emitter->AddRef();
    return emitter;
}
bool Enabled(const FParticleEmitter* emitter) { return emitter && emitter->IsEnabled(); }
}  // namespace zbwiiufo

ZBWiiUfo::ZBWiiUfo()
    : m_pSkeleton(nullptr),
      m_RingBone(-1),
      m_RingRest(FMatrix4::IDENTITY),
      m_CounterRingBone(-1),
      m_CounterRingRest(FMatrix4::IDENTITY),
      m_RingStart(0.0f),
      m_RingPhase(0.0f),
      m_aColorParts{-1, -1, -1},
      m_Wobble(0.0f, 0.0f, 0.0f),
      m_VelocityCommand(0.0f, 0.0f, 0.0f),
      m_Color(DEFAULT_COLOR),
      m_BeamState(BEAM_IDLE),
      m_pTarget(nullptr),
      m_HoverPhase(0.0f),
      m_Goal(0.0f, 0.0f, 0.0f),
      m_pUfoPSys(nullptr),
      m_pBeamEmitter(nullptr),
      m_BeamOffset(0.0f, 0.0f, 0.0f),
      m_BeamTimer(0.0f),
      m_pCompletePSys(nullptr),
      m_pCompletionEmitter(nullptr),
      m_CompletionPoint(0.0f, 0.0f, 0.0f),
      m_CompletionTimer(0.0f),
      m_pParticleLevel(nullptr),
      m_InfoOutTag(-1),
      m_LogicOutTag(-1),
      m_BeamSample(),
      m_DriveSample(),
      m_RemoteDriveSample(),
      m_RumbleTimer(0.0f),
      m_pDriveRumble(nullptr),
      m_Complete(false) {
    using namespace zbwiiufo;
    // A new ufo is neither drawn nor ticked, since its model, samples and particle systems are
    // still to be loaded by the job queued below.
    ClearEntityFlags(kDrawnAndTicked);
    FClass* sample = FSample::StaticGetClass();
    FClass* particles = FParticleSystem::StaticGetClass();
    // The job entries hold the addresses of members, through which the loaded objects arrive.
    // Those members must start as null and are released in the destructor.
    const JobEntry before[] = {
        {"Ufo", "UfoDriveRumble", reinterpret_cast<FObject**>(&m_pDriveRumble), FInputEffect::StaticGetClass()},
    };
    const JobEntry extra[] = {
        {"Ufo", "UfoBeamSample", reinterpret_cast<FObject**>(&m_BeamSample.Sound), sample},
        {"Ufo", "UfoDriveSample", reinterpret_cast<FObject**>(&m_DriveSample.Sound), sample},
        {"Ufo", "UfoDriveRemoteSample", reinterpret_cast<FObject**>(&m_RemoteDriveSample.Sound), sample},
        {"Ufo", "UfoPSys", reinterpret_cast<FObject**>(&m_pUfoPSys), particles},
        {"Ufo", "UfoBeamCompletePSys", reinterpret_cast<FObject**>(&m_pCompletePSys), particles},
    };
    QueuePartJob("Ufo", before, extra, "UfoAlien");
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= PHYSICS_DEVICE_0x100;
    m_Highlight.Scale = FVector3(1.1f, 1.0f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.3f);
}

ZBWiiUfo::~ZBWiiUfo() {
    // The cloned emitters are destroyed while their systems are still held. Releasing a system
    // first would leave no way to take its clone out again.
    if (m_pUfoPSys && m_pBeamEmitter) m_pUfoPSys->DestroyEmitter(m_pBeamEmitter);
    if (m_pCompletePSys && m_pCompletionEmitter) m_pCompletePSys->DestroyEmitter(m_pCompletionEmitter);
    FtSafeRelease(m_pBeamEmitter);
    FtSafeRelease(m_pCompletionEmitter);
    FtSafeRelease(m_pUfoPSys);
    FtSafeRelease(m_pCompletePSys);
    FtSafeRelease(m_pParticleLevel);
    FtSafeRelease(m_pTarget);
    FtSafeRelease(m_pSkeleton);
    FtSafeRelease(m_BeamSample.Sound);
    FtSafeRelease(m_DriveSample.Sound);
    FtSafeRelease(m_RemoteDriveSample.Sound);
    FtSafeRelease(m_pDriveRumble);
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiUfo::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiufo;
    // The base class handles the job first, because the steps below need the loaded model.
    ZBWiiPart::EventJobDone(sender, arguments);
    // The ufo completes once.
    if (m_Complete) return;
    m_Complete = true;
    // The order is fixed: the skeleton is copied from the new instance, the bones are looked up in
    // that copy, and their rest matrices are read before PoseRings first overwrites them. Read
    // later, the rest would already contain a turn and the rings would drift from their modelled
    // place.
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_pSkeleton = S::CopySkeleton(instance);
    m_RingBone = S::FindBone(m_pSkeleton, "RotationBone");
    m_CounterRingBone = S::FindBone(m_pSkeleton, "Rotation2Bone");
    m_RingRest = S::BoneLocal(m_pSkeleton, m_RingBone);
    m_CounterRingRest = S::BoneLocal(m_pSkeleton, m_CounterRingBone);
    // The bodies as the model has them: the saucer is loose.
    if (FSkeletalModel* model = instance ? S::ModelOf(this) : nullptr) {
        if (FPhysicsSetup* source = model->GetPhysicsSetup()) {
            // The setup is cloned so that this ufo has bodies of its own and does not share the
            // model's. The reference from cloning is dropped once the instance has been given the
            // setup.
            if (FPhysicsSetup* copy = source->Clone(FName::NONE, FName::NONE, nullptr, 0, 0)) {
                S::GiveSetup(instance, copy);
                copy->Release();
            }
        }
    }
    for (int i = 0; i < 3; i++) m_aColorParts[i] = ZBWiiSignalSteps::FindModelPart(this, kColorParts[i]);
    UpdateShader();

    FLevel* level = GetLevel();
    const int32_t cluster = level ? level->GetClusterIndex() : 0;
    if (m_pUfoPSys) {
        m_pBeamEmitter = CloneOff(m_pUfoPSys, "UfoBeamEmitter", cluster);
        if (m_pBeamEmitter) {
            // The emitter's modelled position is taken as its offset from the saucer. It has to be
            // read here, before UpdateParticleSystem starts overwriting it with world positions.
            m_BeamOffset = m_pBeamEmitter->GetPosition();
            m_pBeamEmitter->Disable();
        }
        m_pUfoPSys->Play();
        if (level) level->AddParticleSystem(m_pUfoPSys);
    }
    if (m_pCompletePSys) {
        m_pCompletionEmitter = CloneOff(m_pCompletePSys, "UfoBeamCompleteEmitter", cluster);
        if (m_pCompletionEmitter) m_pCompletionEmitter->Disable();
        m_pCompletePSys->Play();
        if (level) level->AddParticleSystem(m_pCompletePSys);
    }
    // The level is remembered, with a reference, so that Destroyed can take the particle systems
    // out of the same level they were added to.
    if (level && (m_pUfoPSys || m_pCompletePSys)) FtReplaceCounted(m_pParticleLevel, level);

    m_LogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    m_InfoOutTag = ZBWiiSignalSteps::FindTag(this, "InfoOut");
    // The outputs are built on the two tags, so both must be looked up first; Connect and Import
    // later pass the same tags.
    B::BuildOutputs(this, this, kConstants, m_LogicOutTag, m_InfoOutTag);
    PoseRings(m_RingStart);
}

void ZBWiiUfo::UpdateShader() {
    // Until the job is done all three indices are -1 and this does nothing. A colour set or
    // imported early is therefore only stored in m_Color, and EventJobDone applies it when the
    // parts are known.
    for (int32_t part : m_aColorParts) {
        if (part >= 0 && GetModelInstance()) UpdateColorShader(m_Color, part);
    }
}

void ZBWiiUfo::PoseRings(float angle) {
    using namespace zbwiiufo;
    if (!m_pSkeleton) return;
    // Both bones are posed from their stored rest and the full angle, not from the previous pose,
    // so no rounding error builds up over a long run. The second ring gets the negated angle and
    // turns the other way.
    if (m_RingBone >= 0) S::SetBoneLocal(m_pSkeleton, m_RingBone, Then(RotationX(angle), m_RingRest));
    if (m_CounterRingBone >= 0) {
        S::SetBoneLocal(m_pSkeleton, m_CounterRingBone, Then(RotationX(-angle), m_CounterRingRest));
    }
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiUfo::Start() {
    ZBWiiPart::Start();
    m_RingPhase = m_RingStart;
    m_Wobble = FVector3(0.0f, 0.0f, 0.0f);
    m_VelocityCommand = FVector3(0.0f, 0.0f, 0.0f);
    // The goal starts at the saucer's own place, so with nothing to chase and no pointer moved it
    // stays near where it was put.
    m_Goal = GetPosition();
    // Each run wobbles and times its beam alike from its start.
    m_HoverPhase = 0.0f;
    m_BeamTimer = 0.0f;
    m_CompletionTimer = 0.0f;
    // Height is held by the velocity that Move sets each step, so gravity is switched off for the
    // run.
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->EnableGravity(this, -1, 0);
}

void ZBWiiUfo::Stop() {
    ZBWiiPart::Stop();
    for (Sample* sample : {&m_BeamSample, &m_DriveSample, &m_RemoteDriveSample}) ZBWiiActionSound::Stop(this, *sample);
    FtSafeRelease(m_pTarget);
    m_BeamState = BEAM_IDLE;
    UpdateParticleSystem();
    m_RumbleTimer = 0.0f;
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPartBehaviours::SetEmitter(m_pCompletionEmitter, false);
    ZBWiiPartBehaviours::SetEmitter(m_pBeamEmitter, false);
    // The ring comes to rest on the grid angle nearest to where it turned.
    RotateTo(-m_RingPhase);
}

void ZBWiiUfo::SearchFigure(FLevel* level) {
    using namespace zbwiiufo;
    ZBWiiMii* found = nullptr;
    const FVector3 at = GetPosition();
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        // Entities without flags or already destroyed are passed over before their class or
        // position is looked at.
        if (!entity || entity->GetEntityFlags() == 0 || (entity->GetEntityFlags() & FLAG_DESTROYED)) continue;
        if (!entity->IsKindOf(ZBWiiMii::StaticGetClass()) || !entity->IsVisible()) continue;
        // The loop does not stop at a match, so among several figures in reach the last in the
        // level's order is taken, not the nearest.
        if (LengthSq(Sub(entity->GetPosition(), at)) <= BEAM_REACH) found = static_cast<ZBWiiMii*>(entity);
    }
    // An empty search leaves the former target in place, so a figure once found is still followed
    // after it moves out of reach.
    if (found) FtReplaceCounted(m_pTarget, found);
}

void ZBWiiUfo::LockAndTake(float dt, FLevel* level) {
    using namespace zbwiiufo;
    // The transform may lag behind the position after a move, and the lock test below needs the
    // current one for its inverse.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    FMatrix4 inverse;
    FtMatrixInverse(&inverse, &GetTransform());
    // The figure's up direction seen from the saucer: y is the cosine of the angle between the
    // two, 1 when they are aligned, 0.5 at 60 degrees and -1 when one is upside down. A tilted
    // saucer can thus lose the lock as well as a fallen figure.
    const FVector3 up = UpOf(Then(m_pTarget->GetTransform(), inverse));
    const FVector3 figure = m_pTarget->GetPosition();
    const FVector3 at = GetPosition();
    const bool locked = Clamp(up.y, -1.0f, 1.0f) > LOCK_UPRIGHT && at.y - figure.y > 0.0f &&
                        LengthSq(Sub(at, figure)) < LOCK_DISTANCE_SQ;
    if (!locked) {
        // The beam has to hold without a break: one step without the lock starts the count again
        // from zero.
        m_BeamTimer = 0.0f;
        return;
    }
    m_BeamState = BEAM_LOCKED;
    if (m_pBeamEmitter && !m_pBeamEmitter->IsEnabled()) {
        m_pBeamEmitter->Enable(1);
        m_RumbleTimer = 0.0f;
    }
    // The time is added after the test, so the figure is taken on the step after the count reaches
    // BEAM_TIME, not on the step that fills it.
    if (m_BeamTimer < BEAM_TIME) {
        m_BeamTimer += dt;
        return;
    }
    // Taken: a flash where it stood, the figure gone, one step of output.
    m_CompletionPoint = FVector3(figure.x, figure.y + COMPLETION_RISE, figure.z);
    if (m_pCompletionEmitter) {
        m_pCompletionEmitter->Enable(1);
        m_CompletionTimer = 0.0f;
    }
    ZBWiiMii* figurePart = m_pTarget;
    // A reference of its own keeps the figure alive, since releasing m_pTarget may drop one of the
    // last and also clears the pointer, while the figure is still needed for the calls below.
    figurePart->AddRef();
    FtSafeRelease(m_pTarget);
    figurePart->ClearEntityFlags(FLAG_VISIBLE);
    level->DestroyEntity(figurePart, 0);
    figurePart->Release();
    m_BeamState = BEAM_IDLE;
    // The output stays on until the next Tick clears it at its start, which gives a pulse of one
    // step. The player's bit goes with it when a player operates the saucer; flying by itself it
    // sends 0.
    ZBWiiSignalSteps::SetOutputs(this, true, Operated() ? GetInteractive().PlayerBit : 0u);
    m_BeamTimer = 0.0f;
    m_RumbleTimer = 0.0f;
}

// Starts a voice at the saucer's position and returns its number, or -1 without a device, a sound
// or a free voice. The number is not stored in the sample: the caller must do so if it wants to
// move or stop the voice later.
int ZBWiiUfo::PlayOn(Sample& sample, int32_t user, float factor) {
    FSoundDevice* sound = GetSoundDevice();
    if (!sound || !sample.Sound) return -1;
    const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, user);
    if (voice < 0) return -1;
    sound->SetVolume(voice, sample.Volume * factor);
    sound->SetSoundPosition(voice, GetPosition());
    return voice;
}

void ZBWiiUfo::BeamSound() {
    using namespace zbwiiufo;
    FSoundDevice* sound = GetSoundDevice();
    if (!sound) return;
    ZBWiiActionSound::Forget(this, m_BeamSample);
    // The emitter alone decides whether the beam is heard, whether a button or the lock switched
    // it on.
    if (!Enabled(m_pBeamEmitter)) {
        ZBWiiActionSound::Stop(this, m_BeamSample);
        return;
    }
    if (m_BeamSample.Voice < 0) {
        // The operator's copy starts together with the general one, and the test on
        // m_BeamSample.Voice keeps both from being started again each step. Only the general voice
        // is remembered, so that is the one moved along with the saucer.
        const int32_t user = GetInteractive().UserIndex;
        if (Operated() && user >= 0) PlayOn(m_BeamSample, user, 1.0f);
        m_BeamSample.Voice = PlayOn(m_BeamSample, -1, kBeamVolume * ZBWiiActionSound::EffectsVolume(this));
    }
    if (m_BeamSample.Voice >= 0) sound->SetSoundPosition(m_BeamSample.Voice, GetPosition());
}

void ZBWiiUfo::Steer(float dt, float* distanceSq, float* drive) {
    using namespace zbwiiufo;
    const FVector3 d = Sub(m_Goal, GetPosition());
    // A broken goal or position counts as having arrived, so no NaN reaches the velocity or the
    // torque.
    const float lengthSq = Finite(d) ? LengthSq(d) : 0.0f;
    *distanceSq = lengthSq;
    FPhysicsDevice* device = GetPhysicsDevice();
    if (lengthSq > GOAL_REACHED_SQ) {
        // The wanted velocity is the offset itself, limited on each axis. Far away the saucer
        // flies at TOP_SPEED; nearer than that distance it wants less and less, which slows it
        // down as it arrives.
        const FVector3 target(Clamp(d.x, -TOP_SPEED, TOP_SPEED), Clamp(d.y, -TOP_SPEED, TOP_SPEED), 0.0f);
        // Read before the command changes, since the comparison below asks whether the wanted
        // speed is above the one it had.
        const float before = LengthSq(m_VelocityCommand);
        const float step = ACCELERATION * dt;
        m_VelocityCommand.x = Towards(m_VelocityCommand.x, target.x, step);
        m_VelocityCommand.y = Towards(m_VelocityCommand.y, target.y, step);
        m_VelocityCommand.z = 0.0f;
        // Leaning into a speed-up, against a slow-down.
        const float m = std::sqrt(lengthSq);
        const bool faster = LengthSq(target) > before;
        float torque = 0.0f;
        // A negative torque about z turns clockwise, which leans the saucer to the right. With the
        // goal 4 to the right, speeding up gives -0.04 and slowing down 0.2, so braking tilts it
        // five times as hard. Within 0.1 sideways there is no bank, which avoids jitter above the
        // goal.
        if (d.x > kBankDeadZone) {
            torque = faster ? -kBankSpeedUp * m : kBankSlowDown * m;
        } else if (d.x < -kBankDeadZone) {
            torque = faster ? kBankSpeedUp * m : -kBankSlowDown * m;
        }
        if (device) device->AddTorque(this, -1, FVector3(0.0f, 0.0f, torque), 0);
    } else {
        m_VelocityCommand = FVector3(0.0f, 0.0f, 0.0f);
    }
    // With a squared speed of 4.5 a saucer flying by itself gets 4.5 / 6 = 0.75, while a steered
    // one gets 0.28, raised to 0.5. The steered one leaves that floor only above a squared speed
    // of 8.
    const float k = Operated() ? kOperatedDrive : kOwnDrive;
    *drive = Clamp(LengthSq(m_VelocityCommand) / k, 0.5f, 1.0f);
}

void ZBWiiUfo::DriveSound(float dt, float distanceSq, float drive, FInputDevice* input) {
    using namespace zbwiiufo;
    FSoundDevice* sound = GetSoundDevice();
    ZBWiiActionSound::Forget(this, m_DriveSample);
    ZBWiiActionSound::Forget(this, m_RemoteDriveSample);
    if (distanceSq > 0.0f) {
        if (m_DriveSample.Voice < 0) {
            // The drive level goes in only when a voice starts; a voice already sounding keeps the
            // volume it began with.
            m_DriveSample.Voice = PlayOn(m_DriveSample, -1, drive * kDriveVolume * ZBWiiActionSound::EffectsVolume(this));
        }
        const int32_t user = GetInteractive().UserIndex;
        if (Operated()) {
            // The timer counts down and fires below zero. Setting it to 0 elsewhere, as the end of
            // an operation or a taken figure does, therefore makes the next moving step of an
            // operated saucer rumble at once, and then once per RUMBLE_PERIOD.
            m_RumbleTimer -= dt;
            if (m_RumbleTimer < 0.0f) {
                m_RumbleTimer = RUMBLE_PERIOD;
                if (m_RemoteDriveSample.Voice < 0 && user >= 0) {
                    m_RemoteDriveSample.Voice = PlayOn(m_RemoteDriveSample, user, 1.0f);
                }
                if (input && m_pDriveRumble) input->StartEffect(GetInteractive().DeviceIndex, m_pDriveRumble);
            }
        }
    } else {
        ZBWiiActionSound::Stop(this, m_DriveSample);
    }
    if (!sound) return;
    for (const Sample* sample : {&m_DriveSample, &m_RemoteDriveSample}) {
        if (sample->Voice >= 0) sound->SetSoundPosition(sample->Voice, GetPosition());
    }
}

void ZBWiiUfo::Move() {
    using namespace zbwiiufo;
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device) return;
    // While a figure is approached or held the wobble is left out, so the saucer can stay steady
    // above it.
    if (m_BeamState != BEAM_IDLE) {
        device->SetLinearVelocity(this, -1, m_VelocityCommand);
        return;
    }
    // The wobble is added to the velocity, not to the position. It repeats every 2 pi seconds: (0,
    // 0.05) at the start, (0.1, 0) a quarter later. m_VelocityCommand itself stays free of it, so
    // Steer's acceleration is not disturbed.
    const float phase = Wrap(m_HoverPhase);
    m_Wobble = FVector3(kWobbleX * std::sin(phase), kWobbleY * std::cos(phase), 0.0f);
    device->SetLinearVelocity(this, -1,
                              FVector3(m_VelocityCommand.x + m_Wobble.x, m_VelocityCommand.y + m_Wobble.y, 0.0f));
}

void ZBWiiUfo::Right() {
    using namespace zbwiiufo;
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device) return;
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    const FVector3 a = UpOf(GetTransform());
    const float c = Clamp(a.y, -1.0f, 1.0f);
    // Written as a negation so that a NaN also leaves here, along with the exactly upright case.
    if (!(c < 1.0f)) return;
    // The torque grows with the tilt: half of RIGHTING at 60 degrees and all of it at 90. The sign
    // comes from the side the up direction leans to, so a saucer almost exactly upside down, with
    // x inside the dead zone, gets none.
    const float torque = RIGHTING * (1.0f - c);
    if (a.x > kRightingDeadZone) {
        device->AddTorque(this, -1, FVector3(0.0f, 0.0f, torque), 0);
    } else if (a.x < -kRightingDeadZone) {
        device->AddTorque(this, -1, FVector3(0.0f, 0.0f, -torque), 0);
    }
}

void ZBWiiUfo::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiufo;
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!IsVisible() || !level || level->IsEditor()) return;
    // A broken time step counts as no time, since it would otherwise stay in the timers and phases
    // for the rest of the run.
    if (!std::isfinite(dt)) dt = 0.0f;
    // Ends the pulse of the previous step. It must come before LockAndTake, which may switch the
    // outputs on again in this one.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    if (m_BeamState == BEAM_IDLE) m_BeamTimer = 0.0f;
    SearchFigure(level);
    const bool byItself = GetPartInteractiveFlags() == 0;
    // A saucer flying by itself has its beam switched off at the start of each step, and
    // LockAndTake switches it on again while the lock holds. The beam thus goes out on the step
    // the lock is lost, and BeamSound, which runs afterwards, sees the final state.
    if (byItself && m_pBeamEmitter) m_pBeamEmitter->Disable();
    // A player's ufo beams only while the special button holds the beam on.
    if (m_pTarget && m_pTarget->IsVisible() && (byItself || Enabled(m_pBeamEmitter))) {
        if (byItself) {
            const FVector3 figure = m_pTarget->GetPosition();
            // The goal is kept when the figure is gone, so the saucer goes on hovering where it
            // last worked until another one is found.
            m_Goal = FVector3(figure.x, figure.y + HOVER_HEIGHT, figure.z);
        }
        m_BeamState = BEAM_APPROACHING;
        LockAndTake(dt, level);
    }
    BeamSound();
    float distanceSq = 0.0f, drive = 0.5f;
    // Steer must run first: it sets the velocity command that Move sends to the physics, and the
    // distance and drive level that DriveSound needs.
    Steer(dt, &distanceSq, &drive);
    DriveSound(dt, distanceSq, drive, input);
    Move();
    Right();
    m_RingPhase = Wrap(m_RingPhase + RING_SPEED * dt);
    PoseRings(m_RingPhase);
    m_CompletionTimer += dt;
    UpdateParticleSystem();
    m_HoverPhase += dt;
}

void ZBWiiUfo::UpdateParticleSystem() {
    using namespace zbwiiufo;
    if (Enabled(m_pBeamEmitter)) {
        const FVector3 at = GetPosition();
        m_pBeamEmitter->SetPosition(FVector3(at.x + m_BeamOffset.x, at.y + m_BeamOffset.y, at.z + m_BeamOffset.z));
        // The strokes are drawn towards the saucer.
        FParticleCluster* strokes = m_pUfoPSys ? m_pUfoPSys->FindCluster(FName("StrokesCluster")) : nullptr;
        // A missing cluster, operator or an operator of another class is passed over, and the
        // strokes then keep the pull they were made with.
        const int op = strokes ? strokes->FindOperator(FName("FGravityOperator01")) : -1;
        FParticleOperator* gravity = op >= 0 ? strokes->GetOperator(op) : nullptr;
        if (gravity && gravity->IsKindOf(FGravityOperator::StaticGetClass())) {
            static_cast<FGravityOperator*>(gravity)->SetPosition(at);
        }
    }
    if (Enabled(m_pCompletionEmitter)) {
        // The flash stays at the point stored when the figure was taken, while the saucer is free
        // to fly on.
        m_pCompletionEmitter->SetPosition(m_CompletionPoint);
        if (m_CompletionTimer > COMPLETION_TIME) m_pCompletionEmitter->Disable();
    }
}

void ZBWiiUfo::PreDraw(const unsigned long long& frame) {
    using namespace zbwiiufo;
    ZBWiiPart::PreDraw(frame);
    // The skin is refreshed from the skeleton just before drawing, so the ring angles set by the
    // last PoseRings are the ones shown.
    if (S::InstanceOf(this) && S::ModelOf(this)) S::RefreshPalettes(this);
}

// ---- the ring ------------------------------------------------------------------------

void ZBWiiUfo::RotateTo(float angle) {
    if (!std::isfinite(angle)) return;
    const float g = GetRotationGridSize();
    // The clockwise angle in degrees, within one turn, snapped to the grid.
    float d = -angle * 180.0f / zbwiiufo::kPi;
    d = std::fmod(d, 360.0f);
    if (d < 0.0f) d += 360.0f;
    // Adding half a grid step before rounding down gives the nearest step. With a grid of 45, 100
    // degrees becomes floor(122.5 / 45) = 2, so 90. At 350 the result is step 8, a full turn,
    // which looks the same as step 0. Without a grid the step is 0.
    const float snapped = g != 0.0f ? g * std::floor((d + 0.5f * g) / g) : d;
    const uint32_t step = g != 0.0f ? uint32_t(0.5f + snapped / g) : 0u;
    m_RotationStepNumber = step;
    RotateToGrid(step);
}

void ZBWiiUfo::RotateToGrid(uint32_t step) {
    m_RotationStepNumber = step;
    // The angle is rebuilt from the whole step number, so what is shown agrees exactly with the
    // stored step.
    m_RingStart = zbwiiufo::kPi * (float(step) * GetRotationGridSize()) / 180.0f;
    PoseRings(m_RingStart);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiUfo::InteractionStart(const Interactive& interactive) {
    using namespace zbwiiufo;
    B::DragInteractionStart(this, zbwiiufo::kConstants, zbwiiufo::Handlers(), interactive);
    // Taking hold switches the beam off, so a beam left from flying by itself does not count as
    // the player's; the special button has to be pressed first.
    ZBWiiPartBehaviours::SetEmitter(m_pBeamEmitter, false);
}

void ZBWiiUfo::InteractionStop() {
    using namespace zbwiiufo;
    m_RumbleTimer = 0.0f;
    ZBWiiPartBehaviours::SetEmitter(m_pBeamEmitter, false);
    // With the state idle the next Tick clears the beam time, so a half-finished hold does not
    // carry over to whoever flies next.
    m_BeamState = BEAM_IDLE;
    B::DragInteractionStop(this, zbwiiufo::kConstants, zbwiiufo::Handlers(), nullptr);
}

void ZBWiiUfo::CursorChange(FObject*, void* arguments) {
    using namespace zbwiiufo;
    // Starts from the present goal, so if the pointer gives no new place the saucer keeps its
    // course. The depth is then set to 0, which keeps a steered saucer in the plane of play.
    FVector3 goal = m_Goal;
    B::DragCursorChange(this, arguments, &goal);
    m_Goal = FVector3(goal.x, goal.y, 0.0f);
}

void ZBWiiUfo::EventSpecialDown(FObject*, void* arguments) {
    // Other players' buttons are ignored. The handler only switches the emitter; Tick reads that
    // as leave to approach and lock.
    if (ZBWiiDragTurn::FromOperator(this, arguments)) ZBWiiPartBehaviours::SetEmitter(m_pBeamEmitter, true);
}

void ZBWiiUfo::EventSpecialUp(FObject*, void* arguments) {
    if (!ZBWiiDragTurn::FromOperator(this, arguments)) return;
    ZBWiiPartBehaviours::SetEmitter(m_pBeamEmitter, false);
    // Letting go breaks the hold: the beam time is cleared on the next step and pressing again
    // starts from zero.
    m_BeamState = BEAM_IDLE;
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiUfo::Destroyed() {
    using namespace zbwiiufo;
    // The systems are taken out of the remembered level before that level is released, and the
    // base class comes last, after the slots and voices have been dealt with.
    if (m_pParticleLevel) {
        for (FParticleSystem* system : {m_pUfoPSys, m_pCompletePSys}) {
            if (system) m_pParticleLevel->RemoveParticleSystem(system);
        }
    }
    FtSafeRelease(m_pParticleLevel);
    B::Teardown(this, zbwiiufo::kConstants, nullptr);
    for (Sample* sample : {&m_BeamSample, &m_DriveSample, &m_RemoteDriveSample}) ZBWiiActionSound::Stop(this, *sample);
    ZBWiiPart::Destroyed();
}

void ZBWiiUfo::Customize(const FName& name, const CustomizeValue& value) {
    using namespace zbwiiufo;
    if (name == FName("Color")) {
        // The value is reduced before it is stored, so the shader update and Export both work with
        // the reduced colour.
        m_Color = B::ReduceColor(value.Value);
        UpdateShader();
        return;
    }
    B::Customize(this, zbwiiufo::kConstants, name, value.Value, nullptr, -1);
}

int32_t ZBWiiUfo::GetCustomizeValue(const FName& name) {
    using namespace zbwiiufo;
    if (name == FName("Color")) return m_Color;
    return B::GetCustomizeValue(this, zbwiiufo::kConstants, name, m_Color);
}

int ZBWiiUfo::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    using namespace zbwiiufo;
    return B::ConnectOutputs(this, this, zbwiiufo::kConstants, slot, partnerSlot, partner, state, m_LogicOutTag,
                             m_InfoOutTag);
}

int ZBWiiUfo::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiUfo::Export(FArchive* archive) {
    using namespace zbwiiufo;
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    return B::ExportTail(this, zbwiiufo::kConstants, archive, m_Color);
}

int ZBWiiUfo::Import(FArchive* archive) {
    using namespace zbwiiufo;
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    // A failed base record ends the import before the tail is read, so the colour and outputs are
    // not filled from a broken archive.
    if (archive->IsFailed()) return 0;
    if (!B::ImportTail(this, this, zbwiiufo::kConstants, archive, &m_Color, -1, m_LogicOutTag, m_InfoOutTag)) return 0;
    // The tail may have brought a new colour, which has to be put on the model if it is already
    // there.
    UpdateShader();
    return archive->IsFailed() ? 0 : 1;
}
