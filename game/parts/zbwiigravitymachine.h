// The gravity machine: a cabinet fixed in the level that takes over the
// level's gravity while a cable powers it (25 or more at its "Cable" point,
// read and cleared every step): active, it sets the gravity of its type
// (0 Earth 39.24, 1 Moon 4.0, 2 none) along its handle at every step, lights
// its big lamp, chases its three lamps, plays its sound and shockwave and
// holds its logic output high; idle, it sets the level info's own gravity.
// The handle turns freely on its pivot: a belt on its wheel (the "Belt"
// slot, while "Beltwheel" fits one) turns it, and a player whom
// "InteractiveID" allows cranks it (see ZBWiiCrankAngleMotor); the special
// button or a grab cycles the type. In the editor the machine itself is
// never turned: its rotation steps (-15 degrees each) turn handle and arrow.
// Several machines: the one ticked last in a step decides.
//
// The model: a skeletal model with the bones "HandleBone" and "ArrowBone"
// (their bodies the handle and the arrow), the parts named below, the tags
// "Cable", "Belt" and "LogicOut"; "GravityMachinePSys" with the activation
// and deactivation emitters and shockwave clusters.
//
// Level record tail: u16 rotation step; u8 type (bits 4 and 5) and players
// (bits 0 to 3); then the logic connectors.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"

class FArchive;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FRevoluteJoint2D;
class FShader;
class FSkeleton;
class FWiiShaderInstance;

class ZBWiiGravityMachine : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiGravityMachine, ZBWiiPart)

public:
    enum STATE { STATE_LOADING = 0, STATE_IDLE = 1, STATE_ACTIVE = 2 };
    enum TYPE { TYPE_EARTH = 0, TYPE_MOON = 1, TYPE_NONE = 2, TYPE_COUNT = 3 };
    enum LAMP_MODE { LAMP_OFF = 0, LAMP_FADING_IN = 1, LAMP_LIT = 2, LAMP_FADING_OUT = 3 };
    static constexpr int LAMP_COUNT = 3;
    // The level a cable must deliver for the machine to run.
    static constexpr float POWER_LEVEL = 25.0f;
    static constexpr float EARTH_GRAVITY = 39.24f;
    static constexpr float MOON_GRAVITY = 4.0f;
    // The crank sounds while the handle's motor turns faster than this.
    static constexpr float CRANK_SOUND_SPEED = 0.5f;
    // The handle's and arrow's joints: motor on, held with this force.
    static constexpr float JOINT_FORCE = 25.0f;

    struct Lamp {
        int32_t Mode = LAMP_OFF;
        int32_t LampPart = -1;
        int32_t GlowPart = -1;
        float FadeTimer = 0.0f;
        float HoldTimer = 0.0f;
    };

    // Fixed, on a grid of 0.25, turned in 15 degree steps (the handle turns,
    // not the machine), damped 0.5 and 5.0, with its belt wheel.
    ZBWiiGravityMachine();
    ~ZBWiiGravityMachine() override;

    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    void Loose(int loose) override;
    void Show(int show) override;
    void RotateTo(float angle) override;
    // Turns handle and arrow by -15 degrees a step; the machine stays.
    void RotateToGrid(uint32_t step) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // A grab during a run cycles the type.
    void InteractionDirectStart(const Interactive& interactive) override;
    virtual void EventSpecialDown(FObject* sender, void* arguments);
    virtual void EventSpecialUp(FObject* sender, void* arguments);
    virtual void Acceleration(FObject* sender, void* arguments);

    // Sets the level's gravity for the state, the type and the handle; the
    // gravity set.
    FVector3 UpdateGravitation();
    // The gravity the machine set last ((0, -1, 0) before any).
    const FVector3& GetGravity() const { return m_LastGravity; }
    // The monitor shows the type's picture.
    void UpdateModelInstance();
    // The chasing lamps advanced by dt.
    void UpdateLampInstance(float dt);
    // Belt wheel, belt slot and crank for the settings.
    void UpdatePartVisibility();

    int32_t GetState() const { return m_iState; }
    int32_t GetType() const { return m_iType; }
    int32_t GetSavedType() const { return m_iSavedType; }
    float GetTargetAngle() const { return m_fTargetAngle; }
    float GetCrankSoundTimer() const { return m_fCrankSoundTimer; }
    int32_t GetHandleBone() const { return m_iHandleBone; }
    int32_t GetArrowBone() const { return m_iArrowBone; }
    int32_t GetBeltSlot() const { return m_iBeltSlot; }
    int32_t GetCableSlot() const { return m_iCableSlot; }
    int32_t GetMonitorPart() const { return m_iMonitorPart; }
    int32_t GetCrankPart() const { return m_iCrankPart; }
    int32_t GetBeltWheelPart() const { return m_iBeltWheelPart; }
    int32_t GetBigLampPart() const { return m_iBigLampPart; }
    int32_t GetCurrentLamp() const { return m_iCurrentLamp; }
    const Lamp& GetLamp(int i) const { return m_aLamps[i < 0 ? 0 : i >= LAMP_COUNT ? LAMP_COUNT - 1 : i]; }
    // The glow's alpha the lamp shows now (its ambient colour's).
    float GetGlow(int i) const;
    FShader* GetLampOnShader() const { return m_pLampOnShader; }
    FShader* GetLampOffShader() const { return m_pLampOffShader; }
    FWiiShaderInstance* GetMonitorShaderInstance() const { return m_pMonitorShader; }
    ZBWiiElectricityValue::Data* GetElectricityData() const { return m_pElectricityData; }
    FParticleSystem* GetParticleSystem() const { return m_pParticleSystem; }
    FParticleEmitter* GetActivationEmitter() const { return m_pActivationEmitter; }
    FParticleEmitter* GetDeactivationEmitter() const { return m_pDeactivationEmitter; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    const ZBWiiPart::Sample& GetActivationSample() const { return m_grActivationSample; }
    const ZBWiiPart::Sample& GetDeactivationSample() const { return m_grDeactivationSample; }
    const ZBWiiPart::Sample& GetCrankSample() const { return m_grCrankSample; }
    // The running handle joint, or null.
    FRevoluteJoint2D* GetHandleJoint() const;

    static void StaticInitClass() {}

private:
    void Subscribe(bool on);
    void Shockwave(FParticleEmitter* emitter, const char* cluster);
    void PlayOnTelevision(ZBWiiPart::Sample& sample);
    void AllLampsOff();
    void DropBelt();

    int32_t m_iState;
    float m_fLampHoldTime;
    float m_fLampFadeTime;
    FMatrix4 m_ArrowRest;
    int32_t m_iArrowBone;
    FMatrix4 m_HandleRest;
    int32_t m_iHandleBone;
    float m_fTargetAngle;
    FSkeleton* m_pSkeleton;              // counted
    FWiiShaderInstance* m_pMonitorShader;  // counted
    int32_t m_iMonitorPart;
    int32_t m_iCrankPart;
    int32_t m_iBeltWheelPart;
    Lamp m_aLamps[LAMP_COUNT];
    int32_t m_iBeltSlot;
    int32_t m_iCurrentLamp;
    FShader* m_pLampOnShader;   // counted
    FShader* m_pLampOffShader;  // counted
    ZBWiiElectricityValue* m_pElectricityValue;       // counted
    ZBWiiElectricityValue::Data* m_pElectricityData;  // counted
    int32_t m_iSavedType;
    int32_t m_iType;
    int32_t m_iLogicTag;
    int32_t m_iBigLampPart;
    FParticleSystem* m_pParticleSystem;         // counted
    FParticleEmitter* m_pActivationEmitter;     // counted
    FParticleEmitter* m_pDeactivationEmitter;   // counted
    ZBWiiPart::Sample m_grActivationSample;
    ZBWiiPart::Sample m_grDeactivationSample;
    ZBWiiPart::Sample m_grCrankSample;
    float m_fCrankSoundTimer;
    int32_t m_iCableSlot;
    FWiiShaderInstance* m_apGlowShaders[LAMP_COUNT];  // counted
    FLevel* m_pParticleLevel;                          // counted
    FVector3 m_LastGravity;
};
