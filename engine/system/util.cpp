/*
 * Refuses oversized blocks before the checksum and oversized arrays before the sort, and adapts a
 * function pointer with its context to the templated sort.
 */
#include "engine/system/util.h"

#include <cstring>

#include "engine/system/str.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"


uint32_t FtChecksumCRC32(void* data, unsigned long length) {
    if (length > 0xFFFFFFFFul) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FtChecksumCRC32: block of %lu bytes is too long\n", length);
        return 0;
    }
    return ~OSCalcCRC32(data, static_cast<uint32_t>(length));
}

void FtClipboardCopy(const wchar_t*) {}

FString FtClipboardPaste() { return FString(); }

bool FtSortCountFits(unsigned long count, unsigned long size) {
    // Dividing keeps the test from overflowing: with a 32-bit unsigned long, 65536 elements of
    // 65536 bytes give 4294967295 / 65536 = 65535, which is below size, so they are refused.
    if (count > 0xFFFFFFFFul || (count > 0 && size > (~0ul) / count)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FtQuickSort: %lu elements of %lu bytes are too many\n", count, size);
        return false;
    }
    return true;
}

void FtQuickSort(void* base, unsigned long count, unsigned long size, int (*compare)(const void*, const void*, void*),
                 void* context) {
    FtQuickSortWith(base, count, size,
                    [compare, context](const void* a, const void* b) { return compare(a, b, context); });
}
