/*
 * Exercises a style, which is a list of property values plus triggers that add more values while a
 * member of the target matches a condition. Most tests fill m_pStyle, apply it to m_pTarget, then
 * compare the target's members and m_Changes, whose order shows which writes took place and in
 * what sequence. The property pointers that key values and conditions are registered in
 * StaticInitClass and looked up again by owner and name. The archive tests feed Serialize with
 * bytes saved from another style or assembled by ByteStream. Loading replaces a style's values, so
 * a base style has to be set before the values are.
 */
#include "engine/core/style.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/boolproperty.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/intproperty.h"
#include "engine/core/memarchive.h"
#include "engine/core/objectarchive.h"
#include "engine/core/objectproperty.h"
#include "engine/core/stringproperty.h"
#include "engine/system/str.h"
#include "archivebytes.h"
#include "objectsystem.h"

namespace styletest {

// An element a style is laid onto; it records every change it is told of.
class FStyled : public FObject {
    FDECLARE_CLASS(FStyled, FObject)

public:
    FStyled() : m_Count(0), m_Size(0.0f), m_State(0), m_Text(), m_pBrush(nullptr) {}
    // The brush member owns a reference, which Apply takes when it writes the member, so the
    // object gives it back here.
    ~FStyled() override { FtSafeRelease(m_pBrush); }
    static void StaticInitClass() {
        // Each property is created with the class object as its owner, and Member later searches
        // by that owner and the name. The offset macro ties the property to the C++ member, so a
        // style can write it without knowing FStyled.
        new (ms_pClass, FName("Count"), FName::NONE, 0)
            FIntProperty(FPROPERTY_OFFSET(FStyled, m_Count), FName::NONE, 0u);
        new (ms_pClass, FName("Size"), FName::NONE, 0)
            FFloatProperty(FPROPERTY_OFFSET(FStyled, m_Size), FName::NONE, 0u);
        // The last argument is the mask 0x6: this property covers two bits of m_State, and
        // comparisons through it ignore the others.
        new (ms_pClass, FName("CheckState"), FName::NONE, 0)
            FBoolProperty(FPROPERTY_OFFSET(FStyled, m_State), FName::NONE, 0u, 0x6u);
        new (ms_pClass, FName("Text"), FName::NONE, 0) FStringProperty(FPROPERTY_OFFSET(FStyled, m_Text), FName::NONE);
        new (ms_pClass, FName("BackgroundBrush"), FName::NONE, 0)
            FObjectProperty(FPROPERTY_OFFSET(FStyled, m_pBrush), FName::NONE, FObject::StaticGetClass(), 0u);
    }
    void PropertyChanged(FProperty* property) override {
        FObject::PropertyChanged(property);
        // Appended once per notification, without removing duplicates, so a member written twice
        // in one Apply appears twice.
        m_Changes.push_back(property);
    }

    int32_t m_Count;
    float m_Size;
    uint32_t m_State;
    FString m_Text;
    FObject* m_pBrush;
    std::vector<FProperty*> m_Changes;
};
FIMPLEMENT_CLASS(FStyled, FObject)

// An unrelated class with a member far into its objects.
class FOther : public FObject {
    FDECLARE_CLASS(FOther, FObject)

public:
    FOther() {}
    static void StaticInitClass() {
        // The property points at the last element, 63 * 4 = 252 bytes past the start of the array,
        // which puts its offset beyond the size of an FStyled.
        new (ms_pClass, FName("Far"), FName::NONE, 0) FIntProperty(FPROPERTY_OFFSET(FOther, m_aFar[63]), FName::NONE, 0u);
    }
    int32_t m_aFar[64] = {};
};
FIMPLEMENT_CLASS(FOther, FObject)

// Hand-made archive bytes, big-endian unless Little is set.
struct ByteStream {
    bool Little = false;
    Bytes Data;

    // Appends four bytes. The value 5 becomes 00 00 00 05, or 05 00 00 00 when Little is set. The
    // cast to unsigned makes the shifts well defined for negative values, so -1 becomes four FF
    // bytes.
    ByteStream& I32(int32_t value) {
        uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; i++) Data.push_back(static_cast<uint8_t>(v >> (Little ? 8 * i : 24 - 8 * i)));
        return *this;
    }
    // A name is its length followed by its characters without a terminator; a null pointer is
    // written as the length -1 with nothing after it.
    ByteStream& Name(const char* text) {
        if (!text) return I32(-1);
        I32(static_cast<int32_t>(strlen(text)));
        Data.insert(Data.end(), text, text + strlen(text));
        return *this;
    }
    ByteStream& Raw(std::initializer_list<uint8_t> bytes) {
        Data.insert(Data.end(), bytes);
        return *this;
    }
    // A null object takes as many zero bytes as a pointer has in this build, so the stream's
    // length differs between 32-bit and 64-bit builds.
    ByteStream& NullObject() {
        Data.insert(Data.end(), sizeof(void*), 0);
        return *this;
    }
    // The object part (language 0, flags 0), a class name and no base style.
    ByteStream& Head(const char* className = nullptr) { return I32(0).I32(0).Name(className).NullObject(); }
};

class StyleTest : public ObjectSystemTest {
protected:
    // The property pointers are borrowed from the class and are not released in TearDown; the
    // style and the target each hold the reference made here.
    void SetUp() override {
        ObjectSystemTest::SetUp();
        m_pStyle = NewStyle();
        m_pTarget = new (nullptr, FName::NONE, FName::NONE, 0) FStyled();
        FClass* styled = FStyled::StaticGetClass();
        m_pCount = Member(styled, "Count");
        m_pSize = Member(styled, "Size");
        m_pState = Member(styled, "CheckState");
        m_pText = Member(styled, "Text");
        m_pBrush = Member(styled, "BackgroundBrush");
    }
    void TearDown() override {
        // Both objects are released before the base teardown runs, while the object system they
        // were made in is still up.
        FtSafeRelease(m_pTarget);
        FtSafeRelease(m_pStyle);
        ObjectSystemTest::TearDown();
    }
    void UnregisterTestClasses() override {
        FStyled::StaticUnregisterClass();
        FOther::StaticUnregisterClass();
    }

    static FStyle* NewStyle() { return new (nullptr, FName::NONE, FName::NONE, 0) FStyle(); }
    static FProperty* Member(FObject* owner, const char* name) {
        return static_cast<FProperty*>(
            FObject::StaticFindObject(FProperty::StaticGetClass(), owner, FName(name), FName::NONE, 0, -1));
    }
    // Gives style a base style through the style's archive form, the only way
    // it is set. Returns whether the archive accepted it.
    static bool SetBase(FStyle* style, FStyle* base) {
        // Writes a minimal style by hand and loads it into the given one: two zeros for the object
        // part, no class name, the base, then zero values and zero triggers. As a side effect the
        // style loses the values and triggers it had.
        FObjectArchive archive;
        archive.Open(FArchive::FLAG_SAVING);
        int32_t zero = 0;
        archive << zero << zero;
        archive.WriteName(FName::NONE);
        archive.WriteObject(base);
        archive << zero << zero;
        archive.Close();
        archive.Open(FArchive::FLAG_LOADING);
        style->Serialize(archive);
        bool failed = archive.IsFailed();
        archive.Close();
        return !failed;
    }
    // Passes the address of four raw bytes and does not check the property's type. Given a float
    // property, it stores the integer's bit pattern, not its numeric value.
    void SetInt(FStyle* style, FProperty* property, int32_t value) { style->SetValue(property, &value); }
    int32_t IntAt(const FStyle::Value& value) const {
        int32_t v;
        // Copied out bytewise, so nothing is assumed about the alignment of the stored data.
        memcpy(&v, value.GetData(), sizeof(v));
        return v;
    }

    FStyle* m_pStyle = nullptr;
    FStyled* m_pTarget = nullptr;
    FProperty* m_pCount = nullptr;
    FProperty* m_pSize = nullptr;
    FProperty* m_pState = nullptr;
    FProperty* m_pText = nullptr;
    FProperty* m_pBrush = nullptr;
};

TEST_F(StyleTest, ApplyCopiesOnlyMembersThatDiffer) {
    float size = 2.5f;
    SetInt(m_pStyle, m_pCount, 7);
    m_pStyle->SetValue(m_pSize, &size);
    // The target already has the styled size, so Count is the one member that differs and the one
    // change expected.
    m_pTarget->m_Size = 2.5f;

    m_pStyle->Apply(m_pTarget);
    EXPECT_EQ(m_pTarget->m_Count, 7);
    EXPECT_EQ(m_pTarget->m_Changes, (std::vector<FProperty*>{m_pCount}));

    // A second application finds every member equal.
    m_pTarget->m_Changes.clear();
    m_pStyle->Apply(m_pTarget);
    EXPECT_TRUE(m_pTarget->m_Changes.empty());
}

TEST_F(StyleTest, SettingAValueAgainMovesItLast) {
    float size = 1.0f;
    SetInt(m_pStyle, m_pCount, 1);
    m_pStyle->SetValue(m_pSize, &size);
    SetInt(m_pStyle, m_pCount, 3);

    // After the third call the old Count entry is gone and a new one stands at the end: Count=1,
    // Size=1.0 became Size=1.0, Count=3.
    const FTArray<FStyle::Value>& values = m_pStyle->GetValues();
    ASSERT_EQ(values.GetCount(), 2);
    EXPECT_EQ(values[0].GetProperty(), m_pSize);
    EXPECT_EQ(values[1].GetProperty(), m_pCount);
    EXPECT_EQ(IntAt(values[1]), 3);

    // The given value may be the stored one itself.
    m_pStyle->SetValue(m_pCount, values[1].GetData());
    // The source pointer lies inside the entry being replaced. If that entry were dropped before
    // its data was copied, the 3 would be lost.
    ASSERT_EQ(m_pStyle->GetValues().GetCount(), 2);
    EXPECT_EQ(IntAt(m_pStyle->GetValues()[1]), 3);
}

TEST_F(StyleTest, TriggerAppliesWhileTheMaskedBitsMatch) {
    uint32_t checked = 0x6;
    SetInt(m_pStyle, m_pCount, 1);
    int32_t triggered = 2;
    // The arguments are the condition's member and value, then the member to set and its value:
    // while m_State matches 0x6, Count becomes 2.
    m_pStyle->SetTriggerValue(m_pState, &checked, m_pCount, &triggered);

    struct Case {
        uint32_t State;
        int32_t Count;
    };
    // Bits outside the mask 0x6 do not matter; both mask bits must be set.
    const Case cases[] = {{0x0, 1}, {0x2, 1}, {0x6, 2}, {0x16, 2}, {0x4, 1}};
    // The target is reused on purpose. 0x16 & 0x6 is 0x6, so the trigger holds and Count ends at
    // 2; next, 0x4 & 0x6 is 0x4, the trigger does not hold, and the plain value brings Count back
    // to 1.
    for (const Case& c : cases) {
        m_pTarget->m_State = c.State;
        m_pStyle->Apply(m_pTarget);
        EXPECT_EQ(m_pTarget->m_Count, c.Count) << c.State;
    }

    // A member with a plain value and a holding trigger's value changes twice
    // on every application.
    m_pTarget->m_State = 0x6;
    // Leaves Count at 2. The recorded application then lays the plain 1, which differs, and the
    // trigger's 2, which differs again, giving two changes although the end result is the same.
    m_pStyle->Apply(m_pTarget);
    m_pTarget->m_Changes.clear();
    m_pStyle->Apply(m_pTarget);
    EXPECT_EQ(m_pTarget->m_Changes, (std::vector<FProperty*>{m_pCount, m_pCount}));
}

TEST_F(StyleTest, TriggersAreSharedByEqualConditions) {
    uint32_t on = 0x6, alsoOn = 0xE, off = 0;
    int32_t a = 1, b = 2, c = 3;
    float size = 4.0f;
    m_pStyle->SetTriggerValue(m_pState, &on, m_pCount, &a);
    m_pStyle->SetTriggerValue(m_pState, &alsoOn, m_pSize, &size);  // equal in the mask bits
    m_pStyle->SetTriggerValue(m_pState, &on, m_pCount, &b);
    m_pStyle->SetTriggerValue(m_pState, &off, m_pCount, &c);

    // 0xE & 0x6 equals 0x6, so the first three calls share one trigger. Setting Count again moves
    // it behind Size with the value 2, by the same rule as plain values. The condition 0 opens a
    // second trigger.
    const FTArray<FStyle::Trigger>& triggers = m_pStyle->GetTriggers();
    ASSERT_EQ(triggers.GetCount(), 2);
    const FTArray<FStyle::Value>& first = triggers[0].GetValues();
    ASSERT_EQ(first.GetCount(), 2);
    EXPECT_EQ(first[0].GetProperty(), m_pSize);
    EXPECT_EQ(first[1].GetProperty(), m_pCount);
    EXPECT_EQ(IntAt(first[1]), 2);
    EXPECT_EQ(triggers[1].GetValues().GetCount(), 1);
}

TEST_F(StyleTest, BaseStyleIsLaidFirst) {
    FStyle* base = NewStyle();
    float size = 5.0f;
    SetInt(base, m_pCount, 1);
    base->SetValue(m_pSize, &size);
    // Loading replaces the values, so the base goes in first.
    ASSERT_TRUE(SetBase(m_pStyle, base));
    SetInt(m_pStyle, m_pCount, 2);
    EXPECT_EQ(m_pStyle->GetBaseStyle(), base);
    // One reference belongs to this test and one to the derived style.
    EXPECT_EQ(base->GetRefCount(), 2);

    m_pStyle->Apply(m_pTarget);
    EXPECT_EQ(m_pTarget->m_Count, 2);
    EXPECT_EQ(m_pTarget->m_Size, 5.0f);
    // The base sets Count from 0 to 1 and Size from 0 to 5, then the derived style sets Count from
    // 1 to 2.
    EXPECT_EQ(m_pTarget->m_Changes, (std::vector<FProperty*>{m_pCount, m_pSize, m_pCount}));

    // A chain that would come back to a style is refused.
    EXPECT_FALSE(SetBase(base, m_pStyle));
    EXPECT_EQ(base->GetBaseStyle(), nullptr);
    // The refused load still clears the base that m_pStyle had before, which is why the base's
    // count falls back to 1 below.
    EXPECT_FALSE(SetBase(m_pStyle, m_pStyle));
    EXPECT_EQ(m_pStyle->GetBaseStyle(), nullptr);
    EXPECT_EQ(base->GetRefCount(), 1);
    base->Release();
}

TEST_F(StyleTest, ObjectValueKeepsItsObjectAlive) {
    FObject* brush = new (nullptr, FName("Brush"), FName::NONE, 0) FStyled();
    // An object value is passed as the address of the pointer, like any other property's data.
    m_pStyle->SetValue(m_pBrush, &brush);
    EXPECT_EQ(brush->GetRefCount(), 2);
    m_pStyle->Apply(m_pTarget);
    EXPECT_EQ(m_pTarget->m_pBrush, brush);
    // The three references are the test's own, the style's value and the target's member.
    EXPECT_EQ(brush->GetRefCount(), 3);

    FObject* none = nullptr;
    // Replacing the value with null gives up the style's reference but leaves the target's alone.
    m_pStyle->SetValue(m_pBrush, &none);
    EXPECT_EQ(brush->GetRefCount(), 2);
    FtSafeRelease(m_pTarget->m_pBrush);
    brush->Release();
}

TEST_F(StyleTest, ValuesOfOtherClassesAreNotWrittenIntoTheTarget) {
    // FOther's member lies beyond the end of an FStyled.
    FProperty* far = Member(FOther::StaticGetClass(), "Far");
    // Guards the test's premise: if the offset fell inside an FStyled, a stray write would not
    // leave the object and the case would prove little.
    ASSERT_GT(far->GetOffset(), sizeof(FStyled));
    SetInt(m_pStyle, far, 9);
    uint32_t on = 0x6;
    // Here the foreign member is the condition, so even reading it from the target would go past
    // the object. The trigger must not hold, and Count stays unset.
    m_pStyle->SetTriggerValue(far, &on, m_pCount, &on);
    m_pStyle->Apply(m_pTarget);
    EXPECT_TRUE(m_pTarget->m_Changes.empty());
}

// The parameter is an extra archive flag, either 0 or FLAG_SWAP, added for both saving and loading
// so that the two agree on byte order.
class StyleArchiveTest : public StyleTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(StyleArchiveTest, ValuesAndTriggersTravelWithTheirConditions) {
    const uint32_t order = GetParam();
    FString text(L"Caption");
    float size = 3.0f;
    uint32_t checked = 0x6;
    int32_t count = 11;
    FObject* brush = new (nullptr, FName("Brush"), FName::NONE, 0) FStyled();
    m_pStyle->SetValue(m_pText, &text);
    m_pStyle->SetValue(m_pSize, &size);
    m_pStyle->SetValue(m_pBrush, &brush);
    m_pStyle->SetTriggerValue(m_pState, &checked, m_pCount, &count);

    FMemArchive archive;
    archive.Open(FArchive::FLAG_SAVING | order, 0, FName("Elsewhere"));
    m_pStyle->Serialize(archive);
    archive.Close();

    FStyle* copy = NewStyle();
    archive.Open(FArchive::FLAG_LOADING | order, 0, FName("Elsewhere"));
    copy->Serialize(archive);
    EXPECT_FALSE(archive.IsFailed());
    // Reaching the end shows that loading consumed exactly what saving wrote, with no bytes left
    // over.
    EXPECT_TRUE(archive.End());
    archive.Close();

    const FTArray<FStyle::Value>& values = copy->GetValues();
    ASSERT_EQ(values.GetCount(), 3);
    for (int i = 0; i < 3; i++) {
        const FStyle::Value& original = m_pStyle->GetValues()[i];
        EXPECT_EQ(values[i].GetProperty(), original.GetProperty());
        // Compared through the property because a string's stored data need not match byte for
        // byte even when the texts are equal.
        EXPECT_TRUE(values[i].GetProperty()->Equals(values[i].GetData(), original.GetData())) << i;
    }
    ASSERT_EQ(copy->GetTriggers().GetCount(), 1);
    const FStyle::Trigger& trigger = copy->GetTriggers()[0];
    EXPECT_EQ(trigger.GetProperty(), m_pState);
    EXPECT_TRUE(m_pState->Equals(trigger.GetData(), &checked));

    // The trigger read back still applies.
    m_pTarget->m_State = 0x6;
    copy->Apply(m_pTarget);
    EXPECT_EQ(m_pTarget->m_Count, 11);
    EXPECT_EQ(wcscmp(m_pTarget->m_Text, L"Caption"), 0);
    EXPECT_EQ(m_pTarget->m_pBrush, brush);

    copy->Release();
    // Gives up the test's own reference; m_pStyle and the target still hold theirs until TearDown.
    brush->Release();
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, StyleArchiveTest, ::testing::Values(0u, static_cast<uint32_t>(FArchive::FLAG_SWAP)),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return std::string(info.param ? "Swapped" : "Native");
                         });

TEST_F(StyleTest, HandMadeStreamGivesClassValuesAndTriggers) {
    FMemArchive archive;
    // After the head comes one value: member name, class name, data 5. Two triggers follow. The
    // first holds while CheckState equals 6 and sets Size to 0x40400000, the bits of 3.0f. The
    // second has a null member, so neither a class name nor condition data follows, just its value
    // count of 0.
    LoadBytes(archive, ByteStream()
                           .Head("FStyled")
                           .I32(1).Name("Count").Name("FStyled").I32(5)
                           .I32(2)
                           .Name("CheckState").Name("FStyled").I32(6).I32(1).Name("Size").Name("FStyled").I32(0x40400000)
                           .Name(nullptr).I32(0)
                           .Data);
    m_pStyle->Serialize(archive);
    EXPECT_FALSE(archive.IsFailed());
    EXPECT_EQ(m_pStyle->GetStyleClass(), FStyled::StaticGetClass());
    ASSERT_EQ(m_pStyle->GetValues().GetCount(), 1);
    EXPECT_EQ(IntAt(m_pStyle->GetValues()[0]), 5);
    ASSERT_EQ(m_pStyle->GetTriggers().GetCount(), 2);
    EXPECT_EQ(m_pStyle->GetTriggers()[1].GetProperty(), nullptr);

    m_pTarget->m_State = 6;
    // The trigger without a property must not disturb the others: Count comes from the plain value
    // and Size from the first trigger.
    m_pStyle->Apply(m_pTarget);
    EXPECT_EQ(m_pTarget->m_Count, 5);
    EXPECT_EQ(m_pTarget->m_Size, 3.0f);
}

// Broken streams fail the archive; what was read completely is kept.
TEST_F(StyleTest, BrokenStreamsFailCleanly) {
    struct Case {
        const char* What;
        Bytes Data;
        // The counts expected after the failed load, not those announced in the stream.
        int Values;
        int Triggers;
    };
    // Two cases keep something. With the unknown member, Count was read whole before "Missing"
    // failed, leaving one value. With the oversized trigger value count, the trigger itself had
    // been added before its nine values were refused, leaving one trigger. A count larger than the
    // remaining bytes could hold yields no entries, even if the first looks readable.
    const std::vector<Case> cases = {
        {"value count beyond the stream", ByteStream().Head().I32(100).Name("Count").Data, 0, 0},
        {"negative value count", ByteStream().Head().I32(-1).I32(0).Data, 0, 0},
        {"huge value count", ByteStream().Head().I32(0x7FFFFFFF).Data, 0, 0},
        {"unknown member",
         ByteStream().Head().I32(2).Name("Count").Name("FStyled").I32(1).Name("Missing").Name("FStyled").I32(1).I32(0).Data,
         1, 0},
        {"value without member", ByteStream().Head().I32(1).Name(nullptr).I32(0).I32(0).Data, 0, 0},
        {"truncated value", ByteStream().Head().I32(1).Name("Count").Name("FStyled").Raw({0, 0}).Data, 0, 0},
        {"truncated name", ByteStream().Head().I32(1).Name("Count").I32(40).Name("FSty").Data, 0, 0},
        {"trigger count beyond the stream", ByteStream().Head().I32(0).I32(50).Name(nullptr).I32(0).Data, 0, 0},
        {"trigger value count beyond the stream",
         ByteStream().Head().I32(0).I32(1).Name(nullptr).I32(9).Name("Count").Name("FStyled").I32(1).Data, 0, 1},
    };
    for (const Case& c : cases) {
        FStyle* style = NewStyle();
        // Gives the style a value beforehand, so an expected count of 0 also shows that a failed
        // load discards the old contents. The number itself does not matter.
        SetInt(style, m_pSize, 1);
        FMemArchive archive;
        LoadBytes(archive, c.Data);
        style->Serialize(archive);
        EXPECT_TRUE(archive.IsFailed()) << c.What;
        EXPECT_EQ(style->GetValues().GetCount(), c.Values) << c.What;
        EXPECT_EQ(style->GetTriggers().GetCount(), c.Triggers) << c.What;
        // A partly loaded style must still be usable, so it is applied without checking the
        // result. The target is shared by all cases and may keep values from earlier ones.
        style->Apply(m_pTarget);
        style->Release();
    }
}

}  // namespace styletest
