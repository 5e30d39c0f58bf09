/*
 * Checks how engine classes and structs are described at run time. Asking a class for its
 * descriptor registers it on first use, base first, and leaves it in ms_pClass; unregistering
 * destroys the descriptor and clears that pointer. Descriptors are objects themselves, so they
 * have an index, a class and a name to be found by. The three small classes here, a base, its
 * child and an unrelated one, are unregistered again after the tests, so that each test can start
 * without them.
 */
#include "engine/core/class.h"

#include <gtest/gtest.h>

#include "engine/core/field.h"
#include "engine/core/struct.h"
#include "objectsystem.h"

namespace classtest {

// Its StaticExitClass is the hook that unregistering runs; the counter makes those calls visible.
class FBase : public FObject {
    FDECLARE_CLASS(FBase, FObject)

public:
    FBase() {}
    static void StaticExitClass() { ms_Exits++; }
    // Not reset between tests, so a test that reads it must set it to 0 first.
    static int ms_Exits;
    int32_t m_Value[3];
};
FIMPLEMENT_CLASS(FBase, FObject)
int FBase::ms_Exits = 0;

class FDerived : public FBase {
    FDECLARE_CLASS(FDerived, FBase)

public:
    FDerived() {}
};
FIMPLEMENT_CLASS(FDerived, FBase)

class FUnrelated : public FObject {
    FDECLARE_CLASS(FUnrelated, FObject)

public:
    FUnrelated() {}
};
FIMPLEMENT_CLASS(FUnrelated, FObject)

class ClassTest : public ObjectSystemTest {
protected:
    // The derived class goes first because its descriptor points to the base's as its super class.
    void UnregisterTestClasses() override {
        FDerived::StaticUnregisterClass();
        FBase::StaticUnregisterClass();
        FUnrelated::StaticUnregisterClass();
    }
};

// Asking only for FDerived must register FBase on the way, which gives the base the lower index. A
// second request returns the same descriptor.
TEST_F(ClassTest, BaseIsRegisteredBeforeTheDerivedClass) {
    ASSERT_EQ(FBase::ms_pClass, nullptr);
    FClass* derived = FDerived::StaticGetClass();
    EXPECT_EQ(FDerived::StaticGetClass(), derived);
    ASSERT_NE(FBase::ms_pClass, nullptr);
    EXPECT_LT(FBase::ms_pClass->GetIndex(), derived->GetIndex());
    EXPECT_EQ(derived->GetSuperClass(), FBase::ms_pClass);
    EXPECT_EQ(FBase::ms_pClass->GetSuperClass(), FObject::StaticGetClass());
    EXPECT_EQ(derived->GetSize(), sizeof(FDerived));
    EXPECT_STREQ(derived->GetName(), "FDerived");
    EXPECT_EQ(derived->GetInstanceCounter(), 1);
}

// FClass describes itself, so its class is itself. The super chain runs FClass, FStruct, FField,
// FObject and ends in null.
TEST_F(ClassTest, RootAndClassOfClasses) {
    FClass* objectClass = FObject::StaticGetClass();
    FClass* classClass = FClass::StaticGetClass();
    EXPECT_EQ(objectClass->GetSuperClass(), nullptr);
    EXPECT_EQ(classClass->GetClass(), classClass);
    EXPECT_EQ(objectClass->GetClass(), classClass);
    EXPECT_EQ(classClass->GetSuperClass(), FStruct::StaticGetClass());
    EXPECT_EQ(FStruct::StaticGetClass()->GetSuperClass(), FField::StaticGetClass());
    EXPECT_EQ(FField::StaticGetClass()->GetSuperClass(), objectClass);
    EXPECT_EQ(objectClass->GetOuter(), nullptr);
    EXPECT_EQ(objectClass->GetLanguage(), 0);
}

// A class does not count as derived from itself, and null is nobody's ancestor. The walk only goes
// upwards, so a base is not derived from its child.
TEST_F(ClassTest, DerivationIsProperAncestry) {
    struct Case {
        FClass* cls;
        FClass* other;
        bool derived;
    };
    FClass* object = FObject::StaticGetClass();
    FClass* base = FBase::StaticGetClass();
    FClass* derived = FDerived::StaticGetClass();
    FClass* unrelated = FUnrelated::StaticGetClass();
    const Case cases[] = {
        {derived, base, true},     {derived, object, true},  {base, object, true},
        {base, base, false},       {object, object, false},  {object, base, false},
        {base, derived, false},    {derived, unrelated, false}, {derived, nullptr, false},
    };
    for (const Case& test : cases) {
        // The casts give the stream plain text to print, and a null class has no name to ask for.
        EXPECT_EQ(test.cls->IsDerivedFrom(test.other), test.derived)
            << static_cast<const char*>(test.cls->GetName()) << " from "
            << (test.other ? static_cast<const char*>(test.other->GetName()) : "null");
    }
}

// Descriptors are instances of FClass, so the general object search finds them by name, and an
// unknown name gives null.
TEST_F(ClassTest, ClassIsFoundByNameLikeAnyObject) {
    FClass* base = FBase::StaticGetClass();
    EXPECT_EQ(FObject::StaticFindObject(FClass::StaticGetClass(), nullptr, FName("FBase"), FName::NONE, 1, -1), base);
    EXPECT_EQ(FObject::StaticFindObject(FClass::StaticGetClass(), nullptr, FName("FObject"), FName::NONE, 1, -1),
              FObject::StaticGetClass());
    EXPECT_EQ(FObject::StaticFindObject(FClass::StaticGetClass(), nullptr, FName("FNowhere"), FName::NONE, 1, -1),
              nullptr);
}

// The test registers none of these structs itself: starting the object system must already have
// done so.
TEST_F(ClassTest, ValueStructsAreDescribedAtStart) {
    struct Case {
        const char* name;
        uint32_t size;
    };
    const Case cases[] = {
        {"FColorVec3", 12}, {"FColorVec4", 16}, {"FMatrix4", 64}, {"FQuaternion", 16}, {"FRect", 16},
        {"FSize", 8},       {"FVector2", 8},    {"FVector3", 12}, {"FVector4", 16},
    };
    // Starting at -1 lets the first descriptor pass even with index 0.
    int32_t previous = -1;
    for (const Case& test : cases) {
        FObject* found =
            FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName(test.name), FName::NONE, 1, -1);
        ASSERT_NE(found, nullptr) << test.name;
        FStruct* descriptor = static_cast<FStruct*>(found);
        EXPECT_EQ(descriptor->GetSize(), test.size) << test.name;
        EXPECT_EQ(descriptor->GetSuper(), nullptr) << test.name;
        EXPECT_EQ(descriptor->GetStaticConstructor(), nullptr) << test.name;
        // Registered in the order of the list.
        EXPECT_GT(descriptor->GetIndex(), previous) << test.name;
        previous = descriptor->GetIndex();
    }
}

TEST_F(ClassTest, UnregisteringDestroysTheClassOnceAndRunsTheHook) {
    // Clean-up of earlier tests also unregisters FBase and so raises the counter.
    FBase::ms_Exits = 0;
    FClass* base = FBase::StaticGetClass();
    // The index is taken now because base dangles once the class is unregistered; the table slot
    // must then read as null.
    int32_t index = base->GetIndex();
    FBase::StaticUnregisterClass();
    EXPECT_EQ(FBase::ms_pClass, nullptr);
    EXPECT_EQ(FObject::StaticGetObject(index), nullptr);
    EXPECT_EQ(FBase::ms_Exits, 1);
    // A second time only runs the hook.
    FBase::StaticUnregisterClass();
    EXPECT_EQ(FBase::ms_pClass, nullptr);
    EXPECT_EQ(FBase::ms_Exits, 2);
    // Registration afterwards starts afresh.
    FClass* again = FBase::StaticGetClass();
    EXPECT_EQ(again->GetInstanceCounter(), 1);
}

// The descriptor is an ordinary object of class FStruct, with no outer and no flags, and can be
// reached by its index.
TEST_F(ClassTest, RegisteredStructIsInTheTable) {
    FStruct* pair = FtRegisterStruct("FPair", 8, nullptr);
    ASSERT_NE(pair, nullptr);
    EXPECT_TRUE(pair->IsInstanceOf(FStruct::StaticGetClass()));
    EXPECT_STREQ(pair->GetName(), "FPair");
    EXPECT_EQ(pair->GetOuter(), nullptr);
    EXPECT_EQ(pair->GetFlags(), 0u);
    EXPECT_EQ(FObject::StaticGetObject(pair->GetIndex()), pair);
    // The object system ends it with the other descriptors.
}

}  // namespace classtest
