// The vase and its shards from the disc's storage in the part scene: drops
// from below and above the breaking force on the real device, falls onto a
// board from a level file (the impact over in one step), the break
// step by step (shards shown at the vase's origin with its last motion, the
// one-step pulse with and without an operator's mask, IsBroken, the break
// sound), the force threshold, a blast reaching it once, shards recoloured
// during the run, everything whole after Stop, the shards' own rules
// (hidden until shown, the contact sound's threshold, ropes, the voice
// stopped), the record in both byte orders, and a breaking run twice alike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/graphics/shader.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/zbwiidebrisbase.h"
#include "game/parts/zbwiivase.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/fragilesteps.h"
#include "support/game/partscene.h"
#include "support/game/soundcalls.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiivasetest {

struct VaseScene : PartScene {
    VaseScene() {
        UseDiscStorage("Parts/vase.ovs");
        UseDiscStorage("Parts/rope.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    ZBWiiVase* Vase(const FVector2& at) {
        auto* vase = static_cast<ZBWiiVase*>(Spawn("ZBWiiVase", 32, 8));
        if (vase) vase->SetPosition(FVector3(at.x, at.y, 0.0f));
        return vase;
    }
};

bool Drawn(ZBWiiVase* vase) {
    FModelInstance::Part* part = vase->GetModelInstance()->GetPart(0, 0);
    return part && (part->GetPartFlags() & FModel::PART_VISIBLE);
}

TEST(VaseTest, ADropBreaksItOnlyFromHighUpAndTheShardsLeaveWithItsLastMotion) {
    // A ball dropped on the standing vase: a light one from just above it,
    // a heavy one from high up.
    for (float height : {1.6f, 6.0f}) {
        SCOPED_TRACE(height);
        VaseScene scene;
        scene.Box();
        ZBWiiVase* vase = scene.Vase(FVector2(0.0f, 0.0f));
        ASSERT_NE(vase, nullptr);
        scene.LooseBall(FVector2(0.0f, height), 0.4f, height < 2.0f ? 3.0f : 10.0f, 0.1f);
        scene.Start();
        ASSERT_NE(vase->GetShard(2), nullptr);
        for (int i = 0; i < 3; i++) EXPECT_FALSE(vase->GetShard(i)->IsVisible());
        // The contact comes in the device's step and the break in the
        // level's tick that follows within the same step.
        const BreakWatch watch = StepUntilBroken(scene, vase, 120, [&] { return vase->IsBroken(); });
        if (height < 2.0f) {
            EXPECT_EQ(watch.broke, -1);
            EXPECT_FALSE(vase->IsBroken());
            EXPECT_TRUE(Drawn(vase));
            scene.Stop();
            continue;
        }
        ASSERT_GE(watch.broke, 0);
        EXPECT_LT(std::fabs(watch.lastLinear.y), 1.0f);  // standing in its last whole step
        // The break: sound, burst, shards shown with the saved motion.
        EXPECT_EQ(vase->GetBreakState(), ZBWiiVase::STATE_BROKEN);
        EXPECT_FALSE(Drawn(vase));
        EXPECT_EQ(Plays("VaseBreakSample"), 1);
        EXPECT_EQ(Plays("VaseBounceSample"), 0);
        ASSERT_NE(vase->GetBreakEmitter(), nullptr);
        EXPECT_TRUE(vase->GetBreakEmitter()->IsEnabled());
        for (int i = 0; i < 3; i++) {
            ZBWiiVaseDebris* shard = vase->GetShard(i);
            EXPECT_TRUE(shard->IsVisible());
            ExpectLeftWithLastMotion(scene, shard, watch);
        }
        // The burst ends; the vase's body no longer collides or falls.
        for (int i = 0; i < 30; i++) scene.Step();
        EXPECT_EQ(vase->GetBreakState(), ZBWiiVase::STATE_SETTLED);
        EXPECT_FALSE(vase->GetBreakEmitter()->IsEnabled());
        EXPECT_NEAR(vase->GetPosition().y, watch.origin.y, 1e-4f);
        scene.Stop();
        // Whole again, the shards gone.
        EXPECT_FALSE(vase->IsBroken());
        EXPECT_TRUE(Drawn(vase));
        for (int i = 0; i < 3; i++) EXPECT_EQ(vase->GetShard(i), nullptr);
    }
}

// A vase let fall onto a board from a level file: the impact is over in the
// step it lands in and it bounces straight off, yet a fall from high up
// breaks it; one that starts just above the board comes to rest whole.
TEST(VaseTest, AVaseFallingOntoABoardBreaksFromHighUpAndNotWhenSetDown) {
    struct Case {
        int cell;  // the vase's row; the board lies in row 2
        bool breaks;
    };
    const Case cases[] = {{42, true}, {16, true}, {4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        VaseScene scene;
        const BoardFall fall = FallOntoBoard(scene, "ZBWiiVase", c.cell, "000040000100010100ffffffff");
        ASSERT_NE(fall.part, nullptr);
        auto* vase = static_cast<ZBWiiVase*>(fall.part);
        EXPECT_EQ(fall.broke >= 0, c.breaks);
        EXPECT_EQ(Drawn(vase), !c.breaks);
        // It came down to the board either way.
        EXPECT_LT(fall.lowest, 1.0f);
        scene.Stop();
        EXPECT_FALSE(vase->IsBroken());
    }
}

TEST(VaseTest, TheForceThresholdThePulseOfOneStepAndABlastReachingItOnce) {
    VaseScene scene;
    ZBWiiVase* vase = scene.Vase(FVector2(0.0f, 3.0f));
    ASSERT_NE(vase, nullptr);
    for (uint32_t operatorMask : {0u, 0x4u}) {
        SCOPED_TRACE(operatorMask);
        scene.Start();
        if (operatorMask) {
            ZBWiiPart::Interactive who;
            who.PlayerBit = operatorMask;
            who.UserIndex = -1;
            vase->InteractionStart(who);
        }
        // Exactly at the threshold: no break, and a soft press may sound.
        const FPhysicsDevice::Contact at = UpwardPress(vase->GetPosition(), std::sqrt(ZBWiiVase::BREAK_FORCE_SQ), -1);
        vase->Contact(nullptr, &at);
        EXPECT_EQ(vase->GetBreakState(), ZBWiiVase::STATE_INTACT);
        // Just above: breaks at the next step, silently.
        TestJournal::Get().Clear();
        const FPhysicsDevice::Contact hard = UpwardPress(vase->GetPosition(), 320.0f, -1);
        vase->Contact(nullptr, &hard);
        EXPECT_EQ(vase->GetBreakState(), ZBWiiVase::STATE_BREAKING);
        EXPECT_EQ(Plays("VaseBounceSample"), 0);
        std::vector<std::string> seen;
        for (int i = 0; i < 4; i++) {
            scene.Step();
            seen.push_back(OutputWords(vase));
        }
        const std::string high = "H" + std::to_string(operatorMask);
        EXPECT_EQ(seen, (std::vector<std::string>{"--", high + high, "--", "--"}));
        if (operatorMask) vase->InteractionStop();
        scene.Stop();
        EXPECT_EQ(OutputWords(vase), "--");
    }
    // A blast reaching the explosion point breaks it; the point is then
    // inactive until the next start.
    scene.Start();
    scene.Step();
    ZBWiiSystemValue::PointShape* point = vase->GetExplosionPoint();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetShapeFlags(), uint32_t(ZBWiiSystemValue::SHAPE_ACTIVE));
    EXPECT_NEAR(point->GetTransform().m[1][3], vase->GetPosition().y, 1e-4f);
    point->RaiseShapeFlags(ZBWiiSystemValue::SHAPE_REACHED);
    scene.Step();
    EXPECT_EQ(vase->GetBreakState(), ZBWiiVase::STATE_BREAKING);
    EXPECT_EQ(point->GetShapeFlags(), 0u);
    TestJournal::Get().Clear();
    for (int i = 0; i < 20; i++) scene.Step();
    EXPECT_EQ(Plays("VaseBreakSample"), 1);
    scene.Stop();
    scene.Start();
    EXPECT_EQ(point->GetShapeFlags(), uint32_t(ZBWiiSystemValue::SHAPE_ACTIVE));
    scene.Stop();
}

TEST(VaseTest, ColourReachesTheShardsDuringTheRunAndTheRecordKeepsIt) {
    VaseScene scene;
    ZBWiiVase* vase = scene.Vase(FVector2(0.0f, 3.0f));
    ASSERT_NE(vase, nullptr);
    EXPECT_EQ(vase->GetColorIndex(), 4);
    auto shaderOf = [](ZBWiiPart* part) {
        FModelInstance::Part* first = part->GetModelInstance()->GetPart(0, 0);
        return first && first->GetShader() ? std::string(static_cast<const char*>(first->GetShader()->GetName()))
                                            : std::string();
    };
    scene.Start();
    for (int i = 0; i < 3; i++) EXPECT_EQ(shaderOf(vase->GetShard(i)), "Vase5Shader");
    vase->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});  // 7 is colour 2
    EXPECT_EQ(vase->GetColorIndex(), 2);
    EXPECT_EQ(shaderOf(vase), "Vase3Shader");
    for (int i = 0; i < 3; i++) EXPECT_EQ(shaderOf(vase->GetShard(i)), "Vase3Shader");
    scene.Stop();
    vase->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{0x9});
    vase->RotateToGrid(5);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little" : "big");
        ByteArchive head(little);
        head.OpenForSaving();
        vase->ZBWiiPart::Export(&head);
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(vase->Export(&out), 1);
        const size_t at = head.bytes.size();
        ASSERT_EQ(out.bytes.size(), at + 6);
        auto word = [&](size_t i) {
            return little ? uint32_t(out.bytes[i]) | uint32_t(out.bytes[i + 1]) << 8
                          : uint32_t(out.bytes[i]) << 8 | uint32_t(out.bytes[i + 1]);
        };
        EXPECT_EQ(word(at), 5u);
        EXPECT_EQ(word(at + 2), 0x29u);
        ZBWiiVase* copy = scene.Vase(FVector2(3.0f, 3.0f));
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        EXPECT_EQ(copy->Import(&in), 1);
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->GetColorIndex(), 2);
        EXPECT_EQ(copy->GetPartInteractiveFlags(), 0x9u);
        EXPECT_EQ(copy->GetRotationStep(), 5u);
        EXPECT_EQ(shaderOf(copy), "Vase3Shader");
        // Cut short: nothing changes.
        ByteArchive cut(little);
        cut.bytes.assign(out.bytes.begin(), out.bytes.end() - 3);
        cut.OpenForLoading();
        ZBWiiVase* other = scene.Vase(FVector2(6.0f, 3.0f));
        EXPECT_EQ(other->Import(&cut), 1);
        EXPECT_EQ(other->GetColorIndex(), 4);
        copy->Destroy(1);
        other->Destroy(1);
    }
}

TEST(VaseTest, ShardsAreHiddenUntilShownSoundAboveEightNeverOnARopeAndStopTheirVoice) {
    VaseScene scene;
    ZBWiiVase* vase = scene.Vase(FVector2(0.0f, 3.0f));
    ASSERT_NE(vase, nullptr);
    ZBWiiPart* rope = scene.Spawn("ZBWiiRope", 0, 0);
    ASSERT_NE(rope, nullptr);
    scene.Start();
    ZBWiiVaseDebris* shard = vase->GetShard(0);
    ASSERT_NE(shard, nullptr);
    EXPECT_FALSE(shard->IsVisible());
    EXPECT_NE(shard->GetModelInstance(), nullptr);
    EXPECT_TRUE(shard->GetEntityFlags() & FEntity::FLAG_CONSTRUCTED);
    EXPECT_EQ(shard->GetBounceSample().Sound, vase->GetBounceSample().Sound);
    EXPECT_EQ(shard->GetLinearDamping(), 2.0f);
    // Broken, the shards fly with the vase's fall. Strength is the squared
    // speed against the normal: 2.8 squared is below 8, 3 squared above.
    for (int i = 0; i < 5; i++) scene.Step();
    const FPhysicsDevice::Contact hard = UpwardPress(vase->GetPosition(), 400.0f, -1);
    vase->Contact(nullptr, &hard);
    scene.Step();
    scene.Step();
    EXPECT_TRUE(shard->IsVisible());
    // A rope never sounds a shard, however hard the blow.
    const struct {
        float speed;
        bool onRope;
        int plays;
    } blows[] = {{2.8f, false, 0}, {3.0f, true, 0}, {20.0f, true, 0}, {3.0f, false, 1}};
    for (const auto& b : blows) {
        SCOPED_TRACE(testing::Message() << b.speed << (b.onRope ? " on a rope" : ""));
        TestJournal::Get().Clear();
        FPhysicsDevice::Contact contact;
        contact.Position = shard->GetPosition();
        contact.OwnBody = -1;
        contact.Normal = FVector3(0.0f, 1.0f, 0.0f);
        contact.RelativeVelocity = FVector3(0.0f, b.speed, 0.0f);
        contact.pOther = b.onRope ? rope : nullptr;
        shard->Contact(nullptr, &contact);
        EXPECT_EQ(Plays("VaseBounceSample"), b.plays);
    }
    EXPECT_GE(shard->GetBounceSample().Voice, 0);
    scene.Stop();
    // The vase destroyed its shards at Stop; a shard of the class alone is
    // never drawn or ticked.
    ZBWiiVaseDebris* bare = static_cast<ZBWiiVaseDebris*>(
        FObject::StaticConstructObject(ZBWiiVaseDebris::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->GetEntityFlags() & (FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE));
    EXPECT_EQ(bare->GetModelInstance(), nullptr);
    EXPECT_EQ(bare->GetBounceSample().Sound, nullptr);
    EXPECT_EQ(bare->GetAngularDamping(), 2.0f);
    bare->Release();
}

TEST(VaseTest, ABreakingRunIsAlikeTwiceAndInASecondProcess) {
    VaseScene scene;
    scene.Box();
    ZBWiiVase* vase = scene.Vase(FVector2(0.3f, 9.0f));
    ASSERT_NE(vase, nullptr);
    vase->RotateToGrid(1);
    scene.after = [&](PartTraceRow& row) {
        row.Add(vase->GetBreakState());
        for (int i = 0; i < 3; i++) {
            ZBWiiPart* shard = vase->GetShard(i);
            row.Add(shard ? shard->GetPosition().x : 0.0f);
            row.Add(shard ? shard->GetPosition().y : 0.0f);
        }
    };
    const PartTrace first = scene.Run(150);
    if (PartScene::HandedToParent(first)) return;
    EXPECT_EQ(first.Difference(scene.Run(150)), "same");
    EXPECT_EQ(first.Difference(PartScene::SecondProcessTrace()), "same");
}

}  // namespace zbwiivasetest
