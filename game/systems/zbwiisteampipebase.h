// The base of the steam network parts (straight, curved and T pipes, the
// valve, the boiler and the steam machine): any number of pipe slots, each a
// "SteamSystem" joint slot at a model tag with an optional bracket, and
// everything that joins pipe slots into a network: snapping a pipe slot onto
// a free pipe slot of a nearby steam part while the part is moved, the
// static chain (a joined set of steam parts is static as a whole when any
// member is mounted) with one bracket per joint of a static chain, and the
// steam side: the part's record in the steam system and, at every free pipe
// slot under pressure, a wind cone blowing with a quarter of the pressure
// and steam particles emitted at a rate that follows the pressure.
//
// The concrete parts request the shared particle system when constructed,
// call EventJobDone here first once their resources have loaded, then
// AddPipeSlot once per pipe end, push one transform per pipe slot, and set
// the steam value's volume and diameter. A concrete part reports itself
// static (IsPipeStatic) while it is mounted, shows or hides its brackets when
// set static or loose, and calls MountChanged when its mounting changes.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiitubechain.h"
#include "game/systems/zbwiiwindvalue.h"

class FLevel;
class FParticleEmitter;
class FParticleSystem;
class ZBWiiSteamValue;

class ZBWiiSteamPipeBase : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiSteamPipeBase, ZBWiiPart)

public:
    // A pipe slot snaps onto a free one within this distance.
    static constexpr float SNAP_DISTANCE = 0.4f;
    // Only steam parts whose origin lies closer than this are snap targets.
    static constexpr float SNAP_REACH = 2.5f;
    // Model part flag: the renderer draws the model part.
    static constexpr uint32_t MODEL_PART_SHOWN = 0x20;
    // The steam cone at a pipe slot.
    static constexpr float CONE_RADIUS = 2.4f;
    static constexpr float CONE_NEAR_RADIUS = 0.4f;
    static constexpr float CONE_APERTURE = 0.7853982f;
    // A free slot blows with this share of the pressure.
    static constexpr float STRENGTH_PER_PRESSURE = 0.25f;
    // Steam escapes only above this pressure.
    static constexpr float LEAST_PRESSURE = 0.001f;
    // A slot's emit timer starts again here after each particle; it runs
    // down by dt × pressure / 100 per tick.
    static constexpr float EMIT_INTERVAL = 0.1f;
    static constexpr float EMIT_RATE = 100.0f;
    // A valve with a smaller volume is closed: no steam leaves it.
    static constexpr float VALVE_OPEN_VOLUME = 1.0f;

    // No pipe slots; neither drawn nor ticked until the modes say so.
    ZBWiiSteamPipeBase();
    // Destroys the slots' emitters in the particle system, then releases
    // them, the particle system, the steam value and the wind value.
    ~ZBWiiSteamPipeBase() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The part's tick, then steam escaping at every free pipe slot.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // Gives up the part's use of the shared particle system.
    void Destroyed() override;
    void Start() override;
    // Clears the level's steam particles, switches every emitter and cone off.
    void Stop() override;
    void Show(int show) override;
    // Moves with snapping: a pipe slot lands exactly on a free pipe slot of
    // a nearby visible steam part unless the move is precise. Only the
    // position changes.
    void MoveTo(const FVector2& position) override;
    // Joins the slot and makes the whole chain static when any member is
    // mounted. 0 (nothing changed) when this part or the partner is not
    // visible, or a slot index lies outside its list.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    // Frees the slot; whichever slot it was, each side of the part stays
    // static only when it still holds a mounted member. 1.
    int Disconnect(int slot) override;
    // Builds the steam value and the wind value and adds the particle
    // system to the level.
    void EventJobDone(FObject* sender, void* arguments) override;

    // ---- the new virtual operations ----
    // Shows the bracket at each pipe slot that has one when show is set, the
    // joined part is a steam part and it does not show its own at that joint.
    virtual void UpdateBracketVisibility(int show);
    // Whether the bracket at the pipe slot with that connect slot index is
    // shown; none here.
    virtual int IsBracketVisible(int slot);
    // Sets or clears the entity's "Static" flag.
    virtual void SetPipeStatic(int on);
    virtual int IsPipeStatic();

    // ---- pipe slots ----
    // Appends a free "SteamSystem" joint slot at the model tag, its bracket
    // model part (-1 none), then the slot's steam cone and, with a particle
    // system, its emitter. The new connect slot's index.
    int AddPipeSlot(int tag, int bracketPart);
    int GetPipeSlotCount() const { return m_aPipeSlots.GetCount(); }
    // The connect slot index of pipe slot k; -1 outside the list.
    int GetPipeSlot(int k) const;
    // Pipe slot k's bracket model part; -1 for none or outside the list.
    int GetBracketPart(int k) const;
    // The pipe number of a connect slot; -1 when it is no pipe slot.
    int FindPipeSlot(int slot) const;
    // Whether pipe slot k exists and is free (connected without partner counts as free).
    bool IsPipeSlotFree(int k) const;
    // Transform of pipe slot k's end in the part's own frame (origin at the
    // end, +x out of the pipe); false when the part gave none for it.
    bool GetPipeSlotTransform(int k, FMatrix4* out) const;
    int GetPipeSlotTransformCount() const { return m_aPipeSlotTransforms.GetCount(); }
    // The end of pipe slot k in the world, from the part's current
    // transform; false when the part gave no transform for it.
    bool GetPipeSlotWorldPoint(int k, FVector3* out);

    // ---- the static chain ----
    // Whether this part or a steam part joined to it, directly or along the
    // chain, is static.
    int CheckStatic();
    int CheckStatic(FTArray<ZBWiiPart*>* visited, ZBWiiPart* from);
    void SetStatic(FTArray<ZBWiiPart*>* visited, ZBWiiPart* from, int on);
    // The part's mounting changed: the chain on each side and the part itself follow.
    void MountChanged();
    // The chain kind of the steam parts, for the walks.
    static const ZBWiiTubeChain::Kind& PipeChain();

    // ---- steam ----
    ZBWiiSteamValue* GetSteamValue() const { return m_pSteamValue; }
    ZBWiiWindValue* GetWindValue() const { return m_pWindValue; }
    // Pipe slot k's steam cone and its wind record, or null.
    ZBWiiSystemValue::ConeShape* GetCone(int k) const;
    ZBWiiWindValue::WindSourceData* GetWindData(int k) const;
    // Pipe slot k's emitter, or null.
    FParticleEmitter* GetEmitter(int k) const;
    // Pipe slot k's countdown to its next particle; 0 for a slot without emitter.
    float GetEmitTimer(int k) const;
    FParticleSystem* GetParticleSystem() const { return m_pParticleSystem; }

    static void StaticInitClass() {}

protected:
    // The concrete part's steam particle system, counted.
    void SetParticleSystem(FParticleSystem* system);
    // Appends the next pipe slot's end transform in the part's own frame.
    void AddPipeSlotTransform(const FMatrix4& transform) { m_aPipeSlotTransforms.PushBack(transform); }

    // Fields of the pipe slots.
    FTArray<int32_t> m_aBracketParts;
    int32_t m_MountPart;
    FTArray<FMatrix4> m_aPipeSlotTransforms;
    FTArray<int32_t> m_aPipeSlots;
    // Fields of the steam side.
    ZBWiiSteamValue* m_pSteamValue;       // counted
    FParticleSystem* m_pParticleSystem;  // counted
    FTArray<float> m_aEmitTimers;
    FTArray<FParticleEmitter*> m_apEmitters;  // counted; null for a slot without one
    ZBWiiWindValue* m_pWindValue;        // counted

private:
    // The level whose particle systems count this part's use, counted; null when none.
    FLevel* m_pParticleLevel;
};
