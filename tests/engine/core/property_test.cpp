/*
 * Checks how properties describe the members of a class. A property is an object made with its
 * class or struct as outer, which attaches it to that owner: it joins the owner's list and lookup
 * buckets, and a class destroys its properties when it is unregistered. The test classes add
 * theirs in StaticInitClass, which runs as the class registers, so the first use of a class sets
 * them up. A property knows an offset, not a value; the tests turn object and offset into an
 * address and hand that to the value operations.
 */
#include "engine/core/property.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/struct.h"
#include "engine/system/strfn.h"
#include "objectsystem.h"

namespace propertytest {

// A minimal property kind for a 32-bit integer, enough to exercise the base.
class FTestIntProperty : public FProperty {
    FDECLARE_CLASS(FTestIntProperty, FProperty)

public:
    FTestIntProperty() {}
    FTestIntProperty(uint32_t offset, const FName& category, uint32_t flags)
        : FProperty(offset, sizeof(int32_t), category, flags) {}

    void CopyValue(void* dst, void* src) const override { memcpy(dst, src, sizeof(int32_t)); }
    // memcmp gives 0 for equal bytes; the comparison turns that into 1 for equal.
    int Equals(void* a, void* b) const override { return memcmp(a, b, sizeof(int32_t)) == 0; }
    int SetValue(void* value, const wchar_t* text) const override {
        *static_cast<int32_t*>(value) = FtStrToIW(text);
        return 1;
    }
    // Archives are not part of these tests.
    void WriteValue(FArchive&, void*) const override {}
    void ReadValue(FArchive&, void*) const override {}
};
FIMPLEMENT_CLASS(FTestIntProperty, FProperty)

// Registers an integer property of the class being initialised.
void AddIntProperty(FStruct* owner, const char* name, uint32_t offset, const char* category = nullptr) {
    // The pointer can be dropped because the owner given as outer attaches the property and
    // destroys it later. A null category becomes NONE.
    new (owner, FName(name), FName::NONE, 0) FTestIntProperty(offset, FName(category), 0);
}

class FHolder : public FObject {
    FDECLARE_CLASS(FHolder, FObject)

public:
    FHolder() : m_Size(0), m_Count(0) {}
    // ms_pClass is already set when this hook runs. Size is added first, so it ends up behind
    // Count in the list.
    static void StaticInitClass() {
        AddIntProperty(ms_pClass, "Size", FPROPERTY_OFFSET(FHolder, m_Size), "Blob");
        AddIntProperty(ms_pClass, "Count", FPROPERTY_OFFSET(FHolder, m_Count));
    }
    int32_t m_Size;
    int32_t m_Count;
};
FIMPLEMENT_CLASS(FHolder, FObject)

class FBigHolder : public FHolder {
    FDECLARE_CLASS(FBigHolder, FHolder)

public:
    FBigHolder() : m_BigSize(0) {}
    // Size repeats a name of the base class, so a lookup has two candidates and must take the
    // derived one.
    static void StaticInitClass() {
        AddIntProperty(ms_pClass, "Size", FPROPERTY_OFFSET(FBigHolder, m_BigSize), "Big");
    }
    int32_t m_BigSize;
};
FIMPLEMENT_CLASS(FBigHolder, FHolder)

// Property names chosen by the test before the class registers.
class FBucketHolder : public FObject {
    FDECLARE_CLASS(FBucketHolder, FObject)

public:
    FBucketHolder() {}
    static void StaticInitClass() {
        // The names are read when the class registers, so a test has to set both before its first
        // use of the class. 0 and 4 do not belong to members; they only tell the two properties
        // apart.
        AddIntProperty(ms_pClass, ms_First, 0);
        AddIntProperty(ms_pClass, ms_Second, 4);
    }
    static const char* ms_First;
    static const char* ms_Second;
};
FIMPLEMENT_CLASS(FBucketHolder, FObject)
const char* FBucketHolder::ms_First = "";
const char* FBucketHolder::ms_Second = "";

class PropertyTest : public ObjectSystemTest {
protected:
    // FBigHolder goes before its base. FTestIntProperty goes last, because the holders' properties
    // are objects of that class and are destroyed with their owners.
    void UnregisterTestClasses() override {
        FBigHolder::StaticUnregisterClass();
        FHolder::StaticUnregisterClass();
        FBucketHolder::StaticUnregisterClass();
        FTestIntProperty::StaticUnregisterClass();
    }
};

TEST_F(PropertyTest, ClassInitHookRegistersMembersNewestFirst) {
    FClass* holder = FHolder::StaticGetClass();
    FProperty* count = holder->GetProperties();
    ASSERT_NE(count, nullptr);
    EXPECT_STREQ(count->GetName(), "Count");
    FProperty* size = count->GetNextProperty();
    ASSERT_NE(size, nullptr);
    EXPECT_STREQ(size->GetName(), "Size");
    EXPECT_EQ(size->GetNextProperty(), nullptr);
    // Properties are fields as well, and here both lists run through the same objects in the same
    // order.
    EXPECT_EQ(holder->GetFields(), count);
    EXPECT_EQ(count->GetNextField(), size);

    EXPECT_EQ(size->GetOuter(), holder);
    EXPECT_STREQ(size->GetCategory(), "Blob");
    EXPECT_EQ(count->GetCategory(), FName::NONE);
    EXPECT_EQ(size->GetSize(), 4u);
    // (Taken outside the assertion: a macro's argument that holds a pragma
    // loses it under clang.)
    const uint32_t offset = FPROPERTY_OFFSET(FHolder, m_Size);
    EXPECT_EQ(size->GetOffset(), offset);
    FHolder* holderObject = new (nullptr, FName::NONE, FName::NONE, 0) FHolder();
    EXPECT_EQ(size->GetValueAddress(holderObject), &holderObject->m_Size);
    holderObject->Release();
    EXPECT_TRUE(size->IsKindOf(FProperty::StaticGetClass()));
}

TEST_F(PropertyTest, ValueOperationsWorkAtTheOffset) {
    FHolder* a = new (nullptr, FName::NONE, FName::NONE, 0) FHolder();
    FHolder* b = new (nullptr, FName::NONE, FName::NONE, 0) FHolder();
    // One property serves all objects of the class, so size, found through a, works on b as well.
    FProperty* size = a->FindProperty(FName("Size"));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->SetValue(size->GetValueAddress(a), L"42"), 1);
    EXPECT_EQ(a->m_Size, 42);
    EXPECT_FALSE(size->Equals(size->GetValueAddress(a), size->GetValueAddress(b)));
    // The destination comes first. m_Count stays 0, so only the four bytes at the offset are
    // copied.
    size->CopyValue(size->GetValueAddress(b), size->GetValueAddress(a));
    EXPECT_EQ(b->m_Size, 42);
    EXPECT_EQ(b->m_Count, 0);
    EXPECT_TRUE(size->Equals(size->GetValueAddress(a), size->GetValueAddress(b)));
    b->Release();
    a->Release();
}

TEST_F(PropertyTest, LookupWalksTheBaseClassesAndDerivedMembersHide) {
    FHolder* holder = new (nullptr, FName::NONE, FName::NONE, 0) FHolder();
    FBigHolder* big = new (nullptr, FName::NONE, FName::NONE, 0) FBigHolder();

    FProperty* baseSize = holder->FindProperty(FName("Size"));
    FProperty* bigSize = big->FindProperty(FName("Size"));
    ASSERT_NE(baseSize, nullptr);
    ASSERT_NE(bigSize, nullptr);
    EXPECT_EQ(baseSize->GetOuter(), FHolder::StaticGetClass());
    EXPECT_EQ(bigSize->GetOuter(), FBigHolder::StaticGetClass());
    EXPECT_STREQ(bigSize->GetCategory(), "Big");
    // Count is only declared by the base.
    EXPECT_EQ(big->FindProperty(FName("Count")), holder->FindProperty(FName("Count")));
    EXPECT_EQ(big->FindProperty(FName("Missing")), nullptr);
    EXPECT_EQ(big->FindProperty(FName::NONE), nullptr);
    big->Release();
    holder->Release();
}

TEST_F(PropertyTest, NamesSharingABucketAreBothFound) {
    // Two names whose indices are equal modulo 256.
    std::vector<FName> fillers;
    FName first("First");
    char text[24];
    // Once no freed index is left, a new name takes the index equal to the table size, so names
    // are added until that size matches first modulo 256. If first had index 300, 255 fillers
    // would grow the table from 301 to 556, and both 300 and 556 leave 44. The vector keeps the
    // fillers alive, since a freed index would go to Second instead.
    for (int i = 0; FName::StaticGetTableSize() % 256 != first.GetIndex() % 256; i++) {
        snprintf(text, sizeof(text), "Filler%d", i);
        fillers.emplace_back(text);
    }
    FName second("Second");
    ASSERT_EQ(first.GetIndex() % 256, second.GetIndex() % 256);

    FBucketHolder::ms_First = "First";
    FBucketHolder::ms_Second = "Second";
    FBucketHolder* holder = new (nullptr, FName::NONE, FName::NONE, 0) FBucketHolder();
    FProperty* a = holder->FindProperty(first);
    FProperty* b = holder->FindProperty(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetOffset(), 0u);
    EXPECT_EQ(b->GetOffset(), 4u);
    // Second was added later and stands in front of First in the shared bucket.
    EXPECT_EQ(b->GetNextInBucket(), a);
    holder->Release();
}

TEST_F(PropertyTest, ReferenceNamesPropertyAndOwner) {
    FProperty* size = FHolder::StaticGetClass()->GetProperties()->GetNextProperty();
    int32_t references = size->GetRefCount();

    FProperty* found = FProperty::StaticFindReference(FName("Size"), FName("FHolder"));
    EXPECT_EQ(found, size);
    // The property found comes with a counted reference, which the caller has to release.
    EXPECT_EQ(size->GetRefCount(), references + 1);
    found->Release();

    EXPECT_EQ(FProperty::StaticFindReference(FName::NONE, FName("FHolder")), nullptr);
    EXPECT_EQ(FProperty::StaticFindReference(FName("Size"), FName("FNowhere")), nullptr);
    EXPECT_EQ(FProperty::StaticFindReference(FName("Weight"), FName("FHolder")), nullptr);

    // A value struct is an owner just as a class is.
    FStruct* pair = FtRegisterStruct("FPair", 8, nullptr);
    AddIntProperty(pair, "Second", 4);
    FProperty* second = FProperty::StaticFindReference(FName("Second"), FName("FPair"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetOuter(), pair);
    EXPECT_EQ(pair->GetProperties(), second);
    second->Release();
}

TEST_F(PropertyTest, PropertyWithoutOwnerIsNotAttached) {
    // With no outer there is no list to join, and the creator's Release destroys the property.
    FTestIntProperty* loose = new (nullptr, FName("Loose"), FName::NONE, 0) FTestIntProperty(0, FName::NONE, 1);
    EXPECT_EQ(loose->GetOuter(), nullptr);
    EXPECT_EQ(loose->GetFlags(), 1u);
    EXPECT_EQ(loose->GetNextProperty(), nullptr);
    EXPECT_EQ(loose->GetNextField(), nullptr);
    loose->Release();
}

TEST_F(PropertyTest, OwnerDestroysItsProperties) {
    FClass* holder = FHolder::StaticGetClass();
    // Indices are kept instead of pointers, because the properties are gone once the class is
    // unregistered. TearDown unregisters FHolder again, which must do no harm.
    int32_t sizeIndex = holder->GetProperties()->GetNextProperty()->GetIndex();
    int32_t countIndex = holder->GetProperties()->GetIndex();
    FHolder::StaticUnregisterClass();
    EXPECT_EQ(FObject::StaticGetObject(sizeIndex), nullptr);
    EXPECT_EQ(FObject::StaticGetObject(countIndex), nullptr);
}

}  // namespace propertytest
