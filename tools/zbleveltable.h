// The levels as their sources hold them, and the levels tables of
// content/README.md made from them. A single-player level is a folder's
// "cC/NN.json" (C the chapter, 1 to 9; NN the level, two digits) with its
// solution "cC/NN.solution.json" beside it; its figures are the section
// "%02d" of (C - 1) x 10 + NN of the levels configuration ("zb_wii_levels").
// The readers fail with a reason that names the file (and the key or the
// section at fault). Reading a level packs its texts, so the engine must be
// up (a ZBLevelSession).
//
// A multiplayer level is a folder's "<set>/NN.json" (the set 41, 42, 21,
// 22 or 3) with its rounds file "NN.round" beside it: "zbwii-round 1", then
// a line "round PLAYERS SECONDS RESULT MASK SCRIPT" a round ("#" starts a
// comment; SCRIPT a file beside the level).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ZBLevelTable {

struct Level {
    int chapter = 0;
    int number = 0;
    std::string section;   // "07", "23"
    std::string source;    // the level's path
    std::string solution;  // its solution's path
    std::string name;      // UTF-8
    uint32_t theme = 0;    // the level's theme number
    // Type ids in record order: the fixed parts, the bin (the loose parts)
    // and the solution's parts.
    std::vector<uint32_t> fixed;
    std::vector<uint32_t> bin;
    std::vector<uint32_t> solved;
    // The section's figures as the configuration writes them.
    std::string perfectTime;
    std::string bonusTime;
};

// A set of the multiplayer game as our levels keep it: the most players its
// levels are for and its chapter in the profile's multiplayer progress (both
// the game's), and whether its levels are races (won by the winner's signal,
// level flags 0x10 and 0x20 clear) or scored (both set): 22 and 42 are scored.
struct MultiPlayerSet {
    int set = 0;
    int mostPlayers = 0;
    int chapter = 0;
    bool race = false;
};

// The multiplayer set of that number, or null.
const MultiPlayerSet* FindMultiPlayerSet(int set);

// A round line of a rounds file.
struct MultiPlayerRound {
    int line = 0;  // in the file, from 1
    int players = 0;
    int seconds = 0;
    int result = 0;
    uint32_t mask = 0;
    std::string script;  // a file name beside the rounds file
};

struct MultiPlayerLevel {
    int set = 0;
    int chapter = 0;      // the set's place in the profile's multiplayer progress
    int mostPlayers = 0;  // the set's
    int number = 0;
    std::string source;  // the level's path
    std::string rounds;  // its rounds file's path
    std::string name;    // UTF-8
    uint32_t theme = 0;  // the level's theme number
    uint32_t levelFlags = 0;
    std::vector<uint32_t> parts;  // type ids in record order
    std::vector<MultiPlayerRound> roundLines;
};

// The tables' marker lines: a table is the text between its two.
extern const char* const kBeginMarker;
extern const char* const kEndMarker;
extern const char* const kMultiPlayerBeginMarker;
extern const char* const kMultiPlayerEndMarker;

// Every single-player level under dir, ordered by chapter and number.
// Other files and folders are passed over; a level without its solution,
// a source that is no level (or solution) and a folder that cannot be read
// fail.
bool ReadLevels(const std::string& dir, std::vector<Level>& levels, std::string& error);

// Fills in each level's figures from the levels configuration at iniPath.
// Fails naming the level and the section when its section is missing or
// lacks "perfecttime" or "bonustime", or a figure is no number of seconds;
// and when a section or a key within one is written twice.
bool ReadTimes(const std::string& iniPath, std::vector<Level>& levels, std::string& error);

// Every multiplayer level under dir, ordered by the set's chapter and the
// level's number. Other files and folders are passed over; a folder named
// by digits that is no set, a source that is no level, level flags whose
// bits 0x10 and 0x20 are not both clear or both set, a level without its
// rounds file and a rounds file at fault (named with its line) fail.
bool ReadMultiPlayerLevels(const std::string& dir, std::vector<MultiPlayerLevel>& levels, std::string& error);

// The round lines of a rounds file's text, whose name heads every reason:
// "zbwii-round 1", then a line "round PLAYERS SECONDS RESULT MASK SCRIPT" a
// round ("#" starts a comment): PLAYERS 1 to mostPlayers, SECONDS 1 to 600,
// RESULT 0 or 1, MASK 0 to 15 (decimal or 0x hexadecimal), SCRIPT a file
// name without a folder. False with "NAME:LINE: reason" for the first line at
// fault (check, when given, may refuse a line that reads: its reason or
// null), or "NAME: reason" for a text without rounds.
bool ParseRounds(const std::string& name, const std::string& text, int mostPlayers,
                 std::vector<MultiPlayerRound>& rounds, std::string& error,
                 const std::function<const char*(const MultiPlayerRound&)>& check = nullptr);

// A kind of part as the table names it: the class name without "ZBWii"
// ("id N" for an id without a class).
std::string KindName(uint32_t id);

// The table in Markdown, one row per level, ending in a newline.
std::string MakeTable(const std::vector<Level>& levels);

// The multiplayer table in Markdown, one row per level, ending in a newline.
std::string MakeMultiPlayerTable(const std::vector<MultiPlayerLevel>& levels);

// The document with the text between its marker lines (begin and end)
// replaced by table. False with a reason when a marker line is missing,
// written twice, or the end comes before the beginning. *current gets the
// text found between them.
bool ReplaceTable(const std::string& document, const std::string& table, std::string& result, std::string* current,
                  std::string& error, const char* begin = kBeginMarker, const char* end = kEndMarker);

}  // namespace ZBLevelTable
