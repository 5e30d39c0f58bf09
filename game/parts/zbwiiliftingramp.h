// The lifting ramp: a platform fixed in the level that slides up to one unit
// above its rest on a slider. With "InteractiveID" 0 it is in belt mode: a
// belt on its wheel (the "Belt" slot) raises or lowers the platform with
// the square of the wheel's speed. Otherwise it is in pump mode: its player
// pumps a spring-loaded handle with the remote, each stroke raising the
// platform, and holds the special button (or grabs the ramp) to lower it,
// with a looping sound and a rumble every 0.5 s. "Type" 0 starts lowered and
// signals near the top, type 1 starts raised and signals near the bottom,
// on its logic outputs with the operating player's mask. The hydraulic
// cylinder collides from half way up and is drawn extended by a morph
// target. Five colours; never rotated.
//
// The model: a skeletal model with the bones "PlattformBone" (its body
// holds "Hydraulic2Geometry" and "OverlapLiftingRamp4") and "Childbone" (the
// handle or wheel; its body holds "OverlapLiftingRamp2"), one body per bone;
// the parts "LiftingRampHydraulicMesh" (with the morph target),
// "GravityMachineBeltWheel", "LiftingRampHandleMesh" and
// "LiftingRampRampMesh" (the colour); the tags "Belt" and "LogicOut".
//
// Level record tail: u16 with the players (bits 0 to 3), the colour (4 to
// 7) and the type (bit 8); then the logic connectors.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/physics/physicssetup.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FInputEffect;
class FMorphAnimation;
class FRevoluteJoint2D;
class FSkeleton;
class FSliderJoint2D;

class ZBWiiLiftingRamp : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLiftingRamp, ZBWiiPart)

public:
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr float MAX_LIFT = 1.0f;
    static constexpr float MAX_SPEED = 10.0f;
    static constexpr float HANDLE_HALF_RANGE = 0.2617994f;  // 15 degrees
    // Platform speeds of a pump stroke and of lowering.
    static constexpr float PUMP_SPEED = 1.0f;
    static constexpr float LOWER_SPEED = 0.7f;
    // The handle's motor speed.
    static constexpr float HANDLE_SPEED = 3.0f;
    // The wheel moves the platform once its speed squared passes this.
    static constexpr float WHEEL_SPEED_SQUARED = 2.0f;
    static constexpr float RUMBLE_PERIOD = 0.5f;
    // From this lift on the hydraulic shape collides.
    static constexpr float HYDRAULIC_LIFT = 0.5f;
    static constexpr uint32_t CATEGORY_SOLID = 0x1;
    static constexpr uint32_t CATEGORY_NONE = 0x8000;

    // Fixed, on a grid of 0.25, never turned, damped 10.0 and 0.5 while
    // running, in belt mode; asks for the model, description, rumbles, five
    // colour shaders, the morph animation and the three sounds.
    ZBWiiLiftingRamp();
    ~ZBWiiLiftingRamp() override;

    void Serialize(FArchive& archive) override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    void Loose(int loose) override;
    void Show(int show) override;
    // Never turned.
    void RotateTo(float angle) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // Grabbed during a run: lowering while held.
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    // The operator's special button and pump gesture.
    virtual void EventSpecialDown(FObject* sender, void* arguments);
    virtual void EventSpecialUp(FObject* sender, void* arguments);
    virtual void EventPump(FObject* sender, void* arguments);

    // The platform's start height and the raised overlap shape for the type.
    void UpdateExtendedSkeleton();
    // The joint, meshes, belt slot and handle shape of the mode.
    void UpdateInteractive();

    bool IsPumpMode() const { return GetPartInteractiveFlags() != 0; }
    int32_t GetType() const { return m_iType; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetBeltSlot() const { return m_iBeltSlot; }
    int32_t GetPlatformBone() const { return m_iPlatformBone; }
    int32_t GetHandleBone() const { return m_iHandleBone; }
    int32_t GetWheelMesh() const { return m_iWheelMesh; }
    int32_t GetHandleMesh() const { return m_iHandleMesh; }
    int32_t GetHydraulicMesh() const { return m_iHydraulicMesh; }
    int32_t GetRampMesh() const { return m_iRampMesh; }
    int32_t GetHydraulicShape() const { return m_iHydraulicShape; }
    int32_t GetRaisedOverlapShape() const { return m_iRaisedOverlapShape; }
    int32_t GetHandleOverlapShape() const { return m_iHandleOverlapShape; }
    bool IsLowering() const { return m_iLowering != 0; }
    bool IsPumpLatched() const { return m_iPumpLatch != 0; }
    float GetExtension() const { return m_fExtension; }
    // The lift the last tick measured, and the category it gave the
    // hydraulic shape (0 before any).
    float GetLift() const { return m_fLift; }
    uint32_t GetHydraulicCategory() const { return m_uHydraulicCategory; }
    float GetRumbleTimer() const { return m_fRumbleTimer; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    FMorphAnimation* GetMorphAnimation() const { return m_pMorphAnimation; }
    FPhysicsSetup::RevoluteJoint2D* GetWheelJoint() const { return m_pWheelJoint; }
    FPhysicsSetup::RevoluteJoint2D* GetHandleJoint() const { return m_pHandleJoint; }
    // The running slider of the platform, and the running joint 0, or null.
    FSliderJoint2D* GetSlider() const;
    FRevoluteJoint2D* GetRunningJoint0() const;
    const ZBWiiPart::Sample& GetWheelSample() const { return m_grWheelSample; }
    const ZBWiiPart::Sample& GetDownSample() const { return m_grDownSample; }
    const ZBWiiPart::Sample& GetPumpSample() const { return m_grPumpSample; }
    FInputEffect* GetPumpRumble() const { return m_pPumpRumble; }
    FInputEffect* GetDownRumble() const { return m_pDownRumble; }

    static void StaticInitClass() {}

private:
    void Subscribe(bool on);
    // Frees the belt slot of a belt (destroyed).
    void DropBelt();

    float m_fMaxLift;
    float m_fMaxSpeed;
    float m_fHandleHalfRange;
    FSkeleton* m_pSkeleton;                          // counted
    FPhysicsSetup::RevoluteJoint2D* m_pHandleJoint;  // counted
    FPhysicsSetup::RevoluteJoint2D* m_pWheelJoint;   // counted
    int32_t m_iPlatformBone;
    FMatrix4 m_PlatformRest;
    int32_t m_iHandleBone;
    int32_t m_iBeltSlot;
    float m_fPlatformRestHeight;
    int32_t m_iHydraulicShape;
    int32_t m_iRaisedOverlapShape;
    int32_t m_iWheelMesh;
    int32_t m_iHandleMesh;
    int32_t m_iHandleOverlapShape;
    int32_t m_iType;
    int32_t m_iColor;
    int32_t m_iLowering;
    int32_t m_iPumpLatch;
    FMorphAnimation* m_pMorphAnimation;  // counted
    int32_t m_iHydraulicMesh;
    float m_fExtension;
    int32_t m_iLogicOutTag;
    ZBWiiPart::Sample m_grWheelSample;
    ZBWiiPart::Sample m_grDownSample;
    ZBWiiPart::Sample m_grPumpSample;
    FInputEffect* m_pPumpRumble;  // counted
    FInputEffect* m_pDownRumble;  // counted
    float m_fRumbleTimer;
    int32_t m_iSliderJoint;
    int32_t m_iRampMesh;
    float m_fLift;
    uint32_t m_uHydraulicCategory;
};
