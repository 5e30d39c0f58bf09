/*
 * Builds a Box2D distance joint and the wrapper that stands for it. Create checks the definition's
 * own numbers, copies them into a solver definition, makes the solver joint and has Adopt tie the
 * two together; a failure at any stage returns null. The frequency picks between a spring and a
 * rigid rod.
 */
#include "engine/physics/b2distancejoint.h"

#include <cfloat>

#include <box2d/b2_distance_joint.h>
#include <box2d/b2_world.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2convert.h"

namespace orvix2d {

// The anchors are world points and both bodies must be set, as they are used at once. Anchors (0,
// 0) and (3, 4) give a length of 5.
void b2DistanceJointDef::Initialize(b2Body* b1, b2Body* b2, const FVector2& anchor1, const FVector2& anchor2) {
    body1 = b1;
    body2 = b2;
    localAnchor1 = b1->GetLocalPoint(anchor1);
    localAnchor2 = b2->GetLocalPoint(anchor2);
    length = (anchor2 - anchor1).Magnitude();
}

b2DistanceJoint::b2DistanceJoint(const b2DistanceJointDef* def, ::b2Joint* joint) : b2Joint(def, joint) {}

b2DistanceJoint* b2DistanceJoint::Create(const b2DistanceJointDef* def, ::b2World* world) {
    const wchar_t* caller = L"b2DistanceJoint";
    if (!CheckWithin(def->localAnchor1, kLargestCoordinate, caller, L"anchor 1") ||
        !CheckWithin(def->localAnchor2, kLargestCoordinate, caller, L"anchor 2") ||
        !CheckNonNegative(def->length, kLargestMagnitude, caller, L"length") ||
        !CheckNonNegative(def->frequencyHz, kLargestSpring, caller, L"frequency") ||
        !CheckNonNegative(def->dampingRatio, kLargestSpring, caller, L"damping ratio"))
        return nullptr;
    ::b2DistanceJointDef dd;
    dd.bodyA = SolverBodyOf(def->body1);
    dd.bodyB = SolverBodyOf(def->body2);
    dd.collideConnected = def->collideConnected;
    dd.localAnchorA = ToSolver(def->localAnchor1);
    dd.localAnchorB = ToSolver(def->localAnchor2);
    dd.length = def->length;
    if (def->frequencyHz > 0.0f) {
        // A spring between no length and any length.
        b2LinearStiffness(dd.stiffness, dd.damping, def->frequencyHz, def->dampingRatio, dd.bodyA, dd.bodyB);
        // Stiffness and damping also scale with the bodies' masses, which the checks above don't
        // cover. Comparing with FLT_MAX turns away only NaN and the infinities.
        if (!CheckWithin(dd.stiffness, FLT_MAX, caller, L"stiffness") ||
            !CheckWithin(dd.damping, FLT_MAX, caller, L"damping"))
            return nullptr;
        dd.minLength = 0.0f;
        dd.maxLength = FLT_MAX;
    } else {
        // Equal limits leave no play: a length of 2 sets both to 2, so the rod can neither shrink
        // nor stretch.
        dd.minLength = def->length;
        dd.maxLength = def->length;
    }
    ::b2Joint* joint = world->CreateJoint(&dd);
    if (!joint) return nullptr;
    return static_cast<b2DistanceJoint*>(Adopt(b2New<b2DistanceJoint>(def, joint), joint, world));
}

// The rest length the solver aims for, not the anchors' current distance.
float b2DistanceJoint::GetLength() const { return static_cast<const ::b2DistanceJoint*>(m_joint)->GetLength(); }

}  // namespace orvix2d
