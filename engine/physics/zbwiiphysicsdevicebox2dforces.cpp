// The per-body operations: forces, velocities, damping, placement, mass and
// the body switches. Bodies are chosen by one of four rules: each addressed
// body (A), the body of the index (B), the mean (C) or the sum (D) over the
// bone bodies for index -1.
#include <cmath>

#include "engine/app/entity.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2shape.h"
#include "engine/physics/b2world.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"

namespace {
// The vector getters return this when the entity or body is not found, so a caller cannot tell a
// missing body from one whose value is really zero.
const FVector3 kZero(0.0f, 0.0f, 0.0f);

// The z part of the cross product, positive for a counter-clockwise turn: r = (2, 0) and f = (0,
// 3) give 6.
float Cross(const FVector2& r, const FVector2& f) { return r.x * f.y - r.y * f.x; }

// Force at the centre of mass and the torque of the lever from the body's
// origin (not its centre of mass); wakes the body.
void PushAt(orvix2d::b2Body* body, const FVector2& force, const FVector2& lever) {
    // Static bodies are passed over silently; the calling method still reports what ForEachBody
    // returns.
    if (!body->IsDynamic()) return;
    body->WakeUp();
    body->ApplyForce(force, body->GetWorldCenter());
    // The force above acts through the centre of mass and turns nothing, so the turning part is
    // added on its own. Force (0, 10) with lever (0.5, 0) gives a torque of 5; a zero lever gives
    // none.
    float torque = Cross(lever, force);
    if (torque != 0.0f) body->ApplyTorque(torque);
}

FVector2 Vec2(const FVector3& v) { return FVector2(v.x, v.y); }
}  // namespace

// The record must not be null. An index outside the list gives null, and an entry inside it may
// hold a null body too, so callers test the result either way.
orvix2d::b2Body* ZBWiiPhysicsDeviceBox2D::BoneBodyAt(const EntityRecord* record, int body) const {
    if (body < 0 || body >= record->BoneBodies.GetCount()) return nullptr;
    return record->BoneBodies[body].pBody;
}

// Rule B. Accepts a null record, so callers can pass the result of FindEntity straight in. A
// negative index takes pBody, which may be null for an entity built from bones; an index from 0 up
// looks only in the bone list and does not fall back to pBody.
orvix2d::b2Body* ZBWiiPhysicsDeviceBox2D::IndexedBody(const EntityRecord* record, int body) const {
    if (!record) return nullptr;
    if (body < 0) return record->pBody;
    return BoneBodyAt(record, body);
}

// Rule C: the mean (Sum false) or rule D: the sum (Sum true) of a body value.
namespace {
// A single body answers for the entity whatever the index. Otherwise an index from 0 up uses the
// body the caller has already looked up, and a negative one combines the bones.
template <typename Record, typename Fn>
FVector3 Gather(const Record* record, int body, bool sum, Fn value, orvix2d::b2Body* indexed) {
    if (record->pBody) return value(record->pBody);
    if (body >= 0) return indexed ? value(indexed) : kZero;
    FVector3 total = kZero;
    int count = 0;
    for (int i = 0; i < record->BoneBodies.GetCount(); i++) {
        // Bones without a body are neither added nor counted. With three bones, one of them empty,
        // and values 2 and 4, the mean is 3 and the sum is 6.
        if (!record->BoneBodies[i].pBody) continue;
        FVector3 v = value(record->BoneBodies[i].pBody);
        total.x += v.x;
        total.y += v.y;
        total.z += v.z;
        count++;
    }
    // The count test avoids dividing by zero when no bone has a body; the result is then the zero
    // vector.
    if (!sum && count > 0) {
        total.x /= float(count);
        total.y /= float(count);
        total.z /= float(count);
    }
    return total;
}
}  // namespace

// Hands the explosion to the world and returns 1 whenever there is a world, whether or not a body
// was in reach.
int ZBWiiPhysicsDeviceBox2D::AddForce(const FVector3& center, float strength, float radius, uint32_t) {
    if (!m_pWorld) return 0;
    m_pWorld->ApplyExplosion(FVector2(center.x, center.y), strength, radius);
    return 1;
}

int ZBWiiPhysicsDeviceBox2D::AddForce(FEntity* entity, int body, const FVector3& force, uint32_t) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    // The zero lever means that the force pushes without turning.
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) { PushAt(b, Vec2(force), FVector2(0.0f, 0.0f)); });
}

int ZBWiiPhysicsDeviceBox2D::AddForceAtPosition(FEntity* entity, int body, const FVector3& force,
                                                const FVector3& position, uint32_t) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) {
        // The lever is worked out anew for each body, from its origin. With the origin at (1, 0),
        // position (3, 0) and force (0, 5), the lever is (2, 0) and the torque 10.
        FVector2 origin = b->GetPosition();
        PushAt(b, Vec2(force), FVector2(position.x - origin.x, position.y - origin.y));
    });
}

int ZBWiiPhysicsDeviceBox2D::AddForceAtLocalPosition(FEntity* entity, int body, const FVector3& force,
                                                     const FVector3& position, uint32_t) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    // Rotating the local position gives the lever from the origin directly, so no origin is
    // subtracted. On a body turned by 90 degrees, local (1, 0) becomes the lever (0, 1).
    return ForEachBody(record, body,
                       [&](orvix2d::b2Body* b) { PushAt(b, Vec2(force), b->GetWorldVector(Vec2(position))); });
}

int ZBWiiPhysicsDeviceBox2D::AddLocalForce(FEntity* entity, int body, const FVector3& force, uint32_t) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    // The force is rotated by each body's own angle, so differently turned bones are pushed in
    // different directions.
    return ForEachBody(record, body,
                       [&](orvix2d::b2Body* b) { PushAt(b, b->GetWorldVector(Vec2(force)), FVector2(0.0f, 0.0f)); });
}

int ZBWiiPhysicsDeviceBox2D::AddLocalForceAtPosition(FEntity* entity, int body, const FVector3& force,
                                                     const FVector3& position, uint32_t) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    // Mixed frames: the force is in the body's axes, while the position is a world point and only
    // needs the origin subtracted.
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) {
        FVector2 origin = b->GetPosition();
        PushAt(b, b->GetWorldVector(Vec2(force)), FVector2(position.x - origin.x, position.y - origin.y));
    });
}

int ZBWiiPhysicsDeviceBox2D::AddLocalForceAtLocalPosition(FEntity* entity, int body, const FVector3& force,
                                                          const FVector3& position, uint32_t) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    // Force and position are both in the body's axes, so both are rotated before the torque is
    // formed from them.
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) {
        PushAt(b, b->GetWorldVector(Vec2(force)), b->GetWorldVector(Vec2(position)));
    });
}

int ZBWiiPhysicsDeviceBox2D::AddTorque(FEntity* entity, int body, const FVector3& torque, uint32_t) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    // Only z matters, as bodies turn within the plane. The wake-up and the dynamic test repeat
    // what PushAt does, because this path does not go through it.
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) {
        if (!b->IsDynamic()) return;
        b->WakeUp();
        b->ApplyTorque(torque.z);
    });
}

int ZBWiiPhysicsDeviceBox2D::AddLocalTorque(FEntity* entity, int, const FVector3&, uint32_t) {
    return FindEntity(entity) ? 1 : 0;
}

// Adds the spin's share to the linear velocity, with the lever taken from the centre of mass. With
// v = (1, 0), w = 2, the centre at (0, 0) and the point (0, 1), the result is (-1, 0, 0). It
// follows rule B, so index -1 means pBody and not a mean over bones.
FVector3 ZBWiiPhysicsDeviceBox2D::GetPointVelocity(const FEntity* entity, int body, const FVector3& point) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    if (!b) return kZero;
    FVector2 v = b->GetLinearVelocity();
    FVector2 c = b->GetWorldCenter();
    float w = b->GetAngularVelocity();
    return FVector3(v.x - w * (point.y - c.y), v.y + w * (point.x - c.x), 0.0f);
}

int ZBWiiPhysicsDeviceBox2D::SetLinearVelocity(FEntity* entity, int body, const FVector3& velocity) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    // Bodies that are not dynamic are left as they are without changing the return value. Nothing
    // here calls WakeUp, unlike in the force methods.
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) {
        if (b->IsDynamic()) b->SetLinearVelocity(Vec2(velocity));
    });
}

FVector3 ZBWiiPhysicsDeviceBox2D::GetLinearVelocity(FEntity* entity, int body) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return kZero;
    // Rule C: for index -1 on a bone entity this is the plain mean, with every body counting the
    // same whatever its mass.
    return Gather(record, body, false, [](orvix2d::b2Body* b) {
        FVector2 v = b->GetLinearVelocity();
        return FVector3(v.x, v.y, 0.0f);
    }, BoneBodyAt(record, body));
}

int ZBWiiPhysicsDeviceBox2D::SetAngularVelocity(FEntity* entity, int body, const FVector3& velocity) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) {
        if (b->IsDynamic()) b->SetAngularVelocity(velocity.z);
    });
}

FVector3 ZBWiiPhysicsDeviceBox2D::GetAngularVelocity(FEntity* entity, int body) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return kZero;
    return Gather(record, body, false, [](orvix2d::b2Body* b) { return FVector3(0.0f, 0.0f, b->GetAngularVelocity()); },
                  BoneBodyAt(record, body));
}

int ZBWiiPhysicsDeviceBox2D::SetSurfaceVelocity(FEntity* entity, int body, int shape, const FVector3& velocity) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    // Shape -1 sets every shape of the body; any other number sets the first shape with that index
    // and stops. The speed is a single number carried in z.
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) {
        for (orvix2d::b2Shape* s = b->GetShapeList(); s; s = s->GetNext()) {
            if (shape != -1 && s->GetShapeIndex() != shape) continue;
            s->SetSurfaceVelocity(velocity.z);
            if (shape != -1) break;
        }
    });
}

FVector3 ZBWiiPhysicsDeviceBox2D::GetSurfaceVelocity(FEntity* entity, int body, int shape) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    if (!b) return kZero;
    for (orvix2d::b2Shape* s = b->GetShapeList(); s; s = s->GetNext()) {
        // The index is compared as it is, so -1 does not stand for every shape here as it does in
        // the setter.
        if (s->GetShapeIndex() == shape) return FVector3(0.0f, 0.0f, s->GetSurfaceVelocity());
    }
    return kZero;
}

// The setter reaches each addressed body, while the getter below reads one: for index -1 it
// returns the damping of pBody, or 0 if there is none.
int ZBWiiPhysicsDeviceBox2D::SetLinearDamping(FEntity* entity, int body, float damping) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) {
        if (b->IsDynamic()) b->SetLinearDamping(damping);
    });
}

float ZBWiiPhysicsDeviceBox2D::GetLinearDamping(FEntity* entity, int body) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    return b ? b->GetLinearDamping() : 0.0f;
}

int ZBWiiPhysicsDeviceBox2D::SetAngularDamping(FEntity* entity, int body, float damping) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) {
        if (b->IsDynamic()) b->SetAngularDamping(damping);
    });
}

float ZBWiiPhysicsDeviceBox2D::GetAngularDamping(FEntity* entity, int body) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    return b ? b->GetAngularDamping() : 0.0f;
}

FVector3 ZBWiiPhysicsDeviceBox2D::GetPosition(FEntity* entity, int body) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    if (!b) return kZero;
    // This is the body's origin, which differs from the centre of mass once that centre has been
    // moved.
    FVector2 p = b->GetPosition();
    return FVector3(p.x, p.y, 0.0f);
}

int ZBWiiPhysicsDeviceBox2D::SetPosition(FEntity* entity, int body, const FVector3& position) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    if (!b) return 0;
    // Position and angle are set together, so the current angle is passed back in to keep it.
    b->SetXForm(Vec2(position), b->GetAngle());
    return 1;
}

FVector3 ZBWiiPhysicsDeviceBox2D::GetAngle(FEntity* entity, int body) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    return b ? FVector3(0.0f, 0.0f, b->GetAngle()) : kZero;
}

FQuaternion ZBWiiPhysicsDeviceBox2D::GetRotation(FEntity* entity, int body) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    // A missing body gives an all-zero quaternion, which is not the identity, so callers can tell
    // it apart from a real rotation.
    if (!b) return FQuaternion(0.0f, 0.0f, 0.0f, 0.0f);
    // A turn about z by an angle has the sine of its half in z and the cosine in w: 90 degrees
    // gives about (0, 0, 0.707, 0.707).
    float half = b->GetAngle() * 0.5f;
    return FQuaternion(0.0f, 0.0f, std::sin(half), std::cos(half));
}

int ZBWiiPhysicsDeviceBox2D::SetRotation(FEntity* entity, int body, const FQuaternion& q) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    // Recovers the angle by the double-angle formulas, 2zw being its sine and ww - zz its cosine.
    // With z and w both about 0.707 this is atan2(1, 0), or 90 degrees. The x and y parts are
    // ignored, and whole turns are lost because atan2 stays within half a turn either way.
    if (b) b->SetXForm(b->GetPosition(), std::atan2(2.0f * q.z * q.w, q.w * q.w - q.z * q.z));
    return 0;
}

int ZBWiiPhysicsDeviceBox2D::SetMass(FEntity* entity, int body, float mass) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    if (!b) return 0;
    // Mass, centre and inertia are handed over as one set, so all three must be filled. The
    // inertia is read back from the body to carry it over, and the centre is put at the body's
    // origin.
    orvix2d::b2MassData data;
    data.mass = mass;
    data.center = FVector2(0.0f, 0.0f);
    data.I = b->GetInertia();
    b->SetMass(&data);
    return 1;
}

float ZBWiiPhysicsDeviceBox2D::GetMass(FEntity* entity, int body) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0.0f;
    // Rule D: bones of mass 2 and 3 give 5. Gather works on vectors, so the scalar travels in x.
    return Gather(record, body, true, [](orvix2d::b2Body* b) { return FVector3(b->GetMass(), 0.0f, 0.0f); },
                  BoneBodyAt(record, body))
        .x;
}

int ZBWiiPhysicsDeviceBox2D::SetBaryCenterAtLocalPosition(FEntity* entity, int body, const FVector3& center) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) {
        if (b->IsDynamic()) b->SetLocalCenter(Vec2(center));
    });
}

FVector3 ZBWiiPhysicsDeviceBox2D::GetBaryCenterAtLocalPosition(FEntity* entity, int body) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return kZero;
    // With one definite body the answer is that body's own local centre; only a bone entity asked
    // with -1 goes on to the mean below.
    if (record->pBody || body >= 0) {
        orvix2d::b2Body* b = record->pBody ? record->pBody : BoneBodyAt(record, body);
        if (!b) return kZero;
        const FVector2& c = b->GetLocalCenter();
        return FVector3(c.x, c.y, 0.0f);
    }
    // The bones have no common local frame, so their world centres are averaged and the entity's
    // position is subtracted, without undoing any rotation. Centres at (2, 0) and (4, 0) with the
    // entity at (1, 0, 5) give (2, 0, -5).
    FVector3 mean = Gather(record, -1, false, [](orvix2d::b2Body* b) {
        FVector2 c = b->GetWorldCenter();
        return FVector3(c.x, c.y, 0.0f);
    }, nullptr);
    const FVector3& p = entity->GetPosition();
    return FVector3(mean.x - p.x, mean.y - p.y, -p.z);
}

int ZBWiiPhysicsDeviceBox2D::SetBaryCenterAtPosition(FEntity* entity, int body, const FVector3& center) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    if (!b) return 0;
    // A world point becomes local only in the frame of one body, which is why this needs rule B
    // first. The local setter then does the work and skips a body that is not dynamic.
    FVector2 local = b->GetLocalPoint(Vec2(center));
    return SetBaryCenterAtLocalPosition(entity, body, FVector3(local.x, local.y, 0.0f));
}

FVector3 ZBWiiPhysicsDeviceBox2D::GetBaryCenterAtPosition(FEntity* entity, int body) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return kZero;
    // The mean of the centres is not weighted by mass, so for bones of unequal mass it is not
    // their common centre of mass.
    return Gather(record, body, false, [](orvix2d::b2Body* b) {
        FVector2 c = b->GetWorldCenter();
        return FVector3(c.x, c.y, 0.0f);
    }, BoneBodyAt(record, body));
}

int ZBWiiPhysicsDeviceBox2D::EnableGravity(FEntity* entity, int body, int enable) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) {
        if (!b->IsDynamic()) return;
        uint16_t flags = b->GetFlags();
        // The flag means no gravity, so enabling clears it and disabling sets it. The other bits
        // are kept by starting from the current flags.
        b->SetFlags(enable ? uint16_t(flags & ~orvix2d::b2Body::e_noGravityFlag) : uint16_t(flags | orvix2d::b2Body::e_noGravityFlag));
    });
}

int ZBWiiPhysicsDeviceBox2D::EnableFixedRotation(FEntity* entity, int body, int enable) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    return ForEachBody(record, body, [&](orvix2d::b2Body* b) {
        if (!b->IsDynamic()) return;
        uint16_t flags = b->GetFlags();
        // Here the flag has the same sense as the parameter, the reverse of EnableGravity.
        b->SetFlags(enable ? uint16_t(flags | orvix2d::b2Body::e_fixedRotationFlag)
                           : uint16_t(flags & ~orvix2d::b2Body::e_fixedRotationFlag));
    });
}

int ZBWiiPhysicsDeviceBox2D::EnableSleep(FEntity* entity, int body, int enable) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    if (!b) return 0;
    b->AllowSleeping(enable != 0);
    // Forbidding sleep concerns what comes next; the explicit wake makes sure a body already
    // asleep does not stay that way.
    if (!enable) b->WakeUp();
    return 1;
}

int ZBWiiPhysicsDeviceBox2D::EnableDynamic(FEntity* entity, int body, int enable) {
    orvix2d::b2Body* b = IndexedBody(FindEntity(entity), body);
    if (!b) return 0;
    if (enable) {
        b->SetMassFromShapes(0);
    } else {
        // Both velocities are cleared before the mass is changed, so the body carries no motion
        // into its new state.
        b->SetLinearVelocity(FVector2(0.0f, 0.0f));
        b->SetAngularVelocity(0.0f);
        b->SetMassFromShapes(1);
    }
    return 1;
}

int ZBWiiPhysicsDeviceBox2D::EnableCollision(FEntity* entityA, FEntity* entityB, int bodyA, int bodyB, int enable) {
    EntityRecord* a = FindEntity(entityA);
    EntityRecord* b = FindEntity(entityB);
    if (!a || !b || !m_pWorld) return 0;
    // The bodies of each side: the single body, every bone body (-1), or one.
    FTArray<orvix2d::b2Body*> bodiesA, bodiesB;
    // Both lists are collected before any pair is touched, so if either side yields no success the
    // world's pairs stay as they were.
    if (!ForEachBody(a, bodyA, [&](orvix2d::b2Body* x) { bodiesA.PushBack(x); }) ||
        !ForEachBody(b, bodyB, [&](orvix2d::b2Body* x) { bodiesB.PushBack(x); })) {
        return 0;
    }
    // Each body of one side is paired with each of the other: 2 bodies against 3 make 6 calls.
    for (int i = 0; i < bodiesA.GetCount(); i++) {
        for (int j = 0; j < bodiesB.GetCount(); j++) m_pWorld->EnableCollision(bodiesA[i], bodiesB[j], enable);
    }
    return 1;
}
