// The single-player mode's handling of the players' input while they build:
// picking loose parts (connectors come loose from their ends), placing
// carried parts where they must rest on something, putting carried parts
// back into the bin with the special button or a shake, the parts menu from
// the special button and the cross pad, the menu button, the HOME button,
// and players joining and leaving (with a tutorial's one-player rule).
// What a play state other than building asks goes to the play mode.
#include <cstdint>
#include <initializer_list>

#include "engine/app/entity.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/math/ray.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimodeinput.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiiinventory.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontext.h"

namespace zbwiisingleplayermodeinput {

using zbwiimodeinput::Actor;
using zbwiimodeinput::ActorOf;
using zbwiimodeinput::DetachNamed;
using zbwiimodeinput::In;

// The states in which a carried part or a connector being laid goes back
// into the bin with the special button; a shake also takes a precisely
// moved axle.
bool PutAwayBySpecial(int32_t state) { return In(state, {13, 14, 20, 21, 38}) || (state >= 28 && state <= 34); }
bool PutAwayByShake(int32_t state) { return PutAwayBySpecial(state) || state == 39; }

// PickPart enters this state once a cable is in hand. The special button and a shake then run
// ReturnCable, which moves the cable back to its anchor instead of hiding it.
constexpr int32_t kCableLaid = 36;
constexpr int32_t kPartsMenuOpen = 2;
constexpr int32_t kMenusIgnored = 10;
// Bounds the player index before it is added to SCREEN_INVENTORY, so the sum stays among four
// consecutive screen ids.
constexpr int kPlayers = 4;
// The cursor flags of a player who joins while a level is played.
constexpr uint32_t kCursorJoined = 0x8000000Bu;

// Cross-pad directions in hundredths of a degree.
constexpr int32_t kUp = 0;
constexpr int32_t kRight = 9000;
constexpr int32_t kDown = 18000;
constexpr int32_t kLeft = 27000;

// Where a cable is fed: the world position of the tag its fed end is
// joined to; the cable's own position when that end is free.
FVector3 CableAnchor(ZBWiiPart* cable) {
    const FName name("Cable");
    for (int i = 0; i < cable->GetConnectSlotCount(); i++) {
        // Both the system name and the plug type must match, so a cable's sockets and slots of
        // other systems cannot become the anchor.
        if (cable->GetConnectSlotSystem(i) != name || cable->GetConnectSlotType(i) != ZBWiiPart::SLOT_PLUG) continue;
        // The first joined plug wins. A matching slot with no part on it lets the search go on,
        // and when none is joined the cable's own position is returned.
        if (ZBWiiPart* fed = cable->GetConnectSlotPart(i)) {
            return ZBWiiModeLogic::StaticSlotPoint(fed, cable->GetConnectSlotPartSlot(i));
        }
    }
    return cable->GetPosition();
}

}  // namespace zbwiisingleplayermodeinput

bool ZBWiiSinglePlayerMode::IsScreenVisible(uint32_t id) const {
    using namespace zbwiisingleplayermodeinput;
    // A null game and a screen the game does not have both read as not visible, so callers need no
    // check of their own.
    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(id) : nullptr;
    return screen && screen->IsInWindow();
}

// A missing inventory counts as an empty one. The handlers ask this before opening the parts menu,
// so no empty menu comes up.
bool ZBWiiSinglePlayerMode::HasBuildable() const { return m_pInventory && m_pInventory->GetBuildableCount() > 0; }

// ---- putting parts away and letting go -------------------------------------------------

void ZBWiiSinglePlayerMode::PutAway(FUser* user, ZBWiiUserData* data) {
    using namespace zbwiisingleplayermodeinput;
    ZBWiiPart* part = data->GetPartCurrent();
    // The hold keeps a reference to the part for the rest of the method, because hiding it and
    // clearing the user's current part can drop others.
    FHold hold(part);
    if (part) {
        HidePart(part, data);
    } else {
        // With nothing in hand there is no part to hide, so the state is reset directly and the
        // player does not stay in a carrying state.
        data->SetUserState(0);
    }
    // Cleared after HidePart, which is handed the same user data and so still finds the part
    // recorded there.
    data->SetPartCurrent(nullptr, -1);
    PlayDeleteSample(user);
}

// Undoes what PickPart set up for a cable: the state goes back to 0, the cable moves to its anchor
// and the marks are removed. The cable is not hidden, unlike a part that goes through PutAway.
void ZBWiiSinglePlayerMode::ReturnCable(FUser* user, ZBWiiUserData* data) {
    using namespace zbwiisingleplayermodeinput;
    ZBWiiPart* cable = data->GetPartCurrent();
    FHold hold(cable);
    data->SetUserState(0);
    if (cable) {
        const FVector3 anchor = CableAnchor(cable);
        // Only x and y of the anchor are used; the depth of the slot point is dropped.
        cable->MoveTo(FVector2(anchor.x, anchor.y));
    }
    // Takes back the marks that PickPart's MarkConnections made for this same player index,
    // leaving those under other indices to their own players.
    UnMarkAll(FName("Cable"), user->GetUserIndex());
    PlayDeleteSample(user);
}

// Ends a player's hold on a part without placing it. hide is true while building and false while
// the level runs; in the latter case the part's visibility, its highlighter and the instigator are
// left alone. A null part is allowed: the state is still reset.
void ZBWiiSinglePlayerMode::LetGo(FUser* user, ZBWiiUserData* data, bool hide) {
    using namespace zbwiisingleplayermodeinput;
    ZBWiiPart* part = data->GetPartCurrent();
    FHold hold(part);
    if (part && hide) {
        // Only a loose part is taken out of sight; one that is not loose stays shown and just
        // loses its highlighter.
        if (part->IsLoose()) part->Show(0);
        ClearPartHighlighter(part, user);
    }
    data->SetUserState(0);
    if (hide) data->SetPartInstigator(nullptr);
    FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr;
    // Runs whether or not the part was hidden, so input events no longer reach a part that nobody
    // is holding.
    if (part && events) events->RemoveAllEventHandlerWithReceiver(part);
}

// ---- picking and placing ---------------------------------------------------------------

void ZBWiiSinglePlayerMode::PickPart(FUser* user, ZBWiiUserData* data, int device) {
    using namespace zbwiisingleplayermodeinput;
    // While the part help is open a grab picks nothing.
    if (!m_pGame || IsScreenVisible(SCREEN_PART_HELP)) return;
    ZBWiiMotionCursor* motion = data->GetMotionCursor();
    const FVector2 cursor = motion ? motion->GetPosition() : FVector2(0.0f, 0.0f);
    ZBWiiPart* part = GrabPart(cursor, user, 1, device, 1);
    // A second, wider try when nothing was grabbed directly under the cursor: no particular name
    // and any kind of part will do.
    if (!part) part = GrabPartByTag(cursor, user, FName::NONE, ANY_KIND, nullptr, nullptr);
    // A part that is fixed or still connecting is treated like no part at all. The offset is
    // zeroed so that none is left from an earlier grab, and the click is then offered to the theme
    // parts, though not while a mode controller is present.
    if (!part || !part->IsLoose() || part->IsConnecting(nullptr)) {
        data->SetGrabOffset(FVector2(0.0f, 0.0f));
        if (!GetModeController() && PickThemePart(m_pGame->GetCursorRay(cursor), m_PlayState) == 1) {
            StartTaskContext();
        }
        return;
    }
    // A tutorial's message holds the parts where they are.
    if (GetModeController() && IsScreenVisible(SCREEN_MESSAGE_BOX)) return;
    FHold hold(part);
    const int player = user->GetUserIndex();
    const int type = GetPartType(part);
    if (type == PARTTYPE_BELT || type == PARTTYPE_ROPE || type == PARTTYPE_CABLE) {
        data->SetGrabOffset(FVector2(0.0f, 0.0f));
    } else {
        // Keeps the part where it was relative to the cursor instead of letting it jump there.
        // With the part at (120, 80) on screen and the cursor at (100, 90), the offset is (20,
        // -10). Belts, ropes and cables take no offset.
        data->SetGrabOffset(m_pGame->GetCursorFromWorldPos(part->GetPosition()) - cursor);
    }
    data->SetPartCurrent(part, -1);
    RemoveHighlighter(part);
    // Every type but the cable leaves through the shared TakeUp; the rest of this method is for
    // cables alone.
    if (type != PARTTYPE_CABLE) {
        zbwiimodeinput::TakeUp(*this, part, type, player, data, 38);
        return;
    }
    // The plug comes out; the end that is fed stays and is the anchor.
    const FName cable("Cable");
    DetachNamed(part, cable, ZBWiiPart::SLOT_SOCKET);
    const FVector3 anchor = CableAnchor(part);
    // The anchor is found first because the marking takes it as an input. Its address points to a
    // local, which lives until this method returns.
    MarkConnections(cable, player, ZBWiiPart::SLOT_PLUG, nullptr, &anchor);
    data->SetUserState(kCableLaid);
}

// Tries to set down the carried part when the grab is released. On success the player is free
// again in state 0; on failure the part stays in hand, in a state from which it can be grabbed
// again or put away.
void ZBWiiSinglePlayerMode::PlaceHeld(FUser* user, ZBWiiUserData* data, int device) {
    using namespace zbwiisingleplayermodeinput;
    const int32_t state = data->GetUserState();
    ZBWiiPart* part = data->GetPartCurrent();
    // The part can be destroyed while it is carried, so the flag is tested as well as the pointer
    // before anything is done with it.
    if (!part || (part->GetEntityFlags() & FEntity::FLAG_DESTROYED)) {
        // The part went while it was held.
        data->SetUserState(0);
        PlayPartErrorSample(user);
        return;
    }
    FHold hold(part);
    if (PlacePart(part, user, device, 1)) {
        // The tubes and steam pipes are joined before the marks are worked out, so
        // MarkAllPartConnections runs with these connections already made.
        ConnectTubes(part);
        ConnectSteampipes(part);
        data->SetUserState(0);
        MarkAllPartConnections(part, user);
        return;
    }
    int32_t back;
    // Each placing state falls back to its own carrying state: 16 to 14, 22 to 20, 23 to 21, and
    // 12 and 15 to 13. All four results are accepted by PutAwayBySpecial, so a part that would not
    // fit can still go into the bin.
    switch (state) {
        case 16: back = 14; break;
        case 22: back = 20; break;
        case 23: back = 21; break;
        default: back = 13; break;
    }
    if (state == 12 || state == 15 || state == 16) {
        // The steering reference is renewed from the cursor's rotation at the moment of the failed
        // drop. States 22 and 23 keep the reference they had.
        if (ZBWiiMotionCursor* cursor = data->GetMotionCursor()) part->SetSteeringReference(cursor->GetRotation());
    }
    data->SetUserState(back);
    PlayPartErrorSample(user);
}

// ---- the handlers ----------------------------------------------------------------------

void ZBWiiSinglePlayerMode::EventSpecialDown(FObject* sender, void* arguments) {
    using namespace zbwiisingleplayermodeinput;
    Actor actor;
    if (m_PlayState != PLAY_BUILDING || !m_pGame || !ActorOf(arguments, &actor)) {
        ZBWiiPlayMode::EventSpecialDown(sender, arguments);
        return;
    }
    if (actor.State == 0) {
        // Neither the part help nor the curtain may be covered by the parts menu.
        if (IsScreenVisible(SCREEN_PART_HELP) || IsScreenVisible(SCREEN_CURTAIN)) return;
        if (HasBuildable() && actor.Index >= 0 && actor.Index < kPlayers) {
            // Each player has a parts menu of their own: index 2 opens SCREEN_INVENTORY + 2.
            m_pGame->NextUIContext(0, SCREEN_INVENTORY + uint32_t(actor.Index), actor.Index);
        }
    } else if (actor.State == kPartsMenuOpen) {
        // With the menu already open, the same button only returns the player to state 0.
        actor.Data->SetUserState(0);
    } else if (PutAwayBySpecial(actor.State)) {
        PutAway(actor.User, actor.Data);
    } else if (actor.State == kCableLaid) {
        ReturnCable(actor.User, actor.Data);
    }
}

void ZBWiiSinglePlayerMode::EventShake(FObject* sender, void* arguments) {
    using namespace zbwiisingleplayermodeinput;
    Actor actor;
    // Outside building a shake ends here; it is not passed on to the play mode as the special
    // button is.
    if (m_PlayState != PLAY_BUILDING || !ActorOf(arguments, &actor)) return;
    if (PutAwayByShake(actor.State)) {
        ZBWiiPart* part = actor.Data->GetPartCurrent();
        FHold hold(part);
        if (part) {
            HidePart(part, actor.Data);
        } else {
            actor.Data->SetUserState(0);
        }
        PlayDeleteSample(actor.User);
    } else if (actor.State == kCableLaid) {
        // A laid cable is handled just as it is for the special button.
        ReturnCable(actor.User, actor.Data);
    }
    (void)sender;
}

// Chooses by the player's state what pressing the grab button means. State 0 looks for a new part,
// 13 and 34 take the part in hand up again for placing, and all else is left to the play mode.
void ZBWiiSinglePlayerMode::EventGrabStart(FObject* sender, void* arguments) {
    using namespace zbwiisingleplayermodeinput;
    Actor actor;
    if (m_PlayState != PLAY_BUILDING || !ActorOf(arguments, &actor)) {
        ZBWiiPlayMode::EventGrabStart(sender, arguments);
        return;
    }
    switch (actor.State) {
        case 0: PickPart(actor.User, actor.Data, actor.Device); break;
        case 13:
        // State 12 is one that EventGrabStop sends to PlaceHeld. A failed drop leaves 13, the next
        // press makes it 12, and letting go tries the placement again.
        case 34: actor.Data->SetUserState(12); break;
        default: ZBWiiPlayMode::EventGrabStart(sender, arguments); break;
    }
}

// The counterpart of EventGrabStart: releasing the button in a placing state tries to set the part
// down.
void ZBWiiSinglePlayerMode::EventGrabStop(FObject* sender, void* arguments) {
    using namespace zbwiisingleplayermodeinput;
    Actor actor;
    if (m_PlayState != PLAY_BUILDING || !ActorOf(arguments, &actor)) {
        ZBWiiPlayMode::EventGrabStop(sender, arguments);
        return;
    }
    switch (actor.State) {
        case 12:
        case 15:
        case 16:
        case 22:
        case 23: PlaceHeld(actor.User, actor.Data, actor.Device); break;
        case 40:
        case 41: {
            // An axle is dropped onto a form only where it overlaps one;
            // the play mode does the rest of the drop.
            ZBWiiPart* axle = actor.Data->GetPartCurrent();
            FHold hold(axle);
            // A missing or destroyed axle skips the overlap test and goes on to the play mode, as
            // does one that does overlap something in the mask.
            if (axle && !(axle->GetEntityFlags() & FEntity::FLAG_DESTROYED) &&
                !axle->OverlapTest(nullptr, kMountMask, 0, nullptr)) {
                // The axle stays in hand, and the state keeps the two ways of moving it apart: 41
                // returns to 39, 40 to 38.
                actor.Data->SetUserState(actor.State == 41 ? 39 : 38);
                PlayPartErrorSample(actor.User);
                return;
            }
            ZBWiiPlayMode::EventGrabStop(sender, arguments);
            break;
        }
        default: ZBWiiPlayMode::EventGrabStop(sender, arguments); break;
    }
}

// Cross-pad input counts only while building and is dropped in other play states.
void ZBWiiSinglePlayerMode::EventSteer(FObject* sender, void* arguments) {
    using namespace zbwiisingleplayermodeinput;
    Actor actor;
    if (m_PlayState != PLAY_BUILDING || !m_pGame || !ActorOf(arguments, &actor)) return;
    // In these carrying states the direction belongs to the part in hand, so it is passed on
    // before the part help is even looked at.
    if (actor.State == 14 || actor.State == 21 || actor.State == 39) {
        ZBWiiPlayMode::EventSteer(sender, arguments);
        return;
    }
    if (actor.State != 0 || IsScreenVisible(SCREEN_PART_HELP)) return;
    if (actor.Value == kUp || actor.Value == kDown) {
        // Directions are compared exactly: 9000 is 90 degrees and 27000 is 270, while a diagonal
        // such as 4500 matches nothing and is ignored. Up and down go to the play mode; left and
        // right open the parts menu under the same conditions as the special button.
        ZBWiiPlayMode::EventSteer(sender, arguments);
    } else if ((actor.Value == kRight || actor.Value == kLeft) && HasBuildable() && actor.Index >= 0 &&
               actor.Index < kPlayers) {
        m_pGame->NextUIContext(0, SCREEN_INVENTORY + uint32_t(actor.Index), actor.Index);
    }
}

void ZBWiiSinglePlayerMode::EventMenu(FObject* sender, void* arguments) {
    using namespace zbwiisingleplayermodeinput;
    // The play mode sees the button first, in every play state, even when the checks below then
    // return.
    ZBWiiPlayMode::EventMenu(sender, arguments);
    Actor actor;
    if (!m_pGame || !ActorOf(arguments, &actor)) return;
    if (m_PlayState == PLAY_BUILDING) {
        // Only the state of the player who pressed the button is looked at; the others cannot
        // block the menu.
        if (actor.State == kMenusIgnored || IsScreenVisible(SCREEN_PART_HELP)) return;
        // Every carried part goes back into the bin, another player's too.
        StaticForEachUserData([this, &actor](FUser*, ZBWiiUserData* data) {
            ZBWiiPart* part = data->GetPartCurrent();
            FHold hold(part);
            if (!part) {
                data->SetUserState(0);
                return;
            }
            HidePart(part, data);
            data->SetPartCurrent(nullptr, -1);
            // Played once for each part put back, on behalf of the player who pressed the button,
            // whoever was carrying it.
            PlayDeleteSample(actor.User);
        });
    } else if (m_PlayState == PLAY_RUNNING) {
        // With a mode controller the running level is paused; otherwise it is stopped.
        SetPlayMode(GetModeController() ? PLAY_PAUSE : PLAY_STOP);
    } else {
        return;
    }
    VURorAvuveDezi* info = GetLevelInfo();
    // A level slot of -1 means the level did not come from a slot. A level without info is treated
    // the same way and gets the disc level's menu.
    const bool fromSlot = info && info->GetLevelSlot() != -1;
    // The scroll is the in-game menu's backdrop: it opens only with the menu.
    if (m_pGame->GetUIContext(SCREEN_INGAME_MENU)) m_pGame->NextUIContext(0, SCREEN_SCROLL, 0);
    m_pGame->NextUIContext(SCREEN_SCROLL, SCREEN_INGAME_MENU, fromSlot ? MENU_FOR_SLOT_LEVEL : MENU_FOR_DISC_LEVEL);
    ChangeRendererFlags(RENDER_FROZEN, RENDER_CAPTURE);
    // A running level was already switched to pause or stop above, so this applies only to a menu
    // opened from building.
    if (m_PlayState == PLAY_BUILDING) SetPlayMode(PLAY_INGAME_MENU);
}

// The HOME button makes the pressing player let go. While building the part is also hidden; while
// the level runs it stays visible. A player with nothing in hand is left as they are.
void ZBWiiSinglePlayerMode::EventHomeMenu(FObject* sender, void* arguments) {
    using namespace zbwiisingleplayermodeinput;
    ZBWiiPlayMode::EventHomeMenu(sender, arguments);
    Actor actor;
    if (!ActorOf(arguments, &actor) || !actor.Data->GetPartCurrent()) return;
    if (m_PlayState == PLAY_BUILDING) {
        LetGo(actor.User, actor.Data, true);
    } else if (m_PlayState == PLAY_RUNNING) {
        LetGo(actor.User, actor.Data, false);
    }
}

// ---- players joining and leaving -------------------------------------------------------

void ZBWiiSinglePlayerMode::UserStateChanged(FObject* sender, void* arguments) {
    using namespace zbwiisingleplayermodeinput;
    ZBWiiPlayMode::UserStateChanged(sender, arguments);
    const FUserManager::StateChange* change = static_cast<const FUserManager::StateChange*>(arguments);
    FUser* user = change ? change->User : nullptr;
    FObject* object = user ? user->GetUserData() : nullptr;
    if (object && object->IsKindOf(ZBWiiUserData::StaticGetClass())) {
        ZBWiiUserData* data = static_cast<ZBWiiUserData*>(object);
        // Reacts to the change into state 1, not to a repeated report of it: 3 to 1 lets go, 1 to
        // 1 does nothing.
        if (change->NewState == 1 && change->OldState != 1) {
            if (m_PlayState == PLAY_BUILDING && !GetModeController()) {
                // Called even with no part in hand, since LetGo also resets the player's state and
                // instigator.
                LetGo(user, data, true);
            } else if (m_PlayState == PLAY_RUNNING && data->GetPartCurrent()) {
                LetGo(user, data, false);
            }
        } else if (change->NewState > 1 && change->OldState <= 1) {
            // Anyone rising from 0 or 1 to a higher state is made to take part fully: a change
            // from 1 to 2 ends as 3. In a tutorial the loop below may then set them back to 2.
            user->SetUserState(3);
            if (ZBWiiMotionCursor* cursor = data->GetMotionCursor()) cursor->RaiseFlags(kCursorJoined);
        }
    }
    if (!GetModeController()) return;
    // A tutorial is played by one: every later player taking part watches.
    FUserManager* users = FtGetUserManager();
    if (!users) return;
    // The lock covers the whole walk, so the user list cannot change between reading the count and
    // reading a user.
    FLocked locked(users);
    bool first = true;
    for (int i = 0; i < users->GetUserCount(); i++) {
        FUser* each = users->GetUser(i);
        if (!each || each->GetUserState() != 3) continue;
        // The lowest index in state 3 keeps playing. With users 0 and 2 both in state 3, user 0
        // stays and user 2 goes to state 2.
        if (!first) each->SetUserState(2);
        first = false;
    }
}
