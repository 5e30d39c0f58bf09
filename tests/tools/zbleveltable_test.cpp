// The levels table of the levels tool: each single-player level's name,
// chapter, bin, solution and times, written between a document's marker
// lines and nowhere else; the check that fails on a stale table and names
// the command; sources and documents at fault refused with nothing written.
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
    "| chapter | level | name | bin | solution | perfect time | bonus time |\n"
    "|---|---|---|---|---|---|---|\n"
    "| 1 | 00 | Drop & Roll | LogicWire, TennisBall (2) | LogicWire, TennisBall | 2 s | 7 s |\n"
    "| 2 | 03 | Pipe \\| Dream | BowlingBall | BowlingBall | 1 s | 6 s |\n";

class ZBLevelTableTest : public ::testing::Test {
protected:
    ZBLevelTableTest() : m_Session(nullptr) {
        std::string pattern = (fs::temp_directory_path() / "zbleveltable_test_XXXXXX").native();
        if (!mkdtemp(pattern.data())) abort();
        m_Dir = pattern;
        fs::copy(fs::path(ORVIX_SOURCE_DIR) / "tests/tools/levels/table", m_Dir / "levels", fs::copy_options::recursive);
        fs::rename(m_Dir / "levels/levels.ini", m_Dir / "levels.ini");
    }
    ~ZBLevelTableTest() override {
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }
    std::string PathOf(const std::string& name) const { return (m_Dir / name).string(); }
    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream out(m_Dir / name, std::ios::binary);
        out << bytes;
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(m_Dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Replaces the first occurrence of a text in a file.
    void Edit(const std::string& name, const std::string& from, const std::string& to) const {
        std::string text = ReadFile(name);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        WriteFile(name, text.replace(at, from.size(), to));
    }
    // The command on the fixture's levels and figures; *printed gets what
    // it printed.
    int Table(const std::string& document, bool check, std::string* printed = nullptr) {
        FILE* out = tmpfile();
        const int result = m_Session.Table(PathOf("levels"), PathOf("levels.ini"), PathOf(document), check, out);
        std::string text;
        rewind(out);
        for (int c; (c = fgetc(out)) != EOF;) text += static_cast<char>(c);
        fclose(out);
        if (printed) *printed = text;
        return result;
    }
    std::string Logged() {
        const std::wstring& text = m_Session.GetLog().GetText();
        return std::string(text.begin(), text.end());
    }

    static std::string Document(const std::string& between) {
        return std::string("# Levels\n\nSome text.\n") + ZBLevelTable::kBeginMarker + "\n" + between +
               ZBLevelTable::kEndMarker + "\n\nMore text after | the table.\n";
    }

    fs::path m_Dir;
    ZBLevelSession m_Session;
};

TEST_F(ZBLevelTableTest, WritesEachLevelsKindsAndTimesBetweenTheMarkersOnly) {
    // Passed over: a folder that is no chapter, a file that is no level.
    fs::create_directories(m_Dir / "levels/mp");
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
    EXPECT_EQ(Table("README.md", true, &printed), 0) << Logged();
    EXPECT_NE(printed.find("up to date"), std::string::npos) << printed;
    EXPECT_EQ(ReadFile("README.md"), Document(kExpectedTable));

    // An empty table between markers written with Windows line breaks is
    // filled in, the rest of the document as it was.
    const std::string crlf = std::string("head\r\n") + ZBLevelTable::kBeginMarker + "\r\n" + ZBLevelTable::kEndMarker +
                             "\r\ntail\r\n";
    WriteFile("crlf.md", crlf);
    ASSERT_EQ(Table("crlf.md", false), 0) << Logged();
    EXPECT_EQ(ReadFile("crlf.md"), std::string("head\r\n") + ZBLevelTable::kBeginMarker + "\r\n" + kExpectedTable +
                                       ZBLevelTable::kEndMarker + "\r\ntail\r\n");
}

TEST_F(ZBLevelTableTest, StaleTableFailsTheCheckNamingTheCommandAndWritesNothing) {
    WriteFile("README.md", Document(kExpectedTable));
    struct Case {
        const char* what;
        const char* file;
        const char* from;
        const char* to;
        const char* differs;  // the line the sources give now
    };
    const Case cases[] = {
        {"a figure", "levels.ini", "perfecttime = 1", "perfecttime=3", "| 2 | 03 | Pipe \\| Dream | BowlingBall | BowlingBall | 3 s | 6 s |"},
        {"a solution's part", "levels/c1/00.solution.json", "ZBWiiLogicWire", "ZBWiiTennisBall",
         "| 1 | 00 | Drop & Roll | LogicWire, TennisBall (2) | TennisBall (2) | 2 s | 7 s |"},
        {"a name", "levels/c2/03.json", "Pipe | Dream", "Pipe Dream", "| 2 | 03 | Pipe Dream |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = ReadFile(c.file);
        Edit(c.file, c.from, c.to);
        m_Session.GetLog().Clear();
        EXPECT_EQ(Table("README.md", true), 1);
        EXPECT_EQ(ReadFile("README.md"), Document(kExpectedTable));
        const std::string logged = Logged();
        EXPECT_NE(logged.find("the levels table differs from the levels' sources"), std::string::npos) << logged;
        EXPECT_NE(logged.find(c.differs), std::string::npos) << logged;
        EXPECT_NE(logged.find("make it again with: zblevel table " + PathOf("levels") + " " + PathOf("levels.ini") +
                              " " + PathOf("README.md")),
                  std::string::npos)
            << logged;
        WriteFile(c.file, before);
    }
    // A level added to a chapter.
    fs::copy(m_Dir / "levels/c2/03.json", m_Dir / "levels/c2/04.json");
    fs::copy(m_Dir / "levels/c2/03.solution.json", m_Dir / "levels/c2/04.solution.json");
    Edit("levels.ini", "[05]", "[14]\nperfecttime=4\nbonustime=9\n[05]");
    EXPECT_EQ(Table("README.md", true), 1);
    EXPECT_EQ(Table("README.md", false), 0) << Logged();
    EXPECT_NE(ReadFile("README.md").find("| 2 | 04 | Pipe \\| Dream | BowlingBall | BowlingBall | 4 s | 9 s |\n" +
                                         std::string(ZBLevelTable::kEndMarker)),
              std::string::npos);
    EXPECT_EQ(Table("README.md", true), 0);
}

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
            EXPECT_NE(Logged().find("nothing is written"), std::string::npos) << Logged();
            EXPECT_EQ(ReadFile("README.md"), c.document);
        }
    }
}

TEST_F(ZBLevelTableTest, SourcesAtFaultAreNamedAndNothingIsWritten) {
    const std::string document = Document("old\n");
    struct Case {
        const char* what;
        const char* file;  // edited: from -> to (to null: removed)
        const char* from;
        const char* to;
        const char* reason;
    };
    const Case cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("README.md", document);
        const std::string before = ReadFile(c.file);
        if (c.from) {
            Edit(c.file, c.from, c.to);
        } else {
            fs::remove(m_Dir / c.file);
        }
        for (bool check : {false, true}) {
            m_Session.GetLog().Clear();
            EXPECT_EQ(Table("README.md", check), 1);
            EXPECT_NE(Logged().find(c.reason), std::string::npos) << Logged();
            EXPECT_EQ(ReadFile("README.md"), document);
        }
        WriteFile(c.file, before);
    }
    ASSERT_EQ(Table("README.md", false), 0) << Logged();

    // The document is never one of the sources, by any spelling; a
    // document that does not exist and a folder without levels are refused.
    const std::string ini = ReadFile("levels.ini");
    const std::string solution = ReadFile("levels/c2/03.solution.json");
    FILE* out = tmpfile();
    fs::create_symlink(m_Dir / "levels/c1/00.json", m_Dir / "link.md");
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
    fs::create_directory(m_Dir / "empty");
    EXPECT_EQ(m_Session.Table(PathOf("empty"), PathOf("levels.ini"), PathOf("README.md"), false, out), 1);
    EXPECT_NE(Logged().find("no single-player level"), std::string::npos) << Logged();
    EXPECT_EQ(m_Session.Table(PathOf("nowhere"), PathOf("levels.ini"), PathOf("README.md"), false, out), 1);
    EXPECT_NE(Logged().find("nowhere: the levels' folder cannot be read"), std::string::npos) << Logged();
    fclose(out);
}

TEST(ZBLevelTableCommandTest, TakesCheckAndThreePathsOnly) {
    struct Case {
        std::vector<std::string> args;
        int result;
        const char* err;
    };
    const Case cases[] = {
        {{"table", "a", "b"}, 2, "wrong number of arguments for \"table\""},
        {{"table", "--check", "a", "b"}, 2, "wrong number of arguments for \"table\""},
        {{"table", "--image", "a", "b", "c"}, 2, "\"table\" reads JSON sources and takes no --image"},
        {{"table", "a", "--check", "b", "c"}, 2, "wrong number of arguments"},
        {{"check", "--check", "a"}, 2, "wrong number of arguments for \"check\""},
        {{"table", "--check", "/nonexistent/sp", "b", "c"}, 1, "/nonexistent/sp: the levels' folder cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        FILE* out = tmpfile();
        FILE* err = tmpfile();
        EXPECT_EQ(ZBLevelSession::RunCommand(c.args, out, err), c.result);
        std::string text;
        rewind(err);
        for (int ch; (ch = fgetc(err)) != EOF;) text += static_cast<char>(ch);
        fclose(out);
        fclose(err);
        EXPECT_NE(text.find(c.err), std::string::npos) << text;
    }
}

}  // namespace zbleveltabletest
