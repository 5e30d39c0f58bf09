// The cage: a part that hangs on a rope or stands loose, keeps the list of
// the parts inside its trigger area (the sensor shapes of its model), and
// reports on its "Logic" output whether the parts it watches are inside.
// The parts it watches are those wired to its "Info" inputs, collected when
// the simulation starts; with none wired, any part inside sets the output.
// A part counts as inside from the first step in which its overlap with the
// sensor lasts until the overlap ends. The wind pushes it at two points (the
// model's tags "Wind1" and "Wind2"), and a player may pull it with the
// pointer while the simulation runs.
//
// Connect slots, in order: "Rope" at the model's tag "Rope" (made once; its
// index is kept in the snapshot), the "Logic" output, the "Info" input and
// the "Info" output, then fresh ones of each group as wires take them.
// Level record tail: the rotation step (u16), the colour-and-players value
// (u16), the logic shape info.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/systems/zbwiisystemvalue.h"

class ZBWiiWindValue;

class ZBWiiCage : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiCage, ZBWiiPart)

public:
    static constexpr int WIND_POINTS = 2;

    // Neither drawn nor ticked until the modes raise the flags; contacts and
    // trigger overlaps reported; the model, description, colour shaders and
    // bounce sound asked for in one job.
    ZBWiiCage();
    // Releases the lists, the bounce sound, the receiver points and the wind value.
    ~ZBWiiCage() override;

    // The base's data, then the rope slot's index.
    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The output by the inside and watched lists, the pull while operated,
    // the receiver points moved to their tags.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    // The rope and wires go; the slots let go "Rope" first.
    void Destroyed() override;
    // The watched parts collected from the wires on the "Info" inputs.
    void Start() override;
    // Both lists emptied, the output low.
    void Stop() override;
    void Contact(FObject* sender, const FPhysicsDevice::Contact* contact) override;
    // A lasting overlap lists the part, an ending one takes it off.
    void Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) override;
    // Hiding hides the rope tied on and frees its slot.
    void Show(int show) override;
    // Loose only together with its rope.
    void Loose(int loose) override;
    void SuckedIn() override;
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the rope slot (once), the logic value with its
    // first output, input and output, the wind receivers and the colour.
    void EventJobDone(FObject* sender, void* arguments) override;
    void InteractionStart(const Interactive& interactive) override;
    void InteractionStop() override;
    virtual void CursorChange(FObject* sender, void* arguments);

    // The colour's shader on model part 0.
    void UpdateModelInstance();

    int32_t GetRopeSlot() const { return m_RopeSlot; }
    int32_t GetColorIndex() const { return m_ColorIndex; }
    const FVector3& GetDragTarget() const { return m_DragTarget; }
    int GetWatchedCount() const { return m_apWatched.GetCount(); }
    ZBWiiPart* GetWatched(int i) const { return i >= 0 && i < m_apWatched.GetCount() ? m_apWatched[i] : nullptr; }
    int GetInsideCount() const { return m_apInside.GetCount(); }
    ZBWiiPart* GetInside(int i) const { return i >= 0 && i < m_apInside.GetCount() ? m_apInside[i] : nullptr; }
    ZBWiiSystemValue::PointShape* GetWindReceiver(int i) const {
        return i >= 0 && i < WIND_POINTS ? m_apWindReceivers[i] : nullptr;
    }

    static const ZBWiiPartBehaviours::ClassConstants& Constants();

    static void StaticInitClass() {}

private:
    ZBWiiPartBehaviours::Handlers DragHandlers() const;
    // Releases every entry of the list and empties it.
    static void EmptyList(FTArray<ZBWiiPart*>& list);
    static bool Listed(const FTArray<ZBWiiPart*>& list, const ZBWiiPart* part);
    // Whether the output's condition holds.
    bool OutputHigh() const;

    int32_t m_RopeSlot;
    ZBWiiPart::Sample m_BounceSample;
    FVector3 m_DragTarget;
    int32_t m_ColorIndex;
    int32_t m_InfoInTag;
    int32_t m_InfoOutTag;
    int32_t m_LogicOutTag;
    FTArray<ZBWiiPart*> m_apWatched;  // counted
    FTArray<ZBWiiPart*> m_apInside;   // counted
    int32_t m_WindTags[WIND_POINTS];
    ZBWiiWindValue* m_pWindValue;  // counted
    ZBWiiSystemValue::PointShape* m_apWindReceivers[WIND_POINTS];  // counted
};
