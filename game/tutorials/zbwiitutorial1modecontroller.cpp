/*
 * Runs the lesson as a state machine driven by Tick: once the texts are in, the base's tick runs
 * first and Step then handles the current state. Inside a state, step 0 sets up dialogs, controls
 * and hints, steps 2 and 1 wait for the player, in that order, and step 3 leaves through Next,
 * which puts the new state at step 0. Closing the big dialog sets step 3 from outside, so a state
 * that shows one needs no waiting code. The movement and rotation exercises share one progress
 * measure, so their start calls must come before sampling.
 */
#include "game/tutorials/zbwiitutorial1modecontroller.h"

#include "engine/app/entity.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/text.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiibellow.h"
#include "game/parts/zbwiihint.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"

FIMPLEMENT_CLASS(ZBWiiTutorial1ModeController, ZBWiiTutorialModeController)

const FVector3 ZBWiiTutorial1ModeController::kPlaceUpright(-2.75f, 8.0f, 0.0f);
const FVector3 ZBWiiTutorial1ModeController::kPlaceTurned(-2.75f, 7.75f, 0.0f);
const FVector3 ZBWiiTutorial1ModeController::kBellowsPlace(1.0f, 5.5f, 0.0f);

namespace zbwiitutorial1modecontroller {
using T = ZBWiiTutorialModeController;
constexpr int32_t GRAB = T::CONTROL_GRAB;
constexpr int32_t SPECIAL = T::CONTROL_SPECIAL;
constexpr int32_t START_STOP = T::CONTROL_START_STOP;
constexpr int32_t MENU = T::CONTROL_MENU;
constexpr int32_t STEER = T::CONTROL_STEER;

// The loose parts the lessons hand the player, by grid cell.
constexpr uint32_t kFirstLooseX = 21, kFirstLooseY = 31;
constexpr uint32_t kSecondLooseX = 34, kSecondLooseY = 36;
// The grid rotation steps the marked places and the bellows accept.
constexpr uint32_t kTurnedStep = 12;
constexpr uint32_t kBellowsTurnedStep = 24;
// The parts menu of the first player.
constexpr uint32_t kScreenPartsMenu = 21;

// The hint markers: the first drag, the two marked places, the second drag
// and the bellows.
struct Point {
    float X, Y;
};
constexpr Point kDragHint = {-3.7f, 8.3f};
constexpr Point kPlaceHints[4] = {{-3.2f, 8.7f}, {-3.2f, 6.8f}, {-1.7f, 6.8f}, {-1.7f, 8.7f}};
constexpr Point kSecondDragHint = {-0.3f, 9.8f};
constexpr Point kBellowsHints[3] = {{1.5f, 4.7f}, {3.1f, 5.8f}, {-0.3f, 5.8f}};

float Distance(const FVector3& a, const FVector3& b) { return a.Distance(b); }
}  // namespace zbwiitutorial1modecontroller

ZBWiiTutorial1ModeController::ZBWiiTutorial1ModeController()
    : m_TextsLoaded(0), m_LastPosition(0.0f, 0.0f, 0.0f), m_LastRotation(0.0f, 0.0f, 0.0f, 1.0f), m_Progress(0.0f) {
    for (FText*& text : m_apTexts) text = nullptr;
}

ZBWiiTutorial1ModeController::~ZBWiiTutorial1ModeController() { StaticReleaseTexts(m_apTexts, kTextCount); }

int ZBWiiTutorial1ModeController::Init(ZBWiiGame* game, int parameter) {
    ZBWiiTutorialModeController::Init(game, parameter);
    // Cleared before the job is started, so that a completion arriving during LoadTexts would not
    // be overwritten afterwards.
    m_TextsLoaded = 0;
    LoadTexts(1, m_apTexts, kTextCount, static_cast<HANDLER>(&ZBWiiTutorial1ModeController::EventJobDone));
    return 1;
}

void ZBWiiTutorial1ModeController::EventJobDone(FObject*, void*) {
    for (FText*& text : m_apTexts) FtKeepOfClass(text);
    m_TextsLoaded = 1;
}

void ZBWiiTutorial1ModeController::Exit() {
    SetProfessorState(PROFESSOR_IDLE);
    CloseDialogSmall();
    CloseDialogBig();
    StaticReleaseTexts(m_apTexts, kTextCount);
    ZBWiiTutorialModeController::Exit();
}

const wchar_t* ZBWiiTutorial1ModeController::Text(int32_t n) const {
    // Texts are numbered from 1: Text(1) reads slot 0 and Text(39) slot 38, while 0 or 40 gives an
    // empty string and does not touch the array.
    return n >= 1 && n <= kTextCount ? StaticTextString(m_apTexts[n - 1]) : L"";
}

void ZBWiiTutorial1ModeController::EventLoadLevelDone(FObject*, void*) {
    // The level may finish loading before the texts do. State 1 then waits at step 0, since Tick
    // returns early, and its setup runs on the first tick after the texts are in.
    SetState(1);
    SetStepState(0);
}

void ZBWiiTutorial1ModeController::EventLevelEnd(FObject*, void*) { SetStepState(2); }

void ZBWiiTutorial1ModeController::EventBigDialogClose(FObject* sender, void* arguments) {
    ZBWiiTutorialModeController::EventBigDialogClose(sender, arguments);
    SetStepState(3);
}

void ZBWiiTutorial1ModeController::Controls(int32_t a, int32_t b, int32_t c) {
    // The set is replaced, not added to: Controls(GRAB, MENU) switches everything off, then grab
    // and menu on, and skips the third argument, which is 0.
    DisableControls(1);
    for (int32_t control : {a, b, c}) {
        if (control) EnableControl(control);
    }
}

void ZBWiiTutorial1ModeController::Next(int32_t state) {
    // A negative argument means the following state, so Next() in state 9 gives 10, while Next(15)
    // jumps. The step goes back to 0 so that the new state runs its setup on the next tick.
    SetState(state < 0 ? m_State + 1 : state);
    SetStepState(0);
}

// ---- the exercises -----------------------------------------------------------------------

void ZBWiiTutorial1ModeController::StartMovement() {
    if (const ZBWiiPart* part = GetCurrentPart()) m_LastPosition = part->GetPosition();
    m_Progress = 0.0f;
}

void ZBWiiTutorial1ModeController::StartRotation() {
    if (const ZBWiiPart* part = GetCurrentPart()) m_LastRotation = part->GetRotation();
    m_Progress = 0.0f;
}

float ZBWiiTutorial1ModeController::SampleMovement() {
    if (const ZBWiiPart* part = GetCurrentPart()) {
        const FVector3& p = part->GetPosition();
        const FVector3 d(p.x - m_LastPosition.x, p.y - m_LastPosition.y, p.z - m_LastPosition.z);
        // Adds the squared length of this sample's move, so the result is not a path length: one
        // move of 2 units adds 4, two moves of 1 unit add 2. Limits compared with it depend on how
        // often it is sampled.
        m_Progress += d.x * d.x + d.y * d.y + d.z * d.z;
        m_LastPosition = p;
    }
    return m_Progress;
}

float ZBWiiTutorial1ModeController::SampleRotation() {
    if (const ZBWiiPart* part = GetCurrentPart()) {
        const FQuaternion& q = part->GetRotation();
        // Counts the samples in which the rotation differs from the last one seen, whatever the
        // angle, so a quick large turn adds 1, the same as a slight one.
        if (q.x != m_LastRotation.x || q.y != m_LastRotation.y || q.z != m_LastRotation.z ||
            q.w != m_LastRotation.w) {
            m_LastRotation = q;
            m_Progress += 1.0f;
        }
    }
    return m_Progress;
}

// ---- the script --------------------------------------------------------------------------

void ZBWiiTutorial1ModeController::Tick(float dt, uint32_t step) {
    // The base is held back too, so no waiting time runs off before the texts can be shown.
    if (!m_TextsLoaded) return;
    ZBWiiTutorialModeController::Tick(dt, step);
    Step(m_State);
}

// Takes at most one step per tick: the state to handle is fixed by the argument, so a step set
// here is acted on in the next tick, and leaving one state and setting up the next fall on
// separate ticks.
void ZBWiiTutorial1ModeController::Step(int32_t state) {
    using namespace zbwiitutorial1modecontroller;
    const float t = m_StepStateTime;
    switch (state) {
        // Two big dialogs.
        case 1:
        case 2:
            if (m_StepState == 0) {
                OpenDialogBig(Text(state));
                // No branch handles step 2 here; the state rests until EventBigDialogClose sets
                // step 3.
                SetStepState(2);
                if (state == 1) {
                    SetProfessorState(PROFESSOR_IDLE);
                    Controls(GRAB, MENU);
                    ForEachPart(ZBWiiHint::StaticGetClass(), [](ZBWiiPart* hint) {
                        hint->ClearEntityFlags(FEntity::FLAG_VISIBLE);
                        return true;
                    });
                } else {
                    Controls(GRAB, MENU);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        // Start, watch, stop; twice more later (16 to 18, 20 to 22) with
        // other texts and times.
        case 3:
        case 16:
        case 20:
            if (m_StepState == 0) {
                const int32_t text = state == 3 ? 3 : state == 16 ? 23 : 28;
                // State 3 opens the small dialog; in 16 and 20 it is still open from state 8, so a
                // new text is enough.
                if (state == 3) OpenDialogSmall(Text(text));
                else SetDialogSmallText(Text(text));
                SetStepState(2);
                Controls(START_STOP, MENU);
            } else if (m_StepState == 2) {
                if (IsRunning()) {
                    // Start/stop is withdrawn as soon as the simulation runs, so the player cannot
                    // end it before the watching state gives the control back.
                    Controls(MENU);
                    SetDialogSmallText(Text(state == 3 ? 4 : state == 16 ? 24 : 29));
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 4:
        case 17:
        case 21:
            if (m_StepState == 0) {
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (t >= (state == 4 ? 1.0f : state == 17 ? 1.5f : 3.0f)) {
                    SetDialogSmallText(Text(state == 4 ? 5 : state == 17 ? 25 : 30));
                    Controls(START_STOP, MENU);
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 5:
        case 18:
        case 22:
            if (m_StepState == 0) {
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (!IsRunning() && GetLevel()) {
                    Controls(MENU);
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 6:
            if (m_StepState == 0) {
                CloseDialogSmall();
                OpenDialogBig(Text(6));
                Controls(GRAB, MENU);
                // Parts are fixed first and the chosen one loosened after; the other way round it
                // would be fixed again with the rest.
                FixAllParts();
                LosenPartByGridPos(kFirstLooseX, kFirstLooseY);
                SetStepState(2);
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 7:
            if (m_StepState == 0) {
                OpenDialogBig(Text(7));
                SetStepState(2);
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 8:
            if (m_StepState == 0) {
                OpenDialogSmall(Text(8));
                Controls(GRAB, MENU);
                FixAllParts();
                LosenPartByGridPos(kFirstLooseX, kFirstLooseY);
                SetStepState(2);
                ShowHint(kDragHint.X, kDragHint.Y, true);
            } else if (m_StepState == 2) {
                StepDragStart();
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        // Move, then turn; again (12, 13) with the place in mind.
        case 9:
        case 12:
            if (m_StepState == 0) {
                SetDialogSmallText(Text(state == 9 ? 9 : 17));
                SetStepState(2);
            } else if (m_StepState == 2) {
                // The introduction stays up until the step time passes 3, and the measure starts
                // with the task text, so moves made while reading do not count.
                if (t > 3.0f) {
                    SetDialogSmallText(Text(state == 9 ? 10 : 18));
                    StartMovement();
                    SetStepState(1);
                }
            } else if (m_StepState == 1) {
                // Ten samples of 1 unit each reach 10.0, which is not yet enough in state 9; the
                // eleventh passes. State 12 asks for far less, a sum above 1.5.
                if (SampleMovement() > (state == 9 ? 10.0f : 1.5f)) SetStepState(3);
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 10:
        case 13:
            if (m_StepState == 0) {
                SetDialogSmallText(Text(state == 10 ? 11 : 19));
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (t > 3.0f) {
                    SetDialogSmallText(Text(state == 10 ? 12 : 20));
                    StartRotation();
                    SetStepState(1);
                }
            } else if (m_StepState == 1) {
                // With one count per changed sample, state 10 needs 11 changes and state 13 needs
                // 13.
                if (SampleRotation() > (state == 10 ? 10.0f : 12.0f)) {
                    SetDialogSmallText(Text(state == 10 ? 13 : 21));
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                // No case handles state 14, so going on by one from 13 would stop the script; it
                // jumps to 15. State 15 sets no text at its start, so text 21 stays up without a
                // wait, whereas state 11 replaces text 13 at once and has to be held back.
                if (state == 13) Next(15);
                else if (t > 3.0f) Next();
            }
            break;
        case 11:
            if (m_StepState == 0) {
                SetDialogSmallText(Text(14));
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (t > 3.0f) {
                    SetDialogSmallText(Text(15));
                    Controls(GRAB);
                    SetStepState(1);
                }
            } else if (m_StepState == 1) {
                StepRegrab();
            } else if (m_StepState == 3) {
                if (t > 3.0f) Next();
            }
            break;
        case 15:
            if (m_StepState == 0) {
                // Grab is withheld until StepPlaceTwo finds the part on a marked place, and given
                // back there so that the player can let go.
                Controls(STEER);
                SetStepState(2);
                for (const Point& hint : kPlaceHints) ShowHint(hint.X, hint.Y, true);
            } else if (m_StepState == 2) {
                StepPlaceTwo();
            } else if (m_StepState == 1) {
                const ZBWiiUserData* user = GetCurrentUserData();
                // The wait ends when a known player holds no part; a missing player record does
                // not count as having let go.
                if (user && !user->GetPartCurrent()) SetStepState(3);
            } else if (m_StepState == 3) {
                for (const Point& hint : kPlaceHints) ShowHint(hint.X, hint.Y, false);
                Next();
            }
            break;
        case 19:
            if (m_StepState == 0) {
                SetDialogSmallText(Text(26));
                Controls(GRAB, MENU);
                FixAllParts();
                LosenPartByGridPos(kSecondLooseX, kSecondLooseY);
                SetStepState(2);
                ShowHint(kSecondDragHint.X, kSecondDragHint.Y, true);
            } else if (m_StepState == 2) {
                if (GetCurrentPartAndUserData() && IsUserDragging(GetCurrentUserData())) {
                    SetDialogSmallText(Text(27));
                    Controls(SPECIAL);
                    SetStepState(1);
                    ShowHint(kSecondDragHint.X, kSecondDragHint.Y, false);
                }
            } else if (m_StepState == 1) {
                const ZBWiiUserData* user = GetCurrentUserData();
                if (user && !user->GetPartCurrent()) SetStepState(3);
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 23:
            if (m_StepState == 0) {
                CloseDialogSmall();
                OpenDialogBig(Text(31));
                SetStepState(2);
                Controls(GRAB, MENU);
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 24:
            if (m_StepState == 0) {
                OpenDialogSmall(Text(32));
                Controls(STEER, SPECIAL, MENU);
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (IsScreenOpen(kScreenPartsMenu)) {
                    SetStepState(3);
                    // The controls go off the moment the menu is open; state 25 turns steering and
                    // grab on again during its setup.
                    DisableControls(1);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 25:
            if (m_StepState == 0) {
                SetDialogSmallText(Text(33));
                FixAllParts();
                LosenPartByClass(ZBWiiBellow::StaticGetClass());
                Controls(STEER, GRAB);
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (GetCurrentPartAndUserData() && IsUserBuilding(GetCurrentUserData())) {
                    SetDialogSmallText(Text(34));
                    Controls(STEER, GRAB);
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 26:
            if (m_StepState == 0) {
                SetStepState(2);
                for (const Point& hint : kBellowsHints) ShowHint(hint.X, hint.Y, true);
            } else if (m_StepState == 2 || m_StepState == 1) {
                // Step 2 judges a bellows that has been let go, step 1 waits for it to be picked
                // up again; the two may alternate until the place is accepted.
                StepPlaceBellows();
            } else if (m_StepState == 3) {
                for (const Point& hint : kBellowsHints) ShowHint(hint.X, hint.Y, false);
                Next();
            }
            break;
        case 27:
            if (m_StepState == 0) {
                SetDialogSmallText(Text(37));
                SetStepState(2);
                Controls(START_STOP, MENU);
            } else if (m_StepState == 2) {
                if (IsRunning()) {
                    Controls(MENU);
                    SetDialogSmallText(Text(38));
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case kLastState:
            if (m_StepState == 0) {
                // This state waits in step 0: text 38 and the running machine stay in view until
                // the step time passes 4, and then the dialog opens.
                if (t > 4.0f) {
                    CloseDialogSmall();
                    OpenDialogBig(Text(39));
                    Controls(GRAB, MENU);
                    SetStepState(2);
                }
            } else if (m_StepState == 3) {
                Finish();
            }
            break;
        default:
            break;
    }
}

// State 8, waiting for the drag: a refused drag (interaction state 21)
// sends the player holding the part back to idle; a drag moves on.
void ZBWiiTutorial1ModeController::StepDragStart() {
    using namespace zbwiitutorial1modecontroller;
    if (!GetCurrentPartAndUserData()) return;
    ZBWiiUserData* user = GetCurrentUserData();
    if (!IsUserDragging(user)) return;
    if (user->GetUserState() == kUserDraggingRefused) {
        // The player was copied to a local above because this call gives up the current pair.
        // Returning with the step unchanged keeps the hint shown and the state waiting for another
        // try.
        ReleaseCurrentPartAndUserData();
        user->SetUserState(ZBWiiUserData::STATE_IDLE);
        return;
    }
    Controls(STEER);
    SetStepState(3);
    ShowHint(kDragHint.X, kDragHint.Y, false);
}

// State 11, second wait: a refused drag moves on; a player who let go takes
// the part again and drags it on.
void ZBWiiTutorial1ModeController::StepRegrab() {
    using namespace zbwiitutorial1modecontroller;
    ZBWiiUserData* user = GetCurrentUserData();
    if (!user) return;
    // Here the refusal is what the lesson waits for, the opposite of StepDragStart. No return is
    // needed: the player is still in the refused state, so the idle test below ends the method.
    if (user->GetUserState() == kUserDraggingRefused) {
        SetDialogSmallText(Text(16));
        Controls(STEER);
        SetStepState(3);
    }
    if (user->GetUserState() != ZBWiiUserData::STATE_IDLE) return;
    ZBWiiPart* part = GetCurrentPart();
    if (!part) return;
    // An idle player gets the same part back and is put into dragging at once, so letting go does
    // not end the exercise; the refusal above does.
    user->SetPartCurrent(part, -1);
    user->SetUserState(kUserDragging);
}

// State 15, waiting for the part on its marked place.
void ZBWiiTutorial1ModeController::StepPlaceTwo() {
    using namespace zbwiitutorial1modecontroller;
    const ZBWiiPart* part = GetCurrentPart();
    if (!part || !GetCurrentUserData()) return;
    const float r = float(part->GetRotationStep());
    const FVector3& p = part->GetPosition();
    // Place and turn must match as a pair. A part at (-2.75, 7.95, 0) is 0.05 from kPlaceUpright
    // and passes at step 0; at step 12 it is measured against kPlaceTurned, 0.2 away, and fails.
    const bool placed = (r == 0.0f && Distance(p, kPlaceUpright) < kPlaceTolerance) ||
                        (r == float(kTurnedStep) && Distance(p, kPlaceTurned) < kPlaceTolerance);
    if (!placed) return;
    SetDialogSmallText(Text(22));
    Controls(GRAB);
    SetStepState(1);
}

// State 26: the bellows let go is judged by its place and turn; a refused
// place waits for the next drag.
void ZBWiiTutorial1ModeController::StepPlaceBellows() {
    using namespace zbwiitutorial1modecontroller;
    // After a rejected drop there is nothing new to judge until the bellows is dragged again;
    // without this step the same resting place would be judged on each tick.
    if (m_StepState == 1) {
        if (GetCurrentPartAndUserData() && IsUserDragging(GetCurrentUserData())) {
            SetStepState(2);
            SetDialogSmallText(Text(35));
            Controls(STEER, GRAB, SPECIAL);
        }
        return;
    }
    const ZBWiiUserData* user = GetCurrentUserData();
    const ZBWiiPart* part = GetCurrentPart();
    // A bellows still in the player's hand is not judged, so passing over the target while
    // dragging does not count.
    if (!user || !part || user->GetPartCurrent()) return;
    const uint32_t r = part->GetRotationStep();
    const float d = Distance(part->GetPosition(), kBellowsPlace);
    // Distance is judged before the turn: 0.2 off is inside the 0.26 tolerance, 0.3 off brings
    // text 35 even when the turn is wrong as well. Text 36 therefore means the place is right and
    // the turn is not.
    if (d >= kBellowsTolerance) {
        SetDialogSmallText(Text(35));
        SetStepState(1);
        Controls(STEER, GRAB, SPECIAL);
    } else if (r == 0 || r == kBellowsTurnedStep) {
        FixAllParts();
        SetStepState(3);
    } else {
        SetDialogSmallText(Text(36));
        SetStepState(1);
        Controls(STEER, GRAB, SPECIAL);
    }
}

// After the last OK: the play mode's own controls back and the level solved.
void ZBWiiTutorial1ModeController::Finish() {
    DisableControls(1);
    // Without a play mode there are no handlers to restore, but the level end is still released.
    if (ZBWiiPlayMode* mode = GetPlayMode()) mode->AddDefaultEventHandler();
    ReleaseLevelEndEvent();
}
