/*
 * Turns the lower half of a glass tube on a motor hinge while a player operates it, and switches
 * the collision walls to suit the tilt. EventJobDone copies the skeleton and physics setup, adds
 * the hinge and finds the wall shapes that UpdateGeometrie later masks on and off. While editing,
 * m_Tilt is posed straight onto the bone; during a run the pose is read back from the skeleton,
 * and Stop returns to m_SavedTilt. The Tilt event just stores a target angle, which Tick turns
 * into a motor speed.
 */
#include "game/parts/zbwiitubetilting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"

FIMPLEMENT_CLASS(ZBWiiTubeTilting, ZBWiiTubeBase)

namespace zbwiitubetilting {
using S = ZBWiiSkeletalDevice;
using L = ZBWiiTubeTilting;
constexpr float kDegrees = 180.0f / L::PI;
FName TiltEvent() { return FName("Tilt"); }

// (0, 1) turned by the matrix, in the plane.
void Up(const FMatrix4& m, float* x, float* y) {
    const FVector3 up(0.0f, 1.0f, 0.0f);
    FVector3 out;
    FtVec3TransformNormal(&out, &up, &m);
    *x = out.x;
    *y = out.y;
}

// Gives null when there is no instance, slot 0 is empty or the joint there is of another class, so
// the cast is made only after the class check.
FRevoluteJoint2D* Joint(const ZBWiiPart* part) {
    FSkeletalModelInstance* instance = S::InstanceOf(part);
    FJoint* joint = instance ? instance->GetJointSlot(0) : nullptr;
    return joint && joint->IsKindOf(FRevoluteJoint2D::StaticGetClass()) ? static_cast<FRevoluteJoint2D*>(joint)
                                                                          : nullptr;
}

// Answers -1 for a missing setup, a body out of range or one without geometry. EventJobDone can
// therefore pass the -1 of a bone it did not find, and users test the result for 0 or more.
int32_t Shape(FPhysicsSetup* setup, int32_t body, const char* name) {
    if (!setup || body < 0 || body >= setup->GetBodyCount() || !setup->GetGeometry(body)) return -1;
    return setup->GetGeometry(body)->FindShape(FName(name));
}
}  // namespace zbwiitubetilting

// Bones, shapes and the outlet part start at -1, which UpdateGeometrie and UpdateColor take as
// nothing to act on, so both may be called before the load has finished.
ZBWiiTubeTilting::ZBWiiTubeTilting()
    : m_pSkeleton(nullptr),
      m_RootBone(-1),
      m_TurningBone(-1),
      m_Rest(FMatrix4::IDENTITY),
      m_InletShape(-1),
      m_MiddleShape(-1),
      m_LeftUpper{-1, -1, -1, -1},
      m_RightUpper{-1, -1, -1, -1},
      m_LeftLower{-1, -1, -1},
      m_RightLower{-1, -1, -1},
      m_Color(4),
      m_Tilt(0.0f),
      m_SavedTilt(0.0f),
      m_Target(0.0f),
      m_RotationOffset(0.0f),
      m_OutletPart(-1),
      m_bBuilt(false) {
    RaiseEntityFlags(FLAG_STATIC | FLAG_LOCK_TICK);
    RaiseEntityPhysicsFlags(PHYSICS_CONTACTS | PHYSICS_DEVICE_0x100);
    // One grid step is a quarter turn, which UpdateRotationOffset later converts to radians.
    SetRotationGridSize(90.0f);
    m_Highlight.Scale = FVector3(1.0f, 1.2f, 1.0f);
    m_Highlight.Offset = FVector3(0.0f, 0.0f, 0.0f);
    const JobEntry extra[] = {
        {"Wind", "TubePSys", reinterpret_cast<FObject**>(&m_pParticleSystem), FParticleSystem::StaticGetClass()},
    };
    QueuePartJob("TubeTilting", extra);
}

ZBWiiTubeTilting::~ZBWiiTubeTilting() { FtSafeRelease(m_pSkeleton); }

void ZBWiiTubeTilting::Spawned() { ZBWiiTubeBase::Spawned(); }

// The index is checked against the count of its own side, as upper and lower sides differ in
// length. A result of -1 means an unknown side, an index past the end or a shape the model lacks.
int32_t ZBWiiTubeTilting::GetWall(int side, int i) const {
    switch (side) {
        case LEFT_UPPER: return i >= 0 && i < UPPER_COUNT ? m_LeftUpper[i] : -1;
        case RIGHT_UPPER: return i >= 0 && i < UPPER_COUNT ? m_RightUpper[i] : -1;
        case LEFT_LOWER: return i >= 0 && i < LOWER_COUNT ? m_LeftLower[i] : -1;
        case RIGHT_LOWER: return i >= 0 && i < LOWER_COUNT ? m_RightLower[i] : -1;
        default: return -1;
    }
}

// ---- the laws -------------------------------------------------------------------------

ZBWiiTubeTilting::Band ZBWiiTubeTilting::BandOf(float degrees) {
    // Each band takes its upper bound, so at 25 and 45 degrees the walls of
    // the lower band still collide.
    const float a = std::fabs(degrees);
    // The four numbers say how many walls collide on each side, counted from wall 0, with the two
    // upper sides first and the two lower sides after them.
    Band band{};
    // Written as a negated test so that a NaN lands in the upright band too.
    if (!(a > 0.0f)) {
        band = Band{{3, 3, 2, 2}};
    } else if (a <= 25.0f) {
        band = Band{{3, 2, 2, 2}};
    } else if (a <= 45.0f) {
        band = Band{{3, 2, 3, 2}};
    } else {
        band = Band{{4, 1, 3, 1}};
    }
    // A clockwise tilt mirrors the table.
    if (degrees < 0.0f) {
        // Swapping within each pair is enough, as the sizes are symmetric: 30 degrees gives 3, 2,
        // 3, 2 and -30 degrees gives 2, 3, 2, 3.
        std::swap(band.On[LEFT_UPPER], band.On[RIGHT_UPPER]);
        std::swap(band.On[LEFT_LOWER], band.On[RIGHT_LOWER]);
    }
    return band;
}

// The size of the tilt is the angle between the two up directions, and its sign comes from the
// side the current one leans to. With rest at (0, 1) and current at (0.5, 0.866) the dot is 0.866,
// the angle 30 degrees and, as x is positive, the result -30.
float ZBWiiTubeTilting::MeasureTilt(const FMatrix4& rest, const FMatrix4& current) {
    using namespace zbwiitubetilting;
    float ux, uy, vx, vy;
    Up(rest, &ux, &uy);
    Up(current, &vx, &vy);
    // Rounding can push the dot of two unit vectors just past 1, where acos would give NaN.
    const float dot = std::clamp(ux * vx + uy * vy, -1.0f, 1.0f);
    // acos yields 0 to 180 degrees, so a turn of more than a quarter reads as 90.
    float a = std::clamp(std::acos(dot) * kDegrees, -90.0f, 90.0f);
    if (!std::isfinite(a)) return 0.0f;
    if (vx > 0.0f) a = -a;
    // Kept to a thousandth of a degree: a pose set to a band's bound reads as that bound.
    return std::round(a * 1000.0f) / 1000.0f;
}

// Steers the current up direction towards the target's: the dot d sets the speed and the sign of
// the cross product c sets the way to turn. If the tube stands 30 degrees counter-clockwise of the
// target, d is 0.866, c is 0.5 and e is 0.134, so the speed is -0.134 times MOTOR_GAIN and turns
// it back.
float ZBWiiTubeTilting::MotorSpeed(float target, const FMatrix4& current) {
    using namespace zbwiitubetilting;
    if (!std::isfinite(target)) return 0.0f;
    FMatrix4 turn;
    FtMatrixRotationZ(&turn, target);
    float ux, uy, vx, vy;
    Up(turn, &ux, &uy);
    Up(current, &vx, &vy);
    const float d = ux * vx + uy * vy;
    const float c = ux * vy - uy * vx;
    // e is 0 when both directions lie on one line and 1 when they are at right angles.
    const float e = 1.0f - std::fabs(d);
    if (!std::isfinite(e)) return 0.0f;
    // Below 0.001, about 2.6 degrees from the target, the motor rests instead of hunting round it.
    // From there to about 21 degrees the speed is held at 0.065, because e shrinks with the square
    // of the angle: at 10 degrees it is just 0.015.
    const float s = e < 0.001f ? 0.0f : e < 0.065f ? 0.065f : e;
    return c >= 0.0f ? -MOTOR_GAIN * s : MOTOR_GAIN * s;
}

FMatrix4 ZBWiiTubeTilting::TurningMatrix() const {
    return zbwiitubetilting::S::BoneLocal(zbwiitubetilting::S::CurrentSkeleton(this), m_TurningBone);
}

// ---- build ----------------------------------------------------------------------------

void ZBWiiTubeTilting::EventJobDone(FObject* sender, void* arguments) {
    using namespace zbwiitubetilting;
    ZBWiiTubeBase::EventJobDone(sender, arguments);
    // A later job event stops here; a second build would overwrite m_pSkeleton without releasing
    // the first copy.
    if (m_bBuilt) return;
    m_bBuilt = true;
    FSkeletalModelInstance* instance = S::MakeInstance(this);
    m_pSkeleton = S::CopySkeleton(instance);
    if (m_pSkeleton) {
        m_RootBone = S::FindBone(m_pSkeleton, "BoneRoot");
        m_TurningBone = S::FindBone(m_pSkeleton, "BoneRotation");
        // Taken before UpdateGeometrie poses the bone at the end of this method, since each tilt
        // is set and measured from this matrix.
        m_Rest = S::BoneLocal(m_pSkeleton, m_TurningBone);
    }
    // Every body fixed but the turning one, which turns on its joint.
    FPhysicsSetup* setup = instance && m_TurningBone >= 0 ? S::CopyPhysicsSetup(S::ModelOf(this), m_TurningBone) : nullptr;
    if (setup) {
        // Bone indices serve as body indices in the setup, so both must lie within its body count
        // before a hinge can join them.
        if (m_RootBone >= 0 && m_RootBone < setup->GetBodyCount() && m_TurningBone < setup->GetBodyCount()) {
            S::Hinge hinge;
            hinge.Base = m_RootBone;
            hinge.Body = m_TurningBone;
            hinge.Anchor = S::BoneTagOrigin(m_pSkeleton, "Joint");
            hinge.Flags = FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR;
            // A quarter turn either way from the rest pose; Start shifts these limits when the run
            // begins with the tube already tilted.
            hinge.Lower = -PI / 2.0f;
            hinge.Upper = PI / 2.0f;
            S::AppendHinge(setup, hinge);
        }
        S::GiveSetup(instance, setup);
        // Drops the local reference; the code below reads the setup back from the instance and not
        // through this pointer.
        setup->Release();
    }
    FPhysicsSetup* own = instance ? instance->GetPhysicsSetup() : nullptr;
    m_InletShape = Shape(own, m_RootBone, "TubeCollisionIn");
    m_MiddleShape = Shape(own, m_TurningBone, "GeoMid0");
    char name[32];
    // Upper walls are looked up on the fixed root body and lower walls on the turning body.
    // UpdateGeometrie uses the same split when it sets the masks, so the two must change together.
    for (int i = 0; i < UPPER_COUNT; i++) {
        std::snprintf(name, sizeof name, "GeomTubeLeftU%d", i);
        m_LeftUpper[i] = Shape(own, m_RootBone, name);
        std::snprintf(name, sizeof name, "GeomTubeRightU%d", i);
        m_RightUpper[i] = Shape(own, m_RootBone, name);
    }
    for (int i = 0; i < LOWER_COUNT; i++) {
        std::snprintf(name, sizeof name, "GeomTubeLeftL%d", i);
        m_LeftLower[i] = Shape(own, m_TurningBone, name);
        std::snprintf(name, sizeof name, "GeomTubeRightL%d", i);
        m_RightLower[i] = Shape(own, m_TurningBone, name);
    }

    m_BracketPart1 = ZBWiiSignalSteps::FindModelPart(this, "TubeBracketTop");
    m_BracketPart2 = ZBWiiSignalSteps::FindModelPart(this, "TubeBracketDown");
    m_MountPart = ZBWiiSignalSteps::FindModelPart(this, "TubeTiltingWallMount");
    m_VariantPart = ZBWiiSignalSteps::FindModelPart(this, "TubeTiltingGlas");
    m_OutletPart = ZBWiiSignalSteps::FindModelPart(this, "TubeTiltingOutlet");

    // Each end's tag serves both as the tube slot and as the wind tag. A missing tag is passed on
    // as negative, and the slot transform then keeps its earlier value.
    const int32_t tag1 = FindTag(FName("Tube1"));
    const int32_t tag2 = FindTag(FName("Tube2"));
    SetTubeSlot1(tag1);
    SetTubeSlot2(tag2);
    SetWindTag1ID(tag1);
    SetWindTag2ID(tag2);
    if (tag1 >= 0) m_TubeSlot1Transform = GetTagTransform(tag1);
    if (tag2 >= 0) m_TubeSlot2Transform = GetTagTransform(tag2);

    // The top bracket starts hidden; IsBracketVisible reads this same flag.
    if (FModelInstance::Part* top = instance && m_BracketPart1 >= 0 ? instance->GetPart(0, m_BracketPart1) : nullptr) {
        top->ClearPartFlags(MODEL_PART_SHOWN);
    }
    // A colour or tilt that Import or Customize set before the load had no model to act on, so
    // both are applied now, once the bones, shapes and rest pose are known.
    UpdateColor();
    UpdateGeometrie(1);
}

void ZBWiiTubeTilting::UpdateColor() {
    if (zbwiitubetilting::S::InstanceOf(this) && m_OutletPart >= 0) UpdateColorShader(m_Color, m_OutletPart);
}

void ZBWiiTubeTilting::UpdateRotationOffset() {
    // The part's own rotation in radians with its sign reversed: step 1 on the 90 degree grid
    // gives about -1.571. Tilt subtracts it from the player's angle.
    m_RotationOffset = -(float(GetRotationStep()) * GetRotationGridSize()) * PI / 180.0f;
}

// ---- the walls ------------------------------------------------------------------------

void ZBWiiTubeTilting::UpdateGeometrie(int pose) {
    using namespace zbwiitubetilting;
    // Works in three steps: all walls off, the bone posed from m_Tilt if pose is not 0, then the
    // walls of the measured band on. During a run pose is 0, so the bone stays where the physics
    // has put it.
    FPhysicsDevice* device = GetPhysicsDevice();
    FSkeletalModelInstance* instance = S::InstanceOf(this);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    if (!device || !setup || m_RootBone < 0 || m_TurningBone < 0 || m_RootBone >= setup->GetBodyCount() ||
        m_TurningBone >= setup->GetBodyCount() || !setup->GetGeometry(m_RootBone) ||
        !setup->GetGeometry(m_TurningBone)) {
        return;
    }
    const int32_t bodies[SIDE_COUNT] = {m_RootBone, m_RootBone, m_TurningBone, m_TurningBone};
    const int counts[SIDE_COUNT] = {UPPER_COUNT, UPPER_COUNT, LOWER_COUNT, LOWER_COUNT};
    // Everything goes off first because a band may need fewer walls than the last one. Going from
    // 50 to 30 degrees drops one upper side from 4 walls to 3, and the fourth would otherwise keep
    // colliding.
    for (int side = 0; side < SIDE_COUNT; side++) {
        for (int i = 0; i < counts[side]; i++) {
            const int32_t shape = GetWall(side, i);
            if (shape >= 0) device->SetCollisionMask(this, bodies[side], shape, WALL_OFF);
        }
    }
    if (pose) {
        if (FSkeleton* skeleton = S::CurrentSkeleton(this)) {
            FMatrix4 turn, posed;
            FtMatrixRotationYawPitchRoll(&turn, 0.0f, 0.0f, m_Tilt);
            // Built from the rest matrix and not from the current pose, so repeated calls do not
            // add up.
            FtMatrixMultiply(&posed, &turn, &m_Rest);
            S::SetBoneLocal(skeleton, m_TurningBone, posed);
        }
    }
    // Measured from the skeleton because m_Tilt does not follow the motor during a run.
    const Band band = BandOf(MeasureTilt(m_Rest, TurningMatrix()));
    for (int side = 0; side < SIDE_COUNT; side++) {
        for (int i = 0; i < band.On[side]; i++) {
            const int32_t shape = GetWall(side, i);
            if (shape >= 0) device->SetCollisionMask(this, bodies[side], shape, WALL_ON);
        }
    }
}

// ---- static state ---------------------------------------------------------------------

int ZBWiiTubeTilting::IsTubeStatic() { return 1; }

// The argument is ignored, as this tube always reports itself static; just the brackets are
// brought up to date.
void ZBWiiTubeTilting::SetTubeStatic(int) { UpdateBracketVisibility(1); }

int ZBWiiTubeTilting::IsBracketVisible(int slot) {
    // Negative slots are turned away first, so that they cannot match an end whose tag was not
    // found. Slots other than the first end's report no bracket.
    if (slot < 0 || slot != m_TubeSlot1) return 0;
    FModelInstance* instance = GetModelInstance();
    FModelInstance::Part* top = instance && m_BracketPart1 >= 0 ? instance->GetPart(0, m_BracketPart1) : nullptr;
    return top && (top->GetPartFlags() & MODEL_PART_SHOWN) ? 1 : 0;
}

// ---- the run --------------------------------------------------------------------------

void ZBWiiTubeTilting::Start() {
    using namespace zbwiitubetilting;
    ZBWiiTubeBase::Start();
    FPhysicsDevice* device = GetPhysicsDevice();
    if (S::InstanceOf(this) && device) {
        // Comes before the limits are worked out below, as TurningMatrix reads whichever skeleton
        // is in use.
        S::TakeDeviceSkeleton(this);
        if (m_InletShape >= 0) device->SetCollisionMask(this, m_RootBone, m_InletShape, INNER_CATEGORY);
        if (m_MiddleShape >= 0) device->SetCollisionMask(this, m_TurningBone, m_MiddleShape, INNER_CATEGORY);
        if (m_TurningBone >= 0) {
            // The turning body is held still, without gravity, until InteractionStart makes it
            // dynamic.
            device->EnableGravity(this, m_TurningBone, 0);
            device->EnableDynamic(this, m_TurningBone, 0);
        }
        if (FRevoluteJoint2D* joint = Joint(this)) {
            joint->MotorSettings.MaxTorque = MOTOR_TORQUE;
            joint->MotorSettings.Speed = 0.0f;
            // The settings are written straight into the joint, so each group is marked as
            // changed.
            joint->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
            // The body may turn 90 degrees either way from its rest pose.
            const float a = MeasureTilt(m_Rest, TurningMatrix());
            // The joint counts from the pose the run starts in. With a tilt of 30 degrees the
            // limits become -120 and 60, which still end at 90 degrees either side of rest.
            joint->LowerLimit = (-90.0f - a) * PI / 180.0f;
            joint->UpperLimit = (90.0f - a) * PI / 180.0f;
            joint->Changed |= FRevoluteJoint2D::CHANGED_LIMITS;
        }
    }
    UpdateGeometrie(0);
}

void ZBWiiTubeTilting::Stop() {
    using namespace zbwiitubetilting;
    // The skeleton goes back before UpdateGeometrie runs, because that poses whichever skeleton is
    // current. The saved tilt then undoes the turning done during the run.
    if (S::InstanceOf(this)) S::GiveBackSkeleton(this, m_pSkeleton);
    m_Tilt = m_SavedTilt;
    UpdateGeometrie(1);
    ZBWiiTubeBase::Stop();
}

void ZBWiiTubeTilting::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    using namespace zbwiitubetilting;
    ZBWiiTubeBase::Tick(dt, input, renderStep);
    if (!IsVisible()) return;
    // With no operator the motor gets neither speed nor torque, and the wind and walls stay as
    // they were last set.
    if (!(GetPartFlags() & PART_OPERATED)) {
        S::SetMotor(this, 0.0f, 0.0f);
        return;
    }
    // The transform is used just below, so a pending change has to be worked in first.
    if (GetEntityFlags() & FLAG_TRANSFORM_DIRTY) UpdateTransform();
    FMatrix4 current;
    const FMatrix4 turning = TurningMatrix();
    // The target allows for the part's own rotation, so the bone's local matrix is taken through
    // the part's transform before the two are compared.
    FtMatrixMultiply(&current, &turning, &GetTransform());
    // Sets the speed alone; the torque comes from InteractionStart, since the idle branch above
    // has put it to 0.
    S::SetMotorSpeed(this, MotorSpeed(m_Target, current));
    UpdateWindEmitter(1);
    UpdateGeometrie(0);
}

void ZBWiiTubeTilting::PreDraw(const unsigned long long&) {
    using namespace zbwiitubetilting;
    if (S::CurrentSkeleton(this) && S::ModelOf(this)) S::RefreshPalettes(this);
}

// ---- operating ------------------------------------------------------------------------

void ZBWiiTubeTilting::Subscribe(bool on) {
    FEventManager* events = GetEventManager();
    if (!events) return;
    // Adding and removing use the same event name, object and handler, so a removal matches what
    // was added.
    const FObject::HANDLER handler = static_cast<FObject::HANDLER>(&ZBWiiTubeTilting::Tilt);
    if (on) {
        events->AddEventHandler(zbwiitubetilting::TiltEvent(), this, handler);
    } else {
        events->RemoveEventHandler(zbwiitubetilting::TiltEvent(), this, handler);
    }
}

void ZBWiiTubeTilting::InteractionStart(const Interactive& interactive) {
    using namespace zbwiitubetilting;
    ZBWiiPart::InteractionStart(interactive);
    Subscribe(true);
    FPhysicsDevice* device = GetPhysicsDevice();
    if (device && S::InstanceOf(this)) {
        // The body must be dynamic for the motor to move it. Full torque at zero speed holds the
        // tube until Tick sets the first speed.
        if (m_TurningBone >= 0) device->EnableDynamic(this, m_TurningBone, 1);
        S::SetMotor(this, 0.0f, MOTOR_TORQUE);
    }
    ZBWiiDragTurn::SetCursor(interactive.UserIndex, ZBWiiMotionCursor::TYPE_NONE);
}

void ZBWiiTubeTilting::InteractionStop() {
    using namespace zbwiitubetilting;
    // Unsubscribed first, so no further gesture can replace the target cleared below.
    Subscribe(false);
    FPhysicsDevice* device = GetPhysicsDevice();
    if (device && S::InstanceOf(this)) {
        if (m_TurningBone >= 0) device->EnableDynamic(this, m_TurningBone, 0);
        S::SetMotor(this, 0.0f, 0.0f);
    }
    m_Target = 0.0f;
    // Sends the next Tick into its idle branch.
    ClearPartFlags(PART_OPERATED);
}

void ZBWiiTubeTilting::Tilt(FObject*, void* arguments) {
    // A null result means the event does not apply to this part's operator, and the target stays
    // as it was.
    const FInputMap::EventArgs* args = ZBWiiDragTurn::FromOperator(this, arguments);
    if (!args || !std::isfinite(args->Vector[2])) return;
    // With the part at grid step 1 the offset is about -1.571, so a gesture angle of 0.3 gives
    // -0.3 + 1.571 = 1.271.
    const float target = -args->Vector[2] - m_RotationOffset;
    if (std::isfinite(target)) m_Target = target;
}

// ---- editing --------------------------------------------------------------------------

void ZBWiiTubeTilting::RotateTo(float angle) {
    // The base turns the part first, as the offset is computed from the resulting rotation step.
    ZBWiiTubeBase::RotateTo(angle);
    UpdateRotationOffset();
}

void ZBWiiTubeTilting::RotateToGrid(uint32_t step) {
    ZBWiiTubeBase::RotateToGrid(step);
    UpdateRotationOffset();
}

void ZBWiiTubeTilting::Customize(const FName& name, const CustomizeValue& value) {
    if (name == FName("Loose")) {
        CustomizeLoose(value.Value);
    } else if (name == FName("Color")) {
        m_Color = ZBWiiPartBehaviours::ReduceColor(value.Value);
        UpdateColor();
    } else if (name == FName("InteractiveID")) {
        CustomizeInteractiveID(value.Value);
    } else if (name == FName("Value1")) {
        // The slider's value comes as the bits of a float; anything else than
        // a finite number changes nothing.
        float steps = 0.0f;
        std::memcpy(&steps, &value.Value, sizeof steps);
        if (!std::isfinite(steps)) return;
        m_Tilt = std::clamp(steps * VALUE_STEP, -PI / 2.0f, PI / 2.0f);
        // Both values are set because Stop returns to the saved tilt and Export writes it.
        m_SavedTilt = m_Tilt;
        UpdateGeometrie(1);
    }
}

int32_t ZBWiiTubeTilting::GetCustomizeValue(const FName& name) {
    if (name == FName("Loose")) return IsLoose() ? 1 : 0;
    if (name == FName("Color")) return m_Color;
    if (name == FName("InteractiveID")) return int32_t(GetPartInteractiveFlags());
    if (name == FName("Value1")) {
        // The inverse of the "Value1" case in Customize, again passed as the bits of a float. A
        // value that was clamped there reads back clamped.
        const float steps = m_Tilt / VALUE_STEP;
        int32_t bits = 0;
        std::memcpy(&bits, &steps, sizeof bits);
        return bits;
    }
    return 0;
}

int ZBWiiTubeTilting::Export(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Export(archive);
    // Stored as whole degrees cut towards zero, so 22.6 becomes 22 and -22.6 becomes -22. The
    // order and widths written here must match what Import reads: a 16-bit step, a packed byte and
    // a signed 16-bit tilt.
    const float degrees = std::clamp(m_SavedTilt * 180.0f / PI, -90.0f, 90.0f);
    *archive << uint16_t(GetRotationStep())
             << uint8_t(ZBWiiPartBehaviours::ColorPlayersValue(m_Color, GetPartInteractiveFlags()))
             << int16_t(std::isfinite(degrees) ? std::trunc(degrees) : 0.0f);
    return 1;
}

int ZBWiiTubeTilting::Import(FArchive* archive) {
    if (!archive) return 0;
    ZBWiiPart::Import(archive);
    if (archive->IsFailed()) return 0;
    uint16_t step = 0;
    uint8_t packed = 0;
    int16_t tilt = 0;
    *archive >> step >> packed >> tilt;
    // The tail is read into locals, so a failed read leaves the colour, tilt and rotation
    // untouched.
    if (archive->IsFailed()) return 0;
    // The upper four bits hold the colour and the lower four the player flags: 0x43 holds colour 4
    // and flags 3.
    m_Color = ZBWiiPartBehaviours::ReduceColor(int32_t(packed >> 4));
    // A tilt beyond a quarter turn comes in clamped, as "Value1" clamps it.
    m_Tilt = m_SavedTilt = float(std::clamp<int>(tilt, -90, 90)) * PI / 180.0f;
    // Also refreshes m_RotationOffset, which Tilt needs.
    RotateToGrid(step);
    SetPartInteractiveFlags(packed & 0xF);
    UpdateColor();
    UpdateGeometrie(1);
    return 1;
}
