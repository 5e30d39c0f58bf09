/*
 * Holds the reset and power callbacks and notes requests to restart, shut down or leave for a
 * menu. Such a request ends nothing here: it returns to its caller after storing which call came
 * last and raising a count. The press functions run the matching callback on the calling thread,
 * or return false when none is set.
 */
#include "platform/os/ossystem.h"

#include <atomic>

namespace ossystem {
std::atomic<OSResetCallback> g_ResetCallback{nullptr};
std::atomic<OSPowerCallback> g_PowerCallback{nullptr};
std::atomic<int32_t> g_LastCall{OS_HOST_CALL_NONE};
std::atomic<int32_t> g_CallCount{0};

void Record(OSHostSystemCall call) {
    g_LastCall = call;
    g_CallCount++;
}
}  // namespace ossystem

// A signal handler that needed a lock held by the thread it interrupted would never get it.
static_assert(std::atomic<OSResetCallback>::is_always_lock_free, "callbacks are read from signal handlers");

OSResetCallback OSSetResetCallback(OSResetCallback callback) { return ossystem::g_ResetCallback.exchange(callback); }

OSPowerCallback OSSetPowerCallback(OSPowerCallback callback) { return ossystem::g_PowerCallback.exchange(callback); }

void OSRestart(uint32_t) { ossystem::Record(OS_HOST_CALL_RESTART); }

void OSShutdownSystem() { ossystem::Record(OS_HOST_CALL_SHUTDOWN); }

void OSReturnToMenu() { ossystem::Record(OS_HOST_CALL_RETURN_TO_MENU); }

void OSReturnToDataManager() { ossystem::Record(OS_HOST_CALL_RETURN_TO_DATA_MANAGER); }

bool OSHostPressResetButton() {
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the callback in between.
    OSResetCallback callback = ossystem::g_ResetCallback.load();
    if (!callback) return false;
    callback();
    return true;
}

bool OSHostPressPowerButton() {
    OSPowerCallback callback = ossystem::g_PowerCallback.load();
    if (!callback) return false;
    callback();
    return true;
}

OSResetCallback OSHostGetResetCallback() { return ossystem::g_ResetCallback.load(); }

OSPowerCallback OSHostGetPowerCallback() { return ossystem::g_PowerCallback.load(); }

OSHostSystemCall OSHostGetSystemCall() { return OSHostSystemCall(ossystem::g_LastCall.load()); }

int32_t OSHostGetSystemCallCount() { return ossystem::g_CallCount.load(); }

void OSHostResetSystem() {
    ossystem::g_ResetCallback = nullptr;
    ossystem::g_PowerCallback = nullptr;
    ossystem::g_LastCall = OS_HOST_CALL_NONE;
    ossystem::g_CallCount = 0;
}
