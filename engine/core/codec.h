// Codecs turn the encoded bytes of a storage file into the bytes an object
// reads, and back. A codec owns one buffer of encoded bytes; the storage
// archive fills it from the file (decoding) or writes it out (encoding), and
// the codec converts between that buffer and the caller's memory.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FCodec : public FObject {
    FDECLARE_CLASS(FCodec, FObject)

public:
    enum TYPE : uint32_t {
        TYPE_NONE = 0,    // not begun
        TYPE_ENCODE = 1,  // the caller's bytes go into the buffer
        TYPE_DECODE = 2,  // the buffer's bytes go out to the caller
    };

    FCodec();
    // Frees a buffer left by a codec that was never ended.
    ~FCodec() override;

    // Starts a use of the codec with a buffer of size bytes; 0 (nothing
    // changed) when size is 0.
    virtual int Begin(TYPE type, unsigned long size);
    // Gives up the buffer (the last one given up is kept for the next codec
    // begun with a buffer of its size); the codec can be begun again.
    virtual void End();
    // Decoding: produces up to count bytes into data and returns how many.
    // Encoding: consumes up to count bytes of data and returns how many.
    // The base codec passes nothing.
    virtual unsigned long ProcessBuffer(void* data, unsigned long count);
    // Non-zero once the codec has met data it cannot get past (a broken
    // stream): whatever it produces afterwards is not the data.
    virtual int IsBroken() const { return 0; }
    // The most bytes decoding can still produce when encodedLeft more bytes
    // wait behind the buffer; lets a reader check a stored count before it
    // allocates for it. The base codec passes bytes one for one.
    virtual uint64_t GetDecodedBound(uint64_t encodedLeft) const;

    // Frees the kept buffer (FObject::StaticExit, while the memory manager
    // that gave it is still installed).
    static void StaticExit();

    TYPE GetType() const { return m_Type; }
    uint8_t* GetBuffer() const { return m_pBuffer; }
    // Decoding: bytes of the buffer consumed; encoding: bytes filled; -1 marks
    // the buffer empty (to be refilled, or restarted).
    int32_t GetPosition() const { return m_Position; }
    void SetPosition(int32_t position) { m_Position = position; }
    // Bytes in the buffer: what the reader last filled in when decoding, the
    // whole buffer when encoding.
    uint32_t GetBufferSize() const { return m_BufferSize; }
    // Bytes the buffer can hold.
    uint32_t GetCapacity() const { return m_Capacity; }
    // Records that the reader has filled the first size bytes of the buffer
    // (at most its capacity); the position stays -1 until the codec takes them.
    void SetFilled(uint32_t size);

protected:
    TYPE m_Type;
    uint8_t* m_pBuffer;
    int32_t m_Position;
    uint32_t m_BufferSize;
    // Host addition: the allocated size, so that a short fill at the end of the
    // data does not make the codec read stale bytes beyond it.
    uint32_t m_Capacity;
};

// Passes bytes through unchanged.
class FCodecRaw : public FCodec {
    FDECLARE_CLASS(FCodecRaw, FCodec)

public:
    FCodecRaw() {}

    unsigned long ProcessBuffer(void* data, unsigned long count) override;
};
