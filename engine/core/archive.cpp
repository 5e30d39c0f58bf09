/*
 * Moves typed values, names and sized blocks between memory and a byte stream. The operators for
 * wider values lead to ReadByteOrder and WriteByteOrder, which arrange the bytes in a scratch
 * block around the archive kind's Read and Write. A name's length and a block's stated size are
 * checked before they are used. Readers report trouble through Fail, which sets a lasting flag;
 * the operators return the archive either way, so callers have to ask IsFailed.
 */
#include "engine/core/archive.h"

#include <bit>
#include <cstring>

#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

namespace {
// Values up to this width are turned around on the stack.
const unsigned int kLocalValue = 16;

constexpr bool kHostLittleEndian = std::endian::native == std::endian::little;

// Copies count bytes from src to dst, reversing their order when the stream's
// order differs from the host's.
void CopyOrdered(void* dst, const void* src, unsigned int count, bool streamLittleEndian) {
    if (streamLittleEndian == kHostLittleEndian) {
        memcpy(dst, src, count);
        return;
    }
    const uint8_t* from = static_cast<const uint8_t*>(src);
    uint8_t* to = static_cast<uint8_t*>(dst);
    // The whole range is turned around, so count must cover a single value, never an array: 12 34
    // 56 78 becomes 78 56 34 12. The two blocks must not overlap.
    for (unsigned int i = 0; i < count; i++) to[i] = from[count - 1 - i];
}

// A scratch block for one value: on the stack when it is small.
class Scratch {
public:
    // Get returns null when a larger block could not be allocated, so users test it first. The
    // pointer may lead into the object itself, which is why a Scratch must not be copied.
    explicit Scratch(unsigned int count)
        : m_pData(count <= kLocalValue
                      ? m_aLocal
                      : static_cast<uint8_t*>(FtMalloc(count, nullptr, FMEM_HEAP_DEFAULT, 1))) {}
    ~Scratch() {
        if (m_pData != m_aLocal) FtFree(m_pData);
    }
    uint8_t* Get() const { return m_pData; }

private:
    uint8_t m_aLocal[kLocalValue];
    uint8_t* m_pData;
};
}  // namespace

int FArchive::End() {
    int position = Tell();
    // A negative position means there is none, and that does not count as the end.
    return position >= 0 && position >= Size();
}

unsigned int FArchive::ReadByteOrder(void* buffer, unsigned int count) {
    if (!buffer || count == 0) return 0;
    Scratch scratch(count);
    if (!scratch.Get()) return 0;
    unsigned int read = Read(scratch.Get(), count);
    if (read != count) {
        // The value stays as it was rather than taking part of the bytes.
        Fail(L"the stream ends inside a value");
        // The short count goes back to the caller, who can compare it with the size asked for, as
        // ReadName does.
        return read;
    }
    CopyOrdered(buffer, scratch.Get(), count, IsLittleEndian());
    return read;
}

unsigned int FArchive::WriteByteOrder(const void* buffer, unsigned int count) {
    if (!buffer || count == 0) return 0;
    Scratch scratch(count);
    if (!scratch.Get()) return 0;
    // The caller's value is const and stays in host order; only the scratch copy is rearranged.
    CopyOrdered(scratch.Get(), buffer, count, IsLittleEndian());
    return Write(scratch.Get(), count);
}

void FArchive::Fail(const wchar_t* reason) {
    if (m_bFailed) return;
    m_bFailed = true;
    FtLogf(FTextDevice::FORMAT_ERROR, L"FArchive: %s\n", reason ? reason : L"");
}

int64_t FArchive::GetRemaining() {
    int size = Size();
    if (size < 0) return -1;
    int position = Tell();
    if (position < 0) position = 0;
    // A position past the end gives 0, so -1 keeps its one meaning of unknown size: size 100 at
    // position 120 leaves 0.
    return position >= size ? 0 : static_cast<int64_t>(size) - position;
}

bool FArchive::CheckCount(int32_t count, uint32_t elementSize, const wchar_t* what, uint32_t memorySize,
                          unsigned int heapFlags) {
    wchar_t reason[160];
    if (!what) what = L"elements";
    if (count < 0) {
        FtStrPrintFW(reason, 160, L"negative count %d of %s", count, what);
        Fail(reason);
        return false;
    }
    int64_t remaining = GetRemaining();
    // Widened before multiplying: 0x40000000 elements of 4 bytes need 4 GiB, which 32 bits would
    // wrap to 0 and let through.
    int64_t needed = static_cast<int64_t>(count) * elementSize;
    // With an unknown size this test is skipped, and the memory test below is the only bound.
    if (remaining >= 0 && needed > remaining) {
        FtStrPrintFW(reason, 160, L"count %d of %s needs %lld bytes, the stream holds %lld", count, what,
                     static_cast<long long>(needed), static_cast<long long>(remaining));
        Fail(reason);
        return false;
    }
    // Elements may be larger in memory than in the stream: 1000 elements of 2 stored bytes and 12
    // bytes in memory pass the first test with 2000 and this one with 12000.
    uint64_t memory = static_cast<uint64_t>(count) * (memorySize ? memorySize : elementSize);
    if (!FtMemCanAllocate(memory, heapFlags)) {
        FtStrPrintFW(reason, 160, L"count %d of %s needs %llu bytes of memory, more than the heap can give", count,
                     what, static_cast<unsigned long long>(memory));
        Fail(reason);
        return false;
    }
    return true;
}

bool FArchive::ReadStatedBlock(uint32_t size, uint32_t capacity, unsigned int heapFlags, unsigned int alignment,
                               const wchar_t* what, uint8_t*& block) {
    // The first step: data up to it are read in one go.
    const uint64_t kFirstStep = 65536;
    // Cleared before the checks, so the early returns also hand out null.
    block = nullptr;
    if (!what) what = L"data";
    if (capacity < size) capacity = size;
    // CheckCount takes a signed count; a larger size would turn negative in the cast below.
    if (size > 0x7FFFFFFFu) {
        Fail(L"stated data size beyond 2 GiB");
        return false;
    }
    // Nothing is allocated for bytes the stream cannot hold at all.
    if (!CheckCount(static_cast<int32_t>(size), 1, what, 1, heapFlags)) return false;

    wchar_t reason[160];
    uint64_t allocated = 0;
    uint64_t read = 0;
    // Each pass grows the block, then fills it. With size and capacity 200000 the block grows to
    // 65536, 131072 and 200000 bytes, the reads take 65536, 65536 and 68928, and a fourth pass
    // finds everything read and returns.
    for (;;) {
        // Once the data are complete the target is the full capacity. With size 0 that holds from
        // the first pass, and a capacity of 0 then allocates nothing.
        uint64_t want = read < size ? (allocated ? allocated * 2 : kFirstStep) : capacity;
        if (want > capacity) want = capacity;
        if (want > allocated) {
            if (!FtMemCanAllocate(want, heapFlags)) {
                FtStrPrintFW(reason, 160, L"%u bytes of %s need more memory than the heap can give", size, what);
                Fail(reason);
                break;
            }
            uint8_t* grown = static_cast<uint8_t*>(FtRealloc(block, static_cast<unsigned long>(want), nullptr, heapFlags,
                                                             alignment));
            // The result is kept apart from block, so that after a failure the old block is still
            // known and can be freed below.
            if (!grown) {
                Fail(L"no memory for stated data");
                break;
            }
            block = grown;
            FtMemZero(block + allocated, static_cast<unsigned long>(want - allocated));
            allocated = want;
        }
        // Tested after the growth step, so that the zeroed tail up to capacity exists before
        // success is reported.
        if (read == size) return true;
        uint64_t part = (size < allocated ? size : allocated) - read;
        unsigned int got = Read(block + read, static_cast<unsigned int>(part));
        // A count above the one asked for cannot be a real transfer; adding it would carry read
        // beyond the block.
        if (got > part) got = 0;
        read += got;
        if (got < part) {
            FtStrPrintFW(reason, 160, L"the stream ends inside %s (%llu of %u bytes)", what,
                         static_cast<unsigned long long>(read), size);
            Fail(reason);
            break;
        }
    }
    FtFree(block);
    block = nullptr;
    return false;
}

void FArchive::ReadName(FName& name) {
    int32_t length = 0;
    if (ReadByteOrder(&length, sizeof(length)) != sizeof(length)) return;
    // WriteName stores NONE as -1; a length of 0 is read as NONE too.
    if (length == -1 || length == 0) {
        name = FName::NONE;
        return;
    }
    // The characters go into a buffer sized for the longest name: any other
    // length is a broken stream, and nothing is copied.
    if (length < -1 || length > FName::MAX_LENGTH) {
        wchar_t reason[80];
        FtStrPrintFW(reason, 80, L"stored name length %d", length);
        Fail(reason);
        return;
    }
    // The extra byte holds the terminator of a name of exactly MAX_LENGTH characters, since the
    // stream carries none.
    char text[FName::MAX_LENGTH + 1];
    if (Read(text, static_cast<unsigned int>(length)) != static_cast<unsigned int>(length)) {
        Fail(L"the stream ends inside a name");
        return;
    }
    // A zero byte inside the stated length would cut the name short: the
    // stream does not hold what the writer of a name writes.
    if (memchr(text, 0, static_cast<size_t>(length))) {
        Fail(L"a stored name holds a zero byte");
        return;
    }
    text[length] = 0;
    name = FName(text);
}

void FArchive::WriteName(const FName& name) {
    if (name == FName::NONE) {
        int32_t none = -1;
        WriteByteOrder(&none, sizeof(none));
        return;
    }
    const char* text = name;
    // The length leaves out the terminator, which is not written: "Size" travels as the value 4
    // and four characters.
    int32_t length = static_cast<int32_t>(strlen(text));
    WriteByteOrder(&length, sizeof(length));
    Write(text, static_cast<unsigned int>(length));
}

namespace {
// The deduced type sets the number of bytes in the stream, so changing an operator's parameter
// type changes the format.
template <typename T>
FArchive& WriteOrdered(FArchive& archive, T value) {
    archive.WriteByteOrder(&value, sizeof(value));
    return archive;
}
template <typename T>
FArchive& ReadOrdered(FArchive& archive, T& value) {
    // The returned count can be dropped here, because a short read has already failed the archive
    // and left value as it was.
    archive.ReadByteOrder(&value, sizeof(value));
    return archive;
}
}  // namespace

FArchive& operator<<(FArchive& archive, uint8_t value) {
    archive.Write(&value, 1);
    return archive;
}

FArchive& operator>>(FArchive& archive, uint8_t& value) {
    // A single byte has no order and skips ReadByteOrder, so this operator has to guard the old
    // value and report the short read itself.
    uint8_t read = 0;
    if (archive.Read(&read, 1) == 1) {
        value = read;
    } else {
        archive.Fail(L"the stream ends inside a value");
    }
    return archive;
}

FArchive& operator<<(FArchive& archive, int8_t value) { return archive << static_cast<uint8_t>(value); }

FArchive& operator>>(FArchive& archive, int8_t& value) {
    // Starts from the old value, so that a failed read hands it back unchanged; -1 goes through as
    // 255 and returns as -1.
    uint8_t read = static_cast<uint8_t>(value);
    archive >> read;
    value = static_cast<int8_t>(read);
    return archive;
}

FArchive& operator<<(FArchive& archive, uint16_t value) { return WriteOrdered(archive, value); }
FArchive& operator<<(FArchive& archive, int16_t value) { return WriteOrdered(archive, value); }
FArchive& operator>>(FArchive& archive, int16_t& value) { return ReadOrdered(archive, value); }
FArchive& operator>>(FArchive& archive, uint16_t& value) { return ReadOrdered(archive, value); }
FArchive& operator<<(FArchive& archive, int32_t value) { return WriteOrdered(archive, value); }
FArchive& operator>>(FArchive& archive, int32_t& value) { return ReadOrdered(archive, value); }
FArchive& operator<<(FArchive& archive, uint32_t value) { return WriteOrdered(archive, value); }
FArchive& operator>>(FArchive& archive, uint32_t& value) { return ReadOrdered(archive, value); }
FArchive& operator<<(FArchive& archive, int64_t value) { return WriteOrdered(archive, value); }
FArchive& operator>>(FArchive& archive, int64_t& value) { return ReadOrdered(archive, value); }
FArchive& operator<<(FArchive& archive, uint64_t value) { return WriteOrdered(archive, value); }
FArchive& operator>>(FArchive& archive, uint64_t& value) { return ReadOrdered(archive, value); }
FArchive& operator<<(FArchive& archive, float value) { return WriteOrdered(archive, value); }
FArchive& operator>>(FArchive& archive, float& value) { return ReadOrdered(archive, value); }

FArchive& operator<<(FArchive& archive, const FName& name) {
    archive.WriteName(name);
    return archive;
}

FArchive& operator>>(FArchive& archive, FName& name) {
    archive.ReadName(name);
    return archive;
}

// The reading side is a template in the header, because it has to check the object against the
// holder's class.
FArchive& operator<<(FArchive& archive, const FObject* object) {
    archive.WriteObject(object);
    return archive;
}
