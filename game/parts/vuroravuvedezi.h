// The level's settings entity, one in every level: theme, gravity, global
// wind, the multiplayer flags, a carried 4-bit level setting and the
// profile slot the level came from. It owns one object of every simulation
// system class and of every highlighter class, starts, ticks and stops them
// with the level, sets the physics gravity when a run starts, makes the
// level's environment and sun when it is spawned, and keeps the global wind
// effect ("WindGlobalPSys" of the storage "Wind") in step with the wind.
//
// The settings are plain fields that the level file reader and writer move;
// Serialize stores only the engine's level info. The editor's wind menu and
// task screen change them through the three event handlers.
#pragma once

#include <cstdint>

#include "engine/app/levelinfo.h"
#include "engine/core/array.h"

class FArchive;
class FDirectionalLight;
class FInputDevice;
class FLevel;
class FParticleSystem;
class ZBWiiGame;
class ZBWiiHighlighter;
class ZBWiiSystem;

class VURorAvuveDezi : public FLevelInfo {
    FDECLARE_CLASS(VURorAvuveDezi, FLevelInfo)

public:
    // Bits of the level flags, set by the task screen's multiplayer settings.
    enum LEVELFLAGS : uint32_t {
        LEVEL_FLAG_MP_FIRST = 0x10,
        LEVEL_FLAG_MP_SECOND = 0x20,
    };
    enum GRAVITY : uint32_t {
        GRAVITY_NORMAL = 0,
        GRAVITY_LOW = 1,
        GRAVITY_NONE = 2,
    };
    // Ahead of the parts (10) while the level is edited; first while it runs.
    static constexpr int32_t SORT_PRIORITY = 50;
    static constexpr int32_t SORT_PRIORITY_RUNNING = 0;
    static constexpr uint8_t WIND_STEP_COUNT = 72;
    static constexpr uint8_t WIND_DEGREES_PER_STEP = 5;
    static constexpr uint8_t WIND_FORCE_LEVELS = 5;
    static constexpr uint32_t DEFAULT_THEME = 5;
    // The object flag that asks for the wind effect to load at once.
    static constexpr uint32_t FLAG_LOAD_AT_ONCE = 0x10;

    // The settings' defaults; asks the loader for the wind effect.
    VURorAvuveDezi();
    // Releases the wind effect, exits and releases the highlighters, stops,
    // exits and releases the systems.
    ~VURorAvuveDezi() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // Ticks the highlighters while the level is edited, else the systems.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // Makes the systems, the highlighters, the environment and the sun.
    void Spawned() override;
    // Releases the sun.
    void Destroyed() override;
    // Starts the systems in list order, sets the run's gravity.
    void Start() override;
    void Stop() override;
    void UpdateVisualizationData() {}

    // The wind menu's "WindRotation" (a 32-bit integer step, counted the
    // other way round), its "WindForce" (a float level, 1 to 4, else 0) and
    // the task screen's "TypeChanged" (two floats: a flag is set by 0.0).
    void EventGlobalWindRotation(FObject* sender, void* arguments);
    void EventGlobalWindForce(FObject* sender, void* arguments);
    void EventMPSettings(FObject* sender, void* arguments);
    // The loader's call once the wind effect has loaded.
    void EventJobDone(FObject* sender, void* arguments);
    // Turns the wind emitter to the wind's direction and gives the effect the
    // wind's force; no force switches the emitter off.
    void UpdateGlobalWindPSys();

    // The wind's force for its level: 0, 0.66, 3, 7, 14; 0 for any other level.
    float GetGlobalWindForce() const;
    FDirectionalLight* GetDirectionalLight() const { return m_pDirectionalLight; }
    // The wind effect once it has loaded, else null.
    FParticleSystem* GetWindParticleSystem() const { return m_WindReady ? m_pWindParticleSystem : nullptr; }

    void SetTheme(unsigned int theme) { m_Theme = theme; }
    uint32_t GetTheme() const { return m_Theme; }
    void SetGravity(uint32_t gravity) { m_Gravity = gravity; }
    uint32_t GetGravity() const { return m_Gravity; }
    void SetLevelFlags(uint32_t flags) { m_LevelFlags = flags; }
    uint32_t GetLevelFlags() const { return m_LevelFlags; }
    // The wind setters bring the wind effect up to date.
    void SetWindRotationStep(uint8_t step);
    void SetWindForceLevel(uint8_t level);
    uint8_t GetWindRotationStep() const { return m_WindRotationStep; }
    uint8_t GetWindForceLevel() const { return m_WindForceLevel; }
    uint8_t GetWindStepCount() const { return m_WindStepCount; }
    uint8_t GetWindDegreesPerStep() const { return m_WindDegreesPerStep; }
    void SetLevelSetting(uint32_t setting) { m_LevelSetting = setting; }
    uint32_t GetLevelSetting() const { return m_LevelSetting; }
    void SetLevelSlot(int32_t slot) { m_LevelSlot = slot; }
    int32_t GetLevelSlot() const { return m_LevelSlot; }

    int GetSystemCount() const { return m_apSystems.GetCount(); }
    ZBWiiSystem* GetSystem(int index) const { return m_apSystems[index]; }
    int GetHighlighterCount() const { return m_apHighlighters.GetCount(); }
    ZBWiiHighlighter* GetHighlighter(int index) const { return m_apHighlighters[index]; }

    static void StaticInitClass() {}

private:
    // The level's game when it is the game's, else null.
    ZBWiiGame* GetGame() const;
    // One object of every constructible class derived from base, in the
    // order the classes were registered.
    void CreateSystems(ZBWiiGame* game);
    void CreateHighlighters(ZBWiiGame* game);
    void CreateEnvironment(FLevel* level);
    void CreateLight(FLevel* level);
    // Hands the loaded wind effect to the level once.
    void AddWindToLevel();
    // The run's gravity: none under a visible gravity machine, unchanged
    // under a hidden one, else by the gravity setting.
    void SetRunGravity(FLevel* level);

    uint8_t m_WindStepCount;
    uint8_t m_WindDegreesPerStep;
    uint32_t m_Theme;
    uint32_t m_Gravity;
    uint32_t m_LevelFlags;
    uint8_t m_WindRotationStep;
    uint8_t m_WindForceLevel;
    uint32_t m_LevelSetting;
    FTArray<ZBWiiSystem*> m_apSystems;            // counted
    FTArray<ZBWiiHighlighter*> m_apHighlighters;  // counted
    int32_t m_LevelSlot;
    FParticleSystem* m_pWindParticleSystem;       // counted
    FDirectionalLight* m_pDirectionalLight;       // counted
    FLevel* m_pWindLevel;  // the level the wind effect was given to, not counted
    // Set once EventJobDone has seen the effect: a loader thread fills the
    // slot, and nothing else touches it before then.
    int32_t m_WindReady;
};
