// The dynamite from the disc's storage in the part scene: built with its
// values and emitters; its timeline in steps (the 2 s fuse, the one-step
// source, the pulse, the removal and the level restored by the stop); the
// chain at a received strength above 1200 by distance; a stick sucked in
// never exploding; lit by a candle's flame by distance; the drag and the
// player's lighting; the record; the statistics and award with and without
// a profile; burning while paused and not in the editor; and the chain scene
// of a candle, a fuse, two sticks and a second candle, twice and in a second
// process, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicandle.h"
#include "game/parts/zbwiidynamite.h"
#include "game/parts/zbwiifuze.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiilogicvalue.h"
#include "support/game/gameharness.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/game/recordbytes.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiidynamitetest {

using V = ZBWiiSystemValue;
using D = ZBWiiDynamite;

struct BlastScene : PartScene {
    explicit BlastScene(uint32_t gravity = VURorAvuveDezi::GRAVITY_NONE) : PartScene(gravity) {
        for (const char* path : {"Parts/dynamite.ovs", "Parts/candle.ovs", "Parts/fuze.ovs", "Systems/fire.ovs",
                                 "Systems/explosion.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    ZBWiiDynamite* Stick(float x, float y, bool lit = false) {
        auto* stick = static_cast<ZBWiiDynamite*>(Spawn("ZBWiiDynamite", 32, 8));
        if (!stick) return nullptr;
        stick->SetPosition(FVector3(x, y, 0.0f));
        if (lit) Customize(stick, "Activate", 1);
        return stick;
    }
    ZBWiiCandle* Candle(float x, float y, bool lit) {
        auto* candle = static_cast<ZBWiiCandle*>(Spawn("ZBWiiCandle", 32, 8));
        if (!candle) return nullptr;
        candle->SetPosition(FVector3(x, y, 0.0f));
        Customize(candle, "Activate", lit ? 1 : 0);
        return candle;
    }
    static void Customize(ZBWiiPart* part, const char* key, int32_t value) {
        ZBWiiPart::CustomizeValue v;
        v.Value = value;
        part->Customize(FName(key), v);
    }
    bool InLevel(ZBWiiPart* part) const {
        for (ZBWiiPart* p : Parts()) {
            if (p == part && !(p->GetEntityFlags() & FEntity::FLAG_DESTROYED)) return true;
        }
        return false;
    }
};

bool SourceOn(ZBWiiDynamite* stick) {
    const uint32_t on = V::SHAPE_ACTIVE | V::SHAPE_REACHED;
    return (stick->GetExplosionSource()->GetShapeFlags() & on) == on;
}
bool OutputHigh(ZBWiiDynamite* stick) { return ZBWiiSignalSteps::IsHigh(stick->GetLogicOut(0)); }
FVector3 TagPoint(ZBWiiPart* part, const FMatrix4& tag) {
    FMatrix4 m;
    FtMatrixMultiply(&m, &tag, &part->GetTransform());
    return FVector3(m.m[0][3], m.m[1][3], m.m[2][3]);
}
// The first step (counted from 0) at which the stick's source burns, -1 none.
int ExplosionStep(BlastScene& scene, ZBWiiDynamite* stick, int steps) {
    for (int i = 0; i < steps; i++) {
        scene.Step();
        if (SourceOn(stick)) return i;
    }
    return -1;
}

// ---- built from the disc -------------------------------------------------------------

TEST(DynamiteTest, IsBuiltWithItsBlastFuseTipWindPointsEmittersAndOutputs) {
    BlastScene scene;
    ZBWiiDynamite* stick = scene.Stick(1.0f, 2.0f);
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->GetEntityFlags() & 0x380u, 0x380u);
    EXPECT_EQ(stick->GetFuseState(), D::STATE_UNLIT);
    EXPECT_EQ(stick->GetFuseTimer(), 2.0f);
    EXPECT_EQ(stick->GetColor(), 4);
    EXPECT_EQ(stick->GetExplosionSource()->GetRadius(), 5.0f);
    EXPECT_EQ(stick->GetExplosionSourceData()->Strength, 2000.0f);
    EXPECT_EQ(stick->GetExplosionSource()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    EXPECT_EQ(stick->GetFireShape()->GetRadius(), 0.2f);
    EXPECT_EQ(stick->GetFireValue()->GetReceiverShapeCount(), 1);
    // The fuse tip and the blast at their tags while the level runs.
    scene.Start();
    scene.Step();
    const FVector3 tip = TagPoint(stick, stick->GetFuseMatrix());
    EXPECT_NEAR(stick->GetFireShape()->GetTransform().m[0][3], tip.x, 1e-5f);
    EXPECT_NEAR(stick->GetFireShape()->GetTransform().m[1][3], tip.y, 1e-5f);
    EXPECT_GT(tip.y, 2.5f);
    const FVector3 blast = TagPoint(stick, stick->GetExplosionMatrix());
    EXPECT_NEAR(stick->GetExplosionSource()->GetTransform().m[1][3], blast.y, 1e-5f);
    scene.Stop();
    ASSERT_NE(stick->GetWindPoint(0), nullptr);
    EXPECT_NE(stick->GetWindPoint(0)->GetTransform().m[1][3], stick->GetWindPoint(1)->GetTransform().m[1][3]);
    EXPECT_EQ(static_cast<ZBWiiSystemValue*>(stick->GetSystemValue(FName("WindSystem")))->GetReceiverShapeCount(), 2);
    ASSERT_NE(stick->GetFuseEmitter(), nullptr);
    ASSERT_NE(stick->GetExplosionEmitter(), nullptr);
    EXPECT_FALSE(stick->GetExplosionEmitter()->IsEnabled());
    EXPECT_EQ(stick->GetFuseSample().PlayFlags & 0x1, 0x1);
    ASSERT_EQ(stick->GetConnectSlotCount(), 2);
    EXPECT_EQ(stick->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(stick->GetConnectSlotSystem(1), FName("Info"));
    EXPECT_NE(stick->GetDescription(), nullptr);
    EXPECT_NE(stick->GetColorShader(3), nullptr);
}

// ---- the timeline --------------------------------------------------------------------

TEST(DynamiteTest, LitAtStartItExplodesAfterTwoSecondsForOneStepAndIsGoneHalfASecondLater) {
    BlastScene scene;
    ZBWiiDynamite* stick = scene.Stick(1.0f, 2.0f, true);
    ASSERT_NE(stick, nullptr);
    const FVector3 where = stick->GetPosition();
    scene.Start();
    int exploded = -1;
    int removing = -1;
    int gone = -1;
    std::vector<int> sourceOn, high;
    for (int i = 0; i < 200 && gone < 0; i++) {
        scene.Step();
        if (!scene.InLevel(stick)) {
            gone = i;
            break;
        }
        if (SourceOn(stick)) sourceOn.push_back(i);
        if (OutputHigh(stick)) high.push_back(i);
        if (exploded < 0 && stick->GetFuseState() == D::STATE_EXPLODED) exploded = i;
        if (removing < 0 && stick->GetFuseState() == D::STATE_REMOVING) removing = i;
        if (i < exploded || exploded < 0) {
            EXPECT_TRUE(stick->IsVisible()) << i;
            EXPECT_TRUE(stick->GetFuseEmitter()->IsEnabled()) << i;
        }
    }
    // The fuse runs out after 120 steps; the step after, the blast.
    EXPECT_GE(exploded, 120);
    EXPECT_LE(exploded, 121);
    EXPECT_EQ(sourceOn, std::vector<int>{exploded});
    EXPECT_EQ(high, std::vector<int>{exploded});
    EXPECT_FALSE(stick->IsVisible());
    EXPECT_GE(removing - exploded, 30);
    EXPECT_LE(removing - exploded, 31);
    EXPECT_EQ(gone, removing + 1);
    scene.Stop();
    // The level comes back as it was: the lit stick in its place.
    ZBWiiDynamite* back = static_cast<ZBWiiDynamite*>(scene.Find("ZBWiiDynamite"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsVisible());
    EXPECT_EQ(back->GetFuseState(), D::STATE_BURNING);
    EXPECT_EQ(back->GetFuseTimer(), 2.0f);
    EXPECT_EQ(back->GetPosition().x, where.x);
    EXPECT_FALSE(SourceOn(back));
    EXPECT_FALSE(back->GetExplosionEmitter()->IsEnabled());
}

TEST(DynamiteTest, ABlastAbove1200SetsOffASecondStickInItsNextStepAndASuckedInOneNever) {
    const struct {
        float distance;
        bool suckedIn;
        bool chained;
    } cases[] = {{2.0f, false, true}, {3.1f, false, true}, {3.2f, false, false}, {4.5f, false, false},
                 {2.0f, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << (c.suckedIn ? " sucked in" : ""));
        BlastScene scene;
        ZBWiiDynamite* first = scene.Stick(0.0f, 2.0f, true);
        ZBWiiDynamite* second = scene.Stick(c.distance, 2.0f);
        ASSERT_TRUE(first && second);
        scene.Start();
        if (c.suckedIn) second->SuckedIn();
        const int blast = ExplosionStep(scene, first, 200);
        ASSERT_GE(blast, 0);
        int chained = -1;
        for (int i = blast + 1; i < blast + 60; i++) {
            scene.Step();
            if (chained < 0 && SourceOn(second)) chained = i;
        }
        EXPECT_EQ(chained, c.chained ? blast + 2 : -1);
        if (!c.chained) {
            EXPECT_LT(second->GetFuseState(), D::STATE_EXPLODING);
        }
        scene.Stop();
    }
}

TEST(DynamiteTest, ASuckedInStickFallsSilentAndNeverExplodes) {
    BlastScene scene;
    ZBWiiDynamite* stick = scene.Stick(0.0f, 2.0f, true);
    ASSERT_NE(stick, nullptr);
    const size_t mark = TestJournal::Get().calls.size();
    scene.Start();
    for (int i = 0; i < 10; i++) scene.Step();
    ASSERT_GE(stick->GetFuseSample().Voice, 0) << "the fuse crackles";
    const int voice = stick->GetFuseSample().Voice;
    stick->SuckedIn();
    EXPECT_TRUE(stick->IsSuckedIn());
    EXPECT_EQ(stick->GetFuseSample().Voice, -1);
    bool stopped = false;
    for (size_t i = mark; i < TestJournal::Get().calls.size(); i++) {
        if (TestJournal::Get().calls[i].find("StopSound(" + std::to_string(voice) + ")") != std::string::npos) stopped = true;
    }
    EXPECT_TRUE(stopped);
    for (int i = 0; i < 240; i++) {
        scene.Step();
        ASSERT_FALSE(SourceOn(stick)) << i;
    }
    EXPECT_EQ(stick->GetFuseState(), D::STATE_BURNING);
    EXPECT_LE(stick->GetFuseTimer(), 0.0f);
    EXPECT_EQ(stick->GetFuseSample().Voice, -1) << "the crackle does not start again";
    scene.Stop();
    EXPECT_FALSE(stick->IsSuckedIn());
}

TEST(DynamiteTest, ACandlesFlameLightsTheFuseTipFromNearerThanAbout0_425) {
    const struct {
        float distance;
        bool lit;
    } cases[] = {{0.0f, true}, {0.4f, true}, {0.45f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        BlastScene scene;
        ZBWiiDynamite* stick = scene.Stick(0.0f, 2.0f);
        ASSERT_NE(stick, nullptr);
        const FVector3 tip = TagPoint(stick, stick->GetFuseMatrix());
        ZBWiiCandle* candle = scene.Candle(0.0f, 0.0f, true);
        ASSERT_NE(candle, nullptr);
        const FMatrix4& flame = candle->GetFlameTransform();
        candle->SetPosition(FVector3(tip.x + c.distance - flame.m[0][3], tip.y - flame.m[1][3], 0.0f));
        scene.Start();
        for (int i = 0; i < 3; i++) scene.Step();
        EXPECT_EQ(stick->GetFuseState(), c.lit ? D::STATE_BURNING : D::STATE_UNLIT);
        EXPECT_EQ(stick->GetFuseEmitter()->IsEnabled(), c.lit);
        scene.Stop();
        EXPECT_EQ(stick->GetFuseState(), D::STATE_UNLIT);
        EXPECT_FALSE(stick->GetFireShape()->GetShapeFlags() & V::SHAPE_REACHED);
    }
}

// ---- operation -----------------------------------------------------------------------

TEST(DynamiteTest, ItsPlayerDragsItLightsItWithBAndTheBlastPulsesWithThePlayersMask) {
    BlastScene scene;
    ZBWiiDynamite* stick = scene.Stick(2.0f, 3.0f);
    ASSERT_NE(stick, nullptr);
    ZBWiiUserData* player = AttachUserData(scene.game, 0);
    ASSERT_NE(player, nullptr);
    player->SetPartCurrent(stick, -1);
    scene.Start();
    scene.Step();
    const float damping = scene.Physics()->GetLinearDamping(stick, -1);
    stick->InteractionStart(ZBWiiPart::Interactive{0x1, 0, 0, -1});
    EXPECT_TRUE(stick->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    EXPECT_FLOAT_EQ(scene.Physics()->GetLinearDamping(stick, -1), damping + 5.0f);
    // The pointer sets the target; the stick is pulled towards it.
    FInputMap::EventArgs move{};
    move.Name = FName("IMMPointerPosition");
    move.User = player->GetUser();
    stick->GetEventManager()->InputMapEvent(nullptr, &move);
    const FVector2 origin = scene.game->GetWorldFromCursorPos(FVector2(0.0f, 0.0f), FVector3(0.0f, 0.0f, 0.0f), 1,
                                                              nullptr);
    EXPECT_EQ(stick->GetDragTarget().x, origin.x);
    const float before = std::hypot(stick->GetPosition().x - origin.x, stick->GetPosition().y - origin.y);
    for (int i = 0; i < 30; i++) scene.Step();
    EXPECT_LT(std::hypot(stick->GetPosition().x - origin.x, stick->GetPosition().y - origin.y), before);
    // B lights it.
    FInputMap::EventArgs b{};
    b.Name = FName("SpecialDown");
    b.User = player->GetUser();
    stick->SpecialDown(nullptr, &b);
    EXPECT_EQ(stick->GetFuseState(), D::STATE_BURNING);
    EXPECT_TRUE(stick->GetFireShape()->GetShapeFlags() & V::SHAPE_REACHED);
    stick->InteractionStop();
    EXPECT_FLOAT_EQ(scene.Physics()->GetLinearDamping(stick, -1), damping);
    EXPECT_EQ(stick->GetDragTarget().x, 0.0f);
    // Taken again while lit: only marked operated, the record of the player
    // who lit it kept, the damping left alone.
    stick->InteractionStart(ZBWiiPart::Interactive{0x8, 3, 3, -1});
    EXPECT_TRUE(stick->GetPartFlags() & ZBWiiPart::PART_OPERATED);
    EXPECT_EQ(stick->GetInteractive().PlayerBit, 0x1u);
    EXPECT_FLOAT_EQ(scene.Physics()->GetLinearDamping(stick, -1), damping);
    stick->InteractionStop();
    EXPECT_FLOAT_EQ(scene.Physics()->GetLinearDamping(stick, -1), damping);
    int high = -1;
    for (int i = 0; i < 200 && high < 0; i++) {
        scene.Step();
        if (OutputHigh(stick)) high = i;
    }
    ASSERT_GE(high, 0);
    EXPECT_EQ(ZBWiiSignalSteps::MaskOf(stick->GetLogicOut(0)), 0x1u);
    scene.Stop();
    stick = static_cast<ZBWiiDynamite*>(scene.Find("ZBWiiDynamite"));
    ASSERT_NE(stick, nullptr);

    // A direct take lights an unlit stick and pulls it where it lies; a lit
    // one is left alone.
    scene.Start();
    stick->InteractionDirectStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
    EXPECT_EQ(stick->GetFuseState(), D::STATE_BURNING);
    EXPECT_EQ(stick->GetDragTarget().x, stick->GetPosition().x);
    stick->InteractionDirectStop();
    stick->InteractionDirectStart(ZBWiiPart::Interactive{0x4, 2, 2, -1});
    EXPECT_EQ(stick->GetInteractive().PlayerBit, 0x2u);
    scene.Stop();
    DetachUserData();
}

// ---- settings and the record ---------------------------------------------------------

TEST(DynamiteTest, ARecordWithSettings0x0134GivesPlayers4Colour3AndALitStick) {
    BlastScene scene;
    ZBWiiDynamite* stick = scene.Stick(0.0f, 2.0f);
    ZBWiiDynamite* other = scene.Stick(3.0f, 2.0f);
    ASSERT_TRUE(stick && other);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> bytes = RecordBytes(other, big);
        ASSERT_GE(bytes.size(), 8u);
        bytes[6] = big ? 0x01 : 0x34;
        bytes[7] = big ? 0x34 : 0x01;
        ASSERT_EQ(ReadRecordBytes(stick, bytes, big), 1);
        EXPECT_EQ(stick->GetPartInteractiveFlags(), 4u);
        EXPECT_EQ(stick->GetColor(), 3);
        EXPECT_EQ(stick->GetFuseState(), D::STATE_BURNING);
        EXPECT_TRUE(stick->GetFireShape()->GetShapeFlags() & V::SHAPE_REACHED);
        EXPECT_EQ(RecordBytes(stick, big), bytes);
        BlastScene::Customize(stick, "Activate", 0);
        EXPECT_FALSE(stick->GetFuseEmitter()->IsEnabled());
    }
    // A colour nibble of 9 comes into 0 to 4; no lit bit gives an unlit stick.
    std::vector<uint8_t> bytes = RecordBytes(other, false);
    bytes[6] = 0x90;
    bytes[7] = 0x00;
    BlastScene::Customize(stick, "Activate", 1);
    ASSERT_EQ(ReadRecordBytes(stick, bytes, false), 1);
    EXPECT_EQ(stick->GetColor(), 4);
    EXPECT_EQ(stick->GetFuseState(), D::STATE_UNLIT);
    // "Activate" keeps any state it is given.
    BlastScene::Customize(stick, "Activate", 4);
    EXPECT_EQ(stick->GetCustomizeValue(FName("Activate")), 4);
    BlastScene::Customize(stick, "Activate", 0);
    // A tail cut inside the settings fails and changes nothing.
    bytes[6] = 0x34;
    bytes[7] = 0x01;
    bytes.resize(7);
    EXPECT_EQ(ReadRecordBytes(stick, bytes, false), 0);
    EXPECT_EQ(stick->GetColor(), 4);
    EXPECT_EQ(stick->GetFuseState(), D::STATE_UNLIT);
}

TEST(DynamiteTest, EachBlastCountsOnTheActiveProfileAndThe200thWinsTheAward) {
    for (bool withProfile : {true, false}) {
        SCOPED_TRACE(withProfile ? "a profile" : "no profile");
        BlastScene scene;
        ZBWiiGame* game = scene.game;
        ZBWiiProfile* profile = FreshAwardsProfile(game);
        ZBWiiAwards* awards = game->GetAwards();
        ASSERT_TRUE(profile && awards);
        profile->SetVariousProgressValue(D::EXPLOSIONS_PROGRESS, 198);
        if (!withProfile) game->SetActiveProfile(-1);
        ZBWiiDynamite* stick = scene.Stick(0.0f, 2.0f, true);
        ASSERT_NE(stick, nullptr);
        for (int run = 0; run < 2; run++) {
            scene.Start();
            ASSERT_GE(ExplosionStep(scene, stick, 200), 0);
            scene.Stop();
            stick = static_cast<ZBWiiDynamite*>(scene.Find("ZBWiiDynamite"));
            ASSERT_NE(stick, nullptr);
            EXPECT_EQ(profile->GetVariousProgressValue(D::EXPLOSIONS_PROGRESS), withProfile ? 199 + run : 198);
            EXPECT_EQ(awards->IsAwardAchieved(D::EXPLOSIONS_AWARD), withProfile && run == 1);
        }
    }
}

// ---- level states --------------------------------------------------------------------

TEST(DynamiteTest, ItBurnsDownAndExplodesWhilePausedButNotInTheEditor) {
    BlastScene scene;
    ZBWiiDynamite* stick = scene.Stick(0.0f, 2.0f, true);
    ASSERT_NE(stick, nullptr);
    // In the editor the lit fuse shows and crackles without burning down.
    for (int i = 0; i < 10; i++) scene.level->Tick(1.0f / 60.0f, nullptr, uint32_t(i));
    EXPECT_EQ(stick->GetFuseTimer(), 2.0f);
    EXPECT_TRUE(stick->GetFuseEmitter()->IsEnabled());
    EXPECT_GE(stick->GetFuseSample().Voice, 0);
    scene.Start();
    scene.level->Pause();
    EXPECT_EQ(ExplosionStep(scene, stick, 200) >= 119, true);
    EXPECT_EQ(stick->GetFuseState(), D::STATE_EXPLODING + 1);
    scene.level->Resume();
    scene.Stop();
}

// ---- the chain -----------------------------------------------------------------------

TEST(DynamiteTest, ACandleLightsAFuseTheFuseAStickWhoseBlastPutsOutACandleAndSetsOffAStickBitForBit) {
    BlastScene scene;
    ZBWiiFuze* fuze = static_cast<ZBWiiFuze*>(scene.Spawn("ZBWiiFuze", 32, 8));
    ASSERT_NE(fuze, nullptr);
    fuze->SetPosition(FVector3(-1.0f, 3.0f, 0.0f));
    ZBWiiCandle* lighter = scene.Candle(0.0f, 0.0f, true);
    ASSERT_NE(lighter, nullptr);
    const FMatrix4& flame = lighter->GetFlameTransform();
    lighter->SetPosition(FVector3(-3.5f - flame.m[0][3], 3.0f - flame.m[1][3], 0.0f));
    ZBWiiDynamite* first = scene.Stick(0.0f, 0.0f);
    ASSERT_NE(first, nullptr);
    const FMatrix4& tip = first->GetFuseMatrix();
    first->SetPosition(FVector3(1.5f - tip.m[0][3], 3.0f - tip.m[1][3], 0.0f));
    ZBWiiCandle* victim = scene.Candle(3.0f, 1.5f, true);
    ZBWiiDynamite* second = scene.Stick(4.4f, first->GetPosition().y);
    ASSERT_TRUE(victim && second);
    struct Events {
        int fuzeLit = -1, fuzeOut = -1, first = -1, victimOut = -1, second = -1;
        bool operator==(const Events& o) const {
            return fuzeLit == o.fuzeLit && fuzeOut == o.fuzeOut && first == o.first && victimOut == o.victimOut &&
                   second == o.second;
        }
    } events;
    scene.after = [&](PartTraceRow& row) {
        const int step = scene.StepNumber() - 1;
        const ZBWiiFuze::Fuze& cord = fuze->GetFuze();
        if (events.fuzeLit < 0 && cord.burning1) events.fuzeLit = step;
        if (events.fuzeLit >= 0 && events.fuzeOut < 0 && !cord.burning1) events.fuzeOut = step;
        if (events.first < 0 && SourceOn(first)) events.first = step;
        if (events.victimOut < 0 && victim->GetLit() == 0) events.victimOut = step;
        if (events.second < 0 && second->GetFuseState() == D::STATE_EXPLODED) events.second = step;
        row.Add(events.fuzeLit);
        row.Add(events.fuzeOut);
        row.Add(events.first);
        row.Add(events.victimOut);
        row.Add(events.second);
    };
    const PartTrace run = scene.Run(700);
    const Events once = events;
    events = Events();
    const PartTrace again = scene.Run(700);
    EXPECT_TRUE(once == events);
    EXPECT_EQ(run, again) << run.Difference(again);
    if (PartScene::HandedToParent(run)) return;
    // The systems tick after the parts, so what they bring is seen a step
    // later. Lit in the first step it can; burnt through after 7 s; the
    // stick lit at the far mount explodes 2 s later; the candle goes out and
    // the second stick follows.
    EXPECT_EQ(once.fuzeLit, 1);
    EXPECT_GE(once.fuzeOut, 420);
    EXPECT_LE(once.fuzeOut, 422);
    EXPECT_GT(once.first, once.fuzeOut);
    EXPECT_LT(once.first, once.fuzeOut + 130);
    EXPECT_EQ(once.victimOut, once.first + 1);
    EXPECT_EQ(once.second, once.first + 2);
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_EQ(run, other) << run.Difference(other);
}

}  // namespace zbwiidynamitetest
