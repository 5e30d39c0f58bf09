// The balls together in the part scene on the real physics device: the four
// classes dropped on a floor, the super ball's kick, glow and wind burst
// pushing a loose part beside it, an operated super ball jumping on its
// player's button, and pinballs relaying lightning across a gap too long
// for one bolt. Each scene is traced alike after the level's restore and in
// a second process.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/physics/physicsdevice.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipinball.h"
#include "game/parts/zbwiirubberduck.h"
#include "game/parts/zbwiisuperball.h"
#include "game/parts/zbwiitennisball.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilightning.h"
#include "game/systems/zbwiilightningvalue.h"
#include "support/game/partscene.h"
#include "support/game/soundcalls.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiiballscenestest {

using V = ZBWiiSystemValue;

// A scene serving the four balls' storages and the part descriptions.
struct BallScene : PartScene {
    explicit BallScene(uint32_t gravity = 0) : PartScene(gravity) {
        for (const char* path : {"Parts/tennisball.ovs", "Parts/superball.ovs", "Parts/pinball.ovs",
                                 "Parts/rubberduck.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
};

// How many sounds of the sample the device was asked to play.
float SpeedSq(PartScene& scene, ZBWiiPart* part) {
    const FVector3 v = scene.Physics()->GetLinearVelocity(part, -1);
    return v.x * v.x + v.y * v.y;
}

TEST(BallScenesTest, TheFourBallsDroppedInABoxLandAndSoundTheirBounces) {
    BallScene scene;
    scene.Box();
    const struct {
        const char* className;
        uint32_t x, y;
        const char* sample;
    } balls[] = {
        {"ZBWiiTennisBall", 12, 20, "TennisBallBounceSample"},
        {"ZBWiiSuperBall", 24, 28, "SuperBallBounceSample"},
        {"ZBWiiPinball", 40, 24, "PinballBounceSample"},
        {"ZBWiiRubberDuck", 52, 40, "RubberDuckSqueakSample"},
    };
    std::vector<ZBWiiPart*> parts;
    for (const auto& b : balls) {
        parts.push_back(scene.Spawn(b.className, b.x, b.y));
        ASSERT_NE(parts.back(), nullptr) << b.className;
    }
    TestJournal::Get().Clear();
    // Each row adds the sounds each class started in the step.
    std::vector<int> heard(4, 0);
    scene.after = [&](PartTraceRow& row) {
        for (size_t i = 0; i < 4; i++) {
            const int now = Plays(balls[i].sample);
            row.Add(int32_t(now - heard[i]));
            heard[i] = now;
        }
    };
    const PartTrace first = scene.Run(300);
    if (PartScene::HandedToParent(first)) return;
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(balls[i].className);
        EXPECT_GE(heard[i], 1);
    }
    const PartTrace second = scene.Run(300);
    EXPECT_TRUE(first == second) << first.Difference(second);
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_TRUE(first == other) << first.Difference(other);

    // Where the run leaves them: in the box, the three calm balls at rest on
    // the floor; the super ball, kicked at every hard landing, still inside.
    scene.Start();
    for (int i = 0; i < 300; i++) scene.Step();
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(balls[i].className);
        const FVector3 p = parts[i]->GetPosition();
        EXPECT_GT(p.x, -8.0f);
        EXPECT_LT(p.x, 8.0f);
        EXPECT_GT(p.y, 0.0f);
        if (parts[i]->GetClass() == ZBWiiSuperBall::StaticGetClass()) continue;
        EXPECT_LT(p.y, 0.6f);
        EXPECT_LT(SpeedSq(scene, parts[i]), 0.01f);
    }
    scene.Stop();
}

TEST(BallScenesTest, ASuperBallsHardLandingKicksGlowsAndBlowsTheLoosePartBesideIt) {
    BallScene scene;
    scene.Box();
    // Dropped from 6 units onto the floor; a light box lies a unit to its right.
    ZBWiiSuperBall* ball = static_cast<ZBWiiSuperBall*>(scene.Spawn("ZBWiiSuperBall", 32, 24));
    ASSERT_NE(ball, nullptr);
    ZBWiiPart* box = scene.LooseBox(FVector2(1.0f, 0.25f), FVector2(0.25f, 0.25f), 0.2f);
    struct Step {
        int32_t countdown, burst;
        float glow, boxSpeedX;
    };
    std::vector<Step> steps;
    scene.after = [&](PartTraceRow& row) {
        const Step s{ball->GetBounceCountdown(), ball->GetBurstState(), ball->GetGlow(),
                     scene.Physics()->GetLinearVelocity(box, -1).x};
        steps.push_back(s);
        row.Add(s.countdown);
        row.Add(s.burst);
        row.Add(s.glow);
    };
    const PartTrace first = scene.Run(120);
    if (PartScene::HandedToParent(first)) return;
    // The landing arms the kick (its step's tick counts down once); on the
    // third tick the kick's bounce starts the burst: seven steps blowing,
    // then the glow fades over fifteen or sixteen.
    int armed = -1;
    for (int i = 0; i < int(steps.size()) && armed < 0; i++) {
        if (steps[size_t(i)].countdown > 0) armed = i;
    }
    ASSERT_GT(armed, 10) << "the landing armed no kick";
    ASSERT_LT(armed + 30, int(steps.size()));
    EXPECT_EQ(steps[size_t(armed)].countdown, ZBWiiSuperBall::KICK_TICKS - 1);
    const int kick = armed + ZBWiiSuperBall::KICK_TICKS - 1;
    for (int i = armed; i < kick; i++) EXPECT_EQ(steps[size_t(i)].burst, int32_t(ZBWiiSuperBall::BURST_IDLE)) << i;
    EXPECT_EQ(steps[size_t(kick)].burst, int32_t(ZBWiiSuperBall::BURST_BLOWING));
    int blowing = 0, fading = 0;
    for (int i = kick; i < int(steps.size()) && steps[size_t(i)].burst == ZBWiiSuperBall::BURST_BLOWING; i++) {
        EXPECT_EQ(steps[size_t(i)].glow, 1.0f) << i;
        blowing++;
    }
    for (int i = kick + blowing; i < int(steps.size()) && steps[size_t(i)].burst == ZBWiiSuperBall::BURST_FADING; i++) {
        // The glow starts fading in the step after the wind stopped.
        if (fading > 0) {
            EXPECT_LT(steps[size_t(i)].glow, steps[size_t(i - 1)].glow) << i;
        }
        fading++;
    }
    // Then the ball is dark and idle again.
    EXPECT_EQ(steps[size_t(kick + blowing + fading)].burst, int32_t(ZBWiiSuperBall::BURST_IDLE));
    EXPECT_EQ(steps[size_t(kick + blowing + fading)].glow, 0.0f);
    EXPECT_EQ(blowing, 7);
    EXPECT_GE(fading, 15);
    EXPECT_LE(fading, 16);
    // The box lay still until the burst blew it away from the ball (the
    // level info steps the wind after the parts' ticks, so the push shows
    // from the step after the kick).
    EXPECT_LT(std::fabs(steps[size_t(kick)].boxSpeedX), 0.05f);
    EXPECT_GT(steps[size_t(kick + 1)].boxSpeedX, 0.5f);
    EXPECT_GT(steps[size_t(kick + blowing - 1)].boxSpeedX, 2.0f);

    const PartTrace second = scene.Run(120);
    EXPECT_TRUE(first == second) << first.Difference(second);
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_TRUE(first == other) << first.Difference(other);
}

TEST(BallScenesTest, AnOperatedSuperBallJumpsOnItsPlayersButtonAtMostOncePerHalfSecond) {
    BallScene scene;
    scene.Box();
    // A ceiling 4 units up keeps the jumping ball in the box.
    scene.Block(FVector2(0.0f, 4.5f), FVector2(8.5f, 0.5f));
    ZBWiiSuperBall* ball = static_cast<ZBWiiSuperBall*>(scene.Spawn("ZBWiiSuperBall", 32, 2));
    ASSERT_NE(ball, nullptr);
    ball->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{1});
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    ZBWiiPart::Interactive record;
    record.PlayerBit = 1;
    record.UserIndex = 0;
    record.DeviceIndex = 0;
    record.HitPart = -1;
    // The button held down all the time: it asks for a jump in every step.
    scene.before = [&](int step) {
        if (step == 0) {
            player->SetPartCurrent(ball, -1);
            ball->InteractionStart(record);
        }
        FInputMap::EventArgs args{};
        args.Name = FName("SpecialDown");
        args.User = player->GetUser();
        ball->SpecialDown(nullptr, &args);
    };
    std::vector<int> jumps;
    std::vector<float> heights;
    int32_t last = ZBWiiSuperBall::BURST_IDLE;
    scene.after = [&](PartTraceRow& row) {
        // Every jump bounces: the burst starts blowing.
        const int32_t burst = ball->GetBurstState();
        if (burst == ZBWiiSuperBall::BURST_BLOWING && last != ZBWiiSuperBall::BURST_BLOWING) {
            jumps.push_back(scene.StepNumber());
        }
        last = burst;
        heights.push_back(ball->GetPosition().y);
        row.Add(burst);
    };
    const PartTrace first = scene.Run(150);
    ball->InteractionStop();
    player->SetPartCurrent(nullptr, -1);
    if (PartScene::IsTraceChild()) {
        DetachUserData();
        PartScene::WriteChildTrace(first);
        return;
    }
    // Half a second of 60 steps first, then again and again: never sooner.
    ASSERT_GE(jumps.size(), 4u);
    EXPECT_GE(jumps[0], 30);
    for (size_t i = 1; i < jumps.size(); i++) {
        EXPECT_GE(jumps[i] - jumps[i - 1], 30) << i;
        EXPECT_LE(jumps[i] - jumps[i - 1], 32) << i;
    }
    // Each jump takes the ball well above the floor it rested on (jumps
    // counts steps from 1, heights from 0).
    for (int jump : jumps) {
        if (jump + 20 > int(heights.size())) continue;
        float top = 0.0f;
        for (int i = jump - 1; i < jump + 20; i++) top = std::fmax(top, heights[size_t(i)]);
        EXPECT_GT(top, 1.0f) << jump;
    }
    jumps.clear();
    heights.clear();
    last = ZBWiiSuperBall::BURST_IDLE;
    const PartTrace second = scene.Run(150);
    ball->InteractionStop();
    player->SetPartCurrent(nullptr, -1);
    DetachUserData();
    EXPECT_TRUE(first == second) << first.Difference(second);
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_TRUE(first == other) << first.Difference(other);
}

TEST(BallScenesTest, TennisAndSuperBallsComeBackFromALevelInTheToolsJsonFormInBothByteOrders) {
    // Colour 3 and players 5, one extra "Info" output (code 0x11), then the
    // connection words of the two free outputs; the super ball colour 0 and
    // player 2. The u16 values stand in each order's bytes.
    const struct {
        const char* order;
        const char* tennisRest;
        const char* superRest;
        std::vector<uint8_t> tennisRecord;  // head (cell, flags 0x4) and tail as Export writes them
        std::vector<uint8_t> superRecord;
    } cases[] = {
        {"little", "35010011ffffffff", "02000000ffff", {12, 8, 0x04, 0x00, 0x35, 0x01, 0x00, 0x11},
         {40, 8, 0x04, 0x00, 0x02, 0x00, 0x00}},
        {"big", "35000111ffffffff", "02000000ffff", {12, 8, 0x00, 0x04, 0x35, 0x00, 0x01, 0x11},
         {40, 8, 0x00, 0x04, 0x02, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        BallScene scene;
        const std::string json = std::string("{\"order\": \"") + c.order +
                                 "\", \"parts\": ["
                                 "{\"class\": \"ZBWiiTennisBall\", \"cell\": [12, 8], \"flags\": 4, \"rest\": \"" +
                                 c.tennisRest +
                                 "\"},"
                                 "{\"class\": \"ZBWiiSuperBall\", \"cell\": [40, 8], \"flags\": 4, \"rest\": \"" +
                                 c.superRest + "\"}]}";
        ASSERT_TRUE(scene.LoadLevelJson(json));
        ZBWiiTennisBall* tennis = static_cast<ZBWiiTennisBall*>(scene.Find("ZBWiiTennisBall"));
        ZBWiiSuperBall* super = static_cast<ZBWiiSuperBall*>(scene.Find("ZBWiiSuperBall"));
        ASSERT_TRUE(tennis && super);
        EXPECT_EQ(tennis->GetColorIndex(), 3);
        EXPECT_EQ(tennis->GetCustomizeValue(FName("InteractiveID")), 5);
        EXPECT_EQ(tennis->GetConnectSlotCount(), 2);
        EXPECT_EQ(super->GetColorIndex(), 0);
        EXPECT_EQ(super->GetCustomizeValue(FName("InteractiveID")), 2);
        EXPECT_EQ(super->GetConnectSlotCount(), 1);
        const bool little = std::string(c.order) == "little";
        for (ZBWiiPart* part : {static_cast<ZBWiiPart*>(tennis), static_cast<ZBWiiPart*>(super)}) {
            ByteArchive out(little);
            out.OpenForSaving();
            EXPECT_EQ(part->Export(&out), 1);
            EXPECT_EQ(out.bytes, part == tennis ? c.tennisRecord : c.superRecord) << part->GetName();
        }
    }
}

// A lightning value on a fixed block: a source point (the generator) or a
// receiver point (the arrester) where the block stands.
V::Shape* LightningPoint(PartScene& scene, const FVector2& at, bool source) {
    ZBWiiPart* block = scene.Block(at, FVector2(0.2f, 0.2f));
    ZBWiiLightningValue* value = new (block, FName::NONE, FName::NONE, 0) ZBWiiLightningValue();
    value->SetSystemName(FName("LightningSystem"));
    block->AddSystemValue(FName("LightningSystem"), value);
    value->Release();
    V::PointShape* point = new V::PointShape();
    FMatrix4 m;
    FtMatrixTranslation(&m, at.x, at.y, 0.0f);
    point->SetTransform(m);
    point->SetShapeFlags(source ? V::SHAPE_ACTIVE | V::SHAPE_REACHED : V::SHAPE_ACTIVE);
    if (source) {
        value->AddSourceShape(point);
    } else {
        value->AddReceiverShape(point);
    }
    point->Release();
    return point;
}

ZBWiiLightning* LightningSystem(PartScene& scene) {
    VURorAvuveDezi* info = scene.Info();
    for (int i = 0; info && i < info->GetSystemCount(); i++) {
        if (info->GetSystem(i) && info->GetSystem(i)->IsKindOf(ZBWiiLightning::StaticGetClass())) {
            return static_cast<ZBWiiLightning*>(info->GetSystem(i));
        }
    }
    return nullptr;
}

TEST(BallScenesTest, PinballsRelayLightningAcrossAGapTooLongForOneBolt) {
    const struct {
        const char* what;
        std::vector<uint32_t> cells;  // the pinballs' cells along y = 4
        int bolts;
    } cases[] = {
        {"8 units alone", {}, 0},
        {"one pinball halfway: two hops of 4 still cost too much", {32}, 0},
        {"two pinballs: three hops", {27, 37}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BallScene scene(VURorAvuveDezi::GRAVITY_NONE);
        scene.UseDiscStorage("Systems/lightning.ovs");
        LightningPoint(scene, FVector2(-4.0f, 4.0f), true);
        V::Shape* target = LightningPoint(scene, FVector2(4.0f, 4.0f), false);
        for (uint32_t x : c.cells) ASSERT_NE(scene.Spawn("ZBWiiPinball", x, 16), nullptr);
        ZBWiiLightning* lightning = nullptr;
        scene.after = [&](PartTraceRow& row) {
            if (!lightning) lightning = LightningSystem(scene);
            ASSERT_NE(lightning, nullptr);
            row.Add(int32_t(lightning->GetBoltCount()));
            for (int i = 0; i < lightning->GetBoltCount(); i++) {
                row.Add(lightning->GetBolt(i).Start.x);
                row.Add(lightning->GetBolt(i).End.x);
            }
            row.Add(target->GetShapeFlags());
        };
        const PartTrace first = scene.Run(10);
        if (PartScene::IsTraceChild()) {
            if (c.bolts == 0) continue;
            PartScene::WriteChildTrace(first);
            return;
        }
        ASSERT_EQ(first.rows.size(), 10u);
        for (const std::vector<uint32_t>& row : first.rows) {
            const size_t parts = 2 + c.cells.size();
            ASSERT_GT(row.size(), parts * 3);
            EXPECT_EQ(row[parts * 3], uint32_t(c.bolts));
            EXPECT_EQ((row.back() & V::SHAPE_REACHED) != 0, c.bolts > 0);
        }
        const PartTrace second = scene.Run(10);
        EXPECT_TRUE(first == second) << first.Difference(second);
        if (c.bolts > 0) {
            const PartTrace other = PartScene::SecondProcessTrace();
            EXPECT_TRUE(first == other) << first.Difference(other);
        }
    }
}

}  // namespace zbwiiballscenestest
