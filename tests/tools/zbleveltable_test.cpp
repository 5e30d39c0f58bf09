// The levels table of the levels tool: each single-player level's name,
// chapter, bin, solution and times, written between a document's marker
// lines and nowhere else; the check that fails on a stale table and names
// the command; sources and documents at fault refused with nothing written.
// The multiplayer levels table likewise: each level's set, chapter, ranking,
// parts and rounds, in the profile's order of the sets, between its own
// marker lines.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/zblevelsession.h"
#include "tools/zbleveltable.h"

namespace zbleveltabletest {

namespace fs = std::filesystem;

// Two levels: c1/00 with two tennis balls and a wire in its bin, c2/03
// with a bowling ball; the figures of sections 00 and 13.
const char* const kExpectedTable =
    "| chapter | level | name | theme | bin | solution | perfect time | bonus time |\n"
    "|---|---|---|---|---|---|---|---|\n"
    "| 1 | 00 | Drop & Roll | green land (4) | LogicWire, TennisBall (2) | LogicWire, TennisBall | 2 s | 7 s |\n"
    "| 2 | 03 | Pipe \\| Dream | ice (5) | BowlingBall | BowlingBall | 1 s | 6 s |\n";

// Fixture that gives each test its own temporary folder with a copy of the level sources, so a
// test may edit, add or remove files freely. All commands of one test go through the one
// m_Session, whose log piles up across calls; a test clears it before it looks for a message that
// an earlier call could already have left there.
class ZBLevelTableTest : public ::testing::Test {
protected:
    ZBLevelTableTest() : m_Session(nullptr) {
        std::string pattern = (fs::temp_directory_path() / "zbleveltable_test_XXXXXX").native();
        // mkdtemp writes the folder's real name over the six X's in place, so pattern holds the
        // final path afterwards. A fatal gtest assertion cannot be used in a constructor, and
        // going on without a folder would leave m_Dir empty, hence the abort.
        if (!mkdtemp(pattern.data())) abort();
        m_Dir = pattern;
        fs::copy(fs::path(ORVIX_SOURCE_DIR) / "tests/tools/levels/table", m_Dir / "levels", fs::copy_options::recursive);
        // The figures move out of the copied levels folder to stand beside it, since the command
        // takes the folder and the figures file as two separate paths.
        fs::rename(m_Dir / "levels/levels.ini", m_Dir / "levels.ini");
    }
    ~ZBLevelTableTest() override {
        // The overload with an error code reports a failed removal instead of throwing; a throw
        // out of a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }
    // The same text is passed to the commands and built into the expected messages, so both must
    // come from here to compare equal.
    std::string PathOf(const std::string& name) const { return (m_Dir / name).string(); }
    void WriteFile(const std::string& name, const std::string& bytes) const {
        // Binary mode keeps "\r\n" and "\n" exactly as given, and opening the stream empties an
        // existing file. The stream closes when the method returns, so a command run afterwards
        // finds all the bytes on disk.
        std::ofstream out(m_Dir / name, std::ios::binary);
        out << bytes;
    }
    std::string ReadFile(const std::string& name) const {
        // A file that cannot be opened reads as an empty string, not as a failure.
        std::ifstream in(m_Dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Replaces the first occurrence of a text in a file.
    void Edit(const std::string& name, const std::string& from, const std::string& to) const {
        std::string text = ReadFile(name);
        const size_t at = text.find(from);
        // Guards against an edit that changes nothing, which would let a case run on intact
        // sources. The assertion leaves only Edit, not the calling test, so the caller's own
        // checks still run.
        ASSERT_NE(at, std::string::npos) << from;
        // Only the first occurrence changes: with several parts of one class in a level, one of
        // them gets the new class and the counts in the table shift by one.
        WriteFile(name, text.replace(at, from.size(), to));
    }
    // The command on the fixture's levels and figures; *printed gets what
    // it printed.
    int Table(const std::string& document, bool check, std::string* printed = nullptr) {
        return Printing(printed, [&](FILE* out) {
            return m_Session.Table(PathOf("levels"), PathOf("levels.ini"), PathOf(document), check, out);
        });
    }
    // What run returns; *printed gets what it printed to its stream.
    template <class Run>
    static int Printing(std::string* printed, Run run) {
        FILE* out = tmpfile();
        const int result = run(out);
        std::string text;
        // A stream that was just written must be repositioned before it is read; rewind does that
        // and starts the reading at the first byte.
        rewind(out);
        // The character is kept in an int so that a byte of 0xFF is not mistaken for EOF.
        for (int c; (c = fgetc(out)) != EOF;) text += static_cast<char>(c);
        fclose(out);
        // The text replaces what *printed held, so one string can serve several calls in a row
        // without a match left over from an earlier one.
        if (printed) *printed = text;
        return result;
    }
    std::string Logged() {
        // Each wide character is cut down to one char, which is enough for the plain ASCII reasons
        // the tests look for. The result is everything logged since the last Clear, not just the
        // last call's messages.
        const std::wstring& text = m_Session.GetLog().GetText();
        return std::string(text.begin(), text.end());
    }

    // A change made in a source: from -> to in file (to null: the file
    // removed), and the reason the command gives.
    struct SourceFault {
        const char* what;
        // Relative to the test's folder, as PathOf and Edit take it.
        const char* file;
        // A null here is what makes ExpectRefused remove the file; to is not looked at then.
        // ExpectStale has no such branch, so its cases need both texts.
        const char* from;
        const char* to;
        // Searched for as a part of the log, so it may be just the telling piece of a longer
        // message.
        const char* reason;
    };
    // Each fault in turn, the source restored after it: run (without and
    // with the check) fails with the reason, README.md (document) untouched.
    template <size_t N, class Run>
    void ExpectRefused(const SourceFault (&faults)[N], const std::string& document, Run run) {
        for (const SourceFault& c : faults) {
            SCOPED_TRACE(c.what);
            // Written anew for each case, so a document changed by one failing case does not spoil
            // the comparison in the next.
            WriteFile("README.md", document);
            // Taken before the change because a removed file can only be made again from this
            // copy.
            const std::string before = ReadFile(c.file);
            if (c.from) {
                Edit(c.file, c.from, c.to);
            } else {
                fs::remove(m_Dir / c.file);
            }
            for (bool check : {false, true}) {
                // Without this the reason logged by the first run would also satisfy the second
                // one, and a silent failure of the check would go unnoticed.
                m_Session.GetLog().Clear();
                EXPECT_EQ(run(check), 1);
                EXPECT_NE(Logged().find(c.reason), std::string::npos) << Logged();
                EXPECT_EQ(ReadFile("README.md"), document);
            }
            WriteFile(c.file, before);
        }
    }
    // Each change in turn, the source restored after it: the check (run)
    // fails naming the table, the line the sources give now (the reason)
    // and the command that makes it again; README.md (document) untouched.
    template <size_t N, class Run>
    void ExpectStale(const SourceFault (&changes)[N], const std::string& document, const std::string& table,
                     const std::string& command, Run run) {
        // Unlike ExpectRefused, this does not write README.md: the caller must have stored
        // document there beforehand. Since run only checks, that one copy has to last through
        // every case.
        for (const SourceFault& c : changes) {
            SCOPED_TRACE(c.what);
            const std::string before = ReadFile(c.file);
            Edit(c.file, c.from, c.to);
            m_Session.GetLog().Clear();
            EXPECT_EQ(run(), 1);
            EXPECT_EQ(ReadFile("README.md"), document);
            const std::string logged = Logged();
            // The three searches need not hit one line of the log; they make sure that the table,
            // the new row and the full command all appear somewhere in it.
            EXPECT_NE(logged.find("the " + table + " differs from the levels' sources"), std::string::npos) << logged;
            EXPECT_NE(logged.find(c.reason), std::string::npos) << logged;
            EXPECT_NE(logged.find("make it again with: " + command), std::string::npos) << logged;
            // The next case must differ from the table by its own change alone, otherwise the
            // reason found could belong to the earlier one.
            WriteFile(c.file, before);
        }
    }

    // Builds a document around the given table text. The text must be empty or end in a line
    // break, since the end marker follows it directly and counts only as a line of its own. The
    // closing text contains a "|" to show that such a character outside the markers is left alone.
    static std::string Document(const std::string& between) {
        return std::string("# Levels\n\nSome text.\n") + ZBLevelTable::kBeginMarker + "\n" + between +
               ZBLevelTable::kEndMarker + "\n\nMore text after | the table.\n";
    }

    // The test's own folder; the constructor fills it and the destructor deletes it with
    // everything in it.
    fs::path m_Dir;
    ZBLevelSession m_Session;
};

// Runs the command over a stale table, then over its own result, then over an empty table.
// Comparing the whole document each time shows both that the rows are right and that the text
// around the markers did not move.
TEST_F(ZBLevelTableTest, WritesEachLevelsKindsAndTimesBetweenTheMarkersOnly) {
    // Passed over: a folder that is no chapter, a file that is no level.
    fs::create_directories(m_Dir / "levels/mp");
    // Neither this text nor the one in notes.json is JSON, so reading either file as a level would
    // make the run fail. The result 0 and the count of 2 levels show that both were passed over.
    WriteFile("levels/mp/00.json", "not a level");
    WriteFile("levels/c1/notes.json", "not a level");
    WriteFile("README.md", Document("an old table\nof two lines\n"));
    std::string printed;
    ASSERT_EQ(Table("README.md", false, &printed), 0) << Logged();
    EXPECT_EQ(ReadFile("README.md"), Document(kExpectedTable));
    EXPECT_NE(printed.find("the levels table written (2 levels)"), std::string::npos) << printed;

    // Made again from the same sources: up to date, by the check too.
    EXPECT_EQ(Table("README.md", false, &printed), 0);
    EXPECT_NE(printed.find("up to date (2 levels)"), std::string::npos) << printed;
    // The check is run on a fresh table here to show that it can succeed; the next test covers its
    // failure.
    EXPECT_EQ(Table("README.md", true, &printed), 0) << Logged();
    EXPECT_NE(printed.find("up to date"), std::string::npos) << printed;
    EXPECT_EQ(ReadFile("README.md"), Document(kExpectedTable));

    // An empty table between markers written with Windows line breaks is
    // filled in, the rest of the document as it was.
    const std::string crlf = std::string("head\r\n") + ZBLevelTable::kBeginMarker + "\r\n" + ZBLevelTable::kEndMarker +
                             "\r\ntail\r\n";
    WriteFile("crlf.md", crlf);
    ASSERT_EQ(Table("crlf.md", false), 0) << Logged();
    // The marker lines keep their "\r\n", while the rows put between them end in a plain "\n", as
    // kExpectedTable has them. The table's line breaks do not follow the document's.
    EXPECT_EQ(ReadFile("crlf.md"), std::string("head\r\n") + ZBLevelTable::kBeginMarker + "\r\n" + kExpectedTable +
                                       ZBLevelTable::kEndMarker + "\r\ntail\r\n");
}

TEST_F(ZBLevelTableTest, StaleTableFailsTheCheckNamingTheCommandAndWritesNothing) {
    // Starts from a correct table, so each change below is the only difference. Turning the
    // solution's LogicWire into a TennisBall, for example, makes its column "TennisBall (2)" while
    // the bin column still lists both kinds: equal kinds are counted together, and the two columns
    // are worked out separately.
    WriteFile("README.md", Document(kExpectedTable));
    // The reason: the line the sources give now.
    const SourceFault cases[] = {
        {"a figure", "levels.ini", "perfecttime = 1", "perfecttime=3", "| 2 | 03 | Pipe \\| Dream | ice (5) | BowlingBall | BowlingBall | 3 s | 6 s |"},
        {"a solution's part", "levels/c1/00.solution.json", "ZBWiiLogicWire", "ZBWiiTennisBall",
         "| 1 | 00 | Drop & Roll | green land (4) | LogicWire, TennisBall (2) | TennisBall (2) | 2 s | 7 s |"},
        {"a theme", "levels/c1/00.json", "\"theme\": 4", "\"theme\": 3", "| 1 | 00 | Drop & Roll | lava (3) |"},
        {"a name", "levels/c2/03.json", "Pipe | Dream", "Pipe Dream", "| 2 | 03 | Pipe Dream |"},
    };
    // The expected command repeats the paths just as the test passed them, in the order levels,
    // figures, document, and without --check, because it is the command that writes.
    ExpectStale(cases, Document(kExpectedTable), "levels table",
                "zblevel table " + PathOf("levels") + " " + PathOf("levels.ini") + " " + PathOf("README.md"),
                [this] { return Table("README.md", true); });
    // A level added to a chapter.
    fs::copy(m_Dir / "levels/c2/03.json", m_Dir / "levels/c2/04.json");
    fs::copy(m_Dir / "levels/c2/03.solution.json", m_Dir / "levels/c2/04.solution.json");
    // The figures of c2/04 are in section 14, as those of c2/03 are in section 13. The new section
    // goes in front of [05], which shows that the sections need not stand in rising order.
    Edit("levels.ini", "[05]", "[14]\nperfecttime=4\nbonustime=9\n[05]");
    // The check comes first and must fail without repairing the document; the run after it writes
    // the table, and the last check then passes.
    EXPECT_EQ(Table("README.md", true), 1);
    EXPECT_EQ(Table("README.md", false), 0) << Logged();
    // The row is searched for together with the end marker, which proves that the new level comes
    // last, right after 03 of the same chapter.
    EXPECT_NE(ReadFile("README.md").find("| 2 | 04 | Pipe \\| Dream | ice (5) | BowlingBall | BowlingBall | 4 s | 9 s |\n" +
                                         std::string(ZBLevelTable::kEndMarker)),
              std::string::npos);
    EXPECT_EQ(Table("README.md", true), 0);
}

// Each marker has to stand on a line of its own exactly once, the beginning before the end. With
// anything else the command could not tell which lines it may replace, so it must fail in both
// modes and leave the bytes as they were.
TEST_F(ZBLevelTableTest, DocumentWithoutBothMarkersOnceEachIsRefusedUntouched) {
    const std::string begin = std::string(ZBLevelTable::kBeginMarker) + "\n";
    const std::string end = std::string(ZBLevelTable::kEndMarker) + "\n";
    struct Case {
        const char* what;
        std::string document;
        const char* reason;
    };
    const Case cases[] = {
        {"no markers", "# Levels\n\nNo table here.\n", "it has no line <!-- levels table"},
        {"no end", "text\n" + begin + "old\n", "it has no line <!-- end of the levels table -->"},
        {"no beginning", "text\nold\n" + end, "it has no line <!-- levels table"},
        {"a marker within a line", "text `" + std::string(ZBLevelTable::kBeginMarker) + "`\n" + end,
         "it has no line <!-- levels table"},
        {"two beginnings", begin + "a\n" + begin + "b\n" + end, "is in it 2 times (lines 1 and 3)"},
        {"two ends", begin + "a\n" + end + "b\n" + end, "is in it 2 times (lines 3 and 5)"},
        {"two tables", begin + end + begin + end, "is in it 2 times"},
        {"end first", "x\n" + end + "a\n" + begin, "comes before the line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("README.md", c.document);
        for (bool check : {false, true}) {
            m_Session.GetLog().Clear();
            EXPECT_EQ(Table("README.md", check), 1);
            EXPECT_NE(Logged().find(c.reason), std::string::npos) << Logged();
            // Asked of the check as well, so the message is the same whether or not the run would
            // have written.
            EXPECT_NE(Logged().find("nothing is written"), std::string::npos) << Logged();
            EXPECT_EQ(ReadFile("README.md"), c.document);
        }
    }
}

// First each damaged source on its own, then documents that are themselves sources or do not
// exist, then folders without levels. Each refusal must name what is at fault and leave the files
// as they were.
TEST_F(ZBLevelTableTest, SourcesAtFaultAreNamedAndNothingIsWritten) {
    const std::string document = Document("old\n");
    // The reasons pin down the place as well as the kind of fault: a section and key for the
    // figures, a file and JSON path such as parts[1].class for a level. "bonustime=7s" must be
    // refused whole and not read as 7.
    const SourceFault cases[] = {
        {"a level without its section", "levels.ini", "[13]", "[12]", "no section [13] for the level "},
        {"a section without its perfect time", "levels.ini", "perfecttime = 1", "perfect=1",
         "the section [13] of the level "},
        {"a figure that is no number", "levels.ini", "bonustime=7", "bonustime=7s", "[00] bonustime=7s is no number"},
        {"a section written twice", "levels.ini", "[05]", "[00]", "the section [00] is written twice"},
        {"a key written twice", "levels.ini", "bonustime=6", "bonustime=6\nbonustime=6", "\"bonustime\" is written twice"},
        {"a level cut short", "levels/c2/03.json", "\"rest\": \"300000ffff\"}\n  ]\n}", "\"rest\": \"30", "c2/03.json: "},
        {"a class the table does not know", "levels/c1/00.json", "ZBWiiConveyorBelt", "ZBWiiConveyor",
         "c1/00.json: parts[1].class: not a part class"},
        {"a damaged solution", "levels/c1/00.solution.json", "\"cell\": [16, 30]", "\"cell\": [16]",
         "00.solution.json: parts[0].cell"},
        {"a level without its solution", "levels/c2/03.solution.json", nullptr, nullptr,
         "the level has no solution "},
    };
    ExpectRefused(cases, document, [this](bool check) { return Table("README.md", check); });
    // The same sources succeed once they are put back, so each refusal above came from its own
    // change and not from the fixture.
    ASSERT_EQ(Table("README.md", false), 0) << Logged();

    // The document is never one of the sources, by any spelling; a
    // document that does not exist and a folder without levels are refused.
    const std::string ini = ReadFile("levels.ini");
    const std::string solution = ReadFile("levels/c2/03.solution.json");
    FILE* out = tmpfile();
    // The link has a harmless name of its own, so only a comparison of the files behind the paths
    // can tell that it is a source.
    fs::create_symlink(m_Dir / "levels/c1/00.json", m_Dir / "link.md");
    // The first three name sources in a roundabout way and must be refused as such. The last one
    // does not exist and must be refused for another reason, which is why the comparison at the
    // end of the loop expects "is the source " for all but missing.md.
    for (const std::string& target : {PathOf("levels/../levels.ini"), PathOf("levels/c2/./03.solution.json"),
                                      PathOf("link.md"), PathOf("missing.md")}) {
        SCOPED_TRACE(target);
        m_Session.GetLog().Clear();
        EXPECT_EQ(m_Session.Table(PathOf("levels"), PathOf("levels.ini"), target, false, out), 1);
        EXPECT_NE(Logged().find(target), std::string::npos) << Logged();
        // Refused as a source before it is read.
        EXPECT_EQ(Logged().find("is the source ") != std::string::npos, target != PathOf("missing.md")) << Logged();
    }
    EXPECT_EQ(ReadFile("levels.ini"), ini);
    EXPECT_EQ(ReadFile("levels/c2/03.solution.json"), solution);
    m_Session.GetLog().Clear();
    // An existing folder without levels and a folder that is not there are two different faults,
    // each with its own message.
    fs::create_directory(m_Dir / "empty");
    EXPECT_EQ(m_Session.Table(PathOf("empty"), PathOf("levels.ini"), PathOf("README.md"), false, out), 1);
    EXPECT_NE(Logged().find("no single-player level"), std::string::npos) << Logged();
    EXPECT_EQ(m_Session.Table(PathOf("nowhere"), PathOf("levels.ini"), PathOf("README.md"), false, out), 1);
    EXPECT_NE(Logged().find("nowhere: the levels' folder cannot be read"), std::string::npos) << Logged();
    fclose(out);
}

// Four multiplayer levels: 42/00 (points, four balls), 21/00 and 21/02
// (races) and 3/00 (no name); in the profile's order of the sets 42, 21, 3,
// neither the sets' numeric nor their names' order.
const char* const kExpectedMultiPlayerTable =
    "| set | chapter | level | name | theme | players | ranking | parts | rounds (players, seconds) |\n"
    "|---|---|---|---|---|---|---|---|---|\n"
    "| 42 | 1 | 00 | Count \\| Up | green land (4) | 4 | points | BowlingBall, LogicLevelEnd, TennisBall (3) | 4 players, 12 s; 1 player, 8 s |\n"
    "| 21 | 2 | 00 | First Race | green land (4) | 2 | race | LogicLevelEnd, TennisBall | 1 player, 3 s |\n"
    "| 21 | 2 | 02 | Second Race | green land (4) | 2 | race | BowlingBall (2), LogicLevelEnd | 2 players, 5 s; 1 player, 600 s |\n"
    "| 3 | 4 | 00 | (no name) | space (6) | 3 | race | LogicLevelEnd (2) | 3 players, 10 s; 1 player, 10 s |\n";

// Adds the multiplayer sources to the folder the base class has made; the base constructor has run
// by then, so m_Dir is valid. The single-player sources are there too, which lets one test run
// both commands on one document.
class ZBLevelMultiPlayerTableTest : public ZBLevelTableTest {
protected:
    ZBLevelMultiPlayerTableTest() {
        fs::copy(fs::path(ORVIX_SOURCE_DIR) / "tests/tools/levels/mptable", m_Dir / "mp", fs::copy_options::recursive);
    }
    int MultiPlayerTable(const std::string& document, bool check, std::string* printed = nullptr) {
        return Printing(printed, [&](FILE* out) {
            // There is no figures file to pass here: the players and seconds come from the .round
            // file beside each level.
            return m_Session.MultiPlayerTable(PathOf("mp"), PathOf(document), check, out);
        });
    }
    // A document with both tables: the single-player one holding single,
    // the multiplayer one multi.
    static std::string BothTables(const std::string& single, const std::string& multi) {
        // As in Document, each table text must be empty or end in a line break. The hand-written
        // table row after the last marker must survive every run.
        return Document(single) + "\n## Multiplayer\n" + ZBLevelTable::kMultiPlayerBeginMarker + "\n" + multi +
               ZBLevelTable::kMultiPlayerEndMarker + "\n| a hand-written | table |\n";
    }
};

TEST_F(ZBLevelMultiPlayerTableTest, WritesEachLevelInTheSetsOrderBetweenItsOwnMarkersOnly) {
    // Passed over: a folder that is no set, a file that is no level.
    fs::create_directories(m_Dir / "mp/notes");
    WriteFile("mp/notes/00.json", "not a level");
    // This one lies within a real set, so the name of the file and not that of its folder must
    // keep it out.
    WriteFile("mp/21/plan.json", "not a level");
    WriteFile("README.md", BothTables("old single\n", "old multi\nof two lines\n"));
    std::string printed;
    ASSERT_EQ(MultiPlayerTable("README.md", false, &printed), 0) << Logged();
    // The stale single-player text has to remain: this command may only touch its own pair of
    // markers.
    EXPECT_EQ(ReadFile("README.md"), BothTables("old single\n", kExpectedMultiPlayerTable));
    EXPECT_NE(printed.find("the multiplayer levels table written (4 levels)"), std::string::npos) << printed;

    // Each table is made by its own command and checked by its own check.
    EXPECT_EQ(Table("README.md", true), 1);
    // Now the other command fills the first table, and the comparison after it shows that the
    // multiplayer rows written before are kept.
    ASSERT_EQ(Table("README.md", false), 0) << Logged();
    EXPECT_EQ(ReadFile("README.md"), BothTables(kExpectedTable, kExpectedMultiPlayerTable));
    EXPECT_EQ(MultiPlayerTable("README.md", true, &printed), 0) << Logged();
    EXPECT_NE(printed.find("the multiplayer levels table is up to date (4 levels)"), std::string::npos) << printed;
    EXPECT_EQ(Table("README.md", true), 0) << Logged();

    // A document with the single-player markers alone has no multiplayer table.
    WriteFile("single.md", Document("old\n"));
    // Cleared because the failed single-player check above has logged its own reason.
    m_Session.GetLog().Clear();
    EXPECT_EQ(MultiPlayerTable("single.md", false), 1);
    EXPECT_NE(Logged().find("it has no line <!-- multiplayer levels table"), std::string::npos) << Logged();
    EXPECT_EQ(ReadFile("single.md"), Document("old\n"));
}

// Changes one source at a time and expects the check to show the row as it would be now, then adds
// a level and looks at where its row lands.
TEST_F(ZBLevelMultiPlayerTableTest, StaleTableFailsTheCheckNamingTheCommand) {
    // The single-player table is stale on purpose; the multiplayer check must not report it.
    const std::string document = BothTables("old\n", kExpectedMultiPlayerTable);
    WriteFile("README.md", document);
    // The reason: the line the sources give now.
    const SourceFault cases[] = {
        {"a round's seconds", "mp/21/02.round", "round 1 600", "round 1 60",
         "| 21 | 2 | 02 | Second Race | green land (4) | 2 | race | BowlingBall (2), LogicLevelEnd | 2 players, 5 s; 1 player, 60 s |"},
        {"a round more", "mp/21/00.round", "round 1 3 1 0x1 00.one.input", "round 2 3 1 0x1 00.one.input\nround 1 3 1 0x1 00.one.input",
         "| LogicLevelEnd, TennisBall | 2 players, 3 s; 1 player, 3 s |"},
        {"the ranking", "mp/42/00.json", "\"levelFlags\": 48", "\"levelFlags\": 0", "| 42 | 1 | 00 | Count \\| Up | green land (4) | 4 | race |"},
        {"a part's kind", "mp/42/00.json", "ZBWiiBowlingBall", "ZBWiiTennisBall", "| LogicLevelEnd, TennisBall (4) |"},
    };
    // The cases show how a row is derived. A line "round 1 60" gives "1 player, 60 s", the first
    // number being the players and the second the seconds. levelFlags 48 is 0x30, both ranking
    // bits set, and reads as points; 0 has neither and reads as race.
    ExpectStale(cases, document, "multiplayer levels table",
                "zblevel table --multiplayer " + PathOf("mp") + " " + PathOf("README.md"),
                [this] { return MultiPlayerTable("README.md", true); });
    // A level added to a set comes in its place.
    for (const char* file : {"02.json", "02.round", "02.two.input", "02.one.input"}) {
        // Replaces the first two characters of the name, so 02.two.input is copied to
        // 01.two.input.
        fs::copy(m_Dir / "mp/21" / file, m_Dir / "mp/21" / (std::string(file).replace(0, 2, "01")));
    }
    // The copied rounds file still names the scripts of level 02; these two edits point it to the
    // copies that belong to 01.
    Edit("mp/21/01.round", "02.two.input", "01.two.input");
    Edit("mp/21/01.round", "02.one.input", "01.one.input");
    EXPECT_EQ(MultiPlayerTable("README.md", true), 1);
    ASSERT_EQ(MultiPlayerTable("README.md", false), 0) << Logged();
    // The end of the row of 00 and the start of the row of 01 are searched for as one text, so
    // nothing can stand between them: the new level is sorted in by number, not added at the end.
    EXPECT_NE(ReadFile("README.md").find("| First Race | green land (4) | 2 | race | LogicLevelEnd, TennisBall | 1 player, 3 s |\n"
                                         "| 21 | 2 | 01 | Second Race |"),
              std::string::npos)
        << ReadFile("README.md");
}

// Goes through the rules of the .round file field by field, then the flags and the level itself.
// After that come a folder with the number of no set, a document that is a source, and a folder
// without multiplayer levels.
TEST_F(ZBLevelMultiPlayerTableTest, SourcesAtFaultAreNamedAndNothingIsWritten) {
    const std::string document = BothTables("old\n", "old\n");
    const SourceFault cases[] = {
        {"a level without its rounds file", "mp/3/00.round", nullptr, nullptr, "00.json: the level has no rounds file "},
        {"a rounds file without its first line", "mp/21/02.round", "zbwii-round 1\n", "", "02.round:1: not a zbwii-round 1 file"},
        {"another version", "mp/21/02.round", "zbwii-round 1", "zbwii-round 2", "02.round:1: not a zbwii-round 1 file"},
        {"a round without its script", "mp/21/02.round", " 02.one.input", "", "02.round:3: a round line has PLAYERS"},
        {"a word that is no round", "mp/21/02.round", "round 1 600", "rounds 1 600", "02.round:3: not a round line"},
        {"more players than the set's", "mp/21/02.round", "round 2 5", "round 3 5",
         "02.round:2: PLAYERS is not 1 to 2"},
        {"no players", "mp/42/00.round", "round 1 8", "round 0 8", "00.round:4: PLAYERS is not"},
        {"seconds past 600", "mp/21/02.round", "round 1 600", "round 1 601", "02.round:3: SECONDS is not 1 to 600"},
        {"seconds that are no number", "mp/3/00.round", "round 3 10", "round 3 1e1", "00.round:2: SECONDS is not"},
        {"a result of 2", "mp/3/00.round", "round 3 10 1", "round 3 10 2", "00.round:2: RESULT is not 0 or 1"},
        {"a mask past 15", "mp/3/00.round", "10 1 4 ", "10 1 16 ", "00.round:2: MASK is not 0 to 15"},
        {"a hexadecimal mask past 15", "mp/42/00.round", "0xA", "0x1F", "00.round:3: MASK is not"},
        {"a script in another folder", "mp/42/00.round", "1 00.one.input", "1 ../00.one.input",
         "00.round:4: SCRIPT is not a file name beside the level"},
        {"a script that is missing", "mp/21/00.one.input", nullptr, nullptr, "00.round:2: SCRIPT is no file beside"},
        {"a rounds file without rounds", "mp/21/00.round", "round 1 3 1 0x1 00.one.input", "# none yet",
         "00.round: holds no round"},
        {"a ranking half set", "mp/42/00.json", "\"levelFlags\": 48", "\"levelFlags\": 16",
         "00.json: levelFlags 16: the bits 0x10 and 0x20 are neither both clear"},
        {"a level that is no level", "mp/21/00.json", "\"parts\"", "\"parts\": 1, \"x\"", "00.json: "},
    };
    ExpectRefused(cases, document, [this](bool check) { return MultiPlayerTable("README.md", check); });
    // With every source restored the command works again, so the refusals were due to the changes
    // alone.
    ASSERT_EQ(MultiPlayerTable("README.md", false), 0) << Logged();

    // A folder named as a set that is none; a document that is a source; no level at all.
    fs::create_directory(m_Dir / "mp/5");
    m_Session.GetLog().Clear();
    EXPECT_EQ(MultiPlayerTable("README.md", false), 1);
    EXPECT_NE(Logged().find("mp/5: there is no multiplayer set 5"), std::string::npos) << Logged();
    // Removed again because the folder alone makes the command fail, which could hide the reasons
    // expected below.
    fs::remove(m_Dir / "mp/5");
    FILE* out = tmpfile();
    m_Session.GetLog().Clear();
    const std::string rounds = ReadFile("mp/21/00.round");
    // The path goes through set 3 and back to a file of set 21, so comparing the texts of the
    // paths would not find the match.
    EXPECT_EQ(m_Session.MultiPlayerTable(PathOf("mp"), PathOf("mp/3/../21/00.round"), false, out), 1);
    EXPECT_NE(Logged().find("is the source "), std::string::npos) << Logged();
    EXPECT_EQ(ReadFile("mp/21/00.round"), rounds);
    m_Session.GetLog().Clear();
    // The single-player folder serves as a readable folder in which no folder is named as a set.
    EXPECT_EQ(m_Session.MultiPlayerTable(PathOf("levels"), PathOf("README.md"), false, out), 1);
    EXPECT_NE(Logged().find("no multiplayer level"), std::string::npos) << Logged();
    fclose(out);
}

// Checks the table of sets by itself, without files or a session. The limits on players and the
// chapter and ranking columns of the tests above rest on these values.
TEST(ZBLevelTableSetsTest, EachSetHasTheGamesMostPlayersAndChapterAndItsRanking) {
    struct Case {
        int set, mostPlayers, chapter;
        bool race;
    };
    for (const Case& c : {Case{41, 4, 0, true}, Case{42, 4, 1, false}, Case{21, 2, 2, true},
                          Case{22, 2, 3, false}, Case{3, 3, 4, true}}) {
        const ZBLevelTable::MultiPlayerSet* set = ZBLevelTable::FindMultiPlayerSet(c.set);
        // Fatal, because the lines below read through the pointer.
        ASSERT_NE(set, nullptr) << c.set;
        EXPECT_EQ(set->set, c.set);
        EXPECT_EQ(set->mostPlayers, c.mostPlayers) << c.set;
        EXPECT_EQ(set->chapter, c.chapter) << c.set;
        EXPECT_EQ(set->race, c.race) << c.set;
    }
    // Numbers next to the real sets and a negated one, to show that the lookup accepts exact
    // matches only.
    for (int none : {0, 1, 2, 4, 23, 40, 43, -41}) EXPECT_EQ(ZBLevelTable::FindMultiPlayerSet(none), nullptr) << none;
}

// Tests the reading of the command line. Result 2 stands for wrong arguments, 1 for a command that
// was understood but failed.
TEST(ZBLevelTableCommandTest, TakesCheckAndThreePathsOnly) {
    struct Case {
        std::vector<std::string> args;
        int result;
        const char* err;
    };
    // The folders under /nonexistent mark the cases whose arguments are right: result 1 and the
    // message about the folder prove that the command got past the arguments to the levels. The
    // other cases must stop with 2 before any path matters.
    const Case cases[] = {
        {{"table", "a", "b"}, 2, "wrong number of arguments for \"table\""},
        {{"table", "--check", "a", "b"}, 2, "wrong number of arguments for \"table\""},
        {{"table", "--image", "a", "b", "c"}, 2, "\"table\" reads JSON sources and takes no --image"},
        {{"table", "a", "--check", "b", "c"}, 2, "wrong number of arguments"},
        {{"check", "--check", "a"}, 2, "wrong number of arguments for \"check\""},
        {{"table", "--check", "/nonexistent/sp", "b", "c"}, 1, "/nonexistent/sp: the levels' folder cannot be read"},
        // The multiplayer form: the switches before its two paths, each once.
        {{"table", "--multiplayer", "a", "b", "c"}, 2, "wrong number of arguments for \"table\""},
        {{"table", "--check", "--multiplayer", "a"}, 2, "wrong number of arguments for \"table\""},
        {{"table", "a", "--multiplayer", "b"}, 2, "unknown switch \"--multiplayer\""},
        {{"table", "--multiplayer", "--multiplayer", "a", "b"}, 2, "wrong number of arguments"},
        {{"check", "--multiplayer", "a"}, 2, "wrong number of arguments for \"check\""},
        {{"table", "--multiplayer", "--check", "/nonexistent/mp", "b"}, 1,
         "/nonexistent/mp: the levels' folder cannot be read"},
        {{"table", "--check", "--multiplayer", "/nonexistent/mp", "b"}, 1, "/nonexistent/mp: the levels' folder"},
    };
    for (const Case& c : cases) {
        // Reads the second and third word, so every case needs at least three words.
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        FILE* out = tmpfile();
        FILE* err = tmpfile();
        EXPECT_EQ(ZBLevelSession::RunCommand(c.args, out, err), c.result);
        std::string text;
        rewind(err);
        for (int ch; (ch = fgetc(err)) != EOF;) text += static_cast<char>(ch);
        fclose(out);
        fclose(err);
        // Only err is searched: the reasons must go there and not to the output stream.
        EXPECT_NE(text.find(c.err), std::string::npos) << text;
    }
}

}  // namespace zbleveltabletest
