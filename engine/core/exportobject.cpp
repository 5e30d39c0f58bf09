/*
 * Refuses "xml" exports for class FObject exactly; derived classes don't match, since
 * StaticExportObject compares class pointers for equality.
 */
#include "engine/core/exportobject.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FExportObject, FExport)

FClass* FExportObject::GetExportClass() { return FObject::StaticGetClass(); }

const wchar_t* FExportObject::GetExtension(unsigned int index) { return index == 0 ? L"xml" : nullptr; }

int FExportObject::ExportObject(FObject*, const wchar_t*, FObject*) { return 0; }
