// The generator: a fixed dynamo whose rotor a belt on its belt wheel turns,
// or a player whom "InteractiveID" allows, cranking it with the remote
// during a run. While the rotor turns faster than 3.9 radians a second it
// delivers 100 at its "Cable" output, holds its logic output high (with the
// cranking player's mask, else 0), runs its sparkles and flickers its body
// through four frames; it switches off once the rotor is slower than 2 and
// 0.5 s have passed since it last turned faster than 3.9. Its drive sound
// grows with the rotor's speed; a cranking player hears the crank on the
// remote and feels it every 0.8 s.
//
// The rotor's pose (the armature's visual and the crank's steering) is read
// from the current skeleton through the palette entry of the belt wheel's
// model part, so a run behaves alike whether or not its frames are drawn.
//
// The model: a skeletal model with the bones "BeltWheelBone" (the rotor,
// body 1) and "RotationBone" (the armature that shows the rotor turning),
// the bone tag "Joint" (the rotor's pivot on body 0), the tags "Cable",
// "Belt" and "LogicOut", the parts "GearWheelBeltWheelMesh",
// "GeneratorCrankMesh" and "GeneratorBody1Mesh" to "...3Mesh".
//
// Level record tail: u8 colour (bits 4 to 7) and players (bits 0 to 3);
// then the logic connectors.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiibodyframes.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FInputEffect;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FRevoluteJoint2D;
class FSkeleton;

class ZBWiiGenerator : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiGenerator, ZBWiiPart)

public:
    // The rotor speeds (radians a second) that switch it on and off, and
    // how long it stays on after the last fast step.
    static constexpr float ON_SPEED = 3.9f;
    static constexpr float OFF_SPEED = 2.0f;
    static constexpr float HOLD_TIME = 0.5f;
    // The drive sound starts above this speed; its loudness is 0.2 of the
    // speed, at most 1, times 0.1 of the sample's volume.
    static constexpr float SOUND_SPEED = 0.2f;
    static constexpr float LOUDNESS_PER_SPEED = 0.2f;
    static constexpr float DRIVE_VOLUME = 0.1f;
    // The crank's remote sound and rumble: every 0.8 s while the crank's
    // motor turns faster than 0.25, at 0.2 of the sample's volume.
    static constexpr float REMOTE_PERIOD = 0.8f;
    static constexpr float REMOTE_SPEED = 0.25f;
    static constexpr float REMOTE_VOLUME = 0.2f;
    static constexpr int32_t FRAME_TICKS = ZBWiiBodyFrames::TICKS;
    static constexpr int32_t FRAME_COUNT = ZBWiiBodyFrames::COUNT;
    // The category a belt wheel's body takes while the generator shows none.
    static constexpr uint32_t NO_WHEEL_CATEGORY = 0x8000;

    // Fixed, on a grid of 0.25, never turned, damped 0.5 and 5.0, with its
    // belt wheel.
    ZBWiiGenerator();
    ~ZBWiiGenerator() override;

    // The snapshot: the power state after the base's.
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
    virtual void Acceleration(FObject* sender, void* arguments);

    // The colour shader on the four body frames.
    void UpdateModelInstance();
    // Belt wheel, belt slot and crank for the settings.
    void UpdatePartVisibility();

    int32_t GetPowerState() const { return m_iPowerState; }
    int32_t GetBeltWheelBone() const { return m_iBeltWheelBone; }
    int32_t GetRotationBone() const { return m_iRotationBone; }
    int32_t GetBeltWheelMesh() const { return m_iBeltWheelMesh; }
    int32_t GetCrankMesh() const { return m_iCrankMesh; }
    int32_t GetFrameMesh(int frame) const { return m_BodyFrames.GetMesh(frame); }
    int32_t GetBodyFrame() const { return m_BodyFrames.GetFrame(); }
    int32_t GetFrameTicks() const { return m_BodyFrames.GetTicks(); }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetBeltSlot() const { return m_iBeltSlot; }
    int32_t GetCableSlot() const { return m_iCableSlot; }
    float GetCrankAngle() const { return m_fCrankAngle; }
    float GetRemoteTimer() const { return m_fRemoteTimer; }
    float GetHoldTimer() const { return m_fHoldTimer; }
    const FMatrix4& GetRotationBoneRest() const { return m_matRotationBoneRest; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    ZBWiiElectricityValue::Data* GetSourceData() const { return m_pSourceData; }
    ZBWiiSystemValue::PointShape* GetSourceShape() const { return m_pSourceShape; }
    FParticleSystem* GetParticleSystem() const { return m_pParticleSystem; }
    FParticleEmitter* GetSparkleEmitter() const { return m_pSparkleEmitter; }
    FInputEffect* GetDriveRumble() const { return m_pDriveRumble; }
    const ZBWiiPart::Sample& GetDriveSample() const { return m_grDriveSample; }
    const ZBWiiPart::Sample& GetRemoteSample() const { return m_grRemoteSample; }
    // The running rotor joint, or null.
    FRevoluteJoint2D* GetRotorJoint() const;

    static void StaticInitClass() {}

private:
    void DropBelt();
    void SetLevel(float level);

    int32_t m_iPowerState;
    int32_t m_iBeltWheelBone;
    int32_t m_iRotationBone;
    int32_t m_iBeltWheelMesh;
    int32_t m_iCrankMesh;
    FMatrix4 m_matRotationBoneRest;
    FSkeleton* m_pSkeleton;                          // counted
    int32_t m_iBeltSlot;
    ZBWiiElectricityValue* m_pElectricityValue;      // counted
    ZBWiiSystemValue::PointShape* m_pSourceShape;    // counted
    ZBWiiElectricityValue::Data* m_pSourceData;      // counted
    FMatrix4 m_matCableTag;
    int32_t m_iColor;
    ZBWiiBodyFrames m_BodyFrames;
    float m_fCrankAngle;
    ZBWiiPart::Sample m_grDriveSample;
    ZBWiiPart::Sample m_grRemoteSample;
    float m_fRemoteTimer;
    FInputEffect* m_pDriveRumble;                    // counted
    FParticleSystem* m_pParticleSystem;              // counted
    FParticleEmitter* m_pSparkleEmitter;             // counted
    int32_t m_iLogicOutTag;
    float m_fHoldTimer;
    int32_t m_iCableSlot;
    FLevel* m_pParticleLevel;                        // counted: the level holding a use of the system
    bool m_bComplete;
};
