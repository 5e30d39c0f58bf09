// The device's entity records and the bodies and shapes made from an
// entity's collision geometry; the collision filter.
#include <cmath>

#include "engine/app/entity.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/class.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2shape.h"
#include "engine/physics/b2world.h"
#include "engine/physics/material.h"
#include "engine/physics/physicspartquery.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/textdevice.h"

namespace {
// Geometry shape flags that keep a shape out of the physics world.
constexpr uint8_t kNotPhysics =
    FGeometry::SHAPE_OVERLAP | FGeometry::SHAPE_IGNORE | FGeometry::SHAPE_NOT_PHYSICS;
// ShouldCollide needs a bit shared by both categories. Fixed shapes carry bits 0 and 1 and moving
// shapes only bit 0, so by default every pairing passes on bit 0. Bit 1 lets a category set
// through SetCollisionMask single out fixed shapes: 2 & 3 = 2 collides, 2 & 1 = 0 does not.
constexpr uint16_t kFixedCategory = 3;
constexpr uint16_t kMovingCategory = 1;
// Bit 15 is left out, so a category of 0x8000 alone is masked to 0 and collides with nothing.
constexpr uint16_t kAllMask = 0x7FFF;
// The most shapes a body can tell apart by its index byte.
constexpr int kMaxShapeIndex = 255;

// Rounds a coordinate to a multiple of 0.00001 (after cutting below a
// millionth), so that vertices computed through different placements agree.
float SnapCoordinate(float v) {
    // Worked in double so that the scaled value keeps its digits. 0.1234567 becomes 123456, then
    // floor(12345.6 + 0.5) = 12346, giving 0.12346; the same value negated gives -0.12346.
    double n = std::trunc(double(v) * 1000000.0);
    return float(std::floor(n * 0.1 + 0.5) * 0.00001);
}

// The offsets of a shape's vertices from the placement origin, before snapping.
int ShapeVertices(const FGeometry::Shape2D* shape, const FMatrix4& placement, const FVector2& origin,
                  FVector2* out) {
    // The shape is turned by its own angle, then moved to its own position, then placed by the
    // entity's transform. The order of the products matters: swapping the first two would swing
    // the shape around the geometry's origin.
    FMatrix4 rotation, translation, local, s;
    FtMatrixRotationZ(&rotation, shape->Angle);
    FtMatrixTranslation(&translation, shape->Position.x, shape->Position.y, 0.0f);
    FtMatrixMultiply(&local, &rotation, &translation);
    FtMatrixMultiply(&s, &local, &placement);
    int count = 0;
    if (shape->Type == FGeometry::TYPE_RECTANGLE) {
        const auto* rect = static_cast<const FGeometry::RectangleShape*>(shape);
        float hw = rect->HalfSize.x, hh = rect->HalfSize.y;
        // These corners run clockwise with y pointing up; FinishPolygon reverses them unless the
        // placement mirrors the shape.
        const FVector2 corners[4] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
        for (; count < 4; count++) FtVec2TransformCoord(&out[count], &corners[count], &s);
    } else {
        const auto* poly = static_cast<const FGeometry::PolygonShape*>(shape);
        int n = poly->GetSafeVertexCount();
        for (; count < n; count++) FtVec2TransformCoord(&out[count], &poly->Vertices[count], &s);
    }
    // Only the placement's origin is taken off, so the entity's rotation and scale stay in the
    // vertices. The offsets must be measured from the placement and not from the body, whose start
    // may be shifted by StartShift.
    for (int i = 0; i < count; i++) {
        out[i].x -= origin.x;
        out[i].y -= origin.y;
    }
    return count;
}

// Snaps the vertices and turns a clockwise outline counter-clockwise (tested
// on the first three vertices).
void FinishPolygon(FVector2* v, int count) {
    // Snapping comes before the winding test so that the test judges the values the solver will
    // receive.
    for (int i = 0; i < count; i++) {
        v[i].x = SnapCoordinate(v[i].x);
        v[i].y = SnapCoordinate(v[i].y);
    }
    if (count < 3) return;
    FVector2 a(v[2].x - v[1].x, v[2].y - v[1].y), b(v[0].x - v[1].x, v[0].y - v[1].y);
    FtVec2Normalize(&a, &a);
    FtVec2Normalize(&b, &b);
    // The cross product of the two edges leaving v[1] is negative for a clockwise turn. For a
    // rectangle's corners from ShapeVertices, a = (0, -1) and b = (-1, 0) give 0 * 0 - (-1) * (-1)
    // = -1, so the order is reversed.
    if (a.x * b.y - a.y * b.x < 0.0f) {
        for (int i = 0; i < count / 2; i++) {
            FVector2 t = v[i];
            v[i] = v[count - 1 - i];
            v[count - 1 - i] = t;
        }
    }
}

bool Finite2(const FVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Twice the signed area of the outline.
float Area2(const FVector2* v, int count) {
    // Sums the cross products of neighbouring vertices, with the last joined to the first. A unit
    // square gives 2 when counter-clockwise and -2 when clockwise, so callers that only want the
    // size take the absolute value.
    float sum = 0.0f;
    for (int i = 0; i < count; i++) {
        const FVector2& p = v[i];
        const FVector2& q = v[(i + 1) % count];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}
}  // namespace

// ---- records ----------------------------------------------------------------

ZBWiiPhysicsDeviceBox2D::EntityRecord* ZBWiiPhysicsDeviceBox2D::FindEntity(const FEntity* entity) const {
    if (!entity) return nullptr;
    // The unsigned cast keeps the bucket number within 0 to 1023 even for a negative index.
    // Entities whose indices differ by a multiple of 1024 share a chain, so the pointer decides
    // the match.
    for (EntityRecord* record = m_apEntityBuckets[uint32_t(entity->GetIndex()) % BUCKET_COUNT]; record;
         record = record->pNext) {
        if (record->pEntity == entity) return record;
    }
    return nullptr;
}

// The record comes back unlinked. A reused one still holds its former root matrices, offsets and
// rotation, because FinishRecord does not reset them; the caller must set whatever it is going to
// read.
ZBWiiPhysicsDeviceBox2D::EntityRecord* ZBWiiPhysicsDeviceBox2D::TakeEntityRecord() {
    EntityRecord* record = m_pSpareEntities;
    if (record) {
        m_pSpareEntities = record->pNext;
        record->pNext = nullptr;
    } else {
        record = new EntityRecord();
        record->BoneBodies.SetGrow(1);
        record->BoneMatrices.SetGrow(1);
    }
    return record;
}

// pEntity must be set first, since its index picks the bucket. The entity's index must then stay
// the same while the record is linked, or lookup and unlinking would search the wrong chain.
void ZBWiiPhysicsDeviceBox2D::LinkEntityRecord(EntityRecord* record) {
    uint32_t bucket = uint32_t(record->pEntity->GetIndex()) % BUCKET_COUNT;
    record->pNext = m_apEntityBuckets[bucket];
    m_apEntityBuckets[bucket] = record;
    // The slot freed last is reused first. With slots 0 to 2 in use and 1 then freed, the next
    // record gets 1; only when no slot is free does the array grow.
    if (m_FreeEntityIndices.GetCount() > 0) {
        int last = m_FreeEntityIndices.GetCount() - 1;
        record->Index = m_FreeEntityIndices[last];
        m_FreeEntityIndices.Remove(last);
        m_apEntityRecords[record->Index] = record;
    } else {
        record->Index = m_apEntityRecords.PushBack(record);
    }
}

// Must run while pEntity is still set, because the bucket is computed from it.
void ZBWiiPhysicsDeviceBox2D::UnlinkEntityRecord(EntityRecord* record) {
    uint32_t bucket = uint32_t(record->pEntity->GetIndex()) % BUCKET_COUNT;
    // Walking the links rather than the records lets the first record of a chain be taken out the
    // same way as a later one.
    for (EntityRecord** link = &m_apEntityBuckets[bucket]; *link; link = &(*link)->pNext) {
        if (*link == record) {
            *link = record->pNext;
            break;
        }
    }
    // The one pNext field serves the bucket chain, the dying list and the spare list, so a record
    // may be on just one of them at a time.
    record->pNext = nullptr;
    if (record->Index >= 0 && record->Index < m_apEntityRecords.GetCount()) {
        // The slot is emptied rather than removed so that the other records keep their indices.
        // Code walking this array must therefore expect null entries.
        m_apEntityRecords[record->Index] = nullptr;
        m_FreeEntityIndices.PushBack(record->Index);
    }
    record->Index = -1;
}

// Returns a record to the spare list. It must already be off its bucket chain and off the dying
// list, since pNext is overwritten here and either list would be cut.
void ZBWiiPhysicsDeviceBox2D::FinishRecord(EntityRecord* record) {
    // Kept aside because the record is cleared and back in the pool before the entity's reference
    // is dropped.
    FEntity* entity = record->pEntity;
    record->pEntity = nullptr;
    record->pBody = nullptr;
    record->BoneBodies.Resize(0, 0);
    record->BoneMatrices.Resize(0, 0);
    FtSafeRelease(record->pPosedSkeleton);
    record->PendingBodies = 0;
    record->Dying = false;
    record->Index = -1;
    record->pNext = m_pSpareEntities;
    m_pSpareEntities = record;
    // Last: the release may destroy the entity.
    if (entity) entity->Release();
}

void ZBWiiPhysicsDeviceBox2D::FinishDyingRecords() {
    while (EntityRecord* record = m_pDyingEntities) {
        // The list head must move on before FinishRecord, which reuses pNext for the spare list.
        m_pDyingEntities = record->pNext;
        FinishRecord(record);
    }
}

// ---- entities ---------------------------------------------------------------

bool ZBWiiPhysicsDeviceBox2D::IsGhost(const FEntity* entity) const {
    // Without a query object no entity counts as a ghost.
    const FPhysicsPartQuery* query = FPhysicsPartQuery::StaticGet();
    return query && query->IsPart(entity) && (query->GetPartFlags(entity) & FPhysicsPartQuery::PART_GHOST);
}

uint32_t ZBWiiPhysicsDeviceBox2D::ShapeFlagsOf(bool fixed, bool ghost, const FGeometry::Shape* shape) {
    // A ghost gets both flags: it has no density and acts as a sensor even if its geometry shape
    // is not marked as one. A shape marked as a sensor on a moving entity gets only the sensor
    // flag and keeps its density.
    uint32_t flags = 0;
    if (fixed || ghost) flags |= SHAPE_FIXED;
    if ((shape->Flags & FGeometry::SHAPE_SENSOR) || ghost) flags |= SHAPE_SENSOR;
    return flags;
}

bool ZBWiiPhysicsDeviceBox2D::IsPhysicsShape(const FGeometry::Shape* shape) {
    return shape && !(shape->Flags & kNotPhysics);
}

int ZBWiiPhysicsDeviceBox2D::CountPhysicsShapes(const FGeometry* geometry) {
    // Null geometry counts as 0. Only the flags are looked at, so a shape counted here can still
    // be passed over by CreateShapes for not being 2D or for bad values.
    int count = 0;
    for (int i = 0; geometry && i < geometry->GetShapeCount(); i++) count += IsPhysicsShape(geometry->GetShape(i));
    return count;
}

int ZBWiiPhysicsDeviceBox2D::CreateShapes(const FEntity* entity, FGeometry* geometry, const FMaterial* material,
                                          orvix2d::b2Body* body, const FMatrix4& placement, bool fixed, bool ghost) {
    int made = 0;
    for (int i = 0; i < geometry->GetShapeCount(); i++) {
        FGeometry::Shape* shape = geometry->GetShape(i);
        if (!IsPhysicsShape(shape) || !shape->Is2D()) continue;
        // The geometry index i is handed on, not the number made so far. If shape 1 of three is
        // ignored, the solver shapes are numbered 0 and 2, which is what UpdateShapes relies on to
        // find their sources.
        made += CreateShape(entity, static_cast<FGeometry::Shape2D*>(shape), body, material, placement, i,
                            ShapeFlagsOf(fixed, ghost, shape));
    }
    return made;
}

void ZBWiiPhysicsDeviceBox2D::UpdateShapes(const FEntity* entity, FGeometry* geometry, const FMaterial* material,
                                           orvix2d::b2Body* body, const FMatrix4& placement, const FMatrix4& unrotate,
                                           bool fixed, bool ghost) {
    // Each solver shape is refitted from the geometry shape it was made from
    // (its index byte), so a shape left out earlier shifts no pairing.
    for (orvix2d::b2Shape* solverShape = body->GetShapeList(); solverShape; solverShape = solverShape->GetNext()) {
        int index = solverShape->GetShapeIndex();
        // The geometry may have fewer shapes now than when the body was made. A solver shape
        // without a usable source keeps its present form; nothing is created or destroyed here.
        if (index >= geometry->GetShapeCount()) continue;
        FGeometry::Shape* shape = geometry->GetShape(index);
        if (!IsPhysicsShape(shape) || !shape->Is2D()) continue;
        UpdateShape(entity, static_cast<FGeometry::Shape2D*>(shape), solverShape, material, placement, unrotate,
                    ShapeFlagsOf(fixed, ghost, shape));
    }
    // The refit may have changed sizes and densities, so the mass is derived again once all shapes
    // are done. The body is woken because a sleeping one would not respond to its new outline.
    body->SetMassFromShapes(0);
    body->SetBullet(false);
    body->WakeUp();
}

float ZBWiiPhysicsDeviceBox2D::StartShift(const FEntity* entity) const {
    if ((entity->GetEntityFlags() & FEntity::FLAG_STATIC) ||
        !(entity->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x80)) {
        return 0.0f;
    }
    // Stacked bodies start slightly apart, alternating left and right by
    // quarter units of height, so that towers do not stand perfectly aligned.
    float y = entity->GetPosition().y;
    // n numbers the quarter-unit layers of height, and its parity picks the side. At y = 1.3, y4
    // is 5.2 and n is 5, giving +0.0013; at y = 1.6, n is 6, giving -0.0016. The shift stays below
    // 0.004 in size.
    float y4 = 4.0f * y;
    long long n = (long long)std::trunc(y4);
    // Truncation rounds toward zero, so without this step the layers just above and just below
    // height 0 would share number 0.
    if (y4 < 0.0f) n -= 1;
    float shift = 0.001f * std::fmod(y, 4.0f);
    return (n % 2 == 0) ? -shift : shift;
}

// False means that the model is not a simple one, and the outputs are left untouched. True does
// not promise usable outputs: geometry and material can still be null and callers must test them.
bool ZBWiiPhysicsDeviceBox2D::FindSimpleGeometry(FEntity* entity, FGeometry** geometry, FMaterial** material) const {
    FModel* model = entity->GetModel();
    if (!model || !model->IsKindOf(FSimpleModel::StaticGetClass())) return false;
    // The instance's own geometry, when it has one, comes with its own material.
    FModelInstance* instance = entity->GetModelInstance();
    if (instance && instance->IsKindOf(FSimpleModelInstance::StaticGetClass()) &&
        static_cast<FSimpleModelInstance*>(instance)->GetGeometry()) {
        *geometry = static_cast<FSimpleModelInstance*>(instance)->GetGeometry();
        *material = static_cast<FSimpleModelInstance*>(instance)->GetMaterial();
        return true;
    }
    *geometry = static_cast<FSimpleModel*>(model)->GetGeometry();
    *material = static_cast<FSimpleModel*>(model)->GetMaterial();
    return true;
}

// A return of 1 does not prove that a body exists: an entity already added and an invisible one
// that needs no body both give 1. Failures give 0 and leave neither a record nor a reference
// behind.
int ZBWiiPhysicsDeviceBox2D::AddEntity(FEntity* entity) {
    if (!entity) return 0;
    if (FindEntity(entity)) return 1;
    if (!m_pWorld) return 0;
    const FPhysicsPartQuery* query = FPhysicsPartQuery::StaticGet();
    bool part = query && query->IsPart(entity);
    bool ghost = part && (query->GetPartFlags(entity) & FPhysicsPartQuery::PART_GHOST);
    if (!entity->IsVisible()) {
        if (!part) return 1;
        // Invisible parts still get a body when they are logic parts or ghosts; other invisible
        // entities are skipped.
        if (!query->IsLogicPart(entity) && !ghost) return 1;
    }
    if (!entity->GetModel()) return 0;
    FGeometry* geometry = nullptr;
    FMaterial* material = nullptr;
    // An entity without a simple model is built from its skeleton, one body per bone body.
    if (!FindSimpleGeometry(entity, &geometry, &material)) return AddSkeletalEntity(entity, ghost);
    if (!geometry || !material) return 0;
    // Tested before a body is created, so geometry without physics shapes costs the world nothing.
    if (CountPhysicsShapes(geometry) == 0) return 0;

    orvix2d::b2BodyDef def;
    // Only the position goes into the definition. The entity's rotation is built into the shape
    // vertices, so the body's angle measures just the turning since it was added.
    def.position = FVector2(entity->GetPosition().x + StartShift(entity), entity->GetPosition().y);
    def.noAutoBullet = (entity->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x400) != 0;
    def.noExplosion = (entity->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x800) != 0;
    // Tested after the shift is added, so a height that spoils the shift is caught as well.
    if (!Finite2(def.position)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiPhysicsDeviceBox2D: entity \"%hs\" has no finite position.\n",
               NameOf(entity));
        return 0;
    }
    orvix2d::b2Body* body = m_pWorld->CreateBody(&def);
    if (!body) return 0;
    bool fixed = (entity->GetEntityFlags() & FEntity::FLAG_STATIC) != 0;
    int made = CreateShapes(entity, geometry, material, body, entity->GetTransform(), fixed, ghost);
    if (made == 0) {
        // Nothing is left behind: the body goes before it carries a record.
        m_pWorld->DestroyBody(body);
        return 0;
    }
    body->SetMassFromShapes(0);
    EntityRecord* record = TakeEntityRecord();
    record->pEntity = entity;
    record->pBody = body;
    // The body's angle does not contain this starting rotation, so it is kept here to be combined
    // with the angle later.
    record->RotationAtAdd = entity->GetRotation();
    LinkEntityRecord(record);
    // Links the solver body back to its record. The record is linked and filled in by this point,
    // and its address stays the same for as long as it is in use.
    body->SetUserData(record);
    // Held until FinishRecord, so pEntity stays valid even while a removed record waits for its
    // bodies to be reported.
    entity->AddRef();
    return 1;
}

int ZBWiiPhysicsDeviceBox2D::RemoveEntity(FEntity* entity) {
    if (!m_pWorld) return 0;
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    // From here on FindEntity no longer returns this record, even if it has to wait on the dying
    // list. Unlinking also frees pNext for that list.
    UnlinkEntityRecord(record);
    record->PendingBodies = 0;
    // The count must be complete before the first DestroyBody, because outside a step the reports
    // arrive during those calls. Counting along the way could bring it to zero too early.
    for (int i = 0; i < record->BoneBodies.GetCount(); i++) {
        if (record->BoneBodies[i].pBody) record->PendingBodies++;
    }
    if (record->pBody) record->PendingBodies++;
    // Each destruction reports the body's joints and then the body; inside a
    // step the world does so after the step, and the record waits for that.
    for (int i = 0; i < record->BoneBodies.GetCount(); i++) {
        if (orvix2d::b2Body* body = record->BoneBodies[i].pBody) m_pWorld->DestroyBody(body);
    }
    if (record->pBody) m_pWorld->DestroyBody(record->pBody);
    // What is left are the bodies not yet reported. With three bone bodies removed during a step,
    // all 3 are outstanding and the record waits; outside a step it can be finished at once.
    if (record->PendingBodies > 0) {
        record->Dying = true;
        record->pNext = m_pDyingEntities;
        m_pDyingEntities = record;
    } else {
        FinishRecord(record);
    }
    return 1;
}

// An invisible entity that AddEntity accepted without making a body answers 0 here.
int ZBWiiPhysicsDeviceBox2D::IsPhysics(FEntity* entity) { return FindEntity(entity) ? 1 : 0; }

FSkeleton* ZBWiiPhysicsDeviceBox2D::GetEntitySkeleton(FEntity* entity) {
    EntityRecord* record = FindEntity(entity);
    // The record owns the reference and releases it in FinishRecord, so a caller that keeps the
    // skeleton beyond the entity's removal needs a reference of its own.
    return record ? record->pPosedSkeleton : nullptr;
}

// ---- shapes -----------------------------------------------------------------

bool ZBWiiPhysicsDeviceBox2D::CreateShape(const FEntity* entity, FGeometry::Shape2D* shape, orvix2d::b2Body* body,
                                          const FMaterial* material, const FMatrix4& placement, int index,
                                          uint32_t flags) {
    // Other types must be stopped here, since UpdateShape treats whatever is neither circle nor
    // rectangle as a polygon and casts it accordingly.
    if (shape->Type != FGeometry::TYPE_CIRCLE && shape->Type != FGeometry::TYPE_RECTANGLE &&
        shape->Type != FGeometry::TYPE_POLYGON) {
        return false;
    }
    // The index is stored in one byte; 256 would wrap to 0 and be taken for the first shape.
    if (index > kMaxShapeIndex) {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"ZBWiiPhysicsDeviceBox2D: entity \"%hs\": shape %d is beyond the %d a body can number; left out.\n",
               NameOf(entity), index, kMaxShapeIndex + 1);
        return false;
    }
    orvix2d::b2Shape* made = nullptr;
    orvix2d::b2CircleDef circle;
    orvix2d::b2PolygonDef polygon;
    orvix2d::b2ShapeDef* def = nullptr;
    // The identity matrix is just a filler: without a solver shape the call returns before
    // unrotate is used.
    if (!UpdateShape(entity, shape, nullptr, material, placement, FMatrix4::IDENTITY, flags)) return false;
    // UpdateShape with no solver shape only checked the values; build the definition.
    FVector2 origin;
    const FVector2 zero(0.0f, 0.0f);
    FtVec2TransformCoord(&origin, &zero, &placement);
    if (shape->Type == FGeometry::TYPE_CIRCLE) {
        const auto* c = static_cast<const FGeometry::CircleShape*>(shape);
        FVector2 centre, unit(1.0f, 0.0f), scaled;
        FtVec2TransformCoord(&centre, &c->Position, &placement);
        FtVec2TransformNormal(&scaled, &unit, &placement);
        circle.localPosition = FVector2(centre.x - origin.x, centre.y - origin.y);
        // The radius grows by the length that the placement gives to a unit x vector. A scale of 2
        // turns 0.5 into 1.0, while rotation alone changes nothing. With unequal scales the x axis
        // decides.
        circle.radius = c->Radius * std::sqrt(scaled.x * scaled.x + scaled.y * scaled.y);
        def = &circle;
    } else {
        polygon.vertexCount = ShapeVertices(shape, placement, origin, polygon.vertices);
        FinishPolygon(polygon.vertices, polygon.vertexCount);
        def = &polygon;
    }
    def->friction = material->DynamicFriction;
    def->restitution = material->Restitution;
    // Zero density adds no mass, so a body made only of such shapes gets none from
    // SetMassFromShapes and stays in place.
    def->density = (flags & SHAPE_FIXED) ? 0.0f : material->Density;
    def->surfaceVelocity = 0.0f;
    def->isSensor = (flags & SHAPE_SENSOR) != 0;
    def->shapeIndex = uint8_t(index);
    def->filter.categoryBits = (flags & SHAPE_FIXED) ? kFixedCategory : kMovingCategory;
    def->filter.maskBits = kAllMask;
    def->filter.groupIndex = 0;
    made = body->CreateShape(def);
    if (!made) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiPhysicsDeviceBox2D: entity \"%hs\": shape %d is refused; left out.\n",
               NameOf(entity), index);
        return false;
    }
    return true;
}

// Works in two ways. With a null solverShape it only checks the values and returns whether they
// are usable; otherwise it also refits that shape. On false the solver shape has not been touched.
bool ZBWiiPhysicsDeviceBox2D::UpdateShape(const FEntity* entity, FGeometry::Shape2D* shape, orvix2d::b2Shape* solverShape,
                                          const FMaterial* material, const FMatrix4& placement,
                                          const FMatrix4& unrotate, uint32_t flags) {
    // What no solver may see: values that are not finite, sizes of zero or
    // below, outlines without area and negative material values.
    const wchar_t* problem = nullptr;
    if (!std::isfinite(material->Density) || !std::isfinite(material->DynamicFriction) ||
        !std::isfinite(material->Restitution) || material->Density < 0.0f || material->DynamicFriction < 0.0f ||
        material->Restitution < 0.0f) {
        problem = L"its material has a negative or non-finite value";
    } else if (!Finite2(shape->Position) || !std::isfinite(shape->Angle)) {
        problem = L"its placement is not finite";
    } else if (shape->Type == FGeometry::TYPE_CIRCLE) {
        float r = static_cast<const FGeometry::CircleShape*>(shape)->Radius;
        if (!std::isfinite(r) || r <= 0.0f) problem = L"its radius is not a positive number";
    } else if (shape->Type == FGeometry::TYPE_RECTANGLE) {
        const FVector2& h = static_cast<const FGeometry::RectangleShape*>(shape)->HalfSize;
        if (!Finite2(h) || h.x <= 0.0f || h.y <= 0.0f) problem = L"its size is not positive";
    } else {
        const auto* poly = static_cast<const FGeometry::PolygonShape*>(shape);
        // The count is checked before any vertex is read, which keeps the loop below within the
        // vertex array.
        if (poly->VertexCount < 3 || poly->VertexCount > FGeometry::MAX_POLYGON_VERTICES) {
            problem = L"it does not have 3 to 8 vertices";
        } else {
            for (int i = 0; i < poly->VertexCount && !problem; i++) {
                if (!Finite2(poly->Vertices[i])) problem = L"a vertex is not finite";
            }
            // Either winding is accepted, hence the absolute value. Points on one line, such as
            // (0, 0), (1, 0), (2, 0), sum to 0 and are refused.
            if (!problem && std::fabs(Area2(poly->Vertices, poly->VertexCount)) <= 1e-12f) {
                problem = L"it has no area";
            }
        }
    }
    // The inner break leaves only the row; the outer loop then stops because problem is set.
    for (int r = 0; r < 4 && !problem; r++) {
        for (int c = 0; c < 4; c++) {
            if (!std::isfinite(placement.m[r][c])) {
                problem = L"the entity's placement is not finite";
                break;
            }
        }
    }
    if (problem) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiPhysicsDeviceBox2D: entity \"%hs\": a shape is left out: %s.\n",
               NameOf(entity), problem);
        return false;
    }
    if (!solverShape) return true;

    FVector2 origin;
    const FVector2 zero(0.0f, 0.0f);
    FtVec2TransformCoord(&origin, &zero, &placement);
    orvix2d::b2CircleDef circle;
    orvix2d::b2PolygonDef polygon;
    orvix2d::b2ShapeDef* def = nullptr;
    if (shape->Type == FGeometry::TYPE_CIRCLE) {
        // The geometry may now hold another kind of shape at this index. A solver shape cannot
        // change its type, so it is left as it was.
        if (solverShape->GetType() != orvix2d::e_circleShape) return false;
        const auto* c = static_cast<const FGeometry::CircleShape*>(shape);
        FVector2 centre, unit(1.0f, 0.0f), scaled;
        FtVec2TransformCoord(&centre, &c->Position, &placement);
        FtVec2TransformNormal(&scaled, &unit, &placement);
        FVector2 offset(centre.x - origin.x, centre.y - origin.y);
        // The placement includes the turning since the entity was added, which the solver applies
        // again through the body's angle, so it is taken out here. Added at 30 degrees and turned
        // by 20, the placement gives 50; unrotating by 20 leaves the 30 that CreateShape built in.
        FtVec2TransformNormal(&circle.localPosition, &offset, &unrotate);
        circle.radius = c->Radius * std::sqrt(scaled.x * scaled.x + scaled.y * scaled.y);
        def = &circle;
    } else {
        if (solverShape->GetType() != orvix2d::e_polygonShape) return false;
        int count = ShapeVertices(shape, placement, origin, polygon.vertices);
        for (int i = 0; i < count; i++) {
            FVector2 v = polygon.vertices[i];
            FtVec2TransformNormal(&polygon.vertices[i], &v, &unrotate);
        }
        polygon.vertexCount = count;
        // Snapping has to follow the unrotation so that the vertices land on the same grid, in the
        // body's own frame, as those from CreateShape.
        FinishPolygon(polygon.vertices, count);
        def = &polygon;
    }
    def->friction = material->DynamicFriction;
    def->restitution = material->Restitution;
    def->density = (flags & SHAPE_FIXED) ? 0.0f : material->Density;
    // Surface velocity, index and filter come from the solver shape, not from the geometry, so
    // values set while running, such as a category from SetCollisionMask, survive a refit.
    def->surfaceVelocity = solverShape->GetSurfaceVelocity();
    def->isSensor = (flags & SHAPE_SENSOR) != 0;
    def->shapeIndex = solverShape->GetShapeIndex();
    def->filter = solverShape->GetFilterData();
    solverShape->Update(def);
    return true;
}

int ZBWiiPhysicsDeviceBox2D::UpdateGeometry(FEntity* entity) {
    EntityRecord* record = FindEntity(entity);
    if (!record || !entity->GetModel()) return 0;
    if (!record->pBody) return UpdateSkeletalGeometry(entity, record);
    FGeometry* geometry = nullptr;
    FMaterial* material = nullptr;
    if (!FindSimpleGeometry(entity, &geometry, &material) || !geometry || !material) return 0;
    orvix2d::b2Body* body = record->pBody;
    FMatrix4 unrotate;
    // The negative of the body's current angle, so that UpdateShape can bring the placed vertices
    // back into the body's frame.
    FtMatrixRotationZ(&unrotate, -body->GetAngle());
    UpdateShapes(entity, geometry, material, body, entity->GetTransform(), unrotate,
                 (entity->GetEntityFlags() & FEntity::FLAG_STATIC) != 0, IsGhost(entity));
    return 1;
}

// A shape of -1 means all shapes, and a negative body means all bone bodies; body is ignored for
// an entity with a single body. The result is 1 for any added entity, even if the numbers address
// nothing.
int ZBWiiPhysicsDeviceBox2D::SetCollisionMask(FEntity* entity, int body, int shape, uint32_t mask) {
    EntityRecord* record = FindEntity(entity);
    if (!record) return 0;
    ForEachBody(record, record->pBody ? -1 : body, [&](orvix2d::b2Body* b) {
        for (orvix2d::b2Shape* s = b->GetShapeList(); s; s = s->GetNext()) {
            // Compares the geometry index stored in the shape, not its place in the solver's list.
            if (shape != -1 && s->GetShapeIndex() != shape) continue;
            orvix2d::b2FilterData filter = s->GetFilterData();
            // Only the low 16 bits of mask are used. They replace the category, while the mask
            // bits go back to kAllMask.
            filter.categoryBits = uint16_t(mask & 0xFFFF);
            filter.maskBits = kAllMask;
            s->SetFilterData(filter);
            // Pairs the world already tracks were judged by the old filter, so they have to be
            // judged again.
            m_pWorld->Refilter(s);
            if (shape != -1) break;
        }
        b->WakeUp();
    });
    return 1;
}

// Two shapes collide when their categories, each cut by its own mask, share a bit. This differs
// from a test of one shape's category against the other's mask, and groupIndex is not consulted.
// Categories 4 and 6 meet on bit 2; 4 and 3 do not meet.
bool ZBWiiPhysicsDeviceBox2D::ShouldCollide(orvix2d::b2Shape* shape1, orvix2d::b2Shape* shape2) {
    const orvix2d::b2FilterData& a = shape1->GetFilterData();
    const orvix2d::b2FilterData& b = shape2->GetFilterData();
    return ((a.categoryBits & a.maskBits) & (b.categoryBits & b.maskBits)) != 0;
}
