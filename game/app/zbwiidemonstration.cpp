#include "game/app/zbwiidemonstration.h"

#include "engine/core/class.h"
#include "engine/system/str.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiiremote.h"

bool ZBWiiDemonstration::StaticLoadLevel(ZBWiiGame* game, FClass* partClass) {
    if (!game || !partClass) return false;
    wchar_t path[64];
    if (!ZBWiiPlayMode::StaticDemonstrationPath(static_cast<const char*>(partClass->GetName()), path,
                                                sizeof(path) / sizeof(path[0]))) {
        return false;
    }
    ZBWiiGame::LoadLevelInfo request;
    request.Path = FString(path);
    request.Group = 0;
    request.Level = 0;
    request.PlayerCount = -1;
    request.HelpClass = partClass;
    request.ModeId = 0;
    request.LastContextId = 0;
    request.Tutorial = 0;
    game->LoadLevel(&request);
    return true;
}

void ZBWiiDemonstration::StaticStartRemote(ZBWiiGame* game, FClass*) {
    ZBWiiRemote* remote = game ? game->GetRemoteModel() : nullptr;
    if (!remote) return;
    remote->Reset();
    // The gestures of the class's demonstration data (the "TestBoxData" of
    // its description in the game's parts catalogue) go to the remote model
    // here, by name and in their order, and the model is then shown, once
    // the demonstration data has its class. Until then the model stays
    // reset and hidden.
}
