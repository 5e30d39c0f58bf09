/*
 * Checks the disc calls against a temporary folder that stands in for the disc. The fixture builds
 * a tree with files, folders, a fifo and links that stay inside or lead out, makes it the root and
 * then starts the disc layer. Tests open, read and list by disc path and compare contents, return
 * codes and reports. Root, current folder, drive status, mapped file and injected failure are
 * shared by the whole process, so tearing down puts back the settings a test may have changed.
 */
#include "platform/dvd/dvd.h"

#include "support/reportcapture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void WriteHostFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is written and closed by the end of the statement and
    // can be read straight away.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A disc folder with a few files, a folder beside it that the disc must not
// reach, and links that stay inside or lead out.
class DiscTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dvd_test_XXXXXX").native();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // mkdtemp has replaced the X characters in the pattern by now, so it holds the real name.
        base = pattern;
        disc = base / "disc";
        WriteHostFile(disc / "UI" / "Font.ovs", "font bytes");
        WriteHostFile(disc / "Banner" / "b.ovs", "bee");
        WriteHostFile(disc / "Banner" / "a.ovs", std::string(40, 'a'));
        WriteHostFile(disc / "Banner" / "a.ovs.bak", "old");
        fs::create_directories(disc / "Banner" / "Sub");
        WriteHostFile(disc / "Banner" / "Sub" / "c.ovs", "c");
        WriteHostFile(base / "outside" / "secret.txt", "secret");
        // A relative link target counts from the folder that holds the link, so this one leads out
        // of the disc and to its neighbour.
        fs::create_directory_symlink("../outside", disc / "leak");
        fs::create_symlink("../outside/secret.txt", disc / "secret.txt");
        fs::create_directory_symlink("UI", disc / "inner");
        // Opening a fifo for reading normally waits for a writer. A disc layer that took it for a
        // file could hang the tests.
        ASSERT_EQ(mkfifo((disc / "pipe").c_str(), 0600), 0);
        // The root is set before DVDInit, which starts with the root as the current folder.
        DVDSetRootDir(disc.c_str());
        DVDInit();
    }
    void TearDown() override {
        // These settings outlive the test, so they are put back before the folder is removed.
        DVDHostMapFile(nullptr, nullptr);
        DVDSetRootDir(nullptr);
        DVDSetDriveStatus(DVD_STATE_END);
        DVDSetReadFailure(0);
        fs::remove_all(base);
    }

    std::string ReadWhole(const char* path) {
        DVDFileInfo file;
        // Failures come back as text in angle brackets, so a test can tell a file that didn't open
        // from an empty one.
        if (!DVDOpen(path, &file)) return "<not opened>";
        std::string bytes(DVDGetLength(&file), '\0');
        int32_t result = DVDReadPrio(&file, bytes.data(), int32_t(bytes.size()), 0, DVD_PRIO_MEDIUM);
        DVDClose(&file);
        return result == int32_t(bytes.size()) ? bytes : "<read failed>";
    }

    std::vector<std::string> List(const char* path) {
        std::vector<std::string> names;
        DVDDir dir;
        if (!DVDOpenDir(path, &dir)) return {"<not opened>"};
        DVDDirEntry entry;
        while (DVDReadDir(&dir, &entry)) names.push_back(std::string(entry.name) + (entry.isDir ? "/" : ""));
        DVDCloseDir(&dir);
        return names;
    }

    fs::path base, disc;
};

TEST_F(DiscTest, OpensFilesWhateverTheLetterCaseAndPathForm) {
    // Letter case, a leading slash, doubled slashes, "." and ".." and a link within the disc must
    // all lead to the same file.
    const char* paths[] = {"ui/font.ovs", "UI/Font.ovs", "/UI/FONT.OVS", "ui//./font.ovs", "banner/../ui/font.ovs",
                           "inner/font.ovs"};
    for (const char* path : paths) EXPECT_EQ(ReadWhole(path), "font bytes") << path;
}

// A name is looked up by letter case in folders too large to be read in one
// piece, and of two names that differ only in case the lesser is taken.
TEST_F(DiscTest, FindsNamesWhateverTheCaseInLargeFolders) {
    // Long names make the folder big: 300 entries of more than 120 characters are over 36000 bytes
    // of names.
    const std::string filler(120, 'f');
    for (int i = 0; i < 300; ++i) WriteHostFile(disc / "Many" / (filler + std::to_string(i)), "");
    WriteHostFile(disc / "Many" / "Zz-Last.ovs", "last");
    WriteHostFile(disc / "Twins" / "pair.ovs", "lower");
    // Capital letters sort before small ones, so "Pair.ovs" is the lesser name and answers for
    // "PAIR.OVS". A name spelt exactly as on the disc gets its own file.
    WriteHostFile(disc / "Twins" / "Pair.ovs", "upper");
    const struct {
        const char* path;
        const char* bytes;
    } cases[] = {{"many/zz-last.ovs", "last"}, {"MANY/ZZ-LAST.OVS", "last"}, {"many/Zz-Last.ovs", "last"},
                 {"twins/PAIR.OVS", "upper"},  {"twins/pair.ovs", "lower"},  {"twins/Pair.ovs", "upper"},
                 {"many/zz-last.ovs.x", "<not opened>"}};
    for (const auto& c : cases) EXPECT_EQ(ReadWhole(c.path), c.bytes) << c.path;
    std::string deep = filler + "299";
    for (char& ch : deep) ch = char(toupper(static_cast<unsigned char>(ch)));
    // The file is empty, so an empty string means that it was found and read. A miss would give
    // "<not opened>".
    EXPECT_EQ(ReadWhole(("many/" + deep).c_str()), "");
}

TEST_F(DiscTest, RefusesWhatIsMissingOrNoFile) {
    // A missing name, a folder, an empty path, a fifo and a path that goes on below a file.
    const char* paths[] = {"ui/missing.ovs", "ui", "", "pipe", "ui/font.ovs/x"};
    for (const char* path : paths) {
        DVDFileInfo file;
        EXPECT_EQ(DVDOpen(path, &file), 0) << path;
    }
    EXPECT_EQ(DVDOpen(nullptr, nullptr), 0);
}

TEST_F(DiscTest, RefusesPathsThatLeaveTheDiscWithAReport) {
    std::string hostPath = (base / "outside" / "secret.txt").native();
    const char* paths[] = {"../outside/secret.txt", "/../outside/secret.txt", "ui/../../outside/secret.txt",
                           "leak/secret.txt", "secret.txt"};
    for (const char* path : paths) {
        // A new capture for each path, so a report about one can't pass for a report about the
        // next.
        ReportCapture report;
        DVDFileInfo file;
        EXPECT_EQ(DVDOpen(path, &file), 0) << path;
        EXPECT_NE(report.Text().find("refused"), std::string::npos) << path;
    }
    // A host path is a disc path like any other: it names nothing on the disc.
    DVDFileInfo file;
    // Looked up below the disc root, where no such folders exist.
    EXPECT_EQ(DVDOpen(hostPath.c_str(), &file), 0);
    EXPECT_EQ(DVDChangeDir("leak"), 0);
    EXPECT_EQ(DVDOpenDir("leak", nullptr), 0);
}

TEST_F(DiscTest, ReadsUpToTheWholeUnitPastTheEndAsZeros) {
    DVDFileInfo file;
    ASSERT_TRUE(DVDOpen("ui/font.ovs", &file));
    ASSERT_EQ(DVDGetLength(&file), 10u);
    std::vector<char> buffer(64, 'x');
    // The file has 10 bytes, but reads are allowed up to the next multiple of 32. The 22 bytes
    // after its end come back as zeros.
    ASSERT_EQ(DVDReadPrio(&file, buffer.data(), 32, 0, DVD_PRIO_MEDIUM), 32);
    EXPECT_EQ(std::string(buffer.data(), 10), "font bytes");
    EXPECT_EQ(std::string(buffer.data() + 10, 22), std::string(22, '\0'));
    EXPECT_EQ(buffer[32], 'x');  // nothing beyond the request
    ASSERT_EQ(DVDReadPrio(&file, buffer.data(), 4, 5, DVD_PRIO_HIGH), 4);
    EXPECT_EQ(std::string(buffer.data(), 4), "byte");

    struct Case {
        // One byte past the 32 allowed, a start at 32, a negative length, a negative offset, and
        // priorities just outside 0 to 3.
        int32_t length, offset, priority;
    } refused[] = {{33, 0, 2}, {1, 32, 2}, {-1, 0, 2}, {4, -4, 2}, {4, 0, 4}, {4, 0, -1}};
    for (const Case& c : refused) {
        ReportCapture report;
        EXPECT_EQ(DVDReadPrio(&file, buffer.data(), c.length, c.offset, c.priority), DVD_RESULT_FATAL_ERROR)
            << c.length << " at " << c.offset;
        EXPECT_FALSE(report.Text().empty());
        // The asynchronous call answers the same refusals with 0, since no read has begun that
        // could end with an error.
        EXPECT_EQ(DVDReadAsyncPrio(&file, buffer.data(), c.length, c.offset, nullptr, c.priority), 0);
    }
    EXPECT_EQ(DVDClose(&file), 1);
    // A second close finds nothing open and returns 0, and a read on a closed file is a fatal
    // error.
    EXPECT_EQ(DVDClose(&file), 0);
    EXPECT_EQ(DVDReadPrio(&file, buffer.data(), 4, 0, DVD_PRIO_MEDIUM), DVD_RESULT_FATAL_ERROR);
}

// The read callback is a plain function, so its count and last result are static. Tests clear the
// count before they start a read.
struct CallbackLog {
    static inline int calls = 0;
    static inline int32_t result = 0;
    static void Record(int32_t r, DVDFileInfo*) {
        ++calls;
        result = r;
    }
};

TEST_F(DiscTest, AsynchronousReadIsBusyWhenFirstAskedThenEnds) {
    DVDFileInfo file;
    ASSERT_TRUE(DVDOpen("banner/a.ovs", &file));
    std::vector<char> buffer(64, 'x');
    CallbackLog::calls = 0;
    uint32_t reads = DVDGetReadCount();
    ASSERT_EQ(DVDReadAsyncPrio(&file, buffer.data(), 64, 0, CallbackLog::Record, DVD_PRIO_MEDIUM), 1);
    EXPECT_EQ(DVDReadAsyncPrio(&file, buffer.data(), 64, 0, nullptr, DVD_PRIO_MEDIUM), 0);  // one at a time
    // The first question only answers busy: no callback has run and the buffer is untouched. The
    // next one ends the read, so a caller that polls sees both states in a fixed order.
    EXPECT_EQ(DVDGetFileInfoStatus(&file), DVD_STATE_BUSY);
    EXPECT_EQ(CallbackLog::calls, 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(DVDGetFileInfoStatus(&file), DVD_STATE_END);
    EXPECT_EQ(DVDGetFileInfoStatus(&file), DVD_STATE_END);
    // Asking again after the end must not run the callback a second time.
    EXPECT_EQ(CallbackLog::calls, 1);
    EXPECT_EQ(CallbackLog::result, 64);
    EXPECT_EQ(std::string(buffer.data(), 40), std::string(40, 'a'));
    EXPECT_EQ(std::string(buffer.data() + 40, 24), std::string(24, '\0'));
    // The refused second read isn't counted.
    EXPECT_EQ(DVDGetReadCount(), reads + 1);
    DVDClose(&file);
}

TEST_F(DiscTest, CloseWaitsForAReadUnderWay) {
    DVDFileInfo file;
    ASSERT_TRUE(DVDOpen("banner/b.ovs", &file));
    char buffer[32] = {};
    CallbackLog::calls = 0;
    ASSERT_EQ(DVDReadAsyncPrio(&file, buffer, 32, 0, CallbackLog::Record, DVD_PRIO_MEDIUM), 1);
    EXPECT_EQ(DVDGetFileInfoStatus(&file), DVD_STATE_BUSY);
    EXPECT_EQ(DVDClose(&file), 1);
    // Closing carries the read through first, so the callback has run and the buffer is filled
    // before the file goes.
    EXPECT_EQ(CallbackLog::calls, 1);
    EXPECT_EQ(std::string(buffer), "bee");
}

TEST_F(DiscTest, InjectedReadFailureEndsReadsInTheFatalState) {
    DVDFileInfo file;
    ASSERT_TRUE(DVDOpen("banner/b.ovs", &file));
    char buffer[32] = {};
    DVDSetReadFailure(1);
    ReportCapture report;
    CallbackLog::calls = 0;
    ASSERT_EQ(DVDReadAsyncPrio(&file, buffer, 32, 0, CallbackLog::Record, DVD_PRIO_MEDIUM), 1);
    EXPECT_EQ(DVDGetFileInfoStatus(&file), DVD_STATE_BUSY);
    // The failure appears where a good read would have ended. The start still returned 1, so
    // callers must look at the state or the callback's result.
    EXPECT_EQ(DVDGetFileInfoStatus(&file), DVD_STATE_FATAL_ERROR);
    EXPECT_EQ(CallbackLog::result, DVD_RESULT_FATAL_ERROR);
    EXPECT_EQ(DVDReadPrio(&file, buffer, 32, 0, DVD_PRIO_MEDIUM), DVD_RESULT_FATAL_ERROR);
    EXPECT_FALSE(report.Text().empty());
    DVDSetReadFailure(0);
    // The file stays open after a failed read and works again once the failure is lifted.
    EXPECT_EQ(DVDReadPrio(&file, buffer, 32, 0, DVD_PRIO_MEDIUM), 32);
    EXPECT_EQ(DVDGetFileInfoStatus(&file), DVD_STATE_END);
    DVDClose(&file);
}

TEST_F(DiscTest, DriveStatusIsSetByTheHost) {
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    for (int32_t status : {DVD_STATE_NO_DISK, DVD_STATE_WRONG_DISK, DVD_STATE_RETRY, DVD_STATE_FATAL_ERROR}) {
        DVDSetDriveStatus(status);
        EXPECT_EQ(DVDGetDriveStatus(), status);
    }
}

TEST_F(DiscTest, CountsOpensAndReads) {
    uint32_t opens = DVDGetOpenCount(), reads = DVDGetReadCount();
    ReadWhole("ui/font.ovs");
    ReadWhole("ui/missing.ovs");
    // Only opens that succeed count, so the missing file adds neither an open nor a read.
    EXPECT_EQ(DVDGetOpenCount(), opens + 1);
    EXPECT_EQ(DVDGetReadCount(), reads + 1);
}

TEST_F(DiscTest, ListsDirectoriesInNameOrderWithoutWhatLeavesTheDisc) {
    // The order ignores letter case: "Sub" comes after "b.ovs", although a capital S has a lower
    // code than a small b.
    EXPECT_EQ(List("Banner"), (std::vector<std::string>{"a.ovs", "a.ovs.bak", "b.ovs", "Sub/"}));
    EXPECT_EQ(List("/banner/sub"), (std::vector<std::string>{"c.ovs"}));
    ReportCapture report;
    // The root: links inside are listed as what they lead to; the fifo and the links out are not.
    EXPECT_EQ(List("/"), (std::vector<std::string>{"Banner/", "inner/", "UI/"}));
    // The link that leads out is left out of the list, but a report names it.
    EXPECT_NE(report.Text().find("leak"), std::string::npos);
    EXPECT_EQ(List("ui/font.ovs"), (std::vector<std::string>{"<not opened>"}));
    EXPECT_EQ(List("nowhere"), (std::vector<std::string>{"<not opened>"}));
    DVDDirEntry entry;
    EXPECT_EQ(DVDReadDir(nullptr, &entry), 0);
    EXPECT_EQ(DVDCloseDir(nullptr), 0);
}

TEST_F(DiscTest, ChangeDirMovesRelativePathsButNeverAboveTheRoot) {
    ASSERT_EQ(DVDChangeDir("banner"), 1);
    EXPECT_EQ(ReadWhole("b.ovs"), "bee");
    EXPECT_EQ(List("sub"), (std::vector<std::string>{"c.ovs"}));
    // A leading slash starts at the root whatever the current folder is.
    EXPECT_EQ(ReadWhole("/ui/font.ovs"), "font bytes");
    ASSERT_EQ(DVDChangeDir("Sub"), 1);
    EXPECT_EQ(ReadWhole("c.ovs"), "c");
    EXPECT_EQ(DVDChangeDir("b.ovs"), 0);  // a file is no directory
    // The failed change left the current folder at Sub, so two steps up reach the root.
    ASSERT_EQ(DVDChangeDir(".."), 1);
    ASSERT_EQ(DVDChangeDir(".."), 1);
    EXPECT_EQ(ReadWhole("ui/font.ovs"), "font bytes");
    ReportCapture report;
    EXPECT_EQ(DVDChangeDir(".."), 0);
    EXPECT_NE(report.Text().find("refused"), std::string::npos);
    ASSERT_EQ(DVDChangeDir("ui"), 1);
    DVDInit();  // back at the root
    EXPECT_EQ(ReadWhole("banner/b.ovs"), "bee");
}

TEST_F(DiscTest, MissingDiscFolderIsReportedOnce) {
    DVDSetRootDir((base / "no-disc").c_str());
    ReportCapture report;
    DVDFileInfo file;
    EXPECT_EQ(DVDOpen("ui/font.ovs", &file), 0);
    EXPECT_EQ(DVDOpen("ui/font.ovs", &file), 0);
    std::string text = report.Text();
    EXPECT_NE(text.find("no-disc"), std::string::npos);
    // The first and the last place found are the same, so the text holds the folder's name exactly
    // once although two opens failed.
    EXPECT_EQ(text.find("no-disc"), text.rfind("no-disc"));
}

}  // namespace

namespace {

TEST_F(DiscTest, AMappedHostFileIsOneMoreDiscFileThatStaysTheFileChecked) {
    WriteHostFile(base / "outside" / "mine.zbl", "level bytes");
    // The disc has a file of its own at this path, so the test can tell which of the two is read.
    WriteHostFile(disc / "Levels" / "run" / "00.zbl", "the disc's own");
    std::string error;
    ASSERT_EQ(DVDHostMapFile("/Levels/run/00.zbl", (base / "outside" / "mine.zbl").c_str(), &error), 1) << error;
    // The mapped path follows the same rules as other disc paths: letter case doesn't matter and
    // ".." is resolved first.
    for (const char* path : {"/Levels/run/00.zbl", "levels/RUN/00.zbl", "Levels/x/../run/00.zbl"}) {
        EXPECT_EQ(ReadWhole(path), "level bytes") << path;
    }
    EXPECT_EQ(ReadWhole("ui/font.ovs"), "font bytes") << "the rest of the disc is unchanged";
    // Renamed and replaced after the check, the mapped file is still the one read.
    fs::rename(base / "outside" / "mine.zbl", base / "outside" / "moved.zbl");
    WriteHostFile(base / "outside" / "mine.zbl", "another file");
    // The mapping belongs to the file itself and not to its name, so a new file under the old name
    // doesn't take its place.
    EXPECT_EQ(ReadWhole("/levels/run/00.zbl"), "level bytes");
    // Unmapped, the path is the disc folder's again.
    EXPECT_EQ(DVDHostMapFile(nullptr, nullptr), 1);
    EXPECT_EQ(ReadWhole("/Levels/run/00.zbl"), "the disc's own");
}

TEST_F(DiscTest, MappingRefusesWhatCannotServeAsADiscFileWithTheReason) {
    struct Case {
        const char* discPath;
        fs::path host;
        std::string reason;
    };
    // The first three host paths can't serve as a file: missing, a folder and a fifo. The last two
    // have a good host file but a disc path that leaves the disc or names its root.
    const Case cases[] = {
        {"/Levels/run/00.zbl", base / "missing.zbl", "No such file or directory"},
        {"/Levels/run/00.zbl", disc / "UI", "not a regular file"},
        {"/Levels/run/00.zbl", disc / "pipe", "not a regular file"},
        {"/../00.zbl", disc / "UI" / "Font.ovs", "names no file on the disc"},
        {"/", disc / "UI" / "Font.ovs", "names no file on the disc"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(DVDHostMapFile(c.discPath, c.host.c_str(), &error), 0) << c.host;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        DVDFileInfo file;
        // No file of the disc lies at these paths, so an open could succeed only through a mapping
        // that was kept.
        EXPECT_EQ(DVDOpen(c.discPath, &file), 0) << "nothing is mapped after a refusal";
    }
}

}  // namespace
