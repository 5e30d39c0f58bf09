// Entry point of the game program: brings the engine up, runs the game's
// frame loop and brings the engine down.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/system/str.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/input/inputdevice.h"
#include "engine/app/registration.h"
#include "engine/core/import.h"
#include "engine/core/object.h"
#include "engine/core/storage.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/filesystemwii.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevicewii.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/registration.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiplaymode.h"
#include "game/tutorials/zbwiitutorialmodecontroller.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/parts/zbwiipart.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiibanner.h"
#include "game/data/zbwiiprofile.h"
#include "game/services/zbwiic24manager.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextmplogin.h"
#include "game/ui/zbwiiuicontexttooltip.h"
#include "platform/ax/axhost.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gxhost.h"
#include "platform/hostio/hostio.h"
#include "platform/hostio/savelock.h"
#include "platform/kpad/kpad.h"
#include "platform/kpad/kpadscript.h"
#include "platform/nand/nand.h"
#include "platform/nwc24/nwc24.h"
#include "platform/os/os.h"
#include "platform/os/ossystem.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "platform/vi/viframe.h"
#include "platform/os/osalarm.h"
#include "platform/wenc/wenc.h"
#include "platform/window/window.h"
#include "platform/wpad/wpad.h"

// The built-in storage "Intro", made from content/ at build time.
extern const unsigned char g_IntroImage[];
extern const std::size_t g_IntroImageSize;

namespace {
// Where a level given with --level lies on the disc for the run.
const char* const kLevelDiscPath = "/Levels/run/00.zbl";
const wchar_t* const kLevelDiscPathWide = L"Levels/run/00.zbl";
// How long a replay's step waits between two looks at the loader. The loader
// threads take a pass every few microseconds; a look costs the main thread a
// wake-up and a Tick, so a millisecond keeps the waiting cheap for a replay
// that loads its level's storages for a second or more.
constexpr int64_t kLoaderWaitMicroseconds = 1000;

// Where the game's storages are searched on the disc.
const wchar_t* const kSearchPatterns[] = {
    L"Banner/*.ovs", L"Common/*.ovs", L"UI/*.ovs", L"Systems/*.ovs", L"Themes/*.ovs", L"Parts/*.ovs", L"Tools/*.ovs",
};

// The switches, in the order the usage lists them. The README and the run
// script list the same; a test compares them with this usage.
struct Switch {
    const char* Name;
    const char* Value;  // null for a switch without a value
    const char* Text;
};
const Switch kSwitches[] = {
    {"--disc", "DIR", "the disc folder (default: \"disc\" beside the program)"},
    {"--save", "DIR", "the save folder (default: $XDG_DATA_HOME/zbwii/save, else\n"
                      "~/.local/share/zbwii/save); of a missing DIR only the last\n"
                      "level is created"},
    {"--frames", "N", "end after N steps, 1 to 2147483647 (default: run until\n"
                      "interrupted)"},
    {"--fast", nullptr, "one step per pass of the loop, without waiting for the clock"},
    {"--window", nullptr, "show the game in a window: the frame on show, the mouse and\n"
                          "keys as remote 0 (unless --input), the sound (default:\n"
                          "headless; the keys are in the README)"},
    {"--profile", "N", "play as profile N, 0 to 4, as if it had been chosen: the\n"
                       "save data is made when missing and the progress kept in\n"
                       "the save folder; without --level the run shows the\n"
                       "profile's main menu (default: none chosen)"},
    {"--aspect", "4:3|16:9", "the console's aspect setting (default: 4:3)"},
    {"--tv", "ntsc|pal|mpal|eurgb60", "the television format (default: ntsc)"},
    {"--input", "SCRIPT", "the four remotes, scripted (default: none connected)"},
    {"--rumble-log", "FILE", "write \"STEP REMOTE on|off\" per motor change (default: none)"},
    {"--input-trace", "FILE", "write each step's device events, \"STEP DEVICE TYPE INDEX\n"
                              "VALUE\" (default: none)"},
    {"--screenshot", "FILE", "write the frame on show after the last step as a PNG picture\n"
                             "(default: none)"},
    {"--audio", "FILE", "write the television's sound of the run as a WAV file\n"
                        "(16-bit stereo, 32000 Hz; default: none)"},
    {"--sound-check", "NAME[:REMOTE]", "play the sample NAME of \"Intro\" at the first step,\n"
                                       "on the television or on the speaker of REMOTE, 0 to 3\n"
                                       "(connect it with --input; default: none)"},
    {"--speaker-audio", "PREFIX", "write the sound sent to each remote's speaker as\n"
                                  "PREFIXn.wav, n the remote (16-bit mono, 6000 Hz; default:\n"
                                  "none)"},
    {"--level", "FILE", "load the level FILE in the editor and start its simulation,\n"
                        "skipping the front end; the level's report line ends the\n"
                        "run (default: the front end)"},
    {"--mode", "sp|mp|editor", "the mode of the --level run: sp plays FILE as a\n"
                               "single-player level, from its task with FILE's name and\n"
                               "description; mp as a multiplayer level, from its task\n"
                               "and the countdown, the players seated (default: editor)"},
    {"--players", "N", "the players of a --mode mp run, 1 to 4: remotes 0 to N - 1\n"
                       "play on seats 0 to N - 1 (default: 1)"},
    {"--tutorial", "N", "play tutorial N, 1 to 3, in the single-player mode under its\n"
                        "script, skipping the front end: on the disc's level\n"
                        "Levels/sp/c1/0N-1.zbl, or on FILE with --level (--mode, if\n"
                        "given, must be sp); the tutorial's report line ends the run\n"
                        "(default: none)"},
    {"--level-trace", "FILE", "write after each step of the level one line per part,\n"
                              "\"STEP INDEX CLASS X Y ANGLE\" (default: none)"},
    {"--log", "FILE", "append the whole log to FILE too (default: the log goes to\n"
                      "stdout only; error lines also go to stderr)"},
    {"--help", nullptr, "print this help and exit (also -h)"},
    {"--version", nullptr, "print the engine's version and exit"},
};

// What the report channel carries before main (the greeting of the engine's
// built-in log device) is held back: a run writes it first, while the help
// and version texts stand alone on stdout.
std::string g_EarlyReports;
void HoldReport(const char* text, void*) { g_EarlyReports += text; }
[[maybe_unused]] const int g_HoldReportsSet = (OSSetReportSink(HoldReport, nullptr), 0);

void Usage(FILE* out) {
    fputs("usage: zbwii [SWITCH...]\n"
          "Runs the game headless on its built-in storage and its disc folder; the log\n"
          "goes to stdout. Exit status: 0 after a normal run; 1 when the run failed, a\n"
          "save or an output (a FILE below or standard output) could not be written,\n"
          "each named on stderr after the shut-down; 2, before anything starts, for a\n"
          "wrong switch, an input script or a level that cannot be read, a script that\n"
          "is wrong, a save folder in use by another run, or an output refused: one that\n"
          "is the same file as an input or another output, lies in the save or disc\n"
          "folder, exists and is no regular file (a device is written in place, except\n"
          "by --screenshot and --level-trace), or cannot be made. The script's form and\n"
          "the output lines are in the README.\n",
          out);
    // The column where the switches' texts start; a text of several lines
    // continues under its first line.
    const int kTextColumn = 29;
    const std::string kContinuation = "\n" + std::string(kTextColumn, ' ');
    for (const Switch& entry : kSwitches) {
        std::string head = std::string(entry.Name) + (entry.Value ? std::string(" ") + entry.Value : "");
        std::string text = entry.Text;
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += kContinuation.size()) {
            text.replace(at, 1, kContinuation);
        }
        fprintf(out, "  %-*s %s\n", kTextColumn - 3, head.c_str(), text.c_str());
    }
}

struct Options {
    const char* disc = nullptr;
    const char* save = nullptr;
    int64_t frames = -1;  // no end
    int profile = -1;     // none chosen
    bool fast = false;
    bool window = false;  // the picture, remote 0 and the sound in a window
    uint8_t aspect = SC_ASPECT_RATIO_4x3;
    VITVFormat tv = VI_NTSC;
    uint8_t euRgb60 = 0;
    const char* input = nullptr;       // remote script
    const char* rumbleLog = nullptr;   // "STEP REMOTE on|off" per motor change
    const char* inputTrace = nullptr;  // "STEP DEVICE TYPE INDEX VALUE" per device event
    const char* log = nullptr;         // a copy of the whole log
    const char* screenshot = nullptr;  // the frame on show after the last step
    const char* audio = nullptr;       // the television's sound of the whole run
    const char* soundCheck = nullptr;  // a sample of "Intro" played at the first step
    std::string soundCheckName;        // its name, without the remote
    int soundCheckRemote = -1;         // the remote whose speaker plays it; -1 the television
    const char* level = nullptr;       // a level file run in the editor
    const char* mode = nullptr;        // the mode of the level run: "sp", "mp" or "editor"
    int players = 0;                   // the players of a multiplayer run; 0 not given
    const char* levelTrace = nullptr;  // "STEP INDEX CLASS X Y ANGLE" per part and step
    int tutorial = 0;                  // 1 to 3: the tutorial played; 0 none
    const char* speakerAudio = nullptr;  // the prefix of the speakers' WAV files
    std::string speakerFiles[4];         // PREFIXn.wav for remote n
};

// The value of --sound-check: NAME, or NAME:REMOTE with REMOTE 0 to 3.
bool ParseSoundCheck(const char* value, Options* options) {
    std::string text = value;
    size_t colon = text.rfind(':');
    options->soundCheckName = text.substr(0, colon);
    options->soundCheckRemote = -1;
    if (colon != std::string::npos) {
        std::string remote = text.substr(colon + 1);
        if (remote.size() != 1 || remote[0] < '0' || remote[0] > '3') return false;
        options->soundCheckRemote = remote[0] - '0';
    }
    return !options->soundCheckName.empty();
}

// A whole number of steps from 1 to 2^31 - 1, digits only.
bool ParseFrames(const char* text, int64_t* frames) {
    int64_t value = 0;
    if (!KPADHostWholeNumber(text, &value) || value < 1) return false;
    *frames = value;
    return true;
}

// Sets the option of one switch from its value; false for a bad value.
bool SetOption(const char* name, const char* value, Options* options) {
    const struct {
        const char* name;
        const char** option;
    } kPaths[] = {{"--disc", &options->disc},
                  {"--save", &options->save},
                  {"--input", &options->input},
                  {"--rumble-log", &options->rumbleLog},
                  {"--input-trace", &options->inputTrace},
                  {"--log", &options->log},
                  {"--screenshot", &options->screenshot},
                  {"--audio", &options->audio},
                  {"--sound-check", &options->soundCheck},
                  {"--speaker-audio", &options->speakerAudio},
                  {"--level", &options->level},
                  {"--level-trace", &options->levelTrace}};
    for (const auto& path : kPaths) {
        if (strcmp(name, path.name)) continue;
        // An empty text names no file or folder.
        *path.option = value;
        if (!*value) return false;
        if (path.option == &options->soundCheck) return ParseSoundCheck(value, options);
        if (path.option == &options->speakerAudio) {
            for (int r = 0; r < 4; r++) options->speakerFiles[r] = std::string(value) + std::to_string(r) + ".wav";
        }
        return true;
    }
    if (!strcmp(name, "--frames")) return ParseFrames(value, &options->frames);
    if (!strcmp(name, "--mode")) {
        options->mode = value;
        return !strcmp(value, "sp") || !strcmp(value, "mp") || !strcmp(value, "editor");
    }
    if (!strcmp(name, "--players")) {
        int64_t count = 0;
        if (!KPADHostWholeNumber(value, &count) || count < 1 || count > 4) return false;
        options->players = int(count);
        return true;
    }
    if (!strcmp(name, "--tutorial")) {
        int64_t number = 0;
        if (!KPADHostWholeNumber(value, &number) || number < 1 || number > 3) return false;
        options->tutorial = int(number);
        return true;
    }
    if (!strcmp(name, "--profile")) {
        int64_t index = 0;
        if (!KPADHostWholeNumber(value, &index) || index < 0 || index >= ZBWiiGame::PROFILE_COUNT) return false;
        options->profile = int(index);
        return true;
    }
    if (!strcmp(name, "--aspect")) return SCHostParseAspect(value, &options->aspect);
    // --tv
    return VIHostParseTvFormat(value, &options->tv, &options->euRgb60);
}

enum class Parsed { Run, Help, Version, Wrong };

// Reads the switches in order; a wrong one has been printed when the result is Wrong.
Parsed ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) return Parsed::Help;
        if (!strcmp(arg, "--version")) return Parsed::Version;
        if (!strcmp(arg, "--fast")) {
            options->fast = true;
            continue;
        }
        if (!strcmp(arg, "--window")) {
            options->window = true;
            continue;
        }
        const Switch* known = nullptr;
        for (const Switch& entry : kSwitches) {
            if (entry.Value && !strcmp(arg, entry.Name)) known = &entry;
        }
        if (!known) {
            fprintf(stderr, "zbwii: unknown option \"%s\"\n", arg);
            return Parsed::Wrong;
        }
        // A switch in the value's place means the value was left out.
        if (i + 1 >= argc || !strncmp(argv[i + 1], "--", 2)) {
            fprintf(stderr, "zbwii: \"%s\" needs a value (%s)\n", arg, known->Value);
            return Parsed::Wrong;
        }
        const char* value = argv[++i];
        if (!SetOption(arg, value, options)) {
            fprintf(stderr, "zbwii: bad value \"%s\" for \"%s\" (%s)\n", value, arg, known->Value);
            return Parsed::Wrong;
        }
    }
    // The mode is the level run's: without a level it has nothing to run.
    if (options->mode && !options->level && !options->tutorial) {
        fprintf(stderr, "zbwii: \"--mode\" needs \"--level\"\n");
        return Parsed::Wrong;
    }
    // The players are a multiplayer run's.
    if (options->players && !(options->mode && !strcmp(options->mode, "mp"))) {
        fprintf(stderr, "zbwii: \"--players\" needs \"--mode mp\"\n");
        return Parsed::Wrong;
    }
    // A tutorial is played in the single-player mode only.
    if (options->tutorial && options->mode && strcmp(options->mode, "sp")) {
        fprintf(stderr, "zbwii: \"--tutorial\" plays in the mode sp, not \"%s\"\n", options->mode);
        return Parsed::Wrong;
    }
    return Parsed::Run;
}

// The program's arguments as one wide text for the start-up report; an
// argument that is empty or holds a blank is quoted.
std::wstring CommandLineText(int argc, char** argv) {
    std::wstring text;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool quote = arg.empty() || arg.find_first_of(" \t\n") != std::string::npos;
        if (i > 1) text += L' ';
        if (quote) text += L'"';
        // One byte per character, as the engine widens its 8-bit texts.
        for (unsigned char c : arg) text += wchar_t(c == '\n' ? ' ' : c);
        if (quote) text += L'"';
    }
    return text;
}

std::wstring Wide(const std::string& text) {
    std::wstring wide;
    for (unsigned char c : text) wide += wchar_t(c);
    return wide;
}

// A wide text as UTF-8 (a window's title).
std::string Utf8(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) {
        uint32_t c = uint32_t(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// ---- disc and save folders ---------------------------------------------------

// A folder named on the command line as a whole path, for the log and the
// host layers: made absolute, "." and ".." resolved, no trailing "/".
std::string WholeFolderPath(const char* given) {
    std::error_code ec;
    std::string path = std::filesystem::absolute(given, ec).lexically_normal().string();
    if (ec) path = given;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The disc folder in use and what is wrong with it (empty when nothing is).
struct DiscFolder {
    std::string Path;
    std::string Fault;
};

// The folder given with --disc, else "disc" beside the program itself (never
// taken from the working directory, so the program finds its data from anywhere).
DiscFolder FindDiscFolder(const char* given) {
    DiscFolder disc;
    std::error_code ec;
    if (given) {
        disc.Path = WholeFolderPath(given);
    } else {
        std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) {
            disc.Path = "disc";
            disc.Fault = "the program's own folder cannot be found (" + ec.message() + ")";
            return disc;
        }
        disc.Path = (program.parent_path() / "disc").string();
    }
    struct stat info;
    if (stat(disc.Path.c_str(), &info) != 0) {
        disc.Fault = errno == ENOENT ? "it does not exist" : std::string("it cannot be examined (") + strerror(errno) + ")";
    } else if (!S_ISDIR(info.st_mode)) {
        disc.Fault = "it is not a folder";
    }
    return disc;
}

// The save folder in use: whether it was made now, and what makes it
// unusable (empty when it can be used).
struct SaveFolder {
    std::string Path;
    bool Created = false;
    std::string Fault;
};

// The save folder's whole path: the one given, else the default (empty when
// neither XDG_DATA_HOME nor HOME is set).
std::string SaveFolderPath(const char* given) {
    if (given) return WholeFolderPath(given);
    std::string path = NANDHostDefaultRootDir();
    return path.empty() ? path : WholeFolderPath(path.c_str());
}

// A folder the game may write: an existing folder it can enter and write, or
// a missing one it creates. Of a folder given with --save only the last level
// is created, so a mistyped path leaves no tree of folders behind; the default
// folder is made whole, as data folders are.
SaveFolder PrepareSaveFolder(const char* given) {
    SaveFolder save;
    const bool wholePath = !given;
    std::error_code ec;
    save.Path = SaveFolderPath(given);
    if (save.Path.empty()) {
        save.Fault = "neither XDG_DATA_HOME nor HOME is set";
        return save;
    }
    struct stat info;
    if (stat(save.Path.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            save.Fault = "it is not a folder";
        } else {
            // A file made and removed again tells for every user, root
            // included, and on read-only file systems.
            std::string probe = save.Path + "/.zbwii-probe-XXXXXX";
            int fd = mkstemp(probe.data());
            if (fd < 0) {
                save.Fault = std::string("it cannot be written (") + strerror(errno) + ")";
            } else {
                close(fd);
                unlink(probe.c_str());
            }
        }
        return save;
    }
    // A missing folder, or a file where a folder of the path should be: the
    // folder above tells what can be done.
    if (errno != ENOENT && errno != ENOTDIR) {
        save.Fault = std::string("it cannot be examined (") + strerror(errno) + ")";
        return save;
    }
    std::string parent = std::filesystem::path(save.Path).parent_path().string();
    if (wholePath && (std::filesystem::create_directories(parent, ec), ec)) {
        save.Fault = "its folders cannot be created (" + ec.message() + ")";
        return save;
    }
    bool parentMissing = stat(parent.c_str(), &info) != 0;
    if (parentMissing || !S_ISDIR(info.st_mode)) {
        save.Fault = "the folder above it, \"" + parent + "\", " + (parentMissing ? "does not exist" : "is not a folder") +
                     " (only the save folder itself is created)";
        return save;
    }
    if (mkdir(save.Path.c_str(), 0700) != 0) {
        save.Fault = std::string("it cannot be created (") + strerror(errno) + ")";
        return save;
    }
    save.Created = true;
    return save;
}

// Logs the folders in use after the start-up report: the disc folder, with a
// warning when it cannot serve, and the save folder, or an error (on stderr
// too) naming it and how to give another.
void LogFolders(const DiscFolder& disc, const SaveFolder& save) {
    std::wstring discPath = Wide(disc.Path), savePath = Wide(save.Path);
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"Disc folder: \"%s\"\n", discPath.c_str());
    if (!disc.Fault.empty()) {
        std::wstring fault = Wide(disc.Fault);
        FtLogf(FTextDevice::FORMAT_WARNING, L"The disc folder \"%s\" cannot be used: %s; the game finds no storage "
               L"on the disc (give one with --disc DIR).\n", discPath.c_str(), fault.c_str());
    }
    if (save.Fault.empty()) {
        FtLogf(FTextDevice::FORMAT_DEFAULT, L"Save folder: \"%s\"%s\n", savePath.c_str(),
               save.Created ? L" (created)" : L"");
        return;
    }
    std::wstring fault = Wide(save.Fault);
    if (save.Path.empty()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"No save folder: %s; continuing without saves (give one with --save DIR).\n",
               fault.c_str());
    } else {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"The save folder \"%s\" cannot be used: %s; continuing without saves (give another with --save DIR).\n",
               savePath.c_str(), fault.c_str());
    }
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"Save folder: none, continuing without saves.\n");
}

// The rumble log, written as the run goes: "STEP REMOTE on|off" per change
// of a remote's motor (calls that repeat the motor's state are left out), so
// nothing of the run is kept but the file's buffer.
struct RumbleLog {
    HostOutput Output;
    uint32_t State[4] = {0, 0, 0, 0};

    static void Note(const WPADMotorCall& call, void* context) {
        RumbleLog* log = static_cast<RumbleLog*>(context);
        if (call.Chan < 0 || call.Chan > 3 || log->State[call.Chan] == call.Command) return;
        log->State[call.Chan] = call.Command;
        fprintf(log->Output.File(), "%lld %d %s\n", static_cast<long long>(call.Step), call.Chan,
                call.Command ? "on" : "off");
    }
};

// The sound sent to the remotes' speakers, decoded from the packets as they
// are sent: PREFIXn.wav (16-bit mono, 6000 Hz) for each remote that was sent
// any, made at its first packet and put in place at shut-down; nothing of the
// sound is kept but the files' buffers.
struct SpeakerAudio {
    static constexpr uint32_t kHeader = 44;
    static constexpr uint64_t kMaxData = 0xFFFFFFFFull - 36;
    const std::string* Paths = nullptr;  // the four files
    HostOutput Outputs[4];
    bool Opened[4] = {};
    WENCInfo Decoders[4] = {};
    uint64_t DataBytes[4] = {};
    bool Full[4] = {};

    static void Header(uint8_t* h, uint32_t dataBytes) {
        auto put = [h](int at, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; i++) h[at + i] = uint8_t(v >> (8 * i));
        };
        memcpy(h, "RIFF", 4);
        put(4, 36 + dataBytes, 4);
        memcpy(h + 8, "WAVEfmt ", 8);
        put(16, 16, 4);
        put(20, 1, 2);  // PCM
        put(22, 1, 2);  // mono
        put(24, 6000, 4);
        put(28, 6000 * 2, 4);
        put(32, 2, 2);
        put(34, 16, 2);
        memcpy(h + 36, "data", 4);
        put(40, dataBytes, 4);
    }
    // The remote layer's packet sink (interrupt context, under its lock).
    static void Take(const WPADSpeakerPacket& packet, void* context) {
        SpeakerAudio* audio = static_cast<SpeakerAudio*>(context);
        const int r = packet.Chan;
        if (r < 0 || r > 3 || packet.Length == 0 || packet.Length > WPAD_SPEAKER_PACKET_MAX) return;
        HostOutput& output = audio->Outputs[r];
        if (!audio->Opened[r]) {
            audio->Opened[r] = true;
            uint8_t header[kHeader];
            Header(header, 0);
            if (output.Open(audio->Paths[r].c_str(), HostOutput::REPLACE, HOST_TARGET_REGULAR)) output.Write(header, kHeader);
        }
        if (output.Failed() || audio->Full[r]) return;
        int16_t samples[2 * WPAD_SPEAKER_PACKET_MAX];
        const int32_t count = int32_t(packet.Length * 2);
        WENCHostDecode(&audio->Decoders[r], packet.First ? WENC_FLAG_FIRST : WENC_FLAG_CONT, packet.Data, count, samples);
        if (audio->DataBytes[r] + uint64_t(count) * 2 > kMaxData) {
            audio->Full[r] = true;
            OSReport("zbwii: %s is full, the rest of the run is not written\n", audio->Paths[r].c_str());
            return;
        }
        uint8_t bytes[4 * WPAD_SPEAKER_PACKET_MAX];
        for (int32_t i = 0; i < count; i++) {
            bytes[2 * i] = uint8_t(uint16_t(samples[i]));
            bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
        }
        if (output.Write(bytes, size_t(count) * 2)) audio->DataBytes[r] += uint64_t(count) * 2;
    }
    // Completes each file made: its header now that the length is known,
    // then in place; one line on stderr for each that failed.
    void Finish(int* exitCode) {
        for (int r = 0; r < 4; r++) {
            if (!Opened[r]) continue;
            HostOutput& output = Outputs[r];
            uint8_t header[kHeader];
            Header(header, uint32_t(DataBytes[r]));
            if (!output.Failed()) {
                if (fflush(output.File()) != 0) {
                    output.NoteFailure(strerror(errno));
                } else if (pwrite(output.Descriptor(), header, kHeader, 0) != ssize_t(kHeader)) {
                    output.NoteFailure(strerror(errno));
                }
            }
            if (!output.Failed() && output.Commit()) continue;
            fprintf(stderr, "zbwii: %s\n", output.Error().c_str());
            output.Abandon();
            if (*exitCode == 0) *exitCode = 1;
        }
    }
};

// One file the run reads or writes, by the switch that names it.
struct NamedFile {
    const char* Switch;
    const char* Path;
    bool Output;
    HostTargetRule Rule;
};

// True when the file at path lies in the folder or below it, compared by
// where they lead: "./", ".." and links count.
bool LiesIn(const char* path, const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) return false;
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return false;
    return std::mismatch(root.begin(), root.end(), file.begin(), file.end()).first == root.end();
}

// Checks the files before anything is opened: no output may be the same
// file as the script or another output (compared as files, so "./", "..",
// links and hard links count; a device excepted), nor a folder, a named pipe
// or another kind of file that writing would harm, nor lie in the save
// folder or the disc folder, whose files only the game's saves may change.
// Prints the first fault; false then.
bool CheckFiles(const Options& options, const std::string& saveFolder, const std::string& discFolder) {
    const NamedFile kFiles[] = {
        {"--input", options.input, false, HOST_TARGET_REGULAR},
        {"--level", options.level, false, HOST_TARGET_REGULAR},
        // The level's trace only ever replaces a regular file.
        {"--level-trace", options.levelTrace, true, HOST_TARGET_REGULAR},
        {"--input-trace", options.inputTrace, true, HOST_TARGET_CHAR_DEVICE},
        {"--rumble-log", options.rumbleLog, true, HOST_TARGET_CHAR_DEVICE},
        {"--log", options.log, true, HOST_TARGET_CHAR_DEVICE},
        // A picture is only ever put in place of a regular file.
        {"--screenshot", options.screenshot, true, HOST_TARGET_REGULAR},
        {"--audio", options.audio, true, HOST_TARGET_REGULAR},
        // Each remote's file, whether its speaker will sound or not.
        {"--speaker-audio", options.speakerAudio ? options.speakerFiles[0].c_str() : nullptr, true, HOST_TARGET_REGULAR},
        {"--speaker-audio", options.speakerAudio ? options.speakerFiles[1].c_str() : nullptr, true, HOST_TARGET_REGULAR},
        {"--speaker-audio", options.speakerAudio ? options.speakerFiles[2].c_str() : nullptr, true, HOST_TARGET_REGULAR},
        {"--speaker-audio", options.speakerAudio ? options.speakerFiles[3].c_str() : nullptr, true, HOST_TARGET_REGULAR},
    };
    for (const NamedFile& file : kFiles) {
        if (!file.Path || !file.Output) continue;
        std::string refusal = HostOutputRefusal(file.Path, file.Rule);
        if (refusal.empty() && LiesIn(file.Path, saveFolder)) refusal = "it lies in the save folder \"" + saveFolder + "\"";
        if (refusal.empty() && LiesIn(file.Path, discFolder)) refusal = "it lies in the disc folder \"" + discFolder + "\"";
        if (!refusal.empty()) {
            fprintf(stderr, "zbwii: %s \"%s\" cannot be written: %s\n", file.Switch, file.Path, refusal.c_str());
            return false;
        }
    }
    for (size_t i = 0; i < std::size(kFiles); ++i) {
        for (size_t j = i + 1; j < std::size(kFiles); ++j) {
            if (!kFiles[i].Path || !kFiles[j].Path || !HostSameFile(kFiles[i].Path, kFiles[j].Path)) continue;
            // Two inputs may well be one file: nothing is written over either.
            if (!kFiles[i].Output && !kFiles[j].Output) continue;
            // A device takes every output in place (two logs into /dev/null harm nothing).
            struct stat info;
            if (stat(kFiles[i].Path, &info) == 0 && S_ISCHR(info.st_mode)) continue;
            fprintf(stderr, "zbwii: %s \"%s\" and %s \"%s\" are the same file\n", kFiles[i].Switch, kFiles[i].Path,
                    kFiles[j].Switch, kFiles[j].Path);
            return false;
        }
    }
    return true;
}

// Ends an output after the run: one line on stderr for its first failure.
void FinishOutput(HostOutput& output, int* exitCode) {
    if (output.Commit()) return;
    fprintf(stderr, "zbwii: %s\n", output.Error().c_str());
    if (*exitCode == 0) *exitCode = 1;
}

// The game as this program runs it: when device events are traced, after
// each step's input tick it writes the step's events, "STEP DEVICE TYPE
// INDEX VALUE"; when a screenshot is asked for, it writes the frame on show
// as the game ends.
class FHostGame : public ZBWiiGame {
    FDECLARE_CLASS(FHostGame, ZBWiiGame)

public:
    FHostGame() {}
    void Tick(float dt, uint32_t renderStep) override {
        FInputDevice* device = m_pMainViewport ? m_pMainViewport->GetInputDevice() : nullptr;
        if (device && trace) {
            long long step = static_cast<long long>(KPADHostGetStep());
            for (auto it = device->m_Events.Begin(); it.IsValid(); ++it) {
                fprintf(trace, "%lld %d %d %d %d\n", step, it->DeviceID, it->Type, it->Index, it->Value);
            }
        }
        if (soundCheck) {
            CheckSound();
            soundCheck = nullptr;
        }
        // Chosen once the start-up steps have run, as on the profile selection.
        const bool started = (GetDoneFlags() & DONE_UI_SETTINGS) && GetStartUpQueueLength() == 0;
        if (profile >= 0 && started) {
            ChooseProfile(profile);
            profile = -1;
            // Without a level or a tutorial the run goes on to the profile's main menu.
            if (!levelFile && !tutorial) OpenMainMenu();
        }
        // Runs that skip the title put the tool tips into the window themselves.
        if (skipsTitle && started) {
            ZBWiiUIContextToolTip::StaticEnterWindow(this);
            skipsTitle = false;
        }
        if (levelFile || tutorial) StepLevelRun(started);
        ZBWiiGame::Tick(dt, renderStep);
        if (levelTrace && levelRun == LEVEL_PLAYING) TraceLevel();
        // A replay ends each step only once the loader has nothing in
        // flight, so the start-up's storages and sounds, the level, its
        // theme and its parts' resources come in at the same step every run,
        // however fast the host runs it.
        if (fast) FinishLoads();
    }
    // A run that keeps only its last picture (--screenshot with --frames,
    // no window) draws just the frames whose pixels outlive them: the last
    // frame drawn before the run's end, and a frame the renderer captures
    // into its screen picture, which the frozen frames after it show. The
    // others make every drawing call undrawn, as a run without pictures
    // does, so the game and its last picture are the same as when every
    // frame is drawn. A run without pictures still draws the captured
    // frames: a saved level's thumbnail is made from one.
    int Render(FCanvas* canvas) override {
        if (lastPictureOnly || noPictures) {
            const FRenderer* renderer = GetRenderer();
            const bool capture = renderer && renderer->IsKindOf(ZBWiiRenderer::StaticGetClass()) &&
                                 (static_cast<const ZBWiiRenderer*>(renderer)->GetFlags() & ZBWiiRenderer::CaptureFrame);
            // Frames are drawn every second step: the last one is one of the last two steps.
            GXHostSetDrawing(capture || (lastPictureOnly && GetStepsRun() + 2 >= GetQuitAfterSteps()));
        }
        const int rendered = ZBWiiGame::Render(canvas);
        lastFrameDrawn = GXHostDrawing();
        return rendered;
    }
    // The picture is taken after the last step, while the graphics device
    // still holds the frame on show.
    void Exit() override {
        if (levelFile) ReportLevel();
        if (tutorial) ReportTutorial();
        // A run ended before its last step (a signal, the power button) was
        // last drawn undrawn: its picture is that frame drawn again.
        if (screenshot && lastPictureOnly && !lastFrameDrawn && m_pMainViewport) {
            GXHostSetDrawing(true);
            if (FCanvas* canvas = m_pMainViewport->GetCanvas()) Render(canvas);
        }
        if (screenshot) VIHostWritePNG(screenshot, &screenshotError);
        FtSafeRelease(soundCheckSample);
        ZBWiiGame::Exit();
    }
    // What choosing a profile on the profile selection does: the save
    // memory's messages and check from now on, the profiles loaded, the save
    // data made as a Mii choice makes it (without save data a new banner and
    // all five profiles saved; a damaged banner written anew), the profile active.
    void ChooseProfile(int index) {
        SetSaveMemoryFlags(GetSaveMemoryFlags() | NAND_SHOW_RESULTS | NAND_CHECK_SPACE);
        InitProfiles();
        // A damaged profile chosen starts afresh and is saved whole, so the
        // next start finds it whole; the damaged ones not chosen stay as they are.
        if (ZBWiiProfile* chosen = GetProfile(index); chosen && chosen->IsDamaged()) {
            chosen->StartAfresh();
            bool damaged = false;
            for (int i = 0; i < GetProfileCount(); i++) damaged |= GetProfile(i) && GetProfile(i)->IsDamaged();
            if (!damaged) SetSaveMemoryFlags(GetSaveMemoryFlags() & ~uint32_t(NAND_PROFILE_DAMAGED));
        }
        if (ZBWiiBanner* banner = GetBanner()) {
            const int check = banner->CheckBannerFile();
            if (check != ZBWiiBanner::CHECK_VALID) banner->CreateBannerFile();
            if (check == ZBWiiBanner::CHECK_NO_FILE) {
                for (int i = 0; i < GetProfileCount(); i++) {
                    ZBWiiProfile* saved = GetProfile(i);
                    if (saved && !saved->IsDamaged()) saved->Save(nullptr, nullptr);
                }
            }
        }
        SetActiveProfile(index);
        if (ZBWiiAwards* awards = GetAwards()) awards->ReadFromProfile(GetActiveProfile());
    }
    // The front end as the profile selection's Play leaves it: the wall
    // (made here: a run with a chosen profile starts without it), the
    // scroll and the main menu, which waits for the scroll.
    void OpenMainMenu() {
        const uint32_t kWall = 2, kProfiles = 4, kScroll = 5, kMenu = 6;
        if (!GetUIContext(kWall)) {
            if (ZBWiiUIContext* wall = static_cast<ZBWiiUIContext*>(CreateUIContext(kWall))) {
                SetUIContext(kWall, wall);
                wall->Release();
                wall->SetGlobalEventHandler(this);
                wall->Init(this);
            }
        }
        NextUIContext(kProfiles, kWall, 0);
        NextUIContext(kProfiles, kScroll, 0);
        NextUIContext(kScroll, kMenu, 0);
        // The profile selection would have shown the pointers by now.
        ShowConnectedCursors();
    }
    // The sound check: the sample of "Intro" played at the first step, on
    // the television or a remote's speaker (the step's remote script has
    // been applied by then); a name that is no sample there ends the run as
    // failed.
    void CheckSound() {
        std::wstring name(soundCheck, soundCheck + strlen(soundCheck));
        FObject* object = FStorage::StaticLoadObject("Intro", soundCheck, 0xFFFFFFFFu, 0);
        if (object && object->IsKindOf(FSample::StaticGetClass())) {
            soundCheckSample = static_cast<FSample*>(object);
            FSoundDevice* device = m_pMainViewport ? m_pMainViewport->GetSoundDevice() : nullptr;
            if (device) device->PlaySound(soundCheckSample, 0, FSoundDevice::CHANNEL_ANY, soundCheckRemote);
            return;
        }
        FtSafeRelease(object);
        FtLogf(FTextDevice::FORMAT_ERROR, L"zbwii: --sound-check: \"%ls\" is no sample of \"Intro\".\n",
               name.c_str());
        Quit(1);
    }
    // The level run: once the start-up steps have run the level file (served
    // as one disc file) loads in the run's mode, without the front end. Once
    // it and its theme are in, the editor does what the loading curtain does
    // when a load is over (building) and what the start/stop button does
    // (the simulation starts); the single-player mode, with the level's own
    // name and description as the current slot info, does what the curtain
    // does (building, then the level's task), and the players go on.
    enum LevelRun { LEVEL_WAITING, LEVEL_LOADING, LEVEL_PLAYING };
    void StepLevelRun(bool started) {
        if (levelRun == LEVEL_WAITING && started && GetModeObject(levelMode)) {
            if (levelMode == MODE_MULTI_PLAYER && !SeatPlayers()) return;
            LoadLevelInfo request;
            request.Path = FString(LevelRunPath());
            request.Group = 0;
            // A tutorial is chapter 1's level as the level choice loads it.
            request.Level = tutorial ? tutorial - 1 : 0;
            if (levelMode == MODE_MULTI_PLAYER) request.PlayerCount = levelPlayers;
            request.ModeId = levelMode;
            request.Tutorial = uint32_t(tutorial);
            LoadLevel(&request);
            levelRun = LEVEL_LOADING;
        } else if (levelRun == LEVEL_LOADING && IsLevelLoaded() && GetThemeLoaded() &&
                   GetCurrentModeID() == levelMode) {
            ZBWiiPlayMode* play = LevelRunMode();
            if (!play) return;
            play->AddEventHandler(ZBWiiMode::EventIDLevelEnd, this, static_cast<HANDLER>(&FHostGame::LevelEnded));
            if (levelMode == MODE_EDITOR) {
                play->SetPlayMode(ZBWiiPlayMode::PLAY_BUILDING);
                play->EventStartStop(nullptr, nullptr);
            } else {
                ZBWiiLevelSlotInfo* info = static_cast<ZBWiiLevelSlotInfo*>(FImport::StaticImportObject(
                    LevelRunPath(), ZBWiiLevelSlotInfo::StaticGetClass(), nullptr, FName::NONE, FName::NONE,
                    nullptr, nullptr));
                SetCurrentLevelSlotInfo(info);
                FtSafeRelease(info);
                ZBWiiUIContextCurtain::StaticStartLevelPlay(this);
            }
            ShowConnectedCursors();
            levelRun = LEVEL_PLAYING;
        }
    }
    // A multiplayer run's players take their seats as the login board seats
    // them: remote n on seat n with its player number and colour. The run
    // waits for the remotes a second at most; one not connected by then
    // plays no part (logged). False while it waits.
    bool SeatPlayers() {
        FUserManager* users = FtGetUserManager();
        if (!users) return true;
        std::vector<ZBWiiUserData*> seats(size_t(levelPlayers), nullptr);
        {
            FLocked locked(users);
            for (int i = 0; i < users->GetUserCount(); i++) {
                FUser* user = users->GetUser(i);
                const int index = user ? user->GetUserIndex() : -1;
                FObject* data = index >= 0 && index < levelPlayers && user->GetUserState() >= 2 ? user->GetUserData() : nullptr;
                if (data && data->IsKindOf(ZBWiiUserData::StaticGetClass())) seats[size_t(index)] = static_cast<ZBWiiUserData*>(data);
            }
        }
        int seated = 0;
        for (ZBWiiUserData* data : seats) seated += data ? 1 : 0;
        if (seated < levelPlayers && ++seatWait < kSeatWaitSteps) return false;
        for (int seat = 0; seat < levelPlayers; seat++) {
            ZBWiiUserData* data = seats[size_t(seat)];
            if (!data) {
                FtLogf(FTextDevice::FORMAT_WARNING, L"zbwii: remote %d is not connected: seat %d stays empty\n", seat, seat);
                continue;
            }
            if (FUser* user = data->GetUser()) user->SetUserState(3);
            const FVector4 colour = ZBWiiUIContextMPLogin::StaticPlayerColor(seat);
            data->SetPlayerNumber(seat);
            data->SetColor(colour);
            if (ZBWiiMotionCursor* cursor = data->GetMotionCursor()) cursor->SetColor(colour);
        }
        return true;
    }
    // The level file of the run: the one given, else the tutorial's level of the disc.
    const wchar_t* LevelRunPath() {
        if (levelFile || !tutorial) return kLevelDiscPathWide;
        swprintf(tutorialPath, sizeof(tutorialPath) / sizeof(tutorialPath[0]), L"Levels/sp/c1/%02d.zbl", tutorial - 1);
        return tutorialPath;
    }
    // The tutorial's report line: its script's state and step, and whether
    // the level has ended.
    void ReportTutorial() {
        ZBWiiPlayMode* play = LevelRunMode();
        if (play && !levelFile) {
            play->RemoveEventHandler(ZBWiiMode::EventIDLevelEnd, this, static_cast<HANDLER>(&FHostGame::LevelEnded));
        }
        const auto* script =
            play ? dynamic_cast<const ZBWiiTutorialModeController*>(play->GetModeController()) : nullptr;
        OSReport("zbwii: tutorial %d: state %d, step %d, level end %s\n", tutorial, script ? script->GetState() : 0,
                 script ? script->GetStepState() : 0,
                 levelResult < 0 ? "none" : levelResult ? "solved" : "failed");
    }
    // The mode the level runs in, when it is a play mode.
    ZBWiiPlayMode* LevelRunMode() const {
        ZBWiiMode* mode = GetModeObject(levelMode);
        return mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass()) ? static_cast<ZBWiiPlayMode*>(mode) : nullptr;
    }
    // The front end's profile selection shows the pointers of the remotes
    // connected by then; without it they show as the level or the main
    // menu starts, each where its remote points (a pointer that stands still
    // sends no event to move it there). A remote connected later joins
    // through the editor, which shows its pointer.
    void ShowConnectedCursors() {
        FUserManager* users = FtGetUserManager();
        if (!users) return;
        FInputDevice* input = m_pMainViewport ? m_pMainViewport->GetInputDevice() : nullptr;
        FLocked locked(users);
        for (int i = 0; i < users->GetUserCount(); i++) {
            FUser* user = users->GetUser(i);
            FObject* data = user && user->GetUserState() >= 2 ? user->GetUserData() : nullptr;
            if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
            if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
                cursor->RaiseFlags(ZBWiiMotionCursor::FLAG_WRITTEN_WITH_TAKES | ZBWiiMotionCursor::FLAG_DRAWN |
                                   ZBWiiMotionCursor::FLAG_TAKES_POINTER);
                if (input && cursor->GetDeviceID() >= 0) {
                    cursor->SetPosition(input->GetMousePosition(cursor->GetDeviceID()));
                }
            }
        }
    }
    // Waits until the loader has nothing queued or under way, finishing
    // what it has done meanwhile (a level's reader waits for its parts'
    // loads, which finish here), then runs the last completions, which may
    // start new loads.
    void FinishLoads() {
        FObjectLoader* loader = FtGetObjectLoader();
        if (!loader) return;
        do {
            while (loader->IsBusy()) {
                loader->Tick(0.0f);
                OSSleepTicks(OSMicrosecondsToTicks(kLoaderWaitMicroseconds));
            }
            loader->Tick(0.0f);
        } while (loader->IsBusy());
    }
    void LevelEnded(FObject*, void* arguments) {
        if (!arguments) return;
        const ZBWiiPlayMode::LevelEndArgs* args = static_cast<const ZBWiiPlayMode::LevelEndArgs*>(arguments);
        levelResult = args->Result ? 1 : 0;
        levelWinners = uint32_t(args->PlayerMask);
    }
    // The parts of the current level, in the level's order.
    template <class F>
    void ForEachLevelPart(F visit) {
        FLevel* level = GetLevel();
        for (int i = 0; level && i < level->GetEntityCount(); i++) {
            FEntity* entity = level->GetEntity(i);
            if (!entity || !entity->GetEntityFlags() || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
            if (entity->IsKindOf(ZBWiiPart::StaticGetClass())) visit(static_cast<ZBWiiPart*>(entity));
        }
    }
    // "STEP INDEX CLASS X Y ANGLE" per part, the numbers as exact hex floats.
    void TraceLevel() {
        const long long step = static_cast<long long>(KPADHostGetStep());
        int index = 0;
        ForEachLevelPart([&](ZBWiiPart* part) {
            const FVector3& position = part->GetPosition();
            const FQuaternion& rotation = part->GetRotation();
            const float angle = 2.0f * std::atan2(rotation.z, rotation.w);
            fprintf(levelTrace, "%lld %d %s %a %a %a\n", step, index++,
                    static_cast<const char*>(part->GetClass()->GetName()), double(position.x), double(position.y),
                    double(angle));
        });
    }
    // The level's report line: its parts, the run mode's play state, the
    // level time, the result of its end, if it ended, and the mode when one
    // was chosen.
    void ReportLevel() {
        int parts = 0;
        ForEachLevelPart([&parts](ZBWiiPart*) { parts++; });
        ZBWiiPlayMode* play = LevelRunMode();
        if (play) play->RemoveEventHandler(ZBWiiMode::EventIDLevelEnd, this, static_cast<HANDLER>(&FHostGame::LevelEnded));
        const bool current = play && GetCurrentMode() == play;
        // A mode chosen with --mode is named at the end; the default's line stays as it was.
        // A multiplayer run names the players who brought the signal to the end.
        char winners[32] = "";
        if (levelMode == MODE_MULTI_PLAYER) std::snprintf(winners, sizeof winners, ", winners 0x%x", levelWinners);
        OSReport("zbwii: level %s: parts %d, state %u, level time %.2f s, result %s%s%s%s\n", levelFile, parts,
                 current ? play->GetPlayState() : 0u, current ? double(play->GetLevelTime()) : 0.0,
                 levelResult < 0 ? "none" : levelResult ? "solved" : "failed", levelModeName ? ", mode " : "",
                 levelModeName ? levelModeName : "", winners);
    }
    const char* levelFile = nullptr;  // as given, for the report
    uint32_t levelMode = MODE_EDITOR;  // the mode the level runs in
    const char* levelModeName = nullptr;  // as given with --mode, for the report
    int tutorial = 0;                     // the tutorial played, 0 none
    wchar_t tutorialPath[32] = {};        // its level on the disc
    bool fast = false;                // one step per pass: a replay
    FILE* levelTrace = nullptr;
    LevelRun levelRun = LEVEL_WAITING;
    int levelResult = -1;  // -1 no end yet, 0 failed, 1 solved
    int levelPlayers = 1;         // the players of a multiplayer run
    uint32_t levelWinners = 0;    // the players whose signal ended the level
    int seatWait = 0;             // steps waited for the players' remotes
    static constexpr int kSeatWaitSteps = 60;

    FILE* trace = nullptr;
    const char* screenshot = nullptr;
    std::string screenshotError;  // empty unless the picture could not be written
    bool lastPictureOnly = false;     // only the frames the last picture needs are drawn
    bool noPictures = false;          // no picture is kept: only captured frames are drawn
    bool lastFrameDrawn = true;
    const char* soundCheck = nullptr;  // the sample's name
    int soundCheckRemote = -1;
    FSample* soundCheckSample = nullptr;
    int profile = -1;  // the profile chosen after the start-up steps, -1 none
    bool skipsTitle = false;  // a level or a profile given: the title is not shown
};
FIMPLEMENT_CLASS(FHostGame, ZBWiiGame)

// The console's buttons from signals: SIGINT and SIGTERM press the power
// button and SIGUSR1 the reset button while the game has its callback
// installed (the game then shuts down or restarts as the console would).
// Without a callback, or at a second SIGINT, the game's loop ends after its
// current pass. SIGUSR2 (sent by main once the loop has returned) ends the
// waiting. The signals are blocked in every thread, so only this one takes
// them. An end asked for before the loop has started would be undone when the
// loop sets its running flag, so once asked the watcher asks again every 10
// ms until main stops it.
struct SignalWatch {
    sigset_t signals;
    FGame* game = nullptr;
    pthread_t thread{};
    bool started = false;

    static void* Watch(void* argument) {
        SignalWatch* watch = static_cast<SignalWatch*>(argument);
        bool asked = false;
        int interrupts = 0;
        for (;;) {
            const timespec retry = {0, 10 * 1000 * 1000};
            int signal = asked ? sigtimedwait(&watch->signals, nullptr, &retry) : 0;
            if (!asked && sigwait(&watch->signals, &signal) != 0) continue;
            if (signal == SIGUSR2) return nullptr;
            if (!asked && signal > 0) {
                if (signal == SIGINT) interrupts++;
                bool pressed = false;
                if (signal == SIGUSR1) {
                    pressed = OSHostPressResetButton();
                } else if (interrupts < 2) {
                    pressed = OSHostPressPowerButton();
                }
                if (pressed) continue;
            }
            if (signal > 0 || asked) {
                asked = true;
                watch->game->Quit(0);
            }
        }
    }
    void Start(FGame* watched) {
        game = watched;
        started = pthread_create(&thread, nullptr, Watch, this) == 0;
    }
    void Stop() {
        if (!started) return;
        pthread_kill(thread, SIGUSR2);
        pthread_join(thread, nullptr);
        started = false;
    }
};

// Closing the window presses the power button (the game finishes its saves
// and powers off); without the game's callback the run ends as after SIGINT.
void WindowClosed(void* context) {
    FHostGame* game = *static_cast<FHostGame**>(context);
    if (!OSHostPressPowerButton() && game) game->Quit(0);
}

// The exit status once standard output is flushed: a failed write to it
// is named on stderr and makes a run that ended well end with 1.
int FinishStandardOutput(int exitCode) {
    std::string error;
    if (HostFinishStandardOutput(&error)) return exitCode;
    fprintf(stderr, "zbwii: %s\n", error.c_str());
    return exitCode == 0 ? 1 : exitCode;
}

// The run of the program; main adds the check of standard output.
int Run(int argc, char** argv) {
    // From here on reports go to stdout (and the log file); the held ones follow once the run starts.
    OSSetReportSink(nullptr, nullptr);
    Options options;
    switch (ParseOptions(argc, argv, &options)) {
        case Parsed::Help: Usage(stdout); return 0;
        case Parsed::Version: printf("zbwii: %s\n", FtGetVersionText()); return 0;
        case Parsed::Wrong: Usage(stderr); return 2;
        case Parsed::Run: break;
    }
    // The script is read whole and every output checked before anything is
    // opened or starts: a bad one feeds nothing and empties no file.
    KPADHostScript script;
    if (options.input && !KPADHostReadScriptPacked(options.input, "zbwii", stderr, &script)) return 2;
    // The level file is opened now and served as one disc file for the run.
    if (options.level) {
        std::string reason;
        if (!DVDHostMapFile(kLevelDiscPath, options.level, &reason)) {
            fprintf(stderr, "zbwii: %s: cannot be read (%s)\n", options.level, reason.c_str());
            return 2;
        }
    }
    DiscFolder disc = FindDiscFolder(options.disc);
    if (!CheckFiles(options, SaveFolderPath(options.save), disc.Path)) {
        DVDHostMapFile(nullptr, nullptr);
        return 2;
    }
    // The save folder is made and locked for the whole run before anything
    // else opens; one that cannot be used leaves the run without saves.
    SaveFolder save = PrepareSaveFolder(options.save);
    // The run's hold on its save folder, so that a second run on it cannot
    // write over this one's saves or delete its temporary files.
    HostSaveLock saveLock("another run of zbwii");
    std::string lockFault;
    if (save.Fault.empty() && saveLock.Take(save.Path, &lockFault) != HostSaveLock::TAKEN) {
        fprintf(stderr, "zbwii: the save folder \"%s\" %s\n", save.Path.c_str(), lockFault.c_str());
        DVDHostMapFile(nullptr, nullptr);
        return 2;
    }
    // Blocked before any thread starts, so every thread inherits the mask:
    // the engine's, and those the window's library starts as it opens (its
    // sound device's among them), which would otherwise take the signals
    // and end the program at once.
    SignalWatch watch;
    sigemptyset(&watch.signals);
    sigaddset(&watch.signals, SIGINT);
    sigaddset(&watch.signals, SIGTERM);
    sigaddset(&watch.signals, SIGUSR1);
    sigaddset(&watch.signals, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &watch.signals, nullptr);
    // The window opens before anything starts, so a run without a display
    // ends here; its closing presses the power button once the game is up.
    FHostGame* windowGame = nullptr;
    std::string audioFault;
    if (options.window) {
        HostWindowConfig config;
        config.Title = "zbwii";
        config.Wide = options.aspect == SC_ASPECT_RATIO_16x9;
        config.Lines = options.tv == VI_PAL && !options.euRgb60 ? 576 : 480;
        config.Closed = WindowClosed;
        config.ClosedContext = &windowGame;
        std::string error;
        if (!HostWindowOpen(config, &error, &audioFault)) {
            fprintf(stderr, "zbwii: cannot open a window: %s\n", error.c_str());
            return 1;
        }
        // The mixer runs by the host's clock for the window's sound; a --fast
        // run keeps its sound stepped with the frames, so it stays a replay.
        if (!options.fast) AXHostSetPump(OS_ALARM_PUMP_REALTIME);
    }
    // The outputs written whole go through temporaries; the log, which only
    // appends, is opened last, so a refusal leaves no file behind.
    HostOutput trace;
    RumbleLog rumble;
    HostOutput levelTrace;
    HostOutput log;
    const struct {
        HostOutput* output;
        const char* name;
        const char* path;
        HostOutput::Mode mode;
        HostTargetRule rule;
    } kOpened[] = {{&trace, "--input-trace", options.inputTrace, HostOutput::REPLACE, HOST_TARGET_CHAR_DEVICE},
                   {&rumble.Output, "--rumble-log", options.rumbleLog, HostOutput::REPLACE, HOST_TARGET_CHAR_DEVICE},
                   {&levelTrace, "--level-trace", options.levelTrace, HostOutput::REPLACE, HOST_TARGET_REGULAR},
                   {&log, "--log", options.log, HostOutput::APPEND, HOST_TARGET_CHAR_DEVICE}};
    for (const auto& opened : kOpened) {
        if (opened.path && !opened.output->Open(opened.path, opened.mode, opened.rule)) {
            fprintf(stderr, "zbwii: %s %s\n", opened.name, opened.output->Error().c_str());
            return 2;
        }
    }
    // The mixer writes the television's sound as the frames run.
    std::string audioError;
    if (options.audio && !AXHostSetOutputFile(options.audio, &audioError)) {
        fprintf(stderr, "zbwii: --audio %s\n", audioError.c_str());
        return 2;
    }
    // A run keeps no motor calls: the rumble log, when asked for, takes each as it is made.
    WPADHostSetMotorRecording(0);
    if (options.rumbleLog) WPADHostSetMotorSink(RumbleLog::Note, &rumble);
    // Nor speaker packets: the speakers' files, when asked for, take each as it is sent.
    SpeakerAudio speaker;
    speaker.Paths = options.speakerFiles;
    WPADHostSetSpeakerRecording(0);
    if (options.speakerAudio) WPADHostSetSpeakerSink(SpeakerAudio::Take, &speaker);
    // The log file takes a copy of everything the report channel carries from here on.
    if (options.log) {
        time_t now = time(nullptr);
        struct tm local;
        char started[64] = "";
        if (localtime_r(&now, &local)) strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", &local);
        fprintf(log.File(), "==== zbwii log started %s ====\n", started);
        fflush(log.File());
        OSSetReportCopy(log.File());
    }
    OSReport("%s", g_EarlyReports.c_str());
    if (options.window) {
        // The window's events are read at each step; the script, when given, drives the remotes.
        KPADHostSetStepHook(HostWindowStepHook, options.input ? &script : nullptr);
    } else if (options.input) {
        KPADHostSetStepHook(KPADHostApplyScript, &script);
    }
    DVDSetRootDir(disc.Path.c_str());
    // Set even when unusable, so the save memory's own error names the folder.
    NANDSetRootDir(save.Path.empty() ? nullptr : save.Path.c_str());
    if (!save.Fault.empty()) {
        // Without a usable folder the save memory fails every call, as a
        // damaged one does on the console, and nothing is created anywhere.
        NANDSetFault("*", NAND_RESULT_UNKNOWN);
    }
    // The message service stamps the game's title code on what it sends; a
    // replay lets its worker step only as the game's steps go.
    NWC24HostSetTitleCode(ZBWiiC24Manager::TITLE_CODE);
    ZBWiiC24Manager::StaticSetStepped(options.fast ? 1 : 0);
    // The console's settings as this run's television and cable report them.
    SCSetAspectRatio(options.aspect);
    SCSetEuRgb60Mode(options.euRgb60);
    VISetTvFormat(options.tv);
    // A run whose pictures nobody sees (no --screenshot, no --window) draws
    // no frame; the game makes every drawing call all the same, so it plays
    // the same game.
    GXHostSetDrawing(options.screenshot != nullptr || options.window);
    FFileSystemWii::SetBuiltInImage(g_IntroImage, g_IntroImageSize);
    // Kept until FtExit: the core keeps the text, not a copy.
    const std::wstring commandLine = CommandLineText(argc, argv);

    int exitCode = 0;
    {
        FConfigINI config(L"zb_wii");
        FTextDeviceWii textDevice;
        textDevice.SetErrorStream(stderr);
        int familyCount = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
        FtInit(commandLine.c_str(), nullptr, &textDevice, nullptr, &config, families, familyCount);
        LogFolders(disc, save);
        // The game's classes, with its physics device last.
        _ZBRegisterGameClasses();
        SCInit();
        FObject::StaticSetLanguage(9);  // English
        for (const wchar_t* pattern : kSearchPatterns) FStorage::StaticAddSearchPattern(pattern);
        FStorage::StaticLoadStorage(L"UI\\intro.ovs", 0, FStorage::LOAD_CACHE);
        // The window takes the game's title from its configuration.
        if (options.window) {
            wchar_t title[128] = L"";
            if (config.GetString(L"Game", L"Title", title, std::size(title), nullptr)) {
                HostWindowSetTitle(Utf8(title).c_str());
            }
            if (!audioFault.empty()) {
                std::wstring fault = Wide(audioFault);
                FtLogf(FTextDevice::FORMAT_WARNING, L"The window has no sound: %ls; the run stays silent.\n",
                       fault.c_str());
            }
        }

        // How long the log device waits for the report channel at shut-down.
        float exitWait = float(textDevice.GetExitWait());
        if (config.GetFloat(L"FTextDeviceWii", L"ExitWait", &exitWait, nullptr)) textDevice.SetExitWait(exitWait);

        FHostGame* game = new (nullptr, FName("Zorbix Wii"), FName::NONE, 0) FHostGame();
        if (game) {
            game->trace = trace.File();
            game->screenshot = options.screenshot;
            game->soundCheck = options.soundCheck ? options.soundCheckName.c_str() : nullptr;
            game->soundCheckRemote = options.soundCheckRemote;
            game->profile = options.profile;
            game->levelFile = options.level;
            game->levelModeName = options.mode;
            if (options.mode && !strcmp(options.mode, "sp")) game->levelMode = ZBWiiGame::MODE_SINGLE_PLAYER;
            if (options.mode && !strcmp(options.mode, "mp")) {
                game->levelMode = ZBWiiGame::MODE_MULTI_PLAYER;
                game->levelPlayers = options.players ? options.players : 1;
            }
            game->tutorial = options.tutorial;
            if (options.tutorial) game->levelMode = ZBWiiGame::MODE_SINGLE_PLAYER;
            game->skipsTitle = options.level || options.tutorial || options.profile >= 0;
            // A level, a tutorial or a chosen profile goes past the front end, as before it existed.
            game->SetFrontEnd(!options.level && !options.tutorial && options.profile < 0);
            game->fast = options.fast;
            game->levelTrace = options.levelTrace ? levelTrace.File() : nullptr;
            game->SetOneStepPerPass(options.fast ? 1 : 0);
            game->QuitAfterSteps(options.frames);
            game->lastPictureOnly = options.screenshot && !options.window && options.frames >= 0;
            game->noPictures = !options.screenshot && !options.window;
            watch.Start(game);
            windowGame = game;
            exitCode = game->Run();
            windowGame = nullptr;
            watch.Stop();
            // A game that could not start has logged why; a reset during
            // its start-up is no failure.
            if (game->IsInitFailed() && exitCode == 0) exitCode = 1;
            if (!game->screenshotError.empty()) {
                fprintf(stderr, "zbwii: %s\n", game->screenshotError.c_str());
                if (exitCode == 0) exitCode = 1;
            }
            game->Release();
        } else {
            FtLogf(FTextDevice::FORMAT_ERROR, L"The game object \"Zorbix Wii\" cannot be created.\n");
            exitCode = 1;
        }
        // The window's sound ends with the game's, and its count of dropped sound goes to the log.
        if (options.window) {
            HostWindowClose();
            AXHostSetPump(OS_ALARM_PUMP_STEPPED);
        }
        FHostGame::StaticUnregisterClass();
        _ZBUnregisterGameClasses();
        FtExit();
        textDevice.SetErrorStream(nullptr);
    }
    KPADHostSetStepHook(nullptr, nullptr);
    DVDHostMapFile(nullptr, nullptr);
    WPADHostSetMotorSink(nullptr, nullptr);
    WPADHostSetSpeakerSink(nullptr, nullptr);
    OSSetReportCopy(nullptr);
    for (const auto& opened : kOpened) {
        if (opened.path) FinishOutput(*opened.output, &exitCode);
    }
    if (options.audio && !AXHostCloseOutputFile(&audioError)) {
        fprintf(stderr, "zbwii: %s\n", audioError.c_str());
        if (exitCode == 0) exitCode = 1;
    }
    speaker.Finish(&exitCode);
    // A save that could not be made fails the run, as an output does.
    for (const std::string& file : NANDHostTakeFailedWrites()) {
        fprintf(stderr, "zbwii: %s: could not be saved\n", file.c_str());
        if (exitCode == 0) exitCode = 1;
    }
    return exitCode;
}
}  // namespace

int main(int argc, char** argv) {
    // Every write to stdout is checked from the first.
    HostCheckStandardOutput();
    return FinishStandardOutput(Run(argc, argv));
}
