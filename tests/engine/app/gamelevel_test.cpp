/*
 * Checks how a game holds its current level and drives it: switching between editor and run,
 * passing the ticks on, releasing the level and replacing it. The fixture supplies `game`, `level`
 * and `Spawn`, while `Calls()` exposes a shared journal of entity and device calls. A test clears
 * that journal just before the step it is about, then compares the recorded calls. Reference
 * counts are compared as well, because the game and the test hold the same level.
 */
#include "engine/app/game.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/app/application.h"
#include "support/modules/levelworld.h"

namespace gameleveltest {

using GameLevelTest = LevelWorld;

TEST_F(GameLevelTest, TwoToggleEditorCallsLeaveTheLevelStoppedRestoredAndUnticked) {
    level->EnableEditor(1);
    FTestEntity* a = Spawn("a", 1.0f);
    game->RaiseFlags(FApplication::FLAG_TICK);
    game->ToggleEditor();
    EXPECT_EQ(game->GetEditorFlag(), 1);
    EXPECT_EQ(level->IsEditor(), 1);
    // Entering the editor first: Stop without a snapshot restores nothing.
    game->ToggleEditor();
    EXPECT_EQ(level->IsEditor(), 0);
    EXPECT_EQ(level->GetStartedCount(), 1);
    // Moved only after the run began, so finding x back at 1 below shows that leaving the run
    // restored the entity.
    a->SetPosition(FVector3(8, 8, 8));
    game->ToggleEditor();
    EXPECT_EQ(level->IsEditor(), 1);
    EXPECT_EQ(level->GetStartedCount(), 0);
    EXPECT_EQ(a->GetPosition().x, 1.0f);
    // The flag was raised before the first toggle, so finding it clear means a toggle cleared it.
    // It stays clear until the next Render.
    EXPECT_FALSE(game->GetFlags() & FApplication::FLAG_TICK);
    game->Render(nullptr);
    EXPECT_TRUE(game->GetFlags() & FApplication::FLAG_TICK);
}

TEST_F(GameLevelTest, TicksReachTheCurrentLevel) {
    // In split mode the results of the last simulation are fetched before the entities tick and
    // the next simulation starts after them.
    level->SetLevelFlags(FLevel::LEVEL_SPLIT);
    Spawn("a");
    Calls().clear();
    game->PreTick(0.1f);
    game->Tick(0.1f, 0);
    game->PostTick(0.1f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Game:FTestPhysicsDevice.CheckSimulation(1)",
                                                 "Game:FTestPhysicsDevice.FetchResults", "entity:a.Tick",
                                                 "Game:FTestPhysicsDevice.Simulate"}));
}

TEST_F(GameLevelTest, ReleaseLevelClearsTheFieldBeforeStopAndEmpty) {
    FTestEntity* a = Spawn("a");
    // Static because the callback captures nothing and could not reach locals. Statics outlive the
    // test, hence the reset below.
    static FGame* owner;
    static std::vector<bool> stillCurrent;
    owner = game;
    stillCurrent.clear();
    a->m_OnCall = [](FTestEntity*, const std::string& call) {
        if (call == "Stop" || call == "Destroyed") stillCurrent.push_back(owner->GetLevel() != nullptr);
    };
    // This reference keeps `level` readable after the game lets go; it is one of the two counted
    // at the end.
    level->AddRef();
    game->ReleaseLevel();
    EXPECT_EQ(game->GetLevel(), nullptr);
    EXPECT_EQ(stillCurrent, (std::vector<bool>{false, false}));
    EXPECT_EQ(level->GetEntityCount(), 0);
    // The level outlives the game's hold and knows it no more.
    EXPECT_EQ(level->GetGame(), nullptr);
    EXPECT_EQ(level->GetRefCount(), 2);
    level->Release();
}

// An entity whose tick makes the game release its level: the level and the
// entity live until the walk ends, no later entity is ticked, and the
// emptying runs once the walk is over; with no other holder the level then goes.
TEST_F(GameLevelTest, AnEntityTickMayReleaseTheLevel) {
    static FGame* owner;
    owner = game;
    for (bool started : {false, true}) {
        for (bool held : {false, true}) {
            SCOPED_TRACE(std::string(started ? "started" : "edited") + (held ? ", held" : ", game only"));
            FLevel* own = new (nullptr, FName("Own"), FName("Puzzle"), 0) FLevel();
            game->SetLevel(own);
            auto spawn = [&](const char* name) {
                return static_cast<FTestEntity*>(own->SpawnEntity(FTestEntity::StaticGetClass(), FName(name), nullptr,
                                                                   FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1));
            };
            FTestEntity* a = spawn("a");
            spawn("b");
            if (started) own->Start();
            a->m_OnCall = [](FTestEntity*, const std::string& call) {
                if (call == "Tick") owner->ReleaseLevel();
            };
            // Now the game holds the only reference, so `own` may be gone once the tick returns.
            // Below, it is touched only in the held case.
            if (!held) own->Release();
            Calls().clear();
            game->Tick(1.0f / 60.0f, 0);
            EXPECT_EQ(game->GetLevel(), nullptr);
            auto count = [](const char* call) { return std::count(Calls().begin(), Calls().end(), call); };
            EXPECT_EQ(count("entity:a.Tick"), 1);
            // b is not ticked but still gets Destroyed, so the emptying did reach it.
            EXPECT_EQ(count("entity:b.Tick"), 0);
            EXPECT_GE(count("entity:b.Destroyed"), 1);
            if (held) {
                EXPECT_EQ(own->GetEntityCount(), 0);
                EXPECT_EQ(own->GetGame(), nullptr);
                EXPECT_EQ(own->GetRefCount(), 1);
                own->Release();
            }
        }
    }
}

TEST_F(GameLevelTest, SetLevelMovesTheOwnership) {
    FLevel* other = new (nullptr, FName("Other"), FName::NONE, 0) FLevel();
    game->SetLevel(other);
    EXPECT_EQ(level->GetGame(), nullptr);
    EXPECT_EQ(other->GetGame(), game);
    // One reference from creation and one from the game.
    EXPECT_EQ(other->GetRefCount(), 2);
    // Exit drops the game's reference and the test's remains, so `other` can still be asked for
    // its game.
    game->Exit();
    EXPECT_EQ(game->GetLevel(), nullptr);
    EXPECT_EQ(other->GetGame(), nullptr);
    other->Release();
}

}  // namespace gameleveltest
