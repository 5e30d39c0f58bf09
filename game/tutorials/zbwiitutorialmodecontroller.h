// The step machine the scripted tutorials derive from. A script leads one
// player through a level with a lesson step (State) and a phase within it
// (StepState), each with its own timer advanced only by Tick; it talks
// through the professor's two dialogs (the shared message box with its OK
// button, screen 54, and the small balloon, screen 56), remembering the last
// one so that it can come back after the in-game menu; it lets the player
// use one group of the play mode's controls at a time; it fixes and loosens
// the level's parts, finds them by class, grid cell or position, follows the
// part a player holds, turns the professor to the playfield and back, and
// ends the level.
//
// Script convention: a tutorial's Tick does nothing until its texts are in,
// then calls this class's Tick and runs the step of its current state; step
// 0 enters a state, step 2 waits for its condition, step 1 for a second one,
// step 3 moves on. Every tutorial sets state 1 at the level's load, step 2 at
// the level's end and step 3 when the big dialog's OK is pressed.
#pragma once

#include <cstdint>

#include "engine/app/level.h"
#include "engine/core/object.h"
#include "engine/system/str.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/parts/zbwiipart.h"
#include "game/ui/zbwiifirsttutorial.h"

class FClass;
class FLevel;
class FText;
class ZBWiiPlayMode;
class ZBWiiUserData;

class ZBWiiTutorialModeController : public ZBWiiModeController, public ZBWiiTutorialController {
    FDECLARE_CLASS(ZBWiiTutorialModeController, ZBWiiModeController)

public:
    // Control groups: each binds some of the play mode's input events.
    enum CONTROL : int32_t {
        CONTROL_GRAB = 1,        // "GrabStart", "GrabStop"
        CONTROL_SPECIAL = 2,     // "SpecialDown", "Shake"
        CONTROL_START_STOP = 4,  // "StartStop"
        CONTROL_MENU = 8,        // "Menu"
        CONTROL_STEER = 16,      // "Minus", "Plus", "Steer"
    };
    enum DIALOG : int32_t { DIALOG_NONE = 0, DIALOG_BIG = 1, DIALOG_SMALL = 2 };
    // The screens the dialogs are shown on, and the professor's.
    static constexpr uint32_t kScreenMessage = 54;
    static constexpr uint32_t kScreenMessageSmall = 56;
    // The message box's OK button, and its re-apply-the-buttons change flag.
    static constexpr uint32_t kDialogButtons = 1;
    static constexpr uint32_t kDialogButtonsChanged = 2;
    // Professor states: idle (1, 2), turning to the playfield (7), turning
    // back (8), spectating (11).
    enum PROFESSOR : int32_t {
        PROFESSOR_IDLE = 1,
        PROFESSOR_IDLE_OTHER = 2,
        PROFESSOR_TO_PLAYFIELD = 7,
        PROFESSOR_TO_IDLE = 8,
        PROFESSOR_SPECTATE = 11,
    };
    // Interaction states the scripts test.
    static constexpr int32_t kUserBuildingFirst = 13;
    static constexpr int32_t kUserBuildingLast = 14;
    static constexpr int32_t kUserDragging = 20;
    static constexpr int32_t kUserDraggingRefused = 21;
    // How far a part may stand from a position the scripts name (strictly less).
    static constexpr float kPositionTolerance = 0.05f;

    ZBWiiTutorialModeController();
    ~ZBWiiTutorialModeController() override;

    // ---- the controller ----
    int Init(ZBWiiGame* game, int parameter) override;
    void Exit() override;
    // Advances both timers by dt.
    void Tick(float dt, uint32_t step) override;

    // ---- the script's state ----
    // The big dialog's OK handler: the dialog closes (see CloseDialogBig).
    virtual void EventBigDialogClose(FObject* sender, void* arguments);
    // Both restart their timer.
    virtual void SetState(int32_t state);
    virtual void SetStepState(int32_t stepState);

    // ---- dialogs ----
    // Screen 54 with the OK button only and the text; the OK handler bound; big.
    void OpenDialogBig(const wchar_t* text);
    // The OK handler unbound and the box's outro when it is shown; none.
    void CloseDialogBig();
    // Screen 56 with the text; small.
    void OpenDialogSmall(const wchar_t* text);
    // The balloon's text (kept for RestoreLastDialog); nothing shown.
    void SetDialogSmallText(const wchar_t* text);
    // The balloon's outro when it is shown; none.
    void CloseDialogSmall();
    // Opens the dialog last open again with the last text.
    void RestoreLastDialog();

    // ---- controls ----
    // Unbinds every input handler of the current mode; a nonzero clear also
    // forgets the groups enabled. Start/stop off either way.
    void DisableControls(int32_t clear);
    // Binds one group's handlers (again, when bound already) and remembers it.
    void EnableControl(int32_t control);
    // Unbinds everything, then binds the remembered groups in the order 1, 2, 4, 8, 16.
    void EnableControlsFromMask();

    // ---- parts ----
    void FixAllParts();
    void LosenPartByClass(FClass* partClass);
    void LosenPartByClassAll(FClass* partClass);
    void LosenPartByGridPos(uint32_t x, uint32_t y);
    void FixPartByClassAndPos(FClass* partClass, float x, float y);
    // The first part of the class strictly within the tolerance of (x, y) on
    // both axes, or null.
    ZBWiiPart* GetPartByClassAndPos(FClass* partClass, float x, float y);
    // Sets or clears the shown flag of the hint marker at (x, y), when there is one.
    void ShowHint(float x, float y, bool shown);
    // The first player holding a part: that part and player become current;
    // 1. None: 0, and the current ones stay.
    int32_t GetCurrentPartAndUserData();
    void ReleaseCurrentPartAndUserData() {}
    static int32_t IsUserDragging(const ZBWiiUserData* userData);
    static int32_t IsUserBuilding(const ZBWiiUserData* userData);
    // The part and player last found, or null once the part has left the
    // level or the player has signed off.
    ZBWiiPart* GetCurrentPart() const;
    ZBWiiUserData* GetCurrentUserData() const;

    // ---- professor and level end ----
    // 11: turns him to the playfield (from idle) and lets him watch; 1: turns
    // him back when he watches. Other states: nothing.
    void SetProfessorState(int32_t state);
    // The current mode's "LevelEnd" as a level-end part raises it: solved,
    // no player mask, this controller the sender.
    void ReleaseLevelEndEvent();

    // ---- what the scripts read ----
    // The current mode when it is a play mode, else null.
    ZBWiiPlayMode* GetPlayMode() const;
    // The game's current level, or null.
    FLevel* GetLevel() const;
    // The simulation runs: the level exists and is out of the editor.
    bool IsRunning() const;
    // The screen exists and is not closed (state not 0).
    bool IsScreenOpen(uint32_t id) const;

    int32_t GetState() const { return m_State; }
    int32_t GetStepState() const { return m_StepState; }
    float GetStateTime() const { return m_StateTime; }
    float GetStepStateTime() const { return m_StepStateTime; }
    int32_t GetControlMask() const { return m_ControlMask; }
    int32_t GetDialogState() const { return m_DialogState; }
    const FString& GetLastDialogText() const { return m_LastDialogText; }
    // ZBWiiTutorialController: the screens' start/stop test.
    int32_t IsStartStopEnabled() const override { return m_StartStopEnabled; }

    // The wide string of a loaded text; empty for none.
    static const wchar_t* StaticTextString(const FText* text);

    static void StaticInitClass() {}

protected:
    // One background job loading the texts "TutorialTTMessageNNText" (NN
    // from 1 to count) of "Intro" into the slots, then calling done on this
    // controller. Without a loader, done is called at once.
    void LoadTexts(int32_t tutorial, FText** slots, int32_t count, HANDLER done);
    // Releases and clears every slot.
    static void StaticReleaseTexts(FText** slots, int32_t count);

    // The level's parts of the class (every part for null), live and of a
    // nonzero flag word, in the level's order, until visit returns false.
    template <typename VISIT>
    void ForEachPart(FClass* partClass, VISIT visit);

    int32_t m_State;
    int32_t m_StepState;
    float m_StateTime;
    float m_StepStateTime;
    int32_t m_ControlMask;
    FString m_LastDialogText;
    int32_t m_DialogState;
    // Not counted: told from a later object at the same place by their serials.
    ZBWiiPart* m_pCurrentPart;
    ZBWiiUserData* m_pCurrentUserData;
    int32_t m_StartStopEnabled;

private:
    int32_t m_CurrentPartIndex;
    uint64_t m_CurrentPartSerial;
    int32_t m_CurrentUserDataIndex;
    uint64_t m_CurrentUserDataSerial;
};

template <typename VISIT>
void ZBWiiTutorialModeController::ForEachPart(FClass* partClass, VISIT visit) {
    FLevel* level = GetLevel();
    if (!level) return;
    FClass* part = ZBWiiPart::StaticGetClass();
    for (FLevel::Iterator it = level->Begin(partClass ? partClass : part, 0xFFFFFFFFu); it; ++it) {
        FEntity* entity = *it;
        if (!entity || !entity->IsKindOf(part)) continue;
        if (!visit(static_cast<ZBWiiPart*>(entity))) return;
    }
}
