// The auxiliary buses' return volumes: kept per bus as set, read back by the
// host hook, and back at 0x8000 when the mixer starts afresh.
#include <gtest/gtest.h>

#include "platform/ax/ax.h"
#include "platform/ax/axhost.h"

namespace axauxreturn_test {

TEST(AuxReturn, EachBusKeepsItsOwnVolumeUntilTheMixerStartsAfresh) {
    AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
    for (uint32_t bus = 0; bus < 3; bus++) EXPECT_EQ(AXHostGetAuxReturnVolume(bus), 0x8000) << bus;
    AXSetAuxAReturnVolume(0);
    AXSetAuxBReturnVolume(0x4000);
    AXSetAuxCReturnVolume(0xFFFF);
    EXPECT_EQ(AXHostGetAuxReturnVolume(0), 0);
    EXPECT_EQ(AXHostGetAuxReturnVolume(1), 0x4000);
    EXPECT_EQ(AXHostGetAuxReturnVolume(2), 0xFFFF);
    EXPECT_EQ(AXHostGetAuxReturnVolume(3), 0);
    // Stopping the mixer keeps them; a new start restores them.
    AXQuit();
    EXPECT_EQ(AXHostGetAuxReturnVolume(1), 0x4000);
    AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
    for (uint32_t bus = 0; bus < 3; bus++) EXPECT_EQ(AXHostGetAuxReturnVolume(bus), 0x8000) << bus;
    AXQuit();
}

}  // namespace axauxreturn_test
