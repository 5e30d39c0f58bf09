// Screen doubles for the screens the game and the modes talk to through
// their small interfaces: each records its calls in the screen journal
// ("<class>#<id>.<call>") and keeps what it was given. Register one under
// the screen's class name with RegisterScreenDouble.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/slider.h"
#include "game/ui/zbwiibudgetdisplay.h"
#include "game/ui/zbwiiiconreceiver.h"
#include "game/ui/zbwiipartsmenu.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiiprofileview.h"
#include "game/ui/zbwiiscoredisplay.h"
#include "game/ui/zbwiisimstatebutton.h"
#include "game/ui/zbwiitooltips.h"
#include "support/game/gameharness.h"

// The system error box with its two buttons' events, "OkButtonPressed"
// and "ReturnToDataManagerButtonPressed", which Press raises.
class ButtonErrorBox : public RecordingErrorBox {
public:
    ButtonErrorBox();
    // Raises the event of that name on the box, as its button does; false
    // when the box has no event of that name.
    bool Press(const char* event);
    // The handlers subscribed to the event of that name (-1: no such event).
    int Subscribed(const char* event);

private:
    HandlerList m_OkHandlers;
    HandlerList m_DataManagerHandlers;
    static int32_t ms_OkID;
    static int32_t ms_DataManagerID;
};

// The multiplayer countdown screen with its two events, "PreEndOfCountDown"
// and "EndOfCountDown", which Raise raises as the countdown reaches its last
// moments and its end.
class CountdownDouble : public RecordingScreen {
public:
    CountdownDouble();
    void Raise(const char* event);
    int PreEndHandlers() const { return m_PreEnd.GetCount(); }
    int EndHandlers() const { return m_End.GetCount(); }

private:
    HandlerList m_PreEnd;
    HandlerList m_End;
    static int32_t ms_PreEndID;
    static int32_t ms_EndID;
};

// The score display: its refresh request as set.
class RecordingScoreDisplay : public RecordingScreen, public ZBWiiScoreDisplay {
public:
    void SetRefreshPending(int32_t pending) override;
    int32_t GetRefreshPending() const override { return refresh; }
    int32_t refresh = 0;
};

// A screen that also records the user-state changes it is handed, as
// "UserStateChanged(<old>><new> <user index>)".
class UserStateScreen : public RecordingScreen {
public:
    void UserStateChanged(FObject* sender, void* arguments) override;
};

// The simulation-state button: "SetSimState(<state>)", "StartGoalOverlay(<result>)".
class RecordingSimState : public RecordingScreen, public ZBWiiSimStateButton {
public:
    void SetSimState(uint32_t state) override;
    void StartGoalOverlay(int32_t result) override;
};

// A player's parts menu: "ExitPartMenu(<player>)".
class RecordingPartsMenu : public RecordingScreen, public ZBWiiPartsMenu {
public:
    void ExitPartMenu(int32_t player) override;
};

// The budget display: what it was given, and a slider of its own (the test
// sets its range) once MakeSlider made it.
class RecordingBudget : public RecordingScreen, public ZBWiiBudgetDisplay {
public:
    ~RecordingBudget() override;
    void SetCost(int32_t value) override { cost = value; }
    void SetBudget(int32_t value) override { budget = value; }
    void SetRefreshPending(int32_t pending) override { refresh = pending; }
    FRangeControl* GetSlider() override { return slider; }
    // A slider over [minimum, maximum] at value.
    FSlider* MakeSlider(float minimum, float maximum, float value);
    int32_t cost = -1;
    int32_t budget = -1;
    int32_t refresh = 0;
    FSlider* slider = nullptr;  // counted
};

// A screen showing the profile's progress: "UpdateUI".
class RecordingProfileView : public RecordingScreen, public ZBWiiProfileView {
public:
    void UpdateUI() override { Note("UpdateUI"); }
};

// The tool-tip screen: "SetToolTipText(<player>)", "Enable(<player> <on>)",
// "SetButtonHintMask(<mask>)"; what it was given per player.
class RecordingToolTips : public RecordingScreen, public ZBWiiToolTips {
public:
    void SetToolTipText(FText* heading, FText* text, int32_t player) override;
    void Enable(int32_t player, int32_t on) override;
    void SetButtonHintMask(uint32_t mask) override;
    uint32_t GetButtonHintMask() const override { return hints; }
    FText* headings[4] = {};  // not counted: compared only
    FText* texts[4] = {};
    int32_t shown[4] = {};
    uint32_t hints = 0;
};

// The professor: a queue and a state as set, "AppendRequest(<state>)",
// "SetProfessorState(<state>)", "CheckQuequeSequence(<a,b,...>)" (the queue
// itself is left as it was: what a withdrawal removes is the professor's).
class RecordingProfessor : public RecordingScreen, public ZBWiiProfessorQueue {
public:
    void AppendRequest(int32_t state) override;
    int32_t GetRequestCount() const override { return int32_t(requests.size()); }
    int32_t GetRequest(int32_t index) const override;
    void SetProfessorState(int32_t state) override;
    int32_t GetProfessorState() const override { return state; }
    void CheckQuequeSequence(const int32_t* sequence, int32_t count) override;
    std::vector<int32_t> requests;
    int32_t state = 0;
};

// The multiplayer login board as the icon choice hands it a Mii:
// "SetSelectedIconBrush", the brush (counted) and the create id it was given.
class RecordingIconReceiver : public RecordingScreen, public ZBWiiIconReceiver {
public:
    ~RecordingIconReceiver() override;
    void SetSelectedIconBrush(ZBWiiMiiBrush* brush, const uint8_t id[8]) override;
    ZBWiiMiiBrush* brush = nullptr;  // counted
    uint8_t id[8] = {};
};
