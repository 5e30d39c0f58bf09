// Fixture for the Wii graphics device suites: the engine runs on a memory
// manager that records every allocation (and refuses the tags a test names),
// a Wii viewport chooses the NTSC mode, and the device is made and set up on
// it. The graphics and video layers' call logs go to one list, so a test sees
// what the device sent, in order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/app/registration.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/texture.h"
#include "engine/render/graphicsdevicewii.h"
#include "engine/render/viewportwii.h"
#include "engine/system/config.h"
#include "engine/system/core.h"
#include "platform/gx/gxhost.h"
#include "platform/vi/viframe.h"
#include "support/hostmemmanager.h"
#include "support/logcapture.h"
#include "support/modules/testdevices.h"

// Records tag, size and heap flags of every allocation; refuses those whose
// tag contains one of the refused texts, or from a size on.
class RecordingMemManager : public HostMemManager {
public:
    struct Block {
        std::wstring tag;
        unsigned long size;
        unsigned int flags;
        unsigned int alignment;
    };
    void* Alloc(unsigned long size, const wchar_t* tag, unsigned int flags, unsigned int alignment) override {
        std::wstring text = tag ? tag : L"(null)";
        if (size >= refuseFrom) return nullptr;
        for (const std::wstring& refused : refuse) {
            if (text.find(refused) != std::wstring::npos) return nullptr;
        }
        if (recording) blocks.push_back({text, size, flags, alignment});
        return HostMemManager::Alloc(size, tag, flags, alignment);
    }
    // The recorded blocks whose tag contains the text.
    std::vector<Block> With(const std::wstring& part) const {
        std::vector<Block> found;
        for (const Block& b : blocks) {
            if (b.tag.find(part) != std::wstring::npos) found.push_back(b);
        }
        return found;
    }
    std::vector<Block> blocks;
    std::vector<std::wstring> refuse;
    unsigned long refuseFrom = ~0ul;
    bool recording = true;
};

// A configuration with one boolean: "VerticalSync" of "FGraphicsDeviceWii".
class VerticalSyncConfig : public FConfig {
public:
    explicit VerticalSyncConfig(int value) : m_Value(value) {}
    int Init() override { return 1; }
    void Exit() override {}
    void Flush(int, const wchar_t*) override {}
    const wchar_t* GetString(const wchar_t*, const wchar_t*, const wchar_t*) override { return nullptr; }
    int GetString(const wchar_t*, const wchar_t*, wchar_t*, unsigned long, const wchar_t*) override { return 0; }
    int GetString(const wchar_t*, const wchar_t*, FString*, const wchar_t*) override { return 0; }
    int GetBool(const wchar_t* section, const wchar_t* key, int* value, const wchar_t*) override {
        if (std::wstring(section) != L"FGraphicsDeviceWii" || std::wstring(key) != L"VerticalSync") return 0;
        *value = m_Value;
        return 1;
    }
    int GetInt(const wchar_t*, const wchar_t*, int*, const wchar_t*) override { return 0; }
    int GetFloat(const wchar_t*, const wchar_t*, float*, const wchar_t*) override { return 0; }
    void SetString(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) override {}
    void SetBool(const wchar_t*, const wchar_t*, int, const wchar_t*) override {}
    void SetInt(const wchar_t*, const wchar_t*, int, const wchar_t*) override {}
    void SetFloat(const wchar_t*, const wchar_t*, float, const wchar_t*) override {}
    void EmptySection(const wchar_t*, const wchar_t*) override {}

private:
    int m_Value;
};

class WiiDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Start(nullptr); }
    void TearDown() override { Stop(); }

    void Start(FConfig* config) {
        int familyCount = 0;
        const FClassFamily* families = FtGetTestClassFamilies(&familyCount);
        FtInit(L"", &m_Memory, &m_Log, nullptr, config, families, familyCount);
        FGraphicsDeviceWii::StaticGetClass();
        m_pViewport = new (nullptr, FName("Viewport"), FName::NONE, 0) FViewportWii();
        m_pViewport->Init(L"", 0, 0, 0, 640, 480, nullptr);
        m_pDevice = new (nullptr, FName("Device"), FName::NONE, 0) FGraphicsDeviceWii();
        m_Log.lines.clear();
        GXHostSetCallLog(&Collect, &m_Calls);
        VIHostSetCallLog(&Collect, &m_Calls);
    }
    void Stop() {
        GXHostSetCallLog(nullptr, nullptr);
        VIHostSetCallLog(nullptr, nullptr);
        if (m_pDevice) {
            m_pDevice->Exit();
            m_pDevice->Release();
            m_pDevice = nullptr;
        }
        if (m_pViewport) m_pViewport->Release();
        m_pViewport = nullptr;
        FGraphicsDeviceWii::StaticUnregisterClass();
        FtExit();
    }

    static void Collect(const char* line, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
    }

    // The calls since the last call, which forgets them.
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> calls;
        calls.swap(m_Calls);
        return calls;
    }
    // The calls taken that start with the text.
    static std::vector<std::string> Starting(const std::vector<std::string>& calls, const std::string& start) {
        std::vector<std::string> found;
        for (const std::string& c : calls) {
            if (c.rfind(start, 0) == 0) found.push_back(c);
        }
        return found;
    }

    // The device set up; the set-up's calls are forgotten.
    void InitDevice() {
        ASSERT_EQ(m_pDevice->Init(m_pViewport, 640, 456, 32, 1), 1);
        TakeCalls();
        m_Log.lines.clear();
    }

    // Registers of four floats, as a shader writes them.
    void Constant(uint32_t reg, std::initializer_list<float> values) {
        std::vector<float> v(values);
        v.resize(16, 0.0f);
        EXPECT_EQ(m_pDevice->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, reg, v.data(), 1), 1);
    }
    void MatrixConstant(uint32_t reg, const FMatrix4& m) {
        m_pDevice->SetProgramConstantF(FGraphicsProgram::TYPE_VERTEX, reg, &m.m[0][0], 4);
    }

    // A camera that maps world x, y to pixels of the 640 x 456 frame (y
    // down) in front of it: orthographic projection, identity view and world.
    void PixelCamera() {
        FMatrix4 ortho;
        C_MTXOrtho(ortho.m, 0.0f, 456.0f, 0.0f, 640.0f, 0.1f, 100.0f);
        MatrixConstant(4, ortho);
        MatrixConstant(8, FMatrix4::IDENTITY);
        MatrixConstant(16, FMatrix4::IDENTITY);
    }

    static FTexture* MakeTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t flags = 0,
                                 uint32_t levels = 1) {
        FTexture* texture = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
        EXPECT_TRUE(texture->Init(FTexture::TYPE_2D, format, width, height, flags, levels, 0));
        if (texture->GetPixelData()) memset(texture->GetPixelData(), 0, texture->GetBlockSize());
        return texture;
    }

    RecordingMemManager m_Memory;
    LogCapture m_Log;
    FViewportWii* m_pViewport = nullptr;
    FGraphicsDeviceWii* m_pDevice = nullptr;
    std::vector<std::string> m_Calls;
};
