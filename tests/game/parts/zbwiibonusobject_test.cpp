// The bonus object from the disc's storage on the part scene: a ball falling
// through it on the real physics device collects it at the second step of
// contact, the tick after it is hidden with its burst and its output high,
// the tick after that the profile is told; a touch of one step collects
// nothing; the output's players from an operated collector and from
// "InteractiveID"; the profile in a chapter level, a slot level and a help
// level, and without one; three tokens of a level file numbered in file
// order; the token back and waiting after Stop; its turn and bob; its
// record in both byte orders, damaged records included.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/particles/particleemitter.h"
#include "engine/physics/physicsdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiibonusobject.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/parts/zbwiitennisball.h"
#include "support/game/recordbytes.h"
#include "support/game/signaldouble.h"
#include "support/modules/testdevices.h"

namespace zbwiibonusobjecttest {

using B = ZBWiiBonusObject;

struct BonusScene : SignalScene {
    BonusScene() {
        for (const char* path : {"Parts/bonusobject.ovs", "Parts/tennisball.ovs", "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    B* Token(const FVector2& at) {
        auto* token = static_cast<B*>(Spawn("ZBWiiBonusObject", 0, 0));
        if (token) token->SetPosition(FVector3(at.x, at.y, 0.0f));
        return token;
    }
};

int Plays(const char* sample, int speaker) {
    const std::string wanted = std::string("PlaySound(") + sample + ",20,-2," + std::to_string(speaker) + ")";
    int found = 0;
    for (const std::string& call : TestJournal::Get().calls) found += call.find(wanted) != std::string::npos;
    return found;
}

void Report(B* token, ZBWiiPart* other, uint32_t kind) {
    FPhysicsDevice::Trigger record;
    record.pOther = other;
    record.State = kind;
    token->Trigger(other, &record);
}

bool High(B* token) { return ZBWiiSignalSteps::IsHigh(token->GetLogicOut(0)); }

TEST(BonusObjectTest, IsBuiltWithItsOutputShadersSampleAndDisabledBurst) {
    BonusScene scene;
    B* token = scene.Token(FVector2(0.0f, 5.0f));
    ASSERT_NE(token, nullptr);
    EXPECT_NE(token->GetDescription(), nullptr);
    ASSERT_EQ(token->GetConnectSlotCount(), 1);
    EXPECT_EQ(token->GetConnectSlotSystem(0), FName("Logic"));
    EXPECT_EQ(token->GetConnectSlotType(0), uint32_t(ZBWiiPart::SLOT_PLUG));
    EXPECT_EQ(token->GetConnectSlotTagID(0), token->GetModel()->FindTag(FName("LogicOut")));
    for (int c = 0; c < 5; c++) EXPECT_NE(token->GetColorShader(c), nullptr) << c;
    ASSERT_NE(token->GetCollectEmitter(), nullptr);
    EXPECT_FALSE(token->GetCollectEmitter()->IsEnabled());
    EXPECT_FALSE(token->IsLogicPart());
    EXPECT_EQ(token->GetColor(), 4);
    EXPECT_EQ(token->GetBonusIndex(), -1);
    EXPECT_EQ(token->GetState(), int32_t(B::STATE_WAITING));
    const uint32_t tick = FEntity::FLAG_TICK_EDITOR | FEntity::FLAG_TICK_PAUSE | FEntity::FLAG_TICK_RUN;
    EXPECT_EQ(token->GetEntityFlags() & tick, tick);
    EXPECT_TRUE(token->GetEntityFlags() & FEntity::FLAG_STATIC);
    EXPECT_TRUE(token->GetEntityPhysicsFlags() & FEntity::PHYSICS_TRIGGER);
    EXPECT_TRUE(token->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
    EXPECT_EQ(token->GetRotationGridSize(), 0.0f);
    EXPECT_FLOAT_EQ(token->GetHighlight().Scale.x, 0.7f);
    EXPECT_GE(token->GetSpinPhase(), -6.2832f);
    EXPECT_LE(token->GetSpinPhase(), 6.2832f);
}

// In the editor the token turns at 1.25 rad/s and bobs by 0.1 times the
// sine of its turn; the model offset shows both.
TEST(BonusObjectTest, TurnsAndBobsInTheEditor) {
    BonusScene scene;
    B* token = scene.Token(FVector2(0.0f, 5.0f));
    ASSERT_NE(token, nullptr);
    for (int t = 0; t < 40; t++) {
        const float before = token->GetSpinPhase();
        token->Tick(0.125f, nullptr, 0);
        const float expected = std::fmod(before + 1.25f * 0.125f, 6.28318530718f);
        EXPECT_NEAR(token->GetSpinPhase(), expected, 1e-5f) << t;
        const FMatrix4& offset = token->GetModelOffset();
        EXPECT_NEAR(offset.m[1][3], 0.1f * std::sin(token->GetSpinPhase()), 1e-5f) << t;
        EXPECT_NEAR(offset.m[0][0], std::cos(token->GetSpinPhase()), 1e-5f) << t;
    }
}

// A tennis ball falling through the token on the real device: the overlap
// begins in one step, the next step's persisting report collects it and
// that step's tick hides it (no body, burst on, output high with no
// players), and the tick after turns the burst off and counts the bonus. Stop brings it
// back, low and waiting, with its body for the next run.
TEST(BonusObjectTest, ABallFallingThroughCollectsItAtTheSecondStepOfContact) {
    BonusScene scene;
    B* token = scene.Token(FVector2(0.0f, 3.0f));
    ZBWiiPart* ball = scene.Spawn("ZBWiiTennisBall", 0, 0);
    ZBWiiTestSignalProbe* probe = scene.Probe(40, 20);
    ASSERT_TRUE(token && ball && probe);
    ball->SetPosition(FVector3(0.05f, 5.0f, 0.0f));
    ASSERT_NE(scene.Wire(token, probe), nullptr);
    probe->RaiseEntityFlags(FEntity::FLAG_STATIC);
    TestJournal::Get().Clear();
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        int touched = -1, collected = -1, hidden = -1, done = -1;
        scene.Start();
        for (int step = 0; step < 60 && done < 0; step++) {
            scene.Step();
            if (touched < 0 && token->GetTriggerCount() > 0) touched = step;
            if (collected < 0 && token->GetState() >= B::STATE_COLLECTED) collected = step;
            if (hidden < 0 && !token->IsVisible()) {
                hidden = step;
                EXPECT_EQ(token->GetState(), int32_t(B::STATE_EFFECT));
                EXPECT_TRUE(token->GetCollectEmitter()->IsEnabled());
                EXPECT_TRUE(High(token));
                EXPECT_EQ(token->GetLogicOut(0)->GetPlayerMask(), 0u);
                EXPECT_EQ(token->GetCollectEmitter()->GetPosition().y, 3.0f);
            }
            if (done < 0 && token->GetState() == B::STATE_DONE) {
                done = step;
                EXPECT_FALSE(token->GetCollectEmitter()->IsEnabled());
            }
        }
        ASSERT_GE(touched, 0);
        // The persisting report comes in the physics part of the step after
        // the touch; the same step's tick hides the token.
        EXPECT_EQ(collected, touched + 1);
        EXPECT_EQ(hidden, collected);
        EXPECT_EQ(done, hidden + 1);
        EXPECT_GE(Plays("BonusObjectCollectSample", -1), run + 1);
        // The output stays high to the end of the run.
        for (int step = 0; step < 10; step++) scene.Step();
        EXPECT_TRUE(High(token));
        EXPECT_TRUE(probe->History().back().high);
        scene.Stop();
        EXPECT_EQ(token->GetState(), int32_t(B::STATE_WAITING));
        EXPECT_TRUE(token->IsVisible());
        EXPECT_FALSE(High(token));
        EXPECT_FALSE(token->GetCollectEmitter()->IsEnabled());
    }
}

// Reports by hand: a begin and an end without a persisting report collect
// nothing; the output's players come from "InteractiveID" when set, else
// from the player operating the collecting part, else none; an operated
// collector's player also hears the sample on the remote.
TEST(BonusObjectTest, OnlyAPersistingContactCollectsAndTheMaskFollowsTheCollector) {
    const struct {
        int32_t interactive;
        bool operated;
        uint32_t mask;
        int remotePlays;
    } rows[] = {
        {0, false, 0u, 0},
        {0, true, 2u, 1},
        {8, true, 8u, 1},
        {8, false, 8u, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.interactive << " " << row.operated);
        BonusScene scene;
        B* token = scene.Token(FVector2(0.0f, 10.0f));
        ZBWiiPart* ball = scene.Spawn("ZBWiiTennisBall", 0, 0);
        ASSERT_TRUE(token && ball);
        ball->SetPosition(FVector3(-5.0f, 10.0f, 0.0f));
        ball->RaiseEntityFlags(FEntity::FLAG_STATIC);
        token->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{row.interactive});
        scene.Start();
        Report(token, ball, 1);
        Report(token, ball, 3);
        scene.Step();
        scene.Step();
        EXPECT_EQ(token->GetState(), int32_t(B::STATE_WAITING));
        EXPECT_TRUE(token->IsVisible());
        if (row.operated) ball->InteractionStart(ZBWiiPart::Interactive{0x2, 1, 1, -1});
        TestJournal::Get().Clear();
        Report(token, ball, 1);
        Report(token, ball, 2);
        EXPECT_EQ(token->GetState(), int32_t(B::STATE_COLLECTED));
        EXPECT_EQ(Plays("BonusObjectCollectSample", 1), row.remotePlays);
        EXPECT_EQ(Plays("BonusObjectCollectSample", -1), 1);
        scene.Step();
        EXPECT_FALSE(token->IsVisible());
        EXPECT_TRUE(High(token));
        EXPECT_EQ(token->GetLogicOut(0)->GetPlayerMask(), row.mask);
        if (row.operated) ball->InteractionStop();
        scene.Stop();
    }
}

// The profile: a chapter level (slot -1) lists the token's number once over
// two runs and counts entry 1 in each; the play mode counts each; a slot
// level changes no profile entry but counts in the play mode; a help level
// counts entry 14 and lists its class once, not in the play mode; without
// an active profile only the play mode counts.
TEST(BonusObjectTest, CollectionsAreRecordedInTheProfileByKindOfLevel) {
    BonusScene scene;
    B* token = scene.Token(FVector2(0.0f, 10.0f));
    ZBWiiPart* ball = scene.Spawn("ZBWiiTennisBall", 0, 0);
    ASSERT_TRUE(token && ball);
    ball->SetPosition(FVector3(-5.0f, 10.0f, 0.0f));
    ball->RaiseEntityFlags(FEntity::FLAG_STATIC);
    token->SetBonusIndex(3);
    ZBWiiGame* game = scene.game;
    game->InitFromQueue(0x400);
    game->InitProfiles();
    game->SetActiveProfile(0);
    ZBWiiProfile* profile = game->GetActiveProfile();
    ZBWiiAwards* awards = game->GetAwards();
    ASSERT_TRUE(profile && awards);
    profile->ResetDefaults();
    profile->EditData().Awards.clear();
    profile->EditData().BonusClasses.clear();
    awards->ReadFromProfile(profile);
    ASSERT_NE(profile->GetLevelProgress(0, 1, 4), nullptr);
    auto* mode = static_cast<ZBWiiPlayMode*>(FObject::StaticConstructObject(
        ZBWiiSinglePlayerMode::StaticGetClass(), game, FName::NONE, FName::NONE, 0));
    ASSERT_NE(mode, nullptr);
    game->InstallCurrentMode(mode);
    auto* slot = static_cast<ZBWiiLevelSlotInfo*>(FObject::StaticConstructObject(
        ZBWiiLevelSlotInfo::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    slot->chapterIndex = 1;
    slot->levelIndex = 4;
    game->SetCurrentLevelSlotInfo(slot);
    slot->Release();
    auto collect = [&] {
        scene.Start();
        Report(token, ball, 1);
        Report(token, ball, 2);
        scene.Step();
        scene.Step();
        EXPECT_EQ(token->GetState(), int32_t(B::STATE_DONE));
        scene.Stop();
    };
    const int32_t before1 = profile->GetVariousProgressValue(B::CHAPTER_BONUS_PROGRESS);
    const int32_t before14 = profile->GetVariousProgressValue(B::HELP_BONUS_PROGRESS);
    const int32_t bonuses = mode->GetBonusCount();
    // A chapter level, twice.
    scene.Info()->SetLevelSlot(-1);
    collect();
    collect();
    EXPECT_EQ(profile->GetLevelProgress(0, 1, 4)->Bonus, std::vector<uint8_t>{3});
    EXPECT_EQ(profile->GetVariousProgressValue(B::CHAPTER_BONUS_PROGRESS), before1 + 2);
    EXPECT_EQ(mode->GetBonusCount(), bonuses + 2);
    // A level of the player's slot 2.
    scene.Info()->SetLevelSlot(2);
    collect();
    EXPECT_EQ(profile->GetLevelProgress(0, 1, 4)->Bonus, std::vector<uint8_t>{3});
    EXPECT_EQ(profile->GetVariousProgressValue(B::CHAPTER_BONUS_PROGRESS), before1 + 2);
    EXPECT_EQ(mode->GetBonusCount(), bonuses + 3);
    // A help level demonstrating the tennis ball, twice.
    FLevel* help = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
    game->SetHelpLevel(help, ZBWiiTennisBall::StaticGetClass());
    help->Release();
    collect();
    collect();
    EXPECT_EQ(profile->GetVariousProgressValue(B::HELP_BONUS_PROGRESS), before14 + 2);
    ASSERT_EQ(profile->GetData().BonusClasses.size(), 1u);
    EXPECT_EQ(profile->GetData().BonusClasses[0].Class, ZBWiiTennisBall::StaticGetClass());
    EXPECT_EQ(mode->GetBonusCount(), bonuses + 3);
    game->ReleaseHelpLevel();
    // No active profile: the chapter level counts in the play mode only.
    scene.Info()->SetLevelSlot(-1);
    game->SetActiveProfile(-1);
    collect();
    EXPECT_EQ(profile->GetVariousProgressValue(B::CHAPTER_BONUS_PROGRESS), before1 + 2);
    EXPECT_EQ(mode->GetBonusCount(), bonuses + 4);
    game->SetActiveProfile(0);
    game->InstallCurrentMode(nullptr);
    game->SetCurrentLevelSlotInfo(nullptr);
    mode->Release();
}

// Three tokens of a level file take the numbers 0, 1 and 2 in file order.
TEST(BonusObjectTest, TheLevelReaderNumbersTheTokensOfAFileInOrder) {
    BonusScene scene;
    const char* json = R"({"order": "little", "version": 2, "theme": 0, "gravity": 2, "parts": [
      {"class": "ZBWiiBonusObject", "cell": [30, 10], "flags": 4, "rest": "02030000ffff"},
      {"class": "ZBWiiTennisBall", "cell": [20, 24], "flags": 4, "rest": "300000ffff"},
      {"class": "ZBWiiBonusObject", "cell": [20, 10], "flags": 4, "rest": "00000000ffff"},
      {"class": "ZBWiiBonusObject", "cell": [10, 10], "flags": 4, "rest": "01000000ffff"}]})";
    ASSERT_TRUE(scene.LoadLevelJson(json));
    std::vector<int32_t> numbers, colors;
    for (ZBWiiPart* part : scene.Parts()) {
        if (!part->IsKindOf(B::StaticGetClass())) continue;
        numbers.push_back(static_cast<B*>(part)->GetBonusIndex());
        colors.push_back(static_cast<B*>(part)->GetColor());
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(colors, (std::vector<int32_t>{2, 0, 1}));
}

// Colour 2 with players 3 writes the bytes 2 and 3 after the base record,
// in both byte orders, and reads back the same; a colour byte above 4 is
// brought into 0 to 4; a cut record fails and changes nothing.
TEST(BonusObjectTest, RecordsInBothByteOrdersAndDamagedOnes) {
    BonusScene scene;
    B* token = scene.Token(FVector2(0.0f, 10.0f));
    ZBWiiTestSignalProbe* probe = scene.Probe(40, 20);
    ASSERT_TRUE(token && probe);
    token->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
    EXPECT_EQ(token->GetColor(), 2);
    EXPECT_EQ(token->GetCustomizeValue(FName("Color")), 2);
    token->Customize(FName("InteractiveID"), ZBWiiPart::CustomizeValue{3});
    ASSERT_NE(scene.Wire(token, probe), nullptr);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        const std::vector<uint8_t> record = RecordBytes(token, !little);
        ASSERT_EQ(record.size(), 4u + 2u + 2u + 1u);
        EXPECT_EQ(record[4], 2);
        EXPECT_EQ(record[5], 3);
        EXPECT_EQ(record[6] | record[7], 1);
        EXPECT_EQ(record[8], 1);
        B* copy = scene.Token(FVector2(5.0f, 10.0f));
        ASSERT_EQ(ReadRecordBytes(copy, record, !little), 1);
        EXPECT_EQ(copy->GetColor(), 2);
        EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 3);
        EXPECT_EQ(copy->GetConnectSlotCount(), 2);
        EXPECT_TRUE(copy->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
        EXPECT_EQ(RecordBytes(copy, !little), record);
        copy->Destroy(1);
    }
    B* copy = scene.Token(FVector2(5.0f, 10.0f));
    ASSERT_EQ(ReadRecordBytes(copy, {4, 40, 0, 0, 9, 0x13, 0, 0}, false), 1);
    EXPECT_EQ(copy->GetColor(), 4);
    // The players' byte is taken whole.
    EXPECT_EQ(copy->GetCustomizeValue(FName("InteractiveID")), 0x13);
    B* cut = scene.Token(FVector2(8.0f, 10.0f));
    EXPECT_EQ(ReadRecordBytes(cut, {4, 40, 0, 0, 2, 3, 0}, false), 0);
    EXPECT_EQ(cut->GetColor(), 4);
    token->Customize(FName("Color"), ZBWiiPart::CustomizeValue{-1});
    EXPECT_EQ(token->GetColor(), 4);
}

}  // namespace zbwiibonusobjecttest
