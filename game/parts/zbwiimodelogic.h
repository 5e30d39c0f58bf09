// The shared toolbox every game mode carries as its second base, next to
// its object base: the back pointer to the game, the loaded level's info
// and the budget flags, and the operations a mode may replace (the picking
// ray, the removal of a part, the next level). The game reaches its current
// mode through this interface. Picking, placing, connecting and the
// feedback sounds are still missing: the base answers neutrally (a ray
// along +z from the origin, no part removed, the current level as next).
#pragma once

#include <cstdint>

#include "engine/math/ray.h"
#include "engine/math/vector2.h"

class FObject;
class ZBWiiGame;
class ZBWiiPart;
class ZBWiiUserData;

class ZBWiiModeLogic {
public:
    // The numbers of the current level in, those of the next level out.
    struct NextLevelDesc {
        int32_t CurrentChapter;
        int32_t CurrentLevel;
        int32_t NextChapter;
        int32_t NextLevel;
    };

    ZBWiiModeLogic();
    virtual ~ZBWiiModeLogic();
    ZBWiiModeLogic(const ZBWiiModeLogic&) = delete;
    ZBWiiModeLogic& operator=(const ZBWiiModeLogic&) = delete;

    // The picking ray through a pointer position.
    virtual FRay GetCursorRay(const FVector2& cursor) const;
    // Takes a part out of the level for a player; nothing here.
    virtual void DestroyPart(ZBWiiPart* part, ZBWiiUserData* userData);
    // Fills the next level's numbers (the current ones here); 1.
    virtual int GetNextLevel(NextLevelDesc* desc);

    // Keeps a counted reference to the game (the previous one released).
    void Init(ZBWiiGame* game);
    // Releases the level info and the game.
    void Exit();
    // Keeps a counted reference to the loaded level's info entity.
    void SetLevelInfo(FObject* levelInfo);
    void ReleaseLevelInfo();

    ZBWiiGame* GetGame() const { return m_pGame; }
    FObject* GetLevelInfo() const { return m_pLevelInfo; }
    int32_t GetBudgetChecked() const { return m_BudgetChecked; }
    void SetBudgetChecked(int32_t checked) { m_BudgetChecked = checked ? 1 : 0; }
    int32_t GetBudgetRefresh() const { return m_BudgetRefresh; }
    void SetBudgetRefresh(int32_t refresh) { m_BudgetRefresh = refresh ? 1 : 0; }

    // Releases the game reference and clears it (the mode's Exit does this
    // before the logic's own Exit).
    void ReleaseGame();

protected:
    ZBWiiGame* m_pGame;       // counted
    FObject* m_pLevelInfo;    // counted
    int32_t m_BudgetChecked;  // 0 or 1
    int32_t m_BudgetRefresh;  // 0 or 1
};
