// Where the water gun's nozzle is drawn: from the disc's storage, plain or
// flipped, aimed in the editor and standing in a run, the barrel's mouth
// lies outside the tank, on the left of a plain gun and on the right of a
// flipped one, and the flipped barrel mirrors the plain one's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/app/level.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/mesh.h"
#include "engine/math/matrix4.h"
#include "game/parts/zbwiiwatergun.h"
#include "support/game/partscene.h"

namespace zbwiiwatergundrawtest {

using W = ZBWiiWaterGun;
constexpr float kPi = 3.14159265f;

struct GunScene : PartScene {
    GunScene() {
        for (const char* path : {"Parts/watergun.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
};

// A model part's drawn extent in the gun's frame (its position taken off),
// each vertex carried by the part's skin palette entry of its one bone.
struct Box {
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    bool Holds(float x, float y, float z) const {
        return x > minX && x < maxX && y > minY && y < maxY && z > minZ && z < maxZ;
    }
};

// The drawn positions of the part's vertices, relative to the gun.
template <typename F>
void ForEachDrawn(W* gun, int32_t modelPart, int32_t bone, F&& visit) {
    auto* part = static_cast<FSkeletalModelInstance::SkeletalPart*>(gun->GetModelInstance()->GetPart(0, modelPart));
    ASSERT_NE(part, nullptr);
    FMesh* mesh = part->GetMesh();
    ASSERT_TRUE(mesh && mesh->GetVertexCount() > 0);
    ASSERT_TRUE(part->GetSkinPalettePtr() && bone >= 0 && uint32_t(bone) < part->GetSkinPaletteCount());
    FMatrix4 placed;
    FtMatrixMultiply(&placed, &part->GetSkinPalettePtr()[bone], &gun->GetTransform());
    const FVector3 at = gun->GetPosition();
    for (uint32_t i = 0; i < mesh->GetVertexCount(); i++) {
        FVector3 p;
        FtVec3TransformCoord(&p, mesh->GetVertexPtr(int(i)), &placed);
        visit(FVector3(p.x - at.x, p.y - at.y, p.z - at.z));
    }
}

Box Tank(W* gun) {
    Box box;
    ForEachDrawn(gun, gun->GetBodyPart(), 0, [&](const FVector3& p) {
        box.minX = std::min(box.minX, p.x);
        box.maxX = std::max(box.maxX, p.x);
        box.minY = std::min(box.minY, p.y);
        box.maxY = std::max(box.maxY, p.y);
        box.minZ = std::min(box.minZ, p.z);
        box.maxZ = std::max(box.maxZ, p.z);
    });
    return box;
}

// The barrel's vertex farthest out on the side it should point to (left of
// a plain gun, right of a flipped one), with how many of its vertices the
// tank hides.
struct Barrel {
    FVector3 mouth;
    int hidden = 0, count = 0;
};
Barrel Nozzle(W* gun, bool flipped, const Box& tank) {
    Barrel b;
    b.mouth = FVector3(flipped ? -1e9f : 1e9f, 0.0f, 0.0f);
    ForEachDrawn(gun, gun->GetNozzlePart(), gun->GetNozzleBone(), [&](const FVector3& p) {
        if (flipped ? p.x > b.mouth.x : p.x < b.mouth.x) b.mouth = p;
        if (tank.Holds(p.x, p.y, p.z)) b.hidden++;
        b.count++;
    });
    return b;
}

TEST(WaterGunDrawTest, TheBarrelLeavesTheTankOnTheSideTheGunFaces) {
    GunScene scene;
    W* gun = static_cast<W*>(scene.Spawn("ZBWiiWaterGun", 32, 8));
    ASSERT_NE(gun, nullptr);
    ASSERT_GE(gun->GetBodyPart(), 0);
    ASSERT_GE(gun->GetNozzlePart(), 0);
    ASSERT_GT(gun->GetNozzleBone(), 0);

    // Aimed in the editor: level, a quarter of a half turn up and down.
    for (float aim : {0.0f, -kPi / 4.0f, kPi / 4.0f}) {
        FVector3 plainMouth;
        for (bool flipped : {false, true}) {
            SCOPED_TRACE(std::to_string(aim) + (flipped ? " flipped" : " plain"));
            gun->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{flipped ? 1 : 0});
            gun->RotateTo(flipped ? -aim : aim);
            gun->UpdateTransform();
            gun->PreDraw(0);
            const Box tank = Tank(gun);
            ASSERT_LT(tank.minX, tank.maxX);
            const Barrel barrel = Nozzle(gun, flipped, tank);
            if (flipped) {
                EXPECT_GT(barrel.mouth.x, tank.maxX + 0.2f) << "the mouth stands out right of the tank";
                // The mirror image of the plain barrel across the tank's middle.
                EXPECT_NEAR(barrel.mouth.x, -plainMouth.x, 0.02f);
                EXPECT_NEAR(barrel.mouth.y, plainMouth.y, 0.02f);
            } else {
                EXPECT_LT(barrel.mouth.x, tank.minX - 0.2f) << "the mouth stands out left of the tank";
                plainMouth = barrel.mouth;
            }
            EXPECT_FALSE(tank.Holds(barrel.mouth.x, barrel.mouth.y, barrel.mouth.z));
            EXPECT_LT(barrel.hidden * 2, barrel.count) << "most of the barrel shows";
        }
    }

    // Standing through a run, with the physics device's skeleton drawn.
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "run, flipped" : "run, plain");
        gun->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{flipped ? 1 : 0});
        gun->RotateTo(0.0f);
        scene.Start();
        for (int i = 0; i < 30; i++) scene.Step();
        gun->UpdateTransform();
        gun->PreDraw(0);
        const Box tank = Tank(gun);
        const Barrel barrel = Nozzle(gun, flipped, tank);
        if (flipped) {
            EXPECT_GT(barrel.mouth.x, tank.maxX + 0.2f);
        } else {
            EXPECT_LT(barrel.mouth.x, tank.minX - 0.2f);
        }
        EXPECT_LT(barrel.hidden * 2, barrel.count);
        scene.Stop();
    }
}

}  // namespace zbwiiwatergundrawtest
