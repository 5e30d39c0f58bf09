#include "platform/wenc/wenc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace wenc_test {

// Samples of a tone at the speakers' rate of 6000 Hz.
std::vector<int16_t> Tone(double hz, double amplitude, size_t count) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; i++) out[i] = int16_t(std::lround(amplitude * std::sin(6.283185307 * hz * i / 6000.0)));
    return out;
}

// Encodes in packets of 40 samples as the speaker stream does (the first
// packet starts the stream) and decodes them again.
std::vector<int16_t> RoundTrip(const std::vector<int16_t>& in) {
    WENCInfo encoder{}, decoder{};
    std::vector<int16_t> out(in.size());
    for (size_t at = 0; at + 40 <= in.size(); at += 40) {
        uint8_t packet[20];
        uint32_t flag = at == 0 ? WENC_FLAG_FIRST : WENC_FLAG_CONT;
        EXPECT_EQ(WENCGetEncodeData(&encoder, flag, &in[at], 40, packet), 20);
        EXPECT_EQ(WENCHostDecode(&decoder, flag, packet, 40, &out[at]), 40);
    }
    return out;
}

// The tone's power over the codec's error, in decibels.
double SignalToError(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
    double signal = 0, error = 0;
    for (size_t i = 0; i < in.size(); i++) {
        signal += double(in[i]) * in[i];
        error += (double(in[i]) - out[i]) * (double(in[i]) - out[i]);
    }
    return 10.0 * std::log10(signal / std::max(error, 1.0));
}

TEST(WENC, FirstNibblesFollowTheStepTable) {
    // From prediction 0 at step 7: 100 gives the nibble 7 (7 + 3 + 1 = 11),
    // the index moves to 8 (step 16); -100 then gives 15 (2 + 16 + 8 + 4 = 30
    // down, so -19) and the index 16.
    WENCInfo info;
    memset(&info, 0xAB, sizeof info);  // whatever was there: the first packet starts afresh
    const int16_t pcm[2] = {100, -100};
    uint8_t out[1] = {};
    ASSERT_EQ(WENCGetEncodeData(&info, WENC_FLAG_FIRST, pcm, 2, out), 1);
    EXPECT_EQ(out[0], 0x7F);
    EXPECT_EQ(int16_t(info.data[0] | info.data[1] << 8), -19);
    EXPECT_EQ(info.data[2], 16);
    for (size_t i = 3; i < sizeof info.data; i++) EXPECT_EQ(info.data[i], 0) << i;

    WENCInfo decoder{};
    int16_t decoded[2] = {};
    ASSERT_EQ(WENCHostDecode(&decoder, WENC_FLAG_FIRST, out, 2, decoded), 2);
    EXPECT_EQ(decoded[0], 11);
    EXPECT_EQ(decoded[1], -19);
    EXPECT_EQ(memcmp(&decoder, &info, sizeof info), 0);
}

TEST(WENC, ToneSurvivesTheCodecWellAboveItsError) {
    struct Case {
        double hz, amplitude, minimum;
    } cases[] = {{440, 12000, 20}, {440, 30000, 20}, {440, 1500, 20}, {1000, 8000, 15}, {100, 20000, 25}};
    for (const Case& c : cases) {
        std::vector<int16_t> in = Tone(c.hz, c.amplitude, 6000);
        double db = SignalToError(in, RoundTrip(in));
        EXPECT_GE(db, c.minimum) << c.hz << " Hz at " << c.amplitude;
    }
}

TEST(WENC, FirstFlagRestartsAndContinuationCarriesTheState) {
    std::vector<int16_t> in = Tone(440, 10000, 80);
    WENCInfo a{}, b{};
    uint8_t first[20], again[20], second[20], fresh[20];
    WENCGetEncodeData(&a, WENC_FLAG_FIRST, in.data(), 40, first);
    WENCGetEncodeData(&a, WENC_FLAG_CONT, in.data() + 40, 40, second);
    // A new stream from the same samples encodes the same bytes.
    WENCGetEncodeData(&a, WENC_FLAG_FIRST, in.data(), 40, again);
    EXPECT_EQ(memcmp(first, again, 20), 0);
    // The second packet restarted from nothing differs from its continuation.
    WENCGetEncodeData(&b, WENC_FLAG_FIRST, in.data() + 40, 40, fresh);
    EXPECT_NE(memcmp(second, fresh, 20), 0);
}

TEST(WENC, FullScaleSquareWaveStaysInRangeAndTheIndexSaturates) {
    std::vector<int16_t> in(400);
    for (size_t i = 0; i < in.size(); i++) in[i] = (i / 20) % 2 ? -32768 : 32767;
    WENCInfo info{};
    std::vector<uint8_t> bytes(200);
    ASSERT_EQ(WENCGetEncodeData(&info, WENC_FLAG_FIRST, in.data(), 400, bytes.data()), 200);
    EXPECT_LE(info.data[2], 88);
    WENCInfo decoder{};
    std::vector<int16_t> out(400);
    WENCHostDecode(&decoder, WENC_FLAG_FIRST, bytes.data(), 400, out.data());
    // Once adapted the decoder reaches both rails closely.
    EXPECT_GT(out[19], 30000);
    EXPECT_LT(out[39], -30000);
}

TEST(WENC, OddCountsNullsAndBadRecords) {
    WENCInfo info{};
    const int16_t pcm[3] = {1000, 2000, 3000};
    uint8_t out[2] = {0xFF, 0xFF};
    EXPECT_EQ(WENCGetEncodeData(&info, WENC_FLAG_FIRST, pcm, 3, out), 2);
    EXPECT_EQ(out[1] & 15, 0);  // the last byte's low nibble is empty
    EXPECT_EQ(WENCGetEncodeData(nullptr, WENC_FLAG_FIRST, pcm, 3, out), 0);
    EXPECT_EQ(WENCGetEncodeData(&info, WENC_FLAG_FIRST, nullptr, 3, out), 0);
    EXPECT_EQ(WENCGetEncodeData(&info, WENC_FLAG_FIRST, pcm, -1, out), 0);
    EXPECT_EQ(WENCGetEncodeData(&info, WENC_FLAG_FIRST, pcm, 0, out), 0);
    int16_t decoded[3];
    EXPECT_EQ(WENCHostDecode(&info, WENC_FLAG_FIRST, nullptr, 3, decoded), 0);
    // A record no encoder wrote (an index past the table) continues at the last step.
    WENCInfo bad{};
    bad.data[2] = 200;
    EXPECT_EQ(WENCGetEncodeData(&bad, WENC_FLAG_CONT, pcm, 3, out), 2);
    EXPECT_LE(bad.data[2], 88);
}

}  // namespace wenc_test
