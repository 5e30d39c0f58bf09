// The arm: a forearm on a hinge over a fixed mount, which the operating
// player swings by moving the remote sideways. The forearm carries one of
// five tools ("Type"): a fist (0), a needle (1) that bursts balloons and
// pierces sand bags near its tip, a match (2) that is a fire and a light
// source at its head, a tennis racket (3) and a ventilator (4) whose fan
// turns and blows wind. The swing's range is the clip "ArmAnimation" (the
// mirrored arm, "Flip", has its own model and clip and swings the other
// way); where the forearm stands in the swing is the clip's position, which
// the record keeps. While operated the hinge's motor drives the forearm
// towards the player's target; once let go the forearm settles on it and
// freezes.
//
// Level record tail: u16 rotation step, u16 players, u8 tool, u8 flip, u8
// colour, f32 position in the clip (seconds).
#pragma once

#include <cstdint>

#include "engine/core/refcount.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FParticleEmitter;
class FParticleSystem;
class FRevoluteJoint2D;
class FSkeletalAnimation;
class FSkeletalModel;
class FSkeletalModelInstance;
class FSkeleton;
class FWiiShaderInstance;
class ZBWiiFireValue;
class ZBWiiLightValue;
class ZBWiiWindValue;

class ZBWiiArm : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiArm, ZBWiiPart)

public:
    enum TOOL : int32_t { TOOL_FIST = 0, TOOL_NEEDLE = 1, TOOL_MATCH = 2, TOOL_RACKET = 3, TOOL_VENTILATOR = 4 };
    static constexpr int32_t TOOL_COUNT = 5;
    enum DRIVE : int32_t { DRIVE_IDLE = 0, DRIVE_REQUESTED = 1, DRIVE_DRIVEN = 2, DRIVE_SETTLING = 3 };
    static constexpr int32_t DEFAULT_COLOR = 4;
    // The needle pricks within this squared distance of its tip.
    static constexpr float NEEDLE_REACH_SQ = 0.17f;
    static constexpr float FIRE_RADIUS = 0.75f;
    static constexpr float LIGHT_RADIUS = 1.5f;
    static constexpr float LIGHT_VALUE = 100.0f;
    static constexpr float WIND_RADIUS = 5.0f;
    static constexpr float WIND_APERTURE = 0.7853982f;
    static constexpr float WIND_STRENGTH = 30.0f;
    // The fan's turn (radians a second) and the needle's glint cycle.
    static constexpr float FAN_SPEED = 20.0f;
    static constexpr float GLINT_START = -2.0f;
    static constexpr float GLINT_END = 0.5f;
    // The drive: speed = clamp(SPEED_FACTOR x difference, +-MAX_SPEED), 0
    // below MIN_SPEED, unchanged within HOLD_BAND; settled below SETTLED.
    static constexpr float SPEED_FACTOR = 15.0f;
    static constexpr float MAX_SPEED = 10.0f;
    static constexpr float MIN_SPEED = 0.15f;
    static constexpr float HOLD_BAND = 0.001f;
    static constexpr float SETTLED = 0.01f;
    static constexpr float MOTOR_FORCE = 10000.0f;
    // "Acceleration": the remote's x moves the target a quarter of the way
    // to the base target plus it, within +-1.5.
    static constexpr float ACCELERATION_LIMIT = 1.5f;
    static constexpr float TARGET_STEP = 0.25f;
    // The latest clip position, as a share of the clip's duration.
    static constexpr float LAST_POSITION = 0.99f;

    // What the needle does to a part of a class: the balloon's class hands
    // its burst here, the sand bag's its leak at the point. Only the classes
    // "ZBWiiBalloon" and "ZBWiiSandbag" (and classes derived from them) are
    // pricked; a class without an action is left alone.
    using NeedleAction = void (*)(ZBWiiPart* part, const FVector3& at);
    static void SetNeedleAction(const char* className, NeedleAction action);

    // One of the arm's two models (normal or mirrored) with its instance,
    // skeleton, clip, set-up and glint.
    class Model : public FRefCount {
    public:
        Model(ZBWiiArm* owner, int32_t mirrored);
        ~Model() override;

        // The instance, the skeleton copy shared with the clip copy, the
        // set-up copy with the hinge, the parts and bones, the glint's
        // shader instance and the swing's range.
        void Init(FSkeletalModel* model, FSkeletalAnimation* animation);
        // The clip posed at the position, the fan and the glint placed, the
        // skin palettes refreshed.
        void PreDraw(int32_t tool, float spin);
        // The tool's parts shown, its body enabled and its shapes chosen.
        void UpdateType(int32_t tool);
        // The clip position (seconds) within 0 to 0.99 of the duration (0
        // for one that is no number, or a clip of no length), the skeleton
        // posed there and the hinge made again.
        void UpdateAnimation(float position);
        // The hinge between the mount and the tool's body at the tag
        // "Joint", limited to the swing about the current position.
        void UpdateJoint();
        // The share of the swing (0 to 1) that the forearm's pose in the
        // skeleton stands at: the turn of the moving bone from the clip's
        // start over the swing's range (0 without a range).
        float SwingShare(const FSkeleton* skeleton) const;
        // The clip's duration (0 without a clip).
        float Duration() const;
        // The glint's clock.
        void TickGlint(float dt);

        ZBWiiArm* Owner;
        int32_t Mirrored;
        FSkeletalModel* SkeletalModel;       // counted
        FSkeletalModelInstance* Instance;    // counted
        FSkeleton* Skeleton;                 // counted; the clip's too
        FWiiShaderInstance* GlintShader;     // counted
        FSkeletalAnimation* Animation;       // counted; this model's copy
        float AnimPosition;
        float SwingRange;
        float GlintTime;
        float GlintAlpha;
        float GlintAngle;
        enum PART : int32_t {
            PART_JOINT,
            PART_ROD1,
            PART_ROD2,
            PART_VENTILATOR,
            PART_VENTILATOR_FAN,
            PART_MATCH,
            PART_TENNIS_RACKET,
            PART_NEEDLE_BB,
            PART_NEEDLE,
            PART_HAND_FIST,
            PART_HAND_HOLD,
            PART_HAND_GRAB,
            PART_COUNT
        };
        int32_t Parts[PART_COUNT];
        int32_t MovingBone;
        // "BoneGeometryFistTennis", "BoneGeometry", "BoneGeometryNeedleMatch".
        int32_t GeometryBones[3];
        int32_t GlintParentBone;
        // The moving bone at the clip's start, inverted (model space).
        FMatrix4 StartInverse;
        int32_t RotorBone;
        FMatrix4 RotorBind;
        int32_t GlintBone;
        FMatrix4 GlintBind;
        FSkeleton* PhysicsSkeleton;  // counted; held while the level runs
    };

    // Fixed, ticked in the editor too, under its own lock; contacts and a
    // posed skeleton from the device; asks for both models and clips, the
    // colour shaders, the description and the fire and wind effects.
    ZBWiiArm();
    ~ZBWiiArm() override;

    void Serialize(FArchive& archive) override;
    // While shown: the drive (running), the glint, the tool's sources and
    // emitters following the tool, the fan turning.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // The needle pricks balloons and sand bags near its tip.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A tail cut short fails the archive and changes nothing of it.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // The operating player's remote moves the target.
    virtual void Acceleration(FObject* sender, void* arguments);

    // The model the flip chooses made the part's, its tags found.
    void UpdateFlip();
    // Both models' tools, the emitters by the tool.
    void UpdateType();
    void UpdateJoint();

    // The motor speed for a difference between the forearm's angle and its
    // goal (radians).
    static float DriveSpeed(float difference);

    Model* GetModel(int mirrored) const { return mirrored ? m_pMirrorModel : m_pNormalModel; }
    Model* GetCurrentModel() const { return m_pCurrentModel; }
    FRevoluteJoint2D* GetHinge() const;
    int32_t GetToolType() const { return m_ToolType; }
    int32_t GetDriveState() const { return m_DriveState; }
    int32_t GetColor() const { return m_Color; }
    float GetSpinAngle() const { return m_SpinAngle; }
    float GetTarget() const { return m_Target; }
    float GetBaseTarget() const { return m_BaseTarget; }
    int32_t GetNeedleTag() const { return m_NeedleTag; }
    int32_t GetFireTag() const { return m_FireTag; }
    int32_t GetWindTag() const { return m_WindTag; }
    ZBWiiFireValue* GetFireValue() const { return m_pFireValue; }
    ZBWiiSystemValue::CircleShape* GetFireShape() const { return m_pFireShape; }
    ZBWiiLightValue* GetLightValue() const { return m_pLightValue; }
    ZBWiiSystemValue::CircleShape* GetLightShape() const { return m_pLightShape; }
    ZBWiiWindValue* GetWindValue() const { return m_pWindValue; }
    ZBWiiSystemValue::ConeShape* GetWindShape() const { return m_pWindShape; }
    FParticleEmitter* GetFireEmitter() const { return m_pFireEmitter; }
    FParticleEmitter* GetWindEmitter() const { return m_pWindEmitter; }
    // The needle's tip in the world.
    FVector3 NeedleTip();

    static void StaticInitClass() {}

private:
    void Subscribe(bool on);
    // The sources' emitting bits by the tool (running) or all cleared.
    void SetSourcesEmitting(bool running);
    // Both emitters off, then the tool's on when shown.
    void EnableEmitters();
    // The tag's transform in the world (the part's place for -1).
    FMatrix4 TagInWorld(int32_t tag);
    void UpdateColor();
    void DriveStep();
    void WakeForearm();

    Model* m_pNormalModel;   // owned
    Model* m_pMirrorModel;   // owned
    Model* m_pCurrentModel;
    int32_t m_ToolType;
    int32_t m_DriveState;
    int32_t m_Color;
    float m_SpinAngle;
    int32_t m_NeedleTag;
    float m_Target;
    ZBWiiFireValue* m_pFireValue;                 // counted
    ZBWiiSystemValue::CircleShape* m_pFireShape;  // counted
    int32_t m_FireTag;
    ZBWiiWindValue* m_pWindValue;                 // counted
    ZBWiiSystemValue::ConeShape* m_pWindShape;    // counted
    int32_t m_WindTag;
    ZBWiiLightValue* m_pLightValue;               // counted
    ZBWiiSystemValue::CircleShape* m_pLightShape;  // counted
    FParticleSystem* m_pFirePSys;      // counted
    FParticleEmitter* m_pFireEmitter;  // counted
    FParticleSystem* m_pWindPSys;      // counted
    FParticleEmitter* m_pWindEmitter;  // counted
    float m_BaseTarget;
    // The loaded models and clips, handed to the two models.
    FSkeletalModel* m_pLoadedModels[2];          // counted
    FSkeletalAnimation* m_pLoadedAnimations[2];  // counted
    FLevel* m_pParticleLevel;  // counted: the level the effects were added to
};
