/*
 * Builds complete WAV and OGG Vorbis files in memory from samples or a generated tone, leaving
 * headers and encoding to sndgenwriter.
 */
#include "support/modules/soundfiles.h"

#include <cmath>

namespace soundfiles {

Bytes Wav16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
    Bytes data;
    for (int16_t s : samples) PutLE16(data, uint16_t(s));
    return sndgenwriter::Wav(channels, rate, 16, data);
}

Bytes Ogg(int channels, long rate, long frames) {
    return sndgenwriter::Ogg(channels, rate, frames, 0.4f, [&](float** buffers, long first, long count) {
        // first is the block's offset in the whole tone, so the phase runs on across blocks.
        for (long i = 0; i < count; i++) {
            double t = double(first + i) / double(rate);
            buffers[0][i] = float(0.5 * std::sin(2 * M_PI * 440.0 * t));
            if (channels > 1) buffers[1][i] = float(0.25 * std::sin(2 * M_PI * 660.0 * t));
        }
    });
}

}  // namespace soundfiles
