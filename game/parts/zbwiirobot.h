// The wind-up robot: a toy on two wheel circles ("Circle1", "Circle2") that
// walks while it is switched on and its spring has wind-up left. The wind-up
// (0 to 5 s, "Value1") runs down by one second a second while it walks; the
// wheels' surface speed is 4 x wind-up / 5 (reversed when flipped, none
// while a player operates it), the walk cycle slows with it, the drive sound
// loops at 0.2 of the effects volume and the eyes are lit. An empty spring
// switches it off.
//
// It is switched on by "Activate", by the level record, by a hit faster than
// 5 within sqrt(0.1) of its button (at most once in 0.5 s, and only when no
// player may operate it; a hit also switches it off), by its player's
// special button or by a direct press. Its player winds it by shaking the
// remote: each time the summed change of the x acceleration passes 7 with
// less than 5 s wound, 0.6 s more are wound in at 10 per second. The first
// switch-on of a run raises its "Logic" outputs until the run stops; a
// winding step before the next step suppresses that signal.
//
// Level record tail: u16 rotation step, u16 colour and players, u8 flags
// (bit 0 flipped, any of bits 1 to 7: switched on), f32 wind-up, then the
// logic shape info. The snapshot adds the state bits and the wind-up.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FShader;
class FSkeletalAnimation;
class FSkeleton;

class ZBWiiRobot : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiRobot, ZBWiiPart)

public:
    enum STATE : uint32_t {
        STATE_ON = 0x1,
        STATE_WINDING = 0x2,
    };
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr float MAX_WIND_UP = 5.0f;      // seconds
    static constexpr float WHEEL_SPEED = 4.0f;      // at full wind-up
    static constexpr float WIND_RATE = 10.0f;       // seconds wound in per second
    static constexpr float WIND_STEP = 0.6f;        // seconds per winding step
    static constexpr float SHAKE_THRESHOLD = 7.0f;  // summed change of x acceleration
    static constexpr float DRIVE_VOLUME = 0.2f;     // of the effects volume
    static constexpr float BUTTON_SPEED_SQ = 25.0f;
    static constexpr float BUTTON_REACH_SQ = 0.1f;
    static constexpr float BUTTON_COOLDOWN = 0.5f;
    static constexpr float BUTTON_TRAVEL = 0.1f;
    static constexpr float CENTRE_DROP = 0.4f;
    static constexpr float START_WALK_TIME = 0.3f;

    // Neither drawn nor ticked until the modes take it into a level, then
    // ticked in the editor too; contacts reported; asks for the model, the
    // description, five colour and two eye shaders, three samples and the
    // walk cycle.
    ZBWiiRobot();
    ~ZBWiiRobot() override;

    // The snapshot: the base's, then the state bits and the wind-up.
    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    // The skeleton posed (PoseSkeleton), then the palettes.
    void PreDraw(const unsigned long long& frame) override;
    // A hard hit on the button toggles it; the contact sound.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Show(int show) override;
    void RotateTo(float angle) override;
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
    void InteractionDirectStart(const Interactive& interactive) override;
    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void Acceleration(FObject* sender, void* arguments);

    // The colour shader on each coloured body part the model has.
    void UpdateColor();
    // The button's world position: its bone's origin in the current pose.
    FVector3 ButtonPosition();
    // The skeleton in the pose of the robot's state: the walk cycle at its
    // walk time, the arm and key turned by the wind-up, the button pressed
    // while it is on. Every change of that state poses it again, so the
    // bodies the physics takes from it at the run's start never depend on
    // whether a frame was drawn before.
    void PoseSkeleton();

    uint32_t GetRobotState() const { return m_RobotState; }
    bool IsOn() const { return (m_RobotState & STATE_ON) != 0; }
    float GetWindUp() const { return m_WindUp; }
    float GetWindTarget() const { return m_WindTarget; }
    float GetWalkTime() const { return m_WalkTime; }
    float GetWheelSpeed() const { return m_WheelSpeed; }
    float GetButtonCooldown() const { return m_ButtonCooldown; }
    float GetShakeSum() const { return m_ShakeSum; }
    int32_t GetColor() const { return m_ColorIndex; }
    int32_t GetWheelShape(int i) const { return i == 0 ? m_WheelShape1 : i == 1 ? m_WheelShape2 : -1; }
    int32_t GetScrewBone() const { return m_ScrewBone; }
    int32_t GetButtonBone() const { return m_ButtonBone; }
    int32_t GetArmBone() const { return m_ArmBone; }
    const FMatrix4& GetScrewRest() const { return m_ScrewRest; }
    const FMatrix4& GetButtonRest() const { return m_ButtonRest; }
    const FMatrix4& GetArmRest() const { return m_ArmRest; }
    FSkeletalAnimation* GetWalkAnimation() const { return m_pWalkAnimation; }
    FSkeleton* GetOwnSkeleton() const { return m_pSkeleton; }
    FShader* GetEyesOnShader() const { return m_pEyesOnShader; }
    FShader* GetEyesOffShader() const { return m_pEyesOffShader; }
    const Sample& GetDriveSample() const { return m_DriveSample; }
    const Sample& GetWindingSample() const { return m_WindingSample; }
    const Sample& GetBounceSample() const { return m_BounceSample; }

    static void StaticInitClass() {}

private:
    // The eyes lit while switched on, dark otherwise.
    void ApplyEyes();
    // Switched on, the eyes lit when there is wind-up to walk on.
    void SwitchOn();
    // The rotation from the grid step and the flip.
    void UpdateRotation();
    // Both wheel shapes at the surface speed; the body woken when it changes.
    void SetWheels(float speed);
    // Every logic output low with no players.
    void LowerOutputs();
    // A finite wind-up clamped into 0 to 5; false for one that is not finite.
    static bool TakeWindUp(float value, float* windUp);

    FSkeletalAnimation* m_pWalkAnimation;        // counted: the robot's own copy
    FSkeletalAnimation* m_pLoadedWalkAnimation;  // counted: as loaded
    float m_WalkTime;
    uint32_t m_RobotState;
    uint32_t m_PreviousState;
    float m_WindUp;
    float m_WindTarget;
    float m_ButtonCooldown;
    int32_t m_ColorIndex;
    int32_t m_ScrewBone;
    FMatrix4 m_ScrewRest;
    int32_t m_ButtonBone;
    FMatrix4 m_ButtonRest;
    int32_t m_ArmBone;
    FMatrix4 m_ArmRest;
    int32_t m_WheelShape1;
    int32_t m_WheelShape2;
    Sample m_WindingSample;
    Sample m_DriveSample;
    Sample m_BounceSample;
    FShader* m_pEyesOnShader;   // counted
    FShader* m_pEyesOffShader;  // counted
    int32_t m_InfoOutTag;
    int32_t m_LogicOutTag;
    FVector3 m_LastAcceleration;
    float m_ShakeSum;
    int32_t m_TakeBaseline;
    FSkeleton* m_pSkeleton;  // counted: the instance's own skeleton copy
    float m_WheelSpeed;      // the surface speed last given
};
