// The gear wheel from the disc's storages in the part scene: how it is
// built; the meshing windows as a table, and on the real device (which
// pairs get a gear joint, whichever gear starts first; gears that do not
// mesh passing through each other); speeds and directions of meshed gears
// and of a gear driven through a belt, run twice alike; the crank rule;
// the sizes and the belt wheel as settings; a gear leaving its partners'
// lists when destroyed; the record in both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/input/inputmap.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiibeltwheel.h"
#include "game/parts/zbwiigearwheel.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiigearwheeltest {

// The scene the tests build on: its constructor names the storages for gears, belt wheels and
// belts before a test can spawn a part, and Gear() places a gear by cell. A cell is 0.25, so four
// cells make a distance of 1, which is how the cell offsets below relate to the radii 0.5 and 1.0.
struct GearScene : PartScene {
    GearScene() {
        for (const char* path : {"Parts/gearwheel.ovs", "Parts/beltwheel.ovs", "Parts/belt.ovs", "Parts/partscommon.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // A gear of the type at the cell (cells are 0.25 apart).
    ZBWiiGearWheel* Gear(uint32_t x, uint32_t y, int32_t type = 0) {
        // The cast is unchecked and relies on the class name passed to Spawn. Type is customised
        // only when it is not 0, so a plain Gear(x, y) shows the gear exactly as it was built. A
        // null from Spawn is handed on, and callers assert on it.
        auto* gear = static_cast<ZBWiiGearWheel*>(Spawn("ZBWiiGearWheel", x, y));
        if (gear && type != 0) gear->Customize(FName("Type"), ZBWiiPart::CustomizeValue{type});
        return gear;
    }
};

// The wheel body's named shape in the gear's own set-up.
FGeometry::Shape* WheelShape(ZBWiiGearWheel* gear, const char* name) {
    // Goes from the model instance to its physics set-up, then to the geometry of the wheel body,
    // then to the shape by name. A missing set-up, geometry or name gives null instead of a crash,
    // and the radius helpers turn that into -1.
    FPhysicsSetup* setup = static_cast<FSkeletalModelInstance*>(gear->GetModelInstance())->GetPhysicsSetup();
    FGeometry* geometry = setup ? setup->GetGeometry(gear->GetWheelBody()) : nullptr;
    const int index = geometry ? geometry->FindShape(FName(name)) : -1;
    return index >= 0 ? geometry->GetShape(index) : nullptr;
}
// Returns -1 when the shape is missing or is not a circle. No expected radius is negative, so a
// shape of the wrong kind fails the comparison and is not read through the wrong cast.
float CollisionRadius(ZBWiiGearWheel* gear) {
    FGeometry::Shape* shape = WheelShape(gear, "Collision");
    return shape && shape->Type == FGeometry::TYPE_CIRCLE ? static_cast<FGeometry::CircleShape*>(shape)->Radius : -1.0f;
}
// The overlap shape has to be a 3D sphere, while the collision shape is a 2D circle, so the type
// is checked against another constant before the cast. The same -1 marks a failure.
float OverlapRadius(ZBWiiGearWheel* gear) {
    FGeometry::Shape* shape = WheelShape(gear, "OverlapBeltWheel01");
    return shape && shape->Type == FGeometry::TYPE_SPHERE ? static_cast<FGeometry::SphereShape*>(shape)->Radius : -1.0f;
}
// Gears lie in the x-y plane, so the z component carries the whole turn, and its sign is the
// direction. The value comes from the physics device, not from the motor settings, so it is the
// speed actually reached.
float Spin(PartScene& scene, ZBWiiGearWheel* gear) {
    return scene.Physics()->GetAngularVelocity(gear, gear->GetWheelBody()).z;
}

TEST(GearWheelTest, ANewGearIsSmallWithAFreeBeltWheelAndItsShapesSizedForItsType) {
    GearScene scene;
    ZBWiiGearWheel* gear = scene.Gear(20, 20);
    ASSERT_NE(gear, nullptr);
    EXPECT_GE(gear->GetWheelBody(), 1);
    ASSERT_EQ(gear->GetConnectSlotCount(), 1);
    EXPECT_EQ(gear->GetConnectSlotSystem(0), FName("Belt"));
    EXPECT_EQ(gear->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    // The slot's extra value is the index of the wheel body, which ties the belt slot to the body
    // that turns.
    EXPECT_EQ(gear->GetConnectSlotExtra(0), gear->GetWheelBody());
    EXPECT_EQ(gear->GetConnectSlotTagID(0), gear->GetModel()->FindTag(FName("Belt")));
    EXPECT_EQ(gear->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_TRUE(gear->GetPartFlags() & ZBWiiPart::PART_BELT_WHEEL);
    EXPECT_EQ(gear->GetColor(), 4);
    EXPECT_EQ(gear->GetType(), 0);
    EXPECT_EQ(gear->GetReservedBits(), 3);
    EXPECT_EQ(gear->GetAngularDamping(), 0.5f);
    EXPECT_TRUE(gear->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_NE(gear->GetDescription(), nullptr);
    EXPECT_TRUE(ModelPartDrawn(gear, gear->GetSmallMesh()));
    EXPECT_FALSE(ModelPartDrawn(gear, gear->GetBigMesh()));
    EXPECT_TRUE(ModelPartDrawn(gear, gear->GetBeltWheelMesh()));
    EXPECT_FALSE(ModelPartDrawn(gear, gear->GetCrankMesh()));
    EXPECT_EQ(gear->GetHighlight().Scale.x, 1.0f);
    EXPECT_EQ(CollisionRadius(gear), 0.5f);
    EXPECT_FLOAT_EQ(OverlapRadius(gear), 0.45f);
    EXPECT_EQ(static_cast<FGeometry::Shape3D*>(WheelShape(gear, "OverlapBeltWheel01"))->Position.z, 0.0f);

    // Sizes by "Type": 1 big, every other value small, each gear its own shapes.
    ZBWiiGearWheel* other = scene.Gear(30, 20);
    // The order matters as well as the values: 1 is followed by 2, and at the end 0 by 1, so
    // shapes, meshes and highlight have to change in both directions. A value such as 2 or -1 is
    // still returned as it was given, though it is drawn and sized as small.
    const struct {
        int32_t type;
        bool big;
    } types[] = {{1, true}, {2, false}, {-1, false}, {0, false}, {1, true}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        gear->Customize(FName("Type"), ZBWiiPart::CustomizeValue{t.type});
        EXPECT_EQ(gear->GetCustomizeValue(FName("Type")), t.type);
        EXPECT_EQ(ModelPartDrawn(gear, gear->GetBigMesh()), t.big);
        EXPECT_EQ(ModelPartDrawn(gear, gear->GetSmallMesh()), !t.big);
        EXPECT_EQ(CollisionRadius(gear), t.big ? 1.0f : 0.5f);
        EXPECT_FLOAT_EQ(OverlapRadius(gear), t.big ? 0.95f : 0.45f);
        EXPECT_EQ(gear->GetHighlight().Scale.x, t.big ? 1.6f : 1.0f);
        // The other gear is not customised at all. If the two gears shared one set-up, its radius
        // would read 1.0 as soon as the first gear became big.
        EXPECT_EQ(CollisionRadius(other), 0.5f);
    }
    // "InteractiveID" draws the crank; "Color" goes on both sizes.
    gear->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{2});
    EXPECT_TRUE(ModelPartDrawn(gear, gear->GetCrankMesh()));
    // Colours wrap round a count of five, negative values included: -3 + 5 = 2. The record test
    // further down shows the same from the other side, where 15 becomes 0.
    gear->Customize(FName("Color"), ZBWiiPart::CustomizeValue{-3});
    EXPECT_EQ(gear->GetColor(), 2);
    FModelInstance* instance = gear->GetModelInstance();
    // At this point the gear is big and its small mesh is not drawn, yet both meshes must have the
    // shader. Otherwise a later change of type would bring up a mesh in the old colour.
    EXPECT_EQ(instance->GetPart(0, gear->GetSmallMesh())->GetShader(), gear->GetColorShader(2));
    EXPECT_EQ(instance->GetPart(0, gear->GetBigMesh())->GetShader(), gear->GetColorShader(2));
}

TEST(GearWheelTest, GearsMeshAtTheWindowsOfTheirSizesAndNowhereElse) {
    // Most distances come from whole-cell offsets: (0.75, 0.5) gives 0.9014, (0.75, 0.75) gives
    // 1.0607, (1.75, 0.75) gives 1.9039, (1.25, 0.75) gives 1.4577. The others sit just inside or
    // outside a window; for two small gears 1.009 meshes and 1.011 does not, so the window round 1
    // ends about 0.01 above it.
    const struct {
        int32_t a, b;
        float m;
        bool meshes;
    } cases[] = {
        // Two small gears: closer than 1, about 1, or the grid's diagonal 1.0607.
        {0, 0, 0.9014f, true}, {0, 0, 0.999f, true}, {0, 0, 1.0f, true}, {0, 0, 1.009f, true},
        {0, 0, 1.011f, false}, {0, 0, 1.059f, false}, {0, 0, 1.0607f, true}, {0, 0, 1.071f, false},
        {0, 0, 1.25f, false},
        // Two big gears.
        {1, 1, 1.0f, false}, {1, 1, 1.899f, false}, {1, 1, 1.9039f, true}, {1, 1, 1.911f, false},
        {1, 1, 1.989f, false}, {1, 1, 2.0f, true}, {1, 1, 2.011f, false}, {1, 1, 1.9526f, false},
        // A small and a big gear, either way round.
        {0, 1, 1.4142f, true}, {1, 0, 1.4142f, true}, {0, 1, 1.409f, false}, {0, 1, 1.421f, false},
        {0, 1, 1.4577f, true}, {0, 1, 1.449f, false}, {0, 1, 1.5f, true}, {1, 0, 1.511f, false},
        {0, 1, 1.3463f, false}, {0, 1, 0.5f, false},
        // Types compared as stored: 2 meshes with 2 as two big gears would, not as small ones.
        {2, 2, 2.0f, true}, {2, 2, 1.0f, false}, {2, 0, 1.5f, true},
        {0, 0, std::nanf(""), false},
    };
    for (const auto& c : cases) {
        // The call needs no scene, only two types and the distance between centres. The NaN row
        // asks for false, so a distance that cannot be compared must not fall through to a match.
        EXPECT_EQ(ZBWiiGearWheel::Meshes(c.a, c.b, c.m), c.meshes) << c.a << " " << c.b << " at " << c.m;
    }
    // The ratio is minus the second gear's radius over the first's, which is the first gear's
    // speed divided by the second's. For a big and a small gear that is -0.5 / 1.0 = -0.5: the big
    // one turns at half the speed, the other way. Swapping the arguments gives the inverse, -2.
    EXPECT_EQ(ZBWiiGearWheel::Ratio(0, 0), -1.0f);
    EXPECT_EQ(ZBWiiGearWheel::Ratio(1, 1), -1.0f);
    EXPECT_EQ(ZBWiiGearWheel::Ratio(1, 0), -0.5f);
    EXPECT_EQ(ZBWiiGearWheel::Ratio(0, 1), -2.0f);
}

TEST(GearWheelTest, MeshedGearsTurnOppositeAtEqualRimSpeedAndOthersPassThroughEachOther) {
    // The same windows as in the table above, now reached through placed gears. The offset (5, 2)
    // for a small and a big gear is 1.25 by 0.5, a distance of 1.3463, which lies in no window
    // although the radii add up to 1.5.
    const struct {
        const char* name;
        int32_t typeA, typeB;
        uint32_t dx, dy;  // cells of 0.25
        bool meshes;
    } cases[] = {
        {"small, small at (1, 0)", 0, 0, 4, 0, true},
        {"small, small at (0.75, 0.75)", 0, 0, 3, 3, true},
        {"small, small at (0.75, 0.5)", 0, 0, 3, 2, true},
        {"small, small at (1.25, 0)", 0, 0, 5, 0, false},
        {"small, big at (1.5, 0)", 0, 1, 6, 0, true},
        {"small, big at (1, 1)", 0, 1, 4, 4, true},
        {"small, big at (1.25, 0.75)", 0, 1, 5, 3, true},
        {"small, big at (1.25, 0.5)", 0, 1, 5, 2, false},
        {"big, big at (2, 0)", 1, 1, 8, 0, true},
        {"big, big at (1.75, 0.75)", 1, 1, 7, 3, true},
        {"big, big at (1.5, 1.25)", 1, 1, 6, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GearScene scene;
        ZBWiiGearWheel* a = scene.Gear(20, 20, c.typeA);
        ZBWiiGearWheel* b = scene.Gear(20 + c.dx, 20 + c.dy, c.typeB);
        ASSERT_TRUE(a && b);
        // Partners are found when the run starts, so the lists and the bearing are read only after
        // this call. Meshing is mutual: both gears must list the other, or neither.
        scene.Start();
        EXPECT_EQ(a->GetMeshedGears().GetCount(), c.meshes ? 1 : 0);
        EXPECT_EQ(b->GetMeshedGears().GetCount(), c.meshes ? 1 : 0);
        ASSERT_NE(a->GetBearing(), nullptr);
        // The first gear driven by its bearing's motor.
        a->GetBearing()->MotorSettings.Speed = 4.0f;
        a->GetBearing()->MotorSettings.MaxTorque = 500.0f;
        // The settings are written straight into the joint, so the changed bit has to be raised by
        // hand. The crank raises the same bit when it sets a speed.
        a->GetBearing()->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
        // Sixty steps give the motor time to bring the gear up to speed against its angular
        // damping, and give a partner time to follow.
        for (int i = 0; i < 60; i++) scene.Step();
        const float wa = Spin(scene, a), wb = Spin(scene, b);
        EXPECT_NEAR(wa, 4.0f, 0.2f);
        if (c.meshes) {
            const float ra = c.typeA == 1 ? 1.0f : 0.5f, rb = c.typeB == 1 ? 1.0f : 0.5f;
            // Equal rim speed means wa * ra = -wb * rb. A small gear at 4 turns a big one at -4 *
            // 0.5 / 1.0 = -2, within 0.04. The expected value is taken from the measured wa, so
            // the motor's own small error does not count against the joint.
            EXPECT_NEAR(wb, -wa * ra / rb, 0.02f * std::fabs(wa * ra / rb));
        } else {
            // In two of the unmeshed cases the circles overlap: big gears at (1.5, 1.25) are
            // 1.9526 apart with radii adding up to 2. The second gear standing still shows that
            // the overlap passes on no contact or friction.
            EXPECT_NEAR(wb, 0.0f, 1e-3f);
        }
        scene.Stop();
        // Stopping empties the lists and drops the bearing, so a bearing pointer taken during a
        // run must not be kept for the next one.
        EXPECT_EQ(a->GetMeshedGears().GetCount(), 0);
        EXPECT_EQ(a->GetBearing(), nullptr);
    }
}

TEST(GearWheelTest, ThreeGearsInARowGetOneJointPerPairWhicheverStartsFirstAndTheOuterTwoTurnAlike) {
    for (bool middleFirst : {false, true}) {
        SCOPED_TRACE(middleFirst ? "the middle gear first" : "left to right");
        GearScene scene;
        // The order of spawning is what differs between the two passes. The middle gear finds two
        // partners and each outer gear finds one, so a pair joined from both sides would show up
        // as a count too high.
        ZBWiiGearWheel* middle = middleFirst ? scene.Gear(24, 20) : nullptr;
        ZBWiiGearWheel* left = scene.Gear(20, 20);
        if (!middleFirst) middle = scene.Gear(24, 20);
        ZBWiiGearWheel* right = scene.Gear(28, 20);
        ASSERT_TRUE(left && middle && right);
        ZBWiiUserData* record = AttachUserData(scene.game, 0);
        ASSERT_NE(record, nullptr);
        // The event sent later carries this record's user, and the record names the left gear as
        // its current part. That links the remote's movement to the gear being cranked.
        record->SetPartCurrent(left, -1);
        // The hook runs before the steps of a run but acts only at step 0. By then the run has
        // started and the joints exist. It has to act again in the second run, because stopping
        // discards the bearing along with its motor settings.
        scene.before = [&](int step) {
            if (step != 0) return;
            left->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
            FInputMap::EventArgs args{};
            args.Name = FName("Acceleration");
            args.User = record->GetUser();
            args.Vector[0] = 0.3f;
            left->Acceleration(nullptr, &args);
            // Two pairs, one joint each: the outer gears are 2 apart and do not mesh.
            EXPECT_EQ(left->GetMeshedGears().GetCount(), 1);
            EXPECT_EQ(middle->GetMeshedGears().GetCount(), 2);
            EXPECT_EQ(right->GetMeshedGears().GetCount(), 1);
        };
        // The three speeds are added last, in the order left, middle, right. The reading below
        // counts back from the end of the row and depends on this order.
        scene.after = [&](PartTraceRow& row) {
            row.Add(Spin(scene, left));
            row.Add(Spin(scene, middle));
            row.Add(Spin(scene, right));
        };
        const PartTrace first = scene.Run(90);
        ASSERT_EQ(first.rows.size(), 90u);
        float l, m, r;
        const std::vector<uint32_t>& last = first.rows.back();
        // A row holds 32-bit words, and a float is stored in it by its bits. Copying the bytes
        // gives the float back, where a conversion from the integer would give a meaningless
        // number.
        std::memcpy(&l, &last[last.size() - 3], 4);
        std::memcpy(&m, &last[last.size() - 2], 4);
        std::memcpy(&r, &last[last.size() - 1], 4);
        // Cranked at 10 x 0.3: the middle turns the other way, the right one as the left.
        EXPECT_NEAR(l, 3.0f, 0.2f);
        // The tolerance is two percent of l, about 0.06 at a speed of 3. It is a usable bound only
        // while l is positive, which the check before this one makes sure of.
        EXPECT_NEAR(m, -l, 0.02f * l);
        EXPECT_NEAR(r, l, 0.02f * l);
        const PartTrace second = scene.Run(90);
        // The traces are compared word by word rather than within a tolerance, so a difference in
        // the last bit of one speed in one step is enough to fail.
        EXPECT_EQ(first, second) << first.Difference(second);
        // The record belongs to this pass's scene, so it is detached before that scene goes and
        // the next pass attaches its own.
        DetachUserData();
    }
}

TEST(GearWheelTest, ACrankedBeltWheelDrivesABigGearThroughABeltAtItsOwnSpeed) {
    GearScene scene;
    auto* wheel = static_cast<ZBWiiBeltWheel*>(scene.Spawn("ZBWiiBeltWheel", 12, 20));
    ZBWiiGearWheel* gear = scene.Gear(28, 24, 1);
    auto* belt = static_cast<ZBWiiBelt*>(scene.Spawn("ZBWiiBelt", 0, 0));
    ASSERT_TRUE(wheel && gear && belt);
    // A join is made in two calls, one from each side: the belt's slot takes the wheel, then the
    // wheel's slot takes the belt, with the slot numbers swapped. Each call returns 1 when it is
    // accepted. With only one of them, one part would not know of the other.
    ASSERT_EQ(belt->Connect(belt->GetFirstSlot(), 0, wheel, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wheel->Connect(0, belt->GetFirstSlot(), belt, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(belt->Connect(belt->GetSecondSlot(), gear->GetBeltSlot(), gear, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(gear->Connect(gear->GetBeltSlot(), belt->GetSecondSlot(), belt, ZBWiiPart::SLOT_CONNECTED), 1);
    ZBWiiUserData* record = AttachUserData(scene.game, 0);
    ASSERT_NE(record, nullptr);
    record->SetPartCurrent(wheel, -1);
    scene.before = [&](int step) {
        if (step != 0) return;
        wheel->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
        FInputMap::EventArgs args{};
        args.Name = FName("Acceleration");
        args.User = record->GetUser();
        // The belt wheel's crank is steeper than the gear's: -0.1 is expected to give -5 here,
        // where a gear would turn at 10 x -0.1 = -1.
        args.Vector[0] = -0.1f;
        wheel->Acceleration(nullptr, &args);
    };
    scene.after = [&](PartTraceRow& row) {
        row.Add(scene.Physics()->GetAngularVelocity(wheel, ZBWiiBeltWheel::WHEEL_BODY).z);
        row.Add(Spin(scene, gear));
    };
    const PartTrace first = scene.Run(120);
    ASSERT_EQ(first.rows.size(), 120u);
    float ww, wg;
    const std::vector<uint32_t>& last = first.rows.back();
    std::memcpy(&ww, &last[last.size() - 2], 4);
    std::memcpy(&wg, &last[last.size() - 1], 4);
    EXPECT_NEAR(ww, -5.0f, 0.3f);
    // A belt keeps the direction, unlike meshed teeth, so the signs agree. The speeds are equal
    // although the gear is a big one: the size of its toothed rim plays no part in the belt drive.
    EXPECT_NEAR(wg, ww, 0.01f * std::fabs(ww));
    const PartTrace second = scene.Run(120);
    EXPECT_EQ(first, second) << first.Difference(second);
    DetachUserData();
}

TEST(GearWheelTest, TheCrankSetsTheBearingsMotorWhetherOrNotThePartIsOperated) {
    GearScene scene;
    ZBWiiGearWheel* gear = scene.Gear(20, 20);
    ZBWiiGearWheel* hidden = scene.Gear(40, 20);
    ASSERT_TRUE(gear && hidden);
    // This has to come before the start, because whether a gear gets a bearing is decided when the
    // run starts.
    hidden->Show(0);
    ZBWiiUserData* record = AttachUserData(scene.game, 0);
    ASSERT_NE(record, nullptr);
    record->SetPartCurrent(gear, -1);
    scene.Start();
    // A gear hidden when the run starts has no bearing; the remote moves nothing.
    EXPECT_EQ(hidden->GetBearing(), nullptr);
    FRevoluteJoint2D* bearing = gear->GetBearing();
    ASSERT_NE(bearing, nullptr);
    EXPECT_TRUE(bearing->Flags & FRevoluteJoint2D::FLAG_MOTOR);
    // The speed is ten times the movement, with a dead zone round zero: 0.03 and -0.03 give speed
    // and force 0, while -0.04 already gives -0.4 at full force. With no force the motor does not
    // hold the gear. The operated column changes nothing in the results, and that is the rule
    // under test.
    const struct {
        float v;
        bool operated;
        float speed, force;
    } cases[] = {{0.5f, true, 5.0f, 500.0f},    {0.5f, false, 5.0f, 500.0f}, {0.03f, true, 0.0f, 0.0f},
                 {-0.04f, false, -0.4f, 500.0f}, {-0.03f, true, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + (c.operated ? " operated" : " not operated"));
        if (c.operated) {
            gear->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
        } else if (gear->GetPartFlags() & ZBWiiPart::PART_OPERATED) {
            gear->InteractionStop();
        }
        // No step runs inside this loop, so the bit is cleared by hand. Otherwise a bit left from
        // the row before would pass for one raised by this event.
        bearing->Changed = 0;
        FInputMap::EventArgs args{};
        args.Name = FName("Acceleration");
        args.User = record->GetUser();
        args.Vector[0] = c.v;
        gear->Acceleration(nullptr, &args);
        EXPECT_FLOAT_EQ(bearing->MotorSettings.Speed, c.speed);
        EXPECT_EQ(bearing->MotorSettings.MaxTorque, c.force);
        EXPECT_TRUE(bearing->Changed & FRevoluteJoint2D::CHANGED_MOTOR);
        bearing->Changed = 0;
        // A movement that is not a number must be dropped whole: the speed stays as the row set it
        // and the changed bit stays clear. A NaN reaching the joint's speed would spread through
        // the simulation.
        args.Vector[0] = std::nanf("");
        gear->Acceleration(nullptr, &args);
        EXPECT_FLOAT_EQ(bearing->MotorSettings.Speed, c.speed);
        EXPECT_EQ(bearing->Changed, 0u);
    }
    gear->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
    gear->InteractionStop();
    EXPECT_EQ(bearing->MotorSettings.Speed, 0.0f);
    EXPECT_EQ(bearing->MotorSettings.MaxTorque, 0.0f);
    scene.Stop();
    DetachUserData();
}

TEST(GearWheelTest, WithoutItsBeltWheelTheGearTakesNoBeltAndDestroysTheOneOnIt) {
    GearScene scene;
    ZBWiiGearWheel* gear = scene.Gear(20, 20);
    auto* wheel = static_cast<ZBWiiBeltWheel*>(scene.Spawn("ZBWiiBeltWheel", 32, 20));
    auto* belt = static_cast<ZBWiiBelt*>(scene.Spawn("ZBWiiBelt", 0, 0));
    ASSERT_TRUE(gear && wheel && belt);
    const int slot = gear->GetBeltSlot();
    ASSERT_EQ(belt->Connect(belt->GetFirstSlot(), slot, gear, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(gear->Connect(slot, belt->GetFirstSlot(), belt, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(belt->Connect(belt->GetSecondSlot(), 0, wheel, ZBWiiPart::SLOT_CONNECTED), 1);
    ASSERT_EQ(wheel->Connect(0, belt->GetSecondSlot(), belt, ZBWiiPart::SLOT_CONNECTED), 1);
    // Taking the belt wheel off destroys the belt, and the checks after that still read its flags
    // and compare its address. This reference keeps the object valid until the matching Release.
    belt->AddRef();
    // Fitting it again leaves the belt.
    gear->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(gear->GetConnectSlotPart(slot), belt);
    // One setting sets off a chain: the gear loses its belt wheel flag and mesh, the belt is
    // destroyed, and the belt lets go of both its ends. That is why the separate belt wheel's slot
    // is checked for null as well.
    gear->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{0});
    EXPECT_EQ(gear->GetCustomizeValue(FName("Beltwheel")), 0);
    EXPECT_FALSE(gear->GetPartFlags() & ZBWiiPart::PART_BELT_WHEEL);
    EXPECT_TRUE(belt->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_EQ(gear->GetConnectSlotPart(slot), nullptr);
    // The slot is withdrawn, not removed, so its index stays valid and can be used again once the
    // belt wheel is back.
    EXPECT_EQ(gear->GetConnectSlotState(slot), uint32_t(ZBWiiPart::SLOT_WITHDRAWN));
    EXPECT_EQ(wheel->GetConnectSlotPart(0), nullptr);
    EXPECT_FALSE(ModelPartDrawn(gear, gear->GetBeltWheelMesh()));
    belt->Release();
    // A withdrawn slot takes no belt end.
    auto* next = static_cast<ZBWiiBelt*>(scene.Spawn("ZBWiiBelt", 0, 0));
    ASSERT_NE(next, nullptr);
    // Both sides have to refuse. If only one of them did, a belt end could point at a gear that
    // does not know about it.
    EXPECT_EQ(next->Connect(next->GetFirstSlot(), slot, gear, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(gear->Connect(slot, next->GetFirstSlot(), next, ZBWiiPart::SLOT_CONNECTED), 0);
    // Fitted again: the slot is free.
    gear->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(gear->GetConnectSlotState(slot), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_TRUE(ModelPartDrawn(gear, gear->GetBeltWheelMesh()));
    EXPECT_EQ(next->Connect(next->GetFirstSlot(), slot, gear, ZBWiiPart::SLOT_CONNECTED), 1);
    // Only the belt slot joins.
    EXPECT_EQ(gear->Connect(1, 0, next, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(gear->Disconnect(1), 0);
}

TEST(GearWheelTest, AGearDestroyedDuringARunLeavesTheListsOfTheGearsItMeshedWith) {
    GearScene scene;
    ZBWiiGearWheel* left = scene.Gear(20, 20);
    ZBWiiGearWheel* middle = scene.Gear(24, 20);
    ZBWiiGearWheel* right = scene.Gear(28, 20);
    ASSERT_TRUE(left && middle && right);
    scene.Start();
    ASSERT_EQ(left->GetMeshedGears().GetCount(), 1);
    ASSERT_EQ(right->GetMeshedGears().GetCount(), 1);
    // The lists are checked straight after this call, with no step between: a partner must not
    // hold a pointer to the destroyed gear even until the next step. The steps that follow show
    // that the run goes on with the two gears left.
    middle->Destroy(1);
    EXPECT_EQ(left->GetMeshedGears().GetCount(), 0);
    EXPECT_EQ(right->GetMeshedGears().GetCount(), 0);
    for (int i = 0; i < 10; i++) scene.Step();
    scene.Stop();
    EXPECT_EQ(left->GetMeshedGears().GetCount(), 0);
}

TEST(GearWheelTest, TheTailWordCarriesPlayersColourReservedBitsAndTheTypesLowestBitInEitherByteOrder) {
    GearScene scene;
    ZBWiiGearWheel* gear = scene.Gear(20, 20);
    ASSERT_NE(gear, nullptr);
    gear->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x9});
    gear->Customize(FName("Color"), ZBWiiPart::CustomizeValue{1});
    // The word holds the players in bits 0 to 3, the colour in 4 to 7, the reserved bits in 8 and
    // 9 and the type in bit 10. Players 9, colour 1 and reserved 3 make 0x009 + 0x010 + 0x300 =
    // 0x0319, and type 1 adds 0x400. Types 2 and 3 keep only their lowest bit, so they are written
    // like 0 and 1.
    const struct {
        int32_t type;
        uint16_t word;
    } cases[] = {{0, 0x0319}, {1, 0x0719}, {2, 0x0319}, {3, 0x0719}};
    for (bool big : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(big ? "big-endian, type " : "little-endian, type ") + std::to_string(c.type));
            gear->Customize(FName("Type"), ZBWiiPart::CustomizeValue{c.type});
            const std::vector<uint8_t> bytes = RecordBytes(gear, big);
            ASSERT_EQ(bytes.size(), 6u);
            const uint16_t word = big ? uint16_t(bytes[4] << 8 | bytes[5]) : uint16_t(bytes[5] << 8 | bytes[4]);
            EXPECT_EQ(word, c.word);
        }
        // Read: the reserved bits are carried, the colour reduced, the type's bit taken.
        ZBWiiGearWheel* copy = scene.Gear(4, 4);
        // Starts from a real record and replaces only the last two bytes, so the four before them
        // stay valid for the order being tested.
        std::vector<uint8_t> bytes = RecordBytes(gear, big);
        const uint16_t word = 0x05F2;  // type 1, reserved 1, colour 15, players 2
        bytes[4] = uint8_t(big ? word >> 8 : word & 0xFF);
        bytes[5] = uint8_t(big ? word & 0xFF : word >> 8);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetType(), 1);
        EXPECT_EQ(copy->GetReservedBits(), 1);
        EXPECT_EQ(copy->GetColor(), 0);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 2u);
        EXPECT_TRUE(ModelPartDrawn(copy, copy->GetBigMesh()));
        EXPECT_EQ(CollisionRadius(copy), 1.0f);
        // Written back with the colour as reduced and the bits as read.
        const std::vector<uint8_t> again = RecordBytes(copy, big);
        ASSERT_EQ(again.size(), 6u);
        // Only the colour differs from the word read: 15 was reduced to 0, so 0x05F2 comes back as
        // 0x0502. The reserved value 1 survives, although a new gear has 3.
        EXPECT_EQ(big ? uint16_t(again[4] << 8 | again[5]) : uint16_t(again[5] << 8 | again[4]), 0x0502);
        // Cut short: nothing changes.
        bytes.pop_back();
        // With five bytes, half of the last word is missing. The read must report 0 and leave the
        // gear as it was, not take over a half-read word.
        EXPECT_EQ(ReadRecordBytes(copy, bytes, big), 0);
        EXPECT_EQ(copy->GetType(), 1);
    }
}

// A belt wheel, a small gear taking the belt and a big gear meshed with it,
// as the level file holds them (each gear's word: players, colour, reserved
// bits and type; the small gear's flags carry its belt wheel, the big one's
// not; the belt's two ends name the wheel and the small gear).
const char* const kBeltAndGears = R"({"order": "little", "version": 2, "reserved1": 0, "reserved2": 0, "theme": 5,
 "gravity": 0, "windRotation": 0, "windForce": 0, "levelSetting": 0, "levelFlags": 0, "parts": [
  {"class": "ZBWiiBeltWheel", "cell": [12, 20], "flags": 0, "rest": "40"},
  {"class": "ZBWiiGearWheel", "cell": [20, 20], "flags": 2, "rest": "2000"},
  {"class": "ZBWiiGearWheel", "cell": [26, 20], "flags": 0, "rest": "4307"},
  {"class": "ZBWiiBelt", "cell": [0, 0], "flags": 0, "rest": "00000100"}]})";

TEST(GearWheelTest, ALevelOfABeltWheelBeltAndTwoGearsIsReadAndRunsAlikeTwiceAndInASecondProcess) {
    GearScene scene;
    ASSERT_TRUE(scene.LoadLevelJson(kBeltAndGears));
    ASSERT_EQ(scene.Parts().size(), 4u);
    auto* wheel = static_cast<ZBWiiBeltWheel*>(scene.Parts()[0]);
    auto* small = static_cast<ZBWiiGearWheel*>(scene.Parts()[1]);
    auto* big = static_cast<ZBWiiGearWheel*>(scene.Parts()[2]);
    auto* belt = static_cast<ZBWiiBelt*>(scene.Parts()[3]);
    // The casts above are unchecked, so the classes are asserted here, before a member of a
    // derived class is called. The parts come in the order of the level file.
    ASSERT_TRUE(wheel->IsKindOf(ZBWiiBeltWheel::StaticGetClass()) && belt->IsKindOf(ZBWiiBelt::StaticGetClass()));
    ASSERT_TRUE(small->IsKindOf(ZBWiiGearWheel::StaticGetClass()) && big->IsKindOf(ZBWiiGearWheel::StaticGetClass()));
    // The small gear's bytes 20 00 are the word 0x0020: colour 2, type 0. The big gear's 43 07 are
    // 0x0743: players 3, colour 4, reserved 3, type 1.
    EXPECT_EQ(small->GetType(), 0);
    EXPECT_EQ(small->GetColor(), 2);
    EXPECT_EQ(big->GetType(), 1);
    EXPECT_EQ(big->GetColor(), 4);
    EXPECT_EQ(big->GetReservedBits(), 3);
    EXPECT_EQ(big->GetPartInteractiveFlags(), 3u);
    EXPECT_EQ(CollisionRadius(big), 1.0f);
    ASSERT_EQ(small->GetBeltSlot(), 0);
    EXPECT_TRUE(small->GetPartFlags() & ZBWiiPart::PART_BELT_WHEEL);
    EXPECT_FALSE(big->GetPartFlags() & ZBWiiPart::PART_BELT_WHEEL);
    EXPECT_EQ(belt->GetConnectedEnds(), 2u);
    EXPECT_EQ(belt->GetConnectSlotPart(belt->GetFirstSlot()), wheel);
    EXPECT_EQ(belt->GetConnectSlotPart(belt->GetSecondSlot()), small);
    EXPECT_EQ(small->GetConnectSlotPart(small->GetBeltSlot()), belt);
    // Written again, the gears' words are the ones read.
    EXPECT_EQ(RecordBytes(big, false), (std::vector<uint8_t>{26, 20, 0x04, 0x00, 0x43, 0x07}));
    // The small gear's bearing drives: the belt turns the wheel alike, the
    // big gear turns the other way at half the speed.
    scene.before = [&](int step) {
        if (step != 0) return;
        // Inside the hook a failed assertion leaves only the hook, not the test. That is enough to
        // keep the lines below from using a null bearing.
        ASSERT_NE(small->GetBearing(), nullptr);
        // The gears stand six cells apart, a distance of 1.5, which is in the window for a small
        // and a big gear.
        EXPECT_EQ(small->GetMeshedGears().GetCount(), 1);
        small->GetBearing()->MotorSettings.Speed = 4.0f;
        small->GetBearing()->MotorSettings.MaxTorque = 500.0f;
        small->GetBearing()->Changed |= FRevoluteJoint2D::CHANGED_MOTOR;
    };
    scene.after = [&](PartTraceRow& row) {
        row.Add(scene.Physics()->GetAngularVelocity(wheel, ZBWiiBeltWheel::WHEEL_BODY).z);
        row.Add(Spin(scene, small));
        row.Add(Spin(scene, big));
    };
    const PartTrace first = scene.Run(90);
    // In the second process the trace is handed over and the test ends here, so the comparisons
    // below are made once, by the parent.
    if (PartScene::HandedToParent(first)) return;
    ASSERT_EQ(first.rows.size(), 90u);
    float w, s, b;
    const std::vector<uint32_t>& last = first.rows.back();
    std::memcpy(&w, &last[last.size() - 3], 4);
    std::memcpy(&s, &last[last.size() - 2], 4);
    std::memcpy(&b, &last[last.size() - 1], 4);
    EXPECT_NEAR(s, 4.0f, 0.2f);
    EXPECT_NEAR(w, s, 0.02f * s);
    // The big gear has twice the radius, so 4 becomes -4 * 0.5 / 1.0 = -2. The wheel on the belt
    // keeps both the speed and the sign.
    EXPECT_NEAR(b, -0.5f * s, 0.02f * s);
    EXPECT_EQ(first.Difference(scene.Run(90)), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiigearwheeltest
