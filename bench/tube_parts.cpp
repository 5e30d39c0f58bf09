// Ball tubes in a running level: four chains of 15 tube parts built from
// this build's disc storages (a blower at the head, 14 mounted straight
// tubes joined end to end behind it, 60 parts), with 30 balls inside the
// tubes, in a game level with its level info (so the tube, wind and
// electricity systems run), started once as the play mode starts a level
// and stepped 72 times on the Box2D device (1.2 s: the air carries every
// ball along its chain and none reaches the open end). Each blower has a
// wall socket and a cable joined to its "Cable" slot; in the powered level
// the cable's plug is in the socket, so the electricity system brings the
// power. The same level with the plugs out is the measure: what the powered blowers
// add is the tube system's flows, the tubes' carrying of the balls, their
// wind cones and emitters and the blowers' own ticks (fan, sound, outputs).
// Rounds alternate between the two levels so a busy machine slows both
// alike; the best round of each (in the thread's processor time) counts.
// Goal: at most 2 times the unpowered level.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/benchlevel.h"
#include "bench/threadtime.h"
#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiblower.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiipowersocket.h"
#include "game/parts/zbwiitubestraight.h"
#include "game/parts/zbwiitennisball.h"
#include "game/systems/zbwiitubevalue.h"

namespace {

constexpr int kChains = 4;
constexpr int kTubesEach = 14;
constexpr int kBalls = 30;
constexpr int kSteps = 72;
constexpr int kRounds = 15;
constexpr float kDt = 1.0f / 60.0f;

// Chain c runs along y = 4 c - 6 from its blower at x = -20; tube k's centre
// lies 2 (k + 1) further on. The blower blows out of its end 1, so it is
// turned half round to push along +x.
FVector3 BlowerPlace(int c) { return FVector3(-20.0f, 4.0f * float(c) - 6.0f, 0.0f); }
FVector3 TubePlace(int c, int k) { return BlowerPlace(c) + FVector3(2.0f * float(k + 1), 0.0f, 0.0f); }
// Ball i in tube i / 4 of chain i % 4: one in each of the first eight
// tubes of chains 0 and 1 and the first seven of chains 2 and 3, so that in
// the steps measured the air carries every ball along its chain without
// blowing any out of the open end.
FVector3 BallPlace(int i) { return TubePlace(i % kChains, i / kChains); }
// Each chain's socket on the wall below its blower, the cable beside it.
FVector3 SocketPlace(int c) { return BlowerPlace(c) + FVector3(0.0f, -1.5f, 0.0f); }
FVector3 CablePlace(int c) { return BlowerPlace(c) + FVector3(1.0f, -1.5f, 0.0f); }

struct Run : BenchLevel {
    std::vector<ZBWiiBlower*> blowers;
    std::vector<ZBWiiTubeBase*> tubes;
    std::vector<ZBWiiPart*> balls;
    std::vector<ZBWiiCable*> cables;
    bool powered;
    bool joined = true;

    // Every part of this level is placed at a step of its rotation grid (0: unturned).
    ZBWiiPart* Spawn(FClass* partClass, const FVector3& at, uint32_t turns = 0) {
        return SpawnTurned(partClass, at, turns);
    }
    bool Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        const bool both = a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED) == 1 &&
                          b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED) == 1;
        joined = joined && both;
        return both;
    }

    Run(ZBWiiGame* owner, bool power) : BenchLevel(owner), powered(power) {
        for (int c = 0; c < kChains; c++) {
            auto* blower = static_cast<ZBWiiBlower*>(Spawn(ZBWiiBlower::StaticGetClass(), BlowerPlace(c), 2));
            blowers.push_back(blower);
            ZBWiiPart* socket = Spawn(ZBWiiPowerSocket::StaticGetClass(), SocketPlace(c));
            auto* cable = static_cast<ZBWiiCable*>(Spawn(ZBWiiCable::StaticGetClass(), CablePlace(c)));
            cables.push_back(cable);
            if (blower && cable) Join(cable, cable->GetEndSlot(), blower, blower->GetCableSlot());
            if (socket && cable && powered) Join(socket, 0, cable, cable->GetPlugSlot());
            if (!socket) joined = false;
            ZBWiiTubeBase* last = blower;
            int lastSlot = blower ? blower->GetTubeSlot1() : -1;
            for (int k = 0; k < kTubesEach; k++) {
                auto* tube = static_cast<ZBWiiTubeBase*>(Spawn(ZBWiiTubeStraight::StaticGetClass(), TubePlace(c, k)));
                tubes.push_back(tube);
                if (tube && last) {
                    Join(last, lastSlot, tube, tube->GetTubeSlot1());
                } else {
                    joined = false;
                }
                last = tube;
                lastSlot = tube ? tube->GetTubeSlot2() : -1;
            }
        }
        // Seven or eight balls a chain, one in every second tube.
        for (int i = 0; i < kBalls; i++) balls.push_back(Spawn(ZBWiiTennisBall::StaticGetClass(), BallPlace(i)));
        Start();
    }
    bool Complete() const {
        if (!joined) return false;
        for (ZBWiiCable* cable : cables) {
            if (!cable) return false;
        }
        for (ZBWiiBlower* blower : blowers) {
            if (!blower || !blower->GetElectricityData()) return false;
        }
        for (ZBWiiTubeBase* tube : tubes) {
            if (!tube || !tube->GetTubeValue() || !(tube->GetEntityFlags() & FEntity::FLAG_STATIC)) return false;
        }
        for (ZBWiiPart* ball : balls) {
            if (!ball) return false;
        }
        return true;
    }
    double Steps() {
        return Seconds([&] {
            for (int i = 0; i < kSteps; i++) level->Tick(kDt, nullptr, uint32_t(i));
        });
    }
    // How far the balls went along their chains, and the air's flow.
    void Report() const {
        float travelled = 0.0f;
        for (int i = 0; i < kBalls; i++) {
            travelled += balls[size_t(i)]->GetPosition().x - BallPlace(i).x;
        }
        float flow = 0.0f;
        for (ZBWiiBlower* blower : blowers) flow += std::fabs(blower->GetTubeValue()->Flow);
        int inside = 0;
        const float end = TubePlace(0, kTubesEach - 1).x + 1.0f;
        for (int i = 0; i < kBalls; i++) {
            const FVector3 at = balls[size_t(i)]->GetPosition();
            inside += at.x < end && std::fabs(at.y - BlowerPlace(i % kChains).y) < 0.5f;
        }
        std::printf("%s: the balls moved %.2f along +x on average, %d of %d still in their tubes; mean flow %.2f\n",
                    powered ? "powered" : "unpowered", travelled / float(kBalls), inside, kBalls,
                    flow / float(kChains));
    }
};

}  // namespace

int main() {
    BenchPowerTimes times;
    const int result = BenchPowerRounds<Run>(
        ORVIX_DISC_DIR, "tube_parts",
        {"Parts/blower.ovs", "Parts/tubestraight.ovs", "Parts/tennisball.ovs", "Parts/powersocket.ovs",
         "Parts/cable.ovs", "Systems/wind.ovs", "Systems/electricity.ovs", "Parts/partscommon.ovs",
         "Parts/partdesc.ovs"},
        kRounds, &times);
    if (result) return result;
    std::printf("%d blowers with sockets and cables, %d straight tubes, %d balls, %d steps:\n", kChains,
                kChains * kTubesEach, kBalls, kSteps);
    BenchPrintPowerTimes(times, 2.0);
    return 0;
}
