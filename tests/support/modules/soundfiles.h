// Sound files made in code for the sample and sound-device suites: RIFF WAVE
// files chunk by chunk, and OGG Vorbis files encoded from a generated tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundfiles {

using Bytes = std::vector<uint8_t>;

void PutLE16(Bytes& out, uint32_t v);
void PutLE32(Bytes& out, uint32_t v);
// A chunk: the identifier, its size (little-endian), the body and a pad byte
// when the body's size is odd.
Bytes Chunk(const char* id, const Bytes& body);
// A 16-byte "fmt " body.
Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);
// "RIFF", the size of what follows, "WAVE", then the chunks.
Bytes Riff(const std::vector<Bytes>& chunks);
// A plain PCM file of the samples' bytes (16-bit ones given as values).
Bytes Wav16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples);

// An OGG Vorbis file of frames sample frames: a 440 Hz tone on the left, 660 Hz
// on the right; the same bytes for the same arguments.
Bytes Ogg(int channels, long rate, long frames);

}  // namespace soundfiles
