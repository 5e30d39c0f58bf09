/*
 * Writes storages with StorageBuilder, gives the bytes to a file source in memory and loads them
 * back through FStorage, checking layout, lookup, sharing of objects, file opens and refusals.
 * FThing and FHolder are small stored classes whose streams have known offsets, so the tests can
 * change a single field in a finished file. BuildPack supplies the three-object file that many
 * tests start from. DamagedStorageTest extends the fixture with a cleanup that can free whatever a
 * failed load leaves. StaticExit between rounds unloads a storage so that its name can be loaded
 * afresh.
 */
#include "engine/core/storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/blob.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/system/filesystemwii.h"
#include "storagefixture.h"
#include "support/scratchroots.h"
#include "support/storagebuilder.h"

namespace storagetest {

// An object with a number, a name and a reference to another object.
class FThing : public FObject {
    FDECLARE_CLASS(FThing, FObject)

public:
    FThing() : m_Value(0), m_pRef(nullptr) {}
    // A thing owns one reference to the object it points at, whether SetRef or a load put it
    // there.
    ~FThing() override { FtSafeRelease(m_pRef); }

    // Reading must take the fields in the order they were written. After the 8 bytes of
    // self-reference and the 8 of language and flags, the value lies at byte 16 of the raw stream,
    // the tag at 20 and the reference at 24. The damage tests rely on these offsets.
    void Serialize(FArchive& archive) override {
        FObject::Serialize(archive);
        if (archive.IsLoading()) {
            // Counts real reads from a stream, so a test can tell an object that was found again
            // from one that was read twice.
            ms_Reads++;
            archive >> m_Value >> m_Tag >> m_pRef;
        } else {
            archive << m_Value << m_Tag << static_cast<const FObject*>(m_pRef);
        }
    }
    // Counts the calls, as a shared object must be initialised by the first load only.
    void PostLoad() override { m_PostLoads++; }

    void SetRef(FObject* object) {
        // The new reference is taken before the old one is dropped. Setting the same object again
        // then takes its count from 1 to 2 and back to 1; the other order would destroy it in
        // between.
        if (object) object->AddRef();
        FtSafeRelease(m_pRef);
        m_pRef = object;
    }

    int32_t m_Value;
    FName m_Tag;
    FObject* m_pRef;
    int m_PostLoads = 0;
    static int ms_Reads;
};
FIMPLEMENT_CLASS(FThing, FObject)
int FThing::ms_Reads = 0;

// Holds another object inline (an embedded reference followed by its state),
// then a number of its own.
class FHolder : public FObject {
    FDECLARE_CLASS(FHolder, FObject)

public:
    // The child is owned like the reference of an FThing. Whoever sets m_pChild directly has to
    // add a reference for the destructor to release.
    FHolder() : m_pChild(nullptr), m_After(0) {}
    ~FHolder() override { FtSafeRelease(m_pChild); }

    void Serialize(FArchive& archive) override {
        FObject::Serialize(archive);
        if (archive.IsLoading()) {
            // One read of the child covers its kind, its path and all of its state. m_After comes
            // next in the stream, so it has the right value only if exactly the child's bytes were
            // consumed.
            archive >> m_pChild >> m_After;
        } else {
            // Kind 0 marks an embedded object: the path index follows, then the object's own
            // state. Writing needs a child, since m_pChild is used without a null check.
            int32_t embedded = 0;
            archive << embedded << ms_ChildPath;
            m_pChild->Serialize(archive);
            archive << m_After;
        }
    }

    FObject* m_pChild;
    int32_t m_After;
    // The child's index in the path table of the storage being written.
    static uint32_t ms_ChildPath;
};
FIMPLEMENT_CLASS(FHolder, FObject)
uint32_t FHolder::ms_ChildPath = 0;

// An abstract base, registered with its base's constructor as such classes are.
class FBasis : public FObject {
    FDECLARE_CLASS(FBasis, FObject)

public:
    // The pure virtual method makes the class abstract, so no object of its own type can exist.
    virtual int32_t Kind() const = 0;
};
// The third argument names the class whose constructor is used. FBasis cannot be built itself, so
// that is its base, and objects made through this class would be plain FObjects.
FIMPLEMENT_CLASS_CONSTRUCTOR(FBasis, FObject, FObject)

uint32_t GetLE32(const std::vector<uint8_t>& b, size_t at) {
    // The bytes are promoted to int before the shift. The top byte is cast to unsigned first,
    // since shifting a value of 128 or more by 24 would not fit in a signed int. The bytes 04 03
    // 02 01 give 0x01020304.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint64_t GetLE64(const std::vector<uint8_t>& b, size_t at) {
    // The low half comes first. It is widened without a sign, so a low half of 0xFFFFFFFF leaves
    // the high half alone.
    return GetLE32(b, at) | static_cast<uint64_t>(GetLE32(b, at + 4)) << 32;
}
void PutLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Overwrites in place and does not grow the vector, so all four bytes from the given offset
    // must already exist.
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLE64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Places of the header fields.
enum : size_t {
    // Byte offsets from the start of the file. The counts, codecs, version and flags take 4 bytes,
    // the three table offsets 8. These fields are little-endian even when the payload is
    // big-endian. The length byte of the storage name follows the header at 64 and its characters
    // start at 65.
    kVersion = 4,
    kFlags = 12,
    kObjectCount = 16,
    kObjectCodec = 20,
    kObjectTable = 24,
    kPathCount = 32,
    kTableCodec = 36,
    kPathTable = 40,
    kNameCount = 48,
    kNameTable = 56,
};

// The start of an object-table entry in a file.
size_t EntryAt(const std::vector<uint8_t>& file, uint32_t index) { return GetLE64(file, kObjectTable) + 40u * index; }

int PathIndexOf(FStorage* storage, const char* path) {
    // Paths are compared by their text, case included. A path that is not found gives -1, which
    // callers that cast the result to an unsigned index would store as 0xFFFFFFFF.
    for (int i = 0; i < storage->GetPathCount(); i++) {
        if (strcmp(storage->GetPath(i), path) == 0) return i;
    }
    return -1;
}

class StorageTest : public StorageFixture {
protected:
    void SetUp() override {
        // The fixture must be up first. The read counter is static and would otherwise carry over
        // from the test before.
        StorageFixture::SetUp();
        FThing::ms_Reads = 0;
    }
    void UnregisterTestClasses() override {
        // The classes are unregistered in the reverse of the order in which they are declared.
        FBasis::StaticUnregisterClass();
        FHolder::StaticUnregisterClass();
        FThing::StaticUnregisterClass();
    }

    // "Pack": a 100-byte blob, a thing that refers to it, and a thing inside the first thing.
    static std::vector<uint8_t> BuildPack(bool bigEndian, FClass* tableCodec, FClass* objectCodec) {
        // The order of adding fixes the entries: 0 is "Config", 1 is "Thing" and 2 is
        // "Thing.Part". Many tests address them by these numbers, so a new object belongs at the
        // end.
        StorageBuilder builder("Pack");
        builder.BigEndian(bigEndian).Codecs(tableCodec, objectCodec);
        std::string bytes(100, '\0');
        // The values run from 1 to 100 and hold no zero, which keeps them apart from the padding.
        for (int i = 0; i < 100; i++) bytes[i] = static_cast<char>(i + 1);
        FBlob* blob = builder.AddBlob("Config", bytes);
        FThing* thing = builder.Add<FThing>("Thing");
        // Four different bytes, so a value read in the wrong byte order comes out as 0x04030201.
        thing->m_Value = 0x01020304;
        thing->m_Tag = FName("Tagged");
        thing->SetRef(blob);
        // The dot in the path makes this an inner object of "Thing". Its tag and reference keep
        // their defaults, so they are stored as the name NONE and as no object.
        FThing* part = builder.Add<FThing>("Thing.Part");
        part->m_Value = -7;
        return builder.Build();
    }

    // Releases the outer that a load left alive with its only reference.
    static void ReleaseTopLevel(const char* name, FClass* objectClass, const char* storage) {
        FObject* object = FObject::StaticFindObject(objectClass, nullptr, FName(name), FName(storage), 1, 0);
        ASSERT_NE(object, nullptr);
        object->Release();
    }
};

TEST_F(StorageTest, WritesAndReadsBothPayloadOrdersWithBothCodecs) {
    struct Case {
        bool bigEndian;
        bool zipTables;
        bool zipObjects;
    };
    // Each of the three low bits switches one choice. 5 is binary 101: big-endian, raw tables,
    // zlib objects.
    for (int bits = 0; bits < 8; bits++) {
        Case c{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
        SCOPED_TRACE(testing::Message() << "big-endian " << c.bigEndian << " zip tables " << c.zipTables
                                        << " zip objects " << c.zipObjects);
        FClass* raw = FCodecRaw::StaticGetClass();
        FClass* zip = FCodecZip::StaticGetClass();
        std::vector<uint8_t> file = BuildPack(c.bigEndian, c.zipTables ? zip : raw, c.zipObjects ? zip : raw);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(GetLE32(file, kFlags), c.bigEndian ? 0x00010000u : 0u);
        EXPECT_EQ(GetLE32(file, kTableCodec), c.zipTables ? 1u : 0u);
        EXPECT_EQ(GetLE32(file, kObjectCodec), c.zipObjects ? 1u : 0u);
        m_pFiles->Add(L"Parts/pack.ovs", file);

        FStorage* storage = FStorage::StaticLoadStorage(L"Parts/pack.ovs", 0, 0);
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->GetStorageFlags(), c.bigEndian ? 0x10000u : 0u);
        EXPECT_EQ(storage->GetObjectCount(), 3);
        EXPECT_EQ(storage->GetTableCodec(), c.zipTables ? zip : raw);
        EXPECT_EQ(storage->GetObjectCodec(), c.zipObjects ? zip : raw);

        // Only the innermost object is asked for. Its outer and the blob its outer refers to must
        // come along without a call of their own.
        FObject* loaded = FStorage::StaticLoadObject("Pack", "Thing.Part", -1, 0);
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(loaded->IsInstanceOf(FThing::StaticGetClass()));
        FThing* part = static_cast<FThing*>(loaded);
        EXPECT_EQ(part->m_Value, -7);
        EXPECT_EQ(part->m_Tag, FName::NONE);
        EXPECT_EQ(part->m_pRef, nullptr);
        // One call for one load, even though loading the part also loaded its outer.
        EXPECT_EQ(part->m_PostLoads, 1);
        // The outer was loaded first, from the same storage.
        ASSERT_NE(part->GetOuter(), nullptr);
        FThing* thing = static_cast<FThing*>(part->GetOuter());
        EXPECT_STREQ(thing->GetName(), "Thing");
        EXPECT_EQ(thing->m_Value, 0x01020304);
        EXPECT_STREQ(thing->m_Tag, "Tagged");
        EXPECT_STREQ(thing->GetStorage(), "Pack");
        ASSERT_NE(thing->m_pRef, nullptr);
        ASSERT_TRUE(thing->m_pRef->IsInstanceOf(FBlob::StaticGetClass()));
        FBlob* blob = static_cast<FBlob*>(thing->m_pRef);
        ASSERT_EQ(blob->GetSize(), 100u);
        // These checks are fatal, so a wrong block gives one message for a round and not a
        // hundred.
        for (uint32_t i = 0; i < 100; i++) ASSERT_EQ(blob->GetData()[i], i + 1);
        for (uint32_t i = 100; i < 128; i++) ASSERT_EQ(blob->GetData()[i], 0) << i;
        EXPECT_FALSE(TakeError());

        part->Release();
        // The outer was kept alive by the load with one reference that no caller asked for. It is
        // released here, after the inner object, and its blob goes with it.
        thing->Release();
        // The next round uses the same path and name. Without the exit it would get the storage
        // already loaded and its old tables.
        FStorage::StaticExit();
    }
}

TEST_F(StorageTest, FileLayoutPutsTheRegionsInOrder) {
    std::vector<uint8_t> file = BuildPack(true, FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
    // 64 header bytes, one length byte and the four letters of "Pack" make 69, which is where the
    // object data start.
    ASSERT_GT(file.size(), 70u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "ORVS");
    EXPECT_EQ(GetLE32(file, kVersion), 0x00030000u);
    EXPECT_EQ(GetLE32(file, 8), 101u);
    EXPECT_EQ(GetLE32(file, kObjectCount), 3u);
    EXPECT_EQ(GetLE32(file, 52), 0u);
    EXPECT_EQ(file[64], 4);
    EXPECT_EQ(std::string(file.begin() + 65, file.begin() + 69), "Pack");
    // Object data back to back after the name, then the path table, the name
    // table, and the object table ending the file.
    uint64_t dataStart = 69;
    // Each entry takes 40 bytes. The ones used in these tests are the path at 0, class at 4, outer
    // path at 8, outer storage at 12, data offset at 20, data size at 28 and language at 36.
    // Adding up the sizes shows that no gap lies between two objects.
    for (uint32_t i = 0; i < 3; i++) {
        size_t entry = EntryAt(file, i);
        EXPECT_EQ(GetLE64(file, entry + 20), dataStart) << i;
        dataStart += GetLE64(file, entry + 28);
    }
    EXPECT_EQ(GetLE64(file, kPathTable), dataStart);
    EXPECT_GT(GetLE64(file, kNameTable), GetLE64(file, kPathTable));
    EXPECT_GT(GetLE64(file, kObjectTable), GetLE64(file, kNameTable));
    // Three entries of 40 bytes reach exactly to the last byte, so cutting or extending the file
    // always touches the object table.
    EXPECT_EQ(GetLE64(file, kObjectTable) + 3 * 40, file.size());
    // Paths in the table's form: big-endian length and value here, then the characters.
    size_t paths = GetLE64(file, kPathTable);
    EXPECT_EQ(GetLE32(file, kPathCount), 3u);
    // The first path takes 14 bytes: 4 for the length 6, 4 for the value 1 and 6 for "Config".
    std::vector<uint8_t> first(file.begin() + paths, file.begin() + paths + 14);
    std::vector<uint8_t> expected = {0, 0, 0, 6, 0, 0, 0, 1, 'C', 'o', 'n', 'f', 'i', 'g'};
    EXPECT_EQ(first, expected);
    // The third entry (Thing.Part) has the outer at path 1, in this storage;
    // the object table stays little-endian in a big-endian file.
    size_t part = EntryAt(file, 2);
    EXPECT_EQ(GetLE32(file, part + 0), 2u);
    // The outer is given as an index into the path table, not the object table. In this file the
    // two agree, as the paths were entered in the order of the objects.
    EXPECT_EQ(GetLE32(file, part + 8), 1u);
    EXPECT_EQ(GetLE32(file, part + 12), 0xFFFFFFFFu);
    // An outer path of -1 means that the object is at the top level.
    EXPECT_EQ(GetLE32(file, EntryAt(file, 0) + 8), 0xFFFFFFFFu);
}

TEST_F(StorageTest, PayloadByteOrderFollowsTheHeader) {
    // With raw object data, the blob's stream is its self-reference (kind 0,
    // path 0), language, flags and size, then the bytes.
    for (bool bigEndian : {false, true}) {
        std::vector<uint8_t> file = BuildPack(bigEndian, FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
        size_t data = GetLE64(file, EntryAt(file, 0) + 20);
        // The size lies after 8 bytes of self-reference and 8 of language and flags. 100 is 0x64,
        // so the byte order shows in which end of the four bytes is set.
        std::vector<uint8_t> size(file.begin() + data + 16, file.begin() + data + 20);
        std::vector<uint8_t> expected = bigEndian ? std::vector<uint8_t>{0, 0, 0, 100} : std::vector<uint8_t>{100, 0, 0, 0};
        EXPECT_EQ(size, expected) << bigEndian;
        EXPECT_EQ(GetLE64(file, EntryAt(file, 0) + 28), 20u + 100u);
    }
}

TEST_F(StorageTest, FlagsOtherThanExactlyNativeMeanLittleEndian) {
    std::vector<uint8_t> file = BuildPack(false, FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
    // Only the exact value 0x00010000 stands for a big-endian payload. With one more bit set the
    // file counts as little-endian, which it is, so the blob still reads with 100 bytes.
    PutLE32(file, kFlags, 0x00010001);
    // A table codec of 7 reads raw.
    PutLE32(file, kTableCodec, 7);
    m_pFiles->Add(L"pack.ovs", file);
    FStorage* storage = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->GetStorageFlags() & FStorage::FLAG_BIG_ENDIAN, 0u);
    EXPECT_EQ(storage->GetTableCodec(), FCodecRaw::StaticGetClass());
    FObject* blob = FStorage::StaticLoadObject("Pack", "Config", -1, 0);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(static_cast<FBlob*>(blob)->GetSize(), 100u);
    blob->Release();
}

TEST_F(StorageTest, LanguageVariantsPreferTheWantedLanguageThenNeutral) {
    {
        StorageBuilder builder("Texts");
        const int32_t order[] = {StorageBuilder::ENGLISH, StorageBuilder::GERMAN, StorageBuilder::FRENCH,
                                 StorageBuilder::SPANISH, StorageBuilder::ITALIAN};
        // The five variants of one path become entries 0 to 4 in this order. The neutral object is
        // entry 5 and the German-only one entry 6, which the expected indices below refer to.
        for (int32_t language : order) builder.AddBlob("Hello", "hello " + std::to_string(language), language);
        builder.AddBlob("Neutral", "any");
        builder.AddBlob("GermanOnly", "nur deutsch", StorageBuilder::GERMAN);
        m_pFiles->Add(L"texts.ovs", builder.Build());
    }
    // This is the language that a wanted language of -1 stands for in the lookups below.
    FObject::StaticSetLanguage(9);
    FStorage* storage = FStorage::StaticLoadStorage(L"texts.ovs", 0, 0);
    ASSERT_NE(storage, nullptr);
    struct Case {
        const char* path;
        uint32_t language;
        int entry;
    };
    // "Hello" in 7 finds entry 1, the German one. "Neutral" in 7 has no German variant and falls
    // back to entry 5. "GermanOnly" in 9 has neither an English nor a neutral variant, so it gives
    // -1; another language is never used in its place.
    const Case cases[] = {
        {"Hello", 0xFFFFFFFFu, 0}, {"Hello", 9, 0},          {"Hello", 7, 1},          {"Hello", 16, 4},
        {"Hello", 0, -1},          {"Neutral", 0xFFFFFFFFu, 5}, {"Neutral", 7, 5},     {"Neutral", 0, 5},
        {"GermanOnly", 0xFFFFFFFFu, -1}, {"GermanOnly", 9, -1}, {"GermanOnly", 7, 6}, {"Missing", 0xFFFFFFFFu, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(storage->FindObject(c.path, nullptr, c.language), c.entry) << c.path << " " << c.language;

    // By class: a class whose name is not in the name table finds nothing.
    EXPECT_EQ(storage->FindObject("Hello", FBlob::StaticGetClass(), 7), 1);
    EXPECT_EQ(storage->FindObject("Hello", FThing::StaticGetClass(), 7), -1);
    // Without a path the class alone decides. The language still counts, so the first five blobs
    // are passed over for entry 5, the first neutral one.
    EXPECT_EQ(storage->FindObject(nullptr, FBlob::StaticGetClass(), 0), 5);
    EXPECT_EQ(storage->FindObject(nullptr, nullptr, 0), -1);

    FObject* english = FStorage::StaticLoadObject("Texts", "Hello", -1, 0);
    FObject* german = FStorage::StaticLoadObject("Texts", "Hello", 7, 0);
    ASSERT_NE(english, nullptr);
    ASSERT_NE(german, nullptr);
    EXPECT_NE(english, german);
    // The blob stores no terminating zero. Reading it as a C string works because its 7 bytes are
    // padded with zeros up to 32.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(static_cast<FBlob*>(english)->GetData())), "hello 9");
    EXPECT_EQ(english->GetLanguage(), 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(static_cast<FBlob*>(german)->GetData())), "hello 7");
    EXPECT_EQ(german->GetLanguage(), 7);
    EXPECT_EQ(FStorage::StaticLoadObject("Texts", "GermanOnly", -1, 0), nullptr);
    english->Release();
    german->Release();
}

TEST_F(StorageTest, StoredLanguagesFrom102ReadAsNeutral) {
    std::vector<uint8_t> file = BuildPack(false, FCodecRaw::StaticGetClass(), FCodecZip::StaticGetClass());
    // Byte 36 of an entry holds its language. 150 is out of range and reads as 0, and the lookup
    // below then finds the object as a neutral one.
    PutLE32(file, EntryAt(file, 0) + 36, 150);
    m_pFiles->Add(L"pack.ovs", file);
    FStorage* storage = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->GetObjectInfo(0).Language, 0u);
    EXPECT_EQ(storage->FindObject("Config", nullptr, 0), 0);
}

TEST_F(StorageTest, LocaleIsServedByIntro) {
    {
        StorageBuilder builder("Intro");
        builder.AddBlob("zb_wii", "[Game]\n");
        m_pFiles->Add(L"UI/intro.ovs", builder.Build());
    }
    // The request names "Locale", and the file that provides it is found only through a search
    // pattern, since nothing loaded it by path.
    FStorage::StaticAddSearchPattern(L"UI/*.ovs");
    FObject* config = FStorage::StaticLoadObject("Locale", "zb_wii", -1, 0);
    ASSERT_NE(config, nullptr);
    EXPECT_STREQ(config->GetStorage(), "Intro");
    EXPECT_EQ(static_cast<FBlob*>(config)->GetSize(), 7u);
    config->Release();
    // A storage nobody provides, and an object the storage lacks: null, quietly.
    EXPECT_EQ(FStorage::StaticLoadObject("Elsewhere", "zb_wii", -1, 0), nullptr);
    EXPECT_EQ(FStorage::StaticLoadObject("Intro", "zb_missing", -1, 0), nullptr);
    // A missing object is a normal result and not a fault, so nothing may be logged.
    EXPECT_FALSE(TakeError());
}

TEST_F(StorageTest, LoadingAStorageAgainReadsNothingUnlessReloaded) {
    m_pFiles->Add(L"pack.ovs", BuildPack(false, FCodecRaw::StaticGetClass(), FCodecZip::StaticGetClass()));
    FStorage* first = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
    ASSERT_NE(first, nullptr);
    int opens = m_pFiles->Opens(L"pack.ovs");
    // The first load opened the file once, for its header and its tables.
    EXPECT_EQ(opens, 1);
    EXPECT_GE(first->FindObject("Config", nullptr, 0), 0);
    // The path differs only in case. The same pointer comes back because the name in the header is
    // already known, so the tables are not read a second time.
    EXPECT_EQ(FStorage::StaticLoadStorage(L"PACK.OVS", 0, 0), first);
    // Only the header is read, to learn the name.
    EXPECT_EQ(m_pFiles->Opens(L"pack.ovs"), opens + 1);
    // A reload reads its tables from the file opened for the header.
    EXPECT_EQ(FStorage::StaticLoadStorage(L"pack.ovs", 1, 0), first);
    EXPECT_EQ(m_pFiles->Opens(L"pack.ovs"), opens + 2);
    EXPECT_EQ(FStorage::StaticGetStorageCount(), 1);
    FObject* config = FStorage::StaticLoadObject("Pack", "Config", -1, 0);
    ASSERT_NE(config, nullptr);
    EXPECT_GT(static_cast<FBlob*>(config)->GetSize(), 0u);
    config->Release();
    // The cache flag opens with the file system's cache mode.
    EXPECT_EQ(FStorage::StaticLoadStorage(L"pack.ovs", 0, FStorage::LOAD_CACHE), first);
    EXPECT_EQ(m_pFiles->LastMode(), 17u);
}

// A storage made under the name of a loaded one (a tool building a storage it
// also read) takes the name while it lives and gives it back when released;
// one still alive at the exit is freed there with the one it replaced (the
// sanitizer build's leak check sees any left).
TEST_F(StorageTest, AStorageMadeUnderALoadedOnesNameGivesTheNameBack) {
    m_pFiles->Add(L"pack.ovs", BuildPack(false, FCodecRaw::StaticGetClass(), FCodecZip::StaticGetClass()));
    FStorage* loaded = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
    ASSERT_NE(loaded, nullptr);
    FStorage* made = new (nullptr, FName("Pack"), FName::NONE, 0) FStorage();
    // Creating a storage is enough to take over its name; no call registers it.
    EXPECT_EQ(FStorage::StaticFindStorage(FName("Pack")), made);
    FStorage* newer = new (nullptr, FName("Pack"), FName::NONE, 0) FStorage();
    // Released out of order: the newest keeps the name.
    made->Release();
    EXPECT_EQ(FStorage::StaticFindStorage(FName("Pack")), newer);
    newer->Release();
    EXPECT_EQ(FStorage::StaticFindStorage(FName("Pack")), loaded);
    EXPECT_EQ(FStorage::StaticGetStorageCount(), 1);
    EXPECT_EQ(FStorage::StaticLoadStorage(L"pack.ovs", 0, 0), loaded);
    // Left for the exit.
    EXPECT_NE(new (nullptr, FName("Pack"), FName::NONE, 0) FStorage(), nullptr);
}

TEST_F(StorageTest, NeutralObjectLoadedAgainIsTheSameWithoutOpeningTheFile) {
    m_pFiles->Add(L"pack.ovs", BuildPack(false, FCodecZip::StaticGetClass(), FCodecZip::StaticGetClass()));
    FStorage* storage = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
    ASSERT_NE(storage, nullptr);
    // LoadObject takes an entry index, so the path is looked up first. A language of -1 means the
    // current one, and a neutral object matches it as the fallback.
    FObject* first = storage->LoadObject(storage->FindObject("Config", nullptr, -1), -1, 0);
    ASSERT_NE(first, nullptr);
    // The file was opened for this load and closed again.
    EXPECT_EQ(storage->GetArchive()->GetFile(), nullptr);
    int opens = m_pFiles->TotalOpens();
    FObject* second = storage->LoadObject(storage->FindObject("Config", nullptr, -1), -1, 0);
    EXPECT_EQ(second, first);
    // Each load hands out a reference of its own, so two loads need two releases even though the
    // object is the same.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(m_pFiles->TotalOpens(), opens);
    second->Release();
    first->Release();
}

TEST_F(StorageTest, LanguageObjectFoundAgainIsNotReadAgain) {
    {
        StorageBuilder builder("Words");
        builder.Add<FThing>("Word", StorageBuilder::ENGLISH);
        builder.Add<FThing>("Word", StorageBuilder::GERMAN);
        m_pFiles->Add(L"words.ovs", builder.Build());
    }
    FObject::StaticSetLanguage(9);
    ASSERT_NE(FStorage::StaticLoadStorage(L"words.ovs", 0, 0), nullptr);
    FObject* first = FStorage::StaticLoadObject("Words", "Word", -1, 0);
    ASSERT_NE(first, nullptr);
    // Two variants share the path, but only the English one may be read. A count of 2 would mean
    // that the German one was read as well.
    EXPECT_EQ(FThing::ms_Reads, 1);
    FObject* again = FStorage::StaticLoadObject("Words", "Word", -1, 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(FThing::ms_Reads, 1);
    // Only the load that read it initialised it: the object was shared already.
    EXPECT_EQ(static_cast<FThing*>(first)->m_PostLoads, 1);
    again->Release();
    first->Release();
}

TEST_F(StorageTest, FileFlagsCloseOrKeepTheFile) {
    m_pFiles->Add(L"pack.ovs", BuildPack(false, FCodecRaw::StaticGetClass(), FCodecZip::StaticGetClass()));
    FStorage* storage = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
    ASSERT_NE(storage, nullptr);
    // Loading by index skips the lookup: entry 0 is the blob, 1 the thing and 2 its part.
    FObject* blob = storage->LoadObject(0, -1, FStorage::LOAD_KEEP_OPEN);
    ASSERT_NE(blob, nullptr);
    EXPECT_NE(storage->GetArchive()->GetFile(), nullptr);
    int opens = m_pFiles->TotalOpens();
    // A series of loads shares the open file; the last one closes it.
    FObject* thing = storage->LoadObject(1, -1, FStorage::LOAD_KEEP_OPEN | FStorage::LOAD_CLOSE);
    ASSERT_NE(thing, nullptr);
    EXPECT_NE(storage->GetArchive()->GetFile(), nullptr);
    FObject* part = storage->LoadObject(2, -1, FStorage::LOAD_CLOSE);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(storage->GetArchive()->GetFile(), nullptr);
    // Three loads took one open between them. The count was noted after the first load, so it must
    // not have moved.
    EXPECT_EQ(m_pFiles->TotalOpens(), opens);
    part->Release();
    thing->Release();
    blob->Release();
}

TEST_F(StorageTest, EmbeddedObjectThatExistsStillHasItsStateConsumed) {
    // Both orders end with the same two objects, but in the first the child exists before the
    // holder's stream is read and in the second the stream creates it.
    for (bool childFirst : {true, false}) {
        SCOPED_TRACE(childFirst ? "child loaded first" : "holder loaded first");
        {
            StorageBuilder builder("Box");
            FThing* inner = builder.Add<FThing>("Inner");
            inner->m_Value = 5;
            inner->m_Tag = FName("InnerTag");
            FHolder* holder = builder.Add<FHolder>("Holder");
            holder->m_pChild = inner;
            // The builder keeps its own reference to the inner object, and the holder's destructor
            // releases another, so one is added for it here.
            inner->AddRef();
            holder->m_After = 77;
            // FHolder writes this index into its stream, so it has to be set before Build and
            // after both objects were added.
            FHolder::ms_ChildPath = static_cast<uint32_t>(PathIndexOf(builder.GetStorage(), "Inner"));
            m_pFiles->Add(L"box.ovs", builder.Build());
        }
        ASSERT_NE(FStorage::StaticLoadStorage(L"box.ovs", 0, 0), nullptr);
        FObject* inner = childFirst ? FStorage::StaticLoadObject("Box", "Inner", -1, 0) : nullptr;
        FObject* loaded = FStorage::StaticLoadObject("Box", "Holder", -1, 0);
        ASSERT_NE(loaded, nullptr);
        FHolder* holder = static_cast<FHolder*>(loaded);
        // If an existing child made the reader skip the state, this number would be read from the
        // child's bytes instead.
        EXPECT_EQ(holder->m_After, 77);
        ASSERT_NE(holder->m_pChild, nullptr);
        EXPECT_EQ(static_cast<FThing*>(holder->m_pChild)->m_Value, 5);
        // In the second round the inner object came out of the holder's stream. Loading it by name
        // must give that object and not a second copy.
        if (!inner) inner = FStorage::StaticLoadObject("Box", "Inner", -1, 0);
        EXPECT_EQ(holder->m_pChild, inner);
        EXPECT_FALSE(TakeError());
        inner->Release();
        holder->Release();
        FStorage::StaticExit();
    }
}

TEST_F(StorageTest, ReferencesAndOutersInAnotherStorageAreLoadedFromIt) {
    {
        StorageBuilder models("Models");
        FThing* model = models.Add<FThing>("Model");
        model->m_Value = 11;
        StorageBuilder parts("Parts");
        FThing* wheel = parts.Add<FThing>("Wheel");
        wheel->SetRef(model);
        // An object of "Parts" inside an object of "Models".
        FObject* hub = FObject::StaticConstructObject(FThing::StaticGetClass(), model, FName("Hub"), FName("Parts"), 0);
        static_cast<FThing*>(hub)->m_Value = 12;
        EXPECT_GE(parts.GetStorage()->AddObject(hub), 0);
        // The storage still writes the hub in Build below, so this only gives up the reference
        // from the construction.
        hub->Release();
        m_pFiles->Add(L"Parts/models.ovs", models.Build());
        m_pFiles->Add(L"Parts/parts.ovs", parts.Build());
    }
    // "Models" is never loaded by this test. It has to be found by name through the pattern when
    // the wheel's reference is read.
    FStorage::StaticAddSearchPattern(L"Parts/*.ovs");
    FObject* wheel = FStorage::StaticLoadObject("Parts", "Wheel", -1, 0);
    ASSERT_NE(wheel, nullptr);
    FObject* model = static_cast<FThing*>(wheel)->m_pRef;
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->GetStorage(), "Models");
    EXPECT_EQ(static_cast<FThing*>(model)->m_Value, 11);
    // The path starts with an object of "Models" but is looked up in "Parts", the storage that
    // holds the entry.
    FObject* hub = FStorage::StaticLoadObject("Parts", "Model.Hub", -1, 0);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->GetOuter(), model);
    EXPECT_EQ(static_cast<FThing*>(hub)->m_Value, 12);
    // The wheel holds the reference to the model, which is the hub's outer, so the hub is released
    // first.
    hub->Release();
    wheel->Release();
}

TEST_F(StorageTest, NamesAndReferencesOfOtherKindsReadAsNothing) {
    // Raw data: the thing's stream is self-reference (8 bytes), language and
    // flags (8), value (4), tag (4) and its reference's kind.
    std::vector<uint8_t> file = BuildPack(false, FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
    size_t part = GetLE64(file, EntryAt(file, 2) + 20);
    EXPECT_EQ(GetLE32(file, part + 20), 0xFFFFFFFFu);  // the name NONE
    EXPECT_EQ(GetLE32(file, part + 24), 0xFFFFFFFFu);  // no object
    // 3 is not a kind the reader knows. It reads as no object and not as damage, so the load
    // succeeds and logs nothing.
    PutLE32(file, part + 24, 3);
    m_pFiles->Add(L"pack.ovs", file);
    ASSERT_NE(FStorage::StaticLoadStorage(L"pack.ovs", 0, 0), nullptr);
    FObject* loaded = FStorage::StaticLoadObject("Pack", "Thing.Part", -1, 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<FThing*>(loaded)->m_pRef, nullptr);
    EXPECT_EQ(static_cast<FThing*>(loaded)->m_Tag, FName::NONE);
    EXPECT_FALSE(TakeError());
    loaded->Release();
    // Loading the part left its outer alive with one reference, which has to be given back before
    // the test ends.
    ReleaseTopLevel("Thing", FThing::StaticGetClass(), "Pack");
}

TEST_F(StorageTest, SearchPatternsLoadEachFileOnce) {
    auto build = [](const char* name) {
        StorageBuilder builder(name);
        builder.AddBlob("Data", name);
        return builder.Build();
    };
    m_pFiles->Add(L"Parts/a.ovs", build("Alpha"));
    m_pFiles->Add(L"Parts/b.ovs", build("Beta"));
    m_pFiles->Add(L"Parts/notes.txt", {1, 2, 3});
    m_pFiles->Add(L"Parts/old.ovs.bak", build("Old"));
    m_pFiles->Add(L"UI/c.ovs", build("Gamma"));
    // The result is the index of the pattern. Adding the first one again further down gives 0
    // again, and the count stays at 2.
    EXPECT_EQ(FStorage::StaticAddSearchPattern(L"Parts/*.ovs"), 0);
    EXPECT_EQ(FStorage::StaticAddSearchPattern(L"UI\\*.ovs"), 1);
    EXPECT_EQ(FStorage::StaticAddSearchPattern(L"Parts/*.ovs"), 0);
    EXPECT_EQ(FStorage::StaticGetSearchPatternCount(), 2);

    FStorage* beta = FStorage::StaticFindStorage(FName("Beta"));
    ASSERT_NE(beta, nullptr);
    EXPECT_STREQ(beta->GetName(), "Beta");
    EXPECT_EQ(FStorage::StaticFindStorage(FName("Beta")), beta);
    EXPECT_STREQ(FStorage::StaticFindStorage(FName("Gamma"))->GetName(), "Gamma");

    // A name that no file provides loads what was not loaded yet, once.
    int opens = m_pFiles->TotalOpens();
    // By now the three matching files are loaded, so even a search that finds nothing has no
    // reason to open one.
    EXPECT_EQ(FStorage::StaticFindStorage(FName("Nowhere")), nullptr);
    EXPECT_EQ(m_pFiles->TotalOpens(), opens);
    EXPECT_EQ(m_pFiles->Opens(L"Parts/old.ovs.bak"), 0);
    EXPECT_EQ(m_pFiles->Opens(L"Parts/notes.txt"), 0);
    EXPECT_EQ(FStorage::StaticGetStorageCount(), 3);

    FStorage::StaticExit();
    EXPECT_EQ(FStorage::StaticGetStorageCount(), 0);
    EXPECT_EQ(FStorage::StaticGetSearchPatternCount(), 0);
    opens = m_pFiles->TotalOpens();
    // The exit forgets the patterns as well as the storages, so the name cannot be found again and
    // no file is opened.
    EXPECT_EQ(FStorage::StaticFindStorage(FName("Alpha")), nullptr);
    EXPECT_EQ(m_pFiles->TotalOpens(), opens);
}

// A storage loaded by its path, however spelt, is known to a later search by
// name, which reads only the files it does not know yet.
TEST_F(StorageTest, ASearchByNameReadsNoFileWhoseStorageIsLoaded) {
    auto build = [](const char* name) {
        StorageBuilder builder(name);
        builder.AddBlob("Data", name);
        return builder.Build();
    };
    m_pFiles->Add(L"Parts/a.ovs", build("Alpha"));
    m_pFiles->Add(L"Parts/b.ovs", build("Beta"));
    // The backslash is deliberate: the pattern below uses a slash, and the two spellings must
    // count as the same file.
    FStorage* alpha = FStorage::StaticLoadStorage(L"Parts\\a.ovs", 0, 0);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(FStorage::StaticAddSearchPattern(L"Parts/*.ovs"), 0);
    int opens = m_pFiles->TotalOpens();
    FStorage* beta = FStorage::StaticFindStorage(FName("Beta"));
    ASSERT_NE(beta, nullptr);
    EXPECT_STREQ(beta->GetName(), "Beta");
    // The one open is for b.ovs. A second one would mean that a.ovs was read again only to learn
    // its name.
    EXPECT_EQ(m_pFiles->TotalOpens(), opens + 1);
    EXPECT_EQ(FStorage::StaticFindStorage(FName("Alpha")), alpha);
    opens = m_pFiles->TotalOpens();
    EXPECT_EQ(FStorage::StaticFindStorage(FName("Nowhere")), nullptr);
    EXPECT_EQ(m_pFiles->TotalOpens(), opens);
}

TEST_F(StorageTest, DumpListsTheEntries) {
    m_pFiles->Add(L"pack.ovs", BuildPack(false, FCodecRaw::StaticGetClass(), FCodecZip::StaticGetClass()));
    FStorage* storage = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
    ASSERT_NE(storage, nullptr);
    CaptureDevice device;
    storage->Dump(&device);
    // The numbers in the dump start at 1, so entry 0 appears as 0001.
    EXPECT_EQ(device.m_Text,
              L"Pack [FStorage]\n"
              L"Storage: Pack\n"
              L"ObjectInfoV2 0001 (Class): Config (FBlob)\n"
              L"ObjectInfoV2 0002 (Class): Thing (FThing)\n"
              L"ObjectInfoV2 0003 (Class): Thing.Part (FThing)\n"
              L"\n");
}

TEST_F(StorageTest, WriterRefusesObjectsItCannotStore) {
    StorageBuilder builder("Shelf");
    FStorage* storage = builder.GetStorage();
    // Kept in the storage as its only valid object, so the Build at the end has something to write
    // after all the refusals.
    EXPECT_NE(builder.Add<FThing>("Cup", StorageBuilder::ENGLISH), nullptr);
    // The same path in the same language twice.
    EXPECT_EQ(builder.Add<FThing>("Cup", StorageBuilder::ENGLISH), nullptr);
    EXPECT_TRUE(TakeError());
    FObject* stranger = FObject::StaticConstructObject(FThing::StaticGetClass(), nullptr, FName("Stranger"),
                                                       FName::NONE, 0);
    // The stranger belongs to no storage, and an object can be added only to the one it names.
    EXPECT_EQ(storage->AddObject(stranger), -1);
    EXPECT_TRUE(TakeError());
    stranger->Release();
    FObject* transient = FObject::StaticConstructObject(FThing::StaticGetClass(), nullptr, FName("Passing"),
                                                        FName("Shelf"), FObject::FLAG_TRANSIENT);
    // Transient objects are turned away although their storage matches.
    EXPECT_EQ(storage->AddObject(transient), -1);
    transient->Release();
    // A file not at its start, or not open for writing.
    FMemArchive used;
    used.Open(FArchive::FLAG_SAVING | FArchive::FLAG_SWAP, 0, FName::NONE);
    uint8_t byte = 0;
    used.Write(&byte, 1);
    // Offsets in the file count from its first byte, so a single byte written before would shift
    // them all.
    EXPECT_EQ(storage->Save(&used), 0);
    EXPECT_TRUE(TakeError());
    FMemArchive reading;
    reading.Open(FArchive::FLAG_LOADING | FArchive::FLAG_SWAP, 0, FName::NONE);
    EXPECT_EQ(storage->Save(&reading), 0);
    EXPECT_TRUE(TakeError());
    EXPECT_FALSE(builder.Build().empty());
}

TEST_F(StorageTest, StorageReadFromAFileIsNotWritten) {
    m_pFiles->Add(L"pack.ovs", BuildPack(false, FCodecRaw::StaticGetClass(), FCodecZip::StaticGetClass()));
    FStorage* storage = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
    ASSERT_NE(storage, nullptr);
    FObject* extra = FObject::StaticConstructObject(FThing::StaticGetClass(), nullptr, FName("Extra"), FName("Pack"), 0);
    // "Extra" names the right storage and would be accepted by one that is being built. It is
    // refused because this one came from a file.
    EXPECT_EQ(storage->AddObject(extra), -1);
    EXPECT_TRUE(TakeError());
    FMemArchive file;
    file.Open(FArchive::FLAG_SAVING | FArchive::FLAG_SWAP, 0, FName::NONE);
    EXPECT_EQ(storage->Save(&file), 0);
    EXPECT_TRUE(TakeError());
    // The refusal comes before the first byte is written, so the target stays empty.
    EXPECT_EQ(file.Size(), 0);
    extra->Release();
}

TEST_F(StorageTest, StoragesLoadThroughTheFileSystemFromTheDiscAndTheBuiltInImage) {
    std::vector<uint8_t> pack = BuildPack(true, FCodecZip::StaticGetClass(), FCodecZip::StaticGetClass());
    std::vector<uint8_t> intro;
    {
        StorageBuilder builder("Intro");
        builder.AddBlob("zb_wii", "[Game]\n");
        intro = builder.Build();
    }
    // No file source: the storages go to the engine's file system.
    delete m_pFiles;
    // Cleared at once, so that nothing later uses or deletes the object a second time.
    m_pFiles = nullptr;
    ScratchRoots roots;
    std::filesystem::create_directories(roots.Disc() / "Parts");
    {
        // The stream is closed at the end of the block, which puts the whole file on the disc
        // before the engine looks for it.
        std::ofstream out(roots.Disc() / "Parts" / "pack.ovs", std::ios::binary);
        out.write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
    }
    FFileSystemWii::SetBuiltInImage(intro.data(), intro.size());

    FStorage::StaticAddSearchPattern(L"Parts/*.ovs");
    FObject* part = FStorage::StaticLoadObject("Pack", "Thing.Part", -1, 0);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(static_cast<FThing*>(part)->m_Value, -7);
    EXPECT_STREQ(FStorage::StaticFindStorage(FName("Pack"))->GetName(), "Pack");
    // The result is not kept, but the storage stays loaded, and that is what lets the "Locale"
    // request below find its object.
    ASSERT_NE(FStorage::StaticLoadStorage(L"UI\\intro.ovs", 0, FStorage::LOAD_CACHE), nullptr);
    FObject* config = FStorage::StaticLoadObject("Locale", "zb_wii", -1, 0);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(static_cast<FBlob*>(config)->GetSize(), 7u);
    EXPECT_FALSE(TakeError());
    config->Release();
    // The outer is fetched while the part is still alive, as the next line may destroy it.
    FObject* thing = part->GetOuter();
    part->Release();
    thing->Release();
    // The storages are unloaded first and the image is then taken back, both before the vector
    // with its bytes goes out of scope.
    FStorage::StaticExit();
    FFileSystemWii::SetBuiltInImage(nullptr, 0);
}

// ---- damaged files ----------------------------------------------------------

class DamagedStorageTest : public StorageTest {
protected:
    // Lets go of every object the loads left alive (outers keep their only
    // reference, damaged data may link objects in any way): first the
    // references objects hold to each other, then the ones left.
    static void ReleaseLoaded() {
        FClass* classes[] = {FThing::StaticGetClass(), FHolder::StaticGetClass(), FBlob::StaticGetClass()};
        for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
            FObject* object = FObject::StaticGetObject(i);
            // Objects may refer to each other in a ring, where no count would reach zero by
            // itself. Cutting these links first leaves only references that the loads handed out.
            if (object && object->IsInstanceOf(classes[0])) static_cast<FThing*>(object)->SetRef(nullptr);
            if (object && object->IsInstanceOf(classes[1])) FtSafeRelease(static_cast<FHolder*>(object)->m_pChild);
        }
        for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
            FObject* object = FObject::StaticGetObject(i);
            // Releasing one object can free others and empty their slots, so each slot is read
            // afresh and may be null.
            if (!object) continue;
            for (FClass* objectClass : classes) {
                if (!object->IsInstanceOf(objectClass)) continue;
                // The count is read once, before the loop. After the last Release the object is
                // gone and could not be asked again.
                for (int32_t n = object->GetRefCount(); n > 0; n--) object->Release();
                // One class is enough. The object no longer exists here, so it must not be tested
                // against the next one.
                break;
            }
        }
    }

    // Loads the file and every object of it; true when the storage was refused.
    bool Refused(const std::vector<uint8_t>& file) {
        m_pFiles->Add(L"damaged.ovs", file);
        // The reload flag makes sure the damaged bytes are read even if a storage of that name is
        // loaded.
        FStorage* storage = FStorage::StaticLoadStorage(L"damaged.ovs", 1, 0);
        if (!storage) return true;
        for (int i = 0; i < storage->GetObjectCount(); i++) {
            // A null result is fine here: one damaged object does not make the whole storage
            // refused.
            FObject* object = storage->LoadObject(i, -1, 0);
            if (object) object->Release();
        }
        ReleaseLoaded();
        // Leaves no storage behind, so the next file starts from the same state whichever way this
        // one ended.
        FStorage::StaticExit();
        return false;
    }
};

TEST_F(DamagedStorageTest, HeaderFaultsRefuseTheStorageWithALoggedError) {
    const std::vector<uint8_t> good = BuildPack(false, FCodecRaw::StaticGetClass(), FCodecZip::StaticGetClass());
    const uint64_t size = good.size();
    struct Fault {
        const char* what;
        size_t at;
        uint64_t value;
        int width;
    };
    // "one object too many" works because the object table ends the file: 4 entries need 160 bytes
    // where 120 are left. Byte 66 is the second letter of "Pack", so the zero there falls inside
    // the name.
    const Fault faults[] = {
        {"magic byte 0", 0, 'X', 1},
        {"magic byte 1", 1, 'X', 1},
        {"magic byte 2", 2, 'X', 1},
        {"magic byte 3", 3, 'X', 1},
        {"version", kVersion, 0x00030001, 4},
        {"path table offset 0", kPathTable, 0, 8},
        {"path table beyond the end", kPathTable, size + 1, 8},
        {"path table offset huge", kPathTable, 0x8000000000000000ull, 8},
        {"object table offset 0", kObjectTable, 0, 8},
        {"object table beyond the end", kObjectTable, size + 1, 8},
        {"name table beyond the end", kNameTable, size + 100, 8},
        {"name table offset 0", kNameTable, 0, 8},
        {"huge object count", kObjectCount, 0xFFFFFFFF, 4},
        {"one object too many", kObjectCount, 4, 4},
        {"huge path count", kPathCount, 0x40000000, 4},
        {"huge name count", kNameCount, 0xFFFFFFFF, 4},
        {"storage name length 0", 64, 0, 1},
        {"storage name length 64", 64, 64, 1},
        {"storage name with a zero", 66, 0, 1},
    };
    for (const Fault& f : faults) {
        // Each fault starts from a fresh copy, so exactly one field is wrong at a time.
        std::vector<uint8_t> file = good;
        if (f.width == 1) file[f.at] = static_cast<uint8_t>(f.value);
        if (f.width == 4) PutLE32(file, f.at, static_cast<uint32_t>(f.value));
        if (f.width == 8) PutLE64(file, f.at, f.value);
        EXPECT_TRUE(Refused(file)) << f.what;
        EXPECT_TRUE(TakeError()) << f.what;
    }
    // The undamaged file is the counterpart: it must pass through the same steps without an error,
    // or the refusals above would prove nothing.
    EXPECT_FALSE(Refused(good));
    EXPECT_FALSE(TakeError());
}

TEST_F(DamagedStorageTest, TableAndEntryFaultsRefuseTheStorage) {
    for (bool zipTables : {false, true}) {
        SCOPED_TRACE(zipTables ? "zlib tables" : "raw tables");
        FClass* tableCodec = zipTables ? FCodecZip::StaticGetClass() : FCodecRaw::StaticGetClass();
        const std::vector<uint8_t> good = BuildPack(false, tableCodec, FCodecZip::StaticGetClass());
        const uint64_t size = good.size();
        const size_t part = EntryAt(good, 2);
        struct Fault {
            const char* what;
            size_t at;
            uint64_t value;
            int width;
        };
        // Three paths have the indices 0 to 2, so 3 is the first bad one. Among negative indices
        // only -1 has a meaning, which is why -2 (0xFFFFFFFE) must be refused. The huge data size
        // would wrap when added to the offset and end up 16 bytes before it, so a plain check of
        // the sum would let it pass.
        std::vector<Fault> faults = {
            {"path index", part + 0, 3, 4},
            {"class index", part + 4, 0x7FFFFFFF, 4},
            {"outer index", part + 8, 3, 4},
            {"negative outer index", part + 8, 0xFFFFFFFE, 4},
            {"outer storage index", part + 12, 1000, 4},
            {"negative outer storage index", part + 12, 0x80000000u, 4},
            {"data offset beyond the end", part + 20, size + 1, 8},
            {"data size beyond the end", part + 28, size, 8},
            {"data size huge", part + 28, 0xFFFFFFFFFFFFFFF0ull, 8},
        };
        if (!zipTables) {
            // The first path's length, in the raw table.
            faults.push_back({"path length huge", GetLE64(good, kPathTable), 0xFFFFFFFF, 4});
            faults.push_back({"path length beyond the table", GetLE64(good, kPathTable), 5000, 4});
        } else {
            // Raw tables lie back to back, so a count one too high reads the next
            // table's bytes; a zlib table ends with its stream.
            faults.push_back({"one path more than the table holds", kPathCount, 4, 4});
            faults.push_back({"one name more than the table holds", kNameCount, GetLE32(good, kNameCount) + 1, 4});
            // The first two bytes of a zlib stream are its header, so byte 2 is the first one of
            // the compressed data.
            faults.push_back({"broken zlib table", GetLE64(good, kPathTable) + 2, 0xFF, 1});
        }
        for (const Fault& f : faults) {
            std::vector<uint8_t> file = good;
            if (f.width == 1) file[f.at] = static_cast<uint8_t>(f.value);
            if (f.width == 4) PutLE32(file, f.at, static_cast<uint32_t>(f.value));
            if (f.width == 8) PutLE64(file, f.at, f.value);
            EXPECT_TRUE(Refused(file)) << f.what;
            EXPECT_TRUE(TakeError()) << f.what;
        }
    }
}

TEST_F(DamagedStorageTest, EveryShortenedFileIsRefused) {
    for (bool zip : {false, true}) {
        FClass* codec = zip ? FCodecZip::StaticGetClass() : FCodecRaw::StaticGetClass();
        const std::vector<uint8_t> good = BuildPack(true, codec, codec);
        // Length 0 is included. Even the file that lacks only its last byte cuts into the last
        // entry of the object table.
        for (size_t length = 0; length < good.size(); length++) {
            std::vector<uint8_t> file(good.begin(), good.begin() + static_cast<long>(length));
            EXPECT_TRUE(Refused(file)) << length;
            EXPECT_TRUE(TakeError()) << length;
        }
    }
}

TEST_F(DamagedStorageTest, DamagedObjectDataFailOnlyThatObject) {
    struct Case {
        const char* what;
        bool zip;
        size_t offset;  // from the start of the thing's data
        uint32_t value;
        int width;
    };
    // The thing's raw stream: kind, path, language, flags, value, tag, reference kind, path.
    const Case cases[] = {
        {"broken zlib stream", true, 2, 0xFF, 1},
        {"broken zlib header", true, 0, 0x00, 1},
        {"self-reference of another kind", false, 0, 1, 4},
        {"self-reference to another path", false, 4, 0, 4},
        {"self-reference outside the path table", false, 4, 99, 4},
        {"name index outside the name table", false, 20, 500, 4},
        {"negative name index", false, 20, 0xFFFFFF00u, 4},
        {"reference outside the path table", false, 28, 77, 4},
        {"embedded reference outside the path table", false, 24, 0, 4},
        {"reference to another storage outside the name table", false, 24, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FClass* codec = c.zip ? FCodecZip::StaticGetClass() : FCodecRaw::StaticGetClass();
        std::vector<uint8_t> file = BuildPack(false, FCodecRaw::StaticGetClass(), codec);
        size_t data = GetLE64(file, EntryAt(file, 1) + 20) + c.offset;
        if (c.width == 1) file[data] = static_cast<uint8_t>(c.value);
        if (c.width == 4) PutLE32(file, data, c.value);
        // This case needs two changes: c.value has made the kind 0, embedded, and the path index
        // right after it becomes 99, which the table of three paths does not have.
        if (std::string(c.what) == "embedded reference outside the path table") PutLE32(file, data + 4, 99);
        m_pFiles->Add(L"pack.ovs", file);
        FStorage* storage = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
        ASSERT_NE(storage, nullptr);
        // Object data are not read with the storage, so the damage stays unnoticed until the
        // object is loaded.
        EXPECT_FALSE(TakeError());
        EXPECT_EQ(storage->LoadObject(1, -1, 0), nullptr);
        EXPECT_TRUE(TakeError());
        // The storage and its other objects are still fine.
        FObject* blob = storage->LoadObject(0, -1, 0);
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(static_cast<FBlob*>(blob)->GetSize(), 100u);
        EXPECT_FALSE(TakeError());
        blob->Release();
        // The object of the entry is not left behind.
        EXPECT_EQ(FObject::StaticFindObject(FThing::StaticGetClass(), nullptr, FName("Thing"), FName("Pack"), 1, -1),
                  nullptr);
        FStorage::StaticExit();
    }
}

TEST_F(DamagedStorageTest, ObjectsWhoseOuterCannotBeLoadedAreRefused) {
    struct Case {
        const char* what;
        int32_t outer;
        int32_t outerStorage;
    };
    // The first case points entry 2 at path 2, its own. In the second the outer path stays 1, but
    // storage index 0 takes a text from the name table as the name of the storage.
    const Case cases[] = {
        // Thing.Part's outer becomes Thing.Part: a chain without end.
        {"its own outer", 2, -1},
        // The outer in a storage named by a name-table text that no file provides.
        {"outer in a missing storage", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = BuildPack(false, FCodecRaw::StaticGetClass(), FCodecZip::StaticGetClass());
        PutLE32(file, EntryAt(file, 2) + 8, static_cast<uint32_t>(c.outer));
        PutLE32(file, EntryAt(file, 2) + 12, static_cast<uint32_t>(c.outerStorage));
        m_pFiles->Add(L"pack.ovs", file);
        FStorage* storage = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->LoadObject(2, -1, 0), nullptr);
        EXPECT_TRUE(TakeError());
        // The refused part may have left other objects alive, so the general cleanup is used.
        ReleaseLoaded();
        FStorage::StaticExit();
    }
}

TEST_F(DamagedStorageTest, SelfReferringEmbeddedObjectStopsAtTheNestingLimit) {
    // A holder whose stream embeds the holder itself, level after level: its
    // own reference, language and flags, then its child, which is itself.
    std::vector<uint8_t> file;
    uint32_t holderPath = 0;
    {
        StorageBuilder builder("Loop");
        builder.Codecs(FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
        FThing* inner = builder.Add<FThing>("Inner");
        FHolder* holder = builder.Add<FHolder>("Holder");
        holder->m_pChild = inner;
        inner->AddRef();
        holderPath = static_cast<uint32_t>(PathIndexOf(builder.GetStorage(), "Holder"));
        // The holder names its own path for the child while the file is built. The reference
        // really held is still to the inner thing, so that writing comes to an end.
        FHolder::ms_ChildPath = holderPath;
        file = builder.Build();
    }
    const uint32_t kLevels = 100000;
    size_t data = file.size();
    // The crafted stream goes after the end of the file: 100000 levels of 16 bytes, 1,600,000
    // bytes in all. Entry 1 is then pointed at it.
    file.resize(data + 16u * kLevels);
    for (uint32_t level = 0; level < kLevels; level++) {
        size_t at = data + 16u * level;
        // Four fields make a level. The reader sees a reference to the holder, starts on its
        // state, reads language and flags and finds the next reference, so each level nests one
        // read deeper.
        PutLE32(file, at, 0);               // embedded
        PutLE32(file, at + 4, holderPath);  // the holder's own path
        PutLE32(file, at + 8, 0);           // language
        PutLE32(file, at + 12, 0);          // flags
    }
    PutLE64(file, EntryAt(file, 1) + 20, data);
    PutLE64(file, EntryAt(file, 1) + 28, 16u * kLevels);
    m_pFiles->Add(L"loop.ovs", file);
    FStorage* storage = FStorage::StaticLoadStorage(L"loop.ovs", 0, 0);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->LoadObject(1, -1, 0), nullptr);
    // The word shows that the nesting limit stopped the read and not the end of the data.
    EXPECT_NE(m_Device.m_Errors.find(L"nest"), std::wstring::npos);
    TakeError();
    // The storage itself is fine.
    FObject* inner = storage->LoadObject(0, -1, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_FALSE(TakeError());
    inner->Release();
    // The holder that was left holds itself.
    FObject* loop = FObject::StaticFindObject(FHolder::StaticGetClass(), nullptr, FName("Holder"), FName("Loop"), 1, -1);
    if (loop && static_cast<FHolder*>(loop)->m_pChild == loop) {
        // The pointer is cleared before the reference it stood for is released. If this Release
        // destroys the holder, its destructor then finds no child to release again.
        static_cast<FHolder*>(loop)->m_pChild = nullptr;
        loop->Release();
    }
    ReleaseLoaded();
}

TEST_F(DamagedStorageTest, OuterChainsDeeperThanTheLimitAreRefused) {
    // 70 things, each the outer of the next; loading the last one nests 70 loads.
    std::vector<uint8_t> file;
    {
        StorageBuilder builder("Chain");
        builder.Codecs(FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
        std::string path = "L";
        builder.Add<FThing>(path.c_str());
        for (int level = 1; level < 70; level++) {
            // The path grows by one part each time: "L", then "L.L", then "L.L.L". Each new thing
            // has the one before as its outer, and entry n lies n levels deep.
            path += ".L";
            builder.Add<FThing>(path.c_str());
        }
        file = builder.Build();
    }
    m_pFiles->Add(L"chain.ovs", file);
    FStorage* storage = FStorage::StaticLoadStorage(L"chain.ovs", 0, 0);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->LoadObject(69, -1, 0), nullptr);
    EXPECT_TRUE(TakeError());
    // Loaded from nearer the top, the same chain fits.
    FObject* object = storage->LoadObject(40, -1, 0);
    EXPECT_NE(object, nullptr);
    if (object) object->Release();
    ReleaseLoaded();
}

TEST_F(DamagedStorageTest, EntriesWithoutADataSizeAreReadToTheirStreamsEnd) {
    for (bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "zlib" : "raw");
        FClass* codec = zip ? FCodecZip::StaticGetClass() : FCodecRaw::StaticGetClass();
        std::vector<uint8_t> file = BuildPack(false, FCodecRaw::StaticGetClass(), codec);
        // A size of 0 means that the length is not stated. The reader then goes on until the
        // object has all its fields, and must not take the object for an empty one.
        for (uint32_t i = 0; i < 3; i++) PutLE64(file, EntryAt(file, i) + 28, 0);
        m_pFiles->Add(L"pack.ovs", file);
        ASSERT_NE(FStorage::StaticLoadStorage(L"pack.ovs", 0, 0), nullptr);
        FObject* part = FStorage::StaticLoadObject("Pack", "Thing.Part", -1, 0);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(static_cast<FThing*>(part)->m_Value, -7);
        // The thing is already alive as the part's outer, so this load adds a second reference.
        // That is why it is released twice below, once directly and once by ReleaseTopLevel.
        FObject* thing = FStorage::StaticLoadObject("Pack", "Thing", -1, 0);
        ASSERT_NE(thing, nullptr);
        FObject* blob = static_cast<FThing*>(thing)->m_pRef;
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(static_cast<FBlob*>(blob)->GetSize(), 100u);
        EXPECT_FALSE(TakeError());
        part->Release();
        thing->Release();
        ReleaseTopLevel("Thing", FThing::StaticGetClass(), "Pack");
        FStorage::StaticExit();
    }
    // A data size that is set still bounds the stream.
    std::vector<uint8_t> file = BuildPack(false, FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
    // 8 bytes cover only the self-reference, so the read of the language already runs past the end
    // although more data follow in the file.
    PutLE64(file, EntryAt(file, 2) + 28, 8);
    m_pFiles->Add(L"pack.ovs", file);
    FStorage* storage = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->LoadObject(2, -1, 0), nullptr);
    EXPECT_TRUE(TakeError());
    ReleaseLoaded();
}

TEST_F(StorageTest, FailedReloadKeepsTheStorageAsItWas) {
    const std::vector<uint8_t> good = BuildPack(false, FCodecRaw::StaticGetClass(), FCodecZip::StaticGetClass());
    m_pFiles->Add(L"pack.ovs", good);
    FStorage* storage = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
    ASSERT_NE(storage, nullptr);
    // The two faults show up at different stages: the first in the header, the second only when
    // the entries are checked against the tables. By then a reload that replaced its tables too
    // early would have lost the old ones.
    const std::vector<uint8_t> faults[] = {
        [&] {
            std::vector<uint8_t> file = good;
            PutLE64(file, kPathTable, file.size() + 1);
            return file;
        }(),
        [&] {
            std::vector<uint8_t> file = good;
            PutLE32(file, EntryAt(file, 2), 99);  // a path index outside the table
            return file;
        }(),
    };
    for (const std::vector<uint8_t>& damaged : faults) {
        m_pFiles->Add(L"pack.ovs", damaged);
        // The result is null although the storage still exists, so a caller must not take null to
        // mean that it is gone.
        EXPECT_EQ(FStorage::StaticLoadStorage(L"pack.ovs", 1, 0), nullptr);
        EXPECT_TRUE(TakeError());
        // Still registered under its name, with everything it had.
        EXPECT_EQ(FStorage::StaticFindStorage(FName("Pack")), storage);
        EXPECT_EQ(storage->GetObjectCount(), 3);
        EXPECT_EQ(storage->GetFilePath(), FString(L"pack.ovs"));
    }
    // Object data are read from the file at load time, so the good file has to be back before an
    // object can be loaded.
    m_pFiles->Add(L"pack.ovs", good);
    FObject* blob = FStorage::StaticLoadObject("Pack", "Config", -1, 0);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(static_cast<FBlob*>(blob)->GetSize(), 100u);
    blob->Release();
    EXPECT_FALSE(TakeError());
}

TEST_F(DamagedStorageTest, ObjectsOfClassesThatAreNoDataAreRefused) {
    // Class descriptions and members are never stored, a class must be
    // registered, and an abstract base (whose objects would be bare bases)
    // cannot be loaded.
    FBasis::StaticGetClass();
    // Each name has six letters like "FThing", so it can overwrite that name in place without
    // changing a length or an offset.
    const char* classes[] = {"FClass", "FField", "FEvent", "FNoSuc", "FBasis"};
    const std::vector<uint8_t> good = BuildPack(false, FCodecRaw::StaticGetClass(), FCodecZip::StaticGetClass());
    const std::string thing = "FThing";
    // The search starts at the name table, so an earlier match in the object data or the paths
    // cannot be taken by mistake.
    size_t at = std::string(good.begin(), good.end()).find(thing, GetLE64(good, kNameTable));
    ASSERT_NE(at, std::string::npos);
    for (const char* className : classes) {
        SCOPED_TRACE(className);
        std::vector<uint8_t> file = good;
        memcpy(file.data() + at, className, thing.size());
        m_pFiles->Add(L"pack.ovs", file);
        FStorage* storage = FStorage::StaticLoadStorage(L"pack.ovs", 0, 0);
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->LoadObject(1, -1, 0), nullptr);
        EXPECT_TRUE(TakeError());
        // Both things share the one name in the table, so the part is refused along with its
        // outer.
        EXPECT_EQ(storage->LoadObject(2, -1, 0), nullptr);
        EXPECT_TRUE(TakeError());
        FStorage::StaticExit();
    }
}

TEST_F(DamagedStorageTest, RandomDamageNeverCrashes) {
    for (bool zip : {false, true}) {
        FClass* codec = zip ? FCodecZip::StaticGetClass() : FCodecRaw::StaticGetClass();
        // The two rounds also differ in byte order: zlib goes with big-endian and raw with
        // little-endian.
        const std::vector<uint8_t> good = BuildPack(zip, codec, codec);
        uint32_t x = 2463534242u;
        for (int round = 0; round < 300; round++) {
            std::vector<uint8_t> file = good;
            // Between 1 and 4 bits are flipped in a round. The generator starts from a fixed value
            // for each codec, so a failing round can be repeated exactly.
            int flips = 1 + round % 4;
            for (int i = 0; i < flips; i++) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                // The remainder picks the byte and the top three bits of x, 0 to 7, pick the bit
                // in it.
                file[x % file.size()] ^= static_cast<uint8_t>(1u << (x >> 29));
            }
            // The result is ignored, since a flipped bit may or may not matter. The test passes if
            // loading and cleaning up 600 such files comes to an end.
            Refused(file);
        }
    }
    TakeError();
}

// 64-bit FNV-1a of a file's bytes.
uint64_t HashBytes(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 14695981039346656037ull;
    // The byte goes in before the multiplication, and the product wraps at 64 bits, which unsigned
    // arithmetic defines. The order of the bytes therefore counts as well as their values.
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// "Depot": 600 entries that exercise every way the writer fills its tables:
// outers entered through their inner objects, paths in three languages,
// objects added twice, names shared with class names and paths, references
// into the storage and to another storage's objects, outers in another
// storage. Raw codecs, so the bytes depend on the writer alone.
std::vector<uint8_t> BuildDepot(bool bigEndian) {
    // Declared before the "Depot" builder and so destroyed after it, which keeps "Far" alive as
    // long as that builder may refer to it.
    StorageBuilder other("Yard");
    FThing* far = other.Add<FThing>("Far");
    StorageBuilder builder("Depot");
    builder.BigEndian(bigEndian).Codecs(FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
    FStorage* storage = builder.GetStorage();
    std::vector<FObject*> made;
    for (int i = 0; i < 200; i++) {
        // 200 items share 50 crates: items 3, 53, 103 and 153 all ask for "Crate3", and only the
        // first of them has to make it.
        std::string crate = "Crate" + std::to_string(i % 50);
        FObject* outer = FObject::StaticFindObject(FThing::StaticGetClass(), nullptr, FName(crate.c_str()),
                                                   FName("Depot"), 1, 0);
        if (!outer) {
            outer = FObject::StaticConstructObject(FThing::StaticGetClass(), nullptr, FName(crate.c_str()),
                                                   FName("Depot"), 0);
            made.push_back(outer);
        }
        std::string item = "Item" + std::to_string(i);
        FThing* thing = static_cast<FThing*>(
            FObject::StaticConstructObject(FThing::StaticGetClass(), i % 9 == 0 ? far : outer,
                                           FName(item.c_str()), FName("Depot"), 0));
        made.push_back(thing);
        thing->m_Value = i * 7919;
        const char* tags[] = {"FThing", "Crate3", "Tag", "Depot", "Yard"};
        thing->m_Tag = i % 6 == 5 ? FName::NONE : FName(tags[i % 5]);
        // The index picks an object from the middle of those made so far. At i = 1 there are six
        // and made[3] is the German "Text0".
        if (i % 4 == 1) thing->SetRef(made[made.size() / 2]);
        if (i % 4 == 2) thing->SetRef(far);
        // The inner object first: its outer takes the entry before it.
        EXPECT_GE(storage->AddObject(thing), 0) << item;
        // Adding the same object again gives the index it already has. The count checked at the
        // end shows that no second entry was made.
        EXPECT_EQ(storage->AddObject(thing), storage->AddObject(thing));
        for (int32_t language : {StorageBuilder::ENGLISH, StorageBuilder::GERMAN}) {
            if (i % 3 != 0) continue;
            std::string variant = "Text" + std::to_string(i);
            FThing* text = static_cast<FThing*>(FObject::StaticConstructObject(
                FThing::StaticGetClass(), nullptr, FName(variant.c_str()), FName("Depot"), 0));
            made.push_back(text);
            // The language is set before the object is added, as two objects with the same path
            // can share a storage only if their languages differ.
            text->SetLanguage(language);
            text->m_Tag = FName(item.c_str());
            EXPECT_GE(storage->AddObject(text), 0) << variant;
        }
    }
    std::vector<uint8_t> bytes = builder.Build();
    // 50 crates, 200 items and two texts for each of the 67 values of i that are divisible by 3,
    // from 0 to 198, make 384 entries.
    EXPECT_EQ(storage->GetObjectCount(), 50 + 200 + 2 * 67);
    // Going backwards releases inner objects before the outers made ahead of them. The file is
    // already built, so this no longer affects the bytes.
    for (size_t i = made.size(); i > 0; i--) made[i - 1]->Release();
    return bytes;
}

TEST_F(StorageTest, WriterWritesTheBytesItAlwaysWrote) {
    // The writer's tables are found through indexes; the file must not change
    // by a byte from what the writer wrote by walking its tables.
    struct Case {
        bool bigEndian;
        size_t size;
        uint64_t hash;
    };
    // Both files have the same length, as the byte order changes only how numbers are laid out.
    // The hashes therefore differ while the size does not.
    const Case cases[] = {
        {false, 33894, 0xbc8b5e9ce8885416ull},
        {true, 33894, 0xf508f5f8b827e8bbull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bigEndian ? "big-endian" : "little-endian");
        std::vector<uint8_t> file = BuildDepot(c.bigEndian);
        EXPECT_EQ(file.size(), c.size);
        EXPECT_EQ(HashBytes(file), c.hash) << std::hex << HashBytes(file);
        // The same objects written again give the same file.
        EXPECT_EQ(BuildDepot(c.bigEndian), file);
    }
    EXPECT_FALSE(TakeError());
}

}  // namespace storagetest
