// Fixture for the graphics resource suites: the engine runs with every
// family registered (errors reach a log the test reads), storage files are
// served from memory, and archives are filled from hand-made bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/app/registration.h"
#include "engine/core/memarchive.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "support/logcapture.h"
#include "support/memoryfiles.h"

using Bytes = std::vector<uint8_t>;

class GraphicsTest : public ::testing::Test {
protected:
    // Stream orders: big-endian, little-endian (swap), and swap with native,
    // the order of a storage whose payload is big-endian.
    static constexpr uint32_t kBig = 0;
    static constexpr uint32_t kLittle = FArchive::FLAG_SWAP;
    static constexpr uint32_t kStorageBig = FArchive::FLAG_SWAP | FArchive::FLAG_NATIVE;

    void SetUp() override {
        int familyCount = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
        FtInit(L"", nullptr, &m_Log, nullptr, nullptr, families, familyCount);
        m_pFiles = new MemoryFiles();
        m_Log.lines.clear();
    }
    void TearDown() override {
        FStorage::StaticExit();
        delete m_pFiles;
        FObject::StaticSetLanguage(0);
        FtExit();
    }

    // The errors logged since the last call, which forgets them.
    int TakeErrors() {
        int errors = m_Log.Count(FTextDevice::FORMAT_ERROR, L"");
        m_Log.lines.clear();
        return errors;
    }

    template <typename T>
    static T* Make(const char* name = nullptr) {
        return new (nullptr, FName(name), FName::NONE, 0) T();
    }

    // The bytes an object writes in a stream order.
    static Bytes Written(FObject* object, uint32_t order) {
        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING | order, 0, FName("Graphics"));
        object->Serialize(archive);
        const uint8_t* data = archive.GetData();
        return data ? Bytes(data, data + archive.Size()) : Bytes();
    }

    // Reads bytes in a stream order into object; true when the archive did
    // not fail and every byte was taken.
    static bool Read(FObject* object, const Bytes& bytes, uint32_t order) {
        FMemArchive archive;
        archive.Open(FArchive::FLAG_SAVING, 0, FName("Graphics"));
        if (!bytes.empty()) archive.Write(bytes.data(), static_cast<unsigned int>(bytes.size()));
        archive.Close();
        archive.Open(FArchive::FLAG_LOADING | order, 0, FName("Graphics"));
        object->Serialize(archive);
        return !archive.IsFailed() && archive.Tell() == archive.Size();
    }

    // Writes object and reads it into target in the same order.
    static bool RoundTrip(FObject* object, FObject* target, uint32_t order) {
        return Read(target, Written(object, order), order);
    }

    LogCapture m_Log;
    MemoryFiles* m_pFiles = nullptr;
};

// Byte builders for hand-made streams.
inline void PushU32(Bytes& bytes, uint32_t value, bool big = true) {
    for (int i = 0; i < 4; i++) {
        int shift = big ? 24 - 8 * i : 8 * i;
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}
inline void PushF32(Bytes& bytes, float value, bool big = true) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    PushU32(bytes, bits, big);
}
// The object's own part: language 0 and flags 0.
inline Bytes ObjectHead() { return Bytes(8, 0); }
