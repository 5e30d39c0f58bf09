// The power strip: one cable brings power in, three take it out. Every step
// of a run it copies the level that arrived at its input since its last tick
// to its three outputs and clears the input, so one source feeds up to three
// consumers, each with the full level. It has no logic connectors and only
// the setting "Loose"; it is drawn from its model as loaded.
#pragma once

#include <cstdint>

#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiielectricityvalue.h"

class FArchive;

class ZBWiiPowerDistribution : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiPowerDistribution, ZBWiiPart)

public:
    static constexpr int OUTPUT_COUNT = 3;

    // Asks for the model and the description; made with FLAG_LOAD_AT_ONCE
    // the strip is complete on return. Fixed, never turned.
    ZBWiiPowerDistribution();
    // Releases the value and the four records.
    ~ZBWiiPowerDistribution() override;

    // While shown: outputs 3, 2 and 1 take the input level, which is cleared.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The input cable destroyed, every "Cable" slot let go on both sides.
    void Destroyed() override;
    // All four levels 0.
    void Start() override;
    // Hidden: as destroyed (the output cables stay).
    void Show(int show) override;
    void RotateTo(float) override {}
    // "Loose" only.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // Only the four own slots join (through the connection check).
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    // An own slot: freed when connected (partner slot -1), 1; any other 0.
    int Disconnect(int slot) override;
    // The base record only.
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The receiver and input slot, then each output's source and slot; the
    // value registered last.
    void EventJobDone(FObject* sender, void* arguments) override;

    int32_t GetInputSlot() const { return m_iInputSlot; }
    int32_t GetOutputSlot(int output) const { return m_aiOutputSlot[output]; }
    ZBWiiElectricityValue* GetElectricityValue() const { return m_pElectricityValue; }
    ZBWiiElectricityValue::Data* GetInputData() const { return m_pInputData; }
    ZBWiiElectricityValue::Data* GetOutputData(int output) const { return m_apOutputData[output]; }

    static void StaticInitClass() {}

private:
    bool IsOwnSlot(int slot) const;

    ZBWiiElectricityValue* m_pElectricityValue;                // counted
    ZBWiiElectricityValue::Data* m_pInputData;                 // counted
    ZBWiiElectricityValue::Data* m_apOutputData[OUTPUT_COUNT];  // counted
    int32_t m_iInputSlot;
    int32_t m_aiOutputSlot[OUTPUT_COUNT];
};
