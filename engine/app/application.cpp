#include "engine/app/application.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/input/inputdevice.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/viewportmanagerwii.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/textdevice.h"
#include "engine/system/timerwii.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvas.h"

// Never created through its class: only the game classes derived from it are.
FIMPLEMENT_CLASS_CONSTRUCTOR(FApplication, FObject, FObject)

FApplication::FApplication()
    : m_Flags(FLAG_DEFAULTS),
      m_TickRate(60.0f),
      m_StepLimit(1),
      m_DroppedSteps(0),
      m_SleepTime(0),
      m_pViewportManager(nullptr),
      m_ExitCode(0),
      m_OneStepPerPass(0),
      m_QuitAfterSteps(-1),
      m_StepsRun(0),
      m_RunningBySteps(0) {
    m_pViewportManager = new (this, FName::NONE, FName::NONE, 0) FViewportManagerWii();
}

namespace {
// The application whose Run runs one step per pass, while it runs.
std::atomic<const FApplication*> s_pRunBySteps{nullptr};
}  // namespace

FApplication::~FApplication() {
    const FApplication* self = this;
    s_pRunBySteps.compare_exchange_strong(self, nullptr);
    FtSafeRelease(m_pViewportManager);
}

uint64_t FApplication::GetRunTime() const {
    if (!m_RunningBySteps) {
        FTimerWii* timer = FtGetTimer();
        return timer ? uint64_t(int64_t(timer->GetTime())) : 0;
    }
    if (!(m_TickRate > 0.0f) || m_StepsRun <= 0) return 0;
    return uint64_t(double(m_StepsRun) * 1000000.0 / double(m_TickRate));
}

uint64_t FApplication::StaticGetRunTime() {
    if (const FApplication* run = s_pRunBySteps.load()) return run->GetRunTime();
    FTimerWii* timer = FtGetTimer();
    return timer ? uint64_t(int64_t(timer->GetTime())) : 0;
}

OSTick FApplication::StaticSleepTicks(int32_t nanoseconds) {
    return int64_t(nanoseconds) * (OS_TIMER_CLOCK / 125000) / 8000;
}

void FApplication::Quit(int exitCode) {
    Lock();
    m_ExitCode.store(exitCode);
    ClearFlags(FLAG_RUNNING);
    Unlock();
}

void FApplication::Step(float dt, uint32_t& renderToggle) {
    FTList<FViewport*>& viewports = m_pViewportManager->GetViewports();
    for (FTList<FViewport*>::Iterator it = viewports.Begin(); it; ++it) {
        FViewport* viewport = *it;
        if (FInputDevice* input = viewport->GetInputDevice()) {
            if (viewport->IsVisible() && !viewport->IsMinimized()) input->Tick(dt);
        }
        // Sound plays on whether the window shows or not.
        if (FSoundDevice* sound = viewport->GetSoundDevice()) sound->Tick(dt);
    }
    if (GetFlags() & FLAG_TICK) {
        PreTick(dt);
        Tick(dt, renderToggle == 1 ? 1u : 0u);
        PostTick(dt);
    }
    if ((GetFlags() & FLAG_RENDER) && renderToggle == 1) {
        for (FTList<FViewport*>::Iterator it = viewports.Begin(); it; ++it) {
            FViewport* viewport = *it;
            if (!viewport->IsVisible() || viewport->IsMinimized()) continue;
            FCanvas* canvas = viewport->GetCanvas();
            if (canvas && canvas->GraphicsDevice) Render(canvas);
        }
    }
    renderToggle = renderToggle ? 0 : 1;
}

// Each pass adds the elapsed time times the tick rate to the steps owed and
// runs the whole steps (at most the step limit while FLAG_LIMIT_STEPS is set;
// the excess is counted as dropped), keeping the fraction. The render toggle
// lives for the whole run, so every second step of the run is rendered.
int FApplication::Run() {
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"Application: Initializing...\n");
    // A run by steps has its run time from the start: what Init times
    // (a renderer's last frame, a highlight's start) is alike every run.
    m_StepsRun = 0;
    m_RunningBySteps = m_OneStepPerPass;
    if (m_RunningBySteps) s_pRunBySteps.store(this);
    if (Init()) RaiseFlags(FLAG_RUNNING);
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"Application: Starting main loop...\n");

    FTimerWii* timer = FtGetTimer();
    int64_t last = m_OneStepPerPass ? 0 : int64_t(timer->GetTime());
    const float dt = 1.0f / m_TickRate;
    float owed = 0.0f;
    uint32_t renderToggle = 0;
    // Unbound from the clock, the loop updates the users by its steps, so a
    // run hears of user changes at the same step every time.
    if (m_OneStepPerPass) FtSetUserUpdatesBySteps(1);

    while (GetFlags() & FLAG_RUNNING) {
        int64_t elapsed = 0;
        if (!m_OneStepPerPass) {
            int64_t now = timer->GetTime();
            elapsed = now - last;
            last = now;
        }
        m_pViewportManager->Update();
        // Users signed in or out since the last pass are announced here, on this thread.
        if (FUserManager* users = FtGetUserManager()) users->DispatchEvents();

        if (m_OneStepPerPass) {
            owed += 1.0f;
        } else {
            owed += m_TickRate * (float(elapsed) * 0.000001f);
        }
        int64_t steps = int64_t(std::floor(owed));
        if (GetFlags() & FLAG_LIMIT_STEPS) {
            int64_t limit = m_StepLimit > 0 ? m_StepLimit : 0;
            if (steps > limit) {
                m_DroppedSteps += int32_t(steps - limit);
                steps = limit;
            }
        }
        for (int64_t i = 0; i < steps; i++) {
            if (m_QuitAfterSteps >= 0 && m_StepsRun >= m_QuitAfterSteps) break;
            Step(dt, renderToggle);
            m_StepsRun++;
            if (m_OneStepPerPass) FtUserUpdateAfterStep(m_StepsRun - 1);
        }
        owed = std::fmod(owed, 1.0f);
        if (m_QuitAfterSteps >= 0 && m_StepsRun >= m_QuitAfterSteps && (GetFlags() & FLAG_RUNNING)) Quit(0);

        if (!m_OneStepPerPass) {
            // The loop rests until the next step is due (at least the sleep
            // time set), measured from this pass's reading of the clock: an
            // idle game does not poll. Resting longer only owes more at the
            // next reading, so the steps keep their rate.
            OSTick rest = StaticSleepTicks(m_SleepTime);
            if (m_TickRate > 0.0f) {
                rest = std::max(rest, OSMicrosecondsToTicks(int64_t((1.0f - owed) / m_TickRate * 1000000.0f)));
            }
            OSSleepTicks(rest);
            OSYieldThread();
        }
    }

    if (m_OneStepPerPass) FtSetUserUpdatesBySteps(0);
    m_RunningBySteps = 0;
    const FApplication* self = this;
    s_pRunBySteps.compare_exchange_strong(self, nullptr);
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"Application: Exiting...\n");
    // The main thread takes the graphics library back.
    FTList<FViewport*>& viewports = m_pViewportManager->GetViewports();
    for (FTList<FViewport*>::Iterator it = viewports.Begin(); it; ++it) {
        if (FGraphicsDevice* device = (*it)->GetGraphicsDevice()) device->AcquireThreadOwnership();
    }
    Exit();
    return GetExitCode();
}
