/*
 * Tests HostSaveLock against a folder made fresh for each test and deleted with its contents
 * afterwards. Take puts a lock file in that folder and answers TAKEN, HELD or FAILED, with the
 * cause in a string. Both holders live in one process, so a lock counts per object, not per
 * process.
 */
#include "platform/hostio/savelock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class HostSaveLockFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string, and it holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "savelock-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_Dir); }
    fs::path m_Dir;
};

TEST_F(HostSaveLockFolder, ASecondHolderIsRefusedUntilTheFirstReleasesAndOnlyTheMakerDeletesTheFile) {
    std::string reason;
    HostSaveLock first("another run of zbwii"), second("a run of zbwii");
    ASSERT_EQ(first.Take(m_Dir.string(), &reason), HostSaveLock::TAKEN) << reason;
    EXPECT_TRUE(fs::is_regular_file(m_Dir / ".zbwii-lock"));
    EXPECT_EQ(second.Take(m_Dir.string(), &reason), HostSaveLock::HELD);
    // The name in the message is the one given to second, the refused holder, not the one given to
    // first.
    EXPECT_EQ(reason, "is in use by a run of zbwii (it holds \"" + (m_Dir / ".zbwii-lock").string() + "\")");
    first.Release();
    EXPECT_FALSE(fs::exists(m_Dir / ".zbwii-lock"));
    ASSERT_EQ(second.Take(m_Dir.string(), &reason), HostSaveLock::TAKEN) << reason;
    second.Release();

    // A lock file someone else left is locked but stays when released.
    std::ofstream(m_Dir / ".zbwii-lock") << "left";
    {
        // No Release call here: the end of the scope destroys the holder, and the check below runs
        // after that.
        HostSaveLock third("a run");
        ASSERT_EQ(third.Take(m_Dir.string(), &reason), HostSaveLock::TAKEN) << reason;
    }
    EXPECT_TRUE(fs::exists(m_Dir / ".zbwii-lock"));
}

TEST_F(HostSaveLockFolder, ALockFileThatIsNoRegularFileOrAMissingFolderFails) {
    std::string reason;
    HostSaveLock lock("a run");
    EXPECT_EQ(lock.Take((m_Dir / "missing").string(), &reason), HostSaveLock::FAILED);
    EXPECT_NE(reason.find("cannot be opened"), std::string::npos) << reason;
    fs::create_directory(m_Dir / ".zbwii-lock");
    EXPECT_EQ(lock.Take(m_Dir.string(), &reason), HostSaveLock::FAILED);
    EXPECT_NE(reason.find("is no regular file"), std::string::npos) << reason;
    // A symbolic link in the lock file's place is not followed.
    fs::remove(m_Dir / ".zbwii-lock");
    std::ofstream(m_Dir / "elsewhere") << "x";
    fs::create_symlink(m_Dir / "elsewhere", m_Dir / ".zbwii-lock");
    EXPECT_EQ(lock.Take(m_Dir.string(), &reason), HostSaveLock::FAILED);
    EXPECT_TRUE(fs::exists(m_Dir / "elsewhere"));
}

}  // namespace
