/*
 * Options for the level importer; the initial slot -1 selects the disc budget.
 */
#include "game/levels/zbwiiimportlevelbinoptions.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiImportLevelBINOptions, FObject)

ZBWiiImportLevelBINOptions::ZBWiiImportLevelBINOptions() : flags(0), memArchive(nullptr), slot(-1) {}
