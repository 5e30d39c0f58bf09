/*
 * Checks the memory archive both as a byte buffer with a position and as a keeper of object
 * references. The byte tests write or load a few bytes, move the position and compare counts,
 * size, capacity and the failed flag. The object tests stream FSnapshotted objects, whose
 * Serialize counts its own runs, so a state written inline can be told from a bare address. They
 * save, close and reopen the same archive for loading, because an address is resolved only by the
 * archive that wrote it.
 */
#include "engine/core/memarchive.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "archivebytes.h"
#include "engine/core/class.h"
#include "objectsystem.h"

namespace memarchivetest {

const uint32_t kSave = FArchive::FLAG_SAVING;
const uint32_t kLoad = FArchive::FLAG_LOADING;

TEST(MemArchive, ReadsStopAtTheSize) {
    FMemArchive archive;
    LoadBytes(archive, {1, 2, 3, 4, 5, 6});
    uint8_t buffer[10];
    // The filler marks bytes no read has touched: from position 2 of 6 only 4 of the 10 requested
    // bytes are left, so buffer[4] must still be 0xEE.
    memset(buffer, 0xEE, sizeof(buffer));
    archive.Seek(2);
    EXPECT_EQ(archive.Read(buffer, 10), 4u);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(buffer[3], 6);
    EXPECT_EQ(buffer[4], 0xEE);
    EXPECT_EQ(archive.Tell(), 6);
    EXPECT_EQ(archive.Read(buffer, 1), 0u);
    // Seek takes positions outside the data; it is the next read that answers 0, both beyond the
    // end and before the start.
    archive.Seek(100);
    EXPECT_EQ(archive.Read(buffer, 1), 0u);
    archive.Seek(-1);
    EXPECT_EQ(archive.Read(buffer, 1), 0u);
    EXPECT_EQ(archive.Read(nullptr, 1), 0u);
    archive.Seek(0);
    EXPECT_EQ(archive.Read(buffer, 0), 0u);
    EXPECT_EQ(archive.Tell(), 0);
}

TEST(MemArchive, EndIsAtOrBeyondTheSize) {
    FMemArchive archive;
    LoadBytes(archive, {1, 2, 3});
    struct Case {
        int position;
        int end;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {50, 1}};
    for (const Case& c : cases) {
        archive.Seek(c.position);
        EXPECT_EQ(archive.End(), c.end) << c.position;
    }
}

TEST(MemArchive, OpenCloseCyclesKeepTheData) {
    FMemArchive archive;
    EXPECT_EQ(archive.GetFlags(), 0u);
    EXPECT_EQ(archive.Open(kSave, 0, FName::NONE), 1);
    // An Open on an open archive is turned down with 0 and leaves the first mode in force.
    EXPECT_EQ(archive.Open(kLoad, 0, FName::NONE), 0);
    EXPECT_EQ(archive.GetFlags(), kSave);
    EXPECT_EQ(archive.GetGrow(), 4096u);
    archive << int32_t(77);
    EXPECT_EQ(archive.Close(), 1);
    EXPECT_EQ(archive.GetFlags(), 0u);
    // Close rewinds the position but keeps the four bytes, so the next loading Open starts at the
    // value written.
    EXPECT_EQ(archive.Tell(), 0);
    EXPECT_EQ(archive.Size(), 4);

    EXPECT_EQ(archive.Open(kLoad, 0, FName::NONE), 1);
    int32_t value = 0;
    archive >> value;
    EXPECT_EQ(value, 77);
    archive.Close();
}

TEST(MemArchive, GrowsByWholeStepsAndZeroesGaps) {
    FMemArchive archive;
    // Capacity rounds up to multiples of the 16 passed here: 20 bytes take 32, and the later write
    // ending at 41 takes 48.
    archive.Open(kSave, 16, FName::NONE);
    uint8_t block[20] = {};
    memset(block, 7, sizeof(block));
    EXPECT_EQ(archive.Write(block, 20), 20u);
    EXPECT_EQ(archive.GetCapacity(), 32u);
    EXPECT_EQ(archive.Size(), 20);

    // Writing past the end leaves a gap of zeros; the size follows the position.
    archive.Seek(40);
    EXPECT_EQ(archive.Write(block, 1), 1u);
    EXPECT_EQ(archive.GetCapacity(), 48u);
    EXPECT_EQ(archive.Size(), 41);
    Bytes held = HeldBytes(archive);
    EXPECT_EQ(held[19], 7);
    for (int i = 20; i < 40; i++) EXPECT_EQ(held[i], 0) << i;
    EXPECT_EQ(held[40], 7);

    // Writing back inside keeps the size.
    archive.Seek(0);
    archive.Write(block, 2);
    EXPECT_EQ(archive.Size(), 41);
    // A null buffer or a length of 0 writes nothing but does not count as a failure, unlike the
    // writes refused in the next test.
    EXPECT_EQ(archive.Write(nullptr, 3), 0u);
    EXPECT_EQ(archive.Write(block, 0), 0u);
    EXPECT_FALSE(archive.IsFailed());
}

TEST(MemArchive, WritesThatWouldPassTwoGigabytesAreRefused) {
    // Position -1 lies before the start, and INT_MAX - 2 plus 4 bytes would end 2 beyond INT_MAX.
    // Both are refused before a buffer is allocated, hence the null data pointer.
    for (int position : {-1, INT_MAX - 2}) {
        FMemArchive archive;
        archive.Open(kSave, 0, FName::NONE);
        archive.Seek(position);
        uint8_t block[4] = {1, 2, 3, 4};
        EXPECT_EQ(archive.Write(block, 4), 0u) << position;
        EXPECT_TRUE(archive.IsFailed());
        EXPECT_EQ(archive.Size(), 0);
        EXPECT_EQ(archive.GetData(), nullptr);
    }
}

// Counts how often its state is written and read.
class FSnapshotted : public FObject {
    FDECLARE_CLASS(FSnapshotted, FObject)

public:
    FSnapshotted() : m_Value(0), m_pLink(nullptr), m_Writes(0), m_Reads(0) {}
    ~FSnapshotted() override { FtSafeRelease(m_pLink); }
    // Both branches must keep the value before the link, since the stream holds bare values: an
    // int32_t takes just its four bytes.
    void Serialize(FArchive& archive) override {
        FObject::Serialize(archive);
        if (archive.IsLoading()) {
            m_Reads++;
            archive >> m_Value >> m_pLink;
        } else if (archive.IsStoring()) {
            m_Writes++;
            archive << m_Value << static_cast<const FObject*>(m_pLink);
        }
    }
    int32_t m_Value;
    FSnapshotted* m_pLink;
    int m_Writes;
    int m_Reads;
};
FIMPLEMENT_CLASS(FSnapshotted, FObject)

class MemArchiveObjectTest : public ObjectSystemTest {
protected:
    void UnregisterTestClasses() override { FSnapshotted::StaticUnregisterClass(); }

    FSnapshotted* Make(const char* name, const char* storage) {
        return new (nullptr, FName(name), FName(storage), 0) FSnapshotted();
    }
};

TEST_F(MemArchiveObjectTest, ObjectsOfTheStorageAreWrittenInlineOnce) {
    FSnapshotted* level = Make("Level", "Slot");
    FSnapshotted* entity = Make("Entity", "Slot");
    FSnapshotted* shared = Make("Model", "Shared");
    level->m_Value = 1;
    entity->m_Value = 2;
    shared->m_Value = 3;
    level->m_pLink = entity;
    entity->AddRef();
    entity->m_pLink = shared;
    shared->AddRef();

    FMemArchive archive;
    archive.Open(kSave, 0, FName("Slot"));
    // Writing level puts its state into the stream, and with it entity's state through the link;
    // shared follows as an address. When entity comes up again as the second top-level reference,
    // its state is already there.
    archive << static_cast<const FObject*>(level) << static_cast<const FObject*>(entity);
    archive.Close();
    EXPECT_EQ(level->m_Writes, 1);
    EXPECT_EQ(entity->m_Writes, 1);  // its second reference is an address only
    EXPECT_EQ(shared->m_Writes, 0);  // another storage: never written
    EXPECT_EQ(archive.GetObjectCount(), 3);

    // Change everything, then restore the snapshot.
    level->m_Value = entity->m_Value = shared->m_Value = 99;
    archive.Open(kLoad, 0, FName("Slot"));
    // Reading into a pointer replaces the reference it held, so the pointers must start at null,
    // and one Release each at the end balances both reading cycles.
    FSnapshotted* first = nullptr;
    FSnapshotted* second = nullptr;
    archive >> first >> second;
    archive.Close();
    EXPECT_FALSE(archive.IsFailed());
    // Loading restores the live objects in place: the pointers come back as the same addresses,
    // not as copies.
    EXPECT_EQ(first, level);
    EXPECT_EQ(second, entity);
    EXPECT_EQ(level->m_Value, 1);
    EXPECT_EQ(entity->m_Value, 2);
    EXPECT_EQ(shared->m_Value, 99);
    EXPECT_EQ(level->m_Reads, 1);
    EXPECT_EQ(entity->m_Reads, 1);
    EXPECT_EQ(shared->m_Reads, 0);
    EXPECT_EQ(level->m_pLink, entity);
    EXPECT_EQ(entity->m_pLink, shared);

    // A second reading cycle reads each state once more.
    archive.Open(kLoad, 0, FName("Slot"));
    archive >> first >> second;
    archive.Close();
    EXPECT_EQ(level->m_Reads, 2);
    EXPECT_EQ(entity->m_Reads, 2);

    first->Release();
    second->Release();
    archive.Reset();
    EXPECT_EQ(archive.GetObjectCount(), 0);
    EXPECT_EQ(shared->GetRefCount(), 2);  // creator and entity
    // Level goes with its last reference and gives up entity; entity's own Release then destroys
    // it and drops its link, taking shared from 2 to 1.
    level->Release();
    entity->Release();
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Release();
}

TEST_F(MemArchiveObjectTest, ReopeningGivesBackALostStorage) {
    FSnapshotted* object = Make("Thing", "Slot");
    FMemArchive archive;
    archive.Open(kSave, 0, FName("Slot"));
    archive << static_cast<const FObject*>(object);
    archive.Close();
    object->SetStorage(FName::NONE);
    archive.Open(kLoad, 0, FName("Slot"));
    // Checked before any read: the loading Open itself puts the storage back. The object then
    // counts as one of the archive's own and its state is read.
    EXPECT_EQ(object->GetStorage(), FName("Slot"));
    FObject* read = archive.ReadObject();
    EXPECT_EQ(read, object);
    EXPECT_EQ(object->m_Reads, 1);
    read->Release();
    archive.Close();
    archive.Reset();
    object->Release();
}

TEST_F(MemArchiveObjectTest, ResetReleasesEverythingAndKeepsTheArchiveOpen) {
    FSnapshotted* object = Make("Thing", "Elsewhere");
    FMemArchive archive;
    archive.Open(kSave, 0, FName("Slot"));
    archive << static_cast<const FObject*>(object) << static_cast<const FObject*>(nullptr);
    EXPECT_EQ(object->GetRefCount(), 2);
    EXPECT_EQ(archive.GetObjectCount(), 2);
    archive.Reset();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(archive.GetFlags(), kSave);
    EXPECT_EQ(archive.GetStorage(), FName("Slot"));
    EXPECT_EQ(archive.Size(), 0);
    EXPECT_EQ(archive.GetData(), nullptr);
    EXPECT_EQ(archive.GetObjectCount(), 0);
    // Mode and storage outlast the reset, so writing goes on from position 0 without a new Open.
    archive << int32_t(5);
    EXPECT_EQ(archive.Size(), 4);
    object->Release();
}

TEST_F(MemArchiveObjectTest, UnknownAddressesAreNeverFollowed) {
    FSnapshotted* object = Make("Thing", "Elsewhere");
    uintptr_t known = reinterpret_cast<uintptr_t>(object);
    uintptr_t bogus = 0x1234;
    uintptr_t null = 0;
    struct Case {
        const char* what;
        Bytes bytes;
        bool fails;
    } cases[] = {
        {"an address never written", Bytes(reinterpret_cast<uint8_t*>(&bogus), reinterpret_cast<uint8_t*>(&bogus + 1)),
         true},
        // A live object the archive did not write is just as unknown.
        {"a live object it did not write",
         Bytes(reinterpret_cast<uint8_t*>(&known), reinterpret_cast<uint8_t*>(&known + 1)), true},
        {"an address cut off", {1, 2, 3, 4}, true},
        {"null", Bytes(reinterpret_cast<uint8_t*>(&null), reinterpret_cast<uint8_t*>(&null + 1)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FMemArchive archive;
        LoadBytes(archive, c.bytes);
        // Null and failure both return nullptr; only the failed flag tells them apart.
        EXPECT_EQ(archive.ReadObject(), nullptr);
        EXPECT_EQ(archive.IsFailed(), c.fails);
    }
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(object->m_Reads, 0);

    // After a reset the archive forgets what it wrote.
    FMemArchive archive;
    archive.Open(kSave, 0, FName::NONE);
    archive << static_cast<const FObject*>(object);
    archive.Close();
    Bytes held = HeldBytes(archive);
    archive.Reset();
    // The archive wrote these very bytes itself, yet after Reset the address in them is as unknown
    // as a foreign one.
    LoadBytes(archive, held);
    EXPECT_EQ(archive.ReadObject(), nullptr);
    EXPECT_TRUE(archive.IsFailed());
    object->Release();
}

}  // namespace memarchivetest
