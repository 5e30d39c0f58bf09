// Part doubles for the level file suites: a part with a record tail and one
// connect slot of each kind, and a logic part that builds its first
// connectors itself, as real parts do once their model has arrived.
//
// ZBWiiLevelTestPart (class "ZBWiiLevelTestPart"): slot 0 a "Rope" end
// (kind 1), slot 1 a "Rope" attachment (kind 2), slot 2 a "PipeSystem" end
// (kind 3); the tail is a u16 value and a byte, and a tail length the test
// sets adds that many zero bytes (a class whose record grew).
// ZBWiiLevelTestLogicPart (class "ZBWiiLevelTestLogicPart"): the logic part
// double, built in its constructor.
#pragma once

#include <cstdint>
#include <vector>

#include "game/parts/zbwiipart.h"
#include "support/game/partdouble.h"

class ZBWiiLevelTestPart : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiLevelTestPart, ZBWiiPart)

public:
    ZBWiiLevelTestPart();
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override { return DisconnectUsual(slot); }
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;

    static void StaticInitClass() {}

    uint16_t value = 0;
    uint8_t extra = 0;
    // Zero bytes after the tail: written on export, read on import.
    static int& ExtraTail();
    // Every Connect call a double got, in order.
    struct ConnectCall {
        const ZBWiiPart* part;
        int slot;
        const ZBWiiPart* partner;
        int partnerSlot;
    };
    static std::vector<ConnectCall>& Connects();
};

class ZBWiiLevelTestLogicPart : public ZBWiiTestLogicPart {
    FDECLARE_CLASS(ZBWiiLevelTestLogicPart, ZBWiiTestLogicPart)

public:
    ZBWiiLevelTestLogicPart() { Build(); }

    static void StaticInitClass() {}
};
