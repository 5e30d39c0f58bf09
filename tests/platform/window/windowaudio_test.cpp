// The sound queue between the mixer and the window's audio device.
#include "platform/window/windowaudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace windowaudiotest {

// count stereo frames numbered from first: left n, right -n.
std::vector<int16_t> Frames(int16_t first, size_t count) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < count; i++) {
        out.push_back(int16_t(first + i));
        out.push_back(int16_t(-(first + int16_t(i))));
    }
    return out;
}

TEST(WindowAudio, TakesInOrderWithSilenceWhenShort) {
    WindowAudioQueue queue(8);
    const std::vector<int16_t> a = Frames(1, 3), b = Frames(4, 2);
    queue.Put(a.data(), 3);
    queue.Put(b.data(), 2);
    EXPECT_EQ(queue.Queued(), 5u);
    std::vector<int16_t> out(2 * 7, 99);
    queue.Take(out.data(), 7);
    std::vector<int16_t> expected = Frames(1, 5);
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(queue.Queued(), 0u);
    EXPECT_EQ(queue.Silent(), 2u);
    EXPECT_EQ(queue.Dropped(), 0u);
}

TEST(WindowAudio, DropsTheOldestBeyondItsCapacityAndCountsThem) {
    WindowAudioQueue queue(4);
    for (int16_t first : {1, 4, 7}) {
        const std::vector<int16_t> frames = Frames(first, 3);
        queue.Put(frames.data(), 3);
    }
    // Frames 1 to 9 put, 4 kept: 6 to 9.
    EXPECT_EQ(queue.Queued(), 4u);
    EXPECT_EQ(queue.Dropped(), 5u);
    std::vector<int16_t> out(8);
    queue.Take(out.data(), 4);
    EXPECT_EQ(out, Frames(6, 4));
    // One put longer than the whole queue keeps its newest frames.
    const std::vector<int16_t> long_put = Frames(100, 10);
    queue.Put(long_put.data(), 10);
    EXPECT_EQ(queue.Dropped(), 11u);
    queue.Take(out.data(), 4);
    EXPECT_EQ(out, Frames(106, 4));
    EXPECT_EQ(queue.Silent(), 0u);
}

// The mixer puts from its thread while the device takes from its own:
// nothing is lost or doubled but what the counts say.
TEST(WindowAudio, PutAndTakeFromTwoThreads) {
    WindowAudioQueue queue(3072);
    constexpr int kFrames = 96, kPuts = 400;
    std::atomic<bool> done{false};
    std::thread mixer([&queue, &done] {
        for (int p = 0; p < kPuts; p++) {
            std::vector<int16_t> frames(2 * kFrames);
            for (int i = 0; i < kFrames; i++) frames[2 * i] = frames[2 * i + 1] = int16_t((p * kFrames + i) % 30000 + 1);
            queue.Put(frames.data(), kFrames);
        }
        done = true;
    });
    std::vector<int16_t> played;
    std::vector<int16_t> chunk(2 * 512);
    while (!done.load() || queue.Queued()) {
        queue.Take(chunk.data(), 512);
        for (size_t i = 0; i < 512; i++) {
            if (chunk[2 * i]) played.push_back(chunk[2 * i]);
        }
    }
    mixer.join();
    EXPECT_EQ(played.size() + queue.Dropped(), uint64_t(kFrames) * kPuts);
    // What was played came in order.
    for (size_t i = 1; i < played.size(); i++) {
        const int step = (played[i] - played[i - 1] + 30000) % 30000;
        ASSERT_GE(step, 1) << i;
    }
}

}  // namespace windowaudiotest
