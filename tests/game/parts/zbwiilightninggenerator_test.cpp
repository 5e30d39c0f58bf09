// The lightning generator from the disc's storage: how it is built; the
// power rule with its glow, bolt sound and outputs as a table over input
// levels; fed through a real cable, striking the cheaper of a converter-free
// pair of arresters, a pinball relay bringing a far one in reach, the fire
// of the bolt and its removal at the stop; unplugging; hiding and destroying
// with the cable and wires; a laser beam reflected by its sphere; the level
// record; two runs alike.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/name.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "game/parts/zbwiilightningarrester.h"
#include "game/parts/zbwiilightninggenerator.h"
#include "game/parts/zbwiipowersocket.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilightning.h"
#include "game/systems/zbwiilightningvalue.h"
#include "lightningscene.h"
#include "support/modules/testdevices.h"

namespace zbwiilightninggeneratortest {

using namespace lightningscene;
using G = ZBWiiLightningGenerator;
using A = ZBWiiLightningArrester;
using V = ZBWiiSystemValue;

G* Generator(LightningScene& scene, uint32_t x, uint32_t y) {
    return static_cast<G*>(scene.Spawn("ZBWiiLightningGenerator", x, y));
}
A* Arrester(LightningScene& scene, uint32_t x, uint32_t y) {
    return static_cast<A*>(scene.Spawn("ZBWiiLightningArrester", x, y));
}
bool Striking(G* generator) { return (generator->GetLightningSource()->GetShapeFlags() & V::SHAPE_REACHED) != 0; }
bool Struck(A* arrester) { return (arrester->GetLightningReceiver()->GetShapeFlags() & V::SHAPE_REACHED) != 0; }
bool BoltPlaying(LightningScene& scene, G* generator) {
    const int voice = generator->GetBoltSample().Voice;
    return voice >= 0 && scene.Sound()->IsPlaying(voice);
}
// A socket feeding the generator through a cable.
ZBWiiCable* Feed(LightningScene& scene, G* generator, uint32_t x, uint32_t y) {
    auto* socket = static_cast<ZBWiiPowerSocket*>(scene.Spawn("ZBWiiPowerSocket", x, y));
    if (!socket) return nullptr;
    return scene.Cable(socket, socket->GetCableSlot(), generator, generator->GetCableSlot(), x + 2, y);
}

// ---- built from the disc ---------------------------------------------------------------

TEST(LightningGeneratorTest, ANewGeneratorHasItsSlotsValuesGlowSoundAndMirror) {
    LightningScene scene;
    G* generator = Generator(scene, 32, 8);
    ASSERT_NE(generator, nullptr);
    EXPECT_NE(generator->GetDescription(), nullptr);
    EXPECT_EQ(generator->IsPowered(), 0);
    EXPECT_TRUE(generator->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(generator->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
    EXPECT_EQ(generator->GetHighlight().Offset.y, -0.4f);
    EXPECT_EQ(generator->GetHighlight().Scale.x, 0.8f);
    EXPECT_EQ(generator->GetHighlight().Scale.y, 1.2f);
    // Slots: the "Cable" input at its tag, then the first "Logic" output.
    ASSERT_EQ(generator->GetConnectSlotCount(), 2);
    EXPECT_EQ(generator->GetCableSlot(), 0);
    EXPECT_EQ(generator->GetConnectSlotSystem(0), FName("Cable"));
    EXPECT_EQ(generator->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(generator->GetConnectSlotExtra(0), -1);
    EXPECT_EQ(generator->GetConnectSlotTagID(0), generator->GetModel()->FindTag(FName("Cable")));
    EXPECT_EQ(generator->GetConnectSlotSystem(1), FName("Logic"));
    EXPECT_EQ(generator->GetConnectSlotType(1), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_GE(generator->GetLogicOutTag(), 0);
    // The lightning source: active, not striking, at the "Lightning" tag.
    ZBWiiLightningValue* lightning = generator->GetLightningValue();
    ASSERT_NE(lightning, nullptr);
    EXPECT_EQ(generator->GetSystemValue(FName("LightningSystem")), lightning);
    ASSERT_EQ(lightning->GetSourceShapeCount(), 1);
    EXPECT_EQ(lightning->GetReceiverShapeCount(), 0);
    EXPECT_EQ(generator->GetLightningSource()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    scene.Start();
    const FVector3 tag = TagPoint(generator, "Lightning");
    const FVector3 at = Origin(generator->GetLightningSource()->GetTransform());
    EXPECT_NEAR(at.x, tag.x, 1e-5f);
    EXPECT_NEAR(at.y, tag.y, 1e-5f);
    scene.Stop();
    // The electricity input, at level 0.
    ZBWiiElectricityValue* electricity = generator->GetElectricityValue();
    ASSERT_NE(electricity, nullptr);
    EXPECT_EQ(electricity->GetSourceShapeCount(), 0);
    ASSERT_EQ(electricity->GetReceiverShapeCount(), 1);
    ASSERT_NE(generator->GetInputData(), nullptr);
    EXPECT_EQ(generator->GetInputData()->Level, 0.0f);
    // The fire value holds its own active point, at the start of a run too.
    scene.Start();
    ZBWiiFireValue* fire = generator->GetFireValue();
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(generator->GetSystemValue(FName("FireSystem")), fire);
    ASSERT_EQ(fire->GetSourceShapeCount(), 1);
    EXPECT_EQ(fire->GetSourceShape(0), generator->GetFireShape());
    EXPECT_EQ(generator->GetFireShape()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    scene.Stop();
    // The bolt loops; the glow is a clone of the effect's emitter, off, at its stored place.
    EXPECT_NE(generator->GetBoltSample().Sound, nullptr);
    EXPECT_EQ(generator->GetBoltSample().PlayFlags & 1, 1);
    ASSERT_NE(generator->GetParticleSystem(), nullptr);
    ASSERT_NE(generator->GetGeneratorEmitter(), nullptr);
    EXPECT_FALSE(generator->GetGeneratorEmitter()->IsEnabled());
    EXPECT_NEAR(generator->GetEmitterPosition().y, -0.05f, 1e-6f);
    // The mirror on "Circle01" of the single body.
    ASSERT_NE(generator->GetMirror(), nullptr);
    EXPECT_EQ(generator->GetSystemValue(FName("LaserSystem")), generator->GetLaserValue());
    EXPECT_EQ(generator->GetMirror()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE | V::SHAPE_REACHED));
    EXPECT_EQ(generator->GetMirror()->GetBoneID(), -1);
    EXPECT_EQ(generator->GetMirror()->GetShapeID(), 0);
    EXPECT_FALSE(generator->IsLogicPart());
    generator->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(generator->GetCustomizeValue(FName("Loose")), 1);
    EXPECT_EQ(generator->GetCustomizeValue(FName("Color")), 0);
    generator->RotateToGrid(2);
    EXPECT_EQ(generator->GetRotationStep(), 0u);
}

// ---- the power rule ----------------------------------------------------------------------

TEST(LightningGeneratorTest, ThePowerRuleSwitchesSourceGlowSoundAndOutputs) {
    LightningScene scene;
    G* generator = Generator(scene, 32, 8);
    ASSERT_NE(generator, nullptr);
    FTestSoundDevice* sound = scene.Sound();
    // The input level delivered for each tick, and the state afterwards.
    const struct {
        float level;
        bool on;
    } rows[] = {
        {0.0f, false}, {10.0f, false}, {10.5f, true}, {10.0f, true}, {0.0f, false},
        {100.0f, true}, {NAN, true}, {9.9f, false}, {11.0f, true}, {200.0f, true},
    };
    scene.Start();
    bool wasOn = false;
    int soundStarts = 0;
    int lastVoice = -1;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        SCOPED_TRACE(i);
        const auto& r = rows[i];
        generator->GetInputData()->Level = r.level;
        scene.Step();
        EXPECT_EQ(generator->IsPowered(), r.on ? 1 : 0);
        EXPECT_EQ(Striking(generator), r.on);
        EXPECT_EQ(generator->GetGeneratorEmitter()->IsEnabled(), r.on);
        EXPECT_EQ(ZBWiiSignalSteps::IsHigh(generator->GetLogicOut(0)), r.on);
        EXPECT_EQ(ZBWiiSignalSteps::MaskOf(generator->GetLogicOut(0)), 0u);
        EXPECT_EQ(BoltPlaying(scene, generator), r.on);
        // The input is read and cleared every tick.
        EXPECT_EQ(generator->GetInputData()->Level, 0.0f);
        if (r.on) {
            const auto& channel = sound->m_Channels[size_t(generator->GetBoltSample().Voice)];
            EXPECT_EQ(channel.flags & 1u, 1u);
            EXPECT_NEAR(channel.volume, generator->GetBoltSample().Volume * G::BOLT_VOLUME, 1e-6f);
            if (!wasOn || generator->GetBoltSample().Voice != lastVoice) soundStarts++;
            lastVoice = generator->GetBoltSample().Voice;
        }
        wasOn = r.on;
    }
    // Started once per switch-on; a loop that ended is started again.
    EXPECT_EQ(soundStarts, 3);
    sound->FinishSound(lastVoice);
    generator->GetInputData()->Level = 50.0f;
    scene.Step();
    EXPECT_TRUE(BoltPlaying(scene, generator));
    // Stopped: off, silent, dark; the next start finds the source off.
    scene.Stop();
    EXPECT_EQ(generator->IsPowered(), 0);
    EXPECT_FALSE(BoltPlaying(scene, generator));
    EXPECT_FALSE(generator->GetGeneratorEmitter()->IsEnabled());
    EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(generator->GetLogicOut(0)));
    scene.Start();
    EXPECT_FALSE(Striking(generator));
    scene.Stop();
}

TEST(LightningGeneratorTest, AHiddenGeneratorNeitherSwitchesNorClearsItsInput) {
    LightningScene scene;
    G* generator = Generator(scene, 32, 8);
    ASSERT_NE(generator, nullptr);
    generator->Show(0);
    scene.Start();
    generator->GetInputData()->Level = 50.0f;
    scene.Step();
    EXPECT_EQ(generator->IsPowered(), 0);
    EXPECT_EQ(generator->GetInputData()->Level, 50.0f);
    scene.Stop();
}

// ---- striking through a real network -----------------------------------------------------

TEST(LightningGeneratorTest, APoweredGeneratorStrikesTheCheaperArresterAndBurnsAlongTheBolt) {
    // Arresters at these distances from the generator's sphere (0: none).
    const struct {
        const char* what;
        float first, second;
        bool firstStruck, secondStruck;
    } cases[] = {
        {"at 3 and 4: the nearer", 3.0f, 4.0f, true, false},
        {"at 4 and 3: the nearer", 4.0f, 3.0f, false, true},
        {"at 4.75 alone: out of reach", 4.75f, 0.0f, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LightningScene scene;
        G* generator = Generator(scene, 16, 12);
        ASSERT_NE(generator, nullptr);
        ASSERT_NE(Feed(scene, generator, 4, 12), nullptr);
        const FVector3 sphere = TagPoint(generator, "Lightning");
        // The arresters' ball sits 0.2 above their origin; put it level with the sphere.
        auto place = [&](float d) -> A* {
            if (d <= 0.0f) return nullptr;
            A* a = Arrester(scene, 16 + uint32_t(d * 4.0f), 12);
            const FVector3 ball = TagPoint(a, "Lightning");
            EXPECT_NEAR(ball.x - sphere.x, d, 1e-4f);
            a->SetPosition(a->GetPosition() + FVector3(0.0f, sphere.y - ball.y, 0.0f));
            a->UpdateTransform();
            return a;
        };
        A* first = place(c.first);
        A* second = place(c.second);
        scene.Start();
        // The parts tick before the systems: the socket's power arrives in
        // the first step, switches the generator on in the second, which
        // strikes from then on.
        scene.Step();
        EXPECT_EQ(generator->IsPowered(), 0);
        scene.Step();
        EXPECT_EQ(generator->IsPowered(), 1);
        for (int step = 0; step < 4; step++) {
            scene.Step();
            if (first) {
                EXPECT_EQ(Struck(first), c.firstStruck) << step;
            }
            if (second) {
                EXPECT_EQ(Struck(second), c.secondStruck) << step;
            }
        }
        // One fire rectangle per leg along the bolt, on the generator's fire value.
        ZBWiiFireValue* fire = generator->GetFireValue();
        const bool strike = c.firstStruck || c.secondStruck;
        ASSERT_EQ(fire->GetSourceShapeCount(), strike ? 1 : 0);
        if (strike) {
            const auto* rect = static_cast<const ZBWiiSystemValue::RectShape*>(fire->GetSourceShape(0));
            EXPECT_EQ(rect->GetType(), uint8_t(V::KIND_RECT));
            EXPECT_NEAR(rect->GetExtents().x, 0.5f * (c.firstStruck ? c.first : c.second), 1e-3f);
            EXPECT_NEAR(rect->GetExtents().y, 0.2f, 1e-6f);
            EXPECT_EQ(rect->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE | V::SHAPE_REACHED));
        }
        scene.Stop();
        // Nothing burns after the stop; the next run starts with the
        // generator's own point alone.
        for (int i = 0; i < fire->GetSourceShapeCount(); i++) {
            EXPECT_EQ(fire->GetSourceShape(i), generator->GetFireShape());
        }
        scene.Start();
        ASSERT_EQ(fire->GetSourceShapeCount(), 1);
        EXPECT_EQ(fire->GetSourceShape(0), generator->GetFireShape());
        scene.Stop();
    }
}

TEST(LightningGeneratorTest, APinballBringsAFarArresterInReach) {
    for (bool relay : {false, true}) {
        SCOPED_TRACE(relay ? "with a pinball between" : "alone");
        LightningScene scene;
        scene.UseDiscStorage("Parts/pinball.ovs");
        G* generator = Generator(scene, 8, 12);
        ASSERT_NE(generator, nullptr);
        ASSERT_NE(Feed(scene, generator, 0, 12), nullptr);
        // 6 units away: cost 36 directly, 2 x 9 x 0.9 + ... over a ball halfway.
        A* far = Arrester(scene, 8 + 24, 12);
        ASSERT_NE(far, nullptr);
        const FVector3 sphere = TagPoint(generator, "Lightning");
        const FVector3 ball = TagPoint(far, "Lightning");
        if (relay) {
            // The pinball rests on a block halfway, level with the two.
            const float mid = 0.5f * (sphere.x + ball.x);
            scene.Block(FVector2(mid, sphere.y - 0.7f), FVector2(0.5f, 0.5f));
            ZBWiiPart* pinball = scene.Spawn("ZBWiiPinball", 0, 0);
            ASSERT_NE(pinball, nullptr);
            pinball->MoveTo(FVector2(mid, sphere.y));
        }
        scene.Start();
        int struck = 0;
        for (int step = 0; step < 20; step++) {
            scene.Step();
            struck += Struck(far) ? 1 : 0;
        }
        if (relay) {
            EXPECT_GE(struck, 15);
            // Two legs, two fire rectangles.
            EXPECT_EQ(generator->GetFireValue()->GetSourceShapeCount(), 2);
        } else {
            EXPECT_EQ(struck, 0);
        }
        scene.Stop();
    }
}

TEST(LightningGeneratorTest, UnpluggingTheCableSwitchesItOff) {
    LightningScene scene;
    G* generator = Generator(scene, 16, 12);
    ASSERT_NE(generator, nullptr);
    ZBWiiCable* cable = Feed(scene, generator, 4, 12);
    ASSERT_NE(cable, nullptr);
    scene.Start();
    scene.Step();
    scene.Step();
    EXPECT_EQ(generator->IsPowered(), 1);
    const int end = cable->GetEndSlot();
    generator->Disconnect(generator->GetCableSlot());
    cable->Disconnect(end);
    // What the last step delivered is read first; nothing comes after it.
    scene.Step();
    EXPECT_EQ(generator->IsPowered(), 1);
    scene.Step();
    EXPECT_EQ(generator->IsPowered(), 0);
    EXPECT_FALSE(Striking(generator));
    EXPECT_FALSE(BoltPlaying(scene, generator));
    scene.Stop();
}

TEST(LightningGeneratorTest, TheBoltsAndTheGlowComeFromTheBuiltEffects) {
    LightningScene scene;
    G* generator = Generator(scene, 16, 12);
    ASSERT_NE(generator, nullptr);
    ASSERT_NE(Feed(scene, generator, 4, 12), nullptr);
    A* arrester = Arrester(scene, 28, 12);
    ASSERT_NE(arrester, nullptr);
    // The glow: the effect's generator emitter feeds a cluster of its own.
    FParticleSystem* sparks = generator->GetParticleSystem();
    ASSERT_NE(sparks, nullptr);
    ASSERT_NE(sparks->FindEmitter(FName("LightningGeneratorEmitter")), nullptr);
    ASSERT_NE(sparks->FindEmitter(FName("LightningConverterEmitter")), nullptr);
    EXPECT_FALSE(sparks->FindEmitter(FName("LightningGeneratorEmitter"))->IsEnabled());
    FParticleCluster* glow = sparks->FindCluster(FName("LightningGeneratorCluster"));
    ASSERT_NE(glow, nullptr);
    // A lightning system made now finds "LightningPSys" of the built storage.
    auto* system = static_cast<ZBWiiLightning*>(FObject::StaticConstructObject(
        ZBWiiLightning::StaticGetClass(), nullptr, FName::NONE, FName::NONE, ZBWiiLightning::FLAG_LOAD_AT_ONCE));
    ASSERT_NE(system, nullptr);
    FParticleSystem* bolts = system->GetParticleSystem();
    ASSERT_NE(bolts, nullptr);
    ASSERT_GE(bolts->GetClusterCount(), 1);
    FParticleCluster* first = bolts->GetCluster(0);
    EXPECT_EQ(first, bolts->FindCluster(FName("LightningBoltCluster")));
    scene.Start();
    system->Init(scene.game);
    system->Start(scene.level);
    const int buffer = scene.level->GetClusterIndex();
    for (int step = 0; step < 30; step++) {
        scene.Step();
        system->Tick(1.0f / 60.0f, 0);
    }
    // One leg: its particles in the first cluster.
    EXPECT_EQ(system->GetBoltCount(), 1);
    EXPECT_EQ(first->GetParticleCount(buffer), 5);
    EXPECT_TRUE(generator->GetGeneratorEmitter()->IsEnabled());
    system->Stop(scene.level);
    system->Exit();
    system->Release();
    scene.Stop();
    EXPECT_FALSE(generator->GetGeneratorEmitter()->IsEnabled());
}

// ---- hiding and destroying ---------------------------------------------------------------

TEST(LightningGeneratorTest, HidingDestroysTheCableAndDestroyingTakesCableAndWires) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        LightningScene scene;
        G* generator = Generator(scene, 16, 12);
        ASSERT_NE(generator, nullptr);
        ZBWiiCable* cable = Feed(scene, generator, 4, 12);
        ZBWiiTestLogicPart* probe = scene.Probe(30, 12);
        ZBWiiLogicWire* wire = scene.Wire(generator, 1, probe, 0, 24, 12);
        if (destroy) {
            generator->Destroy(0);
        } else {
            generator->Show(0);
        }
        EXPECT_TRUE(IsDestroyed(cable));
        EXPECT_EQ(IsDestroyed(wire), destroy);
        EXPECT_EQ(generator->GetConnectSlotPart(generator->GetCableSlot()), nullptr);
        EXPECT_EQ(generator->GetConnectSlotPart(1) != nullptr, !destroy);
    }
}

// ---- the laser mirror ----------------------------------------------------------------------

TEST(LightningGeneratorTest, ALaserBeamIsReflectedByTheSphere) {
    LightningScene scene;
    G* generator = Generator(scene, 32, 8);
    ASSERT_NE(generator, nullptr);
    const FVector3 sphere = TagPoint(generator, "Lightning");
    ZBWiiLaserValue::Emitter* emitter = scene.Laser(sphere.x + 3.0f, sphere.y, 180.0f);
    scene.Start();
    emitter->PathPoints.Empty(0);
    scene.Step();
    ASSERT_GE(emitter->PathPoints.GetCount(), 3);
    EXPECT_NEAR(emitter->PathPoints[1].x, sphere.x + 0.25f, 0.02f);
    EXPECT_GT(emitter->PathPoints[2].x, emitter->PathPoints[1].x);
    scene.Stop();
}

// ---- the level record ---------------------------------------------------------------------

TEST(LightningGeneratorTest, TheRecordIsTheBaseAndTheConnectors) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        LightningScene scene;
        G* generator = Generator(scene, 20, 9);
        ASSERT_NE(generator, nullptr);
        EXPECT_EQ(RecordOf(generator, little), Join({{20, 9}, U16(0x4, little), U16(0, little)}));
        ZBWiiTestLogicPart* probe = scene.Probe(30, 9);
        scene.Wire(generator, 1, probe, 0, 25, 9);
        const std::vector<uint8_t> bytes = Join({{20, 9}, U16(0x4, little), U16(1, little), {0x01}});
        EXPECT_EQ(RecordOf(generator, little), bytes);
        G* copy = Generator(scene, 2, 2);
        ASSERT_EQ(Read(copy, bytes, little), 1);
        ASSERT_EQ(copy->GetConnectSlotCount(), 3);
        EXPECT_EQ(copy->GetConnectSlotSystem(2), FName("Logic"));
        EXPECT_EQ(RecordOf(copy, little), bytes);
    }
    LightningScene scene;
    G* generator = Generator(scene, 20, 9);
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(Read(generator, {20, 9, 0x04, 0x00, 0x01}, true), 0);
    EXPECT_EQ(Read(generator, {20, 9, 0x04, 0x00, 0x05, 0x00, 0x01}, true), 0);
    // A tail cut short adds no connector.
    EXPECT_EQ(generator->GetConnectSlotCount(), 2);
}

// ---- two runs --------------------------------------------------------------------------------

TEST(LightningGeneratorTest, TwoRunsAndASecondProcessTraceAlike) {
    LightningScene scene;
    G* generator = Generator(scene, 16, 12);
    ASSERT_NE(generator, nullptr);
    ASSERT_NE(Feed(scene, generator, 4, 12), nullptr);
    A* arrester = Arrester(scene, 28, 12);
    ASSERT_NE(arrester, nullptr);
    scene.after = [&](PartTraceRow& row) {
        row.Add(generator->IsPowered());
        row.Add(generator->GetLightningSource()->GetShapeFlags());
        row.Add(arrester->GetLightningReceiver()->GetShapeFlags());
        row.Add(int32_t(generator->GetFireValue()->GetSourceShapeCount()));
    };
    const PartTrace first = scene.Run(12);
    if (PartScene::HandedToParent(first)) return;
    ASSERT_FALSE(first.rows.empty());
    EXPECT_TRUE(first.rows.back()[first.rows.back().size() - 2] & V::SHAPE_REACHED);
    const PartTrace second = scene.Run(12);
    EXPECT_TRUE(first == second) << first.Difference(second);
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_TRUE(first == other) << first.Difference(other);
}

}  // namespace zbwiilightninggeneratortest
