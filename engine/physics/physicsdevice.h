// The engine's physics interface: the game makes one device by the class
// named in the configuration; levels add their entities to it, step it and
// read the results back, and it reports contacts, triggers, broken joints and
// destroyed bodies to the entities through their events (the entity is the
// event's sender). Only concrete devices are made by class.
//
// Per-body operations address an entity's bodies by a body index: -1 the
// single body of an entity drawn with a simple model (or, where an operation
// says so, every bone body), 0 and up one bone body of a skeletal entity in
// physics set-up order. Operations return 1 for success and 0 for failure;
// getters for an entity the device does not hold return zeros.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

class FCharacter;
class FCloth;
class FEntity;
class FJoint;
class FParticle;
class FPhysicsOperator;
class FRay;
class FScene;
class FSkeleton;

class FPhysicsDevice : public FObject {
    FDECLARE_CLASS(FPhysicsDevice, FObject)

public:
    // One ray hit.
    struct Hit {
        FEntity* pEntity = nullptr;
        int32_t Body = 0;   // bone body index, -1 for a single body
        int32_t Shape = 0;  // index of the shape in its geometry
        FVector3 Point{0.0f, 0.0f, 0.0f};
        FVector3 Normal{0.0f, 0.0f, 0.0f};
    };

    // One touching point as seen by the receiving ("own") entity. The shared
    // fields (position, normal, separation, forces, relative velocity) are the
    // same for both receivers; the normal points from the pair's first shape
    // to its second.
    struct Contact {
        FVector3 Position{0.0f, 0.0f, 0.0f};
        FVector3 Normal{0.0f, 0.0f, 0.0f};
        float Separation = 0.0f;
        int32_t Shape = 0;
        FVector3 NormalForce{0.0f, 0.0f, 0.0f};
        FVector3 TangentForce{0.0f, 0.0f, 0.0f};
        FVector3 RelativeVelocity{0.0f, 0.0f, 0.0f};
        FVector3 OwnLinearVelocity{0.0f, 0.0f, 0.0f};
        FVector3 OtherLinearVelocity{0.0f, 0.0f, 0.0f};
        FVector3 OwnAngularVelocity{0.0f, 0.0f, 0.0f};
        FVector3 OtherAngularVelocity{0.0f, 0.0f, 0.0f};
        int32_t OwnBody = 0;
        int32_t OtherBody = 0;
        int32_t OwnShape = 0;
        int32_t OtherShape = 0;
        FEntity* pOther = nullptr;
        int32_t OtherShapeAgain = 0;
        // Trigger records: 1 the overlap begins, 2 it lasts, 3 it ends; 0 in contacts.
        uint32_t State = 0;
    };

    // A sensor overlap: the same record as a contact.
    using Trigger = Contact;

    // A contact the receivers may change before the solver uses it.
    struct ContactModify {
        enum FLAGS : uint32_t {
            USE_FRICTION = 0x08,
            USE_RESTITUTION = 0x20,
        };
        uint32_t Flags = 0;
        FVector3 RelativeVelocity{0.0f, 0.0f, 0.0f};
        float Friction = 0.0f;
        float Restitution = 0.0f;
    };

    // The argument of a joint-broken report.
    struct Joint {
        FJoint* pJoint = nullptr;
    };

    // Opaque; only passed by pointer.
    struct Cloth;

    virtual int Init() = 0;
    virtual int Exit() = 0;
    // Frees cached records and starts an empty world.
    virtual int ResetCaches() = 0;
    // Forgets every entity and joint and starts an empty world.
    virtual int Reset() = 0;
    // Reports are delivered only between Start and Stop.
    virtual int Start() = 0;
    virtual int Stop() = 0;
    virtual int SetGravity(const FVector3& gravity) = 0;
    virtual FVector3 GetGravity() = 0;
    virtual int Simulate(float dt) = 0;
    // 1 when the step started by Simulate has finished.
    virtual int CheckSimulation(int wait) = 0;
    // Copies body placements back to the entities.
    virtual int FetchResults() = 0;
    virtual void PreDraw() = 0;

    virtual int AddEntity(FEntity* entity) = 0;
    virtual int RemoveEntity(FEntity* entity) = 0;
    // Refits the shapes after the entity's geometry or transform changed.
    virtual int UpdateGeometry(FEntity* entity) = 0;
    virtual int SetCollisionMask(FEntity* entity, int body, int shape, uint32_t mask) = 0;
    virtual FSkeleton* GetEntitySkeleton(FEntity* entity) = 0;
    virtual int IsPhysics(FEntity* entity) = 0;

    // A radial push on every body (an explosion).
    virtual int AddForce(const FVector3& center, float strength, float radius, uint32_t mask) = 0;
    virtual int AddForce(FEntity* entity, int body, const FVector3& force, uint32_t mode) = 0;
    virtual int AddForceAtPosition(FEntity* entity, int body, const FVector3& force, const FVector3& position,
                                   uint32_t mode) = 0;
    virtual int AddForceAtLocalPosition(FEntity* entity, int body, const FVector3& force, const FVector3& position,
                                        uint32_t mode) = 0;
    virtual int AddLocalForce(FEntity* entity, int body, const FVector3& force, uint32_t mode) = 0;
    virtual int AddLocalForceAtPosition(FEntity* entity, int body, const FVector3& force, const FVector3& position,
                                        uint32_t mode) = 0;
    virtual int AddLocalForceAtLocalPosition(FEntity* entity, int body, const FVector3& force,
                                             const FVector3& position, uint32_t mode) = 0;
    virtual int AddTorque(FEntity* entity, int body, const FVector3& torque, uint32_t mode) = 0;
    virtual int AddLocalTorque(FEntity* entity, int body, const FVector3& torque, uint32_t mode) = 0;
    virtual FVector3 GetPointVelocity(const FEntity* entity, int body, const FVector3& point) = 0;
    virtual int SetLinearVelocity(FEntity* entity, int body, const FVector3& velocity) = 0;
    virtual FVector3 GetLinearVelocity(FEntity* entity, int body) = 0;
    virtual int SetAngularVelocity(FEntity* entity, int body, const FVector3& velocity) = 0;
    virtual FVector3 GetAngularVelocity(FEntity* entity, int body) = 0;
    virtual int SetSurfaceVelocity(FEntity* entity, int body, int shape, const FVector3& velocity) = 0;
    virtual FVector3 GetSurfaceVelocity(FEntity* entity, int body, int shape) = 0;
    virtual int SetLinearDamping(FEntity* entity, int body, float damping) = 0;
    virtual float GetLinearDamping(FEntity* entity, int body) = 0;
    virtual int SetAngularDamping(FEntity* entity, int body, float damping) = 0;
    virtual float GetAngularDamping(FEntity* entity, int body) = 0;
    virtual int SetMaxAngularVelocity(FEntity* entity, int body, float velocity) = 0;
    virtual FVector3 GetPosition(FEntity* entity, int body) = 0;
    virtual int SetPosition(FEntity* entity, int body, const FVector3& position) = 0;
    virtual FVector3 GetAngle(FEntity* entity, int body) = 0;
    virtual FQuaternion GetRotation(FEntity* entity, int body) = 0;
    virtual int SetRotation(FEntity* entity, int body, const FQuaternion& rotation) = 0;
    virtual int SetMass(FEntity* entity, int body, float mass) = 0;
    virtual float GetMass(FEntity* entity, int body) = 0;
    virtual int SetBaryCenterAtLocalPosition(FEntity* entity, int body, const FVector3& center) = 0;
    virtual FVector3 GetBaryCenterAtLocalPosition(FEntity* entity, int body) = 0;
    virtual int SetBaryCenterAtPosition(FEntity* entity, int body, const FVector3& center) = 0;
    virtual FVector3 GetBaryCenterAtPosition(FEntity* entity, int body) = 0;
    virtual int EnableGravity(FEntity* entity, int body, int enable) = 0;
    virtual int EnableFixedRotation(FEntity* entity, int body, int enable) = 0;
    virtual int EnableCollision(FEntity* entityA, FEntity* entityB, int bodyA, int bodyB, int enable) = 0;
    virtual int EnableSleep(FEntity* entity, int body, int enable) = 0;
    virtual int EnableDynamic(FEntity* entity, int body, int enable) = 0;

    virtual int AddJoint(FJoint* joint) = 0;
    virtual int RemoveJoint(FJoint* joint) = 0;
    virtual int IsJointBroken(FJoint* joint) = 0;

    virtual int AddCharacter(FCharacter* character) = 0;
    virtual int RemoveCharacter(FCharacter* character) = 0;
    virtual int MoveCharacter(FCharacter* character, const FVector3& move) = 0;
    virtual int SetCharacterCollision(FCharacter* character, int enable) = 0;
    // Not supported by the engine's base: 0.
    virtual int AddParticle(FPhysicsOperator* op, FParticle* particle);
    virtual int AddCloth(FCloth* cloth, FEntity* entityA, FEntity* entityB, const FVector3& position,
                         const FQuaternion& rotation);
    virtual int RemoveCloth(const Cloth* cloth);
    virtual int IsHardwarePresent() = 0;
    virtual int IsHardwareRunning() = 0;

    // The nearest hit: 1 with the hit filled, or 0 with it untouched.
    virtual int Raycast(const FRay& ray, Hit* hit) = 0;
    // Appends every hit; returns the array's count afterwards.
    virtual int Raycast(const FRay& ray, FTArray<Hit>& hits) = 0;
    virtual void DrawDebugVisualization(FScene* scene) const = 0;
    virtual int ResetDefaultAABB() = 0;
    virtual int SetAABB(FVector3 min, FVector3 max) = 0;
};
