/*
 * Gives level files a part whose record is the base part's data, then value, extra and a settable
 * run of zero bytes, and logs connect calls before passing them on. The run length and the log are
 * static, shared by all these doubles and not reset here, so they carry over from one test to the
 * next.
 */
#include "support/game/levelpartdouble.h"


#include "engine/core/archive.h"
#include "engine/core/class.h"

FIMPLEMENT_CLASS(ZBWiiLevelTestPart, ZBWiiPart)
FIMPLEMENT_CLASS(ZBWiiLevelTestLogicPart, ZBWiiTestLogicPart)

ZBWiiLevelTestPart::ZBWiiLevelTestPart() {
    AddConnectSlot(SLOT_PLUG, 0, FName("Rope"), -1);
    AddConnectSlot(SLOT_SOCKET, 1, FName("Rope"), 0);
    AddConnectSlot(SLOT_JOINT, 2, FName("PipeSystem"), -1);
}

int& ZBWiiLevelTestPart::ExtraTail() {
    static int extraTail = 0;
    return extraTail;
}

std::vector<ZBWiiLevelTestPart::ConnectCall>& ZBWiiLevelTestPart::Connects() {
    static std::vector<ConnectCall> connects;
    return connects;
}

int ZBWiiLevelTestPart::Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) {
    // Logged before the usual connect runs, so a call that fails is recorded too.
    Connects().push_back(ConnectCall{this, slot, partner, partnerSlot});
    return ConnectUsual(slot, partnerSlot, partner, state);
}

int ZBWiiLevelTestPart::Import(FArchive* archive) {
    // Import reads in the order Export writes, base data first. With ExtraTail() at 2, two more
    // bytes are read and dropped; the length must be the same on both sides or the archive ends up
    // at the wrong place.
    ZBWiiPart::Import(archive);
    *archive >> value >> extra;
    for (int i = 0; i < ExtraTail(); i++) {
        uint8_t byte = 0;
        *archive >> byte;
    }
    return 0;
}

int ZBWiiLevelTestPart::Export(FArchive* archive) {
    ZBWiiPart::Export(archive);
    *archive << value << extra;
    for (int i = 0; i < ExtraTail(); i++) *archive << uint8_t(0);
    return 0;
}
