// The levels tool: a level taken apart into JSON and made again gives the
// same bytes; the listing; damaged levels refused with the record at fault;
// the outputs' rules; parts read with their models from the disc folder;
// the command line.
#include <algorithm>
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/object.h"
#include "game/parts/zbwiimonstertruck.h"
#include "tools/zblevelfile.h"
#include "tools/zblevelsession.h"

namespace zbleveltest {

namespace fs = std::filesystem;

// Takes ints so that values above 127, such as 0xFF, can stand in the braces without a narrowing
// error. Each value is cut to its low eight bits, and the bytes are appended one at a time, so a
// zero byte stays in the string instead of ending it.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}

// A level's bytes in either order, put together field by field.
struct LevelBytes {
    // Read by U16 at each call and by U32 for the order of its halves, so it must be set before
    // the first field is written. Single bytes and Raw ignore it: the ids, cells and a record's
    // rest go out exactly as the caller gives them.
    bool little = true;
    std::string bytes;
    // Keeps only the low eight bits, so U16 can pass v >> 8 without a mask.
    void U8(int v) { bytes += static_cast<char>(v); }
    void U16(uint32_t v) {
        if (little) {
            // The comma operator runs left to right, so the low byte is surely appended first. Two
            // arguments of one function call would have no such order.
            U8(v & 0xFF), U8(v >> 8);
        } else {
            U8(v >> 8), U8(v & 0xFF);
        }
    }
    // Writes two halves through U16, which orders the bytes inside each half. 0x01020304 becomes
    // 04 03 02 01 when little is set and 01 02 03 04 when it is not. Both the order of the halves
    // and the order inside them have to turn, or the bytes come out mixed.
    void U32(uint32_t v) {
        if (little) {
            U16(v & 0xFFFF), U16(v >> 16);
        } else {
            U16(v >> 16), U16(v & 0xFFFF);
        }
    }
    void Raw(const std::string& raw) { bytes += raw; }
    // The header with the given packed block and unpacked size.
    void Header(uint32_t version, uint32_t settings, uint32_t parts, const std::string& packed, uint32_t textSize) {
        // The fields take 4 + 4 + 4 + 4 + 2 + 2 + 4 = 24 bytes, so the data offset is 24 plus the
        // packed size, which is where the type ids start. The parts count is written as given and
        // is not compared with the ids and records added later; the damaged levels below rely on
        // that.
        U32(version), U32(0), U32(settings), U32(0), U16(parts), U16(uint32_t(24 + packed.size())), U32(textSize);
        Raw(packed);
    }
    // A record: marker, cell, flags, the rest, marker.
    void Record(int x, int y, uint32_t flags, const std::string& rest) {
        // A record takes 11 bytes more than its rest: three for the opening marker, four for the
        // cell and flags, four for the closing marker. Only the flags follow the chosen byte
        // order. Connection words inside rest must already be in the order the level needs.
        Raw("<p>");
        U8(x), U8(y), U16(flags);
        Raw(rest);
        Raw("</p>");
    }
};

// A packed block made by plain zlib at another level than the codec's.
std::string ForeignBlock(const std::string& unpacked) {
    // Deflate can make a short input longer, and the block packed here has only eight bytes, so
    // the buffer gets 64 bytes of room on top. compress2 takes size as the capacity and puts the
    // packed length in its place, which is why the returned string ends at size and not at the
    // buffer's end.
    std::vector<uint8_t> out(unpacked.size() + 64);
    uLongf size = uLongf(out.size());
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(unpacked.data()), uLong(unpacked.size()), 1);
    return std::string(out.begin(), out.begin() + std::ptrdiff_t(size));
}

// Gives each test a new folder and a session of its own. Inside one test the session's log goes on
// growing from call to call, so a test that looks for a message clears the log first; otherwise a
// message from an earlier step could satisfy the check.
class ZBLevelTest : public ::testing::Test {
protected:
    // The parts read their models from the build's disc, as in the game.
    ZBLevelTest() : m_Session(nullptr, ORVIX_DISC_DIR) {
        // mkdtemp writes the real name over the six X's in place, so the pattern has to be a
        // string that can be changed, and it holds the folder's name afterwards. Fatal gtest
        // assertions cannot be used in a constructor, so a failure ends the program here.
        std::string pattern = (fs::temp_directory_path() / "zblevel_test_XXXXXX").native();
        if (!mkdtemp(pattern.data())) abort();
        m_Dir = pattern;
    }
    ~ZBLevelTest() override {
        // With an error_code remove_all reports trouble there and does not throw for it. An
        // exception leaving the destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }
    // Only joins text and does not touch the disk, so the file need not exist. One test also
    // passes a whole expected message, to get the message with the full path in front.
    std::string PathOf(const std::string& name) const { return (m_Dir / name).string(); }
    // Replaces an earlier file of the same name. The stream closes at the end of the function, so
    // the bytes are on their way to the tool in full before it opens the file.
    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream out(m_Dir / name, std::ios::binary);
        out << bytes;
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file. Tests that
    // need to know that nothing was written ask fs::exists instead.
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(m_Dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The listing, and the command's result.
    std::string Show(const std::string& name, bool image, int* result) {
        // The session prints to a FILE*, so a temporary one collects the listing. The rewind both
        // flushes what was written and allows the stream to change from writing to reading. The
        // character is kept in an int, because as a char the byte 0xFF could not be told from EOF.
        FILE* out = tmpfile();
        *result = m_Session.Show(PathOf(name), image, out);
        std::string text;
        rewind(out);
        for (int c; (c = fgetc(out)) != EOF;) text += static_cast<char>(c);
        fclose(out);
        return text;
    }
    // Searches everything logged since the last Clear, not only the latest message. An empty part
    // is found in any log, so a table entry with L"" asks nothing of the log.
    bool Logged(const std::wstring& part) { return m_Session.GetLog().GetText().find(part) != std::wstring::npos; }
    // The texts block packed by the codec.
    std::string Packed(const std::wstring& name, const std::wstring& desc, uint32_t* size) {
        // Lets ZBLevelFile pack the texts, so that a level made by hand carries the same block
        // that Build would write for them. The header needs the packed bytes and the unpacked
        // size, hence the second result through size.
        ZBLevelFile file;
        file.name = name;
        file.description = desc;
        std::string error;
        // A fatal assertion returns without a value and so does not compile in a function that
        // returns a string. After a failed EXPECT the function goes on and hands back whatever was
        // packed.
        EXPECT_TRUE(file.PackTexts(error));
        *size = file.textSize;
        return std::string(file.packed.begin(), file.packed.end());
    }

    fs::path m_Dir;
    ZBLevelSession m_Session;
};

// Each level is written byte by byte with LevelBytes, dumped to JSON and built again, and the
// result has to equal the input exactly. The cases hold what a plain list of parts would lose:
// byte order, ids without a class, bytes after the last record and a packed block that the codec
// would pack differently.
TEST_F(ZBLevelTest, DumpThenBuildGivesTheSameBytes) {
    uint32_t textSize = 0;
    const std::string packed = Packed(L"Room \x00FC \x1F600", L"Two lines\nof text", &textSize);
    // Two texts in 16-bit units with the high byte first, each closed by a zero unit: "N" and "D".
    // Packing these texts afresh need not give the foreign block's bytes, so its case expects the
    // JSON to carry the block itself under "packed".
    const std::string foreignUnpacked = Bytes({0, 'N', 0, 0, 0, 'D', 0, 0});
    struct Case {
        const char* what;
        bool little;
        std::function<void(LevelBytes&)> make;
        const char* inJson;  // a text the JSON must hold
    };
    const Case cases[] = {
        {"an empty level without texts", true, [](LevelBytes& b) { b.Header(2, 7, 0, "", 0); }, "\"parts\": []"},
        {"an empty level with texts", true, [&](LevelBytes& b) { b.Header(2, 0x07, 0, packed, textSize); },
         "\"name\": \"Room"},
        {"records with connection words", true,
         [&](LevelBytes& b) {
             // The settings word comes to 0xC14111C0: 71 << 6 is 0x11C0 and 4 << 14 is 0x10000.
             // The four theme bits are zero while fields above them are filled, so a field that is
             // dropped or shifted on the way through JSON changes the bytes.
             b.Header(2, 0x01400000u | (71u << 6) | (4u << 14) | 0xC0000000u, 3, packed, textSize);
             b.Raw(Bytes({2, 59, 4}));
             b.Record(4, 10, 0x5, Bytes({0x21, 0x01, 0xFF}));  // a tail byte and the word 0x0101
             b.Record(0, 0, 0, Bytes({0x00, 0x01, 0x01, 0x00}));  // two words
             // 255 and 0xFFFF are the largest values the cell byte and the flags can hold, and the
             // record has nothing after its head. An empty rest has to come back as empty.
             b.Record(255, 46, 0xFFFF, "");
         },
         "\"class\": \"ZBWiiLogicWire\""},
        {"the same level as a slot image", false,
         [&](LevelBytes& b) {
             // Here make runs with little off, so the header and the flags come out high byte
             // first. The connection word FFFF reads the same in both orders.
             b.Header(2, 0x07, 2, packed, textSize);
             b.Raw(Bytes({3, 2}));
             b.Record(1, 2, 0x4, Bytes({0xFF, 0xFF}));
             b.Record(3, 4, 0x4, "");
         },
         "\"order\": \"big\""},
        {"ids 4, 5 and one without a class", true,
         [&](LevelBytes& b) {
             // The header says version 1, which is accepted like version 2. Id 200 names no class,
             // so the JSON has to carry the number in place of a class name for the byte to
             // survive.
             b.Header(1, 0, 3, "", 0);
             b.Raw(Bytes({4, 5, 200}));
             b.Record(1, 1, 0, Bytes({0xFF, 0x3F}));
             b.Record(1, 1, 0, "");
             b.Record(1, 1, 0, "<p>");  // a marker inside a record
         },
         "\"id\": 200"},
        {"bytes after the last record", true,
         [&](LevelBytes& b) {
             b.Header(2, 0, 1, "", 0);
             b.Raw(Bytes({13}));
             b.Record(5, 5, 0, "");
             // These bytes contain a closing marker of their own and end in the byte 1, so marker
             // text stands on both sides of the last record's end. Whatever is left after that
             // record must come back unchanged.
             b.Raw("old</p>\x01");
         },
         "\"trailing\""},
        {"a block packed by another zlib", true,
         [&](LevelBytes& b) { b.Header(2, 0, 0, ForeignBlock(foreignUnpacked), uint32_t(foreignUnpacked.size())); },
         "\"packed\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelBytes level;
        level.little = c.little;
        c.make(level);
        WriteFile("in.zbl", level.bytes);
        // The second argument says that the input is a slot image, so it is the opposite of
        // little.
        ASSERT_EQ(m_Session.Dump(PathOf("in.zbl"), !c.little, PathOf("level.json")), 0);
        const std::string json = ReadFile("level.json");
        EXPECT_NE(json.find(c.inJson), std::string::npos) << json;
        // Build gets false even for the big-endian case. The byte order then has to come from the
        // "order" key that Dump wrote; without that key the image would be rebuilt as a
        // little-endian file and the comparison below would fail.
        ASSERT_EQ(m_Session.Build(PathOf("level.json"), false, PathOf("out.zbl")), 0);
        EXPECT_EQ(ReadFile("out.zbl"), level.bytes);
    }
    // The log is not cleared inside the loop, so a single look at the end covers the errors of all
    // the cases.
    EXPECT_EQ(m_Session.GetLog().GetErrorCount(), 0)
        << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
}

// A record named by its settings is the class's own record with those
// settings applied: the same bytes as the raw form, and dump names them
// again; what a class does not keep is refused, naming the key.
TEST_F(ZBLevelTest, NamedSettingsWriteTheRecordsTheGameWrites) {
    struct Case {
        const char* named;  // a record in the named form
        const char* rest;   // the bytes after its head
        const char* dumped; // what dump writes of it
    };
    // The first byte after the head shows how the settings are packed: colour 3 with no players is
    // 0x30, and Color 1 with InteractiveID 2 is 0x12, the colour in the upper four bits and the
    // players in the lower. The closing ffff is a slot without a connection. "connections"
    // replaces just that word, so 300000ffff turns into 3000000100.
    const Case cases[] = {
        // A tennis ball: colour 3 and no players by default, no extra outputs, one slot.
        {"{\"class\": \"ZBWiiTennisBall\", \"cell\": [1, 2], \"settings\": {}}", "300000ffff",
         "\"connections\": \"ffff\""},
        {"{\"class\": \"ZBWiiTennisBall\", \"cell\": [1, 2], \"settings\": {\"Color\": 1, \"InteractiveID\": 2}}",
         "120000ffff", "\"settings\": {\"Color\": 1, \"InteractiveID\": 2}"},
        {"{\"class\": \"ZBWiiTennisBall\", \"cell\": [1, 2], \"connections\": \"0100\"}", "3000000100",
         "\"connections\": \"0100\""},
        // A balloon keeps its rotation step before its colour word.
        {"{\"class\": \"ZBWiiBalloon\", \"cell\": [1, 2], \"rotation\": 2}", "020040000000ffffffff",
         "\"rotation\": 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        m_Session.GetLog().Clear();
        // Gives only the parts, so the theme, texts and byte order all take their defaults. The
        // result is a little-endian level, which is why it is parsed with true and dumped with
        // false below.
        WriteFile("named.json", std::string("{\"parts\": [") + c.named + "]}");
        ASSERT_EQ(m_Session.Build(PathOf("named.json"), false, PathOf("named.zbl")), 0)
            << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
        const std::string named = ReadFile("named.zbl");
        ZBLevelFile file;
        std::string error;
        ASSERT_TRUE(file.Parse(std::vector<uint8_t>(named.begin(), named.end()), true, error, nullptr)) << error;
        ASSERT_EQ(file.records.size(), 1u);
        // The rest starts after the cell and the flags, so the expected hex covers only what the
        // class itself writes.
        EXPECT_EQ(ZBLevelFile::Hex(file.records[0].rest), c.rest);
        ASSERT_EQ(m_Session.Dump(PathOf("named.zbl"), false, PathOf("again.json")), 0);
        std::string dumped = ReadFile("again.json");
        // Dump may spread an object over several lines. Spaces and line breaks are taken out of
        // its text, and the spaces out of the wanted text, so that "connections": "ffff" is found
        // however the JSON is laid out.
        dumped.erase(std::remove_if(dumped.begin(), dumped.end(), [](char ch) { return ch == '\n' || ch == ' '; }),
                     dumped.end());
        std::string wanted = c.dumped;
        wanted.erase(std::remove(wanted.begin(), wanted.end(), ' '), wanted.end());
        EXPECT_NE(dumped.find(wanted), std::string::npos) << dumped;
        // A rest in the dump would mean that it fell back to raw bytes. Building from the dump
        // again then shows that the named form alone is enough to give the same file.
        EXPECT_EQ(dumped.find("\"rest\""), std::string::npos) << dumped;
        ASSERT_EQ(m_Session.Build(PathOf("again.json"), false, PathOf("again.zbl")), 0);
        EXPECT_EQ(ReadFile("again.zbl"), named);
    }
    struct Refusal {
        const char* record;
        const wchar_t* reason;
    };
    // Each reason starts with the path of the key at fault. An unknown name such as Colour is told
    // apart from a known setting whose value the class does not keep, such as Flip 1 or Color 9.
    // An id is not enough beside settings: the record has to name its class.
    const Refusal refusals[] = {
        {"{\"class\": \"ZBWiiTennisBall\", \"cell\": [1, 2], \"settings\": {\"Colour\": 1}}",
         L"parts[0].settings.Colour: not a setting"},
        {"{\"class\": \"ZBWiiTennisBall\", \"cell\": [1, 2], \"settings\": {\"Flip\": 1}}",
         L"parts[0].settings.Flip: ZBWiiTennisBall does not keep 1"},
        {"{\"class\": \"ZBWiiTennisBall\", \"cell\": [1, 2], \"settings\": {\"Color\": 9}}",
         L"parts[0].settings.Color: ZBWiiTennisBall does not keep 9"},
        {"{\"class\": \"ZBWiiTennisBall\", \"cell\": [1, 2], \"settings\": {\"Color\": \"red\"}}",
         L"parts[0].settings.Color: a whole number"},
        {"{\"class\": \"ZBWiiTennisBall\", \"cell\": [1, 2], \"rotation\": 2}",
         L"parts[0].rotation: ZBWiiTennisBall keeps no rotation in its record"},
        {"{\"class\": \"ZBWiiTennisBall\", \"cell\": [1, 2], \"settings\": {}, \"rest\": \"00\"}",
         L"parts[0].rest: give the rest or the settings"},
        {"{\"id\": 87, \"cell\": [1, 2], \"settings\": {}}", L"parts[0].settings: a record named by its settings names its class"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.record);
        m_Session.GetLog().Clear();
        WriteFile("bad.json", std::string("{\"parts\": [") + r.record + "]}");
        EXPECT_EQ(m_Session.Build(PathOf("bad.json"), false, PathOf("bad.zbl")), 1);
        // Joining the file name and the reason into one text checks that the key's path comes
        // directly after the file's name. The folder in front of the name is left out of the
        // search.
        EXPECT_TRUE(Logged(std::wstring(L"bad.json: ") + r.reason))
            << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
        EXPECT_FALSE(fs::exists(m_Dir / "bad.zbl"));
    }
}

TEST_F(ZBLevelTest, ShowListsTheHeaderTextsIdsAndRecords) {
    uint32_t textSize = 0;
    const std::string packed = Packed(L"Room", L"Empty", &textSize);
    LevelBytes level;
    // The settings word is 0x80000017: theme 7 in the low four bits, gravity 1 from bit 4 up. The
    // top bit is bit 31, and since the level flags start at bit 26 it shows as 1 << 5, the 0x20
    // expected in the listing.
    level.Header(2, 0x07 | (1u << 4) | 0x80000000u, 2, packed, textSize);
    level.Raw(Bytes({4, 77}));
    level.Record(4, 10, 0x4, Bytes({0xFF, 0xFF}));
    level.Record(7, 1, 0x1, "");
    level.Raw("xy");
    WriteFile("level.zbl", level.bytes);
    int result = -1;
    const std::string text = Show("level.zbl", false, &result);
    EXPECT_EQ(result, 0);
    // The first record stands after the 24 bytes of the header, the packed texts and one id byte
    // for each of the two parts. It is worked out because the packed size depends on the codec.
    const std::string start = std::to_string(24 + packed.size() + 2);
    // A braced list in a range-for needs a single element type. The plain literals are therefore
    // wrapped in std::string to match the line that is put together with +.
    for (const std::string& line :
         {std::string("level file (little-endian)"), std::string("version 2, reserved 0 0, 2 parts"),
          std::string("theme 7, gravity 1, wind rotation 0, wind force 0, level setting 0, level flags 0x20"),
          std::string("name: \"Room\"\ndescription: \"Empty\""), std::string("ids: 4 ZBWiiArm 77 ZBWiiSeesaw"),
          "record 0 at " + start + ": 4 ZBWiiArm, cell 4 10, flags 0x0004, 2 bytes after the head: ffff",
          std::string("record 1 at"), std::string("77 ZBWiiSeesaw, cell 7 1, flags 0x0001, 0 bytes"),
          std::string("trailing bytes: 2")}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// Every damaged level goes through both Show and Dump. Each has to return 1, and Dump must not
// leave a JSON file behind. The reasons give the record's index and its byte offset, so the
// expected offsets depend on the header size and the number of ids.
TEST_F(ZBLevelTest, DamagedLevelsAreRefusedNamingTheFault) {
    struct Case {
        const char* what;
        std::function<void(LevelBytes&)> make;
        const wchar_t* reason;
    };
    // Several values lie just past a limit: 0x100001 is one byte above 1 MiB and offset 21 falls
    // inside the 24-byte header. Two 32-bit words make the 8 of 24 bytes in the first case. The
    // 60000 ids are only announced in the header; no byte follows it.
    const Case cases[] = {
        {"a cut header", [](LevelBytes& b) { b.U32(2), b.U32(0); }, L"the header is cut short: 8 of 24 bytes"},
        {"version 3", [](LevelBytes& b) { b.Header(3, 0, 0, "", 0); }, L"version 3 is not a level's"},
        {"an empty slot's version 0", [](LevelBytes& b) { b.Header(0, 0, 0, "", 0); }, L"version 0"},
        {"a data offset below 24",
         [](LevelBytes& b) { b.U32(2), b.U32(0), b.U32(0), b.U32(0), b.U16(0), b.U16(21), b.U32(0); },
         L"data offset 21 lies outside"},
        {"a data offset past the end",
         [](LevelBytes& b) { b.U32(2), b.U32(0), b.U32(0), b.U32(0), b.U16(0), b.U16(400), b.U32(0); },
         L"data offset 400"},
        {"an unpacked size above 1 MiB", [](LevelBytes& b) { b.Header(2, 0, 0, "xx", 0x100001); }, L"more than 1 MiB"},
        {"more ids than bytes", [](LevelBytes& b) { b.Header(2, 0, 60000, "", 0); }, L"60000 type ids do not fit"},
        {"a record without its opening",
         [](LevelBytes& b) {
             // One id after the 24-byte header puts record 0 at offset 25. The record has a full
             // head and a closing marker, so the opening marker is the only thing wrong with it.
             b.Header(2, 0, 1, "", 0);
             b.Raw(Bytes({2}));
             b.Raw("<x>abcd</p>");
         },
         L"record 0 (at 25): no \"<p>\""},
        {"a record that no next record follows",
         [](LevelBytes& b) {
             // With two ids the records start at 26. Record 0 is whole, but its closing marker is
             // followed by "<x>" and not by "<p>". An end counts only when the next record's
             // opening follows it, so the fault is reported on record 0 and not on record 1.
             b.Header(2, 0, 2, "", 0);
             b.Raw(Bytes({2, 2}));
             b.Record(0, 0, 0, "");
             b.Raw("<x>abcd</p>");
         },
         L"record 0 (at 26): no \"</p>\" followed by the next record's \"<p>\""},
        {"a record without its close",
         [](LevelBytes& b) {
             b.Header(2, 0, 1, "", 0);
             b.Raw(Bytes({2}));
             // Six bytes follow the opening, enough for the four of the head, so the missing
             // closing marker is the fault. The next case has only two bytes there and is refused
             // earlier, as cut short.
             b.Raw("<p>abcdef");
         },
         L"record 0 (at 25): no \"</p>\""},
        {"a record cut inside its head",
         [](LevelBytes& b) {
             b.Header(2, 0, 1, "", 0);
             b.Raw(Bytes({2}));
             b.Raw("<p>ab");
         },
         L"record 0 (at 25): the record is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelBytes level;
        c.make(level);
        WriteFile("bad.zbl", level.bytes);
        m_Session.GetLog().Clear();
        int result = 0;
        Show("bad.zbl", false, &result);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(Logged(c.reason)) << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
        EXPECT_TRUE(Logged(L"bad.zbl: "));
        EXPECT_EQ(m_Session.Dump(PathOf("bad.zbl"), false, PathOf("bad.json")), 1);
        EXPECT_FALSE(fs::exists(m_Dir / "bad.json"));
    }
}

TEST_F(ZBLevelTest, BuildRefusesDescriptionsNamingTheKey) {
    struct Case {
        const char* json;
        const wchar_t* reason;
    };
    // Many numbers are the first ones outside their range: theme 16, level flags 64, id 256, flags
    // 65536, a cell of 256 and text size 1048577. In the case with two parts the first is correct,
    // so the reported parts[1] shows that the index follows the array.
    const Case cases[] = {
        {"[]", L"the level is not a JSON object"},
        {"{\"parts\": [], \"colour\": 1}", L"colour: not a key of a level"},
        {"{}", L"parts: an array is expected"},
        {"{\"order\": \"middle\", \"parts\": []}", L"order: \"little\" or \"big\""},
        {"{\"theme\": 16, \"parts\": []}", L"theme: a whole number from 0 to 15"},
        {"{\"levelFlags\": 64, \"parts\": []}", L"levelFlags: a whole number from 0 to 63"},
        {"{\"name\": \"a\", \"parts\": []}", L"description: missing beside the name"},
        {"{\"name\": \"a\", \"description\": \"b\", \"packed\": \"00\", \"textSize\": 1, \"parts\": []}",
         L"packed: give either"},
        {"{\"parts\": [{\"class\": \"ZBWiiToast\", \"cell\": [0, 0]}]}", L"parts[0].class: not a part class"},
        {"{\"parts\": [{\"cell\": [0, 0]}]}", L"parts[0].class: give the class or the id"},
        {"{\"parts\": [{\"id\": 2, \"cell\": [0, 0]}, {\"id\": 2, \"cell\": [0, 256]}]}",
         L"parts[1].cell: two whole numbers"},
        {"{\"parts\": [{\"id\": 256, \"cell\": [0, 0]}]}", L"parts[0].id: a whole number from 0 to 255"},
        {"{\"parts\": [{\"id\": 2, \"cell\": [0, 0], \"rest\": \"abc\"}]}", L"parts[0].rest: a string of hexadecimal"},
        {"{\"parts\": [{\"id\": 2, \"cell\": [0, 0], \"flags\": 65536}]}", L"parts[0].flags: a whole number"},
        {"{\"parts\": [], \"trailing\": \"xy\"}", L"trailing: a string of hexadecimal"},
        {"{\"packed\": \"00\", \"textSize\": 1048577, \"parts\": []}", L"textSize: a whole number from 0 to 1048576"},
        {"{\"parts\": [", L"not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        WriteFile("bad.json", c.json);
        m_Session.GetLog().Clear();
        EXPECT_EQ(m_Session.Build(PathOf("bad.json"), false, PathOf("bad.zbl")), 1);
        EXPECT_TRUE(Logged(std::wstring(L"bad.json: ") + c.reason))
            << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
        EXPECT_FALSE(fs::exists(m_Dir / "bad.zbl"));
    }
    // A name too long for the 16-bit data offset.
    std::string longName;
    // A fixed seed gives the same name on every run, and the scattered characters keep deflate
    // from packing it small. 80000 characters at two bytes each unpack to 160000 bytes, under the
    // 1 MiB limit, yet the packed block still passes 65535, so the data offset is the limit that
    // is hit.
    uint32_t seed = 1;
    for (int i = 0; i < 80000; i++) {
        // The 32-bit unsigned product wraps, as the generator needs. The code is taken from the
        // upper 16 bits, because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        // The codes run from 0x4E00 to 0x9DFF. They stay below the surrogates and each takes
        // exactly three bytes in UTF-8, so the three lines below need no other cases. 0x4E00, for
        // example, becomes E4 B8 80, and no byte needs escaping in JSON.
        const uint32_t code = 0x4E00 + (seed >> 16) % 0x5000;
        longName += char(0xE0 | (code >> 12));
        longName += char(0x80 | ((code >> 6) & 0x3F));
        longName += char(0x80 | (code & 0x3F));
    }
    WriteFile("long.json", "{\"name\": \"" + longName + "\", \"description\": \"\", \"parts\": []}");
    EXPECT_EQ(m_Session.Build(PathOf("long.json"), false, PathOf("long.zbl")), 1);
    EXPECT_TRUE(Logged(L"past 65535"));
    // Texts that pack small but unpack to more than the game reads are
    // refused; just under that they build, and the game reads them.
    const std::string many(600000, 'a');
    // 600000 characters at two bytes each unpack to 1.2 million bytes, above the 1048576 that may
    // be read. A run of one letter packs to very little, so the data offset stays small and only
    // the unpacked size can cause the refusal.
    WriteFile("wide.json", "{\"name\": \"Wide\", \"description\": \"" + many + "\", \"parts\": []}");
    m_Session.GetLog().Clear();
    EXPECT_EQ(m_Session.Build(PathOf("wide.json"), false, PathOf("wide.zbl")), 1);
    EXPECT_TRUE(Logged(L"wide.json: name: the name and description take ") && Logged(L"more than the game reads"))
        << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
    EXPECT_FALSE(fs::exists(m_Dir / "wide.zbl"));
    // 524000 letters take 1048000 bytes; "Most" and the two closing zeros add 12, which gives
    // 1048012 and stays 564 below the limit. Check then reads the level back, so the limit in
    // Build agrees with the one in reading.
    const std::string most(524000, 'a');
    WriteFile("most.json", "{\"name\": \"Most\", \"description\": \"" + most + "\", \"parts\": []}");
    m_Session.GetLog().Clear();
    ASSERT_EQ(m_Session.Build(PathOf("most.json"), false, PathOf("most.zbl")), 0);
    FILE* out = tmpfile();
    EXPECT_EQ(m_Session.Check(PathOf("most.zbl"), false, out), 0)
        << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
    fclose(out);
}

TEST_F(ZBLevelTest, OutputsNeverReplaceTheInputOrAnythingButARegularFile) {
    LevelBytes level;
    level.Header(2, 7, 0, "", 0);
    WriteFile("level.zbl", level.bytes);
    ASSERT_EQ(m_Session.Dump(PathOf("level.zbl"), false, PathOf("level.json")), 0);
    const std::string json = ReadFile("level.json");

    // The input itself, by another spelling too.
    EXPECT_EQ(m_Session.Dump(PathOf("level.zbl"), false, (m_Dir / "." / "level.zbl").string()), 1);
    // The refusal has to come before the output is opened, since opening it for writing would
    // already empty the source. The path with "." in it differs as text but names the same file,
    // so comparing the strings would not be enough.
    EXPECT_EQ(ReadFile("level.zbl"), level.bytes);
    EXPECT_EQ(m_Session.Build(PathOf("level.json"), false, PathOf("level.json")), 1);
    EXPECT_EQ(ReadFile("level.json"), json);
    EXPECT_TRUE(Logged(L"is the level itself; nothing is written"));
    EXPECT_TRUE(Logged(L"is the description itself; nothing is written"));

    // A folder, a device and a folder that does not exist: refused, named.
    fs::create_directory(m_Dir / "folder");
    // The three targets fail for different reasons, but each message has to name the target as it
    // was given. Build and Dump are both tried, since each of them writes an output.
    for (const std::string& target : {PathOf("folder"), std::string("/dev/null"), PathOf("missing/out.zbl")}) {
        SCOPED_TRACE(target);
        m_Session.GetLog().Clear();
        EXPECT_EQ(m_Session.Build(PathOf("level.json"), false, target), 1);
        // Widens the path one char at a time, which gives the right text only while the path is
        // plain ASCII.
        EXPECT_TRUE(Logged(std::wstring(target.begin(), target.end())));
        EXPECT_EQ(m_Session.Dump(PathOf("level.zbl"), false, target), 1);
    }
    // An earlier output is replaced whole.
    WriteFile("old.zbl", std::string(100, 'x'));
    EXPECT_EQ(m_Session.Build(PathOf("level.json"), false, PathOf("old.zbl")), 0);
    // The old file had 100 bytes and the level has 24, so a write over the old bytes that did not
    // shorten the file would leave 76 of them at the end and fail here.
    EXPECT_EQ(ReadFile("old.zbl"), level.bytes);
    // --image writes the big-endian form.
    EXPECT_EQ(m_Session.Build(PathOf("level.json"), true, PathOf("image.zbl")), 0);
    // The description was dumped from a little-endian level. The expected bytes are therefore the
    // same header with each field turned, which shows that the image switch decides the order.
    LevelBytes big;
    big.little = false;
    big.Header(2, 7, 0, "", 0);
    EXPECT_EQ(ReadFile("image.zbl"), big.bytes);
}

TEST_F(ZBLevelTest, EveryBackgroundPieceChecksWithItsRotationAndSize) {
    const char* const classes[] = {"ZBWiiCaribbeanPillar", "ZBWiiCaribbeanPlank", "ZBWiiCrystalPillar",
                                   "ZBWiiCrystalPlank",    "ZBWiiDesertPillar",   "ZBWiiDesertPlank",
                                   "ZBWiiGreenLandPillar", "ZBWiiGreenLandPlank", "ZBWiiIcePillar",
                                   "ZBWiiIcePlank",        "ZBWiiLavaPillar",     "ZBWiiLavaPlank",
                                   "ZBWiiSpacePillar",     "ZBWiiSpacePlank",     "ZBWiiSpacePlank2",
                                   "ZBWiiSpacePlank3"};
    std::string parts;
    // Grows by 3 before each use, so the sixteen pieces stand at x = 3, 6 and so on up to 48, and
    // no two of them share a cell.
    int x = 0;
    // The rest holds three 16-bit words, low byte first. 0200 is the rotation step 2, 1400 is 20
    // and 1e00 is 30; the sizes are in tenths, which gives 2.0 and 3.0.
    for (const char* name : classes) {
        if (!parts.empty()) parts += ", ";
        // Rotation step 2, 2.0 wide, 3.0 high.
        parts += std::string("{\"class\": \"") + name + "\", \"cell\": [" + std::to_string(x += 3) +
                 ", 10], \"flags\": 4, \"rest\": \"020014001e00\"}";
    }
    WriteFile("walls.json", "{\"theme\": 7, \"parts\": [" + parts + "]}");
    ASSERT_EQ(m_Session.Build(PathOf("walls.json"), false, PathOf("walls.zbl")), 0)
        << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
    FILE* out = tmpfile();
    EXPECT_EQ(m_Session.Check(PathOf("walls.zbl"), false, out), 0)
        << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
    fclose(out);
}

TEST_F(ZBLevelTest, CheckImportsAndExportsAgainNamingWhatFails) {
    // Two logic wires, a class the game has: the first one's input end
    // joins the second one's output end.
    const std::string wire = "{\"class\": \"ZBWiiLogicWire\", \"cell\": [1, 2], \"flags\": 4, \"rest\": ";
    struct Case {
        const char* what;
        std::string parts;
        int result;
        const wchar_t* logged;
    };
    // A connection word has the partner's record in its low byte and the partner's slot in its
    // high byte. In the file's order 0100 is record 1, slot 0, and 0101 is record 1, slot 1, which
    // the partner refuses; ffff is no connection. A rest one byte too long stops the import at
    // that record, so only 1 of the 2 parts counts as read.
    const Case cases[] = {
        {"a sound level", wire + "\"0100\"}, " + wire + "\"ffff\"}", 0, L""},
        {"a refused connection", wire + "\"0101\"}, " + wire + "\"ffff\"}", 1,
         L"connection of slot 1 to slot 1 refused"},
        {"a record one byte too long", wire + "\"010000\"}, " + wire + "\"ffff\"}", 1,
         L"record 0 does not end at its marker; 1 of 2 parts are read"},
        {"an id without a class", wire + "\"ffff\"}, {\"id\": 200, \"cell\": [0, 0]}", 1,
         L"record 1: type id 200 names no class"},
    };
    // The words are raw bytes in the JSON: an image holds them big-endian.
    const Case imageCase = {"a sound image", wire + "\"0001\"}, " + wire + "\"ffff\"}", 0, L""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second round is an image only for the sound case. A failing case has a nonzero
        // result, so both of its rounds run as a file, with the same expectations.
        for (bool image : {false, c.result == 0}) {
            const std::string parts = image ? imageCase.parts : c.parts;
            WriteFile("level.json", "{\"parts\": [" + parts + "]}");
            // Build succeeds for the bad cases too: it copies a raw rest as it stands. The wrong
            // connection, the extra byte and the id without a class come to light only when Check
            // imports the parts.
            ASSERT_EQ(m_Session.Build(PathOf("level.json"), image, PathOf("level.zbl")), 0);
            m_Session.GetLog().Clear();
            FILE* out = tmpfile();
            EXPECT_EQ(m_Session.Check(PathOf("level.zbl"), image, out), c.result);
            std::string text;
            rewind(out);
            for (int ch; (ch = fgetc(out)) != EOF;) text += static_cast<char>(ch);
            fclose(out);
            const std::wstring& log = m_Session.GetLog().GetText();
            // For a failing case only the word "problems" is asked for here; the cause is looked
            // for in the log. A sound case has to match the full count line.
            EXPECT_NE(text.find(c.result ? "problems" : "2 records, 2 parts read, 0 problems"), std::string::npos)
                << text << std::string(log.begin(), log.end()) << (image ? "image" : "file");
            EXPECT_TRUE(Logged(c.logged));
        }
    }
}

TEST_F(ZBLevelTest, SolveMergesASolutionAndRefusesWhatThePlayerCouldNotBuild) {
    // A zone wired to a level end, fixed; one tennis ball in the bin. In the
    // solved level the solution's parts follow the three fixed ones.
    auto record = [](const std::string& cls, int x, int y, int flags, const std::string& rest) {
        // Returns one whole JSON object, braces included, so the cases can join records with
        // commas. The order of joining matters: a connection word names a record by its place in
        // the array.
        return "{\"class\": \"" + cls + "\", \"cell\": [" + std::to_string(x) + ", " + std::to_string(y) +
               "], \"flags\": " + std::to_string(flags) + ", \"rest\": \"" + rest + "\"}";
    };
    const std::string zone = record("ZBWiiLogicTrigger", 32, 8, 0, "00000000400000803f0100010100ffff");
    // 0200 is record 2, slot 0. The wire therefore points at the level end, which stands third in
    // the parts, and moving a record in the list would break that link.
    const std::string wire = record("ZBWiiLogicWire", 0, 0, 0, "0200");
    const std::string end = record("ZBWiiLogicLevelEnd", 44, 8, 0, "000000");
    // Flag bit 0 marks a part of the bin: the ball has 5, while the zone, the wire and the end
    // have 0 and are fixed.
    const std::string ball = record("ZBWiiTennisBall", 8, 40, 5, "300000ffff");
    const std::string sound = "{\"theme\": 4, \"parts\": [" + zone + ", " + wire + ", " + end + ", " + ball + "]}";
    // The solution's ball has flags 4, without the bin bit. The merge has to set that bit, since
    // the solved level is expected to hold the same ball with flags 5.
    auto placed = [&](int x, int y) { return record("ZBWiiTennisBall", x, y, 4, "300000ffff"); };
    struct Case {
        const char* what;
        std::string level;
        std::string solution;
        const char* logged;  // empty: solved
    };
    // A cell becomes a position as (x - 32) / 4 and y / 4, so [1, 24] lies at (-7.75, 6), [32, 47]
    // at (0, 11.75) and [63, 8] at (7.75, 2). In the connection cases 0700 names record 7 of a
    // level that has four, 0209 names slot 9 of record 2, and 0000 names slot 0 of the zone, which
    // the game refuses.
    const Case cases[] = {
        {"a sound level and solution", sound, "{\"parts\": [" + placed(32, 24) + "]}", ""},
        {"an id without a class", "{\"parts\": [" + zone + ", " + wire + ", " + end + ", {\"id\": 200, \"cell\": [1, 1]}]}",
         "{\"parts\": []}", "level.json: parts[3].class: type id 200 names no class"},
        {"a bin part before a fixed part", "{\"parts\": [" + zone + ", " + ball + ", " + end + "]}", "{\"parts\": []}",
         "level.json: parts[2].flags: a fixed part after the bin's first part parts[1]"},
        {"more of a class than the bin holds", sound,
         "{\"parts\": [" + placed(32, 24) + ", " + placed(36, 24) + "]}",
         "solution.json: parts[1].class: ZBWiiTennisBall: the bin of"},
        {"a class the bin does not hold",
         sound, "{\"parts\": [" + record("ZBWiiSuperBall", 32, 24, 1, "000000ffff") + "]}",
         "solution.json: parts[0].class: ZBWiiSuperBall: the bin of"},
        {"left of the area", sound, "{\"parts\": [" + placed(1, 24) + "]}",
         "solution.json: parts[0].cell: [1, 24] puts the part at (-7.75, 6), outside the level's area"},
        {"above the area", sound, "{\"parts\": [" + placed(32, 47) + "]}",
         "solution.json: parts[0].cell: [32, 47] puts the part at (0, 11.75), outside"},
        {"a fixed part outside the area", "{\"parts\": [" + record("ZBWiiLogicTrigger", 63, 8, 0, "00000000400000803f0100010100ffff") +
         ", " + wire + ", " + end + ", " + ball + "]}", "{\"parts\": []}",
         "level.json: parts[0].cell: [63, 8] puts the part at (7.75, 2)"},
        {"two parts in one cell", sound, "{\"parts\": [" + placed(44, 8) + "]}",
         "solution.json: parts[0].cell: [44, 8] is also the cell of "},
        {"a connection to a record the level does not hold",
         "{\"parts\": [" + zone + ", " + record("ZBWiiLogicWire", 0, 0, 0, "0700") + ", " + end + ", " + ball + "]}",
         "{\"parts\": []}", "level.json: parts[1].rest: the connection of slot 1 names record 7, which the level does not hold"},
        {"a connection to a slot the partner does not have",
         "{\"parts\": [" + zone + ", " + record("ZBWiiLogicWire", 0, 0, 0, "0209") + ", " + end + ", " + ball + "]}",
         "{\"parts\": []}", "level.json: parts[1].rest: the connection of slot 1 names slot 9 of "},
        {"a connection the game refuses",
         "{\"parts\": [" + zone + ", " + record("ZBWiiLogicWire", 0, 0, 0, "0000") + ", " + end + ", " + ball + "]}",
         "{\"parts\": []}", "level.json: parts[1].rest: the connection of slot 1 to slot 0 of "},
        {"a solution with a level's key", sound, "{\"theme\": 2, \"parts\": []}",
         "solution.json: theme: not a key of a solution"},
        {"a level that is no level", "{\"parts\": [{\"class\": \"ZBWiiTennisBall\", \"cell\": [300, 1]}]}",
         "{\"parts\": []}", "level.json: parts[0].cell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("level.json", c.level);
        WriteFile("solution.json", c.solution);
        std::error_code ignored;
        // Both outputs are removed before each case. The first case writes them, and left in place
        // they would make the later checks that nothing was written fail.
        fs::remove(PathOf("solved.zbl"), ignored);
        fs::remove(PathOf("start.zbl"), ignored);
        m_Session.GetLog().Clear();
        FILE* out = tmpfile();
        const int result =
            m_Session.Solve(PathOf("level.json"), PathOf("solution.json"), PathOf("solved.zbl"), PathOf("start.zbl"), out);
        std::string text;
        rewind(out);
        for (int ch; (ch = fgetc(out)) != EOF;) text += static_cast<char>(ch);
        fclose(out);
        const std::wstring& log = m_Session.GetLog().GetText();
        const std::string logText(log.begin(), log.end());
        if (!*c.logged) {
            EXPECT_EQ(result, 0) << logText;
            EXPECT_NE(text.find("level.json: 3 fixed parts, 1 in the bin, 1 in the solution, 0 bonus objects"),
                      std::string::npos)
                << text;
            // The solved level: the fixed parts, then the placed ball, loose.
            ZBLevelFile solved, start;
            std::string error;
            std::string bytes = ReadFile("solved.zbl");
            ASSERT_TRUE(solved.Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), true, error, nullptr)) << error;
            bytes = ReadFile("start.zbl");
            ASSERT_TRUE(start.Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), true, error, nullptr)) << error;
            // Three fixed parts and the one placed by the solution. The bin's own ball is in
            // neither output: the solved level has its placed copy as the fourth record, and the
            // start level has the three fixed parts alone.
            ASSERT_EQ(solved.records.size(), 4u);
            EXPECT_EQ(solved.records[3].x, 32u);
            EXPECT_EQ(solved.records[3].y, 24u);
            EXPECT_EQ(solved.records[3].flags, 5u);
            EXPECT_EQ(start.records.size(), 3u);
            // A solution may not carry a theme, so the 4 in both outputs can only have come from
            // the level's description.
            EXPECT_EQ(solved.header.theme, 4u);
            EXPECT_EQ(start.header.theme, 4u);
        } else {
            EXPECT_EQ(result, 1);
            // Each expected text begins with a file name, so PathOf turns it into the full path
            // followed by the message. The check thus covers which of the two files is blamed as
            // well as the key.
            EXPECT_NE(logText.find(PathOf(c.logged)), std::string::npos) << logText;
            EXPECT_FALSE(fs::exists(PathOf("solved.zbl")));
            EXPECT_FALSE(fs::exists(PathOf("start.zbl")));
        }
    }
    // An output that is a source is refused before anything is read.
    m_Session.GetLog().Clear();
    // The solved level is to be written over the level's own description. The refusal comes before
    // anything is printed, so no stream is passed.
    EXPECT_EQ(m_Session.Solve(PathOf("level.json"), PathOf("solution.json"), PathOf("level.json"), PathOf("start.zbl"),
                              nullptr),
              1);
    EXPECT_TRUE(Logged(L"is one of the sources; nothing is written"));
}

TEST_F(ZBLevelTest, SolveTakesAPartThatMakesAPartOfItsOwnAsOneRecord) {
    // The cannon makes its ball when it comes into the level; the ball has no
    // record, so the records still name the parts in order: the cannon's
    // wire to the level end is checked against the cannon, the bin's candle
    // is the record after it.
    const std::string level =
        "{\"theme\": 4, \"parts\": ["
        "{\"class\": \"ZBWiiLogicLevelEnd\", \"cell\": [60, 44], \"rest\": \"000000\"},"
        "{\"class\": \"ZBWiiLogicWire\", \"cell\": [0, 0], \"flags\": 4, \"rest\": \"0000\"},"
        "{\"class\": \"ZBWiiCannon\", \"cell\": [12, 10], \"flags\": 4, "
        "\"rest\": \"400000000000000100010100ffffffff\"},"
        "{\"class\": \"ZBWiiCandle\", \"cell\": [52, 40], \"flags\": 5, \"rest\": \"000040010000ffffffff\"}]}";
    // The records count from 0: level end, wire, cannon, candle. The wire's 0000 names slot 0 of
    // the level end, and the cannon's word 0100 names record 1, the wire. If the ball made by the
    // cannon were counted as a record, the parts after the cannon would be off by one.
    WriteFile("level.json", level);
    WriteFile("solution.json",
              "{\"parts\": [{\"class\": \"ZBWiiCandle\", \"cell\": [8, 10], \"flags\": 5, "
              "\"rest\": \"000040010000ffffffff\"}]}");
    FILE* out = tmpfile();
    const int result =
        m_Session.Solve(PathOf("level.json"), PathOf("solution.json"), PathOf("solved.zbl"), PathOf("start.zbl"), out);
    std::string text;
    rewind(out);
    for (int ch; (ch = fgetc(out)) != EOF;) text += static_cast<char>(ch);
    fclose(out);
    const std::wstring& log = m_Session.GetLog().GetText();
    EXPECT_EQ(result, 0) << std::string(log.begin(), log.end());
    EXPECT_NE(text.find("level.json: 3 fixed parts, 1 in the bin, 1 in the solution, 0 bonus objects"),
              std::string::npos)
        << text;
    // A wire word naming the candle's slot instead is refused as before.
    WriteFile("level.json", std::string(level).replace(level.find("0100ffffffff"), 4, "0300"));
    // The search finds the cannon's word 0100, and only those four digits are replaced. 0300 names
    // record 3, the candle, in place of the wire. If the cannon's rest is ever changed so that the
    // text is no longer found, replace throws instead of testing an unchanged level.
    m_Session.GetLog().Clear();
    EXPECT_EQ(m_Session.Solve(PathOf("level.json"), PathOf("solution.json"), PathOf("solved.zbl"), PathOf("start.zbl"),
                              nullptr),
              1);
}

// The monster truck makes its rope slot and its two outputs only once its
// model has loaded: its record holds the two outputs' words, and it reads
// as the game reads it only with the truck's storage at hand. A disc folder
// without it, with a damaged copy or none at all fails the check, naming
// the part, and never crashes.
TEST(ZBLevelDiscTest, APartWhoseSlotsComeWithItsModelIsReadOnlyWithItsStorage) {
    namespace fs = std::filesystem;
    // A plain TEST with its own folder, because every case needs a session on a different disc
    // folder, while the fixture's session is tied to the build's disc.
    std::string pattern = (fs::temp_directory_path() / "zblevel_disc_XXXXXX").native();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path built = fs::path(ORVIX_DISC_DIR);
    const fs::path storage = built / "Parts" / "monstertruck.ovs";
    std::ifstream in(storage, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing storage reads as an empty string. Without this stop the cut and the overwritten
    // copies would be empty as well, and their cases would say nothing about damage.
    ASSERT_GT(bytes.size(), 1000u) << "the build made no " << storage;
    // Disc folders: none, empty, the truck's storage cut short, and one whose
    // objects' bytes (past the header) are overwritten.
    fs::create_directories(dir / "empty");
    for (const char* name : {"short", "scrambled"}) fs::create_directories(dir / name / "Parts");
    {
        // The inner block closes the stream before any session runs, so the half copy is complete
        // on disk when it is loaded.
        std::ofstream out(dir / "short" / "Parts" / "monstertruck.ovs", std::ios::binary);
        out << bytes.substr(0, bytes.size() / 2);
    }
    {
        std::string scrambled = bytes;
        // Every seventh byte from 64 on is overwritten. The first 64 bytes stay as they were, so
        // the damage lies in the contents and not at the start. The length is unchanged too, which
        // sets this case apart from the one that is cut short.
        for (size_t k = 64; k < scrambled.size(); k += 7) scrambled[k] = char(0xA5);
        std::ofstream out(dir / "scrambled" / "Parts" / "monstertruck.ovs", std::ios::binary);
        out << scrambled;
    }
    // The tail: turn, colour and players, flip, engine, an empty logic block.
    const std::string tail = "0000040000000000000000000000";
    // The tail is 14 bytes. "ffffffff" adds the words of two outputs without a connection, and the
    // empty string makes a record that ends right after the tail.
    auto level = [&](const std::string& words) {
        return "{\"parts\": [{\"class\": \"ZBWiiMonsterTruck\", \"cell\": [32, 8], \"flags\": 4, \"rest\": \"" + tail +
               words + "\"}]}";
    };
    {
        std::ofstream(dir / "words.json") << level("ffffffff");
        std::ofstream(dir / "nowords.json") << level("");
    }
    struct Case {
        const char* what;
        fs::path disc;
        int writtenSlots;    // of a truck made in the session
        int withWords;       // check's result on the record with the two words
        int withoutWords;    // ... and on the record without them
        const char* logged;  // in the log of the check with the words
    };
    // With the model loaded the truck has two written slots, so the record with both words fits
    // and the one without them fails. On the other disc folders both records fail, because the
    // truck has no model there, whatever its record holds.
    const Case cases[] = {
        {"the build's disc", built, 2, 0, 1, "1 records, 1 parts read, 0 problems"},
        {"no storage", dir / "empty", 0, 1, 1,
         "record 0: ZBWiiMonsterTruck has no model (its storage is missing from the disc folder "},
        {"a storage cut short", dir / "short", 0, 1, 1, "record 0: ZBWiiMonsterTruck has no model"},
        {"a damaged storage", dir / "scrambled", 0, 1, 1, "record 0: ZBWiiMonsterTruck has no model"},
        {"no disc folder", dir / "missing", 0, 1, 1,
         "record 0: ZBWiiMonsterTruck has no model (the disc folder " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The session has to exist before the truck is made: the truck takes its model from the
        // session's disc folder, and the number of its slots depends on that.
        ZBLevelSession session(nullptr, c.disc.string());
        FObject* object = FObject::StaticConstructObject(ZBWiiMonsterTruck::StaticGetClass(), nullptr, FName::NONE,
                                                         FName::NONE, 0);
        ASSERT_NE(object, nullptr);
        ZBWiiMonsterTruck* truck = static_cast<ZBWiiMonsterTruck*>(object);
        int written = 0;
        // Counts only the slots that have a word in the record. The comparison with 2 or 0 ties
        // that count to the two words in the level text.
        for (int j = 0; j < truck->GetConnectSlotCount(); j++) written += truck->IsSlotWritten(j) ? 1 : 0;
        EXPECT_EQ(written, c.writtenSlots);
        truck->Release();
        int results[2] = {-1, -1};
        std::string logs[2];
        for (int k = 0; k < 2; k++) {
            const fs::path json = dir / (k == 0 ? "words.json" : "nowords.json");
            const fs::path zbl = dir / (k == 0 ? "words.zbl" : "nowords.zbl");
            // Build works on every disc folder, even a missing one, since the rest is given as raw
            // bytes. Only Check needs the model.
            ASSERT_EQ(session.Build(json.string(), false, zbl.string()), 0);
            session.GetLog().Clear();
            FILE* out = tmpfile();
            results[k] = session.Check(zbl.string(), false, out);
            rewind(out);
            for (int ch; (ch = fgetc(out)) != EOF;) logs[k] += static_cast<char>(ch);
            fclose(out);
            const std::wstring& log = session.GetLog().GetText();
            // Puts the printed text and the log into one string, because the expected text of the
            // good disc is the printed count line while that of the others is a logged message.
            logs[k] += std::string(log.begin(), log.end());
        }
        EXPECT_EQ(results[0], c.withWords) << logs[0];
        EXPECT_EQ(results[1], c.withoutWords) << logs[1];
        EXPECT_NE(logs[0].find(c.logged), std::string::npos) << logs[0];
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// Verify takes many levels in one run: each dumped, built again and checked;
// a level that fails is named and the others are still verified.
TEST_F(ZBLevelTest, VerifyTakesEachLevelApartAndChecksItNamingThoseThatFail) {
    const std::string wire = "{\"class\": \"ZBWiiLogicWire\", \"cell\": [1, 2], \"flags\": 4, \"rest\": ";
    const std::pair<const char*, std::string> levels[] = {
        {"joined.zbl", wire + "\"0100\"}, " + wire + "\"ffff\"}"},
        {"named.zbl", "{\"class\": \"ZBWiiLogicWire\", \"cell\": [3, 3], \"flags\": 4, \"settings\": {}}"},
        {"refused.zbl", wire + "\"0101\"}, " + wire + "\"ffff\"}"},
    };
    for (const auto& level : levels) {
        // All three levels are built here, including the one with the refused connection. Build
        // does not try connections, so that level fails only in Verify.
        WriteFile("level.json", "{\"parts\": [" + level.second + "]}");
        ASSERT_EQ(m_Session.Build(PathOf("level.json"), false, PathOf(level.first)), 0)
            << level.first << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
    }
    // Clears the log before each run, so the zero error count and the messages checked below
    // belong to that run alone.
    auto verify = [&](const std::vector<std::string>& names, int* result) {
        std::vector<std::string> paths;
        for (const std::string& name : names) paths.push_back(PathOf(name));
        m_Session.GetLog().Clear();
        FILE* out = tmpfile();
        *result = m_Session.Verify(paths, out);
        std::string text;
        rewind(out);
        for (int ch; (ch = fgetc(out)) != EOF;) text += static_cast<char>(ch);
        fclose(out);
        return text;
    };
    int result = -1;
    // joined.zbl is given twice and counts twice: the summary goes by the paths passed, not by
    // different files.
    std::string text = verify({"joined.zbl", "named.zbl", "joined.zbl"}, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(text.find("named.zbl: 1 records, 1 parts read, 0 problems\n"), std::string::npos)
        << text << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
    // The leading line break makes the summary start a line, so a longer number such as 13 levels
    // could not match.
    EXPECT_NE(text.find("\n3 levels: same bytes, checked\n"), std::string::npos) << text;
    EXPECT_EQ(m_Session.GetLog().GetErrorCount(), 0);

    // The good level stands last, after one that fails in the check and one that cannot be read.
    // Its own count line in the output shows that the run went on past both failures.
    text = verify({"refused.zbl", "missing.zbl", "joined.zbl"}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_NE(text.find("\n2 of 3 levels failed\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("same bytes, checked"), std::string::npos) << text;
    EXPECT_NE(text.find("joined.zbl: 2 records, 2 parts read, 0 problems"), std::string::npos) << text;
    EXPECT_TRUE(Logged(L"refused.zbl: ")) << std::string(m_Session.GetLog().GetText().begin(), m_Session.GetLog().GetText().end());
    EXPECT_TRUE(Logged(L"connection of slot 1 to slot 1 refused"));
    EXPECT_TRUE(Logged(L"missing.zbl"));
}

TEST(ZBLevelCommandTest, HelpVersionAndWrongArguments) {
    struct Case {
        std::vector<std::string> args;
        int result;
        const char* out;  // in the standard output
        const char* err;  // in the error stream
    };
    // The results fall into three groups: 0 for success, 1 when the arguments are well formed but
    // a file fails, 2 for wrong arguments. An empty expected text matches any output. The
    // /nonexistent cases show that a known command with a correct count gets as far as opening the
    // file.
    const Case cases[] = {
        {{"--help"}, 0, "usage: zblevel [--disc DIR] COMMAND", ""},
        {{"-h"}, 0, "usage: zblevel [--disc DIR] COMMAND", ""},
        {{"--version"}, 0, "zblevel: ", ""},
        {{}, 2, "", "zblevel: no command given\nusage: zblevel"},
        {{"list", "a"}, 2, "", "zblevel: unknown command \"list\""},
        {{"show"}, 2, "", "wrong number of arguments for \"show\""},
        {{"dump", "a", "b", "c"}, 2, "", "wrong number of arguments for \"dump\""},
        {{"verify"}, 2, "", "wrong number of arguments for \"verify\""},
        {{"build", "a.json"}, 2, "", "wrong number of arguments for \"build\""},
        {{"build", "a.json", "a.zbl", "b.json"}, 2, "", "wrong number of arguments for \"build\""},
        {{"solve", "a", "b", "c", "d", "e"}, 2, "", "wrong number of arguments for \"solve\""},
        {{"verify", "--image", "a"}, 2, "", "wrong number of arguments for \"verify\""},
        {{"show", "--fast", "a"}, 2, "", "wrong number of arguments"},
        {{"build", "a", "--image"}, 2, "", "unknown switch \"--image\""},
        {{"check", "a", "--disc"}, 2, "", "zblevel: --disc needs a folder\nusage: zblevel"},
        {{"--disc", "d", "--disc", "e", "check", "a"}, 2, "", "zblevel: --disc is given twice"},
        {{"--disc", "/nonexistent/disc", "show", "/nonexistent/level.zbl"}, 1, "", "zblevel: /nonexistent/level.zbl"},
        {{"show", "/nonexistent/level.zbl"}, 1, "", "zblevel: /nonexistent/level.zbl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        FILE* out = tmpfile();
        FILE* err = tmpfile();
        // The arguments start with the command or a switch; the program's name is not among them.
        EXPECT_EQ(ZBLevelSession::RunCommand(c.args, out, err), c.result);
        // Also closes the stream, so it can be called just once for each of the two.
        auto read = [](FILE* f) {
            std::string text;
            rewind(f);
            for (int ch; (ch = fgetc(f)) != EOF;) text += static_cast<char>(ch);
            fclose(f);
            return text;
        };
        const std::string outText = read(out), errText = read(err);
        EXPECT_NE(outText.find(c.out), std::string::npos) << outText;
        EXPECT_NE(errText.find(c.err), std::string::npos) << errText;
        if (c.result == 0) {
            // Help and version go to the standard output, so the error stream has to stay empty on
            // success.
            EXPECT_EQ(errText, "");
        }
    }
}

// Several groups in one run: an output that is another group's source, or an
// output named twice (by another spelling too), writes nothing at all.
TEST(ZBLevelCommandTest, BuildAndSolveGroupsRefuseAnOutputThatIsAnotherGroupsFileBeforeWritingAny) {
    const fs::path dir = fs::path(testing::TempDir()) / "zblevel-pairs";
    // The folder has a fixed name, so files of an earlier run may still be in it. A leftover
    // new.zbl would fail the check that nothing was written.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string level = (dir / "level.json").string(), other = (dir / "other.json").string();
    // Two spellings of one path, and the file does not exist yet. Asking the file system whether
    // both are the same file cannot find the clash, so the paths themselves have to be compared in
    // a normal form.
    const std::string fresh = (dir / "new.zbl").string(), again = (dir / "." / "new.zbl").string();
    const std::string levelText = "{\"name\": \"One\", \"description\": \"\", \"parts\": []}";
    const std::string otherText = "{\"name\": \"Two\", \"description\": \"\", \"parts\": []}";
    auto write = [](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        std::vector<std::string> args;
        const char* logged;
    };
    // Build takes pairs of a source and an output, solve takes groups of level, solution, solved
    // level and start level. In the first case the second pair writes to the first pair's source;
    // in the second case the first pair writes to a source that the second has yet to read.
    // Checking each group just before its turn would miss the first until new.zbl was already
    // written.
    const Case cases[] = {
        {{"build", level, fresh, other, level}, "is also the source"},
        {{"build", level, other, other, fresh}, "is also the source"},
        {{"build", level, fresh, other, again}, "is named twice"},
        // Groups of four: a later group's start level written over the
        // first group's level description.
        {{"solve", level, other, fresh, (dir / "start.zbl").string(), level, other, (dir / "b.zbl").string(), level},
         "is also the source"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2] + " " + c.args[4]);
        // The sources are written afresh for every case, so one that wrongly overwrites a source
        // does not spoil the cases after it.
        write(level, levelText);
        write(other, otherText);
        FILE* out = tmpfile();
        FILE* err = tmpfile();
        EXPECT_EQ(ZBLevelSession::RunCommand(c.args, out, err), 1);
        std::string errText;
        rewind(err);
        for (int ch; (ch = fgetc(err)) != EOF;) errText += static_cast<char>(ch);
        fclose(out);
        fclose(err);
        EXPECT_NE(errText.find(c.logged), std::string::npos) << errText;
        EXPECT_EQ(read(level), levelText);
        EXPECT_EQ(read(other), otherText);
        // The first output of some cases is correct in itself. Its absence shows that all the
        // groups are compared before the first one is carried out.
        EXPECT_FALSE(fs::exists(fresh));
    }
    // Told apart, both pairs are written.
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    // Uses the same sources and the same first output as the refused pairs and changes only the
    // last name, so the clash of names alone was the cause of the refusals.
    EXPECT_EQ(ZBLevelSession::RunCommand({"build", level, fresh, other, (dir / "two.zbl").string()}, out, err), 0);
    fclose(out);
    fclose(err);
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(dir / "two.zbl"));
    fs::remove_all(dir);
}

}  // namespace zbleveltest
