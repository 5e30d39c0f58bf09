/*
 * Checks the configuration store, which parses INI texts into named files of sections and keys,
 * answers typed lookups, takes changes and writes the text form back. The first fixture feeds
 * texts straight to a file's parser, while the second serves them as blobs from a storage held in
 * memory, so that lookups read them by name. One table of grammar cases runs through both paths.
 * The captured log is part of what is checked: it tells a missing text, a damaged line and a
 * refused file apart where the lookups alone would look the same.
 */
#include "engine/system/configini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/blob.h"
#include "engine/core/codec.h"
#include "engine/core/codeczip.h"
#include "engine/core/resource.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"
#include "support/memoryfiles.h"
#include "support/storagebuilder.h"

namespace {

std::wstring Wide(const std::string& bytes) {
    std::wstring text;
    // Going through unsigned char keeps bytes of 0x80 and more positive: 0xE9 becomes U+00E9 and
    // not a sign-extended value.
    for (unsigned char c : bytes) text += static_cast<wchar_t>(c);
    return text;
}

// The engine runs (log device, object system) around each test; the
// configuration's base text exists nowhere, so it reads as empty.
class ConfigINITest : public ::testing::Test {
protected:
    void SetUp() override {
        FtInit(nullptr, &m_Memory, &m_Device, nullptr, nullptr);
        ASSERT_EQ(m_Config.Init(), 1);
        m_Device.lines.clear();
    }
    void TearDown() override {
        // The configuration goes down first, while the engine's memory manager and log that it was
        // set up with still exist.
        m_Config.Exit();
        FtExit();
    }

    // Makes name a loaded file holding text, as if it had been read.
    FConfigINI::File* Load(const wchar_t* name, const std::string& text) {
        // With 1 as second argument FindFile makes the entry without looking for a stored text, so
        // no warning about a missing one is logged. The text then comes from ReadText alone.
        FConfigINI::File* file = m_Config.FindFile(name, 1);
        EXPECT_NE(file, nullptr);
        // EXPECT_NE does not stop the test, so a null file has to be kept from the call below.
        if (file) {
            EXPECT_EQ(file->ReadText(name, text.data(), text.size()), 1) << text;
        }
        return file;
    }
    std::wstring Composed(const wchar_t* name) {
        FString text;
        m_Config.FindFile(name, 1)->Compose(text);
        // The pointer leads into the local FString; converting to std::wstring copies the
        // characters before that goes away.
        return static_cast<const wchar_t*>(text);
    }

    HostMemManager m_Memory;
    LogCapture m_Device;
    // Constructed before SetUp and destroyed after TearDown, so outside the engine's lifetime.
    // Init and Exit mark the span in which it may be used.
    FConfigINI m_Config{L"configini_test_base"};
};

// One lookup in one text; a null expected value means the entry is missing.
struct GrammarCase {
    const char* what;
    // A std::string and not a char pointer, because some texts contain a 0 byte and need their
    // length kept.
    std::string text;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* expected;
};

// Shared by the suite that parses texts directly and the one that reads blobs. Both expect no
// errors in the log, and the first no warnings either, so a text that the parser complains about
// belongs in a test of its own.
const std::vector<GrammarCase>& GrammarCases() {
    // Null and L"" are different answers: null for no such entry, L"" for a key with nothing after
    // its =. Quotes are removed only as an enclosing pair, so "abc without its closing quote keeps
    // the opening one. The texts with a 0 byte pass their length of 17, since the plain
    // constructor would stop at that byte.
    static const std::vector<GrammarCase> cases = {
        {"spaces around = and after the value", "[Game]\r\nInputDevice = FInputDeviceWii   \r\n", L"Game",
         L"InputDevice", L"FInputDeviceWii"},
        {"quoted value keeps inner and trailing spaces", "[Game]\r\nName = \"Wii Remote \"  \r\n", L"Game", L"Name",
         L"Wii Remote "},
        {"quoted value keeps leading spaces", "[S]\nk =   \"  x\"\n", L"S", L"k", L"  x"},
        {"semicolon inside a value", "[S]\nk = a ; b\n", L"S", L"k", L"a ; b"},
        {"semicolon comment", "[S]\n;k = 1\n", L"S", L";k", nullptr},
        {"semicolon comment hides the key", "[S]\n; k = 1\n", L"S", L"k", nullptr},
        {"double-slash comment", "[S]\n//k = 1\n", L"S", L"k", nullptr},
        {"indented comment", "[S]\n \t ; k = 1\n", L"S", L"k", nullptr},
        {"one slash is no comment", "[S]\n/k = 1\n", L"S", L"/k", L"1"},
        {"comment mark later in the line stays", "[S]\nk = x // y\n", L"S", L"k", L"x // y"},
        {"key before any section", "k = 1\n[S]\nj = 2\n", L"S", L"k", nullptr},
        {"section name keeps inner spaces", "[ Game ]\nk = 1\n", L" Game ", L"k", L"1"},
        {"spaced section is distinct", "[ Game ]\nk = 1\n", L"Game", L"k", nullptr},
        {"section names are case-sensitive", "[Game]\nk = 1\n", L"game", L"k", nullptr},
        {"keys are case-sensitive", "[Game]\nKey = 1\n", L"Game", L"key", nullptr},
        {"empty section name", "[]\nk = 1\n", L"", L"k", L"1"},
        {"trailing blanks after a header", "[S] \t \nk = 1\n", L"S", L"k", L"1"},
        {"text after ] is no header", "[S] x\nk = 1\n", L"S", L"k", nullptr},
        {"key ends at the first =", "[S]\na = b = c\n", L"S", L"a", L"b = c"},
        {"line starting with =", "[S]\n= v\n", L"S", L"", L"v"},
        {"nothing after =", "[S]\nk =\n", L"S", L"k", L""},
        {"blanks after =", "[S]\nk = \t \n", L"S", L"k", L""},
        {"one double quote", "[S]\nk = \"\n", L"S", L"k", L""},
        {"two double quotes", "[S]\nk = \"\"\n", L"S", L"k", L""},
        {"opening quote only", "[S]\nk = \"abc\n", L"S", L"k", L"\"abc"},
        {"closing quote only", "[S]\nk = abc\"\n", L"S", L"k", L"abc\""},
        {"quotes inside stay", "[S]\nk = a\"b\"c\n", L"S", L"k", L"a\"b\"c"},
        {"line without =", "[S]\njustaword\n", L"S", L"justaword", nullptr},
        {"key keeps inner spaces", "[S]\nmy key = v\n", L"S", L"my key", L"v"},
        {"tabs as blanks", "[S]\n\tk\t=\tv\t\n", L"S", L"k", L"v"},
        {"later key replaces earlier", "[S]\nk = 1\nk = 2\n", L"S", L"k", L"2"},
        {"sections seen twice merge (first)", "[A]\nx = 1\n[B]\ny = 2\n[A]\nz = 3\n", L"A", L"x", L"1"},
        {"sections seen twice merge (second)", "[A]\nx = 1\n[B]\ny = 2\n[A]\nz = 3\n", L"A", L"z", L"3"},
        {"key of another section", "[A]\nx = 1\n[B]\ny = 2\n", L"B", L"x", nullptr},
        {"carriage returns alone end lines", "[S]\rk = 1\rj = 2", L"S", L"j", L"2"},
        {"blank lines and indentation vanish", "\n\n  [S]\r\n\r\n\r\n   k = 1\r\n\n", L"S", L"k", L"1"},
        {"no line end at the end", "[S]\nk = last", L"S", L"k", L"last"},
        {"8-bit characters", "[S]\nk = caf\xE9\n", L"S", L"k", L"caf\u00E9"},
        {"0 byte ends the text", std::string("[S]\nk = 1\n\0j = 2\n", 17), L"S", L"j", nullptr},
        {"text before a 0 byte", std::string("[S]\nk = 1\n\0j = 2\n", 17), L"S", L"k", L"1"},
        {"empty text", "", L"S", L"k", nullptr},
    };
    return cases;
}

// The value read for the case (null: none) is the one it expects.
::testing::AssertionResult ReadsAsExpected(const GrammarCase& c, const wchar_t* value) {
    // A missing entry is handled before any comparison, since neither pointer may be turned into a
    // std::wstring while it is null.
    if (!c.expected && !value) return ::testing::AssertionSuccess();
    if (!c.expected) return ::testing::AssertionFailure() << "read \"" << value << "\" where none was expected";
    if (!value) return ::testing::AssertionFailure() << "read nothing where \"" << c.expected << "\" was expected";
    if (std::wstring(value) != c.expected) {
        return ::testing::AssertionFailure() << "read \"" << value << "\" where \"" << c.expected << "\" was expected";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(ConfigINITest, GrammarCasesFromText) {
    int index = 0;
    for (const GrammarCase& c : GrammarCases()) {
        // Every case gets a file name of its own, so entries left by one case cannot answer the
        // lookup of another.
        std::wstring name = L"case" + std::to_wstring(index++);
        Load(name.c_str(), c.text);
        const wchar_t* value = m_Config.GetString(c.section, c.key, name.c_str());
        EXPECT_TRUE(ReadsAsExpected(c, value)) << c.what;
    }
    // A well-formed text logs no errors or warnings.
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
}

TEST_F(ConfigINITest, SectionsAndKeysKeepTheOrderFirstSeen) {
    Load(L"order", "[B]\nz = 1\na = 2\n[A]\nm = 3\n[B]\nb = 4\nz = 5\n");
    // The second [B] goes on filling the first. z keeps its first place while taking the later
    // value 5, and b, new in the second part, goes after a. A blank line closes each section, the
    // last one included.
    EXPECT_EQ(Composed(L"order"), L"[B]\r\nz = 5\r\na = 2\r\nb = 4\r\n\r\n[A]\r\nm = 3\r\n\r\n");
}

TEST_F(ConfigINITest, LinesOfTheLongestLengthReadWhole) {
    // "k = " takes 4 characters, so the whole line is exactly MAX_LINE long.
    std::string value(FConfigINI::File::MAX_LINE - 4, 'v');
    Load(L"long", "[S]\nk = " + value + "\nj = 1\n");
    FString read;
    ASSERT_EQ(m_Config.GetString(L"S", L"k", &read, L"long"), 1);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(read)), Wide(value));
    // The line after the longest one must still be found, so reading up to the limit may not
    // swallow the line end or what follows it.
    EXPECT_NE(m_Config.GetString(L"S", L"j", L"long"), nullptr);
}

TEST_F(ConfigINITest, OverLongLineIsLoggedAndLeftOut) {
    // 4 + (MAX_LINE - 3) is MAX_LINE + 1, the shortest line that is refused.
    std::string line = "k = " + std::string(FConfigINI::File::MAX_LINE - 3, 'v');
    std::string text = "[S]\na = 1\n" + line + "\nb = 2\n";
    FConfigINI::File* file = m_Config.FindFile(L"long", 1);
    // Called directly because Load expects a result of 1. The 0 says that the text was not read
    // whole; the lines around the long one are still stored.
    EXPECT_EQ(file->ReadText(L"long", text.data(), text.size()), 0);
    EXPECT_EQ(m_Config.GetString(L"S", L"k", L"long"), nullptr);
    EXPECT_NE(m_Config.GetString(L"S", L"a", L"long"), nullptr);
    EXPECT_NE(m_Config.GetString(L"S", L"b", L"long"), nullptr);
    // Line numbers in the log count from 1 and include the section header: [S], a = 1, then the
    // long line.
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_ERROR, L"line 3 of \"long\""), 1);
}

TEST_F(ConfigINITest, StrayControlBytesRefuseOnlyTheirLine) {
    struct Case {
        const char* what;
        std::string text;
    };
    // Every text sets k before the damaged line, and j is set on a line of its own, so both must
    // survive. Where x occurs, its line holds the control byte and the whole entry is dropped, not
    // just the byte.
    const Case cases[] = {
        {"a line of its own", std::string("[S]\nk = 1\n\x01\nj = 2\n")},
        {"DEL inside a key line", std::string("[S]\nk = 1\nx = 1\x7F\nj = 2\n")},
        {"escape sequence", std::string("[S]\nk = 1\nx = \x1B[0m\nj = 2\n")},
        {"form feed between sections", std::string("[S]\nk = 1\n\f\nj = 2\n")},
        {"Ctrl-Z at the end of a DOS text", std::string("[S]\r\nk = 1\r\nj = 2\r\n\x1A")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_Device.lines.clear();
        FConfigINI::File* file = m_Config.FindFile(L"binary", 1);
        // Not read whole, but the other lines stand.
        EXPECT_EQ(file->ReadText(L"binary", c.text.data(), c.text.size()), 0);
        EXPECT_STREQ(m_Config.GetString(L"S", L"k", L"binary"), L"1");
        EXPECT_STREQ(m_Config.GetString(L"S", L"j", L"binary"), L"2");
        EXPECT_EQ(m_Config.GetString(L"S", L"x", L"binary"), nullptr);
        // One damaged line gives one warning and no error. This holds for the Ctrl-Z as well,
        // which forms a last line without a line end.
        EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_WARNING, L"of \"binary\" is not a text"), 1);
        EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_ERROR, L""), 0);
    }
}

TEST_F(ConfigINITest, ByteOrderMarksAreNoPartOfTheText) {
    // Writes the mark and then two bytes for each character, the second half being 0. That is
    // correct only for ASCII text, so the wider character further down is spelled out by hand.
    auto utf16 = [](const std::string& text, bool little) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : text) {
            bytes += little ? c : '\0';
            bytes += little ? '\0' : c;
        }
        return bytes;
    };
    const std::string text = "[Game]\r\nTicks = 60\r\n";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // In the last case a single byte follows the final pair. It is dropped without a complaint:
    // Load still expects a result of 1.
    const Case cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" + text},
        {"UTF-16 little-endian", utf16(text, true)},
        {"UTF-16 big-endian", utf16(text, false)},
        {"UTF-16 with half a character at the end", utf16(text, true) + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FConfigINI::File* file = Load(L"marked", c.bytes);
        ASSERT_EQ(file->GetSectionCount(), 1);
        // The first section is "Game", not the mark followed by "Game".
        EXPECT_STREQ(m_Config.GetString(L"Game", L"Ticks", L"marked"), L"60");
        EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_ERROR, L""), 0);
    }
    // UTF-16 characters beyond 8 bits come through as they are.
    FConfigINI::File* file = Load(L"marked", utf16("[S]\nk = x\n", true));
    ASSERT_NE(file, nullptr);
    const char units[] = "\xFF\xFE[\0S\0]\0\n\0k\0=\0\xAC\x20";
    // The literal is full of 0 bytes, so its length comes from sizeof, less the terminator. The
    // last pair, 0xAC 0x20 in little-endian order, is the character 0x20AC.
    std::string bytes(units, sizeof units - 1);
    EXPECT_EQ(file->ReadText(L"marked", bytes.data(), bytes.size()), 1);
    EXPECT_STREQ(m_Config.GetString(L"S", L"k", L"marked"), L"\x20AC");
}

// A 0 byte ends an 8-bit text, so unmarked UTF-16 read that way would stop after one character or
// before the first. It is refused as a whole instead, with an error that names the likely cause
// and no sections stored.
TEST_F(ConfigINITest, UTF16WithoutAMarkIsRefusedWithAnError) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        std::string bytes;
        for (char c : std::string("[S]\nk = 1\n")) {
            bytes += little ? c : '\0';
            bytes += little ? '\0' : c;
        }
        m_Device.lines.clear();
        FConfigINI::File* file = m_Config.FindFile(L"wide", 1);
        EXPECT_EQ(file->ReadText(L"wide", bytes.data(), bytes.size()), 0);
        EXPECT_EQ(file->GetSectionCount(), 0);
        EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_ERROR, L"\"wide\" looks like UTF-16"), 1);
    }
}

TEST_F(ConfigINITest, ReadingAgainReplacesTheSections) {
    FConfigINI::File* file = Load(L"again", "[A]\nx = 1\n");
    Load(L"again", "[B]\ny = 2\n");
    // The pointer from the first Load is still good here: reading a name again refills the same
    // File object. Its count of 1 shows that [A] was replaced and not merged with [B].
    EXPECT_EQ(file->GetSectionCount(), 1);
    EXPECT_EQ(m_Config.GetString(L"A", L"x", L"again"), nullptr);
    EXPECT_NE(m_Config.GetString(L"B", L"y", L"again"), nullptr);
}

// The word true counts in any letter case; other text goes through integer parsing, where nonzero
// means true. So -1 and 7 give 1, no and yes give 0 because they hold no number, and 0x5 gives 0
// because decimal parsing stops at the x.
TEST_F(ConfigINITest, GetBoolReadsTrueOrAnInteger) {
    Load(L"bools",
         "[B]\na = True\nb = tRUE\nc = 7\nd = false\ne = 0\nf = no\ng =\nh = yes\ni = -1\nj = TRUE\nk = 1\nl = 0x5\n");
    struct {
        const wchar_t* key;
        int expected;
    } cases[] = {{L"a", 1}, {L"b", 1}, {L"c", 1}, {L"d", 0}, {L"e", 0}, {L"f", 0},
                 {L"g", 0}, {L"h", 0}, {L"i", 1}, {L"j", 1}, {L"k", 1}, {L"l", 0}};
    for (const auto& c : cases) {
        // 42 is no possible result, so it shows that the variable is written even where the value
        // is false. A return of 1 means that the entry exists, not that it is true.
        int value = 42;
        EXPECT_EQ(m_Config.GetBool(L"B", c.key, &value, L"bools"), 1) << c.key;
        EXPECT_EQ(value, c.expected) << c.key;
    }
}

TEST_F(ConfigINITest, MissingEntriesLeaveTheVariableAlone) {
    Load(L"some", "[S]\nk = 5\n");
    int number = 42;
    float real = 4.5f;
    FString text(L"default");
    wchar_t buffer[8] = L"keep";
    // One pair names an absent key in a known section, the other a known key in an absent section.
    // Both return 0 or null and write nothing, so a caller can put its default in the variable
    // beforehand and ignore the result.
    const wchar_t* missing[][2] = {{L"S", L"nokey"}, {L"NoSection", L"k"}};
    for (const auto& m : missing) {
        EXPECT_EQ(m_Config.GetBool(m[0], m[1], &number, L"some"), 0);
        EXPECT_EQ(m_Config.GetInt(m[0], m[1], &number, L"some"), 0);
        EXPECT_EQ(m_Config.GetFloat(m[0], m[1], &real, L"some"), 0);
        EXPECT_EQ(m_Config.GetString(m[0], m[1], &text, L"some"), 0);
        EXPECT_EQ(m_Config.GetString(m[0], m[1], buffer, 8, L"some"), 0);
        EXPECT_EQ(m_Config.GetString(m[0], m[1], L"some"), nullptr);
    }
    EXPECT_EQ(number, 42);
    EXPECT_EQ(real, 4.5f);
    EXPECT_STREQ(static_cast<const wchar_t*>(text), L"default");
    EXPECT_STREQ(buffer, L"keep");
}

TEST_F(ConfigINITest, GetIntAndGetFloatParseTheText) {
    Load(L"numbers", "[N]\ni = 42\nn = -7\nx = 12abc\nw = abc\nf = 1.5\ne = -1.5e2\n");
    int i = 0;
    EXPECT_EQ(m_Config.GetInt(L"N", L"i", &i, L"numbers"), 1);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(m_Config.GetInt(L"N", L"n", &i, L"numbers"), 1);
    EXPECT_EQ(i, -7);
    // Parsing stops at the first character that is no digit, so 12abc gives 12. Text without any
    // number, as in the next lookup, gives 0 and still returns 1: the result tells only that the
    // entry was found.
    EXPECT_EQ(m_Config.GetInt(L"N", L"x", &i, L"numbers"), 1);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(m_Config.GetInt(L"N", L"w", &i, L"numbers"), 1);
    EXPECT_EQ(i, 0);
    float f = 0.0f;
    EXPECT_EQ(m_Config.GetFloat(L"N", L"f", &f, L"numbers"), 1);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(m_Config.GetFloat(L"N", L"e", &f, L"numbers"), 1);
    // -1.5e2 is -150, which a float holds exactly, so plain equality is enough.
    EXPECT_EQ(f, -150.0f);
}

TEST_F(ConfigINITest, GetStringIntoABufferAlwaysTerminates) {
    Load(L"buffer", "[S]\nk = abcdef\ne =\n");
    // The size counts characters with the terminator: 4 leaves room for abc, and 7 is the first
    // size that holds all of abcdef. A cut value still returns 1, so a caller cannot tell from the
    // result that it lost characters.
    struct {
        unsigned long size;
        const wchar_t* expected;
    } cases[] = {{1, L""}, {4, L"abc"}, {6, L"abcde"}, {7, L"abcdef"}, {20, L"abcdef"}};
    for (const auto& c : cases) {
        wchar_t buffer[32];
        for (wchar_t& ch : buffer) ch = L'#';
        EXPECT_EQ(m_Config.GetString(L"S", L"k", buffer, c.size, L"buffer"), 1) << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.size;
        // Nothing is written past the given size.
        for (unsigned long i = c.size; i < 32; i++) EXPECT_EQ(buffer[i], L'#') << c.size << " at " << i;
    }
    wchar_t untouched[2] = {L'#', L'#'};
    // A size of 0 leaves no room even for the terminator, so the buffer stays untouched and
    // unterminated although the call returns 1.
    EXPECT_EQ(m_Config.GetString(L"S", L"k", untouched, 0, L"buffer"), 1);
    EXPECT_EQ(untouched[0], L'#');
    wchar_t empty[4] = L"xyz";
    EXPECT_EQ(m_Config.GetString(L"S", L"e", empty, 4, L"buffer"), 1);
    EXPECT_STREQ(empty, L"");
}

TEST_F(ConfigINITest, SetStringStoresAndMarksDirtyUnlessOnlyTheCaseDiffers) {
    FConfigINI::File* file = Load(L"set", "[S]\nflag = true\nname = Old\n");
    EXPECT_EQ(file->IsDirty(), 0u);

    // The new value is compared with the stored one without regard to case. On a match the old
    // spelling stays, so a change of case alone cannot be made this way.
    m_Config.SetString(L"S", L"flag", L"True", L"set");
    EXPECT_EQ(file->IsDirty(), 0u);
    EXPECT_STREQ(m_Config.GetString(L"S", L"flag", L"set"), L"true");

    m_Config.SetString(L"S", L"name", L"New", L"set");
    EXPECT_EQ(file->IsDirty(), 1u);
    EXPECT_STREQ(m_Config.GetString(L"S", L"name", L"set"), L"New");

    // Cleared by hand, so that the next check shows a new key in a new section setting the flag by
    // itself.
    file->SetDirty(0);
    m_Config.SetString(L"T", L"added", L"1", L"set");
    EXPECT_EQ(file->IsDirty(), 1u);
    EXPECT_STREQ(m_Config.GetString(L"T", L"added", L"set"), L"1");
}

TEST_F(ConfigINITest, TypedSettersFormatTheirValues) {
    m_Config.SetFloat(L"S", L"f", 1.5f, L"typed");
    // The lowest float is the longest text this setter has to produce: a sign, 39 digits, the
    // point and 6 decimals make 47 characters.
    m_Config.SetFloat(L"S", L"big", -3.4028235e38f, L"typed");
    m_Config.SetInt(L"S", L"i", -12, L"typed");
    // Any nonzero value is stored as the word true, so the number 5 itself is lost.
    m_Config.SetBool(L"S", L"t", 5, L"typed");
    m_Config.SetBool(L"S", L"b", 0, L"typed");
    EXPECT_STREQ(m_Config.GetString(L"S", L"f", L"typed"), L"1.500000");
    EXPECT_STREQ(m_Config.GetString(L"S", L"big", L"typed"),
                 L"-340282346638528859811704183484516925440.000000");
    EXPECT_STREQ(m_Config.GetString(L"S", L"i", L"typed"), L"-12");
    EXPECT_STREQ(m_Config.GetString(L"S", L"t", L"typed"), L"true");
    EXPECT_STREQ(m_Config.GetString(L"S", L"b", L"typed"), L"false");
}

TEST_F(ConfigINITest, WriteFormByteForByte) {
    m_Config.SetString(L"Game", L"InputDevice", L"FInputDeviceWii", L"out");
    m_Config.SetString(L"Game", L"Title", L"Two words", L"out");
    m_Config.SetString(L"Game", L"Tabbed", L"a\tb", L"out");
    m_Config.SetString(L"Game", L"Empty", L"", L"out");
    m_Config.SetInt(L"Other Section", L"Count", 3, L"out");
    // A section that had a key and lost it is still written, as a bare header with its blank line.
    m_Config.SetString(L"Cleared", L"gone", L"x", L"out");
    m_Config.EmptySection(L"Cleared", L"out");

    FString text;
    m_Config.FindFile(L"out", 1)->Compose(text);
    std::string bytes(text.GetLength(), '\0');
    FtStrGenericToAnsi(bytes.data(), text, text.GetLength());
    // A value with a blank or tab inside is put in quotes. An empty value is not, which leaves a
    // space after its = at the end of the line. Lines end in \r\n, whatever the text read before
    // had used.
    EXPECT_EQ(bytes,
              "[Game]\r\n"
              "InputDevice = FInputDeviceWii\r\n"
              "Title = \"Two words\"\r\n"
              "Tabbed = \"a\tb\"\r\n"
              "Empty = \r\n"
              "\r\n"
              "[Other Section]\r\n"
              "Count = 3\r\n"
              "\r\n"
              "[Cleared]\r\n"
              "\r\n");

    // The written form reads back to the same entries and writes the same bytes.
    Load(L"back", bytes);
    // Reading strips the quotes and the blank after =, and writing puts them back, so a second
    // round changes nothing.
    EXPECT_EQ(Composed(L"back"), Wide(bytes));
}

TEST_F(ConfigINITest, WriteRunsOnlyForDirtyFilesAndClearsTheFlag) {
    m_Config.SetInt(L"S", L"a", 1, L"one");
    m_Config.SetInt(L"S", L"b", 2, L"two");
    // Both entries exist already, made by the setters, so FindFile returns them as they are.
    FConfigINI::File* one = m_Config.FindFile(L"one", 1);
    FConfigINI::File* two = m_Config.FindFile(L"two", 1);
    // The first argument asks for unloading and the second names one file; null, as in the second
    // call, stands for all files.
    m_Config.Flush(0, L"one");
    EXPECT_EQ(one->IsDirty(), 0u);
    EXPECT_EQ(two->IsDirty(), 1u);
    m_Config.Flush(0, nullptr);
    EXPECT_EQ(two->IsDirty(), 0u);
    // Without unload the files and their entries stay.
    EXPECT_EQ(m_Config.FindFile(L"one", 1), one);
    EXPECT_STREQ(m_Config.GetString(L"S", L"b", L"two"), L"2");
}

TEST_F(ConfigINITest, FlushWithUnloadDropsTheFile) {
    m_Config.SetInt(L"S", L"a", 1, L"one");
    m_Config.SetInt(L"S", L"b", 2, L"two");
    // Unloading removes the entry itself, so pointers from FindFile must not be kept across such a
    // call. File two is not named and keeps its value until the call with null.
    m_Config.Flush(1, L"one");
    // The dropped file is read again on its next use; its text exists nowhere.
    EXPECT_EQ(m_Config.GetString(L"S", L"a", L"one"), nullptr);
    EXPECT_STREQ(m_Config.GetString(L"S", L"b", L"two"), L"2");
    m_Config.Flush(1, nullptr);
    EXPECT_EQ(m_Config.GetString(L"S", L"b", L"two"), nullptr);
}

TEST_F(ConfigINITest, EmptySectionKeepsTheSectionAndTheDirtyFlag) {
    FConfigINI::File* file = Load(L"empty", "[A]\nx = 1\ny = 2\n[B]\nz = 3\n");
    m_Config.EmptySection(L"A", L"empty");
    m_Config.EmptySection(L"Missing", L"empty");
    // Removing the keys of [A] does not mark the file as changed, unlike SetString with a new
    // value.
    EXPECT_EQ(file->IsDirty(), 0u);
    EXPECT_EQ(m_Config.GetString(L"A", L"x", L"empty"), nullptr);
    EXPECT_NE(file->FindSection(L"A"), nullptr);
    // Emptying a section that does not exist must not create it, or it would turn up in the
    // composed text.
    EXPECT_EQ(file->FindSection(L"Missing"), nullptr);
    EXPECT_EQ(Composed(L"empty"), L"[A]\r\n\r\n[B]\r\nz = 3\r\n\r\n");
}

TEST_F(ConfigINITest, NullFileMeansTheBaseName) {
    m_Config.SetString(L"S", L"k", L"v", nullptr);
    EXPECT_STREQ(m_Config.GetString(L"S", L"k", L"configini_test_base"), L"v");
    // Null and the name given to the constructor lead to one File object, so a change made through
    // either is seen through both.
    EXPECT_EQ(m_Config.FindFile(nullptr, 1), m_Config.FindFile(L"configini_test_base", 1));
}

TEST(ConfigINI, UseBeforeInitFindsNothing) {
    HostMemManager memory;
    LogCapture device;
    // The engine runs although Init is never called on the configuration, because the refused
    // calls report through its log.
    FtInit(nullptr, &memory, &device, nullptr, nullptr);
    device.lines.clear();
    {
        // The block around it ends the configuration before FtExit runs.
        FConfigINI config(L"never");
        int value = 7;
        EXPECT_EQ(config.FindFile(nullptr, 0), nullptr);
        EXPECT_EQ(config.GetInt(L"S", L"k", &value, nullptr), 0);
        config.SetInt(L"S", L"k", 1, nullptr);
        config.Flush(1, nullptr);
        EXPECT_EQ(value, 7);
        // Only a lower bound: how many of the calls above log the message is left open.
        EXPECT_GE(device.CountUpTo(FTextDevice::FORMAT_ERROR, L"before Init"), 1);
    }
    FtExit();
}

namespace {

// The configuration texts live as blobs in the storage "Intro", served from
// memory; the configuration's base text is "zb_wii".
class ConfigINIStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        FtInit(nullptr, &m_Memory, &m_Device, nullptr, nullptr);
        // Allocated here and not held as a plain member, so that it comes after FtInit and can be
        // deleted before FtExit.
        m_pFiles = new MemoryFiles();
        FStorage::StaticAddSearchPattern(L"UI/*.ovs");
        m_Device.lines.clear();
    }
    void TearDown() override {
        m_Config.Exit();
        // The storages are shut down while the memory files they were served from still exist. The
        // classes are unregistered after that, once neither the configuration nor a storage is in
        // use.
        FStorage::StaticExit();
        delete m_pFiles;
        FBlob::StaticUnregisterClass();
        FResource::StaticUnregisterClass();
        FStorage::StaticUnregisterClass();
        FCodecZip::StaticUnregisterClass();
        FCodecRaw::StaticUnregisterClass();
        FCodec::StaticUnregisterClass();
        FtExit();
    }

    // Writes the storage "Intro" holding one blob per text.
    void Provide(const std::vector<std::pair<std::string, std::string>>& texts) {
        StorageBuilder builder("Intro");
        // Each blob takes the text's name, which is the file name that the lookups use later. A
        // failed ASSERT here leaves only this helper, not the calling test.
        for (const auto& text : texts) ASSERT_NE(builder.AddBlob(text.first.c_str(), text.second), nullptr);
        std::vector<uint8_t> file = builder.Build();
        ASSERT_FALSE(file.empty());
        // The path has to match the search pattern added in SetUp, or the storage would not be
        // found.
        m_pFiles->Add(L"UI/intro.ovs", file);
    }

    HostMemManager m_Memory;
    LogCapture m_Device;
    MemoryFiles* m_pFiles = nullptr;
    FConfigINI m_Config{L"zb_wii"};
};

}  // namespace

TEST_F(ConfigINIStorageTest, GrammarCasesFromBlobs) {
    std::vector<std::pair<std::string, std::string>> texts;
    const std::vector<GrammarCase>& cases = GrammarCases();
    // All texts go into one storage as case0, case1 and so on; the index is the only link between
    // a blob and its row in the table.
    for (size_t i = 0; i < cases.size(); i++) texts.push_back({"case" + std::to_string(i), cases[i].text});
    Provide(texts);
    ASSERT_EQ(m_Config.Init(), 1);
    for (size_t i = 0; i < cases.size(); i++) {
        const GrammarCase& c = cases[i];
        std::wstring name = L"case" + std::to_wstring(i);
        const wchar_t* value = m_Config.GetString(c.section, c.key, name.c_str());
        EXPECT_TRUE(ReadsAsExpected(c, value)) << c.what;
        // Each lookup by name reads its text once. The search text includes the closing quote, so
        // that case1 does not also match case10.
        EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_DEFAULT, (L"reading \"" + name + L"\"").c_str()), 1) << c.what;
    }
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_ERROR, L""), 0);
}

TEST_F(ConfigINIStorageTest, BaseTextIsReadOnceAtItsFirstUse) {
    Provide({{"zb_wii", "[Game]\r\nInputDevice = FInputDeviceWii\r\nTicks = 60\r\n"}});
    ASSERT_EQ(m_Config.Init(), 1);
    // Init succeeds without touching the text; the lookup below, where null stands for the base
    // name, triggers the reading.
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_DEFAULT, L"Config: reading"), 0);
    int ticks = 0;
    EXPECT_EQ(m_Config.GetInt(L"Game", L"Ticks", &ticks, nullptr), 1);
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_DEFAULT, L"Config: reading \"zb_wii\""), 1);
    EXPECT_EQ(ticks, 60);
    EXPECT_STREQ(m_Config.GetString(L"Game", L"InputDevice", L"zb_wii"), L"FInputDeviceWii");
    // Loaded once: later uses do not read it again.
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_DEFAULT, L"Config: reading"), 1);
}

TEST_F(ConfigINIStorageTest, DamagedLineOfTheBaseTextIsRefusedWithAWarning) {
    // The length 21 is 7 for the header line, 11 for the Ticks line and 3 control bytes. These
    // form a third line without an end and bring one warning together, not one each.
    Provide({{"zb_wii", std::string("[Game]\nTicks = 60\n\x02\x03\x04", 21)}});
    EXPECT_EQ(m_Config.Init(), 1);
    int ticks = 5;
    EXPECT_EQ(m_Config.GetInt(L"Game", L"Ticks", &ticks, nullptr), 1);
    EXPECT_EQ(ticks, 60);
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_WARNING, L"line 3 of \"zb_wii\" is not a text"), 1);
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_ERROR, L""), 0);
}

TEST_F(ConfigINIStorageTest, MissingTextsReadAsEmptyWithAWarning) {
    Provide({{"other", "[S]\nk = 1\n"}});
    EXPECT_EQ(m_Config.Init(), 1);
    EXPECT_EQ(m_Config.GetString(L"S", L"k", nullptr), nullptr);
    // A missing text is no error, since the file simply starts out empty. The last lookup of the
    // test finds "other", which shows that the storage itself works and only the names were
    // missing.
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_WARNING, L"no text \"zb_wii\""), 1);
    EXPECT_EQ(m_Config.GetString(L"S", L"k", L"absent"), nullptr);
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_WARNING, L"no text \"absent\""), 1);
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_ERROR, L""), 0);
    EXPECT_STREQ(m_Config.GetString(L"S", L"k", L"other"), L"1");
}

TEST_F(ConfigINIStorageTest, EmptyBlobIsAnEmptyText) {
    Provide({{"zb_wii", ""}});
    EXPECT_EQ(m_Config.Init(), 1);
    // With 0 as second argument FindFile reads the stored text if the file is not loaded yet. A
    // blob of no bytes gives a file without sections and, unlike a missing blob, no warning.
    EXPECT_EQ(m_Config.FindFile(nullptr, 0)->GetSectionCount(), 0);
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
}

TEST_F(ConfigINIStorageTest, ObjectThatIsNoBlobIsRefused) {
    {
        StorageBuilder builder("Intro");
        // The name is found but belongs to a plain resource. That is logged as an error, where an
        // absent name gives only a warning. Init still returns 1, because the text is not looked
        // up before the first use.
        ASSERT_NE(builder.Add<FResource>("zb_wii"), nullptr);
        m_pFiles->Add(L"UI/intro.ovs", builder.Build());
    }
    EXPECT_EQ(m_Config.Init(), 1);
    EXPECT_EQ(m_Config.GetString(L"S", L"k", nullptr), nullptr);
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_ERROR, L"\"zb_wii\" is not a text blob"), 1);
}

TEST_F(ConfigINIStorageTest, FileFirstTouchedByASetterStartsEmpty) {
    Provide({{"zb_wii", ""}, {"zb_wii_levels", "[01]\nmaxscore = 5\n"}});
    ASSERT_EQ(m_Config.Init(), 1);
    // A setter makes the entry without reading the stored text, so maxscore is hidden from then
    // on. Code that wants both has to look something up in the file before it sets anything.
    m_Config.SetString(L"01", L"seen", L"1", L"zb_wii_levels");
    EXPECT_EQ(m_Config.GetString(L"01", L"maxscore", L"zb_wii_levels"), nullptr);
    // Dropped with unload, the file is read from its text on the next use.
    m_Config.Flush(1, L"zb_wii_levels");
    EXPECT_STREQ(m_Config.GetString(L"01", L"maxscore", L"zb_wii_levels"), L"5");
    // The value set before is gone: flushing did not change the blob, and the file now holds just
    // what the storage gives.
    EXPECT_EQ(m_Config.GetString(L"01", L"seen", L"zb_wii_levels"), nullptr);
}

TEST_F(ConfigINIStorageTest, EmptySectionReadsTheFileFirst) {
    Provide({{"zb_wii", ""}, {"zb_wii_awards", "[A]\nx = 1\n[B]\ny = 2\n"}});
    ASSERT_EQ(m_Config.Init(), 1);
    // Unlike a setter, this reads the stored text before it removes anything. Otherwise [B] would
    // be lost along with [A].
    m_Config.EmptySection(L"A", L"zb_wii_awards");
    EXPECT_EQ(m_Config.GetString(L"A", L"x", L"zb_wii_awards"), nullptr);
    EXPECT_STREQ(m_Config.GetString(L"B", L"y", L"zb_wii_awards"), L"2");
}

TEST_F(ConfigINIStorageTest, NamesLongerThanAStoragePathAreRefused) {
    Provide({{"zb_wii", ""}});
    ASSERT_EQ(m_Config.Init(), 1);
    // The longest name is looked up in the storage (where object names are
    // shorter, so it is not there); one more character is refused before that.
    std::wstring fits(FConfigINI::File::MAX_NAME, L'n');
    EXPECT_EQ(m_Config.GetString(L"S", L"k", fits.c_str()), nullptr);
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_WARNING, (L"no text \"" + fits + L"\"").c_str()), 1);
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_ERROR, L"is longer than"), 0);
    std::wstring over = fits + L"n";
    EXPECT_EQ(m_Config.GetString(L"S", L"k", over.c_str()), nullptr);
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_ERROR, L"is longer than 127 characters"), 1);
    // The refusal comes before any lookup, so the longer name logs the error alone and no warning
    // about a missing text.
    EXPECT_EQ(m_Device.CountUpTo(FTextDevice::FORMAT_WARNING, (L"no text \"" + over).c_str()), 0);
}
