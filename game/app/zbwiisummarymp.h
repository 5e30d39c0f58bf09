// The result of a multiplayer level, made when the level ends and handed to
// the multiplayer summary screen: the four seats ranked by the level's
// scoring rule, with places 1 to 4 where equal scores share a place (1, 1,
// 2, 3). The level's settings choose the rule: the winner (the lowest seat
// among those that reached the goal) first and the others by ascending or
// descending score, or everyone by ascending or descending score. Empty
// seats always come last and still get places. With two or more players
// taking part, the active profile's win streak (the seat that came first
// and how often in a row) is kept and the streak award is tested.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"

class ZBWiiGame;
class ZBWiiProfile;

class ZBWiiSummaryMP : public FObject {
    FDECLARE_CLASS(ZBWiiSummaryMP, FObject)

public:
    // One seat's line.
    struct PlayerData {
        int32_t Player;    // the seat, -1 for an empty one
        int32_t Score;     // 0 for an empty seat
        int32_t Place;     // 1 to 4 once ranked, -1 before
        uint8_t MiiID[8];  // zero for an empty seat
    };
    // What GetInfoValue1 fills.
    struct InfoValue {
        int32_t Kind;
        int32_t Value;
    };
    // Ranking kinds.
    enum RANKING : uint8_t {
        RANK_WINNER_ASCENDING = 1,
        RANK_WINNER_DESCENDING = 2,
        RANK_ASCENDING = 3,
        RANK_DESCENDING = 4,
    };
    static constexpr int SEAT_COUNT = 4;
    // The profile's progress pack of the multiplayer sets.
    static constexpr int32_t PACK_MULTIPLAYER = 1;
    // The award of a long win streak.
    static constexpr int STREAK_AWARD = 7;
    // The level settings' bits that choose the ranking.
    static constexpr uint32_t FLAG_EVERYONE = 0x10;
    static constexpr uint32_t FLAG_DESCENDING = 0x20;

    // No entries, the level's indices -1.
    ZBWiiSummaryMP();

    // Ranks the seats of the game's players. editor 0: the level of the
    // game's current slot info, the win streak kept; nonzero: the profile
    // slot the current mode's level came from. Without an active profile,
    // or without the slot info (the level info for the editor), the level's
    // indices stay -1, the previous score 0 and the streak untouched. A seat
    // outside 0 to 3 is left out.
    void Init(ZBWiiGame* game, int result, uint32_t mask, float time, int editor);
    // As the single-player summary's: the score when it beats the previous one.
    void SyncScore(ZBWiiProfile* profile);
    // Kind 2 and the score of the entry; value 0 for an index outside the four.
    void GetInfoValue1(int index, InfoValue* out) const;

    // The order of two entries for FtQuickSort: empty ones last, then by
    // ascending (A) or descending (D) score.
    static int StaticSortScoreA(const void* a, const void* b, void* context);
    static int StaticSortScoreD(const void* a, const void* b, void* context);
    // The ranking kind of a level's settings word.
    static uint8_t StaticRankingKind(uint32_t levelFlags);

    int32_t GetResult() const { return m_Result; }
    uint32_t GetPlayersMask() const { return m_PlayersMask; }
    int32_t GetScore() const { return m_Score; }
    int32_t GetPreviousScore() const { return m_PreviousScore; }
    float GetLevelTime() const { return m_LevelTime; }
    int32_t GetChapter() const { return m_Chapter; }
    int32_t GetLevel() const { return m_Level; }
    int32_t GetPack() const { return m_Pack; }
    const FTArray<PlayerData>& GetPlayers() const { return m_aPlayers; }
    uint8_t GetRankingKind() const { return m_RankingKind; }

    static void StaticInitClass() {}

private:
    // Sorts the entries and gives them their places by the kind and the mask.
    void Rank(uint32_t mask);
    // The streak of first places in the active profile, and its award.
    void KeepStreak(ZBWiiGame* game, ZBWiiProfile* profile);

    // Fields in order.
    int32_t m_Result;
    uint32_t m_PlayersMask;
    int32_t m_Score;
    int32_t m_PreviousScore;
    float m_LevelTime;
    int32_t m_Chapter;
    int32_t m_Level;
    int32_t m_Pack;
    FTArray<PlayerData> m_aPlayers;
    uint8_t m_RankingKind;
};
