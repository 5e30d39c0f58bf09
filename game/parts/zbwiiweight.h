// The weight: a heavy loose block that falls and slides, sounds when it hits
// something, is pulled by a player with the pointer while the simulation
// runs, hangs on a rope tied to its "Rope" slot, and offers "Info" outputs
// through which info-wired parts watch it. A weight made loose makes its
// rope loose, and stays fixed when the rope cannot be; hiding it hides the
// rope and frees the slot.
//
// Connect slots: 0 the "Rope" slot at the model's tag "Rope", then the
// "Info" outputs. Level record tail: the rotation step (u16), one byte of
// colour (bits 4 to 7) and players (bits 0 to 3), then the logic shape info
// of its "Info" outputs.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class ZBWiiWeight : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiWeight, ZBWiiPart)

public:
    // Neither drawn nor ticked until the modes raise the flags; contacts
    // reported; the model, description, colour shaders and bounce sound
    // asked for in one job.
    ZBWiiWeight();
    // Releases the bounce sound.
    ~ZBWiiWeight() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The pull while operated, and the bounce voice kept up to date.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The rope and the wires go; the "Rope" slots are let go first.
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // Hiding hides the rope tied on and frees its slot.
    void Show(int show) override;
    // Loose only together with its rope.
    void Loose(int loose) override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the "Rope" slot, the first "Info" output; the model
    // keeps its own shader until a colour is chosen or read.
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    virtual void CursorChange(FObject* sender, void* arguments);

    const ZBWiiPart::Sample& GetBounceSample() const { return m_BounceSample; }
    const FVector3& GetDragTarget() const { return m_DragTarget; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    int32_t GetInfoOutTag() const { return m_InfoOutTag; }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;

    FVector3 m_DragTarget;
    ZBWiiPart::Sample m_BounceSample;
    int32_t m_ColorIndex;
    int32_t m_InfoOutTag;
};
