// The toy helicopter. A player who operates it flies it by tilting the
// remote: it hovers, carrying its own weight and half of what hangs on its
// hook, the remote's acceleration pushes it sideways and up or down (outside
// a dead band of 0.1 per axis) and tilts it into the direction of flight,
// the tilt fading out as its lean nears acos(0.95) in the same direction,
// and a righting torque brings it back upright. Its rotors turn at 50
// radians per second while the engine runs, also in the editor; during a
// run the main rotor blows a cone of wind downwards, the engine plays a
// looping sound and rumbles the operating remote every 0.4 s, and the
// distance flown counts on the active profile towards an award. Left
// running without an operator (customise key "Activate") it rights itself
// and climbs along its up axis; without gravity it is pushed along that axis.
//
// The hook: while it is flown, the parts the physics device reports as
// overlapping the sensor shapes under the helicopter offer their free
// "Rope" slots and the nearest one becomes the candidate. The special button
// (or a direct grab) asks for a pick-up when nothing stands between the hook
// point and that slot; in the next step the helicopter spawns a rope of two
// unbreakable segments between a "Hook" slot it makes for the run and the
// candidate's slot, and the part hangs from it. Pressing again drops the
// part by destroying the rope. A pick-up raises the "Logic" output for as
// long as the part hangs, unless parts are wired to the "Info" inputs and
// the part is none of them. The hook is drawn at the carried part's slot.
//
// Connect slots: the "Logic" output, the "Info" input and the "Info" output
// (fresh ones added as they fill up), and during a run the "Hook". Level
// record tail: the rotation step (u16); a u16 with the players in bits 0 to
// 3, the colour in bits 4 to 7 and the engine in bit 8; the flip byte (read
// as 0 or 1); the logic shape info.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwindvalue.h"

class FInputEffect;
class FParticleEmitter;
class FParticleSystem;
class FSkeleton;
class ZBWiiRope;

class ZBWiiHelicopter : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiHelicopter, ZBWiiPart)

public:
    enum FLAGS : uint32_t {
        ENGINE_ON = 0x1,
        HOOK_REQUESTED = 0x2,
        CARRYING = 0x4,
    };
    static constexpr float ROTOR_SPEED = 50.0f;        // radians per second, each rotor
    static constexpr float WIND_STRENGTH = 25.0f;
    static constexpr float WIND_RADIUS = 4.0f;
    static constexpr float WIND_NEAR_RADIUS = 1.0f;
    static constexpr float WIND_APERTURE = 1.1780972f;  // 67.5 degrees
    static constexpr float WIND_LIFT = 1.5f;            // the cone's shape above the helicopter
    static constexpr float ENGINE_VOLUME = 0.2f;        // of the effects volume
    static constexpr float STEER_FORCE = 6.0f;          // times the carried mass
    static constexpr float DEAD_BAND = 0.1f;
    static constexpr float RIGHTING_TORQUE = 35.0f;
    static constexpr float STEER_TORQUE = 20.0f;
    static constexpr float STEER_CAP = 0.5f;
    static constexpr float FADE_COSINE = 0.95f;
    static constexpr float ZERO_GRAVITY_PUSH = 4.0f;    // operated, times the own mass
    static constexpr float SELF_LIFT = 4.0f;            // un-operated
    static constexpr float SELF_LIFT_ZERO_GRAVITY = 6.0f;
    static constexpr float RUMBLE_PERIOD = 0.4f;        // seconds
    static constexpr float MIN_HOOK_DISTANCE_SQ = 0.001f;
    static constexpr int32_t FLIGHT_PROGRESS = 9;
    static constexpr int32_t FLIGHT_AWARD = 15;

    // Ticked in the editor too (under its own lock) once the modes raise its
    // flags; trigger reports asked for; the model, description, colour
    // shaders, samples, rumble, rotor wash and exhaust asked for in one job.
    ZBWiiHelicopter();
    ~ZBWiiHelicopter() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The rotors, emitters, wind, engine sound and flight (below), the rope
    // step and the hook's pose.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The rotor wash and exhaust leave the level; the partners at every slot
    // are destroyed and the logic and info slots let go; the emitters go.
    void Destroyed() override;
    // The device's skeleton, the own mass, the start flags, the "Hook" slot
    // and the parts wired to the info inputs.
    void Start() override;
    // The hook taken down (the rope's four connections undone, the slot
    // removed), the start flags back, the own skeleton back, outputs low.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // The bounce sound (threshold 8, cap 500).
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // The base's, then the candidate search.
    void Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) override;
    // The base's; both emitters off whether shown or hidden.
    void Show(int show) override;
    void RotateTo(float angle) override;
    // The flip turn, then the rotation step's roll.
    void RotateToGrid(uint32_t step) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // The outputs' connect, a fresh "Info" input when all are taken; the
    // "Hook" takes the end of its own rope.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // The base's, the two handlers, the cursor hidden, the engine on.
    void InteractionStart(const Interactive& interactive) override;
    // The engine as at the start, the rumble stopped, the handlers let go,
    // the carried part dropped, the base's.
    void InteractionStop() override;
    // The base's, then the hook toggle.
    void InteractionDirectStart(const Interactive& interactive) override;
    // Wind and exhaust stop for the rest of the run.
    void SuckedIn() override;
    virtual void Acceleration(FObject* sender, void* arguments);
    virtual void SpecialDown(FObject* sender, void* arguments);

    // The forces and torques (about the view axis) of one flight step, for
    // every body of the helicopter: forces first, then torques, each in the
    // order it is worked out.
    struct Push {
        FVector3 Forces[2];
        int ForceCount = 0;
        float Torques[2];
        int TorqueCount = 0;
        void Add(const FVector3& force) { Forces[ForceCount++] = force; }
        void AddTorque(float torque) { Torques[TorqueCount++] = torque; }
    };
    // Operated: the hover carrying the own mass and half the load, the
    // steering force 6 x that mass times the input outside the dead band,
    // the righting torque 35 x the lean's sine and the steering torque
    // 20 x the input's x (at most 0.5), fading out as the lean nears
    // acos(0.95) the way the input asks; without gravity a push of 4 x the
    // own mass along the up axis and the steering torque alone. up: the
    // helicopter's up axis in the world.
    static Push OperatedPush(const FVector3& gravity, float ownMass, float loadMass, const FVector3& acceleration,
                             const FVector2& up);
    // Running without an operator: the righting torque, the own weight
    // carried and a climb of 4 x the own mass along the up axis; without
    // gravity the climb is 6 x the own mass and nothing more.
    static Push SelfPush(const FVector3& gravity, float ownMass, const FVector2& up);

    // Whether nothing but the candidate stands between the hook point and
    // the candidate's slot.
    bool TestRope();
    // Drops what is requested or carried; otherwise asks for a pick-up when
    // TestRope passes.
    void ToggleHook();

    uint32_t GetHelicopterFlags() const { return m_HelicopterFlags; }
    uint32_t GetStartFlags() const { return m_StartFlags; }
    float GetOwnMass() const { return m_OwnMass; }
    float GetLoadMass() const { return m_LoadMass; }
    const FVector3& GetAcceleration() const { return m_Acceleration; }
    ZBWiiPart* GetCandidate() const { return m_pCandidate; }
    int32_t GetCandidateSlot() const { return m_CandidateSlot; }
    ZBWiiRope* GetRope() const { return m_pRope; }
    int32_t GetHookSlot() const { return m_HookSlot; }
    int32_t GetHookBone() const { return m_HookBone; }
    int32_t GetRotorBone() const { return m_RotorBone; }
    int32_t GetTailRotorBone() const { return m_TailRotorBone; }
    const FMatrix4& GetHookBindMatrix() const { return m_HookBindMatrix; }
    float GetRotorAngle() const { return m_RotorAngle; }
    float GetTailRotorAngle() const { return m_TailRotorAngle; }
    int32_t GetBodyPart() const { return m_BodyPart; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    FSkeleton* GetOwnSkeleton() const { return m_pOwnSkeleton; }
    FParticleEmitter* GetWindEmitter() const { return m_pWindEmitter; }
    FParticleEmitter* GetExhaustEmitter() const { return m_pExhaustEmitter; }
    ZBWiiSystemValue::ConeShape* GetWindCone() const { return m_pWindCone; }
    ZBWiiWindValue::WindSourceData* GetWindSourceData() const { return m_pWindSourceData; }
    const ZBWiiPart::Sample& GetEngineSample() const { return m_EngineSample; }
    FInputEffect* GetEngineRumble() const { return m_pEngineRumble; }
    int GetInfoInputCount() const { return m_apInfoInputs.GetCount(); }
    ZBWiiPart* GetInfoInput(int i) const { return m_apInfoInputs[i]; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    void UpdateRotation();
    void EnableEmitters(bool on);
    void OperatedFlight(FPhysicsDevice* device, float dt, FInputDevice* input);
    void SelfFlight(FPhysicsDevice* device);
    void Apply(FPhysicsDevice* device, const Push& push);
    void RopeStep();
    void PoseHook(FSkeleton* skeleton);
    // The carried part let go: the rope destroyed, the candidate released,
    // the load gone; the request and carrying flags too when clearFlags.
    void DropLoad(bool clearFlags);
    void ReleaseInfoInputs();
    void SetOutputs(bool high, uint32_t mask);
    // The hook point's world position (the bone tag "Rope" of the skeleton
    // in use), or the origin when the skeleton has none.
    FVector3 HookPoint();
    // The world point of the candidate's slot.
    FVector3 CandidatePoint();
    bool FromOperator(void* arguments) const;

    uint32_t m_HelicopterFlags;
    uint32_t m_StartFlags;
    int32_t m_ColorIndex;
    float m_OwnMass;
    FVector3 m_Acceleration;
    FVector3 m_LastPosition;
    FSkeleton* m_pOwnSkeleton;  // counted
    FMatrix4 m_CandidateSlotMatrix;
    ZBWiiPart* m_pCandidate;  // counted
    ZBWiiRope* m_pRope;       // counted
    float m_LoadMass;
    int32_t m_CandidateSlot;
    int32_t m_HookSlot;
    FMatrix4 m_HookBindMatrix;
    int32_t m_HookBone;
    FMatrix4 m_RotorBindMatrix;
    float m_RotorAngle;
    int32_t m_RotorBone;
    FMatrix4 m_TailRotorBindMatrix;
    float m_TailRotorAngle;
    int32_t m_TailRotorBone;
    int32_t m_BodyPart;
    ZBWiiPart::Sample m_EngineSample;
    ZBWiiPart::Sample m_BounceSample;
    float m_EngineRumbleTimer;
    FInputEffect* m_pEngineRumble;         // counted
    FParticleSystem* m_pWindPSys;          // counted
    FParticleEmitter* m_pWindEmitter;      // counted
    FParticleSystem* m_pExhaustPSys;       // counted
    FParticleEmitter* m_pExhaustEmitter;   // counted
    FLevel* m_pParticleLevel;              // counted: the level whose list holds both systems
    FVector3 m_ExhaustOffset;
    int32_t m_InfoInTag;
    int32_t m_InfoOutTag;
    int32_t m_LogicOutTag;
    FTArray<ZBWiiPart*> m_apInfoInputs;  // counted
    FMatrix4 m_WindTagMatrix;
    FQuaternion m_WindTagRotation;
    ZBWiiWindValue* m_pWindValue;                    // counted
    ZBWiiSystemValue::ConeShape* m_pWindCone;        // counted
    ZBWiiWindValue::WindSourceData* m_pWindSourceData;  // counted
    int32_t m_SuckedIn;
};
