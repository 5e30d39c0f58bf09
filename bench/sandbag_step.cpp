// The sand bag's step while it leaks: 20 bags under earth's gravity, each
// with two strong streams open, so that every step narrows each bag's
// outline polygon and has the physics device rebuild its shapes
// (UpdateGeometry), against the same 20 bags with their holes closed, in one
// run on the Box2D device. What the leaks add is the fill, the narrowed
// outline and the rebuild of the bodies' shapes; both sides place their
// eleven leak points, receivers and emitters every step. The bags are built
// from the disc's own storage (Parts/sandbag.ovs of this build); the level
// has no sound device. Rounds alternate between the two so a busy machine
// slows both alike; the best round of each (in the thread's processor time)
// counts. Goal: at most 2 times the closed bags per step.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/benchengine.h"
#include "bench/benchmodels.h"
#include "bench/spanfiles.h"
#include "bench/threadtime.h"
#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiisandbag.h"

// The build names the disc's storage; without that, the one below the
// current folder.
#ifndef SANDBAG_STORAGE
#define SANDBAG_STORAGE "disc/Parts/sandbag.ovs"
#endif

namespace {

constexpr int kBags = 20;
constexpr int kSteps = 300;
constexpr int kRounds = 5;
constexpr float kDt = 1.0f / 60.0f;

struct Run {
    FGame* game = nullptr;
    FLevel* level = nullptr;
    ZBWiiSandbag* bags[kBags] = {};
    int built = 0;
    int awake = 0;

    Run(FPhysicsDevice* device, bool leaking) {
        game = BareGame(device);
        device->SetGravity(FVector3(0.0f, -39.24f, 0.0f));
        level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        game->SetLevel(level);
        FEntity* floor = level->SpawnEntity(FEntity::StaticGetClass(), FName::NONE, nullptr,
                                            FVector3(0.0f, -0.5f, 0.0f), FQuaternion(0, 0, 0, 1), -1);
        floor->RaiseEntityFlags(FEntity::FLAG_STATIC | FEntity::FLAG_VISIBLE);
        FSimpleModel* floorModel = BenchBox(40.0f, 0.5f);
        floor->SetModel(floorModel);
        floorModel->Release();
        for (int i = 0; i < kBags; i++) {
            FObject* object = FObject::StaticConstructObject(ZBWiiSandbag::StaticGetClass(), level, FName::NONE,
                                                             FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE);
            auto* bag = static_cast<ZBWiiSandbag*>(object);
            bag->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
            // Side by side on the floor, apart, inside the physics world's bounds.
            level->SpawnEntity(bag, nullptr, FVector3(-19.0f + 2.0f * float(i), 0.02f, 0.0f),
                               FQuaternion(0, 0, 0, 1), -1);
            bag->Release();
            bags[i] = bag;
            if (bag->GetOutlineShape() >= 0) built++;
        }
        level->EnableEditor(0);
        level->Start();
        // Neither side's bags may fall asleep: a closed bag lying still
        // would cost the device nothing, and the ratio would weigh sleeping
        // bodies against moving ones instead of the leaks' work.
        for (ZBWiiSandbag* bag : bags) awake += device->EnableSleep(bag, 0, 0);
        // One step places the leak points; then two strong holes in each leaking bag.
        level->Tick(kDt, nullptr, 0);
        if (leaking) {
            for (ZBWiiSandbag* bag : bags) {
                bag->CheckHitPos(bag->GetLeak(0).position);
                bag->CheckHitPos(bag->GetLeak(1).position);
            }

        }
    }
    ~Run() {
        level->Stop();
        game->SetLevel(nullptr);
        level->Empty();
        level->Release();
        game->Release();
    }
    double Steps() {
        return Seconds([&] {
            for (int i = 0; i < kSteps; i++) level->Tick(kDt, nullptr, uint32_t(i + 1));
        });
    }
    // The leaking bags still losing sand at the end (none emptied in the run).
    bool Leaking() const {
        for (ZBWiiSandbag* bag : bags) {
            if (!(bag->GetFill() < 1.0f) || bag->IsEmptied()) return false;
        }
        return true;
    }
};

}  // namespace

int main() {
    std::ifstream file(SANDBAG_STORAGE, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "sandbag_step: no storage at %s\n", SANDBAG_STORAGE);
        return 1;
    }
    StartBenchEngine(size_t(256) << 20, size_t(512) << 20);
    SpanSource source(bytes);
    FStorage::StaticSetFileSource(&source);
    _ZBRegisterGameClasses();
    if (!FStorage::StaticLoadStorage(L"sandbag.ovs", 1, 0)) {
        std::fprintf(stderr, "sandbag_step: the storage could not be read\n");
        _ZBUnregisterGameClasses();
        FStorage::StaticSetFileSource(nullptr);
        FtExit();
        return 1;
    }
    auto* device = new (nullptr, FName("Device"), FName::NONE, 0) ZBWiiPhysicsDeviceBox2D();
    device->Init();
    double leakingBest = 1e9, closedBest = 1e9;
    int result = 0;
    for (int round = 0; round < kRounds && result == 0; round++) {
        {
            Run run(device, true);
            if (run.built != kBags || run.awake != kBags) {
                std::fprintf(stderr, "sandbag_step: %d of %d bags built with their outline, %d kept awake\n", run.built,
                             kBags, run.awake);
                result = 1;
                break;
            }
            const double t = run.Steps();
            if (!run.Leaking()) {
                std::fprintf(stderr, "sandbag_step: the bags did not leak through the run\n");
                result = 1;
                break;
            }
            if (t < leakingBest) leakingBest = t;
        }
        {
            Run run(device, false);
            const double t = run.Steps();
            if (t < closedBest) closedBest = t;
        }
    }
    device->Exit();
    device->Release();
    _ZBUnregisterGameClasses();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    if (result) return result;
    std::printf("leaking bags, %d steps (%d bags, two strong holes each): %.2f ms a step\n", kSteps, kBags,
                leakingBest * 1e3 / kSteps);
    std::printf("closed bags, same bodies:                            %.2f ms a step\n", closedBest * 1e3 / kSteps);
    std::printf("ratio: %.2f (goal: at most 2)\n", leakingBest / closedBest);
    return 0;
}
