// The third tutorial, chapter 1's third level: the professor teaches the
// parts that must sit at an exact place in 32 texts. The player hangs the
// form on an axle, joins a straight and a curved ball tube to the tubes
// already in the level (the curved one with its open end up) and cables the
// gravity machine to the socket with the switch, running the machine between
// the lessons to see what is still missing. Unlike the first two, this
// script judges where a part is put: a part of the wrong class goes back to
// the bin, and one dropped away from its place or turned the wrong way is
// loosened again for another try. The level file holds the form, the tubes,
// the gravity machine, the socket, the cable, the bin and the hint markers
// at the positions the script names.
#pragma once

#include <cstdint>

#include "engine/math/vector3.h"
#include "game/tutorials/zbwiitutorialmodecontroller.h"

class FClass;
class FText;
class ZBWiiPart;
class ZBWiiUserData;

class ZBWiiTutorial3ModeController : public ZBWiiTutorialModeController {
    FDECLARE_CLASS(ZBWiiTutorial3ModeController, ZBWiiTutorialModeController)

public:
    static constexpr int32_t kTextCount = 32;
    // The last state; the script does nothing above it.
    static constexpr int32_t kLastState = 28;
    // Interaction states the script reads besides building and dragging.
    static constexpr int32_t kUserCable = 36;
    static constexpr int32_t kUserAxle = 38;
    static constexpr int32_t kUserAxlePrecise = 39;

    // Where the axle, the straight tube and the curved tube belong.
    static const FVector3 kAxlePlace;
    static const FVector3 kStraightTubePlace;
    static const FVector3 kCurvedTubePlace;
    // The tubes the level starts with, fixed again after a misplaced tube.
    static constexpr float kUpperTubeX = -4.25f, kUpperTubeY = 8.75f;
    static constexpr float kLowerTubeX = -2.5f, kLowerTubeY = 5.5f;
    static constexpr float kElbowX = -4.25f, kElbowY = 5.5f;
    // How far a part may lie from its place (the curved tube's bound is inclusive).
    static constexpr float kPlaceTolerance = 0.1f;

    ZBWiiTutorial3ModeController();
    ~ZBWiiTutorial3ModeController() override;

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
    // Text n, 1 to 32 (empty when missing).
    const wchar_t* Text(int32_t n) const;

    // Some gravity machine of the level is cabled to a socket with a switch.
    bool IsGravityMachinePowered();

    static void StaticInitClass() {}

private:
    // "Controls a, b, ...": every control off, then the groups given (0 ends the list).
    void Controls(int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0);
    // Next state (or the one given) at step 0.
    void Next(int32_t state = -1);
    void HideAllHints();
    // The player laying a cable drops it; the choice goes on.
    void CancelCable();
    // The wrong part back into the bin, its player's marks gone.
    void TakeBack();
    void Step(int32_t state);
    // States 8, 14 and 18: the part taken from the bin.
    void StepPartChoice(int32_t state);
    // States 10, 16 and 20: the part put down (step 2) or taken again (step 1).
    void StepPlacement(int32_t state);
    void StepPickUpAgain(int32_t state);
    void ShowHints(int32_t state, bool shown);
    void Finish();

    FText* m_apTexts[kTextCount];  // counted
    int32_t m_TextsLoaded;
};
