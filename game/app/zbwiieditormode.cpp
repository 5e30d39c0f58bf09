/*
 * Extends the play mode into the level editor, with an inventory, a part budget, wind controls
 * shared between players and the editor's screens. Init builds the inventory editor, Activate
 * fills it and seats the users, and Deactivate and Exit undo this in turn. Clearing the level and
 * ending it are requested as play states through SetPlayMode and carried out by a later
 * HandlePlayMode. Screens are looked up by id at each use and not kept, so a missing one only
 * drops its own step.
 */
#include "game/app/zbwiieditormode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiisummarysp.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiiinventoryeditor.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontext.h"

FIMPLEMENT_CLASS(ZBWiiEditorMode, ZBWiiPlayMode)

namespace zbwiieditormode {

// A per-player screen takes four consecutive ids, its base id plus the player: the wind menu of
// player 2 is SCREEN_WIND_MENU + 2. The loops over players in this file rely on that layout.
constexpr int kPlayers = 4;

// A live entity of the level walks: not null, some flag set, not destroyed.
bool IsLive(const FEntity* entity) {
    return entity && entity->GetEntityFlags() != 0 && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED);
}

// The logic parts the logic clear removes, by exact class.
const char* const kLogicClasses[] = {"ZBWiiLogicAndOr",    "ZBWiiLogicIfPlayer", "ZBWiiLogicIncDec", "ZBWiiLogicLevelEnd",
                                     "ZBWiiLogicNot",      "ZBWiiLogicOrder",    "ZBWiiLogicProducer",
                                     "ZBWiiLogicSwitch",   "ZBWiiLogicTrigger",  "ZBWiiClock"};

// Compares class pointers, so an object of a derived class does not match. A name that finds no
// class matches nothing, and neither does a null object.
bool IsExactlyNamed(const FObject* object, const char* name) {
    FClass* named = FClass::StaticFindClass(name);
    return named && object && object->GetClass() == named;
}

// The per-player menus the first activation sets up, in their order per player.
const uint32_t kFirstMenus[] = {ZBWiiEditorMode::SCREEN_EDITOR_MENU, ZBWiiEditorMode::SCREEN_CUSTOMIZE,
                                ZBWiiEditorMode::SCREEN_CLEAR_MENU,  ZBWiiEditorMode::SCREEN_GRAVITY_MENU,
                                ZBWiiEditorMode::SCREEN_THEMES_MENU, ZBWiiEditorMode::SCREEN_WIND_MENU};

// The description's cost; 0 without one.
int32_t CostOf(const ZBWiiInventoryEditor::Part* entry) {
    return entry && entry->Description ? entry->Description->Cost : 0;
}

}  // namespace zbwiieditormode

// Seats 0 to 3 have a colour of their own. Any other index gives all zeros, the same value
// Deactivate writes to take a seat's colour away, so a fifth user in Activate gets that value.
FVector4 ZBWiiEditorMode::StaticSeatColor(int seat) {
    switch (seat) {
        case 0: return FVector4(0.0f, 0.0f, 1.0f, 1.0f);
        case 1: return FVector4(1.0f, 0.0f, 0.0f, 1.0f);
        case 2: return FVector4(0.0f, 1.0f, 0.0f, 1.0f);
        case 3: return FVector4(1.0f, 1.0f, 0.0f, 1.0f);
        default: return FVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

ZBWiiEditorMode::ZBWiiEditorMode() : m_pInventoryEditor(nullptr), m_LockMask(0), m_LogicWireCount(0) {
    m_Locks.SetGrow(8);
}

ZBWiiEditorMode::~ZBWiiEditorMode() {
    m_Locks.Empty(0);
    // Exit releases it; a mode destroyed without Exit lets go of it here.
    FtSafeRelease(m_pInventoryEditor);
}

// Gives null alike for no game, no screen under the id and a screen of another type, so callers
// need only one test before using the result.
template <class T>
T* ZBWiiEditorMode::ScreenAs(uint32_t id) const {
    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(id) : nullptr;
    return screen ? dynamic_cast<T*>(screen) : nullptr;
}

bool ZBWiiEditorMode::IsScreenVisible(uint32_t id) const {
    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(id) : nullptr;
    return screen && screen->IsInWindow();
}

// Asks the menus themselves who owns them instead of taking the user index as the menu's number.
// Null when none of the four belongs to the user, which callers must expect.
ZBWiiEditorWindMenu* ZBWiiEditorMode::WindMenuOf(int userIndex) const {
    for (int p = 0; p < zbwiieditormode::kPlayers; p++) {
        ZBWiiEditorWindMenu* menu = ScreenAs<ZBWiiEditorWindMenu>(SCREEN_WIND_MENU + p);
        if (menu && menu->BelongsTo(userIndex)) return menu;
    }
    return nullptr;
}

// Calls visit for each live part, from the last entity to the first. A visit may destroy parts, as
// ClearParts does, so the index is checked against the present count at every turn: if the list
// shrinks from 10 to 6 during the visit at 9, indexes 8, 7 and 6 are passed over and the walk goes
// on at 5. The hold on the level spans the whole walk, visits included.
template <class F>
void ZBWiiEditorMode::ForEachPart(F visit) {
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    if (!level) return;
    FHold hold(level);
    for (int i = level->GetEntityCount() - 1; i >= 0; i--) {
        if (i >= level->GetEntityCount()) continue;
        FEntity* entity = level->GetEntity(i);
        if (!zbwiieditormode::IsLive(entity) || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        visit(static_cast<ZBWiiPart*>(entity));
    }
}

// Counts live parts of exactly this class; parts of derived classes are left out. Without a level
// the count is 0.
int ZBWiiEditorMode::CountParts(FClass* partClass) {
    int count = 0;
    ForEachPart([&count, partClass](ZBWiiPart* part) {
        if (part->GetClass() == partClass) count++;
    });
    return count;
}

// ---- life cycle ------------------------------------------------------------------------

int ZBWiiEditorMode::Init(ZBWiiGame* game, int parameter) {
    ZBWiiPlayMode::Init(game, parameter);
    // A repeated Init first detaches from the inventory editor of the previous one and releases
    // it, so the mode holds one editor and one completion handler at a time.
    if (m_pInventoryEditor) {
        m_pInventoryEditor->RemoveEventHandler(ZBWiiInventoryEditor::EventIDInitComplete, this,
                                               static_cast<HANDLER>(&ZBWiiEditorMode::InitInventoryComplete));
        FtSafeRelease(m_pInventoryEditor);
    }
    FObject* made = FObject::StaticConstructObject(ZBWiiInventoryEditor::StaticGetClass(), this, FName::NONE,
                                                   FName::NONE, 1);
    // The new object is kept only if it is of the expected kind, and the member then owns the
    // reference until Exit or the destructor releases it. Anything else is released at once, and
    // the mode runs on without an inventory, which is why the other methods test the pointer.
    if (made && made->IsKindOf(ZBWiiInventoryEditor::StaticGetClass())) {
        m_pInventoryEditor = static_cast<ZBWiiInventoryEditor*>(made);
        // The editor is only constructed here; Activate calls its Init later, so the completion
        // handler is already attached by then.
        m_pInventoryEditor->AddEventHandler(ZBWiiInventoryEditor::EventIDInitComplete, this,
                                            static_cast<HANDLER>(&ZBWiiEditorMode::InitInventoryComplete));
    } else {
        FtSafeRelease(made);
    }
    return 1;
}

void ZBWiiEditorMode::InitInventoryComplete(FObject*, void*) {
    if (m_pGame) {
        const HANDLER refresh = static_cast<HANDLER>(&ZBWiiEditorMode::EventRefreshInventory);
        // A second completion keeps one subscription.
        m_pGame->RemoveEventHandler(ZBWiiGame::EventIDProfileChanged, this, refresh);
        m_pGame->AddEventHandler(ZBWiiGame::EventIDProfileChanged, this, refresh);
    }
    // The inventory is matched to the active profile before the parts menus receive it, so that
    // InitPlayerMenu works on synchronised entries. Without a game it is synchronised with a null
    // profile.
    if (m_pInventoryEditor) m_pInventoryEditor->Sync(m_pGame ? m_pGame->GetActiveProfile() : nullptr);
    for (int p = 0; p < zbwiieditormode::kPlayers; p++) {
        if (ZBWiiEditorPartsMenu* menu = ScreenAs<ZBWiiEditorPartsMenu>(SCREEN_PARTS_MENU + p)) {
            menu->SetInventoryEditor(m_pInventoryEditor);
            menu->InitPlayerMenu(p);
        }
    }
}

// The inventory is brought up to date first and the parts menus are marked afterwards, so a menu
// that rebuilds itself reads the new state. It is shared by activation, profile changes and score
// changes.
void ZBWiiEditorMode::SyncInventory() {
    if (m_pInventoryEditor) m_pInventoryEditor->Sync(m_pGame ? m_pGame->GetActiveProfile() : nullptr);
    for (int p = 0; p < zbwiieditormode::kPlayers; p++) {
        if (ZBWiiEditorPartsMenu* menu = ScreenAs<ZBWiiEditorPartsMenu>(SCREEN_PARTS_MENU + p)) menu->Dirty();
    }
}

void ZBWiiEditorMode::EventRefreshInventory(FObject*, void*) { SyncInventory(); }

void ZBWiiEditorMode::EventProfileTotalScoreChanged(FObject* sender, void* arguments) {
    ZBWiiPlayMode::EventProfileTotalScoreChanged(sender, arguments);
    SyncInventory();
    for (int p = 0; p < zbwiieditormode::kPlayers; p++) {
        ZBWiiUIContext* main = m_pGame ? m_pGame->GetUIContext(SCREEN_EDITOR_MENU + p) : nullptr;
        // Only a menu in state DISPLAY_SHOWN is refreshed here. The parts menus have already been
        // marked by SyncInventory above, whatever their state.
        if (main && main->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) {
            if (ZBWiiEditorMenu* menu = dynamic_cast<ZBWiiEditorMenu*>(main)) menu->UpdateUI();
        }
        ZBWiiUIContext* parts = m_pGame ? m_pGame->GetUIContext(SCREEN_PARTS_MENU + p) : nullptr;
        if (parts && parts->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) {
            if (ZBWiiEditorMenu* menu = dynamic_cast<ZBWiiEditorMenu*>(parts)) menu->Dirty();
        }
    }
}

// Both handlers come off while m_pInventoryEditor and m_pGame are still set, since the removals go
// through those pointers. The release and the base class's Exit therefore have to stay behind
// them.
void ZBWiiEditorMode::Exit() {
    if (m_pInventoryEditor) {
        m_pInventoryEditor->RemoveEventHandler(ZBWiiInventoryEditor::EventIDInitComplete, this,
                                               static_cast<HANDLER>(&ZBWiiEditorMode::InitInventoryComplete));
    }
    if (m_pGame) {
        m_pGame->RemoveEventHandler(ZBWiiGame::EventIDProfileChanged, this,
                                    static_cast<HANDLER>(&ZBWiiEditorMode::EventRefreshInventory));
    }
    FtSafeRelease(m_pInventoryEditor);
    ZBWiiPlayMode::Exit();
}

void ZBWiiEditorMode::Activate() {
    using namespace zbwiieditormode;
    ZBWiiPlayMode::Activate();
    if (!m_pGame) return;
    // No categories means the inventory has still to be filled. An activation that finds
    // categories skips both this Init and the setup of the players' menus.
    if (m_pInventoryEditor && m_pInventoryEditor->GetCategoryCount() == 0) {
        m_pInventoryEditor->Init();
        for (int p = 0; p < kPlayers; p++) {
            for (uint32_t base : kFirstMenus) {
                if (ZBWiiEditorMenu* menu = ScreenAs<ZBWiiEditorMenu>(base + p)) menu->InitPlayerMenu(p);
            }
        }
    }
    // Seats by user order: the i-th user taking part or connected sits in seat i.
    if (FUserManager* users = FtGetUserManager()) {
        // The lock is kept from collecting the users to the end of the seating, because the sorted
        // list holds plain pointers into the manager's users.
        FLocked locked(users);
        std::vector<FUser*> sorted;
        for (int i = 0; i < users->GetUserCount(); i++) {
            if (FUser* user = users->GetUser(i)) sorted.push_back(user);
        }
        // The sort is stable, so users that compare as equal keep the manager's order and do not
        // swap seats from one activation to the next.
        std::stable_sort(sorted.begin(), sorted.end(), [](FUser* a, FUser* b) {
            return ZBWiiModeLogic::StaticSortUser(&a, &b, nullptr) < 0;
        });
        for (size_t i = 0; i < sorted.size(); i++) {
            FUser* user = sorted[i];
            FObject* object = user ? user->GetUserData() : nullptr;
            // A user with state below 2, or without user data of the game's kind, gets no colour
            // or number, but its place in the sorted list still counts: if the second of three is
            // passed over, the third has number 2.
            if (!object || !object->IsKindOf(ZBWiiUserData::StaticGetClass()) || user->GetUserState() < 2) continue;
            ZBWiiUserData* data = static_cast<ZBWiiUserData*>(object);
            const FVector4 color = StaticSeatColor(int(i));
            data->SetColor(color);
            if (ZBWiiMotionCursor* cursor = data->GetMotionCursor()) cursor->SetColor(color);
            data->SetPlayerNumber(int32_t(i));
        }
    }
    // One more visit to the editor.
    if (ZBWiiProfile* profile = m_pGame->GetActiveProfile()) {
        // Reading the counter and writing it back happen under one lock, so no other holder of the
        // profile's mutex can change the value in between.
        FLocked locked(profile->GetMutex());
        profile->SetVariousProgressValue(kVisitsProgress, profile->GetVariousProgressValue(kVisitsProgress) + 1);
    }
    ChangeRendererFlags(RENDER_DARK, 0);
    SyncInventory();
    ZBWiiUIContext* simState = m_pGame->GetUIContext(SCREEN_SIM_STATE);
    // The screen is opened only when it is not already in the window, so a renewed activation does
    // not start it again.
    if (!simState || !simState->IsInWindow()) m_pGame->NextUIContext(0, SCREEN_SIM_STATE, 0);
}

void ZBWiiEditorMode::Deactivate() {
    if (m_pGame && IsScreenShown(SCREEN_BUDGET)) m_pGame->GetUIContext(SCREEN_BUDGET)->PlayOutro();
    // Takes back what Activate's seating gave each user: the colour goes to all zeros, on the
    // cursor as well, and the player number to -1, which is no seat.
    StaticForEachUserData([](FUser*, ZBWiiUserData* data) {
        data->SetUserState(0);
        const FVector4 none(0.0f, 0.0f, 0.0f, 0.0f);
        data->SetColor(none);
        if (ZBWiiMotionCursor* cursor = data->GetMotionCursor()) cursor->SetColor(none);
        data->SetPlayerNumber(-1);
    });
    m_LevelTime = 0.0f;
    SetPlayMode(PLAY_STOP);
    SubscribeLevelInfo(false);
    if (m_pInventoryEditor) m_pInventoryEditor->Exit();
    ZBWiiPlayMode::Deactivate();
    SetBudgetChecked(0);
}

// Links the wind and task screens to the level info, which is itself the receiver of the events;
// the mode only makes the connection. Each table row covers Count ids from First on, so the wind
// rows reach four menus and the task row one screen. With subscribe false only the removal runs.
// Without a level info there is no receiver, and nothing is done.
void ZBWiiEditorMode::SubscribeLevelInfo(bool subscribe) {
    VURorAvuveDezi* info = GetLevelInfo();
    if (!info || !m_pGame) return;
    struct Link {
        uint32_t First, Count;
        const char* Event;
        HANDLER Handler;
    };
    const Link kLinks[] = {
        {SCREEN_WIND_MENU, 4, "WindRotation", static_cast<HANDLER>(&VURorAvuveDezi::EventGlobalWindRotation)},
        {SCREEN_WIND_MENU, 4, "WindForce", static_cast<HANDLER>(&VURorAvuveDezi::EventGlobalWindForce)},
        {SCREEN_TASK, 1, "TypeChanged", static_cast<HANDLER>(&VURorAvuveDezi::EventMPSettings)},
    };
    for (const Link& link : kLinks) {
        for (uint32_t id = link.First; id < link.First + link.Count; id++) {
            ZBWiiUIContext* screen = m_pGame->GetUIContext(id);
            const int32_t event = screen ? ZBWiiGame::StaticFindEventID(screen, link.Event) : -1;
            // A missing screen and a screen without an event of this name both end up as -1 and
            // are passed over.
            if (event < 0) continue;
            // Never twice: a second load subscribes again.
            screen->RemoveEventHandler(event, info, link.Handler);
            if (subscribe) screen->AddEventHandler(event, info, link.Handler);
        }
    }
}

void ZBWiiEditorMode::Tick(float dt, uint32_t step) {
    ZBWiiPlayMode::Tick(dt, step);
    // Runs after the base class's step, so the other menus receive the holder's values as they
    // stand at the end of it.
    SynchronizeUI();
}

void ZBWiiEditorMode::Render(FCanvas* canvas) {
    ZBWiiPlayMode::Render(canvas);
    RenderPlayMode(canvas);
}

// ---- wind locks ------------------------------------------------------------------------

int ZBWiiEditorMode::GetLockHolder(LOCK lock) const {
    // A bit in m_LockMask goes with one entry in m_Locks; Lock and Unlock change both together.
    // The mask answers quickly whether a lock is held, the list tells by whom, and -1 means
    // nobody.
    if (!(m_LockMask & lock)) return -1;
    for (int i = 0; i < m_Locks.GetCount(); i++) {
        if (uint32_t(m_Locks[i].Lock) == uint32_t(lock)) return m_Locks[i].User;
    }
    return -1;
}

// Copies the lock holder's wind value into the other players' menus at every tick, so all of them
// show what one player is turning. If the holder's menu has a direction angle of 90, the other
// three are set to 90. A lock nobody holds, or whose holder has no menu, copies nothing.
void ZBWiiEditorMode::SynchronizeUI() {
    for (LOCK lock : {LOCK_DIRECTION, LOCK_FORCE}) {
        if (!(m_LockMask & lock)) continue;
        ZBWiiEditorWindMenu* holder = WindMenuOf(GetLockHolder(lock));
        if (!holder) continue;
        const float value = lock == LOCK_DIRECTION ? holder->GetDirectionAngle() : holder->GetRotationValue();
        for (int p = 0; p < zbwiieditormode::kPlayers; p++) {
            ZBWiiEditorWindMenu* menu = ScreenAs<ZBWiiEditorWindMenu>(SCREEN_WIND_MENU + p);
            if (!menu || menu == holder) continue;
            if (lock == LOCK_DIRECTION) {
                menu->SetDirectionAngle(value);
            } else {
                menu->SetRotationValue(value);
            }
        }
    }
}

// Returns 1 when the lock was free and is now taken, otherwise 0, also when the same user asks
// again; locks are not counted, so one Unlock frees them. Direction and force are separate bits,
// so two players can hold one each. Callers must pass exactly one of the two values.
int ZBWiiEditorMode::Lock(int userIndex, LOCK lock) {
    if (lock != LOCK_DIRECTION && lock != LOCK_FORCE) return 0;
    if (m_LockMask & lock) return 0;
    m_LockMask |= lock;
    m_Locks.PushBack(LockEntry{int32_t(lock), userIndex});
    for (int p = 0; p < zbwiieditormode::kPlayers; p++) {
        ZBWiiEditorWindMenu* menu = ScreenAs<ZBWiiEditorWindMenu>(SCREEN_WIND_MENU + p);
        // The holder's own menu is left out and keeps its control; the other players lose just the
        // control this lock stands for.
        if (!menu || menu->BelongsTo(userIndex)) continue;
        if (lock == LOCK_DIRECTION) {
            menu->EnableRotationControl(0);
        } else {
            menu->EnableForceControl(0);
        }
    }
    return 1;
}

void ZBWiiEditorMode::Unlock(int, LOCK lock) {
    if (!(m_LockMask & lock)) return;
    int found = -1;
    for (int i = 0; i < m_Locks.GetCount() && found < 0; i++) {
        if (uint32_t(m_Locks[i].Lock) == uint32_t(lock)) found = i;
    }
    if (found < 0) return;
    // The menus left alone are the holder's: whoever releases, no player's
    // control stays disabled once nobody holds the lock.
    const int holder = m_Locks[found].User;
    // The holder was read before this point because Remove drops the entry. Mask bit and entry go
    // together, or a later Lock would be refused or GetLockHolder would find no user.
    m_LockMask &= ~uint32_t(lock);
    m_Locks.Remove(found);
    for (int p = 0; p < zbwiieditormode::kPlayers; p++) {
        ZBWiiEditorWindMenu* menu = ScreenAs<ZBWiiEditorWindMenu>(SCREEN_WIND_MENU + p);
        if (!menu || menu->BelongsTo(holder)) continue;
        if (lock == LOCK_DIRECTION) {
            menu->EnableRotationControl(1);
        } else {
            menu->EnableForceControl(1);
        }
    }
}

// ---- loaded levels ---------------------------------------------------------------------

void ZBWiiEditorMode::EventLoadLevelDone(FObject* sender, void* arguments) {
    ZBWiiPlayMode::EventLoadLevelDone(sender, arguments);
    SubscribeLevelInfo(true);
    ForEachPart([](ZBWiiPart* part) {
        // Toast and cannon ball parts, matched by exact class, do not get the part flag. The
        // entity flag below is raised on them as on every other live part.
        if (!zbwiieditormode::IsExactlyNamed(part, "ZBWiiToast") &&
            !zbwiieditormode::IsExactlyNamed(part, "ZBWiiCannonBall")) {
            part->RaisePartFlags(PART_FROM_LEVEL);
        }
        part->RaiseEntityFlags(ENTITY_FROM_LEVEL);
    });
    if (FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr) level->SetLevelFlags(level->GetLevelFlags() | LEVEL_EDITED);
    HighlightFuzes();
    HighlightSheets();
    // Comes after the flags and highlights have been set, so a freshly loaded level starts as
    // unmodified whatever those steps touched.
    SetLevelModified(0);
    SetTaskShown(1);
}

// ---- parts -----------------------------------------------------------------------------

void ZBWiiEditorMode::SpawnPart(FClass* partClass, const FUser* user) {
    // A class that is no part makes nothing (it would stay in the level, unusable).
    if (!partClass || !partClass->IsDerivedFrom(ZBWiiPart::StaticGetClass())) return;
    const int cost = GetLevelCost();
    ZBWiiInventoryEditor::Part* entry = m_pInventoryEditor ? m_pInventoryEditor->GetPart(partClass) : nullptr;
    // A class the inventory does not list has no cost or maximum to check, so the play mode spawns
    // it directly.
    if (!entry) {
        ZBWiiPlayMode::SpawnPart(partClass, user);
        return;
    }
    const int64_t partCost = zbwiieditormode::CostOf(entry);
    const int count = CountParts(partClass);
    // The sum is made in 64 bits, so two large costs cannot overflow it. Using the budget up
    // exactly is allowed: with a budget of 100 and a level cost of 80, a part costing 20 passes
    // and one costing 21 does not.
    const bool budgetOk = m_pGame && int64_t(m_pGame->GetPartBudget()) >= int64_t(cost) + partCost;
    // A maximum of -1 means no limit. With a maximum of 3, a part is allowed while 2 exist and
    // refused once there are 3.
    const bool limitOk = entry->Maximum == -1 || count < entry->Maximum;
    if (budgetOk && limitOk) {
        ZBWiiPlayMode::SpawnPart(partClass, user);
        FLevel* level = m_pGame->GetLevel();
        if (level && !level->IsStopped()) SetBudgetRefresh(1);
        return;
    }
    // From here on the part is refused. The user's state goes back to 0 and the user's devices
    // rumble in either case; the budget flash and the forbid sound come only when the budget was
    // the reason, not when just the maximum was reached.
    FObject* object = user ? user->GetUserData() : nullptr;
    if (object && object->IsKindOf(ZBWiiUserData::StaticGetClass())) static_cast<ZBWiiUserData*>(object)->SetUserState(0);
    if (!budgetOk) {
        if (ZBWiiEditorBudget* budget = ScreenAs<ZBWiiEditorBudget>(SCREEN_BUDGET)) budget->SetFlash(1, 0.0f);
        PlayForbidActionSample(user);
    }
    if (user) {
        const FTArray<int32_t>& devices = user->GetDeviceIds();
        for (int i = 0; i < devices.GetCount(); i++) {
            if (devices[i] >= 0) PlayPlaceRumble(devices[i]);
        }
    }
}

// Removing a part changes the level's cost and the number of its class, so the budget is marked
// for refresh and the parts menus now in the window update their category. User i is taken to own
// parts menu i here.
void ZBWiiEditorMode::DestroyPart(ZBWiiPart* part, ZBWiiUserData* userData) {
    ZBWiiPlayMode::DestroyPart(part, userData);
    SetBudgetRefresh(1);
    FUserManager* users = FtGetUserManager();
    if (!users) return;
    FLocked locked(users);
    for (int i = 0; i < users->GetUserCount(); i++) {
        FUser* user = users->GetUser(i);
        if (!user || user->GetUserState() < 2 || !IsScreenVisible(SCREEN_PARTS_MENU + uint32_t(i))) continue;
        if (ZBWiiEditorPartsMenu* menu = ScreenAs<ZBWiiEditorPartsMenu>(SCREEN_PARTS_MENU + uint32_t(i))) {
            menu->UpdateCategory();
        }
    }
}

void ZBWiiEditorMode::SetPlayMode(uint32_t state) {
    // The test covers the whole enum range between these two states, so a state placed between
    // them would ask for a budget refresh as well.
    if (state >= PLAY_CLEAR_ALL && state <= PLAY_CLEAR_BACKGROUND) SetBudgetRefresh(1);
    // The wires are counted when play starts, before the base class handles the change; LevelEnd
    // later compares this number with the award's threshold.
    if (state == PLAY_START) m_LogicWireCount = CountParts(ZBWiiLogicWire::StaticGetClass());
    ZBWiiPlayMode::SetPlayMode(state);
}

// Destroys the live parts that the clear state selects. Parts in use are spared in every case,
// even by PLAY_CLEAR_ALL. The background test divides the remaining parts between two of the
// states, the logic clear goes by the exact class names listed above, and any other state selects
// nothing.
void ZBWiiEditorMode::ClearParts(uint32_t state) {
    ForEachPart([state](ZBWiiPart* part) {
        if (part->GetPartFlags() & ZBWiiPart::PART_IN_USE) return;
        const bool background = ZBWiiClassLookup::IsA(part, ZBWiiClassLookup::BACKGROUND);
        bool match = false;
        switch (state) {
            case PLAY_CLEAR_ALL: match = true; break;
            case PLAY_CLEAR_BUT_BACKGROUND: match = !background; break;
            case PLAY_CLEAR_BACKGROUND: match = background; break;
            case PLAY_CLEAR_LOGIC:
                for (const char* name : zbwiieditormode::kLogicClasses) {
                    if (zbwiieditormode::IsExactlyNamed(part, name)) match = true;
                }
                break;
            default: break;
        }
        if (match) part->Destroy(0);
    });
}

void ZBWiiEditorMode::HandlePlayMode(FInputDevice* device, float dt) {
    ZBWiiPlayMode::HandlePlayMode(device, dt);
    // The state is read after the base class's handling, so a change made there is acted on in the
    // same call.
    switch (m_PlayState) {
        case PLAY_CLEAR_ALL:
        case PLAY_CLEAR_BUT_BACKGROUND:
        case PLAY_CLEAR_LOGIC:
        case PLAY_CLEAR_BACKGROUND:
            ClearParts(m_PlayState);
            // Going back to building makes the clear happen once; if the state stayed, the next
            // call would clear again. The highlights are renewed afterwards, for the parts that
            // are left.
            SetPlayMode(PLAY_BUILDING);
            HighlightFuzes();
            HighlightSheets();
            break;
        case PLAY_ENDED:
            if (m_EndCountdown > 0.0f) {
                // Within the last kFadeSeconds the capture is asked for once: as soon as either
                // flag is set, later calls leave the renderer alone.
                if (m_EndCountdown <= kFadeSeconds && !(GetRendererFlags() & (RENDER_CAPTURE | RENDER_FROZEN))) {
                    ChangeRendererFlags(RENDER_FROZEN, RENDER_CAPTURE);
                }
            } else {
                if (FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr) {
                    FLocked locked(level);
                    level->Stop();
                    level->SetStopped(1);
                }
                SetPlayMode(PLAY_SUMMARY);
                if (m_pGame) m_pGame->NextUIContext(0, SCREEN_SUMMARY, 1);
            }
            // The countdown is tested before it is lowered: from 0.02 with steps of 0.016 it goes
            // to 0.004, then to -0.012, and the third call stops the level and opens the summary.
            // A step that is not finite is left out, since a NaN would fail the test above and end
            // the wait at once.
            if (std::isfinite(dt)) m_EndCountdown -= dt;
            break;
        default:
            break;
    }
}

// ---- naming and the level's end --------------------------------------------------------

void ZBWiiEditorMode::EventTaskConfirmed(FObject*, void* arguments) {
    // The arguments are two integers, the first telling that the name was changed, the second the
    // description. Null arguments change no text, but the screen is still closed and building goes
    // on.
    const int32_t* changed = static_cast<const int32_t*>(arguments);
    ZBWiiEditorTask* task = ScreenAs<ZBWiiEditorTask>(SCREEN_TASK);
    ZBWiiLevelSlotInfo* slot = m_pGame ? m_pGame->GetCurrentLevelSlotInfo() : nullptr;
    if (changed && task && slot) {
        if (changed[0]) {
            slot->SetLevelName(task->GetNameText());
            SetLevelModified(1);
        }
        if (changed[1]) {
            slot->SetLevelDesc(task->GetDescriptionText());
            SetLevelModified(1);
        }
    }
    if (ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(SCREEN_TASK) : nullptr) {
        const int32_t event = ZBWiiGame::StaticFindEventID(screen, "OkButtonPressed");
        if (event >= 0) {
            // The handler serves one confirmation and is attached again by OpenTaskScreen at the
            // next opening.
            screen->RemoveEventHandler(event, this, static_cast<HANDLER>(&ZBWiiEditorMode::EventTaskConfirmed));
        }
        if (screen->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) screen->PlayOutro();
    }
    WritePlayState(PLAY_BUILDING, TASK_BUILDING);
}

void ZBWiiEditorMode::OpenTaskScreen() {
    if (!m_pGame) return;
    m_pGame->NextUIContext(0, SCREEN_TASK, 0);
    if (ZBWiiUIContext* screen = m_pGame->GetUIContext(SCREEN_TASK)) {
        const int32_t event = ZBWiiGame::StaticFindEventID(screen, "OkButtonPressed");
        const HANDLER handler = static_cast<HANDLER>(&ZBWiiEditorMode::EventTaskConfirmed);
        if (event >= 0) {
            // Removing before adding leaves one handler even if the screen is opened again without
            // a confirmation; with two, one press would be handled twice.
            screen->RemoveEventHandler(event, this, handler);
            screen->AddEventHandler(event, this, handler);
        }
    }
    WritePlayState(PLAY_TASK, TASK_SHOWN);
}

void ZBWiiEditorMode::LevelEnd(FObject* sender, void* arguments) {
    // The end is handled once; m_LevelEnded, set further down, turns away later calls. Otherwise a
    // second end would build another summary and check the award again.
    if (m_LevelEnded) return;
    ZBWiiPlayMode::LevelEnd(sender, arguments);
    // Missing arguments count as result 0, which also rules out the award below.
    const int32_t result = arguments ? static_cast<const LevelEndArgs*>(arguments)->Result : 0;
    // The editor's result, for the summary screen.
    FObject* made = FObject::StaticConstructObject(ZBWiiSummarySP::StaticGetClass(), this, FName::NONE, FName::NONE, 0);
    if (made && made->IsKindOf(ZBWiiSummarySP::StaticGetClass())) {
        static_cast<ZBWiiSummarySP*>(made)->Init(m_pGame, result, m_BonusCount, 0, m_LevelTime, 1);
        if (ZBWiiLevelSummaryScreen* screen = ScreenAs<ZBWiiLevelSummaryScreen>(SCREEN_SUMMARY)) {
            screen->SetLevelSummary(made);
        }
    }
    // Gives up this function's own reference, whether or not a summary screen was there to receive
    // the object.
    FtSafeRelease(made);
    if (result && m_LogicWireCount >= kAwardLogicWires && m_pGame && m_pGame->GetAwards()) {
        m_pGame->GetAwards()->CheckCondition(kAwardLogicWiresIndex);
    }
    m_LevelEnded = 1;
    StaticForEachUserData([](FUser*, ZBWiiUserData* data) { data->SetUserState(ZBWiiUserData::STATE_LEVEL_ENDED); });
    // Hands over to HandlePlayMode, which lets the end countdown run out before it opens the
    // summary screen.
    SetPlayMode(PLAY_ENDED);
}

// ---- menu positions --------------------------------------------------------------------

int ZBWiiEditorMode::GetMenuPositionArray(const FUser* user, FTArray<int>& used, int nearCursor) {
    FObject* object = user ? user->GetUserData() : nullptr;
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FVector2 cursor(0.0f, 0.0f);
    if (object && object->IsKindOf(ZBWiiUserData::StaticGetClass())) {
        if (ZBWiiMotionCursor* motion = static_cast<ZBWiiUserData*>(object)->GetMotionCursor()) {
            cursor = motion->GetPosition();
        }
    }
    const float halfWidth = viewport ? float(viewport->GetWidth()) * 0.5f : 0.0f;
    const float halfHeight = viewport ? float(viewport->GetHeight()) * 0.5f : 0.0f;
    // A cursor that is not finite counts as the middle of the screen.
    const float dx = std::isfinite(cursor.x) ? cursor.x - halfWidth : 0.0f;
    const float dy = std::isfinite(cursor.y) ? cursor.y - halfHeight : 0.0f;
    // A cursor exactly in the middle fails all four comparisons, so it gives position 2 whatever
    // nearCursor is.
    const bool left = nearCursor == 1 ? dx < 0.0f : dx > 0.0f;
    const bool top = nearCursor == 1 ? dy < 0.0f : dy > 0.0f;
    const int first = left ? (top ? 0 : 3) : (top ? 1 : 2);
    int order[4] = {first, (first + 3) % 4, (first + 1) % 4, (first + 2) % 4};
    const bool even = first % 2 == 0;
    // The two neighbours are ordered so that the second choice keeps the side on the axis where
    // the cursor is farther out, and the diagonal comes last. With nearCursor 1, dx -100 and dy
    // -50 the order is 0, 3, 1, 2, staying on the left; with dx -50 and dy -100 the swap makes it
    // 0, 1, 3, 2, staying at the top.
    if ((std::fabs(dx) < std::fabs(dy) && even) || (std::fabs(dx) >= std::fabs(dy) && !even)) std::swap(order[1], order[2]);
    for (int choice : order) {
        bool taken = false;
        for (int i = 0; i < used.GetCount(); i++) {
            if (used[i] == choice) taken = true;
        }
        if (!taken) return choice;
    }
    // All four positions are taken; callers must not use -1 as a position.
    return -1;
}

// The screen interfaces the input's source asks for too.
template ZBWiiEditorMenu* ZBWiiEditorMode::ScreenAs<ZBWiiEditorMenu>(uint32_t) const;
// The template's body is in this source file, so another source file can link only against the
// types instantiated explicitly here.
template ZBWiiEditorPartsMenu* ZBWiiEditorMode::ScreenAs<ZBWiiEditorPartsMenu>(uint32_t) const;
