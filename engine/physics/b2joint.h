// The common part of every joint: the two bodies, the user data, the flags
// word with the broken bit, and the break force that enables breaking. Every
// value of a definition or a setter is checked before the solver sees it: one
// that is not a finite number or absurdly large is refused with a logged
// error (the joint is not made, or the setting stays as it was); limits given
// in the wrong order are put in order.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"

class b2Body;
class b2Joint;
class b2World;

namespace orvix2d {

class b2Body;
class b2Joint;

// Joint kinds as the game numbers them.
enum b2JointType {
    e_unknownJoint = 0,
    e_fixedJoint = 1,
    e_revoluteJoint = 2,
    e_prismaticJoint = 3,
    e_distanceJoint = 4,
    e_pulleyJoint = 5,
    e_mouseJoint = 6,
    e_gearJoint = 7,
};

// Links a joint into the joint list of one of its bodies.
struct b2JointEdge {
    b2Body* other = nullptr;
    b2Joint* joint = nullptr;
    b2JointEdge* prev = nullptr;
    b2JointEdge* next = nullptr;
};

struct b2JointDef {
    virtual ~b2JointDef() {}

    b2JointType type = e_unknownJoint;
    void* userData = nullptr;
    b2Body* body1 = nullptr;
    b2Body* body2 = nullptr;
    // Whether the two bodies still collide with each other.
    bool collideConnected = false;
    // Above 0 a fixed, revolute or prismatic joint breaks in the step in
    // which its constraint force reaches this value; 0, a negative value or
    // an infinite one never breaks it. NaN is refused.
    float breakForce = 0.0f;
};

class b2Joint {
public:
    enum : uint32_t {
        e_brokenFlag = 0x20,
    };

    virtual ~b2Joint();

    b2JointType GetType() const { return m_type; }
    b2Body* GetBody1() const { return m_body1; }
    b2Body* GetBody2() const { return m_body2; }
    virtual FVector2 GetAnchor1() const;
    virtual FVector2 GetAnchor2() const;
    // The constraint force and torque of the last step.
    FVector2 GetReactionForce() const;
    float GetReactionTorque() const;
    b2Joint* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    bool GetCollideConnected() const { return m_collideConnected; }

    uint32_t GetFlags() const { return m_flags; }
    bool IsBroken() const { return (m_flags & e_brokenFlag) != 0; }
    float GetBreakForce() const { return m_breakForce; }
    // NaN is refused (logged).
    void SetBreakForce(float force);

protected:
    b2Joint(const b2JointDef* def, ::b2Joint* joint);

    // Ties a new wrapper to its solver joint; a wrapper that could not be
    // allocated takes the solver joint with it (null is returned).
    static b2Joint* Adopt(b2Joint* wrapper, ::b2Joint* joint, ::b2World* world);
    // The solver's body of a body and the solver's joint of a joint, for the
    // kinds' own sources.
    static ::b2Body* SolverBodyOf(const b2Body* body);
    static ::b2Joint* SolverJointOf(const b2Joint* joint);

    // Asks the world to make the solver joint anew before its next step.
    void RequestRebuild();
    // Whether the solver joint must be made anew (its anchors moved).
    virtual bool NeedsRebuild() const { return false; }
    // Makes a new solver joint with the current settings; null on failure
    // (the old one is kept then). The caller destroys the old one.
    virtual ::b2Joint* Rebuild(::b2World* world) {
        (void)world;
        return nullptr;
    }

    ::b2Joint* m_joint;

private:
    friend class b2World;

    // Makes the joint of the definition's type; null (logged) when it cannot
    // be made.
    static b2Joint* Create(const b2JointDef* def, ::b2World* world);

    b2JointType m_type;
    b2Body* m_body1;
    b2Body* m_body2;
    b2JointEdge m_node1;
    b2JointEdge m_node2;
    b2Joint* m_prev = nullptr;
    b2Joint* m_next = nullptr;
    void* m_userData;
    uint32_t m_flags = 0;
    float m_breakForce;
    bool m_collideConnected;
    // Destroyed while the world stepped; the solver joint goes after the step.
    bool m_dying = false;
    // Queued for a rebuild at the next step.
    bool m_rebuildQueued = false;
};

}  // namespace orvix2d
