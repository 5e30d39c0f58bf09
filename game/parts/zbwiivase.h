// The vase: a loose body that breaks. While the run goes a permitted player
// drags it with the pointer and wind pushes it at three points ("Wind1" to
// "Wind3"). A contact pressing on it with a normal force above about 316
// (squared above 100000), or a blast reaching it, shatters it: the vase
// model vanishes, its three shards fly on with the vase's last motion, a
// break sound plays, the operating player's remote rumbles, a burst of
// particles shows, and its "Logic" and "Info" outputs go high for one step.
// Stopping the run makes it whole again. Whole, it bounces with its own
// sound (threshold 0.25, cap 4).
//
// Level record tail: the rotation step (u16); the colour-and-players value
// (u16: players in bits 0 to 3, colour in bits 4 to 7); the logic shape
// info of its outputs.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiidebrisbase.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiexplosionvalue.h"

class FInputEffect;
class FLevel;
class FModel;
class FParticleEmitter;
class FParticleSystem;
class ZBWiiVaseDebris;
class ZBWiiWindValue;

class ZBWiiVase : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiVase, ZBWiiPart)

public:
    enum STATE : int32_t {
        STATE_INTACT = 1,
        STATE_BREAKING = 2,
        STATE_BROKEN = 3,
        STATE_SETTLED = 4,
    };
    static constexpr int SHARD_COUNT = 3;
    static constexpr int WIND_POINTS = 3;
    static constexpr int32_t DEFAULT_COLOR = 4;
    // A contact whose normal force squared lies above this breaks the vase.
    static constexpr float BREAK_FORCE_SQ = 100000.0f;
    // How long the burst runs after the break.
    static constexpr float BURST_TIME = 0.1f;
    // Collision categories: the usual one, and one that meets nothing.
    static constexpr uint32_t CATEGORY_SOLID = ZBWiiDebrisBase::CATEGORY_SOLID;
    static constexpr uint32_t CATEGORY_NONE = ZBWiiDebrisBase::CATEGORY_NONE;

    // Neither drawn nor ticked until the modes raise the flags; contacts
    // reported; model, description, rumble, shard models, colour shaders,
    // sounds and particle system asked for in one job.
    ZBWiiVase();
    ~ZBWiiVase() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    void Destroyed() override;
    // Whole, shards made hidden and inert, the explosion point armed.
    void Start() override;
    // The burst gone, the shards destroyed, whole again.
    void Stop() override;
    // A hard press breaks the vase (silently); a softer one bounces.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // From the break on.
    bool IsBroken() const override;
    virtual void CursorChange(FObject* sender, void* arguments);

    // Whole: the vase drawn, the shards hidden; else the other way round.
    void UpdateVisibility();

    int32_t GetBreakState() const { return m_BreakState; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    float GetBreakTimer() const { return m_BreakTimer; }
    ZBWiiVaseDebris* GetShard(int i) const { return i >= 0 && i < SHARD_COUNT ? m_apShards[i] : nullptr; }
    ZBWiiSystemValue::PointShape* GetExplosionPoint() const { return m_pExplosionPoint; }
    ZBWiiSystemValue::PointShape* GetWindPoint(int i) const {
        return i >= 0 && i < WIND_POINTS ? m_apWindPoints[i] : nullptr;
    }
    FParticleEmitter* GetBreakEmitter() const { return m_pBreakEmitter; }
    const ZBWiiPart::Sample& GetBounceSample() const { return m_BounceSample; }
    const ZBWiiPart::Sample& GetBreakSample() const { return m_BreakSample; }
    const FVector3& GetSavedLinearVelocity() const { return m_SavedLinearVelocity; }
    const FVector3& GetSavedAngularVelocity() const { return m_SavedAngularVelocity; }
    int32_t GetLogicOutTag() const { return m_LogicOutTag; }
    int32_t GetInfoOutTag() const { return m_InfoOutTag; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;
    // A break asked for while whole; the operating player's pointer changes.
    void RequestBreak();
    // The break of a shown Breaking step.
    void Break(FInputDevice* input);
    // Every output high (or low) with the mask.
    void SetOutputs(bool high, uint32_t mask);
    void SetEmitter(bool enabled);
    // The colour shader on the vase and its shards.
    void ApplyColor();
    // Each shard not yet gone is destroyed and forgotten.
    void DestroyShards();

    int32_t m_BreakState;
    int32_t m_VelocityBody;
    int32_t m_ColorIndex;
    ZBWiiExplosionValue::ExplosionReceiverData* m_pExplosionData;  // counted
    ZBWiiSystemValue::PointShape* m_pExplosionPoint;  // counted
    int32_t m_InfoOutTag;
    int32_t m_LogicOutTag;
    ZBWiiPart::Sample m_BounceSample;
    ZBWiiPart::Sample m_BreakSample;
    FVector3 m_DragTarget;
    FParticleSystem* m_pBreakPSys;  // counted
    FParticleEmitter* m_pBreakEmitter;  // counted
    FLevel* m_pParticleLevel;  // counted: the level the particle system was added to
    float m_BreakTimer;
    FInputEffect* m_pBreakRumble;  // counted
    ZBWiiVaseDebris* m_apShards[SHARD_COUNT];  // counted
    FModel* m_apShardModels[SHARD_COUNT];  // counted
    int32_t m_WindTags[WIND_POINTS];
    ZBWiiWindValue* m_pWindValue;  // counted
    ZBWiiSystemValue::PointShape* m_apWindPoints[WIND_POINTS];  // counted
    FVector3 m_SavedLinearVelocity;
    FVector3 m_SavedAngularVelocity;
};
