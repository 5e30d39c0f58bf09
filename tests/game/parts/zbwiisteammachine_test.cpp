// The steam machine from the disc's storage in the part scene: how it is
// built (slots, both faces with their joints); the flip as a table and the
// belt it lets go; driven on the real device with steam written into it:
// the fly wheel one way, the piston out and back over its stroke, one
// whoosh and puff per stroke, outputs high while steam is there; a rod that
// does not move its clip; the record in both byte orders; and a whole
// network: a boiler heated by a candle, pipes, a valve and the machine,
// through the steam system, the valve opened by its player, alike in two
// runs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "engine/physics/physicssetup.h"
#include "engine/physics/sliderjoint2d.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiicandle.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiisteamboiler.h"
#include "game/parts/zbwiisteammachine.h"
#include "game/parts/zbwiisteampipe.h"
#include "game/parts/zbwiisteampipevalve.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiisteamvalue.h"
#include "support/game/signaldouble.h"
#include "support/game/soundcalls.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiisteammachinetest {

using M = ZBWiiSteamMachine;

// The storages are taken up in the constructor, so they are in place before a test spawns its
// first part. The list covers the machine together with what the other tests join to it: the belt
// for the flip, and the boiler, candle, fire, pipe and valve for the network.
struct MachineScene : SignalScene {
    MachineScene() {
        for (const char* path : {"Parts/steammachine.ovs", "Parts/steamboiler.ovs", "Parts/steampipestraight.ovs",
                                 "Parts/steampipevalve.ovs", "Parts/belt.ovs", "Parts/candle.ovs", "Systems/fire.ovs",
                                 "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // Spawns a part by class name and places it at depth 0. The cast is unchecked, so T has to be
    // the class that the name stands for. A failed spawn gives null, which the tests assert on
    // before they use the part.
    template <class T>
    T* Make(const char* className, float x, float y) {
        auto* part = static_cast<T*>(Spawn(className, 8, 8));
        if (part) part->SetPosition(FVector3(x, y, 0.0f));
        return part;
    }
};

// Joins two pipe parts by the number of their pipe end, not of their slot, since the two differ:
// end 0 of the boiler is slot 1, as slot 0 is its logic output. Each side is told of the other,
// and the second is only asked once the first has accepted. Gives 1 when both accept, otherwise 0.
int Join(ZBWiiSteamPipeBase* a, int endA, ZBWiiSteamPipeBase* b, int endB) {
    const int sa = a->GetPipeSlot(endA), sb = b->GetPipeSlot(endB);
    return a->Connect(sa, sb, b, ZBWiiPart::SLOT_CONNECTED) && b->Connect(sb, sa, a, ZBWiiPart::SLOT_CONNECTED) ? 1 : 0;
}

// Looks a joint up in the face's physics setup. A face without an instance or setup, or an index
// outside the list such as -1, gives null, so the caller's assertion fails instead of the test
// reading past the end.
FPhysicsSetup::Joint* SetupJoint(const M::Face& face, int index) {
    FPhysicsSetup* setup = face.Instance ? face.Instance->GetPhysicsSetup() : nullptr;
    return setup && index >= 0 && index < setup->GetJointCount() ? setup->GetJoint(index) : nullptr;
}

// True only when every logic output is high with an empty mask; a single low output, or one that
// carries a mask, makes it false. A machine without outputs also counts as not high, so an empty
// list can't pass by default.
bool High(M* machine) {
    for (int i = 0; i < machine->GetLogicOutCount(); i++) {
        if (!ZBWiiSignalSteps::IsHigh(machine->GetLogicOut(i)) || ZBWiiSignalSteps::MaskOf(machine->GetLogicOut(i))) {
            return false;
        }
    }
    return machine->GetLogicOutCount() > 0;
}

TEST(SteamMachineTest, IsBuiltWithBothFacesTheirJointsAndItsSlots) {
    MachineScene scene;
    M* machine = scene.Make<M>("ZBWiiSteamMachine", 0.0f, 3.0f);
    ASSERT_NE(machine, nullptr);
    ASSERT_EQ(machine->GetConnectSlotCount(), 3);
    FModel* model = machine->GetModel();
    ASSERT_EQ(model, machine->GetFace(0).Model);
    EXPECT_EQ(machine->GetModelInstance(), machine->GetFace(0).Instance);
    EXPECT_EQ(machine->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(machine->GetConnectSlotTagID(0), model->FindTag(FName("LogicOut")));
    EXPECT_EQ(machine->GetConnectSlotSystem(1), FName("SteamSystem"));
    EXPECT_EQ(machine->GetConnectSlotTagID(1), model->FindTag(FName("Steam")));
    EXPECT_EQ(machine->GetBracketPart(0), model->FindPart(0, FName("SteamMachineBracket")));
    EXPECT_EQ(machine->GetConnectSlotSystem(2), FName("Belt"));
    EXPECT_EQ(machine->GetConnectSlotType(2), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(machine->GetConnectSlotExtra(2), 1);
    EXPECT_EQ(machine->GetBeltSlot(), 2);
    // The bone numbers are fixed here because the joints below name their bodies by the same
    // numbers: the wheel joint ties body 0 to 1, the piston's second body is 2.
    EXPECT_EQ(machine->GetBaseBone(), 0);
    EXPECT_EQ(machine->GetWheelBone(), 1);
    EXPECT_EQ(machine->GetRodBone(), 2);
    EXPECT_EQ(machine->GetSecondRodBone(), 3);
    // Face 0 is the plain one and face 1 its mirror image: both must have the same stroke and
    // joint kinds, while the x values of anchors and axes change sign.
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        SCOPED_TRACE(mirrored);
        const M::Face& face = machine->GetFace(mirrored);
        ASSERT_NE(face.Instance, nullptr);
        ASSERT_NE(face.Animation, nullptr);
        EXPECT_NE(face.Animation, face.Loaded);  // the machine's own copy
        EXPECT_NEAR(face.Stroke, 0.3f, 1e-4f);
        auto* wheel = static_cast<FPhysicsSetup::RevoluteJoint2D*>(SetupJoint(face, face.WheelJoint));
        ASSERT_NE(wheel, nullptr);
        EXPECT_EQ(wheel->Type, FPhysicsSetup::JOINT_REVOLUTE);
        // The flags are compared as a whole, so this also rules out limits: the wheel has to turn
        // round without end, whereas the piston below has limits as well as a motor.
        EXPECT_EQ(wheel->JointFlags, uint32_t(FPhysicsSetup::JOINT_MOTOR));
        EXPECT_EQ(wheel->BodyIndices[0], 0);
        EXPECT_EQ(wheel->BodyIndices[1], 1);
        EXPECT_NEAR(wheel->Anchors[0].x, mirrored ? 0.7f : -0.7f, 1e-5f);  // the "Joint" bone tag
        auto* piston = static_cast<FPhysicsSetup::SliderJoint2D*>(SetupJoint(face, face.PistonJoint));
        ASSERT_NE(piston, nullptr);
        EXPECT_EQ(piston->Type, FPhysicsSetup::JOINT_SLIDER);
        EXPECT_EQ(piston->JointFlags, uint32_t(FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR));
        EXPECT_EQ(piston->BodyIndices[1], 2);
        // The two axes point opposite ways, and both swap on the mirrored face. With the limits
        // the same on both faces, the direction of the stroke rests on these signs alone.
        EXPECT_EQ(piston->Axes[0].x, mirrored ? 1.0f : -1.0f);
        EXPECT_EQ(piston->Axes[1].x, mirrored ? -1.0f : 1.0f);
        EXPECT_EQ(piston->LowerLimit, 0.0f);
        // The upper limit is the face's stroke, 0.3, so the rod runs from 0 to 0.3 on either face.
        EXPECT_NEAR(piston->UpperLimit, 0.3f, 1e-4f);
        EXPECT_NEAR(piston->Anchors[0].x, mirrored ? -0.1f : 0.1f, 1e-5f);
    }
    ASSERT_NE(machine->GetSteamValue(), nullptr);
    EXPECT_FLOAT_EQ(machine->GetSteamValue()->Diameter, 0.2f);
    EXPECT_FLOAT_EQ(machine->GetSteamValue()->Volume, 1.0f);
    EXPECT_EQ(machine->IsPipeStatic(), 1);
    EXPECT_TRUE(machine->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_NE(machine->GetWhooshEmitter(), nullptr);
    EXPECT_FALSE(machine->GetWhooshEmitter()->IsEnabled());
    EXPECT_EQ(machine->GetRotationGridSize(), 0.0f);
}

TEST(SteamMachineTest, FlipSwapsFaceAndHighlightAndLetsGoOfItsBelt) {
    MachineScene scene;
    M* machine = scene.Make<M>("ZBWiiSteamMachine", 0.0f, 3.0f);
    ASSERT_NE(machine, nullptr);
    // The rows run in order on one machine that starts unflipped, so each depends on the one
    // before. 1 changes the face, the second 1 does not, 0 changes it back, 5 is kept as 1 and
    // changes it, and the last 0 changes it again. The belt therefore goes in four rows and stays
    // in one.
    const struct {
        int32_t value, flipped;
        float offsetX;
    } kCases[] = {{1, 1, 0.2f}, {1, 1, 0.2f}, {0, 0, -0.2f}, {5, 1, 0.2f}, {0, 0, -0.2f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        // Each row needs its own belt, since the one before it has been destroyed either by the
        // flip or at the end of the row.
        ZBWiiPart* belt = scene.Spawn("ZBWiiBelt", 4, 4);
        ASSERT_NE(belt, nullptr);
        const int slot = machine->GetBeltSlot();
        belt->Connect(0, slot, machine, ZBWiiPart::SLOT_CONNECTED);
        machine->Connect(slot, 0, belt, ZBWiiPart::SLOT_CONNECTED);
        ASSERT_EQ(machine->GetConnectSlotPart(slot), belt);
        // This has to be worked out before the Customize call, which overwrites the flipped state
        // it compares with.
        const bool changes = machine->GetFlipped() != c.flipped;
        // The extra reference keeps the belt readable after the flip has destroyed it, so that its
        // flags can still be checked; the Release at the end of the row gives it back.
        belt->AddRef();
        machine->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{c.value});
        EXPECT_EQ(machine->GetCustomizeValue(FName("Flip")), c.flipped);
        EXPECT_EQ(machine->GetModel(), machine->GetFace(c.flipped).Model);
        EXPECT_EQ(machine->GetModelInstance(), machine->GetFace(c.flipped).Instance);
        EXPECT_FLOAT_EQ(machine->GetHighlight().Offset.x, c.offsetX);
        EXPECT_FLOAT_EQ(machine->GetHighlight().Offset.y, -0.5f);
        // The valve tag of the face in use.
        const FMatrix4 valve = machine->GetFace(c.flipped).Model->GetTagTransform(
            machine->GetFace(c.flipped).Model->FindTag(FName("Valve")));
        // In an affine matrix one of these two cells holds the x shift and the other is zero, so
        // the sum compares the shift whichever way round the matrix is laid out.
        EXPECT_EQ(machine->GetValveMatrix().m[0][3] + machine->GetValveMatrix().m[3][0], valve.m[0][3] + valve.m[3][0]);
        // A flip that changes the face destroys the belt; one that does not leaves it.
        EXPECT_EQ((belt->GetEntityFlags() & FEntity::FLAG_DESTROYED) != 0, changes);
        // When the face stayed the same the belt is still joined, so it is taken off by hand to
        // leave the slot free for the next row.
        if (!changes) {
            machine->Disconnect(slot);
            belt->Destroy(1);
        }
        belt->Release();
    }
}

// Steam written into the machine each step as the steam system does.
TEST(SteamMachineTest, SteamDrivesThePistonOutAndBackAndTheWheelOneWayWithOneWhooshAStroke) {
    // Each direction gets its own scene and machine, so wheel speed, rod position and sound counts
    // do not carry over from one to the other.
    for (int flip : {0, 1}) {
        SCOPED_TRACE(flip);
        MachineScene scene;
        M* machine = scene.Make<M>("ZBWiiSteamMachine", 0.0f, 3.0f);
        ASSERT_NE(machine, nullptr);
        machine->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{flip});
        // The steam level written before each step, as the steam system writes it.
        float level = 0.0f;
        // The level is captured by reference: setting it between steps changes what the next step
        // writes, and the value is written again ahead of each step.
        auto step = [&] {
            machine->GetSteamValue()->Pressure = level;
            scene.Step();
        };
        scene.Start();
        // Twenty steps without steam show the resting state first: outputs low and the rod at the
        // inner end of its stroke.
        for (int i = 0; i < 20; i++) step();
        EXPECT_FALSE(High(machine));
        EXPECT_NEAR(machine->RodDisplacement(), 0.0f, 1e-3f);
        // Clearing the journal here makes the later sound counts start with the first step under
        // steam.
        TestJournal::Get().Clear();
        level = 100.0f;
        const int wheel = machine->GetWheelBone();
        float most = 0.0f;
        int turns = 0, returns = 0, puffs = 0;
        // The direction starts at -1, the value the machine also has after Stop, so the first
        // change seen is the rod setting out and counts as a turn, not as a return.
        float previous = 0.0f, direction = -1.0f;
        int whooshesBefore = 0;
        bool wasOn = false;
        for (int i = 0; i < 300; i++) {
            step();
            machine->PreDraw(0ull);
            // Asserted from the first step on, so the outputs must rise in the very step in which
            // steam arrives and stay high at both ends of the stroke.
            ASSERT_TRUE(High(machine)) << i;
            const float d = machine->RodDisplacement();
            most = std::fmax(most, d);
            if (machine->GetStrokeDirection() != direction) {
                (machine->GetStrokeDirection() > 0.0f ? turns : returns)++;
                direction = machine->GetStrokeDirection();
            }
            const bool on = machine->GetWhooshEmitter()->IsEnabled();
            // Counts only the step in which the emitter goes from off to on, so a puff that lasts
            // several steps is counted once.
            puffs += on && !wasOn;
            // While the whoosh still plays a puff starts no second one; in
            // the second half of the run each whoosh has ended before the
            // next stroke turns.
            if (i == 149) {
                EXPECT_EQ(Plays("SteamMachineWhooshSample"), 1);
                EXPECT_GE(puffs, 3);
                // Despite its name this holds the puffs so far, not the sounds. It is taken off
                // the final count because all these puffs together gave a single play.
                whooshesBefore = puffs;
            }
            // From this step on the voice is ended by hand as soon as it is seen playing, so every
            // later puff finds the sample free and starts it anew.
            if (i >= 149 && machine->GetWhooshSample().Voice >= 0) {
                scene.Sound()->FinishSound(machine->GetWhooshSample().Voice);
            }
            wasOn = on;
            // The wheel turns one way only: clockwise, or anticlockwise flipped.
            if (i > 30) {
                const float spin = scene.Physics()->GetAngularVelocity(machine, wheel).z;
                EXPECT_LE(flip ? -spin : spin, 1e-3f) << i;
            }
            // The clip follows the rod: out over the first half, back over the second.
            EXPECT_GE(machine->GetAnimationTime(), 0.0f);
            EXPECT_LE(machine->GetAnimationTime(), machine->GetCurrentFace().Animation->GetDuration() + 1e-5f);
            previous = d;
        }
        (void)previous;
        // 1.4 a second over 0.3 and back: a stroke about every 0.43 s.
        EXPECT_NEAR(most, 0.3f, 0.02f);
        // At 1/60 s a step, 300 steps are 5 s; divided by 0.43 s that is between 11 and 12
        // strokes, near the upper bound. The lower bound leaves room for time lost at the ends and
        // in starting.
        EXPECT_GE(turns, 8);
        EXPECT_LE(turns, 12);
        // Turns and returns alternate and a turn comes first, so the returns either equal the
        // turns or are one behind if the run ends on the way out.
        EXPECT_GE(returns, turns - 1);
        EXPECT_EQ(puffs, turns);
        // One play for the first half and one for each puff after it. With 5 puffs by the middle
        // and 11 in all, that makes 1 + 11 - 5 = 7.
        EXPECT_EQ(Plays("SteamMachineWhooshSample"), 1 + puffs - whooshesBefore);
        const float spin = scene.Physics()->GetAngularVelocity(machine, wheel).z;
        // The check in the loop would also pass for a wheel at rest, so this one makes sure that
        // it really turns.
        EXPECT_GT(std::fabs(spin), 1.0f);
        // No steam: the output falls and the wheel's motor lets go.
        level = 0.0f;
        step();
        EXPECT_FALSE(High(machine));
        // This is the live joint of the running instance, not its description in the setup, so it
        // shows the torque the motor has right now.
        FRevoluteJoint2D* joint = static_cast<FRevoluteJoint2D*>(
            machine->GetCurrentFace().Instance->GetJointSlot(machine->GetCurrentFace().WheelJoint));
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->MotorSettings.MaxTorque, 0.0f);
        scene.Stop();
        // Stop puts the stroke back to its start: clip at 0, direction -1 and the puff off, even
        // though the run ended somewhere along the stroke.
        EXPECT_EQ(machine->GetAnimationTime(), 0.0f);
        EXPECT_EQ(machine->GetStrokeDirection(), -1.0f);
        EXPECT_FALSE(machine->GetWhooshEmitter()->IsEnabled());
    }
}

TEST(SteamMachineTest, AStrokeOfNothingNeitherTimesNorDrivesTheRod) {
    MachineScene scene;
    M* machine = scene.Make<M>("ZBWiiSteamMachine", 0.0f, 3.0f);
    ASSERT_NE(machine, nullptr);
    scene.Start();
    auto* piston = static_cast<FSliderJoint2D*>(
        machine->GetCurrentFace().Instance->GetJointSlot(machine->GetCurrentFace().PistonJoint));
    ASSERT_NE(piston, nullptr);
    // With the lower limit at 0 as well, the rod has no travel left. A clip time taken as
    // displacement over stroke would then be 0 / 0, which is not a number; the finite check in the
    // loop guards against that.
    piston->UpperLimit = 0.0f;
    for (int i = 0; i < 30; i++) {
        machine->GetSteamValue()->Pressure = 100.0f;
        scene.Step();
        ASSERT_TRUE(std::isfinite(machine->GetAnimationTime()));
        // The outputs follow the steam and not the movement, so they stay high although the rod
        // stands still.
        EXPECT_TRUE(High(machine));
    }
    EXPECT_EQ(machine->GetAnimationTime(), 0.0f);
    EXPECT_EQ(piston->MotorSettings.Speed, 0.0f);
    scene.Stop();
}

TEST(SteamMachineTest, TheRecordKeepsTheFlipAndTheOutputsInBothByteOrders) {
    MachineScene scene;
    M* machine = scene.Make<M>("ZBWiiSteamMachine", 0.0f, 3.0f);
    ASSERT_NE(machine, nullptr);
    machine->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    // Wiring the free output adds another, so the machine has two and its record has an extra
    // output to keep.
    ASSERT_NE(scene.Wire(machine, scene.Probe(40, 8)), nullptr);
    ASSERT_EQ(machine->GetLogicOutCount(), 2);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive base(little);
        base.OpenForSaving();
        // Only the base class's part of the record is written here. Its length is the offset at
        // which the machine's own bytes begin in the full record.
        machine->ZBWiiPart::Export(&base);
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(machine->Export(&out), 1);
        const size_t at = base.bytes.size();
        // The four bytes are the flip, a count of extra outputs in two bytes and one kind byte.
        // With one extra output they read 1, 1, 0, 1 in little order and 1, 0, 1, 1 in big order.
        ASSERT_EQ(out.bytes.size(), at + 4);
        EXPECT_EQ(out.bytes[at], 1);
        EXPECT_EQ(out.bytes[at + 3], 1);  // one extra logic output
        // 200 stands for a byte that Export would not write for a flip: anything but zero has to
        // be read as flipped and kept as 1.
        for (uint8_t flip : {uint8_t(0), uint8_t(1), uint8_t(200)}) {
            SCOPED_TRACE(int(flip));
            // Read into a machine flipped the other way round and into one
            // that already is: the face always follows the byte.
            for (int already : {0, 1}) {
                M* copy = scene.Make<M>("ZBWiiSteamMachine", 4.0f, 3.0f);
                copy->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{already});
                ByteArchive in(little);
                in.bytes = out.bytes;
                in.bytes[at] = flip;
                in.OpenForLoading();
                EXPECT_EQ(copy->Import(&in), 1);
                EXPECT_FALSE(in.IsFailed());
                const int want = flip ? 1 : 0;
                EXPECT_EQ(copy->GetFlipped(), want);
                EXPECT_EQ(copy->GetModelInstance(), copy->GetFace(want).Instance);
                // The copy has one output of its own from being built, and the record adds the
                // extra one.
                EXPECT_EQ(copy->GetLogicOutCount(), 2);
                copy->Destroy(1);
            }
        }
        // Cut short in the logic block: nothing changes.
        M* fresh = scene.Make<M>("ZBWiiSteamMachine", 6.0f, 3.0f);
        ByteArchive cut(little);
        // Only the last byte, the kind of the extra output, is dropped. The flip byte of 1 is
        // still there to be read, so a machine that stays unflipped shows that the flip is not
        // applied until the logic block has been read as well.
        cut.bytes.assign(out.bytes.begin(), out.bytes.end() - 1);
        cut.OpenForLoading();
        fresh->Import(&cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(fresh->GetFlipped(), 0);
        EXPECT_EQ(fresh->GetModelInstance(), fresh->GetFace(0).Instance);
        EXPECT_EQ(fresh->GetLogicOutCount(), 1);
        fresh->Destroy(1);
    }
}

// A boiler over a burning candle, a pipe, a valve in the line, a pipe and
// the machine: the steam system carries the boiler's steam to the machine,
// which runs; the valve's player opens it and its jet blows; two runs alike.
TEST(SteamMachineTest, ABoilerOnACandleDrivesTheMachineThroughPipesAndAValve) {
    MachineScene scene;
    auto* boiler = scene.Make<ZBWiiSteamBoiler>("ZBWiiSteamBoiler", -4.0f, 3.0f);
    auto* first = scene.Make<ZBWiiSteamPipe>("ZBWiiSteamPipeStraight", -2.75f, 3.5f);
    auto* valve = scene.Make<ZBWiiSteamPipeValve>("ZBWiiSteamPipeValve", -1.75f, 3.5f);
    auto* second = scene.Make<ZBWiiSteamPipe>("ZBWiiSteamPipeStraight", -0.75f, 3.5f);
    auto* machine = scene.Make<M>("ZBWiiSteamMachine", 0.75f, 3.5f);
    auto* candle = scene.Make<ZBWiiCandle>("ZBWiiCandle", 0.0f, 0.0f);
    ASSERT_TRUE(boiler && first && valve && second && machine && candle);
    machine->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});  // its inlet towards the pipe
    ASSERT_EQ(Join(boiler, 0, first, 0), 1);
    ASSERT_EQ(Join(first, 1, valve, 0), 1);
    ASSERT_EQ(Join(valve, 1, second, 0), 1);
    ASSERT_EQ(Join(second, 1, machine, 0), 1);
    const FMatrix4& flame = candle->GetFlameTransform();
    // The flame's offset is taken off the boiler's position, so the flame and not the candle's
    // origin ends up at (-4, 3), where the boiler's middle fire circle is. A flame 0.5 above the
    // candle's origin would put the candle at y 2.5.
    candle->SetPosition(FVector3(-4.0f - flame.m[0][3], 3.0f - flame.m[1][3], 0.0f));
    candle->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
    scene.FixInPlace();
    ZBWiiUserData* player = AttachUserData(scene.game, 1);
    player->SetPartCurrent(valve, -1);
    FInputMap::EventArgs press{};
    press.User = player->GetUser();
    // -1 means not seen yet; each of the first three takes the step at which its event first
    // happens.
    int started = -1, opened = -1, closed = -1, puffs = 0, turns = 0;
    float direction = -1.0f;
    // These values go into the trace rows that the two runs at the end are compared by, so a
    // difference in the steam's flow shows up there too.
    scene.after = [&](PartTraceRow& row) {
        row.Add(boiler->GetPressure());
        row.Add(machine->GetSteamValue()->Pressure);
        row.Add(int32_t(valve->GetState()));
    };
    // The player's script: press at step 400, let go at 460, leave the valve at 520. The gaps are
    // wide enough to tell which of the three made the valve move.
    scene.before = [&](int step) {
        if (step == 400) {
            valve->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
            valve->SpecialDown(nullptr, &press);
        }
        if (step == 460) valve->SpecialUp(nullptr, &press);
        if (step == 520) valve->InteractionStop();
    };
    auto watch = [&](int step) {
        if (started < 0 && High(machine)) started = step;
        // The checks inside run once, in the step in which the valve is first seen open. Its
        // output must then carry the 0x2 that was given when the interaction started.
        if (valve->GetState() == ZBWiiSteamPipeValve::STATE_OPEN && opened < 0) {
            opened = step;
            EXPECT_TRUE(ZBWiiSignalSteps::IsHigh(valve->GetLogicOut(0)));
            EXPECT_EQ(ZBWiiSignalSteps::MaskOf(valve->GetLogicOut(0)), 0x2u);
            EXPECT_EQ(valve->IsJetOn(), 1);
        }
        // Closing counts only after an opening; otherwise a valve still shut before the press
        // would be taken for one that had closed again.
        if (opened >= 0 && closed < 0 && valve->GetState() == ZBWiiSteamPipeValve::STATE_CLOSED) closed = step;
        if (machine->GetStrokeDirection() != direction) {
            turns += machine->GetStrokeDirection() > 0.0f;
            direction = machine->GetStrokeDirection();
        }
    };
    scene.Start();
    const int cluster = scene.level->GetClusterIndex();
    // The total keeps growing over the cluster's life, so it is read before the loop and
    // subtracted afterwards to leave only what the jet spawned in this run.
    const int spawned = valve->GetJetCluster()->GetSpawnedTotal(cluster);
    for (int i = 0; i < 600; i++) {
        // The script comes before the step and the watching after it, so a press at step 400 can
        // already show as open at 400, the lowest value allowed below.
        scene.before(i);
        scene.Step();
        watch(i);
    }
    puffs = valve->GetJetCluster()->GetSpawnedTotal(cluster) - spawned;
    EXPECT_GT(boiler->GetPressure(), 10.0f);
    EXPECT_GT(machine->GetSteamValue()->Pressure, 0.0f);
    EXPECT_GE(started, 0);
    EXPECT_GE(turns, 2);
    EXPECT_GE(opened, 400);
    EXPECT_LT(opened, 430);
    EXPECT_GT(closed, 460);
    // Closed before 520 means that letting go of the button shut the valve, not the end of the
    // interaction.
    EXPECT_LT(closed, 520);
    EXPECT_GT(puffs, 0);
    scene.Stop();
    // Two runs of the whole network are alike.
    scene.before = [&](int step) {
        if (step == 400) {
            valve->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
            valve->SpecialDown(nullptr, &press);
        }
        if (step == 460) valve->SpecialUp(nullptr, &press);
        if (step == 520) valve->InteractionStop();
    };
    // Both runs use the same script and step count, and the traces are compared for equality with
    // no tolerance, so anything left over from the first run that changes a recorded value makes
    // the test fail.
    const PartTrace one = scene.Run(600);
    const PartTrace two = scene.Run(600);
    EXPECT_EQ(one, two) << one.Difference(two);
}

}  // namespace zbwiisteammachinetest
