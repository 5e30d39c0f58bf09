// The balloon: a loose part that floats up while the level runs. Its lift
// is twice its weight plus half the weight of whatever hangs on the rope
// tied to its "Rope" slot (a quarter of the load's mass counted twice), and
// a rise damping that grows with the square of how upright its motion is
// and with its speed up to 15 holds its climb to a steady speed. The wind
// pushes it at four points ("Wind2" to "Wind5"). It bursts when fire heats
// its two fire circles enough, when an explosion reaches it, when its
// player presses the Special button or acts on it directly, or when
// another part calls Burst (the arm's needle): then it pops with sound,
// rumble and a puff of particles in its colour, blows a short wind puff
// around itself (force 70 for 0.2 s), raises its logic output for one
// step with the mask of whoever operated it last, leaves the physics world
// hidden, and is destroyed through the level. A balloon the vacuum cleaner
// has swallowed never bursts until the level stops. Its player drags it
// towards the pointer.
//
// The model: a simple model whose part 0 is the skin, with the tags
// "LogicOut", "InfoOut", "Rope" and "Wind2" to "Wind5".
//
// Level record tail: u16 rotation step, u16 colour (bits 4 to 7) and
// players (bits 0 to 3), then the logic connectors.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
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
class ZBWiiRope;

class ZBWiiBalloon : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiBalloon, ZBWiiPart)

public:
    enum STATE : uint32_t {
        STATE_IDLE = 0,
        STATE_FLYING = 1,
        STATE_BURSTING = 2,
        STATE_POPPED = 3,
        STATE_REMOVING = 4,
    };
    static constexpr int WIND_POINTS = 4;
    static constexpr float UPPER_FIRE_RADIUS = 0.4f;
    static constexpr float LOWER_FIRE_RADIUS = 0.35f;
    static constexpr float UPPER_OFFSET = 0.18f;
    static constexpr float LOWER_OFFSET = -0.2f;
    // Heat of both circles together above this bursts it.
    static constexpr float BURST_HEAT = 0.5f;
    static constexpr float PUFF_RADIUS = 1.5f;
    static constexpr float PUFF_FORCE = 70.0f;
    static constexpr float POP_TIME = 0.2f;
    // Lift: gravity times this times (own mass + LOAD_SHARE x load mass).
    static constexpr float LIFT_FACTOR = 2.0f;
    static constexpr float LOAD_SHARE = 0.25f;
    static constexpr float RISE_DAMPING = 5.0f;
    static constexpr float RISE_SPEED_CAP = 15.0f;
    // Where lift and damping act, above the centre in the part's frame.
    static constexpr float FORCE_POINT_Y = 0.1f;
    static constexpr int32_t DEFAULT_COLOR = 4;

    // Loose, on a grid of 0.25, turned in 15 degree steps, dampings 0.2 and
    // 5; asks for the model, description, rumble, colour shaders, pop sound
    // and the particles.
    ZBWiiBalloon();
    ~ZBWiiBalloon() override;

    // The rope slot, state and burst timer after the base's data.
    void Serialize(FArchive& archive) override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The particles go, wires and rope destroyed and let go.
    void Destroyed() override;
    // Its mass and the load's on the rope; flying.
    void Start() override;
    void Stop() override;
    // Hidden: the rope is hidden and let go.
    void Show(int show) override;
    // Made loose: the ropes too, or fixed again when one stays fixed.
    void Loose(int loose) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // Bursts it.
    void InteractionDirectStart(const Interactive& interactive) override;
    // The emitter off; it never bursts until the level stops.
    void SuckedIn() override;

    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);
    virtual void CursorChange(FObject* sender, void* arguments);

    // Bursts it in its next step (not when swallowed); calling it again
    // changes nothing.
    void Burst();
    // The colour's shader on the skin and the colour's emitter.
    void UpdateModelInstance();

    // The lift and the rise damping for a balloon of its mass and load
    // moving at velocity under gravity: the two forces as applied.
    static FVector3 Lift(const FVector3& gravity, float ownMass, float loadMass);
    static FVector3 RiseDamping(const FVector3& gravity, const FVector3& velocity);
    // The point both act at: (0, 0.1) turned by the placement angle.
    static FVector3 ForcePoint(float angle);

    uint32_t GetState() const { return m_uState; }
    int32_t GetRopeSlot() const { return m_iRopeSlot; }
    int32_t GetColor() const { return m_iColor; }
    float GetOwnMass() const { return m_fOwnMass; }
    float GetLoadMass() const { return m_fLoadMass; }
    float GetBurstTimer() const { return m_fBurstTimer; }
    bool IsSuckedIn() const { return m_bSuckedIn; }
    const FVector3& GetPointerTarget() const { return m_vPointerTarget; }
    ZBWiiRope* GetRope() const { return m_pRope; }
    FParticleEmitter* GetEmitter() const { return m_pEmitter; }
    ZBWiiSystemValue::CircleShape* GetFireCircle(int i) const { return i == 0 ? m_pUpperFire : m_pLowerFire; }
    ZBWiiFireValue::Data* GetFireData(int i) const { return i == 0 ? m_pUpperFireData : m_pLowerFireData; }
    ZBWiiSystemValue::PointShape* GetExplosionPoint() const { return m_pExplosionPoint; }
    ZBWiiExplosionValue::ExplosionReceiverData* GetExplosionData() const { return m_pExplosionData; }
    ZBWiiSystemValue::CircleShape* GetPuffCircle() const { return m_pPuffCircle; }
    ZBWiiWindValue::WindSourceData* GetPuffData() const { return m_pPuffData; }
    ZBWiiSystemValue::PointShape* GetWindReceiver(int i) const {
        return i >= 0 && i < WIND_POINTS ? m_apWindReceivers[i] : nullptr;
    }
    const ZBWiiPart::Sample& GetPopSample() const { return m_grPopSample; }
    FInputEffect* GetPopRumble() const { return m_pPopRumble; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass();
    static void StaticExitClass();

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;
    // The operating player's cursor back to the arrow.
    void CursorBack();
    // State 2 unless bursting already or swallowed.
    void BurstNow();
    void PlaceReceivers();
    void BurstStep(FInputDevice* input);
    void DestroyEmitter();
    void ReleaseRope();

    uint32_t m_uState;
    int32_t m_iRopeSlot;
    FMatrix4 m_RopeTag;
    FVector3 m_vPointerTarget;
    int32_t m_iColor;
    ZBWiiExplosionValue::ExplosionReceiverData* m_pExplosionData;  // counted
    ZBWiiSystemValue::PointShape* m_pExplosionPoint;             // counted
    ZBWiiExplosionValue* m_pExplosionValue;                      // counted
    ZBWiiFireValue* m_pFireValue;                                // counted
    ZBWiiSystemValue::CircleShape* m_pUpperFire;                 // counted
    ZBWiiSystemValue::CircleShape* m_pLowerFire;                 // counted
    ZBWiiFireValue::Data* m_pUpperFireData;                      // counted
    ZBWiiFireValue::Data* m_pLowerFireData;                      // counted
    FMatrix4 m_UpperOffset;
    FMatrix4 m_LowerOffset;
    FParticleSystem* m_pPSys;      // counted
    FParticleEmitter* m_pEmitter;  // counted
    float m_fBurstTimer;
    float m_fOwnMass;
    ZBWiiPart::Sample m_grPopSample;
    FInputEffect* m_pPopRumble;  // counted
    int32_t m_iInfoOutTag;
    int32_t m_iLogicOutTag;
    ZBWiiWindValue* m_pWindValue;                // counted
    ZBWiiSystemValue::CircleShape* m_pPuffCircle;  // counted
    ZBWiiWindValue::WindSourceData* m_pPuffData;   // counted
    int32_t m_aiWindTags[WIND_POINTS];
    ZBWiiSystemValue::PointShape* m_apWindReceivers[WIND_POINTS];  // counted
    bool m_bSuckedIn;
    ZBWiiRope* m_pRope;  // counted
    float m_fLoadMass;
    FLevel* m_pParticleLevel;  // counted: the level the particles were added to
    bool m_bComplete;
};
