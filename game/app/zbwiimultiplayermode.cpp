/*
 * Runs a multiplayer level from its task to its summary by layering screens, seat rules and level
 * choice over the base play mode. StartTaskContext shows the task and subscribes to two countdown
 * events: the first opens building, the second sets PLAY_START, and the base HandlePlayMode then
 * starts the level. LevelEnd builds the summary and enters PLAY_ENDED, where HandlePlayMode counts
 * down before it opens the summary screen. Input handlers such as EventSteer and EventMenu test
 * the shared m_PlayState before acting.
 */
#include "game/app/zbwiimultiplayermode.h"

#include <cmath>
#include <cstdint>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiisummarymp.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessagelarge.h"

FIMPLEMENT_CLASS(ZBWiiMultiPlayerMode, ZBWiiPlayMode)

namespace zbwiimultiplayermode {

// kSetsFew also serves IsKnownSet as the full list of sets, so a set added to a shorter table has
// to be added here too; otherwise GetNextLevel would not wrap its level numbers. The order of
// entries is the order in which sets follow each other.
const int32_t kSetsFew[] = {21, 22, 3, 41, 42};
const int32_t kSetsThree[] = {3, 41, 42};
const int32_t kSetsFour[] = {41, 42};

// The level's flags that hand its running to the players.
constexpr uint32_t kLevelPlayFlags = 0x400 | 0x800;
constexpr int32_t kLevelOver = 11;
constexpr uint32_t kCursorJoined = 0xB;
constexpr uint32_t kPartsMenuFirst = 21;

// Only handlers that receive FInputMap::EventArgs may call this, since the type behind the pointer
// is not checked. A non-null result also proves that the arguments and their User are non-null,
// which EventSteer relies on.
ZBWiiUserData* DataOf(void* arguments) {
    const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
    FObject* data = args && args->User ? args->User->GetUserData() : nullptr;
    return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
}

// A pair that is not in the profile's list counts as free, even one that names no real level.
bool IsLocked(const ZBWiiProfile* profile, int set, int level) {
    if (!profile) return false;
    for (const ZBWiiProfile::LockedLevel& locked : profile->GetData().LockedMultiLevels) {
        if (locked.Chapter == set && locked.Level == level) return true;
    }
    return false;
}

bool IsKnownSet(int set) {
    for (int32_t known : kSetsFew) {
        if (known == set) return true;
    }
    return false;
}

}  // namespace zbwiimultiplayermode

ZBWiiMultiPlayerMode::ZBWiiMultiPlayerMode() : m_PlayerCount(0), m_MenuScreen(0) {}

// The result points at a static table, so the caller must not free it, and `count` may be null. It
// is never an empty table, which lets GetNextLevel take a remainder by the count.
const int32_t* ZBWiiMultiPlayerMode::StaticSets(int players, int* count) {
    using namespace zbwiimultiplayermode;
    if (players == 3) {
        if (count) *count = int(sizeof(kSetsThree) / sizeof(kSetsThree[0]));
        return kSetsThree;
    }
    if (players == 4) {
        if (count) *count = int(sizeof(kSetsFour) / sizeof(kSetsFour[0]));
        return kSetsFour;
    }
    if (count) *count = int(sizeof(kSetsFew) / sizeof(kSetsFew[0]));
    return kSetsFew;
}

// Counting down makes the first table that holds the set give the largest player count. Set 41 is
// found at once and returns 4, set 3 is first found for three players, and set 21 for two.
int ZBWiiMultiPlayerMode::StaticMostPlayers(int set) {
    for (int players = 4; players >= 1; players--) {
        int count = 0;
        const int32_t* sets = StaticSets(players, &count);
        for (int i = 0; i < count; i++) {
            if (sets[i] == set) return players;
        }
    }
    return 0;
}

void ZBWiiMultiPlayerMode::Activate() {
    ZBWiiPlayMode::Activate();
    ChangeRendererFlags(RENDER_DARK, 0);
    // The swap comes before m_MenuScreen copies the value, because HandlePlayMode later hands
    // m_MenuScreen to the in-game menu: a last context of 14 is stored as 13.
    if (GetLastActiveContext() == SCREEN_LEVEL_SELECTION) SetLastActiveContext(SCREEN_GAME_TYPE);
    m_MenuScreen = int32_t(GetLastActiveContext());
}

void ZBWiiMultiPlayerMode::Deactivate() {
    VURorAvuveDezi* info = GetLevelInfo();
    // This has to come before the base Deactivate, which releases the level info the slot is read
    // from.
    if (info && info->GetLevelSlot() != -1) {
        StaticForEachUserData([](FUser*, ZBWiiUserData* data) {
            const FVector4 none(0.0f, 0.0f, 0.0f, 0.0f);
            data->SetColor(none);
            if (ZBWiiMotionCursor* cursor = data->GetMotionCursor()) cursor->SetColor(none);
            data->SetPlayerNumber(-1);
        });
    }
    // A countdown left behind no longer leads to this mode.
    FollowCountdown(kPreEnd, static_cast<HANDLER>(&ZBWiiPlayMode::EventTaskConfirmed), false);
    FollowCountdown(kEnd, static_cast<HANDLER>(&ZBWiiMultiPlayerMode::EventEndOfCountDown), false);
    ZBWiiPlayMode::Deactivate();
    m_PlayerCount = 0;
}

void ZBWiiMultiPlayerMode::UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) {
    ZBWiiPlayMode::UIContextChangedEvent(from, to, parameter);
    if (to == SCREEN_COUNTDOWN) SetPlayMode(PLAY_COUNTDOWN);
}

// Dropping to state 1 matters only during the run; rising above 1 moves the user on to state 3 at
// once. If that second change is reported here again, its old state is already above 1, so neither
// branch runs.
void ZBWiiMultiPlayerMode::UserStateChanged(FObject* sender, void* arguments) {
    using namespace zbwiimultiplayermode;
    ZBWiiPlayMode::UserStateChanged(sender, arguments);
    const FUserManager::StateChange* change = static_cast<const FUserManager::StateChange*>(arguments);
    if (!change || !change->User) return;
    FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr;
    if (change->NewState == 1 && change->OldState != 1) {
        // A player leaving during the run makes every seated player let go.
        if (m_PlayState != PLAY_RUNNING) return;
        StaticForEachUserData([events](FUser*, ZBWiiUserData* data) {
            ZBWiiPart* part = data->GetPartCurrent();
            if (data->GetPlayerNumber() < 0 || !part) return;
            // The hold keeps the part alive past SetUserState(0), which may drop the player's
            // reference, so that its event handlers can still be removed.
            FHold hold(part);
            data->SetUserState(0);
            if (events) events->RemoveAllEventHandlerWithReceiver(part);
        });
    } else if (change->NewState > 1 && change->OldState <= 1) {
        change->User->SetUserState(3);
        FObject* data = change->User->GetUserData();
        if (data && data->IsKindOf(ZBWiiUserData::StaticGetClass())) {
            if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
                cursor->RaiseFlags(kCursorJoined);
            }
        }
    }
}

void ZBWiiMultiPlayerMode::EventLoadLevelDone(FObject* sender, void* arguments) {
    ZBWiiPlayMode::EventLoadLevelDone(sender, arguments);
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    if (!level) return;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || !entity->GetEntityFlags() || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        if (!entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
        // A hidden part still gets the constructed and tickable flags below, so it takes part in
        // the run without being seen.
        if (part->IsLogicPart() || (part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE)) part->Show(0);
        part->RaiseEntityFlags(FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
    }
    level->SetLevelFlags(level->GetLevelFlags() | zbwiimultiplayermode::kLevelPlayFlags);
}

// While building, the grab only becomes a ray for PickThemePart, and only for a player in
// interaction state 0 who has a cursor. A ray that GetCursorRay does not report as valid is
// dropped.
void ZBWiiMultiPlayerMode::EventGrabStart(FObject* sender, void* arguments) {
    if (m_PlayState != PLAY_BUILDING) {
        ZBWiiPlayMode::EventGrabStart(sender, arguments);
        return;
    }
    ZBWiiUserData* data = zbwiimultiplayermode::DataOf(arguments);
    ZBWiiMotionCursor* cursor = data ? data->GetMotionCursor() : nullptr;
    if (!data || data->GetUserState() != 0 || !cursor || !m_pGame) return;
    bool valid = false;
    const FRay ray = m_pGame->GetCursorRay(cursor->GetPosition(), nullptr, &valid);
    if (valid) PickThemePart(ray, m_PlayState);
}

void ZBWiiMultiPlayerMode::EventSpecialDirectDown(FObject* sender, void* arguments) {
    if (m_PlayState == PLAY_RUNNING || m_PlayState == PLAY_HELP_RUNNING) {
        ZBWiiPlayMode::EventSpecialDirectDown(sender, arguments);
    }
}

void ZBWiiMultiPlayerMode::EventSpecialDirectUp(FObject* sender, void* arguments) {
    if (m_PlayState == PLAY_RUNNING || m_PlayState == PLAY_HELP_RUNNING) {
        ZBWiiPlayMode::EventSpecialDirectUp(sender, arguments);
    }
}

void ZBWiiMultiPlayerMode::EventStartStop(FObject*, void*) {}

void ZBWiiMultiPlayerMode::EventMenu(FObject*, void* arguments) {
    if (m_PlayState != PLAY_RUNNING || !zbwiimultiplayermode::DataOf(arguments)) return;
    // All players go back to state 0, not just the one who pressed, since the pause holds the
    // level for everyone. PLAY_PAUSE lasts until the next HandlePlayMode, which pauses the level
    // and moves on to PLAY_INGAME_MENU.
    StaticForEachUserData([](FUser*, ZBWiiUserData* data) { data->SetUserState(0); });
    SetPlayMode(PLAY_PAUSE);
}

void ZBWiiMultiPlayerMode::EventSteer(FObject* sender, void* arguments) {
    if (m_PlayState != PLAY_BUILDING) return;
    const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
    ZBWiiUserData* data = zbwiimultiplayermode::DataOf(arguments);
    if (!data || data->GetUserState() != 0) return;
    // Values 0 and 18000 go to the base, 27000 opens the sender's own parts menu, and other values
    // do nothing. User index 2 opens context 21 + 2 = 23; the range check below keeps other
    // indices from opening an unrelated screen.
    if (args->IntValue == 0 || args->IntValue == 18000) {
        ZBWiiPlayMode::EventSteer(sender, arguments);
    } else if (args->IntValue == 27000 && m_pGame) {
        const int player = args->User->GetUserIndex();
        if (player >= 0 && player < 4) {
            m_pGame->NextUIContext(0, zbwiimultiplayermode::kPartsMenuFirst + uint32_t(player), player);
        }
    }
}

// Makes only the sending player let go, unlike UserStateChanged, which does it for every seated
// player holding a part.
void ZBWiiMultiPlayerMode::EventHomeMenu(FObject*, void* arguments) {
    if (m_PlayState != PLAY_RUNNING) return;
    ZBWiiUserData* data = zbwiimultiplayermode::DataOf(arguments);
    ZBWiiPart* part = data ? data->GetPartCurrent() : nullptr;
    if (!part) return;
    FHold hold(part);
    data->SetUserState(0);
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        events->RemoveAllEventHandlerWithReceiver(part);
    }
}

// Called through the kPreEnd subscription, which names the base method but reaches this override
// because the method is virtual. The states are assigned directly, which skips the leave and enter
// work of SetPlayMode. m_TaskShown = 1 is what lets the base TickLevels tick the default level.
void ZBWiiMultiPlayerMode::EventTaskConfirmed(FObject*, void*) {
    BrightenFromAnyStage();
    FollowCountdown(kPreEnd, static_cast<HANDLER>(&ZBWiiPlayMode::EventTaskConfirmed), false);
    m_TaskShown = 1;
    m_PlayState = PLAY_BUILDING;
    m_TaskState = TASK_BUILDING;
}

// PLAY_START is only a request: the next HandlePlayMode of the base starts the level and moves on
// to PLAY_RUNNING.
void ZBWiiMultiPlayerMode::EventEndOfCountDown(FObject*, void*) {
    FollowCountdown(kEnd, static_cast<HANDLER>(&ZBWiiMultiPlayerMode::EventEndOfCountDown), false);
    SetPlayMode(PLAY_START);
}

// Removal must be given the same event name and handler as the subscription, or the old handler
// stays connected. The test for a negative id comes before the screen pointer is used.
void ZBWiiMultiPlayerMode::FollowCountdown(const char* event, HANDLER handler, bool follow) {
    ZBWiiUIContext* countdown = m_pGame ? m_pGame->GetUIContext(SCREEN_COUNTDOWN) : nullptr;
    const int32_t id = ZBWiiGame::StaticFindEventID(countdown, event);
    if (id < 0) return;
    if (follow) {
        countdown->AddEventHandler(id, this, handler);
    } else {
        countdown->RemoveEventHandler(id, this, handler);
    }
}

void ZBWiiMultiPlayerMode::StartTaskContext() {
    m_FadeTimer = 0.0f;
    // The frozen flag has to go because the base TickLevels holds the default level still while it
    // is set.
    ChangeRendererFlags(RENDER_FROZEN, RENDER_CAPTURE);
    if (m_pGame) {
        m_pGame->NextUIContext(0, SCREEN_MESSAGE_LARGE, int(SCREEN_COUNTDOWN));
        ZBWiiUIContextMessageLarge::StaticGiveTask(m_pGame, m_pGame->GetUIContext(SCREEN_MESSAGE_LARGE));
    }
    // The countdown's last moments let the players build; its end starts the run.
    FollowCountdown(kPreEnd, static_cast<HANDLER>(&ZBWiiPlayMode::EventTaskConfirmed), true);
    FollowCountdown(kEnd, static_cast<HANDLER>(&ZBWiiMultiPlayerMode::EventEndOfCountDown), true);
    m_PlayState = PLAY_TASK;
    m_TaskState = TASK_SHOWN;
}

void ZBWiiMultiPlayerMode::SetPlayMode(uint32_t state) {
    // The base returns early when the state does not change, but the screen work below still runs
    // on such a call.
    ZBWiiPlayMode::SetPlayMode(state);
    if (!m_pGame) return;
    ZBWiiUIContext* simState = m_pGame->GetUIContext(SCREEN_SIM_STATE);
    switch (state) {
        case PLAY_START:
        case PLAY_RESUME:
        case PLAY_COUNTDOWN:
            if (simState) simState->PlayOutro();
            break;
        case PLAY_PAUSE: m_pGame->NextUIContext(0, SCREEN_SIM_STATE, 0); break;
        default: break;
    }
}

void ZBWiiMultiPlayerMode::HandlePlayMode(FInputDevice* device, float dt) {
    // The base goes first, so in PLAY_PAUSE the level is already paused when the block below
    // replaces the state.
    ZBWiiPlayMode::HandlePlayMode(device, dt);
    if (!m_pGame) return;
    if (m_PlayState == PLAY_PAUSE) {
        // The scroll is the in-game menu's backdrop: it opens only with the menu.
        if (m_pGame->GetUIContext(SCREEN_INGAME_MENU)) m_pGame->NextUIContext(0, SCREEN_SCROLL, 0);
        m_pGame->NextUIContext(SCREEN_SCROLL, SCREEN_INGAME_MENU, m_MenuScreen);
        ChangeRendererFlags(RENDER_FROZEN, RENDER_CAPTURE);
        SetPlayMode(PLAY_INGAME_MENU);
        return;
    }
    if (m_PlayState != PLAY_ENDED) return;
    // The countdown is tested before dt is taken off, so a step that brings it to 0 opens the
    // summary one step later. In the last 0.5 seconds the picture is captured; the flag test keeps
    // the capture from being raised again while it is pending or frozen.
    if (m_EndCountdown <= 0.0f) {
        if (FLevel* level = m_pGame->GetLevel()) {
            FLocked locked(level);
            level->Stop();
            level->SetStopped(1);
        }
        SetPlayMode(PLAY_SUMMARY);
        VURorAvuveDezi* info = GetLevelInfo();
        const bool fromSlot = info && info->GetLevelSlot() >= 0;
        // The professor cheers a disc level's players or consoles them.
        if (!fromSlot) ZBWiiProfessor::StaticRequestState(m_pGame, m_SummaryResult ? 3 : 4);
        m_pGame->NextUIContext(0, SCREEN_MP_SUMMARY, fromSlot ? 2 : 0);
    } else if (m_EndCountdown <= 0.5f && !(GetRendererFlags() & (RENDER_CAPTURE | RENDER_FROZEN))) {
        ChangeRendererFlags(RENDER_FROZEN, RENDER_CAPTURE);
    }
    // A NaN in m_EndCountdown would make both comparisons above false for good, and the summary
    // would never open.
    if (std::isfinite(dt)) m_EndCountdown -= dt;
}

// m_LevelEnded shuts out further calls until the base clears it, for instance on leaving
// PLAY_START or in Reset. Missing arguments count as result 0 with an empty player mask.
void ZBWiiMultiPlayerMode::LevelEnd(FObject* sender, void* arguments) {
    if (m_LevelEnded) return;
    ZBWiiPlayMode::LevelEnd(sender, arguments);
    const LevelEndArgs* args = static_cast<const LevelEndArgs*>(arguments);
    const int32_t success = args ? args->Result : 0;
    const uint32_t mask = args ? uint32_t(args->PlayerMask) : 0u;
    ZBWiiSummaryMP* summary = new (this, FName::NONE, FName::NONE, 0) ZBWiiSummaryMP();
    m_LevelEnded = 1;
    // State 11 has no fallback in the base's TickTimeouts, so players stay in it until something
    // else changes it.
    StaticForEachUserData([](FUser*, ZBWiiUserData* data) { data->SetUserState(zbwiimultiplayermode::kLevelOver); });
    VURorAvuveDezi* info = GetLevelInfo();
    const bool fromSlot = info && info->GetLevelSlot() >= 0;
    if (summary) summary->Init(m_pGame, success, mask, m_LevelTime, fromSlot ? 1 : 0);
    m_SummaryResult = summary ? summary->GetResult() : 0;
    if (ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(SCREEN_MP_SUMMARY) : nullptr) {
        if (ZBWiiLevelSummaryScreen* summaryScreen = dynamic_cast<ZBWiiLevelSummaryScreen*>(screen)) {
            summaryScreen->SetLevelSummary(summary);
        }
    }
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    ZBWiiLevelSlotInfo* slot = m_pGame ? m_pGame->GetCurrentLevelSlotInfo() : nullptr;
    if (!fromSlot && profile && slot) {
        // The lock covers both the lookup and the write through the returned pointer. The level is
        // marked whatever the result was.
        FLocked locked(profile->GetMutex());
        if (ZBWiiProfile::LevelProgress* progress =
                profile->GetLevelProgress(PACK_SETS, slot->chapterIndex, slot->levelIndex)) {
            progress->Flags |= ZBWiiProfile::LEVEL_PLAYED;
        }
    }
    // The mode's own reference goes last, after the screen has been given the summary and the
    // result has been copied for HandlePlayMode.
    FtSafeRelease(summary);
    SetPlayMode(PLAY_ENDED);
}

// Walks forward over locked levels. With three players at level 9 of set 3, l becomes 10 and wraps
// to 0, and the set becomes 41; if that level is locked, level 1 of 41 is tried next. From level 9
// of set 42 the walk returns to set 3.
int ZBWiiMultiPlayerMode::GetNextLevel(NextLevelDesc* desc) {
    using namespace zbwiimultiplayermode;
    if (!desc) return 1;
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    int count = 0;
    const int32_t* sets = StaticSets(m_PlayerCount, &count);
    const int currentSet = desc->CurrentChapter;
    const int currentLevel = desc->CurrentLevel;
    int i = 0;
    for (int k = 0; k < count; k++) {
        if (sets[k] == currentSet) i = k;
    }
    int s = currentSet;
    // The sum is made in 64 bits so that adding 1 to the largest int cannot overflow.
    int64_t l = int64_t(currentLevel) + 1;
    // Only known sets wrap after ten levels; in another set the walk counts upwards and never
    // changes set.
    const bool known = IsKnownSet(currentSet);
    // A walk that meets neither a free level nor the current one ends on the current level after one round.
    for (int steps = 0;; steps++) {
        if (known) {
            l %= LEVELS_PER_SET;
            if (l == 0) {
                i = (i + 1) % count;
                s = sets[i];
            }
        }
        // Meeting the starting level ends the walk before the lock test, so it is returned even if
        // it is locked itself.
        if (s == currentSet && l == currentLevel) break;
        // With three sets the limit is 3 * 10 + 1 = 31, enough to try each of their levels once.
        if (steps > count * LEVELS_PER_SET + 1) {
            s = currentSet;
            l = currentLevel;
            break;
        }
        if (IsLocked(profile, s, int(l))) {
            l++;
            continue;
        }
        break;
    }
    desc->NextChapter = s;
    desc->NextLevel = int(l);
    return 1;
}
