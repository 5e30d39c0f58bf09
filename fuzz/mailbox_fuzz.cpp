// Fuzz target for the receive box, which holds what other consoles sent.
// Each input is up to four message files: a byte gives a file's length in
// 256-byte units plus a second byte (length = a * 256 + b), then its bytes;
// the files go into the receive box of a mailbox in memory under the ids 1
// to 4, then the manager lists the box (deleting what is not a level
// message) and reads every message left and each id asked for. Every record
// reported must keep to the bounds the reader promises.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzzengine.h"
#include "game/services/zbwiic24manager.h"
#include "platform/nwc24/nwc24.h"
#include "platform/os/os.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OSSetReportSink(fuzzengine::DropReport, nullptr);
    NWC24HostUseMemoryFolder(true);
    NWC24HostSetTitleCode(ZBWiiC24Manager::TITLE_CODE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Manager = ZBWiiC24Manager;
    NWC24HostUseMemoryFolder(true);
    size_t pos = 0;
    for (uint32_t id = 1; id <= 4 && size - pos >= 2; id++) {
        const size_t length = std::min(size - pos - 2, size_t(data[pos]) * 256 + data[pos + 1]);
        pos += 2;
        NWC24HostPutFile(NWC24HostMessageName(NWC24_RECV_BOX, id), std::vector<uint8_t>(data + pos, data + pos + length));
        pos += length;
    }
    static std::vector<uint8_t> work(NWC24_WORK_MEM_SIZE);
    if (NWC24OpenLib(work.data()) != NWC24_OK) abort();
    Manager::EventArgsMsg read;
    for (uint32_t id = 1; id <= 4; id++) Manager::GetMessageWithID(id, &read);
    Manager::EventArgsMsgIDs listed;
    Manager::GetMessageIDs(&listed);
    for (uint32_t id : listed.Ids) Manager::GetMessageWithID(id, &read);
    NWC24CloseLib();
    if (listed.Ids.size() > 4) abort();
    for (const Manager::MessageData& m : read.Messages) {
        if (m.LevelSize > Manager::MAX_LEVEL_SIZE || (m.ThumbSize && m.ThumbSize != Manager::THUMBNAIL_SIZE)) abort();
        if ((m.LevelSize != 0) != (m.pLevelData != nullptr)) abort();
        if (m.MessageId == 0xFFFFFFFF && m.SenderId != 0) abort();
    }
    return 0;
}
