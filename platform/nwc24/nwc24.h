// Host stand-in for the console's message service: a mailbox kept as files
// in the folder "console/nwc24" of the save root (the save-memory layer's
// folder, NANDHostRootDir), or in memory for tests.
//
// The folder:
//   id              the console's own 64-bit id, decimal text on one line;
//                   NWC24_HOST_DEFAULT_ID when the file is absent
//   friends         the friend roster, one line per filled slot (lines
//                   starting with '#' and empty lines are skipped):
//                     SLOT PRESENT STATUS1 STATUS2 FRIENDID MIIID NAME
//                   slot 0 to 99, present 0 or 1, the two status values
//                   (1 and 2: an established friend; 1 and 1: one asked
//                   for who has not answered), the friend's id in decimal,
//                   the Mii's create id as 16 hex digits, and the rest of
//                   the line the name in UTF-8 (1 to 12 UTF-16 units)
//   send/, recv/    the send box (box 0) and the receive box (box 1): one
//                   file per message, named "%08x.msg" of its id (ids from
//                   1, lowercase hex); no other file there is ever read,
//                   listed or deleted
//
// A message file, every field big-endian with its width, nothing after the
// last attachment:
//   u32 magic "NWCM"     u32 version 1      u32 id (the file's name)
//   u32 type             u32 application id (the sending title's code)
//   u64 sender id        u64 recipient id
//   u32 character set    u32 transfer encoding
//   u32 subject size, its bytes (at most NWC24_HOST_MAX_SUBJECT)
//   u32 text size, its bytes (at most NWC24_HOST_MAX_TEXT)
//   u32 attachment count (at most NWC24_HOST_MAX_ATTACHMENTS), then for
//   each: u32 type, u32 size (1 or more), its bytes
// The whole file holds at most NWC24_HOST_MAX_MESSAGE bytes; a message's
// size (NWC24GetMsgSize) is the size of its file. Reading checks every
// field against these bounds and the file's length; a file that fails is
// "broken" (NWC24_ERR_BROKEN) and may be deleted by its id like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Result codes: 0 for success, negative for failure.
enum : int32_t {
    NWC24_OK = 0,
    NWC24_ERR_FATAL = -1,          // the host's storage failed in a way not named below
    NWC24_ERR_NOT_OPENED = -2,     // the library is not open, or the message object not initialised
    NWC24_ERR_INVALID_VALUE = -3,  // a bad argument: a box, an index, a size over a limit, a null pointer
    NWC24_ERR_NOT_FOUND = -13,     // no such message, or an id not in the roster
    NWC24_ERR_BROKEN = -14,        // a file of the folder cannot be parsed
    NWC24_ERR_FILE_OTHER = -16,    // the folder cannot be made, read or written
    NWC24_ERR_BUSY = -22,          // the library is open already (one opening at a time)
};

// Boxes of NWC24DeleteMsg, NWC24GetNumMsgs, NWC24GetMsgIdList, NWC24GetMsgObj.
enum : uint32_t {
    NWC24_SEND_BOX = 0,
    NWC24_RECV_BOX = 1,
};

constexpr size_t NWC24_WORK_MEM_SIZE = 16384;
constexpr size_t NWC24_FRIEND_INFO_SIZE = 320;
constexpr int32_t NWC24_HOST_FRIEND_SLOTS = 100;
constexpr uint64_t NWC24_HOST_DEFAULT_ID = 1000000000000001ull;
constexpr uint32_t NWC24_HOST_MAX_SUBJECT = 256;
constexpr uint32_t NWC24_HOST_MAX_TEXT = 65536;
constexpr uint32_t NWC24_HOST_MAX_ATTACHMENTS = 8;
constexpr uint32_t NWC24_HOST_MAX_MESSAGE = 1048576;
constexpr uint32_t NWC24_HOST_MAX_MESSAGES = 1024;  // per box: more are not listed
constexpr uint32_t NWC24_HOST_MESSAGE_MAGIC = 0x4E57434D;  // "NWCM"

// A message as the library holds it. The host keeps the whole message in
// the object; callers use the functions below (host tools may read the
// fields).
struct NWC24MsgObj {
    struct Attachment {
        uint32_t Type = 0;
        std::vector<uint8_t> Data;
    };
    int Initialised = 0;
    int Committed = 0;  // placed in a box (by NWC24CommitMsg or read from one)
    uint32_t Id = 0;
    uint32_t Type = 0;
    uint32_t AppId = 0;
    uint64_t FromId = 0;
    uint64_t ToId = 0;
    uint32_t CharSet = 0;
    uint32_t Encoding = 0;
    std::string Subject;
    std::string Text;
    std::vector<Attachment> Attached;
};

// The platform's file layer the library stores into; 0.
int32_t VFInit();

// Opens the library for one piece of work with a work area of
// NWC24_WORK_MEM_SIZE bytes: makes the folder and its boxes where missing
// and reads the console's id and the roster. NWC24_ERR_BUSY while open.
int32_t NWC24OpenLib(void* workMemory);
int32_t NWC24CloseLib();
// The detailed number of the last failure (0 before any): 100000 plus the
// failure's result without its sign.
int32_t NWC24GetErrorCode();
// 0 when the service may be used now (the library open); the argument is
// the kind of use and is not looked at.
int32_t NWC24Check(uint32_t use);

// ---- message objects ----
int32_t NWC24InitMsgObj(NWC24MsgObj* msg, uint32_t type);
int32_t NWC24SetMsgToId(NWC24MsgObj* msg, uint64_t id);
int32_t NWC24SetMsgSubject(NWC24MsgObj* msg, const char* subject, uint32_t size);
int32_t NWC24SetMsgText(NWC24MsgObj* msg, const char* text, uint32_t size, uint32_t charSet, uint32_t encoding);
// Appends the next attachment (a copy of size bytes, at least 1).
int32_t NWC24SetMsgAttached(NWC24MsgObj* msg, const void* data, uint32_t size, uint32_t type);
// Places the message in the send box under the next free id (one above the
// highest of both boxes), stamped with the title code and the console's id.
int32_t NWC24CommitMsg(NWC24MsgObj* msg);
int32_t NWC24GetMsgSize(const NWC24MsgObj* msg, uint32_t* size);
int32_t NWC24GetMsgId(const NWC24MsgObj* msg, uint32_t* id);
int32_t NWC24DeleteMsg(uint32_t box, uint32_t id);
int32_t NWC24GetNumMsgs(uint32_t box, uint32_t* count);
// The box's ids in rising order, at most count of them.
int32_t NWC24GetMsgIdList(uint32_t box, uint32_t* ids, uint32_t count);
// Reads the message into msg; NWC24_ERR_NOT_FOUND, or NWC24_ERR_BROKEN for a
// file that does not parse.
int32_t NWC24GetMsgObj(NWC24MsgObj* msg, uint32_t box, uint32_t id);
int32_t NWC24GetMsgAppId(const NWC24MsgObj* msg, uint32_t* appId);
int32_t NWC24GetMsgType(const NWC24MsgObj* msg, uint32_t* type);
int32_t NWC24GetMsgFromId(const NWC24MsgObj* msg, uint64_t* id);
int32_t NWC24GetMsgTextSize(const NWC24MsgObj* msg, uint32_t* size);
// Copies the text into buffer (size at least the text's size).
int32_t NWC24ReadMsgText(const NWC24MsgObj* msg, char* buffer, uint32_t size, uint32_t* charSet, uint32_t* encoding);
int32_t NWC24GetMsgNumAttached(const NWC24MsgObj* msg, uint32_t* count);
int32_t NWC24GetMsgAttachedType(const NWC24MsgObj* msg, uint32_t index, uint32_t* type);
int32_t NWC24GetMsgAttachedSize(const NWC24MsgObj* msg, uint32_t index, uint32_t* size);
// Copies attachment index into buffer (size at least the attachment's size).
int32_t NWC24ReadMsgAttached(const NWC24MsgObj* msg, uint32_t index, void* buffer, uint32_t size);

// ---- the friend roster ----
// The number of slots (NWC24_HOST_FRIEND_SLOTS).
int32_t NWC24GetNumFriendInfos(int32_t* count);
// The number of present slots with the status values 1 and 2.
int32_t NWC24GetNumEstFriendInfos(int32_t* count);
// 1 when the slot holds a friend, else 0.
int32_t NWC24IsFriendInfoThere(int32_t index);
int32_t NWC24GetFriendInfoStatus(uint32_t* first, uint32_t* second, int32_t index);
// Fills the NWC24_FRIEND_INFO_SIZE-byte record (big-endian): bytes 0-3 the
// two status values as two u16, 8-31 the name as 12 UTF-16 units (zero
// after a shorter name), 32-39 the Mii's create id, 64-71 the friend's id;
// the rest zero.
int32_t NWC24ReadFriendInfo(void* record, int32_t index);
// 0 and the slot, or NWC24_ERR_NOT_FOUND.
int32_t NWC24SearchFriendInfoById(uint64_t id, int32_t* index);

// ---- host settings and tools ----
// The application id stamped on committed messages (the title's code as a
// big-endian number of its four characters); 0 until set.
void NWC24HostSetTitleCode(uint32_t code);
uint32_t NWC24HostTitleCode();
// "RQXE" -> 0x52515845; false for anything but four printable characters.
bool NWC24HostParseTitleCode(const char* text, uint32_t* code);
// The folder in use, for messages: "<save root>/console/nwc24" or "(memory)".
std::string NWC24HostFolder();
// The file of message id in box, relative to the folder ("recv/0000002a.msg").
std::string NWC24HostMessageName(uint32_t box, uint32_t id);
// Places a message in the receive box under the next free id, keeping its
// sender and application id, as the service delivers a friend's message;
// the library must be open.
int32_t NWC24HostDeliver(const NWC24MsgObj* msg, uint32_t* id);
// The message's file form, and its parse (false, with the reason, when a
// field is out of its bounds; expectedId 0 takes any id).
std::vector<uint8_t> NWC24HostEncodeMessage(const NWC24MsgObj& msg);
bool NWC24HostDecodeMessage(const uint8_t* bytes, size_t size, uint32_t expectedId, NWC24MsgObj* msg,
                            std::string* reason);

// One slot of the roster file.
struct NWC24HostFriend {
    int32_t Slot = 0;
    uint32_t Present = 1;
    uint32_t Status1 = 1;
    uint32_t Status2 = 2;
    uint64_t FriendId = 0;
    uint8_t MiiId[8] = {};
    std::string Name;  // UTF-8, 1 to 12 UTF-16 units
};
// The console's id and the roster, read and written without opening the
// library (the mailbox tool). Reads fail with the file and line in reason.
bool NWC24HostReadConsoleId(uint64_t* id, std::string* reason);
bool NWC24HostWriteConsoleId(uint64_t id, std::string* reason);
bool NWC24HostReadRoster(std::vector<NWC24HostFriend>* roster, std::string* reason);
bool NWC24HostWriteRoster(const std::vector<NWC24HostFriend>& roster, std::string* reason);
// The roster file's parse (text: the file's bytes).
bool NWC24HostParseRoster(const std::string& text, std::vector<NWC24HostFriend>* roster, std::string* reason);

// Test hooks: keep the folder in memory (starting empty; false goes back to
// the files); put, take and list files of the folder in use by their names
// relative to it; the next count calls of a function (by its name, count -1:
// every call until cleared) answer result without doing anything
// ("NWC24GetErrorCode" answers result as its number); how often a function
// was called; all answers and counts cleared.
void NWC24HostUseMemoryFolder(bool on);
bool NWC24HostPutFile(const std::string& name, const std::vector<uint8_t>& bytes);
bool NWC24HostTakeFile(const std::string& name, std::vector<uint8_t>* bytes);
std::vector<std::string> NWC24HostListFiles();
void NWC24HostSetAnswer(const char* function, int32_t result, int32_t count);
int32_t NWC24HostCallCount(const char* function);
void NWC24HostResetHooks();
