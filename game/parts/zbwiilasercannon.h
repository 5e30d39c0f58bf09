// The laser cannon: a fixed base with a turret that fires a laser beam while
// a cable delivers more than 10 at its "Cable" input (read and cleared every
// step). The laser system traces the beam; the cannon lays fire along it (a
// circle of radius 0.25 at each of the first 20 points, a strip 0.3 wide
// along each of the first 20 legs), so what the beam touches burns. Its
// "Logic" output is high with mask 0 while it is on. In the editor the
// part's rotation turns the turret in 15-degree steps; in a run a player the
// part allows turns the turret by circling the remote, the turret's motor
// following the crank.
//
// The model: a skeletal model whose bone 1 "RotationBone" is the turret,
// the part "LaserCannonPartsCol" (the colour, skinned on the turret) and the
// tags "LaserEmitter" (on the turret), "LogicOut" and "Cable".
//
// Level record tail: u16 (bits 0 to 3 players, 4 to 7 colour), the rotation
// (f32, radians), then the logic connectors.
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
class FInputEffect;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FRevoluteJoint2D;
class FSkeleton;
class FUser;
class ZBWiiFireValue;

class ZBWiiLaserCannon : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLaserCannon, ZBWiiPart)

public:
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr int FIRE_COUNT = 20;
    static constexpr float FIRE_RADIUS = 0.25f;
    static constexpr float STRIP_HALF_WIDTH = 0.15f;
    static constexpr float SWITCH_LEVEL = 10.0f;
    static constexpr float ROTATION_GRID = 15.0f;
    static constexpr float TURRET_FORCE = 25.0f;
    static constexpr float TURRET_SPEED = 10.0f;
    static constexpr float OPERATE_VOLUME = 0.1f;
    static constexpr float ACTIVATION_VOLUME = 0.5f;
    static constexpr float RUMBLE_PERIOD = 0.5f;

    ZBWiiLaserCannon();
    ~ZBWiiLaserCannon() override;

    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    void Show(int show) override;
    // Turns the turret (not the part) to the angle snapped to the grid.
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

    // The crank's angle of the operating player turns the turret's target.
    virtual void CrankCursor(FObject* sender, void* arguments);
    void UpdateColor();

    // The turret motor's speed for the target direction a and the turret's
    // direction b (unit vectors).
    static float MotorSpeed(const FVector2& a, const FVector2& b);

    float GetTurretAngle() const { return m_fTurretAngle; }
    float GetEditorRotation() const { return m_fRotation; }
    float GetCrankTarget() const { return m_fCrankTarget; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetRotationBone() const { return m_iRotationBone; }
    int32_t GetColorMesh() const { return m_iColorMesh; }
    int32_t GetCableSlot() const { return m_iCableSlot; }
    bool IsFiring() const { return m_bFiring != 0; }
    float GetRumbleTimer() const { return m_fRumbleTimer; }
    FUser* GetOperatingUser() const { return m_pOperatingUser; }
    const FMatrix4& GetEmitterTag() const { return m_matEmitterTag; }
    const FMatrix4& GetTurretBoneRest() const { return m_matTurretBoneRest; }
    const FVector3& GetLightEmitterPosition() const { return m_vLightEmitterPos; }
    const Sample& GetActivationSample() const { return m_grActivationSample; }
    const Sample& GetOperateSample() const { return m_grOperateSample; }
    FInputEffect* GetOperateRumble() const { return m_pOperateRumble; }
    FParticleSystem* GetParticleSystem() const { return m_pParticleSystem; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    ZBWiiLaserValue* GetLaserValue() const { return m_pLaserValue; }
    ZBWiiFireValue* GetFireValue() const { return m_pFireValue; }
    ZBWiiElectricityValue* GetElectricityValue() const { return m_pElectricityValue; }
    ZBWiiLaserValue::Emitter* GetEmitter() const { return m_pEmitter; }
    ZBWiiElectricityValue::Data* GetInputData() const { return m_pInputData; }
    ZBWiiSystemValue::CircleShape* GetFireCircle(int i) const { return m_apFireCircles[i]; }
    ZBWiiSystemValue::RectShape* GetFireStrip(int i) const { return m_apFireStrips[i]; }
    FParticleEmitter* GetLightEmitter() const { return m_pLightEmitter; }
    FRevoluteJoint2D* TurretJoint() const;

    static void StaticInitClass() {}

private:
    // The turret's current transform: the skin palette entry of bone 1 for
    // the colour part; identity when either is missing.
    FMatrix4 Turret() const;
    // Bone 1 of the current skeleton: the turret angle, then the rest pose.
    void PoseTurret();
    void PlaceEmitter(const FMatrix4& turret);
    void LayFire();
    void PlayTelevision(Sample& sample, float factor);

    FMatrix4 m_matEmitterTag;
    FMatrix4 m_matTurretBoneRest;
    float m_fTurretAngle;
    FSkeleton* m_pSkeleton;  // counted
    int32_t m_iRotationBone;
    int32_t m_iColorMesh;
    float m_fCrankTarget;
    float m_fRotation;
    int32_t m_iColor;
    FUser* m_pOperatingUser;  // counted
    ZBWiiLaserValue* m_pLaserValue;            // counted
    ZBWiiLaserValue::Emitter* m_pEmitter;      // counted
    ZBWiiElectricityValue* m_pElectricityValue;  // counted
    ZBWiiElectricityValue::Data* m_pInputData;   // counted
    int32_t m_iLogicOutTag;
    int32_t m_iCableSlot;
    ZBWiiFireValue* m_pFireValue;  // counted
    ZBWiiSystemValue::CircleShape* m_apFireCircles[FIRE_COUNT];  // counted
    ZBWiiSystemValue::RectShape* m_apFireStrips[FIRE_COUNT];     // counted
    int32_t m_bFiring;
    Sample m_grActivationSample;
    Sample m_grOperateSample;
    FInputEffect* m_pOperateRumble;  // counted
    float m_fRumbleTimer;
    FParticleSystem* m_pParticleSystem;  // counted
    FParticleEmitter* m_pLightEmitter;   // counted
    FLevel* m_pParticleLevel;            // counted
    FVector3 m_vLightEmitterPos;
    bool m_bComplete;
};
