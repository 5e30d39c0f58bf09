/*
 * Keeps the state of the remotes in memory and answers the library's calls from it. The host's
 * setters decide which devices, volume and speaker results are reported, while motor and speaker
 * traffic is recorded or passed to a sink. Speaker commands are queued by WPADControlSpeaker and
 * take effect in Pump, run by an alarm; once a speaker is on and playing, WPADSendStreamData
 * accepts its packets. One mutex guards the state, with a few atomics beside it for reads that
 * skip the lock. Sinks run with that mutex held, completion callbacks without it.
 */
#include "platform/wpad/wpad.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/os/osalarm.h"

namespace {
// One remote's state. Assigning a fresh Channel is how WPADResetSettings returns it to its
// defaults.
struct Channel {
    // The device type when connected, else a negative error code; the sign alone is the test for a
    // remote being there.
    int32_t Device = WPAD_ERR_NO_CONTROLLER;
    uint32_t Motor = WPAD_MOTOR_STOP;
    uint32_t Disconnects = 0;
    WPADExtensionCallback Extension = nullptr;
    // The speaker, as its completed commands left it.
    bool SpeakerOn = false;
    bool SpeakerPlaying = false;
    bool SpeakerMuted = false;
    bool StreamStart = false;  // the next packet is the first since "play"
    // What the next speaker commands of this channel complete with; anything but WPAD_ERR_NONE
    // makes them fail without effect.
    int32_t SpeakerResult = WPAD_ERR_NONE;
    std::vector<WPADSpeakerPacket> Packets;
};

// A speaker command waiting for the next pump.
struct Pending {
    int32_t Chan;
    uint32_t Command;
    WPADCallback Callback;
};

// One place for the library's state; the user manager's thread probes while
// the main thread ticks, so every access takes the lock.
struct State {
    // Not recursive: code that runs while it is held, the two sinks included, must not call a
    // function here that locks it, or the thread would block on itself.
    std::mutex Lock;
    Channel Channels[WPAD_MAX_CONTROLLERS];
    int32_t MotorEnabled = 1;
    // Stamped on each recorded motor call, speaker call and packet; WPADHostSetStep moves it.
    int64_t Step = 0;
    WPADAlloc Alloc = nullptr;
    WPADFree Free = nullptr;
    bool RecordMotorCalls = true;
    std::vector<WPADMotorCall> MotorCalls;
    void (*MotorSink)(const WPADMotorCall&, void*) = nullptr;
    void* MotorSinkContext = nullptr;
    uint8_t SpeakerVolume = 127;
    bool RecordSpeaker = false;
    std::vector<WPADSpeakerCall> SpeakerCalls;
    void (*SpeakerSink)(const WPADSpeakerPacket&, void*) = nullptr;
    void* SpeakerSinkContext = nullptr;
    // Kept in the order given, since a play command depends on the on command before it.
    std::vector<Pending> Pendings;
    // Runs the completions at the next pump; armed while any wait.
    OSAlarm PumpAlarm = {};
    bool PumpArmed = false;
};

State& Get() {
    // Built on first use, which C++ makes thread-safe, so the state exists whichever call comes
    // first.
    static State state;
    return state;
}

bool ValidChannel(int32_t chan) { return chan >= 0 && chan < WPAD_MAX_CONTROLLERS; }

// Per channel whether its speaker takes stream data (connected, on and
// playing): written under the lock whenever one of the three changes, read
// without it, since the speaker alarm asks 150 times a second per remote.
std::atomic<bool> s_Streaming[WPAD_MAX_CONTROLLERS];
// Whether anything takes the packets (recording or a sink): without, a
// packet sent needs no lock.
std::atomic<bool> s_Tapped{false};

// Call with the lock held after changing RecordSpeaker or SpeakerSink; a stale false would let
// packets pass without reaching the new listener.
void RefreshTapped(const State& state) { s_Tapped.store(state.RecordSpeaker || state.SpeakerSink); }

// Call with the lock held after changing the device or the speaker's flags, since
// WPADCanSendStreamData looks at nothing but this value.
void Refresh(State& state, int32_t chan) {
    const Channel& channel = state.Channels[chan];
    s_Streaming[chan].store(channel.Device >= 0 && channel.SpeakerOn && channel.SpeakerPlaying);
}

// A remote that left takes its speaker's state with it.
void SpeakerGone(Channel& channel) {
    channel.SpeakerOn = channel.SpeakerPlaying = channel.SpeakerMuted = channel.StreamStart = false;
}

// The pump's work: each waiting command takes effect and its callback runs,
// in the order given. Runs with interrupts disabled; the callbacks run
// without the library's lock, so they may give further commands (which wait
// for the next pump).
void Pump(OSAlarm* alarm, OSContext*) {
    State& state = Get();
    std::vector<Pending> pendings;
    struct Done {
        WPADCallback Callback;
        int32_t Chan;
        int32_t Result;
    };
    std::vector<Done> done;
    {
        std::lock_guard<std::mutex> lock(state.Lock);
        // Emptying the shared queue first separates this batch from commands that the callbacks
        // give, which land in the next one.
        pendings.swap(state.Pendings);
        OSCancelAlarm(alarm);
        // Cleared before the callbacks run, so a command given from one of them arms the alarm
        // again; otherwise it would wait forever.
        state.PumpArmed = false;
        for (const Pending& p : pendings) {
            Channel& channel = state.Channels[p.Chan];
            // Judged now rather than when the command was given: a remote that left in between
            // completes its commands with WPAD_ERR_NO_CONTROLLER.
            int32_t result = channel.Device < 0 ? WPAD_ERR_NO_CONTROLLER : channel.SpeakerResult;
            if (result == WPAD_ERR_NONE) {
                switch (p.Command) {
                    case WPAD_SPEAKER_OFF: SpeakerGone(channel); break;
                    case WPAD_SPEAKER_ON: channel.SpeakerOn = true; break;
                    case WPAD_SPEAKER_MUTE: channel.SpeakerMuted = true; break;
                    case WPAD_SPEAKER_UNMUTE: channel.SpeakerMuted = false; break;
                    case WPAD_SPEAKER_PLAY:
                        // Play on a speaker that is off completes without error but starts
                        // nothing. On and play queued together both work in one pump, as the first
                        // has already set SpeakerOn when the second is handled.
                        channel.SpeakerPlaying = channel.SpeakerOn;
                        channel.StreamStart = channel.SpeakerOn;
                        break;
                }
            }
            Refresh(state, p.Chan);
            // The callback and its result are copied out, so the loop below needs nothing the lock
            // guards.
            if (p.Callback) done.push_back(Done{p.Callback, p.Chan, result});
        }
    }
    for (const Done& d : done) d.Callback(d.Chan, d.Result);
}

// Atomic and outside State, so WPADGetStatus can be called often without taking the lock.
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
    // The stored error is the answer itself, so a busy remote reports WPAD_ERR_BUSY; *type is then
    // left as it was.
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

// Speaker commands still waiting for this remote stay queued and complete with an error at the
// next pump. The count rises even when the remote was already gone.
void WPADDisconnect(int32_t chan) {
    if (!ValidChannel(chan)) return;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.Channels[chan].Device = WPAD_ERR_NO_CONTROLLER;
    state.Channels[chan].Disconnects++;
    SpeakerGone(state.Channels[chan]);
    Refresh(state, chan);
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
    // Any non-zero command counts as rumble. The call is kept and reported even for an absent
    // remote or with the motor disabled; the caller is the one to ask WPADIsMotorEnabled.
    state.Channels[chan].Motor = command ? WPAD_MOTOR_RUMBLE : WPAD_MOTOR_STOP;
    WPADMotorCall call = {state.Step, chan, state.Channels[chan].Motor};
    if (state.RecordMotorCalls) state.MotorCalls.push_back(call);
    if (state.MotorSink) state.MotorSink(call, state.MotorSinkContext);
}

// WPAD_ERR_NONE means only that the command is queued; whether it worked comes through the
// callback. A refused call never runs its callback, and an absent remote is not refused here but
// fails in the pump.
int32_t WPADControlSpeaker(int32_t chan, uint32_t command, WPADCallback callback) {
    if (!ValidChannel(chan) || command > WPAD_SPEAKER_PLAY) return WPAD_ERR_NO_CONTROLLER;
    // Interrupts before the lock: the pump runs with interrupts disabled.
    int level = OSDisableInterrupts();
    {
        State& state = Get();
        std::lock_guard<std::mutex> lock(state.Lock);
        if (state.RecordSpeaker) state.SpeakerCalls.push_back(WPADSpeakerCall{state.Step, chan, command});
        state.Pendings.push_back(Pending{chan, command, callback});
        // One alarm serves however many commands are waiting; Pump takes them all and cancels it.
        if (!state.PumpArmed) {
            state.PumpArmed = true;
            OSHostSetPeriodicAlarmIn(&state.PumpAlarm, 0, 1, Pump);
        }
    }
    OSRestoreInterrupts(level);
    return WPAD_ERR_NONE;
}

uint8_t WPADGetSpeakerVolume() {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    return state.SpeakerVolume;
}

int32_t WPADCanSendStreamData(int32_t chan) {
    if (!ValidChannel(chan)) return 0;
    return s_Streaming[chan].load() ? 1 : 0;
}

int32_t WPADSendStreamData(int32_t chan, const void* data, uint32_t length) {
    if (!ValidChannel(chan) || !data || length == 0 || length > WPAD_SPEAKER_PACKET_MAX) return WPAD_ERR_NO_CONTROLLER;
    // Cheap refusal without the lock; the answer may be out of date by the time the lock is held,
    // hence the second test below.
    if (!s_Streaming[chan].load()) return WPAD_ERR_NO_CONTROLLER;
    // StreamStart stays set on this path, so the first packet that a later recording or sink
    // receives still carries the mark.
    if (!s_Tapped.load()) return WPAD_ERR_NONE;  // sent, and nobody listens in
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    Channel& channel = state.Channels[chan];
    if (channel.Device < 0 || !channel.SpeakerOn || !channel.SpeakerPlaying) return WPAD_ERR_NO_CONTROLLER;
    // The empty braces zero the packet's data, so bytes past length are 0 in a short packet.
    WPADSpeakerPacket packet = {state.Step, chan, length, {}, channel.StreamStart ? uint8_t(1) : uint8_t(0)};
    memcpy(packet.Data, data, length);
    // Cleared once a packet has carried the mark; the next play command sets it again.
    channel.StreamStart = false;
    if (state.RecordSpeaker) channel.Packets.push_back(packet);
    if (state.SpeakerSink) state.SpeakerSink(packet, state.SpeakerSinkContext);
    return WPAD_ERR_NONE;
}

void WPADHostSetSpeakerVolume(uint8_t volume) {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.SpeakerVolume = volume;
}

// Takes hold when the pump runs, so it also decides the outcome of commands already waiting. It
// lasts until changed or reset, even across a disconnect.
void WPADHostSetSpeakerResult(int32_t chan, int32_t result) {
    if (!ValidChannel(chan)) return;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.Channels[chan].SpeakerResult = result;
}

void WPADHostSetSpeakerRecording(int on) {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.RecordSpeaker = on != 0;
    RefreshTapped(state);
    if (!on) {
        // Swapping with an empty vector gives the memory back, where clear would keep the
        // capacity.
        std::vector<WPADSpeakerCall>().swap(state.SpeakerCalls);
        for (Channel& channel : state.Channels) std::vector<WPADSpeakerPacket>().swap(channel.Packets);
    }
}

void WPADHostSetSpeakerSink(void (*sink)(const WPADSpeakerPacket&, void*), void* context) {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.SpeakerSink = sink;
    // Without a sink the context is dropped too, so no pointer to the caller's data is kept.
    state.SpeakerSinkContext = sink ? context : nullptr;
    RefreshTapped(state);
}

std::vector<WPADSpeakerCall> WPADGetSpeakerCalls() {
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    // Returned as a copy made under the lock, so the caller can walk it while further calls are
    // recorded.
    return state.SpeakerCalls;
}

std::vector<WPADSpeakerPacket> WPADGetSpeakerPackets(int32_t chan) {
    if (!ValidChannel(chan)) return {};
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    return state.Channels[chan].Packets;
}

int WPADHostIsSpeakerOn(int32_t chan) {
    if (!ValidChannel(chan)) return 0;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    return state.Channels[chan].SpeakerOn ? 1 : 0;
}

int WPADHostIsSpeakerPlaying(int32_t chan) {
    if (!ValidChannel(chan)) return 0;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    return state.Channels[chan].SpeakerPlaying ? 1 : 0;
}

int WPADHostIsSpeakerMuted(int32_t chan) {
    if (!ValidChannel(chan)) return 0;
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    return state.Channels[chan].SpeakerMuted ? 1 : 0;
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

// Accepts a device type from 0 to WPAD_DEV_OTHER or one of the two error codes; any other value
// leaves the channel unchanged.
void WPADSetDevice(int32_t chan, int32_t device) {
    if (!ValidChannel(chan)) return;
    if (device != WPAD_ERR_NO_CONTROLLER && device != WPAD_ERR_BUSY &&
        (device < 0 || device > static_cast<int32_t>(WPAD_DEV_OTHER))) {
        return;
    }
    State& state = Get();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.Channels[chan].Device = device;
    // A remote that comes back starts with its speaker off and needs the on and play commands
    // again. A change between two connected types keeps the speaker's state.
    if (device < 0) SpeakerGone(state.Channels[chan]);
    Refresh(state, chan);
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

// Runs on across WPADResetSettings, so compare two readings to count the calls of one stretch.
uint64_t WPADGetStatusCallCount() { return s_StatusCalls.load(); }

void WPADResetSettings() {
    s_Status = WPAD_STATE_SETUP;
    State& state = Get();
    // The same order as in WPADControlSpeaker. Pump takes the lock with interrupts already
    // disabled, so taking the lock first here could leave the two waiting for each other.
    int level = OSDisableInterrupts();
    {
        std::lock_guard<std::mutex> lock(state.Lock);
        // The alarm goes together with the queue and the armed flag: waiting commands are dropped
        // and their callbacks never run, and the next command arms it afresh.
        if (state.PumpArmed) OSCancelAlarm(&state.PumpAlarm);
        state.PumpArmed = false;
        state.Pendings.clear();
        state.SpeakerVolume = 127;
        state.RecordSpeaker = false;
        state.SpeakerCalls.clear();
        state.SpeakerSink = nullptr;
        state.SpeakerSinkContext = nullptr;
        RefreshTapped(state);
        for (int32_t chan = 0; chan < WPAD_MAX_CONTROLLERS; chan++) {
            state.Channels[chan] = Channel();
            // The atomics do not live in Channel, so the fresh channel must be published or a
            // stopped speaker would still seem to take data.
            Refresh(state, chan);
        }
        state.MotorEnabled = 1;
        state.Step = 0;
        state.Alloc = nullptr;
        state.Free = nullptr;
        state.MotorCalls.clear();
        state.RecordMotorCalls = true;
        state.MotorSink = nullptr;
        state.MotorSinkContext = nullptr;
    }
    OSRestoreInterrupts(level);
}
