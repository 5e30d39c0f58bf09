// The game's physics device on the orvix2d solver adapter. It owns one world
// and is that world's contact listener, destruction listener, contact filter
// and boundary listener. Entities get one record each (1024 buckets keyed on
// the entity's object index, records also kept by index, pooled); joint
// resources likewise. Configuration: section "FPhysicsDeviceBox2D", keys
// "WorldMinX", "WorldMinY", "WorldMaxX", "WorldMaxY" (the world box).
//
// The sources: zbwiiphysicsdevicebox2d.cpp (world, stepping, results),
// ...bodies.cpp (entities and shapes), ...forces.cpp (per-body operations),
// ...joints.cpp (joints and destruction reports), ...contacts.cpp (contacts,
// boundary, ray casts, debug drawing), ...skeletal.cpp (bone bodies, the
// physics set-up's joints, results through the root bone).
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/physics/b2raycast.h"
#include "engine/physics/b2worldcallbacks.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"

class FMaterial;
class FPhysicsSetup;
class FResource;
class FSkeleton;

namespace orvix2d {
class b2Body;
class b2Joint;
class b2Shape;
class b2World;
}  // namespace orvix2d

class ZBWiiPhysicsDeviceBox2D : public FPhysicsDevice,
                                public orvix2d::b2ContactListener,
                                public orvix2d::b2DestructionListener,
                                public orvix2d::b2ContactFilter,
                                public orvix2d::b2BoundaryListener {
    FDECLARE_CLASS(ZBWiiPhysicsDeviceBox2D, FPhysicsDevice)

public:
    enum CONTACT_TYPE {
        CONTACT_ADDED = 0,
        CONTACT_PERSISTING = 1,
        CONTACT_REMOVED = 2,
    };

    static constexpr int BUCKET_COUNT = 1024;
    static constexpr int VELOCITY_ITERATIONS = 40;
    static constexpr int POSITION_ITERATIONS = 5;
    static constexpr float DEFAULT_GRAVITY_Y = -39.24f;
    // Squared distance the gravity must change by before the world takes it.
    static constexpr float MIN_GRAVITY_CHANGE = 0.01f;
    // The world box when the configuration gives none (or a bad one).
    static constexpr float DEFAULT_WORLD_MIN_X = -24.0f;
    static constexpr float DEFAULT_WORLD_MIN_Y = -12.0f;
    static constexpr float DEFAULT_WORLD_MAX_X = 24.0f;
    static constexpr float DEFAULT_WORLD_MAX_Y = 24.0f;

    // Shape flags handed from AddEntity to shape creation.
    enum SHAPE_FLAGS : uint32_t {
        SHAPE_FIXED = 0x1,
        SHAPE_SENSOR = 0x2,
    };

    // One bone body of a skeletal entity.
    struct BoneBody {
        orvix2d::b2Body* pBody = nullptr;
        FMatrix4 InversePlacement;
        FMatrix4 Orientation;
        int32_t Bone = 0;
    };

    // A bone's world matrix when the entity was added and as posed now.
    struct BoneMatrix {
        FMatrix4 AtAdd;
        FMatrix4 Current;
    };

    // One added entity. While its bodies are destroyed inside a step the
    // record waits (Dying) until the world has reported each of them.
    struct EntityRecord {
        int32_t Index = -1;
        FEntity* pEntity = nullptr;
        orvix2d::b2Body* pBody = nullptr;
        FTArray<BoneBody> BoneBodies;
        FSkeleton* pPosedSkeleton = nullptr;
        FVector2 RootOrigin{0.0f, 0.0f};
        FVector2 Offset{0.0f, 0.0f};
        FQuaternion RotationAtAdd{0.0f, 0.0f, 0.0f, 1.0f};
        FMatrix4 RootMatrix;
        FMatrix4 InverseRootMatrix;
        FTArray<BoneMatrix> BoneMatrices;
        int32_t PendingBodies = 0;
        bool Dying = false;
        EntityRecord* pNext = nullptr;
    };

    // One joint resource added.
    struct JointRecord {
        FJoint* pJoint = nullptr;
        uint64_t ChangeStamp = 0;
        int32_t Index = -1;
        orvix2d::b2Joint* pSolverJoint = nullptr;
        JointRecord* pNext = nullptr;
    };

    ZBWiiPhysicsDeviceBox2D();
    // Frees the records and the pending list; the world must be gone (Exit).
    ~ZBWiiPhysicsDeviceBox2D() override;

    int Init() override;
    int Exit() override;
    int ResetCaches() override;
    int Reset() override;
    int Start() override;
    int Stop() override;
    int SetGravity(const FVector3& gravity) override;
    FVector3 GetGravity() override;
    int Simulate(float dt) override;
    int CheckSimulation(int wait) override;
    int FetchResults() override;
    void PreDraw() override {}

    int AddEntity(FEntity* entity) override;
    int RemoveEntity(FEntity* entity) override;
    int UpdateGeometry(FEntity* entity) override;
    int SetCollisionMask(FEntity* entity, int body, int shape, uint32_t mask) override;
    FSkeleton* GetEntitySkeleton(FEntity* entity) override;
    int IsPhysics(FEntity* entity) override;

    int AddForce(const FVector3& center, float strength, float radius, uint32_t mask) override;
    int AddForce(FEntity* entity, int body, const FVector3& force, uint32_t mode) override;
    int AddForceAtPosition(FEntity* entity, int body, const FVector3& force, const FVector3& position,
                           uint32_t mode) override;
    int AddForceAtLocalPosition(FEntity* entity, int body, const FVector3& force, const FVector3& position,
                                uint32_t mode) override;
    int AddLocalForce(FEntity* entity, int body, const FVector3& force, uint32_t mode) override;
    int AddLocalForceAtPosition(FEntity* entity, int body, const FVector3& force, const FVector3& position,
                                uint32_t mode) override;
    int AddLocalForceAtLocalPosition(FEntity* entity, int body, const FVector3& force, const FVector3& position,
                                     uint32_t mode) override;
    int AddTorque(FEntity* entity, int body, const FVector3& torque, uint32_t mode) override;
    int AddLocalTorque(FEntity* entity, int body, const FVector3& torque, uint32_t mode) override;
    FVector3 GetPointVelocity(const FEntity* entity, int body, const FVector3& point) override;
    int SetLinearVelocity(FEntity* entity, int body, const FVector3& velocity) override;
    FVector3 GetLinearVelocity(FEntity* entity, int body) override;
    int SetAngularVelocity(FEntity* entity, int body, const FVector3& velocity) override;
    FVector3 GetAngularVelocity(FEntity* entity, int body) override;
    int SetSurfaceVelocity(FEntity* entity, int body, int shape, const FVector3& velocity) override;
    FVector3 GetSurfaceVelocity(FEntity* entity, int body, int shape) override;
    int SetLinearDamping(FEntity* entity, int body, float damping) override;
    float GetLinearDamping(FEntity* entity, int body) override;
    int SetAngularDamping(FEntity* entity, int body, float damping) override;
    float GetAngularDamping(FEntity* entity, int body) override;
    int SetMaxAngularVelocity(FEntity*, int, float) override { return 0; }
    FVector3 GetPosition(FEntity* entity, int body) override;
    int SetPosition(FEntity* entity, int body, const FVector3& position) override;
    FVector3 GetAngle(FEntity* entity, int body) override;
    FQuaternion GetRotation(FEntity* entity, int body) override;
    // Returns 0 even when it turns the body.
    int SetRotation(FEntity* entity, int body, const FQuaternion& rotation) override;
    int SetMass(FEntity* entity, int body, float mass) override;
    float GetMass(FEntity* entity, int body) override;
    int SetBaryCenterAtLocalPosition(FEntity* entity, int body, const FVector3& center) override;
    FVector3 GetBaryCenterAtLocalPosition(FEntity* entity, int body) override;
    int SetBaryCenterAtPosition(FEntity* entity, int body, const FVector3& center) override;
    FVector3 GetBaryCenterAtPosition(FEntity* entity, int body) override;
    int EnableGravity(FEntity* entity, int body, int enable) override;
    // 1 locks the rotation, 0 frees it.
    int EnableFixedRotation(FEntity* entity, int body, int enable) override;
    int EnableCollision(FEntity* entityA, FEntity* entityB, int bodyA, int bodyB, int enable) override;
    int EnableSleep(FEntity* entity, int body, int enable) override;
    int EnableDynamic(FEntity* entity, int body, int enable) override;

    int AddJoint(FJoint* joint) override;
    int RemoveJoint(FJoint* joint) override;
    int IsJointBroken(FJoint* joint) override;

    int AddCharacter(FCharacter*) override { return 0; }
    int RemoveCharacter(FCharacter*) override { return 0; }
    int MoveCharacter(FCharacter*, const FVector3&) override { return 0; }
    int SetCharacterCollision(FCharacter*, int) override { return 0; }
    int IsHardwarePresent() override { return 0; }
    int IsHardwareRunning() override { return 0; }

    int Raycast(const FRay& ray, Hit* hit) override;
    int Raycast(const FRay& ray, FTArray<Hit>& hits) override;
    void DrawDebugVisualization(FScene* scene) const override;
    int ResetDefaultAABB() override;
    int SetAABB(FVector3 min, FVector3 max) override;

    // The world's listeners.
    void Add(const orvix2d::b2ContactPoint* point, orvix2d::b2ContactModify& modify) override;
    void Persist(const orvix2d::b2ContactPoint* point, orvix2d::b2ContactModify& modify) override;
    void Remove(const orvix2d::b2ContactPoint* point, orvix2d::b2ContactModify& modify) override;
    void HandleContact(const orvix2d::b2ContactPoint* point, orvix2d::b2ContactModify& modify, CONTACT_TYPE kind);
    void SayGoodbye(orvix2d::b2Joint* joint) override;
    void SayGoodbye(orvix2d::b2Body* body) override;
    bool ShouldCollide(orvix2d::b2Shape* shape1, orvix2d::b2Shape* shape2) override;
    void Violation(orvix2d::b2Body* body) override;

    // Pushes the changed settings of every joint into its solver joint.
    void UpdateResources();

    // For tests and benchmarks: the world (null before Init and after Exit).
    orvix2d::b2World* GetWorld() const { return m_pWorld; }
    // The world box in use: minimum x, minimum y, maximum x, maximum y.
    const float* GetWorldBox() const { return m_WorldBox; }
    // The entity's record, or null.
    EntityRecord* FindEntity(const FEntity* entity) const;

private:
    // True (logged) while the world steps: the operation must wait.
    bool Stepping(const wchar_t* operation) const;
    // World set-up shared by Init and ResetCaches.
    void CreateWorld();
    void DestroyWorld();
    void ReleasePendingRemovals();
    // Forgets every joint without reports, then removes every entity.
    void ForgetAll();
    void FreeSpareRecords();
    // Records whose bodies the world has not reported yet are finished now
    // (only when the world that held them is gone).
    void FinishDyingRecords();
    void FinishRecord(EntityRecord* record);
    // Destroys the bodies of entities removed while the world stepped.
    void DestroyDyingBodies();

    // Entity records.
    EntityRecord* TakeEntityRecord();
    void LinkEntityRecord(EntityRecord* record);
    void UnlinkEntityRecord(EntityRecord* record);

    // Shapes.
    bool FindSimpleGeometry(FEntity* entity, FGeometry** geometry, FMaterial** material) const;
    bool CreateShape(const FEntity* entity, FGeometry::Shape2D* shape, orvix2d::b2Body* body,
                     const FMaterial* material, const FMatrix4& placement, int index, uint32_t flags);
    bool UpdateShape(const FEntity* entity, FGeometry::Shape2D* shape, orvix2d::b2Shape* solverShape,
                     const FMaterial* material, const FMatrix4& placement, const FMatrix4& unrotate,
                     uint32_t flags);
    // How far a body of the entity starts beside its place (the height-dependent shift).
    float StartShift(const FEntity* entity) const;
    static uint32_t ShapeFlagsOf(bool fixed, bool ghost, const FGeometry::Shape* shape);
    // A shape the physics world takes (none of the overlap, ignore and not-physics flags).
    static bool IsPhysicsShape(const FGeometry::Shape* shape);
    static int CountPhysicsShapes(const FGeometry* geometry);
    // Makes the body's shapes from the geometry placed by placement; returns how many were made.
    int CreateShapes(const FEntity* entity, FGeometry* geometry, const FMaterial* material, orvix2d::b2Body* body,
                     const FMatrix4& placement, bool fixed, bool ghost);
    // Refits each of the body's shapes from the geometry shape it was made from.
    void UpdateShapes(const FEntity* entity, FGeometry* geometry, const FMaterial* material, orvix2d::b2Body* body,
                      const FMatrix4& placement, const FMatrix4& unrotate, bool fixed, bool ghost);
    bool IsGhost(const FEntity* entity) const;

    // Skeletal entities: one body per body of the physics set-up.
    int AddSkeletalEntity(FEntity* entity, bool ghost);
    void AddSetupJoints(FEntity* entity, FPhysicsSetup* setup, FSkeleton* skeleton);
    int UpdateSkeletalGeometry(FEntity* entity, EntityRecord* record);
    // Root matrix, its inverse, root origin, offset and the posed bone matrices.
    void PlaceRoot(FEntity* entity, EntityRecord* record, FSkeleton* skeleton);
    void FetchSkeletalResults(EntityRecord* record);

    // Body selection (see the per-body operations).
    // Rule A: calls fn on each addressed body; false when bone body i is missing.
    template <typename Fn>
    bool ForEachBody(EntityRecord* record, int body, Fn fn);
    // Rule B: the single body for i < 0, bone body i otherwise, or null.
    orvix2d::b2Body* IndexedBody(const EntityRecord* record, int body) const;
    orvix2d::b2Body* BoneBodyAt(const EntityRecord* record, int body) const;

    // Joint records.
    JointRecord* FindJoint(const FJoint* joint) const;
    JointRecord* InsertResource(FJoint* joint, orvix2d::b2Joint* solverJoint);
    void DropJointRecord(JointRecord* record);
    void ReportJointBroken(FJoint* joint);
    orvix2d::b2Body* JointBody(FEntity* entity, int body, bool* outOfRange) const;

    // The object's name for messages ("(none)" for null).
    static const char* NameOf(const FObject* object);
    // Raises an entity event (the entity is its own sender).
    static void RaiseEntityEvent(FEntity* entity, int32_t eventID, void* arguments);
    static int32_t BodyNumber(const orvix2d::b2Body* body);
    void FillHit(const orvix2d::b2RayCastData& data, Hit* hit) const;

    orvix2d::b2World* m_pWorld;
    float m_WorldBox[4];
    float m_DefaultWorldBox[4];
    EntityRecord* m_apEntityBuckets[BUCKET_COUNT];
    FTArray<EntityRecord*> m_apEntityRecords;
    FTArray<int32_t> m_FreeEntityIndices;
    EntityRecord* m_pSpareEntities;
    EntityRecord* m_pDyingEntities;
    JointRecord* m_apJointBuckets[BUCKET_COUNT];
    FTArray<JointRecord*> m_apJointRecords;
    FTArray<int32_t> m_FreeJointIndices;
    JointRecord* m_pSpareJoints;
    int32_t m_PositionOffset;
    int32_t m_RotationOffset;
    FTArray<FEntity*> m_apPendingRemovals;
    int32_t m_Stopped;
    // The world's answer to a ray cast, kept from cast to cast so that casting
    // does not allocate each time.
    FTArray<orvix2d::b2RayCastData> m_RayResults;
};

// Registers and unregisters the device's class; the game calls them with its
// own class registration.
void _FtRegisterPhysicsDeviceBox2D();
void _FtUnregisterPhysicsDeviceBox2D();

template <typename Fn>
bool ZBWiiPhysicsDeviceBox2D::ForEachBody(EntityRecord* record, int body, Fn fn) {
    if (record->pBody) {
        fn(record->pBody);
        return true;
    }
    if (body < 0) {
        for (int i = 0; i < record->BoneBodies.GetCount(); i++) {
            if (record->BoneBodies[i].pBody) fn(record->BoneBodies[i].pBody);
        }
        return true;
    }
    // A body index beyond the entity's bone bodies addresses nothing.
    if (body >= record->BoneBodies.GetCount() || !record->BoneBodies[body].pBody) return false;
    fn(record->BoneBodies[body].pBody);
    return true;
}
