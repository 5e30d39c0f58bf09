/*
 * Keeps the state of four controller channels in one process-wide record, guarded by a recursive
 * mutex. KPADHostBeginStep empties the sample queues and runs the hook, which can refill them
 * through KPADHostQueueSample; KPADRead then delivers a channel's samples once per step. The
 * settings calls store or log their values for the KPADHost getters to return, and do not alter
 * the samples.
 */
#include "platform/kpad/kpad.h"

#include <algorithm>
#include <mutex>

namespace {
enum : int32_t { kChannels = 4 };

struct Channel {
    // The first Count entries are this step's samples; those beyond it are left over from earlier
    // steps and must not be read.
    KPADStatus Samples[KPAD_MAX_SAMPLES];
    int32_t Count = 0;
    // Set by the step's first valid KPADRead, even one that delivers nothing, and cleared when the
    // next step begins.
    bool Read = false;
    bool DPD = false;
    bool Aiming = false;
    int64_t PosPlayMode = -1;  // none set yet
    KPADConnectCallback Connect = nullptr;
};

struct State {
    std::recursive_mutex Lock;  // the step hook queues samples while a step begins
    Channel Channels[kChannels];
    // Stays -1 until the first KPADHostBeginStep, which makes it 0, so parameter calls logged
    // during start-up carry step -1.
    int64_t Step = -1;
    bool Initialized = false;
    KPADHostStepHook Hook = nullptr;
    void* HookUser = nullptr;
    // A log in call order across the channels; it grows until KPADHostReset clears it.
    std::vector<KPADParamCall> Params;
};

// Built on first use, so calls from other files' static initialisers find it ready.
State& Get() {
    static State state;
    return state;
}

bool ValidChannel(int32_t chan) { return chan >= 0 && chan < kChannels; }

// Appends rather than overwrites, so repeated settings of one channel can all be seen later, each
// with the step it was made in.
void RecordParam(int32_t chan, KPADParamKind kind, float playRadius, float sensitivity) {
    if (!ValidChannel(chan)) return;
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    state.Params.push_back({state.Step, chan, kind, playRadius, sensitivity});
}
}  // namespace

void KPADInit() {
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    state.Initialized = true;
}

void KPADShutdown() {
    // Only the flag changes: queued samples, callbacks, settings and the step number survive, and
    // KPADRead does not look at the flag.
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    state.Initialized = false;
}

int32_t KPADRead(int32_t chan, KPADStatus* buffer, uint32_t length) {
    if (!ValidChannel(chan) || !buffer) return 0;
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    Channel& channel = state.Channels[chan];
    if (channel.Read) return 0;
    channel.Read = true;
    // The length is capped while still unsigned, so a huge value cannot turn negative in the cast.
    // With 3 samples queued and length 2, the buffer gets Samples[2] and Samples[1]; the oldest is
    // lost, since a second read in this step returns 0.
    int32_t n = std::min<int32_t>(channel.Count, static_cast<int32_t>(std::min<uint32_t>(length, KPAD_MAX_SAMPLES)));
    // Queued oldest first; delivered newest first.
    for (int32_t i = 0; i < n; i++) buffer[i] = channel.Samples[channel.Count - 1 - i];
    return n;
}

void KPADSetConnectCallback(int32_t chan, KPADConnectCallback callback) {
    if (!ValidChannel(chan)) return;
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    state.Channels[chan].Connect = callback;
}

void KPADEnableDPD(int32_t chan) {
    if (!ValidChannel(chan)) return;
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    // Stays on until KPADHostReset; KPADShutdown does not clear it.
    state.Channels[chan].DPD = true;
}

void KPADEnableAimingMode(int32_t chan) {
    if (!ValidChannel(chan)) return;
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    state.Channels[chan].Aiming = true;
}

void KPADSetPosParam(int32_t chan, float playRadius, float sensitivity) {
    RecordParam(chan, KPAD_PARAM_POS, playRadius, sensitivity);
}

void KPADSetHoriParam(int32_t chan, float playRadius, float sensitivity) {
    RecordParam(chan, KPAD_PARAM_HORI, playRadius, sensitivity);
}

void KPADSetDistParam(int32_t chan, float playRadius, float sensitivity) {
    RecordParam(chan, KPAD_PARAM_DIST, playRadius, sensitivity);
}

void KPADSetPosPlayMode(int32_t chan, uint32_t mode) {
    if (!ValidChannel(chan)) return;
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    // Widened to 64 bits, so even mode 0xFFFFFFFF is stored as 4294967295 and stays distinct from
    // the -1 of an unset mode.
    state.Channels[chan].PosPlayMode = mode;
}

void KPADHostSetStepHook(KPADHostStepHook hook, void* user) {
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    state.Hook = hook;
    state.HookUser = user;
}

int64_t KPADHostBeginStep() {
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    state.Step++;
    for (Channel& channel : state.Channels) {
        channel.Count = 0;
        channel.Read = false;
    }
    // Runs after the queues are emptied and the step is counted, so samples queued by the hook
    // belong to the new step. The lock is still held: the hook may call back in on this thread,
    // while other threads wait until it returns.
    if (state.Hook) state.Hook(state.Step, state.HookUser);
    return state.Step;
}

int64_t KPADHostGetStep() {
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    return state.Step;
}

int KPADHostQueueSample(int32_t chan, const KPADStatus& sample) {
    if (!ValidChannel(chan)) return 0;
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    Channel& channel = state.Channels[chan];
    // A full queue keeps its older samples and refuses the new one; the 0 tells the caller it was
    // dropped.
    if (channel.Count >= KPAD_MAX_SAMPLES) return 0;
    channel.Samples[channel.Count++] = sample;
    return 1;
}

void KPADHostNotifyConnect(int32_t chan, int32_t reason) {
    if (!ValidChannel(chan)) return;
    KPADConnectCallback callback;
    {
        State& state = Get();
        std::lock_guard<std::recursive_mutex> lock(state.Lock);
        // Copied under the lock, so a callback replaced after this point takes effect from the
        // next notification.
        callback = state.Channels[chan].Connect;
    }
    // Called without the lock: the callback sets parameters, which lock again.
    if (callback) callback(chan, reason);
}

std::vector<KPADParamCall> KPADHostGetParamCalls() {
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    // Returns a copy, which later calls and KPADHostReset leave unchanged.
    return state.Params;
}

int KPADHostIsInitialized() {
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    return state.Initialized ? 1 : 0;
}

int KPADHostIsDPDEnabled(int32_t chan) {
    if (!ValidChannel(chan)) return 0;
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    return state.Channels[chan].DPD ? 1 : 0;
}

int KPADHostIsAimingEnabled(int32_t chan) {
    if (!ValidChannel(chan)) return 0;
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    return state.Channels[chan].Aiming ? 1 : 0;
}

KPADConnectCallback KPADHostGetConnectCallback(int32_t chan) {
    if (!ValidChannel(chan)) return nullptr;
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    return state.Channels[chan].Connect;
}

int64_t KPADHostGetPosPlayMode(int32_t chan) {
    if (!ValidChannel(chan)) return -1;
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    return state.Channels[chan].PosPlayMode;
}

void KPADHostReset() {
    State& state = Get();
    std::lock_guard<std::recursive_mutex> lock(state.Lock);
    // Assigning a fresh Channel restores the defaults, including the -1 play mode, and drops the
    // connect callback; the step hook goes too, so both must be set again after a reset.
    for (Channel& channel : state.Channels) channel = Channel();
    state.Step = -1;
    state.Initialized = false;
    state.Hook = nullptr;
    state.HookUser = nullptr;
    state.Params.clear();
}
