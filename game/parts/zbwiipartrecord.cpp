// ZBWiiPart: the part's level record head, its snapshot form and the
// customise conventions.
#include <cstdint>

#include "engine/app/modelinstance.h"
#include "engine/core/archive.h"
#include "engine/core/refcount.h"
#include "engine/graphics/shader.h"
#include "engine/system/textdevice.h"
#include "game/parts/zbwiipart.h"

namespace zbwiipartrecord {
// The fewest bytes one slot of the snapshot takes: seven 32-bit fields, the
// name's length and the partner's reference.
constexpr uint32_t kSlotBytes = 9 * 4;
}  // namespace zbwiipartrecord

// ---- level record head ---------------------------------------------------------------

int ZBWiiPart::Export(FArchive* archive) {
    // The head is four bytes in the order Import reads them: one per cell number, then the low 16
    // flag bits.
    if (!archive) return 0;
    *archive << uint8_t(m_GridCell[0] & 0xFF) << uint8_t(m_GridCell[1] & 0xFF) << uint16_t(m_PartFlags & 0xFFFF);
    return 0;
}

int ZBWiiPart::Import(FArchive* archive) {
    if (!archive) return 0;
    uint8_t x = 0, y = 0;
    uint16_t flags = 0;
    *archive >> x >> y >> flags;
    // A record cut short has failed the archive; the part stays as it was.
    if (archive->IsFailed()) return 0;
    // The cell is stored as well as applied, because an operated part returns to its stored cell.
    SetGridCell(x, y);
    MoveToGrid(x, y);
    // Clearing the stored bits first lets a 0 in the record switch a flag off; flags outside that
    // mask keep their present state.
    m_PartFlags = (m_PartFlags & ~uint32_t(PART_STORED_BITS)) | PART_HIGHLIGHT_ALWAYS | flags;
    return 0;
}

// ---- connection words ----------------------------------------------------------------

bool ZBWiiPart::IsSlotWritten(int slot) const {
    const uint32_t kind = GetConnectSlotType(slot);
    return kind == SLOT_PLUG || kind == SLOT_JOINT;
}

// Finds the partner's place in the list of written parts. The search stops before 0xFF, since that
// index means "no partner"; a partner not found there is written as unconnected.
uint16_t ZBWiiPart::GetConnectionWord(int slot, ZBWiiPart* const* written, int count) const {
    int index = -1;
    const ZBWiiPart* partner = GetConnectSlotPart(slot);
    for (int i = 0; partner && written && i < count && i < 0xFF; i++) {
        if (written[i] == partner) {
            index = i;
            break;
        }
    }
    return MakeConnectionWord(slot, index);
}

// The low byte is the partner's index, the high byte its slot: partner 3, slot 2 gives 0x0203. A
// partner slot of -1 becomes 0xFF in the high byte.
uint16_t ZBWiiPart::MakeConnectionWord(int slot, int partnerIndex) const {
    const bool listed = GetConnectSlotPart(slot) && partnerIndex >= 0 && partnerIndex < 0xFF;
    const uint32_t index = listed ? uint32_t(partnerIndex) : 0xFF;
    return uint16_t(index | ((uint32_t(GetConnectSlotPartSlot(slot)) & 0xFF) << 8));
}

// Undoes the connection word and joins both parts, returning 1 only when a connection was made.
// Version 1 has 14 index bits and 2 slot bits, so 0x8005 is part 5, slot 2; other versions use a
// byte for each, so 0x0203 is part 3, slot 2. All index bits set means unconnected.
int ZBWiiPart::ConnectByWord(int slot, uint16_t word, int version, ZBWiiPart* const* parts, int count) {
    int index, partnerSlot;
    if (version == 1) {
        index = word & 0x3FFF;
        partnerSlot = word >> 14;
        if (index == 0x3FFF) return 0;
    } else {
        index = word & 0xFF;
        partnerSlot = word >> 8;
        if (index == 0xFF) return 0;
    }
    if (!parts || index >= count || !parts[index]) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Part \"%hs\": connection to part %d, which the level does not hold.\n",
               static_cast<const char*>(GetName()), index);
        return 0;
    }
    ZBWiiPart* partner = parts[index];
    // Both sides pass the same check; a refusal leaves both as they were.
    if (!CanConnect(slot, partnerSlot, partner)) return 0;
    if (!Connect(slot, partnerSlot, partner, SLOT_CONNECTED)) return 0;
    // The partner gets the mirrored record, with the two slot numbers swapped.
    partner->Connect(partnerSlot, slot, this, SLOT_CONNECTED);
    return 1;
}

// ---- snapshot ------------------------------------------------------------------------

void ZBWiiPart::Serialize(FArchive& archive) {
    ZBWiiEntity::Serialize(archive);
    // The writing order here must match the reading below field by field, as the stream carries no
    // field names.
    if (!archive.IsLoading()) {
        archive << int32_t(m_ConnectSlots.GetCount());
        for (int i = 0; i < m_ConnectSlots.GetCount(); i++) {
            const ConnectSlotData& slot = m_ConnectSlots[i];
            archive << slot.Kind << slot.TagIndex << slot.Name << slot.Extra;
            archive << static_cast<const FObject*>(slot.Partner);
            archive << slot.PartnerTag << slot.PartnerSlot << slot.State;
        }
        archive << m_PartFlags;
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) archive << m_ModelOffset.m[r][c];
        }
        return;
    }
    if (archive.IsFailed()) return;
    // Everything is read first and applied only when the whole record was read.
    int32_t count = 0;
    archive >> count;
    // The count comes from the stream, so it is checked against the smallest slot size before the
    // loop trusts it.
    if (archive.IsFailed() || !archive.CheckCount(count, zbwiipartrecord::kSlotBytes, L"connect slots")) return;
    FTArray<ConnectSlotData> slots;
    for (int i = 0; i < count && !archive.IsFailed(); i++) {
        ConnectSlotData slot;
        // Every field gets a value first, so a read that fails midway leaves no undefined slot in
        // the array.
        slot.State = SLOT_FREE;
        slot.Kind = 0;
        slot.TagIndex = -1;
        slot.Extra = -1;
        slot.PartnerSlot = -1;
        slot.PartnerTag = -1;
        slot.Partner = nullptr;
        archive >> slot.Kind >> slot.TagIndex >> slot.Name >> slot.Extra;
        FObject* partner = archive.ReadObject();
        if (partner && !partner->IsKindOf(ZBWiiPart::StaticGetClass())) {
            partner->Release();
            partner = nullptr;
            archive.Fail(L"a part's connect slot names an object that is not a part");
        }
        slot.Partner = static_cast<ZBWiiPart*>(partner);
        archive >> slot.PartnerTag >> slot.PartnerSlot >> slot.State;
        // The slot is added even after a failure, so that the clean-up below finds its partner and
        // releases it.
        slots.PushBack(slot);
    }
    uint32_t flags = 0;
    FMatrix4 offset;
    archive >> flags;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) archive >> offset.m[r][c];
    }
    if (archive.IsFailed()) {
        for (int i = 0; i < slots.GetCount(); i++) FtSafeRelease(slots[i].Partner);
        return;
    }
    // The read partners' references pass to the slots; the old ones go last.
    FTArray<ConnectSlotData> previous;
    previous = m_ConnectSlots;
    m_ConnectSlots = slots;
    m_PartFlags = flags;
    m_ModelOffset = offset;
    // The part no longer points at the old partners here, so a release that frees one leaves no
    // dangling slot.
    for (int i = 0; i < previous.GetCount(); i++) FtSafeRelease(previous[i].Partner);
}

// ---- customise -----------------------------------------------------------------------

void ZBWiiPart::Customize(const FName&, const CustomizeValue&) {}

int32_t ZBWiiPart::GetCustomizeValue(const FName&) { return 0; }

// A colour outside 0 to 4, a part without a model instance or an unknown model part changes
// nothing.
void ZBWiiPart::UpdateColorShader(int32_t color, int32_t modelPart) {
    if (color < 0 || color > 4 || !m_pModelInstance) return;
    FModelInstance::Part* part = m_pModelInstance->GetPart(0, modelPart);
    if (part) part->SetShader(m_apColorShaders[color]);
}

// Applies the colour to each listed model part and returns the variant used: 7 gives 2, and -1
// gives (-1 + 5) % 5 = 4.
int32_t ZBWiiPart::CustomizeColor(int32_t value, const int32_t* modelParts, int count) {
    // Any integer, negative ones too, names one of the five variants.
    const int32_t color = ((value % 5) + 5) % 5;
    for (int i = 0; modelParts && i < count; i++) UpdateColorShader(color, modelParts[i]);
    return color;
}

// Switching the wheel on only sets the flag; switching it off also frees the belt slot and
// destroys the belt held there.
void ZBWiiPart::CustomizeBeltwheel(int32_t value, int beltSlot) {
    if (value) {
        m_PartFlags |= PART_BELT_WHEEL;
        return;
    }
    m_PartFlags &= ~uint32_t(PART_BELT_WHEEL);
    if (beltSlot < 0 || beltSlot >= m_ConnectSlots.GetCount()) return;
    ZBWiiPart* belt = m_ConnectSlots[beltSlot].Partner;
    if (!belt) return;
    // This reference keeps the belt alive while the slot lets go of it, so Destroy still has an
    // object to work on.
    belt->AddRef();
    ConnectSlot(beltSlot, nullptr, -1, SLOT_FREE);
    belt->Destroy(0);
    belt->Release();
}
