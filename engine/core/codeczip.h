// The zlib codec: decoding inflates a zlib stream, encoding deflates at level 9
// into a zlib stream with its two-byte header and Adler-32 trailer. zlib's
// memory comes from the engine's memory manager; an ended decoder's stream is
// kept for the next one until FCodecZip::StaticExit.
#pragma once

#include <cstdint>

#include "engine/core/codec.h"

struct z_stream_s;

class FCodecZip : public FCodec {
    FDECLARE_CLASS(FCodecZip, FCodec)

public:
    FCodecZip();
    // Ends a stream left open.
    ~FCodecZip() override;

    // Starts the buffer and a zlib stream for the type; 0 when either cannot
    // be started (the failure is logged).
    int Begin(TYPE type, unsigned long size) override;
    // Ends the zlib stream, then frees the buffer.
    void End() override;
    // Encoding with no data finishes the stream: each call produces the next
    // part of the stream's end into the buffer and returns its length, 0 once
    // the stream is complete.
    unsigned long ProcessBuffer(void* data, unsigned long count) override;
    // Non-zero once zlib has reported an error other than a lack of room or input.
    int IsBroken() const override;
    // zlib expands its input at most 1032 times, plus what it holds back.
    uint64_t GetDecodedBound(uint64_t encodedLeft) const override;

    // Frees the decoding stream kept for the next decoder (FObject::StaticExit,
    // while the memory manager that gave its blocks is still installed).
    static void StaticExit();

    // The last value returned by zlib's initialisation, deflate or inflate.
    int32_t GetResult() const { return m_Result; }

private:
    unsigned long Encode(void* data, unsigned long count);
    unsigned long Decode(void* data, unsigned long count);

    z_stream_s* m_pStream;
    int32_t m_Result;
    // Host addition: whether zlib's stream was started, so that End always
    // gives zlib's memory back, finished or not.
    int32_t m_bStarted;
};

// zlib's allocation and free functions for every stream of FCodecZip.
void* _FtAllocZLib(void* opaque, unsigned int items, unsigned int size);
void _FtFreeZLib(void* opaque, void* block);
