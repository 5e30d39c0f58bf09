// The electricity system ("ElectricitySystem"). Each step every supplying
// part hands the level of each of its outputs along the cable joined to that
// output's "Cable" slot and adds it into the first receiver shape of the part
// at the cable's far end, marking that shape reached. The system never resets
// a level: suppliers set their own, consumers reset what they received once
// they have read it. Receivers are found through the connections each step,
// so only suppliers are kept as nodes.
#pragma once

#include <cstdint>

#include "game/systems/zbwiisystem.h"

class ZBWiiElectricityValue;

class ZBWiiElectricity : public ZBWiiSystem {
    FDECLARE_CLASS(ZBWiiElectricity, ZBWiiSystem)

public:
    ZBWiiElectricity();
    ~ZBWiiElectricity() override {}

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Keeps the level and lists, in entity order, its visible parts that are
    // no producer templates and whose electricity value has source shapes.
    // A part placed later joins at the next start.
    void Start(FLevel* level) override;
    void Stop(FLevel* level) override;
    void Tick(float dt, uint32_t step) override;
    // A cross at every active source point.
    void UpdateVisualizationData() override;
    FColorVec4 GetColor() const override;
    int GetLineCount() const override;
    const FVector3* GetLinePtr() const override;
    int GetTextCount() const override;
    const Text* GetTextPtr() const override;

    // The part's value under the system's name when it is an electricity
    // value, else null.
    ZBWiiElectricityValue* ValueOf(const ZBWiiPart* part) const;
    // The part that power leaving through the slot reaches: the partner, or
    // for a cable the part at the cable's end; null when nothing is joined.
    static ZBWiiPart* ReceiverAt(const ZBWiiPart* part, int slot);

    static void StaticInitClass() {}

private:
    // Adds one output's level into the receiver part's input.
    void Deliver(const ZBWiiSystemValue::Shape* output, ZBWiiPart* receiver);
    // Logs once per run that a level that is not finite was left out.
    void Warn();

    int32_t m_Warned;
};
