// The second tutorial, chapter 1's second level: the professor teaches the
// three ways of joining parts in 21 texts. The player first starts and stops
// the unfinished machine, then ties the balloon to the weight with a rope
// from the parts bin, lays the drive belt from the electric motor to the
// generator (a belt put on a belt wheel is taken off and handed back), and
// plugs the ventilator's cable into the generator. The level file holds the
// parts, the bin and the hint markers at the positions the script names.
#pragma once

#include <cstdint>

#include "game/tutorials/zbwiitutorialmodecontroller.h"

class FText;
class ZBWiiPart;

class ZBWiiTutorial2ModeController : public ZBWiiTutorialModeController {
    FDECLARE_CLASS(ZBWiiTutorial2ModeController, ZBWiiTutorialModeController)

public:
    static constexpr int32_t kTextCount = 21;
    // The last state; the script does nothing above it.
    static constexpr int32_t kLastState = 19;
    // Interaction states the script reads or sets: laying a cable, laying a belt.
    static constexpr int32_t kUserLayingCable = 36;
    static constexpr int32_t kUserLayingBelt = 30;

    ZBWiiTutorial2ModeController();
    ~ZBWiiTutorial2ModeController() override;

    // The base's, then the job loading the texts.
    int Init(ZBWiiGame* game, int parameter) override;
    // The professor back to idle, both dialogs closed, the texts released, the base's.
    void Exit() override;
    // Nothing until the texts are in; then the timers and one step of the script.
    void Tick(float dt, uint32_t step) override;
    void EventLoadLevelDone(FObject* sender, void* arguments) override;
    void EventLevelEnd(FObject* sender, void* arguments) override;
    void EventBigDialogClose(FObject* sender, void* arguments) override;
    // The texts' job is done.
    void EventJobDone(FObject* sender, void* arguments);

    int32_t AreTextsLoaded() const { return m_TextsLoaded; }
    // Text n, 1 to 21 (empty when missing).
    const wchar_t* Text(int32_t n) const;

    // The part's slots joined to another part, in slot order.
    static int32_t StaticConnectedEnds(const ZBWiiPart* part);

    static void StaticInitClass() {}

private:
    // "Controls a, b, c": every control off, then the groups given (0 ends the list).
    void Controls(int32_t a, int32_t b = 0, int32_t c = 0);
    // The state given at step 0.
    void Next(int32_t state);
    void Step(int32_t state);
    // A player laying a cable drops it: the script wants another part.
    void CancelCable();
    // The part held is exactly of the class: 1; another part is held: the
    // cable rule, and 0; none: 0.
    int32_t HoldsExactly(FClass* partClass);
    // State 13: where the belt's ends went.
    void StepBelt();
    // State 14: the belt off the belt wheel and back in the player's hand.
    void TakeBeltBack();
    // State 17: a cable from a ventilator to a generator.
    bool IsVentilatorFed();
    void Finish();

    FText* m_apTexts[kTextCount];  // counted
    int32_t m_TextsLoaded;
};
