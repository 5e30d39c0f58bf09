/*
 * Drives a tutorial as a state machine: m_State picks the case in Step, and m_StepState the phase
 * within it, where 0 enters, 2 waits and 3 leaves. Phase 1 is used by the placement states alone,
 * after a misplaced part. Tick runs one Step per call once the texts are in, so a phase change
 * takes effect on the next Tick. The level and dialog events write the same two fields, and
 * closing a big dialog is what ends its wait. The part choices and placements read the player's
 * interaction state and the part last handled.
 */
#include "game/tutorials/zbwiitutorial3modecontroller.h"

#include "engine/app/entity.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiiaxle.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiigravitymachine.h"
#include "game/parts/zbwiihint.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipowersocketbutton.h"
#include "game/parts/zbwiitubecurved.h"
#include "game/parts/zbwiitubestraight.h"
#include "game/parts/zbwiiuserdata.h"
#include "platform/mtx/mtx.h"

FIMPLEMENT_CLASS(ZBWiiTutorial3ModeController, ZBWiiTutorialModeController)

const FVector3 ZBWiiTutorial3ModeController::kAxlePlace(-5.25f, 10.0f, 0.0f);
const FVector3 ZBWiiTutorial3ModeController::kStraightTubePlace(-1.0f, 5.5f, 0.0f);
const FVector3 ZBWiiTutorial3ModeController::kCurvedTubePlace(0.75f, 5.5f, 0.0f);

namespace zbwiitutorial3modecontroller {
using T = ZBWiiTutorial3ModeController;
constexpr int32_t GRAB = T::CONTROL_GRAB;
constexpr int32_t SPECIAL = T::CONTROL_SPECIAL;
constexpr int32_t START_STOP = T::CONTROL_START_STOP;
constexpr int32_t MENU = T::CONTROL_MENU;
constexpr int32_t STEER = T::CONTROL_STEER;

// Only x and y are kept, because ShowHint finds a marker by these two. The values must match the
// marker positions in the level.
struct Point {
    float X, Y;
};
// The hint markers: around the form's hole for the axle, around the lower
// tube's open end, the joint the straight tube makes, around the curved
// tube's place, and by the gravity machine.
constexpr Point kAxleHints[3] = {{-5.0f, 11.0f}, {-3.8f, 9.9f}, {-5.0f, 8.5f}};
constexpr Point kStraightTubeHints[4] = {{-1.3f, 4.4f}, {-0.6f, 4.5f}, {-1.3f, 6.6f}, {-0.5f, 6.6f}};
constexpr Point kJointHint = {-2.1f, 6.0f};
constexpr Point kCurvedTubeHints[6] = {{1.4f, 6.3f}, {1.1f, 5.1f}, {0.6f, 4.8f},
                                       {1.5f, 5.6f}, {-0.3f, 6.5f}, {0.1f, 4.5f}};
constexpr Point kCableHint = {-2.8f, 7.2f};

// The distance of the part from its place, as the platform's vector library measures it.
float Distance(const FVector3& position, const FVector3& place) {
    // z counts as well, so a part off the z = 0 plane is further from its place. An axle at (-5.0,
    // 10.0, 0) lies 0.25 from kAxlePlace.
    const Vec d{position.x - place.x, position.y - place.y, position.z - place.z};
    return C_VECMag(&d);
}

// The part is exactly of the class, not of a class derived from it.
bool IsExactly(const ZBWiiPart* part, FClass* cls) { return part && part->GetClass() == cls; }

// The partners of the part's connect slots that are parts, in slot order.
template <typename VISIT>
void ForEachConnectedEnd(const ZBWiiPart* part, VISIT visit) {
    // Visits per slot, not per partner: a part joined through two slots is visited twice. Callers
    // must therefore not depend on a single visit; the power check only ORs its results.
    for (int slot = 0; slot < part->GetConnectSlotCount(); slot++) {
        ZBWiiPart* partner = part->GetConnectSlotPart(slot);
        if (partner && partner->IsKindOf(ZBWiiPart::StaticGetClass())) visit(partner);
    }
}
}  // namespace zbwiitutorial3modecontroller

ZBWiiTutorial3ModeController::ZBWiiTutorial3ModeController() : m_TextsLoaded(0) {
    // The entries must be null from the start, because Init and the destructor both hand the whole
    // array to StaticReleaseTexts, possibly before anything was loaded.
    for (FText*& text : m_apTexts) text = nullptr;
}

ZBWiiTutorial3ModeController::~ZBWiiTutorial3ModeController() { StaticReleaseTexts(m_apTexts, kTextCount); }

int ZBWiiTutorial3ModeController::Init(ZBWiiGame* game, int parameter) {
    ZBWiiTutorialModeController::Init(game, parameter);
    // The flag goes down before the old texts are released and the load begins. Lowering it after
    // LoadTexts could wipe out a completion that had already been reported, and Tick would then
    // wait for good.
    m_TextsLoaded = 0;
    StaticReleaseTexts(m_apTexts, kTextCount);
    LoadTexts(3, m_apTexts, kTextCount, static_cast<HANDLER>(&ZBWiiTutorial3ModeController::EventJobDone));
    return 1;
}

// The flag is raised last, after each entry has gone through FtKeepOfClass, so the script never
// reads an entry that has not been checked.
void ZBWiiTutorial3ModeController::EventJobDone(FObject*, void*) {
    for (FText*& text : m_apTexts) FtKeepOfClass(text);
    m_TextsLoaded = 1;
}

// The dialogs are closed before the texts are released, so neither is still open when the strings
// it was given go away.
void ZBWiiTutorial3ModeController::Exit() {
    SetProfessorState(PROFESSOR_IDLE);
    CloseDialogSmall();
    CloseDialogBig();
    StaticReleaseTexts(m_apTexts, kTextCount);
    ZBWiiTutorialModeController::Exit();
}

// Numbers start at 1, so Text(1) reads entry 0. A number outside 1 to kTextCount gives an empty
// string instead of reading past the array.
const wchar_t* ZBWiiTutorial3ModeController::Text(int32_t n) const {
    return n >= 1 && n <= kTextCount ? StaticTextString(m_apTexts[n - 1]) : L"";
}

// Starts the script from the top. If the texts are still loading, state 1 simply stays in phase 0
// until Tick lets it run.
void ZBWiiTutorial3ModeController::EventLoadLevelDone(FObject*, void*) {
    SetState(1);
    SetStepState(0);
}

void ZBWiiTutorial3ModeController::EventLevelEnd(FObject*, void*) { SetStepState(2); }

// Phase 3 is set whatever the current state is. The big dialog states have no test of their own in
// phase 2, so without this call they would never move on.
void ZBWiiTutorial3ModeController::EventBigDialogClose(FObject*, void* arguments) {
    ZBWiiTutorialModeController::EventBigDialogClose(nullptr, arguments);
    SetStepState(3);
}

// The groups given are the complete set, not an addition: Controls(GRAB, MENU) after
// Controls(STEER, GRAB, MENU) turns steering off. A 0 is skipped, and Controls() with no group
// leaves every control off.
void ZBWiiTutorial3ModeController::Controls(int32_t a, int32_t b, int32_t c, int32_t d) {
    DisableControls(1);
    for (int32_t control : {a, b, c, d}) {
        if (control) EnableControl(control);
    }
}

// A negative number means the following state, so Next() in state 4 gives 5, while Next(10) jumps.
// Going back to phase 0 makes the new state run its entry work on the next Tick.
void ZBWiiTutorial3ModeController::Next(int32_t state) {
    SetState(state < 0 ? m_State + 1 : state);
    SetStepState(0);
}

void ZBWiiTutorial3ModeController::HideAllHints() {
    ForEachPart(ZBWiiHint::StaticGetClass(), [](ZBWiiPart* hint) {
        hint->ClearEntityFlags(FEntity::FLAG_VISIBLE);
        return true;
    });
}

// A player laying a cable while a part is to be chosen or taken again drops
// it: that player is sent back to idle and loses the cable's marks.
void ZBWiiTutorial3ModeController::CancelCable() {
    // Callers use this for any interaction that does not count, so the check for kUserCable keeps
    // other activities undisturbed. The user is fetched before the release because its state and
    // marks are still to be reset afterwards.
    ZBWiiUserData* user = GetCurrentUserData();
    if (!user || user->GetUserState() != kUserCable) return;
    ReleaseCurrentPartAndUserData();
    user->SetUserState(ZBWiiUserData::STATE_IDLE);
    const FUser* owner = user->GetUser();
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    if (mode && owner) mode->UnMarkAll(FName("Cable"), owner->GetUserIndex());
}

// Called on entry to states 9, 15 and 19, when the current part is still the one StepPartChoice
// has just refused.
void ZBWiiTutorial3ModeController::TakeBack() {
    ZBWiiPart* part = GetCurrentPart();
    ZBWiiUserData* user = GetCurrentUserData();
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    if (!mode || !part) return;
    mode->HidePart(part, user);
}

// Follows two joints: from a gravity machine to a cable, then from that cable to a socket button.
// A cable joined only to the machine gives false, and one complete connection on any machine is
// enough.
bool ZBWiiTutorial3ModeController::IsGravityMachinePowered() {
    using namespace zbwiitutorial3modecontroller;
    bool powered = false;
    FClass* cable = ZBWiiCable::StaticGetClass();
    FClass* socket = ZBWiiPowerSocketButton::StaticGetClass();
    ForEachPart(ZBWiiGravityMachine::StaticGetClass(), [&](ZBWiiPart* machine) {
        ForEachConnectedEnd(machine, [&](ZBWiiPart* end) {
            if (!end->IsKindOf(cable)) return;
            ForEachConnectedEnd(end, [&](ZBWiiPart* other) { powered |= other->IsKindOf(socket); });
        });
        return true;
    });
    return powered;
}

void ZBWiiTutorial3ModeController::ShowHints(int32_t state, bool shown) {
    using namespace zbwiitutorial3modecontroller;
    // Any state other than 10 and 16 gets the curved tube's markers. The counts below repeat the
    // array sizes, so a marker added to an array needs its count changed too.
    const Point* hints = state == 10 ? kAxleHints : state == 16 ? kStraightTubeHints : kCurvedTubeHints;
    const int count = state == 10 ? 3 : state == 16 ? 4 : 6;
    for (int i = 0; i < count; i++) ShowHint(hints[i].X, hints[i].Y, shown);
}

// ---- the script --------------------------------------------------------------------------

void ZBWiiTutorial3ModeController::Tick(float dt, uint32_t step) {
    // Returning before the base's Tick also holds back the base's own work until the texts are in.
    if (!m_TextsLoaded) return;
    ZBWiiTutorialModeController::Tick(dt, step);
    Step(m_State);
}

void ZBWiiTutorial3ModeController::Step(int32_t state) {
    using namespace zbwiitutorial3modecontroller;
    const float t = m_StepStateTime;
    switch (state) {
        // Big dialogs: their OK moves on.
        case 1:
        case 2:
        case 6:
        case 7:
        case 24:
        case 25:
            if (m_StepState == 0) {
                if (state == 6 || state == 24 || state == 25) CloseDialogSmall();
                // States 24 and 25 use the sum: 24 + 3 shows text 27 and 25 + 3 shows text 28. The
                // other states have their numbers listed.
                OpenDialogBig(Text(state == 1 ? 1 : state == 2 ? 2 : state == 6 ? 5 : state == 7 ? 6 : state + 3));
                if (state == 1) {
                    SetProfessorState(PROFESSOR_IDLE);
                    Controls(STEER, GRAB, MENU);
                    HideAllHints();
                } else if (state == 2) {
                    Controls(GRAB, MENU);
                } else if (state == 6 || state == 7) {
                    Controls(STEER, GRAB, MENU);
                }
                SetStepState(2);
            } else if (m_StepState == 3) {
                // State 8 only replaces the text of the small dialog, so the dialog has to be
                // opened here first. It then stays open through the choices and runs until state
                // 24 closes it.
                if (state == 7) OpenDialogSmall(Text(7));
                Next();
            }
            break;
        // Start: a run; the professor's remark a while after the start; stop.
        case 3:
        case 11:
        case 21:
            if (m_StepState == 0) {
                // Only big dialogs came before state 3, so the small one must be opened here. In
                // states 11 and 21 it is already open and keeps its last text until the run
                // starts.
                if (state == 3) OpenDialogSmall(Text(3));
                Controls(START_STOP, MENU);
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (IsRunning()) {
                    if (state != 3) SetDialogSmallText(Text(state == 11 ? 12 : 25));
                    // Start/stop is off from here until the remark in the next state, so the
                    // player cannot end the run before reading it.
                    Controls(MENU);
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 4:
        case 12:
        case 22:
            if (m_StepState == 0) {
                SetStepState(2);
            } else if (m_StepState == 2) {
                // The run lasts at least this long before it can be stopped: 3 seconds in state
                // 22, 2 seconds in states 4 and 12.
                if (t >= (state == 22 ? 3.0f : 2.0f)) {
                    SetDialogSmallText(Text(state == 4 ? 4 : state == 12 ? 13 : 26));
                    Controls(START_STOP, MENU);
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 5:
        case 13:
        case 23:
            if (m_StepState == 0) {
                SetStepState(2);
            } else if (m_StepState == 2) {
                // The first stop keeps start/stop and the menu until the next dialog.
                if (GetLevel() && !IsRunning()) {
                    // A missing level does not count as a stopped run; the wait simply goes on.
                    if (state != 5) Controls(MENU);
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        // The part choices.
        case 8:
        case 14:
        case 18:
            if (m_StepState == 0) {
                SetDialogSmallText(Text(state == 8 ? 7 : state == 14 ? 14 : 19));
                FixAllParts();
                Controls(STEER, GRAB, SPECIAL, MENU);
                SetStepState(2);
            } else if (m_StepState == 2) {
                StepPartChoice(state);
            } else if (m_StepState == 3) {
                // Skips the wrong-part state in between: a right choice in state 8 goes to 10. The
                // wrong choice does not come through here, as StepPartChoice jumps to 9 itself.
                Next(state + 2);
            }
            break;
        // A wrong part: back into the bin, two seconds of text, the choice again.
        case 9:
        case 15:
        case 19:
            if (m_StepState == 0) {
                SetDialogSmallText(Text(state == 9 ? 8 : state == 15 ? 15 : 20));
                TakeBack();
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (t > 2.0f) SetStepState(3);
            } else if (m_StepState == 3) {
                // Back to the choice, for example from 15 to 14, whose entry puts up its text and
                // its controls again.
                Next(state - 1);
            }
            break;
        // The placements.
        case 10:
        case 16:
        case 20:
            if (m_StepState == 0) {
                // State 18 leaves its controls alone when a part is chosen, so the set for the
                // curved tube is made here. For states 10 and 16 StepPartChoice has already done
                // it.
                if (state == 20) Controls(STEER, GRAB, MENU);
                ShowHints(state, true);
                SetStepState(2);
            } else if (m_StepState == 2) {
                StepPlacement(state);
            } else if (m_StepState == 1) {
                // StepPlacement sets phase 1 after a misplaced part, and StepPickUpAgain returns
                // to phase 2 once the part is taken again.
                StepPickUpAgain(state);
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 17:
            if (m_StepState == 0) {
                ShowHint(kJointHint.X, kJointHint.Y, true);
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (t >= 3.0f) {
                    ShowHint(kJointHint.X, kJointHint.Y, false);
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 26:
            if (m_StepState == 0) {
                OpenDialogSmall(Text(29));
                Controls(STEER, GRAB);
                ShowHint(kCableHint.X, kCableHint.Y, true);
                FixAllParts();
                // Must follow FixAllParts, which would otherwise fix the cable again. Only the
                // cable is loosened, so the finished machine stays as built.
                LosenPartByClass(ZBWiiCable::StaticGetClass());
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (IsGravityMachinePowered()) {
                    SetDialogSmallText(Text(30));
                    Controls(STEER, START_STOP);
                    SetStepState(3);
                    ShowHint(kCableHint.X, kCableHint.Y, false);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case 27:
            if (m_StepState == 0) {
                Controls(START_STOP, MENU);
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (IsRunning()) {
                    SetDialogSmallText(Text(31));
                    Controls(MENU);
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next();
            }
            break;
        case kLastState:
            if (m_StepState == 0) {
                // Here phase 0 itself waits, so the running machine and text 31 are seen for four
                // seconds before the closing dialog covers them.
                if (t > 4.0f) {
                    CloseDialogSmall();
                    OpenDialogBig(Text(32));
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

// A part taken while the choice waits: the right class goes on to its
// place, the wrong one back into the bin; a cable being laid is dropped.
void ZBWiiTutorial3ModeController::StepPartChoice(int32_t state) {
    using namespace zbwiitutorial3modecontroller;
    if (!GetCurrentPartAndUserData()) return;
    const ZBWiiUserData* user = GetCurrentUserData();
    const ZBWiiPart* part = GetCurrentPart();
    if (!user || !part) return;
    // For the axle, its own interaction state or building counts; for the tubes, building or
    // dragging does. Anything else is no choice yet, and only a cable being laid is interrupted.
    const bool counts = state == 8 ? user->GetUserState() == kUserAxle || IsUserBuilding(user)
                                   : IsUserBuilding(user) || IsUserDragging(user);
    if (!counts) {
        CancelCable();
        return;
    }
    FClass* right = state == 8    ? ZBWiiAxle::StaticGetClass()
                    : state == 14 ? ZBWiiTubeStraight::StaticGetClass()
                                  : ZBWiiTubeCurved::StaticGetClass();
    if (IsExactly(part, right)) {
        SetDialogSmallText(Text(state == 8 ? 9 : state == 14 ? 16 : 21));
        if (state != 18) Controls(STEER, GRAB);
        SetStepState(3);
    } else {
        if (state != 18) Controls();
        // Leads to the state that takes the part back, for example from 14 to 15. Phase 3 is not
        // used on this path, since it would lead to the placement.
        Next(state + 1);
    }
}

// The part accepted by the choice, judged once its player puts it down.
void ZBWiiTutorial3ModeController::StepPlacement(int32_t state) {
    using namespace zbwiitutorial3modecontroller;
    ZBWiiUserData* user = GetCurrentUserData();
    if (!user) return;
    const int32_t interaction = user->GetUserState();
    // Steering is given only in these interaction states; in all others the player has just the
    // grab control. This is set anew on each Tick while the part is held.
    if (interaction == kUserBuildingLast || interaction == kUserDraggingRefused ||
        (state == 10 && interaction == kUserAxlePrecise)) {
        Controls(GRAB, STEER);
    } else {
        Controls(GRAB);
    }
    // While the player still holds a part there is nothing to judge. Once it is put down, the
    // controller's own current part still names it, and that one is measured below.
    if (user->GetPartCurrent()) return;
    const ZBWiiPart* part = GetCurrentPart();
    if (!part) return;
    if (state != 20) Controls();
    const float d = Distance(part->GetPosition(), state == 10   ? kAxlePlace
                                                  : state == 16 ? kStraightTubePlace
                                                                : kCurvedTubePlace);
    // The rotation matters only for the tubes. A straight tube fits at step 1 or 3, a curved one
    // between 1.9 and 2.1, which for whole steps means 2. A curved tube exactly at the tolerance
    // still passes; the other parts must be nearer.
    const float r = float(part->GetRotationStep());
    bool accepted = false;
    if (state == 10) accepted = d < kPlaceTolerance;
    else if (state == 16) accepted = d < kPlaceTolerance && (r == 1.0f || r == 3.0f);
    else accepted = d <= kPlaceTolerance && r >= 1.9f && r <= 2.1f;
    if (accepted) {
        SetDialogSmallText(Text(state == 10 ? 11 : state == 16 ? 18 : 24));
        Controls(STEER, MENU);
        // The hints are hidden only on success. After a misplacement they stay up, so the retry
        // does not need phase 0 again.
        SetStepState(3);
        ShowHints(state, false);
        return;
    }
    if (state == 10) {
        SetDialogSmallText(Text(10));
        FixAllParts();
        LosenPartByClassAll(ZBWiiAxle::StaticGetClass());
    } else if (state == 16) {
        FClass* straight = ZBWiiTubeStraight::StaticGetClass();
        SetDialogSmallText(Text(17));
        // The order matters: fix everything, loosen all straight tubes, then fix again the two at
        // the upper and lower positions. Otherwise the player could pull those out while retrying.
        FixAllParts();
        LosenPartByClassAll(straight);
        FixPartByClassAndPos(straight, kUpperTubeX, kUpperTubeY);
        FixPartByClassAndPos(straight, kLowerTubeX, kLowerTubeY);
    } else {
        FClass* curved = ZBWiiTubeCurved::StaticGetClass();
        // Text 22 is for a wrong place, 23 for a wrong turn: when the distance is within
        // tolerance, only the rotation can have failed the test.
        SetDialogSmallText(Text(d > kPlaceTolerance ? 22 : 23));
        FixAllParts();
        LosenPartByClassAll(curved);
        FixPartByClassAndPos(curved, kElbowX, kElbowY);
    }
    SetStepState(1);
    Controls(GRAB);
}

// After a misplaced part: waits for its player to take the part again.
void ZBWiiTutorial3ModeController::StepPickUpAgain(int32_t state) {
    using namespace zbwiitutorial3modecontroller;
    if (!GetCurrentPartAndUserData()) return;
    const ZBWiiUserData* user = GetCurrentUserData();
    const ZBWiiPart* part = GetCurrentPart();
    if (!user || !part) return;
    if (state == 10) {
        // Narrower than the choice in state 8: building alone is not enough here, the player must
        // be in the axle's own state.
        if (user->GetUserState() != kUserAxle) {
            CancelCable();
            return;
        }
        // A part of another class is ignored instead of being sent to the bin; the script goes on
        // waiting.
        if (!IsExactly(part, ZBWiiAxle::StaticGetClass())) return;
        SetDialogSmallText(Text(9));
    } else {
        if (!IsUserBuilding(user) && !IsUserDragging(user)) {
            CancelCable();
            return;
        }
        if (!IsExactly(part, state == 16 ? ZBWiiTubeStraight::StaticGetClass() : ZBWiiTubeCurved::StaticGetClass())) {
            return;
        }
        SetDialogSmallText(Text(state == 16 ? 16 : 21));
    }
    Controls(GRAB);
    SetStepState(2);
}

// After the last OK: the play mode's own controls back and the level solved.
void ZBWiiTutorial3ModeController::Finish() {
    // The tutorial's controls go off before the play mode's handler is added. Without a play mode
    // that step is skipped, but the level end is still released.
    DisableControls(1);
    if (ZBWiiPlayMode* mode = GetPlayMode()) mode->AddDefaultEventHandler();
    ReleaseLevelEndEvent();
}
