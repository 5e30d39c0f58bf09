/*
 * Starts the engine on test devices and packages built in memory, lets suites replace screens and
 * the object loader with recording ones, and takes everything down again. Both GameHarness
 * constructors go through Start, add the "Intro" package and then empty the device journal;
 * MakeGame and Init bring up a game on top of that. The journals and the table of double classes
 * are shared by the whole process, so harnesses must follow one another and not overlap. The
 * destructor works in a fixed order: games, loader, storages, classes, engine, configuration.
 */
#include "support/game/gameharness.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <new>

#include "engine/core/storage.h"
#include "engine/input/rumbleinputeffect.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/memmanager.h"
#include "game/app/registration.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "platform/dvd/dvd.h"
#include "platform/os/ossystem.h"
#include "platform/vi/viframe.h"
#include "platform/wpad/wpad.h"
#include "support/modules/testdevices.h"
#include "support/storagebuilder.h"

// The storage image linked into zbwii.
extern const unsigned char g_IntroImage[];
extern const std::size_t g_IntroImageSize;

namespace gameharness {
// One class made by RegisterScreenDoubleClass. Name is kept as a pointer and not copied, so the
// text must outlive the entry; a string literal does.
struct DoubleClass {
    FClass* Class;
    const char* Name;
};
// The table outlives a single harness, so UnregisterScreenDoubles has to empty it before the
// engine goes; an entry left behind would point at freed memory.
std::vector<DoubleClass>& Doubles() {
    static std::vector<DoubleClass> doubles;
    return doubles;
}
}  // namespace gameharness

// ---- journal -----------------------------------------------------------------------

ScreenJournal& ScreenJournal::Get() {
    // One journal serves every double in the process. Start clears it, so a test doesn't see the
    // calls of the one before.
    static ScreenJournal journal;
    return journal;
}

std::vector<std::string> ScreenJournal::With(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        if (call.find(part) != std::string::npos) found.push_back(call);
    }
    return found;
}

// ---- doubles -----------------------------------------------------------------------

RecordingScreen::RecordingScreen() { Note("new"); }

// Looks for the object's exact class in the table, so two doubles of the same C++ type registered
// under different names are told apart. An object whose class isn't in the table gives "?".
std::string RecordingScreen::Name() const {
    for (const gameharness::DoubleClass& entry : gameharness::Doubles()) {
        if (entry.Class == GetClass()) return entry.Name;
    }
    return "?";
}

void RecordingScreen::Note(const std::string& call) {
    int id = 0;
    if (m_pGame) {
        // The search begins at 1 because 0 means that the screen is in no slot. There is no early
        // exit, so a screen stored under ids 3 and 7 is noted as 7.
        for (uint32_t i = 1; i < uint32_t(ZBWiiGame::SCREEN_COUNT); i++) {
            if (m_pGame->GetUIContext(i) == this) id = int(i);
        }
    }
    ScreenJournal::Get().calls.push_back(Name() + "#" + std::to_string(id) + "." + call);
}

int RecordingScreen::Init(ZBWiiGame* game) {
    inits++;
    // The base runs first, so anything it makes this screen note comes before "Init" in the
    // journal. The note is written even when the base reports a failure; the result is passed on
    // untouched.
    int result = ZBWiiUIContext::Init(game);
    Note("Init");
    return result;
}

void RecordingScreen::Exit() {
    // Noted before the base class exits, while the screen still has its game pointer and its table
    // id can be looked up.
    Note("Exit");
    ZBWiiUIContext::Exit();
}

void RecordingScreen::ActivateEventHandler() { Note("ActivateEventHandler"); }
void RecordingScreen::DeactivateEventHandler() { Note("DeactivateEventHandler"); }

void RecordingScreen::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    Note("InitParameter(" + std::to_string(parameter) + ")");
}

void RecordingScreen::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    // Set after the base call, so the double is in its intro whatever state the base class left it
    // in.
    SetState(DISPLAY_INTRO);
    Note("PlayIntro");
}

void RecordingScreen::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    // The state is read after the base call. A hidden screen stays hidden, because an outro
    // started from there would make the next two ticks walk a closed screen through its closing
    // again.
    if (State != DISPLAY_HIDDEN) SetState(DISPLAY_OUTRO);
    Note("PlayOutro");
}

void RecordingScreen::Tick(float dt) {
    // At most one move is made in a tick, so a test can look at each state in between. The base
    // tick comes afterwards and already sees the new state.
    switch (State) {
        case DISPLAY_INTRO: SetState(DISPLAY_SHOWN); break;
        case DISPLAY_OUTRO: SetState(DISPLAY_OUTRO_DONE); break;
        case DISPLAY_OUTRO_DONE: SetState(DISPLAY_HIDDEN); break;
        default: break;
    }
    ZBWiiUIContext::Tick(dt);
}

int RecordingScreen::IsJobDone() const { return (GetFlags() & FLAG_JOB_PENDING) ? 0 : 1; }

void RecordingScreen::SetLoading(bool loading) {
    if (loading) {
        SetFlags(GetFlags() | FLAG_JOB_PENDING);
    } else {
        SetFlags(GetFlags() & ~uint32_t(FLAG_JOB_PENDING));
    }
}

void RecordingErrorBox::SetErrorMsg(uint32_t index) {
    // The field holds just the latest index, while the journal line below keeps the earlier ones
    // too.
    message = index;
    Note("SetErrorMsg(" + std::to_string(index) + ")");
}

namespace gameharness {
// Unregisters the game's own class of that name until the harness ends (the
// next harness registers the game's classes again).
void WithdrawGameClass(const char* name) {
    int count = 0;
    const ZBGameClass* classes = ZBGetGameClasses(&count);
    for (int i = 0; i < count; i++) {
        if (classes[i].Unregister && !std::strcmp(classes[i].Name, name)) classes[i].Unregister();
    }
}
}  // namespace gameharness

// Asking again for a name that already has a double returns the first class, even if the size or
// constructor differs. A suite that wants another type under that name must call
// UnregisterScreenDoubles first.
FClass* RegisterScreenDoubleClass(const char* name, int32_t size, FStruct::CONSTRUCTOR constructor, FClass* super) {
    if (FClass* existing = FClass::StaticFindClass(name)) {
        for (const gameharness::DoubleClass& entry : gameharness::Doubles()) {
            if (entry.Class == existing) return existing;
        }
        // A game screen or mode controller of that name gives way to the
        // double; other game classes are used as they are.
        if (!existing->IsDerivedFrom(ZBWiiUIContext::StaticGetClass()) &&
            !existing->IsDerivedFrom(ZBWiiModeController::StaticGetClass())) {
            return existing;
        }
        gameharness::WithdrawGameClass(name);
        // If a class of that name can still be found after the withdrawal, it is returned instead
        // of adding a second one under the same name.
        if (FClass* still = FClass::StaticFindClass(name)) return still;
    }
    // The class object is built by hand in engine memory, so it can't be deleted in the usual way;
    // UnregisterScreenDoubles calls the destructor and FtFree itself.
    void* memory = FtMalloc(sizeof(FClass), L"new", FMEM_HEAP_DEFAULT, alignof(FClass));
    FClass* screenClass = ::new (memory) FClass(name, size, constructor, &FObject::StaticInitClass);
    // The superclass and the class's own class are set before Register, so that lookups by name
    // don't meet a half-built class.
    screenClass->SetSuperClass(super ? super : ZBWiiUIContext::StaticGetClass());
    screenClass->SetClass(FClass::StaticGetClass());
    screenClass->Register();
    gameharness::Doubles().push_back({screenClass, name});
    return screenClass;
}

// Needs the engine's allocator, so it must run before FtExit, and no object of these classes may
// be left alive. The harness releases its games first for that reason.
void UnregisterScreenDoubles() {
    for (const gameharness::DoubleClass& entry : gameharness::Doubles()) {
        entry.Class->~FClass();
        FtFree(entry.Class);
    }
    gameharness::Doubles().clear();
}

// ---- harness -----------------------------------------------------------------------

FIMPLEMENT_CLASS(FRecordingInputDevice, FTestInputDevice)

bool FRecordingInputDevice::IsValidEventDevice(int id, uint32_t type) const {
    // The two id groups take separate event types: id 5 accepts type 3 but not 12, id 2 accepts 12
    // but not 3, and id 8 accepts nothing.
    if (id >= 4 && id <= 7) return type >= 3 && type <= 11;
    return id >= 0 && id <= 3 && type >= 12 && type <= 15;
}

int FRecordingInputDevice::GetDeviceType(int id) const {
    if (id >= 0 && id <= 3) return TYPE_CONTROLLER;
    if (id >= 4 && id <= 7) return TYPE_POINTER;
    return TYPE_NONE;
}

// Static, so a test can set a remote's status without holding the device. Start lowers the flags
// but leaves old statuses in place, so fill in the status before raising its flag.
KPADStatus FRecordingInputDevice::ms_Statuses[4];
bool FRecordingInputDevice::ms_HasStatus[4] = {false, false, false, false};

void FRecordingInputDevice::EnterSystemMenu() {
    TestJournal::Get().calls.push_back("FRecordingInputDevice.EnterSystemMenu");
}

void FRecordingInputDevice::LeaveSystemMenu() {
    TestJournal::Get().calls.push_back("FRecordingInputDevice.LeaveSystemMenu");
}

const void* FRecordingInputDevice::GetDeviceStatus(int id) {
    // The pointer leads to the shared array itself: a status changed later by the test shows
    // through a pointer fetched earlier.
    return id >= 0 && id < 4 && ms_HasStatus[id] ? &ms_Statuses[id] : nullptr;
}

void FRecordingInputDevice::StopAllEffects() {
    TestJournal::Get().calls.push_back("FRecordingInputDevice.StopAllEffects");
}

bool FRecordingInputDevice::StartEffect(int id, FInputEffect* effect) {
    const bool rumble = effect && effect->IsKindOf(FRumbleInputEffect::StaticGetClass());
    char duration[32];
    // "%g" drops trailing zeros, so a rumble of 0.5 on remote 2 ends its line with " 0.5" and one
    // of 2.0 with " 2". A null effect is noted as "null" with -1.
    snprintf(duration, sizeof(duration), "%g", rumble ? double(static_cast<FRumbleInputEffect*>(effect)->m_Duration) : -1.0);
    TestJournal::Get().calls.push_back("FRecordingInputDevice.StartEffect " + std::to_string(id) + " " +
                                       (effect ? static_cast<const char*>(effect->GetClass()->GetName()) : "null") +
                                       " " + duration);
    return true;
}

void* GameHarness::FailingMemManager::Alloc(unsigned long size, const wchar_t* tag, unsigned int heap,
                                            unsigned int alignment) {
    // The tag is checked as well as the size, so a plain buffer that happens to be as large isn't
    // refused. Clearing failSize makes the failure happen once: the next object of that size is
    // allocated normally. The refused request isn't counted in allocations.
    if (failSize && size == failSize && tag && !wcscmp(tag, L"FObject")) {
        failSize = 0;
        return nullptr;
    }
    allocations++;
    return HostMemManager::Alloc(size, tag, heap, alignment);
}

// The last section stays open at the end, so extra text appended by the constructor falls under
// [EventManager] until it opens a section of its own.
std::string GameHarness::StandardIni() {
    return "[Game]\n"
           "InputDevice = FRecordingInputDevice\n"
           "GraphicsDevice = FTestGraphicsDevice\n"
           "SoundDevice = FTestSoundDevice\n"
           "Renderer = FTestRenderer\n"
           "PhysicsDevice = FTestPhysicsDevice\n"
           "EventManager = FEventManager\n"
           "[EventManager]\n"
           "InputMap0Class = FInputMapKeyboard\n"
           "InputMap0Name = KeyboardMap1\n"
           "InputMap1Class = FInputMapController\n"
           "InputMap1Name = ControllerMap1\n"
           "InputMap2Class = FInputMapMouse\n"
           "InputMap2Name = MouseMap1\n"
           "InputMap3Class = ZBWiiInputMapWiiMotion\n"
           "InputMap3Name = WiiMotionMap1\n";
}

void GameHarness::Start(const wchar_t* configName) {
    // Platform and request state lives outside the harness, so it is put back to a known start
    // before the engine comes up and can read it.
    WPADResetSettings();
    DVDSetDriveStatus(DVD_STATE_END);
    OSHostResetSystem();
    VIHostResetFrame();
    ZBWiiGame::StaticClearRequests();
    ScreenJournal::Get().calls.clear();
    for (bool& has : FRecordingInputDevice::ms_HasStatus) has = false;
    int count = 0;
    const FClassFamily* families = FtGetTestClassFamilies(&count);
    config = new FConfigINI(configName);
    // The engine gets the addresses of the harness's own memory manager and log, and the
    // configuration object, so these have to stay alive until FtExit has returned.
    FtInit(nullptr, &memory, &log, nullptr, config, families, count);
    _ZBRegisterGameClasses();
    // Called for its effect, not its result: the configuration names this device by text, so its
    // class must exist before the game looks it up.
    FRecordingInputDevice::StaticGetClass();
    // The loader works every job at once on the calling thread: the disc in
    // memory is read by one thread only, and the game's preloads are done
    // when the step that asks for them returns.
    if (FObjectLoader* loader = FtGetObjectLoader()) loader->SetSynchronous(1);
    files = new MemoryFiles();
    // The constructors add "UI/intro.ovs" after Start returns; its path fits this pattern.
    FStorage::StaticAddSearchPattern(L"UI/*.ovs");
    AddPreloadStorages();
}

void GameHarness::AddPreloadStorages() {
    const char* const kStorages[][2] = {
        {"Parts/partscommon.ovs", "PartsCommon"},
        {"UI/ui.ovs", "UI"},
        {"Common/common.ovs", "Common"},
        {"UI/awards.ovs", "Awards"},
        {"UI/uimainmenu.ovs", "UIMainMenu"},
        {"UI/uisounds.ovs", "UISounds"},
        {"UI/partstypesspriteset.ovs", "PartsTypesSpriteSet"},
        {"UI/partsspriteset.ovs", "PartsSpriteSet"},
        {"UI/uiprofileselection.ovs", "UIProfileSelection"},
        {"UI/uichapterlevelselect.ovs", "UIChapterLevelSelect"},
        {"UI/uimultiplayer.ovs", "UIMultiplayer"},
        {"UI/uieditor.ovs", "UIEditor"},
        {"UI/professor.ovs", "Professor"},
        {"UI/uiingamemenu.ovs", "UIIngameMenu"},
        {"UI/uisummary.ovs", "UISummary"},
        {"Parts/partdesc.ovs", "PartDescriptions"},
        {"Tools/rfl.ovs", "RFL"},
        {"Tools/softwarekeyboard.ovs", "SoftwareKeyboard"},
        {"Themes/caribbean.ovs", "Caribbean"},
        {"Themes/constructionroom.ovs", "ConstructionRoom"},
        {"Themes/crystal.ovs", "Crystal"},
        {"Themes/desert.ovs", "Desert"},
        {"Themes/greenland.ovs", "GreenLand"},
    };
    for (const auto& storage : kStorages) {
        StorageBuilder builder(storage[1]);
        std::string path = storage[0];
        // The path is widened character by character, which is right for plain ASCII paths such as
        // these.
        files->Add(std::wstring(path.begin(), path.end()), builder.Build());
    }
    AddHomeMenuStorages();
}

// A left-out object doesn't remove its storage: with "homeBtn_FRA", "Tools/hbmfra.ovs" is still
// added but has no layout inside. That lets a test tell a missing object from a missing file. A
// name that matches nothing leaves nothing out.
void GameHarness::AddHomeMenuStorages(const std::string& leave) {
    // The HOME menu's resources: a layout of each language (the buttons of
    // the content's menu) and the four shared objects, small and ours.
    const char* const kLayouts[][4] = {{"Tools/hbmeng.ovs", "hbmENG", "homeBtn_ENG", "1"},
                                       {"Tools/hbmfra.ovs", "hbmFRA", "homeBtn_FRA", "3"},
                                       {"Tools/hbmspa.ovs", "hbmSPA", "homeBtn_SPA", "4"}};
    for (const auto& layout : kLayouts) {
        StorageBuilder builder(layout[1]);
        if (leave != layout[2]) builder.AddBlob(layout[2], HomeMenuLayout(std::atoi(layout[3])));
        const std::string path = layout[0];
        files->Add(std::wstring(path.begin(), path.end()), builder.Build());
    }
    StorageBuilder shared("HomeButtonMenu");
    const char* const kShared[][2] = {
        {"SpeakerSe", "speaker"}, {"home", "captions"}, {"config", "hbm-config 1\n"}, {"HomeButtonSe", "sound"}};
    for (const auto& object : kShared) {
        if (leave != object[0]) shared.AddBlob(object[0], object[1]);
    }
    files->Add(L"Tools/homebuttonmenu.ovs", shared.Build());
}

std::string GameHarness::HomeMenuLayout(int language) {
    // Only the language line varies; language 3 gives "language 3" above the same three buttons.
    return "hbm-layout 1\nlanguage " + std::to_string(language) +
           "\nbutton return 64 150 200 120 2878d0\nbutton reset 344 150 200 120 d86020\n"
           "button close 204 320 200 70 40a040\nend\n";
}

// ---- recording loader ------------------------------------------------------------------

FIMPLEMENT_CLASS(FRecordingObjectLoader, FObjectLoader)

FRecordingObjectLoader::FRecordingObjectLoader() { SetSynchronous(1); }

FRecordingObjectLoader::Noted FRecordingObjectLoader::Describe(const Job* job) {
    Noted noted;
    // A null job gives an empty note, so ProcessJob can describe whatever it is handed without
    // checking first.
    if (!job) return noted;
    noted.flags = job->GetFlags();
    for (int i = 0; i < job->GetPartCount(); i++) {
        const JobPart* part = job->GetPart(i);
        switch (part->m_Kind) {
            case JobPart::KIND_STORAGE: {
                const JobPartStorage* storage = static_cast<const JobPartStorage*>(part);
                std::string path;
                // Each wide character is cut to one byte, so paths outside plain ASCII would not
                // read back correctly in the note.
                for (const wchar_t* c = storage->m_Path; *c; c++) path += char(*c);
                char flags[16];
                std::snprintf(flags, sizeof flags, "%x", storage->m_OpenFlags);
                noted.parts.push_back("storage " + path + " " + flags);
                break;
            }
            case JobPart::KIND_RESOURCE: {
                const JobPartResource* resource = static_cast<const JobPartResource*>(part);
                noted.parts.push_back("resource " + std::string(static_cast<const char*>(resource->m_Storage)) + "/" +
                                      std::string(static_cast<const char*>(resource->m_Path)));
                break;
            }
            case JobPart::KIND_CALL:
                noted.parts.push_back("call");
                // The text "call" doesn't tell one handler from another, so the member function is
                // kept beside it for tests to compare.
                noted.calls.push_back(static_cast<const JobPartCall*>(part)->m_pHandler);
                break;
            default:
                noted.parts.push_back("other");
                break;
        }
    }
    return noted;
}

FRecordingObjectLoader::~FRecordingObjectLoader() {
    // Gives back the references ProcessJob took. These jobs are dropped without being worked.
    for (Job* job : deferred) job->Release();
}

int FRecordingObjectLoader::ProcessJob(Job* job) {
    // Noted before any work is done, so the flags are those the job was handed over with. hold is
    // tested before defer: with both set, the job is noted and not kept for RunDeferred.
    jobs.push_back(Describe(job));
    if (hold) return 1;
    if (defer && job) {
        // The caller may release the job as soon as this returns, so the list needs its own
        // reference; RunDeferred or the destructor gives it back.
        job->AddRef();
        deferred.push_back(job);
        return 1;
    }
    return FObjectLoader::ProcessJob(job);
}

int FRecordingObjectLoader::RunDeferred() {
    std::vector<Job*> run;
    // Emptying the list first lets a running job hand over new ones without disturbing the loop.
    // If three jobs are waiting and one defers another, this returns 3 and leaves 1 waiting.
    run.swap(deferred);
    for (Job* job : run) {
        // Goes straight to the base class; this class's own ProcessJob would note the job twice
        // and, with defer still set, put it back in the list.
        FObjectLoader::ProcessJob(job);
        job->Release();
    }
    return int(run.size());
}

FRecordingObjectLoader* GameHarness::InstallRecordingLoader() {
    FRecordingObjectLoader::StaticGetClass();
    FRecordingObjectLoader* loader = new (nullptr, FName::NONE, FName::NONE, 0) FRecordingObjectLoader();
    FObjectLoader* previous = FtSetObjectLoader(loader);
    // The first call sets the engine's own loader aside for the destructor to put back. A later
    // call finds a recording loader in place and ends that one instead, so pointers from earlier
    // calls are no longer valid.
    if (!replacedLoader) {
        replacedLoader = previous;
    } else if (previous) {
        previous->Exit();
        previous->Release();
    }
    return loader;
}

GameHarness::GameHarness(const std::string& extraIni, const std::function<void(StorageBuilder&)>& fill) {
    // Must come first, since Start creates files, which the package is added to at the end.
    Start(L"zbwii_test");
    StorageBuilder builder("Intro");
    builder.AddBlob("zbwii_test", StandardIni() + extraIni);
    builder.AddBlob("zb_wii_levels", "; levels\n");
    builder.AddBlob("zb_wii_unlocks", "; unlocks\n");
    builder.AddBlob("zb_wii_awards", "; awards\n");
    // The save banner's pictures: texel blobs of their exact sizes.
    builder.AddBlob("BannerTexture", std::string(24576, '\x11'));
    builder.AddBlob("Icon01", std::string(4608, '\x22'));
    builder.AddBlob("Icon02", std::string(4608, '\x33'));
    // Runs after the standard objects are in and before Build, the last moment at which the
    // package can still take more.
    if (fill) fill(builder);
    files->Add(L"UI/intro.ovs", builder.Build());
    // Drops what the devices noted during start-up, so a test's journal begins with its own
    // actions.
    TestJournal::Get().Clear();
}

GameHarness::GameHarness(BuiltInIntro) : builtInIntro(true) {
    Start(L"zb_wii");
    // The linked image is copied into a vector, so the storage reads the copy and the program's
    // array is left alone.
    files->Add(L"UI/intro.ovs", std::vector<uint8_t>(g_IntroImage, g_IntroImage + g_IntroImageSize));
    TestJournal::Get().Clear();
}

GameHarness::~GameHarness() {
    // Games go first because releasing them still needs their classes, the loader and the
    // storages.
    for (ZBWiiGame* game : games) game->Release();
    games.clear();
    if (replacedLoader) {
        // The engine's loader is put back before the recording one is ended, so there is no moment
        // without a loader, and the recording class is unregistered only after its object has been
        // released.
        FObjectLoader* recording = FtSetObjectLoader(replacedLoader);
        replacedLoader = nullptr;
        if (recording) {
            recording->Exit();
            recording->Release();
        }
    }
    FRecordingObjectLoader::StaticUnregisterClass();
    FStorage::StaticExit();
    delete files;
    files = nullptr;
    // Doubles were allocated from the engine and may derive from game classes, so they go before
    // both the game classes and FtExit.
    UnregisterScreenDoubles();
    FRecordingInputDevice::StaticUnregisterClass();
    _ZBUnregisterGameClasses();
    FtExit();
    // FtInit was given this object, so it is deleted only once the engine is down.
    delete config;
    config = nullptr;
    // The same resets as in Start, so a test that runs next without a harness doesn't inherit this
    // one's state.
    ZBWiiGame::StaticClearRequests();
    OSHostResetSystem();
    DVDSetDriveStatus(DVD_STATE_END);
    WPADResetSettings();
}

ZBWiiGame* GameHarness::MakeGame() {
    // The dialogs' content lives in the program's own "Intro" and the disc's
    // "UI": on an "Intro" built in code the game has no dialogs (a suite
    // registers a double for one, or starts on the built-in "Intro").
    if (!builtInIntro) {
        for (const char* dialog : {"ZBWiiUIContextMessage", "ZBWiiUIContextMessageError"}) {
            FClass* found = FClass::StaticFindClass(dialog);
            bool isDouble = false;
            // A double registered earlier is recognised by its class pointer and kept. One
            // registered after this call works too, as the name is free by then.
            for (const gameharness::DoubleClass& entry : gameharness::Doubles()) isDouble |= entry.Class == found;
            if (found && !isDouble) gameharness::WithdrawGameClass(dialog);
        }
    }
    FClass* gameClass = FClass::StaticFindClass("ZBWiiGame");
    ZBWiiGame* game = static_cast<ZBWiiGame*>(
        FObject::StaticConstructObject(gameClass, nullptr, FName("Zorbix Wii"), FName::NONE, 0));
    if (game) {
        game->SetOneStepPerPass(1);
        // The suites start the game without its front end, as a run of a
        // level does; a suite of the front end switches it on before Init.
        game->SetFrontEnd(0);
        // The list holds the game's reference and the destructor releases it, so callers must not
        // release the game themselves.
        games.push_back(game);
    }
    return game;
}

int GameHarness::Init(ZBWiiGame* game) {
    // Captures reports just for the length of this call; the game's own result is returned
    // unchanged.
    ReportCapture report;
    return game->Init();
}

// The size stays armed until an object allocation matches it exactly, so a wrong size does nothing
// now but can still hit a later object.
void GameHarness::FailObjectOfSize(unsigned long size) { memory.failSize = size; }

ZBWiiProfile* FreshAwardsProfile(ZBWiiGame* game) {
    // The steps build on each other: profiles have to exist before one can be made active, and the
    // active one is what gets reset below.
    game->InitFromQueue(0x400);
    game->InitProfiles();
    game->SetActiveProfile(0);
    ZBWiiProfile* profile = game->GetActiveProfile();
    ZBWiiAwards* awards = game->GetAwards();
    EXPECT_NE(profile, nullptr);
    EXPECT_NE(awards, nullptr);
    // EXPECT_NE records a failure but doesn't stop the function, so this check is what keeps the
    // lines below off a null pointer.
    if (!profile || !awards) return nullptr;
    profile->ResetDefaults();
    profile->EditData().Awards.clear();
    // Comes last, so the game's awards take in the emptied list and not what the profile held
    // before.
    awards->ReadFromProfile(profile);
    return profile;
}
