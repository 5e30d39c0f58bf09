// The construction room (theme 7): one room model and its signpost, with
// the base's signpost and bird and no props, sounds or gimmick; a distant
// light-blue fog, a neutral ambient light and a white directional light.
#pragma once

#include "game/themes/zbwiitheme.h"

class ZBWiiConstructionRoom : public ZBWiiTheme {
    FDECLARE_CLASS(ZBWiiConstructionRoom, ZBWiiTheme)

public:
    // The class record's constructor: the theme without requests. The game
    // makes rooms while it offers its theme job, which this takes.
    ZBWiiConstructionRoom();
    explicit ZBWiiConstructionRoom(FObjectLoader::Job* job);
    ~ZBWiiConstructionRoom() override;

    ZBWII_DECLARE_CHAINED_THEME_SLOTS
    // Shown and ticked from now on, then the level's theme number, fog and
    // lights, then the base's building.
    void EventJobDone(FObject* sender, void* arguments) override;

    static constexpr uint32_t THEME = 7;

    static void StaticInitClass() {}
};
