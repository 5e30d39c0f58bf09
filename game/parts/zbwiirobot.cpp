/*
 * Runs a wind-up walking robot whose spring charge, from 0 to MAX_WIND_UP, sets wheel speed,
 * walking pace and the pose of arm and screw. Shaking the remote winds the spring; the on flag
 * comes from a hit on the button, the operator, a setting, a record or a snapshot. Tick turns both
 * into motion, sound and logic output in a fixed order and runs the charge down. EventJobDone
 * builds the robot's own skeleton and clip copies, and PoseSkeleton, called after nearly any
 * change, does nothing until that skeleton exists.
 */
#include "game/parts/zbwiirobot.h"

#include <cmath>
#include <cstring>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/math/quaternion.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiRobot, ZBWiiPart)

namespace zbwiirobot {
using B = ZBWiiPartBehaviours;
using S = ZBWiiSkeletalDevice;
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kClipFlags = 4;
constexpr uint32_t kClipLooping = 2;
constexpr float kPi = 3.14159265358979323846f;
// Parts of model level 0 that take the chosen colour; UpdateColor passes over a name the model
// lacks.
const char* const kColoredParts[] = {"Roboter", "RobotLeg", "RobotArms", "RobotLeg1", "RobotHead"};
// Outputs "Logic" and "Info"; the contact sound of the shared rule at 8 and
// 800, with ropes too and on the television only; the teardown lets "Rope"
// slots go first. The robot has no pointer drag.
const B::ClassConstants kConstants = {"ZBWiiRobot",
                                      false,
                                      0,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_NONE,
                                      0.0f,
                                      0.0f,
                                      true,
                                      8.0f,
                                      800.0f,
                                      B::SOUND_NO_ROPE_TEST | B::SOUND_TELEVISION_ONLY | B::SOUND_NO_ENTITY_CONTACT,
                                      "RobotBounceSample",
                                      B::OUTPUT_LOGIC | B::OUTPUT_INFO,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_NONE,
                                      ZBWiiRobot::DEFAULT_COLOR,
                                      B::TEARDOWN_ROPE_LOGIC_INFO};
FName AccelerationEvent() { return FName("Acceleration"); }
FName SpecialDownEvent() { return FName("SpecialDown"); }
// Settings travel as 32-bit integers, and "Value1" carries a float in that form: 0x3F800000 reads
// as 1.0. Copying the bytes keeps the bits exact where a cast would convert the number.
float AsFloat(int32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
int32_t FloatBits(float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
}  // namespace zbwiirobot

ZBWiiRobot::ZBWiiRobot()
    : m_pWalkAnimation(nullptr),
      m_pLoadedWalkAnimation(nullptr),
      m_WalkTime(START_WALK_TIME),
      m_RobotState(0),
      m_PreviousState(0),
      m_WindUp(MAX_WIND_UP),
      m_WindTarget(0.0f),
      m_ButtonCooldown(0.0f),
      m_ColorIndex(DEFAULT_COLOR),
      m_ScrewBone(-1),
      m_ScrewRest(FMatrix4::IDENTITY),
      m_ButtonBone(-1),
      m_ButtonRest(FMatrix4::IDENTITY),
      m_ArmBone(-1),
      m_ArmRest(FMatrix4::IDENTITY),
      m_WheelShape1(-1),
      m_WheelShape2(-1),
      m_pEyesOnShader(nullptr),
      m_pEyesOffShader(nullptr),
      m_InfoOutTag(-1),
      m_LogicOutTag(-1),
      m_LastAcceleration(0.0f, 0.0f, 0.0f),
      m_ShakeSum(0.0f),
      m_TakeBaseline(1),
      m_pSkeleton(nullptr),
      m_WheelSpeed(0.0f) {
    using namespace zbwiirobot;
    // Not static, unlike the fixed sockets: the robot is moved by physics during a run.
    ClearEntityFlags(kDrawnAndTicked | FLAG_STATIC);
    RaiseEntityFlags(FLAG_TICK_EDITOR | FLAG_LOCK_TICK);
    PhysicsFlags |= PHYSICS_DEVICE_0x100 | PHYSICS_CONTACTS;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(1.0f, 5.0f);
    m_Highlight.Scale = FVector3(0.8f, 1.2f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.6f, 0.0f);
    FClass* shader = FShader::StaticGetClass();
    FClass* sample = FSample::StaticGetClass();
    const JobEntry extra[] = {
        {"Robot", "RobotEyesOnShader", reinterpret_cast<FObject**>(&m_pEyesOnShader), shader},
        {"Robot", "RobotEyesOffShader", reinterpret_cast<FObject**>(&m_pEyesOffShader), shader},
        {"Robot", "RobotScrewWindingSample", reinterpret_cast<FObject**>(&m_WindingSample.Sound), sample},
        {"Robot", "RobotDriveSample", reinterpret_cast<FObject**>(&m_DriveSample.Sound), sample},
        {"Robot", "RobotBounceSample", reinterpret_cast<FObject**>(&m_BounceSample.Sound), sample},
        {"Robot", "RobotAnimation", reinterpret_cast<FObject**>(&m_pLoadedWalkAnimation),
         FSkeletalAnimation::StaticGetClass()},
    };
    // The job fills these members directly, so they can be null up to EventJobDone, and after it
    // for a resource that did not load.
    QueuePartJob("Robot", extra);
}

ZBWiiRobot::~ZBWiiRobot() {
    // The clip copy poses m_pSkeleton, so it is detached from it before either is released.
    if (m_pWalkAnimation) m_pWalkAnimation->SetSkeleton(nullptr);
    FtSafeRelease(m_pWalkAnimation);
    FtSafeRelease(m_pLoadedWalkAnimation);
    FtSafeRelease(m_pEyesOnShader);
    FtSafeRelease(m_pEyesOffShader);
    FtSafeRelease(m_WindingSample.Sound);
    FtSafeRelease(m_DriveSample.Sound);
    FtSafeRelease(m_BounceSample.Sound);
    FtSafeRelease(m_pSkeleton);
}

// ---- pieces --------------------------------------------------------------------------

bool ZBWiiRobot::TakeWindUp(float value, float* windUp) {
    // NaN has to be refused before the clamp, since fmax would quietly turn it into 0 and empty
    // the spring. On refusal the caller's value stays untouched.
    if (!std::isfinite(value)) return false;
    *windUp = std::fmin(std::fmax(value, 0.0f), MAX_WIND_UP);
    return true;
}

// The shader follows the on flag alone, not the charge. Model, instance or part may be missing, as
// when a record is read before loading ends; then nothing happens.
void ZBWiiRobot::ApplyEyes() {
    FModelInstance* instance = GetModelInstance();
    const int32_t eyes = Model && Model->GetLevelCount() > 0 ? Model->FindPart(0, FName("RobotHeadEyes")) : -1;
    FModelInstance::Part* part = instance && eyes >= 0 ? instance->GetPart(0, eyes) : nullptr;
    if (part) part->SetShader(IsOn() ? m_pEyesOnShader : m_pEyesOffShader);
}

// With an empty spring the eyes are left as they are, because the next running Tick takes the flag
// away again unless winding adds charge first.
void ZBWiiRobot::SwitchOn() {
    m_RobotState |= STATE_ON;
    if (m_WindUp > 0.0f) ApplyEyes();
    PoseSkeleton();
}

void ZBWiiRobot::UpdateRotation() {
    using namespace zbwiirobot;
    FQuaternion yaw, roll, rotation;
    // The flip is a half turn about the vertical axis, and the grid step is a roll: step 6 at 15
    // degrees gives 90 degrees, or pi / 2.
    FtQuaternionRotationYawPitchRoll(&yaw, GetFlipped() ? kPi : 0.0f, 0.0f, 0.0f);
    FtQuaternionRotationYawPitchRoll(&roll, 0.0f, 0.0f,
                                     float(GetRotationStep()) * GetRotationGridSize() * kPi / 180.0f);
    // The order matters: with the factors swapped, a flipped robot would roll the opposite way.
    FtQuaternionMultiply(&rotation, &yaw, &roll);
    SetRotation(rotation);
}

void ZBWiiRobot::SetWheels(float speed) {
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device) return;
    for (int32_t shape : {m_WheelShape1, m_WheelShape2}) {
        device->SetSurfaceVelocity(this, 0, shape, FVector3(0.0f, 0.0f, speed));
    }
    // A body that fell asleep while the robot stood would not feel a new speed.
    if (speed != m_WheelSpeed) {
        // Sleep is turned off and straight on again, which wakes the body but lets it fall asleep
        // later. Doing so just on a change of speed avoids waking a standing robot in each step.
        device->EnableSleep(this, 0, 0);
        device->EnableSleep(this, 0, 1);
    }
    m_WheelSpeed = speed;
}

void ZBWiiRobot::LowerOutputs() { ZBWiiPartBehaviours::ClearLogicPulse(this, this); }

void ZBWiiRobot::UpdateColor() {
    if (!Model || Model->GetLevelCount() == 0) return;
    for (const char* name : zbwiirobot::kColoredParts) {
        const int32_t part = Model->FindPart(0, FName(name));
        if (part >= 0) UpdateColorShader(m_ColorIndex, part);
    }
}

FVector3 ZBWiiRobot::ButtonPosition() {
    // A contact can arrive after the body moved but before its transform was rebuilt, and the
    // button would then be looked for at the old place.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    FMatrix4 bone = FMatrix4::IDENTITY;
    // Without a usable button bone the identity stays, and the result is the robot's own origin.
    if (skeleton && m_ButtonBone >= 0 && m_ButtonBone < skeleton->GetBoneCount()) {
        bone = skeleton->GetBoneTransform(m_ButtonBone);
    }
    FMatrix4 placed;
    // The bone's transform is relative to the robot, so the robot's transform is applied after it
    // to reach the world. The bone is taken as posed, with the button's travel included.
    FtMatrixMultiply(&placed, &bone, &GetTransform());
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 point;
    FtVec3TransformCoord(&point, &origin, &placed);
    return point;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiRobot::Start() {
    ZBWiiPart::Start();
    LowerOutputs();
    if (FPhysicsDevice* device = GetPhysicsDevice()) {
        // The centre of mass lowered in the robot's own frame keeps it upright.
        FVector3 centre = device->GetBaryCenterAtLocalPosition(this, 0);
        centre.y -= CENTRE_DROP;
        if (std::isfinite(centre.x) && std::isfinite(centre.y)) device->SetBaryCenterAtLocalPosition(this, 0, centre);
        if (m_ButtonBone >= 0) device->EnableCollision(this, this, 0, m_ButtonBone, 0);
    }
    m_WalkTime = START_WALK_TIME;
    m_ButtonCooldown = 0.0f;
    // A robot already on at the start thus shows no change to the first Tick and raises no output;
    // it has to be switched off and on again for that.
    m_PreviousState = m_RobotState;
    m_ShakeSum = 0.0f;
    m_TakeBaseline = 1;
    m_WheelSpeed = 0.0f;
    PoseSkeleton();
}

void ZBWiiRobot::Stop() {
    ZBWiiPart::Stop();
    m_WalkTime = START_WALK_TIME;
    // An unfinished winding ends with the run. The on flag and the charge are not reset here.
    m_RobotState &= ~uint32_t(STATE_WINDING);
    m_PreviousState = m_RobotState;
    ZBWiiActionSound::Stop(this, m_DriveSample);
    ZBWiiActionSound::Stop(this, m_BounceSample);
    ZBWiiActionSound::Stop(this, m_WindingSample);
    LowerOutputs();
    m_WheelSpeed = 0.0f;
    PoseSkeleton();
}

void ZBWiiRobot::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!IsVisible() || !level || level->IsEditor() || level->IsStopped()) return;
    // A step that is no number counts as 0, since it would otherwise spoil the cooldown, the walk
    // time and the charge for good.
    if (!std::isfinite(dt)) dt = 0.0f;
    // 1.
    m_ButtonCooldown -= dt;
    // Being operated holds the wheels still further down, but the walk cycle and the spring go on.
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    // 2. The first switch-on of the run raises the outputs until the run ends.
    if (!(m_PreviousState & STATE_ON) && IsOn()) {
        // The pulse carries the bit of the player operating the robot, or 0 when it was switched
        // on by other means, such as a hit on the button.
        ZBWiiPartBehaviours::RaiseLogicPulse(this, operated ? GetInteractive().PlayerBit : 0u);
    }
    // 3. to 5.
    const float s = m_WindUp / MAX_WIND_UP;
    float speed = 0.0f;
    // Wheel speed is in proportion to the charge: a half-wound spring gives half of WHEEL_SPEED,
    // and a flipped robot drives the other way. The charge used is the one left by the previous
    // step, as the spring is updated below.
    if (IsOn()) speed = GetFlipped() ? -WHEEL_SPEED * s : WHEEL_SPEED * s;
    if (operated) speed = 0.0f;
    if (IsOn() && m_WindUp > 0.0f) {
        m_WalkTime += dt * s;
        const float length = m_pWalkAnimation ? m_pWalkAnimation->GetDuration() : 0.0f;
        // Written as "not less" so that a missing clip, whose length is 0, also keeps the time at
        // 0. The part of the step beyond the end is dropped, not carried into the next round.
        if (!(m_WalkTime < length)) m_WalkTime = 0.0f;
    }
    SetWheels(speed);
    // 6. The spring: wound in, or running down while the robot walks.
    if (m_RobotState & STATE_WINDING) {
        m_WindUp += WIND_RATE * dt;
        if (m_WindUp >= m_WindTarget) {
            // Lands exactly on the target, however far the last step overshot it.
            m_WindUp = m_WindTarget;
            m_RobotState &= ~uint32_t(STATE_WINDING);
        }
    } else if (IsOn()) {
        // The charge is the walking time left, in the unit of dt: a charge of 1 is used up once
        // the steps have summed to 1. The robot slows down on the way, since speed follows charge.
        m_WindUp = std::fmin(std::fmax(m_WindUp - dt, 0.0f), MAX_WIND_UP);
    }
    // 7. The drive sound while it walks.
    if (IsOn() && m_WindUp > 0.0f) {
        ZBWiiActionSound::Keep(this, m_DriveSample, DRIVE_VOLUME);
    } else {
        ZBWiiActionSound::Stop(this, m_DriveSample);
    }
    // 8. Run down: off, with dark eyes.
    if (IsOn() && m_WindUp <= 0.0f) {
        // Tested after the spring was updated, so a robot switched on while empty goes off again
        // in the same step, although its outputs were already raised above.
        m_RobotState &= ~uint32_t(STATE_ON);
        ApplyEyes();
    }
    // 9.
    m_PreviousState = m_RobotState;
    PoseSkeleton();
}

void ZBWiiRobot::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    FEntity::Contact(sender, contact);
    if (!contact) return;
    const FVector3& v = contact->RelativeVelocity;
    // The button answers hits just on a robot without interactive flags; otherwise it is left to
    // the players. Speed and distance are compared as squares, which saves the roots.
    if (v.x * v.x + v.y * v.y + v.z * v.z > BUTTON_SPEED_SQ && GetPartInteractiveFlags() == 0) {
        const FVector3 button = ButtonPosition();
        const FVector3 d(button.x - contact->Position.x, button.y - contact->Position.y,
                         button.z - contact->Position.z);
        // An offset of (0.3, 0.4, 0) from button to contact gives 0.09 + 0.16 = 0.25, to be
        // compared with the squared reach. The cooldown is counted down by Tick and may lie below
        // 0.
        if (d.x * d.x + d.y * d.y + d.z * d.z < BUTTON_REACH_SQ && m_ButtonCooldown <= 0.0f) {
            // One blow can report several contacts; without the pause a second one would undo the
            // first.
            m_ButtonCooldown = BUTTON_COOLDOWN;
            // A toggle, so hitting the button of a walking robot switches it off.
            m_RobotState ^= STATE_ON;
            ApplyEyes();
            PoseSkeleton();
        }
    }
    // The bounce sound is considered for each contact that carries data, whether or not it hit the
    // button.
    ZBWiiPartBehaviours::ContactSound(this, zbwiirobot::kConstants, m_BounceSample, sender, contact);
}

void ZBWiiRobot::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    if (!ZBWiiSkeletalDevice::CurrentSkeleton(this)) return;
    // The palettes are worked out from the bones, so the pose must be finished first.
    PoseSkeleton();
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

void ZBWiiRobot::PoseSkeleton() {
    // Only the robot's own copy is posed, never the model's shared skeleton.
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    if (!skeleton || skeleton != m_pSkeleton) return;
    if (m_pWalkAnimation) {
        const float speed = m_pWalkAnimation->Speed;
        // Dividing by the clip's speed makes m_WalkTime the time within the clip: at speed 2, a
        // walk time of 3 goes in as 1.5. A speed of 0, below 0 or no number is passed by, which
        // avoids a bad division. The clip is applied before the three bones below, so that their
        // own poses win.
        m_pWalkAnimation->UpdateBones(speed > 0.0f && std::isfinite(speed) ? m_WalkTime / speed : m_WalkTime);
    }
    const float s = m_WindUp / MAX_WIND_UP;
    FMatrix4 turn, pose;
    // The arm stands at its rest pose with an empty spring, at -45 degrees half wound and at -90
    // degrees fully wound.
    FtMatrixRotationZ(&turn, -0.5f * zbwiirobot::kPi * s);
    FtMatrixMultiply(&pose, &turn, &m_ArmRest);
    ZBWiiSkeletalDevice::SetBoneLocal(skeleton, m_ArmBone, pose);
    const float screw = zbwiirobot::kPi * s;
    // The angle grows with the square of the charge: pi squared, about 9.87 radians or 1.57 turns,
    // when full, but about 2.47 radians at half. The screw therefore turns faster the fuller the
    // spring is.
    FtMatrixRotationX(&turn, screw * screw);
    // Built from the stored rest pose each time, not from the bone's present one, so repeated
    // calls do not add up.
    FtMatrixMultiply(&pose, &turn, &m_ScrewRest);
    ZBWiiSkeletalDevice::SetBoneLocal(skeleton, m_ScrewBone, pose);
    pose = m_ButtonRest;
    if (IsOn()) {
        // While the robot is on, the button sits lower by BUTTON_TRAVEL.
        FtMatrixTranslation(&turn, 0.0f, -BUTTON_TRAVEL, 0.0f);
        FtMatrixMultiply(&pose, &turn, &m_ButtonRest);
    }
    ZBWiiSkeletalDevice::SetBoneLocal(skeleton, m_ButtonBone, pose);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiRobot::InteractionStart(const Interactive& interactive) {
    using namespace zbwiirobot;
    ZBWiiPart::InteractionStart(interactive);
    if (FEventManager* events = GetEventManager()) {
        // Shake and button events are heard just during an operation; InteractionStop must remove
        // the same pairs of event and handler.
        events->AddEventHandler(AccelerationEvent(), this, static_cast<FObject::HANDLER>(&ZBWiiRobot::Acceleration));
        events->AddEventHandler(SpecialDownEvent(), this, static_cast<FObject::HANDLER>(&ZBWiiRobot::SpecialDown));
    }
    // A negative index stands for no user, who has no cursor to change.
    if (interactive.UserIndex >= 0) ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
    // The first reading of this operation must not be compared with the last one of an earlier
    // operation, which could count as a strong shake.
    m_TakeBaseline = 1;
}

void ZBWiiRobot::InteractionStop() {
    using namespace zbwiirobot;
    if (FEventManager* events = GetEventManager()) {
        events->RemoveEventHandler(AccelerationEvent(), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiRobot::Acceleration));
        events->RemoveEventHandler(SpecialDownEvent(), this, static_cast<FObject::HANDLER>(&ZBWiiRobot::SpecialDown));
    }
    ZBWiiPart::InteractionStop();
    m_TakeBaseline = 1;
}

void ZBWiiRobot::InteractionDirectStart(const Interactive& interactive) {
    // A robot that is already on ignores the direct start altogether, the base part's handling
    // included.
    if (IsOn()) return;
    ZBWiiPart::InteractionDirectStart(interactive);
    SwitchOn();
}

void ZBWiiRobot::SpecialDown(FObject*, void* arguments) {
    // Events that do not come from the operator give null and are dropped. The button can switch
    // the robot on but not off.
    if (!ZBWiiDragTurn::FromOperator(this, arguments) || IsOn()) return;
    SwitchOn();
}

void ZBWiiRobot::Acceleration(FObject*, void* arguments) {
    const FInputMap::EventArgs* event = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!event) return;
    const FVector3 a(event->Vector[0], event->Vector[1], event->Vector[2]);
    // A reading that is no number is passed over: it would poison the sum.
    if (!std::isfinite(a.x)) return;
    if (m_TakeBaseline) {
        // The first reading serves just as the value to compare the next one with.
        m_TakeBaseline = 0;
    } else {
        // Adds up the size of the changes along x, whichever way they go: readings of 0, 1 and -1
        // add 1 + 2 = 3. Holding the remote still adds nothing, but does not lower the sum either.
        m_ShakeSum += std::fabs(m_LastAcceleration.x - a.x);
        if (m_ShakeSum > SHAKE_THRESHOLD && m_WindUp < MAX_WIND_UP) {
            const Interactive& operation = GetInteractive();
            const float effects = ZBWiiActionSound::EffectsVolume(this);
            FSoundDevice* sound = GetSoundDevice();
            if (sound && m_WindingSample.Sound) {
                // The winding sound is started for the operator's own index and then once more
                // with -1. Just the second voice is remembered, so Stop ends that one, and just
                // its volume follows the effects setting.
                if (operation.UserIndex >= 0) {
                    const int voice = sound->PlaySound(m_WindingSample.Sound, uint32_t(m_WindingSample.PlayFlags),
                                                       FSoundDevice::CHANNEL_ANY, operation.UserIndex);
                    if (voice >= 0) sound->SetVolume(voice, m_WindingSample.Volume);
                }
                const int voice = sound->PlaySound(m_WindingSample.Sound, uint32_t(m_WindingSample.PlayFlags),
                                                   FSoundDevice::CHANNEL_ANY, -1);
                m_WindingSample.Voice = voice >= 0 ? voice : -1;
                if (voice >= 0) sound->SetVolume(voice, m_WindingSample.Volume * effects);
            }
            // Counted from the present charge, not from the old target, so a further shake during
            // winding moves the target on. A spring less than WIND_STEP from full aims at
            // MAX_WIND_UP.
            m_WindTarget = std::fmin(std::fmax(WIND_STEP + m_WindUp, 0.0f), MAX_WIND_UP);
            m_PreviousState = m_RobotState;
            m_RobotState |= STATE_WINDING;
            // The next stroke needs a full new sum, and the reading after this one is again taken
            // as a mere starting value.
            m_ShakeSum = 0.0f;
            m_TakeBaseline = 1;
        }
    }
    m_LastAcceleration = a;
}

// ---- orientation, slots, settings, the record and the snapshot -----------------------

void ZBWiiRobot::RotateTo(float angle) {
    ZBWiiPart::RotateTo(angle);
    // The rotation is rebuilt from the stored grid step and the flip, so a turned robot keeps
    // facing the way it was flipped.
    UpdateRotation();
}

void ZBWiiRobot::Show(int show) { ZBWiiPart::Show(show); }
void ZBWiiRobot::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiRobot::Spawned() { ZBWiiPart::Spawned(); }

void ZBWiiRobot::Customize(const FName& name, const CustomizeValue& value) {
    const int32_t v = value.Value;
    if (name == FName("Loose")) {
        Loose(v != 0 ? 1 : 0);
    } else if (name == FName("Color")) {
        m_ColorIndex = ZBWiiPartBehaviours::ReduceColor(v);
        UpdateColor();
    } else if (name == FName("Flip")) {
        SetFlipped(v != 0 ? 1 : 0);
        UpdateRotation();
        // Whatever hangs on a "Rope" slot does not survive the turn.
        const FName rope("Rope");
        // Partners are destroyed in a first pass. The second looks at the slots afresh and parts
        // both sides of those still filled, so no slot is left naming a rope that is gone.
        for (int slot = 0; slot < GetConnectSlotCount(); slot++) {
            if (GetConnectSlotSystem(slot) != rope) continue;
            if (ZBWiiPart* partner = GetConnectSlotPart(slot)) partner->Destroy(0);
        }
        for (int slot = 0; slot < GetConnectSlotCount(); slot++) {
            if (GetConnectSlotSystem(slot) != rope) continue;
            // The partner's slot number is read from this robot's slot, so the partner has to be
            // disconnected before that slot is freed.
            if (ZBWiiPart* partner = GetConnectSlotPart(slot)) partner->Disconnect(GetConnectSlotPartSlot(slot));
            Disconnect(slot);
        }
    } else if (name == FName("Activate")) {
        if (v != 0) {
            m_RobotState |= STATE_ON;
        } else {
            m_RobotState &= ~uint32_t(STATE_ON);
        }
        // Just the flag and the eyes change here. Whether an output is raised is decided by Tick,
        // which compares the flag with the previous step.
        ApplyEyes();
    } else if (name == FName("Value1")) {
        // A wind-up that is no number changes nothing.
        TakeWindUp(zbwiirobot::AsFloat(v), &m_WindUp);
        // A robot with interactive flags starts unwound whatever the setting says, as its players
        // are to wind it.
        if (GetPartInteractiveFlags() != 0) m_WindUp = 0.0f;
    } else if (name == FName("InteractiveID")) {
        SetPartInteractiveFlags(uint32_t(v));
        // Replaces the charge outright, empty with flags and full without, so a wanted "Value1"
        // has to be set after this key.
        m_WindUp = GetPartInteractiveFlags() != 0 ? 0.0f : MAX_WIND_UP;
    }
    // Reached for unknown keys too, where it just repeats the present pose.
    PoseSkeleton();
}

int32_t ZBWiiRobot::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_ColorIndex;
    if (name == FName("Flip")) return GetFlipped();
    if (name == FName("Activate")) return IsOn() ? 1 : 0;
    if (name == FName("Value1")) return zbwiirobot::FloatBits(m_WindUp);
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

int ZBWiiRobot::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiPartBehaviours::ConnectOutputs(this, this, zbwiirobot::kConstants, slot, partnerSlot, partner, state,
                                               m_LogicOutTag, m_InfoOutTag);
}

int ZBWiiRobot::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiRobot::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // Bit 0 holds the flip and bit 1 the on flag, so a flipped robot that is on writes 3.
    const uint8_t flags = uint8_t((GetFlipped() ? 0x1 : 0x0) | (IsOn() ? 0x2 : 0x0));
    *archive << uint16_t(GetRotationStep())
             << uint16_t(ZBWiiPartBehaviours::ColorPlayersValue(m_ColorIndex, GetPartInteractiveFlags())) << flags
             << m_WindUp;
    ZBWiiLogicBase::ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiRobot::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // The fields are read into locals, in the order Export writes them, and applied once the whole
    // record has been read.
    uint16_t rotation = 0, value = 0;
    uint8_t flags = 0;
    float windUp = 0.0f;
    *archive >> rotation >> value >> flags >> windUp;
    if (archive->IsFailed()) return 0;
    // The outputs are read before anything changes: a tail cut short there
    // leaves the robot as it was.
    ImportLogicShapeInfo(this, archive, m_LogicOutTag, m_InfoOutTag, -1, -1);
    if (archive->IsFailed()) return 0;
    RotateToGrid(rotation);
    // The low four bits are the interactive flags and the next four the colour: 0x53 gives flags 3
    // and colour 5. Set directly and not through Customize, so the charge in the record is not
    // replaced by the empty or full one.
    SetPartInteractiveFlags(value & 0xFu);
    m_ColorIndex = ZBWiiPartBehaviours::ReduceColor(int32_t((value >> 4) & 0xF));
    SetFlipped(flags & 0x1);
    // A set bit other than the lowest counts as on, although Export writes just 0x2.
    if (flags & 0xFE) {
        m_RobotState |= STATE_ON;
    } else {
        m_RobotState &= ~uint32_t(STATE_ON);
    }
    // A wind-up that is no number keeps the robot's.
    TakeWindUp(windUp, &m_WindUp);
    // Before the model is loaded the colour and eye calls find nothing to change; EventJobDone
    // makes them again with the values stored here.
    UpdateColor();
    ApplyEyes();
    UpdateRotation();
    PoseSkeleton();
    return 1;
}

void ZBWiiRobot::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    if (!archive.IsLoading()) {
        // The snapshot adds just the state bits and the charge. Walk time, cooldown and shake sum
        // are not part of it.
        archive << m_RobotState << m_WindUp;
        return;
    }
    if (archive.IsFailed()) return;
    uint32_t state = 0;
    float windUp = 0.0f;
    archive >> state >> windUp;
    if (archive.IsFailed()) return;
    // Bits other than the two known ones are masked off, so a snapshot cannot bring in a state no
    // method handles.
    m_RobotState = state & (STATE_ON | STATE_WINDING);
    TakeWindUp(windUp, &m_WindUp);
    ApplyEyes();
    PoseSkeleton();
}

void ZBWiiRobot::Destroyed() {
    // Runs before the base part's teardown, while the slots still lead to their partners.
    ZBWiiPartBehaviours::Teardown(this, zbwiirobot::kConstants, nullptr);
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiRobot::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiirobot;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The robot builds itself once.
    if (m_pSkeleton || GetLogicValue() || !Model) return;
    // The instance comes first because the robot's skeleton is copied from it. If it cannot be
    // made, the rest of the build goes on without a pose.
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    if (instance) m_pSkeleton = S::CopySkeleton(instance);
    // Each robot poses its own looping copy of the walk cycle.
    if (m_pLoadedWalkAnimation) {
        FObject* copy = m_pLoadedWalkAnimation->Clone(FName::NONE, FName::NONE, this, kClipFlags, 1);
        if (copy && copy->IsKindOf(FSkeletalAnimation::StaticGetClass())) {
            m_pWalkAnimation = static_cast<FSkeletalAnimation*>(copy);
            m_pWalkAnimation->RaiseClipFlags(kClipLooping);
            // The clip then writes into the robot's copy, the one skeleton PoseSkeleton agrees to
            // touch.
            m_pWalkAnimation->SetSkeleton(m_pSkeleton);
        } else {
            FtSafeRelease(copy);
        }
    }
    if (m_pSkeleton) {
        m_ScrewBone = S::FindBone(m_pSkeleton, "BoneRobotScrew");
        m_ButtonBone = S::FindBone(m_pSkeleton, "BoneRobotButton");
        m_ArmBone = S::FindBone(m_pSkeleton, "BoneRobotArm");
        // The rest poses must be taken before the first call of PoseSkeleton. Read later, they
        // would already hold the turned arm and screw, and each pose would start from the wrong
        // place.
        m_ScrewRest = S::BoneLocal(m_pSkeleton, m_ScrewBone);
        m_ButtonRest = S::BoneLocal(m_pSkeleton, m_ButtonBone);
        m_ArmRest = S::BoneLocal(m_pSkeleton, m_ArmBone);
    }
    FSkeletalModel* model = S::ModelOf(this);
    FPhysicsSetup* setup = model ? model->GetPhysicsSetup() : nullptr;
    FGeometry* geometry = setup && setup->GetBodyCount() > 0 ? setup->GetGeometry(0) : nullptr;
    // The wheels are looked up in the geometry of body 0, the body SetWheels addresses; a missing
    // one stays at -1.
    m_WheelShape1 = geometry ? geometry->FindShape(FName("Circle1")) : -1;
    m_WheelShape2 = geometry ? geometry->FindShape(FName("Circle2")) : -1;
    m_LogicOutTag = Model->FindTag(FName("LogicOut"));
    m_InfoOutTag = Model->FindTag(FName("InfoOut"));
    ZBWiiPartBehaviours::BuildOutputs(this, this, kConstants, m_LogicOutTag, m_InfoOutTag);
    m_DriveSample.PlayFlags |= 0x1;
    // Colour, eyes, rotation and pose may have been set before the model arrived, so they are
    // applied again now that there is something to show them on.
    UpdateColor();
    ApplyEyes();
    UpdateRotation();
    PoseSkeleton();
}
