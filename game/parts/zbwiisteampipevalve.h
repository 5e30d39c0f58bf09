// The steam valve: a piece of steam pipe with a hand wheel between its two
// pipe ends "Steam1" and "Steam2". The hand wheel is a body on a motorised
// hinge that springs back to rest (limits -45 and 0 degrees, speed 5, torque
// 5); a player operating the valve turns it with a torque of 15 while the
// special button is held (or while operating it directly), and a rope tied
// to its "Rope" slot pulls it. While the wheel stands more than 0.4 radians
// from rest the valve is open: its steam value lets steam out (diameter and
// volume 1), its logic outputs are high with the opener's players, a jet of
// steam particles blows along "Steam1" while the steam level is above 0.1
// (one particle every 0.05 s at level 100), a looped whoosh follows the
// level, and the operator's remote rumbles every half second. Below 0.4 it
// closes again. "Flip" mirrors the wheel (limits 0 and 45, speed -5, torque
// +15) and lets go of its ropes.
//
// Always static. Level record tail: rotation step (u16), players (u8), flip
// (u32), number of logic outputs (u8).
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisteampipebase.h"

class FInputEffect;
class FLevel;
class FParticleCluster;
class FParticleEmitter;
class FParticleSystem;
class FSkeleton;

class ZBWiiSteamPipeValve : public ZBWiiSteamPipeBase, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiSteamPipeValve, ZBWiiSteamPipeBase)

public:
    enum STATE : int32_t {
        STATE_CLOSED = 0,
        STATE_OPEN = 1,
    };
    static constexpr float OPEN_ANGLE = 0.4f;
    static constexpr float LIMIT = 0.7853982f;  // 45 degrees
    static constexpr float SPRING_SPEED = 5.0f;
    static constexpr float SPRING_TORQUE = 5.0f;
    static constexpr float TURN_TORQUE = 15.0f;
    static constexpr float JET_LEVEL = 0.1f;
    static constexpr float SPAWN_INTERVAL = 0.05f;
    static constexpr float RUMBLE_PERIOD = 0.5f;
    static constexpr float OPERATED_VOLUME = 1.5f;
    static constexpr int MAX_LOGIC_OUTS = 255;

    // Static, neither drawn nor ticked until the modes say so; its resources
    // asked for in one job.
    ZBWiiSteamPipeValve();
    // Releases the skeleton, the sample, the rumble, the jet's emitter
    // (destroyed in its system), system and cluster.
    ~ZBWiiSteamPipeValve() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The wheel's angle, opening and closing, the jet, the whoosh, the
    // rumble, the operator's torque.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // Ropes and logic wires destroyed, every slot let go, jet and whoosh off.
    void Destroyed() override;
    // The wheel without gravity on the device's skeleton; the jet aimed
    // along "Steam1"; the steam value empty.
    void Start() override;
    // Back to closed and at rest: whoosh, jet and its particles, outputs.
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // Loose with its ropes, or fixed when one of them stays fixed.
    void Loose(int loose) override;
    // Hiding hides its ropes and lets them and the pipe ends go.
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    // A tail cut short fails the archive and changes nothing.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // Listens to the special button; the player's cursor hidden.
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // Turning while operated directly.
    void InteractionDirectStart(const Interactive& interactive) override;
    void InteractionDirectStop() override;
    int IsBracketVisible(int slot) override;
    // Only the brackets, shown as for a static part.
    void SetPipeStatic(int on) override;
    // Always 1.
    int IsPipeStatic() override;
    // The special button of the player operating this valve.
    virtual void SpecialDown(FObject* sender, void* arguments);
    virtual void SpecialUp(FObject* sender, void* arguments);

    // Mirrors the wheel and its hinge (nothing when the flip is already so).
    void FlipModel(int flip);
    void UpdatePartVisibility() { SetPipeStatic(1); }
    void UpdateModelInstance() {}

    int32_t GetState() const { return m_iState; }
    int32_t IsTurning() const { return m_bTurning; }
    int32_t IsJetOn() const { return m_bJetOn; }
    float GetSpawnTimer() const { return m_fSpawnTimer; }
    float GetRumbleTimer() const { return m_fRumbleTimer; }
    float GetTurnTorque() const { return m_fTurnTorque; }
    int32_t GetBaseBone() const { return m_iBaseBone; }
    int32_t GetHandleBone() const { return m_iHandleBone; }
    int32_t GetRopeSlot() const { return m_iRopeSlot; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    FSkeleton* GetOwnSkeleton() const { return m_pSkeleton; }
    const FMatrix4& GetHandleRest() const { return m_HandleRest; }
    FParticleEmitter* GetJetEmitter() const { return m_pJetEmitter; }
    FParticleCluster* GetJetCluster() const { return m_pJetCluster; }
    const ZBWiiPart::Sample& GetWhooshSample() const { return m_WhooshSample; }
    // The wheel's turn from rest in the skeleton drawn (radians).
    float HandleAngle() const;

    static void StaticInitClass() {}

private:
    void SetOutputs(bool high, uint32_t mask);
    void StopWhoosh();
    // Each rope at a "Rope" slot destroyed and the slot let go on both sides.
    void DropRopes();

    int32_t m_iState;
    FSkeleton* m_pSkeleton;  // counted
    int32_t m_iBaseBone;
    int32_t m_iHandleBone;
    FMatrix4 m_HandleRest;
    ZBWiiPart::Sample m_WhooshSample;
    int32_t m_bTurning;
    int32_t m_iRopeSlot;
    FInputEffect* m_pWhooshRumble;  // counted
    float m_fRumbleTimer;
    FParticleSystem* m_pJetSystem;     // counted
    FParticleCluster* m_pJetCluster;   // counted
    float m_fSpawnTimer;
    int32_t m_bJetOn;
    FParticleEmitter* m_pJetEmitter;  // counted
    int32_t m_iLogicOutTag;
    float m_fTurnTorque;
    // The level whose particle systems count the jet's, counted.
    FLevel* m_pJetLevel;
};
