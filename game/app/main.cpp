// Entry point of the game program: brings the engine up, runs the game's
// frame loop and brings the engine down.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

#include "engine/app/game.h"
#include "engine/app/registration.h"
#include "engine/core/object.h"
#include "engine/core/storage.h"
#include "engine/input/inputmapwiimotion.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/filesystemwii.h"
#include "engine/system/textdevicewii.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"

// The built-in storage "Intro", made from content/ at build time.
extern const unsigned char g_IntroImage[];
extern const std::size_t g_IntroImageSize;

namespace {
// Where the game's storages are searched on the disc.
const wchar_t* const kSearchPatterns[] = {
    L"Banner/*.ovs", L"Common/*.ovs", L"UI/*.ovs", L"Systems/*.ovs", L"Themes/*.ovs", L"Parts/*.ovs", L"Tools/*.ovs",
};

// Nanoseconds the game sleeps after each pass of its loop.
constexpr int32_t kGameSleepTime = 50;

void Usage() {
    fprintf(stderr,
            "usage: zbwii [--disc DIR] [--save DIR] [--frames N] [--fast] [--aspect 4:3|16:9]\n"
            "             [--tv ntsc|pal|mpal|eurgb60]\n");
}

struct Options {
    const char* disc = nullptr;
    const char* save = nullptr;
    int64_t frames = -1;  // no end
    bool fast = false;
    uint8_t aspect = SC_ASPECT_RATIO_4x3;
    VITVFormat tv = VI_NTSC;
    uint8_t euRgb60 = 0;
};

// A whole number of steps from 1 to 2^31 - 1, digits only.
bool ParseFrames(const char* text, int64_t* frames) {
    if (!*text || strlen(text) > 10) return false;
    int64_t value = 0;
    for (const char* c = text; *c; c++) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
    }
    if (value < 1 || value > INT32_MAX) return false;
    *frames = value;
    return true;
}

// Sets the option of one switch from its value; false for a bad value.
bool SetOption(const char* name, const char* value, Options* options) {
    if (!strcmp(name, "--disc")) {
        options->disc = value;
    } else if (!strcmp(name, "--save")) {
        options->save = value;
    } else if (!strcmp(name, "--frames")) {
        return ParseFrames(value, &options->frames);
    } else if (!strcmp(name, "--aspect")) {
        if (!strcmp(value, "4:3")) {
            options->aspect = SC_ASPECT_RATIO_4x3;
        } else if (!strcmp(value, "16:9")) {
            options->aspect = SC_ASPECT_RATIO_16x9;
        } else {
            return false;
        }
    } else {  // --tv
        const struct {
            const char* name;
            VITVFormat format;
            uint8_t euRgb60;
        } kFormats[] = {{"ntsc", VI_NTSC, 0}, {"pal", VI_PAL, 0}, {"mpal", VI_MPAL, 0}, {"eurgb60", VI_EURGB60, 1}};
        for (const auto& format : kFormats) {
            if (!strcmp(value, format.name)) {
                options->tv = format.format;
                options->euRgb60 = format.euRgb60;
                return true;
            }
        }
        return false;
    }
    return true;
}

// True when the switches are good; otherwise the fault has been printed.
bool ParseOptions(int argc, char** argv, Options* options) {
    const char* const kWithValue[] = {"--disc", "--save", "--frames", "--aspect", "--tv"};
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!strcmp(arg, "--fast")) {
            options->fast = true;
            continue;
        }
        bool known = false;
        for (const char* name : kWithValue) known = known || !strcmp(arg, name);
        if (!known) {
            fprintf(stderr, "zbwii: unknown option \"%s\"\n", arg);
            return false;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "zbwii: \"%s\" needs a value\n", arg);
            return false;
        }
        const char* value = argv[++i];
        if (!SetOption(arg, value, options)) {
            fprintf(stderr, "zbwii: bad value \"%s\" for \"%s\"\n", value, arg);
            return false;
        }
    }
    return true;
}

// Waits for SIGINT or SIGTERM and ends the game's loop after its current
// pass; SIGUSR1 (sent by main once the loop has returned) ends the waiting.
// The signals are blocked in every thread, so only this one takes them. A
// signal that comes before the loop has started would be undone when the loop
// sets its running flag, so once asked the watcher asks again every 10 ms
// until main stops it.
struct SignalWatch {
    sigset_t signals;
    FGame* game = nullptr;
    pthread_t thread{};
    bool started = false;

    static void* Watch(void* argument) {
        SignalWatch* watch = static_cast<SignalWatch*>(argument);
        bool asked = false;
        for (;;) {
            const timespec retry = {0, 10 * 1000 * 1000};
            int signal = asked ? sigtimedwait(&watch->signals, nullptr, &retry) : 0;
            if (!asked && sigwait(&watch->signals, &signal) != 0) continue;
            if (signal == SIGUSR1) return nullptr;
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
        pthread_kill(thread, SIGUSR1);
        pthread_join(thread, nullptr);
        started = false;
    }
};
}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    if (options.disc) DVDSetRootDir(options.disc);
    if (options.save) NANDSetRootDir(options.save);
    // The console's settings as this run's television and cable report them.
    SCSetAspectRatio(options.aspect);
    SCSetEuRgb60Mode(options.euRgb60);
    VISetTvFormat(options.tv);
    FFileSystemWii::SetBuiltInImage(g_IntroImage, g_IntroImageSize);

    // Blocked before any thread starts, so every engine thread inherits the mask.
    SignalWatch watch;
    sigemptyset(&watch.signals);
    sigaddset(&watch.signals, SIGINT);
    sigaddset(&watch.signals, SIGTERM);
    sigaddset(&watch.signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &watch.signals, nullptr);

    int exitCode = 0;
    {
        FConfigINI config(L"zb_wii");
        FTextDeviceWii textDevice;
        int familyCount = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
        FtInit(nullptr, nullptr, &textDevice, nullptr, &config, families, familyCount);
        FObject::StaticSetLanguage(9);  // English
        // The motion gesture map, until the game's own class family lists it.
        _FtRegisterInputMapWiiMotion();
        for (const wchar_t* pattern : kSearchPatterns) FStorage::StaticAddSearchPattern(pattern);
        FStorage::StaticLoadStorage(L"UI\\intro.ovs", 0, 0);

        // How long the log device waits for the report channel at shut-down.
        float exitWait = float(textDevice.GetExitWait());
        if (config.GetFloat(L"FTextDeviceWii", L"ExitWait", &exitWait, nullptr)) textDevice.SetExitWait(exitWait);

        FGame* game = new (nullptr, FName("Zorbix Wii"), FName::NONE, 0) FGame();
        if (game) {
            game->SetSleepTime(kGameSleepTime);
            game->SetOneStepPerPass(options.fast ? 1 : 0);
            game->QuitAfterSteps(options.frames);
            watch.Start(game);
            exitCode = game->Run();
            watch.Stop();
            game->Release();
        } else {
            exitCode = 1;
        }
        _FtUnregisterInputMapWiiMotion();
        FtExit();
    }
    return exitCode;
}
