// The game object's data, construction, Init, Exit and destruction.
#include "game/app/zbwiigame.h"

#include <cstring>

#include "engine/app/classbyname.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/light.h"
#include "engine/graphics/scene.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicspartquery.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/zbwiirendererquery.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/config.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/filesystemwii.h"
#include "engine/system/textdevice.h"
#include "engine/ui/spritefont.h"
#include "game/app/zbwiigamequeries.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiiplaymode.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiibanner.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiiimportlevelbin.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/zbwiipartsinfo.h"
#include "game/parts/zbwiiremote.h"
#include "game/services/zbwiic24manager.h"
#include "game/services/zbwiihomemenu.h"
#include "game/services/zbwiimiimanager.h"
#include "game/services/zbwiiskmanager.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/ui/zbwiiuicontext.h"
#include "platform/os/ossystem.h"
#include "platform/sc/sc.h"

// Carries the game object from construction through Init and Exit to destruction. The constructor
// only puts the members into an empty state. Init starts the engine's game, then makes the first
// screens, the save banner, the configurations and the HOME menu, loads the UI objects, and
// finally shows the first screen or queues the remaining start-up steps. Exit cuts the links by
// which screens, modes and profiles reach back to the game before it drops them, and ends with the
// engine's own Exit. The destructor releases what is left, so it works both after Exit, when many
// members are already null, and without it.
FIMPLEMENT_CLASS(ZBWiiGame, FGame)

std::atomic<uint32_t> ZBWiiGame::ms_bResetCalled{0};
std::atomic<uint32_t> ZBWiiGame::ms_bPowerCalled{0};
std::atomic<uint32_t> ZBWiiGame::ms_bReturnToMenuCalled{0};
std::atomic<uint32_t> ZBWiiGame::ms_bReturnToDataManagerCalled{0};
std::atomic<uint32_t> g_bResetCaches{0};
// -1 stands for no event, as in StaticFindEventID. The constructor passes this variable to
// RegisterEventOnce together with the handler list.
int32_t ZBWiiGame::EventIDProfileChanged = -1;

namespace zbwiigame {
// The nanoseconds the application sleeps after each pass of its loop.
constexpr int32_t kSleepTime = 50;

// The engine's file system when it is the console's, else null.
FFileSystemWii* ConsoleFileSystem() { return dynamic_cast<FFileSystemWii*>(FtGetFileSystem()); }

// The object of the storage "Intro" by name when it is of the class (one
// reference for the caller), else null; nothing is reported.
template <typename T>
T* LoadIntroObject(const char* name) {
    FObject* object = FStorage::StaticLoadObject("Intro", name, uint32_t(-1), 0);
    if (!object) return nullptr;
    FClass* objectClass = object->GetClass();
    // An exact class match is tried first, then a derived one. The static_cast below relies on
    // this test.
    if (objectClass == T::StaticGetClass() || (objectClass && objectClass->IsDerivedFrom(T::StaticGetClass()))) {
        return static_cast<T*>(object);
    }
    // The load handed over a reference. The caller only sees null and could not give it back, so
    // an object of the wrong class is released here.
    object->Release();
    return nullptr;
}

// A configuration of the game, made to find its file.
FConfigINI* MakeConfig(const wchar_t* name) {
    // The caller owns the result and ends it with DestroyConfig. What FindFile returns is not
    // looked at, so a configuration comes back even when its file was not found.
    FConfigINI* config = new FConfigINI(name);
    config->Init();
    config->FindFile(name, 0);
    return config;
}

// Configurations are owned through plain new and delete, not counted. The pointer is taken by
// reference so that the member itself becomes null, and a null one passes through without effect.
void DestroyConfig(FConfigINI*& config) {
    delete config;
    config = nullptr;
}

// The pointer mapping the game makes sure of in "MouseMap1": the input,
// polled every step, for a connected remote.
void EnsurePointerMapping(FInputMap* map, const char* name, uint32_t type) {
    // A missing mapping is inserted with default values and then looked up again, because the
    // writes below must go to the entry stored in the map and not to the temporary. A mapping that
    // already exists is kept, and only its first input, mode and minimum user state are
    // overwritten.
    FInputMap::InputMapping* mapping = map->FindMapping(FName(name));
    if (!mapping) {
        map->GetMappings().Insert(FName(name), FInputMap::InputMapping());
        mapping = map->FindMapping(FName(name));
    }
    if (!mapping) return;
    mapping->Input1 = FInputMap::InputEvent{type, 0, 0.0f};
    mapping->Mode1 = FInputMap::MODE_POLL;
    mapping->MinUserState1 = 2;
}

// The physics device's Exit when the holder has its last reference, then the release.
void ReleasePhysicsDevice(FPhysicsDevice*& device) {
    if (!device) return;
    // The engine's game may hold the same device through m_pPhysicsDevice. The count is then at
    // least 2, so the device is only released here and stays initialised for the other holder.
    // Only a count of exactly 1 shuts it down, and that must come before the release frees it.
    if (device->GetRefCount() == 1) device->Exit();
    FtSafeRelease(device);
}

// Stopping and emptying come before the release because someone else may still hold the level. It
// then lives on, but without running and without its contents.
void StopAndRelease(FLevel*& level) {
    if (!level) return;
    level->Stop();
    level->Empty();
    FtSafeRelease(level);
}
}  // namespace zbwiigame

// ---- construction ----------------------------------------------------------------

ZBWiiGame::ZBWiiGame()
    : m_ProfileChangedHandlers(FMEM_HEAP_DEFAULT),
      m_DoneFlags(0),
      m_StartedSteps(0),
      m_StartUpQueue(FMEM_HEAP_DEFAULT),
      m_CurrentModeID(1),
      m_RequestedModeID(1),
      m_pCurrentMode(nullptr),
      m_pPendingMode(nullptr),
      m_pMenuMode(nullptr),
      m_pEditorMode(nullptr),
      m_pSinglePlayerMode(nullptr),
      m_pMultiPlayerMode(nullptr),
      m_pProfessor(nullptr),
      m_ProfessorActive(0),
      m_pCameraShaker(nullptr),
      m_pRemoteModel(nullptr),
      m_ShowRemoteModel(0),
      m_ThemeLoaded(0),
      m_LevelReady(0),
      m_HelpLevelReady(0),
      m_IntroDestroyed(0),
      m_pPendingTheme(nullptr),
      m_pUIScene(nullptr),
      m_Profiles(FMEM_HEAP_DEFAULT),
      m_pAwards(nullptr),
      m_ActiveProfile(-1),
      m_pCurrentLevelSlotInfo(nullptr),
      m_LastLevelNumbers{-1, -1},
      m_pHomeMenu(nullptr),
      m_pKeyboard(nullptr),
      m_pMessageService(nullptr),
      m_pWindow(nullptr),
      m_ProfileSelectionShown(0),
      m_pHelpLevel(nullptr),
      m_pHelpPhysicsDevice(nullptr),
      m_pHelpClass(nullptr),
      m_pDefaultLevel(nullptr),
      m_pMainPhysicsDevice(nullptr),
      m_pPartsInfo(nullptr),
      m_MusicVolume(0.0f),
      m_EffectsVolume(0.0f),
      m_ppMusicLoadTarget(nullptr),
      m_MusicChannel(-1),
      m_RequestedMusicTrack(1),
      m_MusicTrack(0),
      m_RunningTime(0.0f),
      m_LastUIPollTime(0),
      m_pMiiManager(nullptr),
      m_pUICamera(nullptr),
      m_pUILight(nullptr),
      m_pUIEnvironment(nullptr),
      m_pMenuWallModel(nullptr),
      m_pUnlocksConfig(nullptr),
      m_pLevelsConfig(nullptr),
      m_pAwardsConfig(nullptr),
      m_ClearColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_pBanner(nullptr),
      m_SaveMemoryFlags(0),
      m_pSavedModeController(nullptr) {
    m_StartUpQueue.SetGrow(8);
    m_Profiles.SetGrow(8);
    // Handlers of "ProfileChanged" are kept in this game's own list, which the destructor empties
    // last.
    RegisterEventOnce(EventIDProfileChanged, StaticGetClass(), "ProfileChanged", m_ProfileChangedHandlers,
                      ROUTING_BUBBLE);
    m_Profiles.Empty(5);
    SetSleepTime(zbwiigame::kSleepTime);
    // The initialiser list leaves out these three arrays, so their entries are indeterminate until
    // the loops run. Init and the destructor test or release every entry and depend on the nulls.
    for (FSpriteFont*& font : m_apFonts) font = nullptr;
    for (ZBWiiUIContext*& screen : m_apScreens) screen = nullptr;
    for (FSample*& sample : m_apInterfaceSamples) sample = nullptr;
}

// Members are released through helpers that leave the pointer null, so anything Exit has already
// let go of is passed over here.
ZBWiiGame::~ZBWiiGame() {
    zbwiigame::DestroyConfig(m_pUnlocksConfig);
    zbwiigame::DestroyConfig(m_pLevelsConfig);
    zbwiigame::DestroyConfig(m_pAwardsConfig);
    for (FSample*& sample : m_apInterfaceSamples) FtSafeRelease(sample);
    FtSafeRelease(m_pPartsInfo);
    FtSafeRelease(m_pWindow);
    FtSafeRelease(m_pMessageService);
    FtSafeRelease(m_pKeyboard);
    FtSafeRelease(m_pHomeMenu);
    FtSafeRelease(m_pCurrentLevelSlotInfo);
    // This has to come before the release, which may free the banner and clears the pointer.
    if (m_pBanner) m_pBanner->DropGame();
    FtSafeRelease(m_pBanner);
    FtSafeRelease(m_pMenuWallModel);
    FtSafeRelease(m_pUIEnvironment);
    FtSafeRelease(m_pUILight);
    // The record holds an uncounted copy of m_pUILight, which would dangle after the release
    // above.
    m_UILightRecord.Light = nullptr;
    FtSafeRelease(m_pUICamera);
    FtSafeRelease(m_pMiiManager);
    // In a run that went through Exit this is the second call, since Exit calls it too but keeps
    // the reference. The awards' Exit must therefore bear being called twice.
    if (m_pAwards) m_pAwards->Exit();
    FtSafeRelease(m_pAwards);
    // The scene is owned outright and not counted, so it is deleted. Exit does the same and sets
    // it to null, which makes this a no-op afterwards.
    delete m_pUIScene;
    m_pUIScene = nullptr;
    for (MusicSlot& slot : m_MusicSlots) FtSafeRelease(slot.Sample);
    for (FSpriteFont*& font : m_apFonts) FtSafeRelease(font);
    FtSafeRelease(m_pPendingTheme);
    FtSafeRelease(m_pCameraShaker);
    FtSafeRelease(m_pRemoteModel);
    FtSafeRelease(m_pProfessor);
    FtSafeRelease(m_pMenuMode);
    FtSafeRelease(m_pEditorMode);
    FtSafeRelease(m_pSinglePlayerMode);
    FtSafeRelease(m_pMultiPlayerMode);
    FtSafeRelease(m_pPendingMode);
    FtSafeRelease(m_pCurrentMode);
    // What Exit did not reach (a game destroyed without Exit).
    for (ZBWiiUIContext*& screen : m_apScreens) FtSafeRelease(screen);
    // Exit leaves the list empty, so this finds profiles only when Exit did not run. Entries may
    // be null.
    for (int i = 0; i < m_Profiles.GetCount(); i++) {
        if (!m_Profiles[i]) continue;
        m_Profiles[i]->DropGame();
        m_Profiles[i]->Release();
    }
    FtSafeRelease(m_pSavedModeController);
    FreeLevelLoads();
    FtSafeRelease(m_pHelpClass);
    FtSafeRelease(m_pHelpPhysicsDevice);
    FtSafeRelease(m_pMainPhysicsDevice);
    FtSafeRelease(m_pHelpLevel);
    FtSafeRelease(m_pDefaultLevel);
    m_Profiles.Empty(0);
    m_StartUpQueue.Empty(0);
    m_ProfileChangedHandlers.Empty(0);
}

void ZBWiiGame::SetMiiManager(ZBWiiMiiManager* manager) { FtReplaceCounted(m_pMiiManager, manager); }

// The field is a plain FObject, and the cast is unchecked. It holds because SetMessageService
// accepts nothing but this class.
ZBWiiC24Manager* ZBWiiGame::GetMessageService() const { return static_cast<ZBWiiC24Manager*>(m_pMessageService); }

void ZBWiiGame::SetMessageService(ZBWiiC24Manager* manager) {
    // FtReplaceCounted gets a pointer of the field's own type, hence the local variable of the
    // base class.
    FObject* service = manager;
    FtReplaceCounted(m_pMessageService, service);
}

// Besides the four console requests this also clears g_bResetCaches, which the level and theme
// loads raise, so that no cache reset is carried over into a second game.
void ZBWiiGame::StaticClearRequests() {
    ms_bResetCalled = 0;
    ms_bPowerCalled = 0;
    ms_bReturnToMenuCalled = 0;
    ms_bReturnToDataManagerCalled = 0;
    g_bResetCaches = 0;
}

// ---- Init ------------------------------------------------------------------------

int ZBWiiGame::Init() {
    m_InitFailed = 0;
    // The callbacks are installed before the long loading starts, so that a reset pressed
    // meanwhile is noticed by the test of ms_bResetCalled near the end.
    OSSetResetCallback(ResetCallback);
    OSSetPowerCallback(PowerCallback);

    m_pWindow = new (this, FName::NONE, FName::NONE, 0) ZBWiiWindow();
    if (m_pWindow) m_pWindow->Init(this);

    // The engine's game starts the renderer and the physics device, which
    // ask the game's queries as they start (the renderer makes its screen
    // picture through them): they are installed first.
    ZBWiiGameQueries::StaticInstall(this);
    if (!FGame::Init()) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"The game cannot start: the engine's game did not initialise.\n");
        ZBWiiGameQueries::StaticRemove();
        m_InitFailed = 1;
        return 0;
    }
    FFileSystemWii* fileSystem = zbwiigame::ConsoleFileSystem();
    // Switched on for the loading that follows. Each way out of Init from here on must switch it
    // off again, as the HOME menu failure and the normal end do.
    if (fileSystem) fileSystem->SetDiscWait(1);

    // The fonts of the screens.
    const char* const kFonts[3] = {"SmallFont", "MediumFont", "LargeFont"};
    const float kLineSpacing[3] = {18.0f, 18.0f, 28.0f};
    for (int i = 0; i < 3; i++) {
        // Releasing first keeps a repeated Init from leaking the old font. A font that does not
        // load leaves its entry null, and GetFont then returns null.
        FtSafeRelease(m_apFonts[i]);
        m_apFonts[i] = zbwiigame::LoadIntroObject<FSpriteFont>(kFonts[i]);
        if (!m_apFonts[i]) continue;
        m_apFonts[i]->Space = 0.0f;
        m_apFonts[i]->LineSpacing = kLineSpacing[i];
    }

    // The first screens: the wrist-strap notice, the intro, the wall, the
    // logos, the error box; a run without the front end makes the error box only.
    const uint32_t kFirstScreens[] = {SCREEN_STRAP_USAGE, SCREEN_INTRO, 2, 3, SCREEN_MESSAGE_ERROR};
    // With the front end this makes screens 1, 67, 2, 3 and 55 in that order, and without it only
    // 55. A screen whose class is not registered is skipped, and its table entry stays null.
    for (uint32_t id : kFirstScreens) {
        if (!m_FrontEnd && id != SCREEN_MESSAGE_ERROR) continue;
        ZBWiiUIContext* screen = static_cast<ZBWiiUIContext*>(CreateUIContext(id));
        if (!screen) continue;
        SetUIContext(id, screen);
        // The table took its own reference in SetUIContext, so the one from creation is given
        // back. The two calls below are valid only because the table still holds the screen.
        screen->Release();
        screen->SetGlobalEventHandler(this);
        screen->Init(this);
    }

    // The save banner.
    if (!m_pBanner) {
        m_pBanner = new (this, FName::NONE, FName::NONE, 0) ZBWiiBanner();
        if (m_pBanner) m_pBanner->Init(this);
    }

    m_pLevelsConfig = zbwiigame::MakeConfig(L"zb_wii_levels");
    m_pUnlocksConfig = zbwiigame::MakeConfig(L"zb_wii_unlocks");
    m_pAwardsConfig = zbwiigame::MakeConfig(L"zb_wii_awards");

    // This has to precede the HOME menu, whose storages it loads.
    PreLoadStoragesIntro();

    m_pHomeMenu = new (this, FName::NONE, FName::NONE, 0) ZBWiiHomeMenu();
    // Without a HOME menu the game cannot go on. The disc wait is undone before the console is
    // asked to return to its menu, and the flag and the return value serve the case that the call
    // comes back.
    if (!m_pHomeMenu || !m_pHomeMenu->Init(this)) {
        OSReport("DVDError while ZBWiiGame::Init() -- Return to WiiMenu.\n");
        FtLogf(FTextDevice::FORMAT_ERROR, L"The game cannot start: the HOME menu did not initialise.\n");
        if (fileSystem) fileSystem->SetDiscWait(0);
        OSReturnToMenu();
        m_InitFailed = 1;
        return 0;
    }

    // The level importer asks the game that owns a level for its theme.
    ZBWiiImportLevelBIN::StaticSetThemeRequest(&ZBWiiGame::StaticRequestTheme);

    // The parts catalogue: its classes now, its descriptions with the first level load.
    if (!m_pPartsInfo) {
        m_pPartsInfo = new (this, FName::NONE, FName::NONE, 0) ZBWiiPartsInfo();
        if (m_pPartsInfo) m_pPartsInfo->Init();
    }

    m_MusicVolume = 1.0f;
    FSoundDevice* sound = m_pMainViewport ? m_pMainViewport->GetSoundDevice() : nullptr;
    // The music plays at 0.6 of its volume, so the full volume of 1.0 gives the channel 0.6. With
    // the constructor's values, a null target and channel -1, there is nothing to set yet.
    if (m_ppMusicLoadTarget && m_MusicChannel >= 0 && sound) sound->SetVolume(m_MusicChannel, 0.6f * m_MusicVolume);
    m_EffectsVolume = 1.0f;

    // A separate counted reference to the device the engine's game made. UseHelpPhysicsDevice can
    // then put the help device in its place and later find the main one again.
    FtReplaceCounted(m_pMainPhysicsDevice, m_pPhysicsDevice);

    // The help level's physics device, of the configured class.
    if (FConfig* config = FtGetConfig()) {
        wchar_t wide[65] = {0};
        if (config->GetString(L"Game", L"PhysicsDevice", wide, 65, nullptr) && wide[0]) {
            char name[65];
            int n = 0;
            for (; n < 64 && wide[n]; n++) name[n] = wide[n] < 0x80 ? char(wide[n]) : '?';
            name[n] = 0;
            // Looking the class up first means that an unknown name just leaves the game without a
            // help physics device, with no attempt to construct one.
            if (FtFindClassByName(name)) {
                m_pHelpPhysicsDevice = static_cast<FPhysicsDevice*>(
                    FtConstructObjectByClassName(name, FPhysicsDevice::StaticGetClass(), this, 1, L"help physics device"));
                if (m_pHelpPhysicsDevice) m_pHelpPhysicsDevice->Init();
            }
        }
    }

    // The camera, environment, light and wall model follow one pattern: release the old object,
    // then load the new one. Each may end up null when it is missing or of another class, so later
    // uses test it.
    FtSafeRelease(m_pUICamera);
    m_pUICamera = zbwiigame::LoadIntroObject<FCamera>("UICamera");
    FtSafeRelease(m_pUIEnvironment);
    m_pUIEnvironment = zbwiigame::LoadIntroObject<FEnvironment>("UIEnvironment");
    FtSafeRelease(m_pUILight);
    m_pUILight = zbwiigame::LoadIntroObject<FLight>("UILight");
    FtSafeRelease(m_pMenuWallModel);
    m_pMenuWallModel = zbwiigame::LoadIntroObject<FModel>("MenuWallModel");

    // Called directly and not as a job's completion. It reads the camera, light and wall model
    // loaded just above, so it cannot move before them.
    EventJobUISettingsDone(nullptr, nullptr);

    ResetMotionCursors();

    if (m_pEventManager) {
        if (FInputMap* mouse = m_pEventManager->GetInputMap(FName("MouseMap1"))) {
            zbwiigame::EnsurePointerMapping(mouse, "IMMPointerPosition", 6);
            zbwiigame::EnsurePointerMapping(mouse, "IMMPointerRotation", 11);
            mouse->ProcessInputEvents();
        }
    }

    InitInputMapController();
    InitInputMapWiiMotion();
    // The bindings refer to mappings by name, and the two calls before this one set up the
    // controller's and the gestures' mappings.
    InitEventManager();

    if (m_pMainViewport && m_pMainViewport->GetGraphicsDevice()) {
        // The view looks from z = -1 along +z with y up. The projection works in output pixels,
        // with the height pair given before the width pair: for an output of 640 by 480 the bounds
        // are 0 to 480 and 0 to 640.
        FMatrix4 view, projection;
        view.LookAt(FVector3(0.0f, 0.0f, -1.0f), FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, 1.0f, 0.0f));
        projection.Ortho(0.0f, float(m_pMainViewport->GetOutputHeight()), 0.0f,
                         float(m_pMainViewport->GetOutputWidth()), 100.0f, -100.0f);
        // A repeated Init replaces the scene. It is owned, so the old one is deleted first.
        delete m_pUIScene;
        m_pUIScene = new FScene(m_pMainViewport->GetGraphicsDevice(), view, projection, 0.0f, 0.0f);
    }

    if (m_pEventManager) {
        // Exit takes this handler away again, along with any other the event manager holds for the
        // game.
        m_pEventManager->AddEventHandler(FName("Pause"), this, static_cast<HANDLER>(&ZBWiiGame::EventHomeMenu));
    }

    if (fileSystem) fileSystem->SetDiscWait(0);

    // Only the reset is served here. The other request flags stay raised for the frame tick.
    // m_InitFailed stays 0 on this path, which tells a restart from a failed start although both
    // return 0.
    if (ms_bResetCalled) {
        OSReport("Reset Called while ZBWiiGame::Init() -- Restart.\n");
        OSRestart(0);
        return 0;
    }

    // The front end opens with the wrist-strap notice, and the title queues
    // the rest of the start-up when its intro has played; without a title
    // (or without the front end) the game queues it at once.
    if (m_FrontEnd) NextUIContext(0, SCREEN_STRAP_USAGE, 0);
    // The test is on the table entry and not on m_FrontEnd. This also covers a front end whose
    // logo screen could not be made, where nothing else would queue the steps.
    if (!m_apScreens[SCREEN_LOGO_INTRO]) QueueStartUpSteps();
    return 1;
}

void ZBWiiGame::EventJobUISettingsDone(FObject*, void*) {
    // The two values are 16/9 and 4/3, chosen by the console's screen setting.
    const float aspect = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? 1.7777778f : 1.3333334f;
    if (m_pMenuWallModel) {
        int tag = m_pMenuWallModel->FindTag(FName("UILight"));
        // When the model or its tag is missing, the transform keeps its former value, which is the
        // identity at first.
        if (tag >= 0) m_UILightRecord.Transform = m_pMenuWallModel->GetTagTransform(tag);
    }
    m_UILightRecord.Light = m_pUILight;
    m_UILightRecord.Zero[0] = m_UILightRecord.Zero[1] = 0;
    if (m_pUICamera) {
        m_pUICamera->SetAspect(aspect);
        m_pUICamera->SetZNear(1.0f);
        m_pUICamera->SetZFar(1100.0f);
    }
    // Raised even when the camera, light or wall model is missing, since the start-up queue waits
    // for this flag and would otherwise never run.
    m_DoneFlags |= DONE_UI_SETTINGS;
}

FShader::Light ZBWiiGame::GetUILight() const {
    FShader::Light light;
    // The light is kept as a plain object, so its class is tested on each call. The pointer handed
    // out is not counted and is good only while the game holds the light.
    light.LightObject = m_pUILight && m_pUILight->IsKindOf(FLight::StaticGetClass()) ? static_cast<FLight*>(m_pUILight)
                                                                                      : nullptr;
    light.LightTransform = m_UILightRecord.Transform;
    light.ShadowMap = nullptr;
    light.ShadowDepthRamp = nullptr;
    light.ShadowMapMatrix = FMatrix4::IDENTITY;
    light.ShadowDepthMatrix = FMatrix4::IDENTITY;
    return light;
}

FEnvironment* ZBWiiGame::GetUIEnvironment() const { return FtCast<FEnvironment>(m_pUIEnvironment); }

// ---- Exit ------------------------------------------------------------------------

void ZBWiiGame::Exit() {
    // Done first, so that no input event such as "Pause" reaches the game while it is being taken
    // apart.
    if (m_pEventManager) m_pEventManager->RemoveAllEventHandlerWithReceiver(this);
    zbwiigame::ReleasePhysicsDevice(m_pHelpPhysicsDevice);
    zbwiigame::ReleasePhysicsDevice(m_pMainPhysicsDevice);

    // This must happen while the options screen is still in the table. The handler is removed only
    // when the screen has exactly the class the table names and that class has the event.
    if (ZBWiiUIContext* options = m_apScreens[SCREEN_OPTIONS]) {
        FClass* optionsClass = FClass::StaticFindClass(StaticScreenClassName(SCREEN_OPTIONS));
        int32_t volume = StaticFindEventID(options, "Volume");
        if (optionsClass && options->GetClass() == optionsClass && volume >= 0) {
            options->RemoveEventHandler(volume, this, static_cast<HANDLER>(&ZBWiiGame::EventSoundVolume));
        }
    }

    if (m_pWindow) m_pWindow->Exit();
    for (int id = 0; id < SCREEN_COUNT; id++) {
        if (!m_apScreens[id]) continue;
        // Others may hold a screen beyond the release below. Clearing its handler first keeps such
        // a screen from sending events to a game that is gone.
        m_apScreens[id]->SetGlobalEventHandler(nullptr);
        FtSafeRelease(m_apScreens[id]);
    }

    // The remote model holds the game: it lets go here.
    if (m_pRemoteModel) m_pRemoteModel->Exit();
    FtSafeRelease(m_pRemoteModel);
    m_ShowRemoteModel = 0;
    if (m_pProfessor) {
        // A professor no longer in the screen table (replaced there) still
        // holds the game as his handler: he lets go of it here.
        m_pProfessor->SetGlobalEventHandler(nullptr);
        m_pProfessor->Exit();
    }
    if (m_pMiiManager) m_pMiiManager->Exit();
    if (m_pAwards) m_pAwards->Exit();
    // The array holds the addresses of the members, so the release in the second loop sets the
    // members themselves to null.
    ZBWiiMode** const modes[4] = {&m_pMenuMode, &m_pEditorMode, &m_pSinglePlayerMode, &m_pMultiPlayerMode};
    // A pass of its own: all four modes let go of their level information before any of them is
    // deactivated and exited. Play modes also hold that of the default and help levels.
    for (ZBWiiMode** mode : modes) {
        if (!*mode) continue;
        if ((*mode)->IsKindOf(ZBWiiPlayMode::StaticGetClass())) {
            static_cast<ZBWiiPlayMode*>(*mode)->ReleaseDefaultLevelInfo();
            static_cast<ZBWiiPlayMode*>(*mode)->ReleaseHelpLevelInfo();
        }
        (*mode)->ReleaseLevelInfo();
    }
    for (ZBWiiMode** mode : modes) {
        if (!*mode) continue;
        (*mode)->Deactivate();
        (*mode)->Exit();
        FtSafeRelease(*mode);
    }
    // These are further counted references, usually to one of the modes above, so such a mode may
    // be freed only here, after its Exit.
    FtSafeRelease(m_pCurrentMode);
    FtSafeRelease(m_pPendingMode);
    // A controller kept through a help level ends with the modes: it holds the game.
    if (ZBWiiModeController* kept = m_pSavedModeController) {
        // Keeps the controller alive to the end of the block, whatever its own Exit lets go of.
        FHold hold(kept);
        kept->Exit();
        FtSafeRelease(m_pSavedModeController);
    }
    // A level load still under way ends with the game.
    FreeLevelLoads();

    delete m_pUIScene;
    m_pUIScene = nullptr;

    for (int i = 0; i < m_Profiles.GetCount(); i++) {
        if (!m_Profiles[i]) continue;
        m_Profiles[i]->DropGame();
        m_Profiles[i]->Release();
    }
    // With the list empty and the index at -1, nothing can find an active profile any more.
    m_Profiles.Empty(5);
    m_ActiveProfile = -1;

    zbwiigame::StopAndRelease(m_pHelpLevel);
    FtSafeRelease(m_pHelpClass);
    zbwiigame::StopAndRelease(m_pDefaultLevel);

    // The message-service manager: its worker ended, its jobs dropped.
    if (m_pMessageService) static_cast<ZBWiiC24Manager*>(m_pMessageService)->Exit();
    // The keyboard and the HOME menu are only shut down here, like the window, the Mii manager,
    // the message service and the configurations. Their pointers stay set until the destructor, so
    // a getter that returns non-null after Exit does not mean the object is still running.
    if (m_pKeyboard) m_pKeyboard->Exit();
    if (m_pHomeMenu) m_pHomeMenu->Exit();

    if (m_pLevelsConfig) m_pLevelsConfig->Exit();
    if (m_pUnlocksConfig) m_pUnlocksConfig->Exit();
    if (m_pAwardsConfig) m_pAwardsConfig->Exit();

    // Sounds are stopped before the interface samples are released, so that none is playing from a
    // sample about to go. The samples in the music slots stay until the destructor.
    if (FSoundDevice* sound = m_pMainViewport ? m_pMainViewport->GetSoundDevice() : nullptr) sound->StopAllSounds();
    for (FSample*& sample : m_apInterfaceSamples) FtSafeRelease(sample);

    // The queries and both console callbacks were installed by Init and are withdrawn in the same
    // order here, ahead of the engine's Exit.
    ZBWiiGameQueries::StaticRemove();
    OSSetResetCallback(nullptr);
    OSSetPowerCallback(nullptr);
    // Comes last because the steps above still use the event manager, the viewport and its sound
    // device, which belong to the engine's game.
    FGame::Exit();
}

