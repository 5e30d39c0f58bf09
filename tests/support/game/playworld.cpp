/*
 * Builds a play world on top of the part world: in-memory storages are loaded first, then a test
 * play mode is created, initialised, made the game's current mode and subscribed to the level's
 * entity events. The test mode writes some of its calls to a journal and can swap the camera ray
 * for a straight one. Journal and ray switch are function statics shared by the whole process, so
 * the destructor resets both. The helpers then add players, parts with a cost and access to the
 * recording sound device.
 */
#include "support/game/playworld.h"

#include <cmath>

#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/refcount.h"
#include "engine/graphics/camera.h"
#include "engine/sound/sample.h"
#include "engine/core/storage.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/parts/zbwiimodelogic.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/game/userdouble.h"
#include "support/modules/testdevices.h"
#include "support/storagebuilder.h"

// The mode is constructed in memory that ZBWiiPlayMode's operator new provides, so a field added
// to TestPlayMode would not fit. State it needs goes into statics, as the journal and the pointer
// switch do.
static_assert(sizeof(TestPlayMode) == sizeof(ZBWiiPlayMode), "made through the play mode's class");

std::vector<std::string>& PlayModeJournal() {
    static std::vector<std::string> calls;
    return calls;
}

void TestPlayMode::StartTaskContext() { PlayModeJournal().push_back("StartTaskContext"); }

// The name is journalled before the entity is destroyed, while the part can still be read. A part
// in no level is only journalled, and data may be null.
void TestPlayMode::DestroyPart(ZBWiiPart* part, ZBWiiUserData* data) {
    PlayModeJournal().push_back(std::string("DestroyPart ") + static_cast<const char*>(part->GetName()));
    if (data) data->SetUserState(0);
    if (FLevel* level = part->GetLevel()) level->DestroyEntity(part, 0);
}

bool& TestPlayMode::DirectPointer() {
    static bool direct = false;
    return direct;
}

// With the switch on, a finite cursor is taken as world x and y: (3, 4) gives a ray from (3, 4,
// -10) along +z that meets the plane z = 0 at (3, 4). NaN or infinite cursors still go to the play
// mode's own code.
FRay TestPlayMode::GetCursorRay(const FVector2& cursor, bool* valid) const {
    if (!DirectPointer() || !std::isfinite(cursor.x) || !std::isfinite(cursor.y)) {
        return ZBWiiPlayMode::GetCursorRay(cursor, valid);
    }
    if (valid) *valid = true;
    return FRay(FVector3(cursor.x, cursor.y, -10.0f), FVector3(0.0f, 0.0f, 1.0f));
}

// The game's own renderer, whose flags dim the scene.
PlayWorld::PlayWorld(const std::string& extraIni) : PartWorld("[Game]\nRenderer = ZBWiiRenderer\n" + extraIni) {
    // The journal outlives a world, so entries made before this one are dropped.
    PlayModeJournal().clear();
    {
        StorageBuilder sounds("UISounds");
        for (const char* name : ZBWiiModeLogic::kSampleNames) sounds.Add<FSample>(name);
        sounds.Add<FSample>("LevelCompleteSample");
        sounds.Add<FSample>("LevelFailSample");
        harness->files->Add(L"UI/uisounds.ovs", sounds.Build());
        StorageBuilder ui("UI");
        ui.Add<FCamera>("TestBoxCamera");
        harness->files->Add(L"UI/ui.ovs", ui.Build());
    }
    // The files must have been added above, since loading looks them up by these paths.
    FStorage::StaticLoadStorage(L"UI/uisounds.ovs", 1, 0);
    FStorage::StaticLoadStorage(L"UI/ui.ovs", 1, 0);
    mode = static_cast<TestPlayMode*>(
        ::new (ZBWiiPlayMode::operator new(0, game, FName::NONE, FName::NONE, 0)) TestPlayMode());
    mode->Init(game, 0);
    game->InstallCurrentMode(mode);
    // The mode switch makes the play mode follow its level's entity events.
    level->AddEventHandler(FLevel::EventIDPreDestroyEntity, mode,
                           static_cast<FObject::HANDLER>(&ZBWiiPlayMode::EventPreDestroyEntity));
    level->AddEventHandler(FLevel::EventIDEntityDestroyed, mode,
                           static_cast<FObject::HANDLER>(&ZBWiiPlayMode::EventEntityDestroyed));
}

PlayWorld::~PlayWorld() {
    // This body runs before PartWorld's destructor. The handlers come off and the game lets go of
    // the mode before Release, so neither is left calling a mode that is gone.
    DetachUserData();
    if (level) {
        level->RemoveEventHandler(FLevel::EventIDPreDestroyEntity, mode,
                                  static_cast<FObject::HANDLER>(&ZBWiiPlayMode::EventPreDestroyEntity));
        level->RemoveEventHandler(FLevel::EventIDEntityDestroyed, mode,
                                  static_cast<FObject::HANDLER>(&ZBWiiPlayMode::EventEntityDestroyed));
    }
    game->InstallCurrentMode(nullptr);
    mode->Exit();
    mode->Release();
    PlayModeJournal().clear();
    TestPlayMode::DirectPointer() = false;
}

ZBWiiUserData* PlayWorld::Player(int index) {
    ZBWiiUserData* data = AttachUserData(game, index);
    if (!data) return nullptr;
    data->SetPlayerNumber(index);
    data->GetUser()->SetUserState(3);
    return data;
}

ZBWiiTestPart* PlayWorld::SpawnCosting(const char* name, const FVector2& position, int32_t cost) {
    ZBWiiTestPart* part = Spawn(name, position);
    ZBWiiPartDescription* description =
        new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiPartDescription();
    description->Cost = cost;
    part->SetDescription(description);
    // Gives up the reference held since new; description is not to be used here afterwards.
    description->Release();
    return part;
}

// Null both without a device and for one of another class; the kind check is what makes the
// static_cast valid.
FTestSoundDevice* PlayWorld::Sound() {
    FSoundDevice* device = game->GetMainViewport()->GetSoundDevice();
    return device && device->IsKindOf(FTestSoundDevice::StaticGetClass()) ? static_cast<FTestSoundDevice*>(device)
                                                                          : nullptr;
}
