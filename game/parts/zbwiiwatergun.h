// The water gun: a part with a pump on top and a swivelling nozzle.
// Its player fires it with the Special button (or acts on it directly): a
// slider motor drives the pump down and back up, and the quicker the pump
// goes down the longer the gun sprays: water particles at the nozzle (the
// water system's drops) and a wind cone along the spray (radius 3, force
// 30). The operating player aims the nozzle by tilting the remote; in the
// editor, rotating the part aims the nozzle (within a quarter turn either
// way) and never turns the gun. Its logic output is high in every step in
// which the pump is at the bottom. Without gravity it recoils when it
// starts spraying.
//
// The model: a skeletal model with the bones root (body 0), "BaseBone",
// "NozzleBone" and "PumpBone", the bone tag "Wind1" at the nozzle, the tags
// "LogicOut" and "InfoOut", and the parts "WaterGunBodyMesh" and
// "WaterGunNozzle1Morpher", each with two morph targets.
//
// Level record tail: u8 colour (bits 4 to 7) and players (bits 0 to 3), u8
// flip, f32 aim angle (radians), then the logic connectors.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwatervalue.h"
#include "game/systems/zbwiiwindvalue.h"

class FArchive;
class FLevel;
class FMorphAnimation;
class FParticleEmitter;
class FParticleSystem;
class FSkeleton;

class ZBWiiWaterGun : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiWaterGun, ZBWiiPart)

public:
    enum PUMP : int32_t {
        PUMP_IDLE = 1,
        PUMP_PRESSING = 2,
        PUMP_RETURNING = 3,
    };
    static constexpr int RECEIVER_COUNT = 3;
    static constexpr float STROKE = 0.3f;
    static constexpr float PUMP_SPEED = 2.0f;
    static constexpr float PUMP_FORCE = 25.0f;
    static constexpr float NOZZLE_FORCE = 25.0f;
    static constexpr float NOZZLE_GAIN = 10.0f;
    static constexpr float WIND_RADIUS = 3.0f;
    static constexpr float WIND_APERTURE = 0.4712389f;
    static constexpr float WIND_FORCE = 30.0f;
    static constexpr float RECOIL = 10.0f;
    // The pump bone's height is read within these.
    static constexpr float PUMP_LOWEST = 0.75f;
    static constexpr float PUMP_HIGHEST = 1.5f;
    // A stroke faster than this share of the whole in one step sprays; a
    // rise faster than the other stops it.
    static constexpr float SPRAY_STROKE = 0.1f;
    static constexpr float SPRAY_STOP = 0.15f;
    static constexpr float SPRAY_GAIN = 0.2f;
    static constexpr float SPRAY_VOLUME = 0.2f;

    ZBWiiWaterGun();
    ~ZBWiiWaterGun() override;

    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    // Morph weights from the nozzle's direction and the pump, then palettes.
    void PreDraw(const unsigned long long& frame) override;
    // Moves only while the level is stopped.
    void MoveTo(const FVector2& position) override;
    // Aims the nozzle; the gun never turns.
    void RotateTo(float angle) override;
    float GetRotationOffset() const override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    void CloneDone(ZBWiiPart* source) override;

    virtual void Acceleration(FObject* sender, void* arguments);
    virtual void EventSpecialDown(FObject* sender, void* arguments);

    void UpdateShader();
    // The nozzle's aim for the remote's x acceleration: 1.511 - 3.141 t
    // (flipped -1.63 - 3.141 t) with t = (1 - x) / 2.
    static float AimTarget(float accelerationX, bool flipped);
    // The nozzle motor's speed for the target angle and the nozzle's
    // direction w (a unit vector).
    static float NozzleSpeed(float target, float wx, float wy);

    int32_t GetPumpState() const { return m_iPumpState; }
    float GetPumpRatio() const { return m_fPumpRatio; }
    float GetSprayAmount() const { return m_fSprayAmount; }
    float GetStoredAngle() const { return m_fStoredAngle; }
    float GetNozzleAngle() const { return m_fNozzleAngle; }
    float GetAimTarget() const { return m_fAimTarget; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetPumpBone() const { return m_iPumpBone; }
    int32_t GetNozzleBone() const { return m_iNozzleBone; }
    int32_t GetBaseBone() const { return m_iBaseBone; }
    int32_t GetBodyPart() const { return m_iBodyPart; }
    int32_t GetNozzlePart() const { return m_iNozzlePart; }
    FSkeleton* GetOwnSkeleton() const { return m_pSkeleton; }
    FMorphAnimation* GetNozzleMorph() const { return m_pNozzleMorph; }
    FMorphAnimation* GetBodyMorph() const { return m_pBodyMorph; }
    FParticleSystem* GetParticleSystem() const { return m_pPSys; }
    FParticleEmitter* GetEmitter() const { return m_pEmitter; }
    ZBWiiSystemValue::ConeShape* GetWindCone() const { return m_pWindCone; }
    ZBWiiWindValue::WindSourceData* GetWindData() const { return m_pWindData; }
    ZBWiiSystemValue::PointShape* GetWaterPoint() const { return m_pWaterPoint; }
    ZBWiiWaterValue::WaterSourceData* GetWaterData() const { return m_pWaterData; }
    const ZBWiiPart::Sample& GetSpraySample() const { return m_grSpraySample; }
    bool IsCloned() const { return m_bCloned; }

    static void StaticInitClass() {}

private:
    void Subscribe(bool on);
    // The base bone mirrored when flipped, the nozzle turned by its angle.
    void PoseNozzle();
    // The pump bone and its slider's anchor on the body, mirrored by turn.
    void PosePump(const FMatrix4& turn);
    void SetPumpMotor(float speed);
    void SetNozzleMotor(float speed);
    void StartSpray();

    float m_fStroke;
    int32_t m_iPumpState;
    FSkeleton* m_pSkeleton;              // counted
    FMorphAnimation* m_pNozzleMorph;     // counted
    FMorphAnimation* m_pBodyMorph;       // counted
    float m_fStoredAngle;
    int32_t m_iColor;
    int32_t m_iBodyPart;
    int32_t m_iPumpBone;
    FMatrix4 m_PumpRest;
    FMatrix4 m_PumpRestLocal;
    int32_t m_iNozzleBone;
    int32_t m_iNozzlePart;
    FMatrix4 m_NozzleRest;
    float m_fNozzleAngle;
    float m_fAimTarget;
    float m_fPumpRatio;
    int32_t m_iBaseBone;
    FMatrix4 m_BaseRest;
    int32_t m_iNozzleTag;
    ZBWiiSystemValue::ConeShape* m_pWindCone;                        // counted
    ZBWiiWindValue::WindSourceData* m_pWindData;                     // counted
    ZBWiiSystemValue::PointShape* m_apReceivers[RECEIVER_COUNT];     // counted
    FMatrix4 m_aReceiverMatrices[RECEIVER_COUNT];
    FMatrix4 m_NozzleTag;
    ZBWiiWaterValue* m_pWaterValue;                  // counted
    ZBWiiSystemValue::PointShape* m_pWaterPoint;     // counted
    ZBWiiWaterValue::WaterSourceData* m_pWaterData;  // counted
    int32_t m_iInfoOutTag;
    int32_t m_iLogicOutTag;
    FParticleSystem* m_pPSys;      // counted
    FParticleEmitter* m_pEmitter;  // counted
    float m_fSprayAmount;
    ZBWiiPart::Sample m_grSpraySample;
    uint32_t m_uDirectMask;
    FVector3 m_vAcceleration;
    bool m_bCloned;
    FLevel* m_pParticleLevel;  // counted
    bool m_bComplete;
};
