/*
 * Shares one parts bin among four parts menus and takes a level from loading to the choice of the
 * next one. Init makes the bin, Activate gives it to the menus and colours the players, and
 * EventLoadLevelDone fills it from the level. LevelEnd acts once per level: it records progress,
 * keeps the summary's result and sets PLAY_ENDED, after which HandlePlayMode counts down and opens
 * the summary. GetNextLevel later reads the solved and locked levels from the same profile.
 * Deactivate and Exit clean up here before calling the play mode's version, the reverse of
 * Activate and Init.
 */
#include "game/app/zbwiisingleplayermode.h"

#include <cmath>
#include <cstdint>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/system/util.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiisummarysp.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiiinventory.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiipartsmenu.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessagelarge.h"

FIMPLEMENT_CLASS(ZBWiiSinglePlayerMode, ZBWiiPlayMode)

namespace zbwiisingleplayermode {

// The level's flags that hand its running to the players.
constexpr uint32_t kLevelPlayFlags = 0x400 | 0x800;
// The parts menus are screens 21 to 24, one a player.
constexpr uint32_t kPartsMenuFirst = 21;
// Not 0, so EventStartStop refuses to start the simulation while a player is in this state.
constexpr int32_t kPartsMenuOpen = 2;
constexpr int32_t kLevelOver = 11;

// Whether the level of the chapter is in the profile's locked list.
bool IsLocked(const ZBWiiProfile* profile, int chapter, int level) {
    if (!profile) return false;
    for (const ZBWiiProfile::LockedLevel& locked : profile->GetData().LockedSingleLevels) {
        if (locked.Chapter == chapter && locked.Level == level) return true;
    }
    return false;
}

bool IsSolved(const ZBWiiProfile* profile, int chapter, int level) {
    return profile && profile->IsLevelSolved(ZBWiiSinglePlayerMode::PACK_CAMPAIGN, chapter, level);
}

// Chapter 0 level 2 is a tutorial; chapter 0 level 3 and chapter 1 level 0 are not.
bool IsTutorial(int chapter, int level) { return chapter == 0 && level < ZBWiiSinglePlayerMode::TUTORIAL_LEVELS; }

// Walks the users with the manager locked, so the count and the pointers belong to one state of
// the list. Without a manager nobody takes part.
int CountTakingPart() {
    int count = 0;
    FUserManager* users = FtGetUserManager();
    if (!users) return 0;
    FLocked locked(users);
    for (int i = 0; i < users->GetUserCount(); i++) {
        FUser* user = users->GetUser(i);
        // This is the state of the engine's FUser, not the play state of the same name kept in
        // ZBWiiUserData.
        if (user && user->GetUserState() == 3) count++;
    }
    return count;
}

// Checks the class before the cast, so a user with no record, or with one of another class, gives
// null and callers need a single test.
ZBWiiUserData* DataOf(FUser* user) {
    FObject* data = user ? user->GetUserData() : nullptr;
    return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
}

// Keeps the record, the cursor and the player number in step. Seat -1 clears a player: the colour
// becomes transparent black and the number -1.
void Colour(ZBWiiUserData* data, int32_t seat) {
    const FVector4 colour = ZBWiiSinglePlayerMode::StaticSeatColor(seat);
    data->SetColor(colour);
    if (ZBWiiMotionCursor* cursor = data->GetMotionCursor()) cursor->SetColor(colour);
    data->SetPlayerNumber(seat);
}

}  // namespace zbwiisingleplayermode

ZBWiiSinglePlayerMode::ZBWiiSinglePlayerMode() : m_pInventory(nullptr) {}

ZBWiiSinglePlayerMode::~ZBWiiSinglePlayerMode() { FtSafeRelease(m_pInventory); }

FVector4 ZBWiiSinglePlayerMode::StaticSeatColor(int32_t seat) {
    switch (seat) {
        case 0: return FVector4(0.0f, 0.0f, 1.0f, 1.0f);
        case 1: return FVector4(1.0f, 0.0f, 0.0f, 1.0f);
        case 2: return FVector4(0.0f, 1.0f, 0.0f, 1.0f);
        case 3: return FVector4(1.0f, 1.0f, 0.0f, 1.0f);
        default: return FVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

int ZBWiiSinglePlayerMode::Init(ZBWiiGame* game, int parameter) {
    ZBWiiPlayMode::Init(game, parameter);
    // A second Init replaces the bin, so the reference to the old one is dropped first.
    FtSafeRelease(m_pInventory);
    m_pInventory = new (this, FName::NONE, FName::NONE, 1) ZBWiiInventory();
    // Init returns 1 even without a bin, which is why the other methods test m_pInventory before
    // they use it.
    if (m_pInventory) m_pInventory->Init();
    return 1;
}

void ZBWiiSinglePlayerMode::Exit() {
    FtSafeRelease(m_pInventory);
    ZBWiiPlayMode::Exit();
}

void ZBWiiSinglePlayerMode::Activate() {
    using namespace zbwiisingleplayermode;
    ZBWiiPlayMode::Activate();
    // Each parts menu without a bin gets this one and loads its tree.
    for (int32_t player = 0; m_pGame && player < 4; player++) {
        ZBWiiUIContext* screen = m_pGame->GetUIContext(kPartsMenuFirst + uint32_t(player));
        ZBWiiPartsMenu* menu = ZBWiiPartsMenu::StaticOf(screen);
        // Menus that already have a bin are passed over, so activating the mode again does not
        // load their trees a second time.
        if (!menu || menu->GetInventory()) continue;
        FHold hold(screen);
        menu->SetInventory(m_pInventory);
        menu->InitPartMenu(player);
    }
    if (FUserManager* users = FtGetUserManager()) {
        // The lock lasts through collecting, sorting and colouring, because the sorted array holds
        // bare user pointers taken from the list.
        FLocked locked(users);
        FTArray<FUser*> sorted;
        for (int i = 0; i < users->GetUserCount(); i++) {
            if (FUser* user = users->GetUser(i)) sorted.PushBack(user);
        }
        sorted.Sort(&ZBWiiModeLogic::StaticSortUser, nullptr);
        // The seat is the place in the sorted list, not the user index. A user without a record
        // still uses up a seat: with three users and no record for the second, the others get
        // seats 0 and 2, blue and green.
        for (int i = 0; i < sorted.GetCount(); i++) {
            if (ZBWiiUserData* data = DataOf(sorted[i])) Colour(data, i);
        }
    }
    ChangeRendererFlags(RENDER_DARK, 0);
    if (m_pGame) {
        ZBWiiUIContext* simState = m_pGame->GetUIContext(SCREEN_SIM_STATE);
        // The screen is opened only when it is not yet in a window, so coming back to the mode
        // does not open it twice.
        if (simState && !simState->IsInWindow()) m_pGame->NextUIContext(0, SCREEN_SIM_STATE, 0);
    }
}

void ZBWiiSinglePlayerMode::Deactivate() {
    using namespace zbwiisingleplayermode;
    // Held parts are destroyed only when the mode is left while building; in other play states
    // they are left alone.
    if (m_PlayState == PLAY_BUILDING) {
        StaticForEachUserData([this](FUser*, ZBWiiUserData* data) {
            if (ZBWiiPart* part = data->GetPartCurrent()) {
                // Keeps the part alive until DestroyPart has returned.
                FHold hold(part);
                DestroyPart(part, data);
            }
        });
    }
    // Seat -1 takes away the colours and numbers that Activate gave out.
    StaticForEachUserData([](FUser*, ZBWiiUserData* data) { Colour(data, -1); });
    // A task box left behind no longer leads to this mode.
    if (ZBWiiUIContext* box = m_pGame ? m_pGame->GetUIContext(SCREEN_MESSAGE_LARGE) : nullptr) {
        const int32_t ok = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
        // Takes back the subscription made by StartTaskContext, for a task that was never
        // confirmed. The event is looked up by name again, and a negative id means the box has no
        // such event.
        if (ok >= 0) box->RemoveEventHandler(ok, this, static_cast<HANDLER>(&ZBWiiPlayMode::EventTaskConfirmed));
    }
    if (m_pInventory) m_pInventory->Deactivate();
    ZBWiiPlayMode::Deactivate();
}

void ZBWiiSinglePlayerMode::UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) {
    using namespace zbwiisingleplayermode;
    ZBWiiPlayMode::UIContextChangedEvent(from, to, parameter);
    // Only screens 21 to 24 go further. The screen id picks the menu, while the parameter is the
    // index of the user who opened it.
    if (to < kPartsMenuFirst || to >= kPartsMenuFirst + 4) return;
    ZBWiiPartsMenu* menu = m_pGame ? ZBWiiPartsMenu::StaticOf(m_pGame->GetUIContext(to)) : nullptr;
    StaticForEachUserData([this, parameter, menu](FUser* user, ZBWiiUserData* data) {
        if (user->GetUserIndex() != parameter) return;
        // The position is worked out before SetMenuPosition changes what this menu holds.
        const int position = GetMenuPosition(user);
        if (menu) menu->SetMenuPosition(position);
        // Set even when no menu was found, so the player counts as busy as soon as the screen
        // changes.
        data->SetUserState(kPartsMenuOpen);
    });
}

// Tries the positions in the order of the player's half and returns the first that is not held.
// With 0 and 1 held, the left half gives 3 and the right half gives 2. Entries of -1 match no
// position, and it does not matter which menu holds which.
int ZBWiiSinglePlayerMode::StaticMenuPosition(const int32_t held[4], bool rightHalf) {
    static const int32_t kLeft[4] = {0, 1, 3, 2};
    static const int32_t kRight[4] = {1, 0, 2, 3};
    const int32_t* order = rightHalf ? kRight : kLeft;
    for (int i = 0; i < 4; i++) {
        bool taken = false;
        for (int h = 0; h < 4; h++) taken = taken || held[h] == order[i];
        if (!taken) return order[i];
    }
    return -1;
}

int ZBWiiSinglePlayerMode::GetMenuPosition(const FUser* user) {
    // The places the parts menus hold.
    int32_t held[4] = {-1, -1, -1, -1};
    for (int32_t player = 0; m_pGame && player < 4; player++) {
        const ZBWiiPartsMenu* menu =
            ZBWiiPartsMenu::StaticOf(m_pGame->GetUIContext(zbwiisingleplayermode::kPartsMenuFirst + uint32_t(player)));
        // A missing menu leaves its entry at -1, which blocks no position.
        if (menu) held[player] = menu->GetMenuPosition();
    }
    FObject* data = user ? user->GetUserData() : nullptr;
    ZBWiiMotionCursor* cursor = data && data->IsKindOf(ZBWiiUserData::StaticGetClass())
                                    ? static_cast<ZBWiiUserData*>(data)->GetMotionCursor()
                                    : nullptr;
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    // The middle counts as right: on a width of 640, x = 320 is right and 319 is left. Without a
    // cursor or a viewport the player counts as being on the left.
    const bool right = cursor && viewport && cursor->GetPosition().x >= 0.5f * float(viewport->GetWidth());
    return StaticMenuPosition(held, right);
}

void ZBWiiSinglePlayerMode::EventLoadLevelDone(FObject* sender, void* arguments) {
    ZBWiiPlayMode::EventLoadLevelDone(sender, arguments);
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    if (!m_pInventory || !level) return;
    for (int i = level->GetEntityCount() - 1; i >= 0; i--) {
        FEntity* entity = level->GetEntity(i);
        // Entities with no flags or already marked destroyed are passed over before anything is
        // asked of them as parts.
        if (!entity || !entity->GetEntityFlags() || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        if (!entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
        // The bin's parts, the logic parts and the producers' templates wait out of sight.
        if (part->IsLoose() && !part->IsKindOf(ZBWiiCable::StaticGetClass())) part->Show(0);
        if (part->IsLogicPart()) part->Show(0);
        if (part->GetPartFlags() & ZBWiiPart::PART_PRODUCER_TEMPLATE) part->Show(0);
        // Hidden parts get these flags too; being out of sight does not keep a part from being
        // constructed or ticking.
        part->RaiseEntityFlags(FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
    }
    // The bin is filled only after the walk, when the parts are hidden and flagged. The level's
    // own flags are kept and the play flags added to them.
    m_pInventory->Activate(level);
    level->SetLevelFlags(level->GetLevelFlags() | zbwiisingleplayermode::kLevelPlayFlags);
}

void ZBWiiSinglePlayerMode::StartTaskContext() {
    m_FadeTimer = 0.0f;
    ChangeRendererFlags(RENDER_FROZEN, RENDER_CAPTURE);
    if (m_pGame) {
        // The screen is opened first and given its task afterwards. The button is subscribed last.
        m_pGame->NextUIContext(0, SCREEN_MESSAGE_LARGE, 0);
        ZBWiiUIContext* box = m_pGame->GetUIContext(SCREEN_MESSAGE_LARGE);
        ZBWiiUIContextMessageLarge::StaticGiveTask(m_pGame, box);
        // Its button confirms the task; the confirmation drops the subscription.
        if (box) {
            const int32_t ok = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
            if (ok >= 0) box->AddEventHandler(ok, this, static_cast<HANDLER>(&ZBWiiPlayMode::EventTaskConfirmed));
        }
    }
    m_TaskShown = 1;
    // The state is written directly, so the work SetPlayMode does on a change of state is not run
    // here.
    m_PlayState = PLAY_TASK;
    m_TaskState = TASK_SHOWN;
}

void ZBWiiSinglePlayerMode::SetPlayMode(uint32_t state) {
    ZBWiiPlayMode::SetPlayMode(state);
    // The scores appear as soon as the summary state is set, which HandlePlayMode does when the
    // countdown is over.
    if (state == PLAY_SUMMARY && m_pGame) m_pGame->SetScoresVisible(1);
}

void ZBWiiSinglePlayerMode::HandlePlayMode(FInputDevice* device, float dt) {
    ZBWiiPlayMode::HandlePlayMode(device, dt);
    // The pause state lasts only until this step, where it becomes the in-game menu.
    if (m_PlayState == PLAY_PAUSE) {
        SetPlayMode(PLAY_INGAME_MENU);
        return;
    }
    if (m_PlayState != PLAY_ENDED || !m_pGame) return;
    // The countdown is tested before this step's time is taken off. With 0.3 left and a step of
    // 0.5, this call asks for the frozen picture and leaves -0.2, and the next call opens the
    // summary.
    if (m_EndCountdown <= 0.0f) {
        if (FLevel* level = m_pGame->GetLevel()) {
            // The level stays locked across both calls, so nothing that takes the same lock sees
            // it stopped by halves.
            FLocked locked(level);
            level->Stop();
            level->SetStopped(1);
        }
        // Leaving PLAY_ENDED here makes this branch run once; otherwise every later step would
        // open the screens again.
        SetPlayMode(PLAY_SUMMARY);
        VURorAvuveDezi* info = GetLevelInfo();
        // A level from a profile slot gets the summary alone, opened with 2. Other levels also get
        // the professor and the score screen.
        if (info && info->GetLevelSlot() >= 0) {
            m_pGame->NextUIContext(0, SCREEN_SP_SUMMARY, 2);
        } else {
            // The professor cheers a solved level and consoles a failed one.
            ZBWiiProfessor::StaticRequestState(m_pGame, m_SummaryResult ? 3 : 4);
            m_pGame->NextUIContext(0, SCREEN_SCORE, 0);
            m_pGame->NextUIContext(0, SCREEN_SP_SUMMARY, 0);
        }
    } else if (m_EndCountdown <= 0.5f && !(GetRendererFlags() & (RENDER_CAPTURE | RENDER_FROZEN))) {
        ChangeRendererFlags(RENDER_FROZEN, RENDER_CAPTURE);
    }
    // A NaN taken off once would make every later comparison false and the summary would never
    // open, so a step that is not finite is left out.
    if (std::isfinite(dt)) m_EndCountdown -= dt;
}

void ZBWiiSinglePlayerMode::LevelEnd(FObject* sender, void* arguments) {
    using namespace zbwiisingleplayermode;
    // A second end of the same level would count a shared win twice and replace the summary, so it
    // is dropped before the play mode sees it.
    if (m_LevelEnded) return;
    ZBWiiPlayMode::LevelEnd(sender, arguments);
    m_LevelEnded = 1;
    const int32_t success = arguments ? static_cast<const LevelEndArgs*>(arguments)->Result : 0;
    StaticForEachUserData([](FUser*, ZBWiiUserData* data) { data->SetUserState(kLevelOver); });
    ZBWiiSummarySP* summary = new (this, FName::NONE, FName::NONE, 0) ZBWiiSummarySP();
    VURorAvuveDezi* info = GetLevelInfo();
    const int buildable = m_pInventory ? m_pInventory->GetBuildableCount() : 0;
    const bool fromSlot = info && info->GetLevelSlot() >= 0;
    if (summary) summary->Init(m_pGame, success, m_BonusCount, buildable, m_LevelTime, fromSlot ? 1 : 0);
    // Kept for HandlePlayMode, which picks the professor's state from it after the countdown. It
    // is the summary's own result, not the success value passed in.
    m_SummaryResult = summary ? summary->GetResult() : 0;
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    ZBWiiLevelSlotInfo* slot = m_pGame ? m_pGame->GetCurrentLevelSlotInfo() : nullptr;
    ZBWiiAwards* awards = m_pGame ? m_pGame->GetAwards() : nullptr;
    // Progress, counters and awards need the profile and the level they are about.
    if (!fromSlot && profile && slot) {
        if (success) {
            {
                // The profile is locked only for this block, so the award checks below run without
                // its mutex.
                FLocked locked(profile->GetMutex());
                if (ZBWiiProfile::LevelProgress* progress =
                        profile->GetLevelProgress(PACK_CAMPAIGN, slot->chapterIndex, slot->levelIndex)) {
                    progress->Flags |= ZBWiiProfile::LEVEL_SOLVED;
                }
                const uint32_t theme = info ? info->GetTheme() : 0;
                // One bit stands for each theme, so a number of 32 or more has no place and would
                // make the shift undefined. With the stored value 5 (themes 0 and 2), solving
                // theme 1 gives 7; solving theme 2 again leaves 5.
                if (theme < 32) {
                    profile->SetVariousProgressValue(
                        VP_THEMES_SOLVED,
                        int32_t(uint32_t(profile->GetVariousProgressValue(VP_THEMES_SOLVED)) | (1u << theme)));
                }
            }
            if (awards) awards->CheckCondition(AWARD_THEMES);
            if (CountTakingPart() >= 2) {
                {
                    // Reading and writing back happen under one lock, so another count made under
                    // the same mutex is not lost.
                    FLocked locked(profile->GetMutex());
                    profile->SetVariousProgressValue(VP_SOLVED_TOGETHER,
                                                     profile->GetVariousProgressValue(VP_SOLVED_TOGETHER) + 1);
                }
                if (awards) awards->CheckCondition(AWARD_TOGETHER);
            }
        }
        // These two are tested after a failed level too, unlike the theme and two-player awards
        // above.
        if (awards) {
            awards->CheckCondition(AWARD_CAMPAIGN);
            awards->CheckCondition(AWARD_SCORE);
        }
    }
    if (ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(SCREEN_SP_SUMMARY) : nullptr) {
        if (ZBWiiLevelSummaryScreen* summaryScreen = dynamic_cast<ZBWiiLevelSummaryScreen*>(screen)) {
            summaryScreen->SetLevelSummary(summary);
        }
    }
    // Drops this method's own reference, and only after the screen has been given the summary.
    FtSafeRelease(summary);
    // Comes last because it starts the countdown branch of HandlePlayMode, which relies on
    // m_SummaryResult and the filled summary screen.
    SetPlayMode(PLAY_ENDED);
}

// Reads the current level from the description and writes only the next one into it. It returns 1
// in every case, even without a description, so the result tells nothing about whether a new level
// was found.
int ZBWiiSinglePlayerMode::GetNextLevel(NextLevelDesc* desc) {
    using namespace zbwiisingleplayermode;
    if (!desc) return 1;
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    const int currentChapter = desc->CurrentChapter;
    const int currentLevel = desc->CurrentLevel;
    int c = currentChapter;
    int l = currentLevel + 1;
    // Tutorials lead to a later unsolved tutorial first. From level 0 with level 1 solved and
    // level 2 not, the next is level 2. From level 2, or with the later ones solved, the general
    // walk below takes over.
    if (IsTutorial(currentChapter, currentLevel)) {
        int found = -1;
        if (currentLevel == 0) {
            if (!IsSolved(profile, 0, 1)) {
                found = 1;
            } else if (!IsSolved(profile, 0, 2)) {
                found = 2;
            }
        } else if (currentLevel == 1 && !IsSolved(profile, 0, 2)) {
            found = 2;
        }
        if (found >= 0) {
            desc->NextChapter = 0;
            desc->NextLevel = found;
            return 1;
        }
    }
    // A chapter outside the campaign comes into it first; a walk that meets
    // neither a free level nor the current one (a current level outside the
    // campaign) ends on the current level after one round.
    c = ((c % CHAPTER_COUNT) + CHAPTER_COUNT) % CHAPTER_COUNT;
    if (currentLevel == INT32_MAX) l = 0;
    for (int steps = 0;; steps++) {
        l = ((l % LEVELS_PER_CHAPTER) + LEVELS_PER_CHAPTER) % LEVELS_PER_CHAPTER;
        // Reaching level 0 means a chapter has been passed. After chapter 1 level 9 comes chapter
        // 2 level 0; after chapter 4 level 9 comes chapter 0, where the three tutorials are
        // skipped and level 3 is the first that can be chosen.
        if (l == 0) c = (c + 1) % CHAPTER_COUNT;
        // Tested before the solved and locked checks, so a full round ends on the current level
        // even when that level is solved.
        if (c == currentChapter && l == currentLevel) break;
        if (steps > CHAPTER_COUNT * LEVELS_PER_CHAPTER) {
            c = currentChapter;
            l = currentLevel;
            break;
        }
        if (IsLocked(profile, c, l) || IsSolved(profile, c, l) || IsTutorial(c, l)) {
            l++;
            continue;
        }
        break;
    }
    desc->NextChapter = c;
    desc->NextLevel = l;
    return 1;
}
