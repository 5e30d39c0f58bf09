// What the audio layer's sources share among themselves; not for callers.
#pragma once

#include <cstdint>

#include "platform/os/osalarm.h"

struct AXVoice;

namespace axinternal {

// Holds interrupts off for a scope: every call of the layer changes its state
// under the same lock the frames run under.
struct InterruptGuard {
    int level = OSDisableInterrupts();
    InterruptGuard() = default;
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    ~InterruptGuard() { OSRestoreInterrupts(level); }
};

// Appends a line to the call log while it is on.
void LogCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True for an acquired voice; otherwise logs one line naming the call.
bool CheckVoice(const AXVoice* voice, const char* call);
// Sets a voice's 16.16 ratio from a float, clamped to (0, 16].
void SetRatio(AXVoice* voice, float ratio);
// The mixer channel of a voice starts afresh (on acquire and free).
void ResetMixChannel(uint32_t index);
void ResetMix();

}  // namespace axinternal
