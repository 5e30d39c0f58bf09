// The remotes of a headless run, scripted: a text read whole before the run,
// then applied step by step through the remote library's step hook. The
// programs that take "--input SCRIPT" share it.
//   zbwii-input 1
//   STEP REMOTE connect none|remote|stick|other|busy
//   STEP REMOTE sample [pos X Y] [hor X Y] [acc X Y Z] [hold NAMES|-] [stick X Y] [eacc X Y Z]
// "#" starts a comment. Steps never decrease; a remote's sample repeats the
// fields its previous sample had (the first: zeros, horizon (1, 0)); pressed
// and released buttons follow from the previous held set.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/kpad/kpad.h"
#include "platform/wpad/wpad.h"

struct KPADHostScriptEntry {
    int64_t Step;
    int32_t Remote;
    bool Connect;
    int32_t Device;
    KPADStatus Sample;
};

struct KPADHostScript {
    std::vector<KPADHostScriptEntry> Entries;
    size_t Next = 0;  // the first entry not applied yet
    // What answers on each remote; nothing at first.
    int32_t Devices[4] = {WPAD_ERR_NO_CONTROLLER, WPAD_ERR_NO_CONTROLLER, WPAD_ERR_NO_CONTROLLER,
                          WPAD_ERR_NO_CONTROLLER};
};

// Reads the script at path into script. On a fault writes one line to errors,
// "PROGRAM: FILE:LINE: reason" or "PROGRAM: FILE: cannot be read (reason)",
// and returns false.
bool KPADHostReadScript(const char* path, const char* program, FILE* errors, KPADHostScript* script);

// A whole number from 0 to 2^31 - 1, digits only (the script's steps and
// remotes, and the switches of the programs that read scripts).
bool KPADHostWholeNumber(const std::string& text, int64_t* value);

// The step hook (KPADHostSetStepHook, with the script as user): sets the
// remote layer's step and applies the script's entries of that step.
void KPADHostApplyScript(int64_t step, void* script);
