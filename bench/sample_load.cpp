// Samples against plain loops, in one run. Loading: a 10 MB 16-bit sample
// read from an archive (its words stored little-endian, turned on load)
// against a plain copy of the same bytes into a fresh block and the same
// byte swap; at most
// 1.5 times. Streaming: a 60 s stereo OGG file read through the sample's
// stream against plain ov_read of the same file from memory; at most 1.1
// times. The file is encoded once by the benchmark itself.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "benchengine.h"
#include "engine/core/memarchive.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "threadtime.h"
#include "tools/sndgenwriter.h"

namespace {

constexpr uint32_t kPcmBytes = 10u << 20;
constexpr int kRounds = 5;

std::vector<uint8_t> EncodeOgg(long rate, long frames) {
    return sndgenwriter::Ogg(2, rate, frames, 0.4f, [&](float** buffers, long first, long count) {
        for (long i = 0; i < count; i++) {
            double t = double(first + i) / double(rate);
            buffers[0][i] = float(0.4 * std::sin(2 * M_PI * 220.0 * t) + 0.1 * std::sin(2 * M_PI * 3300.0 * t));
            buffers[1][i] = float(0.3 * std::sin(2 * M_PI * 330.0 * t));
        }
    });
}

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

size_t MemoryRead(void* ptr, size_t size, size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    size_t n = std::min(size * count, m->bytes->size() - m->at);
    memcpy(ptr, m->bytes->data() + m->at, n);
    m->at += n;
    return size ? n / size : 0;
}

// The whole file through plain ov_read; the bytes decoded.
uint64_t PlainDecode(const std::vector<uint8_t>& file, std::vector<char>& buffer) {
    Memory m{&file, 0};
    ov_callbacks callbacks = {MemoryRead, nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    if (ov_open_callbacks(&m, &vf, nullptr, 0, callbacks) < 0) return 0;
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
    std::vector<uint8_t> ogg = EncodeOgg(44100, 44100L * 60);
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
