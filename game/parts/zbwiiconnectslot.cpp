// ZBWiiPart: connect slots and tags. A connection joins two slots of the
// same connection system on two parts, and each side records the other.
#include "engine/app/model.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/refcount.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/system/textdevice.h"
#include "game/parts/zbwiipart.h"

namespace zbwiiconnectslot {
// Slack allowed beyond the radius when a point is tested against a slot.
constexpr float kRangeSlack = 0.02f;
// GetConnectSlotSystem returns a reference, so a slot index out of range needs an empty name that
// outlives the call.
const FName& None() {
    static const FName none;
    return none;
}
// Whether two slot names may be joined: equal names, or a logic wire's end
// on a logic or info connector.
bool NamesPair(const FName& a, const FName& b) {
    // Unnamed slots pair with nothing, not even with each other, so this stands before the test
    // for equal names.
    if (a == FName::NONE || b == FName::NONE) return false;
    if (a == b) return true;
    const FName wire("LogicWire");
    const FName logic("Logic");
    const FName info("Info");
    // The wire may be on either side. "Logic" with "Info" is refused, since neither of them is the
    // wire.
    return (a == wire && (b == logic || b == info)) || (b == wire && (a == logic || a == info));
}
// A plug fits a socket whichever side asks, and a joint fits only another joint.
bool KindsPair(uint32_t a, uint32_t b) {
    return (a == ZBWiiPart::SLOT_PLUG && b == ZBWiiPart::SLOT_SOCKET) ||
           (a == ZBWiiPart::SLOT_SOCKET && b == ZBWiiPart::SLOT_PLUG) ||
           (a == ZBWiiPart::SLOT_JOINT && b == ZBWiiPart::SLOT_JOINT);
}
// Non-zero while a walk of IsConnecting is under way (main thread only): the
// walk keeps its own stack, so a part asked during it answers for itself.
int g_ConnectingWalk = 0;
}  // namespace zbwiiconnectslot

// ---- the slot list -------------------------------------------------------------------

int ZBWiiPart::AddConnectSlot(uint32_t kind, int32_t tag, const FName& name, int32_t extra) {
    // A new slot starts free and without a partner. Callers keep the returned index, as the
    // conveyor belt does for its belt slot.
    ConnectSlotData slot;
    slot.State = SLOT_FREE;
    slot.Kind = kind;
    slot.TagIndex = tag;
    slot.Name = name;
    slot.Extra = extra;
    slot.PartnerSlot = -1;
    slot.PartnerTag = -1;
    slot.Partner = nullptr;
    return m_ConnectSlots.PushBack(slot);
}

// The one bounds check behind the getters below: an index out of range gives null here, and each
// getter turns that into its own neutral answer. The pointer refers to the array's element itself,
// so use it at once and don't store it.
const ZBWiiPart::ConnectSlotData* ZBWiiPart::GetConnectSlot(int slot) const {
    return slot >= 0 && slot < m_ConnectSlots.GetCount() ? &m_ConnectSlots[slot] : nullptr;
}

uint32_t ZBWiiPart::GetConnectSlotType(int slot) const {
    const ConnectSlotData* data = GetConnectSlot(slot);
    return data ? data->Kind : 0;
}

const FName& ZBWiiPart::GetConnectSlotSystem(int slot) const {
    const ConnectSlotData* data = GetConnectSlot(slot);
    return data ? data->Name : zbwiiconnectslot::None();
}

int32_t ZBWiiPart::GetConnectSlotTagID(int slot) const {
    const ConnectSlotData* data = GetConnectSlot(slot);
    return data ? data->TagIndex : -1;
}

ZBWiiPart* ZBWiiPart::GetConnectSlotPart(int slot) const {
    const ConnectSlotData* data = GetConnectSlot(slot);
    return data ? data->Partner : nullptr;
}

int32_t ZBWiiPart::GetConnectSlotPartSlot(int slot) const {
    const ConnectSlotData* data = GetConnectSlot(slot);
    return data ? data->PartnerSlot : -1;
}

int32_t ZBWiiPart::GetConnectSlotPartTag(int slot) const {
    const ConnectSlotData* data = GetConnectSlot(slot);
    return data ? data->PartnerTag : -1;
}

int32_t ZBWiiPart::GetConnectSlotExtra(int slot) const {
    const ConnectSlotData* data = GetConnectSlot(slot);
    return data ? data->Extra : -1;
}

uint32_t ZBWiiPart::GetConnectSlotState(int slot) const {
    const ConnectSlotData* data = GetConnectSlot(slot);
    if (!data) return SLOT_FREE;
    // A connected slot whose partner has gone is free again.
    if (data->State == SLOT_CONNECTED && !data->Partner) return SLOT_FREE;
    return data->State;
}

// ConnectSlot does not write the partner's slot index, so it is recorded through this call.
void ZBWiiPart::SetConnectSlotPartSlot(int slot, int32_t partnerSlot) {
    if (slot >= 0 && slot < m_ConnectSlots.GetCount()) m_ConnectSlots[slot].PartnerSlot = partnerSlot;
}

// Writes the state alone; the partner and its reference stay as they are.
void ZBWiiPart::SetConnectSlotState(int slot, uint32_t state) {
    if (slot >= 0 && slot < m_ConnectSlots.GetCount()) m_ConnectSlots[slot].State = state;
}

// Records one side of a connection and owns a reference to the partner. The new partner gains its
// reference before the old one loses its own, so joining the same part again cannot drop its count
// to zero in between. A null partner empties the record.
void ZBWiiPart::ConnectSlot(int slot, ZBWiiPart* partner, int32_t partnerTag, uint32_t state) {
    if (slot < 0 || slot >= m_ConnectSlots.GetCount()) return;
    if (partner) partner->AddRef();
    // The record is complete before the previous partner is released: that
    // release may end the partner, whose destructor releases its own partners.
    ZBWiiPart* previous = m_ConnectSlots[slot].Partner;
    m_ConnectSlots[slot].Partner = partner;
    m_ConnectSlots[slot].PartnerTag = partnerTag;
    m_ConnectSlots[slot].State = state;
    if (previous) previous->Release();
}

// Keeps the first reason for refusal. The order matters: the partner is known to exist before its
// slot count is read, and both indices are known to be in range before names and kinds are
// compared.
bool ZBWiiPart::CanConnect(int slot, int partnerSlot, const ZBWiiPart* partner) const {
    using namespace zbwiiconnectslot;
    const wchar_t* refusal = nullptr;
    if (!partner) {
        refusal = L"no partner";
    } else if (partner == this) {
        refusal = L"a part cannot be joined to itself";
    } else if (slot < 0 || slot >= GetConnectSlotCount() || partnerSlot < 0 ||
               partnerSlot >= partner->GetConnectSlotCount()) {
        refusal = L"a slot index is outside its part's slots";
    } else if (!NamesPair(GetConnectSlotSystem(slot), partner->GetConnectSlotSystem(partnerSlot))) {
        refusal = L"the slots belong to different connection systems";
    } else if (!KindsPair(GetConnectSlotType(slot), partner->GetConnectSlotType(partnerSlot))) {
        refusal = L"the slot kinds do not pair";
    }
    if (!refusal) return true;
    FtLogf(FTextDevice::FORMAT_ERROR, L"Part: connection of slot %d to slot %d refused: %s.\n", slot, partnerSlot,
           refusal);
    return false;
}

// ---- connect and disconnect ----------------------------------------------------------

int ZBWiiPart::Connect(int, int, ZBWiiPart*, uint32_t) { return 0; }
// The base versions join and separate nothing and return 0. A part with slots overrides them, as
// the conveyor belt does; ConnectUsual and DisconnectUsual hold the bookkeeping for one side.
int ZBWiiPart::Disconnect(int) { return 0; }
void ZBWiiPart::UpdateConnection(ZBWiiPart*) {}

// Fills in this part's record only; the partner's slot is read but not changed, so the other side
// needs a call of its own. Returns 0 with nothing altered when CanConnect refuses.
int ZBWiiPart::ConnectUsual(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    if (!CanConnect(slot, partnerSlot, partner)) return 0;
    SetConnectSlotPartSlot(slot, partnerSlot);
    // The partner's tag is copied as it stands now. If the partner later moves its slot to another
    // tag, this record does not follow.
    ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
    CheckLoose();
    return 1;
}

// Tests the raw state instead of GetConnectSlotState, so a slot marked connected whose partner is
// null is still cleaned up. Slots in another state are left alone and give 0.
int ZBWiiPart::DisconnectUsual(int slot) {
    if (slot < 0 || slot >= m_ConnectSlots.GetCount() || m_ConnectSlots[slot].State != SLOT_CONNECTED) return 0;
    ZBWiiPart* partner = m_ConnectSlots[slot].Partner;
    // The record is emptied before the release, since that may end the partner and run its
    // destructor.
    m_ConnectSlots[slot].Partner = nullptr;
    m_ConnectSlots[slot].State = SLOT_FREE;
    m_ConnectSlots[slot].PartnerTag = -1;
    if (partner) partner->Release();
    return 1;
}

// ---- tags ----------------------------------------------------------------------------

int ZBWiiPart::GetTagCount() const { return Model ? Model->GetTagCount() : 0; }

FName ZBWiiPart::GetTagName(int index) const { return Model ? Model->GetTagName(index) : FName::NONE; }

// When both the model and its instance are skeletal the instance answers, because its bones can
// stand elsewhere than the model's. Otherwise the model's own tag is used.
int ZBWiiPart::GetTag(const FName& name, FMatrix4* out) {
    if (!Model) return 0;
    if (Model->IsKindOf(FSkeletalModel::StaticGetClass()) && m_pModelInstance &&
        m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
        return static_cast<FSkeletalModelInstance*>(m_pModelInstance)->GetTag(name, out);
    }
    return Model->GetTag(name, out);
}

int ZBWiiPart::FindTag(const FName& name) { return Model ? Model->FindTag(name) : 0; }

FMatrix4 ZBWiiPart::GetTagTransform(int index) {
    // A tag the model does not have sits at the part's origin.
    if (!Model || index < 0 || index >= Model->GetTagCount()) return FMatrix4::IDENTITY;
    if (Model->IsKindOf(FSkeletalModel::StaticGetClass()) && m_pModelInstance &&
        m_pModelInstance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
        return static_cast<FSkeletalModelInstance*>(m_pModelInstance)->GetTagTransform(index);
    }
    return Model->GetTagTransform(index);
}

// ---- slot positions and walks --------------------------------------------------------

FVector3 ZBWiiPart::GetConnectSlotTagPosition(int slot) {
    // A slot out of range has tag -1, which GetTagTransform turns into the identity, so the result
    // is then the part's own position.
    const FMatrix4 tag = GetTagTransform(GetConnectSlotTagID(slot));
    FMatrix4 placed;
    FtMatrixMultiply(&placed, &tag, &GetTransform());
    FVector3 origin(0.0f, 0.0f, 0.0f);
    FVector3 position;
    FtVec3TransformCoord(&position, &origin, &placed);
    // Depth is dropped, so slots are compared in the plane of play.
    position.z = 0.0f;
    return position;
}

bool ZBWiiPart::IsSlotInRange(int slot, const FVector3& point, float radius) {
    const FVector3 position = GetConnectSlotTagPosition(slot);
    return (point - position).Magnitude() - radius <= zbwiiconnectslot::kRangeSlack;
}

// Walks the parts reachable through connected slots, depth first, and stops at the first one that
// answers true. During a walk this version answers false, so a true result comes from a partner
// with an answer of its own.
bool ZBWiiPart::IsConnecting(FTArray<ZBWiiPart*>* visited) {
    using zbwiiconnectslot::g_ConnectingWalk;
    // Asked during a walk, a part answers for itself: the walk goes on to
    // its partners.
    if (g_ConnectingWalk) return false;
    FTArray<ZBWiiPart*> own;
    // Parts already in a list given by the caller are skipped, and those found here are added to
    // it.
    FTArray<ZBWiiPart*>& seen = visited ? *visited : own;
    FTArray<ZBWiiPart*> pending;
    // The starting part is not put in the seen list. With two joined parts A and B, a walk from A
    // asks B, then A once through B's slot, and ends because B is already known.
    pending.PushBack(this);
    // Raised before any partner is asked, so that nested calls return at once instead of starting
    // walks of their own. It must be lowered again on every way out, hence no return inside the
    // loop.
    g_ConnectingWalk++;
    bool connecting = false;
    while (!connecting && pending.GetCount() > 0) {
        ZBWiiPart* part = pending[pending.GetCount() - 1];
        pending.Remove(pending.GetCount() - 1);
        for (int i = 0; i < part->GetConnectSlotCount() && !connecting; i++) {
            ZBWiiPart* partner = part->GetConnectSlotPart(i);
            if (!partner) continue;
            bool known = false;
            for (int k = 0; k < seen.GetCount() && !known; k++) known = seen[k] == partner;
            if (known) continue;
            // Marked before it is asked or queued, which keeps rings of connected parts from
            // looping for ever.
            seen.PushBack(partner);
            connecting = partner->IsConnecting(&seen);
            pending.PushBack(partner);
        }
    }
    g_ConnectingWalk--;
    return connecting;
}
