#include "engine/system/core.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/math/random.h"
#include "engine/system/memmanagerwii.h"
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

// Raises "Tick"; receivers subscribe to it.
class FTicker : public FObject {
    FDECLARE_CLASS(FTicker, FObject)

public:
    FTicker() { RegisterEventOnce(EventIDTick, ms_pClass, "Tick", m_hlTick, ROUTING_BUBBLE); }
    void Tick() { HandleEvent(static_cast<FEvent*>(StaticGetObject(EventIDTick)), this, nullptr); }
    static int32_t EventIDTick;
    HandlerList m_hlTick;
};
FIMPLEMENT_CLASS(FTicker, FObject)
int32_t FTicker::EventIDTick = -1;

class FTickCounter : public FObject {
    FDECLARE_CLASS(FTickCounter, FObject)

public:
    void EventTick(FObject*, void*) { ms_Ticks++; }
    static int ms_Ticks;
};
FIMPLEMENT_CLASS(FTickCounter, FObject)
int FTickCounter::ms_Ticks = 0;

// The console heaps over the OS arenas, noting what they hold free when they
// start and when they end.
class NotingHeaps : public FMemManagerWii {
public:
    void Init() override {
        FMemManagerWii::Init();
        m_FreeAtInit = GetAvailableOverallMemory();
    }
    void Exit() override {
        m_FreeAtExit = GetAvailableOverallMemory();
        FMemManagerWii::Exit();
    }
    uint64_t m_FreeAtInit = 0;
    uint64_t m_FreeAtExit = 0;
};

TEST(FtInit, TwoRunsOnTheRealHeapsWithSubscriptionsInBoth) {
    ScratchRoots roots;
    FTextDeviceWii device;
    device.SetExitWait(0);
    ReportCapture capture;
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        // The heaps of the second run lie over the same arenas as those of the first.
        NotingHeaps heaps;
        heaps.SetPassThrough(false);
        FtInit(L"", &heaps, &device, nullptr, nullptr);
        ASSERT_FALSE(heaps.IsPassThrough());
        const FObject::HANDLER handler = static_cast<FObject::HANDLER>(&FTickCounter::EventTick);
        FTicker* tickers[3];
        FTickCounter* counters[40];
        for (FTicker*& ticker : tickers) ticker = new (nullptr, FName::NONE, FName::NONE, 0) FTicker();
        for (int i = 0; i < 40; i++) {
            counters[i] = new (nullptr, FName::NONE, FName::NONE, 0) FTickCounter();
            for (int t = 0; t <= i % 3; t++) tickers[t]->AddEventHandler(FTicker::EventIDTick, counters[i], handler);
        }
        // Receivers go in a different order from the one they came in; a sender goes while receivers live.
        FTickCounter::ms_Ticks = 0;
        for (int i = 0; i < 40; i += 2) counters[i]->Release();
        tickers[2]->Release();
        for (int t = 0; t < 2; t++) tickers[t]->Tick();
        EXPECT_EQ(FTickCounter::ms_Ticks, 20 + 13);  // every odd counter on ticker 0, those with i % 3 >= 1 on ticker 1
        for (int i = 1; i < 40; i += 2) counters[i]->Release();
        for (int t = 0; t < 2; t++) {
            EXPECT_EQ(tickers[t]->m_hlTick.GetCount(), 0);
            tickers[t]->Release();
        }
        FTickCounter::StaticUnregisterClass();
        FTicker::StaticUnregisterClass();
        FtExit();
        // The engine gave back every block it took from the heaps: nothing of
        // this run is left for the next one to write into.
        EXPECT_EQ(heaps.m_FreeAtExit, heaps.m_FreeAtInit);
    }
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
