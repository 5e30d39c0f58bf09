#include "engine/core/codeczip.h"

#include <zlib.h>

#include "engine/core/class.h"
#include "engine/core/spareblock.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FCodecZip, FCodec)

namespace {
// Compression level of every stream the engine writes.
const int kLevel = 9;

// A decoding stream that ended, kept with zlib's state and window for the
// next decoder: a storage begins a decoder for every object it loads
// (several hundred in a game's start), and each would otherwise allocate and
// free zlib's 40 KB again. One is kept, the first one given up, under the
// memory manager its blocks came from (only a decoder under the same manager
// takes it); a second decoder open at the same time makes its own, and
// FCodecZip::StaticExit gives the kept one back.
void FreeDecoder(void* stream) {
    inflateEnd(static_cast<z_stream*>(stream));
    FtFree(stream);
}

FSpareBlock& Spare() {
    static FSpareBlock spare(FSpareBlock::KEEP_FIRST, FreeDecoder);
    return spare;
}
}  // namespace

void FCodecZip::StaticExit() { Spare().Exit(); }

void* _FtAllocZLib(void*, unsigned int items, unsigned int size) {
    unsigned long bytes = static_cast<unsigned long>(items) * size;
    return FtMalloc(bytes, nullptr, FMEM_HEAP_DEFAULT, 1);
}

void _FtFreeZLib(void*, void* block) { FtFree(block); }

FCodecZip::FCodecZip() : m_pStream(nullptr), m_Result(Z_OK), m_bStarted(0) {}

FCodecZip::~FCodecZip() {
    if (m_pStream || m_pBuffer) FCodecZip::End();
}

int FCodecZip::Begin(TYPE type, unsigned long size) {
    if (m_pStream) End();
    if (!FCodec::Begin(type, size)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FCodecZip: cannot start a buffer of %lu bytes\n", size);
        return 0;
    }
    m_Result = Z_OK;
    if (type == TYPE_DECODE) {
        // A kept decoder starts afresh as inflateInit would leave it.
        if (auto* spare = static_cast<z_stream*>(Spare().Take(sizeof(z_stream)))) {
            if (inflateReset(spare) == Z_OK) {
                m_pStream = spare;
                m_bStarted = 1;
                return 1;
            }
            FreeDecoder(spare);
        }
    }
    m_pStream = static_cast<z_stream*>(FtMalloc(sizeof(z_stream), nullptr, FMEM_HEAP_DEFAULT, alignof(z_stream)));
    if (!m_pStream) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FCodecZip: out of memory for a zlib stream\n");
        FCodec::End();
        return 0;
    }
    FtMemZero(m_pStream, sizeof(z_stream));
    m_pStream->zalloc = _FtAllocZLib;
    m_pStream->zfree = _FtFreeZLib;
    m_pStream->opaque = nullptr;
    m_pStream->next_in = nullptr;
    m_pStream->avail_in = 0;
    m_pStream->next_out = nullptr;
    m_pStream->avail_out = 0;

    if (type == TYPE_ENCODE) {
        m_Result = deflateInit(m_pStream, kLevel);
    } else if (type == TYPE_DECODE) {
        m_Result = inflateInit(m_pStream);
    } else {
        m_Result = Z_STREAM_ERROR;
    }
    if (m_Result != Z_OK) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FCodecZip: zlib could not start a stream (%d)\n",
               static_cast<int>(m_Result));
        FtFree(m_pStream);
        m_pStream = nullptr;
        FCodec::End();
        return 0;
    }
    m_bStarted = 1;
    return 1;
}

void FCodecZip::End() {
    if (m_pStream) {
        if (m_bStarted) {
            if (m_Type == TYPE_ENCODE) {
                m_pStream->next_in = nullptr;
                m_pStream->avail_in = 0;
                m_pStream->next_out = nullptr;
                m_pStream->avail_out = 0;
                deflateEnd(m_pStream);
                FtFree(m_pStream);
            } else {
                // Kept for the next decoder, unless one is kept already.
                Spare().Keep(m_pStream, sizeof(z_stream));
            }
        } else {
            FtFree(m_pStream);
        }
        m_pStream = nullptr;
    }
    m_bStarted = 0;
    FCodec::End();
}

uint64_t FCodecZip::GetDecodedBound(uint64_t encodedLeft) const {
    if (m_Type != TYPE_DECODE || !m_pStream || m_Result == Z_STREAM_END || IsBroken()) return 0;
    // Largest expansion of deflate, and output a decoder may hold for its next call.
    const uint64_t kMaxRatio = 1032;
    const uint64_t kHeldBack = 65536;
    uint64_t buffered = m_Position >= 0 ? m_pStream->avail_in : 0;
    return (buffered + encodedLeft) * kMaxRatio + kHeldBack;
}

int FCodecZip::IsBroken() const { return m_Result != Z_OK && m_Result != Z_STREAM_END && m_Result != Z_BUF_ERROR; }

unsigned long FCodecZip::ProcessBuffer(void* data, unsigned long count) {
    if (!m_pStream || !m_bStarted || !m_pBuffer) return 0;
    // zlib counts in 32-bit units; a caller asking for more gets it in parts.
    if (count > 0xFFFFFFFFul) count = 0xFFFFFFFFul;
    if (m_Type == TYPE_ENCODE) return Encode(data, count);
    if (m_Type == TYPE_DECODE) return Decode(data, count);
    return 0;
}

unsigned long FCodecZip::Encode(void* data, unsigned long count) {
    if (IsBroken()) return 0;
    if (m_Position == -1) {
        m_Position = 0;
        m_pStream->next_out = m_pBuffer;
        m_pStream->avail_out = m_BufferSize;
    }
    m_pStream->next_in = static_cast<Bytef*>(data);
    m_pStream->avail_in = data ? static_cast<uInt>(count) : 0;
    // Bytes taken and produced by this call, counted from zlib's room left
    // rather than from its running totals.
    uInt inBefore = m_pStream->avail_in;
    uInt outBefore = m_pStream->avail_out;
    if (!data) {
        m_Result = deflate(m_pStream, Z_FINISH);
    } else {
        do {
            m_Result = deflate(m_pStream, Z_NO_FLUSH);
        } while (m_pStream->avail_in > 0 && m_pStream->avail_out > 0 && m_Result == Z_OK);
    }
    unsigned long produced = outBefore - m_pStream->avail_out;
    m_Position += static_cast<int32_t>(produced);
    if (IsBroken()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FCodecZip: zlib failed to compress (%d)\n", static_cast<int>(m_Result));
    }
    unsigned long taken = inBefore - m_pStream->avail_in;
    // The caller's bytes are not kept beyond this call.
    m_pStream->next_in = nullptr;
    m_pStream->avail_in = 0;
    return data ? taken : produced;
}

unsigned long FCodecZip::Decode(void* data, unsigned long count) {
    // An ended or broken stream produces nothing more.
    if (m_Result == Z_STREAM_END || IsBroken()) return 0;
    if (!data || count == 0) return 0;
    if (m_Position == -1) {
        m_Position = 0;
        m_pStream->next_in = m_pBuffer;
        m_pStream->avail_in = m_BufferSize;
    }
    m_pStream->next_out = static_cast<Bytef*>(data);
    m_pStream->avail_out = static_cast<uInt>(count);
    uInt inBefore = m_pStream->avail_in;
    do {
        m_Result = inflate(m_pStream, Z_NO_FLUSH);
    } while (m_pStream->avail_out > 0 && m_pStream->avail_in > 0 && m_Result == Z_OK);
    if (IsBroken()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FCodecZip: the zlib stream is damaged (%d)\n", static_cast<int>(m_Result));
    }
    m_Position += static_cast<int32_t>(inBefore - m_pStream->avail_in);
    unsigned long produced = count - m_pStream->avail_out;
    m_pStream->next_out = nullptr;
    m_pStream->avail_out = 0;
    return produced;
}
