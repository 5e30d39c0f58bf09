// The tilting tube: a tube switch with a fixed body (bone "BoneRoot", the
// inlet at end 1, "Tube1") and a body that turns about the joint at the bone
// tag "Joint" (bone "BoneRotation", carrying end 2, "Tube2"). The angle is
// set in the editor ("Value1", in tenths of pi) and kept in the level; while
// the level runs, a player who operates the switch tilts it by tilting the
// remote and a joint motor turns the body towards that angle; otherwise the
// turning body holds still. The walls lining the inside are switched on or
// off by the measured angle so balls find their way through at every tilt.
// It is a tube part (zbwiitubebase.h) that is always static and holds every
// tube joined to it static; it has no mount, no bounce sound and no wind
// receivers.
//
// Level record tail: the rotation step (u16), one byte with the colour in
// bits 4 to 7 and the players in bits 0 to 3, the saved tilt in whole
// degrees (s16, within -90 to 90).
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiitubebase.h"

class FSkeleton;

class ZBWiiTubeTilting : public ZBWiiTubeBase {
    FDECLARE_CLASS(ZBWiiTubeTilting, ZBWiiTubeBase)

public:
    static constexpr float PI = 3.14159265358979f;
    // "Value1" is in steps of a tenth of pi.
    static constexpr float VALUE_STEP = 0.31415927f;
    static constexpr float MOTOR_TORQUE = 50.0f;
    static constexpr float MOTOR_GAIN = 10.0f;
    // Categories of the switched walls: off meets nothing, on meets everything.
    static constexpr uint32_t WALL_OFF = 0x8000;
    static constexpr uint32_t WALL_ON = 1;
    static constexpr uint32_t INNER_CATEGORY = 2;
    enum SIDE : int32_t { LEFT_UPPER, RIGHT_UPPER, LEFT_LOWER, RIGHT_LOWER, SIDE_COUNT };
    static constexpr int UPPER_COUNT = 4;
    static constexpr int LOWER_COUNT = 3;

    // The number of leading walls of each side (LEFT_UPPER ...) that collide at
    // the angle a (degrees; positive counter-clockwise from the rest pose).
    struct Band {
        int32_t On[SIDE_COUNT];
    };
    static Band BandOf(float degrees);
    // The turning body's angle from its rest pose (degrees, -90 to 90,
    // counter-clockwise positive) given the rest and the current matrices.
    static float MeasureTilt(const FMatrix4& rest, const FMatrix4& current);
    // The motor speed that turns the body with matrix current towards the
    // target angle (radians, in the world).
    static float MotorSpeed(float target, const FMatrix4& current);

    ZBWiiTubeTilting();
    // Releases the own skeleton.
    ~ZBWiiTubeTilting() override;

    // The motor is off unless a player operates the switch; operated, it
    // turns the body towards the target and the walls and the air follow.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The device's skeleton, the inner shapes, the turning body still with
    // the motor held and its limits 90 degrees each way of the rest pose.
    void Start() override;
    // Back to the saved angle and the own skeleton.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    void RotateTo(float angle) override;
    void RotateToGrid(uint32_t step) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A tail cut short fails the archive and leaves the switch unchanged.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    // The body holds still again; the cursor and highlight stay as they are.
    void InteractionStop() override;
    // End 1's bracket when it shows; never end 2's.
    int IsBracketVisible(int slot) override;
    // The switch stays static; the brackets follow the chain.
    void SetTubeStatic(int on) override;
    int IsTubeStatic() override;
    // The operating player's remote tilt sets the target.
    virtual void Tilt(FObject* sender, void* arguments);

    // Poses the turning body at the tilt angle first when pose is set, then
    // switches the walls by the measured angle (only with bodies to switch).
    void UpdateGeometrie(int pose);

    float GetTilt() const { return m_Tilt; }
    float GetSavedTilt() const { return m_SavedTilt; }
    float GetTarget() const { return m_Target; }
    float GetRotationOffsetAngle() const { return m_RotationOffset; }
    int32_t GetColor() const { return m_Color; }
    int32_t GetRootBone() const { return m_RootBone; }
    int32_t GetTurningBone() const { return m_TurningBone; }
    int32_t GetInletShape() const { return m_InletShape; }
    int32_t GetMiddleShape() const { return m_MiddleShape; }
    int32_t GetWall(int side, int i) const;
    const FMatrix4& GetRest() const { return m_Rest; }
    FSkeleton* GetOwnSkeleton() const { return m_pSkeleton; }
    // The turning bone's own transform in the skeleton in use.
    FMatrix4 TurningMatrix() const;

    static void StaticInitClass() {}

private:
    void UpdateColor();
    void UpdateRotationOffset();
    void Subscribe(bool on);

    FSkeleton* m_pSkeleton;  // counted
    int32_t m_RootBone;
    int32_t m_TurningBone;
    FMatrix4 m_Rest;
    int32_t m_InletShape;
    int32_t m_MiddleShape;
    int32_t m_LeftUpper[UPPER_COUNT];
    int32_t m_RightUpper[UPPER_COUNT];
    int32_t m_LeftLower[LOWER_COUNT];
    int32_t m_RightLower[LOWER_COUNT];
    int32_t m_Color;
    float m_Tilt;
    float m_SavedTilt;
    float m_Target;
    float m_RotationOffset;
    int32_t m_OutletPart;
    bool m_bBuilt;
};
