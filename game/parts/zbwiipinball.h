// The pinball: a small steel ball that falls, rolls and bounces like the
// tennis ball, sounds when it hits something, can be pulled by a player with
// the pointer while the simulation runs and offers an "Info" output. It has
// no colour variants and no model instance (it is drawn from its model with
// its model's own shaders); its body is a round laser mirror, the lightning
// system takes it as a relay of its bolts (by its class), and while the
// simulation runs the pointer catches it more easily.
//
// Level record tail: one byte of players, then the logic shape info of its
// "Info" outputs.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiilaservalue.h"

class ZBWiiPinball : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiPinball, ZBWiiPart)

public:
    // How much larger the pointer's pick shape is while the level is edited.
    static constexpr float EDITOR_INFLATE_FACTOR = 0.2f;
    // ... and while the simulation runs, so the moving ball is easy to catch.
    static constexpr float RUN_INFLATE_FACTOR = 1.0f;

    // Neither drawn nor ticked until the modes raise the flags; contacts
    // reported; the model, description and bounce sound asked for in one job.
    ZBWiiPinball();
    // Releases the bounce sound, the mirror and the laser value.
    ~ZBWiiPinball() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The drag's pull while operated, and the bounce voice kept up to date.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    // The bounce sound by the contact sound rule.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Show(int show) override;
    // The ball keeps its rotation.
    void RotateTo(float angle) override;
    // "Loose" and "InteractiveID"; "Color" and every other key are ignored.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The laser mirror and the first "Info" output.
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    float GetInflateFactor() const override;
    // The pointer of the operating player moves the drag target.
    virtual void CursorChange(FObject* sender, void* arguments);

    const ZBWiiPart::Sample& GetBounceSample() const { return m_BounceSample; }
    const FVector3& GetDragTarget() const { return m_DragTarget; }
    int32_t GetInfoOutTag() const { return m_InfoOutTag; }
    ZBWiiLaserValue* GetLaserValue() const { return m_pLaserValue; }
    ZBWiiLaserValue::Mirror* GetLaserMirror() const { return m_pLaserMirror; }

    // The class's row of the shared behaviours' table.
    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;

    ZBWiiLaserValue* m_pLaserValue;           // counted
    ZBWiiLaserValue::Mirror* m_pLaserMirror;  // counted
    int32_t m_InfoOutTag;
    ZBWiiPart::Sample m_BounceSample;
    FVector3 m_DragTarget;
};
