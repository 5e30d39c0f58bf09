/*
 * Checks how output files are opened, filled and put in place, by running each case against real
 * files, links, pipes and devices and then reading the file system back. Most tests get a fresh
 * folder from the fixture, put known files in it, drive a HostOutput through Open, writes and
 * Commit, and compare both the contents and the set of names left behind. The set of names matters
 * because a leftover temporary shows up there even when the target itself is right. Failing writes
 * are provoked with /dev/full, and cases that end the process or redirect its standard output run
 * in a child through EXPECT_EXIT.
 */
#include "platform/hostio/hostio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// A folder of its own per test, removed afterwards.
class HostOutputFolder : public ::testing::Test {
protected:
    // mkdtemp overwrites the six X characters inside pattern itself, so the string holds the real
    // folder name afterwards. m_Dir is set only once that worked; after a failure it stays empty
    // and TearDown is not handed the unexpanded pattern.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "hostio-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Dir = pattern;
    }
    // remove_all deletes symbolic links themselves and does not follow them, so tests may leave
    // links and a pipe in the folder.
    void TearDown() override { fs::remove_all(m_Dir); }

    std::string At(const std::string& name) const { return (m_Dir / name).string(); }
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // the next line of a test runs.
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the folder, so a test sees a temporary left behind.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Dir)) names.insert(entry.path().filename().string());
        return names;
    }

    fs::path m_Dir;
};

TEST_F(HostOutputFolder, SameFileComparesRealFilesNotSpellings) {
    Put(At("in.txt"), "input");
    Put(At("other.txt"), "other");
    // The folder must exist for "sub/../in.txt" to resolve, and it also serves as the existing
    // non-file that in.txt is compared with.
    fs::create_directory(At("sub"));
    fs::create_symlink(At("in.txt"), At("link.txt"));
    fs::create_hard_link(At("in.txt"), At("hard.txt"));
    // missing.txt is never made, so this link can only be matched by following it to a name that
    // does not exist yet.
    fs::create_symlink(At("missing.txt"), At("dangling.txt"));
    const struct {
        std::string a, b;
        bool same;
    } kCases[] = {
        {At("in.txt"), At("in.txt"), true},
        {At("in.txt"), At("./in.txt"), true},
        {At("in.txt"), At("sub/../in.txt"), true},
        {At("in.txt"), At("link.txt"), true},
        {At("in.txt"), At("hard.txt"), true},
        {At("in.txt"), At("other.txt"), false},
        {At("in.txt"), At("sub"), false},
        // Files still to be made: the same name in the same folder.
        {At("new.txt"), At("sub/../new.txt"), true},
        {At("new.txt"), At("new2.txt"), false},
        {At("dangling.txt"), At("missing.txt"), true},
        {At("in.txt"), At("nofolder/in.txt"), false},
    };
    // Each pair is asked in both orders, since the answer must not depend on which path comes
    // first.
    for (const auto& c : kCases) {
        EXPECT_EQ(HostSameFile(c.a.c_str(), c.b.c_str()), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(HostSameFile(c.b.c_str(), c.a.c_str()), c.same) << c.b << " vs " << c.a;
    }
}

TEST_F(HostOutputFolder, RefusesTargetsThatAreNotRegularFiles) {
    Put(At("file.txt"), "x");
    fs::create_directory(At("folder"));
    // The pipe has no reader, so a plain blocking open for writing would hang the test instead of
    // failing; the refusal has to come before that.
    ASSERT_EQ(mkfifo(At("pipe").c_str(), 0600), 0);
    fs::create_symlink(At("folder"), At("folderlink"));
    const struct {
        std::string path;
        HostTargetRule rule;
        std::string reason;  // empty: accepted
    } kCases[] = {
        {At("file.txt"), HOST_TARGET_REGULAR, ""},
        {At("new.txt"), HOST_TARGET_REGULAR, ""},
        {At("folder"), HOST_TARGET_REGULAR, "is a folder"},
        {At("folderlink"), HOST_TARGET_REGULAR, "is a folder"},
        {At("pipe"), HOST_TARGET_CHAR_DEVICE, "is a named pipe"},
        {"/dev/null", HOST_TARGET_REGULAR, "is a device"},
        {"/dev/null", HOST_TARGET_CHAR_DEVICE, ""},
        {At("nofolder/new.txt"), HOST_TARGET_REGULAR, "its folder cannot be used (No such file or directory)"},
        {At("file.txt/new.txt"), HOST_TARGET_REGULAR, "Not a directory"},
    };
    // Accepted cases open the output but never commit it. That is why new.txt is missing from the
    // names checked after the loop and file.txt is not replaced.
    for (const auto& c : kCases) {
        EXPECT_EQ(HostOutputRefusal(c.path.c_str(), c.rule), c.reason) << c.path;
        HostOutput output;
        EXPECT_EQ(output.Open(c.path.c_str(), HostOutput::REPLACE, c.rule), c.reason.empty()) << c.path;
        if (!c.reason.empty()) {
            EXPECT_EQ(output.Error(), c.path + ": " + c.reason);
        }
    }
    // Nothing was left in the folder or changed in a refused target.
    EXPECT_EQ(Names(), (std::set<std::string>{"file.txt", "folder", "folderlink", "pipe"}));
    EXPECT_TRUE(fs::is_fifo(At("pipe")));
    EXPECT_EQ(HostLiveTemporaryCount(), 0);
}

TEST_F(HostOutputFolder, ReplacesTheTargetOnlyWhenCommitted) {
    Put(At("out.txt"), "old");
    // An unusual mode is set on the old file so that the check after the commit can tell that the
    // replacement took over its permissions.
    chmod(At("out.txt").c_str(), 0640);
    {
        HostOutput output;
        ASSERT_TRUE(output.Open(At("out.txt").c_str()));
        fprintf(output.File(), "new %d\n", 1);
        // Text sent through File() and through Write() must land in one stream in call order: "new
        // 1" first, then these four bytes.
        ASSERT_TRUE(output.Write("two\n", 4));
        // Until the commit the target is as it was, the text in a temporary beside it.
        EXPECT_EQ(Read(At("out.txt")), "old");
        EXPECT_EQ(Names().size(), 2u);
        EXPECT_EQ(HostLiveTemporaryCount(), 1);
        ASSERT_TRUE(output.Commit()) << output.Error();
    }
    EXPECT_EQ(Read(At("out.txt")), "new 1\ntwo\n");
    EXPECT_EQ(fs::status(At("out.txt")).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
    EXPECT_EQ(HostLiveTemporaryCount(), 0);
}

TEST_F(HostOutputFolder, AbandonedOrDestroyedOutputLeavesTargetAndNoTemporary) {
    Put(At("out.txt"), "old");
    {
        HostOutput output;
        ASSERT_TRUE(output.Open(At("out.txt").c_str()));
        fputs("half", output.File());
        // After Abandon a commit has to fail; were it to succeed, "half" would replace "old".
        output.Abandon();
        EXPECT_FALSE(output.Commit());
    }
    {
        // Here neither Abandon nor Commit is called, so the destructor alone must clear the
        // temporary, and new.txt must not appear.
        HostOutput destroyed;
        ASSERT_TRUE(destroyed.Open(At("new.txt").c_str()));
        fputs("half", destroyed.File());
    }
    EXPECT_EQ(Read(At("out.txt")), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
    EXPECT_EQ(HostLiveTemporaryCount(), 0);
}

TEST_F(HostOutputFolder, WritesThroughALinkToItsTargetAndLeavesPlantedNamesAlone) {
    Put(At("real.txt"), "old");
    fs::create_symlink(At("real.txt"), At("link.txt"));
    // A link planted where a fixed temporary name would be.
    Put(At("victim.txt"), "keep");
    // Writing to a predictable temporary name would follow one of these links and overwrite
    // victim.txt, so its text must still be "keep" at the end.
    fs::create_symlink(At("victim.txt"), At("real.txt.tmp"));
    fs::create_symlink(At("victim.txt"), At(".real.txt.tmp"));
    HostOutput output;
    ASSERT_TRUE(output.Open(At("link.txt").c_str()));
    fputs("new", output.File());
    ASSERT_TRUE(output.Commit()) << output.Error();
    EXPECT_TRUE(fs::is_symlink(At("link.txt")));
    EXPECT_EQ(Read(At("real.txt")), "new");
    EXPECT_EQ(Read(At("victim.txt")), "keep");
    EXPECT_EQ(Names(), (std::set<std::string>{"real.txt", "link.txt", "victim.txt", "real.txt.tmp", ".real.txt.tmp"}));
}

TEST_F(HostOutputFolder, TwoOutputsOfOneTargetUseTwoTemporaries) {
    HostOutput first, second;
    ASSERT_TRUE(first.Open(At("out.txt").c_str()));
    ASSERT_TRUE(second.Open(At("out.txt").c_str()));
    // out.txt does not exist yet, so both names are temporaries; a shared one would give a count
    // of 1 and mix the two texts.
    EXPECT_EQ(Names().size(), 2u);
    fputs("first", first.File());
    fputs("second", second.File());
    ASSERT_TRUE(first.Commit());
    // The last commit wins, whatever the order of opening, and it must succeed although the first
    // has already created the target.
    ASSERT_TRUE(second.Commit());
    EXPECT_EQ(Read(At("out.txt")), "second");
    EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
}

TEST_F(HostOutputFolder, AppendWritesAtTheEndAndMakesAMissingFile) {
    Put(At("log.txt"), "one\n");
    // log.txt exists and grows from "one" to "one", "two"; new.txt does not, and ends up with
    // "two" alone.
    for (const char* name : {"log.txt", "new.txt"}) {
        HostOutput output;
        ASSERT_TRUE(output.Open(At(name).c_str(), HostOutput::APPEND));
        fputs("two\n", output.File());
        ASSERT_TRUE(output.Commit()) << output.Error();
    }
    EXPECT_EQ(Read(At("log.txt")), "one\ntwo\n");
    EXPECT_EQ(Read(At("new.txt")), "two\n");
    EXPECT_EQ(Names(), (std::set<std::string>{"log.txt", "new.txt"}));
}

TEST(HostOutput, AFailedWriteIsReportedOnceWithTheFileAndReason) {
    for (HostOutput::Mode mode : {HostOutput::REPLACE, HostOutput::APPEND}) {
        HostOutput output;
        // /dev/full opens normally but fails writes with "No space left on device", so the error
        // can only surface after Open has succeeded.
        ASSERT_TRUE(output.Open("/dev/full", mode, HOST_TARGET_CHAR_DEVICE));
        for (int i = 0; i < 3; ++i) fputs("text\n", output.File());
        // Four bytes may just sit in the stream's buffer, letting Write succeed; the flush then
        // forces them out. Either step may fail, but not neither.
        EXPECT_FALSE(output.Write("more", 4) && fflush(output.File()) == 0);
        EXPECT_FALSE(output.Commit());
        // The comparison is exact, so several failed writes must still leave a single message.
        EXPECT_EQ(output.Error(), "/dev/full: No space left on device");
    }
}

// Opens two outputs in folder, writes part of one and raises signal.
void InterruptTwoOutputs(const std::string& folder, int signal) {
    HostOutput output;
    HostOutput second;
    // Exit codes 3 (setup failed) and 4 (the signal did not end the process) both differ from
    // death by signal, so either one fails the calling test.
    if (!output.Open((folder + "/out.txt").c_str()) || !second.Open((folder + "/new.txt").c_str())) _exit(3);
    fputs("half", output.File());
    // The flush puts "half" on disk, so the signal arrives while a partly written temporary really
    // exists.
    fflush(output.File());
    raise(signal);
    _exit(4);
}

TEST_F(HostOutputFolder, SignalRemovesLiveTemporariesAndEndsTheProgram) {
    Put(At("out.txt"), "old");
    for (int signal : {SIGINT, SIGTERM}) {
        // The signal is raised in a child process, and the parent then inspects the folder.
        // KilledBySignal also demands that the child die of the signal itself: cleaning up and
        // then exiting normally would not pass.
        EXPECT_EXIT(InterruptTwoOutputs(m_Dir.string(), signal), ::testing::KilledBySignal(signal), "");
        EXPECT_EQ(Read(At("out.txt")), "old");
        EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
    }
}

TEST(HostStandardOutput, AFailedWriteIsReportedAsStandardOutput) {
    // The child's standard output is pointed at /dev/full, so the message is passed back through
    // stderr, where the pattern is matched. The first flush fails before the second line is
    // printed, and the error must still be known at the finish. The exit code is turned round: 0
    // means the failure was reported.
    EXPECT_EXIT(
        {
            FILE* full = fopen("/dev/full", "w");
            if (!full || dup2(fileno(full), STDOUT_FILENO) < 0) _exit(3);
            HostCheckStandardOutput();
            printf("a line\n");
            fflush(stdout);
            printf("another\n");
            std::string error;
            bool ok = HostFinishStandardOutput(&error);
            fprintf(stderr, "[%s]\n", error.c_str());
            _exit(ok ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "\\[standard output: No space left on device\\]");
    // The counterpart: /dev/null accepts the text, so finishing must succeed and leave the error
    // string empty.
    EXPECT_EXIT(
        {
            FILE* null = fopen("/dev/null", "w");
            if (!null || dup2(fileno(null), STDOUT_FILENO) < 0) _exit(3);
            HostCheckStandardOutput();
            printf("a line\n");
            std::string error;
            _exit(HostFinishStandardOutput(&error) && error.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
