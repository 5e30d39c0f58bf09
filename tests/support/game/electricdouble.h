// Electric part doubles for the electricity suites: test parts on the crate
// model with an electricity value and "Cable" slots, standing for a supplying
// part (a socket, or a generator with several outputs), a consuming part (a
// bulb) and the power strip, with the behaviour of those parts in Step():
// - a supplier writes 100 into each output while on, 0 while off;
// - a consumer reads its input, switches on above 10 and off below 10 (10
//   itself changes nothing) and resets the input to 0;
// - a strip copies its input level to its three outputs, then resets it.
// Outputs are the part's "Cable" slots of kind 1, one point source shape with
// a level record each, in slot order; an input is a "Cable" slot of kind 2
// with one point receiver shape. Parts are joined directly or through real
// cables completed from the cable kit's storage.
#pragma once

#include <memory>
#include <vector>

#include "engine/math/vector2.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "support/game/cabledouble.h"
#include "support/game/partdouble.h"

class ZBWiiCable;

class ElectricPart {
public:
    enum Kind { SUPPLIER, CONSUMER, STRIP };
    static constexpr float SUPPLY_LEVEL = 100.0f;
    static constexpr float SWITCH_LEVEL = 10.0f;

    // What the part does each step (its tick).
    void Step();

    ZBWiiSystemValue::Shape* Output(int k) const { return value->GetSourceShape(k); }
    ZBWiiSystemValue::Shape* Input() const { return value->GetReceiverShape(0); }
    ZBWiiElectricityValue::Data* OutputData(int k) const;
    ZBWiiElectricityValue::Data* InputData() const;
    float InputLevel() const { return InputData()->Level; }
    // The slot index of output k, and of the input (-1 when there is none).
    int OutputSlot(int k) const { return outputSlots[size_t(k)]; }
    int InputSlot() const { return inputSlot; }

    Kind kind = SUPPLIER;
    ZBWiiTestPart* part = nullptr;
    ZBWiiElectricityValue* value = nullptr;  // held by the part
    // A supplier switched on; a consumer running.
    bool on = false;
    std::vector<int> outputSlots;
    int inputSlot = -1;
};

class ElectricKit {
public:
    explicit ElectricKit(PartWorld* world);
    ~ElectricKit();

    // A supplier with the number of outputs, switched on.
    ElectricPart* Supplier(const char* name, const FVector2& position, int outputs = 1);
    // A consumer, off.
    ElectricPart* Consumer(const char* name, const FVector2& position);
    // A power strip: the input first, then three outputs.
    ElectricPart* Strip(const char* name, const FVector2& position);
    // Output k of from joined to the input of to through a new cable (its
    // plug in the output, its end on the input), or directly.
    ZBWiiCable* Wire(ElectricPart* from, int output, ElectricPart* to, const char* cable = "Cable");
    void Join(ElectricPart* from, int output, ElectricPart* to);
    // A cable plugged into the output with its end free.
    ZBWiiCable* LooseCable(ElectricPart* from, int output, const char* cable = "Loose");
    // Every double's Step, in the level's entity order.
    void StepAll();

    CableKit cables;

private:
    ElectricPart* Make(ElectricPart::Kind kind, const char* name, const FVector2& position);

    PartWorld* m_pWorld;
    std::vector<std::unique_ptr<ElectricPart>> m_Parts;
};
