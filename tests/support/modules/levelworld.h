// A level on a test game with the recording physics device, on an engine
// started with the test classes and a captured log: the shared fixture of the
// level, entity and game suites. Entities are spawned by class name in the
// level's storage "Puzzle".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/system/core.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"
#include "support/modules/testdevices.h"

class LevelWorld : public ::testing::Test {
protected:
    void SetUp() override {
        int count = 0;
        const FClassFamily* families = FtGetTestClassFamilies(&count);
        FtInit(nullptr, &memory, &log, nullptr, nullptr, families, count);
        TestJournal::Get().Clear();
        game = new (nullptr, FName("Game"), FName::NONE, 0) FTestLevelGame();
        device = new (game, FName("Physics"), FName::NONE, 0) FTestPhysicsDevice();
        game->SetPhysicsDevice(device);
        level = new (nullptr, FName("Level"), FName("Puzzle"), 0) FLevel();
        game->SetLevel(level);
        log.lines.clear();
    }
    void TearDown() override {
        if (level) level->Release();
        level = nullptr;
        if (device) device->Release();
        if (game) game->Release();
        FtExit();
    }
    // A test entity spawned at x (y, z 0) with the sort order; the level holds it.
    FTestEntity* Spawn(const char* name, float x = 0.0f, int32_t order = 0) {
        FEntity* entity = level->SpawnEntity(FTestEntity::StaticGetClass(), FName(name), nullptr,
                                             FVector3(x, 0.0f, 0.0f), FQuaternion(0, 0, 0, 1), -1);
        static_cast<FTestEntity*>(entity)->SetSortOrder(order);
        return static_cast<FTestEntity*>(entity);
    }
    // The names of the level's entities in list order ("-" for a null entry).
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < level->GetEntityCount(); i++) {
            FEntity* entity = level->GetEntity(i);
            names.push_back(entity ? static_cast<const char*>(entity->GetName()) : "-");
        }
        return names;
    }
    static std::vector<std::string>& Calls() { return TestJournal::Get().calls; }
    int Errors() const { return log.CountUpTo(FTextDevice::FORMAT_ERROR, L""); }

    HostMemManager memory;
    LogCapture log;
    FTestLevelGame* game = nullptr;
    FTestPhysicsDevice* device = nullptr;
    FLevel* level = nullptr;
};
