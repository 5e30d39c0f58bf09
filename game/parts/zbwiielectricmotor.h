// The electric motor: a fixed consumer whose rotor turns at 4 radians a
// second, one way or the other, while a cable delivers more than 10 at its
// "Cable" input (read and cleared every step: one step without power stops
// it), and so drives a belt laid over its "Belt" slot. Running, its logic
// output is high (mask 0), its sparkles fly, its body flickers through four
// frames and its drive sound loops. "Flip" reverses the starting direction,
// which the arrows show; a player whom "InteractiveID" allows reverses it
// during a run with the special button (or a grab), on the next step, and
// feels a rumble every 0.4 s while it runs.
//
// The model: a skeletal model with the bone "ChildBone" (the rotor, body 1)
// and the bone tag "Joint" (the rotor's pivot on body 0); the tags "Cable",
// "Belt" and "LogicOut"; the parts "ElectricMotorArrow1Mesh",
// "ElectricMotorArrow2Mesh" and "ElectricMotorBody1Mesh" to "...3Mesh".
//
// Level record tail: u8 direction (any value but 0 is 1); u8 colour (bits 4
// to 7) and players (bits 0 to 3); then the logic connectors.
#pragma once

#include <cstdint>

#include "game/parts/zbwiibodyframes.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"

class FArchive;
class FInputEffect;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FRevoluteJoint2D;
class FSkeleton;

class ZBWiiElectricMotor : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiElectricMotor, ZBWiiPart)

public:
    // The rotor's speed while running, in radians a second, and the torque
    // that holds it there.
    static constexpr float RUN_SPEED = 4.0f;
    static constexpr float RUN_TORQUE = 1200.0f;
    // The drive sound's share of the sample's volume.
    static constexpr float DRIVE_VOLUME = 0.2f;
    // Seconds between rumbles while operated and running.
    static constexpr float RUMBLE_PERIOD = 0.4f;
    // Ticks each body frame shows while running.
    static constexpr int32_t FRAME_TICKS = ZBWiiBodyFrames::TICKS;
    static constexpr int32_t FRAME_COUNT = ZBWiiBodyFrames::COUNT;

    // Fixed, on a grid of 0.25, never turned, damped 0.5 and 0.5.
    ZBWiiElectricMotor();
    ~ZBWiiElectricMotor() override;

    // The snapshot: the direction and the run state after the base's.
    void Serialize(FArchive& archive) override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    void Loose(int loose) override;
    void Show(int show) override;
    void RotateTo(float) override {}
    void RotateToGrid(uint32_t) override {}
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // A grab during a run reverses the motor on the next step.
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);

    // The direction (0 turns the rotor at minus the speed, else plus) and
    // the speed: while the level is edited only the set-up's joint is
    // touched (held at 0); during a run the running joint gets the signed
    // speed with the torque (none at speed 0). The arrows show the direction.
    void SetMotorDirection(int32_t direction, float speed);
    // The colour shader on the body frames and the arrows.
    void UpdateModelInstance();

    int32_t GetDirection() const { return m_iDirection; }
    int32_t GetRunState() const { return m_iRunState; }
    float GetMotorSpeed() const { return m_fMotorSpeed; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetBodyFrame() const { return m_BodyFrames.GetFrame(); }
    int32_t GetFrameTicks() const { return m_BodyFrames.GetTicks(); }
    int32_t GetFrameMesh(int frame) const { return m_BodyFrames.GetMesh(frame); }
    int32_t GetArrow1Mesh() const { return m_iArrow1Mesh; }
    int32_t GetArrow2Mesh() const { return m_iArrow2Mesh; }
    int32_t GetRotorBone() const { return m_iRotorBone; }
    int32_t GetCableSlot() const { return m_iCableSlot; }
    int32_t GetBeltSlot() const { return m_iBeltSlot; }
    bool IsReverseRequested() const { return m_bReverseRequest != 0; }
    float GetRumbleTimer() const { return m_fRumbleTimer; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    ZBWiiElectricityValue::Data* GetInputData() const { return m_pInputData; }
    FParticleSystem* GetParticleSystem() const { return m_pParticleSystem; }
    FParticleEmitter* GetSparkleEmitter() const { return m_pSparkleEmitter; }
    FInputEffect* GetOperateRumble() const { return m_pOperateRumble; }
    const ZBWiiPart::Sample& GetDriveSample() const { return m_grDriveSample; }
    // The running rotor joint, or null.
    FRevoluteJoint2D* GetRotorJoint() const;

    static void StaticInitClass() {}

private:
    void Subscribe(bool on);

    int32_t m_iDirection;
    int32_t m_iRunState;
    float m_fMotorSpeed;
    FSkeleton* m_pSkeleton;                         // counted
    ZBWiiElectricityValue* m_pElectricityValue;     // counted
    ZBWiiElectricityValue::Data* m_pInputData;      // counted
    int32_t m_iColor;
    int32_t m_iArrow2Mesh;
    int32_t m_iArrow1Mesh;
    ZBWiiBodyFrames m_BodyFrames;
    int32_t m_bReverseRequest;
    ZBWiiPart::Sample m_grDriveSample;
    FInputEffect* m_pOperateRumble;                 // counted
    float m_fRumbleTimer;
    FParticleSystem* m_pParticleSystem;             // counted
    FParticleEmitter* m_pSparkleEmitter;            // counted
    int32_t m_iLogicOutTag;
    int32_t m_iRotorBone;
    int32_t m_iCableSlot;
    int32_t m_iBeltSlot;
    FLevel* m_pParticleLevel;                       // counted: the level holding a use of the system
    bool m_bComplete;
};
