/*
 * Checks resource identifiers and the way blobs are written and read, above all when the stored
 * size does not match the data. The first tests pass blobs straight through memory archives with
 * Write and Read. The later ones build a whole storage file, change the blob's size field in its
 * bytes and load it through FStorage. StatedSizeTest also watches the heaps, so it can tell that a
 * size was refused before memory was asked for. Blob data is expected at a 32-byte boundary with
 * zeros up to the next multiple of 32.
 */
#include "engine/core/resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/core/blob.h"
#include "engine/core/class.h"
#include "engine/core/intproperty.h"
#include "engine/core/memarchive.h"
#include "engine/system/memmanagerwii.h"
#include "storagefixture.h"
#include "support/storagebuilder.h"

#include <zlib.h>

namespace resourcetest {

class ResourceTest : public StorageFixture {
protected:
    // The new object starts with one reference, which belongs to the caller; the tests end with a
    // Release for each object they make.
    static FResource* MakeResource() { return new (nullptr, FName::NONE, FName::NONE, 0) FResource(); }
    static FBlob* MakeBlob(const char* name) { return new (nullptr, FName(name), FName::NONE, 0) FBlob(); }

    // Writes the blob into a memory archive of the given flags and returns its bytes.
    static std::vector<uint8_t> Write(FBlob* blob, uint32_t flags) {
        // The bytes are copied out after Close but before the archive goes out of scope, so the
        // returned vector does not depend on it.
        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING | flags, 0, FName::NONE);
        blob->Serialize(archive);
        archive.Close();
        return std::vector<uint8_t>(archive.GetData(), archive.GetData() + archive.Size());
    }

    // Reads the bytes into the blob.
    static bool Read(FBlob* blob, const std::vector<uint8_t>& bytes) {
        FMemArchive archive;
        // The same archive is first filled by saving and then opened again for loading, which
        // reads from the start. An empty vector skips the write, so no null data pointer is
        // passed. The result is the archive's failed state, so a refused blob gives false.
        archive.Open(FArchive::FLAG_SAVING, 0, FName::NONE);
        if (!bytes.empty()) archive.Write(bytes.data(), static_cast<unsigned int>(bytes.size()));
        archive.Close();
        archive.Open(FArchive::FLAG_LOADING, 0, FName::NONE);
        blob->Serialize(archive);
        return !archive.IsFailed();
    }
};

TEST_F(ResourceTest, IdentifiersAreConsecutiveAndRenewedOnChange) {
    FResource* first = MakeResource();
    FResource* second = MakeResource();
    EXPECT_NE(first->GetResID(), 0u);
    EXPECT_EQ(second->GetResID(), first->GetResID() + 1);
    EXPECT_EQ(first->GetPrevResID(), first->GetResID());
    // If the first identifier is N, the second is N + 1. The change gives the first resource N + 2
    // and keeps N as its previous one; the renewal gives N + 3 and keeps N + 2. The next
    // identifier to be handed out is then N + 4.
    uint64_t original = first->GetResID();
    first->PropertyChanged(nullptr);
    EXPECT_EQ(first->GetResID(), second->GetResID() + 1);
    EXPECT_EQ(first->GetPrevResID(), original);
    first->RenewResID();
    EXPECT_EQ(first->GetPrevResID(), second->GetResID() + 1);
    EXPECT_EQ(first->GetResID(), FResource::StaticPeekNextResID() - 1);
    second->Release();
    first->Release();
}

TEST_F(ResourceTest, BlobOf100BytesReadsAs128ZeroPaddedAlignedBytes) {
    FBlob* source = MakeBlob("Source");
    uint8_t bytes[100];
    // The pattern runs from 0xA0 to 0xAF and holds no zero, so the zero padding checked below
    // cannot be mistaken for data.
    for (int i = 0; i < 100; i++) bytes[i] = static_cast<uint8_t>(0xA0 + i % 16);
    source->SetData(bytes, sizeof bytes);
    std::vector<uint8_t> stored = Write(source, 0);
    // Language, flags, size (big-endian here), then the bytes as they are.
    ASSERT_EQ(stored.size(), 12u + 100u);
    EXPECT_EQ(stored[8], 0);
    EXPECT_EQ(stored[11], 100);
    EXPECT_EQ(memcmp(stored.data() + 12, bytes, 100), 0);

    FBlob* blob = MakeBlob("Copy");
    ASSERT_TRUE(Read(blob, stored));
    ASSERT_EQ(blob->GetSize(), 100u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blob->GetData()) % 32, 0u);
    EXPECT_EQ(memcmp(blob->GetData(), bytes, 100), 0);
    // 100 rounds up to 128, the next multiple of 32, so the 28 bytes after the data belong to the
    // block and can be read.
    for (int i = 100; i < 128; i++) EXPECT_EQ(blob->GetData()[i], 0) << i;
    // The size is the reflected integer "Size" of the category "Blob".
    FProperty* size = blob->FindProperty(FName("Size"));
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(size->IsInstanceOf(FIntProperty::StaticGetClass()));
    EXPECT_STREQ(size->GetCategory(), "Blob");
    int32_t value = 0;
    // The property gives the address of the value inside this blob, and memcpy reads it without
    // assuming a type for that address.
    memcpy(&value, size->GetValueAddress(blob), sizeof value);
    EXPECT_EQ(value, 100);
    blob->Release();
    source->Release();
}

TEST_F(ResourceTest, EmptyBlobWritesOnlyItsSize) {
    FBlob* blob = MakeBlob("Empty");
    std::vector<uint8_t> stored = Write(blob, FArchive::FLAG_SWAP);
    ASSERT_EQ(stored.size(), 12u);
    // Four zero bytes read the same in either byte order. That is why this stream, written with
    // FLAG_SWAP, can be read back by Read, which opens its archive without that flag.
    EXPECT_EQ(stored[8] | stored[9] | stored[10] | stored[11], 0);
    FBlob* copy = MakeBlob("Copy");
    // The copy holds data before reading, so a size of 0 must drop the old block and not just
    // leave the blob alone.
    copy->SetData("abc", 3);
    ASSERT_TRUE(Read(copy, stored));
    EXPECT_EQ(copy->GetSize(), 0u);
    EXPECT_EQ(copy->GetData(), nullptr);
    copy->Release();
    blob->Release();
}

TEST_F(ResourceTest, ReadingAgainReplacesTheBlock) {
    FBlob* source = MakeBlob("Source");
    FBlob* blob = MakeBlob("Target");
    source->SetData("first block of some length", 26);
    ASSERT_TRUE(Read(blob, Write(source, 0)));
    source->SetData("second", 6);
    ASSERT_TRUE(Read(blob, Write(source, 0)));
    ASSERT_EQ(blob->GetSize(), 6u);
    EXPECT_EQ(memcmp(blob->GetData(), "second", 6), 0);
    // The second text is 20 bytes shorter than the first. Bytes of the first one showing up
    // between 6 and 32 would mean that the old block was reused without clearing it.
    for (int i = 6; i < 32; i++) EXPECT_EQ(blob->GetData()[i], 0) << i;
    blob->Release();
    source->Release();
}

TEST_F(ResourceTest, StoredSizesTheStreamCannotHoldAreRefused) {
    struct Case {
        const char* what;
        uint32_t size;
        size_t bytes;
    };
    // For the first case 0xFFFFFFF0 + 31 wraps in 32 bits to 0x0F, and clearing the low five bits
    // leaves 0. The last case is short by a single byte: 1000 are claimed and 999 follow.
    const Case cases[] = {
        // Would wrap to a 0-byte block when rounded up to 32.
        {"size that wraps when rounded", 0xFFFFFFF0u, 8},
        {"size beyond 2 GiB", 0x80000001u, 8},
        {"more bytes than follow", 1000, 999},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> stored(12 + c.bytes, 0x11);
        memset(stored.data(), 0, 8);
        // Writes the size big-endian at byte 8, after the zeroed language and flags. 1000 is
        // 0x3E8, which gives the bytes 00 00 03 E8.
        for (int i = 0; i < 4; i++) stored[8 + i] = static_cast<uint8_t>(c.size >> (24 - 8 * i));
        FBlob* blob = MakeBlob("Target");
        blob->SetData("keep", 4);
        EXPECT_FALSE(Read(blob, stored)) << c.what;
        EXPECT_TRUE(TakeError()) << c.what;
        // Nothing was allocated for the claimed size: the blob is as it was.
        EXPECT_EQ(blob->GetSize(), 4u) << c.what;
        blob->Release();
    }
}

TEST_F(ResourceTest, BlobThroughAStorageClaimingMoreThanItsDataIsRefused) {
    // A compressed object cannot claim more bytes than its stream can expand to.
    std::vector<uint8_t> file;
    {
        StorageBuilder builder("Blobs");
        builder.Codecs(FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
        builder.AddBlob("Small", "0123456789");
        file = builder.Build();
    }
    // Bytes 24 to 31 of the header hold the offset of the object table, and an entry holds the
    // offset of its data at byte 20. The only blob is entry 0, so no step over earlier entries is
    // needed.
    size_t objects = 0;
    for (int i = 0; i < 8; i++) objects |= static_cast<size_t>(file[24 + i]) << (8 * i);
    size_t data = 0;
    for (int i = 0; i < 8; i++) data |= static_cast<size_t>(file[objects + 20 + i]) << (8 * i);
    // The size field follows the self-reference, language and flags (little-endian).
    file[data + 16] = 0x00;
    // The four bytes 00 00 00 40 read little-endian as 0x40000000, a claim of 1 GiB for a blob of
    // 10 bytes.
    file[data + 17] = 0x00;
    file[data + 18] = 0x00;
    file[data + 19] = 0x40;
    m_pFiles->Add(L"blobs.ovs", file);
    ASSERT_NE(FStorage::StaticLoadStorage(L"blobs.ovs", 0, 0), nullptr);
    EXPECT_EQ(FStorage::StaticLoadObject("Blobs", "Small", -1, 0), nullptr);
    EXPECT_TRUE(TakeError());
}

// ---- sizes stated by files ---------------------------------------------------

// The console heaps over the OS arenas, noting the largest block asked for.
class NotingHeaps : public FMemManagerWii {
public:
    void* Alloc(unsigned long size, const wchar_t* tag, unsigned int flags, unsigned int alignment) override {
        // The size is noted before the request is passed on, so a request that the heap could not
        // meet would show up as well.
        if (size > m_Largest) m_Largest = size;
        return FMemManagerWii::Alloc(size, tag, flags, alignment);
    }
    unsigned long m_Largest = 0;
};

class StatedSizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests search the captured error text for words of the message, so the device must be
        // in place before the engine starts.
        m_Device.SetThreshold(FTextDevice::FORMAT_DEV);
        FtInit(L"", &m_Heaps, &m_Device, nullptr, nullptr);
        m_pFiles = new MemoryFiles();
    }
    void TearDown() override {
        // Storages go first, while the file source and the engine they were loaded with still
        // exist. FtExit comes last, and the heaps and device are members that outlive it.
        FStorage::StaticExit();
        delete m_pFiles;
        FtExit();
    }

    // A storage "Claims" with one blob "Big" of stored random bytes whose
    // zlib stream states claimed bytes.
    static std::string Random(uint32_t size) {
        std::string bytes(size, '\0');
        // A xorshift generator with a fixed start gives bytes that zlib can hardly shrink, so the
        // packed stream stays about as long as the data. The same size gives the same bytes again,
        // which lets a test compare a loaded blob with a fresh call.
        uint32_t x = 2463534242u;
        for (char& c : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        return bytes;
    }
    // Builds a raw storage first, copies the blob's stream out of it, changes the size in the copy
    // and packs it. The packed stream is appended to the file and the entry is pointed at it. The
    // old raw data stay in the file, but no entry refers to them any more.
    static std::vector<uint8_t> Build(uint32_t stored, uint32_t claimed) {
        std::string bytes = Random(stored);
        std::vector<uint8_t> file;
        {
            StorageBuilder builder("Claims");
            builder.Codecs(FCodecRaw::StaticGetClass(), FCodecRaw::StaticGetClass());
            builder.AddBlob("Big", bytes);
            file = builder.Build();
        }
        auto get64 = [&](size_t at) {
            uint64_t v = 0;
            for (int i = 0; i < 8; i++) v |= static_cast<uint64_t>(file[at + i]) << (8 * i);
            return v;
        };
        auto put = [&](size_t at, uint64_t v, int width) {
            for (int i = 0; i < width; i++) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        size_t entry = get64(24);
        size_t data = get64(entry + 20);
        size_t size = get64(entry + 28);
        // Self-reference, language and flags, then the blob's size.
        std::vector<uint8_t> stream(file.begin() + static_cast<long>(data), file.begin() + static_cast<long>(data + size));
        for (int i = 0; i < 4; i++) stream[16 + i] = static_cast<uint8_t>(claimed >> (8 * i));
        // compressBound gives the largest length the result can have. compress2 then sets packed
        // to the real length, and only that many bytes go into the file.
        uLongf packed = compressBound(static_cast<uLong>(stream.size()));
        std::vector<uint8_t> zipped(packed);
        EXPECT_EQ(compress2(zipped.data(), &packed, stream.data(), static_cast<uLong>(stream.size()), 9), Z_OK);
        size_t at = file.size();
        file.insert(file.end(), zipped.begin(), zipped.begin() + static_cast<long>(packed));
        put(entry + 20, at, 8);
        put(entry + 28, packed, 8);
        // Only the object codec changes. The tables were written raw and still have to be read
        // raw.
        put(20, FStorage::CODEC_ZIP, 4);  // the object codec
        return file;
    }

    // Null means that either the storage or the blob was refused; the logged error tells the two
    // apart. A blob that is returned carries a reference the caller must release.
    FBlob* Load(const std::vector<uint8_t>& file) {
        m_pFiles->Add(L"claims.ovs", file);
        if (!FStorage::StaticLoadStorage(L"claims.ovs", 0, 0)) return nullptr;
        return static_cast<FBlob*>(FStorage::StaticLoadObject("Claims", "Big", -1, 0));
    }

    NotingHeaps m_Heaps;
    CaptureDevice m_Device;
    MemoryFiles* m_pFiles = nullptr;
};

TEST_F(StatedSizeTest, SizeBeyondTheHeapIsRefusedWithALoggedError) {
    // The compressed stream could expand to the size, but the heap that takes
    // blobs cannot give it: allocating it would halt the program.
    uint64_t largest = m_Heaps.GetLargestBlock(FMEM_HEAP_MEM1);
    // zlib expands at most about 1032 times. Keeping the claim below 1000 times the 256 KiB of
    // data means the expansion limit cannot be the reason for the refusal, so the heap check has
    // to be.
    ASSERT_LT(largest + (1u << 20), 256u * 1024u * 1000u);
    EXPECT_EQ(Load(Build(256 * 1024, static_cast<uint32_t>(largest + (1u << 20)))), nullptr);
    EXPECT_NE(m_Device.m_Errors.find(L"memory"), std::wstring::npos);
    EXPECT_LT(m_Heaps.m_Largest, 1ul << 20);
}

TEST_F(StatedSizeTest, SizeTheStreamDoesNotHoldIsNeverAllocatedWhole) {
    // 32 MiB is about 164 times the 200 KiB stored, which a zlib stream could reach, so the claim
    // passes as possible. The load fails only once the stream ends too early.
    EXPECT_EQ(Load(Build(200 * 1024, 32u << 20)), nullptr);
    EXPECT_NE(m_Device.m_Errors.find(L"ends"), std::wstring::npos);
    // The block grew with the bytes that came, up to twice what the stream held.
    EXPECT_LT(m_Heaps.m_Largest, 1ul << 20);
}

TEST_F(StatedSizeTest, LargeBlobsGrowToTheirWholeSize) {
    // 65536 and 65537 lie on either side of a 64 KiB step. The last size ends 3 bytes past 1 MiB
    // and so has 29 padding bytes, while 65536 has none.
    for (uint32_t size : {1000u, 65536u, 65537u, (1u << 20) + 3}) {
        SCOPED_TRACE(size);
        FBlob* blob = Load(Build(size, size));
        ASSERT_NE(blob, nullptr);
        ASSERT_EQ(blob->GetSize(), size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blob->GetData()) % 32, 0u);
        // The bytes after the data, up to the next 32, are zero.
        for (uint32_t i = size; i < ((size + 31) & ~31u); i++) EXPECT_EQ(blob->GetData()[i], 0) << i;
        EXPECT_EQ(memcmp(blob->GetData(), Random(size).data(), size), 0);
        blob->Release();
        EXPECT_TRUE(m_Device.m_Errors.empty());
        // Each round reuses the storage name "Claims". Dropping the storage here makes the next
        // Load read the new file and not find the one already loaded.
        FStorage::StaticExit();
    }
}

}  // namespace resourcetest
