// The producer from the disc's storage on the part scene, in a play mode,
// with tennis balls, a cart and a template double of its own as templates:
// clones on the first running step and then once a period for every
// period step, runs one after another in one process with every clone gone
// after Stop; a wired input held low and the step it rises; two templates
// taking turns in wire order, a refused clone passing the turn on, static
// templates skipped; launch velocities for every speed step and turn steps;
// RotateTo's grid; the relay of clone signals onto the template's outputs
// with its queue cap; a trigger zone counting the clone of the part it
// watches; the producer destroyed while clones exist, in a run and in the
// editor (the templates' mark goes with it); its record in both byte
// orders and damaged ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiilogicproducer.h"
#include "game/parts/zbwiilogictrigger.h"
#include "game/parts/zbwiipartbehaviours.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/recordbytes.h"
#include "support/game/signaldouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiilogicproducertest {

using Producer = ZBWiiLogicProducer;

// A template double: a logic output and an info output made with the part
// (so its clones have them too), the usual connections; it writes nothing
// itself, the test sets its clones' outputs.
class ZBWiiTestTemplate : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiTestTemplate, ZBWiiPart)

public:
    ZBWiiTestTemplate() {
        auto* value = static_cast<ZBWiiLogicValue*>(
            FObject::StaticConstructObject(ZBWiiLogicValue::StaticGetClass(), this, FName::NONE, FName::NONE, 4));
        SetLogicValue(value);
        AddSystemValue(FName("LogicSystem"), value);
        value->Release();
        AddLogicOutShape(this, -1);
        AddInfoOutShape(this, -1);
    }
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override {
        const int joined = ConnectUsual(slot, partnerSlot, partner, state);
        if (joined) AddFreshConnectors(this, -1, -1, -1);
        return joined;
    }
    int Disconnect(int slot) override { return DisconnectUsual(slot); }
    bool IsLogicPart() const override { return true; }
    void Set(bool high, uint32_t mask) { ZBWiiSignalSteps::SetOutputs(this, high, mask); }

    static void StaticInitClass() {}
};
FIMPLEMENT_CLASS(ZBWiiTestTemplate, ZBWiiPart)

struct ProducerScene : SignalScene {
    ProducerScene() {
        for (const char* path : {"Parts/logicproducer.ovs", "Parts/tennisball.ovs", "Parts/logictrigger.ovs",
                                 "Parts/cart.ovs"}) {
            UseDiscStorage(path);
        }
        ZBWiiTestTemplate::StaticGetClass();
        // Clones are made only in a play mode.
        play = static_cast<ZBWiiPlayMode*>(
            FObject::StaticConstructObject(ZBWiiPlayMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
        game->InstallCurrentMode(play);
    }
    ~ProducerScene() {
        if (IsRunning()) Stop();
        game->InstallCurrentMode(nullptr);
        if (play) play->Release();
        // The doubles go before their class.
        for (ZBWiiPart* part : Parts()) {
            for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
        }
        level->Empty();
        ZBWiiTestTemplate::StaticUnregisterClass();
    }
    // A producer at the world point, held in place, with the steps and the
    // turn step.
    Producer* MakeProducer(const FVector2& at, int32_t period, int32_t speed, int32_t turn = 0) {
        auto* producer = static_cast<Producer*>(Spawn("ZBWiiLogicProducer", 0, 0));
        if (!producer) return nullptr;
        producer->SetPosition(FVector3(at.x, at.y, 0.0f));
        producer->RaiseEntityFlags(FEntity::FLAG_STATIC);
        Slider(producer, "Value1", float(period + 1));
        Slider(producer, "Value2", float(speed + 1));
        producer->RotateTo(-float(turn) * 15.0f * 3.14159265f / 180.0f);
        return producer;
    }
    ZBWiiPart* Place(const char* className, const FVector2& at) {
        ZBWiiPart* part = Spawn(className, 0, 0);
        if (part) part->SetPosition(FVector3(at.x, at.y, 0.0f));
        return part;
    }
    static void Slider(ZBWiiPart* part, const char* key, float v) {
        ZBWiiPart::CustomizeValue value;
        std::memcpy(&value.Value, &v, sizeof v);
        part->Customize(FName(key), value);
    }
    // The level's parts of the class other than the one given.
    std::vector<ZBWiiPart*> Others(const char* className, const ZBWiiPart* except) const {
        std::vector<ZBWiiPart*> found;
        for (ZBWiiPart* part : Parts()) {
            if (part != except && part->IsKindOf(FClass::StaticFindClass(FName(className))) &&
                !(part->GetEntityFlags() & FEntity::FLAG_DESTROYED)) {
                found.push_back(part);
            }
        }
        return found;
    }

    ZBWiiPlayMode* play = nullptr;
};

bool High(const ZBWiiLogicValue::Logic* output) { return output && (output->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH); }

float SliderOf(ZBWiiPart* part, const char* key) {
    const int32_t bits = part->GetCustomizeValue(FName(key));
    float v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

constexpr float kStep = 0.125f;

TEST(LogicProducerTest, AnUnwiredInputClonesOnTheFirstStepThenOncePerPeriodAndStopTakesEveryClone) {
    ProducerScene scene;
    // Launched to the left at 40 a second, the clones leave the template's place at once.
    Producer* producer = scene.MakeProducer(FVector2(4.0f, 8.0f), 0, 4, 6);
    ZBWiiPart* ball = scene.Place("ZBWiiTennisBall", FVector2(0.0f, 8.0f));
    ASSERT_TRUE(producer && ball);
    ASSERT_NE(scene.InfoWire(ball, producer), nullptr);
    EXPECT_TRUE(ball->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE);
    EXPECT_EQ(producer->GetInfoInCount(), 2) << "a fresh info input once the first is taken";
    const size_t parts = scene.Parts().size();
    // One run per period step, one after another in this process.
    for (int32_t period = 0; period < 5; period++) {
        SCOPED_TRACE(period);
        ProducerScene::Slider(producer, "Value1", float(period + 1));
        const int every = int(Producer::PeriodOf(period) / kStep);
        EXPECT_EQ(every, 40 - 8 * period);
        scene.Start();
        EXPECT_FALSE(ball->IsVisible()) << "the template is hidden for the run";
        ASSERT_EQ(producer->GetTemplates().size(), 1u);
        std::vector<int> made;
        size_t count = 0;
        for (int step = 0; step < 2 * every + 1; step++) {
            scene.Step(kStep);
            const std::vector<ZBWiiPart*> clones = scene.Others("ZBWiiTennisBall", ball);
            if (clones.size() > count) made.push_back(step);
            count = clones.size();
        }
        EXPECT_EQ(made, (std::vector<int>{0, every, 2 * every}));
        for (ZBWiiPart* clone : scene.Others("ZBWiiTennisBall", ball)) {
            EXPECT_TRUE(clone->IsVisible());
            EXPECT_FALSE(clone->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE);
        }
        scene.Stop();
        EXPECT_TRUE(scene.Others("ZBWiiTennisBall", ball).empty());
        EXPECT_EQ(scene.Parts().size(), parts);
        EXPECT_TRUE(ball->IsVisible());
        EXPECT_TRUE(producer->GetTemplates().empty());
        EXPECT_EQ(producer->GetLevelInfo(), nullptr);
    }
}

TEST(LogicProducerTest, AWiredLowInputHoldsTheTimerAtZeroAndTheStepItRisesMakesACloneAtOnce) {
    ProducerScene scene;
    Producer* producer = scene.MakeProducer(FVector2(4.0f, 8.0f), 3, 4, 6);
    ZBWiiPart* ball = scene.Place("ZBWiiTennisBall", FVector2(0.0f, 8.0f));
    ZBWiiTestSignalSource* source = scene.Source(4, 4);
    ASSERT_TRUE(producer && ball && source);
    source->RaiseEntityFlags(FEntity::FLAG_STATIC);
    ASSERT_NE(scene.InfoWire(ball, producer), nullptr);
    ASSERT_NE(scene.Wire(source, producer), nullptr);
    // Low for 10 steps, high for 20 (2.5 s), then low.
    std::vector<SignalSeen> program(400, SignalSeen{false, 0});
    for (int i = 10; i < 30; i++) program[size_t(i)] = SignalSeen{true, 1};
    source->SetProgram(program);
    scene.Start();
    std::vector<int> made, risen;
    size_t count = 0;
    for (int step = 0; step < 60; step++) {
        if (High(producer->GetLogicIn(0)) && risen.empty()) risen.push_back(step);
        scene.Step(kStep);
        const size_t now = scene.Others("ZBWiiTennisBall", ball).size();
        if (now > count) made.push_back(step);
        count = now;
        if (risen.empty()) {
            EXPECT_EQ(producer->GetTimer(), 0.0f) << step;
        }
    }
    ASSERT_EQ(risen.size(), 1u);
    // A clone in the step the producer finds the input high, another after
    // the 2 s period while it stays high, none after.
    EXPECT_EQ(made, (std::vector<int>{risen[0], risen[0] + 16}));
    scene.Stop();
}

TEST(LogicProducerTest, TemplatesTakeTurnsInWireOrderARefusedClonePassesTheTurnAndStaticOnesAreSkipped) {
    ProducerScene scene;
    Producer* producer = scene.MakeProducer(FVector2(8.0f, 12.0f), 4, 4, 6);
    ZBWiiPart* a = scene.Place("ZBWiiTennisBall", FVector2(-4.0f, 8.0f));
    ZBWiiPart* b = scene.Place("ZBWiiTennisBall", FVector2(4.0f, 8.0f));
    ZBWiiPart* fixed = scene.Place("ZBWiiTennisBall", FVector2(0.0f, 2.0f));
    ASSERT_TRUE(producer && a && b && fixed);
    ASSERT_NE(scene.InfoWire(a, producer), nullptr);
    ASSERT_NE(scene.InfoWire(fixed, producer), nullptr);
    ASSERT_NE(scene.InfoWire(b, producer), nullptr);
    fixed->RaiseEntityFlags(FEntity::FLAG_STATIC);
    scene.Start();
    ASSERT_EQ(producer->GetTemplates().size(), 2u);
    EXPECT_EQ(producer->GetTemplates()[0].Part, a);
    EXPECT_EQ(producer->GetTemplates()[1].Part, b);
    // Clones every 8 steps, told apart by where they appear.
    std::vector<std::string> order;
    std::vector<ZBWiiPart*> seen;
    for (int step = 0; step < 41; step++) {
        // Something inside b when its second turn comes: that clone is refused.
        if (step == 24) {
            FPhysicsDevice::Trigger enter = {};
            enter.State = 1;
            b->Trigger(nullptr, &enter);
        }
        scene.Step(kStep);
        for (ZBWiiPart* part : scene.Parts()) {
            if (part == a || part == b || part == fixed || !part->IsKindOf(FClass::StaticFindClass(FName("ZBWiiTennisBall")))) continue;
            bool known = false;
            for (ZBWiiPart* s : seen) known = known || s == part;
            if (known) continue;
            seen.push_back(part);
            order.push_back(std::to_string(step) + (part->GetPosition().x < 0.0f ? "a" : "b"));
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"0a", "8b", "16a", "32a"}));
    // b's third turn (step 40) was refused too: the turn is a's again.
    EXPECT_EQ(producer->GetNextPart(), 0);
    scene.Stop();
}

TEST(LogicProducerTest, ClonesAreLaunchedAlongTheTurnedDirectionAtTheSpeedOfTheirStep) {
    ProducerScene scene;
    Producer* producer = scene.MakeProducer(FVector2(6.0f, 12.0f), 4, 0);
    ZBWiiPart* ball = scene.Place("ZBWiiTennisBall", FVector2(0.0f, 10.0f));
    ASSERT_TRUE(producer && ball);
    ASSERT_NE(scene.InfoWire(ball, producer), nullptr);
    const float dt = 1.0f / 60.0f;
    const struct {
        int32_t speed, turn;
        float factor;
        FVector2 direction;
    } cases[] = {
        {0, 0, 0.0f, {0.0f, 1.0f}},       {1, 0, 0.125f, {0.0f, 1.0f}},  {2, 0, 0.4f, {0.0f, 1.0f}},
        {3, 0, 1.0f, {0.0f, 1.0f}},       {4, 0, 2.0f, {0.0f, 1.0f}},    {3, 6, 1.0f, {-1.0f, 0.0f}},
        {3, 12, 1.0f, {0.0f, -1.0f}},     {3, 18, 1.0f, {1.0f, 0.0f}},   {3, 3, 1.0f, {-0.70710678f, 0.70710678f}},
        {4, 24, 2.0f, {0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " turn " << c.turn);
        ProducerScene::Slider(producer, "Value2", float(c.speed + 1));
        producer->RotateTo(-float(c.turn) * 15.0f * 3.14159265f / 180.0f);
        ASSERT_EQ(producer->GetTurnStep(), c.turn);
        scene.Start();
        EXPECT_EQ(producer->GetSpeed(), c.factor);
        EXPECT_NEAR(producer->GetDirection().x, c.direction.x, 1e-6f);
        EXPECT_NEAR(producer->GetDirection().y, c.direction.y, 1e-6f);
        scene.Step(dt);
        const std::vector<ZBWiiPart*> clones = scene.Others("ZBWiiTennisBall", ball);
        ASSERT_EQ(clones.size(), 1u);
        EXPECT_EQ(clones[0]->GetTriggerIdentity(), ball->GetTriggerIdentity());
        // One step of gravity after the launch.
        const FVector3 v = scene.Physics()->GetLinearVelocity(clones[0], 0);
        const float speed = 20.0f * c.factor;
        EXPECT_NEAR(v.x, c.direction.x * speed, 0.05f);
        EXPECT_NEAR(v.y, c.direction.y * speed, 0.3f);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
        scene.Stop();
    }
}

TEST(LogicProducerTest, RotateToSnapsTheLaunchDirectionToFifteenDegreesAndTurnsOnlyTheArrowBone) {
    ProducerScene scene;
    Producer* producer = scene.MakeProducer(FVector2(0.0f, 4.0f), 0, 0);
    ASSERT_NE(producer, nullptr);
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(producer);
    ASSERT_NE(skeleton, nullptr);
    const FMatrix4 rest = ZBWiiSkeletalDevice::BoneLocal(skeleton, Producer::TURN_BONE);
    const float deg = 3.14159265f / 180.0f;
    const struct {
        float degrees;
        int32_t step;
    } cases[] = {{90.0f, 18}, {-90.0f, 6}, {1.0f, 24}, {0.0f, 0}, {7.4f, 24}, {-7.6f, 1}, {-180.0f, 12},
                 {270.0f, 6}, {-725.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        producer->RotateTo(c.degrees * deg);
        EXPECT_EQ(producer->GetTurnStep(), c.step);
        EXPECT_EQ(producer->GetRotationStep(), uint32_t(c.step));
        EXPECT_NEAR(producer->GetRotationOffset(), float(c.step) * 15.0f * deg, 1e-5f);
        // The part keeps its own rotation; bone 1 turns by the step.
        EXPECT_EQ(producer->GetRotation().w, 1.0f);
        FMatrix4 turn, expected;
        FtMatrixRotationZ(&turn, float(c.step) * 15.0f * deg);
        FtMatrixMultiply(&expected, &turn, &rest);
        const FMatrix4 bone = ZBWiiSkeletalDevice::BoneLocal(skeleton, Producer::TURN_BONE);
        for (int r = 0; r < 3; r++) {
            for (int k = 0; k < 4; k++) EXPECT_NEAR(bone.m[r][k], expected.m[r][k], 1e-5f) << r << k;
        }
    }
    producer->RotateTo(NAN);
    EXPECT_EQ(producer->GetTurnStep(), 0);
}

TEST(LogicProducerTest, TheSlidersSetStepsWithinTheFiveAndSlideTheBars) {
    ProducerScene scene;
    Producer* producer = scene.MakeProducer(FVector2(0.0f, 4.0f), 0, 0);
    ASSERT_NE(producer, nullptr);
    ASSERT_TRUE(producer->GetFrequencyBar() && producer->GetSpeedBar());
    const struct {
        float slider;
        int32_t step;
    } cases[] = {{1.0f, 0}, {3.7f, 2}, {5.0f, 4}, {0.5f, 0}, {9.0f, 4}, {-3.0f, 0}, {NAN, 0}, {INFINITY, 0}, {2.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        ProducerScene::Slider(producer, "Value1", c.slider);
        ProducerScene::Slider(producer, "Value2", c.slider);
        EXPECT_EQ(producer->GetFrequencyStep(), c.step);
        EXPECT_EQ(producer->GetSpeedStep(), c.step);
        EXPECT_EQ(SliderOf(producer, "Value1"), float(c.step + 1));
        EXPECT_EQ(producer->GetFrequencyBar()->GetTranslation(0).x, -0.125f * float(c.step));
        EXPECT_EQ(producer->GetSpeedBar()->GetTranslation(0).x, -0.125f * float(c.step));
    }
    EXPECT_EQ(producer->GetCustomizeValue(FName("Color")), 0);
}

TEST(LogicProducerTest, CloneSignalsAreRelayedOnTheTemplatesOutputsOneStepAPulseUpToAFullQueue) {
    ProducerScene scene;
    Producer* producer = scene.MakeProducer(FVector2(6.0f, 12.0f), 4, 0);
    auto* form = static_cast<ZBWiiTestTemplate*>(scene.Place("ZBWiiTestTemplate", FVector2(0.0f, 10.0f)));
    ZBWiiTestSignalProbe* probe = scene.Probe(40, 4);
    ASSERT_TRUE(producer && form && probe);
    probe->RaiseEntityFlags(FEntity::FLAG_STATIC);
    ASSERT_NE(scene.InfoWire(form, producer), nullptr);
    ASSERT_NE(scene.Wire(form, probe), nullptr);
    scene.Start();
    ASSERT_EQ(producer->GetTemplates().size(), 1u);
    const Producer::Template& record = producer->GetTemplates()[0];
    // The wired output and the fresh one after it.
    ASSERT_EQ(record.Outputs.size(), 2u);
    ZBWiiLogicValue::Logic* out = record.Outputs[0];
    ZBWiiLogicValue::Logic* fresh = record.Outputs[1];
    auto clone = [&](size_t i) { return static_cast<ZBWiiTestTemplate*>(record.Clones[i].Part); };
    // The clone holds none of the template's wires.
    scene.Step(kStep);
    ASSERT_EQ(record.Clones.size(), 1u);
    for (int s = 0; s < clone(0)->GetConnectSlotCount(); s++) EXPECT_EQ(clone(0)->GetConnectSlotPart(s), nullptr) << s;
    // One clone high for three steps: the template's outputs high for three.
    std::string highs;
    for (int step = 1; step < 8; step++) {
        clone(0)->Set(step >= 2 && step <= 4, 0x1);
        scene.Step(kStep);
        highs += High(out) ? '1' : '0';
    }
    EXPECT_EQ(highs, "0111000");
    EXPECT_EQ(out->GetPlayerMask(), 0x1u);
    EXPECT_EQ(fresh->GetPlayerMask(), 0x1u) << "every output of the template carries the pulse";
    // The probe at the template's wire saw the three steps too.
    int seen = 0;
    for (const SignalSeen& s : probe->History()) seen += s.high;
    EXPECT_EQ(seen, 3);
    // Two clones high in the same three steps: six steps, a pulse each, the
    // later clone's first.
    scene.Step(kStep);
    ASSERT_EQ(record.Clones.size(), 2u);
    highs.clear();
    std::vector<uint32_t> masks;
    for (int step = 0; step < 10; step++) {
        clone(0)->Set(step < 3, 0x1);
        clone(1)->Set(step < 3, 0x4);
        scene.Step(kStep);
        highs += High(out) ? '1' : '0';
        if (High(out)) masks.push_back(out->GetPlayerMask());
    }
    EXPECT_EQ(highs, "1111110000");
    EXPECT_EQ(masks, (std::vector<uint32_t>{0x4, 0x1, 0x4, 0x1, 0x4, 0x1}));
    // Both high for a long time: the queue stops growing at its cap, and
    // the outputs stay high for what it holds once they are low.
    for (int step = 0; step < 120; step++) {
        clone(0)->Set(true, 0x1);
        clone(1)->Set(true, 0x1);
        scene.Step(kStep);
        EXPECT_LE(record.Pending.size(), size_t(Producer::MAX_PENDING));
    }
    EXPECT_EQ(record.Pending.size(), size_t(Producer::MAX_PENDING - 1));
    // All low, one destroyed: it is dropped at the next step, its outputs
    // unmarked; the outputs stay high for the 99 pulses queued.
    for (size_t i = 0; i < record.Clones.size(); i++) clone(i)->Set(false, 0);
    ZBWiiPart* destroyed = record.Clones[0].Part;
    ZBWiiLogicValue::Logic* gone = record.Clones[0].Outputs[0];
    gone->AddRef();
    gone->SetProducer(producer);
    scene.level->DestroyEntity(destroyed, 0);
    int steps = 0;
    while (High(out) && steps < 200) {
        scene.Step(kStep);
        steps++;
        if (steps == 1) {
            for (const Producer::Clone& c : record.Clones) EXPECT_NE(c.Part, destroyed);
            EXPECT_EQ(gone->GetProducer(), nullptr);
        }
    }
    gone->Release();
    EXPECT_EQ(steps, Producer::MAX_PENDING);
    scene.Stop();
    EXPECT_EQ(out->GetProducer(), nullptr) << "no mark outlives the run";
}

TEST(LogicProducerTest, AZoneWatchingTheTemplateCountsItsClone) {
    ProducerScene scene;
    Producer* producer = scene.MakeProducer(FVector2(6.0f, 12.0f), 0, 0);
    ZBWiiPart* ball = scene.Place("ZBWiiTennisBall", FVector2(0.0f, 8.0f));
    auto* zone = static_cast<ZBWiiLogicTrigger*>(scene.Place("ZBWiiLogicTrigger", FVector2(0.0f, 4.0f)));
    ASSERT_TRUE(producer && ball && zone);
    zone->ScaleTo(FVector2(3.0f, 2.0f));
    ASSERT_NE(scene.InfoWire(ball, producer), nullptr);
    ASSERT_NE(scene.InfoWire(ball, zone), nullptr);
    scene.Start();
    bool counted = false;
    for (int step = 0; step < 120 && !counted; step++) {
        scene.Step();
        counted = ZBWiiSignalSteps::IsHigh(zone->GetLogicOut(0));
    }
    EXPECT_TRUE(counted) << "the falling clone passes through the zone";
    scene.Stop();
}

TEST(LogicProducerTest, AProducerDestroyedWhileClonesExistLetsGoOfThemAndOfItsTemplatesMark) {
    ProducerScene scene;
    // Clones dropped on the floor where their templates stand.
    Producer* producer = scene.MakeProducer(FVector2(6.0f, 12.0f), 4, 0);
    auto* form = static_cast<ZBWiiTestTemplate*>(scene.Place("ZBWiiTestTemplate", FVector2(0.0f, 10.0f)));
    ZBWiiPart* cart = scene.Place("ZBWiiCart", FVector2(-4.0f, 2.0f));
    ASSERT_TRUE(producer && form && cart);
    scene.Box();
    ASSERT_NE(scene.InfoWire(form, producer), nullptr);
    ASSERT_NE(scene.InfoWire(cart, producer), nullptr);
    // Two runs: a cart (with its wheel joints) and the double cloned, the
    // producer destroyed in the second while its clones live on.
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        scene.Start();
        for (int step = 0; step < 20; step++) scene.Step(kStep);
        // The double's clones at steps 0 and 16, the cart's at 8.
        EXPECT_EQ(scene.Others("ZBWiiCart", cart).size(), 1u);
        EXPECT_EQ(producer->GetTemplates()[0].Clones.size(), 2u);
        if (run == 1) {
            producer->Destroy(1);
            EXPECT_TRUE(producer->GetTemplates().empty());
            for (int step = 0; step < 5; step++) scene.Step(kStep);
            EXPECT_EQ(scene.Others("ZBWiiCart", cart).size(), 1u) << "the clones belong to the level";
            EXPECT_EQ(scene.Others("ZBWiiTestTemplate", form).size(), 2u);
        }
        scene.Stop();
        EXPECT_TRUE(scene.Others("ZBWiiCart", cart).empty());
        EXPECT_TRUE(scene.Others("ZBWiiTestTemplate", form).empty());
        EXPECT_TRUE(cart->IsVisible());
    }
    // In the editor: destroying a producer takes its wires and with them
    // the mark of a template wired to it alone, so the next run shows it;
    // the cart, still wired to the first producer, stays a template.
    Producer* other = scene.MakeProducer(FVector2(-6.0f, 12.0f), 4, 3);
    ZBWiiPart* ball = scene.Place("ZBWiiTennisBall", FVector2(4.0f, 10.0f));
    ASSERT_TRUE(other && ball);
    ASSERT_NE(scene.InfoWire(ball, other), nullptr);
    ASSERT_NE(scene.InfoWire(cart, other), nullptr);
    EXPECT_TRUE(ball->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE);
    other->Destroy(1);
    scene.level->CleanupDestroyedEntities();
    EXPECT_FALSE(ball->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE);
    EXPECT_TRUE(cart->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE);
    scene.Start();
    EXPECT_TRUE(ball->IsVisible());
    EXPECT_FALSE(cart->IsVisible());
    scene.Stop();
}

TEST(LogicProducerTest, RecordsKeepStepsTurnAndInfoInputsInBothByteOrdersAndDamagedOnesAreClamped) {
    ProducerScene scene;
    Producer* producer = scene.MakeProducer(FVector2(0.0f, 4.0f), 3, 2, 7);
    ZBWiiPart* a = scene.Place("ZBWiiTennisBall", FVector2(-4.0f, 8.0f));
    ZBWiiPart* b = scene.Place("ZBWiiTennisBall", FVector2(4.0f, 8.0f));
    ASSERT_TRUE(producer && a && b);
    ASSERT_NE(scene.InfoWire(a, producer), nullptr);
    ASSERT_NE(scene.InfoWire(b, producer), nullptr);
    ASSERT_EQ(producer->GetInfoInCount(), 3);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        const std::vector<uint8_t> record = RecordBytes(producer, !little);
        // Head, steps, turn, two extra info inputs.
        ASSERT_EQ(record.size(), 4u + 1u + 2u + 2u + 2u);
        EXPECT_EQ(record[4], 0x23);
        EXPECT_EQ(record[little ? 5 : 6], 7);
        EXPECT_EQ(record[little ? 7 : 8], 2);
        EXPECT_EQ(record[9], 0x12);
        EXPECT_EQ(record[10], 0x12);
        Producer* copy = scene.MakeProducer(FVector2(5.0f, 4.0f), 0, 0);
        ASSERT_EQ(ReadRecordBytes(copy, record, !little), 1);
        EXPECT_EQ(SliderOf(copy, "Value1"), 4.0f);
        EXPECT_EQ(SliderOf(copy, "Value2"), 3.0f);
        EXPECT_EQ(copy->GetTurnStep(), 7);
        EXPECT_EQ(copy->GetInfoInCount(), 3);
        EXPECT_EQ(copy->GetSpeedBar()->GetTranslation(0).x, -0.25f);
        EXPECT_EQ(RecordBytes(copy, !little), record);
        copy->Destroy(1);
    }
    // Damaged: steps beyond the five are clamped (a speed that stays a
    // number, a period that re-arms), a turn of any size turns the launch
    // direction only, codes of kinds a producer never grows are read past.
    auto make = [](uint8_t steps, uint16_t turn, std::vector<uint8_t> codes) {
        ByteArchive out(true);
        out.OpenForSaving();
        out << uint8_t(4) << uint8_t(40) << uint16_t(0) << steps << turn << uint16_t(codes.size());
        for (uint8_t code : codes) out << code;
        return out.bytes;
    };
    const struct {
        uint8_t steps;
        uint16_t turn;
        std::vector<uint8_t> codes;
        int32_t period, speed, turnStep, infoIns;
    } damaged[] = {
        {0xF7, 0, {}, 4, 4, 0, 1},
        {0x95, 0xFFFF, {0x01, 0x12}, 4, 4, 65535, 2},
        {0x40, 24, {0x11, 0x02}, 0, 4, 24, 1},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(int(d.steps));
        Producer* copy = scene.MakeProducer(FVector2(5.0f, 4.0f), 0, 0);
        ASSERT_EQ(ReadRecordBytes(copy, make(d.steps, d.turn, d.codes), false), 1);
        EXPECT_EQ(copy->GetFrequencyStep(), d.period);
        EXPECT_EQ(copy->GetSpeedStep(), d.speed);
        EXPECT_EQ(copy->GetTurnStep(), d.turnStep);
        EXPECT_EQ(copy->GetInfoInCount(), d.infoIns);
        EXPECT_EQ(copy->GetLogicInCount(), 1);
        EXPECT_TRUE(std::isfinite(copy->GetTurnAngle()));
        copy->Destroy(1);
    }
    // Cut short: the archive fails, the producer keeps its steps.
    const std::vector<uint8_t> whole = make(0x23, 5, {});
    for (size_t cut : {size_t(4), size_t(6)}) {
        Producer* copy = scene.MakeProducer(FVector2(5.0f, 4.0f), 1, 1);
        EXPECT_EQ(ReadRecordBytes(copy, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), false), 0) << cut;
        EXPECT_EQ(copy->GetFrequencyStep(), 1) << cut;
        EXPECT_EQ(copy->GetTurnStep(), 0) << cut;
        copy->Destroy(1);
    }
}

}  // namespace zbwiilogicproducertest
