// A harness for the game's suites: the engine started with the test devices
// (recording input, sound and graphics devices, a recording renderer and
// physics device), the game's class family registered, a storage "Intro"
// built in code holding the start-up configuration and the game's
// configuration texts, scratch disc and save folders, a fake clock, the log
// and the report channel captured; and screen doubles that record what the
// game and the window do with them, registered under a screen's class name.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/system/objectloader.h"
#include "game/app/zbwiigame.h"
#include "game/ui/zbwiierrorbox.h"
#include "game/ui/zbwiiuicontext.h"
#include "platform/kpad/kpad.h"
#include "support/fakeclock.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"
#include "support/memoryfiles.h"
#include "support/modules/testdevices.h"
#include "support/reportcapture.h"
#include "support/scratchroots.h"

class FConfigINI;
class StorageBuilder;
class ZBWiiProfile;

// The game's profiles made from its queue and the first made active, reset
// to its defaults with no award won, and the game's awards read from it:
// the profile, or null (with a test failure) when the game has no profile
// or no awards.
ZBWiiProfile* FreshAwardsProfile(ZBWiiGame* game);

// What the screen doubles were asked, in order: "<class>#<id>.<call>", the
// id being the screen table id the game stored it under (0 before).
struct ScreenJournal {
    std::vector<std::string> calls;
    static ScreenJournal& Get();
    // The calls that contain the text, in order.
    std::vector<std::string> With(const std::string& part) const;
};

// A screen that records its life and the window's calls; its loading flag
// and its intro and outro are under the test's control. It behaves as a
// simple box: the intro (state 1) ends in the next tick (5); the outro
// (state 2, from any state but closed) ends in the next tick (4), and the
// screen closes (0) in the one after. Its job is done while its object
// has no job pending.
class RecordingScreen : public ZBWiiUIContext {
public:
    RecordingScreen();
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    void ActivateEventHandler() override;
    void DeactivateEventHandler() override;
    void InitParameter(int parameter) override;
    void PlayIntro() override;
    void PlayOutro() override;
    void Tick(float dt) override;
    int IsJobDone() const override;
    // Raises or clears the object's loading flag (a job pending).
    void SetLoading(bool loading);
    // The name the double was registered under.
    std::string Name() const;
    int32_t inits = 0;

protected:
    void Note(const std::string& call);
};

// The system error box: its message, button mask and rebuild flags as set.
class RecordingErrorBox : public RecordingScreen, public ZBWiiErrorBox {
public:
    void SetErrorMsg(uint32_t index) override;
    uint32_t GetErrorMsg() const override { return message; }
    void SetButtonMask(uint32_t mask) override { buttons = mask; }
    void RaiseRebuildFlags(uint32_t flags) override { rebuild |= flags; }
    uint32_t message = 0;
    uint32_t buttons = 0xFFFFFFFF;
    uint32_t rebuild = 0;
};

// Registers a class of the name (a static text) that makes objects of T, a
// game screen; the class goes with UnregisterScreenDoubles or the harness.
template <typename T>
FClass* RegisterScreenDouble(const char* name);
// super (null: the screen base) lets other game classes have doubles by name too;
// a game screen or mode controller of the name gives way to the double.
FClass* RegisterScreenDoubleClass(const char* name, int32_t size, FStruct::CONSTRUCTOR constructor,
                                  FClass* super = nullptr);
void UnregisterScreenDoubles();

template <typename T>
void ConstructScreenDouble(void* memory) {
    ::new (memory) T();
}
template <typename T>
FClass* RegisterScreenDouble(const char* name) {
    return RegisterScreenDoubleClass(name, int32_t(sizeof(T)), &ConstructScreenDouble<T>);
}

// The test input device that also journals "FRecordingInputDevice.StopAllEffects"
// (the rumble stopped); the harness's configuration names it.
class FRecordingInputDevice : public FTestInputDevice {
    FDECLARE_CLASS(FRecordingInputDevice, FTestInputDevice)

public:
    FRecordingInputDevice() {}
    void StopAllEffects() override;
    // Journals "FRecordingInputDevice.StartEffect <id> <class> <duration>"
    // (the duration of a rumble, else -1); true.
    bool StartEffect(int id, FInputEffect* effect) override;
    // Remotes 0 to 3 report buttons and the cross pad, their pointers 4 to 7
    // the pointer's events (tests queue events in m_Events).
    bool IsValidEventDevice(int id, uint32_t type) const override;
    // The same kinds by id: controllers 0 to 3, pointers 4 to 7.
    int GetDeviceType(int id) const override;
    // Journals "FRecordingInputDevice.EnterSystemMenu" and ".LeaveSystemMenu".
    void EnterSystemMenu() override;
    void LeaveSystemMenu() override;
    // Remote i's status: ms_Statuses[i] while ms_HasStatus[i], else none.
    const void* GetDeviceStatus(int id) override;
    static KPADStatus ms_Statuses[4];
    static bool ms_HasStatus[4];
};

// A loader that notes every job handed to it and, unless told to hold them,
// works each through at once on the calling thread (it starts no thread).
class FRecordingObjectLoader : public FObjectLoader {
    FDECLARE_CLASS(FRecordingObjectLoader, FObjectLoader)

public:
    struct Noted {
        uint32_t flags = 0;
        // "storage PATH FLAGS" (flags in hexadecimal), "resource STORAGE/NAME", "call".
        std::vector<std::string> parts;
        // The call parts' member functions, in order.
        std::vector<FObject::HANDLER> calls;
    };
    FRecordingObjectLoader();
    // Releases the jobs still deferred.
    ~FRecordingObjectLoader() override;
    int ProcessJob(Job* job) override;
    // Works the deferred jobs through in the order they came (jobs handed
    // over meanwhile wait for the next call); returns how many ran.
    int RunDeferred();
    // A job's parts and calls as they are noted.
    static Noted Describe(const Job* job);

    std::vector<Noted> jobs;
    bool hold = false;  // note the jobs without working them through
    // Keep the jobs (counted) until RunDeferred, as background jobs wait
    // for the loader's tick.
    bool defer = false;
    std::vector<Job*> deferred;
};

// The engine with the test devices and the game's classes, while it lives;
// its object loader works each job at once on the calling thread.
class GameHarness {
public:
    // The start-up configuration "zbwii_test": the test devices, the event
    // manager with the four maps of the game, the help physics device's
    // class; extra text is appended.
    // fill adds further objects to "Intro" (fonts, the UI camera, ...).
    explicit GameHarness(const std::string& extraIni = "",
                         const std::function<void(StorageBuilder&)>& fill = nullptr);
    // The program's own storage "Intro" (linked into the game's test program)
    // with its start-up configuration "zb_wii" and the console's devices.
    struct BuiltInIntro {};
    explicit GameHarness(BuiltInIntro);
    ~GameHarness();

    // A game object made through the class "ZBWiiGame", one step per pass,
    // without its front end (SetFrontEnd(1) before Init brings it).
    ZBWiiGame* MakeGame();
    // Init with the render-mode line kept off the test's output.
    int Init(ZBWiiGame* game);
    // Puts a recording loader in the place of the engine's until the harness ends.
    FRecordingObjectLoader* InstallRecordingLoader();
    // The storages the game preloads at start-up and in its start-up steps,
    // each empty under its name, on the harness's disc (Start adds them).
    void AddPreloadStorages();
    // The HOME menu's storages with their objects (Start adds them), all but
    // the object named leave.
    void AddHomeMenuStorages(const std::string& leave = "");
    // The harness's HOME-menu layout text for a menu language.
    static std::string HomeMenuLayout(int language);
    // The next allocation of an object of this size fails (0: none).
    void FailObjectOfSize(unsigned long size);

    static std::string StandardIni();
    // What both constructors do first, with the start-up configuration's name.
    void Start(const wchar_t* configName);

    class FailingMemManager : public HostMemManager {
    public:
        void* Alloc(unsigned long size, const wchar_t* tag, unsigned int heap, unsigned int alignment) override;
        unsigned long failSize = 0;
        // Blocks handed out so far (a suite compares two readings).
        std::atomic<long> allocations{0};
    };

    FailingMemManager memory;
    LogCapture log;
    ScratchRoots roots;
    FakeClock clock{0, 0};
    MemoryFiles* files = nullptr;
    FConfigINI* config = nullptr;
    std::vector<ZBWiiGame*> games;
    // The engine's loader while a recording one is in its place.
    FObjectLoader* replacedLoader = nullptr;
    // Started on the program's own "Intro": the game has its dialogs.
    bool builtInIntro = false;
};
