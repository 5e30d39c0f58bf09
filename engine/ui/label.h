// A content control with a class of its own: it shows its content, in
// practice a text set with SetContent, through the generated text block.
#pragma once

#include "engine/ui/contentcontrol.h"

class FLabel : public FContentControl {
    FDECLARE_CLASS(FLabel, FContentControl)

public:
    FLabel() : FContentControl(nullptr) {}
    explicit FLabel(FUIContext* context) : FContentControl(context) {}
    ~FLabel() override {}
    // The base's properties are the base class's own: none to add.
    static void StaticInitClass() {}
};
