// Fixture for the physics resource suites: the engine runs (so errors reach a
// log the test can read) and archives are filled from hand-made bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/app/registration.h"
#include "engine/core/archivebytes.h"
#include "engine/core/memarchive.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"

// Keeps the errors logged.
class PhysicsErrorDevice : public FTextDevice {
public:
    void Serialize(FORMAT level, const wchar_t* text) override {
        if (level == FORMAT_ERROR) m_Errors += text;
    }
    std::wstring m_Errors;
};

class PhysicsResourceTest : public ::testing::Test {
protected:
    // Big-endian and little-endian streams.
    static constexpr uint32_t kBig = FArchive::FLAG_SAVING;
    static constexpr uint32_t kLittle = FArchive::FLAG_SAVING | FArchive::FLAG_SWAP;

    void SetUp() override {
        int familyCount = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
        FtInit(L"", nullptr, &m_Device, nullptr, nullptr, families, familyCount);
        m_Device.m_Errors.clear();
    }
    void TearDown() override {
        FObject::StaticSetLanguage(0);
        FtExit();
    }

    // The errors logged since the last call, which forgets them.
    std::wstring TakeErrors() {
        std::wstring errors = m_Device.m_Errors;
        m_Device.m_Errors.clear();
        return errors;
    }

    template <typename T>
    static T* Make(const char* name = nullptr) {
        return new (nullptr, FName(name), FName::NONE, 0) T();
    }

    // Writes object into a fresh archive of the byte order and reads it into
    // target; returns whether the read went through.
    static bool RoundTrip(FObject* object, FObject* target, uint32_t order) {
        FMemArchive archive;
        archive.Open(order, 0, FName("RoundTrip"));
        object->Serialize(archive);
        archive.Close();
        archive.Open(FArchive::FLAG_LOADING | (order & FArchive::FLAG_SWAP), 0, FName("RoundTrip"));
        target->Serialize(archive);
        bool read = !archive.IsFailed() && archive.Tell() == archive.Size();
        archive.Close();
        return read;
    }

    // The bytes an object writes in the byte order.
    static Bytes Written(FObject* object, uint32_t order) {
        FMemArchive archive;
        archive.Open(order, 0, FName("RoundTrip"));
        object->Serialize(archive);
        return HeldBytes(archive);
    }

    // Reads bytes (big-endian) into object; returns whether the read went through.
    static bool ReadBytes(FObject* object, const Bytes& bytes) {
        FMemArchive archive;
        LoadBytes(archive, bytes, FName("RoundTrip"));
        object->Serialize(archive);
        return !archive.IsFailed();
    }

    PhysicsErrorDevice m_Device;
};

// Big-endian byte builders for hand-made streams.
inline void PushU32(Bytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}
inline void PushI32(Bytes& bytes, int32_t value) { PushU32(bytes, static_cast<uint32_t>(value)); }
inline void PushF32(Bytes& bytes, float value) {
    uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    __builtin_memcpy(&bits, &value, sizeof bits);
    PushU32(bytes, bits);
}
// The common part of an object: language 0 and flags 0.
inline Bytes ObjectHead() {
    Bytes bytes;
    PushI32(bytes, 0);
    PushU32(bytes, 0);
    return bytes;
}
