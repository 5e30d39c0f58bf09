// The sand bag from the disc's storage in the part scene: sand running out
// of strong, weak and two strong holes in the steps the rates give, and none
// from an open hole without gravity; the outputs, closed holes and half-wide
// outline of an empty bag; hits at the edge of the reach; water holding the
// sand for four seconds after the last drop, two in wind, with the wet
// density; the player's two pulls; the bent top with a rope tied; two bags
// keeping their own outlines and densities; the stop; the record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/morphanimation.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/geometry.h"
#include "engine/physics/material.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiisandbag.h"
#include "game/parts/zbwiisignalsteps.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"

namespace zbwiisandbagtest {

using V = ZBWiiSystemValue;
using L = ZBWiiSandbag::SSandbagLeak;

struct BagScene : PartScene {
    explicit BagScene(uint32_t gravity) : PartScene(gravity) {
        for (const char* path : {"Parts/sandbag.ovs", "Parts/partdesc.ovs"}) UseDiscStorage(path);
    }
    ZBWiiSandbag* Bag(float x, float y) {
        auto* bag = static_cast<ZBWiiSandbag*>(Spawn("ZBWiiSandbag", 32, 8));
        if (bag) bag->SetPosition(FVector3(x, y, 0.0f));
        return bag;
    }
};

bool High(ZBWiiSandbag* bag) { return ZBWiiSignalSteps::IsHigh(bag->GetLogicOut(0)); }
FGeometry::PolygonShape* Outline(ZBWiiSandbag* bag) {
    FGeometry* geometry = bag->GetOutlineGeometry();
    return geometry ? static_cast<FGeometry::PolygonShape*>(geometry->GetShape(bag->GetOutlineShape())) : nullptr;
}
float Width(ZBWiiSandbag* bag) {
    FGeometry::PolygonShape* polygon = Outline(bag);
    float lo = 0.0f, hi = 0.0f;
    for (int v = 0; polygon && v < polygon->VertexCount; v++) {
        lo = std::fmin(lo, polygon->Vertices[v].x);
        hi = std::fmax(hi, polygon->Vertices[v].x);
    }
    return hi - lo;
}
float Density(ZBWiiSandbag* bag) {
    auto* instance = static_cast<FSkeletalModelInstance*>(bag->GetModelInstance());
    return instance->GetPhysicsSetup()->GetMaterial(0)->Density;
}
int Streams(ZBWiiSandbag* bag) {
    int on = 0;
    for (int i = 0; i < ZBWiiSandbag::LEAK_COUNT; i++) {
        const L& leak = bag->GetLeak(i);
        on += (leak.earthEmitter && leak.earthEmitter->IsEnabled()) + (leak.moonEmitter && leak.moonEmitter->IsEnabled());
    }
    return on;
}

TEST(SandbagTest, IsBuiltWithItsElevenLeaksOutlineRopeSlotAndOwnSetUp) {
    BagScene scene(VURorAvuveDezi::GRAVITY_NONE);
    ZBWiiSandbag* bag = scene.Bag(0.0f, 3.0f);
    ZBWiiSandbag* other = scene.Bag(3.0f, 3.0f);
    ASSERT_TRUE(bag && other);
    for (int i = 0; i < ZBWiiSandbag::LEAK_COUNT; i++) {
        const L& leak = bag->GetLeak(i);
        EXPECT_GE(leak.tag, 0) << i;
        EXPECT_EQ(leak.state, L::Closed);
        ASSERT_NE(leak.earthEmitter, nullptr);
        EXPECT_NE(leak.earthEmitter, leak.moonEmitter);
        EXPECT_FALSE(leak.earthEmitter->IsEnabled());
        ASSERT_NE(leak.waterShape, nullptr);
        EXPECT_TRUE(leak.waterShape->GetShapeFlags() & V::SHAPE_ACTIVE);
    }
    ASSERT_NE(bag->GetDropEarthEmitter(), nullptr);
    ASSERT_NE(bag->GetDropMoonEmitter(), nullptr);
    EXPECT_EQ(bag->GetConnectSlotSystem(bag->GetRopeSlot()), FName("Rope"));
    EXPECT_GE(bag->GetBagMeshPart(), 0);
    ASSERT_GE(bag->GetBendMeshPart(), 0);
    EXPECT_FALSE(bag->GetModelInstance()->GetPart(0, bag->GetBendMeshPart())->GetPartFlags() & FModel::PART_VISIBLE);
    // The outline: the polygon below the knot, in the bag's own set-up.
    EXPECT_EQ(bag->GetOutlineBody(), 0);
    EXPECT_EQ(bag->GetOutlineShape(), 0);
    ASSERT_NE(Outline(bag), nullptr);
    EXPECT_FLOAT_EQ(Width(bag), 1.0f);
    auto* model = static_cast<FSkeletalModel*>(bag->GetModel());
    FPhysicsSetup* own = static_cast<FSkeletalModelInstance*>(bag->GetModelInstance())->GetPhysicsSetup();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, model->GetPhysicsSetup());
    EXPECT_NE(own->GetGeometry(0), model->GetPhysicsSetup()->GetGeometry(0));
    EXPECT_NE(own->GetMaterial(0), model->GetPhysicsSetup()->GetMaterial(0));
    EXPECT_NE(bag->GetOutlineGeometry(), other->GetOutlineGeometry());
    ASSERT_NE(bag->GetEmptyMorph(), nullptr);
    EXPECT_GT(bag->GetEmptyMorph()->GetMorphCount(), 0);
}

// One strong stream loses 2 x dt / 50 a step: a full bag in 25 s; a weak
// one half that; two strong holes twice it; an open hole without gravity
// none. Counted in steps from the hit (single precision gives 3001 for the
// weak stream's 50 s).
TEST(SandbagTest, StreamsEmptyAFullBagInTheirTimesAndAnOpenHoleWithoutGravityNever) {
    const struct {
        const char* what;
        uint32_t gravity;
        std::vector<int> leaks;
        int32_t state;
        int steps;  // -1: never within 4000
    } cases[] = {
        {"one strong hole", VURorAvuveDezi::GRAVITY_NORMAL, {0}, L::StrongStream, 1500},
        {"one weak hole", VURorAvuveDezi::GRAVITY_LOW, {0}, L::WeakStream, 3001},
        {"two strong holes", VURorAvuveDezi::GRAVITY_NORMAL, {0, 1}, L::StrongStream, 750},
        {"an open hole without gravity", VURorAvuveDezi::GRAVITY_NONE, {0}, L::Open, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BagScene scene(c.gravity);
        scene.Box();
        ZBWiiSandbag* bag = scene.Bag(0.0f, 0.05f);
        ASSERT_NE(bag, nullptr);
        scene.Start();
        scene.Step();
        for (int leak : c.leaks) bag->CheckHitPos(bag->GetLeak(leak).position);
        for (int leak : c.leaks) EXPECT_EQ(bag->GetLeak(leak).state, c.state);
        EXPECT_EQ(Streams(bag), c.state == L::Open ? 0 : int(c.leaks.size()));
        int emptied = -1;
        std::vector<int> high;
        const int limit = c.steps < 0 ? 4000 : c.steps + 3;
        for (int i = 1; i <= limit; i++) {
            scene.Step();
            if (emptied < 0 && bag->IsEmptied()) emptied = i;
            if (High(bag)) high.push_back(i);
        }
        EXPECT_EQ(emptied, c.steps);
        if (c.steps < 0) {
            EXPECT_EQ(bag->GetFill(), 1.0f);
            EXPECT_FLOAT_EQ(Width(bag), 1.0f);
            scene.Stop();
            continue;
        }
        // Empty: the outputs high from then on, every hole closed, half as wide, fully morphed.
        ASSERT_FALSE(high.empty());
        EXPECT_EQ(high.front(), emptied);
        EXPECT_EQ(int(high.size()), limit - emptied + 1);
        EXPECT_EQ(ZBWiiSignalSteps::MaskOf(bag->GetLogicOut(0)), 0u);
        for (int leak : c.leaks) EXPECT_EQ(bag->GetLeak(leak).state, L::Closed);
        EXPECT_EQ(Streams(bag), 0);
        EXPECT_FLOAT_EQ(Width(bag), 0.5f);
        EXPECT_EQ(bag->GetEmptiness(), 1.0f);
        bag->CheckHitPos(bag->GetLeak(3).position);
        EXPECT_EQ(bag->GetLeak(3).state, L::Closed) << "an empty bag opens no hole";
        // The stop: full, closed, outputs low, the outline as built.
        scene.Stop();
        EXPECT_EQ(bag->GetFill(), 1.0f);
        EXPECT_FALSE(bag->IsEmptied());
        EXPECT_FALSE(High(bag));
        EXPECT_FLOAT_EQ(Width(bag), 1.0f);
    }
}

TEST(SandbagTest, AHitOpensTheNearestLeakWithinOneAndAHalfUnitsAndNothingFurther) {
    BagScene scene(VURorAvuveDezi::GRAVITY_NORMAL);
    ZBWiiSandbag* bag = scene.Bag(0.0f, 3.0f);
    ASSERT_NE(bag, nullptr);
    scene.Start();
    scene.Physics()->EnableGravity(bag, -1, 0);
    scene.Step();
    // Leak 2 is on the bag's right side: points to its right are nearest to it.
    const FVector3 at = bag->GetLeak(1).position;
    const struct {
        float distance;
        bool opens;
    } cases[] = {{1.5f, false}, {1.49f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        bag->CheckHitPos(FVector3(at.x + c.distance, at.y, at.z));
        EXPECT_EQ(bag->GetLeak(1).state, c.opens ? L::StrongStream : L::Closed);
        for (int i = 0; i < ZBWiiSandbag::LEAK_COUNT; i++) {
            if (i != 1) {
                EXPECT_EQ(bag->GetLeak(i).state, L::Closed) << i;
            }
        }
    }
    // A laser hit opens the leak nearest its point; a sucked-in bag opens none.
    bag->GetLaserHit()->HitPoint = bag->GetLeak(0).position;
    bag->GetLaserHit()->RaiseShapeFlags(V::SHAPE_REACHED);
    scene.Step();
    EXPECT_EQ(bag->GetLeak(0).state, L::StrongStream);
    bag->SuckedIn();
    EXPECT_EQ(Streams(bag), 0);
    bag->CheckHitPos(bag->GetLeak(4).position);
    EXPECT_EQ(bag->GetLeak(4).state, L::Closed);
    const float fill = bag->GetFill();
    scene.Step();
    EXPECT_LT(bag->GetFill(), fill) << "its open holes still lose sand";
    scene.Stop();
    EXPECT_EQ(bag->GetLeak(0).state, L::Closed);
    EXPECT_FALSE(bag->IsSuckedIn());
}

// Water reaching a leak point in one step: the streams stop from then on,
// the bag is twice as dense, and the sand holds for 4 s after the last drop
// (2 s in wind); then the streams of the open holes resume.
TEST(SandbagTest, WaterHoldsTheSandFourSecondsAfterTheLastDropTwoInWindWithTheWetDensity) {
    for (bool wind : {false, true}) {
        SCOPED_TRACE(wind ? "in wind" : "still air");
        BagScene scene(VURorAvuveDezi::GRAVITY_NORMAL);
        scene.Box();
        ZBWiiSandbag* bag = scene.Bag(0.0f, 0.05f);
        ASSERT_NE(bag, nullptr);
        scene.Start();
        scene.Step();
        bag->CheckHitPos(bag->GetLeak(0).position);
        EXPECT_EQ(Density(bag), 0.8f);
        bag->GetLeak(5).waterShape->RaiseShapeFlags(V::SHAPE_REACHED);
        scene.Step();
        EXPECT_EQ(bag->GetWetTimer(), 4.0f);
        int dry = -1;
        for (int i = 1; i <= 300 && dry < 0; i++) {
            if (wind) {
                bag->GetWindShape()->RaiseShapeFlags(V::SHAPE_REACHED);
                bag->GetWindData()->ForceX = 0.5f;
            }
            const float fill = bag->GetFill();
            scene.Step();
            if (i == 1) {
                EXPECT_TRUE(bag->IsWet());
                EXPECT_EQ(Streams(bag), 0);
                EXPECT_EQ(Density(bag), 1.6f);
                EXPECT_TRUE(bag->GetDropEarthEmitter()->IsEnabled());
            }
            if (bag->IsWet()) {
                EXPECT_EQ(bag->GetFill(), fill) << "step " << i;
            } else {
                dry = i;
            }
        }
        // 240 steps of 1/60 s (120 in wind), give or take the rounding of the last.
        EXPECT_NEAR(dry, wind ? 120 : 240, 1);
        EXPECT_EQ(Density(bag), 0.8f);
        EXPECT_EQ(Streams(bag), 1);
        EXPECT_FALSE(bag->GetDropEarthEmitter()->IsEnabled());
        const float fill = bag->GetFill();
        scene.Step();
        EXPECT_LT(bag->GetFill(), fill);
        scene.Stop();
        EXPECT_FALSE(bag->IsWet());
        EXPECT_EQ(Density(bag), 0.8f);
    }
}

// An operated bag gets min(d², 3) + 5 d² towards its target: 6 at one unit,
// 23 at two, none within 0.1. The same bag and damping, so the speeds gained
// in one step stand as the forces do.
TEST(SandbagTest, ItsPlayerPullsItWith6AtOneUnitAnd23AtTwoAndNotWithinATenth) {
    const float distances[] = {1.0f, 2.0f, 0.09f};
    float speeds[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; k++) {
        BagScene scene(VURorAvuveDezi::GRAVITY_NONE);
        ZBWiiSandbag* bag = scene.Bag(0.0f, 3.0f);
        ASSERT_NE(bag, nullptr);
        scene.Start();
        bag->InteractionDirectStart(ZBWiiPart::Interactive{0x1, -1, 0, -1});
        bag->InteractionDirectStop();
        EXPECT_EQ(bag->GetDragTarget().x, bag->GetPosition().x) << "a press aims the pull at the bag itself";
        bag->InteractionStart(ZBWiiPart::Interactive{0x1, -1, 0, -1});
        ASSERT_TRUE(bag->GetPartFlags() & ZBWiiPart::PART_OPERATED);
        // The target to the right of the bag's origin; the force of the
        // first step's tick moves the bag in the second step's physics.
        const FVector3 at = bag->GetPosition();
        const_cast<FVector3&>(bag->GetDragTarget()) = FVector3(at.x + distances[k], at.y, 0.0f);
        scene.Step();
        scene.Step();
        speeds[k] = scene.Physics()->GetLinearVelocity(bag, -1).x;
        scene.Stop();
    }
    ASSERT_GT(speeds[0], 0.0f);
    EXPECT_NEAR(speeds[1] / speeds[0], 23.0f / 6.0f, 1e-3f);
    EXPECT_EQ(speeds[2], 0.0f);
}

// A bag at (0, 3) under a block at (0, 7) with a "Rope" socket, and a rope
// between them, not yet tied.
struct HangingBag {
    ZBWiiSandbag* bag = nullptr;
    ZBWiiPart* anchor = nullptr;
    ZBWiiRope* rope = nullptr;
    // Whether the bag shows its top bent by the rope.
    bool Bent() const {
        return (bag->GetModelInstance()->GetPart(0, bag->GetBendMeshPart())->GetPartFlags() & FModel::PART_VISIBLE) != 0;
    }
};

void MakeHangingBag(BagScene& scene, HangingBag* out) {
    scene.UseDiscStorage("Parts/rope.ovs");
    out->bag = scene.Bag(0.0f, 3.0f);
    out->anchor = scene.Block(FVector2(0.0f, 7.0f), FVector2(0.2f, 0.2f));
    ASSERT_TRUE(out->bag && out->anchor);
    out->anchor->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
    out->rope = static_cast<ZBWiiRope*>(scene.Spawn("ZBWiiRope", 0, 0));
    ASSERT_NE(out->rope, nullptr);
}

// Ties the rope's slot to the part's, on both sides.
void Tie(ZBWiiPart* part, int partSlot, ZBWiiRope* rope, int ropeSlot) {
    EXPECT_EQ(part->Connect(partSlot, ropeSlot, rope, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(rope->Connect(ropeSlot, partSlot, part, ZBWiiPart::SLOT_CONNECTED), 1);
}

// A rope between a block and the bag's "Rope" slot.
TEST(SandbagTest, ARopeTiedShowsTheBentTopAndHidingTheBagHidesAndUntiesIt) {
    BagScene scene(VURorAvuveDezi::GRAVITY_NORMAL);
    HangingBag h;
    ASSERT_NO_FATAL_FAILURE(MakeHangingBag(scene, &h));
    Tie(h.anchor, 0, h.rope, h.rope->GetSlotA());
    EXPECT_FALSE(h.Bent());
    Tie(h.bag, h.bag->GetRopeSlot(), h.rope, h.rope->GetSlotB());
    EXPECT_TRUE(h.Bent());
    // The bag hangs from it while the level runs, and the bent top stays.
    scene.Start();
    for (int i = 0; i < 60; i++) scene.Step();
    EXPECT_GT(h.bag->GetPosition().y, 2.0f);
    EXPECT_TRUE(h.Bent());
    scene.Stop();
    h.bag->Disconnect(h.bag->GetRopeSlot());
    EXPECT_FALSE(h.Bent());
    Tie(h.bag, h.bag->GetRopeSlot(), h.rope, h.rope->GetSlotB());
    EXPECT_TRUE(h.Bent());
    h.bag->Show(0);
    EXPECT_FALSE(h.rope->IsVisible());
    EXPECT_EQ(h.bag->GetConnectSlotPart(h.bag->GetRopeSlot()), nullptr);
}

// The rope destroyed during a run (as the part at its other end takes it
// along) unties the bag; the run's end ties it on again, bent top and all.
TEST(SandbagTest, ARopeLostDuringARunIsTiedOnWithTheBentTopOnceTheRunEnds) {
    BagScene scene(VURorAvuveDezi::GRAVITY_NORMAL);
    HangingBag h;
    ASSERT_NO_FATAL_FAILURE(MakeHangingBag(scene, &h));
    Tie(h.anchor, 0, h.rope, h.rope->GetSlotA());
    Tie(h.bag, h.bag->GetRopeSlot(), h.rope, h.rope->GetSlotB());
    ASSERT_TRUE(h.Bent());
    scene.Start();
    for (int i = 0; i < 10; i++) scene.Step();
    h.rope->Destroy(0);
    scene.Step();
    EXPECT_EQ(h.bag->GetConnectSlotPart(h.bag->GetRopeSlot()), nullptr);
    EXPECT_FALSE(h.Bent());
    scene.Stop();
    EXPECT_EQ(h.bag->GetConnectSlotPart(h.bag->GetRopeSlot()), h.rope);
    EXPECT_TRUE(h.Bent());
}

TEST(SandbagTest, TwoBagsKeepTheirOwnOutlinesAndDensities) {
    BagScene scene(VURorAvuveDezi::GRAVITY_NORMAL);
    scene.Box();
    ZBWiiSandbag* bag = scene.Bag(-3.0f, 0.05f);
    ZBWiiSandbag* other = scene.Bag(3.0f, 0.05f);
    ASSERT_TRUE(bag && other);
    auto* model = static_cast<FSkeletalModel*>(bag->GetModel());
    scene.Start();
    scene.Step();
    bag->CheckHitPos(bag->GetLeak(0).position);
    bag->GetLeak(0).waterShape->RaiseShapeFlags(V::SHAPE_REACHED);
    for (int i = 0; i < 30; i++) scene.Step();
    EXPECT_EQ(Density(bag), 1.6f);
    EXPECT_EQ(Density(other), 0.8f);
    EXPECT_EQ(model->GetPhysicsSetup()->GetMaterial(0)->Density, 0.8f);
    for (int i = 0; i < 600; i++) scene.Step();
    EXPECT_LT(Width(bag), 1.0f);
    EXPECT_FLOAT_EQ(Width(other), 1.0f);
    FGeometry* shared = model->GetPhysicsSetup()->GetGeometry(0);
    auto* polygon = static_cast<FGeometry::PolygonShape*>(shared->GetShape(0));
    for (int v = 0; v < 8; v++) {
        EXPECT_FLOAT_EQ(polygon->Vertices[v].x, bag->GetOutline()[v].x) << "the loaded model keeps its outline";
    }
    scene.Stop();
    EXPECT_FLOAT_EQ(Width(bag), 1.0f);
    EXPECT_EQ(Density(bag), 0.8f);
}

TEST(SandbagTest, TheRecordIsTheStepAndTheColourAndPlayersWord) {
    BagScene scene(VURorAvuveDezi::GRAVITY_NONE);
    ZBWiiSandbag* bag = scene.Bag(0.0f, 3.0f);
    ZBWiiSandbag* loaded = scene.Bag(3.0f, 3.0f);
    ASSERT_TRUE(bag && loaded);
    ZBWiiPart::CustomizeValue v;
    v.Value = -3;
    bag->Customize(FName("Color"), v);
    EXPECT_EQ(bag->GetColor(), 2);
    v.Value = 0x9;
    bag->Customize(FName("InteractiveID"), v);
    bag->RotateToGrid(2);
    ExpectColourRecordBothWays(bag, loaded, 2, {{6, 0x29, 0x00}, {7, 0x00, 0x29}}, 7);
}

// Two bags on the floor, one leaking from two holes and narrowing, the
// other wet for a while: the same rows in both runs.
TEST(SandbagTest, TwoRunsOfALeakingAndAWetBagAreBitIdentical) {
    BagScene scene(VURorAvuveDezi::GRAVITY_NORMAL);
    scene.Box();
    ZBWiiSandbag* leaking = scene.Bag(-2.0f, 0.3f);
    ZBWiiSandbag* wet = scene.Bag(2.0f, 0.3f);
    ASSERT_TRUE(leaking && wet);
    scene.before = [&](int step) {
        if (step == 5) {
            leaking->CheckHitPos(leaking->GetLeak(0).position);
            leaking->CheckHitPos(leaking->GetLeak(3).position);
            wet->CheckHitPos(wet->GetLeak(1).position);
        }
        if (step == 30) wet->GetLeak(2).waterShape->RaiseShapeFlags(V::SHAPE_REACHED);
    };
    scene.after = [&](PartTraceRow& row) {
        row.Add(leaking->GetFill());
        row.Add(Width(leaking));
        row.Add(wet->GetFill());
        row.Add(wet->IsWet());
    };
    const PartTrace first = scene.Run(300);
    const PartTrace second = scene.Run(300);
    EXPECT_EQ(first, second) << first.Difference(second);
    ASSERT_FALSE(first.rows.empty());
    float fill = 1.0f;
    const std::vector<uint32_t>& last = first.rows.back();
    std::memcpy(&fill, &last[last.size() - 4], sizeof fill);
    EXPECT_LT(fill, 0.9f);
    EXPECT_EQ(leaking->GetFill(), 1.0f) << "full again after the run";
}

}  // namespace zbwiisandbagtest
