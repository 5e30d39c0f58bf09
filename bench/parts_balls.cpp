// The balls' cost in a running level: 200 tennis balls and 50 super balls
// dropped into a box and bouncing for 600 steps on the Box2D device, against
// the same bodies (the same circles, materials and contact reports) as plain
// entities on the same device. The level ticks both, so what the balls add
// is their own tick and contact handling: the drag check, the contact
// strength of every reported hit, the super ball's kick, glow and burst.
// The balls are built without their storages (their models made here, no
// sound device or level info), so their sounds, particles and wind are not
// part of the figure. Rounds alternate between the two so a busy machine
// slows both alike; the best round of each (in the thread's processor time)
// counts. Goal: at most 1.3 times the plain entities (1.01 to 1.19
// measured; the kicked super balls' paths differ from the plain bodies',
// which moves the figure between rounds).
#include <cstdio>
#include <vector>

#include "bench/benchengine.h"
#include "bench/benchmodels.h"
#include "bench/threadtime.h"
#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiisuperball.h"
#include "game/parts/zbwiitennisball.h"

namespace {

constexpr int kTennis = 200;
constexpr int kSuper = 50;
constexpr int kSteps = 600;
constexpr int kRounds = 5;
constexpr float kDt = 1.0f / 60.0f;

struct Circle {
    float radius, density, friction, restitution;
};
// As the disc's models have them.
constexpr Circle kTennisBall = {0.25f, 0.6f, 0.6f, 0.7f};
constexpr Circle kSuperBall = {0.3f, 1.0f, 0.5f, 0.92f};

FSimpleModel* Model(FGeometry::Shape* shape, float density, float friction, float restitution) {
    FSimpleModel* model = BenchModel({shape});
    FMaterial* material = model->GetMaterial();
    material->Density = density;
    material->DynamicFriction = friction;
    material->Restitution = restitution;
    return model;
}

FSimpleModel* CircleModel(const Circle& c) {
    auto* circle = new FGeometry::CircleShape();
    circle->Radius = c.radius;
    return Model(circle, c.density, c.friction, c.restitution);
}

FSimpleModel* BoxModel(float hw, float hh) {
    auto* box = new FGeometry::RectangleShape();
    box->HalfSize = FVector2(hw, hh);
    return Model(box, 1.0f, 0.6f, 0.2f);
}

struct Run {
    FGame* game = nullptr;
    FLevel* level = nullptr;
    FSimpleModel* tennis = nullptr;
    FSimpleModel* super = nullptr;
    int balls = 0;

    void Place(FEntity* entity, FModel* model, int i) {
        // Rows of 25, 0.62 apart, from 1 unit above the floor.
        const float x = -7.44f + 0.62f * float(i % 25) + 0.05f * float((i / 25) % 2);
        const float y = 1.0f + 0.7f * float(i / 25);
        entity->SetModel(model);
        level->SpawnEntity(entity, nullptr, FVector3(x, y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    }
    FEntity* Ball(FClass* partClass, FModel* model, int i) {
        // Made at once without a storage to load from; the body is the model given here.
        FObject* object = FObject::StaticConstructObject(partClass, level, FName::NONE, FName::NONE,
                                                         ZBWiiPart::FLAG_LOAD_AT_ONCE);
        FEntity* entity = static_cast<FEntity*>(object);
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
        Place(entity, model, i);
        entity->Release();
        balls++;
        return entity;
    }
    FEntity* Plain(FModel* model, uint32_t physicsFlags, int i) {
        FEntity* entity = static_cast<FEntity*>(
            FObject::StaticConstructObject(FEntity::StaticGetClass(), level, FName::NONE, FName::NONE, 0));
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_TICKABLE);
        entity->RaiseEntityPhysicsFlags(physicsFlags);
        Place(entity, model, i);
        entity->Release();
        return entity;
    }

    Run(FPhysicsDevice* device, bool parts) {
        game = BareGame(device);
        level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        game->SetLevel(level);
        tennis = CircleModel(kTennisBall);
        super = CircleModel(kSuperBall);
        // The box: a floor 16 units wide and two walls 12 high.
        const struct {
            float x, y, hw, hh;
        } walls[] = {{0.0f, -0.5f, 8.5f, 0.5f}, {-8.5f, 6.0f, 0.5f, 6.5f}, {8.5f, 6.0f, 0.5f, 6.5f}};
        for (const auto& w : walls) {
            FEntity* wall = level->SpawnEntity(FEntity::StaticGetClass(), FName::NONE, nullptr, FVector3(w.x, w.y, 0),
                                               FQuaternion(0, 0, 0, 1), -1);
            wall->RaiseEntityFlags(FEntity::FLAG_STATIC | FEntity::FLAG_VISIBLE);
            FSimpleModel* model = BoxModel(w.hw, w.hh);
            wall->SetModel(model);
            model->Release();
        }
        FClass* tennisClass = ZBWiiTennisBall::StaticGetClass();
        FClass* superClass = ZBWiiSuperBall::StaticGetClass();
        // A super ball every fifth place.
        for (int i = 0; i < kTennis + kSuper; i++) {
            const bool isSuper = i % 5 == 4;
            if (parts) {
                Ball(isSuper ? superClass : tennisClass, isSuper ? super : tennis, i);
            } else {
                Plain(isSuper ? super : tennis, FEntity::PHYSICS_CONTACTS | FEntity::PHYSICS_DEVICE_0x80, i);
            }
        }
        level->EnableEditor(0);
        level->Start();
    }
    ~Run() {
        level->Stop();
        game->SetLevel(nullptr);
        level->Empty();
        level->Release();
        tennis->Release();
        super->Release();
        game->Release();
    }
    double Steps() {
        return Seconds([&] {
            for (int i = 0; i < kSteps; i++) level->Tick(kDt, nullptr, uint32_t(i));
        });
    }
    // The super balls that bounce off by themselves in the next steps: a
    // hard landing arms a kick, whose bounce starts the burst.
    int Bursting(int steps) {
        std::vector<bool> seen(size_t(level->GetEntityCount()), false);
        for (int i = 0; i < steps; i++) {
            level->Tick(kDt, nullptr, uint32_t(i));
            for (int e = 0; e < level->GetEntityCount() && size_t(e) < seen.size(); e++) {
                FEntity* entity = level->GetEntity(e);
                if (entity && entity->IsKindOf(ZBWiiSuperBall::StaticGetClass()) &&
                    static_cast<ZBWiiSuperBall*>(entity)->GetBurstState() != ZBWiiSuperBall::BURST_IDLE) {
                    seen[size_t(e)] = true;
                }
            }
        }
        int count = 0;
        for (bool s : seen) count += s;
        return count;
    }
};

}  // namespace

int main() {
    StartBenchEngine(size_t(256) << 20, size_t(512) << 20);
    _ZBRegisterGameClasses();
    auto* device = new (nullptr, FName("Device"), FName::NONE, 0) ZBWiiPhysicsDeviceBox2D();
    device->Init();
    double partsBest = 1e9, plainBest = 1e9;
    int result = 0;
    for (int round = 0; round < kRounds && result == 0; round++) {
        {
            Run run(device, true);
            if (run.balls != kTennis + kSuper) {
                std::fprintf(stderr, "parts_balls: %d balls made\n", run.balls);
                result = 1;
                break;
            }
            const double t = run.Steps();
            if (t < partsBest) partsBest = t;
        }
        if (round == 0) {
            Run fresh(device, true);
            const int bursting = fresh.Bursting(120);
            if (bursting < kSuper / 2) {
                std::fprintf(stderr, "parts_balls: %d of %d super balls kicked\n", bursting, kSuper);
                result = 1;
                break;
            }
        }
        {
            Run run(device, false);
            const double t = run.Steps();
            if (t < plainBest) plainBest = t;
        }
    }
    device->Exit();
    device->Release();
    _ZBUnregisterGameClasses();
    FtExit();
    if (result) return result;
    std::printf("balls, 600 steps (%d tennis, %d super): %.1f ms\n", kTennis, kSuper, partsBest * 1e3);
    std::printf("plain entities, same bodies:          %.1f ms\n", plainBest * 1e3);
    std::printf("ratio: %.2f (goal: at most 1.3)\n", partsBest / plainBest);
    return 0;
}
