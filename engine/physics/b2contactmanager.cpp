#include "engine/physics/b2contactmanager.h"

#include <unordered_map>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2contact.h"
#include "engine/physics/b2convert.h"
#include "engine/physics/b2shape.h"
#include "engine/physics/b2world.h"

namespace orvix2d {

// The solver's contact filter and listener, and the world's record of every
// touching contact.
class b2ContactManagerImpl final : public b2ContactManager, public ::b2ContactFilter, public ::b2ContactListener {
public:
    explicit b2ContactManagerImpl(b2World* world) : m_world(world) {}

    bool ShouldCollide(::b2Fixture* fixtureA, ::b2Fixture* fixtureB) override;
    void BeginContact(::b2Contact* contact) override;
    void EndContact(::b2Contact* contact) override;
    void PreSolve(::b2Contact* contact, const ::b2Manifold* oldManifold) override;
    void PostSolve(::b2Contact* contact, const ::b2ContactImpulse* impulse) override;

    void BeginStep() { ++m_step; }
    void ReportSensors();
    void ContactKindChanged(b2Shape* shape);
    void Clear();
    int32_t GetTouchingCount() const { return static_cast<int32_t>(m_contacts.size()); }

private:
    enum Kind { e_add, e_persist, e_remove };

    // A touching contact with the points reported last and, per point, the
    // impulses of the step it was last solved in. The solver's own manifold
    // keeps only those of the step's main solve: a time-of-impact solve does
    // not store its impulses there, so a point that begins and ends in such
    // a solve would otherwise be reported without its force.
    struct Entry {
        explicit Entry(::b2Contact* solverContact) : contact(solverContact) { manifold.pointCount = 0; }
        b2Contact contact;
        ::b2Manifold manifold;
        // The step of the last solve of manifold's impulses (0: none yet).
        uint32_t solvedStep = 0;
    };

    Entry* Find(::b2Contact* contact);
    Entry* Insert(::b2Contact* contact);
    void AddSensor(Entry* entry);
    void RemoveSensor(Entry* entry);
    void ReportPoint(Kind kind, Entry& entry, const ::b2Manifold& manifold, const ::b2WorldManifold& world,
                     int32_t index);
    void ReportRemoved(Entry& entry, const ::b2Manifold& manifold, const bool* kept);
    // The solver's points with the impulses the entry keeps for the same ids.
    static ::b2Manifold WithSolvedImpulses(const Entry& entry, const ::b2Manifold& manifold);
    // The point of the manifold with that id, or null.
    static const ::b2ManifoldPoint* PointWithId(const ::b2Manifold& manifold, uint32_t key);

    b2World* m_world;
    // Counts the world's steps; the first one is 1.
    uint32_t m_step = 0;
    std::unordered_map<::b2Contact*, Entry> m_contacts;
    std::vector<Entry*> m_sensors;
};

b2ContactManager* b2ContactManager::Create(b2World* world) { return b2New<b2ContactManagerImpl>(world); }

void b2ContactManager::Destroy(b2ContactManager* manager) { b2Delete(static_cast<b2ContactManagerImpl*>(manager)); }

void b2ContactManager::Attach(::b2World* solverWorld) {
    b2ContactManagerImpl* impl = static_cast<b2ContactManagerImpl*>(this);
    solverWorld->SetContactListener(impl);
    solverWorld->SetContactFilter(impl);
}

void b2ContactManager::BeginStep() { static_cast<b2ContactManagerImpl*>(this)->BeginStep(); }

void b2ContactManager::ReportSensors() { static_cast<b2ContactManagerImpl*>(this)->ReportSensors(); }

void b2ContactManager::ContactKindChanged(b2Shape* shape) {
    static_cast<b2ContactManagerImpl*>(this)->ContactKindChanged(shape);
}

void b2ContactManager::Clear() { static_cast<b2ContactManagerImpl*>(this)->Clear(); }

int32_t b2ContactManager::GetTouchingCount() const {
    return static_cast<const b2ContactManagerImpl*>(this)->GetTouchingCount();
}

bool b2ContactManagerImpl::ShouldCollide(::b2Fixture* fixtureA, ::b2Fixture* fixtureB) {
    b2Shape* shape1 = b2Shape::FromFixture(fixtureA);
    b2Shape* shape2 = b2Shape::FromFixture(fixtureB);
    if (m_world->m_broadPhase.IsContactlessPair(shape1, shape2)) return false;
    if (m_world->m_contactFilter) return m_world->m_contactFilter->ShouldCollide(shape1, shape2);
    orvix2d::b2ContactFilter defaultFilter;
    return defaultFilter.ShouldCollide(shape1, shape2);
}

b2ContactManagerImpl::Entry* b2ContactManagerImpl::Find(::b2Contact* contact) {
    auto it = m_contacts.find(contact);
    return it == m_contacts.end() ? nullptr : &it->second;
}

b2ContactManagerImpl::Entry* b2ContactManagerImpl::Insert(::b2Contact* contact) {
    auto result = m_contacts.try_emplace(contact, contact);
    Entry* entry = &result.first->second;
    if (result.second && entry->contact.m_sensor) AddSensor(entry);
    return entry;
}

void b2ContactManagerImpl::AddSensor(Entry* entry) {
    entry->contact.m_sensorSlot = static_cast<uint32_t>(m_sensors.size());
    m_sensors.push_back(entry);
}

void b2ContactManagerImpl::RemoveSensor(Entry* entry) {
    Entry* moved = m_sensors.back();
    moved->contact.m_sensorSlot = entry->contact.m_sensorSlot;
    m_sensors[entry->contact.m_sensorSlot] = moved;
    m_sensors.pop_back();
}

void b2ContactManagerImpl::BeginContact(::b2Contact* contact) { Insert(contact); }

void b2ContactManagerImpl::EndContact(::b2Contact* contact) {
    Entry* entry = Find(contact);
    if (!entry) return;
    if (m_world->m_contactListener && entry->manifold.pointCount > 0) {
        // The solver has already dropped the points; report the last ones seen.
        const ::b2Manifold last = entry->manifold;
        entry->manifold.pointCount = 0;
        ReportRemoved(*entry, last, nullptr);
        entry = Find(contact);
        if (!entry) return;
    }
    if (entry->contact.m_sensor) RemoveSensor(entry);
    m_contacts.erase(contact);
}

void b2ContactManagerImpl::PreSolve(::b2Contact* contact, const ::b2Manifold* oldManifold) {
    Entry* entry = Find(contact);
    if (!entry) entry = Insert(contact);
    // Each evaluation starts from the contact's own friction; a listener's
    // friction lasts one evaluation.
    contact->SetFriction(entry->contact.m_baseFriction);
    // The shapes' surface speeds as they are now: a conveyor changes them
    // while things rest on it.
    entry->contact.m_surfaceVelocity = b2Shape::FromFixture(contact->GetFixtureA())->GetSurfaceVelocity() +
                                       b2Shape::FromFixture(contact->GetFixtureB())->GetSurfaceVelocity();
    contact->SetTangentSpeed(entry->contact.m_surfaceVelocity);
    const ::b2Manifold manifold = WithSolvedImpulses(*entry, *contact->GetManifold());
    if (m_world->m_contactListener) {
        const ::b2Manifold previous = WithSolvedImpulses(*entry, *oldManifold);
        ::b2WorldManifold world;
        contact->GetWorldManifold(&world);
        bool kept[b2_maxManifoldPoints] = {};
        for (int32_t i = 0; i < manifold.pointCount; ++i) {
            bool found = false;
            for (int32_t j = 0; j < previous.pointCount; ++j) {
                if (!kept[j] && previous.points[j].id.key == manifold.points[i].id.key) {
                    kept[j] = true;
                    found = true;
                    break;
                }
            }
            ReportPoint(found ? e_persist : e_add, *entry, manifold, world, i);
        }
        ReportRemoved(*entry, previous, kept);
        ++entry->contact.m_reportCount;
    }
    entry->manifold = manifold;
}

::b2Manifold b2ContactManagerImpl::WithSolvedImpulses(const Entry& entry, const ::b2Manifold& manifold) {
    ::b2Manifold out = manifold;
    for (int32_t i = 0; i < out.pointCount; ++i) {
        if (const ::b2ManifoldPoint* kept = PointWithId(entry.manifold, out.points[i].id.key)) {
            out.points[i].normalImpulse = kept->normalImpulse;
            out.points[i].tangentImpulse = kept->tangentImpulse;
        }
    }
    return out;
}

const ::b2ManifoldPoint* b2ContactManagerImpl::PointWithId(const ::b2Manifold& manifold, uint32_t key) {
    for (int32_t j = 0; j < manifold.pointCount; ++j) {
        if (manifold.points[j].id.key == key) return &manifold.points[j];
    }
    return nullptr;
}

void b2ContactManagerImpl::PostSolve(::b2Contact* contact, const ::b2ContactImpulse* impulse) {
    Entry* entry = Find(contact);
    if (!entry) return;
    // Keep the solved impulses for the reports of the points. The step's
    // first solve of the contact gives its impulses; each further solve in
    // the same step (a time-of-impact solve) adds what it applied.
    ::b2Manifold solved = *contact->GetManifold();
    const bool again = entry->solvedStep == m_step;
    const int32_t solvedCount = impulse->count < solved.pointCount ? impulse->count : solved.pointCount;
    for (int32_t i = 0; i < solvedCount; ++i) {
        ::b2ManifoldPoint& point = solved.points[i];
        point.normalImpulse = impulse->normalImpulses[i];
        point.tangentImpulse = impulse->tangentImpulses[i];
        const ::b2ManifoldPoint* earlier = again ? PointWithId(entry->manifold, point.id.key) : nullptr;
        if (earlier) {
            point.normalImpulse += earlier->normalImpulse;
            point.tangentImpulse += earlier->tangentImpulse;
        }
    }
    entry->manifold = solved;
    entry->solvedStep = m_step;
    orvix2d::b2ContactListener* listener = m_world->m_contactListener;
    if (!listener) return;
    ::b2WorldManifold world;
    contact->GetWorldManifold(&world);
    b2ContactResult result;
    result.shape1 = b2Shape::FromFixture(contact->GetFixtureA());
    result.shape2 = b2Shape::FromFixture(contact->GetFixtureB());
    result.normal = ToEngine(world.normal);
    const int32_t count = impulse->count < entry->manifold.pointCount ? impulse->count : entry->manifold.pointCount;
    for (int32_t i = 0; i < count; ++i) {
        result.position = ToEngine(world.points[i]);
        result.normalImpulse = impulse->normalImpulses[i];
        result.tangentImpulse = impulse->tangentImpulses[i];
        result.id = entry->manifold.points[i].id.key;
        listener->Result(&result);
    }
}

void b2ContactManagerImpl::ReportSensors() {
    if (!m_world->m_contactListener) return;
    for (size_t k = 0; k < m_sensors.size(); ++k) {
        Entry* entry = m_sensors[k];
        ::b2Contact* contact = entry->contact.m_contact;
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
        // The points of an overlap are counted, not followed by id: a sensor
        // manifold's ids change as the shapes move through each other, and
        // the overlap goes on. As many points persist as were reported last
        // time; a report with more adds the extra ones, one with fewer
        // removes the last ones seen, so every added point is removed once.
        const ::b2Manifold last = entry->manifold;
        const int32_t kept = manifold.pointCount < last.pointCount ? manifold.pointCount : last.pointCount;
        for (int32_t i = 0; i < manifold.pointCount; ++i) {
            ReportPoint(i < kept ? e_persist : e_add, *entry, manifold, world, i);
        }
        entry->manifold = manifold;
        if (kept < last.pointCount) {
            bool keptPoints[b2_maxManifoldPoints] = {};
            for (int32_t j = 0; j < kept; ++j) keptPoints[j] = true;
            ReportRemoved(*entry, last, keptPoints);
        }
        ++entry->contact.m_reportCount;
    }
}

void b2ContactManagerImpl::ContactKindChanged(b2Shape* shape) {
    ::b2Fixture* fixture = shape->m_fixture;
    for (::b2ContactEdge* edge = fixture->GetBody()->GetContactList(); edge; edge = edge->next) {
        ::b2Contact* contact = edge->contact;
        if (contact->GetFixtureA() != fixture && contact->GetFixtureB() != fixture) continue;
        Entry* entry = Find(contact);
        if (!entry) continue;
        const bool sensor = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
        if (entry->contact.m_sensor == sensor) continue;
        // The contact of the old kind ends here ...
        if (m_world->m_contactListener && entry->manifold.pointCount > 0) {
            const ::b2Manifold last = entry->manifold;
            entry->manifold.pointCount = 0;
            ReportRemoved(*entry, last, nullptr);
        }
        // ... and one of the new kind begins: its first points are added.
        if (entry->contact.m_sensor) RemoveSensor(entry);
        entry->contact.m_sensor = sensor;
        entry->contact.m_reportCount = 0;
        if (sensor) AddSensor(entry);
    }
}

void b2ContactManagerImpl::Clear() {
    m_contacts.clear();
    m_sensors.clear();
}

void b2ContactManagerImpl::ReportRemoved(Entry& entry, const ::b2Manifold& manifold, const bool* kept) {
    bool any = false;
    for (int32_t j = 0; j < manifold.pointCount; ++j) any = any || !(kept && kept[j]);
    if (!any) return;
    ::b2Contact* contact = entry.contact.m_contact;
    ::b2Fixture* fixtureA = contact->GetFixtureA();
    ::b2Fixture* fixtureB = contact->GetFixtureB();
    ::b2WorldManifold world;
    world.Initialize(&manifold, fixtureA->GetBody()->GetTransform(), fixtureA->GetShape()->m_radius,
                     fixtureB->GetBody()->GetTransform(), fixtureB->GetShape()->m_radius);
    for (int32_t j = 0; j < manifold.pointCount; ++j) {
        if (!(kept && kept[j])) ReportPoint(e_remove, entry, manifold, world, j);
    }
}

void b2ContactManagerImpl::ReportPoint(Kind kind, Entry& entry, const ::b2Manifold& manifold,
                                       const ::b2WorldManifold& world, int32_t index) {
    orvix2d::b2ContactListener* listener = m_world->m_contactListener;
    if (!listener) return;
    ::b2Contact* contact = entry.contact.m_contact;
    ::b2Fixture* fixtureA = contact->GetFixtureA();
    ::b2Fixture* fixtureB = contact->GetFixtureB();
    const ::b2ManifoldPoint& mp = manifold.points[index];
    const float invDt = m_world->m_invDt;
    const b2Vec2 position = world.points[index];
    const b2Vec2 velocity = fixtureB->GetBody()->GetLinearVelocityFromWorldPoint(position) -
                            fixtureA->GetBody()->GetLinearVelocityFromWorldPoint(position);

    b2ContactPoint cp;
    cp.shape1 = b2Shape::FromFixture(fixtureA);
    cp.shape2 = b2Shape::FromFixture(fixtureB);
    cp.position = ToEngine(position);
    cp.velocity = ToEngine(velocity);
    cp.normal = ToEngine(world.normal);
    cp.separation = world.separations[index];
    cp.normalForce = ToEngine((mp.normalImpulse * invDt) * world.normal);
    cp.tangentForce = ToEngine((mp.tangentImpulse * invDt) * b2Cross(world.normal, 1.0f));
    cp.friction = contact->GetFriction();
    cp.restitution = contact->GetRestitution();
    cp.id = mp.id.key;

    b2ContactModify modify;
    modify.restitution = contact->GetRestitution();
    modify.friction = entry.contact.m_baseFriction;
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
    entry.contact.UpdateModify(&modify);
}

}  // namespace orvix2d
