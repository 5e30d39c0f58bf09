/*
 * Keeps a wide text in one heap buffer per string and edits it in place where the capacity allows.
 * The state is a pair, the buffer pointer and its capacity in characters with the terminator
 * included; the length is not stored but counted up to the terminator, so an edit must leave the
 * text terminated. Growth either reallocates, through Reserve or GetBuffer, or fills a new buffer
 * before the old one is freed, where an argument may point into the old text. The joining
 * operators build on ConcatCopy, and the archive operators carry the text as a count followed by
 * 16-bit units.
 */
#include "engine/system/str.h"

#include <cstring>
#include <cwchar>
#include <functional>

#include "engine/core/archive.h"
#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

namespace {

// What a string without buffer reads as.
wchar_t s_EmptyText[1] = {0};

// Largest capacity the 32-bit capacity field can describe.
constexpr unsigned long kMaxCapacity = UINT32_MAX;

// A null text counts as empty, which lets the callers pass null wherever they pass a text.
unsigned long TextLength(const wchar_t* text) { return text ? static_cast<unsigned long>(wcslen(text)) : 0; }

wchar_t* AllocChars(unsigned long count) {
    return static_cast<wchar_t*>(FtMalloc(count * sizeof(wchar_t), nullptr, FMEM_HEAP_DEFAULT, alignof(wchar_t)));
}

// With a count of zero neither pointer is touched, so a null source is fine then. The ranges must
// not overlap; MoveChars is for those that may.
void CopyChars(wchar_t* dst, const wchar_t* src, unsigned long count) {
    if (count) FtMemCopy(dst, src, count * sizeof(wchar_t));
}

void MoveChars(wchar_t* dst, const wchar_t* src, unsigned long count) {
    if (count) FtMemMove(dst, src, count * sizeof(wchar_t));
}

// Checked before a capacity is cast to the 32-bit field, where a larger value would be cut off and
// the string would believe its buffer smaller than it is.
bool CapacityFits(unsigned long capacity) {
    if (capacity <= kMaxCapacity) return true;
    FtLogf(FTextDevice::FORMAT_ERROR, L"FString: a text of %lu characters is too long\n", capacity);
    return false;
}

}  // namespace

FString::FString() : m_pBuffer(nullptr), m_nCapacity(0) {}

FString::FString(const FString& other) : m_pBuffer(nullptr), m_nCapacity(0) {
    unsigned long length = other.GetLength();
    m_pBuffer = AllocChars(length + 1);
    // After a failed allocation the string stays without buffer and capacity, a valid state that
    // reads as empty.
    if (!m_pBuffer) return;
    m_nCapacity = static_cast<uint32_t>(length + 1);
    CopyChars(m_pBuffer, other.m_pBuffer, length);
    m_pBuffer[length] = 0;
}

// A null text still gets a buffer, of one character that holds just the terminator.
FString::FString(const wchar_t* text) : FString(TextLength(text), text) {}

FString::FString(unsigned long n, const wchar_t* text) : m_pBuffer(nullptr), m_nCapacity(0) {
    if (!CapacityFits(n + 1)) return;
    m_pBuffer = AllocChars(n + 1);
    if (!m_pBuffer) return;
    m_nCapacity = static_cast<uint32_t>(n + 1);
    CopyChars(m_pBuffer, text, n);
    m_pBuffer[n] = 0;
}

FString::~FString() {
    if (m_pBuffer) FtFree(m_pBuffer);
}

FString& FString::operator=(const FString& other) {
    if (this == &other) return *this;
    if (!other.m_pBuffer) {
        // The own buffer is kept and only emptied, so its capacity serves the next assignment.
        if (m_pBuffer) m_pBuffer[0] = 0;
        return *this;
    }
    unsigned long length = other.GetLength();
    // When the room cannot be had, the old text stays as it was.
    if (!Reserve(length + 1)) return *this;
    CopyChars(m_pBuffer, other.m_pBuffer, length);
    m_pBuffer[length] = 0;
    return *this;
}

FString& FString::operator=(const wchar_t* text) {
    unsigned long length = TextLength(text);
    // A text inside the own buffer fits the capacity already, so it is never
    // moved by a reallocation; it may overlap the destination.
    if (!Reserve(length + 1)) return *this;
    MoveChars(m_pBuffer, text, length);
    m_pBuffer[length] = 0;
    return *this;
}

// Strings without buffer share one static array, so the result may be written to only when the
// string has a buffer. A later growth can move the buffer and leave the pointer stale.
FString::operator wchar_t*() const { return m_pBuffer ? m_pBuffer : s_EmptyText; }

wchar_t* FString::GetBuffer(unsigned long n) {
    // Zero is the request to give the buffer up; the string then reads as empty again.
    if (n == 0) {
        if (m_pBuffer) FtFree(m_pBuffer);
        m_pBuffer = nullptr;
        m_nCapacity = 0;
        return nullptr;
    }
    if (!CapacityFits(n)) return nullptr;
    bool fresh = m_pBuffer == nullptr;
    wchar_t* buffer =
        fresh ? AllocChars(n)
              : static_cast<wchar_t*>(FtRealloc(m_pBuffer, n * sizeof(wchar_t), nullptr, FMEM_HEAP_DEFAULT,
                                                alignof(wchar_t)));
    if (!buffer) return nullptr;
    m_pBuffer = buffer;
    m_nCapacity = static_cast<uint32_t>(n);
    // Keep the text terminated until the caller has written its own.
    if (fresh) m_pBuffer[0] = 0;
    // The last character is forced to zero, which cuts a text that no longer fits: "hello" resized
    // to 3 characters reads "he".
    m_pBuffer[n - 1] = 0;
    return m_pBuffer;
}

unsigned long FString::GetLength() const { return m_pBuffer ? static_cast<unsigned long>(wcslen(m_pBuffer)) : 0; }

// The capacity counts the terminator, so callers ask for length + 1. On failure the pointer and
// capacity members are left unchanged.
bool FString::Reserve(unsigned long capacity) {
    if (capacity <= m_nCapacity) return true;
    if (!CapacityFits(capacity)) return false;
    bool fresh = m_pBuffer == nullptr;
    wchar_t* buffer = fresh ? AllocChars(capacity)
                            : static_cast<wchar_t*>(FtRealloc(m_pBuffer, capacity * sizeof(wchar_t), nullptr,
                                                              FMEM_HEAP_DEFAULT, alignof(wchar_t)));
    if (!buffer) return false;
    // A new buffer must read as empty at once, since GetLength looks for a terminator in it.
    if (fresh) buffer[0] = 0;
    m_pBuffer = buffer;
    m_nCapacity = static_cast<uint32_t>(capacity);
    return true;
}

bool FString::Owns(const wchar_t* text) const {
    // The std function objects give a total order even for pointers into unrelated arrays, where
    // the built-in comparison promises none. The range tested is the whole capacity, not just the
    // text in use.
    std::less_equal<const wchar_t*> le;
    std::less<const wchar_t*> lt;
    return m_pBuffer && le(m_pBuffer, text) && lt(text, m_pBuffer + m_nCapacity);
}

unsigned long FString::Insert(unsigned long index, wchar_t c) {
    unsigned long length = GetLength();
    if (index > length) index = length;
    // Two more than the length: one for the new character, one for the terminator.
    if (!Reserve(length + 2)) return length;
    // The count includes the terminator. Inserting at 1 in "abc" moves three characters, b, c and
    // the terminator, from 1 to 2.
    MoveChars(m_pBuffer + index + 1, m_pBuffer + index, length - index + 1);
    m_pBuffer[index] = c;
    return length + 1;
}

unsigned long FString::Insert(unsigned long index, const wchar_t* text) {
    unsigned long length = GetLength();
    unsigned long n = TextLength(text);
    if (n == 0) return length;
    if (Owns(text)) {
        // The buffer moves and changes below; insert from a copy.
        FString copy(n, text);
        // The copy has its own buffer, so the second call does not come back here. If the copy
        // could not be allocated it reads as empty, and the call returns the length unchanged.
        return Insert(index, static_cast<const wchar_t*>(copy));
    }
    if (index > length) index = length;
    if (!Reserve(length + n + 1)) return length;
    MoveChars(m_pBuffer + index + n, m_pBuffer + index, length - index + 1);
    CopyChars(m_pBuffer + index, text, n);
    return length + n;
}

unsigned long FString::Delete(unsigned long index, unsigned long count) {
    unsigned long length = GetLength();
    if (count == 0 || index >= length) return length;
    if (count > length - index) count = length - index;
    // Closes the gap with the tail and terminator. Deleting 3 at index 2 of "abcdef" moves two
    // characters, f and the terminator, from 5 to 2 and leaves "abf".
    MoveChars(m_pBuffer + index, m_pBuffer + index + count, length - index - count + 1);
    return length - count;
}

unsigned long FString::Replace(wchar_t from, wchar_t to) {
    if (from == to || !m_pBuffer) return 0;
    unsigned long count = 0;
    // The terminator ends the loop before it is compared, so a search for zero replaces nothing.
    for (wchar_t* p = m_pBuffer; *p; ++p) {
        if (*p == from) {
            *p = to;
            ++count;
        }
    }
    return count;
}

unsigned long FString::Replace(const wchar_t* pattern, const wchar_t* with) {
    unsigned long length = GetLength();
    unsigned long patternLength = TextLength(pattern);
    if (length == 0 || patternLength == 0) return 0;
    if (Owns(pattern) || Owns(with)) {
        // The arguments would change under the replacement; work from copies.
        FString patternCopy(pattern);
        FString withCopy(with ? with : L"");
        return Replace(static_cast<const wchar_t*>(patternCopy), static_cast<const wchar_t*>(withCopy));
    }
    unsigned long withLength = TextLength(with);

    unsigned long count = 0;
    // Counting first gives the final size, so the buffer grows at most once. Stepping by the whole
    // pattern keeps matches apart: "aa" is found once in "aaa".
    for (const wchar_t* p = wcsstr(m_pBuffer, pattern); p; p = wcsstr(p + patternLength, pattern)) ++count;
    if (count == 0) return 0;

    // Replacing "-" by "::" in "a-b-c" gives 5 + 2 * 2 - 2 * 1 = 7. The length moves steadily from
    // the old value to the new one, so the steps between fit the reserved room too.
    unsigned long newLength = length + count * withLength - count * patternLength;
    if (!Reserve(newLength + 1)) return 0;

    unsigned long index = 0;
    for (unsigned long done = 0; done < count; ++done) {
        // The search resumes behind the last replacement and meets the same matches the count did,
        // so it finds one in each of the count rounds.
        const wchar_t* found = wcsstr(m_pBuffer + index, pattern);
        index = static_cast<unsigned long>(found - m_pBuffer);
        // Move the tail, terminator included, behind where the replacement ends.
        MoveChars(m_pBuffer + index + withLength, m_pBuffer + index + patternLength,
                  length - index - patternLength + 1);
        CopyChars(m_pBuffer + index, with, withLength);
        length = length - patternLength + withLength;
        index += withLength;
    }
    return count;
}

void FString::Concat(unsigned long n, const wchar_t* text) {
    if (n == 0) return;
    unsigned long length = GetLength();
    // A buffer has a capacity of at least 1, so the subtraction cannot wrap. With capacity 8 and
    // length 3, four more characters just fit: 7 >= 7.
    if (m_pBuffer && m_nCapacity - 1 >= length + n) {
        // A move, since text may lie in this same buffer.
        MoveChars(m_pBuffer + length, text, n);
        m_pBuffer[length + n] = 0;
        return;
    }
    if (!CapacityFits(length + n + 1)) return;
    // A new buffer: text may point into the old one, which is freed last.
    wchar_t* buffer = AllocChars(length + n + 1);
    if (!buffer) return;
    CopyChars(buffer, m_pBuffer, length);
    CopyChars(buffer + length, text, n);
    buffer[length + n] = 0;
    if (m_pBuffer) FtFree(m_pBuffer);
    m_pBuffer = buffer;
    m_nCapacity = static_cast<uint32_t>(length + n + 1);
}

int FString::FormatV(const wchar_t* format, va_list args) {
    va_list counting;
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // real formatting.
    va_copy(counting, args);
    int needed = FtStrPrintFCVW(format, counting);
    va_end(counting);
    if (needed < 0) {
        if (m_pBuffer) m_pBuffer[0] = 0;
        return needed;
    }
    unsigned long capacity = static_cast<unsigned long>(needed) + 1;
    if (capacity <= m_nCapacity) {
        int result = FtStrPrintFVW(m_pBuffer, m_nCapacity, format, args);
        if (result < 0) m_pBuffer[0] = 0;
        return result;
    }
    // Growing formats into a new buffer and frees the old one last, so an
    // argument that reads this string's own text stays valid.
    if (!CapacityFits(capacity)) return -1;
    wchar_t* buffer = AllocChars(capacity);
    if (!buffer) return -1;
    int result = FtStrPrintFVW(buffer, capacity, format, args);
    if (result < 0) buffer[0] = 0;
    if (m_pBuffer) FtFree(m_pBuffer);
    m_pBuffer = buffer;
    m_nCapacity = static_cast<uint32_t>(capacity);
    return result;
}

long FString::Find(wchar_t c, unsigned long start) const {
    unsigned long length = GetLength();
    // A start at or past the end runs no round and gives -1, and so does a search for the
    // terminator, which lies outside the length.
    for (unsigned long i = start; i < length; ++i) {
        if (m_pBuffer[i] == c) return static_cast<long>(i);
    }
    return -1;
}

long FString::ReverseFind(wchar_t c, unsigned long count) const {
    if (!m_pBuffer || m_pBuffer[0] == 0) return -1;
    const wchar_t* found = FtStrRChrW(m_pBuffer, c, count);
    return found ? static_cast<long>(found - m_pBuffer) : -1;
}

void FString::ConcatCopy(unsigned long n1, const wchar_t* text1, unsigned long n2, const wchar_t* text2) {
    // Returns before allocating, so the fresh result of joining two empty texts stays without
    // buffer and reads as empty.
    if (n1 + n2 == 0) return;
    if (!CapacityFits(n1 + n2 + 1)) return;
    // A new buffer: the texts may point into the old one, which is freed last.
    wchar_t* buffer = AllocChars(n1 + n2 + 1);
    if (!buffer) return;
    CopyChars(buffer, text1, n1);
    CopyChars(buffer + n1, text2, n2);
    buffer[n1 + n2] = 0;
    if (m_pBuffer) FtFree(m_pBuffer);
    m_pBuffer = buffer;
    m_nCapacity = static_cast<uint32_t>(n1 + n2 + 1);
}

FString operator+(const wchar_t* a, const FString& b) {
    FString result;
    result.ConcatCopy(TextLength(a), a, b.GetLength(), b);
    return result;
}

FString operator+(const FString& a, const wchar_t* b) {
    FString result;
    result.ConcatCopy(a.GetLength(), a, TextLength(b), b);
    return result;
}

FString operator+(wchar_t a, const FString& b) {
    FString result;
    // A single character serves as a text of length 1; it needs no terminator because ConcatCopy
    // goes by the counts.
    result.ConcatCopy(1, &a, b.GetLength(), b);
    return result;
}

FString operator+(const FString& a, wchar_t b) {
    FString result;
    result.ConcatCopy(a.GetLength(), a, 1, &b);
    return result;
}

FString operator+(const FString& a, const FString& b) {
    FString result;
    result.ConcatCopy(a.GetLength(), a, b.GetLength(), b);
    return result;
}

bool operator==(const FString& a, const FString& b) {
    return wcscmp(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(b)) == 0;
}

FArchive& operator<<(FArchive& archive, const FString& string) {
    int32_t count = static_cast<int32_t>(string.GetLength());
    archive.WriteByteOrder(&count, sizeof(count));
    // A string without buffer has count 0, so the null buffer is not read.
    for (int32_t i = 0; i < count; i++) {
        uint16_t unit = static_cast<uint16_t>(string.m_pBuffer[i]);
        archive.WriteByteOrder(&unit, sizeof(unit));
    }
    return archive;
}

FArchive& operator>>(FArchive& archive, FString& string) {
    int32_t count = 0;
    // A short read of the count returns before the string is touched.
    if (archive.ReadByteOrder(&count, sizeof(count)) != sizeof(count)) return archive;
    // The count is checked against the stream and the heap before any memory is taken.
    if (!archive.CheckCount(count, sizeof(uint16_t), L"string characters", sizeof(wchar_t))) return archive;
    // The room grows as the characters arrive: a compressed stream may claim
    // far more than it holds.
    const int32_t kFirstRoom = 16384;
    int32_t room = count < kFirstRoom ? count : kFirstRoom;
    // Even a count of 0 reserves one character, so the terminator written at the end has a place.
    if (!string.Reserve(static_cast<unsigned long>(room) + 1)) {
        archive.Fail(L"no memory for a string");
        return archive;
    }
    for (int32_t i = 0; i < count; i++) {
        if (i == room) {
            // Doubles the room, or takes the full count once less than another doubling is left;
            // comparing the difference keeps room * 2 from overflowing. A count of 40000 goes
            // 16384, 32768, 40000.
            room = count - room < room ? count : room * 2;
            unsigned long bytes = (static_cast<unsigned long>(room) + 1) * sizeof(wchar_t);
            if (!FtMemCanAllocate(bytes, FMEM_HEAP_DEFAULT) || !string.Reserve(static_cast<unsigned long>(room) + 1)) {
                // Index i equals the old room, the place kept for the terminator, so this is in
                // bounds and keeps the characters read so far.
                string.m_pBuffer[i] = 0;
                archive.Fail(L"no memory for a string");
                return archive;
            }
        }
        uint16_t unit = 0;
        if (archive.ReadByteOrder(&unit, sizeof(unit)) != sizeof(unit)) {
            // A stream of unknown size ended early: keep what was read.
            string.m_pBuffer[i] = 0;
            return archive;
        }
        string.m_pBuffer[i] = static_cast<wchar_t>(unit);
    }
    // The loop ends only once room has reached count, so count + 1 characters are reserved here.
    string.m_pBuffer[count] = 0;
    return archive;
}
