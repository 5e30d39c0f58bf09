/*
 * Implements the importer class and reports FTexture as the class it imports.
 */
#include "engine/graphics/importtexturejpg.h"

#include "engine/core/class.h"
#include "engine/graphics/texture.h"

FIMPLEMENT_CLASS(FImportTextureJPG, FImport)

FClass* FImportTextureJPG::GetImportClass() { return FTexture::StaticGetClass(); }
