// The receive box as the inbox reads it: a save folder's box of 100
// acceptable level messages (a 4 KiB level and a 32 KiB thumbnail each),
// listed by the message-service manager (every message opened and checked)
// and one of them read (its level checked against its text), against plain
// reads of the same files (each file read whole once, and the one read
// again). The ratio says what the message layer and the checks add.
// Goal: at most 2.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/system/util.h"
#include "game/services/zbwiic24manager.h"
#include "platform/nand/nand.h"
#include "platform/nwc24/nwc24.h"
#include "platform/os/os.h"

namespace {

const int kMessages = 100;
const int kRounds = 30;

// Wall time rather than processor time, so waiting on the file system counts for both sides.
double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns the bytes read, or 0 when the file can't be opened. The buffer stays at 1 MiB between
// calls, so only the first call pays for growing it. A file that fills it ends the loop too, since
// a read of zero bytes returns 0.
size_t ReadWhole(const std::string& path, std::vector<uint8_t>* buffer) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    buffer->resize(1 << 20);
    size_t done = 0;
    ssize_t n;
    while ((n = read(fd, buffer->data() + done, buffer->size() - done)) > 0) done += size_t(n);
    close(fd);
    return done;
}

void DropReport(const char*, void*) {}

}  // namespace

int main() {
    OSSetReportSink(DropReport, nullptr);
    using Manager = ZBWiiC24Manager;
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char root[] = "/tmp/bench_mailbox.XXXXXX";
    if (!mkdtemp(root)) return 1;
    NANDSetRootDir(root);
    NWC24HostSetTitleCode(Manager::TITLE_CODE);
    // The library works in this memory between open and close, so it must outlive every round
    // below.
    std::vector<uint8_t> work(NWC24_WORK_MEM_SIZE);
    if (NWC24OpenLib(work.data()) != NWC24_OK) return 1;
    std::vector<uint8_t> level(4096), thumb(Manager::THUMBNAIL_SIZE, 0x5A);
    for (int i = 0; i < kMessages; i++) {
        // The shift by i gives each message its own level and so its own checksum text: message 0
        // starts 0, 7, 14, message 1 starts 1, 8, 15.
        for (size_t k = 0; k < level.size(); k++) level[k] = uint8_t(k * 7 + i);
        char text[16];
        // A 32-bit checksum has at most 10 decimal digits, which fits the 16 bytes with its
        // terminator.
        snprintf(text, sizeof text, "%u", unsigned(FtChecksumCRC32(level.data(), level.size())));
        NWC24MsgObj msg;
        NWC24InitMsgObj(&msg, 1);
        NWC24SetMsgText(&msg, text, uint32_t(strlen(text)), 0, 0);
        NWC24SetMsgAttached(&msg, level.data(), uint32_t(level.size()), Manager::ATTACHMENT_TYPE);
        NWC24SetMsgAttached(&msg, thumb.data(), uint32_t(thumb.size()), Manager::ATTACHMENT_TYPE);
        msg.FromId = 2222;
        msg.AppId = Manager::TITLE_CODE;
        uint32_t id = 0;
        if (NWC24HostDeliver(&msg, &id) != NWC24_OK) return 1;
    }
    // Closed here because each round opens the library itself, inside the timed part.
    NWC24CloseLib();
    const std::string box = std::string(root) + "/console/nwc24/recv/";

    double managerBest = 1e30, plainBest = 1e30;
    // One bad round clears this for good; the timings still print, but the exit code is 1.
    bool same = true;
    std::vector<uint8_t> buffer;
    for (int round = 0; round < kRounds; round++) {
        auto start = std::chrono::steady_clock::now();
        NWC24OpenLib(work.data());
        Manager::EventArgsMsgIDs ids;
        Manager::GetMessageIDs(&ids);
        Manager::EventArgsMsg read;
        Manager::GetMessageWithID(ids.Ids.empty() ? 1 : ids.Ids[kMessages / 2], &read);
        NWC24CloseLib();
        managerBest = std::min(managerBest, Seconds(start));
        // The count is tested first, so the index kMessages / 2 is known to be valid by the time
        // the last comparison uses it.
        same = same && ids.Ids.size() == size_t(kMessages) && read.Messages.size() == 1 &&
               read.Messages[0].LevelSize == level.size() && read.Messages[0].MessageId == ids.Ids[kMessages / 2];

        start = std::chrono::steady_clock::now();
        size_t bytes = 0;
        // File names carry the message number from 1 in eight hex digits, so number 100 is
        // 00000064.msg.
        for (int i = 1; i <= kMessages; i++) {
            char name[16];
            snprintf(name, sizeof name, "%08x.msg", i);
            bytes += ReadWhole(box + name, &buffer);
        }
        char name[16];
        // Index 50 counted from zero is number 51 counted from one, 00000033.msg.
        snprintf(name, sizeof name, "%08x.msg", kMessages / 2 + 1);
        bytes += ReadWhole(box + name, &buffer);
        plainBest = std::min(plainBest, Seconds(start));
        same = same && bytes > size_t(kMessages) * thumb.size();
    }
    std::filesystem::remove_all(root);
    printf("list %d messages and read one: %8.3f ms\n", kMessages, managerBest * 1000.0);
    printf("plain reads of the same files:   %8.3f ms\n", plainBest * 1000.0);
    printf("ratio manager / plain reads:     %8.2f (goal: at most 2; best of %d rounds each)\n",
           managerBest / plainBest, kRounds);
    if (!same) {
        printf("the manager did not list and read every message\n");
        return 1;
    }
    return 0;
}
