#include "engine/core/codec.h"

#include "engine/core/class.h"
#include "engine/system/memmanager.h"

FIMPLEMENT_CLASS(FCodec, FObject)
FIMPLEMENT_CLASS(FCodecRaw, FCodec)

FCodec::FCodec() : m_Type(TYPE_NONE), m_pBuffer(nullptr), m_Position(0), m_BufferSize(0), m_Capacity(0) {}

FCodec::~FCodec() { FCodec::End(); }

int FCodec::Begin(TYPE type, unsigned long size) {
    // The buffer's positions are signed 32-bit values.
    if (size == 0 || size > 0x7FFFFFFFul) return 0;
    // A codec begun again without End gives up its old buffer.
    FtFree(m_pBuffer);
    m_pBuffer = static_cast<uint8_t*>(FtMalloc(size, nullptr, FMEM_HEAP_DEFAULT, 1));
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
    FtFree(m_pBuffer);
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
