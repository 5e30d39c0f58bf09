// The pin wheel: a small fan on a fixed stand that the wind turns. The wind
// that reaches the point on its hub does not push the fan; it sets the
// motor on the fan's axle, which turns the fan at the wind's strength (at
// most 7.5 radians a second, the other way when flipped) with a torque of
// the same size. Its logic output is high while the fan turns faster than
// 2.236, with no player's mask; a drive sound loops on the television while
// the fan turns faster than 0.4, louder the quicker, full from 2. With its
// belt wheel ("Beltwheel", fitted on a new wheel) its "Belt" slot takes a
// belt that passes the turning on. "Flip" mirrors the fan's drawing and
// the motor's direction, nothing else.
//
// The model: a skeletal model with the bones "BoneRoot" (the stand, body 0)
// and "BoneRotation" (the fan, body 1), the bone tag "Wind" on the hub (the
// axle's pivot and the wind point), the tags "Belt" and "LogicOut", and the
// parts "PinWheelBeltWheel", "PinWheelFan" and "PinWheelFanFlipped".
//
// Level record tail: u16 rotation step; u8 flip (any value but 0 flips);
// then the logic connectors.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwindvalue.h"

class FArchive;
class FRevoluteJoint2D;
class FSkeleton;

class ZBWiiPinWheel : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiPinWheel, ZBWiiPart)

public:
    // The motor's speed and torque follow the wind's strength up to this.
    static constexpr float MAX_SPEED = 7.5f;
    // The output is high while the fan turns faster than this.
    static constexpr float OUTPUT_SPEED = 2.236f;
    // The drive sound plays faster than this and is full from FULL_SPEED,
    // at DRIVE_VOLUME of the sample's volume.
    static constexpr float SOUND_SPEED = 0.4f;
    static constexpr float FULL_SPEED = 2.0f;
    static constexpr float DRIVE_VOLUME = 0.3f;

    // Fixed, turned in steps of 90 degrees, with its belt wheel once built;
    // asks for the model, the description and the drive sound.
    ZBWiiPinWheel();
    // Releases the skeleton copy, the drive sound and the wind point.
    ~ZBWiiPinWheel() override;

    // While shown: the motor from the wind, the output, the drive sound.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The drive sound stopped, every partner destroyed, belts and wires
    // let go on both sides.
    void Destroyed() override;
    // The fan drawn where its body is; the wind point placed for the run.
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    void Loose(int loose) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;

    // The belt wheel's mesh and the belt slot for "Beltwheel".
    void UpdatePartVisibility();
    // The fan's mesh for "Flip".
    void UpdateFlipped();

    // The running axle joint, or null.
    FRevoluteJoint2D* GetAxleJoint() const;
    int32_t GetRootBone() const { return m_iRootBone; }
    int32_t GetRotationBone() const { return m_iRotationBone; }
    int32_t GetBeltWheelMesh() const { return m_iBeltWheelMesh; }
    int32_t GetFanMesh() const { return m_iFanMesh; }
    int32_t GetFlippedFanMesh() const { return m_iFlippedFanMesh; }
    int32_t GetBeltSlot() const { return m_iBeltSlot; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    ZBWiiSystemValue::PointShape* GetWindPoint() const { return m_pWindPoint; }
    ZBWiiWindValue::WindReceiverData* GetWindData() const { return m_pWindData; }
    const ZBWiiPart::Sample& GetDriveSample() const { return m_grDriveSample; }

    static void StaticInitClass() {}

private:
    void DropBelt();

    FSkeleton* m_pSkeleton;  // counted
    int32_t m_iRootBone;
    int32_t m_iRotationBone;
    int32_t m_iBeltWheelMesh;
    int32_t m_iFanMesh;
    int32_t m_iFlippedFanMesh;
    int32_t m_iAxleJoint;
    int32_t m_iBeltSlot;
    int32_t m_iLogicOutTag;
    ZBWiiPart::Sample m_grDriveSample;
    ZBWiiWindValue* m_pWindValue;                  // counted
    ZBWiiSystemValue::PointShape* m_pWindPoint;    // counted
    ZBWiiWindValue::WindReceiverData* m_pWindData;  // counted
    FMatrix4 m_matWindTag;
    bool m_bComplete;
};
