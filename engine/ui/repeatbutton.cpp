/*
 * Repeats a button's click from the tick for as long as it is pressed. Gaining focus arms the
 * repeat: it holds the user, stamps the time and asks for ticks; losing focus undoes this. In
 * between, the tick compares the run time with the last stamp and clicks for the held user, moving
 * from the Delay to the Interval after the first repeat.
 */
#include "engine/ui/repeatbutton.h"

#include <cmath>

#include "engine/app/application.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/system/user.h"

FIMPLEMENT_CLASS(FRepeatButton, FButtonBase)

namespace repeatbutton {

// The application's run time in microseconds: a run by steps repeats at the
// same steps every time.
uint64_t Now() { return FApplication::StaticGetRunTime(); }

// Fails the archive for a stored time that cannot be one.
bool CheckTime(FArchive& archive, FRepeatButton* button, float value, const wchar_t* field) {
    if (std::isfinite(value) && value >= 0.0f) return true;
    wchar_t reason[256];
    FtStrPrintFW(reason, 256, L"the %s of the repeat button %s is no time of 0 s or more", field,
                 static_cast<wchar_t*>(button->GetName().GetString()));
    archive.Fail(reason);
    return false;
}

}  // namespace repeatbutton

FRepeatButton::FRepeatButton(FUIContext* context)
    : FButtonBase(context), Delay(0.5f), Interval(0.1f), FirstRepeat(0), LastRepeatTime(0), RepeatUser(nullptr) {}

FRepeatButton::~FRepeatButton() { FtSafeRelease(RepeatUser); }

void FRepeatButton::OnGotFocus(FocusEventArgs* args) {
    FHold self(this);
    FButtonBase::OnGotFocus(args);
    FirstRepeat = 1;
    RaiseUIElementFlags(FLAG_WANTS_TICK);
    LastRepeatTime = repeatbutton::Now();
    // Counted, because the ticks use this user long after the event is over.
    FtReplaceCounted(RepeatUser, args->User);
}

void FRepeatButton::OnLostFocus(FocusEventArgs* args) {
    FHold self(this);
    FButtonBase::OnLostFocus(args);
    ReleaseMouse(args->User);
    Pressed = 0;
    // With no user held, a tick that still arrives returns before it can click.
    FtSafeRelease(RepeatUser);
    ClearUIElementFlags(FLAG_WANTS_TICK);
}

void FRepeatButton::Tick(float dt) {
    FHold self(this);
    FButtonBase::Tick(dt);
    if (!RepeatUser) return;
    // The user stays held here until focus is lost, replaced by a new focus or the button is
    // destroyed.
    if (!HasState(STATE_ENABLED)) {
        Pressed = 0;
        ReleaseMouse(RepeatUser);
        ClearUIElementFlags(FLAG_WANTS_TICK);
        return;
    }
    if (!Pressed) return;
    const uint64_t now = repeatbutton::Now();
    // A clock that went back counts as no time passed.
    const float elapsed = now >= LastRepeatTime ? static_cast<float>(now - LastRepeatTime) * 0.000001f : 0.0f;
    // The click's handlers may take the focus away, which releases the user.
    FUser* user = RepeatUser;
    FHold holdUser(user);
    // With the defaults and a tick every 0.04 s, a button held since focus clicks at 0.52 s, then
    // at 0.64 s. The stamp is the time of the tick and not the time due, so a long frame is
    // followed by no burst of missed clicks.
    if (FirstRepeat) {
        if (elapsed >= Delay) {
            FirstRepeat = 0;
            // State is written before the click: a handler that moves the focus away and back sets
            // both fields anew, and writing them afterwards would undo that.
            LastRepeatTime = now;
            OnClick(user);
        }
    } else if (elapsed >= Interval) {
        LastRepeatTime = now;
        OnClick(user);
    }
}

void FRepeatButton::Serialize(FArchive& archive) {
    FButtonBase::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        float delay = 0.0f, interval = 0.0f;
        archive >> delay >> interval;
        if (archive.IsFailed()) return;
        // Both times are checked before either member changes.
        if (!repeatbutton::CheckTime(archive, this, delay, L"Delay") ||
            !repeatbutton::CheckTime(archive, this, interval, L"Interval")) {
            return;
        }
        Delay = delay;
        Interval = interval;
    } else if (archive.IsStoring()) {
        archive << Delay << Interval;
    }
}
