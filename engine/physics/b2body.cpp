#include "engine/physics/b2body.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2world.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

b2Body::b2Body(const b2BodyDef* def, b2World* world, ::b2Body* body)
    : m_body(body), m_world(world), m_userData(def->userData) {
    if (def->isSleeping) m_flags |= e_sleepFlag;
    if (def->allowSleep) m_flags |= e_allowSleepFlag;
    if (def->isBullet) m_flags |= e_bulletFlag;
    if (def->fixedRotation) m_flags |= e_fixedRotationFlag;
    if (def->noGravity) m_flags |= e_noGravityFlag;
    if (def->noAutoBullet) m_flags |= e_noAutoBulletFlag;
    if (def->noExplosion) m_flags |= e_noExplosionFlag;
    m_xf0 = body->GetTransform();
}

b2Body::~b2Body() {}

b2Body* b2Body::FromSolverBody(::b2Body* body) { return reinterpret_cast<b2Body*>(body->GetUserData().pointer); }

b2Shape* b2Body::CreateShape(const b2ShapeDef* def) {
    if (m_world->SolverBusy()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2Body::CreateShape: the world is stepping\n");
        return nullptr;
    }
    b2Shape* shape = b2Shape::Create(def, this);
    if (!shape) return nullptr;
    // Shapes keep the order in which they were made.
    b2Shape** link = &m_shapeList;
    while (*link) link = &(*link)->m_next;
    *link = shape;
    return shape;
}

void b2Body::DestroyShape(b2Shape* shape) {
    if (!shape || shape->m_body != this) return;
    if (m_world->SolverBusy()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2Body::DestroyShape: the world is stepping\n");
        return;
    }
    b2Shape** link = &m_shapeList;
    while (*link && *link != shape) link = &(*link)->m_next;
    if (!*link) return;
    *link = shape->m_next;
    // The table must not keep pairs of a shape that is gone.
    m_world->m_broadPhase.RemoveContactlessPair(shape);
    {
        b2World::BusyScope busy(m_world);
        m_body->DestroyFixture(shape->m_fixture);
        // The solver recomputes the mass when a fixture goes; keep ours.
        PushMass();
    }
    b2Delete(shape);
}

void b2Body::PushMass() {
    if (m_type == e_staticType) {
        if (m_body->GetType() != b2_staticBody) {
            // A static body keeps the sleeping state it had.
            if (m_body->IsAwake()) {
                m_flags &= ~e_sleepFlag;
            } else {
                m_flags |= e_sleepFlag;
            }
            m_body->SetType(b2_staticBody);
        }
        return;
    }
    if (m_body->GetType() != b2_dynamicBody) {
        m_body->SetType(b2_dynamicBody);
        // The solver wakes a body that turns dynamic; keep its sleeping state.
        if (m_flags & e_sleepFlag) m_body->SetAwake(false);
    }
    ::b2MassData md;
    md.mass = m_mass;
    md.center = m_localCenter;
    // The solver takes the inertia about the body origin and refuses one that
    // does not stay positive once taken back to the centre.
    const float shift = m_mass * b2Dot(m_localCenter, m_localCenter);
    md.I = m_I > 0.0f ? m_I + shift : 0.0f;
    if (md.I > 0.0f && !(md.I - (m_mass > 0.0f ? shift : b2Dot(m_localCenter, m_localCenter)) > 0.0f)) md.I = 0.0f;
    m_body->SetMassData(&md);
}

void b2Body::SetMass(const b2MassData* massData) {
    if (m_world->SolverBusy()) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"b2Body::SetMass: the world is stepping\n");
        return;
    }
    b2World::BusyScope busy(m_world);
    SetMassNow(massData);
}

void b2Body::SetMassNow(const b2MassData* massData) {
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_mass = massData->mass > 0.0f ? massData->mass : 0.0f;
    if (m_mass > 0.0f) m_invMass = 1.0f / m_mass;
    if ((m_flags & e_fixedRotationFlag) == 0 && massData->I > 0.0f) {
        m_I = massData->I;
        m_invI = 1.0f / m_I;
    }
    m_localCenter = massData->center;
    m_type = (m_invMass == 0.0f && m_invI == 0.0f) ? e_staticType : e_dynamicType;
    PushMass();
}

void b2Body::SetMassFromShapes(int mode) {
    if (m_world->SolverBusy()) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"b2Body::SetMassFromShapes: the world is stepping\n");
        return;
    }
    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    b2Vec2 center(0.0f, 0.0f);
    if (mode == 0) {
        for (b2Shape* s = m_shapeList; s; s = s->m_next) {
            if (s->IsSensor()) continue;
            b2MassData md;
            s->ComputeMass(&md);
            m_mass += md.mass;
            center += md.mass * md.center;
            m_I += md.I;
        }
    }
    if (m_mass > 0.0f) {
        m_invMass = 1.0f / m_mass;
        center *= m_invMass;
    }
    if (m_I > 0.0f && (m_flags & e_fixedRotationFlag) == 0) {
        // The shapes give the inertia about the origin; keep it about the centre.
        m_I -= m_mass * b2Dot(center, center);
        if (m_I > 0.0f) {
            m_invI = 1.0f / m_I;
        } else {
            m_I = 0.0f;
        }
    } else {
        m_I = 0.0f;
    }
    m_localCenter = center;
    m_type = (m_invMass == 0.0f && m_invI == 0.0f) ? e_staticType : e_dynamicType;
    b2World::BusyScope busy(m_world);
    PushMass();
}

void b2Body::SetLocalCenter(const b2Vec2& localCenter) {
    b2MassData md;
    md.mass = m_mass;
    md.center = localCenter;
    md.I = m_I;
    SetMass(&md);
}

bool b2Body::ShapesInRange(const b2Transform& xf0, const b2Transform& xf1) const {
    for (const b2Shape* s = m_shapeList; s; s = s->m_next) {
        b2AABB box0, box1;
        s->ComputeAABB(&box0, xf0);
        s->ComputeAABB(&box1, xf1);
        box0.Combine(box1);
        if (!m_world->m_broadPhase.InRange(box0)) return false;
    }
    return true;
}

void b2Body::Freeze() {
    m_flags |= e_frozenFlag;
    m_body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    m_body->SetAngularVelocity(0.0f);
    // A disabled solver body has no proxies and takes no part in the step.
    m_body->SetEnabled(false);
}

bool b2Body::SetXForm(const b2Vec2& position, float angle) {
    if (IsFrozen()) return false;
    if (m_world->SolverBusy()) {
        m_pendingPosition = position;
        m_pendingAngle = angle;
        m_world->QueueMove(this);
        return true;
    }
    m_body->SetTransform(position, angle);
    if (!ShapesInRange(m_body->GetTransform(), m_body->GetTransform())) {
        b2World::BusyScope busy(m_world);
        Freeze();
        return false;
    }
    return true;
}

const b2Transform& b2Body::GetXForm() const { return m_body->GetTransform(); }
const b2Vec2& b2Body::GetPosition() const { return m_body->GetPosition(); }
float b2Body::GetAngle() const { return m_body->GetAngle(); }
b2Vec2 b2Body::GetWorldCenter() const { return m_body->GetWorldPoint(m_localCenter); }

void b2Body::SetLinearVelocity(const b2Vec2& v) { m_body->SetLinearVelocity(v); }
b2Vec2 b2Body::GetLinearVelocity() const { return m_body->GetLinearVelocity(); }
void b2Body::SetAngularVelocity(float omega) { m_body->SetAngularVelocity(omega); }
float b2Body::GetAngularVelocity() const { return m_body->GetAngularVelocity(); }

void b2Body::ApplyForce(const b2Vec2& force, const b2Vec2& point) { m_body->ApplyForce(force, point, true); }
void b2Body::ApplyTorque(float torque) { m_body->ApplyTorque(torque, true); }
void b2Body::ApplyImpulse(const b2Vec2& impulse, const b2Vec2& point) {
    m_body->ApplyLinearImpulse(impulse, point, true);
}

b2Vec2 b2Body::GetWorldPoint(const b2Vec2& localPoint) const { return m_body->GetWorldPoint(localPoint); }
b2Vec2 b2Body::GetWorldVector(const b2Vec2& localVector) const { return m_body->GetWorldVector(localVector); }
b2Vec2 b2Body::GetLocalPoint(const b2Vec2& worldPoint) const { return m_body->GetLocalPoint(worldPoint); }
b2Vec2 b2Body::GetLocalVector(const b2Vec2& worldVector) const { return m_body->GetLocalVector(worldVector); }
b2Vec2 b2Body::GetLinearVelocityFromWorldPoint(const b2Vec2& worldPoint) const {
    return m_body->GetLinearVelocityFromWorldPoint(worldPoint);
}
b2Vec2 b2Body::GetLinearVelocityFromLocalPoint(const b2Vec2& localPoint) const {
    return m_body->GetLinearVelocityFromLocalPoint(localPoint);
}

float b2Body::GetLinearDamping() const { return m_body->GetLinearDamping(); }
void b2Body::SetLinearDamping(float damping) { m_body->SetLinearDamping(damping); }
float b2Body::GetAngularDamping() const { return m_body->GetAngularDamping(); }
void b2Body::SetAngularDamping(float damping) { m_body->SetAngularDamping(damping); }

bool b2Body::IsBullet() const { return m_body->IsBullet(); }

void b2Body::SetBullet(bool flag) {
    m_body->SetBullet(flag);
    if (flag) {
        m_flags |= e_bulletFlag;
    } else {
        m_flags &= ~e_bulletFlag;
    }
}

void b2Body::AllowSleeping(bool flag) {
    m_body->SetSleepingAllowed(flag);
    if (flag) {
        m_flags |= e_allowSleepFlag;
    } else {
        m_flags &= ~e_allowSleepFlag;
        WakeUp();
    }
}

void b2Body::WakeUp() {
    m_flags &= ~e_sleepFlag;
    m_body->SetAwake(true);
}

void b2Body::PutToSleep() {
    m_flags |= e_sleepFlag;
    m_body->SetAwake(false);
}

uint16_t b2Body::GetFlags() const {
    uint16_t flags = m_flags;
    // A moving body sleeps when its solver body does; a static body keeps
    // the flag it was given.
    if (m_type == e_dynamicType) {
        if (m_body->IsAwake()) {
            flags &= ~e_sleepFlag;
        } else {
            flags |= e_sleepFlag;
        }
    }
    if (m_body->IsBullet()) {
        flags |= e_bulletFlag;
    } else {
        flags &= ~e_bulletFlag;
    }
    return flags;
}

void b2Body::SetFlags(uint16_t flags) {
    const uint16_t fixedBits = e_frozenFlag | e_islandFlag;
    flags = static_cast<uint16_t>((flags & ~fixedBits) | (m_flags & fixedBits));
    const uint16_t old = GetFlags();
    const uint16_t changed = old ^ flags;
    m_flags = flags;
    if (changed & e_allowSleepFlag) m_body->SetSleepingAllowed((flags & e_allowSleepFlag) != 0);
    if (changed & e_sleepFlag) m_body->SetAwake((flags & e_sleepFlag) == 0);
    if (changed & e_bulletFlag) m_body->SetBullet((flags & e_bulletFlag) != 0);
    if (changed & e_noGravityFlag) m_body->SetGravityScale((flags & e_noGravityFlag) ? 0.0f : 1.0f);
    if (changed & e_fixedRotationFlag) {
        if (m_world->SolverBusy()) {
            FtLogf(FTextDevice::FORMAT_WARNING, L"b2Body::SetFlags: fixed rotation cannot change while the world steps\n");
            m_flags ^= e_fixedRotationFlag;
            return;
        }
        // The solver recomputes the mass when the flag changes; keep ours.
        m_body->SetFixedRotation((flags & e_fixedRotationFlag) != 0);
        b2World::BusyScope busy(m_world);
        PushMass();
    }
}

void b2Body::SynchronizeSolverShapes() {
    if (m_world->SolverBusy()) return;
    m_body->SetTransform(m_body->GetPosition(), m_body->GetAngle());
}

}  // namespace orvix2d
