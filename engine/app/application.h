// The application: base of the game object. It owns the viewport manager
// and runs the program's main loop: Run initialises the application, steps
// it at a fixed rate (60 steps a second by default) from the engine timer,
// ticks the input and sound devices of the viewports on every step, renders
// on every second step, and ends when Quit is called.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/object.h"
#include "platform/os/os.h"

class FCanvas;
class FViewportManager;

class FApplication : public FObject {
    FDECLARE_CLASS(FApplication, FObject)

public:
    enum FLAGS : uint32_t {
        FLAG_RUNNING = 0x1,      // the loop goes on
        FLAG_TICK = 0x2,         // call PreTick, Tick and PostTick on each step
        FLAG_RENDER = 0x4,       // render every second step
        FLAG_LIMIT_STEPS = 0x8,  // run at most the step limit in one pass
        FLAG_DEFAULTS = FLAG_TICK | FLAG_RENDER | FLAG_LIMIT_STEPS,
    };

    // Flags 0xE, 60 steps a second, step limit 1, no sleep; creates the
    // platform's viewport manager (outer the application).
    FApplication();
    // Releases the viewport manager.
    ~FApplication() override;

    // Returns 1; Run steps nothing when it returns 0.
    virtual int Init() { return 1; }
    virtual void Exit() {}
    virtual void PreTick(float) {}
    virtual void PostTick(float) {}
    // renderStep is 1 when this step is followed by rendering.
    virtual void Tick(float, uint32_t renderStep) { (void)renderStep; }
    // Draws into the canvas of a visible viewport; returns 0 here.
    virtual int Render(FCanvas*) { return 0; }

    // Logs, calls Init and, when it succeeds, loops until Quit; then gives
    // the graphics devices back to this thread, calls Exit and returns the
    // exit code given to Quit (0 without Quit).
    int Run();
    // Ends the loop after the current pass with the exit code; may be called
    // from any thread.
    void Quit(int exitCode);

    uint32_t GetFlags() const { return m_Flags.load(); }
    void SetFlags(uint32_t flags) { m_Flags.store(flags); }
    void RaiseFlags(uint32_t flags) { m_Flags.fetch_or(flags); }
    void ClearFlags(uint32_t flags) { m_Flags.fetch_and(~flags); }
    float GetTickRate() const { return m_TickRate; }
    // Steps a second; one step advances time by 1 / rate seconds. Above 0.
    void SetTickRate(float rate) { m_TickRate = rate; }
    int32_t GetStepLimit() const { return m_StepLimit; }
    void SetStepLimit(int32_t limit) { m_StepLimit = limit; }
    // Whole steps discarded by the step limit so far.
    int32_t GetDroppedSteps() const { return m_DroppedSteps; }
    // Nanoseconds slept (and a yield) after each pass; none at 0.
    int32_t GetSleepTime() const { return m_SleepTime; }
    void SetSleepTime(int32_t nanoseconds) { m_SleepTime = nanoseconds; }
    int32_t GetExitCode() const { return m_ExitCode.load(); }
    FViewportManager* GetViewportManager() const { return m_pViewportManager; }

    // Host runs that do not follow the clock (the program's --fast, tests):
    // with on not 0 every pass owes exactly one step, and the loop neither
    // reads the timer nor sleeps.
    void SetOneStepPerPass(int on) { m_OneStepPerPass = on ? 1 : 0; }
    // Ends the run with exit code 0 once steps steps have run (negative: no
    // end); the pass that reaches the count runs no further step.
    void QuitAfterSteps(int64_t steps) { m_QuitAfterSteps = steps; }
    // The step count QuitAfterSteps set (negative: no end).
    int64_t GetQuitAfterSteps() const { return m_QuitAfterSteps; }
    // Steps run since Run began.
    int64_t GetStepsRun() const { return m_StepsRun; }
    // The time the run goes by, in microseconds, for what animates or times
    // out: the timer's time, or while Run runs one step per pass the time its
    // steps make at the tick rate, so that such a run draws and decides the
    // same every time.
    uint64_t GetRunTime() const;
    // The run time for code without an application at hand: that of the
    // application whose Run runs one step per pass, else the timer's time.
    static uint64_t StaticGetRunTime();

    // The sleep after a pass in time-base ticks: ns x (frequency / 125000) / 8000.
    static OSTick StaticSleepTicks(int32_t nanoseconds);

private:
    // One step: devices, the application's ticks, rendering; flips the toggle.
    void Step(float dt, uint32_t& renderToggle);

    // Read by the loop once per pass; Quit may clear the running bit from another thread.
    std::atomic<uint32_t> m_Flags;
    float m_TickRate;
    int32_t m_StepLimit;
    int32_t m_DroppedSteps;
    int32_t m_SleepTime;
    FViewportManager* m_pViewportManager;
    std::atomic<int32_t> m_ExitCode;
    int32_t m_OneStepPerPass;
    int64_t m_QuitAfterSteps;
    int64_t m_StepsRun;
    // Set while Run's loop runs one step per pass.
    int32_t m_RunningBySteps;
};
