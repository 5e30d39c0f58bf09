// mailbox: the message service's mailbox of a save folder, from the command
// line: the console's id, the friend roster, a friend's level message placed
// in the receive box, messages carried from one save folder's send box to
// another's receive box, and the boxes listed. "mailbox --help" prints the
// commands. Exit status: 0 done, 1 failed (the reason is on stderr), 2 wrong
// arguments or a save folder in use by a run of zbwii.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hostio/hostio.h"
#include "platform/hostio/savelock.h"
#include "platform/nand/nand.h"
#include "platform/nwc24/nwc24.h"
#include "platform/os/os.h"

namespace {

// Takes the report text and its context pointer and discards both, so a layer's report reaches
// neither stdout nor stderr once this is the sink.
void DropReport(const char*, void*) {}
// The comma expression calls OSSetReportSink during static initialisation, before main runs, and
// then yields 0. The constant exists for that side effect; its value is not read.
[[maybe_unused]] const int g_ReportSinkSet = (OSSetReportSink(DropReport, nullptr), 0);

constexpr uint32_t kTitleCode = 0x52515845;  // "RQXE"
// Passed with the level image and the thumbnail alike, so a message's attachments are told apart
// by their order, not by this type.
constexpr uint32_t kAttachmentType = 0x00030000;
const char kSubject[] = "Zorbix Wii - Level";
// The thumbnail as a profile's slot keeps it: 256 x 256 texels in DXT1
// blocks of 4 x 4 (two big-endian RGB565 colours, then 2-bit indices).
constexpr int kThumbBlocks = (256 / 4) * (256 / 4);

// The caller picks the stream: stdout when help was asked for, stderr when Wrong prints it after a
// bad command line.
void Usage(FILE* out) {
    fputs("usage: mailbox COMMAND SAVE ARGUMENTS...\n"
          "Shows and fills the message service's mailbox of a save folder (SAVE/console/nwc24).\n"
          "Exit status: 0 done, 1 failed (the reason is on stderr), 2 wrong arguments or SAVE in\n"
          "use by a run of zbwii.\n"
          "  mailbox id SAVE [ID]                       print the console's id, or set it to ID\n"
          "  mailbox friends SAVE                       list the friend roster, one slot a line\n"
          "  mailbox friends SAVE add NAME FRIENDID [MIIID] [pending]\n"
          "                                             put a friend in the first free slot (MIIID:\n"
          "                                             16 hex digits; pending: not yet established)\n"
          "  mailbox post SAVE --from ID --level IMAGE [--thumb FILE | --thumb-colour RRGGBB]\n"
          "               [--text TEXT] [--title CODE] [--type N] [--attachments N]\n"
          "                                             place a level message from friend ID in the\n"
          "                                             receive box: the level image, a thumbnail\n"
          "                                             (default: grey), the level's check value as\n"
          "                                             its text; the options make other messages\n"
          "  mailbox deliver FROM TO                    move the messages of FROM's send box that\n"
          "                                             are addressed to TO's console into TO's\n"
          "                                             receive box\n"
          "  mailbox list SAVE [send|recv]              print one line per message of the boxes\n"
          "  mailbox --help                             print this help and exit (also -h)\n",
          out);
}

// Returns the exit status so that a caller can print and leave in one statement, as in "return
// Failed(...)".
int Failed(const std::string& message) {
    fprintf(stderr, "mailbox: %s\n", message.c_str());
    return 1;
}

// Like Failed, but for a bad command line: it adds the usage text and gives status 2.
int Wrong(const std::string& message) {
    fprintf(stderr, "mailbox: %s\n", message.c_str());
    Usage(stderr);
    return 2;
}

// Makes the save folder when missing (not its parents), locks it and makes
// it the save root of the layers. 0, or the exit status with the reason printed.
int UseSaveFolder(const std::string& save, HostSaveLock* lock) {
    struct stat st;
    if (stat(save.c_str(), &st) != 0) {
        // mkdir is tried only when stat says the folder does not exist. For another stat error the
        // || stops first, so strerror still describes that error; otherwise errno comes from
        // mkdir. Mode 0700 keeps a new folder to its owner.
        if (errno != ENOENT || mkdir(save.c_str(), 0700) != 0) {
            return Failed("the save folder \"" + save + "\" cannot be made (" + strerror(errno) + ")");
        }
    } else if (!S_ISDIR(st.st_mode)) {
        return Failed("the save folder \"" + save + "\" is no folder");
    }
    std::string reason;
    // A nonzero result is handed on unchanged as the exit status, and the reason is worded to
    // follow the folder's name in the sentence.
    const int taken = lock->Take(save, &reason);
    if (taken != 0) {
        fprintf(stderr, "mailbox: the save folder \"%s\" %s\n", save.c_str(), reason.c_str());
        return taken;
    }
    // The root moves after the lock is held, so a folder that could not be locked is never made
    // the root. The NWC24Host calls the commands make next work on this root.
    NANDSetRootDir(save.c_str());
    return 0;
}

// Allowing digits alone shuts out the sign and leading spaces that strtoull would accept.
// UINT64_MAX, 18446744073709551615, has 20 digits; a larger 20-digit number makes strtoull set
// errno. On failure *value is left as it was.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t* value) {
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long v = strtoull(text.c_str(), nullptr, 10);
    if (errno || v > max) return false;
    *value = v;
    return true;
}

// Reads a regular file of at most max bytes.
bool ReadInput(const std::string& path, size_t max, std::vector<uint8_t>* bytes, std::string* reason) {
    // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO; the check for a
    // regular file then turns it down.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = path + ": " + strerror(errno);
        return false;
    }
    // fstat asks about the descriptor already open, so the type and size belong to the file that
    // is read even if the path is replaced meanwhile.
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok) *reason = path + ": " + strerror(errno);
    else if (!S_ISREG(st.st_mode)) ok = false, *reason = path + ": is no regular file";
    else if (uint64_t(st.st_size) > max) ok = false, *reason = path + ": larger than " + std::to_string(max) + " bytes";
    if (ok) {
        bytes->resize(size_t(st.st_size));
        size_t done = 0;
        // read may return fewer bytes than asked, so the loop adds them up and retries after a
        // signal. Reaching the end early, when the file shrank, leaves done short and fails below.
        // An empty file skips the loop and succeeds with no bytes.
        while (done < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        if (done != bytes->size()) ok = false, *reason = path + ": cannot be read whole";
    }
    close(fd);
    return ok;
}

// zlib's crc32 inverts its result at the end, and the ~ takes that inversion back. Empty data has
// a crc32 of 0 and so gives 4294967295. CommandPost writes this number as the default text and
// ListBox prints it, so the two can be compared.
uint32_t CheckValue(const std::vector<uint8_t>& data) {
    return ~uint32_t(crc32(0L, data.data(), uInt(data.size())));
}

// A text for one line: printable ASCII kept, the rest escaped, cut at 64 characters.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    size_t shown = 0;
    // Going through unsigned char makes bytes from 0x80 up compare as large positive values, so
    // they reach the hex escape. A two-byte UTF-8 letter therefore prints as two escapes.
    for (unsigned char c : text) {
        // The count is of source bytes, not of printed characters, so escapes can make the line
        // longer. A text of exactly 64 bytes ends without dots; the 65th byte brings them.
        if (shown++ == 64) {
            out += "...";
            break;
        }
        if (c == '"' || c == '\\') out += std::string("\\") + char(c);
        else if (c >= 0x20 && c < 0x7F) out += char(c);
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "\"";
}

// Takes the bytes from the highest down, so 0x52515845 gives R, Q, X, E. A space, a control code
// or a byte outside ASCII becomes a question mark, which keeps the result four characters long and
// free of blanks.
std::string TitleText(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(code >> shift);
        text += c >= 0x21 && c < 0x7F ? c : '?';
    }
    return text;
}

// The memory handed to NWC24OpenLib, shared by every opening in this program. It is global so that
// it outlasts OpenLibrary, and the commands close the library before they open it again.
std::vector<uint8_t> work(NWC24_WORK_MEM_SIZE);

// The argument serves the error message alone; which mailbox is opened follows from the root set
// by NANDSetRootDir beforehand. After a 0 the caller must call NWC24CloseLib on each way out.
int OpenLibrary(const std::string& save) {
    const int32_t result = NWC24OpenLib(work.data());
    if (result == NWC24_OK) return 0;
    return Failed("the mailbox of \"" + save + "\" cannot be opened (" + std::to_string(result) + ")");
}

int CommandId(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3) return Wrong("id takes SAVE and an optional ID");
    uint64_t id = 0;
    // Checked before UseSaveFolder, which may create the folder, so a mistyped id leaves nothing
    // behind on disk. Zero is refused although it parses as a number.
    if (args.size() == 3 && (!ParseNumber(args[2], UINT64_MAX, &id) || id == 0)) {
        return Wrong("id: \"" + args[2] + "\" is no console id (a decimal number from 1)");
    }
    HostSaveLock lock("a run of zbwii");
    if (int status = UseSaveFolder(args[1], &lock)) return status;
    std::string reason;
    if (args.size() == 3) {
        if (!NWC24HostWriteConsoleId(id, &reason)) return Failed(NWC24HostFolder() + "/" + reason);
        return 0;
    }
    if (!NWC24HostReadConsoleId(&id, &reason)) return Failed(NWC24HostFolder() + "/" + reason);
    printf("%llu\n", static_cast<unsigned long long>(id));
    return 0;
}

int CommandFriends(const std::vector<std::string>& args) {
    const bool add = args.size() >= 3;
    // args[0] is the command itself, so an add has five fixed entries up to FRIENDID and at most
    // two optional ones after it.
    if (args.size() < 2 || (add && (args[2] != "add" || args.size() < 5 || args.size() > 7))) {
        return Wrong("friends takes SAVE, or SAVE add NAME FRIENDID [MIIID] [pending]");
    }
    NWC24HostFriend added;
    if (add) {
        added.Name = args[3];
        if (!ParseNumber(args[4], UINT64_MAX, &added.FriendId) || added.FriendId == 0) {
            return Wrong("friends: \"" + args[4] + "\" is no friend id (a decimal number from 1)");
        }
        // next walks over the optional arguments. A word at index 5 other than "pending" is taken
        // as the Mii id; with "pending" there, the Mii id is skipped and the added friend keeps
        // the default bytes.
        size_t next = 5;
        if (next < args.size() && args[next] != "pending") {
            const std::string& mii = args[next++];
            bool ok = mii.size() == 16 && mii.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            // Two hex digits make one byte: for "0123456789abcdef", i = 1 cuts out "23" and stores
            // 0x23. Testing ok in the loop keeps a string of the wrong length from being cut up.
            for (int i = 0; ok && i < 8; i++) added.MiiId[i] = uint8_t(strtoul(mii.substr(2 * i, 2).c_str(), nullptr, 16));
            if (!ok) return Wrong("friends: \"" + mii + "\" is no Mii id (16 hex digits)");
        }
        if (next < args.size()) {
            if (args[next++] != "pending") return Wrong("friends: \"" + args[next - 1] + "\" is neither a Mii id nor pending");
            // The listing below calls a present friend established when Status1 is 1 and Status2
            // is 2, so a 1 here makes it show as pending.
            added.Status2 = 1;
        }
        // Reached with arguments left over when "pending" comes first and another word follows it,
        // as in "add NAME 5 pending pending".
        if (next != args.size()) return Wrong("friends: too many arguments");
        std::vector<NWC24HostFriend> one;
        std::string why;
        // The name is put at the end of a made-up roster line and given to the roster parser, so
        // its rules for names decide here too. The parsed entry and the parser's own reason are
        // dropped.
        if (!NWC24HostParseRoster("0 1 1 2 1 0000000000000000 " + added.Name, &one, &why)) {
            return Wrong("friends: \"" + added.Name + "\" is no name (1 to 12 characters of UTF-8 text)");
        }
    }
    HostSaveLock lock("a run of zbwii");
    if (int status = UseSaveFolder(args[1], &lock)) return status;
    std::vector<NWC24HostFriend> roster;
    std::string reason;
    if (!NWC24HostReadRoster(&roster, &reason)) return Failed(NWC24HostFolder() + "/" + reason);
    if (!add) {
        for (const NWC24HostFriend& f : roster) {
            const char* state = f.Present != 1                        ? "absent"
                                : f.Status1 == 1 && f.Status2 == 2 ? "established"
                                                                    : "pending";
            printf("%d %s %llu %02x%02x%02x%02x%02x%02x%02x%02x %s\n", int(f.Slot), Quoted(f.Name).c_str(),
                   static_cast<unsigned long long>(f.FriendId), f.MiiId[0], f.MiiId[1], f.MiiId[2], f.MiiId[3],
                   f.MiiId[4], f.MiiId[5], f.MiiId[6], f.MiiId[7], state);
        }
        return 0;
    }
    bool taken[NWC24_HOST_FRIEND_SLOTS] = {};
    // A friend id counts as a duplicate only on an entry that is present, but an entry marked
    // absent still occupies its slot and is not overwritten.
    for (const NWC24HostFriend& f : roster) {
        if (f.Present == 1 && f.FriendId == added.FriendId) {
            return Failed("friends: " + args[4] + " is in the roster already (slot " + std::to_string(f.Slot) + ")");
        }
        taken[f.Slot] = true;
    }
    added.Slot = -1;
    // Stops at the lowest free slot: with 0, 1 and 3 taken it picks 2. If none is free, Slot stays
    // -1 and the roster is not written.
    for (int32_t slot = 0; slot < NWC24_HOST_FRIEND_SLOTS && added.Slot < 0; slot++) {
        if (!taken[slot]) added.Slot = slot;
    }
    if (added.Slot < 0) return Failed("friends: the roster is full");
    roster.push_back(added);
    if (!NWC24HostWriteRoster(roster, &reason)) return Failed(NWC24HostFolder() + "/" + reason);
    printf("slot %d\n", int(added.Slot));
    return 0;
}

int CommandPost(const std::vector<std::string>& args) {
    if (args.size() < 2) return Wrong("post takes SAVE and --from ID --level IMAGE");
    std::string level, thumbFile, colour = "808080", title = "RQXE";
    std::string text;
    bool textGiven = false, thumbGiven = false, colourGiven = false;
    uint64_t from = 0, type = 1, count = 2;
    bool fromGiven = false;
    // Options come in pairs: i stands on the name and ++i moves to its value, so a name at the
    // very end is reported as lacking one.
    for (size_t i = 2; i < args.size(); i++) {
        const std::string& name = args[i];
        if (i + 1 >= args.size()) return Wrong("post: " + name + " needs a value");
        const std::string& value = args[++i];
        // The guards also catch repeats: a second --from no longer matches and falls to the last
        // else. --thumb and --thumb-colour each block the other the same way.
        if (name == "--from" && !fromGiven) {
            if (!ParseNumber(value, UINT64_MAX, &from) || from == 0) return Wrong("post: --from \"" + value + "\" is no id");
            fromGiven = true;
        } else if (name == "--level" && level.empty()) {
            level = value;
        } else if (name == "--thumb" && !thumbGiven && !colourGiven) {
            thumbFile = value;
            thumbGiven = true;
        } else if (name == "--thumb-colour" && !thumbGiven && !colourGiven) {
            if (value.size() != 6 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                return Wrong("post: --thumb-colour \"" + value + "\" is not RRGGBB");
            }
            colour = value;
            colourGiven = true;
        } else if (name == "--text" && !textGiven) {
            text = value;
            textGiven = true;
        } else if (name == "--title" && title == "RQXE") {
            uint32_t code = 0;
            if (!NWC24HostParseTitleCode(value.c_str(), &code)) return Wrong("post: --title \"" + value + "\" is not four characters");
            title = value;
        } else if (name == "--type" && type == 1) {
            // The limit of UINT32_MAX means the later cast to uint32_t loses nothing.
            if (!ParseNumber(value, UINT32_MAX, &type)) return Wrong("post: --type \"" + value + "\" is no number");
        } else if (name == "--attachments" && count == 2) {
            if (!ParseNumber(value, NWC24_HOST_MAX_ATTACHMENTS, &count)) {
                return Wrong("post: --attachments \"" + value + "\" is not 0 to " +
                             std::to_string(NWC24_HOST_MAX_ATTACHMENTS));
            }
        } else {
            return Wrong("post: \"" + name + "\" is unknown or given twice");
        }
    }
    if (!fromGiven || level.empty()) return Wrong("post needs --from ID and --level IMAGE");
    std::vector<uint8_t> levelData, thumb;
    std::string reason;
    // Both input files are read before the save folder is locked or created, so an unreadable
    // image leaves the folder untouched.
    if (!ReadInput(level, NWC24_HOST_MAX_MESSAGE, &levelData, &reason)) return Failed(reason);
    if (thumbGiven) {
        if (!ReadInput(thumbFile, NWC24_HOST_MAX_MESSAGE, &thumb, &reason)) return Failed(reason);
    } else {
        const unsigned long rgb = strtoul(colour.c_str(), nullptr, 16);
        // Keeps the top 5, 6 and 5 bits of red, green and blue. The default 808080 gives 16, 32
        // and 16, which pack to 0x8410.
        const uint16_t texel = uint16_t((rgb >> 19 & 0x1F) << 11 | (rgb >> 10 & 0x3F) << 5 | (rgb >> 3 & 0x1F));
        // Each block: the colour as both ends, every index 0 (the first end).
        for (int i = 0; i < kThumbBlocks; i++) {
            // The colour's high byte goes first: 0x8410 becomes 84 10 84 10 and four zero index
            // bytes. 4096 such blocks make a thumbnail of 32768 bytes.
            const uint8_t block[8] = {uint8_t(texel >> 8), uint8_t(texel), uint8_t(texel >> 8), uint8_t(texel), 0, 0, 0, 0};
            thumb.insert(thumb.end(), block, block + 8);
        }
    }
    // Tests the flag rather than the text, so an explicitly empty --text stays empty instead of
    // being replaced by the check value.
    if (!textGiven) text = std::to_string(CheckValue(levelData));
    HostSaveLock lock("a run of zbwii");
    if (int status = UseSaveFolder(args[1], &lock)) return status;
    uint64_t to = 0;
    // The receiver is this save folder's own console, since the message goes straight into its
    // receive box.
    if (!NWC24HostReadConsoleId(&to, &reason)) return Failed(NWC24HostFolder() + "/" + reason);
    if (int status = OpenLibrary(args[1])) return status;
    NWC24MsgObj msg;
    NWC24InitMsgObj(&msg, uint32_t(type));
    NWC24SetMsgToId(&msg, to);
    NWC24SetMsgSubject(&msg, kSubject, uint32_t(strlen(kSubject)));
    if (NWC24SetMsgText(&msg, text.data(), uint32_t(text.size()), 0, 0) != NWC24_OK) {
        NWC24CloseLib();
        return Wrong("post: --text is longer than " + std::to_string(NWC24_HOST_MAX_TEXT) + " bytes");
    }
    // Pointers, so a repeated thumbnail is not copied here; levelData and thumb live until the
    // function returns. The level comes first and the thumbnail fills the rest: a count of 4 gives
    // the level and three thumbnails. An empty thumbnail adds nothing, so fewer may result.
    std::vector<const std::vector<uint8_t>*> attached;
    if (!levelData.empty()) attached.push_back(&levelData);
    while (attached.size() < count && !thumb.empty()) attached.push_back(&thumb);
    // Takes effect for a count of 0, where the level was already put in and has to go again.
    if (attached.size() > count) attached.resize(count);
    for (const std::vector<uint8_t>* data : attached) {
        NWC24SetMsgAttached(&msg, data->data(), uint32_t(data->size()), kAttachmentType);
    }
    // Written straight into the object, so the message names the friend as its sender, not this
    // console.
    msg.FromId = from;
    // The result is not tested because a title given by --title already passed the same parser in
    // the option loop.
    NWC24HostParseTitleCode(title.c_str(), &msg.AppId);
    uint32_t id = 0, size = 0;
    const int32_t result = NWC24HostDeliver(&msg, &id);
    NWC24GetMsgSize(&msg, &size);
    // Closed before the result is looked at, so success and failure both leave the library closed.
    NWC24CloseLib();
    if (result != NWC24_OK) {
        return Failed("the message cannot be placed in " + NWC24HostFolder() + "/recv (" + std::to_string(result) +
                      (result == NWC24_ERR_INVALID_VALUE ? ": larger than a message may be)" : ")"));
    }
    printf("%s: message %u, %u bytes\n", NWC24HostMessageName(NWC24_RECV_BOX, id).c_str(), id, size);
    return 0;
}

// One line per message of a box; a file that does not parse says why.
int ListBox(uint32_t box) {
    // Needs the library open and leaves closing to the caller. It returns 1 when the number of
    // messages cannot be had; a single unreadable message gets its own line and the listing goes
    // on.
    uint32_t count = 0;
    if (NWC24GetNumMsgs(box, &count) != NWC24_OK) return Failed(NWC24HostFolder() + ": the box cannot be read");
    std::vector<uint32_t> ids(count);
    NWC24GetMsgIdList(box, ids.data(), count);
    const char* boxName = box == NWC24_SEND_BOX ? "send" : "recv";
    for (uint32_t id : ids) {
        NWC24MsgObj msg;
        const int32_t result = NWC24GetMsgObj(&msg, box, id);
        if (result != NWC24_OK) {
            std::vector<uint8_t> bytes;
            std::string reason = "cannot be read (" + std::to_string(result) + ")";
            // A second attempt, made to learn why: the raw file is fetched and decoded again so
            // that the decoder can word the reason. If the file cannot be fetched, the result code
            // stays as the reason.
            if (NWC24HostTakeFile(NWC24HostMessageName(box, id), &bytes) &&
                !NWC24HostDecodeMessage(bytes.data(), bytes.size(), id, &msg, &reason)) {
                reason = "broken: " + reason;
            }
            printf("%s %u: %s\n", boxName, id, reason.c_str());
            continue;
        }
        uint32_t size = 0;
        NWC24GetMsgSize(&msg, &size);
        std::string attachments;
        for (const auto& a : msg.Attached) {
            char one[48];
            // The longest entry is 2 characters of separator, 10 digits, 12 of fixed text and 8
            // hex digits, 32 in total, which fits with its ending zero.
            snprintf(one, sizeof one, "%s%u bytes type %08x", attachments.empty() ? "" : ", ", unsigned(a.Data.size()),
                     a.Type);
            attachments += one;
        }
        printf("%s %u: from %llu to %llu, title %s, type %u, %u bytes, subject %s, text %s, %zu attachments%s%s%s",
               boxName, id, static_cast<unsigned long long>(msg.FromId), static_cast<unsigned long long>(msg.ToId),
               TitleText(msg.AppId).c_str(), msg.Type, size, Quoted(msg.Subject).c_str(), Quoted(msg.Text).c_str(),
               msg.Attached.size(), attachments.empty() ? "" : " (", attachments.c_str(),
               attachments.empty() ? "" : ")");
        // Taken over the first attachment, where CommandPost puts a level. For a message posted
        // with the default text and its level attached, this number equals the text.
        if (!msg.Attached.empty()) printf(", level check %u", CheckValue(msg.Attached[0].Data));
        printf("\n");
    }
    return 0;
}

int CommandList(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "send" && args[2] != "recv")) {
        return Wrong("list takes SAVE and an optional box, send or recv");
    }
    HostSaveLock lock("a run of zbwii");
    if (int status = UseSaveFolder(args[1], &lock)) return status;
    if (int status = OpenLibrary(args[1])) return status;
    // A failure in the send box skips the receive box, yet both ways pass the one NWC24CloseLib
    // below.
    int status = 0;
    if (args.size() == 2 || args[2] == "send") status = ListBox(NWC24_SEND_BOX);
    if (status == 0 && (args.size() == 2 || args[2] == "recv")) status = ListBox(NWC24_RECV_BOX);
    NWC24CloseLib();
    return status;
}

int CommandDeliver(const std::vector<std::string>& args) {
    if (args.size() != 3) return Wrong("deliver takes FROM and TO");
    // Stops before any lock is taken; with one folder under two names the command would otherwise
    // try to lock it twice.
    if (HostSameFile(args[1].c_str(), args[2].c_str())) return Wrong("deliver: FROM and TO are one folder");
    // Both locks live until the function returns, because the loop below switches between the two
    // folders for each message.
    HostSaveLock toLock("a run of zbwii"), fromLock("a run of zbwii");
    if (int status = UseSaveFolder(args[2], &toLock)) return status;
    uint64_t to = 0;
    std::string reason;
    if (!NWC24HostReadConsoleId(&to, &reason)) return Failed(NWC24HostFolder() + "/" + reason);
    // FROM is set up second on purpose: UseSaveFolder moves the root, and the send box opened next
    // must be FROM's. TO's id had to be read while TO was the root.
    if (int status = UseSaveFolder(args[1], &fromLock)) return status;
    // The messages for TO, read whole from FROM's send box.
    if (int status = OpenLibrary(args[1])) return status;
    uint32_t count = 0;
    if (NWC24GetNumMsgs(NWC24_SEND_BOX, &count) != NWC24_OK) {
        NWC24CloseLib();
        return Failed(NWC24HostFolder() + "/send: cannot be read");
    }
    std::vector<uint32_t> ids(count);
    NWC24GetMsgIdList(NWC24_SEND_BOX, ids.data(), count);
    // Holds whole messages, not just ids, because FROM's library is closed before TO's is opened.
    std::vector<std::pair<uint32_t, NWC24MsgObj>> carried;
    for (uint32_t id : ids) {
        NWC24MsgObj msg;
        // A message that cannot be read, or is addressed to another console, is passed over
        // without a word and stays in the send box.
        if (NWC24GetMsgObj(&msg, NWC24_SEND_BOX, id) == NWC24_OK && msg.ToId == to) carried.emplace_back(id, msg);
    }
    NWC24CloseLib();
    const std::string fromFolder = NWC24HostFolder();
    // Each placed in TO's receive box, then taken out of FROM's send box.
    int status = 0;
    // Placing comes before deleting, so a failure in between leaves the message in both boxes
    // rather than in neither; another run would then deliver it again. The first failure ends the
    // loop, and messages already moved stay moved.
    for (const auto& [sentId, msg] : carried) {
        NANDSetRootDir(args[2].c_str());
        // Assigned inside the condition so that the exit status survives the break and is returned
        // at the end.
        if ((status = OpenLibrary(args[2])) != 0) break;
        uint32_t id = 0;
        const int32_t placed = NWC24HostDeliver(&msg, &id);
        NWC24CloseLib();
        if (placed != NWC24_OK) {
            status = Failed("message " + std::to_string(sentId) + " cannot be placed in " + NWC24HostFolder() +
                            "/recv (" + std::to_string(placed) + ")");
            break;
        }
        NANDSetRootDir(args[1].c_str());
        if ((status = OpenLibrary(args[1])) != 0) break;
        const int32_t removed = NWC24DeleteMsg(NWC24_SEND_BOX, sentId);
        NWC24CloseLib();
        if (removed != NWC24_OK) {
            status = Failed(fromFolder + "/" + NWC24HostMessageName(NWC24_SEND_BOX, sentId) +
                            ": delivered but cannot be deleted (" + std::to_string(removed) + ")");
            break;
        }
        printf("send %u -> recv %u\n", sentId, id);
    }
    // The total appears when the whole list went through, including "0 delivered" when nothing was
    // addressed to TO. After a failure, the lines printed so far show what was moved.
    if (status == 0) printf("%zu delivered\n", carried.size());
    return status;
}

int Run(const std::vector<std::string>& args) {
    // Help is recognised as the sole argument; "mailbox --help id" falls through to the end as an
    // unknown command.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        Usage(stdout);
        return 0;
    }
    if (args.empty()) return Wrong("no command");
    if (args[0] == "id") return CommandId(args);
    if (args[0] == "friends") return CommandFriends(args);
    if (args[0] == "post") return CommandPost(args);
    if (args[0] == "deliver") return CommandDeliver(args);
    if (args[0] == "list") return CommandList(args);
    return Wrong("\"" + args[0] + "\" is no command");
}

}  // namespace

int main(int argc, char** argv) {
    HostCheckStandardOutput();
    const int result = Run(std::vector<std::string>(argv + 1, argv + argc));
    std::string error;
    // Output that could not be written turns the status into 1 whatever the command returned, so a
    // listing cut short by a full disk does not count as done.
    if (!HostFinishStandardOutput(&error)) {
        fprintf(stderr, "mailbox: %s\n", error.c_str());
        return 1;
    }
    return result;
}
