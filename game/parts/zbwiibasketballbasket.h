// The basketball basket: a fixed hoop with a net. A part whose body enters
// the ring moving down scores when that body leaves the ring: the score
// sample plays and the logic output pulses high, with the basket's
// interactive-player mask, through the tick that follows. Bodies in the net
// make it bulge (its morph animation run at three times real speed up to
// 0.14 s and held there); once the net is empty it plays on to its end and
// starts again from rest. Ticked only while a level runs.
//
// The model is skeletal: its first body carries the rim, the ring's sensor
// "TriggerShape" and the net's sensor "TriggerShape01"; the net mesh is
// posed by its morph palette before drawing.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FMorphAnimation;
class FSkeleton;

class ZBWiiBasketballBasket : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiBasketballBasket, ZBWiiPart)

public:
    // The net's clock runs this many times real time.
    static constexpr float NET_SPEED = 3.0f;
    // Where the net is held while something is in it, in seconds of its animation.
    static constexpr float NET_HOLD = 0.14f;

    // Asks for the model, the description, the five ring shaders, the score
    // sample and the net's animation; made with FLAG_LOAD_AT_ONCE the part is
    // complete on return.
    ZBWiiBasketballBasket();
    // Releases the sample, the animation and the skeleton copy.
    ~ZBWiiBasketballBasket() override;

    // Lowers a score's pulse after one tick; runs the net.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires go with the basket; the sample stops.
    void Destroyed() override;
    void Start() override;
    // Lists emptied, net at rest, outputs low, the sample stopped.
    void Stop() override;
    // The net's morph and every skin palette before drawing.
    void PreDraw(const unsigned long long& frame) override;
    // Bodies entering and leaving the ring and the net.
    void Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) override;
    // "Loose", "Color", "InteractiveID".
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The skeletal instance with its palettes, the net's morph palette, the
    // fixed physics set-up, the logic value and output, the sensor shapes.
    void EventJobDone(FObject* sender, void* arguments) override;

    int32_t GetColor() const { return m_iColor; }
    float GetNetTime() const { return m_fNetTime; }
    float GetNetClock() const { return m_fNetClock; }
    int GetRingPartCount() const { return m_apRingParts.GetCount(); }
    int GetNetPartCount() const { return m_apNetParts.GetCount(); }
    int32_t GetNetMesh() const { return m_iNetMesh; }
    int32_t GetRingShape() const { return m_iRingShape; }
    int32_t GetNetShape() const { return m_iNetShape; }
    int32_t GetScoreVoice() const { return m_grScoreSample.Voice; }
    FMorphAnimation* GetAnimation() const { return m_pAnimation; }

    static void StaticInitClass() {}

private:
    void PlayScore();

    Sample m_grScoreSample;
    int32_t m_iColor;
    FMorphAnimation* m_pAnimation;  // counted: the basket's own copy
    float m_fNetTime;
    float m_fNetClock;
    // Plain pointers, only compared with the part of a report.
    FTArray<ZBWiiPart*> m_apRingParts;
    FTArray<ZBWiiPart*> m_apNetParts;
    int32_t m_iNetMesh;
    int32_t m_iLogicOutTag;
    uint32_t m_bScored;
    int32_t m_iRingShape;
    int32_t m_iNetShape;
    int32_t m_iRingMesh;
    FSkeleton* m_pSkeleton;  // counted: the part's own copy of the model's
};
