/*
 * Checks a sliding joint's definition, translates it into the solver's and wraps the solver joint
 * that results. After creation the limits, motor settings and motion live in the solver joint
 * alone, so getters read it directly and setters write to it once their values pass the range
 * checks. A refused value is dropped and the former setting stays.
 */
#include "engine/physics/b2prismaticjoint.h"

#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_world.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2convert.h"
#include "engine/physics/b2world.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

namespace {
::b2PrismaticJoint* PrismaticSolver(::b2Joint* joint) { return static_cast<::b2PrismaticJoint*>(joint); }
}  // namespace

// Both bodies must exist and already stand where they should be joined, since everything is taken
// from their present transforms. Anchors and axis are world values. The axis is converted as a
// direction, so body 1's position does not affect it. Body angles 0.5 and 0.75 give a reference
// angle of 0.25.
void b2PrismaticJointDef::Initialize(b2Body* b1, b2Body* b2, const FVector2& anchor1, const FVector2& anchor2,
                                     const FVector2& axis) {
    body1 = b1;
    body2 = b2;
    localAnchor1 = b1->GetLocalPoint(anchor1);
    localAnchor2 = b2->GetLocalPoint(anchor2);
    localAxis1 = b1->GetLocalVector(axis);
    referenceAngle = b2->GetAngle() - b1->GetAngle();
}

b2PrismaticJoint::b2PrismaticJoint(const b2PrismaticJointDef* def, ::b2Joint* joint) : b2Joint(def, joint) {}

b2PrismaticJoint* b2PrismaticJoint::Create(const b2PrismaticJointDef* def, ::b2World* world) {
    const wchar_t* caller = L"b2PrismaticJoint";
    if (!CheckWithin(def->localAnchor1, kLargestCoordinate, caller, L"anchor 1") ||
        !CheckWithin(def->localAnchor2, kLargestCoordinate, caller, L"anchor 2") ||
        !CheckWithin(def->localAxis1, kLargestMagnitude, caller, L"axis") ||
        !CheckWithin(def->referenceAngle, kLargestMagnitude, caller, L"reference angle") ||
        !CheckWithin(def->lowerTranslation, kLargestMagnitude, caller, L"lower translation") ||
        !CheckWithin(def->upperTranslation, kLargestMagnitude, caller, L"upper translation") ||
        !CheckWithin(def->motorSpeed, kLargestMagnitude, caller, L"motor speed") ||
        !CheckNonNegative(def->maxMotorForce, kLargestMagnitude, caller, L"motor force"))
        return nullptr;
    b2Vec2 axis = ToSolver(def->localAxis1);
    // Normalize returns the former length, and 0 for a vector too short to have a direction. An
    // axis (3, 4) has length 5 and becomes (0.6, 0.8), so translations are measured in plain
    // length units.
    if (axis.Normalize() < b2_epsilon) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2PrismaticJoint: the axis has no direction\n");
        return nullptr;
    }
    ::b2PrismaticJointDef pd;
    pd.bodyA = SolverBodyOf(def->body1);
    pd.bodyB = SolverBodyOf(def->body2);
    pd.collideConnected = def->collideConnected;
    pd.localAnchorA = ToSolver(def->localAnchor1);
    pd.localAnchorB = ToSolver(def->localAnchor2);
    pd.localAxisA = axis;
    pd.referenceAngle = def->referenceAngle;
    pd.enableLimit = def->enableLimit;
    // Limits given as 2 and -1 reach the solver as -1 and 2.
    pd.lowerTranslation = b2Min(def->lowerTranslation, def->upperTranslation);
    pd.upperTranslation = b2Max(def->lowerTranslation, def->upperTranslation);
    pd.enableMotor = def->enableMotor;
    pd.maxMotorForce = def->maxMotorForce;
    pd.motorSpeed = def->motorSpeed;
    ::b2Joint* joint = world->CreateJoint(&pd);
    // The solver creates no joint while its world is locked in a step.
    if (!joint) return nullptr;
    return static_cast<b2PrismaticJoint*>(Adopt(b2New<b2PrismaticJoint>(def, joint), joint, world));
}

// The solver works this out from the bodies' present positions, as the distance between the
// anchors along the axis.
float b2PrismaticJoint::GetJointTranslation() const { return PrismaticSolver(m_joint)->GetJointTranslation(); }
float b2PrismaticJoint::GetJointSpeed() const { return PrismaticSolver(m_joint)->GetJointSpeed(); }
bool b2PrismaticJoint::IsLimitEnabled() const { return PrismaticSolver(m_joint)->IsLimitEnabled(); }
void b2PrismaticJoint::EnableLimit(bool flag) { PrismaticSolver(m_joint)->EnableLimit(flag); }
float b2PrismaticJoint::GetLowerLimit() const { return PrismaticSolver(m_joint)->GetLowerLimit(); }
float b2PrismaticJoint::GetUpperLimit() const { return PrismaticSolver(m_joint)->GetUpperLimit(); }

// Both values are checked before either is used, so one bad limit leaves the old pair in place.
void b2PrismaticJoint::SetLimits(float lower, float upper) {
    const wchar_t* caller = L"b2PrismaticJoint::SetLimits";
    if (!CheckWithin(lower, kLargestMagnitude, caller, L"lower translation") ||
        !CheckWithin(upper, kLargestMagnitude, caller, L"upper translation"))
        return;
    // The solver wants the limits in order.
    PrismaticSolver(m_joint)->SetLimits(b2Min(lower, upper), b2Max(lower, upper));
}

bool b2PrismaticJoint::IsMotorEnabled() const { return PrismaticSolver(m_joint)->IsMotorEnabled(); }
void b2PrismaticJoint::EnableMotor(bool flag) { PrismaticSolver(m_joint)->EnableMotor(flag); }

// The sign chooses the direction along the axis, so negative speeds are accepted.
void b2PrismaticJoint::SetMotorSpeed(float speed) {
    if (CheckWithin(speed, kLargestMagnitude, L"b2PrismaticJoint::SetMotorSpeed", L"speed"))
        PrismaticSolver(m_joint)->SetMotorSpeed(speed);
}

float b2PrismaticJoint::GetMotorSpeed() const { return PrismaticSolver(m_joint)->GetMotorSpeed(); }

// The solver clamps the motor between minus and plus this force; a negative value would turn that
// range inside out.
void b2PrismaticJoint::SetMaxMotorForce(float force) {
    if (CheckNonNegative(force, kLargestMagnitude, L"b2PrismaticJoint::SetMaxMotorForce", L"force"))
        PrismaticSolver(m_joint)->SetMaxMotorForce(force);
}

float b2PrismaticJoint::GetMotorForce() const {
    // The solver stores an impulse, and the inverse time step turns it into a force: an impulse of
    // 0.5 at 60 steps per second is 30.
    return PrismaticSolver(m_joint)->GetMotorForce(GetBody1()->GetWorld()->GetInverseTimeStep());
}

}  // namespace orvix2d
