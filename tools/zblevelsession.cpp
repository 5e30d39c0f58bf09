/*
 * Turns a command line into one engine session and one level command, which reads host files,
 * takes levels apart with ZBLevelFile and, for checks, sends them through the game's own importer.
 * RunCommand settles the arguments first and then builds a ZBLevelSession, whose constructor
 * brings the engine up and whose destructor takes it down. Check and Solve learn what the importer
 * objected to from the session's log: they note the log's length, import, and search what was
 * added. Problems are gathered as texts and reported together; the exit status is 0, 1 or, for
 * wrong arguments, 2.
 */
#include "tools/zblevelsession.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>
#include <utility>

#include "engine/app/level.h"
#include "engine/app/registration.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "game/app/registration.h"
#include "game/levels/zbwiiexportlevelbin.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/levels/zbwiiimportlevelbin.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/levels/zbwiilevelbin.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiibonusobject.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiirope.h"
#include "platform/os/os.h"
#include "tools/ovsfile.h"
#include "tools/zblevelfile.h"
#include "tools/zblevelsettings.h"
#include "tools/zbleveltable.h"

namespace zblevelsession {
// Levels are small; the engine's arenas need not be the console's.
const size_t kArenaSize = size_t(256) << 20;

// The caller picks the stream: the output for --help, the error stream after a wrong command line.
// The text states by hand what kCommands and RunCommand's switch tests enforce, so a change to
// either needs the same change here.
void Usage(FILE* out) {
    fputs("usage: zblevel [--disc DIR] COMMAND ARGUMENTS...\n"
          "Shows, takes apart, makes and checks level files (\"zbl\") through the game.\n"
          "Exit status: 0 done, 1 failed (the reason is on stderr), 2 wrong arguments.\n"
          "  zblevel show [--image] FILE                print the header, the settings, the name and\n"
          "                                             description, the type ids and each record\n"
          "  zblevel dump [--image] FILE OUT.json       write the level as JSON (tools/README.md)\n"
          "  zblevel build [--image] IN.json OUT.zbl... write the level each JSON describes (--image:\n"
          "                                             big-endian, whatever its \"order\")\n"
          "  zblevel check [--image] FILE               import the level through the game and export it\n"
          "                                             again; fail on unknown ids, a record where\n"
          "                                             reading stopped or a refused connection\n"
          "  zblevel verify FILE...                     for each level: dump it and build the dump\n"
          "                                             again, which must give the file's bytes, and\n"
          "                                             check it; one run for many levels\n"
          "  zblevel solve LEVEL.json SOLUTION.json SOLVED.zbl START.zbl...\n"
          "                                             write the level with its solution placed and\n"
          "                                             the level as a run starts it (its bin hidden),\n"
          "                                             for each group of four, and a line of counts;\n"
          "                                             refuse a solution the bin does not cover, a\n"
          "                                             part outside the area, two parts in one cell\n"
          "                                             or a connection that does not exist\n"
          "  zblevel table [--check] LEVELS INI DOC.md  write the levels table between DOC.md's marker\n"
          "                                             lines: each single-player level under LEVELS\n"
          "                                             (cC/NN.json with NN.solution.json), its bin's\n"
          "                                             and solution's parts and its times in INI\n"
          "                                             (--check: write nothing, fail when it differs)\n"
          "  zblevel table [--check] --multiplayer SETS DOC.md\n"
          "                                             write the multiplayer levels table between\n"
          "                                             DOC.md's own marker lines: each level under\n"
          "                                             SETS (<set>/NN.json with NN.round), its set,\n"
          "                                             ranking, parts and rounds\n"
          "  zblevel --help                             print this help and exit (also -h)\n"
          "  zblevel --version                          print the engine's version and exit\n"
          "--image: the level is the big-endian image of a profile slot or a message, not a\n"
          "(little-endian) level file.\n"
          "--disc DIR: the disc folder whose storages give the parts their models, as in the\n"
          "game (default: \"disc\" beside the program); \"check\" and \"solve\" fail on a part\n"
          "whose model does not load, since some parts make connection slots only then.\n",
          out);
}

// Count is either an exact number of paths or one of the sentinels below. RunCommand tests the
// sentinels before it compares the number itself.
struct Command {
    const char* Name;
    size_t Count;  // arguments after the switch; kOneOrMore for a list
};
// The sentinels sit at the top of size_t's range, where no real argument count can reach.
constexpr size_t kOneOrMore = size_t(-1);
// Pairs of arguments, one or more.
constexpr size_t kPairs = size_t(-2);
// Groups of four arguments, one or more.
constexpr size_t kQuads = size_t(-3);
// RunCommand finds a name here but chooses the method by comparing the name again, and a command
// that matches none of its branches runs as "build"; a new row therefore needs its own branch
// there. The 3 of "table" is the single-player form; with --multiplayer RunCommand asks for 2
// instead.
const Command kCommands[] = {{"show", 1},          {"dump", 2},     {"build", kPairs}, {"check", 1},
                             {"verify", kOneOrMore}, {"solve", kQuads}, {"table", 3}};

// The message passes through the engine's log device and so reaches ZBLevelSession::Log, which
// counts it and adds the "zblevel: " prefix. This needs a live session, which is why RunCommand
// writes its argument errors straight to the error stream. The message is an argument of "%s\n"
// and not the format itself, so a percent sign in a path does no harm.
void LogError(const std::string& message) {
    FString text = FOvsFileSystem::ToWidePath(message);
    FtLogf(FTextDevice::FORMAT_ERROR, L"%s\n", static_cast<const wchar_t*>(text));
}

// Asks the file system, so links and different spellings of one file compare equal. A path that
// does not exist or cannot be examined gives false, which is the usual case for an output not yet
// written.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

// The same file, or, where one does not exist yet, the same path spelt
// otherwise (two outputs to be written are compared so).
bool SamePath(const std::string& a, const std::string& b) {
    // The file system's answer comes first because it also sees hard links. When it says no, the
    // paths are made canonical as far as they exist and compared as paths; if one cannot be
    // resolved, only equal spelling counts.
    if (SameFile(a, b)) return true;
    std::error_code ec;
    const std::filesystem::path left = std::filesystem::weakly_canonical(a, ec);
    if (ec) return a == b;
    const std::filesystem::path right = std::filesystem::weakly_canonical(b, ec);
    return ec ? a == b : left == right;
}

// Several groups in one run (IN.json OUT.zbl pairs, or LEVEL SOLUTION SOLVED
// START groups): no group's output may be another group's input or another
// output, since a later group would read or replace what an earlier one
// wrote. The list is checked whole before anything is written; a group's
// own files are checked by its command. Logs and returns true on a clash.
bool OutputsClash(const std::vector<std::string>& given, size_t group, size_t firstOutput) {
    // Position within the group tells outputs from inputs. With pairs (group 2, firstOutput 1) the
    // indices 1 and 3 are outputs: "a.json x.zbl b.json x.zbl" clashes at i = 1, j = 3 as named
    // twice, and "a.json x.zbl x.zbl y.zbl" clashes at i = 1, j = 2 as also a source.
    for (size_t i = 0; i < given.size(); ++i) {
        if (i % group < firstOutput) continue;
        for (size_t j = 0; j < given.size(); ++j) {
            // Files of the same group are passed over, including i itself; Build and Solve compare
            // those before they write.
            if (j / group == i / group || !SamePath(given[i], given[j])) continue;
            LogError("the output " + given[i] +
                     (j % group < firstOutput ? " is also the source " + given[j] : " is named twice") +
                     "; nothing is written");
            return true;
        }
    }
    return false;
}

std::string Text(const std::wstring& text) {
    std::string utf8;
    ZBLevelFile::ToUtf8(text, utf8);
    return utf8;
}

// A byte string shown as hex, at most limit bytes and "..." after.
std::string ShortHex(const std::vector<uint8_t>& bytes, size_t limit) {
    // Exactly limit bytes are shown whole, so the dots appear only when something was left out.
    if (bytes.size() <= limit) return ZBLevelFile::Hex(bytes);
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(limit));
    return ZBLevelFile::Hex(head) + "...";
}

// The class name of an id for a listing.
std::string IdText(uint32_t id) {
    // An id without a name gives null, which must not reach the string concatenation.
    const char* name = ZBWiiLevelBIN::GetIdName(id);
    return std::to_string(id) + " " + (name ? name : "(no class)");
}

// Makes an unnamed engine object from its class. The caller holds a reference and hands it back
// with Release, as the uses below do, so an early return between the two would leak it.
template <typename T>
T* Construct() {
    return static_cast<T*>(FObject::StaticConstructObject(T::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
}

// Lines of a log text that hold the text.
std::vector<std::string> LinesWith(const std::wstring& text, const wchar_t* part) {
    // Cuts the text at its newlines; a last line without one runs to the end of the text. For
    // "a\nbc" the spans are 0 to 1 and 2 to 4. Matching lines are narrowed character by character
    // so that they can join the problem texts.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (line.find(part) != std::wstring::npos) lines.push_back(std::string(line.begin(), line.end()));
        start = end + 1;
    }
    return lines;
}

// On false the level may be partly filled, since Parse keeps what it read before the fault. The
// path is put in front of Parse's reason only; the reason of a failed file read is passed on as it
// came.
bool ReadLevel(const std::string& path, bool image, ZBLevelFile& level, std::string& error, int* fault) {
    std::vector<uint8_t> bytes;
    if (!FOvsFile::ReadHostFile(path, bytes, error)) return false;
    if (!level.Parse(bytes, !image, error, fault)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}
// The disc's folders whose storages the game searches, in its order.
const char* const kSearchPatterns[] = {"Banner/*.ovs", "Common/*.ovs", "UI/*.ovs", "Systems/*.ovs",
                                       "Themes/*.ovs", "Parts/*.ovs",  "Tools/*.ovs"};

// A problem for each part (record k, named by keyOf(k)) whose model did not
// load: the game reads a record with the part's model loaded, and some parts
// make connection slots only then.
void CheckModels(const ZBLevelSession& session, const std::vector<ZBWiiPart*>& parts,
                 const std::function<std::string(size_t)>& keyOf, std::vector<std::string>& problems) {
    // keyOf receives the index in this list, so the caller must pass parts in record order and
    // leave out those that a part made for itself; one extra entry would shift the names of the
    // records after it.
    for (size_t k = 0; k < parts.size(); k++) {
        // When the session could not use its disc folder at all, that fault explains the missing
        // model and is given as the reason. Otherwise the folder was usable and the part's own
        // storage is named as the cause.
        if (parts[k]->GetModel()) continue;
        const std::string why =
            session.GetDiscFault().empty()
                ? "its storage is missing from the disc folder " + session.GetDiscFolder() + " or cannot be read"
                : session.GetDiscFault();
        problems.push_back(keyOf(k) + ": " + static_cast<const char*>(parts[k]->GetClass()->GetName()) +
                           " has no model (" + why +
                           "); the game reads a part's record with its model loaded, and some parts make "
                           "connection slots only then, so this record is not read as the game reads it");
    }
}

// The level's area in world units: a part's position (its cell times its
// grid step from the grid's origin) must lie inside it.
constexpr float kAreaMinX = -7.5f;
constexpr float kAreaMaxX = 7.5f;
constexpr float kAreaMinY = 0.0f;
constexpr float kAreaMaxY = 11.5f;
// Lets rounding in cell times grid step pass at the edges: a part at x = 7.5005 still counts as
// inside, one at 7.502 does not.
constexpr float kAreaSlack = 1e-3f;

// Connectors lie between the parts they join: their cell says nothing.
bool PlacedByItsEnds(const ZBWiiPart* part) {
    // IsKindOf accepts derived classes too, so a new kind of rope or belt is covered without a
    // change here. CheckMerged leaves these parts out of both the area test and the shared cell
    // test, but still checks their connection words.
    return part->IsKindOf(ZBWiiLogicWire::StaticGetClass()) || part->IsKindOf(ZBWiiRope::StaticGetClass()) ||
           part->IsKindOf(ZBWiiBelt::StaticGetClass()) || part->IsKindOf(ZBWiiCable::StaticGetClass());
}

// Why a record's type id gives no part (empty when it gives one).
std::string ClassProblem(uint32_t id) {
    // Two things must hold: the id leads to a registered class, and that class is a ZBWiiPart. An
    // id with a known name but no such class is reported as not built yet, one without a name as
    // naming no class. The text has no key in it; Solve puts the part's key and ".class: " in
    // front.
    ZBWiiLevelBIN codec;
    FClass* found = codec.GetClassOfId(id);
    if (found && found->IsDerivedFrom(ZBWiiPart::StaticGetClass())) return "";
    const char* name = ZBWiiLevelBIN::GetIdName(id);
    return name ? std::string(name) + " is not built yet" : "type id " + std::to_string(id) + " names no class";
}

// The record number a log line of the importer names ("record 3 ..."), -1 none.
int RecordOfLine(const std::string& line) {
    // Only the first "record " in the line is looked at, and -1 is also the answer when no digit
    // follows it. For "record 12" the value goes from -1 to 1 to 12.
    size_t at = line.find("record ");
    if (at == std::string::npos) return -1;
    at += 7;
    int value = -1;
    // The bound keeps the number from overflowing an int: the largest value that may still grow is
    // 99999, which becomes at most 999999, and then the loop ends.
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && value < 100000) {
        value = (value < 0 ? 0 : value * 10) + (line[at] - '0');
        at++;
    }
    return value;
}
}  // namespace zblevelsession

// ---- log -----------------------------------------------------------------------------

ZBLevelSession::Log::Log(FILE* errors) : m_pErrors(errors), m_ErrorCount(0) { SetThreshold(FORMAT_WARNING); }

// Higher levels are less grave here: whatever lies beyond a warning is dropped, a warning is kept
// and printed, and only errors and graver levels raise the count.
void ZBLevelSession::Log::Serialize(FORMAT level, const wchar_t* text) {
    if (!text || level > FORMAT_WARNING) return;
    if (level <= FORMAT_ERROR) m_ErrorCount++;
    // The text is kept even when there is no stream to print to, because Check and CheckMerged
    // search it for the importer's messages.
    m_Text += text;
    if (!m_pErrors) return;
    std::string line = "zblevel: ";
    for (const wchar_t* c = text; *c; c++) line += static_cast<char>(*c);
    fputs(line.c_str(), m_pErrors);
    // Flushed at each message, so that it is already out if the engine should stop the program
    // later.
    fflush(m_pErrors);
}

// Must not run between the moment a check notes the log's length and the moment it cuts from
// there: substr throws when the noted start lies beyond the end of the shortened text.
void ZBLevelSession::Log::Clear() {
    m_Text.clear();
    m_ErrorCount = 0;
}

// ---- session -------------------------------------------------------------------------

ZBLevelSession::ZBLevelSession(FILE* errors, const std::string& disc) : m_Log(errors), m_Disc(disc) {
    // The order of these calls matters. The arena sizes are set before FtInit brings the engine
    // up, the storage's file source is in place before search patterns are added, and the game's
    // classes are registered on top of the engine's, before a command constructs anything. The
    // destructor undoes it roughly in reverse.
    OSSetArenaSizes(zblevelsession::kArenaSize, zblevelsession::kArenaSize);
    int familyCount = 0;
    const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
    // The engine receives pointers to this session's own log and file system, so neither may go
    // away before FtExit has run in the destructor.
    FtInit(L"zblevel", nullptr, &m_Log, &m_FileSystem, nullptr, families, familyCount);
    FStorage::StaticSetFileSource(&m_FileSystem);
    // The tool has no frame loop to finish background jobs: every loader
    // job runs at once.
    if (FObjectLoader* loader = FtGetObjectLoader()) loader->SetSynchronous(1);
    _ZBRegisterGameClasses();
    struct stat info;
    // A bad disc folder does not end the session. The reason is kept for CheckModels to give when
    // a part turns out to have no model, so commands that need no models can run without a disc.
    if (m_Disc.empty()) {
        m_DiscFault = "no disc folder is given";
    } else if (stat(m_Disc.c_str(), &info) != 0) {
        // errno still holds stat's reason here; a call put between the two could overwrite it.
        m_DiscFault = "the disc folder " + m_Disc + (errno == ENOENT ? " does not exist" : " cannot be examined (" +
                                                         std::string(strerror(errno)) + ")");
    } else if (!S_ISDIR(info.st_mode)) {
        m_DiscFault = "the disc folder " + m_Disc + " is not a folder";
    } else {
        std::error_code ec;
        // Made absolute and tidied, so the patterns do not depend on the working directory later.
        // A trailing slash would double the one added below, so "/games/disc/" becomes
        // "/games/disc"; the root "/" alone is left as it is.
        std::string whole = std::filesystem::absolute(m_Disc, ec).lexically_normal().string();
        if (ec) whole = m_Disc;
        while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
        for (const char* pattern : zblevelsession::kSearchPatterns) {
            FStorage::StaticAddSearchPattern(FOvsFileSystem::ToWidePath(whole + "/" + pattern));
        }
    }
}

// Looks beside the program itself and not in the working directory, through Linux's link to the
// running executable. If that link cannot be read, "disc" is taken relative to the working
// directory.
std::string ZBLevelSession::DefaultDiscFolder() {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("disc") : (program.parent_path() / "disc").string();
}

void ZBLevelSession::DiscFiles::FindFiles(const wchar_t* pattern, FTArray<FString>& names) {
    const std::string path = ToHostPath(pattern);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string match = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> found;
    std::error_code ec;
    // Uses the error code forms throughout, so a missing folder or a failed step ends the search
    // quietly and does not throw.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        const std::string name = it->path().filename().string();
        // A separate error code is used for the type test, so one entry that cannot be examined is
        // passed over without ending the loop through ec.
        if (it->is_regular_file(typeError) && fnmatch(match.c_str(), name.c_str(), 0) == 0) found.push_back(name);
    }
    // Directory order is up to the file system; sorting makes the order in which storages are
    // found the same on each machine.
    std::sort(found.begin(), found.end());
    for (const std::string& name : found) names.PushBack(ToWidePath(name));
}

// The storages are closed and their file source is taken away while the engine still runs, since
// the source points at a member of this session. FtExit comes last and may still use the log and
// file system, which are destroyed only after this body.
ZBLevelSession::~ZBLevelSession() {
    _ZBUnregisterGameClasses();
    FStorage::StaticExit();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
}

// Works in stages: take out --disc, answer --help and --version, find the command, sort switches
// from paths, check the count, and only then start the engine. A mistake found in the early stages
// therefore costs no start-up and prints the usage text with status 2.
int ZBLevelSession::RunCommand(const std::vector<std::string>& commandLine, FILE* out, FILE* errors) {
    using zblevelsession::Usage;
    // "--disc DIR" may stand anywhere; the rest is the command.
    std::vector<std::string> args;
    std::string disc;
    bool discGiven = false;
    for (size_t i = 0; i < commandLine.size(); i++) {
        if (commandLine[i] != "--disc") {
            args.push_back(commandLine[i]);
            continue;
        }
        // Refused when it comes a second time, stands last, or is followed by an empty argument.
        // Whatever else follows is taken as the folder, even if it looks like a switch.
        if (discGiven || i + 1 >= commandLine.size() || commandLine[i + 1].empty()) {
            fputs(discGiven ? "zblevel: --disc is given twice\n" : "zblevel: --disc needs a folder\n", errors);
            Usage(errors);
            return 2;
        }
        disc = commandLine[++i];
        discGiven = true;
    }
    if (!discGiven) disc = DefaultDiscFolder();
    // Recognised only as the sole argument left after --disc was taken out; "show --help" is not a
    // request for help and fails further down as an unknown switch.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        Usage(out);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        fprintf(out, "zblevel: %s\n", FtGetVersionText());
        return 0;
    }
    const zblevelsession::Command* command = nullptr;
    for (const zblevelsession::Command& known : zblevelsession::kCommands) {
        if (!args.empty() && args[0] == known.Name) command = &known;
    }
    std::vector<std::string> given;
    bool image = false, check = false, multiplayer = false;
    const bool table = command && std::string(command->Name) == "table";
    for (size_t i = 1; i < args.size(); i++) {
        // The switches come before the paths, each once.
        const bool leading = given.empty();
        // --image counts only directly after the command's name. Anywhere else it lands among the
        // paths, where the count or the unknown switch test below refuses it.
        if (args[i] == "--image" && i == 1) {
            image = true;
        } else if (args[i] == "--check" && leading && table && !check) {
            check = true;
        } else if (args[i] == "--multiplayer" && leading && table && !multiplayer) {
            multiplayer = true;
        } else {
            // Misplaced switches are gathered here on purpose, so that the tests below can name
            // them.
            given.push_back(args[i]);
        }
    }
    // The order of these tests matters: command is null for an unknown name, and the count tests
    // read through it. Setting it to null in the branches below marks a refusal for the common
    // exit that prints the usage.
    if (args.empty()) {
        fputs("zblevel: no command given\n", errors);
    } else if (!command) {
        fprintf(errors, "zblevel: unknown command \"%s\"\n", args[0].c_str());
    } else if (command->Count == zblevelsession::kOneOrMore   ? (given.empty() || image)
               : command->Count == zblevelsession::kPairs ? (given.empty() || given.size() % 2 != 0)
               : command->Count == zblevelsession::kQuads ? (given.empty() || given.size() % 4 != 0)
                                                          : given.size() != (multiplayer ? 2 : command->Count)) {
        // "verify" arrives here also when --image was given, since it reads level files only; for
        // pairs and groups of four the number must divide evenly, so three paths after "build" are
        // refused.
        fprintf(errors, "zblevel: wrong number of arguments for \"%s\"\n", command->Name);
        command = nullptr;
    } else {
        for (const std::string& arg : given) {
            // Two leading dashes mark an unknown switch; a path with a single dash is let through.
            if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
                fprintf(errors, "zblevel: unknown switch \"%s\"\n", arg.c_str());
                command = nullptr;
                break;
            }
        }
    }
    if (!command) {
        Usage(errors);
        return 2;
    }
    // The engine lives exactly as long as this object, so each return below shuts it down, after
    // the command's result has been computed.
    ZBLevelSession session(errors, disc);
    const std::string name = command->Name;
    if (name == "show") {
        int result = session.Show(given[0], image, out);
        fflush(out);
        return result;
    }
    if (name == "check") {
        int result = session.Check(given[0], image, out);
        fflush(out);
        return result;
    }
    if (name == "verify") {
        int result = session.Verify(given, out);
        fflush(out);
        return result;
    }
    if (name == "solve") {
        if (image) {
            fputs("zblevel: \"solve\" reads JSON sources and takes no --image\n", errors);
            Usage(errors);
            return 2;
        }
        // Checked across all groups before the first one is solved, so a clash leaves the files
        // untouched. Four paths make a group, and its outputs start at index 2.
        if (zblevelsession::OutputsClash(given, 4, 2)) return 1;
        // Each group is solved as if alone; the first that fails ends the run.
        int result = 0;
        // The bound i + 3 keeps the four accesses inside the list. Groups solved before a failing
        // one keep their written files.
        for (size_t i = 0; result == 0 && i + 3 < given.size(); i += 4) {
            result = session.Solve(given[i], given[i + 1], given[i + 2], given[i + 3], out);
        }
        fflush(out);
        return result;
    }
    if (name == "table") {
        if (image) {
            fputs("zblevel: \"table\" reads JSON sources and takes no --image\n", errors);
            Usage(errors);
            return 2;
        }
        int result = multiplayer ? session.MultiPlayerTable(given[0], given[1], check, out)
                                 : session.Table(given[0], given[1], given[2], check, out);
        fflush(out);
        return result;
    }
    if (name == "dump") return session.Dump(given[0], image, given[1]);
    // Several pairs are built in one run, each as if alone; the first that
    // fails ends the run.
    if (zblevelsession::OutputsClash(given, 2, 1)) return 1;
    // Pairs built before the failing one stay written; the status is that of the pair that failed.
    for (size_t i = 0; i + 1 < given.size(); i += 2) {
        const int result = session.Build(given[i], image, given[i + 1]);
        if (result != 0) return result;
    }
    return 0;
}

// Prints as much as Parse got out of the file even when it failed, so a damaged level can still be
// looked at. The reason then follows on the log and the result is 1.
int ZBLevelSession::Show(const std::string& path, bool image, FILE* out) {
    using zblevelsession::IdText;
    using zblevelsession::Text;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!FOvsFile::ReadHostFile(path, bytes, error)) {
        zblevelsession::LogError(error);
        return 1;
    }
    ZBLevelFile level;
    int fault = -1;
    const bool whole = level.Parse(bytes, !image, error, &fault);
    const ZBWiiLevelBIN::LevelHeader& h = level.header;
    fprintf(out, "%s: %s, %zu bytes\n", path.c_str(),
            image ? "level image (big-endian)" : "level file (little-endian)", bytes.size());
    // A shorter file has no complete header, and the fields would show defaults as if they had
    // been read.
    if (bytes.size() >= ZBWiiLevelBIN::HEADER_SIZE) {
        fprintf(out, "version %u, reserved %u %u, %u parts, data offset %u, name and description %u bytes (%zu packed)\n",
                h.version, h.reserved1, h.reserved2, h.partCount, h.dataOffset, level.textSize, level.packed.size());
        fprintf(out,
                "settings 0x%08x: theme %u, gravity %u, wind rotation %u, wind force %u, level setting %u, "
                "level flags 0x%02x\n",
                ZBWiiLevelBIN::PackSettings(h), h.theme, h.gravity, h.windRotation, h.windForce, h.levelSetting,
                h.levelFlags);
    }
    if (level.hasTexts) {
        fprintf(out, "name: \"%s\"\n", Text(level.name).c_str());
        fprintf(out, "description: \"%s\"\n", Text(level.description).c_str());
    } else if (whole || !level.packed.empty()) {
        // Printed only when the parse was whole or the packed block was read; otherwise the level
        // broke off earlier and nothing can be said about its texts. A size of 0 means there are
        // none, any other size that the block did not unpack.
        fprintf(out, level.textSize == 0 ? "no name and description\n"
                                         : "name and description: the block does not unpack to two texts\n");
    }
    if (!level.ids.empty()) {
        fputs("ids:", out);
        for (uint8_t id : level.ids) fprintf(out, " %s", IdText(id).c_str());
        fputs("\n", out);
    }
    for (size_t k = 0; k < level.records.size(); k++) {
        const ZBLevelFile::Record& r = level.records[k];
        // The offset is where the record starts in the file, which helps to find it in a hex
        // viewer. The bytes after the head are cut at 32 for the listing, while the printed count
        // is the full one.
        fprintf(out, "record %zu at %u: %s, cell %u %u, flags 0x%04x, %zu bytes after the head: %s\n", k, r.offset,
                IdText(r.id).c_str(), r.x, r.y, r.flags, r.rest.size(), zblevelsession::ShortHex(r.rest, 32).c_str());
    }
    if (whole) {
        fprintf(out, "trailing bytes: %zu\n", level.trailing.size());
        return 0;
    }
    zblevelsession::LogError(path + ": " + error);
    return 1;
}

// Unlike Show, a level that does not parse whole is refused, so the JSON never stands for only
// part of a file.
int ZBLevelSession::Dump(const std::string& path, bool image, const std::string& outPath) {
    if (zblevelsession::SameFile(path, outPath)) {
        zblevelsession::LogError("the output " + outPath + " is the level itself; nothing is written");
        return 1;
    }
    ZBLevelFile level;
    std::string error;
    if (!zblevelsession::ReadLevel(path, image, level, error, nullptr)) {
        zblevelsession::LogError(error);
        return 1;
    }
    // Each record by its settings where they give its bytes back.
    {
        // Must run before ToJson, which writes the records in whatever form they then have. A
        // record whose settings do not give its bytes back stays in the byte form.
        ZBLevelSettings settings;
        settings.Name(level);
    }
    std::string json = level.ToJson();
    if (!FOvsFile::WriteHostFile(outPath, json.data(), json.size(), error)) {
        zblevelsession::LogError(error);
        return 1;
    }
    return 0;
}

// Reads the JSON, turns named settings into record bytes and writes the level, in that order; the
// output is written only when each step before it succeeded.
int ZBLevelSession::Build(const std::string& path, bool image, const std::string& outPath) {
    if (zblevelsession::SameFile(path, outPath)) {
        zblevelsession::LogError("the output " + outPath + " is the description itself; nothing is written");
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!FOvsFile::ReadHostFile(path, bytes, error)) {
        zblevelsession::LogError(error);
        return 1;
    }
    ZBLevelFile level;
    if (!level.FromJson(std::string(bytes.begin(), bytes.end()), error)) {
        zblevelsession::LogError(path + ": " + error);
        return 1;
    }
    // Overrides the order given in the JSON. It is set before the named records are made into
    // bytes and before Write, so that the wide values all follow one order.
    if (image) level.little = false;
    {
        ZBLevelSettings settings;
        // Named records have no finished bytes until this is done, and Write needs them.
        if (!settings.Resolve(level, error)) {
            zblevelsession::LogError(path + ": " + error);
            return 1;
        }
    }
    std::vector<uint8_t> written = level.Write();
    if (!FOvsFile::WriteHostFile(outPath, written.data(), written.size(), error)) {
        zblevelsession::LogError(error);
        return 1;
    }
    return 0;
}

// Judges one level in three ways: whether its bytes parse, whether the importer reads it without
// complaint, and whether exporting it again gives the same records. Problems are collected and not
// returned at the first, so one run shows as many as it can. Verify calls this for each of its
// levels.
int ZBLevelSession::Check(const std::string& path, bool image, FILE* out) {
    using zblevelsession::Construct;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!FOvsFile::ReadHostFile(path, bytes, error)) {
        zblevelsession::LogError(error);
        return 1;
    }
    std::vector<std::string> problems;
    ZBLevelFile file;
    int fault = -1;
    const bool whole = file.Parse(bytes, !image, error, &fault);
    // A level that does not parse goes on to the importer all the same, whose messages may tell
    // more about the fault.
    if (!whole) problems.push_back(error);
    {
        ZBWiiLevelBIN codec;
        for (size_t k = 0; k < file.ids.size(); k++) {
            // An id without a class is reported with its name when it has one, to set a part that
            // is not built yet apart from a number that stands for nothing.
            if (codec.GetClassOfId(file.ids[k])) continue;
            const char* name = ZBWiiLevelBIN::GetIdName(file.ids[k]);
            problems.push_back("record " + std::to_string(k) + ": type id " + std::to_string(file.ids[k]) +
                               (name ? std::string(" (") + name + ", not built yet)" : std::string(" names no class")));
        }
    }

    // The level through the game's importer: a file as the game reads a
    // disc's, an image from a memory archive as a profile slot's.
    const size_t logStart = m_Log.GetText().size();
    FLevel* level = Construct<FLevel>();
    ZBWiiImportLevelBIN* importer = Construct<ZBWiiImportLevelBIN>();
    ZBWiiImportLevelBINOptions* options = Construct<ZBWiiImportLevelBINOptions>();
    FMemArchive source;
    // The importer takes a level file by its path, but an image only through a memory archive,
    // which the options carry. The archive is a local of this method, so it outlives the import.
    if (image) {
        source.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
        // An empty vector may have a null data pointer, so nothing is written for an empty file.
        if (!bytes.empty()) source.Write(bytes.data(), static_cast<unsigned int>(bytes.size()));
        source.Close();
        options->SetMemArchive(&source);
    }
    FString widePath = FOvsFileSystem::ToWidePath(path);
    importer->ImportObject(widePath, nullptr, FName::NONE, FName::NONE, level, image ? options : nullptr);
    importer->Release();
    options->Release();
    std::vector<ZBWiiPart*> parts;
    // Gathers every part of the level, including those that parts make for themselves; the summary
    // line prints this number, so it can be larger than the record count.
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (entity && entity->IsKindOf(ZBWiiPart::StaticGetClass())) parts.push_back(static_cast<ZBWiiPart*>(entity));
    }
    {
        // The parts with a record (not those a part makes for itself).
        ZBWiiLevelBIN codec;
        std::vector<ZBWiiPart*> recorded;
        for (ZBWiiPart* part : parts) {
            // A negative id means the class has no type id and so no record. Without this filter
            // the record numbers given to CheckModels would shift after each part of that kind.
            if (codec.GetIdOfClass(part->GetClass()) >= 0) recorded.push_back(part);
        }
        zblevelsession::CheckModels(*this, recorded, [](size_t k) { return "record " + std::to_string(k); },
                                    problems);
    }
    // Only what was logged since logStart belongs to this level; in a Verify run the log also
    // holds the levels before it.
    const std::wstring logged = m_Log.GetText().substr(logStart);
    for (const wchar_t* part : {L"ZBWiiImportLevelBIN: ", L"connection of slot", L"which the level does not hold"}) {
        for (const std::string& line : zblevelsession::LinesWith(logged, part)) {
            // Unknown ids are listed above already.
            if (line.find("names no part class") == std::string::npos) problems.push_back(line);
        }
    }

    // Exported again in the file's byte order, the ids and records must be
    // the file's (a version 2 level read whole; bytes behind it aside).
    ZBWiiExportLevelBIN* exporter = Construct<ZBWiiExportLevelBIN>();
    ZBWiiExportLevelBINOptions* exportOptions = Construct<ZBWiiExportLevelBINOptions>();
    FMemArchive target;
    // The exporter writes big-endian unless told to swap, so an image needs no flag and a level
    // file needs FLAG_SWAP; the comparison below only makes sense in the file's own order.
    target.Open(FArchive::FLAG_SAVING | (image ? 0u : uint32_t(FArchive::FLAG_SWAP)), 0, FName::NONE);
    exportOptions->targetArchive = &target;
    exportOptions->levelName = file.name.c_str();
    exportOptions->levelDesc = file.description.c_str();
    const int exported = exporter->ExportObject(level, L"check.zbl", exportOptions);
    exporter->Release();
    exportOptions->Release();
    // The records are compared only when nothing was wrong before: a refused or unread record
    // would change the export anyway and merely add a second message about the same cause.
    if (!exported) {
        problems.push_back("the level cannot be exported again");
    } else if (whole && problems.empty() && file.header.version == ZBWiiLevelBIN::VERSION) {
        const uint8_t* data = target.GetData();
        const size_t size = static_cast<size_t>(target.Size());
        // Takes the data offset from bytes 18 and 19 of the exported header, in the order it was
        // written. For an offset of 288 (0x0120) an image holds 01 20 and a level file 20 01. An
        // export shorter than 20 bytes has no such field and is compared from its start.
        const size_t offset = size >= 20 ? ((image ? (size_t(data[18]) << 8) | data[19] : (size_t(data[19]) << 8) | data[18])) : 0;
        // The header and the packed texts are left out on both sides by starting at each level's
        // own data offset, since packing the texts again may give a block of another length. The
        // minimum keeps the start inside the buffer.
        std::vector<uint8_t> again(data + std::min(offset, size), data + size);
        std::vector<uint8_t> original(bytes.begin() + file.header.dataOffset, bytes.end() - std::ptrdiff_t(file.trailing.size()));
        if (again != original) {
            size_t at = 0;
            while (at < again.size() && at < original.size() && again[at] == original[at]) at++;
            // Counts up to the first byte that differs, or to the end of the shorter side, and
            // adds the file's data offset so that the number is a position in the file itself.
            problems.push_back("exported again, the records differ from the file's at offset " +
                               std::to_string(file.header.dataOffset + at));
        }
    }

    // The level is emptied before its reference is given back, as CheckMerged does too; the part
    // pointers gathered above must not be followed after this, only their number is still used.
    level->Empty();
    level->Release();

    for (const std::string& problem : problems) zblevelsession::LogError(path + ": " + problem);
    fprintf(out, "%s: %u records, %zu parts read, %zu problems\n", path.c_str(), uint32_t(file.header.partCount),
            parts.size(), problems.size());
    return problems.empty() ? 0 : 1;
}

// Goes through all the levels even when some fail, so one run gives the full list. A level counts
// as failed once, whether its rebuilt bytes, its check or both went wrong.
int ZBLevelSession::Verify(const std::vector<std::string>& paths, FILE* out) {
    size_t failed = 0;
    // One set of settings for every level: the parts' models load once.
    ZBLevelSettings settings;
    for (const std::string& path : paths) {
        std::vector<uint8_t> bytes;
        std::string error;
        ZBLevelFile level;
        // The raw bytes are read separately because ReadLevel keeps its own to itself, and they
        // are what the rebuilt level is compared with.
        if (!FOvsFile::ReadHostFile(path, bytes, error) || !zblevelsession::ReadLevel(path, false, level, error, nullptr)) {
            zblevelsession::LogError(error);
            failed++;
            continue;
        }
        // What "dump" writes, read back as "build" reads it.
        settings.Name(level);
        const std::string json = level.ToJson();
        ZBLevelFile again;
        bool same = again.FromJson(json, error) && settings.Resolve(again, error);
        if (!same) {
            zblevelsession::LogError(path + ": its dump does not build again: " + error);
        } else if (again.Write() != bytes) {
            zblevelsession::LogError(path + ": its dump builds other bytes than the file's");
            same = false;
        }
        // Run even when the bytes differ, so that both kinds of fault are reported. Its summary
        // line goes out for each level.
        const bool checked = Check(path, false, out) == 0;
        if (!same || !checked) failed++;
    }
    if (failed) {
        fprintf(out, "%zu of %zu levels failed\n", failed, paths.size());
        return 1;
    }
    fprintf(out, "%zu levels: same bytes, checked\n", paths.size());
    return 0;
}

// A merged level read through the game's importer: every record must come
// in as a part inside the level's area, and every connection word must name
// a record and a slot that exist and be accepted. keyOf(k) names record k
// in its source ("level.json: parts[3]"). The problems are appended.
static void CheckMerged(ZBLevelSession& session, const std::string& path, const ZBLevelFile& file,
                        const std::function<std::string(size_t)>& keyOf, std::vector<std::string>& problems) {
    // Reads a level file that Solve has just written, so path must hold the same content as file.
    // The two are then compared record by record: file tells what was asked for, the imported
    // parts what the game made of it.
    ZBLevelSession::Log& log = session.GetLog();
    using zblevelsession::Construct;
    const size_t logStart = log.GetText().size();
    FLevel* level = Construct<FLevel>();
    ZBWiiImportLevelBIN* importer = Construct<ZBWiiImportLevelBIN>();
    importer->ImportObject(FOvsFileSystem::ToWidePath(path), nullptr, FName::NONE, FName::NONE, level, nullptr);
    importer->Release();
    // The parts with a type id, as the exporter takes them: a part that a
    // part makes for itself (the cannon's ball) has no record of its own.
    ZBWiiLevelBIN codec;
    std::vector<ZBWiiPart*> parts;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        // Stricter than in Check, where such parts are filtered later: here the list itself must
        // line up with file.records, because both are indexed with the same k below.
        if (entity && entity->IsKindOf(ZBWiiPart::StaticGetClass()) && codec.GetIdOfClass(entity->GetClass()) >= 0) {
            parts.push_back(static_cast<ZBWiiPart*>(entity));
        }
    }
    zblevelsession::CheckModels(session, parts, keyOf, problems);
    const std::wstring logged = log.GetText().substr(logStart);
    for (const std::string& line : zblevelsession::LinesWith(logged, L"ZBWiiImportLevelBIN: ")) {
        // A line that names a record is reported under that record's place in its source; one
        // without a number, or with a number beyond the records, is reported under the level's
        // path.
        const int record = zblevelsession::RecordOfLine(line);
        const std::string where =
            record >= 0 && size_t(record) < file.records.size() ? keyOf(size_t(record)) : path;
        problems.push_back(where + ": " + line);
    }
    // A logic part's connector list that the part cannot take.
    for (const wchar_t* part : {L"connector code", L"connector codes stated"}) {
        for (const std::string& line : zblevelsession::LinesWith(logged, part)) problems.push_back(path + ": " + line);
    }
    // Part k is taken to be record k only if both counts agree. If one record gave no part, the
    // later ones would be compared with the wrong parts, so the tests are left out then.
    if (parts.size() == file.records.size()) {
        std::vector<std::pair<uint32_t, size_t>> cells;  // x << 8 | y, record
        for (size_t k = 0; k < parts.size(); k++) {
            ZBWiiPart* part = parts[k];
            const ZBLevelFile::Record& record = file.records[k];
            const std::string key = keyOf(k);
            // The position comes from the imported part and not from the cell numbers, because the
            // grid step and origin depend on the part.
            if (!zblevelsession::PlacedByItsEnds(part)) {
                const FVector3& at = part->GetPosition();
                // Written as the negation of "inside", so a position that is not a number is
                // reported too: every comparison with it is false.
                if (!(at.x >= zblevelsession::kAreaMinX - zblevelsession::kAreaSlack &&
                      at.x <= zblevelsession::kAreaMaxX + zblevelsession::kAreaSlack &&
                      at.y >= zblevelsession::kAreaMinY - zblevelsession::kAreaSlack &&
                      at.y <= zblevelsession::kAreaMaxY + zblevelsession::kAreaSlack)) {
                    char text[160];
                    snprintf(text, sizeof(text),
                             ".cell: [%u, %u] puts the part at (%g, %g), outside the level's area (x -7.5 to 7.5, "
                             "y 0 to 11.5)",
                             record.x, record.y, double(at.x), double(at.y));
                    problems.push_back(key + text);
                }
                // Packs the cell into one number to compare: [3, 5] becomes 3 * 256 + 5 = 773.
                const uint32_t cell = (record.x << 8) | record.y;
                for (const auto& [other, first] : cells) {
                    if (other == cell) {
                        problems.push_back(key + ".cell: [" + std::to_string(record.x) + ", " +
                                           std::to_string(record.y) + "] is also the cell of " + keyOf(first));
                        // One message for each part is enough: with three parts in a cell, the
                        // second and the third each name the first.
                        break;
                    }
                }
                cells.emplace_back(cell, k);
            }
            // The connection words close the record, one per written slot.
            std::vector<int> written;
            // Not every slot has a word in the record, so the numbers of those that do are kept;
            // word w belongs to slot written[w], which need not be slot w.
            for (int j = 0; j < part->GetConnectSlotCount(); j++) {
                if (part->IsSlotWritten(j)) written.push_back(j);
            }
            // Also guards the subtraction below, which would wrap around to a huge offset if the
            // record were shorter than its words.
            if (record.rest.size() < 2 * written.size()) {
                problems.push_back(key + ".rest: " + std::to_string(record.rest.size()) +
                                   " bytes cannot hold the connection words of " + std::to_string(written.size()) +
                                   " slots");
                continue;
            }
            // The words are found from the end because the class's tail before them has no fixed
            // length. With 10 bytes and 2 written slots they start at byte 6 and take 6 to 7 and 8
            // to 9.
            const size_t wordsAt = record.rest.size() - 2 * written.size();
            for (size_t w = 0; w < written.size(); w++) {
                const uint8_t a = record.rest[wordsAt + 2 * w], b = record.rest[wordsAt + 2 * w + 1];
                // The low byte names the partner record, the high byte its slot. In a
                // little-endian level the bytes 02 01 give 0x0102: slot 1 of record 2. The value
                // 0xFF as partner means the slot is not connected.
                const uint32_t word = file.little ? uint32_t(a) | uint32_t(b) << 8 : uint32_t(a) << 8 | b;
                const uint32_t partner = word & 0xFF, slot = word >> 8;
                if (partner == 0xFF) continue;
                const std::string which = key + ".rest: the connection of slot " + std::to_string(written[w]);
                // This bound must be tested first, since the branches after it index parts with
                // partner.
                if (partner >= parts.size()) {
                    problems.push_back(which + " names record " + std::to_string(partner) +
                                       ", which the level does not hold");
                } else if (int(slot) >= parts[partner]->GetConnectSlotCount()) {
                    problems.push_back(which + " names slot " + std::to_string(slot) + " of " + keyOf(partner) +
                                       " (" + static_cast<const char*>(parts[partner]->GetClass()->GetName()) +
                                       "), which has " + std::to_string(parts[partner]->GetConnectSlotCount()) +
                                       " slots");
                } else if (part->GetConnectSlotPart(written[w]) != parts[partner]) {
                    // Partner and slot both exist, yet after the import the slot does not hold
                    // that part, so the game did not make the connection.
                    problems.push_back(which + " to slot " + std::to_string(slot) + " of " + keyOf(partner) +
                                       " is refused by the game");
                }
            }
        }
    } else if (problems.empty()) {
        // Added only when nothing else was reported; otherwise the messages above already tell why
        // parts are missing.
        problems.push_back(path + ": " + std::to_string(parts.size()) + " of " + std::to_string(file.records.size()) +
                           " parts are read");
    }
    level->Empty();
    level->Release();
}

// Builds two levels from one source: the fixed parts with the solution's parts, and the fixed
// parts alone. The classes and the bin are checked first without writing; after that the levels
// are written and read back through the importer. Problems found in either stage are reported
// together at the end, and both outputs are then removed.
int ZBLevelSession::Solve(const std::string& levelPath, const std::string& solutionPath, const std::string& solvedPath,
                          const std::string& startPath, FILE* out) {
    using zblevelsession::LogError;
    using zblevelsession::SameFile;
    for (const std::string& output : {solvedPath, startPath}) {
        if (SameFile(output, levelPath) || SameFile(output, solutionPath)) {
            LogError("the output " + output + " is one of the sources; nothing is written");
            return 1;
        }
    }
    // Compares the spelling as well, because SameFile says no as long as neither output exists.
    if (solvedPath == startPath || SameFile(solvedPath, startPath)) {
        LogError("the two outputs are one file " + solvedPath + "; nothing is written");
        return 1;
    }
    ZBLevelFile level, solution;
    // Both sources go through the same steps; only the form of the JSON differs. Settings are
    // resolved here so that the records merged later already carry their bytes.
    for (auto [path, file, solutionForm] :
         {std::tuple{&levelPath, &level, false}, std::tuple{&solutionPath, &solution, true}}) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!FOvsFile::ReadHostFile(*path, bytes, error)) {
            LogError(error);
            return 1;
        }
        const std::string text(bytes.begin(), bytes.end());
        if (!(solutionForm ? file->FromSolutionJson(text, error) : file->FromJson(text, error))) {
            LogError(*path + ": " + error);
            return 1;
        }
        ZBLevelSettings settings;
        if (!settings.Resolve(*file, error)) {
            LogError(*path + ": " + error);
            return 1;
        }
    }
    std::vector<std::string> problems;
    auto key = [](const std::string& path, size_t k) { return path + ": parts[" + std::to_string(k) + "]"; };
    // The fixed parts come first, the bin (the loose parts) after them.
    size_t fixedCount = level.records.size();
    // Finds where the bin begins. fixedCount starts at the record count, which stands for "no
    // loose part seen yet"; with the flags fixed, fixed, loose, loose it becomes 2. A fixed part
    // after that point is a problem, since the levels below are cut at fixedCount.
    for (size_t k = 0; k < level.records.size(); k++) {
        const ZBLevelFile::Record& record = level.records[k];
        const std::string missing = zblevelsession::ClassProblem(record.id);
        if (!missing.empty()) problems.push_back(key(levelPath, k) + ".class: " + missing);
        const bool loose = (record.flags & ZBWiiPart::PART_LOOSE) != 0;
        if (loose && fixedCount == level.records.size()) {
            fixedCount = k;
        } else if (!loose && fixedCount < k) {
            problems.push_back(key(levelPath, k) + ".flags: a fixed part after the bin's first part parts[" +
                               std::to_string(fixedCount) + "]; the fixed parts come first");
        }
    }
    size_t bonusCount = 0;
    // Bonus objects are counted among the fixed parts only; the number serves just the summary
    // line.
    for (size_t k = 0; k < fixedCount; k++) {
        ZBWiiLevelBIN codec;
        FClass* found = codec.GetClassOfId(level.records[k].id);
        if (found && (found == ZBWiiBonusObject::StaticGetClass() || found->IsDerivedFrom(ZBWiiBonusObject::StaticGetClass()))) bonusCount++;
    }
    // Each solution part takes a part of its class from the bin.
    std::vector<std::pair<FClass*, size_t>> bin;  // class, parts left
    // Counts the bin by class and not by type id, so the solution is matched by what the parts
    // are. A record without a class is counted under null, but has already been reported above.
    for (size_t k = fixedCount; k < level.records.size(); k++) {
        ZBWiiLevelBIN codec;
        FClass* found = codec.GetClassOfId(level.records[k].id);
        auto it = std::find_if(bin.begin(), bin.end(), [found](const auto& entry) { return entry.first == found; });
        if (it == bin.end()) {
            bin.emplace_back(found, 1);
        } else {
            it->second++;
        }
    }
    // Uses up the bin: with two parts of a class in it, the count goes 2, 1, 0 and a third such
    // part in the solution is refused. Parts left over in the bin are no problem.
    for (size_t j = 0; j < solution.records.size(); j++) {
        ZBLevelFile::Record& record = solution.records[j];
        const std::string missing = zblevelsession::ClassProblem(record.id);
        if (!missing.empty()) {
            problems.push_back(key(solutionPath, j) + ".class: " + missing);
            continue;
        }
        // The solution need not say that its parts are loose; the flag is set here, so the solved
        // level holds them as parts from the bin.
        record.flags |= ZBWiiPart::PART_LOOSE;
        ZBWiiLevelBIN codec;
        FClass* found = codec.GetClassOfId(record.id);
        auto it = std::find_if(bin.begin(), bin.end(), [found](const auto& entry) { return entry.first == found; });
        if (it == bin.end() || it->second == 0) {
            problems.push_back(key(solutionPath, j) + ".class: " + static_cast<const char*>(found->GetName()) +
                               ": the bin of " + levelPath + " has no more of it");
        } else {
            it->second--;
        }
    }
    // Nothing is written while the sources themselves are at fault, and the merging below relies
    // on the order of fixed and loose parts that was just checked.
    if (problems.empty()) {
        ZBLevelFile solved = level, start = level;
        solved.records.resize(fixedCount);
        start.records.resize(fixedCount);
        // Solution part j becomes record fixedCount + j of the solved level. The connection words
        // name records by number, so those in the solution must count in the merged level.
        solved.records.insert(solved.records.end(), solution.records.begin(), solution.records.end());
        solved.ids.clear();
        start.ids.clear();
        // The ids stand in the file apart from the records, one for each, so they must be made
        // anew whenever the list of records changes.
        for (const ZBLevelFile::Record& record : solved.records) solved.ids.push_back(uint8_t(record.id));
        for (const ZBLevelFile::Record& record : start.records) start.ids.push_back(uint8_t(record.id));
        // Bytes behind the last record belonged to the source level and are not carried over into
        // the merged ones.
        solved.trailing.clear();
        start.trailing.clear();
        // Turns a record number of a merged level back into its place in the source: with 5 fixed
        // parts, record 3 is parts[3] of the level and record 7 is parts[2] of the solution.
        const std::function<std::string(size_t)> keyOf = [&](size_t k) {
            return k < fixedCount ? key(levelPath, k) : key(solutionPath, k - fixedCount);
        };
        // The level as the disc holds it (its bin too) is written first in
        // the solved level's place and read as the game reads it; then the
        // two merged levels.
        ZBLevelFile whole = level;
        whole.trailing.clear();
        const std::function<std::string(size_t)> levelKey = [&](size_t k) { return key(levelPath, k); };
        // The solved path is used twice, and the order matters: the whole level must be checked
        // before the solved one replaces it, so that the solved level is what remains in the file.
        for (auto [file, path, keys] : {std::tuple{&whole, &solvedPath, &levelKey},
                                        std::tuple{&solved, &solvedPath, &keyOf},
                                        std::tuple{&start, &startPath, &keyOf}}) {
            std::vector<uint8_t> bytes = file->Write();
            std::string error;
            if (!FOvsFile::WriteHostFile(*path, bytes.data(), bytes.size(), error)) {
                problems.push_back(error);
                break;
            }
            // A level with problems does not stop the loop, so the later ones are read as well;
            // only a failed write does.
            CheckMerged(*this, *path, *file, *keys, problems);
        }
        // The start level's problems are the solved level's own again.
        std::vector<std::string> unique;
        // Keeps the first of each message and its order. The fixed parts are imported up to three
        // times, so one fault in them would otherwise be shown as often.
        for (const std::string& problem : problems) {
            if (std::find(unique.begin(), unique.end(), problem) == unique.end()) unique.push_back(problem);
        }
        problems.swap(unique);
    }
    if (!problems.empty()) {
        for (const std::string& problem : problems) LogError(problem);
        // No output may stay behind that did not pass. Files of the same names from an earlier run
        // go too, and a missing file is no error here.
        std::error_code ignored;
        std::filesystem::remove(solvedPath, ignored);
        std::filesystem::remove(startPath, ignored);
        return 1;
    }
    fprintf(out, "%s: %zu fixed parts, %zu in the bin, %zu in the solution, %zu bonus objects\n", levelPath.c_str(),
            fixedCount, level.records.size() - fixedCount, solution.records.size(), bonusCount);
    return 0;
}

// Gathers the single-player levels and their times, then leaves comparing and writing to
// WriteTable, which both kinds of table share.
int ZBLevelSession::Table(const std::string& levelsDir, const std::string& iniPath, const std::string& documentPath,
                          bool check, FILE* out) {
    using zblevelsession::LogError;
    std::vector<ZBLevelTable::Level> levels;
    std::string error;
    if (!ZBLevelTable::ReadLevels(levelsDir, levels, error) || !ZBLevelTable::ReadTimes(iniPath, levels, error)) {
        LogError(error);
        return 1;
    }
    // An empty list is refused, so that a wrong folder cannot replace the table in the document
    // with an empty one.
    if (levels.empty()) {
        LogError(levelsDir + ": no single-player level (cC/NN.json) in it");
        return 1;
    }
    // Each file that was read is listed, so WriteTable can refuse a document that is one of them.
    std::vector<std::string> sources{iniPath};
    for (const ZBLevelTable::Level& level : levels) {
        sources.push_back(level.source);
        sources.push_back(level.solution);
    }
    // The last text of the kind is the command line that makes the table again; WriteTable shows
    // it when --check finds a difference.
    return WriteTable(documentPath, sources, ZBLevelTable::MakeTable(levels),
                      {"levels table", ZBLevelTable::kBeginMarker, ZBLevelTable::kEndMarker,
                       "zblevel table " + levelsDir + " " + iniPath + " " + documentPath},
                      levels.size(), check, out);
}

// Works as Table does, with a rounds file in place of the solution and no times to read. Its own
// pair of markers lets both tables stand in one document.
int ZBLevelSession::MultiPlayerTable(const std::string& setsDir, const std::string& documentPath, bool check,
                                     FILE* out) {
    using zblevelsession::LogError;
    std::vector<ZBLevelTable::MultiPlayerLevel> levels;
    std::string error;
    if (!ZBLevelTable::ReadMultiPlayerLevels(setsDir, levels, error)) {
        LogError(error);
        return 1;
    }
    if (levels.empty()) {
        LogError(setsDir + ": no multiplayer level (<set>/NN.json) in it");
        return 1;
    }
    std::vector<std::string> sources;
    for (const ZBLevelTable::MultiPlayerLevel& level : levels) {
        sources.push_back(level.source);
        sources.push_back(level.rounds);
    }
    return WriteTable(documentPath, sources, ZBLevelTable::MakeMultiPlayerTable(levels),
                      {"multiplayer levels table", ZBLevelTable::kMultiPlayerBeginMarker,
                       ZBLevelTable::kMultiPlayerEndMarker,
                       "zblevel table --multiplayer " + setsDir + " " + documentPath},
                      levels.size(), check, out);
}

// Puts the new table in memory first and compares it with the one in the document. The file is
// touched only if the two differ and check is off.
int ZBLevelSession::WriteTable(const std::string& documentPath, const std::vector<std::string>& sources,
                               const std::string& table, const TableKind& kind, size_t count, bool check, FILE* out) {
    using zblevelsession::LogError;
    std::string error;
    // The document is written in place: never over a source, whatever
    // its spelling.
    for (const std::string& source : sources) {
        if (zblevelsession::SameFile(documentPath, source)) {
            LogError("the document " + documentPath + " is the source " + source + "; nothing is written");
            return 1;
        }
    }
    std::vector<uint8_t> bytes;
    if (!FOvsFile::ReadHostFile(documentPath, bytes, error)) {
        LogError(error);
        return 1;
    }
    const std::string document(bytes.begin(), bytes.end());
    std::string result, current;
    // Gives back the whole new document and also the table it holds now. The error names the
    // document, since a missing marker line is a fault there and not in the levels.
    if (!ZBLevelTable::ReplaceTable(document, table, result, &current, error, kind.begin, kind.end)) {
        LogError(documentPath + ": " + error + "; nothing is written");
        return 1;
    }
    // Tested before check is looked at, so an unchanged table is never written and the file keeps
    // its time stamp.
    if (current == table) {
        fprintf(out, "%s: the %s is up to date (%zu levels)\n", documentPath.c_str(), kind.what, count);
        return 0;
    }
    if (check) {
        // The first line that differs, as the document has it and as the
        // sources give it.
        size_t at = 0, line = 1;
        // Stops at the first character that differs, or at the end of the shorter text, and counts
        // the newlines passed; the line number is thus counted within the table and not within the
        // document.
        while (at < current.size() && at < table.size() && current[at] == table[at]) {
            if (current[at] == '\n') line++;
            at++;
        }
        // Gives the whole line around a position. In "ab\ncd\n" position 4 finds the newline at 2,
        // starts at 3, ends at 5 and gives "cd". The search begins one before the position, so a
        // position on a newline still gives the line it ends, and one at the end of the text gives
        // an empty line.
        auto lineAt = [](const std::string& text, size_t at) {
            const size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
            const size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
            const size_t end = text.find('\n', from);
            return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        };
        LogError(documentPath + ": the " + kind.what + " differs from the levels' sources at its line " +
                 std::to_string(line) + ": it has \"" + lineAt(current, at) + "\", the sources give \"" +
                 lineAt(table, at) + "\"; make it again with: " + kind.command);
        return 1;
    }
    // Writes the full document, not just the table, so the text outside the markers comes from the
    // copy read above.
    if (!FOvsFile::WriteHostFile(documentPath, result.data(), result.size(), error)) {
        LogError(error);
        return 1;
    }
    fprintf(out, "%s: the %s written (%zu levels)\n", documentPath.c_str(), kind.what, count);
    return 0;
}
