// Steps one 500-body scene through the solver adapter and through plain
// Box2D 2.4, to keep the adapter's cost per step in view. The adapter
// should cost at most 1.3 times the plain solver. Also times taking one
// shape's pairs out of a full contactless table, which should cost what the
// shape's own pairs cost, whatever the table holds.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "engine/physics/b2body.h"
#include "engine/physics/b2circleshape.h"
#include "engine/physics/b2polygonshape.h"
#include "engine/physics/b2world.h"
#include "engine/physics/b2worldcallbacks.h"

namespace {

// The physics device's step: gravity, time step and iterations.
constexpr float kGravity = -39.24f;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kVelocityIterations = 40;
constexpr int kPositionIterations = 5;
constexpr int kSteps = 120;
constexpr int kColumns = 25;
constexpr int kRows = 20;
// Equal frictions, so the adapter's mean and the plain solver's square root agree.
constexpr float kFriction = 0.5f;
// No sleeping: every step solves the whole pile in both worlds, so the cost
// compared does not depend on when the piles come to rest.
constexpr bool kSleep = false;

// Where body i of the pile starts.
b2Vec2 PilePosition(int i) {
    const int column = i % kColumns;
    const int row = i / kColumns;
    return b2Vec2(-12.0f + 1.0f * static_cast<float>(column) + 0.1f * static_cast<float>(row % 3),
                  0.6f + 1.05f * static_cast<float>(row));
}

struct PlainScene {
    PlainScene() : world(b2Vec2(0.0f, kGravity)) {
        world.SetAllowSleeping(kSleep);
        b2BodyDef gd;
        b2Body* ground = world.CreateBody(&gd);
        b2PolygonShape slab;
        slab.SetAsBox(20.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
        b2FixtureDef fd;
        fd.shape = &slab;
        fd.friction = kFriction;
        ground->CreateFixture(&fd);
        for (float x : {-14.0f, 14.0f}) {
            slab.SetAsBox(0.5f, 15.0f, b2Vec2(x, 15.0f), 0.0f);
            ground->CreateFixture(&fd);
        }
        b2PolygonShape box;
        box.SetAsBox(0.45f, 0.45f);
        fd.shape = &box;
        fd.density = 1.0f;
        for (int i = 0; i < kColumns * kRows; ++i) {
            b2BodyDef bd;
            bd.type = b2_dynamicBody;
            bd.position = PilePosition(i);
            world.CreateBody(&bd)->CreateFixture(&fd);
        }
    }
    b2World world;
};

// What the physics device installs: every listener, doing nothing here.
class QuietListener : public orvix2d::b2ContactListener,
                      public orvix2d::b2DestructionListener,
                      public orvix2d::b2BoundaryListener {
public:
    void SayGoodbye(orvix2d::b2Joint*) override {}
    void SayGoodbye(orvix2d::b2Body*) override {}
    void Violation(orvix2d::b2Body*) override {}
};

struct AdapterScene {
    explicit AdapterScene(QuietListener* listener) : world(WorldBox(), FVector2(0.0f, kGravity), kSleep) {
        if (listener) {
            world.SetContactListener(listener);
            world.SetDestructionListener(listener);
            world.SetBoundaryListener(listener);
        }
        orvix2d::b2BodyDef gd;
        orvix2d::b2Body* ground = world.CreateBody(&gd);
        orvix2d::b2PolygonDef slab;
        slab.friction = kFriction;
        slab.SetAsBox(20.0f, 0.5f, FVector2(0.0f, -0.5f), 0.0f);
        ground->CreateShape(&slab);
        for (float x : {-14.0f, 14.0f}) {
            slab.SetAsBox(0.5f, 15.0f, FVector2(x, 15.0f), 0.0f);
            ground->CreateShape(&slab);
        }
        orvix2d::b2PolygonDef box;
        box.SetAsBox(0.45f, 0.45f);
        box.density = 1.0f;
        box.friction = kFriction;
        for (int i = 0; i < kColumns * kRows; ++i) {
            orvix2d::b2BodyDef bd;
            const b2Vec2 p = PilePosition(i);
            bd.position = FVector2(p.x, p.y);
            orvix2d::b2Body* body = world.CreateBody(&bd);
            body->CreateShape(&box);
            body->SetMassFromShapes(0);
        }
    }
    static orvix2d::b2AABB WorldBox() {
        orvix2d::b2AABB box;
        box.lowerBound = FVector2(-100.0f, -100.0f);
        box.upperBound = FVector2(100.0f, 100.0f);
        return box;
    }
    orvix2d::b2World world;
};

void BM_PlainBox2D(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<PlainScene>();
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) scene->world.Step(kDt, kVelocityIterations, kPositionIterations);
        state.PauseTiming();
        // The touching pairs at the end show that both piles did the same work.
        int touching = 0;
        for (b2Contact* c = scene->world.GetContactList(); c; c = c->GetNext()) touching += c->IsTouching() ? 1 : 0;
        state.counters["pairs"] = touching;
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(kSteps), benchmark::Counter::kIsIterationInvariantRate);
}

void RunAdapter(benchmark::State& state, bool withListeners) {
    QuietListener listener;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<AdapterScene>(withListeners ? &listener : nullptr);
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) scene->world.Step(kDt, kVelocityIterations, kPositionIterations);
        state.PauseTiming();
        state.counters["pairs"] = scene->world.GetContactCount();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(kSteps), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Adapter(benchmark::State& state) { RunAdapter(state, false); }
void BM_AdapterWithListeners(benchmark::State& state) { RunAdapter(state, true); }

// A table of state.range(0) contactless pairs; one shape's 4 pairs among them
// are taken out and put back each iteration (putting back costs little and
// the same for any table).
void BM_RemoveShapePairs(benchmark::State& state) {
    orvix2d::b2World world(AdapterScene::WorldBox(), FVector2(0.0f, 0.0f), false);
    orvix2d::b2BodyDef bd;
    orvix2d::b2Body* body = world.CreateBody(&bd);
    orvix2d::b2CircleDef cd;
    cd.radius = 0.1f;
    const int pairs = static_cast<int>(state.range(0));
    std::vector<orvix2d::b2Shape*> shapes;
    for (int i = 0; i < pairs + 1; ++i) shapes.push_back(body->CreateShape(&cd));
    orvix2d::b2BroadPhase* table = world.GetBroadPhase();
    // A chain of pairs over every shape.
    for (int i = 0; i < pairs; ++i) table->AddContactlessPair(shapes[i], shapes[i + 1]);
    orvix2d::b2Shape* middle = shapes[pairs / 2];
    orvix2d::b2Shape* neighbours[] = {shapes[0], shapes[pairs], shapes[pairs / 2 - 1], shapes[pairs / 2 + 1]};
    for (orvix2d::b2Shape* other : neighbours) table->AddContactlessPair(middle, other);
    for (auto _ : state) {
        table->RemoveContactlessPair(middle);
        for (orvix2d::b2Shape* other : neighbours) table->AddContactlessPair(middle, other);
    }
    state.counters["pairs"] = table->GetContactlessPairCount();
}

}  // namespace

BENCHMARK(BM_PlainBox2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adapter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdapterWithListeners)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveShapePairs)->Arg(256)->Arg(4096)->Arg(32768)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
