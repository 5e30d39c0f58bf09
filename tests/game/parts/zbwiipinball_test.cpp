// The pinball built from the disc's storage: its mirror, its "Info" output
// and no colours; the keys it answers; its record in both byte orders and
// from a level in the levels tool's form; its pick factor by level state;
// and in the part scene, balls falling on the floor with their bounce sound
// and a laser beam reflected by the ball, each traced alike again and in a
// second process.
#include "game/parts/zbwiipinball.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/name.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/systems/zbwiisystemvalue.h"
#include "support/game/laserdouble.h"
#include "support/game/partdouble.h"
#include "support/game/partscene.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiipinballtest {

using V = ZBWiiSystemValue;

// A scene serving the pinball's storage and the part descriptions.
struct PinballScene : PartScene {
    // The storages are named in the constructor, so they are in place before the first Ball call.
    explicit PinballScene(uint32_t gravity = 0) : PartScene(gravity) {
        UseDiscStorage("Parts/pinball.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // A failed spawn passes through the cast as null, so callers check the result before using it.
    ZBWiiPinball* Ball(uint32_t x, uint32_t y) { return static_cast<ZBWiiPinball*>(Spawn("ZBWiiPinball", x, y)); }
};

// Every sound the device was asked to play with the sample's name, in order.
std::vector<std::string> Plays(const char* sample) {
    // A call counts only if it contains both "PlaySound(" and the sample name. The journal keeps
    // growing, so the result covers everything since it was last cleared.
    std::vector<std::string> found;
    for (const std::string& call : TestJournal::Get().calls) {
        if (call.find("PlaySound(") != std::string::npos && call.find(sample) != std::string::npos) {
            found.push_back(call);
        }
    }
    return found;
}

TEST(PinballTest, IsBuiltWithItsMirrorAndOneInfoOutputButNoModelInstanceOrColours) {
    PinballScene scene;
    ZBWiiPinball* ball = scene.Ball(32, 20);
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(ball->GetModel(), nullptr);
    EXPECT_NE(ball->GetDescription(), nullptr);
    EXPECT_NE(ball->GetBounceSample().Sound, nullptr);
    // The ball has a model but no instance of it, so code handling parts in general must not take
    // GetModelInstance for granted.
    EXPECT_EQ(ball->GetModelInstance(), nullptr);
    for (int i = 0; i < 5; i++) EXPECT_EQ(ball->GetColorShader(i), nullptr) << i;
    EXPECT_EQ(ball->GetLinearDamping(), 0.2f);
    EXPECT_EQ(ball->GetAngularDamping(), 0.2f);
    EXPECT_EQ(ball->GetRotationGridSize(), 0.0f);
    EXPECT_EQ(ball->GetHighlight().Scale.x, 0.5f);
    // Comparing with the whole mask demands both bits; a plain truth test would pass with just one
    // of them set.
    EXPECT_EQ(ball->GetEntityPhysicsFlags() & 0x82u, 0x82u);

    // The mirror is the ball's own collision shape on its only body, on and reflecting.
    ZBWiiLaserValue* laser = ball->GetLaserValue();
    ASSERT_NE(laser, nullptr);
    // The lookup by system name and the typed getter must give the same object, not two equal
    // ones.
    EXPECT_EQ(ball->GetSystemValue(FName("LaserSystem")), laser);
    ASSERT_EQ(laser->GetReceiverShapeCount(), 1);
    ZBWiiLaserValue::Mirror* mirror = ball->GetLaserMirror();
    EXPECT_EQ(laser->GetReceiverShape(0), mirror);
    // Equality also rules out any further flag on the mirror.
    EXPECT_EQ(mirror->GetShapeFlags(), V::SHAPE_ACTIVE | V::SHAPE_REACHED);
    EXPECT_EQ(mirror->GetBoneID(), -1);
    EXPECT_EQ(mirror->GetShapeID(), 0);

    const int32_t infoTag = ball->GetModel()->FindTag(FName("InfoOut"));
    // Without this check, two failed lookups giving the same negative index would pass the
    // comparison below.
    ASSERT_GE(infoTag, 0);
    EXPECT_EQ(ball->GetInfoOutTag(), infoTag);
    // Every new ball starts with this single output. The record tests below count only what comes
    // on top of it.
    ASSERT_EQ(ball->GetConnectSlotCount(), 1);
    EXPECT_EQ(ball->GetConnectSlotSystem(0), FName("Info"));
    EXPECT_EQ(ball->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(ball->GetConnectSlotTagID(0), infoTag);
    EXPECT_NE(ball->GetSystemValue(FName("LogicSystem")), nullptr);
}

TEST(PinballTest, IsEasierToPickWhileTheSimulationRunsAndKeepsItsTurnInTheEditor) {
    PinballScene scene(2);
    ZBWiiPinball* ball = scene.Ball(32, 20);
    ASSERT_NE(ball, nullptr);
    // The factor follows the level's state both ways: 0.2 when stopped, 1.0 while running, and 0.2
    // again after Stop.
    EXPECT_EQ(ball->GetInflateFactor(), 0.2f);
    scene.Start();
    EXPECT_EQ(ball->GetInflateFactor(), 1.0f);
    scene.Stop();
    EXPECT_EQ(ball->GetInflateFactor(), 0.2f);

    const FQuaternion before = ball->GetRotation();
    // The request is ignored: the step stays 0, and z and w, which carry a turn about the z axis,
    // keep their values.
    ball->RotateTo(1.0f);
    EXPECT_EQ(ball->GetRotationStep(), 0u);
    EXPECT_EQ(ball->GetRotation().z, before.z);
    EXPECT_EQ(ball->GetRotation().w, before.w);
}

TEST(PinballTest, AnswersLooseAndPlayersButNoColour) {
    PinballScene scene;
    ZBWiiPinball* ball = scene.Ball(32, 20);
    ASSERT_NE(ball, nullptr);
    // The rows run in order on one ball. "Loose" is kept as a yes or no, so 5 reads back as 1 and
    // the following 0 clears it. "InteractiveID" keeps the number itself, and keys the ball does
    // not support read 0.
    const struct {
        const char* key;
        int32_t value;
        int32_t readBack;
    } cases[] = {
        {"Color", 2, 0}, {"Color", 7, 0}, {"Loose", 5, 1}, {"Loose", 0, 0}, {"InteractiveID", 9, 9},
        {"InteractiveID", 3, 3}, {"Flip", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        ZBWiiPart::CustomizeValue value;
        value.Value = c.value;
        ball->Customize(FName(c.key), value);
        EXPECT_EQ(ball->GetCustomizeValue(FName(c.key)), c.readBack);
    }
    for (int i = 0; i < 5; i++) EXPECT_EQ(ball->GetColorShader(i), nullptr);
}

// The head (cell x, cell y, flags) and the tail as the level file has them.
std::vector<uint8_t> Record(bool little, uint8_t x, uint8_t y, uint16_t flags, uint8_t players,
                            const std::vector<uint8_t>& kinds) {
    // The layout is x, y, 16-bit flags, the players byte, a 16-bit count and one byte for each
    // extra output. Record(true, 3, 4, 0x4, 0x6, {0x11}) gives 03 04 04 00 06 01 00 11.
    std::vector<uint8_t> bytes = {x, y};
    auto u16 = [&](uint16_t v) {
        // Byte order touches only the flags and the count; the other fields are single bytes.
        if (little) {
            bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8));
        } else {
            bytes.push_back(uint8_t(v >> 8)), bytes.push_back(uint8_t(v));
        }
    };
    u16(flags);
    bytes.push_back(players);
    u16(uint16_t(kinds.size()));
    bytes.insert(bytes.end(), kinds.begin(), kinds.end());
    return bytes;
}

TEST(PinballTest, ItsRecordIsThePlayersByteAndItsExtraInfoOutputsInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        PinballScene scene;
        ZBWiiPinball* ball = scene.Ball(20, 12);
        ASSERT_NE(ball, nullptr);
        ZBWiiPart::CustomizeValue players;
        players.Value = 0x9;
        ball->Customize(FName("InteractiveID"), players);
        // Two info wires' ends: each connection adds a fresh free output.
        ZBWiiTestLogicPart* watchers[2];
        for (int i = 0; i < 2; i++) {
            watchers[i] = static_cast<ZBWiiTestLogicPart*>(scene.level->SpawnEntity(
                ZBWiiTestLogicPart::StaticGetClass(), FName(i ? "W1" : "W0"), nullptr, FVector3(float(i), 6, 0),
                FQuaternion(0, 0, 0, 1), -1));
            watchers[i]->Build(true);
            // The watcher's last slot serves as the input end of the connection.
            const int in = watchers[i]->GetConnectSlotCount() - 1;
            // Connecting output 0 adds output 1, which the second pass then uses, so the
            // connections must be made in this order. They leave three slots in all.
            ASSERT_EQ(ball->Connect(i, in, watchers[i], ZBWiiPart::SLOT_CONNECTED), 1);
        }
        ASSERT_EQ(ball->GetConnectSlotCount(), 3);

        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(ball->Export(&out), 1);
        // Only the low 16 bits of the part flags go into the record, so the expected value is cut
        // the same way.
        const uint16_t flags = uint16_t(ball->GetPartFlags() & 0xFFFF);
        // Three slots give two kind bytes, because the output every ball is built with is not
        // written.
        EXPECT_EQ(out.bytes, Record(little, 20, 12, flags, 0x9, {0x11, 0x11}));

        // The copy starts in another cell with one slot, so the matches below can only come from
        // the import.
        ZBWiiPinball* copy = scene.Ball(1, 1);
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        EXPECT_EQ(copy->Import(&in), 1);
        // The archive keeps its own failure state, which is checked besides Import's return value.
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->GetGridX(), 20u);
        EXPECT_EQ(copy->GetGridY(), 12u);
        EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 9);
        ASSERT_EQ(copy->GetConnectSlotCount(), 3);
        for (int s = 0; s < 3; s++) EXPECT_EQ(copy->GetConnectSlotSystem(s), FName("Info")) << s;
        ByteArchive again(little);
        again.OpenForSaving();
        copy->Export(&again);
        // Writing the copy out again also compares the flags, which the checks above do not read.
        EXPECT_EQ(again.bytes, out.bytes);
    }
}

TEST(PinballTest, ARecordCutShortLeavesTheBallAsItWas) {
    PinballScene scene;
    ZBWiiPinball* ball = scene.Ball(20, 12);
    ASSERT_NE(ball, nullptr);
    const std::vector<uint8_t> whole = Record(true, 3, 4, 0x4, 0x6, {0x11});
    // The whole record has 8 bytes. A cut at 4 leaves only the head, 5 adds the players byte, 6
    // splits the count, and 7 has a count of 1 without its kind byte.
    for (size_t cut : {size_t(4), size_t(5), size_t(6), size_t(7)}) {
        SCOPED_TRACE(cut);
        ByteArchive in(true);
        in.bytes.assign(whole.begin(), whole.begin() + long(cut));
        in.OpenForLoading();
        ball->Import(&in);
        EXPECT_TRUE(in.IsFailed());
        // From a cut of 5 on, the players byte 0x6 is present, yet the value stays 0: the tail
        // must be read completely before any of it is applied. One ball serves all cuts, so
        // nothing may remain from an earlier one either.
        EXPECT_EQ(ball->GetCustomizeValue(FName("InteractiveID")), 0);
        EXPECT_EQ(ball->GetConnectSlotCount(), 1);
    }
}

TEST(PinballTest, ALevelInTheToolsFormReadsTheBallAndWritesItsRecordBack) {
    PinballScene scene;
    // Cell (20, 12), flags 0x4, players 0x3, one extra "Info" output; no connection words.
    const std::string json =
        "{\"parts\": [{\"class\": \"ZBWiiPinball\", \"cell\": [20, 12], \"flags\": 4, \"rest\": \"0301001100\"}]}";
    // In "rest", 03 is the players byte, 01 00 the count in little-endian order and 11 the kind.
    // The last 00 lies past the ball's own record, as the export below shows.
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ZBWiiPinball* ball = static_cast<ZBWiiPinball*>(scene.Find("ZBWiiPinball"));
    ASSERT_NE(ball, nullptr);
    // A cell is a quarter unit and column 32 lies at x = 0: (20 - 32) / 4 = -3 and 12 / 4 = 3.
    EXPECT_EQ(ball->GetPosition().x, -3.0f);
    EXPECT_EQ(ball->GetPosition().y, 3.0f);
    EXPECT_EQ(ball->GetCustomizeValue(FName("InteractiveID")), 3);
    EXPECT_EQ(ball->GetConnectSlotCount(), 2);
    ByteArchive out(true);
    out.OpenForSaving();
    ball->Export(&out);
    EXPECT_EQ(out.bytes, Record(true, 20, 12, 0x4, 0x3, {0x11}));
}

TEST(PinballTest, BallsDroppedOnTheFloorRestThereAndSoundTheirFirstBounce) {
    PinballScene scene;
    scene.Box();
    std::vector<ZBWiiPinball*> balls;
    // The cells run from (12, 8) to (48, 32), which puts the balls at heights 2, 3.5, 5, 6.5 and
    // 8, so they do not all land in the same step.
    for (uint32_t i = 0; i < 5; i++) balls.push_back(scene.Ball(12 + 9 * i, 8 + 6 * i));
    // Clearing the journal makes its count agree with bounces, which starts at 0.
    TestJournal::Get().Clear();
    int bounces = 0;
    scene.after = [&](PartTraceRow& row) {
        // The journal's total is cumulative. Recording the difference puts each sound in the row
        // of its own step, so the trace comparison covers the timing of the sounds too.
        const int now = int(Plays("PinballBounceSample").size());
        row.Add(int32_t(now - bounces));
        bounces = now;
    };
    const PartTrace first = scene.Run(300);
    // The child process stops here once its trace is handed over, and so never reaches the request
    // for a second process below.
    if (PartScene::HandedToParent(first)) return;
    EXPECT_GE(bounces, 5);
    // A hard landing plays at most at full volume; every voice is the television's.
    for (const std::string& call : Plays("PinballBounceSample")) EXPECT_NE(call.find(",-2,-1)"), std::string::npos) << call;
    const PartTrace second = scene.Run(300);
    EXPECT_TRUE(first == second) << first.Difference(second);
    const PartTrace other = PartScene::SecondProcessTrace();
    EXPECT_TRUE(first == other) << first.Difference(other);

    // The resting state is read between Start and Stop, while the simulation still holds its end
    // positions.
    scene.Start();
    for (int i = 0; i < 300; i++) scene.Step();
    for (ZBWiiPinball* ball : balls) {
        EXPECT_NEAR(ball->GetPosition().y, 0.2f, 0.02f) << ball->GetName();
        const FVector3 v = scene.Physics()->GetLinearVelocity(ball, -1);
        // The squared speed is compared, so 0.01 means a speed below 0.1.
        EXPECT_LT(v.x * v.x + v.y * v.y, 0.01f) << ball->GetName();
    }
    scene.Stop();
}

// At the centre the beam meets the surface head on and returns along -x. With a radius of 0.2, in
// line with the resting height above, an offset of 0.19 gives a normal of about (-0.31, -0.95),
// and the beam (1, 0) leaves at about (0.80, -0.59), inside the range 0.7 to 0.9 and downwards.
TEST(PinballTest, ALaserBeamComesStraightBackFromTheCentreAndIsDeflectedLittleAtTheSide) {
    const struct {
        const char* what;
        float offset;  // of the beam below the ball's centre
        float minX, maxX;  // the reflected beam's direction, x
        bool down;
    } cases[] = {
        {"aimed at the centre", 0.0f, -1.0f, -0.999f, false},
        {"grazing the side", 0.19f, 0.7f, 0.9f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PinballScene scene(2);
        // The ball at (0, 4); a powered emitter 5 units to its left firing along x.
        ZBWiiPinball* ball = scene.Ball(32, 16);
        ASSERT_NE(ball, nullptr);
        ZBWiiPart* cannon = scene.Block(FVector2(-5.0f, 2.0f), FVector2(0.2f, 0.2f));
        LaserWorld::Power(cannon, 100.0f);
        ZBWiiLaserValue::Emitter* emitter = LaserWorld::AddEmitter(cannon, -5.0f, 4.0f - c.offset, 0.0f);
        // If no step yields a reflection this stays zero, and both cases then fail their range for
        // x.
        FVector3 direction(0, 0, 0);
        // The path is emptied before each step, so the points read afterwards belong to that step
        // alone.
        scene.before = [&](int) { emitter->PathPoints.Empty(0); };
        scene.after = [&](PartTraceRow& row) {
            // The points go into the trace before the early return, so a step without a reflection
            // is compared as well.
            row.Add(int32_t(emitter->PathPoints.GetCount()));
            for (int i = 0; i < emitter->PathPoints.GetCount(); i++) {
                row.Add(emitter->PathPoints[i].x);
                row.Add(emitter->PathPoints[i].y);
            }
            // A reflected path needs three points: the start, the hit on the ball and the end of
            // the returning beam.
            if (emitter->PathPoints.GetCount() < 3) return;
            const FVector3& hit = emitter->PathPoints[1];
            const FVector3& end = emitter->PathPoints[2];
            const float dx = end.x - hit.x, dy = end.y - hit.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            direction = FVector3(dx / length, dy / length, 0);
        };
        const PartTrace first = scene.Run(3);
        // The child hands over a single trace, that of the side case, and skips the centre. The
        // parent asks for a second process only in that same case, so the two conditions must
        // change together.
        if (PartScene::IsTraceChild()) {
            if (c.offset == 0.0f) continue;
            PartScene::WriteChildTrace(first);
            return;
        }
        EXPECT_GE(direction.x, c.minX);
        EXPECT_LE(direction.x, c.maxX);
        // The margin of 0.1 keeps a tiny downward part in the centre case from counting as a
        // deflection.
        EXPECT_EQ(direction.y < -0.1f, c.down) << direction.y;
        const PartTrace second = scene.Run(3);
        EXPECT_TRUE(first == second) << first.Difference(second);
        if (c.offset != 0.0f) {
            const PartTrace other = PartScene::SecondProcessTrace();
            EXPECT_TRUE(first == other) << first.Difference(other);
        }
    }
}

}  // namespace zbwiipinballtest
