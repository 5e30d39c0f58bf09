#include "engine/physics/b2mousejoint.h"

#include <box2d/b2_mouse_joint.h>
#include <box2d/b2_world.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2body.h"

namespace orvix2d {

namespace {
::b2MouseJoint* Solver(::b2Joint* joint) { return static_cast<::b2MouseJoint*>(joint); }
}  // namespace

b2MouseJoint::b2MouseJoint(const b2MouseJointDef* def, ::b2Joint* joint) : b2Joint(def, joint) {}

b2MouseJoint* b2MouseJoint::Create(const b2MouseJointDef* def, ::b2World* world) {
    ::b2MouseJointDef md;
    md.bodyA = def->body1->GetSolverBody();
    md.bodyB = def->body2->GetSolverBody();
    md.collideConnected = def->collideConnected;
    md.target = def->target;
    md.maxForce = def->maxForce;
    b2LinearStiffness(md.stiffness, md.damping, def->frequencyHz, def->dampingRatio, md.bodyA, md.bodyB);
    ::b2Joint* joint = world->CreateJoint(&md);
    if (!joint) return nullptr;
    return static_cast<b2MouseJoint*>(Adopt(b2New<b2MouseJoint>(def, joint), joint, world));
}

void b2MouseJoint::SetTarget(const b2Vec2& target) { Solver(m_joint)->SetTarget(target); }
b2Vec2 b2MouseJoint::GetTarget() const { return Solver(m_joint)->GetTarget(); }
void b2MouseJoint::SetMaxForce(float force) { Solver(m_joint)->SetMaxForce(force); }
float b2MouseJoint::GetMaxForce() const { return Solver(m_joint)->GetMaxForce(); }

}  // namespace orvix2d
