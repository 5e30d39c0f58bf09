/*
 * Runs voices through the mixer one frame at a time and compares the captured samples with values
 * worked out by hand. Most tests follow one path: samples go into a test heap, a voice is set up
 * over their physical address, frames are stepped by the host, and the interleaved left and right
 * output is taken from the capture. Later tests send the same voices to the remote buses, the WAV
 * file, the call log and a real-time pump thread. The mixer, capture, callback and pump are
 * process-wide state, so the fixture starts them afresh for each test and a test undoes the
 * settings that the fixture doesn't reset.
 */
#include "platform/ax/ax.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/ax/ai.h"
#include "platform/ax/axart.h"
#include "platform/ax/axhost.h"
#include "platform/ax/mix.h"
#include "platform/mem/mem.h"
#include "platform/os/osalarm.h"

namespace ax_test {

// A started audio layer over a heap of the test's own, with the capture sink on.
struct Mixer : testing::Test {
    explicit Mixer(uint32_t heapOptions = 0) : options(heapOptions) {}
    void SetUp() override {
        // The heap is built inside this vector's storage, so the vector must not be resized again
        // while the heap lives.
        memory.resize(1 << 20);
        heap = MEMCreateExpHeapEx(memory.data(), memory.size(), options);
        ASSERT_NE(heap, nullptr);
        AIInit(nullptr);
        AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
        MIXInitSpecifyMem(nullptr);
        MIXSetSoundMode(MIX_SOUND_MODE_STEREO);
        AXARTInit();
        AXHostSetCapture(true);
        // Taking the capture empties it, so the first samples a test sees are its own.
        AXHostTakeCapture();
    }
    void TearDown() override {
        // The layers stop in the reverse of their starting order, and the heap goes last because
        // voices read their samples out of it.
        AXARTQuit();
        MIXQuit();
        AXQuit();
        AXHostSetCapture(false);
        AXHostTakeCapture();
        MEMDestroyExpHeap(heap);
    }
    uint8_t* Alloc(size_t size) { return static_cast<uint8_t*>(MEMAllocFromExpHeapEx(heap, size, 32)); }
    // 16-bit samples stored big-endian.
    uint8_t* Pcm16(const std::vector<int16_t>& samples) {
        uint8_t* p = Alloc(samples.size() * 2);
        for (size_t i = 0; i < samples.size(); i++) {
            // The cast to unsigned comes before the shift, so a negative sample gives its plain
            // bit pattern: -2 is 0xFFFE and is stored as FF FE.
            p[2 * i] = uint8_t(uint16_t(samples[i]) >> 8);
            p[2 * i + 1] = uint8_t(samples[i]);
        }
        return p;
    }
    // A running voice over count samples of data, full levels, no mixer channel.
    AXVoice* Play(const uint8_t* data, uint16_t format, uint32_t count, bool loop, uint32_t ratio = 0x10000,
                  uint32_t priority = 15) {
        // Returns null when no voice can be had, and callers that depend on the voice assert on
        // it.
        AXVoice* v = AXAcquireVoice(priority, nullptr, 0);
        if (!v) return nullptr;
        uint32_t phys = AXHostPhysicalAddress(data);
        // Voice addresses count in units of the format: 16-bit samples, bytes, or nibbles for
        // ADPCM, where the two header nibbles of the first frame are skipped. Data at 0x1000
        // starts at 0x800, 0x1000 or 0x2002.
        uint32_t start = format == AX_FORMAT_PCM16 ? phys / 2 : format == AX_FORMAT_PCM8 ? phys : phys * 2 + 2;
        // The end address is the last one played, not one past it, hence the -1. The loop goes
        // back to the start.
        AXVoiceAddr addr{uint16_t(loop), format, start, start + count - 1, start};
        AXSetVoiceAddr(v, &addr);
        // Ratios are 16.16 fixed point, so 0x10000 is 1.0 and needs no interpolation, while other
        // ratios read between samples.
        AXSetVoiceSrcType(v, ratio == 0x10000 ? AX_SRC_TYPE_NONE : AX_SRC_TYPE_LINEAR);
        AXVoiceSrc src{ratio, 0};
        AXSetVoiceSrc(v, &src);
        AXVoiceMix mix{};
        // 0x8000 is a level of 1.0, which leaves the samples unchanged in the output.
        mix.left = mix.right = 0x8000;
        AXSetVoiceMix(v, &mix);
        // The voice is set running last, when its address, ratio and levels are in place.
        AXSetVoiceState(v, AX_VOICE_RUN);
        return v;
    }
    // One side of the next frames' output.
    std::vector<int16_t> Side(uint32_t frames, int side) {
        // Takes the whole capture, so the other side of these frames is gone afterwards. A test
        // that needs both sides takes the capture itself.
        AXHostRunFrames(frames);
        std::vector<int16_t> all = AXHostTakeCapture(), out;
        // The capture alternates left and right: side 0 takes indexes 0, 2, 4 and side 1 takes 1,
        // 3, 5.
        for (size_t i = side; i < all.size(); i += 2) out.push_back(all[i]);
        return out;
    }
    // The vector must hold at least n samples, because the end of the range isn't checked.
    std::vector<int16_t> Head(const std::vector<int16_t>& v, size_t n) { return {v.begin(), v.begin() + n}; }

    std::vector<uint8_t> memory;
    // Kept from the constructor until SetUp creates the heap, so a derived fixture can ask for
    // another kind of heap.
    uint32_t options;
    MEMHeapHandle heap = nullptr;
};

// The two PCM formats at ratio 1.0, where an output sample equals an input sample. Unsigned bytes
// are centred on 128 and scaled by 256: 129 gives 256, 0 gives -32768 and 255 gives 127 * 256 =
// 32512.
TEST_F(Mixer, FormatsReadSampleForSampleThenStopAtTheEnd) {
    struct Case {
        const char* name;
        uint16_t format;
        std::vector<uint8_t> bytes;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        {"pcm16 big-endian", AX_FORMAT_PCM16, {0x12, 0x34, 0xFF, 0xFE, 0x80, 0x00}, {0x1234, -2, -32768}},
        {"pcm8 unsigned", AX_FORMAT_PCM8, {128, 129, 0, 255}, {0, 256, -32768, 32512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* data = Alloc(c.bytes.size());
        memcpy(data, c.bytes.data(), c.bytes.size());
        uint32_t count = uint32_t(c.expected.size());
        AXVoice* v = Play(data, c.format, count, false);
        ASSERT_NE(v, nullptr);
        std::vector<int16_t> left = Side(1, 0);
        // One frame is AX_FRAME_SAMPLES pairs, so one side holds that many however short the sound
        // is.
        ASSERT_EQ(left.size(), AX_FRAME_SAMPLES);
        EXPECT_EQ(Head(left, count), c.expected);
        // The rest of the frame after the last sample must be silent, not a repeat or bytes from
        // beyond the data.
        for (size_t i = count; i < left.size(); i++) ASSERT_EQ(left[i], 0) << i;
        EXPECT_EQ(v->state, AX_VOICE_STOP);
        // A finished voice rests on its end address and doesn't step past it.
        EXPECT_EQ(v->addr.currentAddress, v->addr.endAddress);
        AXFreeVoice(v);
    }
}

TEST_F(Mixer, LinearInterpolationAndLoopWrap) {
    // Half speed: every other output lies half-way; past the end without a loop
    // the next sample is 0, with a loop it is the loop sample.
    uint8_t* ramp = Pcm16({0, 1000, 2000});
    AXVoice* once = Play(ramp, AX_FORMAT_PCM16, 3, false, 0x8000);
    // At ratio 0.5 the positions are 0, 0.5, 1 and so on. Position 2.5 lies between 2000 and the
    // assumed 0, which gives 1000, and silence follows.
    EXPECT_EQ(Head(Side(1, 0), 8), (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 1000, 0, 0}));
    EXPECT_EQ(once->state, AX_VOICE_STOP);
    AXFreeVoice(once);

    AXVoice* looped = Play(ramp, AX_FORMAT_PCM16, 3, true, 0x8000);
    // The first seven values match the run without a loop because the loop sample is 0 too. The
    // eighth tells them apart: position 3 wrapped to 0, so 3.5 reads 500.
    EXPECT_EQ(Head(Side(1, 0), 8), (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 1000, 0, 500}));
    EXPECT_EQ(looped->state, AX_VOICE_RUN);
    AXFreeVoice(looped);

    // Sample for sample with a loop: the cycle repeats across frames, and the
    // voice shows where it plays.
    uint8_t* cycle = Pcm16({10, 20, 30});
    AXVoice* v = Play(cycle, AX_FORMAT_PCM16, 3, true);
    std::vector<int16_t> left = Side(2, 0);
    for (size_t i = 0; i < left.size(); i++) ASSERT_EQ(left[i], 10 * int(i % 3 + 1)) << i;
    // The position after two frames is the number of samples played modulo the loop length of 3.
    // It is counted from the loop address, which is also the start here.
    EXPECT_EQ(v->addr.currentAddress, v->addr.loopAddress + (2 * AX_FRAME_SAMPLES) % 3);
    // Ratio 1.5 steps over samples: 0, 1.5, 3 -> 10, 25 (half-way 20..30), 10 ...
    AXVoiceSrc src{0x18000, 0};
    // Moves the running voice back to its first sample, so the positions below count from 0
    // whatever was played before.
    AXSetVoiceCurrentAddr(v, v->addr.loopAddress);
    AXSetVoiceSrcType(v, AX_SRC_TYPE_LINEAR);
    AXSetVoiceSrc(v, &src);
    EXPECT_EQ(Head(Side(1, 0), 4), (std::vector<int16_t>{10, 25, 10, 25}));
}

TEST_F(Mixer, AdpcmFramesDecodeWithTheirCoefficientsAcrossFrames) {
    // Frame 1: pair 1 (c1 = 1.0), shift 4, fourteen +1 nibbles: a rising ramp
    // of 16. Frame 2: pair 0 (no prediction), shift 0: 7, then -8.
    uint8_t* data = Alloc(16);
    const uint8_t bytes[16] = {0x14, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                               0x00, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    memcpy(data, bytes, sizeof bytes);
    // The count of 1 only gets the voice going. Play adds the count to a nibble address and knows
    // nothing of the header between frames, so the real end is set below. No frame runs before
    // then.
    AXVoice* v = Play(data, AX_FORMAT_ADPCM, 1, false);
    AXVoiceAdpcm adpcm{};
    // Coefficients lie in pairs, so index 2 is the first of pair 1. With 11 fraction bits 2048 is
    // 1.0: a sample is the one before it plus its nibble times 16. Pair 0 stays zero and predicts
    // nothing.
    adpcm.coefficients[2] = 2048;
    AXSetVoiceAdpcm(v, &adpcm);
    AXVoiceAddr addr = v->addr;
    // The current address is the first sample nibble of frame 1. Adding 14 reaches the header of
    // frame 2, 2 more its first sample and 1 more its second.
    addr.endAddress = addr.currentAddress + 14 + 2 + 1;  // the second sample of frame 2
    AXSetVoiceAddr(v, &addr);
    std::vector<int16_t> expected;
    for (int i = 1; i <= 14; i++) expected.push_back(int16_t(16 * i));
    expected.push_back(7);
    expected.push_back(-8);
    // The sample after the end address, which shows that decoding stopped in the middle of a
    // frame.
    expected.push_back(0);
    EXPECT_EQ(Head(Side(1, 0), 17), expected);
    EXPECT_EQ(v->state, AX_VOICE_STOP);
}

// Voice levels, pan, input, fader and sound mode multiply into the output of a steady 1000. Input
// and fader are in tenths of a decibel: -60 is a factor of 0.501 and gives 501, -200 is 0.1 and
// gives 100, and -960 is silence. Mono gives both sides the average of left and right, so 1000 and
// 0 become 500 and 500.
TEST_F(Mixer, LevelsPanInputFaderAndMonoMode) {
    struct Case {
        int pan, input, fader;
        uint16_t left, right;
        uint32_t soundMode;
        int16_t outLeft, outRight;
    };
    // Pan 0 is full left, 64 the centre and 127 full right, and the side panned away from fades.
    // The steps differ about the centre: pan 32 leaves 32/64 of the right, which is 500, while pan
    // 96 leaves 31/63 of the left, which is 492.
    const Case cases[] = {
        {64, 0, 0, 0x8000, 0x8000, MIX_SOUND_MODE_STEREO, 1000, 1000},
        {64, 0, 0, 0x4000, 0x8000, MIX_SOUND_MODE_STEREO, 500, 1000},
        {0, 0, 0, 0x8000, 0x8000, MIX_SOUND_MODE_STEREO, 1000, 0},
        {127, 0, 0, 0x8000, 0x8000, MIX_SOUND_MODE_STEREO, 0, 1000},
        {32, 0, 0, 0x8000, 0x8000, MIX_SOUND_MODE_STEREO, 1000, 500},
        {96, 0, 0, 0x8000, 0x8000, MIX_SOUND_MODE_STEREO, 492, 1000},
        {64, -60, 0, 0x8000, 0x8000, MIX_SOUND_MODE_STEREO, 501, 501},  // -6 dB
        {64, 0, -200, 0x8000, 0x8000, MIX_SOUND_MODE_STEREO, 100, 100}, // -20 dB
        {64, 0, -960, 0x8000, 0x8000, MIX_SOUND_MODE_STEREO, 0, 0},
        {0, 0, 0, 0x8000, 0x8000, MIX_SOUND_MODE_MONO, 500, 500},
        {64, 0, 0, 0x8000, 0x0000, MIX_SOUND_MODE_MONO, 500, 500},
    };
    uint8_t* data = Pcm16({1000});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.pan << " input " << c.input << " fader " << c.fader
                                        << " mode " << c.soundMode);
        MIXSetSoundMode(c.soundMode);
        // One looping sample makes a constant tone, so the first output pair is enough to read the
        // levels.
        AXVoice* v = Play(data, AX_FORMAT_PCM16, 1, true);
        // The three -960 values silence the auxiliary sends, so only the main mix is under test.
        MIXInitChannel(v, 0, c.input, -960, -960, -960, c.pan, c.pan, c.fader);
        AXVoiceMix mix{};
        mix.left = c.left;
        mix.right = c.right;
        AXSetVoiceMix(v, &mix);
        AXHostRunFrames(1);
        std::vector<int16_t> out = AXHostTakeCapture();
        EXPECT_EQ(out[0], c.outLeft);
        EXPECT_EQ(out[1], c.outRight);
        MIXReleaseChannel(v);
        AXFreeVoice(v);
    }
}

// Pan and voice levels are set through different calls but act on the same output. Whichever comes
// second must not wipe out the first: half level and full left pan give 30000 * 0.5 = 15000 on the
// left and 0 on the right in both orders.
TEST_F(Mixer, PanAndVoiceLevelsCombineInEitherOrderAndSumsSaturate) {
    uint8_t* data = Pcm16({30000});
    AXVoiceMix half{};
    half.left = half.right = 0x4000;
    for (bool panFirst : {true, false}) {
        SCOPED_TRACE(panFirst ? "pan first" : "levels first");
        AXVoice* v = Play(data, AX_FORMAT_PCM16, 1, true);
        MIXInitChannel(v, 0, 0, -960, -960, -960, 64, 64, 0);
        if (panFirst) MIXSetPan(v, 0);
        AXSetVoiceMix(v, &half);
        if (!panFirst) MIXSetPan(v, 0);
        AXHostRunFrames(1);
        std::vector<int16_t> out = AXHostTakeCapture();
        EXPECT_EQ(out[0], 15000);
        EXPECT_EQ(out[1], 0);
        AXFreeVoice(v);
    }
    // Two full voices of 30000 and -30000 pairs saturate instead of wrapping.
    AXVoice* a = Play(data, AX_FORMAT_PCM16, 1, true);
    AXVoice* b = Play(data, AX_FORMAT_PCM16, 1, true);
    std::vector<int16_t> left = Side(1, 0);
    // The sum is 60000. Wrapped to 16 bits it would come out as -5536.
    EXPECT_EQ(left[0], 32767);
    uint8_t* low = Pcm16({-30000});
    // The loud pair must go before the low pair starts, or the four voices would cancel to 0.
    AXFreeVoice(a);
    AXFreeVoice(b);
    Play(low, AX_FORMAT_PCM16, 1, true);
    Play(low, AX_FORMAT_PCM16, 1, true);
    EXPECT_EQ(Side(1, 0)[0], -32768);
}

TEST_F(Mixer, ArticulatedVoicesFollowAngleDistanceAndClosingSpeed) {
    // A steady tone so levels show directly in the output.
    uint8_t* data = Pcm16({8000});
    struct Placed {
        float angle, distance, closing;
        uint16_t left, right;
        uint32_t ratio;
    };
    // Both scales apply to the whole articulation layer, so they are set once, before the first
    // service call.
    AXARTSet3DDistanceScale(10.0f);
    AXARTSet3DDopplerScale(40.0f);
    const Placed cases[] = {
        {1.5707964f, 0.0f, 0.0f, 0, 0x8000, 0x10000},        // right
        {-1.5707964f, 0.0f, 0.0f, 0x8000, 0, 0x10000},       // left
        {3.1415927f, 0.0f, 0.0f, 0x8000, 0x8000, 0x10000},        // ahead
        {3.1415927f, 10.0f, 0.0f, 0x4000, 0x4000, 0x10000},       // farther: half as loud
        {3.1415927f, 0.0f, 1.0f, 0x8000, 0x8000, 91750},          // approaching: higher
        {3.1415927f, 0.0f, -1.0f, 0x8000, 0x8000, 39321},         // leaving: lower
    };
    // Places a sound, services it and checks the voice's levels and ratio, then the mixed output.
    // Distance 10 at a scale of 10 halves the level. The closing speeds give ratios of 1.4 and
    // 0.6, cut down to whole fixed-point steps: 1.4 * 65536 = 91750.4 becomes 91750.
    for (const Placed& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " distance " << c.distance << " closing "
                                        << c.closing);
        AXVoice* v = Play(data, AX_FORMAT_PCM16, 1, true);
        AXARTSound sound;
        AXART3D art3d;
        AXARTVolume volume;
        // The sound's rate equals the mixer's, so its ratio is 0x10000 until the closing speed
        // changes it.
        AXARTInitSound(&sound, v, AX_SAMPLE_RATE);
        AXARTInitArt3D(&art3d);
        AXARTInitArtVolume(&volume);
        AXARTAddArticulator(&sound, &art3d.header);
        AXARTAddArticulator(&sound, &volume.header);
        // From here the service call finds the sound and its articulators by itself. They are
        // locals of this loop, so the sound must be removed before the pass ends.
        AXARTAddSound(&sound);
        art3d.horizontalAngle = c.angle;
        art3d.distance = c.distance;
        art3d.closingSpeed = c.closing;
        // Tells the service call that the placement changed. It clears the flag once the new
        // values are worked out.
        art3d.update = 1;
        AXARTServiceSounds();
        EXPECT_EQ(art3d.update, 0u);
        // The levels come from floating-point angles and decibels, so two steps of rounding are
        // allowed. The ratio must match exactly.
        EXPECT_NEAR(v->mix.left, c.left, 2);
        EXPECT_NEAR(v->mix.right, c.right, 2);
        EXPECT_EQ(v->src.ratio, c.ratio);
        AXHostRunFrames(1);
        std::vector<int16_t> out = AXHostTakeCapture();
        EXPECT_NEAR(out[0], 8000 * c.left / 0x8000, 2);
        EXPECT_NEAR(out[1], 8000 * c.right / 0x8000, 2);
        // The attenuation word on top: -6 dB, and silence at -96 dB.
        volume.attenuation = -60 * 65536;
        // The attenuation is 16.16 fixed point in tenths of a decibel, so -60 * 65536 is -6 dB, a
        // factor of 0.501187. Full level falls to about 16423. The placement isn't marked as
        // changed again, yet its levels must still count.
        AXARTServiceSounds();
        EXPECT_NEAR(v->mix.left, c.left * 0.501187, 2);
        volume.attenuation = AXART_ATTENUATION_SILENT;
        AXARTServiceSounds();
        // Silence must be exactly 0, with no tolerance, or a faint tone would remain.
        EXPECT_EQ(v->mix.left, 0);
        EXPECT_EQ(v->mix.right, 0);
        AXARTRemoveSound(&sound);
        AXFreeVoice(v);
    }
}

// The drop callback is a plain function that receives only the voice, so what it saw is kept in
// globals. The test clears the count before it reads it.
int g_Drops = 0;
void* g_Dropped = nullptr;
void CountDrop(void* voice) {
    g_Drops++;
    g_Dropped = voice;
}

TEST_F(Mixer, AllVoicesAcquiredThenLowerPriorityDroppedAndFreedVoicesReused) {
    std::vector<AXVoice*> voices;
    for (uint32_t i = 0; i < AX_MAX_VOICES; i++) {
        // Voices 40 and 50 get the lowest priority, so there is a tie for which one is taken
        // first.
        AXVoice* v = AXAcquireVoice(i == 40 || i == 50 ? 10 : 15, CountDrop, i);
        ASSERT_NE(v, nullptr) << i;
        voices.push_back(v);
    }
    EXPECT_EQ(AXHostVoicesInUse(), AX_MAX_VOICES);
    g_Drops = 0;
    // An equal priority takes nothing: the request fails and no owner is told.
    EXPECT_EQ(AXAcquireVoice(10, CountDrop, 0), nullptr);  // none lower than 10
    EXPECT_EQ(g_Drops, 0);
    // The dropped voice is handed straight to the new owner at the same address. The old owner
    // hears of it through its callback and must not use the pointer afterwards.
    AXVoice* taken = AXAcquireVoice(31, nullptr, 777);
    EXPECT_EQ(taken, voices[40]);  // the older of the two lowest
    EXPECT_EQ(g_Drops, 1);
    EXPECT_EQ(g_Dropped, voices[40]);
    EXPECT_EQ(taken->priority, 31u);
    EXPECT_EQ(taken->userContext, 777u);
    AXFreeVoice(voices[7]);
    EXPECT_EQ(AXHostVoicesInUse(), AX_MAX_VOICES - 1);
    // With a free voice at hand nobody is dropped, so even the lowest priority succeeds.
    EXPECT_EQ(AXAcquireVoice(1, nullptr, 0), voices[7]);

    // Priorities outside 1..31 and calls on voices not acquired change nothing.
    EXPECT_EQ(AXAcquireVoice(0, nullptr, 0), nullptr);
    EXPECT_EQ(AXAcquireVoice(32, nullptr, 0), nullptr);
    AXFreeVoice(voices[9]);
    // The voice was just freed. Its old pointer can still be passed in, but the state and levels
    // must stay as they are.
    AXSetVoiceState(voices[9], AX_VOICE_RUN);
    AXVoiceMix mix{};
    mix.left = 0x8000;
    AXSetVoiceMix(voices[9], &mix);
    EXPECT_EQ(voices[9]->state, AX_VOICE_STOP);
    EXPECT_EQ(voices[9]->mix.left, 0);
    // A voice that didn't come from the pool is ignored in the same way, and freeing null does
    // nothing.
    AXVoice stranger{};
    AXSetVoiceState(&stranger, AX_VOICE_RUN);
    AXFreeVoice(nullptr);
    EXPECT_EQ(stranger.state, AX_VOICE_STOP);
}

// Float ratios become 16.16 fixed point between 1 and 0x100000, which is 16.0. Fractions are cut,
// so 0.6890625 * 65536 = 45158.4 gives 45158. Zero and negative ratios give the smallest step,
// infinity the largest, and NaN falls back to 1.0.
TEST_F(Mixer, RatiosOutsideTheRangeAreClamped) {
    AXVoice* v = AXAcquireVoice(15, nullptr, 0);
    struct Case {
        float ratio;
        uint32_t fixed;
    };
    const Case cases[] = {{0.6890625f, 45158}, {1.0f, 0x10000}, {16.0f, 0x100000}, {17.0f, 0x100000},
                          {0.0f, 1},           {-2.0f, 1},      {std::nanf(""), 0x10000},
                          {std::numeric_limits<float>::infinity(), 0x100000}};
    for (const Case& c : cases) {
        AXSetVoiceSrcRatio(v, c.ratio);
        EXPECT_EQ(v->src.ratio, c.fixed) << c.ratio;
    }
}

TEST_F(Mixer, FrameCallbackRunsBeforeTheMixAndRegistrationReturnsThePreviousOne) {
    // Static because the callback is a plain function pointer: a lambda converts to one only if it
    // captures nothing, and it can use statics without a capture.
    static AXVoice* s_Voice;
    static int s_Calls;
    s_Calls = 0;
    // The callback starts the voice: the same frame already carries it.
    s_Voice = Play(Pcm16({1234}), AX_FORMAT_PCM16, 1, true);
    // Play leaves the voice running, so it is stopped here. Only the callback can then make it
    // heard.
    AXSetVoiceState(s_Voice, AX_VOICE_STOP);
    AXFrameCallback start = [] {
        s_Calls++;
        AXSetVoiceState(s_Voice, AX_VOICE_RUN);
    };
    EXPECT_EQ(AXRegisterCallback(start), nullptr);
    EXPECT_EQ(Side(1, 0)[0], 1234);
    // Removing a callback hands back the one that was registered, so a caller can put it back
    // later.
    EXPECT_EQ(AXRegisterCallback(nullptr), start);
    AXHostRunFrames(3);
    EXPECT_EQ(s_Calls, 1);
    // One frame with the callback and three without. The callback ran once, while the frame count
    // goes on without it.
    EXPECT_EQ(AXHostFrameCount(), 4u);
}

// Frame callbacks and alarm handlers both append here, so the string shows the order in which they
// ran.
std::vector<char> g_Order;
void FrameMark() { g_Order.push_back('F'); }
void AlarmMark(OSAlarm*, OSContext*) { g_Order.push_back('A'); }

TEST_F(Mixer, FramesAndAnAlarmInterleaveInTimeOrderWithFractionsCarried) {
    g_Order.clear();
    AXRegisterCallback(FrameMark);
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    // 6666667 ns in time-base ticks; first run now, frames every 3 ms.
    OSSetPeriodicAlarm(&alarm, OSGetTime(), OSTime(6666667) * OS_TIMER_CLOCK / 1000000000, AlarmMark);
    // Alarms fall at 0, 6.67, 13.33 and 20 ms and frames at 3, 6, 9, 12, 15 and 18 ms. Sorted by
    // time, two frames lie between neighbouring alarms.
    AXHostAdvanceSeconds(0.020);
    EXPECT_EQ(std::string(g_Order.begin(), g_Order.end()), "AFFAFFAFFA");
    // A step of 1/60 s holds 5.55 frames: six steps, from 20 ms to 120 ms,
    // run the frames at 21, 24 ... 120 ms.
    uint64_t before = AXHostFrameCount();
    for (int i = 0; i < 6; i++) AXHostAdvanceSeconds(1.0 / 60.0);
    // The rest of a step must carry over: 100 ms hold the 34 frames from 21 to 120 ms, while six
    // steps cut to 5 frames would give only 30.
    EXPECT_EQ(AXHostFrameCount() - before, 34u);
    // The alarm is a local of this test, so it is cancelled before it goes out of scope.
    OSCancelAlarm(&alarm);
    AXRegisterCallback(nullptr);
}

// Shared between the test and the thread that pumps frames, hence atomic.
std::atomic<bool> g_MainHolds{false};
std::atomic<int> g_Overlaps{0};
std::atomic<int> g_Frames{0};
void CheckNotOverlapping() {
    // A frame that sees the flag ran while the test held interrupts off. The overlap is counted
    // here and checked by the test at the end.
    if (g_MainHolds.load()) g_Overlaps++;
    g_Frames++;
}

TEST_F(Mixer, RealTimePumpNeverRunsAFrameWhileTheMainThreadHoldsInterrupts) {
    g_Overlaps = 0;
    g_Frames = 0;
    AXRegisterCallback(CheckNotOverlapping);
    AXHostSetPump(OS_ALARM_PUMP_REALTIME);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < end) {
        // The flag is raised after interrupts go off and lowered before they come back. In the
        // other order a frame that is allowed to run could see it and be counted as an overlap.
        int level = OSDisableInterrupts();
        g_MainHolds = true;
        std::this_thread::sleep_for(std::chrono::microseconds(1500));
        g_MainHolds = false;
        OSRestoreInterrupts(level);
        // Leaves a gap in which waiting frames can run. Without it the test would hold interrupts
        // off nearly all the time.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Removing the callback returns only once no frame runs.
    AXRegisterCallback(nullptr);
    int frames = g_Frames.load();
    // Frames are due every 3 ms, so 10 ms would show a callback that was still being run.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_Frames.load(), frames);
    // Back to stepping by hand before the final checks, so no frames run on their own in later
    // tests.
    AXHostSetPump(OS_ALARM_PUMP_STEPPED);
    EXPECT_EQ(g_Overlaps.load(), 0);
    // About 66 frames are due in 200 ms. The low bound only proves that frames ran at all and
    // leaves room for a slow machine.
    EXPECT_GT(frames, 10);
}

struct TempDir {
    TempDir() {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char name[] = "/tmp/ax_test.XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
        // The directory iterator gives names in no set order, so they are sorted before a
        // comparison.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path;
};

uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened first, because shifting a value of 0x80 or more by 24 would reach
    // the sign bit of an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(Mixer, WavFileHoldsWhatTheCaptureSaw) {
    TempDir dir;
    std::string path = dir.path + "/out.wav";
    ASSERT_TRUE(AXHostSetOutputFile(path.c_str()));
    Play(Pcm16({100, -200, 300}), AX_FORMAT_PCM16, 3, true);
    AXHostRunFrames(5);
    std::vector<int16_t> captured = AXHostTakeCapture();
    EXPECT_FALSE(std::filesystem::exists(path));  // written under a temporary name until closed
    ASSERT_TRUE(AXHostCloseOutputFile());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.wav"});
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header takes 44 bytes and a sample 2. Five frames of 96 pairs are 960 samples, so the
    // file has 44 + 1920 = 1964 bytes.
    ASSERT_EQ(bytes.size(), 44 + captured.size() * 2);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out its own tag and itself: 1964 - 8 = 1956.
    EXPECT_EQ(LE32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    // Two 16-bit fields are read as one word, the lower one in the low half. The word at 32 works
    // the same way: 4 bytes a pair and 16 bits a sample.
    EXPECT_EQ(LE32(bytes, 20), 1u | 2u << 16);  // PCM, two channels
    EXPECT_EQ(LE32(bytes, 24), 32000u);
    // Bytes per second: 32000 pairs of 4 bytes.
    EXPECT_EQ(LE32(bytes, 28), 128000u);
    EXPECT_EQ(LE32(bytes, 32), 4u | 16u << 16);
    EXPECT_EQ(LE32(bytes, 40), captured.size() * 2);
    for (size_t i = 0; i < captured.size(); i++)
        ASSERT_EQ(int16_t(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8), captured[i]) << i;
}

TEST_F(Mixer, UnwritableOutputLeavesNoFileNotEvenATemporaryOne) {
    TempDir dir;
    std::string error;
    // The folder doesn't exist, so the call fails at once, before a frame is mixed, and the
    // message names the path.
    EXPECT_FALSE(AXHostSetOutputFile((dir.path + "/missing/out.wav").c_str(), &error));
    EXPECT_NE(error.find("missing/out.wav"), std::string::npos) << error;
    // Only a regular file is replaced: a folder is refused at once.
    std::filesystem::create_directory(dir.path + "/folder");
    EXPECT_FALSE(AXHostSetOutputFile((dir.path + "/folder").c_str()));
    // A folder put in the way meanwhile: the file is written, then cannot
    // take the name.
    ASSERT_TRUE(AXHostSetOutputFile((dir.path + "/taken").c_str()));
    std::filesystem::create_directory(dir.path + "/taken");
    AXHostRunFrames(2);
    error.clear();
    // The failure shows only at closing, when the finished file should take its name. The
    // temporary file must be removed then too.
    EXPECT_FALSE(AXHostCloseOutputFile(&error));
    EXPECT_NE(error.find("taken"), std::string::npos) << error;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder", "taken"}));
    // The output must not have been moved into the folder that holds its name.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path + "/taken"));
}

TEST_F(Mixer, CallLogRecordsTheCallsInOrder) {
    AXHostSetCallLog(true);
    // The log names a voice by its index, and the first one acquired is 0.
    AXVoice* v = AXAcquireVoice(15, nullptr, 0);
    MIXInitChannel(v, 0, 0, -960, -960, -960, 64, 64, 0);
    AXSetVoiceState(v, AX_VOICE_RUN);
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    OSCancelAlarm(&alarm);
    std::vector<std::string> expected = {
        "AXAcquireVoice 15 -> 0",
        "MIXInitChannel 0 mode 0 input 0 aux -960 -960 -960 pan 64 span 64 fader 0",
        "AXSetVoiceState 0 1",
        "OSCreateAlarm",
        "OSCancelAlarm",
    };
    // Taking the log empties it, so the last check sees only what came after logging was switched
    // off.
    EXPECT_EQ(AXHostTakeCallLog(), expected);
    AXHostSetCallLog(false);
    AXSetVoiceState(v, AX_VOICE_STOP);
    EXPECT_TRUE(AXHostTakeCallLog().empty());
}

// Pass-through heaps give each block from the host allocator: the mixer's
// space maps each block, and a voice never reads beyond its own block.
struct PassThroughMixer : Mixer {
    PassThroughMixer() : Mixer(MEM_HEAP_OPT_PASS_THROUGH) {}
};

TEST_F(PassThroughMixer, VoiceLeavingItsBlockReadsZerosAndStops) {
    uint8_t* data = Pcm16({1, 2, 3, 4});
    uint32_t phys = AXHostPhysicalAddress(data);
    ASSERT_NE(phys, 0u);
    // A block is mapped in one piece, so an offset in memory is the same offset in the physical
    // address.
    EXPECT_EQ(AXHostPhysicalAddress(data + 6), phys + 6);
    AXVoice* v = Play(data, AX_FORMAT_PCM16, 1000, false);  // the end lies far past the block
    // Only four samples belong to the block. Beyond them the voice reads 0 and stops, although its
    // end address was not reached.
    EXPECT_EQ(Head(Side(1, 0), 6), (std::vector<int16_t>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(v->state, AX_VOICE_STOP);
    // A second block gets its own range; memory the manager never gave, none.
    uint8_t* other = Pcm16({5});
    uint32_t otherPhys = AXHostPhysicalAddress(other);
    // The first block covers 8 bytes and the second 2, and their ranges must not overlap in either
    // order.
    EXPECT_TRUE(otherPhys >= phys + 8 || otherPhys + 2 <= phys);
    int local = 0;
    // Address 0 means that the memory isn't known to the mixer.
    EXPECT_EQ(AXHostPhysicalAddress(&local), 0u);
    MEMFreeToExpHeap(heap, data);
    MEMFreeToExpHeap(heap, other);
}

// ---- remote buses ------------------------------------------------------------

// A voice switched to the remotes with the given main levels and a silent
// television mix.
void ToRemotes(AXVoice* v, uint16_t main0, uint16_t main1, uint16_t main2, uint16_t main3) {
    AXVoiceMix silent{};
    AXSetVoiceMix(v, &silent);
    AXVoiceRmtMix mix{};
    mix.main0 = main0;
    mix.main1 = main1;
    mix.main2 = main2;
    mix.main3 = main3;
    mix.aux1 = 0x8000;  // kept, never mixed
    AXSetVoiceRmtMix(v, &mix);
    // The levels are in place before the switch, which decides whether the voice feeds the remotes
    // at all.
    AXSetVoiceRmtOn(v, 1);
}

TEST_F(Mixer, RemoteBusesTakeEachRemotesLevelAndAverageDownToSixThousand) {
    // A ramp read sample for sample: the speakers' samples average 5, 5 and
    // 6 of the mixer's (96 in 18), so the first three are the averages of
    // 0..400, 500..900 and 1000..1500.
    std::vector<int16_t> ramp(200);
    // Goes up to 19900, which fits 16 bits. The 200 samples outlast the first frame, so its
    // averages contain no silence.
    for (size_t i = 0; i < ramp.size(); i++) ramp[i] = int16_t(i * 100);
    AXVoice* v = Play(Pcm16(ramp), AX_FORMAT_PCM16, uint32_t(ramp.size()), false);
    // Remote 1 gets full level and remote 2 half, while 0 and 3 get nothing. The same ramp must
    // then read 700 on one and 350 on the other.
    ToRemotes(v, 0, 0x8000, 0x4000, 0);
    AXHostSetRemoteCapture(true);
    std::vector<int16_t> tv = Side(1, 0);
    for (int16_t s : tv) ASSERT_EQ(s, 0);  // the television hears nothing
    EXPECT_EQ(AXRmtGetSamplesLeft(), AX_RMT_FRAME_SAMPLES);
    int16_t buffer[18] = {};
    ASSERT_EQ(AXRmtGetSamples(1, buffer, 18), 18u);
    EXPECT_EQ(std::vector<int16_t>(buffer, buffer + 3), (std::vector<int16_t>{200, 700, 1250}));
    // The last six of the frame: samples 90..95.
    EXPECT_EQ(buffer[17], 9250);
    int16_t half[18] = {};
    ASSERT_EQ(AXRmtGetSamples(2, half, 18), 18u);
    EXPECT_EQ(half[1], 350);
    // A remote no voice fed answers 0, as do remotes past the four.
    int16_t other[18];
    EXPECT_EQ(AXRmtGetSamples(0, other, 18), 0u);
    EXPECT_EQ(AXRmtGetSamples(3, other, 18), 0u);
    EXPECT_EQ(AXRmtGetSamples(4, other, 18), 0u);
    EXPECT_EQ(AXRmtGetSamples(1, nullptr, 18), 0u);
    // Reading moves nothing; the capture saw what was written.
    EXPECT_EQ(AXRmtGetSamplesLeft(), AX_RMT_FRAME_SAMPLES);
    AXHostRemoteCapture captured = AXHostTakeRemoteCapture();
    AXHostSetRemoteCapture(false);
    EXPECT_EQ(captured.Samples[1], std::vector<int16_t>(buffer, buffer + 18));
    // The capture keeps a mark beside each sample that tells whether a voice fed it. It separates
    // a fed sample of value 0 from no sound at all.
    EXPECT_EQ(captured.Fed[1], std::vector<uint8_t>(18, 1));
    EXPECT_EQ(captured.Fed[0], std::vector<uint8_t>(18, 0));
    // Switched off the voice feeds no remote.
    AXSetVoiceRmtOn(v, 0);
    // Steps over the first frame, which was fed. Otherwise the next read would still find its
    // samples.
    AXRmtAdvancePtr(18);
    AXHostRunFrames(1);
    EXPECT_EQ(AXRmtGetSamples(1, buffer, 18), 0u);
}

TEST_F(Mixer, RemoteBusesShareOneReadPositionAndOverwriteWhatNobodyRead) {
    // Equal samples average to themselves, so 3000 comes through wherever the groups of 5 and 6
    // fall.
    std::vector<int16_t> level(8, 3000);
    AXVoice* v = Play(Pcm16(level), AX_FORMAT_PCM16, 8, true);
    ToRemotes(v, 0x8000, 0, 0, 0x8000);
    AXHostRunFrames(3);
    // Three frames of 18 samples.
    EXPECT_EQ(AXRmtGetSamplesLeft(), 54u);
    int16_t buffer[40];
    EXPECT_EQ(AXRmtGetSamples(0, buffer, 40), 40u);
    // The second read returns as many as the first, because reading doesn't move the shared
    // position.
    EXPECT_EQ(AXRmtGetSamples(3, buffer, 40), 40u);
    EXPECT_EQ(buffer[39], 3000);
    // One advance for every remote; never past what was written.
    EXPECT_EQ(AXRmtAdvancePtr(40), 40u);
    EXPECT_EQ(AXRmtGetSamplesLeft(), 14u);
    EXPECT_EQ(AXRmtGetSamples(0, buffer, 40), 14u);
    // Only 14 are left, so the advance stops there and returns what it really moved.
    EXPECT_EQ(AXRmtAdvancePtr(40), 14u);
    EXPECT_EQ(AXRmtGetSamplesLeft(), 0u);
    EXPECT_EQ(AXRmtGetSamples(0, buffer, 40), 0u);
    // Unread for long, the ring keeps its last samples only.
    AXHostRunFrames(200);
    // 200 frames write 3600 samples, more than the ring holds. The oldest are lost and the count
    // stays at the ring's size.
    EXPECT_EQ(AXRmtGetSamplesLeft(), AX_RMT_BUFFER_SAMPLES);
    // Samples written after the voice stopped count as not fed.
    AXSetVoiceState(v, AX_VOICE_STOP);
    // One frame short of a full ring, so exactly one fed frame of 18 samples is left at the read
    // position.
    AXHostRunFrames(AX_RMT_BUFFER_SAMPLES / AX_RMT_FRAME_SAMPLES - 1);
    EXPECT_EQ(AXRmtGetSamples(0, buffer, 18), 18u);  // the oldest frame still kept was fed
    AXRmtAdvancePtr(18);
    // The samples are there, but none was fed, so the answer is 0 and not a buffer of silence.
    EXPECT_EQ(AXRmtGetSamples(0, buffer, 40), 0u);
    // A new start empties the rings.
    AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
    EXPECT_EQ(AXRmtGetSamplesLeft(), 0u);
}

}  // namespace ax_test
