#include "game/parts/zbwiimodelogic.h"

#include "engine/core/object.h"
#include "engine/core/refcount.h"
#include "game/app/zbwiigame.h"

ZBWiiModeLogic::ZBWiiModeLogic() : m_pGame(nullptr), m_pLevelInfo(nullptr), m_BudgetChecked(0), m_BudgetRefresh(0) {}

ZBWiiModeLogic::~ZBWiiModeLogic() {
    FtSafeRelease(m_pLevelInfo);
    FtSafeRelease(m_pGame);
}

FRay ZBWiiModeLogic::GetCursorRay(const FVector2&) const {
    return FRay(FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, 0.0f, 1.0f));
}

void ZBWiiModeLogic::DestroyPart(ZBWiiPart*, ZBWiiUserData*) {}

int ZBWiiModeLogic::GetNextLevel(NextLevelDesc* desc) {
    if (desc) {
        desc->NextChapter = desc->CurrentChapter;
        desc->NextLevel = desc->CurrentLevel;
    }
    return 1;
}

void ZBWiiModeLogic::Init(ZBWiiGame* game) { FtReplaceCounted(m_pGame, game); }

void ZBWiiModeLogic::Exit() {
    FtSafeRelease(m_pLevelInfo);
    FtSafeRelease(m_pGame);
}

void ZBWiiModeLogic::SetLevelInfo(FObject* levelInfo) { FtReplaceCounted(m_pLevelInfo, levelInfo); }

void ZBWiiModeLogic::ReleaseLevelInfo() { FtSafeRelease(m_pLevelInfo); }

void ZBWiiModeLogic::ReleaseGame() { FtSafeRelease(m_pGame); }
