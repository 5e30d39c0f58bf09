// The basketball basket from the disc's storage on the part scene: tennis
// balls dropped through the ring on the real physics device score once each,
// the output high with the basket's players through the tick after the
// score; a ball thrown up through it scores nothing; the net's clock held
// while something is in the net and played out after; reports of shapes
// the basket lacks; a producer's template that never lowers its outputs;
// its record in both byte orders, damaged records included.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/shader.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/zbwiibasketballbasket.h"
#include "game/parts/zbwiisignalsteps.h"
#include "support/game/recordbytes.h"
#include "support/game/signaldouble.h"
#include "support/game/soundcalls.h"
#include "support/modules/testdevices.h"

namespace zbwiibasketballbaskettest {

using B = ZBWiiBasketballBasket;

struct BasketScene : SignalScene {
    BasketScene() {
        for (const char* path : {"Parts/basketballbasket.ovs", "Parts/tennisball.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    B* Basket(const FVector2& at) {
        auto* basket = static_cast<B*>(Spawn("ZBWiiBasketballBasket", 0, 0));
        if (basket) basket->SetPosition(FVector3(at.x, at.y, 0.0f));
        return basket;
    }
    ZBWiiPart* Ball(const FVector2& at) {
        ZBWiiPart* ball = Spawn("ZBWiiTennisBall", 0, 0);
        if (ball) ball->SetPosition(FVector3(at.x, at.y, 0.0f));
        return ball;
    }
};

bool High(B* basket) { return ZBWiiSignalSteps::IsHigh(basket->GetLogicOut(0)); }
void Report(B* basket, ZBWiiPart* other, int32_t shape, uint32_t kind) {
    FPhysicsDevice::Trigger record;
    record.pOther = other;
    record.OwnBody = 0;
    record.OwnShape = record.Shape = shape;
    record.State = kind;
    basket->Trigger(other, &record);
}
const char* RingShader(B* basket) {
    const int32_t ring = basket->GetModel()->FindPart(0, FName("BasketballRing"));
    FModelInstance::Part* part = ring >= 0 ? basket->GetModelInstance()->GetPart(0, ring) : nullptr;
    return part && part->GetShader() ? static_cast<const char*>(part->GetShader()->GetName()) : "none";
}

// Runs the steps; the steps after which the output was high.
std::vector<int> HighSteps(BasketScene& scene, B* basket, int steps) {
    std::vector<int> high;
    for (int step = 0; step < steps; step++) {
        scene.Step();
        if (High(basket)) high.push_back(step);
    }
    return high;
}

TEST(BasketballBasketTest, IsBuiltWithItsSensorsNetMorphOutputAndShaders) {
    BasketScene scene;
    B* basket = scene.Basket(FVector2(0.0f, 5.0f));
    ASSERT_NE(basket, nullptr);
    EXPECT_NE(basket->GetDescription(), nullptr);
    ASSERT_NE(basket->GetModelInstance(), nullptr);
    EXPECT_TRUE(basket->GetModelInstance()->IsKindOf(FSkeletalModelInstance::StaticGetClass()));
    EXPECT_GE(basket->GetRingShape(), 0);
    EXPECT_GE(basket->GetNetShape(), 0);
    EXPECT_NE(basket->GetRingShape(), basket->GetNetShape());
    ASSERT_GE(basket->GetNetMesh(), 0);
    auto* net = static_cast<FSkeletalModelInstance::SkeletalPart*>(
        basket->GetModelInstance()->GetPart(0, basket->GetNetMesh()));
    ASSERT_NE(basket->GetAnimation(), nullptr);
    EXPECT_EQ(net->GetMorphPaletteCount(), 1u);
    EXPECT_EQ(basket->GetAnimation()->GetDuration(), 1.0f);
    ASSERT_EQ(basket->GetConnectSlotCount(), 1);
    EXPECT_EQ(basket->GetConnectSlotTagID(0), basket->GetModel()->FindTag(FName("LogicOut")));
    EXPECT_STREQ(RingShader(basket), "BasketballBasket5Shader");
    EXPECT_FALSE(basket->IsLogicPart());
    // Ticked only in a run; fixed; its highlighter shown in a run too.
    EXPECT_FALSE(basket->GetEntityFlags() & (FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE));
    EXPECT_TRUE(basket->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(basket->GetEntityPhysicsFlags() & FEntity::PHYSICS_TRIGGER);
    EXPECT_TRUE(basket->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
    EXPECT_FLOAT_EQ(basket->GetLinearDamping(), 0.98f);
    EXPECT_FLOAT_EQ(basket->GetHighlight().Offset.y, 0.5f);
}

// Two tennis balls dropped through the ring one after the other score
// twice: each time the output is high (with players 5) for exactly one
// step and the score sounds; a ball thrown up through the ring scores
// nothing. Stop leaves the basket empty and low.
TEST(BasketballBasketTest, BallsDroppedThroughTheRingScoreOnceEachAndOneThrownUpDoesNot) {
    BasketScene scene;
    scene.Box();
    B* basket = scene.Basket(FVector2(0.0f, 5.0f));
    ZBWiiPart* first = scene.Ball(FVector2(0.0f, 7.0f));
    ZBWiiPart* second = scene.Ball(FVector2(0.05f, 10.0f));
    ZBWiiTestSignalProbe* probe = scene.Probe(40, 20);
    ASSERT_TRUE(basket && first && second && probe);
    ASSERT_NE(scene.Wire(basket, probe), nullptr);
    probe->RaiseEntityFlags(FEntity::FLAG_STATIC);
    basket->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{5});
    TestJournal::Get().Clear();
    scene.Start();
    std::vector<int> high;
    for (int step = 0; step < 90; step++) {
        scene.Step();
        if (High(basket)) {
            high.push_back(step);
            EXPECT_EQ(basket->GetLogicOut(0)->GetPlayerMask(), 5u);
        }
    }
    ASSERT_EQ(high.size(), 2u);
    EXPECT_GT(high[1], high[0] + 1);
    EXPECT_EQ(Plays("BasketballBasketScoreSample"), 2);
    EXPECT_LT(first->GetPosition().y, 4.0f);
    EXPECT_LT(second->GetPosition().y, 4.0f);
    scene.Stop();
    EXPECT_FALSE(High(basket));
    EXPECT_EQ(basket->GetRingPartCount(), 0);
    EXPECT_EQ(basket->GetNetPartCount(), 0);

    // Thrown up from below the net through the ring (and not yet back): no score.
    first->SetPosition(FVector3(5.0f, 1.0f, 0.0f));
    second->SetPosition(FVector3(0.0f, 3.6f, 0.0f));
    TestJournal::Get().Clear();
    scene.Start();
    scene.Physics()->SetLinearVelocity(second, -1, FVector3(0.0f, 14.0f, 0.0f));
    float highest = 0.0f;
    bool scored = false;
    for (int step = 0; step < 20; step++) {
        scene.Step();
        highest = std::max(highest, second->GetPosition().y);
        scored = scored || High(basket);
    }
    EXPECT_GT(highest, 5.5f);
    EXPECT_FALSE(scored);
    EXPECT_EQ(Plays("BasketballBasketScoreSample"), 0);
    scene.Stop();
}

// Reports by hand on the ring: a part moving down that enters and leaves
// scores; one at rest does not; a part with two bodies in the ring scores
// at the first body's leaving only; the pulse lasts through the next tick;
// a producer's template keeps its outputs high; a shape the basket lacks
// changes nothing.
TEST(BasketballBasketTest, RingReportsScoreOncePerPartAndTemplatesKeepTheirOutputs) {
    BasketScene scene;
    B* basket = scene.Basket(FVector2(0.0f, 10.0f));
    ZBWiiPart* ball = scene.Ball(FVector2(-5.0f, 10.0f));
    ASSERT_TRUE(basket && ball);
    const int32_t ring = basket->GetRingShape();
    scene.Start();
    scene.Physics()->EnableGravity(ball, -1, 0);
    // At rest: not listed, no score.
    Report(basket, ball, ring, 1);
    Report(basket, ball, ring, 3);
    scene.Step();
    EXPECT_FALSE(High(basket));
    // Moving down, two bodies: listed once, scores at the first leaving.
    scene.Physics()->SetLinearVelocity(ball, -1, FVector3(0.0f, -1.0f, 0.0f));
    Report(basket, ball, ring, 1);
    Report(basket, ball, ring, 1);
    EXPECT_EQ(basket->GetRingPartCount(), 1);
    Report(basket, ball, basket->GetNetShape() + 7, 3);
    EXPECT_FALSE(High(basket));
    Report(basket, ball, ring, 3);
    EXPECT_TRUE(High(basket));
    Report(basket, ball, ring, 3);
    scene.Step();
    EXPECT_TRUE(High(basket));
    scene.Step();
    EXPECT_FALSE(High(basket));
    // A producer's template never lowers its outputs itself.
    basket->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    Report(basket, ball, ring, 1);
    Report(basket, ball, ring, 3);
    for (int i = 0; i < 3; i++) scene.Step();
    EXPECT_TRUE(High(basket));
    basket->ClearPartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    scene.Stop();
    EXPECT_FALSE(High(basket));
}

// The net at three times real time: held once its clock passes 0.14 s while
// a part is in the net, played on to the end of its 1 s once empty and back
// to rest.
TEST(BasketballBasketTest, TheNetIsHeldWhileSomethingIsInItAndPlaysOutAfter) {
    BasketScene scene;
    B* basket = scene.Basket(FVector2(0.0f, 10.0f));
    ZBWiiPart* ball = scene.Ball(FVector2(-5.0f, 10.0f));
    ASSERT_TRUE(basket && ball);
    ball->RaiseEntityFlags(FEntity::FLAG_STATIC);
    scene.Start();
    scene.Step();
    EXPECT_EQ(basket->GetNetTime(), 0.0f);
    Report(basket, ball, basket->GetNetShape(), 1);
    std::vector<float> times;
    for (int i = 0; i < 6; i++) {
        scene.Step(0.02f);
        times.push_back(basket->GetNetTime());
    }
    const std::vector<float> held{0.06f, 0.12f, 0.18f, 0.18f, 0.18f, 0.18f};
    for (size_t i = 0; i < held.size(); i++) EXPECT_NEAR(times[i], held[i], 1e-5f) << i;
    Report(basket, ball, basket->GetNetShape(), 3);
    int steps = 0;
    float last = basket->GetNetTime();
    while (basket->GetNetTime() > 0.0f && steps < 100) {
        scene.Step(0.02f);
        steps++;
        if (basket->GetNetTime() > 0.0f) {
            EXPECT_GT(basket->GetNetTime(), last);
        }
        last = basket->GetNetTime();
    }
    // From 0.18 past 1.0 in steps of 0.06: 14 steps.
    EXPECT_EQ(steps, 14);
    EXPECT_EQ(basket->GetNetClock(), 0.0f);
    Report(basket, ball, basket->GetNetShape(), 1);
    scene.Step(0.02f);
    EXPECT_GT(basket->GetNetTime(), 0.0f);
    scene.Stop();
    EXPECT_EQ(basket->GetNetTime(), 0.0f);
    EXPECT_EQ(basket->GetNetPartCount(), 0);
}

// Colour 3 with players 6 is the byte 0x36 in both byte orders, read back
// alike; 0x40 reads as colour 4 and no players; "Color" 7 gives colour 2
// and its shader on the ring; a cut record fails and changes nothing.
TEST(BasketballBasketTest, RecordsInBothByteOrdersAndDamagedOnes) {
    BasketScene scene;
    B* basket = scene.Basket(FVector2(0.0f, 10.0f));
    ASSERT_NE(basket, nullptr);
    basket->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
    EXPECT_EQ(basket->GetColor(), 2);
    EXPECT_STREQ(RingShader(basket), "BasketballBasket3Shader");
    basket->Customize(FName("Color"), ZBWiiPart::CustomizeValue{3});
    basket->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{6});
    for (bool little : {true, false}) {
        const std::vector<uint8_t> record = RecordBytes(basket, !little);
        ASSERT_EQ(record.size(), 7u);
        EXPECT_EQ(record[4], 0x36);
        B* copy = scene.Basket(FVector2(5.0f, 10.0f));
        ASSERT_EQ(ReadRecordBytes(copy, record, !little), 1);
        EXPECT_EQ(copy->GetColor(), 3);
        EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 6);
        EXPECT_STREQ(RingShader(copy), "BasketballBasket4Shader");
        EXPECT_TRUE(copy->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
        EXPECT_EQ(RecordBytes(copy, !little), record);
        copy->Destroy(1);
    }
    B* copy = scene.Basket(FVector2(5.0f, 10.0f));
    ASSERT_EQ(ReadRecordBytes(copy, {4, 40, 0, 0, 0x40, 0, 0}, false), 1);
    EXPECT_EQ(copy->GetColor(), 4);
    EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 0);
    ASSERT_EQ(ReadRecordBytes(copy, {4, 40, 0, 0, 0x9F, 0, 0}, false), 1);
    EXPECT_EQ(copy->GetColor(), 4);
    EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 15);
    EXPECT_EQ(ReadRecordBytes(copy, {4, 40, 0, 0, 0x12, 0}, false), 0);
    EXPECT_EQ(copy->GetColor(), 4);
}

}  // namespace zbwiibasketballbaskettest
