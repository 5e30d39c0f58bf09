// A level of the game's parts for the benchmarks that run one, and the
// frame of those that time a level against the same level unpowered.
//
// BenchLevel: a level made as the play mode makes one, the game's default
// level, with its level info (so the wind and explosion systems run),
// built in the editor and started once by Start; parts are spawned loaded
// at once, visible, drawn and ticked. End (or the destructor) stops it,
// gives the game's default level up and empties and releases it.
//
// BenchPowerRounds: the engine and the game started (the Box2D device),
// the disc's storages loaded, then rounds that alternate between the
// powered and the unpowered level (so a busy machine slows both alike),
// the best of each kept (in the thread's processor time) and the first
// round's report printed; the game and the engine ended. Run is the
// benchmark's level: Run(game, powered), Complete() (every part built
// from the storages), Steps() (the seconds its steps take) and Report().
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

#include "bench/benchengine.h"
#include "bench/spanfiles.h"
#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipart.h"

class BenchLevel {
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

    // Leaves the editor and starts the level.
    void Start() {
        level->EnableEditor(0);
        level->Start();
    }
    void End() {
        if (!level) return;
        level->Stop();
        game->ReleaseDefaultLevel();
        level->Empty();
        level->Release();
        level = nullptr;
    }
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
    // One step of the level; every second step (from the first) each
    // entity's PreDraw follows, as a frame drawn at 30 per second would.
    void StepDrawn(float dt, int i) {
        level->Tick(dt, nullptr, uint32_t(i));
        if (i % 2 != 0) return;
        const unsigned long long frame = uint64_t(i / 2);
        for (int e = 0; e < level->GetEntityCount(); e++) {
            if (FEntity* entity = level->GetEntity(e)) entity->PreDraw(frame);
        }
    }

    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;

private:
    ZBWiiPart* Make(FClass* partClass) {
        auto* part = static_cast<ZBWiiPart*>(
            FObject::StaticConstructObject(partClass, level, FName::NONE, FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
        if (part) part->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
        return part;
    }
};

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
    const std::string narrow = std::string("bench_") + program;
    const std::wstring configName(narrow.begin(), narrow.end());
    FConfigINI config(configName.c_str());
    StartBenchGame(config, size_t(256) << 20, size_t(512) << 20);
    DiscFiles files(discFolder);
    _ZBRegisterGameClasses();
    const bool loaded = files.Load(storages, program);
    int result = loaded ? 0 : 1;
    auto* game = static_cast<ZBWiiGame*>(
        FObject::StaticConstructObject(ZBWiiGame::StaticGetClass(), nullptr, FName("Zorbix Wii"), FName::NONE, 0));
    if (result == 0 && (!game || !game->Init() || !game->GetPhysicsDevice())) {
        std::fprintf(stderr, "%s: the game cannot be made with the Box2D device\n", program);
        result = 1;
    }
    for (int round = 0; round < rounds && result == 0; round++) {
        for (bool powered : {true, false}) {
            Run run(game, powered);
            if (!run.Complete()) {
                std::fprintf(stderr, "%s: a part was not built from the disc's storages\n", program);
                result = 1;
                break;
            }
            const double t = run.Steps();
            double& best = powered ? times->Powered : times->Unpowered;
            if (t < best) best = t;
            if (round == 0) run.Report();
        }
    }
    if (game) {
        game->Exit();
        game->Release();
    }
    _ZBUnregisterGameClasses();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    return result;
}

// The two best times and their ratio against the goal.
inline void BenchPrintPowerTimes(const BenchPowerTimes& times, double goal) {
    std::printf("powered:   %.1f ms\n", times.Powered * 1e3);
    std::printf("unpowered: %.1f ms\n", times.Unpowered * 1e3);
    std::printf("ratio: %.2f (goal: at most %g)\n", times.Powered / times.Unpowered, goal);
}
