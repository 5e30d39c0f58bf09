/*
 * Builds and runs a board hinged on a base, with two rope slots on the board and three wind
 * points. EventJobDone makes what depends on the loaded model; until then the bone and mesh
 * indices are -1 and the methods that use them skip that work. In a run, the operator's Tilt event
 * sets m_TiltTarget, and Tick compares it with the board's up direction and sets the hinge motor's
 * speed to close the gap. InteractionStart has to give the motor its torque first, since Tick
 * changes the speed alone. Hiding, loosening and destroying the seesaw spread to its connected
 * ropes.
 */
#include "game/parts/zbwiiseesaw.h"

#include <algorithm>
#include <cmath>

#include "engine/app/model.h"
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
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiiwindvalue.h"

FIMPLEMENT_CLASS(ZBWiiSeesaw, ZBWiiPart)

namespace zbwiiseesaw {
constexpr float kPi = 3.14159265358979323846f;
// Entity flags a part starts without: drawn by the game renderer, ticked.
constexpr uint32_t kDrawnAndTicked = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
// Object flags of the wind value.
constexpr uint32_t kWindValueFlags = 1;
// Same order as m_WindTags and m_apWindPoints: one index picks the name, the tag and the point.
const char* const kWindTags[ZBWiiSeesaw::WIND_POINTS] = {"Wind1", "Wind2", "Wind3"};

float Radians(float degrees) { return degrees * kPi / 180.0f; }
FName RopeName() { return FName("Rope"); }
}  // namespace zbwiiseesaw

ZBWiiSeesaw::ZBWiiSeesaw()
    : m_Color(DEFAULT_COLOR),
      m_TiltTarget(0.0f),
      m_RopeSlot1(-1),
      m_RopeSlot2(-1),
      m_pSkeleton(nullptr),
      m_RotationBone(-1),
      m_BoardMesh(-1),
      m_WindTags{-1, -1, -1},
      m_pWindValue(nullptr),
      m_apWindPoints{nullptr, nullptr, nullptr} {
    using namespace zbwiiseesaw;
    // The part starts neither drawn nor ticked. Its instance, hinge and slots come later, in
    // EventJobDone.
    ClearEntityFlags(kDrawnAndTicked);
    QueuePartJob("Seesaw");
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    PhysicsFlags |= FEntity::PHYSICS_DEVICE_0x100;
    SetPositionGridSize(FVector2(0.25f, 0.25f));
    SetRotationGridSize(ROTATION_GRID);
    m_Highlight.Scale = FVector3(1.3f, 0.65f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.1f, 0.0f);
}

// Gives back the references the build left here. FtSafeRelease passes over null, so a seesaw whose
// build never ran can be destroyed too.
ZBWiiSeesaw::~ZBWiiSeesaw() {
    for (ZBWiiSystemValue::PointShape*& point : m_apWindPoints) FtSafeRelease(point);
    FtSafeRelease(m_pWindValue);
    FtSafeRelease(m_pSkeleton);
}

// Looked up anew on each call and null when no hinge runs, so every caller has to test it.
FRevoluteJoint2D* ZBWiiSeesaw::GetHinge() const { return ZBWiiSkeletalDevice::RunningHinge(this); }

// Changes the running hinge's motor, or nothing without one. A null torque keeps the maximum
// torque set before, which lets Tick steer by speed alone.
void ZBWiiSeesaw::SetMotor(float speed, const float* torque) {
    FRevoluteJoint2D* hinge = GetHinge();
    if (!hinge) return;
    hinge->MotorSettings.Speed = speed;
    if (torque) hinge->MotorSettings.MaxTorque = *torque;
    // The new settings are marked as changed; writing the fields alone does not set this mark.
    hinge->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
    // A new motor does not wake a board at rest: it is woken here.
    FPhysicsDevice* device = GetPhysicsDevice();
    // A speed of 0 wakes nothing, so a board that has reached its target may come to rest.
    if (device && m_RotationBone >= 0 && speed != 0.0f) {
        // Sleep is switched off to wake the body and on again at once; without the second call the
        // board could not fall asleep afterwards.
        device->EnableSleep(this, m_RotationBone, 0);
        device->EnableSleep(this, m_RotationBone, 1);
    }
}

// ---- the run -------------------------------------------------------------------------

float ZBWiiSeesaw::MotorSpeed(const FVector2& target, const FVector2& current) {
    // For unit vectors d is the cosine of the angle between them and c its sine, positive when the
    // board stands counter-clockwise of the target.
    const float d = target.x * current.x + target.y * current.y;
    const float c = target.x * current.y - target.y * current.x;
    // Grows from 0 when aligned to 1 at a right angle. As the sign of d is dropped, a board
    // pointing exactly away from the target also counts as aligned.
    const float s = 1.0f - std::fabs(d);
    // Directions that are no numbers drive nothing.
    if (!std::isfinite(s) || !std::isfinite(c) || s < DEAD_ZONE) return 0.0f;
    // The lower bound keeps the motor moving near the target, the upper one caps its speed.
    const float error = std::min(std::max(s, MIN_ERROR), MAX_ERROR);
    // The speed turns against the deviation. With target (0, 1) and the board 30 degrees
    // counter-clockwise at (-0.5, 0.866), c is 0.5 and s is 0.134, so outside the dead zone the
    // speed is negative.
    return c < 0.0f ? error * SPEED_FACTOR : -error * SPEED_FACTOR;
}

// Moves the wind points along with the part. Called once at the build, so that they are in place
// before the first step, and then at the end of each visible Tick.
void ZBWiiSeesaw::PlaceWindPoints() {
    const FMatrix4& world = GetTransform();
    for (int i = 0; i < WIND_POINTS; i++) {
        ZBWiiSystemValue::PointShape* point = m_apWindPoints[i];
        if (!point) continue;
        // A tag the model lacks gives the identity, which puts the point at the part's own origin.
        const FMatrix4 tag = m_WindTags[i] >= 0 ? GetTagTransform(m_WindTags[i]) : FMatrix4::IDENTITY;
        FMatrix4 placed;
        FtMatrixMultiply(&placed, &tag, &world);
        point->SetTransform(placed);
        if (auto* record = static_cast<ZBWiiWindValue::WindReceiverData*>(point->GetShapeData())) {
            // Forces start again from zero at each placing, so none carries over from one step to
            // the next.
            record->ForceX = 0.0f;
            record->ForceY = 0.0f;
        }
    }
}

void ZBWiiSeesaw::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using S = ZBWiiSkeletalDevice;
    ZBWiiPart::Tick(dt, input, renderStep);
    // A hidden seesaw neither steers its motor nor moves its wind points.
    if (!IsVisible()) return;
    // The board's up direction from the board bone's transform in the
    // current skeleton, read here rather than from the last drawing.
    FSkeleton* skeleton = S::CurrentSkeleton(this);
    // The motor is steered only while a player operates the part. The bone index is checked
    // against the current skeleton, which need not be the copy made at the build.
    if ((GetPartFlags() & PART_OPERATED) && GetHinge() && skeleton && m_RotationBone >= 0 &&
        m_RotationBone < skeleton->GetBoneCount()) {
        const FMatrix4 board = skeleton->GetBoneTransform(m_RotationBone);
        const FVector2 up(0.0f, 1.0f);
        FVector2 current;
        FtVec2TransformNormal(&current, &up, &board);
        const float length = std::sqrt(current.x * current.x + current.y * current.y);
        // MotorSpeed reads its dot product as a cosine, so the vector must have length 1. One of
        // zero or non-finite length cannot be scaled and leaves the motor as it was.
        if (length > 0.0f && std::isfinite(length)) {
            current = FVector2(current.x / length, current.y / length);
            // The up direction turned counter-clockwise by the target angle: 0 gives (0, 1), 0.5
            // gives about (-0.479, 0.878).
            const FVector2 target(-std::sin(m_TiltTarget), std::cos(m_TiltTarget));
            SetMotor(MotorSpeed(target, current), nullptr);
        }
    }
    PlaceWindPoints();
}

void ZBWiiSeesaw::Start() {
    ZBWiiPart::Start();
    // Each run begins with a level target, whatever tilt the last one ended on.
    m_TiltTarget = 0.0f;
    ZBWiiSkeletalDevice::TakeDeviceSkeleton(this);
}

void ZBWiiSeesaw::Stop() {
    // Undoes Start in reverse order: the instance gets its own skeleton copy back before the base
    // class stops.
    ZBWiiSkeletalDevice::GiveBackSkeleton(this, m_pSkeleton);
    ZBWiiPart::Stop();
}

void ZBWiiSeesaw::PreDraw(const unsigned long long& frame) {
    ZBWiiPart::PreDraw(frame);
    ZBWiiSkeletalDevice::RefreshPalettes(this);
}

// ---- operation -----------------------------------------------------------------------

void ZBWiiSeesaw::Subscribe(bool on) {
    FEventManager* events = GetEventManager();
    if (!events) return;
    const FObject::HANDLER tilt = static_cast<FObject::HANDLER>(&ZBWiiSeesaw::Tilt);
    if (on) {
        events->AddEventHandler(FName("Tilt"), this, tilt);
    } else {
        events->RemoveEventHandler(FName("Tilt"), this, tilt);
    }
}

void ZBWiiSeesaw::InteractionStart(const Interactive& interactive) {
    ZBWiiPart::InteractionStart(interactive);
    // A second start subscribes once.
    Subscribe(false);
    Subscribe(true);
    // Torque at speed 0 makes the motor a brake that holds the board until Tick gives it a speed.
    const float torque = MOTOR_TORQUE;
    SetMotor(0.0f, &torque);
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
}

void ZBWiiSeesaw::InteractionStop() {
    Subscribe(false);
    m_TiltTarget = 0.0f;
    // Without torque the motor neither drives nor holds, so the board swings freely between its
    // limits.
    const float none = 0.0f;
    SetMotor(0.0f, &none);
    ZBWiiPart::InteractionStop();
}

void ZBWiiSeesaw::Tilt(FObject*, void* arguments) {
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    // A tilt that is no number changes nothing.
    if (args && std::isfinite(args->Vector[2])) m_TiltTarget = -args->Vector[2];
}

// ---- placement and slots -------------------------------------------------------------

void ZBWiiSeesaw::SetSetupLimits() {
    using namespace zbwiiseesaw;
    // Works on the instance's setup, so it does nothing before EventJobDone has made one. Only the
    // first joint is looked at, and its type is tested before the cast.
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    FPhysicsSetup::Joint* joint = setup && setup->GetJointCount() > 0 ? setup->GetJoint(0) : nullptr;
    if (!joint || joint->Type != FPhysicsSetup::JOINT_REVOLUTE) return;
    // The device measures the hinge's angle from the pose in which it makes
    // the joint, which is the placed rotation: the limits lie about 0.
    auto* hinge = static_cast<FPhysicsSetup::RevoluteJoint2D*>(joint);
    hinge->SetLowerLimit(Radians(-SWING_DEGREES));
    hinge->SetUpperLimit(Radians(SWING_DEGREES));
}

void ZBWiiSeesaw::RotateTo(float angle) {
    using namespace zbwiiseesaw;
    if (!std::isfinite(angle)) return;
    // Takes radians and clamps in degrees. At either limit the angle becomes exactly a quarter of
    // pi, without the rounding of the conversion.
    const float degrees = std::min(std::max(angle * 180.0f / kPi, -TURN_LIMIT_DEGREES), TURN_LIMIT_DEGREES);
    const float clamped = degrees == TURN_LIMIT_DEGREES    ? kPi / 4.0f
                          : degrees == -TURN_LIMIT_DEGREES ? -kPi / 4.0f
                                                           : Radians(degrees);
    ZBWiiPart::RotateTo(clamped);
    SetSetupLimits();
}

// Does nothing on a slot that is not connected, so it may follow a call that has already freed the
// slot.
void ZBWiiSeesaw::FreeSlot(int slot) {
    const ConnectSlotData* data = GetConnectSlot(slot);
    if (!data || data->State != SLOT_CONNECTED) return;
    ZBWiiPart* partner = m_ConnectSlots[slot].Partner;
    // The slot is emptied before the reference goes: Release may destroy the partner, and nothing
    // should reach it through this slot then.
    m_ConnectSlots[slot].Partner = nullptr;
    m_ConnectSlots[slot].State = SLOT_FREE;
    m_ConnectSlots[slot].PartnerTag = -1;
    if (partner) partner->Release();
}

// Refuses a null partner and any slot that takes no rope, returning 0 with nothing changed.
int ZBWiiSeesaw::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    if (!IsRopeSlot(slot) || !partner) return 0;
    SetConnectSlotPartSlot(slot, partnerSlot);
    ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
    CheckLoose();
    return 1;
}

int ZBWiiSeesaw::Disconnect(int slot) {
    // The base class hears of every slot; the result tells whether it was one of the rope slots.
    ZBWiiPart::Disconnect(slot);
    if (!IsRopeSlot(slot)) return 0;
    FreeSlot(slot);
    return 1;
}

void ZBWiiSeesaw::Show(int show) {
    using namespace zbwiiseesaw;
    ZBWiiPart::Show(show);
    if (show) return;
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotSystem(i) == RopeName() ? GetConnectSlotPart(i) : nullptr;
        if (!partner) continue;
        // Hiding the rope lets both of its ends go.
        partner->AddRef();
        partner->Show(0);
        partner->Release();
        FreeSlot(i);
    }
}

void ZBWiiSeesaw::Loose(int loose) {
    using namespace zbwiiseesaw;
    ZBWiiPart::Loose(loose);
    // Only a seesaw that really became loose passes it on; fixing it leaves the ropes as they are.
    if (!loose || !IsLoose()) return;
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        ZBWiiPart* partner = GetConnectSlotSystem(i) == RopeName() ? GetConnectSlotPart(i) : nullptr;
        if (!partner) continue;
        partner->Loose(1);
        // A rope that cannot be loose keeps the seesaw fixed.
        if (!partner->IsLoose()) {
            // Goes to the base class directly, so this method does not run again. Ropes after the
            // refusing one are not asked.
            ZBWiiPart::Loose(0);
            break;
        }
    }
}

void ZBWiiSeesaw::Destroyed() {
    using namespace zbwiiseesaw;
    // Connected partners are destroyed along with the seesaw, before the slots are cleared.
    for (int i = 0; i < GetConnectSlotCount(); i++) {
        if (GetConnectSlotState(i) != SLOT_CONNECTED) continue;
        if (ZBWiiPart* partner = GetConnectSlotPart(i)) partner->Destroy(0);
    }
    DisconnectSlotsNamed(RopeName());
    // The event manager must not keep a handler that points to a destroyed part.
    Subscribe(false);
    ZBWiiPart::Destroyed();
}

// ---- settings and the record ---------------------------------------------------------

void ZBWiiSeesaw::UpdateColor() {
    // A colour set before the build is only stored; EventJobDone calls this again once the mesh is
    // known.
    if (m_BoardMesh >= 0) UpdateColorShader(m_Color, m_BoardMesh);
}

void ZBWiiSeesaw::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        m_Color = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
    }
}

int32_t ZBWiiSeesaw::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_Color;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    return 0;
}

// Adds three bytes after the base record: a 16-bit rotation step, then one byte packing colour and
// players. Import has to read them in the same order and widths.
int ZBWiiSeesaw::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    *archive << uint16_t(GetRotationStep())
             << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_Color, GetPartInteractiveFlags()));
    return archive->IsFailed() ? 0 : 1;
}

int ZBWiiSeesaw::Import(FArchive* archive) {
    using namespace zbwiiseesaw;
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t step = 0;
    uint8_t colorPlayers = 0;
    *archive >> step >> colorPlayers;
    // The colour, players and rotation change only when both values were read; what the base class
    // has read stays.
    if (archive->IsFailed()) return 0;
    m_Color = ZBWiiPartBehaviours::ApplyColorPlayers(this, colorPlayers);
    // Steps count the other way round from RotateTo's angle; those of half a
    // turn or more come back as the turn the other way.
    const float a = Radians(float(step) * GetRotationGridSize());
    // A stored 10 degrees becomes -10 and 350 becomes +10. Exactly 180 stays positive, so RotateTo
    // cuts it to the upper limit.
    RotateTo(a < kPi ? -a : 2.0f * kPi - a);
    UpdateColor();
    return 1;
}

// ---- build ---------------------------------------------------------------------------

void ZBWiiSeesaw::EventJobDone(FObject* sender, void* arguments) {
    using S = ZBWiiSkeletalDevice;
    using namespace zbwiiseesaw;
    ZBWiiPart::EventJobDone(sender, arguments);
    // The seesaw completes once.
    if (S::InstanceOf(this)) return;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    if (!instance) return;
    m_pSkeleton = S::CopySkeleton(instance);
    m_RotationBone = S::FindBone(m_pSkeleton, "RotationBone");
    m_Highlight.Bone = m_RotationBone;
    m_BoardMesh = ZBWiiSignalSteps::FindModelPart(this, "SeeSawSeeSawMesh");

    // The hinge at the tag "Joint" between the base and the board, its motor
    // holding nothing until a player operates the seesaw.
    FSkeletalModel* skeletal = S::ModelOf(this);
    // A copy, so the hinge added here and the limits set later do not reach the model's own setup.
    FPhysicsSetup* setup = S::CopyPhysicsSetup(skeletal, m_RotationBone);
    if (setup) {
        // The bone's index serves as its body's index too. Bone 0 is left out, as is a bone
        // without a body in the setup; the seesaw then has no hinge from here.
        if (m_RotationBone > 0 && setup->GetBodyCount() > m_RotationBone) {
            S::Hinge hinge;
            hinge.Body = m_RotationBone;
            hinge.Anchor = S::BoneTagOrigin(skeletal ? skeletal->GetSkeleton() : nullptr, "Joint");
            hinge.Flags = FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR;
            hinge.Lower = Radians(-SWING_DEGREES);
            hinge.Upper = Radians(SWING_DEGREES);
            S::AppendHinge(setup, hinge);
        }
        S::GiveSetup(instance, setup);
        // The instance keeps the setup from here on; this drops the reference that came with the
        // copy.
        setup->Release();
    }

    // The slots are tied to the rotation bone, so rope ends follow the board and not the base. The
    // test keeps a slot from being added twice.
    if (m_RopeSlot1 < 0) m_RopeSlot1 = AddConnectSlot(SLOT_SOCKET, FindTag(FName("Rope1")), RopeName(), m_RotationBone);
    if (m_RopeSlot2 < 0) m_RopeSlot2 = AddConnectSlot(SLOT_SOCKET, FindTag(FName("Rope2")), RopeName(), m_RotationBone);

    for (int i = 0; i < WIND_POINTS; i++) m_WindTags[i] = FindTag(FName(kWindTags[i]));
    m_pWindValue = static_cast<ZBWiiWindValue*>(FObject::StaticConstructObject(
        ZBWiiWindValue::StaticGetClass(), this, FName::NONE, FName::NONE, kWindValueFlags));
    if (m_pWindValue) {
        for (ZBWiiSystemValue::PointShape*& point : m_apWindPoints) {
            point = new ZBWiiSystemValue::PointShape();
            auto* record = new ZBWiiWindValue::WindReceiverData();
            point->SetShapeData(record);
            // The point holds the record now, and PlaceWindPoints fetches it from there; only the
            // creating reference is dropped. The point's own is kept until the destructor.
            record->Release();
            m_pWindValue->AddReceiverShape(point);
            point->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
        }
        AddSystemValue(FName("WindSystem"), m_pWindValue);
        PlaceWindPoints();
    }
    UpdateColor();
}
