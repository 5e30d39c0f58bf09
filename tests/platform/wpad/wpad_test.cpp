#include "platform/wpad/wpad.h"

#include <gtest/gtest.h>

#include <vector>

namespace wpad_test {

TEST(WPAD, ReadyWithoutRemotesByDefault) {
    WPADResetSettings();
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_SETUP);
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
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_SETUP);
}

TEST(WPAD, ProbeReportsBusyAndTheExtensionKind) {
    WPADResetSettings();
    struct Case {
        int32_t device;
        int32_t result;
        uint32_t type;
    } cases[] = {
        {WPAD_ERR_BUSY, WPAD_ERR_BUSY, 77},
        {WPAD_DEV_CORE, WPAD_ERR_NONE, WPAD_DEV_CORE},
        {WPAD_DEV_FREESTYLE, WPAD_ERR_NONE, WPAD_DEV_FREESTYLE},
        {WPAD_DEV_OTHER, WPAD_ERR_NONE, WPAD_DEV_OTHER},
        {WPAD_ERR_NO_CONTROLLER, WPAD_ERR_NO_CONTROLLER, 77},
    };
    for (const Case& c : cases) {
        WPADSetDevice(WPAD_CHAN1, c.device);
        uint32_t type = 77;
        EXPECT_EQ(WPADProbe(WPAD_CHAN1, &type), c.result) << c.device;
        EXPECT_EQ(type, c.type) << c.device;
    }
    WPADSetDevice(WPAD_CHAN1, 7);  // no such kind: ignored
    EXPECT_EQ(WPADProbe(WPAD_CHAN1, nullptr), WPAD_ERR_NO_CONTROLLER);
    WPADSetConnected(WPAD_CHAN1, 1);
    WPADDisconnect(WPAD_CHAN1);
    EXPECT_EQ(WPADProbe(WPAD_CHAN1, nullptr), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(WPADGetDisconnectCount(WPAD_CHAN1), 1u);
}

TEST(WPAD, MotorCallsAreRecordedWithTheirStep) {
    WPADResetSettings();
    EXPECT_EQ(WPADIsMotorEnabled(), 1);
    WPADHostSetStep(4);
    WPADControlMotor(WPAD_CHAN2, WPAD_MOTOR_RUMBLE);
    WPADHostSetStep(5);
    WPADControlMotor(WPAD_CHAN2, WPAD_MOTOR_STOP);
    WPADControlMotor(9, WPAD_MOTOR_RUMBLE);  // not a channel: not recorded
    std::vector<WPADMotorCall> calls = WPADGetMotorCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Step, 4);
    EXPECT_EQ(calls[0].Chan, WPAD_CHAN2);
    EXPECT_EQ(calls[0].Command, WPAD_MOTOR_RUMBLE);
    EXPECT_EQ(calls[1].Step, 5);
    EXPECT_EQ(calls[1].Command, WPAD_MOTOR_STOP);
    EXPECT_EQ(WPADGetMotorState(WPAD_CHAN2), WPAD_MOTOR_STOP);
    WPADSetMotorEnabled(0);
    EXPECT_EQ(WPADIsMotorEnabled(), 0);
    WPADResetSettings();
    EXPECT_TRUE(WPADGetMotorCalls().empty());
    EXPECT_EQ(WPADIsMotorEnabled(), 1);
}

// A long run keeps nothing: with recording off no call is kept (the list
// that grew with every call is gone), while a sink still sees each call.
TEST(WPAD, WithoutRecordingCallsGoOnlyToTheSink) {
    WPADResetSettings();
    WPADControlMotor(WPAD_CHAN0, WPAD_MOTOR_RUMBLE);
    WPADHostSetMotorRecording(0);
    EXPECT_TRUE(WPADGetMotorCalls().empty());
    std::vector<WPADMotorCall> seen;
    WPADHostSetMotorSink([](const WPADMotorCall& call, void* context) {
        static_cast<std::vector<WPADMotorCall>*>(context)->push_back(call);
    }, &seen);
    for (int64_t step = 0; step < 1000; ++step) {
        WPADHostSetStep(step);
        WPADControlMotor(WPAD_CHAN1, step % 2 ? WPAD_MOTOR_STOP : WPAD_MOTOR_RUMBLE);
    }
    WPADControlMotor(7, WPAD_MOTOR_RUMBLE);  // not a channel: nobody hears of it
    EXPECT_TRUE(WPADGetMotorCalls().empty());
    ASSERT_EQ(seen.size(), 1000u);
    EXPECT_EQ(seen[999].Step, 999);
    EXPECT_EQ(seen[999].Chan, WPAD_CHAN1);
    EXPECT_EQ(seen[999].Command, WPAD_MOTOR_STOP);
    WPADHostSetMotorSink(nullptr, nullptr);
    WPADControlMotor(WPAD_CHAN1, WPAD_MOTOR_RUMBLE);
    EXPECT_EQ(seen.size(), 1000u);
    // Back to the defaults: recording again, no sink.
    WPADResetSettings();
    WPADControlMotor(WPAD_CHAN1, WPAD_MOTOR_RUMBLE);
    EXPECT_EQ(WPADGetMotorCalls().size(), 1u);
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace wpad_test
