/*
 * Tests the pointer and button library through its host side, which stands in for real remotes.
 * KPADHostBeginStep opens a numbered step and runs the step hook, the hook queues samples for a
 * channel, and KPADRead hands them to the program. All state is global to the library, so each
 * test starts and ends with KPADHostReset, after which steps count from 0 again.
 */
#include "platform/kpad/kpad.h"

#include <gtest/gtest.h>

#include <vector>

namespace kpad_test {

KPADStatus Sample(float x) {
    KPADStatus sample{};
    sample.pos.x = x;
    return sample;
}

struct Feed {
    std::vector<std::vector<float>> steps;  // per step, the samples of channel 1 by pointer x
};

// Called with the number of the step being opened. Steps past the end of the feed queue nothing.
// The hook holds only the feed's address, so the feed must outlive the steps.
void QueueFeed(int64_t step, void* user) {
    Feed* feed = static_cast<Feed*>(user);
    if (step < static_cast<int64_t>(feed->steps.size())) {
        for (float x : feed->steps[step]) KPADHostQueueSample(1, Sample(x));
    }
}

TEST(KPAD, ReadGivesTheStepsSamplesNewestFirstOnce) {
    KPADHostReset();
    Feed feed{{{1, 2, 3}, {}, {4}}};
    KPADHostSetStepHook(QueueFeed, &feed);
    KPADStatus buffer[KPAD_MAX_SAMPLES];

    EXPECT_EQ(KPADHostBeginStep(), 0);
    EXPECT_EQ(KPADRead(0, buffer, KPAD_MAX_SAMPLES), 0);
    // Queued as 1, 2, 3 and returned as 3, 2, 1: index 0 is the newest sample.
    ASSERT_EQ(KPADRead(1, buffer, KPAD_MAX_SAMPLES), 3);
    EXPECT_EQ(buffer[0].pos.x, 3);
    EXPECT_EQ(buffer[2].pos.x, 1);
    EXPECT_EQ(KPADRead(1, buffer, KPAD_MAX_SAMPLES), 0);  // already read

    EXPECT_EQ(KPADHostBeginStep(), 1);
    EXPECT_EQ(KPADRead(1, buffer, KPAD_MAX_SAMPLES), 0);
    EXPECT_EQ(KPADHostBeginStep(), 2);
    ASSERT_EQ(KPADRead(1, buffer, 1), 1);
    EXPECT_EQ(buffer[0].pos.x, 4);
    for (int32_t chan : {-1, 4}) EXPECT_EQ(KPADRead(chan, buffer, KPAD_MAX_SAMPLES), 0);
    EXPECT_EQ(KPADRead(1, nullptr, KPAD_MAX_SAMPLES), 0);
    KPADHostReset();
}

TEST(KPAD, ASeventeenthSampleOfAStepIsRefused) {
    KPADHostReset();
    KPADHostBeginStep();
    for (int i = 0; i < KPAD_MAX_SAMPLES; i++) EXPECT_EQ(KPADHostQueueSample(0, Sample(float(i))), 1);
    // The 16 slots hold 0 to 15 by now. A full queue answers 0 and keeps what it has, so the
    // newest sample read below is 15, not 99.
    EXPECT_EQ(KPADHostQueueSample(0, Sample(99)), 0);
    EXPECT_EQ(KPADHostQueueSample(4, Sample(0)), 0);
    KPADStatus buffer[KPAD_MAX_SAMPLES];
    ASSERT_EQ(KPADRead(0, buffer, KPAD_MAX_SAMPLES), KPAD_MAX_SAMPLES);
    EXPECT_EQ(buffer[0].pos.x, 15);
    KPADHostReset();
}

// Sets parameters only for reason 0, so the later notification with -1 adds no second record.
void SetParamsOnConnect(int32_t chan, int32_t reason) {
    if (reason == 0) KPADSetPosParam(chan, 0.1f, 1.0f);
}

TEST(KPAD, ConnectCallbackAndParametersAreRecordedWithTheirStep) {
    KPADHostReset();
    KPADInit();
    EXPECT_EQ(KPADHostIsInitialized(), 1);
    KPADSetConnectCallback(2, SetParamsOnConnect);
    KPADEnableDPD(2);
    KPADEnableAimingMode(2);
    EXPECT_EQ(KPADHostIsDPDEnabled(2), 1);
    EXPECT_EQ(KPADHostIsAimingEnabled(2), 1);
    EXPECT_EQ(KPADHostIsDPDEnabled(1), 0);
    KPADHostBeginStep();
    // The first step is 0, so the second call makes the current step 1, the number the recorded
    // call must carry.
    KPADHostBeginStep();
    KPADHostNotifyConnect(2, 0);
    KPADHostNotifyConnect(1, 0);  // no callback there
    KPADHostNotifyConnect(2, -1);
    std::vector<KPADParamCall> calls = KPADHostGetParamCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Step, 1);
    EXPECT_EQ(calls[0].Chan, 2);
    EXPECT_EQ(calls[0].Kind, KPAD_PARAM_POS);
    EXPECT_FLOAT_EQ(calls[0].PlayRadius, 0.1f);
    KPADShutdown();
    EXPECT_EQ(KPADHostIsInitialized(), 0);
    KPADHostReset();
}

TEST(KPAD, EachChannelKeepsItsLastPointerPlayModeUntilReset) {
    KPADHostReset();
    // -1 stands for a mode that was never set, which keeps it apart from a mode set to 0. A
    // channel outside 0 to 3 answers -1 too.
    for (int32_t chan = 0; chan < 4; chan++) EXPECT_EQ(KPADHostGetPosPlayMode(chan), -1) << chan;
    KPADSetPosPlayMode(1, 1);
    KPADSetPosPlayMode(3, 1);
    KPADSetPosPlayMode(3, 0);
    KPADSetPosPlayMode(4, 1);   // no such channel
    KPADSetPosPlayMode(-1, 1);
    EXPECT_EQ(KPADHostGetPosPlayMode(0), -1);
    EXPECT_EQ(KPADHostGetPosPlayMode(1), 1);
    EXPECT_EQ(KPADHostGetPosPlayMode(2), -1);
    EXPECT_EQ(KPADHostGetPosPlayMode(3), 0);
    EXPECT_EQ(KPADHostGetPosPlayMode(4), -1);
    KPADHostReset();
    EXPECT_EQ(KPADHostGetPosPlayMode(1), -1);
}

}  // namespace kpad_test
