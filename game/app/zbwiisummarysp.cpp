/*
 * Works out the score of a finished single-player or editor level and stores it in the profile if
 * it beats the previous one. Init takes the counts from its caller and then follows one of two
 * paths, which supply the maximum score, the previous score and the record's indices. The total is
 * computed last, since the time class it includes comes from the single-player path. SyncScore
 * relies on those results and so belongs after Init.
 */
#include "game/app/zbwiisummarysp.h"

#include <algorithm>
#include <cstdint>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/configini.h"
#include "engine/system/strfn.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"

FIMPLEMENT_CLASS(ZBWiiSummarySP, FObject)

namespace zbwiisummarysp {

int32_t ClampBonus(int bonus) { return std::clamp<int32_t>(bonus, 0, ZBWiiSummarySP::MAX_BONUS); }

// The score of the four counts, kept within what the record holds: a bin
// count from a damaged level cannot wrap it round.
int32_t Score(int64_t bonus, int64_t timeClass, int64_t result, int64_t saved) {
    // Added and multiplied in 64 bits, so large counts do not overflow before the clamp brings the
    // total into range.
    const int64_t total = (bonus + timeClass + result + saved) * ZBWiiSummarySP::POINTS;
    return int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

// The level's best score in the profile; 0 for a level it does not have.
int32_t PreviousScore(ZBWiiProfile* profile, int pack, int chapter, int level) {
    if (!profile) return 0;
    FLocked locked(profile->GetMutex());
    const ZBWiiProfile::LevelProgress* progress = profile->GetLevelProgress(pack, chapter, level);
    return progress ? int32_t(progress->Score) : 0;
}

}  // namespace zbwiisummarysp

ZBWiiSummarySP::ZBWiiSummarySP()
    : m_MaxScore(0),
      m_Result(0),
      m_SavedParts(0),
      m_Bonus(0),
      m_TimeClass(0),
      m_TotalScore(0),
      m_PreviousScore(0),
      m_Chapter(-1),
      m_Level(-1),
      m_Pack(-1) {}

void ZBWiiSummarySP::Init(ZBWiiGame* game, int result, int bonus, int saved, float time, int editor) {
    m_Result = result;
    m_SavedParts = saved;
    m_Bonus = zbwiisummarysp::ClampBonus(bonus);
    // Reset first because the editor path does not set it: an editor level earns nothing for its
    // time.
    m_TimeClass = 0;
    if (editor) {
        InitEditor(game);
    } else {
        InitSinglePlayer(game, time);
    }
    m_TotalScore = zbwiisummarysp::Score(m_Bonus, m_TimeClass, m_Result, m_SavedParts);
}

void ZBWiiSummarySP::InitSinglePlayer(ZBWiiGame* game, float time) {
    ZBWiiProfile* profile = game ? game->GetActiveProfile() : nullptr;
    ZBWiiLevelSlotInfo* info = game ? game->GetCurrentLevelSlotInfo() : nullptr;
    // The limits stay at 0 when the settings are missing, so a positive time then falls into class
    // 0.
    float perfectTime = 0.0f;
    float bonusTime = 0.0f;
    if (info) {
        // Chapter and level together name the section: chapter 2, level 3 reads section 23, and
        // chapter 0, level 7 reads section 07, padded to two digits.
        const int64_t number = int64_t(info->chapterIndex) * 10 + info->levelIndex;
        FConfigINI* levels = game->GetLevelsConfig();
        // The number is built in 64 bits and checked here, so narrowing it to int for the section
        // name keeps its value.
        if (levels && number >= INT32_MIN && number <= INT32_MAX) {
            wchar_t section[SECTION_CHARACTERS];
            FtStrPrintFW(section, SECTION_CHARACTERS, L"%02d", int(number));
            levels->GetInt(section, L"maxscore", &m_MaxScore, nullptr);
            levels->GetFloat(section, L"perfecttime", &perfectTime, nullptr);
            levels->GetFloat(section, L"bonustime", &bonusTime, nullptr);
        }
    }
    // A time that is no number solves nothing quickly.
    if (time <= perfectTime) {
        // With a perfect time of 30 and a bonus time of 60, a time of 25 gives class 2, 45 gives
        // class 1 and 61 leaves 0.
        m_TimeClass = 2;
    } else if (time >= perfectTime && time <= bonusTime) {
        m_TimeClass = 1;
    }
    // By now the maximum score and the time class are set, so without a profile only the indices
    // stay at -1 and the previous score at 0.
    if (!profile || !info) return;
    m_Pack = PACK_SINGLE_PLAYER;
    m_Chapter = info->chapterIndex;
    m_Level = info->levelIndex;
    m_PreviousScore = zbwiisummarysp::PreviousScore(profile, m_Pack, m_Chapter, m_Level);
}

void ZBWiiSummarySP::InitEditor(ZBWiiGame* game) {
    int32_t bonusObjects = 0;
    FLevel* level = game ? game->GetLevel() : nullptr;
    FClass* bonusClass = FClass::StaticFindClass("ZBWiiBonusObject");
    // A missing level or class skips the loop, and the maximum is then 1.
    for (int i = 0; level && bonusClass && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        // Entities with no flags set at all are passed over as well as destroyed ones.
        if (!entity || !entity->GetEntityFlags() || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        if (entity->IsKindOf(bonusClass) && bonusObjects < MAX_BONUS) bonusObjects++;
    }
    // The count stops at MAX_BONUS, the same limit Init puts on the bonus collected. Three objects
    // give a maximum of 4.
    m_MaxScore = bonusObjects + 1;
    ZBWiiProfile* profile = game ? game->GetActiveProfile() : nullptr;
    ZBWiiMode* mode = game ? game->GetCurrentMode() : nullptr;
    VURorAvuveDezi* info = mode ? mode->GetLevelInfo() : nullptr;
    if (!profile || !info) return;
    m_Pack = PACK_EDITOR;
    m_Chapter = 0;
    m_Level = info->GetLevelSlot();
    m_PreviousScore = zbwiisummarysp::PreviousScore(profile, m_Pack, m_Chapter, m_Level);
}

void ZBWiiSummarySP::SyncScore(ZBWiiProfile* profile) {
    // An equal or lower score leaves the record alone, so the stored best cannot go down.
    if (!profile || m_PreviousScore >= m_TotalScore) return;
    {
        FLocked locked(profile->GetMutex());
        ZBWiiProfile::LevelProgress* progress = profile->GetLevelProgress(m_Pack, m_Chapter, m_Level);
        // Without a record nothing was stored, so the changed flag below is not raised either.
        if (!progress) return;
        // A score beyond the record's 16 bits is kept at its largest, never wrapped to a smaller one.
        progress->Score = uint16_t(std::min<int32_t>(m_TotalScore, UINT16_MAX));
    }
    // Raised after the lock's block has ended, and only when a new score was written.
    profile->RaiseStateFlags(ZBWiiProfile::STATE_PROGRESS_CHANGED);
}
