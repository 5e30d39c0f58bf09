// The flipper: an arm on a motorised hinge over a fixed mount. Flipped, the
// motor swings the arm up at 30 radians a second to its limit of 60 degrees,
// holds it there while the button is held, then brings it back at 10 radians
// a second and lets go of it 0.1 s later. The operating player flips it with
// the special button or by pointing at it directly; a flipper no player may
// operate flips by itself when something strikes its upper side hard. The
// hinge breaks under a force above 1000000: a broken flipper flips no more
// and its loose arm bounces with a sound. "Flip" mirrors the swing (the arm
// goes the other way), shown by which of two arrows is drawn; the colour
// dresses the arm and its mount. No connect slots, no logic output.
//
// Level record tail: u16 rotation step, u8 colour (bits 4 to 7) and players
// (bits 0 to 3), u8 flip.
#pragma once

#include <cstdint>

#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class FArchive;
class FInputEffect;
class FRevoluteJoint2D;
class FSkeleton;

class ZBWiiFlipper : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiFlipper, ZBWiiPart)

public:
    enum STATE : int32_t {
        STATE_NEW = 0,
        STATE_IDLE = 1,
        STATE_FLIP = 2,        // a flip asked for, made at the next step
        STATE_UP = 3,          // the arm up, held while the button is held
        STATE_RETURNING = 4,
        STATE_BREAKING = 5,    // the hinge broke in this step
        STATE_BROKEN = 6,
    };
    static constexpr float ROTATION_GRID = 15.0f;
    static constexpr float DAMPING = 1.0f;
    // The swing: up at FLIP_SPEED, back at RETURN_SPEED (radians a second,
    // times the direction), each phase lasting at least HOLD_TIME seconds.
    static constexpr float FLIP_SPEED = -30.0f;
    static constexpr float RETURN_SPEED = 10.0f;
    static constexpr float HOLD_TIME = 0.1f;
    // The motor's torque. A torque of 10000 or more winds the solver's limit
    // up against the motor, so that the arm would stay at its stop when the
    // motor turns back; this one flips as fast and returns.
    static constexpr float MOTOR_TORQUE = 2000.0f;
    static constexpr float SWING_LIMIT = 1.0471976f;  // 60 degrees
    // The hinge breaks above this force.
    static constexpr float BREAK_FORCE = 1000000.0f;
    // A contact flips an unoperated flipper at this squared relative speed
    // or more, when the struck body lies on the upper side beyond this dot.
    static constexpr float SELF_FLIP_SPEED_SQ = 30.0f;
    static constexpr float SELF_FLIP_DOT = 0.25f;

    // Fixed, ticked under its own lock, a posed skeleton kept by the device;
    // asks for the model, the description, the rumble, the five colour
    // shaders and the two samples.
    ZBWiiFlipper();
    ~ZBWiiFlipper() override;

    void Serialize(FArchive& archive) override;
    // While shown: the swing's states.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // Both samples stopped.
    void Destroyed() override;
    // The posed skeleton drawn, the limits of the swing's side.
    void Start() override;
    // The own skeleton drawn again.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // A hard strike on the upper side flips an unoperated flipper; a broken
    // one bounces with its sound.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void JointBroken(FObject* sender, const FPhysicsDevice::Joint* joint) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // Nothing connects: CheckLoose, then refused.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing of it.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The instance with its own skeleton, the set-up with the hinge.
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // Pointing at the flipper flips it and holds it up until let go.
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    // Handlers of the operating player's special button.
    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);

    // The hinge of the run (the instance's first running joint), or null.
    FRevoluteJoint2D* GetArmJoint() const;
    int32_t GetState() const { return m_State; }
    int32_t GetColor() const { return m_Color; }
    float GetHoldTime() const { return m_HoldTime; }
    bool IsHeld() const { return m_Held != 0; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    int32_t GetArmBone() const { return m_ArmBone; }
    int32_t GetArmPart() const { return m_ArmPart; }
    int32_t GetMountPart() const { return m_MountPart; }
    int32_t GetArrowPart() const { return m_ArrowPart; }
    int32_t GetFlippedArrowPart() const { return m_FlippedArrowPart; }
    const Sample& GetFlipSample() const { return m_FlipSample; }
    const Sample& GetBounceSample() const { return m_BounceSample; }
    FInputEffect* GetFlipRumble() const { return m_pFlipRumble; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    // 1 turning the usual way, -1 flipped.
    float Direction() const { return GetFlipped() ? -1.0f : 1.0f; }
    // The hinge's motor on at the speed with the largest torque.
    void DriveArm(float speed);
    void WakeArm();
    void ShowArrows();
    void UpdateColor();
    void Subscribe(bool on);
    bool IsBrokenState() const { return m_State >= STATE_BREAKING; }

    int32_t m_State;
    Sample m_FlipSample;
    Sample m_BounceSample;
    FInputEffect* m_pFlipRumble;  // counted
    int32_t m_Color;
    float m_HoldTime;
    int32_t m_Held;
    FSkeleton* m_pSkeleton;  // counted
    int32_t m_ArmBone;
    int32_t m_ArmPart;
    int32_t m_MountPart;
    int32_t m_ArrowPart;
    int32_t m_FlippedArrowPart;
};
