/*
 * Runs the catapult's one-shot release as a chain of states stepped by Tick. Button hits, the
 * special button and a direct grab all end in RequestRelease, which only marks the state; the next
 * Tick starts the hinge's motor and frees the arm, and later ticks watch the arm's angle until it
 * stands still. EventJobDone must have run first, since it makes the skeleton copy, the bone
 * numbers and the physics set-up that the other steps read. Editing changes go to the own skeleton
 * and the hinge's description, while a run works on the device's skeleton and the running joint.
 */
#include "game/parts/zbwiicatapult.h"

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
#include "engine/physics/revolutejoint2d.h"
#include "engine/sound/sample.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiactionsound.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"

FIMPLEMENT_CLASS(ZBWiiCatapult, ZBWiiPart)

namespace zbwiicatapult {
using B = ZBWiiPartBehaviours;
using S = ZBWiiSkeletalDevice;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
constexpr uint32_t kLogicValueFlags = 4;
constexpr float kPi = 3.14159265f;
// Highlight offsets of the straight and the mirrored catapult.
const FVector3 kHighlightStraight(-0.2f, 0.35f, 0.0f);
const FVector3 kHighlightMirrored(-0.2f, -0.35f, 0.0f);
// The operator's special button, the motion cursor to operate.
const B::ClassConstants kConstants = {"ZBWiiCatapult",
                                      false,
                                      B::EVENT_SPECIAL_DOWN,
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
                                      ZBWiiCatapult::DEFAULT_COLOR,
                                      B::TEARDOWN_LOGIC_FIRST};

// The hinge's description in the set-up, or null.
FPhysicsSetup::RevoluteJoint2D* HingeDescription(ZBWiiPart* part) {
    FSkeletalModelInstance* instance = S::InstanceOf(part);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    // Joint 0 is the hinge by convention: EventJobDone appends it only to a set-up without joints,
    // and Swing clears joint slot 0. The type is checked before the cast, so a set-up whose first
    // joint is of another kind gives null.
    FPhysicsSetup::Joint* joint = setup && setup->GetJointCount() > 0 ? setup->GetJoint(0) : nullptr;
    return joint && joint->Type == FPhysicsSetup::JOINT_REVOLUTE ? static_cast<FPhysicsSetup::RevoluteJoint2D*>(joint)
                                                                 : nullptr;
}

// The set-up is the copy EventJobDone gave to this instance, so body flags and hinge limits are
// changed here for one catapult. Null until the model has arrived.
FPhysicsSetup* SetupOf(ZBWiiPart* part) {
    FSkeletalModelInstance* instance = S::InstanceOf(part);
    return instance ? instance->GetPhysicsSetup() : nullptr;
}

// Bone numbers double as body numbers in this class, so a bone found in the skeleton must still be
// checked against the body count. The start value -1 fails here too, which covers a model that has
// not arrived.
bool HasBody(FPhysicsSetup* setup, int32_t body) { return setup && body >= 0 && body < setup->GetBodyCount(); }
}  // namespace zbwiicatapult

const ZBWiiPartBehaviours::ClassConstants& ZBWiiCatapult::Constants() { return zbwiicatapult::kConstants; }

// The bone numbers and the tag start at -1 and the pointers at null, so code that runs before the
// load job is done finds nothing to work on and leaves quietly.
ZBWiiCatapult::ZBWiiCatapult()
    : m_State(STATE_COCKED),
      m_BoneOneRest(FMatrix4::IDENTITY),
      m_pOwnSkeleton(nullptr),
      m_ArmBone(-1),
      m_BaseBone(-1),
      m_ButtonBaseBone(-1),
      m_ButtonBone(-1),
      m_PreviousArmAngle(0.0f),
      m_FrozenArm(FMatrix4::IDENTITY),
      m_ReleaseSample(),
      m_Color(DEFAULT_COLOR),
      m_LogicOutTag(-1),
      m_pReleaseRumble(nullptr) {
    using namespace zbwiicatapult;
    ClearEntityFlags(kDrawnAndTicked);
    // The entries hold the addresses of the members the loaded objects go to. The cast skips type
    // checking, so the class named in an entry has to match its member.
    const JobEntry before[] = {
        {"Catapult", "CatapultReleaseRumble", reinterpret_cast<FObject**>(&m_pReleaseRumble),
         FInputEffect::StaticGetClass()},
    };
    const JobEntry extra[] = {
        {"Catapult", "CatapultReleaseSample", reinterpret_cast<FObject**>(&m_ReleaseSample.Sound),
         FSample::StaticGetClass()},
    };
    QueuePartJob("Catapult", before, extra, "CatapultBase");
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100 | FEntity::PHYSICS_CONTACTS;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(180.0f);
    SetDamping(0.5f, 0.5f);
    m_Highlight.Offset = kHighlightStraight;
    m_Highlight.Scale = FVector3(1.2f, 0.9f, 1.0f);
}

ZBWiiCatapult::~ZBWiiCatapult() {
    FtSafeRelease(m_ReleaseSample.Sound);
    FtSafeRelease(m_pOwnSkeleton);
    FtSafeRelease(m_pReleaseRumble);
}

ZBWiiPartBehaviours::Handlers ZBWiiCatapult::Handlers() const {
    ZBWiiPartBehaviours::Handlers handlers;
    handlers.SpecialDown = static_cast<FObject::HANDLER>(&ZBWiiCatapult::SpecialDown);
    return handlers;
}

// Looked up by name at each call, so no stored number can go stale; a negative result means there
// is no such part to colour.
int32_t ZBWiiCatapult::BaseMesh() const { return ZBWiiSignalSteps::FindModelPart(this, "KatapultBaseMesh"); }

void ZBWiiCatapult::UpdateModelInstance() {
    // Without the mesh the colour just stays in m_Color. EventJobDone calls this again once the
    // model is there, so a colour imported early is not lost.
    const int32_t mesh = BaseMesh();
    if (mesh >= 0) UpdateColorShader(m_Color, mesh);
}

bool ZBWiiCatapult::IsBroken() const {
    return m_State == STATE_REQUESTED || m_State == STATE_SWINGING || m_State == STATE_SPENT;
}

// Leaves the work to Tick, so callers such as Contact change no bodies or joints themselves. As
// only STATE_COCKED passes, a second hit or button press during the swing neither replays the
// sound nor restarts the motor.
void ZBWiiCatapult::RequestRelease() {
    // Only a run releases: a request while editing would be kept by the
    // level snapshot and leave the catapult spent from the start.
    FLevel* level = GetLevel();
    if (m_State != STATE_COCKED || !level || level->IsEditor()) return;
    m_State = STATE_REQUESTED;
}

// ---- the flip ------------------------------------------------------------------------

void ZBWiiCatapult::FlipModel(int32_t flip) {
    // Brought to 0 or 1 before the comparison: a value of 5 on a catapult already flipped counts
    // as no change, and GetCustomizeValue reports 1.
    const int32_t wanted = flip != 0 ? 1 : 0;
    if (wanted == m_Flipped) return;
    m_Flipped = wanted;
    ApplyFlip();
}

void ZBWiiCatapult::ApplyFlip() {
    using namespace zbwiicatapult;
    // Before the model has arrived the flip waits for EventJobDone.
    FPhysicsSetup::RevoluteJoint2D* hinge = HingeDescription(this);
    // A model that got no hinge also ends here: its flip is stored and exported, but skeleton,
    // rotation and highlight stay as they are.
    if (!m_pOwnSkeleton || !hinge) return;
    if (m_Flipped) {
        FMatrix4 turn, posed;
        FtMatrixRotationX(&turn, kPi);
        // Built from the stored rest pose, not from the bone's current one, so flipping again and
        // again never adds up turns. Taking the rest pose as unrotated, the half turn about x
        // sends (x, y, z) to (x, -y, -z), and the half turn about z below sends that to (-x, y,
        // -z): the catapult faces the other way but stays upright.
        FtMatrixMultiply(&posed, &turn, &m_BoneOneRest);
        S::SetBoneLocal(m_pOwnSkeleton, 1, posed);
        // The arm rests at angle 0, which is one end of the range in both cases: straight it may
        // turn from -1.57 to 0, flipped from 0 to 1.57. Release picks the sign of the motor speed
        // to match, so both must change together.
        hinge->SetLowerLimit(0.0f);
        hinge->SetUpperLimit(QUARTER_TURN);
    } else {
        S::SetBoneLocal(m_pOwnSkeleton, 1, m_BoneOneRest);
        hinge->SetLowerLimit(-QUARTER_TURN);
        hinge->SetUpperLimit(0.0f);
    }
    // This is the description a run's joint is made from. Speed 0 keeps the motor from driving the
    // arm until Release sets the speed on the running joint.
    hinge->SetMotorVelocity(0.0f);
    hinge->SetMaxMotorForce(MAX_MOTOR_FORCE);
    FQuaternion rotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (m_Flipped) FtQuaternionRotationYawPitchRoll(&rotation, 0.0f, 0.0f, kPi);
    SetRotation(rotation);
    m_Highlight.Offset = m_Flipped ? kHighlightMirrored : kHighlightStraight;
}

// ---- the run -------------------------------------------------------------------------

void ZBWiiCatapult::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiPart::Tick(dt, input, renderStep);
    FLevel* level = GetLevel();
    if (!IsVisible() || !level || level->IsEditor()) return;
    // Release and the first Swing fall in different ticks. Checked in the same tick, the arm would
    // not have moved yet and would be taken for stopped.
    if (m_State == STATE_REQUESTED) {
        Release(input);
    } else if (m_State == STATE_SWINGING) {
        Swing();
    }
}

void ZBWiiCatapult::Release(FInputDevice* input) {
    using namespace zbwiicatapult;
    // Acts on the joint of the current run, not on its description. At 17 radians a second the
    // quarter turn takes about 0.09 seconds. Without a running hinge the release still sounds,
    // raises the outputs and moves the state on.
    if (FRevoluteJoint2D* hinge = S::RunningHinge(this)) {
        hinge->MotorSettings.Speed = m_Flipped ? SWING_SPEED : -SWING_SPEED;
        hinge->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
        if (!(hinge->Flags & FRevoluteJoint2D::FLAG_MOTOR)) {
            hinge->Flags |= FRevoluteJoint2D::FLAG_MOTOR;
            hinge->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
        }
    }
    ZBWiiActionSound::Options options;
    options.Rumble = m_pReleaseRumble;
    ZBWiiActionSound::Play(this, m_ReleaseSample, options, input);

    FPhysicsDevice* device = GetPhysicsDevice();
    FSkeleton* skeleton = S::CurrentSkeleton(this);
    FPhysicsSetup* setup = SetupOf(this);
    // The button sinks to its base.
    if (device && skeleton && m_ButtonBaseBone >= 0 && m_ButtonBaseBone < skeleton->GetBoneCount() &&
        HasBody(setup, m_ButtonBone)) {
        // The bone's place is relative to the catapult, so the entity's transform has to be up to
        // date before it is used to bring that place into the world.
        if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
        const FMatrix4 bone = skeleton->GetBoneTransform(m_ButtonBaseBone);
        const FVector3 origin(0.0f, 0.0f, 0.0f);
        FVector3 local, world;
        // Transforming the origin yields just the bone's translation.
        FtVec3TransformCoord(&local, &origin, &bone);
        FtVec3TransformCoord(&world, &local, &GetTransform());
        device->SetPosition(this, m_ButtonBone, world);
    }
    if (device && HasBody(setup, m_ArmBone)) {
        // Taken while the arm is still fixed, so the first Swing compares against the cocked
        // angle.
        m_PreviousArmAngle = device->GetAngle(this, m_ArmBone).z;
        // Only the static bit is cleared and the body's other flags stay. The device is then told
        // to update, as the change is made in the set-up.
        setup->SetBodyFlags(m_ArmBone, setup->GetBodyFlags(m_ArmBone) & ~uint32_t(FPhysicsSetup::BODY_STATIC));
        device->UpdateGeometry(this);
    }
    m_State = STATE_SWINGING;
    ZBWiiSignalSteps::SetOutputs(this, true, GetInteractive().PlayerBit);
}

void ZBWiiCatapult::Swing() {
    using namespace zbwiicatapult;
    FPhysicsDevice* device = GetPhysicsDevice();
    FPhysicsSetup* setup = SetupOf(this);
    // Without an arm body nothing can come to rest, so the state stays STATE_SWINGING and IsBroken
    // stays true.
    if (!device || !HasBody(setup, m_ArmBone)) return;
    const float angle = device->GetAngle(this, m_ArmBone).z;
    // Measures the turn since the last tick, not a speed. At 17 radians a second a step of 1/60
    // second turns the arm about 0.28, well above 0.05; a step under about 3 milliseconds would
    // fall below it and end the swing at once. An arm blocked by a load ends it in the same way as
    // one that reached its limit.
    if (std::fabs(angle - m_PreviousArmAngle) < STOPPED_TURN) {
        FSkeletalModelInstance* instance = S::InstanceOf(this);
        // The instance needs no null check: HasBody above passed only because the set-up came from
        // it.
        if (FJoint* hinge = instance->GetJointSlotCount() > 0 ? instance->GetJointSlot(0) : nullptr) {
            // Held across the removal: the device's report lets the slot go
            // while the device still looks the joint up.
            hinge->AddRef();
            device->RemoveJoint(hinge);
            // The instance lets go of it too: the next run makes it anew.
            instance->SetJointSlot(0, nullptr);
            hinge->Release();
        }
        // The pose is taken from the skeleton in use during the run, so it is the arm as it
        // stopped. PreDraw writes it back for every drawn frame while the state is STATE_SPENT.
        m_FrozenArm = S::BoneLocal(S::CurrentSkeleton(this), m_ArmBone);
        setup->SetBodyFlags(m_ArmBone, FPhysicsSetup::BODY_STATIC);
        device->UpdateGeometry(this);
        m_State = STATE_SPENT;
    }
    m_PreviousArmAngle = device->GetAngle(this, m_ArmBone).z;
}

void ZBWiiCatapult::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    FEntity::Contact(sender, contact);
    // The test for a negative number keeps a model without a button bone from matching a contact
    // whose own body is -1 as well.
    if (!contact || contact->OwnBody != m_ButtonBone || m_ButtonBone < 0) return;
    const FVector3& v = contact->RelativeVelocity;
    // Kept squared to save the root: the limit of 30 is a speed of about 5.5. A relative velocity
    // of (4, 4, 0) gives 32 and releases, (3, 4, 0) gives 25 and does not.
    const float speedSq = v.x * v.x + v.y * v.y + v.z * v.z;
    // A speed that is no number releases nothing.
    if (speedSq >= RELEASE_SPEED_SQ) RequestRelease();
}

void ZBWiiCatapult::Start() {
    ZBWiiPart::Start();
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
}

void ZBWiiCatapult::Stop() {
    // The own skeleton never took part in the simulation and still holds the pose ApplyFlip set,
    // so the arm is drawn cocked and on the right side again.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pOwnSkeleton);
    ZBWiiSignalSteps::SetOutputs(this, false, 0);
    ZBWiiPart::Stop();
}

void ZBWiiCatapult::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    using S = ZBWiiSkeletalDevice;
    // Has to come before the palettes are refreshed, or the frame would be skinned with the arm's
    // other pose.
    if (m_State == STATE_SPENT) S::SetBoneLocal(S::CurrentSkeleton(this), m_ArmBone, m_FrozenArm);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

void ZBWiiCatapult::Serialize(FArchive& archive) {
    ZBWiiPart::Serialize(archive);
    // Only a state the catapult knows is taken.
    ZBWiiPartBehaviours::SerializeState<uint32_t>(archive, m_State, STATE_COCKED, STATE_SPENT);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiCatapult::InteractionStart(const Interactive& interactive) {
    if (IsBroken()) return;
    ZBWiiPartBehaviours::DragInteractionStart(this, Constants(), Handlers(), interactive);
}

void ZBWiiCatapult::InteractionStop() {
    // Not guarded by IsBroken, unlike the start: a catapult is often released while it is
    // operated, and that operation must still be ended.
    ZBWiiPartBehaviours::DragInteractionStop(this, Constants(), Handlers(), nullptr);
}

void ZBWiiCatapult::InteractionDirectStart(const Interactive& interactive) {
    if (IsBroken()) return;
    ZBWiiPart::InteractionDirectStart(interactive);
    // While editing, RequestRelease ignores the call, so a grab there only starts the interaction.
    RequestRelease();
}

void ZBWiiCatapult::SpecialDown(FObject*, void* arguments) {
    // Presses from players who are not operating this catapult are dropped here.
    if (ZBWiiDragTurn::FromOperator(this, arguments)) RequestRelease();
}

// ---- slots, settings and the record --------------------------------------------------

void ZBWiiCatapult::Destroyed() {
    ZBWiiSignalSteps::Teardown(this);
    ZBWiiActionSound::Stop(this, m_ReleaseSample);
    ZBWiiPart::Destroyed();
}

void ZBWiiCatapult::Show(int show) {
    ZBWiiPart::Show(show);
    if (show && m_Flipped) {
        // FlipModel does nothing when asked for the stored value, so the flip is cleared first to
        // make it apply the mirroring afresh.
        m_Flipped = 0;
        FlipModel(1);
    }
}

void ZBWiiCatapult::Customize(const FName& name, const CustomizeValue& value) {
    // Handled here because the shared code is given only the loose, colour and interactive id keys
    // in kConstants.
    if (name == FName("Flip")) {
        FlipModel(value.Value);
        return;
    }
    ZBWiiPartBehaviours::Customize(this, Constants(), name, value.Value, &m_Color, BaseMesh());
}

int32_t ZBWiiCatapult::GetCustomizeValue(const FName& name) {
    if (name == FName("Flip")) return m_Flipped;
    return ZBWiiPartBehaviours::GetCustomizeValue(this, Constants(), name, m_Color);
}

int ZBWiiCatapult::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    return ZBWiiSignalSteps::Connect(this, this, slot, partnerSlot, partner, state, m_LogicOutTag);
}

int ZBWiiCatapult::Disconnect(int slot) { return ZBWiiSignalSteps::Disconnect(this, slot); }

int ZBWiiCatapult::Export(FArchive* archive) {
    if (!archive) return 0;
    // The order of the writes is the record's layout, and Import reads it back in the same order.
    // Colour 4 with players 3 is stored as the byte 0x43.
    ZBWiiPart::Export(archive);
    *archive << uint32_t(m_Flipped);
    *archive << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_Color, GetPartInteractiveFlags()));
    ExportLogicShapeInfo(this, archive);
    return 1;
}

int ZBWiiCatapult::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint32_t flip = 0;
    uint8_t colorPlayers = 0;
    *archive >> flip >> colorPlayers;
    // A tail cut short leaves the catapult as it was.
    if (archive->IsFailed()) return 0;
    // Colour and flip are still held in locals at this point, so a failure in the logic tail
    // leaves both settings untouched.
    ImportLogicShapeInfo(this, archive, m_LogicOutTag, -1, -1, -1);
    if (archive->IsFailed()) return 0;
    m_Color = ZBWiiPartBehaviours::ApplyColorPlayers(this, colorPlayers);
    UpdateModelInstance();
    // Comes after the base's import, as a changed flip sets the rotation itself. If the model is
    // not there yet, the flip is only stored and EventJobDone applies it.
    FlipModel(int32_t(flip != 0));
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiCatapult::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiicatapult;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The catapult completes once.
    if (GetLogicValue()) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_pOwnSkeleton = S::CopySkeleton(instance);
    if (m_pOwnSkeleton) {
        // Saved before any flip touches the copy, since ApplyFlip derives both poses from it.
        m_BoneOneRest = S::BoneLocal(m_pOwnSkeleton, 1);
        m_ArmBone = S::FindBone(m_pOwnSkeleton, "ArmBone");
        m_BaseBone = S::FindBone(m_pOwnSkeleton, "BaseBone");
        m_ButtonBone = S::FindBone(m_pOwnSkeleton, "ButtonBone");
        m_ButtonBaseBone = S::FindBone(m_pOwnSkeleton, "ButtonBaseBone");
    }
    FSkeletalModel* model = S::ModelOf(this);
    // Every body is fixed, the arm too, until the release frees the arm.
    FPhysicsSetup* setup = instance ? S::CopyPhysicsSetup(model, -1) : nullptr;
    if (setup) {
        // A model without the arm or the base gets no hinge: it stays a
        // fixed block that never swings.
        if (HasBody(setup, m_ArmBone) && HasBody(setup, m_BaseBone) && setup->GetJointCount() == 0) {
            S::Hinge hinge;
            hinge.Base = m_BaseBone;
            hinge.Body = m_ArmBone;
            // The anchor comes from the loaded model's skeleton, which a flip does not alter.
            hinge.Anchor = S::BoneTagOrigin(model->GetSkeleton(), "Joint");
            hinge.Flags = FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR;
            // Set up as for a straight catapult; for a stored flip, ApplyFlip changes the limits
            // at the end.
            hinge.Lower = -QUARTER_TURN;
            hinge.Torque = MAX_MOTOR_FORCE;
            S::AppendHinge(setup, hinge);
        }
        S::GiveSetup(instance, setup);
        // Gives up the reference from the copying; from here on the set-up is reached through the
        // instance.
        setup->Release();
    }
    m_LogicOutTag = ZBWiiSignalSteps::FindTag(this, "LogicOut");
    if (AddLogicValue(this, kLogicValueFlags)) {
        AddLogicOutShape(this, m_LogicOutTag);
    }
    UpdateModelInstance();
    // A flip asked for before the model was there.
    if (m_Flipped) ApplyFlip();
}
