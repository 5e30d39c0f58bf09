// The room every part demonstration is shown in (theme 8): one box model of
// the storage "UI", no signpost and no bird, the base's signpost-less
// behaviour, and the demonstration's fog and white light.
#pragma once

#include "game/themes/zbwiitheme.h"

class ZBWiiHelpModeBox : public ZBWiiTheme {
    FDECLARE_CLASS(ZBWiiHelpModeBox, ZBWiiTheme)

public:
    // The class record's constructor; the game makes rooms while it offers
    // its theme job, which this takes.
    ZBWiiHelpModeBox();
    // The base gets no job: the room asks for its box model only.
    explicit ZBWiiHelpModeBox(FObjectLoader::Job* job);
    ~ZBWiiHelpModeBox() override;

    ZBWII_DECLARE_CHAINED_THEME_SLOTS
    // Shown and ticked from now on (with or without its model), then the
    // level's theme number, fog and light, then the base's building.
    void EventJobDone(FObject* sender, void* arguments) override;

    static constexpr uint32_t THEME = 8;

    static void StaticInitClass() {}
};
