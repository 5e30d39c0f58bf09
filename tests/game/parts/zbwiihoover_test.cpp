// The vacuum cleaner from the disc's storage: how it is built and mirrored;
// a wall socket and cable powering it while a ball falls into its suction
// area (caught, shrunk towards the nozzle, destroyed with a one-step pulse,
// back after the run; two runs alike); an info wire from a crate filtering
// the pulse; power lost while swallowing; the parts it never catches; a
// report made twice; a candidate destroyed before the tick and two vacuum
// cleaners reaching one part; the body's morph palette over pulse phases
// with and without the gulp; hiding; the level record in both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/skeleton.h"
#include "engine/math/matrix4.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/zbwiiaxle.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiihoover.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiisignalsteps.h"
#include "support/game/partdouble.h"
#include "support/game/partjournal.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiihoovertest {

using H = ZBWiiHoover;
constexpr float kDt = 1.0f / 60.0f;

struct HooverScene : PartScene {
    HooverScene() {
        for (const char* path : {"Parts/hoover.ovs", "Parts/powersocket.ovs", "Parts/cable.ovs", "Parts/logicwire.ovs",
                                 "Parts/flipper.ovs", "Parts/axle.ovs", "Parts/electricmotor.ovs",
                                 "Parts/generator.ovs", "Parts/lasercannon.ovs", "Systems/electricity.ovs",
                                 "Parts/partscommon.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    H* Hoover(uint32_t x, uint32_t y) { return static_cast<H*>(Spawn("ZBWiiHoover", x, y)); }
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    ZBWiiCable* Power(H* hoover, uint32_t x, uint32_t y) {
        ZBWiiPart* socket = Spawn("ZBWiiPowerSocket", x, y + 12);
        auto* cable = static_cast<ZBWiiCable*>(Spawn("ZBWiiCable", x + 2, y + 6));
        if (!socket || !cable) return nullptr;
        Join(socket, 0, cable, cable->GetPlugSlot());
        Join(cable, cable->GetEndSlot(), hoover, hoover->GetCableSlot());
        return cable;
    }
    // Where the suction area lies in the level (the nozzle's mouth).
    static FVector2 Mouth(H* hoover) {
        hoover->UpdateTransform();
        FVector3 tag = hoover->GetWindTag();
        FVector3 world;
        FtVec3TransformCoord(&world, &tag, &hoover->GetTransform());
        return FVector2(world.x, world.y);
    }
};

bool OutputHigh(H* hoover) { return ZBWiiSignalSteps::IsHigh(hoover->GetLogicOut(0)); }
void Report(H* hoover, ZBWiiPart* other, uint32_t state = 1) {
    FPhysicsDevice::Trigger report;
    report.pOther = other;
    report.State = state;
    hoover->Trigger(nullptr, &report);
}
// One step with the level delivered at the hoover's "Cable" point.
void PoweredStep(HooverScene& scene, H* hoover, float level) {
    hoover->GetInputData()->Level = level;
    scene.Step(kDt);
}

// ---- built from the disc ---------------------------------------------------------------

TEST(HooverTest, ANewVacuumCleanerHasItsSlotsAndFlipMirrorsNozzleEmitterAndBody) {
    HooverScene scene;
    H* hoover = scene.Hoover(20, 20);
    ASSERT_NE(hoover, nullptr);
    EXPECT_NE(hoover->GetDescription(), nullptr);
    EXPECT_TRUE(hoover->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(hoover->GetEntityPhysicsFlags() & FEntity::PHYSICS_TRIGGER);
    EXPECT_EQ(hoover->GetRotationGridSize(), 15.0f);
    EXPECT_FALSE(hoover->IsRunning());
    EXPECT_EQ(hoover->GetPulseSpeed(), 1.0f);
    // "Cable" input, then the "Logic" output and the "Info" input.
    ASSERT_EQ(hoover->GetConnectSlotCount(), 3);
    EXPECT_EQ(hoover->GetConnectSlotSystem(0), FName("Cable"));
    EXPECT_EQ(hoover->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(hoover->GetConnectSlotSystem(1), FName("Logic"));
    EXPECT_EQ(hoover->GetConnectSlotType(1), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(hoover->GetConnectSlotSystem(2), FName("Info"));
    EXPECT_EQ(hoover->GetConnectSlotType(2), uint32_t(ZBWiiPart::SLOT_SOCKET));
    ASSERT_NE(hoover->GetSuckerEmitter(), nullptr);
    EXPECT_FALSE(hoover->GetSuckerEmitter()->IsEnabled());
    ASSERT_NE(hoover->GetAnimation(), nullptr);
    EXPECT_TRUE(hoover->GetAnimation()->ClipFlags & FAnimation::CLIP_CYCLE);
    EXPECT_EQ(hoover->GetDriveSample().PlayFlags & 1, 1);
    EXPECT_EQ(hoover->GetSuckSample().PlayFlags & 1, 1);
    ASSERT_GE(hoover->GetMirrorBone(), 0);
    ASSERT_GE(hoover->GetBodyPart2Mesh(), 0);
    auto* body = static_cast<FSkeletalModelInstance::SkeletalPart*>(
        hoover->GetModelInstance()->GetPart(0, hoover->GetBodyPart2Mesh()));
    EXPECT_EQ(body->GetMorphPaletteCount(), uint32_t(hoover->GetAnimation()->GetMorphCount()));
    EXPECT_EQ(hoover->GetAnimation()->GetMorphCount(), 2);
    // Nozzle and emitter on the left, mirrored to the right and back.
    EXPECT_NEAR(hoover->GetWindTag().x, -0.65f, 1e-5f);
    EXPECT_NEAR(hoover->GetEmitterRest().x, -0.95f, 1e-5f);
    for (int32_t flip : {1, 0, 5, 0}) {
        SCOPED_TRACE(flip);
        hoover->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{flip});
        const float side = flip ? 1.0f : -1.0f;
        EXPECT_EQ(hoover->GetCustomizeValue(FName("Flip")), flip ? 1 : 0);
        EXPECT_NEAR(hoover->GetWindTag().x, side * 0.65f, 1e-5f);
        EXPECT_NEAR(hoover->GetEmitterRest().x, side * 0.95f, 1e-5f);
        // The body's bone half a turn about y, or at rest.
        const FMatrix4 bone = hoover->GetSkeleton()->GetBone(hoover->GetMirrorBone())->Transform;
        EXPECT_NEAR(bone.m[0][0], side * -1.0f, 1e-5f);
        EXPECT_NEAR(bone.m[2][2], side * -1.0f, 1e-5f);
    }
}

// ---- swallowing on the physics device --------------------------------------------------

TEST(HooverTest, APoweredVacuumSwallowsABallThatFallsIntoItsSuctionAreaAndTheRunGivesItBack) {
    HooverScene scene;
    scene.Box();
    H* hoover = scene.Hoover(20, 20);
    ASSERT_NE(hoover, nullptr);
    ASSERT_NE(scene.Power(hoover, 20, 20), nullptr);
    const FVector2 mouth = HooverScene::Mouth(hoover);
    ZBWiiPart* ball = scene.LooseBall(FVector2(mouth.x - 0.2f, mouth.y + 1.5f), 0.15f);
    ASSERT_NE(ball, nullptr);
    const FVector3 placed = ball->GetPosition();
    // Row: the ball's state, share, scale and place, and the output.
    int caught = -1, gone = -1, pulses = 0;
    std::vector<float> remains;
    scene.after = [&](PartTraceRow& row) {
        const int step = scene.StepNumber();
        row.Add(int32_t(hoover->GetCandidateCount()));
        row.Add(int32_t(hoover->GetShrinkCount()));
        row.Add(uint32_t(OutputHigh(hoover)));
        if (hoover->GetShrinkCount() > 0) {
            const H::SShrinkPart& record = hoover->GetShrinkPart(0);
            row.Add(record.m_fRemain);
            if (caught < 0) caught = step;
            remains.push_back(record.m_fRemain);
            // The model shrinks towards a tenth while the ball glides to the nozzle.
            const float s = 0.9f * record.m_fRemain + 0.1f;
            EXPECT_NEAR(ball->GetModelOffset().m[0][0], s, 1e-5f) << step;
            EXPECT_NEAR(ball->GetModelOffset().m[1][1], s, 1e-5f) << step;
        }
        if (gone < 0 && IsDestroyed(ball)) gone = step;
        if (OutputHigh(hoover)) pulses++;
    };
    const PartTrace first = scene.Run(150);
    ASSERT_GE(caught, 0) << "the ball was never caught";
    ASSERT_GE(gone, caught);
    // Caught whole; less 4 dt a tick from the next, it is destroyed in the
    // tick its share reaches 0: the sixteenth (fifteen steps leave a crumb
    // of rounding).
    ASSERT_FALSE(remains.empty());
    EXPECT_EQ(remains.front(), 1.0f);
    EXPECT_EQ(gone - caught, 16);
    EXPECT_EQ(pulses, 1);
    // After the run the ball is back where it was, shown and whole.
    EXPECT_FALSE(IsDestroyed(ball));
    EXPECT_TRUE(ball->IsVisible());
    EXPECT_EQ(ball->GetPosition().x, placed.x);
    EXPECT_EQ(ball->GetPosition().y, placed.y);
    EXPECT_FALSE(hoover->IsRunning());
    EXPECT_EQ(hoover->GetShrinkCount(), 0);
    const PartTrace second = scene.Run(150);
    EXPECT_EQ(first, second) << first.Difference(second);
}

TEST(HooverTest, TheBallEndsAboveTheNozzleAndTheOutputPulsesForOneTickOnly) {
    HooverScene scene;
    H* hoover = scene.Hoover(20, 20);
    ZBWiiPart* ball = scene.LooseBall(FVector2(0.0f, 8.0f), 0.2f);
    ASSERT_TRUE(hoover && ball);
    scene.Start();
    PoweredStep(scene, hoover, 100.0f);
    EXPECT_TRUE(hoover->IsRunning());
    EXPECT_TRUE(hoover->GetSuckerEmitter()->IsEnabled());
    ASSERT_GE(hoover->GetDriveSample().Voice, 0);
    EXPECT_NEAR(scene.Sound()->m_Channels[hoover->GetDriveSample().Voice].volume, 0.08f, 1e-6f);
    Report(hoover, ball);
    ASSERT_EQ(hoover->GetCandidateCount(), 1);
    PoweredStep(scene, hoover, 100.0f);
    // Caught: out of the physics world (it no longer falls), the suck sound on.
    ASSERT_EQ(hoover->GetShrinkCount(), 1);
    const FVector3 start = hoover->GetShrinkPart(0).m_vStart;
    EXPECT_EQ(ball->GetPosition().y, start.y);
    EXPECT_EQ(hoover->GetCandidateCount(), 0);
    EXPECT_GE(hoover->GetSuckSample().Voice, 0);
    EXPECT_EQ(scene.Physics()->GetLinearVelocity(ball, -1).y, 0.0f);
    // The end point: 0.1 above the mouth along the part's up axis.
    const FVector3 mouth = hoover->GetWindPoint();
    EXPECT_EQ(hoover->GetShrinkPart(0).m_fRemain, 1.0f);
    float remain = 1.0f;
    for (int tick = 1; tick <= 16; tick++) {
        PoweredStep(scene, hoover, 100.0f);
        remain = std::max(remain - 4.0f * kDt, 0.0f);
        if (hoover->GetShrinkCount() > 0) {
            EXPECT_EQ(hoover->GetShrinkPart(0).m_fRemain, remain) << tick;
            const float t = 1.0f - remain;
            EXPECT_NEAR(ball->GetPosition().x, start.x + t * (mouth.x - start.x), 1e-4f) << tick;
            EXPECT_NEAR(ball->GetPosition().y, start.y + t * (mouth.y + 0.1f - start.y), 1e-4f) << tick;
            EXPECT_FALSE(OutputHigh(hoover)) << tick;
        } else {
            EXPECT_EQ(tick, 16);
            EXPECT_TRUE(IsDestroyed(ball));
            EXPECT_FALSE(ball->IsVisible());
            EXPECT_TRUE(OutputHigh(hoover));
            EXPECT_EQ(ZBWiiSignalSteps::MaskOf(hoover->GetLogicOut(0)), 0u);
            EXPECT_TRUE(hoover->IsGulping());
            EXPECT_LT(hoover->GetSuckSample().Voice, 0);
        }
    }
    PoweredStep(scene, hoover, 100.0f);
    EXPECT_FALSE(OutputHigh(hoover));
    scene.Stop();
}

TEST(HooverTest, AnInfoWireFromACrateLetsOnlyTheCratesSwallowPulse) {
    HooverScene scene;
    H* hoover = scene.Hoover(20, 20);
    ZBWiiPart* ball = scene.LooseBall(FVector2(-3.0f, 8.0f), 0.2f);
    ZBWiiPart* crate = scene.LooseBox(FVector2(3.0f, 8.0f), FVector2(0.2f, 0.2f));
    auto* wire = static_cast<ZBWiiLogicWire*>(scene.Spawn("ZBWiiLogicWire", 0, 0));
    ASSERT_TRUE(hoover && ball && crate && wire);
    // The wire from the crate to the info input.
    const int info = 2;
    wire->ConnectSlot(0, crate, -1, ZBWiiPart::SLOT_CONNECTED);
    wire->ConnectSlot(1, hoover, -1, ZBWiiPart::SLOT_CONNECTED);
    hoover->ConnectSlot(info, wire, -1, ZBWiiPart::SLOT_CONNECTED);
    scene.Start();
    ASSERT_EQ(hoover->GetWatchedCount(), 1);
    EXPECT_EQ(hoover->GetWatched(0), crate);
    for (ZBWiiPart* part : {ball, crate}) {
        SCOPED_TRACE(part == ball ? "ball" : "crate");
        PoweredStep(scene, hoover, 100.0f);
        Report(hoover, part);
        bool pulsed = false;
        for (int tick = 0; tick < 20 && !IsDestroyed(part); tick++) {
            PoweredStep(scene, hoover, 100.0f);
            pulsed = pulsed || OutputHigh(hoover);
        }
        EXPECT_TRUE(IsDestroyed(part));
        EXPECT_EQ(pulsed, part == crate);
    }
    scene.Stop();
    EXPECT_EQ(hoover->GetWatchedCount(), 0);
    hoover->ConnectSlot(info, nullptr, -1, ZBWiiPart::SLOT_FREE);
    wire->ConnectSlot(0, nullptr, -1, ZBWiiPart::SLOT_FREE);
    wire->ConnectSlot(1, nullptr, -1, ZBWiiPart::SLOT_FREE);
}

TEST(HooverTest, PowerLostWhileSwallowingFinishesTheSwallowThenSwitchesOff) {
    HooverScene scene;
    H* hoover = scene.Hoover(20, 20);
    ZBWiiPart* ball = scene.LooseBall(FVector2(0.0f, 8.0f), 0.2f);
    ASSERT_TRUE(hoover && ball);
    scene.Start();
    PoweredStep(scene, hoover, 100.0f);
    // Nothing is caught before a tick has found power, nor once it found none.
    H* cold = scene.Hoover(40, 20);
    ASSERT_NE(cold, nullptr);
    Report(cold, ball);
    EXPECT_EQ(cold->GetCandidateCount(), 0);
    Report(hoover, ball);
    PoweredStep(scene, hoover, 0.0f);
    ASSERT_EQ(hoover->GetShrinkCount(), 1);
    int ticks = 0;
    while (hoover->GetShrinkCount() > 0 && ticks < 30) {
        EXPECT_TRUE(hoover->IsRunning()) << ticks;
        // A report now finds the catching window closed.
        Report(hoover, scene.Block(FVector2(5.0f, 5.0f), FVector2(0.1f, 0.1f)));
        EXPECT_EQ(hoover->GetCandidateCount(), 0);
        PoweredStep(scene, hoover, 0.0f);
        ticks++;
    }
    EXPECT_TRUE(IsDestroyed(ball));
    EXPECT_TRUE(hoover->IsRunning());
    PoweredStep(scene, hoover, 0.0f);
    EXPECT_FALSE(hoover->IsRunning());
    EXPECT_FALSE(hoover->GetSuckerEmitter()->IsEnabled());
    EXPECT_LT(hoover->GetDriveSample().Voice, 0);
    // Without power the pulse rests and the gulp is over.
    EXPECT_EQ(hoover->GetPulsePhase(), 0.0f);
    EXPECT_EQ(hoover->GetPulseSpeed(), 5.0f);
    EXPECT_FALSE(hoover->IsGulping());
    scene.Stop();
}

// ---- what it catches -------------------------------------------------------------------

TEST(HooverTest, ItNeverCatchesFixedPartsFlippersRocketsMiisOrAFormHeldByAnAxle) {
    HooverScene scene;
    // The classes not built yet: doubles under their names, while the scene lives.
    FClass* rocketClass = MakeClassDouble<ZBWiiTestPart>("ZBWiiFireworkRocket");
    FClass* miiClass = MakeClassDouble<ZBWiiTestPart>("ZBWiiMii");
    FClass* formClass = MakeClassDouble<ZBWiiTestPart>("ZBWiiForm");
    ZBWiiClassLookup::Clear();
    {
        H* hoover = scene.Hoover(20, 20);
        ASSERT_NE(hoover, nullptr);
        auto spawn = [&](FClass* cls, const char* name) {
            FEntity* entity = scene.level->SpawnEntity(cls, FName(name), nullptr, FVector3(0.0f, 9.0f, 0.0f),
                                                      FQuaternion(0, 0, 0, 1), -1);
            auto* part = static_cast<ZBWiiPart*>(entity);
            part->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
            return part;
        };
        ZBWiiPart* rocket = spawn(rocketClass, "Rocket");
        ZBWiiPart* mii = spawn(miiClass, "Mii");
        ZBWiiPart* freeForm = spawn(formClass, "FreeForm");
        ZBWiiPart* heldForm = spawn(formClass, "HeldForm");
        heldForm->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Form"), -1);
        freeForm->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, -1, FName("Form"), -1);
        ZBWiiPart* axle = scene.Spawn("ZBWiiAxle", 30, 30);
        ASSERT_NE(axle, nullptr);
        heldForm->ConnectSlot(0, axle, -1, ZBWiiPart::SLOT_CONNECTED);
        const struct {
            const char* name;
            ZBWiiPart* part;
            bool caught;
        } cases[] = {
            {"a loose ball", scene.LooseBall(FVector2(0.0f, 9.0f), 0.2f), true},
            {"a form nothing holds", freeForm, true},
            {"a form held by an axle", heldForm, false},
            {"a flipper", scene.Spawn("ZBWiiFlipper", 10, 30), false},
            {"a firework rocket", rocket, false},
            {"a Mii figure", mii, false},
            {"an electric motor", scene.Spawn("ZBWiiElectricMotor", 10, 40), false},
            {"a generator", scene.Spawn("ZBWiiGenerator", 30, 40), false},
            {"another vacuum cleaner", scene.Hoover(40, 40), false},
            {"itself", hoover, false},
        };
        scene.Start();
        PoweredStep(scene, hoover, 100.0f);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_NE(c.part, nullptr);
            Report(hoover, c.part);
            // Reported again: still one candidate.
            Report(hoover, c.part, 2);
            EXPECT_EQ(hoover->GetCandidateCount(), c.caught ? 1 : 0);
            PoweredStep(scene, hoover, 100.0f);
            EXPECT_EQ(hoover->IsSwallowing(c.part), c.caught);
        }
        scene.Stop();
        heldForm->ConnectSlot(0, nullptr, -1, ZBWiiPart::SLOT_FREE);
        for (ZBWiiPart* part : {rocket, mii, freeForm, heldForm}) part->Destroy(1);
    }
    ZBWiiClassLookup::Clear();
    FreeClassDouble(formClass);
    FreeClassDouble(miiClass);
    FreeClassDouble(rocketClass);
}

TEST(HooverTest, ACandidateDestroyedBeforeTheTickAndTwoVacuumsReachingOnePartAreSafe) {
    HooverScene scene;
    H* first = scene.Hoover(20, 20);
    H* second = scene.Hoover(40, 20);
    ZBWiiPart* doomed = scene.LooseBall(FVector2(0.0f, 8.0f), 0.2f);
    ZBWiiPart* hidden = scene.LooseBall(FVector2(1.0f, 8.0f), 0.2f);
    ZBWiiPart* shared = scene.LooseBall(FVector2(2.0f, 8.0f), 0.2f);
    ASSERT_TRUE(first && second && doomed && hidden && shared);
    scene.Start();
    first->GetInputData()->Level = 100.0f;
    PoweredStep(scene, second, 100.0f);
    // Destroyed at once (the level lets go of it) and hidden between the
    // physics step and the tick: dropped.
    Report(first, doomed);
    Report(first, hidden);
    doomed->Destroy(1);
    hidden->Show(0);
    // Both vacuum cleaners reached the same ball: the first ticked takes it.
    Report(first, shared);
    Report(second, shared);
    first->GetInputData()->Level = 100.0f;
    PoweredStep(scene, second, 100.0f);
    EXPECT_EQ(first->GetShrinkCount(), 1);
    EXPECT_TRUE(first->IsSwallowing(shared));
    EXPECT_EQ(second->GetShrinkCount(), 0);
    EXPECT_EQ(first->GetCandidateCount(), 0);
    EXPECT_EQ(second->GetCandidateCount(), 0);
    for (int tick = 0; tick < 20; tick++) {
        first->GetInputData()->Level = 100.0f;
        PoweredStep(scene, second, 100.0f);
    }
    EXPECT_TRUE(IsDestroyed(shared));
    EXPECT_EQ(first->GetShrinkCount(), 0);
    scene.Stop();
}

// ---- the body's pulse ------------------------------------------------------------------

TEST(HooverTest, TheBodysMorphPaletteFollowsThePulsePhaseAndTheGulp) {
    HooverScene scene;
    H* hoover = scene.Hoover(20, 20);
    ZBWiiPart* ball = scene.LooseBall(FVector2(0.0f, 8.0f), 0.2f);
    ASSERT_TRUE(hoover && ball);
    scene.Start();
    auto* body = static_cast<FSkeletalModelInstance::SkeletalPart*>(
        hoover->GetModelInstance()->GetPart(0, hoover->GetBodyPart2Mesh()));
    ASSERT_NE(body->GetMorphPalettePtr(), nullptr);
    FMorphAnimation* reference = static_cast<FMorphAnimation*>(
        hoover->GetAnimation()->Clone(FName::NONE, FName::NONE, nullptr, 0, 1));
    ASSERT_NE(reference, nullptr);
    auto expectPalette = [&](float time) {
        reference->Update(time);
        for (int m = 0; m < reference->GetMorphCount(); m++) {
            EXPECT_NEAR(body->GetMorphPalettePtr()[m], reference->GetMorph(m)->Weight, 1e-5f) << m << " at " << time;
        }
    };
    // The first run pulses at 1 a second until the first tick without power,
    // which rests it; then at 5 a second up to 0.5 and back.
    PoweredStep(scene, hoover, 100.0f);
    EXPECT_NEAR(hoover->GetPulsePhase(), kDt, 1e-6f);
    EXPECT_EQ(hoover->GetPulseSpeed(), 1.0f);
    PoweredStep(scene, hoover, 0.0f);
    EXPECT_EQ(hoover->GetPulsePhase(), 0.0f);
    EXPECT_EQ(hoover->GetPulseSpeed(), 5.0f);
    float last = 0.0f;
    int top = -1;
    for (int tick = 0; tick < 11; tick++) {
        SCOPED_TRACE(tick);
        PoweredStep(scene, hoover, 100.0f);
        const float phase = hoover->GetPulsePhase();
        EXPECT_GE(phase, 0.0f);
        EXPECT_LE(phase, 0.5f);
        if (top < 0) {
            // Up to 0.5, where it may rest a tick before turning.
            EXPECT_GE(phase, last);
            if (hoover->GetPulseSpeed() < 0.0f) {
                top = tick;
                EXPECT_EQ(phase, 0.5f);
            }
        } else {
            EXPECT_NEAR(phase, 0.5f - 5.0f * kDt * float(tick - top), 1e-5f);
        }
        last = phase;
        hoover->PreDraw(0);
        expectPalette(phase);
    }
    EXPECT_GE(top, 5);
    EXPECT_LE(top, 7);
    // A swallow shows the gulp for half a second: the palette at phase + 0.5.
    Report(hoover, ball);
    for (int tick = 0; tick < 20 && !hoover->IsGulping(); tick++) PoweredStep(scene, hoover, 100.0f);
    ASSERT_TRUE(hoover->IsGulping());
    EXPECT_EQ(hoover->GetGulpOffset(), 0.5f);
    for (int tick = 0; tick < 3; tick++) {
        hoover->PreDraw(0);
        expectPalette(hoover->GetPulsePhase() + 0.5f);
        PoweredStep(scene, hoover, 100.0f);
    }
    // At least once the gulp's weights differ from the plain pulse's.
    reference->Update(hoover->GetPulsePhase());
    const float plain = reference->GetMorph(1)->Weight;
    hoover->PreDraw(0);
    EXPECT_NE(body->GetMorphPalettePtr()[1], plain);
    for (int tick = 0; tick < 40 && hoover->IsGulping(); tick++) PoweredStep(scene, hoover, 100.0f);
    EXPECT_FALSE(hoover->IsGulping());
    EXPECT_EQ(hoover->GetGulpOffset(), 0.0f);
    reference->Release();
    scene.Stop();
}

// ---- hiding and the record -------------------------------------------------------------

TEST(HooverTest, HidingDestroysItsCableAndTheRecordInBothByteOrders) {
    HooverScene scene;
    H* hoover = scene.Hoover(20, 20);
    ASSERT_NE(hoover, nullptr);
    ZBWiiCable* cable = scene.Power(hoover, 20, 20);
    ASSERT_NE(cable, nullptr);
    cable->AddRef();
    hoover->Show(0);
    EXPECT_TRUE(IsDestroyed(cable));
    EXPECT_EQ(hoover->GetConnectSlotPart(hoover->GetCableSlot()), nullptr);
    cable->Release();
    hoover->Show(1);

    hoover->RotateToGrid(3);
    hoover->Customize(FName("Flip"), ZBWiiPart::CustomizeValue{1});
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> bytes = RecordBytes(hoover, big);
        ASSERT_EQ(bytes.size(), 4u + 3u + 2u);
        EXPECT_EQ(bytes[big ? 5 : 4], 3);
        EXPECT_EQ(bytes[big ? 4 : 5], 0);
        EXPECT_EQ(bytes[6], 1);
        H* copy = scene.Hoover(4, 4);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        EXPECT_EQ(copy->GetFlipped(), 1);
        EXPECT_NEAR(copy->GetWindTag().x, 0.65f, 1e-5f);
        EXPECT_EQ(RecordBytes(copy, big), bytes);
        // Any flip byte but 0 mirrors; 0 does not.
        bytes[6] = 0x80;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetFlipped(), 1);
        bytes[6] = 0;
        ASSERT_EQ(ReadRecordBytes(copy, bytes, big), 1);
        EXPECT_EQ(copy->GetFlipped(), 0);
        EXPECT_NEAR(copy->GetWindTag().x, -0.65f, 1e-5f);
        // A tail cut short fails and changes nothing.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 6);
        H* other = scene.Hoover(8, 8);
        EXPECT_EQ(ReadRecordBytes(other, cut, big), 0);
        EXPECT_EQ(other->GetRotationStep(), 0u);
    }
}

}  // namespace zbwiihoovertest
