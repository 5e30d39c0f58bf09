// The base of every object placed in a level: two flag words, a transform
// (position, rotation quaternion, scale), an optional light, a model with the
// entity's own instance of it, a colour, and the hooks the level and the
// physics device call (ticks, start/stop/pause/resume, spawn and destroy
// notices, drawing hooks, physics reports). The entity's level is its outer;
// through the level's owning game it reaches the devices.
//
// The light, the model and the model instance are counted references.
#pragma once

#include <cstdint>

#include "engine/core/mutable.h"
#include "engine/math/colorvec4.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/physics/physicsdevice.h"

class FArchive;
class FEventManager;
class FFrustum;
class FGraphicsDevice;
class FInputDevice;
class FLevel;
class FLight;
class FMesh;
class FModel;
class FModelInstance;
class FRay;
class FSoundDevice;

class FEntity : public FMutable {
    FDECLARE_CLASS(FEntity, FMutable)

public:
    // Entity flags (Flags).
    enum FLAGS : uint32_t {
        FLAG_STATIC = 0x1,
        FLAG_VISIBLE = 0x2,
        FLAG_PHYSICS = 0x8,
        FLAG_TICK_EDITOR = 0x80,
        FLAG_TICK_PAUSE = 0x100,
        FLAG_TICK_RUN = 0x200,
        FLAG_LOCK_TICK = 0x400,      // hold the mutex around editor and pause ticks too
        FLAG_DRAW_SPRITE = 0x1000,
        FLAG_DRAW_AS_PARTICLE = 0x2000,
        FLAG_LOADED = 0x10000,       // cleared whenever the entity is read
        FLAG_DESTROYED = 0x20000,
        FLAG_LOCKED = 0x40000,
        FLAG_CONSTRUCTED = 0x100000,
        FLAG_TICKABLE = 0x200000,
        FLAG_TRANSFORM_DIRTY = 0x01000000,
        FLAG_LIGHT_DRAWN = 0x20000000,
        FLAG_DRAWN = 0x40000000,
        FLAG_FRAME = 0x80000000,
        DEFAULT_FLAGS = 0x0130020A,
    };
    // Physics flags (PhysicsFlags); the device interprets them.
    enum PHYSICSFLAGS : uint32_t {
        PHYSICS_COLLISION = 0x1,
        PHYSICS_CONTACTS = 0x2,
        PHYSICS_CONTACT_MODIFY = 0x4,
        PHYSICS_TRIGGER = 0x8,
        PHYSICS_RAYCAST = 0x10,
        PHYSICS_KINEMATIC = 0x20,
        PHYSICS_MESH_COLLISION = 0x40,
        // Bits the physics device keeps for itself; not reflected.
        PHYSICS_DEVICE_0x80 = 0x80,
        PHYSICS_DEVICE_0x100 = 0x100,
        PHYSICS_JOINT_BROKEN = 0x200,
        PHYSICS_DEVICE_0x400 = 0x400,
        PHYSICS_DEVICE_0x800 = 0x800,
        DEFAULT_PHYSICS_FLAGS = 0x11,
    };

    // Defaults; the first entity ever built registers the five physics events,
    // and each entity subscribes its own callbacks to them.
    FEntity();
    // Releases the model instance, model, light, reserved reference and owner.
    ~FEntity() override;

    virtual void Tick(float dt, FInputDevice* input, uint32_t renderStep);
    virtual void TickFrame(const unsigned long long& frame);
    // Moving an entity of a running level moves its physics body too.
    virtual void SetPosition(const FVector3& position);
    virtual void SetRotation(const FQuaternion& rotation);
    virtual void SetScale(const FVector3& scale);
    virtual void Spawned();
    virtual void Destroyed();
    virtual void Start();
    virtual void Stop();
    virtual void Pause();
    virtual void Resume();
    virtual void PreDraw(const unsigned long long& frame);
    virtual void PostDraw(const unsigned long long& frame);
    virtual void PreCache(FGraphicsDevice* device);
    virtual void Contact(FObject* sender, const FPhysicsDevice::Contact* contact);
    virtual void ContactModify(FObject* sender, FPhysicsDevice::ContactModify* contact);
    virtual void Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger);
    virtual void JointBroken(FObject* sender, const FPhysicsDevice::Joint* joint);
    virtual void BodyDestroyed(FObject* sender, void* body);
    // 1 when the ray hits a visible part of the model; the nearest distance and
    // its part index go through the pointers given.
    virtual int Intersect(const FRay& ray, float inflation, float* distance, int* part);
    virtual int Intersect(const FFrustum& frustum, int* part);
    // transform := scaling x rotation x translation; clears the dirty bit.
    virtual void UpdateTransform();

    void Serialize(FArchive& archive) override;
    void PropertyChanged(FProperty* property) override;

    // 0 when already destroyed; else the level's DestroyEntity answer (0 without level).
    int Destroy(int immediately);
    // The outer when it is a level.
    FLevel* GetLevel() const;
    // Null without level or game.
    FSoundDevice* GetSoundDevice() const;
    FInputDevice* GetInputDevice() const;
    FPhysicsDevice* GetPhysicsDevice() const;
    FEventManager* GetEventManager() const;
    // Rebuilt first when dirty.
    const FMatrix4& GetTransform() {
        if (Flags & FLAG_TRANSFORM_DIRTY) UpdateTransform();
        return m_Transform;
    }

    uint32_t GetEntityFlags() const { return Flags; }
    void RaiseEntityFlags(uint32_t bits) { Flags |= bits; }
    void ClearEntityFlags(uint32_t bits) { Flags &= ~bits; }
    uint32_t GetEntityPhysicsFlags() const { return PhysicsFlags; }
    void RaiseEntityPhysicsFlags(uint32_t bits) { PhysicsFlags |= bits; }
    int IsVisible() const { return (Flags & FLAG_VISIBLE) ? 1 : 0; }
    const FVector3& GetPosition() const { return Position; }
    const FQuaternion& GetRotation() const { return Rotation; }
    const FVector3& GetScale() const { return Scale; }
    const FColorVec4& GetColor() const { return Color; }
    FLight* GetLight() const { return Light; }
    FModel* GetModel() const { return Model; }
    FModel** GetModelHandle() { return &Model; }
    void SetModel(FModel* model);
    FModelInstance* GetModelInstance() const { return m_pModelInstance; }
    void SetModelInstance(FModelInstance* instance);
    FEntity* GetOwner() const { return m_pOwner; }
    FObject* GetReservedReference() const { return m_pReserved; }
    int32_t GetSortOrder() const { return m_SortOrder; }

    // Registers the reflected flag bits, transform and visuals.
    static void StaticInitClass();

    static int32_t EventIDContact;
    static int32_t EventIDContactModify;
    static int32_t EventIDTrigger;
    static int32_t EventIDJointBroken;
    static int32_t EventIDBodyDestroyed;

    // The event handlers that pass a raised event on to the virtual callback.
    void HandleContact(FObject* sender, void* arguments);
    void HandleContactModify(FObject* sender, void* arguments);
    void HandleTrigger(FObject* sender, void* arguments);
    void HandleJointBroken(FObject* sender, void* arguments);
    void HandleBodyDestroyed(FObject* sender, void* arguments);

protected:
    friend class FLevel;

    HandlerList ContactHandlers;
    HandlerList ContactModifyHandlers;
    HandlerList TriggerHandlers;
    HandlerList JointBrokenHandlers;
    HandlerList BodyDestroyedHandlers;
    uint32_t Flags;
    uint32_t PhysicsFlags;
    FObject* m_pReserved;
    FEntity* m_pOwner;
    int32_t m_ReservedWord;
    FVector3 Position;
    FQuaternion Rotation;
    FVector3 Scale;
    FLight* Light;
    FModel* Model;
    FColorVec4 Color;
    FModelInstance* m_pModelInstance;
    int32_t m_SortOrder;
    FMatrix4 m_Transform;

private:
    // True when the entity's level runs (neither edited nor paused).
    bool LevelRuns() const;
    // True when the entity answers intersection tests: it has a model and is
    // visible, or its level is being edited.
    bool Pickable() const;
    // The mesh and world placement of part index of the model's first level
    // as this entity shows it; false for a hidden part or one without mesh.
    bool PlacePart(int index, FMesh*& mesh, FMatrix4& placement);
};
