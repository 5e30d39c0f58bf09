/*
 * Drives the NWC24 mailbox library through its messages, console id, friend roster and host hooks,
 * mostly on a folder held in memory and once on a real one. A case usually puts raw files in with
 * NWC24HostPutFile, opens the library, then checks what the library's own readers report or what
 * bytes a commit left behind. One byte-exact message, kMessageFile, is both the expected output of
 * a commit and the base that damaged inputs are made from. Open state and hooks outlive a single
 * case, so the fixture resets them around each one, while the disc case does its own setting up
 * and cleaning.
 */
#include "platform/nwc24/nwc24.h"

#include "platform/nand/nand.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The length comes from the string, so an empty text gives an empty vector, which the console id
// case uses for a file that exists but holds nothing.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Parents are created first because an ofstream does not make missing folders; the caller can name
// a deep path in a fresh directory.
void WriteHostFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the function returns. Binary mode keeps message bytes unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The library on a mailbox in memory, with a work area; closed and cleared after each case.
class MailboxTest : public testing::Test {
protected:
    // The library is left closed on purpose: several cases must place files or set answers before
    // the first open.
    void SetUp() override {
        NWC24HostUseMemoryFolder(true);
        NWC24HostResetHooks();
        // These are the characters "RQXE" as big-endian bytes, the same four that kMessageFile
        // holds as application id, so a committed message can match it byte for byte.
        NWC24HostSetTitleCode(0x52515845);
    }
    void TearDown() override {
        // The result is ignored since a case may already have closed the library, and a second
        // close answers NWC24_ERR_NOT_OPENED.
        NWC24CloseLib();
        NWC24HostResetHooks();
        NWC24HostSetTitleCode(0);
        NWC24HostUseMemoryFolder(false);
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
    // checks still run and fail in turn.
    void Open() { ASSERT_EQ(NWC24OpenLib(work.data()), NWC24_OK); }
    // A level message of the given text and attachments, committed to the send box.
    uint32_t Commit(const std::string& text, std::vector<std::string> attachments) {
        // EXPECT is used throughout because the ASSERT macros need a function returning void, and
        // this one returns the id.
        NWC24MsgObj msg;
        EXPECT_EQ(NWC24InitMsgObj(&msg, 1), NWC24_OK);
        EXPECT_EQ(NWC24SetMsgToId(&msg, 2222), NWC24_OK);
        EXPECT_EQ(NWC24SetMsgSubject(&msg, "S", 1), NWC24_OK);
        EXPECT_EQ(NWC24SetMsgText(&msg, text.data(), uint32_t(text.size()), 0, 0), NWC24_OK);
        for (const std::string& a : attachments) {
            EXPECT_EQ(NWC24SetMsgAttached(&msg, a.data(), uint32_t(a.size()), 0x00030000), NWC24_OK);
        }
        EXPECT_EQ(NWC24CommitMsg(&msg), NWC24_OK);
        // The id is read after the commit, since the commit is what picks it from the ids already
        // in the boxes.
        uint32_t id = 0;
        EXPECT_EQ(NWC24GetMsgId(&msg, &id), NWC24_OK);
        return id;
    }
    // Being a member, the work area is destroyed only after TearDown has closed the library that
    // was opened on it.
    std::vector<uint8_t> work = std::vector<uint8_t>(NWC24_WORK_MEM_SIZE);
};

// The file form, field by field: a message with subject "Hi", text "42"
// and one attachment of three bytes.
const std::vector<uint8_t> kMessageFile = {
    'N', 'W', 'C', 'M', 0, 0, 0, 1,  // magic, version
    0, 0, 0, 7,                      // id
    0, 0, 0, 1,                      // type
    'R', 'Q', 'X', 'E',              // application id
    0, 0, 0, 0, 0, 0, 0x08, 0xAE,    // sender 2222
    0, 0, 0, 0, 0, 0, 0x11, 0x5C,    // recipient 4444
    0, 0, 0, 0, 0, 0, 0, 0,          // character set, encoding
    0, 0, 0, 2, 'H', 'i',            // subject
    0, 0, 0, 2, '4', '2',            // text
    0, 0, 0, 1,                      // one attachment
    0, 3, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'};

TEST_F(MailboxTest, CommitWritesTheFileFormFieldByField) {
    // The id file has to be there before Open, and it supplies the sender: 2222 is 0x08AE, the
    // last two bytes of the sender field in kMessageFile.
    ASSERT_TRUE(NWC24HostPutFile("id", Bytes("2222\n")));
    Open();
    NWC24MsgObj msg;
    ASSERT_EQ(NWC24InitMsgObj(&msg, 1), NWC24_OK);
    ASSERT_EQ(NWC24SetMsgToId(&msg, 4444), NWC24_OK);
    ASSERT_EQ(NWC24SetMsgSubject(&msg, "Hi", 2), NWC24_OK);
    ASSERT_EQ(NWC24SetMsgText(&msg, "42", 2, 0, 0), NWC24_OK);
    ASSERT_EQ(NWC24SetMsgAttached(&msg, "abc", 3, 0x00030000), NWC24_OK);
    // Two messages in the receive box already: the next free id is above both boxes.
    std::vector<uint8_t> other = kMessageFile;
    // Byte 11 is the low byte of the big-endian id, changed so that the content agrees with the
    // file name 00000006.
    other[11] = 6;
    ASSERT_TRUE(NWC24HostPutFile("recv/00000006.msg", other));
    // The send box is empty and the highest id in the receive box is 6, so the commit takes 7, the
    // id kMessageFile carries.
    ASSERT_EQ(NWC24CommitMsg(&msg), NWC24_OK);
    uint32_t id = 0, size = 0;
    ASSERT_EQ(NWC24GetMsgId(&msg, &id), NWC24_OK);
    EXPECT_EQ(id, 7u);
    std::vector<uint8_t> file;
    // This copies the bytes out and leaves the file in the box, as the later NWC24GetMsgObj on the
    // same message depends on it.
    ASSERT_TRUE(NWC24HostTakeFile("send/00000007.msg", &file));
    EXPECT_EQ(file, kMessageFile);
    // The size reported is that of the whole file form, 71 bytes with all headers, not just of the
    // text and attachment.
    ASSERT_EQ(NWC24GetMsgSize(&msg, &size), NWC24_OK);
    EXPECT_EQ(size, kMessageFile.size());
    // Read back through the readers.
    NWC24MsgObj read;
    ASSERT_EQ(NWC24GetMsgObj(&read, NWC24_SEND_BOX, 7), NWC24_OK);
    uint32_t appId = 0, type = 0, textSize = 0, count = 0, attachedType = 0, attachedSize = 0;
    uint64_t from = 0;
    EXPECT_EQ(NWC24GetMsgAppId(&read, &appId), NWC24_OK);
    EXPECT_EQ(NWC24GetMsgType(&read, &type), NWC24_OK);
    EXPECT_EQ(NWC24GetMsgFromId(&read, &from), NWC24_OK);
    EXPECT_EQ(NWC24GetMsgTextSize(&read, &textSize), NWC24_OK);
    EXPECT_EQ(NWC24GetMsgNumAttached(&read, &count), NWC24_OK);
    EXPECT_EQ(NWC24GetMsgAttachedType(&read, 0, &attachedType), NWC24_OK);
    EXPECT_EQ(NWC24GetMsgAttachedSize(&read, 0, &attachedSize), NWC24_OK);
    EXPECT_EQ(appId, 0x52515845u);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(from, 2222u);
    EXPECT_EQ(textSize, 2u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(attachedType, 0x00030000u);
    EXPECT_EQ(attachedSize, 3u);
    char text[2];
    char data[3];
    // A buffer smaller than the text is refused outright, not filled with a shortened text, so
    // callers must ask for the size first.
    EXPECT_EQ(NWC24ReadMsgText(&read, text, 1, nullptr, nullptr), NWC24_ERR_INVALID_VALUE);
    EXPECT_EQ(NWC24ReadMsgText(&read, text, 2, nullptr, nullptr), NWC24_OK);
    EXPECT_EQ(std::string(text, 2), "42");
    EXPECT_EQ(NWC24ReadMsgAttached(&read, 0, data, 3), NWC24_OK);
    EXPECT_EQ(std::string(data, 3), "abc");
    // Attachment indexes start at 0, so with one attachment index 1 is already out of range.
    EXPECT_EQ(NWC24GetMsgAttachedSize(&read, 1, &attachedSize), NWC24_ERR_INVALID_VALUE);
}

// Each case damages a fresh copy of the valid message in one place, so the refusal comes from that
// change alone. The offsets follow kMessageFile: the id ends at byte 11, the subject size fills 44
// to 47, the text size 50 to 53, the attachment count 56 to 59, and the attachment size 64 to 67
// with its data from 68. If the file form changes, these offsets must move with it.
TEST_F(MailboxTest, RefusesEveryFieldOutOfItsBounds) {
    struct Case {
        const char* name;
        size_t offset;  // a byte set to value; SIZE_MAX: cut the file to value bytes
        uint8_t value;
    };
    // Sizes are big-endian, so a change to a higher byte makes a large number: 2 at offset 46
    // turns the subject size into 0x0202, or 514. An attachment size of 4 needs bytes 68 to 71,
    // but the file ends after byte 70.
    const Case cases[] = {
        {"magic", 0, 'X'},
        {"version", 7, 2},
        {"id differs from the name", 11, 8},
        {"subject size beyond the file", 47, 200},
        {"subject size over the limit", 46, 2},
        {"text size beyond the file", 53, 9},
        {"text size over the limit", 50, 1},
        {"attachment count beyond the file", 59, 2},
        {"attachment count over the limit", 59, 9},
        {"empty attachment", 67, 0},
        {"attachment size beyond the file", 67, 4},
        {"cut in the head", SIZE_MAX, 30},
        {"cut before the count", SIZE_MAX, 56},
        {"cut in the attachment", SIZE_MAX, 69},
    };
    Open();
    for (const Case& c : cases) {
        std::vector<uint8_t> file = kMessageFile;
        // For the cut cases value is the new length: 30 ends inside the recipient, 56 just before
        // the count, and 69 after the first of three attachment bytes.
        if (c.offset == SIZE_MAX) file.resize(c.value);
        else file[c.offset] = c.value;
        ASSERT_TRUE(NWC24HostPutFile("recv/00000007.msg", file));
        NWC24MsgObj msg;
        // The case name is streamed into the failure text, since the same line serves the whole
        // table.
        EXPECT_EQ(NWC24GetMsgObj(&msg, NWC24_RECV_BOX, 7), NWC24_ERR_BROKEN) << c.name;
        // The error code must follow each failed call, so it is checked right after it, before
        // another library call can replace it.
        EXPECT_EQ(NWC24GetErrorCode(), 100014) << c.name;
    }
    // A byte after the last attachment; and the fixture itself parses.
    std::vector<uint8_t> file = kMessageFile;
    // A reader that stopped after the last attachment would accept this file; the parser must also
    // require that nothing is left over.
    file.push_back(0);
    ASSERT_TRUE(NWC24HostPutFile("recv/00000007.msg", file));
    NWC24MsgObj msg;
    EXPECT_EQ(NWC24GetMsgObj(&msg, NWC24_RECV_BOX, 7), NWC24_ERR_BROKEN);
    ASSERT_TRUE(NWC24HostPutFile("recv/00000007.msg", kMessageFile));
    EXPECT_EQ(NWC24GetMsgObj(&msg, NWC24_RECV_BOX, 7), NWC24_OK);
    // A broken message is still deleted by its id.
    ASSERT_TRUE(NWC24HostPutFile("recv/00000007.msg", {1, 2, 3}));
    // Deleting works by file name without parsing, so a user can still get rid of a message that
    // cannot be read. The second delete shows that the file is really gone.
    EXPECT_EQ(NWC24DeleteMsg(NWC24_RECV_BOX, 7), NWC24_OK);
    EXPECT_EQ(NWC24DeleteMsg(NWC24_RECV_BOX, 7), NWC24_ERR_NOT_FOUND);
}

TEST_F(MailboxTest, ListsOnlyFilesNamedAsMessages) {
    // A message name is eight lower-case hex digits, not all zero, followed by .msg. The
    // upper-case, zero, short, temporary and text names each break that rule, and the last entry
    // belongs to the other box. The content is the same everywhere and carries id 7, so the count
    // and the list must go by name alone.
    for (const char* name : {"recv/00000003.msg", "recv/0000000a.msg", "recv/0000000A.msg", "recv/00000000.msg",
                             "recv/3.msg", "recv/00000004.msg.tmp", "recv/notes.txt", "send/00000002.msg"}) {
        ASSERT_TRUE(NWC24HostPutFile(name, kMessageFile));
    }
    Open();
    uint32_t count = 0;
    ASSERT_EQ(NWC24GetNumMsgs(NWC24_RECV_BOX, &count), NWC24_OK);
    EXPECT_EQ(count, 2u);
    // The array starts with nines so that a place the library does not write can be told from one
    // it sets to zero.
    uint32_t ids[3] = {9, 9, 9};
    ASSERT_EQ(NWC24GetMsgIdList(NWC24_RECV_BOX, ids, 3), NWC24_OK);
    EXPECT_EQ(ids[0], 3u);
    // The name 0000000a is read as hexadecimal, which gives 10. Ids come back in ascending order.
    EXPECT_EQ(ids[1], 10u);
    // Places beyond the last message are filled with 0, which cannot be mistaken for a message
    // because id 0 is not valid.
    EXPECT_EQ(ids[2], 0u);
    EXPECT_EQ(NWC24GetNumMsgs(2, &count), NWC24_ERR_INVALID_VALUE);
    EXPECT_EQ(NWC24DeleteMsg(NWC24_RECV_BOX, 0), NWC24_ERR_INVALID_VALUE);
}

TEST_F(MailboxTest, OpensOnceAtATimeAndRefusesWorkWhileClosed) {
    NWC24MsgObj msg;
    uint32_t count = 0;
    EXPECT_EQ(NWC24InitMsgObj(&msg, 1), NWC24_ERR_NOT_OPENED);
    EXPECT_EQ(NWC24GetNumMsgs(NWC24_RECV_BOX, &count), NWC24_ERR_NOT_OPENED);
    EXPECT_EQ(NWC24Check(1), NWC24_ERR_NOT_OPENED);
    // A refused open must leave the library closed, otherwise the Open that follows would answer
    // busy.
    EXPECT_EQ(NWC24OpenLib(nullptr), NWC24_ERR_INVALID_VALUE);
    Open();
    EXPECT_EQ(NWC24Check(1), NWC24_OK);
    // The refused second open does not disturb the first: the close below still succeeds once.
    EXPECT_EQ(NWC24OpenLib(work.data()), NWC24_ERR_BUSY);
    EXPECT_EQ(NWC24GetErrorCode(), 100022);
    EXPECT_EQ(NWC24CloseLib(), NWC24_OK);
    EXPECT_EQ(NWC24CloseLib(), NWC24_ERR_NOT_OPENED);
    Open();
    // Attachments are counted against their limit and refused empty.
    ASSERT_EQ(NWC24InitMsgObj(&msg, 1), NWC24_OK);
    // The refused empty attachment must not use up a place, since the loop after it still adds the
    // full number allowed.
    EXPECT_EQ(NWC24SetMsgAttached(&msg, "x", 0, 0), NWC24_ERR_INVALID_VALUE);
    for (uint32_t i = 0; i < NWC24_HOST_MAX_ATTACHMENTS; i++) EXPECT_EQ(NWC24SetMsgAttached(&msg, "x", 1, 0), NWC24_OK);
    EXPECT_EQ(NWC24SetMsgAttached(&msg, "x", 1, 0), NWC24_ERR_INVALID_VALUE);
    // One character over the limit, the smallest subject that has to be refused.
    const std::string subject(NWC24_HOST_MAX_SUBJECT + 1, 's');
    EXPECT_EQ(NWC24SetMsgSubject(&msg, subject.data(), uint32_t(subject.size())), NWC24_ERR_INVALID_VALUE);
}

TEST_F(MailboxTest, ConsoleIdDefaultsAndABrokenOneKeepsTheLibraryClosed) {
    // With no id file in the folder, the library falls back to its default id and still opens.
    Open();
    uint32_t id = Commit("t", {});
    NWC24MsgObj msg;
    uint64_t from = 0;
    ASSERT_EQ(NWC24GetMsgObj(&msg, NWC24_SEND_BOX, id), NWC24_OK);
    ASSERT_EQ(NWC24GetMsgFromId(&msg, &from), NWC24_OK);
    EXPECT_EQ(from, NWC24_HOST_DEFAULT_ID);
    ASSERT_EQ(NWC24CloseLib(), NWC24_OK);
    // The bad ids are an empty file, zero, a letter after digits, 2 to the power 64, which is one
    // more than 64 bits can hold, and a leading space.
    for (const char* bad : {"", "0\n", "12a\n", "18446744073709551616\n", " 5\n"}) {
        ASSERT_TRUE(NWC24HostPutFile("id", Bytes(bad)));
        EXPECT_EQ(NWC24OpenLib(work.data()), NWC24_ERR_BROKEN) << bad;
    }
    // The largest 64-bit value is accepted, and so is a file without a closing newline. Open also
    // proves that the failed attempts left nothing half open.
    ASSERT_TRUE(NWC24HostPutFile("id", Bytes("18446744073709551615")));
    Open();
}

TEST_F(MailboxTest, RosterSlotsStatusRecordsAndLookUps) {
    // Comment lines and blank lines are skipped. The fields are slot, present, two status values,
    // friend id, Mii id and name; the name is last and takes the rest of the line, so it may hold
    // spaces.
    ASSERT_TRUE(NWC24HostPutFile("friends", Bytes("# roster\n"
                                                  "3 1 1 2 2222 0102030405060708 Anna\n"
                                                  "\n"
                                                  "5 1 1 1 3333 0000000000000000 Ben\n"
                                                  "7 0 1 2 4444 0000000000000000 Gone\n"
                                                  "9 1 1 2 5555 ffffffffffffffff Zoë Twelve C\n")));
    Open();
    int32_t count = 0, established = 0, index = -1;
    ASSERT_EQ(NWC24GetNumFriendInfos(&count), NWC24_OK);
    ASSERT_EQ(NWC24GetNumEstFriendInfos(&established), NWC24_OK);
    // This is the number of slots, 0 to 99, not the number of friends: it is 100 although the
    // roster lists four.
    EXPECT_EQ(count, 100);
    // Slots 3 and 9 count as established, being present with a second status of 2. Slot 5 has 1
    // there, and slot 7 has 2 but is not present.
    EXPECT_EQ(established, 2);
    EXPECT_EQ(NWC24IsFriendInfoThere(3), 1);
    EXPECT_EQ(NWC24IsFriendInfoThere(5), 1);
    EXPECT_EQ(NWC24IsFriendInfoThere(7), 0);
    EXPECT_EQ(NWC24IsFriendInfoThere(4), 0);
    uint32_t first = 0, second = 0;
    ASSERT_EQ(NWC24GetFriendInfoStatus(&first, &second, 5), NWC24_OK);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 1u);
    uint8_t record[NWC24_FRIEND_INFO_SIZE];
    ASSERT_EQ(NWC24ReadFriendInfo(record, 9), NWC24_OK);
    // "Zoë Twelve C": twelve units, no terminating zero.
    const uint8_t name[24] = {0, 'Z', 0, 'o', 0, 0xEB, 0, ' ', 0, 'T', 0, 'w',
                              0, 'e', 0, 'l', 0, 'v', 0, 'e', 0, ' ', 0, 'C'};
    // The name occupies bytes 8 to 31 as twelve big-endian 16-bit units. The ë is two bytes in
    // UTF-8 but one unit, 0x00EB, so the limit counts characters and not bytes.
    EXPECT_EQ(std::vector<uint8_t>(record + 8, record + 32), std::vector<uint8_t>(name, name + 24));
    EXPECT_EQ(record[32], 0xFF);
    // The friend id is stored big-endian and ends at byte 71: 5555 is 0x15B3, giving 0xB3 here and
    // 0x15 in the byte before.
    EXPECT_EQ(record[71], 5555 & 0xFF);
    EXPECT_EQ(record[70], 5555 >> 8);
    ASSERT_EQ(NWC24ReadFriendInfo(record, 3), NWC24_OK);
    // The Mii id fills bytes 32 to 39 in the order it is written, so 0102030405060708 starts with
    // 1 and ends with 8.
    EXPECT_EQ(record[32], 1);
    EXPECT_EQ(record[39], 8);
    EXPECT_EQ(record[16], 0);  // after "Anna" the name is zero
    ASSERT_EQ(NWC24SearchFriendInfoById(3333, &index), NWC24_OK);
    EXPECT_EQ(index, 5);
    // The id 4444 is in the roster, but its slot is marked not present, so the search passes it
    // over.
    EXPECT_EQ(NWC24SearchFriendInfoById(4444, &index), NWC24_ERR_NOT_FOUND);
    EXPECT_EQ(NWC24SearchFriendInfoById(1, &index), -13);
}

TEST(MailboxRosterTest, RefusesEveryBadLineNamingIt) {
    // Each line has one fault, and the reason names the first field that fails. Two pairs need
    // care: a line ending in a space has an empty name, while one without it has too few fields;
    // and a doubled space makes an empty second field, so it is the present flag that is refused.
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"100 1 1 2 1 0000000000000000 A", "slot not 0 to 99"},
        {"-1 1 1 2 1 0000000000000000 A", "slot not 0 to 99"},
        {"1 2 1 2 1 0000000000000000 A", "present not 0 or 1"},
        {"1 1 65536 2 1 0000000000000000 A", "status not 0 to 65535"},
        {"1 1 1 2 x 0000000000000000 A", "friend id not a decimal number"},
        {"1 1 1 2 1 00000000000000 A", "Mii id not 16 hex digits"},
        {"1 1 1 2 1 000000000000000g A", "Mii id not 16 hex digits"},
        {"1 1 1 2 1 0000000000000000 ", "name not 1 to 12 characters of UTF-8 text"},
        {"1 1 1 2 1 0000000000000000 Thirteen char", "name not 1 to 12 characters of UTF-8 text"},
        {"1 1 1 2 1 0000000000000000 \xC3", "name not 1 to 12 characters of UTF-8 text"},
        {"1 1 1 2 1 0000000000000000 a\tb", "name not 1 to 12 characters of UTF-8 text"},
        {"1 1 1 2 1 0000000000000000", "fewer than seven fields"},
        {"1  1 1 2 1 0000000000000000 A", "present not 0 or 1"},
    };
    for (const auto& c : cases) {
        std::vector<NWC24HostFriend> roster;
        std::string reason;
        EXPECT_FALSE(NWC24HostParseRoster(std::string("# head\n") + c.line + "\n", &roster, &reason)) << c.line;
        EXPECT_EQ(reason, std::string(":2: ") + c.reason) << c.line;
        // A refused text leaves no partly filled roster behind.
        EXPECT_TRUE(roster.empty());
    }
    std::vector<NWC24HostFriend> roster;
    std::string reason;
    EXPECT_FALSE(NWC24HostParseRoster("1 1 1 2 1 0000000000000000 A\n1 1 1 2 2 0000000000000000 B\n", &roster,
                                      &reason));
    // The later of the two lines is the one reported, since the first was valid when it was read.
    EXPECT_EQ(reason, ":2: slot listed twice");
}

TEST_F(MailboxTest, ABrokenRosterFailsTheRosterCallsOnly) {
    ASSERT_TRUE(NWC24HostPutFile("friends", Bytes("1 1 1 2 1 zz A\n")));
    // Opening succeeds with the bad roster in place; the fault shows only when a roster call needs
    // it.
    Open();
    int32_t count = 0;
    EXPECT_EQ(NWC24GetNumFriendInfos(&count), NWC24_ERR_BROKEN);
    // This call can answer only yes or no, so a roster that cannot be read counts as nobody there.
    EXPECT_EQ(NWC24IsFriendInfoThere(1), 0);
    EXPECT_NE(Commit("t", {}), 0u);
}

TEST_F(MailboxTest, AnswersCountsAndErrorCodes) {
    // An answer is given by function name, result and number of calls it lasts. The first two
    // opens below return -29, and the third, inside Open, reaches the real function.
    NWC24HostSetAnswer("NWC24OpenLib", -29, 2);
    NWC24HostSetAnswer("NWC24GetErrorCode", 51234, 1);
    EXPECT_EQ(NWC24OpenLib(work.data()), -29);
    EXPECT_EQ(NWC24GetErrorCode(), 51234);
    // The scripted answer for the error code is used up, so the real one is seen: it holds 100029,
    // formed from the -29 of the scripted open, just as a real failure would be.
    EXPECT_EQ(NWC24GetErrorCode(), 100029);
    EXPECT_EQ(NWC24OpenLib(work.data()), -29);
    Open();
    // Scripted calls are counted as well: two answered and one real.
    EXPECT_EQ(NWC24HostCallCount("NWC24OpenLib"), 3);
    // A count of -1 keeps the answer in force until it is changed, which the loop checks over
    // three calls.
    NWC24HostSetAnswer("NWC24GetNumMsgs", -1, -1);
    uint32_t count = 7;
    for (int i = 0; i < 3; i++) EXPECT_EQ(NWC24GetNumMsgs(NWC24_RECV_BOX, &count), -1);
    EXPECT_EQ(count, 7u);  // an answered call does nothing
    // A count of 0 takes the answer away, so the next call does its work and writes the real
    // count.
    NWC24HostSetAnswer("NWC24GetNumMsgs", 0, 0);
    EXPECT_EQ(NWC24GetNumMsgs(NWC24_RECV_BOX, &count), NWC24_OK);
    EXPECT_EQ(count, 0u);
    NWC24HostResetHooks();
    EXPECT_EQ(NWC24HostCallCount("NWC24OpenLib"), 0);
    EXPECT_EQ(NWC24GetErrorCode(), 0);
}

TEST_F(MailboxTest, DeliverKeepsTheSenderAndTitle) {
    Open();
    NWC24MsgObj msg;
    ASSERT_EQ(NWC24InitMsgObj(&msg, 1), NWC24_OK);
    // The title differs from the fixture's own code, so it would show if delivery stamped the
    // message with the console's values as a commit does.
    msg.FromId = 2222;
    msg.AppId = 0x41424344;
    uint32_t id = 0;
    ASSERT_EQ(NWC24HostDeliver(&msg, &id), NWC24_OK);
    // Ids start at 1 when both boxes are empty.
    EXPECT_EQ(id, 1u);
    NWC24MsgObj read;
    ASSERT_EQ(NWC24GetMsgObj(&read, NWC24_RECV_BOX, 1), NWC24_OK);
    EXPECT_EQ(read.FromId, 2222u);
    EXPECT_EQ(read.AppId, 0x41424344u);
    uint32_t code = 0;
    EXPECT_TRUE(NWC24HostParseTitleCode("RQXE", &code));
    EXPECT_EQ(code, 0x52515845u);
    // A title code needs exactly four characters, and a space is not accepted as one of them.
    EXPECT_FALSE(NWC24HostParseTitleCode("RQX", &code));
    EXPECT_FALSE(NWC24HostParseTitleCode("RQ E", &code));
}

// The folder on disc: made at opening, links and folders never taken as
// messages nor deleted, nothing outside the save root touched.
TEST(MailboxFolderTest, KeepsToRegularFilesOfItsOwnFolder) {
    std::string pattern = (fs::temp_directory_path() / "nwc24_test_XXXXXX").native();
    // mkdtemp replaces the X characters inside the string itself, so base must be built from
    // pattern after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path base = pattern;
    const fs::path folder = base / "save" / "console" / "nwc24";
    WriteHostFile(base / "outside.msg", "keep");
    // The root has to be set before the library opens, because opening creates the send and
    // receive folders below it. It points at save, which leaves outside.msg beyond the root.
    NANDSetRootDir((base / "save").c_str());
    NWC24HostResetHooks();
    std::vector<uint8_t> work(NWC24_WORK_MEM_SIZE);
    ASSERT_EQ(NWC24OpenLib(work.data()), NWC24_OK);
    EXPECT_TRUE(fs::is_directory(folder / "send"));
    EXPECT_TRUE(fs::is_directory(folder / "recv"));
    // Names 1 and 2 are well formed as message names, so only the kind of the entry, a link or a
    // folder, can rule them out.
    fs::create_symlink(base / "outside.msg", folder / "recv" / "00000001.msg");
    fs::create_directory(folder / "recv" / "00000002.msg");
    WriteHostFile(folder / "recv" / "00000003.msg", std::string(kMessageFile.begin(), kMessageFile.end()));
    WriteHostFile(folder / "recv" / "readme.txt", "mine");
    uint32_t count = 0;
    ASSERT_EQ(NWC24GetNumMsgs(NWC24_RECV_BOX, &count), NWC24_OK);
    EXPECT_EQ(count, 1u);
    NWC24MsgObj msg;
    // Reading and deleting refuse the link with different errors: the read finds an entry it will
    // not follow, while the delete treats it as no message.
    EXPECT_EQ(NWC24GetMsgObj(&msg, NWC24_RECV_BOX, 1), NWC24_ERR_BROKEN);
    EXPECT_EQ(NWC24DeleteMsg(NWC24_RECV_BOX, 1), NWC24_ERR_NOT_FOUND);
    EXPECT_EQ(NWC24DeleteMsg(NWC24_RECV_BOX, 2), NWC24_ERR_NOT_FOUND);
    EXPECT_EQ(NWC24DeleteMsg(NWC24_RECV_BOX, 3), NWC24_OK);
    EXPECT_TRUE(fs::is_symlink(folder / "recv" / "00000001.msg"));
    EXPECT_TRUE(fs::is_directory(folder / "recv" / "00000002.msg"));
    EXPECT_TRUE(fs::exists(folder / "recv" / "readme.txt"));
    EXPECT_TRUE(fs::exists(base / "outside.msg"));
    // A commit writes its file through a temporary renamed into place.
    ASSERT_EQ(NWC24InitMsgObj(&msg, 1), NWC24_OK);
    ASSERT_EQ(NWC24CommitMsg(&msg), NWC24_OK);
    // Message 3 is deleted by now, and the link and folder in the receive box do not count as
    // messages, so numbering starts again at 1.
    EXPECT_EQ(msg.Id, 1u);
    std::vector<std::string> names = NWC24HostListFiles();
    // The list shows every entry, links and folders included, so a temporary file left over from
    // the commit would appear here.
    EXPECT_EQ(names, (std::vector<std::string>{"recv/00000001.msg", "recv/00000002.msg", "recv/readme.txt",
                                               "send/00000001.msg"}));
    EXPECT_EQ(NWC24CloseLib(), NWC24_OK);
    // The root is process-wide; it is put back before the folder is removed so that later tests do
    // not use a path that no longer exists.
    NANDSetRootDir(nullptr);
    // remove_all deletes the symbolic link itself without following it.
    fs::remove_all(base);
}

}  // namespace
