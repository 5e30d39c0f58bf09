/*
 * Turns 16-bit samples into 4-bit codes and back. Both directions load the stream's state from the
 * caller's record, run one step per sample and store the state again, so packets must be handled
 * in stream order. The encoder updates its state through the same Apply as the decoder, so its
 * prediction follows the decoded output, rounding included, and errors don't build up.
 */
#include "platform/wenc/wenc.h"

#include <cstring>

namespace wenc {

constexpr int kStepCount = 89;

const int16_t kSteps[kStepCount] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};

const int8_t kIndexMoves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The stream's state as the 32-byte record holds it.
struct State {
    int32_t prediction = 0;
    int32_t index = 0;
};

State Load(const WENCInfo* info, uint32_t flag) {
    State state;
    if (flag == WENC_FLAG_FIRST) return state;
    // The cast through int16_t restores the sign: bytes FF FF load as -1, not 65535.
    state.prediction = int16_t(uint16_t(info->data[0] | info->data[1] << 8));
    state.index = info->data[2];
    if (state.index >= kStepCount) state.index = kStepCount - 1;  // a record written by no encoder
    return state;
}

void Store(WENCInfo* info, const State& state) {
    memset(info->data, 0, sizeof info->data);
    info->data[0] = uint8_t(uint16_t(state.prediction));
    info->data[1] = uint8_t(uint16_t(state.prediction) >> 8);
    info->data[2] = uint8_t(state.index);
}

// The difference a nibble stands for at a step, and the state after it.
inline void Apply(State& state, int32_t step, uint32_t nibble) {
    // The eighth of a step is added even for magnitude 0, which places the result near the middle
    // of the range the nibble covers.
    int32_t diff = step >> 3;
    if (nibble & 4) diff += step;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 1) diff += step >> 2;
    int32_t p = (nibble & 8) ? state.prediction - diff : state.prediction + diff;
    state.prediction = p < -32768 ? -32768 : p > 32767 ? 32767 : p;
    int32_t index = state.index + kIndexMoves[nibble & 7];
    state.index = index < 0 ? 0 : index >= kStepCount ? kStepCount - 1 : index;
}

// Picks the magnitude bits greedily, largest part first. From a fresh state (step 7), sample 10
// takes 7, then 3, leaving 0: nibble 6, prediction 10, index 6. A jump too large for the step
// gives magnitude 7, and the index then climbs by 8.
inline uint32_t EncodeOne(State& state, int32_t sample) {
    const int32_t step = kSteps[state.index];
    int32_t diff = sample - state.prediction;
    uint32_t nibble = 0;
    if (diff < 0) {
        nibble = 8;
        diff = -diff;
    }
    if (diff >= step) {
        nibble |= 4;
        diff -= step;
    }
    if (diff >= step >> 1) {
        nibble |= 2;
        diff -= step >> 1;
    }
    if (diff >= step >> 2) nibble |= 1;
    Apply(state, step, nibble);
    return nibble;
}

}  // namespace wenc

int32_t WENCGetEncodeData(WENCInfo* info, uint32_t flag, const int16_t* pcm, int32_t samples, uint8_t* out) {
    // Returning before Load leaves the record untouched; a count of 0 passes, and with
    // WENC_FLAG_FIRST still resets it.
    if (!info || !pcm || !out || samples < 0) return 0;
    wenc::State state = wenc::Load(info, flag);
    int32_t bytes = 0;
    for (int32_t i = 0; i < samples; i += 2) {
        uint32_t high = wenc::EncodeOne(state, pcm[i]);
        // The padding nibble bypasses Apply, so the stored state is that after the last real
        // sample.
        uint32_t low = i + 1 < samples ? wenc::EncodeOne(state, pcm[i + 1]) : 0;
        out[bytes++] = uint8_t(high << 4 | low);
    }
    wenc::Store(info, state);
    return bytes;
}

int32_t WENCHostDecode(WENCInfo* info, uint32_t flag, const uint8_t* data, int32_t samples, int16_t* out) {
    if (!info || !data || !out || samples < 0) return 0;
    wenc::State state = wenc::Load(info, flag);
    for (int32_t i = 0; i < samples; i++) {
        uint32_t nibble = (i & 1) ? data[i / 2] & 15 : data[i / 2] >> 4;
        wenc::Apply(state, wenc::kSteps[state.index], nibble);
        out[i] = int16_t(state.prediction);
    }
    wenc::Store(info, state);
    return samples;
}
