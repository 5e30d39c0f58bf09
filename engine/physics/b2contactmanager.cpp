#include "engine/physics/b2contactmanager.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

#include "engine/physics/b2shape.h"
#include "engine/physics/b2world.h"

namespace orvix2d {

b2ContactManager::b2ContactManager(b2World* world) : m_world(world) {}

bool b2ContactManager::ShouldCollide(::b2Fixture* fixtureA, ::b2Fixture* fixtureB) {
    b2Shape* shape1 = b2Shape::FromFixture(fixtureA);
    b2Shape* shape2 = b2Shape::FromFixture(fixtureB);
    if (m_world->m_broadPhase.IsContactlessPair(shape1, shape2)) return false;
    if (m_world->m_contactFilter) return m_world->m_contactFilter->ShouldCollide(shape1, shape2);
    orvix2d::b2ContactFilter defaultFilter;
    return defaultFilter.ShouldCollide(shape1, shape2);
}

b2Contact* b2ContactManager::Find(::b2Contact* contact) {
    auto it = m_contacts.find(contact);
    return it == m_contacts.end() ? nullptr : &it->second;
}

b2Contact* b2ContactManager::Insert(::b2Contact* contact) {
    auto result = m_contacts.try_emplace(contact, contact);
    b2Contact* state = &result.first->second;
    if (result.second && state->m_sensor) {
        state->m_sensorSlot = static_cast<uint32_t>(m_sensors.size());
        m_sensors.push_back(state);
    }
    return state;
}

void b2ContactManager::BeginContact(::b2Contact* contact) { Insert(contact); }

void b2ContactManager::EndContact(::b2Contact* contact) {
    b2Contact* state = Find(contact);
    if (!state) return;
    if (m_world->m_contactListener && state->m_manifold.pointCount > 0) {
        // The solver has already dropped the points; report the last ones seen.
        const ::b2Manifold last = state->m_manifold;
        state->m_manifold.pointCount = 0;
        ReportRemoved(*state, last, nullptr);
        state = Find(contact);
        if (!state) return;
    }
    if (state->m_sensor) {
        b2Contact* moved = m_sensors.back();
        moved->m_sensorSlot = state->m_sensorSlot;
        m_sensors[state->m_sensorSlot] = moved;
        m_sensors.pop_back();
    }
    m_contacts.erase(contact);
}

void b2ContactManager::PreSolve(::b2Contact* contact, const ::b2Manifold* oldManifold) {
    b2Contact* state = Find(contact);
    if (!state) state = Insert(contact);
    // Each evaluation starts from the contact's own friction; a listener's
    // friction lasts one evaluation.
    contact->SetFriction(state->m_baseFriction);
    const ::b2Manifold* manifold = contact->GetManifold();
    if (m_world->m_contactListener) {
        ::b2WorldManifold world;
        contact->GetWorldManifold(&world);
        bool kept[b2_maxManifoldPoints] = {};
        for (int32_t i = 0; i < manifold->pointCount; ++i) {
            bool found = false;
            for (int32_t j = 0; j < oldManifold->pointCount; ++j) {
                if (!kept[j] && oldManifold->points[j].id.key == manifold->points[i].id.key) {
                    kept[j] = true;
                    found = true;
                    break;
                }
            }
            ReportPoint(found ? e_persist : e_add, *state, *manifold, world, i);
        }
        ReportRemoved(*state, *oldManifold, kept);
        ++state->m_reportCount;
    }
    state->m_manifold = *manifold;
}

void b2ContactManager::PostSolve(::b2Contact* contact, const ::b2ContactImpulse* impulse) {
    b2Contact* state = Find(contact);
    if (!state) return;
    // Keep the solved impulses for the Remove report of the points.
    state->m_manifold = *contact->GetManifold();
    orvix2d::b2ContactListener* listener = m_world->m_contactListener;
    if (!listener) return;
    ::b2WorldManifold world;
    contact->GetWorldManifold(&world);
    b2ContactResult result;
    result.shape1 = b2Shape::FromFixture(contact->GetFixtureA());
    result.shape2 = b2Shape::FromFixture(contact->GetFixtureB());
    result.normal = world.normal;
    const int32_t count = impulse->count < state->m_manifold.pointCount ? impulse->count : state->m_manifold.pointCount;
    for (int32_t i = 0; i < count; ++i) {
        result.position = world.points[i];
        result.normalImpulse = impulse->normalImpulses[i];
        result.tangentImpulse = impulse->tangentImpulses[i];
        result.id = state->m_manifold.points[i].id;
        listener->Result(&result);
    }
}

void b2ContactManager::ReportSensors() {
    if (!m_world->m_contactListener) return;
    for (size_t k = 0; k < m_sensors.size(); ++k) {
        b2Contact* state = m_sensors[k];
        ::b2Contact* contact = state->m_contact;
        ::b2Fixture* fixtureA = contact->GetFixtureA();
        ::b2Fixture* fixtureB = contact->GetFixtureB();
        const ::b2Body* bodyA = fixtureA->GetBody();
        const ::b2Body* bodyB = fixtureB->GetBody();
        // Pairs at rest are not evaluated, as for solid contacts.
        if (!bodyA->IsAwake() && !bodyB->IsAwake()) continue;
        if (!contact->IsTouching()) continue;
        ::b2Manifold manifold;
        contact->Evaluate(&manifold, bodyA->GetTransform(), bodyB->GetTransform());
        if (manifold.pointCount == 0) continue;
        for (int32_t i = 0; i < manifold.pointCount; ++i) {
            manifold.points[i].normalImpulse = 0.0f;
            manifold.points[i].tangentImpulse = 0.0f;
        }
        ::b2WorldManifold world;
        world.Initialize(&manifold, bodyA->GetTransform(), fixtureA->GetShape()->m_radius, bodyB->GetTransform(),
                         fixtureB->GetShape()->m_radius);
        // A sensor overlap begins once: only its first report adds points.
        const Kind kind = state->m_reportCount == 0 ? e_add : e_persist;
        for (int32_t i = 0; i < manifold.pointCount; ++i) ReportPoint(kind, *state, manifold, world, i);
        ++state->m_reportCount;
        state->m_manifold = manifold;
    }
}

void b2ContactManager::Clear() {
    m_contacts.clear();
    m_sensors.clear();
}

void b2ContactManager::ReportRemoved(b2Contact& state, const ::b2Manifold& manifold, const bool* kept) {
    bool any = false;
    for (int32_t j = 0; j < manifold.pointCount; ++j) any = any || !(kept && kept[j]);
    if (!any) return;
    ::b2Contact* contact = state.m_contact;
    ::b2Fixture* fixtureA = contact->GetFixtureA();
    ::b2Fixture* fixtureB = contact->GetFixtureB();
    ::b2WorldManifold world;
    world.Initialize(&manifold, fixtureA->GetBody()->GetTransform(), fixtureA->GetShape()->m_radius,
                     fixtureB->GetBody()->GetTransform(), fixtureB->GetShape()->m_radius);
    for (int32_t j = 0; j < manifold.pointCount; ++j) {
        if (!(kept && kept[j])) ReportPoint(e_remove, state, manifold, world, j);
    }
}

void b2ContactManager::ReportPoint(Kind kind, b2Contact& state, const ::b2Manifold& manifold,
                                   const ::b2WorldManifold& world, int32_t index) {
    orvix2d::b2ContactListener* listener = m_world->m_contactListener;
    if (!listener) return;
    ::b2Contact* contact = state.m_contact;
    ::b2Fixture* fixtureA = contact->GetFixtureA();
    ::b2Fixture* fixtureB = contact->GetFixtureB();
    const ::b2ManifoldPoint& mp = manifold.points[index];
    const float invDt = m_world->m_invDt;

    b2ContactPoint cp;
    cp.shape1 = b2Shape::FromFixture(fixtureA);
    cp.shape2 = b2Shape::FromFixture(fixtureB);
    cp.position = world.points[index];
    cp.velocity = fixtureB->GetBody()->GetLinearVelocityFromWorldPoint(cp.position) -
                  fixtureA->GetBody()->GetLinearVelocityFromWorldPoint(cp.position);
    cp.normal = world.normal;
    cp.separation = world.separations[index];
    cp.normalForce = (mp.normalImpulse * invDt) * world.normal;
    cp.tangentForce = (mp.tangentImpulse * invDt) * b2Cross(world.normal, 1.0f);
    cp.friction = contact->GetFriction();
    cp.restitution = contact->GetRestitution();
    cp.id = mp.id;

    b2ContactModify modify;
    modify.restitution = contact->GetRestitution();
    modify.friction = state.m_baseFriction;
    modify.velocity = cp.velocity;
    switch (kind) {
        case e_add:
            listener->Add(&cp, modify);
            break;
        case e_persist:
            listener->Persist(&cp, modify);
            break;
        case e_remove:
            listener->Remove(&cp, modify);
            break;
    }
    state.UpdateModify(&modify);
}

}  // namespace orvix2d
