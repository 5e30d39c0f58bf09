// Part descriptions: defaults, lookups, the stored form in both byte orders
// and through a storage, reading that replaces or refuses, the reflected
// structs and properties, and unregistration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arrayproperty.h"
#include "engine/core/boolproperty.h"
#include "engine/core/intproperty.h"
#include "engine/core/storage.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/system/text.h"
#include "game/parts/zbwiipartdescription.h"
#include "support/game/gameharness.h"
#include "support/modules/bytearchive.h"
#include "support/storagebuilder.h"

namespace zbwiipartdescriptiontest {

using Desc = ZBWiiPartDescription;

// Every test gets its own GameHarness, built in SetUp and torn down in TearDown, so no description
// or text is created before it exists. Objects from NewDescription and NewText belong to the test
// that asked for them, and descriptions are given back with Release rather than delete.
class PartDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override { harness = new GameHarness(); }
    void TearDown() override { delete harness; }
    // The cast to Desc is unchecked and holds because the class handed to the constructor is
    // Desc's own. A test must Release the result itself.
    static Desc* NewDescription() {
        return static_cast<Desc*>(
            FObject::StaticConstructObject(Desc::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    }
    static FText* NewText(const wchar_t* text) {
        FText* object = static_cast<FText*>(
            FObject::StaticConstructObject(FText::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        // The text is assigned through the FString base, which holds the characters, so the object
        // stays the same FText and only its string changes.
        static_cast<FString&>(*object) = text;
        return object;
    }
    GameHarness* harness = nullptr;
};

// The eleven customise names that the lookups accept. The stored form uses another order, so this
// array must not be taken as the order of the stream.
const char* const kKeys[] = {"Loose", "Color",    "InteractiveID", "Type",   "Activate", "Beltwheel",
                             "Flip",  "Mount", "Value1",       "Value2", "Value3"};

// The expected EntryValue is a parameter because it is the one default that differs between kinds:
// InteractiveID starts at 15, the others at 0.
void ExpectDefaultEntry(const Desc::UIEntry& entry, uint32_t value) {
    EXPECT_EQ(entry.UIType, Desc::UITYPE_BUTTON);
    EXPECT_EQ(entry.UIBrush, FName::NONE);
    EXPECT_EQ(entry.UITooltip, FName::NONE);
    EXPECT_EQ(entry.SliderMinValue, 0.0f);
    EXPECT_EQ(entry.SliderMaxValue, 1.0f);
    // Compared exactly, not within a tolerance: the default has to be the same float as the
    // literal 0.1f, with no arithmetic in between.
    EXPECT_EQ(entry.SliderStepSize, 0.1f);
    EXPECT_EQ(entry.EntryValue, value);
    EXPECT_EQ(entry.Color.r + entry.Color.g + entry.Color.b + entry.Color.a, 0.0f);
}

TEST_F(PartDescriptionTest, ANewDescriptionAndEveryEntryKindHoldTheirDefaults) {
    Desc* d = NewDescription();
    ASSERT_NE(d, nullptr);
    for (const char* key : kKeys) {
        EXPECT_EQ(d->GetEntryCount(FName(key)), 0) << key;
        // Index 0 is already out of range in an empty list, so the lookup has to answer null
        // instead of pointing at storage that holds no entry.
        EXPECT_EQ(d->GetEntry(FName(key), 0), nullptr) << key;
    }
    EXPECT_EQ(d->PartIcon.GetCount(), 0);
    // The map has one item for each customise name, even while all the lists are empty; its count
    // does not follow the number of entries.
    EXPECT_EQ(d->EntryMap.GetCount(), 11);
    EXPECT_EQ(d->Cost, 0);
    EXPECT_EQ(d->PartName, nullptr);
    EXPECT_EQ(d->TestBoxData, nullptr);
    EXPECT_FALSE(d->IsCustomizeMenuAviable());
    d->Release();

    // Each kind through its registered placement constructor.
    const struct {
        FStruct* Struct;
        // InteractiveID's 15 is binary 1111, one set bit for each of its four player properties.
        // Nine kinds cover eleven lists because Value1, Value2 and Value3 share the UIEntryValue
        // struct.
        uint32_t Value;
    } kinds[] = {{Desc::g_pUIEntryLoose, 0},    {Desc::g_pUIEntryColor, 0},     {Desc::g_pUIEntryInteractiveID, 15},
                 {Desc::g_pUIEntryType, 0},     {Desc::g_pUIEntryActivate, 0},  {Desc::g_pUIEntryBeltwheel, 0},
                 {Desc::g_pUIEntryFlip, 0},     {Desc::g_pUIEntryMount, 0},     {Desc::g_pUIEntryValue, 0}};
    for (const auto& kind : kinds) {
        ASSERT_NE(kind.Struct, nullptr);
        SCOPED_TRACE(static_cast<const char*>(kind.Struct->GetName()));
        // The kinds may add no fields of their own. Equal size is what lets the memory below be
        // viewed as a plain UIEntry, whichever kind was constructed in it.
        EXPECT_EQ(kind.Struct->GetSize(), sizeof(Desc::UIEntry));
        alignas(Desc::UIEntry) unsigned char memory[sizeof(Desc::UIEntry)];
        // Filling the memory with a non-zero pattern first makes a field that the constructor
        // leaves unset show up, where zeroed memory could pass for a default.
        std::memset(memory, 0xAB, sizeof memory);
        kind.Struct->GetStaticConstructor()(memory);
        Desc::UIEntry* entry = reinterpret_cast<Desc::UIEntry*>(memory);
        ExpectDefaultEntry(*entry, kind.Value);
        // The entry was built in a local buffer, so nothing destroys it automatically; the
        // destructor is called by hand before the buffer is reused for the next kind.
        entry->~UIEntry();
    }
    alignas(Desc::Icon) unsigned char memory[sizeof(Desc::Icon)];
    // The same pattern as for the entries: without it, an IconName or Value left unset could look
    // like its default by chance.
    std::memset(memory, 0xAB, sizeof memory);
    Desc::g_pPartIcon->GetStaticConstructor()(memory);
    Desc::Icon* icon = reinterpret_cast<Desc::Icon*>(memory);
    EXPECT_EQ(icon->IconName, FName::NONE);
    EXPECT_EQ(icon->Value, 0);
}

TEST_F(PartDescriptionTest, LookupsAnswerForTheElevenNamesOnlyAndWithinTheArray) {
    Desc* d = NewDescription();
    d->Value3.PushBack(Desc::UIEntryValue());
    // 9 differs from the default of 1, so reading it back through GetEntry proves that the lookup
    // reaches this very entry in Value3 and not some default one.
    d->Value3[0].SliderMaxValue = 9.0f;
    // One entry in a single list is enough to make the menu available.
    EXPECT_TRUE(d->IsCustomizeMenuAviable());
    EXPECT_EQ(d->GetEntryCount(FName("Value3")), 1);
    ASSERT_NE(d->GetEntry(FName("Value3"), 0), nullptr);
    EXPECT_EQ(d->GetEntry(FName("Value3"), 0)->SliderMaxValue, 9.0f);
    // Outside the array, and a name that is no customise name.
    EXPECT_EQ(d->GetEntry(FName("Value3"), 1), nullptr);
    // A negative index needs its own check, since a test against the count alone would let -1
    // through: -1 is less than 1.
    EXPECT_EQ(d->GetEntry(FName("Value3"), -1), nullptr);
    EXPECT_EQ(d->GetEntryCount(FName("Rope")), 0);
    EXPECT_EQ(d->GetEntry(FName("Rope"), 0), nullptr);
    EXPECT_EQ(d->GetEntryCount(FName::NONE), 0);
    d->Release();
}

// The expected stream, value by value in the archive's byte order.
struct Stream {
    // Must match the flag given to the ByteArchive whose bytes are compared, or each multi-byte
    // value comes out reversed.
    bool little;
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        // Pushes the low byte first for little-endian and the high byte first otherwise; the cast
        // keeps the lowest eight bits after the shift. For 0x01020304 the bytes are 04 03 02 01 or
        // 01 02 03 04.
        for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(little ? v >> (8 * i) : v >> (8 * (3 - i))));
    }
    void F32(float f) {
        uint32_t v;
        // Copies the float's bits unchanged into an integer, so floats go through the same byte
        // ordering as whole numbers; 1.0f becomes 0x3F800000.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Name(const char* text) {
        // A name is its length followed by its characters without a closing zero. "Slider" gives
        // the number 6 and then six bytes; the byte order affects the length only, not the
        // characters.
        U32(uint32_t(std::strlen(text)));
        bytes.insert(bytes.end(), text, text + std::strlen(text));
    }
};

TEST_F(PartDescriptionTest, TheStoredFormFollowsItsFifteenStepsInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        Desc* d = NewDescription();
        Desc::UIEntryValue value;
        value.UIType = Desc::UITYPE_SLIDER;
        value.UIBrush = FName("Slider");
        value.UITooltip = FName("TipSpeed");
        value.SliderMinValue = -2.0f;
        value.SliderMaxValue = 8.0f;
        value.SliderStepSize = 0.5f;
        // The top bit is set and the lowest byte differs from the rest, so a value cut short, or
        // stored in the wrong byte order, would not compare equal.
        value.EntryValue = 0xFFFFFFFE;
        value.Color = FColorVec4(0.25f, 0.5f, 0.75f, 1.0f);
        d->Value3.PushBack(value);
        Desc::UIEntryColor color;
        color.EntryValue = 3;
        d->Color.PushBack(color);
        d->Color.PushBack(color);
        Desc::Icon icon;
        icon.IconName = FName("IconVase");
        icon.Value = 12;
        d->PartIcon.PushBack(icon);
        d->Cost = 7;
        FText* name = NewText(L"Vase");
        FText* demo = NewText(L"demo");
        d->PartName = name;
        d->TestBoxData = demo;

        ByteArchive archive(little);
        // Object pointers are stored as their index in the archive's table. The text for
        // TestBoxData goes in first and the one for PartName second, so swapping the two fields in
        // the stream would change the bytes.
        archive.Add(demo);  // index 1
        archive.Add(name);  // index 2
        archive.OpenForSaving();
        d->Serialize(archive);
        ASSERT_FALSE(archive.IsFailed());

        Stream expected{little, {}};
        // Writes one entry as eleven values in stored order. A null brush or tip stands for
        // FName::NONE, which is stored as the length 0xFFFFFFFF with no characters, and not as a
        // length of 0.
        auto entry = [&](const Desc::UIEntry& e, const char* brush, const char* tip) {
            expected.U32(uint32_t(e.UIType));
            brush ? expected.Name(brush) : expected.U32(0xFFFFFFFF);
            tip ? expected.Name(tip) : expected.U32(0xFFFFFFFF);
            expected.F32(e.SliderMinValue);
            expected.F32(e.SliderMaxValue);
            expected.F32(e.SliderStepSize);
            expected.U32(e.EntryValue);
            expected.F32(e.Color.r);
            expected.F32(e.Color.g);
            expected.F32(e.Color.b);
            expected.F32(e.Color.a);
        };
        // From here the fifteen steps are spelled out in stored order, which is neither the order
        // of kKeys nor that of the registered properties. Empty lists still write their count of
        // 0, and a reader depends on finding each one in its place.
        expected.U32(0);  // Loose
        expected.U32(2);  // Color
        entry(color, nullptr, nullptr);
        entry(color, nullptr, nullptr);
        expected.U32(0);  // InteractiveID
        expected.U32(0);  // Type
        expected.U32(0);  // Beltwheel
        expected.U32(0);  // Value1
        expected.U32(0);  // Value2
        expected.U32(1);  // Value3
        entry(value, "Slider", "TipSpeed");
        expected.U32(1);  // TestBoxData
        expected.U32(1);  // PartIcon: value first, then the name
        expected.U32(12);
        expected.Name("IconVase");
        expected.U32(0);  // Flip
        expected.U32(0);  // Activate
        expected.U32(7);  // Cost
        expected.U32(0);  // Mount
        expected.U32(2);  // PartName
        EXPECT_EQ(archive.bytes, expected.bytes);

        // Read back into a description that holds other entries: replaced.
        Desc* copy = NewDescription();
        // The copy starts with more than the stream holds: one Loose entry against none, three
        // Color entries against two, two icons against one. Reading that appended, or that skipped
        // lists with a count of 0, would leave too many behind.
        copy->Loose.PushBack(Desc::UIEntryLoose());
        copy->Color.PushBack(Desc::UIEntryColor());
        copy->Color.PushBack(Desc::UIEntryColor());
        copy->Color.PushBack(Desc::UIEntryColor());
        copy->PartIcon.PushBack(icon);
        copy->PartIcon.PushBack(icon);
        copy->Cost = 99;
        archive.OpenForLoading();
        copy->Serialize(archive);
        ASSERT_FALSE(archive.IsFailed());
        // The reader has to consume exactly what the writer produced; bytes left over would mean
        // that the two disagree about a step.
        EXPECT_EQ(archive.position, archive.bytes.size());
        EXPECT_EQ(copy->Loose.GetCount(), 0);
        EXPECT_EQ(copy->Color.GetCount(), 2);
        EXPECT_EQ(copy->Color[1].EntryValue, 3u);
        ASSERT_EQ(copy->Value3.GetCount(), 1);
        EXPECT_EQ(copy->Value3[0].UIBrush, FName("Slider"));
        EXPECT_EQ(copy->Value3[0].EntryValue, 0xFFFFFFFEu);
        EXPECT_EQ(copy->Value3[0].Color.b, 0.75f);
        ASSERT_EQ(copy->PartIcon.GetCount(), 1);
        EXPECT_EQ(copy->Cost, 7);
        // Compares pointers, not characters: index 2 has to resolve to the very object registered
        // in the archive's table.
        EXPECT_EQ(copy->PartName, name);
        EXPECT_EQ(copy->TestBoxData, demo);

        // Written again, the copy gives the same bytes.
        ByteArchive again(little);
        // Same table order as in the first archive, because the index numbers are part of the
        // bytes compared. The comparison also covers fields not checked one by one above, such as
        // the slider range and the icon's name and value.
        again.Add(demo);
        again.Add(name);
        again.OpenForSaving();
        copy->Serialize(again);
        EXPECT_EQ(again.bytes, archive.bytes);
        copy->Release();
        d->Release();
    }
}

TEST_F(PartDescriptionTest, ABrokenStreamFailsTheArchiveAndChangesNothing) {
    // A description with one icon and cost 5, written once.
    Desc* source = NewDescription();
    Desc::Icon icon;
    icon.IconName = FName("IconBall");
    source->PartIcon.PushBack(icon);
    source->Cost = 5;
    FText* name = NewText(L"Ball");
    source->PartName = name;
    // Little-endian, which patch below relies on when it overwrites four bytes low byte first.
    ByteArchive written(true);
    written.Add(name);
    written.OpenForSaving();
    source->Serialize(written);
    source->Release();
    const std::vector<uint8_t> good = written.bytes;

    // Returns a changed copy, so each case begins from the good stream and differs from it in one
    // number only.
    auto patch = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
        return b;
    };
    // The stream ends with the Mount count and the PartName index, four bytes each, so the last
    // list's count lies eight bytes before the end.
    const size_t mountCount = good.size() - 8;
    // An entry needs at least 44 bytes, so a million Color entries, or two Mount entries with four
    // bytes left, cannot fit. The cut inside the icon skips eight empty lists, TestBoxData, the
    // icon count and the icon's value, then keeps two bytes of the name's length: 32 + 4 + 4 + 4 +
    // 2 = 46.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool demoIsText;
    } cases[] = {
        {"negative count", patch(0, 0xFFFFFFFF), true},
        {"count past the end", patch(4, 1000000), true},
        {"count past the end at the last list", patch(mountCount, 2), true},
        {"cut inside the icon", std::vector<uint8_t>(good.begin(), good.begin() + 8 * 4 + 4 + 4 + 6), true},
        {"cut before the name", std::vector<uint8_t>(good.begin(), good.end() - 4), true},
        {"a name that is no text", good, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Desc* d = NewDescription();
        // The good stream has no Flip entries and a Cost of 5, so one Flip entry and a Cost of 3
        // reveal a partial read.
        d->Flip.PushBack(Desc::UIEntryFlip());
        d->Cost = 3;
        ByteArchive archive(true);
        archive.bytes = c.bytes;
        if (c.demoIsText) {
            archive.Add(name);
        } else {
            // Takes the table index that PartName refers to in the stream, so the number itself is
            // valid and the read has to fail on the object's class.
            archive.Add(d);  // a description where the text should be
        }
        archive.OpenForLoading();
        d->Serialize(archive);
        EXPECT_TRUE(archive.IsFailed());
        // With the cut before the name, the icon, the Flip count and the Cost of 5 have all been
        // read by the time of the failure. The old values survive only if nothing is put into the
        // description until the last step has succeeded.
        EXPECT_EQ(d->Flip.GetCount(), 1);
        EXPECT_EQ(d->PartIcon.GetCount(), 0);
        EXPECT_EQ(d->Cost, 3);
        EXPECT_EQ(d->PartName, nullptr);
        d->Release();
    }
}

TEST_F(PartDescriptionTest, ADescriptionTravelsThroughAStorageWithItsNameInTheLanguageInForce) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> bytes;
        {
            StorageBuilder builder(big ? "PartDescriptionsBig" : "PartDescriptions");
            builder.BigEndian(big);
            FText* english = builder.Add<FText>("VaseName", StorageBuilder::ENGLISH);
            // Both texts carry the same name and differ only in language, which is what lets one
            // stored reference lead to either of them.
            FText* german = builder.Add<FText>("VaseName", StorageBuilder::GERMAN);
            ASSERT_NE(english, nullptr);
            ASSERT_NE(german, nullptr);
            static_cast<FString&>(*english) = L"Vase";
            static_cast<FString&>(*german) = L"Vase (de)";
            Desc* d = builder.Add<Desc>("VaseDesc");
            ASSERT_NE(d, nullptr);
            Desc::UIEntryInteractiveID players;
            players.EntryValue = 5;
            d->InteractiveID.PushBack(players);
            d->Cost = 42;
            // Accounts for the pointer that the description is about to hold in PartName.
            english->AddRef();
            // Only the English text is assigned here, yet loading under German has to give the
            // German one: the language is chosen on reading, not on saving.
            d->PartName = english;
            bytes = builder.Build();
        }
        ASSERT_FALSE(bytes.empty());
        // One storage per byte order: each is loaded once.
        const wchar_t* path = big ? L"Parts/partdescbig.ovs" : L"Parts/partdesc.ovs";
        // The file has to be known to the harness before the storage is loaded from that path.
        harness->files->Add(path, bytes);
        ASSERT_NE(FStorage::StaticLoadStorage(path, 0, 0), nullptr);
        const int32_t before = FObject::StaticGetLanguage();
        for (int32_t language : {StorageBuilder::ENGLISH, StorageBuilder::GERMAN}) {
            // The name follows the object language in force when it is read.
            FObject::StaticSetLanguage(language);
            FObject* object = FStorage::StaticLoadObject(big ? "PartDescriptionsBig" : "PartDescriptions",
                                                         "VaseDesc", 0xFFFFFFFFu, 0);
            // Put back before the assertions, because a failed ASSERT leaves the test at once and
            // would otherwise keep the changed language in force.
            FObject::StaticSetLanguage(before);
            ASSERT_NE(object, nullptr);
            ASSERT_TRUE(object->IsKindOf(Desc::StaticGetClass()));
            Desc* d = static_cast<Desc*>(object);
            ASSERT_EQ(d->InteractiveID.GetCount(), 1);
            EXPECT_EQ(d->InteractiveID[0].EntryValue, 5u);
            EXPECT_EQ(d->Cost, 42);
            ASSERT_NE(d->PartName, nullptr);
            EXPECT_STREQ(static_cast<const wchar_t*>(*d->PartName),
                         language == StorageBuilder::ENGLISH ? L"Vase" : L"Vase (de)");
            // Given up before the next language is tried, so the test no longer holds this object
            // when the second load asks for the same name.
            object->Release();
        }
    }
}

std::vector<std::string> PropertyNames(FStruct* owner) {
    std::vector<std::string> names;
    for (FProperty* p = owner->GetProperties(); p; p = p->GetNextProperty()) {
        // The property list runs from the last registered to the first, so inserting at the front
        // restores registration order: a walk of B, A yields A, B.
        names.insert(names.begin(), static_cast<const char*>(p->GetName()));
    }
    return names;
}

TEST_F(PartDescriptionTest, ReflectedStructsAndPropertiesEnumerateInRegistrationOrder) {
    FClass* cls = Desc::StaticGetClass();
    std::vector<std::string> classProps, categories;
    for (FProperty* p = cls->GetProperties(); p; p = p->GetNextProperty()) {
        classProps.insert(classProps.begin(), static_cast<const char*>(p->GetName()));
        // Categories are collected in the same walk, so position n in both lists belongs to the
        // same property. They need not equal the names: Loose has the category Loosable, and
        // TestBoxData has TestBox.
        categories.insert(categories.begin(), static_cast<const char*>(p->GetCategory()));
        EXPECT_EQ(p->GetFlags(), 0u);
    }
    EXPECT_EQ(classProps, (std::vector<std::string>{"PartIcon", "Loose", "Color", "InteractiveID", "Type",
                                                    "Activate", "Beltwheel", "Flip", "Mount", "Value1", "Value2",
                                                    "Value3", "Cost", "PartName", "TestBoxData"}));
    EXPECT_EQ(categories, (std::vector<std::string>{"PartIcon", "Loosable", "Color", "InteractiveID", "Type",
                                                    "Activate", "Beltwheel", "Flip", "Mount", "Value 1", "Value 2",
                                                    "Value 3", "Cost", "PartName", "TestBox"}));
    FIntProperty* cost = static_cast<FIntProperty*>(cls->FindField(FName("Cost")));
    ASSERT_NE(cost, nullptr);
    FArrayProperty* value2 = static_cast<FArrayProperty*>(cls->FindField(FName("Value2")));
    ASSERT_NE(value2, nullptr);
    // A list property describes its elements through an inner property. Value2's leads to the
    // struct shared by the three Value lists.
    FStructProperty* inner = static_cast<FStructProperty*>(value2->GetInner());
    EXPECT_EQ(inner->GetStruct(), Desc::g_pUIEntryValue);

    const std::vector<std::string> tail = {"UIType", "UIBrush", "UITooltip"};
    // Takes the kind's own property names by value and appends the three common ones, so the
    // caller's list is untouched and the shared tail always comes last.
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    EXPECT_EQ(PropertyNames(Desc::g_pUIEntryLoose), with({"Looseable"}));
    EXPECT_EQ(PropertyNames(Desc::g_pUIEntryColor), with({"Color", "Value"}));
    EXPECT_EQ(PropertyNames(Desc::g_pUIEntryInteractiveID),
              with({"InteractiveID Player 1", "InteractiveID Player 2", "InteractiveID Player 3",
                    "InteractiveID Player 4"}));
    EXPECT_EQ(PropertyNames(Desc::g_pUIEntryType), with({"Type"}));
    EXPECT_EQ(PropertyNames(Desc::g_pUIEntryMount), with({"Mount"}));
    // The slider properties follow the common tail here, so they are added after the helper has
    // run. The first name is Value1 even when the struct serves Value2 or Value3.
    std::vector<std::string> value = with({"Value1"});
    value.insert(value.end(), {"SliderMinValue", "SliderMaxValue", "SliderStepSize"});
    EXPECT_EQ(PropertyNames(Desc::g_pUIEntryValue), value);
    EXPECT_EQ(PropertyNames(Desc::g_pPartIcon), (std::vector<std::string>{"IconName", "Value"}));

    // The player bits share one word: setting player 3 leaves the others.
    FBoolProperty* player3 =
        static_cast<FBoolProperty*>(Desc::g_pUIEntryInteractiveID->FindField(FName("InteractiveID Player 3")));
    ASSERT_NE(player3, nullptr);
    // Player 3 is the third bit, 1 << 2 = 4.
    EXPECT_EQ(player3->GetMask(), 0x4u);
    Desc::UIEntryInteractiveID entry;
    // Starts with players 1 and 2 only, since the default of 15 already contains the bit to be
    // set. Adding 0x4 to 0x3 gives 0x7; overwriting the whole word would lose the first two.
    entry.EntryValue = 0x3;
    player3->SetValue(player3->GetValueAddress(&entry), L"true");
    EXPECT_EQ(entry.EntryValue, 0x7u);
}

TEST_F(PartDescriptionTest, UnregisteringReleasesTheStructsAndRegisteringAgainWorks) {
    // Makes sure that the class is registered, so that the next call has something to undo even
    // when this test runs alone.
    Desc::StaticGetClass();
    Desc::StaticUnregisterClass();
    EXPECT_EQ(Desc::g_pUIEntryLoose, nullptr);
    EXPECT_EQ(Desc::g_pPartIcon, nullptr);
    EXPECT_EQ(FClass::StaticFindClass("ZBWiiPartDescription"), nullptr);
    // Asking for the class registers it afresh and has to create the entry structs again, not just
    // the class.
    FClass* again = Desc::StaticGetClass();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(Desc::g_pUIEntryValue, nullptr);
    Desc* d = NewDescription();
    // Uses a list and the menu check on a new object, to show that the second registration yields
    // working descriptions and not merely non-null pointers.
    d->Value1.PushBack(Desc::UIEntryValue());
    EXPECT_TRUE(d->IsCustomizeMenuAviable());
    d->Release();
}

}  // namespace zbwiipartdescriptiontest
