/*
 * Keeps one player's interaction state and the parts that player holds, and carries out the side
 * effects of each change of state. SetUserState is the hub: LeaveState undoes what the old state
 * set up, EnterState sets up the new one and may settle on a different one, and the cursor shape,
 * the level's modified mark and the steering reference follow from the state finally stored. The
 * current part must stay in place until the old state has been left, because handlers, flags and
 * interactions are ended on whichever part is current at that moment.
 */
#include "game/parts/zbwiiuserdata.h"

#include <cstring>
#include <initializer_list>

#include "engine/app/application.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiipart.h"
#include "game/ui/zbwiiuicontext.h"
#include "platform/kpad/kpad.h"

FIMPLEMENT_CLASS(ZBWiiUserData, FObject)

namespace zbwiiuserdata {

// The first screens of the per-player groups (player n's screen is first + n).
constexpr uint32_t kInventory = 21;
// Each per-player group spans four numbers, one for each player from 0 to 3: player 2's screen
// here is 25 + 2 = 27, and the next group starts at 29.
constexpr uint32_t kCustomize = 25;
constexpr uint32_t kMenuEditor = 29;
constexpr uint32_t kMenuEditorParts = 33;
constexpr uint32_t kMenuEditorGravity = 37;
constexpr uint32_t kMenuEditorThemes = 41;
constexpr uint32_t kMenuEditorWind = 45;
constexpr uint32_t kMenuEditorClear = 49;
// Screens shared by every player.
constexpr uint32_t kScroll = 5;
constexpr uint32_t kMenuIngame = 11;
constexpr uint32_t kEncyclopedia = 53;

bool InList(int32_t state, std::initializer_list<int32_t> states) {
    for (int32_t s : states) {
        if (s == state) return true;
    }
    return false;
}

// The states in which the current part takes the pointer and steering events.
bool FollowsEvents(int32_t state) { return InList(state, {13, 20, 24, 25, 29, 31, 33, 34, 36, 38}); }

// The run time: a run by steps times a carry and a bite out at the same step
// every time.
uint64_t Now() { return FApplication::StaticGetRunTime(); }

// The partner of the first slot of that name and kind, null when that slot has none.
ZBWiiPart* FirstSlotPartner(ZBWiiPart* part, const FName& name, uint32_t kind, bool* found) {
    *found = false;
    // The first slot that matches both name and kind decides the answer, even when nothing is
    // connected to it; later matches are not looked at. The found flag tells a missing slot from
    // an empty one, as both return null.
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotSystem(i) != name || part->GetConnectSlotType(i) != kind) continue;
        *found = true;
        return part->GetConnectSlotState(i) == ZBWiiPart::SLOT_CONNECTED ? part->GetConnectSlotPart(i) : nullptr;
    }
    return nullptr;
}

}  // namespace zbwiiuserdata

// The player number starts at -1, so SetUserState leaves every cursor shape alone until
// SetPlayerNumber has given a real place in the user list.
ZBWiiUserData::ZBWiiUserData()
    : m_State(0),
      m_pGame(nullptr),
      m_Color(1.0f, 1.0f, 1.0f, 1.0f),
      m_pMotionCursor(nullptr),
      m_pCurrentPart(nullptr),
      m_CurrentModelPart(-1),
      m_pInstigatorPart(nullptr),
      m_pFurther(nullptr),
      m_BiteTime(0),
      m_PressTime(0),
      m_PlayerNumber(-1),
      m_Score(0),
      m_GrabOffset(0.0f, 0.0f),
      m_PlaceError(0),
      m_PlaceErrorTime(0) {
    std::memset(m_MiiID, 0, sizeof(m_MiiID));
}

ZBWiiUserData::ZBWiiUserData(ZBWiiGame* game) : ZBWiiUserData() {
    m_pGame = game;
    // The cursor is built in two steps: memory is requested with this record as outer object, then
    // the constructor runs in it. If no memory comes back, the pointer keeps the null set by the
    // delegated constructor, which is why its users test it.
    void* memory = ZBWiiMotionCursor::operator new(0, this, FName::NONE, FName::NONE, FLAG_ANONYMOUS);
    if (memory) m_pMotionCursor = ::new (memory) ZBWiiMotionCursor(game, 0, GetUser());
}

ZBWiiUserData::~ZBWiiUserData() {
    FtSafeRelease(m_pFurther);
    // The in-use bits go with the parts: a part outliving its player is free again.
    SetPartCurrent(nullptr, -1);
    SetPartInstigator(nullptr);
    FtSafeRelease(m_pMotionCursor);
}

FUser* ZBWiiUserData::GetUser() const {
    FObject* outer = GetOuter();
    return outer && outer->IsKindOf(FUser::StaticGetClass()) ? static_cast<FUser*>(outer) : nullptr;
}

void ZBWiiUserData::Init() {
    if (m_pMotionCursor) m_pMotionCursor->Init();
}

ZBWiiPart* ZBWiiUserData::StaticAttachedPartner(ZBWiiPart* part) {
    if (!part) return nullptr;
    bool found = false;
    if (ZBWiiClassLookup::IsExactly(part, ZBWiiClassLookup::FORM)) {
        return zbwiiuserdata::FirstSlotPartner(part, FName("Form"), ZBWiiPart::SLOT_SOCKET, &found);
    }
    // A cable is searched by its plug slot and other parts by a socket slot, so the same link can
    // be followed from either end: from the socket to its cable and from the cable back to the
    // socket.
    const bool cable = ZBWiiClassLookup::IsExactly(part, ZBWiiClassLookup::CABLE);
    if (!cable) {
        ZBWiiPart* partner = zbwiiuserdata::FirstSlotPartner(part, FName("Cable"), ZBWiiPart::SLOT_SOCKET, &found);
        return found ? partner : nullptr;
    }
    return zbwiiuserdata::FirstSlotPartner(part, FName("Cable"), ZBWiiPart::SLOT_PLUG, &found);
}

void ZBWiiUserData::SetPartCurrent(ZBWiiPart* part, int32_t modelPart) {
    // The grab offset is reset only when the part is dropped. Switching straight from one part to
    // another keeps it.
    if (!part) m_GrabOffset = FVector2(0.0f, 0.0f);
    // The old part and its partner are unmarked before the reference is replaced, since that
    // reference may be the last one keeping the old part alive. Setting the same part again clears
    // the bit and raises it once more, so it ends up marked.
    if (ZBWiiPart* old = m_pCurrentPart) {
        old->ClearPartFlags(PART_IN_USE);
        if (ZBWiiPart* partner = StaticAttachedPartner(old)) partner->ClearPartFlags(PART_IN_USE);
        m_CurrentModelPart = -1;
    }
    FtReplaceCounted(m_pCurrentPart, part);
    if (part) {
        part->RaisePartFlags(PART_IN_USE);
        if (ZBWiiPart* partner = StaticAttachedPartner(part)) partner->RaisePartFlags(PART_IN_USE);
        m_CurrentModelPart = modelPart;
    }
}

void ZBWiiUserData::SetPartInstigator(ZBWiiPart* part) {
    if (m_pInstigatorPart) m_pInstigatorPart->ClearPartFlags(PART_IN_USE);
    FtReplaceCounted(m_pInstigatorPart, part);
    if (part) part->RaisePartFlags(PART_IN_USE);
}

int32_t ZBWiiUserData::UserIndex() const {
    FUser* user = GetUser();
    return user ? user->GetUserIndex() : -1;
}

int32_t ZBWiiUserData::Player() const { return m_PlayerNumber >= 0 && m_PlayerNumber <= 3 ? m_PlayerNumber : -1; }

void ZBWiiUserData::PlayOutro(uint32_t screen) {
    ZBWiiUIContext* context = m_pGame ? m_pGame->GetUIContext(screen) : nullptr;
    // The display test lets LeaveState name every screen a state may have opened without tracking
    // which of them really are up.
    if (context && context->GetState() == ZBWiiUIContext::DISPLAY_SHOWN) context->PlayOutro();
}

void ZBWiiUserData::AddPartHandlers() {
    FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr;
    if (!events || !m_pCurrentPart) return;
    // RemovePartHandlers must name the same event, object and handler as used here, so a handler
    // added to this list has to be added there too.
    events->AddEventHandler(FName("CursorChange"), m_pCurrentPart, static_cast<HANDLER>(&ZBWiiPart::EventCursorChange));
    events->AddEventHandler(FName("Steer"), m_pCurrentPart, static_cast<HANDLER>(&ZBWiiPart::EventSteer));
}

void ZBWiiUserData::RemovePartHandlers() {
    FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr;
    if (!events || !m_pCurrentPart) return;
    events->RemoveEventHandler(FName("CursorChange"), m_pCurrentPart,
                               static_cast<HANDLER>(&ZBWiiPart::EventCursorChange));
    events->RemoveEventHandler(FName("Steer"), m_pCurrentPart, static_cast<HANDLER>(&ZBWiiPart::EventSteer));
}

void ZBWiiUserData::LeaveState(int32_t previous, int32_t next) {
    using namespace zbwiiuserdata;
    const int32_t n = Player();
    // The per-player screens belong to a player: without one, none is closed.
    if (previous >= 1 && previous <= 7 && n >= 0) {
        const uint32_t player = uint32_t(n);
        // Player 1 leaving state 2 closes screens 33 + 1 = 34 and 21 + 1 = 22. The default case
        // stands for state 7 alone, because the range test above lets no other value through.
        switch (previous) {
            case 1: PlayOutro(kMenuEditor + player); break;
            case 2:
                PlayOutro(kMenuEditorParts + player);
                PlayOutro(kInventory + player);
                break;
            case 3: PlayOutro(kMenuEditorGravity + player); break;
            case 4: PlayOutro(kMenuEditorThemes + player); break;
            case 5: PlayOutro(kMenuEditorWind + player); break;
            case 6: PlayOutro(kMenuEditorClear + player); break;
            default: PlayOutro(kCustomize + player); break;
        }
        return;
    }
    if (previous == STATE_INGAME_MENU) {
        // Setting the menu state again while it is already held keeps both screens up.
        if (next != STATE_INGAME_MENU) {
            PlayOutro(kScroll);
            PlayOutro(kMenuIngame);
        }
        return;
    }
    if (previous == 9) {
        PlayOutro(kEncyclopedia);
        return;
    }
    // Moving between two following states, such as 13 to 20, takes the handlers off here and
    // EnterState adds them again, so they do not pile up on the part.
    if (FollowsEvents(previous)) {
        RemovePartHandlers();
        return;
    }
    // EnterState adds no event handlers for these two states, so only the flag has to be undone.
    if (previous == 14 || previous == 21) {
        if (m_pCurrentPart) m_pCurrentPart->ClearPartFlags(PART_PRECISE_MOVE);
        return;
    }
    if ((previous == STATE_OPERATING || previous == STATE_OPERATING_DIRECT) && m_pCurrentPart) {
        // The part stays alive through the call even if its stop code leads this record to let go
        // of it.
        FHold hold(m_pCurrentPart);
        if (previous == STATE_OPERATING) {
            m_pCurrentPart->InteractionStop();
        } else {
            m_pCurrentPart->InteractionDirectStop();
        }
        // The current mode's part help cancel button is to be enabled here
        // once the mode logic offers it.
    }
}

void ZBWiiUserData::StartFollowing() {
    ZBWiiPart* part = m_pCurrentPart;
    if (!part) return;
    FHold hold(part);
    // The base is read before any joint is undone, so it is the rotation the part had while still
    // connected.
    part->SetSteeringBase(part->GetRotationOffset());
    if (UserIndex() >= 0) KPADSetPosPlayMode(UserIndex(), 1);
    // A pipe or steam joint would hold the part back: both sides let go first.
    const FName pipes("PipeSystem");
    const FName steam("SteamSystem");
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        const FName& name = part->GetConnectSlotSystem(i);
        if (name != pipes && name != steam) continue;
        ZBWiiPart* partner = part->GetConnectSlotPart(i);
        if (!partner) continue;
        FHold holdPartner(partner);
        // The partner lets go first, while this part's slot can still tell which of the partner's
        // slots is joined to it.
        partner->Disconnect(part->GetConnectSlotPartSlot(i));
        part->Disconnect(i);
    }
}

int32_t ZBWiiUserData::EnterState(int32_t state) {
    switch (state) {
        case STATE_IDLE:
            // The pointer mode is put back only while a part is current, so this has to come
            // before the part is dropped below.
            if (m_pCurrentPart && UserIndex() >= 0) KPADSetPosPlayMode(UserIndex(), 0);
            m_PlaceError = 0;
            if (m_pCurrentPart) SetPartCurrent(nullptr, -1);
            break;
        case 12: case 15: case 16: case 19: case 22: case 23: case 37: case 40: case 41:
            // Only the time of the press is recorded; GetPressTime hands it to whoever needs to
            // know how long ago it was.
            m_PressTime = zbwiiuserdata::Now();
            break;
        case 13: case 20:
            // The steering base is set and the joints are undone before the handlers go in, so the
            // part is ready when its first pointer or steering event arrives.
            StartFollowing();
            AddPartHandlers();
            break;
        case 24: case 25: case 29: case 31: case 33: case 34: case 36: case 38:
            AddPartHandlers();
            break;
        case 14: case 21:
            StartFollowing();
            if (m_pCurrentPart) m_pCurrentPart->RaisePartFlags(PART_PRECISE_MOVE);
            break;
        case 39:
            if (m_pCurrentPart) m_pCurrentPart->RaisePartFlags(PART_PRECISE_MOVE);
            break;
        case STATE_OPERATING:
        case STATE_OPERATING_DIRECT: {
            // A refusal only returns the idle value. The idle entry actions above do not run, so a
            // producer template remains the current part.
            if (!m_pCurrentPart || (m_pCurrentPart->GetPartFlags() & PART_PRODUCER_TEMPLATE)) return STATE_IDLE;
            ZBWiiPart::Interactive interactive;
            const int32_t n = Player();
            // Player 2 gives 1 << 2 = 4; a number outside 0 to 3 gives 0, a mask with no player in
            // it.
            interactive.PlayerBit = n >= 0 ? 1u << n : 0u;
            interactive.UserIndex = UserIndex();
            interactive.DeviceIndex = UserIndex();
            interactive.HitPart = m_CurrentModelPart;
            FHold hold(m_pCurrentPart);
            if (state == STATE_OPERATING) {
                m_pCurrentPart->InteractionStart(interactive);
            } else {
                m_pCurrentPart->InteractionDirectStart(interactive);
            }
            break;
        }
        case STATE_BITTEN:
            m_BiteTime = zbwiiuserdata::Now();
            // LeaveState has already run with the part in place, so its handlers or interaction
            // are ended before the reference goes.
            SetPartCurrent(nullptr, -1);
            break;
        default:
            break;
    }
    return state;
}

int32_t ZBWiiUserData::StaticCursorType(int32_t state, ZBWiiPart* part) {
    using zbwiiuserdata::InList;
    if (state == 0 || state == 11) return 1;
    // Here the kind of part picks the shape: state 13 gives 4 with a belt and 0 with a part of
    // none of the three kinds.
    if (InList(state, {13, 17, 18, 24, 25, 28, 30, 32})) {
        if (ZBWiiClassLookup::IsA(part, ZBWiiClassLookup::ROPE)) return 2;
        if (ZBWiiClassLookup::IsA(part, ZBWiiClassLookup::BELT)) return 4;
        if (ZBWiiClassLookup::IsA(part, ZBWiiClassLookup::LOGIC_WIRE)) return 3;
        return 0;
    }
    if (InList(state, {14, 21, 39})) return 11;
    if (state == 20) {
        // A hit slot of 0 counts as a hit; a negative one means there is none, and the shape is
        // then 0 even for a fuze or a sheet.
        const bool aims = part && part->GetHitSlot() >= 0 &&
                          (ZBWiiClassLookup::IsA(part, ZBWiiClassLookup::FUZE) ||
                           ZBWiiClassLookup::IsA(part, ZBWiiClassLookup::SHEET));
        return aims ? 10 : 0;
    }
    return -1;
}

void ZBWiiUserData::SetUserState(int32_t state) {
    // Leaving and entering call into parts, so the record holds itself until the whole change is
    // done.
    FHold hold(this);
    LeaveState(m_State, state);
    // The requested state is stored first so that code called during entry already sees it, then
    // the result of the entry replaces it. Asking for 26 without a current part stores 26 for a
    // moment and ends at 0.
    m_State = state;
    m_State = EnterState(state);

    // The shape goes to the cursor of the user at the player's place in the
    // user list, under the user manager's lock.
    const int32_t type = StaticCursorType(m_State, m_pCurrentPart);
    if (type >= 0 && m_PlayerNumber >= 0) {
        if (FUserManager* users = FtGetUserManager()) {
            FLocked locked(users);
            FUser* user = m_PlayerNumber < users->GetUserCount() ? users->GetUser(m_PlayerNumber) : nullptr;
            FObject* data = user ? user->GetUserData() : nullptr;
            // User data can be any object, so its class is checked before the cast.
            if (data && data->IsKindOf(ZBWiiUserData::StaticGetClass())) {
                if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
                    cursor->SetMotionCursorType(uint32_t(type));
                }
            }
        }
    }

    // The state finally stored is tested, not the one requested. The second class test on the mode
    // is what makes the cast below valid.
    if (zbwiiuserdata::InList(m_State, {13, 14, 17, 18, 20, 21, 24, 25, 28, 30, 32}) && m_pGame &&
        ZBWiiClassLookup::IsA(m_pGame->GetCurrentMode(), ZBWiiClassLookup::EDITOR_MODE) &&
        m_pGame->GetCurrentMode()->IsKindOf(ZBWiiPlayMode::StaticGetClass())) {
        // The editor's level has changed.
        static_cast<ZBWiiPlayMode*>(m_pGame->GetCurrentMode())->SetLevelModified(1);
    }

    if (m_pCurrentPart) {
        // These states measure steering from zero. States 19 and 20 take the cursor's rotation at
        // the moment of the change, so going from 19 to 20 takes a fresh reading.
        if (zbwiiuserdata::InList(m_State, {13, 14, 18, 24, 25})) {
            m_pCurrentPart->SetSteeringReference(0.0f);
        } else if ((m_State == 19 || m_State == 20) && m_pMotionCursor) {
            m_pCurrentPart->SetSteeringReference(m_pMotionCursor->GetRotation());
        }
    }
}
