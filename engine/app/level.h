// A scene: the entities of one puzzle, the particle systems playing in it and
// its camera. While edited the level ticks only entities that want editor
// ticks. Start writes a snapshot of the level into a memory archive, hands
// the entities to the game's physics device and starts them; a running level
// steps the physics, ticks its entities, removes destroyed ones and ticks its
// particle systems; Stop stops everything, resets the physics device and reads
// the level back from the snapshot, so every run ends where it began. The
// level reaches the devices through its owning game.
//
// Walks of the entity list are safe against destroying: while a walk runs,
// removal of destroyed entities, and emptying the level, wait until the
// outermost walk ends, and the walk holds a reference to the level, so an
// entity whose tick makes the game release the level does not free it under
// the walk. A tick walk ticks no further entity once the level is to be emptied.
//
// The particle systems are counted plain objects until their class exists.
// An entity that takes a use of a particle system gives it up in its
// Destroyed. A destruction during a run is undone by Stop, which brings the
// entity back and the list with its counts as they were at the start, but
// not the entity's own hold on the use it gave up: so the level takes that
// use over for the entity (a particle hold), gives it up whenever the
// entity is destroyed, and ends the hold when that happens outside a run or
// when the level empties.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/memarchive.h"
#include "engine/core/object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

class FCamera;
class FArchive;
class FClass;
class FEntity;
class FFrustum;
class FGame;
class FInputDevice;
class FPhysicsDevice;
class FRay;
class FSoundDevice;

class FLevel : public FObject {
    FDECLARE_CLASS(FLevel, FObject)

public:
    enum LEVELFLAGS : uint32_t {
        LEVEL_SIMULATE = 0x1,     // step the physics inside Tick while running
        LEVEL_SPLIT = 0x2,        // fetch results in PreTick, start the next step in PostTick
        LEVEL_RESTORING = 0x100,  // set only while PostLoad runs at the end of Stop
        LEVEL_PARTICLES = 0x400,  // tick the particle systems
        LEVEL_0x800 = 0x800,      // kept for the game; the level gives it no meaning
    };

    // The archive with which Clone copies a whole level (levelarchive.h).
    class Archive;

    // A particle system playing in the level and how many users asked for it.
    struct ParticleEntry {
        FObject* pSystem;  // counted
        int32_t UseCount;
    };

    // The live entities of a class whose flags share a bit with a mask. Takes
    // no references.
    class Iterator {
    public:
        Iterator(FLevel* level, FClass* entityClass, int index, uint32_t mask);
        Iterator& operator++() {
            m_Index++;
            Settle();
            return *this;
        }
        operator int() const { return m_Index < m_pLevel->GetEntityCount() ? 1 : 0; }
        FEntity* operator*() const {
            return m_Index < m_pLevel->GetEntityCount() ? m_pLevel->m_apEntities[m_Index] : nullptr;
        }

    private:
        void Settle();
        FLevel* m_pLevel;
        FClass* m_pClass;
        int m_Index;
        uint32_t m_Mask;
    };

    // Level flags 1; the first level registers the two events.
    FLevel();
    // Empties the level and releases the camera.
    ~FLevel() override;

    // A whole copy of the level whose entities (and every other object of the
    // level's storage they refer to) are new objects; see FLevel::Archive.
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    void Serialize(FArchive& archive) override;
    void PostLoad() override;

    virtual void Tick(float dt, FInputDevice* input, uint32_t renderStep);
    // Puts an existing entity into the list (appended for an index outside
    // the list); null for a null entity.
    virtual FEntity* SpawnEntity(FEntity* entity, FEntity* owner, const FVector3& position,
                                 const FQuaternion& rotation, int index);
    // Constructs an entity of the class and spawns it; null (logged) for a
    // class that is not an entity class.
    virtual FEntity* SpawnEntity(FClass* entityClass, const FName& name, FEntity* owner, const FVector3& position,
                                 const FQuaternion& rotation, int index);
    // 0 when the entity is already marked destroyed, else 1.
    virtual int DestroyEntity(FEntity* entity, int immediately);
    virtual int MoveEntity();
    // The nearest entity hit by the ray, or null; the distance (largest float
    // for none) goes through distance when given.
    virtual FEntity* PickEntity(const FRay& ray, float inflation, float* distance, int includeHidden);
    // Fills entities with those inside the frustum, last in the list first; 1 when any.
    virtual int PickEntities(const FFrustum& frustum, FTArray<FEntity*>& entities, int includeHidden);
    // A copy of one of this level's entities, appended and told Spawned.
    virtual FEntity* CloneEntity(FEntity* entity, const FName& name);

    void PreTick(float dt);
    void PostTick(float dt);
    void Start();
    void Stop();
    void Pause();
    void Resume();
    void CleanupDestroyedEntities();
    // Destroys and releases every entity and particle system; inside a walk
    // of the entity list it runs once the outermost walk has ended.
    void Empty();

    // Adds the system (or raises its use count) and gives every physics
    // operator of its clusters the game's physics device (none without a game).
    void AddParticleSystem(FObject* system);
    // Lowers the system's use count; at 0 it is released and dropped. Called
    // from the Destroyed of an entity that the running level's snapshot will
    // bring back, the level takes a hold of the use for the entity (above).
    void RemoveParticleSystem(FObject* system);

    Iterator Begin(FClass* entityClass, uint32_t mask) { return Iterator(this, entityClass, 0, mask); }

    void EnableEditor(int editing) { m_Editing = editing; }
    int IsEditor() const { return m_Editing; }
    int IsPaused() const { return m_Paused; }
    // Set and read by the game's modes; the level's own operations leave it alone.
    void SetStopped(int stopped) { m_Stopped = stopped; }
    int IsStopped() const { return m_Stopped; }
    FGame* GetGame() const { return m_pGame; }
    void SetGame(FGame* game) { m_pGame = game; }
    int32_t GetClusterIndex() const { return m_ClusterIndex; }
    void SetClusterIndex(int32_t index) { m_ClusterIndex = index; }
    uint32_t GetLevelFlags() const { return m_LevelFlags; }
    void SetLevelFlags(uint32_t flags) { m_LevelFlags = flags; }
    FCamera* GetCamera() const { return m_pCamera; }
    // Replaces the camera (counted).
    void SetCamera(FCamera* camera);
    int GetEntityCount() const { return m_apEntities.GetCount(); }
    FEntity* GetEntity(int index) const { return m_apEntities[index]; }
    const FTArray<ParticleEntry>& GetParticleSystems() const { return m_aParticleSystems; }
    // The uses of particle systems the level holds for entities (see above).
    int GetParticleHoldCount() const { return m_aParticleHolds.GetCount(); }
    int32_t GetStartedCount() const { return m_StartedCount; }
    const FMemArchive& GetSnapshot() const { return m_Snapshot; }

    // The order in which Start sorts entities: sort order, class name,
    // position x, y, z, then name.
    static int StaticSortEntities(const void* a, const void* b, void* context);

    static int32_t EventIDPreDestroyEntity;
    static int32_t EventIDEntityDestroyed;

    // Argument record of both events.
    struct EntityEvent {
        FEntity* pEntity;
    };

    // Bytes a serialised entity or particle reference takes at least, for
    // checking stored counts.
    static constexpr uint32_t MIN_REFERENCE_SIZE = 4;
    // Initial sizes of the snapshot when written and read.
    static constexpr uint32_t SNAPSHOT_SAVE_GROW = 0x40000;
    static constexpr uint32_t SNAPSHOT_LOAD_GROW = 0x100000;

protected:
    FPhysicsDevice* GetPhysicsDevice() const;
    FSoundDevice* GetSoundDevice() const;

    // Marks a walk of the entity list; removal and emptying wait until the
    // last walk ends. Holds a reference to the level meanwhile (none while
    // the level is being destroyed).
    struct Walk {
        explicit Walk(FLevel* level);
        ~Walk();
        FLevel* pLevel;
        bool bHeld;
    };
    // One tick of every tickable entity having the bit; lock: always hold the mutex.
    void TickEntities(float dt, FInputDevice* input, uint32_t renderStep, uint32_t bit, bool alwaysLock, int count);
    // While the particle flag is set: each listed particle system's Tick under
    // its lock, with the level's cluster index.
    void TickParticleSystems(float dt);
    // Stores the game's physics device in the physics operators of a particle system.
    void GivePhysicsDevice(FObject* system) const;
    void RemoveEntityAt(int index);
    // Empty at once, inside a walk too (the walks re-read the list).
    void EmptyNow();
    // CleanupDestroyedEntities for entities of which those listed from the
    // index on have left the physics device already.
    void RemoveDestroyedEntities(int removedFrom);

    HandlerList PreDestroyEntityHandlers;
    HandlerList EntityDestroyedHandlers;
    int32_t m_Reserved;
    uint32_t m_LevelFlags;
    FTArray<FEntity*> m_apEntities;
    // Calls an entity operation on every entity, each under its lock, in a walk.
    void CallEachEntity(void (FEntity::*call)());
    void MakeDefaultCamera();
    FCamera* m_pCamera;
    FTArray<ParticleEntry> m_aParticleSystems;
    // A use of a system that an entity destroyed during a run gave up, which
    // the level holds for it once Stop has brought both back; both counted.
    struct ParticleHold {
        FEntity* pEntity;
        FObject* pSystem;
    };
    FTArray<ParticleHold> m_aParticleHolds;
    // Lowers the count of every use held for the entity; drop: the holds end.
    void GiveUpParticleHolds(FEntity* entity, bool drop);
    // RemoveParticleSystem without taking a hold.
    void LowerUseCount(FObject* system);
    // Drops every hold without touching the list.
    void DropParticleHolds();
    // After Stop read the snapshot back: keeps the holds of entities it
    // brought back, drops the others.
    void KeepParticleHoldsOfListedEntities();
    // The entity whose Destroyed DestroyEntity is calling, or null.
    FEntity* m_pDestroying;
    FGame* m_pGame;
    int32_t m_Editing;
    int32_t m_Paused;
    FMemArchive m_Snapshot;
    int32_t m_StartedCount;
    int32_t m_ClusterIndex;
    int32_t m_Stopped;
    int32_t m_Walks;
    int32_t m_CleanupPending;
    int32_t m_EmptyPending;
    int32_t m_ReadingBack;  // Stop is reading the snapshot back
};
