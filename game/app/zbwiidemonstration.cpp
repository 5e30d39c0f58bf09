/*
 * Prepares a part's demonstration from its class alone, keeping no state between calls. One
 * function turns the class name into a level path and hands the game a load request; the other
 * looks the class up in the parts catalogue and feeds its gestures to the remote model. Neither
 * calls the other, so a refused level path does not by itself keep the remote from being prepared.
 */
#include "game/app/zbwiidemonstration.h"

#include "engine/core/class.h"
#include "engine/system/str.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiipartsinfo.h"
#include "game/parts/zbwiiremote.h"
#include "game/tutorials/zbwiihelpmodedata.h"

bool ZBWiiDemonstration::StaticLoadLevel(ZBWiiGame* game, FClass* partClass) {
    if (!game || !partClass) return false;
    wchar_t path[64];
    // The size passed is a count of characters, 64, not of bytes, since wchar_t is wider than one
    // byte.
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

void ZBWiiDemonstration::StaticStartRemote(ZBWiiGame* game, FClass* partClass) {
    ZBWiiRemote* remote = game ? game->GetRemoteModel() : nullptr;
    if (!remote) return;
    remote->Reset();
    // The gestures of the class's demonstration data, the "TestBoxData" of
    // its description in the parts catalogue, by name and in their order;
    // without such data the model stays reset and hidden.
    ZBWiiPartsInfo* catalogue = game->GetPartsInfo();
    if (!catalogue || !partClass) return;
    for (int i = 0; i < catalogue->GetPartDescriptionCount(); i++) {
        if (catalogue->GetClass(i) != partClass) continue;
        const ZBWiiPartDescription* description = catalogue->GetDescription(i);
        FObject* data = description ? description->TestBoxData : nullptr;
        // The first entry of the class decides, so unusable data ends the search; the kind check
        // also makes the cast below valid.
        if (!data || !data->IsKindOf(ZBWiiHelpModeData::StaticGetClass())) return;
        const ZBWiiHelpModeData* gestures = static_cast<const ZBWiiHelpModeData*>(data);
        for (int g = 0; g < gestures->GetAnimationCount(); g++) remote->AddAnimation(gestures->GetAnimation(g));
        remote->SetVisible(1);
        return;
    }
}
