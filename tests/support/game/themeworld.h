// A play world for the themes with props: the game's theme load on the
// built disc's bird and theme storages, the level's information entity for
// the theme's level values, a fixed-step frame (tick, then drawing) and
// the rays a pointer casts along +z.
#pragma once

#include <string>
#include <vector>

#include "engine/math/ray.h"

class PlayWorld;
class VURorAvuveDezi;
class ZBWiiTheme;

class ThemeWorld {
public:
    static constexpr float STEP = 1.0f / 60.0f;

    // The world with "Parts/bird.ovs" and the theme storage of the disc
    // (empty: a storage without any object, under that name).
    ThemeWorld(const std::string& discPath, const std::string& storageName, bool empty = false);
    ~ThemeWorld();
    ThemeWorld(const ThemeWorld&) = delete;
    ThemeWorld& operator=(const ThemeWorld&) = delete;

    // The theme of that number, built and spawned, or null.
    ZBWiiTheme* Load(int theme);
    // The level's first theme entity that is not destroyed.
    ZBWiiTheme* Theme() const;
    // One step: the theme's tick, then its drawing.
    void Frame(ZBWiiTheme* theme, float dt = STEP);
    void Frames(ZBWiiTheme* theme, int count, float dt = STEP);
    // Whether the storage loaded, and whether the profile is active.
    bool Loaded() const { return m_bLoaded; }
    // Makes the first profile active, for the gimmick's record; its
    // progress value 5.
    void UseProfile();
    int32_t GimmickBits() const;
    // A pointer's ray looking along +z at (x, y) from z = -10.
    static FRay RayAt(float x, float y) { return FRay(FVector3(x, y, -10.0f), FVector3(0.0f, 0.0f, 1.0f)); }

    PlayWorld* world = nullptr;
    VURorAvuveDezi* info = nullptr;

private:
    bool m_bLoaded = false;
    unsigned long long m_Frame = 0;
};
