/*
 * Lifts a platform along a vertical slider, driven either by strokes of a pump handle or by the
 * spin of a belt wheel. EventJobDone builds a private skeleton, physics setup and two hinges, and
 * UpdateInteractive puts the hinge of the current mode into joint slot 0. Player events only set
 * m_iLowering and m_iPumpLatch; Tick reads them together with the bone poses, picks one slider
 * speed, trims it to the travel left and writes it to the motor. The lift Tick measures also sets
 * the logic outputs, the hydraulic collision and the morph weight that PreDraw uses. Indices stay
 * at -1 until the build has found their targets, so code that can run earlier tests them first.
 */
#include "game/parts/zbwiiliftingramp.h"

#include <algorithm>
#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputeffect.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiibeltslotowner.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiLiftingRamp, ZBWiiPart)

namespace zbwiiliftingramp {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kAnimationCopyFlags = 4;
constexpr uint32_t kLogicValueFlags = 4;
// The looping bit of a sample record's play flags.
constexpr int32_t kLooping = 0x1;
// Below this lift the lowering sound ends.
constexpr float kBottom = 0.005f;
// From this lift on lowering sounds and rumbles.
constexpr float kAudibleLift = 0.01f;
// Outputs go high within this of the far end.
constexpr float kNearTop = 0.9f;
// Compared with the lift itself: type 1 starts raised, so its far end is the bottom and its
// outputs go high at a lift of 0.1 or less.
constexpr float kNearBottom = 0.1f;
// The handle counts as at a stop within this of its half range.
constexpr float kStopSlack = 0.01f;
// Dead band for the height component of the handle's direction, so that a handle lying level
// counts as neither up nor down.
constexpr float kTurning = 0.001f;
constexpr float kPumpRemoteFactor = 0.2f;
constexpr float kPumpTelevisionFactor = 0.1f;
// Scales the square of the wheel's spin into a platform speed; kWheelShare is applied after the
// cap, so the wheel reaches at most 0.35 of m_fMaxSpeed.
constexpr float kWheelFactor = 0.02f;
constexpr float kWheelShare = 0.35f;

FName SpecialDownName() { return FName("SpecialDown"); }
FName SpecialUpName() { return FName("SpecialUp"); }
FName PumpName() { return FName("Pump"); }

// Accepts indices that were never found: a body or shape index out of range, -1 included, gives
// null, which Ignore takes as nothing to do.
FGeometry::Shape* ShapeOf(FPhysicsSetup* setup, int32_t body, int32_t index) {
    if (!setup || body < 0 || body >= setup->GetBodyCount() || !setup->GetGeometry(body)) return nullptr;
    FGeometry* geometry = setup->GetGeometry(body);
    return index >= 0 && index < geometry->GetShapeCount() ? geometry->GetShape(index) : nullptr;
}
int32_t FindShape(FPhysicsSetup* setup, int32_t body, const char* name) {
    if (!setup || body < 0 || body >= setup->GetBodyCount() || !setup->GetGeometry(body)) return -1;
    return setup->GetGeometry(body)->FindShape(FName(name));
}
// Changes just the ignore bit and leaves the shape's other flags as they are.
void Ignore(FGeometry::Shape* shape, bool ignore) {
    if (!shape) return;
    if (ignore) {
        shape->RaiseShapeFlags(FGeometry::SHAPE_IGNORE);
    } else {
        shape->Flags = uint8_t(shape->Flags & ~FGeometry::SHAPE_IGNORE);
    }
}
// Transforming the zero point leaves only the translation, which gives the bone's origin in the
// plane.
FVector2 Origin(const FMatrix4& transform) {
    const FVector2 zero(0.0f, 0.0f);
    FVector2 point;
    FtVec2TransformCoord(&point, &zero, &transform);
    return point;
}
bool FromOperator(const ZBWiiPart* part, void* arguments) { return ZBWiiDragTurn::FromOperator(part, arguments); }
}  // namespace zbwiiliftingramp

ZBWiiLiftingRamp::ZBWiiLiftingRamp()
    : m_fMaxLift(MAX_LIFT),
      m_fMaxSpeed(MAX_SPEED),
      m_fHandleHalfRange(HANDLE_HALF_RANGE),
      m_pSkeleton(nullptr),
      m_pHandleJoint(nullptr),
      m_pWheelJoint(nullptr),
      m_iPlatformBone(-1),
      m_PlatformRest(FMatrix4::IDENTITY),
      m_iHandleBone(-1),
      m_iBeltSlot(-1),
      m_fPlatformRestHeight(0.0f),
      m_iHydraulicShape(-1),
      m_iRaisedOverlapShape(-1),
      m_iWheelMesh(-1),
      m_iHandleMesh(-1),
      m_iHandleOverlapShape(-1),
      m_iType(0),
      m_iColor(DEFAULT_COLOR),
      m_iLowering(0),
      m_iPumpLatch(0),
      m_pMorphAnimation(nullptr),
      m_iHydraulicMesh(-1),
      m_fExtension(0.0f),
      m_iLogicOutTag(-1),
      m_grWheelSample(),
      m_grDownSample(),
      m_grPumpSample(),
      m_pPumpRumble(nullptr),
      m_pDownRumble(nullptr),
      m_fRumbleTimer(0.0f),
      m_iSliderJoint(-1),
      m_iRampMesh(-1),
      m_fLift(0.0f),
      m_uHydraulicCategory(0) {
    using namespace zbwiiliftingramp;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    RaisePartFlags(PART_BELT_WHEEL);
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    SetDamping(10.0f, 0.5f);
    m_Highlight.Offset = FVector3(0.0f, 0.3f, 0.0f);
    m_Highlight.Scale = FVector3(0.8f, 1.0f, 1.0f);
    FClass* effect = FInputEffect::StaticGetClass();
    FClass* sample = FSample::StaticGetClass();
    // Each entry passes a member's address as FObject**, so these classes need FObject at offset
    // zero; otherwise a pointer stored through the entry would be wrong.
    const JobEntry before[] = {
        {"LiftingRamp", "LiftingRampPumpRumble", reinterpret_cast<FObject**>(&m_pPumpRumble), effect},
        {"LiftingRamp", "LiftingRampDownRumble", reinterpret_cast<FObject**>(&m_pDownRumble), effect},
    };
    const JobEntry extra[] = {
        {"LiftingRamp", "LiftingRampMorphAnimation", reinterpret_cast<FObject**>(&m_pMorphAnimation),
         FMorphAnimation::StaticGetClass()},
        {"LiftingRamp", "LiftingRampWheelSample", reinterpret_cast<FObject**>(&m_grWheelSample.Sound), sample},
        {"LiftingRamp", "LiftingRampDownSample", reinterpret_cast<FObject**>(&m_grDownSample.Sound), sample},
        {"LiftingRamp", "LiftingRampPumpSample", reinterpret_cast<FObject**>(&m_grPumpSample.Sound), sample},
    };
    // Last: a job worked at once finishes the ramp with the settings above.
    QueuePartJob("LiftingRamp", before, extra, "LiftingRampRamp");
}

// Both hinges are released here whichever mode is set: the ramp keeps a reference to each, because
// only one of them sits in the physics setup at a time.
ZBWiiLiftingRamp::~ZBWiiLiftingRamp() {
    FtSafeRelease(m_grWheelSample.Sound);
    FtSafeRelease(m_grDownSample.Sound);
    FtSafeRelease(m_grPumpSample.Sound);
    FtSafeRelease(m_pPumpRumble);
    FtSafeRelease(m_pDownRumble);
    FtSafeRelease(m_pMorphAnimation);
    FtSafeRelease(m_pHandleJoint);
    FtSafeRelease(m_pWheelJoint);
    FtSafeRelease(m_pSkeleton);
}

// Gives null when there is no instance, when the slider was never built or when the slot is empty
// or holds another kind of joint. Tick relies on this and then leaves the motor alone.
FSliderJoint2D* ZBWiiLiftingRamp::GetSlider() const {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FJoint* joint = instance && m_iSliderJoint >= 0 && m_iSliderJoint < instance->GetJointSlotCount()
                        ? instance->GetJointSlot(m_iSliderJoint)
                        : nullptr;
    return joint && joint->IsKindOf(FSliderJoint2D::StaticGetClass()) ? static_cast<FSliderJoint2D*>(joint) : nullptr;
}

FRevoluteJoint2D* ZBWiiLiftingRamp::GetRunningJoint0() const { return ZBWiiSkeletalDevice::RunningHinge(this); }

// ---- the run -------------------------------------------------------------------------

void ZBWiiLiftingRamp::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiiliftingramp;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    // Outputs start low in each visible step and are raised again further down if the platform is
    // at its far end, so a signal lasts only as long as the position does.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    FLevel* level = GetLevel();
    if (!level || level->IsEditor()) return;

    // The lift is measured from the model's rest pose and not from the starting pose, so a type 1
    // ramp begins the run near m_fMaxLift and not at 0.
    const float h = S::InstanceOf(this) ? S::BoneDisplacement(this, m_iPlatformBone, m_PlatformRest).y : 0.0f;
    m_fLift = h;
    FPhysicsDevice* device = GetPhysicsDevice();
    // The hydraulic shape collides only once the platform is up by HYDRAULIC_LIFT; below that it
    // has no category and lets things through.
    const uint32_t category = h >= HYDRAULIC_LIFT ? CATEGORY_SOLID : CATEGORY_NONE;
    if (device && m_iHydraulicShape >= 0) device->SetCollisionMask(this, m_iPlatformBone, m_iHydraulicShape, category);
    m_uHydraulicCategory = category;
    // The sound ends at 0.005 but starts only from 0.01, and the gap keeps it from flickering on
    // and off near the bottom.
    if (!m_iLowering || h <= kBottom) ZBWiiActionSound::Stop(this, m_grDownSample);

    // The output mask carries the operating player's bit, and is 0 when nobody operates the ramp,
    // as with a belt.
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    const uint32_t mask = operated ? GetInteractive().PlayerBit : 0;
    // Type 0 signals at the top and type 1 at the bottom: a lift of 0.95 raises the outputs of
    // type 0 only, a lift of 0.05 those of type 1 only.
    if ((m_iType == 1 && h <= kNearBottom) || (m_iType != 1 && h >= kNearTop)) {
        ZBWiiSignalSteps::SetOutputs(this, true, mask);
    }

    FSkeleton* current = S::CurrentSkeleton(this);
    // Height of the platform bone above its rest height, read from the translation in the matrix's
    // fourth column. It becomes the morph weight below.
    const float d = std::fabs(S::BoneLocal(current, m_iPlatformBone).m[1][3] - m_fPlatformRestHeight);
    FSliderJoint2D* slider = GetSlider();
    // Starting from the motor's present speed matters for the pump: between the stops no branch
    // sets a new one, so the platform keeps rising through the whole stroke.
    float velocity = slider ? slider->MotorSettings.Speed : 0.0f;
    FSoundDevice* sound = GetSoundDevice();

    if (IsPumpMode()) {
        FVector2 v;
        const FVector2 along(1.0f, 0.0f);
        const FMatrix4 handle = S::BoneLocal(current, m_iHandleBone);
        // The handle's own x axis in its parent's space tells where the handle points; its y
        // component then tells the upper stop from the lower one.
        FtVec2TransformNormal(&v, &along, &handle);
        // The angle to the x axis is never negative, so one comparison finds both stops. Rounding
        // can push v.x slightly past 1, where acos would return NaN and the stop would be missed,
        // hence the clamp.
        const float a = std::acos(std::clamp(v.x, -1.0f, 1.0f));
        // The handle acts only at one of its stops.
        if (a > m_fHandleHalfRange - kStopSlack) {
            FRevoluteJoint2D* joint = GetRunningJoint0();
            float handleSpeed = joint ? joint->MotorSettings.Speed : 0.0f;
            bool lifting = false, lowering = false;
            // At the upper stop a latched stroke sends the handle down and the platform up. Both
            // speeds then last until the handle reaches the lower stop.
            if (v.y > kTurning && m_iPumpLatch) {
                handleSpeed = -HANDLE_SPEED;
                velocity = PUMP_SPEED;
                lifting = true;
            } else if (v.y < -kTurning) {
                // The lower stop uses up the latch and sends the handle back while the platform
                // holds. A pump event that arrives on the way back sets the latch again and starts
                // the next stroke at the top.
                m_iPumpLatch = 0;
                handleSpeed = HANDLE_SPEED;
                velocity = 0.0f;
            } else {
                // The handle rests here with no stroke waiting. Lowering is handled only in this
                // branch, so a stroke under way is finished before the platform goes down.
                handleSpeed = 0.0f;
                lowering = m_iLowering != 0;
                velocity = lowering ? std::clamp(-LOWER_SPEED, -m_fMaxSpeed, m_fMaxSpeed) : 0.0f;
            }
            if (joint) {
                joint->MotorSettings.Speed = handleSpeed;
                joint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
            }
            if (sound && lowering) {
                ZBWiiActionSound::Forget(this, m_grDownSample);
                // A negative Voice means that no sound is held, so the looping sample starts once
                // and is not restarted on each step. A failed start leaves -1 and is tried again
                // on the next step.
                if (h >= kAudibleLift && m_grDownSample.Voice < 0) {
                    const int voice = sound->PlaySound(m_grDownSample.Sound, uint32_t(m_grDownSample.PlayFlags),
                                                       FSoundDevice::CHANNEL_ANY, -1);
                    m_grDownSample.Voice = voice >= 0 ? voice : -1;
                    if (voice >= 0) {
                        sound->SetVolume(voice, m_grDownSample.Volume * ZBWiiActionSound::EffectsVolume(this));
                    }
                    // With the timer at zero the first rumble comes in the same step as the sound,
                    // since the subtraction below takes it under zero.
                    m_fRumbleTimer = 0.0f;
                }
                if (h >= kAudibleLift && m_grDownSample.Voice >= 0 && operated) {
                    m_fRumbleTimer -= dt;
                    if (m_fRumbleTimer < 0.0f) {
                        // The timer is set anew and not added to, so a long step causes one rumble
                        // and not several in a row.
                        m_fRumbleTimer = RUMBLE_PERIOD;
                        FInputDevice* rumble = input ? input : GetInputDevice();
                        if (rumble && m_pDownRumble) rumble->StartEffect(GetInteractive().DeviceIndex, m_pDownRumble);
                    }
                }
            } else if (sound && lifting) {
                // Reached only while the handle is still at the upper stop, so the sound and
                // rumble belong to the beginning of a stroke and not to its whole length.
                ZBWiiActionSound::Options options;
                options.RemoteFactor = kPumpRemoteFactor;
                options.TelevisionFactor = kPumpTelevisionFactor;
                options.Rumble = m_pPumpRumble;
                ZBWiiActionSound::Play(this, m_grPumpSample, options, input);
            }
        }
    } else {
        // In belt mode the handle bone's body is the wheel, and its spin about z drives the
        // platform.
        const float omega = device && m_iHandleBone >= 0 ? device->GetAngularVelocity(this, m_iHandleBone).z : 0.0f;
        // Comparing squares lets either direction of spin pass. A spin that is too slow or not
        // finite falls to the other branch, which stops the sound and holds the platform.
        if (std::isfinite(omega) && omega * omega > WHEEL_SPEED_SQUARED) {
            // The square keeps the sign of the spin, and the minus below makes a negative spin
            // lift. For omega -5, s is -0.5; with a cap of at least 0.5 the platform gets 0.35 *
            // 0.5 = 0.175 upwards.
            const float s = kWheelFactor * omega * std::fabs(omega);
            velocity = kWheelShare * std::clamp(-s, -m_fMaxSpeed, m_fMaxSpeed);
            ZBWiiActionSound::Forget(this, m_grWheelSample);
            if (sound && m_grWheelSample.Voice < 0) {
                const int voice = sound->PlaySound(m_grWheelSample.Sound, uint32_t(m_grWheelSample.PlayFlags),
                                                   FSoundDevice::CHANNEL_ANY, -1);
                m_grWheelSample.Voice = voice >= 0 ? voice : -1;
                if (voice >= 0) sound->SetVolume(voice, m_grWheelSample.Volume * ZBWiiActionSound::EffectsVolume(this));
            }
        } else {
            ZBWiiActionSound::Stop(this, m_grWheelSample);
            velocity = 0.0f;
        }
    }
    // The morph weight equals the height while that is below 1: 0.4 above rest gives 0.4, and from
    // 1 on the weight stays full.
    m_fExtension = std::clamp(d, 0.0f, 1.0f);
    // The slider's limits stop the platform at either end, but a motor still
    // driving into one piles up impulse in the solver, which any later speed
    // has to work off before the platform moves: strokes pumped at the top
    // would keep it up against lowering, and lowering held at the bottom
    // would swallow the next strokes. So the motor never asks for more than
    // the travel left to either end in one step.
    if (dt > 0.0f) velocity = std::clamp(velocity, std::min(0.0f, -h / dt), std::max(0.0f, (m_fMaxLift - h) / dt));
    if (slider) {
        slider->MotorSettings.Speed = velocity;
        slider->Changed |= FSliderJoint2D::CHANGED_MOTOR;
    }
}

void ZBWiiLiftingRamp::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    // The correction applies only after a successful load, and only once the build has made the
    // wheel hinge.
    if (!archive.IsLoading() || archive.IsFailed() || !m_pWheelJoint) return;
    // The slots read back may hold a belt that letting go of during the run
    // left the wheel held without: the wheel turns freely with a belt and is
    // held without one, as Connect and Disconnect leave it.
    if (m_iBeltSlot >= 0 && GetConnectSlotPart(m_iBeltSlot)) {
        m_pWheelJoint->JointFlags &= ~uint32_t(FPhysicsSetup::JOINT_MOTOR);
    } else {
        m_pWheelJoint->RaiseJointFlags(FPhysicsSetup::JOINT_MOTOR);
    }
}

void ZBWiiLiftingRamp::Start() {
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device) return;
    if (m_iHandleBone >= 0 && m_iPlatformBone >= 0) {
        // The handle and the platform belong to the same part and may overlap as they move, so the
        // contact between them is switched off.
        device->EnableCollision(this, this, m_iHandleBone, m_iPlatformBone, 0);
    }
    // Without gravity on the platform its own weight does not work against the slider's motor.
    if (m_iPlatformBone >= 0) device->EnableGravity(this, m_iPlatformBone, 0);
    // The hydraulic starts without collision whatever the type; the first Tick gives a raised ramp
    // its solid category.
    if (m_iHydraulicShape >= 0) device->SetCollisionMask(this, m_iPlatformBone, m_iHydraulicShape, CATEGORY_NONE);
    m_uHydraulicCategory = CATEGORY_NONE;
}

void ZBWiiLiftingRamp::Stop() {
    ZBWiiActionSound::Stop(this, m_grWheelSample);
    ZBWiiActionSound::Stop(this, m_grDownSample);
    ZBWiiActionSound::Stop(this, m_grPumpSample);
    // The ramp's own skeleton has to be back in place before UpdateExtendedSkeleton writes the
    // starting pose into it.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    m_fExtension = m_iType == 1 ? 1.0f : 0.0f;
    m_fRumbleTimer = 0.0f;
    m_fLift = 0.0f;
    UpdateExtendedSkeleton();
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

void ZBWiiLiftingRamp::PreDraw(const unsigned long long&) {
    using S = ZBWiiSkeletalDevice;
    FSkeletalModelInstance* instance = S::InstanceOf(this);
    // The weight is set on this ramp's own copy of the animation, so ramps at different heights do
    // not disturb each other.
    if (m_pMorphAnimation && m_pMorphAnimation->GetMorphCount() > 0) m_pMorphAnimation->GetMorph(0)->Weight = m_fExtension;
    if (instance && m_pMorphAnimation && m_iHydraulicMesh >= 0 && m_iHydraulicMesh < instance->GetPartCount(0)) {
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_iHydraulicMesh));
        // The palette was sized in EventJobDone and is filled here from the weight; a part without
        // one is passed over.
        if (part && part->GetMorphPalettePtr()) {
            m_pMorphAnimation->UpdateMorphPalette(part->GetMorphPalettePtr(), int(part->GetMorphPaletteCount()));
        }
    }
    S::RefreshPalettes(this);
}

// ---- operating -----------------------------------------------------------------------

void ZBWiiLiftingRamp::Subscribe(bool on) {
    using namespace zbwiiliftingramp;
    FEventManager* events = GetEventManager();
    if (!events) return;
    // One table serves both adding and removing, so that each handler added when operating begins
    // is taken off again when it ends.
    const struct {
        FName name;
        FObject::HANDLER handler;
    } list[] = {{SpecialDownName(), static_cast<FObject::HANDLER>(&ZBWiiLiftingRamp::EventSpecialDown)},
                {SpecialUpName(), static_cast<FObject::HANDLER>(&ZBWiiLiftingRamp::EventSpecialUp)},
                {PumpName(), static_cast<FObject::HANDLER>(&ZBWiiLiftingRamp::EventPump)}};
    for (const auto& entry : list) {
        if (on) {
            events->AddEventHandler(entry.name, this, entry.handler);
        } else {
            events->RemoveEventHandler(entry.name, this, entry.handler);
        }
    }
}

void ZBWiiLiftingRamp::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    // The ramp listens only while it is operated; InteractionStop removes the handlers again.
    Subscribe(true);
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, 0);
}

void ZBWiiLiftingRamp::InteractionStop() {
    Subscribe(false);
    // Clearing both requests stops a held lowering and drops a stroke not yet begun when the
    // player leaves. A stroke already between the stops still runs on to the lower one.
    m_iLowering = 0;
    m_iPumpLatch = 0;
    m_fRumbleTimer = 0.0f;
    ZBWiiPart::InteractionStop();
}

void ZBWiiLiftingRamp::InteractionDirectStart(const Interactive& interactive) {
    ZBWiiPart::InteractionDirectStart(interactive);
    // Direct interaction adds no event handlers here: the ramp lowers from start to stop, and the
    // operated flag set below lets Tick use the player's bit and the rumble.
    m_iLowering = 1;
    RaisePartFlags(PART_OPERATED);
}

void ZBWiiLiftingRamp::InteractionDirectStop() {
    m_iLowering = 0;
    ClearPartFlags(PART_OPERATED);
    ZBWiiPart::InteractionDirectStop();
}

void ZBWiiLiftingRamp::EventSpecialDown(FObject*, void* arguments) {
    if (zbwiiliftingramp::FromOperator(this, arguments)) m_iLowering = 1;
}

void ZBWiiLiftingRamp::EventSpecialUp(FObject*, void* arguments) {
    if (zbwiiliftingramp::FromOperator(this, arguments)) m_iLowering = 0;
}

// The latch is a single flag, so several pump events before the handle is back at the top give one
// stroke, not several.
void ZBWiiLiftingRamp::EventPump(FObject*, void* arguments) {
    if (!zbwiiliftingramp::FromOperator(this, arguments)) return;
    // No stroke while lowering, nor from a player who lets go.
    if (!m_iLowering && (GetPartFlags() & PART_OPERATED)) m_iPumpLatch = 1;
}

// ---- type and mode -------------------------------------------------------------------

void ZBWiiLiftingRamp::UpdateExtendedSkeleton() {
    using namespace zbwiiliftingramp;
    FSkeletalModel* model = ZBWiiSkeletalDevice::ModelOf(this);
    // The pose is always worked out from the model's skeleton and not from the ramp's copy.
    // Calling this repeatedly therefore does not add one lift on top of another.
    FMatrix4 platform = ZBWiiSkeletalDevice::BoneLocal(model ? model->GetSkeleton() : nullptr, m_iPlatformBone);
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    FGeometry::Shape* raised = ShapeOf(setup, m_iPlatformBone, m_iRaisedOverlapShape);
    if (m_iType == 1) {
        FMatrix4 lift, moved;
        FtMatrixTranslation(&lift, 0.0f, m_fMaxLift, 0.0f);
        FtMatrixMultiply(&moved, &platform, &lift);
        platform = moved;
        // The overlap shape for the raised position counts only for type 1; the other type ignores
        // it.
        Ignore(raised, false);
    } else {
        Ignore(raised, true);
    }
    ZBWiiSkeletalDevice::SetBoneLocal(m_pSkeleton, m_iPlatformBone, platform);
    m_fExtension = m_iType == 1 ? 1.0f : 0.0f;
}

void ZBWiiLiftingRamp::UpdateInteractive() {
    using namespace zbwiiliftingramp;
    const bool pump = IsPumpMode();
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    FPhysicsSetup::RevoluteJoint2D* joint = pump ? m_pHandleJoint : m_pWheelJoint;
    // Only slot 0 is exchanged, so the slider keeps its index in m_iSliderJoint. The joint is null
    // when the model has no usable handle body, and then nothing is swapped.
    if (setup && joint && setup->GetJointCount() > 0) setup->SetJoint(0, joint);
    ZBWiiSignalSteps::ShowModelPart(this, m_iWheelMesh, !pump);
    ZBWiiSignalSteps::ShowModelPart(this, m_iHandleMesh, pump);
    // Pump mode has no wheel for a belt to run on, so the belt slot is withdrawn; belt mode offers
    // it again.
    if (m_iBeltSlot >= 0) SetConnectSlotState(m_iBeltSlot, pump ? SLOT_WITHDRAWN : SLOT_FREE);
    // The handle's overlap shape counts only while the handle is the part shown.
    Ignore(ShapeOf(setup, m_iHandleBone, m_iHandleOverlapShape), !pump);
}

// Once a belt has really been dropped, the wheel's motor is switched on again so that the wheel is
// held and does not spin freely.
void ZBWiiLiftingRamp::DropBelt() {
    if (ZBWiiBeltSlotOwner::DropBelt(this, m_iBeltSlot, false) && m_pWheelJoint) {
        m_pWheelJoint->RaiseJointFlags(FPhysicsSetup::JOINT_MOTOR);
    }
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiLiftingRamp::Destroyed() {
    ZBWiiActionSound::Stop(this, m_grWheelSample);
    ZBWiiActionSound::Stop(this, m_grDownSample);
    ZBWiiActionSound::Stop(this, m_grPumpSample);
    // Partners still connected are destroyed along with the ramp.
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        if (ZBWiiPart* partner = GetConnectSlotPart(i)) partner->Destroy(0);
    }
    ZBWiiSignalSteps::Teardown(this);
    for (const char* name : {"Info", "Belt"}) {
        for (int i = 0; i < GetConnectSlotCount(); i++) {
            if (GetConnectSlotSystem(i) != FName(name)) continue;
            if (ZBWiiPart* partner = GetConnectSlotPart(i)) {
                // The extra reference keeps the partner alive through its own Disconnect, which
                // may let go of the last one. After that the ramp clears its side of the link.
                partner->AddRef();
                partner->Disconnect(GetConnectSlotPartSlot(i));
                partner->Release();
            }
            Disconnect(i);
        }
    }
    ZBWiiPart::Destroyed();
}

void ZBWiiLiftingRamp::Loose(int loose) { ZBWiiBeltSlotOwner::Loose(this, loose); }

void ZBWiiLiftingRamp::Show(int show) { ZBWiiBeltSlotOwner::Show(this, show); }

// Turning is ignored: the ramp keeps its orientation whatever angle is asked for.
void ZBWiiLiftingRamp::RotateTo(float) {}

void ZBWiiLiftingRamp::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        Loose(value.Value != 0 ? 1 : 0);
    } else if (name == FName("Color")) {
        m_iColor = ZBWiiPartBehaviours::ReduceColor(value.Value);
        // Before the build the mesh index is -1 and only the number is stored; EventJobDone
        // applies the shader later.
        if (m_iRampMesh >= 0) UpdateColorShader(m_iColor, m_iRampMesh);
    } else if (name == FName("Type")) {
        m_iType = ZBWiiSignalSteps::ReduceType(value.Value);
        UpdateExtendedSkeleton();
    } else if (name == FName("InteractiveID")) {
        SetPartInteractiveFlags(uint32_t(value.Value));
        // The belt goes first, because the new setting may switch to pump mode, where
        // UpdateInteractive withdraws the slot it would be sitting in.
        DropBelt();
        UpdateInteractive();
    }
}

int32_t ZBWiiLiftingRamp::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_iColor;
    if (name == FName("Type")) return m_iType;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

int ZBWiiLiftingRamp::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    if (slot >= 0 && slot == m_iBeltSlot) {
        // A refused belt returns before the motor flag is touched, so the wheel stays held.
        if (!ZBWiiBeltSlotOwner::Connect(this, slot, m_iBeltSlot, partnerSlot, partner, state)) return 0;
        // A belt turns the wheel freely.
        if (m_pWheelJoint) m_pWheelJoint->JointFlags &= ~uint32_t(FPhysicsSetup::JOINT_MOTOR);
        return 1;
    }
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiLiftingRamp::Disconnect(int slot) {
    if (slot >= 0 && slot == m_iBeltSlot) {
        ZBWiiPart::Disconnect(slot);
        ZBWiiBeltSlotOwner::Disconnect(this, slot, m_iBeltSlot);
        // Without a belt the wheel is held again.
        if (m_pWheelJoint) m_pWheelJoint->RaiseJointFlags(FPhysicsSetup::JOINT_MOTOR);
        return 1;
    }
    return ZBWiiSignalSteps::Disconnect(this, slot);
}

int ZBWiiLiftingRamp::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // Bits 0 to 3 hold the players, 4 to 7 the colour and 8 the type. Players 0x3, colour 4 and
    // type 1 give 0x3 + 0x40 + 0x100 = 0x143. Import takes the same layout apart.
    const uint32_t word =
        (GetPartInteractiveFlags() & 0xF) | (uint32_t(m_iColor) & 0xF) << 4 | (uint32_t(m_iType) & 0x1) << 8;
    *archive << uint16_t(word);
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiLiftingRamp::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t word = 0;
    *archive >> word;
    // A tail cut short leaves the ramp as it was.
    if (archive->IsFailed()) return 0;
    SetPartInteractiveFlags(word & 0xF);
    m_iColor = ZBWiiPartBehaviours::ReduceColor(int32_t((word >> 4) & 0xF));
    m_iType = (word >> 8) & 0x1;
    // Pose, colour and mode all follow from the word, so they are brought up to date before the
    // connectors are read. A failure in the connectors returns 0 but leaves these settings
    // applied.
    UpdateExtendedSkeleton();
    if (m_iRampMesh >= 0) UpdateColorShader(m_iColor, m_iRampMesh);
    UpdateInteractive();
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, -1, -1, -1);
    return archive->IsFailed() ? 0 : 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiLiftingRamp::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiiliftingramp;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The ramp completes once.
    if (m_iBeltSlot >= 0) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    // Each ramp sets the weight of a copy of its own.
    if (m_pMorphAnimation) {
        FObject* copy = m_pMorphAnimation->Clone(FName::NONE, FName::NONE, this, kAnimationCopyFlags, 1);
        FtSafeRelease(m_pMorphAnimation);
        if (copy && copy->IsKindOf(FMorphAnimation::StaticGetClass())) {
            m_pMorphAnimation = static_cast<FMorphAnimation*>(copy);
        } else {
            FtSafeRelease(copy);
        }
    }
    m_iHydraulicMesh = ZBWiiSignalSteps::FindModelPart(this, "LiftingRampHydraulicMesh");
    m_iWheelMesh = ZBWiiSignalSteps::FindModelPart(this, "GravityMachineBeltWheel");
    m_iHandleMesh = ZBWiiSignalSteps::FindModelPart(this, "LiftingRampHandleMesh");
    m_iRampMesh = ZBWiiSignalSteps::FindModelPart(this, "LiftingRampRampMesh");
    // A skeleton of its own lets the ramp move the platform bone without changing the model that
    // other ramps share.
    m_pSkeleton = S::CopySkeleton(instance);
    if (instance && m_pSkeleton && m_iHydraulicMesh >= 0 && m_pMorphAnimation) {
        auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, m_iHydraulicMesh));
        if (part) part->SetMorphPaletteCount(uint32_t(m_pMorphAnimation->GetMorphCount()));
    }
    // The names have to match the model's data letter for letter, the doubled t included;
    // otherwise the bone is not found and no slider is built.
    m_iPlatformBone = S::FindBone(m_pSkeleton, "PlattformBone");
    m_iHandleBone = S::FindBone(m_pSkeleton, "Childbone");
    FSkeletalModel* model = S::ModelOf(this);
    FSkeleton* modelSkeleton = model ? model->GetSkeleton() : nullptr;
    // Taken from the model because UpdateExtendedSkeleton moves the platform in the copy; lift is
    // measured against this pose.
    m_PlatformRest = S::BoneLocal(modelSkeleton, m_iPlatformBone);

    FPhysicsSetup* source = model ? model->GetPhysicsSetup() : nullptr;
    const int bodies = source ? source->GetBodyCount() : 0;
    // Bone indices are used as body indices too. Index 0 is excluded because body 0 is the fixed
    // side of the hinges.
    const bool platform = m_iPlatformBone > 0 && m_iPlatformBone < bodies;
    const bool handle = m_iHandleBone > 0 && m_iHandleBone < bodies;
    // The setup is cloned because body flags and joints are changed below, which must not reach
    // the model's own setup.
    FPhysicsSetup* setup =
        instance && source ? source->Clone(FName::NONE, FName::NONE, nullptr, 0, 1) : nullptr;
    if (setup) {
        for (int i = 0; i < setup->GetBodyCount(); i++) {
            // Everything but the platform and the handle is made static, so just these two bodies
            // move.
            if (i != m_iPlatformBone && i != m_iHandleBone) setup->SetBodyFlags(i, FPhysicsSetup::BODY_STATIC);
        }
        m_iHandleOverlapShape = FindShape(setup, m_iHandleBone, "OverlapLiftingRamp2");
        if (handle) {
            const FVector2 pivot = Origin(S::BoneLocal(modelSkeleton, m_iHandleBone));
            m_pWheelJoint = new FPhysicsSetup::RevoluteJoint2D();
            m_pHandleJoint = new FPhysicsSetup::RevoluteJoint2D();
            for (FPhysicsSetup::RevoluteJoint2D* joint : {m_pWheelJoint, m_pHandleJoint}) {
                joint->SetBodyIndex(0, 0);
                joint->SetBodyIndex(1, m_iHandleBone);
                joint->SetAnchor(0, pivot);
                joint->SetAnchor(1, FVector2(0.0f, 0.0f));
            }
            // A motor at speed 0 holds the wheel still. Connecting a belt clears the motor flag
            // and lets the wheel turn.
            m_pWheelJoint->SetJointFlags(FPhysicsSetup::JOINT_MOTOR);
            m_pWheelJoint->SetMotorVelocity(0.0f);
            m_pHandleJoint->SetJointFlags(FPhysicsSetup::JOINT_MOTOR | FPhysicsSetup::JOINT_LIMITS);
            // The swing spans twice the half range, downwards from the built position: a half
            // range of 0.4 gives limits of -0.8 and 0. The motor starts upwards, towards the limit
            // at 0.
            m_pHandleJoint->SetLowerLimit(-2.0f * m_fHandleHalfRange);
            m_pHandleJoint->SetUpperLimit(0.0f);
            m_pHandleJoint->SetMotorVelocity(HANDLE_SPEED);
            // The mode's joint takes slot 0 (UpdateInteractive).
            setup->AddJoint(m_pHandleJoint);
        }
        if (platform) {
            S::Slider slider;
            slider.Body = m_iPlatformBone;
            slider.Anchor = Origin(m_PlatformRest);
            slider.Axis = FVector2(0.0f, 1.0f);
            slider.Lower = 0.0f;
            slider.Upper = m_fMaxLift;
            slider.Speed = 0.0f;
            // The largest finite float as motor force lets the slider hold its speed under load,
            // and with speed 0 hold the platform where it is.
            slider.Force = 3.4028235e38f;
            S::AppendSlider(setup, slider);
            // Read right after appending, while the slider is still the last joint; GetSlider uses
            // this index to find the running joint.
            m_iSliderJoint = setup->GetJointCount() - 1;
            m_fPlatformRestHeight = slider.Anchor.y;
        }
        S::GiveSetup(instance, setup);
        // Drops the local reference from the clone; from here on the setup is reached through the
        // instance.
        setup->Release();
    }
    FPhysicsSetup* own = instance ? instance->GetPhysicsSetup() : nullptr;
    m_iHydraulicShape = FindShape(own, m_iPlatformBone, "Hydraulic2Geometry");
    m_iRaisedOverlapShape = FindShape(own, m_iPlatformBone, "OverlapLiftingRamp4");
    UpdateExtendedSkeleton();
    // Circles turn about their body's origin.
    for (int b = 0; own && b < own->GetBodyCount(); b++) {
        FGeometry* geometry = own->GetGeometry(b);
        for (int s = 0; geometry && s < geometry->GetShapeCount(); s++) {
            FGeometry::Shape* shape = geometry->GetShape(s);
            if (shape && shape->Type == FGeometry::TYPE_CIRCLE) {
                static_cast<FGeometry::CircleShape*>(shape)->Position = FVector2(0.0f, 0.0f);
            }
        }
    }
    const int32_t beltTag = Model ? Model->FindTag(ZBWiiBeltSlotOwner::SlotName()) : -1;
    // The belt slot sits on the handle bone, so it goes with the wheel. Its index also marks the
    // build as done, and a later job event returns early.
    m_iBeltSlot = AddConnectSlot(SLOT_SOCKET, beltTag, ZBWiiBeltSlotOwner::SlotName(), m_iHandleBone);
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kLogicValueFlags)) {
        AddLogicOutShape(this, m_iLogicOutTag);
    }
    // The wheel and lowering sounds loop, so they last until they are stopped; Tick, Stop and
    // Destroyed do that.
    m_grWheelSample.PlayFlags |= kLooping;
    m_grDownSample.PlayFlags |= kLooping;
    // Comes after the hinges, meshes and belt slot exist, because it needs all of them. It also
    // applies a mode that was set before the build was done.
    UpdateInteractive();
    if (m_iRampMesh >= 0) UpdateColorShader(m_iColor, m_iRampMesh);
}
