/*
 * Checks how a graphics program keeps its type, language, entry point and code, and how the first
 * three are stored. The stream holds two words, a length and the bare characters of the entry
 * name, all after the part the base class writes. The tests measure that base part from an empty
 * program instead of spelling it out, so they compare the tail alone. A length is data from the
 * stream and has to be checked before any field is replaced.
 */
#include "engine/graphics/graphicsprogram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/class.h"
#include "engine/core/code.h"
#include "graphicsfixture.h"

namespace graphicsprogramtest {

class GraphicsProgramTest : public GraphicsTest {
protected:
    static FCode* MakeCode(const char* name) {
        FCode* code = Make<FCode>(name);
        const char source[] = "float4 Fragment() : COLOR { return 1; }";
        // The array ends in a null character, which the length leaves out.
        code->Init(L"hlsl", source, sizeof source - 1);
        return code;
    }
};

// The bytes after the program base's part of a stored program.
Bytes Tail(const Bytes& bytes, size_t baseSize) { return Bytes(bytes.begin() + long(baseSize), bytes.end()); }

TEST_F(GraphicsProgramTest, InitKeepsCodeTypeLanguageAndEntry) {
    FGraphicsProgram* program = Make<FGraphicsProgram>();
    EXPECT_EQ(uint32_t(program->GetType()), 0u);
    EXPECT_EQ(program->GetEntryPoint(), nullptr);
    FCode* code = MakeCode("Code");
    EXPECT_TRUE(program->Init(FGraphicsProgram::TYPE_FRAGMENT, FGraphicsProgram::LANGUAGE_HLSL, code, "Fragment"));
    EXPECT_EQ(program->GetCode(), code);
    // One reference belongs to the test and one to the program.
    EXPECT_EQ(code->GetRefCount(), 2);
    EXPECT_EQ(program->GetType(), FGraphicsProgram::TYPE_FRAGMENT);
    EXPECT_EQ(program->GetLanguage(), FGraphicsProgram::LANGUAGE_HLSL);
    EXPECT_STREQ(program->GetEntryPoint(), "Fragment");
    // A shorter name replaces the longer one whole; a null name keeps it.
    EXPECT_TRUE(program->Init(FGraphicsProgram::TYPE_VERTEX, FGraphicsProgram::LANGUAGE_HLSL, code, "Vs"));
    EXPECT_STREQ(program->GetEntryPoint(), "Vs");
    EXPECT_TRUE(program->Init(FGraphicsProgram::TYPE_VERTEX, FGraphicsProgram::LANGUAGE_HLSL, code, nullptr));
    EXPECT_STREQ(program->GetEntryPoint(), "Vs");
    // Without code: false, no code, and the rest as it was.
    EXPECT_FALSE(program->Init(FGraphicsProgram::TYPE_FRAGMENT, static_cast<FGraphicsProgram::LANGUAGE>(1),
                               nullptr, "Other"));
    EXPECT_EQ(program->GetCode(), nullptr);
    // Init drops the old code even when it returns false.
    EXPECT_EQ(code->GetRefCount(), 1);
    EXPECT_EQ(program->GetType(), FGraphicsProgram::TYPE_VERTEX);
    EXPECT_EQ(program->GetLanguage(), FGraphicsProgram::LANGUAGE_HLSL);
    EXPECT_STREQ(program->GetEntryPoint(), "Vs");
    program->Release();
    code->Release();
}

TEST_F(GraphicsProgramTest, StoresTheEntryWithoutTerminator) {
    FGraphicsProgram* empty = Make<FGraphicsProgram>();
    // Twelve bytes are the three words of the empty tail: type, language and length. A new field
    // in the stored form must be added here and in the length test below.
    const size_t baseSize = Written(empty, kBig).size() - 12;
    Bytes expected;
    PushU32(expected, 0);
    PushU32(expected, 0);
    PushU32(expected, 0);  // no entry point: length 0
    EXPECT_EQ(Tail(Written(empty, kBig), baseSize), expected);

    FGraphicsProgram* program = Make<FGraphicsProgram>();
    FCode* code = MakeCode("Code");
    program->Init(FGraphicsProgram::TYPE_FRAGMENT, FGraphicsProgram::LANGUAGE_HLSL, code, "Fragment");
    // From here the program holds the only reference, which the base Init below gives up.
    code->Release();
    // The code is a reference to an object of no storage here; the program
    // is read back without it.
    program->FProgram::Init(nullptr);
    expected.clear();
    // Fragment is stored as 2 and HLSL as 6. These numbers are part of the stored form, so
    // renumbering the enums would break streams already written.
    PushU32(expected, 2);
    PushU32(expected, 6);
    PushU32(expected, 8);
    for (char c : std::string("Fragment")) expected.push_back(uint8_t(c));
    EXPECT_EQ(Tail(Written(program, kBig), baseSize), expected);
    for (uint32_t order : {kBig, kLittle}) {
        FGraphicsProgram* copy = Make<FGraphicsProgram>();
        ASSERT_TRUE(RoundTrip(program, copy, order));
        EXPECT_EQ(copy->GetType(), FGraphicsProgram::TYPE_FRAGMENT);
        EXPECT_EQ(copy->GetLanguage(), FGraphicsProgram::LANGUAGE_HLSL);
        // The stream has no terminator, so the comparison shows that loading adds one.
        EXPECT_STREQ(copy->GetEntryPoint(), "Fragment");
        copy->Release();
    }
    program->Release();
    empty->Release();
}

TEST_F(GraphicsProgramTest, RefusesEntryLengthsTheStreamCannotHold) {
    FGraphicsProgram* empty = Make<FGraphicsProgram>();
    Bytes base = Written(empty, kBig);
    // Keeps a valid base part, so that the tail appended below is the only thing that can be
    // refused.
    base.resize(base.size() - 12);
    empty->Release();
    const struct {
        const char* What;
        uint32_t Length;
        // How many characters really follow the length. The second case supplies all 1025, so the
        // limit and not the end of the stream must refuse it. In the third, 0xFFFFFFFF + 1 for the
        // terminator is 0 in 32 bits, which would pass a check made after the addition.
        size_t Present;
    } cases[] = {
        {"longer than the rest", 9, 8},
        {"over the limit", 1025, 1025},
        {"wraps with its terminator", 0xFFFFFFFFu, 16},
        {"negative as signed", 0x80000000u, 16},
    };
    for (const auto& test : cases) {
        Bytes bytes = base;
        PushU32(bytes, 2);
        PushU32(bytes, 6);
        PushU32(bytes, test.Length);
        bytes.insert(bytes.end(), test.Present, uint8_t('a'));
        FGraphicsProgram* program = Make<FGraphicsProgram>();
        EXPECT_FALSE(Read(program, bytes, kBig)) << test.What;
        EXPECT_EQ(TakeErrors(), 1) << test.What;
        // The stream said 2 before the bad length, yet the type is untouched.
        EXPECT_EQ(uint32_t(program->GetType()), 0u) << test.What;
        EXPECT_EQ(program->GetEntryPoint(), nullptr) << test.What;
        program->Release();
    }
    // 1024 characters is the longest name taken.
    Bytes bytes = base;
    PushU32(bytes, 1);
    PushU32(bytes, 6);
    PushU32(bytes, 1024);
    bytes.insert(bytes.end(), 1024, uint8_t('b'));
    FGraphicsProgram* program = Make<FGraphicsProgram>();
    EXPECT_TRUE(Read(program, bytes, kBig));
    ASSERT_NE(program->GetEntryPoint(), nullptr);
    // With its terminator the longest name needs 1025 bytes.
    EXPECT_EQ(strlen(program->GetEntryPoint()), 1024u);
    program->Release();
}

}  // namespace graphicsprogramtest
