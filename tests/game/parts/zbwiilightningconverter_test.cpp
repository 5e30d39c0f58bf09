// The lightning converter from the disc's storage: how it is built (the
// rotors at rest until the first start); the power law on strikes tick by
// tick with its sparks, sound and outputs; the rotor ramps over 100 ticks;
// a powered lightning generator striking the cheaper of a converter and an
// arrester, the struck converter lighting a bulb through a cable; hiding and
// destroying; a laser beam reflected by its body; the level record; two runs
// alike.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/skeleton.h"
#include "engine/particles/particleemitter.h"
#include "game/parts/zbwiilightbulb.h"
#include "game/parts/zbwiilightningarrester.h"
#include "game/parts/zbwiilightningconverter.h"
#include "game/parts/zbwiilightninggenerator.h"
#include "game/parts/zbwiipowersocket.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilightningvalue.h"
#include "lightningscene.h"
#include "support/modules/testdevices.h"

namespace zbwiilightningconvertertest {

using namespace lightningscene;
using C = ZBWiiLightningConverter;
using G = ZBWiiLightningGenerator;
using A = ZBWiiLightningArrester;
using V = ZBWiiSystemValue;

C* Converter(LightningScene& scene, uint32_t x, uint32_t y) {
    return static_cast<C*>(scene.Spawn("ZBWiiLightningConverter", x, y));
}
bool High(C* converter) { return ZBWiiSignalSteps::IsHigh(converter->GetLogicOut(0)); }
bool CurrentPlaying(LightningScene& scene, C* converter) {
    const int voice = converter->GetCurrentSample().Voice;
    return voice >= 0 && scene.Sound()->IsPlaying(voice);
}
// The rotor bone's own transform in the instance's current skeleton.
FMatrix4 RotorPose(C* converter, int32_t bone) {
    return ZBWiiSkeletalDevice::BoneLocal(ZBWiiSkeletalDevice::CurrentSkeleton(converter), bone);
}
// The expected pose: the turn about y by the angle, then the rest.
FMatrix4 Expected(float angle, const FMatrix4& rest) {
    FMatrix4 turn, pose;
    FtMatrixRotationY(&turn, angle);
    FtMatrixMultiply(&pose, &turn, &rest);
    return pose;
}
void ExpectMatrix(const FMatrix4& a, const FMatrix4& b) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << "," << c;
    }
}

// ---- built from the disc ---------------------------------------------------------------

TEST(LightningConverterTest, ANewConverterHasItsSlotsValuesRotorsAndMirror) {
    LightningScene scene;
    C* converter = Converter(scene, 32, 8);
    ASSERT_NE(converter, nullptr);
    EXPECT_NE(converter->GetDescription(), nullptr);
    EXPECT_EQ(converter->GetPowerState(), -1);
    EXPECT_TRUE(converter->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(converter->GetEntityFlags() & FEntity::FLAG_LOCK_TICK);
    EXPECT_TRUE(converter->GetEntityPhysicsFlags() & FEntity::PHYSICS_DEVICE_0x100);
    EXPECT_TRUE(converter->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
    EXPECT_EQ(converter->GetHighlight().Offset.x, -0.1f);
    EXPECT_EQ(converter->GetHighlight().Scale.y, 1.3f);
    // Slots: the "Cable" output at its tag, then the first "Logic" output.
    ASSERT_EQ(converter->GetConnectSlotCount(), 2);
    EXPECT_EQ(converter->GetCableSlot(), 0);
    EXPECT_EQ(converter->GetConnectSlotSystem(0), FName("Cable"));
    EXPECT_EQ(converter->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(converter->GetConnectSlotTagID(0), converter->GetModel()->FindTag(FName("Cable")));
    EXPECT_EQ(converter->GetConnectSlotSystem(1), FName("Logic"));
    // The receiver at the "Lightning" tag, active; the source at level 0.
    ZBWiiLightningValue* lightning = converter->GetLightningValue();
    ASSERT_NE(lightning, nullptr);
    EXPECT_EQ(converter->GetSystemValue(FName("LightningSystem")), lightning);
    EXPECT_EQ(lightning->GetSourceShapeCount(), 0);
    ASSERT_EQ(lightning->GetReceiverShapeCount(), 1);
    EXPECT_EQ(converter->GetLightningReceiver()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    // The rotors rest at -1 until the first start sets them to 0.
    EXPECT_EQ(converter->GetRotor1Angle(), C::REST_ANGLE);
    EXPECT_EQ(converter->GetRotor2Angle(), C::REST_ANGLE);
    scene.Start();
    const FVector3 tag = TagPoint(converter, "Lightning");
    const FVector3 at = Origin(converter->GetLightningReceiver()->GetTransform());
    EXPECT_NEAR(at.x, tag.x, 1e-5f);
    EXPECT_NEAR(at.y, tag.y, 1e-5f);
    scene.Stop();
    EXPECT_EQ(converter->GetRotor1Angle(), 0.0f);
    ASSERT_NE(converter->GetElectricityValue(), nullptr);
    ASSERT_EQ(converter->GetElectricityValue()->GetSourceShapeCount(), 1);
    EXPECT_EQ(converter->GetElectricityValue()->GetReceiverShapeCount(), 0);
    ASSERT_NE(converter->GetSourceData(), nullptr);
    EXPECT_EQ(converter->GetSourceData()->Level, 0.0f);
    // Sound, sparks, rotors at rest until the first start.
    EXPECT_EQ(converter->GetCurrentSample().PlayFlags & 1, 1);
    ASSERT_NE(converter->GetConverterEmitter(), nullptr);
    EXPECT_FALSE(converter->GetConverterEmitter()->IsEnabled());
    EXPECT_NEAR(converter->GetEmitterPosition().y, 0.12f, 1e-6f);
    ASSERT_NE(converter->GetSkeleton(), nullptr);
    EXPECT_GT(converter->GetRotorBone1(), 0);
    EXPECT_GT(converter->GetRotorBone2(), 0);
    // The mirror on body 0's "Circle01".
    ASSERT_NE(converter->GetMirror(), nullptr);
    EXPECT_EQ(converter->GetSystemValue(FName("LaserSystem")), converter->GetLaserValue());
    EXPECT_EQ(converter->GetMirror()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE | V::SHAPE_REACHED));
    EXPECT_EQ(converter->GetMirror()->GetBoneID(), 0);
    EXPECT_EQ(converter->GetMirror()->GetShapeID(), 0);
    EXPECT_FALSE(converter->IsLogicPart());
    converter->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(converter->GetCustomizeValue(FName("Loose")), 1);
    EXPECT_EQ(converter->GetCustomizeValue(FName("Type")), 0);
}

// ---- the power law and the rotors ----------------------------------------------------------

TEST(LightningConverterTest, TheOutputFollowsTheStrikesAndTheRotorsRampOverAHundredTicks) {
    LightningScene scene;
    C* converter = Converter(scene, 32, 8);
    ASSERT_NE(converter, nullptr);
    const FVector3 target = TagPoint(converter, "Lightning");
    Source source = scene.MakeSource(target.x - 3.0f, target.y, false);
    scene.Start();
    EXPECT_EQ(converter->GetPowerState(), 0);
    EXPECT_EQ(converter->GetRotor1Angle(), 0.0f);
    // A single strike: 100 and high for exactly one tick, the tick after
    // the step that struck (the parts tick before the systems).
    const bool single[] = {false, true, false, false};
    bool before = false;
    for (size_t i = 0; i < sizeof single; i++) {
        SCOPED_TRACE(i);
        source.Strike(single[i]);
        scene.Step();
        EXPECT_EQ(converter->GetPowerState(), before ? 1 : 0);
        EXPECT_EQ(converter->GetSourceData()->Level, before ? 100.0f : 0.0f);
        EXPECT_EQ(High(converter), before);
        EXPECT_EQ(converter->GetConverterEmitter()->IsEnabled(), before);
        EXPECT_EQ(CurrentPlaying(scene, converter), before);
        EXPECT_EQ(ZBWiiSignalSteps::MaskOf(converter->GetLogicOut(0)), 0u);
        before = single[i];
    }
    scene.Stop();
    // Steady strikes: the rotors reach their tops after 100 ticks, turning
    // opposite ways; then they coast down in as many.
    scene.Start();
    source.Strike(true);
    scene.Step();  // struck
    scene.Step();  // switched on in this tick: the ramps start with the next
    float angle1 = converter->GetRotor1Angle(), angle2 = converter->GetRotor2Angle();
    // Each tick of the converter adds one ramp to each speed (up to its top)
    // and turns each rotor by its speed, the second the other way; a step of
    // the level in which the part was not ticked changes nothing.
    int ticks = 0, rampTicks = 0;
    for (int step = 0; step < 130; step++) {
        const float before1 = converter->GetRotor1Speed(), before2 = converter->GetRotor2Speed();
        scene.Step();
        ASSERT_EQ(converter->GetPowerState(), 1) << step;
        ASSERT_TRUE(converter->IsVisible()) << step;
        ASSERT_FALSE(converter->GetEntityFlags() & FEntity::FLAG_DESTROYED) << step;
        if (converter->GetRotor1Angle() == angle1) {
            EXPECT_EQ(converter->GetRotor1Speed(), before1) << step;
            continue;
        }
        ticks++;
        const float s1 = std::fmin(before1 + C::ROTOR1_RAMP, C::ROTOR1_TOP);
        const float s2 = std::fmin(before2 + C::ROTOR2_RAMP, C::ROTOR2_TOP);
        ASSERT_NEAR(converter->GetRotor1Speed(), s1, 1e-6f) << step;
        ASSERT_NEAR(converter->GetRotor2Speed(), s2, 1e-6f) << step;
        if (converter->GetRotor2Speed() > before2) rampTicks = ticks;
        EXPECT_NEAR(converter->GetRotor1Angle() - angle1, s1, 1e-5f) << step;
        EXPECT_NEAR(converter->GetRotor2Angle() - angle2, -s2, 1e-5f) << step;
        angle1 = converter->GetRotor1Angle();
        angle2 = converter->GetRotor2Angle();
    }
    EXPECT_GT(ticks, 110);
    EXPECT_NEAR(rampTicks, 100, 1);
    EXPECT_EQ(converter->GetRotor1Speed(), C::ROTOR1_TOP);
    // The bones show the angles over their rests.
    ExpectMatrix(RotorPose(converter, converter->GetRotorBone1()), Expected(angle1, converter->GetRotor1Rest()));
    ExpectMatrix(RotorPose(converter, converter->GetRotorBone2()), Expected(angle2, converter->GetRotor2Rest()));
    source.Strike(false);
    scene.Step();  // the last strike's tick
    scene.Step();  // switched off in this tick: the rotors coast from the next
    int coast = 0;
    for (int step = 0; step < 200 && converter->GetRotor2Speed() > 0.0f; step++) {
        const float before = converter->GetRotor2Speed();
        scene.Step();
        if (converter->GetRotor2Speed() < before) coast++;
        EXPECT_EQ(converter->GetSourceData()->Level, 0.0f);
    }
    EXPECT_NEAR(coast, 100, 1);
    EXPECT_EQ(converter->GetRotor1Speed(), 0.0f);
    scene.Stop();
    // Stopped: outputs low, struck bit clear, its own skeleton back.
    EXPECT_FALSE(High(converter));
    EXPECT_EQ(converter->GetLightningReceiver()->GetShapeFlags() & V::SHAPE_REACHED, 0u);
    EXPECT_EQ(ZBWiiSkeletalDevice::CurrentSkeleton(converter), converter->GetSkeleton());
}

TEST(LightningConverterTest, StoppedWhileOnItSwitchesOffAtItsNextTick) {
    LightningScene scene;
    C* converter = Converter(scene, 32, 8);
    ASSERT_NE(converter, nullptr);
    const FVector3 target = TagPoint(converter, "Lightning");
    scene.MakeSource(target.x - 3.0f, target.y);
    scene.Start();
    scene.Step();
    scene.Step();
    ASSERT_EQ(converter->GetPowerState(), 1);
    scene.Stop();
    EXPECT_FALSE(CurrentPlaying(scene, converter));
    EXPECT_FALSE(converter->GetConverterEmitter()->IsEnabled());
    // The next tick finds no strike.
    converter->Tick(1.0f / 60.0f, nullptr, 0);
    EXPECT_EQ(converter->GetPowerState(), 0);
    EXPECT_EQ(converter->GetSourceData()->Level, 0.0f);
}

// ---- a lightning network -------------------------------------------------------------------

TEST(LightningConverterTest, AStruckConverterLightsABulbAndOnlyTheCheaperReceiverIsStruck) {
    // The converter and the arrester at these distances from the generator.
    const struct {
        const char* what;
        float converter, arrester;
        bool lit;
    } cases[] = {
        {"converter at 3, arrester at 4", 3.0f, 4.0f, true},
        {"converter at 4, arrester at 3", 4.0f, 3.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LightningScene scene;
        auto* generator = static_cast<G*>(scene.Spawn("ZBWiiLightningGenerator", 24, 20));
        ASSERT_NE(generator, nullptr);
        auto* socket = static_cast<ZBWiiPowerSocket*>(scene.Spawn("ZBWiiPowerSocket", 12, 20));
        scene.Cable(socket, socket->GetCableSlot(), generator, generator->GetCableSlot(), 16, 20);
        const FVector3 sphere = TagPoint(generator, "Lightning");
        // Level with the sphere to its right (converter) and left (arrester).
        C* converter = Converter(scene, 0, 0);
        const FVector3 dome = TagPoint(converter, "Lightning");
        converter->SetPosition(converter->GetPosition() + FVector3(sphere.x + c.converter - dome.x, sphere.y - dome.y, 0.0f));
        converter->UpdateTransform();
        A* arrester = static_cast<A*>(scene.Spawn("ZBWiiLightningArrester", 0, 0));
        const FVector3 ball = TagPoint(arrester, "Lightning");
        arrester->SetPosition(arrester->GetPosition() + FVector3(sphere.x - c.arrester - ball.x, sphere.y - ball.y, 0.0f));
        arrester->UpdateTransform();
        EXPECT_NEAR(TagPoint(converter, "Lightning").x - sphere.x, c.converter, 1e-4f);
        EXPECT_NEAR(sphere.x - TagPoint(arrester, "Lightning").x, c.arrester, 1e-4f);
        auto* bulb = static_cast<ZBWiiLightBulb*>(scene.Spawn("ZBWiiLightBulb", 60, 8));
        ASSERT_NE(bulb, nullptr);
        scene.Cable(converter, converter->GetCableSlot(), bulb, 0, 50, 8);
        scene.Start();
        for (int step = 0; step < 6; step++) scene.Step();
        EXPECT_EQ(converter->GetPowerState() == 1, c.lit);
        EXPECT_EQ(ZBWiiSignalSteps::IsHigh(arrester->GetLogicOut(0)), !c.lit);
        EXPECT_EQ(bulb->GetLampState(), c.lit ? 1 : 0);
        scene.Stop();
    }
}

// ---- hiding and destroying ---------------------------------------------------------------

TEST(LightningConverterTest, HidingLetsTheCableGoAndDestroyingTakesOnlyTheWires) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        LightningScene scene;
        C* converter = Converter(scene, 16, 12);
        ASSERT_NE(converter, nullptr);
        auto* bulb = static_cast<ZBWiiLightBulb*>(scene.Spawn("ZBWiiLightBulb", 40, 12));
        ZBWiiCable* cable = scene.Cable(converter, converter->GetCableSlot(), bulb, 0, 28, 12);
        ZBWiiTestLogicPart* probe = scene.Probe(30, 20);
        ZBWiiLogicWire* wire = scene.Wire(converter, 1, probe, 0, 24, 20);
        if (destroy) {
            converter->Destroy(0);
        } else {
            converter->Show(0);
        }
        EXPECT_FALSE(IsDestroyed(cable));
        EXPECT_EQ(cable->GetConnectSlotPart(cable->GetPlugSlot()), nullptr);
        EXPECT_EQ(converter->GetConnectSlotPart(converter->GetCableSlot()), nullptr);
        EXPECT_EQ(IsDestroyed(wire), destroy);
        EXPECT_EQ(converter->GetConnectSlotPart(1) != nullptr, !destroy);
    }
}

// ---- the laser mirror ----------------------------------------------------------------------

TEST(LightningConverterTest, ALaserBeamIsReflectedByItsBody) {
    LightningScene scene;
    C* converter = Converter(scene, 32, 8);
    ASSERT_NE(converter, nullptr);
    // The circle's centre: 0.35 below and 0.1 left of the part's origin.
    const FVector3 centre = converter->GetPosition() + FVector3(-0.1f, -0.35f, 0.0f);
    ZBWiiLaserValue::Emitter* emitter = scene.Laser(centre.x + 3.0f, centre.y, 180.0f);
    scene.Start();
    emitter->PathPoints.Empty(0);
    scene.Step();
    ASSERT_GE(emitter->PathPoints.GetCount(), 3);
    EXPECT_NEAR(emitter->PathPoints[1].x, centre.x + 0.3f, 0.02f);
    EXPECT_GT(emitter->PathPoints[2].x, emitter->PathPoints[1].x);
    scene.Stop();
}

// ---- the level record ---------------------------------------------------------------------

TEST(LightningConverterTest, TheRecordIsTheBaseAndTheConnectors) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        LightningScene scene;
        C* converter = Converter(scene, 20, 9);
        ASSERT_NE(converter, nullptr);
        EXPECT_EQ(RecordOf(converter, little), Join({{20, 9}, U16(0x4, little), U16(0, little)}));
        ZBWiiTestLogicPart* probe = scene.Probe(30, 9);
        scene.Wire(converter, 1, probe, 0, 25, 9);
        const std::vector<uint8_t> bytes = Join({{20, 9}, U16(0x4, little), U16(1, little), {0x01}});
        EXPECT_EQ(RecordOf(converter, little), bytes);
        C* copy = Converter(scene, 2, 2);
        ASSERT_EQ(Read(copy, bytes, little), 1);
        ASSERT_EQ(copy->GetConnectSlotCount(), 3);
        EXPECT_EQ(RecordOf(copy, little), bytes);
    }
    LightningScene scene;
    C* converter = Converter(scene, 20, 9);
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(Read(converter, {20, 9, 0x04}, true), 0);
    EXPECT_EQ(Read(converter, {20, 9, 0x04, 0x00, 0xFF, 0xFF, 0x01, 0x01}, true), 0);
}

// ---- two runs --------------------------------------------------------------------------------

TEST(LightningConverterTest, TwoRunsAndASecondProcessTraceAlike) {
    LightningScene scene;
    C* converter = Converter(scene, 32, 8);
    ASSERT_NE(converter, nullptr);
    const FVector3 target = TagPoint(converter, "Lightning");
    Source source = scene.MakeSource(target.x - 3.0f, target.y, false);
    scene.before = [&](int step) { source.Strike(step >= 3 && step < 40); };
    scene.after = [&](PartTraceRow& row) {
        row.Add(converter->GetPowerState());
        row.Add(converter->GetSourceData()->Level);
        row.Add(converter->GetRotor1Angle());
        row.Add(converter->GetRotor2Angle());
    };
    const PartTrace first = scene.Run(60);
    if (PartScene::HandedToParent(first)) return;
    const PartTrace second = scene.Run(60);
    EXPECT_TRUE(first == second) << first.Difference(second);
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_TRUE(first == other) << first.Difference(other);
}

}  // namespace zbwiilightningconvertertest
