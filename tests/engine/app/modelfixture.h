// Fixture of the model, animation and instance suites: the engine with every
// module family and a captured log, storage files served from memory, the
// test models of the support library and a few matrix helpers.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/app/registration.h"
#include "engine/core/storage.h"
#include "engine/math/matrix4.h"
#include "engine/system/core.h"
#include "support/logcapture.h"
#include "support/memoryfiles.h"
#include "support/modules/bytearchive.h"
#include "support/modules/testmodels.h"

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        int count = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&count);
        FtInit(L"", nullptr, &m_Log, nullptr, nullptr, families, count);
        m_pFiles = new MemoryFiles();
        m_Log.lines.clear();
    }
    void TearDown() override {
        FStorage::StaticExit();
        delete m_pFiles;
        FtExit();
    }

    // The errors logged since the last call, which forgets them.
    int TakeErrors() {
        int errors = m_Log.Count(FTextDevice::FORMAT_ERROR, L"");
        m_Log.lines.clear();
        return errors;
    }

    template <typename T>
    static T* Make() {
        return new (nullptr, FName::NONE, FName::NONE, 0) T();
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

    // The object's stream in the byte order (little-endian or big-endian).
    static std::vector<uint8_t> Save(FObject* object, bool little) {
        ByteArchive archive(little);
        archive.OpenForSaving();
        object->Serialize(archive);
        return archive.bytes;
    }

    TestObjectMaker m_Maker;
    LogCapture m_Log;
    MemoryFiles* m_pFiles = nullptr;
};
