/*
 * Collects the figures of the levels and writes them as Markdown tables, then puts a table between
 * two marker lines of a document's text. ReadLevels finds and reads the single-player levels, and
 * ReadTimes has to follow it, since it fills in the times of the levels already in the list;
 * ReadMultiPlayerLevels does its whole job in one call, rounds included. The Make functions only
 * format what was read, and ReplaceTable works on strings, so no file is written here. A reader
 * stops at the first fault with its reason in error and may leave the list partly filled.
 */
#include "tools/zbleveltable.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>
#include <tuple>
#include <utility>

#include "game/app/zbwiimultiplayermode.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelbin.h"
#include "game/parts/zbwiipart.h"
#include "tools/ovsfile.h"
#include "tools/zblevelfile.h"

namespace ZBLevelTable {

// ReplaceTable looks for these as whole lines, so a change to the wording leaves documents with
// the old lines without a recognised marker. The two pairs differ so that one document can hold
// both tables.
const char* const kBeginMarker = "<!-- levels table: made by \"zblevel table\" from the levels and their figures -->";
const char* const kEndMarker = "<!-- end of the levels table -->";
const char* const kMultiPlayerBeginMarker =
    "<!-- multiplayer levels table: made by \"zblevel table --multiplayer\" from the levels and their rounds -->";
const char* const kMultiPlayerEndMarker = "<!-- end of the multiplayer levels table -->";

namespace {
namespace fs = std::filesystem;

// Empty text, signs and spaces give false, so the number conversions behind this test get nothing
// but digits.
bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "c1" to "c9": the chapter, else 0.
int ChapterOf(const std::string& folder) {
    // "c0" and "c10" give 0, and ReadLevels passes over such folders.
    return folder.size() == 2 && folder[0] == 'c' && folder[1] >= '1' && folder[1] <= '9' ? folder[1] - '0' : 0;
}

// "00.json" to "99.json": the level, else -1.
int NumberOf(const std::string& file) {
    // The exact length keeps "07.solution.json" from being taken for a level, while "07.json"
    // gives 7. It also comes first so that the comparison starts inside the text.
    if (file.size() != 7 || file.compare(2, 5, ".json") != 0 || !AllDigits(file.substr(0, 2))) return -1;
    return (file[0] - '0') * 10 + (file[1] - '0');
}

bool ReadText(const std::string& path, std::string& text, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!FOvsFile::ReadHostFile(path, bytes, error)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// A figure of the configuration: a whole or decimal number of seconds.
bool IsSeconds(const std::string& value) {
    // Both sides of the dot need digits: "12.5" passes, while "12.", ".5" and "1.2.3" do not. The
    // value stays text and reaches the table as it was written.
    const size_t dot = value.find('.');
    if (value.size() > 12) return false;
    if (dot == std::string::npos) return AllDigits(value);
    return AllDigits(value.substr(0, dot)) && AllDigits(value.substr(dot + 1));
}

// A line feed is not stripped, so ReadTimes removes it before calling this.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A table cell: one line, the column bar escaped.
std::string Cell(const std::string& text) {
    std::string cell;
    for (char c : text) {
        if (c == '|') {
            cell += "\\|";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // The cast above matters where char is signed: bytes of UTF-8 text from 0x80 up would
            // be negative there and turn into spaces. Trimming comes last because a control
            // character at either end has become a space.
            cell += ' ';
        } else {
            cell += c;
        }
    }
    return Trim(cell);
}

// The kinds of parts, each once in name order, "(N)" after a kind used N
// times; "none" for no parts.
std::string Kinds(const std::vector<uint32_t>& ids) {
    // Counting goes by the printed name, so two ids with the same name share one entry. The map
    // sorts the names: B, A, A gives "A (2), B".
    std::map<std::string, int> counts;
    for (uint32_t id : ids) counts[KindName(id)]++;
    std::string text;
    for (const auto& [kind, count] : counts) {
        if (!text.empty()) text += ", ";
        text += kind;
        if (count > 1) text += " (" + std::to_string(count) + ")";
    }
    return text.empty() ? "none" : text;
}

// The document's lines, each with its line break.
std::vector<std::string> Lines(const std::string& text) {
    // No line is empty, since each holds at least its break or one character, and joining the
    // lines gives back the text exactly. ReadTimes relies on the first and ReplaceTable on the
    // second. "a\nb" gives "a\n" and "b"; empty text gives no lines.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// A level's number or section as the configuration and the folders name it: "07", "42".
std::string TwoDigits(int value) {
    std::string text = value < 10 ? "0" : "";
    text += std::to_string(value);
    return text;
}

// A level's source read as its JSON form; the reason names the file.
bool ReadLevelSource(const std::string& path, ZBLevelFile& file, std::string& error) {
    std::string text;
    if (!ReadText(path, text, error)) return false;
    if (!file.FromJson(text, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// A whole number of at most ten digits from low to high, else false.
bool Number(const std::string& text, int low, int high, int& value) {
    // The length is tested before the conversion, as ten digits fit a long long and a longer run
    // could throw. Leading zeros are accepted, and value is left alone on failure.
    if (!AllDigits(text) || text.size() > 10) return false;
    const long long parsed = std::stoll(text);
    if (parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

// 0 to 15, decimal or "0x" and one hexadecimal digit.
bool Mask(const std::string& text, uint32_t& mask) {
    // "0xF" gives 15 and "0x0F" is refused for its second digit. A bare "0x" is too short for this
    // branch and is refused by Number for its letter.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (text.size() != 3 || !std::isxdigit(static_cast<unsigned char>(text[2]))) return false;
        mask = static_cast<uint32_t>(std::stoul(text.substr(2), nullptr, 16));
        return true;
    }
    int value = 0;
    if (!Number(text, 0, 15, value)) return false;
    mask = static_cast<uint32_t>(value);
    return true;
}

// The reason a rounds file's round line is refused, or null.
const char* ParseRound(const std::vector<std::string>& words, int mostPlayers, MultiPlayerRound& round,
                       std::string& players) {
    // At least one word is required. The returned reason may point into players, so the caller has
    // to keep that string unchanged while it uses the reason. An accepted line looks like "round 2
    // 60 1 0x3 NAME".
    if (words[0] != "round") return "not a round line";
    if (words.size() != 6) return "a round line has PLAYERS SECONDS RESULT MASK SCRIPT";
    if (!Number(words[1], 1, mostPlayers, round.players)) {
        players = "PLAYERS is not 1 to " + std::to_string(mostPlayers);
        return players.c_str();
    }
    if (!Number(words[2], 1, 600, round.seconds)) return "SECONDS is not 1 to 600";
    if (!Number(words[3], 0, 1, round.result)) return "RESULT is not 0 or 1";
    if (!Mask(words[4], round.mask)) return "MASK is not 0 to 15 (decimal or 0x hexadecimal)";
    round.script = words[5];
    // The name is refused here before ReadRounds joins it to the level's folder, so the script is
    // looked for beside the level.
    if (round.script.find('/') != std::string::npos || round.script == "." || round.script == "..") {
        return "SCRIPT is not a file name beside the level";
    }
    return nullptr;
}

// The rounds of level from its rounds file, each script a file beside it.
bool ReadRounds(MultiPlayerLevel& level, std::string& error) {
    std::error_code ec;
    if (!fs::exists(level.rounds, ec)) {
        error = level.source + ": the level has no rounds file " + level.rounds;
        return false;
    }
    std::string text;
    if (!ReadText(level.rounds, text, error)) return false;
    const fs::path folder = fs::path(level.rounds).parent_path();
    // The check runs only during this call, so holding folder by reference is enough. Its reasons
    // are string literals, which stay valid after it returns.
    return ParseRounds(level.rounds, text, level.mostPlayers, level.roundLines, error,
                       [&folder](const MultiPlayerRound& round) -> const char* {
                           std::error_code kind;
                           return fs::is_regular_file(folder / round.script, kind) ? nullptr
                                                                                  : "SCRIPT is no file beside the level";
                       });
}

}  // namespace

// The list is built on the first call and not changed afterwards, so the returned pointer stays
// valid for the rest of the run. An unknown set gives null.
const MultiPlayerSet* FindMultiPlayerSet(int set) {
    // The sets of a game of one or two players are all of them.
    static const std::vector<MultiPlayerSet> sets = [] {
        std::vector<MultiPlayerSet> made;
        int count = 0;
        const int32_t* numbers = ZBWiiMultiPlayerMode::StaticSets(1, &count);
        for (int i = 0; i < count; i++) {
            const int number = numbers[i];
            made.push_back({number, ZBWiiMultiPlayerMode::StaticMostPlayers(number),
                            ZBWiiProfile::StaticSetChapter(number), number != 22 && number != 42});
        }
        return made;
    }();
    for (const MultiPlayerSet& known : sets) {
        if (known.set == set) return &known;
    }
    return nullptr;
}

// The first line with words has to be "zbwii-round 1", and each later one is a round. Blank and
// comment lines are skipped but still counted, so the reported line numbers are those of the file.
// An empty check is allowed; a given one sees only rounds that ParseRound has accepted.
bool ParseRounds(const std::string& name, const std::string& text, int mostPlayers,
                 std::vector<MultiPlayerRound>& rounds, std::string& error,
                 const std::function<const char*(const MultiPlayerRound&)>& check) {
    rounds.clear();
    bool headed = false;
    int number = 0;
    for (const std::string& raw : Lines(text)) {
        number++;
        // Without a "#" the search gives npos and the whole line is kept. A script's name
        // therefore cannot contain that character.
        std::string line = raw.substr(0, raw.find('#'));
        std::vector<std::string> words;
        // The line break kept by Lines is among the separators, so it does not stick to the last
        // word. When no separator follows a word, end is npos: the word takes the rest and the
        // next search ends the loop.
        for (size_t at = 0; (at = line.find_first_not_of(" \t\r\n\v\f", at)) != std::string::npos;) {
            const size_t end = line.find_first_of(" \t\r\n\v\f", at);
            words.push_back(line.substr(at, end - at));
            at = end;
        }
        if (words.empty()) continue;
        const char* reason = nullptr;
        std::string players;
        MultiPlayerRound round;
        round.line = number;
        if (!headed) {
            headed = words.size() == 2 && words[0] == "zbwii-round" && words[1] == "1";
            if (headed) continue;
            reason = "not a zbwii-round 1 file";
        } else if (!(reason = ParseRound(words, mostPlayers, round, players)) && check) {
            reason = check(round);
        }
        if (reason) {
            error = name + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        rounds.push_back(round);
    }
    // Without a heading this point is reached only by a text of nothing but blank and comment
    // lines, since any other first line has already failed.
    if (rounds.empty()) {
        error = name + ": " + (headed ? "holds no round" : "not a zbwii-round 1 file");
        return false;
    }
    return true;
}

namespace {

// One line feed and then one carriage return are dropped, so documents with either kind of line
// break match. Indentation or a trailing space makes the line no marker.
bool IsLine(const std::string& line, const char* marker) {
    std::string bare = line;
    if (!bare.empty() && bare.back() == '\n') bare.pop_back();
    if (!bare.empty() && bare.back() == '\r') bare.pop_back();
    return bare == marker;
}
}  // namespace

// Works in two passes: the folders are walked and the paths sorted, then the files are read. A
// directory lists its entries in no fixed order, so without the sort the table could change from
// one machine to another.
bool ReadLevels(const std::string& dir, std::vector<Level>& levels, std::string& error) {
    levels.clear();
    std::error_code ec;
    std::vector<std::pair<int, fs::path>> chapters;
    // The walk uses error codes in place of exceptions, and a failure ends the loop and is
    // reported below. The entry's own code is separate, so a single entry that cannot be examined
    // is skipped without stopping the walk.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const int chapter = ChapterOf(it->path().filename().string());
        std::error_code kind;
        if (chapter > 0 && it->is_directory(kind)) chapters.emplace_back(chapter, it->path());
    }
    if (ec) {
        error = dir + ": the levels' folder cannot be read (" + ec.message() + ")";
        return false;
    }
    for (const auto& [chapter, folder] : chapters) {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const int number = NumberOf(it->path().filename().string());
            if (number < 0) continue;
            Level level;
            level.chapter = chapter;
            level.number = number;
            // The configuration numbers ten levels to a chapter: level 7 of chapter 3 is (3 - 1) *
            // 10 + 7 = 27, and level 7 of chapter 1 is written "07".
            const int section = (chapter - 1) * 10 + number;
            level.section = TwoDigits(section);
            level.source = it->path().string();
            level.solution = (folder / (it->path().stem().string() + ".solution.json")).string();
            levels.push_back(std::move(level));
        }
        if (ec) {
            error = folder.string() + ": the chapter's folder cannot be read (" + ec.message() + ")";
            return false;
        }
    }
    std::sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) {
        return std::tie(a.chapter, a.number) < std::tie(b.chapter, b.number);
    });
    for (Level& level : levels) {
        ZBLevelFile file, solution;
        std::string text;
        if (!ReadLevelSource(level.source, file, error)) return false;
        level.theme = file.header.theme;
        // The solution is a required file. Testing for it first lets the message name the level
        // that lacks it.
        if (!fs::exists(level.solution, ec)) {
            error = level.source + ": the level has no solution " + level.solution;
            return false;
        }
        if (!ReadText(level.solution, text, error)) return false;
        if (!solution.FromSolutionJson(text, error)) {
            error = level.solution + ": " + error;
            return false;
        }
        // A level without texts keeps an empty name, which MakeTable prints as "(no name)".
        if (file.hasTexts) ZBLevelFile::ToUtf8(file.name, level.name);
        // The loose flag alone decides whether a part counts as in the bin or fixed. The
        // solution's records go into one list without a look at their flags.
        for (const ZBLevelFile::Record& record : file.records) {
            ((record.flags & ZBWiiPart::PART_LOOSE) ? level.bin : level.fixed).push_back(record.id);
        }
        for (const ZBLevelFile::Record& record : solution.records) level.solved.push_back(record.id);
    }
    return true;
}

// The whole configuration is checked for its form, sections without a level included, before any
// level gets its times. Sections and keys that no level needs are otherwise ignored.
bool ReadTimes(const std::string& iniPath, std::vector<Level>& levels, std::string& error) {
    std::string text;
    if (!ReadText(iniPath, text, error)) return false;
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::map<std::string, std::string>* current = nullptr;
    size_t lineNumber = 0;
    for (const std::string& raw : Lines(text)) {
        lineNumber++;
        const std::string line = Trim(raw.back() == '\n' ? raw.substr(0, raw.size() - 1) : raw);
        const std::string where = iniPath + ": line " + std::to_string(lineNumber);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // A lone "[" fails here, so the name below is cut from at least two characters. Spaces
            // inside the brackets stay part of the name.
            if (line.back() != ']') {
                error = where + ": a section's name ends in \"]\"";
                return false;
            }
            const std::string name = line.substr(1, line.size() - 2);
            if (sections.count(name)) {
                error = where + ": the section [" + name + "] is written twice";
                return false;
            }
            // Adding to a map does not move its elements, so this pointer stays good while more
            // sections come in. A section without keys is entered too, so its repetition is
            // noticed.
            current = &sections[name];
            continue;
        }
        // The first equals sign splits the line, and later ones belong to the value.
        const size_t equals = line.find('=');
        if (equals == std::string::npos || !current) {
            error = where + (current ? ": \"key=value\" is expected" : ": a key before the first section");
            return false;
        }
        const std::string key = Trim(line.substr(0, equals));
        // A repeated key is refused, so neither of two values silently wins.
        if (!current->emplace(key, Trim(line.substr(equals + 1))).second) {
            error = where + ": the key \"" + key + "\" is written twice in its section";
            return false;
        }
    }
    for (Level& level : levels) {
        auto section = sections.find(level.section);
        if (section == sections.end()) {
            error = iniPath + ": no section [" + level.section + "] for the level " + level.source;
            return false;
        }
        // Both figures pass through the same tests, each key paired with the field it fills.
        for (auto [key, figure] : {std::pair{"perfecttime", &level.perfectTime}, std::pair{"bonustime", &level.bonusTime}}) {
            auto value = section->second.find(key);
            if (value == section->second.end()) {
                error = iniPath + ": the section [" + level.section + "] of the level " + level.source + " has no " + key;
                return false;
            }
            if (!IsSeconds(value->second)) {
                error = iniPath + ": [" + level.section + "] " + key + "=" + value->second + " is no number of seconds";
                return false;
            }
            *figure = value->second;
        }
    }
    return true;
}

// Folders whose names are not all digits are passed over, but a digit name that is no known set is
// an error. The first pass sets each level's rounds path and player limit, which ReadRounds needs
// in the second.
bool ReadMultiPlayerLevels(const std::string& dir, std::vector<MultiPlayerLevel>& levels, std::string& error) {
    levels.clear();
    std::error_code ec;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (AllDigits(it->path().filename().string()) && it->is_directory(kind)) folders.push_back(it->path());
    }
    if (ec) {
        error = dir + ": the levels' folder cannot be read (" + ec.message() + ")";
        return false;
    }
    for (const fs::path& folder : folders) {
        const std::string setName = folder.filename().string();
        // The length limit keeps the conversion in range; a name such as "100" gives null and is
        // reported as an unknown set.
        const MultiPlayerSet* set =
            AllDigits(setName) && setName.size() <= 2 ? FindMultiPlayerSet(std::stoi(setName)) : nullptr;
        if (!set) {
            error = folder.string() + ": there is no multiplayer set " + setName;
            return false;
        }
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const int number = NumberOf(it->path().filename().string());
            if (number < 0) continue;
            MultiPlayerLevel level;
            level.set = set->set;
            level.chapter = set->chapter;
            level.mostPlayers = set->mostPlayers;
            level.number = number;
            level.source = it->path().string();
            level.rounds = (folder / (it->path().stem().string() + ".round")).string();
            levels.push_back(std::move(level));
        }
        if (ec) {
            error = folder.string() + ": the set's folder cannot be read (" + ec.message() + ")";
            return false;
        }
    }
    // The order follows the set's chapter and then the level's number, not the names of the set
    // folders.
    std::sort(levels.begin(), levels.end(), [](const MultiPlayerLevel& a, const MultiPlayerLevel& b) {
        return std::tie(a.chapter, a.number) < std::tie(b.chapter, b.number);
    });
    for (MultiPlayerLevel& level : levels) {
        ZBLevelFile file;
        if (!ReadLevelSource(level.source, file, error)) return false;
        level.levelFlags = file.header.levelFlags;
        level.theme = file.header.theme;
        // 0x30 covers the two ranking bits. Values 0x00 and 0x30 pass, while 0x10 or 0x20 alone is
        // refused, so MakeMultiPlayerTable can tell points from a race by testing for nonzero.
        const uint32_t ranking = level.levelFlags & 0x30;
        if (ranking != 0 && ranking != 0x30) {
            error = level.source + ": levelFlags " + std::to_string(level.levelFlags) +
                    ": the bits 0x10 and 0x20 are neither both clear (a race) nor both set (points)";
            return false;
        }
        if (file.hasTexts) ZBLevelFile::ToUtf8(file.name, level.name);
        for (const ZBLevelFile::Record& record : file.records) level.parts.push_back(record.id);
        if (!ReadRounds(level, error)) return false;
    }
    return true;
}

// An id without a name still gets a readable entry, such as "id 12". Only the leading "ZBWii" is
// cut, so "ZBWiiPart" would read "Part".
std::string KindName(uint32_t id) {
    const char* name = ZBWiiLevelBIN::GetIdName(id);
    if (!name) return "id " + std::to_string(id);
    std::string kind = name;
    return kind.compare(0, 5, "ZBWii") == 0 ? kind.substr(5) : kind;
}

// The theme's name and number ("ice (5)"), the number alone for no theme's.
std::string ThemeCell(uint32_t theme) {
    // The place in this list is the theme's number, so a new name belongs at its own index. A
    // number past the end, 9 or more, is shown as "(9)" without a name.
    static const char* const kThemes[] = {"Caribbean", "crystal", "desert",           "lava",     "green land",
                                          "ice",       "space",   "construction room", "help room"};
    const std::string number = "(" + std::to_string(theme) + ")";
    return theme < sizeof(kThemes) / sizeof(kThemes[0]) ? kThemes[theme] + (" " + number) : number;
}

// The times are printed as they stand in the level, so ReadTimes has to come first. Only the name
// goes through Cell, being free text from the level file. Fixed parts are read but have no column.
// Each row ends in a line break, which keeps the end marker on a line of its own.
std::string MakeTable(const std::vector<Level>& levels) {
    std::string table =
        "| chapter | level | name | theme | bin | solution | perfect time | bonus time |\n"
        "|---|---|---|---|---|---|---|---|\n";
    for (const Level& level : levels) {
        const std::string number = TwoDigits(level.number);
        table += "| " + std::to_string(level.chapter) + " | " + number + " | " +
                 (level.name.empty() ? std::string("(no name)") : Cell(level.name)) + " | " + ThemeCell(level.theme) +
                 " | " + Kinds(level.bin) + " | " +
                 Kinds(level.solved) + " | " + level.perfectTime + " s | " + level.bonusTime + " s |\n";
    }
    return table;
}

std::string MakeMultiPlayerTable(const std::vector<MultiPlayerLevel>& levels) {
    std::string table =
        "| set | chapter | level | name | theme | players | ranking | parts | rounds (players, seconds) |\n"
        "|---|---|---|---|---|---|---|---|---|\n";
    for (const MultiPlayerLevel& level : levels) {
        // The rounds stay in their file's order and share one cell, as in "1 player, 60 s; 2
        // players, 90 s".
        std::string rounds;
        for (const MultiPlayerRound& round : level.roundLines) {
            if (!rounds.empty()) rounds += "; ";
            rounds += std::to_string(round.players) + (round.players == 1 ? " player, " : " players, ") +
                      std::to_string(round.seconds) + " s";
        }
        table += "| " + std::to_string(level.set) + " | " + std::to_string(level.chapter) + " | " +
                 TwoDigits(level.number) + " | " + (level.name.empty() ? std::string("(no name)") : Cell(level.name)) +
                 " | " + ThemeCell(level.theme) + " | " + std::to_string(level.mostPlayers) + " | " +
                 ((level.levelFlags & 0x30) ? "points" : "race") + " | " + Kinds(level.parts) + " | " + rounds +
                 " |\n";
    }
    return table;
}

// Result and current are written only on success. The caller may pass null for current; otherwise
// it receives the old text between the markers, ready to be compared with the new table. The table
// has to end in a line break, or the end marker would join its last row.
bool ReplaceTable(const std::string& document, const std::string& table, std::string& result, std::string* current,
                  std::string& error, const char* begin, const char* end) {
    const std::vector<std::string> lines = Lines(document);
    std::vector<size_t> begins, ends;
    for (size_t i = 0; i < lines.size(); i++) {
        if (IsLine(lines[i], begin)) begins.push_back(i);
        if (IsLine(lines[i], end)) ends.push_back(i);
    }
    for (auto [found, marker] : {std::pair{&begins, begin}, std::pair{&ends, end}}) {
        if (found->size() != 1) {
            error = found->empty() ? std::string("it has no line ") + marker
                                   : "the line " + std::string(marker) + " is in it " +
                                         std::to_string(found->size()) + " times (lines " +
                                         std::to_string((*found)[0] + 1) + " and " + std::to_string((*found)[1] + 1) +
                                         ")";
            return false;
        }
    }
    if (ends[0] < begins[0]) {
        error = std::string("the line ") + end + " comes before the line " + begin;
        return false;
    }
    std::string before, between, after;
    for (size_t i = 0; i < lines.size(); i++) {
        (i <= begins[0] ? before : i < ends[0] ? between : after) += lines[i];
    }
    if (current) *current = between;
    result = before + table + after;
    return true;
}

}  // namespace ZBLevelTable
