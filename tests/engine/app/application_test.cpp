#include "engine/app/application.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/app/viewportmanager.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/system/core.h"
#include "engine/system/timerwii.h"
#include "support/fakeclock.h"
#include "support/modules/testdevices.h"

namespace applicationtest {

// Journals its calls next to the devices' and runs the test's hook in each Tick.
class FTestApplication : public FApplication {
    FDECLARE_CLASS(FTestApplication, FApplication)

public:
    FTestApplication() {}
    int Init() override {
        Note("Init");
        return initResult;
    }
    void Exit() override { Note("Exit"); }
    void PreTick(float) override { Note("PreTick"); }
    void Tick(float, uint32_t renderStep) override {
        Note("Tick(" + std::to_string(renderStep) + ")");
        if (onTick) onTick(ticks);
        ticks++;
    }
    void PostTick(float) override { Note("PostTick"); }
    int Render(FCanvas*) override {
        Note("Render");
        return 1;
    }

    int initResult = 1;
    int ticks = 0;
    std::function<void(int)> onTick;

private:
    static void Note(const std::string& call) { TestJournal::Get().calls.push_back("app." + call); }
};
FIMPLEMENT_CLASS(FTestApplication, FApplication)

// The object system with the engine's and the test classes, without the rest
// of the engine (no update thread reads the fake clock).
class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestClassSystem();
        app = new (nullptr, FName::NONE, FName::NONE, 0) FTestApplication();
        viewport = new (app->GetViewportManager(), FName("Main"), FName::NONE, 0) FTestViewport();
        app->GetViewportManager()->AppendViewport(viewport);
        viewport->Init(L"", 0, 0, 0, 640, 480, nullptr);
        ASSERT_EQ(viewport->SetupInputDevice("FTestInputDevice"), 1);
        ASSERT_EQ(viewport->SetupSoundDevice("FTestSoundDevice", 16, 2, 22050, 16), 1);
        ASSERT_EQ(viewport->SetupGraphicsDevice("FTestGraphicsDevice", 640, 480, 32, 0), 1);
        TestJournal::Get().calls.clear();
    }
    void TearDown() override {
        viewport->Release();
        app->Release();
        FTestApplication::StaticUnregisterClass();
        StopTestClassSystem();
    }
    static int Count(const std::string& ending) { return TestJournal::Get().Count(ending); }

    FTestApplication* app = nullptr;
    FTestViewport* viewport = nullptr;
};

// A clock that moves just over 1/60 s (16.7 ms) per reading, so each pass owes one step.
constexpr int64_t kPass = 16700;

struct LoopCase {
    const char* name;
    uint32_t flags;
    int64_t stallAtTick0;  // microseconds added to the next pass
    int minimised;
    int initResult;
    int quitAtTick;  // -1: end after endAfterSteps steps instead
    int quitCode;
    int64_t endAfterSteps;
    // What the run did.
    int steps, appTicks, renders, inputTicks, soundTicks, dropped, exitCode;
    std::vector<uint32_t> renderFlags;
};

TEST_F(FrameLoopTest, StepsRendersAndDropsAsTheClockAndFlagsSay) {
    const uint32_t kDefaults = FApplication::FLAG_DEFAULTS;
    const LoopCase cases[] = {
        {"every pass one step, every second step rendered", kDefaults, 0, 0, 1, 5, 0, -1,
         6, 6, 3, 6, 6, 0, 0, {0, 1, 0, 1, 0, 1}},
        {"a 100 ms stall owes 6: one runs, 5 are dropped", kDefaults, 100000 - kPass, 0, 1, 2, 0, -1,
         3, 3, 1, 3, 3, 5, 0, {0, 1, 0}},
        {"without the limit the stall runs 6 steps, 3 of them rendered",
         kDefaults & ~FApplication::FLAG_LIMIT_STEPS, 100000 - kPass, 0, 1, 6, 0, -1,
         7, 7, 3, 7, 7, 0, 0, {0, 1, 0, 1, 0, 1, 0}},
        {"without the tick flag the devices tick and rendering alternates",
         kDefaults & ~FApplication::FLAG_TICK, 0, 0, 1, -1, 0, 6,
         6, 0, 3, 6, 6, 0, 0, {}},
        {"a minimised viewport only has its sound ticked", kDefaults, 0, 1, 1, 5, 0, -1,
         6, 6, 0, 0, 6, 0, 0, {0, 1, 0, 1, 0, 1}},
        {"Quit(3) during a tick ends the run after the pass with 3", kDefaults, 0, 0, 1, 1, 3, -1,
         2, 2, 1, 2, 2, 0, 3, {0, 1}},
        {"a failing Init runs nothing", kDefaults, 0, 0, 0, -1, 0, -1,
         0, 0, 0, 0, 0, 0, 0, {}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        FakeClock clock(0, kPass);
        FtGetTimer()->Init();
        app->SetFlags(c.flags);
        app->initResult = c.initResult;
        viewport->m_Minimized = c.minimised;
        app->QuitAfterSteps(c.endAfterSteps);
        app->onTick = [&](int tick) {
            if (tick == 0 && c.stallAtTick0) clock.Advance(c.stallAtTick0);
            if (tick == c.quitAtTick) app->Quit(c.quitCode);
        };

        EXPECT_EQ(app->Run(), c.exitCode);
        EXPECT_EQ(app->GetStepsRun(), c.steps);
        EXPECT_EQ(Count("app.Tick(0)") + Count("app.Tick(1)"), c.appTicks);
        EXPECT_EQ(Count("app.PreTick"), c.appTicks);
        EXPECT_EQ(Count("app.PostTick"), c.appTicks);
        EXPECT_EQ(Count("app.Render"), c.renders);
        EXPECT_EQ(Count("FTestInputDevice.Tick"), c.inputTicks);
        EXPECT_EQ(Count("FTestSoundDevice.Tick"), c.soundTicks);
        EXPECT_EQ(app->GetDroppedSteps(), c.dropped);
        std::vector<uint32_t> renderFlags;
        for (const std::string& call : TestJournal::Get().With("app.Tick(")) {
            renderFlags.push_back(call == "app.Tick(1)" ? 1u : 0u);
        }
        EXPECT_EQ(renderFlags, c.renderFlags);
        // Whatever happened, the run ends with the device handed back and Exit.
        std::vector<std::string>& calls = TestJournal::Get().calls;
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], "Main:FTestGraphicsDevice.AcquireThreadOwnership");
        EXPECT_EQ(calls.back(), "app.Exit");
        EXPECT_EQ(calls.front(), "app.Init");
        EXPECT_EQ(app->GetFlags() & FApplication::FLAG_RUNNING, 0u);
    }
}

TEST_F(FrameLoopTest, AStepTicksTheDevicesThenTheApplicationThenRenders) {
    FakeClock clock(0, kPass);
    FtGetTimer()->Init();
    app->onTick = [&](int tick) {
        if (tick == 1) app->Quit(0);
    };
    app->Run();
    EXPECT_EQ(TestJournal::Get().calls,
              (std::vector<std::string>{
                  "app.Init",
                  "Main:FTestInputDevice.Tick", "Main:FTestSoundDevice.Tick", "app.PreTick", "app.Tick(0)",
                  "app.PostTick",
                  "Main:FTestInputDevice.Tick", "Main:FTestSoundDevice.Tick", "app.PreTick", "app.Tick(1)",
                  "app.PostTick", "app.Render",
                  "Main:FTestGraphicsDevice.AcquireThreadOwnership", "app.Exit"}));
}

TEST_F(FrameLoopTest, APassOwingLessThanAStepRunsNothingAndKeepsTheFraction) {
    // 8 ms per reading: 0.48 steps owed per pass. Owed after each pass:
    // 0.48, 0.96, 1.44 (one step), 0.92, 1.40 (one), 0.88, 1.36 (one).
    FakeClock clock(0, 8000);
    FtGetTimer()->Init();
    app->QuitAfterSteps(3);
    app->Run();
    EXPECT_EQ(app->GetStepsRun(), 3);
    EXPECT_EQ(clock.Reads(), 1 + 1 + 7);  // the timer's start, the loop's start, seven passes
    EXPECT_EQ(app->GetDroppedSteps(), 0);
}

TEST_F(FrameLoopTest, OneStepPerPassReadsNoClockAndEndsAfterTheStepsAsked) {
    FakeClock clock(0, kPass);
    FtGetTimer()->Init();
    app->SetOneStepPerPass(1);
    app->SetSleepTime(1000000000);  // a second: never slept in this mode
    app->QuitAfterSteps(120);
    int64_t reads = clock.Reads();
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(clock.Reads(), reads);
    EXPECT_EQ(app->GetStepsRun(), 120);
    EXPECT_EQ(Count("app.Render"), 60);
    EXPECT_EQ(app->GetDroppedSteps(), 0);
}

TEST_F(FrameLoopTest, ARunByStepsDrawsByItsStepsAndARealTimeRunByTheTimer) {
    // The clock runs a second per reading: nothing of it shows in a run by steps.
    FakeClock clock(5000000, 1000000);
    FtGetTimer()->Init();
    std::vector<uint64_t> own, drawn;
    app->onTick = [&](int) {
        own.push_back(app->GetRunTime());
        drawn.push_back(FApplication::StaticGetRunTime());
    };
    app->SetOneStepPerPass(1);
    app->QuitAfterSteps(4);
    EXPECT_EQ(app->Run(), 0);
    // Step n at 60 steps a second, in whole microseconds.
    EXPECT_EQ(own, (std::vector<uint64_t>{0, 16666, 33333, 50000}));
    EXPECT_EQ(drawn, own);

    // Outside a run by steps, and in a real-time run, both are the timer's time.
    const int64_t before = int64_t(FtGetTimer()->GetTime());
    EXPECT_EQ(int64_t(FApplication::StaticGetRunTime()), before + 1000000);
    own.clear();
    drawn.clear();
    std::vector<int64_t> timer;
    app->onTick = [&](int) {
        own.push_back(app->GetRunTime());
        drawn.push_back(FApplication::StaticGetRunTime());
        timer.push_back(int64_t(FtGetTimer()->GetTime()));
    };
    app->SetOneStepPerPass(0);
    app->SetFlags(FApplication::FLAG_DEFAULTS & ~FApplication::FLAG_LIMIT_STEPS);
    app->QuitAfterSteps(2);
    EXPECT_EQ(app->Run(), 0);
    ASSERT_EQ(timer.size(), 2u);
    for (size_t i = 0; i < timer.size(); i++) {
        // Read in this order, each a second after the one before.
        EXPECT_EQ(int64_t(own[i]), timer[i] - 2000000) << i;
        EXPECT_EQ(int64_t(drawn[i]), timer[i] - 1000000) << i;
    }
}

TEST(FApplication, SleepTimeBecomesTimeBaseTicks) {
    // ns x (60750000 / 125000) / 8000 in 64-bit arithmetic.
    EXPECT_EQ(FApplication::StaticSleepTicks(0), 0);
    EXPECT_EQ(FApplication::StaticSleepTicks(50), 3);  // 24300 / 8000
    EXPECT_EQ(FApplication::StaticSleepTicks(1000000), 60750);
    EXPECT_EQ(FApplication::StaticSleepTicks(2000000000), 121500000);  // no 32-bit overflow
}

}  // namespace applicationtest
