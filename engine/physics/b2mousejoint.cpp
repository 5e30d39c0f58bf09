#include "engine/physics/b2mousejoint.h"

#include <box2d/b2_mouse_joint.h>
#include <box2d/b2_world.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2body.h"
#include "engine/system/textdevice.h"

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
    if (!def->target.IsValid() || !b2IsValid(def->maxForce)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2MouseJoint: invalid target or force\n");
        return nullptr;
    }
    md.target = def->target;
    md.maxForce = b2Max(def->maxForce, 0.0f);
    b2LinearStiffness(md.stiffness, md.damping, b2Max(def->frequencyHz, 0.0f), b2Max(def->dampingRatio, 0.0f), md.bodyA,
                      md.bodyB);
    ::b2Joint* joint = world->CreateJoint(&md);
    if (!joint) return nullptr;
    return static_cast<b2MouseJoint*>(Adopt(b2New<b2MouseJoint>(def, joint), joint, world));
}

void b2MouseJoint::SetTarget(const b2Vec2& target) {
    if (target.IsValid()) Solver(m_joint)->SetTarget(target);
}
b2Vec2 b2MouseJoint::GetTarget() const { return Solver(m_joint)->GetTarget(); }
void b2MouseJoint::SetMaxForce(float force) {
    if (b2IsValid(force)) Solver(m_joint)->SetMaxForce(b2Max(force, 0.0f));
}
float b2MouseJoint::GetMaxForce() const { return Solver(m_joint)->GetMaxForce(); }

}  // namespace orvix2d
