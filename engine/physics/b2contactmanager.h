// Sits between the solver's contact callbacks and the world's listeners:
// keeps contactless pairs apart, gives contacts the game's friction and
// surface speed, and turns the solver's manifolds into per-point Add,
// Persist and Remove reports with a modification record.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <box2d/b2_world_callbacks.h>

#include "engine/physics/b2contact.h"

namespace orvix2d {

class b2World;

class b2ContactManager : public ::b2ContactFilter, public ::b2ContactListener {
public:
    explicit b2ContactManager(b2World* world);

    bool ShouldCollide(::b2Fixture* fixtureA, ::b2Fixture* fixtureB) override;
    void BeginContact(::b2Contact* contact) override;
    void EndContact(::b2Contact* contact) override;
    void PreSolve(::b2Contact* contact, const ::b2Manifold* oldManifold) override;
    void PostSolve(::b2Contact* contact, const ::b2ContactImpulse* impulse) override;

    // Reports the points of the touching sensor contacts; once per step,
    // after the solver ran (sensor contacts have no points in the solver).
    void ReportSensors();
    // Forgets every contact (the solver world was replaced).
    void Clear();
    int32_t GetTouchingCount() const { return static_cast<int32_t>(m_contacts.size()); }

private:
    enum Kind { e_add, e_persist, e_remove };

    b2Contact* Find(::b2Contact* contact);
    b2Contact* Insert(::b2Contact* contact);
    void ReportPoint(Kind kind, b2Contact& contact, const ::b2Manifold& manifold, const ::b2WorldManifold& world,
                     int32_t index);
    void ReportRemoved(b2Contact& contact, const ::b2Manifold& manifold, const bool* kept);

    b2World* m_world;
    std::unordered_map<::b2Contact*, b2Contact> m_contacts;
    std::vector<b2Contact*> m_sensors;
};

}  // namespace orvix2d
