// The engine's game: an application that builds its main viewport with the
// viewport's devices, the renderer and the physics device from the section
// "Game" of the start-up configuration when the frame loop calls Init, and
// answers the user manager's "UserStateChanged" by storing the announced
// state in the user. The program's own game class derives from it.
//
// The game ticks its current level from PreTick, Tick and PostTick, switches
// it between editing and simulation with ToggleEditor and stops, empties and
// releases it in ReleaseLevel and Exit.
//
// DrawLevel hands a level's lights, entities and particle systems to the
// renderer, each once per call, under the level's lock.
//
// Init also makes the event manager named by the configuration, with its
// input maps, on the main viewport; each new user is handed to it.
#pragma once

#include <cstdint>

#include "engine/app/application.h"
#include "engine/graphics/scene.h"

class FCanvas;
class FConfig;
class FEventManager;
class FLevel;
class FPhysicsDevice;
class FRenderer;
class FUser;
class FViewport;

class FGame : public FApplication {
    FDECLARE_CLASS(FGame, FApplication)

public:
    // Every field null.
    FGame();
    ~FGame() override;

    // Builds the main viewport and its devices, the renderer and the physics
    // device from the configuration and subscribes to the user manager's
    // announcements; 1, or 0 when no main viewport can be made.
    int Init() override;
    // Exits and releases the physics device, the renderer and the main viewport.
    void Exit() override;
    void PreTick(float dt) override;
    void PostTick(float dt) override;
    // Ends the run with exit code 0 once the main viewport is no longer visible.
    void Tick(float dt, uint32_t renderStep) override;
    // Draws nothing: switches the application's ticks back on; returns 1.
    int Render(FCanvas* canvas) override;

    // Flips the editor flag and switches ticks off until the next Render;
    // leaving the editor starts and resumes the current level, entering it stops the level.
    virtual void ToggleEditor();
    // The handler of "UserStateChanged" (arguments: FUserManager::StateChange).
    virtual void UserStateChanged(FObject* sender, void* arguments);
    // Draws a level into the canvas's device through the renderer: clears the
    // entities' per-frame marks, asks the renderer for a scene of the given
    // type with the environment of the level's first level info, hands over
    // every lit light, every entity and then every particle system. Holds
    // the level's lock throughout; a null level draws nothing.
    void DrawLevel(FLevel* level, FCanvas* canvas, FScene::TYPE type);

    // Hooks for the program's game class, called for a new user and for a
    // user whose remote went away; nothing here.
    virtual void OnUserAdded(FUser*) {}
    virtual void OnUserRemoved(FUser*) {}

    FViewport* GetMainViewport() const { return m_pMainViewport; }
    FRenderer* GetRenderer() const { return m_pRenderer; }
    FPhysicsDevice* GetPhysicsDevice() const { return m_pPhysicsDevice; }
    FLevel* GetLevel() const { return m_pLevel; }
    // Installs the current level (counted) and makes the game its owner; the
    // level it replaces loses its owner and the game's reference.
    void SetLevel(FLevel* level);
    // Clears the current level, then stops, empties and releases it.
    void ReleaseLevel();
    int GetEditorFlag() const { return m_EditorFlag; }
    FEventManager* GetEventManager() const { return m_pEventManager; }

    // Valid ranges of the configuration's numbers; a value outside is logged
    // as an error and the default is used instead.
    enum : int32_t {
        MAX_SCREEN_SIZE = 8192,     // width, height and depth: 1 to 8192
        MAX_CHANNEL_COUNT = 256,    // sound channels: 1 to 256
        MAX_PRIMARY_CHANNELS = 8,   // output channels: 1 to 8
        MIN_MIX_RATE = 4000,        // Hz
        MAX_MIX_RATE = 192000,      // Hz
    };

protected:
    void SetupEventManager(FConfig* config, const char* className);

    FViewport* m_pMainViewport;
    FRenderer* m_pRenderer;
    FPhysicsDevice* m_pPhysicsDevice;
    FLevel* m_pLevel;
    int32_t m_EditorFlag;
    FEventManager* m_pEventManager = nullptr;
};

// Hands each live entity of the level to the renderer once: its light when the
// light is on and reaches into the view, then the entity itself (a moved
// non-static entity gets its transform first). The entities' light-drawn and
// drawn marks say what was already handed over.
void DrawScene(FLevel* level, FRenderer* renderer, FScene* scene);
