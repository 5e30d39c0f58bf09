// The common base of the three modes in which a level is played (single
// player, multiplayer, the editor). It keeps the play state, the level's
// small state machine (task shown, building, running, paused, a part's
// demonstration in the help level, level ended), and the steps taken on
// each change of state; it ticks the levels on screen, dims and brightens
// the scene behind messages, lets the level camera lean towards the
// players' pointers while the simulation runs, opens and refreshes the
// budget display and ends some interaction states of the players after
// their time. It starts and stops the simulation, reacts to a level's end,
// counts the level's cost, hands new parts to players, takes over loaded
// levels and draws the default level and the help level.
//
// The game never makes a plain play mode current; it holds one of the
// subclasses, which override the operations and call these first.
//
// Sources: zbwiiplaymode.cpp (data, life cycle, play states, frame tick),
// zbwiiplaymodeinput.cpp (the players' input), zbwiiplaymodeparts.cpp
// (simulation start and stop, level end, level cost, new parts),
// zbwiiplaymodedraw.cpp (loaded levels, help level, drawing,
// pointer ray).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/core/array.h"
#include "engine/render/graphicsdevice.h"
#include "engine/math/ray.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/app/zbwiimode.h"

class FCamera;
class FCanvas;
class FClass;
class FInputDevice;
class FSample;
class FUser;
class VURorAvuveDezi;
class ZBWiiPart;
class ZBWiiUserData;

class ZBWiiPlayMode : public ZBWiiMode {
    FDECLARE_CLASS(ZBWiiPlayMode, ZBWiiMode)

public:
    // Play states.
    enum PLAYSTATE : uint32_t {
        PLAY_NONE = 0,          // no level in play
        PLAY_TASK = 1,          // the level's task message is shown
        PLAY_BUILDING = 2,
        PLAY_START = 3,         // start of the simulation requested
        PLAY_RUNNING = 4,
        PLAY_RESUME = 5,
        PLAY_PAUSE = 6,
        PLAY_STOP = 7,
        PLAY_ENDED = 8,         // end countdown running
        PLAY_SUMMARY = 9,
        PLAY_INGAME_MENU = 10,
        PLAY_HELP_START = 11,
        PLAY_HELP_RUNNING = 12,
        PLAY_HELP_END = 13,
        PLAY_COUNTDOWN = 14,    // the multiplayer countdown
    };
    // Task states written with the play state at the task steps.
    enum TASKSTATE : uint32_t {
        TASK_NONE = 0,
        TASK_SHOWN = 1,
        TASK_BUILDING = 2,
        TASK_HELP = 11,
    };
    // Screens the play mode opens, closes or asks.
    enum SCREEN : uint32_t {
        SCREEN_INGAME_MENU = 11,
        SCREEN_INVENTORY = 21,  // player p's parts menu is 21 + p
        SCREEN_ENCYCLOPEDIA = 53,
        SCREEN_MESSAGE_SMALL = 56,
        SCREEN_MESSAGE_LARGE = 57,
        SCREEN_PART_HELP = 60,
        SCREEN_SIM_STATE = 61,
        SCREEN_BUDGET = 64,
        SCREEN_CURTAIN = 68,
    };
    // The renderer's dimming flags.
    enum RENDERFLAGS : uint32_t {
        RENDER_CAPTURE = 0x20000,    // the next finished frame becomes the backdrop
        RENDER_DARK = 0x40000,
        RENDER_DIMMING = 0x80000,
        RENDER_BRIGHTENING = 0x100000,
        RENDER_FROZEN = RENDER_DARK | RENDER_DIMMING | RENDER_BRIGHTENING,
    };
    // The dimming and brightening take this long; the dark backdrop keeps this brightness.
    static constexpr float kFadeSeconds = 0.5f;
    static constexpr float kDarkBrightness = 0.3f;
    // Seconds a level ended waits before its summary (the subclasses count down).
    static constexpr float kEndCountdownSeconds = 3.0f;
    // Transient carrying states fall back after this long; a bitten player is freed after the other.
    static constexpr uint64_t kCarryTimeoutMicros = 500000;
    static constexpr uint64_t kBiteTimeoutMicros = 3000000;
    // The level camera's resting eye, how far it leans and how fast it follows.
    static const FVector3 kCameraRest;
    static constexpr float kCameraLean = 0.7f;
    static constexpr float kCameraFollow = 0.01f;
    static constexpr float kCameraSnapSquared = 0.00001f;
    // The arguments of "LevelEnd".
    struct LevelEndArgs {
        int32_t Result;       // nonzero: solved
        int32_t PlayerMask;   // bit n: the player in seat n reached the goal
    };

    ZBWiiPlayMode();
    // Releases the two sounds.
    ~ZBWiiPlayMode() override;

    // ---- life cycle and play states ----
    // The base's, then the loader job for the test-box camera and the two
    // level-end sounds, and the test-box rectangles by the aspect; 1.
    int Init(ZBWiiGame* game, int parameter) override;
    // Releases the test-box camera and both level infos, then the base's.
    void Exit() override;
    void Activate() override;
    void Deactivate() override;
    void Tick(float dt, uint32_t step) override;
    void Render(FCanvas* canvas) override;
    void PostRender(FCanvas* canvas) override;
    // The base's, then every player's interaction state by the new screen.
    void UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) override;
    void UserStateChanged(FObject* sender, void* arguments) override;
    // The level-ended guard, the task-shown and help-level-started flags
    // cleared, then StartTaskContext.
    void Reset() override;
    // The level-complete or level-fail sound, and the goal overlay.
    void LevelEnd(FObject* sender, void* arguments) override;
    // The ray through the pointer, from the current level's camera (through
    // the test box while a help level is shown). No level, or an orthogonal
    // camera: the ray from the eye (or the origin) along +z, valid false.
    FRay GetCursorRay(const FVector2& cursor, bool* valid = nullptr) const override;

    virtual void EventLoadLevelDone(FObject* sender, void* arguments);
    virtual void EventLoadHelpLevelDone(FObject* sender, void* arguments);
    virtual void EventLoadThemeDone(FObject* sender, void* arguments);
    // The players' input (bound by AddDefaultEventHandler). Those the play
    // mode leaves to its subclasses do nothing here: EventSpecialDown,
    // EventMenu, EventPause, EventShake, EventHomeMenu.
    virtual void EventSpecialDown(FObject* sender, void* arguments);
    virtual void EventSpecialDirectDown(FObject* sender, void* arguments);
    virtual void EventSpecialDirectUp(FObject* sender, void* arguments);
    virtual void EventGrabStart(FObject* sender, void* arguments);
    virtual void EventGrabStop(FObject* sender, void* arguments);
    // The start/stop button: building starts the simulation once every
    // player is free; running stops it and clears the scores.
    virtual void EventStartStop(FObject* sender, void* arguments);
    virtual void EventMenu(FObject* sender, void* arguments);
    virtual void EventPause(FObject* sender, void* arguments);
    virtual void EventMinus(FObject* sender, void* arguments);
    virtual void EventPlus(FObject* sender, void* arguments);
    virtual void EventShake(FObject* sender, void* arguments);
    virtual void EventSteer(FObject* sender, void* arguments);
    virtual void EventTaskConfirmed(FObject* sender, void* arguments);
    virtual void EventHomeMenu(FObject* sender, void* arguments);
    virtual void EventCursorChanged(FObject* sender, void* arguments);
    // A player's free menu positions; none in the play mode: 0.
    virtual int GetMenuPositionArray(const FUser* user, FTArray<int>& positions, int nearCursor);
    // Changes the play state with the old state's exit and the new one's entry steps.
    virtual void SetPlayMode(uint32_t state);
    // The editor draws its extras here; nothing in the play mode.
    virtual void RenderPlayMode(FCanvas* /*canvas*/) {}
    // The step of the play state, once a tick.
    virtual void HandlePlayMode(FInputDevice* device, float dt);
    // Shows the level's task; nothing in the play mode.
    virtual void StartTaskContext() {}
    // Spawns a part of the class in the current level and hands it to the player.
    virtual void SpawnPart(FClass* partClass, const FUser* user);
    // Hands an existing part to the player (state 17, not yet prepared).
    virtual void SpawnPart(ZBWiiPart* part, const FUser* user);

    // Binds the players' input events to the mode's handlers.
    void AddDefaultEventHandler();
    // The demonstration level of a part class: "Levels/tm/" and the class
    // name without its "ZBWii" prefix; false (nothing written) for a name
    // no longer than the prefix or a path of 64 bytes or more, or one that
    // does not fit room characters.
    static bool StaticDemonstrationPath(const char* className, wchar_t* path, size_t room);
    void ReleaseDefaultLevelInfo();
    void ReleaseHelpLevelInfo();
    // The completion of the Init job: the resources are in.
    void EventJobDone(FObject* sender, void* arguments);
    // Prepares a part handed to a player once its resources are in.
    void HandleNewPart(ZBWiiPart* part, const FUser* user);
    // The cost of the level's visible parts (while building without those
    // the players hold).
    int GetLevelCost();
    // The default level's events: a part about to go leaves the level's
    // systems and frees the players holding it; a part gone refreshes the budget.
    void EventPreDestroyEntity(FObject* sender, void* arguments) override;
    void EventEntityDestroyed(FObject* sender, void* arguments) override;

    // ---- members ----
    uint32_t GetPlayState() const { return m_PlayState; }
    uint32_t GetTaskState() const { return m_TaskState; }
    // The task steps write the two states directly, without the steps of SetPlayMode.
    void WritePlayState(uint32_t play, uint32_t task) { m_PlayState = play, m_TaskState = task; }
    float GetLevelTime() const { return m_LevelTime; }
    float GetEndCountdown() const { return m_EndCountdown; }
    void SetEndCountdown(float seconds) { m_EndCountdown = seconds; }
    float GetFadeTimer() const { return m_FadeTimer; }
    int32_t GetGrayOutModeValue() const { return m_GrayOutMode; }
    void SetGrayOutModeValue(int32_t mode) { m_GrayOutMode = mode; }
    int32_t GetLevelEnded() const { return m_LevelEnded; }
    void SetLevelEnded(int32_t ended) { m_LevelEnded = ended; }
    int32_t GetResourcesLoaded() const { return m_ResourcesLoaded; }
    int32_t GetTaskShown() const { return m_TaskShown; }
    void SetTaskShown(int32_t shown) { m_TaskShown = shown ? 1 : 0; }
    int32_t GetHelpLevelStarted() const { return m_HelpLevelStarted; }
    const FGraphicsDevice::Viewport& GetTestBoxViewport() const { return m_TestBoxViewport; }
    const FGraphicsDevice::Viewport& GetTestBoxScreenRect() const { return m_TestBoxScreenRect; }
    FCamera* GetTestBoxCamera() const { return m_pTestBoxCamera; }
    VURorAvuveDezi* GetHelpLevelInfo() const { return m_pHelpLevelInfo; }
    VURorAvuveDezi* GetDefaultLevelInfo() const { return m_pDefaultLevelInfo; }
    int32_t GetLevelModified() const { return m_LevelModified; }
    void SetLevelModified(int32_t modified) { m_LevelModified = modified ? 1 : 0; }
    int32_t GetBonusCount() const { return m_BonusCount; }
    // A collected bonus object counts one.
    void AddBonus() { m_BonusCount++; }
    FSample* GetLevelCompleteSample() const { return m_pLevelCompleteSample; }
    FSample* GetLevelFailSample() const { return m_pLevelFailSample; }
    float GetCursorSampleCount() const { return m_CursorSampleCount; }
    const FVector3& GetCursorSum() const { return m_CursorSum; }
    // One pointer position of a taking part player, clamped to the main
    // viewport; a position that is not finite is not counted.
    void AddCursorSample(const FVector2& position);

    static void StaticInitClass() {}

protected:
    // The state-42 time-out of the running and help states.
    void ReleaseBitten();
    // Visits the user data of every user, in user order, under the user
    // manager's lock; users without a player's record are passed over.
    static void StaticForEachUserData(const std::function<void(FUser*, ZBWiiUserData*)>& visit);
    // The screen of the id when it is open (display state 5).
    bool IsScreenShown(uint32_t id) const;
    // No screen of the id, or one that is hidden (display state 0).
    bool IsScreenClosed(uint32_t id) const;
    // Play state 2: the parts just handed to players that are ready are prepared.
    void FinishNewParts();
    // Play states 11 and 13: the help level starts on the help physics
    // device; it ends and the default level comes back.
    void StartHelpLevel();
    void EndHelpLevel();
    // The renderer's flag word (0 without the game's renderer) and its writers.
    uint32_t GetRendererFlags() const;
    void ChangeRendererFlags(uint32_t clear, uint32_t raise);
    // The task is confirmed: the picture brightens from whatever stage its
    // dimming had reached.
    void BrightenFromAnyStage();
    // Tick steps.
    void TickBudget();
    void TickLevels(float dt, uint32_t step, FInputDevice* input);
    void TickBrightness(float dt);
    void TickCameraDrift();
    void TickTimeouts();

    // Fields in order.
    FCamera* m_pTestBoxCamera;             // 1  counted
    float m_LevelTime;                     // 2
    float m_EndCountdown;                  // 3
    float m_FadeTimer;                     // 4
    uint32_t m_PlayState;                  // 5
    uint32_t m_TaskState;                  // 6
    int32_t m_GrayOutMode;                 // 7
    int32_t m_LevelEnded;                  // 8
    int32_t m_ResourcesLoaded;             // 9
    int32_t m_TaskShown;                   // 10
    int32_t m_HelpLevelStarted;            // 11
    FGraphicsDevice::Viewport m_TestBoxViewport;    // 12
    FGraphicsDevice::Viewport m_TestBoxScreenRect;  // 13
    VURorAvuveDezi* m_pHelpLevelInfo;      // 14 counted
    VURorAvuveDezi* m_pDefaultLevelInfo;   // 15 counted
    int32_t m_LevelModified;               // 16
    int32_t m_BonusCount;                  // 17
    FSample* m_pLevelCompleteSample;       // 18 counted
    FSample* m_pLevelFailSample;           // 19 counted
    float m_CursorSampleCount;             // 20
    FVector3 m_CursorSum;                  // 21
};
