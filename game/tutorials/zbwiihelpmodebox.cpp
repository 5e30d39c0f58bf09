/*
 * Sets up a room around one box model. The constructor clears the constructed and tickable flags
 * and asks a loader job for the model, and the job's completion callback then builds the room from
 * a fixed environment.
 */
#include "game/tutorials/zbwiihelpmodebox.h"

#include "engine/core/class.h"
#include "game/app/zbwiigame.h"

FIMPLEMENT_CLASS(ZBWiiHelpModeBox, ZBWiiTheme)

namespace zbwiihelpmodebox {
const ZBWiiTheme::Environment kEnvironment = {ZBWiiHelpModeBox::THEME,
                                              1000.0f,
                                              2000.0f,
                                              {0.5f, 0.8f, 1.0f, 1.0f},
                                              {0.5f, 0.5f, 0.5f, 1.0f},
                                              {1.0f, 1.0f, 1.0f, 1.0f}};
}  // namespace zbwiihelpmodebox

ZBWiiHelpModeBox::ZBWiiHelpModeBox() : ZBWiiHelpModeBox(ZBWiiGame::StaticGetThemeJob()) {}

ZBWiiHelpModeBox::ZBWiiHelpModeBox(FObjectLoader::Job* job) : ZBWiiTheme(nullptr) {
    ClearEntityFlags(FLAG_CONSTRUCTED | FLAG_TICKABLE);
    // Without a job no model is requested and no callback is registered, so this constructor
    // leaves the two flags cleared.
    if (!job) return;
    job->LoadResource("UI", "TestBoxModel", reinterpret_cast<FObject**>(GetModelHandle()));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiHelpModeBox::EventJobDone));
}

ZBWiiHelpModeBox::~ZBWiiHelpModeBox() {}

ZBWII_IMPLEMENT_CHAINED_THEME_SLOTS(ZBWiiHelpModeBox)

void ZBWiiHelpModeBox::EventJobDone(FObject* sender, void* arguments) {
    BuildRoom(zbwiihelpmodebox::kEnvironment, sender, arguments);
}
