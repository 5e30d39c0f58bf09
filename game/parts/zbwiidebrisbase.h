// The shards of the breakables: a piece of a broken vase or champagne
// bottle flying on as a body of its own. A shard has one piece model (from
// its owner, already loaded) in a simple model instance, dampings of 2, and
// the contact sound rule played with the owner's bounce sound. Shards are
// never placed or stored: no level type id, description, customise keys,
// slots, system values or record tail. The owner makes them when the run
// starts, spawns them hidden and inert, releases them when it breaks and
// destroys them when the run stops.
//
// A shard made through its class alone (as cloning and archive loading do)
// has no model, sound or instance and is never drawn or ticked.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/refcount.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"

class FLevel;
class FModel;
class FPhysicsDevice;
class FSample;
class FShader;

class ZBWiiDebrisBase : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiDebrisBase, ZBWiiPart)

public:
    static constexpr float DAMPING = 2.0f;
    static constexpr float SOUND_THRESHOLD = 8.0f;
    static constexpr float SOUND_CAP = 800.0f;

    // Neither drawn nor ticked, silent, both dampings 2.
    ZBWiiDebrisBase();
    // Releases the bounce sound.
    ~ZBWiiDebrisBase() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The base's, then hidden until the owner shows it.
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    // A bounce still sounding is stopped.
    void Stop() override;
    // The owner's bounce sound by the contact sound rule (8 and 800).
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Show(int show) override;
    // Drawn and ticked from now on.
    void EventJobDone(FObject* sender, void* arguments) override;

    const ZBWiiPart::Sample& GetBounceSample() const { return m_BounceSample; }

    static void StaticInitClass() {}

    // ---- the owner's steps ----
    // Collision categories: the usual one, and one that meets nothing.
    static constexpr uint32_t CATEGORY_SOLID = 1;
    static constexpr uint32_t CATEGORY_NONE = 0x8000;

    // A piece made in the level is spawned there with its owner, at the
    // origin unturned, and takes the level's storage.
    static void SpawnPiece(FLevel* level, ZBWiiPart* owner, ZBWiiDebrisBase* piece);
    // At the run's start: the owner meets the solid world, falls and moves,
    // and its pieces (nulls passed over) meet nothing, neither fall nor move.
    static void HoldPieces(FPhysicsDevice* device, ZBWiiPart* owner, const std::vector<ZBWiiDebrisBase*>& pieces);
    // At the break: the piece meets the solid world, moves and falls, with
    // the owner's velocities, from the origin and turned as given.
    static void ReleasePiece(FPhysicsDevice* device, ZBWiiDebrisBase* piece, const FVector3& origin,
                             const FQuaternion& rotation, const FVector3& angularVelocity,
                             const FVector3& linearVelocity);
    // Shown or hidden; nothing for null.
    static void ShowPiece(ZBWiiDebrisBase* piece, bool shown);
    // Destroyed unless it was already, then released and cleared.
    template <class T>
    static void DestroyPiece(T*& piece) {
        if (!piece) return;
        if (!(piece->GetEntityFlags() & FEntity::FLAG_DESTROYED)) piece->Destroy(0);
        FtSafeRelease(piece);
    }

protected:
    // What an owner hands over: the sound (counted, null leaves the shard
    // silent) and the piece model (counted); then the shard completes at once.
    void TakeOwnerParts(FModel* model, FSample* sample);
    // The shard's simple instance of its model, then drawn and ticked.
    void BuildInstance();
    // The first part of the instance takes the shader (counted).
    void SetFirstPartShader(FShader* shader);

    ZBWiiPart::Sample m_BounceSample;
};

// A piece of a vase.
class ZBWiiVaseDebris : public ZBWiiDebrisBase {
    FDECLARE_CLASS(ZBWiiVaseDebris, ZBWiiDebrisBase)

public:
    ZBWiiVaseDebris() {}
    // The owner's piece model and bounce sound; complete at once.
    ZBWiiVaseDebris(FModel* model, FSample* sample);
    ~ZBWiiVaseDebris() override;
    // The model instance, then drawn and ticked.
    void EventJobDone(FObject* sender, void* arguments) override;
    // The owner's colour on the piece.
    void UpdateModelInstance(FShader* shader) { SetFirstPartShader(shader); }

    static void StaticInitClass() {}
};

// A piece, or the cork, of a champagne bottle.
class ZBWiiChampagneBottleDebris : public ZBWiiDebrisBase {
    FDECLARE_CLASS(ZBWiiChampagneBottleDebris, ZBWiiDebrisBase)

public:
    ZBWiiChampagneBottleDebris() {}
    ZBWiiChampagneBottleDebris(FModel* model, FSample* sample);
    ~ZBWiiChampagneBottleDebris() override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void UpdateModelInstance(FShader* shader) { SetFirstPartShader(shader); }

    static void StaticInitClass() {}
};
