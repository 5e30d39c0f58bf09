#include "engine/physics/b2shape.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_shape.h>

#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

namespace {
// The global shape counter; shape identifiers order contactless pairs.
uint16_t s_shapeCounter = 0;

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
      m_isSensor(def->isSensor) {}

b2Shape::~b2Shape() {}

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
    m_fixture = m_body->GetSolverBody()->CreateFixture(&fd);
    return m_fixture != nullptr;
}

b2Shape* b2Shape::FromFixture(::b2Fixture* fixture) {
    return reinterpret_cast<b2Shape*>(fixture->GetUserData().pointer);
}

void b2Shape::GeometryChanged() { m_body->SynchronizeSolverShapes(); }

bool b2Shape::TestPoint(const b2Transform& xf, const b2Vec2& p) const {
    return m_fixture->GetShape()->TestPoint(xf, p);
}

bool b2Shape::TestSegment(const b2Transform& xf, float* lambda, b2Vec2* normal, const b2Vec2& p1, const b2Vec2& p2,
                          float maxLambda) const {
    ::b2RayCastInput input;
    input.p1 = p1;
    input.p2 = p2;
    input.maxFraction = maxLambda;
    ::b2RayCastOutput output;
    if (!m_fixture->GetShape()->RayCast(&output, input, xf, 0)) return false;
    if (lambda) *lambda = output.fraction;
    if (normal) *normal = output.normal;
    return true;
}

void b2Shape::ComputeAABB(b2AABB* aabb, const b2Transform& xf) const {
    m_fixture->GetShape()->ComputeAABB(aabb, xf, 0);
}

void b2Shape::ComputeMass(b2MassData* massData) const {
    ::b2MassData md;
    m_fixture->GetShape()->ComputeMass(&md, m_density);
    massData->mass = md.mass;
    massData->center = md.center;
    massData->I = md.I;
}

void b2Shape::Update(const b2ShapeDef* def) {
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_density = def->density;
    m_surfaceVelocity = def->surfaceVelocity;
    m_isSensor = def->isSensor;
    m_fixture->SetFriction(m_friction);
    m_fixture->SetRestitution(m_restitution);
    m_fixture->SetSensor(m_isSensor);
}

}  // namespace orvix2d
