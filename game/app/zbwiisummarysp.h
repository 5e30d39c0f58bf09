// The result of a level of the single-player mode or of the editor, made
// when the level ends and handed to the summary screen: whether the level
// was solved, the parts left in the bin, the bonus objects collected, how
// quickly it was solved, the score all that earns (12 points for each) and
// the best score the active profile held for the level before. The screen
// shows it and writes a better score into the profile with SyncScore.
//
// A single-player level reads its maximum score and its two times from the
// levels configuration, the section named "%02d" of chapter x 10 + level:
// "maxscore", "perfecttime" (a solution within it earns 2) and "bonustime"
// (within it 1). An editor level's maximum score is its bonus objects (at
// most 8) plus 1; its time earns nothing.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class ZBWiiGame;
class ZBWiiProfile;

class ZBWiiSummarySP : public FObject {
    FDECLARE_CLASS(ZBWiiSummarySP, FObject)

public:
    // Points for each unit of the result, the saved parts, the bonus and the time class.
    static constexpr int32_t POINTS = 12;
    // Bonus objects count up to this many.
    static constexpr int32_t MAX_BONUS = 8;
    // Progress packs of the profile.
    enum PACK : int32_t { PACK_SINGLE_PLAYER = 0, PACK_EDITOR = 2 };
    // The levels configuration's section names are this many characters at most.
    static constexpr int SECTION_CHARACTERS = 128;

    // Everything 0, the level's indices -1.
    ZBWiiSummarySP();

    // Fills the record for the game's active profile. editor 0: the level
    // of the game's current slot info; nonzero: the profile slot the
    // current mode's level came from. Without an active profile, or without
    // the slot info (the level info for the editor), the level's indices
    // stay -1 and the previous score 0: the record keeps the run's score but
    // names no level to store it in.
    void Init(ZBWiiGame* game, int result, int bonus, int saved, float time, int editor);
    // Stores the total score as the level's best in the profile when it
    // beats the previous score (raising the profile's progress-changed
    // flag); nothing for a null profile or a level the profile does not have.
    void SyncScore(ZBWiiProfile* profile);

    int32_t GetMaxScore() const { return m_MaxScore; }
    int32_t GetResult() const { return m_Result; }
    int32_t GetSavedParts() const { return m_SavedParts; }
    int32_t GetBonus() const { return m_Bonus; }
    int32_t GetTimeClass() const { return m_TimeClass; }
    int32_t GetTotalScore() const { return m_TotalScore; }
    int32_t GetPreviousScore() const { return m_PreviousScore; }
    int32_t GetChapter() const { return m_Chapter; }
    int32_t GetLevel() const { return m_Level; }
    int32_t GetPack() const { return m_Pack; }

    static void StaticInitClass() {}

private:
    void InitSinglePlayer(ZBWiiGame* game, float time);
    void InitEditor(ZBWiiGame* game);

    // Fields in order.
    int32_t m_MaxScore;
    int32_t m_Result;
    int32_t m_SavedParts;
    int32_t m_Bonus;
    int32_t m_TimeClass;
    int32_t m_TotalScore;
    int32_t m_PreviousScore;
    int32_t m_Chapter;
    int32_t m_Level;
    int32_t m_Pack;
};
