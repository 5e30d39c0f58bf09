/*
 * Exports a code object's source text to a file. FExport::StaticExportObject picks this exporter
 * by FCode's class and one of the extensions below, then calls ExportObject, which opens the file,
 * measures the source and writes it.
 */
#include "engine/core/exportcode.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/code.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/memmanager.h"

FIMPLEMENT_CLASS(FExportCode, FExport)

namespace {
const wchar_t* const kExtensions[] = {L"txt", L"vsh", L"psh", L"cg", L"glsl", L"hlsl"};
const unsigned int kExtensionCount = sizeof(kExtensions) / sizeof(kExtensions[0]);
}  // namespace

FClass* FExportCode::GetExportClass() { return FCode::StaticGetClass(); }

const wchar_t* FExportCode::GetExtension(unsigned int index) {
    return index < kExtensionCount ? kExtensions[index] : nullptr;
}

unsigned int FExportCode::GetExtensionCount() { return kExtensionCount; }

int FExportCode::ExportObject(FObject* object, const wchar_t* path, FObject*) {
    // The caller of StaticExportObject may name an export class other than the object's own, so
    // the object's kind is tested here before the cast to FCode below.
    if (!object || !object->IsKindOf(FCode::StaticGetClass()) || !path) return 0;
    FFileSystem* fileSystem = FtGetFileSystem();
    FArchive* file = fileSystem ? fileSystem->CreateFileArchive(path, FFileSystem::MODE_WRITE, FtGetTextDevice())
                                : nullptr;
    if (!file) return 0;

    FCode* code = static_cast<FCode*>(object);
    const uint8_t* source = code->GetSource();
    // The source up to its first zero byte, never beyond its stored size.
    uint32_t length = 0;
    if (source) {
        while (length < code->GetSize() && source[length] != 0) length++;
    }
    // A null source, or one starting with a zero byte, writes nothing, yet the file has been
    // opened and the result is still 1.
    if (length) file->Write(source, length);
    file->Close();
    FtDelete(file);
    return 1;
}
