// The disc's multiplayer levels, each played to its end in the multiplayer
// mode as its rounds file says: with the real physics and the built parts,
// the players' remotes scripted. A round must end by the level's own end part
// within its time, with its result and winners, a summary ranked by the
// level's kind with the taking part seats first, the level marked played in
// the profile; and a second round of it ends the same way at the same step.
// The rounds are drawn as "zbwii --level" draws, so that a round ends at the
// step the program's run of the same script ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game/app/zbwiisummarymp.h"
#include "platform/kpad/kpadscript.h"
#include "support/game/multiplayerround.h"

namespace zbwiimultiplayerlevelstest {

namespace fs = std::filesystem;

const fs::path kDiscSets = fs::path(ORVIX_DISC_DIR) / "Levels" / "mp";
const fs::path kSourceSets = fs::path(ORVIX_SOURCE_DIR) / "content" / "levels" / "mp";

// "NN" of a file name "NN<ext>", or -1.
int LevelNumber(const fs::path& file, const std::string& ext) {
    const std::string name = file.filename().string();
    if (name.size() != 2 + ext.size() || name.compare(2, std::string::npos, ext) != 0) return -1;
    if (!std::isdigit(static_cast<unsigned char>(name[0])) || !std::isdigit(static_cast<unsigned char>(name[1]))) {
        return -1;
    }
    return (name[0] - '0') * 10 + (name[1] - '0');
}

// The disc's levels of the known sets, by set and number.
std::vector<RoundLevel> DiscLevels() {
    std::vector<RoundLevel> levels;
    std::error_code error;
    for (const auto& folder : fs::directory_iterator(kDiscSets, error)) {
        const std::string name = folder.path().filename().string();
        if (name.empty() || name.size() > 2 || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int set = std::stoi(name);
        if (!FindMultiPlayerSet(set)) continue;
        for (const auto& entry : fs::directory_iterator(folder.path(), error)) {
            const int number = LevelNumber(entry.path(), ".zbl");
            if (number >= 0) levels.push_back(RoundLevel{set, number, entry.path()});
        }
    }
    std::sort(levels.begin(), levels.end(), [](const RoundLevel& a, const RoundLevel& b) {
        return a.Set != b.Set ? a.Set < b.Set : a.Level < b.Level;
    });
    return levels;
}

fs::path SourceOf(const RoundLevel& level, const std::string& name) {
    return kSourceSets / std::to_string(level.Set) / name;
}

std::string TwoDigits(int number) { return std::string(1, char('0' + number / 10)) + char('0' + number % 10); }

bool ReadScript(const fs::path& path, KPADHostScript* script, std::string* error) {
    FILE* errors = std::tmpfile();
    if (!errors) {
        *error = "no scratch file for the script's errors";
        return false;
    }
    const bool ok = KPADHostReadScript(path.c_str(), "round", errors, script);
    if (!ok) {
        std::rewind(errors);
        char line[512] = "";
        if (std::fgets(line, sizeof line, errors)) *error = line;
    }
    std::fclose(errors);
    return ok;
}

// What every round must show.
void CheckRound(const MultiPlayerSet& set, const RoundLine& round, const RoundOutcome& played) {
    ASSERT_EQ(played.Fault, "");
    ASSERT_TRUE(played.Ended) << "no level end within " << round.seconds << " s of run time";
    EXPECT_EQ(played.Result, round.result);
    EXPECT_EQ(played.Mask, round.mask) << "the players who brought the signal to the level's end";
    EXPECT_LE(played.LevelTime, float(round.seconds));
    EXPECT_EQ(played.Summaries, 1) << "one summary for the level's end";
    const uint8_t kind = set.race ? ZBWiiSummaryMP::RANK_WINNER_ASCENDING : ZBWiiSummaryMP::RANK_DESCENDING;
    EXPECT_EQ(ZBWiiSummaryMP::StaticRankingKind(played.LevelFlags), kind)
        << "a " << (set.race ? "race" : "points") << " set's level flags 0x10 and 0x20 are "
        << (set.race ? "clear" : "set");
    EXPECT_EQ(played.RankingKind, kind);
    ASSERT_EQ(played.Entries.size(), size_t(ZBWiiSummaryMP::SEAT_COUNT));
    std::set<int32_t> seats;
    for (int i = 0; i < round.players; i++) seats.insert(played.Entries[size_t(i)].Player);
    std::set<int32_t> taking;
    for (int seat = 0; seat < round.players; seat++) taking.insert(seat);
    EXPECT_EQ(seats, taking) << "the taking part seats come first";
    for (int i = round.players; i < ZBWiiSummaryMP::SEAT_COUNT; i++) {
        EXPECT_EQ(played.Entries[size_t(i)].Player, -1) << "entry " << i << ": the empty seats come last";
    }
    if (set.race && played.Mask != 0) {
        int winner = 0;
        while (!(played.Mask & (1u << winner))) winner++;
        EXPECT_EQ(played.Entries[0].Player, winner) << "the winner first";
        EXPECT_EQ(played.Entries[0].Place, 1);
    }
    if (!set.race) {
        // A points level whose players scored nothing ranks them all the
        // same: its score parts never heard them.
        EXPECT_GT(played.Entries[0].Score, 0) << "no player scored";
        for (int i = 1; i < round.players; i++) {
            EXPECT_GE(played.Entries[size_t(i - 1)].Score, played.Entries[size_t(i)].Score)
                << "entry " << i << ": everyone by descending score";
        }
    }
    EXPECT_FALSE(played.PlayedBefore) << "a fresh profile has not played the level";
    EXPECT_TRUE(played.PlayedAfter) << "the level's end marks it played in chapter " << set.chapter;
}

std::string Outcome(const RoundOutcome& played) {
    char text[160];
    std::snprintf(text, sizeof text, "%s at step %lld (run from step %lld, level time %.2f s), scores",
                  played.Ended ? "ended" : "no end", (long long)played.EndStep, (long long)played.RunStep,
                  double(played.LevelTime));
    std::string outcome = text;
    for (const ZBWiiSummaryMP::PlayerData& entry : played.Entries) {
        if (entry.Player >= 0) outcome += " " + std::to_string(entry.Player) + ":" + std::to_string(entry.Score);
    }
    return outcome;
}

// Plays every round of the level, then its first round of the set's most
// players again: the second round in the same process must end the same way
// at the same step.
void PlayLevel(const RoundLevel& level) {
    const MultiPlayerSet* set = FindMultiPlayerSet(level.Set);
    ASSERT_NE(set, nullptr);
    const fs::path roundFile = SourceOf(level, TwoDigits(level.Level) + ".round");
    SCOPED_TRACE(roundFile.string());
    std::vector<RoundLine> rounds;
    std::string error;
    if (!ReadRoundFile(roundFile, &rounds, &error)) {
        ADD_FAILURE() << error;
        return;
    }
    const RoundLine* most = nullptr;
    bool one = false;
    for (const RoundLine& round : rounds) {
        if (!most && round.players == set->mostPlayers) most = &round;
        one = one || round.players == 1;
    }
    EXPECT_TRUE(most) << "no round with the set's most players, " << set->mostPlayers;
    EXPECT_TRUE(one) << "no round with one player";
    RoundOutcome mostPlayed;
    KPADHostScript mostScript;
    for (const RoundLine& round : rounds) {
        const std::string where = roundFile.string() + ":" + std::to_string(round.line);
        SCOPED_TRACE(where);
        if (round.players > set->mostPlayers) {
            ADD_FAILURE() << where << ": set " << level.Set << " is for up to " << set->mostPlayers << " players";
            continue;
        }
        KPADHostScript script;
        if (!ReadScript(SourceOf(level, round.script), &script, &error)) {
            ADD_FAILURE() << where << ": " << error;
            continue;
        }
        const std::clock_t started = std::clock();
        const RoundOutcome played = PlayMultiPlayerRound(level, round, script);
        const double seconds = double(std::clock() - started) / CLOCKS_PER_SEC;
        std::printf("[ round    ] %s: %d player(s): %s, %zu disc storages, %.2f s of processor time\n", where.c_str(),
                    round.players, Outcome(played).c_str(), played.DiscStorages.size(), seconds);
        CheckRound(*set, round, played);
        if (&round == most) {
            mostPlayed = played;
            mostScript = script;
        }
    }
    if (!most || mostPlayed.Fault != "" || !mostPlayed.Ended) return;
    const std::string where = roundFile.string() + ":" + std::to_string(most->line);
    SCOPED_TRACE(where + ", played again");
    const std::clock_t started = std::clock();
    const RoundOutcome again = PlayMultiPlayerRound(level, *most, mostScript);
    const double seconds = double(std::clock() - started) / CLOCKS_PER_SEC;
    std::printf("[ again    ] %s: %d player(s): %s, %.2f s of processor time\n", where.c_str(), most->players,
                Outcome(again).c_str(), seconds);
    EXPECT_EQ(again.Fault, "");
    EXPECT_EQ(again.Ended, mostPlayed.Ended) << "the second round";
    EXPECT_EQ(again.Result, mostPlayed.Result) << "the second round";
    EXPECT_EQ(again.Mask, mostPlayed.Mask) << "the second round";
    EXPECT_EQ(again.RunStep, mostPlayed.RunStep) << "the second round";
    EXPECT_EQ(again.EndStep, mostPlayed.EndStep) << "the second round ends at the same step";
}

// The disc's levels are dealt to the cases in turn (each case a ctest entry
// of its own), so that the entries share the levels evenly and the cases
// take in new levels by themselves.
class MultiPlayerLevels : public testing::TestWithParam<int> {};
constexpr int kShares = 16;

TEST_P(MultiPlayerLevels, Share) {
    const std::vector<RoundLevel> levels = DiscLevels();
    if (levels.empty()) GTEST_SKIP() << "the disc holds no multiplayer level";
    int played = 0;
    for (size_t i = size_t(GetParam()); i < levels.size(); i += kShares) {
        PlayLevel(levels[i]);
        played++;
    }
    if (played == 0) GTEST_SKIP() << "fewer levels than cases";
}
INSTANTIATE_TEST_SUITE_P(Disc, MultiPlayerLevels, testing::Range(0, kShares));

TEST(MultiPlayerLevels, EveryLevelOnTheDiscIsOfAKnownSetAndHasItsRounds) {
    std::error_code error;
    for (const auto& folder : fs::directory_iterator(kDiscSets, error)) {
        const std::string name = folder.path().filename().string();
        const bool known = name.find_first_not_of("0123456789") == std::string::npos && name.size() <= 2 &&
                           FindMultiPlayerSet(std::stoi(name));
        EXPECT_TRUE(known) << folder.path() << " is no multiplayer set (21, 22, 3, 41 or 42)";
        if (!known) continue;
        for (const auto& file : fs::directory_iterator(folder.path(), error)) {
            const int number = LevelNumber(file.path(), ".zbl");
            EXPECT_GE(number, 0) << file.path() << " is no level NN.zbl";
            if (number < 0) continue;
            std::vector<RoundLine> rounds;
            std::string fault;
            EXPECT_TRUE(ReadRoundFile(kSourceSets / name / (TwoDigits(number) + ".round"), &rounds, &fault)) << fault;
        }
    }
}

TEST(MultiPlayerLevels, ARoundsFileThatDoesNotReadNamesItsFileAndLine) {
    const fs::path file = fs::temp_directory_path() / ("zbwii-rounds-" + std::to_string(::getpid()) + ".round");
    struct Case {
        const char* text;
        const char* error;  // after the file's name; empty: it reads
    } cases[] = {
        {"zbwii-round 1\n# a comment\n\nround 2 20 1 0x2 00.two.input # the race\nround 1 30 0 1 00.one.input\n", ""},
        {"", ": not a zbwii-round 1 file"},
        {"zbwii-round 1\n", ": holds no round"},
        {"zbwii-round 2\nround 1 1 1 1 a.input\n", ":1: not a zbwii-round 1 file"},
        {"zbwii-round 1\nround 1 1 1 1\n", ":2: a round line has PLAYERS SECONDS RESULT MASK SCRIPT"},
        {"zbwii-round 1\nround 5 1 1 1 a.input\n", ":2: PLAYERS is not 1 to 4"},
        {"zbwii-round 1\n\nround 1 0 1 1 a.input\n", ":3: SECONDS is not 1 to 600"},
        {"zbwii-round 1\nround 1 10 2 1 a.input\n", ":2: RESULT is not 0 or 1"},
        {"zbwii-round 1\nround 1 10 1 0x10 a.input\n", ":2: MASK is not 0 to 15 (decimal or 0x hexadecimal)"},
        {"zbwii-round 1\nround 1 10 1 -1 a.input\n", ":2: MASK is not 0 to 15 (decimal or 0x hexadecimal)"},
        {"zbwii-round 1\nround 1 10 1 1 ../a.input\n", ":2: SCRIPT is not a file name beside the level"},
        {"zbwii-round 1\nrounds 1 10 1 1 a.input\n", ":2: not a round line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        {
            std::ofstream out(file);
            out << c.text;
        }
        std::vector<RoundLine> rounds;
        std::string error;
        const bool read = ReadRoundFile(file, &rounds, &error);
        EXPECT_EQ(read, *c.error == 0);
        EXPECT_EQ(error, *c.error ? file.string() + c.error : "");
        if (!*c.error) {
            ASSERT_EQ(rounds.size(), 2u);
            EXPECT_EQ(rounds[0].line, 4);
            EXPECT_EQ(rounds[0].players, 2);
            EXPECT_EQ(rounds[0].seconds, 20);
            EXPECT_EQ(rounds[0].result, 1);
            EXPECT_EQ(rounds[0].mask, 0x2u);
            EXPECT_EQ(rounds[0].script, "00.two.input");
            EXPECT_EQ(rounds[1].result, 0);
            EXPECT_EQ(rounds[1].mask, 0x1u);
        }
    }
    fs::remove(file);
    std::vector<RoundLine> rounds;
    std::string error;
    EXPECT_FALSE(ReadRoundFile(file, &rounds, &error));
    EXPECT_EQ(error, file.string() + ": cannot be read");
}

}  // namespace zbwiimultiplayerlevelstest
