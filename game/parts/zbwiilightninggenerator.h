// The lightning generator: a fixed electricity consumer that strikes
// lightning. A cable from a source plugs into its "Cable" input; above an
// input level of 10 it switches on and below 10 off (exactly 10 keeps its
// state). While on, its lightning source is on, so the lightning system
// strikes the cheapest receiver in reach every step, sets fire along the
// bolt (on the generator's own fire value) and marks the receiver; the
// generator glows, plays a crackling loop and holds its logic outputs high
// (no players). Its body's circle "Circle01" reflects laser beams.
//
// The model: a simple model with the tags "Lightning" (where bolts start),
// "Cable" and "LogicOut", and the collision circle "Circle01".
//
// Level record tail: only the logic connectors.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class ZBWiiFireValue;
class ZBWiiLightningValue;

class ZBWiiLightningGenerator : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLightningGenerator, ZBWiiPart)

public:
    // The bolt loop plays at this share of its sample's volume.
    static constexpr float BOLT_VOLUME = 0.2f;

    // Fixed, on a grid of 0.25, never turned; asks for its model,
    // description, bolt sound and the lightning parts' effect.
    ZBWiiLightningGenerator();
    // Destroys its emitter clone, stops the bolt sound, releases the rest.
    ~ZBWiiLightningGenerator() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // While shown: the input read and cleared, the state switched by the
    // consumer's rule; the outputs high while on, and the bolt sound kept up.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The particle system's use dropped; wires and cable destroyed; every
    // slot let go on both sides.
    void Destroyed() override;
    // The glow and the lightning source placed in the world; the source off;
    // the fire value with the generator's own point alone.
    void Start() override;
    // Off; sound, glow and particles gone; the fire value back to its own point.
    void Stop() override;
    // Hidden: the plugged cable destroyed.
    void Show(int show) override;
    // Never turned.
    void RotateTo(float) override {}
    void RotateToGrid(uint32_t) override {}
    // "Loose" only.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // The base record and the logic connectors. A record cut short fails.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The instance, the values and shapes, the slots, the glow and the mirror.
    void EventJobDone(FObject* sender, void* arguments) override;

    int32_t IsPowered() const { return m_bPowered; }
    ZBWiiLightningValue* GetLightningValue() const { return m_pLightningValue; }
    ZBWiiSystemValue::PointShape* GetLightningSource() const { return m_pLightningSource; }
    const FMatrix4& GetLightningTag() const { return m_matLightningTag; }
    ZBWiiElectricityValue* GetElectricityValue() const { return m_pElectricityValue; }
    ZBWiiElectricityValue::Data* GetInputData() const { return m_pInputData; }
    int32_t GetCableSlot() const { return m_iCableSlot; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    ZBWiiFireValue* GetFireValue() const { return m_pFireValue; }
    ZBWiiSystemValue::PointShape* GetFireShape() const { return m_pFireShape; }
    const ZBWiiPart::Sample& GetBoltSample() const { return m_grBoltSample; }
    FParticleSystem* GetParticleSystem() const { return m_pParticleSystem; }
    FParticleEmitter* GetGeneratorEmitter() const { return m_pGeneratorEmitter; }
    const FVector3& GetEmitterPosition() const { return m_vEmitterPos; }
    ZBWiiLaserValue* GetLaserValue() const { return m_pLaserValue; }
    ZBWiiLaserValue::Mirror* GetMirror() const { return m_pMirror; }
    int32_t GetMirrorBone() const { return m_iMirrorBone; }
    int32_t GetMirrorShape() const { return m_iMirrorShape; }

    static void StaticInitClass() {}

private:
    void SwitchOff();
    // The fire value holds the generator's own point alone.
    void RestoreFire();

    int32_t m_bPowered;
    ZBWiiLightningValue* m_pLightningValue;            // counted
    ZBWiiSystemValue::PointShape* m_pLightningSource;  // counted
    FMatrix4 m_matLightningTag;
    ZBWiiElectricityValue* m_pElectricityValue;  // counted
    ZBWiiElectricityValue::Data* m_pInputData;   // counted
    int32_t m_iCableSlot;
    int32_t m_iLogicOutTag;
    ZBWiiFireValue* m_pFireValue;                // counted
    ZBWiiSystemValue::PointShape* m_pFireShape;  // counted
    ZBWiiPart::Sample m_grBoltSample;
    FParticleSystem* m_pParticleSystem;     // counted
    FParticleEmitter* m_pGeneratorEmitter;  // counted
    FVector3 m_vEmitterPos;
    ZBWiiLaserValue* m_pLaserValue;     // counted
    ZBWiiLaserValue::Mirror* m_pMirror;  // counted
    int32_t m_iMirrorBone;
    int32_t m_iMirrorShape;
    FLevel* m_pParticleLevel;  // counted: the level holding a use of the system
};
