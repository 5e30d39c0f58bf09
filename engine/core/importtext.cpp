#include "engine/core/importtext.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/memmanager.h"
#include "engine/system/strfn.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FImportText, FImport)

namespace {
// The file's bytes from the current position into a new block of room bytes
// (room >= count), zero beyond them; null (logged) when they cannot be read.
uint8_t* ReadBytes(FArchive& file, uint32_t count, uint32_t room) {
    uint8_t* bytes = static_cast<uint8_t*>(FtMalloc(room ? room : 1, nullptr, FMEM_HEAP_DEFAULT, 1));
    if (!bytes) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportText: out of memory for %u bytes\n", room);
        return nullptr;
    }
    FtMemZero(bytes, room ? room : 1);
    if (count && file.Read(bytes, count) != count) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportText: the file ends before its %u bytes\n", count);
        FtFree(bytes);
        return nullptr;
    }
    return bytes;
}

bool ReadText(FObject* object, FArchive& file, uint32_t size) {
    FString& text = *static_cast<FText*>(object);
    uint8_t mark[2] = {0, 0};
    if (size >= 2 && file.Read(mark, 2) != 2) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportText: the file ends before its %u bytes\n", size);
        return false;
    }
    bool little = size >= 2 && mark[0] == 0xFF && mark[1] == 0xFE;
    bool big = size >= 2 && mark[0] == 0xFE && mark[1] == 0xFF;

    if (little || big) {
        // size / 2 characters: every whole code unit after the mark, then the
        // terminator. A last odd byte is no whole unit and is left out.
        uint32_t bytes = size - 2;
        uint32_t units = bytes / 2;
        uint8_t* data = ReadBytes(file, bytes, bytes);
        if (!data) return false;
        wchar_t* buffer = text.GetBuffer(size / 2);
        if (!buffer) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"FImportText: out of memory for %u characters\n", size / 2);
            FtFree(data);
            return false;
        }
        for (uint32_t i = 0; i < units; i++) {
            uint32_t first = data[2 * i], second = data[2 * i + 1];
            buffer[i] = static_cast<wchar_t>(little ? first | second << 8 : first << 8 | second);
        }
        buffer[size / 2 - 1] = 0;
        FtFree(data);
        return true;
    }

    // 8-bit text from the first byte on, up to its first zero byte.
    if (size == UINT32_MAX) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportText: a file of %u bytes is too large\n", size);
        return false;
    }
    file.Seek(0);
    uint8_t* data = ReadBytes(file, size, size + 1);
    if (!data) return false;
    wchar_t* buffer = text.GetBuffer(size + 1);
    if (!buffer) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportText: out of memory for %u characters\n", size + 1);
        FtFree(data);
        return false;
    }
    FtStrAnsiToGeneric(buffer, reinterpret_cast<const char*>(data), size + 1);
    FtFree(data);
    return true;
}
}  // namespace

FClass* FImportText::GetImportClass() { return FText::StaticGetClass(); }

const wchar_t* FImportText::GetExtension(unsigned int index) { return index == 0 ? L"txt" : nullptr; }

FObject* FImportText::ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                                   FObject* existing, FObject*) {
    return ImportFile(path, outer, name, storage, existing, ReadText);
}
