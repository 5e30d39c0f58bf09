// The lightning arrester from the disc's storage: how it is built; its
// output following the strikes tick by tick; which of several receivers a
// source strikes (reach, the cheaper path, a hidden arrester); hiding and
// destroying with wires; a laser beam reflected by its ball; the level
// record in both byte orders and damaged; two runs alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/name.h"
#include "game/parts/zbwiilightningarrester.h"
#include "game/systems/zbwiilightningvalue.h"
#include "lightningscene.h"

namespace zbwiilightningarrestertest {

using namespace lightningscene;
using A = ZBWiiLightningArrester;
using V = ZBWiiSystemValue;

A* Arrester(LightningScene& scene, uint32_t x, uint32_t y) { return static_cast<A*>(scene.Spawn("ZBWiiLightningArrester", x, y)); }
bool High(A* arrester, int output = 0) { return ZBWiiSignalSteps::IsHigh(arrester->GetLogicOut(output)); }
bool Struck(A* arrester) { return (arrester->GetLightningReceiver()->GetShapeFlags() & V::SHAPE_REACHED) != 0; }

// ---- built from the disc ---------------------------------------------------------------

TEST(LightningArresterTest, ANewArresterHasItsReceiverOutputMirrorAndSettings) {
    LightningScene scene;
    A* arrester = Arrester(scene, 32, 8);
    ASSERT_NE(arrester, nullptr);
    EXPECT_NE(arrester->GetDescription(), nullptr);
    EXPECT_TRUE(arrester->GetEntityFlags() & FEntity::FLAG_STATIC);
    // Unlike the signal parts, it keeps its highlighter outside the editor.
    EXPECT_TRUE(arrester->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
    EXPECT_EQ(arrester->GetHighlight().Offset.y, 0.0f);
    EXPECT_EQ(arrester->GetHighlight().Scale.x, 0.6f);
    EXPECT_EQ(arrester->GetHighlight().Scale.y, 0.8f);
    // One slot: the first "Logic" output at the "LogicOut" tag.
    ASSERT_EQ(arrester->GetConnectSlotCount(), 1);
    EXPECT_EQ(arrester->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(arrester->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_GE(arrester->GetLogicOutTag(), 0);
    EXPECT_EQ(arrester->GetConnectSlotTagID(0), arrester->GetLogicOutTag());
    EXPECT_EQ(arrester->GetLogicOutCount(), 1);
    // The lightning value: one active receiver at the "Lightning" tag, no source.
    ZBWiiLightningValue* value = arrester->GetLightningValue();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(arrester->GetSystemValue(FName("LightningSystem")), value);
    EXPECT_EQ(value->GetSourceShapeCount(), 0);
    ASSERT_EQ(value->GetReceiverShapeCount(), 1);
    EXPECT_EQ(value->GetReceiverShape(0), arrester->GetLightningReceiver());
    EXPECT_EQ(arrester->GetLightningReceiver()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    // Placed where the run finds the part.
    scene.Start();
    const FVector3 tag = TagPoint(arrester, "Lightning");
    const FVector3 at = Origin(arrester->GetLightningReceiver()->GetTransform());
    EXPECT_NEAR(at.x, tag.x, 1e-5f);
    EXPECT_NEAR(at.y, tag.y, 1e-5f);
    EXPECT_GT(tag.y, arrester->GetPosition().y);
    scene.Stop();
    // The mirror: switched on, the single body, the circle "Circle01".
    ZBWiiLaserValue* laser = arrester->GetLaserValue();
    ASSERT_NE(laser, nullptr);
    EXPECT_EQ(arrester->GetSystemValue(FName("LaserSystem")), laser);
    ASSERT_EQ(laser->GetReceiverShapeCount(), 1);
    EXPECT_EQ(laser->GetReceiverShape(0), arrester->GetMirror());
    EXPECT_EQ(arrester->GetMirror()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE | V::SHAPE_REACHED));
    EXPECT_EQ(arrester->GetMirror()->GetBoneID(), -1);
    EXPECT_EQ(arrester->GetMirrorShape(), 0);
    EXPECT_EQ(arrester->GetMirror()->GetShapeID(), 0);
    // No electricity, fire or sound of its own; no logic part.
    EXPECT_EQ(arrester->GetSystemValue(FName("ElectricitySystem")), nullptr);
    EXPECT_EQ(arrester->GetSystemValue(FName("FireSystem")), nullptr);
    EXPECT_FALSE(arrester->IsLogicPart());
    // "Loose" only; never turned.
    arrester->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(arrester->GetCustomizeValue(FName("Loose")), 1);
    EXPECT_TRUE(arrester->IsLoose());
    arrester->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{0});
    EXPECT_EQ(arrester->GetCustomizeValue(FName("Loose")), 0);
    arrester->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    EXPECT_EQ(arrester->GetCustomizeValue(FName("Color")), 0);
    arrester->RotateToGrid(3);
    arrester->RotateTo(1.0f);
    EXPECT_EQ(arrester->GetRotationStep(), 0u);
}

// ---- strikes ----------------------------------------------------------------------------

TEST(LightningArresterTest, TheOutputIsHighExactlyInTheTicksOfAStrike) {
    LightningScene scene;
    A* arrester = Arrester(scene, 32, 8);
    ASSERT_NE(arrester, nullptr);
    const FVector3 target = TagPoint(arrester, "Lightning");
    Source source = scene.MakeSource(target.x - 3.0f, target.y, false);
    // The source's switch for each step. The parts tick before the
    // systems: each tick's output shows the strike the last step left on
    // the receiver.
    const bool striking[] = {false, true, false, false, true, true, true, false, true};
    std::vector<bool> outputs, struck;
    scene.Start();
    // A struck bit left over is gone at the start.
    EXPECT_FALSE(Struck(arrester));
    for (int step = 0; step < int(sizeof striking); step++) {
        source.Strike(striking[step]);
        scene.Step();
        outputs.push_back(High(arrester));
        EXPECT_EQ(Struck(arrester), striking[step]) << step;
        EXPECT_EQ(ZBWiiSignalSteps::MaskOf(arrester->GetLogicOut(0)), 0u) << step;
        if (step > 0) {
            EXPECT_EQ(outputs[size_t(step)], struck.back()) << step;
        }
        struck.push_back(Struck(arrester));
    }
    // High in as many ticks as there were strikes before the last step,
    // never two ticks on a single one.
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), true), 4);
    EXPECT_FALSE(outputs[3]);
    // Stopped in a struck tick: the output low, the struck bit kept until the next start.
    scene.Stop();
    EXPECT_FALSE(High(arrester));
    EXPECT_TRUE(Struck(arrester));
    scene.Start();
    EXPECT_FALSE(Struck(arrester));
    EXPECT_EQ(arrester->GetLightningReceiver()->GetShapeFlags() & V::SHAPE_ACTIVE, uint32_t(V::SHAPE_ACTIVE));
    scene.Stop();
}

TEST(LightningArresterTest, ASourceStrikesOnlyTheCheapestVisibleArresterInReach) {
    // Arresters placed along x from the source at the given distances (0:
    // none); which are struck in a run; the first one hidden.
    const struct {
        const char* what;
        float near, far;
        bool hideNear;
        bool nearStruck, farStruck;
    } cases[] = {
        {"at 4.5, cost 20.25", 4.5f, 0.0f, false, true, false},
        {"at 4.75, cost 22.56", 4.75f, 0.0f, false, false, false},
        {"at 3 and 4: the nearer", 3.0f, 4.0f, false, true, false},
        {"at 3 hidden and 4: the farther", 3.0f, 4.0f, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LightningScene scene;
        // Cells are a quarter unit: the source at x -4, the arresters to its right.
        A* near = Arrester(scene, uint32_t(16 + c.near * 4.0f), 8);
        A* far = c.far > 0.0f ? Arrester(scene, uint32_t(16 + c.far * 4.0f), 8) : nullptr;
        ASSERT_NE(near, nullptr);
        const FVector3 target = TagPoint(near, "Lightning");
        Source source = scene.MakeSource(target.x - c.near, target.y);
        if (c.hideNear) {
            near->Show(0);
            // A hidden arrester leaves its outputs as they were.
            ZBWiiSignalSteps::SetOutputs(near, true, 0);
        }
        scene.Start();
        for (int step = 0; step < 3; step++) {
            scene.Step();
            EXPECT_EQ(Struck(near), c.nearStruck) << step;
            if (far) {
                EXPECT_EQ(Struck(far), c.farStruck) << step;
            }
            // The outputs follow from the second tick (the strike comes after the first).
            if (step == 0) continue;
            EXPECT_EQ(High(near), c.nearStruck || c.hideNear) << step;
            if (far) {
                EXPECT_EQ(High(far), c.farStruck) << step;
            }
        }
        // The bolt's fire lies on the source while a strike goes on.
        EXPECT_EQ(source.fire->GetSourceShapeCount() > 0, c.nearStruck || c.farStruck);
        scene.Stop();
    }
}

// ---- hiding and destroying ---------------------------------------------------------------

TEST(LightningArresterTest, HidingLeavesTheWiresAndDestroyingTakesThemAndFreesEveryOutput) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        LightningScene scene;
        A* arrester = Arrester(scene, 32, 8);
        ASSERT_NE(arrester, nullptr);
        ZBWiiTestLogicPart* first = scene.Probe(40, 8);
        ZBWiiTestLogicPart* second = scene.Probe(40, 12);
        ZBWiiLogicWire* a = scene.Wire(arrester, 0, first, 0, 36, 8);
        ZBWiiLogicWire* b = scene.Wire(arrester, 1, second, 0, 36, 12);
        ASSERT_EQ(arrester->GetConnectSlotCount(), 3);
        EXPECT_EQ(arrester->GetLogicOutCount(), 3);
        if (destroy) {
            arrester->Destroy(0);
        } else {
            arrester->Show(0);
        }
        EXPECT_EQ(IsDestroyed(a), destroy);
        EXPECT_EQ(IsDestroyed(b), destroy);
        for (int s = 0; s < arrester->GetConnectSlotCount(); s++) {
            EXPECT_EQ(arrester->GetConnectSlotPart(s) != nullptr, !destroy && s < 2) << s;
            if (destroy) {
                EXPECT_EQ(arrester->GetConnectSlotState(s), uint32_t(ZBWiiPart::SLOT_FREE)) << s;
            }
        }
        // The far ends no longer hold the wires of a destroyed arrester.
        EXPECT_EQ(a->GetConnectSlotPart(0) != nullptr, !destroy);
    }
}

// ---- the laser mirror ---------------------------------------------------------------------

TEST(LightningArresterTest, ALaserBeamIsReflectedByTheBallAndEndsOnTheFoot) {
    const struct {
        const char* what;
        float height;  // of the beam above the ball's centre
        bool reflected;
    } cases[] = {
        {"on the ball", 0.0f, true},
        {"on the foot", -0.525f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LightningScene scene;
        A* arrester = Arrester(scene, 32, 8);
        ASSERT_NE(arrester, nullptr);
        const FVector3 ball = TagPoint(arrester, "Lightning");
        // Fired along x from 3 units to the left.
        ZBWiiLaserValue::Emitter* emitter = scene.Laser(ball.x - 3.0f, ball.y + c.height, 0.0f);
        scene.Start();
        emitter->PathPoints.Empty(0);
        scene.Step();
        ASSERT_GE(emitter->PathPoints.GetCount(), 2);
        const FVector3 hit = emitter->PathPoints[1];
        EXPECT_LT(hit.x, ball.x);
        EXPECT_GT(hit.x, ball.x - 0.7f);
        EXPECT_EQ(emitter->PathPoints.GetCount() >= 3, c.reflected) << emitter->PathPoints.GetCount();
        if (c.reflected) {
            // Straight back along the beam.
            EXPECT_LT(emitter->PathPoints[2].x, hit.x);
            EXPECT_NEAR(emitter->PathPoints[2].y, ball.y, 0.05f);
        }
        scene.Stop();
    }
}

// ---- the level record ---------------------------------------------------------------------

TEST(LightningArresterTest, TheRecordIsTheBaseAndTheConnectorsInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        LightningScene scene;
        A* arrester = Arrester(scene, 20, 9);
        ASSERT_NE(arrester, nullptr);
        EXPECT_EQ(RecordOf(arrester, little), Join({{20, 9}, U16(0x4, little), U16(0, little)}));
        // A wire on the output adds a second, free one: one extra connector.
        ZBWiiTestLogicPart* probe = scene.Probe(30, 9);
        scene.Wire(arrester, 0, probe, 0, 25, 9);
        const std::vector<uint8_t> bytes = Join({{20, 9}, U16(0x4, little), U16(1, little), {0x01}});
        EXPECT_EQ(RecordOf(arrester, little), bytes);
        A* copy = Arrester(scene, 2, 2);
        ASSERT_EQ(Read(copy, bytes, little), 1);
        EXPECT_EQ(copy->GetConnectSlotCount(), 2);
        EXPECT_EQ(copy->GetLogicOutCount(), 2);
        EXPECT_EQ(copy->GetConnectSlotTagID(1), copy->GetLogicOutTag());
        EXPECT_TRUE(copy->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
        EXPECT_EQ(RecordOf(copy, little), bytes);
    }
}

TEST(LightningArresterTest, DamagedRecordsFailOrSkipWithoutHarm) {
    LightningScene scene;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int answer;
        int slots;
    } cases[] = {
        {"no tail", {20, 9, 0x04, 0x00}, 0, 1},
        {"tail cut in its count", {20, 9, 0x04, 0x00, 0x01}, 0, 1},
        {"two codes promised, one given", {20, 9, 0x04, 0x00, 0x02, 0x00, 0x01}, 0, 1},
        {"0xFFFF extra connectors", {20, 9, 0x04, 0x00, 0xFF, 0xFF, 0x01}, 0, 1},
        {"input and info codes skipped", {20, 9, 0x04, 0x00, 0x04, 0x00, 0x02, 0x11, 0x12, 0x01}, 1, 2},
        {"unknown codes skipped", {20, 9, 0x04, 0x00, 0x02, 0x00, 0x07, 0x00}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        A* arrester = Arrester(scene, 20, 9);
        ASSERT_NE(arrester, nullptr);
        EXPECT_EQ(Read(arrester, c.bytes, true), c.answer);
        EXPECT_EQ(arrester->GetConnectSlotCount(), c.slots);
        EXPECT_EQ(arrester->GetLogicOutCount(), c.slots);
    }
}

// ---- two runs --------------------------------------------------------------------------------

TEST(LightningArresterTest, TwoRunsAndASecondProcessTraceAlike) {
    LightningScene scene;
    A* near = Arrester(scene, 28, 8);
    A* far = Arrester(scene, 36, 8);
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    const FVector3 target = TagPoint(near, "Lightning");
    Source source = scene.MakeSource(target.x - 2.0f, target.y, false);
    // The near one struck in even steps, then the source off; the far one never.
    scene.before = [&](int step) { source.Strike(step < 6 && step % 2 == 0); };
    scene.after = [&](PartTraceRow& row) {
        row.Add(near->GetLightningReceiver()->GetShapeFlags());
        row.Add(far->GetLightningReceiver()->GetShapeFlags());
        row.Add(int32_t(source.fire->GetSourceShapeCount()));
    };
    const PartTrace first = scene.Run(10);
    if (PartScene::HandedToParent(first)) return;
    int highs = 0;
    for (const auto& row : first.rows) highs += int(row[row.size() - 3] & V::SHAPE_REACHED ? 1 : 0);
    EXPECT_EQ(highs, 3);
    const PartTrace second = scene.Run(10);
    EXPECT_TRUE(first == second) << first.Difference(second);
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_TRUE(first == other) << first.Difference(other);
}

}  // namespace zbwiilightningarrestertest
