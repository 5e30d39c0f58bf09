// Host stand-in for the console's remote-speaker encoder: 16-bit samples
// into 4-bit ADPCM of the common kind with 89 step sizes. Each sample becomes
// one nibble, the high nibble of a byte first, so 40 samples make 20 bytes.
// A nibble's low three bits scale the step (step/4 + step/2 + step, plus
// step/8), bit 3 is the sign; the step index moves by -1, -1, -1, -1, 2, 4,
// 6, 8 for the magnitudes 0..7 and stays within 0..88, the prediction within
// 16 bits.
//
// The state a stream carries from packet to packet is kept in a 32-byte
// record the caller owns (one per remote): the prediction (bytes 0-1, signed
// little-endian) and the step index (byte 2); the rest is zero. Encoding
// with WENC_FLAG_FIRST starts a stream afresh (prediction 0, index 0), as the
// speaker's decoder does at the first packet after it was switched on.
#pragma once

#include <cstdint>

struct WENCInfo {
    uint8_t data[32];
};

enum : uint32_t {
    WENC_FLAG_FIRST = 0,  // the first packet of a stream: the state starts afresh
    WENC_FLAG_CONT = 1,   // a continuation: the state goes on from the last packet
};

// Encodes samples (of any number; an odd one fills only the high nibble of
// the last byte, the low nibble 0) into (samples + 1) / 2 bytes of out, and
// returns that count. Null pointers or a negative count encode nothing (0).
int32_t WENCGetEncodeData(WENCInfo* info, uint32_t flag, const int16_t* pcm, int32_t samples, uint8_t* out);

// Host side: the decoder that turns sent packets back into samples (for
// speaker dumps and tests), with its own state of the same form. Decodes
// samples nibbles of data into out; returns samples, or 0 for null pointers
// or a negative count.
int32_t WENCHostDecode(WENCInfo* info, uint32_t flag, const uint8_t* data, int32_t samples, int16_t* out);
