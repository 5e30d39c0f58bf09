// The base of the ball-tube parts (straight, curved and tilting tubes, the
// funnel and the blower): two tube ends, each a "PipeSystem" joint slot,
// snapping an end onto a free end of a nearby tube while the part is moved,
// the static chain (a joined set of tubes is static as a whole when any
// member is mounted) with the brackets at its joints, and the air side: the
// part's record in the tube air system, a wind cone at each end that blows
// at an open outflow end and sucks at an open inflow end, their particle
// emitters, and carrying parts that overlap the tube along the flow.
//
// The concrete parts load their resources, call EventJobDone here first,
// then make their ends (SetTubeSlot1/2), name the wind tags and fill the end
// transforms and model part indices. A concrete part reports itself static
// (IsTubeStatic) while it is mounted, and shows or hides its brackets when
// it is set static or loose.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiitubechain.h"
#include "game/systems/zbwiiwindvalue.h"

class FLevel;
class FParticleEmitter;
class FParticleSystem;
class ZBWiiTubeValue;

class ZBWiiTubeBase : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiTubeBase, ZBWiiPart)

public:
    // A free end snaps onto another within this distance.
    static constexpr float SNAP_DISTANCE = 0.4f;
    // Only tubes whose origin lies closer than this are snap targets.
    static constexpr float SNAP_REACH = 2.5f;
    // Model part flag: the renderer draws the model part.
    static constexpr uint32_t MODEL_PART_SHOWN = 0x20;
    // Strength of the air at an open end, and the cone's shape.
    static constexpr float END_STRENGTH = 20.0f;
    static constexpr float CONE_RADIUS = 3.0f;
    static constexpr float CONE_NEAR_RADIUS = 0.6f;
    static constexpr float CONE_APERTURE = 0.7853982f;
    // A carried part that comes this close to an open exit leaves along its axis.
    static constexpr float EXIT_REACH = 0.5f;
    static constexpr float EXIT_COSINE = 0.7f;

    // Neither drawn nor ticked until the modes say so; overlaps with the
    // tube are reported as triggers.
    ZBWiiTubeBase();
    // Releases the cones, their records, the wind value, the emitters, the
    // particle system and the tube value.
    ~ZBWiiTubeBase() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The part's tick; a visible part places its air emitters when the flow
    // changed or a refresh is pending.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // Lets the tube ends go on both sides, gives up the part's use of the
    // shared particle system and destroys its emitters.
    void Destroyed() override;
    // Asks for an emitter refresh and silences both cones.
    void Start() override;
    // Switches both emitters off; the open ends are forgotten and the flow is 0.
    void Stop() override;
    // Carries the part that enters or stays in the tube along the flow.
    void Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) override;
    // Hiding lets the tube ends go on both sides.
    void Show(int show) override;
    // Moves with snapping: one end lands exactly on a free end of a nearby
    // tube unless the move is precise. Only the position changes.
    void MoveTo(const FVector2& position) override;
    // Joins the slot and, for a tube end, makes the whole chain static when
    // any member is mounted. 0 when a slot index is -1 or outside the list.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    // Frees the slot; a tube end leaves each remaining side static only when
    // that side still holds a mounted member.
    int Disconnect(int slot) override;
    // Builds the tube value, the wind value with its two end cones and the
    // emitter clones, and adds the particle system to the level.
    void EventJobDone(FObject* sender, void* arguments) override;

    // ---- the new virtual operations ----
    // Shows the bracket at each end that has one when show is set and the
    // joined tube does not already show its own at that joint.
    virtual void UpdateBracketVisibility(int show);
    // Whether the bracket at the end with that slot is shown; none here.
    virtual int IsBracketVisible(int slot);
    // Sets or clears the entity's "Static" flag.
    virtual void SetTubeStatic(int on);
    virtual int IsTubeStatic();

    // ---- ends ----
    // Append a tube end slot at the model tag and remember it.
    void SetTubeSlot1(int tag);
    void SetTubeSlot2(int tag);
    void SetWindTag1ID(int tag) { m_WindTag1 = tag; }
    void SetWindTag2ID(int tag) { m_WindTag2 = tag; }
    int GetTubeSlot1() const { return m_TubeSlot1; }
    int GetTubeSlot2() const { return m_TubeSlot2; }
    // The end transforms in the part's own frame: the origin is the end
    // point, +x points out of the tube.
    FMatrix4 GetTubeSlot1Transform() const { return m_TubeSlot1Transform; }
    FMatrix4 GetTubeSlot2Transform() const { return m_TubeSlot2Transform; }
    // Whether the end's slot exists and is free (connected without partner counts as free).
    bool IsEndFree(int slot) const;

    // ---- the static chain ----
    // Whether this tube or a tube joined to it, directly or along the chain, is static.
    int CheckStatic();
    int CheckStatic(FTArray<ZBWiiPart*>* visited, ZBWiiPart* from);
    void SetStatic(FTArray<ZBWiiPart*>* visited, ZBWiiPart* from, int on);
    // The part's mounting changed: the chain on each side and the part itself follow.
    void MountChanged();
    // The chain kind of the tubes, for the walks.
    static const ZBWiiTubeChain::Kind& TubeChain();

    // ---- air ----
    // Places the cones and emitters from the tube value; skipped unless
    // force is set or the flow changed since the last placement.
    void UpdateWindEmitter(int force);
    ZBWiiTubeValue* GetTubeValue() const { return m_pTubeValue; }
    ZBWiiWindValue* GetWindValue() const { return m_pWindValue; }
    ZBWiiSystemValue::ConeShape* GetCone(int end) const { return end == 0 ? m_pCone1 : m_pCone2; }
    ZBWiiWindValue::WindSourceData* GetWindData(int end) const { return end == 0 ? m_pWindData1 : m_pWindData2; }
    FParticleEmitter* GetBlowEmitter() const { return m_pBlowEmitter; }
    FParticleEmitter* GetSuckEmitter() const { return m_pSuckEmitter; }
    FParticleSystem* GetParticleSystem() const { return m_pParticleSystem; }
    float GetPushSpeed() const { return m_PushSpeed; }

    static void StaticInitClass() {}

protected:
    // The concrete part's particle system ("TubePSys"), counted.
    void SetParticleSystem(FParticleSystem* system);
    // The end's transform in the world, from the part's current transform.
    FMatrix4 EndToWorld(int slot);

    // ---- pointer drag (the loose glass parts a player pulls towards the pointer) ----
    // The part's InteractionStart, "CursorChange" subscribed with the
    // handler, both dampings of every body raised by the step, and the
    // operating player's move cursor when moveCursor is set.
    void PointerDragStart(const Interactive& interactive, FObject::HANDLER cursorChange, float dampingStep,
                          bool moveCursor);
    // "CursorChange" let go, the target cleared, the part no longer
    // operated and both dampings lowered by the step; the player's cursor
    // and the highlight stay as the operation left them.
    void PointerDragStop(FObject::HANDLER cursorChange, float dampingStep, FVector3* pointerTarget);

    // Fields of the ends.
    int32_t m_BracketPart1;
    int32_t m_BracketPart2;
    int32_t m_MountPart;
    int32_t m_VariantPart;
    int32_t m_WindTag1;
    int32_t m_WindTag2;
    FMatrix4 m_TubeSlot1Transform;
    FMatrix4 m_TubeSlot2Transform;
    int32_t m_TubeSlot1;
    int32_t m_TubeSlot2;
    // Fields of the air side.
    ZBWiiTubeValue* m_pTubeValue;  // counted
    float m_PushSpeed;
    FParticleSystem* m_pParticleSystem;  // counted
    FParticleEmitter* m_pSuckEmitter;    // counted
    FParticleEmitter* m_pBlowEmitter;    // counted
    ZBWiiWindValue* m_pWindValue;        // counted
    ZBWiiWindValue::WindSourceData* m_pWindData1;  // counted
    ZBWiiWindValue::WindSourceData* m_pWindData2;  // counted
    ZBWiiSystemValue::ConeShape* m_pCone1;  // counted
    ZBWiiSystemValue::ConeShape* m_pCone2;  // counted
    float m_RememberedFlow;
    int32_t m_EmitterRefresh;

private:
    // The level whose particle systems count this part's use, counted; null when none.
    FLevel* m_pParticleLevel;
};
