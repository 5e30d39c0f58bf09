/*
 * Supplies the T-piece's family row, the one with three pipe ends, and passes it to the shared
 * constructor.
 */
#include "game/parts/zbwiisteampipetpiece.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiSteamPipeTPiece, ZBWiiSteamPipeBase)

const ZBWiiSteamPipe::Family& ZBWiiSteamPipeTPiece::Row() {
    // Three ends fill the tag and bracket arrays completely; a fourth name would not compile until
    // MAX_ENDS grows. EndCount has to match the names listed.
    static const Family row = {"ZBWiiSteamPipeTPiece",
                                "SteamPipeTPiece",
                                "SteamPipeTPieceModel",
                                "SteamPipeTPieceDesc",
                                "SteamPipeTPieceBounceSample",
                                3,
                                {"Steam1", "Steam2", "Steam3"},
                                {"SteamPipeBracket1", "SteamPipeBracket2", "SteamPipeBracket3"},
                                "SteamPipeTPieceMount",
                                FVector3(1.1f, 0.9f, 1.0f),
                                FVector3(0.0f, -0.2f, 0.0f)};
    return row;
}

ZBWiiSteamPipeTPiece::ZBWiiSteamPipeTPiece() : ZBWiiSteamPipe(Row()) {}
