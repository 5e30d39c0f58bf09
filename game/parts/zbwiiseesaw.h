// The seesaw: a fixed base with a board on a hinge that lets the board tilt
// up to 45 degrees either way from the seesaw's placed rotation. The board
// carries a "Rope" slot at each end, so ropes can be tied to it, and three
// wind receiver points along it. While a player operates it, the remote's
// tilt is the board's target: the hinge's motor (torque 500) drives the
// board towards it, faster the further it is off; otherwise the motor holds
// nothing and the board swings freely. It turns in 15-degree steps within
// -45 to +45 degrees.
//
// Level record tail: u16 rotation step, u8 colour (bits 4 to 7) and players
// (bits 0 to 3).
#pragma once

#include <cstdint>

#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FRevoluteJoint2D;
class FSkeleton;
class ZBWiiWindValue;

class ZBWiiSeesaw : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiSeesaw, ZBWiiPart)

public:
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr float ROTATION_GRID = 15.0f;
    // The board's swing either way, and the seesaw's own turn either way
    // (degrees).
    static constexpr float SWING_DEGREES = 45.0f;
    static constexpr float TURN_LIMIT_DEGREES = 45.0f;
    // The operated motor: torque, speed factor and the bounds of 1 - |cos|.
    static constexpr float MOTOR_TORQUE = 500.0f;
    static constexpr float SPEED_FACTOR = 10.0f;
    static constexpr float DEAD_ZONE = 0.001f;
    static constexpr float MIN_ERROR = 0.065f;
    static constexpr float MAX_ERROR = 1.0f;
    static constexpr int WIND_POINTS = 3;

    // Fixed, ticked under its own lock, a posed skeleton kept by the device;
    // asks for the model, the description and the five colour shaders.
    ZBWiiSeesaw();
    ~ZBWiiSeesaw() override;

    // While shown: the operated motor, the wind points on the board.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The ropes destroyed and their slots let go on both sides.
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // Loose only with every rope loose too.
    void Loose(int loose) override;
    // Hidden, the ropes hide and let go.
    void Show(int show) override;
    // Clamped to +-45 degrees; the board's limits kept about it.
    void RotateTo(float angle) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // Only the two rope slots join.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing of it.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // The motor takes its torque and the "Tilt" handler listens.
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // The operating player's remote tilt becomes the target.
    virtual void Tilt(FObject* sender, void* arguments);

    // The colour shader on the board.
    void UpdateColor();

    // The motor speed for a target and a current up direction (both unit
    // vectors in the seesaw's frame).
    static float MotorSpeed(const FVector2& target, const FVector2& current);
    // The hinge of the run (the instance's first running joint), or null.
    FRevoluteJoint2D* GetHinge() const;
    int32_t GetColor() const { return m_Color; }
    float GetTiltTarget() const { return m_TiltTarget; }
    int32_t GetRopeSlot(int end) const { return end == 0 ? m_RopeSlot1 : m_RopeSlot2; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    int32_t GetRotationBone() const { return m_RotationBone; }
    int32_t GetBoardMesh() const { return m_BoardMesh; }
    int32_t GetWindTag(int i) const { return i >= 0 && i < WIND_POINTS ? m_WindTags[i] : -1; }
    ZBWiiWindValue* GetWindValue() const { return m_pWindValue; }
    ZBWiiSystemValue::PointShape* GetWindPoint(int i) const {
        return i >= 0 && i < WIND_POINTS ? m_apWindPoints[i] : nullptr;
    }

    static void StaticInitClass() {}

private:
    bool IsRopeSlot(int slot) const { return slot >= 0 && (slot == m_RopeSlot1 || slot == m_RopeSlot2); }
    // A connected slot freed: partner released, state free, partner tag -1.
    void FreeSlot(int slot);
    void SetMotor(float speed, const float* torque);
    void Subscribe(bool on);
    // The setup's hinge limits about the placed rotation.
    void SetSetupLimits();
    void PlaceWindPoints();

    int32_t m_Color;
    float m_TiltTarget;
    int32_t m_RopeSlot1;
    int32_t m_RopeSlot2;
    FSkeleton* m_pSkeleton;  // counted
    int32_t m_RotationBone;
    int32_t m_BoardMesh;
    int32_t m_WindTags[WIND_POINTS];
    ZBWiiWindValue* m_pWindValue;                           // counted
    ZBWiiSystemValue::PointShape* m_apWindPoints[WIND_POINTS];  // counted
};
