/*
 * Binds an engine shape to its Box2D fixture and carries the material, filter and sensor data that
 * the game reads. Create picks the circle or polygon class, and Attach makes the fixture and
 * stores a pointer back to this object in it, which FromFixture reads. Point, segment, box and
 * mass queries convert the arguments, ask the fixture's geometry and convert the answer back, so
 * they need an attached fixture. Update changes the material at once, but a sensor change waits in
 * the world's queue while the solver is busy.
 */
#include "engine/physics/b2shape.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_shape.h>

#include "engine/physics/b2body.h"
#include "engine/physics/b2broadphase.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2contactmanager.h"
#include "engine/physics/b2convert.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2world.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

namespace {
// The global shape counter; shape identifiers order contactless pairs.
uint16_t s_shapeCounter = 0;

// 0xFFFF is never handed out: the call that draws it returns 0 instead.
uint16_t NextIdentifier() {
    uint16_t id = s_shapeCounter++;
    return id == 0xFFFF ? 0 : id;
}
}  // namespace

b2Shape::b2Shape(const b2ShapeDef* def, b2Body* body)
    : m_type(def->type),
      m_body(body),
      m_userData(def->userData),
      m_friction(def->friction),
      m_restitution(def->restitution),
      m_density(def->density),
      m_surfaceVelocity(def->surfaceVelocity),
      m_filter(def->filter),
      m_identifier(NextIdentifier()),
      m_shapeIndex(def->shapeIndex),
      m_isSensor(def->isSensor),
      m_contactlessHead(b2BroadPhase::kNullEntry) {}

b2Shape::~b2Shape() {}

// The checks stop at the first failure, so a definition with several bad values is reported for
// the first one only.
bool b2Shape::IsValidDef(const b2ShapeDef* def, const wchar_t* caller) {
    return CheckNonNegative(def->friction, kLargestMagnitude, caller, L"friction") &&
           CheckNonNegative(def->restitution, kLargestMagnitude, caller, L"restitution") &&
           CheckNonNegative(def->density, kLargestMagnitude, caller, L"density") &&
           CheckWithin(def->surfaceVelocity, kLargestMagnitude, caller, L"surface velocity");
}

// The type field alone decides the cast, so it must match the structure the definition really is.
b2Shape* b2Shape::Create(const b2ShapeDef* def, b2Body* body) {
    if (!def || !body) return nullptr;
    switch (def->type) {
        case e_circleShape:
            return b2CircleShape::Create(static_cast<const b2CircleDef*>(def), body);
        case e_polygonShape:
            return b2PolygonShape::Create(static_cast<const b2PolygonDef*>(def), body);
        default:
            FtLogf(FTextDevice::FORMAT_ERROR, L"b2Shape::Create: unknown shape type %d\n", (int)def->type);
            return nullptr;
    }
}

// Box2D clones the geometry into the fixture, so the caller may pass a local object. The filter is
// not handed over: it stays in m_filter.
bool b2Shape::Attach(const ::b2Shape& geometry) {
    ::b2FixtureDef fd;
    fd.shape = &geometry;
    fd.friction = m_friction;
    fd.restitution = m_restitution;
    // The body's mass is set only by SetMassFromShapes and SetMass, from this
    // object's density, so the solver fixture carries none.
    fd.density = 0.0f;
    fd.isSensor = m_isSensor;
    fd.userData.pointer = reinterpret_cast<uintptr_t>(this);
    m_fixture = m_body->m_body->CreateFixture(&fd);
    return m_fixture != nullptr;
}

::b2Shape* b2Shape::GetSolverShape() const { return m_fixture->GetShape(); }

b2Shape* b2Shape::FromFixture(::b2Fixture* fixture) {
    return reinterpret_cast<b2Shape*>(fixture->GetUserData().pointer);
}

void b2Shape::GeometryChanged() { m_body->SynchronizeSolverShapes(); }

void b2Shape::SetSurfaceVelocity(float speed) {
    if (CheckWithin(speed, kLargestMagnitude, L"b2Shape::SetSurfaceVelocity", L"speed")) m_surfaceVelocity = speed;
}

bool b2Shape::TestPoint(const b2XForm& xf, const FVector2& p) const {
    const ::b2Transform t = ToSolver(xf);
    return m_fixture->GetShape()->TestPoint(t, ToSolver(p));
}

// The outputs are written only on a hit, and either may be null. With p1 (0, 0), p2 (10, 0) and a
// hit at x = 2.5, lambda is 0.25.
bool b2Shape::TestSegment(const b2XForm& xf, float* lambda, FVector2* normal, const FVector2& p1, const FVector2& p2,
                          float maxLambda) const {
    ::b2RayCastInput input;
    input.p1 = ToSolver(p1);
    input.p2 = ToSolver(p2);
    input.maxFraction = maxLambda;
    ::b2RayCastOutput output;
    const ::b2Transform t = ToSolver(xf);
    if (!m_fixture->GetShape()->RayCast(&output, input, t, 0)) return false;
    if (lambda) *lambda = output.fraction;
    if (normal) *normal = ToEngine(output.normal);
    return true;
}

void b2Shape::ComputeAABB(b2AABB* aabb, const b2XForm& xf) const {
    ::b2AABB box;
    const ::b2Transform t = ToSolver(xf);
    m_fixture->GetShape()->ComputeAABB(&box, t, 0);
    *aabb = ToEngine(box);
}

// Uses m_density because Attach gives the fixture a density of zero. A circle of radius 1 with
// density 2 yields a mass of about 6.28.
void b2Shape::ComputeMass(b2MassData* massData) const {
    ::b2MassData md;
    m_fixture->GetShape()->ComputeMass(&md, m_density);
    massData->mass = md.mass;
    massData->center = ToEngine(md.center);
    massData->I = md.I;
}

bool b2Shape::HoldsCommon(const b2ShapeDef* def) const {
    // A queued sensor change makes this false even when all values match, so the definition still
    // counts as a change and can replace the waiting request.
    return !m_sensorQueued && def->friction == m_friction && def->restitution == m_restitution &&
           def->density == m_density && def->surfaceVelocity == m_surfaceVelocity && def->isSensor == m_isSensor;
}

void b2Shape::Update(const b2ShapeDef* def) {
    // Everything is validated before the first assignment, so a refused definition leaves no
    // half-updated shape.
    if (!def || !IsValidDef(def, L"b2Shape::Update")) return;
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_density = def->density;
    m_surfaceVelocity = def->surfaceVelocity;
    m_fixture->SetFriction(m_friction);
    m_fixture->SetRestitution(m_restitution);
    b2World* world = m_body->m_world;
    if (m_sensorQueued) {
        // The latest request wins when the step ends.
        m_pendingSensor = def->isSensor;
    } else if (def->isSensor != m_isSensor) {
        if (world->SolverBusy()) {
            m_pendingSensor = def->isSensor;
            // The flag keeps the shape in the queue once, however often the request changes before
            // the step ends.
            m_sensorQueued = true;
            world->m_sensorQueue.push_back(this);
        } else {
            ChangeSensor(def->isSensor);
        }
    }
}

void b2Shape::ChangeSensor(bool sensor) {
    b2World* world = m_body->m_world;
    // The contacts' Remove reports may destroy things: that waits.
    b2World::BusyScope busy(world);
    // Both flags change before the contact manager is told, so it works with the new kind.
    m_isSensor = sensor;
    m_fixture->SetSensor(sensor);
    world->m_contactManager->ContactKindChanged(this);
}

}  // namespace orvix2d
