// The game's poll of the third screen group goes by the run clock: a run by
// steps finds the group done at the same step whatever the host's clock.
#include <gtest/gtest.h>

#include "game/app/zbwiigame.h"
#include "support/game/gameharness.h"
#include "support/modules/steppedrun.h"

namespace zbwiigamepolltest {

TEST(GamePollTest, InARunByStepsTheThirdGroupIsFoundDoneTwoSecondsOfStepsOnWhateverTheClock) {
    GameHarness harness;
    ZBWiiGame* game = harness.MakeGame();
    ASSERT_EQ(harness.Init(game), 1);
    game->QueueStartUpStep(0x100);
    // The host's clock runs a quarter second a step, which would find the
    // group done within ten steps; the run clock passes two seconds after
    // step 120 (its screens are not made here, so it has nothing to load).
    int64_t doneAt = -1;
    RunBySteps(200, [&](int64_t step) {
        harness.clock.Advance(250000);
        game->Tick(1.0f / 60.0f, 0);
        if (doneAt < 0 && (game->GetDoneFlags() & ZBWiiGame::DONE_THIRD_SCREEN_GROUP)) doneAt = step;
    });
    EXPECT_EQ(doneAt, 121);
    game->Exit();
}

}  // namespace zbwiigamepolltest
