/*
 * Makes radio buttons of one parent and one Group exclude each other when clicked. OnClick clears
 * the matching siblings, then checks the button itself, raising CheckStateChanged for each, and
 * finally runs the base's click. Loading writes CheckState directly, without clearing siblings or
 * raising the event.
 */
#include "engine/ui/radiobutton.h"

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "engine/core/nameproperty.h"
#include "engine/core/refcount.h"

FIMPLEMENT_CLASS(FRadioButton, FButtonBase)

int32_t FRadioButton::EventIDCheckStateChanged = -1;

FRadioButton::FRadioButton(FUIContext* context) : FButtonBase(context), CheckState(0), Group(FName::NONE) {
    CheckStateChangedHandlers.SetGrow(8);
    RegisterEventOnce(EventIDCheckStateChanged, StaticGetClass(), "CheckStateChanged", CheckStateChangedHandlers,
                      ROUTING_BUBBLE);
}

FRadioButton::~FRadioButton() {
    Group = FName::NONE;
    CheckStateChangedHandlers.Empty(0);
}

void FRadioButton::StaticInitClass() {
    FName category("RadioButton");
    new (ms_pClass, FName("CheckState"), FName::NONE, 0)
        FIntProperty(FPROPERTY_OFFSET(FRadioButton, CheckState), category, 0);
    new (ms_pClass, FName("Group"), FName::NONE, 0) FNameProperty(FPROPERTY_OFFSET(FRadioButton, Group), category, 0);
}

FObject* FRadioButton::Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags,
                             int32_t deep) {
    // A deep copy carries the source's object name: it is given that name
    // from the start rather than renamed once made.
    return FButtonBase::Clone(deep ? GetName() : name, storage, outer, flags, deep);
}

void FRadioButton::OnClick(FUser* user) {
    // Keeps the button alive to the end of the method, even if a handler drops the last other
    // reference to it.
    FHold self(this);
    if (CheckState == 0) {
        // The group's members are gathered, each held, before any event: a
        // handler that changes the parent's children cannot break the walk
        // or free a member under it.
        FTArray<FRadioButton*> members(FMEM_HEAP_DEFAULT);
        members.SetGrow(8);
        if (Parent) {
            FClass* radioClass = StaticGetClass();
            for (auto it = Parent->BeginChildren(); it.IsValid(); ++it) {
                FUIElement* child = *it;
                if (!child || child == this || !child->IsKindOf(radioClass)) continue;
                FRadioButton* sibling = static_cast<FRadioButton*>(child);
                // Names are compared as they are, so buttons left at FName::NONE under the same
                // parent form a group of their own.
                if (sibling->Group != Group) continue;
                sibling->AddRef();
                members.PushBack(sibling);
            }
        }
        // Each member gets the event, even one that was already unchecked. With A checked and C
        // clicked among A, B and C, the events run for A and B with state 0, then for C with state
        // 1.
        for (int i = 0; i < members.GetCount(); i++) {
            members[i]->CheckState = 0;
            members[i]->OnCheckStateChanged(user);
        }
        for (int i = 0; i < members.GetCount(); i++) members[i]->Release();
        // The state is set before the event, so a handler reads the new value.
        CheckState = 1;
        OnCheckStateChanged(user);
    }
    // Runs for a button that was already checked too: the click still counts, only the state
    // change is skipped.
    FButtonBase::OnClick(user);
}

void FRadioButton::OnCheckStateChanged(FUser* user) {
    EventArgs args;
    args.User = user;
    RaiseEvent(EventIDCheckStateChanged, &args);
}

void FRadioButton::Serialize(FArchive& archive) {
    FButtonBase::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t state = 0;
        FName group = FName::NONE;
        archive >> state;
        archive.ReadName(group);
        // Both values must have arrived before either is assigned, so a failed read cannot leave a
        // new state with an old group.
        if (archive.IsFailed()) return;
        CheckState = state;
        Group = group;
    } else if (archive.IsStoring()) {
        archive << CheckState;
        archive.WriteName(Group);
    }
}
