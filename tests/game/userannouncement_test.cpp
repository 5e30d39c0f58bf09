// A game run one step per pass hears of user changes at the same step every
// run, a few steps after the change, as the program's --fast runs do.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/app/game.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "platform/wpad/wpad.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"
#include "support/memoryfiles.h"
#include "support/modules/testdevices.h"
#include "support/reportcapture.h"
#include "support/storagebuilder.h"

namespace userannouncement {

// Connects or drops remote 0 in the steps it is given and notes each
// announcement with the step the game was at when it heard it.
class FAnnouncedGame : public FGame {
    FDECLARE_CLASS(FAnnouncedGame, FGame)

public:
    FAnnouncedGame() {}
    void Tick(float dt, uint32_t renderStep) override {
        for (const auto& change : changes) {
            if (change.first == GetStepsRun()) WPADSetConnected(0, change.second);
        }
        FGame::Tick(dt, renderStep);
    }
    void UserStateChanged(FObject* sender, void* arguments) override {
        const auto* change = static_cast<const FUserManager::StateChange*>(arguments);
        if (change && change->Channel == 0) heard.emplace_back(GetStepsRun(), change->OldState, change->NewState);
        FGame::UserStateChanged(sender, arguments);
    }

    std::vector<std::pair<int64_t, int>> changes;               // step, connected
    std::vector<std::tuple<int64_t, uint32_t, uint32_t>> heard;  // step, old state, new state
};
FIMPLEMENT_CLASS(FAnnouncedGame, FGame)

// Runs the engine and a game of steps steps, one per pass, with remote 0
// changing as changes say; returns what the game heard of channel 0.
std::vector<std::tuple<int64_t, uint32_t, uint32_t>> RunOnce(const std::vector<std::pair<int64_t, int>>& changes,
                                                             int64_t steps) {
    WPADResetSettings();
    HostMemManager memory;
    LogCapture log;
    int count = 0;
    const FClassFamily* families = FtGetTestClassFamilies(&count);
    FConfigINI config(L"userannouncement_test");
    FtInit(nullptr, &memory, &log, nullptr, &config, families, count);
    MemoryFiles* files = new MemoryFiles();
    FStorage::StaticAddSearchPattern(L"UI/*.ovs");
    {
        StorageBuilder builder("Intro");
        builder.AddBlob("userannouncement_test", "[Game]\nRenderer = FTestRenderer\n");
        files->Add(L"UI/intro.ovs", builder.Build());
    }
    std::vector<std::tuple<int64_t, uint32_t, uint32_t>> heard;
    {
        ReportCapture report;
        FAnnouncedGame* game = new (nullptr, FName("Zorbix Wii"), FName::NONE, 0) FAnnouncedGame();
        game->changes = changes;
        game->SetOneStepPerPass(1);
        game->QuitAfterSteps(steps);
        EXPECT_EQ(game->Run(), 0);
        EXPECT_EQ(game->GetStepsRun(), steps);
        heard = game->heard;
        game->Release();
    }
    FStorage::StaticExit();
    delete files;
    FAnnouncedGame::StaticUnregisterClass();
    FtExit();
    WPADResetSettings();
    return heard;
}

TEST(UserAnnouncements, OneStepPerPassHearsEachChangeAtTheSameStepEveryRun) {
    // Connected at step 0, dropped and connected again later, at steps
    // falling at every place of the update pattern.
    const std::vector<std::pair<int64_t, int>> changes = {{0, 1}, {20, 0}, {31, 1}, {45, 0}, {46, 1}};
    auto first = RunOnce(changes, 60);
    auto second = RunOnce(changes, 60);
    EXPECT_EQ(first, second);
    // The start-up announcement (no remote yet) before the first step, then
    // each change heard one to three steps after the step that made it.
    ASSERT_EQ(first.size(), 1 + changes.size());
    EXPECT_EQ(first[0], std::make_tuple(int64_t(0), uint32_t(FUser::STATE_NEW), uint32_t(FUser::STATE_NO_REMOTE)));
    for (size_t i = 0; i < changes.size(); ++i) {
        int64_t step = std::get<0>(first[i + 1]);
        EXPECT_GE(step - changes[i].first, 1) << "change at step " << changes[i].first;
        EXPECT_LE(step - changes[i].first, 3) << "change at step " << changes[i].first;
        EXPECT_EQ(std::get<2>(first[i + 1]),
                  uint32_t(changes[i].second ? FUser::STATE_REMOTE : FUser::STATE_NO_REMOTE));
    }
}

}  // namespace userannouncement
