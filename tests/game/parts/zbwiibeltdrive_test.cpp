// The belt wheel and the belt from the disc's storages in the part scene:
// how each is built; cranking the wheel (the motor rule as a table, the
// crank sound on the operator's remote, the crank centre and pointer); a
// belt coupling two wheels on the real device, run twice alike; the belt's
// geometry, texture scroll, length limit and snapping; its refusals and
// what connecting and letting go do; what hiding, destroying and loosening
// a wheel do to its belt; the records in both byte orders and a level of
// two wheels and a belt read through the levels tool's form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/input/inputmapwiimotion.h"
#include "engine/math/matrix4.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiibeltwheel.h"
#include "game/parts/zbwiicrank.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiiuserdata.h"
#include "engine/app/viewport.h"
#include "engine/input/inputdevice.h"
#include "engine/system/user.h"
#include "support/game/gameharness.h"
#include "support/game/partjournal.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiibeltdrivetest {

struct DriveScene : PartScene {
    DriveScene() {
        for (const char* path : {"Parts/beltwheel.ovs", "Parts/belt.ovs", "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    ZBWiiBeltWheel* Wheel(uint32_t x, uint32_t y) { return static_cast<ZBWiiBeltWheel*>(Spawn("ZBWiiBeltWheel", x, y)); }
    ZBWiiBelt* Belt() { return static_cast<ZBWiiBelt*>(Spawn("ZBWiiBelt", 0, 0)); }
    // The belt's ends joined to the parts' belt slots, as the modes join them.
    static bool Lay(ZBWiiBelt* belt, ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        if (!belt->Connect(belt->GetFirstSlot(), slotA, a, ZBWiiPart::SLOT_CONNECTED)) return false;
        a->Connect(slotA, belt->GetFirstSlot(), belt, ZBWiiPart::SLOT_CONNECTED);
        if (!b) return true;
        if (!belt->Connect(belt->GetSecondSlot(), slotB, b, ZBWiiPart::SLOT_CONNECTED)) return false;
        b->Connect(slotB, belt->GetSecondSlot(), belt, ZBWiiPart::SLOT_CONNECTED);
        return true;
    }
    struct Drive {
        ZBWiiBeltWheel* a;
        ZBWiiBeltWheel* b;
        ZBWiiBelt* belt;  // null unless both wheels are there and the belt joins them
    };
    // Two wheels at the cells and a belt laid from the first's belt slot to
    // the second's.
    Drive Belted(uint32_t ax, uint32_t ay, uint32_t bx, uint32_t by) {
        Drive drive{Wheel(ax, ay), Wheel(bx, by), Belt()};
        const bool laid = drive.a && drive.b && drive.belt && Lay(drive.belt, drive.a, 0, drive.b, 0);
        EXPECT_TRUE(laid);
        if (!laid) drive.belt = nullptr;
        return drive;
    }
};

FShader* ShaderOf(ZBWiiPart* part, int32_t modelPart) {
    FModelInstance* instance = part->GetModelInstance();
    FModelInstance::Part* found = instance && modelPart >= 0 ? instance->GetPart(0, modelPart) : nullptr;
    return found ? found->GetShader() : nullptr;
}
FGeometry::BoxShape* Box(ZBWiiBelt* belt, int index) {
    auto* instance = static_cast<FSimpleModelInstance*>(belt->GetModelInstance());
    FGeometry* geometry = instance ? instance->GetGeometry() : nullptr;
    if (!geometry || geometry->GetShapeCount() <= index || geometry->GetShape(index)->Type != FGeometry::TYPE_BOX) {
        return nullptr;
    }
    return static_cast<FGeometry::BoxShape*>(geometry->GetShape(index));
}
// A mesh part's transform (column vectors: the translation in the last column).
FMatrix4 PartMatrix(ZBWiiBelt* belt, int32_t modelPart) {
    auto* part = static_cast<FSimpleModelInstance::SimplePart*>(belt->GetModelInstance()->GetPart(0, modelPart));
    return part->GetTransform();
}
FVector3 WheelTag(ZBWiiBeltWheel* wheel) { return wheel->GetConnectSlotTagPosition(wheel->GetBeltSlot()); }

FInputMap::EventArgs Acceleration(ZBWiiUserData* record, float v) {
    FInputMap::EventArgs args{};
    args.Name = FName("Acceleration");
    args.User = record->GetUser();
    args.Vector[0] = v;
    return args;
}

// ---- built from the disc ---------------------------------------------------------------

TEST(BeltDriveTest, TheWheelAndTheBeltAreBuiltWithTheirSlotsMeshesAndSettings) {
    DriveScene scene;
    ZBWiiBeltWheel* wheel = scene.Wheel(20, 20);
    ZBWiiBelt* belt = scene.Belt();
    ASSERT_TRUE(wheel && belt);

    // The wheel: one free "Belt" socket at the model's tag, on the wheel's body.
    ASSERT_EQ(wheel->GetConnectSlotCount(), 1);
    EXPECT_EQ(wheel->GetBeltSlot(), 0);
    EXPECT_EQ(wheel->GetConnectSlotSystem(0), FName("Belt"));
    EXPECT_EQ(wheel->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(wheel->GetConnectSlotTagID(0), wheel->GetModel()->FindTag(FName("Belt")));
    EXPECT_GE(wheel->GetConnectSlotTagID(0), 0);
    EXPECT_EQ(wheel->GetConnectSlotExtra(0), ZBWiiBeltWheel::WHEEL_BODY);
    EXPECT_EQ(wheel->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_FREE));
    EXPECT_TRUE(wheel->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(wheel->GetPartFlags() & ZBWiiPart::PART_BELT_WHEEL);
    EXPECT_EQ(wheel->GetAngularDamping(), 5.0f);
    EXPECT_EQ(wheel->GetLinearDamping(), 0.5f);
    EXPECT_NE(wheel->GetDescription(), nullptr);
    ASSERT_NE(wheel->GetCrankSample().Sound, nullptr);
    // Colour 4 on the wheel, nobody may crank it, so no crank is drawn.
    EXPECT_EQ(wheel->GetColor(), 4);
    ASSERT_GE(wheel->GetWheelMesh(), 0);
    ASSERT_GE(wheel->GetCrankMesh(), 0);
    EXPECT_EQ(ShaderOf(wheel, wheel->GetWheelMesh()), wheel->GetColorShader(4));
    EXPECT_FALSE(ModelPartDrawn(wheel, wheel->GetCrankMesh()));
    // The set-up: the mount static, the wheel turning on the appended motor.
    FPhysicsSetup* setup = static_cast<FSkeletalModelInstance*>(wheel->GetModelInstance())->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetBodyCount(), 2);
    EXPECT_EQ(setup->GetBodyFlags(0) & FPhysicsSetup::BODY_STATIC, uint32_t(FPhysicsSetup::BODY_STATIC));
    EXPECT_EQ(setup->GetBodyFlags(1) & FPhysicsSetup::BODY_STATIC, 0u);
    ASSERT_EQ(setup->GetJointCount(), 1);
    EXPECT_EQ(setup->GetJoint(0)->Type, FPhysicsSetup::JOINT_REVOLUTE);
    EXPECT_EQ(setup->GetJoint(0)->JointFlags, uint32_t(FPhysicsSetup::JOINT_MOTOR));
    // Whatever it is turned to, it stands upright.
    for (float angle : {0.5f, 2.0f, -1.0f}) {
        wheel->RotateTo(angle);
        EXPECT_EQ(wheel->GetRotation().z, 0.0f) << angle;
    }

    // The belt: two connector ends, nothing drawn or picked yet, started after the wheels.
    ASSERT_EQ(belt->GetConnectSlotCount(), 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(belt->GetConnectSlotSystem(i), FName("Belt"));
        EXPECT_EQ(belt->GetConnectSlotType(i), uint32_t(ZBWiiPart::SLOT_PLUG));
        EXPECT_EQ(belt->GetConnectSlotTagID(i), -1);
        EXPECT_EQ(belt->GetConnectSlotExtra(i), -1);
    }
    EXPECT_EQ(belt->GetSortOrder(), ZBWiiBelt::BELT_SORT_PRIORITY);
    EXPECT_GT(belt->GetSortOrder(), wheel->GetSortOrder());
    EXPECT_EQ(belt->GetInflateFactor(), 0.1f);
    EXPECT_FALSE(belt->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(belt->IsConnecting(nullptr));
    for (int i = 0; i < 4; i++) {
        ASSERT_GE(belt->GetMeshPart(i), 0) << i;
        EXPECT_FALSE(ModelPartDrawn(belt, belt->GetMeshPart(i))) << i;
    }
    for (int i = 0; i < 2; i++) {
        ASSERT_NE(Box(belt, i), nullptr) << i;
        EXPECT_TRUE(Box(belt, i)->Flags & FGeometry::SHAPE_IGNORE) << i;
    }
    // Its own geometry: the model's shapes are never stretched.
    auto* simple = static_cast<FSimpleModelInstance*>(belt->GetModelInstance());
    EXPECT_NE(simple->GetGeometry(), static_cast<FSimpleModel*>(belt->GetModel())->GetGeometry());
    // It has no place of its own.
    belt->MoveTo(FVector2(2.0f, 3.0f));
    belt->RotateTo(1.0f);
    EXPECT_EQ(belt->GetPosition().x, 0.0f);
    EXPECT_EQ(belt->GetPosition().y, 0.0f);
    EXPECT_EQ(belt->GetRotation().z, 0.0f);
}

// ---- cranking --------------------------------------------------------------------------

TEST(BeltDriveTest, TheCrankedWheelsMotorFollowsTheRemoteBeyondTheDeadZone) {
    DriveScene scene;
    ZBWiiBeltWheel* wheel = scene.Wheel(20, 20);
    ASSERT_NE(wheel, nullptr);
    ZBWiiUserData* record = AttachUserData(scene.game, 0);
    ASSERT_NE(record, nullptr);
    record->SetPartCurrent(wheel, -1);
    scene.Start();
    FRevoluteJoint2D* motor = wheel->GetMotorJoint();
    ASSERT_NE(motor, nullptr);
    const float nan = std::nanf("");
    const struct {
        float v;
        bool operated;
        float speed, force;
    } cases[] = {
        {0.5f, true, 25.0f, 1000.0f},  {0.03f, true, 0.0f, 0.0f},  {-0.04f, true, -2.0f, 1000.0f},
        {0.5f, false, 0.0f, 0.0f},     {-0.04f, false, 0.0f, 0.0f}, {-0.5f, true, -25.0f, 1000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + (c.operated ? " operated" : " not operated"));
        if (c.operated) {
            wheel->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
        } else {
            wheel->InteractionStop();
        }
        motor->MotorSettings.Speed = 7.0f;
        motor->MotorSettings.MaxTorque = 7.0f;
        motor->Changed = 0;
        FInputMap::EventArgs args = Acceleration(record, c.v);
        wheel->Acceleration(nullptr, &args);
        EXPECT_EQ(motor->MotorSettings.Speed, c.speed);
        EXPECT_EQ(motor->MotorSettings.MaxTorque, c.force);
        EXPECT_EQ(motor->Changed & FRevoluteJoint2D::CHANGED_MOTOR, uint32_t(FRevoluteJoint2D::CHANGED_MOTOR));
        // A value that is no number, or another player's motion, changes nothing.
        motor->Changed = 0;
        FInputMap::EventArgs stray = Acceleration(record, nan);
        wheel->Acceleration(nullptr, &stray);
        record->SetPartCurrent(nullptr, -1);
        wheel->Acceleration(nullptr, &args);
        record->SetPartCurrent(wheel, -1);
        EXPECT_EQ(motor->MotorSettings.Speed, c.speed);
        EXPECT_EQ(motor->Changed, 0u);
    }
    // Operated through the wheel's event manager: the motion reaches it only while operated.
    wheel->InteractionStop();
    wheel->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
    FInputMap::EventArgs args = Acceleration(record, 0.2f);
    args.Name = FName("IMWMMotionAcceleration");
    scene.game->GetEventManager()->InputMapEvent(nullptr, &args);
    EXPECT_FLOAT_EQ(motor->MotorSettings.Speed, 10.0f);
    // Let go: the motor stops at once, and later motion does not reach it.
    wheel->InteractionStop();
    EXPECT_EQ(motor->MotorSettings.Speed, 0.0f);
    EXPECT_EQ(motor->MotorSettings.MaxTorque, 0.0f);
    scene.game->GetEventManager()->InputMapEvent(nullptr, &args);
    EXPECT_EQ(motor->MotorSettings.Speed, 0.0f);
    scene.Stop();
    DetachUserData();
}

TEST(BeltDriveTest, TheCrankSoundsOnTheOperatorsRemoteEveryPointEightSecondsWhileTheMotorTurns) {
    DriveScene scene;
    ZBWiiBeltWheel* wheel = scene.Wheel(20, 20);
    ASSERT_NE(wheel, nullptr);
    FTestSoundDevice* sound = scene.Sound();
    ASSERT_NE(sound, nullptr);
    ZBWiiUserData* record = AttachUserData(scene.game, 2);
    ASSERT_NE(record, nullptr);
    record->SetPartCurrent(wheel, -1);
    scene.Start();
    // Steps at which a crank sound starts, and on which remote.
    std::vector<int> steps;
    std::vector<int> remotes;
    auto played = [&](int step) {
        for (int i = 0; i < FTestSoundDevice::kChannelCount; i++) {
            FTestSoundDevice::Channel& channel = sound->m_Channels[i];
            if (!channel.playing || channel.sample != wheel->GetCrankSample().Sound) continue;
            steps.push_back(step);
            remotes.push_back(channel.remote);
            sound->FinishSound(i);
        }
    };
    wheel->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
    for (int step = 0; step < 120; step++) {
        // Slow (0.3 x 50 = 15 > 0.5) from step 10, coasting (0.01) from step 70.
        if (step == 10 || step == 70) {
            FInputMap::EventArgs args = Acceleration(record, step == 10 ? 0.3f : 0.01f);
            wheel->Acceleration(nullptr, &args);
        }
        scene.Step();
        played(step);
    }
    // The first in the first step the motor turns, the next 0.8 s later
    // (48 steps of 1/60 s, one more where the sum of the steps falls a
    // rounding short of 0.8), none once the wheel coasts.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0], 10);
    EXPECT_GE(steps[1] - steps[0], 48);
    EXPECT_LE(steps[1] - steps[0], 49);
    EXPECT_EQ(remotes, (std::vector<int>{2, 2}));
    // Let go and taken again: the next crank sounds at once.
    wheel->InteractionStop();
    EXPECT_EQ(wheel->GetCrankSoundTimer(), 0.0f);
    wheel->InteractionStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
    FInputMap::EventArgs args = Acceleration(record, -0.3f);
    wheel->Acceleration(nullptr, &args);
    steps.clear();
    scene.Step();
    played(120);
    EXPECT_EQ(steps, (std::vector<int>{120}));
    scene.Stop();
    DetachUserData();
}

TEST(BeltDriveTest, OperatingTheWheelCentresTheCrankOnItAndShowsTheCrankPointer) {
    DriveScene scene;
    ZBWiiBeltWheel* wheel = scene.Wheel(24, 16);
    ASSERT_NE(wheel, nullptr);
    ZBWiiUserData* record = AttachUserData(scene.game, 1);
    ASSERT_NE(record, nullptr);
    FInputMap* map = scene.game->GetEventManager()->GetInputMap(FName("WiiMotionMap1"));
    ASSERT_TRUE(map && map->IsKindOf(ZBWiiInputMapWiiMotion::StaticGetClass()));
    auto* motion = static_cast<ZBWiiInputMapWiiMotion*>(map);
    record->SetPartCurrent(wheel, -1);
    scene.Start();
    wheel->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
    const FVector2 expected = scene.game->GetCursorFromWorldPos(WheelTag(wheel));
    EXPECT_EQ(motion->GetCrankCenter(1).x, expected.x);
    EXPECT_EQ(motion->GetCrankCenter(1).y, expected.y);
    EXPECT_EQ(motion->GetCrankCenter(0).x, 0.0f);
    ASSERT_NE(record->GetMotionCursor(), nullptr);
    EXPECT_EQ(record->GetMotionCursor()->GetMotionCursorType(), ZBWiiCrank::CURSOR_TYPE);
    wheel->InteractionStop();
    EXPECT_EQ(record->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_ARROW));
    scene.Stop();
    DetachUserData();
}

// A remote whose pointer stands where the test puts it; otherwise the
// harness's device.
class CrankPointerDevice : public FRecordingInputDevice {
    FDECLARE_CLASS(CrankPointerDevice, FRecordingInputDevice)

public:
    CrankPointerDevice() {}
    FVector2 GetMousePosition(int id) override { return id == s_Pointer ? s_Position : FVector2(0.0f, 0.0f); }
    static void StaticInitClass() {}
    static int s_Pointer;
    static FVector2 s_Position;
};
FIMPLEMENT_CLASS(CrankPointerDevice, FRecordingInputDevice)
int CrankPointerDevice::s_Pointer = -1;
FVector2 CrankPointerDevice::s_Position(0.0f, 0.0f);

// Notes the crank angle each "CrankCursor" brings for a user.
class CrankListener : public FObject {
    FDECLARE_CLASS(CrankListener, FObject)

public:
    CrankListener() {}
    void OnCrank(FObject*, void* arguments) {
        const auto* args = static_cast<const FInputMap::EventArgs*>(arguments);
        if (args && args->User && args->User->GetUserIndex() == user) angles.push_back(args->Vector[2]);
    }
    static void StaticInitClass() {}
    int user = -1;
    std::vector<float> angles;
};
FIMPLEMENT_CLASS(CrankListener, FObject)

TEST(BeltDriveTest, TheGamesCrankCursorMeasuresTheRemotesPointerAroundTheOperatedWheel) {
    DriveScene scene;
    ZBWiiBeltWheel* wheel = scene.Wheel(24, 16);
    ASSERT_NE(wheel, nullptr);
    ZBWiiUserData* record = AttachUserData(scene.game, 1);
    ASSERT_NE(record, nullptr);
    FUser* user = record->GetUser();
    FEventManager* events = scene.game->GetEventManager();
    FViewport* viewport = scene.game->GetMainViewport();
    ASSERT_TRUE(user && events && viewport);
    // The player takes part; the game's remote reports a pointer.
    user->SetUserState(3);
    bool listed = false;
    for (int i = 0; i < events->GetUsers().GetCount(); i++) listed = listed || events->GetUsers()[i] == user;
    if (!listed) events->AddUser(user);
    CrankPointerDevice::StaticGetClass();
    CrankListener::StaticGetClass();
    ASSERT_EQ(viewport->SetupInputDevice("CrankPointerDevice"), 1);
    CrankPointerDevice::s_Pointer = 1 + FInputDevice::POINTER_ID_OFFSET;
    auto* listener = new (nullptr, FName("CrankListener"), FName::NONE, 0) CrankListener();
    listener->user = 1;
    const auto handler = static_cast<FObject::HANDLER>(&CrankListener::OnCrank);
    ASSERT_TRUE(events->AddEventHandler(FName("CrankCursor"), listener, handler));

    record->SetPartCurrent(wheel, -1);
    scene.Start();
    wheel->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
    const FVector2 centre = scene.game->GetCursorFromWorldPos(WheelTag(wheel));
    ASSERT_TRUE(std::isfinite(centre.x) && std::isfinite(centre.y));
    // The pointer left of, above, right of and below the wheel's place on
    // the screen, and one step of a turn between: each angle is the one
    // about the wheel, not about the screen's origin.
    const FVector2 offsets[] = {{-40.0f, 0.0f}, {0.0f, -40.0f}, {40.0f, 0.0f}, {0.0f, 40.0f}, {30.0f, 30.0f}};
    for (const FVector2& offset : offsets) {
        SCOPED_TRACE(testing::Message() << offset.x << " " << offset.y);
        CrankPointerDevice::s_Position = FVector2(centre.x + offset.x, centre.y + offset.y);
        listener->angles.clear();
        events->Tick(1.0f / 60.0f);
        ASSERT_EQ(listener->angles.size(), 1u);
        EXPECT_NEAR(listener->angles[0], ZBWiiInputMapWiiMotion::CrankAngle(offset.x, offset.y), 1e-4f);
        const float aboutOrigin =
            ZBWiiInputMapWiiMotion::CrankAngle(centre.x + offset.x, centre.y + offset.y);
        if (std::fabs(centre.x) + std::fabs(centre.y) > 1.0f) {
            EXPECT_NE(listener->angles[0], aboutOrigin);
        }
    }
    wheel->InteractionStop();
    scene.Stop();
    events->RemoveEventHandler(FName("CrankCursor"), listener, handler);
    listener->Release();
    viewport->SetupInputDevice("FRecordingInputDevice");
    CrankPointerDevice::s_Pointer = -1;
    DetachUserData();
    CrankListener::StaticUnregisterClass();
    CrankPointerDevice::StaticUnregisterClass();
}

// ---- a belt on the real device ---------------------------------------------------------

TEST(BeltDriveTest, ABeltTurnsBothWheelsAlikeAndTwoRunsGiveTheSameTrace) {
    DriveScene scene;
    ZBWiiBeltWheel* driver = scene.Wheel(16, 20);
    ZBWiiBeltWheel* driven = scene.Wheel(28, 24);
    ZBWiiBelt* belt = scene.Belt();
    ASSERT_TRUE(driver && driven && belt);
    ASSERT_TRUE(DriveScene::Lay(belt, driver, driver->GetBeltSlot(), driven, driven->GetBeltSlot()));
    ZBWiiUserData* record = AttachUserData(scene.game, 0);
    ASSERT_NE(record, nullptr);
    record->SetPartCurrent(driver, -1);
    FPhysicsDevice* device = scene.Physics();
    // The texture keeps its place from run to run: traced from the run's start.
    float start = 0.0f;
    scene.before = [&](int step) {
        if (step != 0) return;
        start = belt->GetBeltPosition();
        driver->InteractionStart(ZBWiiPart::Interactive{1, 0, 0, -1});
        FInputMap::EventArgs args = Acceleration(record, 0.2f);
        driver->Acceleration(nullptr, &args);
    };
    scene.after = [&](PartTraceRow& row) {
        row.Add(device->GetAngularVelocity(driver, 1).z);
        row.Add(device->GetAngularVelocity(driven, 1).z);
        row.Add(belt->GetBeltPosition() - start);
    };
    const PartTrace first = scene.Run(120);
    ASSERT_EQ(first.rows.size(), 120u);
    // After 120 steps both turn at the driver's pace, the same way.
    const std::vector<uint32_t>& last = first.rows.back();
    float driverSpeed, drivenSpeed, position;
    std::memcpy(&driverSpeed, &last[last.size() - 3], 4);
    std::memcpy(&drivenSpeed, &last[last.size() - 2], 4);
    std::memcpy(&position, &last[last.size() - 1], 4);
    // The motor holds the cranked wheel at 50 x 0.2 against both wheels' damping.
    EXPECT_NEAR(driverSpeed, 10.0f, 0.5f) << drivenSpeed << " " << position;
    EXPECT_NEAR(drivenSpeed, driverSpeed, 0.01f * driverSpeed);
    // The texture moved against the first wheel's turn: 0.375 x omega x dt a step.
    EXPECT_NEAR(position, -0.375f * 10.0f * 2.0f, 0.5f);
    const PartTrace second = scene.Run(120);
    EXPECT_EQ(first, second) << first.Difference(second);
    // The run restored the wheels' skeletons and the coupling went with the device.
    EXPECT_EQ(ZBWiiSkeletalDevice::CurrentSkeleton(driver), driver->GetSkeleton());
    DetachUserData();
}

// ---- geometry --------------------------------------------------------------------------

TEST(BeltDriveTest, TheBeltIsLaidBetweenTheWheelTagsWithAWholeNumberOfTextureRepeats) {
    DriveScene scene;
    const auto [a, b, belt] = scene.Belted(20, 20, 20, 20);
    ASSERT_NE(belt, nullptr);
    const float pi = 3.14159265f;
    const struct {
        float dx, dy;
        float length;  // as drawn
    } cases[] = {{3.0f, 0.0f, 3.0f}, {0.0f, 2.0f, 2.0f}, {-3.0f, -4.0f, 5.0f}, {0.0f, -0.05f, 0.1f}, {4.5f, 4.5f, 5.0f}};
    scene.level->EnableEditor(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        const FVector3 pa = WheelTag(a);
        b->SetPosition(FVector3(a->GetPosition().x + c.dx, a->GetPosition().y + c.dy, 0.0f));
        b->UpdateTransform();
        belt->UpdateModelInstance();
        const FVector3 pb = WheelTag(b);
        EXPECT_EQ(belt->GetFirstEnd().x, pa.x);
        EXPECT_EQ(belt->GetSecondEnd().y, pb.y);
        const float angle = std::atan2(c.dy, c.dx);
        // The left ring and both runs start at the first tag, the right ring at the second.
        const FMatrix4 left = PartMatrix(belt, belt->GetMeshPart(0));
        const FMatrix4 right = PartMatrix(belt, belt->GetMeshPart(1));
        const FMatrix4 up = PartMatrix(belt, belt->GetMeshPart(2));
        EXPECT_NEAR(left.m[0][3], pa.x, 1e-5f);
        EXPECT_NEAR(left.m[1][3], pa.y, 1e-5f);
        EXPECT_NEAR(up.m[0][3], pa.x, 1e-5f);
        EXPECT_NEAR(right.m[0][3], pb.x, 1e-5f);
        EXPECT_NEAR(right.m[1][3], pb.y, 1e-5f);
        EXPECT_NEAR(std::atan2(left.m[1][0], left.m[0][0]), angle, 1e-5f);
        EXPECT_NEAR(std::hypot(up.m[0][0], up.m[1][0]), c.length, 1e-5f);
        EXPECT_NEAR(std::hypot(up.m[0][1], up.m[1][1]), 1.0f, 1e-5f);
        EXPECT_NEAR(std::atan2(up.m[1][0], up.m[0][0]), angle, 1e-5f);
        // The pick boxes lie along the runs, the stretched length less 0.4.
        FGeometry::BoxShape* upper = Box(belt, 0);
        FGeometry::BoxShape* lower = Box(belt, 1);
        ASSERT_TRUE(upper && lower);
        EXPECT_NEAR(upper->HalfSize.x, 0.5f * c.length - 0.2f, 1e-5f);
        EXPECT_EQ(lower->HalfSize.y, upper->HalfSize.y);
        const float mx = 0.5f * (upper->Position.x + lower->Position.x), my = 0.5f * (upper->Position.y + lower->Position.y);
        EXPECT_NEAR(mx, pa.x + 0.5f * c.length * std::cos(angle), 1e-4f);
        EXPECT_NEAR(my, pa.y + 0.5f * c.length * std::sin(angle), 1e-4f);
        // Round the loop the texture repeats a whole number of times: two
        // half rings of 0.4 pi and two runs, each scaled alike.
        const float ring = belt->GetShaderInstance(ZBWiiBelt::PIECE_LEFT)->GetScale(0).x;
        const float run = belt->GetShaderInstance(ZBWiiBelt::PIECE_UP)->GetScale(0).x;
        EXPECT_EQ(belt->GetShaderInstance(ZBWiiBelt::PIECE_RIGHT)->GetScale(0).x, ring);
        EXPECT_EQ(belt->GetShaderInstance(ZBWiiBelt::PIECE_DOWN)->GetScale(0).x, run);
        const float repeats = 2.0f * 0.4f * pi * ring + 2.0f * run;
        EXPECT_NEAR(repeats, std::ceil(2.0f * c.length + 0.8f * pi), 1e-4f);
        EXPECT_NEAR(run / ring, c.length, 1e-4f);
    }
    scene.level->EnableEditor(1);
}

TEST(BeltDriveTest, TheTextureScrollsWithTheFirstWheelAndStandsStillBelowOneThousandth) {
    DriveScene scene;
    const auto [a, b, belt] = scene.Belted(16, 20, 24, 20);
    ASSERT_NE(belt, nullptr);
    scene.Start();
    FPhysicsDevice* device = scene.Physics();
    const struct {
        float omega;
        float moved;  // per step of 1/60 s
    } cases[] = {{2.0f, -0.375f * 2.0f / 60.0f}, {-4.0f, 0.375f * 4.0f / 60.0f}, {0.0005f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.omega);
        device->SetAngularVelocity(a, 1, FVector3(0.0f, 0.0f, c.omega));
        const float omega = device->GetAngularVelocity(a, 1).z;
        const float before = belt->GetBeltPosition();
        const FVector2 offset = belt->GetShaderInstance(ZBWiiBelt::PIECE_UP)->GetTranslation(0);
        belt->Tick(1.0f / 60.0f, nullptr, 0);
        EXPECT_NEAR(belt->GetBeltPosition() - before, c.moved * omega / c.omega, 1e-6f);
        // Every piece's texture moves by the same amount when the belt is drawn again.
        belt->PreDraw(0);
        EXPECT_NEAR(belt->GetShaderInstance(ZBWiiBelt::PIECE_UP)->GetTranslation(0).x - offset.x,
                    -(belt->GetBeltPosition() - before), 1e-5f);
    }
    scene.Stop();
}

// ---- laying and limits -----------------------------------------------------------------

TEST(BeltDriveTest, TheFreeEndFollowsThePointerAndSnapsOntoTheLastFreeSlotWithinPointFour) {
    DriveScene scene;
    ZBWiiBeltWheel* first = scene.Wheel(12, 20);
    ZBWiiBeltWheel* near1 = scene.Wheel(24, 20);
    ZBWiiBeltWheel* near2 = scene.Wheel(25, 20);
    ZBWiiBeltWheel* taken = scene.Wheel(24, 28);
    ZBWiiBelt* belt = scene.Belt();
    ZBWiiBelt* other = scene.Belt();
    ASSERT_TRUE(first && near1 && near2 && taken && belt && other);
    ASSERT_TRUE(DriveScene::Lay(belt, first, 0, nullptr, -1));
    ASSERT_TRUE(DriveScene::Lay(other, taken, 0, nullptr, -1));
    ZBWiiUserData* record = AttachUserData(scene.game, 0);
    ASSERT_NE(record, nullptr);
    record->SetPartCurrent(belt, -1);
    // The level point under the pointer, as the game finds it.
    const FVector2 screen(200.0f, 150.0f);
    const FVector2 under = scene.game->GetWorldFromCursorPos(screen, FVector3(0.0f, 0.0f, -1.0f), 1, nullptr);
    ASSERT_TRUE(std::isfinite(under.x) && std::isfinite(under.y));
    auto point = [&]() {
        FInputMap::EventArgs args{};
        args.Name = FName("IMMPointerPosition");
        args.User = record->GetUser();
        args.Vector[0] = screen.x;
        args.Vector[1] = screen.y;
        belt->EventCursorChange(nullptr, &args);
    };
    auto place = [&](ZBWiiBeltWheel* wheel, float dx, float dy) {
        wheel->SetPosition(FVector3(under.x + dx, under.y + dy, 0.0f));
        wheel->UpdateTransform();
        return WheelTag(wheel);
    };
    const struct {
        const char* name;
        float near1[2], near2[2];
        int snapped;  // 1 near1, 2 near2, 0 the pointer itself
    } cases[] = {
        {"both within 0.4: the later one", {-0.2f, 0.2f}, {0.3f, 0.0f}, 2},
        {"only the first within 0.4", {-0.2f, 0.2f}, {0.5f, 0.0f}, 1},
        {"both beyond 0.4", {-0.3f, 0.3f}, {0.0f, -0.45f}, 0},
    };
    // A slot with a belt on it never takes the end, right under the pointer.
    place(taken, 0.0f, 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FVector3 tag1 = place(near1, c.near1[0], c.near1[1]);
        const FVector3 tag2 = place(near2, c.near2[0], c.near2[1]);
        point();
        const FVector3 expected = c.snapped == 1 ? tag1 : c.snapped == 2 ? tag2 : FVector3(under.x, under.y, 0.0f);
        EXPECT_EQ(belt->GetFreeEnd().x, expected.x);
        EXPECT_EQ(belt->GetFreeEnd().y, expected.y);
        EXPECT_EQ(belt->GetFreeEnd().z, 0.0f);
    }
    // Drawn towards the free end, no longer than 5 from the first end.
    const FVector3 from = WheelTag(first);
    belt->SetFreeEnd(FVector3(from.x + 6.0f, from.y + 8.0f, 0.0f));
    belt->UpdateModelInstance();
    EXPECT_NEAR(belt->GetSecondEnd().x - from.x, 3.0f, 1e-5f);
    EXPECT_NEAR(belt->GetSecondEnd().y - from.y, 4.0f, 1e-5f);
    // Another player's pointer and a pointer that is no number move nothing.
    belt->SetFreeEnd(FVector3(-50.0f, -50.0f, 0.0f));
    record->SetPartCurrent(nullptr, -1);
    point();
    record->SetPartCurrent(belt, -1);
    FInputMap::EventArgs stray{};
    stray.Name = FName("IMMPointerPosition");
    stray.User = record->GetUser();
    stray.Vector[0] = std::nanf("");
    belt->EventCursorChange(nullptr, &stray);
    EXPECT_EQ(belt->GetFreeEnd().x, -50.0f);
    DetachUserData();
}

TEST(BeltDriveTest, AWheelDraggedBeyondTheBeltsLengthStopsWithItsTagFiveFromTheOtherEnd) {
    DriveScene scene;
    const auto [fixed, moved, belt] = scene.Belted(20, 20, 28, 20);
    ASSERT_NE(belt, nullptr);
    const FVector3 anchor = WheelTag(fixed);
    // The grid's half diagonal: 0.5 x |(0.25, 0.25)|.
    const float slack = 0.5f * std::sqrt(0.125f);
    const struct {
        float dx, dy;
        bool limited;
    } cases[] = {{4.0f, 0.0f, false},         {5.0f + slack - 0.03f, 0.0f, false}, {5.0f + slack - 0.01f, 0.0f, true},
                 {0.0f, -7.0f, true},          {6.0f, 8.0f, true},                  {-3.0f, 4.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        const FVector2 wanted(anchor.x + c.dx, anchor.y + c.dy);
        FVector2 out(-99.0f, -99.0f);
        const float d = belt->GetLimitedPosition(wanted, &out, belt->GetSecondSlot());
        EXPECT_NEAR(d, std::hypot(c.dx, c.dy), 1e-4f);
        if (c.limited) {
            EXPECT_NEAR(std::hypot(out.x - anchor.x, out.y - anchor.y), 5.0f, 1e-4f);
            EXPECT_NEAR(std::atan2(out.y - anchor.y, out.x - anchor.x), std::atan2(c.dy, c.dx), 1e-5f);
        } else {
            EXPECT_EQ(out.x, wanted.x);
            EXPECT_EQ(out.y, wanted.y);
        }
    }
    // The wheel's own move goes through it: dragged 7 along the row, it stops at 5.
    moved->MoveTo(FVector2(anchor.x + 7.0f, anchor.y));
    EXPECT_NEAR(WheelTag(moved).x - anchor.x, 5.0f, 1e-5f);
    EXPECT_NEAR(WheelTag(moved).y, anchor.y, 1e-5f);
    // No end slot, or a place that is no number: nothing written.
    FVector2 untouched(-99.0f, -99.0f);
    EXPECT_EQ(belt->GetLimitedPosition(FVector2(0, 0), &untouched, -1), 0.0f);
    EXPECT_EQ(belt->GetLimitedPosition(FVector2(std::nanf(""), 0), &untouched, 0), 0.0f);
    EXPECT_EQ(untouched.x, -99.0f);
}

// ---- connecting ------------------------------------------------------------------------

TEST(BeltDriveTest, AnEndJoinsOnlyAFreeBeltSlotAndTheCountFollowsTheEndsThatHoldAWheel) {
    DriveScene scene;
    ZBWiiBeltWheel* a = scene.Wheel(16, 20);
    ZBWiiBeltWheel* b = scene.Wheel(24, 20);
    ZBWiiBeltWheel* c = scene.Wheel(32, 20);
    ZBWiiBelt* belt = scene.Belt();
    ZBWiiBelt* second = scene.Belt();
    ASSERT_TRUE(a && b && c && belt && second);
    const int end1 = belt->GetFirstSlot(), end2 = belt->GetSecondSlot();
    // Refused: a slot the belt does not have, the wheel's slot withdrawn.
    EXPECT_EQ(belt->Connect(2, 0, a, ZBWiiPart::SLOT_CONNECTED), 0);
    a->SetConnectSlotState(0, ZBWiiPart::SLOT_WITHDRAWN);
    EXPECT_EQ(belt->Connect(end1, 0, a, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(a->Connect(0, end1, belt, ZBWiiPart::SLOT_CONNECTED), 0);
    a->SetConnectSlotState(0, ZBWiiPart::SLOT_FREE);
    ASSERT_TRUE(DriveScene::Lay(belt, a, 0, b, 0));
    EXPECT_EQ(belt->GetConnectedEnds(), 2u);
    EXPECT_FALSE(belt->IsConnecting(nullptr));
    // Connecting the same end again leaves the count at 2.
    EXPECT_EQ(belt->Connect(end1, 0, a, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(belt->Connect(end2, 0, b, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(belt->GetConnectedEnds(), 2u);
    // A wheel holding one belt takes no second, on either side.
    EXPECT_EQ(second->Connect(second->GetFirstSlot(), 0, a, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(a->Connect(0, second->GetFirstSlot(), second, ZBWiiPart::SLOT_CONNECTED), 0);
    EXPECT_EQ(a->GetConnectSlotPart(0), belt);
    // Both ends of one belt on one slot: refused.
    EXPECT_EQ(second->Connect(second->GetFirstSlot(), 0, c, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(second->Connect(second->GetSecondSlot(), 0, c, ZBWiiPart::SLOT_CONNECTED), 0);
    // Letting go of one end keeps the belt drawn but not picked; of both hides it.
    a->Disconnect(0);
    belt->Disconnect(end1);
    EXPECT_EQ(belt->GetConnectedEnds(), 1u);
    EXPECT_TRUE(belt->IsConnecting(nullptr));
    EXPECT_TRUE(ModelPartDrawn(belt, belt->GetMeshPart(2)));
    EXPECT_TRUE(Box(belt, 0)->Flags & FGeometry::SHAPE_IGNORE);
    EXPECT_EQ(belt->Disconnect(end1), 1);
    EXPECT_EQ(belt->GetConnectedEnds(), 1u);
    b->Disconnect(0);
    belt->Disconnect(end2);
    EXPECT_EQ(belt->GetConnectedEnds(), 0u);
    for (int i = 0; i < 4; i++) EXPECT_FALSE(ModelPartDrawn(belt, belt->GetMeshPart(i))) << i;
    EXPECT_EQ(belt->GetFirstEnd().x, 0.0f);
    EXPECT_EQ(belt->Disconnect(2), 0);
    // Joined again: drawn and picked.
    ASSERT_TRUE(DriveScene::Lay(belt, a, 0, b, 0));
    EXPECT_FALSE(Box(belt, 1)->Flags & FGeometry::SHAPE_IGNORE);
    EXPECT_TRUE(ModelPartDrawn(belt, belt->GetMeshPart(0)));
}

TEST(BeltDriveTest, HidingDestroyingOrLooseningAWheelCarriesOverToItsBelt) {
    const struct {
        const char* name;
        std::function<void(ZBWiiBeltWheel*)> act;
    } cases[] = {
        {"hidden", [](ZBWiiBeltWheel* wheel) { wheel->Show(0); }},
        {"destroyed", [](ZBWiiBeltWheel* wheel) { wheel->Destroy(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriveScene scene;
        const auto [a, b, belt] = scene.Belted(16, 20, 24, 20);
        ASSERT_NE(belt, nullptr);
        a->AddRef();
        belt->AddRef();
        c.act(a);
        // The belt lets go of both wheels; a hidden wheel hides it, a destroyed one destroys it.
        EXPECT_EQ(a->GetConnectSlotPart(0), nullptr);
        EXPECT_EQ(a->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_FREE));
        EXPECT_EQ(b->GetConnectSlotPart(0), nullptr);
        EXPECT_EQ(b->GetConnectSlotState(0), uint32_t(ZBWiiPart::SLOT_FREE));
        EXPECT_EQ(belt->GetConnectedEnds(), 0u);
        EXPECT_FALSE(belt->IsVisible() && !IsDestroyed(belt));
        belt->Release();
        a->Release();
    }
    DriveScene scene;
    const auto [a, b, belt] = scene.Belted(16, 20, 24, 20);
    ASSERT_NE(belt, nullptr);
    // A loose wheel makes its belt loose; "Loose" on the belt follows a loose wheel.
    a->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
    EXPECT_TRUE(a->IsLoose());
    EXPECT_TRUE(belt->IsLoose());
    belt->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
    EXPECT_TRUE(belt->IsLoose());
    a->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
    belt->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
    EXPECT_FALSE(belt->IsLoose());
    EXPECT_EQ(belt->GetCustomizeValue(FName("Loose")), 0);
    // A loose belt in the editor gets a highlight box at the middle of its ends.
    belt->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
    belt->PreDraw(0);
    const FVector3 pa = WheelTag(a), pb = WheelTag(b);
    EXPECT_FLOAT_EQ(belt->GetHighlight().Offset.x, 0.5f * (pa.x + pb.x));
    EXPECT_EQ(belt->GetHighlight().Offset.z, -1.0f);
    EXPECT_EQ(belt->GetHighlight().Scale.x, 0.9f);
    belt->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
    belt->PreDraw(0);
    EXPECT_EQ(belt->GetHighlight().Scale.x, 0.0f);
}

// ---- settings and records --------------------------------------------------------------

TEST(BeltDriveTest, TheWheelsColourAndPlayersTravelInOneByteInEitherByteOrder) {
    DriveScene scene;
    ZBWiiBeltWheel* wheel = scene.Wheel(20, 20);
    ZBWiiBelt* belt = scene.Belt();
    ASSERT_TRUE(wheel && belt);
    // "Color" of any size comes into 0 to 4; "InteractiveID" shows the crank.
    const struct {
        int32_t color, expected;
    } colors[] = {{2, 2}, {7, 2}, {-1, 4}, {-2147483647 - 1, 2}};
    for (const auto& c : colors) {
        wheel->Customize(FName("Color"), ZBWiiPart::CustomizeValue{c.color});
        EXPECT_EQ(wheel->GetCustomizeValue(FName("Color")), c.expected) << c.color;
        EXPECT_EQ(ShaderOf(wheel, wheel->GetWheelMesh()), wheel->GetColorShader(c.expected)) << c.color;
    }
    wheel->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x5});
    EXPECT_EQ(wheel->GetCustomizeValue(FName("InteractiveID")), 0x5);
    EXPECT_TRUE(ModelPartDrawn(wheel, wheel->GetCrankMesh()));
    EXPECT_EQ(wheel->GetCustomizeValue(FName("Type")), 0);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        wheel->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
        std::vector<uint8_t> bytes = RecordBytes(wheel, big);
        ASSERT_EQ(bytes.size(), 5u);
        EXPECT_EQ(bytes[4], 0x35);
        // Read back into a fresh wheel; colour 7 in the byte comes in as 2.
        ZBWiiBeltWheel* copy = scene.Wheel(4, 4);
        bytes[4] = 0x70;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0u);
        EXPECT_FALSE(ModelPartDrawn(copy, copy->GetCrankMesh()));
        // A tail cut short fails and changes nothing.
        bytes.pop_back();
        EXPECT_EQ(ReadRecordBytes(copy, bytes, big), 0);
        EXPECT_EQ(copy->GetColor(), 2);
        // The belt's record is the part's head alone.
        EXPECT_EQ(RecordBytes(belt, big).size(), 4u);
    }
}

// Two wheels and a belt as a level file holds them: the belt's ends are
// connection words to the wheels' slot 0.
const char* const kTwoWheels = R"({"order": "little", "version": 2, "reserved1": 0, "reserved2": 0, "theme": 5,
 "gravity": 0, "windRotation": 0, "windForce": 0, "levelSetting": 0, "levelFlags": 0, "parts": [
  {"class": "ZBWiiBeltWheel", "cell": [16, 20], "flags": 0, "rest": "31"},
  {"class": "ZBWiiBeltWheel", "cell": [28, 24], "flags": 0, "rest": "40"},
  {"class": "ZBWiiBelt", "cell": [0, 0], "flags": 0, "rest": "00000100"}]})";

TEST(BeltDriveTest, ALevelOfTwoWheelsAndABeltIsReadWithTheBeltOnBothWheels) {
    DriveScene scene;
    ASSERT_TRUE(scene.LoadLevelJson(kTwoWheels));
    ASSERT_EQ(scene.Parts().size(), 3u);
    auto* a = static_cast<ZBWiiBeltWheel*>(scene.Parts()[0]);
    auto* b = static_cast<ZBWiiBeltWheel*>(scene.Parts()[1]);
    auto* belt = static_cast<ZBWiiBelt*>(scene.Parts()[2]);
    ASSERT_TRUE(a->IsKindOf(ZBWiiBeltWheel::StaticGetClass()) && b->IsKindOf(ZBWiiBeltWheel::StaticGetClass()));
    ASSERT_TRUE(belt->IsKindOf(ZBWiiBelt::StaticGetClass()));
    EXPECT_EQ(a->GetColor(), 3);
    EXPECT_EQ(a->GetPartInteractiveFlags(), 1u);
    EXPECT_EQ(b->GetColor(), 4);
    EXPECT_EQ(belt->GetConnectedEnds(), 2u);
    EXPECT_EQ(belt->GetConnectSlotPart(belt->GetFirstSlot()), a);
    EXPECT_EQ(belt->GetConnectSlotPart(belt->GetSecondSlot()), b);
    EXPECT_EQ(a->GetConnectSlotPart(0), belt);
    EXPECT_EQ(b->GetConnectSlotPart(0), belt);
    EXPECT_EQ(belt->GetPosition().x, 0.0f);
    // The connection words the belt writes name the wheels' slots again.
    ZBWiiPart* const written[] = {a, b, belt};
    EXPECT_EQ(belt->GetConnectionWord(belt->GetFirstSlot(), written, 3), 0x0000);
    EXPECT_EQ(belt->GetConnectionWord(belt->GetSecondSlot(), written, 3), 0x0001);
    // The read level runs: the belt starts after the wheels and couples them.
    FPhysicsDevice* device = scene.Physics();
    scene.Start();
    device->SetAngularVelocity(a, 1, FVector3(0.0f, 0.0f, 3.0f));
    for (int i = 0; i < 30; i++) scene.Step();
    const float wa = device->GetAngularVelocity(a, 1).z, wb = device->GetAngularVelocity(b, 1).z;
    EXPECT_NE(wa, 0.0f);
    EXPECT_NEAR(wb, wa, 1e-3f * std::fabs(wa));
    scene.Stop();
}

// A belt that lost its wheels during a run (one of them hidden or
// destroyed) is brought back on both by the run's end: drawn and picked as
// before the run.
TEST(BeltDriveTest, ABeltThatLostItsWheelsDuringARunIsDrawnAndPickedAgainOnceTheRunEnds) {
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "destroyed");
        DriveScene scene;
        ASSERT_TRUE(scene.LoadLevelJson(kTwoWheels));
        auto* a = static_cast<ZBWiiBeltWheel*>(scene.Parts()[0]);
        auto* b = static_cast<ZBWiiBeltWheel*>(scene.Parts()[1]);
        auto* belt = static_cast<ZBWiiBelt*>(scene.Parts()[2]);
        scene.Start();
        for (int i = 0; i < 10; i++) scene.Step();
        if (hide) {
            a->Show(0);
        } else {
            a->Destroy(0);
        }
        scene.Step();
        EXPECT_EQ(belt->GetConnectedEnds(), 0u);
        scene.Stop();
        EXPECT_EQ(belt->GetConnectedEnds(), 2u);
        EXPECT_EQ(belt->GetConnectSlotPart(belt->GetFirstSlot()), a);
        EXPECT_EQ(belt->GetConnectSlotPart(belt->GetSecondSlot()), b);
        for (int i = 0; i < 4; i++) EXPECT_TRUE(ModelPartDrawn(belt, belt->GetMeshPart(i))) << i;
        for (int i = 0; i < 2; i++) EXPECT_FALSE(Box(belt, i)->Flags & FGeometry::SHAPE_IGNORE) << i;
    }
}

}  // namespace zbwiibeltdrivetest
