// The firework rocket: a rocket on a pole with a swivel mount. Its skeletal
// model has a static pole, mount and swivel and a rocket body held on the
// mount by a revolute joint the rocket appends to its copy of the model's
// set-up (limits 0, motor torque 10). Fire reaching the fuse (heat 0.7 or
// more at a receiver of radius 0.2 at the tag "Fire"), the operator's special
// button, a direct take while the level runs or "Activate" in the editor
// light it. While a player operates the mounted rocket, tilting the remote
// turns it on its swivel (the motor aims it at twice the roll, the other
// way); let go, the limits lock it within a degree of the aim and the body
// is made static.
//
// Two seconds after lighting it launches: the joint goes, the swivel stops
// colliding, the mount and fuse vanish, the launch sound plays and for one
// second a thrust of three times the rocket's weight drives it along its jet.
// Then it explodes: for one step it is an explosion source of radius 2 and
// strength 300, its bodies leave the physics world, it disappears, its
// "Logic" outputs go high (and stay so), and for 0.75 s a wind blast of 70
// within 1.5 pushes what is near; then it removes itself from the level. A
// rope may be tied to the rocket body ("Rope" slot at the tag "Rope").
//
// Level record tail: u16 rotation step, u16 (bits 0 to 3 players, 4 to 7
// colour, 8 lit), then the logic shape tail. Snapshot: lit and state after
// the base's.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwindvalue.h"

class FArchive;
class FInputEffect;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FRevoluteJoint2D;
class FSkeleton;

class ZBWiiFireworkRocket : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiFireworkRocket, ZBWiiPart)

public:
    enum STATE : int32_t {
        STATE_INACTIVE = 0,
        STATE_MOUNTED = 1,
        STATE_BURNING = 2,
        STATE_LAUNCHING = 3,
        STATE_FLYING = 4,
        STATE_EXPLODING = 6,
        STATE_BLASTING = 7,
        STATE_REMOVING = 8,
    };
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr float FUSE_TIME = 2.0f;
    static constexpr float FLIGHT_TIME = 1.0f;
    static constexpr float BLAST_TIME = 0.75f;
    // The thrust in rocket weights, and the gravity standing in for none.
    static constexpr float THRUST_WEIGHTS = 3.0f;
    static constexpr float EXPLOSION_RADIUS = 2.0f;
    static constexpr float EXPLOSION_STRENGTH = 300.0f;
    static constexpr float BLAST_RADIUS = 1.5f;
    static constexpr float BLAST_FORCE = 70.0f;
    static constexpr float FIRE_RADIUS = 0.2f;
    static constexpr float CATCH_HEAT = 0.7f;
    static constexpr float FUSE_VOLUME = 0.1f;
    static constexpr float RUMBLE_PERIOD = 0.5f;
    // The aiming motor: its torque, its top speed, and the misalignment
    // below which it rests and the least share it turns with above it.
    static constexpr float MOTOR_TORQUE = 10.0f;
    static constexpr float AIM_SPEED = 10.0f;
    static constexpr float AIM_REST = 0.001f;
    static constexpr float AIM_LEAST = 0.065f;

    // Neither drawn nor ticked until the modes take it into a level; static,
    // ticked in all three level states under its own lock, contacts reported
    // and a skeleton posed from its bodies; asks for its model, description,
    // two rumbles, five colour shaders, three samples and three effects.
    ZBWiiFireworkRocket();
    ~ZBWiiFireworkRocket() override;

    void Serialize(FArchive& archive) override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // Made loose, it makes its ropes loose; one that stays fixed keeps it fixed.
    void Loose(int loose) override;
    // Hidden, its ropes go and the fuse falls silent.
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // Aiming: the motor takes over from the limits.
    void InteractionStart(const Interactive& interactive) override;
    // The rocket locked where it points.
    void InteractionStop() override;
    void InteractionDirectStart(const Interactive& interactive) override;
    // Launched (flying or later).
    bool IsBroken() const override;

    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);
    // The aim: twice the roll the other way; a roll that is no number is ignored.
    virtual void Tilt(FObject* sender, void* arguments);
    // The colour on the rocket's mesh.
    void UpdateModelInstance();

    // The motor speed of the aim for the rocket's axis b and the aim a (both
    // unit vectors in the plane).
    static float AimSpeed(const FVector2& aim, const FVector2& axis);

    int32_t GetRocketState() const { return m_RocketState; }
    bool IsLit() const;
    float GetFuseTimer() const { return m_FuseTimer; }
    float GetFlightTimer() const { return m_FlightTimer; }
    float GetBlastTimer() const { return m_BlastTimer; }
    float GetAimAngle() const { return m_AimAngle; }
    float GetRocketMass() const { return m_RocketMass; }
    int32_t GetColor() const { return m_Color; }
    int32_t GetRopeSlot() const { return m_RopeSlot; }
    int32_t GetRotationBone() const { return m_RotationBone; }
    int32_t GetRocketBone() const { return m_RocketBone; }
    int32_t GetRocketJoint() const { return m_RocketJoint; }
    int32_t GetMesh(int i) const { return i >= 0 && i < MESH_COUNT ? m_aMeshes[i] : -1; }
    ZBWiiSystemValue::CircleShape* GetFireShape() const { return m_pFireShape; }
    ZBWiiFireValue::Data* GetFireData() const { return m_pFireData; }
    ZBWiiSystemValue::CircleShape* GetExplosionSource() const { return m_pExplosionSourceShape; }
    ZBWiiExplosionValue::ExplosionSourceData* GetExplosionSourceData() const { return m_pExplosionSourceData; }
    ZBWiiSystemValue::CircleShape* GetBlastShape() const { return m_pBlastShape; }
    ZBWiiWindValue::WindSourceData* GetBlastData() const { return m_pBlastData; }
    FParticleEmitter* GetFuseEmitter() const { return m_pFuseEmitter; }
    FParticleEmitter* GetEngineEmitter() const { return m_pEngineEmitter; }
    FParticleEmitter* GetExplosionEmitter() const { return m_pExplosionEmitter; }
    // The thrust of this step before the jet turns it: -(3 x mass) x gravity,
    // (0, -3, 0) standing in for a gravity of exactly zero.
    FVector3 ThrustBeforeTurn(const FVector3& gravity) const;
    // The running joint of the rocket, or null.
    FRevoluteJoint2D* RunningJoint() const;

    enum MESH : int32_t {
        MESH_ROCKET,
        MESH_POLE,
        MESH_FUSE,
        MESH_DEBRIS1,
        MESH_DEBRIS2,
        MESH_ROTATION,
        MESH_MOUNT,
        MESH_COUNT,
    };

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers EventHandlers() const;
    // The fuse lit: its mark raised, burning.
    void Light();
    // Lights a rocket not yet lit and not launched.
    void LightByPlayer();
    void PlayFuse(FInputDevice* input, float dt, bool rumble);
    // The rocket bone's pose in the world, and the frames of the step.
    FMatrix4 RocketWorld();
    void Launch(FInputDevice* input);
    void Fly(float dt, FInputDevice* input);
    void Explode();
    void Aim();

    int32_t m_RocketState;
    Sample m_FuseSample;
    Sample m_LaunchSample;
    Sample m_ExplosionSample;
    int32_t m_Color;
    int32_t m_LogicOutTag;
    ZBWiiExplosionValue::ExplosionSourceData* m_pExplosionSourceData;  // counted
    ZBWiiSystemValue::CircleShape* m_pExplosionSourceShape;            // counted
    ZBWiiFireValue* m_pFireValue;                                      // counted
    ZBWiiSystemValue::CircleShape* m_pFireShape;                       // counted
    ZBWiiFireValue::Data* m_pFireData;                                 // counted
    FParticleSystem* m_pFusePSys;        // counted
    FParticleSystem* m_pEnginePSys;      // counted
    FParticleSystem* m_pExplosionPSys;   // counted
    FParticleEmitter* m_pFuseEmitter;       // counted
    FParticleEmitter* m_pEngineEmitter;     // counted
    FParticleEmitter* m_pExplosionEmitter;  // counted
    FLevel* m_pParticleLevel;               // counted: the level the systems were added to
    FMatrix4 m_JetMatrix;
    float m_FuseTimer;
    float m_FlightTimer;
    float m_BlastTimer;
    int32_t m_RopeSlot;
    FSkeleton* m_pOwnSkeleton;  // counted
    float m_AimAngle;
    int32_t m_RotationBone;
    int32_t m_RocketBone;
    int32_t m_aMeshes[MESH_COUNT];
    float m_RocketMass;
    FInputEffect* m_pFuseRumble;       // counted
    FInputEffect* m_pExplosionRumble;  // counted
    float m_FuseRumbleTimer;
    int32_t m_RocketJoint;
    int32_t m_FireTag;
    int32_t m_JointRocketTag;
    ZBWiiWindValue* m_pWindValue;                   // counted
    ZBWiiSystemValue::CircleShape* m_pBlastShape;   // counted
    ZBWiiWindValue::WindSourceData* m_pBlastData;   // counted
};
