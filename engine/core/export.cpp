#include "engine/core/export.h"

#include "engine/core/class.h"
#include "engine/system/strfn.h"

FIMPLEMENT_CLASS_CONSTRUCTOR(FExport, FObject, FObject)

int FExport::StaticExportObject(FObject* object, const wchar_t* path, FClass* exportClass, FObject* options) {
    if (!exportClass) exportClass = object ? object->GetClass() : nullptr;
    if (!exportClass || !path) return 0;
    const wchar_t* dot = FtStrRChrW(path, L'.', static_cast<unsigned long>(-1));
    if (!dot) return 0;
    const wchar_t* extension = dot + 1;

    // The classes registered when the search begins are the candidates,
    // listed under the object table's lock. The exporter runs without it: an
    // exporter may load or lock other objects, and a loader thread that holds
    // a storage's lock waits for the table's lock to register what it loads.
    FTArray<FClass*> exporters;
    StaticGetDerivedClasses(FExport::StaticGetClass(), exporters);
    for (int i = 0; i < exporters.GetCount(); i++) {
        FClass* candidate = exporters[i];
        FObject* made = FObject::StaticConstructObject(candidate, nullptr, FName::NONE, FName::NONE, FLAG_TRANSIENT);
        if (!made) continue;
        FExport* exporter = static_cast<FExport*>(made);
        if (exporter->GetExportClass() == exportClass) {
            unsigned int extensions = exporter->GetExtensionCount();
            for (unsigned int e = 0; e < extensions; e++) {
                const wchar_t* offered = exporter->GetExtension(e);
                if (offered && FtStrICmpW(offered, extension) == 0) {
                    int result = exporter->ExportObject(object, path, options);
                    exporter->Release();
                    return result;
                }
            }
        }
        exporter->Release();
    }
    return 0;
}
