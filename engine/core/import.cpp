/*
 * Makes objects from files by trying the registered importer classes until one succeeds.
 * StaticImportObject creates a temporary instance of each candidate, compares its class and
 * extensions with the request, and calls ImportObject on a match. Importers can pass a reader
 * function to ImportFile, which opens the file, picks the object to fill, runs the reader and
 * closes the file again. The importers keep no state between calls.
 */
#include "engine/core/import.h"

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"

FIMPLEMENT_CLASS_CONSTRUCTOR(FImport, FObject, FObject)

namespace {
// The text after the last "." of path, or null when there is no ".".
const wchar_t* ExtensionOf(const wchar_t* path) {
    if (!path) return nullptr;
    // The last dot decides: "a.b.txt" gives "txt", while "file." gives an empty text rather than
    // null.
    const wchar_t* dot = FtStrRChrW(path, L'.', static_cast<unsigned long>(-1));
    return dot ? dot + 1 : nullptr;
}
}  // namespace

FObject* FImport::StaticImportObject(const wchar_t* path, FClass* objectClass, FObject* outer, const FName& name,
                                     const FName& storage, FObject* existing, FObject* options) {
    // An unnamed request has nothing to look up, so it goes straight to the importers.
    if (name != FName::NONE) {
        FObject* found = FObject::StaticFindObject(objectClass, outer, name, storage, 1, -1);
        if (found) {
            found->AddRef();
            return found;
        }
    }
    const wchar_t* extension = ExtensionOf(path);
    // This test follows the lookup, so an object already present is found even when the path has
    // no extension.
    if (!extension || !objectClass) return nullptr;

    // The candidates are listed under the object table's lock; the importers
    // then run without it, since they create objects.
    FTArray<FClass*> importers;
    StaticGetDerivedClasses(FImport::StaticGetClass(), importers);

    FObject* result = nullptr;
    // A failed import leaves result null and the loop moves on to the next importer.
    for (int i = 0; i < importers.GetCount() && !result; i++) {
        FObject* object = FObject::StaticConstructObject(importers[i], nullptr, FName::NONE, FName::NONE,
                                                         FLAG_TRANSIENT);
        if (!object) continue;
        FImport* importer = static_cast<FImport*>(object);
        // The classes must be identical; an importer for a base or derived class is passed over.
        if (importer->GetImportClass() == objectClass) {
            unsigned int count = importer->GetExtensionCount();
            for (unsigned int e = 0; e < count; e++) {
                const wchar_t* offered = importer->GetExtension(e);
                if (offered && FtStrICmpW(offered, extension) == 0) {
                    result = importer->ImportObject(path, outer, name, storage, existing, options);
                    // Leaves only the extension loop, also after a failure, so one importer is
                    // tried at most once per request.
                    break;
                }
            }
        }
        importer->Release();
    }
    return result;
}

FArchive* FImport::OpenFile(const wchar_t* path) {
    FFileSystem* fileSystem = FtGetFileSystem();
    FArchive* file = fileSystem && path ? fileSystem->CreateFileArchive(path, FFileSystem::MODE_READ,
                                                                        FtGetTextDevice())
                                        : nullptr;
    if (!file) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"%s: \"%s\" cannot be opened\n",
               static_cast<const wchar_t*>(GetClass()->GetName().GetString()), path ? path : L"");
    }
    return file;
}

FObject* FImport::ImportFile(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                             FObject* existing, READER reader) {
    FClass* importClass = GetImportClass();
    // An existing object of an unrelated class is no error; it is ignored and a new object is
    // made.
    FObject* object = existing && existing->IsKindOf(importClass) ? existing : nullptr;

    // Opening comes before construction, so a file that cannot be opened leaves no new object
    // behind.
    FArchive* file = OpenFile(path);
    if (!file) return nullptr;

    bool created = false;
    if (!object) {
        object = FObject::StaticConstructObject(importClass, outer, name, storage, 0);
        created = object != nullptr;
    }
    bool read = false;
    if (object) {
        int size = file->Size();
        // The sign is tested before the cast, which would turn -1 into 4294967295 bytes.
        if (size < 0) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"%s: the size of \"%s\" is unknown\n",
                   static_cast<const wchar_t*>(GetClass()->GetName().GetString()), path);
        } else {
            read = reader(object, *file, static_cast<uint32_t>(size));
        }
    }
    file->Close();
    FtDelete(file);

    if (read) return object;
    // Only an object made here is released; an existing one still belongs to the caller.
    if (created) object->Release();
    return nullptr;
}
