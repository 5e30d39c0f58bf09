/*
 * Loads a file's bytes unchanged into a blob. ImportObject passes ReadBlob to the base class's
 * ImportFile, which supplies the open file, its size and the blob to fill.
 */
#include "engine/core/importblob.h"

#include "engine/core/archive.h"
#include "engine/core/blob.h"
#include "engine/core/class.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS(FImportBlob, FImport)

namespace {
bool ReadBlob(FObject* object, FArchive& file, uint32_t size) {
    // An empty file needs no buffer: bytes stays null, the read is skipped and the blob is set to
    // zero bytes.
    uint8_t* bytes = size ? static_cast<uint8_t*>(FtMalloc(size, nullptr, FMEM_HEAP_DEFAULT, 1)) : nullptr;
    if (size && !bytes) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportBlob: out of memory for %u bytes\n", size);
        return false;
    }
    if (size && file.Read(bytes, size) != size) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"FImportBlob: the file ends before its %u bytes\n", size);
        FtFree(bytes);
        return false;
    }
    // Reached only after a complete read, so a failure above leaves the blob's earlier data in
    // place.
    static_cast<FBlob*>(object)->SetData(bytes, size);
    FtFree(bytes);
    return true;
}
}  // namespace

FClass* FImportBlob::GetImportClass() { return FBlob::StaticGetClass(); }

const wchar_t* FImportBlob::GetExtension(unsigned int) { return nullptr; }

FObject* FImportBlob::ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                                   FObject* existing, FObject*) {
    return ImportFile(path, outer, name, storage, existing, ReadBlob);
}
