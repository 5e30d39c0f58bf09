/*
 * Keeps the counted list of a level's entities and particle systems, steps them together with
 * physics, and restores the state held before a run. Start writes the level into a snapshot and
 * Stop reads it back through Serialize and PostLoad, so changes made while running are undone.
 * Destruction happens in two stages: an entity is first marked and cut off from the level, then a
 * later cleanup takes it off the list. Loops that call entity code open a Walk, and while one is
 * open both cleanup and Empty are only noted; the outermost Walk carries them out when it ends.
 */
#include "engine/app/level.h"

#include <cstdint>
#include <cstring>

#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/levelarchive.h"
#include "engine/app/viewport.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/camera.h"
#include "engine/core/event.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleoperator.h"
#include "engine/particles/particlesystem.h"
#include "engine/particles/physicsoperator.h"
#include "engine/physics/physicsdevice.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FLevel, FObject)

int32_t FLevel::EventIDPreDestroyEntity = -1;
int32_t FLevel::EventIDEntityDestroyed = -1;

namespace {
const uint32_t kEntityGrow = 500;
const uint32_t kParticleGrow = 8;
// The largest finite float: a measured hit compares below it, and PickEntity reports it as the
// distance when nothing was hit.
const float kNoHit = 3.4028235e38f;

// The id is looked up as an object, and the call does nothing unless that object is an event. The
// arguments live on this stack frame, so a handler must not keep the pointer it gets.
void RaiseLevelEvent(FLevel* level, int32_t eventID, FEntity* entity) {
    FObject* event = FObject::StaticGetObject(eventID);
    if (!event || !event->IsKindOf(FEvent::StaticGetClass())) return;
    FLevel::EntityEvent args = {entity};
    level->HandleEvent(static_cast<FEvent*>(event), level, &args);
}

// Keeps a level alive for a call that may reach code releasing it (none
// while the level is being destroyed: it has no reference left to hold).
class LevelHold {
public:
    explicit LevelHold(FLevel* level) : m_pLevel(level->GetRefCount() > 0 ? level : nullptr) {
        if (m_pLevel) m_pLevel->AddRef();
    }
    ~LevelHold() {
        if (m_pLevel) m_pLevel->Release();
    }
    // A copy would release a reference it never took.
    LevelHold(const LevelHold&) = delete;
    LevelHold& operator=(const LevelHold&) = delete;

private:
    FLevel* m_pLevel;
};

// Whether the entity is listed, live and has every bit of `bits`.
bool Wants(const FEntity* entity, uint32_t bits) {
    if (!entity) return false;
    uint32_t flags = entity->GetEntityFlags();
    // Including the destroyed bit in the mask but not in the comparison tests both conditions at
    // once. For TICKABLE and TICK_RUN, bits is 0x200200 and the mask 0x220200; a destroyed entity
    // yields 0x220200, which differs, so it is refused.
    return (flags & (bits | FEntity::FLAG_DESTROYED)) == bits;
}
}  // namespace

// Walks nest, so a count is kept rather than a flag. bHeld remembers whether a reference was
// taken, because the destructor has to give back exactly that and the count may have changed by
// then.
FLevel::Walk::Walk(FLevel* level) : pLevel(level), bHeld(level->GetRefCount() > 0) {
    if (bHeld) level->AddRef();
    level->m_Walks++;
}

FLevel::Walk::~Walk() {
    FLevel* level = pLevel;
    // The count drops before the postponed work starts; otherwise the cleanup would see an open
    // walk and postpone itself again. Emptying is tried first because it also removes the
    // destroyed entities.
    if (--level->m_Walks == 0) {
        if (level->m_EmptyPending) {
            level->EmptyNow();
        } else if (level->m_CleanupPending) {
            level->CleanupDestroyedEntities();
        }
    }
    // The last reference may go here, once the walk is over.
    if (bHeld) level->Release();
}

// The constructor already moves to the first match, so a fresh iterator can be tested and read
// without an advance. A class of null accepts each entity type.
FLevel::Iterator::Iterator(FLevel* level, FClass* entityClass, int index, uint32_t mask)
    : m_pLevel(level), m_pClass(entityClass), m_Index(index), m_Mask(mask) {
    Settle();
}

void FLevel::Iterator::Settle() {
    while (m_Index < m_pLevel->GetEntityCount()) {
        FEntity* entity = m_pLevel->m_apEntities[m_Index];
        // One common bit with the mask is enough here, unlike Wants, which asks for all of its
        // bits. A mask of 0xFFFFFFFF therefore accepts a live entity with at least one flag set.
        if (entity && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) && (entity->GetEntityFlags() & m_Mask) &&
            (!m_pClass || entity->IsKindOf(m_pClass))) {
            return;
        }
        m_Index++;
    }
}

FLevel::FLevel()
    : PreDestroyEntityHandlers(FMEM_HEAP_DEFAULT),
      EntityDestroyedHandlers(FMEM_HEAP_DEFAULT),
      m_Reserved(0),
      m_LevelFlags(LEVEL_SIMULATE),
      m_apEntities(FMEM_HEAP_DEFAULT),
      m_pCamera(nullptr),
      m_aParticleSystems(FMEM_HEAP_DEFAULT),
      m_aParticleHolds(FMEM_HEAP_DEFAULT),
      m_pDestroying(nullptr),
      m_pGame(nullptr),
      m_Editing(0),
      m_Paused(0),
      m_StartedCount(0),
      m_ClusterIndex(0),
      m_Stopped(0),
      m_Walks(0),
      m_CleanupPending(0),
      m_EmptyPending(0),
      m_ReadingBack(0) {
    PreDestroyEntityHandlers.SetGrow(8);
    EntityDestroyedHandlers.SetGrow(8);
    m_apEntities.SetGrow(kEntityGrow);
    m_aParticleSystems.SetGrow(kParticleGrow);
    RegisterEventOnce(EventIDPreDestroyEntity, ms_pClass, "PreDestroyEntity", PreDestroyEntityHandlers,
                      ROUTING_BUBBLE);
    RegisterEventOnce(EventIDEntityDestroyed, ms_pClass, "EntityDestroyed", EntityDestroyedHandlers, ROUTING_BUBBLE);
    // Relies on m_pCamera being null already, since the previous camera is released when the new
    // one is stored.
    MakeDefaultCamera();
}

FLevel::~FLevel() {
    // An entity that someone else keeps alive must not find this level as its outer afterwards.
    for (int i = 0; i < m_apEntities.GetCount(); i++) {
        FEntity* entity = m_apEntities[i];
        if (entity && entity->GetOuter() == this) entity->SetOuter(nullptr);
    }
    // Called directly because Empty would only leave a note while a walk is open, and a level
    // being destroyed has no later moment to act on it.
    EmptyNow();
    FtSafeRelease(m_pCamera);
}

FPhysicsDevice* FLevel::GetPhysicsDevice() const { return m_pGame ? m_pGame->GetPhysicsDevice() : nullptr; }

FSoundDevice* FLevel::GetSoundDevice() const {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    return viewport ? viewport->GetSoundDevice() : nullptr;
}

// The camera a new level, and a loaded level without one, starts with.
void FLevel::MakeDefaultCamera() {
    FCamera* camera = new (this, FName("Camera"), GetStorage(), 0)
        FCamera(FVector3(10.0f, 60.0f, -10.0f), FVector3(0.0f, 0.0f, 0.0f), 1.0f, 1.3333334f, 0.1f, 1000.0f, 0);
    FObject* previous = m_pCamera;
    // Stored without AddRef: the reference that comes with creation becomes the level's own, and
    // the destructor releases it.
    m_pCamera = camera;
    if (previous) previous->Release();
}

void FLevel::SetCamera(FCamera* camera) {
    // The new camera is counted before the old one is released, so setting the same camera again
    // is harmless: a count of 1 goes to 2 and back to 1 instead of reaching 0.
    if (camera) camera->AddRef();
    FObject* previous = m_pCamera;
    m_pCamera = camera;
    if (previous) previous->Release();
}

// Ticks the live, tickable entities that carry the given mode bit, up to index count. The open
// walk keeps removals from shifting the list under the index; the list's length is still checked
// on each step.
void FLevel::TickEntities(float dt, FInputDevice* input, uint32_t renderStep, uint32_t bit, bool alwaysLock,
                          int count) {
    Walk walk(this);
    // A level to be emptied ticks nothing more.
    for (int i = 0; i < count && i < m_apEntities.GetCount() && !m_EmptyPending; i++) {
        FEntity* entity = m_apEntities[i];
        if (!Wants(entity, FEntity::FLAG_TICKABLE | bit)) continue;
        // Decided once before the tick, so that a tick which changes FLAG_LOCK_TICK cannot leave
        // Lock and Unlock unpaired.
        bool lock = alwaysLock || (entity->GetEntityFlags() & FEntity::FLAG_LOCK_TICK);
        // Held for its tick: what the tick reaches may take it out of the list.
        entity->AddRef();
        if (lock) entity->Lock();
        entity->Tick(dt, input, renderStep);
        if (lock) entity->Unlock();
        entity->Release();
    }
}

// Runs one of three kinds of step. Editing ticks entities and particles without physics, pausing
// ticks only the entities that ask for it, and a running level does physics, entities, cleanup and
// particles in that order.
void FLevel::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    // What the step reaches may release the level: it lives until the step ends.
    LevelHold hold(this);
    if (m_Editing) {
        // The count is read again on every step: entities spawned by a tick are ticked too.
        TickEntities(dt, input, renderStep, FEntity::FLAG_TICK_EDITOR, false, INT32_MAX);
        TickParticleSystems(dt);
        CleanupDestroyedEntities();
        return;
    }
    // A paused step does no cleanup of its own: entities destroyed in it stay listed and marked,
    // and the tick loop skips them until a later cleanup.
    if (m_Paused) {
        TickEntities(dt, input, renderStep, FEntity::FLAG_TICK_PAUSE, false, INT32_MAX);
        return;
    }
    FPhysicsDevice* device = GetPhysicsDevice();
    // The step is started, checked and fetched before the entities tick, so they work with this
    // step's physics results. LEVEL_SPLIT spreads the same calls over PostTick and the following
    // PreTick.
    if ((m_LevelFlags & LEVEL_SIMULATE) && device) {
        device->Simulate(dt);
        device->CheckSimulation(1);
        device->FetchResults();
    }
    // Entities spawned during this loop wait for the next step.
    TickEntities(dt, input, renderStep, FEntity::FLAG_TICK_RUN, true, m_apEntities.GetCount());
    // Done before the particle systems tick, so uses given up by the removed entities are already
    // gone from the list.
    CleanupDestroyedEntities();
    TickParticleSystems(dt);
}

void FLevel::TickParticleSystems(float dt) {
    if (!(m_LevelFlags & LEVEL_PARTICLES)) return;
    // The count is read on every step, so the walk never passes the list's end.
    for (int i = 0; i < m_aParticleSystems.GetCount(); i++) {
        FObject* object = m_aParticleSystems[i].pSystem;
        // The list stores plain objects, so the class is tested before the cast; other entries are
        // passed over.
        if (!object || !object->IsKindOf(FParticleSystem::StaticGetClass())) continue;
        FParticleSystem* system = static_cast<FParticleSystem*>(object);
        // Held because its tick may lead to RemoveParticleSystem, which can release the list's
        // reference while the system is still locked.
        system->AddRef();
        system->Lock();
        system->Tick(dt, GetClusterIndex());
        system->Unlock();
        system->Release();
    }
}

// First half of the split step: collects the results of the simulation that PostTick started in
// the frame before, so that entities ticked in between see them.
void FLevel::PreTick(float) {
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device || !(m_LevelFlags & LEVEL_SPLIT) || m_Paused || m_Editing) return;
    device->CheckSimulation(1);
    device->FetchResults();
}

// Second half of the split step: starts the simulation after the entities have ticked and leaves
// fetching to the next PreTick.
void FLevel::PostTick(float dt) {
    FPhysicsDevice* device = GetPhysicsDevice();
    if (!device || !(m_LevelFlags & LEVEL_SPLIT) || m_Paused || m_Editing) return;
    device->Simulate(dt);
}

// Puts an existing entity on the list and brings it to life. The list takes its own reference, so
// the caller keeps the one it had and must still release it.
FEntity* FLevel::SpawnEntity(FEntity* entity, FEntity* owner, const FVector3& position, const FQuaternion& rotation,
                             int index) {
    if (!entity) return nullptr;
    int count = m_apEntities.GetCount();
    if (index < 0 || index >= count) {
        m_apEntities.PushBack(entity);
    } else {
        // Opens a gap by growing the list and shifting the tail. Inserting E at index 1 of A, B, C
        // gives A, B, C, null, then A, B, B, C, then A, E, B, C. A negative index, or one at or
        // past the end, appends instead.
        m_apEntities.PushBack(nullptr);
        for (int i = count; i > index; i--) m_apEntities[i] = m_apEntities[i - 1];
        m_apEntities[index] = entity;
    }
    // Counted before the previous owner is released, in case both are the same entity.
    if (owner) owner->AddRef();
    FEntity* previousOwner = entity->m_pOwner;
    entity->m_pOwner = owner;
    if (previousOwner) previousOwner->Release();
    // Set before Spawned runs, so that the hook can already reach the level and its devices.
    entity->SetOuter(this);
    entity->AddRef();
    // Written straight into the fields, not through SetPosition: the entity is given to the
    // physics device only further down, after these values are in place.
    entity->Position = position;
    entity->Rotation = rotation;
    entity->Spawned();
    // In the editor the entity waits for the level's Start. Otherwise it is caught up here: into
    // the device first, then started, so its Start can rely on that.
    if (!m_Editing) {
        if (FPhysicsDevice* device = GetPhysicsDevice()) device->AddEntity(entity);
        entity->Start();
        entity->UpdateTransform();
    }
    return entity;
}

FEntity* FLevel::SpawnEntity(FClass* entityClass, const FName& name, FEntity* owner, const FVector3& position,
                             const FQuaternion& rotation, int index) {
    FClass* base = FEntity::StaticGetClass();
    // FEntity itself is accepted as well as classes derived from it; anything else is logged and
    // nothing is constructed.
    if (!entityClass || (entityClass != base && !entityClass->IsDerivedFrom(base))) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Level: \"%hs\" is not an entity class.\n",
               entityClass ? static_cast<const char*>(entityClass->GetName()) : "(none)");
        return nullptr;
    }
    FObject* object = StaticConstructObject(entityClass, this, name, FName::NONE, 0);
    if (!object) return nullptr;
    FEntity* entity = static_cast<FEntity*>(object);
    entity->SetStorage(GetStorage());
    FEntity* spawned = SpawnEntity(entity, owner, position, rotation, index);
    // Gives up the reference from construction. The list's reference keeps the entity, so the
    // returned pointer is borrowed and the caller must not release it.
    entity->Release();
    return spawned;
}

// Marks an entity as destroyed, runs its hooks and detaches it. A null or already destroyed entity
// gives 0 without raising events.
int FLevel::DestroyEntity(FEntity* entity, int immediately) {
    if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) return 0;
    // Raised before the mark is set, so that handlers still find a live entity attached to its
    // level.
    RaiseLevelEvent(this, EventIDPreDestroyEntity, entity);
    entity->Lock();
    // Set before Stop and Destroyed, so that a hook which destroys the same entity again gets 0
    // back and does not run the sequence twice.
    entity->RaiseEntityFlags(FEntity::FLAG_DESTROYED);
    if (!m_Editing) entity->Stop();
    // The uses the level holds for it are given up with its own. Outside a
    // run nothing brings the entity back: the holds end here.
    GiveUpParticleHolds(entity, m_Snapshot.Size() == 0);
    // Uses of particle systems given up inside are the entity's own (see
    // RemoveParticleSystem); a destruction inside it is another entity's.
    FEntity* outer = m_pDestroying;
    m_pDestroying = entity;
    entity->Destroyed();
    m_pDestroying = outer;
    // Cleared only after the hooks, which may still need the level. From here on CloneEntity
    // refuses the entity because its outer no longer matches.
    entity->SetOuter(nullptr);
    entity->Unlock();
    // Otherwise the entity stays listed but marked until the next cleanup. Inside a walk this call
    // too only notes that a cleanup is due.
    if (immediately) CleanupDestroyedEntities();
    RaiseLevelEvent(this, EventIDEntityDestroyed, entity);
    return 1;
}

int FLevel::MoveEntity() { return 0; }

// The entry must not be null. It leaves the list before anything is released, since a release may
// reach back into the level.
void FLevel::RemoveEntityAt(int index) {
    FEntity* entity = m_apEntities[index];
    m_apEntities.Remove(index);
    entity->SetStorage(FName::NONE);
    // The links to other entities end here and not in the destructor, so an entity kept alive from
    // outside does not keep its owner alive too.
    FtSafeRelease(entity->m_pOwner);
    FtSafeRelease(entity->m_pReserved);
    entity->Release();
}

// The limit lies above every index, so each entity removed this way is also taken out of the
// physics device.
void FLevel::CleanupDestroyedEntities() { RemoveDestroyedEntities(INT32_MAX); }

// Entities at removedFrom and beyond have already been taken out of the device by the caller. With
// 3 passed for five destroyed entities, indices 0 to 2 still leave the device here, while 3 and 4
// only leave the list.
void FLevel::RemoveDestroyedEntities(int removedFrom) {
    // Inside a walk of the list the removal waits for the walk to end.
    if (m_Walks > 0) {
        m_CleanupPending = 1;
        return;
    }
    m_CleanupPending = 0;
    FPhysicsDevice* device = GetPhysicsDevice();
    // Backwards: the entries before i keep their index.
    for (int i = m_apEntities.GetCount() - 1; i >= 0; i--) {
        // Releasing an entity can shrink the list further, so the index is checked again before
        // use.
        if (i >= m_apEntities.GetCount()) continue;
        FEntity* entity = m_apEntities[i];
        if (!entity || !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        // An entity with a pending job stays listed and marked; a later cleanup tries again.
        if (entity->GetFlags() & FLAG_JOB_PENDING) continue;
        if (device && i < removedFrom) device->RemoveEntity(entity);
        RemoveEntityAt(i);
    }
}

void FLevel::Empty() {
    if (m_Walks > 0) {
        m_EmptyPending = 1;
        return;
    }
    EmptyNow();
}

void FLevel::EmptyNow() {
    FPhysicsDevice* device = GetPhysicsDevice();
    // Entities below the started count get no Destroyed call, because the snapshot brings them
    // back when Stop reads it. With 10 started, 2 spawned later and none removed, only indices 10
    // and 11 are destroyed; 0 to 9 are merely released. Outside a run the count is 0 and the loop
    // covers the whole list.
    const int from = m_StartedCount;
    {
        Walk walk(this);
        for (int i = from; i < m_apEntities.GetCount(); i++) {
            FEntity* entity = m_apEntities[i];
            if (!entity) continue;
            // Marked and taken out of the level as DestroyEntity does: work
            // still pending for it (a loader job) skips it, and whoever keeps
            // it alive does not reach this level through it afterwards. One
            // destroyed before (by a partner's Destroyed in this walk, too)
            // has had its call.
            if (!(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) {
                entity->Lock();
                entity->RaiseEntityFlags(FEntity::FLAG_DESTROYED);
                entity->Destroyed();
                if (entity->GetOuter() == this) entity->SetOuter(nullptr);
                entity->Unlock();
            }
            // Also reached for entities destroyed earlier, which may still have been waiting for
            // their cleanup with the device knowing them.
            if (device) device->RemoveEntity(entity);
        }
        // Cleared so that the end of this walk does not start a full cleanup, which would take the
        // same entities out of the device a second time.
        m_CleanupPending = 0;
        // Outside every other walk this is the emptying the walks waited for;
        // inside one (a stored list read back) a requested emptying still follows.
        if (m_Walks == 1) m_EmptyPending = 0;
    }
    // The walk took every entity from the started count on out of the device.
    RemoveDestroyedEntities(from);
    // Taken out of the list first, so that a release reaching back into the
    // level finds a consistent list.
    while (m_apEntities.GetCount() > 0) {
        int last = m_apEntities.GetCount() - 1;
        FEntity* entity = m_apEntities[last];
        m_apEntities.Remove(last);
        if (entity) entity->Release();
    }
    while (m_aParticleSystems.GetCount() > 0) {
        int last = m_aParticleSystems.GetCount() - 1;
        FObject* system = m_aParticleSystems[last].pSystem;
        m_aParticleSystems.Remove(last);
        // One release per entry, whatever its use count: AddParticleSystem takes a single
        // reference for the entry, not one per use.
        if (system) system->Release();
    }
    // The list the holds were counted in is gone; Stop reading its snapshot
    // back sorts its holds out itself.
    if (!m_ReadingBack) DropParticleHolds();
}

// A hold stands for a use that an entity gave up during a run but that the snapshot counts again.
// Destroying the restored entity lowers that use here. During a run the hold is kept, since the
// next read-back restores the count once more.
void FLevel::GiveUpParticleHolds(FEntity* entity, bool drop) {
    for (int i = m_aParticleHolds.GetCount() - 1; i >= 0; i--) {
        if (i >= m_aParticleHolds.GetCount()) continue;
        // Copied, because the entry is gone after Remove while both pointers are still to be
        // released.
        ParticleHold hold = m_aParticleHolds[i];
        if (hold.pEntity != entity) continue;
        LowerUseCount(hold.pSystem);
        if (!drop) continue;
        m_aParticleHolds.Remove(i);
        hold.pSystem->Release();
        hold.pEntity->Release();
    }
}

void FLevel::DropParticleHolds() {
    while (m_aParticleHolds.GetCount() > 0) {
        int last = m_aParticleHolds.GetCount() - 1;
        ParticleHold hold = m_aParticleHolds[last];
        m_aParticleHolds.Remove(last);
        // The counts are not lowered, because the particle list they belonged to has been emptied;
        // just the two references are returned.
        hold.pSystem->Release();
        hold.pEntity->Release();
    }
}

// Finds the nearest live entity hit by the ray. The returned pointer is borrowed, and without a
// hit it is null.
FEntity* FLevel::PickEntity(const FRay& ray, float inflation, float* distance, int includeHidden) {
    FEntity* best = nullptr;
    float bestDistance = kNoHit;
    Walk walk(this);
    for (int i = m_apEntities.GetCount() - 1; i >= 0; i--) {
        if (i >= m_apEntities.GetCount()) continue;
        FEntity* entity = m_apEntities[i];
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        if (!includeHidden && !entity->IsVisible()) continue;
        // Reset for each entity, so a hit whose distance is not filled in does not inherit the
        // distance of the entity before it.
        float hit = kNoHit;
        if (!entity->Intersect(ray, inflation, &hit, nullptr)) continue;
        // Equal distances keep the entity met first, the later one in the list.
        if (!best || hit < bestDistance) {
            best = entity;
            bestDistance = hit;
        }
    }
    if (distance) *distance = bestDistance;
    return best;
}

int FLevel::PickEntities(const FFrustum& frustum, FTArray<FEntity*>& entities, int includeHidden) {
    // Earlier contents are dropped first, so the array holds just this call's hits, ordered from
    // the end of the list to its start and without added references.
    entities.Resize(0, 0);
    Walk walk(this);
    for (int i = m_apEntities.GetCount() - 1; i >= 0; i--) {
        if (i >= m_apEntities.GetCount()) continue;
        FEntity* entity = m_apEntities[i];
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        if (!includeHidden && !entity->IsVisible()) continue;
        if (entity->Intersect(frustum, nullptr)) entities.PushBack(entity);
    }
    return entities.GetCount() > 0 ? 1 : 0;
}

FEntity* FLevel::CloneEntity(FEntity* entity, const FName& name) {
    // Only entities attached to this level can be cloned; a destroyed one has lost its outer and
    // is refused too.
    if (!entity || entity->GetOuter() != this) return nullptr;
    FObject* copy = entity->Clone(name, GetStorage(), this, 0, 0);
    if (!copy) return nullptr;
    if (!copy->IsKindOf(FEntity::StaticGetClass())) {
        copy->Release();
        return nullptr;
    }
    FEntity* clone = static_cast<FEntity*>(copy);
    // No AddRef: the reference returned by Clone passes to the list, and the caller gets a
    // borrowed pointer.
    m_apEntities.PushBack(clone);
    clone->Spawned();
    return clone;
}

// The arguments point at list slots, not at entities, hence the double pointer. For a missing
// entry the two terms give 1 when only the first is null (1 - 0), -1 when only the second is (0 -
// 1), and 0 when both are.
int FLevel::StaticSortEntities(const void* a, const void* b, void*) {
    const FEntity* first = *static_cast<FEntity* const*>(a);
    const FEntity* second = *static_cast<FEntity* const*>(b);
    // Empty entries go last.
    if (!first || !second) return (first ? 0 : 1) - (second ? 0 : 1);
    // Ascending: the game's parts (10) tick before its level info (50), so
    // the systems the level info steps see what every part did this step.
    if (first->GetSortOrder() != second->GetSortOrder()) return first->GetSortOrder() - second->GetSortOrder();
    if (first->GetClass() != second->GetClass()) {
        int order = std::strcmp(first->GetClass()->GetName(), second->GetClass()->GetName());
        if (order != 0) return order;
    }
    const FVector3& p = first->GetPosition();
    const FVector3& q = second->GetPosition();
    // Compared rather than subtracted: a difference of 0.25 turned into an int would be 0 and make
    // two distinct positions look equal.
    if (p.x != q.x) return p.x < q.x ? -1 : 1;
    if (p.y != q.y) return p.y < q.y ? -1 : 1;
    if (p.z != q.z) return p.z < q.z ? -1 : 1;
    // The last tie-breaker, so that entities alike in everything above still get an order that
    // does not depend on where they stood before.
    return std::strcmp(first->GetName(), second->GetName());
}

void FLevel::Start() {
    // Destroyed entities are removed before the snapshot is written, so that Stop does not bring
    // them back.
    CleanupDestroyedEntities();
    m_Snapshot.Reset();
    m_Snapshot.Open(FArchive::FLAG_SAVING, SNAPSHOT_SAVE_GROW, GetStorage());
    m_Snapshot.WriteObject(this);
    m_Snapshot.Close();
    // Sorting follows the snapshot, so the list read back by Stop has the order it had before the
    // run.
    if (m_apEntities.GetCount() > 0) m_apEntities.Sort(StaticSortEntities, nullptr);
    // Marks the border between entities that belong to the snapshot and those spawned during the
    // run; EmptyNow depends on it.
    m_StartedCount = m_apEntities.GetCount();
    FPhysicsDevice* device = GetPhysicsDevice();
    Walk walk(this);
    // All entities enter the device before the first one starts, so a Start hook can count on the
    // others being there.
    if (device) {
        for (int i = 0; i < m_StartedCount && i < m_apEntities.GetCount(); i++) {
            FEntity* entity = m_apEntities[i];
            if (!entity) continue;
            entity->Lock();
            device->AddEntity(entity);
            entity->Unlock();
        }
    }
    // Bounded by the started count because SpawnEntity starts what it spawns outside the editor;
    // entities appended by a Start hook would otherwise be started twice.
    for (int i = 0; i < m_StartedCount && i < m_apEntities.GetCount(); i++) {
        FEntity* entity = m_apEntities[i];
        if (!entity) continue;
        entity->Lock();
        entity->Start();
        entity->Unlock();
    }
    if (device) device->Start();
}

// Halts sound, physics and entities, then puts back the level as Start saved it. Without a
// snapshot, as in a level never started, the current entities stay.
void FLevel::Stop() {
    if (FSoundDevice* sound = GetSoundDevice()) sound->StopAllSounds();
    FPhysicsDevice* device = GetPhysicsDevice();
    if (device) device->Stop();
    {
        Walk walk(this);
        for (int i = 0; i < m_apEntities.GetCount(); i++) {
            FEntity* entity = m_apEntities[i];
            if (!entity) continue;
            entity->Lock();
            entity->Stop();
            entity->Unlock();
        }
    }
    // The device is reset only after the entities' Stop hooks have run, since these may still deal
    // with their bodies.
    if (device) {
        device->Lock();
        device->Reset();
        device->Unlock();
    }
    CleanupDestroyedEntities();
    if (m_Snapshot.Size() != 0) {
        m_Snapshot.Open(FArchive::FLAG_LOADING, SNAPSHOT_LOAD_GROW, GetStorage());
        // Tells EmptyNow, which the loading calls, to leave the particle holds alone; they are
        // sorted out below once the restored list is known.
        m_ReadingBack = 1;
        FObject* read = m_Snapshot.ReadObject();
        m_ReadingBack = 0;
        // Reading hands out a counted reference to the level itself, which already exists, so the
        // extra one is returned at once.
        if (read) read->Release();
        if (m_Snapshot.IsFailed() || read != this) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"Level: the snapshot of \"%hs\" cannot be read back.\n",
                   static_cast<const char*>(GetName()));
        }
        m_Snapshot.Close();
        // Raised only after the read, because loading overwrites the level flags and would wipe
        // the bit.
        m_LevelFlags |= LEVEL_RESTORING;
        PostLoad();
        m_LevelFlags &= ~uint32_t(LEVEL_RESTORING);
        KeepParticleHoldsOfListedEntities();
    }
    // An empty snapshot also means that no run is active: from now on destroying an entity drops
    // its holds, and RemoveParticleSystem records no new ones.
    m_Snapshot.Reset();
    // Has to keep its value until the read-back is over, because EmptyNow uses it there to spare
    // the started entities their Destroyed call.
    m_StartedCount = 0;
}

void FLevel::KeepParticleHoldsOfListedEntities() {
    for (int i = m_aParticleHolds.GetCount() - 1; i >= 0; i--) {
        if (i >= m_aParticleHolds.GetCount()) continue;
        ParticleHold hold = m_aParticleHolds[i];
        bool listed = false;
        // Comparing addresses is reliable because the hold's own reference keeps the entity alive,
        // so its address cannot have been reused.
        for (int e = 0; e < m_apEntities.GetCount() && !listed; e++) listed = m_apEntities[e] == hold.pEntity;
        if (listed && !(hold.pEntity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        // Not back: nothing of it uses the system any more.
        m_aParticleHolds.Remove(i);
        hold.pSystem->Release();
        hold.pEntity->Release();
    }
}

// Calling through the pointer to a virtual method still reaches the override of each entity's
// class. The length is read on every step, so entities appended by a hook get the call as well.
void FLevel::CallEachEntity(void (FEntity::*call)()) {
    Walk walk(this);
    for (int i = 0; i < m_apEntities.GetCount(); i++) {
        FEntity* entity = m_apEntities[i];
        if (!entity) continue;
        entity->Lock();
        (entity->*call)();
        entity->Unlock();
    }
}

void FLevel::Pause() {
    // Set before the hooks run, so that an entity asking about the level's state in its Pause
    // finds it paused; Resume clears it early for the same reason.
    m_Paused = 1;
    if (FSoundDevice* sound = GetSoundDevice()) sound->PauseAllSounds();
    CallEachEntity(&FEntity::Pause);
}

void FLevel::Resume() {
    m_Paused = 0;
    if (FSoundDevice* sound = GetSoundDevice()) sound->ResumeAllSounds();
    CallEachEntity(&FEntity::Resume);
}

// Each system has one entry, and adding it again only raises the use count. The physics device is
// handed over on each call, including repeated ones.
void FLevel::AddParticleSystem(FObject* system) {
    GivePhysicsDevice(system);
    for (int i = 0; i < m_aParticleSystems.GetCount(); i++) {
        if (m_aParticleSystems[i].pSystem == system) {
            m_aParticleSystems[i].UseCount++;
            return;
        }
    }
    if (system) system->AddRef();
    ParticleEntry entry = {system, system ? 1 : 0};
    m_aParticleSystems.PushBack(entry);
}

// Goes through the clusters of a particle system and their operators and gives the device to the
// physics operators among them. Without a game the device passed is null; objects of other classes
// are ignored.
void FLevel::GivePhysicsDevice(FObject* object) const {
    if (!object || !object->IsKindOf(FParticleSystem::StaticGetClass())) return;
    const FParticleSystem* system = static_cast<const FParticleSystem*>(object);
    FPhysicsDevice* device = GetPhysicsDevice();
    for (int32_t c = 0; c < system->GetClusterCount(); c++) {
        const FParticleCluster* cluster = system->GetCluster(c);
        if (!cluster) continue;
        for (int32_t i = 0; i < cluster->GetOperatorCount(); i++) {
            FParticleOperator* op = cluster->GetOperator(i);
            if (op && op->IsKindOf(FPhysicsOperator::StaticGetClass())) {
                static_cast<FPhysicsOperator*>(op)->SetPhysicsDevice(device);
            }
        }
    }
}

void FLevel::RemoveParticleSystem(FObject* system) {
    // Stop brings the destroyed entity back, and the list with the counts it
    // had at the start, this use among them: from then on the level holds
    // the use for the entity.
    if (m_pDestroying && system && m_Snapshot.Size() != 0 && m_Snapshot.Refers(m_pDestroying)) {
        for (int i = 0; i < m_aParticleSystems.GetCount(); i++) {
            if (m_aParticleSystems[i].pSystem != system) continue;
            // Both sides are counted, since the entity may leave the level and the system may
            // leave the list before Stop needs the pair.
            m_pDestroying->AddRef();
            system->AddRef();
            ParticleHold hold = {m_pDestroying, system};
            m_aParticleHolds.PushBack(hold);
            break;
        }
    }
    // Follows the recording of the hold, because this call may release the list's last use and
    // with it the system.
    LowerUseCount(system);
}

void FLevel::LowerUseCount(FObject* system) {
    for (int i = 0; i < m_aParticleSystems.GetCount(); i++) {
        if (m_aParticleSystems[i].pSystem != system) continue;
        // A system added twice has a use count of 2 and one reference: the first removal leaves 1
        // and returns, the second reaches 0, removes the entry and releases the system.
        if (--m_aParticleSystems[i].UseCount > 0) return;
        m_aParticleSystems.Remove(i);
        if (system) system->Release();
        return;
    }
}

// Stores or loads the level in a fixed order: reserved word, flags, entity count, entities,
// particle count, system and use count pairs, camera. Both branches must keep to it. An archive
// that is neither storing nor loading gets only the base part.
void FLevel::Serialize(FArchive& archive) {
    FObject::Serialize(archive);
    if (archive.IsStoring()) {
        CleanupDestroyedEntities();
        int32_t count = m_apEntities.GetCount();
        archive << m_Reserved << m_LevelFlags << count;
        for (int i = 0; i < count; i++) archive.WriteObject(m_apEntities[i]);
        int32_t particles = m_aParticleSystems.GetCount();
        archive << particles;
        for (int i = 0; i < particles; i++) {
            archive.WriteObject(m_aParticleSystems[i].pSystem);
            archive << m_aParticleSystems[i].UseCount;
        }
        archive.WriteObject(m_pCamera);
        return;
    }
    if (!archive.IsLoading()) return;
    // The stored list replaces the one held, inside a walk too.
    EmptyNow();
    // The header goes into locals, so a record that fails later leaves the level's own flags and
    // reserved word unchanged, though its lists are already emptied.
    int32_t reserved = 0, count = 0;
    uint32_t flags = 0;
    archive >> reserved >> flags >> count;
    if (archive.IsFailed() || !archive.CheckCount(count, MIN_REFERENCE_SIZE, L"entities")) return;
    // The list is filled only once the whole record has been read.
    // The count was checked against the stream: one block holds the list.
    FTArray<FEntity*> entities(FMEM_HEAP_DEFAULT);
    if (count > 0) entities.SetGrow(count);
    FTArray<ParticleEntry> systems(FMEM_HEAP_DEFAULT);
    FObject* camera = nullptr;
    bool good = true;
    for (int i = 0; i < count && good; i++) {
        FObject* object = archive.ReadObject();
        if (object && !object->IsKindOf(FEntity::StaticGetClass())) {
            object->Release();
            archive.Fail(L"an entry of the entity list is not an entity");
        } else {
            // A null entry is accepted here; PostLoad removes it.
            entities.PushBack(static_cast<FEntity*>(object));
        }
        good = !archive.IsFailed();
    }
    int32_t particles = 0;
    if (good) {
        archive >> particles;
        // Each entry needs at least one reference plus the four bytes of its use count, which
        // limits how many entries the stream can hold.
        good = !archive.IsFailed() && archive.CheckCount(particles, MIN_REFERENCE_SIZE + 4, L"particle systems");
        if (good && particles > 0) systems.SetGrow(particles);
    }
    for (int i = 0; i < particles && good; i++) {
        ParticleEntry entry = {archive.ReadObject(), 0};
        archive >> entry.UseCount;
        // Added before the failure test, so that the clean-up below finds and releases the system
        // of a half-read entry.
        systems.PushBack(entry);
        good = !archive.IsFailed();
    }
    if (good) {
        camera = archive.ReadObject();
        // A missing camera is no error, since PostLoad supplies the default one.
        if (camera && !camera->IsKindOf(FCamera::StaticGetClass()) && !archive.IsFailed()) {
            archive.Fail(L"the camera of a level is not a camera");
        }
        good = !archive.IsFailed();
    }
    if (!good) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Level: \"%hs\" cannot be read; it stays empty.\n",
               static_cast<const char*>(GetName()));
        for (int i = 0; i < entities.GetCount(); i++) {
            if (entities[i]) entities[i]->Release();
        }
        for (int i = 0; i < systems.GetCount(); i++) {
            if (systems[i].pSystem) systems[i].pSystem->Release();
        }
        if (camera) camera->Release();
        return;
    }
    m_Reserved = reserved;
    m_LevelFlags = flags;
    // The references from reading move over with the pointers, so nothing is counted here and
    // nothing released when the local arrays go.
    for (int i = 0; i < entities.GetCount(); i++) m_apEntities.PushBack(entities[i]);
    for (int i = 0; i < systems.GetCount(); i++) m_aParticleSystems.PushBack(systems[i]);
    FObject* previous = m_pCamera;
    m_pCamera = static_cast<FCamera*>(camera);
    if (previous) previous->Release();
}

void FLevel::PostLoad() {
    FObject::PostLoad();
    Walk walk(this);
    // A pass of its own, so that every entity has a level before the first PostLoad runs and may
    // look at the others.
    for (int i = m_apEntities.GetCount() - 1; i >= 0; i--) {
        FEntity* entity = m_apEntities[i];
        if (!entity || entity->GetLevel()) continue;
        entity->Lock();
        entity->SetOuter(this);
        entity->Unlock();
    }
    for (int i = m_apEntities.GetCount() - 1; i >= 0; i--) {
        if (i >= m_apEntities.GetCount()) continue;
        FEntity* entity = m_apEntities[i];
        if (!entity) {
            // Going backwards, a removal shifts only entries that have already been visited.
            m_apEntities.Remove(i);
            continue;
        }
        entity->Lock();
        entity->PostLoad();
        entity->Unlock();
    }
    if (!m_pCamera) MakeDefaultCamera();
}

// Copies by writing this level into a temporary archive and loading that into a newly constructed
// one. The caller owns the returned reference.
FObject* FLevel::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t) {
    FObject* object = StaticConstructObject(GetClass(), outer, name, storage, flags);
    if (!object) return nullptr;
    FLevel* level = static_cast<FLevel*>(object);
    FLevel::Archive* archive = new FLevel::Archive(GetStorage(), this, storage, level);
    archive->Open(FArchive::FLAG_SAVING, FLevel::Archive::DEFAULT_GROW);
    Serialize(*archive);
    archive->Close();
    archive->Open(FArchive::FLAG_LOADING, FLevel::Archive::DEFAULT_GROW);
    // Loading replaces what the constructor set up, including the default camera of the new level.
    level->Serialize(*archive);
    archive->Close();
    archive->Reset();
    delete archive;
    return level;
}
