/*
 * Checks how a file on disc becomes an engine object. Most tests enter through the object system's
 * import call, which looks among the registered importer classes for one with the asked class and
 * the path's extension, and goes on to the next match when one fails. Two tests call an importer
 * directly instead, to see its behaviour without that search. The fixture starts the engine on a
 * scratch folder and a device that gathers error text, so a test writes its files first, imports
 * them, then looks at the object, its reference count and the errors. An imported object belongs
 * to the test, which releases it before the engine shuts down.
 */
#include "engine/core/import.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/blob.h"
#include "engine/core/class.h"
#include "engine/core/code.h"
#include "engine/core/importblob.h"
#include "engine/core/importtext.h"
#include "engine/system/core.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "support/scratchroots.h"

namespace {

// A second importer of texts from "txt" files, found after the engine's own:
// it makes a text without reading anything, and counts its calls.
class FFallbackTextImport : public FImport {
    FDECLARE_CLASS(FFallbackTextImport, FImport)

public:
    FClass* GetImportClass() override { return FText::StaticGetClass(); }
    const wchar_t* GetExtension(unsigned int index) override { return index == 0 ? L"TXT" : nullptr; }
    unsigned int GetExtensionCount() override { return 1; }
    FObject* ImportObject(const wchar_t*, FObject* outer, const FName& name, const FName& storage, FObject*,
                          FObject*) override {
        // Counted in a static because the search, not the test, creates the importer that runs, so
        // no test holds an instance to ask.
        ms_Calls++;
        // The path and the existing object are ignored, so this importer succeeds even for a file
        // that does not exist.
        FText* text = new (outer, name, storage, 0) FText();
        static_cast<FString&>(*text) = L"fallback";
        return text;
    }
    static int ms_Calls;
};
FIMPLEMENT_CLASS(FFallbackTextImport, FImport)
int FFallbackTextImport::ms_Calls = 0;

// Keeps the text of errors and drops the other levels. Messages are joined as they come, with
// nothing put between them, so a test can compare the whole string or search it.
class ErrorDevice : public FTextDevice {
public:
    void Serialize(FORMAT level, const wchar_t* text) override {
        if (level == FORMAT_ERROR) m_Errors += text;
    }
    std::wstring m_Errors;
};

// The cast is unchecked: the object must be a text and not null, which is why tests assert on the
// import result before calling this.
std::wstring TextOf(FObject* object) { return static_cast<const wchar_t*>(*static_cast<FText*>(object)); }

// The engine runs on a scratch disc folder where the tests put their files.
class ImportTest : public ::testing::Test {
protected:
    // The engine is given the address of a fixture member. Members outlive TearDown, so the device
    // is still there while FtExit runs.
    void SetUp() override { FtInit(L"", nullptr, &m_Device, nullptr, nullptr); }
    // Runs after each test, also those that never registered the fallback importer. Its class goes
    // while the engine is still up, and the count returns to 0 so that no test sees the calls of
    // another.
    void TearDown() override {
        FFallbackTextImport::StaticUnregisterClass();
        FFallbackTextImport::ms_Calls = 0;
        FtExit();
    }

    // Replaces a file of the same name, which lets a loop reuse one name. Binary mode keeps the
    // bytes as given, an empty vector leaves an empty file, and the stream closes on return,
    // before any import opens the file.
    void WriteDisc(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream file(m_Roots.Disc() / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Without a name the object is imported as FName::NONE; with one, an object of that class and
    // name that already exists is returned instead of reading the file.
    static FObject* Import(const wchar_t* path, FClass* objectClass, const char* name = nullptr,
                           FObject* existing = nullptr) {
        // Through the object system's entry point, which hands the search to the importers.
        return FObject::StaticImportObject(path, objectClass, nullptr, name ? FName(name) : FName::NONE,
                                           FName::NONE, existing, nullptr);
    }

    ScratchRoots m_Roots;
    ErrorDevice m_Device;
};

TEST_F(ImportTest, TextFilesReadTheSameFromEitherByteOrderMarkAndFrom8Bit) {
    // A mark selects two-byte units in its own order and is not part of the text: FE FF 00 41
    // gives 0x0041, and FF FE 2D 4E gives 0x4E2D. Without a mark each byte becomes one character,
    // so the four bytes EF BB BF 41 give four characters.
    const struct {
        const char* What;
        std::vector<uint8_t> Bytes;
        std::wstring Expected;
    } cases[] = {
        {"UTF-16LE", {0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, L"AB"},
        {"UTF-16BE", {0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}, L"AB"},
        {"8-bit", {0x41, 0x42}, L"AB"},
        {"units beyond 8 bits", {0xFF, 0xFE, 0xE9, 0x00, 0x2D, 0x4E}, L"\u00e9\u4e2d"},
        {"surrogates kept as units", {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
        {"mark alone", {0xFF, 0xFE}, L""},
        {"odd last byte left out", {0xFF, 0xFE, 0x41, 0x00, 0x42}, L"A"},
        {"empty", {}, L""},
        {"one byte", {0x5A}, L"Z"},
        {"UTF-8 read byte by byte", {0xEF, 0xBB, 0xBF, 0x41}, L"\u00ef\u00bb\u00bfA"},
        {"8-bit up to a zero byte", {0x41, 0x00, 0x42}, L"A"},
    };
    for (const auto& c : cases) {
        WriteDisc("level.txt", c.Bytes);
        // The path differs in case from the name on disc, so each round also needs a lookup that
        // ignores case.
        FObject* object = Import(L"game:LEVEL.TXT", FText::StaticGetClass());
        ASSERT_NE(object, nullptr) << c.What;
        EXPECT_TRUE(object->IsInstanceOf(FText::StaticGetClass()));
        EXPECT_EQ(TextOf(object), c.Expected) << c.What;
        object->Release();
    }
    // An empty file, a lone mark and an odd last byte are accepted input, not errors.
    EXPECT_EQ(m_Device.m_Errors, L"");
}

TEST_F(ImportTest, ImporterIsChosenByExactClassAndLastExtension) {
    // These files really exist, so a null result for one of them below comes from the choice of
    // importer and not from a failed open.
    WriteDisc("a.b.txt", {'t', 'e', 'x', 't'});
    WriteDisc("light.vsh", {'v', 's'});
    WriteDisc("plain", {'x'});
    const struct {
        const wchar_t* Path;
        FClass* Class;
        FClass* Expected;  // null: nothing imported
    } cases[] = {
        {L"a.b.txt", FText::StaticGetClass(), FText::StaticGetClass()},
        {L"A.B.Txt", FText::StaticGetClass(), FText::StaticGetClass()},
        {L"light.vsh", FCode::StaticGetClass(), FCode::StaticGetClass()},
        {L"LIGHT.VSH", FCode::StaticGetClass(), FCode::StaticGetClass()},
        // The class must be the importer's own: no text importer for code and no code one for texts.
        {L"a.b.txt", FCode::StaticGetClass(), nullptr},
        {L"light.vsh", FText::StaticGetClass(), nullptr},
        {L"a.b.txt", FObject::StaticGetClass(), nullptr},
        // The blob importer offers no extension.
        {L"a.b.txt", FBlob::StaticGetClass(), nullptr},
        // No "." in the path.
        {L"plain", FText::StaticGetClass(), nullptr},
        {L"folder.v2/plain", FText::StaticGetClass(), nullptr},
    };
    for (const auto& c : cases) {
        FObject* object = Import(c.Path, c.Class);
        if (!c.Expected) {
            EXPECT_EQ(object, nullptr) << static_cast<const char*>(c.Class->GetName());
            continue;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->IsInstanceOf(c.Expected));
        object->Release();
    }
}

TEST_F(ImportTest, CodeKeepsTheFilesBytesWithAClosingZeroAndTheHlslLanguage) {
    const std::vector<uint8_t> source = {'v', 'o', 'i', 'd', ' ', 'm', 'a', 'i', 'n', '(', ')', '{', '}'};
    for (const char* file : {"water.vsh", "water.psh", "water.hlsl"}) {
        WriteDisc(file, source);
        // Widens the name character by character, which is enough for plain ASCII.
        std::wstring path(file, file + strlen(file));
        FObject* object = Import(path.c_str(), FCode::StaticGetClass(), "Water");
        ASSERT_NE(object, nullptr) << file;
        FCode* code = static_cast<FCode*>(object);
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(code->GetLanguage())), L"hlsl");
        // The size includes the added zero: 13 source bytes give 14.
        ASSERT_EQ(code->GetSize(), source.size() + 1);
        EXPECT_EQ(std::vector<uint8_t>(code->GetSource(), code->GetSource() + source.size()), source);
        EXPECT_EQ(code->GetSource()[source.size()], 0);
        EXPECT_EQ(code->GetName(), FName("Water"));
        // Needed before the next round: a code named "Water" that is still alive would be returned
        // as it is, and the next file would never be read.
        code->Release();
    }
}

TEST_F(ImportTest, ExistingObjectsAreReturnedOrFilled) {
    // An object of that class and name already exists: it comes back with one
    // more reference and the file (which does not exist) is not read.
    FText* known = new (nullptr, FName("Known"), FName::NONE, 0) FText();
    FObject* found = Import(L"missing.txt", FText::StaticGetClass(), "Known");
    EXPECT_EQ(found, known);
    EXPECT_EQ(known->GetRefCount(), 2);
    // Gives back the reference the import added, so the count is 1 again for the check after the
    // filling.
    FtSafeRelease(found);

    // An existing object of the import class is filled and returned as it is.
    WriteDisc("notes.txt", {'n', 'e', 'w'});
    // No name is passed here, so the object is reached through the last argument and not by a
    // lookup.
    FObject* filled = Import(L"notes.txt", FText::StaticGetClass(), nullptr, known);
    EXPECT_EQ(filled, known);
    EXPECT_EQ(TextOf(known), L"new");
    // Filling adds no reference, unlike the lookup above; releasing the result as well would be
    // one release too many.
    EXPECT_EQ(known->GetRefCount(), 1);

    // An existing object of another class is ignored: a new text is made.
    FBlob* blob = new (nullptr, FName("Bytes"), FName::NONE, 0) FBlob();
    FObject* made = Import(L"notes.txt", FText::StaticGetClass(), nullptr, blob);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, static_cast<FObject*>(blob));
    EXPECT_EQ(TextOf(made), L"new");
    // The blob that was passed in is left as it was, still without data.
    EXPECT_EQ(blob->GetSize(), 0u);
    made->Release();
    blob->Release();
    known->Release();
}

TEST_F(ImportTest, MissingFileCreatesNothing) {
    EXPECT_EQ(Import(L"absent.txt", FText::StaticGetClass(), "Absent"), nullptr);
    EXPECT_EQ(FObject::StaticFindObject(FText::StaticGetClass(), nullptr, FName("Absent"), FName::NONE, 1, -1),
              nullptr);
    // Asks the importer itself, with no search around it, to show that the importer leaves no
    // half-made object behind either.
    FImportText* importer = new (nullptr, FName::NONE, FName::NONE, 1) FImportText();
    EXPECT_EQ(importer->ImportObject(L"absent.txt", nullptr, FName("Absent"), FName::NONE, nullptr, nullptr),
              nullptr);
    importer->Release();
    EXPECT_EQ(FObject::StaticFindObject(FText::StaticGetClass(), nullptr, FName("Absent"), FName::NONE, 1, -1),
              nullptr);
    // Each attempt says which importer could not open which file.
    const std::wstring error = L"FImportText: \"absent.txt\" cannot be opened\n";
    // Counts the matches, each search starting one character past the last hit. Two are expected:
    // one from the import through the search and one from the direct call.
    size_t count = 0;
    for (size_t at = m_Device.m_Errors.find(error); at != std::wstring::npos;
         at = m_Device.m_Errors.find(error, at + 1)) {
        count++;
    }
    EXPECT_EQ(count, 2u) << std::string(m_Device.m_Errors.begin(), m_Device.m_Errors.end());
}

TEST_F(ImportTest, FailingImporterLetsTheNextMatchingOneTry) {
    // Called for its effect: it registers the class, which puts it behind the engine's importers.
    // Its extension is given as "TXT" and still matches "txt".
    FFallbackTextImport::StaticGetClass();
    // The engine's text importer cannot open the file; the next one for "txt" is asked.
    FObject* object = Import(L"absent.txt", FText::StaticGetClass());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(TextOf(object), L"fallback");
    EXPECT_EQ(FFallbackTextImport::ms_Calls, 1);
    object->Release();

    // The first importer that succeeds ends the search.
    WriteDisc("present.txt", {'o', 'k'});
    object = Import(L"present.txt", FText::StaticGetClass());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(TextOf(object), L"ok");
    // Still 1 from the first import, so the fallback was not asked this time.
    EXPECT_EQ(FFallbackTextImport::ms_Calls, 1);
    object->Release();
}

TEST_F(ImportTest, CandidatesAreTheImporterClassesInTableOrder) {
    FFallbackTextImport::StaticGetClass();
    FTArray<FClass*> classes;
    FObject::StaticGetDerivedClasses(FImport::StaticGetClass(), classes);
    std::vector<std::string> names;
    for (int i = 0; i < classes.GetCount(); i++) {
        names.push_back(static_cast<const char*>(classes[i]->GetName()));
        if (i > 0) {
            // Strictly rising indices also rule out a class listed twice.
            EXPECT_LT(classes[i - 1]->GetIndex(), classes[i]->GetIndex());
        }
    }
    // The base itself is no candidate; a class registered later comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"FImportBlob", "FImportCode", "FImportText", "FFallbackTextImport"}));
}

TEST_F(ImportTest, BlobImporterReadsTheWholeFileWhenCalledDirectly) {
    std::vector<uint8_t> bytes(100);
    // A pattern that wraps at 256, such as 37 * 7 = 259 stored as 3. The first byte is 0, so a
    // reader that stopped at a zero byte would fail here.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7);
    WriteDisc("banner.bin", bytes);
    FImportBlob* importer = new (nullptr, FName::NONE, FName::NONE, 1) FImportBlob();
    // With no extension to offer, the search cannot pick this importer, hence the direct call
    // below.
    EXPECT_EQ(importer->GetExtensionCount(), 0u);
    FObject* object = importer->ImportObject(L"banner.bin", nullptr, FName("Banner"), FName::NONE, nullptr, nullptr);
    // Released before the blob is examined: the imported object must not depend on its importer.
    importer->Release();
    ASSERT_NE(object, nullptr);
    FBlob* blob = static_cast<FBlob*>(object);
    ASSERT_EQ(blob->GetSize(), bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(blob->GetData(), blob->GetData() + blob->GetSize()), bytes);
    blob->Release();
}

}  // namespace
