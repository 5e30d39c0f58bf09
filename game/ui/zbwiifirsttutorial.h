// What the screens ask of the first tutorial's mode controller: the step
// it stands at (the parts menu keeps its back button from closing it at one
// of them). The controller implements it; the screens reach it through the
// current mode's controller.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class ZBWiiFirstTutorial {
public:
    // The step at which the parts menu ignores the back button.
    static constexpr int32_t kPartsMenuStep = 25;

    virtual ~ZBWiiFirstTutorial() {}
    // The step the tutorial stands at.
    virtual int32_t GetTutorialStep() const = 0;

    // The controller as the first tutorial, null when it is none (or null).
    static ZBWiiFirstTutorial* StaticOf(FObject* controller) { return dynamic_cast<ZBWiiFirstTutorial*>(controller); }
};

// What the screens ask of any tutorial's mode controller: whether a
// controller is one, and whether the tutorial lets the players start and
// stop the simulation now (its "StartStop" control enabled; a tutorial
// that says nothing lets them). The tutorials' controllers implement it;
// the first tutorial's counts as one either way.
class ZBWiiTutorialController {
public:
    virtual ~ZBWiiTutorialController() {}
    virtual int32_t IsStartStopEnabled() const { return 1; }

    // The controller (may be null) as a tutorial's that answers for its
    // start/stop control, or null.
    static ZBWiiTutorialController* StaticOf(FObject* controller) {
        return dynamic_cast<ZBWiiTutorialController*>(controller);
    }

    // True when the controller (may be null) is a tutorial's.
    static bool StaticIsTutorial(FObject* controller) {
        return dynamic_cast<ZBWiiTutorialController*>(controller) != nullptr ||
               ZBWiiFirstTutorial::StaticOf(controller) != nullptr;
    }
};
