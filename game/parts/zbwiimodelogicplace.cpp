// Placing, joining ends and removing: the mode logic's part of putting a
// part down and of taking one away for a player.
#include <vector>

#include "engine/app/application.h"
#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/core/refcount.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiientity.h"
#include "game/parts/zbwiihighlighter.h"
#include "game/parts/zbwiimodelogic.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/systems/zbwiisteampipebase.h"
#include "game/systems/zbwiitubebase.h"

namespace zbwiimodelogicplace {

// Looked up per call: the classes come and go with their registration.
bool IsExactly(const FObject* object, const char* className) {
    FClass* objectClass = FClass::StaticFindClass(className);
    return object && objectClass && object->GetClass() == objectClass;
}

// The user's interaction record, or null.
ZBWiiUserData* RecordOf(const FUser* user) {
    FObject* data = user ? user->GetUserData() : nullptr;
    return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
}

// The parts the players hold, read under the users' lock.
std::vector<ZBWiiPart*> HeldParts() {
    std::vector<ZBWiiPart*> held;
    FUserManager* users = FtGetUserManager();
    if (!users) return held;
    FLocked locked(users);
    for (int i = 0; i < users->GetUserCount(); i++) {
        const ZBWiiUserData* record = RecordOf(users->GetUser(i));
        if (record && record->GetPartCurrent()) held.push_back(record->GetPartCurrent());
    }
    return held;
}

bool IsHeld(const std::vector<ZBWiiPart*>& held, const ZBWiiPart* part) {
    for (const ZBWiiPart* h : held) {
        if (h == part) return true;
    }
    return false;
}

// A point given in a part's own frame by a transform's origin, in the world.
FVector3 EndPoint(ZBWiiPart* part, const FMatrix4& local) {
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 inPart, world;
    FtVec3TransformCoord(&inPart, &origin, &local);
    FtVec3TransformCoord(&world, &inPart, &part->GetTransform());
    return world;
}

// Close enough to join. A distance that is not a number is never close.
bool Close(const FVector3& a, const FVector3& b) {
    const FVector3 d(a.x - b.x, a.y - b.y, a.z - b.z);
    return d.x * d.x + d.y * d.y + d.z * d.z < ZBWiiModeLogic::kJoinDistanceSquared;
}

// Whether the slot is joined to anything but (other, otherSlot).
bool JoinedElsewhere(const ZBWiiPart* part, int slot, const ZBWiiPart* other, int otherSlot) {
    if (part->GetConnectSlotState(slot) != ZBWiiPart::SLOT_CONNECTED) return false;
    const ZBWiiPart::ConnectSlotData* data = part->GetConnectSlot(slot);
    return data->Partner != other || data->PartnerSlot != otherSlot;
}

// The live parts of a level of a class (or derived from it), in list order.
template <typename F>
void ForEachOfClass(FLevel* level, FClass* wanted, F&& visit) {
    if (!level || !wanted) return;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) || !entity->IsKindOf(wanted)) continue;
        visit(static_cast<ZBWiiPart*>(entity));
    }
}

}  // namespace zbwiimodelogicplace

// ---- placing ---------------------------------------------------------------------------

bool ZBWiiModeLogic::MayStay(ZBWiiPart* part, int strict) {
    using namespace zbwiimodelogicplace;
    if (!part) return false;
    if (strict && (part->GetEntityFlags() & FEntity::FLAG_STATIC)) {
        if (IsExactly(part, "ZBWiiSheet") || IsExactly(part, "ZBWiiFuze")) {
            // Sheets and fuses rest on two of their own shapes at least.
            int count = 0;
            part->OverlapTest(nullptr, kMountMask, 1, &count);
            if (count < 2) return false;
        } else if (!part->OverlapTest(nullptr, kMountMask, 0, nullptr)) {
            return false;
        }
    }
    if (part->OverlapTest(nullptr, kBlockMask, 0, nullptr)) return false;
    const FName belt("Belt");
    const FName rope("Rope");
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotState(i) != ZBWiiPart::SLOT_CONNECTED) continue;
        const ZBWiiPart::ConnectSlotData* slot = part->GetConnectSlot(i);
        if (slot->Name != belt && slot->Name != rope) continue;
        // The rope or belt may touch the part it hangs on, nothing else.
        if (slot->Partner->OverlapTest(part, kBlockMask, 0, nullptr)) return false;
    }
    return true;
}

int ZBWiiModeLogic::PlacePart(ZBWiiPart* part, const FUser* user, int device, int strict) {
    using namespace zbwiimodelogicplace;
    if (!MayStay(part, strict)) {
        if (ZBWiiUserData* record = RecordOf(user)) {
            // The run time: the icon that shows the error lasts by it.
            record->SetPlaceError(1, FApplication::StaticGetRunTime());
        }
        return 0;
    }
    PlayPlaceRumble(device);
    if (user) PlayPlaceSample(user);
    m_LevelChanged = 1;
    return 1;
}

// ---- joining ends ----------------------------------------------------------------------

void ZBWiiModeLogic::JoinEnds(ZBWiiPart* part, int a, ZBWiiPart* other, int b) {
    using namespace zbwiimodelogicplace;
    if (a < 0 || b < 0) return;
    // An end joined to a third part keeps that joint: joining it again
    // would leave the third part holding one side of a joint that is gone.
    if (JoinedElsewhere(part, a, other, b) || JoinedElsewhere(other, b, part, a)) return;
    FHold holdPart(part);
    FHold holdOther(other);
    part->Connect(a, b, other, ZBWiiPart::SLOT_CONNECTED);
    other->Connect(b, a, part, ZBWiiPart::SLOT_CONNECTED);
}

void ZBWiiModeLogic::ConnectTubes(ZBWiiPart* part) {
    using namespace zbwiimodelogicplace;
    FClass* tubeClass = ZBWiiTubeBase::StaticGetClass();
    if (!part || !part->IsKindOf(tubeClass) || !m_pGame) return;
    ZBWiiTubeBase* tube = static_cast<ZBWiiTubeBase*>(part);
    const int slot1 = tube->GetTubeSlot1();
    const int slot2 = tube->GetTubeSlot2();
    const FVector3 a1 = EndPoint(tube, tube->GetTubeSlot1Transform());
    const FVector3 a2 = EndPoint(tube, tube->GetTubeSlot2Transform());
    const std::vector<ZBWiiPart*> held = HeldParts();
    ForEachOfClass(m_pGame->GetLevel(), tubeClass, [&](ZBWiiPart* found) {
        if (found == part || !found->IsVisible() || IsHeld(held, found)) return;
        ZBWiiTubeBase* other = static_cast<ZBWiiTubeBase*>(found);
        const int other1 = other->GetTubeSlot1();
        const int other2 = other->GetTubeSlot2();
        const FVector3 b1 = EndPoint(other, other->GetTubeSlot1Transform());
        const FVector3 b2 = EndPoint(other, other->GetTubeSlot2Transform());
        // The pairs in their order; the first close one decides, even when
        // this part has no such end to join there. A neighbour's missing end
        // is no end at all.
        const struct {
            const FVector3* Mine;
            int MySlot;
            const FVector3* Theirs;
            int TheirSlot;
        } pairs[4] = {{&a1, slot1, &b1, other1}, {&a1, slot1, &b2, other2}, {&a2, slot2, &b1, other1},
                      {&a2, slot2, &b2, other2}};
        for (const auto& pair : pairs) {
            if (pair.TheirSlot < 0 || !Close(*pair.Mine, *pair.Theirs)) continue;
            if (pair.MySlot >= 0) JoinEnds(tube, pair.MySlot, other, pair.TheirSlot);
            return;
        }
    });
}

void ZBWiiModeLogic::ConnectSteampipes(ZBWiiPart* part) {
    using namespace zbwiimodelogicplace;
    FClass* pipeClass = ZBWiiSteamPipeBase::StaticGetClass();
    if (!part || !part->IsKindOf(pipeClass) || !m_pGame) return;
    ZBWiiSteamPipeBase* pipe = static_cast<ZBWiiSteamPipeBase*>(part);
    const std::vector<ZBWiiPart*> held = HeldParts();
    FLevel* level = m_pGame->GetLevel();
    for (int p = 0; p < pipe->GetPipeSlotCount(); p++) {
        FVector3 mine;
        if (!pipe->GetPipeSlotWorldPoint(p, &mine)) continue;
        // Every close pair joins; the steam parts' own Connect refuses
        // hidden parts.
        ForEachOfClass(level, pipeClass, [&](ZBWiiPart* found) {
            if (found == part || IsHeld(held, found)) return;
            ZBWiiSteamPipeBase* other = static_cast<ZBWiiSteamPipeBase*>(found);
            for (int q = 0; q < other->GetPipeSlotCount(); q++) {
                FVector3 theirs;
                if (!other->GetPipeSlotWorldPoint(q, &theirs) || !Close(mine, theirs)) continue;
                JoinEnds(pipe, pipe->GetPipeSlot(p), other, other->GetPipeSlot(q));
            }
        });
    }
}

// ---- removing --------------------------------------------------------------------------

void ZBWiiModeLogic::LeaveRemovedPart(ZBWiiPart* part, ZBWiiUserData* userData) {
    const FUser* user = userData ? userData->GetUser() : nullptr;
    const int player = user ? user->GetUserIndex() : -1;
    // Player -1 has no mark bit: only its markers go.
    UnMarkAll(FName::NONE, player);
    if (userData) userData->SetUserState(ZBWiiUserData::STATE_IDLE);
    for (int i = 0; part && i < part->GetConnectSlotCount(); i++) {
        if (ZBWiiHighlighter* highlighter = FindHighlighter(part->GetConnectSlotSystem(i))) {
            highlighter->ClearHighlighter(player);
        }
    }
}

void ZBWiiModeLogic::DestroyPart(ZBWiiPart* part, ZBWiiUserData* userData) {
    FHold hold(part);
    LeaveRemovedPart(part, userData);
    if (part) part->Destroy(0);
    HighlightSheets();
    HighlightFuzes();
}

void ZBWiiModeLogic::HidePart(ZBWiiPart* part, ZBWiiUserData* userData) {
    FHold hold(part);
    LeaveRemovedPart(part, userData);
    if (part) part->Show(0);
    HighlightSheets();
    HighlightFuzes();
}
