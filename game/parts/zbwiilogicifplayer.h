// A player gate: one logic input, one logic output. Type 0 passes a high
// signal on, with its whole mask, when it stands for at least one of the
// chosen players (the interactive mask); type 1 passes every high signal
// on with the chosen players as its mask. Four lamps show the players.
#pragma once

#include <cstdint>

#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;

class ZBWiiLogicIfPlayer : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLogicIfPlayer, ZBWiiPart)

public:
    // Asks for the model, the description and the shaders; made with
    // FLAG_LOAD_AT_ONCE the part is complete on return.
    ZBWiiLogicIfPlayer();

    // The wires at its slots are destroyed with the part.
    void Destroyed() override;
    // Never loose, never turned.
    void Loose(int) override {}
    void RotateTo(float) override {}
    // "Type" (and the class's other keys); any other key is ignored and reads 0.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int32_t GetType() const { return m_iType; }
    // The body shows the type's shader, each lamp its player's choice.
    void UpdateModelInstance();
    int32_t GetPlayerLamp(int n) const { return n >= 0 && n < 4 ? m_aiPlayerLamp[n] : -1; }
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
    int32_t m_iLogicOutTag;
    int32_t m_iLogicInTag;
    int32_t m_aiPlayerLamp[4];  // model parts "Player1" to "Player4"; -1 when missing
};
