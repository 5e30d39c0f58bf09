// Marking and making connections: the mode logic's part of laying a
// connector (rope, belt, logic wire, cable) between two parts.
#include <cfloat>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/core/refcount.h"
#include "engine/math/matrix4.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "game/app/zbwiigame.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiihighlighter.h"
#include "game/parts/zbwiimodelogic.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"

namespace zbwiimodelogicmark {

// The class is looked up by name on each call, so a name without a registered class gives false,
// as does a null object. Derived classes count too.
bool IsA(const FObject* object, const char* className) {
    FClass* objectClass = className ? FClass::StaticFindClass(className) : nullptr;
    return object && objectClass && object->IsKindOf(objectClass);
}
// Unlike IsA, a class derived from the named one fails here. MarkAllPartConnections picks its
// branch by this test, so a connector of a derived class takes none of them.
bool IsExactly(const FObject* object, const char* className) {
    FClass* objectClass = className ? FClass::StaticFindClass(className) : nullptr;
    return object && objectClass && object->GetClass() == objectClass;
}

// The live parts of a level, in list order.
template <typename F>
void ForEachPart(FLevel* level, F&& visit) {
    // Callers pass GetLevel() straight in, so a null level must simply visit nothing.
    if (!level) return;
    FClass* partClass = ZBWiiPart::StaticGetClass();
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        // A destroyed entity can still be in the level's list; it must not be marked or given a
        // marker.
        if (!entity || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED)) continue;
        // The class test walks up the entity's classes here: a pick runs it
        // for every part of the level.
        const FClass* c = entity->GetClass();
        while (c && c != partClass) c = c->GetSuperClass();
        // The cast is sound only because the walk above ended on the part class; for any other
        // entity c has run to null.
        if (c) visit(static_cast<ZBWiiPart*>(entity));
    }
}

// The kind is compared as it stands, not complemented: a caller passes the kind of slot it wants
// to find.
bool SlotMatches(const ZBWiiPart::ConnectSlotData* slot, const FName& name, uint32_t kind) {
    return slot->Name == name && (kind == ZBWiiModeLogic::ANY_KIND || slot->Kind == kind);
}

// A slot is free while it is stored free, or stored connected without a partner.
bool IsFree(const ZBWiiPart* part, int slot) { return part->GetConnectSlotState(slot) == ZBWiiPart::SLOT_FREE; }

// Neither the kind nor the state of the slot matters, so a slot that is already joined counts as
// well.
bool HasSlotNamed(const ZBWiiPart* part, const FName& name) {
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlot(i)->Name == name) return true;
    }
    return false;
}

// The world position of a tag of a part (its origin for a tag below 0).
FVector3 TagPoint(ZBWiiPart* part, int32_t tag) {
    const FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 local = origin, world;
    // The tag's matrix takes the origin into the part's frame, then the part's transform takes
    // that into the world. Without rotation, a tag at (1, 0, 0) on a part at (5, 2, 0) gives (6,
    // 2, 0).
    if (tag >= 0) {
        const FMatrix4 tagMatrix = part->GetTagTransform(tag);
        FtVec3TransformCoord(&local, &origin, &tagMatrix);
    }
    FtVec3TransformCoord(&world, &local, &part->GetTransform());
    return world;
}

}  // namespace zbwiimodelogicmark

// Null means that no markers can be shown for the name, not that marking fails: MarkConnections
// and GenerateConnection go on without them.
ZBWiiHighlighter* ZBWiiModeLogic::FindHighlighter(const FName& name) const {
    if (!m_pLevelInfo) return nullptr;
    for (int i = 0; i < m_pLevelInfo->GetHighlighterCount(); i++) {
        ZBWiiHighlighter* highlighter = m_pLevelInfo->GetHighlighter(i);
        if (highlighter && highlighter->GetSystemName() == name) return highlighter;
    }
    return nullptr;
}

// The player's old markers of this name are cleared first, so a repeated call does not pile them
// up. The mark bits are only raised here; taking them off is left to UnMarkAll, RemoveHighlighter
// and GenerateConnection.
int ZBWiiModeLogic::MarkConnections(const FName& name, int player, uint32_t kind, ZBWiiPart* exclude,
                                    const FVector3* position) {
    using namespace zbwiimodelogicmark;
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    if (!level) return 0;
    ZBWiiHighlighter* highlighter = FindHighlighter(name);
    if (highlighter) highlighter->ClearHighlighter(player);
    // The reach belongs to the highlighter; without one the largest float stands in, so a given
    // position sets no practical limit.
    const float reach = highlighter ? highlighter->GetReach() : FLT_MAX;
    const uint32_t mark = StaticMarkBit(player);
    int count = 0;
    // Parts are visited once each in level order, which is the order the
    // candidates are listed in.
    ForEachPart(level, [&](ZBWiiPart* part) {
        if (!part->IsVisible() || part == exclude) return;
        // A part in use is passed over whole, even if some of its slots are free.
        if (part->GetPartFlags() & ZBWiiPart::PART_IN_USE) return;
        bool marked = false;
        for (int i = 0; i < part->GetConnectSlotCount(); i++) {
            if (!SlotMatches(part->GetConnectSlot(i), name, kind) || !IsFree(part, i)) continue;
            if (position && !part->IsSlotInRange(i, *position, reach)) continue;
            count++;
            marked = true;
            if (highlighter) highlighter->AddHighlighter(part, i, player);
        }
        // The bit belongs to the part, not to a slot: a part with three fitting slots adds 3 to
        // the count and gets three markers, but one bit.
        if (marked) part->RaisePartFlags(mark);
    });
    return count;
}

// The name narrows only the markers. The mark bit says nothing about the slot name it was raised
// for, so it comes off every part in either case.
void ZBWiiModeLogic::UnMarkAll(const FName& name, int player) {
    using namespace zbwiimodelogicmark;
    const uint32_t mark = StaticMarkBit(player);
    // An index outside 0 to 3 has no bit, which makes the walk over the level pointless; its
    // markers are still cleared below.
    if (mark && m_pGame) ForEachPart(m_pGame->GetLevel(), [&](ZBWiiPart* part) { part->ClearPartFlags(mark); });
    if (name != FName::NONE) {
        if (ZBWiiHighlighter* highlighter = FindHighlighter(name)) highlighter->ClearHighlighter(player);
        return;
    }
    for (int i = 0; m_pLevelInfo && i < m_pLevelInfo->GetHighlighterCount(); i++) {
        if (ZBWiiHighlighter* highlighter = m_pLevelInfo->GetHighlighter(i)) highlighter->ClearHighlighter(player);
    }
}

// All refusals come before the first change, so a return of 0 leaves both parts and all markers as
// they were.
int ZBWiiModeLogic::GenerateConnection(ZBWiiPart* target, int slot, ZBWiiPart* connector, uint32_t state,
                                       int player) {
    using namespace zbwiimodelogicmark;
    const uint32_t mark = StaticMarkBit(player);
    if (!target || !connector || slot < 0 || slot >= target->GetConnectSlotCount()) return 0;
    // This ties the join to an earlier MarkConnections for the same player. The bit covers the
    // whole part, so the state and kind of the slot itself are tested separately below.
    if (!mark || !(target->GetPartFlags() & mark)) return 0;
    if (!IsFree(target, slot)) return 0;
    // A target slot of kind 1 needs a connector slot of kind 2, and kind 3 needs another 3. The
    // loop stops at the first free match, so the lower index wins when both ends would fit.
    const uint32_t wanted = StaticComplementKind(target->GetConnectSlotType(slot));
    int k = -1;
    for (int i = 0; i < connector->GetConnectSlotCount() && k < 0; i++) {
        if (connector->GetConnectSlotType(i) == wanted && IsFree(connector, i)) k = i;
    }
    if (k < 0) return 0;
    // The holds keep both parts alive until the return, across both Connect calls.
    FHold holdTarget(target);
    FHold holdConnector(connector);
    if (ZBWiiHighlighter* highlighter = FindHighlighter(connector->GetConnectSlotSystem(k))) {
        // Once joined, the slot is no longer free for anyone, so the markers of all four players
        // go, not just those of the one joining.
        for (int n = 0; n < 4; n++) {
            highlighter->RemoveHighlighter(connector, k, n);
            highlighter->RemoveHighlighter(target, slot, n);
        }
    }
    // Each side stores the other's slot, so the indices swap places: connector slot 0 on target
    // slot 2 gives Connect(0, 2, target) and Connect(2, 0, connector). Both calls are needed, as
    // either part is later asked for its partner.
    connector->Connect(k, slot, target, state);
    target->Connect(slot, k, connector, state);
    // Only this player's bit on this part goes. Marks on other parts last until UnMarkAll.
    target->ClearPartFlags(mark);
    return 1;
}

// Each other user's current part decides by its exact class what is marked again. Belts, ropes and
// wires are skipped when the placed part has no slot of their name; a cable is always marked anew.
void ZBWiiModeLogic::MarkAllPartConnections(ZBWiiPart* placed, const FUser* user) {
    using namespace zbwiimodelogicmark;
    FUserManager* users = FtGetUserManager();
    if (!placed || !users) return;
    // The update thread changes the users: the walk holds their lock (the
    // lock is recursive; the highlighters take it again for colours).
    FLocked locked(users);
    FClass* dataClass = ZBWiiUserData::StaticGetClass();
    for (int u = 0; u < users->GetUserCount(); u++) {
        FUser* other = users->GetUser(u);
        if (!other || other == user || other->GetUserState() <= 2) continue;
        FObject* data = other->GetUserData();
        // The user data is a plain object, so its class is checked before the cast.
        if (!data || !data->IsKindOf(dataClass)) continue;
        ZBWiiPart* connector = static_cast<ZBWiiUserData*>(data)->GetPartCurrent();
        if (!connector) continue;
        const int n = other->GetUserIndex();
        if (IsExactly(connector, "ZBWiiCable")) {
            const FName cable("Cable");
            FVector3 position(0.0f, 0.0f, 0.0f);
            for (int i = 0; i < connector->GetConnectSlotCount(); i++) {
                const ZBWiiPart::ConnectSlotData* slot = connector->GetConnectSlot(i);
                // Only the first plug slot named "Cable" is looked at; the break below ends the
                // search whether or not it has a partner.
                if (slot->Name != cable || slot->Kind != ZBWiiPart::SLOT_PLUG) continue;
                if (slot->Partner && slot->PartnerTag >= 0) position = TagPoint(slot->Partner, slot->PartnerTag);
                break;
            }
            MarkConnections(cable, n, ZBWiiPart::SLOT_PLUG, nullptr, &position);
            continue;
        }
        const bool belt = IsExactly(connector, "ZBWiiBelt");
        const bool rope = !belt && IsExactly(connector, "ZBWiiRope");
        if (belt || rope) {
            const FName name(belt ? "Belt" : "Rope");
            if (!HasSlotNamed(placed, name)) continue;
            // The attached end: slot 0 when it has a partner, else slot 1.
            const ZBWiiPart::ConnectSlotData* end = connector->GetConnectSlot(0);
            if (!end || !end->Partner) end = connector->GetConnectSlot(1);
            // With neither end attached there is no point to measure from, so the null position
            // leaves the reach out of the search.
            if (!end || !end->Partner) {
                MarkConnections(name, n, ZBWiiPart::SLOT_SOCKET, nullptr, nullptr);
                continue;
            }
            const FVector3 position = end->PartnerTag >= 0 ? TagPoint(end->Partner, end->PartnerTag)
                                                           : FVector3(0.0f, 0.0f, 0.0f);
            MarkConnections(name, n, ZBWiiPart::SLOT_SOCKET, nullptr, &position);
            continue;
        }
        if (!IsExactly(connector, "ZBWiiLogicWire")) continue;
        FName name("Logic");
        // "Logic" goes first: a placed part with both names has only its "Logic" slots considered,
        // and "Info" is tried when there is none.
        if (!HasSlotNamed(placed, name)) {
            name = FName("Info");
            if (!HasSlotNamed(placed, name)) continue;
        }
        const ZBWiiPart::ConnectSlotData* end = connector->GetConnectSlot(0);
        if (!end || !end->Partner) end = connector->GetConnectSlot(1);
        if (!end || !end->Partner) {
            MarkConnections(name, n, ANY_KIND, nullptr, nullptr);
            continue;
        }
        // The attached end decides what the loose end may join: a plug looks for sockets, a socket
        // for plugs, and any other kind marks nothing. The partner is excluded so that the wire is
        // not offered a slot on the part it already hangs on. No reach applies to wires.
        const uint32_t partnerKind = end->Partner->GetConnectSlotType(end->PartnerSlot);
        if (partnerKind == ZBWiiPart::SLOT_PLUG) {
            MarkConnections(name, n, ZBWiiPart::SLOT_SOCKET, end->Partner, nullptr);
        } else if (partnerKind == ZBWiiPart::SLOT_SOCKET) {
            MarkConnections(name, n, ZBWiiPart::SLOT_PLUG, end->Partner, nullptr);
        }
    }
}

void ZBWiiModeLogic::RemoveHighlighter(ZBWiiPart* part) {
    using namespace zbwiimodelogicmark;
    if (!part) return;
    part->ClearPartFlags(ZBWiiPart::PART_MARK_PLAYER0 | ZBWiiPart::PART_MARK_PLAYER1 | ZBWiiPart::PART_MARK_PLAYER2 |
                         ZBWiiPart::PART_MARK_PLAYER3);
    for (int h = 0; m_pLevelInfo && h < m_pLevelInfo->GetHighlighterCount(); h++) {
        ZBWiiHighlighter* highlighter = m_pLevelInfo->GetHighlighter(h);
        if (!highlighter || IsA(highlighter, "ZBWiiHighlighterSheet") || IsA(highlighter, "ZBWiiHighlighterFuze")) {
            continue;
        }
        // Counting down keeps the indices still to be visited valid when a removal closes the gap;
        // counting up would then skip the entry after each removed one.
        for (int i = highlighter->GetHighlighterCount() - 1; i >= 0; i--) {
            if (highlighter->GetHighlighterPart(i) == part) highlighter->RemoveHighlighter(i);
        }
    }
}

// The highlighter is looked up per slot, since the slots of one part may belong to different
// systems. The part's mark bits stay, unlike in RemoveHighlighter.
void ZBWiiModeLogic::ClearPartHighlighter(ZBWiiPart* part, const FUser* user) {
    if (!part) return;
    const int player = user ? user->GetUserIndex() : -1;
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (ZBWiiHighlighter* highlighter = FindHighlighter(part->GetConnectSlotSystem(i))) {
            highlighter->RemoveHighlighter(part, i, player);
        }
    }
}

// The logic is a mode's second base and no FObject itself, so the dynamic_cast crosses over to the
// object base; a mode without one gives null and shows nothing.
void ZBWiiModeLogic::HighlightClass(const char* slotName, const char* partClass) {
    using namespace zbwiimodelogicmark;
    // Only the editor shows these markers.
    if (!IsA(dynamic_cast<FObject*>(this), "ZBWiiEditorMode")) return;
    const FName name(slotName);
    ZBWiiHighlighter* highlighter = FindHighlighter(name);
    if (!highlighter || !m_pGame) return;
    // Clearing before the walk makes this a full rebuild: parts hidden or greyed out since the
    // last call lose their markers.
    highlighter->ClearHighlighter(ZBWiiHighlighter::ALL_PLAYERS);
    FClass* kind = FClass::StaticFindClass(partClass);
    if (!kind) return;
    ForEachPart(m_pGame->GetLevel(), [&](ZBWiiPart* part) {
        if (!part->IsKindOf(kind) || !part->IsVisible() || (part->GetPartFlags() & ZBWiiPart::PART_GREYED_OUT)) return;
        for (int i = 0; i < part->GetConnectSlotCount(); i++) {
            // The slot's state is not tested, so a joined slot gets its marker too.
            if (part->GetConnectSlot(i)->Name == name) highlighter->AddHighlighter(part, i, ZBWiiHighlighter::ALL_PLAYERS);
        }
    });
}

// HidePart calls this after Show(0), so that the part just hidden already fails the visibility
// test; the same order holds for the fuses.
void ZBWiiModeLogic::HighlightSheets() { HighlightClass("Sheet", "ZBWiiSheet"); }

void ZBWiiModeLogic::HighlightFuzes() { HighlightClass("Fuze", "ZBWiiFuze"); }
