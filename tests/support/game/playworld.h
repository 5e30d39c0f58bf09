// A play mode the game suites can make current: the part world (a game with
// a level in its editing state and the test part class), the storages the
// play mode and the mode logic load ("UI" with the test-box camera,
// "UISounds" with the feedback and level-end samples), and TestPlayMode, a
// play mode that notes what its subclass hooks are asked, made, initialised
// and installed as the game's current mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/ray.h"
#include "engine/math/vector2.h"
#include "game/app/zbwiiplaymode.h"
#include "support/game/partdouble.h"

class FTestSoundDevice;
class ZBWiiUserData;

// What TestPlayMode's hooks were asked, in order: "StartTaskContext",
// "DestroyPart <part name>".
std::vector<std::string>& PlayModeJournal();

class TestPlayMode : public ZBWiiPlayMode {
public:
    void StartTaskContext() override;
    // Notes the call, frees the player and destroys the part in its level.
    void DestroyPart(ZBWiiPart* part, ZBWiiUserData* data) override;
    // While DirectPointer() is set, a pointer at (x, y) looks along +z at
    // the world point (x, y) from z = -10, so a suite points at parts by
    // their places; otherwise the play mode's own ray.
    FRay GetCursorRay(const FVector2& cursor, bool* valid = nullptr) const override;
    static bool& DirectPointer();
};

class PlayWorld : public PartWorld {
public:
    // extraIni is appended to the start-up configuration (a physics device of another class).
    explicit PlayWorld(const std::string& extraIni = "");
    ~PlayWorld();

    // The record of player index (0 to 3), made as the game makes it, its
    // user taking part (state 3); null for a user the manager lacks.
    ZBWiiUserData* Player(int index);
    // A test part with a description of that cost at grid position (x, y).
    ZBWiiTestPart* SpawnCosting(const char* name, const FVector2& position, int32_t cost);
    FTestSoundDevice* Sound();

    TestPlayMode* mode = nullptr;
};
