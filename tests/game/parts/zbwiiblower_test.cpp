// The blower, loaded from the built disc: how it is built (slots in their
// order, the ends without the tags' turn, the inner shape); running and idle
// by the power as a table, the fan's turn, the drive sound and the outputs;
// the static chain it anchors; the record in both byte orders; hiding and
// destroying with a cable; a wired output growing a fresh "Logic" slot; and
// on the real device a socket powering it through a cable, blowing a ball
// dropped into a funnel down a tube, round a bend and out of its outlet,
// while unpowered the ball only falls; two runs and a run in a second
// process trace the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/graphics/skeleton.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/zbwiiblower.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiiglasstube.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiitubevalue.h"
#include "support/game/partscene.h"
#include "support/game/signaldouble.h"
#include "support/game/tubedouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiiblowertest {

using T = TubeWorld;
using B = ZBWiiBlower;
constexpr float kPi = 3.14159265f;

// Part gives a base pointer and the cast here is unchecked, so a part that failed to load comes
// out as null. Tests assert on the result before using it.
B* Blower(TubeWorld& w, const char* name, float x, float y = 5.0f) {
    return static_cast<B*>(w.Part(T::BLOWER, name, FVector2(x, y)));
}
bool Static(ZBWiiPart* part) { return (part->GetEntityFlags() & FEntity::FLAG_STATIC) != 0; }
// Sending the zero point through the matrix leaves just its translation, so the result does not
// depend on any rotation or scale the matrix holds.
FVector3 Origin(const FMatrix4& m) {
    const FVector3 zero(0.0f, 0.0f, 0.0f);
    FVector3 at;
    FtVec3TransformCoord(&at, &zero, &m);
    return at;
}
// The channels are returned as copies, so a caller can go on checking flags and volume after the
// device changes its own list. A sample that is not playing gives an empty list.
std::vector<FTestSoundDevice::Channel> Voices(FTestSoundDevice* sound, FSample* sample) {
    std::vector<FTestSoundDevice::Channel> found;
    for (const FTestSoundDevice::Channel& c : sound->m_Channels) {
        if (c.playing && c.sample == sample) found.push_back(c);
    }
    return found;
}
// The downcast is unchecked. It holds only for a part whose sound device is the test double, which
// is what makes m_Channels readable.
FTestSoundDevice* Sound(ZBWiiPart* part) { return static_cast<FTestSoundDevice*>(part->GetSoundDevice()); }

TEST(BlowerTest, IsBuiltWithItsSlotsInOrder) {
    TubeWorld w;
    B* blower = Blower(w, "Blower", 0.0f);
    ASSERT_NE(blower, nullptr);
    // This is fatal on purpose, because the loop below reads slots 0 to 3 by index.
    ASSERT_EQ(blower->GetConnectSlotCount(), 4);
    const struct {
        const char* name;
        uint32_t kind;
        const char* tag;
    } kSlots[] = {{"Cable", ZBWiiPart::SLOT_SOCKET, "Cable"},
                  {"PipeSystem", ZBWiiPart::SLOT_JOINT, "Tube1"},
                  {"PipeSystem", ZBWiiPart::SLOT_JOINT, "Tube2"},
                  {"Logic", ZBWiiPart::SLOT_PLUG, "LogicOut"}};
    for (int s = 0; s < 4; s++) {
        SCOPED_TRACE(s);
        EXPECT_EQ(blower->GetConnectSlotSystem(s), FName(kSlots[s].name));
        EXPECT_EQ(blower->GetConnectSlotType(s), kSlots[s].kind);
        EXPECT_EQ(blower->GetConnectSlotTagID(s), blower->FindTag(FName(kSlots[s].tag)));
        // Two lookups that both failed with the same negative id would pass the comparison above.
        // This line makes sure that the tag was really found.
        EXPECT_GE(blower->GetConnectSlotTagID(s), 0);
    }
    EXPECT_EQ(blower->GetCableSlot(), 0);
    EXPECT_EQ(blower->GetTubeSlot1(), 1);
    EXPECT_EQ(blower->GetTubeSlot2(), 2);
    // The ends keep the tags' places without their turn.
    const FMatrix4 e1 = blower->GetTubeSlot1Transform();
    EXPECT_NEAR(Origin(e1).x, -1.0f, 1e-5f);
    // A first row starting 1, 0 means that the x axis is not turned. A quarter turn about z would
    // give 0 and 1 or -1 here, and a half turn would give -1.
    EXPECT_NEAR(e1.m[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(e1.m[0][1], 0.0f, 1e-6f);
    EXPECT_NEAR(Origin(blower->GetTubeSlot2Transform()).x, 1.0f, 1e-5f);
    EXPECT_GE(blower->GetFanBone(), 0);
    EXPECT_GE(blower->GetCollisionBone(), 0);
    EXPECT_GE(blower->GetCollisionShape(), 0);
    ASSERT_NE(blower->GetOwnSkeleton(), nullptr);
    ASSERT_NE(blower->GetElectricityData(), nullptr);
    EXPECT_EQ(blower->GetDriveSample().PlayFlags, 21);
    EXPECT_EQ(blower->IsTubeStatic(), 1);
    EXPECT_TRUE(Static(blower));
    EXPECT_EQ(blower->IsBracketVisible(1), 0);
    EXPECT_EQ(blower->GetHighlight().Scale.y, 1.3f);
    EXPECT_EQ(blower->GetPositionGridSize().x, 0.25f);
    // "Loose" is its only key.
    blower->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(blower->GetCustomizeValue(FName("Loose")), 1);
    blower->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    // The call above offered 2 and the read gives 0, so an unknown key is dropped without being
    // stored.
    EXPECT_EQ(blower->GetCustomizeValue(FName("Color")), 0);
    // Its start: the inner shape of the collision body meets only fixed shapes.
    auto* device = static_cast<FTestPhysicsDevice*>(w.Device());
    // Masks recorded while the blower was being built are thrown away, so the count of one below
    // belongs to Start alone.
    device->m_Masks.clear();
    blower->Start();
    ASSERT_EQ(device->m_Masks.size(), 1u);
    EXPECT_EQ(device->m_Masks[0].Body, blower->GetCollisionBone());
    EXPECT_EQ(device->m_Masks[0].Shape, blower->GetCollisionShape());
    EXPECT_EQ(device->m_Masks[0].Mask, 2u);
    blower->Stop();
}

TEST(BlowerTest, RunsAboveTenAndIdlesOtherwise) {
    // The limit is strict: 10 idles and 10.01 runs. NaN idles because a greater-than comparison
    // with it is false, while infinity passes. The cases share one blower, so their order also
    // covers idle to running, running to running and running to idle.
    const struct {
        float power;
        bool runs;
    } kCases[] = {{10.0f, false}, {10.01f, true}, {100.0f, true}, {5.0f, false}, {0.0f, false},
                  {std::numeric_limits<float>::quiet_NaN(), false}, {std::numeric_limits<float>::infinity(), true}};
    TubeWorld w;
    B* blower = Blower(w, "Blower", 0.0f);
    ASSERT_NE(blower, nullptr);
    // With the editor on, power does not run the blower, as the end of this test checks, so the
    // table needs it off.
    w.level->EnableEditor(0);
    blower->Start();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.power);
        // The angle carries over from case to case, so each case is measured against its own
        // starting value. For a running case starting at 10 the expected angle is 20; for an idle
        // one it stays 10.
        const float before = blower->GetFanAngle();
        blower->GetElectricityData()->Level = c.power;
        blower->Tick(1.0f / 60.0f, nullptr, 0);
        // Tick uses up the power it was given, in idle cases too. For NaN this also proves that
        // the field is overwritten, since NaN would not compare equal to 0.
        EXPECT_EQ(blower->GetElectricityData()->Level, 0.0f);
        EXPECT_EQ(blower->GetFanAngle(), c.runs ? before + 10.0f : before);
        EXPECT_EQ(ZBWiiSignalSteps::IsHigh(blower->GetLogicOut(0)), c.runs);
        EXPECT_EQ(blower->GetLogicOut(0)->GetPlayerMask(), c.runs ? 9u : 0u);
        const auto voices = Voices(Sound(blower), blower->GetDriveSample().Sound);
        // The cases 10.01 and 100 run one after the other, so a count of one also shows that a
        // second running tick does not start a second voice. An idle tick must leave none playing.
        ASSERT_EQ(voices.size(), c.runs ? 1u : 0u);
        if (c.runs) {
            EXPECT_EQ(voices[0].flags, 21u);
            EXPECT_EQ(voices[0].remote, -1);
            EXPECT_NEAR(voices[0].volume, blower->GetDriveSample().Volume * 0.15f, 1e-5f);
        }
    }
    // The fan: 350, 360 for one step, then 10; the bone turns with it.
    blower->Tick(1.0f / 60.0f, nullptr, 0);
    std::vector<float> angles;
    // Power has to be set again on each pass, because Tick clears it and an idle tick would leave
    // the angle where it was. The loop ends at 340, which the steps of 10 reach exactly.
    while (blower->GetFanAngle() < 340.0f) {
        blower->GetElectricityData()->Level = 100.0f;
        blower->Tick(1.0f / 60.0f, nullptr, 0);
    }
    // From 340 the three steps give 350, 360 and 10. The value 360 is kept for one step instead of
    // becoming 0, and the wrap shows on the step after it.
    for (int i = 0; i < 3; i++) {
        blower->GetElectricityData()->Level = 100.0f;
        blower->Tick(1.0f / 60.0f, nullptr, 0);
        angles.push_back(blower->GetFanAngle());
    }
    EXPECT_EQ(angles, std::vector<float>({350.0f, 360.0f, 10.0f}));
    const FMatrix4 fan = ZBWiiSkeletalDevice::BoneLocal(blower->GetOwnSkeleton(), blower->GetFanBone());
    FMatrix4 turn, expected;
    // The fan stands at 10 degrees after the last step, which is about 0.1745 radians.
    FtMatrixRotationZ(&turn, 10.0f * kPi / 180.0f);
    const FMatrix4 rest = blower->GetFanRest();
    // The order of the factors matters: the turn is on the left and the bone's rest pose on the
    // right. Swapped, they would in general give a different matrix.
    FtMatrixMultiply(&expected, &turn, &rest);
    for (int r = 0; r < 4; r++) {
        for (int k = 0; k < 4; k++) EXPECT_NEAR(fan.m[r][k], expected.m[r][k], 1e-5f) << r << k;
    }
    // Stop leaves it idle, its sound stopped; in the editor power runs nothing.
    blower->Stop();
    EXPECT_TRUE(Voices(Sound(blower), blower->GetDriveSample().Sound).empty());
    EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(blower->GetLogicOut(0)));
    w.level->EnableEditor(1);
    blower->GetElectricityData()->Level = 100.0f;
    blower->Tick(1.0f / 60.0f, nullptr, 0);
    // The angle is still the 10 from the last running step, although the power was 100 when Tick
    // was called.
    EXPECT_EQ(blower->GetFanAngle(), 10.0f);
    EXPECT_TRUE(Voices(Sound(blower), blower->GetDriveSample().Sound).empty());
}

TEST(BlowerTest, HoldsItsChainStaticAndItsRecordInEitherByteOrder) {
    TubeWorld w;
    B* blower = Blower(w, "Blower", 0.0f);
    auto* a = static_cast<ZBWiiGlassTube*>(w.Part(T::STRAIGHT, "A", FVector2(2.0f, 5.0f)));
    auto* b = static_cast<ZBWiiGlassTube*>(w.Part(T::CURVED, "B", FVector2(4.0f, 5.0f)));
    ASSERT_TRUE(blower && a && b);
    // A tube with its mount on could be static by itself. With both mounts off, a static flag
    // below can come only from the blower.
    a->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{0});
    b->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{0});
    // The two tubes are joined to each other first, without an anchor, to show that a join alone
    // does not make them static.
    T::Join(a, 2, b, 1);
    EXPECT_FALSE(Static(a) || Static(b));
    T::Join(blower, 2, a, 1);
    // B touches only A, so its flag shows that the static state passes along the whole chain and
    // not just to the blower's direct neighbour.
    EXPECT_TRUE(Static(a) && Static(b));
    // The tube's bracket shows at the blower's joint: the blower has none.
    EXPECT_EQ(a->IsBracketVisible(a->GetTubeSlot1()), 1);
    // Cutting the one join at the blower must release B as well as A, although the join between
    // those two is still there.
    T::Separate(blower, 2, a, 1);
    EXPECT_FALSE(Static(a) || Static(b));
    EXPECT_TRUE(Static(blower));

    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        B* copy = Blower(w, big ? "CopyBig" : "CopyLittle", 8.0f);
        ASSERT_NE(copy, nullptr);
        // A step other than zero is needed, so that the two bytes checked below differ and reveal
        // their order.
        blower->RotateToGrid(3);
        ByteArchive head(!big);
        head.OpenForSaving();
        // The qualified call skips the blower's own override and writes only the base part's
        // record. Its length tells where the blower's own bytes begin.
        blower->ZBWiiPart::Export(&head);
        const size_t base = head.bytes.size();
        ByteArchive out(!big);
        out.OpenForSaving();
        ASSERT_EQ(blower->Export(&out), 1);
        const std::vector<uint8_t> bytes = out.bytes;
        // Both bytes read below must exist, so a shorter record has to end the test here.
        ASSERT_GE(bytes.size(), base + 2);
        // The step is stored in two bytes. For step 3, big-endian gives 0 then 3 from base on, and
        // little-endian gives 3 then 0.
        EXPECT_EQ(bytes[base + (big ? 1 : 0)], 3);
        EXPECT_EQ(bytes[base + (big ? 0 : 1)], 0);
        // The whole record and the cut one both go through this helper into the same copy, so they
        // differ in nothing but their length.
        auto import = [&](const std::vector<uint8_t>& data) {
            ByteArchive in(!big);
            in.bytes = data;
            in.OpenForLoading();
            return copy->Import(&in);
        };
        ASSERT_EQ(import(bytes), 1);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_TRUE(Static(copy));
        EXPECT_EQ(copy->GetConnectSlotCount(), 4);
        // One byte past the base record cuts the two-byte step in half, and Import must report
        // failure with 0. This comes last because the copy's state after a failed import is not
        // relied on.
        EXPECT_EQ(import(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(base) + 1)), 0);
    }
}

// ---- the real device -----------------------------------------------------------------

struct BlowerScene : PartScene {
    BlowerScene() {
        for (const char* path : {"Parts/blower.ovs", "Parts/funnel.ovs", "Parts/tubestraight.ovs", "Parts/tubecurved.ovs",
                                 "Systems/wind.ovs", "Systems/electricity.ovs", "Parts/powersocket.ovs",
                                 "Parts/cable.ovs", "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // The grid cell 8, 8 is only a place to spawn at; the part is then moved to x, y.
    // UpdateTransform comes last so that it takes in both the turn and the position. A failed
    // spawn gives null.
    ZBWiiTubeBase* Place(const char* className, float x, float y, uint32_t turns = 0) {
        auto* part = static_cast<ZBWiiTubeBase*>(Spawn(className, 8, 8));
        if (!part) return nullptr;
        part->RotateToGrid(turns);
        part->SetPosition(FVector3(x, y, 0.0f));
        part->UpdateTransform();
        return part;
    }
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        // Connect is called on both parts with the slot numbers mirrored, because each part keeps
        // its own record of the join. One call alone would leave the other side unaware of it.
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    // A wall socket feeding the blower through a cable.
    ZBWiiCable* Power(B* blower, uint32_t x, uint32_t y) {
        ZBWiiPart* socket = Spawn("ZBWiiPowerSocket", x, y);
        auto* cable = static_cast<ZBWiiCable*>(Spawn("ZBWiiCable", x + 2, y));
        // Null tells the caller that a part could not be spawned, before either is used in a join.
        if (!socket || !cable) return nullptr;
        Join(socket, 0, cable, cable->GetPlugSlot());
        Join(cable, cable->GetEndSlot(), blower, blower->GetCableSlot());
        return cable;
    }
};

// The blower powered and its carried ball, as a scene that runs twice.
struct CarryingChain {
    // The pointers start as null so that Complete can recognise a constructor that gave up early.
    ZBWiiTubeBase* funnel = nullptr;
    ZBWiiTubeBase* down = nullptr;
    ZBWiiTubeBase* bend = nullptr;
    B* blower = nullptr;
    ZBWiiPart* ball = nullptr;

    explicit CarryingChain(BlowerScene& scene, bool powered) {
        scene.Box();
        // Funnel on an upright tube, a bend to the right, the blower's intake
        // (end 2) on the bend, its outlet (end 1) open at (3, 4).
        funnel = scene.Place("ZBWiiFunnel", 0.0f, 8.0f);
        down = scene.Place("ZBWiiTubeStraight", 0.0f, 6.0f, 1);
        bend = scene.Place("ZBWiiTubeCurved", 0.0f, 4.0f, 3);
        // End 1 lies at x -1 in the blower's own frame. Two turns bring it to +1, so with the
        // blower at x 2 the outlet is at 3 and the intake at 1, facing the bend.
        blower = static_cast<B*>(scene.Place("ZBWiiBlower", 2.0f, 4.0f, 2));
        // The joins below use these pointers. Returning here also leaves the ball null, so
        // Complete reports false and the test stops.
        if (!funnel || !down || !bend || !blower) return;
        scene.Join(funnel, funnel->GetTubeSlot2(), down, down->GetTubeSlot2());
        scene.Join(down, down->GetTubeSlot1(), bend, bend->GetTubeSlot1());
        scene.Join(bend, bend->GetTubeSlot2(), blower, blower->GetTubeSlot2());
        // With the mounts of the tube and bend off, the chain depends on the blower to hold it
        // still.
        down->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{0});
        bend->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{0});
        if (powered) {
            EXPECT_NE(scene.Power(blower, 20, 30), nullptr);
        }
        ball = scene.LooseBall(FVector2(0.5f, 9.2f), 0.2f);
    }
    bool Complete() const { return funnel && down && bend && blower && ball; }
};

TEST(BlowerTest, OnTheDeviceAPoweredBlowerCarriesABallFromAFunnelOutOfItsOutlet) {
    for (bool powered : {true, false}) {
        SCOPED_TRACE(powered ? "powered" : "without power");
        // Scene and chain are built anew for each pass, so the unpowered pass inherits no flow,
        // power or ball position from the powered one.
        BlowerScene scene;
        CarryingChain chain(scene, powered);
        ASSERT_TRUE(chain.Complete());
        B* blower = chain.blower;
        // Held static by the blower with every mount off.
        for (ZBWiiPart* part : {static_cast<ZBWiiPart*>(chain.funnel), static_cast<ZBWiiPart*>(chain.down),
                                static_cast<ZBWiiPart*>(chain.bend)}) {
            EXPECT_TRUE(Static(part)) << static_cast<const char*>(part->GetName());
        }
        scene.Start();
        // The start value lies far to the left of the ball's starting x of 0.5, so the first step
        // replaces it.
        float farthest = -10.0f;
        bool running = false;
        for (int i = 0; i < 240; i++) {
            scene.Step();
            farthest = std::fmax(farthest, chain.ball->GetPosition().x);
            // The flag stays set once the output has been high. For the powered pass one high step
            // is enough, while the unpowered pass demands that the output is low after each of the
            // 240 steps.
            running = running || ZBWiiSignalSteps::IsHigh(blower->GetLogicOut(0));
        }
        EXPECT_EQ(running, powered);
        if (powered) {
            EXPECT_GT(blower->GetTubeValue()->Flow, 0.0f);
            EXPECT_EQ(blower->GetTubeValue()->OpenOutflowEnd, blower->GetTubeSlot1());
            // Out of the outlet and on along +x.
            EXPECT_GT(farthest, 3.5f);
        } else {
            // The ball starts at x 0.5 and the blower is centred at 2, so staying below 1.5 means
            // that it was not drawn through.
            EXPECT_LT(farthest, 1.5f);
        }
        scene.Stop();
    }
}

TEST(BlowerTest, TwoRunsAndASecondProcessCarryTheBallTheSameToTheBit) {
    BlowerScene scene;
    CarryingChain chain(scene, true);
    ASSERT_TRUE(chain.Complete());
    // The fan's angle goes on across runs (it is only drawn): the flow and
    // the output are what a run decides.
    float farthest = -10.0f;
    // The hook captures the chain and farthest by reference, so both must outlive the runs. It
    // adds the blower's own values to each trace row it is given.
    scene.after = [&](PartTraceRow& row) {
        farthest = std::fmax(farthest, chain.ball->GetPosition().x);
        row.Add(chain.blower->GetTubeValue()->Flow);
        row.Add(uint32_t(ZBWiiSignalSteps::IsHigh(chain.blower->GetLogicOut(0))));
    };
    const PartTrace first = scene.Run(150);
    // A process whose trace has been handed over stops here, before the second run and before it
    // would ask for a second process itself.
    if (PartScene::HandedToParent(first)) return;
    // The trace is of a carrying run: the ball came out of the outlet.
    EXPECT_GT(farthest, 3.5f);
    // The same scene and chain are run again instead of new ones, so anything a run leaves behind
    // that affects the traced values would show up as a difference.
    const PartTrace second = scene.Run(150);
    EXPECT_EQ(first.Difference(second), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

// The blower among the signal doubles: a wire from its output to a probe.
struct BlowerSignalScene : SignalScene {
    BlowerSignalScene() {
        for (const char* path : {"Parts/blower.ovs", "Systems/wind.ovs", "Systems/electricity.ovs",
                                 "Parts/powersocket.ovs", "Parts/cable.ovs", "Parts/partscommon.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
};

TEST(BlowerTest, AWiredOutputGrowsAFreshLogicSlotThatTheRecordKeeps) {
    BlowerSignalScene scene;
    auto* blower = static_cast<B*>(scene.Spawn("ZBWiiBlower", 8, 8));
    ZBWiiTestSignalProbe* probe = scene.Probe(30, 8);
    ASSERT_TRUE(blower && probe);
    ASSERT_EQ(blower->GetConnectSlotCount(), 4);
    ZBWiiLogicWire* wire = scene.Wire(blower, probe);
    ASSERT_NE(wire, nullptr);
    // Slot 3 holds the wire; slot 4 is a fresh free output at the same tag.
    EXPECT_EQ(blower->GetConnectSlotPart(3), wire);
    ASSERT_EQ(blower->GetConnectSlotCount(), 5);
    ASSERT_EQ(blower->GetLogicOutCount(), 2);
    EXPECT_EQ(blower->GetConnectSlotSystem(4), FName("Logic"));
    EXPECT_EQ(blower->GetConnectSlotType(4), ZBWiiPart::SLOT_PLUG);
    EXPECT_EQ(blower->GetConnectSlotTagID(4), blower->FindTag(FName("LogicOut")));
    EXPECT_EQ(blower->GetConnectSlotState(4), ZBWiiPart::SLOT_FREE);
    EXPECT_EQ(blower->GetConnectSlotPart(4), nullptr);
    // The tube ends make no fresh slot.
    auto* other = static_cast<B*>(scene.Spawn("ZBWiiBlower", 12, 8));
    ASSERT_NE(other, nullptr);
    // Both directions are connected, as for any join, so that each blower has had its chance to
    // grow a slot before the counts are compared.
    EXPECT_EQ(blower->Connect(blower->GetTubeSlot2(), other->GetTubeSlot1(), other, ZBWiiPart::SLOT_CONNECTED), 1);
    EXPECT_EQ(other->Connect(other->GetTubeSlot1(), blower->GetTubeSlot2(), blower, ZBWiiPart::SLOT_CONNECTED), 1);
    // The count is still the 5 that came from wiring the output, and the other blower keeps the 4
    // it was built with.
    EXPECT_EQ(blower->GetConnectSlotCount(), 5);
    EXPECT_EQ(other->GetConnectSlotCount(), 4);

    // The second output travels in the record, in either byte order.
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ByteArchive out(!big);
        out.OpenForSaving();
        ASSERT_EQ(blower->Export(&out), 1);
        // A new blower has four slots and is not wired to anything, so a count of 5 after Import
        // can come only from the record.
        auto* copy = static_cast<B*>(scene.Spawn("ZBWiiBlower", 16, 8));
        ASSERT_NE(copy, nullptr);
        ByteArchive in(!big);
        in.bytes = out.bytes;
        in.OpenForLoading();
        ASSERT_EQ(copy->Import(&in), 1);
        EXPECT_EQ(copy->GetConnectSlotCount(), 5);
        EXPECT_EQ(copy->GetLogicOutCount(), 2);
        EXPECT_EQ(copy->GetConnectSlotSystem(4), FName("Logic"));
        EXPECT_EQ(copy->GetConnectSlotTagID(4), copy->FindTag(FName("LogicOut")));
        // The copy is removed so that the next pass can spawn its own at the same cell.
        copy->Destroy(1);
    }

    // Powered, the wire carries the running signal with mask 9.
    ZBWiiPart* socket = scene.Spawn("ZBWiiPowerSocket", 20, 30);
    auto* cable = static_cast<ZBWiiCable*>(scene.Spawn("ZBWiiCable", 22, 30));
    ASSERT_TRUE(socket && cable);
    BlowerScene::Join(socket, 0, cable, cable->GetPlugSlot());
    BlowerScene::Join(cable, cable->GetEndSlot(), blower, blower->GetCableSlot());
    scene.Start();
    // Several steps are run before the probe is read, since the signal has to pass from the
    // powered blower through the wire first.
    for (int i = 0; i < 5; i++) scene.Step();
    // The expected value holds the high state and the mask together, so a high signal with the
    // wrong mask fails too.
    EXPECT_EQ(probe->Seen(), (SignalSeen{true, 9u}));
    scene.Stop();
    // Destroying the blower takes the wire with it.
    wire->AddRef();
    blower->Destroy(1);
    EXPECT_TRUE(wire->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    wire->Release();
}

TEST(BlowerTest, HidingDestroysItsCableAndDestroyingItsWiresAndFreesItsEnds) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        BlowerScene scene;
        auto* blower = static_cast<B*>(scene.Place("ZBWiiBlower", 0.0f, 4.0f));
        auto* tube = scene.Place("ZBWiiTubeStraight", 2.0f, 4.0f);
        ASSERT_TRUE(blower && tube);
        scene.Join(blower, blower->GetTubeSlot2(), tube, tube->GetTubeSlot1());
        ZBWiiCable* cable = scene.Power(blower, 20, 30);
        ASSERT_NE(cable, nullptr);
        // The cable is destroyed in both passes and its flags are read afterwards, so the test
        // holds a reference until then.
        cable->AddRef();
        if (destroy) {
            // The blower's slots are read after it is destroyed, which needs a reference of the
            // test's own. The hidden blower stays alive and needs none.
            blower->AddRef();
            scene.level->DestroyEntity(blower, 1);
        } else {
            blower->Show(0);
        }
        EXPECT_TRUE(cable->GetEntityFlags() & FEntity::FLAG_DESTROYED);
        // The loop covers the tube ends and the output as well as the cable slot, so hiding must
        // empty them just as destroying does.
        for (int s = 0; s < blower->GetConnectSlotCount(); s++) {
            EXPECT_EQ(blower->GetConnectSlotPart(s), nullptr) << s;
        }
        // The other side of the join is checked too, since a tube that kept its pointer would
        // refer to a blower that is hidden or gone.
        EXPECT_EQ(tube->GetConnectSlotPart(tube->GetTubeSlot1()), nullptr);
        EXPECT_EQ(tube->GetConnectSlotState(tube->GetTubeSlot1()), ZBWiiPart::SLOT_FREE);
        cable->Release();
        // This matches the AddRef made only in the destroying pass. Releasing in the hidden pass
        // as well would drop a reference that the test does not own.
        if (destroy) blower->Release();
    }
}

}  // namespace zbwiiblowertest
