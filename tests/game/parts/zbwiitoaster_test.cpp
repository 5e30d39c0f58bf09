// The toaster and its toast from the disc's storages in the part scene: the
// knob's table and angles beyond a turn; the toaster built with its slider,
// receiver, slots and a toast of its own in the level; ejection timing in
// steps with the browning stage, the push only while the toast is inside,
// the lever let up, the done sound and the outputs; a box falling on the
// lever of a toaster powered by a wall socket through a cable, and the same
// unpowered; the operator's special button pressing the lever; records in
// both byte orders; a level of toasters run twice alike and in a second
// process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/sliderjoint2d.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiitoast.h"
#include "game/parts/zbwiitoaster.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/soundcalls.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"

namespace zbwiitoastertest {

using S = ZBWiiSkeletalDevice;
// The cases are written in degrees while RotateTo and KnobTime take radians.
constexpr float kDeg = 3.14159265f / 180.0f;

// The storages are opened in the constructor, so a part can be spawned by its class name as soon
// as a test has its scene.
struct ToasterScene : PartScene {
    ToasterScene() {
        UseDiscStorage("Parts/toaster.ovs");
        UseDiscStorage("Parts/powersocket.ovs");
        UseDiscStorage("Parts/cable.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // The cast is unchecked and passes a null result through, so the tests assert the pointer
    // before using it.
    ZBWiiToaster* Toaster(uint32_t x, uint32_t y) { return static_cast<ZBWiiToaster*>(Spawn("ZBWiiToaster", x, y)); }
    // The connection is made from both ends with the slot numbers swapped, so that each part knows
    // its partner. A failed side is reported, but the test goes on.
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // A wall socket above the toaster feeding it through a cable.
    ZBWiiCable* Power(ZBWiiToaster* toaster, uint32_t x, uint32_t y) {
        // The cells are offsets from x and y: Power(toaster, 20, 8) puts the socket at (20, 20)
        // and the cable at (22, 14). The cable's plug goes to the socket and its other end to the
        // toaster.
        ZBWiiPart* socket = Spawn("ZBWiiPowerSocket", x, y + 12);
        auto* cable = static_cast<ZBWiiCable*>(Spawn("ZBWiiCable", x + 2, y + 6));
        Join(socket, 0, cable, cable->GetPlugSlot());
        Join(cable, cable->GetEndSlot(), toaster, toaster->GetCableSlot());
        return cable;
    }
};

void Special(ZBWiiGame* game, ZBWiiUserData* player, bool down) {
    SendPlayerEvent(game, player, down ? "IMCSpecialDown" : "IMCSpecialUp");
}

// A toaster without an output also reads as not high, so a false result alone does not prove that
// there is one.
bool OutputHigh(ZBWiiToaster* toaster) {
    ZBWiiLogicValue::Logic* out = toaster->GetLogicOut(0);
    return out && (out->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH);
}

// Gives the joint of the model instance, whose motor changes during a run, and not the entry in
// the physics setup that other checks read. It is null without an instance, without joints, or
// when slot 0 holds another kind of joint.
FSliderJoint2D* Slider(ZBWiiToaster* toaster) {
    FSkeletalModelInstance* instance = S::InstanceOf(toaster);
    FJoint* joint = instance && instance->GetJointSlotCount() > 0 ? instance->GetJointSlot(0) : nullptr;
    return joint && joint->IsKindOf(FSliderJoint2D::StaticGetClass()) ? static_cast<FSliderJoint2D*>(joint) : nullptr;
}

// Poses the lever of the current skeleton d below its pose.
void PressLever(ZBWiiToaster* toaster, float d) {
    FMatrix4 down, posed;
    FtMatrixTranslation(&down, 0.0f, -d, 0.0f);
    // The shift starts from the stored arm pose and not from where the bone is now, so presses do
    // not add up: 0.045 followed by 0.06 leaves the lever 0.06 down, not 0.105.
    FtMatrixMultiply(&posed, &toaster->GetArmPose(), &down);
    S::SetBoneLocal(S::CurrentSkeleton(toaster), toaster->GetArmBone(), posed);
}

// One tick of the running toaster with the level delivered before it.
void Tick(ZBWiiToaster* toaster, float dt, float power) {
    // Writing the level into the record directly stands for a socket and cable, so a test can
    // choose the power of each single step.
    toaster->GetPowerRecord()->Level = power;
    toaster->Tick(dt, nullptr, 0);
}

// Up to half a turn the time is (32 - step) * 0.25 s, one step being 11.25 degrees: at 90 degrees
// the step is 24, and 8 * 0.25 gives 2 s. Steps 0 and 32 both mean no time, the first at exactly 0
// degrees and the second just above it.
TEST(ToasterTest, TheKnobSetsQuarterSecondsOverHalfATurn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float degrees;
        int32_t step;
        float time;
    } cases[] = {
        {180.0f, 16, 4.0f},   {90.0f, 24, 2.0f},    {0.001f, 32, 0.0f},  {5.625f, 32, 0.0f},
        {11.25f, 31, 0.25f},  {0.0f, 0, 0.0f},      {-90.0f, 0, 0.0f},   {-45.0f, 0, 0.0f},
        {-0.001f, 0, 0.0f},   {-91.0f, 16, 4.0f},   {-180.0f, 16, 4.0f}, {200.0f, 16, 4.0f},
        {354.375f, 16, 4.0f}, {355.0f, 0, 0.0f},    {360.0f, 0, 0.0f},
        // Beyond a turn: the remainder within one turn, sign kept.
        {450.0f, 24, 2.0f},   {540.0f, 16, 4.0f},   {-405.0f, 0, 0.0f},  {-540.0f, 16, 4.0f},
        {3600.0f + 90.0f, 24, 2.0f},
    };
    // Angles outside the half turn end at 0 s or 4 s: -90 gives 0 and -91 gives 4, 354.375 gives 4
    // and 355 gives 0. Whole turns go first: 450 leaves 90 and so 2 s, -405 leaves -45 and so 0 s.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        // No case expects -1, so a step that was never written would show.
        int32_t step = -1;
        // Compared exactly: quarter seconds have no rounding error in a float, so the result has
        // to be a whole number of steps.
        EXPECT_EQ(ZBWiiToaster::KnobTime(c.degrees * kDeg, &step), c.time);
        EXPECT_EQ(step, c.step);
    }
    // An angle that is not finite has no remainder within a turn; it must still give a defined
    // time and step, both 0.
    for (float odd : {nan, inf, -inf}) {
        int32_t step = -1;
        EXPECT_EQ(ZBWiiToaster::KnobTime(odd, &step), 0.0f);
        EXPECT_EQ(step, 0);
    }
    // The part itself never turns: the knob takes the angle.
    ToasterScene scene;
    ZBWiiToaster* toaster = scene.Toaster(30, 4);
    ASSERT_NE(toaster, nullptr);
    // A copy, so the comparison after RotateTo is with the rotation from before the call.
    const FQuaternion before = toaster->GetRotation();
    toaster->RotateTo(90.0f * kDeg);
    EXPECT_EQ(toaster->GetRotation().z, before.z);
    EXPECT_EQ(toaster->GetTimeLeft(), 2.0f);
    EXPECT_EQ(toaster->GetRotationStep(), 24u);
    EXPECT_FLOAT_EQ(toaster->GetKnobAngle(), 90.0f * kDeg);
    // The offset is the knob angle with its sign turned, and the display angle is the same
    // direction within one turn: 360 - 90 = 270 degrees.
    EXPECT_FLOAT_EQ(toaster->GetRotationOffset(), -90.0f * kDeg);
    EXPECT_FLOAT_EQ(toaster->GetKnobDisplayAngle(), 270.0f * kDeg);
    // The knob bone of the own skeleton turned by the display angle.
    const FMatrix4& knob = toaster->GetOwnSkeleton()->GetBone(toaster->GetKnobBone())->Transform;
    // The expected transform is built from the knob's rest pose, so the turn replaces any earlier
    // one and does not build on it. Only the 3 by 3 rotation part is compared, with a small
    // tolerance for the float products.
    FMatrix4 turn, expected;
    FtMatrixRotationZ(&turn, 270.0f * kDeg);
    FtMatrixMultiply(&expected, &turn, &toaster->GetKnobRest());
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(knob.m[r][c], expected.m[r][c], 1e-6f);
    }
}

// The scene is never started here, so everything is seen as the editor has it, including the
// direct Tick further down.
TEST(ToasterTest, IsBuiltWithItsLeverReceiverSlotsAndAToastOfItsOwn) {
    ToasterScene scene;
    ZBWiiToaster* toaster = scene.Toaster(30, 4);
    ASSERT_NE(toaster, nullptr);
    EXPECT_NE(toaster->GetDescription(), nullptr);
    for (int i = 0; i < 5; i++) EXPECT_NE(toaster->GetColorShader(i), nullptr) << i;
    // -1 holds until the toaster first runs. In a run it is 1 while waiting, 2 while toasting, 3
    // on ejection and 4 when done; stopping a run gives 1, not -1.
    EXPECT_EQ(toaster->GetState(), -1);
    EXPECT_EQ(toaster->GetColor(), 4);
    EXPECT_FALSE(toaster->IsBroken());
    // The lever, the knob and the others are reached by bone index, so a negative index would mean
    // a bone the skeleton does not have.
    for (int32_t bone : {toaster->GetArmBone(), toaster->GetKnobBone(), toaster->GetEjectionBone(), toaster->GetDoorBone()}) {
        EXPECT_GE(bone, 0);
    }
    // The "Cable" socket and one free "Logic" output.
    ASSERT_EQ(toaster->GetConnectSlotCount(), 2);
    EXPECT_EQ(toaster->GetConnectSlotSystem(toaster->GetCableSlot()), FName("Cable"));
    EXPECT_EQ(toaster->GetConnectSlotType(toaster->GetCableSlot()), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_GE(toaster->GetConnectSlotTagID(toaster->GetCableSlot()), 0);
    ASSERT_NE(toaster->GetPowerRecord(), nullptr);
    EXPECT_EQ(toaster->GetPowerRecord()->Level, 0.0f);
    // The lever's slider.
    FPhysicsSetup* setup = S::InstanceOf(toaster)->GetPhysicsSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetJointCount(), 1);
    // The pointer is kept for the Flip checks at the end, which therefore also need Flip to change
    // this very joint and not put a new one in its place.
    auto* slider = static_cast<FPhysicsSetup::SliderJoint2D*>(setup->GetJoint(0));
    EXPECT_EQ(slider->BodyIndices[1], toaster->GetArmBone());
    EXPECT_GT(slider->Anchors[0].x, 0.0f);
    // The lever travels from 0 at rest to 0.1 below it. The depths pressed by the tests, 0.045 to
    // 0.08, lie inside that range.
    EXPECT_FLOAT_EQ(slider->LowerLimit, -0.1f);
    EXPECT_EQ(slider->UpperLimit, 0.0f);
    EXPECT_EQ(slider->MotorVelocity, 150.0f);
    EXPECT_EQ(slider->MaxMotorForce, 150.0f);
    // A static body would not move, so neither a falling box nor the slider's motor could shift
    // the lever.
    EXPECT_EQ(setup->GetBodyFlags(toaster->GetArmBone()) & FPhysicsSetup::BODY_STATIC, 0u);
    // The toaster ticks in all three modes; the editor tick is the one that shows the toast and
    // drops the power level below.
    EXPECT_TRUE(toaster->GetEntityFlags() & FEntity::FLAG_TICK_EDITOR);
    EXPECT_TRUE(toaster->GetEntityFlags() & FEntity::FLAG_TICK_PAUSE);
    EXPECT_TRUE(toaster->GetEntityFlags() & FEntity::FLAG_TICK_RUN);
    EXPECT_EQ(toaster->GetRotationGridSize(), 11.25f);

    // The toast: in the level, at the toaster, never picked, first stage, no wind.
    ZBWiiToast* toast = toaster->GetToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->GetLevel(), scene.level);
    EXPECT_EQ(toast->GetFlags() & ZBWiiPart::FLAG_LOAD_AT_ONCE, ZBWiiPart::FLAG_LOAD_AT_ONCE);
    EXPECT_NE(toast->GetModelInstance(), nullptr);
    EXPECT_FALSE(toast->GetPartFlags() & ZBWiiPart::PART_PICKABLE);
    EXPECT_EQ(toast->GetStage(), 0);
    for (int i = 0; i < 4; i++) EXPECT_NE(toast->GetToastShader(i), nullptr) << i;
    // The shader on the model has to match the stage, so stage 0 is checked by what is drawn as
    // well as by its number.
    EXPECT_EQ(toast->GetModelInstance()->GetPart(0, 0)->GetShader(), toast->GetToastShader(0));
    EXPECT_FALSE(toast->IsWindOn());
    EXPECT_EQ(toast->GetSystemValue(FName("WindSystem")), toast->GetWindValue());
    EXPECT_EQ(toast->GetPosition().x, toaster->GetPosition().x);
    // Moving the toaster takes the toast along.
    toaster->MoveTo(FVector2(2.0f, 3.0f));
    EXPECT_EQ(toast->GetPosition().x, toaster->GetPosition().x);
    EXPECT_EQ(toast->GetPosition().y, toaster->GetPosition().y);
    // Editing: the toast shown, the delivered level dropped.
    toast->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    // The toast was hidden by hand and the level is set to 100, so both checks after the tick pass
    // only if the tick itself changes them.
    toaster->GetPowerRecord()->Level = 100.0f;
    toaster->Tick(0.1f, nullptr, 0);
    EXPECT_TRUE(toast->IsVisible());
    EXPECT_EQ(toaster->GetPowerRecord()->Level, 0.0f);
    // Settings.
    toaster->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
    // Colours wrap around the five shaders: 7 becomes 2, and -2 becomes 3. The remainder operator
    // alone would leave -2 negative, which is no valid index.
    EXPECT_EQ(toaster->GetCustomizeValue(FName("Color")), 2);
    toaster->Customize(FName("Color"), ZBWiiPart::CustomizeValue{-2});
    EXPECT_EQ(toaster->GetCustomizeValue(FName("Color")), 3);
    toaster->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(toaster->GetCustomizeValue(FName("Flip")), 1);
    // Flip mirrors the toaster, so the lever's anchor changes sides; if it stayed, the slider
    // would be on the wrong side of the model.
    EXPECT_LT(slider->Anchors[0].x, 0.0f);
    toaster->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{0});
    EXPECT_GT(slider->Anchors[0].x, 0.0f);
}

// Each case gets a scene of its own. The stage follows the set time: up to 1.75 s it is 0, at 2 s
// it is 1, at 3.25 s it is 2 and at 4 s it is 3. Ejection needs the time to fall below 0, so it
// takes one step more than time / 0.125.
TEST(ToasterTest, EjectionComesAfterTheSetTimeOfPoweredStepsWithItsBrowningStageAndPush) {
    const struct {
        float degrees;  // the knob
        int powered;    // powered steps of 0.125 s to the ejection
        int32_t stage;
    } cases[] = {
        {5.0f, 1, 0},      // 0 s: the first powered step
        {11.25f, 3, 0},    // 0.25 s
        {78.75f, 15, 0},   // 1.75 s
        {90.0f, 17, 1},    // 2 s: at 0 after 16 steps, below it after 17
        {146.25f, 27, 2},  // 3.25 s
        {180.0f, 33, 3},   // 4 s
    };
    // One eighth is exact in binary, so repeated subtraction reaches exactly 0 and the step counts
    // hold without a tolerance: 0.25 s takes two steps to 0 and a third to go below.
    const float dt = 0.125f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        ToasterScene scene;
        ZBWiiToaster* toaster = scene.Toaster(30, 4);
        ASSERT_NE(toaster, nullptr);
        toaster->RotateTo(c.degrees * kDeg);
        // The set time is taken from the toaster, and later checks compare with it to see that the
        // time stood still and that it came back after the run.
        const float set = toaster->GetTimeLeft();
        scene.Start();
        EXPECT_EQ(toaster->GetSetTime(), set);
        ASSERT_NE(Slider(toaster), nullptr);
        Tick(toaster, dt, 0.0f);
        EXPECT_EQ(toaster->GetState(), 1);
        // Pressed not quite to the mark: nothing; a little more: toasting.
        PressLever(toaster, 0.045f);
        // The mark lies between the two depths: 0.045 leaves state 1, and 0.06 below moves on to
        // 2.
        Tick(toaster, dt, 0.0f);
        EXPECT_EQ(toaster->GetState(), 1);
        // Clearing the journal here makes the two sound counts below cover only this press and its
        // ejection.
        TestJournal::Get().Clear();
        PressLever(toaster, 0.06f);
        Tick(toaster, dt, 0.0f);
        ASSERT_EQ(toaster->GetState(), 2);
        // Despite its name, this turns true with the press itself. The operator's test shows what
        // follows from it: the toaster can no longer be operated or grabbed.
        EXPECT_TRUE(toaster->IsBroken());
        // Negative is downwards, as with the joint's limits, so the motor now holds the lever
        // down; ejection turns it to +150.
        EXPECT_EQ(Slider(toaster)->MotorSettings.Speed, -150.0f);
        EXPECT_EQ(Plays("ToasterLoadSample"), 1);
        // Unpowered (or under 25) the time stands still.
        for (int i = 0; i < 50; i++) Tick(toaster, dt, i % 2 ? 0.0f : 24.9f);
        // The fifty steps make 6.25 s, longer than the longest setting of 4 s, so if any of them
        // counted, the time would have changed. Levels of 0 and 24.9 take turns.
        EXPECT_EQ(toaster->GetState(), 2);
        EXPECT_EQ(toaster->GetTimeLeft(), set);
        EXPECT_FALSE(toaster->GetToast()->IsWindOn());
        int steps = 0;
        // Here the level is exactly 25, the least that counts. The limit of 100 ends the loop if
        // the toaster never ejects, and the count then matches no case.
        while (toaster->GetState() == 2 && steps < 100) {
            Tick(toaster, dt, 25.0f);
            steps++;
        }
        EXPECT_EQ(steps, c.powered);
        ASSERT_EQ(toaster->GetState(), 3);
        EXPECT_EQ(toaster->GetToast()->GetStage(), c.stage);
        EXPECT_TRUE(toaster->GetToast()->IsWindOn());
        // The lever let up, the done sound.
        EXPECT_EQ(Slider(toaster)->MotorSettings.Speed, 150.0f);
        EXPECT_EQ(Slider(toaster)->MotorSettings.MaxTorque, 150.0f);
        EXPECT_EQ(Plays("ToasterDoneSample"), 1);
        // 0.2 s on: done, the outputs high with no player.
        EXPECT_FALSE(OutputHigh(toaster));
        // After the ejection 0.125 s is still short of 0.2 s, while the second step makes 0.25 s
        // and brings state 4. Neither needs power.
        Tick(toaster, dt, 0.0f);
        EXPECT_EQ(toaster->GetState(), 3);
        Tick(toaster, dt, 0.0f);
        EXPECT_EQ(toaster->GetState(), 4);
        // The outputs follow one tick after the state: still low when 4 is reached, high on the
        // next tick.
        EXPECT_FALSE(OutputHigh(toaster));
        Tick(toaster, dt, 0.0f);
        EXPECT_TRUE(OutputHigh(toaster));
        EXPECT_EQ(toaster->GetLogicOut(0)->GetPlayerMask(), 0u);
        // Stopping has to undo the whole run: output, state, time, wind and browning, or the next
        // run would begin with a toast already done.
        scene.Stop();
        EXPECT_FALSE(OutputHigh(toaster));
        EXPECT_EQ(toaster->GetState(), 1);
        EXPECT_EQ(toaster->GetTimeLeft(), set);
        EXPECT_FALSE(toaster->GetToast()->IsWindOn());
        EXPECT_EQ(toaster->GetToast()->GetStage(), 0);
    }
}

// The knob at 5 degrees sets 0 s, so the first powered step ejects and the toast is still where
// the test put it.
TEST(ToasterTest, TheToastIsPushedOutOnlyWhileItIsStillInside) {
    for (bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "inside" : "gone");
        ToasterScene scene;
        ZBWiiToaster* toaster = scene.Toaster(30, 4);
        ASSERT_NE(toaster, nullptr);
        toaster->RotateTo(5.0f * kDeg);
        scene.Start();
        scene.Step();
        ZBWiiToast* toast = toaster->GetToast();
        if (!inside) {
            const FVector3 at = toaster->GetPosition();
            // Both the physics body and the entity are moved, so the two positions agree when the
            // toaster looks for its toast. At 0.31 to the side it counts as gone.
            scene.Physics()->SetPosition(toast, -1, FVector3(at.x + 0.31f, at.y, 0.0f));
            toast->SetPosition(FVector3(at.x + 0.31f, at.y, 0.0f));
        }
        PressLever(toaster, 0.08f);
        Tick(toaster, 1.0f / 60.0f, 0.0f);
        ASSERT_EQ(toaster->GetState(), 2);
        // The press was made without power and this single powered step ejects; no physics step
        // runs between the two.
        Tick(toaster, 1.0f / 60.0f, 100.0f);
        ASSERT_EQ(toaster->GetState(), 3);
        scene.Step();
        // Read after one physics step. A push sends the toast up and to the left, while a toast
        // outside keeps less than 1 upwards.
        const FVector3 v = scene.Physics()->GetLinearVelocity(toast, -1);
        if (inside) {
            EXPECT_GT(v.y, 5.0f);
            EXPECT_LT(v.x, -0.5f);
        } else {
            EXPECT_LT(v.y, 1.0f);
        }
        // The rest of the run goes on either way.
        for (int i = 0; i < 20; i++) scene.Step();
        // Twenty steps of 1/60 s are about 0.33 s, more than the 0.2 s between ejection and done.
        EXPECT_EQ(toaster->GetState(), 4);
        EXPECT_TRUE(OutputHigh(toaster));
        scene.Stop();
    }
}

// A box dropped on the lever of a toaster set to 0.5 s, powered or not.
TEST(ToasterTest, ABoxFallingOnTheLeverStartsItAndOnlyAPoweredToasterEjects) {
    for (bool powered : {true, false}) {
        SCOPED_TRACE(powered ? "powered" : "unpowered");
        ToasterScene scene;
        scene.Box();
        ZBWiiToaster* toaster = scene.Toaster(30, 0);
        ASSERT_NE(toaster, nullptr);
        // 22.5 degrees are two knob steps, so 2 * 0.25 gives the 0.5 s checked below.
        toaster->RotateTo(22.5f * kDeg);
        EXPECT_EQ(toaster->GetTimeLeft(), 0.5f);
        if (powered) scene.Power(toaster, 20, 8);
        const FVector3 at = toaster->GetPosition();
        scene.LooseBox(FVector2(at.x + 0.66f, at.y + 2.5f), FVector2(0.1f, 0.1f), 40.0f, 0.0f);
        // -1 means that it has not happened; each is set once, at the first step that shows it.
        int pressedAt = -1, ejectedAt = -1;
        float toastTop = -1e9f;
        // Testing for at least 2 or 3 catches the moment even if the state moves on within the
        // same step. The toast's height is taken relative to the toaster, and its peak is kept.
        scene.after = [&](PartTraceRow&) {
            if (pressedAt < 0 && toaster->GetState() >= 2) pressedAt = scene.StepNumber();
            if (ejectedAt < 0 && toaster->GetState() >= 3) ejectedAt = scene.StepNumber();
            toastTop = std::max(toastTop, toaster->GetToast()->GetPosition().y - at.y);
        };
        scene.Run(150);
        // The press is expected with and without power, because the lever is moved by the box
        // alone.
        EXPECT_GE(pressedAt, 0);
        if (powered) {
            // Half a second of powered steps after the press.
            EXPECT_NEAR(ejectedAt - pressedAt, 30, 2);
            // The push is seen in the toast's path as well as in the state: it rises over 0.5 when
            // ejected and stays under 0.1 when the toaster has no power.
            EXPECT_GT(toastTop, 0.5f);
        } else {
            EXPECT_EQ(ejectedAt, -1);
            EXPECT_LT(toastTop, 0.1f);
        }
    }
}

// No power is connected, so the run can show the press but no ejection.
TEST(ToasterTest, TheOperatorsSpecialButtonPressesTheLever) {
    ToasterScene scene;
    ZBWiiToaster* toaster = scene.Toaster(30, 4);
    ASSERT_NE(toaster, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    std::vector<int32_t> states;
    // Runs ahead of each step. The player gets the toaster as its current part before the
    // interaction starts, and twenty steps pass before the button goes down, so that the waiting
    // state can be seen first.
    scene.before = [&](int step) {
        if (step == 0) {
            player->SetPartCurrent(toaster, -1);
            toaster->InteractionStart(PlayerRecord(0));
        }
        if (step == 20) Special(scene.game, player, true);
    };
    scene.after = [&](PartTraceRow&) { states.push_back(toaster->GetState()); };
    scene.Run(60);
    ASSERT_EQ(states.size(), 60u);
    // Index 19 is the last step before the button goes down. The final state is 2 and not more,
    // since without power the time never runs.
    EXPECT_EQ(states[19], 1);
    EXPECT_EQ(states[59], 2);
    toaster->InteractionStop();
    // Once pressed in a run, operating and grabbing are refused.
    scene.Start();
    // A second run starts with the lever up again, so holding the button is allowed until the
    // press below.
    scene.Step();
    toaster->InteractionDirectStart(PlayerRecord(0));
    EXPECT_TRUE(toaster->IsButtonHeld());
    toaster->InteractionDirectStop();
    PressLever(toaster, 0.08f);
    Tick(toaster, 1.0f / 60.0f, 0.0f);
    ASSERT_TRUE(toaster->IsBroken());
    // The same call succeeded a few lines above; only the pressed lever makes the difference.
    toaster->InteractionDirectStart(PlayerRecord(0));
    EXPECT_FALSE(toaster->IsButtonHeld());
    toaster->InteractionStart(PlayerRecord(0));
    EXPECT_FALSE(toaster->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    scene.Stop();
    // The player lets go of the toaster before the user data is detached and the scene ends, so no
    // pointer to a destroyed part is left behind.
    player->SetPartCurrent(nullptr, -1);
    DetachUserData();
}

// Flip, colour and players are set to values a new toaster does not have, and the knob to 1
// radian, so defaults cannot pass for restored values.
TEST(ToasterTest, RecordsKeepKnobFlipColourAndPlayersInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        ToasterScene scene;
        ZBWiiToaster* toaster = scene.Toaster(30, 4);
        ASSERT_NE(toaster, nullptr);
        toaster->RotateTo(1.0f);
        toaster->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
        toaster->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
        toaster->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
        const std::vector<uint8_t> bytes = RecordBytes(toaster, !little);
        ASSERT_GE(bytes.size(), 8u);
        // The toaster's own settings are counted from the end: the knob's angle in four bytes,
        // then the flip, then one byte for colour and players, with two more bytes after them.
        const size_t tail = bytes.size() - 8;
        // The float 1.0 has the bits 3F800000, which makes it easy to see whether the bytes are
        // swapped.
        const std::vector<uint8_t> one = little ? std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F}
                                                : std::vector<uint8_t>{0x3F, 0x80, 0x00, 0x00};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(tail), bytes.begin() + long(tail) + 4), one);
        EXPECT_EQ(bytes[tail + 4], 1);
        // Colour is in the high half of the byte and players in the low half: 2 and 5 give 0x25.
        EXPECT_EQ(bytes[tail + 5], 0x25);

        ZBWiiToaster* copy = scene.Toaster(40, 4);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, !little), 1);
        EXPECT_EQ(copy->GetKnobAngle(), 1.0f);
        EXPECT_EQ(copy->GetTimeLeft(), toaster->GetTimeLeft());
        EXPECT_EQ(copy->GetCustomizeValue(FName("Flip")), 1);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 5);
        auto* slider = static_cast<FPhysicsSetup::SliderJoint2D*>(S::InstanceOf(copy)->GetPhysicsSetup()->GetJoint(0));
        // The flip has to reach the lever's slider as well as the stored setting, so the import
        // must do the same work as Customize.
        EXPECT_LT(slider->Anchors[0].x, 0.0f);
        // Writing the copy again must give the same bytes, which also covers the parts of the
        // record not checked by name.
        EXPECT_EQ(RecordBytes(copy, !little), bytes);

        // A knob angle that is no number sets no time; a colour nibble above 4 is reduced.
        std::vector<uint8_t> odd = bytes;
        // Four bytes of FF are not a number in either byte order, so one pattern serves both
        // passes.
        for (int i = 0; i < 4; i++) odd[tail + size_t(i)] = 0xFF;
        // The high half is 14, which wraps around the five colours to 4, as Customize does with
        // its values.
        odd[tail + 5] = 0xE0;
        ZBWiiToaster* third = scene.Toaster(50, 4);
        ASSERT_EQ(ReadRecordBytes(third, odd, !little), 1);
        EXPECT_EQ(third->GetTimeLeft(), 0.0f);
        EXPECT_EQ(third->GetRotationStep(), 0u);
        EXPECT_EQ(third->GetColor(), 4);

        ZBWiiToaster* damaged = scene.Toaster(60, 4);
        // The record is cut just after the flip byte, before colour and players. The import fails,
        // and the flip stays 0 although its byte was there: a partly read record must not change
        // the toaster.
        EXPECT_EQ(ReadRecordBytes(damaged, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(tail) + 5), !little), 0);
        EXPECT_EQ(damaged->GetCustomizeValue(FName("Flip")), 0);
        EXPECT_EQ(damaged->GetColor(), 4);
    }
}

TEST(ToasterTest, ALevelWithAPoweredToasterRunsAlikeTwiceAndInASecondProcess) {
    ToasterScene scene;
    ZBWiiToaster* toaster = scene.Toaster(30, 0);
    ASSERT_NE(toaster, nullptr);
    toaster->RotateTo(22.5f * kDeg);
    scene.Box();
    scene.Power(toaster, 20, 8);
    const FVector3 at = toaster->GetPosition();
    scene.LooseBox(FVector2(at.x + 0.66f, at.y + 2.0f), FVector2(0.1f, 0.1f), 40.0f, 0.0f);
    // State and time are added to each row in this order, so the state is the second value from
    // the end, where the check after the run looks for it.
    scene.after = [&](PartTraceRow& row) {
        row.Add(toaster->GetState());
        row.Add(toaster->GetTimeLeft());
    };
    const PartTrace one = scene.Run(120);
    // The second process ends here once its trace has been handed over; the comparisons below
    // belong to the parent alone.
    if (PartScene::HandedToParent(one)) return;
    EXPECT_EQ(one.rows.back()[one.rows.back().size() - 2], 4u);
    // The same scene is run again without rebuilding it, so anything the first run left behind in
    // the parts would show as a difference.
    const PartTrace two = scene.Run(120);
    EXPECT_EQ(one.Difference(two), "same");
    EXPECT_EQ(one.Difference(PartScene::SecondProcessTrace()), "same");
}

// The same toaster read from a level file with its wall socket and cable (the
// toaster's record with its knob at 22.5 degrees, the socket's and the
// cable's connection words joining them), a box dropped on its lever: the
// toaster toasts, ejects and ends done, alike in two runs and in a second
// process.
TEST(ToasterTest, AToasterReadFromALevelFileRunsAlikeTwiceAndInASecondProcess) {
    ToasterScene scene;
    // The cells are those that Power gives for (20, 8), but here the wiring comes from the records
    // and no Connect is called.
    const std::string json =
        "{\"order\": \"little\", \"parts\": ["
        "{\"class\": \"ZBWiiToaster\", \"cell\": [30, 0], \"flags\": 4, \"rest\": \"db0fc93e00400000ffff\"},"
        "{\"class\": \"ZBWiiPowerSocket\", \"cell\": [20, 20], \"flags\": 4, \"rest\": \"0201\"},"
        "{\"class\": \"ZBWiiCable\", \"cell\": [22, 14], \"flags\": 4, \"rest\": \"0000\"}]}";
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ASSERT_EQ(scene.Parts().size(), 4u);  // the toast comes with its toaster
    auto* toaster = static_cast<ZBWiiToaster*>(scene.Find("ZBWiiToaster"));
    auto* cable = static_cast<ZBWiiCable*>(scene.Find("ZBWiiCable"));
    ASSERT_TRUE(toaster && cable);
    EXPECT_EQ(toaster->GetTimeLeft(), 0.5f);
    // The chain is followed from the toaster to the cable and on to the socket, to show that both
    // connections were restored before the run.
    EXPECT_EQ(toaster->GetConnectSlotPart(toaster->GetCableSlot()), cable);
    EXPECT_EQ(cable->GetConnectSlotPart(cable->GetPlugSlot()), scene.Find("ZBWiiPowerSocket"));
    scene.Box();
    const FVector3 at = toaster->GetPosition();
    scene.LooseBox(FVector2(at.x + 0.66f, at.y + 2.0f), FVector2(0.1f, 0.1f), 40.0f, 0.0f);
    scene.after = [&](PartTraceRow& row) {
        row.Add(toaster->GetState());
        row.Add(toaster->GetTimeLeft());
    };
    const PartTrace one = scene.Run(120);
    if (PartScene::HandedToParent(one)) return;
    // Ending in state 4 proves that power arrived through the restored connections, since an
    // unpowered toaster stays in 2.
    EXPECT_EQ(one.rows.back()[one.rows.back().size() - 2], 4u);
    const PartTrace two = scene.Run(120);
    EXPECT_EQ(one.Difference(two), "same");
    EXPECT_EQ(one.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiitoastertest
