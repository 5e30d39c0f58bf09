#include "engine/system/util.h"

#include <cstring>

#include "engine/system/str.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"

namespace {

// Ranges of at most this many elements are sorted by selection.
constexpr unsigned long kSelectionCutoff = 8;
// Deferred ranges; always the larger part is deferred, so each entry at least
// halves the range and 30 entries cover any count up to 2^32.
constexpr int kSortStackSize = 30;
constexpr unsigned long kMaxSortCount = 0xFFFFFFFFul;

typedef int (*CompareFunc)(const void*, const void*, void*);

void SwapElements(char* a, char* b, unsigned long size) {
    if (a == b) return;
    unsigned long done = 0;
    if (size >= 8) {
        for (; done + 8 <= size; done += 8) {
            uint64_t x, y;
            memcpy(&x, a + done, 8);
            memcpy(&y, b + done, 8);
            memcpy(a + done, &y, 8);
            memcpy(b + done, &x, 8);
        }
    }
    for (; done < size; ++done) {
        char t = a[done];
        a[done] = b[done];
        b[done] = t;
    }
}

// Selection sort of [lo, hi]: moves the largest element to the end, then
// shortens the range by one.
void SelectionSort(char* lo, char* hi, unsigned long size, CompareFunc compare, void* context) {
    while (hi > lo) {
        char* largest = lo;
        for (char* p = lo + size; p <= hi; p += size) {
            if (compare(p, largest, context) > 0) largest = p;
        }
        SwapElements(largest, hi, size);
        hi -= size;
    }
}

}  // namespace

uint32_t FtChecksumCRC32(void* data, unsigned long length) {
    if (length > 0xFFFFFFFFul) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FtChecksumCRC32: block of %lu bytes is too long\n", length);
        return 0;
    }
    return ~OSCalcCRC32(data, static_cast<uint32_t>(length));
}

void FtClipboardCopy(const wchar_t*) {}

FString FtClipboardPaste() { return FString(); }

void FtQuickSort(void* base, unsigned long count, unsigned long size, CompareFunc compare, void* context) {
    if (count < 2 || size == 0) return;
    if (count > kMaxSortCount || size > (~0ul) / count) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FtQuickSort: %lu elements of %lu bytes are too many\n", count, size);
        return;
    }

    char* loStack[kSortStackSize];
    char* hiStack[kSortStackSize];
    int depth = 0;

    char* lo = static_cast<char*>(base);
    char* hi = lo + size * (count - 1);
    for (;;) {
        unsigned long n = static_cast<unsigned long>(hi - lo) / size + 1;
        if (n <= kSelectionCutoff) {
            SelectionSort(lo, hi, size, compare, context);
        } else {
            // Order first, middle and last, so the middle is a median of three.
            char* mid = lo + (n / 2) * size;
            if (compare(lo, mid, context) > 0) SwapElements(lo, mid, size);
            if (compare(lo, hi, context) > 0) SwapElements(lo, hi, size);
            if (compare(mid, hi, context) > 0) SwapElements(mid, hi, size);

            char* lower = lo;
            char* upper = hi;
            for (;;) {
                if (mid > lower) {
                    do {
                        lower += size;
                    } while (lower < mid && compare(lower, mid, context) <= 0);
                }
                if (mid <= lower) {
                    do {
                        lower += size;
                    } while (lower <= hi && compare(lower, mid, context) <= 0);
                }
                do {
                    upper -= size;
                } while (upper > mid && compare(upper, mid, context) > 0);
                if (upper < lower) break;
                SwapElements(lower, upper, size);
                // The middle element moved with the swap; follow it.
                if (mid == upper) mid = lower;
            }

            // Skip the run of elements equal to the middle one: they are in place.
            upper += size;
            if (mid < upper) {
                do {
                    upper -= size;
                } while (upper > mid && compare(upper, mid, context) == 0);
            }
            if (mid >= upper) {
                do {
                    upper -= size;
                } while (upper > lo && compare(upper, mid, context) == 0);
            }

            // Defer the larger part and go on with the smaller one.
            if (upper - lo >= hi - lower) {
                if (lo < upper && depth < kSortStackSize) {
                    loStack[depth] = lo;
                    hiStack[depth] = upper;
                    ++depth;
                }
                if (lower < hi) {
                    lo = lower;
                    continue;
                }
            } else {
                if (lower < hi && depth < kSortStackSize) {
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
