// Host stand-in for the console's remote library: whether the library is
// ready, per channel what answers a probe (nothing, a busy channel, or a
// remote with its extension kind), the allocator and callbacks the game
// registers, and the rumble motors. The host sets the channels (the program
// from its input script, tests through their remote feed); by default the
// library is set up and no remote is connected. Motor calls are stamped with
// the step the host last named; they are kept for checking afterwards while
// recording is on, and handed to the host's sink as they are made.
//
// Every channel's state is behind one lock: the user manager probes from its
// own thread while the main thread ticks the input device.
//
// Speakers: a remote's speaker is switched on, off, muted, unmuted and set
// playing by WPADControlSpeaker; the command takes effect, and its
// completion callback runs, at the layer's next pump, which is the OS alarm
// pump (platform/os/osalarm.h): in the stepped pump the next advance of the
// clock, in interrupt context as the console's callbacks run. A command for
// a remote that is not connected completes with WPAD_ERR_NO_CONTROLLER and
// changes nothing. Stream packets go to a remote that is connected, switched
// on and playing. Commands and packets are kept only while speaker recording
// is on (off by default: 150 packets a second per sounding remote), and
// handed to the host's packet sink as they are sent.
//
// Lock order: interrupts first, then the library's lock; the library's
// callbacks run with interrupts disabled and without the library's lock.
#pragma once

#include <cstdint>
#include <vector>

enum : int32_t {
    WPAD_CHAN0 = 0,
    WPAD_CHAN1 = 1,
    WPAD_CHAN2 = 2,
    WPAD_CHAN3 = 3,
    WPAD_MAX_CONTROLLERS = 4,
};

// Library states: below WPAD_STATE_ENABLING nothing can be asked of it;
// WPAD_STATE_SETUP is a library ready for the input device.
enum : int32_t {
    WPAD_STATE_DISABLED = 0,
    WPAD_STATE_ENABLING = 1,
    WPAD_STATE_ENABLED = 2,
    WPAD_STATE_SETUP = 3,
};

// Results of a probe.
enum : int32_t {
    WPAD_ERR_NONE = 0,
    WPAD_ERR_NO_CONTROLLER = -1,
    WPAD_ERR_BUSY = -2,
};

// Device kinds a probe reports.
enum : uint32_t {
    WPAD_DEV_CORE = 0,       // a remote without extension
    WPAD_DEV_FREESTYLE = 1,  // a remote with the stick extension
    WPAD_DEV_OTHER = 2,      // a remote with any other extension
};

// Reasons given to a connect callback.
enum : int32_t {
    WPAD_REASON_CONNECTED = 0,
    WPAD_REASON_DISCONNECTED = -1,
};

// Motor commands.
enum : uint32_t {
    WPAD_MOTOR_STOP = 0,
    WPAD_MOTOR_RUMBLE = 1,
};

// Speaker commands.
enum : uint32_t {
    WPAD_SPEAKER_OFF = 0,
    WPAD_SPEAKER_ON = 1,
    WPAD_SPEAKER_MUTE = 2,
    WPAD_SPEAKER_UNMUTE = 3,
    WPAD_SPEAKER_PLAY = 4,
};

// The largest stream packet: 40 samples of 4-bit ADPCM.
constexpr uint32_t WPAD_SPEAKER_PACKET_MAX = 20;

typedef void* (*WPADAlloc)(uint32_t size);
typedef int32_t (*WPADFree)(void* block);
typedef void (*WPADExtensionCallback)(int32_t chan, int32_t kind);
// Completion of a speaker command: the channel and its result.
typedef void (*WPADCallback)(int32_t chan, int32_t result);

int32_t WPADGetStatus();
// WPAD_ERR_NONE when a remote answers on the channel (its kind then goes to
// *type, when given); WPAD_ERR_BUSY while the channel is busy;
// WPAD_ERR_NO_CONTROLLER when none answers or the channel is not one of the four.
int32_t WPADProbe(int32_t chan, uint32_t* type);
void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free);
void WPADSetExtensionCallback(int32_t chan, WPADExtensionCallback callback);
// Drops the remote of the channel: it answers no probe until the host
// connects it again.
void WPADDisconnect(int32_t chan);
// Whether the console's settings allow rumble.
int32_t WPADIsMotorEnabled();
void WPADControlMotor(int32_t chan, uint32_t command);
// Queues a speaker command; its callback (may be null) runs at the next pump
// with WPAD_ERR_NONE, WPAD_ERR_NO_CONTROLLER for a remote not connected
// then, or the result the host injected. WPAD_ERR_NO_CONTROLLER at once
// (no callback) for a channel outside the four or an unknown command.
int32_t WPADControlSpeaker(int32_t chan, uint32_t command, WPADCallback callback);
// The console's speaker volume setting, 0 to 127.
uint8_t WPADGetSpeakerVolume();
// 1 when the remote is connected and its speaker switched on and playing.
int32_t WPADCanSendStreamData(int32_t chan);
// Sends one packet of 1 to 20 bytes: WPAD_ERR_NONE, or WPAD_ERR_NO_CONTROLLER
// (nothing sent) when the remote cannot take it or the packet is no packet.
int32_t WPADSendStreamData(int32_t chan, const void* data, uint32_t length);

// Host settings. A device is WPAD_ERR_NO_CONTROLLER, WPAD_ERR_BUSY or a
// device kind; channels outside the four are ignored.
void WPADSetStatus(int32_t status);
void WPADSetDevice(int32_t chan, int32_t device);
// A remote without extension (connected) or none.
void WPADSetConnected(int32_t chan, int connected);
void WPADSetMotorEnabled(int32_t enabled);
// The step that recorded calls are stamped with.
void WPADHostSetStep(int64_t step);

struct WPADMotorCall {
    int64_t Step;
    int32_t Chan;
    uint32_t Command;
};
// Whether motor calls are kept for WPADGetMotorCalls: on by default (tests
// check them); a long run turns it off, as the list grows with every call.
void WPADHostSetMotorRecording(int on);
// A non-null sink is handed every motor call as it is made, kept or not (a
// log written as the run goes). It runs under the library's lock and must
// not call the library; null ends it.
void WPADHostSetMotorSink(void (*sink)(const WPADMotorCall& call, void* context), void* context);
// The calls kept while recording was on.
std::vector<WPADMotorCall> WPADGetMotorCalls();
// The motor state each channel was last given (0 before any call).
uint32_t WPADGetMotorState(int32_t chan);
// The speaker volume setting (127 by default).
void WPADHostSetSpeakerVolume(uint8_t volume);
// The result later speaker commands of the channel complete with while the
// remote is connected (WPAD_ERR_NONE by default); a command completing with
// another result changes nothing.
void WPADHostSetSpeakerResult(int32_t chan, int32_t result);

struct WPADSpeakerCall {
    int64_t Step;
    int32_t Chan;
    uint32_t Command;
};
struct WPADSpeakerPacket {
    int64_t Step;
    int32_t Chan;
    uint32_t Length;
    uint8_t Data[WPAD_SPEAKER_PACKET_MAX];
    // 1 for the first packet since the speaker was set playing: the
    // speaker's decoder starts a stream afresh there.
    uint8_t First;
};
// Whether speaker commands and packets are kept (off by default; turning it
// off forgets them).
void WPADHostSetSpeakerRecording(int on);
// A non-null sink is handed every packet sent, kept or not. It runs under
// the library's lock and must not call the library; null ends it.
void WPADHostSetSpeakerSink(void (*sink)(const WPADSpeakerPacket& packet, void* context), void* context);
// The commands kept, in the order given; the packets kept for one channel.
std::vector<WPADSpeakerCall> WPADGetSpeakerCalls();
std::vector<WPADSpeakerPacket> WPADGetSpeakerPackets(int32_t chan);
// The speaker's state as the completed commands left it.
int WPADHostIsSpeakerOn(int32_t chan);
int WPADHostIsSpeakerPlaying(int32_t chan);
int WPADHostIsSpeakerMuted(int32_t chan);

WPADAlloc WPADGetAllocator();
WPADFree WPADGetFreeHook();
WPADExtensionCallback WPADGetExtensionCallback(int32_t chan);
uint32_t WPADGetDisconnectCount(int32_t chan);

// Test hooks: the number of WPADGetStatus calls so far; everything back to
// the defaults (set up, no remote, rumble allowed, nothing recorded, motor
// recording on, speaker recording off, no sinks, speakers off, volume 127,
// no command waiting for its completion).
uint64_t WPADGetStatusCallCount();
void WPADResetSettings();
