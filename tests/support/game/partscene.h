// The part scene: parts in a level run on the real physics device, for the
// suites of the part classes. The game harness with an initialised game whose
// physics device is the Box2D device; a level current on the game, in its
// editing state, with a level info placed first as the level reader places it
// (its gravity setting chooses the run's gravity). Parts come in by class at
// grid cells, or from a level described in the levels tool's JSON form; the
// built disc's storages that the parts load are served from memory.
//
// A run is Start, a number of steps of a given length, Stop: the level's own
// snapshot brings every part back to where it stood, and the voices of the
// recording sound device end as the console's do when a level stops, so a
// second run starts from the same state (the random numbers too). Each step adds a row to the run's trace: the bit
// patterns of the position (x, y) and angle of every part of the level, in
// the level's order (a logic part adds the flags and player mask of each
// logic output, then of each logic input), followed by whatever the test's
// hook adds. Two runs in
// one process, and a run in a second process of the same test program, give
// the same trace bit for bit.
//
// A second process: the test calls SecondProcessTrace(), which runs the
// current test again in a child process of the test program with the
// variable ORVIX_PARTSCENE_TRACE naming a file; the child sees
// IsTraceChild(), runs its scene once, hands the trace to WriteChildTrace
// and returns; the parent reads the file back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/vector2.h"

class FLevel;
class FModel;
class FPhysicsDevice;
class FTestSoundDevice;
class VURorAvuveDezi;
class ZBWiiGame;
class ZBWiiPart;
class GameHarness;

// The words of a run, one row per step.
struct PartTrace {
    std::vector<std::vector<uint32_t>> rows;

    bool operator==(const PartTrace& other) const { return rows == other.rows; }
    bool operator!=(const PartTrace& other) const { return rows != other.rows; }
    // "same" or where the two first differ ("step 12, word 4: 0x3f800000 against 0x3f800001").
    std::string Difference(const PartTrace& other) const;
    // One line per row, its words in hexadecimal; Parse reads that back
    // (false for any other text).
    std::string Text() const;
    bool Parse(const std::string& text);
};

// What a test adds to the step being traced.
class PartTraceRow {
public:
    explicit PartTraceRow(std::vector<uint32_t>& words) : m_Words(words) {}
    void Add(float value);
    void Add(uint32_t value) { m_Words.push_back(value); }
    void Add(int32_t value) { m_Words.push_back(uint32_t(value)); }

private:
    std::vector<uint32_t>& m_Words;
};

class PartScene {
public:
    // gravity: the level info's setting (0 the standard gravity).
    explicit PartScene(uint32_t gravity = 0);
    ~PartScene();
    PartScene(const PartScene&) = delete;
    PartScene& operator=(const PartScene&) = delete;

    // Serves the built disc's file at that path ("Parts/pinball.ovs") to the
    // storages, in place of a stand-in the harness had there (read again);
    // false (with a test failure) when the build has none.
    bool UseDiscStorage(const char* path);

    // A part of the class made as the level reader makes one (its resources
    // loaded), moved to the grid cell, spawned into the level and brought into
    // play as the modes do (ticked and drawn). Null (with a test failure) for
    // a class that is no part class.
    ZBWiiPart* Spawn(const char* className, uint32_t cellX, uint32_t cellY);
    // The part doubles ZBWiiTestPart and ZBWiiTestLogicPart are registered
    // while the scene lives.
    // A fixed block of the scene (a part double with a box model): the
    // floor, walls and ledges the parts fall on. centre and half size in
    // world units; angle in radians.
    ZBWiiPart* Block(const FVector2& centre, const FVector2& halfSize, float angle = 0.0f);
    // The floor: a block 16 units wide whose top is the level's bottom (y 0),
    // and the two walls at the level's sides.
    void Box();
    // A loose body of the scene: a part double with a ball (radius) or a box
    // (half size) model of the density and restitution, at the world point.
    ZBWiiPart* LooseBall(const FVector2& centre, float radius, float density = 1.0f, float restitution = 0.3f);
    ZBWiiPart* LooseBox(const FVector2& centre, const FVector2& halfSize, float density = 1.0f,
                        float restitution = 0.1f);

    // Reads a level described in the levels tool's JSON form into the
    // scene's level through the game's level reader (a level file when its
    // order is little-endian, a slot image otherwise): the level info and its
    // parts replace what the level held. The parts come into play as Spawn's
    // do. False (with a test failure) for a description the tool refuses.
    bool LoadLevelJson(const std::string& json);

    // One run: Start, steps steps of dt each, Stop (the level restored).
    // Before each step the hook before (when set) is called with the step's
    // number (0 first); after it the row gets every part's position and
    // angle, then what the hook after adds.
    PartTrace Run(int steps, float dt = 1.0f / 60.0f);
    // The pieces of a run, for tests that act in between.
    void Start();
    void Step(float dt = 1.0f / 60.0f);
    void Stop();
    bool IsRunning() const { return m_Running; }
    int StepNumber() const { return m_Step; }

    std::function<void(int step)> before;
    std::function<void(PartTraceRow& row)> after;

    // The level's parts in list order (the level info is no part).
    std::vector<ZBWiiPart*> Parts() const;
    // The first part of the class in list order, or null.
    ZBWiiPart* Find(const char* className) const;
    VURorAvuveDezi* Info() const;
    FPhysicsDevice* Physics() const;
    // The game's recording sound device (the harness's).
    FTestSoundDevice* Sound() const;

    // The second-process protocol (above).
    static bool IsTraceChild();
    static void WriteChildTrace(const PartTrace& trace);
    // In the child: the trace handed over (WriteChildTrace) and true, the
    // test then returning; false in any other process.
    static bool HandedToParent(const PartTrace& trace);
    // Runs the current test in a child process and returns its trace (empty,
    // with a test failure, when the child fails or writes none).
    static PartTrace SecondProcessTrace();

    GameHarness* harness = nullptr;
    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;

private:
    void SpawnInfo(uint32_t gravity);
    void BringIntoPlay(ZBWiiPart* part);
    ZBWiiPart* SpawnDouble(FModel* model, const FVector2& centre, float angle, bool fixed);
    void TraceStep(std::vector<uint32_t>& row);
    // Frees every slot of the level's parts: joined parts hold each other.
    void FreeConnections();

    bool m_Running = false;
    int m_Step = 0;
    int m_Made = 0;
};
