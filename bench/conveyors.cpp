// The conveyor belt's cost in a running level: 20 conveyors (3 units long)
// carrying 100 boxes, five dropped on each, stepped 600 times on the Box2D
// device, against two levels without the part:
// - plain: the belts are static bodies (the belt's rectangle and the two
//   wheels' circles) with their surface velocity set once;
// - joined: the belts' rectangles are static bodies with their surface
//   velocity set once, and each has the conveyor's two wheels as loose
//   bodies on two pins in the belt and a 1:1 gear, made on the device.
// The parts' wheels (and the joined level's first wheels) are spun at the
// same speed before every step, as a belt laid on them would; the conveyors
// then carry at their wheels' speed. The parts are built from this build's
// disc storages. Rounds alternate between the levels so a busy machine slows
// them alike; the best round of each (in the thread's processor time) counts.
//
// Goal: at most 1.2 times the joined level, which is what the conveyor is
// made of (a static belt, two loose wheels, two pins and a gear): the part
// adds its own tick (surface velocities on every shape of three bodies, the
// texture scroll, the crank's motor) and its skeletal bodies' poses. Against
// the plain level the conveyors cost about four times as much, and that is
// the three joints per conveyor, solved in every one of the device's forty
// velocity iterations, not the part: the ratio is printed, not a goal.
#include <cstdio>
#include <initializer_list>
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
#include "game/parts/zbwiiconveyorbelt.h"

namespace {

constexpr int kConveyors = 20;
constexpr int kBoxesEach = 5;
constexpr int kSteps = 600;
constexpr int kRounds = 5;
constexpr float kDt = 1.0f / 60.0f;
// The wheels' spin in radians a second (the belt then runs at 0.3 x 3).
constexpr float kSpin = 3.0f;
// The conveyors keep their first size: the wheels 3 units apart.
constexpr int kSize = ZBWiiConveyorBelt::DEFAULT_SIZE;
constexpr float kLength = float(kSize + 2);
// The belt's half height and the wheels' radius, as the disc's model has them.
constexpr float kHalfHeight = 0.3f;
constexpr float kWheelRadius = 0.3f;
constexpr float kBoxHalf = 0.15f;

// Conveyor i's centre: four columns 8 apart, five rows 3 apart.
FVector3 Place(int i) { return FVector3(-12.0f + 8.0f * float(i % 4), -8.0f + 3.0f * float(i / 4), 0.0f); }

// A simple model of the shapes, density 0 (static) or 1.
FSimpleModel* Model(std::initializer_list<FGeometry::Shape*> shapes, float density) {
    FSimpleModel* model = BenchModel(shapes);
    FMaterial* material = model->GetMaterial();
    material->Density = density;
    material->DynamicFriction = 0.8f;
    material->StaticFriction = 0.8f;
    return model;
}

FSimpleModel* BoxModel() {
    auto* box = new FGeometry::RectangleShape();
    box->HalfSize = FVector2(kBoxHalf, kBoxHalf);
    return Model({box}, 1.0f);
}
FGeometry::Shape* Wheel(float x) {
    auto* wheel = new FGeometry::CircleShape();
    wheel->Radius = kWheelRadius;
    wheel->Position = FVector2(x, 0.0f);
    return wheel;
}
// The plain belt: the rectangle between the wheels and the two wheels'
// circles. Without them (the joined level's belt) the rectangle stops short
// of the loose wheels, which the part's own bodies never touch.
FSimpleModel* BeltModel(bool wheels) {
    auto* run = new FGeometry::RectangleShape();
    if (!wheels) {
        run->HalfSize = FVector2(0.5f * kLength - kWheelRadius - 0.01f, kHalfHeight);
        return Model({run}, 0.0f);
    }
    run->HalfSize = FVector2(0.5f * kLength, kHalfHeight);
    return Model({run, Wheel(-0.5f * kLength), Wheel(0.5f * kLength)}, 0.0f);
}

enum class Kind { Parts, Plain, Joined };

struct Run : BenchBareLevel {
    std::vector<ZBWiiConveyorBelt*> conveyors;
    std::vector<FEntity*> boxes;
    // The joined level's first wheels.
    std::vector<FEntity*> drives;
    int built = 0;

    // A conveyor's wheels on their pins, geared 1:1, as the part joins them.
    bool Join(FEntity* belt, FEntity* first, FEntity* second) {
        const FVector3 a = first->GetPosition(), b = second->GetPosition();
        auto* motor = Joint<FRevoluteJoint2D>();
        motor->Init(belt, first, -1, -1, FVector2(a.x, a.y), FVector2(a.x, a.y), 1 | FRevoluteJoint2D::FLAG_MOTOR);
        motor->MotorSettings.Speed = 0.0f;
        motor->MotorSettings.MaxTorque = 0.0f;
        auto* bearing = Joint<FRevoluteJoint2D>();
        bearing->Init(belt, second, -1, -1, FVector2(b.x, b.y), FVector2(b.x, b.y), 1);
        auto* coupling = Joint<FGearJoint2D>();
        coupling->Init(first, second, -1, -1, FVector2(a.x, a.y), FVector2(b.x, b.y), 1);
        coupling->Ratio = 1.0f;
        return device->AddJoint(motor) == 1 && device->AddJoint(bearing) == 1 && device->AddJoint(coupling) == 1;
    }

    Run(FPhysicsDevice* physics, Kind kind) : BenchBareLevel(physics) {
        const bool parts = kind == Kind::Parts;
        std::vector<FEntity*> belts;
        FSimpleModel* belt = parts ? nullptr : BeltModel(kind == Kind::Plain);
        FSimpleModel* wheel = kind == Kind::Joined ? Model({Wheel(0.0f)}, 1.0f) : nullptr;
        std::vector<FEntity*> seconds;
        for (int i = 0; i < kConveyors; i++) {
            if (parts) {
                auto* conveyor = static_cast<ZBWiiConveyorBelt*>(Spawn(ZBWiiConveyorBelt::StaticGetClass(), Place(i)));
                conveyors.push_back(conveyor);
                built += conveyor->GetSize() == kSize && conveyor->GetBone(0) >= 0;
            } else {
                belts.push_back(Plain(belt, Place(i)));
                built++;
            }
            if (wheel) {
                drives.push_back(Plain(wheel, Place(i) - FVector3(0.5f * kLength, 0.0f, 0.0f)));
                seconds.push_back(Plain(wheel, Place(i) + FVector3(0.5f * kLength, 0.0f, 0.0f)));
            }
        }
        if (belt) belt->Release();
        if (wheel) wheel->Release();
        FSimpleModel* box = BoxModel();
        for (int i = 0; i < kConveyors; i++) {
            for (int k = 0; k < kBoxesEach; k++) {
                const FVector3 at = Place(i) + FVector3(-1.2f + 0.6f * float(k), kHalfHeight + kBoxHalf + 0.05f, 0.0f);
                boxes.push_back(Plain(box, at));
            }
        }
        box->Release();
        Start();
        // The plain belts run at the wheels' speed from the start, set once.
        for (FEntity* plain : belts) device->SetSurfaceVelocity(plain, -1, -1, FVector3(0.0f, 0.0f, -kSpin));
        for (size_t i = 0; i < drives.size(); i++) {
            built -= !Join(belts[i], drives[i], seconds[i]);
            device->SetSurfaceVelocity(drives[i], -1, -1, FVector3(0.0f, 0.0f, -kSpin));
            device->SetSurfaceVelocity(seconds[i], -1, -1, FVector3(0.0f, 0.0f, -kSpin));
        }
    }
    double Steps() {
        return Seconds([&] {
            for (int i = 0; i < kSteps; i++) {
                for (ZBWiiConveyorBelt* conveyor : conveyors) {
                    device->SetAngularVelocity(conveyor, conveyor->GetBone(0), FVector3(0.0f, 0.0f, -kSpin));
                }
                for (FEntity* drive : drives) device->SetAngularVelocity(drive, -1, FVector3(0.0f, 0.0f, -kSpin));
                level->Tick(kDt, nullptr, uint32_t(i));
            }
        });
    }
    // How far the boxes went to the right on average.
    float MeanX() {
        float sum = 0.0f;
        for (FEntity* box : boxes) sum += box->GetPosition().x;
        return boxes.empty() ? 0.0f : sum / float(boxes.size());
    }
};

}  // namespace

int main() {
    const Kind kinds[] = {Kind::Parts, Kind::Plain, Kind::Joined};
    double best[3] = {1e9, 1e9, 1e9};
    float moved[3] = {0.0f, 0.0f, 0.0f};
    const int result = BenchWithDevice(
        ORVIX_DISC_DIR, "conveyors", {"Parts/conveyorbelt.ovs", "Parts/partscommon.ovs"}, [&](FPhysicsDevice* device) {
            const bool ran = BestOfLevels(kRounds, 3, best, [&](int k, int round) {
                Run run(device, kinds[k]);
                if (run.built != kConveyors) {
                    std::fprintf(stderr, "conveyors: %d of %d conveyors built (level %d)\n", run.built, kConveyors, k);
                    return -1.0;
                }
                const float before = run.MeanX();
                const double t = run.Steps();
                if (round == 0) moved[k] = run.MeanX() - before;
                return t;
            });
            return ran ? 0 : 1;
        });
    if (result) return result;
    std::printf("the boxes moved %.2f on the conveyors, %.2f on the plain belts, %.2f on the joined ones\n", moved[0],
                moved[1], moved[2]);
    std::printf("%d conveyors carrying %d boxes, %d steps: %.1f ms\n", kConveyors, kConveyors * kBoxesEach, kSteps,
                best[0] * 1e3);
    std::printf("the same level with plain static belts:   %.1f ms (ratio %.2f)\n", best[1] * 1e3, best[0] / best[1]);
    std::printf("static belts on loose wheels, pins, gears: %.1f ms\n", best[2] * 1e3);
    std::printf("ratio: %.2f (goal: at most 1.2)\n", best[0] / best[2]);
    return 0;
}
