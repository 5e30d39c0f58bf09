/*
 * Keeps a part's logic and info connectors in step with its connect slots and its level record. A
 * logic value has to be set first, because AddShape refuses to work without one; each connector
 * then exists as a slot on the part, a shape in the logic value and an entry in one of four lists.
 * AddFreshConnectors grows a group once all its connectors are taken. Export writes a code for
 * each connector past the first of its group, and Import replays those codes through the same Add
 * methods.
 */
#include "game/parts/zbwiilogicbase.h"

#include "engine/core/archive.h"
#include "engine/core/name.h"
#include "engine/core/object.h"
#include "engine/system/textdevice.h"
#include "game/parts/zbwiipart.h"

namespace zbwiilogicbase {
// Whether the group of slots named name of that kind needs a fresh one.
bool NeedNew(const ZBWiiPart* part, const char* name, uint32_t kind) {
    if (!part) return false;
    const FName group(name);
    int count = 0;
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotSystem(i) != group || part->GetConnectSlotType(i) != kind) continue;
        // One free slot settles the answer: a group of three asks for a fourth only when all three
        // have partners.
        if (!part->GetConnectSlotPart(i)) return false;
        count++;
    }
    // A group the part does not have gets no fresh connector: it would not
    // come back from the level record, which keeps only a group's extras.
    return count > 0 && count < ZBWiiLogicBase::MAX_GROUP;
}
// The code of a slot of a group, 0 for any other slot.
uint8_t CodeOf(const FName& name, uint32_t kind) {
    const bool logic = name == FName("Logic");
    const bool info = name == FName("Info");
    if (!logic && !info) return 0;
    if (kind != ZBWiiPart::SLOT_PLUG && kind != ZBWiiPart::SLOT_SOCKET) return 0;
    // The high digit tells info from logic and the low digit gives the direction, so a logic plug
    // yields 0x01 and an info socket 0x12, the same values as the CODE enum.
    return uint8_t((info ? 0x10 : 0x00) | (kind == ZBWiiPart::SLOT_PLUG ? 0x1 : 0x2));
}
}  // namespace zbwiilogicbase

ZBWiiLogicBase::ZBWiiLogicBase() : m_pLogicValue(nullptr) {
    m_apLogicIn.SetGrow(8);
    m_apLogicOut.SetGrow(8);
    m_apInfoIn.SetGrow(8);
    m_apInfoOut.SetGrow(8);
}

ZBWiiLogicBase::~ZBWiiLogicBase() {
    // Each entry gives back the creation reference that AddShape left in the list. No null test is
    // needed, since AddShape pushes only shapes it has just made.
    for (FTArray<ZBWiiLogicValue::Logic*>* list : {&m_apLogicOut, &m_apLogicIn, &m_apInfoOut, &m_apInfoIn}) {
        for (int i = 0; i < list->GetCount(); i++) (*list)[i]->Release();
        list->Empty(0);
    }
    FtSafeRelease(m_pLogicValue);
}

// Taking the new reference before dropping the old one keeps the value alive when the same one is
// set again.
void ZBWiiLogicBase::SetLogicValue(ZBWiiLogicValue* value) { FtReplaceCounted(m_pLogicValue, value); }

ZBWiiLogicValue* ZBWiiLogicBase::AddLogicValue(ZBWiiPart* part, uint32_t objectFlags) {
    if (!part) return nullptr;
    auto* value = static_cast<ZBWiiLogicValue*>(FObject::StaticConstructObject(
        ZBWiiLogicValue::StaticGetClass(), part, FName::NONE, FName::NONE, objectFlags));
    if (!value) return nullptr;
    // The mix-in and the part must get the value before the Release below; dropping the creation
    // reference first could end it.
    SetLogicValue(value);
    part->AddSystemValue(FName("LogicSystem"), value);
    // The mix-in and the part hold it now.
    value->Release();
    return value;
}

int ZBWiiLogicBase::AddShape(ZBWiiPart* part, int tag, const char* name, uint32_t kind, bool source,
                             FTArray<ZBWiiLogicValue::Logic*>& list) {
    if (!part) return -1;
    // Both refusals come before AddConnectSlot, so a failed call leaves no slot behind without a
    // shape.
    if (!m_pLogicValue) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Logic part \"%hs\": no logic value for a \"%hs\" connector.\n",
               static_cast<const char*>(part->GetName()), name);
        return -1;
    }
    if (part->GetConnectSlotCount() >= MAX_SLOTS) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Logic part \"%hs\": no room for another \"%hs\" connector.\n",
               static_cast<const char*>(part->GetName()), name);
        return -1;
    }
    const int slot = part->AddConnectSlot(kind, tag, FName(name), -1);
    ZBWiiLogicValue::Logic* shape = new ZBWiiLogicValue::Logic();
    shape->ClearShapeFlags(ZBWiiLogicValue::SIGNAL_ACTIVE | ZBWiiLogicValue::SIGNAL_HIGH);
    // This index is what ties the shape to its slot on the part.
    shape->SetConnectionSlot(slot);
    // Outputs become sources and inputs receivers, for logic and info alike. The four callers keep
    // this flag in agreement with the slot kind: a plug is a source, a socket a receiver.
    if (source) {
        m_pLogicValue->AddSourceShape(shape);
    } else {
        m_pLogicValue->AddReceiverShape(shape);
    }
    // The list keeps the creation reference.
    list.PushBack(shape);
    return slot;
}

int ZBWiiLogicBase::AddLogicOutShape(ZBWiiPart* part, int tag) {
    return AddShape(part, tag, "Logic", ZBWiiPart::SLOT_PLUG, true, m_apLogicOut);
}

int ZBWiiLogicBase::AddLogicInShape(ZBWiiPart* part, int tag) {
    return AddShape(part, tag, "Logic", ZBWiiPart::SLOT_SOCKET, false, m_apLogicIn);
}

int ZBWiiLogicBase::AddInfoOutShape(ZBWiiPart* part, int tag) {
    return AddShape(part, tag, "Info", ZBWiiPart::SLOT_PLUG, true, m_apInfoOut);
}

int ZBWiiLogicBase::AddInfoInShape(ZBWiiPart* part, int tag) {
    return AddShape(part, tag, "Info", ZBWiiPart::SLOT_SOCKET, false, m_apInfoIn);
}

bool ZBWiiLogicBase::NeedNewLogicOut(const ZBWiiPart* part) {
    return zbwiilogicbase::NeedNew(part, "Logic", ZBWiiPart::SLOT_PLUG);
}

bool ZBWiiLogicBase::NeedNewInfoOut(const ZBWiiPart* part) {
    return zbwiilogicbase::NeedNew(part, "Info", ZBWiiPart::SLOT_PLUG);
}

bool ZBWiiLogicBase::NeedNewInfoIn(const ZBWiiPart* part) {
    return zbwiilogicbase::NeedNew(part, "Info", ZBWiiPart::SLOT_SOCKET);
}

void ZBWiiLogicBase::AddFreshConnectors(ZBWiiPart* part, int logicOutTag, int infoOutTag, int infoInTag) {
    // A full part takes no fresh connector; that is no fault.
    auto room = [part] { return part && part->GetConnectSlotCount() < MAX_SLOTS; };
    // Room is tested again for each group, because the line before may have taken the last slot: a
    // part with 255 slots can gain one connector here and then no more. Logic inputs have no line
    // of their own, so they never grow this way.
    if (room() && NeedNewLogicOut(part)) AddLogicOutShape(part, logicOutTag);
    if (room() && NeedNewInfoOut(part)) AddInfoOutShape(part, infoOutTag);
    if (room() && NeedNewInfoIn(part)) AddInfoInShape(part, infoInTag);
}

int ZBWiiLogicBase::ExportLogicShapeInfo(const ZBWiiPart* part, FArchive* archive) {
    if (!part || !archive) return 1;
    // Count, then codes: every connector of a group but its first.
    bool seen[4] = {false, false, false, false};
    // The codes are gathered first because their count has to be written ahead of them. The loop's
    // bound on count keeps them inside the array.
    uint8_t codes[MAX_SLOTS];
    int count = 0;
    for (int i = 0; i < part->GetConnectSlotCount() && count < MAX_SLOTS; i++) {
        const uint8_t code = zbwiilogicbase::CodeOf(part->GetConnectSlotSystem(i), part->GetConnectSlotType(i));
        if (!code) continue;
        // Maps the four codes to the indices of seen: 0x01 to 0, 0x02 to 1, 0x11 to 2 and 0x12 to
        // 3.
        const int group = ((code & 0x10) ? 2 : 0) + ((code & 0x2) ? 1 : 0);
        // The first connector of a group is only marked. Slots in the order logic out, logic in,
        // logic in, logic out therefore store two codes, 0x02 and then 0x01.
        if (!seen[group]) {
            seen[group] = true;
            continue;
        }
        codes[count++] = code;
    }
    *archive << uint16_t(count);
    for (int i = 0; i < count; i++) *archive << codes[i];
    return 1;
}

int ZBWiiLogicBase::ImportLogicShapeInfo(ZBWiiPart* part, FArchive* archive, int logicOutTag, int infoOutTag,
                                         int logicInTag, int infoInTag) {
    if (!part || !archive) return 1;
    uint16_t count = 0;
    *archive >> count;
    // The result is 1 even on failure, so a caller has to ask the archive itself whether the read
    // went well.
    if (archive->IsFailed()) return 1;
    const int64_t remaining = archive->GetRemaining();
    int toRead = count;
    // Each code takes one byte, so a count of 5 with 3 bytes left fails here, before any connector
    // is made. A negative remainder skips this test and leaves short data to the check inside the
    // loop.
    if (remaining >= 0 && remaining < toRead) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"Logic part \"%hs\": %d connector codes stated, %d bytes left.\n",
               static_cast<const char*>(part->GetName()), int(count), int(remaining));
        archive->Fail(L"logic connector codes beyond the record");
        return 1;
    }
    bool unknownLogged = false;
    bool fullLogged = false;
    for (int i = 0; i < toRead; i++) {
        uint8_t code = 0;
        *archive >> code;
        if (archive->IsFailed()) return 1;
        // A list still null after the switch marks an unknown code.
        FTArray<ZBWiiLogicValue::Logic*>* list = nullptr;
        int tag = -1;
        switch (code) {
            case CODE_LOGIC_OUT: list = &m_apLogicOut, tag = logicOutTag; break;
            case CODE_LOGIC_IN: list = &m_apLogicIn, tag = logicInTag; break;
            case CODE_INFO_OUT: list = &m_apInfoOut, tag = infoOutTag; break;
            case CODE_INFO_IN: list = &m_apInfoIn, tag = infoInTag; break;
            default: break;
        }
        // A kind the class never grows: the code is read and that is all.
        if (list && tag == SKIP_TAG) continue;
        if (!list) {
            if (!unknownLogged) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"Logic part \"%hs\": unknown connector code 0x%02X skipped.\n",
                       static_cast<const char*>(part->GetName()), unsigned(code));
                unknownLogged = true;
            }
            continue;
        }
        // AddShape knows only the slot limit, so the limit of a group is kept here. The flag holds
        // the log to one line per call, however many codes are over.
        if (list->GetCount() >= MAX_GROUP || part->GetConnectSlotCount() >= MAX_SLOTS) {
            if (!fullLogged) {
                FtLogf(FTextDevice::FORMAT_ERROR, L"Logic part \"%hs\": connectors beyond the limit skipped.\n",
                       static_cast<const char*>(part->GetName()));
                fullLogged = true;
            }
            continue;
        }
        // The default case can only be CODE_INFO_IN, since unknown codes have already been passed
        // over. Each Add call also raises the counts that the limit test reads for the next code.
        switch (code) {
            case CODE_LOGIC_OUT: AddLogicOutShape(part, tag); break;
            case CODE_LOGIC_IN: AddLogicInShape(part, tag); break;
            case CODE_INFO_OUT: AddInfoOutShape(part, tag); break;
            default: AddInfoInShape(part, tag); break;
        }
    }
    return 1;
}
