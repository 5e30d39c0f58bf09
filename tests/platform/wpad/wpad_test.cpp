#include "platform/wpad/wpad.h"

#include <gtest/gtest.h>

namespace {

TEST(WPAD, ReadyWithoutRemotesByDefault) {
    WPADResetSettings();
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_ENABLED);
    for (int32_t chan = WPAD_CHAN0; chan <= WPAD_CHAN3; chan++) {
        EXPECT_EQ(WPADProbe(chan, nullptr), WPAD_ERR_NO_CONTROLLER) << chan;
    }
}

TEST(WPAD, ProbesAnswerPerChannelAndRefuseChannelsOutsideTheFour) {
    WPADResetSettings();
    WPADSetConnected(WPAD_CHAN2, 1);
    uint32_t type = 77;
    EXPECT_EQ(WPADProbe(WPAD_CHAN2, &type), WPAD_ERR_NONE);
    EXPECT_EQ(type, WPAD_DEV_CORE);
    type = 77;
    EXPECT_EQ(WPADProbe(WPAD_CHAN1, &type), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(type, 77u);  // untouched without a remote
    for (int32_t chan : {-1, 4, 1000}) {
        WPADSetConnected(chan, 1);  // ignored
        EXPECT_EQ(WPADProbe(chan, &type), WPAD_ERR_NO_CONTROLLER) << chan;
    }
    WPADSetConnected(WPAD_CHAN2, 0);
    EXPECT_EQ(WPADProbe(WPAD_CHAN2, nullptr), WPAD_ERR_NO_CONTROLLER);
}

TEST(WPAD, StatusIsTheHostsAndEveryCallIsCounted) {
    WPADResetSettings();
    WPADSetStatus(WPAD_STATE_DISABLED);
    uint64_t before = WPADGetStatusCallCount();
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_DISABLED);
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_DISABLED);
    EXPECT_EQ(WPADGetStatusCallCount() - before, 2u);
    WPADResetSettings();
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_ENABLED);
}

}  // namespace
