// The candle: a loose body whose flame, while it burns, is a fire source of
// radius 0.75 and a light source of radius 1.5 (intensity 100) at the model
// tag "FireFuze", and always a fire receiver of radius 0.2 there, so an unlit
// candle catches fire from another flame (heat 0.7 or more). Wind above a
// force of 2 or water at the tag "Wind", an explosion reaching the part's
// origin, a speed above 15 or a hard knock within 0.1 of the flame put it
// out. The first time in a run that the flame differs from its state at the
// start, its "Logic" outputs are high for one step (the step after the
// change), with the mask of the player who last operated it. Its player
// pulls it with a mouse joint and keeps it turned towards twice the
// remote's twist.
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
#include "game/systems/zbwiiwatervalue.h"
#include "game/systems/zbwiiwindvalue.h"

class FArchive;
class FLevel;
class FMouseJoint2D;
class FParticleEmitter;
class FParticleSystem;
class ZBWiiLightValue;

class ZBWiiCandle : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiCandle, ZBWiiPart)

public:
    static constexpr int32_t DEFAULT_COLOR = 4;
    static constexpr float FLAME_SOURCE_RADIUS = 0.75f;
    static constexpr float FLAME_RECEIVER_RADIUS = 0.2f;
    static constexpr float LIGHT_RADIUS = 1.5f;
    static constexpr float LIGHT_INTENSITY = 100.0f;
    // Heat from which an unlit candle catches fire.
    static constexpr float CATCH_HEAT = 0.7f;
    // A wind force whose squared length exceeds this blows the flame out.
    static constexpr float WIND_OUT_SQ = 4.0f;
    // A squared speed above this puts the flame out.
    static constexpr float SPEED_OUT_SQ = 225.0f;
    // A knock within this squared distance of the flame, with a squared
    // relative speed above KNOCK_SPEED_SQ, puts it out.
    static constexpr float KNOCK_DISTANCE_SQ = 0.01f;
    static constexpr float KNOCK_SPEED_SQ = 1.0f;
    // The operated turn: the torque's size and the angular damping on body 0.
    static constexpr float TURN_TORQUE = 500.0f;
    static constexpr float TURN_DAMPING = 50.0f;

    // Neither drawn nor ticked until the modes take it into a level; ticked
    // in all three level states, contacts reported; asks for the model, the
    // description, the five colour shaders, the bounce sample and the flame.
    ZBWiiCandle();
    ~ZBWiiCandle() override;

    // The base's snapshot, then lit; a read lit is applied while shown.
    void Serialize(FArchive& archive) override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The flame's particles gone, the wires destroyed, every slot let go, a
    // held joint taken out of the device.
    void Destroyed() override;
    void Start() override;
    // A joint still held leaves the device; the outputs go low.
    void Stop() override;
    // The contact sound rule (8, 600), then the knock on the flame.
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
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // The flame hidden and its shapes cold; lit keeps its value.
    void SuckedIn() override;
    // The operating player's pointer: in the editor it moves and turns the
    // candle, in a run it sets the joint's target and the turn's target.
    virtual void CursorChange(FObject* sender, void* arguments);

    // The flame's shapes and particles by lit; a change from the start
    // state is noted for the next logic step.
    void ApplyLit();

    int32_t GetLit() const { return m_iLit; }
    int32_t GetStartLit() const { return m_iStartLit; }
    int32_t GetColor() const { return m_iColor; }
    bool IsLitChanged() const { return m_iLitChanged != 0; }
    bool IsPulseSent() const { return m_iPulseSent != 0; }
    const FVector3& GetDragTarget() const { return m_vDragTarget; }
    float GetTargetAngle() const { return m_fTargetAngle; }
    float GetSavedAngularDamping() const { return m_fSavedAngularDamping; }
    FMouseJoint2D* GetDragJoint() const { return m_pDragJoint; }
    ZBWiiFireValue* GetFireValue() const { return m_pFireValue; }
    ZBWiiSystemValue::CircleShape* GetFlameSource() const { return m_pFlameSource; }
    ZBWiiSystemValue::CircleShape* GetFlameReceiver() const { return m_pFlameReceiver; }
    ZBWiiFireValue::Data* GetFlameHeat() const { return m_pFlameHeat; }
    const FMatrix4& GetFlameTransform() const { return m_matFlame; }
    ZBWiiSystemValue::PointShape* GetWindReceiver() const { return m_pWindReceiver; }
    ZBWiiWindValue::WindReceiverData* GetWindData() const { return m_pWindData; }
    ZBWiiSystemValue::PointShape* GetExplosionReceiver() const { return m_pExplosionReceiver; }
    ZBWiiSystemValue::CircleShape* GetLightSource() const { return m_pLightSource; }
    ZBWiiSystemValue::PointShape* GetWaterReceiver() const { return m_pWaterReceiver; }
    ZBWiiWaterValue::WaterReceiverData* GetWaterData() const { return m_pWaterData; }
    int32_t GetInfoOutTag() const { return m_iInfoOutTag; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    const Sample& GetBounceSample() const { return m_grBounceSample; }
    FParticleEmitter* GetFlameEmitter() const { return m_pFlameEmitter; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();
    static void StaticInitClass() {}

private:
    void Subscribe(bool on);
    // The point (0, 0, 0) of the flame in the world.
    FVector3 FlamePoint();
    void SetEmitter(bool on);

    int32_t m_iStartLit;
    int32_t m_iLit;
    int32_t m_iColor;
    FVector3 m_vDragTarget;
    FMouseJoint2D* m_pDragJoint;  // counted
    float m_fSavedAngularDamping;
    float m_fTargetAngle;
    ZBWiiFireValue* m_pFireValue;                         // counted
    ZBWiiSystemValue::CircleShape* m_pFlameSource;        // counted
    ZBWiiSystemValue::CircleShape* m_pFlameReceiver;      // counted
    ZBWiiFireValue::Data* m_pFlameHeat;                   // counted
    FMatrix4 m_matFlame;
    ZBWiiWindValue* m_pWindValue;                         // counted
    ZBWiiSystemValue::PointShape* m_pWindReceiver;        // counted
    ZBWiiWindValue::WindReceiverData* m_pWindData;        // counted
    FMatrix4 m_matWind;
    ZBWiiExplosionValue::ExplosionReceiverData* m_pExplosionData;  // counted
    ZBWiiSystemValue::PointShape* m_pExplosionReceiver;   // counted
    ZBWiiLightValue* m_pLightValue;                       // counted
    ZBWiiSystemValue::CircleShape* m_pLightSource;        // counted
    FMatrix4 m_matLight;
    ZBWiiWaterValue* m_pWaterValue;                       // counted
    ZBWiiSystemValue::PointShape* m_pWaterReceiver;       // counted
    ZBWiiWaterValue::WaterReceiverData* m_pWaterData;     // counted
    int32_t m_iInfoOutTag;
    int32_t m_iLogicOutTag;
    Sample m_grBounceSample;
    FParticleSystem* m_pFirePSys;       // counted
    FParticleEmitter* m_pFlameEmitter;  // counted
    FLevel* m_pParticleLevel;           // counted: the level the flame's system was added to
    int32_t m_iLitChanged;
    int32_t m_iPulseSent;
};
