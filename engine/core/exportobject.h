// The exporter of plain objects to "xml" files: it writes nothing and reports
// failure, so such an export ends with 0 rather than trying other exporters.
#pragma once

#include "engine/core/export.h"

class FExportObject : public FExport {
    FDECLARE_CLASS(FExportObject, FExport)

public:
    FClass* GetExportClass() override;
    // "xml".
    const wchar_t* GetExtension(unsigned int index) override;
    unsigned int GetExtensionCount() override { return 1; }
    // Touches nothing; 0.
    int ExportObject(FObject* object, const wchar_t* path, FObject* options) override;
};
