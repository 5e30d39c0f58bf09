// A load asked for while the storage reads another of its objects: a class
// whose constructor loads a shared object of the same storage by name (as a
// button loads the interface's samples), read from that storage, still
// reads its own data whole, with either codec and either payload order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "storagefixture.h"
#include "support/storagebuilder.h"

namespace storagenestedtest {

// Loads "Shared" of "Nested" once, from its constructor; keeps a number and a name.
class FNestedLoader : public FObject {
    FDECLARE_CLASS(FNestedLoader, FObject)

public:
    FNestedLoader() {
        if (ms_LoadShared && !ms_pShared) ms_pShared = FStorage::StaticLoadObject("Nested", "Shared", uint32_t(-1), 0);
    }
    void Serialize(FArchive& archive) override {
        FObject::Serialize(archive);
        if (archive.IsLoading()) {
            archive >> m_Value >> m_Tag;
        } else {
            archive << m_Value << m_Tag;
        }
    }
    int32_t m_Value = 0;
    FName m_Tag;
    static bool ms_LoadShared;
    static FObject* ms_pShared;
};
FIMPLEMENT_CLASS(FNestedLoader, FObject)
bool FNestedLoader::ms_LoadShared = false;
FObject* FNestedLoader::ms_pShared = nullptr;

class StorageNestedTest : public StorageFixture {
protected:
    void TearDown() override {
        FtSafeRelease(FNestedLoader::ms_pShared);
        FNestedLoader::ms_LoadShared = false;
        StorageFixture::TearDown();
    }
    void UnregisterTestClasses() override { FNestedLoader::StaticUnregisterClass(); }
};

TEST_F(StorageNestedTest, AnObjectWhoseConstructorLoadsFromItsOwnStorageReadsItsDataWhole) {
    for (int bits = 0; bits < 4; bits++) {
        const bool bigEndian = (bits & 1) != 0, zip = (bits & 2) != 0;
        SCOPED_TRACE(testing::Message() << "big-endian " << bigEndian << " zip " << zip);
        std::vector<uint8_t> bytes;
        {
            StorageBuilder builder("Nested");
            builder.BigEndian(bigEndian).Codecs(FCodecZip::StaticGetClass(),
                                                zip ? FCodecZip::StaticGetClass() : FCodec::StaticGetClass());
            builder.AddBlob("Shared", std::string(300, 's'));
            FNestedLoader* first = builder.Add<FNestedLoader>("First");
            first->m_Value = 0x0A0B0C0D;
            first->m_Tag = FName("Whole");
            bytes = builder.Build();
        }
        ASSERT_FALSE(bytes.empty());
        m_pFiles->Add(L"nested.ovs", bytes);
        ASSERT_NE(FStorage::StaticLoadStorage(L"nested.ovs", 1, 0), nullptr);
        FNestedLoader::ms_LoadShared = true;
        FObject* loaded = FStorage::StaticLoadObject("Nested", "First", uint32_t(-1), 0);
        FNestedLoader::ms_LoadShared = false;
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(loaded->IsKindOf(FNestedLoader::StaticGetClass()));
        EXPECT_NE(FNestedLoader::ms_pShared, nullptr);
        EXPECT_EQ(static_cast<FNestedLoader*>(loaded)->m_Value, 0x0A0B0C0D);
        EXPECT_EQ(static_cast<FNestedLoader*>(loaded)->m_Tag, FName("Whole"));
        EXPECT_FALSE(TakeError());
        loaded->Release();
        FtSafeRelease(FNestedLoader::ms_pShared);
        FStorage::StaticExit();
    }
}

}  // namespace storagenestedtest
