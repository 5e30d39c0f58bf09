/*
 * Runs a piston engine on the pressure of the steam network: the physics moves a rod on a slider,
 * and Tick reads its travel to reverse the motor, turn the flywheel and time the drawn clip.
 * EventJobDone builds two faces, normal and mirrored, each with its own model instance, skeleton,
 * clip copy and joints, and FlipModel chooses between them. Start takes the physics skeleton and
 * the rod's rest pose, against which RodDisplacement measures. Tick stores a clip time that
 * PreDraw turns into a pose. Stop gives the skeleton back and clears the stroke state.
 */
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiisteammachine.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/sliderjoint2d.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"
#include "game/systems/zbwiisteamvalue.h"

FIMPLEMENT_CLASS(ZBWiiSteamMachine, ZBWiiSteamPipeBase)

namespace zbwiisteammachine {
constexpr uint32_t kReady = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
constexpr uint32_t kClipFlags = 4;
constexpr uint32_t kClipLooping = 2;

// The clip posed at a time of its duration (clip time scaled by its speed).
void PoseAt(FSkeletalAnimation* animation, float time) {
    if (!animation) return;
    const float speed = animation->Speed;
    animation->UpdateBones(speed > 0.0f && std::isfinite(speed) ? time / speed : time);
}

// Sends the point (0, 0, 0) through the bone's local matrix, which yields the bone's position, and
// drops z because the joints work in the plane.
FVector2 BoneOrigin(const FSkeleton* skeleton, int32_t bone) {
    const FMatrix4 m = ZBWiiSkeletalDevice::BoneLocal(skeleton, bone);
    const FVector3 zero(0.0f, 0.0f, 0.0f);
    FVector3 at;
    FtVec3TransformCoord(&at, &zero, &m);
    return FVector2(at.x, at.y);
}

// True only with a device present, which StopWhoosh relies on when it uses the pointer unchecked.
// In every other case the voice is forgotten.
bool Playing(FSoundDevice* sound, ZBWiiPart::Sample& sample) {
    if (sample.Voice < 0) return false;
    if (sound && sound->IsPlaying(sample.Voice)) return true;
    sample.Voice = -1;
    return false;
}

void ReleaseFace(ZBWiiSteamMachine::Face& face) {
    // The clip is taken off the skeleton before either is released, so it does not go on pointing
    // at a skeleton that may be gone.
    if (face.Animation) face.Animation->SetSkeleton(nullptr);
    FtSafeRelease(face.Animation);
    FtSafeRelease(face.Loaded);
    FtSafeRelease(face.Model);
    FtSafeRelease(face.Instance);
    FtSafeRelease(face.Skeleton);
}
}  // namespace zbwiisteammachine

ZBWiiSteamMachine::ZBWiiSteamMachine()
    : m_pPhysicsSkeleton(nullptr),
      m_iBaseBone(-1),
      m_iWheelBone(-1),
      m_iRodBone(-1),
      m_iRod2Bone(-1),
      m_RodRest(FMatrix4::IDENTITY),
      m_fStrokeDirection(-1.0f),
      m_fAnimationTime(0.0f),
      m_fPreviousPistonSpeed(0.0f),
      m_iLogicOutTag(-1),
      m_pWhooshSystem(nullptr),
      m_pWhooshEmitter(nullptr),
      m_fWhooshTimer(0.0f),
      m_ValveMatrix(FMatrix4::IDENTITY),
      m_iValveTag(-1),
      m_iBeltSlot(-1),
      m_bStrokeWarned(0),
      m_pWhooshLevel(nullptr) {
    using namespace zbwiisteammachine;
    ClearEntityFlags(kReady);
    RaiseEntityFlags(FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(0.0f);
    m_Highlight.Scale = FVector3(1.3f, 1.0f, 1.0f);
    m_Highlight.Offset = FVector3(-0.2f, -0.5f, 0.0f);
    // Both faces are loaded up front, so a flip needs no loading. The clips land in Loaded and are
    // not posed themselves; BuildFace makes the copy that is.
    FClass* model = FSkeletalModel::StaticGetClass();
    FClass* clip = FSkeletalAnimation::StaticGetClass();
    FClass* psys = FParticleSystem::StaticGetClass();
    const JobEntry entries[] = {
        {"SteamMachine", "SteamMachineModel", reinterpret_cast<FObject**>(&m_Normal.Model), model},
        {"SteamMachine", "SteamMachineMirrorModel", reinterpret_cast<FObject**>(&m_Mirror.Model), model},
        {"SteamMachine", "SteamMachineWhooshSample", reinterpret_cast<FObject**>(&m_WhooshSample.Sound),
         FSample::StaticGetClass()},
        {"SteamMachine", "SteamMachineAnimation", reinterpret_cast<FObject**>(&m_Normal.Loaded), clip},
        {"SteamMachine", "SteamMachineMirrorAnimation", reinterpret_cast<FObject**>(&m_Mirror.Loaded), clip},
        {"SteamMachine", "SteamMachinePSys", reinterpret_cast<FObject**>(&m_pWhooshSystem), psys},
        {"PartDescriptions", "SteamMachineDesc", &m_pDescription, nullptr},
        {"PartsCommon", "SteamPipeDefaultSteamPSys", reinterpret_cast<FObject**>(&m_pParticleSystem), psys},
    };
    QueueJob(entries, int(sizeof entries / sizeof entries[0]));
}

// The emitter is destroyed inside its system under the lock while both are still held; the
// references follow. Each face then releases its clip, model, instance and skeleton.
ZBWiiSteamMachine::~ZBWiiSteamMachine() {
    if (m_pWhooshEmitter && m_pWhooshSystem) {
        FLocked lock(m_pWhooshSystem);
        m_pWhooshSystem->DestroyEmitter(m_pWhooshEmitter);
    }
    FtSafeRelease(m_pWhooshSystem);
    FtSafeRelease(m_pWhooshEmitter);
    zbwiisteammachine::ReleaseFace(m_Normal);
    zbwiisteammachine::ReleaseFace(m_Mirror);
    FtSafeRelease(m_WhooshSample.Sound);
    FtSafeRelease(m_pPhysicsSkeleton);
    FtSafeRelease(m_pWhooshLevel);
}

void ZBWiiSteamMachine::Serialize(FArchive& archive) { ZBWiiSteamPipeBase::Serialize(archive); }
void ZBWiiSteamMachine::PostLoad() { ZBWiiSteamPipeBase::PostLoad(); }
void ZBWiiSteamMachine::Spawned() { ZBWiiSteamPipeBase::Spawned(); }

// ---- build ---------------------------------------------------------------------------

void ZBWiiSteamMachine::BuildFace(Face& face, bool mirrored) {
    using namespace zbwiisteammachine;
    using S = ZBWiiSkeletalDevice;
    if (!face.Model) return;
    face.Instance = new (this, FName::NONE, FName::NONE, S::INSTANCE_OBJECT_FLAGS) FSkeletalModelInstance();
    if (!face.Instance) return;
    face.Instance->Init(face.Model);
    face.Skeleton = S::CopySkeleton(face.Instance);
    // The face poses its own copy of its looping clip onto its own skeleton.
    if (face.Loaded) {
        FObject* copy = face.Loaded->Clone(FName::NONE, FName::NONE, this, kClipFlags, 1);
        // A clone of another kind is released and the face stays without a clip. It then gets no
        // piston joint either, because the stroke cannot be measured.
        if (copy && copy->IsKindOf(FSkeletalAnimation::StaticGetClass())) {
            face.Animation = static_cast<FSkeletalAnimation*>(copy);
            face.Animation->RaiseClipFlags(kClipLooping);
            face.Animation->SetSkeleton(face.Skeleton);
        } else {
            FtSafeRelease(copy);
        }
    }
    FPhysicsSetup* source = face.Model->GetPhysicsSetup();
    // The setup is cloned because flags and joints are added below; changing the model's own would
    // affect whatever else uses that model.
    FObject* cloned = source ? source->Clone(FName::NONE, FName::NONE, nullptr, 0, 0) : nullptr;
    FPhysicsSetup* setup = cloned && cloned->IsKindOf(FPhysicsSetup::StaticGetClass()) ? static_cast<FPhysicsSetup*>(cloned)
                                                                                       : nullptr;
    // Covers a model without a setup as well as a clone of the wrong kind. The face can still be
    // drawn, but it has no joints for Tick to drive.
    if (!setup) {
        FtSafeRelease(cloned);
        return;
    }
    // The bone index is used directly as the body index, so the body count is checked first. The
    // static base is what the wheel and the rod move against.
    if (m_iBaseBone >= 0 && m_iBaseBone < setup->GetBodyCount()) setup->SetBodyFlags(m_iBaseBone, FPhysicsSetup::BODY_STATIC);
    // The second rod has no joint to hold it: it stays with the base.
    if (m_iRod2Bone >= 0 && m_iRod2Bone < setup->GetBodyCount()) setup->SetBodyFlags(m_iRod2Bone, FPhysicsSetup::BODY_STATIC);
    // Read from the face's own skeleton, since the wheel's centre lies elsewhere on the mirrored
    // model.
    const FVector2 anchor = S::BoneTagOrigin(face.Model->GetSkeleton(), "Joint");
    if (m_iBaseBone >= 0 && m_iWheelBone >= 0) {
        S::Hinge wheel;
        wheel.Base = m_iBaseBone;
        wheel.Body = m_iWheelBone;
        wheel.Anchor = anchor;
        face.WheelJoint = S::AppendHinge(setup, wheel);
    }
    if (m_iBaseBone >= 0 && m_iRodBone >= 0 && face.Animation) {
        // The stroke: where the clip holds the rod at its start and halfway.
        PoseAt(face.Animation, 0.0f);
        const FVector2 a = BoneOrigin(face.Skeleton, m_iRodBone);
        PoseAt(face.Animation, face.Animation->GetDuration() * 0.5f);
        const FVector2 b = BoneOrigin(face.Skeleton, m_iRodBone);
        face.Stroke = std::hypot(a.x - b.x, a.y - b.y);
        auto* piston = new FPhysicsSetup::SliderJoint2D();
        piston->SetBodyIndex(0, m_iBaseBone);
        piston->SetBodyIndex(1, m_iRodBone);
        // The anchor on the base is the rod's place at time 0 and the anchor on the rod is its own
        // origin. The joint thus reads 0 at the clip's start, which is what the lower limit of 0
        // means.
        piston->SetAnchor(0, a);
        piston->SetAnchor(1, FVector2(0.0f, 0.0f));
        // The normal face pushes towards -x and the mirrored one towards +x. Tick decides between
        // outward and inward by the same signs, so the two places must change together.
        piston->SetAxis(0, FVector2(mirrored ? 1.0f : -1.0f, 0.0f));
        piston->SetAxis(1, FVector2(mirrored ? -1.0f : 1.0f, 0.0f));
        piston->SetJointFlags(FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR);
        // The motor exists from the start but has no force, so the rod is not driven until Tick
        // has steam.
        piston->SetMaxMotorForce(0.0f);
        piston->SetMotorVelocity(0.0f);
        piston->SetLowerLimit(0.0f);
        // Besides stopping the rod, this limit is where Tick later reads the stroke from.
        piston->SetUpperLimit(face.Stroke);
        // The returned index is how Tick finds the live joint in the instance. The local reference
        // is released after the setup has been given the joint.
        face.PistonJoint = setup->AddJoint(piston);
        piston->Release();
    }
    face.Instance->SetPhysicsSetup(setup);
    setup->Release();
}

void ZBWiiSteamMachine::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiisteammachine;
    using S = ZBWiiSkeletalDevice;
    ZBWiiSteamPipeBase::EventJobDone(sender, arguments);
    // The machine builds itself once.
    if (GetPipeSlotCount() > 0) return;
    FSkeleton* bones = m_Normal.Model ? m_Normal.Model->GetSkeleton() : nullptr;
    if (bones) {
        m_iBaseBone = S::FindBone(bones, "BoneRoot");
        m_iWheelBone = S::FindBone(bones, "BoneFlyWheel");
        m_iRodBone = S::FindBone(bones, "BoneRod1");
        m_iRod2Bone = S::FindBone(bones, "BoneRod2");
        m_RodRest = S::BoneLocal(bones, m_iRodBone);
    }
    // Comes after the bone lookup, since BuildFace uses the indices for the static bodies and for
    // both joints.
    BuildFace(m_Normal, false);
    BuildFace(m_Mirror, true);
    for (Face* face : {&m_Normal, &m_Mirror}) {
        if (!face->Animation) continue;
        face->Animation->Reset();
        face->Animation->RaiseClipFlags(kClipLooping);
        PoseAt(face->Animation, 0.0f);
    }
    SetModel(m_Normal.Model);
    SetModelInstance(m_Normal.Instance);
    // Looked up on the normal model only, yet FlipModel uses the index on either model, so both
    // need the "Valve" tag at the same index.
    m_iValveTag = m_Normal.Model ? m_Normal.Model->FindTag(FName("Valve")) : -1;
    // Both faces drawn once from their clips' first pose.
    for (Face* face : {&m_Normal, &m_Mirror}) {
        if (!face->Instance) continue;
        SetModelInstance(face->Instance);
        S::RefreshPalettes(this);
    }
    SetModel(m_Normal.Model);
    SetModelInstance(m_Normal.Instance);

    m_iLogicOutTag = FindTag(FName("LogicOut"));
    if (AddLogicValue(this, kLogicValueFlags)) AddLogicOutShape(this, m_iLogicOutTag);
    const int32_t bracket = m_Normal.Model ? m_Normal.Model->FindPart(0, FName("SteamMachineBracket")) : -1;
    const int steam = FindTag(FName("Steam"));
    AddPipeSlot(steam, bracket);
    AddPipeSlotTransform(steam >= 0 ? GetTagTransform(steam) : FMatrix4::IDENTITY);
    if (m_pSteamValue) {
        m_pSteamValue->SetDiameter(STEAM_DIAMETER);
        m_pSteamValue->SetVolume(STEAM_VOLUME);
    }
    // The index is remembered so that FlipModel can find the belt without searching the slots.
    m_iBeltSlot = AddConnectSlot(SLOT_SOCKET, FindTag(FName("Belt")), FName("Belt"), 1);
    FLevel* level = GetLevel();
    if (m_pWhooshSystem) {
        {
            FLocked lock(m_pWhooshSystem);
            m_pWhooshEmitter = m_pWhooshSystem->CloneEmitter(FName("SteamMachineWhooshEmitter"), FName::NONE,
                                                             level ? level->GetClusterIndex() : 0);
        }
        if (m_pWhooshEmitter) {
            m_pWhooshEmitter->AddRef();
            m_pWhooshEmitter->Disable();
        }
        if (level) {
            // The level is kept counted together with this registration, so Destroyed removes the
            // system from the same level it was added to.
            level->AddParticleSystem(m_pWhooshSystem);
            FtReplaceCounted(m_pWhooshLevel, level);
        }
    }
    UpdatePartVisibility();
    UpdateModelInstance();
}

void ZBWiiSteamMachine::FlipModel(int flip) {
    // Reduced to 0 or 1 so that the comparison with the stored flag works for any non-zero value.
    // Asking for the side already shown changes nothing and leaves the belt in place.
    flip = flip ? 1 : 0;
    if (GetFlipped() == flip) return;
    SetFlipped(flip);
    if (m_iBeltSlot >= 0) {
        // The belt is destroyed rather than moved: it was laid to the wheel's place on the old
        // side.
        if (ZBWiiPart* belt = GetConnectSlotPart(m_iBeltSlot)) belt->Destroy(0);
    }
    // Must be read before the swap, because it looks at the shown flag on the current instance. It
    // is applied to the new instance at the end, once the bracket's part index has been replaced.
    const int noted = IsBracketVisible(GetPipeSlot(0));
    Face& face = flip ? m_Mirror : m_Normal;
    if (face.Animation) face.Animation->RaiseClipFlags(zbwiisteammachine::kClipLooping);
    SetModel(face.Model);
    SetModelInstance(face.Instance);
    m_Highlight.Offset = FVector3(flip ? 0.2f : -0.2f, -0.5f, 0.0f);
    if (m_aBracketParts.GetCount() > 0) {
        // A part index belongs to one model, so the bracket is looked up by name again on the face
        // now in use.
        m_aBracketParts[0] = face.Model ? face.Model->FindPart(0, FName("SteamMachineBracket")) : -1;
    }
    m_ValveMatrix = face.Model && m_iValveTag >= 0 ? face.Model->GetTagTransform(m_iValveTag) : FMatrix4::IDENTITY;
    UpdateBracketVisibility(noted);
}

// ---- the static chain ----------------------------------------------------------------

int ZBWiiSteamMachine::IsPipeStatic() { return 1; }

void ZBWiiSteamMachine::SetPipeStatic(int on) {
    ZBWiiSteamPipeBase::SetPipeStatic(on);
    // The brackets are updated with 1 whatever the argument was, matching IsPipeStatic.
    UpdateBracketVisibility(1);
}

// Reads the shown flag of the slot's bracket on the current face. Without an instance, a bracket
// or the part the answer is 0.
int ZBWiiSteamMachine::IsBracketVisible(int slot) {
    const int32_t bracket = GetBracketPart(FindPipeSlot(slot));
    FModelInstance* instance = GetModelInstance();
    FModelInstance::Part* part = instance && bracket >= 0 ? instance->GetPart(0, bracket) : nullptr;
    return part && (part->GetPartFlags() & MODEL_PART_SHOWN) ? 1 : 0;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiSteamMachine::SetOutputs(bool high) { ZBWiiSignalSteps::SetOutputs(this, high, 0); }

void ZBWiiSteamMachine::StopWhoosh() {
    FSoundDevice* sound = GetSoundDevice();
    if (zbwiisteammachine::Playing(sound, m_WhooshSample)) sound->StopSound(m_WhooshSample.Voice);
    m_WhooshSample.Voice = -1;
}

// The distance between the rod's rest position and its present one, in the plane. A distance has
// no sign, so it cannot tell the way out from the way back; Tick takes that from the velocity.
// Without a physics skeleton or a rod bone it is 0, the same as a rod at rest.
float ZBWiiSteamMachine::RodDisplacement() const {
    if (!m_pPhysicsSkeleton || m_iRodBone < 0) return 0.0f;
    const FMatrix4 now = ZBWiiSkeletalDevice::BoneLocal(m_pPhysicsSkeleton, m_iRodBone);
    const FVector3 zero(0.0f, 0.0f, 0.0f);
    FVector3 a, b;
    FtVec3TransformCoord(&a, &zero, &m_RodRest);
    FtVec3TransformCoord(&b, &zero, &now);
    return std::hypot(b.x - a.x, b.y - a.y);
}

void ZBWiiSteamMachine::Start() {
    ZBWiiSteamPipeBase::Start();
    FPhysicsDevice* device = GetPhysicsDevice();
    // Drops a skeleton still held from an earlier run. If the machine is not in the physics now,
    // none replaces it and the rod counts as not displaced.
    FtSafeRelease(m_pPhysicsSkeleton);
    if (ZBWiiSkeletalDevice::InstanceOf(this) && device && device->IsPhysics(this)) {
        FtReplaceCounted(m_pPhysicsSkeleton, device->GetEntitySkeleton(this));
        // The rest pose is taken again from the skeleton in use, so the displacement begins at 0
        // for this run and for the face now shown.
        if (m_pPhysicsSkeleton) m_RodRest = ZBWiiSkeletalDevice::BoneLocal(m_pPhysicsSkeleton, m_iRodBone);
        if (m_iRodBone >= 0) {
            // The rod moves within the space of the other bodies. With contacts between them left
            // on, they would push against the slider and its motor.
            if (m_iBaseBone >= 0) device->EnableCollision(this, this, m_iRodBone, m_iBaseBone, 0);
            if (m_iWheelBone >= 0) device->EnableCollision(this, this, m_iRodBone, m_iWheelBone, 0);
            if (m_iRod2Bone >= 0) device->EnableCollision(this, this, m_iRodBone, m_iRod2Bone, 0);
        }
    }
    if (m_pSteamValue) m_pSteamValue->Pressure = 0.0f;
    if (m_pWhooshEmitter) {
        const FVector3 zero(0.0f, 0.0f, 0.0f);
        FVector3 valve;
        FtVec3TransformCoord(&valve, &zero, &m_ValveMatrix);
        const FVector3& at = GetPosition();
        m_pWhooshEmitter->SetPosition(FVector3(valve.x + at.x, valve.y + at.y, valve.z + at.z));
        FQuaternion q;
        // The puff's direction is mirrored with the face by turning the roll the other way.
        FtQuaternionRotationYawPitchRoll(&q, 0.0f, 0.0f, GetFlipped() ? -VALVE_ROLL : VALVE_ROLL);
        m_pWhooshEmitter->SetRotation(q);
    }
    m_fAnimationTime = 0.0f;
    // -1 is the direction for a rod at its start: with the minus sign in the motor speed, it
    // drives the rod outward.
    m_fStrokeDirection = -1.0f;
}

void ZBWiiSteamMachine::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiSteamPipeBase::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    const float level = m_pSteamValue ? m_pSteamValue->Pressure : 0.0f;
    const Face& face = GetCurrentFace();
    FSkeletalModelInstance* instance = face.Instance;
    FJoint* wheelJoint = instance && face.WheelJoint >= 0 ? instance->GetJointSlot(face.WheelJoint) : nullptr;
    FJoint* pistonJoint = instance && face.PistonJoint >= 0 ? instance->GetJointSlot(face.PistonJoint) : nullptr;
    // The index alone does not prove the joint's type, so it is checked before the cast. A joint
    // that is missing or of another kind becomes null, and the code below works without it.
    FRevoluteJoint2D* wheel = wheelJoint && wheelJoint->IsKindOf(FRevoluteJoint2D::StaticGetClass())
                                  ? static_cast<FRevoluteJoint2D*>(wheelJoint)
                                  : nullptr;
    FSliderJoint2D* piston = pistonJoint && pistonJoint->IsKindOf(FSliderJoint2D::StaticGetClass())
                                 ? static_cast<FSliderJoint2D*>(pistonJoint)
                                 : nullptr;
    // The negated test also catches a pressure that is no number.
    if (!(level > 0.0f)) {
        SetOutputs(false);
        // The wheel's motor is switched off only if it was on, so the change flag is not raised
        // again in each step without steam.
        if (wheel && wheel->MotorSettings.MaxTorque > 0.0f) {
            wheel->MotorSettings.MaxTorque = 0.0f;
            wheel->MotorSettings.Speed = 0.0f;
            wheel->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
        }
        return;
    }
    const float d = RodDisplacement();
    FPhysicsDevice* device = GetPhysicsDevice();
    float v = device && m_iRodBone >= 0 ? device->GetLinearVelocity(this, m_iRodBone).x : 0.0f;
    // Taken from the live joint, whose limit BuildFace set to the measured stroke. Without a
    // piston it is 0 and the check further down ends the step.
    const float stroke = piston ? piston->UpperLimit : 0.0f;
    // The direction flips only near an end and is kept in between, so the rod runs the full stroke
    // each way. If the stroke were shorter than the margin both tests would hold, and the second
    // would win with -1.
    if (std::fabs(d - stroke) < STROKE_MARGIN) m_fStrokeDirection = 1.0f;
    if (std::fabs(d) < STROKE_MARGIN) m_fStrokeDirection = -1.0f;
    // Small velocities count as standing still, so noise at the turning points does not flip the
    // clip between its halves. The negated form also turns a velocity that is no number into 0.
    if (!(std::fabs(v) >= STILL)) v = 0.0f;
    // A stroke of 0 would divide the clip time by nothing: the rod is then
    // neither timed nor driven.
    if (!(stroke > 0.0f) || !std::isfinite(stroke)) {
        // The message is logged once per machine and not in each tick.
        if (!m_bStrokeWarned) {
            m_bStrokeWarned = 1;
            FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiSteamMachine: the clip does not move the rod; the piston stays.\n");
        }
        // Steam is present even if the rod cannot move, and the outputs report the steam.
        SetOutputs(true);
        return;
    }
    const float length = face.Animation ? face.Animation->GetDuration() : 0.0f;
    // Maps the travel onto the clip's first half. With a stroke of 0.5, a displacement of 0.25 and
    // a clip of 2 seconds, t is 0.5 x 0.5 x 2 = 0.5; on the way back the same place is shown at 2
    // - 0.5 = 1.5.
    const float t = (d / stroke) * 0.5f * length;
    const bool outward = GetFlipped() ? v > 0.0f : v < 0.0f;
    const bool inward = GetFlipped() ? v < 0.0f : v > 0.0f;
    // A rod standing still is neither outward nor inward, so the clip stays at the time it had.
    float time = m_fAnimationTime;
    if (outward) time = t;
    if (inward) time = length - t;
    float speed = 0.0f;
    if (piston) {
        // Read before the new speed is written over it, which makes the joint itself the memory of
        // the last step's direction.
        m_fPreviousPistonSpeed = piston->MotorSettings.Speed;
        // The speed grows in proportion to the steam: a pressure of 50 gives half of PISTON_SPEED.
        speed = -PISTON_SPEED * (level / 100.0f) * m_fStrokeDirection;
        piston->MotorSettings.MaxTorque = PISTON_FORCE;
        piston->MotorSettings.Speed = speed;
        piston->Changed |= FSliderJoint2D::CHANGED_MOTOR;
    }
    // The piston's motor already has its speed, so a stalled rod is still pushed. Clearing the
    // local value only stops the wheel below and, through the else, holds back the puff.
    if (v == 0.0f) {
        speed = 0.0f;
    } else if (m_fPreviousPistonSpeed > 0.0f && speed < 0.0f && m_pWhooshEmitter) {
        // The piston just turned back at the far end: a puff and a whoosh.
        m_pWhooshEmitter->Enable(1);
        // The sign change is seen in a single tick, since the next one finds the negative speed
        // already stored. The timer is what keeps the puff going after that.
        m_fWhooshTimer = PUFF_TIME;
        FSoundDevice* sound = GetSoundDevice();
        // A whoosh still sounding is left to finish, so quick strokes do not stack voices.
        if (sound && !zbwiisteammachine::Playing(sound, m_WhooshSample)) {
            ZBWiiGame* game = GetGame();
            const float fx = game ? game->GetEffectsVolume() : 1.0f;
            const int voice = sound->PlaySound(m_WhooshSample.Sound, uint32_t(m_WhooshSample.PlayFlags),
                                               FSoundDevice::CHANNEL_ANY, -1);
            m_WhooshSample.Voice = voice >= 0 ? voice : -1;
            if (voice >= 0) sound->SetVolume(voice, m_WhooshSample.Volume * fx);
        }
    }
    // Switches the emitter off once PUFF_TIME has run out; a new turn before that sets the timer
    // back to the full time.
    if (m_fWhooshTimer > 0.0f) {
        m_fWhooshTimer -= dt;
        if (m_fWhooshTimer < 0.0f) {
            m_fWhooshTimer = 0.0f;
            if (m_pWhooshEmitter) m_pWhooshEmitter->Disable();
        }
    }
    if (wheel) {
        wheel->MotorSettings.MaxTorque = WHEEL_TORQUE;
        // The rod's speed changes sign with each stroke, but a flywheel keeps turning one way. The
        // absolute value makes both strokes equal, and the face alone picks the sense of rotation.
        wheel->MotorSettings.Speed = std::fabs(WHEEL_RATIO * speed) * (GetFlipped() ? 1.0f : -1.0f);
        wheel->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
    }
    m_fAnimationTime = time;
    SetOutputs(true);
}

void ZBWiiSteamMachine::PreDraw(const unsigned long long& frame) {
    ZBWiiSteamPipeBase::PreDraw(frame);
    const Face& face = GetCurrentFace();
    // The drawn pose comes from the clip at the time Tick worked out, not from the physics bodies
    // directly. It has to be set before the palettes are refreshed from the skeleton.
    if (face.Animation) zbwiisteammachine::PoseAt(face.Animation, m_fAnimationTime);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

void ZBWiiSteamMachine::Stop() {
    // Done ahead of the base's Stop, as are the release of the skeleton and the clearing of sound
    // and particles.
    SetOutputs(false);
    FtSafeRelease(m_pPhysicsSkeleton);
    if (m_pWhooshSystem) {
        FLevel* level = GetLevel();
        m_pWhooshSystem->DestroyAllParticles(level ? level->GetClusterIndex() : 0);
    }
    StopWhoosh();
    if (m_pWhooshEmitter && m_pWhooshEmitter->IsEnabled()) m_pWhooshEmitter->Disable();
    m_fWhooshTimer = 0.0f;
    m_fAnimationTime = 0.0f;
    m_fStrokeDirection = -1.0f;
    ZBWiiSteamPipeBase::Stop();
}

// ---- placement and life --------------------------------------------------------------

void ZBWiiSteamMachine::Loose(int loose) {
    ZBWiiSteamPipeBase::Loose(loose);
    // Whether the base agreed is asked through IsLoose, not taken from the argument, so belts are
    // not loosened for a machine that stayed fixed.
    if (!loose || !IsLoose()) return;
    const FName belt("Belt");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotSystem(i) == belt ? GetConnectSlotPart(i) : nullptr;
        if (!partner) continue;
        partner->Loose(1);
        // A belt that cannot be loose keeps the machine fixed.
        if (!partner->IsLoose()) {
            ZBWiiSteamPipeBase::Loose(0);
            break;
        }
    }
}

void ZBWiiSteamMachine::Show(int show) {
    ZBWiiSteamPipeBase::Show(show);
    if (show) return;
    const FName belt("Belt");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotSystem(i) == belt ? GetConnectSlotPart(i) : nullptr;
        if (!partner) continue;
        // Held: hiding the belt may let its ends go.
        partner->AddRef();
        partner->Show(0);
        partner->Release();
        // The slot is looked at again because hiding the belt may have freed it already; only one
        // still connected is released here.
        const ConnectSlotData* data = GetConnectSlot(i);
        if (data && data->State == SLOT_CONNECTED) ConnectSlot(i, nullptr, -1, SLOT_FREE);
    }
    DisconnectSlotsNamed(FName("SteamSystem"));
}

void ZBWiiSteamMachine::Destroyed() {
    if (m_pWhooshLevel && m_pWhooshSystem) m_pWhooshLevel->RemoveParticleSystem(m_pWhooshSystem);
    const FName logic("Logic"), belt("Belt");
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotPart(i);
        const FName& name = GetConnectSlotSystem(i);
        // Wires and belts cannot remain without the machine and are destroyed; steam pipes are
        // only let go below. The disconnect calls afterwards free slots that still have a partner.
        if (partner && (name == logic || name == belt)) partner->Destroy(0);
    }
    DisconnectSlotsNamed(logic);
    DisconnectSlotsNamed(belt);
    DisconnectSlotsNamed(FName("SteamSystem"));
    StopWhoosh();
    ZBWiiPartBehaviours::StopEffect(this, m_pWhooshSystem, m_pWhooshEmitter);
    // Held until here because the removal at the top needs the level.
    FtSafeRelease(m_pWhooshLevel);
    ZBWiiSteamPipeBase::Destroyed();
}

void ZBWiiSteamMachine::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Flip")) {
        FlipModel(value.Value);
    }
}

int32_t ZBWiiSteamMachine::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Flip")) return GetFlipped();
    return 0;
}

int ZBWiiSteamMachine::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    const int joined = ZBWiiSteamPipeBase::Connect(slot, partnerSlot, partner, state);
    // Runs only after a successful join, when the wire just connected may have used the last free
    // output.
    if (joined && NeedNewLogicOut(this)) AddLogicOutShape(this, m_iLogicOutTag);
    return joined;
}

int ZBWiiSteamMachine::Disconnect(int slot) { return ZBWiiSteamPipeBase::Disconnect(slot); }

// ---- level record --------------------------------------------------------------------

int ZBWiiSteamMachine::Export(FArchive* archive) {
    // The record is the base's part, one byte for the flip and then the logic information. Import
    // depends on exactly this order.
    ZBWiiSteamPipeBase::Export(archive);
    if (!archive) return 1;
    *archive << uint8_t(GetFlipped() ? 1 : 0);
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiSteamMachine::Import(FArchive* archive) {
    ZBWiiSteamPipeBase::Import(archive);
    if (!archive) return 1;
    uint8_t flip = 0;
    *archive >> flip;
    // If the byte could not be read the face stays as it was and the logic information is not
    // attempted.
    if (archive->IsFailed()) return 1;
    // The swap always runs, whatever the flag was.
    const int before = GetFlipped();
    const int wanted = flip ? 1 : 0;
    // FlipModel returns early when the flag already matches, so it is first set to the opposite:
    // for a wanted 1 it becomes 0, then FlipModel(1) goes through and sets model, bracket and
    // valve matrix.
    SetFlipped(wanted ? 0 : 1);
    FlipModel(wanted);
    ImportLogicShapeInfo(this, archive, m_iLogicOutTag, -1, -1, -1);
    // A logic block cut short takes the flip back too.
    if (archive->IsFailed()) FlipModel(before);
    // The result is 1 even after a failed read; the failure shows only in the archive's own state.
    return 1;
}
