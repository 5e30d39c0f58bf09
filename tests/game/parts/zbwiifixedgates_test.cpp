// The logic gates and sinks from the built disc are fixed parts: in a level
// with gravity they stay where they were placed for a whole run, alone and
// with a loose ball dropped on each.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"
#include "support/game/partscene.h"

namespace zbwiifixedgatestest {

struct Gate {
    const char* className;
    const char* storage;
};
const Gate kGates[] = {
    {"ZBWiiLogicNot", "Parts/logicnot.ovs"},
    {"ZBWiiLogicAndOr", "Parts/logicandor.ovs"},
    {"ZBWiiLogicSwitch", "Parts/logicswitch.ovs"},
    {"ZBWiiLogicIfPlayer", "Parts/logicifplayer.ovs"},
    {"ZBWiiLogicOrder", "Parts/logicorder.ovs"},
    {"ZBWiiLogicLevelEnd", "Parts/logiclevelend.ovs"},
    {"ZBWiiLogicIncDec", "Parts/logicincdec.ovs"},
};

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FixedGatesTest, StayInPlaceUnderGravity) {
    PartScene scene;
    for (const Gate& gate : kGates) ASSERT_TRUE(scene.UseDiscStorage(gate.storage)) << gate.storage;
    ASSERT_TRUE(scene.UseDiscStorage("Parts/partdesc.ovs"));
    std::vector<ZBWiiPart*> gates;
    std::vector<FVector3> placed;
    uint32_t cell = 4;
    for (const Gate& gate : kGates) {
        ZBWiiPart* part = scene.Spawn(gate.className, cell, 12);
        ASSERT_NE(part, nullptr) << gate.className;
        gates.push_back(part);
        placed.push_back(part->GetPosition());
        // A ball dropped on the gate must not push it either.
        const FVector3 at = part->GetPosition();
        scene.LooseBall(FVector2(at.x, at.y + 2.0f), 0.3f, 4.0f);
        cell += 4;
    }
    scene.Start();
    for (int step = 0; step < 120; step++) scene.Step();
    for (size_t i = 0; i < gates.size(); i++) {
        const FVector3 now = gates[i]->GetPosition();
        EXPECT_TRUE(SameBits(now.x, placed[i].x) && SameBits(now.y, placed[i].y))
            << kGates[i].className << " moved from (" << placed[i].x << ", " << placed[i].y << ") to (" << now.x
            << ", " << now.y << ")";
    }
    scene.Stop();
}

}  // namespace zbwiifixedgatestest
