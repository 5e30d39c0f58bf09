// A button that keeps a check state: each click advances CheckState
// (0 -> 1 -> 0, or 0 -> 1 -> 2 -> 0 when ThreeState is set; any other value
// stays), announced by "CheckStateChangedPreview" before and
// "CheckStateChanged" after, then the button's click.
//
// Stored record after the content control's: CheckState (i32), ThreeState
// (i32). Loading raises nothing.
#pragma once

#include <cstdint>

#include "engine/ui/buttonbase.h"

class FCheckBox : public FButtonBase {
    FDECLARE_CLASS(FCheckBox, FButtonBase)

public:
    FCheckBox() : FCheckBox(nullptr) {}
    // Registers the two events on first use.
    explicit FCheckBox(FUIContext* context);
    ~FCheckBox() override;

    void Serialize(FArchive& archive) override;
    void Render(FScene* scene) override { FButtonBase::Render(scene); }
    // Preview, advance, changed, then the button's click.
    void OnClick(FUser* user) override;
    virtual void OnCheckStateChanged(FUser* user);
    virtual void OnCheckStateChangedPreview(FUser* user);

    // "CheckState" in the category "CheckState".
    static void StaticInitClass();

    static int32_t EventIDCheckStateChanged;
    static int32_t EventIDCheckStateChangedPreview;

    HandlerList CheckStateChangedHandlers;
    HandlerList CheckStateChangedPreviewHandlers;
    int32_t CheckState;  // 0 unchecked, 1 checked, 2 the third state
    int32_t ThreeState;
};
