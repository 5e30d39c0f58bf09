/*
 * Carries out the handling of belts for parts that hold one, as static functions that take the
 * part and keep no state of their own. Show, Loose and Destroyed find the belts by slot name,
 * while Connect, Disconnect, DropBelt and ShowBeltWheel are told the slot's index. A slot changes
 * hands through the part's ConnectSlot: a partner, tag and state join it, null with tag -1 frees
 * it. Calls into a belt can come back and change the part's slots, so belts are held by a
 * reference and slots read again where that matters.
 */
#include "game/parts/zbwiibeltslotowner.h"

#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/sound/sounddevice.h"
#include "game/parts/zbwiisignalsteps.h"

// Made each time: the name table starts again with the engine.
FName ZBWiiBeltSlotOwner::SlotName() { return FName("Belt"); }

int ZBWiiBeltSlotOwner::Connect(ZBWiiPart* part, int slot, int beltSlot, int partnerSlot, ZBWiiPart* partner,
                                uint32_t state) {
    if (!part || slot != beltSlot || slot < 0 || slot >= part->GetConnectSlotCount()) return 0;
    // A withdrawn slot takes no belt, and an occupied one no second belt.
    const ZBWiiPart* current = part->GetConnectSlotPart(slot);
    // The partner already on the slot passes this test, so joining it again stores its tag and
    // state afresh.
    if (part->GetConnectSlotState(slot) == ZBWiiPart::SLOT_WITHDRAWN || (current && current != partner)) return 0;
    if (!part->CanConnect(slot, partnerSlot, partner)) return 0;
    // Destroyed reads this index back to tell the partner which of its own slots to let go.
    part->SetConnectSlotPartSlot(slot, partnerSlot);
    part->ConnectSlot(slot, partner, partner->GetConnectSlotTagID(partnerSlot), state);
    part->CheckLoose();
    return 1;
}

int ZBWiiBeltSlotOwner::Disconnect(ZBWiiPart* part, int slot, int beltSlot) {
    if (!part || slot != beltSlot || slot < 0 || slot >= part->GetConnectSlotCount()) return 0;
    const ZBWiiPart::ConnectSlotData* data = part->GetConnectSlot(slot);
    // A withdrawn slot keeps its state here; the answer is still 1.
    if (data && data->State == ZBWiiPart::SLOT_CONNECTED) part->ConnectSlot(slot, nullptr, -1, ZBWiiPart::SLOT_FREE);
    return 1;
}

void ZBWiiBeltSlotOwner::Show(ZBWiiPart* part, int show) {
    if (!part) return;
    // Qualified with the class, since a virtual call would land again in the override that called
    // this function.
    part->ZBWiiPart::Show(show);
    if (show) return;
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotSystem(i) != SlotName()) continue;
        ZBWiiPart* belt = part->GetConnectSlotPart(i);
        if (!belt) continue;
        // The belt lets go of this part as it hides: held until it is done.
        belt->AddRef();
        belt->Show(0);
        // Read after the belt is hidden, because the belt may already have freed the slot through
        // the part's Disconnect.
        const ZBWiiPart::ConnectSlotData* data = part->GetConnectSlot(i);
        if (data && data->Partner && data->State == ZBWiiPart::SLOT_CONNECTED) {
            part->ConnectSlot(i, nullptr, -1, ZBWiiPart::SLOT_FREE);
        }
        belt->Release();
    }
}

void ZBWiiBeltSlotOwner::Loose(ZBWiiPart* part, int loose) {
    if (!part) return;
    part->ZBWiiPart::Loose(loose);
    if (!loose || !part->IsLoose()) return;
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotSystem(i) != SlotName()) continue;
        ZBWiiPart* belt = part->GetConnectSlotPart(i);
        if (!belt) continue;
        belt->Loose(1);
        if (!belt->IsLoose()) {
            // Only the part is set back; belts loosened earlier in the walk are not touched here.
            part->ZBWiiPart::Loose(0);
            return;
        }
    }
}

bool ZBWiiBeltSlotOwner::DropBelt(ZBWiiPart* part, int beltSlot, bool clearPartnerSlot) {
    ZBWiiPart* belt = part && beltSlot >= 0 ? part->GetConnectSlotPart(beltSlot) : nullptr;
    if (!belt) return false;
    belt->AddRef();
    part->ConnectSlot(beltSlot, nullptr, -1, ZBWiiPart::SLOT_FREE);
    if (clearPartnerSlot) part->SetConnectSlotPartSlot(beltSlot, -1);
    belt->Destroy(0);
    belt->Release();
    return true;
}

void ZBWiiBeltSlotOwner::ShowBeltWheel(ZBWiiPart* part, int beltSlot, int32_t beltWheelPart, bool clearPartnerSlot) {
    if (!part) return;
    const bool fitted = (part->GetPartFlags() & ZBWiiPart::PART_BELT_WHEEL) != 0;
    ZBWiiSignalSteps::ShowModelPart(part, beltWheelPart, fitted);
    if (beltSlot < 0) return;
    if (fitted) {
        if (!part->GetConnectSlotPart(beltSlot)) part->SetConnectSlotState(beltSlot, ZBWiiPart::SLOT_FREE);
    } else {
        // DropBelt leaves the slot free, so the withdrawn state has to be set after it.
        DropBelt(part, beltSlot, clearPartnerSlot);
        part->SetConnectSlotState(beltSlot, ZBWiiPart::SLOT_WITHDRAWN);
    }
}

void ZBWiiBeltSlotOwner::Destroyed(ZBWiiPart* part, ZBWiiPart::Sample* crank) {
    if (!part) return;
    FSoundDevice* sound = part->GetSoundDevice();
    if (crank && sound && crank->Voice >= 0 && sound->IsPlaying(crank->Voice)) sound->StopSound(crank->Voice);
    if (crank) crank->Voice = -1;
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        // This pass takes partners of every slot, not just belts; the next one unhooks what the
        // "Belt" slots still hold.
        if (ZBWiiPart* partner = part->GetConnectSlotPart(i)) partner->Destroy(0);
    }
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        if (part->GetConnectSlotSystem(i) != SlotName()) continue;
        if (ZBWiiPart* partner = part->GetConnectSlotPart(i)) {
            partner->AddRef();
            partner->Disconnect(part->GetConnectSlotPartSlot(i));
            partner->Release();
        }
        part->Disconnect(i);
    }
}
