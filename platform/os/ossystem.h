// Host stand-in for the console's reset and power buttons and its system
// calls (restart, shut-down, return to the system menu or to the data
// manager). The buttons call the installed callbacks; the host presses them
// from its own input (a signal, a test). The system calls are recorded and
// return: on the host the caller ends its run itself.
#pragma once

#include <cstdint>

typedef void (*OSResetCallback)();
typedef void (*OSPowerCallback)();

// Installs the callback (null removes it); returns the one it replaces.
// Safe to read from a signal handler: the callbacks are kept lock-free.
OSResetCallback OSSetResetCallback(OSResetCallback callback);
OSPowerCallback OSSetPowerCallback(OSPowerCallback callback);

void OSRestart(uint32_t resetCode);
void OSShutdownSystem();
void OSReturnToMenu();
void OSReturnToDataManager();

// ---- Host hooks ----

// The system calls in the order of the enum's values.
enum OSHostSystemCall : int32_t {
    OS_HOST_CALL_NONE = 0,
    OS_HOST_CALL_RESTART = 1,
    OS_HOST_CALL_SHUTDOWN = 2,
    OS_HOST_CALL_RETURN_TO_MENU = 3,
    OS_HOST_CALL_RETURN_TO_DATA_MANAGER = 4,
};

// Presses the button: calls the installed callback; false when none is installed.
bool OSHostPressResetButton();
bool OSHostPressPowerButton();
OSResetCallback OSHostGetResetCallback();
OSPowerCallback OSHostGetPowerCallback();
// The last system call made and how many were made since the last clear.
OSHostSystemCall OSHostGetSystemCall();
int32_t OSHostGetSystemCallCount();
// No callbacks, no calls recorded.
void OSHostResetSystem();
