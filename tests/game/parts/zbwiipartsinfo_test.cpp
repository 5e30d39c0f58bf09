// The parts catalogue: the class list and its description names, the one
// load of the descriptions, and the order by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/system/memmanager.h"
#include "engine/system/text.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiipartsinfo.h"
#include "support/game/gameharness.h"
#include "support/storagebuilder.h"

namespace zbwiipartsinfotest {

using Info = ZBWiiPartsInfo;

// Each test runs in a fresh harness. The classes a test adds stay in doubles until teardown, so
// catalogue objects have to be released before the test ends.
class PartsInfoTest : public ::testing::Test {
protected:
    void SetUp() override { harness = new GameHarness(); }
    // The doubles were built by placement new in memory from FtMalloc, so teardown runs the
    // destructor and FtFree as separate steps, while the harness still exists.
    void TearDown() override {
        for (FClass* c : doubles) {
            c->~FClass();
            FtFree(c);
        }
        delete harness;
    }
    // A class of the name for each catalogue class not registered yet.
    void RegisterDoubles() {
        for (int i = 0; i < Info::CLASS_COUNT; i++) {
            const char* name = Info::StaticClassName(i);
            // A name that already resolves is skipped, so no name gets a second class and doubles
            // holds just the classes this fixture has to free.
            if (FClass::StaticFindClass(name)) continue;
            void* memory = FtMalloc(sizeof(FClass), L"new", FMEM_HEAP_DEFAULT, alignof(FClass));
            // A double borrows the size, constructor and class setup of FObject. The catalogue
            // tests look only at its name and identity.
            FClass* c = ::new (memory)
                FClass(name, int32_t(sizeof(FObject)), &FObject::StaticConstructor, &FObject::StaticInitClass);
            // Superclass and class are set before Register, so the class is complete by the time
            // it can be found by name.
            c->SetSuperClass(FObject::StaticGetClass());
            c->SetClass(FClass::StaticGetClass());
            c->Register();
            doubles.push_back(c);
        }
    }
    // The catalogue comes back before Init and is therefore still empty. The caller ends its use
    // with Release.
    static Info* NewInfo() {
        return static_cast<Info*>(
            FObject::StaticConstructObject(Info::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    }
    GameHarness* harness = nullptr;
    std::vector<FClass*> doubles;
};

// The usual rule drops the "ZBWii" prefix and appends "Desc", as in ZBWiiBasketball to
// BasketballDesc. Names that break the rule, such as ZBWiiSpacePlank to SpaceBackgroundWall1Desc,
// need an entry of their own.
TEST_F(PartsInfoTest, DescriptionNamesComeFromTheClassOrTheTableOfOwnNames) {
    const struct {
        const char* cls;
        const char* expected;
    } cases[] = {
        {"ZBWiiBasketball", "BasketballDesc"},
        {"ZBWiiLogicWire", "LogicWireDesc"},
        {"ZBWiiCaribbeanPlank", "CaribbeanBackgroundWallDesc"},
        {"ZBWiiGreenLandPillar", "GreenlandBackgroundPillarDesc"},
        {"ZBWiiSpacePlank", "SpaceBackgroundWall1Desc"},
        {"ZBWiiSpacePlank3", "SpaceBackgroundWall3Desc"},
        {"ZBWiiLogicProducerBoard", "HideBoardDesc"},
        {"ZBWiiCable", "CableDesc"},
    };
    char out[64];
    for (const auto& c : cases) {
        EXPECT_TRUE(Info::StaticDescriptionName(c.cls, out, sizeof out)) << c.cls;
        EXPECT_STREQ(out, c.expected);
    }
    // Refused are a name without the prefix, the prefix with nothing after it, and null.
    EXPECT_FALSE(Info::StaticDescriptionName("Basketball", out, sizeof out));
    EXPECT_FALSE(Info::StaticDescriptionName("ZBWii", out, sizeof out));
    EXPECT_FALSE(Info::StaticDescriptionName(nullptr, out, sizeof out));
    // "BasketballDesc" needs 15 bytes with its terminator, so 8 are too few. The buffer is then
    // left empty instead of holding a cut name.
    EXPECT_FALSE(Info::StaticDescriptionName("ZBWiiBasketball", out, 8));
    EXPECT_STREQ(out, "");
    EXPECT_STREQ(Info::StaticClassName(0), "ZBWiiBasketball");
    EXPECT_STREQ(Info::StaticClassName(Info::CLASS_COUNT - 1), "ZBWiiHint");
    EXPECT_EQ(Info::StaticClassName(Info::CLASS_COUNT), nullptr);
    // ZBWiiCable converts to a description name above although the list lacks it, so a successful
    // conversion does not prove that a class is in the catalogue.
    for (int i = 0; i < Info::CLASS_COUNT; i++) EXPECT_STRNE(Info::StaticClassName(i), "ZBWiiCable");
}

TEST_F(PartsInfoTest, InitAppendsTheRegisteredClassesInListOrderAndCountsTheRest) {
    Info* unregistered = NewInfo();
    EXPECT_EQ(unregistered->GetPartDescriptionCount(), 0);
    // Init reports success even when listed classes are not registered; those are left out of the
    // entries.
    EXPECT_EQ(unregistered->Init(), 1);
    const int registeredBefore = unregistered->GetPartDescriptionCount();
    // Only an upper bound holds here, because the count depends on which catalogue classes are
    // registered before the doubles are added.
    EXPECT_LE(registeredBefore, Info::CLASS_COUNT);
    unregistered->Release();

    RegisterDoubles();
    Info* info = NewInfo();
    EXPECT_EQ(info->GetPartDescriptionCount(), 0);
    EXPECT_EQ(info->Init(), 1);
    // With every name registered, entry i is list item i. The loop below relies on that, so a
    // wrong count ends the test here.
    ASSERT_EQ(info->GetPartDescriptionCount(), Info::CLASS_COUNT);
    for (int i = 0; i < Info::CLASS_COUNT; i++) {
        ASSERT_NE(info->GetClass(i), nullptr);
        EXPECT_STREQ(static_cast<const char*>(info->GetClass(i)->GetName()), Info::StaticClassName(i));
        // Init fills in classes only. Descriptions stay null until InitResources.
        EXPECT_EQ(info->GetDescription(i), nullptr);
    }
    EXPECT_EQ(info->GetClass(-1), nullptr);
    EXPECT_EQ(info->GetClass(Info::CLASS_COUNT), nullptr);
    // A second Init appends the list again.
    info->Init();
    // Init does not clear earlier entries, so it should run once for each catalogue object unless
    // duplicates are wanted.
    EXPECT_EQ(info->GetPartDescriptionCount(), 2 * Info::CLASS_COUNT);
    EXPECT_TRUE(info->Draw(nullptr));
    info->Release();
}

// One row gives a class and the name its description carries in each language.
struct Named {
    const char* cls;
    const wchar_t* english;
    const wchar_t* german;  // null: the same text in both
};

TEST_F(PartsInfoTest, DescriptionsLoadOnceAndSortByNameInTheLanguageInForce) {
    RegisterDoubles();
    const Named named[] = {
        {"ZBWiiVase", L"Vase", L"\u00D6lvase"},
        {"ZBWiiCrate", L"crate", L"Kiste"},
        {"ZBWiiBalloon", L"Balloon", L"Ballon"},
        {"ZBWiiHint", L"Zebra hint", L"Oma"},
        {"ZBWiiCaribbeanPlank", L"Apple", L"\u00C4pfel"},
    };
    std::vector<uint8_t> bytes;
    {
        // The builder lives only in this block. What outlasts it is the finished storage in bytes.
        StorageBuilder builder("PartDescriptions");
        for (const Named& n : named) {
            char desc[64];
            // The storage uses the same derived name as the catalogue, which is how InitResources
            // can find the object later.
            ASSERT_TRUE(Info::StaticDescriptionName(n.cls, desc, sizeof desc));
            // Both texts share one path, for example CaribbeanBackgroundWallDescName, and differ
            // only in language.
            std::string textPath = std::string(desc) + "Name";
            FText* en = builder.Add<FText>(textPath.c_str(), StorageBuilder::ENGLISH);
            FText* de = builder.Add<FText>(textPath.c_str(), StorageBuilder::GERMAN);
            ASSERT_NE(en, nullptr);
            ASSERT_NE(de, nullptr);
            static_cast<FString&>(*en) = n.english;
            static_cast<FString&>(*de) = n.german;
            ZBWiiPartDescription* d = builder.Add<ZBWiiPartDescription>(desc);
            ASSERT_NE(d, nullptr);
            // The description's pointer gets a reference of its own. Only the English text is
            // linked; the German one is reached through the shared path when German is in force.
            en->AddRef();
            d->PartName = en;
        }
        // A description without a name.
        ASSERT_NE(builder.Add<ZBWiiPartDescription>("CageDesc"), nullptr);
        bytes = builder.Build();
    }
    // The file has to be in place before the storage load on the next line asks for it.
    harness->files->Add(L"Parts/partdesc.ovs", bytes);
    ASSERT_NE(FStorage::StaticLoadStorage(L"Parts/partdesc.ovs", 0, 0), nullptr);

    const int32_t before = FObject::StaticGetLanguage();
    // In English "crate" comes last, since capitals sort first: Z is 90 and c is 99. In German
    // Kiste falls between Ballon and Oelvase.
    const struct {
        int32_t language;
        std::vector<std::string> order;  // the named entries
    } cases[] = {
        {StorageBuilder::ENGLISH,
         {"ZBWiiCaribbeanPlank", "ZBWiiBalloon", "ZBWiiVase", "ZBWiiHint", "ZBWiiCrate"}},
        // Äpfel as Aepfel before Ballon, Ölvase as Oelvase before Oma.
        {StorageBuilder::GERMAN,
         {"ZBWiiCaribbeanPlank", "ZBWiiBalloon", "ZBWiiCrate", "ZBWiiVase", "ZBWiiHint"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The language must be set before InitResources, because the names are resolved and sorted
        // there.
        FObject::StaticSetLanguage(c.language);
        Info* info = NewInfo();
        info->Init();
        EXPECT_EQ(info->InitResources(), 1);
        // The language is global, so it is put back before the first ASSERT that could leave the
        // test early.
        FObject::StaticSetLanguage(before);
        ASSERT_EQ(info->GetPartDescriptionCount(), Info::CLASS_COUNT);
        std::vector<std::string> got;
        for (int i = 0; i < 5; i++) got.push_back(static_cast<const char*>(info->GetClass(i)->GetName()));
        EXPECT_EQ(got, c.order);
        // The cage's description has no name: it is among the unnamed, after them.
        int described = 0;
        // The five named entries fill indices 0 to 4. The order among the remaining ones is not
        // fixed, so the cage is searched for instead of expected at an index.
        for (int i = 5; i < Info::CLASS_COUNT; i++) {
            if (!info->GetDescription(i)) continue;
            described++;
            EXPECT_STREQ(static_cast<const char*>(info->GetClass(i)->GetName()), "ZBWiiCage");
        }
        EXPECT_EQ(described, 1);

        // A second request loads nothing: the same objects stay.
        const ZBWiiPartDescription* first = info->GetDescription(0);
        // The earlier language is in force again here, yet the order stays: a repeated request
        // does not sort anew.
        EXPECT_EQ(info->InitResources(), 1);
        EXPECT_EQ(info->GetDescription(0), first);
        EXPECT_STREQ(static_cast<const char*>(info->GetClass(0)->GetName()), "ZBWiiCaribbeanPlank");
        info->Release();
    }
}

// A catalogue entry with a description named text (null: no name; "-": no description).
class Entry {
public:
    explicit Entry(const wchar_t* text) {
        // For "-" both info.Description and d stay null, which the destructor's release has to
        // accept.
        if (text && std::wstring(text) == L"-") return;
        d = static_cast<ZBWiiPartDescription*>(FObject::StaticConstructObject(
            ZBWiiPartDescription::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        info.Description = d;
        // This reference belongs to d and is given back in the destructor.
        d->AddRef();
        if (text) {
            d->PartName = static_cast<FText*>(
                FObject::StaticConstructObject(FText::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
            static_cast<FString&>(*d->PartName) = text;
        }
    }
    ~Entry() { FtSafeRelease(d); }
    ZBWiiPartsInfo::PartInfo info;
    ZBWiiPartDescription* d = nullptr;
};

// Umlauts are spelled out before comparing: Ölkanne becomes Oelkanne, and e (101) is below f (102)
// in Ofen. The sharp s is kept, so Straße differs from Strasse at 223 against 115 and sorts after
// it.
TEST_F(PartsInfoTest, TheComparisonSpellsOutUmlautsComparesCodeUnitsAndPutsTheUnnamedLast) {
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    } cases[] = {
        {L"\u00D6lkanne", L"Ofen", -1},        // Oel before Of
        {L"\u00DCber", L"Uebung", -1},         // Ueber before Uebung
        {L"Uebel", L"\u00FCbel", -1},          // capital U before small u
        {L"\u00C4pfel", L"Aepfel", 0},         // equal forms
        {L"\u00E4pfel", L"aepfel", 0},
        {L"\u00F6l", L"oel", 0},
        {L"Zange", L"apfel", -1},              // capitals first
        {L"Stra\u00DFe", L"Strasse", 1},       // the sharp s stays
        {L"\u00C9clair", L"Zebra", 1},         // above basic Latin, by code unit
        {L"Ball", L"Balloon", -1},             // a prefix first
        {L"", L"A", -1},                       // an empty name is still a name
        {L"A", nullptr, -1},                   // without a name: after every named
        {L"A", L"-", -1},                      // without a description too
        {nullptr, L"-", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.a ? "a" : "null") << " against " << (c.b ? "b" : "null"));
        Entry a(c.a), b(c.b);
        const int ab = ZBWiiPartsInfo::StaticPartInfo(&a.info, &b.info, nullptr);
        const int ba = ZBWiiPartsInfo::StaticPartInfo(&b.info, &a.info, nullptr);
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1; a result of -15
        // gives 0 - 1 = -1.
        EXPECT_EQ((ab > 0) - (ab < 0), c.sign);
        // Swapping the arguments must flip the sign and keep 0 at 0, or a sort using this
        // comparison could give an inconsistent order.
        EXPECT_EQ((ba > 0) - (ba < 0), -c.sign);
    }
}

}  // namespace zbwiipartsinfotest
