// The dynamite: a loose stick with a fuse at one end. Fire reaching the fuse
// tip (heat 0.7 or more at the receiver of radius 0.2 at the tag
// "FireFuze"), the operating player's B button, a direct take while the
// level runs or "Activate" in the editor light it; the lit fuse burns for
// 2 s while the level runs or is paused, then the stick explodes: for one
// step it is an explosion source of radius 5 and strength 2000 at the tag
// "Explosion", its body leaves the physics world, it disappears, its
// "Logic" outputs pulse, the bang, rumble and particles play and the active
// profile counts one more explosion; half a second later it removes itself
// from the level. A blast above 1200 received in one step sets it off at
// once; a vacuum cleaner disarms it. Wind pushes it at "Wind1" and "Wind2".
//
// Level record tail: u16 rotation step, u16 (bits 0 to 3 players, 4 to 7
// colour, 8 lit), then the logic shape tail.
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

class ZBWiiDynamite : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiDynamite, ZBWiiPart)

public:
    enum STATE : int32_t {
        STATE_UNLIT = 0,
        STATE_BURNING = 1,
        STATE_EXPLODING = 2,
        STATE_EXPLODED = 3,
        STATE_REMOVING = 4,
    };
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr float FUSE_TIME = 2.0f;
    static constexpr float EXPLOSION_RADIUS = 5.0f;
    static constexpr float EXPLOSION_STRENGTH = 2000.0f;
    // A blast received above this sets the stick off.
    static constexpr float CHAIN_STRENGTH = 1200.0f;
    static constexpr float FIRE_RADIUS = 0.2f;
    static constexpr float CATCH_HEAT = 0.7f;
    // Seconds from the explosion to the removal, and between fuse rumbles.
    static constexpr float REMOVE_TIME = 0.5f;
    static constexpr float RUMBLE_PERIOD = 0.5f;
    // The fuse's crackle at this share of its volume.
    static constexpr float FUSE_VOLUME = 0.1f;
    // Progress value counting explosions, and the award it leads to.
    static constexpr unsigned int EXPLOSIONS_PROGRESS = 12;
    static constexpr int EXPLOSIONS_AWARD = 18;

    // Neither drawn nor ticked until the modes take it into a level; ticked
    // in all three level states, contacts reported; asks for the model, the
    // description, two rumbles, five colour shaders, three samples, the
    // sparks and the blast.
    ZBWiiDynamite();
    ~ZBWiiDynamite() override;

    // The snapshot: lit, fuse time and state after the base's.
    void Serialize(FArchive& archive) override;
    // The model drawn turned about the stick's long axis at random.
    void Spawned() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // The pointer drag; a lit stick is only marked operated.
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // Lights an unlit stick and pulls it where it lies.
    void InteractionDirectStart(const Interactive& interactive) override;
    // Silenced and disarmed.
    void SuckedIn() override;
    virtual void CursorChange(FObject* sender, void* arguments);
    // The operating player's B button lights the stick.
    virtual void SpecialDown(FObject* sender, void* arguments);
    // The colour on the model part "Dynamite".
    void UpdateColor();

    int32_t GetFuseState() const { return m_iFuseState; }
    float GetFuseTimer() const { return m_fFuseTimer; }
    float GetExplosionTimer() const { return m_fExplosionTimer; }
    int32_t GetColor() const { return m_iColor; }
    bool IsSuckedIn() const { return m_iSuckedIn != 0; }
    const FVector3& GetDragTarget() const { return m_vDragTarget; }
    ZBWiiSystemValue::CircleShape* GetExplosionSource() const { return m_pExplosionSourceShape; }
    ZBWiiSystemValue::PointShape* GetExplosionReceiver() const { return m_pExplosionReceiverShape; }
    ZBWiiExplosionValue::ExplosionSourceData* GetExplosionSourceData() const { return m_pExplosionSourceData; }
    ZBWiiExplosionValue::ExplosionReceiverData* GetExplosionReceiverData() const { return m_pExplosionReceiverData; }
    ZBWiiFireValue* GetFireValue() const { return m_pFireValue; }
    ZBWiiSystemValue::CircleShape* GetFireShape() const { return m_pFireShape; }
    ZBWiiFireValue::Data* GetFireData() const { return m_pFireData; }
    const FMatrix4& GetFuseMatrix() const { return m_matFuse; }
    const FMatrix4& GetExplosionMatrix() const { return m_matExplosion; }
    ZBWiiSystemValue::PointShape* GetWindPoint(int i) const { return i >= 0 && i < 2 ? m_apWindPoints[i] : nullptr; }
    FParticleEmitter* GetFuseEmitter() const { return m_pFuseEmitter; }
    FParticleEmitter* GetExplosionEmitter() const { return m_pExplosionEmitter; }
    const Sample& GetFuseSample() const { return m_grFuseSample; }
    const Sample& GetExplosionSample() const { return m_grExplosionSample; }
    int32_t GetInfoOutTag() const { return m_iInfoOutTag; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;
    // The fuse lit: sparks on, the receiver marked, burning.
    void Light();
    // The crackle started when it is not playing, and placed at the stick.
    void PlayFuse();
    void PlaceShapes();
    void Explode(FInputDevice* input);

    int32_t m_iFuseState;
    Sample m_grBounceSample;
    Sample m_grFuseSample;
    Sample m_grExplosionSample;
    FVector3 m_vDragTarget;
    int32_t m_iColor;
    int32_t m_iInfoOutTag;
    int32_t m_iLogicOutTag;
    ZBWiiExplosionValue::ExplosionSourceData* m_pExplosionSourceData;      // counted
    ZBWiiExplosionValue::ExplosionReceiverData* m_pExplosionReceiverData;  // counted
    ZBWiiSystemValue::CircleShape* m_pExplosionSourceShape;                // counted
    ZBWiiSystemValue::PointShape* m_pExplosionReceiverShape;               // counted
    ZBWiiFireValue* m_pFireValue;                                          // counted
    ZBWiiSystemValue::CircleShape* m_pFireShape;                           // counted
    ZBWiiFireValue::Data* m_pFireData;                                     // counted
    FMatrix4 m_matFuse;
    FParticleSystem* m_pFusePSys;            // counted
    FParticleSystem* m_pExplosionPSys;       // counted
    FParticleEmitter* m_pFuseEmitter;        // counted
    FParticleEmitter* m_pExplosionEmitter;   // counted
    FLevel* m_pParticleLevel;                // counted: the level the systems were added to
    float m_fFuseTimer;
    float m_fExplosionTimer;
    FInputEffect* m_pFuseRumble;             // counted
    FInputEffect* m_pExplosionRumble;        // counted
    float m_fFuseRumbleTimer;
    int32_t m_iSuckedIn;
    int32_t m_iExplosionTag;
    FMatrix4 m_matExplosion;
    int32_t m_aiWindTags[2];
    ZBWiiWindValue* m_pWindValue;                      // counted
    ZBWiiSystemValue::PointShape* m_apWindPoints[2];   // counted
    // Whether InteractionStart set up the drag that InteractionStop undoes.
    int32_t m_iDragging;
};
