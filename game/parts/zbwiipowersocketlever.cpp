/*
 * Turns the travel of a sliding physics body into an on/off power source with a logic signal.
 * EventJobDone builds the skeleton copy, the slider joint, the source and the logic output. During
 * a run Tick measures the angle, flips m_iDirection through SetLeverDirection, and derives the
 * source level and then the outputs from it. m_iDirection is the state of the moment, m_iActivate
 * the one Stop goes back to. SetLeverDirection leaves the level alone, so a change of direction
 * must be followed by UpdateElectricity or a direct write of Level.
 */
#include "game/parts/zbwiipowersocketlever.h"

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
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiPowerSocketLever, ZBWiiPart)

namespace zbwiipowersocketlever {
using B = ZBWiiPartBehaviours;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Object flags of the logic value.
constexpr uint32_t kLogicValueFlags = 4;
// The lever's settings, events and pointer in the shared behaviours' terms.
const B::ClassConstants kConstants = {"ZBWiiPowerSocketLever",
                                      false,
                                      B::EVENT_CURSOR_CHANGE,
                                      0.0f,
                                      ZBWiiMotionCursor::TYPE_GRAB_TOO,
                                      0.0f,
                                      0.0f,
                                      false,
                                      0.0f,
                                      0.0f,
                                      0,
                                      nullptr,
                                      B::OUTPUT_LOGIC,
                                      B::KEY_LOOSE | B::KEY_COLOR | B::KEY_INTERACTIVE_ID,
                                      B::TAIL_COLOR_U8,
                                      ZBWiiPowerSocketLever::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};

// Shifts a bone's rest matrix along Y without touching the rest itself, so repeated calls never
// add up. The rest is the first operand here but the second in PreDraw; swapping the operands
// gives another pose as soon as the rest holds a rotation.
FMatrix4 Lifted(const FMatrix4& rest, float offset) {
    FMatrix4 move, out;
    FtMatrixTranslation(&move, 0.0f, offset, 0.0f);
    FtMatrixMultiply(&out, &rest, &move);
    return out;
}
}  // namespace zbwiipowersocketlever

const ZBWiiPartBehaviours::ClassConstants& ZBWiiPowerSocketLever::Constants() { return zbwiipowersocketlever::kConstants; }

ZBWiiPowerSocketLever::ZBWiiPowerSocketLever()
    : m_iDirection(0),
      m_iActivate(0),
      m_fLeverAngle(0.0f),
      m_pElectricityValue(nullptr),
      m_pSourceShape(nullptr),
      m_pSourceData(nullptr),
      m_matCableTag(FMatrix4::IDENTITY),
      m_iLogicOutTag(-1),
      m_grSwitchSample(),
      m_vGrabTarget(0.0f, 0.0f, 0.0f),
      m_iColor(DEFAULT_COLOR),
      m_pSkeleton(nullptr),
      m_matLeverBoneRest(FMatrix4::IDENTITY),
      m_iLeverBone(-1),
      m_matCollisionBoneRest(FMatrix4::IDENTITY),
      m_iCollisionBone(-1) {
    using namespace zbwiipowersocketlever;
    ClearEntityFlags(kDrawnAndTicked);
    // The click is queued along with the part's common resources and lands in the Sound member
    // that the destructor releases.
    const JobEntry extra[] = {
        {"PowerSocketLever", "PowerSocketLeverSwitchSample", reinterpret_cast<FObject**>(&m_grSwitchSample.Sound),
         FSample::StaticGetClass()},
    };
    QueuePartJob("PowerSocketLever", extra);
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    // The socket does not turn, and RotateTo is empty as well. The pull in Tick and the slide of
    // the body are both worked out along Y and rely on this.
    SetRotationGridSize(0.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 1.0f);
    m_Highlight.Scale = FVector3(0.8f, 1.2f, 1.0f);
}

// The build can stop early or not have run at all, so each of these pointers may still be null
// here.
ZBWiiPowerSocketLever::~ZBWiiPowerSocketLever() {
    FtSafeRelease(m_grSwitchSample.Sound);
    FtSafeRelease(m_pSourceData);
    FtSafeRelease(m_pSourceShape);
    FtSafeRelease(m_pElectricityValue);
    FtSafeRelease(m_pSkeleton);
}

// Starting and stopping a drag both take their handlers from here, so the two calls name the same
// method.
ZBWiiPartBehaviours::Handlers ZBWiiPowerSocketLever::PointerHandlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.CursorChange = static_cast<FObject::HANDLER>(&ZBWiiPowerSocketLever::CursorChange);
    return handlers;
}

int32_t ZBWiiPowerSocketLever::LeverPart() const { return ZBWiiSignalSteps::FindModelPart(this, "PowerSocketLeverLever"); }

// Reads 0 until EventJobDone has built the source record.
float ZBWiiPowerSocketLever::GetOutputLevel() const { return m_pSourceData ? m_pSourceData->Level : 0.0f; }

// Any direction other than 0 gives the full level, so a record byte such as 7 counts as down just
// like 1.
void ZBWiiPowerSocketLever::UpdateElectricity() {
    if (m_pSourceData) m_pSourceData->Level = m_iDirection != 0 ? ZBWiiElectricHelpers::SOURCE_LEVEL : 0.0f;
}

// The colour goes on the lever's model part alone; if the model has no such part, nothing is
// changed.
void ZBWiiPowerSocketLever::UpdateModelInstance() {
    const int32_t lever = LeverPart();
    if (lever >= 0) UpdateColorShader(m_iColor, lever);
}

// The size comes from the full distance in the plane, the sign from Y alone. A body 0.4 above its
// rest gives atan(0.4 / 0.57), about 0.61 radians or 35 degrees; 0.4 below gives the same angle
// negative.
float ZBWiiPowerSocketLever::MeasureLeverAngle() const {
    const FVector2 p = ZBWiiSkeletalDevice::BoneDisplacement(this, m_iCollisionBone, m_matCollisionBoneRest);
    const float d = std::sqrt(p.x * p.x + p.y * p.y);
    // A displacement that is not a finite number keeps the previous angle, so it can neither flip
    // the lever nor reach the bone matrix.
    if (!std::isfinite(d)) return m_fLeverAngle;
    const float angle = std::atan(d / LEVER_LENGTH);
    return p.y >= 0.0f ? angle : -angle;
}

// ---- the direction -------------------------------------------------------------------

void ZBWiiPowerSocketLever::SetLeverDirection(int direction, int) {
    using namespace zbwiipowersocketlever;
    m_iDirection = direction;
    FLevel* level = GetLevel();
    // In a running level the body is moved by forces only: a positive motor speed drives it to the
    // upper end, a negative one to the lower. Its bone and the slider's limits stay as they were
    // arranged outside the run.
    if (level && !level->IsEditor()) {
        ZBWiiSkeletalDevice::SetMotorSpeed(this, direction == 0 ? MOTOR_SPEED : -MOTOR_SPEED);
        return;
    }
    // Direction 0 puts the body 0.4 above its rest, any other direction 0.4 below.
    const float offset = direction == 0 ? REST_OFFSET : -REST_OFFSET;
    ZBWiiSkeletalDevice::SetBoneLocal(m_pSkeleton, m_iCollisionBone, Lifted(m_matCollisionBoneRest, offset));
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    // The joint is looked up again on each call, and its type is checked before the cast, because
    // joint 0 need not be there or be a slider.
    FPhysicsSetup::Joint* joint = setup && setup->GetJointCount() > 0 ? setup->GetJoint(0) : nullptr;
    if (joint && joint->Type == FPhysicsSetup::JOINT_SLIDER) {
        auto* slider = static_cast<FPhysicsSetup::SliderJoint2D*>(joint);
        // The limits count from where the body starts. Starting at the top it may go 0.8 down and
        // not up, starting at the bottom 0.8 up and not down; seen from the rest both cover -0.4
        // to 0.4.
        slider->SetLowerLimit(direction == 0 ? -TRAVEL : 0.0f);
        slider->SetUpperLimit(direction == 0 ? 0.0f : TRAVEL);
        slider->SetMotorVelocity(direction == 0 ? MOTOR_SPEED : -MOTOR_SPEED);
        // The device measures the travel between the two anchors as it finds
        // them when the run starts: the point of the body that lies on the
        // anchor then is the body's rest, so both arrangements travel between
        // 0.4 below and 0.4 above it.
        slider->SetAnchor(1, FVector2(0.0f, -offset));
    }
    // Measures the angle from the body just moved and poses the lever bone; without it the lever
    // would keep its old tilt until the next draw.
    PreDraw(0);
}

void ZBWiiPowerSocketLever::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    if (!ZBWiiSkeletalDevice::InstanceOf(this)) return;
    // Measured again rather than taken from Tick, since outside a run Tick returns before it
    // measures.
    m_fLeverAngle = MeasureLeverAngle();
    FMatrix4 turn, posed;
    FtMatrixRotationX(&turn, m_fLeverAngle);
    // Built from the stored rest each time, so the tilt replaces the last one instead of adding to
    // it.
    FtMatrixMultiply(&posed, &turn, &m_matLeverBoneRest);
    ZBWiiSkeletalDevice::SetBoneLocal(ZBWiiSkeletalDevice::CurrentSkeleton(this), m_iLeverBone, posed);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiPowerSocketLever::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    // A hidden lever neither flips nor changes its outputs; they keep their last state until it is
    // shown again or stopped.
    if (!IsVisible() || !m_pSourceData || !level || level->IsEditor()) return;
    // Measured here from the skeleton in use, so the lever switches whether
    // or not anything is drawn.
    m_fLeverAngle = MeasureLeverAngle();
    bool switched = false;
    // The sign of the angle is compared with the direction. At exactly 0 neither branch is taken,
    // so a body resting in the middle does not make the lever toggle back and forth. After a flip
    // the sign and the direction agree, so the click sounds once per crossing.
    if (m_fLeverAngle > 0.0f && m_iDirection != 0) {
        // This also gives the motor its speed back in the middle of a drag, so the motor helps the
        // body on to the new end.
        SetLeverDirection(0);
        switched = true;
    } else if (m_fLeverAngle < 0.0f && m_iDirection == 0) {
        SetLeverDirection(1);
        switched = true;
    }
    if (switched) {
        // Must come before the outputs below, which are decided from the level.
        UpdateElectricity();
        ZBWiiActionSound::Options options;
        options.Restart = true;
        ZBWiiActionSound::Play(this, m_grSwitchSample, options, input);
    }
    // The outputs are lowered and set afresh in every step, so a player's bit from an earlier step
    // does not linger once nobody operates the lever.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    const bool operated = (GetPartFlags() & PART_OPERATED) != 0;
    if (m_pSourceData->Level != 0.0f) ZBWiiSignalSteps::SetOutputs(this, true, operated ? GetInteractive().PlayerBit : 0);
    if (!operated) return;
    const FVector3& at = GetPosition();
    // The pull is aimed from the socket's own position, not from the sliding body.
    const float dx = m_vGrabTarget.x - at.x, dy = m_vGrabTarget.y - at.y, dz = m_vGrabTarget.z - at.z;
    const float lengthSq = dx * dx + dy * dy + dz * dz;
    // The negated comparison also guards the division below: past this line the length is above
    // 0.5. A target 0.3 across and 0.4 up gives 0.25, which is not enough to pull.
    if (!std::isfinite(lengthSq) || !(lengthSq > PULL_DISTANCE_SQ)) return;
    FPhysicsDevice* device = GetPhysicsDevice();
    // Only the vertical share of the direction is applied, as the body slides along Y. A target
    // 0.6 across and 0.8 up is 1 away and pulls up with 80; one straight to the side does not pull
    // at all.
    if (device) device->AddForce(this, -1, FVector3(0.0f, PULL_FORCE * dy / std::sqrt(lengthSq), 0.0f), 0);
}

// The device's skeleton has to be in use before the first Tick, because MeasureLeverAngle reads
// the body's travel from it. The level is set last from m_iDirection, since Stop leaves it at 0
// even for a lever that starts down.
void ZBWiiPowerSocketLever::Start() {
    ZBWiiPart::Start();
    FPhysicsDevice* device = GetPhysicsDevice();
    // Body -1 would address every body of the socket: without a sliding body
    // no body is touched.
    if (device && m_iCollisionBone >= 0) device->EnableGravity(this, m_iCollisionBone, 0);
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    ZBWiiElectricHelpers::Place(this, m_pSourceShape, m_matCableTag);
    m_vGrabTarget = FVector3(0.0f, 0.0f, 0.0f);
    UpdateElectricity();
}

// The level is written directly rather than through UpdateElectricity, which would leave a lever
// with "Activate" set supplying power after the run.
void ZBWiiPowerSocketLever::Stop() {
    SetLeverDirection(m_iActivate);
    m_fLeverAngle = 0.0f;
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    if (m_pSourceData) m_pSourceData->Level = 0.0f;
    ZBWiiPart::Stop();
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiPowerSocketLever::InteractionStart(const Interactive& interactive) {
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), PointerHandlers(), interactive);
    // The motor no longer drives the body; it only brakes it.
    ZBWiiSkeletalDevice::SetMotorSpeed(this, 0.0f);
}

// The direction stays the same; the call is made for its motor speed, which InteractionStart set
// to 0. A body let go before the middle is thus driven back to the end it came from.
void ZBWiiPowerSocketLever::InteractionStop() {
    SetLeverDirection(m_iDirection);
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), PointerHandlers(), &m_vGrabTarget);
}

// Only stores the pointer's position; the force itself is applied by Tick.
void ZBWiiPowerSocketLever::CursorChange(FObject*, void* arguments) {
    ZBWiiPartBehaviours::DragCursorChange(this, arguments, &m_vGrabTarget);
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiPowerSocketLever::Destroyed() {
    using H = ZBWiiElectricHelpers;
    H::DestroyPartnersNamed(this, FName("Logic"));
    H::DestroyPartnersNamed(this, FName("Info"));
    ZBWiiActionSound::Stop(this, m_grSwitchSample);
    H::LetGoAll(this);
    ZBWiiPart::Destroyed();
}

void ZBWiiPowerSocketLever::Show(int show) {
    ZBWiiPart::Show(show);
    if (!show) ZBWiiElectricHelpers::ReleaseCables(this, ZBWiiElectricHelpers::CABLES_FREE);
}

void ZBWiiPowerSocketLever::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Activate")) {
        // Any value but 0 is stored as 1 here, whereas Import keeps the byte it reads.
        m_iActivate = value.Value != 0 ? 1 : 0;
        SetLeverDirection(m_iActivate);
        UpdateElectricity();
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_iColor, LeverPart());
}

int32_t ZBWiiPowerSocketLever::GetCustomizeValue(const FName& name) {
    // Gives the present direction, which during a run may differ from the stored "Activate" once
    // the lever has been flipped.
    if (name == FName("Activate")) return m_iDirection;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_iColor);
}

int ZBWiiPowerSocketLever::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiPowerSocketLever::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

// Writes m_iActivate and not m_iDirection, so a flip during a run does not alter the saved start.
// Import reads the fields in this same order.
int ZBWiiPowerSocketLever::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    *archive << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_iColor, GetPartInteractiveFlags()));
    *archive << uint8_t(m_iActivate);
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiPowerSocketLever::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint8_t colorPlayers = 0, activate = 0;
    *archive >> colorPlayers >> activate;
    // A tail cut short leaves the lever as it was.
    if (archive->IsFailed()) return 0;
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, -1, -1, -1);
    if (archive->IsFailed()) return 0;
    // Own settings are taken over only after the whole tail has been read. The direction must be
    // set before UpdateElectricity, which derives the level from it.
    m_iColor = ZBWiiPartBehaviours::ApplyColorPlayers(this, colorPlayers);
    UpdateModelInstance();
    m_iActivate = activate;
    SetLeverDirection(m_iActivate);
    UpdateElectricity();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiPowerSocketLever::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiipowersocketlever;
    using H = ZBWiiElectricHelpers;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The lever completes once.
    if (m_pElectricityValue) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    // The lever's own copy is what gets posed outside a run and what Stop puts back.
    m_pSkeleton = S::CopySkeleton(instance);
    if (m_pSkeleton) {
        m_iLeverBone = S::FindBone(m_pSkeleton, "BoneLever");
        // The rests are taken before the body is lifted; every later pose and measurement starts
        // from them.
        m_matLeverBoneRest = S::BoneLocal(m_pSkeleton, m_iLeverBone);
        m_iCollisionBone = S::FindBone(m_pSkeleton, "BoneLeverCollision");
        m_matCollisionBoneRest = S::BoneLocal(m_pSkeleton, m_iCollisionBone);
        S::SetBoneLocal(m_pSkeleton, m_iCollisionBone, Lifted(m_matCollisionBoneRest, REST_OFFSET));
    }
    FSkeletalModel* model = S::ModelOf(this);
    // Without an instance no setup is copied, and the socket is built without its slider.
    if (FPhysicsSetup* setup = instance ? S::CopyPhysicsSetup(model, m_iCollisionBone) : nullptr) {
        S::Slider slider;
        slider.Body = m_iCollisionBone;
        slider.Anchor = S::BoneTagOrigin(model->GetSkeleton(), "Joint");
        // These limits, the speed and the anchor match direction 0, in step with the body lifted
        // above; SetLeverDirection rewrites them for the other direction.
        slider.Lower = -TRAVEL;
        slider.Upper = 0.0f;
        slider.Speed = MOTOR_SPEED;
        slider.Force = MOTOR_FORCE;
        if (FPhysicsSetup::SliderJoint2D* joint = S::AppendSlider(setup, slider)) {
            joint->SetAnchor(1, FVector2(0.0f, -REST_OFFSET));
        }
        S::GiveSetup(instance, setup);
        // Ends the local reference; from here on the setup is reached through the instance, as
        // SetLeverDirection does.
        setup->Release();
    }
    // If the source cannot be built, the logic output, the colour and the level are left out too.
    if (!H::BuildSocketSource(this, &m_pElectricityValue, &m_pSourceShape, &m_pSourceData, &m_matCableTag)) return;
    m_iLogicOutTag = H::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kLogicValueFlags)) {
        AddLogicOutShape(this, m_iLogicOutTag);
    }
    UpdateModelInstance();
    UpdateElectricity();
}
