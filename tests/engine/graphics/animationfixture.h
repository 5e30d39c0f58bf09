// Fixture for the skeleton and animation suites: the engine runs with every
// family (errors reach a log the test reads), the skeleton and clip classes
// are registered for the test, storage files are served from memory, and
// streams with object references are written and cut by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/app/registration.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/animationmixer.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/meshanimation.h"
#include "engine/graphics/meshtransform.h"
#include "engine/graphics/morph.h"
#include "engine/graphics/morphanimation.h"
#include "engine/graphics/skeleton.h"
#include "engine/system/core.h"
#include "support/logcapture.h"
#include "support/memoryfiles.h"

namespace animationfixture {

// A stream in memory whose object references are indices into a table of
// live objects it holds, so that tests can write references, cut the bytes
// anywhere and read them back. Values travel in the order of the flags.
class RefArchive : public FArchive {
public:
    explicit RefArchive(uint32_t order) : m_Order(order) { SetFlags(FLAG_SAVING | order); }
    // A stream over bytes that refers to the objects of another stream.
    RefArchive(const RefArchive& source, size_t length) : m_Order(source.m_Order) {
        m_Bytes.assign(source.m_Bytes.begin(), source.m_Bytes.begin() + static_cast<long>(length));
        for (FObject* object : source.m_Objects) Hold(object);
        SetFlags(FLAG_LOADING | m_Order);
    }
    ~RefArchive() override {
        for (FObject* object : m_Objects) object->Release();
    }

    // Starts reading from the beginning.
    void Rewind() {
        m_Position = 0;
        SetFlags(FLAG_LOADING | m_Order);
    }

    int Close() override { return 1; }
    unsigned int Read(void* buffer, unsigned int count) override {
        size_t left = m_Position < m_Bytes.size() ? m_Bytes.size() - m_Position : 0;
        if (count > left) count = static_cast<unsigned int>(left);
        if (count) std::memcpy(buffer, m_Bytes.data() + m_Position, count);
        m_Position += count;
        return count;
    }
    unsigned int Write(const void* buffer, unsigned int count) override {
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + count);
        m_Position = m_Bytes.size();
        return count;
    }
    void Flush() override {}
    int Tell() override { return static_cast<int>(m_Position); }
    void Seek(int position) override { m_Position = static_cast<size_t>(position); }
    int Size() override { return static_cast<int>(m_Bytes.size()); }

    // A reference is the object's index in the table (-1 for null), 4 bytes.
    FObject* ReadObject() override {
        int32_t index = -1;
        if (ReadByteOrder(&index, sizeof(index)) != sizeof(index) || index == -1) return nullptr;
        if (index < 0 || index >= static_cast<int32_t>(m_Objects.size())) {
            Fail(L"RefArchive: reference outside the table");
            return nullptr;
        }
        m_Objects[index]->AddRef();
        return m_Objects[index];
    }
    void WriteObject(const FObject* object) override {
        int32_t index = -1;
        if (object) {
            FObject* held = const_cast<FObject*>(object);
            for (size_t i = 0; i < m_Objects.size(); i++) {
                if (m_Objects[i] == held) index = static_cast<int32_t>(i);
            }
            if (index < 0) index = Hold(held);
        }
        WriteByteOrder(&index, sizeof(index));
    }

    bool AtEnd() const { return m_Position == m_Bytes.size(); }
    size_t GetLength() const { return m_Bytes.size(); }
    const std::vector<uint8_t>& GetBytes() const { return m_Bytes; }

private:
    int32_t Hold(FObject* object) {
        object->AddRef();
        m_Objects.push_back(object);
        return static_cast<int32_t>(m_Objects.size() - 1);
    }

    uint32_t m_Order;
    std::vector<uint8_t> m_Bytes;
    size_t m_Position = 0;
    std::vector<FObject*> m_Objects;
};

}  // namespace animationfixture

class AnimationTest : public ::testing::Test {
protected:
    using RefArchive = animationfixture::RefArchive;

    // Stream orders: big-endian and little-endian.
    static constexpr uint32_t kBig = 0;
    static constexpr uint32_t kLittle = FArchive::FLAG_SWAP;

    void SetUp() override {
        int familyCount = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
        FtInit(L"", nullptr, &m_Log, nullptr, nullptr, families, familyCount);
        // The classes in the graphics family's order (a class already there is kept).
        FAnimation::StaticGetClass();
        FAnimationMixer::StaticGetClass();
        FBone::StaticGetClass();
        FMeshAnimation::StaticGetClass();
        FMeshTransform::StaticGetClass();
        FMorph::StaticGetClass();
        FMorphAnimation::StaticGetClass();
        FSkeleton::StaticGetClass();
        m_pFiles = new MemoryFiles();
        m_Log.lines.clear();
    }
    void TearDown() override {
        FStorage::StaticExit();
        delete m_pFiles;
        UnregisterTestClasses();
        FAnimation::StaticUnregisterClass();
        FAnimationMixer::StaticUnregisterClass();
        FBone::StaticUnregisterClass();
        FMeshAnimation::StaticUnregisterClass();
        FMeshTransform::StaticUnregisterClass();
        FMorph::StaticUnregisterClass();
        FMorphAnimation::StaticUnregisterClass();
        FSkeleton::StaticUnregisterClass();
        FObject::StaticSetLanguage(0);
        FtExit();
    }
    // Suites that register classes of their own unregister them here.
    virtual void UnregisterTestClasses() {}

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

    // Writes object into a stream of the order and reads it into target; true
    // when the read did not fail and took every byte.
    static bool RoundTrip(FObject* object, FObject* target, uint32_t order) {
        RefArchive archive(order);
        object->Serialize(archive);
        archive.Rewind();
        target->Serialize(archive);
        return !archive.IsFailed() && archive.AtEnd();
    }

    // Reads a stream (rewound) into target; true when it did not fail and took every byte.
    static bool ReadBack(RefArchive& archive, FObject* target) {
        archive.Rewind();
        target->Serialize(archive);
        return !archive.IsFailed() && archive.AtEnd();
    }

    // The object part every stream starts with: language 0, flags 0.
    static void WriteObjectHead(FArchive& archive) { archive << int32_t(0) << uint32_t(0); }
    static void WriteMatrix(FArchive& archive, const FMatrix4& m) {
        for (int i = 0; i < 16; i++) archive << static_cast<const float*>(m)[i];
    }

    static FMatrix4 Translation(float x, float y, float z) {
        FMatrix4 m;
        FtMatrixTranslation(&m, x, y, z);
        return m;
    }

    static void ExpectMatrixNear(const FMatrix4& actual, const FMatrix4& expected, float tolerance = 1e-5f) {
        for (int i = 0; i < 16; i++) {
            EXPECT_NEAR(static_cast<const float*>(actual)[i], static_cast<const float*>(expected)[i], tolerance)
                << "element " << i;
        }
    }

    LogCapture m_Log;
    MemoryFiles* m_pFiles = nullptr;
};
