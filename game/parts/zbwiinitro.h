// The nitro bottle: a loose bottle that explodes when it is jolted. While
// the level runs it goes off when its own squared speed changes by more than
// 125 in one step, when a body moving at speed strikes it while it rests
// (their velocities differing by a squared 100 while its own changed by less
// than a squared 10), or when another blast delivers more than 1000 in one
// step. The blast is an explosion source of radius 4 and strength 1500 for
// one step, with particles, a bang and, for an operating player, a rumble;
// the bottle disappears, its "Logic" outputs stay on for half a second with
// the operating player's mask, the active profile counts one more explosion,
// and then it removes itself from the level. Its players drag it with the
// pointer.
//
// Level record tail: u16 rotation step, u16 (bits 0 to 3 players, 4 to 7
// colour), then the logic shape tail.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FInputEffect;
class FLevel;
class FParticleEmitter;
class FParticleSystem;

class ZBWiiNitro : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiNitro, ZBWiiPart)

public:
    enum STATE : int32_t {
        STATE_INTACT = 1,
        STATE_EXPLODING = 2,
        STATE_EXPLODED = 3,
        STATE_REMOVING = 4,
    };
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr float EXPLOSION_RADIUS = 4.0f;
    static constexpr float EXPLOSION_STRENGTH = 1500.0f;
    // A blast delivering more than this in one step sets the bottle off.
    static constexpr float CHAIN_STRENGTH = 1000.0f;
    // A change of the squared speed above this in one step is a jolt.
    static constexpr float JOLT = 125.0f;
    // The contact trigger: the bottle's own velocity changed by less than
    // this (squared), the bodies' velocities differing by more than that.
    static constexpr float OWN_CHANGE_SQ = 10.0f;
    static constexpr float STRIKE_SQ = 100.0f;
    // Seconds from the blast to the removal, the outputs on meanwhile.
    static constexpr float REMOVE_TIME = 0.5f;
    static constexpr unsigned int EXPLOSIONS_PROGRESS = 12;
    static constexpr int EXPLOSIONS_AWARD = 18;

    // Neither drawn nor ticked until the modes take it into a level;
    // contacts reported; asks for the model, the description, the rumble,
    // five colour shaders, two samples and the blast.
    ZBWiiNitro();
    ~ZBWiiNitro() override;

    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    // The contact trigger, or the bounce sound while intact.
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
    virtual void CursorChange(FObject* sender, void* arguments);
    // The colour on the model part "NitroBodyMesh".
    void UpdateColor();

    int32_t GetState() const { return m_iState; }
    int32_t GetColor() const { return m_iColor; }
    float GetExplosionTimer() const { return m_fExplosionTimer; }
    const FVector3& GetPreviousVelocity() const { return m_vPreviousVelocity; }
    const FVector3& GetDragTarget() const { return m_vDragTarget; }
    ZBWiiSystemValue::CircleShape* GetExplosionSource() const { return m_pExplosionSource; }
    ZBWiiSystemValue::PointShape* GetExplosionReceiver() const { return m_pExplosionReceiver; }
    ZBWiiExplosionValue::ExplosionSourceData* GetExplosionSourceData() const { return m_pExplosionSourceData; }
    ZBWiiExplosionValue::ExplosionReceiverData* GetExplosionReceiverData() const { return m_pExplosionReceiverData; }
    FParticleEmitter* GetExplosionEmitter() const { return m_pExplosionEmitter; }
    const Sample& GetBounceSample() const { return m_grBounceSample; }
    const Sample& GetExplosionSample() const { return m_grExplosionSample; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;
    // State 2, with the operating player's cursor back to the arrow.
    void GoOff();
    void Explode(FInputDevice* input);

    int32_t m_iState;
    ZBWiiExplosionValue::ExplosionSourceData* m_pExplosionSourceData;      // counted
    ZBWiiExplosionValue::ExplosionReceiverData* m_pExplosionReceiverData;  // counted
    ZBWiiSystemValue::CircleShape* m_pExplosionSource;                     // counted
    ZBWiiSystemValue::PointShape* m_pExplosionReceiver;                    // counted
    int32_t m_iInfoOutTag;
    int32_t m_iLogicOutTag;
    Sample m_grBounceSample;
    Sample m_grExplosionSample;
    FVector3 m_vDragTarget;
    int32_t m_iColor;
    FParticleSystem* m_pExplosionPSys;      // counted
    FParticleEmitter* m_pExplosionEmitter;  // counted
    FLevel* m_pParticleLevel;               // counted: the level the blast's system was added to
    float m_fExplosionTimer;
    FVector3 m_vPreviousVelocity;
    FInputEffect* m_pExplosionRumble;  // counted
};
