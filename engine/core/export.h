// Base of the exporters: small stateless objects that write an object of one
// class to a file, chosen by that class and by the file name's extension.
// Every registered class derived from FExport takes part in the choice.
#pragma once

#include "engine/core/object.h"

class FExport : public FObject {
    FDECLARE_CLASS(FExport, FObject)

public:
    // The class of the objects this exporter writes.
    virtual FClass* GetExportClass() = 0;
    // One file extension without the dot, and how many there are.
    virtual const wchar_t* GetExtension(unsigned int index) = 0;
    virtual unsigned int GetExtensionCount() = 0;
    // 1 when the object was written to the file at path, 0 on failure.
    virtual int ExportObject(FObject* object, const wchar_t* path, FObject* options) = 0;

    // Writes the object with the first exporter for exportClass (the object's
    // own class when null) one of whose extensions matches the text after the
    // last "." of path (letter case ignored); that exporter's result is the
    // result, even 0. 0 when no exporter matches or the path has no ".".
    static int StaticExportObject(FObject* object, const wchar_t* path, FClass* exportClass, FObject* options);
};
