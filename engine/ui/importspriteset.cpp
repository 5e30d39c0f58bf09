/*
 * Registers the sprite set importer and names FSpriteSet as its class.
 */
#include "engine/ui/importspriteset.h"

#include "engine/core/class.h"
#include "engine/ui/spriteset.h"

FIMPLEMENT_CLASS(FImportSpriteSet, FImport)

FClass* FImportSpriteSet::GetImportClass() { return FSpriteSet::StaticGetClass(); }
