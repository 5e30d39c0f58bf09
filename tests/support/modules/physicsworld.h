// Levels with bodies, built in code, for the physics device's suites and its
// determinism program: an entity that keeps every physics report it gets, a
// part query whose answers the test sets, a graphics device that keeps the
// lines it is asked to draw, and builders of simple models (boxes, circles,
// polygons) and of the 100-entity reference level.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/registration.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicspartquery.h"
#include "support/modules/testdevices.h"

class FJoint;
class FSimpleModel;
class ZBWiiPhysicsDeviceBox2D;

// An entity that keeps its reports. Every report is also journaled as
// "<name>.<Report>" in the shared journal, in arrival order.
class FTestPhysicsEntity : public FEntity {
    FDECLARE_CLASS(FTestPhysicsEntity, FEntity)

public:
    FTestPhysicsEntity() {}
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void ContactModify(FObject* sender, FPhysicsDevice::ContactModify* contact) override;
    void Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) override;
    void JointBroken(FObject* sender, const FPhysicsDevice::Joint* joint) override;
    void BodyDestroyed(FObject* sender, void* body) override;

    void SetPhysicsFlags(uint32_t flags) { PhysicsFlags = flags; }

    std::vector<FPhysicsDevice::Contact> contacts;
    std::vector<FPhysicsDevice::Trigger> triggers;
    std::vector<FJoint*> brokenJoints;
    int bodiesDestroyed = 0;
    // Senders that were not the entity itself.
    int foreignSenders = 0;
    // Runs inside each contact and trigger report, after it is kept.
    std::function<void(FTestPhysicsEntity*)> onReport;
    // Runs inside each joint-broken report, after it is kept.
    std::function<void(FJoint*)> onJointBroken;
    // Applied to every contact-modify record: flags raised and values written.
    uint32_t modifyFlags = 0;
    float modifyFriction = 0.0f;
    float modifyRestitution = 0.0f;
};

// Part answers per entity; entities not listed are no parts.
class FTestPartQuery : public FPhysicsPartQuery {
public:
    struct Answer {
        uint32_t flags = 0;
        bool logic = false;
        bool tilting = false;
    };
    bool IsPart(const FEntity* entity) const override { return parts.count(entity) > 0; }
    uint32_t GetPartFlags(const FEntity* entity) const override { return Find(entity).flags; }
    bool IsLogicPart(const FEntity* entity) const override { return Find(entity).logic; }
    bool IsTiltingTube(const FEntity* entity) const override { return Find(entity).tilting; }

    std::map<const FEntity*, Answer> parts;

private:
    Answer Find(const FEntity* entity) const;
};

// Keeps the lines drawn (points and colours as 0xAARRGGBB).
class FTestLineGraphicsDevice : public FTestGraphicsDevice {
    FDECLARE_CLASS(FTestLineGraphicsDevice, FTestGraphicsDevice)

public:
    FTestLineGraphicsDevice() {}
    int DrawLines(const FVector3* points, uint32_t lineCount, const FColor* colors) override;

    std::vector<FVector3> points;
    std::vector<uint32_t> colors;
    int drawCalls = 0;
};

// The engine's families, the test devices' family and these classes.
const FClassFamily* FtGetPhysicsTestClassFamilies(int* count);

// A shape description for the builders.
struct TestShape {
    uint8_t type = FGeometry::TYPE_RECTANGLE;
    uint8_t flags = 0;
    FVector2 position{0.0f, 0.0f};
    float angle = 0.0f;
    FVector2 halfSize{0.5f, 0.5f};              // rectangles
    float radius = 0.5f;                       // circles
    std::vector<FVector2> vertices;            // polygons
};

struct TestMaterial {
    float density = 1.0f;
    float friction = 0.5f;
    float restitution = 0.0f;
};

// A simple model holding a new geometry of the shapes and a new material.
FSimpleModel* FtMakeTestPhysicsModel(const std::vector<TestShape>& shapes, const TestMaterial& material = {});

// An entity of the level at (x, y) with the model (taken over: the entity
// keeps the only reference), entity flags and physics flags.
FTestPhysicsEntity* FtSpawnTestPhysicsEntity(FLevel* level, const char* name, float x, float y,
                                             FSimpleModel* model, uint32_t flags = FEntity::DEFAULT_FLAGS,
                                             uint32_t physicsFlags = FEntity::DEFAULT_PHYSICS_FLAGS);

// The reference level of 100 entities: a floor and two walls (static), 40
// boxes, 30 circles, 18 polygons, a revolute chain of 6 links hung from the
// world, a welded pair and a sensor box, spawned into the level (in that
// order) with their joints (one reference each in joints, for the caller to
// release). Nothing is added to a device yet.
void FtBuildPhysicsReferenceLevel(FLevel* level, std::vector<FJoint*>& joints);

// Adds the level's entities in list order, then the joints, and starts the device.
void FtStartPhysicsReferenceLevel(FLevel* level, ZBWiiPhysicsDeviceBox2D* device, const std::vector<FJoint*>& joints);

// The bit patterns of every entity's body position and angle, in list order.
void FtCapturePhysicsState(FLevel* level, ZBWiiPhysicsDeviceBox2D* device, std::vector<uint32_t>& bits);

// Each entity's position and rotation, and putting them back.
struct PhysicsPlacements {
    std::vector<FVector3> positions;
    std::vector<FQuaternion> rotations;
};
PhysicsPlacements FtSavePhysicsPlacements(FLevel* level);
void FtRestorePhysicsPlacements(FLevel* level, const PhysicsPlacements& placements);
