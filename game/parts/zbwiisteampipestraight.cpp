/*
 * Supplies the straight pipe's family row and passes it to the shared constructor; the class adds
 * nothing else to the family's behaviour.
 */
#include "game/parts/zbwiisteampipestraight.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiSteamPipeStraight, ZBWiiSteamPipeBase)

const ZBWiiSteamPipe::Family& ZBWiiSteamPipeStraight::Row() {
    // A local static, so the returned reference stays valid after the call. The third tag and
    // bracket are null, matching the end count of 2.
    static const Family row = {"ZBWiiSteamPipeStraight",
                                "SteamPipeStraight",
                                "SteamPipeStraightModel",
                                "SteamPipeStraightDesc",
                                "SteamPipeStraightBounceSample",
                                2,
                                {"Steam1", "Steam2"},
                                {"SteamPipeBracket1", "SteamPipeBracket2"},
                                "SteamPipeStraightMount",
                                FVector3(0.8f, 1.2f, 1.0f),
                                FVector3(0.0f, 0.0f, 0.0f)};
    return row;
}

ZBWiiSteamPipeStraight::ZBWiiSteamPipeStraight() : ZBWiiSteamPipe(Row()) {}
