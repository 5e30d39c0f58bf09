// Ten seconds of the host voice mixer against a plain loop. The mixer: 32
// mono 16-bit voices at 22050 Hz (linear resampling to 32000 Hz), each with
// its own pan and level, in the stepped pump. The loop: the same streams
// resampled beforehand, summed with the same gains and saturated. Both run
// in one process; the mixer should take at most 3 times the loop and run at
// least 50 times faster than real time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/ax/ax.h"
#include "platform/ax/axhost.h"
#include "platform/ax/mix.h"
#include "platform/mem/mem.h"
#include "platform/os/os.h"

#include "threadtime.h"

namespace {

constexpr int kVoices = 32;
constexpr uint32_t kRate = 22050;
constexpr double kSeconds = 10.0;
constexpr uint32_t kSamples = uint32_t(kRate * kSeconds);
constexpr uint32_t kFrames = uint32_t(kSeconds * AX_SAMPLE_RATE / AX_FRAME_SAMPLES) + 1;
constexpr uint32_t kOut = kFrames * AX_FRAME_SAMPLES;
constexpr uint32_t kRatio = uint32_t(double(kRate) / AX_SAMPLE_RATE * 65536.0);
constexpr int kRounds = 5;

int16_t SampleOf(int voice, uint32_t i) {
    return int16_t(8000.0 * std::sin(double(i) * (0.01 + 0.003 * voice)) + ((i * 2654435761u >> 20) & 255) - 128);
}

struct Bench {
    std::vector<uint8_t> memory = std::vector<uint8_t>(size_t(kVoices) * kSamples * 2 + (1 << 20));
    MEMHeapHandle heap = nullptr;
    uint8_t* data[kVoices] = {};
    AXVoice* voices[kVoices] = {};
    // The loop's inputs: resampled streams and per-voice gains.
    std::vector<int16_t> resampled[kVoices];
    int32_t gainLeft[kVoices] = {}, gainRight[kVoices] = {};
    std::vector<int16_t> loopOut = std::vector<int16_t>(size_t(kOut) * 2);
};

void SetUp(Bench& b) {
    b.heap = MEMCreateExpHeapEx(b.memory.data(), b.memory.size(), 0);
    AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
    MIXInitSpecifyMem(nullptr);
    for (int v = 0; v < kVoices; v++) {
        b.data[v] = static_cast<uint8_t*>(MEMAllocFromExpHeapEx(b.heap, kSamples * 2, 32));
        for (uint32_t i = 0; i < kSamples; i++) {
            uint16_t s = uint16_t(SampleOf(v, i));
            b.data[v][2 * i] = uint8_t(s >> 8);
            b.data[v][2 * i + 1] = uint8_t(s);
        }
        // The same stream resampled as the mixer reads it.
        std::vector<int16_t>& r = b.resampled[v];
        uint64_t pos = 0;
        for (uint32_t i = 0; i < kOut; i++, pos += kRatio) {
            uint32_t at = uint32_t(pos >> 16), frac = uint32_t(pos & 0xFFFF);
            if (at >= kSamples) {
                r.push_back(0);
                continue;
            }
            int32_t s0 = SampleOf(v, at), s1 = at + 1 < kSamples ? SampleOf(v, at + 1) : 0;
            r.push_back(int16_t(s0 + ((int64_t(s1 - s0) * frac) >> 16)));
        }
    }
}

// Starts the voices from their beginnings.
void StartVoices(Bench& b) {
    for (int v = 0; v < kVoices; v++) {
        if (!b.voices[v]) b.voices[v] = AXAcquireVoice(15, nullptr, 0);
        AXVoice* voice = b.voices[v];
        uint32_t start = AXHostPhysicalAddress(b.data[v]) / 2;
        AXVoiceAddr addr{0, AX_FORMAT_PCM16, start, start + kSamples - 1, start};
        AXSetVoiceAddr(voice, &addr);
        AXSetVoiceSrcType(voice, AX_SRC_TYPE_LINEAR);
        AXVoiceSrc src{kRatio, 0};
        AXSetVoiceSrc(voice, &src);
        MIXInitChannel(voice, 0, -60, -960, -960, -960, (v * 4) % 128, 64, 0);
        AXVoiceMix mix{};
        mix.left = mix.right = 0x2000;
        AXSetVoiceMix(voice, &mix);
        int32_t l, r;
        MIXHostGetGains(voice, &l, &r);
        b.gainLeft[v] = (0x2000 * l) >> 15;
        b.gainRight[v] = (0x2000 * r) >> 15;
        AXSetVoiceState(voice, AX_VOICE_RUN);
    }
}

void Loop(Bench& b) {
    for (uint32_t i = 0; i < kOut; i++) {
        int32_t l = 0, r = 0;
        for (int v = 0; v < kVoices; v++) {
            int32_t s = b.resampled[v][i];
            l += (s * b.gainLeft[v]) >> 15;
            r += (s * b.gainRight[v]) >> 15;
        }
        b.loopOut[2 * i] = int16_t(std::clamp(l, -32768, 32767));
        b.loopOut[2 * i + 1] = int16_t(std::clamp(r, -32768, 32767));
    }
}

}  // namespace

int main() {
    static Bench b;
    SetUp(b);
    std::vector<double> mixes, loops;
    bool same = true;
    for (int round = 0; round < kRounds; round++) {
        StartVoices(b);
        AXHostSetCapture(round == 0);
        mixes.push_back(Seconds([&] { AXHostRunFrames(kFrames); }));
        loops.push_back(Seconds([&] { Loop(b); }));
        if (round == 0) same = AXHostTakeCapture() == b.loopOut;
        AXHostSetCapture(false);
    }
    std::sort(mixes.begin(), mixes.end());
    std::sort(loops.begin(), loops.end());
    double mix = mixes[0], loop = loops[0], ratio = mix / loop, realTime = kSeconds / mix;
    printf("mixer (best of %d): %8.3f ms for %.0f s of output (%.0fx real time; at least 50: %s)\n", kRounds,
           mix * 1e3, kSeconds, realTime, realTime >= 50.0 ? "met" : "NOT MET");
    printf("loop  (best of %d): %8.3f ms\n", kRounds, loop * 1e3);
    printf("mixer / loop: %.2f (at most 3: %s)\n", ratio, ratio <= 3.0 ? "met" : "NOT MET");
    printf("outputs equal: %s\n", same ? "yes" : "NO");
    return 0;
}
