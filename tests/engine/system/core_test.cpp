#include "engine/system/core.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/object.h"
#include "engine/math/random.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevicewii.h"
#include "engine/system/timerwii.h"
#include "platform/vi/vi.h"
#include "support/hostmemmanager.h"
#include "support/reportcapture.h"
#include "support/scratchroots.h"

namespace {

// Runs the engine up and down on a test memory manager and a console log
// device that does not wait at exit.
struct EngineRun {
    explicit EngineRun(uint64_t total) : memory(total) { device.SetExitWait(0); }
    std::string Run() {
        ReportCapture capture;
        FtInit(L"-test", &memory, &device, nullptr, nullptr);
        up = capture.Text();
        capture.Clear();
        FtExit();
        down = capture.Text();
        return up;
    }
    ScratchRoots roots;
    HostMemManager memory;
    FTextDeviceWii device;
    std::string up, down;
};

std::string LineStartingWith(const std::string& text, const std::string& start) {
    size_t at = text.find(start);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at + 1);
}

TEST(FtInit, WritesTheStartUpReportInOrder) {
    EngineRun run(uint64_t(88) << 20);
    std::string up = run.Run();
    const char* lines[] = {
        "---- orvix Version 1.4.0283 ---------------------------------------------------\n",
        "[Init] Initializing orvix core...\n",
        "[Init] Command line: -test\n",
        "[Init] Time: ",
        "[Init] Timer frequency: 0 Hz\n",
        "[Init] 1 CPU detected:\n",
        "[Init]  CPU 0: PowerPC (Broadway) @ 729.00 MHz\n",
        "[Init] RAM: 88 MB\n",
        "[Init] OS: Unknown operating system\n",
        "[Init] orvix core initialized.\n",
        "--------------------------------------------------------------------------------\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = up.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "in:\n" << up;
        at = found + strlen(line);
    }
    EXPECT_EQ(run.memory.m_Inits, 1);
    EXPECT_EQ(run.memory.m_Exits, 1);
}

TEST(FtInit, RoundsTheReportedMemoryUpThroughASingleFloat) {
    struct Case {
        uint64_t total;
        const char* line;
    } cases[] = {
        {uint64_t(88) << 20, "[Init] RAM: 88 MB\n"},
        {(uint64_t(88) << 20) + 8, "[Init] RAM: 89 MB\n"},
        {(uint64_t(88) << 20) + 1, "[Init] RAM: 88 MB\n"},  // lost in the float conversion
    };
    for (const Case& c : cases) {
        EngineRun run(c.total);
        EXPECT_EQ(LineStartingWith(run.Run(), "[Init] RAM"), c.line) << c.total;
    }
}

TEST(FtExit, WritesTheShutDownReportAndClearsTheServices) {
    EngineRun run(uint64_t(88) << 20);
    run.Run();
    const char* lines[] = {
        "--------------------------------------------------------------------------------\n",
        "[Exit] Shutting down orvix core...\n",
        "[Exit] Time: ",
        "[Exit] orvix core shut down.\n",
        "--------------------------------------------------------------------------------\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = run.down.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "in:\n" << run.down;
        at = found + strlen(line);
    }
    EXPECT_EQ(FtGetMemManager(), nullptr);
    EXPECT_EQ(FtGetTextDevice(), nullptr);
    EXPECT_EQ(FtGetCpuInfo(), nullptr);
    EXPECT_EQ(FtGetConfig(), nullptr);
    EXPECT_EQ(FtGetObjectLoader(), nullptr);
    EXPECT_NE(FtGetTimer(), nullptr);
    EXPECT_EQ(FObject::StaticGetObjectTableSize(), 0) << "objects left after shut-down";
    EXPECT_EQ(run.memory.m_Live, 0) << "blocks left in the memory manager";
}

TEST(FtInit, ServicesAreInstalledBetweenInitAndExit) {
    ScratchRoots roots;
    HostMemManager memory;
    FTextDeviceWii device;
    device.SetExitWait(0);
    ReportCapture capture;
    FtInit(nullptr, &memory, &device, nullptr, nullptr);
    EXPECT_EQ(FtGetMemManager(), &memory);
    EXPECT_EQ(FtGetTextDevice(), &device);
    EXPECT_NE(FtGetFileSystem(), nullptr);  // the built-in file system
    ASSERT_NE(FtGetCpuInfo(), nullptr);
    FtGetCpuInfo()->GetInfo();  // a second call keeps one entry
    EXPECT_EQ(FtGetCpuInfo()->GetCount(), 1);
    EXPECT_EQ(FtGetConfig(), nullptr);
    EXPECT_NE(capture.Text().find("[Init] Command line: \n"), std::string::npos);
    EXPECT_EQ(FtFRand(), 21468.0f / 32767.0f);  // the random table is filled
    EXPECT_GT(FObject::StaticGetObjectTableSize(), 0);  // the engine classes are registered
    // One processor: the loader still gets two threads, at priority 16.
    ASSERT_NE(FtGetObjectLoader(), nullptr);
    EXPECT_EQ(FtGetObjectLoader()->GetThreadCount(), 2);
    EXPECT_EQ(FtGetObjectLoader()->GetPriority(), 16);
    FtExit();
}

TEST(FtGetBestSystemResolution, FollowsTheTelevisionFormat) {
    struct Case {
        VITVFormat format;
        uint32_t width, height;
    } cases[] = {
        {VI_NTSC, 640, 480}, {VI_PAL, 640, 528}, {VI_MPAL, 640, 480}, {VI_EURGB60, 640, 480}, {VI_DEBUG, 0, 0},
    };
    for (const Case& c : cases) {
        VISetTvFormat(c.format);
        uint32_t w = 1, h = 1, d = 1;
        FtGetBestSystemResolution(&w, &h, &d, 0);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(d, 32u);
    }
    VISetTvFormat(VI_NTSC);
    FtGetBestSystemResolution(nullptr, nullptr, nullptr, 0);  // null results are skipped
}

}  // namespace
