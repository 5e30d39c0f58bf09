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

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void Spawned() override;
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    void CleanUp() override;
    // Shown and ticked from now on (with or without its model), then the
    // level's theme number, fog and light, then the base's building.
    void EventJobDone(FObject* sender, void* arguments) override;

    static constexpr uint32_t THEME = 8;

    static void StaticInitClass() {}
};
