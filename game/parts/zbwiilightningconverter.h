// The lightning converter: a fixed lightning receiver that turns strikes
// into electricity. In every step in which the lightning system strikes it
// (its receiver's struck bit), it delivers 100 at its "Cable" output, holds
// its logic outputs high (no players), runs its sparks and a humming loop and
// spins its two rotors up in opposite directions; when the strikes stop, the
// output, outputs, sparks and sound stop at once while the rotors coast down.
// Its body's circle "Circle01" reflects laser beams.
//
// The model: a skeletal model with the bones "BoneRotate1" and
// "BoneRotate2" (the rotors, turned about their y axis) under the root; the
// tags "Lightning" (where bolts land), "Cable" and "LogicOut"; body 0 holds
// the collision circle "Circle01".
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
class FSkeleton;
class ZBWiiLightningValue;

class ZBWiiLightningConverter : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLightningConverter, ZBWiiPart)

public:
    // The rotors' speeds (radians a tick): what a struck tick adds (and a
    // tick without a strike takes away), and their tops.
    static constexpr float ROTOR1_RAMP = 0.00133f;
    static constexpr float ROTOR2_RAMP = 0.002f;
    static constexpr float ROTOR1_TOP = 0.133f;
    static constexpr float ROTOR2_TOP = 0.2f;
    // The rotors' angle until the first start.
    static constexpr float REST_ANGLE = -1.0f;
    // The current loop plays at this share of its sample's volume.
    static constexpr float CURRENT_VOLUME = 0.2f;

    // Fixed, on a grid of 0.25, never turned, its skeleton posed by the
    // physics device while it runs; asks for its model, description, current
    // sound and the lightning parts' effect.
    ZBWiiLightningConverter();
    // Destroys its emitter clone and releases what it holds.
    ~ZBWiiLightningConverter() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // While shown: the rotors ramped and turned, the power law on the
    // struck bit, the outputs.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The particle system's use dropped; the wires destroyed (the cable
    // stays); every slot let go on both sides; the sound stopped.
    void Destroyed() override;
    // Off, rotors still at 0, shapes placed in the world.
    void Start() override;
    // Sound, sparks and outputs off, the struck bit cleared, its own skeleton
    // back; the state, output level and rotor speeds stay for the ticks after.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // Hidden: the cable let go on both sides (it stays in the level).
    void Show(int show) override;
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
    // The instance with its skeleton copy, the values and shapes, the slots,
    // the sparks and the mirror.
    void EventJobDone(FObject* sender, void* arguments) override;

    int32_t GetPowerState() const { return m_iPowerState; }
    ZBWiiLightningValue* GetLightningValue() const { return m_pLightningValue; }
    ZBWiiSystemValue::PointShape* GetLightningReceiver() const { return m_pLightningReceiver; }
    const FMatrix4& GetLightningTag() const { return m_matLightningTag; }
    ZBWiiElectricityValue* GetElectricityValue() const { return m_pElectricityValue; }
    ZBWiiSystemValue::PointShape* GetSourceShape() const { return m_pSourceShape; }
    ZBWiiElectricityValue::Data* GetSourceData() const { return m_pSourceData; }
    const FMatrix4& GetCableTag() const { return m_matCableTag; }
    int32_t GetCableSlot() const { return m_iCableSlot; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    const ZBWiiPart::Sample& GetCurrentSample() const { return m_grCurrentSample; }
    FParticleSystem* GetParticleSystem() const { return m_pParticleSystem; }
    FParticleEmitter* GetConverterEmitter() const { return m_pConverterEmitter; }
    const FVector3& GetEmitterPosition() const { return m_vEmitterPos; }
    int32_t GetRotorBone1() const { return m_iRotorBone1; }
    int32_t GetRotorBone2() const { return m_iRotorBone2; }
    const FMatrix4& GetRotor1Rest() const { return m_matRotor1Rest; }
    const FMatrix4& GetRotor2Rest() const { return m_matRotor2Rest; }
    float GetRotor1Angle() const { return m_fRotor1Angle; }
    float GetRotor2Angle() const { return m_fRotor2Angle; }
    float GetRotor1Speed() const { return m_fRotor1Speed; }
    float GetRotor2Speed() const { return m_fRotor2Speed; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    ZBWiiLaserValue* GetLaserValue() const { return m_pLaserValue; }
    ZBWiiLaserValue::Mirror* GetMirror() const { return m_pMirror; }
    int32_t GetMirrorBone() const { return m_iMirrorBone; }
    int32_t GetMirrorShape() const { return m_iMirrorShape; }

    static void StaticInitClass() {}

private:
    void SetLevel(float level);

    int32_t m_iPowerState;
    ZBWiiLightningValue* m_pLightningValue;              // counted
    ZBWiiSystemValue::PointShape* m_pLightningReceiver;  // counted
    FMatrix4 m_matLightningTag;
    ZBWiiElectricityValue* m_pElectricityValue;    // counted
    ZBWiiSystemValue::PointShape* m_pSourceShape;  // counted
    ZBWiiElectricityValue::Data* m_pSourceData;    // counted
    FMatrix4 m_matCableTag;
    int32_t m_iCableSlot;
    int32_t m_iLogicOutTag;
    ZBWiiPart::Sample m_grCurrentSample;
    FParticleSystem* m_pParticleSystem;     // counted
    FParticleEmitter* m_pConverterEmitter;  // counted
    FVector3 m_vEmitterPos;
    int32_t m_iRotorBone1;
    int32_t m_iRotorBone2;
    FMatrix4 m_matRotor1Rest;
    float m_fRotor1Angle;
    FMatrix4 m_matRotor2Rest;
    float m_fRotor2Angle;
    float m_fRotor1Speed;
    float m_fRotor2Speed;
    FSkeleton* m_pSkeleton;  // counted
    ZBWiiLaserValue* m_pLaserValue;     // counted
    ZBWiiLaserValue::Mirror* m_pMirror;  // counted
    int32_t m_iMirrorBone;
    int32_t m_iMirrorShape;
    FLevel* m_pParticleLevel;  // counted: the level holding a use of the system
    bool m_bComplete;
};
