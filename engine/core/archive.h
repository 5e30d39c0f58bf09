// The engine's stream: objects write themselves into an archive and read
// themselves back with the same code. The flags tell the code the direction;
// the archive decides the byte order of values and the form of names and of
// references to other objects.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/core/name.h"
#include "engine/core/object.h"
#include "engine/core/property.h"
#include "engine/system/memmanager.h"

class FArchive {
public:
    // Bits of the flags word; an archive kind may add bits of its own.
    enum FLAG : uint32_t {
        FLAG_LOADING = 0x1,  // read from
        FLAG_SAVING = 0x2,   // written to
        FLAG_SWAP = 0x4,     // values travel least significant byte first...
        FLAG_NATIVE = 0x8,   // ...unless this bit puts them back in the console's big-endian order
    };

    FArchive() : m_Flags(0), m_bFailed(false) {}
    // Archives are handed out and discarded through the base (file archives).
    virtual ~FArchive() {}

    FArchive(const FArchive&) = delete;
    FArchive& operator=(const FArchive&) = delete;

    virtual int Close() = 0;
    // Each returns the number of bytes transferred.
    virtual unsigned int Read(void* buffer, unsigned int count) = 0;
    virtual unsigned int Write(const void* buffer, unsigned int count) = 0;
    virtual void Flush() = 0;
    virtual int Tell() = 0;
    virtual void Seek(int position) = 0;
    // Bytes in the stream; -1 when the archive does not know.
    virtual int Size() { return -1; }
    // True at or beyond the end of the stream.
    virtual int End();
    // The name form of file and memory archives: a 32-bit length and the
    // characters, -1 for NONE.
    virtual void ReadName(FName& name);
    virtual void WriteName(const FName& name);
    // Object references (a read object carries one reference for the caller); an
    // archive without references reads null and writes nothing.
    virtual FObject* ReadObject() { return nullptr; }
    virtual void WriteObject(const FObject*) {}

    uint32_t GetFlags() const { return m_Flags; }
    uint32_t IsLoading() const { return m_Flags & FLAG_LOADING; }
    uint32_t IsStoring() const { return m_Flags & FLAG_SAVING; }
    // True when values travel least significant byte first.
    bool IsLittleEndian() const { return (m_Flags & (FLAG_SWAP | FLAG_NATIVE)) == FLAG_SWAP; }

    // One value of count bytes in the stream's byte order. Returns the bytes
    // transferred; a short read leaves the value untouched and fails the archive.
    unsigned int ReadByteOrder(void* buffer, unsigned int count);
    unsigned int WriteByteOrder(const void* buffer, unsigned int count);

    // A short or malformed stream fails the archive; the first failure is logged
    // and the state stays until the archive is opened again.
    bool IsFailed() const { return m_bFailed; }
    void Fail(const wchar_t* reason);

    // Bytes left between the position and the end; -1 when the size is unknown.
    int64_t GetRemaining();
    // Checks a stored count of elementSize-byte elements before anything is
    // allocated: a negative count, one the rest of the stream cannot hold, or
    // one whose memory (memorySize bytes per element, elementSize when 0) the
    // heap of heapFlags cannot give fails the archive. A size that comes from
    // a file must never reach an allocation that halts the program.
    bool CheckCount(int32_t count, uint32_t elementSize, const wchar_t* what, uint32_t memorySize = 0,
                    unsigned int heapFlags = FMEM_HEAP_DEFAULT);
    // Reads size bytes of data whose size the stream states into a new block
    // of capacity bytes (at least size; the bytes after the data are zero)
    // from the memory manager, handed out in block (null when capacity is 0).
    // The block grows as the bytes arrive, so a compressed stream that claims
    // more than it holds never gets the whole claim, and no step may exceed
    // what the heap can give. False, with the archive failed and nothing
    // allocated, otherwise.
    bool ReadStatedBlock(uint32_t size, uint32_t capacity, unsigned int heapFlags, unsigned int alignment,
                         const wchar_t* what, uint8_t*& block);

protected:
    // Archive kinds set the flags when they open and clear them when they close.
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    void ClearFailed() { m_bFailed = false; }

private:
    uint32_t m_Flags;
    bool m_bFailed;
};

// Plain values, each with its exact width. Bytes travel as they are; every
// wider value goes through the byte-order transfers.
FArchive& operator<<(FArchive& archive, uint8_t value);
FArchive& operator>>(FArchive& archive, uint8_t& value);
FArchive& operator<<(FArchive& archive, int8_t value);
FArchive& operator>>(FArchive& archive, int8_t& value);
FArchive& operator<<(FArchive& archive, uint16_t value);
FArchive& operator>>(FArchive& archive, uint16_t& value);
FArchive& operator<<(FArchive& archive, int16_t value);
FArchive& operator>>(FArchive& archive, int16_t& value);
FArchive& operator<<(FArchive& archive, int32_t value);
FArchive& operator>>(FArchive& archive, int32_t& value);
FArchive& operator<<(FArchive& archive, uint32_t value);
FArchive& operator>>(FArchive& archive, uint32_t& value);
FArchive& operator<<(FArchive& archive, int64_t value);
FArchive& operator>>(FArchive& archive, int64_t& value);
FArchive& operator<<(FArchive& archive, uint64_t value);
FArchive& operator>>(FArchive& archive, uint64_t& value);
// A float travels as its 4-byte bit pattern.
FArchive& operator<<(FArchive& archive, float value);
FArchive& operator>>(FArchive& archive, float& value);
// Any other number (char, bool, double, long long, an enumeration) has no
// form of its own: it would otherwise be converted to one of the widths above
// without notice. Cast it to the width the format gives.
template <typename T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
FArchive& operator<<(FArchive& archive, T value) = delete;
template <typename T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
FArchive& operator>>(FArchive& archive, T& value) = delete;

// Names through the archive's name form.
FArchive& operator<<(FArchive& archive, const FName& name);
FArchive& operator>>(FArchive& archive, FName& name);

// Object references through the archive's WriteObject.
FArchive& operator<<(FArchive& archive, const FObject* object);

// Reads into a holder, which takes over the archive's reference and releases its old
// object; an object of another type fails the archive. Properties: see property.h.
template <typename T>
    requires(std::is_base_of_v<FObject, T> && !std::is_base_of_v<FProperty, T>)
FArchive& operator>>(FArchive& archive, T*& holder) {
    FObject* object = archive.ReadObject();
    if constexpr (!std::is_same_v<T, FObject>) {
        if (object && !object->IsKindOf(T::StaticGetClass())) {
            object->Release();
            archive.Fail(L"object reference of the wrong class");
            return archive;
        }
    }
    T* previous = holder;
    holder = static_cast<T*>(object);
    if (previous) previous->Release();
    return archive;
}
