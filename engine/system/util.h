// Small services of the engine core: the checksum of saves and exchanged
// levels, the clipboard entry points and the engine's sort routine.
#pragma once

#include <cstdint>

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
