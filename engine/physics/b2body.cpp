/*
 * Wraps one Box2D body and keeps its own record of the mass, inertia, type and flags, because the
 * solver changes some of these by itself. Placement and velocity are not duplicated: setters check
 * a value and pass it on, and getters read it back from the solver body. Mass changes run through
 * SettleMass, which decides between static and moving, and PushMass, which hands the result over
 * and notes the inertia the solver keeps. While the world steps, changes to shapes and mass are
 * refused, and moves are queued with the world.
 */
#include "engine/physics/b2body.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include "engine/physics/b2alloc.h"
#include "engine/physics/b2convert.h"
#include "engine/physics/b2world.h"
#include "engine/system/textdevice.h"

namespace orvix2d {

// Only records the flags; the solver body is not altered here. No mass is taken from the
// definition either, so the body counts as static until its mass is set.
b2Body::b2Body(const b2BodyDef* def, b2World* world, ::b2Body* body)
    : m_body(body), m_world(world), m_userData(def->userData) {
    if (def->isSleeping) m_flags |= e_sleepFlag;
    if (def->allowSleep) m_flags |= e_allowSleepFlag;
    if (def->isBullet) m_flags |= e_bulletFlag;
    if (def->fixedRotation) m_flags |= e_fixedRotationFlag;
    if (def->noGravity) m_flags |= e_noGravityFlag;
    if (def->noAutoBullet) m_flags |= e_noAutoBulletFlag;
    if (def->noExplosion) m_flags |= e_noExplosionFlag;
    // Gives the world-box test a valid starting placement before the first step.
    m_xf0 = ToEngine(body->GetTransform());
}

b2Body::~b2Body() {}

// The solver body's user data must hold the wrapper for this to work; the game's own pointer is
// kept apart in m_userData.
b2Body* b2Body::FromSolverBody(::b2Body* body) { return reinterpret_cast<b2Body*>(body->GetUserData().pointer); }

b2Shape* b2Body::CreateShape(const b2ShapeDef* def) {
    if (m_world->SolverBusy()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2Body::CreateShape: the world is stepping\n");
        return nullptr;
    }
    b2Shape* shape = b2Shape::Create(def, this);
    if (!shape) return nullptr;
    // Numbered only once creation has succeeded, so a refused definition uses up no number.
    shape->m_order = m_world->m_nextOrder++;
    // Shapes keep the order in which they were made.
    b2Shape** link = &m_shapeList;
    while (*link) link = &(*link)->m_next;
    *link = shape;
    return shape;
}

void b2Body::DestroyShape(b2Shape* shape) {
    // A null shape or one of another body is ignored without a log entry.
    if (!shape || shape->m_body != this) return;
    if (m_world->SolverBusy()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2Body::DestroyShape: the world is stepping\n");
        return;
    }
    // The link is the pointer that leads to the shape, so removing the first shape needs no
    // special case.
    b2Shape** link = &m_shapeList;
    while (*link && *link != shape) link = &(*link)->m_next;
    if (!*link) return;
    *link = shape->m_next;
    // The table must not keep pairs of a shape that is gone.
    m_world->m_broadPhase.RemoveContactlessPair(shape);
    m_world->ForgetSensorChange(shape);
    {
        b2World::BusyScope busy(m_world);
        m_body->DestroyFixture(shape->m_fixture);
        // The solver recomputes the mass when a fixture goes; keep ours.
        PushMass();
    }
    // Freed last, because destroying the fixture can still report the end of its contacts.
    b2Delete(shape);
}

void b2Body::PushMass() {
    if (m_type == e_staticType) {
        // The awake state is read before SetType, which can change it. For a static body GetFlags
        // reports the sleep bit from m_flags alone, so it has to be right there.
        if (m_body->GetType() != b2_staticBody) {
            // A static body keeps the sleeping state it had.
            if (m_body->IsAwake()) {
                m_flags &= ~e_sleepFlag;
            } else {
                m_flags |= e_sleepFlag;
            }
            m_body->SetType(b2_staticBody);
        }
        m_I = 0.0f;
        m_invI = 0.0f;
        return;
    }
    if (m_body->GetType() != b2_dynamicBody) {
        m_body->SetType(b2_dynamicBody);
        // The solver wakes a body that turns dynamic; keep its sleeping state.
        if (m_flags & e_sleepFlag) m_body->SetAwake(false);
    }
    ::b2MassData md;
    md.mass = m_mass;
    md.center = ToSolver(m_localCenter);
    // The solver takes the inertia about the body origin and takes it back to
    // the centre with the same arithmetic as here; one that does not stay
    // positive there would stop it, so it gets none.
    const float shift = m_mass * b2Dot(md.center, md.center);
    // With mass 2, centre (3, 0) and a given inertia of 5, the shift is 18 and the solver is
    // handed 23; it takes the 18 off again and holds 5.
    md.I = m_givenI > 0.0f ? m_givenI + shift : 0.0f;
    // Float rounding can swallow a small inertia: adding 1 to a shift of 100000000 leaves
    // 100000000, and the difference is then zero.
    if (md.I > 0.0f && !(md.I - shift > 0.0f)) md.I = 0.0f;
    // The solver ignores mass data for a body that is not dynamic, so the type change above has to
    // come first.
    m_body->SetMassData(&md);
    // Keep the inertia the solver holds now, to the last bit; a body of
    // fixed rotation holds none there.
    const bool turns = (m_flags & e_fixedRotationFlag) == 0;
    m_I = turns && md.I > 0.0f ? md.I - shift : 0.0f;
    m_invI = m_I > 0.0f ? 1.0f / m_I : 0.0f;
}

bool b2Body::IsValidMass(const b2MassData* massData, const wchar_t* caller) {
    // The checks stop at the first value refused, so one bad definition logs one error.
    return CheckWithin(massData->mass, kLargestMagnitude, caller, L"mass") &&
           CheckWithin(massData->center, kLargestCoordinate, caller, L"centre of mass") &&
           CheckWithin(massData->I, kLargestMagnitude, caller, L"inertia");
}

void b2Body::SetMass(const b2MassData* massData) {
    if (m_world->SolverBusy()) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"b2Body::SetMass: the world is stepping\n");
        return;
    }
    if (!massData || !IsValidMass(massData, L"b2Body::SetMass")) return;
    // A change of type can end contacts, so the solver body is altered inside a busy scope.
    b2World::BusyScope busy(m_world);
    SetMassNow(massData);
}

void b2Body::SetMassNow(const b2MassData* massData) {
    m_mass = massData->mass > 0.0f ? massData->mass : 0.0f;
    m_invMass = m_mass > 0.0f ? 1.0f / m_mass : 0.0f;
    // Inertia handed in while the rotation is fixed counts as none, so a body without mass turns
    // static then, whatever inertia it was given.
    m_givenI = (m_flags & e_fixedRotationFlag) == 0 && massData->I > 0.0f ? massData->I : 0.0f;
    m_localCenter = massData->center;
    SettleMass();
}

void b2Body::SettleMass() {
    m_I = m_givenI;
    m_invI = m_givenI > 0.0f ? 1.0f / m_givenI : 0.0f;
    // Mass 0 with inertia 4 has an inverse inertia of 0.25, so the body moves and gets its mass of
    // 1 below; with inertia 0 as well it is static.
    m_type = (m_invMass == 0.0f && m_invI == 0.0f) ? e_staticType : e_dynamicType;
    if (m_type == e_dynamicType && !(m_mass > 0.0f)) {
        // The solver moves no body without mass: one that only turns gets a
        // mass of 1 there, so it gets it here as well.
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }
    PushMass();
}

void b2Body::SetMassFromShapes(int mode) {
    if (m_world->SolverBusy()) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"b2Body::SetMassFromShapes: the world is stepping\n");
        return;
    }
    float mass = 0.0f;
    float inertia = 0.0f;
    FVector2 center(0.0f, 0.0f);
    if (mode == 0) {
        for (b2Shape* s = m_shapeList; s; s = s->m_next) {
            if (s->IsSensor()) continue;
            b2MassData md;
            s->ComputeMass(&md);
            mass += md.mass;
            // Summed weighted by mass and divided once at the end: mass 1 at x = 0 and mass 3 at x
            // = 4 give 12 / 4 = 3.
            center = center + FVector2(md.mass * md.center.x, md.mass * md.center.y);
            inertia += md.I;
        }
    }
    if (mass > 0.0f) center = FVector2(center.x / mass, center.y / mass);
    // Tested on the totals, since shapes that are finite one by one can still overflow when added
    // up.
    if (!std::isfinite(mass) || !std::isfinite(inertia) || !Within(center, kLargestCoordinate)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"b2Body::SetMassFromShapes: the shapes' mass is out of range\n");
        mass = 0.0f;
        inertia = 0.0f;
        center = FVector2(0.0f, 0.0f);
    }
    m_mass = mass;
    m_invMass = mass > 0.0f ? 1.0f / mass : 0.0f;
    m_givenI = 0.0f;
    if (inertia > 0.0f && (m_flags & e_fixedRotationFlag) == 0) {
        // The shapes give the inertia about the origin; keep it about the centre.
        m_givenI = inertia - mass * (center.x * center.x + center.y * center.y);
        // An inertia of 20 about the origin, with mass 2 and centre (3, 0), leaves 20 - 18 = 2.
        // Rounding can bring the difference to zero or below, which counts as no inertia.
        if (!(m_givenI > 0.0f)) m_givenI = 0.0f;
    }
    m_localCenter = center;
    b2World::BusyScope busy(m_world);
    SettleMass();
}

void b2Body::SetLocalCenter(const FVector2& localCenter) {
    b2MassData md;
    md.mass = m_mass;
    md.center = localCenter;
    // The given inertia is used instead of m_I, which carries the solver's rounding, so moving the
    // centre repeatedly does not pile up errors.
    md.I = m_givenI;
    SetMass(&md);
}

bool b2Body::ShapesInRange(const b2XForm& xf0, const b2XForm& xf1) const {
    const ::b2Transform t0 = ToSolver(xf0);
    const ::b2Transform t1 = ToSolver(xf1);
    for (const b2Shape* s = m_shapeList; s; s = s->m_next) {
        ::b2AABB box0, box1;
        const ::b2Shape* geometry = s->m_fixture->GetShape();
        geometry->ComputeAABB(&box0, t0, 0);
        geometry->ComputeAABB(&box1, t1, 0);
        // The sweep is taken as the one box around the shape's boxes at both ends.
        box0.Combine(box1);
        if (!m_world->m_broadPhase.InRange(ToEngine(box0))) return false;
    }
    // A body without shapes is in range wherever it is.
    return true;
}

void b2Body::Freeze() {
    // SetFlags preserves this bit, so it cannot thaw the body.
    m_flags |= e_frozenFlag;
    m_body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    m_body->SetAngularVelocity(0.0f);
    // A disabled solver body has no proxies and takes no part in the step.
    m_body->SetEnabled(false);
}

bool b2Body::SetXForm(const FVector2& position, float angle) {
    if (IsFrozen()) return false;
    if (!CheckWithin(position, kLargestMagnitude, L"b2Body::SetXForm", L"position") ||
        !CheckWithin(angle, kLargestMagnitude, L"b2Body::SetXForm", L"angle"))
        return false;
    if (m_world->SolverBusy()) {
        // A later request during the same step overwrites these values. The true returned here
        // means the move was accepted; the shapes have not been tested against the world box yet.
        m_pendingPosition = position;
        m_pendingAngle = angle;
        m_world->QueueMove(this);
        return true;
    }
    m_body->SetTransform(ToSolver(position), angle);
    // Setting the transform also refreshed the solver's boxes, so ray casts can use them again.
    if (m_boxesStale) m_world->ForgetStaleBoxes(this);
    const b2XForm xf = GetXForm();
    // The same placement is passed twice because a direct move has no path to sweep.
    if (!ShapesInRange(xf, xf)) {
        b2World::BusyScope busy(m_world);
        Freeze();
        return false;
    }
    return true;
}

b2XForm b2Body::GetXForm() const { return ToEngine(m_body->GetTransform()); }
FVector2 b2Body::GetPosition() const { return ToEngine(m_body->GetPosition()); }
float b2Body::GetAngle() const { return m_body->GetAngle(); }
// Worked out from our own centre, because the solver resets the centre of a static body to its
// origin.
FVector2 b2Body::GetWorldCenter() const { return ToEngine(m_body->GetWorldPoint(ToSolver(m_localCenter))); }

void b2Body::SetLinearVelocity(const FVector2& v) {
    if (CheckWithin(v, kLargestMagnitude, L"b2Body::SetLinearVelocity", L"velocity"))
        m_body->SetLinearVelocity(ToSolver(v));
}

FVector2 b2Body::GetLinearVelocity() const { return ToEngine(m_body->GetLinearVelocity()); }

void b2Body::SetAngularVelocity(float omega) {
    if (CheckWithin(omega, kLargestMagnitude, L"b2Body::SetAngularVelocity", L"velocity"))
        m_body->SetAngularVelocity(omega);
}

float b2Body::GetAngularVelocity() const { return m_body->GetAngularVelocity(); }

namespace {
// A force or impulse and the point it acts at; logged under caller when refused.
bool ValidPush(const FVector2& push, const FVector2& point, const wchar_t* caller) {
    return CheckWithin(push, kLargestMagnitude, caller, L"push") &&
           CheckWithin(point, kLargestMagnitude, caller, L"point");
}
}  // namespace

void b2Body::ApplyForce(const FVector2& force, const FVector2& point) {
    // The solver ignores a force on a body that is not dynamic.
    if (ValidPush(force, point, L"b2Body::ApplyForce")) m_body->ApplyForce(ToSolver(force), ToSolver(point), true);
}

void b2Body::ApplyTorque(float torque) {
    if (CheckWithin(torque, kLargestMagnitude, L"b2Body::ApplyTorque", L"torque")) m_body->ApplyTorque(torque, true);
}

void b2Body::ApplyImpulse(const FVector2& impulse, const FVector2& point) {
    if (ValidPush(impulse, point, L"b2Body::ApplyImpulse"))
        m_body->ApplyLinearImpulse(ToSolver(impulse), ToSolver(point), true);
}

FVector2 b2Body::GetWorldPoint(const FVector2& localPoint) const {
    return ToEngine(m_body->GetWorldPoint(ToSolver(localPoint)));
}
FVector2 b2Body::GetWorldVector(const FVector2& localVector) const {
    return ToEngine(m_body->GetWorldVector(ToSolver(localVector)));
}
FVector2 b2Body::GetLocalPoint(const FVector2& worldPoint) const {
    return ToEngine(m_body->GetLocalPoint(ToSolver(worldPoint)));
}
FVector2 b2Body::GetLocalVector(const FVector2& worldVector) const {
    return ToEngine(m_body->GetLocalVector(ToSolver(worldVector)));
}
FVector2 b2Body::GetLinearVelocityFromWorldPoint(const FVector2& worldPoint) const {
    return ToEngine(m_body->GetLinearVelocityFromWorldPoint(ToSolver(worldPoint)));
}
FVector2 b2Body::GetLinearVelocityFromLocalPoint(const FVector2& localPoint) const {
    return ToEngine(m_body->GetLinearVelocityFromLocalPoint(ToSolver(localPoint)));
}

float b2Body::GetLinearDamping() const { return m_body->GetLinearDamping(); }
float b2Body::GetAngularDamping() const { return m_body->GetAngularDamping(); }

void b2Body::SetLinearDamping(float damping) {
    if (CheckNonNegative(damping, kLargestMagnitude, L"b2Body::SetLinearDamping", L"damping"))
        m_body->SetLinearDamping(damping);
}

void b2Body::SetAngularDamping(float damping) {
    if (CheckNonNegative(damping, kLargestMagnitude, L"b2Body::SetAngularDamping", L"damping"))
        m_body->SetAngularDamping(damping);
}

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
        // A body that may not sleep must not stay asleep, and our own sleep bit has to go too.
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
    // Read from the solver, since the bullet state may have changed without a call to SetBullet.
    if (m_body->IsBullet()) {
        flags |= e_bulletFlag;
    } else {
        flags &= ~e_bulletFlag;
    }
    return flags;
}

void b2Body::SetFlags(uint16_t flags) {
    const uint16_t fixedBits = e_frozenFlag | e_islandFlag;
    // A frozen body (0x0002) asked for 0x0010 ends up with 0x0012.
    flags = static_cast<uint16_t>((flags & ~fixedBits) | (m_flags & fixedBits));
    // Compared with the live state, not with m_flags, whose sleep and bullet bits may be out of
    // date. Going from 0x0018 to 0x0010 changes only 0x0008, so the body is woken and nothing else
    // is touched.
    const uint16_t old = GetFlags();
    const uint16_t changed = old ^ flags;
    // Stored before the solver calls, because PushMass below reads the fixed-rotation bit from
    // m_flags.
    m_flags = flags;
    if (changed & e_allowSleepFlag) m_body->SetSleepingAllowed((flags & e_allowSleepFlag) != 0);
    if (changed & e_sleepFlag) m_body->SetAwake((flags & e_sleepFlag) == 0);
    if (changed & e_bulletFlag) m_body->SetBullet((flags & e_bulletFlag) != 0);
    if (changed & e_noGravityFlag) m_body->SetGravityScale((flags & e_noGravityFlag) ? 0.0f : 1.0f);
    if (changed & e_fixedRotationFlag) {
        if (m_world->SolverBusy()) {
            FtLogf(FTextDevice::FORMAT_WARNING, L"b2Body::SetFlags: fixed rotation cannot change while the world steps\n");
            // The bit is known to differ, so flipping it restores the old value; the other changes
            // above stand.
            m_flags ^= e_fixedRotationFlag;
            return;
        }
        // The solver recomputes the mass when the flag changes; keep ours.
        m_body->SetFixedRotation((flags & e_fixedRotationFlag) != 0);
        b2World::BusyScope busy(m_world);
        // Fixing the rotation brings m_I to zero, and releasing it brings the inertia back from
        // m_givenI.
        PushMass();
    }
}

void b2Body::SynchronizeSolverShapes() {
    if (m_world->SolverBusy()) {
        // The solver's tree keeps the old boxes for now; ray casts must not
        // trust them.
        m_world->MarkStaleBoxes(this);
        return;
    }
    // Setting the placement the body already has moves nothing but makes the solver recompute the
    // shapes' boxes.
    m_body->SetTransform(m_body->GetPosition(), m_body->GetAngle());
    if (m_boxesStale) m_world->ForgetStaleBoxes(this);
}

}  // namespace orvix2d
