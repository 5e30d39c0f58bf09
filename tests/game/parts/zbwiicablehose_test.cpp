// The cable's hose: straight when taut, sagging with the gravity of the
// level's state, held behind the plug, the ring frame's reference switch,
// the mesh's sizes, faces and normals, and the same hose on every run.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/graphics/mesh.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicable.h"
#include "support/game/cabledouble.h"
#include "support/game/partdouble.h"

namespace zbwiicablehosetest {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class CableHoseTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PartWorld();
        kit = new CableKit(world);
    }
    void TearDown() override {
        delete kit;
        delete world;
    }
    // A cable from a socket at s to a consumer at c (their slots half a unit right).
    ZBWiiCable* Hose(const FVector2& s, const FVector2& c) {
        ZBWiiTestPart* consumer = kit->Consumer("Lamp", c);
        ZBWiiTestPart* socket = kit->Socket("Socket", s);
        ZBWiiCable* cable = kit->NewCable();
        kit->AttachEnd(cable, consumer);
        kit->PlugInto(cable, socket);
        return cable;
    }
    // Frames of a sixtieth of a second each.
    static void Frames(ZBWiiCable* cable, int count) {
        for (int i = 0; i < count; i++) {
            cable->Tick(1.0f / 60.0f, nullptr, 0);
            cable->PreDraw(0);
        }
    }
    static FMesh* MeshOf(ZBWiiCable* cable) {
        FModelInstance::Part* part = cable->GetModelInstance()->GetPart(0, cable->GetMeshPart());
        return part ? part->GetMesh() : nullptr;
    }
    // The knot's distance from the straight line between the hose's ends.
    static float OffLine(ZBWiiCable* cable, int i) {
        const FVector3 a = cable->GetStartPoint();
        const FVector3 d = cable->GetEndPoint() - a;
        const FVector3 p = cable->GetSpline().GetKnot(i)->position - a;
        const float t = (p | d) / (d | d);
        return (p - d * t).Magnitude();
    }
    PartWorld* world = nullptr;
    CableKit* kit = nullptr;
};

TEST_F(CableHoseTest, TautTheHoseIsStraightSlackItSagsWithTheLevelsGravity) {
    // Ends 6 apart: straight from the plug to the part.
    ZBWiiCable* taut = Hose(FVector2(-4.0f, 6.0f), FVector2(2.0f, 6.0f));
    Frames(taut, 30);
    EXPECT_FLOAT_EQ(taut->GetGravity().y, -1.0f);
    for (int i = 0; i < 7; i++) EXPECT_LT(OffLine(taut, i), 1e-3f) << i;
    // Each knot a segment's length further along the line.
    EXPECT_NEAR((taut->GetSpline().GetKnot(3)->position - taut->GetStartPoint()).Magnitude(), 2.7f, 1e-3f);
    world->level->Empty();

    // Ends 2 apart: the middle hangs below the ends, the further the longer it falls.
    ZBWiiCable* slack = Hose(FVector2(-1.0f, 6.0f), FVector2(1.0f, 6.0f));
    Frames(slack, 5);
    const float early = slack->GetSpline().GetKnot(3)->position.y;
    Frames(slack, 300);
    const float later = slack->GetSpline().GetKnot(3)->position.y;
    EXPECT_LT(early, slack->GetStartPoint().y);
    EXPECT_LT(later, early);
    EXPECT_GT(OffLine(slack, 3), 0.3f);
}

TEST_F(CableHoseTest, StoppedTheHoseSagsWithTheLevelsGravitySetting) {
    ZBWiiCable* cable = Hose(FVector2(-1.0f, 6.0f), FVector2(1.0f, 6.0f));
    // Without level settings: one unit down.
    Frames(cable, 1);
    EXPECT_FLOAT_EQ(cable->GetGravity().y, -1.0f);
    VURorAvuveDezi* info = static_cast<VURorAvuveDezi*>(world->level->SpawnEntity(
        VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1));
    ASSERT_NE(info, nullptr);
    struct Case {
        uint32_t setting;
        float y;
    };
    float sag[3] = {0, 0, 0};
    for (const Case& c : {Case{0, -39.24f}, Case{1, -4.0f}, Case{2, 0.0f}, Case{7, -1.0f}}) {
        SCOPED_TRACE(c.setting);
        info->SetGravity(c.setting);
        Frames(cable, 1);
        EXPECT_FLOAT_EQ(cable->GetGravity().y, c.y);
        EXPECT_EQ(cable->GetGravity().x, 0.0f);
        if (c.setting < 3) {
            // A fresh hose sags the further the stronger its gravity.
            ZBWiiCable* fresh = Hose(FVector2(-1.0f, 2.0f), FVector2(1.0f, 2.0f));
            Frames(fresh, 30);
            sag[c.setting] = -fresh->GetSpline().GetKnot(3)->position.y;
        }
    }
    EXPECT_GT(sag[0], sag[1]);
    EXPECT_GT(sag[1], sag[2]);
}

TEST_F(CableHoseTest, DuringARunTheHoseFollowsTwiceThePhysicsGravity) {
    ZBWiiCable* cable = Hose(FVector2(-1.0f, 6.0f), FVector2(1.0f, 6.0f));
    FPhysicsDevice* device = world->game->GetPhysicsDevice();
    ASSERT_NE(device, nullptr);
    device->SetGravity(FVector3(3.0f, -10.0f, 0.0f));
    world->level->EnableEditor(0);
    Frames(cable, 1);
    const FVector3 running = cable->GetGravity();
    EXPECT_EQ(running.x, 2.0f * device->GetGravity().x);
    EXPECT_EQ(running.y, 2.0f * device->GetGravity().y);
    EXPECT_NE(running.y, -1.0f);
    // A gravity or a step that is no number changes nothing.
    device->SetGravity(FVector3(kNaN, -10.0f, 0.0f));
    cable->Tick(kNaN, nullptr, 0);
    EXPECT_EQ(cable->GetElapsedTime(), 0.0f);
    cable->PreDraw(0);
    EXPECT_EQ(cable->GetGravity().x, running.x);
    EXPECT_EQ(cable->GetGravity().y, running.y);
    for (int i = 0; i < 7; i++) EXPECT_TRUE(std::isfinite(cable->GetPoint(i).x));
    world->level->EnableEditor(1);
    Frames(cable, 1);
    EXPECT_FLOAT_EQ(cable->GetGravity().y, -1.0f);
    EXPECT_FLOAT_EQ(cable->GetGravity().x, 0.0f);
}

TEST_F(CableHoseTest, TheHoseRunsFromThePlugsDepthToThePartsConnectionPoint) {
    // The plug's tag lies a quarter unit along z; the part's input at z 0,
    // half a unit right of the part, in the frame of the cable's grid cell.
    ZBWiiCable* cable = Hose(FVector2(-1.0f, 6.0f), FVector2(1.0f, 6.0f));
    Frames(cable, 1);
    EXPECT_FLOAT_EQ(cable->GetPosition().x, -0.5f);
    EXPECT_FLOAT_EQ(cable->GetPosition().y, 6.0f);
    EXPECT_EQ(cable->GetStartPoint().x, 0.0f);
    EXPECT_EQ(cable->GetStartPoint().y, 0.0f);
    EXPECT_FLOAT_EQ(cable->GetStartPoint().z, CableKit::PLUG_DEPTH);
    EXPECT_FLOAT_EQ(cable->GetEndPoint().x, 2.0f);
    EXPECT_FLOAT_EQ(cable->GetEndPoint().y, 0.0f);
    EXPECT_EQ(cable->GetEndPoint().z, 0.0f);
    // The hose's ends are the points.
    EXPECT_EQ(cable->GetPoint(0).z, cable->GetStartPoint().z);
    EXPECT_EQ(cable->GetPoint(6).x, cable->GetEndPoint().x);
}

TEST_F(CableHoseTest, TheMeshHasSevenRingsOfFourAroundTheSpline) {
    ZBWiiCable* cable = Hose(FVector2(-1.0f, 6.0f), FVector2(1.0f, 6.0f));
    Frames(cable, 3);
    FMesh* mesh = MeshOf(cable);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 28u);
    EXPECT_EQ(mesh->GetFaceCount(), 36u);
    EXPECT_EQ(mesh->GetMeshFlags() & 0x00030003u, 0x00030003u);
    const uint32_t* faces = mesh->GetFaceIndices()->GetIndexPtr();
    const std::vector<uint32_t> first(faces, faces + 6);
    EXPECT_EQ(first, (std::vector<uint32_t>{0, 4, 1, 1, 4, 5}));
    EXPECT_EQ(faces[3 * 34], 22u);  // the last segment's last side: a = 22
    const int normals = mesh->FindChannel(FMesh::UsageNormal, 0, -1);
    ASSERT_GE(normals, 0);
    const FVector3* n = static_cast<const FVector3*>(mesh->GetChannel(normals)->pAttribute->GetAttributePtr());
    for (int k = 0; k < 7; k++) {
        const float u = float(k) / 6.0f;
        const FVector3 centre = const_cast<FSpline&>(cable->GetSpline()).Interpolate(u);
        for (int m = 0; m < 3; m++) {
            const FVector3 v = *mesh->GetVertexPtr(4 * k + m);
            EXPECT_NEAR((v - centre).Magnitude(), 0.075f, 1e-4f) << k << " " << m;
            EXPECT_NEAR(n[4 * k + m].Magnitude(), 1.0f, 1e-4f);
        }
        // The fourth point closes the ring on the first.
        EXPECT_EQ(mesh->GetVertexPtr(4 * k + 3)->x, mesh->GetVertexPtr(4 * k)->x);
    }
    // A second frame rewrites the same mesh.
    Frames(cable, 1);
    EXPECT_EQ(MeshOf(cable), mesh);
    EXPECT_EQ(mesh->GetChannelCount(), 1);
}

TEST_F(CableHoseTest, AHoseHangingStraightDownTurnsItsRingsAboutTheOtherAxis) {
    // The part right below the plug, the hose taut: its tangent runs down.
    ZBWiiCable* cable = Hose(FVector2(-0.5f, 9.0f), FVector2(-0.5f, 3.0f));
    Frames(cable, 20);
    FMesh* mesh = MeshOf(cable);
    ASSERT_NE(mesh, nullptr);
    for (int k = 0; k < 7; k++) {
        const FVector3 a = *mesh->GetVertexPtr(4 * k);
        const FVector3 b = *mesh->GetVertexPtr(4 * k + 1);
        ASSERT_TRUE(std::isfinite(a.x) && std::isfinite(b.y));
        // A real ring, not a point: its sides are 0.075 times the root of three.
        EXPECT_NEAR((a - b).Magnitude(), 0.075f * std::sqrt(3.0f), 1e-3f) << k;
    }
}

TEST_F(CableHoseTest, EndsThatMeetGiveAFiniteMeshAndAFreeCableIsNotUpdated) {
    // The consumer's input exactly where the plug goes.
    ZBWiiCable* cable = Hose(FVector2(0.0f, 5.0f), FVector2(0.0f, 5.0f));
    Frames(cable, 10);
    FMesh* mesh = MeshOf(cable);
    ASSERT_NE(mesh, nullptr);
    for (int v = 0; v < 28; v++) {
        const FVector3 p = *mesh->GetVertexPtr(v);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << v;
    }
    ZBWiiCable* free = kit->NewCable("Free");
    Frames(free, 3);
    EXPECT_EQ(MeshOf(free), nullptr);
    EXPECT_EQ(free->GetElapsedTime(), 0.0f);
}

TEST_F(CableHoseTest, TwoRunsGiveTheSameHoseToTheBit) {
    std::vector<float> runs[2];
    for (std::vector<float>& run : runs) {
        ZBWiiCable* cable = Hose(FVector2(-2.0f, 7.0f), FVector2(1.0f, 4.0f));
        Frames(cable, 40);
        FMesh* mesh = MeshOf(cable);
        ASSERT_NE(mesh, nullptr);
        for (int v = 0; v < 28; v++) {
            const FVector3 p = *mesh->GetVertexPtr(v);
            run.insert(run.end(), {p.x, p.y, p.z});
        }
        world->level->Empty();
    }
    EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace zbwiicablehosetest
