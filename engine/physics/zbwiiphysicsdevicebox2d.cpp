// The device's world: configuration, set-up and tear-down, gravity, the world
// box, the step and the copy of body placements back to the entities.
#include "engine/physics/zbwiiphysicsdevicebox2d.h"

#include <cmath>
#include <cstring>

#include "engine/app/entity.h"
#include "engine/core/class.h"
#include "engine/core/property.h"
#include "engine/math/mathfn.h"
#include "engine/math/quaternion.h"
#include "engine/physics/b2body.h"
#include "engine/physics/b2joint.h"
#include "engine/physics/b2world.h"
#include "engine/physics/joint.h"
#include "engine/system/config.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(ZBWiiPhysicsDeviceBox2D, FPhysicsDevice)

void _FtRegisterPhysicsDeviceBox2D() { ZBWiiPhysicsDeviceBox2D::StaticGetClass(); }

void _FtUnregisterPhysicsDeviceBox2D() { ZBWiiPhysicsDeviceBox2D::StaticUnregisterClass(); }

namespace {
const wchar_t* const kSection = L"FPhysicsDeviceBox2D";
// The order min x, min y, max x, max y is shared with kDefaultBox, ValidBox and the stored boxes.
const wchar_t* const kBoxKeys[4] = {L"WorldMinX", L"WorldMinY", L"WorldMaxX", L"WorldMaxY"};
const float kDefaultBox[4] = {ZBWiiPhysicsDeviceBox2D::DEFAULT_WORLD_MIN_X, ZBWiiPhysicsDeviceBox2D::DEFAULT_WORLD_MIN_Y,
                              ZBWiiPhysicsDeviceBox2D::DEFAULT_WORLD_MAX_X, ZBWiiPhysicsDeviceBox2D::DEFAULT_WORLD_MAX_Y};
constexpr float kTwoPi = 6.2831853f;

// Offset of a reflected member of FEntity in category "Transform", or -1.
// The category's name is looked up on every call: a name kept from an
// earlier start of the name table would compare against a table since
// torn down and find nothing.
int32_t TransformOffset(const char* name) {
    const FName transform("Transform");
    FName wanted(name);
    // The search goes from FEntity up through its base classes, and the first match wins.
    for (FStruct* owner = FEntity::StaticGetClass(); owner; owner = owner->GetSuper()) {
        for (FProperty* property = owner->GetProperties(); property; property = property->GetNextProperty()) {
            if (property->GetName() == wanted && property->GetCategory() == transform) {
                return static_cast<int32_t>(property->GetOffset());
            }
        }
    }
    return -1;
}

// A NaN or infinite side is refused, and so is a box without width or height: (0, 0, 0, 5) fails
// because 0 < 0 is false.
bool ValidBox(const float box[4]) {
    for (int i = 0; i < 4; i++) {
        if (!std::isfinite(box[i])) return false;
    }
    return box[0] < box[2] && box[1] < box[3];
}
}  // namespace

const char* ZBWiiPhysicsDeviceBox2D::NameOf(const FObject* object) {
    return object ? static_cast<const char*>(object->GetName()) : "(none)";
}

ZBWiiPhysicsDeviceBox2D::ZBWiiPhysicsDeviceBox2D()
    : m_pWorld(nullptr),
      m_pSpareEntities(nullptr),
      m_pDyingEntities(nullptr),
      m_pSpareJoints(nullptr),
      m_PositionOffset(-1),
      m_RotationOffset(-1),
      m_Stopped(1) {
    for (int i = 0; i < 4; i++) m_WorldBox[i] = m_DefaultWorldBox[i] = kDefaultBox[i];
    std::memset(m_apEntityBuckets, 0, sizeof(m_apEntityBuckets));
    std::memset(m_apJointBuckets, 0, sizeof(m_apJointBuckets));
    m_apEntityRecords.SetGrow(8);
    m_apJointRecords.SetGrow(8);
    m_apPendingRemovals.SetGrow(8);
    m_RayResults.SetGrow(8);
}

ZBWiiPhysicsDeviceBox2D::~ZBWiiPhysicsDeviceBox2D() {
    // A device released without Exit still lets go of everything it holds.
    Exit();
}

// Returns true, after logging, only while a world exists and is locked in its step. A device
// without a world gives false, which lets Init and Exit go ahead before there is one.
bool ZBWiiPhysicsDeviceBox2D::Stepping(const wchar_t* operation) const {
    if (!m_pWorld || !m_pWorld->IsLocked()) return false;
    // A report handler may not replace or step the world it is called from.
    FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiPhysicsDeviceBox2D: %s is refused while the world steps.\n", operation);
    return true;
}

void ZBWiiPhysicsDeviceBox2D::CreateWorld() {
    orvix2d::b2AABB box;
    box.lowerBound = FVector2(m_WorldBox[0], m_WorldBox[1]);
    box.upperBound = FVector2(m_WorldBox[2], m_WorldBox[3]);
    m_pWorld = new orvix2d::b2World(box, FVector2(0.0f, DEFAULT_GRAVITY_Y), true);
    // The device itself receives the world's reports, so it has to outlive the world; the Exit
    // call in the destructor sees to that.
    m_pWorld->SetContactListener(this);
    m_pWorld->SetDestructionListener(this);
    m_pWorld->SetContactFilter(this);
    m_pWorld->SetBoundaryListener(this);
}

void ZBWiiPhysicsDeviceBox2D::DestroyWorld() {
    if (!m_pWorld) return;
    delete m_pWorld;
    // The pointer is cleared before the left-over records are finished, so nothing done for them
    // can reach the deleted world through it.
    m_pWorld = nullptr;
    // Bodies the world had not reported yet went with it.
    FinishDyingRecords();
}

int ZBWiiPhysicsDeviceBox2D::Init() {
    if (Stepping(L"Init")) return 0;
    FConfig* config = FtGetConfig();
    float box[4];
    for (int i = 0; i < 4; i++) {
        box[i] = kDefaultBox[i];
        if (config) config->GetFloat(kSection, kBoxKeys[i], &box[i], nullptr);
    }
    if (!ValidBox(box)) {
        FtLogf(FTextDevice::FORMAT_WARNING,
               L"ZBWiiPhysicsDeviceBox2D: the world box (%g, %g, %g, %g) is not usable; using (%g, %g, %g, %g).\n",
               double(box[0]), double(box[1]), double(box[2]), double(box[3]), double(kDefaultBox[0]),
               double(kDefaultBox[1]), double(kDefaultBox[2]), double(kDefaultBox[3]));
        for (int i = 0; i < 4; i++) box[i] = kDefaultBox[i];
    }
    // The configured box becomes the default as well: ResetDefaultAABB returns to it, not to the
    // built-in one.
    for (int i = 0; i < 4; i++) m_WorldBox[i] = m_DefaultWorldBox[i] = box[i];
    // A second Init starts over on a fresh world.
    if (m_pWorld) {
        ForgetAll();
        DestroyWorld();
    }
    CreateWorld();
    // An offset of -1, when the property is not found, makes FetchResults leave that part of the
    // transform alone.
    m_PositionOffset = TransformOffset("Position");
    m_RotationOffset = TransformOffset("Rotation");
    return 1;
}

void ZBWiiPhysicsDeviceBox2D::ReleasePendingRemovals() {
    // Each entry holds a reference of its own. Only that is given up here; the entities are not
    // taken out of the world as Simulate would do.
    for (int i = 0; i < m_apPendingRemovals.GetCount(); i++) m_apPendingRemovals[i]->Release();
    m_apPendingRemovals.Empty(0);
}

void ZBWiiPhysicsDeviceBox2D::FreeSpareRecords() {
    while (m_pSpareEntities) {
        EntityRecord* record = m_pSpareEntities;
        m_pSpareEntities = record->pNext;
        delete record;
    }
    while (m_pSpareJoints) {
        JointRecord* record = m_pSpareJoints;
        m_pSpareJoints = record->pNext;
        delete record;
    }
}

void ZBWiiPhysicsDeviceBox2D::ForgetAll() {
    ReleasePendingRemovals();
    for (int bucket = 0; bucket < BUCKET_COUNT; bucket++) {
        // Joints go before bodies. The solver joint loses its link to the record first, because
        // the record is dropped while the solver joint may live on until the world goes. The loop
        // rereads the bucket's head, so DropJointRecord has to unlink the record for it to end.
        while (JointRecord* record = m_apJointBuckets[bucket]) {
            if (record->pSolverJoint) record->pSolverJoint->SetUserData(nullptr);
            DropJointRecord(record);
        }
    }
    for (int bucket = 0; bucket < BUCKET_COUNT; bucket++) {
        // When RemoveEntity returns 0 the record is still in its bucket; unlinking it by hand
        // moves the head on, or this loop would not end.
        while (EntityRecord* record = m_apEntityBuckets[bucket]) {
            if (!RemoveEntity(record->pEntity)) {
                // Without a world the record cannot go through RemoveEntity.
                UnlinkEntityRecord(record);
                FinishRecord(record);
            }
        }
    }
    m_apEntityRecords.Empty(0);
    m_apJointRecords.Empty(0);
    m_FreeEntityIndices.Empty(0);
    m_FreeJointIndices.Empty(0);
    m_RayResults.Empty(0);
}

int ZBWiiPhysicsDeviceBox2D::Exit() {
    if (Stepping(L"Exit")) return 0;
    // No record may outlive its world: the tables are emptied as Reset does.
    ForgetAll();
    // The world goes only after the tables, since RemoveEntity needs it to take the entities out.
    // The spare records are freed later still, because the earlier steps may add to them.
    DestroyWorld();
    FreeSpareRecords();
    ReleasePendingRemovals();
    return 1;
}

int ZBWiiPhysicsDeviceBox2D::ResetCaches() {
    if (Stepping(L"ResetCaches")) return 0;
    ForgetAll();
    DestroyWorld();
    FreeSpareRecords();
    // The new world is built from m_WorldBox as it stands, so a box given to SetAABB outlives the
    // reset.
    CreateWorld();
    return 1;
}

int ZBWiiPhysicsDeviceBox2D::Reset() {
    if (Stepping(L"Reset")) return 0;
    ForgetAll();
    if (m_pWorld) m_pWorld->Reset();
    // The fresh world has the default gravity again.
    return ResetCaches();
}

int ZBWiiPhysicsDeviceBox2D::Start() {
    m_Stopped = 0;
    return 1;
}

int ZBWiiPhysicsDeviceBox2D::Stop() {
    m_Stopped = 1;
    ReleasePendingRemovals();
    return 1;
}

int ZBWiiPhysicsDeviceBox2D::SetGravity(const FVector3& gravity) {
    if (!m_pWorld) return 0;
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiPhysicsDeviceBox2D: gravity that is not finite is refused.\n");
        return 0;
    }
    FVector2 current = m_pWorld->GetGravity();
    float dx = gravity.x - current.x;
    float dy = gravity.y - current.y;
    // The squared length of the change is compared, so tiny changes are dropped though the call
    // still returns 1. The z of gravity plays no part in the plane.
    if (dx * dx + dy * dy > MIN_GRAVITY_CHANGE) {
        m_pWorld->SetGravity(FVector2(gravity.x, gravity.y));
        for (orvix2d::b2Body* body = m_pWorld->GetBodyList(); body; body = body->GetNext()) {
            // A sleeping body is not moved by the step and would stay where it is despite the new
            // gravity.
            if (body->IsDynamic()) body->WakeUp();
        }
    }
    return 1;
}

FVector3 ZBWiiPhysicsDeviceBox2D::GetGravity() {
    if (!m_pWorld) return FVector3(0.0f, 0.0f, 0.0f);
    FVector2 g = m_pWorld->GetGravity();
    return FVector3(g.x, g.y, 0.0f);
}

int ZBWiiPhysicsDeviceBox2D::SetAABB(FVector3 min, FVector3 max) {
    if (!m_pWorld) return 0;
    float box[4] = {min.x, min.y, max.x, max.y};
    // An unusable box leaves the current one in force, unlike in Init, which falls back to the
    // built-in box.
    if (!ValidBox(box)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiPhysicsDeviceBox2D: the world box (%g, %g, %g, %g) is refused.\n",
               double(box[0]), double(box[1]), double(box[2]), double(box[3]));
        return 0;
    }
    for (int i = 0; i < 4; i++) m_WorldBox[i] = box[i];
    orvix2d::b2AABB aabb;
    aabb.lowerBound = FVector2(box[0], box[1]);
    aabb.upperBound = FVector2(box[2], box[3]);
    m_pWorld->GetBroadPhase()->SetWorldAABB(aabb);
    return 1;
}

int ZBWiiPhysicsDeviceBox2D::ResetDefaultAABB() {
    if (!m_pWorld) return 0;
    return SetAABB(FVector3(m_DefaultWorldBox[0], m_DefaultWorldBox[1], 0.0f),
                   FVector3(m_DefaultWorldBox[2], m_DefaultWorldBox[3], 0.0f));
}

int ZBWiiPhysicsDeviceBox2D::Simulate(float dt) {
    if (!m_pWorld || Stepping(L"Simulate")) return 0;
    // Walks backwards because RemoveEntity and Destroy may shorten the list. With five entries, if
    // handling i = 4 leaves only two, i = 3 and i = 2 are skipped by the bounds check, and 1 and 0
    // are still handled.
    for (int i = m_apPendingRemovals.GetCount() - 1; i >= 0; i--) {
        if (i >= m_apPendingRemovals.GetCount()) continue;
        FEntity* entity = m_apPendingRemovals[i];
        RemoveEntity(entity);
        // The list's reference keeps the entity alive up to here, and the flag keeps one already
        // destroyed from being destroyed twice.
        if (!(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) entity->Destroy(0);
        // The destruction above may have changed the list; find the entry again.
        for (int j = m_apPendingRemovals.GetCount() - 1; j >= 0; j--) {
            if (m_apPendingRemovals[j] == entity) {
                // The entry goes before its reference is given up, so it cannot be left pointing
                // at a freed entity.
                m_apPendingRemovals.Remove(j);
                entity->Release();
                break;
            }
        }
    }
    UpdateResources();
    m_pWorld->Step(dt, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
    DestroyDyingBodies();
    return 0;
}

void ZBWiiPhysicsDeviceBox2D::DestroyDyingBodies() {
    // Entities removed inside the step: the world only marked their bodies.
    // Destroying them now reports each body (and its joints); the last
    // report lets the record go.
    while (EntityRecord* record = m_pDyingEntities) {
        for (int i = 0; i < record->BoneBodies.GetCount(); i++) {
            if (orvix2d::b2Body* body = record->BoneBodies[i].pBody) m_pWorld->DestroyBody(body);
            // Destroying the last body may have finished this record, so it is touched again only
            // while it still heads the list.
            if (m_pDyingEntities != record) break;
        }
        if (m_pDyingEntities == record && record->pBody) m_pWorld->DestroyBody(record->pBody);
        if (m_pDyingEntities == record) {
            // Nothing reported the last body: the record goes all the same.
            m_pDyingEntities = record->pNext;
            FinishRecord(record);
        }
    }
}

// Step runs to its end inside Simulate, so there is no pending work to wait for.
int ZBWiiPhysicsDeviceBox2D::CheckSimulation(int) { return 1; }

int ZBWiiPhysicsDeviceBox2D::FetchResults() {
    for (int i = 0; i < m_apEntityRecords.GetCount(); i++) {
        EntityRecord* record = m_apEntityRecords[i];
        // The table may hold empty slots, so an index below the count does not promise a record.
        if (!record || !record->pEntity) continue;
        FEntity* entity = record->pEntity;
        if (!record->pBody) {
            // Moved by its root bone, whether or not it is static.
            FetchSkeletalResults(record);
            continue;
        }
        if (entity->GetEntityFlags() & FEntity::FLAG_STATIC) continue;
        char* base = reinterpret_cast<char*>(entity);
        // The members are written straight through their reflected offsets, so the dirty flag is
        // raised by hand; z is set to 0, which keeps the entity in the plane.
        if (m_PositionOffset >= 0) {
            FVector2 p = record->pBody->GetPosition();
            FVector3* position = reinterpret_cast<FVector3*>(base + m_PositionOffset);
            *position = FVector3(p.x, p.y, 0.0f);
            entity->RaiseEntityFlags(FEntity::FLAG_TRANSFORM_DIRTY);
        }
        if (m_RotationOffset >= 0) {
            // A quaternion takes half the angle, and sine and cosine repeat every two pi, so the
            // reduction only keeps the argument small: an angle of 13 gives 6.5, reduced to about
            // 0.2168.
            float half = std::fmod(record->pBody->GetAngle() * 0.5f, kTwoPi);
            FQuaternion qz(0.0f, 0.0f, std::sin(half), std::cos(half));
            FQuaternion* rotation = reinterpret_cast<FQuaternion*>(base + m_RotationOffset);
            // The turn starts from the rotation saved when the entity was added. Multiplying onto
            // the current rotation would add the body's whole angle again at each call.
            FtQuaternionMultiply(rotation, &record->RotationAtAdd, &qz);
            entity->RaiseEntityFlags(FEntity::FLAG_TRANSFORM_DIRTY);
        }
    }
    return 1;
}
