// Decoders one after another and side by side: an ended decoder's zlib
// stream is kept for the next one, which must start as a fresh stream would;
// an ended codec's buffer is kept for the next codec of its buffer size.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "engine/core/codeczip.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "objectsystem.h"
#include "support/hostmemmanager.h"

namespace codecdecoderstest {

FCodecZip* MakeZip() { return new (nullptr, FName::NONE, FName::NONE, FObject::FLAG_TRANSIENT) FCodecZip(); }

// Bytes a stream reaches far back into (a window's worth of repeats).
std::vector<uint8_t> Sample(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        bytes[i] = i % 20000 < 300 ? static_cast<uint8_t>(x >> 16) : bytes[i % 300];
    }
    return bytes;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& input) {
    uLongf size = compressBound(input.size());
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, input.data(), input.size(), 9), Z_OK);
    out.resize(size);
    return out;
}

// Begins the codec to decode with the whole stream in its buffer.
void Start(FCodec* codec, const std::vector<uint8_t>& packed) {
    ASSERT_EQ(codec->Begin(FCodec::TYPE_DECODE, packed.size()), 1);
    memcpy(codec->GetBuffer(), packed.data(), packed.size());
    codec->SetFilled(static_cast<uint32_t>(packed.size()));
}

// The next bytes of the stream, at most want.
std::vector<uint8_t> Take(FCodec* codec, size_t want) {
    std::vector<uint8_t> out(want);
    out.resize(codec->ProcessBuffer(out.data(), want));
    return out;
}

class CodecDecodersTest : public ObjectSystemTest {};

// Whatever the decoder before it left behind (a stream stopped half-way with
// its window full, a damaged stream, a finished one), the next decoder reads
// its own stream whole and from its first byte.
TEST_F(CodecDecodersTest, EachDecoderStartsAfreshWhateverTheOneBeforeLeft) {
    const std::vector<uint8_t> first = Sample(60000, 1), second = Sample(60000, 2);
    const std::vector<uint8_t> packedFirst = Compress(first), packedSecond = Compress(second);
    std::vector<uint8_t> damaged = packedFirst;
    damaged[2] = 0xFF;
    struct Before {
        const char* name;
        const std::vector<uint8_t>* stream;
        size_t taken;
    };
    const Before befores[] = {{"stopped half-way", &packedFirst, 30000},
                              {"damaged", &damaged, first.size()},
                              {"finished", &packedFirst, first.size()}};
    for (const Before& before : befores) {
        FCodecZip* earlier = MakeZip();
        Start(earlier, *before.stream);
        Take(earlier, before.taken);
        earlier->End();
        earlier->Release();

        FCodecZip* codec = MakeZip();
        Start(codec, packedSecond);
        EXPECT_FALSE(codec->IsBroken()) << before.name;
        EXPECT_EQ(Take(codec, second.size() + 1), second) << before.name;
        EXPECT_EQ(codec->GetResult(), Z_STREAM_END) << before.name;
        codec->End();
        codec->Release();
    }
}

// Decoders open at the same time do not share a stream: reads of the two
// taken in turn give each its own bytes.
TEST_F(CodecDecodersTest, DecodersOpenAtOnceEachReadTheirOwnStream) {
    const std::vector<uint8_t> a = Sample(50000, 3), b = Sample(50000, 4);
    const std::vector<uint8_t> packedA = Compress(a), packedB = Compress(b);
    // One decoder ended first, so that a kept stream is there to be taken.
    FCodecZip* warm = MakeZip();
    Start(warm, packedA);
    warm->End();
    warm->Release();

    FCodecZip* one = MakeZip();
    FCodecZip* two = MakeZip();
    Start(one, packedA);
    Start(two, packedB);
    std::vector<uint8_t> gotA, gotB;
    for (size_t step = 0; step < 5; step++) {
        std::vector<uint8_t> partA = Take(one, 10000), partB = Take(two, 10000);
        gotA.insert(gotA.end(), partA.begin(), partA.end());
        gotB.insert(gotB.end(), partB.begin(), partB.end());
    }
    EXPECT_TRUE(gotA == a);
    EXPECT_TRUE(gotB == b);
    one->End();
    two->End();
    one->Release();
    two->Release();
}

// A decoder after another takes the kept stream instead of zlib's blocks
// anew, and the kept stream's blocks go back to the memory manager by the
// engine's shut-down.
TEST(CodecDecodersMemory, TheKeptStreamIsTakenAndGivenBackAtShutDown) {
    const std::vector<uint8_t> input = Sample(20000, 5);
    const std::vector<uint8_t> packed = Compress(input);
    HostMemManager memory;
    FTextDeviceNull device;
    FtInit(L"", &memory, &device, nullptr, nullptr);
    auto decodeOnce = [&]() {
        long before = memory.m_Allocs;
        FCodecZip* codec = MakeZip();
        Start(codec, packed);
        EXPECT_EQ(Take(codec, input.size()), input);
        codec->End();
        codec->Release();
        return memory.m_Allocs - before;
    };
    long first = decodeOnce();
    long second = decodeOnce();
    // The stream record and zlib's state and window are not allocated again.
    EXPECT_LE(second, first - 3);
    EXPECT_GT(memory.m_Live, 0);
    FtExit();
    EXPECT_EQ(memory.m_Live, 0) << "blocks left in the memory manager";
}

// A codec begun after another with a buffer of the same size takes that
// buffer instead of a new block, never while a codec still uses it; another
// size gets a block of its own; a decoder on a taken buffer reads only what
// was filled in for it; the kept buffer goes back to the memory manager by
// the engine's shut-down.
TEST(CodecDecodersMemory, AnEndedCodecsBufferServesTheNextOfItsSize) {
    HostMemManager memory;
    FTextDeviceNull device;
    FtInit(L"", &memory, &device, nullptr, nullptr);
    auto raw = [] { return new (nullptr, FName::NONE, FName::NONE, FObject::FLAG_TRANSIENT) FCodecRaw(); };
    FCodecRaw* a = raw();
    FCodecRaw* b = raw();
    FCodecRaw* c = raw();
    ASSERT_EQ(a->Begin(FCodec::TYPE_DECODE, 4096), 1);
    memset(a->GetBuffer(), 'x', 4096);
    uint8_t* used = a->GetBuffer();
    a->End();
    EXPECT_EQ(a->GetBuffer(), nullptr);

    long before = memory.m_Allocs;
    ASSERT_EQ(b->Begin(FCodec::TYPE_DECODE, 4096), 1);
    EXPECT_EQ(memory.m_Allocs, before) << "the kept buffer was not taken";
    EXPECT_EQ(b->GetBuffer(), used);
    // Taken, it is the user's alone: the next codec of that size allocates.
    ASSERT_EQ(a->Begin(FCodec::TYPE_DECODE, 4096), 1);
    EXPECT_EQ(memory.m_Allocs, before + 1);
    EXPECT_NE(a->GetBuffer(), b->GetBuffer());
    // The taken buffer decodes the three bytes filled in, not the old ones.
    memcpy(b->GetBuffer(), "abc", 3);
    b->SetFilled(3);
    char out[8] = {};
    EXPECT_EQ(b->ProcessBuffer(out, sizeof out), 3ul);
    EXPECT_STREQ(out, "abc");

    // Another size is no use for it.
    b->End();
    before = memory.m_Allocs;
    ASSERT_EQ(c->Begin(FCodec::TYPE_ENCODE, 1024), 1);
    EXPECT_EQ(memory.m_Allocs, before + 1);
    c->End();
    a->End();
    a->Release();
    b->Release();
    c->Release();
    EXPECT_GT(memory.m_Live, 0);
    FtExit();
    EXPECT_EQ(memory.m_Live, 0) << "blocks left in the memory manager";
}

}  // namespace codecdecoderstest
