// What the world keeps about a touching contact beside the solver's own
// contact: the friction it starts each evaluation from, the surface speed,
// the points last reported and how often it was reported.
#pragma once

#include <cstdint>

#include <box2d/b2_collision.h>

#include "engine/physics/b2worldcallbacks.h"

class b2Contact;

namespace orvix2d {

class b2Contact {
public:
    // Friction is the mean of the shapes' frictions, the surface speed the
    // sum of theirs; the solver contact takes both.
    explicit b2Contact(::b2Contact* contact);

    // Applies a listener's record: flag 0x02 sets the friction (for this
    // evaluation), flag 0x01 the restitution (until replaced).
    void UpdateModify(const b2ContactModify* modify);

    ::b2Contact* GetSolverContact() const { return m_contact; }
    float GetBaseFriction() const { return m_baseFriction; }
    float GetSurfaceVelocity() const { return m_surfaceVelocity; }
    bool IsSensor() const { return m_sensor; }
    int32_t GetReportCount() const { return m_reportCount; }

private:
    friend class b2ContactManager;

    ::b2Contact* m_contact;
    float m_baseFriction;
    float m_surfaceVelocity;
    int32_t m_reportCount = 0;
    // The points reported last, with the impulses of the last solve.
    ::b2Manifold m_manifold;
    bool m_sensor;
    // Position in the manager's list of sensor contacts.
    uint32_t m_sensorSlot = 0;
};

}  // namespace orvix2d
