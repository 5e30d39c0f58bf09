/*
 * Pulls a point of body 2 toward a movable target with a Box2D mouse joint, a soft constraint
 * whose force is capped. Create converts frequency and damping ratio once; later only the target
 * and the cap can be changed here, through setters that check the value and write straight to the
 * solver joint.
 */
#include "engine/physics/b2mousejoint.h"

#include <cfloat>

#include <box2d/b2_mouse_joint.h>
#include <box2d/b2_world.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2convert.h"

namespace orvix2d {

namespace {
::b2MouseJoint* MouseSolver(::b2Joint* joint) { return static_cast<::b2MouseJoint*>(joint); }
}  // namespace

b2MouseJoint::b2MouseJoint(const b2MouseJointDef* def, ::b2Joint* joint) : b2Joint(def, joint) {}

b2MouseJoint* b2MouseJoint::Create(const b2MouseJointDef* def, ::b2World* world) {
    const wchar_t* caller = L"b2MouseJoint";
    if (!CheckWithin(def->target, kLargestCoordinate, caller, L"target") ||
        !CheckNonNegative(def->maxForce, kLargestMagnitude, caller, L"force") ||
        !CheckNonNegative(def->frequencyHz, kLargestSpring, caller, L"frequency") ||
        !CheckNonNegative(def->dampingRatio, kLargestSpring, caller, L"damping ratio"))
        return nullptr;
    ::b2MouseJointDef md;
    md.bodyA = SolverBodyOf(def->body1);
    md.bodyB = SolverBodyOf(def->body2);
    md.collideConnected = def->collideConnected;
    // The first target is also the grab point: the solver stores it in body 2's frame, and later
    // targets pull that same point.
    md.target = ToSolver(def->target);
    md.maxForce = def->maxForce;
    // Uses the mass of both bodies: masses 2 and 2 count as 1, while a static body 1 leaves body
    // 2's full 2.
    b2LinearStiffness(md.stiffness, md.damping, def->frequencyHz, def->dampingRatio, md.bodyA, md.bodyB);
    if (!CheckWithin(md.stiffness, FLT_MAX, caller, L"stiffness") ||
        !CheckWithin(md.damping, FLT_MAX, caller, L"damping"))
        return nullptr;
    ::b2Joint* joint = world->CreateJoint(&md);
    if (!joint) return nullptr;
    return static_cast<b2MouseJoint*>(Adopt(b2New<b2MouseJoint>(def, joint), joint, world));
}

// A refused target leaves the joint pulling toward the previous one.
void b2MouseJoint::SetTarget(const FVector2& target) {
    if (CheckWithin(target, kLargestCoordinate, L"b2MouseJoint::SetTarget", L"target"))
        MouseSolver(m_joint)->SetTarget(ToSolver(target));
}

FVector2 b2MouseJoint::GetTarget() const { return ToEngine(MouseSolver(m_joint)->GetTarget()); }

// Zero is accepted: the joint stays but can't pull.
void b2MouseJoint::SetMaxForce(float force) {
    if (CheckNonNegative(force, kLargestMagnitude, L"b2MouseJoint::SetMaxForce", L"force"))
        MouseSolver(m_joint)->SetMaxForce(force);
}

float b2MouseJoint::GetMaxForce() const { return MouseSolver(m_joint)->GetMaxForce(); }

}  // namespace orvix2d
