/*
 * Checks the string class for both its text and its buffer capacity, which counts the terminator.
 * Growth is exact, and shorter results keep the larger buffer; only GetBuffer is seen to reduce
 * it. A string that has no buffer yet reports capacity 0 but still reads as empty text. Many cases
 * are tables of input and expected result, and several pass a string a pointer into its own text,
 * which must work even when the buffer is replaced during the call.
 */
#include "engine/system/str.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cwchar>
#include <string>

namespace {

// Copies the text up to its terminator, so the result does not depend on later changes to the
// string.
std::wstring Text(const FString& s) { return std::wstring(static_cast<const wchar_t*>(s)); }

// FormatV takes an argument list, so this wrapper collects the variable arguments for the tests.
int Format(FString& s, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = s.FormatV(format, args);
    va_end(args);
    return result;
}

TEST(StrConstruct, CapacityIsExactlyTheTextPlusTerminator) {
    FString none;
    EXPECT_EQ(none.GetCapacity(), 0u);
    // Even without a buffer the conversion gives a readable pointer, not null.
    ASSERT_NE(static_cast<wchar_t*>(none), nullptr);
    EXPECT_EQ(Text(none), L"");

    FString abc(L"abc");
    EXPECT_EQ(abc.GetCapacity(), 4u);
    EXPECT_EQ(Text(abc), L"abc");

    // The count comes first: 2 of the 6 characters are taken, plus the terminator, which makes 3.
    FString part(2, L"abcdef");
    EXPECT_EQ(part.GetCapacity(), 3u);
    EXPECT_EQ(Text(part), L"ab");
}

TEST(StrConstruct, CopyAlwaysAllocatesItsOwnBuffer) {
    FString none;
    FString copyOfNone(none);
    // Unlike its source, the copy has a buffer, with room for just the terminator.
    EXPECT_EQ(copyOfNone.GetCapacity(), 1u);
    EXPECT_EQ(Text(copyOfNone), L"");

    FString source(L"hello");
    source.Insert(5, L" world");
    FString copy(source);
    // 5 characters and 6 inserted ones make 11, plus the terminator.
    EXPECT_EQ(copy.GetCapacity(), 12u);
    EXPECT_NE(static_cast<wchar_t*>(copy), static_cast<wchar_t*>(source));
    // Changes the source in place; the copy must not follow.
    source.Replace(L'o', L'0');
    EXPECT_EQ(Text(copy), L"hello world");
}

TEST(StrAssign, StringWithoutBufferEmptiesButKeepsTheBuffer) {
    FString s(L"text");
    FString none;
    s = none;
    EXPECT_EQ(Text(s), L"");
    EXPECT_EQ(s.GetCapacity(), 5u);

    FString stillNone;
    // With no buffer on either side, nothing is allocated.
    stillNone = none;
    EXPECT_EQ(stillNone.GetCapacity(), 0u);
}

TEST(StrAssign, GrowsExactlyAndNeverShrinks) {
    FString s;
    s = L"abcdef";
    EXPECT_EQ(s.GetCapacity(), 7u);
    // The 7 characters of room from the longer text are kept for the shorter one.
    s = L"xy";
    EXPECT_EQ(s.GetCapacity(), 7u);
    EXPECT_EQ(Text(s), L"xy");
    FString longer(L"0123456789");
    s = longer;
    EXPECT_EQ(s.GetCapacity(), 11u);
    EXPECT_EQ(Text(s), L"0123456789");

    // An empty source with a buffer still gives a buffer of one character.
    FString target;
    target = FString(L"");
    EXPECT_EQ(target.GetCapacity(), 1u);
}

TEST(StrAssign, FromATailOfItsOwnText) {
    FString s(L"prefix-rest");
    // Skips the 7 characters of "prefix-", so the source lies inside the buffer that is being
    // overwritten.
    s = static_cast<wchar_t*>(s) + 7;
    EXPECT_EQ(Text(s), L"rest");
    FString& same = s;
    // Goes through a reference, so source and target are the same object.
    s = same;
    EXPECT_EQ(Text(s), L"rest");
}

TEST(StrGetBuffer, SetsTheExactCapacityAndKeepsWhatFits) {
    FString s(L"abc");
    // The size includes the terminator, so 9 characters can be written.
    wchar_t* buffer = s.GetBuffer(10);
    EXPECT_EQ(s.GetCapacity(), 10u);
    EXPECT_EQ(std::wstring(buffer), L"abc");
    wcscpy(buffer, L"123456789");
    EXPECT_EQ(Text(s), L"123456789");

    // Cutting to 3 leaves "12" and a terminator.
    buffer = s.GetBuffer(3);
    EXPECT_EQ(s.GetCapacity(), 3u);
    EXPECT_EQ(buffer[0], L'1');
    EXPECT_EQ(buffer[1], L'2');
    EXPECT_EQ(Text(s).size(), 2u);  // still terminated inside the 3 characters

    FString fresh;
    buffer = fresh.GetBuffer(4);
    ASSERT_NE(buffer, nullptr);
    // A new buffer starts out terminated, so it can be read before anything is written.
    EXPECT_EQ(Text(fresh), L"");
}

TEST(StrInsert, CharacterTable) {
    struct Case {
        const wchar_t* start;
        unsigned long index;
        wchar_t c;
        const wchar_t* expected;
        unsigned long result;
    };
    // An index beyond the end appends: 100 in "ab" puts the character at position 2. The result is
    // the new length.
    const Case cases[] = {
        {L"ab", 100, L'c', L"abc", 3},
        {L"ab", 0, L'c', L"cab", 3},
        {L"ab", 1, L'c', L"acb", 3},
        {L"", 5, L'x', L"x", 1},
    };
    for (const Case& c : cases) {
        FString s(c.start);
        EXPECT_EQ(s.Insert(c.index, c.c), c.result) << c.start << " @" << c.index;
        EXPECT_EQ(Text(s), c.expected);
        EXPECT_EQ(s.GetCapacity(), c.result + 1);
    }

    FString none;
    // Inserting into a string without a buffer creates one of exactly the needed size.
    EXPECT_EQ(none.Insert(0, L'z'), 1u);
    EXPECT_EQ(none.GetCapacity(), 2u);
    EXPECT_EQ(Text(none), L"z");
}

TEST(StrInsert, TextTable) {
    struct Case {
        const wchar_t* start;
        unsigned long index;
        const wchar_t* text;
        const wchar_t* expected;
        unsigned long result;
        uint32_t capacity;
    };
    // The index is limited to the length here too, and inserting an empty text changes neither
    // text nor capacity.
    const Case cases[] = {
        {L"ad", 1, L"bc", L"abcd", 4, 5},
        {L"ab", 100, L"cd", L"abcd", 4, 5},
        {L"cd", 0, L"ab", L"abcd", 4, 5},
        {L"abc", 1, L"", L"abc", 3, 4},
    };
    for (const Case& c : cases) {
        FString s(c.start);
        EXPECT_EQ(s.Insert(c.index, c.text), c.result) << c.start << " @" << c.index;
        EXPECT_EQ(Text(s), c.expected);
        EXPECT_EQ(s.GetCapacity(), c.capacity);
    }

    FString none;
    EXPECT_EQ(none.Insert(3, L"xyz"), 3u);
    EXPECT_EQ(none.GetCapacity(), 4u);
    EXPECT_EQ(Text(none), L"xyz");

    FString empty;
    // Nothing to insert means that no buffer is made.
    EXPECT_EQ(empty.Insert(0, L""), 0u);
    EXPECT_EQ(empty.GetCapacity(), 0u);
}

TEST(StrInsert, ItsOwnTextWhileGrowing) {
    FString s(L"abc");
    // Puts "abc" after the first character: "a", "abc", "bc". The buffer must grow from 4 to 7
    // while the source still points into it.
    EXPECT_EQ(s.Insert(1, static_cast<const wchar_t*>(s)), 6u);
    EXPECT_EQ(Text(s), L"aabcbc");
}

TEST(StrDelete, Table) {
    struct Case {
        const wchar_t* start;
        unsigned long index;
        unsigned long count;
        const wchar_t* expected;
        unsigned long result;
    };
    // A count past the end is cut to what is there, and an index at the end removes nothing. The
    // result is the length that remains.
    const Case cases[] = {
        {L"abc", 1, 100, L"a", 1},
        {L"abc", 3, 1, L"abc", 3},
        {L"abc", 0, 0, L"abc", 3},
        {L"abcde", 1, 2, L"ade", 3},
        {L"abc", 0, 3, L"", 0},
    };
    for (const Case& c : cases) {
        FString s(c.start);
        EXPECT_EQ(s.Delete(c.index, c.count), c.result) << c.start << " @" << c.index << " n" << c.count;
        EXPECT_EQ(Text(s), c.expected);
        // Deleting keeps the buffer at the size of the starting text.
        EXPECT_EQ(s.GetCapacity(), wcslen(c.start) + 1);
    }
    FString none;
    EXPECT_EQ(none.Delete(0, 5), 0u);
}

TEST(StrReplace, CharacterCountsOccurrences) {
    FString s(L"banana");
    EXPECT_EQ(s.Replace(L'a', L'o'), 3u);
    EXPECT_EQ(Text(s), L"bonono");
    // Replacing a character by itself counts as 0, although the text holds three of them.
    EXPECT_EQ(s.Replace(L'o', L'o'), 0u);
    FString none;
    EXPECT_EQ(none.Replace(L'a', L'b'), 0u);
}

TEST(StrReplace, PatternTable) {
    struct Case {
        const wchar_t* start;
        const wchar_t* pattern;
        const wchar_t* with;
        const wchar_t* expected;
        unsigned long result;
        uint32_t capacity;
    };
    // Percent signs are plain text to Replace. The last row splits its literal because the "b"
    // would otherwise be read as another digit of the hexadecimal escape.
    const Case cases[] = {
        {L"aaa", L"a", L"aa", L"aaaaaa", 3, 7},
        {L"abab", L"ab", L"", L"", 2, 5},
        {L"aaaa", L"aa", L"b", L"bb", 2, 5},            // occurrences do not overlap
        {L"aa", L"a", L"ba", L"baba", 2, 5},            // an inserted replacement is not searched
        {L"abc", L"x", L"yy", L"abc", 0, 4},
        {L"abc", L"", L"yy", L"abc", 0, 4},
        {L"x%sy%s", L"%s", L"%ls", L"x%lsy%ls", 2, 9},
        {L"hello world", L"o", L"0", L"hell0 w0rld", 2, 12},
        {L"a\x00D6" L"b", L"\x00D6", L"Oe", L"aOeb", 1, 5},
    };
    for (const Case& c : cases) {
        FString s(c.start);
        EXPECT_EQ(s.Replace(c.pattern, c.with), c.result) << c.start << " " << c.pattern << "->" << c.with;
        EXPECT_EQ(Text(s), c.expected);
        // Capacity grows only when the result needs it: "aaa" becomes 6 characters and needs 7,
        // while "abab" becomes empty and keeps its 5.
        EXPECT_EQ(s.GetCapacity(), c.capacity);
    }
    FString none;
    EXPECT_EQ(none.Replace(L"a", L"b"), 0u);
    EXPECT_EQ(none.GetCapacity(), 0u);
}

TEST(StrReplace, WithPartsOfItsOwnText) {
    FString s(L"abcabc");
    // The pattern is the tail "bc" of the text being changed, so it has to survive until both
    // occurrences are replaced.
    EXPECT_EQ(s.Replace(static_cast<wchar_t*>(s) + 4, L"x"), 2u);
    EXPECT_EQ(Text(s), L"axax");
    FString t(L"ab");
    // The "b" becomes the whole old text "ab", which gives "a" followed by "ab".
    EXPECT_EQ(t.Replace(L"b", static_cast<const wchar_t*>(t)), 1u);
    EXPECT_EQ(Text(t), L"aab");
}

TEST(StrConcat, FourCases) {
    FString none;
    // A count of 0 adds nothing and leaves the string without a buffer.
    none.Concat(0, L"abc");
    EXPECT_EQ(none.GetCapacity(), 0u);
    none.Concat(2, L"abc");
    EXPECT_EQ(Text(none), L"ab");
    EXPECT_EQ(none.GetCapacity(), 3u);

    FString roomy(L"0123456789");
    // Shortens the text but keeps the room of 11, so the next call can append without growing.
    roomy = L"ab";
    roomy.Concat(3, L"cdef");
    EXPECT_EQ(Text(roomy), L"abcde");
    EXPECT_EQ(roomy.GetCapacity(), 11u);

    FString tight(L"ab");
    tight.Concat(2, L"cd");
    EXPECT_EQ(Text(tight), L"abcd");
    EXPECT_EQ(tight.GetCapacity(), 5u);

    FString self(L"xy");
    // The buffer grows from 3 to 5 while the added text still points into the old one.
    self.Concat(2, static_cast<const wchar_t*>(self));
    EXPECT_EQ(Text(self), L"xyxy");
}

TEST(StrFind, ForwardAndReverseTable) {
    FString abc(L"abc");
    // The second argument is where the search starts; a start past the end finds nothing.
    EXPECT_EQ(abc.Find(L'x', 5), -1);
    EXPECT_EQ(abc.Find(L'c', 0), 2);
    EXPECT_EQ(abc.Find(L'a', 1), -1);
    EXPECT_EQ(abc.Find(L'a', 3), -1);

    // The largest value stands for the whole text when it is given as the limit.
    const unsigned long all = static_cast<unsigned long>(-1);
    FString bab(L"bab");
    // The limit is exclusive: with 1 only index 0 of "bab" is searched, and with 2 the last "b" is
    // left out, so index 0 is found.
    EXPECT_EQ(bab.ReverseFind(L'a', 1), -1);
    EXPECT_EQ(bab.ReverseFind(L'a', all), 1);
    EXPECT_EQ(bab.ReverseFind(L'b', all), 2);
    EXPECT_EQ(bab.ReverseFind(L'b', 2), 0);
    EXPECT_EQ(bab.ReverseFind(L'b', 100), 2);
    EXPECT_EQ(bab.ReverseFind(L'x', all), -1);

    FString none;
    EXPECT_EQ(none.Find(L'a', 0), -1);
    EXPECT_EQ(none.ReverseFind(L'a', all), -1);
    FString empty(L"");
    // The terminator is not part of the searched text.
    EXPECT_EQ(empty.ReverseFind(L'\0', all), -1);
}

TEST(StrFormat, WideTextThroughPercentS) {
    FString s;
    // Standard wide formatting takes "%s" as narrow text; this class takes it as wide text, and
    // the test depends on that.
    EXPECT_EQ(Format(s, L"%s=%d", L"key", 42), 6);
    EXPECT_EQ(Text(s), L"key=42");
    EXPECT_EQ(s.GetCapacity(), 7u);

    // The shorter result keeps the 7 characters of room from before.
    EXPECT_EQ(Format(s, L"%x", 255u), 2);
    EXPECT_EQ(Text(s), L"ff");
    EXPECT_EQ(s.GetCapacity(), 7u);

    std::wstring big(3000, L'q');
    // 3000 characters and the two brackets make 3002, plus the terminator in the capacity.
    EXPECT_EQ(Format(s, L"<%s>", big.c_str()), 3002);
    EXPECT_EQ(s.GetCapacity(), 3003u);
    EXPECT_EQ(Text(s), L"<" + big + L">");
}

TEST(StrFormat, ItsOwnTextAsArgument) {
    FString s(L"abc");
    // The three arguments point into the buffer that receives the result, so they must be read
    // before it is overwritten or freed.
    EXPECT_EQ(Format(s, L"%s%s%s", static_cast<const wchar_t*>(s), static_cast<const wchar_t*>(s),
                     static_cast<const wchar_t*>(s)),
              9);
    EXPECT_EQ(Text(s), L"abcabcabc");
}

TEST(StrFormat, UnconvertibleArgumentLeavesAnEmptyText) {
    FString s(L"old");
    // The value cannot be converted, so the result is negative, and the old text is gone instead
    // of being kept.
    EXPECT_LT(Format(s, L"%c", 0xE9), 0);
    EXPECT_EQ(Text(s), L"");
}

TEST(StrOperators, FiveConcatenationForms) {
    FString ab(L"ab");
    FString cd(L"cd");
    FString none;
    struct Case {
        FString result;
        const wchar_t* expected;
    };
    // Covers text and single characters on either side, two strings, and operands without a
    // buffer. Each result has exactly the room it needs.
    const Case cases[] = {
        {L"x" + ab, L"xab"},  {ab + L"yz", L"abyz"}, {L'c' + ab, L"cab"},
        {ab + L'c', L"abc"},  {ab + cd, L"abcd"},    {none + cd, L"cd"},
        {ab + none, L"ab"},   {L"" + ab, L"ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.result), c.expected);
        EXPECT_EQ(c.result.GetCapacity(), wcslen(c.expected) + 1);
    }
    // With nothing on either side, the result has no buffer.
    FString empty = none + L"";
    EXPECT_EQ(empty.GetCapacity(), 0u);
    EXPECT_EQ(Text(empty), L"");
}

TEST(StrOperators, EqualityIsExactAndTreatsNoBufferAsEmpty) {
    FString none;
    FString empty(L"");
    // Capacities 0 and 1 differ, but both strings read as empty and so compare equal.
    EXPECT_TRUE(none == empty);
    EXPECT_TRUE(FString(L"Key") == FString(L"Key"));
    EXPECT_FALSE(FString(L"Key") == FString(L"key"));
    // A trailing space counts, and so does the case of letters in the line above.
    EXPECT_FALSE(FString(L"Key") == FString(L"Key "));
    EXPECT_TRUE(FString(L"a") != none);
}

}  // namespace
