// Host hooks of the audio layer (ai.h, ax.h, mix.h, axart.h): the pump that
// runs the audio frames, the output sinks, the mixer's memory space and what
// tests observe.
//
// Audio frames are a periodic alarm of 3 ms on the alarm pump
// (platform/os/osalarm.h), set by AXInitSpecifyMem with its first frame one
// period later. In the stepped pump (default) nothing runs until the clock is
// advanced; frames and the other alarms then run in time order on the
// calling thread. In the real-time pump a host thread runs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/os.h"

// One frame: 96 samples at 32000 Hz.
constexpr OSTime AX_FRAME_TICKS = OS_TIMER_CLOCK * 96 / 32000;

// The mixer's 32-bit address of a byte of memory the memory manager gave
// (a block of any heap, pass-through blocks included, or the two arenas);
// 0, logged, for other memory. Voice addresses are made from it; the mixer
// maps them back, so a voice never reads through a truncated pointer.
uint32_t AXHostPhysicalAddress(const void* address);

// Pump: OS_ALARM_PUMP_STEPPED or OS_ALARM_PUMP_REALTIME (platform/os/osalarm.h).
void AXHostSetPump(int pump);
int AXHostGetPump();
// Stepped pump: advances the clock by the time of count frames.
void AXHostRunFrames(uint32_t count);
// Stepped pump: advances the clock by seconds; parts of a tick carry over to
// the next call (the clock follows the sum of the calls).
void AXHostAdvanceSeconds(double seconds);
// Frames mixed since AXInitSpecifyMem.
uint64_t AXHostFrameCount();
uint32_t AXHostVoicesInUse();

// Output sinks. The WAV file (16-bit stereo, 32000 Hz) is written under a
// temporary name beside the path and renamed when it is closed (the host's
// safe outputs: only a regular file is replaced, and it keeps its
// permissions; the temporary goes on SIGINT and SIGTERM); false and a logged
// error when it cannot be created (no file is left). Setting another file
// closes the one before. error, when given, takes "PATH: reason".
bool AXHostSetOutputFile(const char* path, std::string* error = nullptr);
// Completes the file; false, logged, when any write failed (the temporary is
// removed then, the target left as it was). True when no file was open.
bool AXHostCloseOutputFile(std::string* error = nullptr);
// Further sinks (the window's audio device): each is handed every frame's
// AX_FRAME_SAMPLES stereo pairs, interleaved left first, as mixed, after the
// WAV file has them, so every sink gets the same frames in the same order.
// A sink runs with interrupts disabled (on the pump's thread in the
// real-time pump) and must not call the audio layer. Adding a sink twice
// adds nothing; at most AX_HOST_MAX_SINKS (false, logged, beyond). Removing
// waits for a frame that is running.
typedef void (*AXHostOutputSink)(const int16_t* samples, uint32_t pairs, void* context);
constexpr uint32_t AX_HOST_MAX_SINKS = 4;
bool AXHostAddOutputSink(AXHostOutputSink sink, void* context);
void AXHostRemoveOutputSink(AXHostOutputSink sink, void* context);
// The return volume of auxiliary bus 0 (A), 1 (B) or 2 (C); 0 for any other.
uint16_t AXHostGetAuxReturnVolume(uint32_t bus);
// Capture: every frame's interleaved samples appended while on.
void AXHostSetCapture(bool on);
std::vector<int16_t> AXHostTakeCapture();

// Remote capture: every sample written to the four remote buses, appended
// while on, with whether a voice fed it (1) or not (0).
struct AXHostRemoteCapture {
    std::vector<int16_t> Samples[4];
    std::vector<uint8_t> Fed[4];
};
void AXHostSetRemoteCapture(bool on);
AXHostRemoteCapture AXHostTakeRemoteCapture();

// Call log of the AI, AX, MIX, AXART and alarm calls, one line each (off by
// default; turning it on clears it).
void AXHostSetCallLog(bool on);
std::vector<std::string> AXHostTakeCallLog();
