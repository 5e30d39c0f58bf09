// The salad: a lettuce head the turtle seeks and eats in four bites. Each
// bite shows a smaller mesh and shrinks the collision circle; after the last
// bite the "Logic" outputs go high for one step and the salad vanishes a
// quarter of a second later. An explosion, or an impact whose normal force
// is above 500, makes it burst in a splash of leaves. Its players drag it
// with the pointer and take bites with the special button.
//
// The salad's collision circle lives in its own copy of the model's
// geometry, so a bite shrinks only this salad.
//
// Level record tail: u16 rotation step, u8 players (bits 0 to 3), then the
// logic shape tail. The snapshot adds the state and the stage.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FGeometry;
class FLevel;
class FParticleEmitter;
class FParticleSystem;

class ZBWiiSalad : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiSalad, ZBWiiPart)

public:
    enum STATE : int32_t {
        STATE_WHOLE = 0,
        STATE_BITTEN_ONCE = 1,
        STATE_BITTEN_TWICE = 2,
        STATE_BITTEN_THRICE = 3,
        STATE_EATEN = 4,       // the last bite taken; still shown for a moment
        STATE_BURST = 5,       // handled in the next step
        STATE_SPLASHING = 6,   // vanished; the splash still emits
        STATE_GONE = 7,
    };
    static constexpr int32_t STAGE_COUNT = 4;
    static constexpr float EATEN_TIME = 0.25f;
    static constexpr float SPLASH_TIME = 1.5f;
    // Squared normal forces of an impact: above the first it may sound,
    // above the second the salad bursts.
    static constexpr float SOUND_FORCE_SQ = 50000.0f;
    static constexpr float BURST_FORCE_SQ = 250000.0f;

    // Neither drawn nor ticked until the modes take it into a level;
    // contacts reported; asks for the model, the description, two samples
    // and the splash.
    ZBWiiSalad();
    ~ZBWiiSalad() override;

    // The snapshot: the base's, then the state and the stage.
    void Serialize(FArchive& archive) override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    // An impact: the sound above a squared normal force of 50000, the burst above 250000.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // A player's press on the salad: one bite of that player's.
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    virtual void CursorChange(FObject* sender, void* arguments);
    virtual void SpecialDown(FObject* sender, void* arguments);

    // One bite (the turtle, the special button, a press); from Gone the
    // salad leaves the physics and hides.
    void BiteOff();
    // The collision circle of the current stage; noPhysics 0 also rebuilds
    // the body and moves its centre of mass.
    void UpdateGeometrie(int noPhysics);
    // Only the current stage's mesh is drawn.
    void UpdateModelInstance();

    int32_t GetState() const { return m_iState; }
    int32_t GetStage() const { return m_iStage; }
    float GetTimer() const { return m_fTimer; }
    int32_t GetStageMesh(int stage) const { return stage >= 0 && stage < STAGE_COUNT ? m_aiStageMeshes[stage] : -1; }
    float GetStageRadius(int stage) const { return stage >= 0 && stage < STAGE_COUNT ? m_afStageRadii[stage] : 0.0f; }
    // The instance's collision circle (shape 1 of its own geometry), or null.
    FGeometry* GetGeometry() const;
    float GetCircleRadius() const;
    const FVector3& GetDragTarget() const { return m_vDragTarget; }
    ZBWiiSystemValue::PointShape* GetExplosionReceiver() const { return m_pExplosionReceiver; }
    ZBWiiExplosionValue::ExplosionReceiverData* GetExplosionData() const { return m_pExplosionData; }
    FParticleEmitter* GetSplashEmitter() const { return m_pSplashEmitter; }
    const Sample& GetBounceSample() const { return m_grBounceSample; }
    const Sample& GetBiteSample() const { return m_grBiteSample; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;
    void ArrowCursor();

    int32_t m_iState;
    float m_fTimer;
    Sample m_grBounceSample;
    Sample m_grBiteSample;
    FVector3 m_vDragTarget;
    int32_t m_iStage;
    FParticleSystem* m_pSplashPSys;      // counted
    FParticleEmitter* m_pSplashEmitter;  // counted
    FLevel* m_pParticleLevel;            // counted: the level the splash was added to
    ZBWiiExplosionValue::ExplosionReceiverData* m_pExplosionData;  // counted
    ZBWiiSystemValue::PointShape* m_pExplosionReceiver;            // counted
    int32_t m_iInfoOutTag;
    int32_t m_iLogicOutTag;
    int32_t m_aiStageMeshes[STAGE_COUNT];
    float m_afStageRadii[STAGE_COUNT];
    int32_t m_iPulsePending;
    uint32_t m_iPulseMask;
};
