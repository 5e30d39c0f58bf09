#include "platform/vi/vi.h"

#include <atomic>

namespace {
std::atomic<uint32_t> s_TvFormat{VI_NTSC};
std::atomic<bool> s_Initialized{false};
}  // namespace

void VIInit() { s_Initialized = true; }

VITVFormat VIGetTvFormat() { return VITVFormat(s_TvFormat.load()); }

void VISetTvFormat(VITVFormat format) { s_TvFormat = format; }
