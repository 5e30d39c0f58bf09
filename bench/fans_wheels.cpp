// Fans and wheels in a running level: 6 ventilators, 20 pin wheels and 20
// four-bladed paddle wheels built from this build's disc storages in a game
// level with its level info (so the wind and explosion systems run), started
// once as the play mode starts a level and stepped 600 times on the Box2D
// device with every entity's PreDraw every second step. Each ventilator
// blows on two pin wheels and a paddle wheel whose upper blades stand in its
// cone; the other wheels stand out of the wind. The same level with the
// ventilators unpowered is the measure: what the powered fans add is their
// wind cones in the wind system, the wheels' turning bodies and joints, the
// pin wheels' motors and the fans' own ticks (rotor, emitter, sound). The
// power arrives as a cable would bring it, written into each ventilator's
// "Cable" point before every step. Rounds alternate between the two levels
// so a busy machine slows both alike; the best round of each (in the
// thread's processor time) counts. Goal: at most 2 times the unpowered level.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/spanfiles.h"
#include "bench/threadtime.h"
#include "bench/benchengine.h"
#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/physics/physicsdevice.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipaddlewheel.h"
#include "game/parts/zbwiipinwheel.h"
#include "game/parts/zbwiiventilator.h"

namespace {

constexpr int kFans = 6;
constexpr int kPinWheels = 20;
constexpr int kPaddleWheels = 20;
constexpr int kSteps = 600;
constexpr int kRounds = 5;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kPower = 100.0f;

// Inside the device's world box (-24 to 24 across, -12 to 24 up): ventilator
// g stands at (8 g - 20, 0), its head at 0.45 blowing along -x; its two pin
// wheels' hubs (above the cone's axis) and the upper half of its paddle
// wheel stand in the cone, clear of each other: the wheel's axle sits on the
// cone's lower edge, so the wind pushing out from the apex turns it one way
// (a wheel wholly inside the cone turns to where the pushes balance).
FVector3 FanPlace(int g) { return FVector3(8.0f * float(g) - 20.0f, 0.0f, 0.0f); }
FVector3 PinWheelPlace(int i) {
    if (i < 2 * kFans) return FanPlace(i / 2) + (i % 2 == 0 ? FVector3(-1.4f, 0.8f, 0.0f) : FVector3(-2.6f, 0.9f, 0.0f));
    const int k = i - 2 * kFans;
    return FVector3(-10.0f + 2.0f * float(k), 12.0f, 0.0f);
}
FVector3 PaddleWheelPlace(int i) {
    if (i < kFans) return FanPlace(i) + FVector3(-1.3f, -1.85f, 0.0f);
    const int k = i - kFans;
    return FVector3(-21.0f + 7.0f * float(k % 7), 6.0f + 12.0f * float(k / 7), 0.0f);
}

struct Run {
    ZBWiiGame* game = nullptr;
    FLevel* level = nullptr;
    std::vector<ZBWiiVentilator*> fans;
    std::vector<ZBWiiPinWheel*> pins;
    std::vector<ZBWiiPaddleWheel*> paddles;
    bool powered;

    ZBWiiPart* Spawn(FClass* partClass, const FVector3& at) {
        auto* part = static_cast<ZBWiiPart*>(
            FObject::StaticConstructObject(partClass, level, FName::NONE, FName::NONE, ZBWiiPart::FLAG_LOAD_AT_ONCE));
        if (!part) return nullptr;
        part->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
        level->SpawnEntity(part, nullptr, at, FQuaternion(0, 0, 0, 1), -1);
        part->Release();
        return part;
    }

    Run(ZBWiiGame* owner, bool power) : game(owner), powered(power) {
        level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
        // Built in the editor, then started once, as the play mode does.
        level->EnableEditor(1);
        game->SetDefaultLevel(level);
        game->SetLevel(ZBWiiGame::LEVEL_DEFAULT);
        level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("LevelInfo"), nullptr, FVector3(0, 0, 0),
                           FQuaternion(0, 0, 0, 1), -1);
        for (int g = 0; g < kFans; g++) {
            fans.push_back(static_cast<ZBWiiVentilator*>(Spawn(ZBWiiVentilator::StaticGetClass(), FanPlace(g))));
        }
        for (int i = 0; i < kPinWheels; i++) {
            pins.push_back(static_cast<ZBWiiPinWheel*>(Spawn(ZBWiiPinWheel::StaticGetClass(), PinWheelPlace(i))));
        }
        for (int i = 0; i < kPaddleWheels; i++) {
            auto* wheel = static_cast<ZBWiiPaddleWheel*>(Spawn(ZBWiiPaddleWheel::StaticGetClass(), PaddleWheelPlace(i)));
            if (wheel) wheel->Customize(FName("Type"), ZBWiiPart::CustomizeValue{2});
            paddles.push_back(wheel);
        }
        level->EnableEditor(0);
        level->Start();
    }
    ~Run() {
        level->Stop();
        game->ReleaseDefaultLevel();
        level->Empty();
        level->Release();
    }
    bool Complete() const {
        for (ZBWiiVentilator* fan : fans) {
            if (!fan || !fan->GetElectricityData() || !fan->GetWindCone()) return false;
        }
        for (ZBWiiPinWheel* pin : pins) {
            if (!pin || !pin->GetAxleJoint()) return false;
        }
        for (ZBWiiPaddleWheel* paddle : paddles) {
            if (!paddle || !paddle->GetAxleJoint() || paddle->GetActivePoints() != 8) return false;
        }
        return true;
    }
    void Step(int i) {
        if (powered) {
            for (ZBWiiVentilator* fan : fans) fan->GetElectricityData()->Level = kPower;
        }
        level->Tick(kDt, nullptr, uint32_t(i));
        if (i % 2 != 0) return;
        const unsigned long long frame = uint64_t(i / 2);
        for (int e = 0; e < level->GetEntityCount(); e++) {
            if (FEntity* entity = level->GetEntity(e)) entity->PreDraw(frame);
        }
    }
    double Steps() {
        return Seconds([&] {
            for (int i = 0; i < kSteps; i++) Step(i);
        });
    }
    // The wheels in the wind: their mean spin, and how many pin wheels
    // raise their output.
    void Report(FPhysicsDevice* device) const {
        float pin = 0.0f, paddle = 0.0f;
        int high = 0;
        for (int i = 0; i < 2 * kFans; i++) {
            pin += std::fabs(device->GetAngularVelocity(pins[size_t(i)], pins[size_t(i)]->GetRotationBone()).z);
            high += std::fabs(device->GetAngularVelocity(pins[size_t(i)], pins[size_t(i)]->GetRotationBone()).z) >
                    ZBWiiPinWheel::OUTPUT_SPEED;
        }
        for (int i = 0; i < kFans; i++) {
            paddle += std::fabs(
                device->GetAngularVelocity(paddles[size_t(i)], paddles[size_t(i)]->GetRotationBone()).z);
        }
        std::printf("%s: pin wheels in the wind turn at %.2f (%d of %d above the output's speed), paddle wheels at %.2f\n",
                    powered ? "powered" : "unpowered", pin / float(2 * kFans), high, 2 * kFans, paddle / float(kFans));
    }
};

}  // namespace

int main() {
    FConfigINI config(L"bench_fans_wheels");
    StartBenchGame(config, size_t(256) << 20, size_t(512) << 20);
    DiscFiles files(ORVIX_DISC_DIR);
    _ZBRegisterGameClasses();
    const bool loaded = files.Load(
        {"Parts/ventilator.ovs", "Parts/pinwheel.ovs", "Parts/paddlewheel.ovs", "Parts/partscommon.ovs",
         "Parts/partdesc.ovs"},
        "fans_wheels");
    int result = loaded ? 0 : 1;
    auto* game = static_cast<ZBWiiGame*>(
        FObject::StaticConstructObject(ZBWiiGame::StaticGetClass(), nullptr, FName("Zorbix Wii"), FName::NONE, 0));
    if (result == 0 && (!game || !game->Init() || !game->GetPhysicsDevice())) {
        std::fprintf(stderr, "fans_wheels: the game cannot be made with the Box2D device\n");
        result = 1;
    }
    double poweredBest = 1e9, unpoweredBest = 1e9;
    for (int round = 0; round < kRounds && result == 0; round++) {
        for (bool powered : {true, false}) {
            Run run(game, powered);
            if (!run.Complete()) {
                std::fprintf(stderr, "fans_wheels: a part was not built from the disc's storages\n");
                result = 1;
                break;
            }
            const double t = run.Steps();
            double& best = powered ? poweredBest : unpoweredBest;
            if (t < best) best = t;
            if (round == 0) run.Report(game->GetPhysicsDevice());
        }
    }
    if (game) {
        game->Exit();
        game->Release();
    }
    _ZBUnregisterGameClasses();
    FStorage::StaticSetFileSource(nullptr);
    FtExit();
    if (result) return result;
    std::printf("%d ventilators, %d pin wheels, %d paddle wheels, %d steps, PreDraw every second step:\n", kFans,
                kPinWheels, kPaddleWheels, kSteps);
    std::printf("powered:   %.1f ms\n", poweredBest * 1e3);
    std::printf("unpowered: %.1f ms\n", unpoweredBest * 1e3);
    std::printf("ratio: %.2f (goal: at most 2)\n", poweredBest / unpoweredBest);
    return 0;
}
