// Steps the suites of the play modes share on a play world: a fresh
// profile's progress, the level info a mode reads, the level seen through
// the camera at rest, a player's pointer at a world place and a button
// event sent to a mode.
#pragma once

#include <cstdint>

#include "engine/app/level.h"
#include "engine/graphics/camera.h"
#include "engine/input/inputmap.h"
#include "engine/math/quaternion.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiplaymode.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"

// The game's profiles made and profile 0 active, its progress three packs
// of which pack holds five chapters of ten levels; null without a profile.
inline ZBWiiProfile* ProfileWithPack(ZBWiiGame* game, int pack) {
    game->InitProfiles();
    game->SetActiveProfile(0);
    ZBWiiProfile* profile = game->GetActiveProfile();
    if (!profile) return nullptr;
    ZBWiiProfile::Data& data = profile->EditData();
    data.Packs.assign(3, ZBWiiProfile::PackProgress());
    data.Packs[pack].Chapters.assign(5, ZBWiiProfile::ChapterProgress());
    for (ZBWiiProfile::ChapterProgress& chapter : data.Packs[pack].Chapters) chapter.Levels.assign(10, {});
    return profile;
}

// A level info spawned into the level, in no level slot.
inline VURorAvuveDezi* SpawnLevelInfo(FLevel* level) {
    FEntity* entity = level->SpawnEntity(VURorAvuveDezi::StaticGetClass(), FName("Info"), nullptr, FVector3(0, 0, 0),
                                         FQuaternion(0, 0, 0, 1), -1);
    auto* info = static_cast<VURorAvuveDezi*>(entity);
    if (info) info->SetLevelSlot(-1);
    return info;
}

// The level is seen through its camera at rest, looking at height 6.
inline void CameraAtRest(FLevel* level) {
    FCamera* camera = level->GetCamera();
    camera->SetEye(ZBWiiPlayMode::kCameraRest);
    camera->SetTarget(FVector3(0.0f, 6.0f, 0.0f));
    camera->SetUp(FVector3(0.0f, 1.0f, 0.0f));
}

// Points the player at a world place through the level's camera.
inline void PointAt(ZBWiiGame* game, ZBWiiUserData* player, float x, float y) {
    player->GetMotionCursor()->SetPosition(game->GetCursorFromWorldPos(FVector3(x, y, 0.0f)));
}

// The mode's handler called with the player's event (its user, device and
// the value).
inline void SendToMode(ZBWiiPlayMode* mode, void (ZBWiiPlayMode::*handler)(FObject*, void*), ZBWiiUserData* player,
                       int32_t value = 0) {
    FInputMap::EventArgs args{};
    args.User = player->GetUser();
    args.DeviceID = player->GetUser()->GetUserIndex();
    args.IntValue = value;
    (mode->*handler)(nullptr, &args);
}
