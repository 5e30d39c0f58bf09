// The inverter: one logic input, one logic output. While a level runs its
// outputs are high exactly while the input is low, carrying the input's
// player mask (the mask a low signal's source last wrote).
#pragma once

#include <cstdint>

#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;

class ZBWiiLogicNot : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLogicNot, ZBWiiPart)

public:
    // Asks for the model, the description; made with
    // FLAG_LOAD_AT_ONCE the part is complete on return.
    ZBWiiLogicNot();

    // The wires at its slots are destroyed with the part.
    void Destroyed() override;
    // Never loose, never turned.
    void Loose(int) override {}
    void RotateTo(float) override {}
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
    int32_t m_iLogicOutTag;
    int32_t m_iLogicInTag;
};
