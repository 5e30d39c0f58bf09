/*
 * Sets the range control's defaults, changes its orientation and reads or writes its record.
 * Loading gathers the five floats in a local array and assigns the members after the last check,
 * so no half-read record reaches them.
 */
#include "engine/ui/rangecontrol.h"

#include <cmath>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS(FRangeControl, FControl)

FRangeControl::FRangeControl(FUIContext* context)
    : FControl(context),
      Orientation(ORIENTATION_HORIZONTAL),
      Minimum(0.0f),
      Maximum(100.0f),
      StepSize(10.0f),
      LargeStepSize(25.0f),
      Value(0.0f) {}

void FRangeControl::SetOrientation(ORIENTATION orientation) {
    Orientation = orientation;
    InvalidateArrange();
}

void FRangeControl::Serialize(FArchive& archive) {
    FControl::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        float values[5] = {};
        for (float& value : values) archive >> value;
        if (archive.IsFailed()) return;
        static const wchar_t* const kFields[5] = {L"Minimum", L"Maximum", L"StepSize", L"LargeStepSize", L"Value"};
        for (int i = 0; i < 5; i++) {
            // Order and sign are not checked: a Maximum at or below Minimum loads, and code that
            // divides by the range must allow for it.
            if (std::isfinite(values[i])) continue;
            wchar_t reason[256];
            FtStrPrintFW(reason, 256, L"the %s of the range control %s is no finite number", kFields[i],
                         static_cast<wchar_t*>(GetName().GetString()));
            archive.Fail(reason);
            return;
        }
        Minimum = values[0];
        Maximum = values[1];
        StepSize = values[2];
        LargeStepSize = values[3];
        Value = values[4];
    } else if (archive.IsStoring()) {
        // The values carry no names, so this order must stay that of kFields and of the
        // assignments above.
        archive << Minimum << Maximum << StepSize << LargeStepSize << Value;
    }
}
