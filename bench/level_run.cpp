// Level run and level copy: Start followed by Stop (snapshot written, entities
// sorted and started, snapshot read back), and Clone, of a level of 2,000
// entities, each against writing the same entities into a bare memory
// archive and reading them back. The ratios say what the level adds on top
// of serialising its entities; a walk that grows with the square of the
// entity count would show as far more than 2.
#include <chrono>
#include <cstdio>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/registration.h"
#include "engine/core/memarchive.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "platform/os/os.h"
#include "benchengine.h"

namespace {

const int kEntities = 2000;
const int kRounds = 10;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Every entity of the level written into a memory archive and read back.
double BareArchive(FLevel* level) {
    auto start = std::chrono::steady_clock::now();
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING, FLevel::SNAPSHOT_SAVE_GROW, level->GetStorage());
    for (int i = 0; i < level->GetEntityCount(); i++) archive.WriteObject(level->GetEntity(i));
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, FLevel::SNAPSHOT_LOAD_GROW, level->GetStorage());
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FObject* object = archive.ReadObject();
        if (object) object->Release();
    }
    archive.Close();
    archive.Reset();
    return Seconds(start);
}

double StartStop(FLevel* level) {
    auto start = std::chrono::steady_clock::now();
    level->Start();
    level->Stop();
    return Seconds(start);
}

double Clone(FLevel* level) {
    auto start = std::chrono::steady_clock::now();
    FObject* copy = level->Clone(FName("Copy"), FName("Copied"), nullptr, 0, 0);
    double seconds = Seconds(start);
    if (copy) copy->Release();
    return seconds;
}

}  // namespace

int main() {
    StartBenchEngine(size_t(256) << 20, size_t(512) << 20);
    {
        FLevel* level = new (nullptr, FName("Bench"), FName("BenchLevel"), 0) FLevel();
        for (int i = 0; i < kEntities; i++) {
            // Reverse order of x, so that Start really sorts.
            char name[32];
            std::snprintf(name, sizeof name, "Entity%04d", i);
            level->SpawnEntity(FEntity::StaticGetClass(), FName(name), nullptr,
                               FVector3(float(kEntities - i), float(i % 7), 0.0f), FQuaternion(0, 0, 0, 1), -1);
        }
        double bare = 1e9, run = 1e9, clone = 1e9;
        for (int round = 0; round < kRounds; round++) {
            double b = BareArchive(level);
            double r = StartStop(level);
            double c = Clone(level);
            if (b < bare) bare = b;
            if (r < run) run = r;
            if (c < clone) clone = c;
        }
        if (level->GetEntityCount() != kEntities) {
            std::fprintf(stderr, "level_run: the level lost entities (%d left)\n", level->GetEntityCount());
            level->Release();
            FtExit();
            return 1;
        }
        std::printf("level of %d entities, best of %d rounds each\n", kEntities, kRounds);
        std::printf("bare memory archive write + read: %8.2f ms\n", bare * 1e3);
        std::printf("Start + Stop:                     %8.2f ms  ratio %.2f\n", run * 1e3, run / bare);
        std::printf("Clone:                            %8.2f ms  ratio %.2f\n", clone * 1e3, clone / bare);
        level->Release();
    }
    FtExit();
    return 0;
}
