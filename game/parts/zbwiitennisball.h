// The tennis ball: a light loose ball that falls, rolls and bounces, sounds
// when it hits something, can be pulled by a player with the pointer while
// the simulation runs, and offers an "Info" output through which info-wired
// parts watch it. It is the plainest user of the shared part behaviours;
// its constants are its row of their table. Its model is drawn at a random
// orientation, so every ball shows its seam differently; the editor does
// not turn it.
//
// Level record tail: one byte of colour (bits 4 to 7) and players (bits 0
// to 3), then the logic shape info of its "Info" outputs.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class ZBWiiTennisBall : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiTennisBall, ZBWiiPart)

public:
    // Neither drawn nor ticked until the modes raise the flags; contacts
    // reported; the model, description, colour shaders and bounce sound
    // asked for in one job.
    ZBWiiTennisBall();
    // Releases the bounce sound.
    ~ZBWiiTennisBall() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The drag's pull while operated, and the bounce voice kept up to date.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The model turned to a random orientation.
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    // The bounce sound by the contact sound rule.
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    void Show(int show) override;
    // The ball keeps its rotation.
    void RotateTo(float angle) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the first "Info" output and the colour.
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    // The pointer of the operating player moves the drag target.
    virtual void CursorChange(FObject* sender, void* arguments);

    const ZBWiiPart::Sample& GetBounceSample() const { return m_BounceSample; }
    const FVector3& GetDragTarget() const { return m_DragTarget; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    int32_t GetInfoOutTag() const { return m_InfoOutTag; }

    // The class's row of the shared behaviours' table.
    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;

    ZBWiiPart::Sample m_BounceSample;
    FVector3 m_DragTarget;
    int32_t m_ColorIndex;
    int32_t m_InfoOutTag;
};
