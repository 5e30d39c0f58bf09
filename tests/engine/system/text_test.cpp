/*
 * Runs text look-ups against a storage that is built in memory, served through MemoryFiles and
 * loaded as if from a file. The fixture starts the engine with a device that gathers error lines
 * and makes English the current language. Look-ups hand out counted references, which the tests
 * release; a failed look-up gives a placeholder text instead of null. Serialisation and the class
 * registration are tested on objects created directly, without a storage.
 */
#include "engine/system/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/blob.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/storage.h"
#include "engine/core/stringproperty.h"
#include "engine/system/core.h"
#include "engine/system/localization.h"
#include "engine/system/textdevice.h"
#include "support/memoryfiles.h"
#include "support/storagebuilder.h"

namespace {

// Keeps error lines only and drops the other levels, so a test can require that nothing was
// reported as an error.
class QuietDevice : public FTextDevice {
public:
    void Serialize(FORMAT level, const wchar_t* text) override {
        if (level == FORMAT_ERROR) m_Errors += text;
    }
    std::wstring m_Errors;
};

// Copies the characters into a std::wstring, so that comparisons go by content and not by pointer.
std::wstring TextOf(const FText* text) { return static_cast<const wchar_t*>(*text); }

// The engine runs with storages served from memory; the game's language is English.
class TextTest : public ::testing::Test {
protected:
    // The engine keeps to this order: FtInit first, then the file source, then the language. The
    // device is a member of the fixture and therefore still exists when TearDown calls FtExit.
    void SetUp() override {
        FtInit(L"", nullptr, &m_Device, nullptr, nullptr);
        m_pFiles = new MemoryFiles();
        FObject::StaticSetLanguage(StorageBuilder::ENGLISH);
    }
    // Undoes SetUp from the storages outward: they are closed while their file source still
    // exists, and FtExit comes last because the calls before it still use the engine.
    void TearDown() override {
        FStorage::StaticExit();
        delete m_pFiles;
        // The language is set through a static function, so it is put back to keep English from
        // reaching later tests.
        FObject::StaticSetLanguage(0);
        FtExit();
    }

    // The storage "Intro" with a key in five languages, a neutral key, a key
    // in German only and a blob under a text's key, loaded and registered.
    void LoadIntro() {
        // Declared outside the inner block so that the bytes outlive the builder, which is gone
        // before the storage is loaded.
        std::vector<uint8_t> bytes;
        {
            StorageBuilder builder("Intro");
            const struct {
                int32_t Language;
                const wchar_t* Text;
            } credits[] = {
                {StorageBuilder::GERMAN, L"Abspann"},   {StorageBuilder::ENGLISH, L"Credits"},
                {StorageBuilder::SPANISH, L"Créditos"}, {StorageBuilder::FRENCH, L"Générique"},
                {StorageBuilder::ITALIAN, L"Riconoscimenti"},
            };
            for (const auto& entry : credits) {
                FText* text = builder.Add<FText>("CreditsText", entry.Language);
                ASSERT_NE(text, nullptr);
                // Assigning through the FString base replaces the characters alone; the key and
                // language given to Add are not part of the assignment.
                static_cast<FString&>(*text) = entry.Text;
            }
            // Added without a language, which makes it the entry that look-ups in any language can
            // fall back on.
            FText* neutral = builder.Add<FText>("DISC_01Text");
            ASSERT_NE(neutral, nullptr);
            static_cast<FString&>(*neutral) = L"Disc error";
            FText* german = builder.Add<FText>("UIOnlyGermanText", StorageBuilder::GERMAN);
            ASSERT_NE(german, nullptr);
            static_cast<FString&>(*german) = L"Nur Deutsch";
            ASSERT_NE(builder.AddBlob("UIBrushText", "not a text"), nullptr);
            bytes = builder.Build();
        }
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_FALSE(bytes.empty());
        m_pFiles->Add(L"UI/intro.ovs", bytes);
        ASSERT_NE(FStorage::StaticLoadStorage(L"UI/intro.ovs", 0, 0), nullptr);
    }

    // A missing text belongs to no storage and no outer object, and its single reference is the
    // caller's to release. The function returns void because the ASSERT macros require it.
    static void ExpectMissing(FText* text) {
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(TextOf(text), L"<MISSING>");
        EXPECT_EQ(text->GetStorage(), FName::NONE);
        EXPECT_EQ(text->GetOuter(), nullptr);
        EXPECT_EQ(text->GetRefCount(), 1);
        EXPECT_TRUE(text->GetFlags() & FObject::FLAG_TRANSIENT);
    }

    QuietDevice m_Device;
    MemoryFiles* m_pFiles = nullptr;
};

TEST_F(TextTest, LooksUpByLanguageWithTheNeutralEntryAsFallback) {
    LoadIntro();
    const struct {
        const char* Storage;
        const char* Key;
        int32_t Language;
        const wchar_t* Expected;
    } cases[] = {
        {"Intro", "CreditsText", -1, L"Credits"},  // the current language, English
        {"Intro", "CreditsText", StorageBuilder::GERMAN, L"Abspann"},
        {"Intro", "CreditsText", StorageBuilder::ITALIAN, L"Riconoscimenti"},
        {"Locale", "CreditsText", StorageBuilder::FRENCH, L"Générique"},
        {"Intro", "DISC_01Text", -1, L"Disc error"},
        {"Intro", "DISC_01Text", StorageBuilder::SPANISH, L"Disc error"},
        {"Intro", "UIOnlyGermanText", StorageBuilder::GERMAN, L"Nur Deutsch"},
        // No English entry and no neutral one.
        {"Intro", "UIOnlyGermanText", -1, L"<MISSING>"},
        {"Intro", "NoSuchText", -1, L"<MISSING>"},
        // Only loaded storages are searched.
        {"Parts", "CreditsText", -1, L"<MISSING>"},
    };
    for (const auto& c : cases) {
        FText* text = FText::StaticLoadSafe(c.Storage, c.Key, c.Language);
        ASSERT_NE(text, nullptr) << c.Key;
        EXPECT_EQ(TextOf(text), c.Expected) << c.Storage << " " << c.Key << " " << c.Language;
        // Gives back the reference of this look-up; otherwise the counts would grow with each row
        // that finds the same object.
        text->Release();
    }
    // Some rows above fail on purpose, so this also shows that a missing text is not logged as an
    // error.
    EXPECT_EQ(m_Device.m_Errors, L"");
}

TEST_F(TextTest, LocaleIsServedByIntroAndEachCallerHoldsAReference) {
    LoadIntro();
    FText* intro = FText::StaticLoadSafe("Intro", "CreditsText", -1);
    FText* locale = FText::StaticLoadSafe("Locale", "CreditsText", -1);
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro, locale);
    EXPECT_EQ(intro->GetStorage(), FName("Intro"));
    // Two look-ups give a count of 2, so the storage itself holds no counted reference to the
    // text.
    EXPECT_EQ(intro->GetRefCount(), 2);
    locale->Release();
    intro->Release();
}

TEST_F(TextTest, ObjectOfAnotherClassGivesMissingAndLosesTheLookUpsReference) {
    LoadIntro();
    // The key exists but names a blob, so the look-up finds an object and must then refuse it
    // because of its class.
    FText* text = FText::StaticLoadSafe("Intro", "UIBrushText", -1);
    ExpectMissing(text);
    // The blob was created for the look-up alone, so releasing it destroyed it.
    EXPECT_EQ(FObject::StaticFindObject(FBlob::StaticGetClass(), nullptr, FName("UIBrushText"), FName("Intro"), 1, -1),
              nullptr);
    text->Release();
}

TEST_F(TextTest, EveryFailedLookUpMakesItsOwnMissingText) {
    // LoadIntro is not called here, so no storage is there to search and both look-ups fail.
    FText* first = FText::StaticLoadSafe("Intro", "CreditsText", -1);
    FText* second = FText::StaticLoadSafe("Intro", "CreditsText", -1);
    ExpectMissing(first);
    ExpectMissing(second);
    // Separate objects mean that one caller can change or release its placeholder without touching
    // the other's.
    EXPECT_NE(first, second);
    first->Release();
    second->Release();
}

TEST_F(TextTest, SerialisedTextReadsBackTheSame) {
    FText* written = new (nullptr, FName("Greeting"), FName::NONE, 0) FText();
    // Language and flags get values that the freshly created copy is not given, so they can only
    // arrive there through the archive.
    written->SetLanguage(StorageBuilder::FRENCH);
    written->SetFlags(0x10);
    // Characters beyond 8 bits travel as 16-bit units.
    static_cast<FString&>(*written) = L"Salut \u00e0 \u4e2d";
    FText* read = new (nullptr, FName("Copy"), FName::NONE, 0) FText();

    // One round in the native byte order and one swapped. Saving and loading must use the same
    // order, so both Open calls get the same flag.
    for (uint32_t order : {0u, uint32_t(FArchive::FLAG_SWAP)}) {
        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING | order, 0, FName::NONE);
        written->Serialize(archive);
        // Closing ends the saving; the same archive is then opened again to load the bytes just
        // written.
        archive.Close();
        archive.Open(FArchive::FLAG_LOADING | order, 0, FName::NONE);
        read->Serialize(archive);
        EXPECT_FALSE(archive.IsFailed());
        EXPECT_EQ(TextOf(read), TextOf(written));
        EXPECT_EQ(read->GetLanguage(), StorageBuilder::FRENCH);
        EXPECT_EQ(read->GetFlags(), 0x10u);
    }
    written->Release();
    read->Release();
}

TEST_F(TextTest, ClassesAreRegisteredWithTheTextProperty) {
    FClass* textClass = FText::StaticGetClass();
    EXPECT_EQ(textClass->GetName(), FName("FText"));
    EXPECT_EQ(textClass->GetSuperClass(), FObject::StaticGetClass());
    FText* text = new (nullptr, FName::NONE, FName::NONE, 0) FText();
    FProperty* property = text->FindProperty(FName("Text"));
    ASSERT_NE(property, nullptr);
    EXPECT_TRUE(property->IsKindOf(FStringProperty::StaticGetClass()));
    EXPECT_EQ(property->GetCategory(), FName("Text"));
    // The property's value is the string base of the text.
    EXPECT_EQ(property->GetValueAddress(text), static_cast<void*>(static_cast<FString*>(text)));
    // Writes through the address the property worked out itself, and the text read back below
    // proves that it points into this object.
    property->SetValue(property->GetValueAddress(text), L"Set through reflection");
    EXPECT_EQ(TextOf(text), L"Set through reflection");
    text->Release();

    FClass* localization = FLocalization::StaticGetClass();
    EXPECT_EQ(localization->GetName(), FName("FLocalization"));
    EXPECT_EQ(localization->GetSuperClass(), FObject::StaticGetClass());
}

}  // namespace
