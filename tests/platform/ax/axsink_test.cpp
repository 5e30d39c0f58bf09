// The mixer's further output sinks: every sink gets the frames the capture
// (and so the WAV file) gets, in order, whatever else is attached.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ax/ai.h"
#include "platform/ax/ax.h"
#include "platform/ax/axhost.h"
#include "platform/mem/mem.h"
#include "support/reportcapture.h"

namespace axsinktest {

struct Collected {
    std::vector<int16_t> samples;
    uint32_t calls = 0;
};

void Collect(const int16_t* samples, uint32_t pairs, void* context) {
    Collected* c = static_cast<Collected*>(context);
    // A pair is a left and a right sample, hence twice the count. The samples are copied and
    // gathered across calls, so they can be compared with the whole capture.
    c->samples.insert(c->samples.end(), samples, samples + 2 * pairs);
    c->calls++;
}

// Counts calls only, for the test that fills up the sink list.
void Other(const int16_t*, uint32_t, void* context) { static_cast<Collected*>(context)->calls++; }

struct Sinks : testing::Test {
    void SetUp() override {
        memory.resize(1 << 16);
        heap = MEMCreateExpHeapEx(memory.data(), memory.size(), 0);
        AIInit(nullptr);
        AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
        AXHostSetCapture(true);
        // Drops what an earlier test left in the capture, since the sinks are compared with it
        // from its first sample.
        AXHostTakeCapture();
    }
    void TearDown() override {
        AXQuit();
        AXHostSetCapture(false);
        AXHostTakeCapture();
        MEMDestroyExpHeap(heap);
    }
    // A looping voice of three PCM16 samples, full level on both sides.
    void PlayLoop() {
        uint8_t* data = static_cast<uint8_t*>(MEMAllocFromExpHeapEx(heap, 6, 32));
        const int16_t values[3] = {1000, -2000, 3000};
        for (int i = 0; i < 3; i++) {
            data[2 * i] = uint8_t(uint16_t(values[i]) >> 8);
            data[2 * i + 1] = uint8_t(values[i]);
        }
        AXVoice* v = AXAcquireVoice(15, nullptr, 0);
        ASSERT_NE(v, nullptr);
        // PCM16 addresses count samples, so the byte address is halved. Three samples run from
        // start to start + 2, the last one included.
        const uint32_t start = AXHostPhysicalAddress(data) / 2;
        AXVoiceAddr addr{1, AX_FORMAT_PCM16, start, start + 2, start};
        AXSetVoiceAddr(v, &addr);
        AXVoiceMix mix{};
        mix.left = mix.right = 0x8000;
        AXSetVoiceMix(v, &mix);
        AXSetVoiceState(v, AX_VOICE_RUN);
    }
    std::vector<uint8_t> memory;
    MEMHeapHandle heap = nullptr;
};

TEST_F(Sinks, EachSinkGetsTheCapturedFramesInOrder) {
    Collected first, second;
    ASSERT_TRUE(AXHostAddOutputSink(Collect, &first));
    ASSERT_TRUE(AXHostAddOutputSink(Collect, &second));
    // Adding the same function and context again succeeds but changes nothing: after four frames
    // the sink has 4 calls, not 8.
    ASSERT_TRUE(AXHostAddOutputSink(Collect, &first));  // once only
    PlayLoop();
    AXHostRunFrames(4);
    const std::vector<int16_t> captured = AXHostTakeCapture();
    ASSERT_EQ(captured.size(), 4u * AX_FRAME_SAMPLES * 2);
    // Makes sure that a tone was played, because the comparisons below would also hold for
    // silence.
    EXPECT_NE(captured[0], 0);
    EXPECT_EQ(first.samples, captured);
    EXPECT_EQ(second.samples, captured);
    EXPECT_EQ(first.calls, 4u);

    AXHostRemoveOutputSink(Collect, &first);
    AXHostRunFrames(2);
    EXPECT_EQ(first.calls, 4u);
    // The second sink goes on after the first is removed: 4 frames and 2 more.
    EXPECT_EQ(second.calls, 6u);
    AXHostRemoveOutputSink(Collect, &second);
    AXHostRemoveOutputSink(Collect, &second);  // removing what is not there is harmless
    AXHostRunFrames(1);
    EXPECT_EQ(second.calls, 6u);
}

TEST_F(Sinks, RefusesASinkBeyondTheLimit) {
    Collected c[AX_HOST_MAX_SINKS + 1];
    // A sink is the function and its context together, so one function with different contexts
    // takes up a place for each.
    for (uint32_t i = 0; i < AX_HOST_MAX_SINKS; i++) ASSERT_TRUE(AXHostAddOutputSink(Other, &c[i]));
    ReportCapture report;
    EXPECT_FALSE(AXHostAddOutputSink(Other, &c[AX_HOST_MAX_SINKS]));
    EXPECT_NE(report.Text().find("AX: no room for another output sink"), std::string::npos);
    EXPECT_FALSE(AXHostAddOutputSink(nullptr, nullptr));
    AXHostRunFrames(1);
    // The refused sink must not have pushed out or disturbed those already attached.
    for (uint32_t i = 0; i < AX_HOST_MAX_SINKS; i++) EXPECT_EQ(c[i].calls, 1u);
    EXPECT_EQ(c[AX_HOST_MAX_SINKS].calls, 0u);
    // The contexts are locals, so the sinks are detached before the array goes away.
    for (uint32_t i = 0; i < AX_HOST_MAX_SINKS; i++) AXHostRemoveOutputSink(Other, &c[i]);
}

}  // namespace axsinktest
