// A button checked by a click: it unchecks every sibling radio button of the
// same Group (NONE matching NONE) under its parent, then checks itself; a
// click on a checked radio button changes nothing and raises only "Click".
// A deep clone carries the source's object name.
//
// Stored record after the content control's: CheckState (i32), Group (name).
// Loading raises nothing.
#pragma once

#include <cstdint>

#include "engine/core/name.h"
#include "engine/ui/buttonbase.h"

class FRadioButton : public FButtonBase {
    FDECLARE_CLASS(FRadioButton, FButtonBase)

public:
    FRadioButton() : FRadioButton(nullptr) {}
    // Registers "CheckStateChanged" on first use.
    explicit FRadioButton(FUIContext* context);
    ~FRadioButton() override;

    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    void Serialize(FArchive& archive) override;
    void Render(FScene* scene) override { FButtonBase::Render(scene); }
    // Unchecks the group's siblings, checks this one, then the button's click.
    void OnClick(FUser* user) override;
    virtual void OnCheckStateChanged(FUser* user);

    // "CheckState" and "Group" in the category "RadioButton".
    static void StaticInitClass();

    static int32_t EventIDCheckStateChanged;

    HandlerList CheckStateChangedHandlers;
    int32_t CheckState;  // 0 unchecked, 1 checked
    FName Group;
};
