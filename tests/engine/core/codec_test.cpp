#include "engine/core/codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "engine/core/codeczip.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "objectsystem.h"
#include "support/hostmemmanager.h"

namespace codectest {

class CodecTest : public ObjectSystemTest {
protected:
    template <typename T>
    static T* Make() {
        return new (nullptr, FName::NONE, FName::NONE, FObject::FLAG_TRANSIENT) T();
    }

    // Moves what an encoder has put in its buffer to out and marks the buffer empty.
    static void TakeOutput(FCodec* codec, std::vector<uint8_t>& out) {
        if (codec->GetPosition() > 0) out.insert(out.end(), codec->GetBuffer(), codec->GetBuffer() + codec->GetPosition());
        codec->SetPosition(-1);
    }

    // Runs bytes through an encoder the way the storage archive does: the
    // buffer goes out after each step and the stream is finished with calls
    // without data until one produces nothing.
    static std::vector<uint8_t> Encode(FCodec* codec, const std::vector<uint8_t>& input, unsigned long bufferSize) {
        std::vector<uint8_t> out;
        EXPECT_EQ(codec->Begin(FCodec::TYPE_ENCODE, bufferSize), 1);
        size_t done = 0;
        while (done < input.size()) {
            unsigned long n = codec->ProcessBuffer(const_cast<uint8_t*>(input.data()) + done, input.size() - done);
            int32_t produced = codec->GetPosition();
            TakeOutput(codec, out);
            // A full buffer may go out before more input is taken.
            if (n == 0 && produced <= 0) break;
            done += n;
        }
        EXPECT_EQ(done, input.size());
        for (;;) {
            unsigned long n = codec->ProcessBuffer(nullptr, 0);
            TakeOutput(codec, out);
            if (n == 0) break;
        }
        codec->End();
        return out;
    }

    // Decodes the way the storage archive reads: refills the buffer whenever it
    // is marked empty and stops when the codec produces nothing.
    static std::vector<uint8_t> Decode(FCodec* codec, const std::vector<uint8_t>& input, unsigned long bufferSize,
                                       size_t want) {
        std::vector<uint8_t> out(want);
        EXPECT_EQ(codec->Begin(FCodec::TYPE_DECODE, bufferSize), 1);
        size_t fed = 0, got = 0;
        while (got < want) {
            bool filled = false;
            if (codec->GetPosition() == -1) {
                size_t n = std::min<size_t>(codec->GetCapacity(), input.size() - fed);
                if (n) memcpy(codec->GetBuffer(), input.data() + fed, n);
                codec->SetFilled(static_cast<uint32_t>(n));
                fed += n;
                filled = n > 0;
            }
            unsigned long n = codec->ProcessBuffer(out.data() + got, want - got);
            bool consumed = codec->GetPosition() == static_cast<int32_t>(codec->GetBufferSize());
            if (consumed) codec->SetPosition(-1);
            // A small buffer may be taken whole before any output comes.
            if (n == 0 && !(consumed && filled)) break;
            got += n;
        }
        out.resize(got);
        codec->End();
        return out;
    }

    static std::vector<uint8_t> Sample(size_t size) {
        std::vector<uint8_t> bytes(size);
        uint32_t x = 12345;
        for (size_t i = 0; i < size; i++) {
            // Half repetitive, half noisy, so the stream is neither trivial nor incompressible.
            x = x * 1103515245u + 12345u;
            bytes[i] = (i / 64) % 2 ? static_cast<uint8_t>(x >> 16) : static_cast<uint8_t>(i % 7);
        }
        return bytes;
    }
};

TEST_F(CodecTest, BeginWithSizeZeroChangesNothing) {
    FCodecRaw* codec = Make<FCodecRaw>();
    EXPECT_EQ(codec->Begin(FCodec::TYPE_DECODE, 0), 0);
    EXPECT_EQ(codec->GetType(), FCodec::TYPE_NONE);
    EXPECT_EQ(codec->GetBuffer(), nullptr);
    ASSERT_EQ(codec->Begin(FCodec::TYPE_DECODE, 16), 1);
    EXPECT_EQ(codec->GetType(), FCodec::TYPE_DECODE);
    EXPECT_EQ(codec->GetPosition(), -1);
    EXPECT_EQ(codec->GetBufferSize(), 16u);
    codec->End();
    EXPECT_EQ(codec->GetType(), FCodec::TYPE_NONE);
    EXPECT_EQ(codec->GetBuffer(), nullptr);
    EXPECT_EQ(codec->GetPosition(), 0);
    EXPECT_EQ(codec->GetBufferSize(), 0u);
    codec->Release();
}

TEST_F(CodecTest, RawDecodeGivesWhatIsLeftThenStartsAtTheRefilledBeginning) {
    FCodecRaw* codec = Make<FCodecRaw>();
    ASSERT_EQ(codec->Begin(FCodec::TYPE_DECODE, 16), 1);
    for (int i = 0; i < 16; i++) codec->GetBuffer()[i] = static_cast<uint8_t>(i);
    uint8_t out[10];
    EXPECT_EQ(codec->ProcessBuffer(out, 10), 10u);
    EXPECT_EQ(codec->GetPosition(), 10);
    // 6 bytes left for a request of 10.
    EXPECT_EQ(codec->ProcessBuffer(out, 10), 6u);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[5], 15);
    EXPECT_EQ(codec->ProcessBuffer(out, 10), 0u);
    // The caller marks the buffer empty and refills it: reading restarts at its beginning.
    codec->SetPosition(-1);
    codec->GetBuffer()[0] = 0xAB;
    EXPECT_EQ(codec->ProcessBuffer(out, 1), 1u);
    EXPECT_EQ(out[0], 0xAB);
    codec->End();
    codec->Release();
}

TEST_F(CodecTest, RawWithNoDataReturnsZeroAndChangesNothing) {
    FCodecRaw* codec = Make<FCodecRaw>();
    ASSERT_EQ(codec->Begin(FCodec::TYPE_ENCODE, 8), 1);
    EXPECT_EQ(codec->ProcessBuffer(nullptr, 5), 0u);
    EXPECT_EQ(codec->GetPosition(), -1);
    codec->End();
    codec->Release();
}

TEST_F(CodecTest, RawShortFillDoesNotServeStaleBytes) {
    // At the end of the data the reader fills only part of the buffer.
    FCodecRaw* codec = Make<FCodecRaw>();
    ASSERT_EQ(codec->Begin(FCodec::TYPE_DECODE, 16), 1);
    memset(codec->GetBuffer(), 0xEE, 16);
    codec->SetFilled(3);
    EXPECT_EQ(codec->GetPosition(), -1);
    uint8_t out[16];
    EXPECT_EQ(codec->ProcessBuffer(out, 16), 3u);
    EXPECT_EQ(codec->GetCapacity(), 16u);
    codec->End();
    codec->Release();
}

TEST_F(CodecTest, RoundTripsThroughBothCodecsWithSmallAndLargeBuffers) {
    struct Case {
        bool zip;
        size_t size;
        unsigned long buffer;
    };
    const Case cases[] = {
        {false, 0, 4096}, {false, 1, 4096}, {false, 10000, 4096}, {false, 777, 5},
        {true, 0, 4096},  {true, 1, 4096},  {true, 100000, 4096}, {true, 5000, 7},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> input = Sample(c.size);
        FCodec* encoder = c.zip ? static_cast<FCodec*>(Make<FCodecZip>()) : Make<FCodecRaw>();
        std::vector<uint8_t> encoded = Encode(encoder, input, c.buffer);
        encoder->Release();
        if (!c.zip) {
            EXPECT_EQ(encoded, input) << c.size;
        }
        FCodec* decoder = c.zip ? static_cast<FCodec*>(Make<FCodecZip>()) : Make<FCodecRaw>();
        std::vector<uint8_t> decoded = Decode(decoder, encoded, c.buffer, input.size());
        decoder->Release();
        EXPECT_EQ(decoded, input) << "zip " << c.zip << " size " << c.size << " buffer " << c.buffer;
    }
}

TEST_F(CodecTest, ZipEncoderWritesACompleteLevel9ZlibStream) {
    std::vector<uint8_t> input = Sample(100000);
    FCodecZip* codec = Make<FCodecZip>();
    std::vector<uint8_t> encoded = Encode(codec, input, 4096);
    codec->Release();
    ASSERT_GE(encoded.size(), 2u);
    EXPECT_EQ(encoded[0], 0x78);
    EXPECT_EQ(encoded[1], 0xDA);
    // Plain zlib agrees that the stream is complete and holds the input.
    std::vector<uint8_t> plain(input.size());
    uLongf length = plain.size();
    ASSERT_EQ(uncompress(plain.data(), &length, encoded.data(), encoded.size()), Z_OK);
    EXPECT_EQ(length, input.size());
    EXPECT_EQ(plain, input);
}

TEST_F(CodecTest, ZipDecoderStopsAtTheStreamEndEvenWithBytesLeft) {
    std::vector<uint8_t> input = Sample(100);
    FCodecZip* encoder = Make<FCodecZip>();
    std::vector<uint8_t> encoded = Encode(encoder, input, 4096);
    encoder->Release();
    // Trailing bytes after the stream, all in one buffer.
    encoded.insert(encoded.end(), 50, 0x55);

    FCodecZip* codec = Make<FCodecZip>();
    ASSERT_EQ(codec->Begin(FCodec::TYPE_DECODE, 4096), 1);
    memcpy(codec->GetBuffer(), encoded.data(), encoded.size());
    codec->SetFilled(static_cast<uint32_t>(encoded.size()));
    std::vector<uint8_t> out(200);
    EXPECT_EQ(codec->ProcessBuffer(out.data(), out.size()), 100u);
    EXPECT_EQ(codec->GetResult(), Z_STREAM_END);
    EXPECT_EQ(codec->ProcessBuffer(out.data(), out.size()), 0u);
    EXPECT_EQ(codec->ProcessBuffer(out.data(), out.size()), 0u);
    EXPECT_FALSE(codec->IsBroken());
    codec->End();
    codec->Release();
}

TEST_F(CodecTest, ZipDecoderReportsADamagedStream) {
    std::vector<uint8_t> input = Sample(3000);
    FCodecZip* encoder = Make<FCodecZip>();
    std::vector<uint8_t> encoded = Encode(encoder, input, 4096);
    encoder->Release();
    struct Damage {
        size_t at;
        uint8_t value;
    };
    // A broken header, and a broken block type in the first deflate block.
    const Damage damages[] = {{0, 0x00}, {1, 0x00}, {2, 0xFF}};
    for (const Damage& d : damages) {
        std::vector<uint8_t> broken = encoded;
        broken[d.at] = d.value;
        FCodecZip* codec = Make<FCodecZip>();
        std::vector<uint8_t> decoded = Decode(codec, broken, 4096, input.size());
        EXPECT_TRUE(codec->IsBroken()) << d.at;
        EXPECT_LT(decoded.size(), input.size()) << d.at;
        codec->Release();
    }
}

TEST_F(CodecTest, ZipDecoderGivesNothingAfterAnError) {
    FCodecZip* codec = Make<FCodecZip>();
    ASSERT_EQ(codec->Begin(FCodec::TYPE_DECODE, 64), 1);
    memset(codec->GetBuffer(), 0xFF, 64);
    codec->SetFilled(64);
    uint8_t out[32];
    EXPECT_EQ(codec->ProcessBuffer(out, sizeof out), 0u);
    EXPECT_TRUE(codec->IsBroken());
    codec->SetPosition(-1);
    std::vector<uint8_t> good = {0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    memcpy(codec->GetBuffer(), good.data(), good.size());
    codec->SetFilled(static_cast<uint32_t>(good.size()));
    EXPECT_EQ(codec->ProcessBuffer(out, sizeof out), 0u);
    codec->End();
    codec->Release();
}

TEST_F(CodecTest, ZipFailsToBeginWithoutABuffer) {
    FCodecZip* codec = Make<FCodecZip>();
    EXPECT_EQ(codec->Begin(FCodec::TYPE_DECODE, 0), 0);
    EXPECT_EQ(codec->GetBuffer(), nullptr);
    uint8_t out[4];
    EXPECT_EQ(codec->ProcessBuffer(out, 4), 0u);
    codec->Release();
}

TEST(CodecMemory, ZlibAllocatesThroughTheEngineMemoryManager) {
    HostMemManager memory;
    FTextDeviceNull device;
    FtInit(L"", &memory, &device, nullptr, nullptr);
    {
        FCodecZip* codec = new (nullptr, FName::NONE, FName::NONE, FObject::FLAG_TRANSIENT) FCodecZip();
        long before = memory.m_Live;
        ASSERT_EQ(codec->Begin(FCodec::TYPE_ENCODE, 4096), 1);
        // The buffer, the stream record and zlib's own state (several blocks).
        EXPECT_GE(memory.m_Live - before, 4);
        uint8_t data[100] = {1, 2, 3};
        EXPECT_EQ(codec->ProcessBuffer(data, sizeof data), sizeof data);
        codec->SetPosition(-1);
        while (codec->ProcessBuffer(nullptr, 0)) codec->SetPosition(-1);
        codec->End();
        // The buffer is kept for the next codec until the codecs' shut-down.
        FCodec::StaticExit();
        EXPECT_EQ(memory.m_Live, before);
        // An encoder ended before its stream was finished gives zlib's memory back too.
        ASSERT_EQ(codec->Begin(FCodec::TYPE_ENCODE, 4096), 1);
        EXPECT_EQ(codec->ProcessBuffer(data, sizeof data), sizeof data);
        codec->End();
        FCodec::StaticExit();
        EXPECT_EQ(memory.m_Live, before);
        codec->Release();
    }
    FtExit();
}

}  // namespace codectest
