// The bellows: a fixed part that a player pumps with the remote while the
// level runs. Its handle hangs on a motorised hinge (limited to 20 degrees
// of travel, driven at 5 with a force of 10 back to its rest). A "Pump" of
// the operating player drives the handle down; once the handle is pressed
// far enough (the press amount, read from the handle's pose, above one
// half) the bellows blows: a wind cone at the nozzle (the "Wind" tag,
// radius 2, a quarter turn wide, blowing along -x) gets a force of 20 for
// a quarter of a second, the puff emitter and the push sound start; then
// it recovers, its logic output high for one step, and is ready again once
// the handle is back up (press below 0.01). A body pressing the handle
// blows it just as a player does. The bag shrinks with the press. "Flip"
// mirrors the whole bellows (the hinge's limits and motor turn round, the
// wind blows along +x).
//
// The model: a skeletal model with the bones root (body 0), "BoneBellow"
// (the frame, the parent of the others), "BoneBellowHandle" (the handle)
// and "BoneBellowBallon" (the bag), the bone tag "Joint" (the hinge), the
// tags "Wind" and "LogicOut", and the parts "BellowArm" (skinned to the
// handle) and "BellowBase".
//
// Level record tail: u16 players mask (not read back: the nibble below
// holds them), u16 rotation step, u8 flip, u8 colour (bits 4 to 7) and
// players (bits 0 to 3), then the logic connectors.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiiwindvalue.h"

class FArchive;
class FLevel;
class FParticleEmitter;
class FParticleSystem;
class FSkeleton;

class ZBWiiBellow : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiBellow, ZBWiiPart)

public:
    enum STATE : int32_t {
        STATE_READY = 1,
        STATE_BLOWING = 2,
        STATE_RECOVERING = 3,
    };
    static constexpr float WIND_FORCE = 20.0f;
    static constexpr float WIND_RADIUS = 2.0f;
    static constexpr float WIND_APERTURE = 0.7853982f;
    static constexpr float BLOW_TIME = 0.25f;
    // The press amount that blows, and the one below which it is ready again.
    static constexpr float BLOW_PRESS = 0.5f;
    static constexpr float READY_PRESS = 0.01f;
    // The hinge: travel in radians, the motor's speed and force.
    static constexpr float HANDLE_TRAVEL = 0.3490659f;
    static constexpr float HANDLE_SPEED = 5.0f;
    static constexpr float HANDLE_FORCE = 10.0f;
    // The bag's least height while pressed.
    static constexpr float BAG_LEAST = 0.25f;

    // Fixed, on a grid of 0.25, turned in 15 degree steps; asks for the
    // model, description, colour shaders, push sound and the wind particles.
    ZBWiiBellow();
    // Releases what it holds; its emitter leaves the particle system.
    ~ZBWiiBellow() override;

    // The state after the base's data.
    void Serialize(FArchive& archive) override;
    // While shown and running: outputs cleared, press amount, bag, states.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The particles leave the level; wires destroyed and let go.
    void Destroyed() override;
    // The device's skeleton drawn, the own bodies kept apart, the cone placed.
    void Start() override;
    // Ready again with the handle up; the own skeleton drawn.
    void Stop() override;
    // The skin palettes from the skeleton drawn.
    void PreDraw(const unsigned long long& frame) override;
    // Turns the part, then mirrors the frame bone when flipped.
    void RotateToGrid(uint32_t step) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // "Pump" heard; the operating player sees no cursor.
    void InteractionStart(const Interactive& interactive) override;
    // "Pump" no longer heard; the handle goes back up, no pump pending.
    void InteractionStop() override;

    // "Pump" of the operating player: a pump is asked for.
    virtual void Pump(FObject* sender, void* arguments);
    // The colour on the arm and the base.
    void UpdateColor();
    // The rotation and flip on the frame bone, the hinge's limits and motor
    // and the highlight box.
    void UpdateFlip();

    // The press amount for the handle's direction (x of the direction,
    // clamped into -1 to 1): 2 (theta - pi/8) / (pi/8) within 0 to 1.
    static float PressAmount(float directionX);

    int32_t GetState() const { return m_iState; }
    float GetPress() const { return m_fPress; }
    float GetBlowTimer() const { return m_fBlowTimer; }
    bool IsPumpRequested() const { return m_bPumpRequest; }
    bool IsPressing() const { return m_bPressing; }
    int32_t GetColor() const { return m_iColor; }
    int32_t GetHandleBone() const { return m_iHandleBone; }
    int32_t GetBellowBone() const { return m_iBellowBone; }
    int32_t GetBagBone() const { return m_iBagBone; }
    int32_t GetArmPart() const { return m_iArmPart; }
    FSkeleton* GetOwnSkeleton() const { return m_pSkeleton; }
    const FMatrix4& GetNozzle() const { return m_Nozzle; }
    ZBWiiSystemValue::ConeShape* GetWindCone() const { return m_pWindCone; }
    ZBWiiWindValue::WindSourceData* GetWindData() const { return m_pWindData; }
    FParticleEmitter* GetWindEmitter() const { return m_pWindEmitter; }
    const ZBWiiPart::Sample& GetPushSample() const { return m_grPushSample; }

    static void StaticInitClass() {}

private:
    void Subscribe(bool on);
    void DestroyEmitter();
    // The handle's motor at its rest direction (+5, -5 when flipped).
    void HandleUp();
    void PlayPush();
    // The nozzle in the part's frame, mirrored when flipped.
    FMatrix4 FlipTurn() const;

    int32_t m_iState;
    FMatrix4 m_BellowRest;
    int32_t m_iBellowBone;
    FMatrix4 m_HandleRest;
    int32_t m_iHandleBone;
    FSkeleton* m_pSkeleton;  // counted
    float m_fPress;
    int32_t m_iBagBone;
    FMatrix4 m_BagRest;
    ZBWiiPart::Sample m_grPushSample;
    int32_t m_iColor;
    FParticleSystem* m_pWindPSys;      // counted
    FParticleEmitter* m_pWindEmitter;  // counted
    FMatrix4 m_Nozzle;
    float m_fBlowTimer;
    bool m_bPumpRequest;
    bool m_bPressing;
    ZBWiiWindValue* m_pWindValue;                 // counted
    ZBWiiSystemValue::ConeShape* m_pWindCone;     // counted
    ZBWiiWindValue::WindSourceData* m_pWindData;  // counted
    int32_t m_iLogicOutTag;
    int32_t m_iArmPart;
    int32_t m_iBasePart;
    FLevel* m_pParticleLevel;  // counted: the level the particles were added to
    bool m_bComplete;
};
