// The thirteen property kinds: copy, release, compare, text, archive form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archivebytes.h"
#include "engine/core/archive.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/colorproperty.h"
#include "engine/core/enumproperty.h"
#include "engine/core/floatproperty.h"
#include "engine/core/int64property.h"
#include "engine/core/intproperty.h"
#include "engine/core/memarchive.h"
#include "engine/core/nameproperty.h"
#include "engine/core/objectproperty.h"
#include "engine/core/quaternionproperty.h"
#include "engine/core/stringproperty.h"
#include "engine/core/struct.h"
#include "engine/core/structproperty.h"
#include "engine/core/timeproperty.h"
#include "engine/math/quaternion.h"
#include "engine/system/str.h"
#include "objectsystem.h"

namespace propertykindstest {

// Two bare classes, one derived from the other, serve as the declared class of object properties.
// The pair is needed because text lookup accepts just FBrush itself, while reading from an archive
// also accepts FFancyBrush.
class FBrush : public FObject {
    FDECLARE_CLASS(FBrush, FObject)

public:
    FBrush() {}
};
FIMPLEMENT_CLASS(FBrush, FObject)

class FFancyBrush : public FBrush {
    FDECLARE_CLASS(FFancyBrush, FBrush)

public:
    FFancyBrush() {}
};
FIMPLEMENT_CLASS(FFancyBrush, FBrush)

class PropertyKindsTest : public ObjectSystemTest {
protected:
    // Gives back the references taken in Make, in the order the properties were made, before the
    // base class tears down. An array's inner property is made first and so released first; it
    // survives on the array's own reference until the array goes.
    void TearDown() override {
        for (FProperty* property : m_apMade) property->Release();
        m_apMade.clear();
        ObjectSystemTest::TearDown();
    }
    // The derived class goes before its base, so FFancyBrush is not left registered with a
    // superclass that is gone.
    void UnregisterTestClasses() override {
        FFancyBrush::StaticUnregisterClass();
        FBrush::StaticUnregisterClass();
    }

    // A property without owner, released after the test.
    template <typename T, typename... Args>
    T* Make(Args&&... args) {
        // Built with no outer, no name and no flags. The creator's reference belongs to m_apMade,
        // so a test must not release the returned pointer itself; tests that study destruction use
        // plain new instead.
        T* property = new (nullptr, FName::NONE, FName::NONE, 0) T(std::forward<Args>(args)...);
        m_apMade.push_back(property);
        return property;
    }

    // The values 3 and 5 differ from the positions 0 and 1, so code that stored an enumerator's
    // index instead of its value would be caught.
    FEnumProperty* MakeWaveEnum() {
        FTArray<FEnumProperty::Enumerator> list;
        list.SetGrow(4);
        list.PushBack({FName("Sine"), 3});
        list.PushBack({FName("Sawtooth"), 5});
        return Make<FEnumProperty>(0u, FName::NONE, list, 0u);
    }

    // Looks the engine's struct up by name. The result may be null and the cast does not check,
    // hence the ASSERT_NE in tests that walk or measure it.
    FStruct* Vector3() {
        return static_cast<FStruct*>(
            FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FVector3"), FName::NONE, 1, -1));
    }

    // Holds one counted reference per entry, dropped in TearDown.
    std::vector<FProperty*> m_apMade;
};

// Without FLAG_SWAP the archive writes big-endian; adding the flag gives the little-endian form.
// The round-trip test runs through both.
const uint32_t kSaveBig = FArchive::FLAG_SAVING;
const uint32_t kSaveLittle = FArchive::FLAG_SAVING | FArchive::FLAG_SWAP;

// The little-endian form of a big-endian fixture: each unit turned around.
Bytes LittleEndian(const Bytes& big, const std::vector<int>& units) {
    // Units are the widths of the scalars in order, since swapping works inside a scalar and not
    // across the whole buffer. With units {4, 2, 2} the bytes 0 0 0 2, 0 'H', 0 'i' become 2 0 0
    // 0, 'H' 0, 'i' 0. The widths must not add up to more than big holds, or the indexing runs
    // past its end; bytes beyond their sum are dropped.
    Bytes little;
    size_t at = 0;
    for (int unit : units) {
        // Copies one unit from its last byte to its first; at stays on the unit's first byte until
        // the loop is done.
        for (int i = unit - 1; i >= 0; i--) little.push_back(big[at + i]);
        at += unit;
    }
    return little;
}

TEST_F(PropertyKindsTest, KindsAreCoreClassesWithTheirWidths) {
    struct Case {
        FClass* kind;
        const char* name;
    } kinds[] = {
        {FArrayProperty::StaticGetClass(), "FArrayProperty"},
        {FBoolProperty::StaticGetClass(), "FBoolProperty"},
        {FColorProperty::StaticGetClass(), "FColorProperty"},
        {FEnumProperty::StaticGetClass(), "FEnumProperty"},
        {FFloatProperty::StaticGetClass(), "FFloatProperty"},
        {FIntProperty::StaticGetClass(), "FIntProperty"},
        {FInt64Property::StaticGetClass(), "FInt64Property"},
        {FNameProperty::StaticGetClass(), "FNameProperty"},
        {FObjectProperty::StaticGetClass(), "FObjectProperty"},
        {FQuaternionProperty::StaticGetClass(), "FQuaternionProperty"},
        {FStringProperty::StaticGetClass(), "FStringProperty"},
        {FStructProperty::StaticGetClass(), "FStructProperty"},
        {FTimeProperty::StaticGetClass(), "FTimeProperty"},
    };
    for (const Case& c : kinds) {
        SCOPED_TRACE(c.name);
        // Registered at start-up: found by name like any class.
        EXPECT_EQ(FObject::StaticFindObject(FClass::StaticGetClass(), nullptr, FName(c.name), FName::NONE, 1, -1),
                  c.kind);
        // The superclass has to be FProperty directly: no kind may be built on top of another
        // kind.
        EXPECT_EQ(c.kind->GetSuperClass(), FProperty::StaticGetClass());
    }

    // Kinds made through their class alone still know their width.
    struct Width {
        // FStructProperty is left out of this table because its width depends on the struct it is
        // given; it is measured separately below.
        FClass* kind;
        uint32_t size;
    } widths[] = {
        {FBoolProperty::StaticGetClass(), 4},      {FIntProperty::StaticGetClass(), 4},
        {FFloatProperty::StaticGetClass(), 4},     {FEnumProperty::StaticGetClass(), 4},
        {FColorProperty::StaticGetClass(), 4},     {FInt64Property::StaticGetClass(), 8},
        {FTimeProperty::StaticGetClass(), 8},      {FNameProperty::StaticGetClass(), sizeof(FName)},
        {FStringProperty::StaticGetClass(), sizeof(FString)},
        {FObjectProperty::StaticGetClass(), sizeof(FObject*)},
        {FQuaternionProperty::StaticGetClass(), 16},
        {FArrayProperty::StaticGetClass(), sizeof(FArray)},
    };
    for (const Width& w : widths) {
        // No constructor arguments reach the property this way, so the width has to come from the
        // kind's default construction.
        FProperty* property = static_cast<FProperty*>(
            FObject::StaticConstructObject(w.kind, nullptr, FName::NONE, FName::NONE, 0));
        EXPECT_EQ(property->GetSize(), w.size) << static_cast<const char*>(w.kind->GetName());
        // These objects did not come from Make, so the loop gives up the creator's reference
        // itself.
        property->Release();
    }

    FStruct* vector = Vector3();
    ASSERT_NE(vector, nullptr);
    // The last argument chooses between a value held in place, 12 bytes for three floats, and a
    // pointer to one, which is pointer-sized whatever the struct's size.
    EXPECT_EQ(Make<FStructProperty>(0u, FName::NONE, vector, 0)->GetSize(), 12u);
    EXPECT_EQ(Make<FStructProperty>(0u, FName::NONE, vector, 1)->GetSize(), sizeof(void*));
}

TEST_F(PropertyKindsTest, ValueStructsDescribeTheirFloats) {
    FStruct* vector = Vector3();
    ASSERT_NE(vector, nullptr);
    // The member list runs backwards from the declaration order, so the offsets fall from 8 to 0
    // in steps of one float.
    const char* names[] = {"z", "y", "x"};  // newest first
    uint32_t offsets[] = {8, 4, 0};
    FProperty* member = vector->GetProperties();
    for (int i = 0; i < 3; i++, member = member->GetNextProperty()) {
        // Must stop the test here, as the lines below and the loop's own step dereference member.
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->GetName(), names[i]);
        EXPECT_EQ(member->GetOffset(), offsets[i]);
        EXPECT_TRUE(member->IsInstanceOf(FFloatProperty::StaticGetClass()));
    }
    // A null after three steps proves that the struct has exactly three members.
    EXPECT_EQ(member, nullptr);
}

// Writes a value, compares the bytes with a fixture, then reads them back into a variable that
// held something else. One table drives the scalar kinds, names, strings and quaternions; object,
// struct and array properties have tests of their own because their archive behaviour differs.
TEST_F(PropertyKindsTest, EveryKindRoundTripsInBothByteOrders) {
    FBoolProperty* boolKind = Make<FBoolProperty>(0u, FName::NONE, 0u, 0x8u);
    FIntProperty* intKind = Make<FIntProperty>(0u, FName::NONE, 0u);
    FFloatProperty* floatKind = Make<FFloatProperty>(0u, FName::NONE, 0u);
    FEnumProperty* enumKind = MakeWaveEnum();
    FColorProperty* colorKind = Make<FColorProperty>(0u, FName::NONE, 0u);
    FInt64Property* int64Kind = Make<FInt64Property>(0u, FName::NONE, 0u);
    FTimeProperty* timeKind = Make<FTimeProperty>(0u, FName::NONE, 0u);
    FNameProperty* nameKind = Make<FNameProperty>(0u, FName::NONE, 0u);
    FStringProperty* stringKind = Make<FStringProperty>(0u, FName::NONE);
    FQuaternionProperty* quaternionKind = Make<FQuaternionProperty>(0u, FName::NONE);

    // The property's mask is 0x8, yet the value also has bit 2 set. The expected byte 0x0C
    // therefore shows that the whole word is written and not just the masked bit. The blank 0x1
    // has bit 3 clear, so it compares unequal to the value.
    uint32_t boolValue = 0x0000000C, boolRead = 0, boolBlank = 0x1;
    int32_t intValue = -2, intRead = 0, intBlank = 0;
    float floatValue = 1.0f, floatRead = 0, floatBlank = 0;
    int32_t enumValue = 5, enumRead = 0, enumBlank = 0;
    uint32_t colorValue = 0xFF102030, colorRead = 0, colorBlank = 0;
    // Eight different bytes make a wrong swap visible, for instance one that turns the two 32-bit
    // halves separately.
    int64_t int64Value = 0x0102030405060708LL, int64Read = 0, int64Blank = 0;
    // 1500000 is 0x16E360, which gives the last three bytes of the fixture.
    uint64_t timeValue = 1500000, timeRead = 0, timeBlank = 0;
    // A name is stored as a 32-bit length and then one byte per character, so "Intro" takes 4 + 5
    // bytes. A string has the same length prefix but two bytes per character. Neither has a
    // terminator.
    FName nameValue("Intro"), nameRead("Other"), nameBlank("Other");
    FString stringValue(L"Hi"), stringRead(L"zzz"), stringBlank(L"zzz");
    FQuaternion quaternionValue(1, 2, 3, 4), quaternionRead(0, 0, 0, 0), quaternionBlank(0, 0, 0, 0);

    // Holds value, read and blank as untyped pointers, because the property alone knows the type
    // behind them. Units must match the scalars in big, or LittleEndian builds the wrong fixture.
    struct Case {
        const char* what;
        FProperty* property;
        void* value;
        void* read;
        void* blank;
        Bytes big;
        std::vector<int> units;
    } cases[] = {
        {"bool (whole word)", boolKind, &boolValue, &boolRead, &boolBlank, {0, 0, 0, 0x0C}, {4}},
        {"int", intKind, &intValue, &intRead, &intBlank, {0xFF, 0xFF, 0xFF, 0xFE}, {4}},
        {"float", floatKind, &floatValue, &floatRead, &floatBlank, {0x3F, 0x80, 0, 0}, {4}},
        {"enum", enumKind, &enumValue, &enumRead, &enumBlank, {0, 0, 0, 5}, {4}},
        {"colour", colorKind, &colorValue, &colorRead, &colorBlank, {0xFF, 0x10, 0x20, 0x30}, {4}},
        {"int64", int64Kind, &int64Value, &int64Read, &int64Blank, {1, 2, 3, 4, 5, 6, 7, 8}, {8}},
        {"time", timeKind, &timeValue, &timeRead, &timeBlank, {0, 0, 0, 0, 0, 0x16, 0xE3, 0x60}, {8}},
        {"name", nameKind, &nameValue, &nameRead, &nameBlank, {0, 0, 0, 5, 'I', 'n', 't', 'r', 'o'},
         {4, 1, 1, 1, 1, 1}},
        {"string", stringKind, &stringValue, &stringRead, &stringBlank, {0, 0, 0, 2, 0, 'H', 0, 'i'}, {4, 2, 2}},
        {"quaternion", quaternionKind, &quaternionValue, &quaternionRead, &quaternionBlank,
         {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0, 0x40, 0x80, 0, 0}, {4, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        for (uint32_t flags : {kSaveBig, kSaveLittle}) {
            SCOPED_TRACE(std::string(c.what) + (flags == kSaveBig ? " big-endian" : " little-endian"));
            FMemArchive archive;
            archive.Open(flags, 0, FName::NONE);
            c.property->WriteValue(archive, c.value);
            archive.Close();
            EXPECT_EQ(HeldBytes(archive), flags == kSaveBig ? c.big : LittleEndian(c.big, c.units));

            // The second byte order reuses the same variable, which by then holds the right
            // answer. Resetting it and asserting that it differs keeps the later equality check
            // from passing without a read.
            c.property->CopyValue(c.read, c.blank);
            ASSERT_FALSE(c.property->Equals(c.read, c.value));
            // Exchanges the saving flag for the loading one and keeps FLAG_SWAP, so the bytes are
            // read in the order they were written.
            archive.Open((flags & ~FArchive::FLAG_SAVING) | FArchive::FLAG_LOADING, 0, FName::NONE);
            c.property->ReadValue(archive, c.read);
            EXPECT_TRUE(c.property->Equals(c.read, c.value));
            // Reaching the end shows that the read consumed as many bytes as the write produced.
            EXPECT_TRUE(archive.End());
            EXPECT_FALSE(archive.IsFailed());
        }
    }
    // Reading a bool replaces all 32 bits, not only the masked ones.
    EXPECT_EQ(boolRead, 0x0000000Cu);
}

// A read that runs out of bytes must mark the archive as failed and leave the target untouched,
// with no partial result.
TEST_F(PropertyKindsTest, TruncatedValuesStayAsTheyWere) {
    FInt64Property* int64Kind = Make<FInt64Property>(0u, FName::NONE, 0u);
    FQuaternionProperty* quaternionKind = Make<FQuaternionProperty>(0u, FName::NONE);
    FIntProperty* intKind = Make<FIntProperty>(0u, FName::NONE, 0u);

    int64_t big = 77;
    FMemArchive a;
    // Five bytes for a value of eight.
    LoadBytes(a, {1, 2, 3, 4, 5});
    int64Kind->ReadValue(a, &big);
    EXPECT_EQ(big, 77);
    EXPECT_TRUE(a.IsFailed());

    FQuaternion q(9, 9, 9, 9);
    FMemArchive b;
    // Twelve zero bytes cover x, y and z completely and lack w. Since x must still be 9, the
    // members may not be stored one by one as they arrive.
    LoadBytes(b, Bytes(12, 0));
    quaternionKind->ReadValue(b, &q);
    EXPECT_EQ(q.x, 9.0f);
    EXPECT_EQ(q.w, 9.0f);
    EXPECT_TRUE(b.IsFailed());

    int32_t value = 5;
    FMemArchive c;
    // An archive with no bytes is the limiting case: the very first read fails.
    LoadBytes(c, {});
    intKind->ReadValue(c, &value);
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(c.IsFailed());
}

// Runs SetValue over a table of texts. Refused text returns 0 and changes nothing, while accepted
// text returns 1 even when it does not parse as a number, in which case the value becomes 0 or
// false.
TEST_F(PropertyKindsTest, TextRules) {
    FBoolProperty* flag = Make<FBoolProperty>(0u, FName::NONE, 0u, 0x6u);
    FBoolProperty* word = Make<FBoolProperty>(0u, FName::NONE, 0u, 0xFFFFFFFFu);
    FEnumProperty* wave = MakeWaveEnum();
    FInt64Property* int64Kind = Make<FInt64Property>(0u, FName::NONE, 0u);
    FTimeProperty* timeKind = Make<FTimeProperty>(0u, FName::NONE, 0u);
    FColorProperty* colorKind = Make<FColorProperty>(0u, FName::NONE, 0u);
    FIntProperty* intKind = Make<FIntProperty>(0u, FName::NONE, 0u);
    FFloatProperty* floatKind = Make<FFloatProperty>(0u, FName::NONE, 0u);
    FQuaternionProperty* quaternionKind = Make<FQuaternionProperty>(0u, FName::NONE);
    FStructProperty* structKind = Make<FStructProperty>(0u, FName::NONE, Vector3(), 0);
    // The inner property may be null here, because array text is refused whatever the elements
    // are.
    FArrayProperty* arrayKind = Make<FArrayProperty>(0u, FName::NONE, nullptr, 0u);
    const std::wstring long64(64, L'a');

    // The upper half is a guard pattern. A four-byte kind must leave it alone, so storing 3 gives
    // 0xAAAAAAAA00000003, while an eight-byte kind overwrites it. The lower half starts at 1,
    // which lets the bool cases show that bit 0 lies outside the mask 0x6. The expected numbers
    // assume a little-endian host, where the first four bytes are the low half.
    const uint64_t kStart = 0xAAAAAAAA00000001ULL;  // what each value holds before the text
    struct Case {
        FProperty* property;
        const wchar_t* text;
        // What SetValue returns: 1 when the text was taken, 0 when it was refused.
        int taken;
        uint64_t expected;  // the value's bytes, read as far as the kind is wide
    } cases[] = {
        // The mask 0x6 sets or clears bits 1 and 2 of a word holding bit 0.
        {flag, L"true", 1, 0xAAAAAAAA00000007ULL},
        {flag, L"TRUE", 1, 0xAAAAAAAA00000007ULL},
        {flag, L"True", 1, 0xAAAAAAAA00000007ULL},
        {flag, L"1", 1, 0xAAAAAAAA00000007ULL},
        {flag, L" 7", 1, 0xAAAAAAAA00000007ULL},
        {flag, L"yes", 1, kStart},
        {flag, L"0", 1, kStart},
        {flag, L"false", 1, kStart},
        {flag, L"", 1, kStart},
        {word, L"true", 1, 0xAAAAAAAAFFFFFFFFULL},
        {word, L"no", 1, 0xAAAAAAAA00000000ULL},
        {wave, L"sine", 1, 0xAAAAAAAA00000003ULL},
        {wave, L"SAWTOOTH", 1, 0xAAAAAAAA00000005ULL},
        {wave, L"3", 0, kStart},  // numbers are refused, even a value's own
        {wave, L"2", 0, kStart},
        {wave, L"Sin", 0, kStart},
        {wave, L"", 0, kStart},
        {wave, long64.c_str(), 0, kStart},
        {int64Kind, L"4294967296", 1, 0},  // the parse wraps at 32 bits
        {int64Kind, L"-1", 1, 0xFFFFFFFFFFFFFFFFULL},
        {int64Kind, L"123", 1, 123},
        {timeKind, L"1.5", 1, 1500000},
        {timeKind, L"0", 1, 0},
        {timeKind, L"-2", 1, 0},
        {timeKind, L"soon", 1, 0},
        {colorKind, L"ff0000", 1, 0xAAAAAAAA00FF0000ULL},
        {colorKind, L"0xff0000", 1, 0xAAAAAAAA00FF0000ULL},
        {colorKind, L"0XFF0000", 1, 0xAAAAAAAA00FF0000ULL},
        {colorKind, L"zz", 1, 0xAAAAAAAA00000000ULL},
        {intKind, L"-42", 1, 0xAAAAAAAAFFFFFFD6ULL},
        {intKind, L"x", 1, 0xAAAAAAAA00000000ULL},
        {floatKind, L"2.5", 1, 0xAAAAAAAA40200000ULL},
        {quaternionKind, L"1 2 3 4", 0, kStart},
        {structKind, L"1", 0, kStart},
        {arrayKind, L"1", 0, kStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(static_cast<const char*>(c.property->GetClass()->GetName())) + " \"" +
                     std::string(c.text, c.text + wcslen(c.text)) + "\"");
        // The second element lies beyond the eight-byte kinds, so its check catches writes past
        // the value. For the quaternion it is the value's own second half, which refused text must
        // leave alone.
        uint64_t value[2] = {kStart, kStart};  // room for the quaternion
        EXPECT_EQ(c.property->SetValue(value, c.text), c.taken);
        EXPECT_EQ(value[0], c.expected);
        EXPECT_EQ(value[1], kStart);
    }
}

// The longest name has 63 characters. Text of 64 is refused and the previous name stays, whereas
// empty text is accepted and does give NONE.
TEST_F(PropertyKindsTest, NameAndStringTexts) {
    FNameProperty* nameKind = Make<FNameProperty>(0u, FName::NONE, 0u);
    FStringProperty* stringKind = Make<FStringProperty>(0u, FName::NONE);
    FName name("Keep");
    EXPECT_EQ(nameKind->SetValue(&name, L"Intro"), 1);
    EXPECT_STREQ(name, "Intro");
    std::wstring longest(63, L'n');
    EXPECT_EQ(nameKind->SetValue(&name, longest.c_str()), 1);
    EXPECT_EQ(name.GetString().GetLength(), 63u);
    // No name is that long: refused rather than turned into NONE.
    std::wstring tooLong(64, L'n');
    EXPECT_EQ(nameKind->SetValue(&name, tooLong.c_str()), 0);
    // Still 63, the length of the name set before the refused text.
    EXPECT_EQ(name.GetString().GetLength(), 63u);
    EXPECT_EQ(nameKind->SetValue(&name, L""), 1);
    EXPECT_EQ(name, FName::NONE);

    FString text;
    EXPECT_EQ(stringKind->SetValue(&text, L"any text at all"), 1);
    EXPECT_TRUE(text == FString(L"any text at all"));
}

// Copying carries over whether the masked bits are set at all, and leaves the destination's other
// bits alone. Comparing looks at the masked bits themselves.
TEST_F(PropertyKindsTest, BoolCopiesAndComparesTheMaskedBits) {
    FBoolProperty* bit3 = Make<FBoolProperty>(0u, FName::NONE, 0u, 0x8u);
    FBoolProperty* bits12 = Make<FBoolProperty>(0u, FName::NONE, 0u, 0x6u);
    FBoolProperty* word = Make<FBoolProperty>(0u, FName::NONE, 0u, 0xFFFFFFFFu);
    struct Case {
        FBoolProperty* property;
        // For mask 0x6, source 0x2 counts as true and sets both masked bits, so 0x0 becomes 0x6.
        // For mask 0x8, source 0xF7 has bit 3 clear, so 0xB loses that bit and becomes 0x3. With a
        // full mask the word is copied as it is: 0x12345678 arrives unchanged and does not turn
        // into 0xFFFFFFFF.
        uint32_t src, dst, copied;
    } cases[] = {
        {bit3, 0x8, 0x3, 0xB},
        {bit3, 0xF7, 0xB, 0x3},
        {bits12, 0x2, 0x0, 0x6},
        {bits12, 0x1, 0x7, 0x1},
        {word, 0x12345678, 0xFFFFFFFF, 0x12345678},
    };
    for (const Case& c : cases) {
        uint32_t src = c.src, dst = c.dst;
        c.property->CopyValue(&dst, &src);
        EXPECT_EQ(dst, c.copied) << std::hex << c.src << " onto " << c.dst;
    }
    // Under mask 0x6, 0x2 and 0x6 differ though both are nonzero, while 0x6 and 0x7 differ just in
    // bit 0, outside the mask. Under mask 0x8 both 0x2 and 0x6 have the bit clear and so are
    // equal.
    uint32_t a = 0x2, b = 0x6, c = 0x7;
    EXPECT_FALSE(bits12->Equals(&a, &b));
    EXPECT_TRUE(bits12->Equals(&b, &c));
    EXPECT_TRUE(bit3->Equals(&a, &b));
}

// Floats compare as numbers, not as bytes. A byte comparison would get both cases wrong: the two
// zeros differ in the sign bit, and a NaN has the same bytes as itself.
TEST_F(PropertyKindsTest, EqualityOfFloatsAndStrings) {
    FFloatProperty* floatKind = Make<FFloatProperty>(0u, FName::NONE, 0u);
    float zero = 0.0f, negativeZero = -0.0f, nan = std::nanf("");
    EXPECT_TRUE(floatKind->Equals(&zero, &negativeZero));
    EXPECT_FALSE(floatKind->Equals(&nan, &nan));
    // With no range given, the minimum is the lowest finite float and the step is the float
    // epsilon.
    EXPECT_EQ(floatKind->GetMinimum(), -3.4028235e38f);
    EXPECT_EQ(floatKind->GetStep(), 1.1920929e-07f);

    FQuaternionProperty* quaternionKind = Make<FQuaternionProperty>(0u, FName::NONE);
    // The three differ in w alone, so the results show that the last component takes part in the
    // comparison too.
    FQuaternion p(1, 2, 3, 0.0f), q(1, 2, 3, -0.0f), r(1, 2, 3, nan);
    EXPECT_TRUE(quaternionKind->Equals(&p, &q));
    EXPECT_FALSE(quaternionKind->Equals(&r, &r));

    FStringProperty* stringKind = Make<FStringProperty>(0u, FName::NONE);
    // A default-constructed string and one made from empty text must count as the same value.
    FString never, empty(L""), word(L"a");
    EXPECT_TRUE(stringKind->Equals(&never, &empty));
    EXPECT_FALSE(stringKind->Equals(&never, &word));
    stringKind->CopyValue(&never, &word);
    EXPECT_TRUE(never == word);
    // Releasing a string value frees its text and leaves an empty string.
    stringKind->DestroyValue(&never);
    EXPECT_EQ(never.GetCapacity(), 0u);
    EXPECT_TRUE(stringKind->Equals(&never, &empty));
}

// The property has to stay usable after the caller's list is gone, so it needs its own array and
// its own reference to each name.
TEST_F(PropertyKindsTest, EnumKeepsItsOwnCopyOfTheEnumerators) {
    // The 2 given here is what GetHeapFlags must report for the copy, just as the grow step of 3
    // must carry over.
    FTArray<FEnumProperty::Enumerator> list(2);
    list.SetGrow(3);
    list.PushBack({FName("Square"), 1});
    // The index is saved now because list[0] no longer exists once the list is emptied.
    FName::NAME square = list[0].Name.GetIndex();
    int32_t references = FName::StaticGetEntry(square)->References;
    FEnumProperty* kind = Make<FEnumProperty>(0u, FName::NONE, list, 0u);
    list.Empty(0);
    EXPECT_EQ(kind->GetEnumerators().GetCount(), 1);
    EXPECT_EQ(kind->GetEnumerators().GetGrow(), 3);
    EXPECT_EQ(kind->GetEnumerators().GetHeapFlags(), 2u);
    // Copying adds one reference and emptying the list takes one away, so the count is back where
    // it was. A copy that did not count would leave it one lower.
    EXPECT_EQ(FName::StaticGetEntry(square)->References, references);
    int32_t value = 0;
    EXPECT_EQ(kind->SetValue(&value, L"square"), 1);
    EXPECT_EQ(value, 1);
}

class PropertyObjectTest : public PropertyKindsTest {
protected:
    // The caller owns the one reference the new object starts with and has to release it; these
    // objects are not in m_apMade.
    FBrush* MakeBrush(const char* name, FObject* outer = nullptr) {
        return new (outer, FName(name), FName::NONE, 0) FBrush();
    }
};

// Each refused text fails for its own reason: "Fancy" has a derived class, "Inside" has an outer,
// the empty text and "Nowhere" match nothing, and the last has 64 characters. In each case the
// slot stays null.
TEST_F(PropertyObjectTest, TextFindsATopLevelObjectOfExactlyTheClass) {
    FObjectProperty* kind = Make<FObjectProperty>(0u, FName::NONE, FBrush::StaticGetClass(), 0u);
    FBrush* brush = MakeBrush("Stone");
    FBrush* holder = MakeBrush("Holder");
    FBrush* inner = MakeBrush("Inside", holder);
    FFancyBrush* fancy = new (nullptr, FName("Fancy"), FName::NONE, 0) FFancyBrush();
    const std::wstring long64(64, L'S');

    FObject* slot = nullptr;
    EXPECT_EQ(kind->SetValue(&slot, L"Fancy"), 0);
    EXPECT_EQ(kind->SetValue(&slot, L"Inside"), 0);
    EXPECT_EQ(kind->SetValue(&slot, L""), 0);
    EXPECT_EQ(kind->SetValue(&slot, L"Nowhere"), 0);
    EXPECT_EQ(kind->SetValue(&slot, long64.c_str()), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(kind->SetValue(&slot, L"Stone"), 1);
    EXPECT_EQ(slot, brush);
    // One reference belongs to the creator and one to the slot, so SetValue counts the object it
    // stores.
    EXPECT_EQ(brush->GetRefCount(), 2);

    kind->DestroyValue(&slot);
    EXPECT_EQ(brush->GetRefCount(), 1);
    fancy->Release();
    inner->Release();
    holder->Release();
    brush->Release();
}

TEST_F(PropertyObjectTest, CopyCountsReferences) {
    FObjectProperty* kind = Make<FObjectProperty>(0u, FName::NONE, FBrush::StaticGetClass(), 0u);
    FBrush* a = MakeBrush("A");
    FBrush* b = MakeBrush("B");
    FObject* slot = a;
    // A plain assignment to the slot does not count, so the reference that CopyValue will later
    // release is added by hand.
    a->AddRef();
    // Copying a value onto itself keeps the object alive and its count.
    kind->CopyValue(&slot, &slot);
    EXPECT_EQ(a->GetRefCount(), 2);
    // This pointer is borrowed. It serves as a source and is not passed to DestroyValue, so it
    // needs no reference of its own.
    FObject* other = b;
    // The replaced object drops from 2 to 1 and the new one rises from 1 to 2.
    kind->CopyValue(&slot, &other);
    EXPECT_EQ(slot, b);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_TRUE(kind->Equals(&slot, &other));
    kind->DestroyValue(&slot);
    b->Release();
    a->Release();
}

// Covers four reads from one archive in the order written: an exact match, null, a derived object
// and one of an unrelated class. After each successful read the slot owns one reference to its new
// object and has given up the one to its old.
TEST_F(PropertyObjectTest, ArchiveFormLeavesTheSlotWithOneReference) {
    FObjectProperty* kind = Make<FObjectProperty>(0u, FName::NONE, FBrush::StaticGetClass(), 0u);
    FBrush* brush = MakeBrush("Stone");
    FBrush* previous = MakeBrush("Previous");
    FFancyBrush* fancy = new (nullptr, FName("Fancy"), FName::NONE, 0) FFancyBrush();
    FObject* unrelated = FObject::StaticConstructObject(FObject::StaticGetClass(), nullptr, FName("Plain"),
                                                        FName::NONE, 0);

    FMemArchive archive;
    archive.Open(kSaveBig, 0, FName("Elsewhere"));
    FObject* values[] = {brush, nullptr, fancy, unrelated};
    for (FObject*& value : values) kind->WriteValue(archive, &value);
    archive.Close();
    // An object reference is the object's address in this process.
    uintptr_t address = reinterpret_cast<uintptr_t>(brush);
    EXPECT_EQ(memcmp(archive.GetData(), &address, sizeof(address)), 0);
    // Null takes up as much room as an object does, so the four values fill four addresses.
    EXPECT_EQ(archive.Size(), static_cast<int>(4 * sizeof(address)));

    archive.Open(FArchive::FLAG_LOADING, 0, FName("Elsewhere"));
    FObject* slot = previous;
    // ReadValue releases what the slot held, so the slot must own a reference first. Without this
    // line the read would use up the creator's.
    previous->AddRef();
    kind->ReadValue(archive, &slot);
    EXPECT_EQ(slot, brush);
    EXPECT_EQ(brush->GetRefCount(), 3);  // creator, archive, slot
    EXPECT_EQ(previous->GetRefCount(), 1);
    // Reading null still releases the old object: brush goes from 3 to 2, the creator's and the
    // archive's.
    kind->ReadValue(archive, &slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(brush->GetRefCount(), 2);
    kind->ReadValue(archive, &slot);  // a derived class is accepted
    EXPECT_EQ(slot, fancy);
    kind->ReadValue(archive, &slot);  // an object of another class is not
    // The refused object leaves the slot with fancy and marks the archive as failed.
    EXPECT_EQ(slot, fancy);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(unrelated->GetRefCount(), 2);  // creator, archive

    // The slot gives up fancy and the archive is reset before the creators let go of their
    // objects.
    kind->DestroyValue(&slot);
    archive.Reset();
    unrelated->Release();
    fancy->Release();
    previous->Release();
    brush->Release();
}

// Copy and compare walk the struct's members and hand each to its own kind, so what happens
// depends on the members the struct declares.
TEST_F(PropertyKindsTest, StructValuesWorkMemberByMember) {
    FStruct* vector = Vector3();
    FStructProperty* kind = Make<FStructProperty>(0u, FName::NONE, vector, 0);
    // The fourth float lies past the 12 bytes of the struct. Its 99 must neither be copied nor
    // affect equality.
    float a[4] = {1, 2, 3, 99}, b[4] = {0, 0, 0, 0};
    EXPECT_FALSE(kind->Equals(a, b));
    kind->CopyValue(b, a);
    EXPECT_TRUE(kind->Equals(a, b));
    EXPECT_EQ(b[2], 3.0f);
    EXPECT_EQ(b[3], 0.0f);  // beyond the struct
    b[1] = -0.0f;
    a[1] = 0.0f;
    EXPECT_TRUE(kind->Equals(a, b));  // each member compares as its kind does

    // A struct without members compares equal whatever it holds.
    FStruct* matrix = static_cast<FStruct*>(
        FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FMatrix4"), FName::NONE, 1, -1));
    FStructProperty* opaque = Make<FStructProperty>(0u, FName::NONE, matrix, 0);
    // The first floats differ, 1 against 2, but with no member described there is nothing to
    // compare.
    float m[16] = {1}, n[16] = {2};
    EXPECT_TRUE(opaque->Equals(m, n));

    // Through a pointer, the pointer is the value.
    FStructProperty* pointer = Make<FStructProperty>(0u, FName::NONE, vector, 1);
    float* p = a;
    float* q = nullptr;
    EXPECT_FALSE(pointer->Equals(&p, &q));
    // Copies the address and not the floats behind it, so afterwards p and q both point at a.
    pointer->CopyValue(&q, &p);
    EXPECT_EQ(q, a);

    // Nothing is written or read.
    FMemArchive archive;
    archive.Open(kSaveBig, 0, FName::NONE);
    kind->WriteValue(archive, a);
    EXPECT_EQ(archive.Size(), 0);
}

// The inner property does the copying of the elements; the array property looks after the count
// and the storage.
TEST_F(PropertyKindsTest, ArrayCopiesElementByElement) {
    FIntProperty* inner = Make<FIntProperty>(0u, FName::NONE, 0u);
    FArrayProperty* kind = Make<FArrayProperty>(0u, FName::NONE, inner, 0u);
    EXPECT_EQ(kind->GetInner(), inner);
    // The array's constructor adopts the inner property: it becomes the outer and takes a second
    // reference beside the one from Make.
    EXPECT_EQ(inner->GetOuter(), kind);
    EXPECT_EQ(inner->GetRefCount(), 2);

    FTArray<int32_t> source, target;
    source.PushBack(10);
    source.PushBack(20);
    source.PushBack(30);
    EXPECT_EQ(target.GetCapacity(), 0);
    kind->CopyValue(&target, &source);
    EXPECT_EQ(target.GetCount(), 3);
    // Three elements lead to room for 8. The number is exact, so a change to how arrays grow will
    // show up here.
    EXPECT_EQ(target.GetCapacity(), 8);
    EXPECT_EQ(target[2], 30);
    // Arrays never compare equal, not even with themselves.
    EXPECT_FALSE(kind->Equals(&target, &target));

    // A shorter source keeps the capacity.
    FTArray<int32_t> one;
    one.PushBack(7);
    kind->CopyValue(&target, &one);
    EXPECT_EQ(target.GetCount(), 1);
    EXPECT_EQ(target.GetCapacity(), 8);
    EXPECT_EQ(target[0], 7);

    FMemArchive archive;
    archive.Open(kSaveBig, 0, FName::NONE);
    kind->WriteValue(archive, &target);
    // As with structs, writing an array value leaves the archive empty.
    EXPECT_EQ(archive.Size(), 0);
}

// The creator's reference keeps inner alive past the array. Its outer must then be null, since
// otherwise it would point at a destroyed object.
TEST_F(PropertyKindsTest, ArrayGivesUpItsInnerPropertyWhenDestroyed) {
    FIntProperty* inner = new (nullptr, FName::NONE, FName::NONE, 0) FIntProperty(0u, FName::NONE, 0u);
    FArrayProperty* kind = new (nullptr, FName("List"), FName::NONE, 0) FArrayProperty(0u, FName::NONE, inner, 0u);
    kind->Release();
    EXPECT_EQ(inner->GetOuter(), nullptr);
    EXPECT_EQ(inner->GetRefCount(), 1);
    inner->Release();
}

// Copying one element over two covers both ways an old element goes: overwritten by a new one, or
// cut off as the array shrinks. Either way its reference has to be released.
TEST_F(PropertyObjectTest, ArraysOfCountedValuesReleaseWhatTheyReplace) {
    FObjectProperty* inner = Make<FObjectProperty>(0u, FName::NONE, FBrush::StaticGetClass(), 0u);
    FArrayProperty* kind = Make<FArrayProperty>(0u, FName::NONE, inner, 0u);
    FBrush* a = MakeBrush("A");
    FBrush* b = MakeBrush("B");

    FTArray<FObject*> source, target;
    source.PushBack(a);
    target.PushBack(b);
    target.PushBack(b);
    // FTArray stores bare pointers without counting them, so the two references the target's
    // elements stand for are added by hand, taking b to 3. The source is merely read and needs
    // none.
    b->AddRef();
    b->AddRef();
    kind->CopyValue(&target, &source);
    EXPECT_EQ(target.GetCount(), 1);
    EXPECT_EQ(target[0], a);
    EXPECT_EQ(a->GetRefCount(), 2);
    // Both of the target's references are gone and the creator's is left.
    EXPECT_EQ(b->GetRefCount(), 1);

    // Releases the elements through the inner property and frees the storage too, which is why the
    // data pointer must be null.
    kind->DestroyValue(&target);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(target.GetCount(), 0);
    EXPECT_EQ(target.GetRawData(), nullptr);
    b->Release();
    a->Release();
}

// The target grows from one element to two, so one element is replaced and one is new. Both paths
// must keep the reference counts of names and the memory of strings in balance.
TEST_F(PropertyKindsTest, ArraysOfNamesAndStringsKeepTheirOwnership) {
    // The name at index 0 must not lose a reference to a zero-filled element.
    FName first(FName::NAME(0));
    ASSERT_NE(first, FName::NONE);
    int32_t references = FName::StaticGetEntry(FName::NAME(0))->References;

    FNameProperty* nameInner = Make<FNameProperty>(0u, FName::NONE, 0u);
    FArrayProperty* names = Make<FArrayProperty>(0u, FName::NONE, nameInner, 0u);
    FTArray<FName> source, target;
    source.PushBack(FName("Alpha"));
    source.PushBack(FName("Beta"));
    target.PushBack(FName("Gamma"));
    names->CopyValue(&target, &source);
    EXPECT_EQ(target.GetCount(), 2);
    EXPECT_STREQ(target[1], "Beta");
    EXPECT_EQ(FName::StaticGetEntry(FName::NAME(0))->References, references);
    // The target's element held the sole reference to "Gamma", so once it is replaced the name can
    // no longer be found.
    EXPECT_EQ(FName::StaticFindName("Gamma"), FName::NONE);  // released with the old element

    FStringProperty* stringInner = Make<FStringProperty>(0u, FName::NONE);
    FArrayProperty* strings = Make<FArrayProperty>(0u, FName::NONE, stringInner, 0u);
    FTArray<FString> texts, copies;
    texts.PushBack(FString(L"one"));
    texts.PushBack(FString(L"two"));
    copies.PushBack(FString(L"old"));
    strings->CopyValue(&copies, &texts);
    EXPECT_TRUE(copies[1] == FString(L"two"));
    // The leak checker sees whether the replaced and released texts were freed.
    strings->DestroyValue(&copies);
    EXPECT_EQ(copies.GetCount(), 0);
}

// Clearing must work on raw memory and must not treat what is there as live names. Zero bytes
// alone would not do, as index 0 is a real name; name members have to end up as NONE and the rest
// as zero.
TEST_F(PropertyKindsTest, ClearedValuesHoldNoNames) {
    FStruct* pair = FtRegisterStruct("FNamePair", 2 * sizeof(FName) + 4, nullptr);
    // Passing pair as the outer makes each property a member of the struct. The first constructor
    // argument is the offset, so the two names lie side by side with the integer behind them,
    // filling the size registered above.
    new (pair, FName("First"), FName::NONE, 0) FNameProperty(0u, FName::NONE, 0u);
    new (pair, FName("Second"), FName::NONE, 0) FNameProperty(sizeof(FName), FName::NONE, 0u);
    new (pair, FName("Count"), FName::NONE, 0) FIntProperty(2 * sizeof(FName), FName::NONE, 0u);
    FStructProperty* kind = Make<FStructProperty>(0u, FName::NONE, pair, 0);

    alignas(8) uint8_t block[2 * sizeof(FName) + 4];
    // The pattern is neither zero nor NONE, so a member that was skipped would still show it.
    memset(block, 0x5A, sizeof(block));
    FNameProperty::StaticClearValue(kind, block);
    FName* names = reinterpret_cast<FName*>(block);
    EXPECT_EQ(names[0], FName::NONE);
    EXPECT_EQ(names[1], FName::NONE);
    int32_t count;
    // Copies the integer out bytewise instead of reading the byte buffer through an int pointer.
    memcpy(&count, block + 2 * sizeof(FName), sizeof(count));
    EXPECT_EQ(count, 0);
}

}  // namespace propertykindstest
