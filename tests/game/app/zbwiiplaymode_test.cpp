// The play mode: its play states and their steps, the frame tick's
// time-outs, dimming and camera drift, the start/stop button, the level's
// end and cost, new parts handed to players, parts that go, the pointer
// ray and the producer's copies.
#include "game/app/zbwiiplaymode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/app/viewport.h"
#include "engine/graphics/camera.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/core.h"
#include "engine/system/timerwii.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiicamerashaker.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiiuserdata.h"
#include "platform/sc/sc.h"
#include "support/game/gameharness.h"
#include "support/game/playworld.h"
#include "support/game/screendoubles.h"
#include "support/modules/physicsworld.h"
#include "support/modules/steppedrun.h"
#include "support/modules/testdevices.h"

namespace zbwiiplaymodetest {

// The fixture works on the world's own TestPlayMode and level. Tests that take the level away from
// the game put it back before the teardown, which deletes the whole world.
class PlayModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = new PlayWorld();
        game = world->game;
        mode = world->mode;
        level = world->level;
        // Building the world already writes to the journal; clearing it leaves only the calls the
        // test itself causes.
        TestJournal::Get().Clear();
    }
    void TearDown() override {
        delete world;
        // The aspect ratio is a global setting that some tests change, so it is reset for the
        // tests that follow.
        SCResetSettings();
    }
    // Checks the class before the cast and returns null for a missing renderer or one of another
    // kind, so callers that need the backdrop can assert on it first.
    ZBWiiRenderer* Renderer() {
        FRenderer* renderer = game->GetRenderer();
        return renderer && renderer->IsKindOf(ZBWiiRenderer::StaticGetClass()) ? static_cast<ZBWiiRenderer*>(renderer)
                                                                               : nullptr;
    }
    // The sound device's plays and volumes, in order.
    static std::vector<std::string> Sounds() {
        std::vector<std::string> sounds;
        for (const std::string& call : TestJournal::Get().calls) {
            const size_t at = call.find("FTestSoundDevice.");
            if (at == std::string::npos) continue;
            // 17 is the length of the prefix "FTestSoundDevice." with its dot, so what remains
            // starts with the method's name. The rfind from position 0 on the next line is a test
            // for a prefix.
            const std::string what = call.substr(at + 17);
            if (what.rfind("PlaySound", 0) == 0 || what.rfind("SetVolume", 0) == 0) sounds.push_back(what);
        }
        return sounds;
    }
    // Moves the harness clock by hand, in microseconds: 490000 is 0.49 s. Time-outs based on the
    // clock see only this time, while the seconds passed to Tick drive the level time and the
    // fades.
    void Advance(int64_t microseconds) { world->harness->clock.Advance(microseconds); }
    // The camera the level is seen through, at rest.
    FCamera* LevelCamera() {
        // Sets eye, target and up together, since a test may have moved any of them. The rest
        // position looks straight along z at a height of 6, which the expected eye and ray values
        // build on.
        FCamera* camera = level->GetCamera();
        camera->SetEye(ZBWiiPlayMode::kCameraRest);
        camera->SetTarget(FVector3(0.0f, 6.0f, 0.0f));
        camera->SetUp(FVector3(0.0f, 1.0f, 0.0f));
        return camera;
    }

    PlayWorld* world = nullptr;
    ZBWiiGame* game = nullptr;
    TestPlayMode* mode = nullptr;
    FLevel* level = nullptr;
};

// With aspect 1 the viewport is the screen rectangle narrowed to three quarters across: x 158
// gives 118.5, stored as 118, and width 380 gives 285. With aspect 0 the two rectangles are the
// same. Height and y do not change.
TEST_F(PlayModeTest, InitLoadsTheTestBoxCameraAndSoundsAndSetsTheBoxByAspect) {
    EXPECT_EQ(mode->GetResourcesLoaded(), 1);
    EXPECT_NE(mode->GetTestBoxCamera(), nullptr);
    EXPECT_NE(mode->GetLevelCompleteSample(), nullptr);
    EXPECT_NE(mode->GetLevelFailSample(), nullptr);
    struct Case {
        uint8_t aspect;
        uint32_t viewport[4];
        uint32_t screen[4];
    };
    const Case cases[] = {
        {1, {118, 48, 285, 330}, {158, 48, 380, 330}},
        {0, {52, 48, 380, 330}, {52, 48, 380, 330}},
    };
    for (const Case& c : cases) {
        SCSetAspectRatio(c.aspect);
        // The box is worked out in Init, so the mode is initialised again after each change of the
        // aspect.
        mode->Init(game, 0);
        const FGraphicsDevice::Viewport& v = mode->GetTestBoxViewport();
        const FGraphicsDevice::Viewport& s = mode->GetTestBoxScreenRect();
        EXPECT_EQ((std::vector<uint32_t>{v.X, v.Y, v.Width, v.Height}),
                  (std::vector<uint32_t>(c.viewport, c.viewport + 4)));
        EXPECT_EQ((std::vector<uint32_t>{s.X, s.Y, s.Width, s.Height}), (std::vector<uint32_t>(c.screen, c.screen + 4)));
        EXPECT_EQ(v.MinZ, 0.0f);
        EXPECT_EQ(v.MaxZ, 1.0f);
    }
}

// The steps hang on the edges between states. Leaving start plays the start sound and clears
// scores and bonuses, leaving stop plays the stop sound and asks for a budget refresh, and
// entering the ended state sets a countdown of 3. Writing the same state again does none of this.
TEST_F(PlayModeTest, PlayStateChangesRunTheirExitAndEntrySteps) {
    ZBWiiUserData* player = world->Player(0);
    struct Case {
        const char* name;
        uint32_t from, to;
        bool startSound, stopSound, refresh, scoresCleared;
        float countdown;
    };
    const Case cases[] = {
        {"same state", 4, 4, false, false, false, false, 0.0f},
        {"start leaves", 3, 4, true, false, false, true, 0.0f},
        {"stop into building", 7, 2, false, true, true, false, 0.0f},
        {"stop into the menu", 7, 10, false, true, true, false, 0.0f},
        {"level ended", 4, 8, false, false, false, false, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The from state is written directly and the observed values are preset, so whatever
        // differs after SetPlayMode was done by that one change. The journal is cleared last for
        // the same reason.
        mode->WritePlayState(c.from, 0);
        mode->SetBudgetRefresh(0);
        mode->SetEndCountdown(0.0f);
        player->SetScore(40);
        mode->AddBonus();
        TestJournal::Get().Clear();
        mode->SetPlayMode(c.to);
        EXPECT_EQ(mode->GetPlayState(), c.to);
        const std::vector<std::string> sounds = Sounds();
        const std::string played = sounds.empty() ? "" : sounds.front();
        // An empty journal gives an empty string, in which nothing is found, so silent cases
        // compare false with false here. The separate check below also rules out other sounds.
        EXPECT_EQ(played.find("SimulationStart") != std::string::npos, c.startSound) << played;
        EXPECT_EQ(played.find("SimulationStop") != std::string::npos, c.stopSound) << played;
        if (!c.startSound && !c.stopSound) {
            EXPECT_TRUE(sounds.empty());
        }
        EXPECT_EQ(mode->GetBudgetRefresh(), c.refresh ? 1 : 0);
        EXPECT_EQ(player->GetScore(), c.scoresCleared ? 0 : 40);
        if (c.scoresCleared) {
            EXPECT_EQ(mode->GetBonusCount(), 0);
        }
        EXPECT_EQ(mode->GetEndCountdown(), c.countdown);
    }
}

// Start, pause, resume and stop are requests kept in the play state. The following Tick applies
// each to the level, and all but the pause then settle in running or building. A caller must
// therefore not expect the level to react before the next tick.
TEST_F(PlayModeTest, TheTickStartsRunsPausesAndStopsTheLevel) {
    level->EnableEditor(0);
    mode->SetPlayMode(ZBWiiPlayMode::PLAY_BUILDING);
    mode->SetPlayMode(ZBWiiPlayMode::PLAY_START);
    mode->Tick(0.25f, 1);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_RUNNING));
    EXPECT_EQ(level->IsStopped(), 0);
    // The tick that starts the level does not count its own 0.25 s; the time begins with the
    // following tick, which brings it to 0.25.
    EXPECT_EQ(mode->GetLevelTime(), 0.0f);
    mode->Tick(0.25f, 2);
    EXPECT_FLOAT_EQ(mode->GetLevelTime(), 0.25f);

    mode->SetPlayMode(ZBWiiPlayMode::PLAY_PAUSE);
    mode->Tick(0.25f, 3);
    EXPECT_EQ(level->IsPaused(), 1);
    // The state says running while the level itself is still paused. The time stands still all the
    // same, so it follows the level's pause flag and not only the play state.
    mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, 0);
    mode->Tick(0.25f, 4);
    EXPECT_FLOAT_EQ(mode->GetLevelTime(), 0.25f) << "a paused level's time stands";
    mode->SetPlayMode(ZBWiiPlayMode::PLAY_RESUME);
    mode->Tick(0.25f, 5);
    EXPECT_EQ(level->IsPaused(), 0);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_RUNNING));

    mode->SetPlayMode(ZBWiiPlayMode::PLAY_STOP);
    mode->Tick(0.25f, 6);
    EXPECT_EQ(level->IsStopped(), 1);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
}

// The table has three groups of carrying states, each with one resting state: 12, 15 and 16 fall
// back to 14, 19, 22 and 23 to 21, and 37, 40 and 41 to 39. States 14 and 13 stay as they are
// however long they last.
TEST_F(PlayModeTest, CarryingStatesFallBackAfterHalfASecond) {
    ZBWiiUserData* player = world->Player(0);
    ZBWiiTestPart* part = world->Spawn("Crate", FVector2(0, 0));
    struct Case {
        int32_t state;
        int32_t after;
    };
    const Case cases[] = {{12, 14}, {15, 14}, {16, 14}, {19, 21}, {22, 21}, {23, 21},
                          {37, 39}, {40, 39}, {41, 39}, {14, 14}, {13, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        player->SetPartCurrent(part, -1);
        player->SetUserState(c.state);
        // The time runs from SetUserState. At 0.49 s nothing happens, and 10 ms more make exactly
        // 0.5 s, which already counts as timed out. A strict comparison would fail here.
        Advance(490000);
        mode->Tick(0.0f, 1);
        EXPECT_EQ(player->GetUserState(), c.state);
        Advance(10000);
        mode->Tick(0.0f, 2);
        EXPECT_EQ(player->GetUserState(), c.after);
        player->SetUserState(0);
    }
}

TEST_F(PlayModeTest, ABittenPlayerIsFreedAfterThreeSecondsOnlyWhileALevelRuns) {
    ZBWiiUserData* player = world->Player(0);
    level->EnableEditor(0);
    // The level runs in each of the cases, so the play state alone decides whether the bite ends.
    level->SetStopped(0);
    struct Case {
        uint32_t playState;
        bool freed;
    };
    const Case cases[] = {{4, true}, {12, true}, {2, false}, {8, false}, {10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playState);
        player->SetUserState(ZBWiiUserData::STATE_BITTEN);
        mode->WritePlayState(c.playState, 0);
        Advance(2990000);
        mode->Tick(0.0f, 1);
        EXPECT_EQ(player->GetUserState(), ZBWiiUserData::STATE_BITTEN) << "not before 3 s";
        // 2.99 s and 0.02 s make 3.01 s, just past the limit. The tick before must not restart the
        // count, or the player would still be held here.
        Advance(20000);
        mode->Tick(0.0f, 2);
        EXPECT_EQ(player->GetUserState(), c.freed ? 0 : ZBWiiUserData::STATE_BITTEN);
        player->SetUserState(0);
    }
}

TEST_F(PlayModeTest, InARunByStepsACarryAndABiteTimeOutAtTheSameStepWhateverTheClock) {
    // The game hears the users its start-up announced now, not in the runs
    // below, where each would get a fresh record.
    HearUsersNow();
    ZBWiiUserData* player = world->Player(0);
    ZBWiiTestPart* part = world->Spawn("Crate", FVector2(0, 0));
    // Entered at step 10 (the run's 0.167 s): a carry falls back 30 steps
    // (0.5 s) on, a bite is freed at the first step more than 180 steps
    // (3 s) on. The clock runs a quarter second a step, which would end
    // both within a few steps.
    struct Case {
        int32_t state;
        bool running;
        int32_t after;
        int64_t endsAt;
    };
    // The two limits differ at the edge. The carry ends at step 10 + 30 = 40, when half a second
    // is reached. For the bite 10 + 180 = 190 is exactly 3 s and not yet enough, so it ends at
    // 191.
    const Case cases[] = {{12, false, 14, 40}, {ZBWiiUserData::STATE_BITTEN, true, 0, 191}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        if (c.running) {
            level->EnableEditor(0);
            level->SetStopped(0);
            mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, 0);
        }
        int64_t endsAt = -1;
        RunBySteps(200, [&](int64_t step) {
            // By this clock the carry would end two steps after it began and the bite after about
            // twelve, so a time-out that still read the clock would give a much smaller step than
            // expected.
            Advance(250000);
            if (step == 10) {
                player->SetPartCurrent(part, -1);
                player->SetUserState(c.state);
            }
            // The time step is 0 and the second argument is the same on each call, so neither of
            // them can be what moves the time-out forward.
            mode->Tick(0.0f, 1);
            // Keeps the first step at which the state differs. A value of -1 at the end means that
            // it never changed.
            if (step >= 10 && endsAt < 0 && player->GetUserState() != c.state) endsAt = step;
        });
        EXPECT_EQ(endsAt, c.endsAt);
        EXPECT_EQ(player->GetUserState(), c.after);
        player->SetUserState(0);
    }
}

// The brightness runs in a straight line between 1 and 0.3 in half a second. Halfway down it is 1
// - 0.7 * 0.5 = 0.65, and a quarter of the way back up 0.3 + 0.7 * 0.25 = 0.475.
TEST_F(PlayModeTest, TheBackdropFadesToDarkAndBackOverHalfASecond) {
    ZBWiiRenderer* renderer = Renderer();
    ASSERT_NE(renderer, nullptr);
    ZBWiiRendererQuery::Picture* picture = renderer->GetScreenPicture();
    auto brightness = [&]() { return picture ? picture->GetColor().x : -1.0f; };
    renderer->RaiseFlags(ZBWiiPlayMode::RENDER_DIMMING);
    ASSERT_NE(picture, nullptr);
    mode->Tick(0.25f, 1);
    EXPECT_NEAR(brightness(), 0.65f, 1e-5f);
    mode->Tick(0.25f, 2);
    // RENDER_FROZEN serves as a mask over the fade's flags. Comparing the masked value with
    // RENDER_DARK shows both that the dark flag is set and that the dimming flag has gone.
    EXPECT_EQ(renderer->GetFlags() & ZBWiiPlayMode::RENDER_FROZEN, uint32_t(ZBWiiPlayMode::RENDER_DARK));
    // The timer is back at 0 when the fade ends, so the way back starts from its beginning and not
    // from a leftover time.
    EXPECT_EQ(mode->GetFadeTimer(), 0.0f);
    EXPECT_NEAR(brightness(), 0.3f, 1e-5f);
    // A long tick in the dark state must not carry the brightness below 0.3 or start another fade.
    mode->Tick(5.0f, 3);
    EXPECT_NEAR(brightness(), 0.3f, 1e-5f) << "stays dark";
    EXPECT_EQ(renderer->GetFlags() & ZBWiiPlayMode::RENDER_FROZEN, uint32_t(ZBWiiPlayMode::RENDER_DARK));

    // The dark flag is taken off before the brightening one goes on, so the renderer is in one
    // fade state at a time.
    renderer->ClearFlags(ZBWiiPlayMode::RENDER_DARK);
    renderer->RaiseFlags(ZBWiiPlayMode::RENDER_BRIGHTENING);
    mode->Tick(0.125f, 4);
    EXPECT_NEAR(brightness(), 0.475f, 1e-5f);
    // The fade has had 1.125 s by now, more than twice its length. The brightness stops at 1
    // instead of overshooting.
    mode->Tick(1.0f, 5);
    EXPECT_EQ(renderer->GetFlags() & ZBWiiPlayMode::RENDER_FROZEN, 0u);
    EXPECT_NEAR(brightness(), 1.0f, 1e-5f);
}

// A pointer in the corner asks for a lean of 0.7 in both directions, and one beyond the edge asks
// for no more. Each tick goes one hundredth of the way: for the top left the eye's x goes from 0
// to 0.007 and its y from 6 to 5.993.
TEST_F(PlayModeTest, TheCameraLeansTowardsThePointersWhileRunningAndSnapsBackWhenStopped) {
    FCamera* camera = LevelCamera();
    FViewport* viewport = game->GetMainViewport();
    const float w = float(viewport->GetWidth()), h = float(viewport->GetHeight());
    struct Case {
        const char* name;
        FVector2 pointer;
        FVector3 target;
    };
    const Case cases[] = {
        {"centre", {w / 2, h / 2}, {0.0f, 6.0f, -15.0f}},
        {"top left", {0.0f, 0.0f}, {0.7f, 5.3f, -15.0f}},
        {"outside clamps", {-500.0f, -500.0f}, {0.7f, 5.3f, -15.0f}},
    };
    level->SetStopped(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetEye(FVector3(0.0f, 6.0f, -15.0f));
        // Three equal samples leave their average at the pointer itself. The tick uses them up,
        // which the count of 0 at the end of the loop confirms, so old pointers do not weigh on
        // later frames.
        for (int i = 0; i < 3; i++) mode->AddCursorSample(c.pointer);
        // With a time step of 0 the eye still moves, so the lean advances by ticks and not by
        // seconds.
        mode->Tick(0.0f, 1);
        const FVector3& eye = camera->GetEye();
        EXPECT_NEAR(eye.x, 0.0f + (c.target.x - 0.0f) * 0.01f, 1e-5f);
        EXPECT_NEAR(eye.y, 6.0f + (c.target.y - 6.0f) * 0.01f, 1e-5f);
        EXPECT_EQ(mode->GetCursorSampleCount(), 0.0f);
    }
    // Stopped: back towards the rest, and onto it once within about 0.003.
    level->SetStopped(1);
    camera->SetEye(FVector3(0.5f, 6.0f, -15.0f));
    int ticks = 0;
    // Easing by a fraction only comes nearer to 0, so the exact comparison needs the final snap.
    // The bound of 2000 ticks ends the loop should the snap never come.
    while (camera->GetEye().x != 0.0f && ticks < 2000) {
        mode->Tick(0.0f, 1);
        ticks++;
    }
    EXPECT_LT(ticks, 2000);
    EXPECT_EQ(camera->GetEye().x, 0.0f);
    EXPECT_EQ(camera->GetEye().y, 6.0f);
    EXPECT_EQ(camera->GetEye().z, -15.0f);
    // A pointer that is not finite is no sample.
    mode->AddCursorSample(FVector2(NAN, 3.0f));
    EXPECT_EQ(mode->GetCursorSampleCount(), 0.0f);
}

TEST_F(PlayModeTest, TheStartButtonWaitsForEveryPlayerAndTheStopClearsScores) {
    ZBWiiUserData* first = world->Player(0);
    ZBWiiUserData* second = world->Player(1);
    ZBWiiTestPart* part = world->Spawn("Crate", FVector2(0, 0));
    second->SetPartCurrent(part, -1);
    second->SetUserState(14);
    mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, 2);
    // The handler is called without sender or arguments, so the decision rests on the players'
    // states and the play state alone.
    mode->EventStartStop(nullptr, nullptr);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING)) << "a player still carries";
    second->SetUserState(0);
    mode->EventStartStop(nullptr, nullptr);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_START));

    mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, 2);
    first->SetScore(12);
    second->SetScore(7);
    // A bitten player does not hold up the stop: the button frees them at once, without the three
    // seconds, and both scores go back to 0.
    second->SetUserState(ZBWiiUserData::STATE_BITTEN);
    mode->EventStartStop(nullptr, nullptr);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_STOP));
    EXPECT_EQ(first->GetScore(), 0);
    EXPECT_EQ(second->GetScore(), 0);
    EXPECT_EQ(second->GetUserState(), 0);

    // In these states the button is ignored. The state is compared with itself, so even a change
    // to a neighbouring state would be caught.
    for (uint32_t other : {0u, 8u, 10u, 12u}) {
        mode->WritePlayState(other, 0);
        mode->EventStartStop(nullptr, nullptr);
        EXPECT_EQ(mode->GetPlayState(), other);
    }
}

TEST_F(PlayModeTest, ALevelEndPlaysItsSoundAtTheEffectsVolume) {
    game->ApplySoundVolume(0.25f);
    struct Case {
        int32_t result;
        const char* sample;
    };
    const Case cases[] = {{1, "LevelCompleteSample"}, {0, "LevelFailSample"}};
    for (const Case& c : cases) {
        // Each case starts with its channels free, so a sample left over from an earlier case
        // cannot get in the way of the new one.
        for (int i = 0; i < FTestSoundDevice::kChannelCount; i++) world->Sound()->FinishSound(i);
        TestJournal::Get().Clear();
        ZBWiiPlayMode::LevelEndArgs args = {c.result, 0x1};
        // The second case ends the level again without SetLevelEnded(0) in between. Its sound
        // still plays, so the first end does not hold back the second one here.
        mode->LevelEnd(mode, &args);
        const std::vector<std::string> sounds = Sounds();
        // Exactly two calls in this order: the sample is played first and its volume set
        // afterwards. Just the result chooses the sample, 1 the complete one and 0 the fail one.
        ASSERT_EQ(sounds.size(), 2u);
        EXPECT_NE(sounds[0].find(c.sample), std::string::npos) << sounds[0];
        EXPECT_NE(sounds[0].find(",0,-2,-1)"), std::string::npos) << sounds[0];
        char volume[32];
        // %g is used so that the number is written the same way as in the journal, where the
        // volume is the last argument before the closing bracket.
        snprintf(volume, sizeof(volume), ",%g)", double(game->GetEffectsVolume()));
        EXPECT_NE(sounds[1].find(volume), std::string::npos) << sounds[1];
    }
}

// Part A's 100 counts in each state. The held part's 40 is added only in state 4, giving 140. The
// hidden part's 1000 never shows up, and a part without a description adds nothing instead of
// failing.
TEST_F(PlayModeTest, TheLevelCostCountsVisiblePartsAndTheHeldOnesOnlyWhileRunning) {
    ZBWiiUserData* player = world->Player(0);
    world->SpawnCosting("A", FVector2(0, 0), 100);
    ZBWiiTestPart* held = world->SpawnCosting("Held", FVector2(2, 0), 40);
    ZBWiiTestPart* hidden = world->SpawnCosting("Hidden", FVector2(4, 0), 1000);
    world->Spawn("NoDescription", FVector2(6, 0));
    hidden->Show(0);
    player->SetPartCurrent(held, -1);
    struct Case {
        uint32_t playState;
        int cost;
    };
    const Case cases[] = {{2, 100}, {4, 140}, {0, 100}, {10, 100}};
    for (const Case& c : cases) {
        mode->WritePlayState(c.playState, 0);
        EXPECT_EQ(mode->GetLevelCost(), c.cost) << c.playState;
    }
    // Without a level the cost is 0. The level is put back right after, as the world still needs
    // it when it is torn down.
    game->SetLevel(nullptr);
    EXPECT_EQ(mode->GetLevelCost(), 0);
    game->SetLevel(level);
}

// State 17 means that the player waits for the new part. The tick looks at the part's pending flag
// and, once that is clear, shows the part, makes it tickable and moves the player on to 12, the
// first carrying state.
TEST_F(PlayModeTest, ANewPartWaitsForItsResourcesThenFollowsThePointer) {
    ZBWiiUserData* player = world->Player(0);
    FUser* user = player->GetUser();
    mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, 2);
    mode->SpawnPart(ZBWiiTestPart::StaticGetClass(), user);
    ZBWiiPart* part = player->GetPartCurrent();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(player->GetUserState(), 17);
    EXPECT_TRUE(part->GetPartFlags() & ZBWiiPart::PART_FROM_MENU);
    // The flag is set by hand to stand for a loading job, so the test decides when the resources
    // are there.
    part->SetFlags(part->GetFlags() | FObject::FLAG_JOB_PENDING);
    mode->Tick(0.0f, 1);
    EXPECT_EQ(player->GetUserState(), 17) << "its resources are still loading";
    part->SetFlags(part->GetFlags() & ~FObject::FLAG_JOB_PENDING);
    // Hidden on purpose, so that its being visible afterwards is the work of the tick.
    part->Show(0);
    mode->Tick(0.0f, 2);
    EXPECT_EQ(player->GetUserState(), 12);
    EXPECT_TRUE(part->IsVisible());
    EXPECT_TRUE(part->GetEntityFlags() & FEntity::FLAG_TICKABLE);
    // The clock has not moved, so the half-second fall back from 12 to 14 cannot interfere. A
    // state other than 12 here would mean that the part was prepared a second time.
    mode->Tick(0.0f, 3);
    EXPECT_EQ(player->GetUserState(), 12) << "prepared once";
}

TEST_F(PlayModeTest, APartDestroyedBeforeItsResourcesFreesThePlayer) {
    ZBWiiUserData* player = world->Player(0);
    ZBWiiTestPart* part = world->Spawn("Gone", FVector2(0, 0));
    player->SetPartCurrent(part, -1);
    player->SetUserState(17);
    // Only the flag is raised; the part itself still exists. HandleNewPart must notice the flag
    // and free the player, who would otherwise wait in state 17 for a part that will never be
    // ready.
    part->RaiseEntityFlags(FEntity::FLAG_DESTROYED);
    mode->HandleNewPart(part, player->GetUser());
    EXPECT_EQ(player->GetUserState(), 0);
    EXPECT_EQ(player->GetPartCurrent(), nullptr);
    // The flag is taken back so that the part is an ordinary one again when the world goes.
    part->ClearEntityFlags(FEntity::FLAG_DESTROYED);
}

// Both players are in state 14, so the state cannot tell them apart. Only the one whose current
// part is the destroyed one is freed. The refresh is asked for because the level's cost has
// changed.
TEST_F(PlayModeTest, DestroyingAHeldPartFreesItsPlayerAndRefreshesTheBudget) {
    ZBWiiUserData* holder = world->Player(0);
    ZBWiiUserData* other = world->Player(1);
    ZBWiiTestPart* part = world->Spawn("Held", FVector2(0, 0));
    ZBWiiTestPart* kept = world->Spawn("Kept", FVector2(2, 0));
    holder->SetPartCurrent(part, -1);
    holder->SetUserState(14);
    other->SetPartCurrent(kept, -1);
    other->SetUserState(14);
    mode->SetBudgetRefresh(0);
    level->DestroyEntity(part, 0);
    EXPECT_EQ(holder->GetUserState(), 0);
    EXPECT_EQ(other->GetUserState(), 14);
    EXPECT_EQ(mode->GetBudgetRefresh(), 1);
}

TEST_F(PlayModeTest, DeactivateFreesEveryPlayerAndLeavesNoLevel) {
    ZBWiiUserData* player = world->Player(0);
    ZBWiiTestPart* part = world->Spawn("Held", FVector2(0, 0));
    player->SetPartCurrent(part, -1);
    player->SetUserState(14);
    mode->WritePlayState(ZBWiiPlayMode::PLAY_RUNNING, 2);
    world->FreeConnections();
    mode->Deactivate();
    EXPECT_EQ(player->GetUserState(), 0);
    EXPECT_EQ(player->GetPartCurrent(), nullptr);
    EXPECT_EQ(mode->GetPlayState(), 0u);
    EXPECT_EQ(mode->GetTaskState(), 0u);
    EXPECT_EQ(game->GetLevel(), nullptr);
    EXPECT_EQ(mode->GetLevelInfo(), nullptr);
    // Deactivate left the game without a level, so it gets the world's level back before the
    // teardown.
    game->SetLevel(level);
}

// The second argument is the screen that was opened. The state depends on it alone: the cases
// follow each other with no reset between them, each replaces the state of the one before, and
// screen 0 frees the players again.
TEST_F(PlayModeTest, ScreensPutEveryPlayerInTheirState) {
    ZBWiiUserData* first = world->Player(0);
    ZBWiiUserData* second = world->Player(1);
    struct Case {
        uint32_t screen;
        int32_t state;
    };
    const Case cases[] = {{11, 8}, {53, 9}, {60, 10}, {20, 10}, {0, 0}};
    for (const Case& c : cases) {
        mode->UIContextChangedEvent(0, c.screen, 0);
        EXPECT_EQ(first->GetUserState(), c.state) << c.screen;
        EXPECT_EQ(second->GetUserState(), c.state) << c.screen;
    }
}

TEST_F(PlayModeTest, ResetClearsTheFlagsAndShowsTheTask) {
    mode->SetLevelEnded(1);
    mode->SetTaskShown(1);
    mode->Reset();
    EXPECT_EQ(mode->GetLevelEnded(), 0);
    EXPECT_EQ(mode->GetTaskShown(), 0);
    EXPECT_EQ(mode->GetHelpLevelStarted(), 0);
    // The list is compared as a whole, so Reset must start the task exactly once and make no other
    // call that the test mode records.
    EXPECT_EQ(PlayModeJournal(), std::vector<std::string>{"StartTaskContext"});
}

// ---- pointer ray -------------------------------------------------------------------------

TEST_F(PlayModeTest, ThePointerRayGoesThroughTheScaledPointer) {
    // The expected ray undoes the projection by hand. The pointer's x is first scaled to the
    // picture's width, 320 * 0.95 = 304 of 608 for aspect 0, and 426.5 * 0.950762 = 405.5 of 811
    // for aspect 1. Both are the middle, so their sideways part is 0. The y is not scaled.
    FCamera* camera = LevelCamera();
    camera->SetVerticalFOV(0.8f);
    // The tangent of a right angle less half the field of view is the vertical scale of a
    // perspective projection; half of 0.8 is 0.4.
    const float t = std::tan(1.57079632679f - 0.4f);
    const float height = float(game->GetMainViewport()->GetOutputHeight());
    struct Case {
        uint8_t aspect;
        FVector2 pointer;
        float pixelX, width;
    };
    const Case cases[] = {
        {0, {320.0f, height / 2}, 304.0f, 608.0f},
        {0, {100.0f, height / 2}, 95.0f, 608.0f},
        {1, {100.0f, height / 2}, 95.0762f, 811.0f},
        {1, {426.5f, 100.0f}, 426.5f * 0.950762f, 811.0f},
    };
    for (const Case& c : cases) {
        SCSetAspectRatio(c.aspect);
        // Starts as false, so GetCursorRay has to write the true itself.
        bool valid = false;
        const FRay ray = mode->GetCursorRay(c.pointer, &valid);
        ASSERT_TRUE(valid);
        EXPECT_EQ(ray.origin.z, -15.0f);
        // The pixel becomes a value from -1 to 1, which is then divided by the horizontal scale.
        // For x = 95 of 608 that value is -0.6875. The next line negates y because screen rows
        // count downwards while the world's y goes up.
        const float u = (2.0f * c.pixelX / c.width - 1.0f) / (t / (c.width / height));
        const float v = -(2.0f * c.pointer.y / height - 1.0f) / t;
        EXPECT_NEAR(ray.direction.x, u, 1e-4f) << c.pointer.x;
        EXPECT_NEAR(ray.direction.y, v, 1e-4f);
        // The direction has a z of 1 and is not of unit length, so its x and y are slopes. Code
        // that needs a distance along the ray must take that into account.
        EXPECT_NEAR(ray.direction.z, 1.0f, 1e-6f);
    }
    // The centre of the picture gives the camera's own direction.
    SCSetAspectRatio(0);
    const FRay centre = mode->GetCursorRay(FVector2(320.0f, height / 2));
    EXPECT_NEAR(centre.direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(centre.direction.y, 0.0f, 1e-6f);
}

// A ray comes back in both cases, with a usable direction or origin in it, so a caller can tell
// that it is meaningless only from the valid flag. The flag starts as true to make sure that it is
// written.
TEST_F(PlayModeTest, NoLevelOrAnOrthogonalCameraGiveNoRay) {
    bool valid = true;
    game->SetLevel(nullptr);
    FRay ray = mode->GetCursorRay(FVector2(10, 10), &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(ray.direction.z, 1.0f);
    // The level must be back before its camera is exchanged for the orthogonal one, or this second
    // half would just repeat the case of no level.
    game->SetLevel(level);
    FCamera* camera = new (nullptr, FName("Camera"), FName::NONE, 0)
        FCamera(FVector3(0, 6, -15), FVector3(0, 6, 0), 0.8f, 1.0f, 0.1f, 100.0f, 1);
    level->SetCamera(camera);
    camera->Release();
    valid = true;
    ray = mode->GetCursorRay(FVector2(10, 10), &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(ray.origin.z, -15.0f);
}

// ---- the screens the play mode drives ------------------------------------------------------

class PlayScreensTest : public PlayModeTest {
protected:
    // The doubles are unregistered first and the base teardown comes last, because that one
    // deletes the world.
    void TearDown() override {
        UnregisterScreenDoubles();
        PlayModeTest::TearDown();
    }
    // A screen double of the id's class, made and stored as the start-up stages do.
    template <typename T>
    T* Make(uint32_t id) {
        // The class name comes from the id, so the double takes the place of exactly the class
        // that the game makes for that id. Init runs after the screen has been stored in the game.
        RegisterScreenDouble<T>(ZBWiiGame::StaticScreenClassName(id));
        T* screen = dynamic_cast<T*>(game->CreateUIContext(id));
        if (!screen) return nullptr;
        game->SetUIContext(id, screen);
        screen->Release();
        screen->Init(game);
        return screen;
    }
    static std::vector<std::string> Calls(const std::string& part) {
        std::vector<std::string> calls;
        // Cuts each entry after its first dot, so "ZBWiiUIContextMain#6.UserStateChanged(1>2 1)"
        // becomes "UserStateChanged(1>2 1)". An entry without a dot stays whole, since npos + 1 is
        // 0.
        for (const std::string& call : ScreenJournal::Get().With(part)) calls.push_back(call.substr(call.find('.') + 1));
        return calls;
    }
};

// Picture 0 stands for running, 1 for paused and 2 for stopped. The \"#61.\" in the filters is the
// button's screen id, so calls to other screens are left out.
TEST_F(PlayScreensTest, TheSimulationButtonShowsThePlayStateAndTheLevelsEnd) {
    ASSERT_NE(Make<RecordingSimState>(ZBWiiPlayMode::SCREEN_SIM_STATE), nullptr);
    // Making the screen also runs its Init, so the journal is emptied to start with Activate.
    ScreenJournal::Get().calls.clear();
    mode->Activate();
    EXPECT_EQ(Calls("#61.Set"), std::vector<std::string>{"SetSimState(2)"}) << "activated: stopped";
    struct Case {
        uint32_t state;
        const char* shown;  // "" for no change of the picture
    };
    // The cases form a chain, and each starts from the state that the one before left behind, so
    // their order matters. The second pause is silent because the state does not change, and
    // running is silent because start has already shown picture 0.
    const Case cases[] = {{ZBWiiPlayMode::PLAY_BUILDING, ""}, {ZBWiiPlayMode::PLAY_START, "SetSimState(0)"},
                          {ZBWiiPlayMode::PLAY_RUNNING, ""},  {ZBWiiPlayMode::PLAY_PAUSE, "SetSimState(1)"},
                          {ZBWiiPlayMode::PLAY_PAUSE, ""},    {ZBWiiPlayMode::PLAY_RESUME, "SetSimState(0)"},
                          {ZBWiiPlayMode::PLAY_STOP, "SetSimState(2)"}, {ZBWiiPlayMode::PLAY_ENDED, ""}};
    for (const Case& c : cases) {
        ScreenJournal::Get().calls.clear();
        mode->SetPlayMode(c.state);
        EXPECT_EQ(Calls("#61.Set"), c.shown[0] ? std::vector<std::string>{c.shown} : std::vector<std::string>{})
            << c.state;
    }
    for (int32_t result : {1, 0}) {
        ScreenJournal::Get().calls.clear();
        // The result goes on to the overlay unchanged, 1 for a solved level and 0 for a failed
        // one.
        ZBWiiPlayMode::LevelEndArgs args = {result, 0x1};
        mode->LevelEnd(mode, &args);
        EXPECT_EQ(Calls("#61.Start"), std::vector<std::string>{"StartGoalOverlay(" + std::to_string(result) + ")"});
    }
    mode->Deactivate();
    game->SetLevel(level);
}

// The parts menus have consecutive ids from SCREEN_INVENTORY on, 21 to 24, one for each player.
// The first check sees the order and the player numbers; the loop below puts the ids back in, so
// that menu 22 closing for player 0 would be noticed.
TEST_F(PlayScreensTest, LeavingTheModeClosesEveryPlayersPartsMenu) {
    for (uint32_t p = 0; p < 4; p++) ASSERT_NE(Make<RecordingPartsMenu>(ZBWiiPlayMode::SCREEN_INVENTORY + p), nullptr);
    ScreenJournal::Get().calls.clear();
    mode->Deactivate();
    EXPECT_EQ(Calls("ExitPartMenu"), (std::vector<std::string>{"ExitPartMenu(0)", "ExitPartMenu(1)", "ExitPartMenu(2)",
                                                               "ExitPartMenu(3)"}));
    // Each menu closes for its own player.
    for (uint32_t p = 0; p < 4; p++) {
        EXPECT_EQ(ScreenJournal::Get().With("#" + std::to_string(21 + p) + ".ExitPartMenu(" + std::to_string(p) + ")").size(),
                  1u);
    }
    game->SetLevel(level);
}

TEST_F(PlayScreensTest, TheBudgetRefreshWritesTheCostTheSliderAndTheBudgetOnce) {
    RecordingBudget* budget = Make<RecordingBudget>(ZBWiiPlayMode::SCREEN_BUDGET);
    ASSERT_NE(budget, nullptr);
    world->SpawnCosting("A", FVector2(0, 0), 300);
    world->SpawnCosting("B", FVector2(2, 0), 450);
    // The budget check counts as done, so the ticks below deal with the refresh alone and do not
    // try to open the screen.
    mode->SetBudgetChecked(1);
    // The two parts cost 300 + 450 = 750, which is held within the slider's range: 600 at a
    // maximum of 600, 800 at a minimum of 800. With the minimum above the maximum there is no
    // range to hold it in, and the slider keeps its 5.
    struct Case {
        const char* what;
        float minimum, maximum;
        uint32_t objectFlags;  // raised on the screen for the tick
        bool written;
        float slider;  // the slider's value afterwards (it starts at 5)
    };
    const Case cases[] = {
        {"within the range", 0.0f, 1000.0f, 0, true, 750.0f},
        {"over the range", 0.0f, 600.0f, 0, true, 600.0f},
        {"under the range", 800.0f, 900.0f, 0, true, 800.0f},
        {"a reversed range keeps the value", 900.0f, 800.0f, 0, true, 5.0f},
        {"the screen holds its numbers", 0.0f, 1000.0f, 0x2, false, 5.0f},
    };
    for (const Case& c : cases) {
        // The value -1 is neither the cost nor the budget, so it marks a field the tick did not
        // write.
        budget->cost = budget->budget = -1;
        budget->refresh = 0;
        budget->MakeSlider(c.minimum, c.maximum, 5.0f);
        const uint32_t flags = budget->GetFlags();
        // The extra flag is raised for this one tick and taken off again below, so it does not
        // reach the next case.
        budget->SetFlags(flags | c.objectFlags);
        mode->SetBudgetRefresh(1);
        mode->Tick(0.0f, 1);
        budget->SetFlags(flags);
        // The request is used up even when the screen holds its numbers. Nothing is written later
        // on its behalf, so a screen in that state needs a new request.
        EXPECT_EQ(mode->GetBudgetRefresh(), 0) << c.what;
        EXPECT_EQ(budget->cost, c.written ? 750 : -1) << c.what;
        EXPECT_EQ(budget->budget, c.written ? game->GetPartBudget() : -1) << c.what;
        EXPECT_EQ(budget->refresh, c.written ? 1 : 0) << c.what;
        EXPECT_FLOAT_EQ(budget->slider->Value, c.slider) << c.what;
    }
    // Without a refresh request the next tick writes nothing.
    budget->cost = -1;
    mode->Tick(0.0f, 2);
    EXPECT_EQ(budget->cost, -1);
}

// The change goes to the screens now in the window, in the order they were brought in, 6 before
// 11. Screen 18 exists but was never opened and must not appear in the journal.
TEST_F(PlayScreensTest, AUserStateChangeReachesEveryScreenInTheWindowInItsOrder) {
    UserStateScreen* main = Make<UserStateScreen>(6);
    UserStateScreen* menu = Make<UserStateScreen>(ZBWiiPlayMode::SCREEN_INGAME_MENU);
    UserStateScreen* away = Make<UserStateScreen>(18);
    ASSERT_TRUE(main && menu && away);
    game->NextUIContext(0, 6, 0);
    game->NextUIContext(0, ZBWiiPlayMode::SCREEN_INGAME_MENU, 0);
    ScreenJournal::Get().calls.clear();
    FUser* two = FtGetUserManager()->FindUser(1);
    // The journal writes the change as from, to and user number, so 1, 2 and 1 become \"1>2 1\".
    FUserManager::StateChange change{1, 2, 1, two};
    mode->UserStateChanged(nullptr, &change);
    EXPECT_EQ(ScreenJournal::Get().With("UserStateChanged"),
              (std::vector<std::string>{"ZBWiiUIContextMain#6.UserStateChanged(1>2 1)",
                                        "ZBWiiUIContextMenuIngame#11.UserStateChanged(1>2 1)"}));
}

// ---- loaded levels, help level and drawing ---------------------------------------------

class PlayLevelsTest : public PlayModeTest {
protected:
    // Tests here hand the world's level to the game as its default level. The game lets go of it
    // and of the help level before the base teardown deletes the world.
    void TearDown() override {
        game->SetHelpLevel(nullptr);
        game->SetDefaultLevel(nullptr);
        UnregisterScreenDoubles();
        PlayModeTest::TearDown();
    }
    // Slot -1 marks a level from the disc, any other number here one from a profile slot. The info
    // counts for the mode only after a load event or SetLevelInfo.
    VURorAvuveDezi* SpawnInfo(FLevel* into, int32_t slot) {
        FEntity* entity = into->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                            FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        VURorAvuveDezi* info = static_cast<VURorAvuveDezi*>(entity);
        info->SetLevelSlot(slot);
        return info;
    }
    // Whether the level was drawn since: drawing clears every entity's frame
    // marks, and a hidden entity without a light never gets them back.
    static void MarkUndrawn(ZBWiiPart* part) { part->RaiseEntityFlags(FEntity::FLAG_LIGHT_DRAWN); }
    static bool Drawn(ZBWiiPart* part) { return !(part->GetEntityFlags() & FEntity::FLAG_LIGHT_DRAWN); }
    // A help level of the class, loaded as a demonstration level (an empty one).
    FLevel* LoadHelp(FClass* helpClass) {
        // The help class in the request is what makes this a help level. The result is read
        // straight after the load, so callers check it for null.
        ZBWiiGame::LoadLevelInfo request;
        request.Path = L"Levels/tm/none";
        request.HelpClass = helpClass;
        game->LoadLevel(&request);
        return game->GetHelpLevel();
    }
};

TEST_F(PlayLevelsTest, ALoadedLevelGivesItsLevelInfoAndALevelWithoutOneKeepsThePrevious) {
    VURorAvuveDezi* info = SpawnInfo(level, 3);
    ZBWiiTestPart* part = world->Spawn("Crate", FVector2(0, 0));
    // The clock is moved and the start time set to an odd value, so that the expected time can
    // only come from the load event writing the timer's current time.
    Advance(7000000);
    part->GetHighlight().StartTime = 12345;
    mode->AddBonus();
    mode->SetTaskShown(1);
    mode->SetBudgetChecked(1);
    mode->EventLoadLevelDone(nullptr, nullptr);
    EXPECT_EQ(mode->GetDefaultLevelInfo(), info);
    EXPECT_EQ(mode->GetLevelInfo(), info);
    EXPECT_EQ(part->GetHighlight().StartTime, uint64_t(int64_t(FtGetTimer()->GetTime())));
    // What belongs to the previous level goes with it: its bonuses, the mark that its task was
    // shown and the mark that its budget was checked.
    EXPECT_EQ(mode->GetBonusCount(), 0);
    EXPECT_EQ(mode->GetTaskShown(), 0);
    EXPECT_EQ(mode->GetBudgetChecked(), 0);

    // A level without a level info: the one before stays, nothing reaches for a missing one.
    FLevel* bare = new (nullptr, FName("Bare"), FName::NONE, 0) FLevel();
    game->SetLevel(bare);
    mode->EventLoadLevelDone(nullptr, nullptr);
    EXPECT_EQ(mode->GetDefaultLevelInfo(), info);
    EXPECT_EQ(mode->GetLevelInfo(), info);
    // The world's level is put back before the bare one is released, so the game is not left with
    // a level whose last reference may be gone.
    game->SetLevel(level);
    bare->Release();
}

TEST_F(PlayLevelsTest, TheBudgetScreenOpensOnceForALevelFromASlotAndNeverForADiscLevel) {
    RegisterScreenDouble<RecordingScreen>("ZBWiiUIContextBudget");
    FUIContext* screen = game->CreateUIContext(ZBWiiPlayMode::SCREEN_BUDGET);
    ASSERT_NE(screen, nullptr);
    game->SetUIContext(ZBWiiPlayMode::SCREEN_BUDGET, static_cast<ZBWiiUIContext*>(screen));
    screen->Release();
    struct Case {
        int32_t slot;
        bool opened;
    };
    // The disc level first: the budget screen stays where it is.
    const Case cases[] = {{-1, false}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        ZBWiiGame::LoadLevelInfo request;
        request.Path = L"";
        game->LoadLevel(&request);
        ASSERT_EQ(game->IsLevelLoaded(), 1);
        ZBWiiUIContext* budget = game->GetUIContext(ZBWiiPlayMode::SCREEN_BUDGET);
        // The screen is hidden before each case, so that being in the window afterwards can only
        // come from the ticks below.
        if (budget->GetState() != ZBWiiUIContext::DISPLAY_HIDDEN) budget->SetState(ZBWiiUIContext::DISPLAY_HIDDEN);
        FLevel* loaded = game->GetDefaultLevel();
        mode->SetLevelInfo(SpawnInfo(loaded, c.slot));
        mode->SetBudgetChecked(0);
        if (game->GetThemeLoaded() == 0) {
            mode->Tick(0.0f, 1);
            // A disc level needs no budget screen, so the check is done on the first tick. A slot
            // level stays unchecked until its theme is there, or the screen would open too early.
            EXPECT_EQ(mode->GetBudgetChecked(), c.slot == -1 ? 1 : 0) << "a slot level waits for its theme";
        }
        game->LoadTheme(0);
        ASSERT_EQ(game->GetThemeLoaded(), 1);
        mode->Tick(0.0f, 2);
        // The second tick finds the check already done and must not ask for the screen again.
        mode->Tick(0.0f, 3);
        EXPECT_EQ(budget->IsInWindow(), c.opened) << "the screen was asked for";
        EXPECT_EQ(mode->GetBudgetChecked(), 1);
        EXPECT_EQ(mode->GetBudgetRefresh(), 0);
        // The info belongs to the level just loaded. The mode lets go of it before the next case
        // loads another level in its place.
        mode->ReleaseLevelInfo();
    }
}

TEST_F(PlayLevelsTest, TheDefaultLevelIsDrawnOnceTheTaskIsShownOrForTheBackdrop) {
    game->SetDefaultLevel(level);
    ZBWiiTestPart* part = world->Spawn("Crate", FVector2(0, 0));
    // Drawn can only judge a hidden part, because a visible one might get its frame marks back
    // while being drawn.
    part->Show(0);
    ZBWiiRenderer* renderer = Renderer();
    ASSERT_NE(renderer, nullptr);
    // Two things decide. Without the task shown the level is not drawn, and while the backdrop is
    // dark or fading the stored picture takes its place. The capture flag overrides the first
    // rule, since the backdrop's picture has to be taken from the level itself.
    struct Case {
        const char* name;
        int32_t taskShown;
        uint32_t flags;
        bool drawn;
    };
    const Case cases[] = {
        {"before the task", 0, 0, false},
        {"task shown", 1, 0, true},
        {"dark", 1, ZBWiiPlayMode::RENDER_DARK, false},
        {"fading", 1, ZBWiiPlayMode::RENDER_DIMMING, false},
        {"backdrop capture", 0, ZBWiiPlayMode::RENDER_CAPTURE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mode->SetTaskShown(c.taskShown);
        // The flags of the case before are removed first, as RaiseFlags only adds.
        renderer->ClearFlags(ZBWiiPlayMode::RENDER_FROZEN | ZBWiiPlayMode::RENDER_CAPTURE);
        renderer->RaiseFlags(c.flags);
        MarkUndrawn(part);
        mode->Render(game->GetMainViewport()->GetCanvas());
        EXPECT_EQ(Drawn(part), c.drawn);
    }
    renderer->ClearFlags(ZBWiiPlayMode::RENDER_FROZEN | ZBWiiPlayMode::RENDER_CAPTURE);
}

TEST_F(PlayLevelsTest, TheHelpLevelIsDrawnInItsBoxUndimmedAndTheFlagsStay) {
    FLevel* help = LoadHelp(ZBWiiTestPart::StaticGetClass());
    ASSERT_NE(help, nullptr);
    game->LoadTheme(8);
    ASSERT_EQ(game->IsHelpLevelLoaded(), 1);
    FEntity* entity = help->SpawnEntity(ZBWiiTestPart::StaticGetClass(), FName("Shown"), nullptr, FVector3(0, 0, 0),
                                        FQuaternion(0, 0, 0, 1), -1);
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    part->Show(0);
    ZBWiiRenderer* renderer = Renderer();
    // The dark flag would keep a level from being drawn, as for the default level. PostRender has
    // to set it aside for the help level and put it back, which the comparison with the flags from
    // before checks.
    renderer->RaiseFlags(ZBWiiPlayMode::RENDER_DARK);
    const uint32_t before = renderer->GetFlags();
    FGraphicsDevice* graphics = game->GetMainViewport()->GetGraphicsDevice();
    // A full picture is set as the viewport, so its return after the help level's smaller box can
    // be seen in the width and x.
    const FGraphicsDevice::Viewport full = {0, 0, 640, 480, 0.0f, 1.0f};
    graphics->SetViewport(full);
    MarkUndrawn(part);
    mode->PostRender(game->GetMainViewport()->GetCanvas());
    EXPECT_TRUE(Drawn(part));
    EXPECT_EQ(renderer->GetFlags(), before);
    FGraphicsDevice::Viewport after;
    ASSERT_TRUE(graphics->GetViewport(&after));
    EXPECT_EQ(after.Width, 640u);
    EXPECT_EQ(after.X, 0u);
    renderer->ClearFlags(ZBWiiPlayMode::RENDER_DARK);
    help->DestroyEntity(part, 1);
}

// Wires are hidden in a help level because they would clutter a demonstration of another part. If
// the help class is the wire itself, hiding them would leave nothing to show.
TEST_F(PlayLevelsTest, AHelpLevelHidesItsLogicWiresUnlessItShowsOne) {
    FClass* wire = ZBWiiLogicWire::StaticGetClass();
    struct Case {
        FClass* helpClass;
        bool wiresShown;
    };
    const Case cases[] = {{ZBWiiTestPart::StaticGetClass(), false}, {wire, true}};
    for (const Case& c : cases) {
        FLevel* help = new (nullptr, FName("Help"), FName::NONE, 0) FLevel();
        help->EnableEditor(1);
        game->SetHelpLevel(help, c.helpClass);
        game->SetLevel(ZBWiiGame::LEVEL_HELP);
        FEntity* entity = help->SpawnEntity(wire, FName("Wire"), nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        ASSERT_NE(entity, nullptr);
        // Made visible by hand, so that a hidden wire afterwards is the load event's doing.
        entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
        mode->EventLoadHelpLevelDone(nullptr, nullptr);
        EXPECT_EQ(entity->IsVisible() != 0, c.wiresShown);
        EXPECT_TRUE(entity->GetEntityFlags() & FEntity::FLAG_TICKABLE);
        EXPECT_EQ(help->GetLevelFlags() & 0xC00u, 0xC00u);
        FCamera* camera = help->GetCamera();
        // The camera takes its shape from the test box on screen, 380 by 330, and its eye from the
        // test box camera, so the level fits the box it is drawn in.
        EXPECT_FLOAT_EQ(camera->GetAspect(), 380.0f / 330.0f);
        EXPECT_EQ(camera->GetEye().x, mode->GetTestBoxCamera()->GetEye().x);
        EXPECT_EQ(mode->GetHelpLevelStarted(), 0);
        // The game goes back to its own level before the help level is taken out, and the test's
        // reference to the help level goes last.
        game->SetLevel(level);
        game->SetHelpLevel(nullptr);
        help->Release();
    }
}

TEST_F(PlayLevelsTest, AHelpLevelStartsOnItsOwnDeviceAndEndsBackInTheDefaultLevel) {
    game->SetDefaultLevel(level);
    // The main device is remembered before the help level gets its own, so the end can be compared
    // with the same object.
    FPhysicsDevice* main = game->GetPhysicsDevice();
    mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, 2);
    FLevel* help = LoadHelp(ZBWiiTestPart::StaticGetClass());
    ASSERT_NE(help, nullptr);
    game->LoadTheme(8);
    ASSERT_EQ(game->GetLevel(), help);
    // The level is stopped first, so its running two ticks later is due to the mode.
    help->SetStopped(1);
    // The start takes two ticks. The first sees the loaded help level and enters the help start
    // state, the second starts the level and changes the game over to the help physics device.
    mode->Tick(0.0f, 1);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_HELP_START));
    EXPECT_EQ(mode->GetTaskState(), uint32_t(ZBWiiPlayMode::TASK_HELP));
    mode->Tick(0.0f, 2);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_HELP_RUNNING));
    EXPECT_EQ(help->IsStopped(), 0);
    ASSERT_NE(game->GetHelpPhysicsDevice(), nullptr);
    EXPECT_EQ(game->GetPhysicsDevice(), game->GetHelpPhysicsDevice());

    // The pointer ray looks through the test box while the help level is shown.
    FCamera* camera = help->GetCamera();
    camera->SetEye(FVector3(0, 2, -10));
    camera->SetTarget(FVector3(0, 2, 0));
    camera->SetUp(FVector3(0, 1, 0));
    const FGraphicsDevice::Viewport& box = mode->GetTestBoxScreenRect();
    bool valid = false;
    // The middle of the box has to look straight ahead. For a box at 52, 48 of 380 by 330 that is
    // the point 242, 213, which is not the middle of the full picture, so a ray through the whole
    // screen would be slanted here.
    const FRay ray = mode->GetCursorRay(FVector2(float(box.X + box.Width / 2), float(box.Y + box.Height / 2)), &valid);
    EXPECT_TRUE(valid);
    EXPECT_NEAR(ray.direction.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ray.direction.y, 0.0f, 1e-5f);

    // One tick undoes the whole change: play state, current level and physics device are back, and
    // the help level and its info are gone. The started mark stays at 1 after the end.
    mode->SetPlayMode(ZBWiiPlayMode::PLAY_HELP_END);
    mode->Tick(0.0f, 3);
    EXPECT_EQ(mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
    EXPECT_EQ(game->GetLevel(), level);
    EXPECT_EQ(game->GetHelpLevel(), nullptr);
    EXPECT_EQ(game->GetPhysicsDevice(), main);
    EXPECT_EQ(mode->GetHelpLevelStarted(), 1);
    EXPECT_EQ(mode->GetHelpLevelInfo(), nullptr);
}

// A whole run on the game's physics device: the start makes the parts
// fall, the stop puts each back where it stood.
TEST(PlayRunTest, AStartedLevelRunsOnThePhysicsDeviceAndTheStopPutsEveryPartBack) {
    // The settings name the Box2D device, so this test runs real physics. The assertion makes sure
    // that the device was really chosen, since nothing would fall without it.
    PlayWorld world("[Game]\nPhysicsDevice = ZBWiiPhysicsDeviceBox2D\n");
    ZBWiiGame* game = world.game;
    ASSERT_TRUE(game->GetPhysicsDevice() && game->GetPhysicsDevice()->IsKindOf(FClass::StaticFindClass("ZBWiiPhysicsDeviceBox2D")));
    game->SetDefaultLevel(world.level);
    world.mode->SetTaskShown(1);
    std::vector<ZBWiiTestPart*> parts;
    std::vector<FVector3> placed;
    for (int i = 0; i < 3; i++) {
        // A box with a body: a unit square of the physics suites' builder.
        FSimpleModel* box = FtMakeTestPhysicsModel({TestShape()});
        // The crates stand at x -3, 0 and 3 and at heights 6, 7 and 8. The unit squares are far
        // enough apart not to touch, so each falls freely.
        parts.push_back(world.Spawn(("Crate" + std::to_string(i)).c_str(), FVector2(float(3 * i) - 3.0f, 6.0f + float(i)),
                                    box));
        box->Release();
        // Raised by hand for parts placed by the test, so that the run takes them as finished
        // parts and ticks them.
        parts.back()->RaiseEntityFlags(FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
        placed.push_back(parts.back()->GetPosition());
    }
    world.mode->WritePlayState(ZBWiiPlayMode::PLAY_BUILDING, ZBWiiPlayMode::TASK_BUILDING);
    world.mode->SetPlayMode(ZBWiiPlayMode::PLAY_START);
    for (uint32_t step = 0; step < 60; step++) world.mode->Tick(1.0f / 60.0f, step);
    EXPECT_EQ(world.mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_RUNNING));
    // Of the sixty ticks the first one only starts the level, so 59 are counted: 59 / 60, about
    // 0.983 s.
    EXPECT_NEAR(world.mode->GetLevelTime(), 59.0f / 60.0f, 1e-4f);
    for (size_t i = 0; i < parts.size(); i++) {
        EXPECT_LT(parts[i]->GetPosition().y, placed[i].y - 0.5f) << "part " << i << " falls";
    }
    world.mode->SetPlayMode(ZBWiiPlayMode::PLAY_STOP);
    world.mode->Tick(1.0f / 60.0f, 60);
    EXPECT_EQ(world.mode->GetPlayState(), uint32_t(ZBWiiPlayMode::PLAY_BUILDING));
    // The parts are read from the level again and told apart by the last digit of their names. The
    // pointers from before the run are not used, so the check holds even if the stop changes the
    // order or the objects. One digit is enough for up to ten parts.
    ASSERT_EQ(world.level->GetEntityCount(), int(parts.size()));
    for (int i = 0; i < world.level->GetEntityCount(); i++) {
        FEntity* part = world.level->GetEntity(i);
        const size_t n = size_t(std::string(static_cast<const char*>(part->GetName())).back() - '0');
        ASSERT_LT(n, placed.size());
        // The comparison is exact, because a part put back gets its stored position and not one
        // reached by moving.
        EXPECT_EQ(part->GetPosition().x, placed[n].x) << n;
        EXPECT_EQ(part->GetPosition().y, placed[n].y) << n;
    }
    game->SetDefaultLevel(nullptr);
}

// ---- producer copies -------------------------------------------------------------------

class ProducerTest : public PlayModeTest {
protected:
    // Adds a template part costing 100 to the base fixture and turns the editor off. The template
    // flag is raised by hand, and the copies below must not carry it.
    void SetUp() override {
        PlayModeTest::SetUp();
        level->EnableEditor(0);
        templatePart = world->SpawnCosting("Template", FVector2(2, 3), 100);
        templatePart->RaisePartFlags(ZBWiiPart::PART_PRODUCER_TEMPLATE);
    }
    ZBWiiTestPart* templatePart = nullptr;
};

TEST_F(ProducerTest, ACopyIsMadeWhileTheBudgetHoldsItEqualIsAllowed) {
    // The budget of a level outside the single-player and multiplayer modes is 1000.
    ASSERT_EQ(game->GetPartBudget(), 1000);
    struct Case {
        int32_t others;
        bool made;
    };
    // The template's own 100 counts in the level cost and once more for the copy.
    const Case cases[] = {{700, true}, {800, true}, {801, false}, {5000, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.others);
        ZBWiiTestPart* others = c.others ? world->SpawnCosting("Others", FVector2(5, 5), c.others) : nullptr;
        const int before = level->GetEntityCount();
        mode->SetBudgetRefresh(0);
        // A template makes one copy a tick, so it is ticked before each try. Without this a
        // refusal could come from that rule and not from the budget.
        templatePart->Tick(0.0f, nullptr, 0);
        ZBWiiPart* clone = templatePart->ProducerClone();
        EXPECT_EQ(clone != nullptr, c.made);
        EXPECT_EQ(mode->GetBudgetRefresh(), c.made ? 1 : 0);
        EXPECT_EQ(level->GetEntityCount(), before + (c.made ? 1 : 0));
        if (clone) level->DestroyEntity(clone, 1);
        if (others) level->DestroyEntity(others, 1);
        // Destroyed parts are removed from the level here, so they add neither to the cost nor to
        // the count of the next case.
        level->CleanupDestroyedEntities();
    }
}

TEST_F(ProducerTest, OneCopyATickAndNoneWhileSomethingIsInside) {
    ZBWiiPart* first = templatePart->ProducerClone();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(templatePart->ProducerClone(), nullptr) << "a second copy in the same tick";
    templatePart->Tick(0.0f, nullptr, 0);
    FPhysicsDevice::Trigger enter = {};
    // State 1 reports something coming in and 3 something going out. While it is inside, a copy
    // would be made on top of it.
    enter.State = 1;
    templatePart->Trigger(nullptr, &enter);
    EXPECT_EQ(templatePart->ProducerClone(), nullptr) << "something is inside";
    FPhysicsDevice::Trigger leave = {};
    leave.State = 3;
    templatePart->Trigger(nullptr, &leave);
    // No tick is needed after the leaving: the refused try did not use up this tick's copy.
    EXPECT_NE(templatePart->ProducerClone(), nullptr);
}

TEST_F(ProducerTest, ACopyTakesTheSettingsIsSpawnedHiddenAndFree) {
    const char* const keys[] = {"Color", "InteractiveID", "Type", "Flip", "Activate", "Mount", "Value1", "Value2",
                                "Value3"};
    // The nine keys get the values 3 to 11, each a different one, so a copy that mixes up two
    // settings would be noticed.
    int32_t value = 3;
    for (const char* key : keys) {
        ZBWiiPart::CustomizeValue v;
        v.Value = value++;
        templatePart->Customize(FName(key), v);
    }
    ZBWiiTestPart* partner = world->Spawn("Partner", FVector2(6, 6));
    // The template is connected first, to show that connections are not among the things copied.
    // The clone's slots are empty, and the partner still points at the template and not at the
    // clone.
    world->Ring({templatePart, partner});
    ZBWiiPart* clone = templatePart->ProducerClone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetLevel(), level);
    EXPECT_FALSE(clone->IsVisible());
    EXPECT_FALSE(clone->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE);
    EXPECT_EQ(clone->GetPosition().x, templatePart->GetPosition().x);
    EXPECT_EQ(clone->GetPosition().y, templatePart->GetPosition().y);
    value = 3;
    for (const char* key : keys) EXPECT_EQ(clone->GetCustomizeValue(FName(key)), value++) << key;
    for (int i = 0; i < clone->GetConnectSlotCount(); i++) {
        EXPECT_EQ(clone->GetConnectSlotPart(i), nullptr) << i;
    }
    EXPECT_EQ(partner->GetConnectSlotPart(0), templatePart) << "the template keeps its connections";
}

TEST_F(ProducerTest, NoCopyOutsideAPlayMode) {
    game->InstallCurrentMode(nullptr);
    EXPECT_EQ(templatePart->ProducerClone(), nullptr);
    // The mode is installed again, because the world's teardown expects to find its game as it
    // was.
    game->InstallCurrentMode(mode);
}

TEST_F(ProducerTest, ALostBodyRefreshesTheBudget) {
    mode->SetBudgetRefresh(0);
    // The handler is called directly with null arguments and the request preset to 0, so the
    // refresh comes from this call alone and needs nothing from the event.
    templatePart->BodyDestroyed(nullptr, nullptr);
    EXPECT_EQ(mode->GetBudgetRefresh(), 1);
}

}  // namespace zbwiiplaymodetest
