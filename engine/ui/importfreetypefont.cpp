/*
 * Registers the outline font importer and names FFreetypeFont as its class.
 */
#include "engine/ui/importfreetypefont.h"

#include "engine/core/class.h"
#include "engine/ui/freetypefont.h"

FIMPLEMENT_CLASS(FImportFreetypeFont, FImport)

FClass* FImportFreetypeFont::GetImportClass() { return FFreetypeFont::StaticGetClass(); }
