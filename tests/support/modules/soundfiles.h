// Sound files made in code for the sample and sound-device suites: RIFF WAVE
// files chunk by chunk, and OGG Vorbis files encoded from a generated tone,
// through the sound generator's own writers.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sndgenwriter.h"

namespace soundfiles {

using Bytes = sndgenwriter::Bytes;
using sndgenwriter::Chunk;
using sndgenwriter::FmtBody;
using sndgenwriter::PutLE16;
using sndgenwriter::PutLE32;
using sndgenwriter::Riff;

// A plain PCM file of the samples' bytes (16-bit ones given as values).
Bytes Wav16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples);

// An OGG Vorbis file of frames sample frames: a 440 Hz tone on the left, 660 Hz
// on the right; the same bytes for the same arguments.
Bytes Ogg(int channels, long rate, long frames);

}  // namespace soundfiles
