// The mirror from the disc's storage in the part scene: built with both
// models, holder and plate joined fast, its mirror shape and info output; the
// customise keys as a table; laser beams reflected by a mounted and by a free
// mirror on the real laser system; a mounted mirror that a ball cannot move,
// turned by its player's tilt to its rest angle minus twice the tilt and
// kept there; the pivot's speed as a table of heading errors; a free mirror
// dragged and turned; the joints gone from the device after a stop and a
// destroy; the pointer while editing; the bounce sound; the record in both
// byte orders; two runs bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/input/inputmap.h"
#include "engine/physics/joint2d.h"
#include "engine/physics/mousejoint2d.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/revolutejoint2d.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiidragturn.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiimirror.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilaservalue.h"
#include "support/game/laserdouble.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiimirrortest {

using V = ZBWiiSystemValue;
using M = ZBWiiMirror;
constexpr float kPi = 3.14159265358979323846f;

// Scene shared by the mirror tests. Each test builds its own, so customised keys, joints and wires
// do not carry over from one test to the next.
struct MirrorScene : PartScene {
    explicit MirrorScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NORMAL) : PartScene(gravity) {
        // The records for mirror, wire and descriptions are put in place in the constructor,
        // before a test can spawn a part that needs them.
        for (const char* path : {"Parts/mirror.ovs", "Parts/logicwire.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // Spawns a mirror in edit state and sets its type through the same customise key the editor
    // data uses, so the model swap for a free mirror runs here too. Returns null when the spawn
    // fails, which is why the tests assert on the result before using it.
    ZBWiiMirror* Mirror(float x, float y, int32_t type = M::TYPE_MOUNTED) {
        auto* mirror = static_cast<ZBWiiMirror*>(Spawn("ZBWiiMirror", 32, 8));
        if (!mirror) return nullptr;
        ZBWiiPart::CustomizeValue v;
        v.Value = type;
        mirror->Customize(FName("Type"), v);
        mirror->SetPosition(FVector3(x, y, 0.0f));
        return mirror;
    }
};

// Angle of a rotation about the z axis, in radians. Such a quaternion holds z = sin(a/2) and w =
// cos(a/2), so atan2 gives half the angle: z 0.2588 and w 0.9659 give 2 * 0.2618 = 0.5236, or 30
// degrees. The result can lie outside -pi to pi, so compare headings through AngleBetween.
float Heading(ZBWiiPart* part) {
    const FQuaternion& q = part->GetRotation();
    return 2.0f * std::atan2(q.z, q.w);
}
// The difference of two angles brought into -pi to pi.
float AngleBetween(float a, float b) { return std::remainder(a - b, 2.0f * kPi); }
// Builds the arguments an input handler receives, with the user taken from the given player's data
// so that a handler can tell players apart. The angle of a tilt or a pointer rotation goes into
// v2; a pointer position uses v0 and v1.
FInputMap::EventArgs Event(ZBWiiUserData* from, const char* name, float v0, float v1, float v2) {
    FInputMap::EventArgs args{};
    args.Name = FName(name);
    args.User = from->GetUser();
    args.Vector[0] = v0;
    args.Vector[1] = v1;
    args.Vector[2] = v2;
    return args;
}

// ---- built from the disc -----------------------------------------------------------------

TEST(MirrorTest, IsBuiltWithBothModelsHolderAndPlateJoinedItsMirrorShapeAndInfoOutput) {
    MirrorScene scene;
    ZBWiiMirror* mirror = scene.Mirror(0.0f, 3.0f);
    ASSERT_NE(mirror, nullptr);
    EXPECT_NE(mirror->GetDescription(), nullptr);
    ASSERT_TRUE(mirror->GetMountedModel() && mirror->GetFreeModel());
    // Both instances exist at once, whichever type is set, so each must have a complete set-up of
    // its own before a type change can switch between them.
    for (FSkeletalModelInstance* instance : {mirror->GetMountedInstance(), mirror->GetFreeInstance()}) {
        ASSERT_NE(instance, nullptr);
        FPhysicsSetup* setup = instance->GetPhysicsSetup();
        ASSERT_NE(setup, nullptr);
        ASSERT_EQ(setup->GetBodyCount(), 2);
        // Neither body is made fixed: the pivot and the run decide.
        for (int body = 0; body < 2; body++) EXPECT_FALSE(setup->GetBodyFlags(body) & FPhysicsSetup::BODY_STATIC);
        ASSERT_EQ(setup->GetJointCount(), 1);
        const FPhysicsSetup::Joint* joint = setup->GetJoint(0);
        // The fixed joint makes holder (body 0) and plate (body 1) move as one; without it the two
        // bodies would be free to drift apart.
        EXPECT_EQ(joint->Type, FPhysicsSetup::JOINT_FIXED);
        EXPECT_EQ(joint->BodyIndices[0], 0);
        EXPECT_EQ(joint->BodyIndices[1], 1);
        // The model's own set-up is left as loaded.
        EXPECT_NE(setup, static_cast<FSkeletalModel*>(instance->GetModel())->GetPhysicsSetup());
    }
    EXPECT_EQ(mirror->GetModelInstance(), mirror->GetMountedInstance());
    ZBWiiLaserValue::Mirror* shape = mirror->GetMirror();
    ASSERT_NE(shape, nullptr);
    // The reflecting shape sits on bone 1, the plate, not on the holder.
    EXPECT_EQ(shape->GetBoneID(), 1);
    EXPECT_EQ(shape->GetShapeID(), 0);
    EXPECT_EQ(shape->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE | V::SHAPE_REACHED));
    EXPECT_GE(mirror->GetInfoOutTag(), 0);
    ASSERT_EQ(mirror->GetConnectSlotCount(), 1);
    EXPECT_EQ(mirror->GetConnectSlot(0)->Name, FName("Info"));
    EXPECT_TRUE(mirror->GetEntityPhysicsFlags() & FEntity::PHYSICS_CONTACTS);
    // A new mirror is mounted, and a mounted one carries the static entity flag although neither
    // of its bodies is static. The loop below checks that the flag follows the type.
    EXPECT_TRUE(mirror->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(mirror->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(mirror->GetColor(), 4);

    // The keys: types odd and even, colours reduced onto the frame.
    const struct {
        // The rows run in order on one mirror and their effects add up: after "Type" -1 the mirror
        // stays free, so the colour rows check the free model's shader. Types reduce to their
        // lowest bit, so -1 reads 1. Colours reduce modulo 5 to a value that is not negative: 9
        // gives 4, and -3 gives -3 + 5 = 2.
        const char* key;
        int32_t value;
        int32_t read;
    } keys[] = {{"Type", 3, 1}, {"Type", 4, 0}, {"Type", -1, 1}, {"Color", 9, 4}, {"Color", 2, 2},
                {"Color", -3, 2}, {"Loose", 1, 1},  {"Loose", 0, 0},  {"Flip", 1, 0}};
    for (const auto& k : keys) {
        SCOPED_TRACE(std::string(k.key) + " " + std::to_string(k.value));
        CustomizeKey(mirror, k.key, k.value);
        EXPECT_EQ(mirror->GetCustomizeValue(FName(k.key)), k.read);
        const bool free = mirror->GetType() == M::TYPE_FREE;
        EXPECT_EQ(mirror->GetModelInstance(), free ? mirror->GetFreeInstance() : mirror->GetMountedInstance());
        EXPECT_EQ((mirror->GetEntityFlags() & FEntity::FLAG_STATIC) != 0, !free);
        // The body shader is looked up on the instance in use, so a type change that swapped the
        // model but left the colour behind would fail here.
        FModelInstance::Part* body = mirror->GetModelInstance()->GetPart(0, mirror->GetBodyMesh());
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->GetShader(), mirror->GetColorShader(mirror->GetColor()));
    }
}

// ---- laser -------------------------------------------------------------------------------

TEST(MirrorTest, ABeamIsReflectedByAMountedAndByAFreeMirror) {
    for (int32_t type : {M::TYPE_MOUNTED, M::TYPE_FREE}) {
        SCOPED_TRACE(type ? "free" : "mounted");
        // Without gravity the free mirror stays at y = 4 while the beam is traced, so both types
        // can share the same expected numbers.
        MirrorScene scene(VURorAvuveDezi::GRAVITY_NONE);
        ZBWiiMirror* mirror = scene.Mirror(0.0f, 4.0f, type);
        ASSERT_NE(mirror, nullptr);
        // Turned a quarter of a half turn clockwise, the plate's face meets
        // a beam along +x with the normal (-0.7071, 0.7071).
        mirror->RotateToGrid(21);
        // The emitter is placed at x = -3.8, just outside the block that carries it, so the beam
        // does not start inside that block.
        ZBWiiPart* laser = scene.Block(FVector2(-4.0f, 4.0f), FVector2(0.1f, 0.1f));
        ZBWiiLaserValue::Emitter* emitter = LaserWorld::AddEmitter(laser, -3.8f, 4.0f, 0.0f);
        LaserWorld::Power(laser, 100.0f);
        // A ceiling above the mirror gives the reflected beam something to end on, which supplies
        // the third path point.
        scene.Block(FVector2(0.0f, 10.0f), FVector2(8.0f, 0.2f));
        scene.Start();
        // The emitter double gathers corners from step to step. Emptying the list here leaves
        // those of the next step alone in it.
        emitter->PathPoints.SetCount(0);
        scene.Step();
        // Expected points are the beam's start, the hit on the mirror and the end of the reflected
        // part.
        ASSERT_GE(emitter->PathPoints.GetCount(), 3);
        const FVector3 in = emitter->PathPoints[1];
        const FVector3 out = emitter->PathPoints[2];
        EXPECT_NEAR(in.y, 4.0f, 1e-3f);
        // The face lies 0.1 in front of the mirror's centre. At 45 degrees the beam meets it 0.1 /
        // cos 45 = 0.1414 before the centre.
        EXPECT_NEAR(in.x, -0.1f * std::sqrt(2.0f), 0.05f);
        // With direction d = (1, 0) and normal n = (-0.7071, 0.7071), d - 2(d.n)n = (1 - 1, 0 + 1)
        // = (0, 1), so the beam leaves straight up at 90 degrees.
        EXPECT_NEAR(std::atan2(out.y - in.y, out.x - in.x) * 180.0f / kPi, 90.0f, 0.2f);
        scene.Stop();
    }
}

// ---- the mounted mirror ------------------------------------------------------------------

TEST(MirrorTest, AMountedMirrorStandsFirmUntilTiltedThenKeepsItsNewAngle) {
    MirrorScene scene;
    ZBWiiMirror* mirror = scene.Mirror(0.0f, 4.0f);
    ASSERT_NE(mirror, nullptr);
    // Two grid steps of 15 degrees give the 30 degrees used as the rest angle below.
    mirror->RotateToGrid(2);
    // The value is a set of player bits; bit 0 lets the first player operate the mirror.
    CustomizeKey(mirror, "InteractiveID", 1);
    // A heavy ball dropped onto the plate's upper end.
    ZBWiiPart* ball = scene.LooseBall(FVector2(0.0f, 6.0f), 0.3f, 5.0f);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    player->SetPartCurrent(mirror, -1);
    scene.Start();
    const float rest = 30.0f * kPi / 180.0f;
    EXPECT_NEAR(mirror->GetRestAngle(), rest, 1e-6f);
    FRevoluteJoint2D* pivot = mirror->GetPivot();
    ASSERT_NE(pivot, nullptr);
    EXPECT_TRUE(pivot->Flags & FRevoluteJoint2D::FLAG_MOTOR);
    for (int i = 0; i < 60; i++) scene.Step();
    // Proves that the ball came down as far as the mirror. Otherwise the checks for an unmoved
    // mirror would pass without any load on it.
    EXPECT_LT(ball->GetPosition().y, 5.0f) << "the ball never reached the mirror";
    EXPECT_NEAR(AngleBetween(Heading(mirror), rest), 0.0f, 1e-4f);
    EXPECT_NEAR(mirror->GetPosition().x, 0.0f, 1e-4f);
    EXPECT_NEAR(mirror->GetPosition().y, 4.0f, 1e-4f);
    // Until someone takes hold, the pivot has its motor flag set but a MaxTorque of 0.
    EXPECT_EQ(pivot->MotorSettings.MaxTorque, 0.0f);

    // Tilts are sent after the interaction has started, and the rest angle of 30 degrees is what
    // they are measured from.
    mirror->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    // Another player's tilt and one that is no number change nothing.
    FInputMap::EventArgs ignored = Event(other, "Tilt", 0.0f, 0.0f, 0.5f);
    mirror->EventTilt(nullptr, &ignored);
    // A NaN that got into the target angle would spread to the pivot's speed and from there into
    // the simulation, so the handler has to drop the event.
    FInputMap::EventArgs nan = Event(player, "Tilt", 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN());
    mirror->EventTilt(nullptr, &nan);
    EXPECT_NEAR(mirror->GetTargetAngle(), rest, 1e-6f);
    FInputMap::EventArgs tilt = Event(player, "Tilt", 0.0f, 0.0f, 0.2f);
    mirror->EventTilt(nullptr, &tilt);
    // The target is the rest angle minus twice the tilt: 0.5236 - 2 * 0.2 = 0.1236.
    EXPECT_NEAR(mirror->GetTargetAngle(), rest - 0.4f, 1e-5f);
    for (int i = 0; i < 120; i++) scene.Step();
    EXPECT_NEAR(AngleBetween(Heading(mirror), rest - 0.4f), 0.0f, 0.02f);
    EXPECT_NEAR(mirror->GetPosition().x, 0.0f, 1e-3f);
    // Held still long enough for its body to fall asleep, it still follows
    // the next tilt.
    for (int i = 0; i < 90; i++) scene.Step();
    // A tilt is absolute, not added to the one before. With 0.1 the target becomes rest - 0.2 =
    // 0.3236; adding up would give rest - 0.6.
    tilt = Event(player, "Tilt", 0.0f, 0.0f, 0.1f);
    mirror->EventTilt(nullptr, &tilt);
    for (int i = 0; i < 120; i++) scene.Step();
    EXPECT_NEAR(AngleBetween(Heading(mirror), rest - 0.2f), 0.0f, 0.02f);
    mirror->InteractionStop();
    // Letting go makes the last target the new rest angle. The tolerance is far tighter than the
    // 0.02 allowed for the heading, so a rest angle read back from the turned body could miss it.
    EXPECT_NEAR(AngleBetween(mirror->GetRestAngle(), rest - 0.2f), 0.0f, 1e-5f);
    // Taken after the interaction has ended, so the second ball tests the mirror's hold at the new
    // angle rather than the motor's pull towards a target.
    const float kept = Heading(mirror);
    scene.LooseBall(FVector2(-0.2f, 6.5f), 0.3f, 5.0f);
    for (int i = 0; i < 90; i++) scene.Step();
    EXPECT_NEAR(AngleBetween(Heading(mirror), kept), 0.0f, 1e-4f);
    scene.Stop();
    // The pivot exists for the run alone; stopping the scene must drop it.
    EXPECT_EQ(mirror->GetPivot(), nullptr);
    DetachUserData();
}

// PivotSpeed takes the target direction and the heading direction and returns the motor speed that
// reduces their difference, so its sign is opposite to the error. At 30 degrees this is -7.5 *
// 0.5236 = -3.927. From 90 degrees on it stays at 7.5 * 1.5708 = 11.781, while 89 degrees is still
// just below that limit.
TEST(MirrorTest, ThePivotRunsAt7Point5TimesTheHeadingErrorUpToAQuarterTurn) {
    const struct {
        float error;  // degrees the heading is ahead of the target (anticlockwise)
        float speed;
    } cases[] = {{0.0f, 0.0f},     {30.0f, -3.92699f}, {-30.0f, 3.92699f}, {100.0f, -11.78097f},
                 {-100.0f, 11.78097f}, {179.0f, -11.78097f}, {89.0f, -7.5f * 89.0f * kPi / 180.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // A target other than zero shows that the speed depends on the difference of the two
        // directions and not on the heading itself.
        const float target = 0.7f;
        const FVector2 a = ZBWiiDragTurn::Rotated(FVector2(1.0f, 0.0f), target);
        const FVector2 b = ZBWiiDragTurn::Rotated(FVector2(1.0f, 0.0f), target + c.error * kPi / 180.0f);
        EXPECT_NEAR(M::PivotSpeed(a, b), c.speed, 2e-3f);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A direction that is no number gives speed 0, so the motor is not handed a NaN.
    EXPECT_EQ(M::PivotSpeed(FVector2(nan, 0.0f), FVector2(1.0f, 0.0f)), 0.0f);
}

// ---- the free mirror, joints and teardown ------------------------------------------------

TEST(MirrorTest, AFreeMirrorIsDraggedAndTurnedAndLeavesNoJointBehind) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed while held" : "let go");
        // No gravity, so the drag does not have to carry the mirror's weight and can settle close
        // to the goal.
        MirrorScene scene(VURorAvuveDezi::GRAVITY_NONE);
        ZBWiiMirror* mirror = scene.Mirror(2.5f, 3.0f, M::TYPE_FREE);
        ASSERT_NE(mirror, nullptr);
        CustomizeKey(mirror, "InteractiveID", 1);
        auto* wire = static_cast<ZBWiiLogicWire*>(scene.Spawn("ZBWiiLogicWire", 36, 20));
        // Mirror and wire are connected from both sides. This takes the mirror's one info output,
        // and a fresh one is added so that a further wire can still be attached: the count goes
        // from 1 to 2.
        ASSERT_EQ(mirror->Connect(0, 0, wire, ZBWiiPart::SLOT_CONNECTED), 1);
        ASSERT_EQ(wire->Connect(0, 0, mirror, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(mirror->GetConnectSlotCount(), 2) << "a fresh info output";
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        player->SetPartCurrent(mirror, -1);
        scene.Start();
        EXPECT_EQ(mirror->GetPivot(), nullptr);
        mirror->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        // The drag joint is made by InteractionStart, not by the start of the run; a free mirror
        // has no pivot to fall back on.
        FMouseJoint2D* joint = mirror->GetMouseJoint();
        ASSERT_NE(joint, nullptr);
        // The test's own reference keeps the joint object valid after the mirror lets go of it, so
        // the device can be asked about it further down.
        joint->AddRef();
        EXPECT_EQ(joint->MaxForce, 400.0f);
        EXPECT_EQ(joint->GetBone2(), 0);
        FInputMap::EventArgs turn = Event(player, "IMMPointerRotation", 0.0f, 0.0f, 0.5f);
        mirror->EventCursorChanged(nullptr, &turn);
        // The target is twice the pointer's rotation, 2 * 0.5 = 1. Its sign is turned round when
        // the expected heading is worked out below.
        EXPECT_NEAR(mirror->GetTargetAngle(), 1.0f, 1e-6f);
        FInputMap::EventArgs move = Event(player, "IMMPointerPosition", 0.0f, 0.0f, 0.0f);
        // The goal comes from the game's own conversion of the cursor, so the test does not depend
        // on the camera's numbers.
        const FVector2 goal =
            scene.game->GetWorldFromCursorPos(FVector2(0.0f, 0.0f), FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
        mirror->EventCursorChanged(nullptr, &move);
        EXPECT_EQ(mirror->GetGrabTarget().x, goal.x);
        EXPECT_EQ(mirror->GetGrabTarget().y, goal.y);
        for (int i = 0; i < 240; i++) scene.Step();
        EXPECT_LT(std::hypot(mirror->GetPosition().x - goal.x, mirror->GetPosition().y - goal.y), 0.3f);
        // Its x axis is turned onto (0, 1) turned by minus the target, up to
        // the last 8 degrees (1 - cosine 0.01), where the torque stops.
        const float expected = kPi / 2.0f - 1.0f;
        const float off = AngleBetween(Heading(mirror), expected);
        // The remainder by pi accepts the heading and its exact opposite alike: an offset of 3.1
        // becomes -0.04 and passes. The limit of 0.2 leaves room for the last 8 degrees, which are
        // 0.14.
        EXPECT_LT(std::fabs(std::remainder(off, kPi)), 0.2f);
        if (destroy) {
            mirror->Destroy(0);
            // The connected wire goes with the mirror, so no wire is left pointing at a destroyed
            // part.
            EXPECT_TRUE(wire->GetEntityFlags() & FEntity::FLAG_DESTROYED);
        } else {
            mirror->InteractionStop();
        }
        EXPECT_EQ(mirror->GetMouseJoint(), nullptr);
        // RemoveJoint returns 0 for a joint the device does not hold, which shows that the mirror
        // has already taken it out.
        EXPECT_EQ(scene.Physics()->RemoveJoint(joint), 0) << "the joint is still in the device";
        joint->Release();
        // One more step runs the physics with the joint gone.
        scene.Step();
        scene.Stop();
        DetachUserData();
    }
}

// Ends the mirror's run in different ways for both types and checks that its joint has left both
// the mirror and the device. A hidden mounted mirror gets no pivot at all.
TEST(MirrorTest, StopAndDestroyTakeThePivotAndTheDragOutOfTheDevice) {
    const struct {
        const char* name;
        int32_t type;
        bool destroy;
        bool hidden;
    } cases[] = {{"mounted, stopped", M::TYPE_MOUNTED, false, false},
                 {"mounted, destroyed while running", M::TYPE_MOUNTED, true, false},
                 {"free, stopped while held", M::TYPE_FREE, false, false},
                 {"free, destroyed while held", M::TYPE_FREE, true, false},
                 {"mounted and hidden: no pivot", M::TYPE_MOUNTED, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MirrorScene scene;
        ZBWiiMirror* mirror = scene.Mirror(0.0f, 4.0f, c.type);
        ASSERT_NE(mirror, nullptr);
        CustomizeKey(mirror, "InteractiveID", 1);
        // Hidden before the start, because the start is where the pivot would be made.
        if (c.hidden) mirror->Show(0);
        ZBWiiUserData* player = AttachUserData(scene.game, 0);
        player->SetPartCurrent(mirror, -1);
        scene.Start();
        if (c.hidden) {
            EXPECT_EQ(mirror->GetPivot(), nullptr);
            scene.Stop();
            DetachUserData();
            continue;
        }
        mirror->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
        // The mounted mirror has its pivot since the start of the run; the free one has its drag
        // joint since InteractionStart just above. The held reference keeps the pointer usable
        // after the teardown.
        FJoint* joint = c.type == M::TYPE_FREE ? static_cast<FJoint*>(mirror->GetMouseJoint())
                                               : static_cast<FJoint*>(mirror->GetPivot());
        ASSERT_NE(joint, nullptr);
        joint->AddRef();
        scene.Step();
        if (c.destroy) {
            mirror->Destroy(0);
        } else {
            scene.Stop();
        }
        EXPECT_EQ(mirror->GetPivot(), nullptr);
        EXPECT_EQ(mirror->GetMouseJoint(), nullptr);
        EXPECT_EQ(scene.Physics()->RemoveJoint(joint), 0) << "the joint is still in the device";
        joint->Release();
        // After a destroy the scene is still running and has to take a step without the mirror
        // before it is stopped; in the other rows it has been stopped already.
        if (scene.IsRunning()) {
            scene.Step();
            scene.Stop();
        }
        DetachUserData();
    }
}

// The scene is never started here, so the same pointer events act on the placed part directly
// instead of on a drag joint or a target angle.
TEST(MirrorTest, WhileEditingThePointerTurnsAndMovesTheOperatedMirror) {
    MirrorScene scene;
    ZBWiiMirror* mirror = scene.Mirror(1.0f, 3.0f, M::TYPE_FREE);
    ASSERT_NE(mirror, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    player->SetPartCurrent(mirror, -1);
    FInputMap::EventArgs turn = Event(player, "IMMPointerRotation", 0.0f, 0.0f, kPi / 8.0f);
    mirror->EventCursorChanged(nullptr, &turn);
    // The rotation is doubled as in a run: pi/8 becomes 45 degrees, or three steps of 15. Turned
    // clockwise from step 0 that is 24 - 3 = 21.
    EXPECT_EQ(mirror->GetRotationStep(), 21u);
    EXPECT_EQ(mirror->GetTargetAngle(), 0.0f);
    FInputMap::EventArgs move = Event(player, "IMMPointerPosition", 0.0f, 0.0f, 0.0f);
    const FVector2 goal =
        scene.game->GetWorldFromCursorPos(FVector2(0.0f, 0.0f), FVector3(0.0f, 0.0f, 0.0f), 1, nullptr);
    mirror->EventCursorChanged(nullptr, &move);
    // On the position grid, within the level's room.
    const float x = std::min(std::max(goal.x, -7.5f), 7.5f);
    const float y = std::min(std::max(goal.y, 0.0f), 11.5f);
    // The tolerance allows for rounding to the grid: half of a 0.25 step, plus a little for float
    // error.
    EXPECT_NEAR(mirror->GetPosition().x, x, 0.126f);
    EXPECT_NEAR(mirror->GetPosition().y, y, 0.126f);
    // Guards against a goal so near the starting place that the two checks above would pass
    // without any move.
    EXPECT_FALSE(std::fabs(mirror->GetPosition().x - 1.0f) < 1e-6f && std::fabs(mirror->GetPosition().y - 3.0f) < 1e-6f)
        << "the mirror stayed where it was";
    EXPECT_EQ(mirror->GetGrabTarget().x, 0.0f);
    DetachUserData();
}

// Hands contacts straight to the mirror and reads the volume from the sound device. The numbers
// fit the square of the speed over 700: 10 gives 100 / 700, while 40 would give 1600 and is held
// at 700, so full volume. A speed of 2 stays silent.
TEST(MirrorTest, ContactsSoundByTheRuleCappedAt700) {
    MirrorScene scene(VURorAvuveDezi::GRAVITY_NONE);
    ZBWiiMirror* mirror = scene.Mirror(0.0f, 4.0f, M::TYPE_FREE);
    ASSERT_NE(mirror, nullptr);
    ZBWiiPart* ball = scene.LooseBall(FVector2(4.0f, 4.0f), 0.2f);
    FTestSoundDevice* sound = scene.Sound();
    scene.Start();
    ASSERT_EQ(scene.Physics()->SetLinearVelocity(mirror, -1, FVector3(0.0f, -1.0f, 0.0f)), 1);
    const struct {
        float speed;
        float volume;  // 0: silent
    } cases[] = {{2.0f, 0.0f}, {10.0f, 100.0f / 700.0f}, {40.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        FPhysicsDevice::Contact contact;
        contact.pOther = ball;
        contact.OwnBody = 1;
        contact.Position = mirror->GetPosition();
        contact.Normal = FVector3(0.0f, 1.0f, 0.0f);
        contact.RelativeVelocity = FVector3(0.0f, -c.speed, 0.0f);
        mirror->Contact(nullptr, &contact);
        const int voice = mirror->GetBounceSample().Voice;
        if (c.volume == 0.0f) {
            // A negative voice means that nothing is playing. The silent row comes first, so no
            // voice from an earlier contact can confuse it.
            EXPECT_LT(voice, 0);
            continue;
        }
        ASSERT_GE(voice, 0);
        EXPECT_NEAR(sound->m_Channels[voice].volume, c.volume * scene.game->GetEffectsVolume(), 1e-5f);
        // The device ends the voice and the next step makes the mirror forget it, so the next
        // contact starts a sound of its own.
        sound->FinishSound(voice);
        scene.Step();
        EXPECT_LT(mirror->GetBounceSample().Voice, 0);
    }
    scene.Stop();
}

// ---- the record --------------------------------------------------------------------------

TEST(MirrorTest, RecordsComeBackInBothByteOrdersWithColoursAndTypesReduced) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        MirrorScene scene;
        ZBWiiMirror* mirror = scene.Mirror(0.0f, 3.0f, M::TYPE_FREE);
        ASSERT_NE(mirror, nullptr);
        mirror->RotateToGrid(5);
        CustomizeKey(mirror, "Color", 2);
        CustomizeKey(mirror, "InteractiveID", 0xF);
        // A second info output, taken, and a fresh third.
        auto* wire = static_cast<ZBWiiLogicWire*>(scene.Spawn("ZBWiiLogicWire", 36, 20));
        ASSERT_EQ(mirror->Connect(0, 0, wire, ZBWiiPart::SLOT_CONNECTED), 1);
        ASSERT_EQ(mirror->GetConnectSlotCount(), 2);
        const std::vector<uint8_t> bytes = RecordBytes(mirror, bigEndian);
        // Step, colour 2 with players 1 to 4, type 1, then one info output
        // beyond the first.
        const std::vector<uint8_t> tail = bigEndian ? std::vector<uint8_t>{0x00, 0x05, 0x2F, 0x01, 0x00, 0x01, 0x11}
                                                    : std::vector<uint8_t>{0x05, 0x00, 0x2F, 0x01, 0x01, 0x00, 0x11};
        // The first four bytes are left out of the comparison; the part checked here starts with
        // the rotation step at index 4.
        ASSERT_EQ(bytes.size(), 4u + tail.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), tail);
        // The copy starts out mounted, so its type, model and static flag have to come from the
        // record.
        ZBWiiMirror* copy = scene.Mirror(1.0f, 3.0f);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, bigEndian), 1);
        EXPECT_EQ(copy->GetRotationStep(), 5u);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0xFu);
        EXPECT_EQ(copy->GetType(), M::TYPE_FREE);
        EXPECT_EQ(copy->GetModelInstance(), copy->GetFreeInstance());
        EXPECT_EQ(copy->GetConnectSlotCount(), 2);
        // Writing the copy again must give the same bytes, which also covers the four at the front
        // that are not compared above.
        EXPECT_EQ(RecordBytes(copy, bigEndian), bytes);

        // Types and colours out of range are reduced; a tail one byte short fails.
        const struct {
            // The upper four bits hold the colour, the lower four the players. Colours reduce
            // modulo 5: 0x71 holds 7 and gives 2, 0xF0 holds 15 and gives 0. Types keep their
            // lowest bit, so 2 is mounted while 3 and 255 are free.
            uint8_t colorPlayers;
            uint8_t type;
            int32_t color;
            int32_t readType;
        } odd[] = {{0x71, 2, 2, M::TYPE_MOUNTED}, {0xF0, 3, 0, M::TYPE_FREE}, {0x40, 255, 4, M::TYPE_FREE}};
        for (const auto& o : odd) {
            std::vector<uint8_t> changed = bytes;
            // Index 6 is the colour and players byte and 7 the type. Both are single bytes, so the
            // same places serve for either byte order.
            changed[6] = o.colorPlayers;
            changed[7] = o.type;
            ZBWiiMirror* read = scene.Mirror(2.0f, 3.0f);
            ASSERT_EQ(ReadRecordBytes(read, changed, bigEndian), 1);
            EXPECT_EQ(read->GetColor(), o.color);
            EXPECT_EQ(read->GetType(), o.readType);
            EXPECT_EQ((read->GetEntityFlags() & FEntity::FLAG_STATIC) != 0, o.readType == M::TYPE_MOUNTED);
        }
        ZBWiiMirror* damaged = scene.Mirror(3.0f, 3.0f);
        // Seven bytes end right after the colour and players byte, before the type.
        EXPECT_EQ(ReadRecordBytes(damaged, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7), bigEndian), 0);
        EXPECT_EQ(damaged->GetType(), M::TYPE_MOUNTED);
        // The cut record still contained colour 2, yet the mirror keeps its 4: a failed read must
        // not leave part of the record behind.
        EXPECT_EQ(damaged->GetColor(), 4);
    }
}

TEST(MirrorTest, TwoRunsOfMirrorsInABeamWithAFallingBallAreBitIdentical) {
    MirrorScene scene;
    scene.Box();
    ZBWiiMirror* mounted = scene.Mirror(-1.0f, 3.0f);
    ZBWiiMirror* free = scene.Mirror(2.0f, 3.0f, M::TYPE_FREE);
    ASSERT_TRUE(mounted && free);
    mounted->RotateToGrid(21);
    // Each ball starts slightly to the side of the mirror below it, so the trace takes in uneven
    // contacts with the mounted and the free one.
    scene.LooseBall(FVector2(-0.8f, 6.0f), 0.25f, 2.0f);
    scene.LooseBall(FVector2(2.1f, 7.0f), 0.25f, 0.5f);
    ZBWiiPart* laser = scene.Block(FVector2(-6.0f, 3.0f), FVector2(0.1f, 0.1f));
    ZBWiiLaserValue::Emitter* emitter = LaserWorld::AddEmitter(laser, -5.8f, 3.0f, 0.0f);
    LaserWorld::Power(laser, 100.0f);
    // The emitter double keeps the corners of every step: each step's own.
    scene.before = [emitter](int) { emitter->PathPoints.SetCount(0); };
    // The number of corners goes in ahead of their coordinates, so a beam with one corner more or
    // less shows up as a difference in its own right.
    scene.after = [emitter](PartTraceRow& row) {
        row.Add(int32_t(emitter->PathPoints.GetCount()));
        for (int i = 0; i < emitter->PathPoints.GetCount(); i++) {
            row.Add(emitter->PathPoints[i].x);
            row.Add(emitter->PathPoints[i].y);
        }
    };
    const PartTrace first = scene.Run(120);
    // A process started to produce the comparison trace has handed it over at this point and
    // leaves before it would start another one itself.
    if (PartScene::HandedToParent(first)) return;
    // The same scene runs again, so whatever the first run left behind in the mirrors, balls or
    // laser would show as a difference.
    const PartTrace second = scene.Run(120);
    EXPECT_EQ(first, second) << first.Difference(second);
    // A separate process also reveals dependence on things that stay the same within one process,
    // such as memory addresses.
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_EQ(first, other) << first.Difference(other);
}

}  // namespace zbwiimirrortest
