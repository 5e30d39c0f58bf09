// A joint that keeps two anchor points at a fixed distance, rigidly or as
// a spring.
#pragma once

#include "engine/math/vector2.h"
#include "engine/physics/b2joint.h"

namespace orvix2d {

struct b2DistanceJointDef : b2JointDef {
    b2DistanceJointDef() { type = e_distanceJoint; }

    // The anchors in each body's frame and their present distance as the length.
    void Initialize(b2Body* body1, b2Body* body2, const FVector2& anchor1, const FVector2& anchor2);

    FVector2 localAnchor1{0.0f, 0.0f};
    FVector2 localAnchor2{0.0f, 0.0f};
    float length = 1.0f;
    // 0 makes a rigid rod; above 0 a spring of this frequency (at most 1000 Hz).
    float frequencyHz = 0.0f;
    // Not negative, at most 1000.
    float dampingRatio = 0.0f;
};

class b2DistanceJoint : public b2Joint {
public:
    b2DistanceJoint(const b2DistanceJointDef* def, ::b2Joint* joint);

    float GetLength() const;

private:
    friend class b2Joint;

    static b2DistanceJoint* Create(const b2DistanceJointDef* def, ::b2World* world);
};

}  // namespace orvix2d
