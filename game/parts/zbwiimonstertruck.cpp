/*
 * Runs a rideable truck part with two motor-driven wheels, sprung suspensions, a push button,
 * engine smoke, sound and rumble. The engine state is the centre: button contacts, customizing and
 * importing only write it, and Tick turns it into wheel speed, voice, smoke and logic output by
 * comparing it with the last tick's state. Operator events likewise only store a direction and a
 * throttle for Tick to multiply in. EventJobDone builds joints, slots, emitters and system values
 * once the model has arrived, and Start then prepares the simulated bodies, so both rely on the
 * same bone names.
 */
#include "game/parts/zbwiimonstertruck.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/input/inputmap.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiiwindvalue.h"

FIMPLEMENT_CLASS(ZBWiiMonsterTruck, ZBWiiPart)

namespace zbwiimonstertruck {
constexpr float kPi = 3.14159265f;
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr float kDamping = 0.5f;
const char* const kSmokeEmitters[2] = {"SmokeEmitter01", "SmokeEmitter02"};

// InteractionStart and InteractionStop take their event names from these three functions, so a
// handler is removed under the same name it was added with.
FName AccelerationEvent() { return FName("Acceleration"); }
FName SpecialDownEvent() { return FName("SpecialDown"); }
FName SpecialUpEvent() { return FName("SpecialUp"); }

bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The joint description's anchors are read in their bodies' bone frames.
void AppendAxle(FPhysicsSetup* setup, int32_t suspension, int32_t wheel, const FVector2& anchor) {
    // The wheel hangs on its suspension and not on the chassis, so it follows the suspension's
    // travel while it spins. Only the torque is set here; SetWheelSpeed supplies the speed at run
    // time.
    ZBWiiSkeletalDevice::Hinge axle;
    axle.Base = suspension;
    axle.Body = wheel;
    axle.Anchor = anchor;
    axle.Torque = ZBWiiMonsterTruck::WHEEL_TORQUE;
    ZBWiiSkeletalDevice::AppendHinge(setup, axle);
}
}  // namespace zbwiimonstertruck

ZBWiiMonsterTruck::ZBWiiMonsterTruck()
    : m_pSkeleton(nullptr), m_EngineState(ENGINE_OFF), m_PreviousEngineState(ENGINE_OFF), m_WheelMotorSpeed(0.0f),
      m_DriveDirection(1.0f), m_Throttle(0.0f), m_ButtonCountdown(0.0f), m_ColorIndex(4), m_ChassisPart(-1),
      m_ButtonPart(-1), m_ButtonBone(-1), m_ButtonRest(FMatrix4::IDENTITY), m_InfoOutTag(-1), m_LogicOutTag(-1),
      m_pSmokeSystem(nullptr), m_apSmokeEmitters{nullptr, nullptr},
      m_aSmokeOffsets{FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, 0.0f, 0.0f)}, m_pSmokeLevel(nullptr),
      m_LastPosition(0.0f, 0.0f, 0.0f), m_pDriveRumble(nullptr), m_RumbleCountdown(0.0f), m_pWindValue(nullptr),
      m_pWindPoint(nullptr) {
    using namespace zbwiimonstertruck;
    // UpdateRotation multiplies the rotation step by this 15 degree grid, so changing the grid
    // size changes the angle that an already stored step stands for.
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(15.0f);
    SetDamping(kDamping, kDamping);
    m_Highlight.Offset = FVector3(0.0f, 0.5f, 0.0f);
    m_Highlight.Scale = FVector3(1.6f, 1.1f, 1.0f);
    // The part begins without the constructed and tickable bits, because the resources it needs
    // are still to be delivered by the jobs queued below.
    Flags &= ~(kReady | FEntity::FLAG_STATIC);
    Flags |= FEntity::FLAG_LOCK_TICK;
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_CONTACTS;
    // Each entry gives the address of a member to fill next to the class expected there. The cast
    // hides the member's real type from the compiler, so the pointer type and the class must be
    // changed together.
    const JobEntry before[] = {
        {"MonsterTruck", "MonsterTruckDriveRumble", reinterpret_cast<FObject**>(&m_pDriveRumble),
         FInputEffect::StaticGetClass()},
    };
    const JobEntry extra[] = {
        {"MonsterTruck", "MonsterTruckDriveSample", reinterpret_cast<FObject**>(&m_DriveSample.Sound),
         FSample::StaticGetClass()},
        {"MonsterTruck", "MonsterTruckPSys", reinterpret_cast<FObject**>(&m_pSmokeSystem),
         FParticleSystem::StaticGetClass()},
    };
    QueuePartJob("MonsterTruck", before, extra);
}

ZBWiiMonsterTruck::~ZBWiiMonsterTruck() {
    FtSafeRelease(m_pSkeleton);
    FtSafeRelease(m_pDriveRumble);
    FtSafeRelease(m_DriveSample.Sound);
    for (FParticleEmitter*& emitter : m_apSmokeEmitters) {
        // Emitters belong to the smoke system, so they are destroyed under its lock and while it
        // is still held. Releasing the system before this loop would leave nothing to destroy them
        // through. The release that follows gives up the reference EventJobDone added.
        if (emitter && m_pSmokeSystem) {
            FLocked lock(m_pSmokeSystem);
            m_pSmokeSystem->DestroyEmitter(emitter);
        }
        FtSafeRelease(emitter);
    }
    FtSafeRelease(m_pSmokeSystem);
    FtSafeRelease(m_pSmokeLevel);
    FtSafeRelease(m_pWindPoint);
    FtSafeRelease(m_pWindValue);
}

// ---- life ----------------------------------------------------------------------------

void ZBWiiMonsterTruck::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    // The engine state comes straight after the base's data, and OFF and ON are passed as its
    // bounds. Adding a field here changes the serialized layout.
    ZBWiiPartBehaviours::SerializeState<int32_t>(archive, m_EngineState, ENGINE_OFF, ENGINE_ON);
}

void ZBWiiMonsterTruck::PostLoad() { ZBWiiPart::PostLoad(); }
void ZBWiiMonsterTruck::Spawned() { ZBWiiPart::Spawned(); }
void ZBWiiMonsterTruck::Show(int show) { ZBWiiPartBehaviours::RopeShow(this, show); }
void ZBWiiMonsterTruck::Loose(int loose) { ZBWiiPartBehaviours::RopeLoose(this, loose); }

void ZBWiiMonsterTruck::Destroyed() {
    // The system has to leave the level while both pointers are still held. The level stored by
    // EventJobDone is used, not the current one, so the removal goes to the level that received
    // the system.
    if (m_pSmokeLevel && m_pSmokeSystem) m_pSmokeLevel->RemoveParticleSystem(m_pSmokeSystem);
    FtSafeRelease(m_pSmokeLevel);
    ZBWiiPartBehaviours::StopVoice(this, m_DriveSample);
    // The rope and the wires go; then "Rope", "Logic" and "Info" are let go
    // on both sides.
    static const ZBWiiPartBehaviours::ClassConstants teardown = {
        "ZBWiiMonsterTruck", false, 0, 0.0f, 0, 0.0f, 0.0f, false, 0.0f, 0.0f, 0, nullptr,
        0, 0, ZBWiiPartBehaviours::TAIL_NONE, 4, ZBWiiPartBehaviours::TEARDOWN_ROPE_LOGIC_INFO,
    };
    // The base's Destroyed runs last, so the teardown still works on a part whose slots and system
    // values are in place.
    ZBWiiPartBehaviours::Teardown(this, teardown, nullptr);
    ZBWiiPart::Destroyed();
}

// ---- the run -------------------------------------------------------------------------

float ZBWiiMonsterTruck::BaseWheelSpeed(const FVector3& gravity, const FVector2& facing) {
    FVector3 g = gravity;
    // Gravity that is not finite, or that has no part in the x-y plane, gives no usable direction,
    // so straight down is assumed and the truck still gets a definite sign.
    if (!zbwiimonstertruck::Finite(g) || (g.x == 0.0f && g.y == 0.0f)) g = FVector3(0.0f, -1.0f, 0.0f);
    // n is the normal of the plane through the origin, (g.x, g.y, 0) and
    // (0, 0, 1); only the sign of n . f counts, so n needs no length of 1.
    const float nx = g.y, ny = -g.x;
    // With gravity (0, -1) the normal is (-1, 0). Facing (1, 0) gives -1 and so +WHEEL_SPEED;
    // facing (-1, 0) gives +1 and so -WHEEL_SPEED. A truck standing exactly on end gives 0, which
    // counts with the second case.
    return nx * facing.x + ny * facing.y >= 0.0f ? -WHEEL_SPEED : WHEEL_SPEED;
}

void ZBWiiMonsterTruck::SetWheelSpeed(float speed) {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    // Only joint slots 0 and 1 are looked at. The kind check makes the cast below valid, so an
    // empty slot or another sort of joint is passed over. Without an instance nothing happens.
    for (int i = 0; instance && i < 2; i++) {
        FJoint* joint = instance->GetJointSlot(i);
        if (!joint || !joint->IsKindOf(FRevoluteJoint2D::StaticGetClass())) continue;
        auto* axle = static_cast<FRevoluteJoint2D*>(joint);
        axle->MotorSettings.Speed = speed;
        // The speed is written directly into the joint's settings, so the changed bit has to be
        // raised by hand to mark the motor as altered.
        axle->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
    }
}

void ZBWiiMonsterTruck::SetOutputs(bool high, uint32_t mask) {
    // The mask matters only on the way up, where it names the player the signal is credited to;
    // switching off ignores it.
    if (high) {
        ZBWiiPartBehaviours::RaiseLogicPulse(this, mask);
        return;
    }
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
}

void ZBWiiMonsterTruck::Start() {
    ZBWiiPart::Start();
    FPhysicsDevice* device = GetPhysicsDevice();
    FSkeleton* skeleton = device ? device->GetEntitySkeleton(this) : nullptr;
    if (skeleton) {
        ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
        // A bone that is not found has a negative index, and the loops below skip each missing one
        // by itself, so the remaining bones are still set up.
        const int32_t s1 = skeleton->FindBone(FName("BoneSuspension1"));
        const int32_t s2 = skeleton->FindBone(FName("BoneSuspension2"));
        const int32_t w1 = skeleton->FindBone(FName("BoneWheels1"));
        const int32_t w2 = skeleton->FindBone(FName("BoneWheels2"));
        for (int32_t wheel : {w1, w2}) {
            if (wheel >= 0) device->EnableCollision(this, this, wheel, 0, 0);
        }
        for (int32_t suspension : {s1, s2}) {
            if (suspension < 0) continue;
            device->SetLinearDamping(this, suspension, SUSPENSION_DAMPING);
            device->SetCollisionMask(this, suspension, 0, SUSPENSION_CATEGORY);
        }
    }
    m_WheelMotorSpeed = 0.0f;
    m_ButtonCountdown = 0.0f;
    m_RumbleCountdown = 0.0f;
    // Making both states equal keeps the first Tick from seeing a change. That is why an engine
    // that is already on has its output raised here, with no player in the mask.
    m_PreviousEngineState = m_EngineState;
    // A truck meant for a player waits with direction 0. Otherwise the direction is still 1 from
    // the constructor or the last Stop, and the truck drives off by itself when the engine is on.
    if (GetPartInteractiveFlags() != 0) m_DriveDirection = 0.0f;
    SetOutputs(false, 0);
    if (m_EngineState == ENGINE_ON) SetOutputs(true, 0);
    m_Throttle = 0.0f;
    // A negative voice means that nothing is playing, which lets Tick start the sample when it
    // next finds the engine on.
    m_DriveSample.Voice = -1;
}

void ZBWiiMonsterTruck::Stop() {
    ZBWiiPart::Stop();
    m_WheelMotorSpeed = 0.0f;
    // This restores the self-driving default for the next run; Start sets it back to 0 when the
    // truck has interactive flags.
    m_DriveDirection = 1.0f;
    m_Throttle = 0.0f;
    ZBWiiPartBehaviours::StopVoice(this, m_DriveSample);
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    SetOutputs(false, 0);
    // Tick is what switches the emitters, and it returns early in a stopped level, so smoke that
    // is still on has to be ended here.
    for (FParticleEmitter* emitter : m_apSmokeEmitters) {
        if (emitter) emitter->Disable();
    }
}

void ZBWiiMonsterTruck::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!IsVisible() || !level || level->IsEditor() || level->IsStopped()) return;
    // A dt that is not a number would stay in both countdowns for good: the button's cooldown
    // would never block again, and the rumble's would never fall below 0 to start the effect.
    if (!std::isfinite(dt)) dt = 0.0f;
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    const FMatrix4& world = GetTransform();
    const FVector3 position = GetPosition();
    const bool running = m_EngineState == ENGINE_ON;
    for (int i = 0; i < 2; i++) {
        FParticleEmitter* emitter = m_apSmokeEmitters[i];
        if (!emitter) continue;
        FVector3 offset;
        // The offset is turned as a direction, without the matrix's translation, and the position
        // is added on the next line. Transforming it as a point would count the position twice.
        FtVec3TransformNormal(&offset, &m_aSmokeOffsets[i], &world);
        emitter->SetPosition(FVector3(position.x + offset.x, position.y + offset.y, position.z + offset.z));
        emitter->SetRotation(GetRotation());
        // Smoke is switched off first and on again only for a running engine, so the emitters
        // follow the state on every tick without a separate check for changes.
        emitter->Disable();
        if (running) emitter->Enable(1);
    }
    // This runs whether or not the engine is on, because the cooldown must also expire while the
    // truck stands still. The value may go far below 0; Contact only asks whether it is above.
    m_ButtonCountdown -= dt;
    const bool driven = (GetPartFlags() & PART_OPERATED) != 0;
    const Interactive& operation = GetInteractive();
    if (!running) {
        // The last speed sent is kept so that the joints are touched only when the value changes.
        // Here that means once after the engine goes off.
        if (m_WheelMotorSpeed != 0.0f) {
            SetWheelSpeed(0.0f);
            m_WheelMotorSpeed = 0.0f;
        }
        ZBWiiPartBehaviours::StopVoice(this, m_DriveSample);
    } else {
        FPhysicsDevice* device = GetPhysicsDevice();
        const FVector3 gravity = device ? device->GetGravity() : FVector3(0.0f, -1.0f, 0.0f);
        const FVector2 facing(world.m[0][0], world.m[1][0]);
        float speed = BaseWheelSpeed(gravity, facing) * m_DriveDirection;
        // Throttle counts only under an operator. With a direction of -1 and a base of
        // +WHEEL_SPEED, a driven truck gets -WHEEL_SPEED at throttle 1 and stands at throttle 0,
        // while an undriven one gets -WHEEL_SPEED whatever the throttle holds.
        if (driven) speed *= m_Throttle;
        if (speed != m_WheelMotorSpeed) {
            SetWheelSpeed(speed);
            m_WheelMotorSpeed = speed;
        }
        ZBWiiPartBehaviours::UpdateVoice(this, m_DriveSample);
        FSoundDevice* sound = GetSoundDevice();
        if (sound && m_DriveSample.Sound) {
            // Failure to get a voice is stored as -1, so the sample is tried again on the next
            // tick. Volume is set once at the start of a voice; after that only its position
            // follows the truck.
            if (m_DriveSample.Voice < 0) {
                const int voice =
                    sound->PlaySound(m_DriveSample.Sound, uint32_t(m_DriveSample.PlayFlags), FSoundDevice::CHANNEL_ANY,
                                     driven ? operation.UserIndex : -1);
                m_DriveSample.Voice = voice >= 0 ? voice : -1;
                if (voice >= 0) {
                    sound->SetVolume(voice,
                                     m_DriveSample.Volume * DRIVE_VOLUME * ZBWiiActionSound::EffectsVolume(this));
                }
            } else {
                sound->SetSoundPosition(m_DriveSample.Voice, position);
            }
        }
        if (driven) {
            ZBWiiGame* game = GetGame();
            if (ZBWiiProfile* profile = game ? game->GetActiveProfile() : nullptr) {
                const FVector3 d(position.x - m_LastPosition.x, position.y - m_LastPosition.y,
                                 position.z - m_LastPosition.z);
                const float distance = 1000.0f * (d.x * d.x + d.y * d.y + d.z * d.z);
                if (std::isfinite(distance) && distance >= 1.0f) {
                    // The stored value is read, raised and written back under the profile's lock,
                    // so that no other change made under that lock is lost in between.
                    FLocked locked(profile->GetMutex());
                    // The sum is formed in 64 bits and then capped, so progress stops at INT32_MAX
                    // instead of wrapping to a negative number. The 2.0e9 test keeps a huge float
                    // from being converted beyond what the integer can hold.
                    const int64_t sum = int64_t(profile->GetVariousProgressValue(DISTANCE_PROGRESS)) +
                                        (distance < 2.0e9f ? int64_t(distance) : int64_t(INT32_MAX));
                    profile->SetVariousProgressValue(DISTANCE_PROGRESS,
                                                     int32_t(sum < INT32_MAX ? sum : int64_t(INT32_MAX)));
                }
                m_LastPosition = position;
                if (ZBWiiAwards* awards = game->GetAwards()) awards->CheckCondition(DISTANCE_AWARD);
            }
            m_RumbleCountdown -= dt;
            // InteractionStart sets the countdown to 0, so the first driven tick with a positive
            // dt starts the effect at once, and later ones repeat it after each RUMBLE_PERIOD.
            if (m_RumbleCountdown < 0.0f) {
                FInputDevice* rumble = input ? input : GetInputDevice();
                if (rumble && m_pDriveRumble) rumble->StartEffect(operation.DeviceIndex, m_pDriveRumble);
                m_RumbleCountdown = RUMBLE_PERIOD;
            }
        }
    }
    // The output follows the change of state and not the state itself, so a running engine sends
    // one pulse. Two switches between the same two ticks cancel out and send nothing.
    if (m_PreviousEngineState == ENGINE_OFF && m_EngineState == ENGINE_ON) {
        SetOutputs(true, driven ? operation.PlayerBit : 0u);
    } else if (m_PreviousEngineState == ENGINE_ON && m_EngineState == ENGINE_OFF) {
        SetOutputs(false, 0);
    }
    m_PreviousEngineState = m_EngineState;
    if (m_pWindPoint) {
        FMatrix4 lift, placed;
        FtMatrixTranslation(&lift, 0.0f, WIND_HEIGHT, 0.0f);
        FtMatrixMultiply(&placed, &lift, &world);
        m_pWindPoint->SetTransform(placed);
        if (ZBWiiSystemValue::ShapeData* data = m_pWindPoint->GetShapeData()) {
            // The cast holds because EventJobDone gives this shape a WindReceiverData. Both forces
            // are cleared on each tick, so what was received earlier does not add up.
            auto* received = static_cast<ZBWiiWindValue::WindReceiverData*>(data);
            received->ForceX = 0.0f;
            received->ForceY = 0.0f;
        }
    }
}

FVector3 ZBWiiMonsterTruck::ButtonPosition() {
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    FMatrix4 bone = FMatrix4::IDENTITY;
    // Without a skeleton or a valid button bone the matrix stays the identity, and the result is
    // the truck's own origin.
    if (skeleton && m_ButtonBone >= 0 && m_ButtonBone < skeleton->GetBoneCount()) {
        bone = skeleton->GetBoneTransform(m_ButtonBone);
    }
    FMatrix4 placed;
    FtMatrixMultiply(&placed, &bone, &GetTransform());
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 point;
    FtVec3TransformCoord(&point, &origin, &placed);
    return point;
}

void ZBWiiMonsterTruck::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    FEntity::Contact(sender, contact);
    // While interactive flags are set the button is dead to contacts, which matches
    // UpdateButtonVisibility hiding it.
    if (!contact || GetPartInteractiveFlags() != 0) return;
    const FVector3& v = contact->RelativeVelocity;
    const float speedSq = v.x * v.x + v.y * v.y + v.z * v.z;
    // Comparing squares saves the root, and the negated test also turns away a speed that is not a
    // number. The reach test below is written the same way.
    if (!(speedSq > BUTTON_SPEED_SQ)) return;
    const FVector3 button = ButtonPosition();
    const FVector3 d(button.x - contact->Position.x, button.y - contact->Position.y,
                     button.z - contact->Position.z);
    if (!(d.x * d.x + d.y * d.y + d.z * d.z < BUTTON_REACH_SQ) || m_ButtonCountdown > 0.0f) return;
    m_ButtonCountdown = BUTTON_COOLDOWN;
    // Only the state flips here. Wheels, sound, smoke and output follow in the next Tick, and the
    // cooldown keeps one press with several contacts from switching the engine back again.
    m_EngineState = m_EngineState == ENGINE_ON ? ENGINE_OFF : ENGINE_ON;
}

void ZBWiiMonsterTruck::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(this);
    if (skeleton && m_ButtonBone >= 0 && m_ButtonBone < skeleton->GetBoneCount()) {
        // The pose starts from the stored rest pose on every frame, so the pressed offset is
        // applied once and never builds up.
        FMatrix4 pose = m_ButtonRest;
        if (m_EngineState == ENGINE_ON) {
            FMatrix4 pressed;
            FtMatrixTranslation(&pressed, 0.0f, -BUTTON_PRESSED, 0.0f);
            FtMatrixMultiply(&pose, &m_ButtonRest, &pressed);
        }
        ZBWiiSkeletalDevice::SetBoneLocal(skeleton, m_ButtonBone, pose);
    }
    // The palettes are refreshed after the button bone has been written, so that they take in its
    // new pose.
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- operation -----------------------------------------------------------------------

bool ZBWiiMonsterTruck::FromOperator(void* arguments) const {
    // The three event handlers call this first and drop the event on a null result, so someone
    // else's input cannot steer this truck. Acceleration reads the arguments only after it has
    // passed.
    return ZBWiiDragTurn::FromOperator(this, arguments) != nullptr;
}

void ZBWiiMonsterTruck::InteractionStart(const Interactive& interactive) {
    using namespace zbwiimonstertruck;
    ZBWiiPart::InteractionStart(interactive);
    if (FEventManager* events = GetEventManager()) {
        events->AddEventHandler(AccelerationEvent(), this,
                                static_cast<FObject::HANDLER>(&ZBWiiMonsterTruck::Acceleration));
        events->AddEventHandler(SpecialDownEvent(), this, static_cast<FObject::HANDLER>(&ZBWiiMonsterTruck::SpecialDown));
        events->AddEventHandler(SpecialUpEvent(), this, static_cast<FObject::HANDLER>(&ZBWiiMonsterTruck::SpecialUp));
    }
    // Throttle 0 holds the truck still until SpecialDown arrives, even if its engine is running
    // and a direction was left over.
    m_RumbleCountdown = 0.0f;
    m_Throttle = 0.0f;
    // Distance is measured from the place where the ride begins; an old position would credit the
    // operator with a move made before it.
    m_LastPosition = GetPosition();
    if (interactive.UserIndex >= 0) ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
}

void ZBWiiMonsterTruck::InteractionStop() {
    using namespace zbwiimonstertruck;
    ZBWiiPart::InteractionStop();
    if (FEventManager* events = GetEventManager()) {
        // Removal names the same event, object and method as the registration in InteractionStart,
        // so a handler added there needs its counterpart here.
        events->RemoveEventHandler(AccelerationEvent(), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiMonsterTruck::Acceleration));
        events->RemoveEventHandler(SpecialDownEvent(), this,
                                   static_cast<FObject::HANDLER>(&ZBWiiMonsterTruck::SpecialDown));
        events->RemoveEventHandler(SpecialUpEvent(), this, static_cast<FObject::HANDLER>(&ZBWiiMonsterTruck::SpecialUp));
    }
    // Once the operator is gone Tick no longer applies the throttle, so only a direction of 0
    // keeps a running truck from driving off at full speed.
    m_DriveDirection = 0.0f;
    m_Throttle = 0.0f;
}

void ZBWiiMonsterTruck::Acceleration(FObject*, void* arguments) {
    if (!FromOperator(arguments)) return;
    // The gesture carries the remote's acceleration in its vector, x first:
    // only the sign of x counts; a value that is no number changes nothing.
    const float value = static_cast<const FInputMap::EventArgs*>(arguments)->Vector[0];
    if (std::isnan(value)) return;
    // For example 0.3 gives 1, -2 gives -1 and 0 gives 0, so the strength of the tilt has no
    // effect on the speed.
    m_DriveDirection = value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f;
}

void ZBWiiMonsterTruck::SpecialDown(FObject*, void* arguments) {
    if (!FromOperator(arguments)) return;
    m_Throttle = 1.0f;
    // The direction is cleared with the throttle opened, so the speed is base * 0 * 1 = 0 until
    // the next Acceleration event supplies a sign.
    m_DriveDirection = 0.0f;
}

void ZBWiiMonsterTruck::SpecialUp(FObject*, void* arguments) {
    if (!FromOperator(arguments)) return;
    m_Throttle = 0.0f;
    m_DriveDirection = 0.0f;
}

// ---- settings, connections and the record --------------------------------------------

void ZBWiiMonsterTruck::UpdateRotation() {
    using namespace zbwiimonstertruck;
    FQuaternion flip, roll, rotation;
    FtQuaternionRotationYawPitchRoll(&flip, GetFlipped() ? kPi : 0.0f, 0.0f, 0.0f);
    // The step becomes degrees and then radians: step 6 on the 15 degree grid is 90 degrees, or pi
    // / 2. The flip is a half turn of yaw, kept apart from the roll so that either can change
    // alone.
    FtQuaternionRotationYawPitchRoll(&roll, 0.0f, 0.0f, float(GetRotationStep()) * GetRotationGridSize() * kPi / 180.0f);
    FtQuaternionMultiply(&rotation, &flip, &roll);
    SetRotation(rotation);
}

// The editor's turn ends in RotateToGrid, as the record's does.
void ZBWiiMonsterTruck::RotateTo(float angle) { ZBWiiPart::RotateTo(angle); }

void ZBWiiMonsterTruck::RotateToGrid(uint32_t step) {
    ZBWiiPart::RotateToGrid(step);
    // The base call comes first because UpdateRotation reads the step back; this then sets a
    // rotation that includes the flip.
    UpdateRotation();
}

void ZBWiiMonsterTruck::UpdateButtonVisibility() {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    // Before the build the part index is -1, which ends the method here. EventJobDone calls it
    // again once the index is known.
    FModelInstance::Part* button = instance && m_ButtonPart >= 0 ? instance->GetPart(0, m_ButtonPart) : nullptr;
    if (!button) return;
    if (GetPartInteractiveFlags() == 0) {
        button->RaisePartFlags(FModel::PART_VISIBLE);
    } else {
        button->ClearPartFlags(FModel::PART_VISIBLE);
    }
}

void ZBWiiMonsterTruck::DropRopes() {
    const FName rope("Rope");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        if (GetConnectSlotSystem(i) != rope) continue;
        ZBWiiPart* partner = GetConnectSlotPart(i);
        if (!partner) continue;
        // Destroying the partner may drop other references to it, so one is held until the
        // comparison and the two disconnects are done.
        partner->AddRef();
        // The partner's slot number is read while the connection still exists, since Destroy may
        // clear it.
        const int partnerSlot = GetConnectSlotPartSlot(i);
        partner->Destroy(0);
        // The rope's own teardown lets both its ends go; a partner that kept
        // the slot is let go here, its side first.
        if (GetConnectSlotPart(i) == partner) {
            partner->Disconnect(partnerSlot);
            Disconnect(i);
        }
        partner->Release();
    }
}

void ZBWiiMonsterTruck::Customize(const FName& name, const CustomizeValue& value) {
    const int32_t v = value.Value;
    if (name == FName("Loose")) {
        Loose(v != 0 ? 1 : 0);
    } else if (name == FName("Color")) {
        m_ColorIndex = ZBWiiPartBehaviours::ReduceColor(v);
        // Before the model is built there is no chassis part to colour; the index is kept and
        // EventJobDone applies it.
        if (m_ChassisPart >= 0) UpdateColorShader(m_ColorIndex, m_ChassisPart);
    } else if (name == FName("Activate")) {
        m_EngineState = v != 0 ? ENGINE_ON : ENGINE_OFF;
        // Turning the engine off also takes the truck away from its players, because an
        // interactive truck has its engine switched on below. Without this it would be off with
        // its button hidden and ignored.
        if (v == 0) SetPartInteractiveFlags(0);
    } else if (name == FName("Flip")) {
        SetFlipped(v != 0 ? 1 : 0);
        UpdateRotation();
        // Any use of this setting destroys the attached ropes, even when the value equals the
        // current one.
        DropRopes();
    } else if (name == FName("InteractiveID")) {
        SetPartInteractiveFlags(uint32_t(v));
        if (GetPartInteractiveFlags() != 0) m_EngineState = ENGINE_ON;
    }
    // This runs for every name, because both Activate and InteractiveID can change the flags that
    // decide whether the button is shown.
    UpdateButtonVisibility();
}

int32_t ZBWiiMonsterTruck::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_ColorIndex;
    if (name == FName("Activate")) return m_EngineState;
    if (name == FName("Flip")) return GetFlipped();
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    // An unknown name gives 0, which a caller cannot tell apart from a setting that is off.
    return 0;
}

int ZBWiiMonsterTruck::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    if (!ConnectUsual(slot, partnerSlot, partner, state)) return 0;
    // Connectors are added only once the connection has been accepted; a refused one returns 0
    // above and leaves the part as it was.
    AddFreshConnectors(this, m_LogicOutTag, m_InfoOutTag, SKIP_TAG);
    return 1;
}

int ZBWiiMonsterTruck::Disconnect(int slot) { return ZBWiiPartBehaviours::DisconnectOutput(this, slot); }

int ZBWiiMonsterTruck::Export(FArchive* archive) {
    ZBWiiPart::Export(archive);
    if (!archive) return 1;
    // The record is two 16-bit values, then two 32-bit ones holding a single byte each, then the
    // logic block, all after the base's data. Import reads the same widths in the same order, so
    // the two must change together.
    uint16_t rotation = uint16_t(GetRotationStep());
    uint16_t packed = uint16_t(ZBWiiPartBehaviours::ColorPlayersValue(m_ColorIndex, GetPartInteractiveFlags()));
    uint32_t flip = uint32_t(GetFlipped()) & 0xFF;
    uint32_t engine = uint32_t(m_EngineState) & 0xFF;
    *archive << rotation << packed << flip << engine;
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiMonsterTruck::Import(FArchive* archive) {
    ZBWiiPart::Import(archive);
    if (!archive) return 1;
    // The values are read into locals and reach the members only after both failure checks, so a
    // short record leaves colour, flip and engine state untouched.
    uint16_t rotation = 0, packed = 0;
    uint32_t flip = 0, engine = 0;
    *archive >> rotation >> packed >> flip >> engine;
    // A tail cut short changes nothing; the logic block's reader checks its
    // own count before it adds anything.
    if (archive->IsFailed()) return 1;
    ImportLogicShapeInfo(this, archive, m_LogicOutTag, m_InfoOutTag, SKIP_TAG, SKIP_TAG);
    if (archive->IsFailed()) return 1;
    m_ColorIndex = ZBWiiPartBehaviours::ApplyColorPlayers(this, packed);
    SetFlipped((flip & 0xFF) != 0 ? 1 : 0);
    // Only the low byte counts: 0x01 switches the engine on, while 0x100 is taken as off.
    m_EngineState = (engine & 0xFF) != 0 ? ENGINE_ON : ENGINE_OFF;
    if (m_ChassisPart >= 0) UpdateColorShader(m_ColorIndex, m_ChassisPart);
    // The flip has to be set before this point, because UpdateRotation combines it with the step
    // just read.
    ZBWiiPart::RotateToGrid(rotation);
    UpdateRotation();
    UpdateButtonVisibility();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiMonsterTruck::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiimonstertruck;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The truck builds itself once.
    if (m_pSkeleton || GetLogicValue() || !Model) return;
    // A null Model has already ended the call above, so a later job event can still build the
    // truck. After a build, either the skeleton copy or the logic value marks it as done, even if
    // one of them could not be made.
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::MakeInstance(this);
    if (instance) m_pSkeleton = ZBWiiSkeletalDevice::CopySkeleton(instance);
    FSkeletalModel* model = ZBWiiSkeletalDevice::ModelOf(this);
    if (model && model->GetPhysicsSetup() && instance) {
        FSkeleton* source = model->GetSkeleton();
        const int32_t s1 = ZBWiiSkeletalDevice::FindBone(source, "BoneSuspension1");
        const int32_t s2 = ZBWiiSkeletalDevice::FindBone(source, "BoneSuspension2");
        const int32_t w1 = ZBWiiSkeletalDevice::FindBone(source, "BoneWheels1");
        const int32_t w2 = ZBWiiSkeletalDevice::FindBone(source, "BoneWheels2");
        // The joints go into a clone, because the setup belongs to the model and appending to it
        // directly would change it for every other user of that model.
        FPhysicsSetup* setup = model->GetPhysicsSetup()->Clone(FName::NONE, FName::NONE, nullptr, 0, 0);
        if (setup) {
            // The axles go in ahead of the sliders. SetWheelSpeed looks only at the first two
            // joint slots, so this order should be kept.
            AppendAxle(setup, s1, w1, ZBWiiSkeletalDevice::BoneTagOrigin(source, "Joint12"));
            AppendAxle(setup, s2, w2, ZBWiiSkeletalDevice::BoneTagOrigin(source, "Joint22"));
            for (const auto& [body, tag] : {std::pair<int32_t, const char*>{s1, "Joint11"}, {s2, "Joint21"}}) {
                ZBWiiSkeletalDevice::Slider slider;
                slider.Body = body;
                slider.Anchor = ZBWiiSkeletalDevice::BoneTagOrigin(source, tag);
                // Each suspension slides along the downward axis. The limits bound its travel,
                // while the motor pushes it with a limited force, which lets it give way under
                // load like a spring.
                slider.Axis = FVector2(0.0f, -1.0f);
                slider.Flags = FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR;
                slider.Lower = SUSPENSION_LOWER;
                slider.Upper = SUSPENSION_UPPER;
                slider.Speed = SUSPENSION_SPEED;
                slider.Force = SUSPENSION_FORCE;
                ZBWiiSkeletalDevice::AppendSlider(setup, slider);
            }
            ZBWiiSkeletalDevice::GiveSetup(instance, setup);
            // The instance has been given the setup, so the reference that came with the clone is
            // dropped here.
            setup->Release();
        }
    }
    m_ButtonBone = ZBWiiSkeletalDevice::FindBone(m_pSkeleton, "BoneButton");
    // The rest pose is taken now, before PreDraw first moves the bone, and serves as its starting
    // point from then on.
    m_ButtonRest = ZBWiiSkeletalDevice::BoneLocal(m_pSkeleton, m_ButtonBone);
    m_ChassisPart = Model->FindPart(0, FName("TruckChassis"));
    m_ButtonPart = Model->FindPart(0, FName("TruckButton"));
    // The slot's system name must stay "Rope", since DropRopes finds the ropes by comparing
    // against it.
    AddConnectSlot(SLOT_SOCKET, Model->FindTag(FName("Rope")), FName("Rope"), 0);
    m_LogicOutTag = Model->FindTag(FName("LogicOut"));
    m_InfoOutTag = Model->FindTag(FName("InfoOut"));
    ZBWiiLogicValue* logic = new (this, FName::NONE, FName::NONE, 4) ZBWiiLogicValue();
    if (logic) {
        SetLogicValue(logic);
        AddSystemValue(FName("LogicSystem"), logic);
        logic->Release();
        AddLogicOutShape(this, m_LogicOutTag);
        AddInfoOutShape(this, m_InfoOutTag);
    }
    if (m_pSmokeSystem) {
        FLevel* level = GetLevel();
        const int cluster = level ? level->GetClusterIndex() : 0;
        {
            // The lock covers both clones and the calls on them; the destructor takes the same
            // lock to destroy them.
            FLocked lock(m_pSmokeSystem);
            for (int i = 0; i < 2; i++) {
                m_apSmokeEmitters[i] = m_pSmokeSystem->CloneEmitter(FName(kSmokeEmitters[i]), FName::NONE, cluster);
                if (!m_apSmokeEmitters[i]) continue;
                m_apSmokeEmitters[i]->AddRef();
                // The clone's initial position is saved as an offset from the truck, because Tick
                // later overwrites the emitter's position with one in the world.
                m_aSmokeOffsets[i] = m_apSmokeEmitters[i]->GetPosition();
                m_apSmokeEmitters[i]->Disable();
            }
        }
        m_pSmokeSystem->Play();
        if (level) {
            level->AddParticleSystem(m_pSmokeSystem);
            // A counted reference to this level is kept so that Destroyed can take the system out
            // of it again.
            FtReplaceCounted(m_pSmokeLevel, level);
        }
    }
    const FName windSystem("WindSystem");
    m_pWindValue = new (this, FName::NONE, FName::NONE, 1) ZBWiiWindValue();
    if (m_pWindValue) {
        m_pWindValue->SetSystemName(windSystem);
        m_pWindPoint = new ZBWiiSystemValue::PointShape();
        auto* data = new ZBWiiWindValue::WindReceiverData();
        data->BodyIndex = 0;
        m_pWindPoint->SetShapeData(data);
        data->Release();
        // The point receives its data before it is added and is made active only afterwards, so it
        // is complete by the time it can take part. The truck keeps its pointers to the point and
        // the wind value, and the destructor releases both.
        m_pWindValue->AddReceiverShape(m_pWindPoint);
        m_pWindPoint->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        AddSystemValue(windSystem, m_pWindValue);
    }
    m_DriveSample.PlayFlags |= 0x1;
    // Colour, flip and interactive flags may have been set before the model arrived, when they
    // could not be shown, so they are applied once more at the end of the build.
    UpdateColorShader(m_ColorIndex, m_ChassisPart);
    UpdateRotation();
    UpdateButtonVisibility();
}
