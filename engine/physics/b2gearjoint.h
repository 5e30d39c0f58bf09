// A joint that couples two revolute or prismatic joints:
// coordinate 1 + ratio * coordinate 2 stays constant.
#pragma once

#include "engine/physics/b2joint.h"

namespace orvix2d {

struct b2GearJointDef : b2JointDef {
    b2GearJointDef() { type = e_gearJoint; }

    // Sets only the two bodies; the caller sets the joints and the ratio.
    void Initialize(b2Body* body1, b2Body* body2);

    // Revolute or prismatic joints; the gear's bodies are their second bodies.
    b2Joint* joint1 = nullptr;
    b2Joint* joint2 = nullptr;
    // Finite.
    float ratio = 1.0f;
};

class b2GearJoint : public b2Joint {
public:
    b2GearJoint(const b2GearJointDef* def, ::b2Joint* joint);

    b2Joint* GetJoint1() const { return m_joint1; }
    b2Joint* GetJoint2() const { return m_joint2; }
    // A ratio that is not finite is refused (logged).
    void SetRatio(float ratio);
    float GetRatio() const;

protected:
    ::b2Joint* Rebuild(::b2World* world) override;

private:
    friend class b2Joint;

    static b2GearJoint* Create(const b2GearJointDef* def, ::b2World* world);

    b2Joint* m_joint1;
    b2Joint* m_joint2;
};

}  // namespace orvix2d
