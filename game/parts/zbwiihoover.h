// The vacuum cleaner: a fixed consumer that, while a cable delivers power at
// its "Cable" input, swallows the loose parts that touch its suction area
// (the sensor shapes of its model). A part caught in one physics step leaves
// the physics world in the next tick, shrinks to a tenth of its size while it
// glides into the nozzle within a quarter of a second, and is then destroyed;
// each swallowed part sends a one-step pulse on the logic output, which info
// wires plugged into the info input restrict to the parts at their far ends.
// Above 10 it runs (drive sound, suction effect, the body pulsing); below 10
// it stops once nothing is being caught or swallowed. "Flip" mirrors it; it
// turns in steps of 15 degrees.
//
// Never caught: fixed parts, flippers, firework rockets, Mii figures and a
// form held by an axle. A candidate is held (counted) from the physics step
// to the tick; one destroyed or hidden by then, or swallowed by another
// vacuum cleaner already, is dropped.
//
// The model: a skeletal model with the bone "MirrorBone" (the mirrored
// body), the tags "Cable", "LogicOut", "InfoIn" and "Wind" (the nozzle), the
// part "HooverBodyPart2Mesh" with the morph targets "HooverAnimation" drives.
//
// Level record tail: u16 rotation step; u8 flip (any value but 0 is 1); then
// the logic connectors.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"

class FArchive;
class FLevel;
class FMorphAnimation;
class FParticleEmitter;
class FParticleSystem;
class FSkeleton;

class ZBWiiHoover : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiHoover, ZBWiiPart)

public:
    // One part being swallowed.
    struct SShrinkPart {
        ZBWiiPart* m_pPart;   // counted
        float m_fRemain;      // 1 when caught, down to 0
        FMatrix4 m_matStart;  // the part's model offset when caught
        FVector3 m_vStart;    // the part's position when caught
    };

    // It runs above this input level and stops below it.
    static constexpr float SWITCH_LEVEL = 10.0f;
    // A swallow takes 1 / SWALLOW_RATE seconds.
    static constexpr float SWALLOW_RATE = 4.0f;
    // A swallowed part ends at this share of its size.
    static constexpr float SMALLEST = 0.1f;
    // How far above the nozzle a swallowed part ends.
    static constexpr float NOZZLE_DEPTH = 0.1f;
    static constexpr float DRIVE_VOLUME = 0.08f;
    static constexpr float PULSE_SPEED = 5.0f;
    static constexpr float PULSE_TOP = 0.5f;
    static constexpr float GULP_TIME = 0.5f;
    static constexpr float GULP_OFFSET = 0.5f;

    // Fixed, on a grid of 0.25, turned in steps of 15 degrees; it receives
    // the reports of its suction area.
    ZBWiiHoover();
    ~ZBWiiHoover() override;

    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void PreDraw(const unsigned long long& frame) override;
    // A part touching the suction area becomes a candidate (see above).
    void Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;

    // The mirror: the nozzle and the emitter on the positive-x side and the
    // body turned half a turn about y when flipped; else on the negative-x
    // side and the body at rest.
    void UpdateFlip();
    // Whether the part is in this vacuum cleaner's swallow list.
    bool IsSwallowing(const ZBWiiPart* part) const;

    bool IsRunning() const { return m_bRunning != 0; }
    int GetCandidateCount() const { return m_apCandidates.GetCount(); }
    ZBWiiPart* GetCandidate(int i) const { return m_apCandidates[i]; }
    int GetShrinkCount() const { return m_aShrinkParts.GetCount(); }
    const SShrinkPart& GetShrinkPart(int i) const { return m_aShrinkParts[i]; }
    int GetWatchedCount() const { return m_apWatched.GetCount(); }
    ZBWiiPart* GetWatched(int i) const { return m_apWatched[i]; }
    float GetLastLevel() const { return m_fLastLevel; }
    float GetPulsePhase() const { return m_fPulsePhase; }
    float GetPulseSpeed() const { return m_fPulseSpeed; }
    float GetGulpOffset() const { return m_fGulpOffset; }
    float GetGulpTimer() const { return m_fGulpTimer; }
    bool IsGulping() const { return m_bGulp != 0; }
    const FVector3& GetWindTag() const { return m_vWindTag; }
    const FVector3& GetWindPoint() const { return m_vWindPoint; }
    const FVector3& GetEmitterRest() const { return m_vEmitterRest; }
    int32_t GetMirrorBone() const { return m_iMirrorBone; }
    const FMatrix4& GetMirrorRest() const { return m_matMirrorRest; }
    int32_t GetBodyPart2Mesh() const { return m_iBodyPart2Mesh; }
    int32_t GetCableSlot() const { return m_iCableSlot; }
    FSkeleton* GetSkeleton() const { return m_pSkeleton; }
    ZBWiiElectricityValue::Data* GetInputData() const { return m_pInputData; }
    FParticleSystem* GetParticleSystem() const { return m_pParticleSystem; }
    FParticleEmitter* GetSuckerEmitter() const { return m_pSuckerEmitter; }
    FMorphAnimation* GetAnimation() const { return m_pAnimation; }
    const ZBWiiPart::Sample& GetDriveSample() const { return m_grDriveSample; }
    const ZBWiiPart::Sample& GetSuckSample() const { return m_grSuckSample; }

    static void StaticInitClass() {}

private:
    void EndGulp();
    void Swallow(float dt);
    void Catch();
    void ClearCandidates();
    void ClearShrinkParts();
    void ClearWatched();
    bool Catchable(ZBWiiPart* part) const;
    void SetPulse(bool on);

    int32_t m_bRunning;
    FTArray<ZBWiiPart*> m_apCandidates;  // counted
    FTArray<SShrinkPart> m_aShrinkParts;
    FSkeleton* m_pSkeleton;  // counted
    int32_t m_iBodyPart2Mesh;
    ZBWiiElectricityValue* m_pElectricityValue;  // counted
    ZBWiiElectricityValue::Data* m_pInputData;   // counted
    float m_fLastLevel;
    int32_t m_iInfoInTag;
    int32_t m_iLogicOutTag;
    FTArray<ZBWiiPart*> m_apWatched;  // counted
    ZBWiiPart::Sample m_grDriveSample;
    ZBWiiPart::Sample m_grSuckSample;
    FParticleSystem* m_pParticleSystem;   // counted
    FParticleEmitter* m_pSuckerEmitter;   // counted
    FVector3 m_vEmitterRest;
    FMorphAnimation* m_pAnimation;  // counted
    float m_fPulsePhase;
    float m_fGulpOffset;
    float m_fPulseSpeed;
    float m_fGulpTimer;
    int32_t m_bGulp;
    FVector3 m_vWindTag;
    FVector3 m_vWindPoint;
    FMatrix4 m_matMirrorRest;
    int32_t m_iMirrorBone;
    int32_t m_iCableSlot;
    FLevel* m_pParticleLevel;  // counted: the level holding a use of the system
    bool m_bComplete;
};
