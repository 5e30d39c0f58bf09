// The steam boiler from the disc's storage in the part scene: how it is
// built; its pressure, outputs, emitters, bubbling volume, needle and frames
// over ticks with its fire circles' heat written by the test; heated by a
// burning candle through the fire system; the pipes it holds static with
// one bracket at the joint; hiding and destroying; the logic outputs and
// the record in both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/name.h"
#include "engine/graphics/skeleton.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiicandle.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiiskeletaldevice.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiisteamboiler.h"
#include "game/parts/zbwiisteampipe.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiisteamvalue.h"
#include "support/game/signaldouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiisteamboilertest {

using B = ZBWiiSteamBoiler;
using V = ZBWiiSystemValue;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;

struct BoilerScene : SignalScene {
    BoilerScene() {
        for (const char* path : {"Parts/steamboiler.ovs", "Parts/steampipestraight.ovs", "Parts/steampipecurved.ovs",
                                 "Parts/candle.ovs", "Systems/fire.ovs", "Parts/partscommon.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    B* Boiler(float x, float y) {
        auto* boiler = static_cast<B*>(Spawn("ZBWiiSteamBoiler", 8, 8));
        if (boiler) boiler->SetPosition(FVector3(x, y, 0.0f));
        return boiler;
    }
};

bool High(B* boiler) {
    for (int i = 0; i < boiler->GetLogicOutCount(); i++) {
        if (!ZBWiiSignalSteps::IsHigh(boiler->GetLogicOut(i)) || ZBWiiSignalSteps::MaskOf(boiler->GetLogicOut(i))) {
            return false;
        }
    }
    return boiler->GetLogicOutCount() > 0;
}

bool On(FParticleEmitter* emitter) { return emitter && emitter->IsEnabled(); }

// Heat on the circles for the next tick, as the fire system leaves it.
void Fire(B* boiler, float a, float b, float c) {
    const float heats[3] = {a, b, c};
    for (int i = 0; i < B::FIRE_CIRCLES; i++) {
        V::CircleShape* circle = boiler->GetFireCircle(i);
        static_cast<ZBWiiFireValue::Data*>(circle->GetShapeData())->Heat = heats[i];
        if (heats[i] > 0.0f) circle->RaiseShapeFlags(V::SHAPE_REACHED);
    }
}

// The needle's turn against its rest (radians, -pi to pi).
float Needle(B* boiler) {
    FSkeleton* skeleton = ZBWiiSkeletalDevice::CurrentSkeleton(boiler);
    const FMatrix4 m = ZBWiiSkeletalDevice::BoneLocal(skeleton, boiler->GetArrowBone());
    const FMatrix4& rest = boiler->GetArrowRest();
    const FVector3 x(1.0f, 0.0f, 0.0f);
    FVector3 now, was;
    FtVec3TransformNormal(&now, &x, &m);
    FtVec3TransformNormal(&was, &x, &rest);
    float turn = std::atan2(now.y, now.x) - std::atan2(was.y, was.x);
    if (turn > kPi) turn -= 2.0f * kPi;
    if (turn < -kPi) turn += 2.0f * kPi;
    return turn;
}

float Volume(BoilerScene& scene, B* boiler) {
    const int voice = boiler->GetBubblingSound().Voice;
    return voice >= 0 ? scene.Sound()->m_Channels[voice].volume : -1.0f;
}

int ShownFrame(B* boiler) {
    int shown = -1, count = 0;
    for (int i = 0; i < 3; i++) {
        FModelInstance::Part* part = boiler->GetModelInstance()->GetPart(0, boiler->GetFramePart(i));
        if (part && (part->GetPartFlags() & ZBWiiSteamPipeBase::MODEL_PART_SHOWN)) shown = i, count++;
    }
    return count == 1 ? shown + 1 : -count;
}

TEST(SteamBoilerTest, IsBuiltWithItsFireCirclesOutletOutputEffectsAndFrames) {
    BoilerScene scene;
    B* boiler = scene.Boiler(0.0f, 3.0f);
    ASSERT_NE(boiler, nullptr);
    FModel* model = boiler->GetModel();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(boiler->GetConnectSlotCount(), 2);
    EXPECT_EQ(boiler->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(boiler->GetConnectSlotTagID(0), model->FindTag(FName("LogicOut")));
    EXPECT_EQ(boiler->GetConnectSlotSystem(1), FName("SteamSystem"));
    EXPECT_EQ(boiler->GetConnectSlotType(1), uint32_t(ZBWiiPart::SLOT_JOINT));
    EXPECT_EQ(boiler->GetConnectSlotTagID(1), model->FindTag(FName("Steam")));
    ASSERT_EQ(boiler->GetPipeSlotCount(), 1);
    EXPECT_EQ(boiler->GetPipeSlot(0), 1);
    EXPECT_EQ(boiler->GetBracketPart(0), model->FindPart(0, FName("SteamBoilerBracket")));
    EXPECT_GE(boiler->GetBracketPart(0), 0);
    EXPECT_EQ(boiler->GetLogicOutCount(), 1);
    // Three circles of 0.525 at "FireTag1", the origin and "FireTag2".
    const int tags[3] = {model->FindTag(FName("FireTag1")), -1, model->FindTag(FName("FireTag2"))};
    for (int i = 0; i < B::FIRE_CIRCLES; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(boiler->GetFireCircle(i), nullptr);
        EXPECT_FLOAT_EQ(boiler->GetFireCircle(i)->GetRadius(), 0.525f);
        EXPECT_TRUE(boiler->GetFireCircle(i)->GetShapeFlags() & V::SHAPE_ACTIVE);
        const FMatrix4 want = tags[i] >= 0 ? boiler->GetTagTransform(tags[i]) : FMatrix4::IDENTITY;
        EXPECT_FLOAT_EQ(boiler->GetFireCircleTransform(i).m[0][3] + boiler->GetFireCircleTransform(i).m[3][0],
                        want.m[0][3] + want.m[3][0]);
    }
    EXPECT_GE(tags[0], 0);
    EXPECT_GE(tags[2], 0);
    EXPECT_EQ(boiler->GetSystemValue(FName("FireSystem")), boiler->GetFireValue());
    ASSERT_NE(boiler->GetSteamValue(), nullptr);
    EXPECT_FLOAT_EQ(boiler->GetSteamValue()->Diameter, 1.0f);
    EXPECT_FLOAT_EQ(boiler->GetSteamValue()->Volume, 100.0f);
    // Always static; bones, effects, frames, sound.
    EXPECT_EQ(boiler->IsPipeStatic(), 1);
    EXPECT_TRUE(boiler->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_GE(boiler->GetRootBone(), 0);
    EXPECT_GE(boiler->GetArrowBone(), 0);
    EXPECT_NE(boiler->GetSkeletonCopy(), nullptr);
    ASSERT_NE(boiler->GetBubbleEffect().Emitter, nullptr);
    ASSERT_NE(boiler->GetBlowEffect().Emitter, nullptr);
    EXPECT_FALSE(On(boiler->GetBubbleEffect().Emitter));
    EXPECT_FALSE(On(boiler->GetBlowEffect().Emitter));
    EXPECT_NE(boiler->GetEmitter(0), nullptr);  // the outlet's steam puffs
    for (int i = 0; i < B::FRAMES; i++) EXPECT_GE(boiler->GetFramePart(i), 0) << i;
    EXPECT_EQ(boiler->GetFramePart(1), boiler->GetFramePart(3));
    EXPECT_EQ(ShownFrame(boiler), 1);
    EXPECT_EQ(boiler->GetBubblingSound().PlayFlags, 21);
    EXPECT_NE(boiler->GetBubblingSound().Sound, nullptr);
    EXPECT_EQ(boiler->GetRotationGridSize(), 0.0f);
    // Only "Loose" is a setting.
    boiler->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{0});
    boiler->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
    EXPECT_EQ(boiler->GetCustomizeValue(FName("Mount")), 0);
    EXPECT_EQ(boiler->GetCustomizeValue(FName("Color")), 0);
    EXPECT_EQ(boiler->IsPipeStatic(), 1);
    boiler->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
    EXPECT_EQ(boiler->GetCustomizeValue(FName("Loose")), 1);
}

// One flame on one circle; then the fire taken away at 80; each step as the
// level ticks it (the fire system's heat written before the tick).
TEST(SteamBoilerTest, PressureOutputsEffectsSoundNeedleAndFramesFollowTheFireOverTicks) {
    BoilerScene scene;
    B* boiler = scene.Boiler(0.0f, 3.0f);
    ASSERT_NE(boiler, nullptr);
    scene.Start();
    const float fx = scene.game->GetEffectsVolume();
    FParticleEmitter* bubbles = boiler->GetBubbleEffect().Emitter;
    FParticleEmitter* blow = boiler->GetBlowEffect().Emitter;
    auto tick = [&] {
        boiler->Tick(kDt, nullptr, 0);
        boiler->PreDraw(0ull);
    };
    // A single step of the strongest fire: at most dt x 20 x 1.25, low.
    Fire(boiler, 1.0f, 1.0f, 1.0f);
    tick();
    EXPECT_FLOAT_EQ(boiler->GetPressure(), kDt * 20.0f * 1.25f);
    EXPECT_FALSE(High(boiler));
    // The steam value moves a quarter of the way.
    EXPECT_FLOAT_EQ(boiler->GetSteamValue()->Pressure, 0.25f * boiler->GetPressure());
    // The fire reached the circles in that step only.
    for (int i = 0; i < B::FIRE_CIRCLES; i++) {
        EXPECT_FALSE(boiler->GetFireCircle(i)->GetShapeFlags() & V::SHAPE_REACHED);
    }

    // One flame of heat 1 on one circle: the pressure's law, step by step.
    int bubbled = -1, blown = -1;
    float p = boiler->GetPressure();
    for (int i = 0; i < 1000 && boiler->GetPressure() < 80.0f; i++) {
        Fire(boiler, 0.0f, 1.0f, 0.0f);
        tick();
        const float want = std::fmin(p * 0.9978f + kDt * 20.0f * 1.0f, 100.0f);
        ASSERT_NEAR(boiler->GetPressure(), want, 1e-4f) << i;
        p = boiler->GetPressure();
        // Outputs high, bubbles and sound exactly while above 50.
        EXPECT_EQ(High(boiler), p > 50.0f) << i;
        EXPECT_EQ(On(bubbles), p > 50.0f) << i;
        EXPECT_EQ(On(blow), p > 75.0f) << i;
        if (p > 50.0f && bubbled < 0) bubbled = i;
        if (p > 75.0f && blown < 0) blown = i;
        if (p > 50.0f) {
            ASSERT_GE(boiler->GetBubblingSound().Voice, 0) << i;
            EXPECT_NEAR(Volume(scene, boiler), 0.2f * (p - 50.0f) / 50.0f * fx, 1e-5f) << i;
            EXPECT_EQ(scene.Sound()->m_Channels[boiler->GetBubblingSound().Voice].remote, -1);
        } else {
            EXPECT_EQ(boiler->GetBubblingSound().Voice, -1) << i;
        }
        // The needle turns by -1.8 degrees a unit.
        EXPECT_NEAR(Needle(boiler), -p * 1.8f * kPi / 180.0f, 1e-4f) << i;
    }
    ASSERT_GT(bubbled, 0);
    ASSERT_GT(blown, bubbled);
    // The frames: 1, 2, 3, 2, 1, ... each after the timer reached 4.
    std::vector<int> frames;
    for (int i = 0; i < 40; i++) {
        Fire(boiler, 0.0f, 1.0f, 0.0f);
        tick();
        if (frames.empty() || frames.back() != ShownFrame(boiler)) frames.push_back(ShownFrame(boiler));
    }
    ASSERT_GE(frames.size(), 5u);
    const int order[4] = {1, 2, 3, 2};
    const int start = int(std::find(order, order + 4, frames[0]) - order);
    for (size_t i = 0; i < frames.size(); i++) EXPECT_EQ(frames[i], order[(start + i) % 4]) << i;

    // The fire goes at about 82: the outputs fall at once, the jet below 75,
    // bubbles and sound below 50; the frames stand still at 50 or below.
    int jetOff = -1, bubblesOff = -1;
    for (int i = 0; i < 1000 && boiler->GetPressure() >= 49.0f; i++) {
        tick();
        p = boiler->GetPressure();
        EXPECT_FALSE(High(boiler)) << i;
        EXPECT_EQ(On(blow), p >= 75.0f) << i;
        EXPECT_EQ(On(bubbles), p >= 50.0f) << i;
        if (!On(blow) && jetOff < 0) jetOff = i;
        if (!On(bubbles) && bubblesOff < 0) bubblesOff = i;
    }
    EXPECT_GT(jetOff, 0);
    EXPECT_GT(bubblesOff, jetOff);
    EXPECT_EQ(boiler->GetBubblingSound().Voice, -1);
    const int frame = ShownFrame(boiler);
    for (int i = 0; i < 30; i++) tick();
    EXPECT_EQ(ShownFrame(boiler), frame);

    // Stop keeps the pressure and shows frame 1; Start empties it.
    scene.Stop();
    EXPECT_EQ(ShownFrame(boiler), 1);
    EXPECT_GT(boiler->GetPressure(), 40.0f);
    EXPECT_FALSE(On(bubbles));
    scene.Start();
    EXPECT_EQ(boiler->GetPressure(), 0.0f);
    EXPECT_EQ(boiler->GetSteamValue()->Pressure, 0.0f);
    scene.Stop();
}

TEST(SteamBoilerTest, AtFullPressureTheNeedleJittersWithinFiveDegreesEveryTenthOfASecond) {
    BoilerScene scene;
    B* boiler = scene.Boiler(0.0f, 3.0f);
    ASSERT_NE(boiler, nullptr);
    scene.Start();
    // Two flames heat no quicker than 1.25.
    Fire(boiler, 1.0f, 0.0f, 1.0f);
    boiler->Tick(kDt, nullptr, 0);
    EXPECT_FLOAT_EQ(boiler->GetPressure(), kDt * 20.0f * 1.25f);
    for (int i = 0; i < 2000 && boiler->GetPressure() < 100.0f; i++) {
        Fire(boiler, 1.0f, 0.0f, 0.0f);
        boiler->Tick(kDt, nullptr, 0);
    }
    ASSERT_EQ(boiler->GetPressure(), 100.0f);
    std::vector<float> offsets;
    std::vector<int> changes;
    for (int i = 0; i < 60; i++) {
        Fire(boiler, 1.0f, 0.0f, 0.0f);
        const float before = boiler->GetJitterAngle();
        boiler->Tick(kDt, nullptr, 0);
        ASSERT_EQ(boiler->GetPressure(), 100.0f);
        const float jitter = boiler->GetJitterAngle();
        EXPECT_LE(std::fabs(jitter), 0.0872665f);
        // Half a turn from rest, plus the jitter.
        EXPECT_NEAR(std::cos(Needle(boiler) - jitter), -1.0f, 1e-4f);
        EXPECT_NEAR(std::sin(Needle(boiler) - jitter), 0.0f, 1e-3f);
        if (jitter != before) changes.push_back(i);
        offsets.push_back(jitter);
    }
    // A change every 0.1 s: six or seven steps apart.
    ASSERT_GE(changes.size(), 8u);
    for (size_t i = 1; i < changes.size(); i++) {
        EXPECT_GE(changes[i] - changes[i - 1], 6);
        EXPECT_LE(changes[i] - changes[i - 1], 7);
    }
    // One step without fire: the last offset stays.
    const float last = boiler->GetJitterAngle();
    for (int i = 0; i < 20; i++) boiler->Tick(kDt, nullptr, 0);
    EXPECT_LT(boiler->GetPressure(), 100.0f);
    EXPECT_EQ(boiler->GetJitterAngle(), last);
    scene.Stop();
}

TEST(SteamBoilerTest, ACandleUnderItHeatsItThroughTheFireSystem) {
    BoilerScene scene;
    B* boiler = scene.Boiler(0.0f, 3.0f);
    ASSERT_NE(boiler, nullptr);
    auto* candle = static_cast<ZBWiiCandle*>(scene.Spawn("ZBWiiCandle", 32, 8));
    ASSERT_NE(candle, nullptr);
    // The flame stands on the circle at the boiler's origin.
    const FMatrix4& flame = candle->GetFlameTransform();
    candle->SetPosition(FVector3(0.0f - flame.m[0][3], 3.0f - flame.m[1][3], 0.0f));
    candle->Customize(FName("Activate"), ZBWiiPart::CustomizeValue{1});
    scene.FixInPlace();
    scene.Start();
    for (int i = 0; i < 60; i++) scene.Step();
    EXPECT_GT(boiler->GetPressure(), 1.0f);
    EXPECT_GT(boiler->GetSteamValue()->Pressure, 0.5f);
    float p = boiler->GetPressure();
    bool high = false;
    for (int i = 0; i < 1200 && !high; i++) {
        scene.Step();
        EXPECT_GE(boiler->GetPressure(), p * 0.9978f - 1e-4f);
        p = boiler->GetPressure();
        high = High(boiler);
    }
    EXPECT_TRUE(high);
    EXPECT_GT(p, 50.0f);
    scene.Stop();
}

// ---- the chain, hiding, destroying ----------------------------------------------------

TEST(SteamBoilerTest, HoldsItsPipesStaticShowsOneBracketAndLetsGoWhenHidden) {
    BoilerScene scene;
    B* boiler = scene.Boiler(0.0f, 3.0f);
    auto* pipe = static_cast<ZBWiiSteamPipe*>(scene.Spawn("ZBWiiSteamPipeStraight", 8, 8));
    auto* elbow = static_cast<ZBWiiSteamPipe*>(scene.Spawn("ZBWiiSteamPipeCurved", 8, 8));
    ASSERT_TRUE(boiler && pipe && elbow);
    pipe->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{0});
    elbow->Customize(FName("Mount"), ZBWiiPart::CustomizeValue{0});
    auto join = [](ZBWiiSteamPipeBase* a, int sa, ZBWiiSteamPipeBase* b, int sb) {
        return a->Connect(sa, sb, b, ZBWiiPart::SLOT_CONNECTED) && b->Connect(sb, sa, a, ZBWiiPart::SLOT_CONNECTED);
    };
    ASSERT_TRUE(join(boiler, 1, pipe, 0));
    ASSERT_TRUE(join(pipe, 1, elbow, 0));
    EXPECT_TRUE(pipe->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(elbow->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_FALSE(pipe->IsModelPartShown(pipe->GetMountPart()));
    // One bracket at the boiler's joint: the boiler's or the pipe's.
    const int atBoiler = boiler->IsBracketVisible(1) + pipe->IsBracketVisible(0);
    EXPECT_EQ(atBoiler, 1);
    EXPECT_EQ(boiler->IsBracketVisible(0), 0);  // the logic slot has no bracket
    // Hidden, the boiler lets the pipe go; the chain falls loose.
    boiler->Show(0);
    EXPECT_EQ(boiler->GetConnectSlotPart(1), nullptr);
    EXPECT_EQ(pipe->GetConnectSlotPart(0), nullptr);
    EXPECT_FALSE(pipe->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_FALSE(elbow->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(boiler->IsBracketVisible(1), 0);
    // Shown and joined again, then destroyed with a wire on its output: the
    // wire goes, the pipe stays and is let go.
    boiler->Show(1);
    ASSERT_TRUE(join(boiler, 1, pipe, 0));
    ZBWiiTestSignalProbe* probe = scene.Probe(40, 8);
    ZBWiiLogicWire* wire = scene.Wire(boiler, probe);
    ASSERT_NE(wire, nullptr);
    // Taking the free output adds another at "LogicOut".
    ASSERT_EQ(boiler->GetConnectSlotCount(), 3);
    EXPECT_EQ(boiler->GetConnectSlotSystem(2), FName("Logic"));
    EXPECT_EQ(boiler->GetConnectSlotTagID(2), boiler->GetLogicOutTag());
    EXPECT_EQ(boiler->GetLogicOutCount(), 2);
    wire->AddRef();
    boiler->Destroy(1);
    EXPECT_TRUE(wire->GetEntityFlags() & FEntity::FLAG_DESTROYED);
    wire->Release();
    EXPECT_EQ(pipe->GetConnectSlotPart(0), nullptr);
    EXPECT_FALSE(pipe->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_EQ(scene.Find("ZBWiiSteamPipeStraight"), pipe);
}

TEST(SteamBoilerTest, TheRecordIsTheLogicShapeInfoInBothByteOrders) {
    BoilerScene scene;
    B* boiler = scene.Boiler(0.0f, 3.0f);
    ASSERT_NE(boiler, nullptr);
    ZBWiiTestSignalProbe* probe = scene.Probe(40, 8);
    ASSERT_NE(scene.Wire(boiler, probe), nullptr);
    ASSERT_EQ(boiler->GetLogicOutCount(), 2);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive base(little);
        base.OpenForSaving();
        boiler->ZBWiiPart::Export(&base);
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(boiler->Export(&out), 1);
        const size_t at = base.bytes.size();
        // One extra slot beyond the first output: count 1, then kind 1.
        ASSERT_EQ(out.bytes.size(), at + 3);
        EXPECT_EQ(out.bytes[at + (little ? 0 : 1)], 1);
        EXPECT_EQ(out.bytes[at + (little ? 1 : 0)], 0);
        EXPECT_EQ(out.bytes[at + 2], 1);
        B* copy = scene.Boiler(4.0f, 3.0f);
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        EXPECT_EQ(copy->Import(&in), 1);
        EXPECT_FALSE(in.IsFailed());
        ASSERT_EQ(copy->GetConnectSlotCount(), 3);
        EXPECT_EQ(copy->GetConnectSlotSystem(2), FName("Logic"));
        EXPECT_EQ(copy->GetLogicOutCount(), 2);
        // Cut short: the archive fails and no output is added.
        B* fresh = scene.Boiler(6.0f, 3.0f);
        ByteArchive cut(little);
        cut.bytes.assign(out.bytes.begin(), out.bytes.end() - 1);
        cut.OpenForLoading();
        fresh->Import(&cut);
        EXPECT_TRUE(cut.IsFailed());
        EXPECT_EQ(fresh->GetConnectSlotCount(), 2);
        copy->Destroy(1);
        fresh->Destroy(1);
    }
}

}  // namespace zbwiisteamboilertest
