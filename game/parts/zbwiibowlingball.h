// The bowling ball: a heavy loose ball that falls, rolls and bounces, sounds
// when it hits something, is pulled by a player with the pointer while the
// simulation runs, and offers "Info" outputs through which info-wired parts
// watch it. It keeps its rotation (the editor does not turn it) and carries
// no wind points: the wind pushes it at its model's centre. Its model is
// drawn at a random yaw and roll; the body is not turned.
//
// Level record tail: one byte of colour (bits 4 to 7) and players (bits 0
// to 3), then the logic shape info of its "Info" outputs.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"

class ZBWiiBowlingBall : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiBowlingBall, ZBWiiPart)

public:
    // Neither drawn nor ticked until the modes raise the flags; contacts
    // reported, the device's starting shift raised; the model, description,
    // colour shaders and bounce sound asked for in one job.
    ZBWiiBowlingBall();
    // Releases the bounce sound.
    ~ZBWiiBowlingBall() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The pull while operated, and the bounce voice kept up to date.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The model turned to a random yaw and roll.
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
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
    // The model instance and the first "Info" output; the model keeps its
    // own shader until a colour is chosen or read.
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

    ZBWiiPart::Sample m_BounceSample;
    FVector3 m_DragTarget;
    int32_t m_ColorIndex;
    int32_t m_InfoOutTag;
};
