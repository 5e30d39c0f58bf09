/*
 * Runs the save file functions against a real folder on the host and compares their result codes
 * with what then lies on disk. The fixture gives each test a fresh root, which has to be set
 * before NANDInit builds the directories below it. A rewrite collects its bytes in a hidden
 * temporary beside the save file and takes its place only at the close, and many tests check that
 * a failure before then leaves the old content. Injected faults, the pretended free space and the
 * list of failed writes are state the library keeps between calls, so the fixture clears them
 * after each test. The last tests cover the banner header's bytes and the choice of the default
 * root from the environment.
 */
#include "platform/nand/nand.h"

#include "support/reportcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kReadWrite = NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE;

// Goes round the library to see the bytes on the host. A file that cannot be opened reads as an
// empty string, so a match with non-empty text also proves that the file exists.
std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteHostFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and
    // the file closed before the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A save root in a fresh folder, with a folder beside it that the save
// memory must not reach.
class SaveTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "nand_test_XXXXXX").native();
        // mkdtemp replaces the X characters inside the buffer, so pattern holds the real folder
        // name only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base = pattern;
        root = base / "save";
        home = root / "title" / "zbwii" / "data";
        outside = base / "outside";
        WriteHostFile(outside / "secret.txt", "secret");
        // The save folder itself is not made here: NANDInit has to create it along with the
        // directories below.
        NANDSetRootDir(root.c_str());
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    }
    void TearDown() override {
        // A fault or pretended free space left set would change the results of the next test in
        // the same process.
        NANDSetFault(nullptr, NAND_RESULT_OK);
        NANDSetFreeSpace(-1, -1);
        NANDHostTakeFailedWrites();
        NANDSetRootDir(nullptr);
        fs::remove_all(base);
    }

    // Creates (if needed) and writes a whole file as the game's file system does.
    int32_t Save(const char* path, const std::string& bytes) {
        // Opening for write does not create a file, so the create comes first. An existing file is
        // fine, since the open then replaces its content.
        int32_t result = NANDCreate(path, NAND_PERM_OWNER_WRITE, 0);
        if (result != NAND_RESULT_OK && result != NAND_RESULT_EXISTS) return result;
        NANDFileInfo file;
        if ((result = NANDOpen(path, &file, NAND_ACCESS_WRITE)) != NAND_RESULT_OK) return result;
        int32_t written = NANDWrite(&file, bytes.data(), uint32_t(bytes.size()));
        // The file is closed even after a failed write, which frees the handle and lets the
        // library drop the temporary. The write's error wins over the close's, but a close that
        // fails after a good write is still returned, because only the close puts the content in
        // place.
        result = NANDClose(&file);
        return written < 0 ? written : result;
    }

    // Failures come back as marker texts, so a comparison at the caller shows what went wrong. The
    // checks inside are EXPECT because ASSERT can only be used in functions that return void.
    std::string Load(const char* path) {
        NANDFileInfo file;
        if (NANDOpen(path, &file, NAND_ACCESS_READ) != NAND_RESULT_OK) return "<not opened>";
        uint32_t length = 0;
        EXPECT_EQ(NANDGetLength(&file, &length), NAND_RESULT_OK);
        std::string bytes(length, '\0');
        int32_t read = NANDRead(&file, bytes.data(), length);
        EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
        return read == int32_t(length) ? bytes : "<read failed>";
    }

    // Lists hidden names too, so a forgotten temporary shows up. The names are sorted because
    // directory iteration has no fixed order.
    std::vector<std::string> HostNames(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The folder base holds the other three and is the one removed at the end. Relative save paths
    // start at home, and outside is a sibling of root, one ".." away from it.
    fs::path base, root, home, outside;
};

TEST_F(SaveTest, InitMakesTheHomeDirectoryAndTmpInsideTheRoot) {
    EXPECT_TRUE(fs::is_directory(home));
    EXPECT_TRUE(fs::is_directory(root / "tmp"));
    char path[NAND_MAX_PATH];
    ASSERT_EQ(NANDGetHomeDir(path, sizeof path), NAND_RESULT_OK);
    EXPECT_STREQ(path, "/title/zbwii/data");
    // The path needs 17 characters and an ending zero, so 5 bytes are refused instead of receiving
    // a cut path.
    EXPECT_EQ(NANDGetHomeDir(path, 5), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDInit(), NAND_RESULT_OK);  // a second start finds everything in place
}

TEST_F(SaveTest, PathsMapBelowTheRoot) {
    EXPECT_EQ(Save("/title/zbwii/data/prfl00.zbp", "p0"), NAND_RESULT_OK);
    EXPECT_EQ(Save("prfl01.zbp", "p1"), NAND_RESULT_OK);  // relative: from the home directory
    EXPECT_EQ(Save("/tmp/banner.bin", "tmp"), NAND_RESULT_OK);
    // There is no folder x, so asking the host to walk this path would fail. The dots must be
    // resolved in the text first, which leaves /tmp/b2.bin.
    EXPECT_EQ(Save("//tmp/./x/../b2.bin", "b2"), NAND_RESULT_OK);
    EXPECT_EQ(ReadHostFile(home / "prfl00.zbp"), "p0");
    EXPECT_EQ(ReadHostFile(home / "prfl01.zbp"), "p1");
    EXPECT_EQ(ReadHostFile(root / "tmp" / "banner.bin"), "tmp");
    EXPECT_EQ(ReadHostFile(root / "tmp" / "b2.bin"), "b2");
    EXPECT_EQ(Load("prfl00.zbp"), "p0");
}

TEST_F(SaveTest, CreateOpenWriteReadSeekAndTell) {
    ASSERT_EQ(NANDCreate("/tmp/f", kReadWrite, 0), NAND_RESULT_OK);
    EXPECT_EQ(NANDCreate("/tmp/f", kReadWrite, 0), NAND_RESULT_EXISTS);
    EXPECT_EQ(NANDCreate("/tmp", kReadWrite, 0), NAND_RESULT_EXISTS);
    // The file exists by now, yet the answer is not EXISTS: the permission bits are checked first.
    EXPECT_EQ(NANDCreate("/tmp/f", 0x40, 0), NAND_RESULT_INVALID);
    ASSERT_EQ(Save("/tmp/f", "0123456789"), NAND_RESULT_OK);

    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("/tmp/f", &file, NAND_ACCESS_READ), NAND_RESULT_OK);
    char buffer[16] = {};
    // The position moves from 4 to 7 with the read of three bytes, then back two to 5, then to 10
    // - 1 = 9, where one byte is left.
    EXPECT_EQ(NANDSeek(&file, 4, NAND_SEEK_SET), 4);
    EXPECT_EQ(NANDRead(&file, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer), "456");
    uint32_t position = 0;
    EXPECT_EQ(NANDTell(&file, &position), NAND_RESULT_OK);
    EXPECT_EQ(position, 7u);
    EXPECT_EQ(NANDSeek(&file, -2, NAND_SEEK_CUR), 5);
    EXPECT_EQ(NANDSeek(&file, -1, NAND_SEEK_END), 9);
    EXPECT_EQ(NANDRead(&file, buffer, 16), 1);  // only what is left
    EXPECT_EQ(NANDRead(&file, buffer, 16), 0);
    // The file has 10 bytes. A seek past its end is refused and does not extend it.
    EXPECT_EQ(NANDSeek(&file, 11, NAND_SEEK_SET), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDSeek(&file, -1, NAND_SEEK_SET), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDSeek(&file, 0, 7), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDWrite(&file, "x", 1), NAND_RESULT_ACCESS);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    // Closing makes the file info unusable, so a second close or a late read gives an error and
    // cannot reach another open file.
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDRead(&file, buffer, 1), NAND_RESULT_INVALID);
}

TEST_F(SaveTest, RewritingStartsEmptySoAShorterFileKeepsNoStaleBytes) {
    ASSERT_EQ(Save("prfl00.zbp", "a much longer first version"), NAND_RESULT_OK);
    ASSERT_EQ(Save("prfl00.zbp", "short"), NAND_RESULT_OK);
    EXPECT_EQ(Load("prfl00.zbp"), "short");

    // Read and write access starts empty as well, and reads what was written.
    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("prfl00.zbp", &file, NAND_ACCESS_RW), NAND_RESULT_OK);
    // Starts at a wrong value, so the 0 below must have been written by the call.
    uint32_t length = 99;
    EXPECT_EQ(NANDGetLength(&file, &length), NAND_RESULT_OK);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(NANDWrite(&file, "xyz", 3), 3);
    EXPECT_EQ(NANDSeek(&file, 0, NAND_SEEK_SET), 0);
    char buffer[4] = {};
    EXPECT_EQ(NANDRead(&file, buffer, 3), 3);
    EXPECT_STREQ(buffer, "xyz");
    // Until the close, readers still see the previous content.
    EXPECT_EQ(Load("prfl00.zbp"), "short");
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(Load("prfl00.zbp"), "xyz");
    // This also proves that the temporary took the save file's place and was not merely copied
    // from.
    EXPECT_EQ(HostNames(home), (std::vector<std::string>{"prfl00.zbp"}));  // no temporary file left
}

TEST_F(SaveTest, AFailedWriteLeavesThePreviousFileWhole) {
    ASSERT_EQ(Save("prfl00.zbp", "good profile"), NAND_RESULT_OK);
    // A write that fails, and a close that fails while putting the file in place.
    for (bool failWrite : {true, false}) {
        NANDFileInfo file;
        ASSERT_EQ(NANDOpen("prfl00.zbp", &file, NAND_ACCESS_WRITE), NAND_RESULT_OK);
        // These four bytes succeed, so there is partial new content that must not replace the
        // profile.
        EXPECT_EQ(NANDWrite(&file, "half", 4), 4);
        ReportCapture report;
        if (failWrite) {
            // The fault is lifted again before the close, so the error the close returns can only
            // come from the failure remembered in the open file.
            NANDSetFault("NANDWrite", NAND_RESULT_CORRUPT);
            EXPECT_EQ(NANDWrite(&file, "rest", 4), NAND_RESULT_CORRUPT);
            NANDSetFault(nullptr, NAND_RESULT_OK);
            EXPECT_EQ(NANDWrite(&file, "more", 4), 4);  // later writes cannot undo the failure
        } else {
            NANDSetFault("NANDClose", NAND_RESULT_CORRUPT);
        }
        EXPECT_EQ(NANDClose(&file), NAND_RESULT_CORRUPT) << failWrite;
        NANDSetFault(nullptr, NAND_RESULT_OK);
        EXPECT_EQ(Load("prfl00.zbp"), "good profile") << failWrite;
        // The abandoned temporary must be gone as well, or it would block the next rewrite.
        EXPECT_EQ(HostNames(home), (std::vector<std::string>{"prfl00.zbp"})) << failWrite;
    }
}

TEST_F(SaveTest, StartUpDeletesOnlyItsOwnTemporariesByTheirExactNames) {
    ASSERT_EQ(Save("prfl00.zbp", "p0"), NAND_RESULT_OK);
    ASSERT_EQ(Save("/tmp/banner.bin", "banner"), NAND_RESULT_OK);
    // These two give the temporaries planted in the root and in sub a matching save file, so that
    // their folder is the only thing that keeps them from being deleted.
    WriteHostFile(root / "prfl00.zbp", "the user's");
    WriteHostFile(home / "sub" / "prfl00.zbp", "the user's");
    // What rewrites of the two save files cut short leave behind.
    const std::vector<fs::path> leftovers = {home / ".prfl00.zbp.zbwii-new", root / "tmp" / ".banner.bin.zbwii-new"};
    // A temporary is named with a dot, the save file's name and ".zbwii-new", and lies in the same
    // folder as the save file.
    for (const fs::path& leftover : leftovers) WriteHostFile(leftover, "half");
    // The user's files, some named like temporaries, across the tree; a
    // temporary's name without its save file, or outside the layout's two
    // folders, or not a regular file, is not one of the library's.
    const std::vector<fs::path> planted = {
        root / ".bashrc.backup",
        root / ".gitconfig.backup",
        root / ".config" / "app" / ".state.old123",
        root / "tmp" / "notes.txt",
        root / ".prfl00.zbp.zbwii-new",
        home / "sub" / ".prfl00.zbp.zbwii-new",
        home / ".prfl01.zbp.zbwii-new",
        home / ".prfl00.zbp.a1B2c3",
        home / ".prfl00.zbp.zbwii-new.old",
        home / "..zbwii-new",
        home / ".zbwii-new",
    };
    // Each name misses the pattern in its own way: another suffix, text after the suffix, no save
    // file beside it, or, as in "..zbwii-new", an empty save name.
    for (const fs::path& file : planted) WriteHostFile(file, "the user's");
    // Now the name fits and only the kind of entry is wrong: first a folder, then a link whose
    // save file b3.bin does exist.
    fs::create_directories(root / "tmp" / "b2.bin");
    fs::create_directories(root / "tmp" / ".b2.bin.zbwii-new");
    WriteHostFile(root / "tmp" / "b3.bin", "b3");
    fs::create_symlink(outside / "secret.txt", root / "tmp" / ".b3.bin.zbwii-new");

    // SetUp has already started the library once. This second start is the one that finds the
    // leftovers.
    ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    // symlink_status does not follow links, so even a link to nothing would count as still there.
    for (const fs::path& leftover : leftovers) EXPECT_FALSE(fs::exists(fs::symlink_status(leftover))) << leftover;
    for (const fs::path& file : planted) EXPECT_EQ(ReadHostFile(file), "the user's") << file;
    EXPECT_TRUE(fs::is_directory(root / "tmp" / ".b2.bin.zbwii-new"));
    EXPECT_TRUE(fs::is_symlink(root / "tmp" / ".b3.bin.zbwii-new"));
    EXPECT_EQ(ReadHostFile(outside / "secret.txt"), "secret");
    EXPECT_EQ(Load("prfl00.zbp"), "p0");
    EXPECT_EQ(Load("/tmp/banner.bin"), "banner");
}

TEST_F(SaveTest, ARewriteLeavesWhatLiesInItsTemporarysPlaceAndIsRefused) {
    ASSERT_EQ(Save("prfl00.zbp", "old"), NAND_RESULT_OK);
    // A hard link shares its bytes with this file, so writing through the link would change it
    // here.
    WriteHostFile(base / "hard.txt", "the user's");
    for (int kind = 0; kind < 3; kind++) {
        // All three kinds take the very name that the rewrite of prfl00.zbp needs for its
        // temporary.
        const fs::path temp = home / ".prfl00.zbp.zbwii-new";
        if (kind == 0) WriteHostFile(temp, "the user's");
        if (kind == 1) fs::create_symlink(outside / "secret.txt", temp);
        if (kind == 2) fs::create_hard_link(base / "hard.txt", temp);
        ReportCapture report;
        // The create step passes because the save file exists, so the refusal comes from the
        // rewrite itself.
        EXPECT_EQ(Save("prfl00.zbp", "new"), NAND_RESULT_ACCESS) << kind;
        EXPECT_NE(report.Text().find("in the way"), std::string::npos) << kind;
        EXPECT_EQ(Load("prfl00.zbp"), "old") << kind;
        EXPECT_TRUE(fs::exists(fs::symlink_status(temp))) << kind;
        // For the two link kinds the content is checked after the loop, at the files they lead to.
        if (kind == 0) {
            EXPECT_EQ(ReadHostFile(temp), "the user's");
        }
        // Removes a link and not its target, which frees the name for the next kind.
        fs::remove(temp);
    }
    EXPECT_EQ(ReadHostFile(outside / "secret.txt"), "secret");
    EXPECT_EQ(ReadHostFile(base / "hard.txt"), "the user's");
    // With nothing in the way the same save works, so the refusals left no lasting state behind.
    ASSERT_EQ(Save("prfl00.zbp", "new"), NAND_RESULT_OK);
    EXPECT_EQ(HostNames(home), (std::vector<std::string>{"prfl00.zbp"}));
}

TEST_F(SaveTest, FailedRewritesAreNamedOnceByTheirHostFile) {
    // Empties the list so that only failures from this test are counted.
    NANDHostTakeFailedWrites();
    fs::create_directory(home / "prfl02.zbp");  // a folder where the save file should be
    ASSERT_EQ(Save("prfl00.zbp", "p0"), NAND_RESULT_OK);
    // The folder makes the create answer EXISTS, so Save goes on and fails at the open. Two
    // failures of the same file must give one entry.
    EXPECT_NE(Save("prfl02.zbp", "p2"), NAND_RESULT_OK);
    EXPECT_NE(Save("prfl02.zbp", "p2"), NAND_RESULT_OK);
    // A write that fails fails the rewrite at its close.
    NANDSetFault("NANDWrite", NAND_RESULT_MAXBLOCKS);
    EXPECT_EQ(Save("prfl00.zbp", "more"), NAND_RESULT_MAXBLOCKS);
    // An open the test made fail is no save that failed.
    NANDSetFault("NANDOpen", NAND_RESULT_UNKNOWN);
    // The file prfl01.zbp does get created, but its injected open error must not add it to the
    // list.
    EXPECT_EQ(Save("prfl01.zbp", "p1"), NAND_RESULT_UNKNOWN);
    NANDSetFault(nullptr, NAND_RESULT_OK);
    EXPECT_EQ(Load("prfl00.zbp"), "p0");
    // The names come in the order of the first failure. Taking them empties the list, as the
    // second call shows.
    EXPECT_EQ(NANDHostTakeFailedWrites(),
              (std::vector<std::string>{(home / "prfl02.zbp").native(), (home / "prfl00.zbp").native()}));
    EXPECT_EQ(NANDHostTakeFailedWrites(), std::vector<std::string>{});
}

TEST_F(SaveTest, HostPathsJoinTheSaveFolderWithThePath) {
    // None of these files has been created: the host path is answered without the file being
    // there.
    EXPECT_EQ(NANDHostPath("prfl03.zbp"), (home / "prfl03.zbp").native());
    EXPECT_EQ(NANDHostPath("/title/zbwii/data/banner.bin"), (home / "banner.bin").native());
    EXPECT_EQ(NANDHostPath("/tmp/banner.bin"), (root / "tmp" / "banner.bin").native());
}

TEST_F(SaveTest, RefusesPathsThatLeaveTheRootWithAReport) {
    // One link leads to a folder and one to a file, both outside the root, so checking the text of
    // a path is not enough to refuse them.
    fs::create_directory_symlink(outside, root / "tmp" / "leak");
    fs::create_symlink(outside / "secret.txt", root / "tmp" / "secret.txt");
    struct Case {
        const char* path;
        bool isFile;  // names the outside file
    } cases[] = {
        {"/../outside/new", false},           {"/tmp/../../outside/new", false},
        {"../../../../outside/new", false},   {"/tmp/leak/new", false},
        {"/../outside/secret.txt", true},     {"/tmp/leak/secret.txt", true},
        {"/tmp/secret.txt", true},
    };
    // The home directory lies three folders below the root, so in "../../../../outside/new" the
    // first three steps reach the root and the fourth leaves it. "/tmp/leak/new" stays inside as
    // text and leaves only through the link.
    for (const Case& c : cases) {
        ReportCapture report;
        NANDFileInfo file;
        // Creating is tried only for names that are still free outside. The paths that lead to
        // secret.txt go straight to the opens.
        if (!c.isFile) {
            EXPECT_EQ(NANDCreate(c.path, kReadWrite, 0), NAND_RESULT_ACCESS) << c.path;
            EXPECT_EQ(NANDCreateDir(c.path, kReadWrite, 0), NAND_RESULT_ACCESS) << c.path;
        }
        EXPECT_EQ(NANDOpen(c.path, &file, NAND_ACCESS_READ), NAND_RESULT_ACCESS) << c.path;
        EXPECT_EQ(NANDOpen(c.path, &file, NAND_ACCESS_WRITE), NAND_RESULT_ACCESS) << c.path;
        EXPECT_NE(report.Text().find("refused"), std::string::npos) << c.path;
    }
    // Deleting the inner link removes the link, never the file it points to.
    EXPECT_EQ(NANDDelete("/tmp/secret.txt"), NAND_RESULT_OK);
    EXPECT_EQ(NANDDelete("/../outside/secret.txt"), NAND_RESULT_ACCESS);
    // A single name left shows that no refused call created anything next to the secret file.
    EXPECT_EQ(HostNames(outside), (std::vector<std::string>{"secret.txt"}));
    EXPECT_EQ(ReadHostFile(outside / "secret.txt"), "secret");
    // The root itself cannot be deleted, and an empty, null or overlong path is invalid, not an
    // access error.
    EXPECT_EQ(NANDDelete("/"), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDCreate("", kReadWrite, 0), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDCreate(nullptr, kReadWrite, 0), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDCreate(std::string(2000, 'a').c_str(), kReadWrite, 0), NAND_RESULT_INVALID);
}

TEST_F(SaveTest, LinksThatStayInsideAreFollowed) {
    ASSERT_EQ(Save("/tmp/real.bin", "old"), NAND_RESULT_OK);
    // The link's target is relative and is looked up from the link's own folder, tmp.
    fs::create_symlink("real.bin", root / "tmp" / "alias.bin");
    EXPECT_EQ(Load("/tmp/alias.bin"), "old");
    ASSERT_EQ(Save("/tmp/alias.bin", "new"), NAND_RESULT_OK);
    EXPECT_EQ(ReadHostFile(root / "tmp" / "real.bin"), "new");
    // The rewrite must replace the file behind the link. Moving the temporary over the alias would
    // turn the link into a plain file and leave real.bin old.
    EXPECT_TRUE(fs::is_symlink(root / "tmp" / "alias.bin"));
}

TEST_F(SaveTest, OpenReportsMissingEntriesDirectoriesAndBadAccess) {
    NANDFileInfo file;
    EXPECT_EQ(NANDOpen("missing.bin", &file, NAND_ACCESS_READ), NAND_RESULT_NOEXISTS);
    EXPECT_EQ(NANDOpen("missing.bin", &file, NAND_ACCESS_WRITE), NAND_RESULT_NOEXISTS);
    // A write open of a missing file must fail without leaving an empty file behind.
    EXPECT_FALSE(fs::exists(home / "missing.bin"));
    EXPECT_EQ(NANDOpen("/tmp", &file, NAND_ACCESS_READ), NAND_RESULT_INVALID);
    ASSERT_EQ(Save("f.bin", "x"), NAND_RESULT_OK);
    EXPECT_EQ(NANDOpen("f.bin", &file, 0), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDOpen("f.bin", &file, 4), NAND_RESULT_INVALID);
    ASSERT_EQ(NANDOpen("f.bin", &file, NAND_ACCESS_WRITE), NAND_RESULT_OK);
    char c;
    // Write access alone does not allow reading; that takes NAND_ACCESS_RW.
    EXPECT_EQ(NANDRead(&file, &c, 1), NAND_RESULT_ACCESS);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(NANDCreate("no/such/folder/f.bin", kReadWrite, 0), NAND_RESULT_NOEXISTS);
}

TEST_F(SaveTest, DirectoriesAreMadeAndDeletedWhenEmpty) {
    EXPECT_EQ(NANDCreateDir("/title/zbwii/data/sub", kReadWrite, 0), NAND_RESULT_OK);
    EXPECT_EQ(NANDCreateDir("sub", kReadWrite, 0), NAND_RESULT_EXISTS);
    // Only the last folder of a path is made, so a missing parent is an error.
    EXPECT_EQ(NANDCreateDir("none/sub", kReadWrite, 0), NAND_RESULT_NOEXISTS);
    ASSERT_EQ(Save("sub/f.bin", "x"), NAND_RESULT_OK);
    // A folder must be emptied first: the delete does not remove what is inside it.
    EXPECT_EQ(NANDDelete("sub"), NAND_RESULT_NOTEMPTY);
    EXPECT_EQ(NANDDelete("sub/f.bin"), NAND_RESULT_OK);
    EXPECT_EQ(NANDDelete("sub/f.bin"), NAND_RESULT_NOEXISTS);
    EXPECT_EQ(NANDDelete("sub"), NAND_RESULT_OK);
    EXPECT_FALSE(fs::exists(home / "sub"));
}

TEST_F(SaveTest, InjectedFaultsReturnTheirCodeAndTouchNothing) {
    NANDSetFault("*", NAND_RESULT_UNKNOWN);
    char path[NAND_MAX_PATH];
    uint32_t answer = 0;
    NANDFileInfo file;
    EXPECT_EQ(NANDInit(), NAND_RESULT_UNKNOWN);
    EXPECT_EQ(NANDGetHomeDir(path, sizeof path), NAND_RESULT_UNKNOWN);
    EXPECT_EQ(NANDCreate("/tmp/f", kReadWrite, 0), NAND_RESULT_UNKNOWN);
    EXPECT_EQ(NANDCreateDir("/tmp/d", kReadWrite, 0), NAND_RESULT_UNKNOWN);
    // The file does not exist, so a real lookup would answer NOEXISTS. The injected code shows
    // that the fault is looked at first.
    EXPECT_EQ(NANDOpen("/tmp/f", &file, NAND_ACCESS_READ), NAND_RESULT_UNKNOWN);
    EXPECT_EQ(NANDCheck(1, 1, &answer), NAND_RESULT_UNKNOWN);
    // The empty folder proves that the failed create calls did not make their entries before
    // returning.
    EXPECT_EQ(HostNames(root / "tmp"), std::vector<std::string>{});

    // A fault on one function leaves the others working.
    NANDSetFault("NANDCreate", NAND_RESULT_AUTHENTICATION);
    EXPECT_EQ(NANDCreate("/tmp/f", kReadWrite, 0), NAND_RESULT_AUTHENTICATION);
    // The same path prefix works here, so a fault is tied to the function's name.
    EXPECT_EQ(NANDCreateDir("/tmp/d", kReadWrite, 0), NAND_RESULT_OK);
}

TEST_F(SaveTest, CheckReportsWhatIsShort) {
    struct Case {
        int64_t freeBlocks, freeInodes;
        uint32_t answer;
    } cases[] = {
        {125, 7, 0},
        {124, 7, NAND_CHECK_SYS_NO_SPACE},
        {125, 6, NAND_CHECK_SYS_NO_INODES},
        {0, 0, NAND_CHECK_SYS_NO_SPACE | NAND_CHECK_SYS_NO_INODES},
    };
    // Needing exactly what is free still fits: 125 blocks of 125 gives 0, and 124 sets the block
    // flag. Both flags can be set at once.
    for (const Case& c : cases) {
        NANDSetFreeSpace(c.freeBlocks, c.freeInodes);
        uint32_t answer = 0xFFFF;
        // A shortage is reported in the answer, while the call itself still succeeds.
        EXPECT_EQ(NANDCheck(125, 7, &answer), NAND_RESULT_OK);
        EXPECT_EQ(answer, c.answer) << c.freeBlocks << " blocks, " << c.freeInodes << " inodes";
    }
    // Negative numbers end the pretence and return to the host's real figures.
    NANDSetFreeSpace(-1, -1);
    uint32_t answer = 0xFFFF;
    EXPECT_EQ(NANDCheck(0, 0, &answer), NAND_RESULT_OK);  // measured on the host
    EXPECT_EQ(answer, 0u);
    // Relies on the host having fewer free blocks than the largest 32-bit count.
    EXPECT_EQ(NANDCheck(0xFFFFFFFF, 0, &answer), NAND_RESULT_OK);
    EXPECT_EQ(answer, uint32_t(NAND_CHECK_SYS_NO_SPACE));
    EXPECT_EQ(NANDCheck(1, 1, nullptr), NAND_RESULT_INVALID);
}

// The banner stores its numbers with the high byte first, so the bytes D8 3D read as 0xD83D on any
// host.
uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

TEST(SaveBanner, InitFillsTheHeadOnly) {
    // The buffer is longer than the head and filled with 0xCC, so both bytes left unset and bytes
    // written too far can be seen.
    std::vector<uint8_t> banner(200, 0xCC);
    NANDInitBanner(banner.data(), 0x10, L"Zorbix", L"");
    EXPECT_EQ(std::string(banner.begin(), banner.begin() + 4), "WIBN");
    EXPECT_EQ(banner[4] << 24 | banner[5] << 16 | banner[6] << 8 | banner[7], 0x10);
    const wchar_t* title = L"Zorbix";
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Big16(&banner[32 + 2 * i]), title[i]);
    // Six characters of two bytes end at 32 + 12 = 44. From there to the end of the head, the rest
    // of the title and the empty second line must be zero.
    for (size_t i = 32 + 12; i < NAND_BANNER_HEAD_SIZE; ++i) EXPECT_EQ(banner[i], 0) << i;
    for (size_t i = 8; i < 32; ++i) EXPECT_EQ(banner[i], 0) << i;
    for (size_t i = NAND_BANNER_HEAD_SIZE; i < banner.size(); ++i) ASSERT_EQ(banner[i], 0xCC) << i;
}

TEST(SaveBanner, LongLinesAreCutAndKeepAnEndingZero) {
    std::vector<uint8_t> banner(NAND_BANNER_HEAD_SIZE, 0xCC);
    std::wstring longLine(40, L'x');
    // A character beyond 16 bits becomes two units and is not split at the cut.
    std::wstring wide = std::wstring(29, L'y') + L'\x1F600' + L"z";
    NANDInitBanner(banner.data(), 0, longLine.c_str(), wide.c_str());
    // A line has 64 bytes, or 32 units, and the last one is kept for the ending zero. So 31 of the
    // 40 characters fit, and the zero lies at offset 62.
    for (size_t i = 0; i < 31; ++i) EXPECT_EQ(Big16(&banner[32 + 2 * i]), L'x') << i;
    EXPECT_EQ(Big16(&banner[32 + 62]), 0);
    const uint8_t* second = &banner[96];
    // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800, and its lower
    // ten, 0x200, to 0xDC00.
    EXPECT_EQ(Big16(second + 2 * 29), 0xD83D);
    EXPECT_EQ(Big16(second + 2 * 30), 0xDE00);
    EXPECT_EQ(Big16(second + 2 * 31), 0);  // "z" did not fit
    // After 30 letters only unit 30 is free, but the pair needs two, so it is dropped whole and
    // the zero comes there.
    std::wstring split = std::wstring(30, L'y') + L'\x1F600';
    NANDInitBanner(banner.data(), 0, nullptr, split.c_str());
    // A null line is written as an empty one, which clears the text of the previous call from the
    // same buffer.
    EXPECT_EQ(Big16(&banner[32]), 0);
    EXPECT_EQ(Big16(second + 2 * 30), 0);
}


// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value removes the variable. The name is kept as a pointer, so it must outlive the
    // object; the callers here pass literals.
    ScopedEnv(const char* name, const char* value) : m_Name(name) {
        const char* old = getenv(name);
        m_HadOld = old != nullptr;
        // The old value is copied because the pointer from getenv may no longer be valid once the
        // variable is changed.
        if (old) m_Old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        // The flag keeps a variable that was set but empty apart from one that was not set at all.
        if (m_HadOld) setenv(m_Name, m_Old.c_str(), 1);
        else unsetenv(m_Name);
    }

private:
    const char* m_Name;
    std::string m_Old;
    bool m_HadOld = false;
};

TEST(SaveRoot, DefaultsToTheUsersDataDirectory) {
    std::string pattern = (fs::temp_directory_path() / "nand_root_XXXXXX").native();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path base = pattern;
    // Without a set root, NANDInit picks the folder from the environment at the time of the call.
    NANDSetRootDir(nullptr);
    {
        ScopedEnv home("HOME", (base / "home").c_str());
        ScopedEnv data("XDG_DATA_HOME", (base / "data").c_str());
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
        EXPECT_TRUE(fs::is_directory(base / "data" / "zbwii" / "save" / "title" / "zbwii" / "data"));
        EXPECT_TRUE(fs::is_directory(base / "data" / "zbwii" / "save" / "tmp"));
        // A relative data directory does not count: the home folder's default is taken.
        ScopedEnv relative("XDG_DATA_HOME", "relative");
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
        EXPECT_TRUE(fs::is_directory(base / "home" / ".local" / "share" / "zbwii" / "save" / "tmp"));
        // Guards against the relative name being used after all, which would create a folder in
        // the working directory.
        EXPECT_FALSE(fs::exists("relative"));
        // With both variables gone there is no place left to derive a root from, so the start
        // fails with a report.
        ScopedEnv noHome("HOME", nullptr);
        ScopedEnv noData("XDG_DATA_HOME", nullptr);
        ReportCapture report;
        EXPECT_EQ(NANDInit(), NAND_RESULT_UNKNOWN);
        EXPECT_FALSE(report.Text().empty());
    }
    // The block above has ended, so the variables are restored, the newest change first, before
    // the folders they named are removed.
    fs::remove_all(base);
}

}  // namespace
