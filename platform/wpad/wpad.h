// Host stand-in for the console's remote library: whether the library is
// ready and, per channel, whether a remote answers. The host sets both (the
// program at start-up, tests); by default the library is ready and no
// remote is connected.
#pragma once

#include <cstdint>

enum : int32_t {
    WPAD_CHAN0 = 0,
    WPAD_CHAN1 = 1,
    WPAD_CHAN2 = 2,
    WPAD_CHAN3 = 3,
    WPAD_MAX_CONTROLLERS = 4,
};

// Library states: below WPAD_STATE_ENABLING nothing can be asked of it.
enum : int32_t {
    WPAD_STATE_DISABLED = 0,
    WPAD_STATE_ENABLING = 1,
    WPAD_STATE_ENABLED = 2,
};

// Results of a probe.
enum : int32_t {
    WPAD_ERR_NONE = 0,
    WPAD_ERR_NO_CONTROLLER = -1,
};

// Device kinds a probe reports.
enum : uint32_t {
    WPAD_DEV_CORE = 0,  // a remote without extension
};

int32_t WPADGetStatus();
// WPAD_ERR_NONE when a remote answers on the channel (its kind then goes to
// *type, when given); WPAD_ERR_NO_CONTROLLER when none does or the channel is
// not one of the four.
int32_t WPADProbe(int32_t chan, uint32_t* type);

// Host settings.
void WPADSetStatus(int32_t status);
void WPADSetConnected(int32_t chan, int connected);
// Test hooks: the number of WPADGetStatus calls so far; everything back to
// the defaults (ready, no remote).
uint64_t WPADGetStatusCallCount();
void WPADResetSettings();
