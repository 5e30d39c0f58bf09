// The spring board from the disc's storage in the part scene: built with its
// slider, its own skeleton and spring animation; the motor's rule read from
// the real joint at chosen compressions; a ball dropped on the plate thrown
// back up with one bounce sound; a hidden board left alone; the record in
// both byte orders and a damaged one; and a level of boards read through the
// game's level reader, run twice alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/sliderjoint2d.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiispringboard.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/modules/testdevices.h"

namespace zbwiispringboardtest {

using S = ZBWiiSkeletalDevice;

struct BoardScene : PartScene {
    BoardScene() {
        UseDiscStorage("Parts/springboard.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    ZBWiiSpringBoard* Board(uint32_t x, uint32_t y) {
        return static_cast<ZBWiiSpringBoard*>(Spawn("ZBWiiSpringBoard", x, y));
    }
};

FSliderJoint2D* Slider(ZBWiiSpringBoard* board) {
    FSkeletalModelInstance* instance = S::InstanceOf(board);
    FJoint* joint = instance ? instance->GetJointSlot(0) : nullptr;
    return joint && joint->IsKindOf(FSliderJoint2D::StaticGetClass()) ? static_cast<FSliderJoint2D*>(joint) : nullptr;
}

// Poses the plate bone of the current skeleton d below its rest.
void Press(ZBWiiSpringBoard* board, float d) {
    FMatrix4 down, posed;
    FtMatrixTranslation(&down, 0.0f, -d, 0.0f);
    FtMatrixMultiply(&posed, &board->GetPlateRest(), &down);
    S::SetBoneLocal(S::CurrentSkeleton(board), 1, posed);
}

int Bounces() {
    int found = 0;
    for (const std::string& call : TestJournal::Get().calls) {
        found += call.find("PlaySound(") != std::string::npos && call.find("SpringBoardBounceSample") != std::string::npos;
    }
    return found;
}

float AngleOf(ZBWiiPart* part) {
    const FQuaternion& q = part->GetRotation();
    return std::fabs(2.0f * std::atan2(q.z, q.w)) * 180.0f / 3.14159265f;
}

TEST(SpringBoardTest, IsBuiltWithItsSliderOwnSkeletonAndSpringAnimation) {
    BoardScene scene;
    ZBWiiSpringBoard* board = scene.Board(30, 4);
    ASSERT_NE(board, nullptr);
    FSkeletalModelInstance* instance = S::InstanceOf(board);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(board->GetDescription(), nullptr);
    EXPECT_GE(board->GetSpringMesh(), 0);
    ASSERT_NE(board->GetRestSkeleton(), nullptr);
    EXPECT_EQ(instance->GetSkeleton(), board->GetRestSkeleton());
    // Its own copy of the animation, one weight, in the spring's palette.
    ASSERT_NE(board->GetSpringAnimation(), nullptr);
    EXPECT_EQ(board->GetSpringAnimation()->GetMorphCount(), 1);
    auto* spring = static_cast<FSkeletalModelInstance::SkeletalPart*>(instance->GetPart(0, board->GetSpringMesh()));
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->GetMorphPaletteCount(), 1u);
    ZBWiiSpringBoard* second = scene.Board(40, 4);
    EXPECT_NE(second->GetSpringAnimation(), board->GetSpringAnimation());

    // The set-up: the base static, the plate's slider from the plate bone's rest.
    FPhysicsSetup* setup = instance->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetBodyCount(), 2);
    EXPECT_EQ(setup->GetBodyFlags(0), uint32_t(FPhysicsSetup::BODY_STATIC));
    EXPECT_EQ(setup->GetBodyFlags(1) & FPhysicsSetup::BODY_STATIC, 0u);
    ASSERT_EQ(setup->GetJointCount(), 1);
    ASSERT_EQ(instance->GetJointSlotCount(), 1);
    auto* joint = static_cast<FPhysicsSetup::SliderJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(joint->BodyIndices[0], 0);
    EXPECT_EQ(joint->BodyIndices[1], 1);
    EXPECT_FLOAT_EQ(joint->Anchors[0].x, board->GetPlateRest().m[0][3]);
    EXPECT_FLOAT_EQ(joint->Anchors[0].y, board->GetPlateRest().m[1][3]);
    EXPECT_GT(joint->Anchors[0].y, 0.0f);
    EXPECT_EQ(joint->Anchors[1].y, 0.0f);
    EXPECT_EQ(joint->Axes[0].y, 1.0f);
    EXPECT_EQ(joint->Axes[1].y, 1.0f);
    EXPECT_EQ(joint->JointFlags, uint32_t(FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR));
    EXPECT_FLOAT_EQ(joint->LowerLimit, -0.3f);
    EXPECT_EQ(joint->UpperLimit, 0.0f);
    EXPECT_EQ(joint->MotorVelocity, 5.0f);
    EXPECT_EQ(joint->MaxMotorForce, 20.0f);

    // Fixed, ticked under its own lock, a posed skeleton kept by the device.
    EXPECT_TRUE(board->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(board->GetEntityFlags() & FEntity::FLAG_LOCK_TICK);
    EXPECT_TRUE(board->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x100);
    EXPECT_TRUE(board->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x400);
    EXPECT_EQ(board->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(board->GetHighlight().Scale.x, 0.8f);
    EXPECT_EQ(board->GetConnectSlotCount(), 0);
    EXPECT_EQ(board->Connect(0, 0, second, ZBWiiPart::SLOT_CONNECTED), 0);

    // "Loose" with any non-zero value; nothing else is a setting.
    board->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{2});
    EXPECT_TRUE(board->IsLoose());
    EXPECT_EQ(board->GetCustomizeValue(FName("Loose")), 1);
    board->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    EXPECT_EQ(board->GetCustomizeValue(FName("Color")), 0);
    board->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
    EXPECT_FALSE(board->IsLoose());
}

TEST(SpringBoardTest, TheRunningSliderTakesTheMotorOfEachCompression) {
    BoardScene scene;
    ZBWiiSpringBoard* board = scene.Board(30, 4);
    ASSERT_NE(board, nullptr);
    scene.Start();
    ASSERT_NE(Slider(board), nullptr);
    ASSERT_NE(S::CurrentSkeleton(board), board->GetRestSkeleton());
    const struct {
        float d;
        float speed;
        float force;
    } cases[] = {
        {0.0f, 5.0f, 20.0f},
        {0.15f, 5.0f, 20.0f},        // at the mark: still resting
        {0.151f, 800.0f, 760.0f},     // 750 x (0.302 / 0.3)^2: a jump from 20
        {0.16f, 800.0f, 853.33f},     // 750 x (0.32 / 0.3)^2
        {0.2f, 800.0f, 1200.0f},      // past 0.19 the cap
        {0.3f, 800.0f, 1200.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        Press(board, c.d);
        Slider(board)->Changed = 0;
        board->Tick(1.0f / 60.0f, nullptr, 0);
        EXPECT_NEAR(board->GetCompression(), c.d, 1e-5f);
        EXPECT_EQ(Slider(board)->MotorSettings.Speed, c.speed);
        EXPECT_NEAR(Slider(board)->MotorSettings.MaxTorque, c.force, 0.1f);
        EXPECT_TRUE(Slider(board)->Changed & FSliderJoint2D::CHANGED_MOTOR);
        EXPECT_NEAR(board->GetSpringValue(), c.d / 0.3f, 1e-5f);
        EXPECT_NEAR(board->GetLastCompression(), c.d, 1e-5f);
        // Drawn, the spring's morph weight is the same share of the travel.
        board->PreDraw(1);
        auto* spring = static_cast<FSkeletalModelInstance::SkeletalPart*>(
            S::InstanceOf(board)->GetPart(0, board->GetSpringMesh()));
        EXPECT_NEAR(spring->GetMorphPalettePtr()[0], c.d / 0.3f, 1e-5f);
    }
    // Hidden, the board leaves its joint and spring as they were.
    board->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    Press(board, 0.0f);
    Slider(board)->Changed = 0;
    board->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_EQ(Slider(board)->Changed, 0u);
    EXPECT_EQ(Slider(board)->MotorSettings.Speed, 800.0f);
    EXPECT_NEAR(board->GetSpringValue(), 1.0f, 1e-5f);
    board->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    scene.Stop();
    EXPECT_EQ(S::CurrentSkeleton(board), board->GetRestSkeleton());
    EXPECT_EQ(board->GetSpringValue(), 0.0f);
    EXPECT_EQ(board->GetLastCompression(), 0.0f);
}

TEST(SpringBoardTest, TheBounceSoundsOnceAFastUpstrokeAndIsNotRestartedWhilePlaying) {
    BoardScene scene;
    ZBWiiSpringBoard* board = scene.Board(30, 4);
    scene.Start();
    TestJournal::Get().Clear();
    const float dt = 1.0f / 60.0f;
    // Pressed down at 6 units a second: no sound; up as fast: the bounce.
    Press(board, 0.1f);
    board->Tick(dt, nullptr, 0);
    Press(board, 0.2f);
    board->Tick(dt, nullptr, 0);
    EXPECT_EQ(Bounces(), 0) << "going down";
    Press(board, 0.1f);
    board->Tick(dt, nullptr, 0);
    ASSERT_EQ(Bounces(), 1);
    const int voice = board->GetBounceSample().Voice;
    ASSERT_GE(voice, 0);
    // Another fast upstroke while it plays starts nothing.
    Press(board, 0.3f);
    board->Tick(dt, nullptr, 0);
    Press(board, 0.0f);
    board->Tick(dt, nullptr, 0);
    EXPECT_EQ(Bounces(), 1);
    // Once it has played out, the next upstroke sounds again.
    scene.Sound()->FinishSound(voice);
    Press(board, 0.3f);
    board->Tick(dt, nullptr, 0);
    Press(board, 0.0f);
    board->Tick(dt, nullptr, 0);
    EXPECT_EQ(Bounces(), 2);
    // A slow upstroke (under 5 units a second) is silent.
    scene.Sound()->FinishSound(board->GetBounceSample().Voice);
    Press(board, 0.08f);
    board->Tick(dt, nullptr, 0);
    Press(board, 0.0f);
    board->Tick(dt, nullptr, 0);
    EXPECT_EQ(Bounces(), 2);
    scene.Stop();
}

TEST(SpringBoardTest, ABallDroppedOnThePlatePressesItAndIsThrownBackUp) {
    BoardScene scene;
    scene.Box();
    ZBWiiSpringBoard* board = scene.Board(30, 4);
    ZBWiiPart* ball = scene.LooseBall(FVector2(0.0f, 5.0f), 0.3f, 2.0f, 0.1f);
    ASSERT_TRUE(board && ball);
    TestJournal::Get().Clear();
    float deepest = 0.0f, fastestUp = 0.0f, highestAfter = 0.0f;
    bool pressed = false;
    scene.after = [&](PartTraceRow&) {
        const float d = board->GetLastCompression();
        deepest = std::max(deepest, d);
        pressed = pressed || d > ZBWiiSpringBoard::PUSH_THRESHOLD;
        EXPECT_NEAR(board->GetSpringValue(), d / 0.3f, 1e-5f);
        const FVector3 v = scene.Physics()->GetLinearVelocity(ball, -1);
        if (pressed) {
            fastestUp = std::max(fastestUp, v.y);
            highestAfter = std::max(highestAfter, ball->GetPosition().y);
        }
    };
    const PartTrace first = scene.Run(150);
    EXPECT_TRUE(pressed);
    EXPECT_LE(deepest, 0.31f);
    // Thrown: upwards faster than the plate's resting motor could ever move it.
    EXPECT_GT(fastestUp, 8.0f);
    EXPECT_GT(highestAfter, 2.5f);
    EXPECT_GE(Bounces(), 1);
    // The run comes back: a second one gives the same trace.
    const PartTrace second = scene.Run(150);
    EXPECT_EQ(first.Difference(second), "same");
}

TEST(SpringBoardTest, RecordsKeepTheRotationStepInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        BoardScene scene;
        ZBWiiSpringBoard* board = scene.Board(10, 11);
        board->RotateToGrid(5);
        board->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
        const std::vector<uint8_t> bytes =
            little ? std::vector<uint8_t>{10, 11, 0x05, 0x00, 0x05, 0x00} : std::vector<uint8_t>{10, 11, 0x00, 0x05, 0x00, 0x05};
        EXPECT_EQ(RecordBytes(board, !little), bytes);
        ZBWiiSpringBoard* copy = scene.Board(2, 2);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, !little), 1);
        EXPECT_EQ(copy->GetRotationStep(), 5u);
        EXPECT_NEAR(AngleOf(copy), 75.0f, 1e-3f);
        EXPECT_TRUE(copy->IsLoose());
        EXPECT_EQ(RecordBytes(copy, !little), bytes);
        // A tail one byte short fails and leaves the step.
        ZBWiiSpringBoard* damaged = scene.Board(4, 4);
        EXPECT_EQ(ReadRecordBytes(damaged, {10, 11, 0x04, 0x00, 0x05}, false), 0);
        EXPECT_EQ(damaged->GetRotationStep(), 0u);
    }
}

TEST(SpringBoardTest, ALevelOfBoardsReadThroughTheLevelReaderRunsAlikeTwiceAndInASecondProcess) {
    BoardScene scene;
    // Two boards (one turned by 15 degrees) under two balls, on a floor.
    const std::string json =
        "{\"order\": \"little\", \"parts\": ["
        "{\"class\": \"ZBWiiSpringBoard\", \"cell\": [24, 4], \"flags\": 4, \"rest\": \"0000\"},"
        "{\"class\": \"ZBWiiSpringBoard\", \"cell\": [40, 4], \"flags\": 4, \"rest\": \"0100\"}]}";
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ASSERT_EQ(scene.Parts().size(), 2u);
    EXPECT_EQ(scene.Parts()[1]->GetRotationStep(), 1u);
    scene.Box();
    scene.LooseBall(FVector2(-1.5f, 4.0f), 0.3f, 2.0f);
    scene.LooseBall(FVector2(2.5f, 5.0f), 0.25f, 3.0f);
    scene.after = [&](PartTraceRow& row) {
        for (ZBWiiPart* part : scene.Parts()) {
            if (!part->IsKindOf(ZBWiiSpringBoard::StaticGetClass())) continue;
            auto* board = static_cast<ZBWiiSpringBoard*>(part);
            row.Add(board->GetLastCompression());
            row.Add(Slider(board) ? Slider(board)->MotorSettings.MaxTorque : -1.0f);
        }
    };
    const PartTrace first = scene.Run(120);
    if (PartScene::HandedToParent(first)) return;
    const PartTrace second = scene.Run(120);
    EXPECT_EQ(first.Difference(second), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiispringboardtest
