// The play mode's part in running a level: the start/stop button, the end
// of a level, the level's cost, new parts handed to players, and the
// players and systems kept clear of parts that go.
#include <cstdint>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/math/quaternion.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiisystem.h"
#include "game/ui/zbwiisimstatebutton.h"
#include "game/ui/zbwiiuicontext.h"

namespace zbwiiplaymodeparts {

// The states of a player given a new part and those that prepare it.
constexpr int32_t kNewPart = 17;
// HandleNewPart ends an ordinary part in state 13 from here, and in state 12 from kNewPart.
constexpr int32_t kNewPartPrecise = 18;
// The current part is then the new cable and the instigator is the power part waiting for it.
// FinishNewParts joins the two once the cable's job is done.
constexpr int32_t kCableForPart = 35;

// The first connect slot of the name and kind, -1 when there is none.
int FindSlot(ZBWiiPart* part, const FName& name, uint32_t kind) {
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotSystem(i) == name && part->GetConnectSlotType(i) == kind) return i;
    }
    return -1;
}

// A live entity of the level walks: not null, some flag set, not destroyed.
bool IsLive(const FEntity* entity) {
    return entity && entity->GetEntityFlags() != 0 && !(entity->GetEntityFlags() & FEntity::FLAG_DESTROYED);
}

// The part's description's cost; 0 without a description.
int32_t CostOf(const ZBWiiPart* part) {
    // The description comes back as a plain FObject, so its class is checked before the cast. One
    // of another class costs 0, like a missing one.
    FObject* description = part->GetDescription();
    if (!description || !description->IsKindOf(ZBWiiPartDescription::StaticGetClass())) return 0;
    return static_cast<ZBWiiPartDescription*>(description)->Cost;
}

}  // namespace zbwiiplaymodeparts

// ---- start and stop --------------------------------------------------------------------

void ZBWiiPlayMode::EventStartStop(FObject*, void*) {
    if (m_PlayState == PLAY_BUILDING) {
        // The simulation starts only with every player's hands free; a refused
        // start says which player holds it up and why, once.
        FUser* busy = nullptr;
        ZBWiiUserData* busyData = nullptr;
        // The walk has no early exit, so the test on busy keeps the first player found and later
        // ones do not replace it.
        StaticForEachUserData([&busy, &busyData](FUser* user, ZBWiiUserData* data) {
            if (data->GetUserState() != 0 && !busy) {
                busy = user;
                busyData = data;
            }
        });
        if (busy) {
            // The text depends only on whether the player has a current part: any other non-zero
            // state is reported as an open menu.
            FtLogf(FTextDevice::FORMAT_DEFAULT,
                   busyData->GetPartCurrent()
                       ? L"Play mode: the simulation does not start while remote %d holds a part (A places it, B throws it away).\n"
                       : L"Play mode: the simulation does not start while remote %d has a menu open.\n",
                   int(busy->GetUserIndex()));
            return;
        }
        SetPlayMode(PLAY_START);
        // This comes after the mode change, so the players enter the simulation in state 0
        // whatever SetPlayMode did to their states.
        StaticForEachUserData([](FUser*, ZBWiiUserData* data) { data->SetUserState(0); });
    } else if (m_PlayState == PLAY_RUNNING) {
        // Stopping also sets the scores back to 0, which starting does not. In any play state
        // other than building and running the button does nothing.
        SetPlayMode(PLAY_STOP);
        StaticForEachUserData([](FUser*, ZBWiiUserData* data) {
            data->SetUserState(0);
            data->SetScore(0);
        });
    }
}

// ---- level end -------------------------------------------------------------------------

void ZBWiiPlayMode::LevelEnd(FObject* sender, void* arguments) {
    ZBWiiMode::LevelEnd(sender, arguments);
    // An end without arguments counts as a failed level, both for the overlay and for the sample
    // below.
    const int32_t result = arguments ? static_cast<const LevelEndArgs*>(arguments)->Result : 0;
    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(SCREEN_SIM_STATE) : nullptr;
    if (ZBWiiSimStateButton* button = ZBWiiSimStateButton::StaticOf(screen)) button->StartGoalOverlay(result);
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FSoundDevice* sound = viewport ? viewport->GetSoundDevice() : nullptr;
    FSample* sample = result ? m_pLevelCompleteSample : m_pLevelFailSample;
    // A sound device can only have come through m_pGame, so this return also covers the use of
    // m_pGame for the volume below.
    if (!sound || !sample) return;
    const int channel = sound->PlaySound(sample, 0, -2, -1);
    // The volume belongs to the channel, which is known only after PlaySound. A negative result
    // gives no channel to set.
    if (channel >= 0) sound->SetVolume(channel, m_pGame->GetEffectsVolume());
}

// ---- level cost ------------------------------------------------------------------------

int ZBWiiPlayMode::GetLevelCost() {
    using namespace zbwiiplaymodeparts;
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    if (!level) return 0;
    // Parts flagged PART_IN_USE count only while the simulation runs. With visible parts costing
    // 100 and 50, the second one in use, the cost is 100 while building and 150 while running.
    const bool running = m_PlayState == PLAY_RUNNING;
    // The sum is 64 bits wide so that 32-bit costs can be added without overflow and limited once
    // at the end. Two parts of 2000000000 add up to 4000000000 and are returned as 2147483647.
    int64_t cost = 0;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!IsLive(entity) || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
        // A part out of sight costs nothing, so what the single-player mode hides when a level is
        // loaded stays out of the sum until it is shown.
        if (!(part->GetEntityFlags() & FEntity::FLAG_VISIBLE) || !part->GetDescription()) continue;
        if (!running && (part->GetPartFlags() & ZBWiiPart::PART_IN_USE)) continue;
        cost += CostOf(part);
    }
    // A level of many costly parts stays a number the budget can be compared with.
    if (cost > INT32_MAX) return INT32_MAX;
    // Costs are signed, so the sum is limited at the lower end too.
    if (cost < INT32_MIN) return INT32_MIN;
    return int(cost);
}

// ---- new parts -------------------------------------------------------------------------

void ZBWiiPlayMode::SpawnPart(FClass* partClass, const FUser* user) {
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    if (!partClass || !level) return;
    // The part starts at the origin with the identity rotation. HandleNewPart moves it to the
    // player's pointer later, when its job is no longer pending.
    FEntity* entity = level->SpawnEntity(partClass, FName::NONE, nullptr, FVector3(0.0f, 0.0f, 0.0f),
                                         FQuaternion(0.0f, 0.0f, 0.0f, 1.0f), -1);
    if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    // The cable that HandleNewPart orders for a power part is spawned through this method as well,
    // so it carries the flag too.
    part->RaisePartFlags(ZBWiiPart::PART_FROM_MENU);
    SpawnPart(part, user);
}

// Nothing is placed here: the part and the state are only recorded in the player's data, and
// FinishNewParts acts on them in a later step. Without a part or a user record of the right class
// nothing changes.
void ZBWiiPlayMode::SpawnPart(ZBWiiPart* part, const FUser* user) {
    FObject* data = user ? user->GetUserData() : nullptr;
    if (!part || !data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    ZBWiiUserData* record = static_cast<ZBWiiUserData*>(data);
    record->SetPartCurrent(part, -1);
    record->SetUserState(zbwiiplaymodeparts::kNewPart);
}

// Polls each player's current part and leaves it alone while its job is pending, so a part that is
// not ready is simply tried again on a later call. A power part needs two rounds: HandleNewPart
// orders its cable, then a later round finds the cable ready and connects it.
void ZBWiiPlayMode::FinishNewParts() {
    using namespace zbwiiplaymodeparts;
    StaticForEachUserData([this](FUser* user, ZBWiiUserData* data) {
        const int32_t state = data->GetUserState();
        ZBWiiPart* part = data->GetPartCurrent();
        if (!part || (part->GetFlags() & FObject::FLAG_JOB_PENDING)) return;
        if (state == kNewPart || state == kNewPartPrecise) {
            // HandleNewPart can destroy the part, as it does with a wire that has nothing to join.
            // The hold keeps the object alive until the call is over.
            FHold hold(part);
            HandleNewPart(part, user);
            return;
        }
        if (state != kCableForPart || !part->IsKindOf(ZBWiiCable::StaticGetClass())) return;
        ZBWiiPart* taker = data->GetPartInstigator();
        if (!taker) return;
        // Both ends are held until the connection is made and the player's record has been moved
        // from the cable to the power part.
        FHold holdCable(part);
        FHold holdTaker(taker);
        const FName cableName("Cable");
        // The cable joins with its plug and the power part with its socket, so the two lookups
        // differ in kind and share the name.
        const int cableSlot = FindSlot(part, cableName, ZBWiiPart::SLOT_PLUG);
        const int takerSlot = FindSlot(taker, cableName, ZBWiiPart::SLOT_SOCKET);
        // Each end records the other, its own slot first. With the plug in slot 0 and the socket
        // in slot 2 the calls are Connect(2, 0, cable) on the power part and Connect(0, 2, power
        // part) on the cable. Leaving one out would make the link one-sided.
        taker->Connect(takerSlot, cableSlot, part, ZBWiiPart::SLOT_CONNECTED);
        part->Connect(cableSlot, takerSlot, taker, ZBWiiPart::SLOT_CONNECTED);
        data->SetPartInstigator(nullptr);
        // The player goes on carrying the power part, not the cable, in the state an ordinary part
        // reaches from kNewPartPrecise.
        data->SetPartCurrent(taker, -1);
        data->SetUserState(13);
        // The cable waited in kCableForPart and so never went through HandleNewPart, which raises
        // these flags for other parts.
        part->RaiseEntityFlags(FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
    });
}

// Chooses the player's next state from the part's type, then puts the part under the pointer,
// raises its flags and shows it. The caller must hold the part, since the wire case can destroy
// it.
void ZBWiiPlayMode::HandleNewPart(ZBWiiPart* part, const FUser* user) {
    FObject* object = user ? user->GetUserData() : nullptr;
    if (!part || !object || !object->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    ZBWiiUserData* data = static_cast<ZBWiiUserData*>(object);
    // A part destroyed before its resources arrived is not handed on: the player is free again.
    if (part->GetEntityFlags() & FEntity::FLAG_DESTROYED) {
        data->SetUserState(0);
        return;
    }
    const int player = user->GetUserIndex();
    const int32_t state = data->GetUserState();
    switch (GetPartType(part)) {
        case PARTTYPE_ROPE:
            MarkConnections(FName("Rope"), player, ZBWiiPart::SLOT_SOCKET, nullptr);
            data->SetUserState(28);
            break;
        case PARTTYPE_LOGIC_WIRE: {
            const FName logic("Logic");
            const FName info("Info");
            // The first marking serves to count the slots. Both names are then cleared and only
            // those with at least two slots are marked again: with three Logic slots and one Info
            // slot, only Logic stays marked. One slot of each is not enough, because a wire joins
            // two of the same name.
            const int logicCount = MarkConnections(logic, player, ANY_KIND, nullptr);
            const int infoCount = MarkConnections(info, player, ANY_KIND, nullptr);
            if (logicCount < 2 && infoCount < 2) {
                // No two slots of one name to join: the wire goes at once.
                DestroyPart(part, data);
                // Returning here skips the placing and showing below, which a destroyed part must
                // not go through.
                return;
            }
            UnMarkAll(logic, player);
            UnMarkAll(info, player);
            if (logicCount >= 2) MarkConnections(logic, player, ANY_KIND, nullptr);
            if (infoCount >= 2) MarkConnections(info, player, ANY_KIND, nullptr);
            data->SetUserState(32);
            break;
        }
        case PARTTYPE_BELT:
            MarkConnections(FName("Belt"), player, ZBWiiPart::SLOT_SOCKET, nullptr);
            data->SetUserState(30);
            break;
        case PARTTYPE_AXLE: data->SetUserState(38); break;
        case PARTTYPE_POWER_INPUT:
            // The cable comes first; HandlePlayMode joins it to the part once it is ready.
            SpawnPart(ZBWiiCable::StaticGetClass(), user);
            // SpawnPart has just made the cable the current part and set kNewPart, so the
            // instigator and the waiting state must be set after it. In the other order kNewPart
            // would overwrite the waiting state.
            data->SetPartInstigator(part);
            data->SetUserState(zbwiiplaymodeparts::kCableForPart);
            break;
        case PARTTYPE_CABLE: data->SetUserState(36); break;
        case PARTTYPE_CARIBBEAN_PILLAR: data->SetUserState(24); break;
        case PARTTYPE_CARIBBEAN_PLANK: data->SetUserState(25); break;
        default: data->SetUserState(state == zbwiiplaymodeparts::kNewPart ? 12 : 13); break;
    }
    // The part follows the player's pointer on the playing plane.
    ZBWiiMotionCursor* cursor = data->GetMotionCursor();
    // Without a cursor the part stays where it is, but it is still turned to the grid, flagged and
    // shown.
    if (m_pGame && cursor) {
        const FVector2 world = m_pGame->GetWorldFromCursorPos(cursor->GetPosition(), FVector3(0.0f, 0.0f, 0.0f), 1);
        part->MoveTo(world);
    }
    part->RotateToGrid(0);
    part->SetSteeringReference(0.0f);
    part->RaiseEntityFlags(FEntity::FLAG_CONSTRUCTED | FEntity::FLAG_TICKABLE);
    if (!(part->GetEntityFlags() & FEntity::FLAG_VISIBLE)) part->Show(1);
}

// ---- parts that go ---------------------------------------------------------------------

void ZBWiiPlayMode::EventPreDestroyEntity(FObject*, void* arguments) {
    // Runs before the entity is destroyed, while its class can still be asked and the systems can
    // still take it out of their lists. Entities that are not parts are ignored.
    FEntity* entity = arguments ? static_cast<FLevel::EntityEvent*>(arguments)->pEntity : nullptr;
    if (!entity || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) return;
    ZBWiiPart* part = static_cast<ZBWiiPart*>(entity);
    if (VURorAvuveDezi* info = GetLevelInfo()) {
        for (int i = 0; i < info->GetSystemCount(); i++) {
            if (ZBWiiSystem* system = info->GetSystem(i)) system->RemoveEntity(part);
        }
    }
    StaticForEachUserData([part](FUser*, ZBWiiUserData* data) {
        // A player carrying the part goes back to state 0, so EventStartStop no longer sees that
        // player as busy.
        if (data->GetPartCurrent() == part) data->SetUserState(0);
    });
}

// Neither argument is looked at, so the refresh is asked for after any entity goes, part or not.
void ZBWiiPlayMode::EventEntityDestroyed(FObject*, void*) { SetBudgetRefresh(1); }
