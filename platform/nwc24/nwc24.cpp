// Host message service: the mailbox folder, its message files and roster.
#include "platform/nwc24/nwc24.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/nand/nand.h"

namespace {

// Encode writes this number as the second word of a message and decode refuses a different one, so
// a change to the field layout needs a new number, and files already stored then stop loading.
constexpr uint32_t kMessageVersion = 1;
constexpr size_t kMaxRosterFile = 65536;
constexpr size_t kMaxIdFile = 64;
// UTF-16 units, not characters: twelve units take 24 bytes, which fill bytes 8 to 31 of a friend
// record, right up to the Mii id at byte 32.
constexpr size_t kMaxNameUnits = 12;
// Indexed by box number, so a caller must have checked the box before it gets here; the host
// folders and the keys of the memory folder use the same two names.
const char* const kBoxFolders[2] = {"send", "recv"};

struct Answer {
    int32_t Result = 0;
    int32_t Count = 0;  // -1: every call
};

// Everything the library keeps, under one mutex: the worker calls the
// library while tests and tools set their hooks from other threads.
struct State {
    std::mutex Mutex;
    bool Memory = false;
    // Stands in for the folder while Memory is set. Keys are names relative to the mailbox folder,
    // such as "send/0000002a.msg", "id" or "friends".
    std::map<std::string, std::vector<uint8_t>> Files;
    uint32_t TitleCode = 0;
    bool Open = false;
    // Holds the last failure in positive form; a later success does not clear it,
    // NWC24HostResetHooks does.
    int32_t ErrorCode = 0;
    uint64_t ConsoleId = NWC24_HOST_DEFAULT_ID;
    std::vector<NWC24HostFriend> Roster;
    // What loading the roster gave at the last open. It is kept apart from the result of the open,
    // so mail still works when the roster file is damaged.
    int32_t RosterResult = NWC24_OK;
    std::map<std::string, Answer> Answers;
    std::map<std::string, int32_t> Counts;
};

// Built on the first call, which C++ makes safe between threads. The mutex is inside the object,
// so the helpers below that touch the state rely on their caller to hold it.
State& S() {
    static State state;
    return state;
}

// Notes a failure for NWC24GetErrorCode and hands the result back, so a function can end with
// "return Fail(...)". A result of -3 is stored as 100003; zero and positive results pass through
// and leave the stored code alone.
int32_t Fail(int32_t result) {
    if (result < 0) S().ErrorCode = 100000 + (-result);
    return result;
}

// Counts the call; true with the answer when a hook answers it.
bool Answered(const char* function, int32_t* result) {
    State& s = S();
    // Counted before looking for an answer, so calls that a hook answers show up in
    // NWC24HostCallCount too.
    s.Counts[function]++;
    auto it = s.Answers.find(function);
    if (it == s.Answers.end() || it->second.Count == 0) return false;
    *result = it->second.Result;
    // With a count of 2 the first call leaves 1, the second reaches 0 and removes the entry, and
    // the third runs the real function. A negative count is not lowered, so that answer stays
    // until it is replaced or cleared.
    if (it->second.Count > 0 && --it->second.Count == 0) s.Answers.erase(it);
    return true;
}

// Goes first in a library function. The lock sits outside the inner block so that it lasts until
// the function returns, while the block keeps the name "answer" out of the function's scope. The
// mutex is not recursive: a function that has entered must not call another one that locks, which
// is why shared work lives in helpers that take no lock.
#define NWC24_ENTER(name)                           \
    std::lock_guard<std::mutex> lock(S().Mutex);    \
    {                                               \
        int32_t answer = 0;                         \
        if (Answered(name, &answer)) return Fail(answer); \
    }

// ---- the folder ----

std::string FolderPath() {
    // Asked anew at each call, so a changed save root takes effect at the next file access. An
    // empty result means there is no root, and callers turn it into NWC24_ERR_FILE_OTHER.
    const std::string root = NANDHostRootDir();
    return root.empty() ? std::string() : root + "/console/nwc24";
}

// Accepts exactly the form MessageName writes: eight lower-case hex digits and ".msg", so
// "0000002a.msg" gives 42 while "2a.msg" and "0000002A.msg" are refused. One id therefore has one
// file name, and temporary files of WriteFile, which start with a dot, are passed over.
bool ParseMessageName(const char* name, uint32_t* id) {
    if (strlen(name) != 12 || strcmp(name + 8, ".msg") != 0) return false;
    uint32_t value = 0;
    for (int i = 0; i < 8; i++) {
        const char c = name[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value << 4 | uint32_t(digit);
    }
    // Zero is no id: NWC24GetMsgIdList uses it to fill unused places, and the functions that take
    // an id refuse it.
    if (value == 0) return false;
    *id = value;
    return true;
}

// The name relative to the mailbox folder, for example "recv/0000002a.msg" for box 1 and id 42.
// The box indexes a table of two and is not checked here.
std::string MessageName(uint32_t box, uint32_t id) {
    char name[32];
    snprintf(name, sizeof name, "%s/%08x.msg", kBoxFolders[box], id);
    return name;
}

// A folder of the mailbox, made when missing; never through a link (the
// save root itself may be one).
bool MakeFolder(const std::string& path, bool followLink) {
    // Trying mkdir first and looking afterwards leaves no gap in which another process could make
    // the folder between a test and the mkdir. When the name is taken, lstat reports a link as a
    // link, so S_ISDIR refuses it unless links may be followed.
    if (mkdir(path.c_str(), 0700) == 0) return true;
    struct stat st;
    return errno == EEXIST && (followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0 &&
           S_ISDIR(st.st_mode);
}

int32_t MakeFolders() {
    if (S().Memory) return NWC24_OK;
    const std::string folder = FolderPath();
    if (folder.empty()) return NWC24_ERR_FILE_OTHER;
    // Takes the path apart again by the length of the endings FolderPath added:
    // "/x/save/console/nwc24" gives "/x/save/console", then "/x/save". The endings here must match
    // the ones there.
    const std::string console = folder.substr(0, folder.size() - strlen("/nwc24"));
    const std::string root = console.substr(0, console.size() - strlen("/console"));
    // mkdir makes one level at a time, so parents come before children. The folder that holds the
    // save root must exist already.
    for (const std::string& path : {root, console, folder, folder + "/send", folder + "/recv"}) {
        if (!MakeFolder(path, path == root)) return NWC24_ERR_FILE_OTHER;
    }
    return NWC24_OK;
}

// Reads a whole file of the folder, at most max bytes: NWC24_ERR_NOT_FOUND,
// NWC24_ERR_BROKEN (not a regular file, or longer) or NWC24_ERR_FILE_OTHER.
int32_t ReadFile(const std::string& name, size_t max, std::vector<uint8_t>* bytes) {
    State& s = S();
    if (s.Memory) {
        auto it = s.Files.find(name);
        if (it == s.Files.end()) return NWC24_ERR_NOT_FOUND;
        if (it->second.size() > max) return NWC24_ERR_BROKEN;
        *bytes = it->second;
        return NWC24_OK;
    }
    const std::string folder = FolderPath();
    if (folder.empty()) return NWC24_ERR_FILE_OTHER;
    const std::string path = folder + "/" + name;
    // O_NOFOLLOW makes a link as the last part of the path fail with ELOOP, reported as broken.
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a pipe; the check for a
    // regular file then refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? NWC24_ERR_NOT_FOUND : errno == ELOOP ? NWC24_ERR_BROKEN : NWC24_ERR_FILE_OTHER;
    struct stat st;
    int32_t result = NWC24_OK;
    // The checks use the open descriptor, not the path, so they concern the very file that is read
    // even if the name is given to another one meanwhile.
    if (fstat(fd, &st) != 0) {
        result = NWC24_ERR_FILE_OTHER;
    } else if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) > max) {
        result = NWC24_ERR_BROKEN;
    } else {
        bytes->resize(size_t(st.st_size));
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            // A signal may interrupt a read before any byte arrives; that is no failure and the
            // read is repeated. A return of 0 before the expected length means the file has become
            // shorter, and the length test after the loop reports it as broken.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        // A file that changed length while read is taken as far as it went.
        if (done != bytes->size()) result = NWC24_ERR_BROKEN;
    }
    close(fd);
    return result;
}

// Writes a whole file through a temporary beside it, renamed into place.
int32_t WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    State& s = S();
    if (s.Memory) {
        s.Files[name] = bytes;
        return NWC24_OK;
    }
    const std::string folder = FolderPath();
    if (folder.empty()) return NWC24_ERR_FILE_OTHER;
    const std::string path = folder + "/" + name;
    struct stat st;
    // rename would replace a link and would fail on a folder; anything that is not a regular file
    // is refused before a temporary is made. A missing file passes, since lstat then fails.
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return NWC24_ERR_FILE_OTHER;
    const size_t slash = path.rfind('/');
    // The temporary is in the same folder, so the rename stays within one file system and swaps
    // the content in one step: a reader finds the old file or the complete new one. For
    // "send/00000005.msg" it is "send/.00000005.msg." plus six characters that mkostemp fills in.
    std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return NWC24_ERR_FILE_OTHER;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    // Closed before the rename because some file systems report a failed write only at close; in
    // that case the old file has to stay.
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
    // Reached with a failure from the writing, the close or the rename; in each case the temporary
    // still has its own name and is removed, and the target is as it was.
    if (!ok) unlink(temp.c_str());
    return ok ? NWC24_OK : NWC24_ERR_FILE_OTHER;
}

// Deletes a file of the folder by its name; only a regular file.
int32_t RemoveFile(const std::string& name) {
    State& s = S();
    if (s.Memory) return s.Files.erase(name) ? NWC24_OK : NWC24_ERR_NOT_FOUND;
    const std::string folder = FolderPath();
    if (folder.empty()) return NWC24_ERR_FILE_OTHER;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? NWC24_ERR_NOT_FOUND : NWC24_ERR_FILE_OTHER;
    // A folder or link that has a message's name is reported as not found, in line with ListBox,
    // which does not list it either.
    if (!S_ISREG(st.st_mode)) return NWC24_ERR_NOT_FOUND;
    return unlink(path.c_str()) == 0 ? NWC24_OK : NWC24_ERR_FILE_OTHER;
}

// The ids of a box in rising order: only regular files named as messages.
int32_t ListBox(uint32_t box, std::vector<uint32_t>* ids) {
    ids->clear();
    State& s = S();
    const std::string prefix = std::string(kBoxFolders[box]) + "/";
    if (s.Memory) {
        for (const auto& [name, bytes] : s.Files) {
            uint32_t id = 0;
            // Both boxes and the files "id" and "friends" share one map, so the prefix picks out
            // the box and the rest of the key must parse as a message name.
            if (name.compare(0, prefix.size(), prefix) == 0 && ParseMessageName(name.c_str() + prefix.size(), &id)) {
                ids->push_back(id);
            }
        }
    } else {
        const std::string folder = FolderPath();
        if (folder.empty()) return NWC24_ERR_FILE_OTHER;
        const std::string path = folder + "/" + kBoxFolders[box];
        DIR* dir = opendir(path.c_str());
        // A box folder that does not exist counts as an empty box; ids was cleared above, so the
        // caller gets an empty list with NWC24_OK.
        if (!dir) return errno == ENOENT ? NWC24_OK : NWC24_ERR_FILE_OTHER;
        while (const dirent* entry = readdir(dir)) {
            uint32_t id = 0;
            if (!ParseMessageName(entry->d_name, &id)) continue;
            // The entry's type as the folder gives it; asked of the file only where it does not.
            bool regular = entry->d_type == DT_REG;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st;
                regular = fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
            }
            if (regular) ids->push_back(id);
        }
        closedir(dir);
    }
    // readdir gives entries in no set order. NextFreeId takes the last element as the highest, so
    // the list has to be sorted.
    std::sort(ids->begin(), ids->end());
    if (ids->size() > NWC24_HOST_MAX_MESSAGES) ids->resize(NWC24_HOST_MAX_MESSAGES);
    return NWC24_OK;
}

// One more than the highest id ListBox gives for either box, so both boxes share one numbering.
// With 1 and 4 in "send" and 2 in "recv" the result is 5; the gap at 3 is not filled. Two empty
// boxes give 1.
int32_t NextFreeId(uint32_t* id) {
    uint32_t highest = 0;
    for (uint32_t box = 0; box < 2; box++) {
        std::vector<uint32_t> ids;
        const int32_t result = ListBox(box, &ids);
        if (result != NWC24_OK) return result;
        if (!ids.empty()) highest = std::max(highest, ids.back());
    }
    // Adding 1 here would wrap to 0, which is no id.
    if (highest == UINT32_MAX) return NWC24_ERR_FATAL;
    *id = highest + 1;
    return NWC24_OK;
}

// ---- the message file ----

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void Put64(std::vector<uint8_t>& out, uint64_t v) {
    Put32(out, uint32_t(v >> 32));
    Put32(out, uint32_t(v));
}

// A cursor over bytes it does not own; they must outlive it. Pos never exceeds Size, so Size - Pos
// cannot wrap, and comparing the rest with n avoids a sum Pos + n that could overflow on a large
// length from a file.
struct Reader {
    const uint8_t* Bytes;
    size_t Size;
    size_t Pos = 0;
    bool Take(size_t n) {
        if (Size - Pos < n) return false;
        Pos += n;
        return true;
    }
    bool U32(uint32_t* v) {
        if (Size - Pos < 4) return false;
        const uint8_t* p = Bytes + Pos;
        *v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        Pos += 4;
        return true;
    }
    bool U64(uint64_t* v) {
        // If the low half is missing, the high half has been consumed already. The decoder gives
        // up at its first failed read, so the lost position does not matter there.
        uint32_t high = 0, low = 0;
        if (!U32(&high) || !U32(&low)) return false;
        *v = uint64_t(high) << 32 | low;
        return true;
    }
};

uint32_t EncodedSize(const NWC24MsgObj& msg) {
    // The 44 bytes are the fixed head: seven 32-bit fields and two 64-bit ids. Then come three
    // 32-bit words: subject size, text size and attachment count. A subject of 5 bytes, a text of
    // 10 and one attachment of 100 give 44 + 4 + 5 + 4 + 10 + 4 + 8 + 100 = 179. This must be kept
    // in step with NWC24HostEncodeMessage.
    uint64_t size = 44 + 4 + uint64_t(msg.Subject.size()) + 4 + msg.Text.size() + 4;
    for (const auto& a : msg.Attached) size += 8 + a.Data.size();
    // Summed in 64 bits and held at the largest 32-bit value, so a huge message does not wrap
    // round to a small size that would pass the callers' limit.
    return size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

// ---- the roster and the console's id ----

bool ParseDecimal(const std::string& text, uint64_t max, uint64_t* value) {
    // 20 digits are enough for the largest 64-bit number. Leading zeros are accepted within that
    // length; a sign, a space or an empty text is not.
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = uint64_t(c - '0');
        // Tests for v * 10 + digit > max without computing it, as that could overflow. With max 99
        // and the text "100", v is 10 at the last digit and (99 - 0) / 10 is 9, so it is refused;
        // "99" passes because 9 is not above (99 - 9) / 10 = 9.
        if (digit > max || v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

// UTF-8 to UTF-16 units; false for a malformed text or a control character.
bool Utf16Units(const std::string& text, std::vector<uint16_t>* units) {
    units->clear();
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t c = uint8_t(text[i]);
        uint32_t cp = 0;
        size_t more = 0;
        // The lead byte tells how many continuation bytes follow and gives the top bits of the
        // code point. A continuation byte in lead position, 0x80 to 0xBF, matches none of the
        // patterns and is refused.
        if (c < 0x80) cp = c;
        else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, more = 1;
        else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, more = 2;
        else if ((c & 0xF8) == 0xF0) cp = c & 0x07, more = 3;
        else return false;
        // i is below the size here, so the subtraction cannot wrap; it refuses a character cut off
        // at the end of the text before the loop would read past it.
        if (text.size() - i - 1 < more) return false;
        for (size_t k = 1; k <= more; k++) {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = cp << 6 | (next & 0x3F);
        }
        static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        // Refuses a character written with more bytes than it needs (C0 80 decodes to 0 with one
        // continuation byte, below the least value 0x80), values beyond Unicode, and the surrogate
        // range, which is reserved for UTF-16 pairs.
        if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp < 0x20 || cp == 0x7F) return false;
        i += more + 1;
        // Code points above 0xFFFF take two units. F0 9F 98 80 decodes to 0x1F600; less 0x10000
        // that is 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
        if (cp >= 0x10000) {
            units->push_back(uint16_t(0xD800 + ((cp - 0x10000) >> 10)));
            units->push_back(uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units->push_back(uint16_t(cp));
        }
    }
    return true;
}

bool HexDigit(char c, uint8_t* v) {
    if (c >= '0' && c <= '9') *v = uint8_t(c - '0');
    else if (c >= 'a' && c <= 'f') *v = uint8_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') *v = uint8_t(c - 'A' + 10);
    else return false;
    return true;
}

// A missing file is no failure and gives the default id. The reason may be null; NWC24OpenLib
// passes none, the host tools do.
int32_t LoadConsoleId(uint64_t* id, std::string* reason) {
    std::vector<uint8_t> bytes;
    const int32_t result = ReadFile("id", kMaxIdFile, &bytes);
    if (result == NWC24_ERR_NOT_FOUND) {
        *id = NWC24_HOST_DEFAULT_ID;
        return NWC24_OK;
    }
    if (result != NWC24_OK) {
        if (reason) *reason = "id: cannot be read";
        return result;
    }
    std::string text(bytes.begin(), bytes.end());
    // Takes off the one line end that NWC24HostWriteConsoleId adds. Further white space makes the
    // number malformed.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!ParseDecimal(text, UINT64_MAX, id) || *id == 0) {
        if (reason) *reason = "id: not a console id (1 to 18446744073709551615 in decimal)";
        return NWC24_ERR_BROKEN;
    }
    return NWC24_OK;
}

int32_t LoadRoster(std::vector<NWC24HostFriend>* roster, std::string* reason) {
    std::vector<uint8_t> bytes;
    roster->clear();
    const int32_t result = ReadFile("friends", kMaxRosterFile, &bytes);
    // No file means an empty roster, which is a success; the list was cleared above.
    if (result == NWC24_ERR_NOT_FOUND) return NWC24_OK;
    if (result != NWC24_OK) {
        if (reason) *reason = result == NWC24_ERR_BROKEN ? "friends: not a regular file of at most 65536 bytes"
                                                        : "friends: cannot be read";
        return result;
    }
    std::string why;
    if (!NWC24HostParseRoster(std::string(bytes.begin(), bytes.end()), roster, &why)) {
        // The parser's text starts with a colon, so the two join to a message like "friends:3:
        // slot listed twice".
        if (reason) *reason = "friends" + why;
        roster->clear();
        return NWC24_ERR_BROKEN;
    }
    return NWC24_OK;
}

// Slots may be listed in any order and with gaps, so this searches by number and gives null for a
// slot not listed. An entry found may still have Present 0, which callers test themselves. The
// pointer leads into the loaded roster and holds only while the lock is held.
const NWC24HostFriend* SlotFriend(int32_t index) {
    for (const NWC24HostFriend& f : S().Roster) {
        if (f.Slot == index) return &f;
    }
    return nullptr;
}

bool Established(const NWC24HostFriend& f) { return f.Present == 1 && f.Status1 == 1 && f.Status2 == 2; }

// Tells a null pointer apart from an object that NWC24InitMsgObj or a successful decode has not
// prepared; the latter gives NWC24_ERR_NOT_OPENED, the same code as a closed library.
int32_t CheckMsg(const NWC24MsgObj* msg) {
    if (!msg) return NWC24_ERR_INVALID_VALUE;
    if (!msg->Initialised) return NWC24_ERR_NOT_OPENED;
    return NWC24_OK;
}

int32_t CheckAttachment(const NWC24MsgObj* msg, uint32_t index) {
    const int32_t result = CheckMsg(msg);
    if (result != NWC24_OK) return result;
    return index < msg->Attached.size() ? NWC24_OK : NWC24_ERR_INVALID_VALUE;
}

}  // namespace

int32_t VFInit() {
    NWC24_ENTER("VFInit");
    return NWC24_OK;
}

// Loads the console id and the roster into the shared state, where they stay until the next open;
// edits to the two files in between are not seen by the library functions. The work memory is
// tested for null and otherwise not touched.
int32_t NWC24OpenLib(void* workMemory) {
    NWC24_ENTER("NWC24OpenLib");
    State& s = S();
    if (s.Open) return Fail(NWC24_ERR_BUSY);
    if (!workMemory) return Fail(NWC24_ERR_INVALID_VALUE);
    int32_t result = MakeFolders();
    if (result == NWC24_OK) result = LoadConsoleId(&s.ConsoleId, nullptr);
    if (result != NWC24_OK) return Fail(result);
    // A roster that cannot be loaded does not fail the open. Its result is kept, and the roster
    // functions return it.
    s.RosterResult = LoadRoster(&s.Roster, nullptr);
    s.Open = true;
    return NWC24_OK;
}

int32_t NWC24CloseLib() {
    NWC24_ENTER("NWC24CloseLib");
    if (!S().Open) return Fail(NWC24_ERR_NOT_OPENED);
    S().Open = false;
    S().Roster.clear();
    return NWC24_OK;
}

int32_t NWC24GetErrorCode() {
    std::lock_guard<std::mutex> lock(S().Mutex);
    int32_t answer = 0;
    // Does not use NWC24_ENTER: that would send the hook's answer through Fail, which would
    // overwrite the very code this function reports.
    if (Answered("NWC24GetErrorCode", &answer)) return answer;
    return S().ErrorCode;
}

int32_t NWC24Check(uint32_t) {
    NWC24_ENTER("NWC24Check");
    return S().Open ? NWC24_OK : Fail(NWC24_ERR_NOT_OPENED);
}

int32_t NWC24InitMsgObj(NWC24MsgObj* msg, uint32_t type) {
    NWC24_ENTER("NWC24InitMsgObj");
    if (!msg) return Fail(NWC24_ERR_INVALID_VALUE);
    if (!S().Open) return Fail(NWC24_ERR_NOT_OPENED);
    *msg = NWC24MsgObj();
    msg->Initialised = 1;
    msg->Type = type;
    return NWC24_OK;
}

int32_t NWC24SetMsgToId(NWC24MsgObj* msg, uint64_t id) {
    NWC24_ENTER("NWC24SetMsgToId");
    const int32_t result = CheckMsg(msg);
    if (result != NWC24_OK) return Fail(result);
    // A committed message has been written to the send box. Refusing changes from then on keeps
    // the object the same as its file; the other setters do likewise.
    if (msg->Committed) return Fail(NWC24_ERR_INVALID_VALUE);
    msg->ToId = id;
    return NWC24_OK;
}

int32_t NWC24SetMsgSubject(NWC24MsgObj* msg, const char* subject, uint32_t size) {
    NWC24_ENTER("NWC24SetMsgSubject");
    const int32_t result = CheckMsg(msg);
    if (result != NWC24_OK) return Fail(result);
    if (msg->Committed || (!subject && size) || size > NWC24_HOST_MAX_SUBJECT) return Fail(NWC24_ERR_INVALID_VALUE);
    // The length comes from size and not from a closing zero, so the bytes are taken as they are.
    // A null subject of size 0 clears it, and the "" stands in because a null pointer must not
    // reach assign.
    msg->Subject.assign(subject ? subject : "", size);
    return NWC24_OK;
}

int32_t NWC24SetMsgText(NWC24MsgObj* msg, const char* text, uint32_t size, uint32_t charSet, uint32_t encoding) {
    NWC24_ENTER("NWC24SetMsgText");
    const int32_t result = CheckMsg(msg);
    if (result != NWC24_OK) return Fail(result);
    if (msg->Committed || (!text && size) || size > NWC24_HOST_MAX_TEXT) return Fail(NWC24_ERR_INVALID_VALUE);
    // The bytes are stored unconverted; character set and encoding are merely noted beside them
    // and returned by NWC24ReadMsgText.
    msg->Text.assign(text ? text : "", size);
    msg->CharSet = charSet;
    msg->Encoding = encoding;
    return NWC24_OK;
}

int32_t NWC24SetMsgAttached(NWC24MsgObj* msg, const void* data, uint32_t size, uint32_t type) {
    NWC24_ENTER("NWC24SetMsgAttached");
    const int32_t result = CheckMsg(msg);
    if (result != NWC24_OK) return Fail(result);
    // Checks this attachment alone; the size of the message as a whole is checked in
    // NWC24CommitMsg. Empty attachments are refused here because the decoder rejects a length of
    // 0.
    if (msg->Committed || !data || size == 0 || size > NWC24_HOST_MAX_MESSAGE ||
        msg->Attached.size() >= NWC24_HOST_MAX_ATTACHMENTS) {
        return Fail(NWC24_ERR_INVALID_VALUE);
    }
    NWC24MsgObj::Attachment attachment;
    attachment.Type = type;
    // Copies the data, so the caller may reuse its buffer at once.
    attachment.Data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    msg->Attached.push_back(std::move(attachment));
    return NWC24_OK;
}

int32_t NWC24CommitMsg(NWC24MsgObj* msg) {
    NWC24_ENTER("NWC24CommitMsg");
    State& s = S();
    int32_t result = CheckMsg(msg);
    if (result != NWC24_OK) return Fail(result);
    if (!s.Open) return Fail(NWC24_ERR_NOT_OPENED);
    if (msg->Committed || EncodedSize(*msg) > NWC24_HOST_MAX_MESSAGE) return Fail(NWC24_ERR_INVALID_VALUE);
    uint32_t id = 0;
    result = NextFreeId(&id);
    if (result != NWC24_OK) return Fail(result);
    // Id, title code, sender and the committed mark go into a copy that replaces the caller's
    // object only after the file is written. On a failure the object is still uncommitted and can
    // be committed again. The title code is the one set at this moment, the sender the id loaded
    // at open.
    NWC24MsgObj placed = *msg;
    placed.Id = id;
    placed.AppId = s.TitleCode;
    placed.FromId = s.ConsoleId;
    placed.Committed = 1;
    result = WriteFile(MessageName(NWC24_SEND_BOX, id), NWC24HostEncodeMessage(placed));
    if (result != NWC24_OK) return Fail(result);
    *msg = std::move(placed);
    return NWC24_OK;
}

int32_t NWC24GetMsgSize(const NWC24MsgObj* msg, uint32_t* size) {
    NWC24_ENTER("NWC24GetMsgSize");
    const int32_t result = CheckMsg(msg);
    if (result != NWC24_OK || !size) return Fail(result != NWC24_OK ? result : NWC24_ERR_INVALID_VALUE);
    *size = EncodedSize(*msg);
    return NWC24_OK;
}

int32_t NWC24GetMsgId(const NWC24MsgObj* msg, uint32_t* id) {
    NWC24_ENTER("NWC24GetMsgId");
    const int32_t result = CheckMsg(msg);
    if (result != NWC24_OK || !id) return Fail(result != NWC24_OK ? result : NWC24_ERR_INVALID_VALUE);
    // An id is assigned at the commit. Messages read with NWC24GetMsgObj count as committed too,
    // so theirs can be asked for.
    if (!msg->Committed) return Fail(NWC24_ERR_NOT_FOUND);
    *id = msg->Id;
    return NWC24_OK;
}

int32_t NWC24DeleteMsg(uint32_t box, uint32_t id) {
    NWC24_ENTER("NWC24DeleteMsg");
    if (!S().Open) return Fail(NWC24_ERR_NOT_OPENED);
    if (box > NWC24_RECV_BOX || id == 0) return Fail(NWC24_ERR_INVALID_VALUE);
    // Fail lets NWC24_OK through unchanged, so success and failure share this line. The box was
    // checked above since MessageName indexes a table with it.
    return Fail(RemoveFile(MessageName(box, id)));
}

int32_t NWC24GetNumMsgs(uint32_t box, uint32_t* count) {
    NWC24_ENTER("NWC24GetNumMsgs");
    if (!S().Open) return Fail(NWC24_ERR_NOT_OPENED);
    if (box > NWC24_RECV_BOX || !count) return Fail(NWC24_ERR_INVALID_VALUE);
    std::vector<uint32_t> ids;
    const int32_t result = ListBox(box, &ids);
    if (result != NWC24_OK) return Fail(result);
    *count = uint32_t(ids.size());
    return NWC24_OK;
}

int32_t NWC24GetMsgIdList(uint32_t box, uint32_t* list, uint32_t count) {
    NWC24_ENTER("NWC24GetMsgIdList");
    if (!S().Open) return Fail(NWC24_ERR_NOT_OPENED);
    if (box > NWC24_RECV_BOX || (!list && count)) return Fail(NWC24_ERR_INVALID_VALUE);
    std::vector<uint32_t> ids;
    const int32_t result = ListBox(box, &ids);
    if (result != NWC24_OK) return Fail(result);
    // Places beyond the last id are filled with 0, which is no id, so the caller can find the end.
    // A box with 3 and 7 gives 3, 7, 0, 0 for a count of 4, and just 3 for a count of 1.
    for (uint32_t i = 0; i < count; i++) list[i] = i < ids.size() ? ids[i] : 0;
    return NWC24_OK;
}

int32_t NWC24GetMsgObj(NWC24MsgObj* msg, uint32_t box, uint32_t id) {
    NWC24_ENTER("NWC24GetMsgObj");
    if (!S().Open) return Fail(NWC24_ERR_NOT_OPENED);
    if (!msg || box > NWC24_RECV_BOX || id == 0) return Fail(NWC24_ERR_INVALID_VALUE);
    std::vector<uint8_t> bytes;
    int32_t result = ReadFile(MessageName(box, id), NWC24_HOST_MAX_MESSAGE, &bytes);
    if (result != NWC24_OK) return Fail(result);
    NWC24MsgObj read;
    // Passing the id makes the decoder refuse a file whose inner id differs from its name, such as
    // a renamed copy. Decoding goes into a local object, so the caller's message is unchanged on a
    // failure.
    if (!NWC24HostDecodeMessage(bytes.data(), bytes.size(), id, &read, nullptr)) return Fail(NWC24_ERR_BROKEN);
    *msg = std::move(read);
    return NWC24_OK;
}

// For functions that read from a message object. The check is pasted in as text, so it runs after
// the lock is taken and the call counted, and its result stays in a block of its own. These
// functions do not ask whether the library is open. Callers test the output pointer first within
// the check.
#define NWC24_READER(name, check)                          \
    NWC24_ENTER(name);                                     \
    {                                                      \
        const int32_t result = check;                      \
        if (result != NWC24_OK) return Fail(result);       \
    }

int32_t NWC24GetMsgAppId(const NWC24MsgObj* msg, uint32_t* appId) {
    NWC24_READER("NWC24GetMsgAppId", appId ? CheckMsg(msg) : NWC24_ERR_INVALID_VALUE);
    *appId = msg->AppId;
    return NWC24_OK;
}

int32_t NWC24GetMsgType(const NWC24MsgObj* msg, uint32_t* type) {
    NWC24_READER("NWC24GetMsgType", type ? CheckMsg(msg) : NWC24_ERR_INVALID_VALUE);
    *type = msg->Type;
    return NWC24_OK;
}

int32_t NWC24GetMsgFromId(const NWC24MsgObj* msg, uint64_t* id) {
    NWC24_READER("NWC24GetMsgFromId", id ? CheckMsg(msg) : NWC24_ERR_INVALID_VALUE);
    *id = msg->FromId;
    return NWC24_OK;
}

int32_t NWC24GetMsgTextSize(const NWC24MsgObj* msg, uint32_t* size) {
    NWC24_READER("NWC24GetMsgTextSize", size ? CheckMsg(msg) : NWC24_ERR_INVALID_VALUE);
    *size = uint32_t(msg->Text.size());
    return NWC24_OK;
}

int32_t NWC24ReadMsgText(const NWC24MsgObj* msg, char* buffer, uint32_t size, uint32_t* charSet,
                         uint32_t* encoding) {
    NWC24_READER("NWC24ReadMsgText", CheckMsg(msg));
    // The buffer must hold the whole text; nothing is cut. No closing zero is added, so the caller
    // needs the size from NWC24GetMsgTextSize. An empty text may be read with a null buffer, and
    // the copy is then skipped because memcpy must not be given a null pointer.
    if ((!buffer && !msg->Text.empty()) || size < msg->Text.size()) return Fail(NWC24_ERR_INVALID_VALUE);
    if (!msg->Text.empty()) memcpy(buffer, msg->Text.data(), msg->Text.size());
    if (charSet) *charSet = msg->CharSet;
    if (encoding) *encoding = msg->Encoding;
    return NWC24_OK;
}

int32_t NWC24GetMsgNumAttached(const NWC24MsgObj* msg, uint32_t* count) {
    NWC24_READER("NWC24GetMsgNumAttached", count ? CheckMsg(msg) : NWC24_ERR_INVALID_VALUE);
    *count = uint32_t(msg->Attached.size());
    return NWC24_OK;
}

int32_t NWC24GetMsgAttachedType(const NWC24MsgObj* msg, uint32_t index, uint32_t* type) {
    NWC24_READER("NWC24GetMsgAttachedType", type ? CheckAttachment(msg, index) : NWC24_ERR_INVALID_VALUE);
    *type = msg->Attached[index].Type;
    return NWC24_OK;
}

int32_t NWC24GetMsgAttachedSize(const NWC24MsgObj* msg, uint32_t index, uint32_t* size) {
    NWC24_READER("NWC24GetMsgAttachedSize", size ? CheckAttachment(msg, index) : NWC24_ERR_INVALID_VALUE);
    *size = uint32_t(msg->Attached[index].Data.size());
    return NWC24_OK;
}

int32_t NWC24ReadMsgAttached(const NWC24MsgObj* msg, uint32_t index, void* buffer, uint32_t size) {
    NWC24_READER("NWC24ReadMsgAttached", CheckAttachment(msg, index));
    const std::vector<uint8_t>& data = msg->Attached[index].Data;
    // The attachment is copied whole or not at all; a larger buffer is left untouched beyond the
    // data.
    if (!buffer || size < data.size()) return Fail(NWC24_ERR_INVALID_VALUE);
    memcpy(buffer, data.data(), data.size());
    return NWC24_OK;
}

// ---- the roster ----

#define NWC24_ROSTER(name)                                           \
    NWC24_ENTER(name);                                               \
    if (!S().Open) return Fail(NWC24_ERR_NOT_OPENED);                \
    if (S().RosterResult != NWC24_OK) return Fail(S().RosterResult)

int32_t NWC24GetNumFriendInfos(int32_t* count) {
    NWC24_ROSTER("NWC24GetNumFriendInfos");
    if (!count) return Fail(NWC24_ERR_INVALID_VALUE);
    *count = NWC24_HOST_FRIEND_SLOTS;
    return NWC24_OK;
}

// Counts the entries that pass Established, unlike NWC24GetNumFriendInfos, which gives the fixed
// number of slots whether filled or not.
int32_t NWC24GetNumEstFriendInfos(int32_t* count) {
    NWC24_ROSTER("NWC24GetNumEstFriendInfos");
    if (!count) return Fail(NWC24_ERR_INVALID_VALUE);
    *count = int32_t(std::count_if(S().Roster.begin(), S().Roster.end(), Established));
    return NWC24_OK;
}

int32_t NWC24IsFriendInfoThere(int32_t index) {
    // Returns 1 or 0 and not a result code, so it avoids the macros: a closed library or an
    // unreadable roster reads as "not there" and leaves the stored error code unchanged.
    std::lock_guard<std::mutex> lock(S().Mutex);
    int32_t answer = 0;
    if (Answered("NWC24IsFriendInfoThere", &answer)) return answer;
    if (!S().Open || S().RosterResult != NWC24_OK) return 0;
    const NWC24HostFriend* f = SlotFriend(index);
    return f && f->Present == 1 ? 1 : 0;
}

int32_t NWC24GetFriendInfoStatus(uint32_t* first, uint32_t* second, int32_t index) {
    NWC24_ROSTER("NWC24GetFriendInfoStatus");
    if (!first || !second) return Fail(NWC24_ERR_INVALID_VALUE);
    const NWC24HostFriend* f = SlotFriend(index);
    if (!f || f->Present != 1) return Fail(NWC24_ERR_NOT_FOUND);
    *first = f->Status1;
    *second = f->Status2;
    return NWC24_OK;
}

int32_t NWC24ReadFriendInfo(void* record, int32_t index) {
    NWC24_ROSTER("NWC24ReadFriendInfo");
    if (!record) return Fail(NWC24_ERR_INVALID_VALUE);
    const NWC24HostFriend* f = SlotFriend(index);
    if (!f || f->Present != 1) return Fail(NWC24_ERR_NOT_FOUND);
    uint8_t* out = static_cast<uint8_t*>(record);
    // The caller's record must have room for NWC24_FRIEND_INFO_SIZE bytes. Clearing it first makes
    // the bytes not set below zero, including the units after a short name.
    memset(out, 0, NWC24_FRIEND_INFO_SIZE);
    // Numbers in the record are big-endian: the two statuses take bytes 0 to 3 as 16 bits each,
    // which the roster parser's limit of 65535 guarantees to fit.
    out[0] = uint8_t(f->Status1 >> 8), out[1] = uint8_t(f->Status1);
    out[2] = uint8_t(f->Status2 >> 8), out[3] = uint8_t(f->Status2);
    std::vector<uint16_t> units;
    Utf16Units(f->Name, &units);
    // The name starts at byte 8 with two bytes a unit. A name of twelve units ends at byte 31 with
    // no zero unit after it, so a reader must stop at twelve.
    for (size_t i = 0; i < units.size() && i < kMaxNameUnits; i++) {
        out[8 + 2 * i] = uint8_t(units[i] >> 8);
        out[9 + 2 * i] = uint8_t(units[i]);
    }
    memcpy(out + 32, f->MiiId, 8);
    // Writes the 64-bit id to bytes 64 to 71, highest byte first: the shift is 56 for i = 0 and 0
    // for i = 7.
    for (int i = 0; i < 8; i++) out[64 + i] = uint8_t(f->FriendId >> (56 - 8 * i));
    return NWC24_OK;
}

int32_t NWC24SearchFriendInfoById(uint64_t id, int32_t* index) {
    NWC24_ROSTER("NWC24SearchFriendInfoById");
    if (!index) return Fail(NWC24_ERR_INVALID_VALUE);
    // The parser forbids a slot listed twice but not a friend id listed twice; the first present
    // entry in file order wins.
    for (const NWC24HostFriend& f : S().Roster) {
        if (f.Present == 1 && f.FriendId == id) {
            *index = f.Slot;
            return NWC24_OK;
        }
    }
    return Fail(NWC24_ERR_NOT_FOUND);
}

// ---- host settings and tools ----

void NWC24HostSetTitleCode(uint32_t code) {
    std::lock_guard<std::mutex> lock(S().Mutex);
    // Used as the AppId of messages committed from now on; those already written keep theirs.
    S().TitleCode = code;
}

uint32_t NWC24HostTitleCode() {
    std::lock_guard<std::mutex> lock(S().Mutex);
    return S().TitleCode;
}

bool NWC24HostParseTitleCode(const char* text, uint32_t* code) {
    if (!text || strlen(text) != 4) return false;
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) {
        // Takes visible ASCII characters, so a space is refused. "ABCD" gives 0x41424344, the
        // first character in the highest byte.
        if (text[i] < 0x21 || text[i] > 0x7E) return false;
        value = value << 8 | uint8_t(text[i]);
    }
    *code = value;
    return true;
}

std::string NWC24HostFolder() {
    std::lock_guard<std::mutex> lock(S().Mutex);
    return S().Memory ? "(memory)" : FolderPath();
}

std::string NWC24HostMessageName(uint32_t box, uint32_t id) {
    return box > NWC24_RECV_BOX ? std::string() : MessageName(box, id);
}

// Puts a message in the receive box as if it had arrived. Unlike a commit it keeps the sender and
// title code the message carries, and the caller's object stays as it is: the new id comes back
// through the pointer. Committed messages are accepted as well.
int32_t NWC24HostDeliver(const NWC24MsgObj* msg, uint32_t* id) {
    NWC24_ENTER("NWC24HostDeliver");
    int32_t result = CheckMsg(msg);
    if (result != NWC24_OK || !id) return Fail(result != NWC24_OK ? result : NWC24_ERR_INVALID_VALUE);
    if (!S().Open) return Fail(NWC24_ERR_NOT_OPENED);
    if (EncodedSize(*msg) > NWC24_HOST_MAX_MESSAGE) return Fail(NWC24_ERR_INVALID_VALUE);
    uint32_t next = 0;
    result = NextFreeId(&next);
    if (result != NWC24_OK) return Fail(result);
    NWC24MsgObj placed = *msg;
    placed.Id = next;
    placed.Committed = 1;
    result = WriteFile(MessageName(NWC24_RECV_BOX, next), NWC24HostEncodeMessage(placed));
    if (result != NWC24_OK) return Fail(result);
    *id = next;
    return NWC24_OK;
}

// Takes no lock and touches no shared state, so NWC24CommitMsg and NWC24HostDeliver can call it
// while they hold the mutex. The order of the fields is the file format: NWC24HostDecodeMessage
// reads them in the same order, and EncodedSize adds them up.
std::vector<uint8_t> NWC24HostEncodeMessage(const NWC24MsgObj& msg) {
    std::vector<uint8_t> out;
    out.reserve(EncodedSize(msg));
    Put32(out, NWC24_HOST_MESSAGE_MAGIC);
    Put32(out, kMessageVersion);
    Put32(out, msg.Id);
    Put32(out, msg.Type);
    Put32(out, msg.AppId);
    Put64(out, msg.FromId);
    Put64(out, msg.ToId);
    Put32(out, msg.CharSet);
    Put32(out, msg.Encoding);
    Put32(out, uint32_t(msg.Subject.size()));
    out.insert(out.end(), msg.Subject.begin(), msg.Subject.end());
    Put32(out, uint32_t(msg.Text.size()));
    out.insert(out.end(), msg.Text.begin(), msg.Text.end());
    Put32(out, uint32_t(msg.Attached.size()));
    for (const auto& a : msg.Attached) {
        Put32(out, a.Type);
        Put32(out, uint32_t(a.Data.size()));
        out.insert(out.end(), a.Data.begin(), a.Data.end());
    }
    return out;
}

bool NWC24HostDecodeMessage(const uint8_t* bytes, size_t size, uint32_t expectedId, NWC24MsgObj* msg,
                            std::string* reason) {
    auto fail = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    if (!bytes && size) return fail("no bytes");
    if (size > NWC24_HOST_MAX_MESSAGE) return fail("longer than a message may be");
    Reader in{bytes, size};
    NWC24MsgObj m;
    uint32_t magic = 0, version = 0, subjectSize = 0, textSize = 0, count = 0;
    if (!in.U32(&magic) || magic != NWC24_HOST_MESSAGE_MAGIC) return fail("not a message file");
    if (!in.U32(&version) || version != kMessageVersion) return fail("unknown version");
    // An expectedId of 0 accepts any id but zero, for a caller that has no file name to compare
    // with.
    if (!in.U32(&m.Id) || m.Id == 0 || (expectedId && m.Id != expectedId)) return fail("id differs from its name");
    if (!in.U32(&m.Type) || !in.U32(&m.AppId) || !in.U64(&m.FromId) || !in.U64(&m.ToId) || !in.U32(&m.CharSet) ||
        !in.U32(&m.Encoding)) {
        return fail("cut short in its head");
    }
    // Each size is held against its limit first and then, by Take, against the bytes left, before
    // anything is copied; a false size in a damaged file thus cannot cause a large allocation or a
    // read past the end.
    if (!in.U32(&subjectSize) || subjectSize > NWC24_HOST_MAX_SUBJECT) return fail("subject size out of bounds");
    const size_t subjectAt = in.Pos;
    if (!in.Take(subjectSize)) return fail("cut short in its subject");
    m.Subject.assign(reinterpret_cast<const char*>(bytes + subjectAt), subjectSize);
    if (!in.U32(&textSize) || textSize > NWC24_HOST_MAX_TEXT) return fail("text size out of bounds");
    const size_t textAt = in.Pos;
    if (!in.Take(textSize)) return fail("cut short in its text");
    m.Text.assign(reinterpret_cast<const char*>(bytes + textAt), textSize);
    if (!in.U32(&count) || count > NWC24_HOST_MAX_ATTACHMENTS) return fail("attachment count out of bounds");
    for (uint32_t i = 0; i < count; i++) {
        NWC24MsgObj::Attachment a;
        uint32_t length = 0;
        if (!in.U32(&a.Type) || !in.U32(&length) || length == 0) return fail("attachment size out of bounds");
        const size_t at = in.Pos;
        if (!in.Take(length)) return fail("cut short in an attachment");
        a.Data.assign(bytes + at, bytes + at + length);
        m.Attached.push_back(std::move(a));
    }
    // The last attachment must end exactly at the end of the file; extra bytes mean that a size is
    // wrong or something was appended.
    if (in.Pos != size) return fail("bytes after its last attachment");
    m.Initialised = 1;
    m.Committed = 1;
    *msg = std::move(m);
    return true;
}

// Reads the file itself, not the id the library loaded at open, and works while the library is
// closed.
bool NWC24HostReadConsoleId(uint64_t* id, std::string* reason) {
    std::lock_guard<std::mutex> lock(S().Mutex);
    return LoadConsoleId(id, reason) == NWC24_OK;
}

bool NWC24HostWriteConsoleId(uint64_t id, std::string* reason) {
    std::lock_guard<std::mutex> lock(S().Mutex);
    const std::string text = std::to_string(id) + "\n";
    // The order matters: for id 0 the test stops here, before folders are made or a file is
    // written. A library that is open goes on using the id it loaded until it is opened again.
    if (id == 0 || MakeFolders() != NWC24_OK ||
        WriteFile("id", std::vector<uint8_t>(text.begin(), text.end())) != NWC24_OK) {
        *reason = id == 0 ? "0 is no console id" : "id: cannot be written";
        return false;
    }
    return true;
}

bool NWC24HostReadRoster(std::vector<NWC24HostFriend>* roster, std::string* reason) {
    std::lock_guard<std::mutex> lock(S().Mutex);
    return LoadRoster(roster, reason) == NWC24_OK;
}

bool NWC24HostWriteRoster(const std::vector<NWC24HostFriend>& roster, std::string* reason) {
    // The parser skips lines that start with '#', so this heading can stand in the file for people
    // who edit it.
    std::string text = "# SLOT PRESENT STATUS1 STATUS2 FRIENDID MIIID NAME\n";
    std::vector<NWC24HostFriend> sorted = roster;
    std::sort(sorted.begin(), sorted.end(),
              [](const NWC24HostFriend& a, const NWC24HostFriend& b) { return a.Slot < b.Slot; });
    for (const NWC24HostFriend& f : sorted) {
        char line[128];
        // Holds the six fixed fields, which fit the buffer even at their longest. The name is
        // added outside it, as its length is not known to be bounded at this point.
        snprintf(line, sizeof line, "%d %u %u %u %llu %02x%02x%02x%02x%02x%02x%02x%02x ", int(f.Slot), f.Present,
                 f.Status1, f.Status2, static_cast<unsigned long long>(f.FriendId), f.MiiId[0], f.MiiId[1],
                 f.MiiId[2], f.MiiId[3], f.MiiId[4], f.MiiId[5], f.MiiId[6], f.MiiId[7]);
        text += line + f.Name + "\n";
    }
    std::vector<NWC24HostFriend> check;
    // Reads the text back with the parser used for loading, so a slot out of range or listed
    // twice, or a bad name, is found before the old file is replaced. The parser uses no shared
    // state, so the lock is taken afterwards.
    if (!NWC24HostParseRoster(text, &check, reason)) return false;
    std::lock_guard<std::mutex> lock(S().Mutex);
    if (MakeFolders() != NWC24_OK || WriteFile("friends", std::vector<uint8_t>(text.begin(), text.end())) != NWC24_OK) {
        *reason = "friends: cannot be written";
        return false;
    }
    return true;
}

// One friend a line, for example "5 1 1 2 1234 00112233aabbccdd Guest One", where the name is what
// follows the sixth space and may have spaces itself. The first bad line ends the parse with its
// number and an empty list. The reason pointer must not be null.
bool NWC24HostParseRoster(const std::string& text, std::vector<NWC24HostFriend>* roster, std::string* reason) {
    roster->clear();
    if (text.size() > kMaxRosterFile) {
        *reason = ": longer than 65536 bytes";
        return false;
    }
    size_t pos = 0;
    int lineNumber = 0;
    bool taken[NWC24_HOST_FRIEND_SLOTS] = {};
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line need not end with a line feed; pos then moves one past the size, which
        // ends the loop.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Counts empty and comment lines as well, so the number in a message matches what a text
        // editor shows.
        lineNumber++;
        if (line.empty() || line[0] == '#') continue;
        auto fail = [&](const char* why) {
            *reason = ":" + std::to_string(lineNumber) + ": " + why;
            roster->clear();
            return false;
        };
        // Six fields separated by single spaces, the name the rest.
        std::string fields[6];
        size_t at = 0;
        for (std::string& field : fields) {
            const size_t space = line.find(' ', at);
            if (space == std::string::npos) return fail("fewer than seven fields");
            // Two spaces in a row give an empty field, which the number and Mii id checks below
            // refuse.
            field = line.substr(at, space - at);
            at = space + 1;
        }
        NWC24HostFriend f;
        f.Name = line.substr(at);
        uint64_t slot = 0, present = 0, s1 = 0, s2 = 0;
        if (!ParseDecimal(fields[0], NWC24_HOST_FRIEND_SLOTS - 1, &slot)) return fail("slot not 0 to 99");
        // The limit given to ParseDecimal above keeps the slot inside the array.
        if (taken[slot]) return fail("slot listed twice");
        taken[slot] = true;
        if (!ParseDecimal(fields[1], 1, &present)) return fail("present not 0 or 1");
        if (!ParseDecimal(fields[2], 0xFFFF, &s1) || !ParseDecimal(fields[3], 0xFFFF, &s2)) {
            return fail("status not 0 to 65535");
        }
        if (!ParseDecimal(fields[4], UINT64_MAX, &f.FriendId)) return fail("friend id not a decimal number");
        if (fields[5].size() != 16) return fail("Mii id not 16 hex digits");
        for (int i = 0; i < 8; i++) {
            uint8_t high = 0, low = 0;
            if (!HexDigit(fields[5][2 * i], &high) || !HexDigit(fields[5][2 * i + 1], &low)) {
                return fail("Mii id not 16 hex digits");
            }
            // Two digits make a byte, the first being the upper half: "a1" gives 0xA1.
            f.MiiId[i] = uint8_t(high << 4 | low);
        }
        std::vector<uint16_t> units;
        // The limit counts UTF-16 units, so a character above U+FFFF uses two of the twelve.
        // Control characters are refused, which includes the carriage return of a file saved with
        // Windows line ends.
        if (!Utf16Units(f.Name, &units) || units.empty() || units.size() > kMaxNameUnits) {
            return fail("name not 1 to 12 characters of UTF-8 text");
        }
        f.Slot = int32_t(slot);
        f.Present = uint32_t(present);
        f.Status1 = uint32_t(s1);
        f.Status2 = uint32_t(s2);
        roster->push_back(std::move(f));
    }
    return true;
}

void NWC24HostUseMemoryFolder(bool on) {
    std::lock_guard<std::mutex> lock(S().Mutex);
    S().Memory = on;
    // Emptied on switching either way, so each use of the memory folder starts with no files.
    // Whether the library is open, and the roster it has loaded, are not changed.
    S().Files.clear();
}

bool NWC24HostPutFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(S().Mutex);
    // Stores the bytes without decoding them, so a malformed message or roster can be put in
    // place. Works whether or not the library is open.
    return MakeFolders() == NWC24_OK && WriteFile(name, bytes) == NWC24_OK;
}

bool NWC24HostTakeFile(const std::string& name, std::vector<uint8_t>* bytes) {
    std::lock_guard<std::mutex> lock(S().Mutex);
    // The file stays where it is; despite the name this is a plain read, with a limit no file can
    // exceed.
    return ReadFile(name, SIZE_MAX, bytes) == NWC24_OK;
}

std::vector<std::string> NWC24HostListFiles() {
    std::lock_guard<std::mutex> lock(S().Mutex);
    std::vector<std::string> names;
    State& s = S();
    if (s.Memory) {
        // The map keeps its keys sorted, so this branch needs no sort.
        for (const auto& [name, bytes] : s.Files) names.push_back(name);
        return names;
    }
    const std::string folder = FolderPath();
    for (const char* sub : {"", "send", "recv"}) {
        const std::string path = *sub ? folder + "/" + sub : folder;
        DIR* dir = opendir(path.c_str());
        if (!dir) continue;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            // The two box folders are left out as entries because their contents are listed in the
            // later rounds with the folder's name in front, the form NWC24HostTakeFile expects.
            if (!*sub && (name == "send" || name == "recv")) continue;
            names.push_back(*sub ? std::string(sub) + "/" + name : name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void NWC24HostSetAnswer(const char* function, int32_t result, int32_t count) {
    std::lock_guard<std::mutex> lock(S().Mutex);
    if (!function) return;
    // A count of 0 withdraws the answer, a positive one lasts that many calls, and a negative one
    // stays. The name must be spelled as the function passes it to Answered; an unknown name is
    // stored and has no effect.
    if (count == 0) {
        S().Answers.erase(function);
    } else {
        S().Answers[function] = Answer{result, count};
    }
}

int32_t NWC24HostCallCount(const char* function) {
    std::lock_guard<std::mutex> lock(S().Mutex);
    auto it = S().Counts.find(function);
    // Looks the name up with find, since operator[] would add an entry for a function that was not
    // called.
    return it == S().Counts.end() ? 0 : it->second;
}

// Clears answers, counts and the stored error code. The memory folder, its files and the open
// state are left alone, so a test that needs a fresh mailbox must reset those separately.
void NWC24HostResetHooks() {
    std::lock_guard<std::mutex> lock(S().Mutex);
    S().Answers.clear();
    S().Counts.clear();
    S().ErrorCode = 0;
}
