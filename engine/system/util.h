// Small services of the engine core: the checksum of saves and exchanged
// levels, the clipboard entry points and the engine's sort routine.
#pragma once

#include <cstdint>
#include <cstring>

class FString;

// The CRC-32 register before its final inversion (the complement of the
// standard CRC-32); stored data keeps this form.
uint32_t FtChecksumCRC32(void* data, unsigned long length);

// The console has no clipboard: copying does nothing, pasting gives "".
void FtClipboardCopy(const wchar_t* text);
FString FtClipboardPaste();

// Sorts count elements of size bytes in place (not stable). compare receives
// two element addresses and context and returns <0, 0 or >0.
void FtQuickSort(void* base, unsigned long count, unsigned long size,
                 int (*compare)(const void*, const void*, void*), void* context);

// The same sort with any comparison called with two element addresses, so
// that a caller's comparison can be inlined where the sort is hot.
template <class Compare>
void FtQuickSortWith(void* base, unsigned long count, unsigned long size, Compare compare);

// False, with a logged error, when count elements of size bytes are more
// than the sort takes.
bool FtSortCountFits(unsigned long count, unsigned long size);

namespace util {

// Ranges of at most this many elements are sorted by selection.
constexpr unsigned long kSelectionCutoff = 8;
// Deferred ranges; always the larger part is deferred, so each entry at least
// halves the range and 30 entries cover any count up to 2^32.
constexpr int kSortStackSize = 30;

inline void SwapElements(char* a, char* b, unsigned long size) {
    if (a == b) return;
    unsigned long done = 0;
    for (; done + 8 <= size; done += 8) {
        uint64_t x, y;
        memcpy(&x, a + done, 8);
        memcpy(&y, b + done, 8);
        memcpy(a + done, &y, 8);
        memcpy(b + done, &x, 8);
    }
    for (; done < size; ++done) {
        char t = a[done];
        a[done] = b[done];
        b[done] = t;
    }
}

// Selection sort of [lo, hi]: moves the largest element to the end, then
// shortens the range by one.
template <class Compare>
void SelectionSort(char* lo, char* hi, unsigned long size, Compare& compare) {
    while (hi > lo) {
        char* largest = lo;
        for (char* p = lo + size; p <= hi; p += size) {
            if (compare(p, largest) > 0) largest = p;
        }
        SwapElements(largest, hi, size);
        hi -= size;
    }
}

}  // namespace util

template <class Compare>
void FtQuickSortWith(void* base, unsigned long count, unsigned long size, Compare compare) {
    if (count < 2 || size == 0) return;
    if (!FtSortCountFits(count, size)) return;

    char* loStack[util::kSortStackSize];
    char* hiStack[util::kSortStackSize];
    int depth = 0;

    char* lo = static_cast<char*>(base);
    char* hi = lo + size * (count - 1);
    for (;;) {
        unsigned long n = static_cast<unsigned long>(hi - lo) / size + 1;
        if (n <= util::kSelectionCutoff) {
            util::SelectionSort(lo, hi, size, compare);
        } else {
            // Order first, middle and last, so the middle is a median of three.
            char* mid = lo + (n / 2) * size;
            if (compare(lo, mid) > 0) util::SwapElements(lo, mid, size);
            if (compare(lo, hi) > 0) util::SwapElements(lo, hi, size);
            if (compare(mid, hi) > 0) util::SwapElements(mid, hi, size);

            char* lower = lo;
            char* upper = hi;
            for (;;) {
                if (mid > lower) {
                    do {
                        lower += size;
                    } while (lower < mid && compare(lower, mid) <= 0);
                }
                if (mid <= lower) {
                    do {
                        lower += size;
                    } while (lower <= hi && compare(lower, mid) <= 0);
                }
                do {
                    upper -= size;
                } while (upper > mid && compare(upper, mid) > 0);
                if (upper < lower) break;
                util::SwapElements(lower, upper, size);
                // The middle element moved with the swap; follow it.
                if (mid == upper) mid = lower;
            }

            // Skip the run of elements equal to the middle one: they are in place.
            upper += size;
            if (mid < upper) {
                do {
                    upper -= size;
                } while (upper > mid && compare(upper, mid) == 0);
            }
            if (mid >= upper) {
                do {
                    upper -= size;
                } while (upper > lo && compare(upper, mid) == 0);
            }

            // Defer the larger part and go on with the smaller one.
            if (upper - lo >= hi - lower) {
                if (lo < upper && depth < util::kSortStackSize) {
                    loStack[depth] = lo;
                    hiStack[depth] = upper;
                    ++depth;
                }
                if (lower < hi) {
                    lo = lower;
                    continue;
                }
            } else {
                if (lower < hi && depth < util::kSortStackSize) {
                    loStack[depth] = lower;
                    hiStack[depth] = hi;
                    ++depth;
                }
                if (lo < upper) {
                    hi = upper;
                    continue;
                }
            }
        }
        if (depth == 0) return;
        --depth;
        lo = loStack[depth];
        hi = hiStack[depth];
    }
}
