// The ventilator: an electric fan whose stand is fixed in the level and
// whose head turns on a motorised joint. While a cable brings it any power
// at all (above 0.001 at its "Cable" point, read and cleared every step) it
// runs: its head blows a cone of wind (strength 30, radius 4, near 1.2, a
// quarter turn wide) from one unit in front of the head, its rotor spins at
// 15 radians a second, its wind particles show, its drive sound loops on the
// television and its logic output is high; the remote of a player operating
// it rumbles every half second. The operating player turns the head by
// tilting the remote: the head becomes a dynamic body that the joint's
// motor turns towards the aim (the tilt measured from where the head stood
// when the operation began); otherwise the head is a fixed body.
// In the editor, turning the ventilator turns its head only, in steps of 15
// degrees; the stand stays upright, and it moves only while the level is
// edited.
//
// The model: a skeletal model with the bones root (the stand, body 0),
// "BaseBone" (the head, its body numbered as the bone) and "RotorBone" (the
// rotor on the head, a body that takes no part in the physics), the tags "Cable" and "LogicOut", and the
// parts "VentilatorCoolingMesh" (skinned to the head) and
// "VentilatorMotorMesh"; "VentilatorPSys" with "VentilatorWindEmitter".
//
// Level record tail: u16 rotation step (the head's turn); u16 colour
// (bits 4 to 7) and players (bits 0 to 3); then the logic connectors.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwindvalue.h"

class FArchive;
class FInputEffect;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FShader;
class FSkeleton;

class ZBWiiVentilator : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiVentilator, ZBWiiPart)

public:
    // Any power above this runs the fan; the wind does not depend on it.
    static constexpr float POWER_THRESHOLD = 0.001f;
    static constexpr float WIND_STRENGTH = 30.0f;
    static constexpr float WIND_RADIUS = 4.0f;
    static constexpr float WIND_NEAR_RADIUS = 1.2f;
    static constexpr float WIND_APERTURE = 0.7853982f;
    // The rotor's turn while running, radians a second.
    static constexpr float ROTOR_SPEED = 15.0f;
    // The head motor: speed per radian of aim error, and its torque.
    static constexpr float HEAD_GAIN = 7.5f;
    static constexpr float HEAD_TORQUE = 250.0f;
    // The operator's remote rumbles this often while the fan runs.
    static constexpr float RUMBLE_PERIOD = 0.5f;
    // The drive sound's share of the sample's volume.
    static constexpr float DRIVE_VOLUME = 0.1f;

    // Fixed, on a grid of 0.25, turned in 15 degree steps (the head turns);
    // asks for the model, the description, the colour and cooling shaders,
    // the drive sound and rumble and the wind particles.
    ZBWiiVentilator();
    // Releases everything it holds; the wind emitter leaves its system.
    ~ZBWiiVentilator() override;

    // While shown: running or idle by the power, the head motor, the wind
    // cone and emitter placed with the head; the power read is cleared.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The particles leave the level; cables and wires destroyed and let go.
    void Destroyed() override;
    // The head follows its body and is fixed until operated.
    void Start() override;
    void Stop() override;
    // The rotor turned by its angle, then the skin palettes.
    void PreDraw(const unsigned long long& frame) override;
    // Hidden: the cable is destroyed and the "Cable" slot let go.
    void Show(int show) override;
    // Moves only while the level is edited.
    void MoveTo(const FVector2& position) override;
    // Turns the head by the step, not the part.
    void RotateToGrid(uint32_t step) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // The head becomes dynamic and follows the remote's tilt.
    void InteractionStart(const Interactive& interactive) override;
    // The head is fixed again where it stands; the aim becomes the next base.
    void InteractionStop() override;

    // "Tilt" of the operating player: aim = base - 2 x tilt, in 0 to 2 pi;
    // a tilt that is no number changes nothing.
    virtual void EventTilt(FObject* sender, void* arguments);
    // The colour on the motor mesh and the cooling mesh.
    void UpdateShader();

    // The head motor's speed for the aim and the head's direction (c, a
    // unit vector or zero): 7.5 x the angle between them, at most a quarter
    // turn, turning the head towards the aim.
    static float HeadMotorSpeed(float aim, float cx, float cy);

    bool IsRunning() const;
    float GetRotorAngle() const { return m_fRotorAngle; }
    float GetTiltTarget() const { return m_fTiltTarget; }
    float GetTiltBase() const { return m_fTiltBase; }
    float GetHeadAngle() const { return m_fHeadAngle; }
    float GetRecordedHeadAngle() const { return m_fRecordedHeadAngle; }
    float GetRumbleTimer() const { return m_fRumbleTimer; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetHeadBone() const { return m_iHeadBone; }
    int32_t GetRotorBone() const { return m_iRotorBone; }
    int32_t GetCoolingMesh() const { return m_iCoolingMesh; }
    int32_t GetMotorMesh() const { return m_iMotorMesh; }
    int32_t GetCableSlot() const { return m_iCableSlot; }
    FShader* GetCoolingShader(int i) const { return i >= 0 && i < 5 ? m_apCoolingShaders[i] : nullptr; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    ZBWiiSystemValue::ConeShape* GetWindCone() const { return m_pWindCone; }
    ZBWiiWindValue::WindSourceData* GetWindData() const { return m_pWindData; }
    ZBWiiElectricityValue::Data* GetElectricityData() const { return m_pElectricityData; }
    FParticleEmitter* GetWindEmitter() const { return m_pWindEmitter; }
    FInputEffect* GetDriveRumble() const { return m_pDriveRumble; }
    const ZBWiiPart::Sample& GetDriveSample() const { return m_grDriveSample; }

    static void StaticInitClass() {}

private:
    void Subscribe(bool on);
    void SetIdle();
    void DestroyEmitter();

    FSkeleton* m_pSkeleton;  // counted
    int32_t m_iRotorBone;
    FMatrix4 m_RotorRest;
    float m_fRotorAngle;
    int32_t m_iHeadBone;
    FMatrix4 m_HeadRest;
    float m_fHeadAngle;
    float m_fRecordedHeadAngle;
    float m_fTiltTarget;
    int32_t m_iCoolingMesh;
    int32_t m_iMotorMesh;
    int32_t m_iColor;
    FShader* m_apCoolingShaders[5];  // counted
    ZBWiiWindValue* m_pWindValue;                     // counted
    ZBWiiSystemValue::ConeShape* m_pWindCone;         // counted
    ZBWiiWindValue::WindSourceData* m_pWindData;      // counted
    ZBWiiElectricityValue* m_pElectricityValue;       // counted
    ZBWiiElectricityValue::Data* m_pElectricityData;  // counted
    int32_t m_iCableSlot;
    int32_t m_iLogicOutTag;
    ZBWiiPart::Sample m_grDriveSample;
    FParticleSystem* m_pWindPSys;       // counted
    FParticleEmitter* m_pWindEmitter;   // counted
    FInputEffect* m_pDriveRumble;       // counted
    float m_fRumbleTimer;
    float m_fTiltBase;
    FLevel* m_pParticleLevel;  // counted: the level the particles were added to
    bool m_bComplete;
};
