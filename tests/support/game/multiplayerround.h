// Rounds of the disc's multiplayer levels, played as the game plays them:
// the level's rounds file read, and one round run by the program's own loop
// (one step per pass, drawn as the program draws) on the program's start-up
// configuration: the console's devices, the game's physics device, the built
// disc's storages. The players' remotes follow a remotes script through the
// remote layer's step hook, as "zbwii --input" feeds them; the screens of the
// multiplayer game are doubles (the task box, the countdown, the summary).
//
// A rounds file, "NN.round" beside the level's source:
//   zbwii-round 1
//   round PLAYERS SECONDS RESULT MASK SCRIPT
// "#" starts a comment; PLAYERS 1 to 4, SECONDS 1 to 600, RESULT 0 or 1,
// MASK 0 to 15 (decimal or 0x hexadecimal), SCRIPT a file beside the level.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/app/zbwiisummarymp.h"
#include "platform/kpad/kpadscript.h"
#include "tools/zbleveltable.h"

// A level set of the multiplayer game (tools/zbleveltable.h).
using MultiPlayerSet = ZBLevelTable::MultiPlayerSet;
using ZBLevelTable::FindMultiPlayerSet;

// A round line of a rounds file.
using RoundLine = ZBLevelTable::MultiPlayerRound;

// Reads a rounds file. On a fault: false and "FILE:LINE: reason" (or
// "FILE: cannot be read") in *error.
bool ReadRoundFile(const std::filesystem::path& path, std::vector<RoundLine>* rounds, std::string* error);

// A level of the disc: its set, its number and the built file.
struct RoundLevel {
    int Set = 0;
    int Level = 0;
    std::filesystem::path File;
};

struct RoundOutcome {
    // Empty when the round could be set up and run; else why not.
    std::string Fault;
    bool Ended = false;
    int32_t Result = -1;
    uint32_t Mask = 0;
    // The remote layer's steps: the first step the level runs and the step it ended in.
    int64_t RunStep = -1;
    int64_t EndStep = -1;
    float LevelTime = 0.0f;
    uint32_t LevelFlags = 0;
    // What the summary screen was handed, and how often.
    int Summaries = 0;
    uint8_t RankingKind = 0;
    std::vector<ZBWiiSummaryMP::PlayerData> Entries;
    // The level's "played" flag in the active profile before and after the round.
    bool PlayedBefore = false;
    bool PlayedAfter = false;
    // The storages read from the built disc.
    std::vector<std::string> DiscStorages;
};

// Plays one round of the level: the script's remotes below the round's
// player count drive seats 0 to players - 1; the run stops at the level's
// end or after the round's seconds of run time. The script's steps are
// those of "zbwii --level --fast", whose level runs from step 13: its lines
// of step 13 on play at the same step of the round's run.
RoundOutcome PlayMultiPlayerRound(const RoundLevel& level, const RoundLine& round, const KPADHostScript& script);
