// Two logic inputs, one logic output: an AND gate (type 0) or an OR gate
// (type 1). A high output carries the players of both inputs (a low
// input's mask included). The body shows the type with its own shader.
#pragma once

#include <cstdint>

#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;

class ZBWiiLogicAndOr : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLogicAndOr, ZBWiiPart)

public:
    // Asks for the model, the description and the shaders; made with
    // FLAG_LOAD_AT_ONCE the part is complete on return.
    ZBWiiLogicAndOr();

    // The wires at its slots are destroyed with the part.
    void Destroyed() override;
    // Never loose, never turned.
    void Loose(int) override {}
    void RotateTo(float) override {}
    // "Type" (and the class's other keys); any other key is ignored and reads 0.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int32_t GetType() const { return m_iType; }
    // A wire joins; a fresh free output is added once every output is taken.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the connector tags, the logic value and the
    // standard connectors: the logic output first, then the inputs.
    void EventJobDone(FObject* sender, void* arguments) override;
    // Writes every output from the inputs.
    void TestLogic() override;
    bool IsLogicPart() const override { return true; }

    static void StaticInitClass() {}

private:
    int32_t m_iType;
    int32_t m_iLogicIn1Tag;
    int32_t m_iLogicIn2Tag;
    int32_t m_iLogicOutTag;
};
