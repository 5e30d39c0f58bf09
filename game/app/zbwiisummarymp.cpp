/*
 * Turns the end of a multiplayer level into a ranked table of four seats and keeps the winning
 * streak in the profile. Init first fills the table by seat number, then sorts it and deals out
 * places, and last records the streak, which reads the winner from the first entry and so needs
 * the ranking done. After that, an index into the table is a rank and no longer a seat. Access to
 * the user list and to the profile's records takes place under their locks.
 */
#include "game/app/zbwiisummarymp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/system/util.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiuserdata.h"

FIMPLEMENT_CLASS(ZBWiiSummaryMP, FObject)

namespace zbwiisummarymp {

using PlayerData = ZBWiiSummaryMP::PlayerData;

// A seat number of -1 is what marks an entry as empty; a score of 0 does not, since a real player
// can have it.
PlayerData EmptySeat() {
    PlayerData empty;
    empty.Player = -1;
    empty.Score = 0;
    empty.Place = -1;
    std::memset(empty.MiiID, 0, sizeof(empty.MiiID));
    return empty;
}

bool IsEmpty(const PlayerData& entry) { return entry.Player == -1; }

// Empty entries last; otherwise the sign of the scores' order (compared,
// not subtracted, so that far-apart scores cannot overflow).
int Compare(const void* a, const void* b, bool descending) {
    const PlayerData& first = *static_cast<const PlayerData*>(a);
    const PlayerData& second = *static_cast<const PlayerData*>(b);
    // Settled before any score is compared, so empty entries go last in both directions. Two empty
    // ones count as equal, which keeps the order consistent for the sort.
    if (IsEmpty(first) || IsEmpty(second)) return IsEmpty(first) == IsEmpty(second) ? 0 : (IsEmpty(first) ? 1 : -1);
    // Descending order swaps the two scores. For 50 against 80, x becomes 80 and y 50, the result
    // is 1, and 80 is sorted to the front.
    const int32_t x = descending ? second.Score : first.Score;
    const int32_t y = descending ? first.Score : second.Score;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Whether an entry ranks strictly below the one before it.
bool Worse(const PlayerData& entry, const PlayerData& before, bool descending) {
    // An empty entry counts as worse even than another empty one, so empty seats do not share a
    // place: 80, 80, empty, empty gives 1, 1, 2, 3.
    if (IsEmpty(entry)) return true;
    return descending ? entry.Score < before.Score : entry.Score > before.Score;
}

// The places of entries from first on, the one before first already placed.
void Place(PlayerData* entries, int first, int count, bool descending) {
    // first must be at least 1, because each step reads the entry before it. The entries must also
    // be sorted, as only neighbours are compared: descending scores 90, 70, 70, 40 give places 1,
    // 2, 2, 3.
    for (int i = first; i < count; i++) {
        entries[i].Place = entries[i - 1].Place + (Worse(entries[i], entries[i - 1], descending) ? 1 : 0);
    }
}

int32_t PreviousScore(ZBWiiProfile* profile, int pack, int chapter, int level) {
    if (!profile) return 0;
    // The record is reached through a pointer into the profile, so the lock is held until the
    // score has been copied out.
    FLocked locked(profile->GetMutex());
    const ZBWiiProfile::LevelProgress* progress = profile->GetLevelProgress(pack, chapter, level);
    return progress ? int32_t(progress->Score) : 0;
}

}  // namespace zbwiisummarymp

ZBWiiSummaryMP::ZBWiiSummaryMP()
    : m_Result(0),
      m_PlayersMask(0),
      m_Score(0),
      m_PreviousScore(0),
      m_LevelTime(0.0f),
      m_Chapter(-1),
      m_Level(-1),
      m_Pack(-1),
      m_RankingKind(0) {}

uint8_t ZBWiiSummaryMP::StaticRankingKind(uint32_t levelFlags) {
    // Two independent bits make four kinds: neither gives winner first and ascending, 0x20 winner
    // first and descending, 0x10 everyone ascending, 0x30 everyone descending.
    const bool everyone = (levelFlags & FLAG_EVERYONE) != 0;
    const bool descending = (levelFlags & FLAG_DESCENDING) != 0;
    if (everyone) return descending ? RANK_DESCENDING : RANK_ASCENDING;
    return descending ? RANK_WINNER_DESCENDING : RANK_WINNER_ASCENDING;
}

int ZBWiiSummaryMP::StaticSortScoreA(const void* a, const void* b, void*) { return zbwiisummarymp::Compare(a, b, false); }

int ZBWiiSummaryMP::StaticSortScoreD(const void* a, const void* b, void*) { return zbwiisummarymp::Compare(a, b, true); }

void ZBWiiSummaryMP::Init(ZBWiiGame* game, int result, uint32_t mask, float time, int editor) {
    m_LevelTime = time;
    ZBWiiProfile* profile = game ? game->GetActiveProfile() : nullptr;
    ZBWiiMode* mode = game ? game->GetCurrentMode() : nullptr;
    VURorAvuveDezi* info = mode ? mode->GetLevelInfo() : nullptr;
    ZBWiiLevelSlotInfo* slot = game ? game->GetCurrentLevelSlotInfo() : nullptr;
    // A level without settings ranks the winner first, the others by ascending score.
    m_RankingKind = StaticRankingKind(info ? info->GetLevelFlags() : 0);
    // named also guards the pointers below: it is true only when the one that is read, info for
    // the editor or slot otherwise, is not null.
    const bool named = profile && (editor ? info != nullptr : slot != nullptr);
    if (named) {
        m_Pack = PACK_MULTIPLAYER;
        m_Chapter = editor ? 0 : slot->chapterIndex;
        m_Level = editor ? info->GetLevelSlot() : slot->levelIndex;
        m_PreviousScore = zbwiisummarymp::PreviousScore(profile, m_Pack, m_Chapter, m_Level);
    }
    m_Result = result;
    m_PlayersMask = mask;
    m_aPlayers.Empty(SEAT_COUNT);
    // All four entries exist before any user is looked at, so a seat number can index the table
    // directly and seats without a user remain empty.
    for (int i = 0; i < SEAT_COUNT; i++) m_aPlayers.PushBack(zbwiisummarymp::EmptySeat());
    if (FUserManager* users = FtGetUserManager()) {
        FLocked locked(users);
        for (int i = 0; i < users->GetUserCount(); i++) {
            FUser* user = users->GetUser(i);
            FObject* object = user ? user->GetUserData() : nullptr;
            if (!object || !object->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
            const ZBWiiUserData* data = static_cast<const ZBWiiUserData*>(object);
            const int32_t seat = data->GetPlayerNumber();
            // Leaves out users with no seat, such as those numbered -1, and keeps the index inside
            // the table.
            if (seat < 0 || seat >= SEAT_COUNT) continue;
            PlayerData& entry = m_aPlayers[seat];
            entry.Player = seat;
            entry.Score = data->GetScore();
            std::memcpy(entry.MiiID, data->GetMiiID(), sizeof(entry.MiiID));
        }
    }
    Rank(mask);
    // Has to follow Rank. A level from the editor does not count towards the streak.
    if (!editor && named) KeepStreak(game, profile);
}

void ZBWiiSummaryMP::Rank(uint32_t mask) {
    using namespace zbwiisummarymp;
    PlayerData* entries = &m_aPlayers[0];
    const bool descending = m_RankingKind == RANK_WINNER_DESCENDING || m_RankingKind == RANK_DESCENDING;
    auto compare = descending ? &StaticSortScoreD : &StaticSortScoreA;
    int winner = -1;
    // Finds the lowest set bit among the four seats: mask 0b1010 gives seat 1. This works only
    // before the sort, while an entry's index is still its seat.
    for (int seat = 0; seat < SEAT_COUNT && winner < 0; seat++) {
        if (mask & (1u << seat)) winner = seat;
    }
    const bool winnerFirst = m_RankingKind == RANK_WINNER_ASCENDING || m_RankingKind == RANK_WINNER_DESCENDING;
    // When no seat in the mask reached the goal there is no winner to put in front, and everyone
    // is ranked by score instead.
    if (winnerFirst && winner >= 0) {
        PlayerData first = entries[winner];
        // Moves the winner to the front without losing an entry. For winner 2, entries 1 and 0
        // move to 2 and 1, and the saved copy goes to 0. Only the remaining three are sorted
        // afterwards.
        for (int i = winner; i > 0; i--) entries[i] = entries[i - 1];
        entries[0] = first;
        FtQuickSort(entries + 1, SEAT_COUNT - 1, sizeof(PlayerData), compare, nullptr);
        entries[0].Place = 1;
        // Second place is fixed rather than compared, because the winner leads by reaching the
        // goal: an equal or better score behind does not share first place.
        entries[1].Place = 2;
        Place(entries, 2, SEAT_COUNT, descending);
        return;
    }
    FtQuickSort(entries, SEAT_COUNT, sizeof(PlayerData), compare, nullptr);
    entries[0].Place = 1;
    Place(entries, 1, SEAT_COUNT, descending);
}

void ZBWiiSummaryMP::KeepStreak(ZBWiiGame* game, ZBWiiProfile* profile) {
    int taking = 0;
    if (FUserManager* users = FtGetUserManager()) {
        FLocked locked(users);
        for (int i = 0; i < users->GetUserCount(); i++) {
            FUser* user = users->GetUser(i);
            FObject* object = user ? user->GetUserData() : nullptr;
            // Only users in state 3 are counted, so somebody who merely watches does not turn a
            // game alone into a contest.
            if (!object || !object->IsKindOf(ZBWiiUserData::StaticGetClass()) || user->GetUserState() != 3) continue;
            if (static_cast<ZBWiiUserData*>(object)->GetPlayerNumber() != -1) taking++;
        }
    }
    if (taking < 2) return;
    {
        FLocked locked(profile->GetMutex());
        const int32_t word = profile->GetVariousProgressValue(ZBWiiProfile::VP_WINNING_STREAK);
        // The stored word holds the winner in its lowest byte and the count in its third, both
        // read as signed bytes. Seat 2 with three wins in a row is 0x00030002.
        const int32_t storedWinner = int8_t(word & 0xFF);
        const int32_t storedCount = int8_t((word >> 16) & 0xFF);
        const int32_t winner = m_aPlayers[0].Player;
        // The count stays within its signed byte, so a long streak never reads as a short one.
        const int32_t count = winner == storedWinner ? std::min(storedCount + 1, int32_t(INT8_MAX)) : 1;
        // The winner is cut to one byte before the count is added above it; otherwise a -1 would
        // set every bit of the word.
        profile->SetVariousProgressValue(ZBWiiProfile::VP_WINNING_STREAK,
                                         int32_t(uint32_t(winner) & 0xFFu) | (count << 16));
    }
    // Tested after the new streak has been stored and the profile's lock released.
    if (ZBWiiAwards* awards = game->GetAwards()) awards->CheckCondition(STREAK_AWARD);
}

void ZBWiiSummaryMP::SyncScore(ZBWiiProfile* profile) {
    if (!profile || m_PreviousScore >= m_Score) return;
    {
        FLocked locked(profile->GetMutex());
        ZBWiiProfile::LevelProgress* progress = profile->GetLevelProgress(m_Pack, m_Chapter, m_Level);
        if (!progress) return;
        progress->Score = uint16_t(std::min<int32_t>(m_Score, UINT16_MAX));
    }
    profile->RaiseStateFlags(ZBWiiProfile::STATE_PROGRESS_CHANGED);
}

void ZBWiiSummaryMP::GetInfoValue1(int index, InfoValue* out) const {
    if (!out) return;
    out->Kind = 2;
    // The index is a position in the ranked table, so 0 gives the score of the seat that came
    // first. Before Init the table is empty and the value is 0.
    out->Value = index >= 0 && index < m_aPlayers.GetCount() ? m_aPlayers[index].Score : 0;
}
