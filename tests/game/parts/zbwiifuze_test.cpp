// The fuse cord from the disc's storage in the part scene: its default cord,
// tags, slots, meshes and collision geometry; control points dragged within
// and beyond the length limit with the mounts following; the turn ignored
// while a point is held; the self-crossing test; the record and the refusal
// of damaged cords; burning on the real fire system, lit by a candle: the
// time to burn through, the far end's source, both ends lit, no relighting,
// the sizzle, the pickable flag and the stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/mesh.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/geometry.h"
#include "game/app/zbwiimode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicandle.h"
#include "game/parts/zbwiifuze.h"
#include "support/game/gameharness.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiifuzetest {

using V = ZBWiiSystemValue;
constexpr float kPi = 3.14159265358979323846f;

struct FuzeScene : PartScene {
    // With no gravity nothing set in mid-air is pulled down during the hundreds of steps a burn
    // takes, so flames and mounts stay where the tests put them.
    FuzeScene() : PartScene(VURorAvuveDezi::GRAVITY_NONE) {
        for (const char* path : {"Parts/fuze.ovs", "Parts/candle.ovs", "Systems/fire.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // A fuse whose origin stands at (x, y).
    ZBWiiFuze* Fuze(float x, float y) {
        auto* fuze = static_cast<ZBWiiFuze*>(Spawn("ZBWiiFuze", 32, 8));
        if (fuze) fuze->SetPosition(FVector3(x, y, 0.0f));
        return fuze;
    }
    // A burning candle whose flame stands at the point.
    ZBWiiCandle* FlameAt(const FVector3& at) {
        auto* candle = static_cast<ZBWiiCandle*>(Spawn("ZBWiiCandle", 32, 8));
        if (!candle) return nullptr;
        const FMatrix4& flame = candle->GetFlameTransform();
        candle->SetPosition(FVector3(at.x - flame.m[0][3], at.y - flame.m[1][3], 0.0f));
        ZBWiiPart::CustomizeValue on;
        on.Value = 1;
        candle->Customize(FName("Activate"), on);
        return candle;
    }
};

// The cord's points are kept in the fuse's own space, so they must go through its transform before
// they are compared with pointers or other parts.
FVector3 World(ZBWiiFuze* fuze, const FVector3& p) {
    FVector3 out;
    FtVec3TransformCoord(&out, &p, &fuze->GetTransform());
    return out;
}
// Mount 1 is point 0 and mount 2 is point 6, the two ends of the seven-point cord.
FVector3 Mount(ZBWiiFuze* fuze, int which) { return World(fuze, fuze->GetFuze().points[which == 1 ? 0 : 6]); }
// Both flags must be up: a shape that is only active, or only reached, does not count as burning.
bool Burning(const V::Shape* shape) {
    return (shape->GetShapeFlags() & (V::SHAPE_ACTIVE | V::SHAPE_REACHED)) == (V::SHAPE_ACTIVE | V::SHAPE_REACHED);
}
// Gives null for a negative index as well as for a missing instance, so a part that was not found
// reads as not drawn in the function below.
FModelInstance::Part* InstancePart(ZBWiiFuze* fuze, int32_t index) {
    FModelInstance* instance = fuze->GetModelInstance();
    return instance && index >= 0 ? instance->GetPart(0, index) : nullptr;
}
bool Drawn(ZBWiiFuze* fuze, int32_t index) {
    FModelInstance::Part* part = InstancePart(fuze, index);
    return part && (part->GetPartFlags() & ZBWiiFuze::PART_DRAWN);
}
FGeometry* Geometry(ZBWiiFuze* fuze) {
    return static_cast<FSimpleModelInstance*>(fuze->GetModelInstance())->GetGeometry();
}
// Flags are compared as a whole, not bit by bit, so a shape carrying an additional flag is not
// counted.
int CountShapes(FGeometry* geometry, uint8_t type, uint8_t flags) {
    int n = 0;
    for (int i = 0; i < geometry->GetShapeCount(); i++) {
        const FGeometry::Shape* shape = geometry->GetShape(i);
        if (shape->Type == type && shape->Flags == flags) n++;
    }
    return n;
}
// The mark is the journal's size at an earlier moment, so only later calls count. The match is on
// a part of the text: a call cut off before its arguments counts whatever they were.
int Calls(size_t mark, const std::string& call) {
    int count = 0;
    for (size_t i = mark; i < TestJournal::Get().calls.size(); i++) {
        if (TestJournal::Get().calls[i].find(call) != std::string::npos) count++;
    }
    return count;
}

// The tail of a record: the step, the byte, the points.
std::vector<uint8_t> Record(const FVector3 points[7], uint8_t byte = 9, uint16_t step = 2) {
    ByteArchive out(true);
    out.OpenForSaving();
    const uint8_t head[4] = {4, 5, 1, 0};
    for (uint8_t b : head) out << b;
    out << step << byte;
    for (int i = 0; i < 7; i++) out << points[i].x << points[i].y << points[i].z;
    return out.bytes;
}
int ImportBytes(ZBWiiPart* part, const std::vector<uint8_t>& bytes, bool* failed = nullptr) {
    ByteArchive in(true);
    in.bytes = bytes;
    in.OpenForLoading();
    const int result = part->Import(&in);
    if (failed) *failed = in.IsFailed();
    return result;
}
// Takes the five inner points. The two mounts can be left at zero because the import puts them
// under the cord's ends. The assertion ends only this helper when it fails, not the test that
// called it.
void SetCord(ZBWiiFuze* fuze, std::vector<FVector3> cord) {
    FVector3 points[7];
    points[0] = points[6] = FVector3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 5; i++) points[i + 1] = cord[size_t(i)];
    ASSERT_EQ(ImportBytes(fuze, Record(points)), 1);
}

// ---- the shape -----------------------------------------------------------------------

TEST(FuzeTest, ANewFuseHasTheDefaultCordItsTagsSlotsMeshesAndGeometry) {
    FuzeScene scene;
    ZBWiiFuze* fuze = scene.Fuze(1.0f, 2.0f);
    ASSERT_NE(fuze, nullptr);
    const ZBWiiFuze::Fuze& cord = fuze->GetFuze();
    const FVector3 expected[7] = {{-2.5f, 0, 0}, {-2.5f, 0, 0.9f}, {-1.25f, 0, 0.9f}, {0, 0, 0.9f},
                                  {1.25f, 0, 0.9f}, {2.5f, 0, 0.9f}, {2.5f, 0, 0}};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(cord.points[i].x, expected[i].x) << i;
        EXPECT_EQ(cord.points[i].z, expected[i].z) << i;
    }
    // Only the run from point 1 to point 5 counts as length, -2.5 to 2.5. The two rises of 0.9
    // from the mounts are left out.
    EXPECT_NEAR(fuze->GetLength(), 5.0f, 1e-3f);
    // The flame fronts are measured in points, not in units of length: one starts at point 0, the
    // other at point 6, and they move towards each other.
    EXPECT_EQ(cord.front1, 0.0f);
    EXPECT_EQ(cord.front2, 6.0f);
    EXPECT_TRUE(fuze->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(fuze->GetEntityFlags() & FEntity::FLAG_LOCK_TICK);
    EXPECT_EQ(fuze->GetInflateFactor(), 0.3f);
    EXPECT_EQ(fuze->GetRecordByte(), 4);
    // Tags "Fuze1" to "Fuze5" at control points 1 to 5.
    EXPECT_EQ(fuze->GetTagCount(), 5);
    EXPECT_EQ(fuze->GetTagName(0), FName("Fuze1"));
    EXPECT_EQ(fuze->GetTagName(4), FName("Fuze5"));
    EXPECT_EQ(fuze->FindTag(FName("Fuze3")), 2);
    for (const char* other : {"Fuze0", "Fuze6", "FireFuze", ""}) EXPECT_EQ(fuze->FindTag(FName(other)), -1) << other;
    FMatrix4 tag = FMatrix4::IDENTITY;
    // Tags count from one and points from zero, with the first mount being point 0. So Fuze2 is
    // tag index 1 but control point 2, at x -1.25, and tag index 4 is point 5, at x 2.5.
    EXPECT_EQ(fuze->GetTag(FName("Fuze2"), &tag), 1);
    EXPECT_EQ(tag.m[0][3], -1.25f);
    EXPECT_EQ(tag.m[2][3], 0.9f);
    EXPECT_EQ(fuze->GetTag(FName("Fuze9"), &tag), 0);
    EXPECT_EQ(fuze->GetTagTransform(4).m[0][3], 2.5f);
    // Five "Fuze" slots that never connect.
    ASSERT_EQ(fuze->GetConnectSlotCount(), 5);
    ZBWiiTestPart* other = static_cast<ZBWiiTestPart*>(scene.LooseBall(FVector2(5.0f, 5.0f), 0.2f));
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(fuze->GetConnectSlotSystem(i), FName("Fuze"));
        EXPECT_EQ(fuze->GetConnectSlotTagID(i), i);
        EXPECT_EQ(fuze->Connect(i, 0, other, ZBWiiPart::SLOT_CONNECTED), 0);
        EXPECT_EQ(fuze->GetConnectSlotPart(i), nullptr);
    }
    EXPECT_EQ(fuze->GetCustomizeValue(FName("Color")), 0);
    // The meshes: 21 rings for 20 segments, and two whole cylinders.
    ASSERT_NE(cord.cordMesh, nullptr);
    // One segment is made for each 0.25 of length: 5 / 0.25 = 20, which needs 21 rings. A ring's 8
    // vertices bound 7 sides of two triangles each, hence 14 faces to a segment.
    EXPECT_EQ(cord.cordMesh->GetVertexCount(), 21u * 8u);
    EXPECT_EQ(cord.cordMesh->GetFaceCount(), 20u * 14u);
    EXPECT_EQ(cord.cylinder1Mesh->GetVertexCount(), 32u);
    EXPECT_EQ(cord.cylinder2Mesh->GetFaceCount(), 28u);
    EXPECT_GE(cord.cordMesh->FindChannel(FMesh::UsageNormal, 0, -1), 0);
    EXPECT_GE(cord.cordMesh->FindChannel(FMesh::UsageTexCoord, 0, -1), 0);
    EXPECT_EQ(InstancePart(fuze, fuze->GetCordPart())->GetMesh(), cord.cordMesh);
    // The rings: radius 0.08 about the cord at z 0.9; the cylinder from z 0.2 to 1.0.
    const FVector3* ring = cord.cordMesh->GetVertexPtr(8 * 10);
    for (int k = 0; k < 8; k++) EXPECT_NEAR(std::hypot(ring[k].y, ring[k].z - 0.9f), 0.08f, 1e-5f) << k;
    EXPECT_NEAR(cord.cylinder1Mesh->GetVertexPtr(0)->z, 0.2f, 1e-6f);
    EXPECT_NEAR(cord.cylinder1Mesh->GetVertexPtr(3)->z, 1.0f, 1e-6f);
    // The mounts sit at the points 0 and 6.
    auto* mount = static_cast<FSimpleModelInstance::SimplePart*>(InstancePart(fuze, fuze->GetMount2Part()));
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(mount->GetTransform().m[0][3], 2.5f);
    // The geometry: 21 boxes along the cord, two probes, two mount boxes.
    FGeometry* geometry = Geometry(fuze);
    // The fuse must have a geometry of its own. Its boxes are rebuilt when the cord changes, and
    // doing that in the model's geometry would change the shape for whatever else uses the model.
    EXPECT_NE(geometry, static_cast<FSimpleModel*>(fuze->GetModel())->GetGeometry());
    EXPECT_EQ(geometry->GetShapeCount(), 25);
    EXPECT_EQ(CountShapes(geometry, FGeometry::TYPE_BOX, 0x4), 23);
    EXPECT_EQ(CountShapes(geometry, FGeometry::TYPE_CIRCLE, 0x10), 2);
    // Its fire value: two sources, then two receivers.
    EXPECT_EQ(fuze->GetFireValue()->GetSourceShapeCount(), 2);
    EXPECT_EQ(fuze->GetFireValue()->GetReceiverShapeCount(), 2);
    EXPECT_EQ(fuze->GetEndSource1()->GetRadius(), 0.5f);
    EXPECT_EQ(fuze->GetEndReceiver2()->GetRadius(), 0.3f);
    EXPECT_NE(fuze->GetFrontEmitter1(), nullptr);
    EXPECT_NE(fuze->GetFrontEmitter2(), fuze->GetFrontEmitter1());
    EXPECT_EQ(fuze->GetSizzleSample().PlayFlags & 0x1, 0x1);
}

TEST(FuzeTest, DragsWithinTheLengthLimitAreTakenBeyondItRefusedAndTheMountsFollow) {
    FuzeScene scene;
    ZBWiiFuze* fuze = scene.Fuze(1.0f, 2.0f);
    ASSERT_NE(fuze, nullptr);
    const struct {
        // Slot numbers are one less than the point they move. With the other points at their
        // defaults, dragging point 5 to x 7.4 gives 3.75 + 6.15 = 9.9 and is taken, while 7.6
        // gives 10.1, over the limit of 10. The fourth entry brings the end back so that the later
        // drags start from a short cord.
        int slot;
        float x, y;  // the pointer, relative to the part
        bool taken;
    } drags[] = {
        {4, 4.0f, 1.0f, true},   {4, 7.4f, 0.0f, true},   {4, 7.6f, 0.0f, false}, {4, 2.5f, 0.0f, true},
        {0, -3.0f, -1.0f, true}, {2, 0.0f, 30.0f, false}, {2, 0.5f, 0.5f, true},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(testing::Message() << "slot " << d.slot << " to " << d.x << ", " << d.y);
        // Taken as a copy, since the cord itself changes in MoveTo; the reference read afterwards
        // shows the new state. A refused drag must leave the point exactly where it was, not pull
        // it to the limit.
        const FVector3 before = fuze->GetFuze().points[d.slot + 1];
        fuze->HitSlot(d.slot);
        // The pointer is given in world space, so the fuse's position (1, 2) is added to the
        // relative values in the table.
        fuze->MoveTo(FVector2(1.0f + d.x, 2.0f + d.y));
        const FVector3& now = fuze->GetFuze().points[d.slot + 1];
        if (d.taken) {
            EXPECT_NEAR(now.x, d.x, 1e-5f);
            EXPECT_NEAR(now.y, d.y, 1e-5f);
            EXPECT_NEAR(now.z, 0.9f, 1e-6f);
        } else {
            EXPECT_EQ(now.x, before.x);
            EXPECT_EQ(now.y, before.y);
        }
        EXPECT_LE(fuze->GetLength(), 10.0f);
        // The mounts lie under the cord's ends, and the models follow.
        const ZBWiiFuze::Fuze& cord = fuze->GetFuze();
        EXPECT_EQ(cord.points[0].x, cord.points[1].x);
        EXPECT_EQ(cord.points[0].y, cord.points[1].y);
        EXPECT_EQ(cord.points[0].z, 0.0f);
        EXPECT_EQ(cord.points[6].x, cord.points[5].x);
        EXPECT_EQ(cord.points[6].z, 0.0f);
        auto* mount = static_cast<FSimpleModelInstance::SimplePart*>(InstancePart(fuze, fuze->GetMount1Part()));
        EXPECT_EQ(mount->GetTransform().m[0][3], cord.points[0].x);
        EXPECT_EQ(mount->GetTransform().m[1][3], cord.points[0].y);
        // The highlight rides on the middle of the cord.
        EXPECT_EQ(fuze->GetHighlight().Offset.x, cord.points[3].x);
    }
    // The meshes and boxes follow the longer cord.
    const float length = fuze->GetLength();
    // The count is cut down to whole segments. A length of 5.9, for instance, gives 23 segments,
    // 24 rings with 192 vertices, and 24 cord boxes plus the 2 of the mounts.
    const uint32_t segments = uint32_t(std::trunc(length / 0.25f));
    EXPECT_EQ(fuze->GetFuze().cordMesh->GetVertexCount(), 8u * (segments + 1));
    EXPECT_EQ(CountShapes(Geometry(fuze), FGeometry::TYPE_BOX, 0x4), int(segments) + 1 + 2);

    // A held point: the turn is ignored; none held: the whole fuse turns and
    // moves, the cord unchanged in model space.
    const FVector3 third = fuze->GetFuze().points[3];
    // Slot 2 is still held from the last drag, which is why this turn has no effect. HitSlot(-1)
    // lets go of it, and from then on the same calls act on the fuse as a whole.
    fuze->RotateTo(1.0f);
    EXPECT_EQ(fuze->GetRotationStep(), 0u);
    fuze->HitSlot(-1);
    fuze->RotateTo(kPi / 2.0f);
    EXPECT_NE(fuze->GetRotationStep(), 0u);
    fuze->MoveTo(FVector2(3.0f, 4.0f));
    EXPECT_EQ(fuze->GetFuze().points[3].x, third.x);
    EXPECT_NEAR(fuze->GetPosition().x, 3.0f, 0.3f);
    // Dragged in the turned fuse, the point goes where the pointer is.
    fuze->HitSlot(2);
    const FVector3 at = fuze->GetPosition();
    // The fuse is turned now, so the pointer has to be taken back through its transform to find
    // the new point. The check goes the other way, comparing the point's world place with the
    // pointer.
    fuze->MoveTo(FVector2(at.x + 0.5f, at.y + 0.25f));
    const FVector3 world = World(fuze, fuze->GetFuze().points[3]);
    EXPECT_NEAR(world.x, at.x + 0.5f, 1e-4f);
    EXPECT_NEAR(world.y, at.y + 0.25f, 1e-4f);
}

// Boxes next to each other along the cord touch by their nature, so they must not count as an
// overlap, or even a straight cord would fail. Only parts of the cord further apart may be
// reported.
TEST(FuzeTest, ACordAcrossItselfFailsThePlacementTestAndNeighboursNeverDo) {
    FuzeScene scene;
    ZBWiiFuze* fuze = scene.Fuze(0.0f, 3.0f);
    ASSERT_NE(fuze, nullptr);
    // The hairpin's two long legs run 1.2 apart and must pass. In the crossed cord the stretch
    // from point 1 to 2 runs along y 0 and the one from 3 to 4 runs down x 0, so they meet at the
    // origin.
    const struct {
        const char* name;
        std::vector<FVector3> cord;
        bool crosses;
    } cases[] = {
        {"straight", {{-2.5f, 0, 0.9f}, {-1.25f, 0, 0.9f}, {0, 0, 0.9f}, {1.25f, 0, 0.9f}, {2.5f, 0, 0.9f}}, false},
        {"bent", {{-2, 0, 0.9f}, {0, 0, 0.9f}, {1, 1, 0.9f}, {1, 2, 0.9f}, {0, 3, 0.9f}}, false},
        {"hairpin", {{-2, 0, 0.9f}, {1, 0, 0.9f}, {1.6f, 0.6f, 0.9f}, {1, 1.2f, 0.9f}, {-2, 1.2f, 0.9f}}, false},
        {"crossed", {{-1, 0, 0.9f}, {1, 0, 0.9f}, {0, 1, 0.9f}, {0, -1, 0.9f}, {0.5f, -1, 0.9f}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetCord(fuze, c.cord);
        int count = 0;
        // The mask 4 selects the cord and mount boxes, 0x10 the two probes. No other part stands
        // in the scene, so what is counted can only be the cord against itself.
        EXPECT_EQ(fuze->OverlapTest(nullptr, 4, 1, &count), c.crosses ? 1 : 0);
        EXPECT_EQ(count, c.crosses ? 1 : 0);
        // The probe test does not look at the cord itself.
        count = 0;
        EXPECT_EQ(fuze->OverlapTest(nullptr, 0x10, 1, &count), 0);
    }
}

// A fixed fuse stays where the editor puts it only with both mounts resting
// on something, nothing in the cord's way and the cord not across itself.
TEST(FuzeTest, TheEditorPlacesAFixedFuseOnlyOnBothMountsAndNotAcrossItself) {
    FuzeScene scene;
    // The class's own operator new is called by hand for the memory, as it takes the game as an
    // argument, and the global placement form then constructs the mode in it. Init follows, and
    // Exit comes before Release at the end.
    ZBWiiMode* mode = ::new (ZBWiiMode::operator new(0, scene.game, FName::NONE, FName::NONE, 0)) ZBWiiMode();
    ASSERT_EQ(mode->Init(scene.game, 0), 1);
    ZBWiiFuze* fuze = scene.Fuze(0.0f, 3.0f);
    ASSERT_NE(fuze, nullptr);
    ASSERT_TRUE(fuze->GetEntityFlags() & FEntity::FLAG_STATIC);
    // A block whose shapes rest what lies on them (flag 0x10).
    auto rest = [&](const FVector2& centre) {
        ZBWiiPart* part = scene.Block(centre, FVector2(0.3f, 0.3f));
        FGeometry* geometry = part ? static_cast<FSimpleModel*>(part->GetModel())->GetGeometry() : nullptr;
        for (int s = 0; geometry && s < geometry->GetShapeCount(); s++) geometry->GetShape(s)->Flags = 0x10;
        return part;
    };
    const std::vector<FVector3> straight = {
        {-2.5f, 0, 0.9f}, {-1.25f, 0, 0.9f}, {0, 0, 0.9f}, {1.25f, 0, 0.9f}, {2.5f, 0, 0.9f}};
    const std::vector<FVector3> crossed = {{-1, 0, 0.9f}, {1, 0, 0.9f}, {0, 1, 0.9f}, {0, -1, 0.9f}, {0.5f, -1, 0.9f}};
    // The fuse stands at y 3, so each support is centred 0.2 below a mount. The crossed cord ends
    // at (-1, 0) and (0.5, -1), which puts its supports at y 2.8 and 1.8; with both mounts
    // resting, only the crossing can be the reason for the refusal.
    const struct {
        const char* what;
        const std::vector<FVector3>* cord;
        std::vector<FVector2> rests;
        bool secondCordAcross;
        int placed;
    } cases[] = {
        {"both mounts resting", &straight, {{-2.5f, 2.8f}, {2.5f, 2.8f}}, false, 1},
        {"one mount resting", &straight, {{2.5f, 2.8f}}, false, 0},
        {"nothing under it", &straight, {}, false, 0},
        {"a second cord across it", &straight, {{-2.5f, 2.8f}, {2.5f, 2.8f}}, true, 0},
        {"the cord across itself", &crossed, {{-1.0f, 2.8f}, {0.5f, 1.8f}}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetCord(fuze, *c.cord);
        // Set again for each case, so that a move made by the placement before it does not carry
        // over.
        fuze->SetPosition(FVector3(0.0f, 3.0f, 0.0f));
        std::vector<ZBWiiPart*> blocks;
        for (const FVector2& at : c.rests) blocks.push_back(rest(at));
        if (c.secondCordAcross) {
            ZBWiiFuze* second = scene.Fuze(0.0f, 3.0f);
            if (second) {
                // An upright cord through the middle of the straight one, at the same position, so
                // the two cross at x 0.
                SetCord(second, {{0, -1.5f, 0.9f}, {0, -0.75f, 0.9f}, {0, 0, 0.9f}, {0, 0.75f, 0.9f}, {0, 1.5f, 0.9f}});
                second->SetPosition(FVector3(0.0f, 3.0f, 0.0f));
            }
            blocks.push_back(second);
        }
        EXPECT_EQ(mode->PlacePart(fuze, nullptr, 5, 1), c.placed);
        // The supports and the second fuse must be gone before the next case, or they would hold
        // up a fuse that is meant to have nothing under it. The second fuse may be null, hence the
        // test.
        for (ZBWiiPart* part : blocks) {
            if (part) part->Destroy(1);
        }
    }
    mode->Exit();
    mode->Release();
}

// ---- the record ----------------------------------------------------------------------

TEST(FuzeTest, TheTailIs87BytesAndARecordPutsTheMountsUnderTheCordsEnds) {
    FuzeScene scene;
    ZBWiiFuze* fuze = scene.Fuze(0.0f, 3.0f);
    ZBWiiFuze* loaded = scene.Fuze(0.0f, 6.0f);
    ASSERT_TRUE(fuze && loaded);
    for (bool big : {false, true}) {
        ByteArchive out(!big);
        out.OpenForSaving();
        ASSERT_EQ(fuze->Export(&out), 1);
        // The tail is 2 bytes of step, 1 byte, and 7 points of three floats: 2 + 1 + 84 = 87,
        // after the base part's 4.
        ASSERT_EQ(out.bytes.size(), 4u + 87u);
        EXPECT_EQ(out.bytes[6], 4) << "the record byte of a fuse never read";
        float x = 0.0f;
        // The points start at offset 7, and point 1 follows the 12 bytes of point 0. The copy
        // avoids reading a float from an unaligned address; a big-endian record has its bytes
        // swapped first.
        std::memcpy(&x, &out.bytes[7 + 12], 4);
        if (big) {
            uint32_t bits;
            std::memcpy(&bits, &x, 4);
            bits = __builtin_bswap32(bits);
            std::memcpy(&x, &bits, 4);
        }
        EXPECT_EQ(x, -2.5f) << "point 1's x";
    }
    // The stored mounts are replaced by the cord's ends at z 0; the byte and
    // the step come back; a shorter cord has fewer rings.
    const FVector3 points[7] = {{9, 9, 9}, {-0.1f, 0, 0.9f}, {-0.05f, 0.02f, 0.9f}, {0, 0, 0.9f},
                                {0.05f, 0, 0.9f}, {0.1f, 0.01f, 0.9f}, {-7, 3, 2}};
    ASSERT_EQ(ImportBytes(loaded, Record(points, 0xC3, 3)), 1);
    const ZBWiiFuze::Fuze& cord = loaded->GetFuze();
    EXPECT_EQ(cord.points[0].x, -0.1f);
    EXPECT_EQ(cord.points[0].y, 0.0f);
    EXPECT_EQ(cord.points[0].z, 0.0f);
    EXPECT_EQ(cord.points[6].x, 0.1f);
    EXPECT_EQ(cord.points[6].y, 0.01f);
    EXPECT_EQ(cord.points[2].y, 0.02f);
    EXPECT_EQ(loaded->GetRecordByte(), 0xC3);
    EXPECT_EQ(loaded->GetRotationStep(), 3u);
    EXPECT_LT(loaded->GetLength(), 0.25f);
    EXPECT_EQ(cord.cordMesh->GetVertexCount(), 16u);
    EXPECT_EQ(cord.cordMesh->GetFaceCount(), 14u);
    EXPECT_EQ(CountShapes(Geometry(loaded), FGeometry::TYPE_BOX, 0x4), 2 + 2);
    auto* mount = static_cast<FSimpleModelInstance::SimplePart*>(InstancePart(loaded, loaded->GetMount2Part()));
    EXPECT_EQ(mount->GetTransform().m[0][3], 0.1f);
    // Exported again to show that the byte read from a record is kept and written back, not
    // replaced by the 4 of a new fuse.
    ByteArchive again(true);
    again.OpenForSaving();
    loaded->Export(&again);
    EXPECT_EQ(again.bytes[6], 0xC3);
}

TEST(FuzeTest, ACordThatIsNoNumberOrTooLongIsRefusedWithOneErrorAndTheRecordReadToItsEnd) {
    FuzeScene scene;
    ZBWiiFuze* fuze = scene.Fuze(0.0f, 3.0f);
    ASSERT_NE(fuze, nullptr);
    // In the third entry the last stretch runs from 1.25 to 9.5, and 3.75 + 8.25 = 12 is over the
    // limit of 10. The huge point is itself a finite number, but squaring it goes beyond what a
    // float can hold, so looking at the points one by one would not catch it.
    const struct {
        const char* name;
        int point;
        FVector3 value;
    } bad[] = {
        {"a point that is no number", 3, FVector3(NAN, 0, 0.9f)},
        {"an infinite point", 1, FVector3(-INFINITY, 0, 0.9f)},
        {"a cord of about 12 units", 5, FVector3(9.5f, 0, 0.9f)},
        {"a huge point", 2, FVector3(0, 3e38f, 0.9f)},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        FVector3 points[7] = {{-2.5f, 0, 0}, {-2.5f, 0, 0.9f}, {-1.25f, 0, 0.9f}, {0, 0, 0.9f},
                              {1.25f, 0, 0.9f}, {2.5f, 0, 0.9f}, {2.5f, 0, 0}};
        points[b.point] = b.value;
        const size_t before = scene.harness->log.lines.size();
        // The byte 7 must be kept even though the cord is refused, as checked at the end of the
        // loop. Only the points fall back to the default cord.
        std::vector<uint8_t> bytes = Record(points, 7, 1);
        // A byte after the tail shows the reader stops at its end.
        bytes.push_back(0xAB);
        ByteArchive in(true);
        in.bytes = bytes;
        in.OpenForLoading();
        // A bad cord is not a bad record: the import still succeeds and the archive is not failed,
        // so whatever follows in the stream can be read.
        EXPECT_EQ(fuze->Import(&in), 1);
        EXPECT_FALSE(in.IsFailed());
        uint8_t next = 0;
        in >> next;
        EXPECT_EQ(next, 0xAB);
        int errors = 0;
        // Only lines logged since the import are searched, and only errors that name the class.
        // One refused cord must give one message, however many of its points are bad.
        for (size_t i = before; i < scene.harness->log.lines.size(); i++) {
            const auto& line = scene.harness->log.lines[i];
            if (line.level == FTextDevice::FORMAT_ERROR && line.text.find(L"ZBWiiFuze") != std::wstring::npos) errors++;
        }
        EXPECT_EQ(errors, 1);
        EXPECT_NEAR(fuze->GetLength(), 5.0f, 1e-3f);
        const float defaults[7] = {-2.5f, -2.5f, -1.25f, 0.0f, 1.25f, 2.5f, 2.5f};
        for (int i = 0; i < 7; i++) EXPECT_EQ(fuze->GetFuze().points[i].x, defaults[i]) << i;
        EXPECT_EQ(fuze->GetFuze().cordMesh->GetVertexCount(), 21u * 8u);
        EXPECT_EQ(fuze->GetRecordByte(), 7);
    }
    // A record cut short fails the archive and changes nothing.
    const FVector3 points[7] = {{0, 0, 0}, {-1, 0, 0.9f}, {0, 1, 0.9f}, {1, 0, 0.9f}, {2, 0, 0.9f}, {3, 0, 0.9f}, {}};
    std::vector<uint8_t> bytes = Record(points, 1, 1);
    // Two bytes short means the last float, point 6's z, cannot be read. The points before it are
    // complete, so point 2's y still being 0, not the 1 in the record, shows that nothing is taken
    // over until all has been read.
    bytes.resize(bytes.size() - 2);
    bool failed = false;
    EXPECT_EQ(ImportBytes(fuze, bytes, &failed), 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(fuze->GetFuze().points[2].y, 0.0f);
}

// ---- burning -------------------------------------------------------------------------

TEST(FuzeTest, LitAtOneMountItBurnsThroughInTwoPlusLSecondsPassingFireOnlyNearTheEnd) {
    FuzeScene scene;
    ZBWiiFuze* fuze = scene.Fuze(0.0f, 3.0f);
    ASSERT_NE(fuze, nullptr);
    ZBWiiCandle* candle = scene.FlameAt(Mount(fuze, 1));
    // A second fuse whose first mount lies on this one's second.
    ZBWiiFuze* next = scene.Fuze(5.0f, 3.0f);
    ASSERT_TRUE(candle && next);
    EXPECT_TRUE(fuze->GetPartFlags() & ZBWiiPart::PART_PICKABLE);
    const size_t mark = TestJournal::Get().calls.size();
    scene.Start();
    EXPECT_FALSE(fuze->GetPartFlags() & ZBWiiPart::PART_PICKABLE);
    // The burn is to last 2 seconds plus one for each unit of length. Here that is 7 seconds for
    // the 6 units from point 0 to point 6, so a front moves 6/7 a second.
    EXPECT_NEAR(fuze->GetFuze().burnSpeed, 6.0f / 7.0f, 1e-4f);
    int lastBurning = -1;
    std::vector<int> passing;
    int nextLit = -1;
    // 480 steps are 8 seconds, one more than the burn needs, so the loop also sees that nothing
    // starts again while the candle is still there.
    for (int i = 0; i < 480; i++) {
        scene.Step();
        if (fuze->GetFuze().burning1) lastBurning = i;
        if (Burning(fuze->GetEndSource2())) passing.push_back(i);
        if (nextLit < 0 && next->GetFuze().burning1) nextLit = i;
        // The source at the lit mount must never burn: a fuse hands fire on only at the end its
        // flame is running towards.
        EXPECT_FALSE(Burning(fuze->GetEndSource1())) << i;
        // After 100 steps the front has covered about 100 / 70 = 1.4 units. It is past point 1, so
        // the first cylinder is burnt away, and far from the second one.
        if (i == 100) {
            EXPECT_TRUE(fuze->GetFrontEmitter1()->IsEnabled());
            EXPECT_FALSE(fuze->GetFrontEmitter2()->IsEnabled());
            // The flame rides on the cord: the burnt part is no longer drawn.
            fuze->PreDraw(1);
            EXPECT_LT(fuze->GetFuze().cordMesh->GetVertexCount(), 21u * 8u);
            EXPECT_FALSE(Drawn(fuze, fuze->GetCylinder1Part()));
            EXPECT_TRUE(Drawn(fuze, fuze->GetCylinder2Part()));
        }
    }
    // 7 seconds of 60 steps, within one step, from the step after the
    // candle's heat came (the systems tick after the parts).
    EXPECT_GE(lastBurning, 420);
    EXPECT_LE(lastBurning, 421);
    EXPECT_EQ(fuze->GetFuze().burning1, 0) << "the candle never lights it again";
    EXPECT_GE(fuze->GetFuze().front1, 6.0f);
    // The far source burns over the last 0.22 units of the run, up to the
    // last burning step and not after.
    ASSERT_FALSE(passing.empty());
    EXPECT_EQ(passing.back(), lastBurning);
    // The count equals the distance between the first and last step, so the source burned without
    // a break. A step moves the front by 1/70, and 0.22 * 70 is 15.4, hence 15 to 17 steps.
    EXPECT_EQ(int(passing.size()), passing.back() - passing.front() + 1);
    EXPECT_GE(passing.size(), 15u);
    EXPECT_LE(passing.size(), 17u);
    // One step later, because parts tick before the systems: the heat passed on in one step is
    // seen by the next fuse in the following one.
    EXPECT_EQ(nextLit, passing.front() + 1);
    // The sizzle once for each fuse, this one's stopped at the end; the meshes gone.
    EXPECT_EQ(Calls(mark, "PlaySound(FuzeFuzeSample,21,-2,-1)"), 2);
    EXPECT_EQ(fuze->GetSizzleSample().Voice, -1);
    fuze->UpdateFuze();
    EXPECT_FALSE(Drawn(fuze, fuze->GetCordPart()));
    EXPECT_FALSE(Drawn(fuze, fuze->GetCylinder2Part()));

    scene.Stop();
    EXPECT_TRUE(fuze->GetPartFlags() & ZBWiiPart::PART_PICKABLE);
    EXPECT_EQ(fuze->GetFuze().front1, 0.0f);
    EXPECT_EQ(fuze->GetFuze().front2, 6.0f);
    EXPECT_TRUE(Drawn(fuze, fuze->GetCordPart()));
    EXPECT_TRUE(Drawn(fuze, fuze->GetCylinder1Part()));
    EXPECT_EQ(fuze->GetFuze().cordMesh->GetVertexCount(), 21u * 8u);
    // The mark must not outlive the run, since a reached receiver is part of what lights a mount.
    EXPECT_FALSE(fuze->GetEndReceiver1()->GetShapeFlags() & V::SHAPE_REACHED);
    // It burns again in the next run.
    scene.Start();
    // Two steps are needed: in the first the candle's heat arrives after the fuse has ticked, and
    // in the second the fuse reacts to it.
    scene.Step();
    scene.Step();
    EXPECT_EQ(fuze->GetFuze().burning1, 1);
    scene.Stop();
}

// Each front covers half the cord, 3 of the 6 units at 6/7 a second, which takes 3.5 seconds or
// 210 steps. Neither comes near the opposite mount, so no source may burn at any step.
TEST(FuzeTest, LitAtBothEndsItBurnsOutInTheMiddleAndLightsNothing) {
    FuzeScene scene;
    ZBWiiFuze* fuze = scene.Fuze(0.0f, 3.0f);
    ASSERT_NE(fuze, nullptr);
    ASSERT_NE(scene.FlameAt(Mount(fuze, 1)), nullptr);
    ASSERT_NE(scene.FlameAt(Mount(fuze, 2)), nullptr);
    const size_t mark = TestJournal::Get().calls.size();
    scene.Start();
    int lastBurning = -1;
    for (int i = 0; i < 300; i++) {
        scene.Step();
        const ZBWiiFuze::Fuze& cord = fuze->GetFuze();
        if (cord.burning1 || cord.burning2) lastBurning = i;
        EXPECT_FALSE(Burning(fuze->GetEndSource1())) << i;
        EXPECT_FALSE(Burning(fuze->GetEndSource2())) << i;
    }
    // The flames meet at 3 after 3.5 seconds.
    EXPECT_GE(lastBurning, 210);
    EXPECT_LE(lastBurning, 211);
    // The tolerance is a little more than one step's advance of 1/70, about 0.014, so a front may
    // run at most one step past the meeting point.
    EXPECT_NEAR(fuze->GetFuze().front1, 3.0f, 0.02f);
    EXPECT_NEAR(fuze->GetFuze().front2, 3.0f, 0.02f);
    EXPECT_EQ(Calls(mark, "PlaySound(FuzeFuzeSample"), 1) << "the second flame starts no second sizzle";
    fuze->UpdateFuze();
    EXPECT_FALSE(Drawn(fuze, fuze->GetCordPart()));
    scene.Stop();
}

TEST(FuzeTest, HeatOfExactly0_7DoesNotLightAMountAndAnUnreachedOneNeitherHeatAbove) {
    FuzeScene scene;
    ZBWiiFuze* fuze = scene.Fuze(0.0f, 3.0f);
    ASSERT_NE(fuze, nullptr);
    // The limit itself does not light: the heat has to be above 0.7, and the receiver has to be
    // marked as reached as well. The last case has heat in plenty but no mark.
    const struct {
        float heat;
        bool reached;
        bool lit;
    } cases[] = {{0.7f, true, false}, {0.7001f, true, true}, {5.0f, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heat);
        // Each case has a run of its own, so a mount lit in one cannot count for the next.
        scene.Start();
        // The heat and mark the fire system would have left for this tick.
        fuze->GetEndHeat2()->Heat = c.heat;
        if (c.reached) fuze->GetEndReceiver2()->RaiseShapeFlags(V::SHAPE_REACHED);
        // Only the fuse is ticked, not the whole scene. A full step would let the fire system run
        // too, and it could replace the heat and mark set by hand.
        fuze->Tick(1.0f / 60.0f, nullptr, 0);
        EXPECT_EQ(fuze->GetFuze().burning2, c.lit ? 1 : 0);
        scene.Stop();
        // Stopping must put out the flame and not merely pause it; after the lit case this would
        // otherwise still read 1.
        EXPECT_EQ(fuze->GetFuze().burning2, 0);
    }
}

}  // namespace zbwiifuzetest
