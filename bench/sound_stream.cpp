// A 60 s stereo OGG file (32000 Hz, so no resampling) streamed through the
// console sound device and the host mixer, against plain ov_read of the same
// file from memory plus the mixer playing its two channels from memory as two
// voices (the decoded words split and stored big-endian first). Both in one
// run, processor time of this thread, best of a few rounds: the device should
// take at most 1.3 times the plain work. The file is encoded by the benchmark
// itself.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "benchengine.h"
#include "benchogg.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevicewii.h"
#include "engine/system/memmanager.h"
#include "platform/ax/ax.h"
#include "platform/ax/axhost.h"
#include "platform/ax/mix.h"
#include "threadtime.h"

namespace sound_stream {

constexpr long kRate = 32000;
constexpr long kFrames = kRate * 60;
constexpr int kRounds = 3;
// Audio frames of 96 samples that cover the sound, and some to spare.
constexpr uint32_t kAudioFrames = uint32_t(kFrames / 96) + 100;

// The plain way: the whole file decoded with ov_read, the channels split
// into two big-endian blocks, and two voices mixing them to the end.
uint64_t PlainDecodeAndMix(const std::vector<uint8_t>& file) {
    benchogg::Memory m{&file, 0};
    OggVorbis_File vf;
    if (!benchogg::Open(&vf, &m)) return 0;
    std::vector<char> decoded(size_t(kFrames) * 4 + 4096);
    size_t total = 0;
    int section = 0;
    for (;;) {
        long n = ov_read(&vf, decoded.data() + total, int(std::min<size_t>(4096, decoded.size() - total)), 1, 2, 1,
                         &section);
        if (n <= 0) break;
        total += size_t(n);
    }
    ov_clear(&vf);
    const uint32_t frames = uint32_t(total / 4);
    uint8_t* channel[2];
    for (uint8_t*& c : channel)
        c = static_cast<uint8_t*>(FtMalloc(frames * 2, L"bench", FMEM_HEAP_DEFAULT, 32));
    for (uint32_t i = 0; i < frames; i++) {
        memcpy(channel[0] + 2 * i, decoded.data() + 4 * i, 2);
        memcpy(channel[1] + 2 * i, decoded.data() + 4 * i + 2, 2);
    }
    AXVoice* voices[2];
    for (int k = 0; k < 2; k++) {
        voices[k] = AXAcquireVoice(31, nullptr, 0);
        uint32_t start = AXHostPhysicalAddress(channel[k]) / 2;
        AXVoiceAddr addr = {0, AX_FORMAT_PCM16, start, start + frames - 1, start};
        AXSetVoiceAddr(voices[k], &addr);
        AXSetVoiceSrcType(voices[k], AX_SRC_TYPE_NONE);
        MIXInitChannel(voices[k], 0, 0, MIX_LEVEL_SILENT, MIX_LEVEL_SILENT, MIX_LEVEL_SILENT, k ? 127 : 0, k ? 127 : 0,
                       0);
        AXSetVoiceState(voices[k], AX_VOICE_RUN);
    }
    AXHostRunFrames(kAudioFrames);
    for (int k = 0; k < 2; k++) {
        MIXReleaseChannel(voices[k]);
        AXFreeVoice(voices[k]);
        FtFree(channel[k]);
    }
    return total;
}

}  // namespace sound_stream

int main() {
    using namespace sound_stream;
    StartBenchEngine(size_t(64) << 20, size_t(256) << 20);
    std::vector<uint8_t> file = benchogg::EncodeTones(kRate, kFrames);
    FSample* music = new (nullptr, FName("Music"), FName::NONE, 0) FSample();
    music->Init(FSample::FORMAT_OGG, 2, 16, uint32_t(kRate), uint32_t(kFrames * 4), uint32_t(file.size()), file.data());
    FSoundDeviceWii* device = new (nullptr, FName("Sound"), FName::NONE, 0) FSoundDeviceWii();
    device->Init(nullptr, 16, 2, 32000, 16);

    std::vector<double> streams, plains;
    uint64_t decoded = 0;
    for (int round = 0; round < kRounds; round++) {
        streams.push_back(Seconds([&] {
            device->PlaySound(music, FSoundDevice::SOUND_STREAM, FSoundDevice::CHANNEL_ANY, -1);
            AXHostRunFrames(kAudioFrames);
        }));
        if (device->IsPlaying(music)) printf("THE STREAM DID NOT END\n");
        device->Tick(0.0f);
        // The plain mix runs without the device's frame update.
        AXRegisterCallback(nullptr);
        plains.push_back(Seconds([&] { decoded = PlainDecodeAndMix(file); }));
        AXRegisterCallback(FSoundDeviceWii::StaticAudioFrameCallback);
    }
    device->Exit();
    device->Release();
    music->Release();
    FtExit();

    std::sort(streams.begin(), streams.end());
    std::sort(plains.begin(), plains.end());
    double ratio = streams[0] / plains[0];
    printf("stream 60 s stereo OGG through the device and mixer (best of %d): %8.3f ms\n", kRounds, streams[0] * 1e3);
    printf("plain ov_read and two voices mixed from memory:              %8.3f ms\n", plains[0] * 1e3);
    printf("ratio %.3f (at most 1.3: %s); %llu bytes decoded\n", ratio, ratio <= 1.3 ? "met" : "NOT MET",
           (unsigned long long)decoded);
    return 0;
}
