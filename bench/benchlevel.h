// The levels of the game's parts for the benchmarks that run one, and the
// frames of those that time a level against another.
//
// BenchLevel: a level made as the play mode makes one, the game's default
// level, with its level info (so the wind and explosion systems run),
// built in the editor and started once by Start; parts are spawned loaded
// at once, visible, drawn and ticked. End (or the destructor) stops it,
// gives the game's default level up and empties and releases it.
//
// BenchBareLevel: a level on a bare game whose physics device is the
// benchmark's own (no game set-up, no level info), built in the editor and
// started once by Start; it spawns parts as BenchLevel does and plain
// entities of a model, and keeps the joints the benchmark makes on the
// device. End (or the destructor) removes the joints (the last made
// first), stops the level, releases the joints and gives level and game up.
//
// BenchWithGame, BenchWithDevice: the frame of a benchmark's main: the
// engine started, the disc's storages loaded and the game's classes
// registered, then the game made (the Box2D device from the configuration)
// or a Box2D device made directly; the body runs with it and everything is
// ended after.
//
// BenchPowerRounds: in the game's frame, rounds that alternate between the
// powered and the unpowered level (so a busy machine slows both alike),
// the best of each kept (in the thread's processor time) and the first
// round's report printed. Run is the benchmark's level: Run(game,
// powered), Complete() (every part built from the storages), Steps() (the
// seconds its steps take) and Report().
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/benchengine.h"
#include "bench/spanfiles.h"
#include "bench/threadtime.h"
#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/physics/joint.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipart.h"

// One step of the level; every second step (from the first) each entity's
// PreDraw follows, as a frame drawn at 30 per second would.
inline void BenchStepDrawn(FLevel* level, float dt, int i) {
    level->Tick(dt, nullptr, uint32_t(i));
    if (i % 2 != 0) return;
    const unsigned long long frame = uint64_t(i / 2);
    for (int e = 0; e < level->GetEntityCount(); e++) {
        if (FEntity* entity = level->GetEntity(e)) entity->PreDraw(frame);
    }
}

// What both levels spawn and step.
class BenchParts {
public:
    // A part of the class at the point, unturned; null when it cannot be made.
    ZBWiiPart* Spawn(FClass* partClass, const FVector3& at) {
        ZBWiiPart* part = Make(partClass);
        if (!part) return nullptr;
        level->SpawnEntity(part, nullptr, at, FQuaternion(0, 0, 0, 1), -1);
        part->Release();
        return part;
    }
    // The same, turned by that many steps of its rotation grid.
    ZBWiiPart* SpawnTurned(FClass* partClass, const FVector3& at, uint32_t turns) {
        ZBWiiPart* part = Make(partClass);
        if (!part) return nullptr;
        part->RotateToGrid(turns);
        level->SpawnEntity(part, nullptr, at, part->GetRotation(), -1);
        part->Release();
        return part;
    }
    // Leaves the editor and starts the level.
    void Start() {
        level->EnableEditor(0);
        level->Start();
    }
    void StepDrawn(float dt, int i) { BenchStepDrawn(level, dt, i); }

    FLevel* level = nullptr;

private:
    ZBWiiPart* Make(FClass* partClass) {
        auto* part = static_cast<ZBWiiPart*>(
            FObject::StaticConstructObject(partClass, level, FName::NONE, FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
        if (part) part->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
        return part;
    }
};

class BenchLevel : public BenchParts {
public:
    explicit BenchLevel(ZBWiiGame* owner) : game(owner) {
        level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        // Built in the editor, then started once, as the play mode does.
        level->EnableEditor(1);
        game->SetDefaultLevel(level);
        game->SetLevel(ZBWiiGame::LEVEL_DEFAULT);
        level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("LevelInfo"), nullptr, FVector3(0, 0, 0),
                           FQuaternion(0, 0, 0, 1), -1);
    }
    ~BenchLevel() { End(); }
    BenchLevel(const BenchLevel&) = delete;
    BenchLevel& operator=(const BenchLevel&) = delete;

    void End() {
        if (!level) return;
        level->Stop();
        game->ReleaseDefaultLevel();
        level->Empty();
        level->Release();
        level = nullptr;
    }

    ZBWiiGame* game = nullptr;
};

class BenchBareLevel : public BenchParts {
public:
    explicit BenchBareLevel(FPhysicsDevice* physics) : device(physics) {
        game = BareGame(device);
        level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        // Built in the editor, then started once, as the play mode does.
        level->EnableEditor(1);
        game->SetLevel(level);
    }
    ~BenchBareLevel() { End(); }
    BenchBareLevel(const BenchBareLevel&) = delete;
    BenchBareLevel& operator=(const BenchBareLevel&) = delete;

    void End() {
        if (!level) return;
        // Couplings before the pins they hold.
        for (auto j = joints.rbegin(); j != joints.rend(); ++j) device->RemoveJoint(*j);
        level->Stop();
        for (FJoint* joint : joints) joint->Release();
        joints.clear();
        game->SetLevel(nullptr);
        level->Empty();
        level->Release();
        level = nullptr;
        game->Release();
        game = nullptr;
    }
    // A plain entity of the model at the point, visible and ticked.
    FEntity* Plain(FModel* model, const FVector3& at) {
        FEntity* entity =
            level->SpawnEntity(FEntity::StaticGetClass(), FName::NONE, nullptr, at, FQuaternion(0, 0, 0, 1), -1);
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_TICKABLE);
        entity->SetModel(model);
        return entity;
    }
    // A new joint, kept for End; adding it to the device is the caller's.
    template <typename T>
    T* Joint() {
        T* joint = new (nullptr, FName::NONE, FName::NONE, 0) T();
        joints.push_back(joint);
        return joint;
    }

    FGame* game = nullptr;
    FPhysicsDevice* device = nullptr;
    std::vector<FJoint*> joints;
};

// The frame of a benchmark that makes the game: its configuration (named
// after the program) names the Box2D device; body(game) runs once the
// storages are loaded and the game is made, and its 0 or 1 is the answer.
// 1, with a line naming the program, when a storage is missing or the game
// cannot be made.
template <class Body>
int BenchWithGame(const char* discFolder, const char* program, std::initializer_list<const char*> storages,
                  size_t mem1Size, Body&& body) {
    const std::string narrow = std::string("bench_") + program;
    const std::wstring configName(narrow.begin(), narrow.end());
    FConfigINI config(configName.c_str());
    StartBenchGame(config, mem1Size, size_t(512) << 20);
    DiscFiles files(discFolder);
    _ZBRegisterGameClasses();
    int result = files.Load(storages, program) && LoadHomeMenuStorages(files, program) ? 0 : 1;
    ZBWiiGame* game = nullptr;
    if (result == 0) {
        game = static_cast<ZBWiiGame*>(FObject::StaticConstructObject(ZBWiiGame::StaticGetClass(), nullptr,
                                                                      FName("Zorbix Wii"), FName::NONE, 0));
        if (!game || !game->Init() || !game->GetPhysicsDevice()) {
            std::fprintf(stderr, "%s: the game cannot be made with the Box2D device\n", program);
            result = 1;
        }
    }
    if (result == 0) result = body(game);
    if (game) {
        game->Exit();
        game->Release();
    }
    _ZBUnregisterGameClasses();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    return result;
}

// The frame of a benchmark that runs parts on bare games with a Box2D
// device of its own: body(device) runs once the storages are loaded, and
// its 0 or 1 is the answer; 1 when a storage is missing.
template <class Body>
int BenchWithDevice(const char* discFolder, const char* program, std::initializer_list<const char*> storages,
                    Body&& body) {
    StartBenchEngine(size_t(256) << 20, size_t(512) << 20);
    DiscFiles files(discFolder);
    _ZBRegisterGameClasses();
    int result = files.Load(storages, program) ? 0 : 1;
    auto* device = new (nullptr, FName("Device"), FName::NONE, 0) ZBWiiPhysicsDeviceBox2D();
    device->Init();
    if (result == 0) result = body(static_cast<FPhysicsDevice*>(device));
    device->Exit();
    device->Release();
    _ZBUnregisterGameClasses();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    return result;
}

// The best times of the two levels, in seconds.
struct BenchPowerTimes {
    double Powered = 1e9;
    double Unpowered = 1e9;
};

// 0 when every round ran; 1, with a line naming the program, when a storage
// is missing, the game cannot be made or a part was not built.
template <class Run>
int BenchPowerRounds(const char* discFolder, const char* program, std::initializer_list<const char*> storages,
                     int rounds, BenchPowerTimes* times) {
    return BenchWithGame(discFolder, program, storages, size_t(256) << 20, [&](ZBWiiGame* game) {
        double best[2] = {times->Powered, times->Unpowered};
        const bool ran = BestOfLevels(rounds, 2, best, [&](int k, int round) {
            Run run(game, k == 0);
            if (!run.Complete()) {
                std::fprintf(stderr, "%s: a part was not built from the disc's storages\n", program);
                return -1.0;
            }
            const double t = run.Steps();
            if (round == 0) run.Report();
            return t;
        });
        times->Powered = best[0];
        times->Unpowered = best[1];
        return ran ? 0 : 1;
    });
}

// The two best times and their ratio against the goal.
inline void BenchPrintPowerTimes(const BenchPowerTimes& times, double goal) {
    std::printf("powered:   %.1f ms\n", times.Powered * 1e3);
    std::printf("unpowered: %.1f ms\n", times.Unpowered * 1e3);
    std::printf("ratio: %.2f (goal: at most %g)\n", times.Powered / times.Unpowered, goal);
}
