/*
 * Checks the sound device's stream, which hands out a sample's audio as bytes: PCM data as stored,
 * OGG data decoded on the way. One helper decodes an OGG file independently to give the expected
 * words, the other drains a stream in pieces until a read returns 0. A stream goes through Init
 * with a sample, its reads, an optional Reset back to the start, and Exit, which lets go of the
 * sample. The last two tests call the memory callbacks and the allocation hooks directly, at their
 * limits.
 */
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/sound/sounddevice.h"
#include "soundfixture.h"

namespace stream_test {

using StreamTest = SoundTest;

// Decodes a whole OGG file in memory the plain way: little-endian words.
std::vector<int16_t> Decode(const Bytes& file) {
    struct Source {
        const Bytes* bytes;
        size_t at;
    } source{&file, 0};
    // With no seek callback vorbisfile treats the source as unseekable and decodes it front to
    // back, which is enough here. With no close callback it leaves the source alone.
    ov_callbacks callbacks = {
        [](void* ptr, size_t size, size_t count, void* s) -> size_t {
            auto* src = static_cast<Source*>(s);
            // Cut to what is left, so the end of the file shows up as a read of 0 items.
            size_t n = std::min(size * count, src->bytes->size() - src->at);
            memcpy(ptr, src->bytes->data() + src->at, n);
            src->at += n;
            return n / size;
        },
        nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    std::vector<int16_t> out;
    if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) < 0) return out;
    char buffer[4096];
    int section = 0;
    long n;
    // The arguments ask for little-endian, 2-byte, signed words. The loop ends at 0 (end of data)
    // and also at a negative error code, so damaged data gives a shorter result.
    while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
        // The casts to uint8_t keep a low byte of 0x80 or more from sign-extending over the high
        // byte. Bytes 0x34, 0x12 give 0x1234.
        for (long i = 0; i < n; i += 2) out.push_back(int16_t(uint8_t(buffer[i]) | uint8_t(buffer[i + 1]) << 8));
    }
    ov_clear(&vf);
    return out;
}

// Everything a stream reads in pieces of the given size, with each piece's length.
Bytes ReadAll(FSoundDevice::Stream& stream, unsigned long piece, std::vector<unsigned long>* pieces = nullptr) {
    Bytes all;
    std::vector<uint8_t> buffer(piece);
    for (;;) {
        // Only a read of 0 ends the loop; a short piece does not. That final 0 is recorded in
        // pieces as well.
        unsigned long n = stream.Read(buffer.data(), piece);
        if (pieces) pieces->push_back(n);
        if (!n) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + long(n));
    }
    return all;
}

TEST_F(StreamTest, PcmStreamsInPiecesUpToItsPcmSize) {
    Bytes data(10000);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7);
    FSample* s = Make<FSample>("S");
    // The sample holds 10000 bytes but declares a PCM size of 9000, so the two limits can be told
    // apart.
    ASSERT_TRUE(s->Init(FSample::FORMAT_PCM, 1, 16, 22050, 9000, 10000, data.data()));
    FSoundDevice::Stream stream;
    stream.Init(s);
    std::vector<unsigned long> pieces;
    Bytes all = ReadAll(stream, 4096, &pieces);
    // 4096 + 4096 = 8192, which leaves 9000 - 8192 = 808 for the third read; the 1000 bytes beyond
    // the PCM size never come out.
    EXPECT_EQ(pieces, (std::vector<unsigned long>{4096, 4096, 808, 0}));
    EXPECT_EQ(all, Bytes(data.begin(), data.begin() + 9000));
    stream.Reset();
    EXPECT_EQ(ReadAll(stream, 4096), all);
    stream.Exit();
    EXPECT_EQ(stream.sample, nullptr);
    EXPECT_EQ(stream.Read(data.data(), 10), 0u);
    stream.Exit();  // an empty stream: nothing
    s->Release();
}

TEST_F(StreamTest, OggStreamDecodesBigEndianInterleavedWordsAndRestartsAfterReset) {
    Bytes file = soundfiles::Ogg(2, 32000, 20000);
    std::vector<int16_t> expected = Decode(file);
    // 20000 frames of 2 channels are 40000 words, or the 80000 bytes given to Init as the PCM
    // size.
    ASSERT_EQ(expected.size(), 40000u);
    FSample* s = Make<FSample>("Music");
    ASSERT_TRUE(s->Init(FSample::FORMAT_OGG, 2, 16, 32000, 80000, uint32_t(file.size()), file.data()));
    FSoundDevice::Stream stream;
    stream.Init(s);
    ASSERT_NE(stream.vorbisFile, nullptr);
    EXPECT_EQ(s->GetRefCount(), 2);  // the stream's reference
    // The second pass reads the same words again, which shows that Reset restarts the decoder and
    // not just the byte count.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        // 80000 is no multiple of 3000, so the last piece is a short one of 2000 bytes.
        Bytes all = ReadAll(stream, 3000);
        ASSERT_EQ(all.size(), size_t(s->PCMSize));
        for (size_t i = 0; i < expected.size(); i++)
            ASSERT_EQ(int16_t(all[2 * i] << 8 | all[2 * i + 1]), expected[i]) << i;
        stream.Reset();
    }
    stream.Exit();
    EXPECT_EQ(s->GetRefCount(), 1);
    EXPECT_EQ(stream.vorbisFile, nullptr);

    // Data that does not decode reads nothing; other formats too.
    FSample* broken = Make<FSample>("Broken");
    Bytes noise(300, 0x55);
    ASSERT_TRUE(broken->Init(FSample::FORMAT_OGG, 2, 16, 32000, 1000, 300, noise.data()));
    stream.Init(broken);
    char buffer[64];
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0u);
    ASSERT_TRUE(broken->Init(FSample::FORMAT_UNKNOWN, 0, 0, 0, 0, 300, noise.data()));
    stream.Init(broken);
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0u);
    stream.Exit();
    broken->Release();
    s->Release();
}

TEST_F(StreamTest, MemoryCallbacksStayWithinTheData) {
    Bytes data(100);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i);
    FSample* s = Make<FSample>("S");
    ASSERT_TRUE(s->Init(FSample::FORMAT_PCM, 1, 8, 8000, 100, 100, data.data()));
    FSoundDevice::Stream stream;
    stream.Init(s);
    typedef FSoundDevice::Stream Stream;
    // Seeks from position 40: the result and the position after it.
    const struct {
        int64_t offset;
        int origin;
        int result;
        uint32_t position;
    } seeks[] = {
        {0, SEEK_SET, 0, 0},       {100, SEEK_SET, 0, 100},   {101, SEEK_SET, -1, 40},  {-1, SEEK_SET, -1, 40},
        {10, SEEK_CUR, 0, 50},     {-40, SEEK_CUR, 0, 0},     {-41, SEEK_CUR, -1, 40},  {61, SEEK_CUR, -1, 40},
        {0, SEEK_END, 0, 100},     {-100, SEEK_END, 0, 0},    {-101, SEEK_END, -1, 40}, {1, SEEK_END, -1, 40},
        {0, 3, -1, 40},            {0, -1, -1, 40},           {INT64_MAX, SEEK_CUR, -1, 40},
        {INT64_MIN, SEEK_END, -1, 40},
    };
    for (const auto& c : seeks) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        stream.position = 40;
        EXPECT_EQ(Stream::MemorySeek(&stream, c.offset, c.origin), c.result);
        EXPECT_EQ(stream.position, c.position);
        EXPECT_EQ(Stream::MemoryTell(&stream), long(c.position));
    }
    // Reads copy whole items and never past the data.
    uint8_t out[256];
    memset(out, 0xEE, sizeof out);
    stream.position = 90;
    EXPECT_EQ(Stream::MemoryRead(out, 4, 50, &stream), 2u);  // 8 of the 10 bytes left
    EXPECT_EQ(stream.position, 98u);
    EXPECT_EQ(out[0], 90);
    EXPECT_EQ(out[7], 97);
    EXPECT_EQ(out[8], 0xEE);
    // A huge count is cut to the 2 bytes left after position 98, which puts the position at 100
    // for the next read.
    EXPECT_EQ(Stream::MemoryRead(out, 1, SIZE_MAX, &stream), 2u);
    EXPECT_EQ(Stream::MemoryRead(out, 1, 10, &stream), 0u);  // at the end
    EXPECT_EQ(Stream::MemoryRead(out, 0, 10, &stream), 0u);
    // Here 100 - 200 would wrap to a huge unsigned remainder if the position were not checked
    // first.
    stream.position = 200;  // past the end: nothing
    EXPECT_EQ(Stream::MemoryRead(out, 1, 10, &stream), 0u);
    EXPECT_EQ(Stream::MemoryClose(&stream), 0);
    EXPECT_EQ(stream.position, 0u);
    stream.Exit();
    // Without a sample, only position 0 exists and nothing is read.
    EXPECT_EQ(Stream::MemorySeek(&stream, 1, SEEK_SET), -1);
    EXPECT_EQ(Stream::MemoryRead(out, 1, 10, &stream), 0u);
    s->Release();
}

TEST_F(StreamTest, DecoderHooksGiveZeroedMemoryOfTheFirstArea) {
    uint8_t* block = static_cast<uint8_t*>(_FtCAllocOggLib(3, 5));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 15; i++) EXPECT_EQ(block[i], 0) << i;
    memset(block, 0xAA, 15);
    // Growing the block must keep the old contents; byte 14 is the last of the original 15.
    block = static_cast<uint8_t*>(_FtReallocOggLib(block, 40));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[14], 0xAA);
    _FtFreeOggLib(block);
    EXPECT_EQ(_FtCAllocOggLib(SIZE_MAX / 2, 4), nullptr);  // the product overflows
    // The hook pointers must hold the functions exercised above, or the decoder would allocate by
    // other means.
    EXPECT_EQ(g_pOggCallocFunc, &_FtCAllocOggLib);
    EXPECT_EQ(g_pOggMallocFunc, &_FtAllocOggLib);
    EXPECT_EQ(g_pOggReallocFunc, &_FtReallocOggLib);
    EXPECT_EQ(g_pOggFreeFunc, &_FtFreeOggLib);
}

}  // namespace stream_test
