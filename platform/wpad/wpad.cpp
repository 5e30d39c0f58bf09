#include "platform/wpad/wpad.h"

#include <atomic>
#include <mutex>

namespace {
struct Channel {
    int32_t Device = WPAD_ERR_NO_CONTROLLER;
    uint32_t Motor = WPAD_MOTOR_STOP;
    uint32_t Disconnects = 0;
    WPADExtensionCallback Extension = nullptr;
};

// One place for the library's state; the user manager's thread probes while
// the main thread ticks, so every access takes the lock.
struct State {
    std::mutex Lock;
    Channel Channels[WPAD_MAX_CONTROLLERS];
    int32_t MotorEnabled = 1;
    int64_t Step = 0;
    WPADAlloc Alloc = nullptr;
    WPADFree Free = nullptr;
    bool RecordMotorCalls = true;
    std::vector<WPADMotorCall> MotorCalls;
    void (*MotorSink)(const WPADMotorCall&, void*) = nullptr;
    void* MotorSinkContext = nullptr;
};

State& Get() {
    static State state;
    return state;
}

bool ValidChannel(int32_t chan) { return chan >= 0 && chan < WPAD_MAX_CONTROLLERS; }

std::atomic<int32_t> s_Status{WPAD_STATE_SETUP};
std::atomic<uint64_t> s_StatusCalls{0};
}  // namespace

int32_t WPADGetStatus() {
    ++s_StatusCalls;
    return s_Status.load();
}

int32_t WPADProbe(int32_t chan, uint32_t* type) {
    if (!ValidChannel(chan)) return WPAD_ERR_NO_CONTROLLER;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    int32_t device = state.Channels[chan].Device;
    if (device < 0) return device;
    if (type) *type = static_cast<uint32_t>(device);
    return WPAD_ERR_NONE;
}

void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free) {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.Alloc = alloc;
    state.Free = free;
}

void WPADSetExtensionCallback(int32_t chan, WPADExtensionCallback callback) {
    if (!ValidChannel(chan)) return;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.Channels[chan].Extension = callback;
}

void WPADDisconnect(int32_t chan) {
    if (!ValidChannel(chan)) return;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.Channels[chan].Device = WPAD_ERR_NO_CONTROLLER;
    state.Channels[chan].Disconnects++;
}

int32_t WPADIsMotorEnabled() {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    return state.MotorEnabled;
}

void WPADControlMotor(int32_t chan, uint32_t command) {
    if (!ValidChannel(chan)) return;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.Channels[chan].Motor = command ? WPAD_MOTOR_RUMBLE : WPAD_MOTOR_STOP;
    WPADMotorCall call = {state.Step, chan, state.Channels[chan].Motor};
    if (state.RecordMotorCalls) state.MotorCalls.push_back(call);
    if (state.MotorSink) state.MotorSink(call, state.MotorSinkContext);
}

void WPADHostSetMotorRecording(int on) {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.RecordMotorCalls = on != 0;
    if (!on) std::vector<WPADMotorCall>().swap(state.MotorCalls);
}

void WPADHostSetMotorSink(void (*sink)(const WPADMotorCall&, void*), void* context) {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.MotorSink = sink;
    state.MotorSinkContext = sink ? context : nullptr;
}

void WPADSetStatus(int32_t status) { s_Status = status; }

void WPADSetDevice(int32_t chan, int32_t device) {
    if (!ValidChannel(chan)) return;
    if (device != WPAD_ERR_NO_CONTROLLER && device != WPAD_ERR_BUSY &&
        (device < 0 || device > static_cast<int32_t>(WPAD_DEV_OTHER))) {
        return;
    }
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.Channels[chan].Device = device;
}

void WPADSetConnected(int32_t chan, int connected) {
    WPADSetDevice(chan, connected ? static_cast<int32_t>(WPAD_DEV_CORE) : WPAD_ERR_NO_CONTROLLER);
}

void WPADSetMotorEnabled(int32_t enabled) {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.MotorEnabled = enabled ? 1 : 0;
}

void WPADHostSetStep(int64_t step) {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.Step = step;
}

std::vector<WPADMotorCall> WPADGetMotorCalls() {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    return state.MotorCalls;
}

uint32_t WPADGetMotorState(int32_t chan) {
    if (!ValidChannel(chan)) return WPAD_MOTOR_STOP;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    return state.Channels[chan].Motor;
}

WPADAlloc WPADGetAllocator() {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    return state.Alloc;
}

WPADFree WPADGetFreeHook() {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    return state.Free;
}

WPADExtensionCallback WPADGetExtensionCallback(int32_t chan) {
    if (!ValidChannel(chan)) return nullptr;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    return state.Channels[chan].Extension;
}

uint32_t WPADGetDisconnectCount(int32_t chan) {
    if (!ValidChannel(chan)) return 0;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    return state.Channels[chan].Disconnects;
}

uint64_t WPADGetStatusCallCount() { return s_StatusCalls.load(); }

void WPADResetSettings() {
    s_Status = WPAD_STATE_SETUP;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    for (Channel& channel : state.Channels) channel = Channel();
    state.MotorEnabled = 1;
    state.Step = 0;
    state.Alloc = nullptr;
    state.Free = nullptr;
    state.MotorCalls.clear();
    state.RecordMotorCalls = true;
    state.MotorSink = nullptr;
    state.MotorSinkContext = nullptr;
}
