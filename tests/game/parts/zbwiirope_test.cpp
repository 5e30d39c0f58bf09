// The rope from the disc's storage in the part scene: its slots, model and
// values; the chain laid between its ends (segments, bodies, overlap boxes,
// joints and angle), coinciding ends, the free end held within reach; the
// connected-ends count; the tube meshes and that rebuilding them allocates
// nothing; laying with the pointer and holding a tied part; hiding and
// destroying; and runs on the real device: a crate hanging from a hook,
// loads that break the chain, fire and laser cuts, tear sounds and Stop
// joining the pieces again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/export.h"
#include "engine/core/name.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/joint.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiihook.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/gameharness.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"
#include "tools/zblevelfile.h"

namespace zbwiiropetest {

constexpr float kPi = 3.14159265f;

struct RopeScene : PartScene {
    explicit RopeScene(uint32_t gravity = 0) : PartScene(gravity) {
        UseDiscStorage("Parts/rope.ovs");
        UseDiscStorage("Parts/hook.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
        TestJournal::Get().Clear();
    }
    ZBWiiRope* Rope() { return static_cast<ZBWiiRope*>(Spawn("ZBWiiRope", 0, 0)); }
    ZBWiiHook* Hook(const FVector2& at) {
        ZBWiiHook* hook = static_cast<ZBWiiHook*>(Spawn("ZBWiiHook", 0, 0));
        if (hook) hook->SetPosition(FVector3(at.x, at.y, 0.0f));
        return hook;
    }
    // A small fixed part with a free "Rope" slot (slot 0) at its centre.
    ZBWiiPart* Anchor(const FVector2& at) {
        ZBWiiPart* part = Block(at, FVector2(0.05f, 0.05f));
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        return part;
    }
    // A loose box with a free "Rope" slot (slot 0) at its centre.
    ZBWiiPart* Crate(const FVector2& at, float half, float density) {
        ZBWiiPart* part = LooseBox(at, FVector2(half, half), density);
        part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        return part;
    }
    // Joined on both sides, as the modes and the level reader join an end.
    static void Join(ZBWiiRope* rope, int ropeSlot, ZBWiiPart* part, int partSlot) {
        EXPECT_EQ(part->Connect(partSlot, ropeSlot, rope, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(rope->Connect(ropeSlot, partSlot, part, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // A rope between two anchors.
    ZBWiiRope* Between(const FVector2& a, const FVector2& b, int32_t type = 0) {
        ZBWiiRope* rope = Rope();
        if (type) rope->SetType(type);
        Join(rope, rope->GetSlotA(), Anchor(a), 0);
        Join(rope, rope->GetSlotB(), Anchor(b), 0);
        return rope;
    }
};

FSkeleton* SkeletonOf(ZBWiiRope* rope) { return rope->GetSkeletalInstance()->GetSkeleton(); }
FPhysicsSetup* SetupOf(ZBWiiRope* rope) { return rope->GetSkeletalInstance()->GetPhysicsSetup(); }

FVector3 Through(const FMatrix4& m, const FVector3& p) {
    FVector3 out;
    FtVec3TransformCoord(&out, &p, &m);
    return out;
}
// Where a point of a bone's frame lies in the world, on the skeleton given.
FVector3 BoneWorld(ZBWiiRope* rope, FSkeleton* skeleton, int bone, const FVector3& p) {
    const FMatrix4 local = skeleton->GetBoneTransform(bone);
    FMatrix4 placed;
    const FMatrix4 world = rope->GetTransform();
    FtMatrixMultiply(&placed, &local, &world);
    return Through(placed, p);
}

// The tear sounds the device was asked to play.
int Tears() {
    int count = 0;
    for (const std::string& call : TestJournal::Get().calls) {
        if (call.find("PlaySound(RopeTearSample,") != std::string::npos) count++;
    }
    return count;
}

std::vector<std::pair<int, int>> Pieces(ZBWiiRope* rope) {
    std::vector<std::pair<int, int>> pieces;
    for (int k = 0; k < ZBWiiRope::PIECE_COUNT; k++) {
        const ZBWiiRope::Piece& piece = rope->GetPiece(k);
        if (piece.Shown) pieces.emplace_back(piece.FirstBone, piece.LastBone);
    }
    return pieces;
}

using PieceList = std::vector<std::pair<int, int>>;

bool Finite(const FVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ---- built from the disc -------------------------------------------------------------------

TEST(RopeTest, IsBuiltWithTwoRopeEndsItsTubePartsAndItsFireAndLaserValues) {
    RopeScene scene;
    ZBWiiRope* rope = scene.Rope();
    ASSERT_NE(rope, nullptr);
    ASSERT_EQ(rope->GetConnectSlotCount(), 2);
    for (int slot : {rope->GetSlotA(), rope->GetSlotB()}) {
        EXPECT_EQ(rope->GetConnectSlotSystem(slot), FName("Rope"));
        EXPECT_EQ(rope->GetConnectSlotType(slot), uint32_t(ZBWiiPart::SLOT_PLUG));
        EXPECT_EQ(rope->GetConnectSlotTagID(slot), -1);
        EXPECT_EQ(rope->GetConnectSlotExtra(slot), -1);
    }
    EXPECT_EQ(rope->GetSlotA(), 0);
    EXPECT_EQ(rope->GetSlotB(), 1);
    EXPECT_NE(rope->GetRopeShader(), nullptr);
    EXPECT_NE(rope->GetRopeMaterial(), nullptr);
    EXPECT_NE(rope->GetTearSample().Sound, nullptr);
    EXPECT_NE(rope->GetDescription(), nullptr);
    EXPECT_EQ(rope->GetInflateFactor(), 0.5f);
    EXPECT_TRUE(rope->IsConnecting(nullptr));
    EXPECT_EQ(rope->GetEntityFlags() & 0x300400u, 0x300400u);
    EXPECT_EQ(rope->GetEntityPhysicsFlags() & 0x300u, 0x300u);

    // The model made in code: eight tube parts on the rope's shader, hidden.
    ASSERT_NE(rope->GetModel(), nullptr);
    ASSERT_TRUE(rope->GetModel()->IsKindOf(FSkeletalModel::StaticGetClass()));
    ASSERT_NE(rope->GetSkeletalInstance(), nullptr);
    ASSERT_EQ(rope->GetModel()->GetPartCount(0), ZBWiiRope::PIECE_COUNT);
    for (int k = 0; k < ZBWiiRope::PIECE_COUNT; k++) {
        char name[16];
        std::snprintf(name, sizeof name, "RopePart%02d", k);
        EXPECT_EQ(rope->GetModel()->FindPart(0, FName(name)), k);
        EXPECT_EQ(rope->GetModel()->GetPart(0, k)->GetShader(), rope->GetRopeShader());
        EXPECT_EQ(rope->GetModel()->GetPart(0, k)->GetMesh(), rope->GetPiece(k).Mesh);
        EXPECT_FALSE(rope->GetModelInstance()->GetPart(0, k)->GetPartFlags() & FModel::PART_VISIBLE) << k;
        EXPECT_FALSE(rope->GetPiece(k).Shown);
    }
    // One laser target; nine fire points of radius 0.25, off until the run.
    ASSERT_EQ(rope->GetSystemValue(FName("LaserSystem")), rope->GetLaserValue());
    ASSERT_EQ(rope->GetLaserValue()->GetReceiverShapeCount(), 1);
    EXPECT_EQ(rope->GetLaserValue()->GetReceiverShape(0), rope->GetLaserHit());
    EXPECT_FALSE(rope->GetLaserHit()->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED);
    ASSERT_EQ(rope->GetSystemValue(FName("FireSystem")), rope->GetFireValue());
    ASSERT_EQ(rope->GetFireValue()->GetReceiverShapeCount(), ZBWiiRope::FIRE_POINT_COUNT);
    for (int i = 0; i < ZBWiiRope::FIRE_POINT_COUNT; i++) {
        EXPECT_EQ(rope->GetFireValue()->GetReceiverShape(i), rope->GetFirePoint(i));
        EXPECT_EQ(rope->GetFirePoint(i)->GetRadius(), 0.25f);
        EXPECT_EQ(rope->GetFirePoint(i)->GetShapeFlags(), 0u);
        EXPECT_EQ(rope->GetFirePoint(i)->GetShapeData(), rope->GetFireData(i));
    }
}

// ---- the chain -----------------------------------------------------------------------------

TEST(RopeTest, TheChainIsCutIntoSegmentsOfAboutHalfAUnitBetweenItsEnds) {
    const struct {
        const char* name;
        FVector2 b;     // the second end, from the first at (-2, 6)
        bool tied;      // the second end tied to a part (else the pending end)
        int32_t type;
        int segments;
        float length;   // of a segment
        float angle;
    } cases[] = {
        {"short", {0.3f, 0.0f}, true, 0, 1, 0.3f, 0.0f},
        {"just under one", {0.99f, 0.0f}, true, 0, 1, 0.99f, 0.0f},
        {"one", {1.0f, 0.0f}, true, 0, 2, 0.5f, 0.0f},
        {"two point seven", {2.7f, 0.0f}, true, 0, 5, 0.54f, 0.0f},
        {"helicopter", {2.7f, 0.0f}, true, 1, 2, 1.35f, 0.0f},
        {"tied never shortened", {6.0f, 0.0f}, true, 0, 12, 0.5f, 0.0f},
        {"free end held at four", {0.0f, -10.0f}, false, 0, 8, 0.5f, 1.5f * kPi},
        {"up right", {1.5f, 1.5f}, false, 0, 4, 0.5303301f, 0.25f * kPi},
        {"up left", {-1.5f, 1.5f}, false, 0, 4, 0.5303301f, 0.75f * kPi},
        {"down left", {-1.5f, -1.5f}, false, 0, 4, 0.5303301f, 1.25f * kPi},
        {"down right", {1.5f, -1.5f}, false, 0, 4, 0.5303301f, 1.75f * kPi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RopeScene scene;
        const FVector2 a(-2.0f, 6.0f);
        ZBWiiRope* rope = scene.Rope();
        ASSERT_NE(rope, nullptr);
        if (c.type) rope->SetType(c.type);
        const FVector2 far(a.x + c.b.x, a.y + c.b.y);
        if (!c.tied) rope->SetPendingEnd(FVector3(far.x, far.y, 0.0f));
        RopeScene::Join(rope, rope->GetSlotA(), scene.Anchor(a), 0);
        if (c.tied) RopeScene::Join(rope, rope->GetSlotB(), scene.Anchor(far), 0);
        const int n = c.segments;
        const float l = c.length;
        EXPECT_NEAR(rope->GetSegmentLength(), l, 1e-5f);
        EXPECT_NEAR(rope->GetPosition().x, a.x, 1e-6f);
        EXPECT_NEAR(rope->GetPosition().y, a.y, 1e-6f);

        // Bones: the root turned by the angle, each child one segment on.
        FSkeleton* skeleton = SkeletonOf(rope);
        ASSERT_EQ(skeleton->GetBoneCount(), n);
        EXPECT_EQ(skeleton->GetBone(0)->GetName(), FName("RootBone"));
        const FMatrix4 root = skeleton->GetBone(0)->GetTransform();
        EXPECT_NEAR(root.m[0][0], std::cos(c.angle), 1e-5f);
        EXPECT_NEAR(root.m[1][0], std::sin(c.angle), 1e-5f);
        for (int i = 1; i < n; i++) {
            char name[24];
            std::snprintf(name, sizeof name, "ChildBone%02d", i - 1);
            EXPECT_EQ(skeleton->GetBone(i)->GetName(), FName(name)) << i;
            const FMatrix4 local = skeleton->GetBone(i)->GetTransform();
            EXPECT_NEAR(local.m[0][3], l, 1e-6f) << i;
            EXPECT_EQ(local.m[1][3], 0.0f) << i;
        }
        // The chain ends where the second end is (or 4 from the first).
        FVector2 expected = far;
        if (!c.tied && c.b.Magnitude() > 4.0f) {
            const float scale = 4.0f / c.b.Magnitude();
            expected = FVector2(a.x + c.b.x * scale, a.y + c.b.y * scale);
        }
        const FVector3 end = BoneWorld(rope, skeleton, n - 1, FVector3(l, 0.0f, 0.0f));
        EXPECT_NEAR(end.x, expected.x, 1e-4f);
        EXPECT_NEAR(end.y, expected.y, 1e-4f);

        // Bodies: a rectangle L long and 0.25 thick, with an overlap box
        // that leaves out the fifth of an end segment nearest its part.
        FPhysicsSetup* setup = SetupOf(rope);
        ASSERT_EQ(setup->GetBodyCount(), n);
        for (int i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(setup->GetBoneIndex(i), i);
            EXPECT_EQ(setup->GetBodyFlags(i), 0u);
            EXPECT_EQ(setup->GetMaterial(i), rope->GetRopeMaterial());
            FGeometry* geometry = setup->GetGeometry(i);
            ASSERT_NE(geometry, nullptr);
            ASSERT_EQ(geometry->GetShapeCount(), n > 1 ? 2 : 1);
            ASSERT_EQ(geometry->GetShape(0)->Type, FGeometry::TYPE_RECTANGLE);
            const auto* body = static_cast<const FGeometry::RectangleShape*>(geometry->GetShape(0));
            EXPECT_EQ(body->Flags, 0);
            EXPECT_NEAR(body->Position.x, 0.5f * l, 1e-6f);
            EXPECT_EQ(body->Position.y, 0.0f);
            EXPECT_NEAR(body->HalfSize.x, 0.5f * l, 1e-6f);
            EXPECT_EQ(body->HalfSize.y, 0.125f);
            if (n == 1) continue;
            ASSERT_EQ(geometry->GetShape(1)->Type, FGeometry::TYPE_BOX);
            const auto* box = static_cast<const FGeometry::BoxShape*>(geometry->GetShape(1));
            EXPECT_EQ(box->Flags, FGeometry::SHAPE_OVERLAP);
            const float from = i == 0 ? 0.8f * l : 0.0f;
            const float to = i == n - 1 ? 0.2f * l : l;
            EXPECT_NEAR(box->Position.x - box->HalfSize.x, from, 1e-5f);
            EXPECT_NEAR(box->Position.x + box->HalfSize.x, to, 1e-5f);
            EXPECT_EQ(box->HalfSize.y, 0.125f);
            EXPECT_EQ(box->HalfSize.z, 0.125f);
            EXPECT_EQ(box->Rotation.w, 1.0f);
        }
        // Joints: each from the end of a segment to the start of the next,
        // breakable at 15000 on a placed rope.
        ASSERT_EQ(setup->GetJointCount(), n - 1);
        for (int i = 0; i + 1 < n; i++) {
            SCOPED_TRACE(i);
            FPhysicsSetup::Joint* joint = setup->GetJoint(i);
            ASSERT_EQ(joint->Type, FPhysicsSetup::JOINT_REVOLUTE);
            EXPECT_EQ(joint->BodyIndices[0], i);
            EXPECT_EQ(joint->BodyIndices[1], i + 1);
            EXPECT_NEAR(joint->Anchors[0].x, l, 1e-6f);
            EXPECT_EQ(joint->Anchors[0].y, 0.0f);
            EXPECT_EQ(joint->Anchors[1].x, 0.0f);
            EXPECT_EQ(joint->JointFlags, c.type == 0 ? uint32_t(FPhysicsSetup::JOINT_PASS_1) : 0u);
            if (c.type == 0) {
                EXPECT_EQ(joint->MaxForce, 15000.0f);
            }
        }
        EXPECT_EQ(Pieces(rope), (std::vector<std::pair<int, int>>{{0, n - 1}}));
    }
}

TEST(RopeTest, EndsThatCoincideGiveOneShortSegmentAlongXAndNoNumberThatIsNot) {
    RopeScene scene;
    ZBWiiRope* rope = scene.Rope();
    // Two rope slots at one point of one part.
    ZBWiiPart* anchor = scene.Anchor(FVector2(1.0f, 5.0f));
    anchor->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
    RopeScene::Join(rope, rope->GetSlotA(), anchor, 0);
    RopeScene::Join(rope, rope->GetSlotB(), anchor, 1);
    FSkeleton* skeleton = SkeletonOf(rope);
    ASSERT_EQ(skeleton->GetBoneCount(), 1);
    EXPECT_EQ(rope->GetSegmentLength(), ZBWiiRope::MIN_LENGTH);
    const FMatrix4 root = skeleton->GetBone(0)->GetTransform();
    EXPECT_EQ(root.m[0][0], 1.0f);
    EXPECT_EQ(root.m[1][0], 0.0f);
    FMesh* mesh = rope->GetPiece(0).Mesh;
    ASSERT_EQ(mesh->GetVertexCount(), 16u);
    for (uint32_t v = 0; v < mesh->GetVertexCount(); v++) EXPECT_TRUE(Finite(*mesh->GetVertexPtr(int(v)))) << v;

    // A pending end on the connected end: the same.
    ZBWiiRope* laid = scene.Rope();
    laid->SetPendingEnd(FVector3(-3.0f, 5.0f, 0.0f));
    RopeScene::Join(laid, laid->GetSlotA(), scene.Anchor(FVector2(-3.0f, 5.0f)), 0);
    EXPECT_EQ(laid->GetSegmentLength(), ZBWiiRope::MIN_LENGTH);
    EXPECT_EQ(SkeletonOf(laid)->GetBone(0)->GetTransform().m[0][0], 1.0f);
}

TEST(RopeTest, EachEndCountsOnceAndTheMeshesEmptyWhenNoEndIsLeft) {
    RopeScene scene;
    ZBWiiRope* rope = scene.Rope();
    ZBWiiPart* a = scene.Anchor(FVector2(-2.0f, 5.0f));
    ZBWiiPart* b = scene.Anchor(FVector2(0.0f, 5.0f));
    // Connecting one end already builds a rope to the pending end.
    rope->SetPendingEnd(FVector3(-2.0f, 3.0f, 0.0f));
    RopeScene::Join(rope, rope->GetSlotA(), a, 0);
    EXPECT_EQ(rope->GetConnectedEnds(), 1u);
    EXPECT_EQ(SkeletonOf(rope)->GetBoneCount(), 4);
    EXPECT_GT(rope->GetPiece(0).Mesh->GetVertexCount(), 0u);
    EXPECT_TRUE(rope->GetModelInstance()->GetPart(0, 0)->GetPartFlags() & FModel::PART_VISIBLE);
    // The same end again changes nothing.
    EXPECT_EQ(rope->Connect(rope->GetSlotA(), 0, a, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(rope->GetConnectedEnds(), 1u);
    EXPECT_TRUE(rope->IsConnecting(nullptr));
    RopeScene::Join(rope, rope->GetSlotB(), b, 0);
    EXPECT_EQ(rope->GetConnectedEnds(), 2u);
    EXPECT_FALSE(rope->IsConnecting(nullptr));
    EXPECT_EQ(SkeletonOf(rope)->GetBoneCount(), 4);

    // Slots the rope does not have, and parts it cannot join.
    EXPECT_EQ(rope->Connect(2, 0, b, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(rope->Connect(-1, 0, b, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(rope->Disconnect(5), 0);
    ZBWiiPart* logic = scene.Block(FVector2(3.0f, 5.0f), FVector2(0.1f, 0.1f));
    logic->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Logic"), -1);
    EXPECT_EQ(rope->Connect(rope->GetSlotB(), 0, logic, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(rope->GetConnectSlotPart(rope->GetSlotB()), b);

    DetachBothSides(rope, rope->GetSlotB());
    EXPECT_EQ(rope->GetConnectedEnds(), 1u);
    EXPECT_GT(rope->GetPiece(0).Mesh->GetVertexCount(), 0u);
    DetachBothSides(rope, rope->GetSlotA());
    EXPECT_EQ(rope->GetConnectedEnds(), 0u);
    EXPECT_TRUE(rope->IsConnecting(nullptr));
    for (int k = 0; k < ZBWiiRope::PIECE_COUNT; k++) {
        EXPECT_EQ(rope->GetPiece(k).Mesh->GetVertexCount(), 0u) << k;
        EXPECT_FALSE(rope->GetModelInstance()->GetPart(0, k)->GetPartFlags() & FModel::PART_VISIBLE) << k;
        EXPECT_FALSE(rope->GetModel()->GetPart(0, k)->GetPartFlags() & FModel::PART_VISIBLE) << k;
    }
    EXPECT_EQ(a->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_EQ(b->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_FREE));
}

// ---- the tube ------------------------------------------------------------------------------

TEST(RopeTest, TheTubeHasEightVerticesARingAndARingAQuarterUnitApart) {
    const struct {
        float length;
        int rings;
        float segment;
    } cases[] = {{2.1f, 9, 0.525f}, {0.3f, 2, 0.3f}, {0.45f, 2, 0.45f}, {3.3f, 14, 0.55f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        RopeScene scene;
        ZBWiiRope* rope = scene.Between(FVector2(-2.0f, 5.0f), FVector2(-2.0f + c.length, 5.0f));
        FMesh* mesh = rope->GetPiece(0).Mesh;
        const uint32_t r = uint32_t(c.rings);
        ASSERT_EQ(mesh->GetVertexCount(), 8 * r);
        ASSERT_EQ(mesh->GetFaceCount(), 14 * (r - 1));
        EXPECT_EQ(mesh->GetMeshFlags() & 0x30003u, 0x30003u);
        const int normalChannel = mesh->FindChannel(FMesh::UsageNormal, 0, -1);
        const int coordChannel = mesh->FindChannel(FMesh::UsageTexCoord, 0, -1);
        ASSERT_GE(normalChannel, 0);
        ASSERT_GE(coordChannel, 0);
        FMesh::Attribute* normals = mesh->GetChannel(normalChannel)->GetAttributes();
        FMesh::Attribute* coords = mesh->GetChannel(coordChannel)->GetAttributes();
        EXPECT_EQ(normals->GetKind(), uint32_t(FMesh::KIND_FLOAT3));
        EXPECT_EQ(coords->GetKind(), uint32_t(FMesh::KIND_FLOAT2));
        ASSERT_EQ(normals->GetCount(), 8 * r);
        ASSERT_EQ(coords->GetCount(), 8 * r);
        const FVector3* n = static_cast<const FVector3*>(normals->GetAttributePtr());
        const float* uv = static_cast<const float*>(coords->GetAttributePtr());
        // A straight rope along +x: rings around the x axis, in the rope's
        // own frame (its origin the first end).
        for (uint32_t j = 0; j < r; j++) {
            for (uint32_t k = 0; k < 8; k++) {
                const uint32_t v = 8 * j + k;
                const FVector3 p = *mesh->GetVertexPtr(int(v));
                EXPECT_NEAR(n[v].Magnitude(), 1.0f, 1e-5f) << v;
                EXPECT_NEAR(n[v].x, 0.0f, 1e-5f) << v;
                // Rings from the first end to the second, evenly along the
                // tube as far as its spline's length samples tell.
                EXPECT_NEAR(p.x, c.length * float(j) / float(r - 1), 0.05f) << v;
                if (j == 0) {
                    EXPECT_NEAR(p.x, 0.0f, 1e-5f) << v;
                } else {
                    EXPECT_GT(p.x, mesh->GetVertexPtr(int(v - 8))->x) << v;
                }
                if (j == r - 1) {
                    EXPECT_NEAR(p.x, c.length, 1e-4f) << v;
                }
                EXPECT_NEAR(std::sqrt(p.y * p.y + p.z * p.z), 0.0625f, 1e-5f) << v;
                EXPECT_NEAR(p.y, 0.0625f * n[v].y, 1e-5f) << v;
                EXPECT_NEAR(uv[2 * v], float(k) / 7.0f, 1e-5f) << v;
                // v runs by the segment length, not the distance along the tube.
                EXPECT_NEAR(uv[2 * v + 1], float(j) * c.segment, 1e-5f) << v;
            }
            // The eighth vertex closes the ring on the first.
            EXPECT_NEAR((*mesh->GetVertexPtr(int(8 * j + 7)) - *mesh->GetVertexPtr(int(8 * j))).Magnitude(), 0.0f,
                        1e-5f);
        }
        const uint32_t* index = mesh->GetFaceIndices()->GetIndexPtr();
        const uint32_t first[6] = {0, 1, 8, 1, 9, 8};
        for (int i = 0; i < 6; i++) EXPECT_EQ(index[i], first[i]) << i;
        const uint32_t lastFace = 14 * (r - 1) - 1;
        const uint32_t base = 8 * (r - 2) + 6;
        EXPECT_EQ(index[3 * lastFace], base + 1);
        EXPECT_EQ(index[3 * lastFace + 1], base + 9);
        EXPECT_EQ(index[3 * lastFace + 2], base + 8);
    }
}

TEST(RopeTest, RebuildingATubeOfTheSameRingCountAllocatesNothing) {
    RopeScene scene;
    ZBWiiRope* rope = scene.Between(FVector2(-3.0f, 5.0f), FVector2(0.5f, 5.0f));
    rope->UpdateMeshes();
    FMesh* mesh = rope->GetPiece(0).Mesh;
    const FVector3* vertices = mesh->GetVertexPtr(0);
    const long before = scene.harness->memory.m_Allocs.load();
    rope->UpdateMeshes();
    rope->UpdateMeshes();
    EXPECT_EQ(scene.harness->memory.m_Allocs.load(), before);
    EXPECT_EQ(mesh->GetVertexPtr(0), vertices);
    // A longer rope needs more rings: then the mesh grows.
    rope->SetPendingEnd(FVector3(0.0f, 0.0f, 0.0f));
    ZBWiiPart* b = rope->GetConnectSlotPart(rope->GetSlotB());
    b->SetPosition(FVector3(0.9f, 5.0f, 0.0f));
    rope->UpdateRopeGeometry();
    rope->UpdateMeshes();
    EXPECT_EQ(mesh->GetVertexCount(), 8u * (uint32_t(3.9f / 0.25f) + 1));
}


// ---- runs on the device --------------------------------------------------------------------

// A crate hanging 2.7 below a hook on a rope, above the floor.
struct Hanging {
    explicit Hanging(RopeScene& scene, float density = 1.0f) {
        scene.Box();
        hook = scene.Hook(FVector2(0.0f, 7.0f));
        crate = scene.Crate(FVector2(0.0f, 7.0f - 0.3f - 2.7f), 0.3f, density);
        rope = scene.Rope();
        RopeScene::Join(rope, rope->GetSlotA(), hook, hook->GetRopeSlot());
        RopeScene::Join(rope, rope->GetSlotB(), crate, 0);
    }
    ZBWiiHook* hook = nullptr;
    ZBWiiPart* crate = nullptr;
    ZBWiiRope* rope = nullptr;
};

TEST(RopeTest, ACrateHangsFromAHookForTheWholeRunAndRunsAlikeTwiceAndInASecondProcess) {
    RopeScene scene;
    Hanging h(scene);
    ASSERT_NE(h.hook, nullptr);
    ASSERT_EQ(SkeletonOf(h.rope)->GetBoneCount(), 5);
    float lowest = 100.0f;
    scene.after = [&](PartTraceRow& row) {
        lowest = std::fmin(lowest, h.crate->GetPosition().y);
        row.Add(int32_t(Pieces(h.rope).size()));
    };
    scene.before = [&](int step) {
        if (step != 0) return;
        // Tied at both ends, the first at the hook (the part further left,
        // then higher) and the second at the crate.
        ASSERT_NE(h.rope->GetFirstEndJoint(), nullptr);
        ASSERT_NE(h.rope->GetSecondEndJoint(), nullptr);
        EXPECT_EQ(h.rope->GetFirstEndJoint()->GetEntity2(), h.hook);
        EXPECT_EQ(h.rope->GetFirstEndJoint()->GetBone1(), 0);
        EXPECT_EQ(h.rope->GetSecondEndJoint()->GetEntity2(), h.crate);
        EXPECT_EQ(h.rope->GetSecondEndJoint()->GetBone1(), 4);
        EXPECT_EQ(h.rope->GetFirstEndJoint()->Flags & 0x5u, 0x5u);
        EXPECT_EQ(h.rope->GetFirstEndJoint()->BreakForce, 15000.0f);
        ASSERT_NE(h.rope->GetRunSkeleton(), nullptr);
        for (int i = 0; i < ZBWiiRope::FIRE_POINT_COUNT; i++) {
            EXPECT_EQ(h.rope->GetFirePoint(i)->GetShapeFlags(), uint32_t(ZBWiiSystemValue::SHAPE_ACTIVE)) << i;
        }
    };
    const PartTrace first = scene.Run(300);
    if (PartScene::HandedToParent(first)) return;
    // Held below the hook all the time, never down on the floor.
    EXPECT_GT(lowest, 3.0f);
    EXPECT_EQ(Tears(), 0);
    EXPECT_EQ(Pieces(h.rope), (std::vector<std::pair<int, int>>{{0, 4}}));
    EXPECT_EQ(h.rope->GetFirstEndJoint(), nullptr);
    EXPECT_EQ(h.rope->GetRunSkeleton(), nullptr);
    EXPECT_EQ(h.rope->GetConnectedEnds(), 2u);
    const PartTrace second = scene.Run(300);
    EXPECT_EQ(first, second) << first.Difference(second);
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

TEST(RopeTest, TheTubeFollowsTheChainThroughTheRun) {
    RopeScene scene;
    scene.Box();
    // A rope between two anchors sags under its own weight.
    ZBWiiRope* rope = scene.Between(FVector2(-2.0f, 6.0f), FVector2(1.0f, 6.0f));
    scene.Start();
    for (int i = 0; i < 60; i++) scene.Step();
    FSkeleton* run = rope->GetRunSkeleton();
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->GetBoneCount(), 6);
    // The run skeleton's bones lie where the device holds the bodies.
    for (int i = 0; i < 6; i++) {
        const FVector3 bone = BoneWorld(rope, run, i, FVector3(0.0f, 0.0f, 0.0f));
        const FVector3 body = scene.Physics()->GetPosition(rope, i);
        EXPECT_NEAR(bone.x, body.x, 1e-3f) << i;
        EXPECT_NEAR(bone.y, body.y, 1e-3f) << i;
    }
    const FVector3 middle = BoneWorld(rope, run, 3, FVector3(0.0f, 0.0f, 0.0f));
    EXPECT_LT(middle.y, 5.95f);
    // The tube is laid through the posed bones.
    rope->PreDraw(0);
    FMesh* mesh = rope->GetPiece(0).Mesh;
    const FMatrix4 world = rope->GetTransform();
    float low = 100.0f;
    for (uint32_t v = 0; v < mesh->GetVertexCount(); v++) low = std::fmin(low, Through(world, *mesh->GetVertexPtr(int(v))).y);
    EXPECT_LT(low, middle.y);
    EXPECT_GT(low, middle.y - 0.2f);
    scene.Stop();
}

int ClearedJoints(ZBWiiRope* rope) {
    FSkeletalModelInstance* instance = rope->GetSkeletalInstance();
    int cleared = 0;
    for (int i = 0; i < instance->GetJointSlotCount(); i++) cleared += instance->GetJointSlot(i) ? 0 : 1;
    return cleared;
}

TEST(RopeTest, ALoadPastTheBreakForceTearsTheRopeAndOneAtRestDoesNot) {
    // A crate of 0.36 square units: density 1 weighs next to nothing, 60000
    // far more than the joints hold.
    for (const float density : {1.0f, 60000.0f}) {
        SCOPED_TRACE(density);
        RopeScene scene;
        Hanging h(scene, density);
        int broken = 0;
        float y = 0.0f;
        scene.after = [&](PartTraceRow&) {
            broken = std::max(broken, ClearedJoints(h.rope));
            y = h.crate->GetPosition().y;
        };
        scene.Run(120);
        if (density > 1.0f) {
            EXPECT_LT(y, 1.0f);
        } else {
            EXPECT_GT(y, 3.0f);
            EXPECT_EQ(broken, 0);
        }
        // Every torn chain joint was heard once; torn end joints are silent.
        EXPECT_EQ(Tears(), broken);
    }
}

// A rope of six segments between two anchors 3 apart, loaded in the run:
// its chain joints as the device holds them, its pieces, the tear sounds of
// the run and where its load lies.
struct Loaded {
    Loaded(RopeScene& scene, float crateDensity) {
        scene.Box();
        rope = scene.Between(FVector2(-1.5f, 4.0f), FVector2(1.5f, 4.0f));
        if (crateDensity > 0.0f) crate = scene.Crate(FVector2(0.0f, 5.0f), 0.3f, crateDensity);
        scene.before = [this, &scene](int step) {
            if (step == 0) tearsBefore = Tears();
            if (step >= pullFrom && step < pullUntil) {
                scene.Physics()->AddForce(rope, 3, FVector3(0.0f, -pull, 0.0f), 0);
            }
        };
        scene.after = [this](PartTraceRow& row) {
            joints.clear();
            FSkeletalModelInstance* instance = rope->GetSkeletalInstance();
            for (int i = 0; i < instance->GetJointSlotCount(); i++) joints.push_back(instance->GetJointSlot(i) != nullptr);
            ends = (rope->GetFirstEndJoint() ? 1 : 0) + (rope->GetSecondEndJoint() ? 1 : 0);
            pieces = Pieces(rope);
            tears = Tears() - tearsBefore;
            if (crate) y = crate->GetPosition().y;
            row.Add(int32_t(pieces.size()));
            row.Add(int32_t(tears));
        };
    }
    ZBWiiRope* rope = nullptr;
    ZBWiiPart* crate = nullptr;
    float pull = 0.0f;  // downwards on the chain's fourth body
    int pullFrom = 0, pullUntil = 0;
    int tearsBefore = 0;
    // As the last step left them.
    std::vector<bool> joints;
    int ends = 0;
    PieceList pieces;
    int tears = 0;
    float y = 0.0f;
};

TEST(RopeTest, ALoadPastTheBreakForceTearsTheChainBesideItAndALoadAtRestTearsNothing) {
    const std::vector<bool> whole(5, true);
    if (!PartScene::IsTraceChild()) {
        // A crate of 10.8 mass units dropped onto the middle comes to rest on
        // the sagging rope; a pull of 20000 on one chain body for one step,
        // shared by the joints on its two sides, stays below the break
        // force; neither tears it.
        const struct {
            float density, pull;
        } kHolds[] = {{30.0f, 0.0f}, {0.0f, 20000.0f}};
        for (const auto& c : kHolds) {
            SCOPED_TRACE(c.pull);
            RopeScene scene;
            Loaded load(scene, c.density);
            load.pull = c.pull;
            load.pullFrom = 10;
            load.pullUntil = 11;
            scene.Run(90);
            EXPECT_EQ(load.joints, whole);
            EXPECT_EQ(load.ends, 2);
            EXPECT_EQ(load.pieces, (PieceList{{0, 5}}));
            EXPECT_EQ(load.tears, 0);
            if (load.crate) {
                EXPECT_GT(load.y, 3.0f);
                EXPECT_LT(load.y, 4.5f);
            }
        }
    }
    // A pull of 40000 for one step tears the joint after the pulled body:
    // two pieces, one tear heard, both ends still tied; alike twice and in a
    // second process.
    RopeScene scene;
    Loaded load(scene, 0.0f);
    load.pull = 40000.0f;
    load.pullFrom = 10;
    load.pullUntil = 11;
    const PartTrace first = scene.Run(90);
    if (PartScene::HandedToParent(first)) return;
    EXPECT_EQ(load.joints, (std::vector<bool>{true, true, true, false, true}));
    EXPECT_EQ(load.ends, 2);
    EXPECT_EQ(load.pieces, (PieceList{{0, 3}, {4, 5}}));
    EXPECT_EQ(load.tears, 1);
    const PartTrace second = scene.Run(90);
    EXPECT_EQ(first.Difference(second), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
    // Stop joined the rope again.
    EXPECT_EQ(Pieces(load.rope), (PieceList{{0, 5}}));
}

// A rope of five segments between two anchors, running: its pieces, the
// tear sounds, and what each cut did.
struct Cutting {
    explicit Cutting(RopeScene& scene) {
        scene.Box();
        rope = scene.Between(FVector2(-2.0f, 6.0f), FVector2(0.7f, 6.0f));
        scene.Start();
        scene.Step();
        instance = rope->GetSkeletalInstance();
    }
    // The joint slots the device filled, in set-up order.
    std::vector<bool> Joints() const {
        std::vector<bool> joints;
        for (int i = 0; i < instance->GetJointSlotCount(); i++) joints.push_back(instance->GetJointSlot(i) != nullptr);
        return joints;
    }
    // One tick of the rope with the point's heat, reached or not.
    void Burn(int point, float heat, bool reached = true) {
        rope->GetFirePoint(point)->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE |
                                                 (reached ? ZBWiiSystemValue::SHAPE_REACHED : 0u));
        rope->GetFireData(point)->Heat = heat;
        rope->Tick(1.0f / 60.0f, nullptr, 0);
    }
    void Laser(int32_t body) {
        rope->GetLaserHit()->BodyIndex = body;
        rope->GetLaserHit()->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
        rope->Tick(1.0f / 60.0f, nullptr, 0);
    }
    ZBWiiRope* rope = nullptr;
    FSkeletalModelInstance* instance = nullptr;
};

TEST(RopeTest, FireBurnsTheRopeThroughAtAPointWithHeatOfSevenTenths) {
    RopeScene scene;
    Cutting cut(scene);
    ASSERT_EQ(cut.Joints(), (std::vector<bool>{true, true, true, true}));
    // Not reached, or short of 0.7: nothing; the heat is spent each step.
    cut.Burn(2, 0.9f, false);
    cut.Burn(2, 0.69f);
    EXPECT_EQ(cut.Joints(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(cut.rope->GetFireData(2)->Heat, 0.0f);
    cut.rope->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_EQ(cut.Joints(), (std::vector<bool>{true, true, true, true}));
    // 0.7 at point 2 burns the joint before bone 2: two pieces and a tear.
    cut.Burn(2, 0.7f);
    EXPECT_EQ(cut.Joints(), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(Pieces(cut.rope), (PieceList{{0, 1}, {2, 4}}));
    EXPECT_EQ(Tears(), 1);
    EXPECT_EQ(cut.rope->GetFireData(2)->Heat, 0.0f);
    // The points at the ends free the rope from its parts, silently and
    // without a new piece; the point after the last segment lies half a
    // segment along it.
    const FVector3 last = BoneWorld(cut.rope, cut.rope->GetRunSkeleton(), 4, FVector3(0.5f, 0.0f, 0.0f));
    cut.Burn(0, 1.0f);
    EXPECT_EQ(cut.rope->GetFirstEndJoint(), nullptr);
    cut.Burn(5, 1.0f);
    EXPECT_EQ(cut.rope->GetSecondEndJoint(), nullptr);
    const FMatrix4& placed = cut.rope->GetFirePoint(5)->GetTransform();
    EXPECT_NEAR(placed.m[0][3], last.x, 1e-4f);
    EXPECT_NEAR(placed.m[1][3], last.y, 1e-4f);
    EXPECT_EQ(Tears(), 1);
    EXPECT_EQ(Pieces(cut.rope), (PieceList{{0, 1}, {2, 4}}));
    // Points past the chain's end do nothing.
    cut.Burn(7, 5.0f);
    EXPECT_EQ(cut.Joints(), (std::vector<bool>{true, false, true, true}));
    // The tube splits with the chain: the second tube starts at bone 2.
    cut.rope->UpdateMeshes();
    FMesh* second = cut.rope->GetPiece(1).Mesh;
    ASSERT_GT(second->GetVertexCount(), 0u);
    FVector3 centre(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 8; k++) centre = centre + *second->GetVertexPtr(k) * 0.125f;
    const FVector3 start = BoneWorld(cut.rope, cut.rope->GetRunSkeleton(), 2, FVector3(0.0f, 0.0f, 0.0f));
    const FVector3 at = Through(cut.rope->GetTransform(), centre);
    EXPECT_NEAR(at.x, start.x, 0.02f);
    EXPECT_NEAR(at.y, start.y, 0.02f);
    scene.Stop();
    // Stop joins the rope into one piece again.
    EXPECT_EQ(Pieces(cut.rope), (PieceList{{0, 4}}));
    for (int i = 0; i < ZBWiiRope::FIRE_POINT_COUNT; i++) {
        EXPECT_EQ(cut.rope->GetFirePoint(i)->GetShapeFlags(), uint32_t(ZBWiiSystemValue::SHAPE_ACTIVE));
    }
}

TEST(RopeTest, ALaserCutsTheJointEndingAtTheBodyItHits) {
    RopeScene scene;
    Cutting cut(scene);
    // The first body, and bodies the chain does not have, cut nothing.
    for (int32_t body : {0, 5, 99, -1}) {
        cut.Laser(body);
        EXPECT_FALSE(cut.rope->GetLaserHit()->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED) << body;
    }
    EXPECT_EQ(cut.Joints(), (std::vector<bool>{true, true, true, true}));
    cut.Laser(3);
    EXPECT_EQ(cut.Joints(), (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(Pieces(cut.rope), (PieceList{{0, 2}, {3, 4}}));
    cut.Laser(1);
    EXPECT_EQ(Pieces(cut.rope), (PieceList{{0, 0}, {1, 2}, {3, 4}}));
    EXPECT_EQ(Tears(), 2);
    scene.Stop();
    EXPECT_EQ(Pieces(cut.rope), (PieceList{{0, 4}}));
}

TEST(RopeTest, AHelicoptersRopeIgnoresFireAndLasers) {
    RopeScene scene;
    scene.Box();
    ZBWiiRope* rope = scene.Between(FVector2(-2.0f, 6.0f), FVector2(0.7f, 6.0f), ZBWiiRope::TYPE_HELICOPTER);
    scene.Start();
    scene.Step();
    ASSERT_NE(rope->GetFirstEndJoint(), nullptr);
    EXPECT_FALSE(rope->GetFirstEndJoint()->Flags & FRevoluteJoint2D::FLAG_BREAKABLE);
    rope->GetFirePoint(1)->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED);
    rope->GetFireData(1)->Heat = 5.0f;
    rope->GetLaserHit()->BodyIndex = 1;
    rope->GetLaserHit()->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    rope->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_NE(rope->GetSkeletalInstance()->GetJointSlot(0), nullptr);
    EXPECT_EQ(Pieces(rope), (PieceList{{0, 1}}));
    scene.Stop();
}

TEST(RopeTest, MoreBreaksThanPiecesLeaveTheLaterPiecesUndrawn) {
    RopeScene scene;
    scene.Box();
    // Twelve segments: eleven chain joints.
    ZBWiiRope* rope = scene.Between(FVector2(-4.0f, 8.0f), FVector2(2.0f, 8.0f));
    scene.Start();
    scene.Step();
    FSkeletalModelInstance* instance = rope->GetSkeletalInstance();
    ASSERT_EQ(instance->GetJointSlotCount(), 11);
    for (int i = 0; i < 11; i++) {
        FJoint* joint = instance->GetJointSlot(i);
        ASSERT_NE(joint, nullptr);
        // The rope's slot holds the joint alone: its report lets it go.
        scene.Physics()->RemoveJoint(joint);
    }
    EXPECT_EQ(Tears(), 11);
    PieceList eight;
    for (int k = 0; k < 8; k++) eight.emplace_back(k, k);
    EXPECT_EQ(Pieces(rope), eight);
    rope->UpdateMeshes();
    scene.Stop();
    EXPECT_EQ(Pieces(rope), (PieceList{{0, 11}}));
}

// ---- laying and moving ---------------------------------------------------------------------

TEST(RopeTest, ATiedPartIsHeldWithinFourUnitsOfTheOtherEnd) {
    RopeScene scene;
    ZBWiiRope* rope = scene.Rope();
    ZBWiiPart* a = scene.Anchor(FVector2(-4.0f, 5.0f));
    ZBWiiPart* b = scene.Anchor(FVector2(-2.0f, 5.0f));
    RopeScene::Join(rope, rope->GetSlotA(), a, 0);
    RopeScene::Join(rope, rope->GetSlotB(), b, 0);
    // Half the diagonal of the part's grid step of 0.25.
    const float slack = 0.5f * std::sqrt(0.125f);
    const struct {
        FVector2 wanted;
        FVector2 result;
    } cases[] = {
        {{6.0f, 5.0f}, {0.0f, 5.0f}},                         // pulled back to 4.0
        {{-4.0f, -3.0f}, {-4.0f, 1.0f}},                      // straight down
        {{-1.0f, 5.0f}, {-1.0f, 5.0f}},                       // within reach
        {{-4.0f + 3.99f + slack, 5.0f}, {0.0f, 5.0f}},        // within 0.02 of reach and slack
        {{-4.0f + 3.97f + slack, 5.0f}, {-4.0f + 3.97f + slack, 5.0f}},  // left for the grid to carry
        {{-4.0f + 4.1f, 5.0f}, {-4.0f + 4.1f, 5.0f}},
        {{-4.0f + 3.95f, 5.0f}, {-4.0f + 3.95f, 5.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted.x);
        FVector2 out(99.0f, 99.0f);
        const float d = rope->GetLimitedPosition(c.wanted, &out, rope->GetSlotB());
        EXPECT_NEAR(d, (c.wanted - FVector2(-4.0f, 5.0f)).Magnitude(), 1e-5f);
        if (c.result.x == c.wanted.x && c.result.y == c.wanted.y) {
            EXPECT_EQ(out.x, c.wanted.x);
            EXPECT_EQ(out.y, c.wanted.y);
        } else {
            EXPECT_NEAR(out.x, c.result.x, 1e-5f);
            EXPECT_NEAR(out.y, c.result.y, 1e-5f);
        }
    }
    // A slot the rope does not have, a negative one, or a position that is
    // no number: nothing written.
    FVector2 untouched(7.0f, 7.0f);
    EXPECT_EQ(rope->GetLimitedPosition(FVector2(9.0f, 5.0f), &untouched, -1), 0.0f);
    EXPECT_EQ(rope->GetLimitedPosition(FVector2(NAN, 5.0f), &untouched, rope->GetSlotB()), 0.0f);
    EXPECT_EQ(untouched.x, 7.0f);

    // Moved through the modes' MoveTo, onto the grid: never more than the
    // reach and the slack's carry away.
    for (float x : {7.0f, 0.3f, 0.1f, -0.1f}) {
        b->MoveTo(FVector2(x, 5.0f));
        const float d = (FVector2(b->GetPosition().x, b->GetPosition().y) - FVector2(-4.0f, 5.0f)).Magnitude();
        EXPECT_LE(d, 4.0f + slack) << x;
    }
    b->MoveTo(FVector2(7.0f, 5.0f));
    EXPECT_FLOAT_EQ(b->GetPosition().x, 0.0f);
    // The rope follows while a player holds the part.
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    player->SetPartCurrent(b, -1);
    rope->PreDraw(0);
    EXPECT_EQ(SkeletonOf(rope)->GetBoneCount(), 8);
    player->SetPartCurrent(nullptr, -1);
    DetachUserData();
}

TEST(RopeTest, ThePendingEndFollowsThePointerAndSnapsToTheNearerFreeRopeSlot) {
    RopeScene scene;
    ZBWiiRope* rope = scene.Rope();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    ASSERT_TRUE(player && other);
    player->SetPartCurrent(rope, -1);
    const FVector2 screen(300.0f, 200.0f);
    const FVector2 world = scene.game->GetWorldFromCursorPos(screen, FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
    ASSERT_TRUE(std::isfinite(world.x) && std::isfinite(world.y));
    RopeScene::Join(rope, rope->GetSlotA(), scene.Anchor(FVector2(world.x - 2.0f, world.y)), 0);
    auto point = [&](ZBWiiUserData* who, float x, float y, const char* name = "IMMPointerPosition") {
        FInputMap::EventArgs args{};
        args.Name = FName(name);
        args.User = who->GetUser();
        args.Vector[0] = x;
        args.Vector[1] = y;
        rope->EventCursorChange(nullptr, &args);
    };
    // No slot near: the end is under the pointer.
    point(player, screen.x, screen.y);
    EXPECT_NEAR(rope->GetPendingEnd().x, world.x, 1e-5f);
    EXPECT_NEAR(rope->GetPendingEnd().y, world.y, 1e-5f);
    EXPECT_EQ(rope->GetPendingEnd().z, 0.0f);
    // Two free slots within 0.4, one connected slot nearer still, and a
    // "Rope" plug: the nearer free slot takes the end.
    scene.Anchor(FVector2(world.x + 0.3f, world.y));
    ZBWiiPart* nearer = scene.Anchor(FVector2(world.x, world.y - 0.2f));
    ZBWiiPart* taken = scene.Anchor(FVector2(world.x + 0.05f, world.y));
    ZBWiiRope* busy = scene.Rope();
    RopeScene::Join(busy, busy->GetSlotA(), taken, 0);
    point(player, screen.x, screen.y);
    EXPECT_NEAR(rope->GetPendingEnd().x, nearer->GetPosition().x, 1e-5f);
    EXPECT_NEAR(rope->GetPendingEnd().y, nearer->GetPosition().y, 1e-5f);
    // The end laid by PreDraw while the rope is laid.
    rope->PreDraw(0);
    const FVector3 end = BoneWorld(rope, SkeletonOf(rope), SkeletonOf(rope)->GetBoneCount() - 1,
                                   FVector3(rope->GetSegmentLength(), 0.0f, 0.0f));
    EXPECT_NEAR(end.x, nearer->GetPosition().x, 1e-4f);
    EXPECT_NEAR(end.y, nearer->GetPosition().y, 1e-4f);
    // Another player's pointer, another event, a pointer that is no number:
    // the end stays.
    const FVector3 kept = rope->GetPendingEnd();
    point(other, 10.0f, 10.0f);
    point(player, 10.0f, 10.0f, "IMMPointerRotation");
    point(player, NAN, 10.0f);
    point(player, INFINITY, 10.0f);
    EXPECT_EQ(rope->GetPendingEnd().x, kept.x);
    EXPECT_EQ(rope->GetPendingEnd().y, kept.y);
    player->SetPartCurrent(nullptr, -1);
    DetachUserData();
}

TEST(RopeTest, HidingOrDestroyingARopeFreesTheSlotsOfBothParts) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        RopeScene scene;
        ZBWiiRope* rope = scene.Rope();
        ZBWiiPart* a = scene.Anchor(FVector2(-2.0f, 5.0f));
        ZBWiiPart* b = scene.Anchor(FVector2(0.0f, 5.0f));
        RopeScene::Join(rope, rope->GetSlotA(), a, 0);
        RopeScene::Join(rope, rope->GetSlotB(), b, 0);
        if (destroy) {
            rope->Destroy(0);
        } else {
            rope->Show(0);
        }
        EXPECT_EQ(a->GetConnectSlotPart(0), nullptr);
        EXPECT_EQ(b->GetConnectSlotPart(0), nullptr);
        EXPECT_EQ(a->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_FREE));
        EXPECT_EQ(rope->GetConnectedEnds(), 0u);
    }
}

TEST(RopeTest, TheSnapshotKeepsTheEndsAndAStoredCountIsNotTrusted) {
    RopeScene scene;
    ZBWiiRope* rope = scene.Between(FVector2(-2.0f, 5.0f), FVector2(0.0f, 5.0f));
    EXPECT_EQ(rope->GetCustomizeValue(FName("Loose")), 0);
    EXPECT_EQ(rope->GetCustomizeValue(FName("Color")), 0);
    rope->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(rope->GetCustomizeValue(FName("Loose")), 1);
    // The level's own snapshot, taken at Start and read back at Stop.
    scene.Start();
    scene.Step();
    scene.Stop();
    EXPECT_EQ(rope->GetConnectedEnds(), 2u);
    EXPECT_FALSE(rope->IsConnecting(nullptr));
    EXPECT_NE(rope->GetConnectSlotPart(rope->GetSlotA()), nullptr);
}

// A rope destroyed or hidden during the run (as the part at one of its ends
// takes it along) lets go of its ends and is drawn no more; the run's end
// brings it back on both ends, drawn as a rope after any run is.
TEST(RopeTest, ARopeLostDuringARunIsDrawnAgainOnceTheRunEnds) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        RopeScene scene;
        ZBWiiRope* rope = scene.Between(FVector2(-2.0f, 5.0f), FVector2(0.0f, 5.0f));
        scene.Run(5);
        const PieceList drawn = Pieces(rope);
        ASSERT_EQ(drawn.size(), 1u);
        scene.Start();
        scene.Step();
        if (destroy) {
            rope->Destroy(0);
        } else {
            rope->Show(0);
        }
        scene.Step();
        EXPECT_TRUE(Pieces(rope).empty());
        scene.Stop();
        EXPECT_EQ(rope->GetConnectedEnds(), 2u);
        EXPECT_EQ(Pieces(rope), drawn);
        ASSERT_NE(rope->GetModelInstance()->GetPart(0, 0), nullptr);
        EXPECT_TRUE(rope->GetModelInstance()->GetPart(0, 0)->GetPartFlags() & FModel::PART_VISIBLE);
        // Its tube is made again for the next picture.
        rope->PreDraw(0);
        EXPECT_GT(rope->GetPiece(0).Mesh->GetVertexCount(), 0u);
    }
}

// ---- the level file ------------------------------------------------------------------------

// Two hooks 2 apart and a rope between them, as a level file holds them (the
// levels tool's JSON form): the hooks' tails (colour 4, then colour 1 with
// players 1 and 2), the rope's record without a tail, and its two connection
// words: slot A to part 0's slot 0, slot B to part 1's slot 0.
const char* const kTwoHooks = R"({"order": "little", "version": 2, "reserved1": 0, "reserved2": 0, "theme": 5,
 "gravity": 0, "windRotation": 0, "windForce": 0, "levelSetting": 0, "levelFlags": 0, "parts": [
  {"class": "ZBWiiHook", "cell": [24, 28], "flags": 4, "rest": "40"},
  {"class": "ZBWiiHook", "cell": [32, 28], "flags": 4, "rest": "13"},
  {"class": "ZBWiiRope", "cell": [0, 0], "flags": 4, "rest": "00000100"}]})";

// The scene's level written by the game's writer, in the tool's JSON form.
std::string WrittenJson(RopeScene& scene) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(FExport::StaticExportObject(scene.level, L"save:/ropescene.zbl", nullptr, nullptr), 1);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scene.harness->roots.Save())) {
        if (entry.path().filename() != "ropescene.zbl") continue;
        {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
        break;
    }
    ZBLevelFile file;
    std::string error;
    int fault = -1;
    EXPECT_TRUE(file.Parse(bytes, true, error, &fault)) << error << " (record " << fault << ")";
    return file.ToJson();
}

TEST(RopeTest, ALevelOfTwoHooksAndARopeIsReadAndWrittenBackByteForByte) {
    RopeScene scene;
    ASSERT_TRUE(scene.LoadLevelJson(kTwoHooks));
    auto* first = static_cast<ZBWiiHook*>(scene.Parts()[0]);
    auto* second = static_cast<ZBWiiHook*>(scene.Parts()[1]);
    auto* rope = static_cast<ZBWiiRope*>(scene.Find("ZBWiiRope"));
    ASSERT_NE(rope, nullptr);
    // The words joined both ends, through the connection check.
    EXPECT_EQ(rope->GetConnectSlotPart(rope->GetSlotA()), first);
    EXPECT_EQ(rope->GetConnectSlotPart(rope->GetSlotB()), second);
    EXPECT_EQ(first->GetConnectSlotPart(0), rope);
    EXPECT_EQ(second->GetConnectSlotPart(0), rope);
    EXPECT_EQ(rope->GetConnectedEnds(), 2u);
    EXPECT_EQ(SkeletonOf(rope)->GetBoneCount(), 4);
    EXPECT_EQ(second->GetColor(), 1);
    EXPECT_EQ(second->GetPartInteractiveFlags(), 3u);

    ZBLevelFile expected;
    std::string error;
    ASSERT_TRUE(expected.FromJson(kTwoHooks, error)) << error;
    EXPECT_EQ(WrittenJson(scene), expected.ToJson());
    // And it runs: the rope sags between the hooks and holds.
    scene.Run(60);
    EXPECT_EQ(WrittenJson(scene), expected.ToJson());
}

}  // namespace zbwiiropetest
