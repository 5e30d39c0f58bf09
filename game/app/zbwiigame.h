// The game object: the engine game the frame loop drives. It owns the game
// window and the table of screens, the modes, the managers of the console
// services, the profiles, the game's configuration files, the UI camera,
// light and scene, the fonts, the interface sounds and music, the help and
// default levels, and the flags that carry the console's requests (reset,
// power, return to a system menu) from its callbacks into the frame tick.
//
// Most members appear in stages after Init (the start-up queue), so every
// member may be null and each use tests it. Members whose classes the game
// has not got yet are kept as plain objects; they stay null until then.
//
// Sources by concern: zbwiigame.cpp (data, construction, Init, Exit),
// zbwiigametick.cpp (frame tick, rendering, console requests),
// zbwiigamescreens.cpp (screen factory and screen services),
// zbwiigamepointer.cpp (pointer transforms, part spawning, model drawing),
// zbwiigamemodes.cpp (mode switching, controller hand-over),
// zbwiigamelevels.cpp (level loading and saving, help and default levels).
#pragma once

#include <atomic>
#include <cstdint>
#include <list>

#include "engine/app/game.h"
#include "engine/core/array.h"
#include "engine/graphics/shader.h"
#include "engine/math/matrix4.h"
#include "engine/math/ray.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/system/str.h"
#include "engine/system/objectloader.h"

class FCamera;
class FEnvironment;
class ZBWiiEditorMode;
class FConfigINI;
class FGraphicsDevice;
class FLevel;
class FModel;
class FModelInstance;
class FPhysicsDevice;
class FSample;
class FScene;
class FSpriteFont;
class FUIContext;
class ZBWiiPartsInfo;
class FUser;
class ZBWiiAwards;
class ZBWiiBanner;
class ZBWiiC24Manager;
class ZBWiiHomeMenu;
class ZBWiiLevelSlotInfo;
class ZBWiiMode;
class ZBWiiMiiManager;
class ZBWiiModeController;
class ZBWiiPart;
class ZBWiiProfessor;
class ZBWiiProfile;
class ZBWiiRemote;
class ZBWiiSKManager;
class ZBWiiUIContext;
class ZBWiiWindow;

class ZBWiiGame : public FGame {
    FDECLARE_CLASS(ZBWiiGame, FGame)

public:
    // Screen ids run from 0 to 69; entry 0 stays empty.
    static constexpr int SCREEN_COUNT = 70;
    // Screens the game itself uses.
    enum SCREEN : uint32_t {
        SCREEN_STRAP_USAGE = 1,
        SCREEN_LOGO_INTRO = 3,
        SCREEN_OPTIONS = 20,
        SCREEN_MESSAGE_ERROR = 55,
        SCREEN_INTRO = 67,
    };
    // Done flags: start-up work that has completed.
    enum DONE : uint32_t {
        DONE_INGAME_STORAGES = 0x1,
        DONE_UI_SETTINGS = 0x4,  // the start-up queue may run
        DONE_THIRD_SCREEN_GROUP = 0x100,
        DONE_UI_SOUNDS = 0x10000,
    };
    // Save-memory flags.
    enum SAVE_MEMORY : uint32_t {
        NAND_SHOW_RESULTS = 0x1,
        NAND_CHECK_SPACE = 0x2,
        NAND_FILE_CORRUPTED = 0x20,   // file-system result -5 or -15
        NAND_MEMORY_DAMAGED = 0x40,   // result -4
        NAND_ACCESS_FAILED = 0x80,    // result -64
        NAND_PROFILE_DAMAGED = 0x400,  // a profile file did not load
        NAND_NO_BLOCKS = 0x800,
        NAND_NO_INODES = 0x1000,
    };
    // The profiles the game keeps.
    static constexpr int PROFILE_COUNT = 5;
    // Mode id of the current mode while a switch is pending.
    static constexpr uint32_t MODE_SWITCHING = 2;

    // A music slot: a loaded music sample and its track number.
    struct MusicSlot {
        FSample* Sample = nullptr;  // counted
        int32_t Track = -1;
    };

    ZBWiiGame();
    ~ZBWiiGame() override;

    // 1 on success; 0 when the engine game could not start (no screen is
    // shown then), when the HOME menu cannot start, or when the reset button
    // was pressed during Init (a restart is under way then).
    int Init() override;
    void Exit() override;
    void PreTick(float dt) override;
    void PostTick(float dt) override;
    void Tick(float dt, uint32_t step) override;
    // Always 1.
    int Render(FCanvas* canvas) override;
    void UserStateChanged(FObject* sender, void* arguments) override;
    void OnUserAdded(FUser* user) override;
    void OnUserRemoved(FUser* user) override;
    // The handler of the input event "Pause".
    virtual void EventHomeMenu(FObject* sender, void* arguments);
    // The handler of the options screen's "Volume" event.
    virtual void EventSoundVolume(FObject* sender, void* arguments);
    // Applies the UI settings (no sender, no arguments from Init).
    void EventJobUISettingsDone(FObject* sender, void* arguments);
    // The completions of the game's loader jobs (sender and arguments unused):
    // the interface sounds, the in-game storages (also the first level's
    // part storages) and the intro storages.
    void EventJobSoundsDone(FObject* sender, void* arguments);
    void EventJobPreLoadStoragesIngameDone(FObject* sender, void* arguments);
    void EventJobPreLoadStoragesIntroDone(FObject* sender, void* arguments);

    // ---- screens ----
    // The screen of the table class for the id, allocated through its class
    // (outer the game) and constructed with the main viewport's input device,
    // with its user mask; null for ids outside 1 to 69 and for a class that
    // is not registered (one line per id at the development level).
    FUIContext* CreateUIContext(uint32_t id);
    // Shows screen toId for the users of its mask; fromId only informs the mode.
    void NextUIContext(uint32_t fromId, uint32_t toId, int parameter);
    // The screen at that id, null when not created or the id is outside 0 to 69.
    ZBWiiUIContext* GetUIContext(uint32_t id) const;
    // Stores a screen at an id (counted; null empties the entry). Ids
    // outside 1 to 69 are refused.
    void SetUIContext(uint32_t id, ZBWiiUIContext* screen);
    int GetMenuPosition(const FUser* user, int nearCursor);
    // Removes the start-up screens and their cached storages, once.
    void DestroyIntro();
    // The transform with which screens draw: y scaled by the output height / 480.
    FMatrix4 GetRenderTransform() const;
    void DisableAllButtonInputs();
    void EnableAllButtonInputs();
    // The table's class name of a screen id, null outside 1 to 69.
    static const char* StaticScreenClassName(uint32_t id);
    // The user mask a screen id gets: 1 for ids 1 to 5 and 10, one player's
    // bit for a per-player screen, all players (0x7FFFFFFF) otherwise.
    static uint32_t StaticScreenUserMask(uint32_t id);
    // The event of that name on the object's class (or a base) as an id; -1 when none.
    static int32_t StaticFindEventID(FObject* object, const char* name);
    // The 26 input events the button switches act on, in their order.
    static const char* const kButtonEvents[26];

    // ---- staged start-up ----
    // Appends a step to the start-up queue (performed once done flag 0x4 is set, one per tick).
    void QueueStartUpStep(int32_t step);
    // Performs a step and marks it started; a step already started is dropped.
    void InitFromQueue(int32_t step);
    // Builds the group's screens, or initialises again those that exist.
    void InitUIContexts(uint32_t group);
    // Non-zero when every tested screen of the group has finished loading; 0 for no group.
    int IsInitUIContextsJobDone(uint32_t group);
    // Undoes the menu screens' step 0x20000; for every step clears its started bit.
    void ExitFromQueue(int32_t step);
    // Queues the start-up steps that follow the logos, in their order (the
    // profile step only when the save banner is valid or was made anew).
    void QueueStartUpSteps();
    // Starts loading the three interface samples from "UISounds".
    void InitSounds();
    uint32_t GetStartedSteps() const { return m_StartedSteps; }
    int GetStartUpQueueLength() const { return m_StartUpQueue.GetCount(); }
    ZBWiiMode* GetMenuMode() const { return m_pMenuMode; }
    FObject* GetCameraShaker() const { return m_pCameraShaker; }
    ZBWiiAwards* GetAwards() const { return m_pAwards; }
    // The professor (screen 69) once the second screen group made him, or null.
    ZBWiiProfessor* GetProfessor() const { return m_pProfessor; }
    // 1 while the professor is in the picture (any state but 0); he writes it.
    int32_t GetProfessorActive() const { return m_ProfessorActive; }
    void SetProfessorActive(int32_t active) { m_ProfessorActive = active; }
    ZBWiiBanner* GetBanner() const { return m_pBanner; }
    // The parts catalogue, made by Init.
    ZBWiiPartsInfo* GetPartsInfo() const { return m_pPartsInfo; }
    ZBWiiSKManager* GetKeyboard() const { return m_pKeyboard; }
    // The Mii manager (counted), null until the console's Mii services make
    // one; SetMiiManager replaces it (null for none).
    ZBWiiMiiManager* GetMiiManager() const { return m_pMiiManager; }
    void SetMiiManager(ZBWiiMiiManager* manager);
    // The message-service manager (counted), null until the console's
    // services make it; SetMessageService replaces it (null for none).
    ZBWiiC24Manager* GetMessageService() const;
    void SetMessageService(ZBWiiC24Manager* manager);
    // The gesture remote model, made by start-up step 0x200; null before.
    ZBWiiRemote* GetRemoteModel() const { return m_pRemoteModel; }
    // The part help's switch of the remote display: while it is set, the
    // game ticks the remote model every frame and draws it in every frame drawn.
    void SetShowRemoteModel(int show) { m_ShowRemoteModel = show ? 1 : 0; }
    int32_t IsShowRemoteModel() const { return m_ShowRemoteModel; }
    // "BackSample", "MessagePopUpSample", "ControllerWelcomeSample" (0 to 2), or null.
    FSample* GetInterfaceSample(int index) const { return index >= 0 && index < 3 ? m_apInterfaceSamples[index] : nullptr; }

    // ---- storage preloading ----
    // The started-steps bit of the part storages' preload (the first level load).
    static constexpr uint32_t STARTED_PART_STORAGES = 0x40000;
    // The HOME menu's storages and the parts' common storage, loaded before it returns.
    void PreLoadStoragesIntro();
    // The main storages, on the loader's threads.
    void PreLoadStorages();
    // The in-game storages, on the loader's threads; done flag 0x1 when they are in.
    void PreLoadStoragesIngame();
    // The other themes and the part storages in jobs of ten; the rest and the
    // completion go into the job, which the caller hands to the loader.
    void PreLoadStoragesPart(FObjectLoader::Job* job);
    // What the level loader does with its first job: the part storages while
    // they were never preloaded, then marks them; 1 when it preloaded them.
    int PreLoadStoragesPartOnce(FObjectLoader::Job* job);

    // ---- input bindings ----
    // The controller's mappings in "ControllerMap1".
    void InitInputMapController();
    // The gestures' mappings in "WiiMotionMap1".
    void InitInputMapWiiMotion();
    // The game's event names bound to their mappings.
    void InitEventManager();
    // The game's 28 bindings in order: event name and mapping name.
    static const char* const kBindings[28][2];

    // ---- pointer, part spawning and model drawing ----
    // The playing field the clamped pointer stays in (world units).
    static constexpr float FIELD_LEFT = -7.5f;
    static constexpr float FIELD_RIGHT = 7.5f;
    static constexpr float FIELD_BOTTOM = 0.0f;
    static constexpr float FIELD_TOP = 11.5f;
    // The current mode's picking ray through a pointer position (screen
    // pixels); the camera is not used. Without a current mode, or for a
    // position that is not finite, the ray from the origin along +z and
    // valid (when given) false.
    FRay GetCursorRay(const FVector2& cursor, FCamera* camera = nullptr, bool* valid = nullptr) const;
    // The world x and y where the pointer's ray meets the plane of constant
    // z through pointOnPlane, optionally clamped to the playing field; a ray
    // parallel to the plane gives origin + direction. (0, 0) without a ray.
    FVector2 GetWorldFromCursorPos(const FVector2& cursor, const FVector3& pointOnPlane, int clampToField,
                                   FCamera* camera = nullptr);
    // The screen position of a world point through the current level's
    // camera; (0, 0) without a current mode, level or viewport size, and
    // for a point the camera cannot place.
    FVector2 GetCursorFromWorldPos(const FVector3& world);
    // Hand a new part of a class, or a copy of a part, to a player through
    // the current play mode; nothing in any other mode.
    void SpawnPart(FClass* partClass, const FUser* user);
    void SpawnPart(ZBWiiPart* part, const FUser* user);
    // The editor's clears (0 logic parts, 1 all parts, 2 all but the
    // background, 3 the background) through the current editor mode.
    void ClearLevel(uint32_t kind);
    // The editor's play state for a clear kind; -1 for another kind.
    static int32_t StaticClearPlayState(uint32_t kind);
    // Draws a model without an instance, with an optional bone and morph
    // palette (no more than a draw record holds is drawn).
    void DrawModel(FScene* scene, FModel* model, const FMatrix4& transform, const FShader::Light& light,
                   FMatrix4* bones, uint32_t boneCount, float* weights, uint32_t weightCount);
    // Draws a model through one of its instances (visibility, replaced
    // meshes and shaders, bones); the opaque-flagged shaders first.
    void DrawModelInstance(FScene* scene, FModel* model, FModelInstance* instance, const FMatrix4& transform,
                           const FShader::Light& light);
    // The current mode, null when none; while a switch is pending it is
    // still the mode being left.
    ZBWiiMode* GetCurrentMode() const;
    // The current mode when it is the editor mode, else null.
    ZBWiiEditorMode* GetCurrentEditorMode() const;
    // Makes a mode current at once (counted; null: none), as a finished
    // switch leaves it, without the switch's deactivation and activation:
    // for tools and tests that need a mode without the menus.
    void InstallCurrentMode(ZBWiiMode* mode);

    // ---- themes, music and sound volume (zbwiigamethemes.cpp) ----
    // Theme numbers: 0 to 7 the level themes, 8 the room of the demonstration levels.
    static constexpr int THEME_COUNT = 9;
    // Starts loading theme 0 to 8 into the current level (one loader job;
    // the theme's class is found by its name, and a class not registered
    // makes no theme, but the job's handlers still run). Nothing happens
    // while a theme load is pending; a number outside 0 to 8 is refused
    // (logged). May run on a loader thread (the level importer asks for
    // its level's theme while it reads).
    void LoadTheme(int theme);
    // Swaps the pending theme into the current level in place of the old
    // theme, starts its music (the demonstration room keeps the music that
    // plays) and raises the theme-loaded flag.
    void EventLoadThemeDone(FObject* sender, void* arguments);
    // The level importer's theme hook: the game that owns the level (the
    // game's current level) loads the theme; other levels ask nobody.
    static void StaticRequestTheme(FLevel* level, uint32_t theme);
    // While a theme class is constructed by LoadTheme, the theme's loader
    // job, to which the theme adds the loading of its resources; null otherwise.
    static FObjectLoader::Job* StaticGetThemeJob();
    // The class name of a theme number, null outside 0 to 8.
    static const char* StaticThemeClassName(int theme);
    // 0 while a theme loads, 1 once its load has completed.
    int32_t GetThemeLoaded() const { return m_ThemeLoaded; }
    FObject* GetPendingTheme() const { return m_pPendingTheme; }
    // Remembers the track as the music track and loads it: 1 the menu
    // music, 2 to 9 the themes' pieces; any other track silences the music
    // once its empty load completes.
    void StartMusic(unsigned int track);
    // Stops the music channel if one plays.
    void StopMusic();
    // Loads a track for a free music slot (or the last target); the old
    // piece plays on until the new one is in. A newer load supersedes one
    // still on its way: the older sample is let go when it arrives.
    void _LoadMusic(unsigned int track);
    void EventJobLoadMusicDone(FObject* sender, void* arguments);
    // The back and message-box sounds on the television at the effects volume.
    void PlayBackSample(const FUser* user);
    void PlayMBPopUpSample(const FUser* user);
    // The volumes from the balance slider value (0 to 1, clamped; a value
    // that is not finite changes nothing).
    void ApplySoundVolume(float value);
    uint32_t GetMusicTrack() const { return m_MusicTrack; }
    uint32_t GetRequestedMusicTrack() const { return m_RequestedMusicTrack; }
    FSample* GetMusicSlotSample(int index) const { return index == 0 || index == 1 ? m_MusicSlots[index].Sample : nullptr; }

    // ---- mode switching (zbwiigamemodes.cpp) ----
    // Mode ids: the four modes, and the id of both fields after construction.
    enum MODE_ID : uint32_t {
        MODE_NONE = 1,
        MODE_SINGLE_PLAYER = 4,
        MODE_MULTI_PLAYER = 5,
        MODE_EDITOR = 6,
        MODE_MENU = 7,
    };
    // Requests a switch to the mode of the id (4 to 7), carried out at the
    // end of the next game tick; a later request before then replaces it.
    // Any other id keeps the current mode. With lastContextId not 0 the
    // target mode returns to that screen when it leaves.
    void SetNewMode(uint32_t modeId, uint32_t lastContextId);
    uint32_t GetRequestedModeID() const { return m_RequestedModeID; }
    ZBWiiMode* GetPendingMode() const { return m_pPendingMode; }
    // The mode object of an id (4 to 7), null for another id or before it is made.
    ZBWiiMode* GetModeObject(uint32_t modeId) const;
    // Puts a mode object in the place of an id (4 to 7; counted, null empties
    // it), as the start-up steps do: for tools and tests that bring their own
    // modes. False for another id.
    bool SetModeObject(uint32_t modeId, ZBWiiMode* mode);
    // Keeps the current mode's controller (counted) while a help level
    // replaces the playing level; nothing without a current mode.
    void BackupModeController();
    ZBWiiModeController* GetBackupModeController() const { return m_pSavedModeController; }
    // Lets go of the kept controller once the mode has it back.
    void ReleaseBackupModeController();
    // Makes the help level's physics device (help nonzero) or the main one
    // the game's (counted); a device the game does not have changes nothing.
    void UseHelpPhysicsDevice(int help);
    // The tutorial controller classes by number (1 to 3); null for another number.
    static const char* StaticTutorialClassName(uint32_t tutorial);

    // ---- level loading and saving, help and default levels (zbwiigamelevels.cpp) ----
    // A load request, owned by the caller; LoadLevel only reads it.
    struct LoadLevelInfo {
        FString Path;                 // the level file; for a profile slot only its extension counts
        int32_t Group = 0;            // chapter or level set; -1 a profile slot
        int32_t Level = 0;            // level within the group; for a profile slot the slot
        int32_t PlayerCount = -1;     // players of a multiplayer level; -1 not given
        FClass* HelpClass = nullptr;  // the part whose demonstration a help level is
        uint32_t ModeId = 0;          // the mode to switch to; 0 keeps the current mode
        uint32_t LastContextId = 0;   // the screen the new mode returns to; 0 none
        uint32_t Tutorial = 0;        // 1 to 3: the tutorial that steers the level; 0 none
    };
    // Kinds of load: a level file, a demonstration level ("Levels/tm..."),
    // the level of one of the active profile's slots.
    enum LOAD_KIND : uint32_t { LOAD_DISC = 0, LOAD_HELP = 1, LOAD_SLOT = 2 };
    // The two levels the game keeps.
    enum LEVEL : uint32_t { LEVEL_DEFAULT = 0, LEVEL_HELP = 1 };
    static LOAD_KIND StaticLoadKind(const LoadLevelInfo& request);
    // Starts a load: an empty level is installed at once, a loader job fills
    // it, and the completion makes it current, followed by the mode's and
    // the controller's handlers. A load whose level was replaced or
    // released by then is dropped with its level. A profile slot outside 0
    // to 9, or without an active profile, is refused (logged).
    void LoadLevel(const LoadLevelInfo* request);
    // The game's completions of a level load and of a help-level load.
    void EventLoadLevelDone(FObject* sender, void* arguments);
    void EventLoadHelpLevelDone(FObject* sender, void* arguments);
    using FGame::SetLevel;
    // Makes the default or the help level current with its cluster index (0 or 1).
    void SetLevel(LEVEL which);
    FLevel** GetDefaultLevelHandle() const { return const_cast<FLevel**>(&m_pDefaultLevel); }
    FLevel** GetHelpLevelHandle() const { return const_cast<FLevel**>(&m_pHelpLevel); }
    FLevel* GetDefaultLevel() const { return m_pDefaultLevel; }
    FClass* GetHelpClass() const { return m_pHelpClass; }
    // Raised by the completions; cleared when a load starts.
    int32_t IsLevelLoaded() const { return m_LevelReady; }
    int32_t IsHelpLevelLoaded() const { return m_HelpLevelReady; }
    // The group and level of the last load started whose path is not a
    // demonstration level's ("Levels/tm..."); -1 before any such load. A
    // profile slot's load leaves group -1 and its slot.
    int32_t GetLastLevelGroup() const { return m_LastLevelNumbers[0]; }
    int32_t GetLastLevelNumber() const { return m_LastLevelNumbers[1]; }
    // The slot information of the level about to be loaded (counted).
    void SetCurrentLevelSlotInfo(ZBWiiLevelSlotInfo* info);
    ZBWiiLevelSlotInfo* GetCurrentLevelSlotInfo() const { return m_pCurrentLevelSlotInfo; }
    // Writes the level into a slot (0 to 9) of the active profile under the
    // profile's lock; the slot keeps its level when the level cannot be
    // written, and nothing is written without an active profile (logged).
    // True once the slot holds the level.
    bool SavePlayerLevel(FLevel* level, int slot, const wchar_t* name, const wchar_t* description);
    // 1 when the current level holds a live part a player may operate.
    int IsActionLevel();
    // Installs a help level and its part class (null: none), stopping and
    // emptying the one before; the current mode follows its entity events.
    void SetHelpLevel(FLevel* level, FClass* helpClass = nullptr);
    // Stops, empties and releases the help level.
    void ReleaseHelpLevel();
    // Installs the default level; the mode switch subscribes the mode to it.
    void SetDefaultLevel(FLevel* level);
    // Stops, empties and releases the default level.
    void ReleaseDefaultLevel();
    // The fixed camera on the current level, when there is one.
    void AdjustLevelCamera();
    // The fixed level camera: eye (0, 6, -15) looking along +z, 50 degrees,
    // the console's aspect, through the camera's setters.
    static void StaticSetLevelCamera(FCamera* camera);

    // ---- motion cursors ----
    // Ticks the cursor of every player record whose cursor takes pointer events.
    void TickMotionCursors(float dt, uint32_t step);
    // Draws the cursors shown (the caller has enabled blending and disabled lighting).
    void DrawMotionCursors(FGraphicsDevice* graphics);
    // Start-up: every cursor hidden and ticked once with no time.
    void ResetMotionCursors();

    // ---- users, profiles and save-memory confirmations ----
    // Makes profile index (0 to 4) active, or none for a negative index: the
    // volumes follow, the score display shows for a profile with a Mii, the
    // current mode follows the profile's total score; "ProfileChanged".
    void SetActiveProfile(int index);
    // The active profile, null when none is active (or it is not loaded).
    ZBWiiProfile* GetActiveProfile() const;
    int GetActiveProfileIndex() const { return m_ActiveProfile; }
    // The loaded profile of an index, null outside the list.
    ZBWiiProfile* GetProfile(int index) const;
    int GetProfileCount() const { return m_Profiles.GetCount(); }
    // Loads the five profiles when none is loaded yet.
    void InitProfiles();
    // Checks the save banner and, without one, the room in the save memory.
    void CheckNANDSpaceINodes();
    // Shows the pending save-memory findings in the system error box, one at a time.
    void DisplayResults();
    // The error box's OK after the damaged-file message: damaged profiles are replaced.
    void ConfirmProfileDelete(FObject* sender, void* arguments);
    // The error box's way back to the console's data management.
    void ConfirmReturnToDataManager(FObject* sender, void* arguments);
    // Shows or hides the score display (screen 66).
    void SetScoresVisible(int visible);
    // The part budget of the level being played: 3000 for a disc level in
    // the single-player or multiplayer mode, 1000 otherwise.
    int GetPartBudget();

    // ---- console requests ----
    static void ResetCallback();
    static void PowerCallback();
    static void ReturnToMenuCallback();
    static std::atomic<uint32_t> ms_bResetCalled;
    static std::atomic<uint32_t> ms_bPowerCalled;
    static std::atomic<uint32_t> ms_bReturnToMenuCalled;
    static std::atomic<uint32_t> ms_bReturnToDataManagerCalled;
    static int32_t EventIDProfileChanged;

    // ---- members read by the screens, the modes and the tests ----
    ZBWiiWindow* GetWindow() const { return m_pWindow; }
    ZBWiiHomeMenu* GetHomeMenu() const { return m_pHomeMenu; }
    FSpriteFont* GetFont(int index) const { return index >= 0 && index < 3 ? m_apFonts[index] : nullptr; }
    FScene* GetUIScene() const { return m_pUIScene; }
    FCamera* GetUICamera() const { return m_pUICamera; }
    // The UI light as the model drawing takes it: the "UILight" object (none
    // when it is no light) placed by the UI light's transform, no shadow map.
    FShader::Light GetUILight() const;
    // The "UIEnvironment" object, null when it is none.
    FEnvironment* GetUIEnvironment() const;
    FConfigINI* GetLevelsConfig() const { return m_pLevelsConfig; }
    FConfigINI* GetUnlocksConfig() const { return m_pUnlocksConfig; }
    FConfigINI* GetAwardsConfig() const { return m_pAwardsConfig; }
    FPhysicsDevice* GetHelpPhysicsDevice() const { return m_pHelpPhysicsDevice; }
    // The help (encyclopedia demonstration) level while one is loaded, else null.
    FLevel* GetHelpLevel() const { return m_pHelpLevel; }
    const FVector4& GetClearColor() const { return m_ClearColor; }
    // The colour every frame is cleared to (white until the title's intro).
    void SetClearColor(const FVector4& color) { m_ClearColor = color; }
    float GetRunningTime() const { return m_RunningTime; }
    void SetRunningTime(float seconds) { m_RunningTime = seconds; }
    uint32_t GetDoneFlags() const { return m_DoneFlags; }
    void RaiseDoneFlags(uint32_t flags) { m_DoneFlags |= flags; }
    uint32_t GetSaveMemoryFlags() const { return m_SaveMemoryFlags; }
    void SetSaveMemoryFlags(uint32_t flags) { m_SaveMemoryFlags = flags; }
    // The current mode id, or 2 while a switch is pending.
    uint32_t GetCurrentModeID() const { return m_CurrentModeID; }
    int32_t GetMusicChannel() const { return m_MusicChannel; }
    void SetMusicChannel(int32_t channel) { m_MusicChannel = channel; }
    float GetMusicVolume() const { return m_MusicVolume; }
    float GetEffectsVolume() const { return m_EffectsVolume; }
    int32_t GetIntroDestroyed() const { return m_IntroDestroyed; }
    int32_t GetProfileSelectionShown() const { return m_ProfileSelectionShown; }
    // Whether Init starts the front end (the wrist-strap notice, the logos,
    // the title, which queues the start-up steps) or queues the steps at
    // once and shows no screen, as a run that goes straight to a level
    // needs. Set before Init; on by default.
    void SetFrontEnd(int on) { m_FrontEnd = on ? 1 : 0; }
    int32_t IsFrontEnd() const { return m_FrontEnd; }

    // The save in progress the console requests wait for, when the banner
    // and the profiles cannot tell (they arrive with their own classes).
    void SetSaveInProgress(int saving) { m_SaveInProgress = saving ? 1 : 0; }
    // True once a console request has been carried out: the run is ending.
    bool IsSystemCallMade() const { return m_SystemCallMade != 0; }
    // True when Init failed because the engine game could not start (or the
    // HOME menu could not), false after a reset during Init.
    bool IsInitFailed() const { return m_InitFailed != 0; }

    // The request flags back to 0 (a second game in one process starts clean).
    static void StaticClearRequests();

protected:
    // A save is in progress: the banner saving, or a profile whose save is pending.
    bool IsSaveInProgress();
    // Ticks the profiles and then the banner (pending saves go on).
    void TickProfilesAndBanner(float dt, uint32_t step);
    // The console request step of Tick; true when a request was served or
    // waits (the tick goes on with the viewport check then).
    bool ServeConsoleRequest(float dt, uint32_t step);
    // Stops sound, rumble and loading, and waits for the loader's threads.
    void StopForConsoleCall();
    void CheckDrive();
    void CheckSaveMemory();
    void TickGame(float dt, uint32_t step);
    void SwitchMode();
    // The current mode follows the default level's entity events (or stops following).
    void SubscribeLevelEvents(ZBWiiMode* mode, FLevel* level, bool subscribe);
    // The hand-over of the modes and controllers that every level load
    // makes; the mode that takes the level and the new controller are
    // stored (counted) for the load's completion.
    void HandOverModes(const LoadLevelInfo& request, LOAD_KIND kind, ZBWiiMode** mode,
                       ZBWiiModeController** controller);
    struct LevelLoad;
    // The completion of a level load's job: the game's, the mode's and the
    // controller's handlers, unless a newer load or a release replaced the level.
    void EventJobLevelLoaded(FObject* sender, void* arguments);
    void CompleteLevelLoad(LevelLoad* load);
    void FreeLevelLoads();
    // Screen 55 as an error box, or null.
    class ZBWiiErrorBox* GetErrorBox() const;
    void ShowErrorBox(uint32_t message);

private:
    // Fields in the order of the game's data.
    HandlerList m_ProfileChangedHandlers;      // 1
    uint32_t m_DoneFlags;                      // 2
    uint32_t m_StartedSteps;                   // 3
    FTArray<int32_t> m_StartUpQueue;           // 4
    uint32_t m_CurrentModeID;                  // 5
    uint32_t m_RequestedModeID;                // 6
    ZBWiiMode* m_pCurrentMode;                 // 7
    ZBWiiMode* m_pPendingMode;                 // 8
    ZBWiiMode* m_pMenuMode;                    // 9
    ZBWiiMode* m_pEditorMode;                  // 10
    ZBWiiMode* m_pSinglePlayerMode;            // 11
    ZBWiiMode* m_pMultiPlayerMode;             // 12
    ZBWiiProfessor* m_pProfessor;              // 13
    int32_t m_ProfessorActive;                 // 14
    FObject* m_pCameraShaker;                  // 15
    ZBWiiRemote* m_pRemoteModel;               // 16
    int32_t m_ShowRemoteModel;                 // 17
    std::atomic<int32_t> m_ThemeLoaded;        // 18
    int32_t m_LevelReady;                      // 19
    int32_t m_HelpLevelReady;                  // 20
    int32_t m_IntroDestroyed;                  // 21
    FObject* m_pPendingTheme;                  // 22
    FSpriteFont* m_apFonts[3];                 // 23 small, medium, large
    FScene* m_pUIScene;                        // 24 owned
    FTArray<ZBWiiProfile*> m_Profiles;         // 25 counted
    ZBWiiAwards* m_pAwards;                    // 26
    int32_t m_ActiveProfile;                   // 27
    ZBWiiLevelSlotInfo* m_pCurrentLevelSlotInfo;  // 28
    int32_t m_LastLevelNumbers[2];             // 29
    ZBWiiHomeMenu* m_pHomeMenu;                // 30
    ZBWiiSKManager* m_pKeyboard;               // 31
    FObject* m_pMessageService;                // 32
    ZBWiiWindow* m_pWindow;                    // 33
    ZBWiiUIContext* m_apScreens[SCREEN_COUNT];  // 34
    int32_t m_ProfileSelectionShown;           // 35
    FLevel* m_pHelpLevel;                      // 36
    FPhysicsDevice* m_pHelpPhysicsDevice;      // 37
    FClass* m_pHelpClass;                      // 38
    FLevel* m_pDefaultLevel;                   // 39
    FPhysicsDevice* m_pMainPhysicsDevice;      // 40
    ZBWiiPartsInfo* m_pPartsInfo;              // 41
    float m_MusicVolume;                       // 42
    float m_EffectsVolume;                     // 43
    MusicSlot m_MusicSlots[2];                 // 44
    FSample** m_ppMusicLoadTarget;             // 45
    FSample* m_apInterfaceSamples[3];          // 46
    int32_t m_MusicChannel;                    // 47
    uint32_t m_RequestedMusicTrack;            // 48
    uint32_t m_MusicTrack;                     // 49
    float m_RunningTime;                       // 50
    uint64_t m_LastUIPollTime;                 // 51
    ZBWiiMiiManager* m_pMiiManager;            // 52
    FCamera* m_pUICamera;                      // 53
    struct UILightRecord {
        FObject* Light = nullptr;  // not counted: the UI light field holds it
        FMatrix4 Transform = FMatrix4::IDENTITY;
        uint32_t Zero[2] = {0, 0};
    } m_UILightRecord;                         // 54
    FObject* m_pUILight;                       // 55
    FObject* m_pUIEnvironment;                 // 56
    FModel* m_pMenuWallModel;                  // 57
    FConfigINI* m_pUnlocksConfig;              // 58 owned
    FConfigINI* m_pLevelsConfig;               // 59 owned
    FConfigINI* m_pAwardsConfig;               // 60 owned
    FVector4 m_ClearColor;                     // 61
    ZBWiiBanner* m_pBanner;                    // 62
    uint32_t m_SaveMemoryFlags;                // 63
    ZBWiiModeController* m_pSavedModeController;  // 64

    // Host additions.
    int32_t m_SaveInProgress = 0;
    int32_t m_FrontEnd = 1;  // Init starts the front end
    int32_t m_SystemCallMade = 0;
    int32_t m_InitFailed = 0;
    int32_t m_DevelopmentLinesLogged = 0;
    uint32_t m_MissingScreensLogged[3] = {0, 0, 0};  // one bit per id
    uint32_t m_DrawWarningsLogged = 0;  // palettes cut this frame, one bit per kind
    // Set from LoadTheme until the theme's completion: a theme load is under way.
    std::atomic<int32_t> m_ThemeLoadPending{0};
    std::atomic<uint32_t> m_MissingThemesLogged{0};  // one bit per theme number
    // A music load on its way: the loader fills Loaded. Loads complete in the
    // order they were handed to the loader, so the oldest is the one completing.
    struct MusicLoad {
        MusicLoad() = default;
        MusicLoad(const MusicLoad&) = delete;
        MusicLoad& operator=(const MusicLoad&) = delete;
        ~MusicLoad() { FtSafeRelease(Loaded); }
        FObject* Loaded = nullptr;  // counted
        uint32_t Track = 0;
    };
    std::list<MusicLoad> m_MusicLoads;  // oldest first; the addresses stay put
    // The level loads whose jobs have not completed, in the order the loader completes them.
    FTArray<LevelLoad*> m_LevelLoads;
};

// Set by the level and theme loading completions: the graphics device's
// caches are reset on the next tick.
extern std::atomic<uint32_t> g_bResetCaches;
