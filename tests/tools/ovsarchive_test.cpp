// The "archive" statement: a folder packed into one blob of the host
// archive library's form, the same bytes from every build, and folders the
// statement cannot pack refused with what is wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/blob.h"
#include "engine/core/storage.h"
#include "platform/arc/arc.h"
#include "tools/ovsfilesystem.h"
#include "tools/ovstoolfixture.h"

namespace ovsarchivetest {

// Runs the "archive" statement through whole builds: a test writes a small folder into the
// fixture's directory, builds a manifest that names it, then examines either the output or the
// logged errors. For a good build the output is loaded back as a storage, and each blob in it is
// opened with the host archive library and searched by path. The refusals are read from the
// session's log, which builds share, so the test that runs many builds clears it before each one.
class OvsArchiveStatementTest : public ovstooltest::LoadedObjectsTest {
protected:
    void MakeFolder(const std::string& name) { ovstooltest::fs::create_directories(m_Dir / name); }
    std::string ErrorText() { return std::string(Errors().begin(), Errors().end()); }
};

TEST_F(OvsArchiveStatementTest, PacksTheFolderUnderItsRootAndTheArchiveOpens) {
    MakeFolder("res/sub");
    WriteFile("res/colors.txt", "12 colours");
    WriteFile("res/sub/b.bin", ovstooltest::Bytes({0, 1, 2}));
    // Both statements pack the same folder, so the two archives differ only in the "root rfl"
    // option.
    ASSERT_EQ(Build("storage S\narchive Res res root rfl\narchive Bare res\n"), 0) << ErrorText();
    ASSERT_NE(FStorage::StaticLoadStorage(FOvsFileSystem::ToWidePath(PathOf("out.ovs")), 0, 0), nullptr);
    for (const char* path : {"Res", "Bare"}) {
        SCOPED_TRACE(path);
        FObject* object = Load("S", path);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->IsKindOf(FBlob::StaticGetClass()));
        FBlob* blob = static_cast<FBlob*>(object);
        // The root becomes the first part of every path looked up: "rfl/colors.txt" in Res, plain
        // "colors.txt" in Bare.
        const std::string prefix = std::string(path) == "Res" ? "rfl/" : "";
        ARCHandle handle;
        ASSERT_TRUE(ARCInitHandle(blob->GetData(), blob->GetSize(), &handle));
        // The two files alone make up the count; neither the folder "sub" nor the root "rfl" adds
        // to it.
        EXPECT_EQ(handle.Count, 2u);
        ARCFileInfo file;
        ASSERT_TRUE(ARCOpen(&handle, (prefix + "colors.txt").c_str(), &file));
        EXPECT_EQ(std::string(static_cast<const char*>(ARCGetStartAddrInMem(&file)), ARCGetLength(&file)),
                  "12 colours");
        ASSERT_TRUE(ARCOpen(&handle, (prefix + "sub/b.bin").c_str(), &file));
        EXPECT_EQ(ARCGetLength(&file), 3u);
    }
}

TEST_F(OvsArchiveStatementTest, TwoBuildsGiveIdenticalBytes) {
    MakeFolder("res");
    // Written in an order unlike the sorted one.
    for (const char* name : {"res/z", "res/a", "res/m"}) WriteFile(name, name);
    ASSERT_EQ(Build("storage S\narchive Res res\n", "one.ovs"), 0) << ErrorText();
    ASSERT_EQ(Build("storage S\narchive Res res\n", "two.ovs"), 0) << ErrorText();
    // Two empty strings would compare equal below, so a missing output has to fail here.
    EXPECT_FALSE(ReadFile("one.ovs").empty());
    EXPECT_EQ(ReadFile("one.ovs"), ReadFile("two.ovs"));
}

TEST_F(OvsArchiveStatementTest, RefusesWhatItCannotPack) {
    MakeFolder("res");
    WriteFile("res/a", "a");
    WriteFile("plain", "x");
    // The link points to the existing file res/a, so it is refused for being a link and not for
    // leading nowhere.
    ASSERT_EQ(symlink("a", PathOf("res/link").c_str()), 0);
    struct Case {
        const char* manifest;
        const char* out;
        const char* message;
    };
    const Case cases[] = {
        {"storage S\narchive Res res\n", "out.ovs", "is a link"},
        {"storage S\narchive Res missing\n", "out.ovs", "is no folder to pack"},
        {"storage S\narchive Res plain\n", "out.ovs", "is no folder to pack"},
        {"storage S\narchive Res res rut x\n", "out.ovs", "takes a path, a folder"},
        {"storage S\narchive Res res root\n", "out.ovs", "takes a path, a folder"},
        {"storage S\narchive Res res root ../x\n", "out.ovs", "is no folder name"},
        {"storage S\narchive Res res root a//b\n", "out.ovs", "is no folder name"},
        {"storage S\narchive Res .\n", "res/out.ovs", "lies in the folder this line packs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        // Several cases expect the same message, so one left from an earlier case would let a
        // later one pass.
        m_Session.GetLog().Clear();
        EXPECT_NE(Build(c.manifest, c.out), 0);
        EXPECT_NE(ErrorText().find(c.message), std::string::npos) << ErrorText();
    }
    // The link has to go before the pipe is tried, or its own refusal could be the one reported.
    unlink(PathOf("res/link").c_str());
    ASSERT_EQ(mkfifo(PathOf("res/pipe").c_str(), 0600), 0);
    m_Session.GetLog().Clear();
    EXPECT_NE(Build("storage S\narchive Res res\n"), 0);
    EXPECT_NE(ErrorText().find("is no regular file"), std::string::npos) << ErrorText();
}

}  // namespace ovsarchivetest
