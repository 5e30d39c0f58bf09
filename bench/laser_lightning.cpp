// Laser cannons and lightning generators in a running level: 8 laser
// cannons and 4 lightning generators, 4 lightning arresters and 4 lightning
// converters (the receivers) and 4 pinballs (the relays) built from this
// build's disc storages in a game level with its level info (so the laser,
// fire, lightning and the other systems run), started once as the play
// mode starts a level and stepped 600 times on the Box2D device with every
// entity's PreDraw every second step. Each cannon stands between two long
// mirror plates (fixed boxes holding a laser mirror) and fires steeply at
// the upper one, so its beam bounces between the pair up to the laser
// system's leg limit and the cannon lays its 20 fire circles and 20 strips
// along it every step. Each generator has receivers and relays within and
// beyond its reach. The same level with every source unpowered is the
// measure: what the powered sources add is the traced and drawn beams, the
// cannons' fire, the strikes with their bolts and fire, and the parts' own
// ticks when on. Each source has a wall socket and a cable beside it, the
// cable plugged into the source only in the powered level. Rounds alternate between
// the two levels so a busy machine slows both alike; the best round of each
// (in the thread's processor time) counts. Goal: at most 3 times the
// unpowered level.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/benchlevel.h"
#include "bench/benchmodels.h"
#include "bench/threadtime.h"
#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiilasercannon.h"
#include "game/parts/zbwiilightningarrester.h"
#include "game/parts/zbwiilightningconverter.h"
#include "game/parts/zbwiilightninggenerator.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipinball.h"
#include "game/parts/zbwiipowersocket.h"
#include "game/systems/zbwiilaservalue.h"

namespace {

constexpr int kCannons = 8;
constexpr int kGenerators = 4;
constexpr int kSteps = 600;
constexpr int kRounds = 5;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kPi = 3.14159265358979323846f;

// Inside the device's world box (-24 to 24 across, -12 to 24 up). Cannon c
// stands at (-21.5, 4 c - 10) turned to fire at 75 degrees; the lower
// plate's top lies just under its base, the upper plate's face 3 above its
// origin; the plates reach to x 0, past where 21 legs of about 0.94 across
// end.
FVector3 CannonPlace(int c) { return FVector3(-21.5f, 4.0f * float(c) - 10.0f, 0.0f); }
constexpr float kPlateHalfLength = 11.0f;
constexpr float kPlateCentreX = -11.0f;
constexpr float kPlateHalfHeight = 0.1f;
// The generators in a row at y 0 on the right; each has an arrester 3 to
// its right, a converter 4 to its left, and a pinball 2.5 to its right on a
// block (so the next generator's converter is reachable over it).
FVector3 GeneratorPlace(int g) { return FVector3(4.0f + 5.0f * float(g), 0.0f, 0.0f); }

struct Run : BenchLevel {
    std::vector<ZBWiiLaserCannon*> cannons;
    std::vector<ZBWiiLightningGenerator*> generators;
    std::vector<ZBWiiPart*> receivers;
    std::vector<ZBWiiPart*> relays;
    std::vector<FModel*> models;
    int plates = 0;
    int feeds = 0;
    bool powered;

    // A fixed box part; with mirror, its one shape reflects laser beams.
    ZBWiiPart* Box(const FVector3& at, float hx, float hy, bool mirror) {
        models.push_back(BenchBox(hx, hy));
        const std::string name = "Box" + std::to_string(plates++);
        auto* part = static_cast<ZBWiiPart*>(level->SpawnEntity(ZBWiiPart::StaticGetClass(), FName(name.c_str()),
                                                                nullptr, at, FQuaternion(0, 0, 0, 1), -1));
        if (!part) return nullptr;
        part->SetModel(models.back());
        part->RaiseEntityFlags(FEntity::FLAG_VISIBLE | FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE |
                               FEntity::FLAG_STATIC);
        part->UpdateTransform();
        if (mirror) {
            auto* value = new (part, FName::NONE, FName::NONE, 0) ZBWiiLaserValue();
            auto* shape = new ZBWiiLaserValue::Mirror();
            shape->SetBoneID(-1);
            shape->SetShapeID(0);
            shape->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED);
            value->AddReceiverShape(shape);
            shape->Release();
            part->AddSystemValue(FName("LaserSystem"), value);
            value->Release();
        }
        return part;
    }

    // A wall socket and its cable beside the source, the cable's far end
    // plugged into the source's input only in the powered level.
    void Feed(ZBWiiPart* source, int input, const FVector3& at) {
        auto* socket = static_cast<ZBWiiPowerSocket*>(Spawn(ZBWiiPowerSocket::StaticGetClass(), at));
        auto* cable = static_cast<ZBWiiCable*>(Spawn(ZBWiiCable::StaticGetClass(), at + FVector3(0.5f, 0.0f, 0.0f)));
        feeds += socket && cable ? 1 : 0;
        if (!socket || !cable || !source) return;
        Join(socket, socket->GetCableSlot(), cable, cable->GetPlugSlot());
        if (powered) Join(cable, cable->GetEndSlot(), source, input);
    }
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED);
        b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED);
    }

    Run(ZBWiiGame* owner, bool power) : BenchLevel(owner), powered(power) {
        for (int c = 0; c < kCannons; c++) {
            const FVector3 at = CannonPlace(c);
            auto* cannon = static_cast<ZBWiiLaserCannon*>(Spawn(ZBWiiLaserCannon::StaticGetClass(), at));
            // The turret at 255 degrees: the beam leaves at 75.
            if (cannon) cannon->RotateTo(100.0f * kPi / 180.0f);
            cannons.push_back(cannon);
            Feed(cannon, cannon ? cannon->GetCableSlot() : 0, FVector3(-23.0f, at.y + 1.0f, 0.0f));
            Box(FVector3(kPlateCentreX, at.y - 0.5f - kPlateHalfHeight, 0.0f), kPlateHalfLength, kPlateHalfHeight, true);
            Box(FVector3(kPlateCentreX, at.y + 3.0f + kPlateHalfHeight, 0.0f), kPlateHalfLength, kPlateHalfHeight, true);
        }
        for (int g = 0; g < kGenerators; g++) {
            const FVector3 at = GeneratorPlace(g);
            auto* generator = static_cast<ZBWiiLightningGenerator*>(Spawn(ZBWiiLightningGenerator::StaticGetClass(), at));
            generators.push_back(generator);
            Feed(generator, generator ? generator->GetCableSlot() : 0, at + FVector3(0.0f, -3.0f, 0.0f));
            receivers.push_back(Spawn(ZBWiiLightningArrester::StaticGetClass(), at + FVector3(3.0f, 0.0f, 0.0f)));
            receivers.push_back(Spawn(ZBWiiLightningConverter::StaticGetClass(), at + FVector3(-4.0f, 1.0f, 0.0f)));
            Box(at + FVector3(2.5f, 2.0f, 0.0f), 0.3f, 0.1f, false);
            relays.push_back(Spawn(ZBWiiPinball::StaticGetClass(), at + FVector3(2.5f, 2.4f, 0.0f)));
        }
        Start();
    }
    // The boxes' models outlive the level that draws them.
    ~Run() {
        End();
        for (FModel* model : models) model->Release();
    }
    bool Complete() const {
        if (feeds != kCannons + kGenerators) return false;
        for (ZBWiiLaserCannon* cannon : cannons) {
            if (!cannon || !cannon->GetInputData() || cannon->GetRotationBone() < 0) return false;
        }
        for (ZBWiiLightningGenerator* generator : generators) {
            if (!generator || !generator->GetInputData()) return false;
        }
        for (ZBWiiPart* part : receivers) {
            if (!part) return false;
        }
        for (ZBWiiPart* part : relays) {
            if (!part) return false;
        }
        return true;
    }
    double Steps() {
        return Seconds([&] {
            for (int i = 0; i < kSteps; i++) StepDrawn(kDt, i);
        });
    }
    // What the sources did in the last step: cannons firing, their burning
    // fire shapes, receivers struck.
    void Report() const {
        int firing = 0, fire = 0;
        for (ZBWiiLaserCannon* cannon : cannons) {
            for (int k = 0; k < ZBWiiLaserCannon::FIRE_COUNT; k++) {
                const uint32_t on = ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED;
                fire += (cannon->GetFireCircle(k)->GetShapeFlags() & on) == on;
                fire += (cannon->GetFireStrip(k)->GetShapeFlags() & on) == on;
            }
            firing += cannon->IsFiring() ? 1 : 0;
        }
        int struck = 0;
        for (ZBWiiPart* part : receivers) {
            const ZBWiiSystemValue::Shape* receiver =
                part->IsKindOf(ZBWiiLightningArrester::StaticGetClass())
                    ? static_cast<const ZBWiiSystemValue::Shape*>(
                          static_cast<ZBWiiLightningArrester*>(part)->GetLightningReceiver())
                    : static_cast<ZBWiiLightningConverter*>(part)->GetLightningReceiver();
            struck += receiver && (receiver->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED) != 0;
        }
        std::printf("%s: %d of %d cannons firing, %.1f burning fire shapes a cannon, %d of %d receivers struck\n",
                    powered ? "powered" : "unpowered", firing, kCannons, float(fire) / float(kCannons), struck,
                    int(receivers.size()));
    }
};

}  // namespace

int main() {
    BenchPowerTimes times;
    const int result = BenchPowerRounds<Run>(
        ORVIX_DISC_DIR, "laser_lightning",
        {"Parts/lasercannon.ovs", "Parts/lightninggenerator.ovs", "Parts/lightningarrester.ovs",
         "Parts/lightningconverter.ovs", "Parts/pinball.ovs", "Parts/powersocket.ovs", "Parts/cable.ovs",
         "Systems/laser.ovs", "Systems/lightning.ovs", "Systems/fire.ovs", "Parts/partdesc.ovs"},
        kRounds, &times);
    if (result) return result;
    std::printf("%d laser cannons between mirror pairs, %d lightning generators, %d receivers, %d relays, %d steps, "
                "PreDraw every second step:\n",
                kCannons, kGenerators, 2 * kGenerators, kGenerators, kSteps);
    BenchPrintPowerTimes(times, 3.0);
    return 0;
}
