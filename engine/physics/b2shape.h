// A shape attached to a body: the collision geometry with its material,
// filter and the game's shape index and surface velocity. The solver's own
// fixture carries the geometry; this object carries everything the game reads.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/physics/b2math.h"

class b2Fixture;
class b2Shape;

namespace orvix2d {

class b2Body;

enum b2ShapeType {
    e_unknownShape = -1,
    e_circleShape = 0,
    e_polygonShape = 1,
    e_shapeTypeCount = 2,
};

// Mass, centre of mass and rotational inertia. A shape gives its inertia
// about the body origin; b2Body::SetMass takes it about the centre of mass.
struct b2MassData {
    float mass = 0.0f;
    FVector2 center{0.0f, 0.0f};
    float I = 0.0f;
};

// Collision filter bits of a shape.
struct b2FilterData {
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

// The common part of every shape definition. Friction, restitution and
// density must be finite and not negative, the surface velocity finite.
struct b2ShapeDef {
    virtual ~b2ShapeDef() {}

    b2ShapeType type = e_unknownShape;
    void* userData = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    // Tangential speed of the surface (conveyor belts).
    float surfaceVelocity = 0.0f;
    b2FilterData filter;
    // The index of the game geometry shape this shape was made from (0 to 255).
    uint8_t shapeIndex = 0;
    bool isSensor = false;
};

class b2Shape {
public:
    virtual ~b2Shape();

    // Makes the shape of the definition's type on the body; null (logged)
    // when the definition is not valid.
    static b2Shape* Create(const b2ShapeDef* def, b2Body* body);

    b2ShapeType GetType() const { return m_type; }
    bool IsSensor() const { return m_isSensor; }
    const b2FilterData& GetFilterData() const { return m_filter; }
    // Takes effect for existing contacts after b2World::Refilter.
    void SetFilterData(const b2FilterData& filter) { m_filter = filter; }
    b2Body* GetBody() const { return m_body; }
    b2Shape* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }

    // A 16-bit number unique among the shapes alive (taken from a global counter).
    uint16_t GetIdentifier() const { return m_identifier; }
    uint8_t GetShapeIndex() const { return m_shapeIndex; }
    float GetFriction() const { return m_friction; }
    float GetRestitution() const { return m_restitution; }
    float GetDensity() const { return m_density; }
    float GetSurfaceVelocity() const { return m_surfaceVelocity; }
    // A speed that is not finite is refused (logged).
    void SetSurfaceVelocity(float speed);

    bool TestPoint(const b2XForm& xf, const FVector2& p) const;
    // Intersects the segment p1-p2 with the shape placed by xf; on a hit the
    // fraction along the segment and the surface normal are returned.
    bool TestSegment(const b2XForm& xf, float* lambda, FVector2* normal, const FVector2& p1, const FVector2& p2,
                     float maxLambda) const;
    void ComputeAABB(b2AABB* aabb, const b2XForm& xf) const;
    // Mass data of the shape with its density; inertia about the body origin.
    void ComputeMass(b2MassData* massData) const;

    // Takes over friction, restitution, density, surface velocity and the
    // sensor flag of the definition; the filter and the body's mass stay. A
    // definition with a value out of range changes nothing (logged). When the
    // sensor flag changes, the shape's touching contacts end (their points
    // are reported removed) and begin anew as the new kind; while the world
    // steps that change waits for the end of the step.
    virtual void Update(const b2ShapeDef* def);

protected:
    b2Shape(const b2ShapeDef* def, b2Body* body);

    // Whether the common fields of a definition may reach the solver; logs
    // the reason under the caller's name when not.
    static bool IsValidDef(const b2ShapeDef* def, const wchar_t* caller);
    // Whether an update with the definition would leave the common fields as
    // they are, with no sensor change waiting for the end of a step.
    bool HoldsCommon(const b2ShapeDef* def) const;
    // Creates the solver fixture with the geometry.
    bool Attach(const ::b2Shape& geometry);
    // The solver's shape of the fixture.
    ::b2Shape* GetSolverShape() const;
    // Brings the solver's bounding boxes up to date after a geometry change.
    void GeometryChanged();

private:
    friend class b2Body;
    friend class b2BroadPhase;
    friend class b2Contact;
    friend class b2World;
    friend class b2ContactManagerImpl;

    // The shape of a solver fixture.
    static b2Shape* FromFixture(::b2Fixture* fixture);
    // Makes the sensor flag the given one, in the solver and in the contacts.
    void ChangeSensor(bool sensor);

    b2ShapeType m_type;
    b2Body* m_body;
    b2Shape* m_next = nullptr;
    ::b2Fixture* m_fixture = nullptr;
    void* m_userData;
    float m_friction;
    float m_restitution;
    float m_density;
    float m_surfaceVelocity;
    b2FilterData m_filter;
    uint16_t m_identifier;
    uint8_t m_shapeIndex;
    bool m_isSensor;
    // A sensor flag asked for while the world stepped, applied after the step.
    bool m_sensorQueued = false;
    bool m_pendingSensor = false;
    // The first entry of the contactless table that names this shape.
    uint32_t m_contactlessHead;
    // Rises with each shape the world makes: a body's shape list runs from
    // the lowest to the highest.
    uint64_t m_order = 0;
};

}  // namespace orvix2d
