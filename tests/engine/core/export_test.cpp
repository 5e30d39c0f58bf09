#include "engine/core/export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/code.h"
#include "engine/system/core.h"
#include "engine/system/filesystem.h"
#include "engine/system/memmanager.h"
#include "engine/system/textdevice.h"
#include "support/scratchroots.h"

namespace {

// A code of its own class, which no exporter names.
class FTestShaderCode : public FCode {
    FDECLARE_CLASS(FTestShaderCode, FCode)
};
FIMPLEMENT_CLASS(FTestShaderCode, FCode)

// A second exporter of code to "glsl" files, found after the engine's own;
// it counts its calls.
class FSecondCodeExport : public FExport {
    FDECLARE_CLASS(FSecondCodeExport, FExport)

public:
    FClass* GetExportClass() override { return FCode::StaticGetClass(); }
    const wchar_t* GetExtension(unsigned int index) override { return index == 0 ? L"glsl" : nullptr; }
    unsigned int GetExtensionCount() override { return 1; }
    int ExportObject(FObject*, const wchar_t*, FObject*) override {
        ms_Calls++;
        return 1;
    }
    static int ms_Calls;
};
FIMPLEMENT_CLASS(FSecondCodeExport, FExport)
int FSecondCodeExport::ms_Calls = 0;

class NullDevice : public FTextDevice {
public:
    void Serialize(FORMAT, const wchar_t*) override {}
};

// The engine runs on scratch disc and save folders; exports go to the save memory.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        FtInit(L"", nullptr, &m_Device, nullptr, nullptr);
        m_pCode = new (nullptr, FName("Shader"), FName::NONE, 0) FCode();
        m_pCode->Init(L"hlsl", kSource, sizeof(kSource));  // with its closing zero
    }
    void TearDown() override {
        FtSafeRelease(m_pCode);
        FTestShaderCode::StaticUnregisterClass();
        FSecondCodeExport::StaticUnregisterClass();
        FSecondCodeExport::ms_Calls = 0;
        FtExit();
    }

    // The file's bytes, or nothing when it cannot be opened.
    static bool ReadFile(const wchar_t* path, std::vector<uint8_t>* bytes) {
        FArchive* file = FtGetFileSystem()->CreateFileArchive(path, FFileSystem::MODE_READ, nullptr);
        if (!file) return false;
        bytes->assign(size_t(file->Size()), 0);
        if (!bytes->empty()) file->Read(bytes->data(), unsigned(bytes->size()));
        file->Close();
        FtDelete(file);
        return true;
    }
    static std::vector<uint8_t> Source() { return std::vector<uint8_t>(kSource, kSource + sizeof(kSource) - 1); }

    static constexpr char kSource[] = "float4 main() : COLOR { return 1; }";
    ScratchRoots m_Roots;
    NullDevice m_Device;
    FCode* m_pCode = nullptr;
};

TEST_F(ExportTest, CodeIsWrittenWithoutItsClosingZeroForEveryCodeExtension) {
    for (const wchar_t* path : {L"save:a.txt", L"save:a.vsh", L"save:a.psh", L"save:a.cg", L"save:a.GLSL",
                                L"save:a.b.hlsl"}) {
        ASSERT_EQ(FExport::StaticExportObject(m_pCode, path, nullptr, nullptr), 1) << path;
        std::vector<uint8_t> written;
        ASSERT_TRUE(ReadFile(path, &written)) << path;
        EXPECT_EQ(written, Source()) << path;
    }
}

TEST_F(ExportTest, ExporterIsChosenByExactClassAndExtension) {
    FTestShaderCode* derived = new (nullptr, FName("Derived"), FName::NONE, 0) FTestShaderCode();
    derived->Init(L"hlsl", kSource, sizeof(kSource));
    const struct {
        FObject* Object;
        const wchar_t* Path;
        FClass* Class;
        int Expected;
    } cases[] = {
        {m_pCode, L"save:b.glsl", FCode::StaticGetClass(), 1},
        // A derived class is no exporter's own class, unless the export names the base.
        {derived, L"save:c.glsl", nullptr, 0},
        {derived, L"save:d.glsl", FCode::StaticGetClass(), 1},
        // Plain objects to "xml" fail and write nothing.
        {m_pCode, L"save:e.xml", FObject::StaticGetClass(), 0},
        {m_pCode, L"save:f.xml", nullptr, 0},
        {m_pCode, L"save:g.bin", nullptr, 0},
        {m_pCode, L"save:noextension", nullptr, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FObject::StaticExportObject(c.Object, c.Path, c.Class, nullptr), c.Expected) << c.Path;
        std::vector<uint8_t> written;
        EXPECT_EQ(ReadFile(c.Path, &written), c.Expected == 1) << c.Path;
    }
    derived->Release();
}

TEST_F(ExportTest, CodeWithoutSourceWritesAnEmptyFile) {
    FCode* empty = new (nullptr, FName("Empty"), FName::NONE, 0) FCode();
    EXPECT_EQ(FExport::StaticExportObject(empty, L"save:empty.glsl", nullptr, nullptr), 1);
    std::vector<uint8_t> written;
    ASSERT_TRUE(ReadFile(L"save:empty.glsl", &written));
    EXPECT_TRUE(written.empty());
    empty->Release();
}

TEST_F(ExportTest, SourceWithoutZeroIsWrittenUpToItsSize) {
    FCode* unterminated = new (nullptr, FName("Unterminated"), FName::NONE, 0) FCode();
    unterminated->Init(L"hlsl", kSource, 5);
    EXPECT_EQ(FExport::StaticExportObject(unterminated, L"save:short.vsh", nullptr, nullptr), 1);
    std::vector<uint8_t> written;
    ASSERT_TRUE(ReadFile(L"save:short.vsh", &written));
    EXPECT_EQ(written, std::vector<uint8_t>(kSource, kSource + 5));
    unterminated->Release();
}

TEST_F(ExportTest, FailingExporterEndsTheExport) {
    FSecondCodeExport::StaticGetClass();
    // The engine's exporter comes first and cannot write to the disc: the
    // result is its 0, and the later exporter is not asked.
    EXPECT_EQ(FExport::StaticExportObject(m_pCode, L"game:disc.glsl", nullptr, nullptr), 0);
    EXPECT_EQ(FSecondCodeExport::ms_Calls, 0);
    EXPECT_EQ(FExport::StaticExportObject(m_pCode, L"save:ok.glsl", nullptr, nullptr), 1);
    EXPECT_EQ(FSecondCodeExport::ms_Calls, 0);
}

}  // namespace
