/*
 * Couples two existing joints through a Box2D gear joint. Create and Rebuild both take the geared
 * bodies from those joints by way of FillSolverDef, so a gear made anew binds like the first. The
 * wrapper remembers the two joint wrappers, not their solver joints, and Rebuild therefore picks
 * up whichever solver joints they hold at that moment.
 */
#include "engine/physics/b2gearjoint.h"

#include <box2d/b2_body.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_world.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2convert.h"

namespace orvix2d {

namespace {
::b2GearJoint* GearSolver(::b2Joint* joint) { return static_cast<::b2GearJoint*>(joint); }

void FillSolverDef(::b2GearJointDef& gd, ::b2Joint* joint1, ::b2Joint* joint2) {
    gd.joint1 = joint1;
    gd.joint2 = joint2;
    gd.bodyA = joint1->GetBodyB();
    gd.bodyB = joint2->GetBodyB();
}
}  // namespace

// These bodies never reach the solver, which gets the second bodies of the two joints instead.
void b2GearJointDef::Initialize(b2Body* b1, b2Body* b2) {
    body1 = b1;
    body2 = b2;
}

b2GearJoint::b2GearJoint(const b2GearJointDef* def, ::b2Joint* joint)
    : b2Joint(def, joint), m_joint1(def->joint1), m_joint2(def->joint2) {}

b2GearJoint* b2GearJoint::Create(const b2GearJointDef* def, ::b2World* world) {
    if (!CheckWithin(def->ratio, kLargestMagnitude, L"b2GearJoint", L"ratio")) return nullptr;
    ::b2GearJointDef gd;
    FillSolverDef(gd, SolverJointOf(def->joint1), SolverJointOf(def->joint2));
    gd.collideConnected = def->collideConnected;
    gd.ratio = def->ratio;
    ::b2Joint* joint = world->CreateJoint(&gd);
    if (!joint) return nullptr;
    return static_cast<b2GearJoint*>(Adopt(b2New<b2GearJoint>(def, joint), joint, world));
}

::b2Joint* b2GearJoint::Rebuild(::b2World* world) {
    ::b2GearJoint* old = GearSolver(m_joint);
    ::b2Joint* joint1 = SolverJointOf(m_joint1);
    ::b2Joint* joint2 = SolverJointOf(m_joint2);
    if (joint1->GetBodyB()->GetType() != b2_dynamicBody || joint2->GetBodyB()->GetType() != b2_dynamicBody)
        return nullptr;
    ::b2GearJointDef gd;
    FillSolverDef(gd, joint1, joint2);
    // Settings come from the old solver joint because SetRatio writes only there; it must still
    // exist at this point.
    gd.collideConnected = old->GetCollideConnected();
    gd.ratio = old->GetRatio();
    // Carries over the wrapper's address that Adopt stored, so the new joint leads back to this
    // same wrapper.
    gd.userData = old->GetUserData();
    // m_joint still names the old joint on return; switching it over is left to the caller.
    return world->CreateJoint(&gd);
}

// Zero and negative ratios pass, as only the size is bounded. With ratio 2, a change of 1 in
// coordinate 2 moves coordinate 1 by -2.
void b2GearJoint::SetRatio(float ratio) {
    if (CheckWithin(ratio, kLargestMagnitude, L"b2GearJoint::SetRatio", L"ratio")) GearSolver(m_joint)->SetRatio(ratio);
}
float b2GearJoint::GetRatio() const { return GearSolver(m_joint)->GetRatio(); }

}  // namespace orvix2d
