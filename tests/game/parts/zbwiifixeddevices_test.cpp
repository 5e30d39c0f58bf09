// The part classes that stand where they are placed, from the built disc:
// the clock and the counter, the electric, lightning and steam devices, the
// sockets, the trigger zone, the producer, the bonus object, the basket, the
// wall, the toaster, and the mirror and the magnifying glass of their fixed
// type. In a level with gravity and nothing under them each keeps its
// position and rotation bit for bit over a whole run, and a heavy ball
// dropped on it does not push it either.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"
#include "support/game/partscene.h"

namespace zbwiifixeddevicestest {

struct Fixed {
    const char* className;
    const char* storage;
};
const Fixed kFixed[] = {
    {"ZBWiiClock", "Parts/clock.ovs"},
    {"ZBWiiCounter", "Parts/counter.ovs"},
    {"ZBWiiGenerator", "Parts/generator.ovs"},
    {"ZBWiiLaserCannon", "Parts/lasercannon.ovs"},
    {"ZBWiiGravityMachine", "Parts/gravitymachine.ovs"},
    {"ZBWiiSteamBoiler", "Parts/steamboiler.ovs"},
    {"ZBWiiElectricMotor", "Parts/electricmotor.ovs"},
    {"ZBWiiLightBulb", "Parts/lightbulb.ovs"},
    {"ZBWiiPowerSocket", "Parts/powersocket.ovs"},
    {"ZBWiiPowerSocketButton", "Parts/powersocketbutton.ovs"},
    {"ZBWiiPowerSocketLever", "Parts/powersocketlever.ovs"},
    {"ZBWiiPowerSocketLight", "Parts/powersocketlight.ovs"},
    {"ZBWiiPowerSocketLogic", "Parts/powersocketlogic.ovs"},
    {"ZBWiiPowerDistribution", "Parts/powerdistribution.ovs"},
    {"ZBWiiLightningArrester", "Parts/lightningarrester.ovs"},
    {"ZBWiiLightningConverter", "Parts/lightningconverter.ovs"},
    {"ZBWiiLightningGenerator", "Parts/lightninggenerator.ovs"},
    {"ZBWiiHoover", "Parts/hoover.ovs"},
    {"ZBWiiLogicTrigger", "Parts/logictrigger.ovs"},
    {"ZBWiiLogicProducer", "Parts/logicproducer.ovs"},
    {"ZBWiiBonusObject", "Parts/bonusobject.ovs"},
    {"ZBWiiBasketballBasket", "Parts/basketballbasket.ovs"},
    {"ZBWiiWall", "Parts/wall.ovs"},
    {"ZBWiiToaster", "Parts/toaster.ovs"},
    // The mirror and the glass as made: the fixed type, not the free one.
    {"ZBWiiMirror", "Parts/mirror.ovs"},
    {"ZBWiiMagnifyingGlass", "Parts/magnifyingglass.ovs"},
};

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FixedDevicesTest, StayInPlaceUnderGravity) {
    PartScene scene;
    for (const Fixed& fixed : kFixed) ASSERT_TRUE(scene.UseDiscStorage(fixed.storage)) << fixed.storage;
    for (const char* path : {"Parts/belt.ovs", "Parts/beltwheel.ovs", "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
        ASSERT_TRUE(scene.UseDiscStorage(path)) << path;
    }
    std::vector<ZBWiiPart*> parts;
    std::vector<FVector3> placed;
    std::vector<FQuaternion> turns;
    // Five to a row across the level, rows eight cells apart.
    uint32_t slot = 0;
    for (const Fixed& fixed : kFixed) {
        ZBWiiPart* part = scene.Spawn(fixed.className, 4 + 7 * (slot % 5), 16 + 8 * (slot / 5));
        ASSERT_NE(part, nullptr) << fixed.className;
        parts.push_back(part);
        placed.push_back(part->GetPosition());
        turns.push_back(part->GetRotation());
        const FVector3 at = part->GetPosition();
        scene.LooseBall(FVector2(at.x, at.y + 2.5f), 0.3f, 4.0f);
        slot++;
    }
    scene.Start();
    // Shown, so each has its body in the run (the bonus object hides once the
    // ball collects it, and keeps its place all the same).
    for (size_t i = 0; i < parts.size(); i++) EXPECT_TRUE(parts[i]->IsVisible()) << kFixed[i].className;
    for (int step = 0; step < 120; step++) scene.Step();
    for (size_t i = 0; i < parts.size(); i++) {
        const FVector3 now = parts[i]->GetPosition();
        EXPECT_TRUE(SameBits(now.x, placed[i].x) && SameBits(now.y, placed[i].y))
            << kFixed[i].className << " moved from (" << placed[i].x << ", " << placed[i].y << ") to (" << now.x
            << ", " << now.y << ")";
        const FQuaternion turn = parts[i]->GetRotation();
        EXPECT_EQ(std::memcmp(&turn, &turns[i], sizeof turn), 0) << kFixed[i].className << " turned";
    }
    scene.Stop();
}

}  // namespace zbwiifixeddevicestest
