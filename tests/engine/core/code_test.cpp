/*
 * Checks FCode, a resource holding a language name and a block of source bytes, and FProgram,
 * which holds a counted reference to one FCode. The serialized form of FCode is 8 leading bytes, a
 * 32-bit language count with 16-bit units, a 32-bit size and then the raw source. The tests save
 * to a memory archive, reopen it for loading and compare both the bytes and the restored objects.
 * Hand-made streams check that bad lengths and a reference of the wrong class fail the archive and
 * leave the object empty.
 */
#include "engine/core/code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/memarchive.h"
#include "engine/core/objectarchive.h"
#include "engine/core/program.h"
#include "engine/core/resource.h"
#include "objectsystem.h"

namespace codetest {

using Bytes = std::vector<uint8_t>;

// Used with sizeof, so the terminating zero is part of the 36 bytes stored.
const char kSource[] = "float4 main() : COLOR { return 1; }";

// Puts raw bytes in the archive by saving them, then reopens it so that the next Serialize reads
// them from the start.
void LoadBytes(FMemArchive& archive, const Bytes& bytes) {
    archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    if (!bytes.empty()) archive.Write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
}

// Copies what the archive holds from offset from, which must not lie past the end. The cast is
// there because Size cannot be called on a const archive.
Bytes Held(const FMemArchive& archive, int from) {
    const uint8_t* data = archive.GetData();
    return Bytes(data + from, data + const_cast<FMemArchive&>(archive).Size());
}

// Objects made here start with one reference, which the test must give back with Release.
class CodeTest : public ObjectSystemTest {
protected:
    static FCode* NewCode(const char* name = nullptr) {
        return new (nullptr, name ? FName(name) : FName::NONE, FName::NONE, 0) FCode();
    }
    static FProgram* NewProgram() { return new (nullptr, FName::NONE, FName::NONE, 0) FProgram(); }
};

TEST_F(CodeTest, InitCopiesTheSourceAndReplacesEarlierOnes) {
    FCode* code = NewCode();
    EXPECT_TRUE(code->IsKindOf(FResource::StaticGetClass()));
    EXPECT_EQ(code->GetSource(), nullptr);
    EXPECT_EQ(code->GetSize(), 0u);

    EXPECT_EQ(code->Init(L"hlsl", kSource, sizeof(kSource)), 1);
    ASSERT_NE(code->GetSource(), nullptr);
    // The pointers must differ, since the code keeps its own copy and the caller's buffer may go
    // away.
    EXPECT_NE(static_cast<const void*>(code->GetSource()), static_cast<const void*>(kSource));
    EXPECT_EQ(memcmp(code->GetSource(), kSource, sizeof(kSource)), 0);
    EXPECT_EQ(wcscmp(code->GetLanguage(), L"hlsl"), 0);

    const char second[] = "glsl";
    code->Init(L"other", second, sizeof(second));
    EXPECT_EQ(code->GetSize(), sizeof(second));
    EXPECT_EQ(memcmp(code->GetSource(), second, sizeof(second)), 0);

    // Size 0 leaves no bytes even when bytes are given.
    code->Init(L"hlsl", kSource, 0);
    EXPECT_EQ(code->GetSource(), nullptr);
    EXPECT_EQ(code->GetSize(), 0u);
    code->Release();
}

TEST_F(CodeTest, CodeWithoutSourceWritesEmptyLanguageAndSizeZero) {
    FCode* code = NewCode();
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    code->Serialize(archive);
    archive.Close();
    // After the 8 leading bytes come a language count of 0 and a size of 0, four bytes each.
    EXPECT_EQ(Held(archive, 8), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));

    FCode* copy = NewCode();
    // The target is filled first, so that loading an empty code has to clear what was there.
    copy->Init(L"hlsl", kSource, sizeof(kSource));
    archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
    copy->Serialize(archive);
    EXPECT_FALSE(archive.IsFailed());
    EXPECT_EQ(copy->GetSource(), nullptr);
    EXPECT_EQ(copy->GetSize(), 0u);
    EXPECT_EQ(copy->GetLanguage().GetLength(), 0u);
    copy->Release();
    code->Release();
}

class CodeArchiveTest : public CodeTest, public ::testing::WithParamInterface<uint32_t> {};

// The byte order applies to the counts and the 16-bit units but not to the source. Without
// FLAG_SWAP the size 5 is stored as 0 0 0 5, with it as 5 0 0 0.
TEST_P(CodeArchiveTest, SourceTravelsUnswappedAfterItsSize) {
    const uint32_t order = GetParam();
    const bool little = order == FArchive::FLAG_SWAP;
    const uint8_t source[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    FCode* code = NewCode();
    code->Init(L"hlsl", source, sizeof(source));

    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING | order, 0, FName::NONE);
    code->Serialize(archive);
    archive.Close();

    // Language: count 4 and four 16-bit units; then the size; then the bytes as given.
    Bytes expected = little ? Bytes{4, 0, 0, 0, 'h', 0, 'l', 0, 's', 0, 'l', 0, 5, 0, 0, 0}
                            : Bytes{0, 0, 0, 4, 0, 'h', 0, 'l', 0, 's', 0, 'l', 0, 0, 0, 5};
    expected.insert(expected.end(), source, source + sizeof(source));
    EXPECT_EQ(Held(archive, 8), expected);

    FCode* copy = NewCode();
    // Loading must use the same order flag as saving, or the counts would be read reversed.
    archive.Open(FArchive::FLAG_LOADING | order, 0, FName::NONE);
    copy->Serialize(archive);
    EXPECT_FALSE(archive.IsFailed());
    archive.Close();
    EXPECT_EQ(wcscmp(copy->GetLanguage(), L"hlsl"), 0);
    ASSERT_EQ(copy->GetSize(), sizeof(source));
    EXPECT_EQ(memcmp(copy->GetSource(), source, sizeof(source)), 0);
    copy->Release();
    code->Release();
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, CodeArchiveTest, ::testing::Values(0u, static_cast<uint32_t>(FArchive::FLAG_SWAP)),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // Supplies the suffix of the test name in place of a bare index.
                             return std::string(info.param ? "Swapped" : "Native");
                         });

// The streams are read high byte first, after 8 leading zero bytes. The first declares 9 source
// bytes but holds 2; the third has only two of the four size bytes; the last has a language count
// of -2. In each case the archive must be marked failed and the code must stay without source.
TEST_F(CodeTest, BrokenStreamsFailBeforeAllocating) {
    struct Case {
        const char* What;
        Bytes Data;
    };
    const Case cases[] = {
        {"size beyond the stream", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 'a', 'b'}},
        {"size beyond 2 GiB", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"size cut short", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"language count beyond the stream", {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 'h'}},
        {"negative language count", {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FCode* code = NewCode();
        FMemArchive archive;
        LoadBytes(archive, c.Data);
        code->Serialize(archive);
        EXPECT_TRUE(archive.IsFailed()) << c.What;
        EXPECT_EQ(code->GetSource(), nullptr) << c.What;
        EXPECT_EQ(code->GetSize(), 0u) << c.What;
        code->Release();
    }
}

TEST_F(CodeTest, ProgramKeepsTheCodeItIsGivenAgain) {
    FCode* code = NewCode();
    FProgram* program = NewProgram();
    EXPECT_TRUE(program->Init(code));
    code->Release();  // the program holds the only reference
    // The program now owns the last reference, so releasing the old code before taking the new one
    // would destroy the very object being set.
    EXPECT_TRUE(program->Init(code));
    EXPECT_EQ(program->GetCode(), code);
    EXPECT_EQ(code->GetRefCount(), 1);

    FCode* other = NewCode();
    // This drops the last reference to the first code, so that pointer must not be used from here
    // on.
    program->Init(other);
    EXPECT_EQ(other->GetRefCount(), 2);
    // Null makes Init return false, yet it still releases the code held before.
    EXPECT_FALSE(program->Init(nullptr));
    EXPECT_EQ(program->GetCode(), nullptr);
    EXPECT_EQ(other->GetRefCount(), 1);
    other->Release();
    program->Release();
}

TEST_F(CodeTest, ProgramReadsBackTheCodeTheArchiveRestores) {
    FCode* code = NewCode("Shader");
    code->Init(L"hlsl", kSource, sizeof(kSource));
    FProgram* program = NewProgram();
    program->Init(code);

    // The code is of the archive's storage (none), so it is written in full.
    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    program->Serialize(archive);
    archive.Close();
    // The live object is changed after saving, so the checks below pass only if loading writes the
    // saved contents back into it.
    code->Init(L"changed", nullptr, 0);

    FProgram* copy = NewProgram();
    archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
    copy->Serialize(archive);
    EXPECT_FALSE(archive.IsFailed());
    archive.Close();
    // Loading must find the existing object of that name rather than leave the program with a
    // second one.
    EXPECT_EQ(copy->GetCode(), code);
    EXPECT_EQ(wcscmp(code->GetLanguage(), L"hlsl"), 0);
    EXPECT_EQ(code->GetSize(), sizeof(kSource));

    copy->Release();
    program->Release();
    code->Release();
}

TEST_F(CodeTest, ProgramRefusesAReferenceToAnotherClass) {
    FProgram* notCode = NewProgram();
    FProgram* program = NewProgram();
    FObjectArchive archive;
    archive.Open(FArchive::FLAG_SAVING);
    int32_t zero = 0;
    // Two 32-bit zeros stand where the 8 leading bytes of a program are read, so that the object
    // reference comes next.
    archive << zero << zero;
    // The reference names an FProgram where an FCode belongs. The object stays alive until after
    // loading, so only its class is wrong.
    archive.WriteObject(notCode);
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING);
    program->Serialize(archive);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(program->GetCode(), nullptr);
    archive.Close();
    program->Release();
    notCode->Release();
}

}  // namespace codetest
