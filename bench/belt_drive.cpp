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

#include "bench/benchlevel.h"
#include "bench/benchmodels.h"
#include "bench/threadtime.h"
#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/physics/gearjoint2d.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/revolutejoint2d.h"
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

struct Run : BenchBareLevel {
    std::vector<ZBWiiGearWheel*> gears;
    std::vector<ZBWiiBeltWheel*> wheels;
    std::vector<FEntity*> plainGears;
    int coupled = 0;

    Run(FPhysicsDevice* physics, bool parts) : BenchBareLevel(physics) {
        if (parts) {
            for (int i = 0; i < kPairs; i++) {
                auto* wheel = static_cast<ZBWiiBeltWheel*>(Spawn(ZBWiiBeltWheel::StaticGetClass(), PairPlace(i)));
                auto* gear = static_cast<ZBWiiGearWheel*>(
                    Spawn(ZBWiiGearWheel::StaticGetClass(), PairPlace(i) + kGearOffset));
                gear->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
                auto* belt = static_cast<ZBWiiBelt*>(Spawn(ZBWiiBelt::StaticGetClass(), FVector3(0, 0, 0)));
                const bool joined = belt->Connect(belt->GetFirstSlot(), 0, gear, ZBWiiPart::SLOT_CONNECTED) == 1 &&
                                    gear->Connect(gear->GetBeltSlot(), belt->GetFirstSlot(), belt,
                                                  ZBWiiPart::SLOT_CONNECTED) == 1 &&
                                    belt->Connect(belt->GetSecondSlot(), 0, wheel, ZBWiiPart::SLOT_CONNECTED) == 1 &&
                                    wheel->Connect(0, belt->GetSecondSlot(), belt, ZBWiiPart::SLOT_CONNECTED) == 1;
                coupled += joined;
                gears.push_back(gear);
                wheels.push_back(wheel);
            }
            Start();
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
        Start();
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
    double Steps() {
        return Seconds([&] {
            for (int i = 0; i < kSteps; i++) StepDrawn(kDt, i);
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
    // Level 0 the parts, level 1 the plain entities.
    double best[2] = {1e9, 1e9};
    const int result = BenchWithDevice(
        ORVIX_DISC_DIR, "belt_drive",
        {"Parts/beltwheel.ovs", "Parts/gearwheel.ovs", "Parts/belt.ovs", "Parts/partscommon.ovs"},
        [&](FPhysicsDevice* device) {
            const bool ran = BestOfLevels(kRounds, 2, best, [&](int k, int round) {
                const bool parts = k == 0;
                Run run(device, parts);
                if (run.coupled != kPairs) {
                    std::fprintf(stderr, "belt_drive: %d of %d %s joined\n", run.coupled, kPairs,
                                 parts ? "belts" : "plain drives");
                    return -1.0;
                }
                const double t = run.Steps();
                if (round == 0 && parts) {
                    std::printf("the parts' gears turn at %.2f (belt wheels' motors %.1f)\n", run.GearSpin(), kSpeed);
                } else if (round == 0) {
                    std::printf("the plain gears turn at %.2f\n", run.GearSpin());
                }
                return t;
            });
            return ran ? 0 : 1;
        });
    if (result) return result;
    std::printf("%d belt drives, %d steps, PreDraw every second step: %.1f ms\n", kPairs, kSteps, best[0] * 1e3);
    std::printf("the same bodies and joints as plain entities:      %.1f ms\n", best[1] * 1e3);
    std::printf("ratio: %.2f (goal: at most 1.3)\n", best[0] / best[1]);
    return 0;
}
