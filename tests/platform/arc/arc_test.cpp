/*
 * Packs files into an archive in memory, opens it through a handle and reads every file back by
 * path. The packer's output is checked for sorted, repeatable bytes and for refusing bad paths.
 * The reader is then given archives damaged by hand, one change at a time, and must refuse each
 * with a report. An archive is a 12-byte header, a table of entries (two-byte path length, path,
 * four-byte offset, four-byte size) and the file bytes, with numbers stored high byte first.
 */
#include "platform/arc/arc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/reportcapture.h"

namespace {

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// Gives a marker for a path that does not open, so a missing file differs from an empty one, which
// reads as "". The text is built from the stored length, not up to a zero byte. Closing must also
// clear the file's address.
std::string Read(ARCHandle* handle, const char* path) {
    ARCFileInfo file;
    if (!ARCOpen(handle, path, &file)) return "<none>";
    std::string text(static_cast<const char*>(ARCGetStartAddrInMem(&file)), ARCGetLength(&file));
    EXPECT_TRUE(ARCClose(&file));
    EXPECT_EQ(ARCGetStartAddrInMem(&file), nullptr);
    return text;
}

TEST(ARC, PacksSortedByPathAndOpensEveryFileBack) {
    const Files files = {{"rfl/b.txt", Bytes("second")}, {"a", Bytes("first")}, {"rfl/empty", {}}};
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(ARCHostPack(files, out, error)) << error;
    // Header, then "a" first: the table is sorted whatever the order given.
    const std::vector<uint8_t> head = {'O', 'A', 'R', 'C', 0, 0, 0, 1, 0, 0, 0, 3, 0, 1, 'a'};
    // The size is asserted first because the range below would otherwise run past the end of a
    // short archive.
    ASSERT_GE(out.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(head.size())), head);

    ARCHandle handle;
    ASSERT_TRUE(ARCInitHandle(out.data(), uint32_t(out.size()), &handle));
    EXPECT_EQ(Read(&handle, "a"), "first");
    EXPECT_EQ(Read(&handle, "rfl/b.txt"), "second");
    // Opening accepts a leading slash, although packing refuses a path that has one.
    EXPECT_EQ(Read(&handle, "/rfl/b.txt"), "second");
    EXPECT_EQ(Read(&handle, "rfl/empty"), "");
    EXPECT_EQ(Read(&handle, "rfl"), "<none>");
    EXPECT_EQ(Read(&handle, "rfl/B.txt"), "<none>");

    // The same files in another order give the same bytes.
    std::vector<uint8_t> again;
    ASSERT_TRUE(ARCHostPack({files[2], files[0], files[1]}, again, error));
    EXPECT_EQ(again, out);
}

TEST(ARC, PackRefusesPathsThatCannotBeOpenedPlainly) {
    const char* bad[] = {"", "/a", "a/", "a//b", "./a", "a/../b", "x/.."};
    for (const char* path : bad) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(ARCHostPack({{path, Bytes("x")}}, out, error));
        EXPECT_FALSE(error.empty());
    }
    std::vector<uint8_t> out;
    std::string error;
    // The limit is inclusive: a path of ARC_MAX_PATH characters packs, one more is refused.
    EXPECT_FALSE(ARCHostPack({{std::string(ARC_MAX_PATH + 1, 'a'), {}}}, out, error));
    EXPECT_TRUE(ARCHostPack({{std::string(ARC_MAX_PATH, 'a'), {}}}, out, error)) << error;
    EXPECT_FALSE(ARCHostPack({{"a", Bytes("1")}, {"a", Bytes("2")}}, out, error));
    EXPECT_NE(error.find("twice"), std::string::npos);
}

// A small archive written out byte by byte: one file "ab" of 3 bytes at 24.
std::vector<uint8_t> Fixture() {
    return {'O', 'A', 'R', 'C', 0, 0, 0, 1, 0, 0, 0, 1,  // header, one entry
            0, 2, 'a', 'b', 0, 0, 0, 24, 0, 0, 0, 3,     // "ab" at 24, 3 bytes
            'x', 'y', 'z'};
}

TEST(ARC, RefusesDamagedArchivesWithOneReportLine) {
    {
        // The untouched bytes must open first, so that each refusal below is due to the one change
        // made.
        std::vector<uint8_t> good = Fixture();
        ARCHandle handle;
        ASSERT_TRUE(ARCInitHandle(good.data(), uint32_t(good.size()), &handle));
        EXPECT_EQ(Read(&handle, "ab"), "xyz");
    }
    struct Case {
        const char* what;
        size_t at;  // byte to change (or the length to cut to, when cut)
        uint8_t value;
        bool cut;
        const char* reason;
    };
    // The fixture is 27 bytes long. Offset 26 plus 3 bytes ends at 29, and size 4 from offset 24
    // ends at 28, both outside; offset 4 lies inside the table, which ends at 24. Cut to 20 bytes,
    // only 8 follow the header, too few for even one entry with a one-letter path, which takes 11.
    const Case cases[] = {
        {"magic", 0, 'X', false, "magic"},
        {"version", 7, 2, false, "version"},
        {"count beyond the bytes", 11, 9, false, "more entries than bytes"},
        {"count huge", 8, 0x7F, false, "too many entries"},
        {"path length zero", 13, 0, false, "path length"},
        {"path longer than the table", 13, 200, false, "cut short"},
        {"zero in the path", 15, 0, false, "not plain"},
        {"slash alone", 14, '/', false, "not plain"},
        {"offset past the end", 19, 26, false, "outside"},
        {"size past the end", 23, 4, false, "outside"},
        {"offset wraps", 16, 0xFF, false, "outside"},
        {"file over the table", 19, 4, false, "overlaps"},
        {"cut in the header", 8, 0, true, "header"},
        {"cut in the table", 20, 0, true, "more entries than bytes"},
        {"cut in the file", 26, 0, true, "outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = Fixture();
        if (c.cut) {
            bytes.resize(c.at);
        } else {
            bytes[c.at] = c.value;
        }
        // A new capture for each case keeps the line count below to that case's own report.
        ReportCapture report;
        ARCHandle handle;
        EXPECT_FALSE(ARCInitHandle(bytes.data(), uint32_t(bytes.size()), &handle));
        EXPECT_NE(report.Text().find(c.reason), std::string::npos) << report.Text();
        EXPECT_EQ(std::count(report.Text().begin(), report.Text().end(), '\n'), 1);
        // A refused handle opens nothing.
        ARCFileInfo file;
        EXPECT_FALSE(ARCOpen(&handle, "ab", &file));
        EXPECT_EQ(ARCGetLength(&file), 0u);
    }
    ARCHandle handle;
    // A null address is refused even when the size given is not zero.
    EXPECT_FALSE(ARCInitHandle(nullptr, 100, &handle));
}

TEST(ARC, RefusesRepeatedOrUnsortedPaths) {
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(ARCHostPack({{"a", Bytes("1")}, {"b", Bytes("2")}}, out, error));
    // Swap the two one-letter names: "b" then "a".
    ASSERT_EQ(out[14], 'a');
    std::vector<uint8_t> swapped = out;
    swapped[14] = 'b';
    // The first name stands at 14, after the 12-byte header and its two length bytes. An entry
    // with a one-letter path takes 2 + 1 + 4 + 4 = 11 bytes, so the second name is at 25. Both
    // lengths stay 1, so nothing but the order changes.
    swapped[14 + 11] = 'a';
    std::vector<uint8_t> repeated = out;
    repeated[14 + 11] = 'a';
    // Equal neighbours are refused with the same reason as reversed ones: paths must strictly
    // ascend, which rules out repeats too.
    for (const auto* bytes : {&swapped, &repeated}) {
        ReportCapture report;
        ARCHandle handle;
        EXPECT_FALSE(ARCInitHandle(bytes->data(), uint32_t(bytes->size()), &handle));
        EXPECT_NE(report.Text().find("sorted"), std::string::npos) << report.Text();
    }
}

}  // namespace
