// The first tutorial, chapter 1's first level: the professor explains the
// game in 39 texts while the player learns one thing at a time: starting and
// stopping the simulation, dragging a loose part, moving and turning it,
// putting parts on marked places, opening the parts menu and placing a
// bellows. The level file holds the parts, their grid cells and the hint
// markers at the positions the script names.
#pragma once

#include <cstdint>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/tutorials/zbwiitutorialmodecontroller.h"
#include "game/ui/zbwiifirsttutorial.h"

class FText;

class ZBWiiTutorial1ModeController : public ZBWiiTutorialModeController, public ZBWiiFirstTutorial {
    FDECLARE_CLASS(ZBWiiTutorial1ModeController, ZBWiiTutorialModeController)

public:
    static constexpr int32_t kTextCount = 39;
    // The last state; the script does nothing above it.
    static constexpr int32_t kLastState = 28;

    ZBWiiTutorial1ModeController();
    ~ZBWiiTutorial1ModeController() override;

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

    // ZBWiiFirstTutorial: the parts menu keeps its back button at one state.
    int32_t GetTutorialStep() const override { return m_State; }

    int32_t AreTextsLoaded() const { return m_TextsLoaded; }
    float GetProgress() const { return m_Progress; }
    // Text n, 1 to 39 (empty when missing).
    const wchar_t* Text(int32_t n) const;

    // Where the marked places and the bellows' target lie, and how close counts.
    static const FVector3 kPlaceUpright;  // a part turned by grid step 0
    static const FVector3 kPlaceTurned;   // a part turned by grid step 12
    static constexpr float kPlaceTolerance = 0.1f;
    static const FVector3 kBellowsPlace;
    static constexpr float kBellowsTolerance = 0.26f;

    static void StaticInitClass() {}

private:
    // "Controls a, b": every control off, then the groups given (0 ends the list).
    void Controls(int32_t a, int32_t b = 0, int32_t c = 0);
    // Next state (or the one given) at step 0.
    void Next(int32_t state = -1);
    void StartMovement();
    void StartRotation();
    // One sample of a movement or rotation exercise; the measure.
    float SampleMovement();
    float SampleRotation();
    void Step(int32_t state);
    // The state with the big dialog: its OK moves on.
    void StepDragStart();
    void StepRegrab();
    void StepPlaceTwo();
    void StepPlaceBellows();
    void Finish();

    FText* m_apTexts[kTextCount];  // counted
    int32_t m_TextsLoaded;
    FVector3 m_LastPosition;
    FQuaternion m_LastRotation;
    float m_Progress;
};
