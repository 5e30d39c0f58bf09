// A control holding a value within a range, with an orientation and two
// step sizes: the base of the slider.
//
// Stored record after the control's: Minimum, Maximum, StepSize,
// LargeStepSize, Value (f32 each). Orientation is not stored.
#pragma once

#include "engine/ui/control.h"

class FRangeControl : public FControl {
    FDECLARE_CLASS(FRangeControl, FControl)

public:
    FRangeControl() : FRangeControl(nullptr) {}
    explicit FRangeControl(FUIContext* context);
    ~FRangeControl() override {}

    // A value that is not a finite number fails the archive (logged) and
    // leaves the control as it was.
    void Serialize(FArchive& archive) override;

    // Stores the orientation and re-arranges the control.
    void SetOrientation(ORIENTATION orientation);

    // No properties of its own.
    static void StaticInitClass() {}

    ORIENTATION Orientation;  // horizontal: the value grows to the right; vertical: downward
    float Minimum;
    float Maximum;
    float StepSize;       // values snap to multiples of it, counted from Minimum; 0: no snapping
    float LargeStepSize;  // stored and loaded only
    float Value;
};
