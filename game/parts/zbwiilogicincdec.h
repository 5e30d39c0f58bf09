// The score part: a fixed sink with one logic input and no output. Each time
// its input rises during a run it adds a point to (type 0) or takes one from
// (type 1) the score of every player whose bit the signal's player mask
// carries; scores stay within 0 to 999.
#pragma once

#include <cstdint>

#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;

class ZBWiiLogicIncDec : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiLogicIncDec, ZBWiiPart)

public:
    static constexpr int32_t SCORE_MAX = 999;

    // Asks for the model, the description and the two type shaders; made
    // with FLAG_LOAD_AT_ONCE the part is complete on return.
    ZBWiiLogicIncDec();

    // Scores every rising edge of its input.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The wires at its slot are destroyed with the part.
    void Destroyed() override;
    // Start takes the step from the type; both forget the input.
    void Start() override;
    void Stop() override;
    // Never loose, never turned.
    void Loose(int) override {}
    void RotateTo(float) override {}
    // "Type" (0 adds, 1 takes away) and "InteractiveID" (kept, used by
    // nothing, not recorded); any other key is ignored and reads 0.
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
    int32_t GetStep() const { return m_iStep; }

    // Adds step to the score of every local user whose player index has its
    // bit in mask (an index of -1, or of 32 and more, matches none), kept
    // within 0 to 999; the user manager's lock is held for the walk.
    static void AddToScores(uint32_t mask, int32_t step);

    static void StaticInitClass() {}

private:
    int32_t m_iType;
    int32_t m_iStep;
    int32_t m_iLogicInTag;
    uint32_t m_uPrevInFlags;
};
