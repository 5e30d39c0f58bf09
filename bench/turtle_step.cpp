// The turtle's behaviour in a running level: 20 turtles on four shelves,
// each with a salad in sight on one side and another behind a board on the
// other (40 salads), stepped 600 times on the Box2D device while they look
// for salads by rays from their heads, walk, turn and eat; against the same
// level whose turtles were sucked in at the start (their behaviour off, the
// bodies still simulated). Every turtle and salad is kept awake on both
// sides, so that the ratio weighs the behaviour and not sleeping bodies
// against moving ones. The parts are built from this build's disc
// storages. Rounds alternate between the two so a busy machine slows both
// alike; the best round of each (in the thread's processor time) counts.
// Goal: at most 1.5 times the level without behaviour.
#include <cstdio>
#include <vector>

#include "bench/benchlevel.h"
#include "bench/benchmodels.h"
#include "bench/threadtime.h"
#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "game/parts/zbwiisalad.h"
#include "game/parts/zbwiiturtle.h"

namespace {

constexpr int kShelves = 4;
constexpr int kTurtlesEach = 5;
constexpr int kTurtles = kShelves * kTurtlesEach;
constexpr int kSteps = 600;
constexpr int kRounds = 5;
constexpr float kDt = 1.0f / 60.0f;
// A turtle stands 0.46 above its shelf, a salad 0.34.
constexpr float kTurtleHeight = 0.46f;
constexpr float kSaladHeight = 0.34f;
constexpr float kSaladDistance = 3.0f;
constexpr float kBoardDistance = 1.6f;

// Shelf s's top, and turtle k's place on it: five 9 apart.
float ShelfTop(int s) { return -10.0f + 5.0f * float(s); }
float TurtleX(int k) { return -18.0f + 9.0f * float(k); }

// A static simple model of one rectangle.
FSimpleModel* Block(const FVector2& halfSize) {
    FSimpleModel* model = BenchBox(halfSize.x, halfSize.y);
    FMaterial* material = model->GetMaterial();
    material->Density = 0.0f;
    material->DynamicFriction = 0.8f;
    material->StaticFriction = 0.8f;
    return model;
}

struct Run : BenchBareLevel {
    std::vector<ZBWiiTurtle*> turtles;
    std::vector<ZBWiiSalad*> salads;
    int built = 0;
    int awake = 0;

    template <class Part>
    Part* Spawn(const FVector3& at) {
        return static_cast<Part*>(BenchBareLevel::Spawn(Part::StaticGetClass(), at));
    }

    Run(FPhysicsDevice* physics, bool behaviour) : BenchBareLevel(physics) {
        FSimpleModel* shelf = Block(FVector2(22.0f, 0.1f));
        FSimpleModel* board = Block(FVector2(0.05f, 0.6f));
        for (int s = 0; s < kShelves; s++) {
            const float top = ShelfTop(s);
            Plain(shelf, FVector3(0.0f, top - 0.1f, 0.0f));
            for (int k = 0; k < kTurtlesEach; k++) {
                const float x = TurtleX(k);
                ZBWiiTurtle* turtle = Spawn<ZBWiiTurtle>(FVector3(x, top + kTurtleHeight, 0.0f));
                // Facing the salad in sight on its left; the other, on its
                // right, stands behind a board.
                turtle->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{0});
                turtles.push_back(turtle);
                salads.push_back(Spawn<ZBWiiSalad>(FVector3(x - kSaladDistance, top + kSaladHeight, 0.0f)));
                salads.push_back(Spawn<ZBWiiSalad>(FVector3(x + kSaladDistance, top + kSaladHeight, 0.0f)));
                Plain(board, FVector3(x + kBoardDistance, top + 0.6f, 0.0f));
                built += turtle->GetWheelShape(0) >= 0 && turtle->GetClip(ZBWiiTurtle::CLIP_EAT) != nullptr;
            }
        }
        shelf->Release();
        board->Release();
        Start();
        for (ZBWiiTurtle* turtle : turtles) awake += device->EnableSleep(turtle, 0, 0);
        for (ZBWiiSalad* salad : salads) awake += device->EnableSleep(salad, -1, 0);
        if (!behaviour) {
            for (ZBWiiTurtle* turtle : turtles) turtle->SuckedIn();
        }
    }
    double Steps() {
        return Seconds([&] {
            for (int i = 0; i < kSteps; i++) level->Tick(kDt, nullptr, uint32_t(i));
        });
    }
    // Salads with at least one bite taken.
    int Bitten() const {
        int bitten = 0;
        for (ZBWiiSalad* salad : salads) bitten += salad->GetState() != ZBWiiSalad::STATE_WHOLE;
        return bitten;
    }
};

}  // namespace

int main() {
    // Level 0 the seeking turtles, level 1 the sucked-in ones.
    double best[2] = {1e9, 1e9};
    int bitten[2] = {0, 0};
    const int result = BenchWithDevice(
        ORVIX_DISC_DIR, "turtle_step", {"Parts/turtle.ovs", "Parts/salad.ovs"}, [&](FPhysicsDevice* device) {
            const bool ran = BestOfLevels(kRounds, 2, best, [&](int k, int round) {
                Run run(device, k == 0);
                if (k == 0 && (run.built != kTurtles || run.awake != 3 * kTurtles)) {
                    std::fprintf(stderr, "turtle_step: %d of %d turtles built, %d of %d parts kept awake\n", run.built,
                                 kTurtles, run.awake, 3 * kTurtles);
                    return -1.0;
                }
                const double t = run.Steps();
                if (round == 0) bitten[k] = run.Bitten();
                return t;
            });
            return ran ? 0 : 1;
        });
    if (result) return result;
    std::printf("salads bitten: %d of %d by the seeking turtles, %d by the sucked-in ones\n", bitten[0], 2 * kTurtles,
                bitten[1]);
    std::printf("%d turtles among %d salads, %d steps: %.1f ms\n", kTurtles, 2 * kTurtles, kSteps, best[0] * 1e3);
    std::printf("the same level, the turtles sucked in: %.1f ms\n", best[1] * 1e3);
    std::printf("ratio: %.2f (goal: at most 1.5)\n", best[0] / best[1]);
    return 0;
}
