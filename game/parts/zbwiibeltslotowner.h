// What every part with a "Belt" attachment slot does for the belt on it
// (belt wheel, gear wheel, and the later conveyor, lifting ramp, gravity
// machine, motors, generators and wheels): the slot joins only a belt end
// while it is free (state 3 while the part offers no belt wheel takes
// none); hiding the part hides the belt and frees the slot; making the part
// loose makes each belt loose, and the part stays fixed when one of them
// cannot be; destroying the part destroys every partner and lets every
// "Belt" slot go on both sides.
//
// A class keeps its own slot index and calls these from its overrides.
#pragma once

#include <cstdint>

#include "engine/core/name.h"
#include "game/parts/zbwiipart.h"

class ZBWiiBeltSlotOwner {
public:
    // The slot's name.
    static FName SlotName();
    // Joins the part's belt slot to a belt end: 0 for another slot, a slot
    // withdrawn or holding another belt, and a pairing the connection check
    // refuses; else the partner slot, the partner (counted) with its tag and
    // the state are stored, CheckLoose runs, and 1.
    static int Connect(ZBWiiPart* part, int slot, int beltSlot, int partnerSlot, ZBWiiPart* partner, uint32_t state);
    // After the base's Disconnect: 0 for another slot; a connected slot lets
    // its partner go and becomes free with partner tag -1; 1.
    static int Disconnect(ZBWiiPart* part, int slot, int beltSlot);
    // The base's Show; hidden, each "Belt" slot's partner is hidden too and
    // the slot freed.
    static void Show(ZBWiiPart* part, int show);
    // The base's Loose; made loose, each belt is made loose, and the part is
    // fixed again (and the walk ends) at the first belt that stays fixed.
    static void Loose(ZBWiiPart* part, int loose);
    // The sound's voice stopped (crank may be null), every partner destroyed,
    // every "Belt" slot let go on both sides. The base's Destroyed is the
    // caller's.
    static void Destroyed(ZBWiiPart* part, ZBWiiPart::Sample* crank);

    // The belt on the slot, when there is one, is destroyed after the slot
    // is freed (no partner, tag -1); the slot's partner slot index becomes
    // -1 too when clearPartnerSlot. True when there was a belt.
    static bool DropBelt(ZBWiiPart* part, int beltSlot, bool clearPartnerSlot);
    // The belt wheel's model part shown while the part offers a belt wheel
    // (PART_BELT_WHEEL); a slot without a belt is then free, else the belt
    // is dropped (as DropBelt) and the slot withdrawn. A slot of -1 changes
    // only the model part.
    static void ShowBeltWheel(ZBWiiPart* part, int beltSlot, int32_t beltWheelPart, bool clearPartnerSlot);
};
