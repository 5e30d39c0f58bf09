/*
 * Exercises mutables, objects that hold a list of property and mutator pairs, and FWire, a mutator
 * that copies from a source object. SetMutator adds, replaces or removes a pair; Mutate then lets
 * the mutators write into the object's members through their properties. The fixture looks up the
 * properties of FTestMutable, and the tests compare list order and reference counts around the
 * calls. The last tests put lists and wires through memory archives, either saved by the objects
 * themselves or built byte by byte with ByteStream, to see both the round trip in two byte orders
 * and the result of broken input.
 */
#include "engine/core/mutable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/floatproperty.h"
#include "engine/core/intproperty.h"
#include "engine/core/memarchive.h"
#include "engine/core/mutator.h"
#include "engine/core/objectarchive.h"
#include "engine/core/objectproperty.h"
#include "engine/core/struct.h"
#include "engine/core/wire.h"
#include "objectsystem.h"

namespace mutabletest {

// A mutable with members of three kinds.
class FTestMutable : public FMutable {
    FDECLARE_CLASS(FTestMutable, FMutable)

public:
    FTestMutable() : m_Count(0), m_Speed(0.0f), m_Other(0.0f), m_pTarget(nullptr) {}
    ~FTestMutable() override { FtSafeRelease(m_pTarget); }
    // Registers the members as property objects under the class, with their offsets, so a property
    // can reach the member in an instance it is given. Member() finds them again by these names,
    // and hand-made streams refer to them the same way.
    static void StaticInitClass() {
        new (ms_pClass, FName("Count"), FName::NONE, 0)
            FIntProperty(FPROPERTY_OFFSET(FTestMutable, m_Count), FName::NONE, 0u);
        new (ms_pClass, FName("Speed"), FName::NONE, 0)
            FFloatProperty(FPROPERTY_OFFSET(FTestMutable, m_Speed), FName::NONE, 0u);
        new (ms_pClass, FName("Other"), FName::NONE, 0)
            FFloatProperty(FPROPERTY_OFFSET(FTestMutable, m_Other), FName::NONE, 0u);
        new (ms_pClass, FName("Target"), FName::NONE, 0) FObjectProperty(
            FPROPERTY_OFFSET(FTestMutable, m_pTarget), FName::NONE, FObject::StaticGetClass(), 0u);
    }
    int32_t m_Count;
    float m_Speed;
    float m_Other;
    FObject* m_pTarget;
};
FIMPLEMENT_CLASS(FTestMutable, FMutable)

class FTestDerived : public FTestMutable {
    FDECLARE_CLASS(FTestDerived, FTestMutable)

public:
    FTestDerived() {}
};
FIMPLEMENT_CLASS(FTestDerived, FTestMutable)

// A class that is no mutable, with a float member of the same name.
class FUnrelated : public FObject {
    FDECLARE_CLASS(FUnrelated, FObject)

public:
    FUnrelated() : m_Speed(0.0f) {}
    // The name Speed also exists in FTestMutable, so a check by name alone would let this member
    // pass; the refusal tests rely on that.
    static void StaticInitClass() {
        new (ms_pClass, FName("Speed"), FName::NONE, 0)
            FFloatProperty(FPROPERTY_OFFSET(FUnrelated, m_Speed), FName::NONE, 0u);
    }
    float m_Speed;
};
FIMPLEMENT_CLASS(FUnrelated, FObject)

// Writes its value into a float member and counts its calls; the value is
// its serialised state.
class FTestMutator : public FMutator {
    FDECLARE_CLASS(FTestMutator, FMutator)

public:
    FTestMutator() : m_Value(0.0f), m_Calls(0) {}
    // Copies the four bytes of a float to the property's address without asking for the property's
    // kind. Tests that run it therefore pair it with float members; RemovingAnEntryClosesTheGap
    // also sets it on the pointer member Target, but never calls Mutate.
    int32_t Mutate(FObject* target, FProperty* property, float time) override {
        m_Calls++;
        m_LastTime = time;
        memcpy(property->GetValueAddress(target), &m_Value, sizeof(m_Value));
        return 1;
    }
    void Serialize(FArchive& archive) override {
        FMutator::Serialize(archive);
        if (archive.IsLoading()) archive >> m_Value;
        if (archive.IsStoring()) archive << m_Value;
    }
    float m_Value;
    int m_Calls;
    float m_LastTime = 0.0f;
};
FIMPLEMENT_CLASS(FTestMutator, FMutator)

using Bytes = std::vector<uint8_t>;

// Hand-made archive bytes, big-endian unless little is set.
struct ByteStream {
    bool Little = false;
    Bytes Data;

    // The cast to unsigned makes the shifts well defined for negative values: -1 becomes four 0xFF
    // bytes. For 2 the big-endian shifts 24, 16, 8, 0 push 0, 0, 0, 2, while the little-endian
    // ones push 2, 0, 0, 0.
    ByteStream& I32(int32_t value) {
        uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; i++) {
            int shift = Little ? 8 * i : 24 - 8 * i;
            Data.push_back(static_cast<uint8_t>(v >> shift));
        }
        return *this;
    }
    // A name is its length followed by the characters without a terminator, so Speed takes 4 + 5 =
    // 9 bytes; null text becomes the length -1 alone.
    ByteStream& Name(const char* text) {
        if (!text) return I32(-1);
        I32(static_cast<int32_t>(strlen(text)));
        Data.insert(Data.end(), text, text + strlen(text));
        return *this;
    }
    // A null object reference of the memory archives.
    ByteStream& NullObject() {
        Data.insert(Data.end(), sizeof(void*), 0);
        return *this;
    }
    // The object part: language 0, flags 0.
    ByteStream& ObjectPart() { return I32(0).I32(0); }
};

// Opens archive for loading over the bytes.
void LoadBytes(FMemArchive& archive, const Bytes& bytes) {
    // The bytes go in through a saving pass; Close keeps them and rewinds to the start. Opening
    // without FLAG_SWAP means that counts and lengths must be big-endian, which ByteStream writes
    // by default.
    archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
    // An empty vector may return null from data(), so nothing is written then.
    if (!bytes.empty()) archive.Write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
}

class MutableTest : public ObjectSystemTest {
protected:
    void SetUp() override {
        ObjectSystemTest::SetUp();
        m_pMutable = New<FTestMutable>();
        m_pCount = Member(FTestMutable::StaticGetClass(), "Count");
        m_pSpeed = Member(FTestMutable::StaticGetClass(), "Speed");
        m_pOther = Member(FTestMutable::StaticGetClass(), "Other");
        m_pTarget = Member(FTestMutable::StaticGetClass(), "Target");
    }
    void TearDown() override {
        FtSafeRelease(m_pMutable);
        ObjectSystemTest::TearDown();
    }
    void UnregisterTestClasses() override {
        FTestDerived::StaticUnregisterClass();
        FTestMutable::StaticUnregisterClass();
        FUnrelated::StaticUnregisterClass();
        FTestMutator::StaticUnregisterClass();
    }

    template <typename T>
    static T* New(const char* name = nullptr) {
        // The object starts with one reference, which belongs to the caller. Its storage is NONE,
        // which decides in the archive tests whether its state is written or just its address.
        return new (nullptr, name ? FName(name) : FName::NONE, FName::NONE, 0) T();
    }
    static FTestMutator* NewMutator(float value) {
        FTestMutator* mutator = New<FTestMutator>();
        mutator->m_Value = value;
        return mutator;
    }
    static FProperty* Member(FObject* owner, const char* name) {
        return static_cast<FProperty*>(FObject::StaticFindObject(FProperty::StaticGetClass(), owner, FName(name),
                                                                 FName::NONE, 0, -1));
    }
    // A wire built through its archive form.
    static FWire* NewWire(FObject* source, const char* member) {
        // Source and member name come in through Serialize, so the stream must have the order the
        // wire reads: two zeros for the object part, the source, then the name. The wire ends up
        // with its own reference to the source, and NONE as the name stands for the source object
        // itself.
        FWire* wire = New<FWire>();
        FObjectArchive archive;
        archive.Open(FArchive::FLAG_SAVING);
        int32_t zero = 0;
        archive << zero << zero;
        archive.WriteObject(source);
        archive.WriteName(member ? FName(member) : FName::NONE);
        archive.Close();
        archive.Open(FArchive::FLAG_LOADING);
        wire->Serialize(archive);
        archive.Close();
        return wire;
    }
    // Copies the list's pointers in order without counting them, so a whole list can be compared
    // in one EXPECT_EQ.
    std::vector<FProperty*> Properties() const {
        std::vector<FProperty*> properties;
        for (int i = 0; i < m_pMutable->GetMutators().GetCount(); i++)
            properties.push_back(m_pMutable->GetMutators()[i].pProperty);
        return properties;
    }
    std::vector<FMutator*> Mutators() const {
        std::vector<FMutator*> mutators;
        for (int i = 0; i < m_pMutable->GetMutators().GetCount(); i++)
            mutators.push_back(m_pMutable->GetMutators()[i].pMutator);
        return mutators;
    }

    FTestMutable* m_pMutable = nullptr;
    FProperty* m_pCount = nullptr;
    FProperty* m_pSpeed = nullptr;
    FProperty* m_pOther = nullptr;
    FProperty* m_pTarget = nullptr;
};

TEST_F(MutableTest, SetMutatorRefusesMembersOfOtherClasses) {
    FTestMutator* mutator = NewMutator(1.0f);
    FProperty* foreign = Member(FUnrelated::StaticGetClass(), "Speed");
    FObject* vector = FObject::StaticFindObject(FStruct::StaticGetClass(), nullptr, FName("FVector3"), FName::NONE, 1, -1);
    FProperty* structMember = Member(vector, "x");
    ASSERT_TRUE(foreign && structMember);

    // The first two are real properties of other owners, the third is none at all; the mutator's
    // count of 1 afterwards shows that a refusal keeps no reference.
    EXPECT_FALSE(m_pMutable->SetMutator(foreign, mutator));
    EXPECT_FALSE(m_pMutable->SetMutator(structMember, mutator));
    EXPECT_FALSE(m_pMutable->SetMutator(nullptr, mutator));
    EXPECT_EQ(m_pMutable->GetMutators().GetCount(), 0);
    EXPECT_EQ(mutator->GetRefCount(), 1);
    mutator->Release();
}

TEST_F(MutableTest, ReplacingAMutatorKeepsTheEntryInPlace) {
    FTestMutator* first = NewMutator(1.0f);
    FTestMutator* second = NewMutator(2.0f);
    FTestMutator* third = NewMutator(3.0f);
    int32_t speedRefs = m_pSpeed->GetRefCount();

    EXPECT_TRUE(m_pMutable->SetMutator(m_pSpeed, first));
    EXPECT_TRUE(m_pMutable->SetMutator(m_pOther, second));
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(m_pSpeed->GetRefCount(), speedRefs + 1);

    // The third mutator takes over slot 0: first drops from 2 to 1, while the property keeps the
    // single reference of its entry.
    EXPECT_TRUE(m_pMutable->SetMutator(m_pSpeed, third));
    EXPECT_EQ(Properties(), (std::vector<FProperty*>{m_pSpeed, m_pOther}));
    EXPECT_EQ(Mutators(), (std::vector<FMutator*>{third, second}));
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(m_pSpeed->GetRefCount(), speedRefs + 1);

    // An entry given the mutator it holds keeps it alive, even as its only holder.
    third->Release();
    // The list's reference is the only one left. Releasing the old mutator before counting the new
    // one would destroy it, as both are the same object.
    EXPECT_TRUE(m_pMutable->SetMutator(m_pSpeed, third));
    EXPECT_EQ(third->GetRefCount(), 1);
    EXPECT_EQ(Mutators(), (std::vector<FMutator*>{third, second}));

    first->Release();
    second->Release();
}

TEST_F(MutableTest, RemovingAnEntryClosesTheGap) {
    FTestMutator* mutator = NewMutator(1.0f);
    int32_t otherRefs = m_pOther->GetRefCount();
    m_pMutable->SetMutator(m_pSpeed, mutator);
    m_pMutable->SetMutator(m_pOther, mutator);
    m_pMutable->SetMutator(m_pTarget, mutator);

    EXPECT_TRUE(m_pMutable->SetMutator(m_pOther, nullptr));
    EXPECT_EQ(Properties(), (std::vector<FProperty*>{m_pSpeed, m_pTarget}));
    EXPECT_EQ(m_pOther->GetRefCount(), otherRefs);
    EXPECT_EQ(mutator->GetRefCount(), 3);

    // Removing what has no entry is accepted and changes nothing.
    EXPECT_TRUE(m_pMutable->SetMutator(m_pCount, nullptr));
    EXPECT_EQ(Properties(), (std::vector<FProperty*>{m_pSpeed, m_pTarget}));
    mutator->Release();
}

TEST_F(MutableTest, MutateLetsEveryMutatorWriteInListOrder) {
    m_pMutable->Mutate(1.0f);  // an empty list does nothing

    FTestMutator* speed = NewMutator(4.5f);
    FTestMutator* other = NewMutator(-2.0f);
    m_pMutable->SetMutator(m_pSpeed, speed);
    m_pMutable->SetMutator(m_pOther, other);
    m_pMutable->Mutate(0.25f);

    EXPECT_EQ(m_pMutable->m_Speed, 4.5f);
    EXPECT_EQ(m_pMutable->m_Other, -2.0f);
    EXPECT_EQ(speed->m_Calls, 1);
    EXPECT_EQ(speed->m_LastTime, 0.25f);
    speed->Release();
    other->Release();
}

TEST_F(MutableTest, SubclassesAcceptMembersOfTheirBases) {
    FTestDerived* derived = New<FTestDerived>();
    FTestMutator* mutator = NewMutator(6.0f);
    // The property was looked up in the base class, and its offset also fits the derived object,
    // so the check has to accept members of base classes as well as those of the object's own
    // class.
    EXPECT_TRUE(derived->SetMutator(m_pSpeed, mutator));
    derived->Mutate(0.0f);
    EXPECT_EQ(derived->m_Speed, 6.0f);
    mutator->Release();
    derived->Release();
}

// A wire writes only between members of the same kind.
TEST_F(MutableTest, WireCopiesBetweenMembersOfTheSameKind) {
    FTestMutable* source = New<FTestMutable>();
    source->m_Speed = 2.5f;
    source->m_Count = 7;

    struct Case {
        const char* Member;  // the source member's name, null for NONE
        FProperty* Target;
        int32_t Result;
    };
    const Case cases[] = {
        {"Speed", m_pOther, 1},   // float to float
        {"Count", m_pCount, 1},   // int to int
        {"Speed", m_pCount, 0},   // float to int: nothing converted
        {"Missing", m_pOther, 0}, // the source has no such member
        {nullptr, m_pCount, 0},   // the source itself into an int member
    };
    for (const Case& c : cases) {
        // The preset -1 matches neither 2.5 nor 7, so a write in a refused case cannot go
        // unnoticed.
        m_pMutable->m_Other = -1.0f;
        m_pMutable->m_Count = -1;
        FWire* wire = NewWire(source, c.Member);
        const char* what = c.Member ? c.Member : "NONE";
        EXPECT_EQ(wire->Mutate(m_pMutable, c.Target, 0.0f), c.Result) << what;
        if (c.Result == 0) {
            EXPECT_EQ(m_pMutable->m_Other, -1.0f) << what;
            EXPECT_EQ(m_pMutable->m_Count, -1) << what;
        }
        wire->Release();
    }
    m_pMutable->m_Other = -1.0f;
    FWire* wire = NewWire(source, "Speed");
    EXPECT_EQ(wire->Mutate(m_pMutable, m_pOther, 0.0f), 1);
    EXPECT_EQ(m_pMutable->m_Other, 2.5f);
    wire->Release();

    FWire* empty = New<FWire>();
    EXPECT_EQ(empty->GetSourcePropertyName(), FName::NONE);
    EXPECT_EQ(empty->Mutate(m_pMutable, m_pOther, 0.0f), 0);
    empty->Release();
    source->Release();
}

TEST_F(MutableTest, WireWithoutMemberNameHandsOverTheSourceItself) {
    FTestMutable* source = New<FTestMutable>();
    FWire* wire = NewWire(source, nullptr);
    // Taken after NewWire, so it includes the wire's reference; the write must add just the one
    // held by m_pTarget.
    int32_t refs = source->GetRefCount();

    EXPECT_EQ(wire->Mutate(m_pMutable, m_pTarget, 0.0f), 1);
    EXPECT_EQ(m_pMutable->m_pTarget, source);
    EXPECT_EQ(source->GetRefCount(), refs + 1);

    // Through the mutable's own list, with the wire as the entry's mutator.
    FtSafeRelease(m_pMutable->m_pTarget);
    m_pMutable->SetMutator(m_pTarget, wire);
    m_pMutable->Mutate(0.0f);
    EXPECT_EQ(m_pMutable->m_pTarget, source);
    // The mutable still holds the wire through its list and the source through its member until
    // TearDown releases it.
    wire->Release();
    source->Release();
}

TEST_F(MutableTest, SetSourceReplacesTheCountedSource) {
    FTestMutable* first = New<FTestMutable>();
    FTestMutable* second = New<FTestMutable>();
    first->m_Speed = 1.5f;
    second->m_Speed = 4.0f;
    FWire* wire = NewWire(first, "Speed");
    ASSERT_EQ(first->GetRefCount(), 2);
    wire->SetSource(second);
    EXPECT_EQ(wire->GetSource(), second);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);
    EXPECT_EQ(wire->Mutate(m_pMutable, m_pOther, 0.0f), 1);
    EXPECT_EQ(m_pMutable->m_Other, 4.0f);
    // The same source again keeps its one reference from the wire.
    wire->SetSource(second);
    EXPECT_EQ(second->GetRefCount(), 2);
    // A wire whose last holder of the source is the wire itself.
    second->Release();
    // At a count of 1, releasing before adding would destroy the source while it is being set
    // again.
    wire->SetSource(wire->GetSource());
    EXPECT_EQ(wire->GetSource()->GetRefCount(), 1);
    // Drops the last reference to second, which is why the end of the test releases only the wire
    // and first.
    wire->SetSource(nullptr);
    EXPECT_EQ(wire->GetSource(), nullptr);
    EXPECT_EQ(wire->Mutate(m_pMutable, m_pOther, 0.0f), 0);
    wire->Release();
    first->Release();
}

TEST_F(MutableTest, ShallowClonesShareMutatorsAndDeepClonesOwnCopies) {
    FTestMutator* speed = NewMutator(4.0f);
    FTestMutator* other = NewMutator(5.0f);
    m_pMutable->SetMutator(m_pSpeed, speed);
    m_pMutable->SetMutator(m_pOther, other);

    // The last argument chooses the kind of copy: 0 shares the mutators, 1 below clones them too.
    FMutable* shallow = static_cast<FMutable*>(m_pMutable->Clone(FName("Shallow"), FName::NONE, nullptr, 0, 0));
    ASSERT_NE(shallow, nullptr);
    EXPECT_EQ(shallow->GetClass(), FTestMutable::StaticGetClass());
    ASSERT_EQ(shallow->GetMutators().GetCount(), 2);
    EXPECT_EQ(shallow->GetMutators()[0].pMutator, speed);
    EXPECT_EQ(shallow->GetMutators()[1].pProperty, m_pOther);
    EXPECT_EQ(speed->GetRefCount(), 3);

    FMutable* deep = static_cast<FMutable*>(m_pMutable->Clone(FName("Deep"), FName::NONE, nullptr, 0, 1));
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(deep->GetMutators().GetCount(), 2);
    FMutator* copy = deep->GetMutators()[0].pMutator;
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, speed);
    EXPECT_EQ(copy->GetClass(), FTestMutator::StaticGetClass());
    EXPECT_EQ(static_cast<FTestMutator*>(copy)->m_Value, 4.0f);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_STREQ(static_cast<const char*>(copy->GetName()), "FTestMutator03");
    // The property is shared even in a deep clone: it belongs to the class, not to the object.
    EXPECT_EQ(deep->GetMutators()[0].pProperty, m_pSpeed);
    EXPECT_EQ(speed->GetRefCount(), 3);

    shallow->Release();
    deep->Release();
    EXPECT_EQ(speed->GetRefCount(), 2);
    speed->Release();
    other->Release();
}

// The parameter, 0 or FLAG_SWAP, is ORed into the flags of both Open calls. Saving and loading
// must use the same value, or counts and lengths would be read with their bytes reversed.
class MutableArchiveTest : public MutableTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(MutableArchiveTest, TwoMutatorsTravelInTheArchivesByteOrder) {
    const uint32_t order = GetParam();
    FTestMutator* speed = NewMutator(4.0f);
    FTestMutator* other = NewMutator(5.0f);
    m_pMutable->SetMutator(m_pSpeed, speed);
    m_pMutable->SetMutator(m_pOther, other);

    FMemArchive archive;
    // The storage NONE matches that of the mutators made by New, so their state goes into the
    // stream and not just their address.
    archive.Open(FArchive::FLAG_SAVING | order, 0, FName::NONE);
    m_pMutable->Serialize(archive);
    archive.Close();

    // The entry count follows the object part, in the stream's order.
    const uint8_t* data = archive.GetData();
    const uint8_t big[] = {0, 0, 0, 2};
    const uint8_t little[] = {2, 0, 0, 0};
    // Offset 8 skips the object part, two integers of four bytes. A count of 2 is then 0, 0, 0, 2
    // by default and 2, 0, 0, 0 with FLAG_SWAP.
    EXPECT_EQ(memcmp(data + 8, order == FArchive::FLAG_SWAP ? little : big, 4), 0);

    // The mutators of the archive's storage were written in full: reading
    // restores their state.
    speed->m_Value = 0.0f;
    FTestMutable* copy = New<FTestMutable>();
    // Reopens the same archive, because it knows the addresses it wrote; the entries therefore get
    // the original mutators, not copies.
    archive.Open(FArchive::FLAG_LOADING | order, 0, FName::NONE);
    copy->Serialize(archive);
    EXPECT_FALSE(archive.IsFailed());
    archive.Close();

    ASSERT_EQ(copy->GetMutators().GetCount(), 2);
    EXPECT_EQ(copy->GetMutators()[0].pMutator, speed);
    EXPECT_EQ(copy->GetMutators()[0].pProperty, m_pSpeed);
    EXPECT_EQ(copy->GetMutators()[1].pMutator, other);
    EXPECT_EQ(copy->GetMutators()[1].pProperty, m_pOther);
    EXPECT_EQ(speed->m_Value, 4.0f);
    copy->Mutate(0.0f);
    EXPECT_EQ(copy->m_Speed, 4.0f);
    EXPECT_EQ(copy->m_Other, 5.0f);

    copy->Release();
    speed->Release();
    other->Release();
}

TEST_P(MutableArchiveTest, WireKeepsItsSourceAndMemberName) {
    const uint32_t order = GetParam();
    FTestMutable* source = New<FTestMutable>();
    FWire* wire = NewWire(source, "Speed");

    FMemArchive archive;
    // The source lives in storage NONE, not in Elsewhere, so it is written as an address only and
    // its state stays out.
    archive.Open(FArchive::FLAG_SAVING | order, 0, FName("Elsewhere"));
    wire->Serialize(archive);
    archive.Close();

    FWire* copy = New<FWire>();
    archive.Open(FArchive::FLAG_LOADING | order, 0, FName("Elsewhere"));
    copy->Serialize(archive);
    EXPECT_FALSE(archive.IsFailed());
    archive.Close();
    EXPECT_EQ(copy->GetSource(), source);
    EXPECT_STREQ(static_cast<const char*>(copy->GetSourcePropertyName()), "Speed");

    copy->Release();
    wire->Release();
    source->Release();
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MutableArchiveTest, ::testing::Values(0u, static_cast<uint32_t>(FArchive::FLAG_SWAP)),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // GoogleTest puts this label in the test name, so it must be unique
                             // and made of letters, digits or underscores.
                             return std::string(info.param ? "Swapped" : "Native");
                         });

// Broken streams fail the archive and leave no half-read entries.
TEST_F(MutableTest, BrokenEntryListsFailCleanly) {
    struct Case {
        const char* What;
        Bytes Data;
        int Entries;  // entries kept
    };
    std::vector<Case> cases;
    // The first three cases fail at the count, so no entry is made: 1000 entries cannot fit in the
    // four bytes that follow, and -3 and 0x7FFFFFFF have nothing behind them.
    cases.push_back({"count beyond the stream", ByteStream().ObjectPart().I32(1000).I32(-1).Data, 0});
    cases.push_back({"negative count", ByteStream().ObjectPart().I32(-3).Data, 0});
    cases.push_back({"huge count", ByteStream().ObjectPart().I32(0x7FFFFFFF).Data, 0});
    // From here on the count is a valid 1 and the failure comes in the property reference, a
    // member name followed by a class name. The entry stays, but without a property.
    cases.push_back({"truncated property reference",
                     ByteStream().ObjectPart().I32(1).NullObject().Name("Speed").Data, 1});
    cases.push_back({"member of another class",
                     ByteStream().ObjectPart().I32(1).NullObject().Name("Speed").Name("FUnrelated").Data, 1});
    cases.push_back({"name longer than a name can be",
                     ByteStream().ObjectPart().I32(1).NullObject().I32(200).Data, 1});

    // Called for its effect, so FUnrelated exists when the stream names it; the case is then about
    // a member that is real but belongs to another class.
    FUnrelated::StaticGetClass();
    for (const Case& c : cases) {
        FTestMutator* held = NewMutator(1.0f);
        m_pMutable->SetMutator(m_pSpeed, held);
        FMemArchive archive;
        LoadBytes(archive, c.Data);
        m_pMutable->Serialize(archive);
        EXPECT_TRUE(archive.IsFailed()) << c.What;
        ASSERT_EQ(m_pMutable->GetMutators().GetCount(), c.Entries) << c.What;
        if (c.Entries) {
            EXPECT_EQ(m_pMutable->GetMutators()[0].pProperty, nullptr) << c.What;
        }
        // Loading released what the list held before.
        EXPECT_EQ(held->GetRefCount(), 1) << c.What;
        m_pMutable->Mutate(0.0f);
        held->Release();
    }
}

TEST_F(MutableTest, EntryWithUnknownMemberLoadsWithoutProperty) {
    FMemArchive archive;
    // The class is the right one but has no member Nothing. That is no stream error, unlike a
    // member of a foreign class: the entry stays with a null property.
    LoadBytes(archive, ByteStream().ObjectPart().I32(1).NullObject().Name("Nothing").Name("FTestMutable").Data);
    m_pMutable->Serialize(archive);
    EXPECT_FALSE(archive.IsFailed());
    ASSERT_EQ(m_pMutable->GetMutators().GetCount(), 1);
    EXPECT_EQ(m_pMutable->GetMutators()[0].pProperty, nullptr);
    m_pMutable->Mutate(0.0f);  // skipped
}

}  // namespace mutabletest
