/*
 * Requests one room model and one sign model and leaves the rest to the theme base. The
 * constructor queues both on the job and registers EventJobDone, which hands the room's
 * environment to BuildRoom.
 */
#include "game/themes/zbwiiconstructionroom.h"

#include "engine/core/class.h"
#include "game/app/zbwiigame.h"

FIMPLEMENT_CLASS(ZBWiiConstructionRoom, ZBWiiTheme)

namespace zbwiiconstructionroom {
const ZBWiiTheme::Environment kEnvironment = {ZBWiiConstructionRoom::THEME,
                                              1000.0f,
                                              4000.0f,
                                              {0.5f, 0.8f, 1.0f, 1.0f},
                                              {0.5f, 0.5f, 0.5f, 1.0f},
                                              {1.0f, 1.0f, 1.0f, 1.0f}};
}  // namespace zbwiiconstructionroom

ZBWiiConstructionRoom::ZBWiiConstructionRoom() : ZBWiiConstructionRoom(ZBWiiGame::StaticGetThemeJob()) {}

ZBWiiConstructionRoom::ZBWiiConstructionRoom(FObjectLoader::Job* job) : ZBWiiTheme(job) {
    // Held back until the load is done, so no tick meets a room whose models are still on their
    // way.
    ClearEntityFlags(FLAG_CONSTRUCTED | FLAG_TICKABLE);
    // Without a job nothing is requested and no callback is registered.
    if (!job) return;
    job->LoadResource("ConstructionRoom", "ConstructionRoomModel", reinterpret_cast<FObject**>(GetModelHandle()));
    job->LoadResource("ConstructionRoom", "ConstructionRoomSignModel", GetSignModelSlot());
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiConstructionRoom::EventJobDone));
}

ZBWiiConstructionRoom::~ZBWiiConstructionRoom() {}

ZBWII_IMPLEMENT_CHAINED_THEME_SLOTS(ZBWiiConstructionRoom)

void ZBWiiConstructionRoom::EventJobDone(FObject* sender, void* arguments) {
    BuildRoom(zbwiiconstructionroom::kEnvironment, sender, arguments);
}
