/*
 * Gives a solver contact its starting friction and surface speed, and later applies the values a
 * listener asks for.
 */
#include "engine/physics/b2contact.h"

#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

#include "engine/physics/b2convert.h"
#include "engine/physics/b2shape.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

b2Contact::b2Contact(::b2Contact* contact) : m_contact(contact) {
    ::b2Fixture* fixture1 = contact->GetFixtureA();
    ::b2Fixture* fixture2 = contact->GetFixtureB();
    const b2Shape* shape1 = b2Shape::FromFixture(fixture1);
    const b2Shape* shape2 = b2Shape::FromFixture(fixture2);
    // Frictions of 0.2 and 0.6 give 0.4. This replaces the friction the solver mixed itself, and
    // is kept so that a listener's value can be undone before the next evaluation.
    m_baseFriction = 0.5f * (shape1->GetFriction() + shape2->GetFriction());
    m_surfaceVelocity = shape1->GetSurfaceVelocity() + shape2->GetSurfaceVelocity();
    m_sensor = fixture1->IsSensor() || fixture2->IsSensor();
    contact->SetFriction(m_baseFriction);
    contact->SetTangentSpeed(m_surfaceVelocity);
}

// The two flags are handled separately, so a refused friction does not block the restitution.
// m_baseFriction is left alone.
void b2Contact::UpdateModify(const b2ContactModify* modify) {
    const wchar_t* caller = L"b2Contact::UpdateModify";
    if ((modify->flags & b2ContactModify::e_friction) &&
        CheckNonNegative(modify->friction, kLargestMagnitude, caller, L"friction"))
        m_contact->SetFriction(modify->friction);
    if ((modify->flags & b2ContactModify::e_restitution) &&
        CheckNonNegative(modify->restitution, kLargestMagnitude, caller, L"restitution"))
        m_contact->SetRestitution(modify->restitution);
}

}  // namespace orvix2d
