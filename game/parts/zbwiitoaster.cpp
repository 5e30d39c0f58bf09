/*
 * Runs a toaster as a state machine driven by Tick: Start enters STARTING, then come READY,
 * TOASTING once the lever is low enough, EJECTING when the powered time runs out, and DONE, which
 * raises the logic output. The knob's angle is turned into that time by KnobTime. The slice is a
 * separate entity, made by Spawned or read by Serialize and completed by FinishToast as soon as
 * its model is loaded. EventJobDone builds the skeleton copy, lever slider, cable socket and logic
 * output that the other methods use. Stop gives back the skeleton and restores the time from the
 * stored angle.
 */
#include "game/parts/zbwiitoaster.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputeffect.h"
#include "engine/math/quaternion.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/sliderjoint2d.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiitoast.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiToaster, ZBWiiPart)

namespace zbwiitoaster {
using B = ZBWiiPartBehaviours;
using S = ZBWiiSkeletalDevice;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Ticked while editing, paused and running.
constexpr uint32_t kTickedAlways = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
constexpr uint32_t kLogicValueFlags = 4;
constexpr float kPi = 3.14159265f;
constexpr float kTurn = 6.2831853f;
// Degrees in one radian: multiplying turns radians into degrees, dividing goes back, so 90 /
// kDegrees is about 1.571.
constexpr float kDegrees = 180.0f / kPi;
// The toaster supplies its own row here instead of looking one up in the shared table.
const B::ClassConstants kConstants = {"ZBWiiToaster",
                                      false,
                                      B::EVENT_SPECIAL_DOWN | B::EVENT_SPECIAL_UP,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_NONE,
                                      0.0f,
                                      0.0f,
                                      false,
                                      0.0f,
                                      0.0f,
                                      0,
                                      nullptr,
                                      B::OUTPUT_LOGIC,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      ZBWiiToaster::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};

// Starts from the given rest matrix on each call, so repeated turns do not add up. The turn stands
// on the left of the product; FlipModel puts its turn on the right.
FMatrix4 TurnedZ(const FMatrix4& rest, float degrees) {
    FMatrix4 turn, out;
    FtMatrixRotationZ(&turn, degrees / kDegrees);
    FtMatrixMultiply(&out, &turn, &rest);
    return out;
}

FVector3 OriginOf(FEntity* entity) {
    // A stale transform is brought up to date first, otherwise the origin would be that of an
    // earlier position. The translation sits in the fourth column.
    if (entity->GetEntityFlags() & FEntity::FLAG_TRANSFORM_DIRTY) entity->UpdateTransform();
    const FMatrix4& m = entity->GetTransform();
    return FVector3(m.m[0][3], m.m[1][3], m.m[2][3]);
}
}  // namespace zbwiitoaster

const ZBWiiPartBehaviours::ClassConstants& ZBWiiToaster::Constants() { return zbwiitoaster::kConstants; }

ZBWiiToaster::ZBWiiToaster()
    : m_pToast(nullptr),
      m_pElectricityValue(nullptr),
      m_pCablePoint(nullptr),
      m_pPower(nullptr),
      m_LoadSample(),
      m_DoneSample(),
      m_pDoneRumble(nullptr),
      m_pToastModel(nullptr),
      m_apToastShaders{nullptr, nullptr, nullptr, nullptr},
      m_KnobColor(DEFAULT_COLOR),
      m_pSkeleton(nullptr),
      m_ArmPose(FMatrix4::IDENTITY),
      m_ArmRest(FMatrix4::IDENTITY),
      m_KnobRest(FMatrix4::IDENTITY),
      m_ArmBone(-1),
      m_KnobBone(-1),
      m_EjectionBone(-1),
      m_DoorBone(-1),
      m_LogicTag(-1),
      m_State(STATE_IDLE),
      m_TimeLeft(0.0f),
      m_SetTime(0.0f),
      m_EjectDelay(0.0f),
      m_KnobAngle(0.0f),
      m_KnobDisplayAngle(0.0f),
      m_ToastSpawned(0),
      m_ButtonHeld(0),
      m_CableSlot(-1) {
    using namespace zbwiitoaster;
    ClearEntityFlags(kDrawnAndTicked);
    FClass* shader = FShader::StaticGetClass();
    // This entry is passed ahead of the part's own, the list below after it. The job writes
    // through these addresses, so the members must stay where they are while it is pending.
    const JobEntry before[] = {
        {"Toaster", "ToasterDoneRumble", reinterpret_cast<FObject**>(&m_pDoneRumble), FInputEffect::StaticGetClass()},
    };
    const JobEntry extra[] = {
        {"Toaster", "ToasterLoadSample", reinterpret_cast<FObject**>(&m_LoadSample.Sound), FSample::StaticGetClass()},
        {"Toaster", "ToasterDoneSample", reinterpret_cast<FObject**>(&m_DoneSample.Sound), FSample::StaticGetClass()},
        {"Toaster", "ToastModel", reinterpret_cast<FObject**>(&m_pToastModel), FModel::StaticGetClass()},
        {"Toaster", "ToasterToast1Shader", reinterpret_cast<FObject**>(&m_apToastShaders[0]), shader},
        {"Toaster", "ToasterToast2Shader", reinterpret_cast<FObject**>(&m_apToastShaders[1]), shader},
        {"Toaster", "ToasterToast3Shader", reinterpret_cast<FObject**>(&m_apToastShaders[2]), shader},
        {"Toaster", "ToasterToast4Shader", reinterpret_cast<FObject**>(&m_apToastShaders[3]), shader},
    };
    QueuePartJob("Toaster", before, extra, "ToasterKnob");
    RaiseEntityFlags(kTickedAlways | FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    // The same step to which KnobTime rounds, so editor turns and knob positions agree.
    SetRotationGridSize(KNOB_STEP);
    m_Highlight.Offset = FVector3(0.0f, 0.5f, 0.0f);
    m_Highlight.Scale = FVector3(1.2f, 1.0f, 1.0f);
}

ZBWiiToaster::~ZBWiiToaster() {
    FtSafeRelease(m_pToast);
    FtSafeRelease(m_pPower);
    FtSafeRelease(m_pCablePoint);
    FtSafeRelease(m_pElectricityValue);
    FtSafeRelease(m_LoadSample.Sound);
    FtSafeRelease(m_DoneSample.Sound);
    FtSafeRelease(m_pDoneRumble);
    FtSafeRelease(m_pToastModel);
    for (FShader*& shader : m_apToastShaders) FtSafeRelease(shader);
    FtSafeRelease(m_pSkeleton);
}

ZBWiiPartBehaviours::Handlers ZBWiiToaster::Handlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiToaster::SpecialDown);
    handlers.SpecialUp = static_cast<FObject::HANDLER>(&ZBWiiToaster::SpecialUp);
    return handlers;
}

// Relies on the order of the state constants: a state above READY refuses new interaction. Stop
// sets READY again, which lifts this.
bool ZBWiiToaster::IsBroken() const { return m_State > STATE_READY; }

void ZBWiiToaster::UpdateColor() {
    // The knob's mesh is found by name; when the model has none, the colour is kept but not shown.
    const int32_t knob = ZBWiiSignalSteps::FindModelPart(this, "ToasterKnobMesh");
    if (knob >= 0) UpdateColorShader(m_KnobColor, knob);
}

// ---- the knob ------------------------------------------------------------------------

float ZBWiiToaster::KnobTime(float angle, int32_t* step) {
    using namespace zbwiitoaster;
    // An angle beyond a turn counts by its remainder (sign kept), so every
    // angle within a turn keeps its time; one that is no number sets none.
    float a = std::isfinite(angle) ? std::fmod(angle, kTurn) : 0.0f;
    // Small negative angles count as off and larger ones as a half turn: -30 degrees becomes 0,
    // -120 becomes 180. Exactly -90 passes both tests and is caught below by its sign.
    if (a > -kPi / 2.0f && a < 0.0f) {
        a = 0.0f;
    } else if (a < -kPi / 2.0f) {
        a = kPi;
    }
    // The knob is measured the other way round from the angle: 90 degrees gives -90, which the
    // next line brings to 270.
    float d = -a * kDegrees;
    if (d < 0.0f) d += 360.0f;
    const float s = KNOB_STEP;
    // Rounds to the nearest whole step. Were the step 10, 268 would become 270.
    d = s * std::floor((d + s / 2.0f) / s);
    // The added half keeps a quotient just under a whole number from being cut to the step below.
    int32_t n = int32_t(d / s + 0.5f);
    // A quarter of a unit for each step left before the full turn. Were the step 10, 270 degrees
    // would be step 27 and give 0.25 * (36 - 27) = 2.25.
    float time = std::clamp(0.25f * (360.0f / s - float(n)), 0.0f, MAX_TIME);
    // Step 0 would otherwise count as a whole turn away and earn the longest time, though it means
    // off.
    if (n == 0 || a < 0.0f) {
        n = 0;
        time = 0.0f;
    } else {
        // The knob is not shown short of the half turn. The time was worked out and capped before
        // this, so it does not change here.
        n = std::max(n, int32_t(180.0f / s));
    }
    if (step) *step = n;
    return time;
}

void ZBWiiToaster::PoseKnob(FSkeleton* skeleton, float degrees) {
    zbwiitoaster::S::SetBoneLocal(skeleton, m_KnobBone, zbwiitoaster::TurnedZ(m_KnobRest, degrees));
}

void ZBWiiToaster::RotateKnobTo(float angle, int store) {
    // The angle is stored as given; the rounded one goes to m_KnobDisplayAngle. Rounding the
    // stored one would alter what Export writes.
    if (store) m_KnobAngle = angle;
    int32_t n = 0;
    // Sets the countdown itself, so a call during a run would restart the time.
    m_TimeLeft = KnobTime(angle, &n);
    m_RotationStepNumber = uint32_t(n);
    m_KnobDisplayAngle = float(n) * KNOB_STEP / zbwiitoaster::kDegrees;
    // Poses the toaster's own skeleton copy, not the one in use during a run; Stop therefore gives
    // that one back before it turns the knob.
    PoseKnob(m_pSkeleton, float(n) * KNOB_STEP);
}

void ZBWiiToaster::RotateTo(float angle) {
    m_KnobAngle = angle;
    RotateKnobTo(angle, 1);
}

float ZBWiiToaster::GetRotationOffset() const { return -m_KnobAngle; }

// ---- the lever -----------------------------------------------------------------------

void ZBWiiToaster::FlipModel(int32_t flip) {
    const int32_t wanted = flip != 0 ? 1 : 0;
    // An unchanged flip does no work. Import gets round this by first storing the opposite value.
    if (wanted == m_Flipped) return;
    m_Flipped = wanted;
    // Built from the rest pose each time, so flipping there and back ends exactly at rest.
    m_ArmPose = m_ArmRest;
    if (m_Flipped) {
        FMatrix4 turn;
        FtMatrixRotationY(&turn, zbwiitoaster::kPi);
        FtMatrixMultiply(&m_ArmPose, &m_ArmRest, &turn);
    }
    zbwiitoaster::S::SetBoneLocal(m_pSkeleton, m_ArmBone, m_ArmPose);
    FSkeletalModelInstance* instance = zbwiitoaster::S::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    // The lever's slider is joint 0, appended by EventJobDone to a setup that had no joints.
    // Before that build there is no setup, and only the flag and pose change.
    FPhysicsSetup::Joint* joint = setup && setup->GetJointCount() > 0 ? setup->GetJoint(0) : nullptr;
    if (joint && joint->Type == FPhysicsSetup::JOINT_SLIDER) {
        auto* slider = static_cast<FPhysicsSetup::SliderJoint2D*>(joint);
        // The sign is dropped and set anew from the flip, so the result does not depend on the
        // side the anchor was on: -0.3 unflipped becomes 0.3.
        const float x = std::fabs(slider->Anchors[0].x);
        slider->SetAnchor(0, FVector2(m_Flipped ? -x : x, slider->Anchors[0].y));
    }
}

FVector2 ZBWiiToaster::LeverOffset() const {
    using namespace zbwiitoaster;
    if (!S::InstanceOf(this)) return FVector2(0.0f, 0.0f);
    // Measured against the arm's current pose, flip included, so that a flipped lever at rest does
    // not count as moved.
    return S::BoneDisplacement(this, m_ArmBone, m_ArmPose);
}

// A null force means that the speed alone is passed on.
void ZBWiiToaster::SetSlider(float speed, const float* force) {
    if (force) {
        zbwiitoaster::S::SetMotor(this, speed, *force);
    } else {
        zbwiitoaster::S::SetMotorSpeed(this, speed);
    }
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiToaster::PlayTelevision(ZBWiiPart::Sample& sample) {
    FSoundDevice* sound = GetSoundDevice();
    if (!sound || !sample.Sound) return;
    // The voice number is brought up to date first; one that remains is still in use, and the
    // sound is not started a second time.
    ZBWiiActionSound::Forget(this, sample);
    if (sample.Voice >= 0) return;
    const int voice = sound->PlaySound(sample.Sound, uint32_t(sample.PlayFlags), FSoundDevice::CHANNEL_ANY, -1);
    // Any failure is stored as -1, the value that the test above takes for no voice.
    sample.Voice = voice >= 0 ? voice : -1;
    if (voice < 0) return;
    sound->SetVolume(voice, sample.Volume * ZBWiiActionSound::EffectsVolume(this));
    sound->SetSoundPosition(voice, GetPosition());
}

// Eject calls this before pushing the toast, and Tick again when the eject delay ends. Without a
// physics device it does nothing.
void ZBWiiToaster::WakeEverything() {
    if (FPhysicsDevice* device = GetPhysicsDevice()) device->AddForce(FVector3(0.0f, 0.0f, 0.0f), 0.5f, 1e9f, 0);
}

void ZBWiiToaster::Eject(FInputDevice* input) {
    FPhysicsDevice* device = GetPhysicsDevice();
    if (m_pToast) {
        // The stage comes from the time set, not the time left, which is below zero by now: 3.75
        // gives 3 - 1 = 2. A setting under 1 gives -1, which the toast brings to 0.
        m_pToast->UpdateShaderAndWind(int32_t(m_SetTime) - 1, 1);
        const FVector3 toast = zbwiitoaster::OriginOf(m_pToast);
        const FVector3 here = zbwiitoaster::OriginOf(this);
        // Only a toast still inside is pushed out.
        if (std::fabs(toast.x - here.x) < INSIDE_DISTANCE && std::fabs(toast.y - here.y) < INSIDE_DISTANCE && device) {
            WakeEverything();
            // The push goes towards negative x, or positive x when flipped, and acts at the body's
            // own origin.
            device->AddForceAtLocalPosition(m_pToast, -1, FVector3(m_Flipped ? PUSH_X : -PUSH_X, PUSH_Y, 0.0f),
                                            FVector3(0.0f, 0.0f, 0.0f), 0);
        }
    }
    const float force = LEVER_FORCE;
    // Drives the lever back up with its full force; pressing had reversed the speed alone.
    SetSlider(LEVER_SPEED, &force);
    if (GetSoundDevice() && m_DoneSample.Sound) {
        ZBWiiActionSound::Forget(this, m_DoneSample);
        // A done sound that is still playing is not doubled.
        if (m_DoneSample.Voice < 0) {
            ZBWiiActionSound::Options options;
            options.Rumble = m_pDoneRumble;
            ZBWiiActionSound::Play(this, m_DoneSample, options, input);
        }
    }
    // Leaving TOASTING here is what keeps Tick from ejecting again on the next step.
    m_State = STATE_EJECTING;
    m_EjectDelay = EJECT_DELAY;
}

void ZBWiiToaster::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiitoaster;
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) {
        // The slice is an entity of its own, so it has to be hidden along with the toaster.
        if (m_pToast) m_pToast->ClearEntityFlags(FLAG_VISIBLE);
        return;
    }
    FLevel* level = GetLevel();
    if (!level || level->IsEditor()) {
        if (m_pToast) m_pToast->RaiseEntityFlags(FLAG_VISIBLE);
        // Power is cleared in the editor too, so none is left over when a run begins.
        if (m_pPower) m_pPower->Level = 0.0f;
        return;
    }
    // A step that is no number or runs backwards lets no time pass.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    const FVector2 lever = LeverOffset();
    FPhysicsDevice* device = GetPhysicsDevice();
    switch (m_State) {
        case STATE_STARTING:
            // These settings are made on the first running tick after Start. The door must not
            // collide with the slice inside it; a missing bone just skips its setting.
            if (device && m_ArmBone >= 0) device->EnableGravity(this, m_ArmBone, 0);
            if (device && m_DoorBone >= 0 && m_pToast) device->EnableCollision(this, m_pToast, m_DoorBone, -1, 0);
            m_State = STATE_READY;
            break;
        case STATE_READY:
            if (lever.y < PRESSED_OFFSET) {
                m_State = STATE_TOASTING;
                // Reverses the motor so that the lever is held down while toasting; the force
                // stays as it was.
                SetSlider(-LEVER_SPEED, nullptr);
                PlayTelevision(m_LoadSample);
                if (device && m_EjectionBone >= 0) device->SetCollisionMask(this, m_EjectionBone, -1, EJECTION_CATEGORY);
            }
            // Both the held button and the operated flag are needed. The pull also acts in the
            // very tick that moves to TOASTING, because the state is not tested again.
            if (m_ButtonHeld && (GetPartFlags() & PART_OPERATED) && device && m_ArmBone >= 0) {
                device->AddForce(this, m_ArmBone, FVector3(0.0f, -HOLD_FORCE, 0.0f), 0);
            }
            break;
        case STATE_TOASTING:
            // The countdown stands still without enough power, so an unplugged toaster keeps its
            // lever down and its time.
            if (m_pPower && m_pPower->Level >= POWER_LEVEL) m_TimeLeft -= dt;
            // Strictly below zero: with the knob off the time is 0, so nothing happens until the
            // first powered step with a positive dt, which ejects at once.
            if (m_TimeLeft < 0.0f) Eject(input);
            break;
        case STATE_EJECTING:
            m_EjectDelay -= dt;
            // The second half of the ejection waits for the delay, then drives the lever once more
            // and lets the slice collide with the toaster's body 0 again.
            if (m_EjectDelay < 0.0f) {
                const float force = LEVER_FORCE;
                SetSlider(LEVER_SPEED, &force);
                WakeEverything();
                if (device && m_pToast) device->EnableCollision(this, m_pToast, 0, -1, 1);
                m_State = STATE_DONE;
            }
            break;
        case STATE_DONE:
            // Repeated on each tick while done, with the operating player's bit, until Stop clears
            // the outputs.
            ZBWiiSignalSteps::SetOutputs(this, true, GetInteractive().PlayerBit);
            break;
        default:
            break;
    }
    // The knob turns back as time passes: 2 left gives 270 degrees, 0 left gives 360. It poses the
    // skeleton in use, which during a run is not the toaster's own copy.
    PoseKnob(S::CurrentSkeleton(this), 360.0f - 45.0f * m_TimeLeft);
    // The level is used up by this tick and must be supplied again before the next, so pulling the
    // cable stops the countdown.
    if (m_pPower) m_pPower->Level = 0.0f;
}

void ZBWiiToaster::Start() {
    ZBWiiPart::Start();
    zbwiitoaster::S::TakeDeviceSkeleton(this);
    // The lever is not watched until STARTING has made its device settings in Tick.
    m_State = STATE_STARTING;
}

void ZBWiiToaster::Stop() {
    ZBWiiActionSound::Stop(this, m_LoadSample);
    ZBWiiActionSound::Stop(this, m_DoneSample);
    // Has to precede RotateTo, which poses m_pSkeleton.
    zbwiitoaster::S::GiveBackSkeleton(this, m_pSkeleton);
    if (m_pPower) m_pPower->Level = 0.0f;
    // The run has counted the time down; turning the knob to its stored angle computes the full
    // time again.
    RotateTo(m_KnobAngle);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    m_State = STATE_READY;
    ZBWiiPart::Stop();
}

void ZBWiiToaster::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    if (!zbwiitoaster::S::InstanceOf(this)) return;
    // A hidden slice is first put at the toaster's position and then shown, so it does not appear
    // where it last lay.
    if (m_pToast && !m_pToast->IsVisible()) {
        m_pToast->SetPosition(GetPosition());
        m_pToast->RaiseEntityFlags(FLAG_VISIBLE);
    }
    // Comes after the bones have been posed, so that the drawn model matches them.
    zbwiitoaster::S::RefreshPalettes(this);
}

void ZBWiiToaster::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        // Time first, then the slice; the loading branch reads them in the same order.
        archive.WriteByteOrder(&m_TimeLeft, sizeof m_TimeLeft);
        archive << static_cast<const FObject*>(m_pToast);
    } else if (!archive.IsFailed()) {
        // Both values go into locals and are taken over once the whole read has succeeded, so a
        // broken archive leaves the members unchanged.
        float time = 0.0f;
        archive.ReadByteOrder(&time, sizeof time);
        ZBWiiToast* toast = nullptr;
        archive >> toast;
        if (!archive.IsFailed()) {
            // A time that is no number or outside the knob's range is not taken.
            if (std::isfinite(time) && time >= 0.0f && time <= MAX_TIME) m_TimeLeft = time;
            if (toast && toast != m_pToast) {
                FtReplaceCounted(m_pToast, toast);
            }
        }
        // The local reference is dropped whether or not the slice was taken over.
        FtSafeRelease(toast);
    }
    // Keeps the full time apart from the countdown, because Eject needs it to choose the browning
    // stage. This runs on saving as well as on loading.
    m_SetTime = m_TimeLeft;
}

// ---- the toast -----------------------------------------------------------------------

void ZBWiiToaster::Spawned() {
    ZBWiiPart::Spawned();
    FLevel* level = GetLevel();
    // A slice already read by Serialize is kept; another is made only when there is none.
    if (!m_pToast && level) {
        m_pToast = new (level, FName::NONE, FName::NONE, FLAG_LOAD_AT_ONCE) ZBWiiToast();
        if (m_pToast) m_pToast->SetStorage(level->GetStorage());
    }
    // If the model is still loading, EventJobDone finishes the slice instead.
    if (m_pToastModel) FinishToast();
}

void ZBWiiToaster::FinishToast() {
    if (!m_pToast) return;
    // Model and shaders have to be in place before Init, which builds from them once.
    m_pToast->SetToastModel(m_pToastModel);
    for (int i = 0; i < 4; i++) m_pToast->SetToastShader(m_apToastShaders[i], i);
    m_pToast->Init();
    FLevel* level = GetLevel();
    // Without a level the mark is not set, so a later call can still spawn the slice.
    if (m_ToastSpawned || !level) return;
    level->SpawnEntity(m_pToast, nullptr, GetPosition(), FQuaternion(0.0f, 0.0f, 0.0f, 1.0f), -1);
    m_ToastSpawned = 1;
}

void ZBWiiToaster::MoveTo(const FVector2& position) {
    ZBWiiPart::MoveTo(position);
    if (!m_pToast) return;
    // The position is read back after the base has moved, so the slice goes where the toaster
    // really ended up.
    const FVector3& at = GetPosition();
    m_pToast->MoveTo(FVector2(at.x, at.y));
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiToaster::SpecialDown(FObject*, void* arguments) {
    // Another player's button is ignored; m_ButtonHeld then lets Tick pull the lever down.
    if (ZBWiiDragTurn::FromOperator(this, arguments)) m_ButtonHeld = 1;
}

void ZBWiiToaster::SpecialUp(FObject*, void* arguments) {
    if (ZBWiiDragTurn::FromOperator(this, arguments)) m_ButtonHeld = 0;
}

void ZBWiiToaster::InteractionStart(const Interactive& interactive) {
    if (IsBroken()) return;
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), Handlers(), interactive);
}

void ZBWiiToaster::InteractionStop() {
    // Not held back by IsBroken: a player who pressed the lever must still be able to let go once
    // toasting has begun.
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), Handlers(), nullptr);
}

void ZBWiiToaster::InteractionDirectStart(const Interactive& interactive) {
    if (IsBroken()) return;
    ZBWiiPart::InteractionDirectStart(interactive);
    // Direct interaction has no separate button press, so the hold starts here. Tick also wants
    // PART_OPERATED, raised next.
    m_ButtonHeld = 1;
    RaisePartFlags(PART_OPERATED);
}

void ZBWiiToaster::InteractionDirectStop() {
    m_ButtonHeld = 0;
    ClearPartFlags(PART_OPERATED);
    ZBWiiPart::InteractionDirectStop();
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiToaster::Destroyed() {
    using H = ZBWiiElectricHelpers;
    // Connected partners are destroyed while the slots still name them; the slots are let go
    // afterwards.
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotPart(i);
        if (partner) partner->Destroy(0);
    }
    H::LetGoNamed(this, FName("Cable"));
    H::LetGoNamed(this, FName("Info"));
    H::LetGoNamed(this, FName("Logic"));
    ZBWiiActionSound::Stop(this, m_LoadSample);
    ZBWiiActionSound::Stop(this, m_DoneSample);
    // The slice may have been destroyed before the toaster; the flag keeps that from happening
    // twice.
    if (m_pToast && !(m_pToast->GetEntityFlags() & FLAG_DESTROYED)) m_pToast->Destroy(0);
    ZBWiiPart::Destroyed();
}

void ZBWiiToaster::Show(int show) {
    // Hiding destroys the attached cables, and does so before the base part is hidden.
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_DESTROY);
    ZBWiiPart::Show(show);
}

void ZBWiiToaster::Customize(const FName& name, const CustomizeValue& value) {
    // The flip is the toaster's own setting; other names go to the shared behaviours with the knob
    // as the coloured part.
    if (name == FName("Flip")) {
        FlipModel(value.Value);
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_KnobColor,
                                   ZBWiiSignalSteps::FindModelPart(this, "ToasterKnobMesh"));
}

int32_t ZBWiiToaster::GetCustomizeValue(const FName& name) {
    if (name == FName("Flip")) return m_Flipped;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_KnobColor);
}

int ZBWiiToaster::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_LogicTag);
}

int ZBWiiToaster::Disconnect(int slot) {
    ZBWiiElectricHelpers::FreeSlot(this, slot);
    return 1;
}

int ZBWiiToaster::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // The tail is the angle, a flip byte, a byte of colour and players, then the logic shape info:
    // six bytes before the shape info. Import depends on this order.
    archive->WriteByteOrder(&m_KnobAngle, sizeof m_KnobAngle);
    *archive << uint8_t(m_Flipped ? 1 : 0);
    *archive << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_KnobColor, GetPartInteractiveFlags()));
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiToaster::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    float angle = 0.0f;
    uint8_t flip = 0, colorPlayers = 0;
    if (archive->ReadByteOrder(&angle, sizeof angle) != sizeof angle) {
        archive->Fail(L"the toaster's record ends before its knob angle");
        return 0;
    }
    *archive >> flip >> colorPlayers;
    // A tail cut short leaves the toaster as it was.
    if (archive->IsFailed()) return 0;
    // Read before any of the values above is applied, so a failure here leaves colour, flip and
    // angle as they were.
    ImportLogicShapeInfo(this, archive, m_LogicTag, -1, -1, -1);
    if (archive->IsFailed()) return 0;
    m_KnobColor = ZBWiiPartBehaviours::ApplyColorPlayers(this, colorPlayers);
    UpdateColor();
    // Rebuilt even when the flip stays.
    m_Flipped = flip ? 0 : 1;
    FlipModel(flip ? 1 : 0);
    // The angle is kept as read; a time comes only from an angle that is a number.
    m_KnobAngle = angle;
    // An angle that is not finite counts as 0 in KnobTime, which gives no time.
    RotateKnobTo(angle, 1);
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiToaster::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiitoaster;
    using H = ZBWiiElectricHelpers;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The toaster completes once.
    if (m_pElectricityValue) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    // The toaster keeps a copy of its own to pose; the destructor releases it.
    m_pSkeleton = S::CopySkeleton(instance);
    if (m_pSkeleton) {
        m_ArmBone = S::FindBone(m_pSkeleton, "ArmBone");
        // The rest poses are kept because FlipModel and PoseKnob start from them on each call.
        m_ArmRest = S::BoneLocal(m_pSkeleton, m_ArmBone);
        m_ArmPose = m_ArmRest;
        m_KnobBone = S::FindBone(m_pSkeleton, "KnobBone");
        m_KnobRest = S::BoneLocal(m_pSkeleton, m_KnobBone);
        m_EjectionBone = S::FindBone(m_pSkeleton, "EjectionBone");
        m_DoorBone = S::FindBone(m_pSkeleton, "DoorBone");
    }
    FSkeletalModel* model = S::ModelOf(this);
    // The setup is copied, so the slider added below belongs to this toaster and not to the shared
    // model.
    FPhysicsSetup* setup = instance ? S::CopyPhysicsSetup(model, m_ArmBone) : nullptr;
    if (setup) {
        // A model without the lever's body gets no slider: it is never pressed.
        if (m_ArmBone > 0 && m_ArmBone < setup->GetBodyCount() && setup->GetJointCount() == 0) {
            S::Slider slider;
            slider.Body = m_ArmBone;
            slider.Anchor = S::BoneTagOrigin(model->GetSkeleton(), "JointArm");
            slider.Axis = FVector2(0.0f, 1.0f);
            // The lever can travel from its rest at 0 down to 0.1 below it, along y.
            slider.Lower = -0.1f;
            slider.Upper = 0.0f;
            // A positive speed pushes towards the upper limit, so an untouched lever stays up.
            slider.Speed = LEVER_SPEED;
            slider.Force = LEVER_FORCE;
            S::AppendSlider(setup, slider);
        }
        S::GiveSetup(instance, setup);
        // Drops the local reference once the instance has been given the setup.
        setup->Release();
    }
    // Also the mark that the build is done; if none could be made, the next event goes through the
    // build again.
    m_pElectricityValue = H::NewValue(this);
    if (m_pElectricityValue) {
        FMatrix4 cable = FMatrix4::IDENTITY;
        const int32_t cableTag = H::FindTag(this, "Cable", &cable);
        // Returns the power record that Tick reads and fills in the cable point; both are released
        // by the destructor.
        m_pPower = H::AddReceiver(m_pElectricityValue, cable, &m_pCablePoint);
        H::RegisterValue(this, m_pElectricityValue);
        m_CableSlot = AddConnectSlot(SLOT_SOCKET, cableTag, FName("Cable"), -1);
    }
    // Searched for before the output shape is made and before Connect or Import can use it; until
    // now it was -1.
    m_LogicTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kLogicValueFlags)) {
        AddLogicOutShape(this, m_LogicTag);
    }
    // Covers a slice that was made before the toast model had loaded, which Spawned therefore left
    // unfinished.
    if (m_pToast && !m_pToast->GetModel()) FinishToast();
    UpdateColor();
    // An angle set before the skeleton existed could not be posed then, so it is applied now.
    RotateKnobTo(m_KnobAngle, 1);
}
