// The frame of the theme suites: a play world with the theme's storage
// (built in code by the suite) loaded from its disc path, a level info
// when asked, the theme loaded through the game, its frames (a tick and a
// drawing preparation each), and the level's use count of a particle system.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/core/storage.h"
#include "engine/math/quaternion.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/themes/zbwiithemerandom.h"
#include "support/game/gameharness.h"
#include "support/game/playworld.h"

template <typename Theme>
class ThemeSuite : public ::testing::Test {
protected:
    static constexpr float kStep = 1.0f / 60.0f;

    // The storage the suite builds, lacking the object named (none: all).
    virtual std::vector<uint8_t> BuildStorage(const std::string& without) = 0;
    // The storage's disc path.
    virtual const wchar_t* StoragePath() const = 0;

    void MakeWorld(const std::string& without, bool levelInfo = true) {
        world = new PlayWorld();
        world->harness->files->Add(StoragePath(), BuildStorage(without));
        ASSERT_NE(FStorage::StaticLoadStorage(StoragePath(), 1, 0), nullptr);
        info = nullptr;
        if (levelInfo) {
            info = static_cast<VURorAvuveDezi*>(world->level->SpawnEntity(
                VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1));
        }
        ZBWiiThemeRandomScript({});
    }
    void TearDown() override {
        ZBWiiThemeRandomScript({});
        delete world;
        world = nullptr;
    }
    // Loads the theme through the game and finds it in the level.
    Theme* Load() {
        world->game->LoadTheme(int(Theme::THEME));
        for (int i = 0; i < world->level->GetEntityCount(); i++) {
            FEntity* entity = world->level->GetEntity(i);
            if (entity && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) &&
                entity->IsKindOf(Theme::StaticGetClass())) {
                return static_cast<Theme*>(entity);
            }
        }
        return nullptr;
    }
    void Frame(Theme* theme, int count = 1, float dt = kStep) {
        for (int i = 0; i < count; i++) {
            theme->Tick(dt, nullptr, 0);
            theme->PreDraw(++frame);
        }
    }
    int UseCount(FParticleSystem* system) const {
        const auto& systems = world->level->GetParticleSystems();
        for (int i = 0; i < systems.GetCount(); i++) {
            if (systems[i].pSystem == system) return systems[i].UseCount;
        }
        return 0;
    }
    static bool AllEmitters(const FParticleSystem* system, bool on) {
        for (int32_t i = 0; i < system->GetEmitterCount(); i++) {
            if (system->GetEmitter(i)->IsEnabled() != on) return false;
        }
        return true;
    }
    // Loads the theme from a storage lacking each object in turn, lets the
    // case play with it, and replaces it by the construction room.
    template <typename Play>
    void EachLacking(const std::vector<const char*>& resources, Play play) {
        for (const char* missing : resources) {
            MakeWorld(missing);
            Theme* theme = Load();
            ASSERT_NE(theme, nullptr) << missing;
            play(theme, missing);
            world->game->LoadTheme(7);
            TearDown();
        }
    }

    PlayWorld* world = nullptr;
    VURorAvuveDezi* info = nullptr;
    unsigned long long frame = 0;
};
