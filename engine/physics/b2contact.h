// What the world keeps about a touching contact beside the solver's own
// contact: the friction it starts each evaluation from, the surface speed,
// its kind (sensor or solid) and how often it was reported.
#pragma once

#include <cstdint>

#include "engine/physics/b2worldcallbacks.h"

class b2Contact;

namespace orvix2d {

class b2Contact {
public:
    // Friction is the mean of the shapes' frictions, the surface speed the
    // sum of theirs; the solver contact takes both. The kind is fixed here:
    // a sensor contact when either shape is a sensor.
    explicit b2Contact(::b2Contact* contact);

    // Applies a listener's record: flag 0x02 sets the friction (for this
    // evaluation), flag 0x01 the restitution (until replaced). A value that
    // is negative or not a finite number is refused (logged).
    void UpdateModify(const b2ContactModify* modify);

    float GetBaseFriction() const { return m_baseFriction; }
    float GetSurfaceVelocity() const { return m_surfaceVelocity; }
    bool IsSensor() const { return m_sensor; }
    int32_t GetReportCount() const { return m_reportCount; }

private:
    friend class b2ContactManagerImpl;

    ::b2Contact* m_contact;
    float m_baseFriction;
    float m_surfaceVelocity;
    int32_t m_reportCount = 0;
    bool m_sensor;
    // Position in the manager's list of sensor contacts.
    uint32_t m_sensorSlot = 0;
};

}  // namespace orvix2d
