// The storage preloads on a recording loader: each stage's jobs and parts in
// order, the console language's HOME-menu storage, the part storages once;
// the start-up steps the game queues itself without a logo screen, the
// interface sounds and the software keyboard's place in the tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sound/sample.h"
#include "engine/system/core.h"
#include "game/app/zbwiicamerashaker.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/services/zbwiic24manager.h"
#include "game/services/zbwiiskmanager.h"
#include "platform/sc/sc.h"
#include "support/game/gameharness.h"
#include "support/storagebuilder.h"

namespace zbwiigamepreloadtest {

using Parts = std::vector<std::string>;

FObject::HANDLER Handler(void (ZBWiiGame::*function)(FObject*, void*)) {
    return static_cast<FObject::HANDLER>(function);
}

class PreloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = new GameHarness();
        loader = harness->InstallRecordingLoader();
    }
    void TearDown() override {
        if (game) game->Exit();
        delete harness;
        SCResetSettings();
    }
    // A game after Init, the logo screen's double keeping the queue empty
    // unless the test wants the game to queue its start-up itself.
    void Start(bool withLogo = true) {
        if (withLogo) RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextLogoIntro");
        game = harness->MakeGame();
        ASSERT_EQ(harness->Init(game), 1);
    }
    void Tick(int steps = 1) {
        for (int i = 0; i < steps; i++) game->Tick(1.0f / 60.0f, 0);
    }
    GameHarness* harness = nullptr;
    FRecordingObjectLoader* loader = nullptr;
    ZBWiiGame* game = nullptr;
};

TEST_F(PreloadTest, InitLoadsTheHomeMenuOfTheConsoleLanguageAndTheSharedPartsAtOnce) {
    struct Case {
        uint8_t language;
        const char* storage;
    };
    const Case cases[] = {{SC_LANGUAGE_FRENCH, "Tools\\hbmfra.ovs"},
                          {SC_LANGUAGE_SPANISH, "Tools\\hbmspa.ovs"},
                          {SC_LANGUAGE_ENGLISH, "Tools\\hbmeng.ovs"},
                          {SC_LANGUAGE_GERMAN, "Tools\\hbmeng.ovs"},
                          {SC_LANGUAGE_JAPANESE, "Tools\\hbmeng.ovs"}};
    for (const Case& c : cases) {
        SCSetLanguage(c.language);
        loader->jobs.clear();
        ZBWiiGame* one = harness->MakeGame();
        ASSERT_EQ(harness->Init(one), 1);
        ASSERT_GE(loader->jobs.size(), 1u) << int(c.language);
        const FRecordingObjectLoader::Noted& job = loader->jobs[0];
        // Worked through at once, before Init goes on.
        EXPECT_EQ(job.flags, 0x2u);
        EXPECT_EQ(job.parts, (Parts{std::string("storage ") + c.storage + " 0", "storage Tools\\homebuttonmenu.ovs 0",
                                    "storage Parts\\partscommon.ovs 0", "call"}))
            << int(c.language);
        ASSERT_EQ(job.calls.size(), 1u);
        EXPECT_EQ(job.calls[0], Handler(&ZBWiiGame::EventJobPreLoadStoragesIntroDone));
        one->Exit();
    }
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_DEFAULT, L"ZBWiiGame::EventJobPreLoadStoragesIntroDone\n"), 5);
    // The harness's disc holds the storages: nothing is reported.
    EXPECT_EQ(harness->log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
}

TEST_F(PreloadTest, TheMainAndInGameStagesHandTheirJobsInOrder) {
    Start();
    loader->jobs.clear();
    game->InitFromQueue(0x2);
    ASSERT_EQ(loader->jobs.size(), 1u);
    EXPECT_EQ(loader->jobs[0].flags, 0x1u);
    EXPECT_EQ(loader->jobs[0].parts,
              (Parts{"storage UI\\ui.ovs 40000", "storage Common\\common.ovs 0", "storage UI\\awards.ovs 40000",
                     "storage UI\\uimainmenu.ovs 0", "storage UI\\uisounds.ovs 40000"}));

    loader->hold = true;
    loader->jobs.clear();
    game->InitFromQueue(0x1);
    const std::vector<Parts> expected = {
        {"storage UI\\professor.ovs 0"},
        {"storage Tools\\softwarekeyboard.ovs 0"},
        {"storage Themes\\caribbean.ovs 0"},
        {"storage Themes\\constructionroom.ovs 0"},
        {"storage Themes\\crystal.ovs 0"},
        {"storage Themes\\desert.ovs 0"},
        {"storage Themes\\greenland.ovs 0"},
        {"storage UI\\partstypesspriteset.ovs 0", "storage UI\\partsspriteset.ovs 0",
         "storage UI\\uiprofileselection.ovs 0", "storage UI\\uichapterlevelselect.ovs 0",
         "storage UI\\uimultiplayer.ovs 0", "storage UI\\uieditor.ovs 0", "storage UI\\uiingamemenu.ovs 0",
         "storage UI\\uisummary.ovs 0", "storage Parts\\partdesc.ovs 0", "storage Tools\\rfl.ovs 0", "call"},
    };
    ASSERT_EQ(loader->jobs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(loader->jobs[i].flags, 0x1u) << i;
        EXPECT_EQ(loader->jobs[i].parts, expected[i]) << i;
    }
    EXPECT_EQ(loader->jobs.back().calls, (std::vector<FObject::HANDLER>{
                                             Handler(&ZBWiiGame::EventJobPreLoadStoragesIngameDone)}));
    // Held, nothing completed: the in-game storages are not in yet.
    EXPECT_FALSE(game->GetDoneFlags() & ZBWiiGame::DONE_INGAME_STORAGES);
}

TEST_F(PreloadTest, ThePartStoragesGoWithTheFirstLevelLoadOnly) {
    Start();
    loader->hold = true;
    loader->jobs.clear();
    FObjectLoader::Job* level = loader->CreateJob(FObjectLoader::JOB_BACKGROUND);
    EXPECT_EQ(game->PreLoadStoragesPartOnce(level), 1);
    EXPECT_TRUE(game->GetStartedSteps() & ZBWiiGame::STARTED_PART_STORAGES);

    // Three themes, then the parts in jobs of ten, then the parts catalogue's
    // one job for the descriptions of the part classes registered.
    ASSERT_EQ(loader->jobs.size(), 14u);
    loader->jobs.pop_back();
    const char* const kThemes[] = {"ice", "lava", "space"};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(loader->jobs[i].parts, Parts{std::string("storage Themes\\") + kThemes[i] + ".ovs 0"});
    }
    std::vector<std::string> parts;
    for (size_t i = 3; i < loader->jobs.size(); i++) {
        EXPECT_EQ(loader->jobs[i].flags, 0x1u);
        EXPECT_EQ(loader->jobs[i].parts.size(), 10u) << i;
        for (const std::string& part : loader->jobs[i].parts) parts.push_back(part);
    }
    ASSERT_EQ(parts.size(), 100u);
    EXPECT_EQ(parts[0], "storage Parts\\arm.ovs 0");
    EXPECT_EQ(parts[9], "storage Parts\\bird.ovs 0");
    EXPECT_EQ(parts[10], "storage Parts\\blower.ovs 0");
    EXPECT_EQ(parts[63], "storage Parts\\mii.ovs 0");
    EXPECT_EQ(parts[99], "storage Parts\\turtle.ovs 0");

    // The level's own job gets the rest and the completion; the caller hands it.
    const FRecordingObjectLoader::Noted own = FRecordingObjectLoader::Describe(level);
    ASSERT_EQ(own.parts.size(), 15u);
    EXPECT_EQ(own.parts.front(), "storage Parts\\ufo.ovs 0");
    EXPECT_EQ(own.parts[5], "storage Parts\\weight.ovs 0");
    EXPECT_EQ(own.parts[6], "storage Systems\\electricity.ovs 0");
    EXPECT_EQ(own.parts[13], "storage Systems\\wind.ovs 0");
    EXPECT_EQ(own.calls, (std::vector<FObject::HANDLER>{Handler(&ZBWiiGame::EventJobPreLoadStoragesIngameDone)}));

    // A second level load adds nothing anywhere.
    FObjectLoader::Job* second = loader->CreateJob(FObjectLoader::JOB_BACKGROUND);
    EXPECT_EQ(game->PreLoadStoragesPartOnce(second), 0);
    EXPECT_EQ(loader->jobs.size(), 13u);
    EXPECT_EQ(second->GetPartCount(), 0);
    EXPECT_EQ(level->GetPartCount(), 15);
    second->Release();

    // Its completion is the in-game one.
    loader->hold = false;
    loader->ProcessJob(level);
    level->Release();
    EXPECT_TRUE(game->GetDoneFlags() & ZBWiiGame::DONE_INGAME_STORAGES);
}

TEST_F(PreloadTest, WithoutALogoScreenInitQueuesTheStartUpAndTheTicksPerformItInOrder) {
    Start(false);
    const int32_t kOrder[] = {0x2, 0x1, 0x800, 0x8000, 0x40, 0x400, 0x1000, 0x2000, 0x4000, 0x80, 0x100, 0x200};
    // No banner: no profile step.
    ASSERT_EQ(game->GetStartUpQueueLength(), 12);
    uint32_t started = 0;
    for (int32_t step : kOrder) {
        Tick();
        started |= uint32_t(step);
        EXPECT_EQ(game->GetStartedSteps(), started) << std::hex << step;
    }
    EXPECT_EQ(game->GetStartUpQueueLength(), 0);
    EXPECT_NE(dynamic_cast<ZBWiiMenuMode*>(game->GetMenuMode()), nullptr);
    EXPECT_NE(dynamic_cast<ZBWiiCameraShaker*>(game->GetCameraShaker()), nullptr);
    ASSERT_NE(game->GetKeyboard(), nullptr);
    EXPECT_EQ(game->GetKeyboard()->GetGame(), game);
    EXPECT_EQ(game->GetKeyboard()->IsKeyboardOpen(), 0);
    // The loader works the jobs at once: the in-game storages and the sounds are in.
    EXPECT_TRUE(game->GetDoneFlags() & ZBWiiGame::DONE_INGAME_STORAGES);
    EXPECT_TRUE(game->GetDoneFlags() & ZBWiiGame::DONE_UI_SOUNDS);
    // The main storages were asked for before the in-game ones.
    ASSERT_GE(loader->jobs.size(), 3u);
    EXPECT_EQ(loader->jobs[1].parts.front(), "storage UI\\ui.ovs 40000");
    EXPECT_EQ(loader->jobs[2].parts.front(), "storage UI\\professor.ovs 0");
    // The harness's "UI" is empty: the remote model's load is one error, the
    // tool tips', the coin display's, the menu scroll's, the icon choice's,
    // the options screen's, the two speech balloons', the part help box's, the
    // simulation state button's and the editor's task sheet's incomplete
    // loading ten others; the
    // profile selection's empty "UIProfileSelection" one more; the harness has
    // no "UIMainMenu", whose lack the main menu and the credits box each log
    // once, and an empty "Awards", which the awards screen and the award
    // pop-up each log; the loading curtain finds nothing of its picture in the
    // harness's "Intro"; the encyclopedia finds no "PartsSpriteSet"; the
    // chapter selection and the level choice each find nothing in the empty
    // "UIChapterLevelSelect"; the level-slot shelf, the budget gauge, the friend
    // roster and the inbox nothing in the empty "UIEditor"; the professor finds no model in the harness's empty
    // "Professor"; the pause menu finds nothing in the empty "UIIngameMenu",
    // the result page nothing in the empty "UISummary"; the multiplayer login
    // board, the game type, the level choice and the countdown nothing in the
    // empty "UIMultiplayer", the multiplayer result page nothing in the empty
    // "UISummary".
    EXPECT_EQ(harness->log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 32);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIMultiplayer\" lacks"), 4);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIIngameMenu\" lacks"), 1);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"PartsSpriteSet\" lacks"), 1);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the curtain works without its picture"), 1);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UI\" lacks"), 10);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIProfileSelection\" lacks"), 1);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIMainMenu\" lacks"), 2);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIChapterLevelSelect\" lacks"), 2);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UISummary\" lacks"), 2);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"the storage \"UIEditor\" lacks"), 4);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"\"WiiRemoteModel\" of \"UI\" did not load"), 1);
}

TEST_F(PreloadTest, TheInterfaceSoundsComeFromUISoundsAndAnObjectThatIsNoSampleIsLetGo) {
    {
        StorageBuilder sounds("UISounds");
        sounds.Add<FSample>("BackSample");
        sounds.AddBlob("MessagePopUpSample", "not a sample");
        harness->files->Add(L"UI/uisounds.ovs", sounds.Build());
    }
    Start();
    game->InitFromQueue(0x2);
    loader->jobs.clear();
    game->InitFromQueue(0x400);
    // The Mii manager's job first, the awards', the message service's twelve texts, then the sounds'.
    ASSERT_EQ(loader->jobs.size(), 4u);
    EXPECT_EQ(loader->jobs[0].parts.front(), "resource RFL/RFLRes01");
    EXPECT_EQ(loader->jobs[2].parts.size(), 13u);
    EXPECT_EQ(loader->jobs[2].calls, (std::vector<FObject::HANDLER>{
                                         static_cast<FObject::HANDLER>(&ZBWiiC24Manager::EventJobDone)}));
    EXPECT_EQ(loader->jobs[3].flags, 0x1u);
    EXPECT_EQ(loader->jobs[3].parts, (Parts{"resource UISounds/BackSample", "resource UISounds/MessagePopUpSample",
                                            "resource UISounds/ControllerWelcomeSample", "call"}));
    EXPECT_EQ(loader->jobs[3].calls, (std::vector<FObject::HANDLER>{Handler(&ZBWiiGame::EventJobSoundsDone)}));
    EXPECT_NE(game->GetInterfaceSample(0), nullptr);
    EXPECT_EQ(game->GetInterfaceSample(1), nullptr);
    EXPECT_EQ(game->GetInterfaceSample(2), nullptr);
    EXPECT_EQ(harness->log.Count(FTextDevice::FORMAT_ERROR, L"MessagePopUpSample of \"UISounds\" is no sample"), 1);
    EXPECT_TRUE(game->GetDoneFlags() & ZBWiiGame::DONE_UI_SOUNDS);
}

TEST_F(PreloadTest, AnOpenKeyboardTakesTheTickAndTheGameWaits) {
    Start();
    game->InitFromQueue(0x200);
    ZBWiiSKManager* keyboard = game->GetKeyboard();
    ASSERT_NE(keyboard, nullptr);
    game->SetRunningTime(0.0f);
    keyboard->SetKeyboardOpen(1);
    Tick(3);
    EXPECT_EQ(game->GetRunningTime(), 0.0f);
    keyboard->SetKeyboardOpen(0);
    Tick();
    EXPECT_GT(game->GetRunningTime(), 0.0f);
    // A second step 0x200 makes no second keyboard.
    game->ExitFromQueue(0x200);
    game->InitFromQueue(0x200);
    EXPECT_EQ(game->GetKeyboard(), keyboard);
}

}  // namespace zbwiigamepreloadtest
