// A button that clicks again and again while it is held: from gaining focus
// it is ticked each frame; while Pressed, the first repeated click comes
// Delay seconds after focus was gained, later ones every Interval seconds
// after the last, at most one per tick, timed by the application's run time.
// A tick that finds the button disabled releases it and stops the ticking
// until focus is gained again. The ordinary click on the release comes on top.
//
// Stored record after the content control's: Delay, Interval (f32 each).
#pragma once

#include <cstdint>

#include "engine/ui/buttonbase.h"

class FRepeatButton : public FButtonBase {
    FDECLARE_CLASS(FRepeatButton, FButtonBase)

public:
    FRepeatButton() : FRepeatButton(nullptr) {}
    explicit FRepeatButton(FUIContext* context);
    // Releases the repeating user.
    ~FRepeatButton() override;

    // A Delay or Interval that is not a finite number of 0 or more fails the
    // archive (logged) and leaves the button as it was.
    void Serialize(FArchive& archive) override;
    // The repeat step; the elapsed time given is not used.
    void Tick(float dt) override;
    void OnMouseEnter(MouseEventArgs* args) override { FButtonBase::OnMouseEnter(args); }
    void OnMouseLeave(MouseEventArgs* args) override { FButtonBase::OnMouseLeave(args); }
    // Starts the ticking for the user who gave the focus.
    void OnGotFocus(FocusEventArgs* args) override;
    // Releases the button and stops the ticking.
    void OnLostFocus(FocusEventArgs* args) override;

    // No properties of its own.
    static void StaticInitClass() {}

    float Delay;              // seconds from gaining focus to the first repeated click
    float Interval;           // seconds between later repeated clicks
    int32_t FirstRepeat;      // the next repeated click is the first since focus
    uint64_t LastRepeatTime;  // microseconds of the run time
    FUser* RepeatUser;        // counted
};
