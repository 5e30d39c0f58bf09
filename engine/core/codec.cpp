#include "engine/core/codec.h"

#include "engine/core/class.h"
#include "engine/core/spareblock.h"
#include "engine/system/memmanager.h"

FIMPLEMENT_CLASS(FCodec, FObject)
FIMPLEMENT_CLASS(FCodecRaw, FCodec)

namespace codec {
// The buffer of an ended codec, kept for the next codec begun with a buffer
// of the same size: a storage begins a codec for each table and each object
// it reads (several hundred in a game's start), all with buffers of one size,
// and each would otherwise allocate and free its buffer again. One buffer is
// kept, up to kMaxKept bytes, the last one given up, under the memory manager
// it came from (only a codec under the same manager takes it); a codec begun
// while it is taken allocates its own, and FCodec::StaticExit frees the kept
// one.
const unsigned long kMaxKept = 65536;

FSpareBlock& Spare() {
    static FSpareBlock spare(FSpareBlock::KEEP_LAST, [](void* block) { FtFree(block); });
    return spare;
}

// Gives up a codec's buffer: kept for the next codec, or freed when it is too
// large to keep.
void GiveUpBuffer(uint8_t* buffer, unsigned long size) {
    if (size > kMaxKept) {
        FtFree(buffer);
    } else {
        Spare().Keep(buffer, size);
    }
}
}  // namespace codec

FCodec::FCodec() : m_Type(TYPE_NONE), m_pBuffer(nullptr), m_Position(0), m_BufferSize(0), m_Capacity(0) {}

FCodec::~FCodec() { FCodec::End(); }

void FCodec::StaticExit() { codec::Spare().Exit(); }

int FCodec::Begin(TYPE type, unsigned long size) {
    // The buffer's positions are signed 32-bit values.
    if (size == 0 || size > 0x7FFFFFFFul) return 0;
    // A codec begun again without End gives up its old buffer.
    if (m_pBuffer) codec::GiveUpBuffer(m_pBuffer, m_Capacity);
    m_pBuffer = static_cast<uint8_t*>(codec::Spare().Take(size));
    if (!m_pBuffer) m_pBuffer = static_cast<uint8_t*>(FtMalloc(size, nullptr, FMEM_HEAP_DEFAULT, 1));
    if (!m_pBuffer) {
        m_Type = TYPE_NONE;
        m_Position = 0;
        m_BufferSize = 0;
        m_Capacity = 0;
        return 0;
    }
    m_Position = -1;
    m_BufferSize = static_cast<uint32_t>(size);
    m_Capacity = static_cast<uint32_t>(size);
    m_Type = type;
    return 1;
}

void FCodec::End() {
    if (m_pBuffer) codec::GiveUpBuffer(m_pBuffer, m_Capacity);
    m_pBuffer = nullptr;
    m_Type = TYPE_NONE;
    m_Position = 0;
    m_BufferSize = 0;
    m_Capacity = 0;
}

unsigned long FCodec::ProcessBuffer(void*, unsigned long) { return 0; }

uint64_t FCodec::GetDecodedBound(uint64_t encodedLeft) const {
    if (m_Type != TYPE_DECODE) return 0;
    uint64_t buffered = m_Position >= 0 && static_cast<uint32_t>(m_Position) < m_BufferSize ? m_BufferSize - m_Position : 0;
    return buffered + encodedLeft;
}

void FCodec::SetFilled(uint32_t size) {
    m_BufferSize = size < m_Capacity ? size : m_Capacity;
}

unsigned long FCodecRaw::ProcessBuffer(void* data, unsigned long count) {
    if (!data || !m_pBuffer) return 0;
    if (m_Position == -1) m_Position = 0;
    uint32_t position = static_cast<uint32_t>(m_Position);
    unsigned long left = position < m_BufferSize ? m_BufferSize - position : 0;
    unsigned long n = count < left ? count : left;
    if (m_Type == TYPE_DECODE) {
        FtMemCopy(data, m_pBuffer + position, n);
    } else if (m_Type == TYPE_ENCODE) {
        FtMemCopy(m_pBuffer + position, data, n);
    } else {
        return 0;
    }
    m_Position += static_cast<int32_t>(n);
    return n;
}
