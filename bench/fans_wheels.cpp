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

#include "bench/benchlevel.h"
#include "bench/threadtime.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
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

struct Run : BenchLevel {
    std::vector<ZBWiiVentilator*> fans;
    std::vector<ZBWiiPinWheel*> pins;
    std::vector<ZBWiiPaddleWheel*> paddles;
    bool powered;

    Run(ZBWiiGame* owner, bool power) : BenchLevel(owner), powered(power) {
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
        Start();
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
        StepDrawn(kDt, i);
    }
    double Steps() {
        return Seconds([&] {
            for (int i = 0; i < kSteps; i++) Step(i);
        });
    }
    // The wheels in the wind: their mean spin, and how many pin wheels
    // raise their output.
    void Report() const {
        FPhysicsDevice* device = game->GetPhysicsDevice();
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
    BenchPowerTimes times;
    const int result = BenchPowerRounds<Run>(ORVIX_DISC_DIR, "fans_wheels",
                                             {"Parts/ventilator.ovs", "Parts/pinwheel.ovs", "Parts/paddlewheel.ovs",
                                              "Parts/partscommon.ovs", "Parts/partdesc.ovs"},
                                             kRounds, &times);
    if (result) return result;
    std::printf("%d ventilators, %d pin wheels, %d paddle wheels, %d steps, PreDraw every second step:\n", kFans,
                kPinWheels, kPaddleWheels, kSteps);
    BenchPrintPowerTimes(times, 2.0);
    return 0;
}
