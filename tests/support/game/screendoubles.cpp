/*
 * Plays the screens' side of the game in tests: a call the game makes through a screen interface
 * becomes one line of journal text by way of Note, and arguments worth comparing are kept in
 * public members. Two of the doubles also send events back. Their constructors tie handler lists
 * to named bubbling events of the class, the code under test subscribes to them, and Press or
 * Raise finds the event by name and hands it to HandleEvent. The event ids are static, so all
 * doubles of one class share them.
 */
#include "support/game/screendoubles.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/services/zbwiimiibrush.h"

int32_t ButtonErrorBox::ms_OkID = -1;
int32_t ButtonErrorBox::ms_DataManagerID = -1;

ButtonErrorBox::ButtonErrorBox() {
    m_OkHandlers.SetGrow(8);
    m_DataManagerHandlers.SetGrow(8);
    RegisterEventOnce(ms_OkID, GetClass(), "OkButtonPressed", m_OkHandlers, ROUTING_BUBBLE);
    RegisterEventOnce(ms_DataManagerID, GetClass(), "ReturnToDataManagerButtonPressed", m_DataManagerHandlers,
                      ROUTING_BUBBLE);
}

int32_t CountdownDouble::ms_PreEndID = -1;
int32_t CountdownDouble::ms_EndID = -1;

CountdownDouble::CountdownDouble() {
    m_PreEnd.SetGrow(4);
    m_End.SetGrow(4);
    RegisterEventOnce(ms_PreEndID, GetClass(), ZBWiiMultiPlayerMode::kPreEnd, m_PreEnd, ROUTING_BUBBLE);
    RegisterEventOnce(ms_EndID, GetClass(), ZBWiiMultiPlayerMode::kEnd, m_End, ROUTING_BUBBLE);
}

// The event is looked up by name on the class, so pass one of the two names the constructor
// registered. Unlike Press, this leaves no line in the journal.
void CountdownDouble::Raise(const char* event) { HandleEvent(GetClass()->FindEvent(FName(event)), this, nullptr); }

bool ButtonErrorBox::Press(const char* event) {
    FEvent* found = GetClass()->FindEvent(FName(event));
    if (!found) return false;
    // Noted before the event is raised, so the press stands in the journal ahead of whatever its
    // handlers record.
    Note(std::string("Press ") + event);
    HandleEvent(found, this, nullptr);
    return true;
}

int ButtonErrorBox::Subscribed(const char* event) {
    const std::string name(event);
    if (name == "OkButtonPressed") return m_OkHandlers.GetCount();
    if (name == "ReturnToDataManagerButtonPressed") return m_DataManagerHandlers.GetCount();
    return -1;
}

void RecordingScoreDisplay::SetRefreshPending(int32_t pending) {
    refresh = pending;
    Note("SetRefreshPending(" + std::to_string(pending) + ")");
}

void UserStateScreen::UserStateChanged(FObject*, void* arguments) {
    const FUserManager::StateChange* change = static_cast<const FUserManager::StateChange*>(arguments);
    if (!change) {
        Note("UserStateChanged(null)");
        return;
    }
    // A change from state 2 to 3 of user 0 is noted as "UserStateChanged(2>3 0)".
    Note("UserStateChanged(" + std::to_string(change->OldState) + ">" + std::to_string(change->NewState) + " " +
         std::to_string(change->Channel) + ")");
}

void RecordingSimState::SetSimState(uint32_t state) { Note("SetSimState(" + std::to_string(state) + ")"); }

void RecordingSimState::StartGoalOverlay(int32_t result) { Note("StartGoalOverlay(" + std::to_string(result) + ")"); }

void RecordingPartsMenu::ExitPartMenu(int32_t player) { Note("ExitPartMenu(" + std::to_string(player) + ")"); }

RecordingBudget::~RecordingBudget() { FtSafeRelease(slider); }

FSlider* RecordingBudget::MakeSlider(float minimum, float maximum, float value) {
    // The display owns one slider at a time, so a pointer from an earlier call must not be used
    // after this one.
    FtSafeRelease(slider);
    slider = new (nullptr, FName::NONE, FName::NONE, 0) FSlider();
    slider->Minimum = minimum;
    slider->Maximum = maximum;
    slider->Value = value;
    return slider;
}

void RecordingToolTips::SetToolTipText(FText* heading, FText* text, int32_t player) {
    // Only players 0 to 3 have a slot; a call for another player is still noted but stores
    // nothing.
    if (player >= 0 && player < 4) {
        headings[player] = heading;
        texts[player] = text;
    }
    Note("SetToolTipText(" + std::to_string(player) + ")");
}

void RecordingToolTips::Enable(int32_t player, int32_t on) {
    if (player >= 0 && player < 4) shown[player] = on;
    Note("Enable(" + std::to_string(player) + " " + std::to_string(on) + ")");
}

void RecordingToolTips::SetButtonHintMask(uint32_t mask) {
    hints = mask;
    Note("SetButtonHintMask(" + std::to_string(mask) + ")");
}

void RecordingProfessor::AppendRequest(int32_t request) {
    requests.push_back(request);
    Note("AppendRequest(" + std::to_string(request) + ")");
}

int32_t RecordingProfessor::GetRequest(int32_t index) const {
    // With requests {5, 9}, index 1 answers 9, while -1 and 2 answer 0.
    return index >= 0 && index < int32_t(requests.size()) ? requests[size_t(index)] : 0;
}

void RecordingProfessor::SetProfessorState(int32_t value) {
    state = value;
    Note("SetProfessorState(" + std::to_string(value) + ")");
}

void RecordingProfessor::CheckQuequeSequence(const int32_t* sequence, int32_t count) {
    std::string list;
    // {3, 1} is listed as "3,1"; a null sequence gives an empty list whatever the count.
    for (int32_t i = 0; sequence && i < count; i++) list += (i ? "," : "") + std::to_string(sequence[i]);
    Note("CheckQuequeSequence(" + list + ")");
}

RecordingIconReceiver::~RecordingIconReceiver() { FtSafeRelease(brush); }

void RecordingIconReceiver::SetSelectedIconBrush(ZBWiiMiiBrush* given, const uint8_t givenId[8]) {
    Note("SetSelectedIconBrush");
    FtReplaceCounted(brush, given);
    // A null id leaves the one from the previous call in place.
    if (givenId) std::memcpy(id, givenId, sizeof(id));
}
