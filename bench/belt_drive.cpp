// The belt drive's cost in a running level: 50 belt wheels, each turned by
// its own motor joint and driving a big gear wheel through a belt, stepped
// 600 times on the Box2D device with every entity's PreDraw every second
// step, against the same bodies and joints made directly on the device (per
// pair a wheel of each size pinned to the world, the belt wheel's pin with
// the motor, the gear's with an idle one, a coupling of ratio 1 for the
// belt) as plain entities. The level ticks both, so what the parts add is
// their own tick, drawing update and joint upkeep: the belt's laying and
// texture scroll, the wheels' crank and sound checks, the skeletal bodies'
// poses. The parts are built from this build's disc storages. Rounds
// alternate between the two so a busy machine slows both alike; the best
// round of each (in the thread's processor time) counts. Goal: at most 1.3
// times the plain entities.
#include <cstdio>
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
#include "engine/physics/gearjoint2d.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/revolutejoint2d.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiibeltwheel.h"
#include "game/parts/zbwiigearwheel.h"
#include "game/parts/zbwiiskeletaldevice.h"

namespace {

constexpr int kPairs = 50;
constexpr int kSteps = 600;
constexpr int kRounds = 5;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kSpeed = 4.0f;
constexpr float kTorque = 500.0f;
// The radii of the two wheels' bodies, as the disc's models have them.
constexpr float kBeltWheelRadius = 0.4f;
constexpr float kGearRadius = 1.0f;

// Pair i: the belt wheel's place; the gear stands 2.5 to its right. Rows
// 3 apart and columns 9 apart keep the gears from meshing with each other.
FVector3 PairPlace(int i) { return FVector3(-20.0f + 9.0f * float(i % 5), -9.0f + 3.0f * float(i / 5), 0.0f); }
const FVector3 kGearOffset(2.5f, 0.0f, 0.0f);

FSimpleModel* WheelModel(float radius) {
    FSimpleModel* model = BenchCircle(radius);
    model->GetMaterial()->Density = 1.0f;
    return model;
}

struct Run {
    FGame* game = nullptr;
    FLevel* level = nullptr;
    FPhysicsDevice* device = nullptr;
    std::vector<FJoint*> joints;
    std::vector<ZBWiiGearWheel*> gears;
    std::vector<ZBWiiBeltWheel*> wheels;
    std::vector<FEntity*> plainGears;
    int coupled = 0;

    FEntity* SpawnPart(FClass* partClass, const FVector3& at) {
        auto* entity = static_cast<FEntity*>(
            FObject::StaticConstructObject(partClass, level, FName::NONE, FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
        level->SpawnEntity(entity, nullptr, at, FQuaternion(0, 0, 0, 1), -1);
        entity->Release();
        return entity;
    }
    FEntity* Plain(FModel* model, const FVector3& at) {
        FEntity* entity = level->SpawnEntity(FEntity::StaticGetClass(), FName::NONE, nullptr, at, FQuaternion(0, 0, 0, 1), -1);
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_TICKABLE);
        entity->SetModel(model);
        return entity;
    }
    template <typename T>
    T* Joint() {
        T* joint = new (nullptr, FName::NONE, FName::NONE, 0) T();
        joints.push_back(joint);
        return joint;
    }

    Run(FPhysicsDevice* physics, bool parts) : device(physics) {
        game = BareGame(device);
        level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        // Built in the editor, then started once, as the play mode does.
        level->EnableEditor(1);
        game->SetLevel(level);
        if (parts) {
            for (int i = 0; i < kPairs; i++) {
                auto* wheel = static_cast<ZBWiiBeltWheel*>(SpawnPart(ZBWiiBeltWheel::StaticGetClass(), PairPlace(i)));
                auto* gear = static_cast<ZBWiiGearWheel*>(
                    SpawnPart(ZBWiiGearWheel::StaticGetClass(), PairPlace(i) + kGearOffset));
                gear->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
                auto* belt = static_cast<ZBWiiBelt*>(SpawnPart(ZBWiiBelt::StaticGetClass(), FVector3(0, 0, 0)));
                const bool joined = belt->Connect(belt->GetFirstSlot(), 0, gear, ZBWiiPart::SLOT_CONNECTED) == 1 &&
                                    gear->Connect(gear->GetBeltSlot(), belt->GetFirstSlot(), belt,
                                                  ZBWiiPart::SLOT_CONNECTED) == 1 &&
                                    belt->Connect(belt->GetSecondSlot(), 0, wheel, ZBWiiPart::SLOT_CONNECTED) == 1 &&
                                    wheel->Connect(0, belt->GetSecondSlot(), belt, ZBWiiPart::SLOT_CONNECTED) == 1;
                coupled += joined;
                gears.push_back(gear);
                wheels.push_back(wheel);
            }
            level->EnableEditor(0);
            level->Start();
            // Every belt wheel's motor runs, as a player cranking it would
            // keep it; a wheel without its motor joint counts as not joined.
            for (ZBWiiBeltWheel* wheel : wheels) coupled -= !ZBWiiSkeletalDevice::SetMotor(wheel, kSpeed, kTorque);
            return;
        }
        FSimpleModel* small = WheelModel(kBeltWheelRadius);
        FSimpleModel* big = WheelModel(kGearRadius);
        std::vector<FEntity*> drives;
        for (int i = 0; i < kPairs; i++) {
            drives.push_back(Plain(small, PairPlace(i)));
            plainGears.push_back(Plain(big, PairPlace(i) + kGearOffset));
        }
        small->Release();
        big->Release();
        level->EnableEditor(0);
        level->Start();
        for (int i = 0; i < kPairs; i++) {
            const FVector3 a = PairPlace(i), b = a + kGearOffset;
            auto* motor = Joint<FRevoluteJoint2D>();
            motor->Init(nullptr, drives[size_t(i)], -1, -1, FVector2(a.x, a.y), FVector2(a.x, a.y),
                        1 | FRevoluteJoint2D::FLAG_MOTOR);
            motor->MotorSettings.Speed = kSpeed;
            motor->MotorSettings.MaxTorque = kTorque;
            auto* bearing = Joint<FRevoluteJoint2D>();
            bearing->Init(nullptr, plainGears[size_t(i)], -1, -1, FVector2(b.x, b.y), FVector2(b.x, b.y),
                          1 | FRevoluteJoint2D::FLAG_MOTOR);
            bearing->MotorSettings.Speed = 0.0f;
            bearing->MotorSettings.MaxTorque = 0.0f;
            auto* coupling = Joint<FGearJoint2D>();
            coupling->Init(drives[size_t(i)], plainGears[size_t(i)], -1, -1, FVector2(a.x, a.y), FVector2(b.x, b.y),
                           1 | FGearJoint2D::FLAG_COLLIDE_CONNECTED);
            coupling->Ratio = 1.0f;
            coupled += device->AddJoint(motor) == 1 && device->AddJoint(bearing) == 1 && device->AddJoint(coupling) == 1;
        }
    }
    ~Run() {
        // Couplings before the pins they hold.
        for (auto j = joints.rbegin(); j != joints.rend(); ++j) device->RemoveJoint(*j);
        level->Stop();
        for (FJoint* joint : joints) joint->Release();
        game->SetLevel(nullptr);
        level->Empty();
        level->Release();
        game->Release();
    }
    double Steps() {
        return Seconds([&] {
            for (int i = 0; i < kSteps; i++) {
                level->Tick(kDt, nullptr, uint32_t(i));
                if (i % 2 != 0) continue;
                const unsigned long long frame = uint64_t(i / 2);
                for (int e = 0; e < level->GetEntityCount(); e++) {
                    if (FEntity* entity = level->GetEntity(e)) entity->PreDraw(frame);
                }
            }
        });
    }
    // The driven gears' mean spin after the steps (the belt wheels' motor
    // speed when the belts drive them).
    float GearSpin() {
        float sum = 0.0f;
        for (ZBWiiGearWheel* gear : gears) sum += device->GetAngularVelocity(gear, gear->GetWheelBody()).z;
        for (FEntity* gear : plainGears) sum += device->GetAngularVelocity(gear, -1).z;
        const size_t count = gears.size() + plainGears.size();
        return count ? sum / float(count) : 0.0f;
    }
};

}  // namespace

int main() {
    StartBenchEngine(size_t(256) << 20, size_t(512) << 20);
    DiscFiles files(ORVIX_DISC_DIR);
    _ZBRegisterGameClasses();
    const bool loaded = files.Load(
        {"Parts/beltwheel.ovs", "Parts/gearwheel.ovs", "Parts/belt.ovs", "Parts/partscommon.ovs"},
        "belt_drive");
    int result = loaded ? 0 : 1;
    auto* device = new (nullptr, FName("Device"), FName::NONE, 0) ZBWiiPhysicsDeviceBox2D();
    device->Init();
    double partsBest = 1e9, plainBest = 1e9;
    for (int round = 0; round < kRounds && result == 0; round++) {
        {
            Run run(device, true);
            if (run.coupled != kPairs) {
                std::fprintf(stderr, "belt_drive: %d of %d belts joined\n", run.coupled, kPairs);
                result = 1;
                break;
            }
            const double t = run.Steps();
            if (t < partsBest) partsBest = t;
            if (round == 0) std::printf("the parts' gears turn at %.2f (belt wheels' motors %.1f)\n", run.GearSpin(), kSpeed);
        }
        {
            Run run(device, false);
            if (run.coupled != kPairs) {
                std::fprintf(stderr, "belt_drive: %d of %d plain drives joined\n", run.coupled, kPairs);
                result = 1;
                break;
            }
            const double t = run.Steps();
            if (t < plainBest) plainBest = t;
            if (round == 0) std::printf("the plain gears turn at %.2f\n", run.GearSpin());
        }
    }
    device->Exit();
    device->Release();
    _ZBUnregisterGameClasses();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    if (result) return result;
    std::printf("%d belt drives, %d steps, PreDraw every second step: %.1f ms\n", kPairs, kSteps, partsBest * 1e3);
    std::printf("the same bodies and joints as plain entities:      %.1f ms\n", plainBest * 1e3);
    std::printf("ratio: %.2f (goal: at most 1.3)\n", partsBest / plainBest);
    return 0;
}
