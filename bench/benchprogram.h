// The engine and the game as the zbwii program makes them on this build's
// disc, for the benchmarks of the game's screens and levels: no save folder
// (the save memory fails every call, as a missing one does), the built-in
// start-up files, the game's classes, English, the disc's storages findable
// by the patterns given and "UI\intro.ovs" cached.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <thread>

#include "engine/app/registration.h"
#include "engine/app/viewport.h"
#include "engine/core/storage.h"
#include "engine/input/inputdevice.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/filesystemwii.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvas.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"

// The step of the program's loop, 60 a second.
constexpr float kBenchStep = 1.0f / 60.0f;

// The disc's storages a whole game looks for.
inline const wchar_t* const kBenchDiscPatterns[] = {
    L"Banner/*.ovs", L"Common/*.ovs", L"UI/*.ovs", L"Systems/*.ovs", L"Themes/*.ovs", L"Parts/*.ovs", L"Tools/*.ovs",
};

extern const unsigned char g_IntroImage[];
extern const std::size_t g_IntroImageSize;

// Runs the object loader's queue and completions until it is idle; waited,
// when given, is called after each 200 microsecond pause.
inline void BenchFinishLoads(void (*waited)() = nullptr) {
    FObjectLoader* loader = FtGetObjectLoader();
    if (!loader) return;
    do {
        while (loader->IsBusy()) {
            loader->Tick(0.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (waited) waited();
        }
        loader->Tick(0.0f);
    } while (loader->IsBusy());
}

// The engine started for its lifetime; usersBySteps has the users updated by
// the steps (the engine's start turns that off); memory, when given, is the
// engine's memory manager in place of its own.
class BenchProgramEngine {
public:
    template <std::size_t N>
    explicit BenchProgramEngine(const wchar_t* const (&patterns)[N], bool usersBySteps = false,
                                FMemManager* memory = nullptr)
        : m_Config(L"zb_wii") {
        DVDSetRootDir(ORVIX_DISC_DIR);
        NANDSetRootDir(nullptr);
        NANDSetFault("*", NAND_RESULT_UNKNOWN);
        FFileSystemWii::SetBuiltInImage(g_IntroImage, g_IntroImageSize);
        OSSetReportSink([](const char*, void*) {}, nullptr);
        static FTextDeviceNull log;
        int familyCount = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
        FtInit(nullptr, memory, &log, nullptr, &m_Config, families, familyCount);
        if (usersBySteps) FtSetUserUpdatesBySteps(1);
        _ZBRegisterGameClasses();
        SCInit();
        FObject::StaticSetLanguage(9);  // English
        for (const wchar_t* pattern : patterns) FStorage::StaticAddSearchPattern(pattern);
        FStorage::StaticLoadStorage(L"UI\\intro.ovs", 0, FStorage::LOAD_CACHE);
    }
    ~BenchProgramEngine() {
        _ZBUnregisterGameClasses();
        FtExit();
    }
    BenchProgramEngine(const BenchProgramEngine&) = delete;
    BenchProgramEngine& operator=(const BenchProgramEngine&) = delete;

    // A game object as the program constructs it (not yet started), or null.
    static ZBWiiGame* MakeGame() {
        return static_cast<ZBWiiGame*>(
            FObject::StaticConstructObject(ZBWiiGame::StaticGetClass(), nullptr, FName("Zorbix Wii"), FName::NONE, 0));
    }

private:
    FConfigINI m_Config;
};

// The game's step as the program's loop runs a drawn one; users, for an
// engine whose users are updated by the steps, has the user manager's events
// dispatched before the step and the users updated after it.
inline void BenchWholeStep(ZBWiiGame* game, int64_t step, bool users = false) {
    if (users) {
        if (FUserManager* manager = FtGetUserManager()) manager->DispatchEvents();
    }
    FViewport* viewport = game->GetMainViewport();
    if (FInputDevice* input = viewport->GetInputDevice()) input->Tick(kBenchStep);
    if (FSoundDevice* sound = viewport->GetSoundDevice()) sound->Tick(kBenchStep);
    game->PreTick(kBenchStep);
    game->Tick(kBenchStep, uint32_t(step & 1));
    game->PostTick(kBenchStep);
    FCanvas* canvas = viewport->GetCanvas();
    if (canvas && canvas->GraphicsDevice) game->Render(canvas);
    if (users) FtUserUpdateAfterStep(step);
}

// Whole steps, the loader finished after each, until done() holds; false
// when two hundred seconds' worth of steps pass first.
template <class F>
bool BenchStepUntil(ZBWiiGame* game, int64_t* step, F done, bool users = false) {
    for (int i = 0; i < 12000; i++) {
        if (done()) return true;
        BenchWholeStep(game, (*step)++, users);
        BenchFinishLoads();
    }
    return done();
}

// Makes and starts the game as the program does, with the front end off, has
// run(game) measure it and ends it; the engine is the caller's. 1, with a
// line naming the benchmark, when the game cannot be made.
template <class F>
int BenchRunGame(const char* bench, F run) {
    ZBWiiGame* game = BenchProgramEngine::MakeGame();
    if (game) game->SetFrontEnd(0);
    int result = 1;
    if (!game || !game->Init() || !game->GetMainViewport()) {
        std::fprintf(stderr, "%s: the game cannot be made as the program makes it\n", bench);
    } else {
        result = run(game);
    }
    if (game) {
        game->Exit();
        game->Release();
    }
    FtSetUserUpdatesBySteps(0);
    return result;
}
