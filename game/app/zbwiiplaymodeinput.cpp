// The players' input in the play mode: the bindings of the buttons, the
// gestures and the pointer to the mode's handlers; operating parts while a
// level runs; laying ropes, belts, logic wires, cables and axles and
// putting carried parts down with the grab button; turning and nudging a
// carried part; the cross pad's task and demonstration requests; the
// pointer samples the level camera leans by; the confirmed task message.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/app/entity.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/math/mathfn.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "game/app/zbwiidemonstration.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimodeinput.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiiform.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiuicontext.h"

namespace zbwiiplaymodeinput {

// The players' interaction states these handlers step through.
enum STATE : int32_t {
    FREE = 0,
    PART_HELP_OPEN = 10,
    NEW_PART_PRESSED = 12,
    CARRYING = 13,
    CARRYING_PRECISE = 14,
    CARRY_PRESSED = 16,
    NEW_PART = 17,
    NEW_PART_RELEASED = 18,
    PICKED = 19,
    MOVING = 20,
    MOVING_PRECISE = 21,
    PLACING = 22,
    PLACING_PRECISE = 23,
    OPERATING = 26,
    OPERATING_DIRECT = 27,
    ROPE_FIRST = 28,
    ROPE_SECOND = 29,
    BELT_FIRST = 30,
    BELT_SECOND = 31,
    WIRE_FIRST = 32,
    WIRE_SECOND = 33,
    CABLE_SECOND = 36,
    AXLE_PRESSED = 37,
    AXLE_CARRIED = 38,
    AXLE_PRECISE = 39,
    AXLE_DROP = 40,
    AXLE_DROP_PRECISE = 41,
};

// Cross-pad directions in hundredths of a degree.
constexpr int32_t kUp = 0;
constexpr int32_t kRight = 9000;
constexpr int32_t kDown = 18000;
constexpr int32_t kLeft = 27000;

// The overlap group a connector's second end must keep clear of.
constexpr int kConnectorOverlapMask = 4;
// How near the form's outline an axle may be dropped.
constexpr float kFormTolerance = 0.1f;

using zbwiimodeinput::Actor;

// The player an event is about, as ActorOf finds it, but with a pointer
// that is not a number without a motion cursor, so nothing is found under
// it. False for an event without a user that has a player's record.
bool PlayerOf(void* arguments, Actor* actor) {
    actor->Cursor = FVector2(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
    return zbwiimodeinput::ActorOf(arguments, actor);
}

// A game class by name; classes not registered yet match nothing.
bool IsExactly(const FObject* object, const char* className) {
    FClass* wanted = FClass::StaticFindClass(className);
    return object && wanted && object->GetClass() == wanted;
}

bool InUse(const ZBWiiPart* part) { return (part->GetPartFlags() & ZBWiiPart::PART_IN_USE) != 0; }

// Whether the player in that seat may operate the part: a part no one
// uses, a free player (or one with the part help open) and the seat's bit
// in the part's interactive mask.
bool MayOperate(const ZBWiiPart* part, const ZBWiiUserData* data) {
    if (!part || InUse(part)) return false;
    const int32_t state = data->GetUserState();
    if (state != FREE && state != PART_HELP_OPEN) return false;
    const int32_t seat = data->GetPlayerNumber();
    if (seat < 0 || seat >= 32) return false;
    return (part->GetPartInteractiveFlags() & (1u << uint32_t(seat))) != 0;
}

void Error(ZBWiiPlayMode& mode, const Actor& actor) { mode.PlayPartErrorSample(actor.User); }

void Confirm(ZBWiiPlayMode& mode, const Actor& actor) {
    mode.PlayPlaceRumble(actor.Device);
    mode.PlayPlaceSample(actor.User);
}

// The part the player holds. One that went meanwhile (destroyed between
// the press and now) is not used: the player is freed, with the error sound.
ZBWiiPart* Held(ZBWiiPlayMode& mode, const Actor& actor) {
    ZBWiiPart* part = actor.Data->GetPartCurrent();
    if (part && !(part->GetEntityFlags() & FEntity::FLAG_DESTROYED)) return part;
    actor.Data->SetUserState(FREE);
    Error(mode, actor);
    return nullptr;
}

// A finished connector handed out from the parts menu passes its class on:
// the player gets the next one of the same class.
FClass* TakeChain(ZBWiiPart* connector) {
    if (!(connector->GetPartFlags() & ZBWiiPart::PART_FROM_MENU)) return nullptr;
    connector->ClearPartFlags(ZBWiiPart::PART_FROM_MENU);
    return connector->GetClass();
}

// The part whose free slot of the name and kind lies under the pointer;
// one some player uses counts as none, and so does no name at all.
ZBWiiPart* GrabByTag(ZBWiiPlayMode& mode, const Actor& actor, const FName& name, uint32_t kind, int* slot,
                     ZBWiiPart* exclude) {
    if (name == FName::NONE) return nullptr;
    ZBWiiPart* found = mode.GrabPartByTag(actor.Cursor, actor.User, name, kind, slot, exclude);
    return found && !InUse(found) ? found : nullptr;
}

// Where a carried part is held: a sheet or a fuse cord picked at one of its
// tags by that tag, any other part by its origin.
FVector2 Anchor(ZBWiiPart* part) {
    const int tag = part->GetHitSlot();
    if (tag >= 0 && (IsExactly(part, "ZBWiiSheet") || IsExactly(part, "ZBWiiFuze"))) {
        const FMatrix4 local = part->GetTagTransform(tag);
        FMatrix4 placed;
        FtMatrixMultiply(&placed, &local, &part->GetTransform());
        const FVector3 origin(0.0f, 0.0f, 0.0f);
        FVector3 world;
        FtVec3TransformCoord(&world, &origin, &placed);
        return FVector2(world.x, world.y);
    }
    return FVector2(part->GetPosition().x, part->GetPosition().y);
}

// The first or the second end of a rope or a belt.
void LayEnd(ZBWiiPlayMode& mode, const Actor& actor, const char* slotName, bool second, bool belt) {
    ZBWiiPart* connector = Held(mode, actor);
    if (!connector) return;
    FHold hold(connector);
    const FName name(slotName);
    int slot = -1;
    ZBWiiPart* found = GrabByTag(mode, actor, name, ZBWiiPart::SLOT_SOCKET, &slot, nullptr);
    if (!found) return Error(mode, actor);
    if (second && connector->OverlapTest(belt ? found : nullptr, kConnectorOverlapMask, 0, nullptr)) {
        return Error(mode, actor);
    }
    if (!mode.GenerateConnection(found, slot, connector, ZBWiiPart::SLOT_CONNECTED, actor.Index)) {
        return Error(mode, actor);
    }
    if (!second) {
        mode.UnMarkAll(name, actor.Index);
        const FVector3 end = found->GetConnectSlotTagPosition(slot);
        mode.MarkConnections(name, actor.Index, ZBWiiPart::SLOT_SOCKET, nullptr, &end);
        actor.Data->SetUserState(belt ? BELT_SECOND : ROPE_SECOND);
    } else {
        FClass* chained = TakeChain(connector);
        mode.UnMarkAll(name, actor.Index);
        actor.Data->SetUserState(FREE);
        if (chained) mode.SpawnPart(chained, actor.User);
    }
    Confirm(mode, actor);
    mode.SetBudgetRefresh(1);
}

// The complementary kind of a logic end: an output's other end goes to an input.
uint32_t OtherKind(uint32_t kind) { return kind == ZBWiiPart::SLOT_PLUG ? ZBWiiPart::SLOT_SOCKET : ZBWiiPart::SLOT_PLUG; }

void WireFirstEnd(ZBWiiPlayMode& mode, const Actor& actor) {
    ZBWiiPart* wire = Held(mode, actor);
    if (!wire) return;
    FHold hold(wire);
    const FName logic("Logic");
    const FName info("Info");
    int slot = -1;
    ZBWiiPart* found = GrabByTag(mode, actor, logic, ZBWiiModeLogic::ANY_KIND, &slot, nullptr);
    if (!found) found = GrabByTag(mode, actor, info, ZBWiiModeLogic::ANY_KIND, &slot, nullptr);
    if (!found) return Error(mode, actor);
    if (!mode.GenerateConnection(found, slot, wire, ZBWiiPart::SLOT_CONNECTED, actor.Index)) {
        return Error(mode, actor);
    }
    actor.Data->SetUserState(WIRE_SECOND);
    mode.UnMarkAll(logic, actor.Index);
    mode.UnMarkAll(info, actor.Index);
    const uint32_t kind = OtherKind(found->GetConnectSlotType(slot));
    const FName& name = found->GetConnectSlotSystem(slot) == logic ? logic : info;
    mode.MarkConnections(name, actor.Index, kind, found, nullptr);
    Confirm(mode, actor);
    mode.SetBudgetRefresh(1);
}

void WireSecondEnd(ZBWiiPlayMode& mode, const Actor& actor) {
    ZBWiiPart* wire = Held(mode, actor);
    if (!wire || !wire->IsKindOf(ZBWiiLogicWire::StaticGetClass()) || wire->GetConnectSlotCount() < 2) return;
    FHold hold(wire);
    int freeEnd = -1;
    if (!wire->GetConnectSlotPart(1)) {
        freeEnd = 1;
    } else if (!wire->GetConnectSlotPart(0)) {
        freeEnd = 0;
    } else {
        return;  // joined at both ends already
    }
    const uint32_t kind = OtherKind(wire->GetConnectSlotType(freeEnd));
    // The other end's partner says which system the wire carries.
    ZBWiiPart* partner = wire->GetConnectSlotPart(1 - freeEnd);
    const FName logic("Logic");
    FName name = FName::NONE;
    for (int i = 0; partner && i < partner->GetConnectSlotCount(); i++) {
        if (partner->GetConnectSlotPart(i) != wire) continue;
        name = partner->GetConnectSlotSystem(i) == logic ? logic : FName("Info");
        break;
    }
    int slot = -1;
    ZBWiiPart* found = GrabByTag(mode, actor, name, kind, &slot, partner);
    if (!found) return Error(mode, actor);
    if (!mode.GenerateConnection(found, slot, wire, ZBWiiPart::SLOT_CONNECTED, actor.Index)) {
        return Error(mode, actor);
    }
    FClass* chained = TakeChain(wire);
    actor.Data->SetUserState(FREE);
    mode.UnMarkAll(name, actor.Index);
    if (chained) mode.SpawnPart(chained, actor.User);
    Confirm(mode, actor);
}

void CableSecondEnd(ZBWiiPlayMode& mode, const Actor& actor) {
    ZBWiiPart* cable = Held(mode, actor);
    if (!cable) return;
    FHold hold(cable);
    const FName name("Cable");
    int slot = -1;
    ZBWiiPart* found = GrabByTag(mode, actor, name, ZBWiiPart::SLOT_PLUG, &slot, cable);
    if (!found) return Error(mode, actor);
    if (!mode.GenerateConnection(found, slot, cable, ZBWiiPart::SLOT_CONNECTED, actor.Index)) {
        return Error(mode, actor);
    }
    actor.Data->SetUserState(FREE);
    mode.UnMarkAll(name, actor.Index);
    Confirm(mode, actor);
    mode.SetBudgetRefresh(1);
}

void PutDown(ZBWiiPlayMode& mode, const Actor& actor, int32_t state) {
    ZBWiiPart* part = Held(mode, actor);
    if (!part) return;
    FHold hold(part);
    if (mode.PlacePart(part, actor.User, actor.Device, 0)) {
        mode.ConnectTubes(part);
        mode.ConnectSteampipes(part);
        actor.Data->SetUserState(FREE);
        mode.MarkAllPartConnections(part, actor.User);
        return;
    }
    actor.Data->SetUserState(state == PLACING_PRECISE ? MOVING_PRECISE : MOVING);
    Error(mode, actor);
}

// Whether the position lies on the form, at least the tolerance inside its
// outline.
bool FormHolds(ZBWiiPart* form, const FVector3& position, float tolerance) {
    return form->IsKindOf(ZBWiiForm::StaticGetClass()) && static_cast<ZBWiiForm*>(form)->IsInside(position, tolerance);
}

void DropAxle(ZBWiiPlayMode& mode, const Actor& actor, int32_t state) {
    ZBWiiPart* axle = Held(mode, actor);
    if (!axle) return;
    FHold hold(axle);
    ZBWiiGame* game = mode.GetGame();
    const FVector3 position = axle->GetPosition();
    ZBWiiPart* form = nullptr;
    if (game) form = mode.GetPartUnderCursor(game->GetCursorFromWorldPos(position), axle, nullptr);
    if (form && IsExactly(form, "ZBWiiForm") && !InUse(form) && FormHolds(form, position, kFormTolerance) &&
        form->Connect(0, 0, axle, ZBWiiPart::SLOT_CONNECTED)) {
        if (axle->Connect(0, 0, form, ZBWiiPart::SLOT_CONNECTED)) {
            FClass* chained = TakeChain(axle);
            actor.Data->SetUserState(FREE);
            if (chained) mode.SpawnPart(chained, actor.User);
        }
        Confirm(mode, actor);
        mode.SetBudgetRefresh(1);
        return;
    }
    actor.Data->SetUserState(state == AXLE_DROP_PRECISE ? AXLE_PRECISE : AXLE_CARRIED);
    Error(mode, actor);
}

// Turns the carried part one grid step (minus: one step on, plus: one
// back; a flipped cannon or water gun the other way) and holds it at its anchor.
void Turn(ZBWiiPlayMode& mode, void* arguments, bool minus) {
    Actor actor;
    if (mode.GetPlayState() != ZBWiiPlayMode::PLAY_BUILDING || !PlayerOf(arguments, &actor)) return;
    const int32_t state = actor.Data->GetUserState();
    if (state != CARRYING_PRECISE && state != MOVING_PRECISE) return;
    ZBWiiPart* part = Held(mode, actor);
    if (!part) return;
    FHold hold(part);
    const float step = float(part->GetRotationStep());
    const float grid = part->GetRotationGridSize();
    const bool flipped = part->GetCustomizeValue(FName("Flip")) != 0 &&
                         (IsExactly(part, "ZBWiiCannon") || IsExactly(part, "ZBWiiWaterGun"));
    float degrees;
    if (flipped) {
        degrees = minus ? -(step - 1.0f) * grid : -(step + 1.0f) * grid;
    } else {
        degrees = minus ? (step + 1.0f) * grid : (step - 1.0f) * grid;
    }
    float angle = FtDegreeToRadian(degrees);
    if (angle > FT_PI) {
        angle -= 2.0f * FT_PI;
    } else if (angle < -FT_PI) {
        angle += 2.0f * FT_PI;
    }
    part->RotateTo(-angle);
    part->MoveTo(Anchor(part));
}

}  // namespace zbwiiplaymodeinput

// ---- bindings --------------------------------------------------------------------------

void ZBWiiPlayMode::AddDefaultEventHandler() {
    FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr;
    if (!events) return;
    // Each handler is the mode's virtual operation, so a subclass's override gets the event.
    const struct {
        const char* Name;
        HANDLER Handler;
    } bindings[] = {
        {"SpecialDown", static_cast<HANDLER>(&ZBWiiPlayMode::EventSpecialDown)},
        {"SpecialDirectDown", static_cast<HANDLER>(&ZBWiiPlayMode::EventSpecialDirectDown)},
        {"SpecialDirectUp", static_cast<HANDLER>(&ZBWiiPlayMode::EventSpecialDirectUp)},
        {"GrabStart", static_cast<HANDLER>(&ZBWiiPlayMode::EventGrabStart)},
        {"GrabStop", static_cast<HANDLER>(&ZBWiiPlayMode::EventGrabStop)},
        {"StartStop", static_cast<HANDLER>(&ZBWiiPlayMode::EventStartStop)},
        {"Menu", static_cast<HANDLER>(&ZBWiiPlayMode::EventMenu)},
        {"Pause", static_cast<HANDLER>(&ZBWiiPlayMode::EventPause)},
        {"Minus", static_cast<HANDLER>(&ZBWiiPlayMode::EventMinus)},
        {"Plus", static_cast<HANDLER>(&ZBWiiPlayMode::EventPlus)},
        {"Steer", static_cast<HANDLER>(&ZBWiiPlayMode::EventSteer)},
        {"Shake", static_cast<HANDLER>(&ZBWiiPlayMode::EventShake)},
        {"CursorChange", static_cast<HANDLER>(&ZBWiiPlayMode::EventCursorChanged)},
    };
    constexpr int kCount = int(sizeof(bindings) / sizeof(bindings[0]));
    // The pointer's binding is only ever added: the callers have removed
    // every handler of the mode before.
    for (int i = 0; i < kCount - 1; i++) events->RemoveEventHandler(FName(bindings[i].Name), this, bindings[i].Handler);
    for (int i = 0; i < kCount; i++) events->AddEventHandler(FName(bindings[i].Name), this, bindings[i].Handler);
}

// The subclasses give these their meaning.
void ZBWiiPlayMode::EventSpecialDown(FObject*, void*) {}
void ZBWiiPlayMode::EventMenu(FObject*, void*) {}
void ZBWiiPlayMode::EventPause(FObject*, void*) {}
void ZBWiiPlayMode::EventShake(FObject*, void*) {}
void ZBWiiPlayMode::EventHomeMenu(FObject*, void*) {}
int ZBWiiPlayMode::GetMenuPositionArray(const FUser*, FTArray<int>&, int) { return 0; }

// ---- operating parts and the grab button -----------------------------------------------

void ZBWiiPlayMode::EventGrabStart(FObject*, void* arguments) {
    using namespace zbwiiplaymodeinput;
    Actor actor;
    if (!PlayerOf(arguments, &actor)) return;
    ZBWiiUserData* data = actor.Data;
    if (m_PlayState == PLAY_RUNNING || m_PlayState == PLAY_HELP_RUNNING) {
        int modelPart = -1;
        ZBWiiPart* part = GetPartUnderCursor(actor.Cursor, nullptr, &modelPart);
        if (!MayOperate(part, data)) return;
        data->SetPartCurrent(part, modelPart);
        data->SetUserState(OPERATING);
        EnablePartHelpCancelButton(0);
        return;
    }
    if (m_PlayState != PLAY_BUILDING) return;
    const int32_t state = data->GetUserState();
    switch (state) {
        case CARRYING_PRECISE: data->SetUserState(CARRY_PRESSED); break;
        case MOVING: data->SetUserState(PLACING); break;
        case MOVING_PRECISE: data->SetUserState(PLACING_PRECISE); break;
        case ROPE_FIRST:
        case ROPE_SECOND: LayEnd(*this, actor, "Rope", state == ROPE_SECOND, false); break;
        case BELT_FIRST:
        case BELT_SECOND: LayEnd(*this, actor, "Belt", state == BELT_SECOND, true); break;
        case WIRE_FIRST: WireFirstEnd(*this, actor); break;
        case WIRE_SECOND: WireSecondEnd(*this, actor); break;
        case CABLE_SECOND: CableSecondEnd(*this, actor); break;
        case AXLE_CARRIED: data->SetUserState(AXLE_DROP); break;
        case AXLE_PRECISE: data->SetUserState(AXLE_DROP_PRECISE); break;
        default: break;
    }
}

void ZBWiiPlayMode::EventGrabStop(FObject*, void* arguments) {
    using namespace zbwiiplaymodeinput;
    Actor actor;
    if (!PlayerOf(arguments, &actor)) return;
    ZBWiiUserData* data = actor.Data;
    const int32_t state = data->GetUserState();
    if (m_PlayState == PLAY_RUNNING || m_PlayState == PLAY_HELP_RUNNING) {
        if (state != OPERATING) return;
        data->SetUserState(FREE);
        EnablePartHelpCancelButton(1);
        return;
    }
    if (m_PlayState != PLAY_BUILDING) return;
    switch (state) {
        case NEW_PART_PRESSED: data->SetUserState(CARRYING); break;
        case CARRYING:
        case CARRYING_PRECISE:
        case AXLE_PRECISE: SetBudgetRefresh(1); break;
        case NEW_PART: data->SetUserState(NEW_PART_RELEASED); break;
        case PICKED: data->SetUserState(MOVING); break;
        case PLACING:
        case PLACING_PRECISE: PutDown(*this, actor, state); break;
        case AXLE_PRESSED: data->SetUserState(AXLE_CARRIED); break;
        case AXLE_DROP:
        case AXLE_DROP_PRECISE: DropAxle(*this, actor, state); break;
        default: break;
    }
}

void ZBWiiPlayMode::EventSpecialDirectDown(FObject*, void* arguments) {
    using namespace zbwiiplaymodeinput;
    Actor actor;
    if ((m_PlayState != PLAY_RUNNING && m_PlayState != PLAY_HELP_RUNNING) || !PlayerOf(arguments, &actor)) return;
    ZBWiiPart* part = GetPartUnderCursor(actor.Cursor, nullptr, nullptr);
    if (!MayOperate(part, actor.Data)) return;
    actor.Data->SetPartCurrent(part, -1);
    actor.Data->SetUserState(OPERATING_DIRECT);
    EnablePartHelpCancelButton(0);
}

void ZBWiiPlayMode::EventSpecialDirectUp(FObject*, void* arguments) {
    using namespace zbwiiplaymodeinput;
    Actor actor;
    if ((m_PlayState != PLAY_RUNNING && m_PlayState != PLAY_HELP_RUNNING) || !PlayerOf(arguments, &actor)) return;
    if (actor.Data->GetUserState() != OPERATING_DIRECT) return;
    actor.Data->SetUserState(FREE);
    EnablePartHelpCancelButton(1);
}

// ---- turning and nudging ---------------------------------------------------------------

void ZBWiiPlayMode::EventMinus(FObject*, void* arguments) { zbwiiplaymodeinput::Turn(*this, arguments, true); }

void ZBWiiPlayMode::EventPlus(FObject*, void* arguments) { zbwiiplaymodeinput::Turn(*this, arguments, false); }

bool ZBWiiPlayMode::StaticDemonstrationPath(const char* className, wchar_t* path, size_t room) {
    constexpr size_t kPrefix = 5;  // "ZBWii"
    constexpr size_t kPathBytes = 64;
    if (!className || !path || room == 0 || std::strlen(className) <= kPrefix) return false;
    char text[kPathBytes];
    const int length = std::snprintf(text, sizeof(text), "Levels/tm/%s.zbl", className + kPrefix);
    if (length < 0 || size_t(length) >= sizeof(text) || size_t(length) >= room) return false;
    FtStrAnsiToGeneric(path, text, (unsigned long)room);
    return true;
}

void ZBWiiPlayMode::EventSteer(FObject*, void* arguments) {
    using namespace zbwiiplaymodeinput;
    Actor actor;
    if (m_PlayState != PLAY_BUILDING || !PlayerOf(arguments, &actor) || !m_pGame) return;
    const int32_t state = actor.Data->GetUserState();
    if (state == CARRYING_PRECISE || state == MOVING_PRECISE || state == AXLE_PRECISE) {
        if (actor.Value != kUp && actor.Value != kRight && actor.Value != kDown && actor.Value != kLeft) return;
        ZBWiiPart* part = Held(*this, actor);
        if (!part) return;
        FHold hold(part);
        FVector2 anchor = Anchor(part);
        const FVector2& grid = part->GetPositionGridSize();
        switch (actor.Value) {
            case kUp: anchor.y += grid.y; break;
            case kRight: anchor.x += grid.x; break;
            case kDown: anchor.y -= grid.y; break;
            default: anchor.x -= grid.x; break;
        }
        part->MoveTo(anchor);
        return;
    }
    if (state != FREE) return;
    ZBWiiUIContext* help = m_pGame->GetUIContext(SCREEN_PART_HELP);
    if ((help && help->IsInWindow()) || GetModeController()) return;
    if (actor.Value == kUp) {
        StartTaskContext();
        return;
    }
    if (actor.Value != kDown) return;
    ZBWiiPart* part = GrabPart(actor.Cursor, actor.User, 0, actor.Device, 1);
    if (part && part->IsKindOf(ZBWiiCable::StaticGetClass())) part = static_cast<ZBWiiCable*>(part)->GetCablePart();
    if (!part) return;
    FClass* partClass = part->GetClass();
    if (!ZBWiiDemonstration::StaticLoadLevel(m_pGame, partClass)) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"Play mode: the part class \"%hs\" has no demonstration level path.\n",
               static_cast<const char*>(partClass->GetName()));
        return;
    }
    m_pGame->NextUIContext(0, SCREEN_PART_HELP, 0);
    ChangeRendererFlags(RENDER_FROZEN, RENDER_CAPTURE);
    ZBWiiDemonstration::StaticStartRemote(m_pGame, partClass);
}

// ---- pointer samples and the task ------------------------------------------------------

void ZBWiiPlayMode::EventCursorChanged(FObject*, void* arguments) {
    const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
    FUser* user = args ? args->User : nullptr;
    FObject* data = user ? user->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass()) || user->GetUserState() != 3) return;
    ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor();
    if (cursor) AddCursorSample(cursor->GetPosition());
}

void ZBWiiPlayMode::EventTaskConfirmed(FObject*, void*) {
    // The large message box's "OkButtonPressed" leads here only once.
    if (ZBWiiUIContext* box = m_pGame ? m_pGame->GetUIContext(SCREEN_MESSAGE_LARGE) : nullptr) {
        if (FEvent* ok = box->GetClass()->FindEvent(FName("OkButtonPressed"))) {
            box->RemoveEventHandler(ok->GetIndex(), this, static_cast<HANDLER>(&ZBWiiPlayMode::EventTaskConfirmed));
        }
    }
    BrightenFromAnyStage();
    m_PlayState = PLAY_BUILDING;
    m_TaskState = TASK_BUILDING;
}

void ZBWiiPlayMode::BrightenFromAnyStage() {
    // A backdrop not drawn yet is dropped (nothing has dimmed), and a dimming
    // under way turns into brightening at its brightness. Left dimming, it
    // would end dark after the brightening and hold the level frozen.
    const uint32_t renderer = GetRendererFlags();
    if (renderer & RENDER_CAPTURE) {
        ChangeRendererFlags(RENDER_CAPTURE, 0);
        return;
    }
    if (renderer & RENDER_DIMMING) m_FadeTimer = kFadeSeconds - m_FadeTimer;
    ChangeRendererFlags(RENDER_DARK | RENDER_DIMMING, RENDER_BRIGHTENING);
}
