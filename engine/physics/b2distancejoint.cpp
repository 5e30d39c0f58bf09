#include "engine/physics/b2distancejoint.h"

#include <cfloat>

#include <box2d/b2_distance_joint.h>
#include <box2d/b2_world.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2body.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

void b2DistanceJointDef::Initialize(b2Body* b1, b2Body* b2, const b2Vec2& anchor1, const b2Vec2& anchor2) {
    body1 = b1;
    body2 = b2;
    localAnchor1 = b1->GetLocalPoint(anchor1);
    localAnchor2 = b2->GetLocalPoint(anchor2);
    length = (anchor2 - anchor1).Length();
}

b2DistanceJoint::b2DistanceJoint(const b2DistanceJointDef* def, ::b2Joint* joint) : b2Joint(def, joint) {}

b2DistanceJoint* b2DistanceJoint::Create(const b2DistanceJointDef* def, ::b2World* world) {
    if (!b2IsValid(def->length) || def->length < 0.0f) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2DistanceJoint: invalid length\n");
        return nullptr;
    }
    ::b2DistanceJointDef dd;
    dd.bodyA = def->body1->GetSolverBody();
    dd.bodyB = def->body2->GetSolverBody();
    dd.collideConnected = def->collideConnected;
    dd.localAnchorA = def->localAnchor1;
    dd.localAnchorB = def->localAnchor2;
    dd.length = def->length;
    if (def->frequencyHz > 0.0f && b2IsValid(def->frequencyHz)) {
        // A spring between no length and any length.
        b2LinearStiffness(dd.stiffness, dd.damping, def->frequencyHz, b2Max(def->dampingRatio, 0.0f), dd.bodyA,
                          dd.bodyB);
        dd.minLength = 0.0f;
        dd.maxLength = FLT_MAX;
    } else {
        dd.minLength = def->length;
        dd.maxLength = def->length;
    }
    ::b2Joint* joint = world->CreateJoint(&dd);
    if (!joint) return nullptr;
    return static_cast<b2DistanceJoint*>(Adopt(b2New<b2DistanceJoint>(def, joint), joint, world));
}

float b2DistanceJoint::GetLength() const { return static_cast<const ::b2DistanceJoint*>(m_joint)->GetLength(); }

}  // namespace orvix2d
