#include "engine/app/game.h"

#include "engine/app/classbyname.h"
#include "engine/app/level.h"
#include "engine/app/levelinfo.h"
#include "engine/app/viewport.h"
#include "engine/app/viewportmanager.h"
#include "engine/core/class.h"
#include "engine/graphics/light.h"
#include "engine/input/eventmanager.h"
#include "engine/particles/particlesystem.h"
#include "engine/physics/physicsdevice.h"
#include "engine/render/renderer.h"
#include "engine/system/config.h"
#include "engine/system/core.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvas.h"

FIMPLEMENT_CLASS(FGame, FApplication)

namespace {
const wchar_t* const kGame = L"Game";

// Room for a class name from the configuration: longer names than a name can
// hold still arrive long enough to be refused as such.
constexpr unsigned long kClassNameRoom = 128;

// The 8-bit class name of the key, or null when the key is missing.
const char* ClassName(FConfig* config, const wchar_t* key, char (&name)[kClassNameRoom]) {
    const wchar_t* value = config ? config->GetString(kGame, key, nullptr) : nullptr;
    if (!value) return nullptr;
    FtStrGenericToAnsi(name, value, kClassNameRoom - 1);
    name[kClassNameRoom - 1] = 0;
    return name;
}

// Reads an integer of "Game"; a value outside first..last is logged and the
// default kept.
int ReadInt(FConfig* config, const wchar_t* key, int defaultValue, int first, int last, int step = 1) {
    int value = defaultValue;
    if (!config || !config->GetInt(kGame, key, &value, nullptr)) return defaultValue;
    if (value < first || value > last || value % step != 0) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Game: \"%s\" = %d is out of range; %d is used.\n", key, value,
               defaultValue);
        return defaultValue;
    }
    return value;
}

void Log(const wchar_t* text) {
    if (FTextDevice* device = FtGetTextDevice()) device->Log(text);
}

const FObject::HANDLER kUserStateChanged = static_cast<FObject::HANDLER>(&FGame::UserStateChanged);
}  // namespace

// The event manager of the named class on the main viewport, with the input
// maps "EventManager" lists as InputMap0Class/InputMap0Name, 1, 2, ... up to
// the first index that lacks either key.
void FGame::SetupEventManager(FConfig* config, const char* className) {
    m_pEventManager = static_cast<FEventManager*>(
        FtConstructObjectByClassName(className, FEventManager::StaticGetClass(), this, 1, L"event manager"));
    if (!m_pEventManager) return;
    m_pEventManager->Init(m_pMainViewport);
    for (int i = 0;; i++) {
        wchar_t classKey[256], nameKey[256];
        FtStrPrintFW(classKey, 256, L"InputMap%iClass", i);
        FtStrPrintFW(nameKey, 256, L"InputMap%iName", i);
        // Each text is taken in 8 bits before the next key is read.
        char mapClass8[64], mapName8[64];
        const wchar_t* mapClass = config->GetString(L"EventManager", classKey, nullptr);
        if (!mapClass) break;
        FtStrGenericToAnsi(mapClass8, mapClass, 63);
        mapClass8[63] = 0;
        const wchar_t* mapName = config->GetString(L"EventManager", nameKey, nullptr);
        if (!mapName) break;
        FtStrGenericToAnsi(mapName8, mapName, 63);
        mapName8[63] = 0;
        m_pEventManager->SetupInputMap(mapClass8, mapName8);
    }
}

FGame::FGame()
    : m_pMainViewport(nullptr), m_pRenderer(nullptr), m_pPhysicsDevice(nullptr), m_pLevel(nullptr), m_EditorFlag(0) {}

FGame::~FGame() {
    ReleaseLevel();
    // The maps hold the manager: without its Exit neither would be freed.
    if (m_pEventManager) m_pEventManager->Exit();
    FtSafeRelease(m_pEventManager);
    FtSafeRelease(m_pPhysicsDevice);
    FtSafeRelease(m_pRenderer);
    FtSafeRelease(m_pMainViewport);
}

int FGame::Init() {
    FConfig* config = FtGetConfig();
    Log(L"Game: Creating main viewport...\n");
    FString title;
    if (config) config->GetString(kGame, L"Title", &title, nullptr);
    int style = 102;
    int fullscreen = 0;
    int maximized = 0;
    if (config) {
        config->GetInt(kGame, L"Style", &style, nullptr);
        config->GetBool(kGame, L"FullScreen", &fullscreen, nullptr);
        config->GetBool(kGame, L"Maximized", &maximized, nullptr);
    }
    int width = ReadInt(config, L"ScreenWidth", 640, 1, MAX_SCREEN_SIZE);
    int height = ReadInt(config, L"ScreenHeight", 480, 1, MAX_SCREEN_SIZE);
    int depth = ReadInt(config, L"ScreenDepth", 32, 1, MAX_SCREEN_SIZE);

    // A window never exceeds the display; full screen keeps the size asked for.
    uint32_t bestWidth = uint32_t(width), bestHeight = uint32_t(height), bestDepth = uint32_t(depth);
    FtGetBestSystemResolution(&bestWidth, &bestHeight, &bestDepth, fullscreen);
    if (!fullscreen) {
        // A display of unknown size (0) limits nothing.
        if (bestWidth > 0 && bestWidth < uint32_t(width)) width = int(bestWidth);
        if (bestHeight > 0 && bestHeight < uint32_t(height)) height = int(bestHeight);
        if (config) {
            config->SetInt(kGame, L"ScreenWidth", width, nullptr);
            config->SetInt(kGame, L"ScreenHeight", height, nullptr);
        }
    }

    FViewport* viewport = GetViewportManager()->CreateViewport();
    if (!viewport) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Game: the main viewport cannot be created.\n");
        return 0;
    }
    if (!viewport->Init(title, uint32_t(style), -2, -2, uint32_t(width), uint32_t(height), nullptr)) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Game: the main viewport cannot be initialised.\n");
        viewport->Release();
        return 0;
    }
    m_pMainViewport = viewport;
    if (maximized && !fullscreen) viewport->Maximize();

    char name[kClassNameRoom];
    Log(L"Game: Setting up input device...\n");
    if (ClassName(config, L"InputDevice", name)) viewport->SetupInputDevice(name);
    if (ClassName(config, L"EventManager", name)) SetupEventManager(config, name);

    Log(L"Game: Setting up graphics device...\n");
    if (ClassName(config, L"GraphicsDevice", name)) {
        viewport->SetupGraphicsDevice(name, uint32_t(width), uint32_t(height), uint32_t(depth), fullscreen);
    }

    Log(L"Game: Setting up sound device...\n");
    if (ClassName(config, L"SoundDevice", name)) {
        int channels = ReadInt(config, L"ChannelCount", 16, 1, MAX_CHANNEL_COUNT);
        int primary = ReadInt(config, L"PrimaryChannelCount", 2, 1, MAX_PRIMARY_CHANNELS);
        int mixRate = ReadInt(config, L"MixRate", 22050, MIN_MIX_RATE, MAX_MIX_RATE);
        int bits = ReadInt(config, L"BitsPerSample", 16, 8, 32, 8);
        viewport->SetupSoundDevice(name, uint32_t(channels), uint32_t(primary), uint32_t(mixRate), uint32_t(bits));
    }

    Log(L"Game: Initializing renderer...\n");
    if (ClassName(config, L"Renderer", name)) {
        // A renderer class that does not exist gives the engine's own renderer.
        const char* rendererClass = FtFindClassByName(name) ? name : "FDefaultRenderer";
        m_pRenderer = static_cast<FRenderer*>(
            FtConstructObjectByClassName(rendererClass, FRenderer::StaticGetClass(), this, 0, L"renderer"));
        if (m_pRenderer) m_pRenderer->Init(this);
    }

    Log(L"Game: Setting up physics device...\n");
    if (ClassName(config, L"PhysicsDevice", name)) {
        m_pPhysicsDevice = static_cast<FPhysicsDevice*>(FtConstructObjectByClassName(
            name, FPhysicsDevice::StaticGetClass(), this, 1, L"physics device"));
        if (m_pPhysicsDevice) m_pPhysicsDevice->Init();
    }

    if (FUserManager* users = FtGetUserManager()) {
        users->AddEventHandler(FUserManager::EventIDUserStateChanged, this, kUserStateChanged);
    }
    return 1;
}

void FGame::Exit() {
    if (FUserManager* users = FtGetUserManager()) {
        users->RemoveEventHandler(FUserManager::EventIDUserStateChanged, this, kUserStateChanged);
    }
    if (m_pPhysicsDevice) {
        m_pPhysicsDevice->Exit();
        FtSafeRelease(m_pPhysicsDevice);
    }
    if (m_pRenderer) {
        m_pRenderer->Exit();
        FtSafeRelease(m_pRenderer);
    }
    ReleaseLevel();
    if (m_pEventManager) {
        m_pEventManager->Exit();
        FtSafeRelease(m_pEventManager);
    }
    if (m_pMainViewport) {
        // The devices Init set up go with the game; one that holds the
        // viewport would keep it, and with it the devices, alive.
        m_pMainViewport->ReleaseDevices();
        m_pMainViewport->Exit();
        FtSafeRelease(m_pMainViewport);
    }
}

void FGame::PreTick(float dt) {
    if (m_pLevel) m_pLevel->PreTick(dt);
}

void FGame::PostTick(float dt) {
    if (m_pLevel) m_pLevel->PostTick(dt);
}

void FGame::Tick(float dt, uint32_t renderStep) {
    if (m_pLevel) m_pLevel->Tick(dt, m_pMainViewport ? m_pMainViewport->GetInputDevice() : nullptr, renderStep);
    if (m_pMainViewport && !m_pMainViewport->IsVisible()) Quit(0);
}

int FGame::Render(FCanvas*) {
    RaiseFlags(FLAG_TICK);
    return 1;
}

void FGame::UserStateChanged(FObject*, void* arguments) {
    const FUserManager::StateChange* change = static_cast<const FUserManager::StateChange*>(arguments);
    if (!change || !change->User) return;
    // States above 4 are not the game's.
    if (change->NewState > 4) return;
    FUser* user = change->User;
    user->SetUserState(change->NewState);
    if (change->OldState == FUser::STATE_NEW) {
        // The remote as a controller, the same remote as a pointer, and the system keyboard.
        FTArray<int32_t>& ids = user->GetDeviceIds();
        ids.PushBackUnique(user->GetUserIndex());
        ids.PushBackUnique(user->GetUserIndex() + 4);
        ids.PushBackUnique(-2);
        OnUserAdded(user);
        if (m_pEventManager) m_pEventManager->AddUser(user);
    } else if (change->NewState == FUser::STATE_NO_REMOTE) {
        OnUserRemoved(user);
    }
}

void FGame::SetLevel(FLevel* level) {
    if (level == m_pLevel) return;
    if (level) {
        level->AddRef();
        level->SetGame(this);
    }
    FLevel* previous = m_pLevel;
    m_pLevel = level;
    if (previous) {
        previous->SetGame(nullptr);
        previous->Release();
    }
}

void FGame::ReleaseLevel() {
    if (!m_pLevel) return;
    // The field is cleared first, so that nothing reached from Stop or Empty
    // finds the level still current.
    FLevel* level = m_pLevel;
    m_pLevel = nullptr;
    level->Stop();
    level->Empty();
    // A level that outlives the game must not reach it any more.
    level->SetGame(nullptr);
    level->Release();
}

void FGame::ToggleEditor() {
    m_EditorFlag = m_EditorFlag ? 0 : 1;
    ClearFlags(FLAG_TICK);
    if (!m_pLevel) return;
    m_pLevel->EnableEditor(m_EditorFlag);
    if (m_EditorFlag) {
        m_pLevel->Stop();
    } else {
        m_pLevel->Start();
        m_pLevel->Resume();
    }
}

namespace {
// The per-frame marks of an entity: handed over, light handed over, and the
// frame bit the renderers may use.
constexpr uint32_t kFrameMarks = FEntity::FLAG_FRAME | FEntity::FLAG_DRAWN | FEntity::FLAG_LIGHT_DRAWN;
}  // namespace

void FGame::DrawLevel(FLevel* level, FCanvas* canvas, FScene::TYPE type) {
    if (!level) return;
    level->Lock();
    for (FLevel::Iterator it = level->Begin(FEntity::StaticGetClass(), 0xFFFFFFFFu); it; ++it) {
        (*it)->ClearEntityFlags(kFrameMarks);
    }
    FRenderer* renderer = m_pRenderer;
    FScene* scene = nullptr;
    if (renderer) {
        scene = renderer->CreateScene(canvas ? canvas->GraphicsDevice : nullptr, level->GetCamera());
        if (scene) {
            scene->m_Type = type;
            FLevel::Iterator info = level->Begin(FLevelInfo::StaticGetClass(), 0xFFFFFFFFu);
            scene->SetEnvironment(info ? static_cast<FLevelInfo*>(*info)->GetEnvironment() : nullptr);
            DrawScene(level, renderer, scene);
            renderer->FinishScene(scene);
        }
        // The level's list holds plain objects until the particle module
        // registers its classes; anything that is not a system is passed over.
        const FTArray<FLevel::ParticleEntry>& systems = level->GetParticleSystems();
        for (int i = 0; i < systems.GetCount(); i++) {
            FParticleSystem* system = dynamic_cast<FParticleSystem*>(systems[i].pSystem);
            if (system) renderer->DrawParticles(scene, system, level->GetClusterIndex());
        }
    }
    level->Unlock();
}

void DrawScene(FLevel* level, FRenderer* renderer, FScene* scene) {
    if (!level || !renderer || !scene) return;
    for (FLevel::Iterator it = level->Begin(FEntity::StaticGetClass(), 0xFFFFFFFFu); it; ++it) {
        FEntity* entity = *it;
        uint32_t flags = entity->GetEntityFlags();
        FLight* light = entity->GetLight();
        if (light && !(flags & FEntity::FLAG_LIGHT_DRAWN) && (light->GetLightFlags() & FLight::Flag::On) &&
            scene->m_Frustum.IsSphereInside(entity->GetPosition(), light->GetRadius())) {
            renderer->DrawLight(scene, entity);
            entity->RaiseEntityFlags(FEntity::FLAG_LIGHT_DRAWN);
        }
        if (entity->GetEntityFlags() & FEntity::FLAG_DRAWN) continue;
        flags = entity->GetEntityFlags();
        if (!(flags & FEntity::FLAG_STATIC) && (flags & FEntity::FLAG_TRANSFORM_DIRTY)) entity->UpdateTransform();
        renderer->DrawEntity(scene, entity);
        entity->RaiseEntityFlags(FEntity::FLAG_DRAWN);
    }
}
