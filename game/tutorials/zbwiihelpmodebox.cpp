#include "game/tutorials/zbwiihelpmodebox.h"

#include "engine/core/class.h"
#include "game/app/zbwiigame.h"

FIMPLEMENT_CLASS(ZBWiiHelpModeBox, ZBWiiTheme)

namespace zbwiihelpmodebox {
constexpr uint32_t kShown = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
const ZBWiiTheme::Environment kEnvironment = {ZBWiiHelpModeBox::THEME,
                                              1000.0f,
                                              2000.0f,
                                              {0.5f, 0.8f, 1.0f, 1.0f},
                                              {0.5f, 0.5f, 0.5f, 1.0f},
                                              {1.0f, 1.0f, 1.0f, 1.0f}};
}  // namespace zbwiihelpmodebox

ZBWiiHelpModeBox::ZBWiiHelpModeBox() : ZBWiiHelpModeBox(ZBWiiGame::StaticGetThemeJob()) {}

ZBWiiHelpModeBox::ZBWiiHelpModeBox(FObjectLoader::Job* job) : ZBWiiTheme(nullptr) {
    ClearEntityFlags(zbwiihelpmodebox::kShown);
    if (!job) return;
    job->LoadResource("UI", "TestBoxModel", reinterpret_cast<FObject**>(GetModelHandle()));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiHelpModeBox::EventJobDone));
}

ZBWiiHelpModeBox::~ZBWiiHelpModeBox() {}

void ZBWiiHelpModeBox::Serialize(FArchive& archive) { ZBWiiTheme::Serialize(archive); }
void ZBWiiHelpModeBox::PostLoad() { ZBWiiTheme::PostLoad(); }
void ZBWiiHelpModeBox::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiTheme::Tick(dt, input, renderStep);
}
void ZBWiiHelpModeBox::Spawned() { ZBWiiTheme::Spawned(); }
void ZBWiiHelpModeBox::Destroyed() { ZBWiiTheme::Destroyed(); }
void ZBWiiHelpModeBox::Start() { ZBWiiTheme::Start(); }
void ZBWiiHelpModeBox::Stop() { ZBWiiTheme::Stop(); }
void ZBWiiHelpModeBox::CleanUp() { ZBWiiTheme::CleanUp(); }

void ZBWiiHelpModeBox::EventJobDone(FObject* sender, void* arguments) {
    RaiseEntityFlags(zbwiihelpmodebox::kShown);
    ApplyEnvironment(zbwiihelpmodebox::kEnvironment);
    ZBWiiTheme::EventJobDone(sender, arguments);
}
