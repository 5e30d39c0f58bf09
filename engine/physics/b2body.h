// A rigid body of the world: its solver body, its shapes (in the order they
// were created), its joints, the game's body flags and its mass, which only
// SetMass and SetMassFromShapes change. Every value handed in is checked: one
// that is not a finite number, or absurdly large, is refused with a logged
// error and changes nothing, so it never reaches the solver.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/physics/b2math.h"
#include "engine/physics/b2shape.h"

class b2Body;

namespace orvix2d {

class b2World;
struct b2JointEdge;

struct b2BodyDef {
    // Mass, centre and inertia about the centre; a body without mass is static.
    b2MassData massData;
    void* userData = nullptr;
    // The body origin in world coordinates.
    FVector2 position{0.0f, 0.0f};
    float angle = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool isSleeping = false;
    bool fixedRotation = false;
    bool isBullet = false;
    // The island solver adds no gravity to the body (flag 0x0080).
    bool noGravity = false;
    // The body never becomes a bullet by itself (flag 0x0200).
    bool noAutoBullet = false;
    // Explosions leave the body alone (flag 0x4000).
    bool noExplosion = false;
};

class b2Body {
public:
    // Body flags.
    enum : uint16_t {
        e_frozenFlag = 0x0002,        // left the world box; no longer simulated
        e_islandFlag = 0x0004,
        e_sleepFlag = 0x0008,
        e_allowSleepFlag = 0x0010,
        e_bulletFlag = 0x0020,
        e_fixedRotationFlag = 0x0040,
        e_noGravityFlag = 0x0080,
        e_destroyFlag = 0x0100,       // b2World::DestroyBody was called
        e_noAutoBulletFlag = 0x0200,
        e_noExplosionFlag = 0x4000,
    };

    enum b2BodyType {
        e_staticType = 0,
        e_dynamicType = 1,
    };

    // Made by b2World::CreateBody, freed by b2World::DestroyBody.
    b2Body(const b2BodyDef* def, b2World* world, ::b2Body* body);
    ~b2Body();

    // Null while the world steps or when the definition is not valid. The
    // body's mass does not change.
    b2Shape* CreateShape(const b2ShapeDef* def);
    // Nothing happens while the world steps. The body's mass does not change.
    void DestroyShape(b2Shape* shape);

    // Sets the mass, the centre of mass and the inertia about it. A body with
    // neither mass nor inertia is static. A moving body always has a mass:
    // one that only has inertia gets mass 1, as the solver gives it.
    // Nothing happens while the world steps.
    void SetMass(const b2MassData* massData);
    // Mode 0 takes the mass from the shapes that are not sensors; any other
    // mode leaves the body without mass, so it turns static. Shapes whose
    // mass data sum to something that is not finite leave it static too
    // (logged). Nothing happens while the world steps.
    void SetMassFromShapes(int mode = 0);
    // Moves the centre of mass, keeping the mass and the inertia about it.
    void SetLocalCenter(const FVector2& localCenter);

    // Places the body origin. False for a frozen body, for a placement that is
    // not finite (logged), and when the shapes would lie outside the world
    // box (the body is frozen then). While the world steps the move is made
    // right after the step.
    bool SetXForm(const FVector2& position, float angle);
    b2XForm GetXForm() const;
    FVector2 GetPosition() const;
    float GetAngle() const;
    FVector2 GetWorldCenter() const;
    const FVector2& GetLocalCenter() const { return m_localCenter; }

    void SetLinearVelocity(const FVector2& v);
    FVector2 GetLinearVelocity() const;
    void SetAngularVelocity(float omega);
    float GetAngularVelocity() const;

    // Force and torque act during the next step; all three wake the body.
    void ApplyForce(const FVector2& force, const FVector2& point);
    void ApplyTorque(float torque);
    void ApplyImpulse(const FVector2& impulse, const FVector2& point);

    float GetMass() const { return m_mass; }
    float GetInverseMass() const { return m_invMass; }
    // Rotational inertia about the centre of mass; none while the rotation
    // is fixed (flag 0x0040), which the body gets back when it is not.
    float GetInertia() const { return m_I; }
    float GetInverseInertia() const { return m_invI; }

    FVector2 GetWorldPoint(const FVector2& localPoint) const;
    FVector2 GetWorldVector(const FVector2& localVector) const;
    FVector2 GetLocalPoint(const FVector2& worldPoint) const;
    FVector2 GetLocalVector(const FVector2& worldVector) const;
    FVector2 GetLinearVelocityFromWorldPoint(const FVector2& worldPoint) const;
    FVector2 GetLinearVelocityFromLocalPoint(const FVector2& localPoint) const;

    // Damping must be finite and not negative.
    float GetLinearDamping() const;
    void SetLinearDamping(float damping);
    float GetAngularDamping() const;
    void SetAngularDamping(float damping);

    bool IsBullet() const;
    void SetBullet(bool flag);
    bool IsStatic() const { return m_type == e_staticType; }
    bool IsDynamic() const { return m_type == e_dynamicType; }
    bool IsFrozen() const { return (m_flags & e_frozenFlag) != 0; }
    bool IsSleeping() const { return (GetFlags() & e_sleepFlag) != 0; }
    void AllowSleeping(bool flag);
    // Clears the sleeping flag and the sleep time.
    void WakeUp();
    // Puts the body to sleep; its velocities and forces are cleared.
    void PutToSleep();

    // The body flags above. Setting them changes the solver body to match;
    // the frozen and island bits cannot be set.
    uint16_t GetFlags() const;
    void SetFlags(uint16_t flags);

    b2Shape* GetShapeList() const { return m_shapeList; }
    b2JointEdge* GetJointList() const { return m_jointList; }
    b2Body* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    b2World* GetWorld() const { return m_world; }

    // Brings the solver's bounding boxes of the shapes up to date after a
    // shape changed its geometry (not while the world steps).
    void SynchronizeSolverShapes();

private:
    friend class b2World;
    friend class b2Joint;
    friend class b2Shape;

    // The body of a solver body.
    static b2Body* FromSolverBody(::b2Body* body);
    // Whether a mass, centre and inertia may reach the solver (logged when not).
    static bool IsValidMass(const b2MassData* massData, const wchar_t* caller);
    void SetMassNow(const b2MassData* massData);
    // Decides static or moving from the inverse mass and inertia, gives a
    // moving body without mass the solver's mass of 1, and hands the mass to
    // the solver body.
    void SettleMass();
    // Hands the mass data and the type to the solver body and keeps the
    // inertia the solver ends up with.
    void PushMass();
    void Freeze();
    // True when every shape's box, swept from xf0 to xf1, meets the world box.
    bool ShapesInRange(const b2XForm& xf0, const b2XForm& xf1) const;

    ::b2Body* m_body;
    b2World* m_world;
    b2Body* m_prev = nullptr;
    b2Body* m_next = nullptr;
    b2Shape* m_shapeList = nullptr;
    b2JointEdge* m_jointList = nullptr;
    void* m_userData;
    uint16_t m_flags = 0;
    b2BodyType m_type = e_staticType;
    float m_mass = 0.0f;
    float m_invMass = 0.0f;
    // The inertia about the centre that the solver holds, and the one the
    // body was given (the solver holds none while the rotation is fixed).
    float m_I = 0.0f;
    float m_invI = 0.0f;
    float m_givenI = 0.0f;
    FVector2 m_localCenter{0.0f, 0.0f};

    // The placement at the start of the current step, for the world-box test.
    b2XForm m_xf0;
    bool m_stepAwake = false;
    // Being destroyed, or waiting to be.
    bool m_dying = false;
    bool m_destroyQueued = false;
    // A move asked for while the world stepped.
    bool m_pendingXForm = false;
    FVector2 m_pendingPosition{0.0f, 0.0f};
    float m_pendingAngle = 0.0f;
    // Rises with each body the world makes: the body list, newest first,
    // runs from the highest to the lowest.
    uint64_t m_order = 0;
    // The solver's boxes of the shapes may be out of date (see
    // b2World::MarkStaleBoxes).
    bool m_boxesStale = false;
};

}  // namespace orvix2d
