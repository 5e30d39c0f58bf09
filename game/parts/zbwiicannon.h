// The cannon: a base on two wheels with a barrel, loaded with a cannon ball
// it makes for itself when spawned. Fire of heat 0.7 or more at its fuse,
// the operator's special button or a direct take light the fuse; 2 s later
// the ball leaves the muzzle with a local force of 1000 along the barrel,
// the barrel recoils with 300, the muzzle flashes for 0.1 s and the "Logic"
// outputs pulse for a step. Operated, the barrel follows the remote's roll
// through its joint motor and the pointer pulls the cannon. In the editor
// the part's rotation is the barrel's elevation (-80 to +10 degrees) and
// "Flip" mirrors the cannon. A rope ties to it.
//
// Level record tail: u16 (bits 0 to 3 players, 4 to 7 colour, 8 burning),
// the rotation asked for (f32, radians), the flip byte, then the logic
// shape tail. Snapshot: the fuse state and the ball after the base's.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FInputEffect;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FRevoluteJoint2D;
class FSkeleton;
class ZBWiiCannonBall;

class ZBWiiCannon : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiCannon, ZBWiiPart)

public:
    enum FUSE : int32_t {
        FUSE_LOADED = 0,
        FUSE_BURNING = 1,
        FUSE_FIRING = 2,
        FUSE_FIRED = 3,
        FUSE_SPENT = 4,
    };
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr float FUSE_TIME = 2.0f;
    static constexpr float FLASH_TIME = 0.1f;
    static constexpr float LAUNCH_FORCE = 1000.0f;
    static constexpr float RECOIL_FORCE = 300.0f;
    static constexpr float FIRE_RADIUS = 0.2f;
    static constexpr float CATCH_HEAT = 0.7f;
    static constexpr float FUSE_VOLUME = 0.1f;
    static constexpr float RUMBLE_PERIOD = 0.5f;
    static constexpr float BARREL_FORCE = 1000.0f;
    static constexpr float AIM_TORQUE = 20.0f;
    static constexpr float AIM_SPEED = 10.0f;
    // The barrel's elevation in the editor, degrees.
    static constexpr float LOWEST = -80.0f;
    static constexpr float HIGHEST = 10.0f;
    static constexpr float ROTATION_GRID = 9.0f;
    // The pointer's pull: the squared distance capped here, times 1.
    static constexpr float PULL_CAP = 5.0f;
    // The ball's category while held: in no mask.
    static constexpr uint32_t HELD_CATEGORY = 0x8000;

    ZBWiiCannon();
    ~ZBWiiCannon() override;

    void Serialize(FArchive& archive) override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // Makes the cannon's ball (the one before let go).
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Loose(int loose) override;
    void Show(int show) override;
    // The held ball follows the barrel.
    void MoveTo(const FVector2& position) override;
    // The barrel's elevation while the level is not running.
    void RotateTo(float angle) override;
    float GetRotationOffset() const override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    void CloneDone(ZBWiiPart* source) override;

    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);
    virtual void Tilt(FObject* sender, void* arguments);
    virtual void CursorChange(FObject* sender, void* arguments);
    void UpdateColor();

    int32_t GetFuseState() const { return m_FuseState; }
    float GetFuseTimer() const { return m_FuseTimer; }
    float GetAimAngle() const { return m_AimAngle; }
    float GetBarrelElevation() const { return m_BarrelElevation; }
    float GetRotationRequest() const { return m_RotationRequest; }
    float GetAimMin() const { return m_AimMin; }
    float GetAimMax() const { return m_AimMax; }
    bool IsFlipped() const { return m_Flipped != 0; }
    ZBWiiCannonBall* GetBall() const { return m_pBall; }
    int32_t GetBarrelJoint() const { return m_BarrelJoint; }
    int32_t GetMuzzleBone() const { return m_MuzzleBone; }
    ZBWiiSystemValue::CircleShape* GetFireShape() const { return m_pFireShape; }
    ZBWiiFireValue::Data* GetFireData() const { return m_pFireData; }
    FRevoluteJoint2D* RunningBarrel() const;

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers EventHandlers() const;
    void Light();
    void PlayFuse();
    FMatrix4 BarrelWorld();
    FMatrix4 FireFrame();
    FMatrix4 ShootFrame();
    FQuaternion BarrelTurn();
    void HoldBall();
    void Aim();
    void Pull();
    void Fire(FInputDevice* input);
    // The barrel pose of an elevation in radians (steps 2 to 5 of RotateTo).
    void PoseBarrel(float angle);

    int32_t m_FuseState;
    Sample m_FuseSample;
    Sample m_ShotSample;
    Sample m_BounceSample;
    int32_t m_LightRequest;
    float m_AimAngle;
    FVector3 m_DragTarget;
    int32_t m_Color;
    float m_BarrelElevation;
    float m_RotationRequest;
    int32_t m_Flipped;
    int32_t m_Wheel1Bone;
    int32_t m_Wheel2Bone;
    FMatrix4 m_MuzzleBindMatrix;
    int32_t m_MuzzleBone;
    FSkeleton* m_pOwnSkeleton;  // counted
    int32_t m_BarrelJoint;
    float m_AimMin;
    float m_AimMax;
    ZBWiiCannonBall* m_pBall;  // counted
    int32_t m_InfoOutTag;
    int32_t m_LogicOutTag;
    ZBWiiFireValue* m_pFireValue;              // counted
    ZBWiiSystemValue::CircleShape* m_pFireShape;  // counted
    ZBWiiFireValue::Data* m_pFireData;         // counted
    int32_t m_FireTag;
    FMatrix4 m_ShootTagMatrix;
    FParticleSystem* m_pFusePSys;       // counted
    FParticleEmitter* m_pFuseEmitter;   // counted
    FParticleSystem* m_pCannonPSys;     // counted
    FParticleEmitter* m_pShotEmitter;   // counted
    FLevel* m_pParticleLevel;           // counted
    float m_FuseTimer;
    float m_ShotTimer;
    int32_t m_RopeSlot;
    FInputEffect* m_pFuseRumble;  // counted
    FInputEffect* m_pShotRumble;  // counted
    float m_FuseRumbleTimer;
    // Between Start and Stop: the barrel pose is the run's.
    int32_t m_Running;
};
