// The editor's handling of the players' input: picking any part, carrying,
// placing and stamping copies, laying connectors, throwing parts away, the
// menus and their positions, the task screen, the grey-out mode, operating
// parts while a test run goes, and players joining and leaving. What the
// editor does not handle itself goes to the play mode's handler.
#include <cstdint>
#include <initializer_list>

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimodeinput.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontext.h"

namespace zbwiieditormodeinput {

using zbwiimodeinput::Actor;
using zbwiimodeinput::ActorOf;
using zbwiimodeinput::DetachNamed;
using zbwiimodeinput::In;

// The states in which the player carries or lays a part that the special
// button or a shake throws away.
bool Throwable(int32_t state) {
    // State 36, a cable being laid, is deliberately not in this set: EventSpecialDown and
    // EventShake test for it separately and unplug the cable through DropCable instead of
    // destroying a part. A new carrying state has to be added here, or neither input will throw
    // its part away.
    return In(state, {13, 14, 20, 21, 24, 25, 38, 39}) || (state >= 28 && state <= 34);
}

// Part flags that keep a part from being picked.
constexpr uint32_t kNotPickable = ZBWiiPart::PART_IN_USE | ZBWiiPart::PART_GREYED_OUT;

// The interaction state each editor menu puts its player in, by the first id of its four.
struct MenuState {
    // Player p's screen has the id First + p, so an entry covers First up to First + 3.
    uint32_t First;
    // These values lie in 1 to 6. Together with 7, which UIContextChangedEvent sets for the
    // customise menu, they form the range 1 to 7 that EventHomeMenu and UserStateChanged treat as
    // "in a menu".
    int32_t State;
};
// The first ids are four apart, so the ranges do not overlap and the order of the entries does not
// matter. Screen 35, for example, is 33 + 2: the parts menu of player 2, which gives state 2. The
// customise menu is left out because its position is chosen differently.
const MenuState kMenuStates[] = {
    {ZBWiiEditorMode::SCREEN_EDITOR_MENU, 1}, {ZBWiiEditorMode::SCREEN_PARTS_MENU, 2},
    {ZBWiiEditorMode::SCREEN_GRAVITY_MENU, 3}, {ZBWiiEditorMode::SCREEN_THEMES_MENU, 4},
    {ZBWiiEditorMode::SCREEN_WIND_MENU, 5},   {ZBWiiEditorMode::SCREEN_CLEAR_MENU, 6},
};

// The first slot of the name and kind, -1 when none.
int FindSlot(ZBWiiPart* part, const FName& name, uint32_t kind) {
    // Name and kind must match on the same slot, and the lowest index wins. The result may be -1,
    // so callers have to test it before using it as an index.
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotSystem(i) == name && part->GetConnectSlotType(i) == kind) return i;
    }
    return -1;
}

}  // namespace zbwiieditormodeinput

using namespace zbwiieditormodeinput;

// ---- grabbing and placing --------------------------------------------------------------

void ZBWiiEditorMode::PickPart(const FUser* user, ZBWiiUserData* data, int device) {
    if (!m_pGame || IsScreenVisible(SCREEN_PART_HELP)) return;
    ZBWiiMotionCursor* motion = data->GetMotionCursor();
    const FVector2 cursor = motion ? motion->GetPosition() : FVector2(0.0f, 0.0f);
    const FRay ray = m_pGame->GetCursorRay(cursor);
    // The lookup by tag runs only when the direct grab finds nothing, so a part hit directly wins.
    ZBWiiPart* part = GrabPart(cursor, user, 0, device, 1);
    if (!part) part = GrabPartByTag(cursor, user, FName::NONE, ANY_KIND, nullptr, nullptr);
    // A part that is connecting, in use or greyed out counts as a miss, just like empty space. The
    // press then goes to the theme, and the player's state and current part are left alone.
    if (!part || part->IsConnecting(nullptr) || (part->GetPartFlags() & kNotPickable)) {
        data->SetGrabOffset(FVector2(0.0f, 0.0f));
        ZBWiiUIContext* task = m_pGame->GetUIContext(SCREEN_TASK);
        // PickThemePart stands first in the condition, so it runs on every miss, even when the
        // task screen is absent or already open. A result of 1 opens the task screen.
        if (PickThemePart(ray, m_PlayState) == 1 && task && !task->IsInWindow()) OpenTaskScreen();
        return;
    }
    FHold hold(part);
    const int player = user->GetUserIndex();
    const int slot = GetSlotByTag(part, cursor);
    part->HitSlot(slot);
    data->SetPartCurrent(part, -1);
    const int type = GetPartType(part);
    // A sheet or fuze counts as held by its end only when the cursor found a slot. Grabbed
    // elsewhere, slot is negative and it is offset like an ordinary part.
    const bool atSlot = (type == PARTTYPE_SHEET || type == PARTTYPE_FUZE) && slot >= 0;
    if (atSlot || type == PARTTYPE_BELT || type == PARTTYPE_ROPE || type == PARTTYPE_CABLE) {
        data->SetGrabOffset(FVector2(0.0f, 0.0f));
    } else {
        // The offset is the part's cursor position minus the pointer, so pointer plus offset gives
        // the part's own place and it need not jump when taken. With the part at (0.30, 0.10) and
        // the pointer at (0.25, 0.10) the offset is (0.05, 0.00).
        data->SetGrabOffset(m_pGame->GetCursorFromWorldPos(part->GetPosition()) - cursor);
    }
    RemoveHighlighter(part);
    // All types but the cable leave through the shared take-up step, so the code below may assume
    // a cable.
    if (type != PARTTYPE_CABLE) {
        zbwiimodeinput::TakeUp(*this, part, type, player, data, 37);
        return;
    }
    // The plug comes out; the other end stays where it is fed and is the anchor.
    const FName cable("Cable");
    DetachNamed(part, cable, ZBWiiPart::SLOT_SOCKET);
    const int end = FindSlot(part, cable, ZBWiiPart::SLOT_PLUG);
    ZBWiiPart* fed = end >= 0 ? part->GetConnectSlotPart(end) : nullptr;
    // With no plug slot, or nothing connected to it, fed is null and the cable's own position
    // serves as the anchor. An end of -1 therefore never reaches GetConnectSlotPartSlot.
    const FVector3 anchor = fed ? StaticSlotPoint(fed, part->GetConnectSlotPartSlot(end)) : part->GetPosition();
    // The marks are set under the name "Cable" and this player's index; DropCable removes them
    // with the same pair. The anchor is a local passed by address, so it is valid only until this
    // function returns.
    MarkConnections(cable, player, ZBWiiPart::SLOT_PLUG, nullptr, &anchor);
    data->SetUserState(36);
}

// Gives the part under the cursor to the player for the test run. It returns true when the player
// took the part; on false nothing has been changed.
bool ZBWiiEditorMode::OperatePart(const FUser* user, ZBWiiUserData* data) {
    ZBWiiMotionCursor* motion = data->GetMotionCursor();
    const FVector2 cursor = motion ? motion->GetPosition() : FVector2(0.0f, 0.0f);
    ZBWiiPart* part = GetPartUnderCursor(cursor);
    const int32_t state = data->GetUserState();
    const int32_t seat = data->GetPlayerNumber();
    // A player may start operating only from state 0 or 10; in other states the press has no
    // effect on the part.
    if (!part || (part->GetPartFlags() & ZBWiiPart::PART_IN_USE) || (state != 0 && state != 10)) return false;
    // The interactive flags hold one bit per seat: flags of 0x5 admit seats 0 and 2, and seat 1
    // fails because 0x5 & 0x2 is 0. The range test must come first, since a negative seat would
    // make the shift undefined.
    if (seat < 0 || seat > 3 || !(part->GetPartInteractiveFlags() & (1u << seat))) return false;
    FHold hold(part);
    data->SetPartCurrent(part, GetSlotByTag(part, cursor));
    data->SetUserState(ZBWiiUserData::STATE_OPERATING);
    EnablePartHelpCancelButton(0);
    (void)user;
    return true;
}

void ZBWiiEditorMode::EventGrabStart(FObject* sender, void* arguments) {
    Actor actor;
    if (!ActorOf(arguments, &actor)) {
        ZBWiiPlayMode::EventGrabStart(sender, arguments);
        return;
    }
    // During a run the press ends here even when OperatePart refuses it; the play mode's handler
    // does not see it.
    if (m_PlayState == PLAY_RUNNING || m_PlayState == PLAY_HELP_RUNNING) {
        OperatePart(actor.User, actor.Data);
        return;
    }
    if (m_PlayState != PLAY_BUILDING) {
        ZBWiiPlayMode::EventGrabStart(sender, arguments);
        return;
    }
    ZBWiiUserData* data = actor.Data;
    ZBWiiPart* held = data->GetPartCurrent();
    // The hold covers the whole switch because SpawnPart may give the player another current part
    // while the code still works with the old one.
    FHold hold(held);
    switch (actor.State) {
        case 0: PickPart(actor.User, data, actor.Device); break;
        // With the parts menu open the press is swallowed, not passed on to the play mode.
        case 2: break;
        // A press while carrying moves 13 to 12, and the release in EventGrabStop does the
        // placing. If the place is refused, that handler goes from 12 back to 13, so the player
        // can try again.
        case 13: data->SetUserState(12); break;
        case 24:
        case 25:
            // Stamping: the part stays and a new one of its class follows the pointer.
            PlayPlaceRumble(actor.Device);
            PlayPlaceSample(actor.User);
            // The player is released before the new part is requested. If no part is handed out,
            // the placed one stays in the level and is no longer carried.
            data->SetUserState(0);
            if (held) SpawnPart(held->GetClass(), actor.User);
            break;
        case 34:
            if (!held) {
                data->SetUserState(0);
                PlayPartErrorSample(actor.User);
            } else if (held->OverlapTest(nullptr, 4, 0, nullptr) == 0) {
                // An overlap result of 0 is required to lay the piece. Otherwise the state stays
                // 34 and the player keeps the piece to try another spot.
                data->SetUserState(0);
                SpawnPart(held->GetClass(), actor.User);
                PlayPlaceRumble(actor.Device);
                PlayPlaceSample(actor.User);
                SetBudgetRefresh(1);
                // This connects the piece just laid, through the pointer taken before the switch.
                // Reading the player's current part here could give the newly spawned one instead.
                ConnectTubes(held);
            } else {
                PlayPartErrorSample(actor.User);
            }
            break;
        default: ZBWiiPlayMode::EventGrabStart(sender, arguments); break;
    }
}

void ZBWiiEditorMode::EventGrabStop(FObject* sender, void* arguments) {
    Actor actor;
    // ActorOf has to come first, because it fills the actor whose state is tested at the end of
    // the condition.
    const bool placing = ActorOf(arguments, &actor) && m_PlayState == PLAY_BUILDING && In(actor.State, {12, 13, 16});
    if (!placing) {
        ZBWiiPlayMode::EventGrabStop(sender, arguments);
    } else if (ZBWiiPart* part = actor.Data->GetPartCurrent()) {
        FHold hold(part);
        // Tubes and steam pipes are joined only after PlacePart has accepted the spot, so a
        // refused part makes no connections.
        if (PlacePart(part, actor.User, actor.Device, 0)) {
            ConnectTubes(part);
            ConnectSteampipes(part);
            actor.Data->SetUserState(0);
            MarkAllPartConnections(part, actor.User);
            // The player carries a new part of the same class at once.
            SpawnPart(part->GetClass(), actor.User);
        } else {
            // A refused part returns to its carrying state: 16 becomes 14 and 12 becomes 13, while
            // 13 stays as it is.
            if (actor.State == 16 || actor.State == 12) {
                if (ZBWiiMotionCursor* cursor = actor.Data->GetMotionCursor()) {
                    // Taking the cursor's present rotation as the reference means that turning on
                    // from here does not include the rotation made before the failed attempt.
                    // Without a motion cursor the old reference stays, but the state still
                    // changes.
                    part->SetSteeringReference(cursor->GetRotation());
                }
                actor.Data->SetUserState(actor.State == 16 ? 14 : 13);
            }
            PlayPartErrorSample(actor.User);
        }
    } else {
        // The part went while it was held: the player is free.
        actor.Data->SetUserState(0);
        PlayPartErrorSample(actor.User);
    }
    // Always once more: it moves a part just handed out on from its first state.
    ZBWiiPlayMode::EventGrabStop(sender, arguments);
}

// ---- throwing away, menus, steering ----------------------------------------------------

void ZBWiiEditorMode::DestroyHeld(ZBWiiUserData* data, const FUser* user, bool sound) {
    ZBWiiPart* part = data->GetPartCurrent();
    if (part) {
        FHold hold(part);
        DestroyPart(part, data);
    } else {
        // With no part there is nothing for DestroyPart to work on, so the state is reset by hand;
        // otherwise the player would stay in a carrying state with empty hands.
        data->SetUserState(0);
    }
    // Cleared on both paths, so the player's data does not go on pointing at a destroyed part; -1
    // stands for no slot.
    data->SetPartCurrent(nullptr, -1);
    if (sound) PlayDeleteSample(user);
}

// Ends the laying of a cable that PickPart began with state 36. Unlike DestroyHeld it does not
// call DestroyPart: it unplugs the socket end, frees the player and takes back the connection
// marks made for this player.
void ZBWiiEditorMode::DropCable(ZBWiiUserData* data, const FUser* user) {
    if (ZBWiiPart* cable = data->GetPartCurrent()) {
        FHold hold(cable);
        DetachNamed(cable, FName("Cable"), ZBWiiPart::SLOT_SOCKET);
    }
    data->SetUserState(0);
    UnMarkAll(FName("Cable"), user->GetUserIndex());
    PlayDeleteSample(user);
}

// While building, the player's state decides what the button does, and a state without a branch
// here, such as 12 or the parts menu's 2, ignores it. Such a press is not handed to the play mode.
void ZBWiiEditorMode::EventSpecialDown(FObject* sender, void* arguments) {
    Actor actor;
    if (!ActorOf(arguments, &actor) || m_PlayState != PLAY_BUILDING || !m_pGame) {
        ZBWiiPlayMode::EventSpecialDown(sender, arguments);
        return;
    }
    // The index is added to a screen's base id: for player 2 the customise menu is 25 + 2 = 27 and
    // the editor menu 29 + 2 = 31.
    const uint32_t p = uint32_t(actor.Index);
    if (actor.State == 0) {
        if (IsScreenVisible(SCREEN_PART_HELP) || IsScreenVisible(SCREEN_CURTAIN)) return;
        ZBWiiPart* part = GetPartUnderCursor(actor.Cursor);
        FObject* description = part ? part->GetDescription() : nullptr;
        // The order of the tests matters: the part and description are checked for null before
        // use, and the kind is checked before the cast that the last test relies on.
        const bool customise = part && !part->IsConnecting(nullptr) &&
                               !(part->GetPartFlags() & ZBWiiPart::PART_IN_USE) && description &&
                               description->IsKindOf(ZBWiiPartDescription::StaticGetClass()) &&
                               static_cast<ZBWiiPartDescription*>(description)->IsCustomizeMenuAviable();
        if (customise) {
            // The part becomes current before the menu is opened, so it is already known when the
            // screen changes. UIContextChangedEvent then sets state 7, which keeps
            // MenuWhileEditing from destroying this part.
            actor.Data->SetPartCurrent(part, -1);
            m_pGame->NextUIContext(0, SCREEN_CUSTOMIZE + p, actor.Index);
        } else {
            // No state is set here; UIContextChangedEvent sets state 1 when the screen change
            // arrives.
            m_pGame->NextUIContext(0, SCREEN_EDITOR_MENU + p, actor.Index);
        }
    } else if (actor.State == 1 || actor.State == 7) {
        actor.Data->SetUserState(0);
    } else if (Throwable(actor.State)) {
        DestroyHeld(actor.Data, actor.User, true);
    } else if (actor.State == 36) {
        DropCable(actor.Data, actor.User);
    }
}

// A shake throws away or unplugs in the same states as the special button. It differs in the
// remaining states, which go on to the play mode's handler instead of ending here.
void ZBWiiEditorMode::EventShake(FObject* sender, void* arguments) {
    Actor actor;
    if (!ActorOf(arguments, &actor) || m_PlayState != PLAY_BUILDING) {
        ZBWiiPlayMode::EventShake(sender, arguments);
    } else if (Throwable(actor.State)) {
        ZBWiiPart* part = actor.Data->GetPartCurrent();
        FHold hold(part);
        if (part) {
            DestroyPart(part, actor.Data);
        } else {
            actor.Data->SetUserState(0);
        }
        PlayDeleteSample(actor.User);
    } else if (actor.State == 36) {
        DropCable(actor.Data, actor.User);
    } else {
        ZBWiiPlayMode::EventShake(sender, arguments);
    }
}

void ZBWiiEditorMode::EventSteer(FObject* sender, void* arguments) {
    Actor actor;
    // Only a free player's steering opens screens. One who carries a part or is in a menu has a
    // state other than 0, and the steering goes to the play mode.
    if (!ActorOf(arguments, &actor) || m_PlayState != PLAY_BUILDING || actor.State != 0 || !m_pGame) {
        ZBWiiPlayMode::EventSteer(sender, arguments);
        return;
    }
    if (IsScreenVisible(SCREEN_PART_HELP)) return;
    FInputMap::EventArgs* args = static_cast<FInputMap::EventArgs*>(arguments);
    switch (args->IntValue) {
        case 0: OpenTaskScreen(); break;
        case 9000:
        case 27000:
            // The direction is used up here.
            args->IntValue = -1;
            // As with the other menus, the player's state changes in UIContextChangedEvent, not
            // here. Player 1 gets screen 33 + 1 = 34.
            m_pGame->NextUIContext(0, SCREEN_PARTS_MENU + uint32_t(actor.Index), actor.Index);
            break;
        default: ZBWiiPlayMode::EventSteer(sender, arguments); break;
    }
}

void ZBWiiEditorMode::EventPlus(FObject* sender, void* arguments) {
    Actor actor;
    // Whether the player is free is settled before the play mode's handler runs, so a state change
    // made in there does not affect this press.
    const bool free = ActorOf(arguments, &actor) && m_PlayState == PLAY_BUILDING && actor.State == 0;
    ZBWiiPlayMode::EventPlus(sender, arguments);
    if (!free) return;
    // The mode runs 0, 1, 2, 3 and back to 0, since (3 + 1) % 4 is 0. It belongs to the editor
    // mode and is shared by the players.
    m_GrayOutMode = (m_GrayOutMode + 1) % 4;
    SetGrayOutMode(uint32_t(m_GrayOutMode));
}

void ZBWiiEditorMode::EventMinus(FObject* sender, void* arguments) {
    Actor actor;
    const bool free = ActorOf(arguments, &actor) && m_PlayState == PLAY_BUILDING && actor.State == 0;
    ZBWiiPlayMode::EventMinus(sender, arguments);
    if (!free) return;
    // The wrap is written out because (0 - 1) % 4 is -1 in C++, not 3. Modes 3, 2 and 1 step down
    // by one, and 0 goes to 3.
    m_GrayOutMode = m_GrayOutMode <= 0 ? 3 : m_GrayOutMode - 1;
    SetGrayOutMode(uint32_t(m_GrayOutMode));
}

void ZBWiiEditorMode::EventHomeMenu(FObject* sender, void* arguments) {
    Actor actor;
    const bool known = ActorOf(arguments, &actor);
    ZBWiiPlayMode::EventHomeMenu(sender, arguments);
    if (!known) return;
    ZBWiiPart* part = actor.Data->GetPartCurrent();
    FHold hold(part);
    // During a run the part belongs to the level under test, so it is let go, not destroyed. Its
    // event handlers are removed so that it stops receiving events through them.
    if (m_PlayState == PLAY_RUNNING && part) {
        actor.Data->SetUserState(0);
        if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
            events->RemoveAllEventHandlerWithReceiver(part);
        }
    } else if (actor.State >= 1 && actor.State <= 7) {
        actor.Data->SetUserState(0);
    } else if (part) {
        DestroyPart(part, actor.Data);
    }
}

void ZBWiiEditorMode::EventSpecialDirectDown(FObject* sender, void* arguments) {
    ZBWiiPlayMode::EventSpecialDirectDown(sender, arguments);
}

void ZBWiiEditorMode::EventSpecialDirectUp(FObject* sender, void* arguments) {
    ZBWiiPlayMode::EventSpecialDirectUp(sender, arguments);
}

void ZBWiiEditorMode::EventStartStop(FObject* sender, void* arguments) { ZBWiiPlayMode::EventStartStop(sender, arguments); }

void ZBWiiEditorMode::EventPause(FObject* sender, void* arguments) { ZBWiiPlayMode::EventPause(sender, arguments); }

// ---- the menu button -------------------------------------------------------------------

void ZBWiiEditorMode::MenuWhileEditing(const FUser* user, ZBWiiUserData* data) {
    // Relies on EventMenu having checked m_pGame, which is used below without a test.
    const int32_t state = data->GetUserState();
    // State 6 is the clear menu. While one of the message screens is up, the menu button is
    // ignored and the player stays in that state.
    if (state == 6 && (IsScreenVisible(SCREEN_MESSAGE_BOX) || IsScreenVisible(SCREEN_MESSAGE_SMALL) ||
                       IsScreenVisible(SCREEN_MESSAGE_LARGE))) {
        return;
    }
    if (state == 10 || IsScreenVisible(SCREEN_PART_HELP)) return;
    // Another player holding a part keeps the menu closed.
    bool refused = false;
    // A part open in another player's customise menu is also a current part and refuses the menu
    // too. The sound goes to the player who holds the part, and the flag stops the search at the
    // first one, so it plays once.
    StaticForEachUserData([&refused, data, this](FUser* other, ZBWiiUserData* otherData) {
        if (refused || otherData == data || !otherData->GetPartCurrent()) return;
        PlayForbidActionSample(other);
        refused = true;
    });
    if (refused) return;
    FUserManager* users = FtGetUserManager();
    if (users) {
        // The lock covers the walk over the users and is released at the end of this block, before
        // the screens and the play mode change.
        FLocked locked(users);
        for (int i = 0; i < users->GetUserCount(); i++) {
            FUser* each = users->GetUser(i);
            FObject* object = each ? each->GetUserData() : nullptr;
            // The category is reset before the user's data is checked, so a parts menu is reset
            // even when its user has no editor data.
            if (ZBWiiEditorPartsMenu* menu = ScreenAs<ZBWiiEditorPartsMenu>(SCREEN_PARTS_MENU + uint32_t(i))) {
                menu->SetCategory(0);
            }
            if (!object || !object->IsKindOf(ZBWiiUserData::StaticGetClass())) continue;
            ZBWiiUserData* eachData = static_cast<ZBWiiUserData*>(object);
            // The state has to be read before it is reset below, because the old value 7 decides
            // whether the part survives.
            const int32_t before = eachData->GetUserState();
            ZBWiiPart* part = eachData->GetPartCurrent();
            FHold hold(part);
            eachData->SetUserState(0);
            // The customise menu's part stays; any other held part goes,
            // a part just handed to the acting player included.
            if (part && before != 7) DestroyPart(part, eachData);
        }
    }
    (void)user;
    // The scroll is the in-game menu's backdrop: it opens only with the menu.
    if (m_pGame->GetUIContext(SCREEN_INGAME_MENU)) m_pGame->NextUIContext(0, SCREEN_SCROLL, 0);
    m_pGame->NextUIContext(SCREEN_SCROLL, SCREEN_INGAME_MENU, 7);
    ChangeRendererFlags(RENDER_FROZEN, RENDER_CAPTURE);
    SetPlayMode(PLAY_INGAME_MENU);
}

void ZBWiiEditorMode::MenuWhileRunning() {
    // The players are only freed here; unlike in MenuWhileEditing, their parts are not destroyed,
    // since they belong to the level being tested.
    StaticForEachUserData([](FUser*, ZBWiiUserData* data) { data->SetUserState(0); });
    SetPlayMode(m_PlayState == PLAY_RUNNING ? PLAY_STOP : PLAY_HELP_END);
    // The scroll is the in-game menu's backdrop: it opens only with the menu.
    if (m_pGame->GetUIContext(SCREEN_INGAME_MENU)) m_pGame->NextUIContext(0, SCREEN_SCROLL, 0);
    m_pGame->NextUIContext(SCREEN_SCROLL, SCREEN_INGAME_MENU, 7);
    ChangeRendererFlags(RENDER_FROZEN, RENDER_CAPTURE);
}

void ZBWiiEditorMode::EventMenu(FObject* sender, void* arguments) {
    Actor actor;
    if (!m_pGame || !ActorOf(arguments, &actor)) {
        ZBWiiPlayMode::EventMenu(sender, arguments);
        return;
    }
    // Building and running have their own ways into the in-game menu; the other play states, the
    // help run included, use the play mode's.
    if (m_PlayState == PLAY_BUILDING) {
        MenuWhileEditing(actor.User, actor.Data);
    } else if (m_PlayState == PLAY_RUNNING) {
        MenuWhileRunning();
    } else {
        ZBWiiPlayMode::EventMenu(sender, arguments);
    }
}

// ---- menus and players -----------------------------------------------------------------

void ZBWiiEditorMode::UIContextChangedEvent(uint32_t from, uint32_t to, int parameter) {
    ZBWiiPlayMode::UIContextChangedEvent(from, to, parameter);
    if (!m_pGame) return;
    FUser* user = nullptr;
    FUserManager* users = FtGetUserManager();
    if (users) {
        FLocked locked(users);
        // The parameter is compared with the user's index, not the position in the list. The menus
        // opened from this file pass the acting player's index; when no user matches, the change
        // is left to the play mode alone.
        for (int i = 0; i < users->GetUserCount() && !user; i++) {
            FUser* each = users->GetUser(i);
            if (each && each->GetUserIndex() == parameter) user = each;
        }
    }
    FObject* object = user ? user->GetUserData() : nullptr;
    if (!object || !object->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    ZBWiiUserData* data = static_cast<ZBWiiUserData*>(object);
    ZBWiiEditorMenu* target = ScreenAs<ZBWiiEditorMenu>(to);
    // The customise menu is given a new position each time and does not take over that of the
    // screen before it, as the menus below do.
    if (to >= SCREEN_CUSTOMIZE && to < SCREEN_CUSTOMIZE + 4) {
        if (target) target->SetMenuPosition(m_pGame->GetMenuPosition(user, 0));
        data->SetUserState(7);
        return;
    }
    for (const MenuState& menu : kMenuStates) {
        if (to < menu.First || to >= menu.First + 4) continue;
        if (target) {
            ZBWiiEditorMenu* left = ScreenAs<ZBWiiEditorMenu>(from);
            // Going from one editor menu to another keeps the place on the screen: a player
            // leaving menu 30 at position 2 for menu 34 finds it at 2 as well. If the old screen
            // is not an editor menu, or its position is negative, a new position is requested.
            const int32_t kept = left ? left->GetMenuPosition() : -1;
            target->SetMenuPosition(kept >= 0 ? kept : m_pGame->GetMenuPosition(user, 1));
        }
        // The state is set even when the target screen does not implement the menu interface.
        data->SetUserState(menu.State);
        return;
    }
}

void ZBWiiEditorMode::UserStateChanged(FObject* sender, void* arguments) {
    ZBWiiPlayMode::UserStateChanged(sender, arguments);
    const FUserManager::StateChange* change = static_cast<const FUserManager::StateChange*>(arguments);
    FUser* user = change ? change->User : nullptr;
    FObject* object = user ? user->GetUserData() : nullptr;
    if (!object || !object->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    ZBWiiUserData* data = static_cast<ZBWiiUserData*>(object);
    // Falling to state 1 counts as leaving and rising above 1 as joining. So 3 to 1 leaves, 1 to 2
    // joins, and 2 to 3 does neither.
    if (change->NewState == 1 && change->OldState != 1) {
        // A player leaves.
        ZBWiiPart* part = data->GetPartCurrent();
        FHold hold(part);
        const int32_t state = data->GetUserState();
        if (m_PlayState == PLAY_BUILDING) {
            // The menu states are tested first so that a part open in the customise menu stays in
            // the level when its player leaves; a carried part is destroyed instead.
            if (state >= 1 && state <= 7) {
                // The ids run from 25 to 52, from the first customise menu to the last clear menu.
                // Menus of other players are told as well, so a menu has to judge from the
                // arguments whether the change concerns it.
                for (uint32_t id = SCREEN_CUSTOMIZE; id < SCREEN_CLEAR_MENU + 4; id++) {
                    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(id) : nullptr;
                    ZBWiiEditorMenu* menu = screen && screen->IsInWindow() ? dynamic_cast<ZBWiiEditorMenu*>(screen)
                                                                           : nullptr;
                    if (menu) menu->UserStateChanged(sender, arguments);
                }
                data->SetUserState(0);
            } else if (part) {
                DestroyPart(part, data);
            }
        } else if ((m_PlayState == PLAY_RUNNING || m_PlayState == PLAY_HELP_RUNNING) && part) {
            // As in EventHomeMenu, a part operated during a run stays in the level and merely
            // loses its event handlers.
            data->SetUserState(0);
            if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
                events->RemoveAllEventHandlerWithReceiver(part);
            }
        }
    } else if (change->NewState > 1 && change->OldState <= 1) {
        // A player joins: the seat of its controller, with its colour.
        user->SetUserState(3);
        // The user index becomes the seat number whose bit OperatePart tests in a part's
        // interactive flags. An index above 3 gets no seat colour and is refused there.
        const int seat = user->GetUserIndex();
        const FVector4 color = StaticSeatColor(seat);
        data->SetPlayerNumber(seat);
        data->SetColor(color);
        if (ZBWiiMotionCursor* cursor = data->GetMotionCursor()) {
            cursor->SetColor(color);
            cursor->RaiseFlags(0xB);
        }
    }
}
