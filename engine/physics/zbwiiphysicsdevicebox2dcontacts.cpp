// The device as contact and boundary listener, its ray casts and its debug
// drawing of every shape's outline.
#include <cmath>

#include "engine/app/entity.h"
#include "engine/graphics/graphicsprogram.h"
#include "engine/graphics/scene.h"
#include "engine/math/color.h"
#include "engine/math/ray.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2shape.h"
#include "engine/physics/b2world.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/render/graphicsdevice.h"

namespace {
// Rays reach this many direction lengths.
constexpr float kRayReach = 100.0f;
// Both ray casts pass this same mask, so the single-hit and the list version consider the same
// shapes.
constexpr unsigned int kAllCategories = 0x7FFF;

const FColor::COLOR kSleepingColor = FColor::COLOR(0xFF80FF80u);
const FColor::COLOR kBulletColor = FColor::COLOR(0xFFFF0000u);
const FColor::COLOR kShapeColor = FColor::COLOR(0xFFFFFF80u);

// Gives null for a missing body and for a body without user data, so callers must test the result.
// The cast is unchecked: whatever is stored as a body's user data has to be an EntityRecord.
FEntity* EntityOf(const orvix2d::b2Body* body) {
    auto* record = static_cast<ZBWiiPhysicsDeviceBox2D::EntityRecord*>(body ? body->GetUserData() : nullptr);
    return record ? record->pEntity : nullptr;
}

// Reads the flag at the moment of the call, so the answer can change while event handlers run.
// Unlike EntityOf it needs a body that is not null.
bool BeingDestroyed(const orvix2d::b2Body* body) { return (body->GetFlags() & orvix2d::b2Body::e_destroyFlag) != 0; }

FVector3 To3(const FVector2& v) { return FVector3(v.x, v.y, 0.0f); }

// Points and colours grow in step, two of each per line, because the final draw passes them as
// parallel arrays.
void AddLine(FTArray<FVector3>& points, FTArray<FColor>& colors, const FVector3& a, const FVector3& b, FColor c) {
    points.PushBack(a);
    points.PushBack(b);
    colors.PushBack(c);
    colors.PushBack(c);
}
}  // namespace

// Searches the owner's bone list for the body. The result is -1 for no body, no record, or a body
// that is not in the list, which covers an entity whose single body is held in pBody alone.
int32_t ZBWiiPhysicsDeviceBox2D::BodyNumber(const orvix2d::b2Body* body) {
    auto* record = static_cast<const EntityRecord*>(body ? body->GetUserData() : nullptr);
    if (!record) return -1;
    for (int i = 0; i < record->BoneBodies.GetCount(); i++) {
        if (record->BoneBodies[i].pBody == body) return i;
    }
    return -1;
}

// The three callbacks differ only in the kind they pass on; HandleContact does the filtering and
// the reporting for all of them.
void ZBWiiPhysicsDeviceBox2D::Add(const orvix2d::b2ContactPoint* point, orvix2d::b2ContactModify& modify) {
    HandleContact(point, modify, CONTACT_ADDED);
}

void ZBWiiPhysicsDeviceBox2D::Persist(const orvix2d::b2ContactPoint* point, orvix2d::b2ContactModify& modify) {
    HandleContact(point, modify, CONTACT_PERSISTING);
}

void ZBWiiPhysicsDeviceBox2D::Remove(const orvix2d::b2ContactPoint* point, orvix2d::b2ContactModify& modify) {
    HandleContact(point, modify, CONTACT_REMOVED);
}

// Reports one contact point to up to two entities, then lets them change friction and restitution.
// References are held from before the first event until the last use of either entity, so any new
// early return between those points must release them.
void ZBWiiPhysicsDeviceBox2D::HandleContact(const orvix2d::b2ContactPoint* c, orvix2d::b2ContactModify& m, CONTACT_TYPE kind) {
    if (!c || !c->shape1 || !c->shape2) return;
    orvix2d::b2Shape* s1 = c->shape1;
    orvix2d::b2Shape* s2 = c->shape2;
    orvix2d::b2Body* b1 = s1->GetBody();
    orvix2d::b2Body* b2 = s2->GetBody();
    // One body being destroyed is not enough to stop here: a sensor on the surviving body can
    // still get its trigger event for the other one.
    if ((BeingDestroyed(b1) && BeingDestroyed(b2)) || m_Stopped) return;
    FEntity* e1 = EntityOf(b1);
    FEntity* e2 = EntityOf(b2);
    // The flags are read once, before any handler runs, so a handler that changes them does not
    // affect the rest of this contact.
    uint32_t f1 = e1 ? e1->GetEntityPhysicsFlags() : 0;
    uint32_t f2 = e2 ? e2->GetEntityPhysicsFlags() : 0;
    uint32_t any = f1 | f2;
    const uint32_t reported =
        FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_TRIGGER | FEntity::PHYSICS_CONTACT_MODIFY;
    // One interested side is enough to go on; when neither asks for reports, the reference
    // counting and the record filling are skipped.
    if (!(any & reported)) return;
    // Both entities stay alive through the reports, whatever the handlers do.
    if (e1) e1->AddRef();
    if (e2) e2->AddRef();
    if (any & (FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_TRIGGER)) {
        // Indices and velocities are sampled before the first event, so the second side is told
        // the same values even if the first handler changes a body's motion.
        int32_t body1 = BodyNumber(b1), body2 = BodyNumber(b2);
        int32_t shape1 = s1->GetShapeIndex(), shape2 = s2->GetShapeIndex();
        FVector2 v1 = b1->GetLinearVelocity(), v2 = b2->GetLinearVelocity();
        float w1 = b1->GetAngularVelocity(), w2 = b2->GetAngularVelocity();
        Contact record;
        // These fields are filled once and shared by both events. Normal, forces and relative
        // velocity are not flipped for the second side, and anything a handler writes into them is
        // seen by the next one.
        record.Position = To3(c->position);
        record.Normal = To3(c->normal);
        record.Separation = c->separation;
        record.NormalForce = To3(c->normalForce);
        record.TangentForce = To3(c->tangentForce);
        record.RelativeVelocity = To3(c->velocity);
        // Whether a body is being destroyed is asked afresh for each side: a
        // handler of the first side may remove either entity.
        auto side = [&](FEntity* own, FEntity* other, orvix2d::b2Shape* ownShape, orvix2d::b2Shape* otherShape,
                        const FVector2& ownV, const FVector2& otherV, float ownW, float otherW, int32_t ownBody,
                        int32_t otherBody, int32_t ownIndex, int32_t otherIndex, uint32_t ownFlags) {
            record.OwnLinearVelocity = To3(ownV);
            record.OtherLinearVelocity = To3(otherV);
            record.OwnAngularVelocity = FVector3(0.0f, 0.0f, ownW);
            record.OtherAngularVelocity = FVector3(0.0f, 0.0f, otherW);
            record.OwnBody = ownBody;
            record.OtherBody = otherBody;
            record.OwnShape = record.Shape = ownIndex;
            record.OtherShape = record.OtherShapeAgain = otherIndex;
            record.pOther = other;
            // Only the sensor's side is told about a solid shape. If s1 is a sensor and s2 is
            // solid, e1 can get a trigger event and e2 gets nothing; two sensors produce no event
            // on either side.
            if (ownShape->IsSensor() && !otherShape->IsSensor()) {
                // Only the sensor's own body must still be alive. An entity is not triggered by
                // its own shapes.
                if (!BeingDestroyed(ownShape->GetBody()) && (ownFlags & FEntity::PHYSICS_TRIGGER) && own != other) {
                    // State holds the contact kind plus one just while the trigger event runs, and
                    // goes back to 0 afterwards.
                    record.State = uint32_t(kind) + 1;
                    RaiseEntityEvent(own, FEntity::EventIDTrigger, &record);
                    record.State = 0;
                }
            } else if (!BeingDestroyed(b1) && !BeingDestroyed(b2) && !ownShape->IsSensor() && !otherShape->IsSensor() &&
                       (ownFlags & FEntity::PHYSICS_CONTACTS)) {
                // A contact event needs two solid shapes and two living bodies. There is no test
                // for own against other here, so two touching bodies of one entity raise it twice
                // on that entity, once per side.
                RaiseEntityEvent(own, FEntity::EventIDContact, &record);
            }
        };
        // The first entity's handlers finish before the second side is looked at. The second call
        // swaps every pair of arguments so that own and other stay correct.
        if (e1) side(e1, e2, s1, s2, v1, v2, w1, w2, body1, body2, shape1, shape2, f1);
        if (e2) side(e2, e1, s2, s1, v2, v1, w2, w1, body2, body1, shape2, shape1, f2);
    }
    if (any & FEntity::PHYSICS_CONTACT_MODIFY) {
        // Both entities edit the same record, so the second sees the first one's changes and the
        // last write wins: friction set to 0.2 by e1 and then 0.8 by e2 ends as 0.8.
        ContactModify record;
        record.RelativeVelocity = To3(m.velocity);
        record.Friction = m.friction;
        record.Restitution = m.restitution;
        if (e1 && (f1 & FEntity::PHYSICS_CONTACT_MODIFY)) RaiseEntityEvent(e1, FEntity::EventIDContactModify, &record);
        if (e2 && (f2 & FEntity::PHYSICS_CONTACT_MODIFY)) RaiseEntityEvent(e2, FEntity::EventIDContactModify, &record);
        // A value is copied back only when its flag is set, so a handler that changes Friction
        // without USE_FRICTION has no effect. RelativeVelocity is for reading and is not copied
        // back.
        if (record.Flags & ContactModify::USE_FRICTION) {
            m.friction = record.Friction;
            m.flags |= orvix2d::b2ContactModify::e_friction;
        }
        if (record.Flags & ContactModify::USE_RESTITUTION) {
            m.restitution = record.Restitution;
            m.flags |= orvix2d::b2ContactModify::e_restitution;
        }
    }
    // Balances the AddRef calls above, also when both sides are the same entity. Neither pointer
    // may be used after this.
    if (e2) e2->Release();
    if (e1) e1->Release();
}

// Only queues the entity instead of removing it during the callback. The list holds one reference
// for each queued entity.
void ZBWiiPhysicsDeviceBox2D::Violation(orvix2d::b2Body* body) {
    FEntity* entity = EntityOf(body);
    if (!entity) return;
    // Several bodies of one entity may leave the world, yet it must be queued and referenced only
    // once.
    for (int i = 0; i < m_apPendingRemovals.GetCount(); i++) {
        if (m_apPendingRemovals[i] == entity) return;
    }
    entity->AddRef();
    m_apPendingRemovals.PushBack(entity);
}

void ZBWiiPhysicsDeviceBox2D::FillHit(const orvix2d::b2RayCastData& data, Hit* hit) const {
    hit->pEntity = EntityOf(data.body);
    hit->Body = BodyNumber(data.body);
    hit->Shape = data.shapeIndex;
    hit->Point = To3(data.point);
    hit->Normal = To3(data.normal);
}

// Works in the plane, ignoring the ray's z. Returns 1 with the hit filled, or 0 with the hit left
// untouched.
int ZBWiiPhysicsDeviceBox2D::Raycast(const FRay& ray, Hit* hit) {
    if (!m_pWorld || !hit) return 0;
    FVector2 start(ray.origin.x, ray.origin.y);
    // The direction is not normalised, so its length scales the reach: (1, 0) covers 100 units and
    // (0.5, 0) covers 50.
    FVector2 delta(ray.direction.x * kRayReach, ray.direction.y * kRayReach);
    orvix2d::b2RayCastData data;
    if (!m_pWorld->RayCast(start, delta, data, kAllCategories)) return 0;
    FillHit(data, hit);
    return 1;
}

// Appends to the caller's list and returns its total size, not the number of new hits. With 2
// entries present and 3 found, slots 2 to 4 are filled and 5 is returned.
int ZBWiiPhysicsDeviceBox2D::Raycast(const FRay& ray, FTArray<Hit>& hits) {
    if (!m_pWorld) return hits.GetCount();
    FVector2 start(ray.origin.x, ray.origin.y);
    FVector2 delta(ray.direction.x * kRayReach, ray.direction.y * kRayReach);
    // The result array is a member reused between calls, so it is emptied first to keep earlier
    // results out of this one.
    m_RayResults.Empty(-1);
    m_pWorld->RayCast(start, delta, m_RayResults, kAllCategories);
    int first = hits.GetCount();
    // All the room is made before the loop because FillHit writes through pointers into the array,
    // which a later resize could move.
    if (m_RayResults.GetCount() > 0) hits.Resize(first + m_RayResults.GetCount(), 0);
    for (int i = 0; i < m_RayResults.GetCount(); i++) {
        hits[first + i] = Hit();
        FillHit(m_RayResults[i], &hits[first + i]);
    }
    m_RayResults.Empty(-1);
    return hits.GetCount();
}

// Collects the outlines of all circles and polygons into one list in world coordinates and draws
// them with a single call. Shapes of other types are skipped.
void ZBWiiPhysicsDeviceBox2D::DrawDebugVisualization(FScene* scene) const {
    if (!m_pWorld || !scene) return;
    FTArray<FVector3> points;
    FTArray<FColor> colors;
    points.SetGrow(1);
    colors.SetGrow(1);
    for (orvix2d::b2Body* body = m_pWorld->GetBodyList(); body; body = body->GetNext()) {
        for (orvix2d::b2Shape* shape = body->GetShapeList(); shape; shape = shape->GetNext()) {
            if (shape->GetType() == orvix2d::e_circleShape) {
                auto* circle = static_cast<orvix2d::b2CircleShape*>(shape);
                FVector2 c = body->GetWorldPoint(circle->GetLocalPosition());
                float r = circle->GetRadius();
                // A tenth of a full turn in radians. The circle becomes ten segments starting at
                // (c.x, c.y + r), and the tenth ends where the first began.
                const float step = 0.62831855f;
                FColor color = body->IsSleeping() ? kSleepingColor : body->IsBullet() ? kBulletColor : kShapeColor;
                for (int k = 0; k < 10; k++) {
                    FVector3 a(std::sin(k * step) * r + c.x, std::cos(k * step) * r + c.y, 0.0f);
                    FVector3 b(std::sin((k + 1) * step) * r + c.x, std::cos((k + 1) * step) * r + c.y, 0.0f);
                    AddLine(points, colors, a, b, color);
                }
            } else if (shape->GetType() == orvix2d::e_polygonShape) {
                auto* polygon = static_cast<orvix2d::b2PolygonShape*>(shape);
                // The order decides the colour: sleeping wins over everything, and a static body
                // keeps the plain colour even if it is marked as a bullet.
                FColor color = body->IsSleeping() ? kSleepingColor
                               : body->IsStatic() ? kShapeColor
                               : body->IsBullet() ? kBulletColor
                                                  : kShapeColor;
                int n = polygon->GetVertexCount();
                const FVector2* v = polygon->GetVertices();
                for (int i = 0; i < n; i++) {
                    // The modulo closes the outline: with four vertices the last line runs from
                    // vertex 3 to vertex 0. With none the loop does not run, so there is no
                    // division by zero.
                    AddLine(points, colors, To3(body->GetWorldPoint(v[i])), To3(body->GetWorldPoint(v[(i + 1) % n])),
                            color);
                }
            }
        }
    }
    FGraphicsDevice* device = scene->GetGraphicsDevice();
    if (points.GetCount() == 0 || !device) return;
    const auto vertex = FGraphicsProgram::TYPE_VERTEX;
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Counts are in registers of four floats, so a matrix takes four: projection fills 0 to 3 and
    // view 8 to 11.
    device->SetProgramConstantF(vertex, 0, *scene->GetProjectionMatrixPtr(), 4);
    device->SetProgramConstantF(vertex, 8, *scene->GetViewMatrixPtr(), 4);
    device->SetProgramConstantF(vertex, 30, ones, 1);
    device->SetProgramConstantF(vertex, 33, zeros, 1);
    for (uint32_t r = 40; r <= 43; r++) device->SetProgramConstantF(vertex, r, zeros, 1);
    // Identity, because the points were already moved to world space while they were collected.
    device->SetProgramConstantF(vertex, 16, FMatrix4::IDENTITY, 4);
    // The count is in lines, hence half the points, while the colours are one per point.
    device->DrawLines(points.GetData(), uint32_t(points.GetCount() / 2), colors.GetData());
}
