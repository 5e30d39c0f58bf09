/*
 * Holds what all joint kinds share: the entry point that makes them, the tie between wrapper and
 * solver joint, and the common queries. Create runs the general checks and passes the definition
 * to its kind, which checks its own numbers, makes the solver joint and calls Adopt. Anchors and
 * reactions are read from the solver joint on demand, while the break force lives only in the
 * wrapper.
 */
#include "engine/physics/b2joint.h"

#include <cmath>

#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>

#include "engine/physics/b2body.h"
#include "engine/physics/b2convert.h"
#include "engine/physics/b2distancejoint.h"
#include "engine/physics/b2fixedjoint.h"
#include "engine/physics/b2gearjoint.h"
#include "engine/physics/b2mousejoint.h"
#include "engine/physics/b2prismaticjoint.h"
#include "engine/physics/b2revolutejoint.h"
#include "engine/physics/b2world.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

// The bodies come from the solver joint, not the definition, because a gear's are taken from the
// joints it couples and may differ from body1 and body2.
b2Joint::b2Joint(const b2JointDef* def, ::b2Joint* joint)
    : m_joint(joint),
      m_type(def->type),
      m_body1(b2Body::FromSolverBody(joint->GetBodyA())),
      m_body2(b2Body::FromSolverBody(joint->GetBodyB())),
      m_userData(def->userData),
      m_breakForce(def->breakForce),
      m_collideConnected(def->collideConnected) {}

b2Joint::~b2Joint() {}

b2Joint* b2Joint::Create(const b2JointDef* def, ::b2World* world) {
    if (!def) return nullptr;
    // Gears are exempt since their bodies come from their two joints. Box2D requires the two
    // bodies of a joint to differ.
    if (def->type != e_gearJoint && (!def->body1 || !def->body2 || def->body1 == def->body2)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2Joint::Create: a joint needs two different bodies\n");
        return nullptr;
    }
    // Tests for NaN alone instead of using CheckWithin, because infinite and negative values are
    // valid here and mean unbreakable.
    if (std::isnan(def->breakForce)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2Joint::Create: break force %f refused\n", (double)def->breakForce);
        return nullptr;
    }
    // The casts trust the type field, so it must match the struct actually passed; a changed type
    // would make a kind read members that aren't there.
    switch (def->type) {
        case e_fixedJoint:
            return b2FixedJoint::Create(static_cast<const b2FixedJointDef*>(def), world);
        case e_revoluteJoint:
            return b2RevoluteJoint::Create(static_cast<const b2RevoluteJointDef*>(def), world);
        case e_prismaticJoint:
            return b2PrismaticJoint::Create(static_cast<const b2PrismaticJointDef*>(def), world);
        case e_distanceJoint:
            return b2DistanceJoint::Create(static_cast<const b2DistanceJointDef*>(def), world);
        case e_mouseJoint:
            return b2MouseJoint::Create(static_cast<const b2MouseJointDef*>(def), world);
        case e_gearJoint:
            return b2GearJoint::Create(static_cast<const b2GearJointDef*>(def), world);
        // Pulley joints have a number but no case, so they end here with unknown types.
        default:
            FtLogf(FTextDevice::FORMAT_ERROR, L"b2Joint::Create: joint type %d is not supported\n", (int)def->type);
            return nullptr;
    }
}

b2Joint* b2Joint::Adopt(b2Joint* wrapper, ::b2Joint* joint, ::b2World* world) {
    if (!wrapper) {
        world->DestroyJoint(joint);
        return nullptr;
    }
    // This slot belongs to the adapter; the game's own user data stays in m_userData.
    joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(wrapper);
    return wrapper;
}

::b2Body* b2Joint::SolverBodyOf(const b2Body* body) { return body->m_body; }

::b2Joint* b2Joint::SolverJointOf(const b2Joint* joint) { return joint->m_joint; }

void b2Joint::RequestRebuild() { m_body1->GetWorld()->QueueRebuild(this); }

void b2Joint::SetBreakForce(float force) {
    if (std::isnan(force)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2Joint::SetBreakForce: break force %f refused\n", (double)force);
        return;
    }
    m_breakForce = force;
}

// World points. For a mouse joint, Box2D gives the target as the first anchor.
FVector2 b2Joint::GetAnchor1() const { return ToEngine(m_joint->GetAnchorA()); }
FVector2 b2Joint::GetAnchor2() const { return ToEngine(m_joint->GetAnchorB()); }

// Box2D keeps impulses and multiplies them by the inverse time step: an impulse of 0.5 at 60 steps
// per second is a force of 30.
FVector2 b2Joint::GetReactionForce() const {
    return ToEngine(m_joint->GetReactionForce(m_body1->GetWorld()->GetInverseTimeStep()));
}

float b2Joint::GetReactionTorque() const {
    return m_joint->GetReactionTorque(m_body1->GetWorld()->GetInverseTimeStep());
}

}  // namespace orvix2d
