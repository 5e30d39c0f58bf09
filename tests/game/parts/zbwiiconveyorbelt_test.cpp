// The conveyor belt from the disc's storage in the part scene: how it is
// built; its length, geometry and texture for every size; the crank-angle
// motor's rule as a table and the crank on the real device with its sound;
// boxes carried both ways on the real device, two runs alike; the length
// steered in the editor mode only; belt wheel, flip and belt; the record in
// both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiiconveyorbelt.h"
#include "game/parts/zbwiicrankanglemotor.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partjournal.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiiconveyorbelttest {

using C = ZBWiiConveyorBelt;
constexpr float kPi = 3.14159265358979f;

struct ConveyorScene : PartScene {
    ConveyorScene() {
        for (const char* path : {"Parts/conveyorbelt.ovs", "Parts/belt.ovs", "Parts/beltwheel.ovs",
                                 "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    C* Conveyor(uint32_t x, uint32_t y) { return static_cast<C*>(Spawn("ZBWiiConveyorBelt", x, y)); }
    ZBWiiBelt* Belt() { return static_cast<ZBWiiBelt*>(Spawn("ZBWiiBelt", 0, 0)); }
    // A belt from the conveyor's slot to a belt wheel's, as the modes lay it.
    ZBWiiBelt* LayBelt(C* conveyor) {
        ZBWiiPart* wheel = Spawn("ZBWiiBeltWheel", 8, 30);
        ZBWiiBelt* belt = Belt();
        if (!wheel || !belt) return nullptr;
        const int slot = conveyor->GetBeltSlot();
        if (!belt->Connect(belt->GetFirstSlot(), slot, conveyor, ZBWiiPart::SLOT_CONNECTED)) return nullptr;
        if (!conveyor->Connect(slot, belt->GetFirstSlot(), belt, ZBWiiPart::SLOT_CONNECTED)) return nullptr;
        belt->Connect(belt->GetSecondSlot(), 0, wheel, ZBWiiPart::SLOT_CONNECTED);
        wheel->Connect(0, belt->GetSecondSlot(), belt, ZBWiiPart::SLOT_CONNECTED);
        return belt;
    }
};

FPhysicsSetup* SetupOf(C* conveyor) {
    return static_cast<FSkeletalModelInstance*>(conveyor->GetModelInstance())->GetPhysicsSetup();
}
FGeometry::Shape* Shape(C* conveyor, int body, int index) {
    FGeometry* geometry = SetupOf(conveyor)->GetGeometry(body);
    return geometry && index < geometry->GetShapeCount() ? geometry->GetShape(index) : nullptr;
}
FGeometry::Shape* Named(C* conveyor, int body, const char* name) {
    FGeometry* geometry = SetupOf(conveyor)->GetGeometry(body);
    return Shape(conveyor, body, geometry->FindShape(FName(name)));
}
// The largest x of a model-instance part's own mesh.
float MeshReach(C* conveyor, int mesh) {
    FMesh* own = conveyor->GetModelInstance()->GetPart(0, conveyor->GetMeshPart(mesh))->GetMesh();
    float reach = -1e9f;
    for (uint32_t i = 0; own && i < own->GetVertexCount(); i++) reach = std::max(reach, own->GetVertexPtr(int(i))->x);
    return reach;
}

FInputMap::EventArgs Event(ZBWiiUserData* record, const char* name, float v, int32_t value = 0) {
    FInputMap::EventArgs args{};
    args.Name = FName(name);
    args.User = record->GetUser();
    args.Vector[0] = v;
    args.IntValue = value;
    return args;
}

// ---- built from the disc ---------------------------------------------------------------

TEST(ConveyorBeltTest, ANewConveyorIsThreeLongWithItsBeltWheelSlotMotorAndGear) {
    ConveyorScene scene;
    C* conveyor = scene.Conveyor(20, 20);
    ASSERT_NE(conveyor, nullptr);
    EXPECT_EQ(conveyor->GetSize(), 1);
    EXPECT_EQ(conveyor->Length(), 3.0f);
    EXPECT_EQ(conveyor->GetColor(), 4);
    EXPECT_EQ(conveyor->GetFlipped(), 0);
    EXPECT_EQ(conveyor->GetCustomizeValue(FName("Beltwheel")), 1);
    EXPECT_EQ(conveyor->GetCustomizeValue(FName("InteractiveID")), 0);
    EXPECT_TRUE(conveyor->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(conveyor->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(conveyor->GetAngularDamping(), 5.0f);
    EXPECT_EQ(conveyor->GetLinearDamping(), 0.5f);
    EXPECT_NE(conveyor->GetDescription(), nullptr);
    ASSERT_NE(conveyor->GetCrankSample().Sound, nullptr);
    for (int i = 0; i < C::MESH_COUNT; i++) EXPECT_GE(conveyor->GetMeshPart(i), 0) << C::MESH_NAMES[i];
    for (int i = 0; i < 3; i++) ASSERT_GT(conveyor->GetBone(i), 0) << i;
    // One free "Belt" socket at "Belt0" on the first wheel's body.
    ASSERT_EQ(conveyor->GetConnectSlotCount(), 1);
    EXPECT_EQ(conveyor->GetConnectSlotSystem(0), FName("Belt"));
    EXPECT_EQ(conveyor->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(conveyor->GetConnectSlotTagID(0), conveyor->GetModel()->FindTag(FName("Belt0")));
    EXPECT_EQ(conveyor->GetConnectSlotExtra(0), conveyor->GetBone(0));
    EXPECT_EQ(conveyor->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_FREE));
    // Belt wheel, crank and axle: the first wheel's shown, the crank hidden.
    EXPECT_TRUE(ModelPartDrawn(conveyor, conveyor->GetMeshPart(C::MESH_WHEEL_FIRST)));
    EXPECT_FALSE(ModelPartDrawn(conveyor, conveyor->GetMeshPart(C::MESH_WHEEL)));
    EXPECT_TRUE(ModelPartDrawn(conveyor, conveyor->GetMeshPart(C::MESH_AXLE_FIRST)));
    EXPECT_FALSE(ModelPartDrawn(conveyor, conveyor->GetMeshPart(C::MESH_AXLE)));
    EXPECT_FALSE(ModelPartDrawn(conveyor, conveyor->GetMeshPart(C::MESH_CRANK_FIRST)));
    EXPECT_FALSE(ModelPartDrawn(conveyor, conveyor->GetMeshPart(C::MESH_CRANK)));
    // The set-up: everything but the wheels static; motor, bearing and a 1:1 gear.
    FPhysicsSetup* setup = SetupOf(conveyor);
    ASSERT_NE(setup, nullptr);
    EXPECT_NE(setup, static_cast<FSkeletalModel*>(conveyor->GetModel())->GetPhysicsSetup());
    ASSERT_EQ(setup->GetBodyCount(), 4);
    for (int i = 0; i < 4; i++) {
        const bool wheel = i == conveyor->GetBone(0) || i == conveyor->GetBone(1);
        EXPECT_EQ((setup->GetBodyFlags(i) & FPhysicsSetup::BODY_STATIC) != 0, !wheel) << i;
    }
    ASSERT_EQ(setup->GetJointCount(), 3);
    EXPECT_EQ(setup->GetJoint(0)->Type, FPhysicsSetup::JOINT_REVOLUTE);
    EXPECT_EQ(setup->GetJoint(0)->JointFlags, uint32_t(FPhysicsSetup::JOINT_MOTOR));
    EXPECT_EQ(setup->GetJoint(0)->BodyIndices[1], conveyor->GetBone(0));
    EXPECT_EQ(setup->GetJoint(1)->Type, FPhysicsSetup::JOINT_REVOLUTE);
    EXPECT_EQ(setup->GetJoint(1)->JointFlags, 0u);
    EXPECT_EQ(setup->GetJoint(1)->BodyIndices[1], conveyor->GetBone(1));
    EXPECT_EQ(setup->GetJoint(2)->Type, FPhysicsSetup::JOINT_GEAR);
    EXPECT_EQ(static_cast<FPhysicsSetup::GearJoint2D*>(setup->GetJoint(2))->Ratio, 1.0f);
    ASSERT_NE(Shape(conveyor, 0, 1), nullptr);
    EXPECT_EQ(Shape(conveyor, 0, 1)->Type, FGeometry::TYPE_BOX);
    EXPECT_TRUE(Shape(conveyor, 0, 1)->IsOverlap());
    // With the belt wheel at the first wheel, only its overlap shape takes part.
    EXPECT_FALSE(Named(conveyor, conveyor->GetBone(0), "ConveyorBelt3Overlap")->Flags & FGeometry::SHAPE_IGNORE);
    EXPECT_TRUE(Named(conveyor, conveyor->GetBone(1), "ConveyorBelt2Overlap")->Flags & FGeometry::SHAPE_IGNORE);
    // Connecting anything but the belt slot is refused.
    ZBWiiBelt* belt = scene.Belt();
    EXPECT_EQ(conveyor->Connect(1, belt->GetFirstSlot(), belt, ZBWiiPart::SLOT_CONNECTED), 0);
}

TEST(ConveyorBeltTest, EverySizeStretchesSkeletonShapesMeshesAndTextureToItsLength) {
    ConveyorScene scene;
    C* conveyor = scene.Conveyor(20, 20);
    ASSERT_NE(conveyor, nullptr);
    FSkeleton* model = static_cast<FSkeletalModel*>(conveyor->GetModel())->GetSkeleton();
    const float modelRootX = model->GetBone(0)->Transform.m[0][3];
    const FModel::ModelPart* upSource = conveyor->GetModel()->GetPart(0, conveyor->GetMeshPart(C::MESH_UP));
    ZBWiiUserData* record = AttachUserData(scene.game, 0);
    ASSERT_NE(record, nullptr);
    ZBWiiMode* editor = static_cast<ZBWiiMode*>(
        FObject::StaticConstructObject(ZBWiiEditorMode::StaticGetClass(), scene.game, FName::NONE, FName::NONE, 0));
    scene.game->InstallCurrentMode(editor);
    record->SetPartCurrent(conveyor, -1);
    // Steered from size 0 upwards, one pad press at a time.
    for (int i = 0; i < 4; i++) {
        FInputMap::EventArgs shorter = Event(record, "Steer", 0.0f, C::STEER_SHORTER);
        conveyor->EventSteer(nullptr, &shorter);
    }
    for (int size = 0; size <= 4; size++) {
        SCOPED_TRACE(size);
        ASSERT_EQ(conveyor->GetSize(), size);
        const float L = float(size + 2);
        FSkeleton* own = conveyor->GetSkeleton();
        EXPECT_FLOAT_EQ(own->GetBone(0)->Transform.m[0][3], modelRootX - 0.5f * L);
        EXPECT_EQ(own->GetBone(conveyor->GetBone(0))->Transform.m[0][3], 0.0f);
        EXPECT_EQ(own->GetBone(conveyor->GetBone(1))->Transform.m[0][3], L);
        EXPECT_EQ(own->GetBone(conveyor->GetBone(2))->Transform.m[0][3], L);
        FPhysicsSetup* setup = SetupOf(conveyor);
        EXPECT_EQ(setup->GetJoint(1)->Anchors[0].x, L);
        auto* rectangle = static_cast<FGeometry::RectangleShape*>(Shape(conveyor, 0, 0));
        ASSERT_EQ(rectangle->Type, FGeometry::TYPE_RECTANGLE);
        EXPECT_EQ(rectangle->Position.x, 0.5f * L);
        EXPECT_EQ(rectangle->HalfSize.x, 0.5f * L);
        auto* box = static_cast<FGeometry::BoxShape*>(Shape(conveyor, 0, 1));
        EXPECT_FLOAT_EQ(box->HalfSize.x, 0.5f * L + 0.3f);
        EXPECT_EQ(box->HalfSize.y, rectangle->HalfSize.y);
        EXPECT_EQ(box->HalfSize.z, 0.5f);
        EXPECT_EQ(box->Position.x, 0.5f * L);
        // The runs and the inside reach from the first wheel to the second;
        // the model's own mesh stays one long.
        EXPECT_FLOAT_EQ(MeshReach(conveyor, C::MESH_UP), L);
        EXPECT_FLOAT_EQ(MeshReach(conveyor, C::MESH_DOWN), L);
        EXPECT_FLOAT_EQ(MeshReach(conveyor, C::MESH_INSIDE), L);
        float sourceReach = -1e9f;
        for (uint32_t i = 0; i < upSource->GetMesh()->GetVertexCount(); i++) {
            sourceReach = std::max(sourceReach, upSource->GetMesh()->GetVertexPtr(int(i))->x);
        }
        EXPECT_EQ(sourceReach, 1.0f);
        // A whole number of texture repeats round the loop of two half rings
        // of radius 0.3 and two runs.
        const float ring = conveyor->GetShaderInstance(C::PIECE_LEFT)->GetScale(0).x;
        const float run = conveyor->GetShaderInstance(C::PIECE_UP)->GetScale(0).x;
        const float loop = 0.6f * kPi + 2.0f * L;
        EXPECT_FLOAT_EQ(ring, std::ceil(loop) / loop);
        EXPECT_FLOAT_EQ(run, L * ring);
        EXPECT_EQ(conveyor->GetShaderInstance(C::PIECE_RIGHT)->GetScale(0).x, ring);
        EXPECT_EQ(conveyor->GetShaderInstance(C::PIECE_DOWN)->GetScale(0).x, run);
        EXPECT_EQ(conveyor->GetShaderInstance(C::PIECE_INSIDE)->GetScale(0).x, L);
        EXPECT_NEAR(2.0f * 0.3f * kPi * ring + 2.0f * run, std::ceil(loop), 1e-4f);
        FInputMap::EventArgs longer = Event(record, "Steer", 0.0f, C::STEER_LONGER);
        conveyor->EventSteer(nullptr, &longer);
    }
    // At size 4 longer stays 4; another direction, or another player, does nothing.
    EXPECT_EQ(conveyor->GetSize(), 4);
    FInputMap::EventArgs other = Event(record, "Steer", 0.0f, 18000);
    conveyor->EventSteer(nullptr, &other);
    EXPECT_EQ(conveyor->GetSize(), 4);
    record->SetPartCurrent(nullptr, -1);
    FInputMap::EventArgs shorter = Event(record, "Steer", 0.0f, C::STEER_SHORTER);
    conveyor->EventSteer(nullptr, &shorter);
    EXPECT_EQ(conveyor->GetSize(), 4);
    // Outside the editor mode the pad leaves the length alone.
    record->SetPartCurrent(conveyor, -1);
    scene.game->InstallCurrentMode(nullptr);
    conveyor->EventSteer(nullptr, &shorter);
    EXPECT_EQ(conveyor->GetSize(), 4);
    editor->Release();
    DetachUserData();
}

// ---- the crank-angle motor -------------------------------------------------------------

TEST(ConveyorBeltTest, TheCrankAngleMotorTurnsTowardsTheTargetFastestAtRightAngles) {
    using M = ZBWiiCrankAngleMotor;
    // The target (-1, 0) turned by the angle; the wheel's direction.
    const struct {
        const char* name;
        float angle;
        FVector2 current;
        float speed;
    } cases[] = {
        {"aligned", kPi, FVector2(1.0f, 0.0f), 0.0f},
        {"opposite", kPi, FVector2(-1.0f, 0.0f), 0.0f},
        {"at right angles, one way", kPi, FVector2(0.0f, 1.0f), 50.0f},
        {"at right angles, the other", kPi, FVector2(0.0f, -1.0f), -50.0f},
        {"almost aligned: below one hundredth", 0.0f, FVector2(-std::cos(0.1f), std::sin(0.1f)), 0.0f},
        {"45 degrees", 0.0f, FVector2(-std::sqrt(0.5f), std::sqrt(0.5f)), -50.0f * (1.0f - std::sqrt(0.5f))},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(M::Speed(c.angle, c.current), c.speed, 1e-4f) << c.name;
    }
    // Each event moves the target by 0.3 v, at most 0.5, not within 0.03.
    const struct {
        float v, moved;
        bool taken;
    } turns[] = {{0.02f, 0.0f, true},   {-0.029f, 0.0f, true}, {1.0f, 0.3f, true},    {-1.0f, -0.3f, true},
                 {3.0f, 0.5f, true},    {-9.0f, -0.5f, true},  {std::nanf(""), 0.0f, false},
                 {INFINITY, 0.0f, false}};
    for (const auto& t : turns) {
        float angle = kPi;
        EXPECT_EQ(M::Turn(&angle, t.v), t.taken) << t.v;
        EXPECT_FLOAT_EQ(angle, kPi + t.moved) << t.v;
    }
    // A wheel at rest points (-1, 0), against the start target: after one
    // event of 1.0 it turns anticlockwise at 50 x (1 - cos 0.3) to follow.
    float angle = kPi;
    M::Turn(&angle, 1.0f);
    EXPECT_NEAR(M::Speed(angle, FVector2(-1.0f, 0.0f)), 50.0f * (1.0f - std::cos(0.3f)), 1e-3f);
}

TEST(ConveyorBeltTest, ACrankedConveyorTurnsItsWheelsToTheTargetWithTheCrankSoundEveryPointEightSeconds) {
    ConveyorScene scene;
    C* conveyor = scene.Conveyor(20, 20);
    ASSERT_NE(conveyor, nullptr);
    FTestSoundDevice* sound = scene.Sound();
    ZBWiiUserData* record = AttachUserData(scene.game, 1);
    ASSERT_NE(record, nullptr);
    conveyor->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x2});
    EXPECT_TRUE(ModelPartDrawn(conveyor, conveyor->GetMeshPart(C::MESH_CRANK_FIRST)));
    record->SetPartCurrent(conveyor, -1);
    scene.Start();
    EXPECT_EQ(conveyor->GetCrankAngle(), kPi);
    FRevoluteJoint2D* motor = conveyor->GetMotorJoint();
    ASSERT_NE(motor, nullptr);
    // Nobody operates it: the wheels turn freely.
    scene.Step();
    EXPECT_EQ(motor->MotorSettings.Speed, 0.0f);
    EXPECT_EQ(motor->MotorSettings.MaxTorque, 0.0f);
    conveyor->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
    std::vector<int> sounds;
    auto played = [&](int step) {
        for (int i = 0; i < FTestSoundDevice::kChannelCount; i++) {
            FTestSoundDevice::Channel& channel = sound->m_Channels[i];
            if (!channel.playing || channel.sample != conveyor->GetCrankSample().Sound) continue;
            EXPECT_EQ(channel.remote, 1);
            sounds.push_back(step);
            sound->FinishSound(i);
        }
    };
    // Aligned with its target, the motor holds the wheel.
    scene.Step();
    played(0);
    EXPECT_EQ(motor->MotorSettings.Speed, 0.0f);
    EXPECT_EQ(motor->MotorSettings.MaxTorque, 1000.0f);
    EXPECT_TRUE(sounds.empty());
    // A value within the dead zone moves nothing and reads 0 for the
    // handlers after this one.
    FInputMap::EventArgs still = Event(record, "Acceleration", 0.02f);
    conveyor->Acceleration(nullptr, &still);
    EXPECT_EQ(still.Vector[0], 0.0f);
    EXPECT_EQ(conveyor->GetCrankAngle(), kPi);
    // An event of 0.1 every step for 120 steps moves the target 3.6
    // radians in all; the wheel follows it without stopping, the sound
    // repeating while it turns.
    FPhysicsDevice* device = scene.Physics();
    int turning = -1;
    for (int step = 1; step < 180; step++) {
        if (step <= 120) {
            FInputMap::EventArgs args = Event(record, "Acceleration", 0.1f);
            conveyor->Acceleration(nullptr, &args);
        }
        scene.Step();
        played(step);
        if (turning < 0 && std::fabs(motor->MotorSettings.Speed) > 0.01f) turning = step;
    }
    // The wheel stands until the target is acos 0.99 away (five events).
    EXPECT_EQ(turning, 5);
    EXPECT_NEAR(conveyor->GetCrankAngle(), kPi + 3.6f, 1e-4f);
    // The first sound in the first turning step, the next 0.8 s (48 or 49
    // steps) later.
    ASSERT_GE(sounds.size(), 2u);
    EXPECT_EQ(sounds[0], turning);
    EXPECT_GE(sounds[1] - sounds[0], 48);
    EXPECT_LE(sounds[1] - sounds[0], 49);
    EXPECT_GE(sounds.size(), 3u);
    // The first wheel stands 3.6 radians on from where it started (the
    // motor lets go within acos 0.99 of its target), and the second,
    // geared to it, turned alike.
    const float first = device->GetAngle(conveyor, conveyor->GetBone(0)).z;
    const float second = device->GetAngle(conveyor, conveyor->GetBone(1)).z;
    EXPECT_NEAR(first, 3.6f, 0.15f);
    EXPECT_NEAR(second, first, 0.02f);
    scene.Stop();
    DetachUserData();
}

// ---- carrying on the real device -------------------------------------------------------

TEST(ConveyorBeltTest, BoxesRideAtTheWheelsSpeedBothWaysAndTwoRunsTraceAlike) {
    for (float omega : {2.0f, -2.0f}) {
        SCOPED_TRACE(omega);
        ConveyorScene scene;
        C* conveyor = scene.Conveyor(32, 20);
        ASSERT_NE(conveyor, nullptr);
        const FVector3 at = conveyor->GetPosition();
        ZBWiiPart* box = scene.LooseBox(FVector2(at.x, at.y + 0.55f), FVector2(0.25f, 0.25f));
        FPhysicsDevice* device = scene.Physics();
        // The wheels driven at omega, as a belt would drive them.
        scene.before = [&](int) { device->SetAngularVelocity(conveyor, conveyor->GetBone(0), FVector3(0, 0, omega)); };
        scene.after = [&](PartTraceRow& row) {
            row.Add(device->GetLinearVelocity(box, -1).x);
            row.Add(device->GetSurfaceVelocity(conveyor, 0, 0).z);
            row.Add(conveyor->GetBeltPosition());
        };
        const PartTrace first = scene.Run(40);
        ASSERT_EQ(first.rows.size(), 40u);
        float speed = 0.0f, surface = 0.0f, belt = 0.0f;
        std::memcpy(&speed, &first.rows.back()[first.rows.back().size() - 3], 4);
        std::memcpy(&surface, &first.rows.back()[first.rows.back().size() - 2], 4);
        std::memcpy(&belt, &first.rows.back()[first.rows.back().size() - 1], 4);
        // The belt's surfaces move at the wheel's speed as the tick read it
        // (omega less the damping of a step); the box rides along at it.
        EXPECT_NEAR(surface, omega, 0.2f * std::fabs(omega));
        EXPECT_NEAR(speed, surface, 0.02f * std::fabs(omega));
        // The texture moved against the wheel's turn, 0.5 omega dt a step
        // (the wheel's damping slows it a little within each step).
        EXPECT_NEAR(belt, -0.5f * omega * 40.0f / 60.0f, 0.15f);
        // The run put the conveyor back: belt and skeleton as they were.
        EXPECT_EQ(conveyor->GetBeltPosition(), 0.0f);
        EXPECT_EQ(ZBWiiSkeletalDevice::CurrentSkeleton(conveyor), conveyor->GetSkeleton());
        const PartTrace second = scene.Run(40);
        EXPECT_EQ(first, second) << first.Difference(second);
    }
}

TEST(ConveyorBeltTest, StandingWheelsGiveTheBeltNoSpeedAndTheTextureStaysPut) {
    ConveyorScene scene;
    C* conveyor = scene.Conveyor(20, 20);
    ASSERT_NE(conveyor, nullptr);
    scene.Start();
    FPhysicsDevice* device = scene.Physics();
    const struct {
        float omega;
        float surface;
    } cases[] = {{3.0f, 3.0f}, {0.0009f, 0.0f}, {-0.5f, -0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.omega);
        device->SetAngularVelocity(conveyor, conveyor->GetBone(0), FVector3(0.0f, 0.0f, c.omega));
        const float omega = device->GetAngularVelocity(conveyor, conveyor->GetBone(0)).z;
        const float before = conveyor->GetBeltPosition();
        conveyor->Tick(1.0f / 60.0f, nullptr, 0);
        for (int body : {0, conveyor->GetBone(0), conveyor->GetBone(1)}) {
            EXPECT_FLOAT_EQ(device->GetSurfaceVelocity(conveyor, body, 0).z, c.surface == 0.0f ? 0.0f : omega) << body;
        }
        EXPECT_FLOAT_EQ(conveyor->GetBeltPosition() - before, c.surface == 0.0f ? 0.0f : -0.5f * omega / 60.0f);
    }
    scene.Stop();
}

// ---- belt wheel, flip and belt ---------------------------------------------------------

TEST(ConveyorBeltTest, BeltwheelAndFlipDestroyTheBeltAndMoveOrWithdrawTheSlot) {
    ConveyorScene scene;
    C* conveyor = scene.Conveyor(20, 20);
    ASSERT_NE(conveyor, nullptr);
    const int slot = conveyor->GetBeltSlot();
    ZBWiiBelt* belt = scene.LayBelt(conveyor);
    ASSERT_NE(belt, nullptr);
    belt->AddRef();
    conveyor->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{0});
    EXPECT_TRUE(IsDestroyed(belt));
    belt->Release();
    EXPECT_EQ(conveyor->GetConnectSlotPart(slot), nullptr);
    EXPECT_EQ(conveyor->GetConnectSlotState(slot), uint32_t(ZBWiiPart::SLOT_WITHDRAWN));
    EXPECT_EQ(conveyor->GetCustomizeValue(FName("Beltwheel")), 0);
    EXPECT_FALSE(ModelPartDrawn(conveyor, conveyor->GetMeshPart(C::MESH_WHEEL_FIRST)));
    EXPECT_FALSE(ModelPartDrawn(conveyor, conveyor->GetMeshPart(C::MESH_WHEEL)));
    EXPECT_TRUE(Named(conveyor, conveyor->GetBone(0), "ConveyorBelt3Overlap")->Flags & FGeometry::SHAPE_IGNORE);
    EXPECT_TRUE(Named(conveyor, conveyor->GetBone(1), "ConveyorBelt2Overlap")->Flags & FGeometry::SHAPE_IGNORE);
    // A withdrawn slot takes no belt.
    ZBWiiBelt* refused = scene.Belt();
    EXPECT_EQ(conveyor->Connect(slot, refused->GetFirstSlot(), refused, ZBWiiPart::SLOT_CONNECTED), 0);
    conveyor->Customize(FName("Beltwheel"), ZBWiiPart::CustomizeValue{5});
    EXPECT_EQ(conveyor->GetConnectSlotState(slot), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_TRUE(ModelPartDrawn(conveyor, conveyor->GetMeshPart(C::MESH_WHEEL_FIRST)));

    // Flipped: the belt goes, the slot moves to "Belt1", wheel, crank and axle to the second wheel.
    belt = scene.LayBelt(conveyor);
    ASSERT_NE(belt, nullptr);
    belt->AddRef();
    conveyor->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
    conveyor->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{7});
    EXPECT_TRUE(IsDestroyed(belt));
    belt->Release();
    EXPECT_EQ(conveyor->GetCustomizeValue(FName("Flip")), 1);
    EXPECT_EQ(conveyor->GetConnectSlotPart(slot), nullptr);
    EXPECT_EQ(conveyor->GetConnectSlotState(slot), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_EQ(conveyor->GetConnectSlotTagID(slot), conveyor->GetModel()->FindTag(FName("Belt1")));
    for (int mesh : {C::MESH_WHEEL, C::MESH_CRANK, C::MESH_AXLE}) {
        EXPECT_TRUE(ModelPartDrawn(conveyor, conveyor->GetMeshPart(mesh))) << C::MESH_NAMES[mesh];
        EXPECT_FALSE(ModelPartDrawn(conveyor, conveyor->GetMeshPart(mesh + 3))) << C::MESH_NAMES[mesh + 3];
    }
    EXPECT_TRUE(Named(conveyor, conveyor->GetBone(0), "ConveyorBelt3Overlap")->Flags & FGeometry::SHAPE_IGNORE);
    EXPECT_FALSE(Named(conveyor, conveyor->GetBone(1), "ConveyorBelt2Overlap")->Flags & FGeometry::SHAPE_IGNORE);
    // The slot's tag now sits on the second wheel.
    const FVector3 tag = conveyor->GetConnectSlotTagPosition(slot);
    EXPECT_NEAR(tag.x - conveyor->GetPosition().x, 0.5f * conveyor->Length(), 1e-4f);
    conveyor->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{0});
    EXPECT_NEAR(conveyor->GetConnectSlotTagPosition(slot).x - conveyor->GetPosition().x, -0.5f * conveyor->Length(),
                1e-4f);
    // "Color" of any size comes into 0 to 4 on the four belt pieces.
    const struct {
        int32_t value, color;
    } colors[] = {{2, 2}, {9, 4}, {-1, 4}, {-2147483647 - 1, 2}};
    for (const auto& c : colors) {
        conveyor->Customize(FName("Color"), ZBWiiPart::CustomizeValue{c.value});
        EXPECT_EQ(conveyor->GetCustomizeValue(FName("Color")), c.color) << c.value;
    }
    EXPECT_EQ(conveyor->GetCustomizeValue(FName("Type")), 0);
}

TEST(ConveyorBeltTest, HidingOrDestroyingTheConveyorCarriesOverToItsBelt) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        ConveyorScene scene;
        C* conveyor = scene.Conveyor(20, 20);
        ASSERT_NE(conveyor, nullptr);
        ZBWiiBelt* belt = scene.LayBelt(conveyor);
        ASSERT_NE(belt, nullptr);
        belt->AddRef();
        conveyor->AddRef();
        if (destroy) {
            conveyor->Destroy(1);
            EXPECT_TRUE(IsDestroyed(belt));
        } else {
            conveyor->Show(0);
            EXPECT_FALSE(belt->IsVisible());
        }
        EXPECT_EQ(conveyor->GetConnectSlotPart(conveyor->GetBeltSlot()), nullptr);
        EXPECT_EQ(conveyor->GetConnectSlotState(conveyor->GetBeltSlot()), uint32_t(ZBWiiPart::SLOT_FREE));
        conveyor->Release();
        belt->Release();
    }
}

// ---- the record ------------------------------------------------------------------------

TEST(ConveyorBeltTest, TheRecordCarriesStepPlayersColourSizeAndFlipInEitherByteOrder) {
    ConveyorScene scene;
    C* conveyor = scene.Conveyor(20, 20);
    ASSERT_NE(conveyor, nullptr);
    conveyor->RotateToGrid(3);
    conveyor->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x5});
    conveyor->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    conveyor->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> bytes = RecordBytes(conveyor, big);
        ASSERT_EQ(bytes.size(), 4u + 8u);
        const std::vector<uint8_t> tail(bytes.begin() + 4, bytes.end());
        const std::vector<uint8_t> expected =
            big ? std::vector<uint8_t>{0, 3, 0x01, 0x25, 0, 0, 0, 1} : std::vector<uint8_t>{3, 0, 0x25, 0x01, 1, 0, 0, 0};
        EXPECT_EQ(tail, expected);
        // Read back into a fresh conveyor: size 7 in the word comes in as 4,
        // any flip word that is not 0 flips, colour 9 comes in as 4.
        C* copy = scene.Conveyor(4, 4);
        ASSERT_NE(copy, nullptr);
        const size_t word = big ? 6 : 7;  // the word's high byte
        bytes[word] = 0x07;
        bytes[big ? 7 : 6] = 0x93;
        bytes[big ? 8 : 11] = 0x80;
        bytes[big ? 11 : 8] = 0x00;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0x3u);
        EXPECT_EQ(copy->GetColor(), 4);
        EXPECT_EQ(copy->GetSize(), 4);
        EXPECT_EQ(copy->GetFlipped(), 1);
        EXPECT_EQ(copy->GetSkeleton()->GetBone(copy->GetBone(1))->Transform.m[0][3], 6.0f);
        EXPECT_EQ(copy->GetConnectSlotTagID(copy->GetBeltSlot()), copy->GetModel()->FindTag(FName("Belt1")));
        EXPECT_TRUE(ModelPartDrawn(copy, copy->GetMeshPart(C::MESH_CRANK)));
        // A tail cut short fails and changes nothing.
        for (size_t cut : {size_t(4 + 7), size_t(4 + 3), size_t(4 + 1)}) {
            std::vector<uint8_t> shortTail(bytes.begin(), bytes.begin() + long(cut));
            C* other = scene.Conveyor(6, 6);
            EXPECT_EQ(ReadRecordBytes(other, shortTail, big), 0) << cut;
            EXPECT_EQ(other->GetSize(), 1) << cut;
            EXPECT_EQ(other->GetFlipped(), 0) << cut;
        }
    }
}

// A conveyor and a box on it as a level file holds them, read through the
// levels tool's form: the record's size and colour come in, and the box
// rides the belt driven by the belt wheel's crank.
const char* const kConveyorLevel = R"({"order": "little", "version": 2, "reserved1": 0, "reserved2": 0, "theme": 5,
 "gravity": 0, "windRotation": 0, "windForce": 0, "levelSetting": 0, "levelFlags": 0, "parts": [
  {"class": "ZBWiiConveyorBelt", "cell": [30, 20], "flags": 2, "rest": "0000020300000000"}]})";

TEST(ConveyorBeltTest, AConveyorReadFromALevelRunsTwiceWithTheSameTrace) {
    ConveyorScene scene;
    ASSERT_TRUE(scene.LoadLevelJson(kConveyorLevel));
    ASSERT_EQ(scene.Parts().size(), 1u);
    auto* conveyor = static_cast<C*>(scene.Parts()[0]);
    ASSERT_TRUE(conveyor->IsKindOf(C::StaticGetClass()));
    EXPECT_EQ(conveyor->GetSize(), 3);
    EXPECT_EQ(conveyor->GetColor(), 0);
    EXPECT_EQ(conveyor->GetPartInteractiveFlags(), 0x2u);
    EXPECT_EQ(conveyor->GetCustomizeValue(FName("Beltwheel")), 1);
    const FVector3 at = conveyor->GetPosition();
    scene.LooseBox(FVector2(at.x + 1.0f, at.y + 0.6f), FVector2(0.2f, 0.2f));
    ZBWiiUserData* record = AttachUserData(scene.game, 1);
    ASSERT_NE(record, nullptr);
    record->SetPartCurrent(conveyor, -1);
    scene.before = [&](int step) {
        if (step == 0) conveyor->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
        FInputMap::EventArgs args = Event(record, "Acceleration", 0.5f);
        if (step % 10 == 0) conveyor->Acceleration(nullptr, &args);
    };
    scene.after = [&](PartTraceRow& row) { row.Add(conveyor->GetCrankAngle()); };
    const PartTrace first = scene.Run(90);
    conveyor->InteractionStop();
    const PartTrace second = scene.Run(90);
    conveyor->InteractionStop();
    EXPECT_EQ(first, second) << first.Difference(second);
    // The box moved along the belt.
    const size_t boxX = 3;  // conveyor's three words, then the box's x
    float x0 = 0.0f, x1 = 0.0f;
    std::memcpy(&x0, &first.rows.front()[boxX], 4);
    std::memcpy(&x1, &first.rows.back()[boxX], 4);
    EXPECT_GT(std::fabs(x1 - x0), 0.2f);
    DetachUserData();
}

}  // namespace zbwiiconveyorbelttest
