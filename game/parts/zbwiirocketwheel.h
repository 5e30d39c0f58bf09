// The rocket wheel: a wheel on a fixed axle with four small rockets on its
// rim. Fire of heat 0.7 or more at a rocket's fuse, or a player (the special
// button of the operating remote, or a direct take by a player the wheel
// allows), lights a rocket; its fuse burns 2 s, then it thrusts 6 s, each
// thrusting rocket adding a torque of 1 (clockwise; anticlockwise flipped)
// while the wheel turns at most 20 radians a second. From the first step the
// wheel turns at 2 radians a second its "Logic" outputs are high until the
// run stops. A player lights the lowest rocket still waiting; once none
// waits the wheel is used up and cannot be operated. With its belt wheel
// ("Beltwheel", fitted on a new wheel) its "Belt" slot takes a belt.
//
// The model: a skeletal model whose body 0 is the wheel the axle holds, the
// bone "RotationBone" carrying the rockets ("Flip" turns it half round the
// vertical axis), the bone tags "Fire1" to "Fire4" (fuses) and "Engine1" to
// "Engine4" (nozzles), the parts "RocketWheelBeltWheelMesh" and
// "RocketWheelRocketMesh" (the colour), the tags "Belt" and "LogicOut".
//
// Level record tail: u16 rotation step; u16 settings (bits 0 to 3 players,
// 4 to 7 colour, 8 flip); then the logic connectors.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FInputEffect;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FRevoluteJoint2D;
class FSkeleton;

class ZBWiiRocketWheel : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiRocketWheel, ZBWiiPart)

public:
    enum ROCKET : int32_t {
        ROCKET_WAITING = 0,
        ROCKET_BURNING = 1,
        ROCKET_THRUSTING = 2,
        ROCKET_SPENT = 3,
    };
    static constexpr int ROCKET_COUNT = 4;
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr float FUSE_TIME = 2.0f;
    static constexpr float THRUST_TIME = 6.0f;
    static constexpr float TORQUE = 1.0f;
    // Thrust adds no torque above this angular speed.
    static constexpr float MAX_SPEED = 20.0f;
    // The outputs rise from this angular speed.
    static constexpr float OUTPUT_SPEED = 2.0f;
    static constexpr float CATCH_HEAT = 0.7f;
    static constexpr float FIRE_RADIUS = 0.2f;
    static constexpr float FUSE_VOLUME = 0.1f;
    static constexpr float THRUST_VOLUME = 0.2f;
    static constexpr float RUMBLE_PERIOD = 0.5f;
    // The operator feels the drive while the wheel turns faster than this.
    static constexpr float RUMBLE_SPEED = 0.001f;

    struct Rocket {
        int32_t State = ROCKET_WAITING;
        float Countdown = 0.0f;
        FParticleEmitter* Flame = nullptr;  // counted
        FParticleEmitter* Fuse = nullptr;   // counted
        ZBWiiSystemValue::CircleShape* Receiver = nullptr;  // counted
        ZBWiiFireValue::Data* FireData = nullptr;           // counted
        FMatrix4 FireTag = FMatrix4::IDENTITY;
        FMatrix4 EngineTag = FMatrix4::IDENTITY;
        Sample FuseSample;    // its sound counted
        Sample ThrustSample;  // its sound counted
    };

    // Fixed, damped 0.1 and 0.5; asks for the model, the description, the
    // rumble, the five colour shaders, the two sounds and both effects.
    ZBWiiRocketWheel();
    ~ZBWiiRocketWheel() override;

    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    // The axle (world to body 0 at the wheel's place); every rocket waiting.
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    void Show(int show) override;
    void Loose(int loose) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // Nothing at all once the wheel is used up.
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // A player the wheel allows lights the lowest waiting rocket.
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    // No rocket waits.
    bool IsBroken() const override;
    float GetInflateFactor() const override;

    // The operator's special button lights the lowest waiting rocket.
    virtual void SpecialDown(FObject* sender, void* arguments);

    // The belt wheel drawn or not, the "Belt" slot offered or withdrawn.
    void UpdatePartVisibility();
    void UpdateColor();

    const Rocket& GetRocket(int index) const { return m_aRockets[index]; }
    int32_t GetColor() const { return m_Color; }
    int32_t GetBeltSlot() const { return m_BeltSlot; }
    int32_t GetBeltWheelPart() const { return m_BeltWheelPart; }
    int32_t GetRocketPart() const { return m_RocketPart; }
    int32_t GetRotationBone() const { return m_RotationBone; }
    FRevoluteJoint2D* GetAxle() const { return m_pAxle; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }

    static void StaticInitClass() {}

private:
    // Marks the lowest waiting rocket's fuse as reached by full fire: it
    // lights in the next step.
    void LightNext();
    // A rocket's tag placed on the rotation bone and the wheel.
    FMatrix4 OnWheel(const FMatrix4& tag);
    // The flip turn written into the rotation bone.
    void PoseRotationBone();
    void DropBelt();
    void PlayTelevision(Sample& sample, float factor);
    void ResetRockets();

    FSkeleton* m_pSkeleton;  // counted
    int32_t m_Color;
    int32_t m_BeltWheelPart;
    int32_t m_RocketPart;
    int32_t m_RotationBone;
    FMatrix4 m_RotationRest;
    int32_t m_BeltSlot;
    FRevoluteJoint2D* m_pAxle;       // counted
    FParticleSystem* m_pFusePSys;   // counted
    FParticleSystem* m_pFlamePSys;  // counted
    FLevel* m_pParticleLevel;       // counted
    ZBWiiFireValue* m_pFireValue;   // counted
    Rocket m_aRockets[ROCKET_COUNT];
    int32_t m_LogicOutTag;
    FInputEffect* m_pDriveRumble;  // counted
    float m_RumbleCountdown;
    bool m_Complete;
};
