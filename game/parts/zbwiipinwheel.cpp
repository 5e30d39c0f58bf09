/*
 * A fan on a hinge that wind turns and that reports its turning as a logic signal and a looping
 * sound. EventJobDone builds the hinge, the belt slot, the logic output and a wind receiver point
 * once the resources have arrived. In a run, Tick turns the received force into a motor speed,
 * reads the real rotation back from the physics device for signal and sound, and then clears the
 * force for the next step. Start and Stop bracket the run by swapping skeletons and resetting what
 * Tick has left behind. The flip setting selects both the fan mesh and the direction of rotation.
 */
#include "game/parts/zbwiipinwheel.h"

#include <algorithm>
#include <cmath>

#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiibeltslotowner.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiPinWheel, ZBWiiPart)

namespace zbwiipinwheel {
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
constexpr uint32_t kWindValueFlags = 1;
// Sample flag: the sound loops.
constexpr int32_t kLooping = 1;
}  // namespace zbwiipinwheel

// The indices start at -1 and the pointers at null, meaning not built or not found. Tick, Connect
// and GetAxleJoint test for these values, so they can be called before EventJobDone has finished
// the wheel.
ZBWiiPinWheel::ZBWiiPinWheel()
    : m_pSkeleton(nullptr),
      m_iRootBone(-1),
      m_iRotationBone(-1),
      m_iBeltWheelMesh(-1),
      m_iFanMesh(-1),
      m_iFlippedFanMesh(-1),
      m_iAxleJoint(-1),
      m_iBeltSlot(-1),
      m_iLogicOutTag(-1),
      m_grDriveSample(),
      m_pWindValue(nullptr),
      m_pWindPoint(nullptr),
      m_pWindData(nullptr),
      m_matWindTag(FMatrix4::IDENTITY),
      m_bComplete(false) {
    using namespace zbwiipinwheel;
    ClearEntityFlags(kDrawnAndTicked);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_CONTACTS;
    // The wheel turns in quarter steps; the level record stores the number of the step, not an
    // angle.
    SetRotationGridSize(90.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    m_Highlight.Scale = FVector3(1.1f, 1.1f, 1.0f);
    const JobEntry entries[] = {
        {"PinWheel", "PinWheelModel", reinterpret_cast<FObject**>(GetModelHandle()), FModel::StaticGetClass()},
        {"PartDescriptions", "PinWheelDesc", &m_pDescription, nullptr},
        {"PinWheel", "PinWheelDriveSample", reinterpret_cast<FObject**>(&m_grDriveSample.Sound),
         FSample::StaticGetClass()},
    };
    // The fixed flag first: a job worked at once finishes the wheel with it.
    RaiseEntityFlags(FLAG_STATIC);
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

ZBWiiPinWheel::~ZBWiiPinWheel() {
    FtSafeRelease(m_pSkeleton);
    FtSafeRelease(m_grDriveSample.Sound);
    // The wheel drops its references in the reverse order of their creation: data, point, value.
    FtSafeRelease(m_pWindData);
    FtSafeRelease(m_pWindPoint);
    FtSafeRelease(m_pWindValue);
}

FRevoluteJoint2D* ZBWiiPinWheel::GetAxleJoint() const {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    // The joint is looked up by index on each call, so no joint pointer is kept here. A missing
    // instance, an index of -1 or past the slots, an empty slot and a joint of another type all
    // give null.
    if (!instance || m_iAxleJoint < 0 || m_iAxleJoint >= instance->GetJointSlotCount()) return nullptr;
    FJoint* joint = instance->GetJointSlot(m_iAxleJoint);
    return joint && joint->IsKindOf(FRevoluteJoint2D::StaticGetClass()) ? static_cast<FRevoluteJoint2D*>(joint)
                                                                         : nullptr;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiPinWheel::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    // The base first: its per-step counts start again every step.
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden wheel stops here: its motor, output, sound and stored wind stay as they are.
    if (!IsVisible()) return;
    // The wind at the hub sets the axle's motor: the fan turns at the
    // wind's strength, which the point on the axle cannot push.
    const float fx = m_pWindData ? m_pWindData->ForceX : 0.0f;
    const float fy = m_pWindData ? m_pWindData->ForceY : 0.0f;
    // Only the strength of the wind counts, not its direction. Forces of 3 and 4 give 25 here and
    // a strength of 5 below, unless MAX_SPEED is lower.
    const float squared = fx * fx + fy * fy;
    if (FRevoluteJoint2D* axle = GetAxleJoint()) {
        float speed = 0.0f;
        // Not-a-number forces and squares that overflow fail this test and leave the speed at 0,
        // so no such value reaches the joint.
        if (std::isfinite(squared) && squared > 0.0f) {
            const float s = std::min(std::sqrt(squared), MAX_SPEED);
            // The sign comes from the flip setting alone: a strength of 5 turns a flipped fan at 5
            // and an unflipped one at -5.
            speed = GetFlipped() != 0 ? s : -s;
        }
        axle->MotorSettings.Speed = speed;
        // The torque limit grows with the speed. Without wind both are 0, so the motor does not
        // hold the fan back when something else turns it.
        axle->MotorSettings.MaxTorque = std::fabs(speed);
        // Marks the motor settings as changed while keeping other change bits that are already
        // set.
        axle->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
    }
    FPhysicsDevice* device = GetPhysicsDevice();
    // Measured from the body, not taken from the motor speed, so a fan turned by other means
    // counts too and a blocked one does not. The absolute value makes both directions equal;
    // without a device or a rotation bone the speed is 0.
    float w = device && m_iRotationBone >= 0 ? std::fabs(device->GetAngularVelocity(this, m_iRotationBone).z) : 0.0f;
    if (!std::isfinite(w)) w = 0.0f;
    ZBWiiSignalSteps::SetOutputs(this, w > OUTPUT_SPEED, 0);
    if (FSoundDevice* sound = GetSoundDevice()) {
        if (w > SOUND_SPEED) {
            // Comes before the test of Voice, so that the choice between starting and scaling the
            // sound sees its result.
            ZBWiiActionSound::Forget(this, m_grDriveSample);
            const float full = m_grDriveSample.Volume * DRIVE_VOLUME * ZBWiiActionSound::EffectsVolume(this);
            if (m_grDriveSample.Voice < 0) {
                // Started at the full loudness; the next step scales it.
                if (m_grDriveSample.Sound) {
                    const int voice = sound->PlaySound(m_grDriveSample.Sound, uint32_t(m_grDriveSample.PlayFlags),
                                                       FSoundDevice::CHANNEL_ANY, -1);
                    // Any failure is stored as -1, so the next step that is fast enough tries to
                    // start the sound again.
                    m_grDriveSample.Voice = voice >= 0 ? voice : -1;
                    if (voice >= 0) {
                        sound->SetVolume(voice, full);
                        sound->SetSoundPosition(voice, GetPosition());
                    }
                }
            } else {
                // The loudness rises in a straight line from nothing at SOUND_SPEED to full at
                // FULL_SPEED: halfway between them it is half of full. The cap on w keeps faster
                // turning from going beyond full. FULL_SPEED must lie above SOUND_SPEED, or the
                // division fails.
                sound->SetVolume(m_grDriveSample.Voice,
                                 full * (std::min(w, FULL_SPEED) - SOUND_SPEED) / (FULL_SPEED - SOUND_SPEED));
            }
        } else {
            ZBWiiActionSound::Stop(this, m_grDriveSample);
        }
    }
    // The force has been used for this step. If it were kept, the fan would go on turning after
    // the wind has ceased to reach it.
    if (m_pWindData) {
        m_pWindData->ForceX = 0.0f;
        m_pWindData->ForceY = 0.0f;
    }
}

void ZBWiiPinWheel::Start() {
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
    // The point stays where the wheel stands for the whole run.
    if (m_pWindPoint) ZBWiiElectricHelpers::Place(this, m_pWindPoint, m_matWindTag);
}

void ZBWiiPinWheel::Stop() {
    // Hands back the copy made in EventJobDone, which undoes the device skeleton taken in Start.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    // The wind of the last step goes with the run: the next run starts still.
    if (m_pWindData) {
        m_pWindData->ForceX = 0.0f;
        m_pWindData->ForceY = 0.0f;
    }
    // Tick no longer updates the output and the voice after the run, so both are switched off
    // here, before the base stops.
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiActionSound::Stop(this, m_grDriveSample);
    ZBWiiPart::Stop();
}

void ZBWiiPinWheel::PreDraw(const unsigned long long&) { ZBWiiSkeletalDevice::RefreshPalettes(this); }

// ---- looks, settings and the record --------------------------------------------------

void ZBWiiPinWheel::UpdatePartVisibility() {
    ZBWiiBeltSlotOwner::ShowBeltWheel(this, m_iBeltSlot, m_iBeltWheelMesh, false);
}

void ZBWiiPinWheel::UpdateFlipped() {
    // Shows exactly one of the two fan meshes. Customize and Import call this after SetFlipped, to
    // bring the meshes in line with the new value.
    const bool flipped = GetFlipped() != 0;
    ZBWiiSignalSteps::ShowModelPart(this, m_iFanMesh, !flipped);
    ZBWiiSignalSteps::ShowModelPart(this, m_iFlippedFanMesh, flipped);
}

void ZBWiiPinWheel::DropBelt() {
    ZBWiiBeltSlotOwner::DropBelt(this, m_iBeltSlot, false);
}

void ZBWiiPinWheel::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Beltwheel")) {
        // The flag has to change before UpdatePartVisibility below, so that the belt wheel's mesh
        // is refreshed with the new setting.
        if (value.Value != 0) {
            RaisePartFlags(PART_BELT_WHEEL);
        } else {
            ClearPartFlags(PART_BELT_WHEEL);
        }
        // A belt on the slot goes whichever value is set.
        DropBelt();
        UpdatePartVisibility();
    } else if (name == FName("Flip")) {
        SetFlipped(value.Value);
        UpdateFlipped();
    }
}

int32_t ZBWiiPinWheel::GetCustomizeValue(const FName& name) {
    // The names are those that Customize takes; an unknown name gives 0.
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Beltwheel")) return (GetPartFlags() & PART_BELT_WHEEL) ? 1 : 0;
    if (name == FName("Flip")) return GetFlipped();
    return 0;
}

int ZBWiiPinWheel::Export(FArchive* archive) {
    if (!archive) return 0;
    // After the base's record come two bytes of rotation step, one byte of flip, either 0 or 1,
    // and the logic shape info. Import reads them in this order, so both have to change together.
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep()) << uint8_t(GetFlipped() != 0 ? 1 : 0);
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiPinWheel::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    // Read into locals first, so that nothing of the tail is applied until both values have
    // arrived.
    uint16_t step = 0;
    uint8_t flip = 0;
    *archive >> step >> flip;
    // A tail cut short leaves the wheel as it was.
    if (archive->IsFailed()) return 0;
    RotateToGrid(step);
    UpdatePartVisibility();
    SetFlipped(flip != 0 ? 1 : 0);
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, -1, -1, -1);
    UpdateFlipped();
    // A failure in the logic shape info is reported here, but the rotation and the flip read
    // before it have already been applied.
    return archive->IsFailed() ? 0 : 1;
}

// ---- slots ---------------------------------------------------------------------------

int ZBWiiPinWheel::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // The first test matters before the build, when m_iBeltSlot is still -1: a slot of -1 would
    // otherwise pass as the belt slot. Other slots go on to the logic connection.
    if (slot >= 0 && slot == m_iBeltSlot) {
        return ZBWiiBeltSlotOwner::Connect(this, slot, m_iBeltSlot, partnerSlot, partner, state);
    }
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_iLogicOutTag);
}

int ZBWiiPinWheel::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

void ZBWiiPinWheel::Loose(int loose) { ZBWiiBeltSlotOwner::Loose(this, loose); }

void ZBWiiPinWheel::Show(int show) {
    // Hidden: the belt is hidden and its slot freed; logic wires stay.
    ZBWiiBeltSlotOwner::Show(this, show);
}

void ZBWiiPinWheel::Destroyed() {
    // The voice is stopped and the belt and logic partners are dealt with while the base has not
    // yet destroyed the part.
    ZBWiiActionSound::Stop(this, m_grDriveSample);
    ZBWiiElectricHelpers::DestroyPartners(this, {"Belt", "Logic"});
    ZBWiiPart::Destroyed();
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiPinWheel::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiipinwheel;
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The wheel completes once.
    if (m_bComplete) return;
    // Set before the work below, so a further completion returns early even if some piece could
    // not be built; there is no second attempt.
    m_bComplete = true;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    // This copy serves the bone and tag lookups below and is what Stop gives back after each run.
    m_pSkeleton = S::CopySkeleton(instance);
    m_iRootBone = S::FindBone(m_pSkeleton, "BoneRoot");
    m_iRotationBone = S::FindBone(m_pSkeleton, "BoneRotation");

    FSkeletalModel* model = S::ModelOf(this);
    // The stand holds still; the fan turns on the axle at the hub.
    FPhysicsSetup* setup = instance && m_iRotationBone > 0 ? S::CopyPhysicsSetup(model, m_iRotationBone) : nullptr;
    // There is a setup only when the rotation bone was found and is not bone 0, which leaves bone
    // 0 free to be the base of the hinge.
    if (setup) {
        // The bone index serves as the body index too. Without such a body no hinge is added,
        // m_iAxleJoint stays -1 and Tick sets no motor.
        if (m_iRotationBone < setup->GetBodyCount()) {
            S::Hinge axle;
            // Falls back to body 0 when the root bone has no match by name.
            axle.Base = m_iRootBone >= 0 ? m_iRootBone : 0;
            axle.Body = m_iRotationBone;
            // The same "Wind" tag places the receiver point further down, so the wind is taken at
            // the axle itself.
            axle.Anchor = S::BoneTagOrigin(m_pSkeleton, "Wind");
            m_iAxleJoint = S::AppendHinge(setup, axle);
        }
        S::GiveSetup(instance, setup);
        // Drops the reference this method holds, after the setup has been handed to the instance.
        setup->Release();
    }

    m_iBeltWheelMesh = ZBWiiSignalSteps::FindModelPart(this, "PinWheelBeltWheel");
    m_iFanMesh = ZBWiiSignalSteps::FindModelPart(this, "PinWheelFan");
    m_iFlippedFanMesh = ZBWiiSignalSteps::FindModelPart(this, "PinWheelFanFlipped");
    const int32_t beltTag = ZBWiiSignalSteps::FindTag(this, "Belt");
    // The slot is given the rotation bone, the one that turns, and not the stand's. Its index is
    // kept because Connect uses it to tell the belt from the logic wires.
    m_iBeltSlot = AddConnectSlot(SLOT_SOCKET, beltTag, ZBWiiBeltSlotOwner::SlotName(), m_iRotationBone);
    m_iLogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    // The output shape is added only when the logic value was.
    if (AddLogicValue(this, kLogicValueFlags)) AddLogicOutShape(this, m_iLogicOutTag);
    // Tick starts the voice once and afterwards only changes its volume, so the sound has to loop.
    // Other play flags stay set.
    m_grDriveSample.PlayFlags |= kLooping;

    // The tag's matrix is kept in a member because Start places the point with it again.
    ZBWiiElectricHelpers::FindTag(this, "Wind", &m_matWindTag);
    m_pWindValue = static_cast<ZBWiiWindValue*>(FObject::StaticConstructObject(
        ZBWiiWindValue::StaticGetClass(), this, FName::NONE, FName::NONE, kWindValueFlags));
    if (m_pWindValue) {
        m_pWindPoint = new ZBWiiSystemValue::PointShape();
        m_pWindData = new ZBWiiWindValue::WindReceiverData();
        // The chain runs from data to point to value to the wind system. The wheel keeps its own
        // pointer to the data, through which Tick reads and clears the force.
        m_pWindPoint->SetShapeData(m_pWindData);
        m_pWindValue->AddReceiverShape(m_pWindPoint);
        m_pWindPoint->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        AddSystemValue(FName("WindSystem"), m_pWindValue);
        ZBWiiElectricHelpers::Place(this, m_pWindPoint, m_matWindTag);
    }
    // A new wheel has its belt wheel. The flag and the mesh indices have to be set before the two
    // updates that follow.
    RaisePartFlags(PART_BELT_WHEEL);
    UpdatePartVisibility();
    UpdateFlipped();
}
