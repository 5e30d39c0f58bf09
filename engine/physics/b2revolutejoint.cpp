/*
 * Checks a hinge definition, translates it into the solver's and wraps the solver joint that
 * results. Limits and motor settings live in the solver joint alone, but the local anchors are
 * also kept here because the solver joint cannot move its own. SetAnchor1 and SetAnchor2 change
 * the kept copy and request a rebuild; Rebuild then makes a new solver joint from the kept anchors
 * and the old joint's other settings. Between the two, the anchors here are ahead of the solver's.
 */
#include "engine/physics/b2revolutejoint.h"

#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_world.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2convert.h"
#include "engine/physics/b2world.h"

namespace orvix2d {

namespace {
::b2RevoluteJoint* RevoluteSolver(::b2Joint* joint) { return static_cast<::b2RevoluteJoint*>(joint); }
}  // namespace

// Both bodies must exist and already stand in the pose to be joined. The anchors are world points
// and may differ; the solver then pulls them together. The present relative angle becomes the
// joint's zero.
void b2RevoluteJointDef::Initialize(b2Body* b1, b2Body* b2, const FVector2& anchor1, const FVector2& anchor2) {
    body1 = b1;
    body2 = b2;
    localAnchor1 = b1->GetLocalPoint(anchor1);
    localAnchor2 = b2->GetLocalPoint(anchor2);
    referenceAngle = b2->GetAngle() - b1->GetAngle();
}

b2RevoluteJoint::b2RevoluteJoint(const b2RevoluteJointDef* def, ::b2Joint* joint)
    : b2Joint(def, joint), m_localAnchor1(def->localAnchor1), m_localAnchor2(def->localAnchor2) {}

b2RevoluteJoint* b2RevoluteJoint::Create(const b2RevoluteJointDef* def, ::b2World* world) {
    const wchar_t* caller = L"b2RevoluteJoint";
    if (!CheckWithin(def->localAnchor1, kLargestCoordinate, caller, L"anchor 1") ||
        !CheckWithin(def->localAnchor2, kLargestCoordinate, caller, L"anchor 2") ||
        !CheckWithin(def->referenceAngle, kLargestMagnitude, caller, L"reference angle") ||
        !CheckWithin(def->lowerAngle, kLargestMagnitude, caller, L"lower angle") ||
        !CheckWithin(def->upperAngle, kLargestMagnitude, caller, L"upper angle") ||
        !CheckWithin(def->motorSpeed, kLargestMagnitude, caller, L"motor speed") ||
        !CheckNonNegative(def->maxMotorTorque, kLargestMagnitude, caller, L"motor torque"))
        return nullptr;
    ::b2RevoluteJointDef rd;
    rd.bodyA = SolverBodyOf(def->body1);
    rd.bodyB = SolverBodyOf(def->body2);
    rd.collideConnected = def->collideConnected;
    rd.localAnchorA = ToSolver(def->localAnchor1);
    rd.localAnchorB = ToSolver(def->localAnchor2);
    rd.referenceAngle = def->referenceAngle;
    rd.enableLimit = def->enableLimit;
    // Limits given as 1 and -0.5 reach the solver as -0.5 and 1.
    rd.lowerAngle = b2Min(def->lowerAngle, def->upperAngle);
    rd.upperAngle = b2Max(def->lowerAngle, def->upperAngle);
    rd.enableMotor = def->enableMotor;
    rd.motorSpeed = def->motorSpeed;
    rd.maxMotorTorque = def->maxMotorTorque;
    ::b2Joint* joint = world->CreateJoint(&rd);
    if (!joint) return nullptr;
    // The solver joint is made first because the wrapper's constructor takes it.
    return static_cast<b2RevoluteJoint*>(Adopt(b2New<b2RevoluteJoint>(def, joint), joint, world));
}

// Computed from the kept anchor, so a move shows here at once, before the solver has taken it.
FVector2 b2RevoluteJoint::GetAnchor1() const { return GetBody1()->GetWorldPoint(m_localAnchor1); }
FVector2 b2RevoluteJoint::GetAnchor2() const { return GetBody2()->GetWorldPoint(m_localAnchor2); }

// The point is stored relative to the body and travels with it afterwards. The range check is on
// the local point, and a refused one leaves the old anchor.
void b2RevoluteJoint::SetAnchor1(const FVector2& point) {
    const FVector2 local = GetBody1()->GetLocalPoint(point);
    if (!CheckWithin(local, kLargestCoordinate, L"b2RevoluteJoint::SetAnchor1", L"anchor")) return;
    m_localAnchor1 = local;
    if (NeedsRebuild()) RequestRebuild();
}

void b2RevoluteJoint::SetAnchor2(const FVector2& point) {
    const FVector2 local = GetBody2()->GetLocalPoint(point);
    if (!CheckWithin(local, kLargestCoordinate, L"b2RevoluteJoint::SetAnchor2", L"anchor")) return;
    m_localAnchor2 = local;
    if (NeedsRebuild()) RequestRebuild();
}

// Compares exactly, after the same conversion Create uses, so a fresh joint needs no rebuild, and
// neither does an anchor moved away and back before the solver took it.
bool b2RevoluteJoint::NeedsRebuild() const {
    const ::b2RevoluteJoint* joint = RevoluteSolver(m_joint);
    return !(joint->GetLocalAnchorA() == ToSolver(m_localAnchor1)) ||
           !(joint->GetLocalAnchorB() == ToSolver(m_localAnchor2));
}

::b2Joint* b2RevoluteJoint::Rebuild(::b2World* world) {
    ::b2RevoluteJoint* old = RevoluteSolver(m_joint);
    ::b2RevoluteJointDef rd;
    // Settings come from the old joint rather than the definition, because EnableLimit, SetLimits
    // and the motor setters have written only there. A new setting held by the solver joint must
    // be copied here too, or moving an anchor would lose it.
    rd.bodyA = old->GetBodyA();
    rd.bodyB = old->GetBodyB();
    rd.collideConnected = old->GetCollideConnected();
    rd.localAnchorA = ToSolver(m_localAnchor1);
    rd.localAnchorB = ToSolver(m_localAnchor2);
    rd.referenceAngle = old->GetReferenceAngle();
    rd.enableLimit = old->IsLimitEnabled();
    // Already in order, since Create and SetLimits sort them.
    rd.lowerAngle = old->GetLowerLimit();
    rd.upperAngle = old->GetUpperLimit();
    rd.enableMotor = old->IsMotorEnabled();
    rd.motorSpeed = old->GetMotorSpeed();
    rd.maxMotorTorque = old->GetMaxMotorTorque();
    // Keeps whatever the old joint's user data refers to reachable from the new one.
    rd.userData = old->GetUserData();
    // The new joint starts without the old one's accumulated impulses. It is only returned:
    // m_joint is not changed here and the old joint is not destroyed here.
    return world->CreateJoint(&rd);
}

// Body 2's angle minus body 1's, less the reference angle, in radians: 1.0 - 0.25 - 0.5 gives
// 0.25. Full turns add up instead of wrapping.
float b2RevoluteJoint::GetJointAngle() const { return RevoluteSolver(m_joint)->GetJointAngle(); }
float b2RevoluteJoint::GetJointSpeed() const { return RevoluteSolver(m_joint)->GetJointSpeed(); }
bool b2RevoluteJoint::IsLimitEnabled() const { return RevoluteSolver(m_joint)->IsLimitEnabled(); }
void b2RevoluteJoint::EnableLimit(bool flag) { RevoluteSolver(m_joint)->EnableLimit(flag); }
float b2RevoluteJoint::GetLowerLimit() const { return RevoluteSolver(m_joint)->GetLowerLimit(); }
float b2RevoluteJoint::GetUpperLimit() const { return RevoluteSolver(m_joint)->GetUpperLimit(); }

// One value out of range leaves both old limits in place.
void b2RevoluteJoint::SetLimits(float lower, float upper) {
    const wchar_t* caller = L"b2RevoluteJoint::SetLimits";
    if (!CheckWithin(lower, kLargestMagnitude, caller, L"lower angle") ||
        !CheckWithin(upper, kLargestMagnitude, caller, L"upper angle"))
        return;
    // The solver wants the limits in order.
    RevoluteSolver(m_joint)->SetLimits(b2Min(lower, upper), b2Max(lower, upper));
}

bool b2RevoluteJoint::IsMotorEnabled() const { return RevoluteSolver(m_joint)->IsMotorEnabled(); }
void b2RevoluteJoint::EnableMotor(bool flag) { RevoluteSolver(m_joint)->EnableMotor(flag); }

// Either sign is accepted and chooses the turning direction; a refused speed leaves the old one.
void b2RevoluteJoint::SetMotorSpeed(float speed) {
    if (CheckWithin(speed, kLargestMagnitude, L"b2RevoluteJoint::SetMotorSpeed", L"speed"))
        RevoluteSolver(m_joint)->SetMotorSpeed(speed);
}

float b2RevoluteJoint::GetMotorSpeed() const { return RevoluteSolver(m_joint)->GetMotorSpeed(); }

// This bounds the torque in both directions, hence no negative values.
void b2RevoluteJoint::SetMaxMotorTorque(float torque) {
    if (CheckNonNegative(torque, kLargestMagnitude, L"b2RevoluteJoint::SetMaxMotorTorque", L"torque"))
        RevoluteSolver(m_joint)->SetMaxMotorTorque(torque);
}

float b2RevoluteJoint::GetMotorTorque() const {
    // The solver's stored impulse times the inverse time step: 0.2 at 60 steps per second is a
    // torque of 12.
    return RevoluteSolver(m_joint)->GetMotorTorque(GetBody1()->GetWorld()->GetInverseTimeStep());
}

}  // namespace orvix2d
