// The monster truck: a toy truck with a chassis, two sprung wheels and an
// on/off button on its roof. While its engine runs, motors on both wheel
// axles turn the wheels at 15 radians per second so that the truck drives
// the way its local x axis leads against the gravity, however it is turned
// or flipped; with the engine off the motors hold the wheels at speed 0
// (braked, not rolling free). Two sliders press the wheels down along the
// chassis's own downward axis (at most 75, between the rest position and
// 0.25 above it).
//
// The engine is switched on before the run by "Activate", by a players mask
// ("InteractiveID") or by the level record; during a run a hard hit on the
// button (relative speed above 5, within sqrt(0.1) of the button bone, at
// most once in 0.5 s) toggles it, unless players may drive the truck: then
// the button is hidden and ignored, and the player operating the truck
// picks the direction by tilting the remote ("Acceleration", its sign) and
// gives throttle with the special button. While the engine runs the truck
// blows smoke from two exhausts, plays its looping drive sound, raises its
// "Logic" outputs (they follow the engine's switches) and, while a player
// drives it, counts the distance driven on the active profile and rumbles
// the player's remote. The wind pushes it at a point 0.7 above its origin.
//
// Connect slots: "Rope" (an attachment for a rope end, at the tag "Rope"),
// then the "Logic" and "Info" outputs. Level record tail: the rotation step
// (u16), the colour-and-players value (u16), the flip (u32) and the engine
// state (u32), each of the last two written in its low 8 bits and read as 0
// or 1, then the logic shape info. Snapshot: the engine state after the base.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisystemvalue.h"

class FInputEffect;
class FParticleEmitter;
class FParticleSystem;
class FSkeleton;
class ZBWiiWindValue;

class ZBWiiMonsterTruck : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiMonsterTruck, ZBWiiPart)

public:
    enum ENGINE : int32_t {
        ENGINE_OFF = 0,
        ENGINE_ON = 1,
    };
    static constexpr float WHEEL_SPEED = 15.0f;          // radians per second
    static constexpr float WHEEL_TORQUE = 10000.0f;
    static constexpr float SUSPENSION_LOWER = -0.25f;
    static constexpr float SUSPENSION_UPPER = 0.0f;
    static constexpr float SUSPENSION_SPEED = 2.0f;
    static constexpr float SUSPENSION_FORCE = 75.0f;
    static constexpr float SUSPENSION_DAMPING = 1.0f;
    static constexpr uint32_t SUSPENSION_CATEGORY = 0x8000;
    static constexpr float BUTTON_SPEED_SQ = 25.0f;      // a hit must be faster than 5
    static constexpr float BUTTON_REACH_SQ = 0.1f;
    static constexpr float BUTTON_COOLDOWN = 0.5f;       // seconds
    static constexpr float BUTTON_PRESSED = 0.045f;      // the button's travel while running
    static constexpr float RUMBLE_PERIOD = 0.5f;         // seconds
    static constexpr float DRIVE_VOLUME = 0.5f;          // of the effects volume
    static constexpr float WIND_HEIGHT = 0.7f;
    static constexpr int32_t DISTANCE_PROGRESS = 11;
    static constexpr int32_t DISTANCE_AWARD = 17;

    // Ticked under its own lock once the modes raise its flags; its own
    // skeleton posed by the device's bodies; the model, description, drive
    // rumble, colour shaders, drive sound and smoke asked for in one job.
    ZBWiiMonsterTruck();
    // Destroys its smoke emitters in their system and releases what it holds.
    ~ZBWiiMonsterTruck() override;

    // The part's snapshot, then the engine state.
    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // Smoke, the wheel motors, the drive sound, the distance and rumble,
    // the outputs on the engine's switches, the wind point (below).
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The smoke leaves the level, the drive sound stops, the rope and wires
    // go and the slots are let go on both sides.
    void Destroyed() override;
    // The device's skeleton; the wheels not colliding with the chassis; the
    // suspension's damping and category; the outputs as the engine stands.
    void Start() override;
    // The motors, direction and throttle back, the drive sound stopped, the
    // own skeleton back, the outputs low, the smoke out.
    void Stop() override;
    // The button pressed in while running; the skin palettes.
    void PreDraw(const unsigned long long& frame) override;
    // A hard hit on the button toggles the engine.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // Loose only together with its rope.
    void Loose(int loose) override;
    // Hiding hides the rope tied on and frees its slot.
    void Show(int show) override;
    void RotateTo(float angle) override;
    // The flip turn, then the rotation step's roll.
    void RotateToGrid(uint32_t step) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The skeletal instance with its own skeleton, the set-up copy with the
    // wheel motors and the suspension sliders, the slots and outputs, the
    // smoke emitters and the wind point.
    void EventJobDone(FObject* sender, void* arguments) override;
    // The base's, the three handlers, the player's cursor hidden.
    void InteractionStart(const Interactive& interactive) override;
    // The base's (the cursor back to the arrow), the handlers let go, the
    // truck standing with its engine as it is.
    void InteractionStop() override;
    virtual void Acceleration(FObject* sender, void* arguments);
    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);

    // The wheel speed before direction and throttle: -15 when n . f >= 0,
    // else +15, with n = (g.y, -g.x) and f the truck's local x axis in the
    // world. A gravity of no length (or not finite) counts as (0, -1).
    static float BaseWheelSpeed(const FVector3& gravity, const FVector2& facing);

    int32_t GetEngineState() const { return m_EngineState; }
    float GetWheelMotorSpeed() const { return m_WheelMotorSpeed; }
    float GetDriveDirection() const { return m_DriveDirection; }
    float GetThrottle() const { return m_Throttle; }
    float GetButtonCountdown() const { return m_ButtonCountdown; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    int32_t GetChassisPart() const { return m_ChassisPart; }
    int32_t GetButtonPart() const { return m_ButtonPart; }
    int32_t GetButtonBone() const { return m_ButtonBone; }
    FSkeleton* GetOwnSkeleton() const { return m_pSkeleton; }
    FParticleEmitter* GetSmokeEmitter(int i) const { return i >= 0 && i < 2 ? m_apSmokeEmitters[i] : nullptr; }
    const FVector3& GetSmokeOffset(int i) const { return m_aSmokeOffsets[i & 1]; }
    const ZBWiiPart::Sample& GetDriveSample() const { return m_DriveSample; }
    FInputEffect* GetDriveRumble() const { return m_pDriveRumble; }
    ZBWiiSystemValue::PointShape* GetWindPoint() const { return m_pWindPoint; }
    // The button's world position: its bone's origin in the current
    // skeleton, then the truck's world transform.
    FVector3 ButtonPosition();

    static void StaticInitClass() {}

private:
    void UpdateRotation();
    // Both wheel axles' motors at the speed (the instance's first two joints).
    void SetWheelSpeed(float speed);
    void SetOutputs(bool high, uint32_t mask);
    // Every part hanging on a "Rope" slot destroyed, the slots let go.
    void DropRopes();
    // The button drawn exactly when no players may drive the truck.
    void UpdateButtonVisibility();
    bool FromOperator(void* arguments) const;

    FSkeleton* m_pSkeleton;  // counted
    int32_t m_EngineState;
    int32_t m_PreviousEngineState;
    float m_WheelMotorSpeed;
    float m_DriveDirection;
    float m_Throttle;
    float m_ButtonCountdown;
    int32_t m_ColorIndex;
    int32_t m_ChassisPart;
    int32_t m_ButtonPart;
    int32_t m_ButtonBone;
    FMatrix4 m_ButtonRest;
    int32_t m_InfoOutTag;
    int32_t m_LogicOutTag;
    FParticleSystem* m_pSmokeSystem;        // counted
    FParticleEmitter* m_apSmokeEmitters[2];  // counted
    FVector3 m_aSmokeOffsets[2];
    FLevel* m_pSmokeLevel;  // counted: the level whose list holds the smoke
    FVector3 m_LastPosition;
    ZBWiiPart::Sample m_DriveSample;
    FInputEffect* m_pDriveRumble;  // counted
    float m_RumbleCountdown;
    ZBWiiWindValue* m_pWindValue;               // counted
    ZBWiiSystemValue::PointShape* m_pWindPoint;  // counted
};
