/*
 * Checks FObject from allocation to last release, using three small classes: FPart derives from
 * FEntity, and FLevel stands apart. An object is made in two steps, an allocation that fixes
 * class, outer, name, storage and flags, then a constructor that picks them up; Make does both in
 * one new-expression. The creator holds the first reference and releases it before the test ends.
 * In between, the tests look objects up by name, outer, class, storage and language, watch indices
 * being reused, and build paths, dumps and clones.
 */
#include "engine/core/object.h"
#include "engine/core/storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/map.h"
#include "engine/system/textdevice.h"
#include "objectsystem.h"

namespace objecttest {

// ms_Destroyed counts destructor runs over the whole program, so a test that reads it has to reset
// it first.
class FLevel : public FObject {
    FDECLARE_CLASS(FLevel, FObject)

public:
    FLevel() {}
    ~FLevel() override { ms_Destroyed++; }
    static int ms_Destroyed;
};
FIMPLEMENT_CLASS(FLevel, FObject)
int FLevel::ms_Destroyed = 0;

class FEntity : public FObject {
    FDECLARE_CLASS(FEntity, FObject)

public:
    FEntity() {}
};
FIMPLEMENT_CLASS(FEntity, FObject)

class FPart : public FEntity {
    FDECLARE_CLASS(FPart, FEntity)

public:
    FPart() {}
};
FIMPLEMENT_CLASS(FPart, FEntity)

class ObjectTest : public ObjectSystemTest {
protected:
    // Runs after each test, also after those that used only some of the classes. FPart goes before
    // its base FEntity.
    void UnregisterTestClasses() override {
        FPart::StaticUnregisterClass();
        FEntity::StaticUnregisterClass();
        FLevel::StaticUnregisterClass();
    }

    // The placement arguments reach the allocation, which records them before T's constructor
    // runs. A null name asks for an automatic one, and a null storage means none. The caller owns
    // the one reference of the result and must call Release.
    template <typename T>
    static T* Make(FObject* outer, const char* name, uint32_t flags = 0, const char* storage = nullptr) {
        return new (outer, FName(name), FName(storage), flags) T();
    }
};

TEST_F(ObjectTest, UnnamedObjectsAreNumberedPerClass) {
    FLevel* first = Make<FLevel>(nullptr, nullptr);
    FLevel* named = Make<FLevel>(nullptr, "Boss");
    FLevel* second = Make<FLevel>(nullptr, nullptr);
    EXPECT_STREQ(first->GetName(), "FLevel01");
    EXPECT_STREQ(named->GetName(), "Boss");
    // The named one advanced the counter as well.
    EXPECT_STREQ(second->GetName(), "FLevel03");
    // The counter holds the next number to give: three objects used 1 to 3, which leaves 4.
    EXPECT_EQ(FLevel::StaticGetClass()->GetInstanceCounter(), 4);
    first->Release();
    named->Release();
    second->Release();
}

TEST_F(ObjectTest, AutomaticNameSkipsNamesInUse) {
    // A live name anywhere in the name table counts, not only object names.
    FName taken("FLevel01");
    // Number 1 would give FLevel01, which taken keeps alive, so the object moves on to 2.
    FLevel* level = Make<FLevel>(nullptr, nullptr);
    EXPECT_STREQ(level->GetName(), "FLevel02");
    level->Release();
}

TEST_F(ObjectTest, AllocationGivesIdentityAndFillsMemory) {
    FEntity* outer = Make<FEntity>(nullptr, "Outer");
    FClass* levelClass = FLevel::StaticGetClass();
    void* memory =
        FObject::StaticAllocateObject(levelClass, outer, FName("Inner"), FName::NONE, 0x10 | FObject::FLAG_JOB_PENDING);
    ASSERT_NE(memory, nullptr);
    const unsigned char* bytes = static_cast<const unsigned char*>(memory);
    // Has to be read before the constructor writes its members. The whole class size is filled
    // with 0xFF, so a member the constructor leaves unset does not pass for zero.
    for (uint32_t i = 0; i < levelClass->GetSize(); i++) ASSERT_EQ(bytes[i], 0xFF) << i;

    // Runs the constructor in the reserved memory, where the object takes on the outer, name and
    // flags given to the allocation.
    levelClass->GetStaticConstructor()(memory);
    FObject* level = static_cast<FObject*>(memory);
    EXPECT_EQ(level->GetClass(), levelClass);
    EXPECT_EQ(level->GetOuter(), outer);
    EXPECT_STREQ(level->GetName(), "Inner");
    EXPECT_EQ(level->GetStorage(), FName::NONE);
    EXPECT_EQ(level->GetFlags(), 0x18u);
    EXPECT_EQ(level->GetLanguage(), 0);
    EXPECT_EQ(FObject::StaticGetObject(level->GetIndex()), level);
    level->Release();
    outer->Release();
}

TEST_F(ObjectTest, AnonymousObjectHasNoNameAndKeepsTheCounter) {
    int32_t counter = FLevel::StaticGetClass()->GetInstanceCounter();
    // For an anonymous object the name and the storage passed in are dropped: both read NONE, the
    // lookup by Ignored finds nothing, and no number is used up.
    FLevel* level = Make<FLevel>(nullptr, "Ignored", FObject::FLAG_ANONYMOUS, "Storage");
    EXPECT_EQ(level->GetName(), FName::NONE);
    EXPECT_EQ(level->GetStorage(), FName::NONE);
    EXPECT_EQ(level->GetFlags(), 0x5u);
    EXPECT_EQ(FLevel::StaticGetClass()->GetInstanceCounter(), counter);
    // The 0 lets derived classes match, where 1 demands the exact class; -1 looks in the current
    // language.
    EXPECT_EQ(FObject::StaticFindObject(FLevel::StaticGetClass(), nullptr, FName("Ignored"), FName::NONE, 0, -1),
              nullptr);
    level->Release();
}

TEST_F(ObjectTest, FreedIndicesAreReusedNewestFirst) {
    std::vector<FLevel*> levels;
    for (int i = 0; i < 10; i++) levels.push_back(Make<FLevel>(nullptr, nullptr));
    int32_t low = levels[5]->GetIndex();
    int32_t high = levels[9]->GetIndex();
    ASSERT_LT(low, high);
    // low is freed first and high second, so the newest freed index, high, comes back first.
    // Handing out the lowest free index would give the opposite result.
    levels[5]->Release();
    levels[9]->Release();
    EXPECT_EQ(FObject::StaticGetObject(low), nullptr);
    EXPECT_EQ(FObject::StaticGetObject(high), nullptr);

    levels[5] = Make<FLevel>(nullptr, nullptr);
    levels[9] = Make<FLevel>(nullptr, nullptr);
    EXPECT_EQ(levels[5]->GetIndex(), high);
    EXPECT_EQ(levels[9]->GetIndex(), low);
    for (FLevel* level : levels) level->Release();
}

TEST_F(ObjectTest, LastReleaseDestroysAndUnregisters) {
    FLevel::ms_Destroyed = 0;
    FLevel* level = Make<FLevel>(nullptr, "Short");
    int32_t index = level->GetIndex();
    // The count goes from 1 to 2 and back to 1, so the object must survive the first Release and
    // still be found.
    level->AddRef();
    level->Release();
    EXPECT_EQ(FLevel::ms_Destroyed, 0);
    EXPECT_EQ(FObject::StaticFindObject(FLevel::StaticGetClass(), nullptr, FName("Short"), FName::NONE, 1, -1), level);
    level->Release();
    EXPECT_EQ(FLevel::ms_Destroyed, 1);
    EXPECT_EQ(FObject::StaticGetObject(index), nullptr);
    EXPECT_EQ(FObject::StaticFindObject(FLevel::StaticGetClass(), nullptr, FName("Short"), FName::NONE, 1, -1),
              nullptr);
}

TEST_F(ObjectTest, LookupPrefersTheCurrentLanguageThenTheFirstNeutral) {
    struct Case {
        const char* what;
        std::vector<int32_t> languages;  // of the objects, in creation order
        int32_t lookup;
        int expected;  // position in languages, -1 for none
    };
    // With 9 as the current language, a lookup of -1 takes an object of language 9 wherever it
    // stands, else the first of language 0, else nothing. A lookup that names a language, such as
    // 7, does not fall back: {0, 9} gives no match.
    const Case cases[] = {
        {"current after neutral", {0, 9}, -1, 1},
        {"current before neutral", {9, 0}, -1, 0},
        {"other language and neutral", {7, 0}, -1, 1},
        {"other language only", {7}, -1, -1},
        {"two neutral: the first", {0, 0}, -1, 0},
        {"exact language", {0, 7, 9}, 7, 1},
        {"exact language absent", {0, 9}, 7, -1},
    };
    FObject::StaticSetLanguage(9);
    for (const Case& test : cases) {
        std::vector<FLevel*> levels;
        for (int32_t language : test.languages) {
            levels.push_back(Make<FLevel>(nullptr, "Text"));
            // Name, class and outer are the same throughout, so the language alone decides.
            levels.back()->SetLanguage(language);
        }
        FObject* found =
            FObject::StaticFindObject(FLevel::StaticGetClass(), nullptr, FName("Text"), FName::NONE, 1, test.lookup);
        EXPECT_EQ(found, test.expected < 0 ? nullptr : levels[test.expected]) << test.what;
        // Objects left over would match in the next case.
        for (FLevel* level : levels) level->Release();
    }
}

TEST_F(ObjectTest, LookupMatchesOuterClassAndStorage) {
    FLevel* level = Make<FLevel>(nullptr, "Level");
    FPart* inner = Make<FPart>(level, "Door", 0, "Doors");
    FName door("Door");
    FClass* entityClass = FEntity::StaticGetClass();

    // Outer null finds top-level objects only.
    EXPECT_EQ(FObject::StaticFindObject(entityClass, nullptr, door, FName::NONE, 0, -1), nullptr);
    // inner is an FPart, so it passes for the wanted FEntity only because derived classes are let
    // in; with 1 below, the same lookup fails.
    EXPECT_EQ(FObject::StaticFindObject(entityClass, level, door, FName::NONE, 0, -1), inner);
    // Exact class, or derived.
    EXPECT_EQ(FObject::StaticFindObject(entityClass, level, door, FName::NONE, 1, -1), nullptr);
    EXPECT_EQ(FObject::StaticFindObject(FPart::StaticGetClass(), level, door, FName::NONE, 1, -1), inner);
    EXPECT_EQ(FObject::StaticFindObject(FLevel::StaticGetClass(), level, door, FName::NONE, 0, -1), nullptr);
    // The storage name filters unless it is NONE.
    EXPECT_STREQ(inner->GetStorage(), "Doors");
    EXPECT_EQ(FObject::StaticFindObject(entityClass, level, door, FName("Doors"), 0, -1), inner);
    EXPECT_EQ(FObject::StaticFindObject(entityClass, level, door, FName("Windows"), 0, -1), nullptr);
    EXPECT_EQ(FObject::StaticFindObject(entityClass, level, FName::NONE, FName::NONE, 0, -1), nullptr);

    FPart* top = Make<FPart>(nullptr, "Door");
    // The same lookup returned null above, when the only Door had level as its outer.
    EXPECT_EQ(FObject::StaticFindObject(entityClass, nullptr, door, FName::NONE, 0, -1), top);
    top->Release();
    inner->Release();
    level->Release();
}

TEST_F(ObjectTest, ABucketKeepsItsOtherObjectsWhicheverOneLeaves) {
    // Objects of one name share a bucket; each has its own outer to be told apart.
    std::vector<FLevel*> levels;
    for (const char* name : {"L0", "L1", "L2", "L3"}) levels.push_back(Make<FLevel>(nullptr, name));
    FClass* entityClass = FEntity::StaticGetClass();
    const FName door("Door");
    // Each of the four doors leaves first in one of these orders, so whichever way the chain runs,
    // its head, its middle and its tail are each unlinked from a full chain.
    const std::vector<int> orders[] = {{3, 0, 2, 1}, {0, 1, 2, 3}, {1, 2, 3, 0}, {2, 3, 1, 0}};
    for (const std::vector<int>& order : orders) {
        std::vector<FEntity*> doors;
        for (FLevel* level : levels) doors.push_back(Make<FEntity>(level, "Door"));
        std::vector<bool> gone(4, false);
        for (int leaving : order) {
            doors[leaving]->Release();
            gone[leaving] = true;
            // The freed slot goes to an object of another name at once.
            FEntity* other = Make<FEntity>(nullptr, "Window");
            // A link still leading to the freed slot would now reach the Window object, or cut off
            // the doors that stand behind it.
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(FObject::StaticFindObject(entityClass, levels[i], door, FName::NONE, 0, -1),
                          gone[i] ? nullptr : doors[i])
                    << "door " << i << " after door " << leaving << " left";
            }
            EXPECT_EQ(FObject::StaticFindObject(entityClass, nullptr, FName("Window"), FName::NONE, 0, -1), other);
            other->Release();
        }
    }
    for (FLevel* level : levels) level->Release();
}

TEST_F(ObjectTest, KindAndInstanceTests) {
    FPart* part = Make<FPart>(nullptr, nullptr);
    // IsInstanceOf wants the exact class; IsKindOf also accepts a base, up to FObject.
    EXPECT_TRUE(part->IsInstanceOf(FPart::StaticGetClass()));
    EXPECT_FALSE(part->IsInstanceOf(FEntity::StaticGetClass()));
    EXPECT_TRUE(part->IsKindOf(FPart::StaticGetClass()));
    EXPECT_TRUE(part->IsKindOf(FEntity::StaticGetClass()));
    EXPECT_TRUE(part->IsKindOf(FObject::StaticGetClass()));
    EXPECT_FALSE(part->IsKindOf(FLevel::StaticGetClass()));
    part->Release();
}

TEST_F(ObjectTest, ObjectPathJoinsTheOuters) {
    FLevel* a = Make<FLevel>(nullptr, "A");
    FEntity* b = Make<FEntity>(a, "B");
    FPart* c = Make<FPart>(b, "C");
    FPart* anonymous = Make<FPart>(c, nullptr, FObject::FLAG_ANONYMOUS);
    EXPECT_STREQ(a->GetObjectPath(), "A");
    EXPECT_STREQ(b->GetObjectPath(), "A.B");
    EXPECT_STREQ(c->GetObjectPath(), "A.B.C");
    // An object without a name still takes its place in the path, with the text of NONE.
    EXPECT_STREQ(anonymous->GetObjectPath(), "A.B.C.<unnamed>");
    anonymous->Release();
    c->Release();
    b->Release();
    a->Release();
}

TEST_F(ObjectTest, ObjectPathLongerThan1023IsRefused) {
    // 16 names of 63 characters and 15 dots make 1023 characters; one more name is too many.
    std::vector<FEntity*> chain;
    FObject* outer = nullptr;
    for (int i = 0; i < 17; i++) {
        std::string name(63, static_cast<char>('a' + i));
        chain.push_back(Make<FEntity>(outer, name.c_str()));
        outer = chain.back();
    }
    FObject::Path fits = chain[15]->GetObjectPath();
    EXPECT_EQ(strlen(fits), 1023u);
    EXPECT_EQ(std::string(fits.Text, 63), std::string(63, 'a'));
    EXPECT_EQ(fits.Text[63], '.');
    // A path that is too long comes back empty, not cut short.
    EXPECT_STREQ(chain[16]->GetObjectPath(), "");
    // Runs from 16 down to 0: the condition compares before it decrements, so the unsigned i is
    // not used after it wraps. The innermost object goes first.
    for (size_t i = chain.size(); i-- > 0;) chain[i]->Release();
}

TEST_F(ObjectTest, ObjectPathIsSafeOnTwoThreads) {
    FLevel* left = Make<FLevel>(nullptr, "Left");
    FEntity* leftChild = Make<FEntity>(left, "LeftChild");
    FLevel* right = Make<FLevel>(nullptr, "Right");
    FEntity* rightChild = Make<FEntity>(right, "RightChildWithALongerName");
    auto walk = [](FObject* object, const char* expected, int* mismatches) {
        for (int i = 0; i < 2000; i++) {
            // Both threads build paths at once. If they shared one buffer, a thread would at times
            // read the other's text, and the different lengths make a mixture show as well.
            if (strcmp(object->GetObjectPath(), expected) != 0) (*mismatches)++;
        }
    };
    int leftMismatches = 0;
    int rightMismatches = 0;
    std::thread a(walk, leftChild, "Left.LeftChild", &leftMismatches);
    std::thread b(walk, rightChild, "Right.RightChildWithALongerName", &rightMismatches);
    a.join();
    b.join();
    EXPECT_EQ(leftMismatches, 0);
    EXPECT_EQ(rightMismatches, 0);
    rightChild->Release();
    right->Release();
    leftChild->Release();
    left->Release();
}

TEST_F(ObjectTest, ConstructsByClassFoundByName) {
    // Called for its effect: it makes sure the class is registered before the lookup by its name.
    FLevel::StaticGetClass();
    // A class is itself an object, of class FClass, without an outer and named after the C++
    // class.
    FObject* found =
        FObject::StaticFindObject(FClass::StaticGetClass(), nullptr, FName("FLevel"), FName::NONE, 1, -1);
    ASSERT_EQ(found, FLevel::StaticGetClass());
    FObject* level =
        FObject::StaticConstructObject(static_cast<FClass*>(found), nullptr, FName("Built"), FName::NONE, 0);
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->IsInstanceOf(FLevel::StaticGetClass()));
    EXPECT_STREQ(level->GetName(), "Built");
    level->Release();
}

// Keeps every text it is given.
class CaptureDevice : public FTextDevice {
public:
    // Appends, so it makes no difference whether Dump writes its line in one call or in several.
    void Serialize(FORMAT, const wchar_t* text) override { m_Text += text; }
    std::wstring m_Text;
};

TEST_F(ObjectTest, DumpWritesNameAndClass) {
    FLevel* level = Make<FLevel>(nullptr, "Castle");
    CaptureDevice device;
    level->Dump(&device);
    EXPECT_EQ(device.m_Text, L"Castle [FLevel]\n");
    level->Dump(nullptr);
    level->Release();
}

TEST_F(ObjectTest, AllocationsAwaitTheirConstructorsInAnyOrder) {
    // A new-expression may allocate further objects while it evaluates its arguments.
    FClass* levelClass = FLevel::StaticGetClass();
    // Two allocations are pending at once, and the constructors below run in allocation order, not
    // nested. Each has to find the identity kept for its own memory; a single record of the latest
    // allocation would give outer the name Inner and the flags 0x10.
    void* outer = FObject::StaticAllocateObject(levelClass, nullptr, FName("Outer"), FName::NONE, 0);
    void* inner = FObject::StaticAllocateObject(levelClass, nullptr, FName("Inner"), FName::NONE, 0x10);
    levelClass->GetStaticConstructor()(outer);
    levelClass->GetStaticConstructor()(inner);
    EXPECT_STREQ(static_cast<FObject*>(outer)->GetName(), "Outer");
    EXPECT_EQ(static_cast<FObject*>(outer)->GetFlags(), 0u);
    EXPECT_STREQ(static_cast<FObject*>(inner)->GetName(), "Inner");
    EXPECT_EQ(static_cast<FObject*>(inner)->GetFlags(), 0x10u);
    static_cast<FObject*>(inner)->Release();
    static_cast<FObject*>(outer)->Release();
}

TEST_F(ObjectTest, ObjectsAreMapKeysByIndex) {
    FLevel* a = Make<FLevel>(nullptr, nullptr);
    FEntity* b = Make<FEntity>(nullptr, nullptr);
    FTMap<FObject*, int> map;
    map.Insert(a, 1);
    map.Insert(b, 2);
    // The map hashes an object by its index. A null key can be looked up too and is simply not
    // found.
    EXPECT_EQ(FtGetMapHash(a), static_cast<uint32_t>(a->GetIndex()));
    ASSERT_TRUE(map.Find(b).IsValid());
    EXPECT_EQ(map.Find(b)->Value, 2);
    EXPECT_EQ(map.Find(a)->Value, 1);
    EXPECT_FALSE(map.Find(nullptr).IsValid());
    b->Release();
    a->Release();
}

TEST_F(ObjectTest, AllocationWithoutClassFails) {
    EXPECT_EQ(FObject::StaticAllocateObject(nullptr, nullptr, FName("X"), FName::NONE, 0), nullptr);
    EXPECT_EQ(FObject::StaticConstructObject(nullptr, nullptr, FName("X"), FName::NONE, 0), nullptr);
}

}  // namespace objecttest

namespace objecttest {

TEST_F(ObjectTest, CloneIsANewObjectOfTheClassWithTheSourceState) {
    FLevel* outer = Make<FLevel>(nullptr, "Outer");
    FPart* source = Make<FPart>(outer, "Source", 0x20);
    source->SetLanguage(9);
    // Name, storage, outer and flags come from the call, so the copy stands at top level although
    // source lies inside outer.
    FObject* copy = source->Clone(FName("Copy"), FName("Store"), nullptr, 0x10, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->GetClass(), FPart::StaticGetClass());
    EXPECT_EQ(copy->GetOuter(), nullptr);
    EXPECT_EQ(copy->GetStorage(), FName("Store"));
    EXPECT_EQ(copy->GetLanguage(), 9);  // the serialised state comes along
    EXPECT_EQ(copy->GetFlags(), 0x10u);  // the flags given to Clone, not the source's
    EXPECT_EQ(copy->GetRefCount(), 1);
    // Asks for language 9, which the copy took over from the source; a lookup in another language
    // would miss it.
    EXPECT_EQ(FObject::StaticFindObject(FPart::StaticGetClass(), nullptr, FName("Copy"), FName::NONE, 1, 9), copy);
    copy->Release();
    source->Release();
    outer->Release();
}

}  // namespace objecttest

namespace objecttest {

TEST_F(ObjectTest, AnUnknownStorageNameBringsAnEmptyStorage) {
    EXPECT_EQ(FStorage::StaticFindStorage(FName("Workshop")), nullptr);
    // Creating the object is what brings the storage into being.
    FLevel* level = Make<FLevel>(nullptr, "Bench", 0, "Workshop");
    FStorage* storage = FStorage::StaticFindStorage(FName("Workshop"));
    ASSERT_NE(storage, nullptr);
    // The object carries the storage's name but does not count as one of its objects.
    EXPECT_EQ(storage->GetObjectCount(), 0);
    level->PropertyChanged(nullptr);
    EXPECT_NE(storage->GetStorageFlags() & FStorage::FLAG_CHANGED, 0u);
    // A second object of the storage finds it and makes no other.
    FLevel* other = Make<FLevel>(nullptr, "Shelf", 0, "Workshop");
    EXPECT_EQ(FStorage::StaticFindStorage(FName("Workshop")), storage);
    other->Release();
    level->Release();
}

}  // namespace objecttest
