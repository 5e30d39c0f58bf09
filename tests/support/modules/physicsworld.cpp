/*
 * Builds physics levels out of plain shape and material descriptions, and records what the device
 * reports about them. A description becomes a model, the model goes to a spawned entity, and the
 * reference level is made of such entities plus joints. A run builds the level, then starts the
 * device with it, then captures state; placements can be saved and restored around that. Levels,
 * captures and placements all go by the level's list order, so that order must not change between
 * the steps. Reports land in the entity's own vectors, and most also in the shared journal.
 */
#include "support/modules/physicsworld.h"

#include <cmath>
#include <cstring>

#include "engine/core/class.h"
#include "engine/app/simplemodel.h"
#include "engine/math/color.h"
#include "engine/physics/fixedjoint2d.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"

FIMPLEMENT_CLASS(FTestPhysicsEntity, FEntity)
FIMPLEMENT_CLASS(FTestLineGraphicsDevice, FTestGraphicsDevice)

namespace {
// Entries read like "Box3.Contact", so reports of several entities can be compared as one
// sequence.
void Journal(const FObject* entity, const char* report) {
    TestJournal::Get().calls.push_back(std::string(static_cast<const char*>(entity->GetName())) + "." + report);
}
}  // namespace

void FTestPhysicsEntity::Contact(FObject* sender, const FPhysicsDevice::Contact* contact) {
    if (sender != this) foreignSenders++;
    // The record is copied before the callback runs, so onReport finds this report as the last
    // element of contacts.
    contacts.push_back(*contact);
    Journal(this, "Contact");
    if (onReport) onReport(this);
}

void FTestPhysicsEntity::ContactModify(FObject* sender, FPhysicsDevice::ContactModify* contact) {
    if (sender != this) foreignSenders++;
    // Flags are only added, so bits already set in the record survive. Friction and restitution
    // are written just when their bit is in modifyFlags; otherwise the record's values stay. This
    // report is not journaled.
    contact->Flags |= modifyFlags;
    if (modifyFlags & FPhysicsDevice::ContactModify::USE_FRICTION) contact->Friction = modifyFriction;
    if (modifyFlags & FPhysicsDevice::ContactModify::USE_RESTITUTION) contact->Restitution = modifyRestitution;
}

void FTestPhysicsEntity::Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) {
    if (sender != this) foreignSenders++;
    triggers.push_back(*trigger);
    Journal(this, "Trigger");
    if (onReport) onReport(this);
}

void FTestPhysicsEntity::JointBroken(FObject* sender, const FPhysicsDevice::Joint* joint) {
    if (sender != this) foreignSenders++;
    // Only the pointer is kept, without a reference, so it must not be followed once the joint may
    // have been released.
    brokenJoints.push_back(joint->pJoint);
    Journal(this, "JointBroken");
    if (onJointBroken) onJointBroken(joint->pJoint);
}

void FTestPhysicsEntity::BodyDestroyed(FObject* sender, void*) {
    if (sender != this) foreignSenders++;
    bodiesDestroyed++;
    Journal(this, "BodyDestroyed");
}

FTestPartQuery::Answer FTestPartQuery::Find(const FEntity* entity) const {
    // An unlisted entity gets a default Answer (no flags, neither logic nor tilting), and the
    // lookup adds nothing to the map, so IsPart stays false for it.
    auto found = parts.find(entity);
    return found == parts.end() ? Answer() : found->second;
}

int FTestLineGraphicsDevice::DrawLines(const FVector3* p, uint32_t lineCount, const FColor* c) {
    drawCalls++;
    // Each line has two end points with a colour for each, so 3 lines append 6 points and 6
    // colours.
    for (uint32_t i = 0; i < 2 * lineCount; i++) {
        points.push_back(p[i]);
        // Alpha goes in the top byte: a 255, r 16, g 32, b 48 gives 0xFF102030.
        colors.push_back(uint32_t(c[i].a) << 24 | uint32_t(c[i].r) << 16 | uint32_t(c[i].g) << 8 | c[i].b);
    }
    return 1;
}

namespace {
void RegisterPhysicsTestClasses() {
    FTestPhysicsEntity::StaticGetClass();
    FTestLineGraphicsDevice::StaticGetClass();
    _FtRegisterPhysicsDeviceBox2D();
}

void UnregisterPhysicsTestClasses() {
    // Takes things down in the reverse of the registration order.
    _FtUnregisterPhysicsDeviceBox2D();
    FTestLineGraphicsDevice::StaticUnregisterClass();
    FTestPhysicsEntity::StaticUnregisterClass();
}
}  // namespace

const FClassFamily* FtGetPhysicsTestClassFamilies(int* count) {
    static FClassFamily families[kMaxClassFamilies];
    static int familyCount = 0;
    // The table is filled on the first call only; later calls return the same static array, so the
    // pointer stays valid for the whole program.
    if (!familyCount) {
        int testCount = 0;
        const FClassFamily* test = FtGetTestClassFamilies(&testCount);
        for (int i = 0; i < testCount; i++) families[familyCount++] = test[i];
        // This family goes last, behind the test devices' family, because FTestLineGraphicsDevice
        // derives from a test device class.
        families[familyCount++] = {"physics test", RegisterPhysicsTestClasses, UnregisterPhysicsTestClasses};
    }
    if (count) *count = familyCount;
    return families;
}

FSimpleModel* FtMakeTestPhysicsModel(const std::vector<TestShape>& shapes, const TestMaterial& material) {
    auto* model = new (nullptr, FName::NONE, FName::NONE, 0) FSimpleModel();
    auto* geometry = new (nullptr, FName::NONE, FName::NONE, 0) FGeometry();
    auto* physics = new (nullptr, FName::NONE, FName::NONE, 0) FMaterial();
    physics->Density = material.density;
    physics->DynamicFriction = material.friction;
    physics->Restitution = material.restitution;
    model->SetGeometry(geometry);
    model->SetMaterial(physics);
    // The model has both objects by now, so the construction references are dropped. The geometry
    // is still filled below through the same pointer, which relies on the model holding it.
    geometry->Release();
    physics->Release();
    for (const TestShape& s : shapes) {
        FGeometry::Shape* shape = FGeometry::StaticCreateShape(s.type);
        shape->Flags = s.flags;
        // Only 2D shapes have the position and angle fields, so the cast must stay behind this
        // check.
        if (shape->Is2D()) {
            auto* shape2d = static_cast<FGeometry::Shape2D*>(shape);
            shape2d->Position = s.position;
            shape2d->Angle = s.angle;
        }
        // The type picks the one cast that fits, and description fields meant for other shape
        // types are ignored.
        if (s.type == FGeometry::TYPE_RECTANGLE) static_cast<FGeometry::RectangleShape*>(shape)->HalfSize = s.halfSize;
        if (s.type == FGeometry::TYPE_CIRCLE) static_cast<FGeometry::CircleShape*>(shape)->Radius = s.radius;
        if (s.type == FGeometry::TYPE_POLYGON) {
            auto* poly = static_cast<FGeometry::PolygonShape*>(shape);
            poly->VertexCount = int32_t(s.vertices.size());
            for (size_t i = 0; i < s.vertices.size() && i < FGeometry::MAX_POLYGON_VERTICES; i++) {
                poly->Vertices[i] = s.vertices[i];
            }
        }
        geometry->AddShape(shape);
        shape->Release();
    }
    // The model leaves with its construction reference, which the caller must release or hand on,
    // as FtSpawnTestPhysicsEntity does.
    return model;
}

FTestPhysicsEntity* FtSpawnTestPhysicsEntity(FLevel* level, const char* name, float x, float y,
                                             FSimpleModel* model, uint32_t flags, uint32_t physicsFlags) {
    FEntity* spawned = level->SpawnEntity(FTestPhysicsEntity::StaticGetClass(), FName(name), nullptr,
                                          FVector3(x, y, 0.0f), FQuaternion(0.0f, 0.0f, 0.0f, 1.0f), -1);
    auto* entity = static_cast<FTestPhysicsEntity*>(spawned);
    // Clearing everything first makes the entity's flags exactly those passed in plus the dirty
    // bit, whatever spawning had set.
    entity->ClearEntityFlags(0xFFFFFFFFu);
    entity->RaiseEntityFlags(flags | FEntity::FLAG_TRANSFORM_DIRTY);
    entity->SetPhysicsFlags(physicsFlags);
    entity->SetModel(model);
    // Drops the caller's reference after the entity has the model. To give one model to two
    // entities, add a reference before the second spawn. A null model is allowed.
    if (model) model->Release();
    return entity;
}

namespace {
TestShape Box(float hw, float hh) {
    TestShape s;
    // Half extents: Box(0.5f, 0.5f) is a square with sides of 1.
    s.halfSize = FVector2(hw, hh);
    return s;
}

TestShape Circle(float r) {
    TestShape s;
    s.type = FGeometry::TYPE_CIRCLE;
    s.radius = r;
    return s;
}

// A regular polygon of n corners, clockwise as geometries keep them.
TestShape Polygon(int n, float r) {
    TestShape s;
    s.type = FGeometry::TYPE_POLYGON;
    for (int i = 0; i < n; i++) {
        // The negative step makes the order clockwise: with n 4 the corners are about (r, 0), (0,
        // -r), (-r, 0) and (0, r).
        float a = -6.2831853f * float(i) / float(n);
        s.vertices.push_back(FVector2(r * std::cos(a), r * std::sin(a)));
    }
    return s;
}
}  // namespace

void FtBuildPhysicsReferenceLevel(FLevel* level, std::vector<FJoint*>& joints) {
    const uint32_t fixed = FEntity::DEFAULT_FLAGS | FEntity::FLAG_STATIC;
    const uint32_t reports = FEntity::DEFAULT_PHYSICS_FLAGS | FEntity::PHYSICS_CONTACTS;
    // Each call makes a fresh model, since spawning takes over the reference it is given.
    auto add = [&](const char* name, float x, float y, const TestShape& shape, uint32_t flags,
                   const TestMaterial& material = {}) {
        return FtSpawnTestPhysicsEntity(level, name, x, y, FtMakeTestPhysicsModel({shape}, material), flags, reports);
    };
    char name[32];
    add("Floor", 0.0f, -10.0f, Box(22.0f, 0.5f), fixed);
    add("WallLeft", -22.0f, 0.0f, Box(0.5f, 10.0f), fixed);
    add("WallRight", 22.0f, 0.0f, Box(0.5f, 10.0f), fixed);
    for (int i = 0; i < 40; i++) {
        snprintf(name, sizeof name, "Box%d", i);
        // Ten to a row, with size and density varied by index. Box23 is in column 3 of row 2:
        // centre (-11.7, -4.8), half height 0.5, density 1.3.
        add(name, -18.0f + float(i % 10) * 2.1f, -8.0f + float(i / 10) * 1.6f, Box(0.5f, 0.4f + 0.05f * float(i % 3)),
            FEntity::DEFAULT_FLAGS, {1.0f + 0.1f * float(i % 4), 0.4f, 0.1f});
    }
    for (int i = 0; i < 30; i++) {
        snprintf(name, sizeof name, "Circle%d", i);
        // Circle14 is in column 4 of row 1: centre (-9.3, 0.7), radius 0.45.
        add(name, -17.5f + float(i % 10) * 2.05f, -1.0f + float(i / 10) * 1.7f, Circle(0.35f + 0.05f * float(i % 3)),
            FEntity::DEFAULT_FLAGS, {0.8f, 0.3f, 0.4f});
    }
    for (int i = 0; i < 18; i++) {
        snprintf(name, sizeof name, "Polygon%d", i);
        // Corner counts cycle from 3 to 8. Polygon13 is a square centred at (-2, 7).
        add(name, -16.0f + float(i % 9) * 3.5f, 5.0f + float(i / 9) * 2.0f, Polygon(3 + i % 6, 0.6f),
            FEntity::DEFAULT_FLAGS);
    }
    // A chain of 6 links hung from the world at (10, 14).
    FEntity* previous = nullptr;
    for (int i = 0; i < 6; i++) {
        snprintf(name, sizeof name, "Link%d", i);
        float y = 13.5f - float(i);
        FTestPhysicsEntity* link = add(name, 10.0f, y, Box(0.15f, 0.5f), FEntity::DEFAULT_FLAGS);
        auto* joint = new (nullptr, FName::NONE, FName::NONE, 0) FRevoluteJoint2D();
        // The anchor is the link's top edge, which is also the bottom edge of the link above:
        // Link1 is centred at 12.5 and joined at 13, where Link0 (centre 13.5, half height 0.5)
        // ends. Link0 has no previous link and so hangs from the world.
        FVector2 anchor(10.0f, y + 0.5f);
        joint->Init(link, previous, -1, -1, anchor, anchor, 1);
        joints.push_back(joint);
        previous = link;
    }
    FTestPhysicsEntity* left = add("WeldLeft", -5.0f, 12.0f, Box(0.5f, 0.5f), FEntity::DEFAULT_FLAGS);
    FTestPhysicsEntity* right = add("WeldRight", -4.0f, 12.0f, Box(0.5f, 0.5f), FEntity::DEFAULT_FLAGS);
    auto* weld = new (nullptr, FName::NONE, FName::NONE, 0) FFixedJoint2D();
    // The boxes touch at x -4.5, halfway between their centres, and both anchors are that point.
    weld->Init(left, right, -1, -1, FVector2(-4.5f, 12.0f), FVector2(-4.5f, 12.0f), 1);
    joints.push_back(weld);
    TestShape sensor = Box(3.0f, 1.0f);
    sensor.flags = FGeometry::SHAPE_SENSOR;
    FTestPhysicsEntity* trigger = add("Sensor", 0.0f, -7.0f, sensor, fixed);
    // Replaces the flags given at spawning, so the contact reports are repeated here beside the
    // trigger bit.
    trigger->SetPhysicsFlags(reports | FEntity::PHYSICS_TRIGGER);
}

void FtStartPhysicsReferenceLevel(FLevel* level, ZBWiiPhysicsDeviceBox2D* device, const std::vector<FJoint*>& joints) {
    // Entities go in before the joints, so the bodies a joint connects are known to the device
    // first.
    for (int i = 0; i < level->GetEntityCount(); i++) device->AddEntity(level->GetEntity(i));
    for (FJoint* joint : joints) device->AddJoint(joint);
    device->Start();
}

void FtCapturePhysicsState(FLevel* level, ZBWiiPhysicsDeviceBox2D* device, std::vector<uint32_t>& bits) {
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        FVector3 p = device->GetPosition(entity, -1);
        FVector3 a = device->GetAngle(entity, -1);
        // Appends three words per entity, 300 for the reference level, and does not clear bits
        // first.
        for (float f : {p.x, p.y, a.z}) {
            uint32_t word;
            // Copying the bits makes comparison exact: 0.0 and -0.0 are equal as floats but differ
            // here.
            memcpy(&word, &f, sizeof word);
            bits.push_back(word);
        }
    }
}

PhysicsPlacements FtSavePhysicsPlacements(FLevel* level) {
    PhysicsPlacements placements;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        placements.positions.push_back(level->GetEntity(i)->GetPosition());
        placements.rotations.push_back(level->GetEntity(i)->GetRotation());
    }
    return placements;
}

void FtRestorePhysicsPlacements(FLevel* level, const PhysicsPlacements& placements) {
    // Placements match entities by index alone. If the counts differ, the shorter one sets the
    // limit and the remaining entities keep their placement.
    for (int i = 0; i < level->GetEntityCount() && i < int(placements.positions.size()); i++) {
        level->GetEntity(i)->SetPosition(placements.positions[i]);
        level->GetEntity(i)->SetRotation(placements.rotations[i]);
    }
}
