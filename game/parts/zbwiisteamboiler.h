// The steam boiler: the steam network's source, a fixed part with one steam
// outlet (a pipe end at the model tag "Steam"). Fire reaching any of three
// receiver circles (radius 0.525, at the tags "FireTag1" and "FireTag2" and
// at the origin) raises its pressure by dt x 20 x the summed heat (at most
// 1.25) up to 100; every step the pressure falls by 0.22 % and the steam
// value's pressure moves a quarter of the way towards it. Above 50 with fire
// the bubbles rise, the looped bubbling sound plays at a volume that follows
// the pressure, and the logic outputs are high (players 0); above 75 the
// blow-off pipe jets steam. The gauge needle (bone "ArrowBone") turns by
// -1.8 degrees per unit of pressure and jitters within 5 degrees at 100; the
// body cycles through its frames 1, 2, 3, 2 while the pressure is above 50.
//
// The boiler is always static and holds every pipe chain joined to it
// static. Level record tail: the logic shape info only.
#pragma once

#include <cstdint>

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisteampipebase.h"
#include "game/systems/zbwiisystemvalue.h"

class FParticleEmitter;
class FParticleSystem;
class FSkeleton;
class ZBWiiFireValue;

class ZBWiiSteamBoiler : public ZBWiiSteamPipeBase, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiSteamBoiler, ZBWiiSteamPipeBase)

public:
    static constexpr int FIRE_CIRCLES = 3;
    static constexpr int FRAMES = 4;
    static constexpr float FIRE_RADIUS = 0.525f;
    static constexpr float MAX_PRESSURE = 100.0f;
    static constexpr float DECAY = 0.9978f;
    static constexpr float MAX_HEAT = 1.25f;
    static constexpr float HEATING = 20.0f;
    static constexpr float BUBBLE_PRESSURE = 50.0f;
    static constexpr float BLOW_PRESSURE = 75.0f;
    static constexpr float BUBBLE_VOLUME = 0.2f;
    static constexpr float STEAM_SHARE = 0.25f;
    static constexpr float JITTER = 0.0872664675f;  // 5 degrees
    static constexpr float JITTER_INTERVAL = 0.1f;
    static constexpr float FRAME_STEP = 4.0f;
    static constexpr float STEAM_DIAMETER = 1.0f;
    static constexpr float STEAM_VOLUME = 100.0f;

    // An effect of the boiler: its system, its emitter, where the emitter
    // sits against the boiler's origin.
    struct Effect {
        FParticleSystem* System = nullptr;    // counted
        FParticleEmitter* Emitter = nullptr;  // counted
        FVector3 Offset{0.0f, 0.0f, 0.0f};
    };

    // Not rotatable, neither drawn nor ticked until the modes say so; its
    // resources asked for in one job.
    ZBWiiSteamBoiler();
    // Releases the sample, the skeleton copy, the fire shapes and the
    // effects (their emitters destroyed).
    ~ZBWiiSteamBoiler() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The pressure, the effects, the outputs, the needle and the frames.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The effects' uses given up, the sound stopped, the logic wires
    // destroyed, the outlet let go.
    void Destroyed() override;
    // The device's skeleton; the fire circles placed and cleared; the
    // emitters placed and off; pressure, jitter and steam 0.
    void Start() override;
    // The own skeleton back, sound and emitters off, the blow-off's
    // particles gone, outputs low, frame 1; the pressure stays.
    void Stop() override;
    // The frame step; the skin palettes from the skeleton in use.
    void PreDraw(const unsigned long long& frame) override;
    // Hiding lets the outlet go on both sides.
    void Show(int show) override;
    // "Loose" only.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // The base's join, then a fresh free "Logic" output when all are taken.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    void EventJobDone(FObject* sender, void* arguments) override;
    // Whether the outlet's bracket is shown, asked by the outlet's slot.
    int IsBracketVisible(int slot) override;
    // The flag as given, then the brackets updated as for a static part.
    void SetPipeStatic(int on) override;
    // Always 1.
    int IsPipeStatic() override;

    void UpdatePartVisibility() { SetPipeStatic(1); }
    void UpdateModelInstance() {}

    float GetPressure() const { return m_fPressure; }
    void SetPressure(float pressure) { m_fPressure = pressure; }
    float GetJitterAngle() const { return m_fJitterAngle; }
    float GetJitterTimer() const { return m_fJitterTimer; }
    int32_t GetFrame() const { return m_iFrame; }
    float GetFrameTimer() const { return m_fFrameTimer; }
    int32_t GetFramePart(int i) const { return i >= 0 && i < FRAMES ? m_aiFrameParts[i] : -1; }
    int32_t GetArrowBone() const { return m_iArrowBone; }
    int32_t GetRootBone() const { return m_iRootBone; }
    const FMatrix4& GetArrowRest() const { return m_ArrowRest; }
    FSkeleton* GetSkeletonCopy() const { return m_pSkeleton; }
    int32_t GetLogicOutTag() const { return m_iLogicOutTag; }
    ZBWiiFireValue* GetFireValue() const { return m_pFireValue; }
    ZBWiiSystemValue::CircleShape* GetFireCircle(int i) const {
        return i >= 0 && i < FIRE_CIRCLES ? m_apFireCircles[i] : nullptr;
    }
    const FMatrix4& GetFireCircleTransform(int i) const { return m_aFireTransforms[i >= 0 && i < FIRE_CIRCLES ? i : 0]; }
    const Effect& GetBubbleEffect() const { return m_Bubble; }
    const Effect& GetBlowEffect() const { return m_Blow; }
    const ZBWiiPart::Sample& GetBubblingSound() const { return m_BubblingSound; }

    static void StaticInitClass() {}

private:
    // The heat that reached circle i this step.
    float Heat(int i) const;
    void ClearFire();
    void ShowFrame(int frame, bool shown);
    void StopBubbling();

    FSkeleton* m_pSkeleton;  // counted
    int32_t m_iRootBone;
    int32_t m_iArrowBone;
    FMatrix4 m_ArrowRest;
    float m_fJitterAngle;
    float m_fJitterTimer;
    ZBWiiFireValue* m_pFireValue;  // counted
    ZBWiiSystemValue::CircleShape* m_apFireCircles[FIRE_CIRCLES];  // counted
    ZBWiiSystemValue::ShapeData* m_apFireData[FIRE_CIRCLES];       // counted
    FMatrix4 m_aFireTransforms[FIRE_CIRCLES];
    float m_fPressure;
    int32_t m_iLogicOutTag;
    Effect m_Bubble;
    Effect m_Blow;
    int32_t m_aiFrameParts[FRAMES];
    int32_t m_iFrame;
    float m_fFrameTimer;
    ZBWiiPart::Sample m_BubblingSound;
    // The level whose particle systems count the boiler's effects, counted.
    FLevel* m_pEffectLevel;
};
