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

    FClass* classClass = FClass::StaticGetClass();
    FClass* base = FExport::StaticGetClass();
    // The table may grow while an exporter runs (it may create objects); the
    // classes registered when the search began are the candidates.
    int32_t count = FObject::StaticGetObjectTableSize();
    for (int32_t i = 0; i < count; i++) {
        FObject* entry = FObject::StaticGetObject(i);
        if (!entry || entry->GetClass() != classClass) continue;
        FClass* candidate = static_cast<FClass*>(entry);
        if (!candidate->IsDerivedFrom(base)) continue;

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
