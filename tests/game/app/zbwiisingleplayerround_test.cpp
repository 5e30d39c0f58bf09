// A single-player round on the game as it starts: the mode made by its
// start-up step, a plain level in the campaign's first slot loaded into it with
// a profile active in a scratch save folder, the task box confirmed by the A
// button, the run started with the 1 button, and a solved level end that
// the profile keeps through a save and a fresh read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/userdouble.h"
#include "tools/zblevelfile.h"

namespace zbwiisingleplayerroundtest {

// The large message box with its one button: while it is shown, the A
// button of any player presses it, as pointing at the button and pressing
// A does.
class TaskBoxDouble : public ButtonErrorBox {
public:
    int Init(ZBWiiGame* game) override {
        const int result = ButtonErrorBox::Init(game);
        if (FEventManager* events = game ? game->GetEventManager() : nullptr) {
            events->AddEventHandler(FName("GrabStart"), this, static_cast<HANDLER>(&TaskBoxDouble::EventA));
        }
        return result;
    }
    void Exit() override {
        if (FEventManager* events = GetGame() ? GetGame()->GetEventManager() : nullptr) {
            events->RemoveAllEventHandlerWithReceiver(this);
        }
        ButtonErrorBox::Exit();
    }
    void EventA(FObject*, void*) {
        if (IsInWindow()) Press("OkButtonPressed");
    }
};
static_assert(sizeof(TaskBoxDouble) == sizeof(ButtonErrorBox));

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SinglePlayerRound, TheFirstLevelConfirmedStartedAndSolvedIsSavedSolvedInTheProfile) {
    GameHarness harness;
    RegisterScreenDouble<TaskBoxDouble>("ZBWiiUIContextMessageLarge");
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    harness.AddPreloadStorages();
    // A plain level (a ball to drop into a box) in the campaign's first slot.
    const std::vector<uint8_t> source =
        ReadAll(std::filesystem::path(ORVIX_SOURCE_DIR) / "tests/game/app/levels/firstdrop.json");
    ZBLevelFile file;
    std::string error;
    ASSERT_TRUE(file.FromJson(std::string(source.begin(), source.end()), error)) << error;
    const std::vector<uint8_t> level = file.Write();
    ASSERT_FALSE(level.empty());
    {
        const std::filesystem::path target = harness.roots.Disc() / "levels/sp/c1/00.zbl";
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(level.data()), std::streamsize(level.size()));
    }
    // The start-up steps run, one a tick, and the menu mode is current.
    for (int ticks = 0; game->GetStartUpQueueLength() > 0 && ticks < 100; ticks++) game->Tick(1.0f / 60.0f, 0);
    game->Tick(1.0f / 60.0f, 0);
    ASSERT_EQ(game->GetCurrentMode(), game->GetMenuMode());
    if (!game->GetUIContext(ZBWiiPlayMode::SCREEN_MESSAGE_LARGE)) {
        FUIContext* box = game->CreateUIContext(ZBWiiPlayMode::SCREEN_MESSAGE_LARGE);
        ASSERT_NE(box, nullptr);
        game->SetUIContext(ZBWiiPlayMode::SCREEN_MESSAGE_LARGE, static_cast<ZBWiiUIContext*>(box));
        box->Release();
    }
    ZBWiiMode* made = game->GetModeObject(ZBWiiGame::MODE_SINGLE_PLAYER);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(ZBWiiSinglePlayerMode::StaticGetClass()));
    ZBWiiSinglePlayerMode* mode = static_cast<ZBWiiSinglePlayerMode*>(made);
    ZBWiiUserData* player = AttachUserData(game, 0);
    ASSERT_NE(player, nullptr);
    player->GetUser()->SetUserState(3);
    // Its remote is connected: the game's input reaches the player.
    game->GetEventManager()->AddUser(player->GetUser());
    game->InitProfiles();
    game->SetActiveProfile(0);
    ZBWiiProfile* profile = game->GetActiveProfile();
    ASSERT_NE(profile, nullptr);
    ASSERT_FALSE(profile->IsLevelSolved(ZBWiiSinglePlayerMode::PACK_CAMPAIGN, 0, 0));

    ZBWiiGame::LoadLevelInfo request;
    request.Path = L"Levels/sp/c1/00.zbl";
    request.Group = 0;
    request.Level = 0;
    request.ModeId = ZBWiiGame::MODE_SINGLE_PLAYER;
    game->LoadLevel(&request);
    game->Tick(1.0f / 60.0f, 0);
    ASSERT_EQ(game->GetCurrentMode(), mode);
    ASSERT_EQ(game->IsLevelLoaded(), 1);
    // The chapter selection names the level the campaign plays.
    ZBWiiLevelSlotInfo* slot = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiLevelSlotInfo();
    slot->chapterIndex = 0;
    slot->levelIndex = 0;
    game->SetCurrentLevelSlotInfo(slot);
    slot->Release();

    // The level's curtain opens on its task.
    mode->Reset();
    TaskBoxDouble* box = dynamic_cast<TaskBoxDouble*>(game->GetUIContext(ZBWiiPlayMode::SCREEN_MESSAGE_LARGE));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsInWindow());
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_TASK));

    FRecordingInputDevice* remotes = dynamic_cast<FRecordingInputDevice*>(game->GetMainViewport()->GetInputDevice());
    ASSERT_NE(remotes, nullptr);
    auto press = [&](int32_t button) {
        remotes->m_Events.Insert(FInputDevice::Event{0, FInputDevice::EVENT_CONTROLLER_BUTTON_DOWN, {0, 0}, 0, button},
                                 remotes->m_Events.End(), 1);
        game->Tick(1.0f / 60.0f, 0);
        remotes->m_Events.Empty(0);
    };
    press(0);  // A
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
    EXPECT_EQ(box->Subscribed("OkButtonPressed"), 0);
    press(2);  // 1
    game->Tick(1.0f / 60.0f, 0);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_RUNNING));

    ZBWiiPlayMode::LevelEndArgs solved{1, 0x1};
    FObject* levelEnd = FObject::StaticGetObject(ZBWiiMode::EventIDLevelEnd);
    ASSERT_NE(levelEnd, nullptr);
    mode->HandleEvent(static_cast<FEvent*>(levelEnd), mode, &solved);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_ENDED));
    EXPECT_TRUE(profile->IsLevelSolved(ZBWiiSinglePlayerMode::PACK_CAMPAIGN, 0, 0));

    // Saved and read back as the game reads a profile at start-up.
    ASSERT_TRUE(profile->_Save());
    ZBWiiProfile* read = ZBWiiProfile::StaticGetProfile(0, game);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->IsDamaged());
    EXPECT_TRUE(read->IsLevelSolved(ZBWiiSinglePlayerMode::PACK_CAMPAIGN, 0, 0));
    EXPECT_FALSE(read->IsLevelSolved(ZBWiiSinglePlayerMode::PACK_CAMPAIGN, 0, 1));
    read->Release();

    game->SetCurrentLevelSlotInfo(nullptr);
    DetachUserData();
    game->Exit();
}

}  // namespace zbwiisingleplayerroundtest
