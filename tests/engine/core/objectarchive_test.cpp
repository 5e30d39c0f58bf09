/*
 * Checks FObjectArchive, which keeps an object's state as bytes in memory and a pointer to another
 * object as its address, holding a reference on that object meanwhile. Use follows a fixed order:
 * open for saving, write, close, open for loading, read. On reading, an address is followed only
 * if the archive stored it as an object itself. FPiece gives the tests a value and a counted
 * pointer to send through.
 */
#include "engine/core/objectarchive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/class.h"
#include "objectsystem.h"

namespace objectarchivetest {

// An object with a value and a counted reference to another object.
class FPiece : public FObject {
    FDECLARE_CLASS(FPiece, FObject)

public:
    FPiece() : m_Value(0), m_pPart(nullptr) {}
    ~FPiece() override { FtSafeRelease(m_pPart); }
    // Loading reads the members in the order in which storing writes them, after the base class
    // has done its own, so both branches have to change together.
    void Serialize(FArchive& archive) override {
        FObject::Serialize(archive);
        if (archive.IsLoading()) {
            // The pointer read comes with a reference of its own, which the destructor gives back.
            archive >> m_Value >> m_pPart;
        } else if (archive.IsStoring()) {
            archive << m_Value << static_cast<const FObject*>(m_pPart);
        }
    }
    int32_t m_Value;
    FPiece* m_pPart;
};
FIMPLEMENT_CLASS(FPiece, FObject)

class ObjectArchiveTest : public ObjectSystemTest {
protected:
    void UnregisterTestClasses() override { FPiece::StaticUnregisterClass(); }
};

TEST_F(ObjectArchiveTest, CopiesStateAndSharesReferencedObjects) {
    FPiece* part = new (nullptr, FName("Part"), FName::NONE, 0) FPiece();
    FPiece* source = new (nullptr, FName("Source"), FName::NONE, 0x10) FPiece();
    source->SetLanguage(9);
    source->m_Value = 1234;
    source->m_pPart = part;
    // The plain pointer assignment counted nothing, so source's reference is taken by hand.
    part->AddRef();
    FPiece* copy = new (nullptr, FName("Copy"), FName::NONE, 0) FPiece();

    FObjectArchive* archive = new (L"new") FObjectArchive();
    EXPECT_EQ(archive->Open(FArchive::FLAG_SAVING), 1);
    // An open archive refuses to be opened again.
    EXPECT_EQ(archive->Open(FArchive::FLAG_LOADING), 0);
    source->Serialize(*archive);
    archive->Close();
    EXPECT_EQ(archive->GetReferencedCount(), 1);
    EXPECT_EQ(part->GetRefCount(), 3);  // creator, source, archive
    archive->Open(FArchive::FLAG_LOADING);
    copy->Serialize(*archive);
    archive->Close();
    FtDelete(archive);

    EXPECT_EQ(copy->m_Value, 1234);
    EXPECT_EQ(copy->GetLanguage(), 9);
    EXPECT_EQ(copy->GetFlags(), 0x10u);
    EXPECT_EQ(copy->m_pPart, part);
    EXPECT_EQ(part->GetRefCount(), 3);  // creator, source, copy
    copy->Release();
    source->Release();
    EXPECT_EQ(part->GetRefCount(), 1);
    part->Release();
}

TEST_F(ObjectArchiveTest, OnlyAddressesItWroteAreFollowed) {
    FPiece* piece = new (nullptr, FName("Piece"), FName::NONE, 0) FPiece();
    FPiece* stranger = new (nullptr, FName("Stranger"), FName::NONE, 0) FPiece();
    FObjectArchive archive;
    archive.Open(FArchive::FLAG_SAVING);
    archive << static_cast<const FObject*>(piece) << static_cast<const FObject*>(nullptr);
    uintptr_t unknown = reinterpret_cast<uintptr_t>(stranger);
    // Written as plain bytes, the address is not entered among the archive's objects. The 3 bytes
    // after it are too few for another address.
    archive.Write(&unknown, sizeof(unknown));
    archive.Write(&unknown, 3);
    archive.Close();

    archive.Open(FArchive::FLAG_LOADING);
    FObject* read = archive.ReadObject();
    EXPECT_EQ(read, piece);
    // One each for the creator, the archive and read.
    EXPECT_EQ(piece->GetRefCount(), 3);
    // A stored null reads as null without a failure; the stranger's address gives null as well but
    // sets the failure.
    EXPECT_EQ(archive.ReadObject(), nullptr);
    EXPECT_FALSE(archive.IsFailed());
    EXPECT_EQ(archive.ReadObject(), nullptr);
    EXPECT_TRUE(archive.IsFailed());
    EXPECT_EQ(stranger->GetRefCount(), 1);
    EXPECT_EQ(archive.ReadObject(), nullptr);  // cut off
    read->Release();

    // Reset frees the data and lets the references go.
    archive.Reset();
    EXPECT_EQ(archive.GetData(), nullptr);
    EXPECT_EQ(archive.Size(), 0);
    EXPECT_EQ(archive.GetReferencedCount(), 0);
    EXPECT_EQ(piece->GetRefCount(), 1);
    stranger->Release();
    piece->Release();
}

TEST_F(ObjectArchiveTest, BytesBehaveAsInTheMemoryArchive) {
    FObjectArchive archive;
    archive.Open(FArchive::FLAG_SAVING);
    archive << uint32_t(0x01020304);
    // The most significant byte is stored first.
    EXPECT_EQ(memcmp(archive.GetData(), "\x01\x02\x03\x04", 4), 0);
    archive.Close();
    archive.Open(FArchive::FLAG_LOADING);
    uint8_t buffer[8] = {};
    EXPECT_EQ(archive.Read(buffer, 8), 4u);
    EXPECT_TRUE(archive.End());
    // Position 9 lies beyond the 4 bytes stored, and a read there gives 0 bytes.
    archive.Seek(9);
    EXPECT_EQ(archive.Read(buffer, 1), 0u);
}

}  // namespace objectarchivetest
