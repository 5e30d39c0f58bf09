// Where the belt's meshes are drawn: laid between two wheels from the disc's
// storages, each run reaches from the first wheel's centre to the second's,
// one above and one below the line between them, and each half ring lies
// round its own wheel, whichever way the belt points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/graphics/mesh.h"
#include "engine/math/matrix4.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiibeltwheel.h"
#include "support/game/partscene.h"

namespace zbwiibeltdrawtest {

struct BeltScene : PartScene {
    BeltScene() {
        for (const char* path : {"Parts/beltwheel.ovs", "Parts/belt.ovs", "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
};

// The extent of a mesh part's drawn positions along the belt (from the first
// end) and across it (to its left), in level coordinates.
struct Extent {
    float alongMin = 1e9f, alongMax = -1e9f, acrossMin = 1e9f, acrossMax = -1e9f;
    float farthest = 0.0f;  // from the end the piece belongs to
};
Extent Measure(ZBWiiBelt* belt, int mesh, const FVector3& from, const FVector3& end, float ux, float uy) {
    Extent e;
    FModelInstance::Part* part = belt->GetModelInstance()->GetPart(0, belt->GetMeshPart(mesh));
    FMesh* m = part ? part->GetMesh() : nullptr;
    EXPECT_TRUE(m && m->GetVertexCount() > 0) << mesh;
    if (!m) return e;
    const FMatrix4& placed = static_cast<FSimpleModelInstance::SimplePart*>(part)->GetTransform();
    for (uint32_t i = 0; i < m->GetVertexCount(); i++) {
        FVector3 p;
        FtVec3TransformCoord(&p, m->GetVertexPtr(int(i)), &placed);
        const float dx = p.x - from.x, dy = p.y - from.y;
        const float along = dx * ux + dy * uy, across = dy * ux - dx * uy;
        e.alongMin = std::min(e.alongMin, along);
        e.alongMax = std::max(e.alongMax, along);
        e.acrossMin = std::min(e.acrossMin, across);
        e.acrossMax = std::max(e.acrossMax, across);
        e.farthest = std::max(e.farthest, std::hypot(p.x - end.x, p.y - end.y));
    }
    return e;
}

TEST(BeltDrawTest, RunsSpanTheWheelsOnEitherSideAndRingsLieRoundTheirWheels) {
    BeltScene scene;
    auto* a = static_cast<ZBWiiBeltWheel*>(scene.Spawn("ZBWiiBeltWheel", 20, 20));
    auto* b = static_cast<ZBWiiBeltWheel*>(scene.Spawn("ZBWiiBeltWheel", 20, 20));
    auto* belt = static_cast<ZBWiiBelt*>(scene.Spawn("ZBWiiBelt", 0, 0));
    ASSERT_TRUE(a && b && belt);
    ASSERT_TRUE(belt->Connect(belt->GetFirstSlot(), 0, a, ZBWiiPart::SLOT_CONNECTED));
    a->Connect(0, belt->GetFirstSlot(), belt, ZBWiiPart::SLOT_CONNECTED);
    ASSERT_TRUE(belt->Connect(belt->GetSecondSlot(), 0, b, ZBWiiPart::SLOT_CONNECTED));
    b->Connect(0, belt->GetSecondSlot(), belt, ZBWiiPart::SLOT_CONNECTED);
    for (int i = 0; i < 4; i++) ASSERT_GE(belt->GetMeshPart(i), 0) << i;

    const struct {
        float dx, dy;
    } cases[] = {{3.0f, 0.0f}, {0.0f, 2.0f}, {-3.0f, -1.5f}, {2.0f, -2.0f}};
    scene.level->EnableEditor(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        b->SetPosition(FVector3(a->GetPosition().x + c.dx, a->GetPosition().y + c.dy, 0.0f));
        b->UpdateTransform();
        belt->UpdateModelInstance();
        const FVector3 pa = belt->GetFirstEnd(), pb = belt->GetSecondEnd();
        const float length = std::hypot(pb.x - pa.x, pb.y - pa.y);
        ASSERT_GT(length, 1.0f);
        const float ux = (pb.x - pa.x) / length, uy = (pb.y - pa.y) / length;
        // The runs: from the first centre to the second, the upper to the
        // left of the way from first to second, the lower to the right.
        const Extent up = Measure(belt, 2, pa, pa, ux, uy);
        const Extent down = Measure(belt, 3, pa, pa, ux, uy);
        for (const Extent* run : {&up, &down}) {
            EXPECT_NEAR(run->alongMin, 0.0f, 0.02f);
            EXPECT_NEAR(run->alongMax, length, 0.02f);
        }
        EXPECT_GT(up.acrossMin, 0.3f);
        EXPECT_LT(up.acrossMax, 0.5f);
        EXPECT_LT(down.acrossMax, -0.3f);
        EXPECT_GT(down.acrossMin, -0.5f);
        // The half rings: each within its radius of its own wheel's centre,
        // the first bulging away from the second and the second away from the first.
        const Extent left = Measure(belt, 0, pa, pa, ux, uy);
        const Extent right = Measure(belt, 1, pa, pb, ux, uy);
        EXPECT_LT(left.farthest, 0.5f);
        EXPECT_LT(right.farthest, 0.5f);
        EXPECT_LT(left.alongMin, -0.3f);
        EXPECT_GT(right.alongMax, length + 0.3f);
    }
    scene.level->EnableEditor(1);
}

}  // namespace zbwiibeltdrawtest
