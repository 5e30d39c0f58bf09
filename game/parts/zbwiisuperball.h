// The super ball: a very bouncy ball. A hard hit arms a kick along the
// contact normal three ticks later (on a ball nobody operates); a ball
// players may operate instead jumps on its player's button, at most every
// half second. Each such bounce flashes the sphere (its own shader
// instance, so the glow changes this ball only), plays the bounce sound
// (and the rumble on its player's remote), lets its particle emitter puff
// and raises a short circular wind burst that pushes the parts around.
// The ball also takes wind where it is, can be taken in by tubes (bounces
// are then quiet until the run ends) and has an "Info" output.
//
// Burst states: 0 idle, 1 bounce just happened, 2 wind blowing (0.25 s
// counted down at 2 per second), 3 glow fading (at 4 per second).
//
// Level record tail: as the tennis ball's, the colour dressing the outer ring.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwindvalue.h"

class FInputEffect;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FWiiShaderInstance;

class ZBWiiSuperBall : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiSuperBall, ZBWiiPart)

public:
    enum BURST : int32_t {
        BURST_IDLE = 0,
        BURST_BOUNCED = 1,
        BURST_BLOWING = 2,
        BURST_FADING = 3,
    };
    // The wind burst's circle, strength and length; the rates it and the glow run down at.
    static constexpr float BURST_RADIUS = 1.5f;
    static constexpr float BURST_STRENGTH = 70.0f;
    static constexpr float BURST_TIME = 0.25f;
    static constexpr float BURST_RATE = 2.0f;
    static constexpr float GLOW_RATE = 4.0f;
    // Ticks from an arming contact to the kick; seconds between jumps; the jump's force.
    static constexpr int32_t KICK_TICKS = 3;
    static constexpr float JUMP_INTERVAL = 0.5f;
    static constexpr float JUMP_FORCE = 500.0f;
    // The square of the standard gravity (39.24).
    static constexpr float STANDARD_GRAVITY_SQ = 1539.7777f;

    // Neither drawn nor ticked until the modes raise the flags; contacts
    // reported; the model, description, rumble, colour shaders, bounce sound
    // and wind particles asked for in one job.
    ZBWiiSuperBall();
    // Releases the sphere's shader instance, the sound, the rumble, the
    // emitter (taken out of its system) and the wind value with its data.
    ~ZBWiiSuperBall() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // While shown and running: the wind receiver follows the ball, the kick
    // or the jump, the emitter follows the ball, the burst runs; the bounce
    // voice is kept up to date in every state.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    // The burst, glow, particles and tube state end.
    void Stop() override;
    // A hard hit arms the kick (no sound of its own).
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the sphere's shader instance, the first "Info"
    // output, the emitter and the wind value.
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    // Bounces make no glow, sound or wind until the run is stopped.
    void SuckedIn() override;
    // The operating player's button asks for a jump, or takes it back.
    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);

    // The flash, sound, rumble, particles and wind of one bounce.
    void Bounce();
    // The colour shader on the model part "SuperballOuterRing".
    void UpdateModelInstance();
    // The sphere's diffuse and emissive colours follow the glow.
    void UpdateShaderInstance();

    int32_t GetBurstState() const { return m_BurstState; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    float GetBurstTimer() const { return m_BurstTimer; }
    float GetGlow() const { return m_Glow; }
    FWiiShaderInstance* GetSphereShader() const { return m_pSphereShader; }
    const ZBWiiPart::Sample& GetBounceSample() const { return m_BounceSample; }
    int32_t GetJumpRequested() const { return m_JumpRequested; }
    int32_t GetSuckedIn() const { return m_SuckedIn; }
    int32_t GetBounceCountdown() const { return m_BounceCountdown; }
    const FVector3& GetBounceNormal() const { return m_BounceNormal; }
    int32_t GetInfoOutTag() const { return m_InfoOutTag; }
    FParticleEmitter* GetWindEmitter() const { return m_pWindEmitter; }
    ZBWiiWindValue* GetWindValue() const { return m_pWindValue; }
    ZBWiiWindValue::WindSourceData* GetWindSourceData() const { return m_pWindSourceData; }
    ZBWiiSystemValue::CircleShape* GetWindSource() const { return m_pWindSource; }
    ZBWiiSystemValue::PointShape* GetWindReceiver() const { return m_pWindReceiver; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers ButtonHandlers() const;
    // The model part "SuperballOuterRing", or -1.
    int32_t RingPart() const;
    // The burst's wind source off.
    void StopWind();
    void Kick();
    void Jump(float dt);
    void RunBurst(float dt);

    int32_t m_BurstState;
    int32_t m_ColorIndex;
    float m_BurstTimer;
    float m_GlowFade;
    float m_Glow;
    FWiiShaderInstance* m_pSphereShader;  // counted
    ZBWiiPart::Sample m_BounceSample;
    int32_t m_JumpRequested;
    float m_JumpTimer;
    int32_t m_InfoOutTag;
    FInputEffect* m_pBounceRumble;          // counted
    FParticleSystem* m_pWindParticles;      // counted
    FParticleEmitter* m_pWindEmitter;       // counted
    ZBWiiWindValue* m_pWindValue;           // counted
    ZBWiiWindValue::WindSourceData* m_pWindSourceData;  // counted
    int32_t m_SuckedIn;
    FVector3 m_BounceNormal;
    int32_t m_BounceCountdown;
    // The wind value's two shapes and the level the particles were added
    // to (all counted).
    ZBWiiSystemValue::CircleShape* m_pWindSource;
    ZBWiiSystemValue::PointShape* m_pWindReceiver;
    FLevel* m_pParticleLevel;
};
