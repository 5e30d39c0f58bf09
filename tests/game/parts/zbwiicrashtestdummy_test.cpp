// The crash-test dummy from the disc's storage in the part scene on the real
// physics device: its build (bones, the five limited hinges, rope slots,
// output, wind points, colour on every part); the hinges' limits held when
// it is thrown against a wall; which of its bodies touch each other; the
// settle rule on a board, reset by a part landing on it, never on a running
// conveyor or hanging on a rope; the pull on the limb grabbed and the
// pointer outside a run; the record; two runs alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/physics/joint.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiiconveyorbelt.h"
#include "game/parts/zbwiicrashtestdummy.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiiwindvalue.h"
#include "support/game/editorpointer.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiicrashtestdummytest {

using D = ZBWiiCrashTestDummy;
constexpr float kPi = 3.14159265358979323846f;

struct DummyScene : PartScene {
    DummyScene() {
        for (const char* path : {"Parts/crashtestdummy.ovs", "Parts/rope.ovs", "Parts/conveyorbelt.ovs",
                                 "Parts/belt.ovs", "Parts/beltwheel.ovs", "Parts/partscommon.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // A dummy at (x, y), turned by step x 15 degrees.
    D* Dummy(float x, float y, uint32_t step = 0) {
        auto* dummy = static_cast<D*>(Spawn("ZBWiiCrashTestDummy", 0, 0));
        if (!dummy) return nullptr;
        dummy->RotateToGrid(step);
        dummy->SetPosition(FVector3(x, y, 0.0f));
        return dummy;
    }
};

// The limb's angle against the torso in the skeleton the bodies pose.
float LimbAngle(D* dummy, int limb) {
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(dummy);
    const FMatrix4 local = ZBWiiSkeletalDevice::BoneLocal(skeleton, dummy->GetLimbBone(limb));
    return std::atan2(local.m[1][0], local.m[0][0]);
}

float Speed(DummyScene& scene, D* dummy, int body) {
    const FVector3 v = scene.Physics()->GetLinearVelocity(dummy, body);
    return std::sqrt(v.x * v.x + v.y * v.y);
}

TEST(CrashTestDummyTest, IsBuiltWithFiveLimitedHingesRopeSlotsAnOutputWindPointsAndColourOnEveryPart) {
    DummyScene scene;
    D* dummy = scene.Dummy(0.0f, 2.0f);
    ASSERT_NE(dummy, nullptr);
    ASSERT_NE(dummy->GetModelSkeleton(), nullptr);
    for (int limb = 0; limb < D::LIMB_COUNT; limb++) EXPECT_GT(dummy->GetLimbBone(limb), 0) << limb;
    auto* instance = static_cast<FSkeletalModelInstance*>(dummy->GetModelInstance());
    FPhysicsSetup* setup = instance->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(setup, static_cast<FSkeletalModel*>(dummy->GetModel())->GetPhysicsSetup()) << "its own copy";
    ASSERT_EQ(setup->GetJointCount(), D::LIMB_COUNT);
    const float limits[D::LIMB_COUNT][2] = {
        {-kPi / 6, kPi / 6}, {-kPi / 3, kPi / 3}, {-kPi / 3, 0.0f}, {-kPi / 3, kPi / 3}, {0.0f, kPi / 3}};
    for (int limb = 0; limb < D::LIMB_COUNT; limb++) {
        SCOPED_TRACE(limb);
        auto* joint = static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(limb));
        ASSERT_EQ(joint->Type, FPhysicsSetup::JOINT_REVOLUTE);
        EXPECT_EQ(joint->BodyIndices[0], 0);
        EXPECT_EQ(joint->BodyIndices[1], dummy->GetLimbBone(limb));
        EXPECT_TRUE(joint->JointFlags & FPhysicsSetup::JOINT_LIMITS);
        EXPECT_FLOAT_EQ(joint->LowerLimit, limits[limb][0]);
        EXPECT_FLOAT_EQ(joint->UpperLimit, limits[limb][1]);
        // The torso's anchor is the limb bone's origin; the limb's its own.
        const FMatrix4 bone = ZBWiiSkeletalDevice::BoneLocal(dummy->GetModelSkeleton(), dummy->GetLimbBone(limb));
        EXPECT_FLOAT_EQ(joint->Anchors[0].x, bone.m[0][3]);
        EXPECT_FLOAT_EQ(joint->Anchors[0].y, bone.m[1][3]);
        EXPECT_EQ(joint->Anchors[1].x, 0.0f);
    }
    // Four "Rope" slots on the limbs, then the "Info" output.
    const int ropeLimbs[4] = {D::LIMB_ARM_UPPER_LEFT, D::LIMB_ARM_UPPER_RIGHT, D::LIMB_LEG_UP_RIGHT,
                              D::LIMB_LEG_UP_LEFT};
    for (int slot = 0; slot < 4; slot++) {
        EXPECT_EQ(dummy->GetConnectSlotSystem(slot), FName("Rope"));
        EXPECT_EQ(dummy->GetConnectSlotExtra(slot), dummy->GetLimbBone(ropeLimbs[slot]));
        EXPECT_GE(dummy->GetConnectSlotTagID(slot), 0);
    }
    EXPECT_EQ(dummy->GetConnectSlotSystem(4), FName("Info"));
    EXPECT_EQ(dummy->GetInfoOutCount(), 1);
    for (int i = 0; i < D::WIND_COUNT; i++) {
        EXPECT_GE(dummy->GetWindTag(i), 0) << i;
        ASSERT_NE(dummy->GetWindPoint(i), nullptr);
    }
    EXPECT_NE(dummy->GetSystemValue(FName("WindSystem")), nullptr);
    // "Color" 7 is variant 2 on every part.
    dummy->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
    EXPECT_EQ(dummy->GetCustomizeValue(FName("Color")), 2);
    const int parts = dummy->GetModelInstance()->GetPartCount(0);
    ASSERT_GE(parts, 6);
    for (int i = 0; i < parts; i++) {
        EXPECT_EQ(dummy->GetModelInstance()->GetPart(0, i)->GetShader(), dummy->GetColorShader(2)) << i;
    }
    dummy->Customize(FName("Color"), ZBWiiPart::CustomizeValue{-3});
    EXPECT_EQ(dummy->GetColor(), 2);
}

// Thrown spinning against the wall: every limb stays within its hinge's
// range (within the solver's tolerance), and the wind points follow the
// tumbling body.
TEST(CrashTestDummyTest, ThrownAgainstAWallItsLimbsStayWithinTheirHingesRanges) {
    DummyScene scene;
    scene.Box();
    D* dummy = scene.Dummy(4.0f, 3.0f);
    ASSERT_NE(dummy, nullptr);
    scene.Start();
    FPhysicsDevice* device = scene.Physics();
    device->SetLinearVelocity(dummy, -1, FVector3(10.0f, 4.0f, 0.0f));
    device->SetAngularVelocity(dummy, 0, FVector3(0.0f, 0.0f, 12.0f));
    const float limits[D::LIMB_COUNT][2] = {
        {-kPi / 6, kPi / 6}, {-kPi / 3, kPi / 3}, {-kPi / 3, 0.0f}, {-kPi / 3, kPi / 3}, {0.0f, kPi / 3}};
    // Eight degrees: what the solver corrects of a limit in one step.
    const float tolerance = 0.14f;
    float reached[D::LIMB_COUNT][2] = {};
    bool hitWall = false;
    for (int i = 0; i < 180; i++) {
        scene.Step();
        hitWall = hitWall || dummy->GetPosition().x > 6.5f;
        for (int limb = 0; limb < D::LIMB_COUNT; limb++) {
            const float a = LimbAngle(dummy, limb);
            reached[limb][0] = std::fmin(reached[limb][0], a);
            reached[limb][1] = std::fmax(reached[limb][1], a);
            EXPECT_GE(a, limits[limb][0] - tolerance) << "limb " << limb << " step " << i;
            EXPECT_LE(a, limits[limb][1] + tolerance) << "limb " << limb << " step " << i;
        }
    }
    EXPECT_TRUE(hitWall);
    // The throw swung the arms well out.
    EXPECT_GT(reached[D::LIMB_ARM_UPPER_LEFT][1] - reached[D::LIMB_ARM_UPPER_LEFT][0], 0.5f);
    // Each wind point sits at its tag in the bodies' pose.
    FModelInstance* instance = dummy->GetModelInstance();
    for (int w = 0; w < D::WIND_COUNT; w++) {
        FMatrix4 placed;
        const FMatrix4 tag = instance->GetTagTransform(dummy->GetWindTag(w));
        FtMatrixMultiply(&placed, &tag, &dummy->GetTransform());
        const FMatrix4& point = dummy->GetWindPoint(w)->GetTransform();
        EXPECT_NEAR(point.m[0][3], placed.m[0][3], 1e-4f) << w;
        EXPECT_NEAR(point.m[1][3], placed.m[1][3], 1e-4f) << w;
    }
    scene.Stop();
    EXPECT_EQ(ZBWiiSkeletalDevice::CurrentSkeleton(dummy), dummy->GetModelSkeleton());
}

// Two of its bodies laid on each other, freed of their hinges, with no
// gravity: the legs push each other apart; the head and the limbs, the arms
// and each other, the arms and the legs pass through each other.
TEST(CrashTestDummyTest, TheLegsTouchEachOtherButTheHeadAndTheArmsTouchNoLimb) {
    const struct {
        int a, b;
        bool collide;
    } kPairs[] = {
        {D::LIMB_LEG_UP_LEFT, D::LIMB_LEG_UP_RIGHT, true},
        {D::LIMB_HEAD, D::LIMB_ARM_UPPER_LEFT, false},
        {D::LIMB_HEAD, D::LIMB_ARM_UPPER_RIGHT, false},
        {D::LIMB_HEAD, D::LIMB_LEG_UP_LEFT, false},
        {D::LIMB_HEAD, D::LIMB_LEG_UP_RIGHT, false},
        {D::LIMB_ARM_UPPER_LEFT, D::LIMB_LEG_UP_LEFT, false},
        {D::LIMB_ARM_UPPER_RIGHT, D::LIMB_LEG_UP_RIGHT, false},
        {D::LIMB_ARM_UPPER_LEFT, D::LIMB_ARM_UPPER_RIGHT, false},
        {D::LIMB_ARM_UPPER_LEFT, D::LIMB_LEG_UP_RIGHT, false},
        {D::LIMB_ARM_UPPER_RIGHT, D::LIMB_LEG_UP_LEFT, false},
    };
    for (const auto& c : kPairs) {
        SCOPED_TRACE(testing::Message() << c.a << "-" << c.b);
        DummyScene scene;
        D* dummy = scene.Dummy(0.0f, 4.0f);
        ASSERT_NE(dummy, nullptr);
        scene.Start();
        FPhysicsDevice* device = scene.Physics();
        auto* instance = static_cast<FSkeletalModelInstance*>(dummy->GetModelInstance());
        for (int j = 0; j < instance->GetJointSlotCount(); j++) {
            if (FJoint* joint = instance->GetJointSlot(j)) device->RemoveJoint(joint);
        }
        device->EnableGravity(dummy, -1, 0);
        const int32_t a = dummy->GetLimbBone(c.a), b = dummy->GetLimbBone(c.b);
        const FVector3 at(0.0f, 6.0f, 0.0f);
        for (int32_t body : {a, b}) {
            device->SetPosition(dummy, body, at);
            device->SetRotation(dummy, body, FQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
            device->SetLinearVelocity(dummy, body, FVector3(0.0f, 0.0f, 0.0f));
            device->SetAngularVelocity(dummy, body, FVector3(0.0f, 0.0f, 0.0f));
        }
        for (int i = 0; i < 10; i++) scene.Step();
        const FVector3 pa = device->GetPosition(dummy, a), pb = device->GetPosition(dummy, b);
        const float apart = std::sqrt((pa.x - pb.x) * (pa.x - pb.x) + (pa.y - pb.y) * (pa.y - pb.y));
        if (c.collide) {
            EXPECT_GT(apart, 0.02f);
        } else {
            EXPECT_LT(apart, 1e-4f);
        }
        scene.Stop();
    }
}

// Lying on the floor it settles: the damping 100 after a little over half a
// second of steady contact with slow legs, on its own bodies only (the
// part's setting stays 2, so the next run starts at 2). A box landing on it
// brings back 2 in that very step, and with two partners touching it, it
// does not settle again.
TEST(CrashTestDummyTest, LyingStillOnABoardItSettlesAndABoxLandingOnItUnsettlesIt) {
    DummyScene scene;
    scene.Box();
    D* dummy = scene.Dummy(0.0f, 0.4f, 6);
    ASSERT_NE(dummy, nullptr);
    // The box waits above it, held up, until it is let fall.
    ZBWiiPart* box = scene.LooseBox(FVector2(0.0f, 1.8f), FVector2(0.2f, 0.2f));
    ASSERT_NE(box, nullptr);
    FPhysicsDevice* device = scene.Physics();
    auto settle = [&] {
        int settled = -1, lastFast = -1;
        for (int i = 0; i < 300 && settled < 0; i++) {
            scene.Step();
            if (Speed(scene, dummy, dummy->GetLimbBone(D::LIMB_LEG_UP_LEFT)) > 0.3f) lastFast = i;
            if (dummy->GetAppliedDamping() == D::SETTLED_DAMPING) settled = i;
        }
        EXPECT_GE(settled, 30) << "not before half a second of contact";
        EXPECT_GT(settled, lastFast) << "its leg was slow";
        return settled >= 0;
    };
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        scene.Start();
        EXPECT_FLOAT_EQ(device->GetLinearDamping(dummy, 0), D::LINEAR_DAMPING);
        device->EnableGravity(box, -1, 0);
        ASSERT_TRUE(settle()) << "it never settled";
        EXPECT_FLOAT_EQ(device->GetLinearDamping(dummy, 0), D::SETTLED_DAMPING);
        EXPECT_FLOAT_EQ(device->GetLinearDamping(dummy, dummy->GetLimbBone(D::LIMB_HEAD)), D::SETTLED_DAMPING);
        EXPECT_EQ(dummy->GetLinearDamping(), D::LINEAR_DAMPING) << "the part's own setting is kept";
        for (int i = 0; i < 30; i++) scene.Step();
        EXPECT_EQ(dummy->GetAppliedDamping(), D::SETTLED_DAMPING) << "it stays settled";
        if (run == 0) {
            scene.Stop();
            continue;
        }
        // The box let fall on it: 2 again in the step it lands, and it
        // stays 2 while floor and box both touch it.
        device->EnableGravity(box, -1, 1);
        device->SetLinearVelocity(box, -1, FVector3(0.0f, -1.0f, 0.0f));
        int unsettled = -1;
        for (int i = 0; i < 120 && unsettled < 0; i++) {
            scene.Step();
            if (dummy->GetAppliedDamping() == D::LINEAR_DAMPING) unsettled = i;
        }
        ASSERT_GE(unsettled, 0);
        EXPECT_FLOAT_EQ(device->GetLinearDamping(dummy, 0), D::LINEAR_DAMPING);
        EXPECT_LT(box->GetPosition().y, 1.2f) << "it landed on the dummy";
        for (int i = 0; i < 120; i++) {
            scene.Step();
            EXPECT_EQ(dummy->GetAppliedDamping(), D::LINEAR_DAMPING) << i;
        }
        scene.Stop();
    }
}

// On a running conveyor it never settles (on a standing one it does), nor
// hanging still on a rope tied on before the run.
TEST(CrashTestDummyTest, OnARunningConveyorOrHangingOnARopeItNeverSettles) {
    enum How { RUNNING_CONVEYOR, STANDING_CONVEYOR, ROPE };
    for (How how : {RUNNING_CONVEYOR, STANDING_CONVEYOR, ROPE}) {
        SCOPED_TRACE(how);
        DummyScene scene;
        scene.Box();
        D* dummy = nullptr;
        ZBWiiConveyorBelt* belt = nullptr;
        if (how != ROPE) {
            belt = static_cast<ZBWiiConveyorBelt*>(scene.Spawn("ZBWiiConveyorBelt", 0, 0));
            ASSERT_NE(belt, nullptr);
            belt->SetPosition(FVector3(0.0f, 1.0f, 0.0f));
            dummy = scene.Dummy(0.0f, 1.75f, 6);
        } else {
            ZBWiiPart* anchor = scene.Block(FVector2(0.0f, 5.0f), FVector2(0.05f, 0.05f));
            anchor->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
            dummy = scene.Dummy(0.0f, 3.5f);
            auto* rope = static_cast<ZBWiiRope*>(scene.Spawn("ZBWiiRope", 0, 0));
            ASSERT_TRUE(dummy && rope);
            ASSERT_EQ(dummy->Connect(0, rope->GetSlotA(), rope, ZBWiiPart::SLOT_CONNECTED), 1);
            ASSERT_EQ(rope->Connect(rope->GetSlotA(), 0, dummy, ZBWiiPart::SLOT_CONNECTED), 1);
            ASSERT_EQ(anchor->Connect(0, rope->GetSlotB(), rope, ZBWiiPart::SLOT_CONNECTED), 1);
            ASSERT_EQ(rope->Connect(rope->GetSlotB(), 0, anchor, ZBWiiPart::SLOT_CONNECTED), 1);
        }
        ASSERT_NE(dummy, nullptr);
        FPhysicsDevice* device = scene.Physics();
        scene.Start();
        EXPECT_EQ(dummy->HasAttachment(), how == ROPE ? 1 : 0);
        const int steps = how == ROPE ? 240 : 100;
        int settled = -1;
        float slowest = 1e9f;
        for (int i = 0; i < steps; i++) {
            // The conveyor's wheels driven as a belt would drive them.
            if (how == RUNNING_CONVEYOR) {
                device->SetAngularVelocity(belt, belt->GetBone(0), FVector3(0.0f, 0.0f, 1.5f));
            }
            scene.Step();
            if (settled < 0 && dummy->GetAppliedDamping() == D::SETTLED_DAMPING) settled = i;
            if (i > 120) slowest = std::fmin(slowest, Speed(scene, dummy, dummy->GetLimbBone(D::LIMB_LEG_UP_LEFT)));
        }
        EXPECT_EQ(settled >= 0, how == STANDING_CONVEYOR) << settled;
        if (how == ROPE) {
            EXPECT_LT(slowest, 0.3f) << "it hung still";
        }
        scene.Stop();
    }
}

FInputMap::EventArgs PointerAt(ZBWiiUserData* player, const FVector2& screen) {
    FInputMap::EventArgs args{};
    args.Name = FName("IMMPointerPosition");
    args.User = player->GetUser();
    args.Vector[0] = screen.x;
    args.Vector[1] = screen.y;
    return args;
}

// Grabbed by its left arm, the pull acts on that arm's body alone: in the
// first step the arm moves off towards the pointer while the torso and legs
// only follow through the hinges. Grabbed by no part, the torso is pulled.
// Outside a run the pointer moves the dummy itself to the world point.
TEST(CrashTestDummyTest, GrabbedByAnArmOnlyThatBodyIsPulledAndOutsideARunThePointerMovesIt) {
    DummyScene scene;
    EditorPointer pointer(scene);
    scene.Box();
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    const FVector2 screen(520.0f, 200.0f);
    const FVector2 at = scene.game->GetWorldFromCursorPos(screen, FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
    D* dummy = scene.Dummy(at.x - 3.0f, at.y);
    ASSERT_NE(dummy, nullptr);
    dummy->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
    player->SetPartCurrent(dummy, -1);
    const int32_t armPart = dummy->GetModel()->FindPart(0, FName("DummyArmLeft"));
    ASSERT_GE(armPart, 0);
    scene.Start();
    FPhysicsDevice* device = scene.Physics();
    device->EnableGravity(dummy, -1, 0);
    dummy->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, armPart});
    EXPECT_EQ(dummy->GetDragBody(), dummy->GetLimbBone(D::LIMB_ARM_UPPER_LEFT));
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_MOVE));
    FInputMap::EventArgs move = PointerAt(player, screen);
    dummy->EventCursorChanged(nullptr, &move);
    EXPECT_NEAR(dummy->GetDragTarget().x, at.x, 1e-4f);
    // The pull of a step acts in the next.
    scene.Step();
    scene.Step();
    const int32_t arm = dummy->GetLimbBone(D::LIMB_ARM_UPPER_LEFT);
    const float armSpeed = device->GetLinearVelocity(dummy, arm).x;
    const float legSpeed = device->GetLinearVelocity(dummy, dummy->GetLimbBone(D::LIMB_LEG_UP_RIGHT)).x;
    EXPECT_GT(armSpeed, 0.2f);
    EXPECT_GT(armSpeed, 3.0f * std::fabs(legSpeed));
    for (int i = 0; i < 60; i++) scene.Step();
    EXPECT_GT(dummy->GetPosition().x, at.x - 2.5f) << "the rest followed";
    dummy->InteractionStop();
    EXPECT_EQ(dummy->GetDragBody(), -1);
    EXPECT_NEAR(dummy->GetDragTarget().x, at.x, 1e-4f) << "the target stays";
    // No part under the pointer: the torso.
    dummy->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_EQ(dummy->GetDragBody(), 0);
    dummy->InteractionStop();
    scene.Stop();
    // Outside a run: the dummy goes to the world point under the pointer.
    const FVector2 editScreen(200.0f, 300.0f);
    const FVector2 there = scene.game->GetWorldFromCursorPos(editScreen, FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
    FInputMap::EventArgs edit = PointerAt(player, editScreen);
    dummy->EventCursorChanged(nullptr, &edit);
    EXPECT_NEAR(dummy->GetPosition().x, there.x, 0.13f);
    EXPECT_NEAR(dummy->GetPosition().y, there.y, 0.13f);
    DetachUserData();
}

// rotation step 5, colour 3, players 6: u16 5, u16 0x36; a tail cut short
// changes nothing.
TEST(CrashTestDummyTest, TheRecordIsTheStepAndTheColourAndPlayersWord) {
    DummyScene scene;
    D* dummy = scene.Dummy(0.0f, 2.0f);
    D* loaded = scene.Dummy(3.0f, 2.0f);
    ASSERT_TRUE(dummy && loaded);
    dummy->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    dummy->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{6});
    dummy->RotateToGrid(5);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ByteArchive out(!big);
        out.OpenForSaving();
        ASSERT_EQ(dummy->Export(&out), 1);
        ASSERT_GE(out.bytes.size(), 10u);
        const std::vector<uint8_t> tail(out.bytes.begin() + 4, out.bytes.begin() + 8);
        EXPECT_EQ(tail, big ? (std::vector<uint8_t>{0, 5, 0, 0x36}) : (std::vector<uint8_t>{5, 0, 0x36, 0}));
        loaded->Customize(FName("Color"), ZBWiiPart::CustomizeValue{0});
        loaded->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0});
        ByteArchive in(!big);
        in.bytes = out.bytes;
        in.OpenForLoading();
        ASSERT_EQ(loaded->Import(&in), 1);
        EXPECT_EQ(loaded->GetRotationStep(), 5u);
        EXPECT_EQ(loaded->GetColor(), 3);
        EXPECT_EQ(loaded->GetPartInteractiveFlags(), 6u);
        EXPECT_EQ(loaded->GetModelInstance()->GetPart(0, 1)->GetShader(), loaded->GetColorShader(3));
        loaded->Customize(FName("Color"), ZBWiiPart::CustomizeValue{0});
        in.bytes.resize(7);
        in.OpenForLoading();
        EXPECT_EQ(loaded->Import(&in), 0);
        EXPECT_EQ(loaded->GetColor(), 0);
    }
}

// Thrown against the wall and left lying: both runs give the same rows,
// damping included.
TEST(CrashTestDummyTest, TwoRunsAreBitIdentical) {
    DummyScene scene;
    scene.Box();
    D* dummy = scene.Dummy(2.0f, 3.0f);
    ASSERT_NE(dummy, nullptr);
    scene.before = [&](int step) {
        if (step == 0) scene.Physics()->SetLinearVelocity(dummy, -1, FVector3(12.0f, 4.0f, 0.0f));
    };
    scene.after = [&](PartTraceRow& row) {
        for (int limb = 0; limb < D::LIMB_COUNT; limb++) row.Add(LimbAngle(dummy, limb));
        row.Add(dummy->GetAppliedDamping());
    };
    const PartTrace first = scene.Run(300);
    const PartTrace second = scene.Run(300);
    EXPECT_EQ(first, second) << first.Difference(second);
}

}  // namespace zbwiicrashtestdummytest
