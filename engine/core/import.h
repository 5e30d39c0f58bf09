// Base of the importers: small stateless objects that create an object of one
// class from a file, chosen by that class and by the file name's extension.
// Every registered class derived from FImport takes part in the choice.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FArchive;

class FImport : public FObject {
    FDECLARE_CLASS(FImport, FObject)

public:
    // The class of the objects this importer creates.
    virtual FClass* GetImportClass() = 0;
    // The class of the options object it accepts; none.
    virtual FClass* GetOptionsClass() { return nullptr; }
    // One file extension without the dot, and how many there are.
    virtual const wchar_t* GetExtension(unsigned int index) = 0;
    virtual unsigned int GetExtensionCount() = 0;
    // The object read from the file at path: existing when it is of the import
    // class, otherwise a new object with the given outer, name and storage.
    // Null on failure.
    virtual FObject* ImportObject(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                                  FObject* existing, FObject* options) = 0;

    // An object of exactly objectClass made from the file at path by the first
    // importer for that class whose extension matches the text after the last
    // "." (letter case ignored) and that succeeds. An existing object of that
    // class, outer, name and storage is returned instead without reading the
    // file. One reference for the caller, or null.
    static FObject* StaticImportObject(const wchar_t* path, FClass* objectClass, FObject* outer, const FName& name,
                                       const FName& storage, FObject* existing, FObject* options);

protected:
    // Reads the whole open file into the object; false (logged) when the file
    // cannot be read as the importer expects, with the object left as it was.
    typedef bool (*READER)(FObject* object, FArchive& file, uint32_t size);

    // The file at path opened for reading through the file system, or null
    // with a logged error naming the importer.
    FArchive* OpenFile(const wchar_t* path);

    // The steps every file importer shares: the object to fill (existing, or
    // new once the file is open), the file opened for reading through the file
    // system, the reader, the file closed. Null when the file cannot be opened
    // or read; a new object is then released again.
    FObject* ImportFile(const wchar_t* path, FObject* outer, const FName& name, const FName& storage,
                        FObject* existing, READER reader);
};
