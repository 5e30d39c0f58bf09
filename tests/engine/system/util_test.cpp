/*
 * Pins down the engine's free-standing helpers by feeding them fixed input and comparing exact
 * results: a checksum, the clipboard, a sort over raw memory, and the formatting of times as text.
 * The sort tests share one comparator that counts its calls through the context pointer, so they
 * can tell which strategy ran as well as whether the order is right. The date tests run under a
 * fixture that switches the process to UTC and puts the old zone back afterwards.
 */
#include "engine/system/util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "engine/system/str.h"
#include "engine/system/time.h"

namespace utiltest {

// The expected values lack the final inversion of the usual CRC-32: "123456789" normally gives
// 0xCBF43926, and its complement is wanted here. Data that stores these checksums would stop
// matching if the inversion were added.
TEST(UtilChecksum, IsTheInvertedStandardCrc32) {
    struct Case {
        const char* data;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 0xFFFFFFFFu},
        {"abc", 0xCADBBE3Du},
        {"123456789", ~0xCBF43926u},
    };
    for (const Case& c : cases) {
        // Copies the text without its terminator, so the length alone bounds the read. For "" the
        // vector is empty and data() may be null, yet the result must still be 0xFFFFFFFF.
        std::vector<char> bytes(c.data, c.data + strlen(c.data));
        EXPECT_EQ(FtChecksumCRC32(bytes.data(), bytes.size()), c.expected) << c.data;
    }
}

TEST(UtilClipboard, PasteIsAlwaysEmpty) {
    FtClipboardCopy(L"copied text");
    FString pasted = FtClipboardPaste();
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(pasted)), L"");
    // Capacity is checked as well, because a string can read as empty while still holding a
    // buffer.
    EXPECT_EQ(pasted.GetCapacity(), 0u);
}

// Counts compare calls and orders ints, ascending or (context set) descending.
struct SortProbe {
    int calls = 0;
    bool descending = false;
};

int CompareInts(const void* a, const void* b, void* context) {
    SortProbe* probe = static_cast<SortProbe*>(context);
    ++probe->calls;
    int x = *static_cast<const int*>(a);
    int y = *static_cast<const int*>(b);
    // Yields -1, 0 or 1 without the overflow that x - y risks for values far apart: 3 against 5
    // gives 0 - 1 = -1, which descending order turns into 1.
    int order = (x > y) - (x < y);
    return probe->descending ? -order : order;
}

TEST(UtilSort, NothingToSortNeverCompares) {
    int values[3] = {3, 2, 1};
    SortProbe probe;
    // Three ways to have nothing to do: no elements, a single element, and elements of size zero.
    // The values start out of order, so any work done would show in values[0].
    FtQuickSort(values, 0, sizeof(int), CompareInts, &probe);
    FtQuickSort(values, 1, sizeof(int), CompareInts, &probe);
    FtQuickSort(values, 3, 0, CompareInts, &probe);
    EXPECT_EQ(probe.calls, 0);
    EXPECT_EQ(values[0], 3);
}

TEST(UtilSort, EightElementsAreSortedBySelectionOnly) {
    // Selection over 8 elements always takes 7 + 6 + ... + 1 compares; a
    // partition step would add the three median compares and the scans.
    const int orders[][8] = {
        {1, 2, 3, 4, 5, 6, 7, 8},
        {8, 7, 6, 5, 4, 3, 2, 1},
        {5, 1, 8, 2, 7, 3, 6, 4},
    };
    for (const auto& order : orders) {
        int values[8];
        std::copy(std::begin(order), std::end(order), values);
        SortProbe probe;
        FtQuickSort(values, 8, sizeof(int), CompareInts, &probe);
        // The count is 28 for each input order, which shows that selection does not stop early
        // even when the values are already sorted.
        EXPECT_EQ(probe.calls, 28);
        EXPECT_TRUE(std::is_sorted(std::begin(values), std::end(values)));
    }
    int nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    SortProbe probe;
    FtQuickSort(nine, 9, sizeof(int), CompareInts, &probe);
    // Selection alone over nine elements would take 8 + 7 + ... + 1 = 36 compares, so any other
    // count shows that the sort took a different path above eight.
    EXPECT_NE(probe.calls, 36);
    EXPECT_TRUE(std::is_sorted(std::begin(nine), std::end(nine)));
}

TEST(UtilSort, LongSortedAndReversedArrays) {
    std::vector<int> ascending(10000);
    for (int i = 0; i < 10000; ++i) ascending[i] = i;
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> equal(10000, 7);
    std::vector<int> sawtooth(10000);
    for (int i = 0; i < 10000; ++i) sawtooth[i] = i % 100;

    // Sorted, reversed, all-equal and repeating runs are the inputs on which a poor pivot choice
    // makes quicksort quadratic or deeply recursive. Comparing whole vectors also catches elements
    // that were lost or duplicated.
    for (std::vector<int>* values : {&ascending, &descending, &equal, &sawtooth}) {
        std::vector<int> expected = *values;
        std::sort(expected.begin(), expected.end());
        SortProbe probe;
        FtQuickSort(values->data(), values->size(), sizeof(int), CompareInts, &probe);
        EXPECT_EQ(*values, expected);
    }
}

TEST(UtilSort, RandomArraysMatchStdSort) {
    // A fixed seed keeps the values the same from run to run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (size_t count : {2u, 3u, 8u, 9u, 10u, 17u, 64u, 100u, 1000u, 4097u}) {
        // The range of 3 allows just seven different values, so the longer arrays are full of
        // duplicates; the wide range gives mostly distinct ones. The counts 8, 9 and 10 straddle
        // the switch away from plain selection.
        for (int range : {3, 1000000}) {
            std::uniform_int_distribution<int> pick(-range, range);
            std::vector<int> values(count);
            for (int& v : values) v = pick(random);
            std::vector<int> expected = values;
            std::sort(expected.begin(), expected.end());
            SortProbe probe;
            FtQuickSort(values.data(), values.size(), sizeof(int), CompareInts, &probe);
            EXPECT_EQ(values, expected) << count << " values in +-" << range;
        }
    }
}

TEST(UtilSort, ContextReachesTheCompareFunction) {
    // Twelve elements exceed the eight that selection handles alone, so the context has to survive
    // the partition step too.
    std::vector<int> values = {4, 9, 1, 7, 3, 8, 2, 6, 5, 0, 11, 10};
    SortProbe probe;
    probe.descending = true;
    FtQuickSort(values.data(), values.size(), sizeof(int), CompareInts, &probe);
    EXPECT_EQ(values, (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_GT(probe.calls, 0);
}

// Records whose size is no multiple of 8, so swaps move whole words and a
// remainder of single bytes.
template <size_t Size>
struct Record {
    unsigned char bytes[Size];
};

template <size_t Size>
int CompareRecords(const void* a, const void* b, void*) {
    // Comparing the first byte is enough because all bytes of a record are equal, and the
    // difference of two unsigned bytes always fits an int.
    return int(static_cast<const Record<Size>*>(a)->bytes[0]) - int(static_cast<const Record<Size>*>(b)->bytes[0]);
}

// A failed ASSERT leaves just this helper, which must return void for that reason; the caller goes
// on with the next size.
template <size_t Size>
void SortRecords() {
    std::mt19937 random(Size);
    // 300 records share 50 possible keys, so equal keys are certain to occur.
    std::vector<Record<Size>> records(300);
    for (auto& r : records) {
        // Every byte of a record repeats its key, so a torn swap shows up.
        unsigned char key = static_cast<unsigned char>(random() % 50);
        memset(r.bytes, key, Size);
    }
    FtQuickSort(records.data(), records.size(), Size, CompareRecords<Size>, nullptr);
    for (size_t i = 0; i < records.size(); ++i) {
        for (size_t b = 1; b < Size; ++b) ASSERT_EQ(records[i].bytes[b], records[i].bytes[0]) << "size " << Size;
        if (i) {
            ASSERT_LE(records[i - 1].bytes[0], records[i].bytes[0]) << "size " << Size;
        }
    }
}

TEST(UtilSort, ElementsOfAnySize) {
    // Sizes 1 and 3 are smaller than a word of 8 bytes, 8 is exactly one, and 12 and 19 leave 4
    // and 3 bytes over.
    SortRecords<1>();
    SortRecords<3>();
    SortRecords<8>();
    SortRecords<12>();
    SortRecords<19>();
}

// Formats dates in UTC so the expected texts do not depend on the host.
class TimeFormat : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zone = getenv("TZ");
        // Remembers unset apart from empty, since the two can mean different zones to the C
        // library.
        m_HadZone = zone != nullptr;
        // Copied now, because the setenv below may invalidate the pointer that getenv returned.
        if (zone) m_Zone = zone;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override {
        if (m_HadZone) {
            setenv("TZ", m_Zone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library keeps the zone it last read, so changing TZ without this call could leave
        // later tests in UTC.
        tzset();
    }

    bool m_HadZone = false;
    std::string m_Zone;
};

std::wstring Text(const FString& s) { return std::wstring(static_cast<const wchar_t*>(s)); }

TEST_F(TimeFormat, MicrosecondsSinceTheEpochAsLocalDate) {
    constexpr int64_t kSecond = 1000000;
    struct Case {
        int64_t time;
        const wchar_t* format;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {0, L"%Y-%m-%d %H:%M:%S", L"1970-01-01 00:00:00"},
        {86400 * kSecond + 3600 * kSecond + 999999, L"%Y-%m-%d %H:%M:%S", L"1970-01-02 01:00:00"},
        {1700000000 * kSecond, L"%c", L"Tue Nov 14 22:13:20 2023"},
        {0, L"", L""},
    };
    // In the second case the 999999 odd microseconds are dropped, not rounded up to 01:00:01. The
    // capacity follows the format, not the result: 17 format characters give 81, and an empty
    // format still gives 64.
    for (const Case& c : cases) {
        FString text = FTime(c.time).Format(c.format);
        EXPECT_EQ(Text(text), c.expected) << c.format;
        EXPECT_EQ(text.GetCapacity(), wcslen(c.format) + 64);
    }
}

TEST_F(TimeFormat, NullFormatGivesTheAscTimeText) {
    FString text = FTime(0).Format(nullptr);
    // The trailing newline belongs to the asctime layout and is kept, so callers must expect it.
    EXPECT_EQ(Text(text), L"Thu Jan  1 00:00:00 1970\n");
    EXPECT_EQ(text.GetCapacity(), 512u);
}

TEST_F(TimeFormat, TooLongOutputGivesAnEmptyText) {
    // Four dates of 24 characters do not fit into 8 + 64 characters.
    FString text = FTime(0).Format(L"%c%c%c%c");
    // The 96 characters needed exceed the 72 available, and the result is empty rather than cut
    // off in the middle of a date.
    EXPECT_EQ(Text(text), L"");
}

}  // namespace utiltest
