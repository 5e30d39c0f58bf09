// The seesaw from the disc's storage in the part scene: built with its hinge,
// rope slots and wind points; turned within +-45 degrees by RotateTo and by
// the record's step; a weight tipping the board to its limit; the operating
// player's tilt steering the motor on the real device (the speed rule as a
// table); wind from a fan double pushing the board; ropes tied to both ends,
// hidden, made loose and destroyed with it; the record in both byte orders
// and a damaged one; and a level of seesaws run twice alike.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicone.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiiseesaw.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiiwindvalue.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"

namespace zbwiiseesawtest {

using S = ZBWiiSkeletalDevice;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kSwing = kPi / 4.0f;

struct SeesawScene : PartScene {
    explicit SeesawScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NORMAL) : PartScene(gravity) {
        UseDiscStorage("Parts/seesaw.ovs");
        UseDiscStorage("Parts/rope.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // A seesaw whose root stands at (x, y).
    ZBWiiSeesaw* Seesaw(float x = 0.0f, float y = 0.3f) {
        auto* seesaw = static_cast<ZBWiiSeesaw*>(Spawn("ZBWiiSeesaw", 32, 2));
        if (seesaw) seesaw->SetPosition(FVector3(x, y, 0.0f));
        return seesaw;
    }
};

// The board's angle against the base, as the current skeleton poses it.
float BoardAngle(ZBWiiSeesaw* seesaw) {
    const FMatrix4 m = S::BoneLocal(S::CurrentSkeleton(seesaw), seesaw->GetRotationBone());
    return std::atan2(m.m[1][0], m.m[0][0]);
}

FPhysicsSetup::RevoluteJoint2D* SetupHinge(ZBWiiSeesaw* seesaw) {
    FSkeletalModelInstance* instance = S::InstanceOf(seesaw);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    return setup && setup->GetJointCount() > 0 ? static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0))
                                               : nullptr;
}

FVector2 WorldOf(const FMatrix4& m) { return FVector2(m.m[0][3], m.m[1][3]); }

TEST(SeesawTest, IsBuiltWithItsHingeRopeSlotsAndWindPoints) {
    SeesawScene scene;
    ZBWiiSeesaw* seesaw = scene.Seesaw(1.0f, 2.0f);
    ASSERT_NE(seesaw, nullptr);
    FSkeletalModelInstance* instance = S::InstanceOf(seesaw);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(seesaw->GetDescription(), nullptr);
    ASSERT_NE(seesaw->GetSkeleton(), nullptr);
    EXPECT_EQ(instance->GetSkeleton(), seesaw->GetSkeleton());
    EXPECT_EQ(seesaw->GetRotationBone(), 1);
    EXPECT_EQ(seesaw->GetHighlight().Bone, 1);
    EXPECT_GE(seesaw->GetBoardMesh(), 0);

    FPhysicsSetup* setup = instance->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetBodyCount(), 2);
    EXPECT_TRUE(setup->GetBodyFlags(0) & FPhysicsSetup::BODY_STATIC);
    EXPECT_FALSE(setup->GetBodyFlags(1) & FPhysicsSetup::BODY_STATIC);
    FPhysicsSetup::RevoluteJoint2D* hinge = SetupHinge(seesaw);
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->BodyIndices[0], 0);
    EXPECT_EQ(hinge->BodyIndices[1], 1);
    EXPECT_EQ(hinge->JointFlags, 0x30u);
    // The hinge at the foot's tip, where the board's bone stands.
    EXPECT_FLOAT_EQ(hinge->Anchors[0].y, S::BoneLocal(seesaw->GetSkeleton(), 1).m[1][3]);
    EXPECT_EQ(hinge->Anchors[1].x, 0.0f);
    EXPECT_EQ(hinge->Anchors[1].y, 0.0f);
    EXPECT_FLOAT_EQ(hinge->LowerLimit, -kSwing);
    EXPECT_FLOAT_EQ(hinge->UpperLimit, kSwing);
    EXPECT_EQ(hinge->MotorVelocity, 0.0f);
    EXPECT_EQ(hinge->MaxMotorForce, 0.0f);

    // Two "Rope" sockets at the board's ends, tied to the board's body.
    ASSERT_EQ(seesaw->GetConnectSlotCount(), 2);
    for (int end = 0; end < 2; end++) {
        SCOPED_TRACE(end);
        const int slot = seesaw->GetRopeSlot(end);
        EXPECT_EQ(slot, end);
        EXPECT_EQ(seesaw->GetConnectSlotSystem(slot), FName("Rope"));
        EXPECT_EQ(seesaw->GetConnectSlotType(slot), uint32_t(ZBWiiPart::SLOT_SOCKET));
        EXPECT_EQ(seesaw->GetConnectSlotTagID(slot), seesaw->FindTag(FName(end == 0 ? "Rope1" : "Rope2")));
        EXPECT_GE(seesaw->GetConnectSlotTagID(slot), 0);
        EXPECT_EQ(seesaw->GetConnectSlotExtra(slot), 1);
    }
    const FVector3 left = seesaw->GetConnectSlotTagPosition(0), right = seesaw->GetConnectSlotTagPosition(1);
    EXPECT_LT(left.x, 0.0f);
    EXPECT_GT(right.x, 2.0f);

    // Three active wind receivers with fresh records at the "Wind" tags,
    // placed there by a tick.
    seesaw->Tick(1.0f / 60.0f, nullptr, 0);
    ASSERT_NE(seesaw->GetWindValue(), nullptr);
    EXPECT_EQ(seesaw->GetSystemValue(FName("WindSystem")), seesaw->GetWindValue());
    EXPECT_EQ(seesaw->GetWindValue()->GetReceiverShapeCount(), 3);
    for (int i = 0; i < ZBWiiSeesaw::WIND_POINTS; i++) {
        SCOPED_TRACE(i);
        ZBWiiSystemValue::PointShape* point = seesaw->GetWindPoint(i);
        ASSERT_NE(point, nullptr);
        EXPECT_GE(seesaw->GetWindTag(i), 0);
        EXPECT_EQ(point->GetShapeFlags(), uint32_t(ZBWiiSystemValue::SHAPE_ACTIVE));
        auto* record = static_cast<ZBWiiWindValue::WindReceiverData*>(point->GetShapeData());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->BodyIndex, -1);
        EXPECT_NEAR(WorldOf(point->GetTransform()).x, 1.0f + float(i - 1), 1e-4f);
    }

    EXPECT_TRUE(seesaw->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(seesaw->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(seesaw->GetHighlight().Scale.x, 1.3f);
    EXPECT_EQ(seesaw->GetHighlight().Offset.y, 0.1f);
    // Colour 4 at first; 7 gives 2, -1 gives 4; the board wears it.
    EXPECT_EQ(seesaw->GetCustomizeValue(FName("Color")), 4);
    const struct {
        int32_t value;
        int32_t color;
    } colours[] = {{7, 2}, {-1, 4}, {0, 0}};
    for (const auto& c : colours) {
        CustomizeKey(seesaw, "Color", c.value);
        EXPECT_EQ(seesaw->GetCustomizeValue(FName("Color")), c.color);
        EXPECT_EQ(instance->GetPart(0, seesaw->GetBoardMesh())->GetShader(), seesaw->GetColorShader(c.color));
    }
    CustomizeKey(seesaw, "InteractiveID", 3);
    EXPECT_EQ(seesaw->GetCustomizeValue(FName("InteractiveID")), 3);
    EXPECT_EQ(seesaw->GetCustomizeValue(FName("Flip")), 0);
    // Only the rope slots join.
    EXPECT_EQ(seesaw->Connect(2, 0, seesaw, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(seesaw->Connect(-1, 0, seesaw, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(seesaw->Disconnect(5), 0);
}

TEST(SeesawTest, TurnsWithinFortyFiveDegreesEitherWayByRotateToAndByTheRecordsStep) {
    SeesawScene scene;
    ZBWiiSeesaw* seesaw = scene.Seesaw();
    ASSERT_NE(seesaw, nullptr);
    const struct {
        float angle;
        uint32_t step;
    } turns[] = {
        {1.0f, 21}, {kPi / 4.0f, 21}, {0.0f, 0}, {-0.3f, 1}, {-1.0f, 3}, {std::numeric_limits<float>::quiet_NaN(), 3},
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(t.angle);
        seesaw->RotateTo(t.angle);
        EXPECT_EQ(seesaw->GetRotationStep(), t.step);
        EXPECT_FLOAT_EQ(SetupHinge(seesaw)->LowerLimit, -kSwing);
        EXPECT_FLOAT_EQ(SetupHinge(seesaw)->UpperLimit, kSwing);
    }
    // A record's step: below half a turn it turns one way, from half a turn
    // on the other, then within +-45 degrees.
    const struct {
        uint16_t index;
        uint32_t step;
    } imports[] = {{0, 0}, {1, 1}, {3, 3}, {4, 3}, {11, 3}, {12, 21}, {13, 21}, {21, 21}, {23, 23}, {24, 0}, {600, 3}};
    for (const auto& c : imports) {
        SCOPED_TRACE(c.index);
        ZBWiiSeesaw* read = scene.Seesaw();
        const std::vector<uint8_t> bytes = {4, 4, 0, 0, uint8_t(c.index & 0xFF), uint8_t(c.index >> 8), 0x40};
        ASSERT_EQ(ReadRecordBytes(read, bytes, false), 1);
        EXPECT_EQ(read->GetRotationStep(), c.step);
    }
}

TEST(SeesawTest, AWeightTipsTheBoardToItsLimitAboutThePlacedRotation) {
    for (uint32_t step : {0u, 1u}) {
        SCOPED_TRACE(step);
        SeesawScene scene;
        ZBWiiSeesaw* seesaw = scene.Seesaw(0.0f, 5.0f);
        ASSERT_NE(seesaw, nullptr);
        seesaw->RotateToGrid(step);
        scene.LooseBox(FVector2(1.2f, 6.2f), FVector2(0.2f, 0.2f), 20.0f);
        float lowest = 0.0f, highest = 0.0f;
        scene.after = [&](PartTraceRow&) {
            lowest = std::min(lowest, BoardAngle(seesaw));
            highest = std::max(highest, BoardAngle(seesaw));
        };
        scene.Run(120);
        // The weight on the right end turns the board clockwise to -45 degrees
        // against the base, no further.
        EXPECT_NEAR(lowest, -kSwing, 0.05f);
        EXPECT_LT(highest, 0.01f);
    }
}

TEST(SeesawTest, TheMotorSpeedGrowsWithTheErrorBetweenItsBounds) {
    // Target straight up; the board turned by the angle (degrees).
    const struct {
        float degrees;
        float speed;
    } cases[] = {
        {0.0f, 0.0f},  {2.5f, 0.0f},      {3.0f, -0.65f},   {-3.0f, 0.65f},  {20.0f, -0.65f},
        {40.0f, -2.3396f}, {-60.0f, 5.0f}, {90.0f, -10.0f}, {-90.0f, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const float a = c.degrees * kPi / 180.0f;
        const FVector2 current(-std::sin(a), std::cos(a));
        EXPECT_NEAR(ZBWiiSeesaw::MotorSpeed(FVector2(0.0f, 1.0f), current), c.speed, 1e-3f);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ZBWiiSeesaw::MotorSpeed(FVector2(0.0f, 1.0f), FVector2(nan, nan)), 0.0f);
}

TEST(SeesawTest, TheOperatingPlayersTiltSteersTheBoardAndLettingGoFreesIt) {
    SeesawScene scene(VURorAvuveDezi::GRAVITY_NONE);
    ZBWiiSeesaw* seesaw = scene.Seesaw(0.0f, 3.0f);
    ASSERT_NE(seesaw, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    player->SetPartCurrent(seesaw, -1);
    scene.Start();
    FRevoluteJoint2D* hinge = seesaw->GetHinge();
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->MotorSettings.MaxTorque, 0.0f);
    EXPECT_FLOAT_EQ(hinge->LowerLimit, -kSwing);
    seesaw->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_EQ(hinge->MotorSettings.MaxTorque, 500.0f);
    EXPECT_EQ(hinge->MotorSettings.Speed, 0.0f);

    FInputMap::EventArgs tilt{};
    tilt.User = other->GetUser();
    tilt.Vector[2] = -0.5f;
    seesaw->Tilt(nullptr, &tilt);
    EXPECT_EQ(seesaw->GetTiltTarget(), 0.0f);
    tilt.User = player->GetUser();
    seesaw->Tilt(nullptr, &tilt);
    EXPECT_EQ(seesaw->GetTiltTarget(), 0.5f);
    tilt.Vector[2] = std::numeric_limits<float>::infinity();
    seesaw->Tilt(nullptr, &tilt);
    EXPECT_EQ(seesaw->GetTiltTarget(), 0.5f);
    // The first step drives towards the target at the capped error's speed.
    scene.Step();
    EXPECT_NEAR(hinge->MotorSettings.Speed, 10.0f * (1.0f - std::cos(0.5f)), 1e-3f);
    for (int i = 0; i < 120; i++) scene.Step();
    // Within the dead zone of about 2.56 degrees.
    EXPECT_NEAR(BoardAngle(seesaw), 0.5f, 0.045f);
    // Beyond the limit it stops at 45 degrees.
    tilt.Vector[2] = 1.2f;
    seesaw->Tilt(nullptr, &tilt);
    for (int i = 0; i < 120; i++) scene.Step();
    EXPECT_NEAR(BoardAngle(seesaw), -kSwing, 0.03f);
    EXPECT_LT(hinge->MotorSettings.Speed, 0.0f);

    seesaw->InteractionStop();
    EXPECT_EQ(seesaw->GetTiltTarget(), 0.0f);
    EXPECT_EQ(hinge->MotorSettings.MaxTorque, 0.0f);
    EXPECT_EQ(hinge->MotorSettings.Speed, 0.0f);
    // Not operated, it leaves the motor alone.
    hinge->MotorSettings.Speed = 3.0f;
    scene.Step();
    EXPECT_EQ(hinge->MotorSettings.Speed, 3.0f);
    scene.Stop();
    DetachUserData();
}

TEST(SeesawTest, WindFromAFanPushesOneEndOfTheBoardDown) {
    SeesawScene scene(VURorAvuveDezi::GRAVITY_NONE);
    ZBWiiSeesaw* seesaw = scene.Seesaw(0.0f, 3.0f);
    ASSERT_NE(seesaw, nullptr);
    // A fan double above the right end, blowing straight down.
    ZBWiiPart* fan = scene.Block(FVector2(1.0f, 6.0f), FVector2(0.1f, 0.1f));
    auto* wind = static_cast<ZBWiiWindValue*>(FObject::StaticConstructObject(
        ZBWiiWindValue::StaticGetClass(), fan, FName::NONE, FName::NONE, 1));
    auto* cone = new ZBWiiSystemValue::ConeShape();
    ZBWii2DCone shape;
    shape.SetPosition(FVector2(0.0f, 0.0f));
    shape.SetDirection(FVector2(0.0f, -1.0f));
    shape.SetApertureAngle(0.3f);
    shape.SetRadius(5.0f);
    shape.SetNearRadius(0.0f);
    cone->SetCone(shape);
    FMatrix4 at;
    FtMatrixTranslation(&at, 1.0f, 6.0f, 0.0f);
    cone->SetTransform(at);
    auto* data = new ZBWiiWindValue::WindSourceData();
    data->Strength = 30.0f;
    cone->SetShapeData(data);
    data->Release();
    cone->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE | ZBWiiSystemValue::SHAPE_REACHED);
    wind->AddSourceShape(cone);
    cone->Release();
    fan->AddSystemValue(FName("WindSystem"), wind);
    wind->Release();

    scene.Start();
    for (int i = 0; i < 60; i++) scene.Step();
    // Pushed down on the right: turned clockwise, the points on the board.
    EXPECT_LT(BoardAngle(seesaw), -0.2f);
    const FVector2 right = WorldOf(seesaw->GetWindPoint(2)->GetTransform());
    EXPECT_LT(right.y, 3.3f - 0.2f);
    scene.Stop();
    EXPECT_NEAR(BoardAngle(seesaw), 0.0f, 1e-5f);
}

TEST(SeesawTest, RopesTiedToBothEndsHangFromTheBoardAndGoWithIt) {
    SeesawScene scene;
    scene.Box();
    ZBWiiSeesaw* seesaw = scene.Seesaw(0.0f, 4.0f);
    ASSERT_NE(seesaw, nullptr);
    ZBWiiRope* ropes[2] = {};
    ZBWiiPart* crates[2] = {};
    const float density[2] = {1.0f, 6.0f};
    for (int end = 0; end < 2; end++) {
        const float x = end == 0 ? -1.4f : 1.4f;
        crates[end] = scene.LooseBox(FVector2(x, 2.0f), FVector2(0.2f, 0.2f), density[end]);
        crates[end]->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Rope"), -1);
        ropes[end] = static_cast<ZBWiiRope*>(scene.Spawn("ZBWiiRope", 0, 0));
        ASSERT_NE(ropes[end], nullptr);
        const int slot = seesaw->GetRopeSlot(end);
        EXPECT_EQ(seesaw->Connect(slot, ropes[end]->GetSlotA(), ropes[end], ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(ropes[end]->Connect(ropes[end]->GetSlotA(), slot, seesaw, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(crates[end]->Connect(0, ropes[end]->GetSlotB(), ropes[end], ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(ropes[end]->Connect(ropes[end]->GetSlotB(), 0, crates[end], ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(seesaw->GetConnectSlotPart(slot), ropes[end]);
        EXPECT_EQ(seesaw->GetConnectSlotState(slot), uint32_t(ZBWiiPart::SLOT_CONNECTED));
    }
    // The heavier crate on the right pulls that end down; the lighter one
    // rises.
    float crateY[2] = {};
    scene.after = [&](PartTraceRow&) {
        for (int end = 0; end < 2; end++) crateY[end] = crates[end]->GetPosition().y;
    };
    scene.Run(90);
    // Run stops before the trace is read back: the last step's heights.
    EXPECT_GT(crateY[0], 2.0f);
    EXPECT_LT(crateY[1], 2.0f);

    // Loose only when its ropes can be loose too.
    CustomizeKey(seesaw, "Loose", 1);
    EXPECT_EQ(seesaw->IsLoose(), ropes[0]->IsLoose() && ropes[1]->IsLoose());

    // Hidden, the ropes hide and let go of the board.
    for (ZBWiiRope* rope : ropes) rope->AddRef();
    seesaw->Show(0);
    for (int end = 0; end < 2; end++) {
        EXPECT_FALSE(ropes[end]->IsVisible());
        EXPECT_EQ(seesaw->GetConnectSlotState(end), uint32_t(ZBWiiPart::SLOT_FREE));
        EXPECT_EQ(seesaw->GetConnectSlotPart(end), nullptr);
        EXPECT_EQ(seesaw->GetConnectSlotPartTag(end), -1);
    }
    seesaw->Show(1);
    // Tied again and destroyed, it takes the rope along.
    EXPECT_EQ(seesaw->Connect(1, ropes[1]->GetSlotA(), ropes[1], ZBWiiPart::SLOT_CONNECTED), 1);
    seesaw->Destroy(0);
    EXPECT_TRUE(ropes[1]->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_FALSE(ropes[0]->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    for (ZBWiiRope* rope : ropes) rope->Release();
}

TEST(SeesawTest, RecordsKeepStepColourAndPlayersInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        SeesawScene scene;
        ZBWiiSeesaw* seesaw = scene.Seesaw();
        seesaw->RotateTo(-0.5f);
        CustomizeKey(seesaw, "Color", 1);
        CustomizeKey(seesaw, "InteractiveID", 0x6);
        const std::vector<uint8_t> bytes = RecordBytes(seesaw, !little);
        ASSERT_EQ(bytes.size(), 7u);
        const std::vector<uint8_t> tail =
            little ? std::vector<uint8_t>{0x02, 0x00, 0x16} : std::vector<uint8_t>{0x00, 0x02, 0x16};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), tail);
        ZBWiiSeesaw* copy = scene.Seesaw();
        ASSERT_EQ(ReadRecordBytes(copy, bytes, !little), 1);
        EXPECT_EQ(copy->GetRotationStep(), 2u);
        EXPECT_EQ(copy->GetColor(), 1);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0x6u);
        EXPECT_EQ(RecordBytes(copy, !little), bytes);
        // A colour nibble of 12 reads as 2.
        std::vector<uint8_t> odd = bytes;
        odd[6] = 0xC0;
        ZBWiiSeesaw* reduced = scene.Seesaw();
        ASSERT_EQ(ReadRecordBytes(reduced, odd, !little), 1);
        EXPECT_EQ(reduced->GetColor(), 2);
        // A tail one byte short fails and leaves the seesaw as it was.
        ZBWiiSeesaw* damaged = scene.Seesaw();
        EXPECT_EQ(ReadRecordBytes(damaged, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), !little), 0);
        EXPECT_EQ(damaged->GetRotationStep(), 0u);
        EXPECT_EQ(damaged->GetColor(), 4);
    }
}

TEST(SeesawTest, ALevelOfSeesawsReadThroughTheLevelReaderRunsAlikeTwiceAndInASecondProcess) {
    SeesawScene scene;
    const std::string json =
        "{\"order\": \"little\", \"parts\": ["
        "{\"class\": \"ZBWiiSeesaw\", \"cell\": [24, 2], \"flags\": 4, \"rest\": \"000040\"},"
        "{\"class\": \"ZBWiiSeesaw\", \"cell\": [42, 2], \"flags\": 4, \"rest\": \"170021\"}]}";
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ASSERT_EQ(scene.Parts().size(), 2u);
    EXPECT_EQ(scene.Parts()[1]->GetRotationStep(), 23u);
    EXPECT_EQ(scene.Parts()[1]->GetPartInteractiveFlags(), 1u);
    scene.Box();
    scene.LooseBall(FVector2(-1.5f, 3.0f), 0.3f, 3.0f);
    scene.LooseBall(FVector2(5.0f, 4.0f), 0.25f, 2.0f);
    scene.after = [&](PartTraceRow& row) {
        for (ZBWiiPart* part : scene.Parts()) {
            if (part->IsKindOf(ZBWiiSeesaw::StaticGetClass())) row.Add(BoardAngle(static_cast<ZBWiiSeesaw*>(part)));
        }
    };
    const PartTrace first = scene.Run(120);
    if (PartScene::HandedToParent(first)) return;
    const PartTrace second = scene.Run(120);
    EXPECT_EQ(first.Difference(second), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiiseesawtest
