// Host stand-in for the console's video interface: start-up and the
// television format, which the host takes from its settings.
#pragma once

#include <cstdint>

enum VITVFormat : uint32_t {
    VI_NTSC = 0,
    VI_PAL = 1,
    VI_MPAL = 2,
    VI_DEBUG = 3,
    VI_DEBUG_PAL = 4,
    VI_EURGB60 = 5,
};

void VIInit();
VITVFormat VIGetTvFormat();
// Host setting: the television format the console would report (NTSC unless set).
void VISetTvFormat(VITVFormat format);
