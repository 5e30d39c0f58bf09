// Fixture for suites that load storages: the engine runs (so errors reach a
// log that the test can read), storage files are served from memory, and the
// storages and the test's own classes are gone again before the engine ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/blob.h"
#include "engine/core/codec.h"
#include "engine/core/codeczip.h"
#include "engine/core/storage.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "support/memoryfiles.h"

// Keeps every line, and the errors apart.
class CaptureDevice : public FTextDevice {
public:
    void Serialize(FORMAT level, const wchar_t* text) override {
        m_Text += text;
        if (level == FORMAT_ERROR) m_Errors += text;
    }
    std::wstring m_Text;
    std::wstring m_Errors;
};

class StorageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_Device.SetThreshold(FTextDevice::FORMAT_DEV);
        FtInit(L"", nullptr, &m_Device, nullptr, nullptr);
        m_pFiles = new MemoryFiles();
        m_Device.m_Text.clear();
        m_Device.m_Errors.clear();
    }
    void TearDown() override {
        FStorage::StaticExit();
        delete m_pFiles;
        UnregisterTestClasses();
        FObject::StaticSetLanguage(0);
        FtExit();
    }
    virtual void UnregisterTestClasses() {}

    // Whether an error was logged since the last call, which forgets it.
    bool TakeError() {
        bool logged = !m_Device.m_Errors.empty();
        m_Device.m_Errors.clear();
        return logged;
    }

    CaptureDevice m_Device;
    MemoryFiles* m_pFiles = nullptr;
};
