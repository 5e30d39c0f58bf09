// The engine's physics interface: the game makes one device by the class
// named in the configuration; levels add their entities to it, step it and
// read the results back, and it reports contacts, triggers and broken joints
// to the entities. Only concrete devices are made by class.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FEntity;
class FQuaternion;
class FVector3;

class FPhysicsDevice : public FObject {
    FDECLARE_CLASS(FPhysicsDevice, FObject)

public:
    // The argument records of the entity events "Contact", "ContactModify",
    // "Trigger" and "JointBroken"; their fields come with the device.
    struct Contact;
    struct ContactModify;
    struct Trigger;
    struct Joint;

    // Builds the device (world bounds from its own configuration section).
    virtual int Init() = 0;
    virtual void Exit() = 0;
    // Back to the empty state: the entities it knows lose their bodies.
    virtual void Reset() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Removes the entities queued for removal and advances the world by dt.
    virtual void Simulate(float dt) = 0;
    // 1 when the step is complete.
    virtual int CheckSimulation(int wait) = 0;
    // Copies every simulated body's placement back into its entity.
    virtual void FetchResults() = 0;
    virtual void AddEntity(FEntity* entity) = 0;
    // 0 when the device does not know the entity.
    virtual int RemoveEntity(FEntity* entity) = 0;
    // body -1: the entity's main body; 0 when the device does not know it.
    virtual int SetPosition(FEntity* entity, int body, const FVector3& position) = 0;
    virtual int SetRotation(FEntity* entity, int body, const FQuaternion& rotation) = 0;
};
