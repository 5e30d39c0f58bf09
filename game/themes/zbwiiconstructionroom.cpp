#include "game/themes/zbwiiconstructionroom.h"

#include "engine/core/class.h"
#include "game/app/zbwiigame.h"

FIMPLEMENT_CLASS(ZBWiiConstructionRoom, ZBWiiTheme)

namespace zbwiiconstructionroom {
constexpr uint32_t kShown = FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE;
const ZBWiiTheme::Environment kEnvironment = {ZBWiiConstructionRoom::THEME,
                                              1000.0f,
                                              4000.0f,
                                              {0.5f, 0.8f, 1.0f, 1.0f},
                                              {0.5f, 0.5f, 0.5f, 1.0f},
                                              {1.0f, 1.0f, 1.0f, 1.0f}};
}  // namespace zbwiiconstructionroom

ZBWiiConstructionRoom::ZBWiiConstructionRoom() : ZBWiiConstructionRoom(ZBWiiGame::StaticGetThemeJob()) {}

ZBWiiConstructionRoom::ZBWiiConstructionRoom(FObjectLoader::Job* job) : ZBWiiTheme(job) {
    ClearEntityFlags(zbwiiconstructionroom::kShown);
    if (!job) return;
    job->LoadResource("ConstructionRoom", "ConstructionRoomModel", reinterpret_cast<FObject**>(GetModelHandle()));
    job->LoadResource("ConstructionRoom", "ConstructionRoomSignModel", GetSignModelSlot());
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiConstructionRoom::EventJobDone));
}

ZBWiiConstructionRoom::~ZBWiiConstructionRoom() {}

void ZBWiiConstructionRoom::Serialize(FArchive& archive) { ZBWiiTheme::Serialize(archive); }
void ZBWiiConstructionRoom::PostLoad() { ZBWiiTheme::PostLoad(); }
void ZBWiiConstructionRoom::Tick(float dt, FInputDevice* input, uint32_t renderStep) {
    ZBWiiTheme::Tick(dt, input, renderStep);
}
void ZBWiiConstructionRoom::Spawned() { ZBWiiTheme::Spawned(); }
void ZBWiiConstructionRoom::Destroyed() { ZBWiiTheme::Destroyed(); }
void ZBWiiConstructionRoom::Start() { ZBWiiTheme::Start(); }
void ZBWiiConstructionRoom::Stop() { ZBWiiTheme::Stop(); }
void ZBWiiConstructionRoom::CleanUp() { ZBWiiTheme::CleanUp(); }

void ZBWiiConstructionRoom::EventJobDone(FObject* sender, void* arguments) {
    RaiseEntityFlags(zbwiiconstructionroom::kShown);
    ApplyEnvironment(zbwiiconstructionroom::kEnvironment);
    ZBWiiTheme::EventJobDone(sender, arguments);
}
