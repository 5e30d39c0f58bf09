/*
 * Options for the level exporter; every pointer starts null, so nothing is preset.
 */
#include "game/levels/zbwiiexportlevelbinoptions.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiExportLevelBINOptions, FObject)

ZBWiiExportLevelBINOptions::ZBWiiExportLevelBINOptions()
    : targetArchive(nullptr), levelName(nullptr), levelDesc(nullptr) {}
