// The rubber duck built from the disc's storage: its settings and colour;
// the squeak on a player's button, on a direct grab and on hard landings
// only (in the part scene, traced alike again and in a second process); its
// record with the rotation step in both byte orders and from a level in the
// levels tool's form.
#include "game/parts/zbwiirubberduck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/core/name.h"
#include "engine/input/inputmap.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/partscene.h"
#include "support/game/userdouble.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testdevices.h"

namespace zbwiirubberducktest {

// Both storages are registered in the constructor, so a duck can be spawned as soon as the scene
// exists. The optional gravity argument goes straight to the part scene.
struct DuckScene : PartScene {
    explicit DuckScene(uint32_t gravity = 0) : PartScene(gravity) {
        UseDiscStorage("Parts/rubberduck.ovs");
        UseDiscStorage("Parts/partdesc.ovs");
    }
    // Spawns at a cell given in quarter units, so x 32 is 8 units. The cast is unchecked and a
    // null from the spawn passes through, which is why callers assert on the result.
    ZBWiiRubberDuck* Duck(uint32_t x, uint32_t y) {
        return static_cast<ZBWiiRubberDuck*>(Spawn("ZBWiiRubberDuck", x, y));
    }
};

// The squeaks the device was asked to play: "remote" for each.
std::vector<int> Squeaks() {
    // Reads the remotes back out of the journal's call texts, in call order; -1 stands for the
    // television. The list covers everything since the last Clear(), so counts grow from press to
    // press within a test.
    std::vector<int> remotes;
    const std::string head = "PlaySound(RubberDuckSqueakSample,20,-2,";
    for (const std::string& call : TestJournal::Get().calls) {
        const size_t at = call.find(head);
        // The head ends right before the remote argument, so stoi starts on that number and stops
        // at the first character after it.
        if (at != std::string::npos) remotes.push_back(std::stoi(call.substr(at + head.size())));
    }
    return remotes;
}

TEST(RubberDuckTest, IsBuiltInItsDefaultColourAndTurnsInStepsOf15Degrees) {
    DuckScene scene;
    ZBWiiRubberDuck* duck = scene.Duck(32, 20);
    ASSERT_NE(duck, nullptr);
    ASSERT_NE(duck->GetModel(), nullptr);
    ASSERT_NE(duck->GetModelInstance(), nullptr);
    EXPECT_NE(duck->GetDescription(), nullptr);
    EXPECT_NE(duck->GetSqueakSample().Sound, nullptr);
    for (int i = 0; i < 5; i++) EXPECT_NE(duck->GetColorShader(i), nullptr) << i;
    EXPECT_EQ(duck->GetColorIndex(), 3);
    EXPECT_EQ(duck->GetModelInstance()->GetPart(0, 0)->GetShader(), duck->GetColorShader(3));
    EXPECT_EQ(duck->GetLinearDamping(), 0.6f);
    EXPECT_EQ(duck->GetAngularDamping(), 0.6f);
    EXPECT_EQ(duck->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(duck->GetHighlight().Scale.x, 0.65f);
    EXPECT_EQ(duck->GetHighlight().Offset.y, 0.1f);
    // Contacts, without the starting shift of the balls.
    EXPECT_EQ(duck->GetEntityPhysicsFlags() & 0x82u, 0x2u);
    ASSERT_EQ(duck->GetConnectSlotCount(), 1);
    EXPECT_EQ(duck->GetConnectSlotSystem(0), FName("Info"));

    // An eighth of a turn is 45 degrees, which is 3 steps of 15; the negative angle gives a
    // positive step.
    duck->RotateTo(-3.14159265f / 4.0f);
    EXPECT_EQ(duck->GetRotationStep(), 3u);

    ZBWiiPart::CustomizeValue colour;
    // One below the first colour wraps round to the last of the five, index 4.
    colour.Value = -1;
    duck->Customize(FName("Color"), colour);
    EXPECT_EQ(duck->GetCustomizeValue(FName("Color")), 4);
    EXPECT_EQ(duck->GetModelInstance()->GetPart(0, 0)->GetShader(), duck->GetColorShader(4));
}

// Puts one duck and two attached players in a started scene. The journal is cleared last in SetUp,
// so a test counts only the squeaks it causes itself.
class DuckPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new DuckScene();
        duck = scene->Duck(32, 4);
        ASSERT_NE(duck, nullptr);
        for (int i = 0; i < 2; i++) players[i] = AttachUserData(scene->game, i);
        ASSERT_NE(players[0], nullptr);
        ASSERT_NE(players[1], nullptr);
        scene->Start();
        TestJournal::Get().Clear();
    }
    // The players were attached to this scene's game, so they are detached while it still exists.
    // This also runs when an assertion in SetUp has failed.
    void TearDown() override {
        DetachUserData();
        delete scene;
    }
    // Calls the duck's handler directly instead of going through the input map. The user in the
    // arguments is what tells the duck whose button it was.
    void Press(int player) {
        FInputMap::EventArgs args{};
        args.Name = FName("SpecialDown");
        args.User = players[player]->GetUser();
        duck->SpecialDown(nullptr, &args);
    }
    DuckScene* scene = nullptr;
    ZBWiiRubberDuck* duck = nullptr;
    ZBWiiUserData* players[2] = {};
};

TEST_F(DuckPlayerTest, TheOperatingPlayersButtonSqueaksOnItsRemoteAndTheTelevisionOnceAtATime) {
    players[0]->SetPartCurrent(duck, -1);
    duck->InteractionStart(PlayerRecord(0));
    // Player 1 is not the one operating the duck, so the press must leave the journal empty.
    Press(1);
    EXPECT_TRUE(Squeaks().empty());
    Press(0);
    EXPECT_EQ(Squeaks(), (std::vector<int>{0, -1}));
    // The television's voice is kept; while it plays the button does nothing.
    const int voice = duck->GetSqueakSample().Voice;
    // The voice is used as an index into the channels below; a negative one cast to size_t would
    // land far outside them.
    ASSERT_GE(voice, 0);
    EXPECT_EQ(scene->Sound()->m_Channels[size_t(voice)].remote, -1);
    Press(0);
    EXPECT_EQ(Squeaks().size(), 2u);
    // Ending the television's voice is what lets the next press through: the total goes from 2 to
    // 4, one more pair of remote and television.
    scene->Sound()->FinishSound(voice);
    Press(0);
    EXPECT_EQ(Squeaks().size(), 4u);
    duck->InteractionStop();
    // Not operated any more: a press is the current player's, on the television alone.
    scene->Sound()->FinishSound(duck->GetSqueakSample().Voice);
    // The same player presses again, but after InteractionStop only a -1 is added, making five
    // entries in all.
    Press(0);
    EXPECT_EQ(Squeaks(), (std::vector<int>{0, -1, 0, -1, -1}));
}

TEST_F(DuckPlayerTest, TheTelevisionsSqueakIsScaledByTheEffectsVolumeAndPlacedAtTheDuck) {
    players[0]->SetPartCurrent(duck, -1);
    duck->InteractionStart(PlayerRecord(0));
    Press(0);
    const int voice = duck->GetSqueakSample().Voice;
    ASSERT_GE(voice, 0);
    EXPECT_EQ(scene->Sound()->m_Channels[size_t(voice)].volume, scene->game->GetEffectsVolume());
    const FVector3& at = scene->Sound()->m_Channels[size_t(voice)].position;
    EXPECT_EQ(at.x, duck->GetPosition().x);
    EXPECT_EQ(at.y, duck->GetPosition().y);
    duck->InteractionStop();
}

TEST_F(DuckPlayerTest, ADirectGrabSqueaksAndTheDragStartsWhereTheDuckStands) {
    // The duck is simulated for a while first, and the journal cleared after it, so that only the
    // grab can account for the squeak. Player 1 grabs, yet the one sound expected is the
    // television's.
    for (int i = 0; i < 20; i++) scene->Step();
    TestJournal::Get().Clear();
    duck->InteractionDirectStart(PlayerRecord(1));
    EXPECT_EQ(Squeaks(), (std::vector<int>{-1}));
    EXPECT_EQ(duck->GetDragTarget().x, duck->GetPosition().x);
    EXPECT_EQ(duck->GetDragTarget().y, duck->GetPosition().y);
}

TEST(RubberDuckTest, SqueaksOnlyWhenItLandsHard) {
    const struct {
        const char* what;
        uint32_t cellY;  // the drop's height in quarter units
        size_t squeaks;
    } cases[] = {
        {"dropped from 11 units", 44, 1},
        {"dropped from 2 units", 8, 0},
    };
    // Each case gets its own scene, so no voice or journal entry carries over from the other drop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DuckScene scene;
        scene.Box();
        ZBWiiRubberDuck* duck = scene.Duck(32, c.cellY);
        ASSERT_NE(duck, nullptr);
        TestJournal::Get().Clear();
        size_t heard = 0;
        // Adds the number of new squeaks in each step to the trace row, so comparing traces also
        // compares the step at which a squeak came.
        scene.after = [&](PartTraceRow& row) {
            const size_t now = Squeaks().size();
            row.Add(int32_t(now - heard));
            heard = now;
        };
        const PartTrace first = scene.Run(240);
        // In the second process this same test runs again. It skips the silent case, writes the
        // trace of the hard landing and returns before it could ask for another process itself.
        if (PartScene::IsTraceChild()) {
            if (c.squeaks == 0) continue;
            PartScene::WriteChildTrace(first);
            return;
        }
        // Later bounces are silent: the first squeak still plays.
        EXPECT_EQ(heard, c.squeaks);
        if (c.squeaks == 0) continue;
        // The count has to be reset together with the journal. With 1 left over from the first
        // run, the first row would hold 0 - 1 = -1 and the traces would differ.
        heard = 0;
        TestJournal::Get().Clear();
        const PartTrace second = scene.Run(240);
        EXPECT_TRUE(first == second) << first.Difference(second);
        const PartTrace other = PartScene::SecondProcessTrace();
        EXPECT_TRUE(first == other) << first.Difference(other);
    }
}

// The head and the tail as the level file has them: cell, flags, rotation
// step, colour and players, the extra "Info" outputs.
std::vector<uint8_t> Record(bool little, uint8_t x, uint8_t y, uint16_t flags, uint16_t step, uint16_t value) {
    // Builds ten bytes: two for the cell, which have no byte order, then four 16-bit values. Step
    // 3 becomes 03 00 in little-endian and 00 03 in big-endian.
    std::vector<uint8_t> bytes = {x, y};
    auto u16 = [&](uint16_t v) {
        if (little) {
            bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8));
        } else {
            bytes.push_back(uint8_t(v >> 8)), bytes.push_back(uint8_t(v));
        }
    };
    u16(flags), u16(step), u16(value), u16(0);
    return bytes;
}

TEST(RubberDuckTest, ItsRecordKeepsTheRotationStepColourAndPlayersInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        DuckScene scene;
        ZBWiiRubberDuck* duck = scene.Duck(10, 6);
        ASSERT_NE(duck, nullptr);
        duck->RotateToGrid(3);
        ZBWiiPart::CustomizeValue value;
        value.Value = 1;
        duck->Customize(FName("Color"), value);
        value.Value = 0x6;
        duck->Customize(FName("InteractiveID"), value);
        ByteArchive out(little);
        out.OpenForSaving();
        EXPECT_EQ(duck->Export(&out), 1);
        // The record has room for the low 16 bits of the flags only, so the expected value is
        // masked alike.
        const uint16_t flags = uint16_t(duck->GetPartFlags() & 0xFFFF);
        // Colour and players share one value, the colour in the upper nibble: colour 1 and players
        // 6 give 0x16.
        EXPECT_EQ(out.bytes, Record(little, 10, 6, flags, 3, 0x16));

        // The copy starts in another cell with default settings, so the equal bytes at the end
        // show that the import restored the cell as well.
        ZBWiiRubberDuck* copy = scene.Duck(1, 1);
        ByteArchive in(little);
        in.bytes = out.bytes;
        in.OpenForLoading();
        copy->Import(&in);
        EXPECT_FALSE(in.IsFailed());
        EXPECT_EQ(copy->GetRotationStep(), 3u);
        // Turned by 45 degrees.
        EXPECT_NEAR(std::fabs(2.0f * std::atan2(copy->GetRotation().z, copy->GetRotation().w)), 3.14159265f / 4.0f,
                    1e-5f);
        EXPECT_EQ(copy->GetColorIndex(), 1);
        EXPECT_EQ(copy->GetModelInstance()->GetPart(0, 0)->GetShader(), copy->GetColorShader(1));
        EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 6);
        ByteArchive again(little);
        again.OpenForSaving();
        copy->Export(&again);
        EXPECT_EQ(again.bytes, out.bytes);
    }
}

TEST(RubberDuckTest, ALevelInTheToolsFormTurnsTheDuckAndReducesItsColour) {
    DuckScene scene;
    // Rotation step 3, colour nibble 7 (reduced to 2), players 0x5, no extra outputs.
    const std::string json =
        "{\"parts\": [{\"class\": \"ZBWiiRubberDuck\", \"cell\": [8, 4], \"flags\": 4, \"rest\": \"030075000000\"}]}";
    // The "rest" bytes follow the cell and flags in little-endian order: 03 00 is the step, 75 00
    // the colour and players, 00 00 the outputs.
    ASSERT_TRUE(scene.LoadLevelJson(json));
    ZBWiiRubberDuck* duck = static_cast<ZBWiiRubberDuck*>(scene.Find("ZBWiiRubberDuck"));
    ASSERT_NE(duck, nullptr);
    EXPECT_EQ(duck->GetRotationStep(), 3u);
    EXPECT_EQ(duck->GetColorIndex(), 2);
    EXPECT_EQ(duck->GetCustomizeValue(FName("InteractiveID")), 5);
    ByteArchive out(true);
    out.OpenForSaving();
    duck->Export(&out);
    // The reduced colour is what gets saved: 7 less the five colours is 2, so 0x75 comes back out
    // as 0x25.
    EXPECT_EQ(out.bytes, Record(true, 8, 4, 0x4, 3, 0x25));
}

}  // namespace zbwiirubberducktest
