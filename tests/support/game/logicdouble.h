// Logic part doubles and a kit that builds logic levels in code.
//
// ZBWiiTestGate (class "ZBWiiTestGate") is a logic part on the kit's gate
// model: tags "LogicOut" 0, "LogicIn" 1, "InfoOut" 2, "InfoIn" 3; a logic
// value, logic inputs and one logic output, and on request an info input
// and output; the usual Connect followed by the fresh-connector rule. Its
// TestLogic counts its calls, notes its name in one shared list and sets
// its outputs by its rule: kept as the test set them, the OR of its inputs
// (with their masks joined) or the inverse of its first input.
//
// LogicKit writes the storage "LogicWire" (its model with the parts
// "Wire", "Arrow", "BillBoard0" to "BillBoard2" and the three shaders) onto
// the harness's disc and loads it, so wires made by the kit complete at
// once from it; it registers the gate class and a class named
// "ZBWiiLogicProducer" whose objects are gates, the producer double.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"
#include "support/game/partdouble.h"

class FClass;
class FModel;
class FShader;

class ZBWiiTestGate : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiTestGate, ZBWiiPart)

public:
    enum TAG { TAG_LOGIC_OUT = 0, TAG_LOGIC_IN = 1, TAG_INFO_OUT = 2, TAG_INFO_IN = 3 };
    enum RULE { RULE_KEEP, RULE_OR, RULE_NOT };

    ZBWiiTestGate();
    // The value, inputs logic inputs, one logic output and, with info, one
    // info input and one info output.
    void Build(int inputs, bool info);
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override { return DisconnectUsual(slot); }
    bool IsLogicPart() const override { return true; }
    void TestLogic() override;

    // Every logic output high or low with the mask.
    void SetOutputs(bool high, uint32_t mask);
    // The slot of the logic input or output number i.
    int LogicInSlot(int i) const;
    int LogicOutSlot(int i) const;
    int InfoInSlot(int i) const;
    int InfoOutSlot(int i) const;

    struct Script {
        RULE rule = RULE_KEEP;
        int tests = 0;
    };
    Script& script();
    // The names of the gates in the order their TestLogic ran.
    static std::vector<std::string>& Calls();
    static void ResetScripts();

    static void StaticInitClass() {}

private:
    int32_t m_Number;
};

class LogicKit {
public:
    explicit LogicKit(PartWorld* world);
    ~LogicKit();

    // A gate (or the producer double) at the position, built, on the gate model.
    ZBWiiTestGate* Gate(const char* name, const FVector2& position, int inputs = 1, bool info = false);
    ZBWiiTestGate* Producer(const char* name, const FVector2& position);
    // A wire completed at once from the storage, spawned, no end attached.
    ZBWiiLogicWire* NewWire(const char* name = "Wire");
    // Attaches the wire's output end to the output slot of from, on both sides.
    void AttachOutput(ZBWiiLogicWire* wire, ZBWiiPart* from, int slot);
    void AttachInput(ZBWiiLogicWire* wire, ZBWiiPart* to, int slot);
    // A wire from from's output slot to to's input slot.
    ZBWiiLogicWire* Wire(ZBWiiPart* from, int outSlot, ZBWiiPart* to, int inSlot, const char* name = "Wire");
    // Detaches the wire's end on both sides.
    void Detach(ZBWiiLogicWire* wire, int wireSlot);

    FModel* GateModel() const { return m_pGateModel; }
    FClass* ProducerClass() const { return m_pProducerClass; }

private:
    PartWorld* m_pWorld;
    FModel* m_pGateModel;
    FClass* m_pProducerClass;
};
