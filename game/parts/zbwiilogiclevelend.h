// The level-end part: a fixed sink with one logic input and no output. The
// first time its input rises during a run it tells the game's current mode
// that the level has ended ("LevelEnd"): solved for type 0, failed for type
// 1, with the players the signal stands for. It fires at most once a run;
// Start and Stop arm it again.
#pragma once

#include <cstdint>

#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;

class ZBWiiLogicLevelEnd : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLogicLevelEnd, ZBWiiPart)

public:
    // Asks for the model, the description and the two type shaders; made
    // with FLAG_LOAD_AT_ONCE the part is complete on return.
    ZBWiiLogicLevelEnd();

    // Raises "LevelEnd" on the first rising edge of its input in a run.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires at its slot are destroyed with the part.
    void Destroyed() override;
    // Both arm the part again.
    void Start() override;
    void Stop() override;
    // Never loose, never turned.
    void Loose(int) override {}
    void RotateTo(float) override {}
    // "Type" (0 solved, 1 failed); any other key is ignored and reads 0.
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // A wire joins the input; a sink grows no output.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the logic value and the logic input.
    void EventJobDone(FObject* sender, void* arguments) override;
    bool IsLogicPart() const override { return true; }

    int32_t GetType() const { return m_iType; }
    // Whether the part has fired in this run.
    bool HasFired() const;

    static void StaticInitClass() {}

private:
    // Raises "LevelEnd" on the game's current mode; logs when there is none to raise it on.
    void RaiseLevelEnd(uint32_t playerMask);

    int32_t m_iType;
    int32_t m_iLogicInTag;
    uint32_t m_uPrevInFlags;
};
