// The producer's cost over a whole run: a played level whose producer makes
// a tennis ball about every second for 120 s (7,200 steps) from a template
// wired to its info input (a template with outputs, whose clones' signals
// the producer watches every step to carry them onto the template's
// outputs), against the same level with the producer unwired and
// - thrown: the same tennis balls made by the benchmark at the producer's
//   moments, at its place and launched as it launches them;
// - placed: the same 120 tennis balls placed in the pit before the run.
// The levels run through the play mode on the game's Box2D device (from the
// start-up configuration, as the game takes it), with the parts built from
// this build's disc storages; the balls land in a walled pit where they
// pile up. Rounds alternate between the levels so a busy machine slows them
// alike; the best round of each (in the thread's processor time) counts.
//
// Goal: at most 1.3 times the thrown level: what the producer adds is its
// tick, its copies and the watch on their outputs. Against the placed level
// it costs about five times as much, and that is the pile: balls placed
// before the run settle and sleep within seconds, while one landing every
// second keeps the pile awake for the whole run (the device's step is 85% of
// the producing run, the producer 0.2%), so that ratio is printed, not a goal.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/benchlevel.h"
#include "bench/benchmodels.h"
#include "bench/threadtime.h"
#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/math/quaternion.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiilogicproducer.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisystem.h"

namespace {

constexpr int kClones = 120;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kSteps = 120 * 60;
constexpr int kRounds = 3;
// Period step 4 is a clone a second; speed step 2 launches at 8 a second.
constexpr int32_t kPeriodStep = 4;
constexpr int32_t kSpeedStep = 2;
// The producer's period in steps: its timer counts the second down in
// sixtieths, and the float sum of sixty of them stays above zero.
constexpr int kPeriodSteps = 61;
// The producer sits above the pit, the template beside it.
const FVector3 kProducerAt(-6.0f, 12.0f, 0.0f);
const FVector3 kTemplateAt(-9.0f, 12.0f, 0.0f);

// A fixed box: the pit's floor and walls.
void SetSlider(ZBWiiPart* part, const char* key, float v) {
    ZBWiiPart::CustomizeValue value;
    std::memcpy(&value.Value, &v, sizeof v);
    part->Customize(FName(key), value);
}

enum Kind { Producing, Thrown, Placed, KindCount };
const char* const kKindNames[KindCount] = {"producing", "thrown", "placed"};

struct Run {
    ZBWiiGame* game;
    Kind kind;
    FLevel* level = nullptr;
    VURorAvuveDezi* info = nullptr;
    ZBWiiPlayMode* mode = nullptr;
    ZBWiiLogicProducer* producer = nullptr;
    ZBWiiPart* ball = nullptr;
    bool ready = false;

    ZBWiiPart* Part(const char* className, const FVector3& at) {
        FClass* partClass = FClass::StaticFindClass(className);
        if (!partClass) return nullptr;
        auto* part = static_cast<ZBWiiPart*>(
            FObject::StaticConstructObject(partClass, level, FName::NONE, FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
        if (!part) return nullptr;
        part->SetStorage(level->GetStorage());
        part->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
        FEntity* spawned = level->SpawnEntity(part, nullptr, at, FQuaternion(0, 0, 0, 1), -1);
        part->Release();
        if (!spawned) return nullptr;
        part->UpdateTransform();
        return part;
    }
    void Fixed(FModel* model, const FVector3& at) {
        FEntity* entity = level->SpawnEntity(ZBWiiPart::StaticGetClass(), FName::NONE, nullptr, at,
                                             FQuaternion(0, 0, 0, 1), -1);
        entity->SetModel(model);
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE |
                                 FEntity::FLAG_STATIC);
        entity->UpdateTransform();
    }
    // An info wire from the ball's free "Info" output to the producer's
    // free "Info" input, joined as a player joins it.
    bool Wire(ZBWiiPart* from, ZBWiiPart* to) {
        const FName info("Info");
        auto freeSlot = [&](ZBWiiPart* part, uint32_t kind) {
            for (int i = 0; i < part->GetConnectSlotCount(); i++) {
                const ZBWiiPart::ConnectSlotData* data = part->GetConnectSlot(i);
                if (data->Name == info && data->Kind == kind && !data->Partner) return i;
            }
            return -1;
        };
        const int out = freeSlot(from, ZBWiiPart::SLOT_PLUG);
        const int in = freeSlot(to, ZBWiiPart::SLOT_SOCKET);
        ZBWiiPart* wire = Part("ZBWiiLogicWire", FVector3(0, 0, 0));
        if (out < 0 || in < 0 || !wire) return false;
        int joined = 0;
        for (const auto& [part, slot] : {std::pair{from, out}, std::pair{to, in}}) {
            mode->MarkConnections(info, 0, part->GetConnectSlotType(slot), wire);
            joined += mode->GenerateConnection(part, slot, wire, ZBWiiPart::SLOT_CONNECTED, 0);
            mode->UnMarkAll(FName::NONE, 0);
        }
        return joined == 2;
    }

    // A ball made and launched where and as the producer makes its copies.
    bool Throw() {
        ZBWiiPart* thrown = Part("ZBWiiTennisBall", ball->GetPosition());
        FPhysicsDevice* physics = game->GetPhysicsDevice();
        if (!thrown || !physics) return false;
        physics->SetLinearVelocity(thrown, -1,
                                   producer->GetDirection() * (producer->GetSpeed() * ZBWiiLogicProducer::LAUNCH_SCALE));
        physics->AddForce(thrown, -1, FVector3(-0.001f, 0.001f, 0.0f), 0);
        for (int s = 0; s < info->GetSystemCount(); s++) {
            if (ZBWiiSystem* system = info->GetSystem(s)) system->AddEntity(thrown);
        }
        return true;
    }

    Run(ZBWiiGame* g, const std::vector<FModel*>& walls, Kind k) : game(g), kind(k) {
        level = new (nullptr, FName("Level"), FName("Puzzle"), 0) FLevel();
        level->EnableEditor(1);
        game->SetDefaultLevel(level);
        game->SetLevel(ZBWiiGame::LEVEL_DEFAULT);
        info = static_cast<VURorAvuveDezi*>(level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("LevelInfo"),
                                                                nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1));
        if (!info) return;
        Fixed(walls[0], FVector3(0.0f, -1.0f, 0.0f));
        Fixed(walls[1], FVector3(-12.0f, 9.0f, 0.0f));
        Fixed(walls[1], FVector3(12.0f, 9.0f, 0.0f));
        mode = static_cast<ZBWiiPlayMode*>(
            FObject::StaticConstructObject(ZBWiiPlayMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        mode->Init(game, 0);
        game->InstallCurrentMode(mode);
        producer = static_cast<ZBWiiLogicProducer*>(Part("ZBWiiLogicProducer", kProducerAt));
        ball = Part("ZBWiiTennisBall", kTemplateAt);
        if (!producer || !ball) return;
        producer->RaiseEntityFlags(FEntity::FLAG_STATIC);
        SetSlider(producer, "Value1", float(kPeriodStep + 1));
        SetSlider(producer, "Value2", float(kSpeedStep + 1));
        if (kind == Producing) {
            if (!Wire(ball, producer)) return;
        } else if (kind == Placed) {
            // The balls the producer would make, placed in rows inside the pit.
            for (int i = 0; i < kClones; i++) {
                if (!Part("ZBWiiTennisBall", FVector3(-10.0f + 1.0f * float(i % 20), 1.0f + 1.0f * float(i / 20), 0.0f))) {
                    return;
                }
            }
        }
        mode->SetTaskShown(1);
        mode->WritePlayState(ZBWiiPlayMode::PLAY_START, ZBWiiPlayMode::TASK_BUILDING);
        mode->Tick(kDt, 0);
        ready = mode->GetPlayState() == ZBWiiPlayMode::PLAY_RUNNING && !level->IsStopped();
        // The producer's first copy comes in the first running step.
        if (ready && kind == Thrown) ready = Throw();
    }
    ~Run() {
        game->InstallCurrentMode(nullptr);
        if (mode) {
            mode->Exit();
            mode->Release();
        }
        game->ReleaseDefaultLevel();
        level->Empty();
        level->Release();
    }
    double Steps() {
        bool thrown = true;
        const double start = ThreadSeconds();
        for (int i = 1; i <= kSteps; i++) {
            mode->Tick(kDt, uint32_t(i) & 1);
            if (kind == Thrown && i % kPeriodSteps == 0) thrown &= Throw();
        }
        const double t = ThreadSeconds() - start;
        return thrown ? t : -1.0;
    }
    // The visible tennis balls besides the template, and how many stand in the pit.
    int Balls(int* inPit) const {
        int count = 0;
        *inPit = 0;
        for (int i = 0; i < level->GetEntityCount(); i++) {
            FEntity* entity = level->GetEntity(i);
            if (!entity || entity == ball || !entity->IsKindOf(FClass::StaticFindClass("ZBWiiTennisBall"))) continue;
            if ((entity->GetEntityFlags() & (FEntity::FLAG_VISIBLE | FEntity::FLAG_DESTROYED)) != FEntity::FLAG_VISIBLE) {
                continue;
            }
            count++;
            const FVector3 at = entity->GetPosition();
            if (at.x > -12.0f && at.x < 12.0f && at.y > -0.5f && at.y < 20.0f) ++*inPit;
        }
        return count;
    }
};

}  // namespace

int main() {
    double best[KindCount] = {1e9, 1e9, 1e9};
    int balls[KindCount] = {}, inPit[KindCount] = {};
    const int result = BenchWithGame(
        ORVIX_DISC_DIR, "producer",
        {"Parts/logicproducer.ovs", "Parts/tennisball.ovs", "Parts/logicwire.ovs", "Parts/partdesc.ovs",
         "Parts/partscommon.ovs"},
        size_t(128) << 20, [&](ZBWiiGame* game) {
            const std::vector<FModel*> walls = {BenchBox(12.0f, 0.5f), BenchBox(0.5f, 10.0f)};
            const bool ran = BestOfLevels(kRounds, KindCount, best, [&](int k, int) {
                Run run(game, walls, Kind(k));
                const double t = run.ready ? run.Steps() : -1.0;
                if (t < 0.0) {
                    std::fprintf(stderr, "producer: the %s level does not run\n", kKindNames[k]);
                    return -1.0;
                }
                balls[k] = run.Balls(&inPit[k]);
                // After each round: a ball every period, the first at once, and the 120 placed.
                const int period = 1 + kSteps / kPeriodSteps;
                if (k == KindCount - 1 &&
                    (balls[Producing] != period || balls[Thrown] != period || balls[Placed] != kClones)) {
                    std::fprintf(stderr, "producer: %d balls made, %d thrown, %d placed (%d, %d and %d meant)\n",
                                 balls[Producing], balls[Thrown], balls[Placed], period, period, kClones);
                    return -1.0;
                }
                return t;
            });
            for (FModel* model : walls) model->Release();
            return ran ? 0 : 1;
        });
    if (result) return result;
    std::printf("%d steps (120 s): balls (in the pit) made by the producer %d (%d), thrown %d (%d), placed %d (%d)\n",
                kSteps, balls[Producing], inPit[Producing], balls[Thrown], inPit[Thrown], balls[Placed], inPit[Placed]);
    std::printf("producer making a ball a second: %.1f ms\n", best[Producing] * 1e3);
    std::printf("balls placed before the run:     %.1f ms (ratio %.2f)\n", best[Placed] * 1e3,
                best[Producing] / best[Placed]);
    std::printf("balls thrown in at its moments:  %.1f ms\n", best[Thrown] * 1e3);
    std::printf("ratio: %.2f (goal: at most 1.3)\n", best[Producing] / best[Thrown]);
    return 0;
}
