// The blower: the air source of the ball-tube network, an electric fan
// built into a tube piece with two tube ends. It is a tube part
// (zbwiitubebase.h) that is always static and holds every tube joined to it
// static, with a "Cable" input and "Logic" outputs (zbwiilogicbase.h).
// While more than 10 reaches it during a run its fan turns 10 degrees a
// step, its drive sound loops and its outputs are high; the tube system
// makes any powered blower push the air of its chain out of end 1 and draw
// it in at end 2.
//
// Level record tail: the rotation step (u16), then the logic shape info of
// its "Logic" outputs.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiitubebase.h"

class FSkeleton;

class ZBWiiBlower : public ZBWiiTubeBase, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiBlower, ZBWiiTubeBase)

public:
    // Above this power the fan runs.
    static constexpr float RUN_LEVEL = 10.0f;
    // The fan's turn each running step, degrees.
    static constexpr float FAN_STEP = 10.0f;
    // The drive sound's share of the sample's volume, and its play flags (looping).
    static constexpr float DRIVE_VOLUME = 0.15f;
    static constexpr int32_t DRIVE_FLAGS = 21;
    // The players' mask of the outputs while running.
    static constexpr uint32_t RUNNING_MASK = 9;
    static constexpr uint32_t INNER_CATEGORY = 2;

    ZBWiiBlower();
    // Releases the drive sample, the own skeleton and the electricity value.
    ~ZBWiiBlower() override;

    // Running or idle by the power while the level runs; the power read is cleared.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The cables and wires go, the slots are let go on both sides (the tube
    // ends by the tube base).
    void Destroyed() override;
    // Idle with low outputs; the inner shape meets only fixed shapes.
    void Start() override;
    // Idle with low outputs, the drive sound stopped.
    void Stop() override;
    // The fan drawn where it is.
    void PreDraw(const unsigned long long& frame) override;
    // Hiding destroys the cables and lets the tube ends go on both sides.
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    // A tail cut short fails the archive.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    int IsBracketVisible(int slot) override;
    void SetTubeStatic(int on) override;
    // Always: a blower holds its chain static.
    int IsTubeStatic() override;
    // Static, brackets refreshed.
    void UpdatePartVisibility();

    float GetFanAngle() const { return m_FanAngle; }
    int32_t GetFanBone() const { return m_FanBone; }
    int32_t GetCollisionBone() const { return m_CollisionBone; }
    int32_t GetCollisionShape() const { return m_CollisionShape; }
    int32_t GetCableSlot() const { return m_CableSlot; }
    FSkeleton* GetOwnSkeleton() const { return m_pSkeleton; }
    const Sample& GetDriveSample() const { return m_DriveSample; }
    ZBWiiElectricityValue::Data* GetElectricityData() const { return m_pElectricityData; }
    const FMatrix4& GetFanRest() const { return m_FanRest; }

    static void StaticInitClass() {}

private:
    void SetIdle();

    FSkeleton* m_pSkeleton;  // counted
    FMatrix4 m_FanRest;
    float m_FanAngle;
    int32_t m_FanBone;
    int32_t m_CollisionBone;
    int32_t m_CollisionShape;
    Sample m_DriveSample;
    ZBWiiElectricityValue* m_pElectricityValue;       // counted
    ZBWiiElectricityValue::Data* m_pElectricityData;  // counted
    int32_t m_CableSlot;
    int32_t m_LogicOutTag;
    bool m_bBuilt;
};
