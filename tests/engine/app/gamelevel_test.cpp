#include "engine/app/game.h"

#include <gtest/gtest.h>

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
    a->SetPosition(FVector3(8, 8, 8));
    game->ToggleEditor();
    EXPECT_EQ(level->IsEditor(), 1);
    EXPECT_EQ(level->GetStartedCount(), 0);
    EXPECT_EQ(a->GetPosition().x, 1.0f);
    EXPECT_FALSE(game->GetFlags() & FApplication::FLAG_TICK);
    game->Render(nullptr);
    EXPECT_TRUE(game->GetFlags() & FApplication::FLAG_TICK);
}

TEST_F(GameLevelTest, TicksReachTheCurrentLevel) {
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
    static FGame* owner;
    static std::vector<bool> stillCurrent;
    owner = game;
    stillCurrent.clear();
    a->m_OnCall = [](FTestEntity*, const std::string& call) {
        if (call == "Stop" || call == "Destroyed") stillCurrent.push_back(owner->GetLevel() != nullptr);
    };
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

TEST_F(GameLevelTest, SetLevelMovesTheOwnership) {
    FLevel* other = new (nullptr, FName("Other"), FName::NONE, 0) FLevel();
    game->SetLevel(other);
    EXPECT_EQ(level->GetGame(), nullptr);
    EXPECT_EQ(other->GetGame(), game);
    EXPECT_EQ(other->GetRefCount(), 2);
    game->Exit();
    EXPECT_EQ(game->GetLevel(), nullptr);
    EXPECT_EQ(other->GetGame(), nullptr);
    other->Release();
}

}  // namespace gameleveltest
