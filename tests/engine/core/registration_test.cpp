/*
 * Starts and stops the object system and checks which classes are registered, in what order, and
 * what is left afterwards. FName starts before FObject and exits after it in each test, as objects
 * carry names. Classes are themselves objects in the global object table, so RegisteredClasses
 * finds them by walking that table, and their table indices show the order of registration. The
 * family tests add their own register and unregister callbacks, which record each call in the
 * shared g_FamilyCalls list.
 */
#include "engine/core/registration.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/field.h"
#include "engine/core/property.h"
#include "engine/core/struct.h"
#include "engine/system/workingthread.h"

namespace registrationtest {

// Names of the class objects in the object table.
std::set<std::string> RegisteredClasses() {
    std::set<std::string> names;
    FClass* classClass = FClass::ms_pClass;
    // A table slot may be empty, so each one is checked before use. With no FClass class object
    // there is nothing to compare against, and the result is an empty set.
    for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
        FObject* object = FObject::StaticGetObject(i);
        if (object && classClass && object->IsInstanceOf(classClass)) names.insert(static_cast<const char*>(object->GetName()));
    }
    return names;
}

TEST(Registration, StartRegistersTheObjectModelAndTheCoreFamilyInOrder) {
    FName::StaticInit();
    FObject::StaticInit();
    std::set<std::string> registered = RegisteredClasses();
    for (const char* name : {"FObject", "FField", "FStruct", "FClass", "FEvent", "FProperty", "FWorkingThread"})
        EXPECT_EQ(registered.count(name), 1u) << name;
    // Every registered class is a real class that can build its objects.
    FClass* classClass = FClass::ms_pClass;
    for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
        FObject* object = FObject::StaticGetObject(i);
        if (object && object->IsInstanceOf(classClass)) {
            // The cast is valid only because IsInstanceOf has just shown that the object is a
            // class.
            EXPECT_NE(static_cast<FClass*>(object)->GetStaticConstructor(), nullptr)
                << static_cast<const char*>(object->GetName());
        }
    }
    // The core family in its order, after the classes of the object model.
    EXPECT_LT(FClass::ms_pClass->GetIndex(), FEvent::ms_pClass->GetIndex());
    // Together with the check before it this gives FClass < FEvent < FWorkingThread by table
    // index, so the object model comes before the core family and FEvent before FWorkingThread.
    EXPECT_LT(FEvent::ms_pClass->GetIndex(), FWorkingThread::ms_pClass->GetIndex());
    FObject::StaticExit();
    FName::StaticExit();
}

TEST(Registration, CoreFamilyIsRegisteredInItsWholeOrder) {
    // The core family as the engine lists it, after FObject.
    const std::vector<std::string> expected = {
        "FBlob", "FCodec", "FCodecRaw", "FCodecZip", "FExport", "FExportCode", "FExportObject", "FField", "FEvent",
        "FProperty", "FArrayProperty", "FBoolProperty", "FColorProperty", "FEnumProperty", "FFloatProperty",
        "FIntProperty", "FInt64Property", "FNameProperty", "FObjectProperty", "FQuaternionProperty",
        "FStringProperty", "FStructProperty", "FTimeProperty", "FStruct", "FClass", "FImport", "FImportBlob",
        "FImportCode", "FImportText", "FLocalization", "FMutable", "FMutator", "FController", "FKeyController",
        "FFloatController", "FMatrix4Controller", "FQuaternionController", "FVector3Controller",
        "FVector4Controller", "FWaveFuncController", "FWire", "FObjectLoader", "FResource", "FCode", "FProgram",
        "FStorage", "FStyle", "FText", "FWorkingThread", "FUser", "FUserManager"};
    // Fatal on purpose: the loop below indexes kCoreClasses by the 51 expected names and would
    // read past a shorter list.
    ASSERT_EQ(kCoreClassCount, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(kCoreClasses[i].Name, expected[i]) << i;

    FName::StaticInit();
    FObject::StaticInit();
    // Start-up registers the family through this list: each entry is the class of its name.
    for (int i = 0; i < kCoreClassCount; i++) {
        // GetClass is called only after the start, because the class pointers are null outside a
        // running object system, as the next test checks.
        FClass* objectClass = kCoreClasses[i].GetClass();
        ASSERT_NE(objectClass, nullptr) << kCoreClasses[i].Name;
        EXPECT_STREQ(objectClass->GetName(), kCoreClasses[i].Name);
    }
    FObject::StaticExit();
    FName::StaticExit();
}

TEST(Registration, EndLeavesNoClassAndNoObject) {
    // The second run shows that the exit left a state from which the system can start again. The
    // run number in each message tells a first exit that leaves something behind from a failed
    // restart.
    for (int run = 0; run < 2; run++) {
        FName::StaticInit();
        FObject::StaticInit();
        EXPECT_GT(FObject::StaticGetObjectTableSize(), 0);
        FObject::StaticExit();
        EXPECT_EQ(FObject::StaticGetObjectTableSize(), 0) << run;
        EXPECT_EQ(FObject::ms_pClass, nullptr) << run;
        EXPECT_EQ(FField::ms_pClass, nullptr) << run;
        EXPECT_EQ(FStruct::ms_pClass, nullptr) << run;
        EXPECT_EQ(FClass::ms_pClass, nullptr) << run;
        EXPECT_EQ(FEvent::ms_pClass, nullptr) << run;
        EXPECT_EQ(FProperty::ms_pClass, nullptr) << run;
        EXPECT_EQ(FWorkingThread::ms_pClass, nullptr) << run;
        FName::StaticExit();
        EXPECT_EQ(FName::StaticGetTableSize(), 0) << run;
    }
}

// Families above the core that note when they are registered and unregistered.
std::vector<std::string> g_FamilyCalls;
// The sign gives the direction and the letter the family, so one list of strings shows both the
// calls made and their order.
void RegisterA() { g_FamilyCalls.push_back("+a"); }
void UnregisterA() { g_FamilyCalls.push_back("-a"); }
void RegisterB() { g_FamilyCalls.push_back("+b"); }
void UnregisterB() { g_FamilyCalls.push_back("-b"); }

TEST(Registration, FamiliesRegisterInTheGivenOrderAndUnregisterInReverse) {
    const FClassFamily families[] = {{"a", RegisterA, UnregisterA}, {"b", RegisterB, UnregisterB}};
    g_FamilyCalls.clear();
    FName::StaticInit();
    FtSetClassFamilies(families, 2);
    // The start takes up the two families set just before it. The list set below while the system
    // runs holds only "b", yet the exit must still unregister both: "+a", "+b", "-b", "-a".
    FObject::StaticInit();
    // A new list while the object system runs applies to the next start only.
    FtSetClassFamilies(families + 1, 1);
    EXPECT_EQ(g_FamilyCalls, (std::vector<std::string>{"+a", "+b"}));
    FObject::StaticExit();
    EXPECT_EQ(g_FamilyCalls, (std::vector<std::string>{"+a", "+b", "-b", "-a"}));

    g_FamilyCalls.clear();
    // FName stays up across this restart. The list set during the previous run now applies, so
    // only "+b" and "-b" are noted.
    FObject::StaticInit();
    FObject::StaticExit();
    EXPECT_EQ(g_FamilyCalls, (std::vector<std::string>{"+b", "-b"}));

    // Without a list only the core family is registered.
    g_FamilyCalls.clear();
    // A null list with count 0 replaces the earlier one. Without this call the one-family list
    // would still apply to the next start.
    FtSetClassFamilies(nullptr, 0);
    FObject::StaticInit();
    FObject::StaticExit();
    EXPECT_TRUE(g_FamilyCalls.empty());
    FName::StaticExit();
}

}  // namespace registrationtest
