/*
 * Registers the importer's class and answers the input effect class as its import type.
 */
#include "engine/input/importinputeffectffe.h"

#include "engine/core/class.h"
#include "engine/input/inputeffect.h"

FIMPLEMENT_CLASS(FImportInputEffectFFE, FImport)

FClass* FImportInputEffectFFE::GetImportClass() { return FInputEffect::StaticGetClass(); }
