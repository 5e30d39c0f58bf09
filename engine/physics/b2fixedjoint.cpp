/*
 * Welds two bodies with a Box2D weld joint of zero stiffness. Initialize captures the bodies'
 * present pose, Create checks it and hands it to the solver, and Adopt pairs the solver joint with
 * its wrapper. The getters ask the solver joint, so the wrapper keeps no second copy that could
 * drift.
 */
#include "engine/physics/b2fixedjoint.h"

#include <box2d/b2_weld_joint.h>
#include <box2d/b2_world.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2convert.h"

namespace orvix2d {

void b2FixedJointDef::Initialize(b2Body* b1, b2Body* b2, const FVector2& anchor1, const FVector2& anchor2) {
    body1 = b1;
    body2 = b2;
    localAnchor1 = b1->GetLocalPoint(anchor1);
    localAnchor2 = b2->GetLocalPoint(anchor2);
    // Body 2 minus body 1, the order the solver's weld also uses: angles 0.5 and 0.2 give -0.3.
    // The difference is not wrapped to a single turn here.
    referenceAngle = b2->GetAngle() - b1->GetAngle();
}

b2FixedJoint::b2FixedJoint(const b2FixedJointDef* def, ::b2Joint* joint) : b2Joint(def, joint) {}

b2FixedJoint* b2FixedJoint::Create(const b2FixedJointDef* def, ::b2World* world) {
    const wchar_t* caller = L"b2FixedJoint";
    if (!CheckWithin(def->localAnchor1, kLargestCoordinate, caller, L"anchor 1") ||
        !CheckWithin(def->localAnchor2, kLargestCoordinate, caller, L"anchor 2") ||
        !CheckWithin(def->referenceAngle, kLargestMagnitude, caller, L"reference angle"))
        return nullptr;
    ::b2WeldJointDef wd;
    wd.bodyA = SolverBodyOf(def->body1);
    wd.bodyB = SolverBodyOf(def->body2);
    wd.collideConnected = def->collideConnected;
    wd.localAnchorA = ToSolver(def->localAnchor1);
    wd.localAnchorB = ToSolver(def->localAnchor2);
    wd.referenceAngle = def->referenceAngle;
    // No stiffness: a rigid weld.
    wd.stiffness = 0.0f;
    wd.damping = 0.0f;
    ::b2Joint* joint = world->CreateJoint(&wd);
    // Box2D makes no joints while its world is stepping and returns null then.
    if (!joint) return nullptr;
    // If the wrapper can't be allocated, Adopt destroys the solver joint, so no weld is left
    // without an owner.
    return static_cast<b2FixedJoint*>(Adopt(b2New<b2FixedJoint>(def, joint), joint, world));
}

FVector2 b2FixedJoint::GetLocalAnchor1() const {
    return ToEngine(static_cast<const ::b2WeldJoint*>(m_joint)->GetLocalAnchorA());
}
FVector2 b2FixedJoint::GetLocalAnchor2() const {
    return ToEngine(static_cast<const ::b2WeldJoint*>(m_joint)->GetLocalAnchorB());
}
float b2FixedJoint::GetReferenceAngle() const {
    return static_cast<const ::b2WeldJoint*>(m_joint)->GetReferenceAngle();
}

}  // namespace orvix2d
