// The steam valve from the disc's storage in the part scene: how it is
// built (slots, the wheel's hinge); the flip as a table of hinge values and
// the rope it lets go; opening and closing by the wheel's angle as a table;
// a player turning the wheel on the real device with steam in the valve:
// outputs with the player's mask, the jet's particles, the whoosh and the
// rumble, closing when let go; the record in both byte orders; hiding and
// destroying.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicssetup.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiisteampipe.h"
#include "game/parts/zbwiisteampipevalve.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiisteamvalue.h"
#include "support/game/signaldouble.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiisteampipevalvetest {

using V = ZBWiiSteamPipeValve;
constexpr float kPi = 3.14159265f;
constexpr float kDt = 1.0f / 60.0f;

struct ValveScene : SignalScene {
    ValveScene() {
        for (const char* path : {"Parts/steampipevalve.ovs", "Parts/steampipestraight.ovs", "Parts/rope.ovs",
                                 "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    V* Valve(float x, float y) {
        auto* valve = static_cast<V*>(Spawn("ZBWiiSteamPipeValve", 8, 8));
        if (valve) valve->SetPosition(FVector3(x, y, 0.0f));
        return valve;
    }
    // A rope tied to the valve's wheel (its other end free).
    ZBWiiPart* Rope(V* valve) {
        ZBWiiPart* rope = Spawn("ZBWiiRope", 4, 4);
        if (!rope) return nullptr;
        const int slot = valve->GetRopeSlot();
        rope->Connect(0, slot, valve, ZBWiiPart::SLOT_CONNECTED);
        valve->Connect(slot, 0, rope, ZBWiiPart::SLOT_CONNECTED);
        return valve->GetConnectSlotPart(slot) == rope ? rope : nullptr;
    }
};

FPhysicsSetup::RevoluteJoint2D* Hinge(V* valve) {
    FSkeletalModelInstance* instance = ZBWiiSkeletalDevice::InstanceOf(valve);
    FPhysicsSetup* setup = instance ? instance->GetPhysicsSetup() : nullptr;
    if (!setup || setup->GetJointCount() < 1 || setup->GetJoint(0)->Type != FPhysicsSetup::JOINT_REVOLUTE) return nullptr;
    return static_cast<FPhysicsSetup::RevoluteJoint2D*>(setup->GetJoint(0));
}

// The wheel posed at the angle from its rest (turned half round when
// flipped) in the skeleton drawn.
void Pose(V* valve, float angle) {
    FMatrix4 turn, half;
    FtMatrixRotationZ(&turn, angle);
    FtMatrixRotationZ(&half, valve->GetFlipped() ? kPi : 0.0f);
    ZBWiiSkeletalDevice::SetBoneLocal(ZBWiiSkeletalDevice::CurrentSkeleton(valve), valve->GetHandleBone(),
                                      turn * half * valve->GetHandleRest());
}

bool OutputsAre(V* valve, bool high, uint32_t mask) {
    for (int i = 0; i < valve->GetLogicOutCount(); i++) {
        if (ZBWiiSignalSteps::IsHigh(valve->GetLogicOut(i)) != high) return false;
        if (ZBWiiSignalSteps::MaskOf(valve->GetLogicOut(i)) != mask) return false;
    }
    return valve->GetLogicOutCount() > 0;
}

int Calls(const char* text) {
    int found = 0;
    for (const std::string& call : TestJournal::Get().calls) found += call.find(text) != std::string::npos;
    return found;
}

TEST(SteamValveTest, IsBuiltWithItsPipeEndsRopeOutputAndHinge) {
    ValveScene scene;
    V* valve = scene.Valve(0.0f, 3.0f);
    ASSERT_NE(valve, nullptr);
    FModel* model = valve->GetModel();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(valve->GetConnectSlotCount(), 4);
    const struct {
        const char* name;
        uint32_t kind;
        const char* tag;
    } kSlots[] = {{"SteamSystem", 3, "Steam1"}, {"SteamSystem", 3, "Steam2"}, {"Rope", 2, "Rope"},
                  {"Logic", 1, "LogicOut"}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(valve->GetConnectSlotSystem(i), FName(kSlots[i].name));
        EXPECT_EQ(valve->GetConnectSlotType(i), kSlots[i].kind);
        EXPECT_EQ(valve->GetConnectSlotTagID(i), model->FindTag(FName(kSlots[i].tag)));
        EXPECT_GE(valve->GetConnectSlotTagID(i), 0);
    }
    EXPECT_EQ(valve->GetRopeSlot(), 2);
    EXPECT_EQ(valve->GetConnectSlotExtra(2), valve->GetHandleBone());
    EXPECT_EQ(valve->GetBracketPart(0), -1);
    EXPECT_EQ(valve->GetBracketPart(1), model->FindPart(0, FName("SteamPipeValveBracket")));
    EXPECT_GE(valve->GetBracketPart(1), 0);
    EXPECT_GE(valve->GetBaseBone(), 0);
    EXPECT_GT(valve->GetHandleBone(), valve->GetBaseBone());
    FPhysicsSetup::RevoluteJoint2D* hinge = Hinge(valve);
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->BodyIndices[0], valve->GetBaseBone());
    EXPECT_EQ(hinge->BodyIndices[1], valve->GetHandleBone());
    EXPECT_EQ(hinge->JointFlags, uint32_t(FPhysicsSetup::JOINT_LIMITS | FPhysicsSetup::JOINT_MOTOR));
    EXPECT_FLOAT_EQ(hinge->Anchors[0].y, 0.35f);  // the "Joint" bone tag
    ASSERT_NE(valve->GetSteamValue(), nullptr);
    EXPECT_EQ(valve->GetSteamValue()->Diameter, 0.0f);
    EXPECT_EQ(valve->GetSteamValue()->Volume, 1.0f);
    EXPECT_EQ(valve->IsPipeStatic(), 1);
    EXPECT_TRUE(valve->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(valve->GetWhooshSample().PlayFlags, 21);
    EXPECT_NE(valve->GetJetEmitter(), nullptr);
    EXPECT_NE(valve->GetJetCluster(), nullptr);
    EXPECT_EQ(valve->GetFlipped(), 0);
    EXPECT_EQ(valve->GetState(), V::STATE_CLOSED);
}

TEST(SteamValveTest, FlipMirrorsTheHingeAndTheWheelAndLetsGoOfItsRope) {
    const struct {
        int32_t value, flipped;
        float lower, upper, speed, torque;
    } kCases[] = {
        {1, 1, 0.0f, 0.7853982f, -5.0f, 15.0f},
        {0, 0, -0.7853982f, 0.0f, 5.0f, -15.0f},
        {7, 1, 0.0f, 0.7853982f, -5.0f, 15.0f},  // any value but 0 is a flip
        {1, 1, 0.0f, 0.7853982f, -5.0f, 15.0f},  // unchanged: the rope still goes
    };
    ValveScene scene;
    V* valve = scene.Valve(0.0f, 3.0f);
    ASSERT_NE(valve, nullptr);
    const FMatrix4 rest = ZBWiiSkeletalDevice::BoneLocal(valve->GetOwnSkeleton(), valve->GetHandleBone());
    int32_t previous = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        ZBWiiPart* rope = scene.Rope(valve);
        ASSERT_NE(rope, nullptr);
        rope->AddRef();
        valve->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{c.value});
        EXPECT_EQ(valve->GetCustomizeValue(FName("Flip")), c.flipped);
        FPhysicsSetup::RevoluteJoint2D* hinge = Hinge(valve);
        ASSERT_NE(hinge, nullptr);
        EXPECT_FLOAT_EQ(hinge->LowerLimit, c.lower);
        EXPECT_FLOAT_EQ(hinge->UpperLimit, c.upper);
        EXPECT_FLOAT_EQ(hinge->MotorVelocity, c.speed);
        EXPECT_FLOAT_EQ(valve->GetTurnTorque(), c.torque);
        // The wheel drawn half a turn round when flipped.
        const FMatrix4 wheel = ZBWiiSkeletalDevice::BoneLocal(valve->GetOwnSkeleton(), valve->GetHandleBone());
        const FVector3 x(1.0f, 0.0f, 0.0f);
        FVector3 d, r;
        FtVec3TransformNormal(&d, &x, &wheel);
        FtVec3TransformNormal(&r, &x, &rest);
        EXPECT_NEAR(d.x, c.flipped ? -r.x : r.x, 1e-5f);
        EXPECT_NEAR(valve->HandleAngle(), 0.0f, 1e-5f);
        EXPECT_TRUE(rope->GetEntityFlags() & FEntity::FLAG_DESTROYED);
        EXPECT_EQ(valve->GetConnectSlotPart(valve->GetRopeSlot()), nullptr);
        EXPECT_EQ(valve->GetConnectSlotState(valve->GetRopeSlot()), uint32_t(ZBWiiPart::SLOT_FREE));
        rope->Release();
        previous = c.flipped;
    }
    EXPECT_EQ(previous, 1);
}

// The wheel posed by the test, one tick each: opening strictly above 0.4,
// closing strictly below, flipped or not; the mask of the opener.
TEST(SteamValveTest, OpensAboveFourTenthsOfARadianAndClosesBelow) {
    const struct {
        int flip;
        bool operated;
        std::vector<float> angles;
        std::vector<int> states;
    } kCases[] = {
        {0, false, {-0.3f, -0.45f, -0.41f, -0.39f, -0.2f}, {0, 1, 1, 0, 0}},
        {0, true, {-0.39f, -0.7f, -0.5f, -0.1f}, {0, 1, 1, 0}},
        {1, false, {0.3f, 0.45f, 0.41f, 0.39f}, {0, 1, 1, 0}},
        {1, true, {0.2f, 0.6f, 0.05f}, {0, 1, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.flip) + (c.operated ? " operated" : ""));
        ValveScene scene;
        V* valve = scene.Valve(0.0f, 3.0f);
        ASSERT_NE(valve, nullptr);
        valve->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{c.flip});
        if (c.operated) valve->InteractionStart(ZBWiiPart::Interactive{0x4, -1, 2, -1});
        for (size_t i = 0; i < c.angles.size(); i++) {
            SCOPED_TRACE(i);
            Pose(valve, c.angles[i]);
            EXPECT_NEAR(std::fabs(valve->HandleAngle()), std::fabs(c.angles[i]), 1e-5f);
            valve->Tick(kDt, nullptr, 0);
            EXPECT_EQ(valve->GetState(), c.states[i]);
            const bool open = c.states[i] == 1;
            EXPECT_TRUE(OutputsAre(valve, open, open && c.operated ? 0x4u : 0u));
            EXPECT_EQ(valve->GetSteamValue()->Diameter, open ? 1.0f : 0.0f);
        }
    }
}

// A player turns the wheel on the real device while steam stands in the
// valve; its free end blows a jet; let go, the wheel springs back.
TEST(SteamValveTest, APlayerTurnsItOpenOnTheDeviceAndItClosesWhenLetGo) {
    ValveScene scene;
    V* valve = scene.Valve(0.0f, 3.0f);
    ASSERT_NE(valve, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    player->SetPartCurrent(valve, -1);
    // The steam level written before each step, as the steam system writes it.
    float steam = 100.0f;
    auto step = [&] {
        valve->GetSteamValue()->Pressure = steam;
        scene.Step();
    };
    scene.Start();
    for (int i = 0; i < 10; i++) step();
    EXPECT_EQ(valve->GetState(), V::STATE_CLOSED);
    EXPECT_NEAR(valve->HandleAngle(), 0.0f, 0.05f);
    valve->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 3, -1});
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_NONE));
    FInputMap::EventArgs press{};
    press.Name = FName("IMCSpecialDown");
    press.User = player->GetUser();
    // Another player's button does nothing.
    ZBWiiUserData* other = AttachUserData(scene.game, 1);
    FInputMap::EventArgs otherPress = press;
    otherPress.User = other->GetUser();
    valve->SpecialDown(nullptr, &otherPress);
    EXPECT_EQ(valve->IsTurning(), 0);
    valve->SpecialDown(nullptr, &press);
    EXPECT_EQ(valve->IsTurning(), 1);
    TestJournal::Get().Clear();
    int opened = -1;
    for (int i = 0; i < 60 && opened < 0; i++) {
        step();
        if (valve->GetState() == V::STATE_OPEN) opened = i;
    }
    ASSERT_GE(opened, 0);
    EXPECT_GT(std::fabs(valve->HandleAngle()), 0.4f);
    EXPECT_TRUE(OutputsAre(valve, true, 0x1));
    EXPECT_EQ(valve->IsJetOn(), 1);
    EXPECT_EQ(valve->GetSteamValue()->Diameter, 1.0f);
    EXPECT_EQ(valve->GetSteamValue()->Volume, 1.0f);
    // The whoosh on the player's remote at 1.5 x fx x level / 100, then at
    // fx x level / 100; a rumble on the player's remote every half second;
    // the jet's puffs one per 0.05 s.
    const int voice = valve->GetWhooshSample().Voice;
    ASSERT_GE(voice, 0);
    const float fx = scene.game->GetEffectsVolume();
    EXPECT_EQ(scene.Sound()->m_Channels[voice].remote, 0);
    EXPECT_NEAR(scene.Sound()->m_Channels[voice].volume, 1.5f * fx, 1e-5f);
    const int cluster = scene.level->GetClusterIndex();
    const int puffs = valve->GetJetCluster()->GetSpawnedTotal(cluster);
    // The first rumble comes with the first step of the open state.
    EXPECT_EQ(Calls("StartEffect 3 "), 0);
    for (int i = 0; i < 60; i++) step();
    EXPECT_EQ(valve->GetState(), V::STATE_OPEN);
    EXPECT_NEAR(scene.Sound()->m_Channels[voice].volume, fx, 1e-5f);
    EXPECT_NEAR(valve->GetJetCluster()->GetSpawnedTotal(cluster) - puffs, 20, 1);
    EXPECT_EQ(Calls("StartEffect 3 "), 2);
    // The steam level falling under 0.1 stops the jet and the whoosh.
    steam = 0.05f;
    step();
    EXPECT_EQ(valve->IsJetOn(), 0);
    EXPECT_EQ(valve->GetWhooshSample().Voice, -1);
    EXPECT_EQ(valve->GetState(), V::STATE_OPEN);
    steam = 100.0f;
    step();
    EXPECT_EQ(valve->IsJetOn(), 1);
    // Let go: the motor turns the wheel back and the valve closes.
    valve->SpecialUp(nullptr, &press);
    int closed = -1;
    for (int i = 0; i < 120 && closed < 0; i++) {
        step();
        if (valve->GetState() == V::STATE_CLOSED) closed = i;
    }
    ASSERT_GE(closed, 0);
    EXPECT_TRUE(OutputsAre(valve, false, 0));
    EXPECT_EQ(valve->IsJetOn(), 0);
    EXPECT_EQ(valve->GetWhooshSample().Voice, -1);
    EXPECT_EQ(valve->GetSteamValue()->Diameter, 0.0f);
    valve->InteractionStop();
    EXPECT_EQ(player->GetMotionCursor()->GetMotionCursorType(), uint32_t(ZBWiiMotionCursor::TYPE_ARROW));
    EXPECT_EQ(valve->GetRumbleTimer(), 0.0f);
    scene.Stop();
    // The jet's puffs are gone with the run, in the level's own cluster index.
    EXPECT_EQ(valve->GetJetCluster()->GetParticleCount(cluster), 0);
    EXPECT_EQ(valve->GetState(), V::STATE_CLOSED);
    EXPECT_NEAR(valve->HandleAngle(), 0.0f, 1e-5f);
}

TEST(SteamValveTest, TheRecordKeepsRotationPlayersFlipAndOutputsInBothByteOrders) {
    ValveScene scene;
    V* valve = scene.Valve(0.0f, 3.0f);
    ASSERT_NE(valve, nullptr);
    valve->RotateToGrid(2);
    valve->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x1B});
    valve->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive base(little);
        base.OpenForSaving();
        valve->ZBWiiPart::Export(&base);
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(valve->Export(&out), 1);
        const size_t at = base.bytes.size();
        ASSERT_EQ(out.bytes.size(), at + 8);
        EXPECT_EQ(out.bytes[at + (little ? 0 : 1)], 2);
        EXPECT_EQ(out.bytes[at + 2], 0xB);
        EXPECT_EQ(out.bytes[at + (little ? 3 : 6)], 1);
        EXPECT_EQ(out.bytes[at + 7], 1);
        // Output counts: 0 and 1 add none, 3 adds two, 255 as many as the
        // slots hold beside the pipe ends and the rope (none of 255 beyond);
        // a flip word above 1 counts as a flip.
        const struct {
            uint8_t outputs;
            int expected;
            uint8_t flipByte;
        } kReads[] = {{0, 1, 1}, {1, 1, 0}, {3, 3, 9}, {255, ZBWiiLogicBase::MAX_SLOTS - 3, 1}};
        for (const auto& r : kReads) {
            SCOPED_TRACE(int(r.outputs));
            V* copy = scene.Valve(4.0f, 3.0f);
            ByteArchive in(little);
            in.bytes = out.bytes;
            in.bytes[at + 7] = r.outputs;
            in.bytes[at + (little ? 3 : 6)] = r.flipByte;
            in.OpenForLoading();
            EXPECT_EQ(copy->Import(&in), 1);
            EXPECT_FALSE(in.IsFailed());
            EXPECT_EQ(copy->GetLogicOutCount(), r.expected);
            EXPECT_EQ(copy->GetRotationStep(), 2u);
            EXPECT_EQ(copy->GetPartInteractiveFlags(), 0xBu);
            EXPECT_EQ(copy->GetFlipped(), r.flipByte ? 1 : 0);
            EXPECT_FLOAT_EQ(Hinge(copy)->MotorVelocity, r.flipByte ? -5.0f : 5.0f);
            ByteArchive again(little);
            again.OpenForSaving();
            copy->Export(&again);
            EXPECT_EQ(again.bytes[at + 7], r.expected);
            copy->Destroy(1);
        }
        // Cut short: nothing changes.
        V* fresh = scene.Valve(6.0f, 3.0f);
        ByteArchive cut(little);
        cut.bytes.assign(out.bytes.begin(), out.bytes.end() - 1);
        cut.OpenForLoading();
        fresh->Import(&cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(fresh->GetFlipped(), 0);
        EXPECT_EQ(fresh->GetRotationStep(), 0u);
        EXPECT_EQ(fresh->GetLogicOutCount(), 1);
        fresh->Destroy(1);
    }
}

TEST(SteamValveTest, HidingLetsGoAndDestroyingTakesItsRopeAndWiresButNotThePipes) {
    ValveScene scene;
    V* valve = scene.Valve(0.0f, 3.0f);
    auto* pipe = static_cast<ZBWiiSteamPipe*>(scene.Spawn("ZBWiiSteamPipeStraight", 8, 8));
    ASSERT_TRUE(valve && pipe);
    pipe->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{0});
    ASSERT_TRUE(valve->Connect(1, 0, pipe, ZBWiiPart::SLOT_CONNECTED));
    ASSERT_TRUE(pipe->Connect(0, 1, valve, ZBWiiPart::SLOT_CONNECTED));
    // The valve holds the pipe static; one bracket at the joint.
    EXPECT_TRUE(pipe->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(valve->IsBracketVisible(1) + pipe->IsBracketVisible(0), 1);
    ZBWiiPart* rope = scene.Rope(valve);
    ASSERT_NE(rope, nullptr);
    valve->Show(0);
    EXPECT_FALSE(rope->IsVisible());
    EXPECT_EQ(valve->GetConnectSlotPart(valve->GetRopeSlot()), nullptr);
    EXPECT_EQ(pipe->GetConnectSlotPart(0), nullptr);
    EXPECT_FALSE(pipe->GetEntityFlags() & FEntity::FLAG_STATIC);
    valve->Show(1);
    ASSERT_TRUE(valve->Connect(1, 0, pipe, ZBWiiPart::SLOT_CONNECTED));
    ASSERT_TRUE(pipe->Connect(0, 1, valve, ZBWiiPart::SLOT_CONNECTED));
    rope = scene.Rope(valve);
    ASSERT_NE(rope, nullptr);
    ZBWiiTestSignalProbe* probe = scene.Probe(40, 8);
    ZBWiiLogicWire* wire = scene.Wire(valve, probe);
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(valve->GetLogicOutCount(), 2);  // a fresh free output
    rope->AddRef();
    wire->AddRef();
    valve->Destroy(1);
    EXPECT_TRUE(rope->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    EXPECT_TRUE(wire->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    rope->Release();
    wire->Release();
    EXPECT_EQ(pipe->GetConnectSlotPart(0), nullptr);
    EXPECT_EQ(scene.Find("ZBWiiSteamPipeStraight"), pipe);
}

}  // namespace zbwiisteampipevalvetest
