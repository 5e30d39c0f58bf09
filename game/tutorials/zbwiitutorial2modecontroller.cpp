/*
 * Steps a player through tying a rope, laying a belt and connecting a cable, as a state machine
 * that Tick drives once the texts are in. Step 0 of a state sets up, steps 2 and 1 wait, and step
 * 3 leaves through Next, which starts the named state at step 0. States mostly follow in number;
 * the belt states form a loop, where 13 can go to 14 and 14 returns to 13. The helpers below the
 * script read the parts' connect slots to judge what has been joined, and some also change the
 * player's state.
 */
#include "game/tutorials/zbwiitutorial2modecontroller.h"

#include "engine/app/entity.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/text.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiibeltwheel.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiigenerator.h"
#include "game/parts/zbwiihint.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/parts/zbwiiventilator.h"

FIMPLEMENT_CLASS(ZBWiiTutorial2ModeController, ZBWiiTutorialModeController)

namespace zbwiitutorial2modecontroller {
using T = ZBWiiTutorialModeController;
constexpr int32_t GRAB = T::CONTROL_GRAB;
constexpr int32_t SPECIAL = T::CONTROL_SPECIAL;
constexpr int32_t START_STOP = T::CONTROL_START_STOP;
constexpr int32_t MENU = T::CONTROL_MENU;
constexpr int32_t STEER = T::CONTROL_STEER;

// The hint markers: the rope's two ends, the belt, the belt's two ends, the
// ventilator's plug and the generator's socket.
struct Point {
    float X, Y;
};
constexpr Point kRopeHints[2] = {{-5.4f, 7.7f}, {-5.4f, 7.0f}};
constexpr Point kBeltHint = {-4.1f, 3.6f};
constexpr Point kBeltEndHints[2] = {{-6.7f, 6.2f}, {-4.8f, 6.3f}};
constexpr Point kPlugHint = {-1.8f, 4.7f};
constexpr Point kSocketHint = {-3.2f, 3.3f};

// How long the professor waits: after the first start, after the second
// start, while the belt is handed back, before the last dialog.
constexpr float kFirstRunWait = 1.0f;
constexpr float kSecondRunWait = 3.0f;
constexpr float kBeltBackWait = 2.0f;
constexpr float kLastRunWait = 4.0f;

// Compares the class itself, so a derived class does not match, unlike the IsKindOf tests
// elsewhere; a null part gives false.
bool IsExactly(const ZBWiiPart* part, FClass* partClass) { return part && part->GetClass() == partClass; }

// The signed-in player's record, or null.
ZBWiiUserData* DataOf(FUser* user) {
    FObject* data = user ? user->GetUserData() : nullptr;
    // The user's data comes as a plain FObject, and static_cast would not notice a wrong type, so
    // the kind is checked first.
    return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
}
}  // namespace zbwiitutorial2modecontroller

ZBWiiTutorial2ModeController::ZBWiiTutorial2ModeController() : m_TextsLoaded(0) {
    for (FText*& text : m_apTexts) text = nullptr;
}

ZBWiiTutorial2ModeController::~ZBWiiTutorial2ModeController() { StaticReleaseTexts(m_apTexts, kTextCount); }

int ZBWiiTutorial2ModeController::Init(ZBWiiGame* game, int parameter) {
    ZBWiiTutorialModeController::Init(game, parameter);
    m_TextsLoaded = 0;
    LoadTexts(2, m_apTexts, kTextCount, static_cast<HANDLER>(&ZBWiiTutorial2ModeController::EventJobDone));
    return 1;
}

void ZBWiiTutorial2ModeController::EventJobDone(FObject*, void*) {
    for (FText*& text : m_apTexts) FtKeepOfClass(text);
    // Tick does nothing before this is set, so a level that loads first waits in state 1 at step 0
    // for its texts.
    m_TextsLoaded = 1;
}

void ZBWiiTutorial2ModeController::Exit() {
    SetProfessorState(PROFESSOR_IDLE);
    CloseDialogSmall();
    CloseDialogBig();
    StaticReleaseTexts(m_apTexts, kTextCount);
    ZBWiiTutorialModeController::Exit();
}

const wchar_t* ZBWiiTutorial2ModeController::Text(int32_t n) const {
    return n >= 1 && n <= kTextCount ? StaticTextString(m_apTexts[n - 1]) : L"";
}

void ZBWiiTutorial2ModeController::EventLoadLevelDone(FObject*, void*) {
    SetState(1);
    SetStepState(0);
}

void ZBWiiTutorial2ModeController::EventLevelEnd(FObject*, void*) { SetStepState(2); }

void ZBWiiTutorial2ModeController::EventBigDialogClose(FObject*, void* arguments) {
    ZBWiiTutorialModeController::EventBigDialogClose(nullptr, arguments);
    SetStepState(3);
}

void ZBWiiTutorial2ModeController::Controls(int32_t a, int32_t b, int32_t c) {
    // Everything goes off first, so a control left out of the call does not carry over from the
    // state before; zero arguments are skipped.
    DisableControls(1);
    for (int32_t control : {a, b, c}) {
        if (control) EnableControl(control);
    }
}

void ZBWiiTutorial2ModeController::Next(int32_t state) {
    SetState(state);
    SetStepState(0);
}

// Counts occupied slots, not different partners: a rope tied at one end gives 1, at both ends 2,
// even when both lead to the same part. A null part gives 0.
int32_t ZBWiiTutorial2ModeController::StaticConnectedEnds(const ZBWiiPart* part) {
    if (!part) return 0;
    int32_t count = 0;
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotPart(i)) count++;
    }
    return count;
}

// ---- the script --------------------------------------------------------------------------

void ZBWiiTutorial2ModeController::Tick(float dt, uint32_t step) {
    if (!m_TextsLoaded) return;
    ZBWiiTutorialModeController::Tick(dt, step);
    Step(m_State);
}

void ZBWiiTutorial2ModeController::Step(int32_t state) {
    using namespace zbwiitutorial2modecontroller;
    const float t = m_StepStateTime;
    switch (state) {
        // What the lesson is about, and the goal.
        case 1:
        case 2:
            if (m_StepState == 0) {
                OpenDialogBig(Text(state));
                if (state == 1) SetProfessorState(PROFESSOR_IDLE);
                Controls(STEER, GRAB, MENU);
                if (state == 1) {
                    ForEachPart(ZBWiiHint::StaticGetClass(), [](ZBWiiPart* hint) {
                        hint->ClearEntityFlags(FEntity::FLAG_VISIBLE);
                        return true;
                    });
                }
                SetStepState(2);
            } else if (m_StepState == 3) {
                Next(state + 1);
            }
            break;
        // Start the unfinished machine; later (9) with the rope tied, and
        // at the end (18) with everything joined.
        case 3:
        case 9:
        case 18:
            if (m_StepState == 0) {
                // States 9 and 18 find the small dialog still open, showing text 9 or 19 from the
                // state before, which already serves as the prompt.
                if (state == 3) OpenDialogSmall(Text(3));
                Controls(START_STOP, MENU);
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (IsRunning()) {
                    if (state != 3) SetDialogSmallText(Text(state == 9 ? 10 : 20));
                    Controls(MENU);
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next(state + 1);
            }
            break;
        // Watch a moment, then stop is possible again.
        case 4:
        case 10:
            if (m_StepState == 0) {
                SetStepState(2);
            } else if (m_StepState == 2) {
                // Stopping was withdrawn when the run began; it comes back once the step time
                // reaches 1.0 in state 4 or 3.0 in state 10.
                if (t >= (state == 4 ? kFirstRunWait : kSecondRunWait)) {
                    SetDialogSmallText(Text(state == 4 ? 4 : 11));
                    Controls(START_STOP, MENU);
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next(state + 1);
            }
            break;
        case 5:
        case 11:
            if (m_StepState == 0) {
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (GetLevel() && !IsRunning()) {
                    Controls(MENU);
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next(state + 1);
            }
            break;
        // The rope: explained, taken from the bin, tied at both ends.
        case 6:
            if (m_StepState == 0) {
                CloseDialogSmall();
                OpenDialogBig(Text(5));
                Controls(STEER, GRAB, MENU);
                SetStepState(2);
            } else if (m_StepState == 3) {
                Next(7);
            }
            break;
        case 7:
            if (m_StepState == 0) {
                OpenDialogSmall(Text(6));
                FixAllParts();
                Controls(STEER, GRAB, SPECIAL);
                SetStepState(2);
            } else if (m_StepState == 2) {
                // This test can act as well: with a different part current it cancels a cable
                // being laid.
                if (HoldsExactly(ZBWiiRope::StaticGetClass())) {
                    SetDialogSmallText(Text(7));
                    Controls(STEER, GRAB);
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                Next(8);
            }
            break;
        case 8:
            if (m_StepState == 0) {
                Controls(STEER, GRAB);
                for (const Point& hint : kRopeHints) ShowHint(hint.X, hint.Y, true);
                SetStepState(2);
            } else if (m_StepState == 2 || m_StepState == 1) {
                const ZBWiiPart* rope = GetCurrentPart();
                // This break leaves the switch, so with some other part current the tick ends and
                // the step is kept.
                if (!rope || !rope->IsKindOf(ZBWiiRope::StaticGetClass())) break;
                const int32_t ends = StaticConnectedEnds(rope);
                // The step changes at one end and again at two. If both ends are already tied when
                // step 2 looks, text 8 is set in this tick and text 9 in the next, so the state
                // still finishes.
                if (m_StepState == 2 && ends >= 1) {
                    SetDialogSmallText(Text(8));
                    SetStepState(1);
                } else if (m_StepState == 1 && ends == 2) {
                    SetDialogSmallText(Text(9));
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                for (const Point& hint : kRopeHints) ShowHint(hint.X, hint.Y, false);
                Next(9);
            }
            break;
        // The belt: taken, laid from the motor to the generator; a belt on
        // a belt wheel comes back (14).
        case 12:
            if (m_StepState == 0) {
                OpenDialogSmall(Text(12));
                FixAllParts();
                // Must follow FixAllParts, which would otherwise fix the belt again.
                LosenPartByClass(ZBWiiBelt::StaticGetClass());
                Controls(GRAB, MENU);
                ShowHint(kBeltHint.X, kBeltHint.Y, true);
                SetStepState(2);
            } else if (m_StepState == 2) {
                if (HoldsExactly(ZBWiiBelt::StaticGetClass())) SetStepState(3);
            } else if (m_StepState == 3) {
                ShowHint(kBeltHint.X, kBeltHint.Y, false);
                Next(13);
            }
            break;
        case 13:
            if (m_StepState == 0) {
                SetDialogSmallText(Text(13));
                Controls(STEER, GRAB);
                for (const Point& hint : kBeltEndHints) ShowHint(hint.X, hint.Y, true);
                SetStepState(2);
            } else if (m_StepState == 2 || m_StepState == 1) {
                StepBelt();
            } else if (m_StepState == 3) {
                // Reached when the belt was accepted. When StepBelt goes to 14 instead, the hints
                // are left showing for the second try.
                for (const Point& hint : kBeltEndHints) ShowHint(hint.X, hint.Y, false);
                Next(15);
            }
            break;
        case 14:
            if (m_StepState == 0) {
                SetDialogSmallText(Text(15));
                Controls(STEER);
                SetStepState(2);
            } else if (m_StepState == 2) {
                // Runs once, since TakeBeltBack sets step 1 itself whether or not it found a belt.
                TakeBeltBack();
            } else if (m_StepState == 1) {
                // Text 15 stays up until the step time passes 2; state 13 then shows its own
                // prompt and gives grab back.
                if (t > kBeltBackWait) SetStepState(3);
            } else if (m_StepState == 3) {
                Next(13);
            }
            break;
        // The cable: the generator will feed the ventilator.
        case 15:
            if (m_StepState == 0) {
                FixAllParts();
                CloseDialogSmall();
                OpenDialogBig(Text(16));
                Controls(GRAB, MENU);
                SetStepState(2);
            } else if (m_StepState == 3) {
                Next(16);
            }
            break;
        case 16:
            if (m_StepState == 0) {
                OpenDialogSmall(Text(17));
                Controls(STEER, GRAB, MENU);
                ShowHint(kPlugHint.X, kPlugHint.Y, true);
                SetStepState(2);
            } else if (m_StepState == 2) {
                // HoldsExactly is not used here, because on a mismatch it would make a player who
                // is laying a cable let go of it.
                if (GetCurrentPartAndUserData() && IsExactly(GetCurrentPart(), ZBWiiCable::StaticGetClass())) {
                    SetDialogSmallText(Text(18));
                    SetStepState(3);
                    ShowHint(kPlugHint.X, kPlugHint.Y, false);
                    Controls(STEER, GRAB);
                }
            } else if (m_StepState == 3) {
                Next(17);
            }
            break;
        case 17:
            if (m_StepState == 0) {
                Controls(STEER, GRAB);
                ShowHint(kSocketHint.X, kSocketHint.Y, true);
                SetStepState(2);
            } else if (m_StepState == 2) {
                // Looks at the connections in the level and not at the player's hand, so it does
                // not matter who made the last one.
                if (IsVentilatorFed()) {
                    SetDialogSmallText(Text(19));
                    SetStepState(3);
                }
            } else if (m_StepState == 3) {
                ShowHint(kSocketHint.X, kSocketHint.Y, false);
                Next(18);
            }
            break;
        case kLastState:
            if (m_StepState == 0) {
                // The wait sits in step 0, so text 20 and the running machine stay in view until
                // the step time passes 4.
                if (t > kLastRunWait) {
                    CloseDialogSmall();
                    OpenDialogBig(Text(21));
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

int32_t ZBWiiTutorial2ModeController::HoldsExactly(FClass* partClass) {
    using namespace zbwiitutorial2modecontroller;
    if (!GetCurrentPartAndUserData()) return 0;
    if (IsExactly(GetCurrentPart(), partClass)) return 1;
    // Another part is current: a player who is laying a cable lets it go here, and the wanted part
    // can be taken next.
    CancelCable();
    return 0;
}

// The player handling a cable lets it go and loses its marks; the player
// is the one holding it, whoever signed in first.
void ZBWiiTutorial2ModeController::CancelCable() {
    ZBWiiUserData* data = GetCurrentUserData();
    // A player in another state is left alone, so being called tick after tick changes nothing
    // more once the cable has been let go.
    if (!data || data->GetUserState() != kUserLayingCable) return;
    ReleaseCurrentPartAndUserData();
    data->SetUserState(ZBWiiUserData::STATE_IDLE);
    FUser* user = data->GetUser();
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    // Marks are taken off by player index, so the index must come from the player who held the
    // cable.
    if (user && mode) mode->UnMarkAll(FName("Cable"), user->GetUserIndex());
}

// State 13: both ends on the motor and the generator move on; an end on a
// belt wheel sends the belt back (14); one end elsewhere asks for the other.
void ZBWiiTutorial2ModeController::StepBelt() {
    ZBWiiPart* belt = GetCurrentPart();
    if (!belt || !belt->IsKindOf(ZBWiiBelt::StaticGetClass())) return;
    int32_t ends = 0;
    bool onWheel = false;
    for (int i = 0; i < belt->GetConnectSlotCount(); i++) {
        const ZBWiiPart* partner = belt->GetConnectSlotPart(i);
        if (!partner) continue;
        ends++;
        if (partner->GetClass() == ZBWiiBeltWheel::StaticGetClass()) onWheel = true;
    }
    // Step 2 waits for the first end, step 1 for both. With the first end on the motor, text 14
    // asks for the other and step 1 follows; if the second then lands on a wheel, state 14 takes
    // the belt back. Partners that are not exactly belt wheels pass without a check for motor or
    // generator.
    if (m_StepState == 2) {
        if (ends == 0) return;
        if (onWheel) {
            Next(14);
        } else {
            SetDialogSmallText(Text(14));
            SetStepState(1);
        }
        return;
    }
    if (ends != 2) return;
    if (onWheel) Next(14);
    else SetStepState(3);
}

void ZBWiiTutorial2ModeController::TakeBeltBack() {
    ZBWiiPart* belt = GetCurrentPart();
    if (belt && belt->IsKindOf(ZBWiiBelt::StaticGetClass())) {
        // Holds the belt through the calls below, since breaking its connections may drop
        // references to it; the partner is held for the same reason.
        FHold holdBelt(belt);
        const FName beltSlot("Belt");
        for (int i = 0; i < belt->GetConnectSlotCount(); i++) {
            ZBWiiPart* partner = belt->GetConnectSlotPart(i);
            if (!partner) continue;
            FHold holdPartner(partner);
            belt->Disconnect(i);
            for (int j = 0; j < partner->GetConnectSlotCount(); j++) {
                // Slots of other systems are left as they are, so a partner keeps its rope or
                // cable.
                if (partner->GetConnectSlotSystem(j) != beltSlot) continue;
                if (ZBWiiPart* other = partner->GetConnectSlotPart(j)) {
                    // Both sides have to be cleared. The far slot's number is read from the
                    // partner's slot, so this comes before the partner's own Disconnect, which
                    // would remove that link.
                    other->Disconnect(partner->GetConnectSlotPartSlot(j));
                }
                partner->Disconnect(j);
            }
        }
        ZBWiiUserData* holder = GetCurrentUserData();
        // The loop below finds the player by the belt being the current part, so the belt has to
        // be put back in hand first.
        if (holder) holder->SetPartCurrent(belt, -1);
        FUserManager* users = FtGetUserManager();
        ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
        if (users) {
            FLocked locked(users);
            for (int u = 0; u < users->GetUserCount(); u++) {
                FUser* user = users->GetUser(u);
                ZBWiiUserData* data = zbwiitutorial2modecontroller::DataOf(user);
                if (!data || data->GetPartCurrent() != belt) continue;
                // Marks the belt slots under the index of the player who holds the belt, then puts
                // that player back into laying it; the search stops at the first match.
                if (mode) mode->MarkConnections(beltSlot, user->GetUserIndex(), ZBWiiPart::SLOT_SOCKET, nullptr, nullptr);
                data->SetUserState(kUserLayingBelt);
                break;
            }
        }
    }
    // Set even when no belt was found, so state 14 goes on to its wait instead of coming back here
    // on the next tick.
    SetStepState(1);
}

// Some ventilator's cable ends at a generator.
bool ZBWiiTutorial2ModeController::IsVentilatorFed() {
    // Follows two links: from a ventilator's slot to a cable, and from the cable's slots to a
    // generator. A cable slot that leads back to the ventilator does not count, as that is no
    // generator. The flag is not cleared again, so one fed ventilator among several is enough.
    bool fed = false;
    FClass* cableClass = ZBWiiCable::StaticGetClass();
    FClass* generatorClass = ZBWiiGenerator::StaticGetClass();
    ForEachPart(ZBWiiVentilator::StaticGetClass(), [&](ZBWiiPart* fan) {
        for (int i = 0; i < fan->GetConnectSlotCount(); i++) {
            const ZBWiiPart* cable = fan->GetConnectSlotPart(i);
            if (!cable || !cable->IsKindOf(cableClass)) continue;
            for (int j = 0; j < cable->GetConnectSlotCount(); j++) {
                const ZBWiiPart* end = cable->GetConnectSlotPart(j);
                if (end && end->IsKindOf(generatorClass)) fed = true;
            }
        }
        return true;
    });
    return fed;
}

// After the last OK: the play mode's own controls back and the level solved.
void ZBWiiTutorial2ModeController::Finish() {
    DisableControls(1);
    // Without a play mode there are no handlers to put back, but the level end is released all the
    // same.
    if (ZBWiiPlayMode* mode = GetPlayMode()) mode->AddDefaultEventHandler();
    ReleaseLevelEndEvent();
}
