// The basketball: a loose ball that falls, rolls and bounces, sounds when it
// hits something, is pulled by a player with the pointer while the
// simulation runs, and offers "Info" outputs through which info-wired parts
// watch it. It is the loose ball the wind moves: five receiver points, one
// at each of the model's tags "Wind1" to "Wind5", follow the ball every
// step, so wind off its centre both pushes and spins it. Its model is drawn
// at a random orientation; the body is not turned.
//
// Level record tail: one byte of colour (bits 4 to 7) and players (bits 0
// to 3), then the logic shape info of its "Info" outputs.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiisystemvalue.h"

class ZBWiiWindValue;

class ZBWiiBasketball : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiBasketball, ZBWiiPart)

public:
    static constexpr int WIND_POINTS = 5;

    // Neither drawn nor ticked until ready; contacts reported, the device's
    // starting shift raised; the model, description, colour shaders and
    // bounce sound asked for in one job.
    ZBWiiBasketball();
    // Releases the bounce sound, the receiver points and the wind value.
    ~ZBWiiBasketball() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The pull while operated; the receiver points moved to their tags.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The model turned to a random yaw and pitch.
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Show(int show) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the first "Info" output, the wind receivers, the
    // colour; then the ball makes itself ready.
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    virtual void CursorChange(FObject* sender, void* arguments);

    const ZBWiiPart::Sample& GetBounceSample() const { return m_BounceSample; }
    const FVector3& GetDragTarget() const { return m_DragTarget; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    int32_t GetInfoOutTag() const { return m_InfoOutTag; }
    int32_t GetWindTag(int i) const { return i >= 0 && i < WIND_POINTS ? m_WindTags[i] : -1; }
    ZBWiiSystemValue::PointShape* GetWindReceiver(int i) const {
        return i >= 0 && i < WIND_POINTS ? m_apWindReceivers[i] : nullptr;
    }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;

    int32_t m_InfoOutTag;
    ZBWiiPart::Sample m_BounceSample;
    FVector3 m_DragTarget;
    int32_t m_ColorIndex;
    int32_t m_WindTags[WIND_POINTS];
    ZBWiiWindValue* m_pWindValue;  // counted
    ZBWiiSystemValue::PointShape* m_apWindReceivers[WIND_POINTS];  // counted
};
