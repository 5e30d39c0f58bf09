/*
 * Sets up a play world on the built disc's storages, loads a theme through the game and steps it
 * frame by frame. The constructor serves and loads the storages and then spawns the level
 * information, so both are there before Load is called. Load and Theme hand out the level's own
 * entity, which is not to be used once the world is deleted. UseProfile has to run before
 * GimmickBits can read a record.
 */
#include "support/game/themeworld.h"

#include <gtest/gtest.h>

#include "engine/app/level.h"
#include "engine/core/storage.h"
#include "engine/math/quaternion.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/themes/zbwiitheme.h"
#include "support/game/discfile.h"
#include "support/game/playworld.h"
#include "support/storagebuilder.h"

ThemeWorld::ThemeWorld(const std::string& discPath, const std::string& storageName, bool empty) {
    world = new PlayWorld();
    bool loaded = true;
    // The bird storage is loaded ahead of the theme's. Only the theme's can be swapped for a bare
    // one, so an empty world still needs the bird from the disc.
    for (const std::string& path : {std::string("Parts/bird.ovs"), discPath}) {
        // Widens byte by byte, which is right only for plain ASCII paths.
        const std::wstring wide(path.begin(), path.end());
        if (empty && path == discPath) {
            StorageBuilder bare(storageName.c_str());
            world->harness->files->Add(wide, bare.Build());
        } else {
            std::shared_ptr<const std::vector<uint8_t>> bytes = DiscFile(path);
            EXPECT_TRUE(bytes && !bytes->empty()) << "the build made no " << path;
            // A missing file fails the expectation but does not stop the constructor: the
            // information entity is still spawned and Loaded() tells the suite.
            if (!bytes || bytes->empty()) {
                loaded = false;
                continue;
            }
            world->harness->files->Add(wide, std::move(bytes));
        }
        if (!FStorage::StaticLoadStorage(wide.c_str(), 1, 0)) loaded = false;
    }
    m_bLoaded = loaded;
    FEntity* made = world->level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr,
                                              FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
    info = static_cast<VURorAvuveDezi*>(made);
}

ThemeWorld::~ThemeWorld() { delete world; }

ZBWiiTheme* ThemeWorld::Theme() const {
    for (int i = 0; i < world->level->GetEntityCount(); i++) {
        FEntity* entity = world->level->GetEntity(i);
        // A theme already flagged destroyed can still be listed in the level, so it is passed
        // over.
        if (entity && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) &&
            entity->IsKindOf(ZBWiiTheme::StaticGetClass())) {
            return static_cast<ZBWiiTheme*>(entity);
        }
    }
    return nullptr;
}

ZBWiiTheme* ThemeWorld::Load(int theme) {
    world->game->LoadTheme(theme);
    return Theme();
}

void ThemeWorld::Frame(ZBWiiTheme* theme, float dt) {
    theme->Tick(dt, nullptr, 0);
    // The number is raised before use, so the first frame is 1, and it keeps growing when another
    // theme is stepped.
    theme->PreDraw(++m_Frame);
}

void ThemeWorld::Frames(ZBWiiTheme* theme, int count, float dt) {
    for (int i = 0; i < count; i++) Frame(theme, dt);
}

void ThemeWorld::UseProfile() {
    world->game->InitProfiles();
    world->game->SetActiveProfile(0);
}

int32_t ThemeWorld::GimmickBits() const {
    // -1 means that no profile is active. It has every bit set, so test single bits only with a
    // profile active.
    ZBWiiProfile* profile = world->game->GetActiveProfile();
    return profile ? profile->GetVariousProgressValue(ZBWiiTheme::GIMMICK_PROGRESS) : -1;
}
