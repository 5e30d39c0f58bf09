// The plain push button: a button base with a class of its own.
#pragma once

#include "engine/ui/buttonbase.h"

class FButton : public FButtonBase {
    FDECLARE_CLASS(FButton, FButtonBase)

public:
    FButton() : FButtonBase(nullptr) {}
    explicit FButton(FUIContext* context) : FButtonBase(context) {}
    ~FButton() override {}

    // The base's properties are the base class's own.
    static void StaticInitClass() {}
};
