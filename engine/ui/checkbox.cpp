/*
 * Steps a button through its check states on each click and raises one event before the step and
 * one after it. OnClick drives the sequence through the two raising methods. The event ids are
 * shared by the class, while each box registers handler lists of its own.
 */
#include "engine/ui/checkbox.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "engine/core/refcount.h"

FIMPLEMENT_CLASS(FCheckBox, FButtonBase)

int32_t FCheckBox::EventIDCheckStateChanged = -1;
int32_t FCheckBox::EventIDCheckStateChangedPreview = -1;

FCheckBox::FCheckBox(FUIContext* context) : FButtonBase(context), CheckState(0), ThreeState(0) {
    CheckStateChangedHandlers.SetGrow(8);
    CheckStateChangedPreviewHandlers.SetGrow(8);
    RegisterEventOnce(EventIDCheckStateChanged, StaticGetClass(), "CheckStateChanged", CheckStateChangedHandlers,
                      ROUTING_BUBBLE);
    RegisterEventOnce(EventIDCheckStateChangedPreview, StaticGetClass(), "CheckStateChangedPreview",
                      CheckStateChangedPreviewHandlers, ROUTING_TUNNEL);
}

FCheckBox::~FCheckBox() {
    CheckStateChangedHandlers.Empty(0);
    CheckStateChangedPreviewHandlers.Empty(0);
}

void FCheckBox::StaticInitClass() {
    new (ms_pClass, FName("CheckState"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FCheckBox, CheckState), FName("CheckState"), 0);
}

void FCheckBox::OnClick(FUser* user) {
    // Handlers may drop the last outside reference to this box, so the hold keeps it alive through
    // the final base call.
    FHold self(this);
    OnCheckStateChangedPreview(user);
    // The state is read after the preview handlers ran, so a value they set is the starting point:
    // set to 1 with ThreeState 0, it becomes 0.
    if (CheckState == 0) {
        CheckState = 1;
    } else if (CheckState == 1) {
        CheckState = ThreeState ? 2 : 0;
    } else if (CheckState == 2) {
        CheckState = 0;
    }
    OnCheckStateChanged(user);
    FButtonBase::OnClick(user);
}

void FCheckBox::OnCheckStateChanged(FUser* user) {
    EventArgs args;
    args.User = user;
    RaiseEvent(EventIDCheckStateChanged, &args);
}

void FCheckBox::OnCheckStateChangedPreview(FUser* user) {
    EventArgs args;
    args.User = user;
    RaiseEvent(EventIDCheckStateChangedPreview, &args);
}

void FCheckBox::Serialize(FArchive& archive) {
    FButtonBase::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        // Locals take the values first, so an archive that fails midway leaves both fields as they
        // were.
        int32_t state = 0, three = 0;
        archive >> state >> three;
        if (archive.IsFailed()) return;
        CheckState = state;
        ThreeState = three;
    } else if (archive.IsStoring()) {
        archive << CheckState << ThreeState;
    }
}
