/*
 * Turns an input event into the acting player's details and unhooks the part that player has
 * picked. ActorOf vets the event's user and copies out what a handler needs; TakeUp goes by the
 * part's type, freeing slots through DetachNamed, having the mode mark slots where a cable can go,
 * and setting the player's state last. Nothing is kept here between calls: the changes land in the
 * parts, the mode and the player's record.
 */
#include "game/app/zbwiimodeinput.h"

#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/input/inputmap.h"
#include "engine/system/user.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/parts/zbwiimodelogic.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"

namespace zbwiimodeinput {

bool ActorOf(void* arguments, Actor* actor) {
    const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
    FUser* user = args ? args->User : nullptr;
    FObject* object = user ? user->GetUserData() : nullptr;
    // The cast below relies on this class check; on failure the actor is left untouched.
    if (!object || !object->IsKindOf(ZBWiiUserData::StaticGetClass())) return false;
    actor->User = user;
    actor->Data = static_cast<ZBWiiUserData*>(object);
    actor->Device = args->DeviceID;
    actor->Index = user->GetUserIndex();
    actor->State = actor->Data->GetUserState();
    actor->Value = args->IntValue;
    if (ZBWiiMotionCursor* cursor = actor->Data->GetMotionCursor()) actor->Cursor = cursor->GetPosition();
    return true;
}

bool In(int32_t state, std::initializer_list<int32_t> states) {
    for (int32_t s : states) {
        if (s == state) return true;
    }
    return false;
}

void DetachNamed(ZBWiiPart* part, const FName& name, int kind) {
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotSystem(i) != name) continue;
        if (kind >= 0 && part->GetConnectSlotType(i) != uint32_t(kind)) continue;
        ZBWiiPart* partner = part->GetConnectSlotPart(i);
        if (partner) {
            // The partner goes first because its slot number is read from the part's own, still
            // intact slot; the hold keeps the partner alive through its Disconnect.
            FHold hold(partner);
            partner->Disconnect(part->GetConnectSlotPartSlot(i));
        }
        part->Disconnect(i);
    }
}

void TakeUp(ZBWiiModeLogic& mode, ZBWiiPart* part, int type, int player, ZBWiiUserData* data, int32_t axleState) {
    using M = ZBWiiModeLogic;
    switch (type) {
        case M::PARTTYPE_AXLE:
            // Restricted to plugs: a "Form" slot of another kind on the axle stays connected.
            DetachNamed(part, FName("Form"), ZBWiiPart::SLOT_PLUG);
            data->SetUserState(axleState);
            break;
        case M::PARTTYPE_BELT:
            DetachNamed(part, FName("Belt"));
            mode.MarkConnections(FName("Belt"), player, ZBWiiPart::SLOT_SOCKET, nullptr);
            data->SetUserState(30);
            break;
        case M::PARTTYPE_ROPE:
            DetachNamed(part, FName("Rope"));
            mode.MarkConnections(FName("Rope"), player, ZBWiiPart::SLOT_SOCKET, nullptr);
            data->SetUserState(28);
            break;
        case M::PARTTYPE_LOGIC_WIRE:
            // Slots of three names come off, but free ones are marked under two, and of any kind
            // rather than sockets alone.
            for (const char* name : {"Logic", "Info", "LogicWire"}) DetachNamed(part, FName(name));
            mode.MarkConnections(FName("Logic"), player, M::ANY_KIND, nullptr);
            mode.MarkConnections(FName("Info"), player, M::ANY_KIND, nullptr);
            data->SetUserState(32);
            break;
        default:
            data->SetUserState(19);
            break;
    }
}

}  // namespace zbwiimodeinput
