// The OGG file the sound benchmarks stream, encoded by the benchmark itself
// (a 220 Hz tone with a quiet 3,300 Hz one on the left channel, 330 Hz on the
// right), and a reader of such a file from memory for plain ov_read.
#pragma once

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/sndgenwriter.h"

namespace benchogg {

// A stereo file of frames frames at rate.
inline std::vector<uint8_t> EncodeTones(long rate, long frames) {
    return sndgenwriter::Ogg(2, rate, frames, 0.4f, [rate](float** buffers, long first, long count) {
        for (long i = 0; i < count; i++) {
            double t = double(first + i) / double(rate);
            buffers[0][i] = float(0.4 * std::sin(2 * M_PI * 220.0 * t) + 0.1 * std::sin(2 * M_PI * 3300.0 * t));
            buffers[1][i] = float(0.3 * std::sin(2 * M_PI * 330.0 * t));
        }
    });
}

// A file in memory and how far it has been read.
struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

inline size_t MemoryRead(void* ptr, size_t size, size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    size_t n = std::min(size * count, m->bytes->size() - m->at);
    memcpy(ptr, m->bytes->data() + m->at, n);
    m->at += n;
    return size ? n / size : 0;
}

// Opens the file in memory for ov_read; false when it is no OGG file.
inline bool Open(OggVorbis_File* file, Memory* memory) {
    ov_callbacks callbacks = {MemoryRead, nullptr, nullptr, nullptr};
    return ov_open_callbacks(memory, file, nullptr, 0, callbacks) >= 0;
}

}  // namespace benchogg
