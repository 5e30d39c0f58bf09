/*
 * Loads shader source into a code object. ImportObject hands ReadCode to the base class's
 * ImportFile, which opens the file and provides the object; the extension table serves both the
 * count and the lookup.
 */
#include "engine/core/importcode.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/code.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FImportCode, FImport)

namespace {
const wchar_t* const kExtensions[] = {L"hlsl", L"psh", L"vsh"};
const unsigned int kExtensionCount = sizeof(kExtensions) / sizeof(kExtensions[0]);

bool ReadCode(FObject* object, FArchive& file, uint32_t size) {
    // Room for the closing zero that the stored source keeps.
    if (size == UINT32_MAX) {
        // At this size, size + 1 would wrap to 0 and the block would have no room for the source.
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportCode: a file of %u bytes is too large\n", size);
        return false;
    }
    uint8_t* source = static_cast<uint8_t*>(FtMalloc(size + 1, nullptr, FMEM_HEAP_DEFAULT, 1));
    if (!source) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportCode: out of memory for %u bytes\n", size + 1);
        return false;
    }
    // Clearing the block supplies the closing zero: a 10-byte file fills bytes 0 to 9 of 11, and
    // byte 10 stays zero.
    FtMemZero(source, size + 1);
    if (size && file.Read(source, size) != size) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportCode: the file ends before its %u bytes\n", size);
        FtFree(source);
        return false;
    }
    // The length passed includes the closing zero, so an empty file gives a source of 1 byte.
    static_cast<FCode*>(object)->Init(L"hlsl", source, size + 1);
    FtFree(source);
    return true;
}
}  // namespace

FClass* FImportCode::GetImportClass() { return FCode::StaticGetClass(); }

const wchar_t* FImportCode::GetExtension(unsigned int index) {
    return index < kExtensionCount ? kExtensions[index] : nullptr;
}

unsigned int FImportCode::GetExtensionCount() { return kExtensionCount; }

FObject* FImportCode::ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                                   FObject* existing, FObject*) {
    return ImportFile(path, outer, name, storage, existing, ReadCode);
}
