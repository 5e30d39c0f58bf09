/*
 * Registers the sprite font importer and names FSpriteFont as its class.
 */
#include "engine/ui/importspritefont.h"

#include "engine/core/class.h"
#include "engine/ui/spritefont.h"

FIMPLEMENT_CLASS(FImportSpriteFont, FImport)

FClass* FImportSpriteFont::GetImportClass() { return FSpriteFont::StaticGetClass(); }
