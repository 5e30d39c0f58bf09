// What the sound file fuzz targets share: one run of an input, imported as a
// sample by the path's extension from the texture targets' file system (the
// input served as every file), then streamed to its end, restarted and read
// once more. The engine starts once per process and restarts after an input
// that left objects alive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/import.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "fuzz/texturefuzz.h"

namespace samplefuzz {

// A stream decodes at most this much of one input: a small file of tiny
// packets can decode to far more than the fuzzer's time allows.
constexpr unsigned long kMaxStreamed = 64ul << 20;

inline void Run(const uint8_t* data, size_t size, const wchar_t* path) {
    texturefuzz::g_Files.Set(data, size);
    FObject* object = FImport::StaticImportObject(path, FSample::StaticGetClass(), nullptr, FName::NONE,
                                                  FName::NONE, nullptr, nullptr);
    if (object) {
        FSample* sample = static_cast<FSample*>(object);
        static char buffer[4096];
        FSoundDevice::Stream stream;
        stream.Init(sample);
        unsigned long total = 0;
        while (total < kMaxStreamed) {
            unsigned long n = stream.Read(buffer, sizeof buffer);
            if (!n) break;
            total += n;
        }
        stream.Reset();
        stream.Read(buffer, sizeof buffer);
        stream.Exit();
        sample->Release();
    }
    if (texturefuzz::CountLiveObjects() != texturefuzz::g_LiveAtStart) {
        texturefuzz::Stop();
        texturefuzz::Start();
    }
}

}  // namespace samplefuzz
