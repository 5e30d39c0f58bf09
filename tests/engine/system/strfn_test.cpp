/*
 * Checks the narrow and wide text helpers against exact results, mostly through tables of inputs.
 * Where both widths exist, the same inputs go through both, and separate tests cover the
 * characters on which they differ. The conversion, parsing and printing tests also probe the
 * limits: where a copy stops, how many characters a parser reads, when a number wraps or
 * saturates, and when formatting gives up. Marker characters and exactly sized blocks reveal a
 * write or read past those limits.
 */
#include "engine/system/strfn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Packs its arguments into a va_list, since FtStrPrintFCVW takes a list and not the arguments
// themselves. The result is passed on unchanged, so a negative failure value reaches the test.
int Count(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = FtStrPrintFCVW(format, args);
    va_end(args);
    return result;
}

TEST(StrFnCompare, CaseInsensitiveTable) {
    struct Case {
        const char* a;
        const char* b;
        // The exact difference of the first unequal characters after folding, not just its sign.
        // The end of a text counts as 0, so "ab" against "abc" gives 0 - 99 = -99.
        int expected;
    };
    // The "[" row fixes the direction of the folding: 91 - 97 is -6 in lower case, while folding
    // to upper case would give 91 - 65 = 26.
    const Case cases[] = {
        {"ABC", "abd", 'c' - 'd'},
        {"[", "a", -6},  // brackets lie between the cases and are not folded
        {"Hello", "hELLO", 0},
        {"ab", "abc", -'c'},
        {"abc", "AB", 'c'},
        {"", "", 0},
        {"Z", "a", 'z' - 'a'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FtStrICmpA(c.a, c.b), c.expected) << c.a << " / " << c.b;
        // Widening character by character is enough because the table holds ASCII only; a byte
        // from 128 up could be sign-extended here.
        std::wstring wa(c.a, c.a + strlen(c.a));
        std::wstring wb(c.b, c.b + strlen(c.b));
        EXPECT_EQ(FtStrICmpW(wa.c_str(), wb.c_str()), c.expected) << c.a << " / " << c.b;
    }
}

TEST(StrFnCompare, HighCharactersAreNotFolded) {
    // 8-bit: bytes from 128 up count as negative values.
    EXPECT_EQ(FtStrICmpA("\xE9", "a"), -23 - 97);
    // Wide: characters are unsigned; A-umlaut and a-umlaut stay apart.
    EXPECT_EQ(FtStrICmpW(L"\x00E9", L"a"), 0xE9 - 97);
    // The difference is -32; folding the pair would have made it 0.
    EXPECT_EQ(FtStrICmpW(L"\x00C4", L"\x00E4"), 0xC4 - 0xE4);
}

TEST(StrFnRChr, CountLimitsTheSearch) {
    // Converts to the largest unsigned long, so the count never ends the search before the text
    // does.
    const unsigned long all = static_cast<unsigned long>(-1);
    const char* bab = "bab";
    EXPECT_EQ(FtStrRChrA(bab, 'a', all), bab + 1);
    EXPECT_EQ(FtStrRChrA(bab, 'a', 1), nullptr);
    // With a count of 2 only "ba" is searched, so the last 'b' in reach is the one at index 0, not
    // the one at index 2.
    EXPECT_EQ(FtStrRChrA(bab, 'b', 2), bab);
    EXPECT_EQ(FtStrRChrA(bab, 'x', all), nullptr);
    EXPECT_EQ(FtStrRChrA(bab, '\0', all), bab + 3);  // as strrchr

    const wchar_t* wbab = L"bab";
    EXPECT_EQ(FtStrRChrW(wbab, L'a', all), wbab + 1);
    EXPECT_EQ(FtStrRChrW(wbab, L'a', 1), nullptr);
    EXPECT_EQ(FtStrRChrW(wbab, L'b', 2), wbab);
}

TEST(StrFnRChr, CountBeyondTheTextStopsAtItsEnd) {
    // Exactly sized heap blocks: a search past the terminator would be caught.
    std::vector<char> narrow = {'x', 'y', 0};
    EXPECT_EQ(FtStrRChrA(narrow.data(), 'x', 1000), narrow.data());
    EXPECT_EQ(FtStrRChrA(narrow.data(), 'q', 1000), nullptr);
    std::vector<wchar_t> wide = {L'x', L'y', 0};
    EXPECT_EQ(FtStrRChrW(wide.data(), L'y', 1000), wide.data() + 1);
    EXPECT_EQ(FtStrRChrW(wide.data(), L'q', 1000), nullptr);
}

TEST(StrFnLower, OnlyAsciiLettersChange) {
    wchar_t text[] = L"AbC[Z]@\x00C4\x0130";
    // The conversion works in place and returns its argument, so the text has to be a writable
    // array.
    EXPECT_EQ(FtStrLwrW(text), text);
    EXPECT_EQ(std::wstring(text), L"abc[z]@\x00C4\x0130");
}

TEST(StrFnConvert, WideToAnsiKeepsTheLowByteAndStopsAtMax) {
    char out[8];
    // The marker tells untouched elements from written ones; a buffer filled with zeros would hide
    // a missing terminator.
    memset(out, '#', sizeof out);
    // 0x0142 is reduced to its low byte 0x42. The result counts the characters without the
    // terminator: 3, although a fourth element is written.
    EXPECT_EQ(FtStrGenericToAnsi(out, L"a\x0142\x00E9", 8), 3u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], '\x42');
    EXPECT_EQ(out[2], '\xE9');
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], '#');

    memset(out, '#', sizeof out);
    EXPECT_EQ(FtStrGenericToAnsi(out, L"abcdef", 3), 3u);
    EXPECT_EQ(std::string(out, 4), "abc#");  // cut without terminator, nothing beyond max

    memset(out, '#', sizeof out);
    // A limit of 4 is the smallest that holds three characters and the terminator.
    EXPECT_EQ(FtStrGenericToAnsi(out, L"abc", 4), 3u);
    EXPECT_EQ(out[3], 0);
}

TEST(StrFnConvert, AnsiToWideZeroExtendsAndStopsAtMax) {
    wchar_t out[8];
    wmemset(out, L'#', 8);
    EXPECT_EQ(FtStrAnsiToGeneric(out, "a\xE9", 8), 2u);
    EXPECT_EQ(out[0], L'a');
    // The byte 0xE9 must become 233; a sign-extending copy would set the upper bits as well.
    EXPECT_EQ(out[1], wchar_t(0xE9));
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], L'#');

    wmemset(out, L'#', 8);
    EXPECT_EQ(FtStrAnsiToGeneric(out, "abcdef", 2), 2u);
    EXPECT_EQ(out[2], L'#');
}

TEST(StrFnParse, FloatTable) {
    struct Case {
        const wchar_t* text;
        float expected;
    };
    // Parsing stops at the first character that does not fit and keeps what came before it:
    // "12abc" gives 12, and "7e" gives 7 because its exponent has no digits. A text without a
    // leading number gives 0.
    const Case cases[] = {
        {L"  -1.5e2", -150.0f},
        {L"\t5", 0.0f},  // only spaces are skipped
        {L"1e-41", 0.0f},
        {L"12abc", 12.0f},
        {L"3.25", 3.25f},
        {L".5", 0.5f},
        {L"+2.5E+3", 2500.0f},
        {L"7e", 7.0f},
        {L"1.5e-2", 0.015f},
        {L"0.1", 0.1f},
        {L"123456789012345678901234567890", 1.2345679e29f},
        {L"0e400", 0.0f},
        {L"", 0.0f},
        {L"abc", 0.0f},
        {L"-", 0.0f},
        {L"1 2", 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(FtStrToFW(c.text), c.expected) << c.text;
    }
    // 1e-40 lies below the smallest normal float, yet it must match strtof exactly, while 1e-41 in
    // the table above already comes out as zero.
    EXPECT_EQ(FtStrToFW(L"1e-40"), strtof("1e-40", nullptr));
    EXPECT_FLOAT_EQ(FtStrToFW(L"3.4028234e38"), 3.4028234e38f);
    EXPECT_TRUE(std::isinf(FtStrToFW(L"1e50")));
}

TEST(StrFnParse, LongTextsAreCutAtTheLimit) {
    // 250 spaces, then digits: the float parser sees only the first 256 characters.
    std::wstring text(250, L' ');
    // 250 spaces leave room for six digits within the 256 characters, so 7 and 8 are dropped and
    // 123456 remains.
    text += L"12345678";
    EXPECT_FLOAT_EQ(FtStrToFW(text.c_str()), 123456.0f);

    std::wstring digits(100000, L'1');
    // Even the first 256 ones stand for about 1.1e255, far beyond the float range, so the cut text
    // still gives infinity.
    EXPECT_TRUE(std::isinf(FtStrToFW(digits.c_str())));

    // The integer parsers see the first 40 characters.
    std::wstring number(38, L' ');
    // 38 spaces leave room for two digits, so 123 is read as 12.
    number += L"123";
    EXPECT_EQ(FtStrToIW(number.c_str()), 12);
    EXPECT_EQ(FtStrToUIW(number.c_str(), 10), 12u);
}

TEST(StrFnParse, SignedIntegerTable) {
    struct Case {
        const wchar_t* text;
        int32_t expected;
    };
    // Values out of range wrap instead of saturating: 4294967297 is 2^32 + 1 and gives 1, and
    // 2147483648 is 2^31 and gives INT32_MIN. A sign must be followed directly by a digit, so "-
    // 1" gives 0.
    const Case cases[] = {
        {L"\t42x", 42},
        {L"4294967297", 1},  // wraps in 32 bits
        {L"-17", -17},
        {L"+8", 8},
        {L" \n\r\v\f 9", 9},
        {L"2147483648", INT32_MIN},
        {L"", 0},
        {L"x1", 0},
        {L"- 1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FtStrToIW(c.text), c.expected) << c.text;
    }
}

TEST(StrFnParse, UnsignedIntegerTable) {
    struct Case {
        const wchar_t* text;
        int base;
        uint32_t expected;
        bool overflow;
    };
    // Base 0 takes the base from the prefix: "0x" means 16, a leading 0 means 8 ("017" is 8 + 7 =
    // 15), anything else 10. Bases 1, 37 and -1 give 0 and leave errno alone. Overflow saturates
    // to 0xFFFFFFFF, and negating that in 32 bits gives the 1 of the "-4294967296" row.
    const Case cases[] = {
        {L"ff", 16, 255, false},
        {L"0xff", 16, 255, false},
        {L"0x1A", 0, 26, false},
        {L"017", 0, 15, false},
        {L"17", 0, 17, false},
        {L"0", 0, 0, false},
        {L"9", 8, 0, false},
        {L"123", 1, 0, false},
        {L"123", 37, 0, false},
        {L"123", -1, 0, false},
        {L"Zz", 36, 35 * 36 + 35, false},
        {L"101", 2, 5, false},
        {L"  +10", 0, 10, false},
        {L"-1", 10, 0xFFFFFFFFu, false},
        {L"4294967295", 10, 0xFFFFFFFFu, false},
        {L"4294967296", 10, 0xFFFFFFFFu, true},
        {L"30000000000", 10, 0xFFFFFFFFu, true},
        {L"-4294967296", 10, 1u, true},  // the minus applies after the overflow
        {L"0x1FFFFFFFF", 0, 0xFFFFFFFFu, true},
        {L"12z", 10, 12, false},
    };
    for (const Case& c : cases) {
        // Without this reset, ERANGE from one row would still be set when the next one is checked.
        errno = 0;
        EXPECT_EQ(FtStrToUIW(c.text, c.base), c.expected) << c.text << " base " << c.base;
        EXPECT_EQ(errno, c.overflow ? ERANGE : 0) << c.text << " base " << c.base;
    }
}

TEST(StrFnHash, BothFormsTable) {
    EXPECT_EQ(FtStrHash(""), 0u);
    EXPECT_EQ(FtStrHash(L""), 0u);
    // The hash is multiplied by 31 before each character is added: 97 * 31 + 98 = 3105.
    EXPECT_EQ(FtStrHash("ab"), 3105u);
    EXPECT_EQ(FtStrHash(L"ab"), 3105u);
    // Bytes from 128 up add negative amounts; wide characters count as 16 bits.
    EXPECT_EQ(FtStrHash("a\xE9"), 97u * 31u + uint32_t(-23));
    EXPECT_EQ(FtStrHash(L"a\x00E9"), 97u * 31u + 0xE9u);
    EXPECT_EQ(FtStrHash(L"\x1F600"), 0xF600u);
    // Wraps in 32 bits.
    uint32_t h = 0;
    const char* longText = "the quick brown fox jumps over the lazy dog";
    // Repeats the calculation in uint32_t, whose overflow is well defined. The text is plain
    // ASCII, so the signedness of char does not matter.
    for (const char* p = longText; *p; ++p) h = h * 31u + uint32_t(*p);
    EXPECT_EQ(FtStrHash(longText), h);
}

TEST(StrFnPrint, PercentSTakesAWideText) {
    wchar_t buffer[32];
    EXPECT_EQ(FtStrPrintFW(buffer, 32, L"%s-%d-%ls", L"name", 5, L"x"), 8);
    EXPECT_EQ(std::wstring(buffer), L"name-5-x");
    // 2.25 is exactly halfway between 2.2 and 2.3 and is rounded to the even digit. Five
    // characters, the bar and three digits make 9.
    EXPECT_EQ(FtStrPrintFW(buffer, 32, L"%5.1f|%03d", 2.25, 7), 9);
    EXPECT_EQ(std::wstring(buffer), L"  2.2|007");
}

TEST(StrFnPrint, TooSmallBufferGivesANegativeResult) {
    wchar_t buffer[6];
    // The terminator needs an element too, so a buffer of 6 holds five characters at most.
    EXPECT_LT(FtStrPrintFW(buffer, 6, L"%s", L"abcdef"), 0);
    EXPECT_EQ(FtStrPrintFW(buffer, 6, L"%s", L"abcde"), 5);
}

TEST(StrFnPrint, CountsLongOutputsExactly) {
    struct Case {
        size_t length;
    };
    const Case cases[] = {{0}, {1023}, {1024}, {2000}, {5000}};
    for (const Case& c : cases) {
        std::wstring text(c.length, L'w');
        EXPECT_EQ(Count(L"%s", text.c_str()), int(c.length));
    }
    EXPECT_EQ(Count(L"%d%s", 12, L"ab"), 4);
}

TEST(StrFnPrint, UnconvertibleArgumentEndsTheCount) {
    // A byte above 127 has no wide form in the host's locale: the formatter
    // fails the same way as for a short buffer, so the retries must end.
    EXPECT_LT(Count(L"%c", 0xE9), 0);
}

}  // namespace
