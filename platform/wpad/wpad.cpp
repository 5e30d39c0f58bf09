#include "platform/wpad/wpad.h"

#include <atomic>

namespace {
// Asked by the user manager's thread, set by the host and tests.
std::atomic<int32_t> s_Status{WPAD_STATE_ENABLED};
std::atomic<int> s_Connected[WPAD_MAX_CONTROLLERS] = {};
std::atomic<uint64_t> s_StatusCalls{0};
}  // namespace

int32_t WPADGetStatus() {
    ++s_StatusCalls;
    return s_Status.load();
}

int32_t WPADProbe(int32_t chan, uint32_t* type) {
    if (chan < 0 || chan >= WPAD_MAX_CONTROLLERS || !s_Connected[chan].load()) return WPAD_ERR_NO_CONTROLLER;
    if (type) *type = WPAD_DEV_CORE;
    return WPAD_ERR_NONE;
}

void WPADSetStatus(int32_t status) { s_Status = status; }

void WPADSetConnected(int32_t chan, int connected) {
    if (chan >= 0 && chan < WPAD_MAX_CONTROLLERS) s_Connected[chan] = connected ? 1 : 0;
}

uint64_t WPADGetStatusCallCount() { return s_StatusCalls.load(); }

void WPADResetSettings() {
    s_Status = WPAD_STATE_ENABLED;
    for (auto& connected : s_Connected) connected = 0;
}
