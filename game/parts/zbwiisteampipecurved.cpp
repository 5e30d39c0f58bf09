/*
 * Supplies the curved pipe's family row and hands it to the shared constructor, which leaves no
 * behaviour of its own here.
 */
#include "game/parts/zbwiisteampipecurved.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiSteamPipeCurved, ZBWiiSteamPipeBase)

const ZBWiiSteamPipe::Family& ZBWiiSteamPipeCurved::Row() {
    // Only two of the three tag and bracket entries are given, so the last of each is null and
    // EndCount must stay 2.
    static const Family row = {"ZBWiiSteamPipeCurved",
                                "SteamPipeCurved",
                                "SteamPipeCurvedModel",
                                "SteamPipeCurvedDesc",
                                "SteamPipeCurvedBounceSample",
                                2,
                                {"Steam1", "Steam2"},
                                {"SteamPipeBracket1", "SteamPipeBracket2"},
                                "SteamPipeCurvedMount",
                                FVector3(1.0f, 1.0f, 1.0f),
                                FVector3(0.2f, 0.2f, 0.0f)};
    return row;
}

ZBWiiSteamPipeCurved::ZBWiiSteamPipeCurved() : ZBWiiSteamPipe(Row()) {}
