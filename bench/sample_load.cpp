// Samples against plain loops, in one run. Loading: a 10 MB 16-bit sample
// read from an archive (its words stored little-endian, turned on load)
// against a plain copy of the same bytes into a fresh block and the same
// byte swap; at most
// 1.5 times. Streaming: a 60 s stereo OGG file read through the sample's
// stream against plain ov_read of the same file from memory; at most 1.1
// times. The file is encoded once by the benchmark itself.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "benchengine.h"
#include "benchogg.h"
#include "engine/core/memarchive.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "threadtime.h"

namespace {

constexpr uint32_t kPcmBytes = 10u << 20;
constexpr int kRounds = 5;

// The whole file through plain ov_read; the bytes decoded.
uint64_t PlainDecode(const std::vector<uint8_t>& file, std::vector<char>& buffer) {
    benchogg::Memory m{&file, 0};
    OggVorbis_File vf;
    if (!benchogg::Open(&vf, &m)) return 0;
    uint64_t total = 0;
    int section = 0;
    for (;;) {
        long n = ov_read(&vf, buffer.data(), int(buffer.size()), 1, 2, 1, &section);
        if (n <= 0) break;
        total += uint64_t(n);
    }
    ov_clear(&vf);
    return total;
}

}  // namespace

int main() {
    StartBenchEngine(size_t(64) << 20, size_t(256) << 20);

    // Loading.
    std::vector<uint8_t> pcm(kPcmBytes);
    for (uint32_t i = 0; i < kPcmBytes; i++) pcm[i] = uint8_t(i * 2654435761u >> 24);
    FSample* source = new (nullptr, FName("Source"), FName::NONE, 0) FSample();
    source->Init(FSample::FORMAT_PCM, 2, 16, 44100, kPcmBytes, kPcmBytes, pcm.data());
    FMemArchive stored;
    stored.Open(FArchive::FLAG_SAVING | FArchive::FLAG_SWAP, 0, FName::NONE);
    source->Serialize(stored);
    stored.Close();
    std::vector<double> loads, copies;
    for (int round = 0; round < kRounds; round++) {
        FSample* loaded = new (nullptr, FName("Loaded"), FName::NONE, 0) FSample();
        stored.Open(FArchive::FLAG_LOADING | FArchive::FLAG_SWAP, 0, FName::NONE);
        loads.push_back(Seconds([&] { loaded->Serialize(stored); }));
        stored.Close();
        if (round == 0 && memcmp(loaded->Data, source->Data, kPcmBytes) != 0) printf("LOADED DATA DIFFERS\n");
        loaded->Release();
        // A fresh block each time, as a load gets one.
        uint8_t* block = nullptr;
        copies.push_back(Seconds([&] {
            block = static_cast<uint8_t*>(malloc(kPcmBytes));
            memcpy(block, stored.GetData() + stored.Size() - kPcmBytes, kPcmBytes);
            for (uint32_t i = 0; i < kPcmBytes; i += 2) std::swap(block[i], block[i + 1]);
        }));
        if (round == 0 && memcmp(block, source->Data, kPcmBytes) != 0) printf("COPIED DATA DIFFERS\n");
        free(block);
    }
    source->Release();

    // Streaming.
    std::vector<uint8_t> ogg = benchogg::EncodeTones(44100, 44100L * 60);
    FSample* music = new (nullptr, FName("Music"), FName::NONE, 0) FSample();
    music->Init(FSample::FORMAT_OGG, 2, 16, 44100, 44100u * 60 * 4, uint32_t(ogg.size()), ogg.data());
    std::vector<char> buffer(4096);
    std::vector<double> streams, plains;
    uint64_t streamed = 0, plain = 0;
    for (int round = 0; round < kRounds; round++) {
        FSoundDevice::Stream stream;
        streams.push_back(Seconds([&] {
            stream.Init(music);
            streamed = 0;
            while (unsigned long n = stream.Read(buffer.data(), buffer.size())) streamed += n;
            stream.Exit();
        }));
        plains.push_back(Seconds([&] { plain = PlainDecode(ogg, buffer); }));
    }
    music->Release();
    FtExit();

    std::sort(loads.begin(), loads.end());
    std::sort(copies.begin(), copies.end());
    std::sort(streams.begin(), streams.end());
    std::sort(plains.begin(), plains.end());
    double loadRatio = loads[0] / copies[0], streamRatio = streams[0] / plains[0];
    printf("load 10 MB sample (best of %d): %8.3f ms; copy and swap %8.3f ms; ratio %.2f (at most 1.5: %s)\n",
           kRounds, loads[0] * 1e3, copies[0] * 1e3, loadRatio, loadRatio <= 1.5 ? "met" : "NOT MET");
    printf("stream 60 s stereo OGG (best of %d): %8.3f ms; plain ov_read %8.3f ms; ratio %.3f (at most 1.1: %s)\n",
           kRounds, streams[0] * 1e3, plains[0] * 1e3, streamRatio, streamRatio <= 1.1 ? "met" : "NOT MET");
    printf("decoded bytes: stream %llu, plain %llu\n", (unsigned long long)streamed, (unsigned long long)plain);
    return 0;
}
