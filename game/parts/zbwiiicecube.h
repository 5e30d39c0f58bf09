// The ice cube: a loose block of ice that melts in fire. While the level
// runs, fire reaching its receiver circle warms it (30 a second at a fire
// value of 0.5 or more, up to 25; otherwise it cools by 10 a second down to
// -1); while the heat is above 0 it shrinks by a ten-thousandth of the heat
// every step, the model and its collision shapes scaled down together. It
// raises its "Logic" outputs for one step when it becomes smaller than 0.4
// and disappears below 0.1. A laser beam that hits it shatters it at once:
// it vanishes in a burst of ice with its outputs on while the burst plays.
// Its players drag it with the pointer, and feel it rumble while it melts.
//
// The cube's own copy of the model's collision geometry is what the physics
// world builds its shapes from; the model's geometry stays as loaded and is
// copied again when the run stops.
//
// Level record tail: u16 rotation step, u8 (bits 0 to 3 players, 4 to 7
// colour), then the logic shape tail.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FGeometry;
class FInputEffect;
class FLevel;
class FParticleEmitter;
class FParticleSystem;

class ZBWiiIceCube : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiIceCube, ZBWiiPart)

public:
    enum STATE : int32_t {
        STATE_REMOVED = 0,     // removal asked for
        STATE_SOLID = 1,
        STATE_SMALL = 2,
        STATE_LASER_HIT = 3,
        STATE_SHATTERING = 4,
        STATE_MELTED = 5,
        STATE_REMOVING = 6,
    };
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr float FIRE_RADIUS = 0.75f;
    // A fire value of at least this warms the cube.
    static constexpr float FIRE_LEVEL = 0.5f;
    static constexpr float HEAT_MIN = -1.0f;
    static constexpr float HEAT_MAX = 25.0f;
    static constexpr float HEATING = 30.0f;  // per second
    static constexpr float COOLING = 10.0f;  // per second
    // The size lost per step and unit of heat (the step length plays no part).
    static constexpr float MELT_RATE = 0.0001f;
    static constexpr float SMALL_SIZE = 0.4f;
    static constexpr float MELTED_SIZE = 0.1f;
    static constexpr float SHATTER_TIME = 0.5f;
    static constexpr float RUMBLE_PERIOD = 0.5f;

    // Neither drawn nor ticked until the modes take it into a level;
    // contacts reported; asks for the model, the description, the rumble,
    // five colour shaders, the bounce sample and the ice particles.
    ZBWiiIceCube();
    ~ZBWiiIceCube() override;

    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    // Heat and size back, the geometry copied afresh from the unscaled one.
    void Stop() override;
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
    // Taken by a vacuum cleaner: it melts, shrinks and shatters no more.
    void SuckedIn() override;
    virtual void CursorChange(FObject* sender, void* arguments);
    // The colour on model part 0.
    void UpdateModelInstance();

    int32_t GetState() const { return m_iState; }
    float GetSize() const { return m_fSize; }
    float GetAppliedSize() const { return m_fAppliedSize; }
    float GetHeat() const { return m_fHeat; }
    int32_t GetColor() const { return m_iColor; }
    int32_t IsSuckedIn() const { return m_iSuckedIn; }
    float GetShatterTimer() const { return m_fShatterTimer; }
    const FVector3& GetDragTarget() const { return m_vDragTarget; }
    FGeometry* GetUnscaledGeometry() const { return m_pUnscaledGeometry; }
    ZBWiiSystemValue::CircleShape* GetFireReceiver() const { return m_pFireReceiver; }
    ZBWiiFireValue::Data* GetFireData() const { return m_pFireData; }
    ZBWiiLaserValue::Hit* GetLaserHit() const { return m_pLaserHit; }
    FParticleEmitter* GetIceEmitter() const { return m_pIceEmitter; }
    const Sample& GetBounceSample() const { return m_grBounceSample; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;
    // The cube's own copy of the unscaled geometry on its instance.
    void CopyGeometry();
    // Melting in the solid and small states.
    void Melt(float dt, FInputDevice* input);
    // Into the physics world at the current size.
    void ApplySize();
    void ArrowCursor();
    void Shatter();
    void RemoveFromLevel();

    int32_t m_iState;
    float m_fSize;
    float m_fAppliedSize;
    Sample m_grBounceSample;
    FVector3 m_vDragTarget;
    int32_t m_iColor;
    ZBWiiFireValue* m_pFireValue;                 // counted
    ZBWiiSystemValue::CircleShape* m_pFireReceiver;  // counted
    ZBWiiFireValue::Data* m_pFireData;            // counted
    ZBWiiLaserValue* m_pLaserValue;               // counted
    ZBWiiLaserValue::Hit* m_pLaserHit;            // counted
    float m_fHeat;
    int32_t m_iInfoOutTag;
    int32_t m_iLogicOutTag;
    FParticleSystem* m_pIcePSys;        // counted
    FParticleEmitter* m_pIceEmitter;    // counted
    FLevel* m_pParticleLevel;           // counted: the level the ice particles were added to
    float m_fShatterTimer;
    FInputEffect* m_pMeltRumble;        // counted
    float m_fRumbleTimer;
    FGeometry* m_pUnscaledGeometry;     // counted
    int32_t m_iSuckedIn;
};
