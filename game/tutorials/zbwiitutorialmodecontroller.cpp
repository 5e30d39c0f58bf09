/*
 * Runs the shared machinery behind scripted tutorial lessons: timers, dialogs, input groups, part
 * handling, the professor and the end of the level. Scripts derived from the class set the state
 * and step, and the base Tick only ages the two timers. Most methods go through the game pointer
 * and do little or nothing when the game, screen, mode or level is absent. Dialogs and controls
 * each keep a record (last text and dialog kind, control mask) from which they can be set up
 * again. Part methods share ForEachPart and differ in when their visitor stops. Held parts and
 * players are remembered uncounted, so they are read back through GetCurrentPart and
 * GetCurrentUserData, which check them first.
 */
#include "game/tutorials/zbwiitutorialmodecontroller.h"

#include <cstdio>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiihint.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuicontextmessagesmall.h"

FIMPLEMENT_CLASS(ZBWiiTutorialModeController, ZBWiiModeController)

namespace zbwiitutorialmodecontroller {
using HANDLER = FObject::HANDLER;

// The handlers are play mode methods cast to the base handler type, which is valid only when the
// receiver really is a ZBWiiPlayMode. EnableControl therefore takes its receiver from GetPlayMode,
// which checks the class.
struct Binding {
    const char* Event;
    HANDLER Handler;
};

// The play mode's handlers of each control group, in the order they are bound.
const Binding kGrab[] = {{"GrabStart", static_cast<HANDLER>(&ZBWiiPlayMode::EventGrabStart)},
                         {"GrabStop", static_cast<HANDLER>(&ZBWiiPlayMode::EventGrabStop)}};
const Binding kSpecial[] = {{"SpecialDown", static_cast<HANDLER>(&ZBWiiPlayMode::EventSpecialDown)},
                            {"Shake", static_cast<HANDLER>(&ZBWiiPlayMode::EventShake)}};
const Binding kStartStop[] = {{"StartStop", static_cast<HANDLER>(&ZBWiiPlayMode::EventStartStop)}};
const Binding kMenu[] = {{"Menu", static_cast<HANDLER>(&ZBWiiPlayMode::EventMenu)}};
const Binding kSteer[] = {{"Minus", static_cast<HANDLER>(&ZBWiiPlayMode::EventMinus)},
                          {"Plus", static_cast<HANDLER>(&ZBWiiPlayMode::EventPlus)},
                          {"Steer", static_cast<HANDLER>(&ZBWiiPlayMode::EventSteer)}};

// Control holds a single bit of the control mask. Count is written by hand and has to match the
// length of the array, since EnableControl indexes Bindings up to it.
struct Group {
    int32_t Control;
    const Binding* Bindings;
    int Count;
};
// The row order is also the order in which EnableControlsFromMask binds the groups again. A new
// control group needs a row here, because a value without one is ignored by EnableControl.
const Group kGroups[] = {
    {ZBWiiTutorialModeController::CONTROL_GRAB, kGrab, 2},
    {ZBWiiTutorialModeController::CONTROL_SPECIAL, kSpecial, 2},
    {ZBWiiTutorialModeController::CONTROL_START_STOP, kStartStop, 1},
    {ZBWiiTutorialModeController::CONTROL_MENU, kMenu, 1},
    {ZBWiiTutorialModeController::CONTROL_STEER, kSteer, 3},
};

const wchar_t* NonNull(const wchar_t* text) { return text ? text : L""; }

// The part's position is within the tolerance of (x, y), strictly, in single precision.
bool Near(const ZBWiiPart* part, float x, float y) {
    // With the tolerance of 0.05, a place at x = -4.25 accepts positions between -4.30 and -4.20,
    // both ends excluded; y works the same way and both axes must pass.
    const float tolerance = ZBWiiTutorialModeController::kPositionTolerance;
    const FVector3& position = part->GetPosition();
    const float left = x - tolerance;
    const float right = x + tolerance;
    const float bottom = y - tolerance;
    const float top = y + tolerance;
    return left < position.x && position.x < right && bottom < position.y && position.y < top;
}
}  // namespace zbwiitutorialmodecontroller

ZBWiiTutorialModeController::ZBWiiTutorialModeController()
    : m_State(0),
      m_StepState(0),
      m_StateTime(0.0f),
      m_StepStateTime(0.0f),
      m_ControlMask(0),
      m_DialogState(DIALOG_NONE),
      m_pCurrentPart(nullptr),
      m_pCurrentUserData(nullptr),
      m_StartStopEnabled(0),
      m_CurrentPartIndex(-1),
      m_CurrentPartSerial(0),
      m_CurrentUserDataIndex(-1),
      m_CurrentUserDataSerial(0) {}

ZBWiiTutorialModeController::~ZBWiiTutorialModeController() {}

// Reports 1 whatever the base's Init returns.
int ZBWiiTutorialModeController::Init(ZBWiiGame* game, int parameter) {
    ZBWiiModeController::Init(game, parameter);
    return 1;
}

void ZBWiiTutorialModeController::Exit() { ZBWiiModeController::Exit(); }

// The timers grow before a derived script runs its step, if the script calls this first. A state
// entered in that step starts at 0 and sees its first dt on the next tick.
void ZBWiiTutorialModeController::Tick(float dt, uint32_t step) {
    ZBWiiModeController::Tick(dt, step);
    m_StateTime += dt;
    m_StepStateTime += dt;
}

// Leaves the step and its timer as they are, so a script that wants the new state to begin at step
// 0 also calls SetStepState(0).
void ZBWiiTutorialModeController::SetState(int32_t state) {
    m_State = state;
    m_StateTime = 0.0f;
}

void ZBWiiTutorialModeController::SetStepState(int32_t stepState) {
    m_StepState = stepState;
    m_StepStateTime = 0.0f;
}

// ---- dialogs ---------------------------------------------------------------------------

void ZBWiiTutorialModeController::OpenDialogBig(const wchar_t* text) {
    text = zbwiitutorialmodecontroller::NonNull(text);
    // Copied before the box is touched: the text may be the one kept here.
    const FString kept(text);
    auto* box = m_pGame ? dynamic_cast<ZBWiiUIContextMessage*>(m_pGame->GetUIContext(kScreenMessage)) : nullptr;
    if (!box) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Tutorial: the game has no message box; the dialog \"%ls\" is skipped.\n",
               static_cast<const wchar_t*>(kept));
    } else {
        // Set before the box is shown. The change flag is added with OR so that other changes
        // already pending on the box are kept.
        box->m_Parts.m_ButtonMask = kDialogButtons;
        box->m_Parts.m_ChangeFlags |= kDialogButtonsChanged;
        box->SetMessageText(kept);
        // A negative event id is skipped both here and in CloseDialogBig, so binding and unbinding
        // stay paired.
        if (ZBWiiUIContextMessage::EventIDOkButtonPressed >= 0) {
            box->AddEventHandler(ZBWiiUIContextMessage::EventIDOkButtonPressed, this,
                                 static_cast<HANDLER>(&ZBWiiTutorialModeController::EventBigDialogClose));
        }
        m_pGame->NextUIContext(0, kScreenMessage, 0);
    }
    // Recorded even when no box was found, so the dialog state and RestoreLastDialog follow what
    // the script asked for.
    m_LastDialogText = kept;
    m_DialogState = DIALOG_BIG;
}

// The last text survives closing, but the state becomes none, so a later RestoreLastDialog opens
// nothing.
void ZBWiiTutorialModeController::CloseDialogBig() {
    auto* box = m_pGame ? dynamic_cast<ZBWiiUIContextMessage*>(m_pGame->GetUIContext(kScreenMessage)) : nullptr;
    if (box) {
        if (ZBWiiUIContextMessage::EventIDOkButtonPressed >= 0) {
            box->RemoveEventHandler(ZBWiiUIContextMessage::EventIDOkButtonPressed, this,
                                    static_cast<HANDLER>(&ZBWiiTutorialModeController::EventBigDialogClose));
        }
        // The outro is started only from the shown state; a box in another state is not touched,
        // so closing twice does not restart it from there.
        if (box->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) box->PlayOutro();
    }
    m_DialogState = DIALOG_NONE;
}

// OpenDialogBig binds this virtual method by pointer, so a script's override is what runs on OK.
// An override still has to reach CloseDialogBig, or the handler stays bound and the state stays
// big.
void ZBWiiTutorialModeController::EventBigDialogClose(FObject*, void*) { CloseDialogBig(); }

// No handler is bound for the balloon, unlike the big box, so the script itself decides when to
// call CloseDialogSmall.
void ZBWiiTutorialModeController::OpenDialogSmall(const wchar_t* text) {
    const FString kept(zbwiitutorialmodecontroller::NonNull(text));
    auto* balloon =
        m_pGame ? dynamic_cast<ZBWiiUIContextMessageSmall*>(m_pGame->GetUIContext(kScreenMessageSmall)) : nullptr;
    if (!balloon) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Tutorial: the game has no speech balloon; the dialog \"%ls\" is skipped.\n",
               static_cast<const wchar_t*>(kept));
    } else {
        balloon->SetMessageText(kept);
        m_pGame->NextUIContext(0, kScreenMessageSmall, 0);
    }
    m_LastDialogText = kept;
    m_DialogState = DIALOG_SMALL;
}

// The dialog state is left alone: with the balloon open, RestoreLastDialog brings back the new
// text, while with no dialog open the text is merely stored.
void ZBWiiTutorialModeController::SetDialogSmallText(const wchar_t* text) {
    const FString kept(zbwiitutorialmodecontroller::NonNull(text));
    auto* balloon =
        m_pGame ? dynamic_cast<ZBWiiUIContextMessageSmall*>(m_pGame->GetUIContext(kScreenMessageSmall)) : nullptr;
    if (balloon) balloon->SetMessageText(kept);
    m_LastDialogText = kept;
}

void ZBWiiTutorialModeController::CloseDialogSmall() {
    auto* balloon =
        m_pGame ? dynamic_cast<ZBWiiUIContextMessageSmall*>(m_pGame->GetUIContext(kScreenMessageSmall)) : nullptr;
    if (balloon && balloon->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) balloon->PlayOutro();
    m_DialogState = DIALOG_NONE;
}

void ZBWiiTutorialModeController::RestoreLastDialog() {
    // A local copy, because the open methods assign m_LastDialogText themselves.
    const FString text(m_LastDialogText);
    if (m_DialogState == DIALOG_BIG) OpenDialogBig(text);
    else if (m_DialogState == DIALOG_SMALL) OpenDialogSmall(text);
}

// ---- controls --------------------------------------------------------------------------

void ZBWiiTutorialModeController::DisableControls(int32_t clear) {
    FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr;
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    // Works by receiver, so it also removes handlers the mode bound for itself outside the control
    // groups. The mode may be of a class other than the play mode.
    if (events && mode) events->RemoveAllEventHandlerWithReceiver(mode);
    if (clear) m_ControlMask = 0;
    m_StartStopEnabled = 0;
}

// Takes one group at a time: the value must equal a row's Control, so 3 (grab and special
// together) matches nothing and has no effect.
void ZBWiiTutorialModeController::EnableControl(int32_t control) {
    using namespace zbwiitutorialmodecontroller;
    FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr;
    ZBWiiPlayMode* mode = GetPlayMode();
    for (const Group& group : kGroups) {
        if (group.Control != control) continue;
        if (events && mode) {
            for (int i = 0; i < group.Count; i++) {
                events->AddEventHandler(FName(group.Bindings[i].Event), mode, group.Bindings[i].Handler);
            }
        }
        // Remembered even when there was no event manager or play mode to bind to, so a later
        // EnableControlsFromMask can still bind the group.
        m_ControlMask |= control;
        if (control == CONTROL_START_STOP) m_StartStopEnabled = 1;
        return;
    }
}

void ZBWiiTutorialModeController::EnableControlsFromMask() {
    using namespace zbwiitutorialmodecontroller;
    // Unbinding first keeps handlers from being bound twice; the 0 keeps the mask that is read
    // next. A mask of 5 then binds GrabStart, GrabStop and StartStop, and turns start/stop on
    // again.
    DisableControls(0);
    const int32_t mask = m_ControlMask;
    for (const Group& group : kGroups) {
        if (mask & group.Control) EnableControl(group.Control);
    }
}

// ---- parts -----------------------------------------------------------------------------

void ZBWiiTutorialModeController::FixAllParts() {
    // Returning true from the visitor goes on to the next part, returning false ends the walk; the
    // methods below choose between one part and all of them this way.
    ForEachPart(nullptr, [](ZBWiiPart* part) {
        part->ClearPartFlags(ZBWiiPart::PART_LOOSE);
        return true;
    });
}

void ZBWiiTutorialModeController::LosenPartByClass(FClass* partClass) {
    // ForEachPart reads a null class as every part, so without this test a missing class would
    // loosen the first part of the level, whatever it is.
    if (!partClass) return;
    ForEachPart(partClass, [](ZBWiiPart* part) {
        part->RaisePartFlags(ZBWiiPart::PART_LOOSE);
        // Stops after the first match in the level's order, even when that part was loose already.
        return false;
    });
}

void ZBWiiTutorialModeController::LosenPartByClassAll(FClass* partClass) {
    if (!partClass) return;
    ForEachPart(partClass, [](ZBWiiPart* part) {
        part->RaisePartFlags(ZBWiiPart::PART_LOOSE);
        return true;
    });
}

void ZBWiiTutorialModeController::LosenPartByGridPos(uint32_t x, uint32_t y) {
    // Compares whole grid cells and any class. When several parts report the same cell, only the
    // first one met is loosened.
    ForEachPart(nullptr, [x, y](ZBWiiPart* part) {
        if (part->GetGridX() != x || part->GetGridY() != y) return true;
        part->RaisePartFlags(ZBWiiPart::PART_LOOSE);
        return false;
    });
}

void ZBWiiTutorialModeController::FixPartByClassAndPos(FClass* partClass, float x, float y) {
    if (ZBWiiPart* part = GetPartByClassAndPos(partClass, x, y)) part->ClearPartFlags(ZBWiiPart::PART_LOOSE);
}

ZBWiiPart* ZBWiiTutorialModeController::GetPartByClassAndPos(FClass* partClass, float x, float y) {
    // A null class would otherwise match any part standing at the position.
    if (!partClass) return nullptr;
    ZBWiiPart* found = nullptr;
    ForEachPart(partClass, [&found, x, y](ZBWiiPart* part) {
        if (!zbwiitutorialmodecontroller::Near(part, x, y)) return true;
        found = part;
        return false;
    });
    return found;
}

void ZBWiiTutorialModeController::ShowHint(float x, float y, bool shown) {
    // The marker is found by its position, so the script's coordinates must agree with the level's
    // to within the tolerance; otherwise the call does nothing.
    ZBWiiPart* hint = GetPartByClassAndPos(ZBWiiHint::StaticGetClass(), x, y);
    if (!hint) return;
    if (shown) hint->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    else hint->ClearEntityFlags(FEntity::FLAG_VISIBLE);
}

int32_t ZBWiiTutorialModeController::GetCurrentPartAndUserData() {
    FUserManager* users = FtGetUserManager();
    if (!users) return 0;
    ZBWiiUserData* holder = nullptr;
    {
        // The user list stays locked while it is walked, and the loop ends at the first player
        // with a current part.
        FLocked locked(users);
        for (int i = 0; i < users->GetUserCount() && !holder; i++) {
            FUser* user = users->GetUser(i);
            FObject* data = user ? user->GetUserData() : nullptr;
            if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
            if (static_cast<ZBWiiUserData*>(data)->GetPartCurrent()) holder = static_cast<ZBWiiUserData*>(data);
        }
    }
    if (!holder) return 0;
    ZBWiiPart* part = holder->GetPartCurrent();
    m_pCurrentPart = part;
    // The index and serial are stored beside the pointer so that GetCurrentPart can later tell
    // whether the object still exists without reading through the pointer.
    m_CurrentPartIndex = part->GetIndex();
    m_CurrentPartSerial = part->GetSerial();
    m_pCurrentUserData = holder;
    m_CurrentUserDataIndex = holder->GetIndex();
    m_CurrentUserDataSerial = holder->GetSerial();
    return 1;
}

ZBWiiPart* ZBWiiTutorialModeController::GetCurrentPart() const {
    // This lookup comes before the flags are read, since the pointer may be stale and must not be
    // followed until the registry returns the same object for its index and serial.
    if (!m_pCurrentPart || FObject::StaticGetObject(m_CurrentPartIndex, m_CurrentPartSerial) != m_pCurrentPart) {
        return nullptr;
    }
    // A part marked destroyed can still be found by its serial, so the flag is tested as well.
    if (m_pCurrentPart->GetEntityFlags() & FEntity::FLAG_DESTROYED) return nullptr;
    return m_pCurrentPart;
}

ZBWiiUserData* ZBWiiTutorialModeController::GetCurrentUserData() const {
    if (!m_pCurrentUserData ||
        FObject::StaticGetObject(m_CurrentUserDataIndex, m_CurrentUserDataSerial) != m_pCurrentUserData) {
        return nullptr;
    }
    // A player who signed off no longer carries the record.
    FUserManager* users = FtGetUserManager();
    if (!users) return nullptr;
    FLocked locked(users);
    for (int i = 0; i < users->GetUserCount(); i++) {
        FUser* user = users->GetUser(i);
        if (user && user->GetUserData() == m_pCurrentUserData) return m_pCurrentUserData;
    }
    return nullptr;
}

int32_t ZBWiiTutorialModeController::IsUserDragging(const ZBWiiUserData* userData) {
    if (!userData) return 0;
    const int32_t state = userData->GetUserState();
    // The comparison binds tighter than the conditional, so either of the two dragging states
    // gives 1.
    return state == kUserDragging || state == kUserDraggingRefused ? 1 : 0;
}

int32_t ZBWiiTutorialModeController::IsUserBuilding(const ZBWiiUserData* userData) {
    if (!userData) return 0;
    const int32_t state = userData->GetUserState();
    return state == kUserBuildingFirst || state == kUserBuildingLast ? 1 : 0;
}

// ---- professor and level end -------------------------------------------------------------

void ZBWiiTutorialModeController::SetProfessorState(int32_t state) {
    ZBWiiProfessorQueue* professor = m_pGame ? ZBWiiProfessor::StaticFind(m_pGame) : nullptr;
    if (!professor) return;
    const int32_t now = professor->GetProfessorState();
    if (state == PROFESSOR_SPECTATE) {
        // He has to be turned before he can watch: from idle, state 1, the queue receives 7 and
        // then 11. When he is already turning or spectating, only 11 is appended.
        if (now == PROFESSOR_IDLE || now == PROFESSOR_IDLE_OTHER || now == PROFESSOR_TO_IDLE) {
            professor->AppendRequest(PROFESSOR_TO_PLAYFIELD);
        }
        professor->AppendRequest(PROFESSOR_SPECTATE);
    } else if (state == PROFESSOR_IDLE) {
        // From any other state nothing is queued, so asking an idle professor to be idle does not
        // make him turn.
        if (now == PROFESSOR_SPECTATE || now == PROFESSOR_TO_PLAYFIELD) professor->AppendRequest(PROFESSOR_TO_IDLE);
    }
}

void ZBWiiTutorialModeController::ReleaseLevelEndEvent() {
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    FObject* event =
        ZBWiiMode::EventIDLevelEnd >= 0 ? FObject::StaticGetObject(ZBWiiMode::EventIDLevelEnd) : nullptr;
    // The class is checked before the cast below, because the id lookup returns a plain FObject.
    if (!mode || !event || !event->IsKindOf(FEvent::StaticGetClass())) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Tutorial: no %ls to end the level with.\n",
               !mode ? L"current mode" : L"\"LevelEnd\" event");
        return;
    }
    ZBWiiPlayMode::LevelEndArgs args{1, 0};
    // Holds this controller for the duration of the event, as its handling may end the level and
    // drop other references to it.
    FHold hold(this);
    mode->HandleEvent(static_cast<FEvent*>(event), this, &args);
}

// ---- what the scripts read ---------------------------------------------------------------

ZBWiiPlayMode* ZBWiiTutorialModeController::GetPlayMode() const {
    // Null covers both no mode at all and a mode of another class, so callers need a single test.
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    return mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass()) ? static_cast<ZBWiiPlayMode*>(mode) : nullptr;
}

FLevel* ZBWiiTutorialModeController::GetLevel() const { return m_pGame ? m_pGame->GetLevel() : nullptr; }

bool ZBWiiTutorialModeController::IsRunning() const {
    const FLevel* level = GetLevel();
    return level && !level->IsEditor();
}

bool ZBWiiTutorialModeController::IsScreenOpen(uint32_t id) const {
    const ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(id) : nullptr;
    return screen && screen->GetState() != 0;
}

// ---- texts -----------------------------------------------------------------------------

const wchar_t* ZBWiiTutorialModeController::StaticTextString(const FText* text) {
    return text ? static_cast<const wchar_t*>(*text) : L"";
}

void ZBWiiTutorialModeController::LoadTexts(int32_t tutorial, FText** slots, int32_t count, HANDLER done) {
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Without a job, done runs before LoadTexts returns and gets null arguments. The slots are
    // left as they were, so the caller must have nulled them; StaticTextString then gives empty
    // strings.
    if (!job) {
        (this->*done)(nullptr, nullptr);
        return;
    }
    job->SetOuter(this);
    const FName intro("Intro");
    char key[40];
    for (int32_t i = 0; i < count; i++) {
        // Slots count from 0 and keys from 1: tutorial 3 with i = 0 asks for
        // "Tutorial03Message01Text".
        std::snprintf(key, sizeof(key), "Tutorial%02dMessage%02dText", int(tutorial), int(i + 1));
        // The job is given the address of the slot itself, so the array has to stay in place until
        // the job is finished.
        job->LoadText(intro, FName(key), reinterpret_cast<FObject**>(&slots[i]));
    }
    // Added before the job is processed, so that even a job that finishes quickly still reports to
    // done.
    job->AddCallback(this, done);
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiTutorialModeController::StaticReleaseTexts(FText** slots, int32_t count) {
    // Slots that were never filled are null and are passed over, so this also works after a load
    // that did not complete.
    for (int32_t i = 0; i < count; i++) FtSafeRelease(slots[i]);
}
