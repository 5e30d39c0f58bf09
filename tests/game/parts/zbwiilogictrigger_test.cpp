// The trigger zone from the disc's storage on the part scene: balls falling
// through it on the real physics device with nothing watched, with watched
// tennis balls on info wires (OR and AND), beside a boxing glove and a
// catapult it ignores; the watch rules as a table of reports, a part with
// two bodies among them; trigger ids across two runs; the cross pad's
// resizing in the editor with its held-direction timing, clamps, snapping,
// "Type" and the tags moved with the size; its record in both byte orders,
// damaged records included; the wires let go when it or they go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/modelinstance.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/input/inputmap.h"
#include "engine/physics/geometry.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiilogictrigger.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/recordbytes.h"
#include "support/game/signaldouble.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"

namespace zbwiilogictriggertest {

using Zone = ZBWiiLogicTrigger;

struct ZoneScene : SignalScene {
    ZoneScene() {
        for (const char* path : {"Parts/logictrigger.ovs", "Parts/tennisball.ovs", "Parts/boxingglove.ovs",
                                 "Parts/catapult.ovs", "Parts/crate.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    // A zone of the type and size centred at the world point.
    Zone* MakeZone(const FVector2& at, int32_t type, const FVector2& size) {
        auto* zone = static_cast<Zone*>(Spawn("ZBWiiLogicTrigger", 0, 0));
        if (!zone) return nullptr;
        zone->SetPosition(FVector3(at.x, at.y, 0.0f));
        zone->Customize(FName("Type"), ZBWiiPart::CustomizeValue{type});
        zone->ScaleTo(size);
        return zone;
    }
    ZBWiiPart* Tennis(const FVector2& at) {
        ZBWiiPart* ball = Spawn("ZBWiiTennisBall", 0, 0);
        if (ball) ball->SetPosition(FVector3(at.x, at.y, 0.0f));
        return ball;
    }
};

bool High(Zone* zone) { return ZBWiiSignalSteps::IsHigh(zone->GetLogicOut(0)); }

bool Drawn(Zone* zone, const char* name) {
    const int32_t index = zone->GetModel()->FindPart(0, FName(name));
    FModelInstance::Part* part = index >= 0 ? zone->GetModelInstance()->GetPart(0, index) : nullptr;
    return part && (part->GetPartFlags() & ZBWiiSignalSteps::MODEL_PART_DRAWN);
}
const char* ShaderOf(Zone* zone, const char* name) {
    const int32_t index = zone->GetModel()->FindPart(0, FName(name));
    FModelInstance::Part* part = index >= 0 ? zone->GetModelInstance()->GetPart(0, index) : nullptr;
    return part && part->GetShader() ? static_cast<const char*>(part->GetShader()->GetName()) : "none";
}
FGeometry* GeometryOf(Zone* zone) { return static_cast<FSimpleModelInstance*>(zone->GetModelInstance())->GetGeometry(); }
FVector2 RectHalf(Zone* zone) {
    return static_cast<FGeometry::RectangleShape*>(zone->GetRectGeometry()->GetShape(0))->HalfSize;
}
float Radius(Zone* zone) { return static_cast<FGeometry::CircleShape*>(zone->GetRoundGeometry()->GetShape(0))->Radius; }

// A synthetic report of the other part's body beginning (1) or ending (3)
// to overlap the zone.
void Report(Zone* zone, ZBWiiPart* other, uint32_t kind) {
    FPhysicsDevice::Trigger record;
    record.pOther = other;
    record.State = kind;
    zone->Trigger(other, &record);
}

TEST(LogicTriggerTest, IsBuiltWithItsSensorsConnectorsAndTheShadersOfItsType) {
    ZoneScene scene;
    Zone* zone = scene.MakeZone(FVector2(0.0f, 5.0f), 0, FVector2(1.0f, 1.0f));
    ASSERT_NE(zone, nullptr);
    EXPECT_NE(zone->GetDescription(), nullptr);
    ASSERT_EQ(zone->GetConnectSlotCount(), 2);
    EXPECT_EQ(zone->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(zone->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(zone->GetConnectSlotSystem(1), FName("Info"));
    EXPECT_EQ(zone->GetConnectSlotType(1), uint32_t(ZBWiiPart::SLOT_SOCKET));
    EXPECT_EQ(zone->GetConnectSlotTagID(0), zone->GetModel()->FindTag(FName("LogicOut")));
    EXPECT_EQ(zone->GetConnectSlotTagID(1), zone->GetModel()->FindTag(FName("InfoIn")));
    EXPECT_GE(zone->GetLogicOutTag(), 0);
    EXPECT_GE(zone->GetInfoInTag(), 0);
    EXPECT_TRUE(zone->IsLogicPart());
    for (int c = 0; c < 4; c++) EXPECT_NE(zone->GetColorShader(c), nullptr) << c;
    // The sensors, the rectangle given to the instance.
    ASSERT_TRUE(zone->GetRectGeometry() && zone->GetRoundGeometry());
    EXPECT_EQ(GeometryOf(zone), zone->GetRectGeometry());
    EXPECT_TRUE(zone->GetRectGeometry()->GetShape(0)->Flags & FGeometry::SHAPE_SENSOR);
    EXPECT_TRUE(zone->GetRoundGeometry()->GetShape(0)->Flags & FGeometry::SHAPE_SENSOR);
    EXPECT_EQ(RectHalf(zone).x, 0.5f);
    EXPECT_EQ(Radius(zone), 0.5f);
    EXPECT_TRUE(Drawn(zone, "Rectangular"));
    EXPECT_FALSE(Drawn(zone, "Round"));
    EXPECT_STREQ(ShaderOf(zone, "Rectangular"), "LogicTriggerORShader");
    EXPECT_STREQ(ShaderOf(zone, "Symbol"), "LogicTriggerORSymbolShader");
    // Ticked in every state; reports its overlaps; no highlighter in a run.
    const uint32_t tick = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
    EXPECT_EQ(zone->GetEntityFlags() & tick, tick);
    EXPECT_TRUE(zone->GetEntityPhysicsFlags() & FEntity::PHYSICS_TRIGGER);
    EXPECT_FALSE(zone->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
    // Wires on the output and the info input each bring a fresh one.
    ZBWiiPart* ball = scene.Tennis(FVector2(5.0f, 5.0f));
    ZBWiiTestSignalProbe* probe = scene.Probe(40, 20);
    ASSERT_TRUE(ball && probe);
    ASSERT_NE(scene.Wire(zone, probe), nullptr);
    ASSERT_NE(scene.InfoWire(ball, zone), nullptr);
    ASSERT_EQ(zone->GetConnectSlotCount(), 4);
    EXPECT_EQ(zone->GetConnectSlotSystem(2), FName("Logic"));
    EXPECT_EQ(zone->GetConnectSlotSystem(3), FName("Info"));
    EXPECT_EQ(zone->GetConnectSlotType(3), uint32_t(ZBWiiPart::SLOT_SOCKET));
    // Not pickable while running, and again after.
    scene.Start();
    EXPECT_FALSE(zone->GetPartFlags() & ZBWiiPart::PART_PICKABLE);
    scene.Stop();
    EXPECT_TRUE(zone->GetPartFlags() & ZBWiiPart::PART_PICKABLE);
}

// Nothing watched: two balls dropped one after the other through a zone
// over a gap. The output (mask 0) is high exactly while a body is inside,
// stays high while the second enters and the first leaves, and is low once
// both have fallen through; the probe sees it a step later.
TEST(LogicTriggerTest, WithNothingWatchedAnyBodyInsideRaisesTheOutput) {
    ZoneScene scene;
    Zone* zone = scene.MakeZone(FVector2(0.0f, 6.0f), 0, FVector2(2.0f, 1.0f));
    ZBWiiPart* first = scene.LooseBall(FVector2(0.0f, 7.0f), 0.2f);
    ZBWiiPart* second = scene.LooseBall(FVector2(0.2f, 7.6f), 0.2f);
    ZBWiiTestSignalProbe* probe = scene.Probe(40, 20);
    ASSERT_TRUE(zone && first && second && probe);
    ASSERT_NE(scene.Wire(zone, probe), nullptr);
    probe->RaiseEntityFlags(FEntity::FLAG_STATIC);
    std::vector<int> counts;  // the inside count, each time it changes
    std::vector<bool> output;
    scene.Start();
    for (int step = 0; step < 90; step++) {
        scene.Step();
        const int inside = zone->GetInsideIDs().GetCount();
        if (counts.empty() || counts.back() != inside) counts.push_back(inside);
        EXPECT_EQ(High(zone), inside > 0) << step;
        EXPECT_EQ(zone->GetLogicOut(0)->GetPlayerMask(), 0u);
        for (int i = 0; i < inside; i++) EXPECT_EQ(zone->GetInsideIDs()[i], -1);
        output.push_back(High(zone));
        if (step > 0) {
            EXPECT_EQ(probe->History().back().high, output[size_t(step) - 1]) << step;
        }
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 1, 0}));
    EXPECT_FALSE(High(zone));
    scene.Stop();
    EXPECT_EQ(zone->GetInsideIDs().GetCount(), 0);
}

// Nothing watched: a crate falling through the zone, flat or slowly turning
// as it goes (its box touches the zone at one corner or along a side, and
// the points change on the way), and a ball dropped far above it. The zone
// is empty and low between the two, the ball raises it again, and it is
// empty and low once both are through.
TEST(LogicTriggerTest, ACrateFallingThroughLeavesTheZoneEmpty) {
    const float spins[] = {0.0f, 0.1f, -0.2f, 0.7f};
    for (float spin : spins) {
        SCOPED_TRACE(testing::Message() << "spin " << spin);
        ZoneScene scene;
        Zone* zone = scene.MakeZone(FVector2(0.0f, 6.0f), Zone::TYPE_RECT_OR, FVector2(3.0f, 1.0f));
        ZBWiiPart* crate = scene.Spawn("ZBWiiCrate", 0, 0);
        ZBWiiPart* ball = scene.LooseBall(FVector2(0.0f, 16.0f), 0.2f);
        ASSERT_TRUE(zone && crate && ball);
        crate->SetPosition(FVector3(0.2f, 8.0f, 0.0f));
        scene.Start();
        scene.Physics()->SetAngularVelocity(crate, 0, FVector3(0.0f, 0.0f, spin));
        int most = 0, crateSteps = 0, ballSteps = 0, betweenSteps = 0;
        for (int step = 0; step < 150; step++) {
            scene.Step();
            const int inside = zone->GetInsideIDs().GetCount();
            most = std::max(most, inside);
            EXPECT_EQ(High(zone), inside > 0) << step;
            const float crateY = crate->GetPosition().y, ballY = ball->GetPosition().y;
            if (inside > 0 && ballY > 7.0f) crateSteps++;
            if (inside > 0 && crateY < 3.5f) ballSteps++;
            if (crateY < 3.5f && ballY > 7.0f) {
                betweenSteps++;
                EXPECT_EQ(inside, 0) << step;
            }
        }
        EXPECT_GT(crateSteps, 3);
        EXPECT_GT(betweenSteps, 0);
        EXPECT_GT(ballSteps, 0);
        EXPECT_LE(most, 2);
        EXPECT_LT(ball->GetPosition().y, 4.0f);
        EXPECT_EQ(zone->GetInsideIDs().GetCount(), 0);
        EXPECT_FALSE(High(zone));
        scene.Stop();
    }
}

// A boxing glove and a catapult standing in the zone from the start count
// for nothing; a ball dropped through it still raises the output.
TEST(LogicTriggerTest, BoxingGlovesAndCatapultsAreIgnored) {
    ZoneScene scene;
    scene.Box();
    ZBWiiPart* glove = scene.Spawn("ZBWiiBoxingGlove", 0, 0);
    ZBWiiPart* catapult = scene.Spawn("ZBWiiCatapult", 0, 0);
    ASSERT_TRUE(glove && catapult);
    glove->SetPosition(FVector3(-2.0f, 0.5f, 0.0f));
    catapult->SetPosition(FVector3(2.0f, 0.5f, 0.0f));
    Zone* zone = scene.MakeZone(FVector2(0.0f, 1.0f), 0, FVector2(8.0f, 2.0f));
    ZBWiiPart* ball = scene.LooseBall(FVector2(0.0f, 6.0f), 0.2f);
    ASSERT_TRUE(zone && ball);
    int firstHigh = -1;
    scene.Start();
    for (int step = 0; step < 60; step++) {
        scene.Step();
        if (firstHigh < 0 && High(zone)) firstHigh = step;
        // Until the ball comes down, nothing counts.
        if (ball->GetPosition().y > 2.5f) {
            EXPECT_FALSE(High(zone)) << step;
        }
    }
    EXPECT_GT(firstHigh, 0);
    EXPECT_TRUE(High(zone));
    EXPECT_EQ(zone->GetInsideIDs().GetCount(), 1);
    scene.Stop();
}

// Watched tennis balls on the real device: an OR zone and an AND zone on
// the floor, each watching the same two balls, with an unwatched ball
// resting in both from the start. The first watched ball lands in them:
// the OR zone goes high, the AND zone stays low until the second lands.
TEST(LogicTriggerTest, OrAndAndZonesFollowTheirWatchedPartsOnly) {
    ZoneScene scene;
    scene.Box();
    Zone* orZone = scene.MakeZone(FVector2(-1.5f, 0.5f), Zone::TYPE_RECT_OR, FVector2(2.0f, 1.0f));
    Zone* andZone = scene.MakeZone(FVector2(2.0f, 1.0f), Zone::TYPE_ROUND_AND, FVector2(2.0f, 2.0f));
    ZBWiiPart* unwatched = scene.LooseBall(FVector2(-2.2f, 0.3f), 0.2f);
    ZBWiiPart* again = scene.LooseBall(FVector2(1.4f, 0.3f), 0.2f);
    ZBWiiPart* a = scene.Tennis(FVector2(-1.5f, 3.0f));
    ZBWiiPart* b = scene.Tennis(FVector2(-1.0f, 6.0f));
    ZBWiiPart* c = scene.Tennis(FVector2(2.0f, 3.0f));
    ZBWiiPart* d = scene.Tennis(FVector2(2.5f, 7.0f));
    ASSERT_TRUE(orZone && andZone && unwatched && again && a && b && c && d);
    ASSERT_NE(scene.InfoWire(a, orZone), nullptr);
    ASSERT_NE(scene.InfoWire(b, orZone), nullptr);
    ASSERT_NE(scene.InfoWire(c, andZone), nullptr);
    ASSERT_NE(scene.InfoWire(d, andZone), nullptr);
    // A ball's centre within the zone's half height (plus a ball's radius).
    auto inZone = [](ZBWiiPart* ball, Zone* zone) {
        return std::fabs(ball->GetPosition().y - zone->GetPosition().y) < 0.5f * zone->GetZoneSize().y + 0.15f;
    };
    int orHigh = -1, andHigh = -1, aIn = -1, dIn = -1;
    scene.Start();
    EXPECT_EQ(orZone->GetWatchedIDs().GetCount(), 2);
    EXPECT_NE(a->GetTriggerIdentity(), b->GetTriggerIdentity());
    for (int step = 0; step < 120; step++) {
        scene.Step();
        if (orHigh < 0 && High(orZone)) orHigh = step;
        if (andHigh < 0 && High(andZone)) andHigh = step;
        if (aIn < 0 && inZone(a, orZone)) aIn = step;
        if (dIn < 0 && inZone(d, andZone)) dIn = step;
    }
    for (ZBWiiPart* ball : {a, b, c, d}) {
        SCOPED_TRACE(testing::Message() << ball->GetPosition().x << ", " << ball->GetPosition().y);
        EXPECT_TRUE(inZone(ball, ball == a || ball == b ? orZone : andZone));
    }
    EXPECT_TRUE(High(orZone));
    EXPECT_TRUE(High(andZone));
    // The unwatched balls inside from the first step raised nothing: each
    // zone went high only when a watched ball came down into it.
    EXPECT_GT(orHigh, 5);
    EXPECT_NEAR(orHigh, aIn, 3);
    EXPECT_NEAR(andHigh, dIn, 3);
    EXPECT_GT(andHigh, orHigh);
    scene.Stop();
}

// The watch rules as reports: watched parts A and B (A with two bodies),
// an unwatched part C, for the OR and the AND type; each row a report and
// the output expected at the next tick.
TEST(LogicTriggerTest, WatchRulesFollowTheReportsOfWatchedPartsAlone) {
    struct Row {
        char part;    // 'A', 'B' or 'C'
        uint32_t kind;
        bool orHigh, andHigh;
    };
    const Row rows[] = {
        {'C', 1, false, false},  // unwatched: nothing
        {'A', 1, true, false},   // one body of A in
        {'A', 1, true, false},   // A's second body in
        {'A', 3, true, false},   // one of A's bodies out: A still inside
        {'B', 1, true, true},    // both inside
        {'C', 3, true, true},
        {'B', 3, true, false},   // B out
        {'B', 3, true, false},   // a leave not counted changes nothing
        {'A', 3, false, false},  // A's last body out
        {'A', 3, false, false},
    };
    for (int32_t type : {Zone::TYPE_RECT_OR, Zone::TYPE_RECT_AND}) {
        SCOPED_TRACE(type);
        ZoneScene scene;
        Zone* zone = scene.MakeZone(FVector2(0.0f, 10.0f), type, FVector2(1.0f, 1.0f));
        ZBWiiPart* a = scene.Tennis(FVector2(-5.0f, 0.5f));
        ZBWiiPart* b = scene.Tennis(FVector2(-4.0f, 0.5f));
        ZBWiiPart* c = scene.Tennis(FVector2(-3.0f, 0.5f));
        ASSERT_TRUE(zone && a && b && c);
        for (ZBWiiPart* ball : {a, b, c}) ball->RaiseEntityFlags(FEntity::FLAG_STATIC);
        ASSERT_NE(scene.InfoWire(a, zone), nullptr);
        ASSERT_NE(scene.InfoWire(b, zone), nullptr);
        scene.Start();
        scene.Step();
        EXPECT_FALSE(High(zone));
        for (const Row& row : rows) {
            ZBWiiPart* part = row.part == 'A' ? a : row.part == 'B' ? b : c;
            Report(zone, part, row.kind);
            scene.Step();
            EXPECT_EQ(High(zone), type == Zone::TYPE_RECT_OR ? row.orHigh : row.andHigh)
                << row.part << " kind " << row.kind;
        }
        scene.Stop();
    }
}

// Ids come from one counter that Stop does not reset: a part watched for
// the first time in a later run gets an id no other part holds, and the
// ids given stay with their parts.
TEST(LogicTriggerTest, TriggerIdsAreNeverHandedOutTwice) {
    ZoneScene scene;
    Zone* zone = scene.MakeZone(FVector2(0.0f, 10.0f), Zone::TYPE_RECT_AND, FVector2(1.0f, 1.0f));
    ZBWiiPart* a = scene.Tennis(FVector2(-5.0f, 0.5f));
    ZBWiiPart* b = scene.Tennis(FVector2(-4.0f, 0.5f));
    ASSERT_TRUE(zone && a && b);
    for (ZBWiiPart* ball : {a, b}) ball->RaiseEntityFlags(FEntity::FLAG_STATIC);
    ASSERT_NE(scene.InfoWire(a, zone), nullptr);
    const int32_t next = Zone::GetNextTriggerID();
    scene.Start();
    EXPECT_EQ(a->GetTriggerIdentity(), next);
    EXPECT_EQ(b->GetTriggerIdentity(), -1);
    scene.Stop();
    EXPECT_EQ(zone->GetWatchedIDs().GetCount(), 0);
    EXPECT_EQ(a->GetTriggerIdentity(), next);
    ASSERT_NE(scene.InfoWire(b, zone), nullptr);
    scene.Start();
    EXPECT_EQ(a->GetTriggerIdentity(), next);
    EXPECT_EQ(b->GetTriggerIdentity(), next + 1);
    ASSERT_EQ(zone->GetWatchedIDs().GetCount(), 2);
    // b inside alone does not satisfy the AND zone: a's id is its own.
    Report(zone, b, 1);
    scene.Step();
    EXPECT_FALSE(High(zone));
    Report(zone, a, 1);
    scene.Step();
    EXPECT_TRUE(High(zone));
    scene.Stop();
}

// The holding player's cross pad in the editor mode, ticks of 0.125 s: the
// first step at once, then at 0.625 s and every 0.125 s after; stops at 10;
// down on a round zone of 0.5 changes nothing; let go, the repeat ends.
TEST(LogicTriggerTest, TheCrossPadResizesAHeldZoneWithARepeatingStep) {
    ZoneScene scene;
    Zone* zone = scene.MakeZone(FVector2(0.0f, 10.0f), Zone::TYPE_RECT_OR, FVector2(1.0f, 1.0f));
    ZBWiiUserData* holder = AttachUserData(scene.game, 0);
    ASSERT_TRUE(zone && holder);
    holder->SetPartCurrent(zone, -1);
    zone->RaisePartFlags(ZBWiiPart::PART_IN_USE);
    FInputMap::EventArgs args{};
    args.User = holder->GetUser();
    args.IntValue = 9000;
    // Not in the editor mode: nothing.
    zone->EventSteer(nullptr, &args);
    EXPECT_EQ(zone->GetZoneSize().x, 1.0f);
    ZBWiiMode* editor = static_cast<ZBWiiMode*>(FObject::StaticConstructObject(
        ZBWiiEditorMode::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    scene.game->InstallCurrentMode(editor);
    zone->EventSteer(nullptr, &args);
    std::vector<float> widths{zone->GetZoneSize().x};
    for (int t = 0; t < 8; t++) {
        zone->Tick(0.125f, nullptr, 0);
        widths.push_back(zone->GetZoneSize().x);
    }
    const std::vector<float> expected{1.1f, 1.1f, 1.1f, 1.1f, 1.1f, 1.1f, 1.2f, 1.3f, 1.4f};
    ASSERT_EQ(widths.size(), expected.size());
    for (size_t i = 0; i < widths.size(); i++) EXPECT_NEAR(widths[i], expected[i], 1e-5f) << i;
    EXPECT_EQ(zone->GetZoneSize().y, 1.0f);
    EXPECT_NEAR(zone->GetHighlight().Scale.x, 1.4f, 1e-5f);
    EXPECT_NEAR(RectHalf(zone).x, 0.7f, 1e-5f);
    // Held long enough, it stops at 10.
    for (int t = 0; t < 100; t++) zone->Tick(0.125f, nullptr, 0);
    EXPECT_NEAR(zone->GetZoneSize().x, 10.0f, 1e-5f);
    // Picked up for moving: the repeat ends.
    args.IntValue = 27000;
    zone->EventSteer(nullptr, &args);
    zone->RaisePartFlags(ZBWiiPart::PART_PRECISE_MOVE);
    for (int t = 0; t < 12; t++) zone->Tick(0.125f, nullptr, 0);
    EXPECT_NEAR(zone->GetZoneSize().x, 9.9f, 1e-5f);
    EXPECT_FALSE(zone->GetSteer().IsHeld());
    zone->ClearPartFlags(ZBWiiPart::PART_PRECISE_MOVE);
    // Up and down change the height of a rectangle only; a round zone
    // grows both ways and stops at 0.5 going down.
    args.IntValue = 0;
    zone->EventSteer(nullptr, &args);
    EXPECT_NEAR(zone->GetZoneSize().y, 1.1f, 1e-5f);
    zone->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    zone->ScaleTo(FVector2(0.5f, 0.5f));
    args.IntValue = 18000;
    zone->EventSteer(nullptr, &args);
    EXPECT_EQ(zone->GetZoneSize().x, 0.5f);
    EXPECT_EQ(zone->GetZoneSize().y, 0.5f);
    args.IntValue = 9000;
    zone->EventSteer(nullptr, &args);
    EXPECT_NEAR(zone->GetZoneSize().x, 0.6f, 1e-5f);
    EXPECT_NEAR(zone->GetZoneSize().y, 0.6f, 1e-5f);
    EXPECT_NEAR(Radius(zone), 0.3f, 1e-5f);
    // Diagonals and another player's pad change nothing.
    args.IntValue = 4500;
    zone->EventSteer(nullptr, &args);
    EXPECT_NEAR(zone->GetZoneSize().x, 0.6f, 1e-5f);
    holder->SetPartCurrent(nullptr, -1);
    args.IntValue = 9000;
    zone->EventSteer(nullptr, &args);
    EXPECT_NEAR(zone->GetZoneSize().x, 0.6f, 1e-5f);
    scene.game->InstallCurrentMode(nullptr);
    editor->Release();
    DetachUserData();
}

// ScaleTo, "Type" and the tags, as a table.
TEST(LogicTriggerTest, SizesSnapAndClampTypesReduceAndTheTagsFollowTheSize) {
    ZoneScene scene;
    Zone* zone = scene.MakeZone(FVector2(0.0f, 10.0f), 0, FVector2(1.0f, 1.0f));
    ASSERT_NE(zone, nullptr);
    const struct {
        float w, h;
        float expectW, expectH;
    } sizes[] = {
        {1.04f, 2.26f, 1.0f, 2.3f}, {0.01f, 0.0f, 0.1f, 0.1f},   {12.0f, -3.0f, 10.0f, 0.1f},
        {NAN, INFINITY, 1.0f, 1.0f}, {3.0f, 1.5f, 3.0f, 1.5f},
    };
    for (const auto& s : sizes) {
        zone->ScaleTo(FVector2(s.w, s.h));
        EXPECT_NEAR(zone->GetZoneSize().x, s.expectW, 1e-5f) << s.w;
        EXPECT_NEAR(zone->GetZoneSize().y, s.expectH, 1e-5f) << s.h;
        EXPECT_NEAR(RectHalf(zone).y, 0.5f * s.expectH, 1e-5f);
    }
    // The tags sit on the resized zone's edges: 3.0 by 1.5 moves them 1.5 out.
    const FVector3 out = zone->GetConnectSlotTagPosition(0);
    const FVector3 in = zone->GetConnectSlotTagPosition(1);
    EXPECT_NEAR(out.x - zone->GetPosition().x, 1.5f, 1e-5f);
    EXPECT_NEAR(in.x - zone->GetPosition().x, -1.5f, 1e-5f);
    // Type 1 on 3.0 by 1.5: round, 1.5 across, radius 0.75.
    const struct {
        int32_t value, type;
        bool rect, round;
        const char* body;
        const char* symbol;
    } types[] = {
        {1, 1, false, true, "LogicTriggerORShader", "LogicTriggerORSymbolShader"},
        {6, 2, true, false, "LogicTriggerANDShader", "LogicTriggerANDSymbolShader"},
        {7, 3, false, true, "LogicTriggerANDShader", "LogicTriggerANDSymbolShader"},
        {-4, 0, true, false, "LogicTriggerORShader", "LogicTriggerORSymbolShader"},
        {-1, 3, false, true, "LogicTriggerANDShader", "LogicTriggerANDSymbolShader"},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.value);
        zone->Customize(FName("Type"), ZBWiiPart::CustomizeValue{t.value});
        EXPECT_EQ(zone->GetType(), t.type);
        EXPECT_EQ(zone->GetCustomizeValue(FName("Type")), t.type);
        EXPECT_EQ(Drawn(zone, "Rectangular"), t.rect);
        EXPECT_EQ(Drawn(zone, "Round"), t.round);
        EXPECT_EQ(GeometryOf(zone), t.rect ? zone->GetRectGeometry() : zone->GetRoundGeometry());
        EXPECT_STREQ(ShaderOf(zone, "Rectangular"), t.body);
        EXPECT_STREQ(ShaderOf(zone, "Round"), t.body);
        EXPECT_STREQ(ShaderOf(zone, "Symbol"), t.symbol);
    }
    zone->ScaleTo(FVector2(3.0f, 1.5f));
    zone->Customize(FName("Type"), ZBWiiPart::CustomizeValue{1});
    EXPECT_NEAR(zone->GetZoneSize().x, 1.5f, 1e-6f);
    EXPECT_NEAR(zone->GetZoneSize().y, 1.5f, 1e-6f);
    EXPECT_NEAR(Radius(zone), 0.75f, 1e-6f);
    EXPECT_EQ(zone->GetCustomizeValue(FName("Color")), 0);
}

// A zone of type 3, 2.5 by 2.5, with one extra info input: the type byte,
// the two floats, the count 1 and the code 0x12, in both byte orders; read
// back into a new zone, the same size, type, shaders and slots. Damaged
// records: sizes that are no number or not above 0 read as 1, a type
// above 3 is kept (no body, never on with watched parts), a cut record
// fails.
TEST(LogicTriggerTest, RecordsInBothByteOrdersAndDamagedOnes) {
    ZoneScene scene;
    Zone* zone = scene.MakeZone(FVector2(0.0f, 10.0f), 3, FVector2(2.5f, 2.5f));
    ZBWiiPart* ball = scene.Tennis(FVector2(-5.0f, 0.5f));
    ASSERT_TRUE(zone && ball);
    ASSERT_NE(scene.InfoWire(ball, zone), nullptr);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        const std::vector<uint8_t> record = RecordBytes(zone, !little);
        ASSERT_EQ(record.size(), 4u + 1u + 8u + 2u + 1u);
        EXPECT_EQ(record[4], 3);
        const std::vector<uint8_t> f25 = little ? std::vector<uint8_t>{0x00, 0x00, 0x20, 0x40}
                                                : std::vector<uint8_t>{0x40, 0x20, 0x00, 0x00};
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + 5, record.begin() + 9), f25);
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + 9, record.begin() + 13), f25);
        EXPECT_EQ(record[13] | record[14], 1);
        EXPECT_EQ(record[15], 0x12);
        Zone* copy = scene.MakeZone(FVector2(5.0f, 10.0f), 0, FVector2(1.0f, 1.0f));
        ASSERT_EQ(ReadRecordBytes(copy, record, !little), 1);
        EXPECT_EQ(copy->GetType(), 3);
        EXPECT_EQ(copy->GetZoneSize().x, 2.5f);
        EXPECT_EQ(copy->GetZoneSize().y, 2.5f);
        EXPECT_EQ(Radius(copy), 1.25f);
        EXPECT_TRUE(Drawn(copy, "Round"));
        EXPECT_STREQ(ShaderOf(copy, "Round"), "LogicTriggerANDShader");
        ASSERT_EQ(copy->GetConnectSlotCount(), 3);
        EXPECT_EQ(copy->GetConnectSlotSystem(2), FName("Info"));
        EXPECT_EQ(copy->GetConnectSlotType(2), uint32_t(ZBWiiPart::SLOT_SOCKET));
        EXPECT_EQ(RecordBytes(copy, !little), record);
        EXPECT_FALSE(copy->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
        copy->Destroy(1);
    }
    // Damaged records, little-endian: head of four bytes, then the fields.
    auto make = [](uint8_t type, float w, float h) {
        ByteArchive out(true);
        out.OpenForSaving();
        out << uint8_t(4) << uint8_t(40) << uint16_t(0) << type << w << h << uint16_t(0);
        return out.bytes;
    };
    const struct {
        uint8_t type;
        float w, h;
        float expectW, expectH;
    } damaged[] = {
        {0, NAN, 2.0f, 1.0f, 2.0f},
        {1, -INFINITY, 0.0f, 1.0f, 1.0f},
        {9, 25.0f, 0.05f, 10.0f, 0.1f},
        {0, 1e30f, 1e30f, 10.0f, 10.0f},
    };
    for (const auto& d : damaged) {
        Zone* copy = scene.MakeZone(FVector2(5.0f, 10.0f), 0, FVector2(1.0f, 1.0f));
        ASSERT_EQ(ReadRecordBytes(copy, make(d.type, d.w, d.h), false), 1);
        EXPECT_EQ(copy->GetType(), d.type);
        EXPECT_NEAR(copy->GetZoneSize().x, d.expectW, 1e-5f);
        EXPECT_NEAR(copy->GetZoneSize().y, d.expectH, 1e-5f);
        EXPECT_NEAR(RectHalf(copy).x, 0.5f * d.expectW, 1e-5f);
        EXPECT_TRUE(std::isfinite(Radius(copy)));
        if (d.type == 9) {
            EXPECT_FALSE(Drawn(copy, "Rectangular"));
            EXPECT_FALSE(Drawn(copy, "Round"));
        }
        copy->Destroy(1);
    }
    // Cut short in the floats or the tail: the archive fails, nothing changes.
    const std::vector<uint8_t> whole = make(2, 3.0f, 3.0f);
    for (size_t cut : {size_t(6), size_t(10), whole.size() - 1}) {
        Zone* copy = scene.MakeZone(FVector2(5.0f, 10.0f), 0, FVector2(1.0f, 1.0f));
        EXPECT_EQ(ReadRecordBytes(copy, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), false), 0) << cut;
        EXPECT_EQ(copy->GetType(), 0) << cut;
        copy->Destroy(1);
    }
    // A kept type above 3 is never on with watched parts.
    Zone* odd = scene.MakeZone(FVector2(5.0f, 10.0f), 0, FVector2(1.0f, 1.0f));
    ASSERT_EQ(ReadRecordBytes(odd, make(9, 1.0f, 1.0f), false), 1);
    ASSERT_NE(scene.InfoWire(ball, odd), nullptr);
    ball->RaiseEntityFlags(FEntity::FLAG_STATIC);
    scene.Start();
    Report(odd, ball, 1);
    scene.Step();
    EXPECT_FALSE(High(odd));
    scene.Stop();
}

// A destroyed info wire leaves the zone's input free; a destroyed zone
// takes its wires along and frees the watched part's info output.
TEST(LogicTriggerTest, WiresAndSlotsAreLetGoWhenTheZoneOrAWireGoes) {
    ZoneScene scene;
    Zone* zone = scene.MakeZone(FVector2(0.0f, 10.0f), 0, FVector2(1.0f, 1.0f));
    ZBWiiPart* a = scene.Tennis(FVector2(-5.0f, 0.5f));
    ZBWiiPart* b = scene.Tennis(FVector2(-4.0f, 0.5f));
    ZBWiiTestSignalProbe* probe = scene.Probe(40, 20);
    ASSERT_TRUE(zone && a && b && probe);
    ZBWiiLogicWire* first = scene.InfoWire(a, zone);
    ZBWiiLogicWire* second = scene.InfoWire(b, zone);
    ZBWiiLogicWire* out = scene.Wire(zone, probe);
    ASSERT_TRUE(first && second && out);
    ASSERT_EQ(zone->GetConnectSlotPart(1), first);
    first->Destroy(1);
    EXPECT_EQ(zone->GetConnectSlotPart(1), nullptr);
    EXPECT_EQ(zone->GetConnectSlotState(1), uint32_t(ZBWiiPart::SLOT_FREE));
    zone->Destroy(1);
    for (int i = 0; i < b->GetConnectSlotCount(); i++) EXPECT_EQ(b->GetConnectSlotPart(i), nullptr) << i;
    for (int i = 0; i < probe->GetConnectSlotCount(); i++) EXPECT_EQ(probe->GetConnectSlotPart(i), nullptr) << i;
    EXPECT_EQ(scene.Find("ZBWiiLogicWire"), nullptr);
}

}  // namespace zbwiilogictriggertest
